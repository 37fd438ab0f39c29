#include "metadata/steps/DDDPBUSV.h"

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRFactory.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/steps/DDDPPROC.h"

DIR_LOADER(BusinessView)

namespace {

const std::array<RelationSpec, BusinessView::CollectionCount> kCollections = {{
    {L"BV_TO_BVAlias", 0, DIRBase::BVAliasType, 0},
    {L"BV_TO_Schedule", 0, DIRBase::BVScheduleType, 0},
    {L"BV_TO_Input_DR", 0, DIRBase::DataResourceType, 0},
    {L"BV_TO_OLAPCube", 0, DIRBase::OLAPCubeType, 0},
    {L"BV_TO_Output_DR", 0, DIRBase::DataResourceType, 1},
    {L"BV_TO_Map", 1, DIRBase::MapType, 0},
    {L"BV_TO_AttLink_Rel", 1, DIRBase::AttributeLinkType, 0},
    {L"BV_TO_AgentSite", 1, DIRBase::AgentSiteType, 1},
    {L"BV_TO_ChildBV", 0, DIRBase::BusinessViewType, 0},
    {L"BV_TO_ChildBV", 1, DIRBase::BusinessViewType, 0},
    {L"BV_PRECASCADE_TO_BV", 0, DIRBase::BusinessViewType, 0},
    {L"BV_PRECASCADE_TO_BV", 1, DIRBase::BusinessViewType, 0},
    {L"BV_POSTCASCADE_TO_BV", 0, DIRBase::BusinessViewType, 0},
    {L"BV_POSTCASCADE_TO_BV", 1, DIRBase::BusinessViewType, 0},
    {L"BV_POSTCAS_TO_BVFAIL", 0, DIRBase::BusinessViewType, 0},
    {L"BV_POSTCAS_TO_BVFAIL", 1, DIRBase::BusinessViewType, 0},
    {L"BV_TO_AggregFunc", 0, DIRBase::AggreFuncType, 1},
    {L"BV_TO_Security", 0, DIRBase::BVSecurityType, 0},
    {L"BV_TO_TrigFunc", 0, DIRBase::TrigFuncType, 1},
    {L"BV_TO_TriggeredFrom", 0, DIRBase::TrigFuncType, 0},
    {L"BV_TO_UDPManagedDR", 0, DIRBase::DataResourceType, 0},
    {L"BV_TO_SourceIR", 0, DIRBase::InformationResourceType, 1},
    {L"COLL_TO_BV", 1, DIRBase::SubjectType, 0},
    {L"BV_TO_UDPManagedDRC", 0, DIRBase::DataResourceType, 0},
    {L"BV_TO_UpdateSG", 0, DIRBase::SecurityGroupType, 1},
    {L"BV_TO_TargetIR", 0, DIRBase::InformationResourceType, 1},
    {L"BV_TO_TrigFromFail", 0, DIRBase::TrigFuncType, 0},
    {L"Process_TO_BV", 1, DIRBase::ProcessType, 1},
    {L"Process_TO_BVPOSTCAS", 1, DIRBase::ProcessType, 1},
    {L"Process_TO_BVPOSTCAF", 1, DIRBase::ProcessType, 1},
    {L"BV_NOTIFY_USERS", 0, DIRBase::KXUserType, 0},
    {L"BV_NOTIFY_GROUPS", 0, DIRBase::SecurityGroupType, 0},
    {L"BV_TO_Correlation", 0, DIRBase::DRCorrelationType, 0},
    {L"BV_TO_Hidden_DR", 0, DIRBase::DataResourceType, 0},
}};

KXSTRING statusText(const BusinessView& o) { return BusinessView::statusEnumToString(o.status, 0); }
// A row another tool wrote may leave the status empty (or NULL): it reads
// as a new step has it, not as a status that would refuse an import.
void setStatusText(BusinessView& o, const KXSTRING& t) {
  o.status = t.empty() ? BusinessView::Development : BusinessView::statusEnumFromString(t, 0);
}
KXSTRING progFuncText(const BusinessView& o) { return o.ProgFuncId.toString(); }
void setProgFuncText(BusinessView& o, const KXSTRING& t) {
  // No program id (a NULL column) is the id of a step without a program.
  o.ProgFuncId = DIRId();
  if (!t.empty()) o.ProgFuncId.setValue(kx::toUtf8(t).c_str());
}

// An UPDATE that touched no row reports native code 100.
bool noRow(const KXRC& rc) { return rc.nativeCode == 100; }

// The information resource of a table; none when the read fails.
InformationResource* irOf(DataResource* table, KXRC& rc) {
  InformationResource* ir = table->getInformationResource(rc);
  return rc.ok() ? ir : nullptr;
}

// The same, read with the relation row in one statement into `read` unless
// the table's relation is in memory; where none comes back, the relation's
// own walk tells a row left stale.
InformationResource* irRead(DataResource* table, std::unique_ptr<InformationResource>& read,
                            KXRC& rc) {
  if (table->isStored() && !table->collection(DataResource::IRToDR)->knownToMatch()) {
    auto row = std::make_unique<InformationResource>();
    rc = row->retrieveOfTable(table->getId());
    if (rc.ok()) {
      read = std::move(row);
      return read.get();
    }
    if (!DIRBase::isNotFound(rc)) return nullptr;
  }
  return irOf(table, rc);
}

}  // namespace

