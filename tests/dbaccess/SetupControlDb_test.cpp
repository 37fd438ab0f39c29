// scripts/setup-controldb.sh: the installation's control database, data
// source and password key, and the translation of the neutral schema
// dialect. (Every database test also runs it, on both engines.)
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/LimitedChild.h"
#include "support/TempInstallation.h"
#include "support/db/ControlDb.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SetupScript : public ::testing::Test {
 protected:
  int setup(std::vector<std::string> args, std::string* output = nullptr,
            const std::vector<std::string>& env = {}) {
    return setupIn(inst.root(), std::move(args), output, env);
  }
  int setupIn(const std::string& kxspath, std::vector<std::string> args,
              std::string* output = nullptr, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {"/bin/bash", zeltest::setupScript(), "--quiet", "--kxspath",
                                     kxspath};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const int status = zeltest::runCommand(argv, env, out);
    if (output) *output = out;
    return status;
  }
  std::string sqlite(const std::string& sql) {
    std::string out;
    zeltest::runCommand({"/usr/bin/sqlite3", inst.path("data/control.db"), sql}, {}, out);
    return out;
  }
  zeltest::TempInstallation inst{false};
};

// Every file below a folder, with its contents.
std::map<std::string, std::string> filesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       it != std::filesystem::recursive_directory_iterator(); ++it)
    files[it->path().string()] = it->is_directory() ? "<dir>" : readFile(it->path().string());
  return files;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string translate(const char* engine, const std::string& neutral) {
  zeltest::TempInstallation inst(false);
  inst.writeFile("in.sql", neutral);
  std::string out;
  EXPECT_EQ(zeltest::runCommand({"/bin/bash", zeltest::setupScript(), "--translate", engine,
                                 "--prefix", "ZEL", inst.path("in.sql")},
                                {}, out),
            0);
  return out;
}

}  // namespace

