// The rows the classes store, written and read without them: one prepared
// statement per control-database table, its parameters or result columns
// bound once to buffers and the statement executed again for every row.
// The values are the ones the classes write for the benchmark's tables (the
// rows check compares the two databases).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/sources/DDDPIR.h"

namespace bench {

namespace {

// ---------------------------------------------------------------------------
// Column buffers

enum class Kind { Text, Integer, Smallint, Timestamp };

// The width counts bytes without the terminator and matters for Text alone; the other kinds give
// 0.
struct ColumnSpec {
  const char* name;
  Kind kind;
  SQLULEN width;  // text: bytes
};

// One value buffer; bound as a parameter or as a result column.
struct Slot {
  // The kind in the spec decides which of the members below is bound; the rest stay unused.
  ColumnSpec spec;
  std::vector<char> text;  // width + 1 bytes
  SQLINTEGER integer = 0;
  SQLSMALLINT smallint = 0;
  SQL_TIMESTAMP_STRUCT timestamp{};
  // For a text parameter this is the length to send; for a fetched column the driver writes the
  // length here, or SQL_NULL_DATA for a null. Number and time stamp parameters are bound without
  // it, so they are never null.
  SQLLEN indicator = 0;

  // For Text slots only, as other kinds have an empty buffer. Longer values are cut to the width:
  // with width 4 the buffer has 5 bytes, and "ABCDEFG" is stored as "ABCD" with indicator 4.
  void set(const std::string& value) {
    const size_t n = std::min(value.size(), text.size() - 1);
    std::memcpy(text.data(), value.data(), n);
    text[n] = '\0';
    indicator = static_cast<SQLLEN>(n);
  }
  void set(SQLINTEGER value) { integer = value; }
  // Has a name of its own because a plain number passed to set() lands in `integer`, which a
  // Smallint column does not bind.
  void setSmall(SQLSMALLINT value) { smallint = value; }
  void set(const SQL_TIMESTAMP_STRUCT& value) { timestamp = value; }
};

// The buffers of one statement's columns.
class Row {
 public:
  // Each slot is added first and its text buffer sized in place afterwards. Width + 1 bytes leave
  // room for the terminator.
  explicit Row(std::vector<ColumnSpec> specs) {
    for (const ColumnSpec& s : specs) {
      slots_.push_back(Slot{s, {}, 0, 0, {}, 0});
      if (s.kind == Kind::Text) slots_.back().text.assign(s.width + 1, '\0');
    }
  }

  // Compares names exactly, including case and quotes: the key row has "irname" where the table
  // row has "IRName". An unknown name is a mistake in the program, so it aborts instead of
  // reporting a failed run.
  Slot& operator[](const char* name) {
    for (Slot& s : slots_)
      if (std::strcmp(s.spec.name, name) == 0) return s;
    std::fprintf(stderr, "zelbench: no column %s\n", name);
    std::abort();
  }

  // Gives the names in slot order, the same order in which bindParameters and bindColumns number
  // them. That match is what ties a buffer to its column in the SQL text.
  std::string list() const {
    std::string text;
    for (const Slot& s : slots_) text += (text.empty() ? "" : ", ") + std::string(s.spec.name);
    return text;
  }
  size_t size() const { return slots_.size(); }

  // Binds addresses, not values: what a slot holds at execute time is what gets sent. The row must
  // therefore outlive the use of the cursor, while its values may be set before or after this
  // call.
  KXRC bindParameters(KXOdbcCursor& cursor, SQLUSMALLINT first = 1) {
    SQLUSMALLINT i = first;
    for (Slot& s : slots_) {
      KXRC rc;
      switch (s.spec.kind) {
        case Kind::Text:
          // The indicator is bound along with the buffer, so every execution sends the length that
          // the last set() stored, not the whole buffer.
          rc =
              cursor.bindParameter(i, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, s.spec.width, 0,
                                   s.text.data(), static_cast<SQLLEN>(s.text.size()), &s.indicator);
          break;
        case Kind::Integer:
          rc = cursor.bindParameter(i, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &s.integer,
                                    0, nullptr);
          break;
        case Kind::Smallint:
          rc = cursor.bindParameter(i, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0,
                                    &s.smallint, 0, nullptr);
          break;
        case Kind::Timestamp:
          // 23 is the length of a time stamp with three decimals: 19 characters up to the seconds,
          // the point, and 3 digits.
          rc = cursor.bindParameter(i, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
                                    23, 3, &s.timestamp, 0, nullptr);
          break;
      }
      if (!rc.ok()) return rc;
      ++i;
    }
    return KXRC();
  }

  // The text length passed includes the terminator, so a value as long as the declared width still
  // fits whole. Each fetch overwrites these buffers; a caller copies what it needs for longer.
  KXRC bindColumns(KXOdbcCursor& cursor) {
    SQLUSMALLINT i = 1;
    for (Slot& s : slots_) {
      KXRC rc;
      switch (s.spec.kind) {
        case Kind::Text:
          rc = cursor.bindCol(i, SQL_C_CHAR, s.text.data(), static_cast<SQLLEN>(s.text.size()),
                              &s.indicator);
          break;
        case Kind::Integer:
          rc = cursor.bindCol(i, SQL_C_LONG, &s.integer, 0, &s.indicator);
          break;
        case Kind::Smallint:
          rc = cursor.bindCol(i, SQL_C_SHORT, &s.smallint, 0, &s.indicator);
          break;
        case Kind::Timestamp:
          rc = cursor.bindCol(i, SQL_C_TYPE_TIMESTAMP, &s.timestamp, 0, &s.indicator);
          break;
      }
      if (!rc.ok()) return rc;
      ++i;
    }
    return KXRC();
  }