// ---------------------------------------------------------------------------
// The object

DIRColumns<BusinessView> BusinessView::describe(bool forUpdate) {
  DIRColumns<BusinessView> c(L"BusinessView");
  c.smallint(L"persistentFlag", &BusinessView::persistentFlag)
      .textOf(L"status", 15, statusText, setStatusText)
      .smallint(L"version", &BusinessView::version)
      .text(L"contact", 64, &BusinessView::contact)
      .integer(L"max_editions", &BusinessView::max_editions)
      .timestamp(L"create_ts", &BusinessView::create_ts)
      .smallint(L"atomic_flag", &BusinessView::atomic_flag)
      .smallint(L"extern_populated", &BusinessView::extern_populated)
      .smallint(L"must_have_data", &BusinessView::must_have_data)
      .smallint(L"by_req_schedule", &BusinessView::by_req_schedule)
      .smallint(L"AutoGenSelectStmt", &BusinessView::AutoGenSelectStmt)
      .smallint(L"grantToPublic", &BusinessView::grantToPublic)
      // A step without retry values of its own reads -99.
      .integer(L"BVRetryIntrv", &BusinessView::BVRetryIntrv)
      .nullSets(-99)
      .integer(L"BVRetryCount", &BusinessView::BVRetryCount)
      .nullSets(-99)
      .integer(forUpdate ? L"lastColSeqNmCreate" : L"lastcolseqnmcreate",
               &BusinessView::lastColSeqNmCreate)
      .selectAs(L"lastColSeqNmCreate")
      .integer(forUpdate ? L"lastColSeqNmAlter" : L"lastcolseqnmalter",
               &BusinessView::lastColSeqNmAlter)
      .selectAs(L"lastColSeqNmAlter")
      .smallint(L"createTarTab", &BusinessView::createTarTab)
      .integer(L"bvType", &BusinessView::bvType)
      .integer(L"SQLWarning", &BusinessView::SQLWarning)
      .smallint(L"selectDistinct", &BusinessView::selectDistinct)
      .smallint(L"groupBy", &BusinessView::groupBy)
      .smallint(L"having", &BusinessView::having)
      .text(L"EUIJoinXY", 254, &BusinessView::EUIJoinXY)
      .smallint(L"AutoGenCreateStmt", &BusinessView::AutoGenCreateStmt)
      .smallint(L"PrimaryKeyNew", &BusinessView::PrimaryKeyNew)
      .smallint(L"ForeignKeyNew", &BusinessView::ForeignKeyNew)
      .smallint(L"commitDelete", &BusinessView::commitDelete)
      .integer(L"commitRowCount", &BusinessView::commitRowCount)
      .integer(L"populationType", &BusinessView::populationType)
      .textOf(L"progFuncId", 10, progFuncText, setProgFuncText)
      .selectAs(L"ProgFuncId")
      .smallint(L"schedulesFlag", &BusinessView::schedulesFlag);
  // Update writes the flag too: a step imported again has lost its
  // correlations meanwhile, and the flag it brings would be lost with them.
  // A flag not given since the read is the row's (see update).
  c.smallint(L"multiDRLinkFlag", &BusinessView::multiDRLinkFlag);
  return c;
}

const DIRColumns<BusinessView>& BusinessView::columns() {
  static const DIRColumns<BusinessView> cols = describe(false);
  return cols;
}

const DIRColumns<BusinessView>& BusinessView::updateColumns() {
  static const DIRColumns<BusinessView> cols = describe(true);
  return cols;
}

BusinessView::BusinessView() {
  objType = DIRBase::BusinessViewType;
  longDescription.name = L"BVLDesc";
  struct Text {
    DIRString* text;
    const wchar_t* name;
  };
  for (const Text& t : {Text{&createStmt, L"BVcreate"}, Text{&selectStmt, L"BVselect"},
                        Text{&insertStmt, L"BVinsert"}, Text{&deleteStmt, L"BVdelete"},
                        Text{&alterStmt, L"BValter"}, Text{&groupByClause, L"BVgroupBy"},
                        Text{&EUIJoinXYLong, L"BVEUIJoinXY"},
                        Text{&fromPartOfSelect, L"BVfrompart"}}) {
    t.text->name = t.name;
    t.text->owner = this;
  }
  BLOBDATA.name = L"BLOBDATA";
  BLOBDATA.owner = this;
  makeCollections();
  // A missing key leaves the name empty; construction goes on.
  KXRC rc;
  EUIJoinXY = KXConfiguration::getValueString(KXConfiguration::CompDDD, L"GENERIC_SQL", rc);
}

