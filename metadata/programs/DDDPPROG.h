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
  KXRC listNext();

  KXRC validateRelationships();

  std::unique_ptr<RelationCollectionBase> ProgParm_TO_ProgFunc;
  std::unique_ptr<RelationCollectionBase> UDP_TO_AggreFuncs;
  std::unique_ptr<RelationCollectionBase> UDP_TO_TrigFuncs;
  std::unique_ptr<RelationCollectionBase> UDP_TO_AgentSite;
  std::unique_ptr<RelationCollectionBase> UDP_TO_Grouping;
  std::unique_ptr<RelationCollectionBase> UDP_TO_ProgType;
  std::unique_ptr<RelationCollectionBase> UDP_TO_IR;

  // The open list of listFirstByIR.
  DIRListState list;

 private:
  void makeCollections();
  KXRC fetchListRow(const KXSTRING& endMethod, bool firstRow);
};
