/*
 * Checks how SQL written in one common form is turned into what each database engine accepts, and
 * how engine differences in parameter types and error codes are evened out. Most tests run tables
 * of inputs through dialect objects for SQLite and PostgreSQL, often with the generic dialect
 * beside them as the one that changes nothing. Others cover the functions that classify a
 * statement, name the table it writes or judge a prefix, none of which needs a dialect object. The
 * last test runs the setup script and compares its list of reserved columns with the one in the
 * code, so the two must be changed together.
 */
#include "dbaccess/KXOdbcDialect.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstdio>
#include <memory>
#include <sstream>

namespace {

// The input doubles as the expected result for the generic dialect, which is why there is no third
// result.
struct AdaptCase {
  const char* in;
  const char* sqlite;
  const char* postgres;
};

// Matching ignores case, and only the parts that must change are replaced: "for fetch only"
// becomes "for READ only" for PostgreSQL, while SQLite loses the clause together with the blanks
// before it. Reserved column names are put in lower case when quoted, so isNull becomes "isnull";
// PostgreSQL folds unquoted names to lower case but takes quoted ones literally. Context decides
// whether a word is a column: having is quoted in a select list or before "= ?", but not after a
// group by list.
const AdaptCase kAdaptCases[] = {
    // The select builder's ending, also after two blanks and an ordering.
    {"SELECT zelid FROM ZEL.map  FOR FETCH ONLY", "SELECT zelid FROM ZEL.map",
     "SELECT zelid FROM ZEL.map  FOR READ ONLY"},
    {"SELECT max(zelid) FROM ZEL.Key FOR FETCH ONLY", "SELECT max(zelid) FROM ZEL.Key",
     "SELECT max(zelid) FROM ZEL.Key FOR READ ONLY"},
    {"select a from t order by a for fetch only", "select a from t order by a",
     "select a from t order by a for READ only"},
    // A marker directly followed by a word.
    {"UPDATE ZEL.t SET name = ?WHERE zelid = ? AND update_ts = ?",
     "UPDATE ZEL.t SET name = ?WHERE zelid = ? AND update_ts = ?",
     "UPDATE ZEL.t SET name = ? WHERE zelid = ? AND update_ts = ?"},
    {"WHERE zelid =?", "WHERE zelid =?", "WHERE zelid =?"},
    {"VALUES(?,?,?)", "VALUES(?,?,?)", "VALUES(?,?,?)"},
    // Reserved words as columns are quoted; as keywords they stay.
    {"SELECT a, offset, having FROM ZEL.x", "SELECT a, \"offset\", \"having\" FROM ZEL.x",
     "SELECT a, \"offset\", \"having\" FROM ZEL.x"},
    {"INSERT INTO ZEL.x(zelid, isNull, Offset) VALUES (?, ?, ?)",
     "INSERT INTO ZEL.x(zelid, \"isnull\", \"offset\") VALUES (?, ?, ?)",
     "INSERT INTO ZEL.x(zelid, \"isnull\", \"offset\") VALUES (?, ?, ?)"},
    {"UPDATE ZEL.x SET having = ?, offset=?WHERE zelid = ?",
     "UPDATE ZEL.x SET \"having\" = ?, \"offset\"=?WHERE zelid = ?",
     "UPDATE ZEL.x SET \"having\" = ?, \"offset\"=? WHERE zelid = ?"},
    {"select source_zelid from ZEL.RELATIONSHIP group by source_zelid having count(*) >1",
     "select source_zelid from ZEL.RELATIONSHIP group by source_zelid having count(*) >1",
     "select source_zelid from ZEL.RELATIONSHIP group by source_zelid having count(*) >1"},
    {"SELECT t.offset FROM ZEL.x t ORDER BY offset",
     "SELECT t.\"offset\" FROM ZEL.x t ORDER BY \"offset\"",
     "SELECT t.\"offset\" FROM ZEL.x t ORDER BY \"offset\""},
    // Text ordered by code points alike on both engines.
    {"SELECT a FROM t ORDER BY s COLLATE \"C\", n collate  \"C\"",
     "SELECT a FROM t ORDER BY s COLLATE BINARY, n collate  BINARY",
     "SELECT a FROM t ORDER BY s COLLATE \"C\", n collate  \"C\""},
    // The standard row limit: SQLite's own LIMIT.
    {"SELECT a FROM ZEL.t WHERE b = ? FETCH FIRST 65 ROWS ONLY",
     "SELECT a FROM ZEL.t WHERE b = ? LIMIT 65",
     "SELECT a FROM ZEL.t WHERE b = ? FETCH FIRST 65 ROWS ONLY"},
    {"select a from t order by a fetch  first ? row only", "select a from t order by a LIMIT ?",
     "select a from t order by a fetch  first ? row only"},
    {"SELECT a FROM t FETCH FIRST 2 ROWS ONLY FOR FETCH ONLY", "SELECT a FROM t LIMIT 2",
     "SELECT a FROM t FETCH FIRST 2 ROWS ONLY FOR READ ONLY"},
    {"SELECT fetch, first FROM t WHERE x = 'FETCH FIRST 1 ROWS ONLY'",
     "SELECT fetch, first FROM t WHERE x = 'FETCH FIRST 1 ROWS ONLY'",
     "SELECT fetch, first FROM t WHERE x = 'FETCH FIRST 1 ROWS ONLY'"},
    // Nothing inside a literal changes.
    {"SELECT 'x ?WHERE FOR FETCH ONLY, offset' FROM t WHERE a='it''s ?b'",
     "SELECT 'x ?WHERE FOR FETCH ONLY, offset' FROM t WHERE a='it''s ?b'",
     "SELECT 'x ?WHERE FOR FETCH ONLY, offset' FROM t WHERE a='it''s ?b'"},
};

}  // namespace

