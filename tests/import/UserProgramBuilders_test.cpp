// The import program with its own builders: program groups with their
// programs, the programs' parameters (a password among them), agent sites
// and instances, a second file that imports a program again, and the
// failures of programs, groups and instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "BuilderRunSupport.h"
#include "metadata/framework/DDDPDIRO.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPUDPD.h"
#include "tag/PROGMAIN.h"

using namespace importtest;

namespace {

class ProgramImportTest : public BuilderRunTest {
 protected:
  std::string program(const wchar_t* name, const wchar_t* column) {
    return text(L"SELECT " + KXSTRING(column) + L" FROM " + table(L"ProgFunc2") +
                L" WHERE name = '" + name + L"'");
  }
  // Parameters linked to the program.
  long long parameters(const wchar_t* name) {
    return count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                 L" r JOIN " + table(L"ProgFunc2") +
                 L" p ON p.zelid IN (r.source_zelid, r.target_zelid) WHERE p.name = '" + name +
                 L"' AND r.relation_name = 'ProgParm_TO_ProgFunc'");
  }
};

TEST_P(ProgramImportTest, GroupWithProgramParametersSitesAndASecondFile) {
  UDPGrouping maker;
  ZEL_ASSERT_OK(maker.setName(L"MAKER"));
  maker.MOXDefined = 1;
  ZEL_ASSERT_OK(maker.create(1));
  ZEL_ASSERT_OK(connection()->commit());

  const std::string first =
      objinst("ZELAGENT", "NAME(SITE1)") +
      objinst("ZELUDPGR", "NAME(GRP1) CONTACT(c'('1')') PGRTYPE(12) SHRTDESC(group)") +
      objinst("ZELPROGF",
              "NAME(PROG1) PGMNAME(run'('1')') PGMTYPE(1) PGMFCNAM(f'('1')') PGMCONTA(k'('1')') "
              "USERID(u'('1')') PGMBEAN(b'('1')') PGMUNKEY(ignored)") +
      objinst("ZELPARM", "PRMID(101) NAME(PARM1) PRMORDER(1) PRMDATA(plain'('v')') PRMTYPE(2)") +
      objinst("ZELPARM", "PRMID(102) NAME(PARM2) PRMORDER(2) PRMDATA(Secr3tPw) PRMTYPE(3)") +
      relation("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(101)") +
      relation("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(102)") +
      relation("ZELPROGF", "NAME(PROG1)", "ZELAGENT", "NAME(SITE1)") +
      relation("ZELPROGF", "NAME(PROG1)", "ZELAGENT", "NAME(SITE1)") +  // linked already
      relation("ZELUDPGR", "NAME(GRP1)", "ZELPROGF", "NAME(PROG1)") +
      objinst("ZELPROGF", "NAME(PROG2) PGMNAME(p2) PGMTYPE(1)") +
      objinst("ZELUDPGR", "NAME(MAKER)") +
      relation("ZELUDPGR", "NAME(MAKER)", "ZELPROGF", "NAME(PROG2)");
  std::string rc;
  ASSERT_EQ(import("programs", tagFile(first), rc), 0) << log("programs");

  // Every text unquoted.
  struct Column {
    const wchar_t* column;
    const char* value;
  };
  for (const Column& c : {Column{L"programName", "run(1)"}, Column{L"funcName", "f(1)"},
                          Column{L"contact", "k(1)"}, Column{L"userid", "u(1)"},
                          Column{L"beanClassName", "b(1)"}})
    EXPECT_EQ(program(L"PROG1", c.column), c.value) << kx::toUtf8(c.column);
  EXPECT_EQ(links(L"UDP_TO_ProgType", L"ProgFunc2", L"PROG1", L"PROGTYPE", L"EXE"), 1);
  EXPECT_EQ(links(L"UDP_TO_AgentSite", L"ProgFunc2", L"PROG1", L"AgentSite", L"SITE1"), 1);
  EXPECT_EQ(links(L"UDP_TO_Grouping", L"ProgFunc2", L"PROG1", L"UDPGROUP", L"GRP1"), 1);
  EXPECT_EQ(parameters(L"PROG1"), 2);
  EXPECT_EQ(text(L"SELECT contact FROM " + table(L"UDPGROUP") + L" WHERE name = 'GRP1'"), "c(1)");
  EXPECT_EQ(text(L"SELECT groupType FROM " + table(L"UDPGROUP") + L" WHERE name = 'GRP1'"), "12");
  // A maker-defined group makes its programs maker-defined, in the row.
  EXPECT_EQ(program(L"PROG2", L"MOXDefined"), "1");
  EXPECT_NE(program(L"PROG1", L"MOXDefined"), "1");

  // The password is only enciphered in its row and nowhere in the log; the
  // parameter reads it back.
  EXPECT_EQ(text(L"SELECT parmDataLong FROM " + table(L"ProgParm") + L" WHERE name = 'PARM1'"),
            "plain(v)");
  const std::string stored =
      text(L"SELECT parmDataLong FROM " + table(L"ProgParm") + L" WHERE name = 'PARM2'");
  EXPECT_TRUE(stored == "NULL" || stored.empty()) << stored;
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"ProgParm") +
                  L" WHERE name = 'PARM2' AND BinaryPassword IS NOT NULL"),
            1);
  EXPECT_EQ(log("programs").find("Secr3tPw"), std::string::npos) << log("programs");
  DIRId id;
  id.setValue(text(L"SELECT zelid FROM " + table(L"ProgParm") + L" WHERE name = 'PARM2'").c_str());
  ProgParm readBack;
  ZEL_ASSERT_OK(readBack.retrieveId(id));
  EXPECT_EQ(readBack.getParmData(), L"Secr3tPw");
  EXPECT_TRUE(connection()->rollback().ok());

  // A second file: the program is updated, gets another type and only the
  // parameters of this file; its group relation holds already; the other
  // program changes its group.
  const std::string second =
      objinst("ZELPROGF", "NAME(PROG1) PGMNAME(run2) PGMTYPE(2) SHRTDESC(changed)") +
      objinst("ZELPARM", "PRMID(201) NAME(PARM3) PRMORDER(1) PRMDATA(v3) PRMTYPE(2)") +
      relation("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(201)") +
      objinst("ZELUDPGR", "NAME(GRP1)") +
      relation("ZELUDPGR", "NAME(GRP1)", "ZELPROGF", "NAME(PROG1)") +
      relation("ZELUDPGR", "NAME(GRP1)", "ZELPROGF", "NAME(PROG2)");  // moves from MAKER
  ASSERT_EQ(import("programs2", tagFile(second), rc), 0) << log("programs2");
  // The parameters the second file does not give again go, with a warning.
  EXPECT_NE(log("programs2").find("The tag file defines the ZELPROGF object NAME(PROG1) again without "
                                  "parts that it held, which are removed: 2 ZELPARM."),
            std::string::npos)
      << log("programs2");
  EXPECT_EQ(program(L"PROG1", L"short_description"), "changed");
  EXPECT_EQ(program(L"PROG1", L"programName"), "run2");
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"ProgFunc2") + L" WHERE name = 'PROG1'"), 1);
  EXPECT_EQ(parameters(L"PROG1"), 1);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"ProgParm") +
                  L" WHERE name IN ('PARM1', 'PARM2')"),
            0);
  EXPECT_EQ(links(L"UDP_TO_ProgType", L"ProgFunc2", L"PROG1", L"PROGTYPE", L"CMD"), 1);
  EXPECT_EQ(links(L"UDP_TO_ProgType", L"ProgFunc2", L"PROG1", L"PROGTYPE", L"EXE"), 0);
  EXPECT_EQ(links(L"UDP_TO_Grouping", L"ProgFunc2", L"PROG1", L"UDPGROUP", L"GRP1"), 1);
  EXPECT_EQ(links(L"UDP_TO_Grouping", L"ProgFunc2", L"PROG2", L"UDPGROUP", L"GRP1"), 1);
  EXPECT_EQ(links(L"UDP_TO_Grouping", L"ProgFunc2", L"PROG2", L"UDPGROUP", L"MAKER"), 0);
}