TEST_F(SetupScript, MakesDatabaseDataSourceAndKey) {
  std::string out;
  ASSERT_EQ(setup({}, &out), 0) << out;
  struct stat st {};
  ASSERT_EQ(::stat(inst.path("etc/password.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 8);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string key = readFile(inst.path("etc/password.key"));
  const std::string ini = readFile(inst.path("etc/odbc.ini"));
  EXPECT_NE(ini.find("[ZELCDB]\nDriver=SQLite3\nDatabase=" + inst.path("data/control.db")),
            std::string::npos)
      << ini;
  EXPECT_EQ(sqlite("SELECT value_char FROM \"ZEL.configuration\" WHERE name = 'DBTYPE'"),
            "RYX/NT\n");

  // Again: refused while the prefix's tables exist; --keep-existing leaves
  // them; --replace makes them anew. The key stays, the data source is
  // written once.
  EXPECT_NE(setup({}, &out), 0);
  EXPECT_NE(out.find("--replace"), std::string::npos);
  sqlite("INSERT INTO \"ZEL.RELATIONSHIP\" VALUES ('r', '1', '2')");
  ASSERT_EQ(setup({"--keep-existing"}, &out), 0) << out;
  EXPECT_EQ(sqlite("SELECT count(*) FROM \"ZEL.RELATIONSHIP\""), "1\n");
  ASSERT_EQ(setup({"--replace"}, &out), 0) << out;
  EXPECT_EQ(sqlite("SELECT count(*) FROM \"ZEL.RELATIONSHIP\""), "0\n");
  EXPECT_EQ(readFile(inst.path("etc/password.key")), key);
  EXPECT_EQ(occurrences(readFile(inst.path("etc/odbc.ini")), "[ZELCDB]"), 1u);

  // A second prefix in the same file, under its own data source.
  ASSERT_EQ(setup({"--prefix", "TWO", "--dsn", "TWODSN"}, &out), 0) << out;
  EXPECT_EQ(sqlite("SELECT count(*) FROM \"TWO.configuration\" WHERE name = 'DBVERSION'"), "1\n");
  const std::string both = readFile(inst.path("etc/odbc.ini"));
  EXPECT_EQ(occurrences(both, "[ZELCDB]"), 1u);
  EXPECT_EQ(occurrences(both, "[TWODSN]"), 1u);
}

// A control database just made, to which no program has connected yet,
// keeps a write-ahead log: another program's exclusive write lock keeps out
// writers alone, and an import that meets it waits once, for the data
// source's timeout, and ends with the lock failure in its log. (Before, the
// database kept a rollback journal until a program's connection changed
// it; such a lock kept readers out too, so the import's connection and its
// reading of the configuration each waited for it, up to three times the
// timeout, and the run ended without a log.)
TEST_F(SetupScript, AnImportMeetingALockHeldFromTheStartWaitsOnce) {
  std::string out;
  ASSERT_EQ(setup({}, &out), 0) << out;
  EXPECT_EQ(sqlite("PRAGMA journal_mode"), "wal\n");
  std::string ini = readFile(inst.path("etc/odbc.ini"));
  const size_t timeout = ini.find("Timeout=60000");
  ASSERT_NE(timeout, std::string::npos) << ini;
  ini.replace(timeout, 13, "Timeout=200");
  inst.writeFile("etc/odbc.ini", ini);
  inst.writeFile("bin/prvoxolv.str", readFile(zeltest::sourceDir() + "/install/text/prvoxolv.str"));
  inst.writeFile("in.tag",
                 ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n:COMMENT.----\n"
                 ":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(ZELUDPGR)\n:INSTANCE.\n    NAME(G)\n"
                 ":COMMIT.CHKPID(10)\n:COMMENT. End of Tag file\n");
  std::filesystem::create_directories(inst.path("logs"));

  // The other program: sqlite3, taking its statements from a FIFO; it says
  // it holds the lock by making a file.
  const std::string fifo = inst.path("sql.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  zeltest::RunningChild holder(
      {"/bin/sh", "-c", "exec /usr/bin/sqlite3 '" + inst.path("data/control.db") + "' < '" + fifo + "'"},
      {}, inst.path("holder.out"));
  std::ofstream sql(fifo);
  sql << "BEGIN EXCLUSIVE;\n.system touch '" << inst.path("held") << "'\n" << std::flush;
  while (!std::filesystem::exists(inst.path("held")) && !holder.ended()) {
  }
  ASSERT_FALSE(holder.ended()) << readFile(inst.path("holder.out"));

  const char* binary = std::getenv("ZEL_BINARY_DIR");
  const int status = zeltest::runCommand(
      {std::string(binary ? binary : ZEL_BINARY_DIR) + "/ZEL2IMP2", inst.path("in.tag"),
       inst.path("logs"), "ZELCDB", "u", "p", "prefix=ZEL", "feedback=" + inst.path("fb")},
      {"KXSPATH=" + inst.root(), "ODBCINI=" + inst.path("etc/odbc.ini"),
       "ODBCSYSINI=" + inst.path("etc")},
      out);
  sql << "COMMIT;\n";
  sql.close();
  EXPECT_EQ(holder.wait(), 0) << readFile(inst.path("holder.out"));
  const std::string feedback = readFile(inst.path("fb"));
  EXPECT_NE(status, 0) << out;
  EXPECT_NE(feedback.find(":RC.2011/5\n"), std::string::npos) << feedback << out;
  EXPECT_NE(readFile(inst.path("logs/in.log")).find("database is locked"), std::string::npos)
      << out;
}

// A variable the test gives a program stands for the one the test was run
// with: a user who exported ODBCINI for an installation must not have the
// tests' programs reach that installation's control database.
TEST(ChildEnvironment, AGivenVariableTakesThePlaceOfTheInheritedOne) {
  ASSERT_EQ(::setenv("ZEL_CHILD_PROBE", "inherited", 1), 0);
  // printenv reads the variable as the programs do (getenv: the first entry).
  const std::vector<std::string> argv = {"/usr/bin/printenv", "ZEL_CHILD_PROBE"};
  const std::vector<std::string> given = {"ZEL_CHILD_PROBE=given"};
  std::string out;
  EXPECT_EQ(zeltest::runCommand(argv, given, out), 0);
  EXPECT_EQ(out, "given\n");
  out.clear();
  EXPECT_EQ(zeltest::runUnder(zeltest::ChildConditions{}, argv, given, out), 0);
  EXPECT_EQ(out, "given\n");
  ::unsetenv("ZEL_CHILD_PROBE");
}

TEST_F(SetupScript, RefusesPrefixThatIsNoPlainIdentifier) {
  for (const char* bad : {"ZEL.x", "1ZEL", "ZEL;", "Z EL", ""}) {
    std::string out;
    EXPECT_NE(setup({"--prefix", bad}, &out), 0) << bad;
    EXPECT_NE(out.find("not a plain identifier"), std::string::npos) << out;
  }
  struct stat st {};
  EXPECT_NE(::stat(inst.path("data/control.db").c_str(), &st), 0);
}

TEST_F(SetupScript, OptionWithoutValueGetsTheScriptsOwnMessage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--kxspath"}, {"--kxspath", "--replace"},  {"--prefix"}, {"--dsn"}, {"--engine"},
      {"--port"},    {"--host", "--port", "5432"}};
  const auto before = filesBelow(inst.root());
  for (const auto& args : cases) {
    std::string out;
    EXPECT_EQ(setup(args, &out), 1) << args[0];
    EXPECT_EQ(out, "setup-controldb: " + args[0] + " needs a value\n");
  }
  EXPECT_EQ(filesBelow(inst.root()), before);
}

// Setups of one installation run at once (a script making data sources
// side by side): each adds its data source and none loses another's.
TEST_F(SetupScript, SetupsAtOnceKeepEveryDataSource) {
  const int runs = 8;
  const std::string script =
      "for i in $(seq " + std::to_string(runs) + "); do\n"
      "  /bin/bash \"$0\" --quiet --kxspath \"$1\" --dsn \"DSN$i\" --database \"$1/data/$i.db\" &\n"
      "  pids+=($!)\n"
      "done\n"
      "failed=0\n"
      "for p in \"${pids[@]}\"; do wait \"$p\" || failed=1; done\n"
      "exit $failed\n";
  std::string out;
  ASSERT_EQ(zeltest::runCommand({"/bin/bash", "-c", script, zeltest::setupScript(), inst.root()},
                                {}, out),
            0)
      << out;
  const std::string ini = readFile(inst.path("etc/odbc.ini"));
  for (int i = 1; i <= runs; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(occurrences(ini, "[DSN" + n + "]\nDriver=SQLite3\nDatabase=" +
                                   inst.path("data/" + n + ".db") + "\n"),
              1u)
        << n << "\n" << ini;
  }
  const std::string drivers = readFile(inst.path("etc/odbcinst.ini"));
  EXPECT_EQ(occurrences(drivers, "[SQLite3]\n"), 1u) << drivers;
  EXPECT_EQ(readFile(inst.path("etc/password.key")).size(), 8u);
}

// A failed setup undoes what it made, and leaves what was there before as
// it was: into a new folder, nothing is left at all; into an installation,
// no file changes and none is added.
TEST_F(SetupScript, FailedSetupLeavesNothingNew) {
  // An install folder whose second seed file fails, after the tables.
  const std::string broken = inst.path("broken");
  std::filesystem::create_directories(broken + "/schema");
  std::filesystem::create_directories(broken + "/seed");
  for (const char* dir : {"/schema/", "/seed/"})
    for (const auto& entry :
         std::filesystem::directory_iterator(zeltest::sourceDir() + "/install" + dir))
      std::filesystem::copy_file(entry.path(), broken + dir + entry.path().filename().string());
  inst.writeFile("broken/seed/999-broken.sql", "INSERT INTO @PREFIX@.nosuchtable VALUES (1);\n");

  std::string out;
  const std::string fresh = inst.path("fresh/kxs");
  EXPECT_NE(setupIn(fresh, {"--install-dir", broken}, &out), 0);
  EXPECT_NE(out.find("failed"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(inst.path("fresh")));

  // An installation made before, with a database, data source and key.
  const std::string existing = inst.path("existing");
  ASSERT_EQ(setupIn(existing, {}, &out), 0) << out;
  const auto before = filesBelow(existing);
  ASSERT_EQ(before.count(existing + "/etc/password.key"), 1u);
  // The prefix's tables made anew; a second prefix in the same file; a
  // database file of its own; a database folder of its own.
  const std::vector<std::vector<std::string>> failing = {
      {"--replace", "--dsn", "ZELCDB"},
      {"--prefix", "TWO", "--dsn", "TWODSN"},
      {"--database", existing + "/data/other.db", "--dsn", "OTHER"},
      {"--database", existing + "/newdata/deeper/x.db", "--dsn", "OTHER"},
  };
  for (const auto& args : failing) {
    SCOPED_TRACE(args[1]);
    std::vector<std::string> withBroken = args;
    withBroken.insert(withBroken.end(), {"--install-dir", broken});
    EXPECT_NE(setupIn(existing, withBroken, &out), 0);
    EXPECT_EQ(filesBelow(existing), before);
  }
  // The key file is kept; a missing key file is made only by a run that
  // succeeds.
  std::filesystem::remove(existing + "/etc/password.key");
  const auto withoutKey = filesBelow(existing);
  EXPECT_NE(setupIn(existing, {"--replace", "--install-dir", broken}, &out), 0);
  EXPECT_EQ(filesBelow(existing), withoutKey);
}

// On PostgreSQL: a role that cannot log in, a database that is missing, a
// schema that fails in a database the run made. The run leaves no file and
// no database.
TEST_F(SetupScript, FailedPostgreSQLSetupLeavesNothingNew) {
  const std::string host = env("ZEL_PG_HOST"), port = env("ZEL_PG_PORT"), user = env("ZEL_PG_USER"),
                    password = env("ZEL_PG_PASSWORD");
  ASSERT_FALSE(host.empty() || user.empty())
      << "no PostgreSQL server: run the tests with scripts/test.sh";
  const std::string dbname = "ztsetupfail" + std::to_string(::getpid());
  auto databaseExists = [&] {
    std::string out;
    zeltest::runCommand(
        {"/usr/bin/env", "psql", "-X", "-tA", "-h", host, "-p", port, "-U", user, "-d", "postgres",
         "-c", "SELECT count(*) FROM pg_database WHERE datname = '" + dbname + "'"},
        {"PGPASSWORD=" + password}, out);
    return out;
  };
  inst.writeFile("broken/schema/001.sql", "CREATE TABLE @PREFIX@.t (\n  a INTEGER\n);\n");
  inst.writeFile("broken/schema/002.sql", "CREATE TABLE @PREFIX@.t (\n  a INTEGER\n);\n");
  const std::vector<std::string> server = {"--engine", "postgresql", "--host", host,       "--port",
                                           port,       "--user",     user,     "--dbname", dbname};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string password;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"wrong password", {"--create-database"}, "not" + password, "must exist and have a password"},
      {"missing database", {}, password, "the database must exist"},
      {"failing schema",
       {"--create-database", "--install-dir", inst.path("broken")},
       password,
       "failed"},
  };
  const std::string kxspath = inst.path("pg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = server;
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_NE(setupIn(kxspath, args, &out, {"PGPASSWORD=" + c.password}), 0);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(kxspath));
    EXPECT_EQ(databaseExists(), "0\n");
  }
}

