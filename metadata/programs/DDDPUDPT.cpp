#include "metadata/programs/DDDPUDPT.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"

DIR_LOADER(ProgType)

namespace {
const wchar_t* const kSource = L"DDDPUDPT";
}  // namespace

ProgType::ProgType() {
  objType = DIRBase::ProgTypeType;
  longDescription.name = L"PTYPEDesc";
  UDP_TO_ProgType.reset(new RelationCollectionBase(this, L"UDP_TO_ProgType", 1, ProgFuncType, 0));
}

ProgType::~ProgType() = default;

const DIRColumns<ProgType>& ProgType::columns() {
  // The type table is only read; " progNum" keeps the blank that the
  // statement has always carried.
  static const DIRColumns<ProgType> cols = DIRColumns<ProgType>(L"PROGTYPE")
                                               .text(L"programType", 100, &ProgType::programType)
                                               .integer(L" progNum", &ProgType::progNum)
                                               .text(L"delimiter", 100, &ProgType::delimiter);
  return cols;
}

KXRC ProgType::buildSelect(DIRSelect& sparm, PTypeRYX2Cols_t& PTypeCols) {
  columns().bindSelect(*this, sparm, PTypeCols);
  KXRC rc;
  if (!rc.ok()) return rc.addContext(L"ProgType::buildSelect");
  return rc;
}

void ProgType::populateProxy(const PTypeRYX2Cols_t& PTypeCols) {
  columns().copy(PTypeCols, *this);
  isStored = 1;
}

KXRC ProgType::retrieveId(DIRId& ID) {
  isStored = 0;
  DIRSelect sel(columns().tableName());
  PTypeRYX2Cols_t cols;
  KXRC rc = buildSelect(sel, cols);
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  if (rc.ok()) rc = SQLSelectId(sel, ID, cursor);
  if (!rc.ok()) return rc.addContext(L"ProgType::retrieveId");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return kx::makeError(3142, KXRC::KindMetadata, kSource, L"ProgType::RetrieveId",
                         {L"ProgType", ID.toString()});
  }
  populateProxy(cols);
  return rc;
}

KXRC ProgType::retrieveProgramNum(KXLONG programN) {
  isStored = 0;
  DIRSelect sel(columns().tableName(), L" WHERE prognum = ?");
  PTypeRYX2Cols_t cols;
  KXLONG number = programN;
  sel.addParm(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &number, 0, nullptr);
  KXRC rc;
  if (rc.ok()) rc = buildSelect(sel, cols);
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  if (rc.ok()) rc = SQLSelect(sel, cursor);
  if (!rc.ok()) return rc.addContext(L"ProgType::retrieveProgramNum");
  if (!SQLFetch(sel, cursor, rc)) {
    if (!rc.ok()) return rc;
    return kx::makeError(3142, KXRC::KindMetadata, kSource, L"ProgType::RetrieveProgramNum",
                         {L"ProgType", getName()});
  }
  populateProxy(cols);
  return rc;
}
