// BusinessView: the relation operations that link a step to its sources,
// targets, part objects and neighbouring steps.
#include <cstdio>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUDPD.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/steps/DDDPAGRF.h"
#include "metadata/steps/DDDPALIA.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPOLAP.h"
#include "metadata/steps/DDDPPROC.h"

namespace {
// These are the two statuses in which createAttributeLink and destroyAggreFunc go ahead; in any
// other, both answer 3705 before they write anything.
bool editable(BusinessView::statusEnum s) {
  return s == BusinessView::Development || s == BusinessView::Test;
}
}  // namespace

// The stored test comes first, so an unstored step with a null partner is reported as 3104, not
// 3106. A null shortName marks an operation without a partner: removeAllHiddenDRs passes null for
// both and gets the stored test alone. The partner is only compared with null, which is why an
// untyped pointer is enough.
KXRC BusinessView::relationChecks(const wchar_t* method, const void* partner,
                                  const wchar_t* shortName) {
  if (!storedFlag) return error(3104, method, {L"BusinessView", getName()});
  if (shortName != nullptr && partner == nullptr)
    return error(3106, method, {L"BusinessView", shortName});
  return KXRC();
}

// Shared body of the setters and inserts that need nothing beyond the two checks and one addDB on
// collection c. Neither the step's status nor whether the partner is itself stored is tested here;
// method and shortName serve only the error.
KXRC BusinessView::relate(Collection c, DIRBase* partner, const wchar_t* method,
                          const wchar_t* shortName) {
  KXRC rc = relationChecks(method, partner, shortName);
  if (!rc.ok()) return rc;
  return collections[c]->addDB(partner, 0);
}

// ---------------------------------------------------------------------------
// Part objects created for the step

KXRC BusinessView::createBVSchedule(BVSchedule* newSchedule) {
  // Three writes in a fixed order: the schedule's row, its relation to the step, then the step
  // itself. Each runs only if the one before succeeded, and nothing is undone here, so after a
  // failure the earlier writes are left to the caller.
  const wchar_t* method = L"BusinessView::createBVSchedule";
  // The schedule is stored here: only its presence is asked for.
  KXRC rc = linkRefusal(kModule, method, *this, storedFlag, BVScheduleType, newSchedule, true);
  if (!rc.ok()) return rc;
  rc = newSchedule->create(1);
  if (!rc.ok()) return rc;
  rc = collections[BVToSchedule]->addDB(newSchedule, 0);
  if (!rc.ok()) return rc;
  // Raised only once both the row and the relation exist, so that a failed call does not leave the
  // step claiming a schedule.
  schedulesFlag = 1;
  return update();
}

// The map is created with the step's name and then related to the step. The status is not tested
// here, in contrast to createAttributeLink.
KXRC BusinessView::createMap(Map* newMap) {
  KXRC rc = relationChecks(L"BusinessView::createMap", newMap, L"createMap");
  if (!rc.ok()) return rc;
  rc = newMap->create(getName(), 1);
  if (!rc.ok()) return rc;
  return collections[BVToMap]->addDB(newMap, 0);
}

KXRC BusinessView::createAttributeLink(AttributeLink* newAttrLink) {
  const wchar_t* method = L"BusinessView::createAttributeLink";
  KXRC rc = relationChecks(method, newAttrLink, L"createAttributeLink");
  if (!rc.ok()) return rc;
  if (!editable(status)) return error(3705, method);
  // A link that is already stored skips create() and only gains the relation, so one link object
  // can be passed in either state.
  if (!newAttrLink->isStored()) {
    rc = newAttrLink->create(1);
    if (!rc.ok()) return rc;
  }
  return collections[BVToAttLink]->addDB(newAttrLink, 0);
}

// Unlike createAttributeLink, this calls create() without asking whether the alias is stored, so
// the caller passes a new one.
KXRC BusinessView::createBVAlias(BVAlias* alias) {
  KXRC rc = relationChecks(L"BusinessView::createBVAlias", alias, L"createBVAlias");
  if (!rc.ok()) return rc;
  rc = alias->create(1);
  if (!rc.ok()) return rc;
  return collections[BVToBVAlias]->addDB(alias, 0);
}

// Reduces the number of related instances to 1 or 0. A failed read shows only in rc, so test rc
// before relying on the answer.
KXBOOL BusinessView::hasUDP(KXRC& rc) {
  return collections[BVToAggregFunc]->entries(rc) != 0 ? 1 : 0;
}

