// ForeignKey: a foreign key of a table, referring to the primary key that it
// uses; its columns are the key maps linked to it.
#pragma once

#include <array>
#include <memory>

#include "metadata/sources/DDDPPKEY.h"

class ForeignKey : public Key {
 public:
  // The module of the foreign key's own records (its row is a Key's).
  static constexpr const wchar_t* kModule = L"DDDPFKEY";

  ForeignKey();

  KXRC insertKeyMap(KeyMap* keymap);
  KXRC setPrimaryKey(PrimaryKey* srcPKey);
  // True when the stored key maps match `compList` column for column, on
  // the primary side and on the foreign key's own side.
  KXBOOL compareKeyMaps(KXLIST<KeyMap*>* compList, KXRC& rc);

  enum Collection : int { DRToForeignKey = 0, KeyMapToForeignKey, PrimKToForeignK, CollectionCount };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }
};
