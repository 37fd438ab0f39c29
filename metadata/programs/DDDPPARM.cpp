#include "metadata/programs/DDDPPARM.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <set>
#include <vector>

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/programs/DDDPBUDP.h"
#include "metadata/programs/DDDPUSER.h"
#include "runtime/Timestamp.h"

DIR_LOADER(ProgParm)

namespace {

// The owner's parameters: the targets of its relationship rows. The
// relation comes from the owner's type and is bound (an owner of another
// type has the empty name, which no parameter row carries).
KXSTRING ofOwner() { return dirRelatedBound(DIRRelBySource); }

void writeId(char* out, unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%010lu", value);
  std::memcpy(out, text, 10);
  out[10] = '\0';
}

// The long value of a parameter as the row leaves it: present only when the
// value does not fit the row. A password never goes there in clear.
bool hasLongValue(ProgParm& p) {
  return p.parmDataType != ProgParm::PASSWORD && p.parmDataLong.empty() &&
         !p.getParmData().empty();
}

// "INSERT INTO <into> VALUES " and one `group` per row: " " before the
// first, ", " before each further one.
KXSTRING multiRowInsert(const KXSTRING& into, const wchar_t* group, size_t rows) {
  KXSTRING sql = L"INSERT INTO " + into + L" VALUES ";
  for (size_t k = 0; k < rows; ++k) sql += (k == 0 ? L" " : L", ") + KXSTRING(group);
  return sql;
}

// The connection's cursor for `sql`, prepared: a statement that runs again
// and again in a run is prepared once.
KXRC keptStatement(const KXSTRING& sql, KXOdbcCursor*& cursor) {
  cursor = &KXOdbc::getConnection(0)->keptCursor(sql);
  return cursor->prepare(sql);
}

// Runs a multi-row insert over `count` rows, at most `batch` rows at a
// time: the statement for a full batch runs for each, the one for the rest
// once. `bind(cursor, first, rows)` fills and binds the buffers of the rows
// from `first` on; they must last until the next call.
KXRC insertInBatches(size_t count, size_t batch, const std::function<KXSTRING(size_t)>& statement,
                     const std::function<KXRC(KXOdbcCursor&, size_t, size_t)>& bind) {
  for (size_t first = 0; first < count; first += batch) {
    const size_t rows = std::min(batch, count - first);
    KXOdbcCursor* cursor = nullptr;
    KXRC rc = keptStatement(statement(rows), cursor);
    if (rc.ok()) rc = bind(*cursor, first, rows);
    if (rc.ok()) rc = cursor->execute();
    if (!rc.ok()) return rc;
  }
  return KXRC();
}

}  // namespace

// The buffers of one row of the multi-row parameter insert.
struct ProgParm::CopyRow {
  char id[11] = {};
  std::string updatedBy;
  std::string name;
  std::string shortDescription;
  DIRInsert cols{KXSTRING()};
  DIRRecord values;
};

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

// A password lives only enciphered, in BinaryPassword.
KXSTRING ProgParm::rowValue(const ProgParm& o) {
  return o.parmDataType == PASSWORD ? KXSTRING() : o.parmDataLong;
}
void ProgParm::setRowValue(ProgParm& o, const KXSTRING& v) { o.parmDataLong = v; }
KXSTRING ProgParm::typeText(const ProgParm& o) {
  return enumTable::enumToString(KXENUM_PARMTYPE, o.parmDataType, 0);
}
void ProgParm::setTypeText(ProgParm& o, const KXSTRING& v) {
  o.parmDataType = enumTable::enumFromString(KXENUM_PARMTYPE, v, 0);
}
KXRC ProgParm::passwordOut(const ProgParm& o, std::string& bytes) {
  bytes = o.passwordToWrite;
  return KXRC();
}
KXRC ProgParm::passwordIn(ProgParm& o, const std::string& bytes) {
  o.fetchedPassword = bytes;
  return KXRC();
}

