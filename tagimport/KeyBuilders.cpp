// Builders of the keys of tables: primary keys (ZELPKEY), foreign keys
// (ZELFKEY) and key maps (ZELKYMAP), and the relations MAPPCOL and MAPFCOL
// that name a key map's columns. Keys and key maps are new objects, known
// only by the ids that the tag file gives them.
// A key is stored by its table's relation; a key map is stored when a
// relation first names it.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPFKEY.h"
#include "metadata/sources/DDDPKMAP.h"
#include "metadata/sources/DDDPPKEY.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/SourceBuilding.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/BuilderTable.h"
#include "tagimport/ImportRun.h"
#include "tagimport/KeysReached.h"
#include "tag/KeyTable.h"
#include "tag/SourceProperties.h"
#include "tag/Vocabulary.h"

using namespace euikx;

namespace {

void keySet(KX_Obj&, DIRBase*& dirObj, const Euit_Parm& p) {
  if (const auto* row = tagprop::keyProperties().find(p.nameRef()))
    tagprop::apply(*row, *dirObj, p, kSource);
}

void keyMapSet(KX_Obj&, DIRBase*& dirObj, const Euit_Parm& p) {
  if (const auto* row = tagprop::keyMapProperties().find(p.nameRef()))
    tagprop::apply(*row, *impbld::typed<KeyMap>(dirObj), p, kSource);
}

// The key maps that the run stored and that no relation gave a column yet
// (see takeLaterRow), the stored rows that key maps of the file took or
// made, those taken that a key already held when taken, and those that
// their key's link stored while the key was not stored yet (the run before
// left such a row bare, see keysLinkRow). All by id, kept over the commits
// that let their objects go: a key map read again after one is another
// object.
struct LaterKeyMaps {
  std::unordered_set<std::string> fresh;
  std::unordered_set<std::string> atKeysLink;
  std::unordered_set<std::string> taken;
  std::unordered_set<std::string> held;
};

// An imported key map is always a new row. A row this run made is the
// file's, never one to take for another key map of it.
void keyMapStore(KX_Obj& self, DIRBase*& dirObj, KXBOOL) {
  check(impbld::typed<KeyMap>(dirObj)->create(1));
  LaterKeyMaps& later = self.run().keptWithObjects<LaterKeyMaps>();
  later.fresh.insert(kx::toUtf8(dirObj->getId().toString()));
  later.taken.insert(kx::toUtf8(dirObj->getId().toString()));
}

bool heldByKey(KeyMap& map);
DIRBase* holderOf(KeyMap& map);
void settleKeyMapsAt(ImportRun& run, const Euit_ListEntry* column, bool primary);
bool keysLinkRow(ImportRun& run, KeyMap& given, Euit_ListEntry* key, DIRId& found, bool& held);

// A key map stored at its first column by a restart after its checkpoint,
// or by any run on a column there before it (`columnThere`): a run before
// (one committed past that checkpoint, or one stopped before the key's
// link) may have stored it there already. The row of that name and order
// on the column that no key holds and no key map of the file took or made
// is that row: the new one goes.
void takeLaterRow(KX_Link& link, KeyMap*& map, Attribute& column, KeyMap::Collection side,
                  bool columnThere) {
  LaterKeyMaps& later = link.source.run().keptWithObjects<LaterKeyMaps>();
  const bool atKeysLink = later.atKeysLink.erase(kx::toUtf8(map->getId().toString())) != 0;
  const bool onColumn = later.fresh.erase(kx::toUtf8(map->getId().toString())) != 0 && columnThere;
  if ((!onColumn && !atKeysLink) || link.sourceEntry == nullptr) return;
  KXRC rc;
  RelationCollectionBase* maps = column.collection(
      side == KeyMap::AttrToPKeyMap ? Attribute::AttrToPKeyMap : Attribute::AttrToFKeyMap);
  DIRId found;
  bool any = false;
  for (DIRBase* m = onColumn ? maps->getFirstBase(rc) : nullptr; m != nullptr && !any;
       m = maps->getNextBase(rc)) {
    auto* stored = impbld::typed<KeyMap>(m);
    if (m->getId() == map->getId() || m->getName() != map->getName() ||
        stored->getOrderNo() != map->getOrderNo() ||
        later.taken.count(kx::toUtf8(m->getId().toString())) != 0 || heldByKey(*stored))
      continue;
    found = m->getId();
    any = true;
  }
  check(rc);
  bool held = false;
  if (!any && atKeysLink)
    any = keysLinkRow(link.source.run(), *map, nullptr, found, held);
  if (!any) return;
  std::unique_ptr<DIRBase> row(DIRBase::retrieveIdBase(found, DIRBase::KeyMapType, rc));
  check(rc);
  // A key that the run stored with the made row (its table's relation came
  // before this one) holds the row taken in its place.
  std::unique_ptr<DIRBase> holder;
  if (DIRBase* key = holderOf(*map)) {
    DIRId keyId = key->getId();
    holder.reset(DIRBase::retrieveIdBase(keyId, key->getObjectType(), rc));
    check(rc);
  }
  DIRId made = map->getId();
  check(KeyMap::destroyId(made, 1));
  later.taken.insert(kx::toUtf8(found.toString()));
  map = impbld::typed<KeyMap>(row.get());
  link.source.dirObj = row.get();
  link.list.rebind(*link.sourceEntry, std::move(row));
  if (holder == nullptr) return;
  if (auto* primary = dynamic_cast<PrimaryKey*>(holder.get()))
    check(primary->insertKeyMap(map));
  else
    check(impbld::typed<ForeignKey>(holder.get())->insertKeyMap(map));
}

// A stored key that holds the key map already: a restart whose run before
// committed past its checkpoint found both as that run linked them.
bool keyHoldsMap(ImportRun& run, DIRBase& key, KeyMap& map, KeyMap::Collection side) {
  if (run.passingOverTo == 0 || !map.isStored()) return false;
  const auto& held = run.keptWithObjects<LaterKeyMaps>().held;
  if (held.empty() || held.count(kx::toUtf8(map.getId().toString())) == 0) return false;
  KXRC rc;
  DIRBase* holder = map.collection(side)->getFirstBase(rc);
  check(rc);
  if (holder == nullptr || !(holder->getId() == key.getId())) return false;
  keysreached::noteReached(run, key, map);
  return true;
}

// A key that a run over stored rows took as the stored one before the file
// named its key maps: a key map of the file is the stored key's of its
// order that no key map of the file took yet, when their columns agree as
// far as the file gave them; its entry takes that row, the imported copy
// goes.
bool heldKeyMap(KX_Link& link, DIRBase& key, KeyMap*& map, bool foreignSide) {
  if (link.sourceEntry == nullptr || link.targetEntry == nullptr) return false;
  std::unordered_set<std::string> taken;
  for (Euit_ListEntry* e : link.list.keyMapEntriesOf(*link.sourceEntry))
    taken.insert(kx::toUtf8(link.list.held(*e)->getId().toString()));
  KeyMap scan;
  KXRC rc = scan.listFirstByRef(&key);
  for (; rc.ok(); rc = scan.listNext()) {
    if (scan.getOrderNo() != map->getOrderNo()) continue;
    DIRId id = scan.getId();
    if (id == map->getId() || taken.count(kx::toUtf8(id.toString())) != 0) continue;
    KXRC read;
    std::unique_ptr<DIRBase> row(DIRBase::retrieveIdBase(id, DIRBase::KeyMapType, read));
    check(read);
    auto* stored = impbld::typed<KeyMap>(row.get());
    if (!columnsAgreeSoFar(*map, *stored, foreignSide)) continue;
    if (map->isStored()) {
      DIRId copy = map->getId();
      check(KeyMap::destroyId(copy, 1));
    }
    map = stored;
    keysreached::noteReached(link.source.run(), key, *row);
    link.target.dirObj = row.get();
    link.list.rebind(*link.targetEntry, std::move(row));
    return true;
  }
  if (!DIRBase::isNotFound(rc)) check(rc);
  return false;
}

// A key map that a run stored at its key's link, the key not stored: the
// run before (a restart's, or one that stopped before the key's link) may
// have committed it bare there.
void noteAtKeysLink(ImportRun& run, bool keyStored, KeyMap& map) {
  if (keyStored) return;
  LaterKeyMaps& later = run.keptWithObjects<LaterKeyMaps>();
  const std::string id = kx::toUtf8(map.getId().toString());
  if (later.fresh.count(id) != 0) later.atKeysLink.insert(id);
}

void primaryKeyAddRel(KX_Link& link) {
  KX_Obj& source = link.source;
  KX_Obj& target = link.target;
  if (target.objType != DIRBase::KeyMapType || target.isRelation)
    throw kx_wrong_target(source, target, L"PrimaryKey_addRel");
  auto* key = impbld::typed<PrimaryKey>(source.dirObj);
  // A key not stored yet gets its key maps from its table's relation. One
  // that a stored key gains here is the file's own: reached, for the check
  // at the file's end of a key taken before its links.
  auto* map = impbld::typed<KeyMap>(target.dirObj);
  noteAtKeysLink(source.run(), key->isStored(), *map);
  if (key->isStored() && !keyHoldsMap(source.run(), *key, *map, KeyMap::KeyMapToPrimaryKey) &&
      !heldKeyMap(link, *key, map, false)) {
    check(key->insertKeyMap(map));
    keysreached::noteReached(source.run(), *key, *map);
  }
}

void foreignKeyAddRel(KX_Link& link) {
  KX_Obj& source = link.source;
  KX_Obj& target = link.target;
  if (target.isRelation) throw kx_wrong_target(source, target, L"ForeignKey_addRel");
  if (target.objType == DIRBase::PrimaryKeyType) return;  // the list notes it for the table
  if (target.objType != DIRBase::KeyMapType)
    throw kx_wrong_target(source, target, L"ForeignKey_addRel");
  auto* key = impbld::typed<ForeignKey>(source.dirObj);
  auto* map = impbld::typed<KeyMap>(target.dirObj);
  noteAtKeysLink(source.run(), key->isStored(), *map);
  if (key->isStored() && !keyHoldsMap(source.run(), *key, *map, KeyMap::KeyMapToForeignKey) &&
      !heldKeyMap(link, *key, map, true)) {
    check(key->insertKeyMap(map));
    keysreached::noteReached(source.run(), *key, *map);
  }
}

// The key map's column comes from the MAPPCOL or MAPFCOL relation before:
// the list keeps it as the key map's associated object.
void keyMapAddRel(KX_Link& link) {
  KX_Obj& source = link.source;
  KX_Obj& target = link.target;
  auto* map = impbld::typed<KeyMap>(source.dirObj);
  DIRBase* column = link.targetAssoc;
  Attribute* attr = column != nullptr && column->getObjectType() == DIRBase::AttributeType
                        ? impbld::typed<Attribute>(column)
                        : nullptr;
  KXRC rc;
  const bool primary = target.isRelation && target.relType == tagcode::kKeyMapPrimaryColumn;
  if (!primary && !(target.isRelation && target.relType == tagcode::kKeyMapForeignColumn))
    throw kx_wrong_target(source, target, L"KeyMap_addRel");
  // Only a column there before the run can hold a row a run before left.
  const Euit_ListEntry* columnEntry =
      link.targetEntry != nullptr ? link.list.assocEntryOf(*link.targetEntry, target.assocSide)
                                  : nullptr;
  const bool columnThere = source.run().passingOverTo != 0 ||
                           (columnEntry != nullptr && columnEntry->wasThere());
  // The key maps that the part a restart passed over looked up at this
  // column hold their rows before this one takes one there.
  if (source.run().passingOverTo != 0 && columnEntry != nullptr)
    settleKeyMapsAt(source.run(), columnEntry, primary);
  if (attr != nullptr && attr->isStored())
    takeLaterRow(link, map, *attr, primary ? KeyMap::AttrToPKeyMap : KeyMap::AttrToFKeyMap,
                 columnThere);
  rc = primary ? map->setPrimaryKeyAttribute(attr) : map->setForeignKeyAttribute(attr);
  // A column that its table's relation stores only later has no id to link
  // to: named by the file's keyword and key, under the relation that named it.
  if (rc.code == kNotStoredToRelate && attr != nullptr && link.targetEntry != nullptr) {
    rc.tokens[0] = reltype_to_keyword(target.relType) + L" -> " +
                   objtype_to_keyword(DIRBase::AttributeType);
    rc.tokens[1] = objtype_to_keyword(DIRBase::AttributeType);
    rc.tokens[2] = link.list.assocKeyOf(*link.targetEntry, target.assocSide);
    rc.nativeText.clear();
  }
  check(rc);
}

// The key maps that relations to their columns stored before a restart,
// by entry, with the entries of those columns: found once that part is read
// whole, as a key that its relation stored there gives its own key maps
// their rows. A column's row is read only where its id is needed.
struct KeyMapsAtRestart {
  struct Columns {
    Euit_ListEntry* primary = nullptr;
    Euit_ListEntry* foreign = nullptr;
  };
  std::vector<std::pair<Euit_ListEntry*, Columns>> maps;
  std::unordered_map<const Euit_ListEntry*, size_t> at;
  // The maps whose rows are still to be found, by the column their rows
  // are looked up at (the primary one where both are given) and whether it
  // is the primary one. Grouped once the part is read whole; a group is
  // found together at the first use of one of its maps, or before a key
  // map after the checkpoint takes a row at that column.
  using Lookup = std::pair<const Euit_ListEntry*, bool>;
  std::map<Lookup, std::vector<size_t>> unsettled;
  bool grouped = false;
};

// The id of the column a stored key map links to on one side; false when
// it links to none.
bool columnOf(KeyMap& map, KeyMap::Collection side, DIRId& id) {
  KXRC rc;
  DIRBase* column = map.collection(side)->getFirstBase(rc);
  check(rc);
  if (column == nullptr) return false;
  id = column->getId();
  return true;
}

// The key that holds a stored key map; null when none does.
DIRBase* holderOf(KeyMap& map) {
  for (KeyMap::Collection c : {KeyMap::KeyMapToPrimaryKey, KeyMap::KeyMapToForeignKey}) {
    KXRC rc;
    DIRBase* key = map.collection(c)->getFirstBase(rc);
    check(rc);
    if (key != nullptr) return key;
  }
  return nullptr;
}

bool heldByKey(KeyMap& map) { return holderOf(map) != nullptr; }

// The row that the run before stored for a key map at its key's link, the
// key not stored and the map naming no column yet: the bare row of its
// name and order (no column, no key) that no key map of the file took.
// With the key's entry `key` (a restart passed over that link), one
// checkpoint behind the run before went on to store the key: then the row
// of that name and order that the stored key holds (`held`), the key that
// holds the rows the key's other key maps took, or, where they took none,
// the key of the file key's name.
bool keysLinkRow(ImportRun& run, KeyMap& given, Euit_ListEntry* key, DIRId& found, bool& held) {
  LaterKeyMaps& later = run.keptWithObjects<LaterKeyMaps>();
  Euit_List& list = run.objects();
  DIRId holderWanted;
  bool byHolder = false;
  if (key != nullptr) {
    for (Euit_ListEntry* e : list.keyMapEntriesOf(*key)) {
      DIRBase* other = list.held(*e);
      if (other == nullptr || other == &given || other->getObjectType() != DIRBase::KeyMapType ||
          later.held.count(kx::toUtf8(other->getId().toString())) == 0)
        continue;
      if (DIRBase* holder = holderOf(*impbld::typed<KeyMap>(other))) {
        holderWanted = holder->getId();
        byHolder = true;
        break;
      }
    }
  }
  // A bare row goes before a held one: the run before may have stopped
  // before the key's relation over a key of that name stored before it.
  // Last, one that no key holds on columns: one checkpoint behind, the
  // later commit may have given the bare row its columns, not its key.
  bool any = false;
  held = false;
  std::optional<DIRId> heldRow, onColumns;
  KeyMap scan;
  KXRC rc = scan.listFirstByNameAndOrder(given.getName(), given.getOrderNo());
  for (; rc.ok(); rc = scan.listNext()) {
    const DIRId id = scan.getId();
    if (id == given.getId() || later.taken.count(kx::toUtf8(id.toString())) != 0) continue;
    KeyMap::ColumnIds columns;
    check(scan.readColumnIds(columns));
    DIRBase* holder = holderOf(scan);
    if (holder == nullptr) {
      any = !columns.hasPrimary && !columns.hasForeign;
      if (!any && key != nullptr && !onColumns) onColumns = id;
    } else if (key != nullptr && holder->getObjectType() == key->objType && !heldRow &&
               (byHolder ? holder->getId() == holderWanted
                         : holder->getName() == list.held(*key)->getName())) {
      heldRow = id;
    }
    if (!any) continue;
    found = id;
    break;
  }
  if (!any && !DIRBase::isNotFound(rc)) check(rc);
  if (!any && heldRow) {
    found = *heldRow;
    any = held = true;
  } else if (!any && onColumns) {
    found = *onColumns;
    any = true;
  }
  if (any) {
    later.taken.insert(kx::toUtf8(found.toString()));
    if (held) later.held.insert(kx::toUtf8(found.toString()));
  }
  return any;
}

// The column and side at which a noted key map's rows are looked up.
KeyMapsAtRestart::Lookup lookupOf(const KeyMapsAtRestart::Columns& columns) {
  return columns.primary != nullptr ? KeyMapsAtRestart::Lookup{columns.primary, true}
                                    : KeyMapsAtRestart::Lookup{columns.foreign, false};
}

// Key maps that no key holds at the restart checkpoint, all looked up at
// one column: the row of a key map on the same columns that belongs to no
// key and that no other key map of the file took. When there is none, a
// later commit than the one the restart follows may have given that row to
// a key: then the row on those columns that no entry of the file holds (a
// side not named before the checkpoint may have gained its column since).
// A row of the map's own name and order goes before any other.
void settleKeyMaps(ImportRun& run, const KeyMapsAtRestart::Lookup& at) {
  KeyMapsAtRestart& pending = run.keptWithObjects<KeyMapsAtRestart>();
  if (!pending.grouped) {
    if (run.passingOver) return;
    for (size_t i = 0; i < pending.maps.size(); ++i)
      pending.unsettled[lookupOf(pending.maps[i].second)].push_back(i);
    pending.grouped = true;
  }
  const auto group = pending.unsettled.find(at);
  if (group == pending.unsettled.end()) return;
  // Taken out first: finding a column or another map may ask again.
  const std::vector<size_t> members = std::move(group->second);
  pending.unsettled.erase(group);
  LaterKeyMaps& later = run.keptWithObjects<LaterKeyMaps>();
  std::unordered_set<std::string> taken;
  Euit_List& list = run.objects();
  std::unique_ptr<DIRBase> column;
  const auto settle = [&](Euit_ListEntry& entry, const KeyMapsAtRestart::Columns& columns,
                          bool heldOnes, bool sameName) {
    auto* given = impbld::typed<KeyMap>(list.held(entry));
    const bool hasPrimary = columns.primary != nullptr;
    const bool hasForeign = columns.foreign != nullptr;
    DIRId foreignId;
    if (hasPrimary && hasForeign) foreignId = list.heldNow(*columns.foreign)->getId();
    KXRC rc;
    // The column's row, read once for the maps looked up there.
    if (!column) {
      DIRId columnId = list.heldNow(hasPrimary ? *columns.primary : *columns.foreign)->getId();
      column.reset(DIRBase::retrieveIdBase(columnId, DIRBase::AttributeType, rc));
      check(rc);
    }
    RelationCollectionBase* maps = impbld::typed<Attribute>(column.get())->collection(
        hasPrimary ? Attribute::AttrToPKeyMap : Attribute::AttrToFKeyMap);
    for (DIRBase* m = maps->getFirstBase(rc); m != nullptr; m = maps->getNextBase(rc)) {
      auto* stored = impbld::typed<KeyMap>(m);
      const std::string id = kx::toUtf8(m->getId().toString());
      if (taken.count(id) != 0 || later.taken.count(id) != 0 ||
          (sameName && (m->getName() != given->getName() ||
                        stored->getOrderNo() != given->getOrderNo())) ||
          heldByKey(*stored) != heldOnes)
        continue;
      DIRId other;
      if (hasPrimary && hasForeign &&
          (!columnOf(*stored, KeyMap::AttrToFKeyMap, other) || !(other == foreignId)))
        continue;
      DIRId rowId = m->getId();
      std::unique_ptr<DIRBase> row(DIRBase::retrieveIdBase(rowId, DIRBase::KeyMapType, rc));
      check(rc);
      taken.insert(id);
      later.taken.insert(id);
      if (heldOnes) later.held.insert(id);
      list.rebind(entry, std::move(row));
      return true;
    }
    check(rc);
    return false;
  };
  // One that a key passed over holds takes its row with that key's, at the
  // first use of either.
  const KeysPassedOver& keys = run.keptWithObjects<KeysPassedOver>();
  const auto throughKey = [&keys](const Euit_ListEntry& map) {
    const auto key = keys.keyOf.find(&map);
    return key != keys.keyOf.end() && keys.tableOf.count(key->second) != 0;
  };
  std::vector<size_t> left;
  for (size_t i : members) {
    auto& [entry, columns] = pending.maps[i];
    if (throughKey(*entry)) continue;
    if (impbld::typed<KeyMap>(list.held(*entry))->isStored()) continue;
    left.push_back(i);
  }
  // A row of the map's name and order first, held by no key, then one a
  // key holds; only then any row on its columns (maps of the column may
  // share a name, or have none): another map's row is never taken while
  // the map's own stands there.
  bool othersRead = false;
  for (const bool sameName : {true, false}) {
    for (const bool heldOnes : {false, true}) {
      if (left.empty()) return;
      if (heldOnes && !othersRead) {
        // The rows the others of the column hold, those through their keys
        // too, are not to be taken.
        for (size_t i : members) {
          DIRBase* held = list.held(*pending.maps[i].first);
          if (impbld::typed<KeyMap>(held)->isStored())
            taken.insert(kx::toUtf8(held->getId().toString()));
        }
        othersRead = true;
      }
      std::vector<size_t> still;
      for (size_t i : left)
        if (!settle(*pending.maps[i].first, pending.maps[i].second, heldOnes, sameName))
          still.push_back(i);
      left = std::move(still);
    }
  }
}

void settleKeyMapsAt(ImportRun& run, const Euit_ListEntry* column, bool primary) {
  settleKeyMaps(run, {column, primary});
}

// A noted key map, at its first use: it and the others looked up at its
// column find their rows.
void settleKeyMapsOf(ImportRun& run, const Euit_ListEntry& map) {
  KeyMapsAtRestart& pending = run.keptWithObjects<KeyMapsAtRestart>();
  const auto at = pending.at.find(&map);
  if (at != pending.at.end()) settleKeyMaps(run, lookupOf(pending.maps[at->second].second));
}

// A key map that a relation to its column stored before a restart: noted
// with the column, its row found once that part is read whole.
void keyMapPassedOver(KX_Link& link) {
  KX_Obj& target = link.target;
  Euit_ListEntry* column =
      link.targetEntry != nullptr ? link.list.assocEntryOf(*link.targetEntry, target.assocSide) : nullptr;
  if (link.sourceEntry == nullptr || column == nullptr ||
      column->objType != DIRBase::AttributeType || !target.isRelation)
    return;
  const bool primary = target.relType == tagcode::kKeyMapPrimaryColumn;
  if (!primary && target.relType != tagcode::kKeyMapForeignColumn) return;
  ImportRun& run = link.source.run();
  KeyMapsAtRestart& pending = run.keptWithObjects<KeyMapsAtRestart>();
  auto [it, added] = pending.at.emplace(link.sourceEntry, pending.maps.size());
  if (added) pending.maps.emplace_back(link.sourceEntry, KeyMapsAtRestart::Columns{});
  KeyMapsAtRestart::Columns& columns = pending.maps[it->second].second;
  (primary ? columns.primary : columns.foreign) = column;
}

// The primary key a foreign key references and a key map's column are
// objects the tag file defined: the source takes the target as associated
// object.
KXBOOL takeAsAssociated(KX_Link& link, DIRBase::objectType targetType) {
  if (link.target.objType != targetType) return 0;
  link.resolve(1);
  if (link.sourceEntry != nullptr && link.targetEntry != nullptr)
    link.list.associate(*link.sourceEntry, *link.targetEntry, link.source.assocSide);
  return 1;
}

KXBOOL foreignKeyResolve(KX_Link& link) {
  return takeAsAssociated(link, DIRBase::PrimaryKeyType);
}

KXBOOL keyMapResolve(KX_Link& link) { return takeAsAssociated(link, DIRBase::AttributeType); }

// A key's map goes on the key's entry's list, which the table's relation
// reads.
void keyAfterLink(KX_Link& link) {
  if (link.target.objType != DIRBase::KeyMapType || link.sourceEntry == nullptr) return;
  if (link.targetEntry == nullptr) return;
  link.list.addKeyMap(*link.sourceEntry, *link.targetEntry);
  if (link.source.run().passingOver)
    link.source.run().keptWithObjects<KeysPassedOver>().keyOf[link.targetEntry] = link.sourceEntry;
}

// A key map passed over takes its row with the key that holds it. One
// that only its key's link named there, the key stored by no relation
// there, has the row that link stored (keysLinkRow); a database without
// it refuses the restart.
bool findKeyMapLeft(ImportRun& run, Euit_ListEntry& map) {
  const KeysPassedOver& keys = run.keptWithObjects<KeysPassedOver>();
  const auto key = keys.keyOf.find(&map);
  if (key == keys.keyOf.end()) {
    settleKeyMapsOf(run, map);
    return true;
  }
  Euit_List& list = run.objects();
  list.heldNow(*key->second);
  if (keys.tableOf.count(key->second) != 0) return true;
  if (run.keptWithObjects<KeyMapsAtRestart>().at.count(&map) != 0) {
    settleKeyMapsOf(run, map);
    return true;
  }
  auto* given = impbld::typed<KeyMap>(list.held(map));
  if (given->isStored()) return true;
  DIRId found;
  bool held = false;
  if (!keysLinkRow(run, *given, key->second, found, held)) return false;
  KXRC rc;
  std::unique_ptr<DIRBase> row(DIRBase::retrieveIdBase(found, DIRBase::KeyMapType, rc));
  check(rc);
  list.rebind(map, std::move(row));
  return true;
}

void columnSideAdd(KX_Obj& source, KX_Obj& target, const wchar_t* method) {
  if (target.objType != DIRBase::AttributeType || target.isRelation)
    throw kx_wrong_target(source, target, method);
  // The key map takes the column only later: a column that no block of the
  // file defined and the control database does not hold is named here.
  const Euit_ListEntry* entry =
      source.run().objects().find(target.listType(), target.keys());
  if (entry != nullptr && entry->state == Euit_ListEntry::New && entry->definedAt == 0)
    throw target.notFound(method);
}

void mappcolAdd(KX_Link& link) { columnSideAdd(link.source, link.target, L"Mappcol_add"); }

void mafpcolAdd(KX_Link& link) { columnSideAdd(link.source, link.target, L"Mafpcol_add"); }

}  // namespace