 private:
  std::deque<Slot> slots_;  // stable addresses: the driver keeps them
};

constexpr Kind T = Kind::Text;
constexpr Kind I = Kind::Integer;
constexpr Kind S = Kind::Smallint;
constexpr Kind TS = Kind::Timestamp;

// An object row: the columns every object row begins with, then its own.
Row objectRow(std::initializer_list<ColumnSpec> own) {
  // These five are what setCommon fills, so a row built here can be passed to it. They come first,
  // which makes them parameters or columns 1 to 5.
  std::vector<ColumnSpec> specs = {{"zelid", T, 10},
                                   {"updated_by", T, 128},
                                   {"update_ts", TS, 0},
                                   {"name", T, 80},
                                   {"short_description", T, 254}};
  specs.insert(specs.end(), own);
  return Row(specs);
}

// Serves the INSERT of the writing runs as well as the selects of the reading ones. A column added
// here also needs a value in setFixedDataResource or Writer::table, or the INSERT sends zero or
// empty text.
Row dataResourceRow() {
  return objectRow({{"IRName", T, 80},
                    {"fileType", T, 80},
                    {"keyLoc", I, 0},
                    {"keyLen", I, 0},
                    {"recLen", I, 0},
                    {"pcbInd", I, 0},
                    {"maxSegLen", I, 0},
                    {"blockSize", I, 0},
                    {"created", TS, 0},
                    {"TypeofCreation", T, 90},
                    {"password", T, 8},
                    {"RYXTableNameSpace", T, 90},
                    {"BinaryFlag", I, 0},
                    {"DIMENSION_TABLE", I, 0},
                    {"FACT_TABLE", I, 0},
                    {"INPARTTBSP", I, 0},
                    {"REPL_ENABLED", I, 0},
                    {"KSDSFlag", I, 0},
                    {"FirstLineNames", I, 0},
                    {"charDelm", T, 1},
                    {"viewFlag", I, 0},
                    {"aliasFlag", I, 0},
                    {"largeSchemaName", T, 128},
                    {"largeTableName", T, 255},
                    {"persistentFlag", S, 0},
                    {"max_editions", I, 0},
                    {"grantToPublic", S, 0},
                    {"lastcolseqnmcreate", I, 0},
                    {"lastcolseqnmalter", I, 0},
                    {"createTarTab", S, 0},
                    {"PrimaryKeyNew", S, 0},
                    {"AutoGenCreateStmt", S, 0},
                    {"tableCreated", S, 0},
                    {"CDTableSchema", T, 128},
                    {"CDTableName", T, 128},
                    {"BEFORE_IMG_PREFIX", T, 4},
                    {"RYXTableNameIndex", T, 90},
                    {"dbNameQ7K", T, 8},
                    {"highestStatus", I, 0},
                    {"dataImportFlag", I, 0},
                    {"dataImportId", I, 0},
                    {"SiteId", I, 0}});
}

// The values that differ between columns are set in Writer::table, the others once in
// setFixedAttribute.
Row attributeRow() {
  return objectRow({{"IRName", T, 80},
                    {"DRName", T, 80},
                    {"nativeDataType", T, 40},
                    {"ODBCDataType", T, 40},
                    {"scale", I, 0},
                    {"precDigits", I, 0},
                    {"isText", I, 0},
                    {"isNull", I, 0},
                    {"offset", I, 0},
                    {"segLevel", I, 0},
                    {"elmntName", T, 8},
                    {"uomType", I, 0},
                    {"uomValue", I, 0},
                    {"seqNo", I, 0},
                    {"transName", T, 80},
                    {"largeDRSchemaName", T, 128},
                    {"largeDRTableName", T, 255},
                    {"largeName", T, 128},
                    {"ordinalNo", I, 0},
                    {"col_Type", T, 1},
                    {"isEditionCol", I, 0},
                    {"colLength", I, 0}});
}

// One row layout for primary and foreign keys; typeStr tells them apart, "P" or "F".
Row keyRow() {
  return objectRow({{"irname", T, 80},
                    {"drname", T, 80},
                    {"typeStr", T, 1},
                    {"needsAlter", S, 0},
                    {"largedrschemaname", T, 128},
                    {"largedrtablename", T, 255}});
}

Row keyMapRow() { return objectRow({{"orderNo", I, 0}}); }

Row processRow() {
  return objectRow({{"SubjectName", T, 80}, {"contact", T, 64}, {"processType", I, 0}});
}

// HAVING is a reserved word in SQL, so the quotes are part of this column's name and a lookup has
// to include them.
Row businessViewRow() {
  return objectRow({{"persistentFlag", S, 0},    {"status", T, 15},
                    {"version", S, 0},           {"contact", T, 64},
                    {"max_editions", I, 0},      {"create_ts", TS, 0},
                    {"atomic_flag", S, 0},       {"extern_populated", S, 0},
                    {"must_have_data", S, 0},    {"by_req_schedule", S, 0},
                    {"AutoGenSelectStmt", S, 0}, {"grantToPublic", S, 0},
                    {"BVRetryIntrv", I, 0},      {"BVRetryCount", I, 0},
                    {"lastcolseqnmcreate", I, 0}, {"lastcolseqnmalter", I, 0},
                    {"createTarTab", S, 0},      {"bvType", I, 0},
                    {"SQLWarning", I, 0},        {"selectDistinct", S, 0},
                    {"groupBy", S, 0},           {"\"having\"", S, 0},
                    {"EUIJoinXY", T, 254},       {"AutoGenCreateStmt", S, 0},
                    {"PrimaryKeyNew", S, 0},     {"ForeignKeyNew", S, 0},
                    {"commitDelete", S, 0},      {"commitRowCount", I, 0},
                    {"populationType", I, 0},    {"progFuncId", T, 10},
                    {"schedulesFlag", S, 0},     {"multiDRLinkFlag", S, 0}});
}

Row mapRow() {
  return objectRow({{"typeOfMap", T, 10},
                    {"BVName", T, 80},
                    {"seqNo", I, 0},
                    {"attr1Flags", I, 0},
                    {"attr2Flags", I, 0},
                    {"transName", T, 80},
                    {"iAttrCRELName", T, 128}});
}

// A link between two objects and not an object itself, so it lacks the common columns; passing it
// to setCommon would abort.
Row relationshipRow() {
  return Row({{"relation_name", T, 20}, {"source_zelid", T, 10}, {"target_zelid", T, 10}});
}

// A prepared INSERT of all the row's columns, its parameters bound.
class Insert {
 public:
  Insert(const char* table, Row row) : table_(table), row_(std::move(row)) {
    cursor_.setConnection(KXOdbc::getConnection(0));
  }
  Row& row() { return row_; }

