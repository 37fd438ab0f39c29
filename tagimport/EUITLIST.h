// The imported-object list: one entry per (object type, key) that the tag
// file defined or referred to, with its metadata object, import state,
// associated object and key-map list. Entries are found by their key in
// constant time: a hash index over the key's parameters taken as a set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "metadata/framework/DDDPDIRO.h"
#include "tagimport/EUITAGS.h"
#include "tag/TAGPARMS.h"

class ImportRun;
class KeyMap;

struct Euit_ListEntry {
  enum State : KXINT {
    Undefined = 0,  // only referred to, not in the control database
    New = 1,        // defined, to be created
    Stored = 2,     // in the control database (found and referred to, or stored by this run)
    ToUpdate = 3,   // found and defined, to be updated
  };
  // A checkpoint commits what is stored and changes no state: an object
  // defined and not stored yet waits, with its properties, for the relation
  // that stores it, on whichever side of any checkpoint that stands.

  // A file of many tables keeps one entry per table, column, key and key
  // map to the end of the run: the fields are ordered so that none pads,
  // and what only keys use is kept apart.
  DIRBase::objectType objType = DIRBase::NoType;
  KXINT state = Undefined;
  // Null while the entry is released (see Euit_List::held).
  DIRBase* dirObj = nullptr;
  // An object outside the list as it is; one of the list's is set and read
  // through Euit_List::associate and Euit_List::assocOf.
  DIRBase* assocObj = nullptr;
  // Emptied when the entry is released: the index keeps its key.
  Euit_ParmList keyParms;
  // Owned by the entry; null until Euit_List::keyMapsOf or addKeyMap.
  KXLIST<KeyMap*>* keyMapList = nullptr;
  // The tag file line of the OBJINST tagset that defined the object; 0
  // while no tagset did.
  size_t definedAt = 0;
  // The line of the last relation that linked a partner to the object: a
  // refusal of an object the file does not define names it.
  size_t linkedAt = 0;

  // The object was let go after its commit and is read again by its id
  // when a later tagset needs it.
  bool isReleased() const { return released; }
  // Its row, as the run last stored or found it, is committed: a New or
  // ToUpdate entry never is.
  bool isCommitted() const { return committed; }
  // Defined in the part a restart passed over and held as an empty object
  // (KX_TypeBuilder::blank): its row is found at its first use after the
  // restart checkpoint (Euit_List::find and held).
  bool isLeftToUse() const { return leftToUse; }
  // Left to its first use so while that part only named it: it was there
  // for the run before, and one missing at that use is missing as a
  // reference of one run is (Undefined), not a refused restart.
  bool isOnlyNamedThere() const { return onlyNamed; }
  // Its row was in the control database when the run first asked for it
  // (or, in a restart, stored by the part passed over): a run before may
  // have left rows on it.
  bool wasThere() const { return foundThere; }
  // Changes when the entry takes another object in place of the one it
  // held (Euit_List::redefine, Euit_List::rebind), not when a released
  // object is read again: what a builder notes of an object by its entry
  // holds while this stays.
  size_t objectsTaken() const { return taken; }

  Euit_ListEntry();
  ~Euit_ListEntry();
  Euit_ListEntry(const Euit_ListEntry&) = delete;
  Euit_ListEntry& operator=(const Euit_ListEntry&) = delete;

 private:
  friend class Euit_List;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  // Places in the list as entries keep them: memory ends long before 2^32
  // entries.
  using Place = uint32_t;
  static constexpr Place kNoPlace = static_cast<Place>(-1);
  struct KeyMaps {
    KXLIST<KeyMap*> held;          // keyMapList points here
    std::vector<size_t> at;        // the entries of the key maps in keyMapList
    size_t builtAt = 0;            // Euit_List's rebinds when `held` was read
  };
  KeyMaps& keyMaps();
  std::unique_ptr<KeyMaps> maps;
  std::unique_ptr<DIRBase> own;  // the object the list made or read for the entry
  size_t checkedIn = kNone;      // the transaction that found its row still there
  Place position = 0;
  Place assocAt = kNoPlace;      // the entry whose object assocObj is
  // The names the run knows the object by while released, in UTF-8, in the
  // list's texts.
  std::string_view storedNames;
  DIRId storedId;                // the object's id, kept while released
  bool released = false;
  bool committed = false;
  bool linked = false;           // noted in the list's links since the last commit
  bool changed = false;          // committed, and changed by a relation since
  bool storedLate = false;       // stored since the last commit, made before it
  bool leftToUse = false;        // see isLeftToUse
  bool onlyNamed = false;        // see isOnlyNamedThere
  bool foundThere = false;       // see wasThere
  uint16_t taken = 0;            // objectsTaken, in what would be padding
  uint8_t kept = 0;              // its builder's keepOverRelease while released
};

// Held by the run (ImportRun::objects), whose builders it asks for the
// objects it does not hold yet.
class Euit_List {
 public:
  explicit Euit_List(ImportRun& run) : run(run) {}
  Euit_List(const Euit_List&) = delete;
  Euit_List& operator=(const Euit_List&) = delete;