namespace euikx {

KeyMapColumns keyMapColumnsPassedOver(ImportRun& run, const Euit_ListEntry& map) {
  KeyMapColumns out;
  KeyMapsAtRestart& pending = run.keptWithObjects<KeyMapsAtRestart>();
  auto it = pending.at.find(&map);
  if (it == pending.at.end()) return out;
  const KeyMapsAtRestart::Columns& c = pending.maps[it->second].second;
  Euit_List& list = run.objects();
  if (c.primary != nullptr) out.primary = kx::toUtf8(list.heldNow(*c.primary)->getId().toString());
  if (c.foreign != nullptr) out.foreign = kx::toUtf8(list.heldNow(*c.foreign)->getId().toString());
  return out;
}

bool columnsAgreeSoFar(KeyMap& given, KeyMap& stored, bool foreignSide) {
  for (KeyMap::Collection side : {KeyMap::AttrToPKeyMap, KeyMap::AttrToFKeyMap}) {
    if (side == KeyMap::AttrToFKeyMap && !foreignSide) continue;
    KXRC rc;
    DIRBase* column = given.collection(side)->getFirstBase(rc);
    check(rc);
    if (column == nullptr) continue;
    DIRBase* had = stored.collection(side)->getFirstBase(rc);
    check(rc);
    if (had == nullptr || !(had->getId() == column->getId())) return false;
  }
  return true;
}

void dropKeysLinkRowOf(ImportRun& run, KeyMap& copy) {
  LaterKeyMaps& later = run.keptWithObjects<LaterKeyMaps>();
  if (later.atKeysLink.erase(kx::toUtf8(copy.getId().toString())) == 0) return;
  later.fresh.erase(kx::toUtf8(copy.getId().toString()));
  DIRId found;
  bool held = false;
  if (keysLinkRow(run, copy, nullptr, found, held) && !held) check(KeyMap::destroyId(found, 1));
}

void dropCopyLeftBeside(ImportRun& run, KeyMap& own) {
  LaterKeyMaps& later = run.keptWithObjects<LaterKeyMaps>();
  if (later.held.count(kx::toUtf8(own.getId().toString())) == 0) return;
  KeyMap::ColumnIds columns;
  check(own.readColumnIds(columns));
  std::optional<DIRId> copy;
  KeyMap scan;
  KXRC rc = scan.listFirstByNameAndOrder(own.getName(), own.getOrderNo());
  for (; rc.ok() && !copy; rc = scan.listNext()) {
    const DIRId id = scan.getId();
    if (id == own.getId() || later.taken.count(kx::toUtf8(id.toString())) != 0 ||
        holderOf(scan) != nullptr)
      continue;
    KeyMap::ColumnIds its;
    check(scan.readColumnIds(its));
    if (its.hasPrimary == columns.hasPrimary && its.hasForeign == columns.hasForeign &&
        (!its.hasPrimary || its.primary == columns.primary) &&
        (!its.hasForeign || its.foreign == columns.foreign))
      copy = id;
  }
  if (!copy && !DIRBase::isNotFound(rc)) check(rc);
  if (!copy) return;
  later.taken.insert(kx::toUtf8(copy->toString()));
  check(KeyMap::destroyId(*copy, 1));
}

KeyMapColumns keyMapColumnsStored(KeyMap& map) {
  KeyMapColumns out;
  DIRId id;
  if (columnOf(map, KeyMap::AttrToPKeyMap, id)) out.primary = kx::toUtf8(id.toString());
  if (columnOf(map, KeyMap::AttrToFKeyMap, id)) out.foreign = kx::toUtf8(id.toString());
  return out;
}

}  // namespace euikx

