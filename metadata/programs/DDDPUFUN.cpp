/*
 * Finds user functions by name or by id. The class maps no columns of its own, so both lookups
 * only choose the condition and the error texts, and leave the reading to the common row code.
 */
#include "metadata/programs/DDDPUFUN.h"

#include "metadata/framework/DIRFactory.h"

DIR_LOADER(UserFunction)

UserFunction::UserFunction() {
  objType = DIRBase::UserFunctionType;
  longDescription.name = L"UserFunction";
  UserFun_TO_SecGr_Rel.reset(
      new RelationCollectionBase(this, L"UserFun_TO_SecGr_Rel", 0, SecurityGroupType, 0));
}

UserFunction::~UserFunction() = default;

const DIRColumns<UserFunction>& UserFunction::columns() {
  static const DIRColumns<UserFunction> cols = DIRColumns<UserFunction>(L"UserFunction");
  return cols;
}

KXRC UserFunction::retrieve(const KXSTRING& nameparm) {
  // Whatever the read finds, the long description is read again on next use.
  longDescription.markNotLoaded();
  // The name is bound as a parameter and compared as given: no case folding, and quotes in it need
  // no escaping.
  return readWhere(L"WHERE   name = ?", {DIRParm::text(nameparm, SQL_VARCHAR, 80)},
                   {L"UserFunction::retrieve", L"Called from UserFunction::retrieve",
                    {L"UserFunction", nameparm}});
}

KXRC UserFunction::retrieveId(DIRId& ufnid) {
  longDescription.markNotLoaded();
  return readId(ufnid, {L"UserFunction::retrieveId", L"", {L"UserFunction", ufnid.toString()}});
}