BusinessView::~BusinessView() {
  // The list's cursor goes with the base; the collections go while the
  // whole object still stands: they clear the back-links their partners hold.
  for (auto& c : collections) c.reset();
}

const std::array<RelationSpec, BusinessView::CollectionCount>& BusinessView::collectionSpecs() {
  return kCollections;
}

void BusinessView::makeCollections() { makeRelationCollections(this, kCollections, collections); }

void BusinessView::markTextsNotLoaded() {
  for (DIRString* t : {&createStmt, &selectStmt, &insertStmt, &deleteStmt, &alterStmt,
                       &groupByClause, &EUIJoinXYLong, &fromPartOfSelect})
    t->markNotLoaded();
  BLOBDATA.clearData();
}

// ---------------------------------------------------------------------------
// Status and checks

BusinessView::statusEnum BusinessView::statusEnumFromString(const KXSTRING& str,
                                                            const KXBOOL NLS) {
  if (!NLS) {
    if (str == L"Development") return Development;
    if (str == L"Production") return Production;
    if (str == L"Test") return Test;
    return None;
  }
  static const struct {
    const wchar_t* key;
    statusEnum value;
  } kKeys[] = {{L"BV_Development", Development}, {L"BV_Test", Test}, {L"BV_Production", Production}};
  for (const auto& k : kKeys) {
    KXRC rc;
    if (str == KXConfiguration::getValueString(KXConfiguration::CompDDD, k.key, rc)) return k.value;
  }
  return None;
}

KXSTRING BusinessView::statusEnumToString(statusEnum status, const KXBOOL NLS) {
  const wchar_t* plain = nullptr;
  const wchar_t* key = nullptr;
  switch (status) {
    case Development:
      plain = L"Development";
      key = L"BV_Development";
      break;
    case Test:
      plain = L"Test";
      key = L"BV_Test";
      break;
    case Production:
      plain = L"Production";
      key = L"BV_Production";
      break;
    default:
      return L"None";
  }
  if (!NLS) return plain;
  KXRC rc;
  return KXConfiguration::getValueString(KXConfiguration::CompDDD, key, rc);
}

void BusinessView::setStatus(statusEnum newStatus) {
  if (newStatus != status) previousStatus = status;
  status = newStatus;
}

void BusinessView::setBLOBDATA(KXLONG length, const void* newBLOBDATA) {
  BLOBDATA.setData(length, newBLOBDATA);
}

KXRC BusinessView::setContact(KXSTRING newContact) {
  return dirSetText(contact, newContact, 64,
                    tooLong(L"BusinessView::setContact", L"contact", newContact));
}

KXRC BusinessView::validateAttributes() {
  const wchar_t* const method = L"BusinessView::validateAttributes";
  if (getName().empty()) return error(3801, method);
  switch (bvType) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 0x10000:
    case 0x20000:
      break;
    default:
      // The type is kept unsigned; a negative one is named as it was given.
      return error(3802, method,
                   {getName(), kx::toWString(static_cast<long long>(static_cast<int32_t>(bvType)))});
  }
  // The columns hold bytes: a text that does not fit is refused here rather
  // than cut or refused by the database in the middle of the insert.
  struct Limited {
    const KXSTRING* value;
    size_t bytes;
    const wchar_t* column;
  };
  for (const Limited& t :
       {Limited{&contact, 64, L"contact"}, Limited{&EUIJoinXY, 254, L"EUIJoinXY"}}) {
    if (kx::utf8Length(*t.value) > t.bytes) {
      KXRC rc = tooLong(method, t.column, *t.value);
      kx::setLengthTokens(rc, *t.value, t.bytes);
      return rc;
    }
  }
  return KXRC();
}

