// The common base of every metadata object (DIRBase), the statement builders
// with which a class describes its further columns (DIRInsert, DIRSelect),
// the object factory and the default names.
//
// How a class declares its columns once and lets the framework bind and copy
// them: metadata/framework/DIRColumns.h and docs/metadata-classes.md.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "dbaccess/DIRId.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRString.h"
#include "runtime/KXRC.h"
#include "runtime/Timestamp.h"

class KXOdbcCursor;
class LazyCollection;
class RelationCollectionBase;

// When an object's row was stored new: the relation writes this process
// had followed then (DDDPREL.cpp) and the id the row got. A collection made
// later starts from it as one made before would have.
struct DIRNewRowStamp {
  uint64_t era = 0;
  uint64_t clock = 0;
  DIRId id;
};

// One class column of an insert or update: the values of one parameter binding.
struct DIRInsertCol {
  KXSTRING colName;
  KXINT fParamType;
  KXINT fCType;
  KXINT fSqlType;
  KXUINT cbColDef;
  KXINT ibScale;
  void* rgbValue;
  SQLLEN cbValueMax;
  SQLLEN* pcbValue;  // null: rgbValue is a zero-terminated text
};

// The description of an insert or update: the table and the class columns
// after the five common ones. The buffers stay the caller's.
class DIRInsert {
 public:
  explicit DIRInsert(const KXSTRING& tableNameParm) : tableName(tableNameParm) {}
  DIRInsert(const DIRInsert&) = delete;
  DIRInsert& operator=(const DIRInsert&) = delete;

  void add(KXSTRING colNameParm, KXINT fParamTypeParm, KXINT fCTypeParm, KXINT fSqlTypeParm,
           KXUINT cbColDefParm, KXINT ibScaleParm, void* rgbValueParm, SQLLEN cbValueMaxParm,
           SQLLEN* pcbValueParm);

  const KXSTRING& getTableName() const { return tableName; }
  const std::vector<DIRInsertCol>& getColumns() const { return columns; }
  // Width and buffer of class column `i` (its buffer may have grown).
  void setWidth(size_t i, KXUINT cbColDef, SQLLEN cbValueMax, void* rgbValue) {
    columns[i].cbColDef = cbColDef;
    columns[i].cbValueMax = cbValueMax;
    columns[i].rgbValue = rgbValue;
  }

  // The statement texts that DIRBase::SQLInsert and DIRBase::SQLUpdate
  // prepare; the insert's is built once for the columns added so far (the
  // cursor is found by it and then prepares it).
  const KXSTRING& insertStatement() const;
  KXSTRING updateStatement() const;

 private:
  KXSTRING tableName;
  std::vector<DIRInsertCol> columns;
  mutable KXSTRING insertText;
  mutable size_t insertTextColumns = static_cast<size_t>(-1);
};

// The buffers of an insert's five common columns, kept with its cursor so
// that a statement run once per row binds them once (DIRBase::SQLInsert
// makes them when the cursor has none).
struct DIRInsertBuffers : KXOdbcCursor::Keep {
  DIRInsertBuffers();
  char idBuf[11] = {};
  std::string updatedBy;
  std::string updateTs;  // the time's stored text
  std::string name;
  std::string shortDescription;
};

// One class result column of a select.
struct DIRSelectCol {
  KXSTRING colName;
  KXINT fCType;
  void* rgbValue;
  SQLLEN cbValueMax;
  SQLLEN* pcbValue;
};

// One parameter of a select.
struct DIRSelectParm {
  KXUINT ipar;
  KXINT fParamType;
  KXINT fCType;
  KXINT fSqlType;
  KXUINT cbColDef;
  KXINT ibScale;
  void* rgbValue;
  SQLLEN cbValueMax;
  SQLLEN* pcbValue;
};

// The description of a select: the table, the where clause, the buffers of
// the five common columns, the class columns and the parameters. The common
// buffers are bound by address, so a DIRSelect is never copied or moved.
class DIRSelect {
 public:
  explicit DIRSelect(const KXSTRING& tableNameParm, const KXSTRING& where = KXSTRING())
      : tableName(tableNameParm), whereClause(where) {}
  DIRSelect(const DIRSelect&) = delete;
  DIRSelect& operator=(const DIRSelect&) = delete;

  void addCol(const KXSTRING& colName, KXINT fCType, void* rgbValue, SQLLEN cbValueMax,
              SQLLEN* pcbValue);
  // As made new for `tableNameParm` and `where`, keeping its room.
  void reset(const KXSTRING& tableNameParm, const KXSTRING& where);
  void addParm(KXUINT ipar, KXINT fParamType, KXINT fCType, KXINT fSqlType, KXUINT cbColDef,
               KXINT ibScale, void* rgbValue, SQLLEN cbValueMax, SQLLEN* pcbValue);