// A password parameter given again without its type keeps its value out
// of the log; the second definition is passed over, the first stands.
TEST_P(ProgramImportTest, PasswordParameterGivenAgainStaysHidden) {
  const std::string body =
      objinst("ZELPROGF", "NAME(PROG1) PGMNAME(p1) PGMTYPE(1)") +
      objinst("ZELPARM", "PRMID(102) NAME(PARM2) PRMORDER(1) PRMDATA(Secr3tPw) PRMTYPE(3)") +
      objinst("ZELPARM", "PRMID(102) PRMDATA(Golf7tt)") +
      relation("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(102)");
  std::string rc;
  ASSERT_EQ(import("again", tagFile(body), rc), 0) << log("again");
  EXPECT_EQ(rc, "13238/0");
  EXPECT_EQ(log("again").find("Golf7tt"), std::string::npos) << log("again");
  EXPECT_EQ(log("again").find("Secr3tPw"), std::string::npos) << log("again");
  DIRId id;
  id.setValue(text(L"SELECT zelid FROM " + table(L"ProgParm") + L" WHERE name = 'PARM2'").c_str());
  ProgParm readBack;
  ZEL_ASSERT_OK(readBack.retrieveId(id));
  EXPECT_EQ(readBack.getParmData(), L"Secr3tPw");
}

