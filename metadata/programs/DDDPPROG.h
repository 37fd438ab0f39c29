// User-defined program definitions (object type 17): rows of
// <prefix>.ProgFunc2 with uniqueKey "ProgFunc", linked to their program
// type, group, agent sites, stored-procedure databases and parameters.
// The list operations are in DDDPPPROG.cpp.
#pragma once

#include <memory>

#include "metadata/programs/DDDPBUDP.h"

class AgentSite;
class InformationResource;
class ProgType;
class UDPGrouping;

class ProgFunc : public UDPBaseFunc {
 public:
  // The records of the program's own operations (the base raises under
  // DDDPBUDP); its list stepper raises its refusals under kListModule.
  static constexpr const wchar_t* kModule = L"DDDPPROG";
  static constexpr const wchar_t* kListModule = L"DDDPPPROG";
  // Limits of the setters: bytes of the multibyte form, as the columns hold.
  static constexpr size_t funcNameMax = 80;
  static constexpr size_t contactMax = 64;
  static constexpr size_t programNameMax = 240;

  ProgFunc();
  ~ProgFunc() override;

  KXRC setFuncName(const KXSTRING& input);
  KXRC setContact(const KXSTRING& input);
  KXRC setProgramName(const KXSTRING& input);

  KXRC create(const KXBOOL isNew);
  KXRC retrieve(const KXSTRING& name);

  KXRC setUDPGrouping(UDPGrouping* group);
  UDPGrouping* getUDPGrouping(KXRC& rc);
  KXRC setProgTypeObj(ProgType* type);
  ProgType* getProgTypeObj(KXRC& rc);
  // The type number; 3 on every failure (rc tells).
  KXINT getProgType(KXRC& rc);
  KXSTRING getDelimiter(KXRC& rc) override;
  KXRC insertAgentSite(AgentSite* site);
  KXRC insertStoreProcIR(InformationResource* resource);

  KXRC listFirstByIR(DIRId& irId);
  // The programs of a program group, by name.
  KXRC listFirstByGrp(DIRId& groupId);
  KXRC listNext();

  KXRC validateRelationships();
  // The part of that check that a parameter linked since adds to: whether
  // another parameter of the program has `parm`'s order number.
  KXRC validateParmOrder(ProgParm& parm);

  // Hook of the row reader: a list that moves on forgets the row and its
  // partners.
  void nextRow() override;

  std::unique_ptr<RelationCollectionBase> ProgParm_TO_ProgFunc;
  std::unique_ptr<RelationCollectionBase> UDP_TO_AggreFuncs;
  std::unique_ptr<RelationCollectionBase> UDP_TO_TrigFuncs;
  std::unique_ptr<RelationCollectionBase> UDP_TO_AgentSite;
  std::unique_ptr<RelationCollectionBase> UDP_TO_Grouping;
  std::unique_ptr<RelationCollectionBase> UDP_TO_ProgType;
  std::unique_ptr<RelationCollectionBase> UDP_TO_IR;

  static KXRC error(int32_t code, const KXSTRING& method,
                    std::initializer_list<KXSTRING> tokens = {}) {
    return errorOf(kModule, code, method, tokens);
  }

 private:
  void makeCollections();
  // Links the stored program to `partner` through `coll`: 3104 (tokens
  // `word` and the name) for a program that is not stored, then 3106
  // (tokens "ProgFunc" and `operation`) for a partner that is missing or not
  // stored; both raised for `method`.
  KXRC link(RelationCollectionBase& coll, DIRBase* partner, bool partnerStored,
            const wchar_t* method, const wchar_t* word, const wchar_t* operation);
  // The first partner of `coll`; null with 3104 (tokens " ProgFunc" and the
  // name, raised for `method`) when the program is not stored.
  template <class P>
  P* firstPartner(RelationCollectionBase& coll, const wchar_t* method, KXRC& rc);
  // A read of the shared row skeleton reports its misses as the base's;
  // the program's own reads report them as the program's.
  static KXRC ownMiss(KXRC rc);
};
