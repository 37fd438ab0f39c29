#include "metadata/programs/DDDPUDPT.h"

#include "metadata/framework/DIRFactory.h"

DIR_LOADER(ProgType)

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

void ProgType::buildSelect(DIRSelect& sparm, PTypeRYX2Cols_t& PTypeCols) {
  columns().bindSelect(*this, sparm, PTypeCols);
}

void ProgType::bindRow(DIRSelect& sel, DIRRecord& buffer) {
  buildSelect(sel, buffer);
  // The framework binds texts and ids; the type number is a number.
  if (byNumber)
    sel.addParm(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &wantedNumber, 0, nullptr);
}

KXRC ProgType::populateProxy(const PTypeRYX2Cols_t& PTypeCols) {
  KXRC rc = columns().copy(PTypeCols, *this);
  // A NULL text reads as the text of a new type: a program of this type
  // still gets a delimiter.
  if (PTypeCols.columnCount() == 3) {
    if (PTypeCols.column(0).ind == SQL_NULL_DATA) programType = kNoTypeText;
    if (PTypeCols.column(2).ind == SQL_NULL_DATA) delimiter = kDefaultDelimiter;
  }
  if (rc.ok()) isStored = 1;
  return rc;
}

KXRC ProgType::retrieveId(DIRId& ID) {
  isStored = 0;
  return readId(ID, {L"ProgType::RetrieveId", L"ProgType::retrieveId", {L"ProgType", ID.toString()}});
}

KXRC ProgType::retrieveProgramNum(KXLONG programN) {
  isStored = 0;
  byNumber = true;
  wantedNumber = programN;
  KXRC rc = readWhere(L" WHERE prognum = ?", {},
                      {L"ProgType::RetrieveProgramNum", L"ProgType::retrieveProgramNum",
                       {L"ProgType", getName()}});
  byNumber = false;
  return rc;
}
