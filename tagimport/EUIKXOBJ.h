// The import object: one per tagset side. It knows no metadata class; the
// builders of the object types (one per type, declared in
// tagimport/BuilderTable.h) supply everything type-specific: how the
// imported-object list finds or makes the metadata object of a key, which
// parameters form the key, how a property is applied, how the object is
// stored, how it links to a target, and what a commit checkpoint validates.
// A run asks its own builder table (ImportRun::builders), a copy of the
// import's constant one.
//
// A relation (KX_Obj::add_relation) runs the same steps for every type and
// asks the source's builder at three points:
//   resolveTarget  how the target is found in the imported-object list (as
//                  its definer or as a reference) and what it brings along
//                  (KX_Link::targetAssoc); null or 0: a reference with its
//                  own entry's associated object;
//   storesChildren the source's addRel handler stores a new target itself;
//   afterLink      what the list notes once the addRel handler linked them.
// A relation object takes these hooks from the type whose handlers it uses
// (storesChildren excepted), and a relation keyword that may stand as a
// relation's TARGETYPE says so (KX_RelationBuilder::asTarget). For the log
// of an OBJINST tagset the builder names the parameter that holds a password
// beyond those whose name says so (secretParm).
//
// How a builder plugs in (docs/programs-inside.md describes the whole path):
//
//   // tagimport/DatabaseBuilder.cpp (say): the fields it needs, by name
//   KX_TypeBuilder database_builder() {
//     KX_TypeBuilder b(DIRBase::InformationResourceType, &database_obtain);
//     b.checkpoint = &database_checkpoint;
//     b.set = &database_set;
//     b.key = &tagkey::keyParm<tagcode::kDatabase>;
//     b.store = &database_store;
//     b.addRel = &database_addRel;
//     b.storedByValidate = 1;
//     b.storesChildren = 1;
//     return b;
//   }
//
//   // tagimport/BuilderTable.h: its declaration; tagimport/BuilderTable.cpp: one
//   // line in the default table
//   t.put(database_builder());
//
// Relation keywords (BVPARENT, MAPPCOL, ...) have a KX_RelationBuilder made
// and put the same way. The hooks a builder leaves out are null: only the
// builders with a rule name them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "metadata/framework/DDDPDIRO.h"
#include "runtime/KXRC.h"
#include "tag/TAGPARMS.h"

class Euit_List;
class ImportRun;
class KX_Obj;
struct Euit_ListEntry;
struct KX_Link;

// Applies one property of an OBJINST tagset to the metadata object in
// `dirObj` (the import object's slot). Failures are thrown as KXRC.
using KX_SetHandler = void (*)(KX_Obj& self, DIRBase*& dirObj, const Euit_Parm& parm);
// True when the parameter belongs to the type's identifying key.
// The builders' handlers ask the key table (tagkey::keyParm, KeyTable.h).
using KX_KeyHandler = KXBOOL (*)(const Euit_Parm& parm);
// Inserts (isNew) or updates the metadata object. Failures are thrown; one
// thrown as kx_store_failed reads as the object not stored (13223).
using KX_StoreHandler = void (*)(KX_Obj& self, DIRBase*& dirObj, KXBOOL isNew);
// Links the source's metadata object (link.source.dirObj) to the target's
// (link.target.dirObj, already resolved through the imported-object list),
// with what the target brings along (link.targetAssoc). A target of a type
// the handler does not take ends with kx_wrong_target (13227). Failures are
// thrown.
using KX_AddRelHandler = void (*)(KX_Link& link);

// The imported-object list's way to the metadata object of a key. Returns a
// new object of the type's class that the list keeps from then on, and
// `found` = 1 when it was loaded from the control database (0: constructed,
// not stored). Key values are read with Euit_ParmList::getValue (13233 when
// missing) and, unless the type says otherwise, unquote_parens. A lookup
// that fails other than with not found (3142) is thrown. A step or program
// found with `defining` set is prepared for its re-import here.
using KX_ObtainFn = DIRBase* (*)(ImportRun& run, const Euit_ParmList& key, KXBOOL defining,
                                  KXBOOL& found);
// What a commit checkpoint validates for an entry not validated yet; the
// failure is thrown.
using KX_CheckpointFn = void (*)(ImportRun& run, Euit_ListEntry& entry);
// What an object holds beyond its row that the builders still go by (a
// value the file gave, which later writes keep), as a few bits: the list
// keeps them in the entry of an object it lets go after a commit and gives
// them back to the object it reads again by its id.
using KX_KeepFn = uint8_t (*)(const DIRBase& object);
using KX_TakeBackFn = void (*)(DIRBase& object, uint8_t kept);