TEST(KXOdbcDialect, AdaptsStatementsPerEngine) {
  // No prefix is given here, so ZEL.map keeps its form even for SQLite; the next test covers the
  // quoting of table names.
  const KXOdbcDialect sqlite(KXOdbcDialect::SQLite);
  const KXOdbcDialect postgres(KXOdbcDialect::PostgreSQL);
  const KXOdbcDialect generic;
  for (const AdaptCase& c : kAdaptCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(sqlite.adapt(c.in), c.sqlite);
    EXPECT_EQ(postgres.adapt(c.in), c.postgres);
    EXPECT_EQ(generic.adapt(c.in), c.in);
  }
}

// SQLite has no schemas: <prefix>.<table> is the table "<prefix>.<table>".
TEST(KXOdbcDialect, SqliteNamesTablesWithThePrefix) {
  // The prefix is matched without regard to case, yet the name keeps its spelling inside the
  // quotes: zel.RELATIONSHIP becomes "zel.RELATIONSHIP". The literal 'ZEL.t' stays as it is, and
  // tables in a subselect are handled like those outside it.
  const KXOdbcDialect sqlite(KXOdbcDialect::SQLite, "ZEL");
  const KXOdbcDialect postgres(KXOdbcDialect::PostgreSQL, "ZEL");
  const char* sql =
      "SELECT a.zelid FROM ZEL.Attribute a, zel.RELATIONSHIP r WHERE r.x = 'ZEL.t' AND "
      "a.zelid in (select source_zelid from ZEL.relationship) FOR FETCH ONLY";
  EXPECT_EQ(
      sqlite.adapt(sql),
      "SELECT a.zelid FROM \"ZEL.Attribute\" a, \"zel.RELATIONSHIP\" r WHERE r.x = 'ZEL.t' AND "
      "a.zelid in (select source_zelid from \"ZEL.relationship\")");
  EXPECT_EQ(postgres.adapt(sql),
            "SELECT a.zelid FROM ZEL.Attribute a, zel.RELATIONSHIP r WHERE r.x = 'ZEL.t' AND "
            "a.zelid in (select source_zelid from ZEL.relationship) FOR READ ONLY");
  EXPECT_EQ(KXOdbcDialect(KXOdbcDialect::SQLite, "X1").adapt("INSERT INTO X1.t (a) VALUES (?)"),
            "INSERT INTO \"X1.t\" (a) VALUES (?)");
  // A longer word that begins with the prefix is no prefix; nor is a
  // prefix that usePrefix did not give.
  EXPECT_EQ(sqlite.adapt("SELECT ZELX.a FROM ZEL.t ZELX"), "SELECT ZELX.a FROM \"ZEL.t\" ZELX");
  EXPECT_EQ(sqlite.adapt("SELECT a FROM OTHER.t"), "SELECT a FROM OTHER.t");
}