TEST(SetupScriptTranslation, NeutralDialectPerEngine) {
  const std::string neutral =
      "-- @PREFIX@.comment stays\n"
      "CREATE TABLE @PREFIX@.demo (\n"
      "  zelid VARCHAR(10) NOT NULL PRIMARY KEY,\n"
      "  offset INTEGER,\n"
      "  \"having\" SMALLINT,\n"
      "  isNull INTEGER,\n"
      "  ts TIMESTAMP,\n"
      "  data @BLOB@,\n"
      "  text @CLOB@\n"
      ");\n"
      "CREATE INDEX demo_ts ON @PREFIX@.demo (ts);\n";
  EXPECT_EQ(translate("sqlite", neutral),
            "-- @PREFIX@.comment stays\n"
            "CREATE TABLE \"ZEL.demo\" (\n"
            "  zelid VARCHAR(10) NOT NULL PRIMARY KEY CHECK (length(CAST(zelid AS BLOB)) <= 10),\n"
            "  \"offset\" INTEGER,\n"
            "  \"having\" SMALLINT,\n"
            "  \"isnull\" INTEGER,\n"
            "  ts TIMESTAMP,\n"
            "  data BLOB,\n"
            "  text TEXT\n"
            ");\n"
            "CREATE INDEX \"ZEL.demo_ts\" ON \"ZEL.demo\" (ts);\n");
  EXPECT_EQ(translate("postgresql", neutral),
            "-- @PREFIX@.comment stays\n"
            "CREATE TABLE ZEL.demo (\n"
            "  zelid VARCHAR(10) NOT NULL PRIMARY KEY CHECK (octet_length(zelid) <= 10),\n"
            "  \"offset\" INTEGER,\n"
            "  \"having\" SMALLINT,\n"
            "  \"isnull\" INTEGER,\n"
            "  ts TIMESTAMP,\n"
            "  data BYTEA,\n"
            "  text TEXT\n"
            ");\n"
            "CREATE INDEX demo_ts ON ZEL.demo (ts);\n");
}