  void setWhereClause(const KXSTRING& where) {
    if (where == whereClause) return;
    whereClause = where;
    textBuilt = false;
  }
  // Room for `n` more class columns.
  void reserveColumns(size_t n) { columns.reserve(columns.size() + n); }
  const KXSTRING& getWhereClause() const { return whereClause; }
  const KXSTRING& getTableName() const { return tableName; }
  const std::vector<DIRSelectCol>& getColumns() const { return columns; }
  const std::vector<DIRSelectParm>& getParms() const { return parms; }

  // The statement text that DIRBase::SQLSelect prepares (built once for
  // the columns and where clause it has).
  const KXSTRING& statement() const;

 private:
  friend class DIRBase;

  KXSTRING tableName;
  KXSTRING whereClause;
  SQLLEN idInd = 0;
  char idBuf[11] = {};
  SQLLEN updatedByInd = 0;
  char updatedByBuf[129] = {};
  SQLLEN updateTsInd = 0;
  char updateTsBuf[41] = {};  // the time as stored, as text
  SQLLEN nameInd = 0;
  char nameBuf[81] = {};
  SQLLEN shortDescInd = 0;
  char shortDescBuf[255] = {};
  std::vector<DIRSelectCol> columns;
  std::vector<DIRSelectParm> parms;
  mutable KXSTRING text;
  mutable bool textBuilt = false;
};

class DIRBase {
 public:
  // The 32 object types; the text form of each is its class name.
  enum objectType : int32_t {
    NoType = 0,
    BusinessViewType = 1,
    BVAliasType = 2,
    BVScheduleType = 3,
    InformationResourceType = 4,
    DataResourceType = 5,
    AttributeType = 6,
    SecurityGroupType = 7,
    MapType = 8,
    KXUserType = 9,
    BVSecurityType = 10,
    PINType = 11,
    AgentSiteType = 12,
    AggreFuncType = 13,
    TrigFuncType = 14,
    AttributeLinkType = 15,
    UserFunctionType = 16,
    ProgFuncType = 17,
    ProgParmType = 18,
    UDPGroupingType = 19,
    ProgTypeType = 20,
    CustomCalenderType = 21,
    CalenderDateType = 22,
    PrimaryKeyType = 23,
    ForeignKeyType = 24,
    KeyMapType = 25,
    SubjectType = 26,
    FindAttributeRYXType = 27,
    SearchCriteriaType = 28,
    ProcessType = 29,
    StarSchemaType = 30,
    OLAPCubeType = 31,
    DRCorrelationType = 32,
  };

  DIRBase();
  virtual ~DIRBase();
  DIRBase(const DIRBase&) = delete;
  DIRBase& operator=(const DIRBase&) = delete;

  DIRId getId() const { return id; }
  KXSTRING getName() const { return name; }
  KXSTRING getShortDescription() const { return shortDescription; }
  KXSTRING getUpdatedBy() const { return updatedBy; }
  Timestamp getUpdateTs() const { return updateTs; }
  objectType getObjectType() const { return objType; }
  // For writers that number their rows themselves (the multi-row insert of
  // program parameters) and readers whose select is no DIRSelect (the joined
  // select of a program instance).
  void setId(const DIRId& idParm) { id = idParm; }
  void setUpdatedBy(const KXSTRING& value) { updatedBy = value; }
  void setUpdateTs(const Timestamp& value) {
    updateTs = value;
    updateTsNull = false;
    readUpdateTs = value.storedText();
  }
  // The update time as a reader fetched it in text, empty for NULL: an
  // update finds the row by exactly this text.
  void setStoredUpdateTs(const std::string& text);

  // 3110 when the multibyte form is longer than 80 (254) bytes.
  KXRC setName(const KXSTRING& parm);
  KXRC setShortDescription(const KXSTRING& parm);

  static KXSTRING objectTypeToString(objectType t);
  // The not-found result of the retrieve and list operations (3142, kind 2).
  static bool isNotFound(const KXRC& rc);
  // The database's duplicate-key result (native code -803).
  static bool isDuplicate(const KXRC& rc) { return rc.nativeCode == -803; }
  // Turns a failure passed up into a class's own error record; native code,
  // native text, SQLSTATE and context trail of `from` stay.
  static KXRC recast(KXRC from, int32_t code, const KXSTRING& source, const KXSTRING& method,
                     std::initializer_list<KXSTRING> tokens = {});
  // 3110: `value` of `parameter` (the column, or the word of the setter)
  // does not fit. The record names the parameter, the object's type
  // (`typeWord`, or the type's name when empty), its name, and the value as
  // a message shows it.
  KXRC valueTooLong(const KXSTRING& source, const KXSTRING& method, const KXSTRING& parameter,
                    const KXSTRING& value, const KXSTRING& typeWord = KXSTRING()) const;
  // The name a message shows for the object: its name, or for one without a
  // name yet a text that says so.
  KXSTRING shownName() const;
  // Why `owner` cannot be linked to `partner` (success when it can): 3104
  // naming the owner when it is not stored, 3106 when no partner is given,
  // 3104 naming the partner when that one is not stored. A message names the
  // object that is missing, never its owner in its place.
  static KXRC linkRefusal(const KXSTRING& source, const KXSTRING& method, const DIRBase& owner,
                          bool ownerStored, objectType partnerType, const DIRBase* partner,
                          bool partnerStored);