  // Builds one marker per column, for example "INSERT INTO ZEL.RELATIONSHIP (relation_name,
  // source_zelid, target_zelid) VALUES (?, ?, ?)". Called once per statement; after that only
  // execute() is needed.
  KXRC prepare() {
    std::string marks;
    for (size_t i = 0; i < row_.size(); ++i) marks += i ? ", ?" : "?";
    const std::string sql =
        "INSERT INTO ZEL." + table_ + " (" + row_.list() + ") VALUES (" + marks + ")";
    KXRC rc = cursor_.prepare(kx::fromUtf8(sql));
    if (rc.ok()) rc = row_.bindParameters(cursor_);
    return rc;
  }
  // Sends whatever the buffers hold. A column not set again keeps its value from the row before,
  // which is what lets the setFixed functions run just once.
  KXRC execute() {
    KXRC rc = cursor_.execute();
    if (!rc.ok()) rc.addContext(kx::fromUtf8("bench: insert into " + table_));
    return rc;
  }

 private:
  std::string table_;
  Row row_;
  // Declared after the row, so it is destroyed first, while the buffers bound to it still exist.
  KXOdbcCursor cursor_;
};

// Ids of one table, counted up as the classes count them.
class Ids {
 public:
  // The first id is 0000000001, ten digits as wide as the zelid column. Counting starts at zero
  // without looking at the table, so the table has to be empty at the start.
  std::string next() {
    char text[24];
    std::snprintf(text, sizeof text, "%010ld", ++last_);
    return text;
  }

 private:
  long last_ = 0;
};

// The time stamp of a row: now, in whole seconds.
SQL_TIMESTAMP_STRUCT now() {
  // The structure starts zeroed, so the fraction stays 0. The C library counts years from 1900 and
  // months from 0, hence the two corrections below.
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(local.tm_year + 1900);
  ts.month = static_cast<SQLUSMALLINT>(local.tm_mon + 1);
  ts.day = static_cast<SQLUSMALLINT>(local.tm_mday);
  ts.hour = static_cast<SQLUSMALLINT>(local.tm_hour);
  ts.minute = static_cast<SQLUSMALLINT>(local.tm_min);
  ts.second = static_cast<SQLUSMALLINT>(local.tm_sec);
  return ts;
}

// Must run for every object row, since id and time stamp change. The two texts without a value are
// sent as empty strings, not as nulls.
void setCommon(Row& row, const std::string& id, const std::string& name) {
  row["zelid"].set(id);
  row["updated_by"].set(std::string());
  row["update_ts"].set(now());
  row["name"].set(name);
  row["short_description"].set(std::string());
}

// Every column that stays the same from row to row; `asImport`: as the
// import stores the tag file's tables (TBLFTYPE(1), no CREATYPE).
void setFixedDataResource(Row& r, bool asImport) {
  r["IRName"].set(kx::toUtf8(kResourceName));
  // `asImport` changes three values in this function: fileType is "Comma" instead of "NOT SET",
  // charDelm is a comma instead of empty, and createTarTab is 0 instead of 1.
  r["fileType"].set(std::string(asImport ? "Comma" : "NOT SET"));
  for (const char* c : {"keyLoc",
                        "keyLen",
                        "recLen",
                        "pcbInd",
                        "maxSegLen",
                        "blockSize",
                        "BinaryFlag",
                        "DIMENSION_TABLE",
                        "FACT_TABLE",
                        "INPARTTBSP",
                        "REPL_ENABLED",
                        "KSDSFlag",
                        "FirstLineNames",
                        "viewFlag",
                        "aliasFlag",
                        "max_editions",
                        "lastcolseqnmcreate",
                        "lastcolseqnmalter",
                        "dataImportFlag",
                        "dataImportId",
                        "SiteId"})
    r[c].set(0);
  r["TypeofCreation"].set(std::string("Manual"));
  for (const char* c : {"password", "RYXTableNameSpace", "CDTableSchema", "CDTableName",
                        "BEFORE_IMG_PREFIX", "RYXTableNameIndex", "dbNameQ7K"})
    r[c].set(std::string());
  r["charDelm"].set(std::string(asImport ? "," : ""));
  r["largeSchemaName"].set(kx::toUtf8(kSchemaName));
  r["persistentFlag"].setSmall(0);
  r["grantToPublic"].setSmall(1);
  r["createTarTab"].setSmall(asImport ? 0 : 1);
  r["PrimaryKeyNew"].setSmall(0);
  r["AutoGenCreateStmt"].setSmall(1);
  r["tableCreated"].setSmall(0);
  r["highestStatus"].set(1);
}

// Sets what is equal for the columns of every table. Type, precision, scale, flags, numbers and
// names are left to Writer::table.
void setFixedAttribute(Row& r) {
  r["IRName"].set(kx::toUtf8(kResourceName));
  for (const char* c : {"DRName", "elmntName", "transName", "col_Type"}) r[c].set(std::string());
  for (const char* c : {"offset", "segLevel", "uomType", "uomValue", "isEditionCol", "colLength"})
    r[c].set(0);
  r["largeDRSchemaName"].set(kx::toUtf8(kSchemaName));
}

// Leaves out create_ts, which foreignKeyAndStep sets for each step along with the common columns.
void setFixedBusinessView(Row& r) {
  for (const char* c : {"persistentFlag", "extern_populated", "must_have_data", "by_req_schedule",
                        "AutoGenSelectStmt", "grantToPublic", "createTarTab", "selectDistinct",
                        "groupBy", "\"having\"", "AutoGenCreateStmt", "PrimaryKeyNew",
                        "ForeignKeyNew", "commitDelete", "schedulesFlag", "multiDRLinkFlag"})
    r[c].setSmall(0);
  for (const char* c : {"max_editions", "BVRetryIntrv", "BVRetryCount", "lastcolseqnmcreate",
                        "lastcolseqnmalter", "SQLWarning", "commitRowCount"})
    r[c].set(0);
  r["status"].set(std::string("Development"));
  r["version"].setSmall(1);
  r["contact"].set(std::string());
  r["atomic_flag"].setSmall(1);
  r["bvType"].set(2);
  r["EUIJoinXY"].set(std::string());
  r["populationType"].set(8);
  r["progFuncId"].set(std::string("XXXXXXXXXX"));
}

// BVName and seqNo are missing here because they change with the step and with the column.
void setFixedMap(Row& r) {
  r["typeOfMap"].set(std::string("Attribute"));
  r["attr1Flags"].set(0);
  r["attr2Flags"].set(0);
  r["transName"].set(std::string());
  r["iAttrCRELName"].set(std::string());
}

// "P" is the resting value of typeStr: Writer::table relies on it, and foreignKeyAndStep puts it
// back after writing an "F".
void setFixedKey(Row& r) {
  r["irname"].set(kx::toUtf8(kResourceName));
  r["drname"].set(std::string());
  r["typeStr"].set(std::string("P"));
  r["needsAlter"].setSmall(0);
  r["largedrschemaname"].set(kx::toUtf8(kSchemaName));
}

// The prepared statements of the writing run. `asImport`: the rows the
// import stores for the tag file, whose tables also belong to a process,
// each after the first with a foreign key to the one before and a step
// (writeTagFile).
struct Writer {
  explicit Writer(bool asImport) : asImport(asImport) {}
  bool asImport;
  // The eight statements are built in both modes, but the last three are prepared only for the
  // import's rows. Without `asImport` they must not be executed.
  Insert dataResource{"DataResource", dataResourceRow()};
  Insert attribute{"Attribute", attributeRow()};
  Insert key{"Key", keyRow()};
  Insert keyMap{"KeyMap", keyMapRow()};
  Insert relationship{"RELATIONSHIP", relationshipRow()};
  Insert process{"Process", processRow()};
  Insert businessView{"BusinessView", businessViewRow()};
  Insert map{"map", mapRow()};
  // One counter per control-database table. Primary and foreign keys share keyIds, and their key
  // maps share mapIds: with `asImport`, table 1 takes key 1, table 2 takes keys 2 and 3, table 3
  // takes keys 4 and 5.
  Ids drIds, attrIds, keyIds, mapIds, bvIds, columnMapIds;
  // Both must be filled before table() needs them: startProcess sets processId, and startWriting
  // sets resourceId at its very end.
  std::string resourceId, processId;
  // The table before: its row, primary key, step and column ids.
  std::string lastDr, lastKey, lastStep;
  // `columns` collects the ids of the table being written and `lastColumns` keeps those of the
  // table before, both in the order of columnShapes().
  std::vector<std::string> lastColumns, columns;