namespace {

class SeededRows : public zeltest::DbTest {};

// The optimistic update of an object matches its row on the time stamp it
// read; a seeded row must match the value read from it, bound back.
TEST_P(SeededRows, TimeStampsMatchWhenBoundBack) {
  for (const wchar_t* name : {L"PROGTYPE", L"UserFunction", L"FindAttrRYX"}) {
    SCOPED_TRACE(kx::toUtf8(name));
    KXOdbcCursor read;
    read.setConnection(connection());
    ZEL_ASSERT_OK(read.prepare(L"SELECT zelid, update_ts FROM " + table(name)));
    char id[11] = {};
    SQLLEN idInd = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN tsInd = 0;
    ZEL_ASSERT_OK(read.bindCol(1, SQL_C_CHAR, id, sizeof id, &idInd));
    ZEL_ASSERT_OK(read.bindCol(2, SQL_C_TIMESTAMP, &ts, sizeof ts, &tsInd));
    KXRC rc;
    ASSERT_EQ(read.fetch(rc), 1) << zeltest::describe(rc);
    ts.fraction = 0;  // as a Timestamp binds it

    KXOdbcCursor update;
    update.setConnection(connection());
    ZEL_ASSERT_OK(update.prepare(L"UPDATE " + table(name) +
                                 L" SET short_description = short_description"
                                 L" WHERE zelid = ? AND update_ts = ?"));
    ZEL_ASSERT_OK(
        update.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, id, 10, nullptr));
    ZEL_ASSERT_OK(update.bindParameter(2, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0,
                                       &ts, 0, nullptr));
    ZEL_EXPECT_OK(update.execute());
  }
}