KXRC BusinessView::validateRelationships() {
  const wchar_t* const method = L"BusinessView::validateRelationships";
  KXRC rc;
  InformationResource* target = getTargetIR(rc);
  if (rc.code == 3713 && rc.nativeKind == KXRC::KindMetadata) {
    target = nullptr;
  } else if (!rc.ok()) {
    return rc.addContext(method);
  }
  DataResource* fromTable = nullptr;
  std::unique_ptr<InformationResource> sourceRow;
  InformationResource* source = sourceIR(rc, fromTable, &sourceRow);
  if (rc.code == 3714 && rc.nativeKind == KXRC::KindMetadata) {
    source = nullptr;
  } else if (!rc.ok()) {
    return rc.addContext(method);
  }
  // Read just now, in this transaction: its resource is `source`.
  const DIRId fromId = fromTable != nullptr ? fromTable->getId() : DIRId();
  DataResource* targetTable = getTargetResource(rc);
  if (!rc.ok()) return rc;

  // A transient target keeps no editions for schedules to run against.
  if (targetTable != nullptr && targetTable->persistentFlag == 0) {
    KXINT schedules = collections[BVToSchedule]->entries(rc);
    if (!rc.ok()) return rc.addContext(method);
    if (schedules > 0) return error(3726, method, {getName()});
  }
  if (target != nullptr && !target->getisWarehouse()) return error(3301, method, {getName()});
  // A program (population type 11) may read from anywhere.
  if (source == nullptr || populationType == 11) return KXRC();

  const KXSTRING dbName = source->getDbName();
  const KXSTRING hostName = source->getHostName();
  const sdbType subtype = source->getSubdbType();
  // Every source table lies in the source database.
  auto sameDatabase = [&](DataResource& table) {
    if (fromTable != nullptr && table.getId() == fromId) return KXRC();
    KXRC irRc;
    InformationResource* ir = table.getInformationResource(irRc);
    if (!irRc.ok()) return irRc.addContext(method);
    // A table of no resource lies in no source database either.
    if (ir == nullptr || ir->getDbName() != dbName || ir->getHostName() != hostName ||
        ir->getSubdbType() != subtype)
      return error(3807, method, {getName()});
    return KXRC();
  };
  RelationCollectionBase* inputs = collections[BVToInputDR].get();
  if (inputs->knownToMatch()) {
    // The step's row is new in this transaction: its source tables are
    // those linked since, in memory.
    for (DIRBase* t = inputs->getFirstBase(rc); t != nullptr; t = inputs->getNextBase(rc)) {
      KXRC checked = sameDatabase(*static_cast<DataResource*>(t));
      if (!checked.ok()) return checked;
    }
    return rc;
  }
  DataResource table;
  rc = table.listFirstByBVSourceTables(this);
  while (rc.ok()) {
    KXRC checked = sameDatabase(table);
    if (!checked.ok()) return checked;
    rc = table.listNext();
  }
  return isNotFound(rc) ? KXRC() : rc;
}

// ---------------------------------------------------------------------------
// Creation

// Stores the long texts and the block that were set, each failure with the
// context `prefix` and the member's name (the select text's own context
// line is given apart: update spells it without the blank).
KXRC BusinessView::storeTexts(const KXSTRING& prefix, const wchar_t* selectContext) {
  struct Stored {
    const DIRString* text;
    const DIRBinary* block;
    const wchar_t* name;
  };
  for (const Stored& s : {Stored{&createStmt, nullptr, L"createStmt"},
                          Stored{&selectStmt, nullptr, nullptr},
                          Stored{&insertStmt, nullptr, L"insertStmt"},
                          Stored{&deleteStmt, nullptr, L"deleteStmt"},
                          Stored{&alterStmt, nullptr, L"alterStmt"},
                          Stored{&groupByClause, nullptr, L"groupByClause"},
                          Stored{&EUIJoinXYLong, nullptr, L"EUIJoinXYLong"},
                          Stored{nullptr, &BLOBDATA, L"BLOBDATA"},
                          Stored{&fromPartOfSelect, nullptr, L"fromPartOfSelect"}}) {
    KXRC rc = s.text != nullptr ? s.text->store() : s.block->store();
    if (!rc.ok()) return rc.addContext(s.name != nullptr ? prefix + s.name : selectContext);
  }
  return KXRC();
}

KXRC BusinessView::create(const KXBOOL isNew) {
  const wchar_t* const method = L"BusinessView::create";
  KXRC rc = validateAttributes();
  if (!rc.ok()) return rc;
  // A new step is linked to no database yet: without a flag given it is
  // atomic, as every update of it would work out until databases are linked.
  if (!atomicFlagGiven) atomic_flag = 1;
  rc = insertRow(isNew, method);
  if (!rc.ok()) return rc;

  rc = storeTexts(L"BusinessView::create - ", L"BusinessView::create - selectStmt");
  if (!rc.ok()) return rc;
  storedFlag = 1;
  nameChangedFlag = 0;
  previousStatus = status;
  return KXRC();
}

// ---------------------------------------------------------------------------
// Loading

KXRC BusinessView::loadRow(DIRRecord& buffer) {
  rowLoaded = true;
  atomicFlagGiven = false;
  KXRC rc = columns().copy(buffer, *this);
  // The counters are kept by the target table, not by the step.
  lastColSeqNmCreate = 0;
  lastColSeqNmAlter = 0;
  storedFlag = 1;
  markTextsNotLoaded();
  previousStatus = status;
  return rc;
}

void BusinessView::nextRow() {
  longDescription.markNotLoaded();
  markTextsNotLoaded();
  makeCollections();
}

void BusinessView::forgetRow() {
  longDescription.markNotLoaded();
  markTextsNotLoaded();
  if (!keepCollectionsOnRead) makeCollections();
}

// The stored flag is not the read's to change: only a loaded row sets it,
// and a read that loads nothing leaves the step as it was. A row read with
// a warning is loaded all the same.
template <class Read>
KXRC BusinessView::loadKeeping(bool keepCollections, Read read) {
  rowLoaded = false;
  keepCollectionsOnRead = keepCollections;
  KXRC rc = read();
  keepCollectionsOnRead = false;
  rowLoaded = false;
  return rc;
}

