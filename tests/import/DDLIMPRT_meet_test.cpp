// Two runs on one control database that make the same objects, and another
// program's changes between two checkpoints of a run: each run ends as a
// file imported twice does, the later merging into the earlier's rows, and
// no run links to a row that is gone. What happens between two checkpoints
// is placed by a user function of the tag file right after a checkpoint
// (ImportTestProgram.cpp: the run carries out ZEL_TEST_AT_RELEASE when it
// comes to it), without timing.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BuilderRunSupport.h"
#include "support/LimitedChild.h"
#include "tag/PROGMAIN.h"

using namespace importtest;

namespace {

const std::string kMeetDb = "NAME(Shop) DBNAME(SHOPDB)";

std::string meetTableKey(const std::string& table) {
  return "DBNAME(Shop) OWNER(SALES) TABLES(" + table + ")";
}

// The database, in a checkpoint of its own.
std::string database() {
  return objinst("DATABASE", kMeetDb + " DBTYPE(1) DBETYPE(1) ISWH(N) USEODBC(N) CODEPAGE(0)") +
         ":COMMIT.CHKPID(5)\n";
}

// A table with one column, linked as the export does.
std::string tableTags(const std::string& name) {
  const std::string column = meetTableKey(name) + " COLUMNS(C1)";
  return objinst("TABLES", meetTableKey(name) + " TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)") +
         relation("DATABASE", kMeetDb, "TABLES", meetTableKey(name)) +
         objinst("COLUMN", column + " NAME(C1) DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(1)") +
         relation("TABLES", meetTableKey(name), "COLUMN", column);
}

// The point after a checkpoint where ZEL_TEST_AT_RELEASE happens.
std::string point() { return objinst("ZELUFUNC", "NAME(POINT)"); }

std::string checkpoint(int n) { return ":COMMIT.CHKPID(" + std::to_string(n) + ")\n"; }

std::string thisTestProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

class ImportRunsMeetTest : public BuilderRunTest {
 protected:
  // Imports the tag file `name` with the program's own builders and the
  // point, which carries out `action`; returns the exit status and the
  // feedback file's return code in `rc`.
  int importWithPoint(const std::string& name, const std::string& body, const std::string& action,
                      std::string& rc) {
    writeText(file(name + ".tag"), tagFile(body, 40));
    EXPECT_TRUE(connection()->rollback().ok());
    std::vector<std::string> args = importArgs(name);
    args[0] = thisTestProgram();
    std::string out;
    const int status = zeltest::runCommand(
        args, {"ZEL_IMPORT_AS_PROGRAM=points", "ZEL_TEST_AT_RELEASE=" + action}, out);
    rc.clear();
    for (const std::string& l : linesOf(feedback(name)))
      if (l.rfind(":RC.", 0) == 0) rc = l.substr(4);
    return status;
  }
  // The shell command of a whole import of the tag file `name` (written
  // before), its output into `name`.out.
  std::string importCommand(const std::string& name) {
    std::string command;
    for (const std::string& a : importArgs(name)) command += "'" + a + "' ";
    return command + ">'" + file(name + ".out") + "' 2>&1";
  }
  // The first column of the first row, read on the other connection.
  long long queryIntOther(const KXSTRING& sql) {
    KXOdbcCursor cursor;
    cursor.setConnection(other());
    KXRC got = cursor.prepare(sql);
    SQLBIGINT n = -1;
    SQLLEN ind = 0;
    if (got.ok()) got = cursor.bindCol(1, SQL_C_SBIGINT, &n, 0, &ind);
    if (got.ok()) cursor.fetch(got);
    EXPECT_TRUE(got.ok()) << zeltest::describe(got);
    (void)cursor.free();
    return static_cast<long long>(n);
  }
  long long rowsOf(const wchar_t* word, const wchar_t* where = L"1 = 1") {
    return count(L"SELECT count(*) FROM " + table(word) + L" WHERE " + where);
  }
};

// Another run makes tables of the database this run made, between two of
// its checkpoints: this run finds them when it looks for them (before, it
// took its own new database to hold no tables after the commit and failed
// on the taken names, or met them on storing and had to read again).
TEST_P(ImportRunsMeetTest, TablesAnotherRunAddedToANewDatabaseAreMergedInto) {
  writeText(file("other.tag"), tagFile(database() + tableTags("T2") + tableTags("T3")));
  std::string rc;
  ASSERT_EQ(importWithPoint("first", database() + tableTags("T1") + checkpoint(20) + point() +
                                         tableTags("T2") + tableTags("T3") + checkpoint(30),
                            "run:" + importCommand("other"), rc),
            0)
      << rc << "\n" << log("first") << readText(file("other.out"));
  EXPECT_TRUE(hasLine(feedback("other"), ":RC.0/0")) << feedback("other");
  // The other run came in between the two checkpoints.
  EXPECT_TRUE(importtest::tellsCommitted(log("first"), 20)) << log("first");
  // It asked for the tables before storing them, so it needed no read again.
  EXPECT_EQ(log("first").find("Another run stored that object first"), std::string::npos)
      << log("first");
  EXPECT_EQ(rowsOf(L"inforesource"), 1);
  EXPECT_EQ(rowsOf(L"DataResource"), 3);
  EXPECT_EQ(rowsOf(L"Attribute"), 3);
}

// A database or table that another program deletes or renames between two
// checkpoints: the run does not store rows under it (before, it did and
// ended with success; after a rename the new rows named the old database).
TEST_P(ImportRunsMeetTest, AnObjectDeletedOrRenamedBetweenCheckpointsIsNotLinkedTo) {
  const std::string inforesource = kx::toUtf8(table(L"inforesource"));
  const std::string tables = kx::toUtf8(table(L"DataResource"));
  const std::string column2 = meetTableKey("T1") + " COLUMNS(C2)";
  const std::string laterColumn =
      objinst("COLUMN", column2 + " NAME(C2) DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(2)") +
      relation("TABLES", meetTableKey("T1"), "COLUMN", column2);
  struct Case {
    const char* name;
    std::string action;
    std::string later;        // what the file links after the point
    const wchar_t* notStored; // the Attribute rows that must not be there
    std::string named;        // the object the message names, in the file's words
  };
  const std::vector<Case> cases = {
      {"dbdeleted", "sql:DELETE FROM " + inforesource + " WHERE name = 'Shop'", tableTags("T2"),
       L"largeDRTableName = 'T2'", "The DATABASE object NAME(Shop), "},
      {"dbrenamed",
       "sql:UPDATE " + inforesource + " SET name = 'Shop2' WHERE name = 'Shop'", tableTags("T2"),
       L"largeDRTableName = 'T2'", "The DATABASE object NAME(Shop), "},
      {"tablerenamed",
       "sql:UPDATE " + tables + " SET largeTableName = 'T1X' WHERE largeTableName = 'T1'",
       laterColumn, L"largeName = 'C2'", "The TABLES object " + meetTableKey("T1") + ", "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"inforesource")));
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"DataResource")));
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"Attribute")));
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"RELATIONSHIP")));
    ZEL_ASSERT_OK(connection()->commit());
    std::string rc;
    const int status = importWithPoint(
        c.name, database() + tableTags("T1") + checkpoint(20) + point() + c.later + checkpoint(30),
        c.action, rc);
    EXPECT_EQ(status, program_exit_status(13270)) << rc << "\n" << log(c.name);
    EXPECT_EQ(rc.rfind("13270/", 0), 0u) << rc;
    EXPECT_NE(feedback(c.name).find(c.named), std::string::npos) << feedback(c.name);
    EXPECT_EQ(rowsOf(L"Attribute", c.notStored), 0);
  }
}