// A password is enciphered as UTF-16 with a closing zero unit into a column
// of 150 bytes: 74 units, a character beyond U+FFFF taking two. A longer
// one is refused with 3110 at its PRMDATA line, the value and its length
// not shown, before anything is stored; its type may come before or after
// it. Other values keep their 3,000 characters.
TEST_P(ProgramImportTest, PasswordsLongerThanTheirColumnAreRefusedAtTheirLine) {
  const auto times = [](const std::string& unit, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += unit;
    return out;
  };
  struct Case {
    const char* name;
    std::string value;
    const char* type;
    bool typeFirst;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"74 ASCII", times("k", 74), "3", false, true},
      {"75 ASCII", times("k", 75), "3", false, false},
      {"75 ASCII, type first", times("k", 75), "3", true, false},
      {"74 of 2 bytes", times("\xC3\xA9", 74), "3", false, true},
      {"75 of 2 bytes", times("\xC3\xA9", 75), "3", true, false},
      {"74 of 3 bytes", times("\xE2\x82\xAC", 74), "3", false, true},
      {"75 of 3 bytes", times("\xE2\x82\xAC", 75), "3", false, false},
      {"37 of 4 bytes", times("\xF0\x9F\x94\x91", 37), "3", false, true},
      {"38 of 4 bytes", times("\xF0\x9F\x94\x91", 38), "3", false, false},
      {"73 ASCII and one of 4 bytes", times("k", 73) + "\xF0\x9F\x94\x91", "3", true, false},
      {"75 ASCII, not a password", times("k", 75), "2", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string type = std::string("PRMTYPE(") + c.type + ")";
    const std::string parm =
        "PRMID(1) NAME(PW) PRMORDER(1)\n    " +
        (c.typeFirst ? type + "\n    PRMDATA(" + c.value + ")"
                     : "PRMDATA(" + c.value + ")\n    " + type);
    const std::string tag =
        tagFile(objinst("ZELPROGF", "NAME(P) PGMNAME(x) PGMTYPE(1)") + objinst("ZELPARM", parm) +
                relation("ZELPROGF", "NAME(P)", "ZELPARM", "PRMID(1)"));
    const std::string before = tag.substr(0, tag.find("PRMDATA("));
    const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    std::string rc;
    const int status = import("pw", tag, rc);
    if (c.stored) {
      ASSERT_EQ(status, 0) << log("pw");
      DIRId id;
      id.setValue(
          text(L"SELECT zelid FROM " + table(L"ProgParm") + L" WHERE name = 'PW'").c_str());
      ProgParm readBack;
      ZEL_ASSERT_OK(readBack.retrieveId(id));
      EXPECT_EQ(kx::toUtf8(readBack.getParmData()), c.value);
      ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"ProgParm")));
      ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"RELATIONSHIP")));
      ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"ProgFunc2") + L" WHERE name = 'P'"));
      ZEL_ASSERT_OK(connection()->commit());
      continue;
    }
    EXPECT_EQ(status, program_exit_status(3110)) << log("pw");
    EXPECT_EQ(rc.rfind("3110/", 0), 0u) << rc;
    EXPECT_NE(log("pw").find("Line " + std::to_string(line) +
                             " of the tag file: The value of PRMDATA of the ZELPARM object "
                             "PRMID(1) is too long (length not shown; at most 74 characters, a "
                             "character beyond U+FFFF counting two)"),
              std::string::npos)
        << log("pw");
    EXPECT_EQ(log("pw").find(c.value.substr(0, 12)), std::string::npos) << log("pw");
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"ProgParm")), 0);
  }
}

