// scripts/setup-controldb.sh: the installation's control database, data
// source and password key, and the translation of the neutral schema
// dialect. (Every database test also runs it, on both engines.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
  int setup(std::vector<std::string> args, std::string* output = nullptr) {
    std::vector<std::string> argv = {"/bin/bash", zeltest::setupScript(), "--quiet", "--kxspath",
                                     inst.root()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const int status = zeltest::runCommand(argv, {}, out);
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

TEST_F(SetupScript, RefusesPrefixThatIsNoPlainIdentifier) {
  for (const char* bad : {"ZEL.x", "1ZEL", "ZEL;", "Z EL", ""}) {
    std::string out;
    EXPECT_NE(setup({"--prefix", bad}, &out), 0) << bad;
    EXPECT_NE(out.find("not a plain identifier"), std::string::npos) << out;
  }
  struct stat st {};
  EXPECT_NE(::stat(inst.path("data/control.db").c_str(), &st), 0);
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
    ZEL_ASSERT_OK(update.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, id, 10,
                                       nullptr));
    ZEL_ASSERT_OK(update.bindParameter(2, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0,
                                       &ts, 0, nullptr));
    ZEL_EXPECT_OK(update.execute());
  }
}

ZEL_DB_TEST_SUITE(SeededRows);

}  // namespace
