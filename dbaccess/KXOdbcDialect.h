// What the connected engine cannot take of the statements that the system
// writes, and how its diagnostics read. The statement builders keep their
// own texts; the cursor hands every text, parameter type and diagnostic
// through the dialect of its connection, chosen at connect from the driver's
// DBMS name. Nothing else in the system knows which engine it talks to.
//
// Rules (Generic, an engine we do not know, changes nothing but the rules
// marked "all"):
// - " FOR FETCH ONLY": PostgreSQL " FOR READ ONLY"; SQLite drops it.
// - " FETCH FIRST n ROWS ONLY" (n digits or a marker; ROW too): PostgreSQL
//   takes it as it is; SQLite gets " LIMIT n". A statement that needs only
//   a few rows says so to the engine: psqlODBC fetches a whole result set
//   at execute.
// - a parameter marker directly followed by a word ("= ?WHERE"): PostgreSQL
//   gets a blank after the marker.
// - column names that are reserved words ("having", "isnull", "notnull",
//   "offset": reservedColumns) are quoted, in lower case, where they stand
//   as a column: before ",", ")", "=", a comparison, FROM, IS, ASC, DESC or
//   the end, or after a point. SQLite and PostgreSQL.
// - "<prefix>.<table>": SQLite has no schemas; the setup script names its
//   tables "<prefix>.<table>" (one quoted name), and the dialect turns
//   <prefix>.<table> (the prefix that usePrefix gave) into that name.
//   Attaching the database file a second time under the prefix name would
//   open it twice in one connection: a transaction touching both names
//   waits for itself at commit, and rows written through one name stay
//   invisible through the other.
// - statement option 1277 of the RYX client: skipped (all).
// - SQL types -98 (BLOB) and -99 (CLOB): SQL_LONGVARBINARY and
//   SQL_LONGVARCHAR (all). PostgreSQL binds SQL_CHAR parameters as
//   SQL_VARCHAR, so a value keeps its trailing blanks.
// - a unique-key violation (PostgreSQL SQLSTATE 23505; SQLite native code
//   19 "UNIQUE constraint failed") is reported with native code -803.
// - a searched UPDATE or DELETE that touched no row reports no data
//   (native code 100) through SQLRowCount (all).
// - parameter markers of one statement: at most 999 (SQLite, and an engine
//   we do not know), 65535 (PostgreSQL).
// - SQLite lets one connection write at a time (serializesWriters): a
//   second connection of the same process cannot write while the first
//   holds its transaction open. A writing transaction begins with a write
//   that changes nothing (beginWriteStatement), so that it waits for the
//   lock instead of failing once it has read.
// - a wait for a lock that another connection holds lasts the data
//   source's Timeout (milliseconds, kDefaultLockTimeout without one): the
//   SQLite driver takes it as its busy timeout, PostgreSQL gets it as the
//   session's lock_timeout at connect (lockTimeoutStatement).
// - a statement in flight is cancelled on a stop signal where the driver
//   can do it from another thread (cancelsStatements): PostgreSQL.
#pragma once

#include <sql.h>

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/KXRC.h"

class KXOdbcDialect {
 public:
  enum Engine : int32_t { Generic = 0, SQLite = 1, PostgreSQL = 2 };

  // The native code the system tests for a duplicate key.
  static constexpr int32_t kDuplicateKey = -803;

  explicit KXOdbcDialect(Engine e = Generic, const std::string& prefix = std::string())
      : engine_(e), prefix_(prefix) {}

  // From SQLGetInfo(SQL_DBMS_NAME): "SQLite", "PostgreSQL", or anything else.
  static Engine engineOf(const std::string& dbmsName);
  static const char* engineName(Engine e);

  Engine engine() const { return engine_; }
  // Whether one connection at a time writes the database, its transaction
  // excluding every other writer until it ends.
  bool serializesWriters() const { return engine_ == SQLite; }
  const std::string& prefix() const { return prefix_; }

  // The statement a writing transaction starts with, or empty where the
  // engine needs none. SQLite answers "busy" at once to a transaction that
  // read first and writes later while another connection writes (waiting
  // could deadlock); one whose first statement writes waits for the lock
  // under the data source's busy timeout. The statement changes nothing;
  // `prefix` is the table prefix in use.
  KXSTRING beginWriteStatement(const KXSTRING& prefix) const;

  // The statement text to prepare for `sql` (multibyte form). `COLLATE "C"`
  // (text ordered by its code points, the same on every engine) is
  // PostgreSQL's own; SQLite's is BINARY.
  std::string adapt(const std::string& sql) const;

  // Column names that are reserved words of an engine; the schema files and
  // scripts/setup-controldb.sh quote the same ones.
  static const std::vector<std::string>& reservedColumns();
  static bool isReservedColumn(const std::string& word);

  // The most parameter markers one statement may hold: SQLite's builds
  // have taken 999, PostgreSQL's protocol 65535; an engine we do not know
  // gets SQLite's bound. Multi-row inserts split their rows to stay below.
  size_t maxParameterMarkers() const;

  // Statement options that the engine's driver does not know.
  bool skipsStatementOption(SQLUSMALLINT option) const;

  // The SQL type to bind a parameter with.
  SQLSMALLINT parameterType(SQLSMALLINT sqlType) const;

  // Whether a successful execution of `sql` that touched no row is reported
  // as no data (searched UPDATE and DELETE).
  static bool reportsNoRows(const std::string& sql);

  // The table that an INSERT, UPDATE or DELETE writes, in lower case and
  // without schema or prefix ("relationship" for INSERT INTO ZEL.RELATIONSHIP
  // or "ZEL.RELATIONSHIP"); empty for any other statement.
  static std::string writtenTable(const std::string& sql);

  // Sets the native code of a duplicate-key diagnostic to -803.
  void mapDiagnostic(KXRC& rc) const;

  // A statement that makes a wait for another writer's lock last the data
  // source's busy timeout once, or null where nothing is needed. SQLite's
  // driver waits that long in a loop of its own around a statement that
  // finds the database locked, and the handler it also gives the engine
  // waits as long again inside each try: together up to twice the timeout.
  const wchar_t* lockWaitStatement() const;

  // The bound of a lock wait where the data source gives none (ms), as the
  // setup script writes it for both engines.
  static constexpr long kDefaultLockTimeout = 60000;
  // The statement that bounds the session's waits for locks, its one
  // parameter the milliseconds as text; null where the driver bounds them
  // itself (SQLite: the data source's Timeout is its busy timeout).
  const wchar_t* lockTimeoutStatement() const;

  // Whether the driver cancels a statement in flight when another thread
  // asks (SQLCancel): PostgreSQL's sends the server a cancel request.
  // SQLite's driver does not end a lock wait so, and would close the
  // statement under the running call: its waits keep the busy timeout.
  bool cancelsStatements() const { return engine_ == PostgreSQL; }

  // A table prefix is pasted into every statement: a plain identifier
  // (a letter or underscore, then letters, digits and underscores; at most
  // 63 characters).
  static bool isPlainIdentifier(const KXSTRING& prefix);

 private:
  Engine engine_;
  std::string prefix_;  // the table prefix in use (multibyte form)
};