KXRC BusinessView::retrieve(const KXSTRING& name) {
  // The name is bound as given: no case change, no trimming.
  return loadKeeping(false, [&] {
    return readWhere(L" WHERE name = ?", {DIRParm::text(name, SQL_VARCHAR, 81)},
                     {L"BusinessView::retrieve", L"Called from BusinessView::retrieve",
                      {L"BusinessView", name}});
  });
}

KXRC BusinessView::retrieveId(DIRId& id) {
  // A stored step read again by its own id keeps its collection objects.
  const bool keep = storedFlag && getId() == id;
  return loadKeeping(keep, [&] {
    return readId(id, {L"BusinessView::retrieveId", L"Called from BusinessView::retrieveId",
                       {L"BusinessView", id.toString()}});
  });
}

KXSTRING BusinessView::getCreateStmtBVOnly(KXRC& rc) {
  rc = KXRC();
  if (AutoGenCreateStmt) {
    KXSTRING generated = genAutoCreateStmt(rc);
    if (!rc.ok()) {
      // The stored text stands in; rc keeps why it was not generated.
      KXRC readRc;
      return createStmt.getValue(readRc);
    }
    createStmt.setValue(generated);
  }
  return createStmt.getValue(rc);
}

KXSTRING BusinessView::getCreateStmt(KXRC& rc) {
  DataResource* target = getTargetResource(rc);
  if (!rc.ok() || target == nullptr) return KXSTRING();
  return target->getCreateStmt(rc);
}

KXSTRING BusinessView::genAutoCreateStmt(KXRC& rc) {
  DataResource* target = getTargetResource(rc);
  if (!rc.ok() || target == nullptr) return KXSTRING();
  return target->genAutoCreateStmt(rc);
}

// ---------------------------------------------------------------------------
// Lists

KXRC BusinessView::openStepList(const KXSTRING& where, const DIRId& key, const wchar_t* method,
                                const KXSTRING& contextLine, bool closeWhenEmpty) {
  return listOpen(where, {DIRParm::id(key)},
                  {method, contextLine, {L"BusinessView", getName()}, closeWhenEmpty});
}

KXRC BusinessView::listFirstChildBV(BusinessView* parentBV) {
  const wchar_t* const method = L"BusinessView::listFirstChildBV";
  if (parentBV == nullptr) return error(3106, method, {L"BusinessView", L"BusinessView"});
  return openStepList(L" WHERE" + dirRelated(L"BV_TO_ChildBV", DIRRelBySource),
                      parentBV->getId(), method, KXSTRING(L"Called from ") + method, true);
}

KXRC BusinessView::listFirstSourceDR(DIRId& drID) {
  const wchar_t* const method = L"BusinessView::listFirstSourceDR";
  return openStepList(L" WHERE" + dirRelated(L"BV_TO_Input_DR", DIRRelByTarget) + L" order by name",
                      drID, method, KXSTRING(L"Called from ") + method, false);
}

KXRC BusinessView::listFirstByTargetDR(DataResource* targetDR) {
  const wchar_t* const method = L"BusinessView::listFirstByTargetDR";
  if (targetDR == nullptr) return error(3106, method, {L"BusinessView", L"DataResource"});
  return openStepList(L" WHERE" + dirRelated(L"BV_TO_Output_DR", DIRRelByTarget),
                      targetDR->getId(), method, KXSTRING(L"Called from ") + method, true);
}

KXRC BusinessView::listFirstByTargetUDP(DataResource* dr) {
  const wchar_t* const method = L"BusinessView::listFirstByTargetUDP";
  if (dr == nullptr) return error(3106, method, {L"BusinessView", L"DataResource"});
  // Either of two relations: no single relation sub-select says that.
  return openStepList(L" WHERE zelid in(select  source_zelid from " + dirTableName(L"relationship") +
                          L" where target_zelid = ? and (relation_name='BV_TO_Output_DR' or "
                          L"relation_name='BV_TO_UDPManagedDR')) order by status",
                      dr->getId(), method, KXSTRING(L"Called from ") + method, false);
}

KXRC BusinessView::listFirstByProcess(DIRId& processId) {
  const wchar_t* const method = L"BusinessView::listFirstByProcess";
  return openStepList(L" WHERE" + dirRelated(L"Process_TO_BV", DIRRelBySource) + L" ORDER BY NAME COLLATE \"C\" ",
                      processId, method, KXSTRING(L"Called from ") + method, true);
}