KX_TypeBuilder primary_key_builder() {
  KX_TypeBuilder b(DIRBase::PrimaryKeyType, &impbld::alwaysNew<PrimaryKey>);
  b.blank = []() -> DIRBase* { return new PrimaryKey(); };
  b.findLeft = &findPassedOverKey;
  b.described = KX_Described::None;
  b.property = [](const KXSTRING& n) { return tagprop::keyProperties().find(n) != nullptr; };
  b.referenceNeedsDefinition = 1;
  b.set = &keySet;
  b.key = &tagkey::keyParm<tagcode::kPrimaryKey>;
  b.addRel = &primaryKeyAddRel;
  b.afterLink = &keyAfterLink;
  b.releasedAtCommit = 1;
  return b;
}

KX_TypeBuilder foreign_key_builder() {
  KX_TypeBuilder b(DIRBase::ForeignKeyType, &impbld::alwaysNew<ForeignKey>);
  b.blank = []() -> DIRBase* { return new ForeignKey(); };
  b.findLeft = &findPassedOverKey;
  b.described = KX_Described::None;
  b.property = [](const KXSTRING& n) { return tagprop::keyProperties().find(n) != nullptr; };
  b.referenceNeedsDefinition = 1;
  b.set = &keySet;
  b.key = &tagkey::keyParm<tagcode::kForeignKey>;
  b.addRel = &foreignKeyAddRel;
  b.resolveTarget = &foreignKeyResolve;
  b.afterLink = &keyAfterLink;
  b.releasedAtCommit = 1;
  return b;
}