  // The first entry, in creation order, of that type whose key equals `key`
  // by Euit_ParmList::operator==; null when none.
  Euit_ListEntry* find(KXINT type, const Euit_ParmList& key) const;
  // The metadata object of (type, key), making the entry when there is
  // none; null (and no entry) for a type without a builder. Thrown: 13230
  // for a reference to an object that must be defined first, the builder's
  // lookup failures.
  DIRBase* get(KXINT type, const Euit_ParmList& key, KXBOOL defining);
  // The same, and in `entry` what find gives for the key right after (null
  // when none): one look-up where a caller needs both.
  DIRBase* get(KXINT type, const Euit_ParmList& key, KXBOOL defining, Euit_ListEntry*& entry);
  // Whether (type, key) names a table or column of a database whose type
  // folds names: its schema, table and column names are then one key in
  // any case, as the database stores them.
  bool foldsNames(KXINT type, const Euit_ParmList& key) const;
  // The entry's state, -1 when there is none.
  KXINT state(KXINT type, const Euit_ParmList& key) const;
  // The first definition of an object the list holds only because a
  // relation named it, found in the control database or stored since: the
  // object is obtained again as its definer, as a definition after a
  // restart obtains it, and is to be updated. The object held before stays
  // until reset (others may point to it). Not for a released entry: one
  // whose own tagset stores it is not released before its definition.
  void redefine(Euit_ListEntry& entry);
  // 1 or 3 becomes 2, checked and committed at the next checkpoint; other
  // states throw 13232; no entry: nothing.
  void setCreatedFlag(KXINT type, const Euit_ParmList& key);
  void setCreatedFlag(Euit_ListEntry& entry);
  [[noreturn]] static void error1(KXINT type, const Euit_ParmList& key);

  // A commit checkpoint in two halves around the run's commit: validate
  // checks the entries stored or found since the last one (and those changed
  // since their commit), failures thrown; committed marks them committed
  // and lets go what is released at a commit. Entries defined and not
  // stored are neither: they wait for their relation.
  void validate();
  void committed();

  // A committed entry that a relation to an object of type `linked` changed
  // is validated again at the next checkpoint, as a new one is, unless its
  // builder's checkpoint does not look at such links.
  void noteChanged(Euit_ListEntry& entry, DIRBase::objectType linked);

  // Drops every entry (the metadata objects stay until reset).
  void empty();
  // Drops entries and metadata objects: back to a new list.
  void reset();

  // Of the objects left to their first use (isLeftToUse) of types found by
  // their key that the part a restart passed over stored, the first whose row the control database
  // lacks, of those stored before `before` when that is one of them; null
  // when none is missing. A database lacks a tail of what a run stored: the
  // last one's row of each kind is read, and only where it is missing are
  // the others of that kind searched by halves. Those found through their
  // owner (a step's column maps) are searched so only where all found by
  // their key are there.
  const Euit_ListEntry* firstMissingLeftToUse(const Euit_ListEntry* before = nullptr);
  // held, with the row of an entry left to its first use found now, also
  // while a restart passes over.
  DIRBase* heldNow(Euit_ListEntry& entry);
  // The entry whose object is `entry`'s associated one on `side`; null when
  // none.
  Euit_ListEntry* assocEntryOf(const Euit_ListEntry& entry, KXINT side = 0);
  // The entry's object; one released after its commit is read again by its
  // id (the read's failure is thrown) and held until the next commit. One
  // kept over a commit is checked once a transaction to be still in the
  // control database (another program may have deleted it): 13270 when not.
  DIRBase* held(Euit_ListEntry& entry);
  // Changes whenever a transaction of the run ends (a commit, or the list
  // emptied after a rollback): what a lookup learned holds only within it.
  size_t transaction() const { return transactions; }
  // Changes whenever the list is emptied (the end of a run, or a rollback
  // that reads a part of the file again): what holds for the whole run
  // holds only while this stays.
  size_t emptiedCount() const { return emptied; }
  // `entry`'s associated object is `with`'s, found again through it once
  // released; `outside` an object the list does not hold. Side 1 is a
  // second one, kept apart (a key map's foreign column beside its primary
  // one): two relation objects of one key never take each other's.
  void associate(Euit_ListEntry& entry, Euit_ListEntry& with, KXINT side = 0);
  void associateOutside(Euit_ListEntry& entry, DIRBase* outside);
  DIRBase* assocOf(Euit_ListEntry& entry, KXINT side = 0);
  // The key of the list's object that is `entry`'s associated one, as the
  // tag file gives it; empty for none.
  KXSTRING assocKeyOf(const Euit_ListEntry& entry, KXINT side = 0) const;
  // The entry takes `stored` in place of the object it held (which stays
  // until reset).
  void rebind(Euit_ListEntry& entry, std::unique_ptr<DIRBase> stored);
  // The key maps of a key's entry take `stored`, in their order: rows of
  // the control database that the file's key maps turned out to be (a key
  // merged into the stored one). The objects held before stay until reset
  // (others may point to them).
  void rebindKeyMaps(Euit_ListEntry& key, std::vector<std::unique_ptr<DIRBase>> stored);
  // The key maps of a key's entry, as objects held now.
  void addKeyMap(Euit_ListEntry& entry, Euit_ListEntry& map);
  KXLIST<KeyMap*>* keyMapsOf(Euit_ListEntry& entry);
  // The entries of those key maps, in the same order.
  std::vector<Euit_ListEntry*> keyMapEntriesOf(Euit_ListEntry& entry);