// Only an engine that serialises writers begins a writing transaction with
// a write, one that changes nothing, of the prefix's table.
TEST(KXOdbcDialect, OnlySqliteBeginsWritesWithAWrite) {
  const KXOdbcDialect sqlite(KXOdbcDialect::SQLite, "ZEL");
  EXPECT_EQ(sqlite.beginWriteStatement(L"ZEL"),
            L"UPDATE ZEL.configuration SET name = name WHERE 1 = 0");
  // The statement is built in the common prefix.table form, so it must still pass through adapt
  // before SQLite can find the table.
  EXPECT_EQ(sqlite.adapt(kx::toUtf8(sqlite.beginWriteStatement(L"ZEL"))),
            "UPDATE \"ZEL.configuration\" SET name = name WHERE 1 = 0");
  EXPECT_EQ(KXOdbcDialect(KXOdbcDialect::PostgreSQL, "ZEL").beginWriteStatement(L"ZEL"), L"");
  EXPECT_EQ(KXOdbcDialect().beginWriteStatement(L"ZEL"), L"");
}

// A name that is neither of the two known engines falls back to Generic, whose adapt returns
// statements unchanged.
TEST(KXOdbcDialect, EngineFromDbmsName) {
  EXPECT_EQ(KXOdbcDialect::engineOf("SQLite"), KXOdbcDialect::SQLite);
  EXPECT_EQ(KXOdbcDialect::engineOf("PostgreSQL"), KXOdbcDialect::PostgreSQL);
  EXPECT_EQ(KXOdbcDialect::engineOf("DB2/LINUXX8664"), KXOdbcDialect::Generic);
}

TEST(KXOdbcDialect, ParameterTypesAndOptions) {
  const KXOdbcDialect sqlite(KXOdbcDialect::SQLite);
  const KXOdbcDialect postgres(KXOdbcDialect::PostgreSQL);
  // The loop holds what both engines share: the two negative codes become ODBC long types, while
  // the integer and timestamp types pass through unchanged.
  for (const KXOdbcDialect* d : {&sqlite, &postgres}) {
    EXPECT_EQ(d->parameterType(-98), SQL_LONGVARBINARY);
    EXPECT_EQ(d->parameterType(-99), SQL_LONGVARCHAR);
    EXPECT_EQ(d->parameterType(SQL_INTEGER), SQL_INTEGER);
    EXPECT_EQ(d->parameterType(SQL_TIMESTAMP), SQL_TIMESTAMP);
    EXPECT_TRUE(d->skipsStatementOption(1277));
  }
  EXPECT_EQ(sqlite.parameterType(SQL_CHAR), SQL_CHAR);
  // The engines differ here: PostgreSQL's own character type pads with blanks and ignores trailing
  // ones in comparisons, which its varchar does not.
  EXPECT_EQ(postgres.parameterType(SQL_CHAR), SQL_VARCHAR);
}

// The first word decides, after leading blanks and without regard to case. Searching the whole
// text for "update" would wrongly accept the last statement.
TEST(KXOdbcDialect, OnlySearchedUpdateAndDeleteReportNoRows) {
  EXPECT_TRUE(KXOdbcDialect::reportsNoRows("UPDATE ZEL.t SET a = ? WHERE b = ?"));
  EXPECT_TRUE(KXOdbcDialect::reportsNoRows("  delete FROM ZEL.t WHERE b = ?"));
  EXPECT_FALSE(KXOdbcDialect::reportsNoRows("INSERT INTO ZEL.t VALUES (?)"));
  EXPECT_FALSE(KXOdbcDialect::reportsNoRows("SELECT update FROM t"));
}