KX_TypeBuilder key_map_builder() {
  KX_TypeBuilder b(DIRBase::KeyMapType, &impbld::alwaysNew<KeyMap>);
  b.blank = []() -> DIRBase* { return new KeyMap(); };
  b.findLeft = &findKeyMapLeft;
  b.described = KX_Described::None;
  b.property = [](const KXSTRING& n) { return tagprop::keyMapProperties().find(n) != nullptr; };
  b.referenceNeedsDefinition = 1;
  b.set = &keyMapSet;
  b.key = &tagkey::keyParm<tagcode::kKeyMap>;
  b.store = &keyMapStore;
  b.addRel = &keyMapAddRel;
  b.passedOver = &keyMapPassedOver;
  b.resolveTarget = &keyMapResolve;
  b.releasedAtCommit = 1;
  return b;
}

KX_RelationBuilder mappcol_builder() {
  KX_RelationBuilder b(tagcode::kKeyMapPrimaryColumn, DIRBase::KeyMapType, &mappcolAdd);
  b.asTarget = 1;
  return b;
}

KX_RelationBuilder mafpcol_builder() {
  KX_RelationBuilder b(tagcode::kKeyMapForeignColumn, DIRBase::KeyMapType, &mafpcolAdd);
  b.asTarget = 1;
  b.assocSide = 1;
  return b;
}