ZEL_DB_TEST_SUITE(SeededRows);

// psqlODBC's log files of this process, with their sizes: the communication
// log psqlodbc_<program>_<user><pid>.log and the debug log mylog_..., in the
// driver's folder (/tmp) and the temporary folder.
std::map<std::string, uintmax_t> driverLogsOfThisProcess() {
  const passwd* pw = ::getpwuid(::getuid());
  const std::string tail = std::string(pw ? pw->pw_name : "") + std::to_string(::getpid()) + ".log";
  std::map<std::string, uintmax_t> logs;
  const std::string dirs[] = {"/tmp", std::filesystem::temp_directory_path().string()};
  for (const std::string& dir : dirs) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      const std::string name = entry.path().filename().string();
      if ((name.rfind("psqlodbc_", 0) == 0 || name.rfind("mylog_", 0) == 0) &&
          name.size() > tail.size() &&
          name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
        logs[entry.path().string()] = entry.file_size(error);
    }
  }
  return logs;
}

class DriverLogs : public zeltest::DbTest {
 protected:
  bool connectInSetUp() const override { return false; }
};

// Debian registers psqlODBC with its communication log on; the data sources
// and driver registrations of an installation turn it off, so neither a
// connection nor its end writes a log file.
TEST_P(DriverLogs, ConnectionLeavesNoLogFile) {
  const auto before = driverLogsOfThisProcess();
  ZEL_ASSERT_OK(db().connect());
  EXPECT_GT(queryInt(L"SELECT count(*) FROM " + table(L"configuration")), 0);
  zeltest::resetDatabaseAccess();
  ZEL_ASSERT_OK(db().connect());
  zeltest::resetDatabaseAccess();
  EXPECT_EQ(driverLogsOfThisProcess(), before);
  if (engine() == zeltest::Engine::PostgreSQL) {
    const std::string ini = readFile(db().installation().path("etc/odbc.ini"));
    EXPECT_NE(ini.find("\nCommLog=0\nDebug=0\n"), std::string::npos) << ini;
  }
  const std::string drivers = readFile(db().installation().path("etc/odbcinst.ini"));
  EXPECT_NE(drivers.find("[PostgreSQL ANSI]\n"), std::string::npos) << drivers;
  EXPECT_NE(drivers.find("\nDebug=0\nCommLog=0\n"), std::string::npos) << drivers;
}

ZEL_DB_TEST_SUITE(DriverLogs);

}  // namespace
