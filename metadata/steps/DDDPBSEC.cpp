/*
 * Maps a step security row onto three authority fields and ties the entry to its step and its
 * group; retrieveId starts a read, and loadRow takes over the row it finds.
 */
#include "metadata/steps/DDDPBSEC.h"

#include "metadata/framework/DIRFactory.h"

DIR_LOADER(BVSecurity)

BVSecurity::BVSecurity() {
  objType = DIRBase::BVSecurityType;
  longDescription.name = L"BVSecLDesc";
  // The step declares BV_TO_Security with 0 as its second value; the 1 here is the opposite end of
  // that same relation.
  makeRelationCollections(this, {
      {&BV_TO_Security, {L"BV_TO_Security", 1, BusinessViewType, 1}},
      {&SecGrp_TO_BVSecurity, {L"SecGrp_TO_BVSecurity", 1, SecurityGroupType, 1}}});
}

BVSecurity::~BVSecurity() = default;

const DIRColumns<BVSecurity>& BVSecurity::columns() {
  static const DIRColumns<BVSecurity> cols =
      DIRColumns<BVSecurity>(L"BVSecurity")
          .integer(L"AESviewAuthority", &BVSecurity::AESviewAuthority)
          .integer(L"readAuthority", &BVSecurity::readAuthority)
          .integer(L"updateAuthority", &BVSecurity::updateAuthority);
  return cols;
}

KXRC BVSecurity::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  // Set whatever copy returned, so a row read with a warning counts as stored too.
  storedFlag = 1;
  return rc;
}

KXRC BVSecurity::retrieveId(DIRId& ID) {
  // Cleared first, so a read that loads no row leaves the entry not stored, even if it was before;
  // a BusinessView keeps its flag in that case.
  storedFlag = 0;
  return readId(ID, {L"BVSecurity::retrieveId", L"BVSecurity::retrieveId",
                     {L"BVSecurity", ID.toString()}});
}
