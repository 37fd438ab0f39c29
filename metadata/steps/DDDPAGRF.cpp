/*
 * Sets up the two kinds of program instance that a step has, each with its own object type and
 * relations, and hands the reading of rows to UDPInstance. Each constructor makes its collections
 * and then points the inherited relation pointers at them, so that shared code can work without
 * knowing the kind.
 */
#include "metadata/steps/DDDPAGRF.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/programs/DDDPPARM.h"

DIR_LOADER(AggreFunc)
DIR_LOADER(TrigFunc)

AggreFunc::AggreFunc() {
  objType = DIRBase::AggreFuncType;
  longDescription.name = L"AGRDesc";
  makeRelationCollections(this, {
      {&ProgParm_TOAggreFunc, {L"ProgParm_TOAggreFunc", 0, ProgParmType, 0}},
      {&BV_TO_AggregFunc, {L"BV_TO_AggregFunc", 1, BusinessViewType, 1}},
      {&UDP_TO_AggreFuncs, {L"UDP_TO_AggreFuncs", 0, ProgFuncType, 1}}});
  // These pointers do not own anything; the unique_ptr members do. They are set after the
  // collections are made, and would dangle if one of those were later replaced.
  parmRelation = ProgParm_TOAggreFunc.get();
  stepRelation = BV_TO_AggregFunc.get();
  programRelation = UDP_TO_AggreFuncs.get();
}

AggreFunc::~AggreFunc() = default;

KXRC AggreFunc::retrieveId(DIRId& AggreFuncID) {
  return UDPInstance::retrieveId(AggreFuncID, L"UDP_TO_AggreFuncs");
}

KXRC AggreFunc::destroyId(DIRId& ID, const KXBOOL destroyRel) {
  // The instance's own parameters go before its relations do.
  return dirDestroyRow<AggreFunc>(
      ID, destroyRel,
      {L"AggreFunc::destroyId", UDPBaseFunc::tableName(), &AggreFunc::isStored,
       DIRReadBeforeRemoval::WithRelations, {&AggreFunc::callText}},
      [](AggreFunc& doomed) {
        KXRC rc;
        // Parameters are counted first, and removal is called only when there are some. A failed
        // count is returned as it is, without trying the removal.
        const KXINT parms = doomed.parmRelation->entries(rc);
        if (rc.ok() && parms > 0) rc = ProgParm::removeProgParm(&doomed);
        return rc;
      });
}

TrigFunc::TrigFunc() {
  objType = DIRBase::TrigFuncType;
  longDescription.name = L"AGRDesc";
  makeRelationCollections(this, {
      {&BV_TO_TrigFunc, {L"BV_TO_TrigFunc", 1, BusinessViewType, 1}},
      {&UDP_TO_TrigFuncs, {L"UDP_TO_TrigFuncs", 0, ProgFuncType, 1}},
      {&BV_TO_TriggeredFrom, {L"BV_TO_TriggeredFrom", 1, BusinessViewType, 0}},
      {&ProgParm_TO_TrigFunc, {L"ProgParm_TO_TrigFunc", 0, ProgParmType, 0}},
      {&BV_TO_TrigFromFail, {L"BV_TO_TrigFromFail", 1, BusinessViewType, 0}}});
  // Of the three business view relations, BV_TO_TrigFunc is the one passed on as the step
  // relation; the other two are reached through their own members.
  parmRelation = ProgParm_TO_TrigFunc.get();
  stepRelation = BV_TO_TrigFunc.get();
  programRelation = UDP_TO_TrigFuncs.get();
}

TrigFunc::~TrigFunc() = default;

KXRC TrigFunc::retrieveId(DIRId& TrigFuncID) {
  return UDPInstance::retrieveId(TrigFuncID, L"UDP_TO_TrigFuncs");
}