const DIRColumns<ProgParm>& ProgParm::columns() {
  static const DIRColumns<ProgParm> cols =
      DIRColumns<ProgParm>(L"ProgParm")
          .integer(L"orderNo", &ProgParm::orderNo)
          .text(L"parmData", 240, &ProgParm::parmData)
          .integer(L"KXProgKey", &ProgParm::KXProgKey)
          .textOf(L"parmDataLong", static_cast<KXUINT>(valueMax), rowValue, setRowValue)
          .binaryOf(L"BinaryPassword", 150, SQL_BINARY, passwordOut, passwordIn)
          .selectBuffer(151)
          .textOf(L"parmDataType", 10, typeText, setTypeText)
          .integer(L"notifyCondition", &ProgParm::notifyCondition)
          .selectOrder({L"orderNo", L"parmData", L"KXProgKey", L"parmDataLong", L"parmDataType",
                        L"BinaryPassword", L"notifyCondition"});
  return cols;
}

const DIRColumns<ProgParm>& ProgParm::copyColumns() {
  static const DIRColumns<ProgParm> cols =
      DIRColumns<ProgParm>(L"progparm")
          .integer(L"orderNo", &ProgParm::orderNo)
          // A copy's short value is written empty.
          .textOf(
              L"parmData", 240, [](const ProgParm&) { return KXSTRING(); },
              [](ProgParm&, const KXSTRING&) {})
          .textOf(L"parmDataLong", static_cast<KXUINT>(valueMax), rowValue, setRowValue)
          .integer(L"KXProgKey", &ProgParm::KXProgKey)
          .textOf(L"parmDataType", 10, typeText, setTypeText)
          .binaryOf(L"binaryPassword", 150, SQL_BINARY, passwordOut, passwordIn)
          .integer(L"notifyCondition", &ProgParm::notifyCondition);
  return cols;
}

void ProgParm::setOrderNo(const KXLONG inputNo) { orderNo = inputNo; }

void ProgParm::setParmData(const KXSTRING& inputData) {
  // The row holds 3000 bytes: a value whose multibyte form is longer goes to
  // the long value too, whatever its number of characters.
  if (inputData.size() <= valueMax && kx::utf8Length(inputData) <= valueMax) {
    parmDataLong = inputData;
    parmDataXLong.setValue(KXSTRING());
  } else {
    parmDataXLong.setValue(inputData);
    parmDataLong.clear();
  }
}

KXSTRING ProgParm::getParmData() {
  if (!parmDataLong.empty()) return parmDataLong;
  KXRC rc;
  return parmDataXLong.getValue(rc);
}

void ProgParm::setParmDataType(const parmType inputType) { parmDataType = inputType; }

KXSTRING ProgParm::parmTypeToString(const parmType ienum) {
  return enumTable::enumToString(KXENUM_PARMTYPE, ienum, 1);
}

KXINT ProgParm::notifyBits() const {
  return (notify1 ? 1 : 0) + (notify2 ? 2 : 0) + (notify3 ? 4 : 0);
}

KXRC ProgParm::prepareWrite(const KXSTRING& method) {
  notifyCondition = notifyBits();
  passwordToWrite.clear();
  if (parmDataType != PASSWORD) return KXRC();
  return StoredPassword().write(passwordColumn, getParmData(), method, passwordToWrite,
                                getName());
}

KXRC ProgParm::validateAttributes() { return KXRC(); }

KXRC ProgParm::create(const KXBOOL isNew) {
  KXRC rc = validateAttributes();
  if (rc.ok()) rc = prepareWrite(L"ProgParm::create");
  if (!rc.ok()) return rc.addContext(L"ProgParm::create");
  rc = insertRow(isNew, L"ProgParm::create");
  passwordToWrite.clear();
  if (!rc.ok()) return rc;
  if (parmDataType != PASSWORD) {
    rc = parmDataXLong.store();
    if (!rc.ok()) return rc.addContext(L"ProgParm::create");
  }
  isStored = 1;
  return rc;
}

