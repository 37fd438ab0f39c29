#include "metadata/programs/DDDPPARM.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/programs/DDDPBUDP.h"
#include "metadata/programs/DDDPUSER.h"
#include "runtime/Timestamp.h"

DIR_LOADER(ProgParm)

namespace {

const wchar_t* const kSource = L"DDDPPARM";

KXRC error(int32_t code, const KXSTRING& method, std::initializer_list<KXSTRING> tokens = {}) {
  return kx::makeError(code, KXRC::KindMetadata, kSource, method, tokens);
}

KXSTRING prefix() { return KXConfiguration::getInstance()->getTablePrefix(); }

KXSTRING parmTable() { return prefix() + L".PROGPARM"; }

// The owner's parameters: the targets of its relationship rows.
KXSTRING ownerWhere(const KXSTRING& relation) {
  return L" where zelid in (select target_zelid from " + prefix() +
         L".relationship where relation_name='" + relation +
         L"' and source_zelid = ?) order by orderno";
}

void writeId(char* out, unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%010lu", value);
  std::memcpy(out, text, 10);
  out[10] = '\0';
}

KXRC bindLong(KXOdbcCursor& cursor, SQLUSMALLINT ipar, int32_t* value) {
  return cursor.bindParameter(ipar, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, value, 0,
                              nullptr);
}

// The long value of a parameter as the row leaves it: present only when the
// value does not fit the row. A password never goes there in clear.
bool hasLongValue(ProgParm& p) {
  return p.parmDataType != ProgParm::PASSWORD && p.parmDataLong.empty() &&
         !p.getParmData().empty();
}

}  // namespace

const PasswordColumn ProgParm::passwordColumn{L"DDDPPARM", L"ProgParm", L"BinaryPassword", 150};

ProgParm::ProgParm() {
  objType = DIRBase::ProgParmType;
  longDescription.name = L"PARMDesc";
  parmDataXLong.name = L"parmDataXLong";
  parmDataXLong.owner = this;
  makeCollections();
}

ProgParm::~ProgParm() = default;

void ProgParm::makeCollections() {
  makeRelationCollections(this, {
      {&ProgParm_TO_ProgFunc, {L"ProgParm_TO_ProgFunc", 1, ProgFuncType, 1}},
      {&ProgParm_TO_TrigFunc, {L"ProgParm_TO_TrigFunc", 1, TrigFuncType, 1}},
      {&ProgParm_TOAggreFunc, {L"ProgParm_TOAggreFunc", 1, AggreFuncType, 1}}});
}

const DIRColumns<ProgParm>& ProgParm::columns() {
  static const DIRColumns<ProgParm> cols =
      DIRColumns<ProgParm>(L"ProgParm")
          .integer(L"orderNo", &ProgParm::orderNo)
          .text(L"parmData", 240, &ProgParm::parmData)
          .integer(L"KXProgKey", &ProgParm::KXProgKey)
          .textOf(
              L"parmDataLong", static_cast<KXUINT>(valueMax),
              // A password lives only enciphered, in BinaryPassword.
              [](const ProgParm& o) { return o.parmDataType == PASSWORD ? KXSTRING() : o.parmDataLong; },
              [](ProgParm& o, const KXSTRING& v) { o.parmDataLong = v; })
          .binaryOf(
              L"BinaryPassword", 150, SQL_BINARY,
              [](const ProgParm& o, std::string& bytes) {
                bytes = o.passwordToWrite;
                return KXRC();
              },
              [](ProgParm& o, const std::string& bytes) {
                o.fetchedPassword = bytes;
                o.passwordFetched = true;
                return KXRC();
              })
          .selectBuffer(151)
          .textOf(
              L"parmDataType", 10,
              [](const ProgParm& o) {
                return enumTable::enumToString(KXENUM_PARMTYPE, o.parmDataType, 0);
              },
              [](ProgParm& o, const KXSTRING& v) {
                o.parmDataType = enumTable::enumFromString(KXENUM_PARMTYPE, v, 0);
              })
          .integer(L"notifyCondition", &ProgParm::notifyCondition)
          .selectOrder({L"orderNo", L"parmData", L"KXProgKey", L"parmDataLong", L"parmDataType",
                        L"BinaryPassword", L"notifyCondition"});
  return cols;
}