// What the link hooks of a relation work with: both sides, the list and
// their entries in it (null when there is none).
struct KX_Link {
  KX_Obj& source;
  KX_Obj& target;
  Euit_List& list;
  Euit_ListEntry* sourceEntry = nullptr;
  Euit_ListEntry* targetEntry = nullptr;
  // What the target brings along for the source's addRel handler: its
  // entry's associated object, or what the source's resolveTarget gave it
  // (a handler may change it for the afterLink hook).
  DIRBase* targetAssoc = nullptr;
  // Sets target.dirObj to the list's object of the target's key and finds
  // its entry: `defining` as the object's definer, for a type that may not
  // be named before the tag file defines it (no 13230), else as a reference.
  void resolve(KXBOOL defining);
};
// Resolves a relation's target (link.resolve) and sets what it brings along
// (link.targetAssoc) for the source's addRel handler; 0 when the target is
// left to the usual way (a reference, with its own entry's associated
// object).
using KX_ResolveTargetFn = KXBOOL (*)(KX_Link& link);
// What the list notes after the source's addRel handler linked the target
// (the entries are found again first).
using KX_AfterLinkFn = void (*)(KX_Link& link);
// The parameter of an OBJINST tagset whose whole value is a password
// besides those whose name says so, or null; `known` is the object the
// list already holds for the tagset's key (null when none).
using KX_SecretParmFn = const wchar_t* (*)(const Euit_ParmList& parms, const DIRBase* known);

// Which of NAME, SHRTDESC and LONGDESC a type's objects keep beside its key
// and its property table. Its set handler applies the descriptions through
// impbld::setDescribed, and the import warns of one the type does not keep.
enum class KX_Described { None, Name, NameShort, All };
// Whether the type keeps a parameter of this name by its description kind.
bool kx_describes(KX_Described described, const KXSTRING& name);
// Whether a type's property table has a parameter of this name.
using KX_PropertyFn = bool (*)(const KXSTRING& name);

// Everything the import needs of one object type: the type and its obtain
// function, the rest set by name where the type has it.
struct KX_TypeBuilder {
  KX_TypeBuilder(DIRBase::objectType type, KX_ObtainFn obtain) : type(type), obtain(obtain) {}

  DIRBase::objectType type;
  KX_ObtainFn obtain;
  KXBOOL referenceNeedsDefinition = 0;   // a relation may name it only once defined (13230)
  KX_CheckpointFn checkpoint = nullptr;  // may be null: nothing to validate
  KX_SetHandler set = nullptr;           // may be null (no property is applied)
  KX_KeyHandler key = nullptr;           // may be null (no key parameter)
  KX_StoreHandler store = nullptr;       // may be null: stored by its parent's relation handler
  KX_AddRelHandler addRel = nullptr;     // may be null: the type is no relation source (13227)
  KXBOOL storedByValidate = 0;           // an OBJINST tagset stores it at once
  KX_ResolveTargetFn resolveTarget = nullptr;  // may be null: targets are references
  KX_AfterLinkFn afterLink = nullptr;          // may be null: nothing to note
  KXBOOL storesChildren = 0;                   // its addRel handler stores a new target itself
  KX_SecretParmFn secretParm = nullptr;        // may be null: only named passwords
  KXBOOL releasedAtCommit = 0;                 // the list lets its stored objects go after a commit
  // With releasedAtCommit, may be null (the row is all its objects hold):
  // what the list keeps of one let go and gives back once it is read again.
  KX_KeepFn keepOverRelease = nullptr;
  KX_TakeBackFn takeBack = nullptr;
  KX_Described described = KX_Described::All;  // the descriptions it keeps
  KX_PropertyFn property = nullptr;            // may be null: no property table
  // What a relation from an object of this type that a restart passed over
  // leaves behind, in place of its addRel handler: the entries of the
  // objects the handler stored take their rows as the interrupted run
  // committed them (one known only by the file's own id through the source
  // that holds it). May be null: nothing to find.
  KX_AddRelHandler passedOver = nullptr;
  // Its obtain function finds the stored row by the key alone: a restart
  // refuses to go on where the part it passes over stored an object of
  // this type that the control database does not hold.
  KXBOOL foundByKey = 0;
  // Where set, a restart that passes over the object's definition takes
  // this empty object and leaves finding its row to the object's first use
  // after the restart checkpoint (Euit_List::get): the part passed over
  // costs no read per object. Its obtain function must do nothing else for
  // a definition passed over that a later use cannot do.
  DIRBase* (*blank)() = nullptr;
  // With blank, for an object found through its owner rather than by its
  // key (a key through its table): at the object's first use it gives the
  // entry the stored row (Euit_List::rebind), or leaves it the empty object
  // where its owner holds none. False: the object is not stored (a
  // restart refuses one that part stored, see missingRefuses).
  bool (*findLeft)(ImportRun& run, Euit_ListEntry& entry) = nullptr;
  // With findLeft: a restart refuses to go on where the part it passes over
  // stored one whose row its owner does not hold, as for one found by its
  // key (foundByKey).
  KXBOOL missingRefuses = 0;
  // Links to objects of this type change nothing its checkpoint looks at:
  // a committed object linked so is not checked again for it.
  DIRBase::objectType uncheckedLinks = DIRBase::NoType;
};