  static KXRC SQLDeleteId(const KXSTRING& tableName, DIRId& idParm, KXOdbcCursor& cursor);
  // The same on the connection's kept cursor of the delete: prepared once
  // per run, however many rows go.
  static KXRC SQLDeleteId(const KXSTRING& tableName, DIRId& idParm);

  // Row operations on the common columns plus the class columns of the builder.
  KXRC SQLInsert(KXBOOL isNew, const DIRInsert& ins, KXOdbcCursor& cursor);
  KXRC SQLUpdate(const DIRInsert& ins, KXOdbcCursor& cursor);
  static KXRC SQLSelect(DIRSelect& select, KXOdbcCursor& cursor);
  // Sets the where clause kSelectIdWhere.
  static KXRC SQLSelectId(DIRSelect& select, DIRId& idParm, KXOdbcCursor& cursor);
  static constexpr const wchar_t* kSelectIdWhere = L"WHERE zelid =?";
  KXBOOL SQLFetch(DIRSelect& select, KXOdbcCursor& cursor, KXRC& rc);

  // Object factory: a new object of the class of `type`, loaded by id. The
  // caller owns the result, also when `rc` reports that the load failed.
  static DIRBase* retrieveIdBase(DIRId& idParm, objectType type, KXRC& rc);

  // A name for a new object (or a copy of this one) that no object of the
  // class table carries yet; "none" for types without a default name.
  KXSTRING getDefaultName(KXRC& rc, KXBOOL srcFlag, KXBOOL copyFlag);
  KXINT getNameSingleQ(const KXSTRING& text, KXSTRING& newname) const;

  // The object's relation collections (the derived class owns them).
  void addCollection(RelationCollectionBase* c);
  void removeCollection(RelationCollectionBase* c);
  // Finds one of the object's collections, making a declared lazy one.
  RelationCollectionBase* getCollection(const KXSTRING& collName, KXBOOL reverseParm) const;
  // The same among the collections made; makes none (one not made yet
  // holds no partner).
  RelationCollectionBase* madeCollection(const KXSTRING& collName, KXBOOL reverseParm) const;
  KXRC destroyRelations(DIRId& idParm);
  // Collections of the derived class made when first asked for; the slots
  // stay the derived object's (declared again: no change).
  void declareCollections(LazyCollection* slots, size_t count);
  const DIRNewRowStamp& newRowStamp() const { return newRow; }

  // The long description; the derived constructor gives it its key name.
  DIRString longDescription;

 protected:
  // Set by the derived constructor.
  objectType objType = NoType;

 private:
  KXSTRING updatedBy;
  Timestamp updateTs;
  // The update time exactly as read (or last written): another program may
  // store a time in another text form ("...22:00:00", six fraction digits),
  // which the same time written anew would not match on SQLite.
  std::string readUpdateTs;
  // The row was read without an update time (another tool wrote it): an
  // update finds it by that, not by the time the object holds instead.
  bool updateTsNull = false;
  DIRId id;
  KXSTRING name;
  KXSTRING shortDescription;
  std::vector<RelationCollectionBase*> collections;
  // The declared lazy collections: the first block, and any further ones.
  struct LazyBlock {
    LazyCollection* slots;
    size_t count;
  };
  LazyBlock lazy = {nullptr, 0};
  std::vector<LazyBlock> moreLazy;
  DIRNewRowStamp newRow;
  template <class F>
  void forEachLazy(F f) const;
};

// Whoever writes rows in this process: while one is set, SQLInsert and
// SQLUpdate write its id as updated_by of every row (the users' class makes a
// user the current writer). Neither program sets one, so there updated_by is
// written as the object holds it.
class DIRRowWriter {
 public:
  virtual KXSTRING rowWriterId() const = 0;

 protected:
  ~DIRRowWriter() = default;
};

const DIRRowWriter* getCurrentWriter();
// Makes `writer` the current writer (null: none); the caller keeps the object.
void setCurrentWriter(const DIRRowWriter* writer);
