// Builder of the tables of a tag file (TABLES and the later spellings): a
// DataResource found under the spellings of its name or made new. It is
// stored by its database's relation; its own relations store its columns,
// its primary key and its foreign keys.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "metadata/framework/DataTypeConversion.h"
#include "metadata/framework/enumTable.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPFKEY.h"
#include "metadata/sources/DDDPKMAP.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPPKEY.h"
#include "metadata/sources/MSGSRCS.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/SourceBuilding.h"
#include "tagimport/EUITAGS.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/BuilderTable.h"
#include "tagimport/ImportRun.h"
#include "tagimport/KeysReached.h"
#include "tagimport/LaterRows.h"
#include "tagimport/MSGISRC.h"
#include "tag/KeyTable.h"
#include "tag/SourceProperties.h"

using namespace euikx;

namespace {

const wchar_t* const kSet = L"DataResource_set";
const wchar_t* const kAddRel = L"DataResource_addRel";

DIRBase* obtain(ImportRun& run, const Euit_ParmList& key, KXBOOL defining, KXBOOL& found) {
  const KXSTRING db = impbld::keyText(key, tagkey::kDbName);
  const KXSTRING owner = impbld::keyText(key, tagkey::kOwner);
  const KXSTRING table = impbld::keyText(key, tagkey::kTables);
  auto dr = std::make_unique<DataResource>();
  found = 0;
  // The schema and name as the export writes them, then the spellings of a
  // name written whole or in double quotes.
  const KXSTRING q = L"\"";
  std::vector<KXSTRING> spellings;
  if (owner.empty()) {
    spellings = {table, table, q + table + q};
  } else {
    spellings = {table, owner + L"." + table, owner + L"." + q + table + q,
                 q + owner + q + L"." + table, q + owner + q + L"." + q + table + q};
  }
  // A database that this run did not find holds no tables but its own (once
  // committed, another writer may add some: noTableNamed asks).
  if (!noTableNamed(run, db, owner, spellings)) {
    KXRC rc = dr->retrieveParts(db, owner, table);
    for (size_t i = 1; i < spellings.size(); ++i) {
      if (!DIRBase::isNotFound(rc)) break;
      rc = dr->retrieve(db, spellings[i]);
    }
    if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
    found = rc.ok() ? 1 : 0;
    if (!found) dr = std::make_unique<DataResource>();
  }
  noteTable(run, key, found != 0);
  if (found && defining && run.passingOver) later::definedBefore(run, *dr);
  return dr.release();
}

// The SAP parameters come from a numbered side file next to the tag file
// (SAPPARM), as long as SAPPARML announced, whichever comes first.
bool readSapParameters(KX_Obj& self, DataResource& table, const Euit_Parm& p) {
  std::vector<char> bytes;
  bool ready = false;
  if (!sideFileParm(self, p, tagprop::kSapParmLength, tagprop::kSapParm, kSet, bytes, ready))
    return false;
  if (ready) table.setSAPParam(self.sideFile.length, bytes.data());
  return true;
}

// The key, the descriptions and the side file by hand; the other properties
// through the table of tables.
void set(KX_Obj& self, DIRBase*& dirObj, const Euit_Parm& p) {
  auto& o = *impbld::typed<DataResource>(dirObj);
  const KXSTRING& name = p.nameRef();
  // NAME says no more than the key.
  if (name != tagkey::kName && impbld::setDescribed(self, o, p)) return;
  if (name == tagkey::kName) {
    // The table is stored under its key; NAME, as the export writes it
    // (OWNER.TABLES, or TABLES alone), says nothing else. One that names
    // another table would be dropped without a word.
    const KXSTRING owner = self.keys().getValue(tagkey::kOwner);
    const KXSTRING table = self.keys().getValue(tagkey::kTables);
    const KXSTRING& given = p.valueRef();
    if (given != table && given != owner + L"." + table)
      throw kx_import_error(kTableNameNotKey, kSource, kSet, {self.keyText(), given});
  } else if (name == tagkey::kOwner) {
    check(o.setSchemaName(text(p), self.run().objects().foldsNames(tagcode::kTable, self.keys())));
  } else if (name == tagkey::kTables) {
    check(o.setTableName(text(p), self.run().objects().foldsNames(tagcode::kTable, self.keys())));
  } else if (name == tagkey::kDbName) {
    if (!p.valueRef().empty()) o.setIRName(text(p));
  } else if (readSapParameters(self, o, p)) {
  } else if (const auto* row = tagprop::tableProperties().find(name)) {
    tagprop::apply(*row, o, p, kSource);
  }
}

// ---------------------------------------------------------------------------
// Relations

KXRC keyError(KXINT code, std::initializer_list<KXSTRING> tokens = {}) {
  return kx_import_error(code, kSource, kAddRel, tokens);
}

// 13702 naming the key and its table by keyword and key.
KXRC keyConflict(const KX_Link& link) {
  return keyError(kForeignKeyConflict,
                  {link.target.tagKeyword(), link.target.keyText(), link.source.keyText()});
}

size_t countOf(const KXLIST<KeyMap*>* maps) { return maps == nullptr ? 0 : maps->size(); }

// The key maps that a stored key holds, in their order.
std::vector<std::unique_ptr<DIRBase>> storedKeyMaps(DIRBase& stored) {
  std::vector<std::unique_ptr<DIRBase>> rows;
  KeyMap scan;
  KXRC rc = scan.listFirstByRef(&stored);
  while (rc.ok()) {
    DIRId id = scan.getId();
    KXRC read;
    std::unique_ptr<DIRBase> row(DIRBase::retrieveIdBase(id, DIRBase::KeyMapType, read));
    check(read);
    rows.push_back(std::move(row));
    rc = scan.listNext();
  }
  if (!DIRBase::isNotFound(rc)) check(rc);
  return rows;
}

// The stored key map of the order of each of `maps`, or null for one that
// has none; each stored row is taken once.
std::vector<size_t> storedOfOrder(const std::vector<std::unique_ptr<DIRBase>>& rows,
                                  const KXLIST<KeyMap*>& maps) {
  std::vector<size_t> at;
  std::vector<bool> taken(rows.size(), false);
  for (KeyMap* given : maps) {
    size_t found = rows.size();
    for (size_t r = 0; given != nullptr && r < rows.size() && found == rows.size(); ++r)
      if (!taken[r] && impbld::typed<KeyMap>(rows[r].get())->getOrderNo() == given->getOrderNo())
        found = r;
    if (found != rows.size()) taken[found] = true;
    at.push_back(found);
  }
  return at;
}

// A key of the file that is the stored one: the entries of its key maps
// take the stored key's of their order, so that a later relation that
// names one finds it; a stored key map that no key map of the file has
// reached yet waits for the key's later relation to it (see heldKeyMap in
// the key builders). Its imported key maps are deleted as copies; one that
// already is the stored key's own (a restart found it as the row the run
// before stored) stays.
void takeStoredKeyMaps(Euit_List& list, Euit_ListEntry* key, DIRBase& stored,
                       const KXLIST<KeyMap*>* copies, KX_Link* link) {
  std::vector<std::unique_ptr<DIRBase>> rows = storedKeyMaps(stored);
  // A key that a restart passed over is matched by the key maps the file
  // gave it there, as their objects stand.
  KXLIST<KeyMap*> passed;
  if (copies == nullptr && key != nullptr)
    for (Euit_ListEntry* e : list.keyMapEntriesOf(*key))
      passed.push_back(e->dirObj != nullptr && e->dirObj->getObjectType() == DIRBase::KeyMapType
                           ? impbld::typed<KeyMap>(e->dirObj)
                           : nullptr);
  const std::vector<size_t> at = storedOfOrder(rows, copies != nullptr ? *copies : passed);
  if (copies != nullptr) {
    for (KeyMap* map : *copies) {
      DIRId id = map->getId();
      bool own = false;
      for (const auto& row : rows) own = own || row->getId() == id;
      if (own && link != nullptr) euikx::dropCopyLeftBeside(link->source.run(), *map);
      if (own) continue;
      if (link != nullptr) euikx::dropKeysLinkRowOf(link->source.run(), *map);
      (void)KeyMap::destroyId(id, 1);
    }
  }
  if (std::find(at.begin(), at.end(), rows.size()) == at.end()) {
    // The file's key is the stored one only if it reaches the rest by its
    // end.
    if (link != nullptr && at.size() < rows.size()) {
      std::unordered_set<std::string> reached;
      for (size_t r : at) reached.insert(keysreached::idText(rows[r]->getId()));
      keysreached::noteTaken(link->source.run(), stored, reached, keyConflict(*link));
    }
    std::vector<std::unique_ptr<DIRBase>> inOrder;
    for (size_t r : at) inOrder.push_back(std::move(rows[r]));
    rows = std::move(inOrder);
  }
  if (key != nullptr) list.rebindKeyMaps(*key, std::move(rows));
}

void takeStoredKeyMaps(KX_Link& link, DIRBase& stored, const KXLIST<KeyMap*>* copies = nullptr) {
  takeStoredKeyMaps(link.list, link.targetEntry, stored, copies, &link);
}

// The stored key is the file's key as far as the file has said it: each
// key map linked to it so far is the stored key's of its order, on the
// same columns where the file's key map has one already. The stored key
// may hold more: the file links its other key maps after the table's
// relation, and they take the stored ones then (see heldKeyMap in the key
// builders). A column relation that comes later in the file (a run before
// stored the key first and gave its key maps their columns after) sets
// that side on the stored key map then.
bool sameSoFar(DIRBase& stored, const KXLIST<KeyMap*>* maps, bool foreignSide) {
  if (maps == nullptr || maps->empty()) return true;
  const std::vector<std::unique_ptr<DIRBase>> rows = storedKeyMaps(stored);
  const std::vector<size_t> at = storedOfOrder(rows, *maps);
  for (size_t i = 0; i < maps->size(); ++i) {
    if (at[i] == rows.size()) return false;
    if (!columnsAgreeSoFar(*(*maps)[i], *impbld::typed<KeyMap>(rows[at[i]].get()), foreignSide))
      return false;
  }
  return true;
}

template <typename K>
void linkKeyMaps(K& key, const KXLIST<KeyMap*>* maps) {
  if (maps == nullptr) return;
  for (KeyMap* map : *maps) check(key.insertKeyMap(map));
}

// 3115 in the tag file's words: the column by its keyword and key, and the
// data types that its database's type has.
void nameDataTypes(KXRC& refused, DataResource& table, const KX_Obj& column) {
  KXRC rc;
  InformationResource* ir = table.getInformationResource(rc);
  if (!rc.ok() || ir == nullptr) return;
  sdbType subtype = ir->getSubdbType();
  if (subtype == IR_SDBTYPE_WEB) subtype = ir->getRealDBType();
  const KXSTRING dataBase = enumTable::enumToString(KXENUM_SDBTYPE, subtype, 0);
  std::vector<KXSTRING> types;
  for (const DataTypeConversionEntry& e : DataTypeConversion::getInstance()->entries())
    if (e.dataBase == dataBase && e.odbcToNativeOnly() == 0 &&
        std::find(types.begin(), types.end(), e.nativeType) == types.end())
      types.push_back(e.nativeType);
  KXSTRING taken;
  for (const KXSTRING& t : types) taken += (taken.empty() ? L"" : L", ") + t;
  refused.tokens[1] = column.tagKeyword();
  refused.tokens[2] = column.keyText();
  refused.tokens[3] = kx::toWString(static_cast<long long>(subtype));
  refused.tokens[4] = taken.empty() ? KXSTRING(L"none") : taken;
}

void addColumn(DataResource& table, KX_Obj& target) {
  kx_require_defined(target, kAddRel);
  auto* column = impbld::typed<Attribute>(target.dirObj);
  try {
    if (target.importState == Euit_ListEntry::New)
      check(table.createAttribute(column, 0));
    else if (target.importState == Euit_ListEntry::ToUpdate)
      check(column->update());
  } catch (KXRC& refused) {
    if (refused.code == kNoOdbcType) nameDataTypes(refused, table, target);
    throw;
  }
}

// The stored key is the imported key itself: the table was related to it
// before in this file, and its key maps are its own.
bool sameKey(DIRBase* stored, DIRBase& key) {
  return stored == &key || (stored != nullptr && stored->getId() == key.getId());
}

// The key maps that the key's own relations gathered on its entry.
KXLIST<KeyMap*>* keyMapsOf(KX_Link& link) {
  return link.targetEntry != nullptr ? link.list.keyMapsOf(*link.targetEntry) : nullptr;
}

void addPrimaryKey(DataResource& table, KX_Link& link) {
  auto* key = impbld::typed<PrimaryKey>(link.target.dirObj);
  KXLIST<KeyMap*>* maps = keyMapsOf(link);
  KXRC rc;
  DIRBase* current = table.collection(DataResource::DRToPrimaryKey)->getFirstBase(rc);
  if (current == nullptr || !rc.ok()) {
    check(table.createPrimaryKey(key));
    linkKeyMaps(*key, maps);
    return;
  }
  if (key->isStored() && sameKey(current, *key)) return;
  const bool bare = countOf(maps) == 0;
  const KXBOOL same = !bare && impbld::typed<PrimaryKey>(current)->compareKeyMaps(maps, rc);
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  if (!same && (current->getName() != key->getName() || !sameSoFar(*current, maps, false)))
    throw keyConflict(link);
  takeStoredKeyMaps(link, *current, maps);
}

// The table that owns a stored primary key; null when it has none.
DIRBase* tableOf(PrimaryKey& key) {
  KXRC rc;
  DIRBase* table = key.collection(PrimaryKey::DRToPrimaryKey)->getFirstBase(rc);
  check(rc);
  return table;
}

// The primary key that a foreign key of the table refers to; null when none.
PrimaryKey* referencedBy(ForeignKey& key) {
  KXRC rc;
  DIRBase* p = key.collection(ForeignKey::PrimKToForeignK)->getFirstBase(rc);
  check(rc);
  return p != nullptr && p->getObjectType() == DIRBase::PrimaryKeyType ? impbld::typed<PrimaryKey>(p)
                                                                        : nullptr;
}

// A table's keys have names of their own: a stored foreign key of the
// table under the new key's name, which differs from it (it was not taken
// as the same key), is told in the file's words rather than left to the
// database's refusal.
void refuseTakenName(RelationCollectionBase& foreign, const KX_Link& link, ForeignKey& key) {
  KXRC rc;
  for (DIRBase* f = foreign.getFirstBase(rc); f != nullptr; f = foreign.getNextBase(rc)) {
    if (f->getName() != key.getName()) continue;
    PrimaryKey* itsPrimary = referencedBy(*impbld::typed<ForeignKey>(f));
    DIRBase* itsTable = itsPrimary != nullptr ? tableOf(*itsPrimary) : nullptr;
    KXSTRING refers = L"-";
    if (itsTable != nullptr) {
      auto* t = impbld::typed<DataResource>(itsTable);
      refers = L"DBNAME(" + t->getIRName() + L") OWNER(" + t->getSchemaName() + L") TABLES(" +
               t->getTableName() + L")";
    }
    throw keyError(kForeignKeyNameTaken,
                   {link.target.keyText(), link.source.keyText(), key.getName(), refers});
  }
  check(rc);
}

void addForeignKey(DataResource& table, KX_Link& link) {
  const KX_Obj& target = link.target;
  auto* key = impbld::typed<ForeignKey>(target.dirObj);
  KXLIST<KeyMap*>* maps = keyMapsOf(link);
  // The key refers to a primary key of a stored table, named by its own
  // relation to it (its entry's associated object); without one there is
  // nothing to link it to.
  DIRBase* p = link.targetEntry != nullptr ? link.list.assocOf(*link.targetEntry) : nullptr;
  PrimaryKey* primary = p != nullptr && p->getObjectType() == DIRBase::PrimaryKeyType
                            ? impbld::typed<PrimaryKey>(p)
                            : nullptr;
  // Its table read with the relation row in one statement; where none comes
  // back, the relation's own walk tells a row left stale.
  std::unique_ptr<DataResource> ownerRow;
  DIRBase* referenced = nullptr;
  if (primary != nullptr && primary->isStored()) {
    ownerRow = std::make_unique<DataResource>();
    const KXRC read = ownerRow->retrieveOfPrimaryKey(primary->getId());
    if (read.ok())
      referenced = ownerRow.get();
    else if (DIRBase::isNotFound(read))
      referenced = tableOf(*primary);
    else
      throw read;
  }
  // Named by keyword and key, as the file wrote them: a key without NAME
  // has no name to show.
  if (referenced == nullptr) {
    // The primary key it links to, by its key, or that it links to none.
    const KXSTRING named =
        link.targetEntry != nullptr ? link.list.assocKeyOf(*link.targetEntry) : KXSTRING();
    throw keyError(kForeignKeyNoPrimary,
                   {target.keyText(), link.source.keyText(),
                    named.empty() ? KXSTRING(L"no relation ZELFKEY -> ZELPKEY links it to one")
                                  : L"the ZELPKEY object " + named +
                                        L" that it links to is stored by no relation TABLES -> "
                                        L"ZELPKEY"});
  }

  RelationCollectionBase* foreign = table.collection(DataResource::DRToForeignKey);
  KXRC rc;
  if (key->isStored()) {
    for (DIRBase* f = foreign->getFirstBase(rc); f != nullptr; f = foreign->getNextBase(rc))
      if (sameKey(f, *key)) return;
    check(rc);
  }
  bool towardsReferenced = false;
  for (DIRBase* f = foreign->getFirstBase(rc); f != nullptr && !towardsReferenced;
       f = foreign->getNextBase(rc)) {
    PrimaryKey* itsPrimary = referencedBy(*impbld::typed<ForeignKey>(f));
    DIRBase* itsTable = itsPrimary != nullptr ? tableOf(*itsPrimary) : nullptr;
    towardsReferenced = itsTable != nullptr && itsTable->getId() == referenced->getId();
  }
  check(rc);
  if (towardsReferenced) {
    // A key without key maps is none to compare; in a restart it is first
    // the stored key of its name that has none either, as the run before
    // stored it when it committed past the restart checkpoint, then, as in
    // any run, the stored key of its name, whose key maps the file's later
    // links must reach.
    const bool bare = countOf(maps) == 0;
    const bool restart = link.source.run().passingOverTo != 0;
    DIRBase* matched = nullptr;
    for (DIRBase* f = foreign->getFirstBase(rc);
         (!bare || restart) && f != nullptr && matched == nullptr; f = foreign->getNextBase(rc)) {
      if (bare && f->getName() != key->getName()) continue;
      KXRC cmp;
      if (impbld::typed<ForeignKey>(f)->compareKeyMaps(maps, cmp) != 0) matched = f;
      if (!cmp.ok() && !DIRBase::isNotFound(cmp)) throw cmp;
    }
    check(rc);
    // Then the key of its name whose key maps agree with the file's as far
    // as their columns are given yet.
    for (DIRBase* f = foreign->getFirstBase(rc); f != nullptr && matched == nullptr;
         f = foreign->getNextBase(rc))
      if (f->getName() == key->getName() && sameSoFar(*f, maps, true)) matched = f;
    check(rc);
    if (bare && matched == nullptr) throw keyConflict(link);
    // The file's key is the stored one: its entry and its key maps' take
    // the stored rows, which a later relation of the key then names.
    if (matched != nullptr) {
      DIRId id = matched->getId();
      std::unique_ptr<DIRBase> row(DIRBase::retrieveIdBase(id, DIRBase::ForeignKeyType, rc));
      check(rc);
      DIRBase& stored = *row;
      takeStoredKeyMaps(link, stored, maps);
      if (link.targetEntry != nullptr) link.list.rebind(*link.targetEntry, std::move(row));
      link.target.dirObj = &stored;
      return;
    }
  }
  refuseTakenName(*foreign, link, *key);
  check(table.createForeignKey(key, primary));
  linkKeyMaps(*key, maps);
}

void addRel(KX_Link& link) {
  KX_Obj& source = link.source;
  KX_Obj& target = link.target;
  auto* table = impbld::typed<DataResource>(source.dirObj);
  switch (target.objType) {
    case DIRBase::AttributeType:
      addColumn(*table, target);
      break;
    case DIRBase::PrimaryKeyType:
      addPrimaryKey(*table, link);
      break;
    case DIRBase::ForeignKeyType:
      addForeignKey(*table, link);
      break;
    default:
      throw kx_wrong_target(source, target, kAddRel);
  }
  // A column it created or updated is stored: a later relation naming it
  // does not write it again.
  if (target.importState == Euit_ListEntry::New ||
      (target.importState == Euit_ListEntry::ToUpdate && target.objType == DIRBase::AttributeType))
    source.run().objects().setCreatedFlag(target.listType(), target.keys());
}

// The foreign keys of tables that relations stored before a restart, read
// once per table in a transaction: each with its name and its key maps'
// columns, taken by one entry at most (the ids taken are kept for the run).
struct TakenForeignKeys {
  std::unordered_set<std::string> ids;
};
struct StoredForeignKeys {
  struct Key {
    DIRId id;
    KXSTRING name;
    std::vector<KeyMapColumns> maps;
    bool taken = false;
  };
  std::unordered_map<std::string, std::vector<Key>> byTable;
};

std::vector<StoredForeignKeys::Key> readForeignKeys(DataResource& table) {
  std::vector<DIRBase*> stored;
  RelationCollectionBase* foreign = table.collection(DataResource::DRToForeignKey);
  // As the table holds them now, not as an earlier transaction read them.
  foreign->unload();
  KXRC rc;
  for (DIRBase* f = foreign->getFirstBase(rc); f != nullptr; f = foreign->getNextBase(rc))
    stored.push_back(f);
  check(rc);
  std::vector<StoredForeignKeys::Key> keys;
  for (DIRBase* f : stored) {
    keys.push_back({f->getId(), f->getName(), {}, false});
    KeyMap scan;
    KXRC listed = scan.listFirstByRef(f);
    while (listed.ok()) {
      DIRId id = scan.getId();
      KeyMap map;
      check(map.retrieveId(id));
      keys.back().maps.push_back(keyMapColumnsStored(map));
      listed = scan.listNext();
    }
    if (!DIRBase::isNotFound(listed)) check(listed);
  }
  return keys;
}

// The stored foreign key of the table that the file's key is: the one of
// its name; one without a name is the first not taken whose key maps are on
// the columns the file's key maps named (those it gained later follow them).
DIRBase::objectType foundForeignKey(ImportRun& run, Euit_ListEntry& entry, DataResource& table,
                                    DIRId& id) {
  auto& byTable = run.keptInTransaction<StoredForeignKeys>().byTable;
  auto& taken = run.keptWithObjects<TakenForeignKeys>().ids;
  auto [it, first] = byTable.try_emplace(kx::toUtf8(table.getId().toString()));
  if (first) {
    it->second = readForeignKeys(table);
    for (auto& key : it->second) key.taken = taken.count(key.id.value()) != 0;
  }
  const KXSTRING name = entry.dirObj->getName();
  std::vector<KeyMapColumns> maps;
  for (Euit_ListEntry* map : run.objects().keyMapEntriesOf(entry))
    maps.push_back(keyMapColumnsPassedOver(run, *map));
  // A side that no relation before the checkpoint named may have gained
  // its column since (a later commit stored it): taken when no key matches
  // as it stood.
  const auto within = [](const KeyMapColumns& passed, const KeyMapColumns& stored) {
    return (passed.primary.empty() || passed.primary == stored.primary) &&
           (passed.foreign.empty() || passed.foreign == stored.foreign);
  };
  StoredForeignKeys::Key* found = nullptr;
  for (const bool gained : {false, true}) {
    for (auto& key : it->second) {
      if (found != nullptr || key.taken || key.name != name) continue;
      const bool same =
          key.maps.size() >= maps.size() &&
          (gained ? std::equal(maps.begin(), maps.end(), key.maps.begin(), within)
                  : std::equal(maps.begin(), maps.end(), key.maps.begin()));
      if (!name.empty() || same) found = &key;
    }
  }
  if (found == nullptr) return DIRBase::NoType;
  found->taken = true;
  taken.insert(found->id.value());
  id = found->id;
  return DIRBase::ForeignKeyType;
}

// A key that the relation stored before a restart: noted with its table,
// whose row and the key's are found at the key's first use (see
// findPassedOverKey).
void passedOver(KX_Link& link) {
  const DIRBase::objectType type = link.target.objType;
  if (link.targetEntry == nullptr || link.sourceEntry == nullptr ||
      (type != DIRBase::PrimaryKeyType && type != DIRBase::ForeignKeyType))
    return;
  link.source.run().keptWithObjects<KeysPassedOver>().tableOf[link.targetEntry] = link.sourceEntry;
}

void checkpoint(ImportRun&, Euit_ListEntry& entry) {
  check(impbld::typed<DataResource>(entry.dirObj)->validateRelationships());
}

// The table defines its keys; its handler reads the key maps from the
// key's entry, for a foreign key also the referenced primary key.
KXBOOL resolveTarget(KX_Link& link) {
  const DIRBase::objectType type = link.target.objType;
  if (type != DIRBase::PrimaryKeyType && type != DIRBase::ForeignKeyType) return 0;
  link.resolve(1);
  return 1;
}

// The primary key's entry takes the key the table holds now (the stored one
// when the table kept it), which the foreign keys then reference.
void afterLink(KX_Link& link) {
  if (link.target.objType != DIRBase::PrimaryKeyType) return;
  // One passed over takes its row at its first use.
  if (link.source.run().passingOver) return;
  RelationCollectionBase* keys = link.source.dirObj->getCollection(L"DR_TO_PrimaryKey_Rel", 0);
  if (keys == nullptr) return;
  KXRC rc;
  DIRBase* key = keys->getFirstBase(rc);
  if (!rc.ok()) throw rc.addContext(L"KX_Obj::add_relation");
  if (link.targetEntry != nullptr && key != nullptr) link.targetEntry->dirObj = key;
}

}  // namespace