  KXRC prepare() {
    std::vector<Insert*> all = {&dataResource, &attribute, &key, &keyMap, &relationship};
    if (asImport) all.insert(all.end(), {&process, &businessView, &map});
    for (Insert* i : all) {
      KXRC rc = i->prepare();
      if (!rc.ok()) return rc;
    }
    // Setting values after the binding is fine, because the statements read the buffers only when
    // executed.
    setFixedBusinessView(businessView.row());
    setFixedMap(map.row());
    setFixedDataResource(dataResource.row(), asImport);
    setFixedAttribute(attribute.row());
    setFixedKey(key.row());
    keyMap.row()["orderNo"].set(1);
    return KXRC();
  }

  // Source and target follow the calls and not always the relation's name: for
  // "Attr_TO_PKeyMap_Rel" the key map is the source and the column the target. The export's
  // selects search from one particular side, so the two places have to agree.
  KXRC relate(const char* relation, const std::string& source, const std::string& target) {
    Row& r = relationship.row();
    r["relation_name"].set(std::string(relation));
    r["source_zelid"].set(source);
    r["target_zelid"].set(target);
    return relationship.execute();
  }

  // The rows of one table in the order the classes write them.
  KXRC table(long number) {
    // Writes the table row, then each column with its link, the primary key, and its key map. For
    // the import's rows, the link to the process and the foreign key and step follow. Every object
    // row goes in before the relationship rows that name it.
    const std::string name = kx::toUtf8(tableName(number));
    const std::string drId = drIds.next();
    Row& dr = dataResource.row();
    setCommon(dr, drId, std::string());
    dr["created"].set(now());
    dr["largeTableName"].set(name);
    KXRC rc = dataResource.execute();
    if (rc.ok()) rc = relate("IR_TO_DR_Rel", resourceId, drId);
    if (!rc.ok()) return rc;

    Row& a = attribute.row();
    std::string firstColumn;
    int seq = 0;
    // After the swap at the end of the previous call this still holds ids of an older table.
    columns.clear();
    for (const ColumnShape& shape : columnShapes()) {
      ++seq;
      const std::string id = attrIds.next();
      columns.push_back(id);
      // ID comes first in columnShapes(), and the primary key's map points to it.
      if (seq == 1) firstColumn = id;
      setCommon(a, id, std::string());
      a["nativeDataType"].set(kx::toUtf8(shape.nativeType));
      a["ODBCDataType"].set(kx::toUtf8(shape.nativeType));
      a["scale"].set(shape.scale);
      a["precDigits"].set(shape.precision);
      a["isText"].set(shape.isText);
      a["isNull"].set(shape.isNull);
      a["seqNo"].set(seq);
      a["ordinalNo"].set(seq);
      a["largeDRTableName"].set(name);
      a["largeName"].set(kx::toUtf8(shape.name));
      rc = attribute.execute();
      if (rc.ok()) rc = relate("DR_TO_Attr_Rel", drId, id);
      if (!rc.ok()) return rc;
    }

    const std::string keyId = keyIds.next();
    Row& k = key.row();
    setCommon(k, keyId, kx::toUtf8(kKeyName));
    k["largedrtablename"].set(name);
    rc = key.execute();
    if (rc.ok()) rc = relate("DR_TO_PrimaryKey_Rel", drId, keyId);
    if (!rc.ok()) return rc;

    const std::string mapId = mapIds.next();
    setCommon(keyMap.row(), mapId, std::string());
    rc = keyMap.execute();
    if (rc.ok()) rc = relate("Attr_TO_PKeyMap_Rel", mapId, firstColumn);
    if (rc.ok()) rc = relate("KeyMap_TO_PrimaryKey", mapId, keyId);
    if (rc.ok() && asImport) rc = relate("Process_TO_DR", processId, drId);
    // Has to run before the three assignments below, because it reads lastDr, lastKey and
    // lastColumns as the table before. Table 1 has no such table and is skipped.
    if (rc.ok() && asImport && number > 1) rc = foreignKeyAndStep(number, name, drId);
    lastDr = drId;
    lastKey = keyId;
    // Hands this table's ids on without copying them.
    lastColumns.swap(columns);
    return rc;
  }