KXRC ProgParm::setOrderNo(const KXLONG inputNo) {
  orderNo = inputNo;
  return KXRC();
}

KXRC ProgParm::setParmData(const KXSTRING& inputData) {
  // The row holds 3000 bytes: a value whose multibyte form is longer goes to
  // the long value too, whatever its number of characters.
  if (inputData.size() <= valueMax && kx::utf8Length(inputData) <= valueMax) {
    parmDataLong = inputData;
    parmDataXLong.setValue(KXSTRING());
  } else {
    parmDataXLong.setValue(inputData);
    parmDataLong.clear();
  }
  return KXRC();
}

KXSTRING ProgParm::getParmData() {
  if (!parmDataLong.empty()) return parmDataLong;
  KXRC rc;
  return parmDataXLong.getValue(rc);
}

KXRC ProgParm::setParmDataType(const parmType inputType) {
  parmDataType = inputType;
  return KXRC();
}

KXSTRING ProgParm::parmTypeToString(const parmType ienum) {
  return enumTable::enumToString(KXENUM_PARMTYPE, ienum, 1);
}

KXINT ProgParm::notifyBits() const {
  return (notify1 ? 1 : 0) + (notify2 ? 2 : 0) + (notify3 ? 4 : 0);
}

KXRC ProgParm::validateAttributes() { return KXRC(); }

KXRC ProgParm::create(const KXBOOL isNew) {
  KXRC rc = validateAttributes();
  if (!rc.ok()) return rc.addContext(L"ProgParm::create");
  passwordToWrite.clear();
  if (parmDataType == PASSWORD) {
    rc = StoredPassword().write(passwordColumn, getParmData(), L"ProgParm::create",
                                passwordToWrite);
    if (!rc.ok()) return rc.addContext(L"ProgParm::create");
  }
  notifyCondition = notifyBits();
  DIRInsert ins(columns().tableName());
  DIRRecord values;
  rc = columns().bindInsert(*this, ins, values);
  passwordToWrite.clear();
  if (!rc.ok()) return rc.addContext(L"ProgParm::create");
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  rc = SQLInsert(isNew, ins, cursor);
  if (isDuplicate(rc)) return recast(rc, 3105, kSource, L"ProgParm::create", {L"ProgParm", getName()});
  if (!rc.ok()) return rc;
  if (parmDataType != PASSWORD) {
    rc = parmDataXLong.store();
    if (!rc.ok()) return rc.addContext(L"ProgParm::create");
  }
  isStored = 1;
  return rc;
}

KXRC ProgParm::buildSelect(DIRSelect& sparm, PARMRYX2Cols_t& PARMRYX2Cols) {
  columns().bindSelect(*this, sparm, PARMRYX2Cols);
  KXRC rc;
  if (!rc.ok()) return rc.addContext(L"ProgParm::buildSelect");
  return rc;
}

KXRC ProgParm::populateProxy(const PARMRYX2Cols_t& PARMRYX2Cols) {
  // A NULL notifyCondition keeps the flags: start from what they are.
  notifyCondition = notifyBits();
  passwordFetched = false;
  fetchedPassword.clear();
  KXRC rc = columns().copy(PARMRYX2Cols, *this);
  if (rc.ok() && passwordFetched && !fetchedPassword.empty())
    rc = StoredPassword().read(fetchedPassword, PasswordForm::current, parmDataLong);
  fetchedPassword.clear();
  notify1 = (notifyCondition & 1) != 0;
  notify2 = (notifyCondition & 2) != 0;
  notify3 = (notifyCondition & 4) != 0;
  longDescription.markNotLoaded();
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC ProgParm::retrieveId(DIRId& ID) {
  isStored = 0;
  DIRSelect sel(columns().tableName());
  PARMRYX2Cols_t cols;
  KXRC rc = buildSelect(sel, cols);
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  if (rc.ok()) rc = SQLSelectId(sel, ID, cursor);
  if (!rc.ok()) return rc.addContext(L"ProgParm::retrieveId");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return error(3142, L"ProgParm::RetrieveId", {L"ProgParm", ID.toString()});
  }
  rc = populateProxy(cols);
  parmDataXLong.markNotLoaded();
  return rc;
}