namespace euikx {

// The table's key of the file (its primary key; for a foreign key see
// foundForeignKey) with its key maps in their order.
bool findPassedOverKey(ImportRun& run, Euit_ListEntry& key) {
  const auto& tables = run.keptWithObjects<KeysPassedOver>().tableOf;
  const auto noted = tables.find(&key);
  if (noted == tables.end()) return false;
  Euit_List& list = run.objects();
  auto* table = impbld::typed<DataResource>(list.heldNow(*noted->second));
  const DIRBase::objectType type = key.objType;
  KXRC rc;
  DIRId id;
  if (type == DIRBase::PrimaryKeyType) {
    DIRBase* stored = table->collection(DataResource::DRToPrimaryKey)->getFirstBase(rc);
    check(rc);
    if (stored == nullptr) return true;
    id = stored->getId();
  } else if (foundForeignKey(run, key, *table, id) == DIRBase::NoType) {
    return true;
  }
  std::unique_ptr<DIRBase> row(DIRBase::retrieveIdBase(id, type, rc));
  check(rc);
  DIRBase& stored = *row;
  list.rebind(key, std::move(row));
  takeStoredKeyMaps(list, &key, stored, nullptr, nullptr);
  return true;
}

}  // namespace euikx

KX_TypeBuilder table_builder() {
  KX_TypeBuilder b(DIRBase::DataResourceType, &obtain);
  b.foundByKey = 1;
  b.property = [](const KXSTRING& n) { return tagprop::tableProperties().find(n) != nullptr; };
  b.checkpoint = &checkpoint;
  b.set = &set;
  b.key = &tagkey::keyParm<tagcode::kTable>;
  b.addRel = &addRel;
  b.resolveTarget = &resolveTarget;
  b.afterLink = &afterLink;
  b.passedOver = &passedOver;
  b.storesChildren = 1;
  b.releasedAtCommit = 1;
  b.blank = []() -> DIRBase* { return new DataResource(); };
  return b;
}