// What builders leave to be settled once the part of the file that a
// restart passes over is read whole: rows found as the control database
// holds them at the restart checkpoint. Each function is called once, in
// the order first noted.
struct KX_AtRestart {
  std::vector<void (*)(ImportRun& run)> settle;
};

// A relation keyword (code 0x81 to 0x95): its source is an object of
// `handlersOf`, whose set and key handlers (and store handler when
// `withStore`) the relation object takes; `objType` is the type it reports
// (0 for the attribute-link columns). A relation tagset whose TARGETYPE
// names a relation keyword is passed over unless its builder says
// `asTarget`.
struct KX_RelationBuilder {
  KX_RelationBuilder(KXINT relCode, DIRBase::objectType handlersOf, KX_AddRelHandler addRel)
      : relCode(relCode), objType(handlersOf), handlersOf(handlersOf), addRel(addRel) {}

  KXINT relCode;
  DIRBase::objectType objType;  // its source's type unless set
  DIRBase::objectType handlersOf;
  KX_AddRelHandler addRel;
  KXBOOL withStore = 0;
  KXBOOL asTarget = 0;
  // Relation objects of one owner's key that each bring their own partner
  // (a key map's MAPPCOL and MAPFCOL columns) keep it on their own side of
  // the owner's entry (Euit_List::associate).
  KXINT assocSide = 0;
};

// The builders a run uses, one per object type and relation code. The
// import's own table is constant; a run works with a copy of it, in which a
// test puts builders of its own.
class KX_Builders {
 public:
  // The import's builders (tagimport/BuilderTable.cpp), made once.
  static const KX_Builders& defaults();

  // Puts the builder in place of the one of its type (relation code).
  void put(const KX_TypeBuilder& builder);
  void put(const KX_RelationBuilder& builder);
  // The builder of a type (relation code), or null.
  const KX_TypeBuilder* type(KXINT type) const;
  const KX_RelationBuilder* relation(KXINT relCode) const;
  // Whether a builder of any type takes `name` as a property.
  bool takenByAnyType(const KXSTRING& name) const;

 private:
  std::map<KXINT, KX_TypeBuilder> types;
  std::map<KXINT, KX_RelationBuilder> relations;
};

// The error records of the builders: set_import_error with the builder's
// module and method, thrown by the caller.
KXRC kx_import_error(KXINT code, const KXSTRING& source, const KXSTRING& method,
                     std::initializer_list<KXSTRING> tokens = {});
// 13227: the relation's target type is not one the source's handler takes
// (tokens: class names of the source's and the target's types).
KXRC kx_wrong_target(const KX_Obj& source, const KX_Obj& target, const KXSTRING& method);
// A child that a relation of its parent names before the tag file defines
// it, and that the control database does not hold, cannot be stored there:
// 13231 naming the child (its keyword and key), raised for `method`.
void kx_require_defined(const KX_Obj& child, const KXSTRING& method);
// 13346: the part of the file that a restart passes over stored the
// entry's object, and the control database does not hold it; named by its
// keyword and key, with the line of its definition (else the line in hand).
// An object of a type whose row a restart finds only at its first use
// (KX_TypeBuilder::blank) stored before `entry` and missing too is named
// in its place.
[[noreturn]] void kx_refuse_restart(ImportRun& run, const Euit_ListEntry& entry);
// 13228: a handler was given an object of another class than the one its
// type's obtain function makes (tokens: the object's class, or "no
// object", and the class wanted). A fault of the import itself.
KXRC kx_not_of_class(const DIRBase* object, const std::type_info& wanted);
// 13223 naming the object by its tag keyword and key, with the store's
// cause (its SQLSTATE and driver text, else its own message) and the
// cause's record in the context trail.
KXRC kx_store_failed(const KX_Obj& object, const KXRC& cause);

// A side-file reference of an OBJINST tagset: a length and a file number,
// given in either order (euikx::sideFileParm gathers them).
struct KX_SideFile {
  const wchar_t* lengthName = nullptr;  // the pair's keywords, once one is met
  const wchar_t* numberName = nullptr;
  bool lengthGiven = false;
  bool numberGiven = false;
  KXINT length = 0;
  KXSTRING lengthValue;
  KXSTRING number;
};