KXRC ProgParm::loadRow(DIRRecord& buffer) {
  fetchedPassword.clear();
  KXRC rc = columns().copy(buffer, *this);
  // The deciphered password replaces the (empty) value column.
  if (rc.ok() && !fetchedPassword.empty())
    rc = StoredPassword().read(fetchedPassword, PasswordForm::current, parmDataLong);
  fetchedPassword.clear();
  notify1 = (notifyCondition & 1) != 0;
  notify2 = (notifyCondition & 2) != 0;
  notify3 = (notifyCondition & 4) != 0;
  longDescription.markNotLoaded();
  parmDataXLong.markNotLoaded();
  if (rc.ok()) isStored = 1;
  return rc;
}

void ProgParm::nextRow() {
  longDescription.markNotLoaded();
  parmDataXLong.markNotLoaded();
  makeCollections();
}

KXRC ProgParm::retrieveId(DIRId& ID) {
  isStored = 0;
  return readId(ID, {L"ProgParm::RetrieveId", L"ProgParm::retrieveId", {L"ProgParm", ID.toString()}});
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
  return listOpen(L" where" + ofOwner() + L" order by orderno",
                  {DIRParm::text(relationNameOf(objectAssc->getObjectType())),
                   DIRParm::id(objectAssc->getId())},
                  {L"ProgParm::listFirstByRef", L"ProgParm::listFirstByRef",
                   {L"ProgParm", getName()}});
}

KXRC ProgParm::listNext() {
  if (!list.isOpen()) return error(3116, L"ProgParm::listNext");
  return listStep(L"ProgParm::ListNext");
}

KXRC ProgParm::findRepeatedOrderNo(UDPBaseFunc* owner, bool& repeated) {
  repeated = false;
  std::set<KXLONG> seen;
  ProgParm walker;
  KXRC rc = walker.listFirstByRef(owner);
  // While the list is open a row is loaded, also one that came with a
  // warning (a value cut to its buffer leaves the order number whole).
  while (walker.list.isOpen()) {
    if (!seen.insert(walker.orderNo).second) {
      repeated = true;
      return KXRC();
    }
    rc = walker.listNext();
  }
  return isNotFound(rc) ? KXRC() : rc;
}

KXRC ProgParm::populateProgParmList(KXLIST<ProgParm*>* list, UDPBaseFunc* refObject) {
  if (refObject == nullptr || list == nullptr)
    return error(3106, L"ProgParm::populateProgParmList", {L"ProgParm", L"populateProgParmList"});
  // Each row loads into a parameter of its own: the open list passes on
  // from the parameter that holds a row to the next, new one.
  std::unique_ptr<ProgParm> parm(new ProgParm());
  KXRC rc = parm->listFirstByRef(refObject);
  KXRC warning;
  while (parm->list.isOpen()) {
    if (!rc.ok() && warning.ok()) warning = rc;  // a row loaded with a warning
    std::unique_ptr<ProgParm> next(new ProgParm());
    next->list.cursor = std::move(parm->list.cursor);
    next->list.select = std::move(parm->list.select);
    next->list.buffer = std::move(parm->list.buffer);
    list->push_back(parm.release());
    parm = std::move(next);
    rc = parm->listNext();
  }
  // The end of the rows completes the list; a failed fetch is no end: the
  // caller must not take the list for complete.
  if (isNotFound(rc)) return warning;
  return rc.addContext(L"ProgParm::populateProgParmList");
}

KXRC ProgParm::fillCopyRow(CopyRow& row, const KXSTRING& updateId, uint64_t newId) {
  writeId(row.id, newId);
  DIRId id;
  id.setValue(row.id);
  setId(id);
  row.updatedBy = kx::toUtf8(updateId);
  row.name = kx::toUtf8(getName());
  row.shortDescription = kx::toUtf8(getShortDescription());
  KXRC rc = prepareWrite(L"ProgParm::createProgParms");
  if (rc.ok()) rc = copyColumns().bindInsert(*this, row.cols, row.values);
  passwordToWrite.clear();
  return rc;
}