// A program imported again gets its parameters from the file anew; when
// its old ones cannot be deleted the run ends with that failure instead of
// reporting success with the old ones beside the new.
TEST_P(ProgramImportTest, AReimportEndsWhenOldParametersCannotBeDeleted) {
  auto file = [](const char* order) {
    return objinst("ZELPROGF", "NAME(PROG1) PGMNAME(p1) PGMTYPE(1)") +
           objinst("ZELPARM", std::string("PRMID(101) NAME(PARM1) PRMORDER(") + order +
                                  ") PRMDATA(v) PRMTYPE(2)") +
           relation("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(101)");
  };
  std::string rc;
  ASSERT_EQ(import("first", tagFile(file("1")), rc), 0) << log("first");
  ASSERT_EQ(parameters(L"PROG1"), 1);

  const KXSTRING parms = table(L"ProgParm");
  if (engine() == zeltest::Engine::PostgreSQL) {
    ZEL_ASSERT_OK(exec(L"CREATE FUNCTION keep_rows() RETURNS trigger AS $$ BEGIN RAISE "
                       L"EXCEPTION 'kept'; END $$ LANGUAGE plpgsql"));
    ZEL_ASSERT_OK(exec(L"CREATE TRIGGER keep_parms BEFORE DELETE ON " + parms +
                       L" FOR EACH ROW EXECUTE FUNCTION keep_rows()"));
  } else {
    ZEL_ASSERT_OK(exec(L"CREATE TRIGGER keep_parms BEFORE DELETE ON " + parms +
                       L" BEGIN SELECT RAISE(ABORT, 'kept'); END"));
  }
  ZEL_ASSERT_OK(connection()->commit());

  // Moved to another place, so the old and the new one could stand side
  // by side.
  EXPECT_NE(import("again", tagFile(file("2")), rc), 0) << log("again");
  EXPECT_NE(rc.rfind("0/", 0), 0u) << rc;
  EXPECT_EQ(parameters(L"PROG1"), 1);
}