  // The process, in the transaction of the resource.
  KXRC startProcess() {
    // Exactly one process is written, so its id is fixed and needs no counter.
    processId = "0000000001";
    Row& p = process.row();
    setCommon(p, processId, kx::toUtf8(kProcessName));
    p["SubjectName"].set(std::string());
    p["contact"].set(std::string());
    p["processType"].set(1);
    return process.execute();
  }

  // The foreign key to the table before and the step from it.
  KXRC foreignKeyAndStep(long number, const std::string& table, const std::string& drId) {
    // One key map carries both ends of the foreign key: the key column of the table before and
    // column 12 of this one. For table 2 that links column ids 0000000001 and 0000000033, since
    // table 1 used 1 to 20 and table 2 has 21 to 40.
    const std::string mapId = mapIds.next();
    setCommon(keyMap.row(), mapId, std::string());
    KXRC rc = keyMap.execute();
    if (rc.ok()) rc = relate("Attr_TO_PKeyMap_Rel", mapId, lastColumns[0]);
    if (rc.ok())
      rc = relate("Attr_TO_FKeyMap_Rel", mapId, columns[static_cast<size_t>(kForeignColumn)]);
    const std::string keyId = keyIds.next();
    Row& k = key.row();
    setCommon(k, keyId, kx::toUtf8(foreignKeyName(number)));
    k["typeStr"].set(std::string("F"));
    k["largedrtablename"].set(table);
    if (rc.ok()) rc = key.execute();
    // Restored whether or not the insert worked, because the next primary key uses the same buffer
    // and does not set typeStr itself.
    k["typeStr"].set(std::string("P"));
    if (rc.ok()) rc = relate("DR_TO_ForeignKey_Rel", drId, keyId);
    // Here the foreign key is the source and the primary key of the table before the target.
    if (rc.ok()) rc = relate("PrimK_TO_ForeignK", keyId, lastKey);
    if (rc.ok()) rc = relate("KeyMap_TO_ForeignKey", mapId, keyId);
    if (!rc.ok()) return rc;

    const std::string step = kx::toUtf8(stepName(number));
    const std::string bvId = bvIds.next();
    Row& bv = businessView.row();
    setCommon(bv, bvId, step);
    bv["create_ts"].set(now());
    rc = businessView.execute();
    if (rc.ok()) rc = relate("Process_TO_BV", processId, bvId);
    if (rc.ok()) rc = relate("BV_TO_Input_DR", bvId, lastDr);
    // The step before wrote the table this one reads.
    if (rc.ok() && !lastStep.empty()) rc = relate("BV_TO_ChildBV", bvId, lastStep);
    if (rc.ok()) rc = relate("BV_TO_Output_DR", bvId, drId);
    // Kept for the next table. The step of table 2 finds lastStep empty and gets no BV_TO_ChildBV
    // row; the step of table 3 is linked to that of table 2.
    lastStep = bvId;
    Row& m = map.row();
    // Maps ID to ID and NAME to NAME, with seqNo 1 and 2. For table 2 the column ids go from 1 to
    // 21 and from 2 to 22.
    for (int c = 0; rc.ok() && c < kStepMaps; ++c) {
      const std::string id = columnMapIds.next();
      setCommon(m, id, kx::toUtf8(columnShapes()[static_cast<size_t>(c)].name));
      m["BVName"].set(step);
      m["seqNo"].set(c + 1);
      rc = map.execute();
      if (rc.ok()) rc = relate("BV_TO_Map", id, bvId);
      if (rc.ok()) rc = relate("Attr_TO_MapIn_Rel", id, lastColumns[static_cast<size_t>(c)]);
      if (rc.ok()) rc = relate("Attr_TO_MapOut_Rel", id, columns[static_cast<size_t>(c)]);
    }
    return rc;
  }
};

// Connects and stores the resource the tables belong to; null after a
// failure, which it reports.
std::unique_ptr<Writer> startWriting(Reporter& out, bool asImport = false) {
  // The writer is made after connecting, since its statements take the connection when they are
  // constructed.
  KXRC rc = connect();
  InformationResource resource;
  // A plain writing run commits the resource at once. For the import's rows it stays open until
  // the process row is stored too.
  if (rc.ok()) rc = makeResource(resource, !asImport);
  auto writer = std::make_unique<Writer>(asImport);
  if (rc.ok()) rc = writer->prepare();
  // The import commits the database and the process as one checkpoint.
  if (rc.ok() && asImport) rc = writer->startProcess();
  if (rc.ok() && asImport) rc = KXOdbc::getConnection(0)->commit();
  if (!rc.ok()) {
    out.error(describe(rc));
    return nullptr;
  }
  // The id is copied as text because `resource` ends with this function, while the writer needs
  // the id for every table.
  writer->resourceId = kx::toUtf8(resource.getId().toString());
  return writer;
}

}  // namespace

// Connecting, the resource and the preparing of statements happen before base() and are not
// measured. What is timed is the inserts and their single commit.
int writePlain(long tables, Reporter& out) {
  auto writer = startWriting(out);
  if (!writer) return 1;
  out.base();

  Stopwatch clock;
  KXRC rc;
  for (long k = 1; rc.ok() && k <= tables; ++k) {
    rc = writer->table(k);
    if (rc.ok()) out.progress(k, clock.seconds());
  }
  // Skipped after a failure, so the tables of a broken run are not committed; endWriting receives
  // the result either way.
  if (rc.ok()) rc = KXOdbc::getConnection(0)->commit();
  return endWriting(out, rc, clock.seconds(), tables);
}

int importPlain(long tables, Reporter& out) {
  // As the import: connecting, the resource committed as the file's first
  // checkpoint, then a commit after each table.
  Stopwatch clock;
  // Both clocks start before startWriting, so connecting and preparing count here, unlike in
  // writePlain.
  CpuClock cpu;
  auto writer = startWriting(out, true);
  if (!writer) return 1;
  KXRC rc;
  for (long k = 1; rc.ok() && k <= tables; ++k) {
    rc = writer->table(k);
    // Precedes the progress report, so the time reported for a table includes making it permanent.
    if (rc.ok()) rc = KXOdbc::getConnection(0)->commit();
    if (rc.ok()) out.progress(k, clock.seconds());
  }
  // This run never calls base(), so done() would have no starting value to work out the processor
  // time from; it is sent here instead.
  out.cpu(cpu.seconds());
  return endWriting(out, rc, clock.seconds(), tables);
}

// Reads the same rows as readThroughClasses, with one select for the tables and one for the
// columns of a table. Preparing both statements falls inside the measured time, connecting does
// not.
int readPlain(Reporter& out) {
  KXRC rc = connect();
  if (!rc.ok()) {
    out.error(describe(rc));
    return 1;
  }
  out.base();
  Stopwatch clock;
  Row dr = dataResourceRow();
  Row a = attributeRow();
  Row tableParms({{"irname", T, 80}});
  Row columnParms({{"irname", T, 80}, {"largedrschemaname", T, 128}, {"largedrtablename", T, 255}});
  // Two cursors, because the select of the tables stays open while the columns of each table are
  // read.
  KXOdbcCursor tablesCursor, columnsCursor;
  tablesCursor.setConnection(KXOdbc::getConnection(0));
  columnsCursor.setConnection(KXOdbc::getConnection(0));
  rc = tablesCursor.prepare(
      kx::fromUtf8("SELECT " + dr.list() + " FROM ZEL.DataResource WHERE irname = ?"));
  if (rc.ok()) rc = tableParms.bindParameters(tablesCursor);
  if (rc.ok()) rc = dr.bindColumns(tablesCursor);
  const KXSTRING columnsSql =
      kx::fromUtf8("SELECT " + a.list() +
                   " FROM ZEL.Attribute WHERE irname = ? AND largedrschemaname = ? AND "
                   "largedrtablename = ? ORDER BY seqno");
  if (rc.ok()) rc = columnsCursor.prepare(columnsSql);
  if (rc.ok()) rc = columnParms.bindParameters(columnsCursor);
  if (rc.ok()) rc = a.bindColumns(columnsCursor);
  // The parameter was bound above by address, so it may be given its value now.
  tableParms["irname"].set(kx::toUtf8(kResourceName));
  long tables = 0;
  long columns = 0;
  // fetch() answers zero at the end and reports a failure through `rc`. Both are tested, and the
  // check after the loop tells the two endings apart.
  while (rc.ok() && tablesCursor.fetch(rc) != 0) {
    ++tables;
    // Carries the fetched names over into the parameters of the other select; the next fetch of a
    // table overwrites the buffers they come from.
    columnParms["irname"].set(std::string(dr["IRName"].text.data()));
    columnParms["largedrschemaname"].set(std::string(dr["largeSchemaName"].text.data()));
    columnParms["largedrtablename"].set(std::string(dr["largeTableName"].text.data()));
    // The same text again closes the last table's result set; the
    // statement and its bindings stay.
    rc = columnsCursor.prepare(columnsSql);
    if (rc.ok()) rc = columnsCursor.execute();
    while (rc.ok() && columnsCursor.fetch(rc) != 0) ++columns;
    // If reading the columns failed, no progress is sent and the loop ends through its own
    // condition.
    if (rc.ok()) out.progress(tables, clock.seconds());
  }
  const double seconds = clock.seconds();
  if (!rc.ok()) {
    out.error(describe(rc));
    return 1;
  }
  out.done(seconds, tables);
  out.rows("columns-read", columns);
  return 0;
}

}  // namespace bench