KXRC ProgParm::bindCopyRow(KXOdbcCursor& cursor, SQLUSMALLINT first, CopyRow& row,
                           SQL_TIMESTAMP_STRUCT& updateTs) {
  KXRC rc = dirBindId(cursor, static_cast<SQLUSMALLINT>(first + 1), row.id);
  if (rc.ok()) rc = dirBindText(cursor, static_cast<SQLUSMALLINT>(first + 2), row.updatedBy);
  if (rc.ok())
    rc = cursor.bindParameter(static_cast<SQLUSMALLINT>(first + 3), SQL_PARAM_INPUT,
                              SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0, &updateTs, 0, nullptr);
  if (rc.ok()) rc = dirBindText(cursor, static_cast<SQLUSMALLINT>(first + 4), row.name);
  if (rc.ok()) rc = dirBindText(cursor, static_cast<SQLUSMALLINT>(first + 5), row.shortDescription);
  SQLUSMALLINT ipar = static_cast<SQLUSMALLINT>(first + 6);
  for (const DIRInsertCol& c : row.cols.getColumns()) {
    if (!rc.ok()) break;
    rc = cursor.bindParameter(ipar++, static_cast<SQLSMALLINT>(c.fParamType),
                              static_cast<SQLSMALLINT>(c.fCType), static_cast<SQLSMALLINT>(c.fSqlType),
                              c.cbColDef, static_cast<SQLSMALLINT>(c.ibScale), c.rgbValue,
                              c.cbValueMax, c.pcbValue);
  }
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

  // The new ids: one block of the table's ids, reserved for this call, so
  // another writer never draws the same.
  uint64_t nextId = 0;
  {
    bool drawn = false;
    KXRC rc = DIRIds::block(dirTableName(L"PROGPARM"), newList->size(), nextId, drawn);
    if (!rc.ok()) return rc.addContext(L"ProgParm::createProgParms");
    if (!drawn) return kx::makeError(3120, KXRC::KindMetadata, kModule, L"ProgParm::createProgParms",
                                     {L"ProgParm", getName()});
  }
  SQL_TIMESTAMP_STRUCT ts;
  Timestamp now;
  now.setNow();
  now.toTimestampStruct(ts);

  // The parameter rows, in bounded batches.
  const size_t n = newList->size();
  std::deque<CopyRow> rows;
  KXRC rc = insertInBatches(
      n, rowBatch,
      [](size_t count) {
        return multiRowInsert(dirTableName(L"progparm") +
                                  L" (zelid,updated_by,update_ts,name,short_description,orderNo,"
                                  L"parmData,parmDataLong,KXProgKey,parmDataType,binaryPassword,"
                                  L"notifyCondition)",
                              L"(?,?,?,?,?,?,?,?,?,?,?,?)", count);
      },
      [&](KXOdbcCursor& cursor, size_t first, size_t count) {
        rows.clear();
        for (size_t k = 0; k < count; ++k) {
          rows.emplace_back();
          KXRC bound = (*newList)[first + k]->fillCopyRow(rows.back(), updateId, nextId++);
          if (bound.ok())
            bound = bindCopyRow(cursor, static_cast<SQLUSMALLINT>(12 * k), rows.back(), ts);
          if (!bound.ok()) return bound.addContext(L"ProgParm::createProgParms");
        }
        return KXRC();
      });
  if (!rc.ok()) return rc;
  for (ProgParm* p : *newList) p->isStored = 1;

  // The relationship rows: the owner is the source of each.
  std::string relName = kx::toUtf8(relationNameOf(objectAssc->getObjectType()));
  DIRId ownerId = objectAssc->getId();
  std::vector<DIRId> targets(rowBatch);
  rc = insertInBatches(
      n, rowBatch,
      [](size_t count) {
        return multiRowInsert(
            dirTableName(L"RELATIONSHIP") + L" (relation_name, source_zelid, target_zelid)",
            L"(?,?,?)", count);
      },
      [&](KXOdbcCursor& cursor, size_t first, size_t count) {
        for (size_t k = 0; k < count; ++k) {
          targets[k] = (*newList)[first + k]->getId();
          const SQLUSMALLINT base = static_cast<SQLUSMALLINT>(3 * k);
          KXRC bound = dirBindText(cursor, static_cast<SQLUSMALLINT>(base + 1), relName);
          if (bound.ok()) bound = dirBindId(cursor, static_cast<SQLUSMALLINT>(base + 2), ownerId.value());
          if (bound.ok())
            bound = dirBindId(cursor, static_cast<SQLUSMALLINT>(base + 3), targets[k].value());
          if (!bound.ok()) return bound.addContext(L"ProgParm::createProgParms");
        }
        return KXRC();
      });
  if (!rc.ok()) return rc;
  return parmDataXLongCreate(newList);
}

