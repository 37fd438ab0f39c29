// Subject areas: groups of processes and steps, with the security groups
// that may work with them (object type 26, one row of <prefix>.Subject and
// relationship rows).
#pragma once

#include <array>
#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

class Process;
class SecurityGroup;

class Subject : public DIRObject<Subject> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPSUBJ";
  // Bytes of the multibyte form, as the column counts them.
  static constexpr size_t contactMax = 64;

  Subject();
  ~Subject() override;

  // contact.
  static const DIRColumns<Subject>& columns();

  KXRC setContact(const KXSTRING& input);

  KXRC create(const KXBOOL isNew);
  KXRC update();
  KXRC retrieveId(DIRId& ID);
  KXRC retrieve(const KXSTRING& name);
  // Loads the subject area that holds the process (a process is in one at
  // most); 3142 when none does.
  KXRC listFirstByProcess(DIRId& processId);

  KXRC addSecurityGroup(SecurityGroup* secGrp);
  // A process belongs to one subject area: it leaves any other.
  KXRC addProcess(Process* process);

  // Row hook: a row read makes the subject area stored.
  KXRC loadRow(DIRRecord& buffer);

  KXBOOL isStored() const { return storedFlag; }
  KXSTRING getContact() const { return contact; }

  // The relation collections, in constructor order.
  enum Collection : int {
    CollToSG = 0,  // COLL_TO_SG: the security groups
    CollToBV,      // COLL_TO_BV: the steps
    CollToProcess, // COLL_TO_Process: the processes
    CollectionCount
  };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }

 private:
  void makeCollections();

  KXSTRING contact;
  KXBOOL storedFlag = 0;

  std::array<std::unique_ptr<RelationCollectionBase>, CollectionCount> collections;
};
