/*
 * Keeps processes and their relations to steps, tables, schedules and security groups, and carries
 * the process name into the run-time tables. A row read or a finished create() sets storedFlag,
 * which update() and the methods that add relations require. Renaming a process and adding a step
 * in test or production both end in setInRunTimeTable, which runs one UPDATE per table.
 */
#include "metadata/steps/DDDPPROC.h"

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPBUSV.h"

DIR_LOADER(Process)

namespace {

// The rows must stand in the order of the Collection enum, because the methods index the built
// collections by it: ProcessToDR is 2, so the third row has to be Process_TO_DR. A row added or
// moved here needs the same change in the enum.
const std::array<RelationSpec, Process::CollectionCount> kCollections = {{
    {L"COLL_TO_Process", 1, DIRBase::SubjectType, 1},
    {L"Process_TO_BV", 0, DIRBase::BusinessViewType, 0},
    {L"Process_TO_DR", 0, DIRBase::DataResourceType, 0},
    {L"Process_TO_BVPOSTCAS", 0, DIRBase::BusinessViewType, 0},
    {L"Process_TO_BVPOSTCAF", 0, DIRBase::BusinessViewType, 0},
    {L"Process_TO_BVSchedul", 0, DIRBase::BVScheduleType, 0},
    {L"Process_TO_SG", 0, DIRBase::SecurityGroupType, 0},
}};

}  // namespace

Process::Process() {
  objType = DIRBase::ProcessType;
  longDescription.name = L"ProcessDesc";
  graphicsData.name = L"graphicsData";
  graphicsData.owner = this;
  makeCollections();
}

Process::~Process() = default;

void Process::makeCollections() { makeRelationCollections(this, kCollections, collections); }

const DIRColumns<Process>& Process::columns() {
  static const DIRColumns<Process> cols =
      DIRColumns<Process>(L"Process")
          .text(L"SubjectName", subjectNameMax, &Process::SubjectName)
          .text(L"contact", contactMax, &Process::contact)
          .integer(L"processType", &Process::processType);
  return cols;
}

KXRC Process::setContact(const KXSTRING& input) {
  return dirSetText(contact, input, contactMax, tooLong(L"", L"contact", input));
}

// Takes the value as it comes, with no range check, and reports success; a new process starts with
// 1.
KXRC Process::setProcessType(KXLONG input) {
  processType = input;
  return KXRC();
}

KXRC Process::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  // The block is read from BINARYDATA only when asked for.
  graphicsData.clearData();
  storedFlag = 1;
  return rc;
}

KXRC Process::notStored(const wchar_t* method) const {
  return error(3104, method, {L"Process", getName()});
}

KXRC Process::create(const KXBOOL isNew) {
  KXRC rc = insertRow(isNew, L"Process::create");
  if (!rc.ok()) return rc;
  rc = graphicsData.store();
  if (!rc.ok()) return rc.addContext(L"Process::create - graphicsData");
  storedFlag = 1;
  nameChangedFlag = 0;
  return rc;
}

// Works in three stages: read the stored name, write the row and graphics, then rename the
// run-time rows. The old name must be fetched before updateRow(), since afterwards the table holds
// the new one and the run-time rows could no longer be matched.
KXRC Process::update() {
  if (!storedFlag) return notStored(L"Process::update");
  // The name as stored now, which the run-time rows carry.
  Process stored;
  // The read goes into a second object, because loading into this one would overwrite the changes
  // waiting to be written.
  DIRId myId = getId();
  KXRC rc = stored.retrieveId(myId);
  // Without a stored row there is no old name to compare, so the result of the read is returned
  // and nothing is written.
  if (!stored.storedFlag) return rc;
  const KXSTRING oldName = stored.getName();
  nameChangedFlag = oldName != getName() ? 1 : 0;

  rc = updateRow();
  if (!rc.ok()) return rc;
  rc = graphicsData.store();
  if (!rc.ok()) return rc.addContext(L"Process::update - graphicsData");

  // With a stored name of Daily and a current name of Nightly, each statement sets processname to
  // Nightly where it was Daily. The first failure ends the loop and leaves nameChangedFlag at 1;
  // it returns to 0 once the three tables are done.
  if (nameChangedFlag) {
    const KXSTRING newName = getName();
    for (const wchar_t* word : {L"edition", L"logmsgs", L"statistics"}) {
      rc = setInRunTimeTable(L"UPDATE " + dirTableName(word) +
                                 L" SET processname = ?  where processname = ? ",
                             newName, oldName);
      if (!rc.ok()) return rc;
    }
  }
  nameChangedFlag = 0;
  return KXRC();
}

// The parameters follow the order of the question marks: `first` fills the SET value and `second`
// the WHERE value. Swapping them would search for the new name and write the old one.
KXRC Process::setInRunTimeTable(const KXSTRING& sql, const KXSTRING& first,
                                const KXSTRING& second) {
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  KXRC rc = cursor.prepare(sql);
  // The UTF-8 copies are named locals so that they outlive the execute call; ODBC reads bound
  // parameters when the statement runs, not when they are bound.
  std::string a = kx::toUtf8(first);
  std::string b = kx::toUtf8(second);
  if (rc.ok()) rc = dirBindText(cursor, 1, a);
  if (rc.ok()) rc = dirBindText(cursor, 2, b);
  if (rc.ok()) rc = cursor.executeIgnoreNDF();
  return rc;
}

