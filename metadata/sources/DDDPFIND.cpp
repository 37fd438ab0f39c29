#include "metadata/sources/DDDPFIND.h"

#include "metadata/framework/DIRFactory.h"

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

KXRC FindAttributeRYX::retrieveId(DIRId& id) {
  storedFlag = 0;
  return readId(id, {L"FindAttributeRYX::retrieveId", L"Called from FindAttributeRYX::retrieveId",
                     {L"FindAttributeRYX", id.toString()}});
}

DIR_LOADER(FindAttributeRYX)
