// The one shape of a metadata class's row operations. A class derives from
// DIRObject<Itself> (which is a DIRBase), names its module and columns, and
// reads, lists and writes its rows through these members instead of spelling
// out cursor, select, buffer, fetch and copy each time:
//
//   class Subject : public DIRObject<Subject> {
//    public:
//     static constexpr const wchar_t* kModule = L"DDDPSUBJ";
//     static const DIRColumns<Subject>& columns();
//     KXRC retrieveId(DIRId& id) {
//       return readId(id, {L"Subject::retrieveId", L"Called from Subject::retrieveId",
//                          {L"Subject", id.toString()}});
//     }
//     KXRC listFirstByProcess(DIRId& processId) {
//       return listOpen(L" where" + dirRelated(L"Process_TO_Subject", DIRRelBySource),
//                       {DIRParm::id(processId)}, {L"Subject::listFirstByProcess"});
//     }
//     KXRC listNext() { return listStep(L"Subject::listNext"); }
//   };
//
// A class changes what happens around a row by declaring, publicly, a member
// of the same name (they are called on the derived class, never virtually):
//   bindRow(sel, buffer)  binds the class's result columns (default: columns())
//   loadRow(buffer)       copies a fetched row in (default: columns().copy)
//   nextRow()             forgets the row before a list moves on (default:
//                         the long description is read again)
//   forgetRow()           forgets what the object held before a read or a
//                         list's first row loads a new one (default: nextRow)
// See docs/metadata-classes.md.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DIRColumns.h"

// One input parameter of a read: an id (CHAR(10)) or a text.
struct DIRParm {
  enum Kind { Id, Text } kind = Id;
  KXSTRING value;
  KXINT sqlType = SQL_CHAR;
  KXUINT precision = 10;  // 0: the value's byte length

  static DIRParm id(const DIRId& v) { return DIRParm{Id, v.toString(), SQL_CHAR, 10}; }
  // A text of at most `precision` bytes (0: as long as the value).
  static DIRParm text(const KXSTRING& v, KXINT sqlType = SQL_VARCHAR, KXUINT precision = 0) {
    return DIRParm{Text, v, sqlType, precision};
  }
};

// How a read reports: the method of its records, the context line added to
// a failed select (empty: none), the tokens of its 3142, and for lists
// whether a first fetch without a row frees the list.
struct DIRReadSpec {
  DIRReadSpec(const wchar_t* methodParm, KXSTRING contextParm = KXSTRING(),
              std::vector<KXSTRING> tokens = {}, bool closeWhenEmptyParm = true)
      : method(methodParm),
        context(std::move(contextParm)),
        notFoundTokens(std::move(tokens)),
        closeWhenEmpty(closeWhenEmptyParm) {}

  const wchar_t* method;
  KXSTRING context;
  std::vector<KXSTRING> notFoundTokens;
  bool closeWhenEmpty;
};

// Which end of a relationship row holds the id that a relation sub-select
// binds: the source (the select yields targets) or the target.
enum DIRRelEnd { DIRRelBySource, DIRRelByTarget };

// " zelid in (select target_zelid from <prefix>.relationship where
// relation_name = '<relation>' and source_zelid = ?)" and its mirror. The
// relation name is one of the classes' own constant names (an identifier of
// letters, digits and underscores); a name from elsewhere goes through
// dirRelatedBound.
KXSTRING dirRelated(const KXSTRING& relation, DIRRelEnd bound);
// The same with the relation name as a parameter marker before the id's.
KXSTRING dirRelatedBound(DIRRelEnd bound);

// Binds `parms` from parameter 1 on into `record`, which keeps the values.
void dirBindParms(DIRSelect& sel, DIRRecord& record, std::initializer_list<DIRParm> parms);

// When a removal reads the row before it removes it: never (the id alone
// says what goes), only when the relations go too, or always. A row that is
// read must exist; one read with a warning (a value cut to its buffer)
// counts as read.
enum class DIRReadBeforeRemoval { Never, WithRelations, Always };

// What a class's destroyId removes: the row of `table`, and with the
// relations its relationship rows (those of its collections), the long
// texts `texts` and its long description. `stored` is the flag the class's
// retrieveId sets when the row is loaded; `method` the context line of a
// failure.
template <class T>
struct DIRRemoval {
  const wchar_t* method;
  KXSTRING table;
  KXBOOL T::*stored = nullptr;
  DIRReadBeforeRemoval read = DIRReadBeforeRemoval::WithRelations;
  std::vector<DIRString T::*> texts = {};
};

