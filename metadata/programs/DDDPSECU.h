// Security groups: named groups of users and user functions, named by
// sources, targets, steps, processes and subject areas (object type 7, table
// <prefix>.SecurityGroup).
#pragma once

#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

class InformationResource;
class KXUser;
class UserFunction;

class SecurityGroup : public DIRObject<SecurityGroup> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPSECU";
  // Bytes of the multibyte form, as the column counts them.
  static constexpr size_t contactMax = 64;

  SecurityGroup();
  ~SecurityGroup() override;

  KXRC setContact(const KXSTRING& newContact);

  KXRC create(KXBOOL isNew);
  KXRC update();
  KXRC retrieve(const KXSTRING& nameParm);
  KXRC retrieveDefault();
  KXRC retrieveId(DIRId& idParm);

  KXRC addUser(KXUser* user);
  KXRC addUserFunction(UserFunction* function);
  KXRC addSourceIR(InformationResource* resource);
  KXRC addTargetIR(InformationResource* resource, KXBOOL bypassBVScreate);

  KXRC listFirstBySubject(DIRId& subjectId);
  // The groups a step notifies, and the groups of a process (by name).
  KXRC listFirstByNotificationBV(DIRBase* step);
  KXRC listFirstByProcess(DIRId& processId);
  KXRC listNext();

  static const DIRColumns<SecurityGroup>& columns();

  // Row hooks: a row read makes the group stored; a list that moves on gets
  // fresh collections.
  KXRC loadRow(DIRRecord& buffer);
  void nextRow();

  KXINT KXdefault = 0;  // only the low 16 bits are stored
  KXSTRING contact;
  KXBOOL isStored = 0;
  std::unique_ptr<RelationCollectionBase> User_TO_SecGr_Rel;
  std::unique_ptr<RelationCollectionBase> IR_TO_SecGR_Rel;
  std::unique_ptr<RelationCollectionBase> IR_TO_SecGrTar_Rel;
  std::unique_ptr<RelationCollectionBase> UserFun_TO_SecGr_Rel;
  std::unique_ptr<RelationCollectionBase> SecGrp_TO_BVSecurity;
  std::unique_ptr<RelationCollectionBase> COLL_TO_SG;
  std::unique_ptr<RelationCollectionBase> BV_TO_UpdateSG;
  std::unique_ptr<RelationCollectionBase> BV_NOTIFY_GROUPS;
  std::unique_ptr<RelationCollectionBase> Process_TO_SG;

 private:
  void makeCollections();
  // Links a partner of `partnerType` through `coll`: 3104 naming the group
  // when it is not stored, 3106 without a partner.
  KXRC link(RelationCollectionBase* coll, DIRBase* partner, objectType partnerType,
            const KXSTRING& method);
};