// Table P with its primary key, and table C with a foreign key to it, the
// objects as the export writes them; the point stands between C's block and
// the relation that stores it.
std::string keyedTables(const std::string& pointThere) {
  const std::string pColumn = meetTableKey("P") + " COLUMNS(C1)";
  const std::string cColumn = meetTableKey("C") + " COLUMNS(C1)";
  auto keyMap = [](const std::string& id, const std::string& pcol, const std::string& fcol,
                   const std::string& ownerType, const std::string& owner) {
    const std::string m = "MAPID(" + id + ")";
    std::string t = objinst("ZELKYMAP", m + " NAME(MAP" + id + ") MAPSEQNO(1)") +
                    relation("MAPPCOL", m, "COLUMN", pcol) + relation("ZELKYMAP", m, "MAPPCOL", m);
    if (!fcol.empty())
      t += relation("MAPFCOL", m, "COLUMN", fcol) + relation("ZELKYMAP", m, "MAPFCOL", m);
    return t + relation(ownerType, owner, "ZELKYMAP", m);
  };
  const std::string c = tableTags("C");
  const size_t storedAt = c.find(":COMMENT.", 1);
  return tableTags("P") + objinst("ZELPKEY", "KEYID(1) NAME(PK_P)") +
         keyMap("11", pColumn, "", "ZELPKEY", "KEYID(1)") +
         relation("TABLES", meetTableKey("P"), "ZELPKEY", "KEYID(1)") + checkpoint(20) +
         c.substr(0, storedAt) + pointThere + c.substr(storedAt) +
         objinst("ZELFKEY", "KEYID(2) NAME(FK_C_P)") +
         relation("ZELFKEY", "KEYID(2)", "ZELPKEY", "KEYID(1)") +
         keyMap("21", pColumn, cColumn, "ZELFKEY", "KEYID(2)") +
         relation("TABLES", meetTableKey("C"), "ZELFKEY", "KEYID(2)") + checkpoint(30);
}

