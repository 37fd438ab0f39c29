// KeyMap: one column pair of a key, ordered within its key by orderNo. One
// row of <prefix>.KeyMap and four relation collections: the primary or
// foreign key it belongs to, the primary-key column and the foreign key's
// own column (the key map is the source of all four kinds of row).
#pragma once

#include <array>
#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

class Attribute;

class KeyMap : public DIRObject<KeyMap> {
 public:
  static constexpr const wchar_t* kModule = L"DDDPKMAP";

  KeyMap();
  ~KeyMap() override;

  static const DIRColumns<KeyMap>& columns();

  void setOrderNo(const KXLONG inputNo) { orderNo = inputNo; }
  KXLONG getOrderNo() const { return orderNo; }
  KXBOOL isStored() const { return inDatabase; }

  KXRC create(const KXBOOL isNew);
  KXRC retrieveId(DIRId& ID);
  // The ids of the columns the map names as a primary key's and as a
  // foreign key's, both relations' rows in one read; `has...` false where
  // the map names none (the first by id where it names more).
  struct ColumnIds {
    DIRId primary, foreign;
    bool hasPrimary = false, hasForeign = false;
  };
  KXRC readColumnIds(ColumnIds& out) const;

  // The key maps of a primary key (23) or foreign key (24), by orderNo.
  KXRC listFirstByRef(DIRBase* objectAssc);
  KXRC listNext();
  // The key maps of one name and order, by id (whatever key holds them).
  KXRC listFirstByNameAndOrder(const KXSTRING& name, KXLONG order);

  KXRC setPrimaryKeyAttribute(Attribute* pattr);
  KXRC setForeignKeyAttribute(Attribute* pattr);

  static KXRC destroyId(DIRId& ID, const KXBOOL destroyRel);

  // Row hooks: a loaded row is stored; the next row of a list has links of
  // its own.
  KXRC loadRow(DIRRecord& buffer) {
    inDatabase = 1;
    return columns().copy(buffer, *this);
  }
  void nextRow();

  enum Collection : int {
    KeyMapToPrimaryKey = 0,
    KeyMapToForeignKey,
    AttrToPKeyMap,
    AttrToFKeyMap,
    CollectionCount
  };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }

 private:
  friend struct KeyMapTestAccess;

  void makeCollections();
  KXRC setAttribute(Collection c, Attribute* pattr, const wchar_t* method, const wchar_t* word);

  KXLONG orderNo = 0;
  KXBOOL inDatabase = 0;
  std::array<LazyCollection, CollectionCount> collections;
};
