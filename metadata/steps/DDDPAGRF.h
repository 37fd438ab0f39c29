// The program instances of a step: the program that populates it
// (AggreFunc, object type 13) and the programs it triggers (TrigFunc,
// object type 14). Their behaviour is UDPInstance's
// (metadata/programs/DDDPUDPI.h); these classes add their relations.
#pragma once

#include <memory>

#include "metadata/programs/DDDPUDPI.h"

class AggreFunc : public UDPInstance {
 public:
  AggreFunc();
  ~AggreFunc() override;

  KXRC retrieveId(DIRId& AggreFuncID);
  // Deletes an instance's row; with destroyRel also its parameters, its
  // long texts and its relationship rows.
  static KXRC destroyId(DIRId& ID, const KXBOOL destroyRel);

  std::unique_ptr<RelationCollectionBase> ProgParm_TOAggreFunc;
  std::unique_ptr<RelationCollectionBase> BV_TO_AggregFunc;
  std::unique_ptr<RelationCollectionBase> UDP_TO_AggreFuncs;
};

class TrigFunc : public UDPInstance {
 public:
  TrigFunc();
  ~TrigFunc() override;

  KXRC retrieveId(DIRId& TrigFuncID);

  std::unique_ptr<RelationCollectionBase> BV_TO_TrigFunc;
  std::unique_ptr<RelationCollectionBase> UDP_TO_TrigFuncs;
  std::unique_ptr<RelationCollectionBase> BV_TO_TriggeredFrom;
  std::unique_ptr<RelationCollectionBase> ProgParm_TO_TrigFunc;
  std::unique_ptr<RelationCollectionBase> BV_TO_TrigFromFail;
};
