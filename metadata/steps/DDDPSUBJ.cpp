/*
 * Loads and stores subject areas and relates them to security groups and processes. Unlike the
 * other stored step objects here, a subject area has no graphics block, so create() and update()
 * are finished once the row is written. storedFlag, set by a row read or a successful create(), is
 * the condition for updating and for adding relations.
 */
#include "metadata/steps/DDDPSUBJ.h"

#include "metadata/framework/DIRFactory.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/steps/DDDPPROC.h"

DIR_LOADER(Subject)

namespace {

// The order must match the Collection enum, which indexes the built array: CollToProcess is 2 and
// so needs the third row. COLL_TO_Process is the same relation that a process holds from its own
// end, there with a 1 in second place because the subject area is the source.
const std::array<RelationSpec, Subject::CollectionCount> kCollections = {{
    {L"COLL_TO_SG", 0, DIRBase::SecurityGroupType, 0},
    {L"COLL_TO_BV", 0, DIRBase::BusinessViewType, 0},
    {L"COLL_TO_Process", 0, DIRBase::ProcessType, 0},
}};

}  // namespace

Subject::Subject() {
  objType = DIRBase::SubjectType;
  longDescription.name = L"COLDesc";
  makeCollections();
}

Subject::~Subject() = default;

void Subject::makeCollections() { makeRelationCollections(this, kCollections, collections); }

const DIRColumns<Subject>& Subject::columns() {
  static const DIRColumns<Subject> cols =
      DIRColumns<Subject>(L"Subject").text(L"contact", contactMax, &Subject::contact);
  return cols;
}

KXRC Subject::setContact(const KXSTRING& input) {
  return dirSetText(contact, input, contactMax, tooLong(L"", L"contact", input));
}

KXRC Subject::loadRow(DIRRecord& buffer) {
  KXRC rc = columns().copy(buffer, *this);
  storedFlag = 1;
  return rc;
}

KXRC Subject::create(const KXBOOL isNew) {
  KXRC rc = insertRow(isNew, L"Subject::create");
  if (rc.ok()) storedFlag = 1;
  return rc;
}

KXRC Subject::update() {
  if (!storedFlag) return error(3104, L"Subject::update", {L"Subject", getName()});
  return updateRow();
}

// Clears the flag before reading, so that after a failed read the object does not pass for stored
// under its former row.
KXRC Subject::retrieveId(DIRId& ID) {
  storedFlag = 0;
  return readId(ID, {L"Subject::RetrieveId", L"Subject::retrieveId", {L"Subject", ID.toString()}});
}

KXRC Subject::retrieve(const KXSTRING& name) {
  return readWhere(L" WHERE name = ?", {DIRParm::text(name, SQL_VARCHAR, 81)},
                   {L"Subject::retrieve", L"Called from Subject::retrieve", {L"Subject", name}});
}

// The process is the target of COLL_TO_Process, so the condition is matched against its id.
// Closing the list does not undo the load: the first row is taken over while the list opens, and
// rc keeps that result.
KXRC Subject::listFirstByProcess(DIRId& processId) {
  const wchar_t* const method = L"Subject::listFirstByProcess";
  // One row at most is wanted: the list is closed at once.
  KXRC rc = listOpen(L" where" + dirRelated(L"COLL_TO_Process", DIRRelByTarget),
                     {DIRParm::id(processId)}, {method, method, {L"Subject", getName()}});
  list.close();
  return rc;
}

KXRC Subject::addSecurityGroup(SecurityGroup* secGrp) {
  const KXRC rc = linkRefusal(kModule, L" Subject::addSecurityGroup", *this, storedFlag,
                              SecurityGroupType, secGrp, secGrp != nullptr && secGrp->isStored);
  if (!rc.ok()) return rc;
  return collections[CollToSG]->addDB(secGrp, 0);
}

// The null test guards the isStored() call, and linkRefusal reports either problem before the
// collection is touched.
KXRC Subject::addProcess(Process* process) {
  const KXRC rc = linkRefusal(kModule, L" Subject::addProcess", *this, storedFlag, ProcessType,
                              process, process != nullptr && process->isStored());
  if (!rc.ok()) return rc;
  return collections[CollToProcess]->addDB(process, 0);
}
