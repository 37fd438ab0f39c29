// KeyMap: one column pair of a key, ordered within its key by orderNo. One
// row of <prefix>.KeyMap and four relation collections: the primary or
// foreign key it belongs to, the primary-key column and the foreign key's
// own column (the key map is the source of all four kinds of row).
#pragma once

#include <array>
#include <memory>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"

class Attribute;

// The fetch record of one key-map row (orderNo).
using KMAPCols_t = DIRRecord;

class KeyMap : public DIRBase {
 public:
  KeyMap();
  ~KeyMap() override;

  static const DIRColumns<KeyMap>& columns();

  KXRC setOrderNo(const KXLONG inputNo);
  KXLONG getOrderNo() const { return orderNo; }
  KXBOOL isStored() const { return inDatabase; }

  KXRC create(const KXBOOL isNew);
  KXRC retrieveId(DIRId& ID);
  static KXRC buildSelect(DIRSelect& sparm, KMAPCols_t& KMAPCols);
  void populateProxy(KMAPCols_t& KMAPCols);

  // The key maps of a primary key (23) or foreign key (24), by orderNo.
  KXRC listFirstByRef(DIRBase* objectAssc);
  KXRC listNext();

  KXRC setPrimaryKeyAttribute(Attribute* pattr);
  KXRC setForeignKeyAttribute(Attribute* pattr);

  static KXRC destroyId(DIRId& ID, const KXBOOL destroyRel);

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
  std::array<std::unique_ptr<RelationCollectionBase>, CollectionCount> collections;
  DIRListState list;  // listCursor, listBuffer, listSelect
};