// ---------------------------------------------------------------------------
// The rows the export of the tables' database reads, read plainly, in the
// fewest statements a plain program would use: the database, its tables
// through their relationship rows, then per table one select for each kind
// of row: the long texts of the table and its columns, its SAP parameters,
// its columns, its primary and foreign keys, their key maps and the
// relationship rows naming the maps' columns. Each select is prepared once
// and executed again per table; every row is fetched into bound buffers.

namespace bench {

namespace {

// A prepared select whose parameters all take one owner id.
class Select {
 public:
  // `markers` is the number of question marks in the SQL text and may be 1 or 2, as kMarkers names
  // no more.
  Select(std::string sql, Row columns, int markers = 1)
      : sql_(std::move(sql)), row_(std::move(columns)), parm_(markerRow(markers)) {
    cursor_.setConnection(KXOdbc::getConnection(0));
  }
  Row& row() { return row_; }

  // Parameters and result columns are both bound here, once, so run() merely has to set the id and
  // execute.
  KXRC prepare() {
    KXRC rc = cursor_.prepare(kx::fromUtf8(sql_));
    if (rc.ok()) rc = parm_.bindParameters(cursor_);
    if (rc.ok()) rc = row_.bindColumns(cursor_);
    return rc;
  }
  // Runs the select for `id`; `each` is called on every row.
  template <class F>
  KXRC run(const std::string& id, long& rows, F each) {
    // Every marker gets the same id, so a select that needs the owner in two places still takes
    // one argument.
    for (size_t i = 0; i < parm_.size(); ++i) parm_[kMarkers[i]].set(id);
    KXRC rc = cursor_.execute();
    while (rc.ok() && cursor_.fetch(rc) != 0) {
      // Adds to the caller's counter and does not reset it, so repeated runs for several tables
      // give a total.
      ++rows;
      // A failure returned by the callback ends the loop just as a failed fetch does.
      rc = each(row_);
    }
    // Closes the result after a failure too, so that the statement can be executed again for the
    // next owner. The earlier failure is the one returned; a failed close shows only if the rest
    // went well.
    KXRC closed = cursor_.closeResult();
    return rc.ok() ? closed : rc;
  }
  KXRC run(const std::string& id, long& rows) {
    return run(id, rows, [](Row&) { return KXRC(); });
  }