KXRC ProgParm::validateRelationships() {
  RelationCollectionBase* owners[] = {ProgParm_TO_ProgFunc.get(), ProgParm_TO_TrigFunc.get(),
                                      ProgParm_TOAggreFunc.get()};
  int kinds = 0;
  for (RelationCollectionBase* c : owners) {
    KXRC rc;
    KXINT n = c->entries(rc);
    if (!rc.ok()) return rc;
    if (n != 0) ++kinds;
  }
  if (kinds > 1) return error(3818, L"ProgParm::validateRelationships", {getName()});
  return KXRC();
}

// ---------------------------------------------------------------------------
// All parameters of one owner

KXSTRING ProgParm::relationNameOf(DIRBase::objectType ownerType) {
  switch (ownerType) {
    case DIRBase::ProgFuncType:
      return L"ProgParm_TO_ProgFunc";
    case DIRBase::TrigFuncType:
      return L"ProgParm_TO_TrigFunc";
    case DIRBase::AggreFuncType:
      return L"ProgParm_TOAggreFunc";
    default:
      return KXSTRING();
  }
}

KXRC ProgParm::listFirstByRef(UDPBaseFunc* objectAssc) {
  if (objectAssc == nullptr)
    return error(3106, L"ProgParm::listFirstByRef", {L"ProgParm", L"listFirstByRef"});
  list.open(parmTable(), ownerWhere(relationNameOf(objectAssc->getObjectType())));
  list.buffer->idParm(*list.select, 1, objectAssc->getId());
  KXRC rc;
  if (rc.ok()) rc = buildSelect(*list.select, *list.buffer);
  if (rc.ok()) rc = SQLSelect(*list.select, *list.cursor);
  if (!rc.ok()) return rc.addContext(L"ProgParm::listFirstByRef");
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    if (!rc.ok()) return rc;
    list.close();
    return error(3142, L"ProgParm::listFirstByRef", {L"ProgParm", getName()});
  }
  rc = populateProxy(*list.buffer);
  parmDataXLong.markNotLoaded();
  return rc;
}

KXRC ProgParm::listNext() {
  if (!list.cursor) return error(3116, L"ProgParm::listNext");
  if (!list.buffer) return error(3711, L"ProgParm::listNext");
  if (!list.select) return error(3712, L"ProgParm::listNext");
  longDescription.markNotLoaded();
  parmDataXLong.markNotLoaded();
  makeCollections();
  KXRC rc;
  if (!SQLFetch(*list.select, *list.cursor, rc)) {
    if (!rc.ok()) return rc;
    list.close();
    return error(3142, L"ProgParm::ListNext");
  }
  rc = populateProxy(*list.buffer);
  parmDataXLong.markNotLoaded();
  return rc;
}

KXRC ProgParm::populateProgParmList(KXLIST<ProgParm*>* list, UDPBaseFunc* refObject) {
  if (refObject == nullptr || list == nullptr)
    return error(3106, L"ProgParm::populateProgParmList", {L"ProgParm", L"populateProgParmList"});
  DIRSelect sel(parmTable(), ownerWhere(relationNameOf(refObject->getObjectType())));
  PARMRYX2Cols_t cols;
  cols.idParm(sel, 1, refObject->getId());
  KXRC rc;
  if (rc.ok()) rc = buildSelect(sel, cols);
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  if (rc.ok()) rc = SQLSelect(sel, cursor);
  if (!rc.ok()) return rc.addContext(L"ProgParm::populateProgParmList");
  for (;;) {
    std::unique_ptr<ProgParm> parm(new ProgParm());
    if (!parm->SQLFetch(sel, cursor, rc)) break;
    rc = parm->populateProxy(cols);
    if (!rc.ok()) return rc.addContext(L"ProgParm::populateProgParmList");
    parm->parmDataXLong.markNotLoaded();
    list->push_back(parm.release());
  }
  // A failed fetch is no end of the parameters: the caller must not take
  // the list for complete.
  if (!rc.ok()) return rc.addContext(L"ProgParm::populateProgParmList");
  return rc;
}