// Removes row `id` of class T as `how` describes; with `destroyRel` its
// relationship rows and long texts first, so that an object given the id
// later finds nothing of this one. `before(doomed)` is the class's own work
// on a row that was read, before anything goes.
template <class T>
[[nodiscard]] KXRC dirDestroyRow(DIRId& id, KXBOOL destroyRel, const DIRRemoval<T>& how,
                                 const std::function<KXRC(T&)>& before = nullptr) {
  T doomed;
  const bool read = how.read == DIRReadBeforeRemoval::Always ||
                    (how.read == DIRReadBeforeRemoval::WithRelations && destroyRel);
  if (read) {
    KXRC rc = doomed.retrieveId(id);
    if (!(doomed.*how.stored)) return rc.addContext(how.method);
    if (before) {
      rc = before(doomed);
      if (!rc.ok()) return rc;
    }
  } else {
    doomed.setId(id);  // the long texts are found by the id
  }
  if (destroyRel) {
    KXRC rc = doomed.destroyRelations(id);
    for (DIRString T::*text : how.texts)
      if (rc.ok()) rc = (doomed.*text).removeDB();
    if (rc.ok()) rc = doomed.longDescription.removeDB();
    if (!rc.ok()) return rc.addContext(how.method);
  }
  KXRC rc = DIRBase::SQLDeleteId(how.table, id);
  return rc.ok() ? rc : rc.addContext(how.method);
}

template <class T>
class DIRObject : public DIRBase {
 public:
  // The class's error record: message number, the class's module, method
  // and tokens.
  static KXRC error(int32_t code, const KXSTRING& method,
                    std::initializer_list<KXSTRING> tokens = {}) {
    return kx::makeError(code, KXRC::KindMetadata, T::kModule, method, tokens);
  }

  // The class's 3110 for `value` of `parameter`, naming this object.
  KXRC tooLong(const KXSTRING& method, const KXSTRING& parameter, const KXSTRING& value,
               const KXSTRING& typeWord = KXSTRING()) const {
    return valueTooLong(T::kModule, method, parameter, value, typeWord);
  }

  // Default hooks (see the top of this file).
  void bindRow(DIRSelect& sel, DIRRecord& buffer) { T::columns().bindSelect(self(), sel, buffer); }
  [[nodiscard]] KXRC loadRow(DIRRecord& buffer) { return T::columns().copy(buffer, self()); }
  void nextRow() { longDescription.markNotLoaded(); }
  void forgetRow() { self().nextRow(); }

  // The open list: cursor, select and buffer, all null while none is open.
  DIRListState list;

 protected:
  DIRObject() = default;

  // Inserts the object's row (a new id when `isNew`); a taken name or id is
  // 3105 with the class word and name, raised for `method`.
  [[nodiscard]] KXRC insertRow(KXBOOL isNew, const wchar_t* method) {
    // The statement's text once per table name; its cursor keeps the insert
    // and its buffers, so each row only refills them.
    static KXSTRING table;
    static KXSTRING text;
    const KXSTRING tableName = T::columns().tableName();
    std::unique_ptr<InsertKeep> fresh;
    KXRC rc;
    if (tableName != table || text.empty()) {
      fresh = std::make_unique<InsertKeep>(tableName);
      rc = T::columns().bindInsert(self(), fresh->ins, fresh->values);
      if (!rc.ok()) return rc;
      table = tableName;
      text = fresh->ins.insertStatement();
    }
    KXOdbcCursor& cursor = keptCursor(text);
    rc = cursor.prepare(text);
    if (!rc.ok()) return rc;
    auto* keep = dynamic_cast<InsertKeep*>(cursor.kept());
    if (keep == nullptr) {
      if (!fresh) {
        fresh = std::make_unique<InsertKeep>(tableName);
        rc = T::columns().bindInsert(self(), fresh->ins, fresh->values);
        if (!rc.ok()) return rc;
      }
      keep = fresh.get();
      cursor.keep(std::move(fresh));
    } else {
      rc = T::columns().refillInsert(self(), keep->ins, keep->values);
      if (!rc.ok()) return rc;
    }
    rc = SQLInsert(isNew, keep->ins, cursor);
    if (isDuplicate(rc))
      return recast(rc, 3105, T::kModule, method, {objectTypeToString(objType), getName()});
    return rc;
  }

  // Writes the object's row back, optimistic on its update time (3119
  // changed since read, 3142 gone).
  [[nodiscard]] KXRC updateRow() {
    DIRInsert ins(T::columns().tableName());
    DIRRecord values;
    KXRC rc = T::columns().bindInsert(self(), ins, values);
    if (!rc.ok()) return rc;
    return SQLUpdate(ins, keptCursor(ins.updateStatement()));
  }

