// Key: the common base of the primary and foreign keys of a table, one row
// of <prefix>.Key (the table's IR, schema and table name, "P" or "F", a
// change mark). PrimaryKey: the primary key of one table; its columns are
// the key maps linked to it.
#pragma once

#include <array>
#include <memory>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "runtime/KXTypes.h"

class KeyMap;
class RelationCollectionBase;

// The fetch record of one key row (six columns).
using PKEYCols_t = DIRRecord;

class Key : public DIRBase {
 public:
  Key();
  ~Key() override;

  static const DIRColumns<Key>& columns();

  KXRC setIRName(const KXSTRING& input);
  KXRC setDRSchemaName(const KXSTRING& schemaname);
  KXRC setDRTableName(const KXSTRING& name);

  // Inserts the row ("P" for a primary key, "F" otherwise); 3105 on a
  // duplicate.
  KXRC create(const KXBOOL isNew);
  // Loads the key with that id into this object (a PrimaryKey or a
  // ForeignKey); 3142 when there is none.
  KXRC retrieveId(DIRId& ID);
  KXRC buildSelect(DIRSelect& sparm, PKEYCols_t& PKEYCols);
  void populateProxy(PKEYCols_t& PKEYCols);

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
  // Compares the stored key maps of this key with `compList`, position by
  // position; `foreignSide` compares the foreign key's own columns too.
  KXBOOL compareKeyMapsOf(KXLIST<KeyMap*>* compList, KXRC& rc, bool foreignSide,
                          const wchar_t* source, const wchar_t* method, const wchar_t* word);

  KXSTRING IRName;
  KXSTRING DRName;
  KXSTRING typeStr;
  KXINT needsAlter = 0;
  KXSTRING largeDRSchemaName;
  KXSTRING largeDRTableName;
  KXINT schemaNameMax = 8;
  KXINT tableNameMax = 80;
  KXBOOL inDatabase = 0;

 private:
  friend struct KeyTestAccess;
};

class PrimaryKey : public Key {
 public:
  PrimaryKey();
  ~PrimaryKey() override;

  KXRC insertKeyMap(KeyMap* keymap);
  // True when the stored key maps match `compList` column for column.
  KXBOOL compareKeyMaps(KXLIST<KeyMap*>* compList, KXRC& rc);

  enum Collection : int { DRToPrimaryKey = 0, KeyMapToPrimaryKey, PrimKToForeignK, CollectionCount };
  RelationCollectionBase* collection(Collection c) const { return collections[c].get(); }

 private:
  std::array<std::unique_ptr<RelationCollectionBase>, CollectionCount> collections;
};