KXRC ProgParm::BindParameter(KXOdbcCursor& cursor, KXSTRING& updateId, ProgParm* inputAttr,
                             char* newid, KXLONG bindNum, MULTICols_t* MultiColsp,
                             KXLONG /*objNum*/, TIMESTAMP_STRUCT& updateTsStruct) {
  MULTICols_t& row = *MultiColsp;
  std::memcpy(row.id, newid, 10);
  row.id[10] = '\0';
  row.updatedBy = kx::toUtf8(updateId);
  row.updatedBy.resize(std::max<size_t>(row.updatedBy.size(), 128) + 1, '\0');
  row.name = kx::toUtf8(inputAttr->getName());
  row.shortDescription = kx::toUtf8(inputAttr->getShortDescription());
  row.orderNo = inputAttr->orderNo;
  row.shortValue.clear();
  row.progKey = inputAttr->KXProgKey;
  row.password.clear();
  row.passwordLength = 0;
  if (inputAttr->parmDataType == PASSWORD) {
    row.value.clear();
    KXRC rc = StoredPassword().write(passwordColumn, inputAttr->getParmData(),
                                     L"ProgParm::BindParameter", row.password);
    if (!rc.ok()) return rc.addContext(L" ProgParm::BindParameter");
    row.passwordLength = static_cast<SQLLEN>(row.password.size());
  } else {
    row.value = kx::toUtf8(inputAttr->parmDataLong);
  }
  // The driver may read the whole declared buffer.
  row.password.resize(std::max<size_t>(row.password.size(), 150), '\0');
  row.dataType = kx::toUtf8(parmTypeToString(inputAttr->parmDataType));
  row.notifyCondition = inputAttr->notifyBits();

  const SQLUSMALLINT base = static_cast<SQLUSMALLINT>(bindNum);
  KXRC rc = dirBindId(cursor, base + 1, row.id);
  if (rc.ok())
    rc = cursor.bindParameter(base + 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 128, 0,
                              &row.updatedBy[0], 128, nullptr);
  if (rc.ok())
    rc = cursor.bindParameter(base + 3, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0,
                              &updateTsStruct, 0, nullptr);
  if (rc.ok()) rc = dirBindText(cursor, base + 4, row.name);
  if (rc.ok()) rc = dirBindText(cursor, base + 5, row.shortDescription);
  if (rc.ok()) rc = bindLong(cursor, base + 6, &row.orderNo);
  if (rc.ok()) rc = dirBindText(cursor, base + 7, row.shortValue);
  if (rc.ok()) rc = dirBindText(cursor, base + 8, row.value);
  if (rc.ok()) rc = bindLong(cursor, base + 9, &row.progKey);
  if (rc.ok()) rc = dirBindText(cursor, base + 10, row.dataType);
  if (rc.ok())
    rc = cursor.bindParameter(base + 11, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BINARY, 150, 0,
                              &row.password[0], 150, &row.passwordLength);
  if (rc.ok()) rc = bindLong(cursor, base + 12, &row.notifyCondition);
  if (!rc.ok()) return rc.addContext(L" ProgParm::BindParameter");
  return rc;
}

