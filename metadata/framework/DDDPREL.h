// Relation collections: the objects related to one object under one
// relation name, kept as rows of the RELATIONSHIP table.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "metadata/framework/DDDPDIRO.h"

class RelationCollectionBase;

// Told of a relationship row whose partner row no longer exists (another
// program removed the partner and left the row), where such rows are
// passed over (StaleRowsPassedOver).
class StaleRowListener {
 public:
  virtual ~StaleRowListener() = default;
  virtual void passedOver(const RelationCollectionBase& coll, const DIRId& partner) = 0;
};

// While one lives, the reads of every collection pass over a row whose
// partner row does not exist and tell its listener: a to-one end holds
// only live partners (its count too), and a walk of partners
// (getFirstBase, getNextBase) skips such rows. A partner that cannot be
// read for another reason stays a failure. Without one, such a row is a
// failed read (3142): a caller that asks for it learns the link is broken.
class StaleRowsPassedOver {
 public:
  explicit StaleRowsPassedOver(StaleRowListener& listener);
  ~StaleRowsPassedOver();
  StaleRowsPassedOver(const StaleRowsPassedOver&) = delete;
  StaleRowsPassedOver& operator=(const StaleRowsPassedOver&) = delete;

 private:
  StaleRowListener* before;
};

// One related object (the partner) of a collection.
class RelationElement {
 public:
  RelationElement();
  RelationElement(const DIRId& idParm, RelationCollectionBase* parentParm);
  RelationElement(DIRBase* target, RelationCollectionBase* parentParm);
  // Deletes the partner when the element instantiated it.
  ~RelationElement();
  RelationElement(const RelationElement&) = delete;
  RelationElement& operator=(const RelationElement&) = delete;

  DIRId getId() const { return id; }
  // The partner as held in memory now (null when not attached or loaded yet);
  // loads nothing.
  DIRBase* getHeldValue() const { return value; }
  KXBOOL isOwned() const { return owned; }
  // The partner object, loaded through the object factory on first use;
  // null on failure, `rc` telling why.
  DIRBase* getValue(KXRC& rc);
  // Clears the partner's back-link to the owner of this element's collection.
  void setSymmetricNull();

 private:
  friend class RelationCollectionBase;

  // Sets the partner held in memory, keeping the collection's index of
  // partners current.
  void hold(DIRBase* v);

  DIRId id;
  DIRBase* value = nullptr;
  KXBOOL owned = 0;
  KXBOOL seen = 0;
  RelationCollectionBase* parent = nullptr;
};

class RelationCollectionBase {
 public:
  // Registers itself with its owner `s` (DIRBase::addCollection).
  RelationCollectionBase(DIRBase* s, const KXSTRING& nameParm, KXBOOL reverseParm,
                         DIRBase::objectType tTypeParm, KXBOOL uFlagParm);
  // Clears the partners' back-links, deletes the partners it instantiated
  // and leaves its owner's collection list.
  ~RelationCollectionBase();
  RelationCollectionBase(const RelationCollectionBase&) = delete;
  RelationCollectionBase& operator=(const RelationCollectionBase&) = delete;

  KXSTRING getName() const { return name; }
  KXBOOL isReverse() const { return reverse; }
  KXBOOL isToOne() const { return uFlag; }
  DIRBase::objectType getPartnerType() const { return tType; }
  KXINT getState() const { return state; }
  DIRBase* getOwner() const { return owner; }

  // The element count after re-reading the rows (also after a failure).
  KXINT entries(KXRC& rc);
  KXRC load();
  void unload();

  RelationElement* getElement(const DIRId& idParm) const;
  RelationElement* getFirstElement(KXRC& rc);
  RelationElement* getNextElement(KXRC& rc);
  DIRBase* getFirstBase(KXRC& rc);
  DIRBase* getNextBase(KXRC& rc);

