// BusinessView: a step, one unit of warehouse work that reads source tables
// and fills a target table. One row of <prefix>.BusinessView, eight long
// texts and a byte block, and 34 relation collections.
//
// Construction, the properties and status, the checks, creation, loading by
// name and id, the step lists, the readers of its target and sources, and
// update (with the bookkeeping in the run-time tables that update does).
#pragma once

#include <array>
#include <memory>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "metadata/framework/DIRString.h"

class AgentSite;
class AggreFunc;
class AttributeLink;
class BVAlias;
class BVSchedule;
class DataResource;
class InformationResource;
class Map;
class OLAPCube;
class Process;
class ProgFunc;
class SecurityGroup;
class UDPGrouping;

class BusinessView : public DIRObject<BusinessView> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPBUSV";

  // The status of a step; the row holds its plain text.
  enum statusEnum : int32_t { None = 0, Development = 1, Test = 2, Production = 3 };
  using DNPBehavior = KXINT;
  using SQLWBehavior = KXINT;

  BusinessView();
  ~BusinessView() override;

  // The 32 class columns in statement order (insert and select).
  static const DIRColumns<BusinessView>& columns();
  // The 32 columns that update rewrites.
  static const DIRColumns<BusinessView>& updateColumns();

  // Status texts: "None", "Development", "Test", "Production"; with NLS the
  // configured texts BV_Development, BV_Test, BV_Production (component DDD).
  static statusEnum statusEnumFromString(const KXSTRING& str, const KXBOOL NLS);
  static KXSTRING statusEnumToString(statusEnum status, const KXBOOL NLS);

  statusEnum getStatus() const { return status; }
  KXBOOL isStored() const { return storedFlag; }

  // Setters that take any value (they cannot fail, so they return nothing).
  void setPrimaryKeyNew(const KXBOOL flag) { PrimaryKeyNew = flag; }
  void setCommitDelete(const KXBOOL input) { commitDelete = input; }
  void setCommitRowCount(KXLONG input) { commitRowCount = input; }
  void makePersistent() { persistentFlag = 1; }
  void makeTransient() { persistentFlag = 0; }
  // A flag given so is the one every later write of this object stores;
  // without one, update works it out from the step's databases.
  void makeAtomic() {
    atomic_flag = 1;
    atomicFlagGiven = true;
  }
  void makeComposite() {
    atomic_flag = 0;
    atomicFlagGiven = true;
  }
  bool hasGivenAtomicFlag() const { return atomicFlagGiven; }
  void setSelectDistinct(KXBOOL newflag) { selectDistinct = newflag; }
  void setGroupBy(KXBOOL newflag) { groupBy = newflag; }
  void setHaving(KXBOOL newflag) { having = newflag; }
  void setHasSchedules(KXBOOL iinput) { schedulesFlag = iinput; }
  // A flag given so is written by the next update; otherwise update keeps
  // the row's, which the correlations keep right.
  void setHasMultiDRLink(KXBOOL iinput) {
    multiDRLinkFlag = iinput;
    multiDRLinkGiven = true;
  }
  void setDataNotPresentBehavior(const DNPBehavior newBehavior) { must_have_data = newBehavior; }
  void setSQLWarningBehavior(const SQLWBehavior newBehavior) { SQLWarning = newBehavior; }
  void setByRequestSchedule(KXBOOL parm) { by_req_schedule = parm; }
  // -99: no value of its own, the configured default holds.
  void setRetryInterval(KXLONG input) { BVRetryIntrv = input; }
  void setRetryCount(KXLONG input) { BVRetryCount = input; }
  void setCreateTarTab(KXBOOL input) { createTarTab = input; }
  void setMaxEditions(KXINT newMaxEditions) { max_editions = newMaxEditions; }
  void setAutoGenSelectStmt(KXBOOL input) { AutoGenSelectStmt = input; }
  void setAutoGenCreateStmt(KXBOOL input) { AutoGenCreateStmt = input; }
  void setGrantToPublic(KXBOOL input) { grantToPublic = input; }
  // A type never given (0) is a step of type 2; other values are checked
  // by validateAttributes.
  void setBVType(const KXULONG newType) { bvType = newType == 0 ? 2 : newType; }
  // The status a later update compares with stays until the status changes.
  void setStatus(statusEnum newStatus);
  // A copy of `length` bytes, written by the next create or update.
  void setBLOBDATA(KXLONG length, const void* newBLOBDATA);
  // At most 64 bytes in UTF-8, as the column holds; 3110 keeps the old one.
  KXRC setContact(KXSTRING newContact);

  // Values the step holds for its target table until the table is attached.
  KXBOOL getCreateTarTabBVOnly() const { return createTarTab; }
  KXBOOL getAutoGenCreateStmtBVOnly() const { return AutoGenCreateStmt; }
  KXINT getMaxEditionsBVOnly() const { return max_editions; }
  KXBOOL getGrantToPublicBVOnly() const { return grantToPublic; }

  // Checks of the step's own values: 3801 without a name, 3802 for a step
  // type that is not valid, 3110 for a text longer than its column.
  KXRC validateAttributes();
  // Checks of the step's sources and targets: 3726 schedules on a transient
  // target, 3301 a target that is no warehouse, 3807 a source table outside
  // the source information resource.
  KXRC validateRelationships();

  // Inserts the step's row (a new id when `isNew`), its long description,
  // long texts and byte block; 3105 for a name (or given id) that is taken.
  KXRC create(const KXBOOL isNew);

  // Loading: the row, its texts read again on first use, new collections
  // (a step read again by its own id keeps them).
  KXRC retrieve(const KXSTRING& name);
  KXRC retrieveId(DIRId& id);
  // The step's own create statement ("BVcreate"), generated from the target
  // table first when AutoGenCreateStmt is set.
  KXSTRING getCreateStmtBVOnly(KXRC& rc);
  // The target table's create statement, stored or freshly generated; empty
  // without a target table.
  KXSTRING getCreateStmt(KXRC& rc);
  KXSTRING genAutoCreateStmt(KXRC& rc);
  // Hooks of the row reader: a fetched row makes the step stored, its texts
  // read again and its status the one a later update compares with; a list
  // forgets the row, its texts and its relations before the next.
  KXRC loadRow(DIRRecord& buffer);
  void nextRow();
  void forgetRow();

  // Step lists (3142 at the end). A null key object gives 3106.
  // The children of `parentBV` (BV_TO_ChildBV from it).
  KXRC listFirstChildBV(BusinessView* parentBV);
  // The steps that write the table.
  KXRC listFirstByTargetDR(DataResource* targetDR);
  // The steps that read the table with id `drID`, by name (an empty list
  // keeps its state for listNext to free).
  KXRC listFirstSourceDR(DIRId& drID);
  // The steps that write or manage the table, in the order of the status
  // words (an empty list keeps its state).
  KXRC listFirstByTargetUDP(DataResource* dr);
  // The steps of the process with id `processId`, by name.
  KXRC listFirstByProcess(DIRId& processId);
  // The steps that `process` starts after it succeeds (fails) and not also
  // after the other outcome, and that a program of program number 6
  // populates.
  KXRC listFirstNotificationBVSuccessProcess(Process* process);
  KXRC listFirstNotificationBVFailProcess(Process* process);
  // The same steps that `process` starts after either outcome.
  KXRC listFirstNotificationBVUnconditionalProcess(Process* process);
  KXRC listNext();

  // Retry settings: a step without its own value (-99) takes the configured
  // RETRY_INTERVAL / RETRY_COUNT once; a failed lookup leaves -1 and the
  // lookup's failure (9162, 9163) in rc, which is otherwise left alone.
  KXLONG getRetryInterval(KXRC& rc);
  KXLONG getRetryCount(KXRC& rc);
  // The stored block, read on first use (no bytes on failure, rc set).
  KXLONG getBLOBDATALength(KXRC& rc) { return BLOBDATA.getLength(rc); }
  const unsigned char* getBLOBDATA(KXRC& rc) { return BLOBDATA.getData(rc); }
  // The long texts "BVselect" and "BVfrompart", read on first use.
  KXSTRING getSelectStmt(KXRC& rc) { return selectStmt.getValue(rc); }
  KXSTRING getFromPartOfSelect(KXRC& rc) { return fromPartOfSelect.getValue(rc); }
  // Whether the step has a from part, an empty one included.
  KXBOOL hasFromPartOfSelect(KXRC& rc) {
    fromPartOfSelect.getValue(rc);
    return fromPartOfSelect.hasText();
  }

  // Rewrites the stored step; carries a changed status into the tables it
  // writes or manages and a changed name into its maps and run-time rows.
  KXRC update();

  // Relation readers: the objects belong to the step's collections.
  // The target table; none without one, 3104 when the step is not stored.
  DataResource* getTargetResource(KXRC& rc);
  // BV_TO_TargetIR, else the target table's resource, else that of the
  // first table the step's program manages; 3713 when there is none.
  InformationResource* getTargetIR(KXRC& rc);
  // BV_TO_SourceIR, else the first source table's resource; 3714 when
  // there is none.
  InformationResource* getSourceIR(KXRC& rc);

  // Bookkeeping in the run-time tables.
  KXBOOL checkBVRunning(KXRC& rc);
  KXRC updateEditionTableBVName();
  KXRC updateLogmsgsTableBVName();
  KXRC updateStatisticsTableBVName();

  // The relation collections, in constructor order.
  enum Collection : int {
    BVToBVAlias = 0,
    BVToSchedule,
    BVToInputDR,
    BVToOLAPCube,
    BVToOutputDR,
    BVToMap,
    BVToAttLink,
    BVToAgentSite,
    BVToChildBV,
    BVToParentBV,
    BVPreCascadeFrom,
    BVPreCascadeTo,
    BVPostCascadeFrom,
    BVPostCascadeTo,
    BVPostCasFailFrom,
    BVPostCasFailTo,
    BVToAggregFunc,
    BVToSecurity,
    BVToTrigFunc,
    BVToTriggeredFrom,
    BVToUDPManagedDR,
    BVToSourceIR,
    CollToBV,
    BVToUDPManagedDRC,
    BVToUpdateSG,
    BVToTargetIR,
    BVToTrigFromFail,
    ProcessToBV,
    ProcessToBVPostCas,
    ProcessToBVPostCaf,
    BVNotifyUsers,
    BVNotifyGroups,
    BVToCorrelation,
    BVToHiddenDR,
    CollectionCount
  };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }
  // What each collection is (relation name, direction, partner type,
  // to-one), in Collection order: the constructor makes them from it.
  static const std::array<RelationSpec, CollectionCount>& collectionSpecs();

  // Column members, in column order.
  KXBOOL persistentFlag = 0;
  statusEnum status = Development;
  KXSHORT version = 1;
  KXSTRING contact;
  KXINT max_editions = 0;
  Timestamp create_ts;
  KXBOOL atomic_flag = 0;
  KXBOOL extern_populated = 0;
  DNPBehavior must_have_data = 0;
  KXBOOL by_req_schedule = 0;
  KXBOOL AutoGenSelectStmt = 0;
  KXBOOL grantToPublic = 0;
  KXLONG BVRetryIntrv = 0;
  KXLONG BVRetryCount = 0;
  KXLONG lastColSeqNmCreate = 0;
  KXLONG lastColSeqNmAlter = 0;
  KXBOOL createTarTab = 0;
  KXULONG bvType = 0;
  SQLWBehavior SQLWarning = 0;
  KXBOOL selectDistinct = 0;
  KXBOOL groupBy = 0;
  KXBOOL having = 0;
  KXSTRING EUIJoinXY;
  KXBOOL AutoGenCreateStmt = 0;
  KXBOOL PrimaryKeyNew = 0;
  KXBOOL ForeignKeyNew = 0;
  KXBOOL commitDelete = 0;
  KXLONG commitRowCount = 0;
  KXLONG populationType = 8;
  DIRId ProgFuncId;
  KXBOOL schedulesFlag = 0;
  KXBOOL multiDRLinkFlag = 0;
  bool multiDRLinkGiven = false;  // set by setHasMultiDRLink until an update
  bool atomicFlagGiven = false;   // set by makeAtomic or makeComposite until a row is read

  // Long texts and the byte block, in the order create and update store them.
  DIRString createStmt;        // "BVcreate"
  DIRString selectStmt;        // "BVselect"
  DIRString insertStmt;        // "BVinsert"
  DIRString deleteStmt;        // "BVdelete"
  DIRString alterStmt;         // "BValter"
  DIRString groupByClause;     // "BVgroupBy"
  DIRString EUIJoinXYLong;     // "BVEUIJoinXY"
  DIRBinary BLOBDATA;          // "BLOBDATA"
  DIRString fromPartOfSelect;  // "BVfrompart"

 private:
  friend struct BusinessViewTestAccess;

  // The class columns; update spells three names as its statement does.
  static DIRColumns<BusinessView> describe(bool forUpdate);
  // Stores the long texts and the block that were set (create and update).
  KXRC storeTexts(const KXSTRING& prefix, const wchar_t* selectContext);
  // getSourceIR, and in `fromTable` the source table whose resource it is
  // (null when BV_TO_SourceIR names it).
  // With `read`, a source table's resource that is not in memory is read
  // with its relation row in one statement and held there.
  InformationResource* sourceIR(KXRC& rc, DataResource*& fromTable,
                                std::unique_ptr<InformationResource>* read = nullptr);
  // Deletes the 34 collections and declares them anew, each made when
  // first asked for: most steps use a few of them.
  void makeCollections();
  void markTextsNotLoaded();
  // Reloads with `read`; a row loaded by it gets new collections unless
  // `keepCollections`.
  template <class Read>
  KXRC loadKeeping(bool keepCollections, Read read);
  // Opens a list of the steps that `where` selects by the id `key`.
  KXRC openStepList(const KXSTRING& where, const DIRId& key, const wchar_t* method,
                    const KXSTRING& contextLine, bool closeWhenEmpty);
  KXRC openNotificationList(Process* process, const wchar_t* started, const wchar_t* alsoStarted,
                            bool startedByBoth,
                            const wchar_t* method);
  // The atomic flag that the step's source and target resources call for;
  // a failure to read them gets the context line `method`.
  KXRC atomicFlagNow(const wchar_t* method, KXBOOL& flag);
  static KXRC propagateStatus(DataResource* dr);
  static KXRC renameInTable(const KXSTRING& sql, const KXSTRING& first, const KXSTRING& second,
                            bool stamped = false);

  KXBOOL storedFlag = 0;
  // Set by loadRow: the read in progress loaded a row.
  bool rowLoaded = false;
  // Set while a stored step is read again by its own id.
  bool keepCollectionsOnRead = false;
  KXBOOL nameChangedFlag = 0;
  statusEnum previousStatus = Development;
  KXSTRING previousName;

  std::array<LazyCollection, CollectionCount> collections;

  // --- Step lists and the atomic flag that InformationResource::update uses ---
 public:
  // The steps whose source information resource has the id `irID`, by name
  // (3142 when there is none; the list state stays for listNext to free).
  KXRC listFirstSourceIR(DIRId& irID);
  // The steps that write or manage a table of `targetir`, once per table
  // (3484 for a null resource, 3142 and the list state freed when empty).
  KXRC listFirstTargetIR(InformationResource* targetir);
  // Recomputes atomic_flag from the source and target information resources
  // as they are stored; rewrites the step only when the flag changed.
  KXRC adjustAtomicFlag();

  // --- Step reader that the program instances use ---
 public:
  // The step's agent site (first partner of BV_TO_AgentSite, owned by the
  // collection); none without one. 3104 when the step is not stored.
  AgentSite* getAgentSite(KXRC& rc);

  // --- Relation operations: the step linked to the objects around it ---
  // Every member needs a stored step (3104); a missing partner gives 3106.
 public:
  // The create members store the new part object, then relate it.
  // Without a schedule 3104; sets schedulesFlag and rewrites the step.
  KXRC createBVSchedule(BVSchedule* newSchedule);
  KXRC createMap(Map* newMap);
  // 3705 unless the step is in development or test; a link stored already
  // is only related, under the same rule.
  KXRC createAttributeLink(AttributeLink* newAttrLink);
  KXRC createBVAlias(BVAlias* alias);
  // The step has a program instance that populates it.
  KXBOOL hasUDP(KXRC& rc);
  // Stores the instance of `asscObject` for the step and takes the program's
  // population type; the step is rewritten.
  KXRC createBVAggreFunc(AggreFunc* new_aggref, ProgFunc* asscObject);
  // The step's program joined `group` after the step's instance of it was
  // stored: the step takes what it would have taken with the group known
  // then, and is rewritten. A step run by another program stays.
  KXRC programJoinedGroup(const ProgFunc& program, const UDPGrouping& group);
  // kxpmarlo and the loaders that put the step into production.
  static bool loadsTargetItself(const KXSTRING& programName);
  // Removes the instance; the step goes back to generated SQL (3705 unless
  // in development or test).
  KXRC destroyAggreFunc(AggreFunc* agref);
  // A source table; the steps that write it become children of this one.
  // 3840 for a table outside the step's process.
  KXRC insertSourceResource(DataResource* srcRes);
  KXRC insertHiddenDR(DataResource* dr);
  // Deletes the hidden-table rows; the collections start afresh.
  KXRC removeAllHiddenDRs();
  KXRC insertOLAPCube(OLAPCube* olapCube);
  // The target table (replaces the old one, whose readers lose this step
  // as a child). 3840 for a table outside the step's process.
  KXRC setTargetResource(DataResource* trgtRes);
  KXRC setSourceIR(InformationResource* srcIR);
  KXRC setTargetIR(InformationResource* trIR);
  KXRC insertChildBV(BusinessView* newBV);
  KXRC removeChildBV(BusinessView* oldBV);
  KXRC insertUDPManagedDR(DataResource* newDR);
  KXRC setAgentSite(AgentSite* newagst);
  KXRC insertPostCascadeToBV(BusinessView* pcBVP);
  KXRC insertPostCascadeToBVFail(BusinessView* pcBVP);
  KXRC insertNotificationSecurityGroup(SecurityGroup* srcSecurityGroup);

 private:
  // Check 1 and, with `shortName`, check 2 of the relation members.
  KXRC relationChecks(const wchar_t* method, const void* partner, const wchar_t* shortName);
  // Checks 1 and 2, then addDB of `partner` on `c`.
  KXRC relate(Collection c, DIRBase* partner, const wchar_t* method, const wchar_t* shortName);
  // 3840 when the step belongs to a process that does not hold `dr`.
  KXRC processHolds(DataResource* dr, const wchar_t* method, const wchar_t* shortName);

  // --- Default column maps for a target table without maps ---
 public:
  // One literal map ('0' or 0) for each column of `targetDR` that the step
  // fills itself (no edition column, no ROWID, no default or identity in
  // the create statement), related to the step and to its column. Ids
  // follow the highest map id. A table without such columns is success.
  KXRC createMapsTar(DataResource* targetDR);
  // Whether the column `name` has a definition in `createStatement` that
  // gives it a default or an identity (the database fills it).
  static bool databaseFillsColumn(const KXSTRING& createStatement, const KXSTRING& name);

  // --- Multi-table flag kept in step with the correlations ---
 public:
  // Recomputes multiDRLinkFlag from the step's correlations (set while two
  // or more of them name the same source table) and writes it into the
  // step's row alone. A correlation that is deleted, or related to a step
  // and a table, does this for its step.
  KXRC refreshMultiDRLinkFlag();
  // The same for the step with id `stepId`, without loading it; `flag` is
  // the value written.
  static KXRC refreshMultiDRLinkFlagOf(const DIRId& stepId, KXBOOL& flag);
  // Writes `flag` into the row of the step with id `stepId` alone.
  static KXRC writeMultiDRLinkFlagOf(const DIRId& stepId, KXBOOL flag);
};
