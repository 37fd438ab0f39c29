// Processes: groups of steps within a subject area, with the tables their
// steps use, their schedules, the security groups that may work with them
// and the steps started after they succeed or fail (object type 29, one row
// of <prefix>.Process, a graphics block and relationship rows).
//
// A process carries its name into the warehouse's run-time tables (edition,
// logmsgs, statistics): a renamed process rewrites it there, and a step in
// test or production that joins a process takes the process name into its
// run-time rows.
#pragma once

#include <array>
#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "metadata/framework/DIRString.h"

class BVSchedule;
class BusinessView;
class DataResource;
class SecurityGroup;

class Process : public DIRObject<Process> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPPROC";
  // Bytes of the multibyte form, as the columns count them.
  static constexpr size_t contactMax = 64;
  static constexpr size_t subjectNameMax = 80;

  Process();
  ~Process() override;

  // SubjectName, contact, processType.
  static const DIRColumns<Process>& columns();

  KXRC setContact(const KXSTRING& input);
  KXRC setProcessType(KXLONG input);

  KXRC create(const KXBOOL isNew);
  // Rewrites the stored process; a changed name reaches the run-time rows
  // that carry the old one.
  KXRC update();
  KXRC retrieveId(DIRId& ID);
  KXRC retrieve(const KXSTRING& name);
  // Loads the process, first by name, that contains the step; the list
  // stays open while the object lives (there is no next).
  KXRC listFirstByBV(DIRId& bvId);

  // Relations. A step joins one process only (it leaves any other); a step
  // in test or production takes the process name into its run-time rows.
  KXRC addBusinessView(BusinessView* ibv);
  // A table that is related already counts as success.
  KXRC addDataResource(DataResource* idr);
  KXRC insertPostCascadeToBVFail(BusinessView* pcBVP);
  // Started after success alone.
  KXRC insertPostCascadeToBVSuccess(BusinessView* pcBVP);
  // Started after success and after failure: both relations.
  KXRC insertPostCascadeToBVUnconditional(BusinessView* pcBVP);
  KXRC addSecurityGroup(SecurityGroup* isg);
  // Stores the schedule as a new object and makes it one of the process's.
  KXRC createBVSchedule(BVSchedule* newSchedule) const;

  // Sets the process name `newName` in the run-time rows of the step named
  // `StepName`.
  static KXRC updateProcessNameEditions(KXSTRING& newName, KXSTRING& StepName);

  // Row hook: a row read makes the process stored.
  KXRC loadRow(DIRRecord& buffer);

  KXBOOL isStored() const { return storedFlag; }
  KXSTRING getSubjectName() const { return SubjectName; }
  KXSTRING getContact() const { return contact; }
  KXLONG getProcessType() const { return processType; }

  // The relation collections, in constructor order.
  enum Collection : int {
    CollToProcess = 0,  // COLL_TO_Process: the subject area (one)
    ProcessToBV,        // Process_TO_BV: the steps
    ProcessToDR,        // Process_TO_DR: the tables and files
    ProcessToBVPostCas, // Process_TO_BVPOSTCAS: started after success
    ProcessToBVPostCaf, // Process_TO_BVPOSTCAF: started after failure
    ProcessToSchedule,  // Process_TO_BVSchedul: the schedules
    ProcessToSG,        // Process_TO_SG: the security groups
    CollectionCount
  };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }

  DIRBinary graphicsData;  // "graphicsData"

 private:
  void makeCollections();
  // Rewrites the process name in one run-time table: parameters `first`
  // and `second`; no row to change is no failure.
  static KXRC setInRunTimeTable(const KXSTRING& sql, const KXSTRING& first,
                                const KXSTRING& second);
  // Not stored, or no partner: 3104 with the class word and name.
  KXRC notStored(const wchar_t* method) const;

  // Kept as read (there is no setter); empty for a new process.
  KXSTRING SubjectName;
  KXSTRING contact;
  KXLONG processType = 1;
  KXBOOL nameChangedFlag = 0;
  KXBOOL storedFlag = 0;

  std::array<std::unique_ptr<RelationCollectionBase>, CollectionCount> collections;
};
