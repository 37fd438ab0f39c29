// Key: the common base of the primary and foreign keys of a table, one row
// of <prefix>.Key (the table's IR, schema and table name, "P" or "F", a
// change mark). PrimaryKey: the primary key of one table; its columns are
// the key maps linked to it.
#pragma once

#include <array>
#include <memory>

#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"
#include "runtime/KXTypes.h"

class KeyMap;

class Key : public DIRObject<Key> {
 public:
  // Both kinds of key are read and written here; their own links raise
  // their records under their own modules.
  static constexpr const wchar_t* kModule = L"DDDPPKEY";

  // The relation collections of a primary or foreign key.
  using Collections = std::array<RelationSpec, 3>;

  Key();
  ~Key() override;

  static const DIRColumns<Key>& columns();

  // The setters take any text: the table that calls them has checked it.
  void setIRName(const KXSTRING& input);
  void setDRSchemaName(const KXSTRING& schemaname);
  void setDRTableName(const KXSTRING& name);

  // Inserts the row ("P" for a primary key, "F" otherwise); 3105 on a
  // duplicate.
  KXRC create(const KXBOOL isNew);
  // Loads the key with that id into this object (a PrimaryKey or a
  // ForeignKey); 3142 when there is none.
  KXRC retrieveId(DIRId& ID);

  // Row hook: a loaded row makes the object a stored one.
  KXRC loadRow(DIRRecord& buffer) {
    inDatabase = 1;
    return columns().copy(buffer, *this);
  }

  KXSTRING getIRName() const { return IRName; }
  KXSTRING getDRName() const { return DRName; }
  KXSTRING getTypeStr() const { return typeStr; }
  KXINT getNeedsAlter() const { return needsAlter; }
  KXSTRING getDRSchemaName() const { return largeDRSchemaName; }
  KXSTRING getDRTableName() const { return largeDRTableName; }
  KXINT getSchemaNameMax() const { return schemaNameMax; }
  KXINT getTableNameMax() const { return tableNameMax; }
  KXBOOL isStored() const { return inDatabase; }

 protected:
  // A primary or foreign key: its object type, description key and its
  // three relation collections.
  Key(objectType type, const wchar_t* descriptionKey, const Collections& specs);

  // Where a link or comparison of a key kind reports: its module, the
  // operation and the kind's class word.
  struct Origin {
    const wchar_t* module;
    const wchar_t* method;
    const wchar_t* word;
  };
  // Links `partner` through `coll` once the key is stored (3104) and the
  // partner given (3106, token 2 `what`).
  KXRC link(RelationCollectionBase& coll, DIRBase* partner, const Origin& at, const wchar_t* what);
  // Compares the stored key maps of this key with `compList`, position by
  // position; `foreignSide` compares the foreign key's own columns too.
  KXBOOL compareKeyMapsOf(KXLIST<KeyMap*>* compList, KXRC& rc, bool foreignSide,
                          const Origin& at);

  KXSTRING IRName;
  KXSTRING DRName;
  KXSTRING typeStr;
  KXINT needsAlter = 0;
  KXSTRING largeDRSchemaName;
  KXSTRING largeDRTableName;
  KXINT schemaNameMax = 8;
  KXINT tableNameMax = 80;
  KXBOOL inDatabase = 0;
  std::array<LazyCollection, 3> collections;

 private:
  friend struct KeyTestAccess;
};

class PrimaryKey : public Key {
 public:
  PrimaryKey();

  KXRC insertKeyMap(KeyMap* keymap);
  // True when the stored key maps match `compList` column for column.
  KXBOOL compareKeyMaps(KXLIST<KeyMap*>* compList, KXRC& rc);

  enum Collection : int { DRToPrimaryKey = 0, KeyMapToPrimaryKey, PrimKToForeignK, CollectionCount };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }
};