  size_t size() const { return entries.size(); }
  Euit_ListEntry* entryAt(size_t index) const { return &entries.at(index); }

  ~Euit_List();

 private:
  // False when the key is left to the scan, or an earlier entry has it.
  bool index(size_t position);
  // After a commit: the objects held since the last one whose builders say
  // releasedAtCommit are let go, their entries keep type, key (in the
  // index), id and state; what later tagsets read of them is read again.
  void releaseCommitted();
  void noteLinked(Euit_ListEntry& entry);
  // The entry's builder's check at a commit checkpoint; thrown.
  void checkAtCheckpoint(Euit_ListEntry& entry);
  // The row of an entry left to its first use: false when the control
  // database lacks it (the entry stays as it was), else the entry holds it.
  bool lookUpLeft(Euit_ListEntry& entry);
  // At its first use after a restart's passed-over part: its row, or for
  // one that part did not store, a new object (the empty one, holding what
  // the file gave it). One that part stored and the database lacks refuses
  // the restart (13346).
  void useLeft(Euit_ListEntry& entry);
  // 13270 unless the entry's row is still in the control database.
  void stillThere(Euit_ListEntry& entry);
  // The entry's key as the tag file gives it, as messages name it.
  KXSTRING keyWords(const Euit_ListEntry& entry) const;

  ImportRun& run;
  // The entries in creation order, made in blocks (an entry stays where it
  // was made): one allocation for many.
  class Entries {
   public:
    Euit_ListEntry& operator[](size_t i) const { return blocks[i / kBlock][i % kBlock]; }
    Euit_ListEntry& at(size_t i) const;
    Euit_ListEntry& back() const { return (*this)[count - 1]; }
    size_t size() const { return count; }
    Euit_ListEntry& add();
    void clear();

   private:
    static constexpr size_t kBlock = 1024;
    std::vector<std::unique_ptr<Euit_ListEntry[]>> blocks;
    size_t count = 0;
  };
  Entries entries;
  // Every entry before this position is committed.
  size_t committedUpTo = 0;
  // Texts kept to the end of the list's entries (until emptied), in blocks:
  // one allocation for many, none with a header of its own.
  class Texts {
   public:
    std::string_view keep(std::string_view text);
    void clear();

   private:
    std::vector<std::unique_ptr<char[]>> blocks;
    size_t left = 0;
    char* next = nullptr;
  };
  Texts texts;
  // (type, key as a set, in UTF-8; in `texts`) to position; a key that names
  // a parameter twice is kept out of the index and found by a scan of
  // `repeatedNames`.
  std::unordered_map<std::string_view, size_t> byKey;
  std::vector<size_t> repeatedNames;
  // The key of the last look-up, built here so that a look-up allocates
  // nothing.
  mutable std::string lookup;
  // The entries holding an object since the last commit, and those whose
  // associated object or key maps were set or read again since.
  std::vector<size_t> holding;
  // Those read again by their ids while a restart passes over: let go at
  // the first commit after.
  std::vector<size_t> readWhilePassing;
  std::vector<size_t> links;
  size_t transactions = 0;
  size_t emptied = 0;
  // How often an entry took another object (rebind): a key's list of key
  // map objects read before is read again.
  size_t rebinds = 0;
  // The entries left to their first use that the passed-over part stored,
  // in the order stored: those found by their key, and those found through
  // their owner (KX_TypeBuilder::missingRefuses).
  std::vector<size_t> leftStored;
  std::vector<size_t> leftStoredOwned;
  // firstMissingLeftToUse in one of them, and in the entries of one kind.
  const Euit_ListEntry* firstMissingOfEachKind(const std::vector<size_t>& stored,
                                               const Euit_ListEntry* before);
  const Euit_ListEntry* firstMissingIn(const std::vector<size_t>& stored);
  // The committed entries noted by noteChanged since the last commit.
  std::vector<size_t> changed;
  // Entries made before the last commit and stored since (setCreatedFlag).
  std::vector<size_t> storedLate;
  // foldsNames by database name, within the transaction foldsKnownIn.
  mutable std::unordered_map<KXSTRING, bool> foldsByDatabase;
  mutable size_t foldsKnownIn = static_cast<size_t>(-1);
  // The entries' associated entries on side 1, by entry (few: key maps).
  std::unordered_map<Euit_ListEntry::Place, Euit_ListEntry::Place> secondSide;
  // The objects of entries dropped by empty(): kept until reset.
  std::vector<std::unique_ptr<DIRBase>> objects;
};

// The text by which the list indexes (type, key): equal for two keys that
// are the same set of parameters.
std::string euit_index_key(KXINT type, const Euit_ParmList& key);