 private:
  // These names never appear in the SQL text, where markers are plain question marks; they serve
  // only to find the slots.
  static constexpr const char* kMarkers[] = {"id1", "id2"};
  static Row markerRow(int markers) {
    std::vector<ColumnSpec> specs;
    for (int i = 0; i < markers; ++i) specs.push_back({kMarkers[i], T, 80});
    return Row(specs);
  }
  std::string sql_;
  Row row_;
  Row parm_;
  // Last among the members, so it goes away before the buffers bound to it.
  KXOdbcCursor cursor_;
};

// "SELECT <columns> FROM ZEL.<table> o, ZEL.RELATIONSHIP r WHERE ..." : the
// objects tied to an owner by one relation.
std::string related(const Row& row, const char* table, const char* relation, bool ownerIsSource) {
  // For "IR_TO_DR_Rel" with the owner as source the condition ends in "r.source_zelid = ? AND
  // o.zelid = r.target_zelid". The column names carry no table prefix, so none of them may also be
  // a column of RELATIONSHIP.
  return "SELECT " + row.list() + " FROM ZEL." + table +
         " o, ZEL.RELATIONSHIP r WHERE r.relation_name = '" + relation + "' AND r." +
         (ownerIsSource ? "source_zelid" : "target_zelid") + " = ? AND o.zelid = r." +
         (ownerIsSource ? "target_zelid" : "source_zelid");
}

// The ids of a table's primary and foreign keys, and of their key maps: the
// maps are found from the table inward (a join of the relationship table
// with itself lets SQLite start from every map of the database).
const char kTableKeys[] =
    "SELECT target_zelid FROM ZEL.RELATIONSHIP WHERE relation_name IN ('DR_TO_PrimaryKey_Rel', "
    "'DR_TO_ForeignKey_Rel') AND source_zelid = ?";
// Key maps are the source of their relation and the keys its target, so the inner select's key ids
// are matched against target_zelid. The whole text still holds a single marker, the table's id.
const std::string kTableMaps =
    std::string("SELECT source_zelid FROM ZEL.RELATIONSHIP WHERE relation_name IN "
                "('KeyMap_TO_PrimaryKey', 'KeyMap_TO_ForeignKey') AND target_zelid IN (") +
    kTableKeys + ")";

Row longTextRow() { return Row({{"text", T, 32000}}); }
// The name is placed into the SQL text as it is, so it must be a fixed word without quotes; only
// the owner's id is a parameter.
std::string longText(const char* name) {
  return std::string("SELECT text FROM ZEL.ZELSTRINGS WHERE name = '") + name +
         "' AND zelid = ? ORDER BY seqno";
}

// Returns a copy, which stays valid when the next fetch overwrites the buffer. The row must have a
// zelid column.
std::string idOf(Row& r) { return std::string(r["zelid"].text.data()); }

struct ExportReader {
  // The one select whose parameter is a name and not an id; the marker's 80 bytes match the width
  // of the name column.
  Select database{"SELECT " + objectRow({}).list() + " FROM ZEL.inforesource WHERE name = ?",
                  objectRow({})};
  Select databaseText{longText("IRLDesc"), longTextRow()};
  // Stays open while the selects below run for each of its rows, which is why every select has its
  // own cursor.
  Select tables{related(dataResourceRow(), "DataResource", "IR_TO_DR_Rel", true),
                dataResourceRow()};
  // The first half finds the table's own texts and the second those of its columns, so the table
  // id is needed twice. The result of a UNION is ordered by position: name, object id, then
  // sequence number.
  Select texts{"SELECT name, zelid, seqno, text FROM ZEL.ZELSTRINGS WHERE name = 'DRLDesc' AND "
               "zelid = ? UNION ALL SELECT s.name, s.zelid, s.seqno, s.text FROM ZEL.ZELSTRINGS "
               "s, ZEL.RELATIONSHIP r WHERE r.relation_name = 'DR_TO_Attr_Rel' AND "
               "r.source_zelid = ? AND s.name = 'ATTRLDesc' AND s.zelid = r.target_zelid "
               "ORDER BY 1, 2, 3",
               Row({{"name", T, 20}, {"zelid", T, 10}, {"seqno", I, 0}, {"text", T, 32000}}), 2};
  Select sapParameters{"SELECT data, seqno FROM ZEL.BINARYDATA WHERE name = 'SAP parameters' "
                       "AND zelid = ? ORDER BY seqno DESC",
                       Row({{"data", T, 32000}, {"seqno", I, 0}})};
  Select columns{related(attributeRow(), "Attribute", "DR_TO_Attr_Rel", true) + " ORDER BY seqNo",
                 attributeRow()};
  // Fetches the primary and the foreign keys of the table together, as kTableKeys covers both
  // relations.
  Select keys{"SELECT " + keyRow().list() + " FROM ZEL.Key WHERE zelid IN (" + kTableKeys + ")",
              keyRow()};
  Select maps{"SELECT " + keyMapRow().list() + " FROM ZEL.KeyMap WHERE zelid IN (" + kTableMaps +
                  ")",
              keyMapRow()};
  // Reads the links alone, without the columns they name. A table with a primary and a foreign
  // key, as Writer stores them, has two key maps and three rows here: one for the primary key's
  // map and two for the foreign key's.
  Select mapColumns{"SELECT relation_name, source_zelid, target_zelid FROM ZEL.RELATIONSHIP WHERE "
                    "relation_name IN ('Attr_TO_PKeyMap_Rel', 'Attr_TO_FKeyMap_Rel') AND "
                    "source_zelid IN (" +
                        kTableMaps + ")",
                    relationshipRow()};
  // Rows of each kind, as the export's blocks are counted.
  long textRows = 0, tableRows = 0, sapRows = 0, columnRows = 0, keyRows = 0, mapRows = 0,
       mapColumnRows = 0, databaseRows = 0;