  // Relate `target` in memory and in the table / in memory on both ends /
  // in memory on this end only. relationOwnedFlag changes nothing.
  KXRC addDB(DIRBase* target, KXBOOL relationOwnedFlag);
  KXRC add(DIRBase* target, KXBOOL relationOwnedFlag);
  KXRC addLocal(DIRBase* target, KXBOOL relationOwnedFlag);
  KXRC destroyLocal(DIRBase* target);
  KXRC destroy(DIRBase* target);
  KXRC destroyDB(DIRBase* target);
  KXRC destroyDBAll(DIRId& idParm);

  // The owner's row was just stored under a new id: until the transaction
  // ends no other connection can link it, so an empty collection is known
  // to match the table and the next links need not read or delete first.
  void ownerRowIsNew();
  // Made after its owner's row was stored new (`stamp` taken then): it is
  // what it would be had it been made before and told ownerRowIsNew then.
  void ownerRowWasNew(const DIRNewRowStamp& stamp);
  // The owner holds another row now: what is in memory is no longer known
  // to match the table.
  void ownerRowChanged() { known = false; }
  // The elements are known to match the table and there are none: a read
  // of this owner's rows of the relation would find nothing.
  bool knownEmpty() const { return elements.empty() && matchesTable(); }
  // The elements are known to match the table: what a read of this owner's
  // rows of the relation would find is in memory.
  bool knownToMatch() const { return matchesTable(); }

  // A row of a relation whose one end is a row of its table and whose
  // other end's id no row of its table holds.
  struct StaleRow {
    DIRId source;
    DIRId target;
    bool sourceLive = false;  // else the target is the live end
  };
  // Every such row of relation `relation`, whose source rows live in table
  // `sourceWord` and target rows in `targetWord` (as dirTableName takes
  // them), in one statement for the whole table.
  static KXRC staleRows(const KXSTRING& relation, const KXSTRING& sourceWord,
                        const KXSTRING& targetWord, std::vector<StaleRow>& rows);
  static KXSTRING staleRowsStatement(const KXSTRING& sourceWord, const KXSTRING& targetWord);

  // The statement texts, as they are prepared.
  static KXSTRING loadStatement(KXBOOL reverseParm);
  static KXSTRING deleteSideStatement(bool sourceSide);
  // The same, sparing the rows whose other end holds a given id.
  static KXSTRING deleteOthersStatement(bool sourceSide);
  static KXSTRING insertStatement(KXBOOL reverseParm);
  static KXSTRING deletePairStatement(KXBOOL reverseParm);
  // The row of one pair (owner, partner), read by the unique index.
  static KXSTRING pairStatement(KXBOOL reverseParm);

 private:
  KXRC noPartner(const wchar_t* method) const;
  KXRC alreadyRelated(const DIRBase* target) const;
  KXRC notStoredToRelate(const DIRBase* target, const wchar_t* method) const;
  friend class RelationElement;

  // The partner's collection of the same relation, other direction.
  RelationCollectionBase* symmetricOf(DIRBase* partner) const;
  RelationElement* append(std::unique_ptr<RelationElement> e);
  // Takes element i out of the list and destroys it.
  void removeAt(size_t i);
  // Deletes the rows of one end; `keep`: except the row with that partner.
  KXRC deleteRows(bool sourceSide, const DIRId& idParm, const DIRId* keep);
  // Whether the table holds the row between the owner and `partner`.
  KXRC holdsRow(const DIRId& partner, bool& held);
  // Takes the element of `partner` out, its row being gone from the table.
  void dropElement(const DIRId& partner);

  KXBOOL uFlag;
  KXBOOL reverse;
  KXSTRING name;
  DIRBase::objectType tType;
  KXINT state = 0;
  DIRBase* owner;
  KXINT current = -1;
  std::vector<std::unique_ptr<RelationElement>> elements;
  // Elements by the partner's id, and by the partner held in memory: a link
  // finds its element without walking the list.
  std::unordered_map<std::string, RelationElement*> byId;
  std::unordered_multimap<const DIRBase*, RelationElement*> byValue;
  // The elements are exactly the table's rows of this owner: its row was
  // stored new in the open transaction and linked only through this process.
  bool known = false;
  // When `known` was last made true: the link ledger's era and the mark of
  // this owner's rows of the relation then. Rows written since through
  // another object of the same row move the mark.
  uint64_t knownEra = 0;
  uint64_t knownMark = 0;
  // The elements still match the table: known, and nothing wrote this
  // owner's rows of the relation since (through any object of this process).
  bool matchesTable() const;
  // Memory matches the table now.
  void nowKnown();
  // Records a row of this relation between the owner and `partner`, written
  // or deleted by a statement just run.
  void ledgerWrote(const DIRBase* partner) const;