// Another run stores the table with a foreign key that this run is about to
// store: this run meets the taken name, reads on again from its last
// checkpoint and merges, its foreign key referring to the primary key it
// committed before that checkpoint (before, it ended with 13703: the key
// was made anew after the read again, and stored nowhere).
TEST_P(ImportRunsMeetTest, AForeignKeyReadAgainFindsItsPrimaryKeyCommittedBefore) {
  writeText(file("other.tag"), tagFile(database() + keyedTables(""), 40));
  std::string rc;
  // The other run comes once: the read again passes the point too, and a
  // run repeated there would rewrite table C after each read of it.
  const std::string once = "'" + file("other.ran") + "'";
  ASSERT_EQ(importWithPoint("first", database() + keyedTables(point()),
                            "run:test -e " + once + " || { touch " + once + "; " +
                                importCommand("other") + "; }",
                            rc),
            0)
      << rc << "\n" << log("first") << readText(file("other.out"));
  EXPECT_TRUE(hasLine(feedback("other"), ":RC.0/0")) << feedback("other");
  EXPECT_NE(log("first").find("Another run stored that object first: rolled back to commit "
                              "checkpoint 20 (run "),
            std::string::npos)
      << log("first");
  EXPECT_NE(log("first").find("), reading on from there again.\n"), std::string::npos)
      << log("first");
  EXPECT_EQ(rowsOf(L"DataResource"), 2);
  EXPECT_EQ(rowsOf(L"Key"), 2);
  EXPECT_EQ(rowsOf(L"KeyMap"), 2);
  EXPECT_EQ(rowsOf(L"RELATIONSHIP", L"relation_name = 'PrimK_TO_ForeignK'"), 1);
}

// Two runs make the same new table at once (PostgreSQL, where both write
// side by side): the later one to store it waits for the earlier one's
// commit, meets the taken name, rolls back to its last checkpoint and
// reads on from there again, finding the earlier one's rows. The test holds
// a group row so that the earlier run stays open after storing the table
// until the later one waits on it; the server tells who waits. (On SQLite a
// run holds the write lock for the whole of each transaction: the runs'
// transactions never overlap.)
TEST_P(ImportRunsMeetTest, TwoRunsMakingTheSameTableAtOnceBothSucceed) {
  if (engine() == zeltest::Engine::SQLite)
    GTEST_SKIP() << "SQLite runs one import transaction at a time";
  std::string rc;
  ASSERT_EQ(import("setup", tagFile(database() + objinst("ZELUDPGR", "NAME(G)")), rc), 0)
      << log("setup");
  writeText(file("early.tag"),
            tagFile(tableTags("T9") + objinst("ZELUDPGR", "NAME(G) SHRTDESC(held)") + checkpoint(20)));
  writeText(file("late.tag"), tagFile(tableTags("T9") + checkpoint(20)));
  // Runs waiting for a lock in this test's database.
  auto waiting = [&] {
    return queryIntOther(
        L"SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
        L"wait_event_type = 'Lock'");
  };
  ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"UDPGROUP") + L" SET name = name WHERE name = 'G'"));
  zeltest::RunningChild early(importArgs("early"), {}, file("early.out"));
  while (waiting() < 1 && !early.ended()) {
  }
  zeltest::RunningChild late(importArgs("late"), {}, file("late.out"));
  while (waiting() < 2 && !late.ended() && !early.ended()) {
  }
  ZEL_ASSERT_OK(connection()->rollback());
  EXPECT_EQ(early.wait(), 0) << readText(file("early.out")) << log("early");
  EXPECT_EQ(late.wait(), 0) << readText(file("late.out")) << log("late");
  EXPECT_EQ(rowsOf(L"DataResource", L"largeTableName = 'T9'"), 1);
  EXPECT_EQ(rowsOf(L"Attribute"), 1);
}

