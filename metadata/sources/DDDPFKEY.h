// ForeignKey: a foreign key of a table, referring to the primary key that it
// uses; its columns are the key maps linked to it.
#pragma once

#include <array>
#include <memory>

#include "metadata/sources/DDDPPKEY.h"

class ForeignKey : public Key {
 public:
  ForeignKey();
  ~ForeignKey() override;

  KXRC insertKeyMap(KeyMap* keymap);
  KXRC setPrimaryKey(PrimaryKey* srcPKey);
  // True when the stored key maps match `compList` column for column, on
  // the primary side and on the foreign key's own side.
  KXBOOL compareKeyMaps(KXLIST<KeyMap*>* compList, KXRC& rc);

  enum Collection : int { DRToForeignKey = 0, KeyMapToForeignKey, PrimKToForeignK, CollectionCount };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }

 private:
  std::array<std::unique_ptr<RelationCollectionBase>, CollectionCount> collections;
};