// Each file ends the import with a message, never with a crash.
TEST_P(ProgramImportTest, FailuresEndWithTheirMessage) {
  struct Case {
    const char* name;
    std::string body;
    int code;
  };
  const std::string prog = objinst("ZELPROGF", "NAME(P) PGMNAME(x) PGMTYPE(1)");
  const std::string user = objinst("ZELUSER", "USRID(U1)");
  const std::string instance = objinst("ZELAGGRF", "PGMUNKEY(K1) NAME(ignored)");
  const std::vector<Case> cases = {
      {"notype", objinst("ZELPROGF", "NAME(P) PGMNAME(x)"), 3784},
      {"badtype", objinst("ZELPROGF", "NAME(P) PGMNAME(x) PGMTYPE(999)"), 13235},
      {"progtouser", prog + user + relation("ZELPROGF", "NAME(P)", "ZELUSER", "USRID(U1)"), 13227},
      {"grouptosite",
       objinst("ZELUDPGR", "NAME(G)") + objinst("ZELAGENT", "NAME(S)") +
           relation("ZELUDPGR", "NAME(G)", "ZELAGENT", "NAME(S)"),
       13227},
      {"instancetouser",
       prog + instance + user + relation("ZELPROGF", "NAME(P)", "ZELAGGRF", "PGMUNKEY(K1)") +
           relation("ZELAGGRF", "PGMUNKEY(K1)", "ZELUSER", "USRID(U1)"),
       13227},
      // The instance is stored by its step's relation, which has not come:
      // the message says that it must come first.
      {"instanceparm",
       prog + instance + objinst("ZELPARM", "PRMID(1) NAME(X) PRMORDER(1)") +
           relation("ZELPROGF", "NAME(P)", "ZELAGGRF", "PGMUNKEY(K1)") +
           relation("ZELAGGRF", "PGMUNKEY(K1)", "ZELPARM", "PRMID(1)"),
       13327},
      // A parameter no tagset defined.
      {"undefinedparm", prog + relation("ZELPROGF", "NAME(P)", "ZELPARM", "PRMID(7)"), 13230},
      // A site that is neither in the file nor in the control database is
      // missing, as any partner is.
      {"missingsite", prog + relation("ZELPROGF", "NAME(P)", "ZELAGENT", "NAME(NOSITE)"), 13224},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rc;
    EXPECT_EQ(import(c.name, tagFile(c.body), rc), program_exit_status(c.code)) << log(c.name);
    EXPECT_EQ(rc.rfind(std::to_string(c.code) + "/", 0), 0u) << rc;
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"ProgFunc2")), 0);
    if (c.code == 13224) {
      EXPECT_NE(log(c.name).find("The ZELAGENT object NAME(NOSITE) is referred to"),
                std::string::npos)
          << log(c.name);
    }
  }
}

// A small import beside a long one that holds its transaction open (this
// test's own, standing in for it): on PostgreSQL it draws ids of its own and
// ends without waiting for the other's commit; the server's lock timeout
// turns such a wait into a failure of the run. On SQLite writers take turns,
// so there the long one commits first.
TEST_P(ProgramImportTest, ASmallImportRunsBesideALongOne) {
  std::vector<std::unique_ptr<UDPGrouping>> held;
  for (const wchar_t* name : {L"LONG1", L"LONG2", L"LONG3"}) {
    held.push_back(std::make_unique<UDPGrouping>());
    ZEL_ASSERT_OK(held.back()->setName(name));
    ZEL_ASSERT_OK(held.back()->create(1));
  }
  if (engine() == zeltest::Engine::SQLite) ZEL_ASSERT_OK(connection()->commit());

  const std::string small = objinst("ZELUDPGR", "NAME(SMALL)") +
                            objinst("ZELPROGF", "NAME(SP) PGMNAME(p) PGMTYPE(1)") +
                            relation("ZELUDPGR", "NAME(SMALL)", "ZELPROGF", "NAME(SP)");
  std::string rc;
  ASSERT_EQ(import("beside", tagFile(small), rc, true, {"PGOPTIONS=-c lock_timeout=10000"}), 0)
      << log("beside");
  ZEL_ASSERT_OK(connection()->rollback());
  EXPECT_EQ(links(L"UDP_TO_Grouping", L"ProgFunc2", L"SP", L"UDPGROUP", L"SMALL"), 1);
  const long long longOnes = engine() == zeltest::Engine::SQLite ? 3 : 0;
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"UDPGROUP") + L" WHERE name LIKE 'LONG%'"),
            longOnes);
}