// Two runs that change the same object at once (PostgreSQL): both read the
// group, the earlier one's update commits first, and the later one's update
// finds the row changed since it read it (3119). It rolls back to its last
// checkpoint and reads on from there again instead of failing. The test
// holds the group's row until both runs wait on it.
TEST_P(ImportRunsMeetTest, TwoRunsChangingTheSameObjectAtOnceBothSucceed) {
  if (engine() == zeltest::Engine::SQLite)
    GTEST_SKIP() << "SQLite runs one import transaction at a time";
  std::string rc;
  ASSERT_EQ(import("setup", tagFile(objinst("ZELUDPGR", "NAME(G)")), rc), 0) << log("setup");
  writeText(file("one.tag"), tagFile(objinst("ZELUDPGR", "NAME(G) SHRTDESC(one)") + checkpoint(20)));
  writeText(file("two.tag"), tagFile(objinst("ZELUDPGR", "NAME(G) SHRTDESC(two)") + checkpoint(20)));
  auto waiting = [&] {
    return queryIntOther(
        L"SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
        L"wait_event_type = 'Lock'");
  };
  ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"UDPGROUP") + L" SET name = name WHERE name = 'G'"));
  zeltest::RunningChild one(importArgs("one"), {}, file("one.out"));
  while (waiting() < 1 && !one.ended()) {
  }
  zeltest::RunningChild two(importArgs("two"), {}, file("two.out"));
  while (waiting() < 2 && !two.ended() && !one.ended()) {
  }
  ZEL_ASSERT_OK(connection()->rollback());
  EXPECT_EQ(one.wait(), 0) << readText(file("one.out")) << log("one");
  EXPECT_EQ(two.wait(), 0) << readText(file("two.out")) << log("two");
  EXPECT_EQ(rowsOf(L"UDPGROUP", L"name = 'G'"), 1);
}

ZEL_DB_TEST_SUITE(ImportRunsMeetTest);

}  // namespace

