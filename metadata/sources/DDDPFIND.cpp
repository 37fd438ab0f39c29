#include "metadata/sources/DDDPFIND.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"

namespace {
const wchar_t* const kSource = L"DDDPFIND";
}  // namespace

FindAttributeRYX::FindAttributeRYX() {
  objType = DIRBase::FindAttributeRYXType;
  longDescription.name = L"FINDDesc";
}

FindAttributeRYX::~FindAttributeRYX() = default;

const DIRColumns<FindAttributeRYX>& FindAttributeRYX::columns() {
  static const DIRColumns<FindAttributeRYX> cols =
      DIRColumns<FindAttributeRYX>(L"FindAttrRYX")
          .text(L"columnName", 80, &FindAttributeRYX::columnName)
          .integer(L"LogicalOper", &FindAttributeRYX::LogicalOper)
          .text(L"dddClass", 80, &FindAttributeRYX::dddClass)
          .integer(L"findIdentifier", &FindAttributeRYX::findIdentifier)
          .integer(L"orderNo", &FindAttributeRYX::orderNo)
          .integer(L"quotes", &FindAttributeRYX::quotes);
  return cols;
}

KXRC FindAttributeRYX::buildSelect(DIRSelect& sparm, FINDRYX2Cols_t& FINDRYX2Cols) {
  columns().bindSelect(*this, sparm, FINDRYX2Cols);
  KXRC rc;
  if (!rc.ok()) return rc.addContext(L"FindAttributeRYX::buildSelect");
  return rc;
}

void FindAttributeRYX::populateProxy(FINDRYX2Cols_t& FINDRYX2Cols) {
  columns().copy(FINDRYX2Cols, *this);
  storedFlag = 1;
}

KXRC FindAttributeRYX::retrieveId(DIRId& id) {
  storedFlag = 0;
  DIRSelect sel(columns().tableName());
  FINDRYX2Cols_t buffer;
  KXRC rc = buildSelect(sel, buffer);
  if (!rc.ok()) return rc.addContext(L"Called from FindAttributeRYX::retrieveId");
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  rc = SQLSelectId(sel, id, cursor);
  if (!rc.ok()) return rc.addContext(L"Called from FindAttributeRYX::retrieveId");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return kx::makeError(3142, KXRC::KindMetadata, kSource, L"FindAttributeRYX::retrieveId",
                         {L"FindAttributeRYX", id.toString()});
  }
  populateProxy(buffer);
  return KXRC();
}

DIR_LOADER(FindAttributeRYX)
