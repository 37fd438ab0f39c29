// The database work of an import and of an export per table must not grow
// with the tables the database already holds: counted as statements
// executed and rows fetched through the ODBC layer, for a database of 50
// tables and one of 200, per table. Nor may the export's statements per
// table grow with a table's columns.
#include <gtest/gtest.h>

#include <string>

#include "BuilderRunSupport.h"
#include "runtime/KXResolveMessage.h"
#include "tagexport/ExportRun.h"
#include "tagexport/TAGXPORT.h"
#include "tagimport/DDLIMPRT.h"
#include "tagimport/ImportRun.h"

using namespace importtest;

namespace {

struct Work {
  double statements = 0;
  double rows = 0;
};

std::ostream& operator<<(std::ostream& out, const Work& w) {
  return out << w.statements << " statements, " << w.rows << " rows per table";
}

// A database and `tables` tables of `columns` columns each, the first the
// primary key's, in one checkpoint per table as the export writes them.
std::string databaseOf(const std::string& db, int tables, int columns = 2) {
  const std::string dbKey = "NAME(" + db + ") DBNAME(" + db + ")";
  std::string body = objinst("DATABASE", dbKey + " DBTYPE(1) DBETYPE(1) ISWH(N) USEODBC(N) CODEPAGE(0)") +
                     ":COMMIT.CHKPID(1)\n";
  for (int t = 1; t <= tables; ++t) {
    const std::string n = std::to_string(t);
    const std::string table = "DBNAME(" + db + ") OWNER(S) TABLES(T" + n + ")";
    body += objinst("TABLES", table + " TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)") +
            relation("DATABASE", dbKey, "TABLES", table);
    for (int c = 1; c <= columns; ++c) {
      const std::string column = "C" + std::to_string(c);
      const std::string key = table + " COLUMNS(" + column + ")";
      body += objinst("COLUMN", key + " NAME(" + column +
                                    ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(1)") +
              relation("TABLES", table, "COLUMN", key);
    }
    const std::string pk = "KEYID(" + db + n + ")";
    const std::string map = "MAPID(" + db + n + ")";
    body += objinst("ZELPKEY", pk + " NAME(PK" + n + ")") +
            objinst("ZELKYMAP", map + " MAPSEQNO(1)") + objinst("MAPPCOL", map) +
            relation("MAPPCOL", map, "COLUMN", table + " COLUMNS(C1)") +
            relation("ZELKYMAP", map, "MAPPCOL", map) + relation("ZELPKEY", pk, "ZELKYMAP", map) +
            relation("TABLES", table, "ZELPKEY", pk) + ":COMMIT.CHKPID(" + std::to_string(t + 1) + ")\n";
  }
  return tagFile(body);
}

class WorkPerTableTest : public BuilderRunTest {
 protected:
  // The counts of importing a database of `tables` tables, less those of
  // one without tables (what a run does once), per table.
  Work importOf(const std::string& name, int tables, int columns = 2) {
    const kx::OdbcCounts once = importCounts(name + "E", 0);
    const kx::OdbcCounts all = importCounts(name, tables, columns);
    return perTable(once, all, tables);
  }
  Work exportOf(const std::string& name, int tables) {
    const kx::OdbcCounts once = exportCounts(name + "E");
    const kx::OdbcCounts all = exportCounts(name);
    return perTable(once, all, tables);
  }
  kx::OdbcCounts importCounts(const std::string& name, int tables, int columns = 2) {
    writeText(file(name + ".tag"), databaseOf(name, tables, columns));
    EXPECT_TRUE(connection()->rollback().ok());
    const kx::OdbcCounts before = kx::odbcCounts();
    {
      ImportRun run(*connection());
      KXResolveMessage resolver;
      const KXRC rc = import_tagfile(run, kx::fromUtf8(file(name + ".tag")), kx::fromUtf8(work_),
                                     kx::fromUtf8(file(name + ".fb")), 0,
                                     kx::fromUtf8(db().dsn()), resolver, ImportTexts{});
      EXPECT_TRUE(rc.ok()) << zeltest::describe(rc) << log(name);
    }
    return used(before);
  }
  kx::OdbcCounts exportCounts(const std::string& name) {
    const std::string list = file(name + ".LST");
    writeText(list, "<IR>\n" + name + "\n");
    EXPECT_TRUE(connection()->rollback().ok());
    const kx::OdbcCounts before = kx::odbcCounts();
    {
      ExportRun run(*connection());
      const KXRC rc = export_tagfile(run, list, kx::fromUtf8(db().dsn()), L"", ExportFlags{},
                                     ExportTexts{});
      EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
    }
    return used(before);
  }
  static kx::OdbcCounts used(const kx::OdbcCounts& before) {
    const kx::OdbcCounts after = kx::odbcCounts();
    return {after.executed - before.executed, after.fetched - before.fetched};
  }
  static Work perTable(const kx::OdbcCounts& once, const kx::OdbcCounts& all, int tables) {
    return {(static_cast<double>(all.executed) - static_cast<double>(once.executed)) / tables,
            (static_cast<double>(all.fetched) - static_cast<double>(once.fetched)) / tables};
  }
};

// Equal but for a small allowance (new ids are reserved in blocks, whose
// statements fall differently on 50 and 200 tables): far below what one
// more statement or row per table already stored would add, 75 per table
// between the two.
void expectFlat(const Work& small, const Work& large, const char* what) {
  EXPECT_NEAR(large.statements, small.statements, 1.0 + small.statements * 0.03)
      << what << ": 50 tables " << small << "; 200 tables " << large;
  EXPECT_NEAR(large.rows, small.rows, 1.0 + small.rows * 0.03)
      << what << ": 50 tables " << small << "; 200 tables " << large;
}

TEST_P(WorkPerTableTest, ImportAndExportDoTheSameWorkPerTableAtAnySize) {
  const Work importSmall = importOf("DB50", 50);
  const Work importLarge = importOf("DB200", 200);
  expectFlat(importSmall, importLarge, "import");
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"DataResource")), 250);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Attribute")), 500);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Key")), 250);

  const Work exportSmall = exportOf("DB50", 50);
  const Work exportLarge = exportOf("DB200", 200);
  expectFlat(exportSmall, exportLarge, "export");
}

// On a server every statement is a round trip: the export reads each kind
// of row of a table (its columns, their long texts, its keys and maps, the
// relationship rows) in a statement of its own, however many columns the
// table has, not one statement per column.
TEST_P(WorkPerTableTest, ExportStatementsPerTableDoNotGrowWithColumns) {
  importOf("NARROW", 20, 2);
  importOf("WIDE", 20, 20);
  const Work narrow = exportOf("NARROW", 20);
  const Work wide = exportOf("WIDE", 20);
  EXPECT_EQ(wide.statements, narrow.statements) << "2 columns " << narrow << "; 20 columns " << wide;
  EXPECT_LE(wide.statements, 9.0) << wide;
}

ZEL_DB_TEST_SUITE(WorkPerTableTest);

}  // namespace