// Matches rows by step name, not by the old process name, so it also works for a step that had no
// process before. The step column is named differently in each table, hence three separate
// statements; a failure skips those that follow.
KXRC Process::updateProcessNameEditions(KXSTRING& newName, KXSTRING& StepName) {
  KXRC rc = setInRunTimeTable(
      L"UPDATE " + dirTableName(L"edition") + L" SET processname = ?  where businessview = ?  ",
      newName, StepName);
  if (rc.ok())
    rc = setInRunTimeTable(
        L"UPDATE " + dirTableName(L"logmsgs") + L" SET processname = ?  where msgbvname = ? ",
        newName, StepName);
  if (rc.ok())
    rc = setInRunTimeTable(
        L"UPDATE " + dirTableName(L"statistics") + L" SET processname = ?  where bvname = ? ",
        newName, StepName);
  return rc;
}

KXRC Process::retrieveId(DIRId& ID) {
  storedFlag = 0;
  return readId(ID, {L"Process::retrieveId", L"Process::retrieveId", {L"Process", ID.toString()}});
}

KXRC Process::retrieve(const KXSTRING& name) {
  return readWhere(L" WHERE name = ? ", {DIRParm::text(name, SQL_VARCHAR, 81)},
                   {L"Process::retrieve", L"Called from Process::retrieve", {L"Process", name}});
}

// The step is the target of Process_TO_BV, so its id fills the single parameter of the relation
// condition. Ordering by name decides which process is loaded if several match.
KXRC Process::listFirstByBV(DIRId& bvId) {
  return listOpen(L" where" + dirRelated(L"Process_TO_BV", DIRRelByTarget) + L"  ORDER BY name",
                  {DIRParm::id(bvId)},
                  {L" Process::listFirstByBV", L" Process::listFirstByBV",
                   {L"Process", getName()}});
}

// The relation is written first, then the run-time rows. For a step Load in production that joins
// process Daily, the edition, logmsgs and statistics rows of Load get the process name Daily. A
// step in any other status gets the relation alone.
KXRC Process::addBusinessView(BusinessView* ibv) {
  // The null test comes before isStored() in the same expression, so a null step reaches
  // linkRefusal without being dereferenced. The getStatus() call further down relies on that
  // refusal.
  KXRC rc = linkRefusal(kModule, L" Process::addBusinessView", *this, storedFlag,
                        BusinessViewType, ibv, ibv != nullptr && ibv->isStored());
  if (!rc.ok()) return rc;
  rc = collections[ProcessToBV]->addDB(ibv, 0);
  if (!rc.ok()) return rc;
  const BusinessView::statusEnum status = ibv->getStatus();
  if (status != BusinessView::Test && status != BusinessView::Production) return rc;
  // Local copies are needed because updateProcessNameEditions takes non-const references, which
  // cannot bind to a temporary.
  KXSTRING processName = getName();
  KXSTRING stepName = ibv->getName();
  return updateProcessNameEditions(processName, stepName);
}

KXRC Process::addDataResource(DataResource* idr) {
  KXRC rc = linkRefusal(kModule, L" Process::addDataResource", *this, storedFlag,
                        DataResourceType, idr, idr != nullptr && idr->isStored());
  if (!rc.ok()) return rc;
  rc = collections[ProcessToDR]->addDB(idr, 0);
  // A table that the process holds already is no failure.
  if (rc.code == 3102) return KXRC();
  return rc;
}

KXRC Process::insertPostCascadeToBVFail(BusinessView* pcBVP) {
  const wchar_t* const method = L"Process::insertPostCascadeToBvFail";
  if (!storedFlag) return notStored(method);
  if (pcBVP == nullptr) return error(3106, method, {L"Process", L"BusinessView"});
  return collections[ProcessToBVPostCaf]->addDB(pcBVP, 0);
}

KXRC Process::insertPostCascadeToBVSuccess(BusinessView* pcBVP) {
  const wchar_t* const method = L"Process::insertPostCascadeToBvSuccess";
  if (!storedFlag) return notStored(method);
  if (pcBVP == nullptr) return error(3106, method, {L"Process", L"BusinessView"});
  return collections[ProcessToBVPostCas]->addDB(pcBVP, 0);
}

// The success relation is written first; if that fails, its error is returned and the failure
// relation is not attempted.
KXRC Process::insertPostCascadeToBVUnconditional(BusinessView* pcBVP) {
  const wchar_t* const method = L"Process::insertPostCascadeToBvUnconditional";
  if (!storedFlag) return notStored(method);
  if (pcBVP == nullptr)
    return error(3106, method, {L"Process", L"BusinessView"});
  KXRC rc = collections[ProcessToBVPostCas]->addDB(pcBVP, 0);
  if (!rc.ok()) return rc;
  return collections[ProcessToBVPostCaf]->addDB(pcBVP, 0);
}

KXRC Process::addSecurityGroup(SecurityGroup* isg) {
  const KXRC rc = linkRefusal(kModule, L" Process::addSecurityGroup", *this, storedFlag,
                              SecurityGroupType, isg, isg != nullptr && isg->isStored);
  if (!rc.ok()) return rc;
  return collections[ProcessToSG]->addDB(isg, 0);
}

KXRC Process::createBVSchedule(BVSchedule* newSchedule) const {
  // The schedule is stored here: only its presence is asked for.
  KXRC rc = linkRefusal(kModule, L"Process::createBVSchedule", *this, storedFlag, BVScheduleType,
                        newSchedule, true);
  if (!rc.ok()) return rc;
  // The schedule must be created before it is related, as the relation joins two stored objects.
  // That is why the check above passes true instead of asking whether the schedule is stored.
  rc = newSchedule->create(1);
  if (!rc.ok()) return rc;
  return collections[ProcessToSchedule]->addDB(newSchedule, 0);
}