// Two imports at once put one program into two groups: the program stays
// in the group of the link made later. Run A stores the program new and
// commits its first checkpoint; run B then links the program to GB and
// ends; only then does A link it to GA. The test orders them without
// timing: it reads A's log as it is written (up to the checkpoint's
// commit) and holds GA's row in its own open transaction, so that A waits
// on it until B has ended.
// On SQLite each import transaction takes the database's write lock at its
// start, so B can only run whole between two transactions of A, and
// nothing stops A between its commit and its next transaction's lock
// without timing; the metadata tests check the same link with two
// connections there.
TEST_P(ProgramImportTest, TwoImportsLeaveAProgramInTheGroupLinkedLater) {
  if (engine() == zeltest::Engine::SQLite)
    GTEST_SKIP() << "SQLite runs one import transaction at a time";
  std::string rc;
  ASSERT_EQ(import("groups", tagFile(objinst("ZELUDPGR", "NAME(GA)") +
                                     objinst("ZELUDPGR", "NAME(GB)")),
                   rc),
            0)
      << log("groups");
  writeText(file("a.tag"),
            tagFile(objinst("ZELPROGF", "NAME(P) PGMNAME(p) PGMTYPE(1)") + ":COMMIT.CHKPID(1)\n" +
                    objinst("ZELUDPGR", "NAME(GA) SHRTDESC(a)") +
                    relation("ZELUDPGR", "NAME(GA)", "ZELPROGF", "NAME(P)")));
  writeText(file("b.tag"), tagFile(objinst("ZELUDPGR", "NAME(GB)") +
                                   relation("ZELUDPGR", "NAME(GB)", "ZELPROGF", "NAME(P)")));
  // The group rows linked to P, read by another connection while the
  // test's own transaction holds GA.
  auto groupsOfP = [&](const wchar_t* group) {
    KXOdbcCursor cursor;
    cursor.setConnection(other());
    const KXSTRING sql =
        L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" r JOIN " + table(L"ProgFunc2") +
        L" p ON p.zelid IN (r.source_zelid, r.target_zelid) JOIN " + table(L"UDPGROUP") +
        L" g ON g.zelid IN (r.source_zelid, r.target_zelid) WHERE r.relation_name = 'UDP_TO_Grouping' AND p.name = 'P'" +
        (group != nullptr ? L" AND g.name = '" + KXSTRING(group) + L"'" : KXSTRING());
    KXRC got = cursor.prepare(sql);
    SQLBIGINT n = -1;
    SQLLEN ind = 0;
    if (got.ok()) got = cursor.bindCol(1, SQL_C_SBIGINT, &n, 0, &ind);
    if (got.ok()) cursor.fetch(got);
    EXPECT_TRUE(got.ok()) << zeltest::describe(got);
    return static_cast<long long>(n);
  };

  ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"UDPGROUP") + L" SET name = name WHERE name = 'GA'"));
  WatchedRun a(importArgs("a"), file("a.log"), file("a.out"));
  ASSERT_TRUE(a.waitFor("Commit checkpoint 1 is committed (run ")) << a.log() << readText(file("a.out"));
  ASSERT_EQ(zeltest::runCommand(importArgs("b"), {}, rc), 0) << rc << log("b");
  EXPECT_EQ(groupsOfP(L"GB"), 1);
  ZEL_ASSERT_OK(connection()->rollback());
  ASSERT_EQ(a.finish(), 0) << a.log() << readText(file("a.out"));

  EXPECT_EQ(groupsOfP(L"GA"), 1);
  EXPECT_EQ(groupsOfP(nullptr), 1);
}

ZEL_DB_TEST_SUITE(ProgramImportTest);

}  // namespace
