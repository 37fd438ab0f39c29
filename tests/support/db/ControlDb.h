// A fresh control database per test, on SQLite and on PostgreSQL.
//
// Use:
//
//   #include "support/db/ControlDb.h"
//
//   class DataResourceTest : public zeltest::DbTest {};
//
//   TEST_P(DataResourceTest, CreatesRow) {
//     // Connection 0 is connected (manual commit), the configuration is
//     // loaded; every install/schema and install/seed file is applied.
//     ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"RELATIONSHIP")));
//     EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP")), 0);
//     if (engine() == zeltest::Engine::PostgreSQL) { ... }
//     // A scratch table, in the neutral schema dialect (docs/conventions.md):
//     ZEL_ASSERT_OK(execNeutral("CREATE TABLE @PREFIX@.t (\n  a VARCHAR(10)\n);\n"));
//   }
//
//   ZEL_DB_TEST_SUITE(DataResourceTest);   // runs every TEST_P on both engines
//
// Each test gets its own installation tree ($KXSPATH, with etc/odbc.ini,
// etc/password.key and, on SQLite, data/control.db) and its own database
// (PostgreSQL: a new database in the cluster that `scripts/pg-cluster.sh`
// started, found through ZEL_PG_HOST, ZEL_PG_PORT, ZEL_PG_USER and
// ZEL_PG_PASSWORD; a test without them fails). The database is a copy of a
// template that scripts/setup-controldb.sh made, as an installation makes
// it, once per schema (SQLite: a file in the temporary folder; PostgreSQL:
// a template database of the cluster, with an ICU "en" collation, so that
// its text sorts unlike SQLite's: "alpha" before "Beta"); a change to
// install/ or to the script makes a new template. TearDown rolls back, disconnects both
// connections and empties the configuration, so the next test can connect
// to the other engine in the same process.
//
// The driver manager reads the drivers' registrations that the setup script
// writes (psqlODBC with its logs off): the first database sets ODBCSYSINI
// to a copy of them for the rest of the process.
//
// Every database has a data-source name of its own (dsn()); give any data
// source a test adds to the odbc.ini a new name too, since a name used before
// in the process may be answered from the driver manager's cache.
//
// Override connectInSetUp() to get the database without a connection, or
// manualCommit() to connect with auto-commit. A second connection:
// KXOdbc::getConnection(1)->connect(dsn, user, password), then usePrefix.
#pragma once

#include <gtest/gtest.h>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "dbaccess/KXOdbc.h"
#include "runtime/KXRC.h"
#include "support/SetupCommand.h"
#include "support/TempInstallation.h"

namespace zeltest {

enum class Engine { SQLite, PostgreSQL };

const char* engineName(Engine e);
// Test parameters print as the engine's name ("SQLite", "PostgreSQL"), not
// as raw bytes.
void PrintTo(Engine e, std::ostream* os);

// A record in one line for failure messages: code, native code, SQLSTATE,
// text, method and context.
std::string describe(const KXRC& rc);
// The test-name suffix of a parameter: the engine's name.
std::string engineParamName(const ::testing::TestParamInfo<Engine>& info);

// One installation tree with a control database made by the setup script.
// Sets KXSPATH and ODBCINI while it lives; throws std::runtime_error when
// the database cannot be made.
class ControlDatabase {
 public:
  explicit ControlDatabase(Engine engine, const std::string& prefix = "ZEL");
  // A copy of `source` as it stands, in a database and an installation of
  // its own (its data source, key and driver registrations; no other file
  // of the source's tree). The source must have no open connection: a
  // harness that needs the rows some runs leave makes them once and copies
  // them for each use, rather than running the same imports again.
  static std::unique_ptr<ControlDatabase> copyOf(const ControlDatabase& source);
  ~ControlDatabase();
  ControlDatabase(const ControlDatabase&) = delete;
  ControlDatabase& operator=(const ControlDatabase&) = delete;

  Engine engine() const { return engine_; }
  const std::string& dsn() const { return dsn_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  const std::string& prefix() const { return prefix_; }
  const TempInstallation& installation() const { return *installation_; }
  // PostgreSQL: the database's name; SQLite: the database file.
  const std::string& database() const { return database_; }

  // KXConfiguration::init with this database's data source.
  KXRC connect(bool manual = true) const;

  // Statements of the neutral schema dialect (docs/conventions.md) in this
  // engine's own, as the setup script writes them: for a scratch table.
  std::string translate(const std::string& neutralSql) const;

 private:
  ControlDatabase(Engine engine, const std::string& prefix, const ControlDatabase* source);
  // Copies the database at `fromDatabase` and the installation files at
  // `fromDir` (data source `fromDsn`) into this one; false with the reason
  // in `output` when the database cannot be copied.
  bool copyDatabase(const std::string& fromDatabase, std::string& output);
  void takeInstallation(const std::string& fromDir, const std::string& fromDsn,
                        const std::string& fromDatabase);

  Engine engine_;
  std::string prefix_;
  std::string dsn_;
  std::string user_;
  std::string password_;
  std::string database_;
  std::unique_ptr<TempInstallation> installation_;
  std::string oldOdbcIni_;
  bool hadOdbcIni_ = false;
};

// Disconnects both connections of the ODBC environment and empties the
// configuration (what DbTest does after each test).
void resetDatabaseAccess();

class DbTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override;
  void TearDown() override;

  virtual bool connectInSetUp() const { return true; }
  virtual bool manualCommit() const { return true; }

  Engine engine() const { return GetParam(); }
  ControlDatabase& db() { return *db_; }
  KXOdbcConnect* connection() const { return KXOdbc::getConnection(0); }

  // "<prefix>.<name>"
  KXSTRING table(const KXSTRING& name) const;
  // Prepares and executes one statement on a cursor of connection 0; an
  // UPDATE or DELETE that touches no row is success here.
  KXRC exec(const KXSTRING& sql);
  // Translates one statement of the neutral schema dialect and executes it.
  KXRC execNeutral(const std::string& neutralSql);
  // Lets `column` of the table take values longer than its declared length
  // (its length check goes), so that a fetch meets a value that does not
  // fit its buffer and comes with a warning.
  KXRC allowOverlongValues(const KXSTRING& tableWord, const KXSTRING& column);
  // The first column of the first row as an integer; fails the test and
  // gives -1 when the query fails or finds no row.
  long long queryInt(const KXSTRING& sql);
  // Another writer of the same database: connection 1, connected on first
  // use with auto-commit (each statement commits at once) unless `manual`.
  KXOdbcConnect* other(bool manual = false);
  // One statement on the other writer (connected as other() does).
  KXRC otherExec(const KXSTRING& sql);

 private:
  std::unique_ptr<ControlDatabase> db_;
};

}  // namespace zeltest

// Asserts (expects) that a KXRC expression is success, and shows it if not.
#define ZEL_ASSERT_OK(expr)                                                     \
  do {                                                                          \
    const KXRC zel_rc_ = (expr);                                                \
    ASSERT_TRUE(zel_rc_.ok()) << #expr << ": " << ::zeltest::describe(zel_rc_); \
  } while (0)
#define ZEL_EXPECT_OK(expr)                                                     \
  do {                                                                          \
    const KXRC zel_rc_ = (expr);                                                \
    EXPECT_TRUE(zel_rc_.ok()) << #expr << ": " << ::zeltest::describe(zel_rc_); \
  } while (0)

#define ZEL_DB_TEST_SUITE(Suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(                                                                        \
      Engines, Suite, ::testing::Values(::zeltest::Engine::SQLite, ::zeltest::Engine::PostgreSQL), \
      ::zeltest::engineParamName)