KXRC BusinessView::openNotificationList(Process* process, const wchar_t* started,
                                        const wchar_t* alsoStarted, bool startedByBoth,
                                        const wchar_t* method) {
  if (process == nullptr) return error(3106, method, {L"BusinessView", L"Process"});
  // Both relation names are this class's own constants; the process's id is
  // bound twice.
  const KXSTRING rel = dirTableName(L"relationship");
  const KXSTRING where =
      KXSTRING(L" WHERE zelid in (select target_zelid from ") + rel +
      L" WHERE source_zelid = ? and relation_name = '" + started +
      L"' and target_zelid " + (startedByBoth ? L"IN" : L"NOT IN") +
      L" (select target_zelid from " + rel +
      L" where relation_name='" + alsoStarted + L"' and source_zelid=?) and " +
      L" target_zelid in (select source_zelid from " + rel +
      L" where relation_name='BV_TO_AggregFunc' and target_zelid in (select source_zelid from " +
      rel + L" where relation_name='UDP_TO_AggreFuncs' and target_zelid in (select source_zelid from " +
      rel + L" where relation_name='UDP_TO_ProgType' and target_zelid in (select zelid from " +
      dirTableName(L"progtype") + L" where prognum=6))))) ORDER BY name COLLATE \"C\"";
  const DIRId& key = process->getId();
  return listOpen(where, {DIRParm::id(key), DIRParm::id(key)},
                  {method, KXSTRING(L"Called from ") + method, {L"BusinessView", getName()}});
}

KXRC BusinessView::listFirstNotificationBVSuccessProcess(Process* process) {
  return openNotificationList(process, L"Process_TO_BVPOSTCAS", L"Process_TO_BVPOSTCAF", false,
                              L"BusinessView::listFirstNotificationBVSuccessProcess");
}

KXRC BusinessView::listFirstNotificationBVUnconditionalProcess(Process* process) {
  return openNotificationList(process, L"Process_TO_BVPOSTCAS", L"Process_TO_BVPOSTCAF", true,
                              L"BusinessView::listFirstNotificationBVUnconditionalProcess");
}

KXRC BusinessView::listFirstNotificationBVFailProcess(Process* process) {
  return openNotificationList(process, L"Process_TO_BVPOSTCAF", L"Process_TO_BVPOSTCAS", false,
                              L"BusinessView::listFirstNotificationBVFailProcess");
}

KXRC BusinessView::listNext() { return listStep(L"BusinessView::listNext"); }

// ---------------------------------------------------------------------------
// Retry settings

namespace {

// The configured value replaces the step's "not set"; a failed lookup's -1
// stays, so the configuration is asked once.
KXLONG retrySetting(KXLONG& field, const wchar_t* name, KXRC& rc) {
  if (field != -99) return field;
  KXRC lookup;
  field = KXConfiguration::getValueInt(KXConfiguration::CompDDD, name, lookup);
  if (!lookup.ok()) rc = lookup;
  return field;
}

}  // namespace

KXLONG BusinessView::getRetryInterval(KXRC& rc) {
  return retrySetting(BVRetryIntrv, L"RETRY_INTERVAL", rc);
}

KXLONG BusinessView::getRetryCount(KXRC& rc) { return retrySetting(BVRetryCount, L"RETRY_COUNT", rc); }

// ---------------------------------------------------------------------------
// Relation readers

DataResource* BusinessView::getTargetResource(KXRC& rc) {
  rc = KXRC();
  if (!storedFlag) {
    rc = error(3104, L"BusinessView::getTargetResource", {L"BusinessView", getName()});
    return nullptr;
  }
  auto* dr = static_cast<DataResource*>(collections[BVToOutputDR]->getFirstBase(rc));
  return rc.ok() ? dr : nullptr;
}

// A read that fails is a failure, never "no resource": callers take 3713
// and 3714 for a step without one and go on.
InformationResource* BusinessView::getTargetIR(KXRC& rc) {
  rc = KXRC();
  auto* linked = static_cast<InformationResource*>(collections[BVToTargetIR]->getFirstBase(rc));
  if (!rc.ok()) return nullptr;
  if (linked != nullptr) return linked;
  DataResource* target = getTargetResource(rc);
  if (!rc.ok()) return nullptr;
  if (target != nullptr) return irOf(target, rc);
  auto* managed = static_cast<DataResource*>(collections[BVToUDPManagedDR]->getFirstBase(rc));
  if (!rc.ok()) return nullptr;
  if (managed == nullptr) {
    rc = error(3713, L"BusinessView::getTargetIR");
    return nullptr;
  }
  return irOf(managed, rc);
}

InformationResource* BusinessView::getSourceIR(KXRC& rc) {
  DataResource* fromTable = nullptr;
  return sourceIR(rc, fromTable);
}

InformationResource* BusinessView::sourceIR(KXRC& rc, DataResource*& fromTable,
                                            std::unique_ptr<InformationResource>* read) {
  rc = KXRC();
  fromTable = nullptr;
  auto* linked = static_cast<InformationResource*>(collections[BVToSourceIR]->getFirstBase(rc));
  if (!rc.ok()) return nullptr;
  if (linked != nullptr) return linked;
  auto* source = static_cast<DataResource*>(collections[BVToInputDR]->getFirstBase(rc));
  if (!rc.ok()) return nullptr;
  fromTable = source;
  if (source != nullptr) return read != nullptr ? irRead(source, *read, rc) : irOf(source, rc);
  rc = error(3714, L"BusinessView::getSourceIR");
  return nullptr;
}

