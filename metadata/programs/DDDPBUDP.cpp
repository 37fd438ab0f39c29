#include "metadata/programs/DDDPBUDP.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/programs/DDDPPARM.h"

namespace {

const wchar_t* const kSource = L"DDDPBUDP";

KXRC error(int32_t code, const KXSTRING& method, std::initializer_list<KXSTRING> tokens = {}) {
  return kx::makeError(code, KXRC::KindMetadata, kSource, method, tokens);
}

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

KXSTRING UDPBaseFunc::tableName() { return dirTableName(L"ProgFunc2"); }

KXSTRING UDPBaseFunc::getDelimiter(KXRC& /*rc*/) { return L"BASE"; }

KXRC UDPBaseFunc::setUserid(const KXSTRING& input) {
  return dirSetText(userid, input, userIdMax,
                    error(3110, L"UDPBaseFunc::setUserid", {L"userid", L"UDPBaseFunc"}));
}

KXRC UDPBaseFunc::setMOXDefined(const KXINT& input) {
  MOXDefined = input;
  return KXRC();
}

KXRC UDPBaseFunc::setBeanClassName(const KXSTRING& input) {
  beanClassName = input;
  return KXRC();
}

KXRC UDPBaseFunc::verify_attributes() {
  if (getName().empty()) return error(3812, L"UDPBaseFunc::verify_attributes");
  if (programName.empty()) return error(3813, L"UDPBaseFunc::verify_attributes");
  return KXRC();
}

KXRC UDPBaseFunc::createBase(const KXBOOL isNew) {
  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc.addContext(L"UDPBaseFunc::createBase");
  DIRInsert ins(tableName());
  DIRRecord values;
  rc = insertColumns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc.addContext(L"UDPBaseFunc::createBase");
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  rc = SQLInsert(isNew, ins, cursor);
  if (isDuplicate(rc))
    return recast(rc, 3105, kSource, L"UDPBaseFunc::create", {L"UDPBaseFunc", getName()});
  // Only a row that exists makes the object stored: updates and links of an
  // object whose insert failed would act on nothing.
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC UDPBaseFunc::update() {
  if (!isStored) return error(3104, L"UDPBaseFunc::update", {L"UDPBaseFunc", getName()});
  KXRC rc = verify_attributes();
  if (!rc.ok()) return rc.addContext(L"UDPBaseFunc::updateBase");
  DIRInsert ins(tableName());
  DIRRecord values;
  rc = columns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc.addContext(L"UDPBaseFunc::update");
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  return SQLUpdate(ins, cursor);
}

KXRC UDPBaseFunc::buildSelect(DIRSelect& select, UDPBaseFuncCols_t& cols) {
  columns().bindSelect(*this, select, cols);
  KXRC rc;
  if (!rc.ok()) return rc.addContext(L"UDPBaseFunc::buildSelect");
  return rc;
}

void UDPBaseFunc::populateProxy(const UDPBaseFuncCols_t& cols) {
  columns().copy(cols, *this);
  isStored = 1;
}

KXRC UDPBaseFunc::retrieveId(DIRId& id) {
  isStored = 0;
  DIRSelect sel(tableName());
  UDPBaseFuncCols_t cols;
  KXRC rc = buildSelect(sel, cols);
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  if (rc.ok()) rc = SQLSelectId(sel, id, cursor);
  if (!rc.ok()) return rc.addContext(L"UDPBaseFunc::retrieveId");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return error(3142, L"UDPBaseFunc::RetrieveId", {L"UDPBaseFunc", id.toString()});
  }
  populateProxy(cols);
  return rc;
}

KXLIST<ProgParm*>* UDPBaseFunc::getProgParmList(KXRC& rc) {
  clearParmList();
  ProgParm reader;
  rc = reader.populateProgParmList(parmList.get(), this);
  return parmList.get();
}

KXRC UDPBaseFunc::insertProgParm(ProgParm* parm) {
  if (!isStored) return error(3104, L"UDPBaseFunc::insertProgParm", {L"UDPBaseFunc", getName()});
  if (parm == nullptr)
    return error(3106, L"UDPBaseFunc::insertProgParm", {L"UDPBaseFunc", L"insertProgParm"});
  return parmRelation->addDB(parm, 0);
}