KXRC ProgParm::createProgParms(KXLIST<ProgParm*>* newList, UDPBaseFunc* objectAssc) {
  if (newList == nullptr || newList->empty()) return error(3775, L"ProgParm::createProgParms");
  if (objectAssc == nullptr)
    return error(3106, L"ProgParm::createProgParms", {L"ProgParm", L"createProgParms"});
  KXSTRING updateId;
  if (KXUser* user = getCurrentUser()) updateId = user->getUserid();

  // The long values of parameters read from another owner are read under
  // their old ids now, before the parameters are renumbered.
  for (ProgParm* p : *newList) {
    if (!p->parmDataLong.empty() || p->parmDataXLong.isLoaded()) continue;
    KXRC rc;
    p->parmDataXLong.getValue(rc);
    if (!rc.ok()) return rc.addContext(L"ProgParm::createProgParms");
  }

  // The new ids follow the table's highest id.
  unsigned long nextId = 0;
  {
    KXOdbcCursor highest;
    onControlConnection(highest);
    KXRC rc = highest.prepare(L"SELECT max(zelid) FROM " + parmTable() + L" FOR FETCH ONLY");
    char maxBuf[11] = {};
    SQLLEN maxInd = 0;
    if (rc.ok()) rc = highest.bindCol(1, SQL_C_CHAR, maxBuf, sizeof maxBuf, &maxInd);
    if (!rc.ok()) return rc;
    if (highest.fetch(rc) != 1) {
      if (!rc.ok()) return rc;  // a failure is reported as itself
      return error(3142, L"ProgParm::createProgParms", {L"ProgParm", getName()});
    }
    if (maxInd != SQL_NULL_DATA) {
      DIRId top;
      top.setValue(maxBuf);
      nextId = std::strtoul(top.value(), nullptr, 10);
    }
    ++nextId;
  }
  TIMESTAMP_STRUCT ts;
  Timestamp now;
  now.setNow();
  now.toTimestampStruct(ts);

  const size_t n = newList->size();
  KXSTRING sql = L"INSERT INTO " + prefix() +
                 L".progparm (zelid,updated_by,update_ts,name,short_description,orderNo,parmData,"
                 L"parmDataLong,KXProgKey,parmDataType,binaryPassword,notifyCondition) VALUES ";
  for (size_t k = 0; k < n; ++k) sql += (k == 0 ? L" " : L", ") + KXSTRING(L"(?,?,?,?,?,?,?,?,?,?,?,?)");
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  KXRC rc = cursor.prepare(sql);
  if (!rc.ok()) return rc;
  std::vector<MULTICols_t> rows(n);
  for (size_t k = 0; k < n; ++k) {
    ProgParm* p = (*newList)[k];
    char newid[11];
    writeId(newid, nextId);
    DIRId id;
    id.setValue(newid);
    p->setId(id);
    rc = BindParameter(cursor, updateId, p, newid, static_cast<KXLONG>(12 * k), &rows[k],
                       static_cast<KXLONG>(k), ts);
    if (!rc.ok()) return rc;
    ++nextId;
  }
  rc = cursor.execute();
  if (!rc.ok()) return rc;
  for (ProgParm* p : *newList) p->isStored = 1;

  // The relationship rows: the owner is the source of each.
  KXSTRING rel = L"INSERT INTO " + prefix() +
                 L".RELATIONSHIP (relation_name, source_zelid, target_zelid) VALUES ";
  for (size_t k = 0; k < n; ++k) rel += (k == 0 ? L" " : L", ") + KXSTRING(L"(?,?,?)");
  struct RelRow {
    std::string name;
    char owner[11];
    char target[11];
  };
  std::vector<RelRow> relRows(n);
  KXOdbcCursor relCursor;
  onControlConnection(relCursor);
  rc = relCursor.prepare(rel);
  if (!rc.ok()) return rc;
  const std::string relName = kx::toUtf8(relationNameOf(objectAssc->getObjectType()));
  const DIRId ownerId = objectAssc->getId();
  for (size_t k = 0; k < n; ++k) {
    RelRow& r = relRows[k];
    r.name = relName;
    std::memcpy(r.owner, ownerId.value(), 11);
    std::memcpy(r.target, (*newList)[k]->getId().value(), 11);
    const SQLUSMALLINT base = static_cast<SQLUSMALLINT>(3 * k);
    rc = dirBindText(relCursor, base + 1, r.name);
    if (rc.ok()) rc = dirBindId(relCursor, base + 2, r.owner);
    if (rc.ok()) rc = dirBindId(relCursor, base + 3, r.target);
    if (!rc.ok()) return rc.addContext(L"ProgParm::createProgParms");
  }
  rc = relCursor.execute();
  if (!rc.ok()) return rc;
  return parmDataXLongCreate(newList);
}