// ---------------------------------------------------------------------------
// Bookkeeping in the run-time tables

KXBOOL BusinessView::checkBVRunning(KXRC& rc) {
  const KXSTRING sql = L"SELECT status FROM " + dirTableName(L"edition") +
                       L" where businessviewid = ? and (status=2 or status = 3 or status = 9 or "
                       L"status = 10)" +
                       L" FOR FETCH ONLY";
  // Prepared once per run; every call binds its own buffers again.
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  rc = cursor.prepare(sql);
  if (!rc.ok()) return 1;
  DIRId myId = getId();
  rc = cursor.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, myId.value(), 10,
                            nullptr);
  if (!rc.ok()) return 1;
  SQLINTEGER runningStatus = 0;
  SQLLEN indicator = 0;
  rc = cursor.bindCol(1, SQL_C_LONG, &runningStatus, 0, &indicator);
  if (!rc.ok()) return 1;
  int32_t fetched = cursor.fetch(rc);
  // A check that cannot be made counts as running.
  if (!rc.ok()) return 1;
  // One row answers the question; the rest is not read.
  rc = cursor.closeResult();
  if (!rc.ok()) return 1;
  return fetched != 0 ? 1 : 0;
}

// Runs one statement that renames the step in another table: two text
// parameters, after the current time when `stamped`. No row to rename is no
// failure.
KXRC BusinessView::renameInTable(const KXSTRING& sql, const KXSTRING& first,
                                 const KXSTRING& second, bool stamped) {
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  KXRC rc = cursor.prepare(sql);
  if (!rc.ok()) return rc;
  SQLUSMALLINT ipar = 1;
  SQL_TIMESTAMP_STRUCT ts;
  if (stamped) {
    Timestamp now;
    now.setNow();
    now.toTimestampStruct(ts);
    rc = cursor.bindParameter(ipar++, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0, &ts,
                              0, nullptr);
  }
  std::string a = kx::toUtf8(first);
  std::string b = kx::toUtf8(second);
  if (rc.ok()) rc = dirBindText(cursor, ipar++, a);
  if (rc.ok()) rc = dirBindText(cursor, ipar, b);
  if (!rc.ok()) return rc;
  rc = cursor.execute();
  if (!rc.ok() && noRow(rc)) return KXRC();
  return rc;
}

KXRC BusinessView::updateEditionTableBVName() {
  return renameInTable(L"UPDATE " + dirTableName(L"edition") +
                           L" SET businessview = ?  where businessviewid = ? ",
                       getName(), getId().toString());
}

KXRC BusinessView::updateLogmsgsTableBVName() {
  return renameInTable(L"UPDATE " + dirTableName(L"logmsgs") +
                           L" SET msgbvname = ?  where msgbvname = ? ",
                       getName(), previousName);
}

KXRC BusinessView::updateStatisticsTableBVName() {
  return renameInTable(L"UPDATE " + dirTableName(L"statistics") +
                           L" SET bvname = ?  where bvname = ? ",
                       getName(), previousName);
}

// ---------------------------------------------------------------------------
// Update

// The table's highest status follows the steps that write or manage it.
KXRC BusinessView::propagateStatus(DataResource* dr) {
  KXRC rc;
  statusEnum highest = dr->getHighestStatusRYX(rc);
  if (!rc.ok()) return rc;
  dr->setHighestStatus(highest);
  return dr->update(0);
}