// Creates the instance of the program asscObject, relates it to the step, then copies what the
// step keeps about its program (ProgFuncId, populationType, EUIJoinXY) and stores it with one
// update() at the end. destroyAggreFunc puts those three fields back.
KXRC BusinessView::createBVAggreFunc(AggreFunc* new_aggref, ProgFunc* asscObject) {
  const wchar_t* method = L"BusinessView::createBVAggreFunc";
  // relationChecks takes a single partner, so the two pointers are folded into one: if either is
  // null, null is passed and the call ends with 3106 before new_aggref is used.
  KXRC rc = relationChecks(method, new_aggref != nullptr && asscObject != nullptr
                                      ? static_cast<const void*>(new_aggref)
                                      : nullptr,
                           L"createBVAggreFunc");
  if (!rc.ok()) return rc.addContext(method);
  DIRId myId = getId();
  rc = new_aggref->create(asscObject, myId, 1);
  if (!rc.ok()) return rc.addContext(method);
  rc = collections[BVToAggregFunc]->addDB(new_aggref, 0);
  if (!rc.ok()) return rc.addContext(method);
  ProgFunc* program = new_aggref->getProgFunc(rc);
  if (!rc.ok()) return rc.addContext(method);
  UDPGrouping* group = nullptr;
  // Without a program the step keeps its ProgFuncId, and group stays null, so the next block is
  // skipped as well.
  if (program != nullptr) {
    ProgFuncId = program->getId();
    group = program->getUDPGrouping(rc);
    if (!rc.ok()) return rc.addContext(method);
  }
  if (group != nullptr) {
    // Only a program that belongs to a group changes these two fields here. programJoinedGroup
    // later compares EUIJoinXY with the program's name to see whether the step already has them.
    populationType = group->groupType;
    EUIJoinXY = new_aggref->getName();
  }
  // Programs that load the target themselves put the step into production.
  const KXSTRING name = new_aggref->getProgramName();
  // This has to follow the group block because it overrides it: for PRVOXKXU in some group,
  // populationType ends as 13 and EUIJoinXY as empty, whatever the group gave. The status becomes
  // one that editable() rejects, so destroyAggreFunc answers 3705 until the status is changed
  // back.
  if (loadsTargetItself(name)) {
    setStatus(Production);
    populationType = name == L"kxpmarlo" ? 12 : 13;
    EUIJoinXY.clear();
  }
  rc = update();
  return rc.ok() ? rc : rc.addContext(method);
}

// createBVAggreFunc and programJoinedGroup both ask here, so a name added to the list changes
// both: the first gives it populationType 13, as only kxpmarlo gets 12, and the second stops
// touching its steps.
bool BusinessView::loadsTargetItself(const KXSTRING& programName) {
  return programName == L"kxpmarlo" || programName == L"PRVOXOLU" ||
         programName == L"PRVOXKXU" || programName == L"PRVOXKXD";
}

// Brings a step up to date when its program enters a group after the step took the program. The
// step is left alone, without an update(), if it uses another program or already holds the group's
// values.
KXRC BusinessView::programJoinedGroup(const ProgFunc& program, const UDPGrouping& group) {
  // A program that loads the target itself gives the same values in any
  // group.
  if (ProgFuncId != program.getId() || loadsTargetItself(program.getProgramName())) return KXRC();
  // The instance took the program's name when it was stored.
  if (populationType == group.groupType && EUIJoinXY == program.getName()) return KXRC();
  populationType = group.groupType;
  EUIJoinXY = program.getName();
  KXRC rc = update();
  return rc.ok() ? rc : rc.addContext(L"BusinessView::programJoinedGroup");
}

// Removes the instance's row first, then its relation, then resets the step's program fields and
// stores the step. The status is left as it is.
KXRC BusinessView::destroyAggreFunc(AggreFunc* agref) {
  const wchar_t* method = L"BusinessView::destroyAggreFunc";
  KXRC rc = relationChecks(method, agref, L"destroyAggreFunc");
  if (!rc.ok()) return rc;
  if (!editable(status)) return error(3705, method);
  // A copy of the id, taken while the object is intact, since agref is still needed for the
  // collection after its row has gone.
  DIRId id = agref->getId();
  rc = AggreFunc::destroyId(id, 1);
  if (!rc.ok()) return rc;
  rc = collections[BVToAggregFunc]->destroyDB(agref);
  if (!rc.ok()) return rc;
  ProgFuncId = DIRId();
  populationType = 8;
  KXRC lookup;
  // The outcome of the configuration read goes to its own variable and does not decide whether the
  // step is updated.
  EUIJoinXY = KXConfiguration::getValueString(KXConfiguration::CompDDD, L"GENERIC_SQL", lookup);
  return update();
}

// ---------------------------------------------------------------------------
// Source and target tables

