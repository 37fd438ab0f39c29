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
#include "metadata/framework/DIRRowInsert.h"
#include "metadata/programs/DDDPBUDP.h"
#include "metadata/programs/DDDPUSER.h"
#include "runtime/Timestamp.h"

DIR_LOADER(ProgParm)

namespace {

// The owner's parameters: the targets of its relationship rows. The
// relation comes from the owner's type and is bound (an owner of another
// type has the empty name, which no parameter row carries).
KXSTRING ofOwner() { return dirRelatedBound(DIRRelBySource); }

// The long value of a parameter as the row leaves it: present only when the
// value does not fit the row. A password never goes there in clear.
bool hasLongValue(ProgParm& p) {
  return p.parmDataType != ProgParm::PASSWORD && p.parmDataLong.empty() &&
         !p.getParmData().empty();
}

// The connection's cursor for `sql`, prepared: a statement that runs again
// and again in a run is prepared once.
KXRC keptStatement(const KXSTRING& sql, KXOdbcCursor*& cursor) {
  cursor = &KXOdbc::getConnection(0)->keptCursor(sql);
  return cursor->prepare(sql);
}

// The parameter rows (copyColumns after the common ones), their
// relationship rows and their long values.
const DIRRowInsert& parameterRows() {
  static const DIRRowInsert rows(
      L"progparm",
      {L"zelid", L"updated_by", L"update_ts", L"name", L"short_description", L"orderNo",
       L"parmData", L"parmDataLong", L"KXProgKey", L"parmDataType", L"binaryPassword",
       L"notifyCondition"},
      ProgParm::rowBatch);
  return rows;
}

const DIRRowInsert& relationRows() {
  static const DIRRowInsert rows(L"RELATIONSHIP",
                                 {L"relation_name", L"source_zelid", L"target_zelid"},
                                 ProgParm::rowBatch);
  return rows;
}

const DIRRowInsert& longValueRows() {
  static const DIRRowInsert rows(L"ZELSTRINGS", {L"name", L"zelid", L"seqno", L"text"},
                                 ProgParm::longValueBatch);
  return rows;
}

}  // namespace

// The buffers of one row of the multi-row parameter insert.
struct ProgParm::CopyRow {
  DIRId id;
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
  readEnciphered = !fetchedPassword.empty();
  if (rc.ok() && readEnciphered)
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

KXRC ProgParm::findRepeatedOrderNo(UDPBaseFunc* owner, bool& repeated, KXLONG* order) {
  repeated = false;
  std::set<KXLONG> seen;
  ProgParm walker;
  KXRC rc = walker.listFirstByRef(owner);
  // While the list is open a row is loaded, also one that came with a
  // warning (a value cut to its buffer leaves the order number whole).
  while (walker.list.isOpen()) {
    if (!seen.insert(walker.orderNo).second) {
      repeated = true;
      if (order != nullptr) *order = walker.orderNo;
      return KXRC();
    }
    rc = walker.listNext();
  }
  return isNotFound(rc) ? KXRC() : rc;
}

KXRC ProgParm::orderNoRepeated(UDPBaseFunc* owner, bool& repeated) {
  const wchar_t* const method = L"ProgParm::orderNoRepeated";
  repeated = false;
  if (owner == nullptr) return error(3106, method, {L"ProgParm", L"orderNoRepeated"});
  SQLINTEGER number = static_cast<SQLINTEGER>(orderNo);
  std::string relation = kx::toUtf8(relationNameOf(owner->getObjectType()));
  DIRId ownerId = owner->getId();

  // Most owners have a few parameters, while nearly every parameter of the
  // database has one of the first order numbers: the owner's own rows
  // first, no more than one past kOwnParmsCounted, counted by the engine.
  // A NULL number counts as 0.
  SQLBIGINT owned = 0;
  SQLBIGINT same = 0;
  {
    const KXSTRING sql =
        L"SELECT count(*), count(CASE WHEN COALESCE(o.orderNo, 0) = ? THEN 1 END) FROM"
        L" (SELECT p.orderNo FROM " + dirTableName(L"RELATIONSHIP") + L" r CROSS JOIN " +
        dirTableName(L"ProgParm") +
        L" p WHERE r.relation_name = ? AND r.source_zelid = ? AND p.zelid = r.target_zelid"
        L" FETCH FIRST " + kx::toWString(static_cast<long long>(kOwnParmsCounted + 1)) +
        L" ROWS ONLY) o";
    KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
    SQLLEN ownedInd = 0;
    SQLLEN sameInd = 0;
    KXRC rc = cursor.prepare(sql);
    if (rc.ok())
      rc = cursor.bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0,
                                nullptr);
    if (rc.ok()) rc = dirBindText(cursor, 2, relation);
    if (rc.ok()) rc = dirBindId(cursor, 3, ownerId.value());
    if (rc.ok()) rc = cursor.bindCol(1, SQL_C_SBIGINT, &owned, 0, &ownedInd);
    if (rc.ok()) rc = cursor.bindCol(2, SQL_C_SBIGINT, &same, 0, &sameInd);
    if (rc.ok()) cursor.fetch(rc);  // one row, whatever the counts
    KXRC closed = cursor.closeResult();
    if (!rc.ok()) return rc.addContext(method);
    if (!closed.ok()) return closed.addContext(method);
    if (owned <= kOwnParmsCounted) {
      repeated = same > 1;
      return KXRC();
    }
  }