KXRC ProgParm::parmDataXLongCreate(KXLIST<ProgParm*>* newList) {
  if (newList == nullptr) return KXRC();
  std::vector<ProgParm*> holders;
  for (ProgParm* p : *newList)
    if (hasLongValue(*p)) holders.push_back(p);
  struct TextRow {
    DIRId id;
    int16_t seqno = 1;
    std::string text;
  };
  std::vector<TextRow> rows(longValueBatch);
  std::string textName = "parmDataXLong";
  return insertInBatches(
      holders.size(), longValueBatch,
      [](size_t count) {
        return multiRowInsert(dirTableName(L"ZELSTRINGS") + L" (name,zelid,seqno,text)",
                              L"(?,?,?,?)", count);
      },
      [&](KXOdbcCursor& cursor, size_t first, size_t count) {
        SQLUSMALLINT ipar = 1;
        for (size_t k = 0; k < count; ++k) {
          TextRow& r = rows[k];
          r.id = holders[first + k]->getId();
          r.text = kx::toUtf8(holders[first + k]->getParmData());
          KXRC rc = dirBindText(cursor, ipar++, textName);
          if (rc.ok()) rc = dirBindId(cursor, ipar++, r.id.value());
          if (rc.ok())
            rc = cursor.bindParameter(ipar++, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0,
                                      &r.seqno, 0, nullptr);
          // SQL type -99: the character large object of the control database.
          if (rc.ok())
            rc = cursor.bindParameter(ipar++, SQL_PARAM_INPUT, SQL_C_CHAR, -99, r.text.size(), 0,
                                      &r.text[0], static_cast<SQLLEN>(r.text.size()), nullptr);
          if (!rc.ok()) return rc;
        }
        return KXRC();
      });
}

KXRC ProgParm::removeProgParm(UDPBaseFunc* objAssc) {
  if (objAssc == nullptr)
    return error(3106, L"ProgParm::removeProgParm", {L"ProgParm", L"removeProgParm"});
  {
    ProgParm probe;
    KXRC rc = probe.listFirstByRef(objAssc);
    if (isNotFound(rc)) return KXRC();
  }
  std::string relation = kx::toUtf8(relationNameOf(objAssc->getObjectType()));
  DIRId ownerId = objAssc->getId();
  // Every long text of a removed parameter goes with it, so that a new
  // parameter that gets its id finds none of them.
  const KXSTRING statements[] = {
      L"DELETE FROM " + dirTableName(L"progParm") + L" where" + ofOwner(),
      L"DELETE FROM " + dirTableName(L"zelstrings") + L" where name='parmDataXLong' and" + ofOwner(),
      L"DELETE FROM " + dirTableName(L"zelstrings") + L" where name='PARMDesc' and" + ofOwner(),
      L"DELETE FROM " + dirTableName(L"relationship") +
          L" where relation_name = ? and source_zelid = ?",
  };
  for (const KXSTRING& sql : statements) {
    KXOdbcCursor* cursor = nullptr;
    KXRC rc = keptStatement(sql, cursor);
    if (rc.ok()) rc = dirBindText(*cursor, 1, relation);
    if (rc.ok()) rc = dirBindId(*cursor, 2, ownerId.value());
    if (rc.ok()) rc = cursor->executeIgnoreNDF();
    if (!rc.ok()) return rc.addContext(L"ProgParm::removeProgParm");
  }
  return KXRC();
}