TEST(KXOdbcDialect, WrittenTableIsNamedWithoutPrefixInLowerCase) {
  // The quoted form is what adapt produces for SQLite, so a statement gives the same table name
  // before and after adaption. A missing prefix is accepted too. Text that is not one of the three
  // write forms yields an empty name, including an INSERT without INTO.
  const std::pair<const char*, const char*> cases[] = {
      {"INSERT INTO ZEL.RELATIONSHIP (relation_name) VALUES (?)", "relationship"},
      {"insert into \"ZEL.RELATIONSHIP\"(a) values (?)", "relationship"},
      {"  DELETE FROM ZEL.relationship WHERE source_zelid = ?", "relationship"},
      {"UPDATE ZEL.Attribute SET name = ?", "attribute"},
      {"DELETE FROM relationship", "relationship"},
      {"SELECT source_zelid FROM ZEL.RELATIONSHIP", ""},
      {"INSERT ZEL.x VALUES (?)", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KXOdbcDialect::writtenTable(c.first), c.second) << c.first;
}

TEST(KXOdbcDialect, DuplicateKeyBecomesMinus803) {
  struct Case {
    KXOdbcDialect::Engine engine;
    const wchar_t* state;
    int32_t native;
    const wchar_t* text;
    int32_t expected;
  };
  // The native code alone cannot identify a duplicate: PostgreSQL reports 7 and SQLite 19 for the
  // check constraint as well. Each engine therefore has a pair of cases with equal native codes,
  // of which only the duplicate becomes -803. The generic dialect keeps the native code it was
  // given, even with state 23505.
  const Case cases[] = {
      {KXOdbcDialect::PostgreSQL, L"23505", 7,
       L"ERROR: duplicate key value violates unique constraint", -803},
      {KXOdbcDialect::PostgreSQL, L"23514", 7, L"ERROR: new row violates check constraint", 7},
      {KXOdbcDialect::SQLite, L"23000", 19, L"UNIQUE constraint failed: RELATIONSHIP.zelid", -803},
      {KXOdbcDialect::SQLite, L"HY000", 19,
       L"CHECK constraint failed: length(CAST(name AS BLOB)) <= 20", 19},
      {KXOdbcDialect::Generic, L"23505", -803, L"", -803},
      {KXOdbcDialect::Generic, L"23505", 7, L"duplicate key", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.text));
    KXRC rc(2011, c.native, KXRC::KindDatabase);
    rc.sqlState = c.state;
    rc.nativeText = c.text;
    KXOdbcDialect(c.engine).mapDiagnostic(rc);
    EXPECT_EQ(rc.nativeCode, c.expected);
    // Only the native code is translated; the layer's own message code must survive.
    EXPECT_EQ(rc.code, 2011);
  }
}

// The prefix becomes part of the statement text, as in beginWriteStatement, so it has to be a name
// that needs no quoting: an ASCII letter or underscore first, then letters, digits or underscores.
// The upper bound of 63 characters equals PostgreSQL's default limit for identifiers.
TEST(KXOdbcDialect, PrefixMustBePlainIdentifier) {
  for (const wchar_t* good : {L"ZEL", L"zel", L"Z_1", L"_x"})
    EXPECT_TRUE(KXOdbcDialect::isPlainIdentifier(good)) << kx::toUtf8(good);
  for (const wchar_t* bad :
       {L"", L"1ZEL", L"ZEL.X", L"ZEL;DROP", L"Z EL", L"ZEL\"", L"Z\u00c4L", L"ZEL--"})
    EXPECT_FALSE(KXOdbcDialect::isPlainIdentifier(bad)) << kx::toUtf8(bad);
  EXPECT_TRUE(KXOdbcDialect::isPlainIdentifier(KXSTRING(63, L'A')));
  EXPECT_FALSE(KXOdbcDialect::isPlainIdentifier(KXSTRING(64, L'A')));
}

// The setup script quotes the same column names in the schema files.
TEST(KXOdbcDialect, ReservedColumnsMatchTheSetupScript) {
  // The single quotes keep a source path with blanks together as one shell word.
  const std::string command =
      std::string("bash '") + ZEL_SOURCE_DIR + "/scripts/setup-controldb.sh' --reserved-columns";
  // The deleter closes the pipe even when a later ASSERT leaves the test early, and it is not
  // called if popen returned null.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  // One line of at most 511 characters is read, so the script must print all the names on its
  // first line, separated by blanks.
  char line[512] = {0};
  ASSERT_TRUE(std::fgets(line, sizeof line, pipe.get()));
  std::istringstream words(line);
  std::vector<std::string> fromScript;
  for (std::string w; words >> w;) fromScript.push_back(w);
  // Comparing the vectors makes the order count as well as the names.
  EXPECT_EQ(fromScript, KXOdbcDialect::reservedColumns());
}
