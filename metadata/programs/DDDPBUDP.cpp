/*
 * Reads and writes one program row of ProgFunc2 and holds the parameter objects that belong to it.
 * The column lists tie the fields to the row, and the insert, update and row loading all go
 * through them. The flag isStored links the methods: a successful createBase or a loaded row sets
 * it, and update and insertProgParm refuse to run without it. Parameters are read only on request,
 * through ProgParm, into a list this object owns.
 */
#include "metadata/programs/DDDPBUDP.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/programs/DDDPPARM.h"

namespace {

// Builds the list for both spellings of the last column, so a column added here reaches reads,
// updates and inserts alike.
DIRColumns<UDPBaseFunc> programColumns(const KXSTRING& beanName) {
  return DIRColumns<UDPBaseFunc>(L"ProgFunc2")
      .text(L"programName", 240, &UDPBaseFunc::programName)
      .text(L"funcName", 80, &UDPBaseFunc::funcName)
      .text(L"uniqueKey", 80, &UDPBaseFunc::uniqueKey)
      .text(L"contact", 64, &UDPBaseFunc::contact)
      .text(L"userid", 128, &UDPBaseFunc::userid)
      .text(L"VBForm", 50, &UDPBaseFunc::VBForm)
      .integer(L"MOXDefined", &UDPBaseFunc::MOXDefined)
      .text(beanName, 254, &UDPBaseFunc::beanClassName);
}

}  // namespace

UDPBaseFunc::UDPBaseFunc() : parmList(new KXLIST<ProgParm*>()) {}

UDPBaseFunc::~UDPBaseFunc() { clearParmList(); }

// Deletes the objects as well as the entries, so pointers taken from an earlier getProgParmList
// dangle afterwards.
void UDPBaseFunc::clearParmList() {
  if (!parmList) return;
  for (ProgParm* p : *parmList) delete p;
  parmList->clear();
}

const DIRColumns<UDPBaseFunc>& UDPBaseFunc::columns() {
  static const DIRColumns<UDPBaseFunc> cols = programColumns(L"beanClassName");
  return cols;
}

const DIRColumns<UDPBaseFunc>& UDPBaseFunc::insertColumns() {
  static const DIRColumns<UDPBaseFunc> cols = programColumns(L"beanclassname");
  return cols;
}

KXSTRING UDPBaseFunc::tableName() { return columns().tableName(); }

KXSTRING UDPBaseFunc::getDelimiter(KXRC& /*rc*/) { return L"BASE"; }

KXRC UDPBaseFunc::setUserid(const KXSTRING& input) {
  return dirSetText(userid, input, userIdMax,
                    tooLong(L"UDPBaseFunc::setUserid", L"userid", input, L"UDPBaseFunc"));
}

void UDPBaseFunc::setMOXDefined(const KXINT& input) { MOXDefined = input; }

KXRC UDPBaseFunc::setBeanClassName(const KXSTRING& input) {
  // The column holds 254 bytes: a longer name would fail only at the insert.
  return dirSetText(beanClassName, input, beanClassNameMax,
                    tooLong(L"UDPBaseFunc::setBeanClassName", L"beanClassName", input,
                            L"UDPBaseFunc"));
}

// The name is checked first because error 3813 quotes it: a row with neither name nor programName
// yields 3812.
KXRC UDPBaseFunc::verify_attributes() {
  if (getName().empty()) return error(3812, L"UDPBaseFunc::verify_attributes");
  if (programName.empty()) return error(3813, L"UDPBaseFunc::verify_attributes", {getName()});
  return KXRC();
}

KXRC UDPBaseFunc::createBase(const KXBOOL isNew) {
  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc.addContext(L"UDPBaseFunc::createBase");
  // The insert spells its last column "beanclassname" and names the class
  // word of the base in a duplicate, whichever kind of row this is.
  DIRInsert ins(tableName());
  DIRRecord values;
  rc = insertColumns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc.addContext(L"UDPBaseFunc::createBase");
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  rc = SQLInsert(isNew, ins, cursor);
  if (isDuplicate(rc))
    return recast(rc, 3105, kModule, L"UDPBaseFunc::create", {L"UDPBaseFunc", getName()});
  // Only a row that exists makes the object stored: updates and links of an
  // object whose insert failed would act on nothing.
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC UDPBaseFunc::update() {
  if (!isStored) return error(3104, L"UDPBaseFunc::update", {L"UDPBaseFunc", getName()});
  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc.addContext(L"UDPBaseFunc::updateBase");
  return updateRow();
}

KXRC UDPBaseFunc::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  isStored = 1;
  return rc;
}

// Otherwise the description loaded for the previous row could pass for that of the next.
void UDPBaseFunc::nextRow() { longDescription.markNotLoaded(); }

KXRC UDPBaseFunc::retrieveId(DIRId& id) {
  // Cleared before the read, so that an id that yields no row leaves the object not stored;
  // loadRow sets it again.
  isStored = 0;
  return readId(id, {L"UDPBaseFunc::RetrieveId", L"UDPBaseFunc::retrieveId",
                     {L"UDPBaseFunc", id.toString()}});
}

KXLIST<ProgParm*>* UDPBaseFunc::getProgParmList(KXRC& rc) {
  // populateProgParmList appends, so without this a second call would list each parameter twice.
  clearParmList();
  ProgParm reader;
  // The reader only starts the walk: each row gets a new ProgParm, which the list then owns. After
  // a failed fetch the list keeps the rows read so far, so callers must check rc.
  rc = reader.populateProgParmList(parmList.get(), this);
  return parmList.get();
}

KXRC UDPBaseFunc::insertProgParm(ProgParm* parm) {
  if (!isStored) return error(3104, L"UDPBaseFunc::insertProgParm", {L"UDPBaseFunc", getName()});
  if (parm == nullptr)
    return error(3106, L"UDPBaseFunc::insertProgParm", {L"UDPBaseFunc", L"insertProgParm"});
  // The derived class must have set parmRelation by now, as it starts out null.
  return parmRelation->addDB(parm, 0);
}