KXRC BusinessView::processHolds(DataResource* dr, const wchar_t* method,
                                const wchar_t* shortName) {
  // Links made in this transaction to a step or table stored new in it are
  // the table's rows (no other connection can link an uncommitted row):
  // they are not read again.
  DIRId processId;
  // A step and its table must share a process, unless the step has none. If the step's process
  // relations in memory are known to match the database, the first element answers; otherwise the
  // process is read by the step's id. Either way a step without a process passes.
  const RelationCollectionBase* ofStep = collections[ProcessToBV].get();
  if (ofStep->knownToMatch()) {
    KXRC none;
    RelationElement* e = collections[ProcessToBV]->getFirstElement(none);
    if (e == nullptr) return KXRC();  // the step belongs to no process
    processId = e->getId();
  } else {
    Process process;
    DIRId myId = getId();
    KXRC rc = process.listFirstByBV(myId);
    // 3142 is how a read reports that it found no row; here that is an answer, while any other
    // failure is passed on.
    if (rc.code == 3142) return KXRC();  // the step belongs to no process
    if (!rc.ok()) return rc;
    processId = process.getId();
  }
  const RelationCollectionBase* ofTable = dr->collection(DataResource::ProcessToDR);
  // Only a hit is taken from memory. If the collection is not known to match, or does not hold the
  // process, the read below decides, so a miss here never refuses the table by itself.
  if (ofTable->knownToMatch() && ofTable->getElement(processId) != nullptr) return KXRC();
  // Only the table concerned is read, not every table of the process.
  DataResource table;
  KXRC rc = table.retrieveInProcess(processId, dr->getId());
  if (rc.ok()) return KXRC();
  // A read that fails is that failure, not a table outside the process.
  if (rc.code != 3142) return rc;
  return error(3840, method, {L"BusinessView", shortName});
}

// Relates the table as a source and then derives the step order from it: if step A writes the
// table and this step reads it, A becomes a child of this step.
KXRC BusinessView::insertSourceResource(DataResource* srcRes) {
  const wchar_t* method = L"BusinessView::insertSourceResource";
  KXRC rc = relationChecks(method, srcRes, L"insertSourceResource");
  if (!rc.ok()) return rc;
  rc = processHolds(srcRes, method, L"insertSourceResource");
  if (!rc.ok()) return rc;
  rc = collections[BVToInputDR]->addDB(srcRes, 0);
  if (!rc.ok()) return rc;
  // The steps that write the table become children of this one; a child
  // already linked stays as it is and the walk goes on.
  BusinessView writer;
  const DIRId myId = getId();
  for (rc = writer.listFirstByTargetDR(srcRes); rc.ok(); rc = writer.listNext()) {
    // A step that reads and writes the same table would otherwise become its own child.
    if (writer.getId() == myId) continue;
    // The result is kept apart from rc, which belongs to the walk and decides whether the loop
    // continues.
    KXRC link = insertChildBV(&writer);
    if (!link.ok() && link.code != 3102) return link;
  }
  // The walk ends normally with 3142, which is turned into success; any other code is a read that
  // failed midway.
  return rc.code == 3142 ? KXRC() : rc;
}

// The checks come before any change, so a table outside the step's process leaves the old target
// and its readers untouched.
KXRC BusinessView::setTargetResource(DataResource* trgtRes) {
  const wchar_t* method = L"BusinessView::setTargetResource";
  KXRC rc = relationChecks(method, trgtRes, L"setTargetResource");
  if (!rc.ok()) return rc;
  rc = processHolds(trgtRes, method, L"setTargetResource");
  if (!rc.ok()) return rc;
  // Must be read before addDB records the new target, because the old table's readers are found
  // through it.
  DataResource* old = getTargetResource(rc);
  if (!rc.ok()) return rc;
  if (old != nullptr) {
    // The readers of the old target lose this step as a child.
    BusinessView reader;
    DIRId oldId = old->getId();
    for (rc = reader.listFirstSourceDR(oldId); rc.ok(); rc = reader.listNext()) {
      // Undoes, from the reader's side, the child link that insertSourceResource made. No code is
      // tolerated here: the first link that cannot be removed ends the call before the new target
      // is recorded.
      KXRC unlink = reader.removeChildBV(this);
      if (!unlink.ok()) return unlink;
    }
    if (rc.code != 3142) return rc;
  }
  return collections[BVToOutputDR]->addDB(trgtRes, 0);
}

KXRC BusinessView::insertHiddenDR(DataResource* dr) {
  return relate(BVToHiddenDR, dr, L"BusinessView::insertHiddenDR", L"insertHiddenDR");
}

KXRC BusinessView::removeAllHiddenDRs() {
  const wchar_t* method = L"BusinessView::removeAllHiddenDRs()";
  KXRC rc = relationChecks(method, nullptr, nullptr);
  if (!rc.ok()) return rc;
  DIRId myId = getId();
  rc = collections[BVToHiddenDR]->destroyDBAll(myId);
  // No collection keeps a partner read before the rows went.
  makeCollections();
  // Returned only now so that the collections are rebuilt even when the delete failed; rc still
  // carries that failure.
  return rc;
}