  // Loads the row with `id`.
  [[nodiscard]] KXRC readId(DIRId& id, const DIRReadSpec& spec) {
    DIRSelect sel(T::columns().tableName(), kSelectIdWhere);
    DIRRecord buffer;
    self().bindRow(sel, buffer);
    // One row, read before anything else can ask for the same statement.
    KXOdbcCursor& cursor = keptCursor(sel.statement());
    KXRC rc = SQLSelectId(sel, id, cursor);
    return fetchOne(sel, buffer, cursor, rc, spec);
  }

  // Loads the first row that `where` selects.
  [[nodiscard]] KXRC readWhere(const KXSTRING& where, std::initializer_list<DIRParm> parms,
                               const DIRReadSpec& spec) {
    DIRSelect sel(T::columns().tableName(), where);
    DIRRecord buffer;
    dirBindParms(sel, buffer, parms);
    self().bindRow(sel, buffer);
    KXOdbcCursor& cursor = keptCursor(sel.statement());
    KXRC rc = SQLSelect(sel, cursor);
    return fetchOne(sel, buffer, cursor, rc, spec);
  }

  // Opens a list of the rows that `where` selects and loads the first.
  [[nodiscard]] KXRC listOpen(const KXSTRING& where, std::initializer_list<DIRParm> parms,
                              const DIRReadSpec& spec) {
    list.open(T::columns().tableName(), where);
    dirBindParms(*list.select, *list.buffer, parms);
    self().bindRow(*list.select, *list.buffer);
    KXRC rc = SQLSelect(*list.select, list.lendCursor());
    if (!rc.ok()) {
      list.close();
      return withContext(rc, spec);
    }
    if (!fetchRow(*list.select, *list.cursor, *list.buffer, rc, true)) {
      if (!rc.ok() || spec.closeWhenEmpty) list.close();
      return rc.ok() ? notFound(spec) : rc;
    }
    return rc;
  }

  // Loads the next row of the open list; 3116 when none is open, 3142 (and
  // the list freed) after the last.
  [[nodiscard]] KXRC listStep(const wchar_t* method) {
    if (!list.isOpen()) return error(3116, method);
    self().nextRow();
    KXRC rc;
    if (!fetchRow(*list.select, *list.cursor, *list.buffer, rc, false)) {
      list.close();
      return rc.ok() ? error(3142, method) : rc;
    }
    return rc;
  }

 private:
  // An insert of the class with its buffers, kept with the statement.
  struct InsertKeep : DIRInsertBuffers {
    explicit InsertKeep(const KXSTRING& tableName) : ins(tableName) {}
    DIRInsert ins;
    DIRRecord values;
  };

  T& self() { return static_cast<T&>(*this); }
  static KXOdbcCursor& keptCursor(const KXSTRING& text) {
    return KXOdbc::getConnection(0)->keptCursor(text);
  }

  KXRC notFound(const DIRReadSpec& spec) const {
    KXRC rc = kx::makeError(3142, KXRC::KindMetadata, T::kModule, spec.method, {});
    for (size_t i = 0; i < spec.notFoundTokens.size() && i < rc.tokens.size(); ++i)
      rc.tokens[i] = spec.notFoundTokens[i];
    return rc;
  }
  static KXRC withContext(KXRC rc, const DIRReadSpec& spec) {
    if (!spec.context.empty()) rc.addContext(spec.context);
    return rc;
  }

  // Fetches one row and loads it. False: no row (rc success) or a failure
  // (in rc). A row fetched with a warning is loaded and the warning is left
  // in rc. With `forget`, the texts and partners of whatever the object held
  // before go first (a list's later rows forgot them in nextRow already), so
  // a loaded object holds only what its row and texts say.
  bool fetchRow(DIRSelect& sel, KXOdbcCursor& cursor, DIRRecord& buffer, KXRC& rc,
                bool forget) {
    if (!SQLFetch(sel, cursor, rc)) return false;
    if (forget) self().forgetRow();
    KXRC loaded = self().loadRow(buffer);
    if (!loaded.ok()) rc = loaded;
    return true;
  }

  KXRC fetchOne(DIRSelect& sel, DIRRecord& buffer, KXOdbcCursor& cursor, KXRC rc,
                const DIRReadSpec& spec) {
    if (!rc.ok()) return withContext(rc, spec);
    if (!fetchRow(sel, cursor, buffer, rc, true)) return rc.ok() ? notFound(spec) : rc;
    return rc;
  }
};