KXRC BusinessView::update() {
  const wchar_t* const method = L"BusinessView::update";
  if (!storedFlag) return error(3104, method, {L"BusinessView", getName()});
  KXRC rc = validateAttributes();
  if (!rc.ok()) return rc;

  if (!atomicFlagGiven) {
    rc = atomicFlagNow(method, atomic_flag);
    if (!rc.ok()) return rc;
  }

  DIRId myId = getId();
  {
    BusinessView stored;
    rc = stored.retrieveId(myId);
    if (!rc.ok()) return rc;
    // A flag read before the correlations changed would undo their
    // refresh: only a flag given since is written.
    if (!multiDRLinkGiven) multiDRLinkFlag = stored.multiDRLinkFlag;
    if (stored.getName() != getName()) {
      nameChangedFlag = 1;
      previousName = stored.getName();
    } else {
      nameChangedFlag = 0;
    }
  }

  if (nameChangedFlag && (status == Test || status == Production)) {
    KXRC runRc;
    KXBOOL running = checkBVRunning(runRc);
    if (!runRc.ok()) return runRc;
    if (running) return error(3846, method);
  }

  // Not updateRow: the step spells three column names its own way.
  DIRInsert ins(updateColumns().tableName());
  DIRRecord values;
  rc = updateColumns().bindInsert(*this, ins, values);
  if (!rc.ok()) return rc;
  // Kept by the connection: every step written in a run shares one prepare.
  rc = SQLUpdate(ins, KXOdbc::getConnection(0)->keptCursor(ins.updateStatement()));
  if (isDuplicate(rc)) {
    rc = recast(rc, 3105, kModule, method, {L"BusinessView", getName()});
    nameChangedFlag = 0;
    previousName.clear();
    previousStatus = status;
    return rc;
  }
  if (!rc.ok()) return rc;
  multiDRLinkGiven = false;

  rc = storeTexts(L"BusinessView::update - ", L"BusinessView::update- selectStmt");
  if (!rc.ok()) return rc;

  DataResource* targetTable = getTargetResource(rc);
  if (!rc.ok()) return rc;
  if (previousStatus != status) {
    if (targetTable != nullptr) {
      rc = propagateStatus(targetTable);
      if (!rc.ok()) return rc;
    }
    DataResource managed;
    rc = managed.listFirstUDPManaged(myId);
    while (rc.ok()) {
      rc = propagateStatus(&managed);
      if (!rc.ok()) return rc;
      rc = managed.listNext();
    }
    if (!isNotFound(rc)) return rc;
  }

  if (nameChangedFlag) {
    // The maps also take a new update time: a map loaded before the rename
    // then meets 3119 on its own update instead of writing the old name back.
    rc = renameInTable(L"UPDATE " + dirTableName(L"map") + L" SET update_ts = ?, bvname = ? " +
                           L" where" + dirRelated(L"BV_TO_Map", DIRRelByTarget),
                       getName(), myId.toString(), true);
    if (!rc.ok()) return rc;
    if (status == Test || status == Production) {
      rc = updateStatisticsTableBVName();
      if (rc.ok()) rc = updateEditionTableBVName();
      if (rc.ok()) rc = updateLogmsgsTableBVName();
      if (!rc.ok()) return rc;
    }
  }

  nameChangedFlag = 0;
  previousName.clear();
  previousStatus = status;
  return KXRC();
}

// ---------------------------------------------------------------------------
// --- Step lists and the atomic flag that InformationResource::update uses ---

KXRC BusinessView::listFirstSourceIR(DIRId& irID) {
  const wchar_t* const method = L"BusinessView::listFirstSourceIR";
  return openStepList(L" WHERE" + dirRelated(L"BV_TO_SourceIR", DIRRelByTarget) + L" order by name",
                      irID, method, KXSTRING(L"Called from ") + method, false);
}

KXRC BusinessView::listFirstTargetIR(InformationResource* targetir) {
  const wchar_t* const method = L"BusinessView::listFirstTargetIR";
  if (targetir == nullptr) return error(3484, method);
  // A join, not a relation sub-select: a step is listed once per table.
  const KXSTRING where = L" , " + dirTableName(L"RELATIONSHIP") +
                         L" WHERE source_zelid = zelid and (relation_name = 'BV_TO_Output_DR' or " +
                         L" relation_name = 'BV_TO_UDPManagedDR')" + L"\t" + L"and " +
                         L"target_zelid in (select target_zelid from " +
                         dirTableName(L"relationship") + L" " +
                         L" where source_zelid = ? and relation_name = 'IR_TO_DR_Rel')";
  return openStepList(where, targetir->getId(), method, method, true);
}

// Atomic unless source and target are one database reached alike.
KXRC BusinessView::atomicFlagNow(const wchar_t* method, KXBOOL& flag) {
  KXRC rc;
  InformationResource* target = getTargetIR(rc);
  if (rc.code == 3713) {
    target = nullptr;
  } else if (!rc.ok()) {
    return rc.addContext(method);
  }
  InformationResource* source = getSourceIR(rc);
  if (rc.code == 3714) {
    source = nullptr;
  } else if (!rc.ok()) {
    return rc.addContext(method);
  }
  const bool sameDatabase = target != nullptr && source != nullptr && commitRowCount == 0 &&
                            target->getSubdbType() == source->getSubdbType() &&
                            target->getDbName() == source->getDbName() &&
                            target->getHostName() == source->getHostName() &&
                            !target->getUseODBCConnectString() &&
                            !source->getUseODBCConnectString();
  flag = sameDatabase ? 0 : 1;
  return KXRC();
}

KXRC BusinessView::adjustAtomicFlag() {
  KXBOOL flag = atomic_flag;
  KXRC rc = atomicFlagNow(L"BusinessView::adjustAtomicFlag", flag);
  if (!rc.ok()) return rc;
  if (flag == atomic_flag) return KXRC();
  atomic_flag = flag;
  atomicFlagGiven = false;
  return update();
}

// --- Step reader that the program instances use ---

AgentSite* BusinessView::getAgentSite(KXRC& rc) {
  if (!storedFlag) {
    rc = error(3104, L"BusinessView::getAgentSite", {L"BusinessView", getName()});
    return nullptr;
  }
  DIRBase* site = collection(BVToAgentSite)->getFirstBase(rc);
  if (!rc.ok()) return nullptr;
  return dynamic_cast<AgentSite*>(site);
}