KXRC BusinessView::insertOLAPCube(OLAPCube* olapCube) {
  return relate(BVToOLAPCube, olapCube, L" BusinessView::insertOLAPCube", L"insertOLAPCube");
}

KXRC BusinessView::insertUDPManagedDR(DataResource* newDR) {
  return relate(BVToUDPManagedDR, newDR, L"BusinessView::insertUDPManagedDR",
                L"insertUDPManagedDR");
}

// ---------------------------------------------------------------------------
// Information resources, agent site, other steps, notified groups

KXRC BusinessView::setSourceIR(InformationResource* srcIR) {
  return relate(BVToSourceIR, srcIR, L"BusinessView::setSourceIR", L"setSourceIR");
}

KXRC BusinessView::setTargetIR(InformationResource* trIR) {
  return relate(BVToTargetIR, trIR, L"BusinessView::setTargetIR", L"setTargetIR");
}

KXRC BusinessView::setAgentSite(AgentSite* newagst) {
  return relate(BVToAgentSite, newagst, L"BusinessView::setAgentSite", L"setAgentSite");
}

// This step is the parent. insertSourceResource calls it on the reader with the writer as newBV,
// and relies on 3102 coming back unchanged for a link that exists.
KXRC BusinessView::insertChildBV(BusinessView* newBV) {
  return relate(BVToChildBV, newBV, L"BusinessView::insertChildBV", L"insertChildBV");
}

// Called on the parent with the child as argument, as setTargetResource does with each reader of
// the old table.
KXRC BusinessView::removeChildBV(BusinessView* oldBV) {
  KXRC rc = relationChecks(L"BusinessView::removeChildBV", oldBV, L"removeChildBV");
  if (!rc.ok()) return rc;
  return collections[BVToChildBV]->destroyDB(oldBV);
}

KXRC BusinessView::insertPostCascadeToBV(BusinessView* pcBVP) {
  return relate(BVPostCascadeFrom, pcBVP, L"BusinessView::insertPostCascadeToBv",
                L"insertPostCascadeToBV");
}

KXRC BusinessView::insertPostCascadeToBVFail(BusinessView* pcBVP) {
  return relate(BVPostCasFailFrom, pcBVP, L"BusinessView::insertPostCascadeToBvFail",
                L"insertPostCascadeToBVFail");
}

KXRC BusinessView::insertNotificationSecurityGroup(SecurityGroup* srcSecurityGroup) {
  return relate(BVNotifyGroups, srcSecurityGroup, L"BusinessView::insertNotificationSecurityGroup",
                L"insertNotificationSecurityGroup");
}

// ---------------------------------------------------------------------------
// Multi-table flag

KXRC BusinessView::refreshMultiDRLinkFlag() {
  KXBOOL flag = 0;
  KXRC rc = refreshMultiDRLinkFlagOf(getId(), flag);
  // The member follows only after the row was written, so a failure leaves the object with the
  // flag it had.
  if (rc.ok()) multiDRLinkFlag = flag;
  return rc;
}

// Needs only the step's id, not a loaded step. The flag is computed from the step's correlations
// and written, and the caller's variable is assigned only if both succeed.
KXRC BusinessView::refreshMultiDRLinkFlagOf(const DIRId& stepId, KXBOOL& flag) {
  KXBOOL shared = 0;
  KXRC rc = DRCorrelation::sharesSourceTable(stepId, shared);
  if (!rc.ok()) return rc;
  rc = writeMultiDRLinkFlagOf(stepId, shared);
  if (rc.ok()) flag = shared ? 1 : 0;
  return rc;
}

KXRC BusinessView::writeMultiDRLinkFlagOf(const DIRId& stepId, KXBOOL shared) {
  // Only the flag's column: the row's update_ts stays, so an update of the
  // step read before still matches.
  const KXSTRING sql =
      L"UPDATE " + dirTableName(L"BusinessView") + L" SET multiDRLinkFlag = ? WHERE zelid = ?";
  // Both values are markers, so the text is the same for every step and one kept cursor serves
  // them all.
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  KXRC rc = cursor.prepare(sql);
  SQLSMALLINT value = shared ? 1 : 0;
  // Ten characters of id plus the terminator. With no length indicator bound, ODBC takes the
  // buffer as a null-terminated string, so the last byte must stay zero. Like value, the buffer is
  // bound by address and has to live until execute() returns.
  char idBuf[11] = {};
  std::snprintf(idBuf, sizeof idBuf, "%s", stepId.value());
  if (rc.ok())
    rc = cursor.bindParameter(1, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0, &value, 0,
                              nullptr);
  if (rc.ok())
    rc = cursor.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, idBuf, 10,
                              nullptr);
  if (rc.ok()) rc = cursor.execute();  // no row: the step is gone, a failure
  return rc;
}