  KXRC prepare() {
    // The nine selects are prepared before the first one runs; the first failure ends the
    // preparation.
    for (Select* s : {&database, &databaseText, &tables, &texts, &sapParameters, &columns, &keys,
                      &maps, &mapColumns}) {
      KXRC rc = s->prepare();
      if (!rc.ok()) return rc;
    }
    return KXRC();
  }

  // Every row of one table; its own row is `table`.
  KXRC table(Row& table) {
    // Runs the six selects that depend on the table, one after the other and each to its end. The
    // counters keep growing from table to table.
    const std::string id = idOf(table);
    KXRC rc = texts.run(id, textRows);
    if (rc.ok()) rc = sapParameters.run(id, sapRows);
    if (rc.ok()) rc = columns.run(id, columnRows);
    if (rc.ok()) rc = keys.run(id, keyRows);
    if (rc.ok()) rc = maps.run(id, mapRows);
    if (rc.ok()) rc = mapColumns.run(id, mapColumnRows);
    return rc;
  }
};

}  // namespace

namespace {

// The bytes the export wrote, cut at line ends into `parts` pieces of about
// the same size: the plain side writes one piece per table it reads.
std::vector<std::string> exportedPieces(const std::string& path, long parts) {
  // Stays empty if the file is missing or has no bytes; the caller treats both as a failure.
  std::vector<std::string> pieces;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return pieces;
  std::string all;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) all.append(buffer, n);
  std::fclose(in);
  // The added 1 keeps the share above zero and the number of pieces within `parts`: 100 bytes in 3
  // parts give a share of 34. Taking at least one part avoids a division by zero.
  const size_t share = all.size() / static_cast<size_t>(std::max(parts, 1L)) + 1;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = std::min(all.size(), at + share);
    // The search starts at the last byte of the share, so a share that already ends in a newline
    // is not stretched by another line. With a share of 34 and a newline at index 33, the piece
    // ends at 34.
    const size_t eol = all.find('\n', end > 0 ? end - 1 : 0);
    // Without a further newline the remainder becomes the last piece.
    end = eol == std::string::npos ? all.size() : eol + 1;
    pieces.push_back(all.substr(at, end - at));
    at = end;
  }
  return pieces;
}

}  // namespace

int exportPlain(long tables, Reporter& out) {
  const char* root = std::getenv("KXSPATH");
  if (root == nullptr) {
    out.error("no installation to run in");
    return 1;
  }
  const std::string data = std::string(root) + "/data/";
  // Read before the clocks start, so loading the earlier export is not part of the measurement. It
  // also means the export has to have run in the same tree.
  const std::vector<std::string> pieces = exportedPieces(data + "EXPORT.tag", tables);
  if (pieces.empty()) {
    out.error("no tag file of the export to write again (run the export first)");
    return 1;
  }
  // As the export, from the program's start: connecting included.
  Stopwatch clock;
  CpuClock cpu;
  KXRC rc = connect();
  if (!rc.ok()) {
    out.error(describe(rc));
    return 1;
  }
  // Opened after connecting, so a failed connection leaves an existing PLAIN.tag untouched.
  std::FILE* file = std::fopen((data + "PLAIN.tag").c_str(), "wb");
  if (file == nullptr) {
    out.error("cannot write " + data + "PLAIN.tag");
    return 1;
  }
  // Counts the pieces already written, across calls. writePiece(index) writes those not yet
  // written up to and including `index`, stops at the end of the list, and never writes a piece
  // twice.
  size_t written = 0;
  auto writePiece = [&](size_t index) {
    for (; written <= index && written < pieces.size(); ++written)
      std::fwrite(pieces[written].data(), 1, pieces[written].size(), file);
  };
  // Made after connect(), because each select takes the connection in its constructor.
  auto reader = std::make_unique<ExportReader>();
  rc = reader->prepare();
  long count = 0;
  std::string databaseId;
  // The table rows' buffers are the select's own: each table's reads run
  // while its select stays open on the next rows.
  if (rc.ok())
    rc = reader->database.run(kx::toUtf8(kResourceName), reader->databaseRows, [&](Row& r) {
      // Copied out of the select's buffer, since the id is needed for the long text and for the
      // tables.
      databaseId = idOf(r);
      return KXRC();
    });
  if (rc.ok()) rc = reader->databaseText.run(databaseId, reader->textRows);
  if (rc.ok())
    rc = reader->tables.run(databaseId, reader->tableRows, [&](Row& table) {
      KXRC step = reader->table(table);
      // `count` is raised only on the next line, so the first table writes piece 0. A table whose
      // reads failed writes nothing and ends the walk.
      if (step.ok()) writePiece(static_cast<size_t>(count));
      if (step.ok()) out.progress(++count, clock.seconds());
      return step;
    });
  // Writes what is left when fewer tables were read than there are pieces.
  writePiece(pieces.size());
  // fclose writes out what is still buffered, so it happens before the time is taken, and its
  // failure turns an otherwise good run into a failed one.
  const bool closed = std::fclose(file) == 0;
  const double seconds = clock.seconds();
  // Sent explicitly because the clock started before connecting and base() is never called in this
  // run.
  out.cpu(cpu.seconds());
  if (rc.ok() && !closed) {
    rc = KXRC(1);
    rc.addContext(L"bench: writing PLAIN.tag failed");
  }
  if (!rc.ok()) {
    out.error(describe(rc));
    return 1;
  }
  out.done(seconds, count);
  // The kinds of row that the export writes a block of, named as the
  // export's run names its counts of blocks.
  const std::pair<const char*, long> kinds[] = {{"DATABASE", reader->databaseRows},
                                                {"TABLES", reader->tableRows},
                                                {"COLUMN", reader->columnRows},
                                                {"keys", reader->keyRows},
                                                {"ZELKYMAP", reader->mapRows},
                                                {"map-columns", reader->mapColumnRows}};
  // The counts of long texts and SAP parameters are left out: those rows are read but not
  // reported.
  for (const auto& [kind, n] : kinds) out.rows(kind, n);
  return 0;
}

}  // namespace bench