// Another program holds a lock on the table of tables (PostgreSQL; SQLite's
// lock: SetupScript.AnImportMeetingALockHeldFromTheStartWaitsOnce): the run
// waits for the data source's Timeout, then ends with the lock failure; its
// last checkpoint stays, nothing after it. (Before, it waited as long as
// the lock was held.) Once the run is seen waiting, the holder's session
// ends itself after 20 s idle (the server's own time-out, well below the
// default 60 s): a run that waited for the default, or without bound,
// would then get the lock and succeed instead of ending with the lock
// failure.
TEST_P(ImportRunsMeetTest, ARunMeetingALockWaitsForTheDataSourcesTimeout) {
  if (engine() == zeltest::Engine::SQLite)
    GTEST_SKIP() << "the SQLite lock is met in the setup script's tests";
  const std::string ini = std::getenv("ODBCINI");
  std::string dsn = readText(ini);
  const size_t timeout = dsn.find("Timeout=60000");
  ASSERT_NE(timeout, std::string::npos) << dsn;
  writeText(ini, dsn.replace(timeout, 13, "Timeout=200"));
  other(true);
  ZEL_ASSERT_OK(otherExec(L"SET idle_in_transaction_session_timeout = 600000"));
  ZEL_ASSERT_OK(otherExec(L"LOCK TABLE " + table(L"dataresource") + L" IN ACCESS EXCLUSIVE MODE"));
  writeText(file("held.tag"), tagFile(objinst("ZELUDPGR", "NAME(G)") + checkpoint(10) + database() +
                                      tableTags("T1") + checkpoint(20)));
  ZEL_ASSERT_OK(connection()->rollback());
  zeltest::RunningChild run(importArgs("held"), {}, file("held.out"));
  auto waiting = [&] {
    return count(L"SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                 L"wait_event_type = 'Lock'");
  };
  while (!run.ended() && waiting() < 1) {
  }
  ZEL_ASSERT_OK(otherExec(L"SET idle_in_transaction_session_timeout = 20000"));
  const int status = run.wait();
  (void)other()->rollback();
  std::string rc;
  for (const std::string& l : linesOf(feedback("held")))
    if (l.rfind(":RC.", 0) == 0) rc = l.substr(4);
  EXPECT_NE(status, 0) << log("held");
  EXPECT_EQ(rc.rfind("2011/", 0), 0u) << rc;
  EXPECT_NE(log("held").find("lock timeout"), std::string::npos) << log("held");
  EXPECT_EQ(rowsOf(L"UDPGROUP", L"name = 'G'"), 1);
  EXPECT_EQ(rowsOf(L"inforesource"), 1);  // the database has a checkpoint of its own
  EXPECT_EQ(rowsOf(L"DataResource"), 0);
}

// A stop signal that comes while the run waits for a row another program
// changed and has not committed ends the run at once as stopped: the
// statement is cancelled (the log keeps the server's word for it), the run
// ends with 13261, its last checkpoint stays and the feedback file names
// it. Once the run is seen waiting, the holder's session ends itself after
// 20 s idle (the server's own time-out): a run whose statement was not
// cancelled would wait for that, then find the holder gone and no
// cancelled statement in its log.
TEST_P(ImportRunsMeetTest, AStopEndsARunWaitingForALock) {
  if (engine() == zeltest::Engine::SQLite)
    GTEST_SKIP() << "the SQLite driver cannot cancel a lock wait; it ends with the busy timeout";
  std::string rc;
  ASSERT_EQ(import("setup", tagFile(objinst("ZELUDPGR", "NAME(G)")), rc), 0) << log("setup");
  other(true);
  ZEL_ASSERT_OK(otherExec(L"SET idle_in_transaction_session_timeout = 600000"));
  ZEL_ASSERT_OK(otherExec(L"UPDATE " + table(L"UDPGROUP") + L" SET name = name WHERE name = 'G'"));
  writeText(file("held.tag"), tagFile(objinst("ZELUDPGR", "NAME(H)") + checkpoint(10) +
                                      objinst("ZELUDPGR", "NAME(G) SHRTDESC(held)") +
                                      checkpoint(20)));
  ZEL_ASSERT_OK(connection()->rollback());
  zeltest::RunningChild run(importArgs("held"), {}, file("held.out"));
  auto waiting = [&] {
    return count(L"SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                 L"wait_event_type = 'Lock'");
  };
  while (!run.ended() && waiting() < 1) {
  }
  ZEL_ASSERT_OK(otherExec(L"SET idle_in_transaction_session_timeout = 20000"));
  ::kill(run.pid(), SIGTERM);
  const int status = run.wait();
  // The holder still holds: the run did not outwait it.
  ZEL_EXPECT_OK(otherExec(L"SELECT 1"));
  (void)other()->rollback();
  const std::string out = readText(file("held.out"));
  EXPECT_EQ(status, program_exit_status(13261)) << out << log("held");
  const std::vector<std::string> fb = linesOf(readText(file("held.fb")));
  ASSERT_EQ(fb.size(), 5u) << out;
  EXPECT_EQ(fb[2].rfind(":RC.13261/", 0), 0u) << fb[2];
  EXPECT_EQ(fb[4], ":CHKPID.10");
  EXPECT_NE(log("held").find("canceling statement due to user request"), std::string::npos)
      << log("held");
  EXPECT_EQ(rowsOf(L"UDPGROUP", L"name = 'H'"), 1);
  EXPECT_EQ(rowsOf(L"UDPGROUP", L"name = 'G' AND short_description = 'held'"), 0);
}
