// Step security entries: the authorities of one security group on one step
// (object type 10, one row of <prefix>.BVSecurity). Only read here: the
// object factory loads them when a step's or a group's relations are walked.
#pragma once

#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

class BVSecurity : public DIRObject<BVSecurity> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPBSEC";

  BVSecurity();
  ~BVSecurity() override;

  // AESviewAuthority, readAuthority, updateAuthority.
  static const DIRColumns<BVSecurity>& columns();

  KXRC retrieveId(DIRId& ID);

  // Row hook: a row read makes the entry stored.
  KXRC loadRow(DIRRecord& buffer);

  KXBOOL isStored() const { return storedFlag; }

  // Kept as read; nothing here interprets them.
  KXLONG AESviewAuthority = 0;
  KXLONG readAuthority = 0;
  KXLONG updateAuthority = 0;

  std::unique_ptr<RelationCollectionBase> BV_TO_Security;
  std::unique_ptr<RelationCollectionBase> SecGrp_TO_BVSecurity;

 private:
  KXBOOL storedFlag = 0;
};