class KX_Obj {
 public:
  // Object form, for a tagset of `run`; a type without a registered
  // builder throws 13220.
  KX_Obj(ImportRun& run, DIRBase::objectType dddobj);
  // Relation form (0x81 to 0x95); a code without a builder throws 13220.
  static std::unique_ptr<KX_Obj> forRelation(ImportRun& run, KXINT relobj);
  KX_Obj(const KX_Obj&) = delete;
  KX_Obj& operator=(const KX_Obj&) = delete;
  ~KX_Obj();

  void add_key_parm(const Euit_Parm& parm);
  void append_key_parm(const Euit_Parm& parm);
  Euit_ParmList getKeyParms() const { return keyParms; }
  const Euit_ParmList& keys() const { return keyParms; }

  // Applies one property; `secretValue` says that its value is a password
  // that no message may show.
  void set_attribute(const Euit_Parm& parm, bool secretValue = false);
  // Whether the property that set_attribute applies is a password (for the
  // set handler).
  bool settingSecret() const { return settingSecret_; }
  // Stores the object when its type is stored by its OBJINST tagset: the
  // result of store_obj, or success. A side-file reference left with its
  // number and no length throws 13254, one with a length and no number
  // 13256.
  KXRC validate();
  // Inserts a new object, updates one to update (the store handler's
  // failures are thrown). One only referred to and not in the control
  // database is 13224, returned: an OBJINST tagset's result.
  KXRC store_obj();
  void add_relation(KX_Obj& target);

  // The type whose entry the object has in the imported-object list: its
  // own, or for a relation object the relation's owner type.
  DIRBase::objectType listType() const;
  // The run whose tagset the object is of.
  ImportRun& run() const { return run_; }
  // The keyword that the log shows for the object.
  KXSTRING typeText() const;
  // The line of the object's first key parameter (0: none read from a
  // file).
  size_t keyLine() const { return firstKeyLine; }
  // The key parameters as the log shows them ("NAME(A) DBNAME(B)").
  KXSTRING keyText() const;
  // The object's type as the tag file names it (DATABASE, TABLES, ...), for
  // the messages that a user reads beside the tag file.
  KXSTRING tagKeyword() const;
  // 13224 naming the object by its tag keyword and key: referred to, but
  // neither defined in the tag file nor found in the control database.
  KXRC notFound(const KXSTRING& method) const;
  // A failure of the metadata classes about this object or `partner` in
  // the tag file's words (in_tag_words): where its message names one of
  // them by class and name, by keyword and key.
  void inTagWords(KXRC& rc, const KX_Obj* partner) const;

  // Read and written directly by the builders.
  KXBOOL isRelation = 0;
  DIRBase::objectType objType = DIRBase::NoType;
  KXINT relType = 0;
  DIRBase* dirObj = nullptr;  // owned by the imported-object list
  KXINT importState = 0;
  KX_SideFile sideFile;
  // Every parameter of the tagset being applied, for a property whose check
  // depends on another the tagset gives later (null when none).
  const Euit_ParmList* tagsetParms = nullptr;

  KX_SetHandler setHandler = nullptr;
  KX_KeyHandler keyHandler = nullptr;
  KX_AddRelHandler addRelHandler = nullptr;
  KX_AddRelHandler passedOverHook = nullptr;
  KX_StoreHandler storeHandler = nullptr;
  KXBOOL storedByValidate = 0;
  KX_ResolveTargetFn resolveTargetHook = nullptr;
  KX_AfterLinkFn afterLinkHook = nullptr;
  KXBOOL storesChildren = 0;
  KXBOOL foundByKey = 0;
  KX_Described described = KX_Described::All;
  // The side of its entry's associated objects that a relation object
  // keeps its partner on (KX_RelationBuilder::assocSide).
  KXINT assocSide = 0;

 private:
  explicit KX_Obj(ImportRun& run) : run_(run) {}
  // What add_relation leaves of a relation that a restart passed over:
  // the list's side of it, with no row written.
  void passOver(KX_Link& link);
  // A restart passes over the store of `entry`'s object, which the run
  // before it committed: one that the control database does not hold
  // (found by its key, and not found) refuses the restart (13346).
  void passOverStore(const Euit_ListEntry& entry, KXBOOL byKey) const;
  // store_obj, giving the object's entry in the list (null when none).
  KXRC store_obj(Euit_ListEntry*& entry);
  ImportRun& run_;
  bool settingSecret_ = false;
  Euit_ParmList keyParms;
  size_t firstKeyLine = 0;
};