  void forget(RelationElement* e);
  // The partner of `e` (loaded on demand), or of the next element whose
  // partner exists where stale rows are passed over; null with rc set on
  // a failure.
  DIRBase* partnerOf(RelationElement* e, KXRC& rc, const wchar_t* context);
  // Where stale rows are passed over: a to-one end drops the elements
  // whose partner row does not exist.
  KXRC dropStale();
  KXRC insertRow(DIRBase* target);
  void dropRefused(DIRBase* target);
};

// The stamp of a row stored new now under `id` (DIRBase::SQLInsert).
DIRNewRowStamp relationNewRowStamp(const DIRId& id);

// How a class makes one of its collections: the stored relation name, the
// direction (0: the owner's id goes to source_zelid), the partner's type and
// whether the end is to-one.
struct RelationSpec {
  const wchar_t* name;
  KXBOOL reverse;
  DIRBase::objectType partner;
  KXBOOL toOne;
};

// (Re)builds `count` collections of `owner`, out[i] from specs[i]. Every old
// collection is deleted before the first new one is made: a collection
// leaves its owner's list when deleted. The new ones come in table order.
void makeRelationCollections(DIRBase* owner, const RelationSpec* specs,
                             std::unique_ptr<RelationCollectionBase>* out, size_t count);

template <size_t N>
void makeRelationCollections(DIRBase* owner, const std::array<RelationSpec, N>& specs,
                             std::array<std::unique_ptr<RelationCollectionBase>, N>& out) {
  makeRelationCollections(owner, specs.data(), out.data(), N);
}

// The same for collections kept in named members.
struct RelationSlot {
  std::unique_ptr<RelationCollectionBase>* member;
  RelationSpec spec;
};
void makeRelationCollections(DIRBase* owner, std::initializer_list<RelationSlot> slots);

// A collection of a class made when first asked for: a row read makes no
// collection, and most objects use one or two of theirs. Until it is made
// it holds no partner, and its owner finds it by name all the same
// (DIRBase::getCollection), so every caller that reaches it gets it.
class LazyCollection {
 public:
  LazyCollection() = default;
  LazyCollection(const LazyCollection&) = delete;
  LazyCollection& operator=(const LazyCollection&) = delete;

  // The collection, made now if it is not yet.
  RelationCollectionBase* get() const;
  RelationCollectionBase* operator->() const { return get(); }
  RelationCollectionBase& operator*() const { return *get(); }
  // The collection if it is made; makes none.
  RelationCollectionBase* made() const { return collection.get(); }
  // Deletes the collection if it is made; the next get makes a new one.
  void reset();

  KXBOOL isToOne() const { return spec.toOne; }
  bool declares(const KXSTRING& name, KXBOOL reverse) const;

 private:
  friend class DIRBase;
  friend void makeRelationCollections(DIRBase*, const RelationSpec*, LazyCollection*, size_t);

  DIRBase* owner = nullptr;
  RelationSpec spec = {L"", 0, DIRBase::NoType, 0};
  mutable std::unique_ptr<RelationCollectionBase> collection;
  // The owner's row was stored new while this one was not made.
  mutable bool ownerRowNew = false;
};

// (Re)declares `count` lazy collections of `owner`, out[i] from specs[i]:
// every one made before is deleted first; none is made now.
void makeRelationCollections(DIRBase* owner, const RelationSpec* specs, LazyCollection* out,
                             size_t count);

template <size_t N>
void makeRelationCollections(DIRBase* owner, const std::array<RelationSpec, N>& specs,
                             std::array<LazyCollection, N>& out) {
  makeRelationCollections(owner, specs.data(), out.data(), N);
}
