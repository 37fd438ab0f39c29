// Small pieces shared by the builders of users, programs, security groups,
// agent sites, program parameters and program groups; the typed access to
// their objects is shared by every builder.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_set>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/MSGFRAME.h"
#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"
#include "tagimport/EUIKXOBJ.h"
#include "tag/KeyTable.h"
#include "tag/PropertyTable.h"
#include "tag/TAGPARMS.h"
#include "tag/Vocabulary.h"

class BusinessView;
class ImportRun;
class ProgParm;
class ProgFunc;
class UDPBaseFunc;
class UDPGrouping;

namespace impbld {

// The module that the import object's and every builder's error records
// name.
inline const wchar_t* const kSource = L"EUIKXOBJ";

// The value with the quoted parentheses turned back.
inline KXSTRING text(const Euit_Parm& p) {
  KXSTRING v = p.getValue();
  return unquote_parens(v);
}

// A key value read as the list reads it (13233 when missing), quoted
// parentheses turned back.
inline KXSTRING keyText(const Euit_ParmList& key, const wchar_t* name) {
  KXSTRING v = key.getValue(name);
  return unquote_parens(v);
}

// The value read as a decimal number (parm_number): beyond 32 bits it is
// refused with 13241 naming the parameter.
inline KXLONG number(const Euit_Parm& p) { return parm_number(p, kSource); }

using tagrc::check;

// NAME, SHRTDESC or LONGDESC where the object's type keeps it
// (KX_TypeBuilder::described): true when `p` was one it keeps. An empty
// description leaves the text the object has. A type whose NAME means more
// reads it before.
inline bool setDescribed(const KX_Obj& self, DIRBase& obj, const Euit_Parm& p) {
  const KXSTRING& name = p.nameRef();
  if (!kx_describes(self.described, name)) return false;
  if (name == tagkey::kName) {
    check(obj.setName(text(p)));
  } else if (!p.valueRef().empty()) {
    if (name == tagprop::kShortDescription)
      check(obj.setShortDescription(text(p)));
    else
      obj.longDescription.setValue(text(p));
  }
  return true;
}

// An object as a message names it: its keyword and its key as the tag file
// gives them ("ZELPROGF NAME(P1)").
inline KXSTRING objectWords(KXINT type, const Euit_ParmList& key) {
  KXSTRING text = objtype_to_keyword(type) + L" " + key.toString();
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return text;
}

// Inserts a new object, updates a stored one.
template <class T>
void insertOrUpdate(T& object, KXBOOL isNew) {
  check(isNew ? object.create(1) : object.update());
}

// A link that is there already counts as made.
inline bool linkMade(const KXRC& rc) {
  return rc.ok() || rc.nativeCode == -803 || rc.code == kAlreadyRelated;
}
inline void checkLink(const KXRC& rc) {
  if (!linkMade(rc)) throw rc;
}

// The metadata object of a lookup that finds or makes it: `found` tells
// which; a failure other than not found is thrown.
template <class T>
T* lookedUp(std::unique_ptr<T> object, const KXRC& rc, KXBOOL& found) {
  if (rc.ok()) {
    found = 1;
  } else if (DIRBase::isNotFound(rc)) {
    found = 0;
    object = std::make_unique<T>();
  } else {
    throw rc;
  }
  return object.release();
}

// The obtain function of a type whose objects are always new: a tagset
// defines them, none is looked up.
template <class T>
DIRBase* alwaysNew(ImportRun&, const Euit_ParmList&, KXBOOL, KXBOOL& found) {
  found = 0;
  return new T();
}

// A builder's own object (or a target whose type the handler has checked)
// as its type's class. The imported-object list made it with that type's
// obtain function, so another class is a fault of the import: 13228,
// never used as the class.
template <class T>
T* typed(DIRBase* object) {
  T* typedObject = dynamic_cast<T*>(object);
  if (typedObject == nullptr) throw kx_not_of_class(object, typeid(T));
  return typedObject;
}

// The store handler of a type that needs nothing more.
template <class T>
void storeObject(KX_Obj&, DIRBase*& dirObj, KXBOOL isNew) {
  insertOrUpdate(*typed<T>(dirObj), isNew);
}

// The target's object as the class a handler takes; a target of another
// type or class is refused (13227), never used as one.
template <class T>
T* targetAs(KX_Obj& source, KX_Obj& target, DIRBase::objectType type, const wchar_t* method) {
  T* object = target.objType == type ? dynamic_cast<T*>(target.dirObj) : nullptr;
  if (object == nullptr) throw kx_wrong_target(source, target, method);
  return object;
}

// Stored passwords of program parameters. An owner imported again (a
// program, or a step's program instance) gets its parameters anew from the
// tag file, which carries no password: before its stored parameters go,
// their passwords are kept here, under the owner's type and name (a
// program's name, an instance's unique key).
void keepStoredPasswords(ImportRun& run, UDPBaseFunc& owner, const KXSTRING& ownerName);
// A new parameter linked to its owner takes the kept password of the owner's
// stored parameter of its name (and order number, where several share the
// name): a password-type parameter whose tagset gave no PRMDATA takes the
// whole value, any other one the password parts its value left empty.
void restoreStoredPassword(ImportRun& run, ProgParm& parm, DIRBase::objectType ownerType,
                           const KXSTRING& ownerName);

// A parameter of an owner (a program or an instance) that a relation stored
// before a restart, held empty to its first use: the link notes the owner's
// entry. At that use (KX_TypeBuilder::findLeft) the entry takes the owner's
// stored parameter of its order, the owner's row found then; false where
// the owner holds none, or no relation there stored it. The owner's
// parameters are read once a transaction.
void parmPassedOver(KX_Link& link);
bool findPassedOverParm(ImportRun& run, Euit_ListEntry& parm);

// Before `parm` joins `owner` (a program or an instance): a stored parameter
// of its order that the run before a restart stored after the restart
// checkpoint goes, the file's taking its place (LaterRows.h).
void dropLaterParmOfOrder(ImportRun& run, UDPBaseFunc& owner, const ProgParm& parm);

// A step's relation to its program instance, stored now or passed over by a
// restart: the step is noted under its program's entry. A program that
// joins a group later in the file then gives those steps the group's
// values, as the group known at the relation would have.
void noteStepOfProgram(KX_Link& stepToInstance);
void programJoinedGroup(ImportRun& run, const Euit_ListEntry* programEntry,
                        const ProgFunc& program, const UDPGrouping& group);

// The stored attribute links that entries of the file took, and those the
// run made, by id: each row goes to one entry.
struct TakenLinks {
  std::unordered_set<std::string> ids;
};

// An attribute link that its own tagset stored before a restart and a
// relation there linked to `owner` (a step or a star schema): the entry
// takes the owner's stored link of its name from `links`, the owner's links
// read once a transaction; false where the owner holds none left.
bool takeStoredOwnersLink(ImportRun& run, Euit_ListEntry& entry, const DIRBase& owner,
                          RelationCollectionBase& links);
// A link that a restart passed over with a column relation and found no
// row for, named by the step's relation after the checkpoint: the entry
// takes the step's stored link of its name on that column that no entry
// took (the later commit of the run before linked it to the step, and its
// row keeps what the part passed over gave it); false where there is none.
bool takeStepsLinkOnItsColumn(ImportRun& run, Euit_ListEntry& entry, BusinessView& step);
template <class Owner>
bool takeOwnersLink(ImportRun& run, Euit_ListEntry& entry, Owner& owner,
                    RelationCollectionBase& links) {
  return owner.isStored() && takeStoredOwnersLink(run, entry, owner, links);
}

// A parameter linked to a program by the link: its checkpoint checks its
// order number and names the program's line as the program's check does.
void parmLinkedToProgram(KX_Link& link, const ProgParm& parm);

}  // namespace impbld
