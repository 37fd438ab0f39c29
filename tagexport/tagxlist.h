// The export list: every object the export has written or begun to write,
// once each, with the key by which the import finds it again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dbaccess/DIRId.h"
#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"
#include "tag/TAGPARMS.h"

class DIRBase;

// One entry: the object's type, its identifying key and the done mark.
class TagX_Obj {
 public:
  // Builds the key of `obj` by its type's row in the key table
  // (tag/KeyTable.h). A column's key repeats its table's; given
  // `tableKey`, the table is not read again. Throws 99 for a type the
  // export forms no key of, 13110 for a table without database, 13111 for
  // a column without table, and the failure of a partner that cannot be
  // read.
  explicit TagX_Obj(DIRBase* obj, const Euit_ParmList* tableKey = nullptr);

  KXINT type() const { return objType; }
  Euit_ParmList keyList() const { return key; }
  const Euit_ParmList& keyRef() const { return key; }
  const DIRId& id() const { return objId; }
  KXINT done = 0;
  // Added, its block not written yet: what it depends on is being written.
  bool pending = false;

 private:
  KXINT objType = 0;
  Euit_ParmList key;
  DIRId objId;  // the object's id, kept so that a pass can read it again
};

// One run's list (ExportRun): a run starts from an empty one.
class TagX_List {
 public:
  // The entry of the same object (type and key), or null.
  const TagX_Obj* find(const TagX_Obj& entry) const;
  // Adds the object's entry and copies its key into `out`: 0 when it was
  // new, 1 when the list held the object already, 2 when it held another
  // object (another id) under the same key; nothing is added then. Throws
  // 13291 for a table or step that a relation of the run only named.
  KXINT add(DIRBase* obj, Euit_ParmList& out, const Euit_ParmList* tableKey = nullptr);
  // The object's key, nothing added.
  void keyOf(DIRBase* obj, Euit_ParmList& out);
  // The key of the entry of that type and id into `out`; false (and `out`
  // unchanged) when the list holds none.
  bool keyOfId(KXINT type, const DIRId& id, Euit_ParmList& out) const;
  bool contains(DIRBase* obj);
  // An object whose block is begun (pending) is written only once its
  // dependencies are: a relation may not name it in between.
  void setPending(DIRBase* obj, bool pending);
  // True when the list holds the object and its block is written.
  bool isWritten(DIRBase* obj);
  // True when the entry carries the done mark, or there is none.
  bool isDone(DIRBase* obj);
  void markDone(DIRBase* obj);
  // From `position` on, the next step (table) entry: its key into `out`
  // and position past it; -1 (and `out` unchanged) when there is none.
  void nextStep(KXINT& position, Euit_ParmList& out) const;
  void nextTable(KXINT& position, Euit_ParmList& out) const;
  // The entry at `index` (0 the first added).
  const TagX_Obj& at(size_t index) const { return *entries[index]; }

  size_t size() const { return entries.size(); }
  // The entries of that type the list holds (released columns not counted).
  size_t countOf(KXINT type) const;

  // After a table's block is written: the column entries added from
  // `from` on give way to small records (the column's id, its table's
  // entry and its own key values), which give their keys again, so the run
  // does not hold every column's key until it ends. `table` is the
  // table's entry.
  void releaseColumns(DIRBase* table, size_t from);
  // The columns kept as such records.
  size_t releasedColumns() const { return columns.size(); }

  // A parent step's links to its children, kept back until every step of
  // the run is written: a child that the run writes later than its parent
  // must not be named before its block.
  struct ChildLinks {
    Euit_ParmList parent;
    std::vector<Euit_ParmList> children;
  };
  void keepChildLinks(ChildLinks links) { laterLinks.push_back(std::move(links)); }
  std::vector<ChildLinks> takeChildLinks() { return std::move(laterLinks); }
  // From here on every relation the run writes names only what the import
  // can find: an object of the list, or one the run only names, under /r
  // (`tablesNamed`) a table the list lacks and its columns, under /b
  // (`stepsNamed`) a step.
  void checkRelations(bool tablesNamed, bool stepsNamed);
  // Throws 13290, naming the object (its keyword and key) and the relation,
  // when the relation from `sourceType` to `targetType` names an object
  // that is none of those; a relation keyword as either type stands for its
  // owner, whose key it carries. Nothing while the run does not check.
  // A table (a column's table) or step only named is noted: add() refuses
  // it later with 13291, as its block would come after the relation.
  void checkRelation(KXINT sourceType, const Euit_ParmList& sourceKey, KXINT targetType,
                     const Euit_ParmList& targetKey);

 private:
  // An entry's type and id, the id's digits packed with their count (so
  // that leading zeros still tell ids apart). Only ids of one to ten
  // digits are indexed.
  struct IdKey {
    KXINT type = 0;
    uint64_t digits = 0;
    bool operator==(const IdKey& o) const { return type == o.type && digits == o.digits; }
  };
  struct IdKeyHash {
    size_t operator()(const IdKey& k) const {
      return static_cast<size_t>(k.digits * 31 + static_cast<uint32_t>(k.type));
    }
  };
  using KeyIndex = std::unordered_map<std::wstring, size_t>;

  // The entry of `obj` found by its id, or -1.
  long byObject(DIRBase* obj) const;
  long byEntry(const TagX_Obj& e) const;
  // The key of the released column of that id into `out`; false when none.
  bool releasedKey(const IdKey& id, Euit_ParmList& out) const;
  void next(KXINT type, KXINT& position, Euit_ParmList& out) const;

  std::vector<std::unique_ptr<TagX_Obj>> entries;
  // Per entry, its place in keyIndex: a release moves or drops it without
  // building the key's text again.
  std::vector<KeyIndex::value_type*> keyNodes;
  std::vector<ChildLinks> laterLinks;
  // Entries by type and key (order of the parameters ignored), and by type
  // and id: an object reached again is found without building its key.
  KeyIndex keyIndex;
  std::unordered_map<IdKey, size_t, IdKeyHash> idIndex;
  // Ids that name an entry of another object of the same key, added since
  // the last release: a release moves the entries they name.
  std::vector<std::pair<IdKey, size_t>> aliases;
  // A released column: its table's entry and where its own key values
  // begin in columnValues_ (UTF-8, each after its length in four bytes).
  // Eight bytes and no allocation of its own: a run keeps one per column.
  struct ColumnRecord {
    uint32_t table;
    uint32_t values;
  };
  std::unordered_map<uint64_t, ColumnRecord> columns;
  std::string columnValues_;
  // The text of a key looked up, kept so that a look-up allocates nothing.
  mutable std::wstring keyScratch;
  // Whether relations are checked, and what the run only names.
  bool checking = false;
  bool tablesNamed = false;
  bool stepsNamed = false;
  // The key texts of the tables and steps that relations only named.
  std::unordered_set<std::wstring> namedOnly;
  // Whether an object of that type and key is an entry whose block is
  // written (or pending), or (a column) its table is: a table's block
  // holds all its columns, also those released.
  enum class Written { No, Later, Yes };
  Written written(KXINT type, const Euit_ParmList& key) const;
};