  // An owner of many parameters, a checkpoint after each: driven by the
  // order number, each row's owner looked up by its key, so the owner's
  // other parameters are not read.
  const KXSTRING sql =
      L"SELECT p.zelid FROM " + dirTableName(L"ProgParm") + L" p WHERE (p.orderNo = ?" +
      (orderNo == 0 ? L" OR p.orderNo IS NULL" : L"") + L") AND EXISTS (SELECT 1 FROM " +
      dirTableName(L"RELATIONSHIP") +
      L" r WHERE r.relation_name = ? AND r.source_zelid = ? AND r.target_zelid = p.zelid)";
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  KXRC rc = cursor.prepare(sql);
  if (rc.ok())
    rc = cursor.bindParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0,
                              nullptr);
  if (rc.ok()) rc = dirBindText(cursor, 2, relation);
  if (rc.ok()) rc = dirBindId(cursor, 3, ownerId.value());
  int rows = 0;
  while (rc.ok() && rows < 2 && cursor.fetch(rc) == 1) ++rows;
  KXRC closed = cursor.closeResult();
  if (!rc.ok()) return rc.addContext(method);
  if (!closed.ok()) return closed.addContext(method);
  repeated = rows > 1;
  return KXRC();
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

KXRC ProgParm::fillCopyRow(CopyRow& row, const KXSTRING& updateId, const DIRId& newId) {
  row.id = newId;
  setId(newId);
  row.updatedBy = kx::toUtf8(updateId);
  row.name = kx::toUtf8(getName());
  row.shortDescription = kx::toUtf8(getShortDescription());
  KXRC rc = prepareWrite(L"ProgParm::createProgParms");
  if (rc.ok()) rc = copyColumns().bindInsert(*this, row.cols, row.values);
  passwordToWrite.clear();
  return rc;
}

KXRC ProgParm::bindCopyRow(DIRRowValues& values, CopyRow& row, SQL_TIMESTAMP_STRUCT& updateTs) {
  KXRC rc = values.id(row.id.value());
  if (rc.ok()) rc = values.text(row.updatedBy);
  if (rc.ok()) rc = values.timestamp(updateTs);
  if (rc.ok()) rc = values.text(row.name);
  if (rc.ok()) rc = values.text(row.shortDescription);
  for (const DIRInsertCol& c : row.cols.getColumns())
    if (rc.ok()) rc = values.column(c);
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
  const size_t n = newList->size();
  std::vector<DIRId> ids;
  {
    bool drawn = false;
    KXRC rc = DIRIds::block(dirTableName(L"PROGPARM"), n, ids, drawn);
    if (!rc.ok()) return rc.addContext(L"ProgParm::createProgParms");
    if (!drawn) return kx::makeError(3120, KXRC::KindMetadata, kModule, L"ProgParm::createProgParms",
                                     {L"ProgParm", getName()});
  }
  SQL_TIMESTAMP_STRUCT ts;
  Timestamp now;
  now.setNow();
  now.toTimestampStruct(ts);

  // The parameter rows.
  std::deque<CopyRow> rows(n);
  KXRC rc = parameterRows().run(n, [&](DIRRowValues& values, size_t k) {
    KXRC bound = (*newList)[k]->fillCopyRow(rows[k], updateId, ids[k]);
    if (bound.ok()) bound = bindCopyRow(values, rows[k], ts);
    return bound.ok() ? bound : bound.addContext(L"ProgParm::createProgParms");
  });
  if (!rc.ok()) return rc;
  for (ProgParm* p : *newList) p->isStored = 1;

  // The relationship rows: the owner is the source of each.
  std::string relName = kx::toUtf8(relationNameOf(objectAssc->getObjectType()));
  DIRId ownerId = objectAssc->getId();
  rc = relationRows().run(n, [&](DIRRowValues& values, size_t k) {
    KXRC bound = values.text(relName);
    if (bound.ok()) bound = values.id(ownerId.value());
    if (bound.ok()) bound = values.id(ids[k].value());
    return bound.ok() ? bound : bound.addContext(L"ProgParm::createProgParms");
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
    SQLSMALLINT seqno = 1;
    std::string text;
  };
  std::vector<TextRow> rows(holders.size());
  std::string textName = "parmDataXLong";
  return longValueRows().run(holders.size(), [&](DIRRowValues& values, size_t k) {
    TextRow& r = rows[k];
    r.id = holders[k]->getId();
    r.text = kx::toUtf8(holders[k]->getParmData());
    KXRC rc = values.text(textName);
    if (rc.ok()) rc = values.id(r.id.value());
    if (rc.ok()) rc = values.smallint(r.seqno);
    if (rc.ok()) rc = values.longText(r.text);
    return rc;
  });
}

KXRC ProgParm::destroyId(DIRId& ID, const KXBOOL destroyRel) {
  return dirDestroyRow<ProgParm>(ID, destroyRel,
                                 {L"ProgParm::destroyId", columns().tableName(), &ProgParm::isStored,
                                  DIRReadBeforeRemoval::WithRelations, {&ProgParm::parmDataXLong}});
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