KXRC ProgParm::parmDataXLongCreate(KXLIST<ProgParm*>* newList) {
  if (newList == nullptr) return KXRC();
  struct TextRow {
    char id[11];
    int16_t seqno;
    std::string text;
  };
  static char textName[80] = "parmDataXLong";
  for (size_t first = 0; first < newList->size(); first += longValueBatch) {
    const size_t last = std::min(first + longValueBatch, newList->size());
    std::vector<TextRow> rows;
    rows.reserve(last - first);
    for (size_t k = first; k < last; ++k) {
      ProgParm* p = (*newList)[k];
      if (!hasLongValue(*p)) continue;
      TextRow r;
      std::memcpy(r.id, p->getId().value(), 11);
      r.seqno = 1;
      r.text = kx::toUtf8(p->getParmData());
      rows.push_back(std::move(r));
    }
    if (rows.empty()) continue;
    KXSTRING sql = L"INSERT INTO " + prefix() + L".ZELSTRINGS (name,zelid,seqno,text) VALUES ";
    for (size_t k = 0; k < rows.size(); ++k) sql += (k == 0 ? L" " : L", ") + KXSTRING(L"(?,?,?,?)");
    KXOdbcCursor cursor;
    onControlConnection(cursor);
    KXRC rc = cursor.prepare(sql);
    if (!rc.ok()) return rc;
    SQLUSMALLINT ipar = 1;
    for (TextRow& r : rows) {
      rc = cursor.bindParameter(ipar++, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 80, 0, textName, 80,
                                nullptr);
      if (rc.ok()) rc = dirBindId(cursor, ipar++, r.id);
      if (rc.ok())
        rc = cursor.bindParameter(ipar++, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0,
                                  &r.seqno, 0, nullptr);
      if (rc.ok())
        rc = cursor.bindParameter(ipar++, SQL_PARAM_INPUT, SQL_C_CHAR, -99, r.text.size(), 0,
                                  &r.text[0], static_cast<SQLLEN>(r.text.size()), nullptr);
      if (!rc.ok()) return rc;
    }
    rc = cursor.execute();
    if (!rc.ok()) return rc;
  }
  return KXRC();
}

KXRC ProgParm::removeProgParm(UDPBaseFunc* objAssc) {
  if (objAssc == nullptr)
    return error(3106, L"ProgParm::removeProgParm", {L"ProgParm", L"removeProgParm"});
  {
    ProgParm probe;
    KXRC rc = probe.listFirstByRef(objAssc);
    if (isNotFound(rc)) return KXRC();
  }
  const KXSTRING relation = relationNameOf(objAssc->getObjectType());
  const KXSTRING ofOwner = L" and zelid in (select target_zelid from " + prefix() +
                           L".relationship where relation_name='" + relation +
                           L"' and source_zelid = ?)";
  // Every long text of a removed parameter goes with it, so that a new
  // parameter that gets its id finds none of them.
  const KXSTRING statements[] = {
      L"DELETE FROM " + prefix() + L".progParm where zelid in (select target_zelid from " +
          prefix() + L".relationship where relation_name='" + relation + L"' and source_zelid = ?)",
      L"DELETE FROM " + prefix() + L".zelstrings where name='" + L"parmDataXLong'" + ofOwner,
      L"DELETE FROM " + prefix() + L".zelstrings where name='" + L"PARMDesc'" + ofOwner,
      L"DELETE FROM " + prefix() + L".relationship where relation_name='" + relation +
          L"' and source_zelid = ?",
  };
  DIRId ownerId = objAssc->getId();
  for (const KXSTRING& sql : statements) {
    KXOdbcCursor cursor;
    onControlConnection(cursor);
    KXRC rc = cursor.prepare(sql);
    if (rc.ok()) rc = dirBindId(cursor, 1, ownerId.value());
    if (rc.ok()) rc = cursor.executeIgnoreNDF();
    if (!rc.ok()) return rc.addContext(L"ProgParm::removeProgParm");
  }
  return KXRC();
}
