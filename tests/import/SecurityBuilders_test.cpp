// The import program with its own builders: security groups with their
// users and user functions, the installation's default group and agent
// site, agent sites, and relations to a target of the wrong type.
#include <gtest/gtest.h>

#include "BuilderRunSupport.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPSECU.h"
#include "tag/PROGMAIN.h"

using namespace importtest;

namespace {

class SecurityImportTest : public BuilderRunTest {
 protected:
  // The installation's default group and site, and two user functions.
  void makeDefaults() {
    SecurityGroup group;
    ZEL_ASSERT_OK(group.setName(L"DEFGROUP"));
    group.KXdefault = 1;
    ZEL_ASSERT_OK(group.create(1));
    AgentSite site;
    ZEL_ASSERT_OK(site.setName(L"DEFSITE"));
    ZEL_ASSERT_OK(site.setSiteHostName(L"oldhost"));
    site.KXdefault = 1;
    ZEL_ASSERT_OK(site.create(1));
    // UFOperations comes with the installation; another function is passed over.
    ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"UserFunction") +
                       L" (zelid, updated_by, update_ts, name, short_description) VALUES "
                       L"('0000000102', 'ZEL', CURRENT_TIMESTAMP, 'UFOther', '')"));
    ZEL_ASSERT_OK(connection()->commit());
  }
};

TEST_P(SecurityImportTest, GroupsUsersFunctionsAndSites) {
  makeDefaults();
  if (HasFatalFailure()) return;
  const std::string body =
      objinst("ZELUSER", "USRID(u'('1')') NAME(USER1) SHRTDESC(first user)") +
      objinst("ZELUFUNC", "NAME(UFOperations)") + objinst("ZELUFUNC", "NAME(UFOther)") +
      objinst("ZELSCGRP",
              "NAME(GROUP1) SHRTDESC(g'('1')') CONTACT(c'('x')') LONGDESC(long text)") +
      relation("ZELSCGRP", "NAME(GROUP1)", "ZELUSER", "USRID(u'('1')')") +
      relation("ZELSCGRP", "NAME(GROUP1)", "ZELUSER", "USRID(u'('1')')") +  // linked already
      relation("ZELSCGRP", "NAME(GROUP1)", "ZELUFUNC", "NAME(UFOperations)") +
      relation("ZELSCGRP", "NAME(GROUP1)", "ZELUFUNC", "NAME(UFOther)") +  // passed over
      objinst("ZELSCGRP", "NAME(-99999) SHRTDESC(default group)") +
      objinst("ZELAGENT", "NAME(-99999) AGTHOST(newhost)") +
      objinst("ZELAGENT",
              "NAME(SITE1) AGTHOST(h'('1')') CONTACT(c'('1')') AGTOSTYP(0) AGTUSRID(agent) "
              "AGTMODNM(mod'('1')')") +
      objinst("ZELAGENT", "NAME(SITE2) AGTOSTYP( 5)");
  std::string rc;
  ASSERT_EQ(import("secgroups", tagFile(body), rc), 0) << log("secgroups");

  EXPECT_EQ(text(L"SELECT userid FROM " + table(L"KXUser") + L" WHERE name = 'USER1'"), "u(1)");
  EXPECT_EQ(text(L"SELECT short_description FROM " + table(L"SecurityGroup") +
                 L" WHERE name = 'GROUP1'"),
            "g(1)");
  EXPECT_EQ(text(L"SELECT contact FROM " + table(L"SecurityGroup") + L" WHERE name = 'GROUP1'"),
            "c(x)");
  EXPECT_EQ(links(L"User_TO_SecGr_Rel", L"KXUser", L"USER1", L"SecurityGroup", L"GROUP1"), 1);
  EXPECT_EQ(links(L"UserFun_TO_SecGr_Rel", L"UserFunction", L"UFOperations", L"SecurityGroup",
                  L"GROUP1"),
            1);
  EXPECT_EQ(links(L"UserFun_TO_SecGr_Rel", L"UserFunction", L"UFOther", L"SecurityGroup",
                  L"GROUP1"),
            0);
  // The default group is updated and keeps its name; the default site is
  // not written at all.
  EXPECT_EQ(text(L"SELECT short_description FROM " + table(L"SecurityGroup") +
                 L" WHERE KXdefault = 1"),
            "default group");
  EXPECT_EQ(text(L"SELECT name FROM " + table(L"SecurityGroup") + L" WHERE KXdefault = 1"),
            "DEFGROUP");
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"SecurityGroup")), 2);
  EXPECT_EQ(text(L"SELECT siteHostName FROM " + table(L"AgentSite") + L" WHERE KXdefault = 1"),
            "oldhost");
  EXPECT_EQ(text(L"SELECT name FROM " + table(L"AgentSite") + L" WHERE KXdefault = 1"),
            "DEFSITE");
  // Every text unquoted, a number as atol.
  struct Column {
    const wchar_t* site;
    const wchar_t* column;
    const char* value;
  };
  for (const Column& c : {Column{L"SITE1", L"siteHostName", "h(1)"},
                          Column{L"SITE1", L"contact", "c(1)"},
                          Column{L"SITE1", L"siteUserId", "agent"},
                          Column{L"SITE1", L"moduleName", "mod(1)"},
                          Column{L"SITE1", L"siteOS", "0"}, Column{L"SITE2", L"siteOS", "5"}})
    EXPECT_EQ(text(L"SELECT " + KXSTRING(c.column) + L" FROM " + table(L"AgentSite") +
                   L" WHERE name = '" + c.site + L"'"),
              c.value)
        << kx::toUtf8(c.column);

  // A second file updates the user found by its user id.
  ASSERT_EQ(import("secgroups2",
                   tagFile(objinst("ZELUSER", "USRID(u'('1')') NAME(USER1) SHRTDESC(second)")),
                   rc),
            0)
      << log("secgroups2");
  EXPECT_EQ(text(L"SELECT short_description FROM " + table(L"KXUser") + L" WHERE userid = 'u(1)'"),
            "second");
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"KXUser")), 1);
}

// A file's default group and site (-99999) and a program group named
// Hidden of another type than the hidden programs' group, imported into a
// control database that holds no default and no group of the hidden
// programs: the first import makes each once, the default group and site as
// the installation's defaults under the name a new one gets; every later
// import finds them again. Where the group of the hidden programs is there
// under another name, Hidden still names it.
TEST_P(SecurityImportTest, DefaultsAndHiddenGroupImportAgainAndAgain) {
  const std::string body = objinst("ZELSCGRP", "NAME(-99999) SHRTDESC(default group)") +
                           objinst("ZELAGENT", "NAME(-99999) AGTHOST(host1)") +
                           objinst("ZELUDPGR", "NAME(Hidden) PGRTYPE(11) SHRTDESC(mine)");
  for (const char* run : {"first", "second", "third"}) {
    SCOPED_TRACE(run);
    std::string rc;
    ASSERT_EQ(import(run, tagFile(body), rc), 0) << log(run);
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"SecurityGroup")), 1);
    EXPECT_EQ(text(L"SELECT name FROM " + table(L"SecurityGroup") + L" WHERE KXdefault = 1"),
              "New Security Group");
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"AgentSite")), 1);
    EXPECT_EQ(text(L"SELECT name FROM " + table(L"AgentSite") + L" WHERE KXdefault = 1"),
              "New Agent Site");
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"UDPGROUP")), 1);
    EXPECT_EQ(text(L"SELECT groupType FROM " + table(L"UDPGROUP") + L" WHERE name = 'Hidden'"),
              "11");
  }

  ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"UDPGROUP") + L" SET name = 'SYS', groupType = 16"));
  ZEL_ASSERT_OK(connection()->commit());
  std::string rc;
  ASSERT_EQ(import("hidden", tagFile(objinst("ZELUDPGR", "NAME(Hidden) SHRTDESC(hidden)")), rc),
            0)
      << log("hidden");
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"UDPGROUP")), 1);
  EXPECT_EQ(text(L"SELECT short_description FROM " + table(L"UDPGROUP") +
                 L" WHERE groupType = 16"),
            "hidden");
}

// A group's source and target databases and a stored procedure's database
// are linked; a link given twice is made once.
TEST_P(SecurityImportTest, DatabasesOfGroupsAndStoredProcedures) {
  const std::string body =
      objinst("DATABASE", "NAME(DB1) DBTYPE(1) DBETYPE(1) ISWH(N) USEODBC(N) CODEPAGE(0)") +
      objinst("DATABASE", "NAME(DB2) DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)") +
      objinst("ZELSCGRP", "NAME(G1)") +
      relation("SCGSRCIR", "NAME(G1)", "DATABASE", "NAME(DB1)") +
      relation("SCGSRCIR", "NAME(G1)", "DATABASE", "NAME(DB1)") +
      relation("SCGTARIR", "NAME(G1)", "DATABASE", "NAME(DB2)") +
      objinst("ZELPROGF", "NAME(PROC1) PGMNAME(proc1) PGMTYPE(4)") +
      relation("ZELPROGF", "NAME(PROC1)", "DATABASE", "NAME(DB1)") +
      relation("ZELPROGF", "NAME(PROC1)", "DATABASE", "NAME(DB1)");
  std::string rc;
  ASSERT_EQ(import("databases", tagFile(body), rc), 0) << log("databases");
  EXPECT_EQ(links(L"IR_TO_SecGR_Rel", L"inforesource", L"DB1", L"SecurityGroup", L"G1"), 1);
  EXPECT_EQ(links(L"IR_TO_SecGrTar_Rel", L"inforesource", L"DB2", L"SecurityGroup", L"G1"), 1);
  EXPECT_EQ(links(L"UDP_TO_IR", L"inforesource", L"DB1", L"ProgFunc2", L"PROC1"), 1);
}

// A relation whose target is of a type the source does not take ends the
// import with 13227; a database relation of a group is never made to
// something that is not a database.
TEST_P(SecurityImportTest, RelationsToTheWrongTypeAreRefused) {
  struct Case {
    const char* name;
    std::string source;
    std::string targetType;
    std::string targetKey;
    const char* targetClass;
  };
  const std::string objects = objinst("ZELUSER", "USRID(U1) NAME(USER1)") +
                              objinst("ZELSCGRP", "NAME(G1)") + objinst("ZELAGENT", "NAME(S1)");
  const std::vector<Case> cases = {
      {"grpsite", "ZELSCGRP", "ZELAGENT", "NAME(S1)", "AgentSite"},
      {"srcuser", "SCGSRCIR", "ZELUSER", "USRID(U1)", "KXUser"},
      {"taruser", "SCGTARIR", "ZELUSER", "USRID(U1)", "KXUser"},
      {"srcgrp", "SCGSRCIR", "ZELSCGRP", "NAME(G1)", "SecurityGroup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rc;
    EXPECT_EQ(import(c.name, tagFile(objects + relation(c.source, "NAME(G1)", c.targetType,
                                                         c.targetKey)),
                     rc),
              program_exit_status(13227))
        << log(c.name);
    EXPECT_EQ(rc.rfind("13227/", 0), 0u) << rc;
    // Named in the tag file's words: the source's and the target's keyword.
    EXPECT_NE(feedback(c.name).find(std::string("A ") + c.source + " object cannot be related to a " +
                                    c.targetType + " object."),
              std::string::npos)
        << feedback(c.name);
  }
}

// A user function is only looked up: one the control database does not
// hold is a missing partner (13224) whether the file defines it or only
// names it, and the group's links stay unmade. So too for a restart after
// the checkpoint between its definition and its group's link, where the
// run before stopped.
TEST_P(SecurityImportTest, MissingUserFunctionIsRefused) {
  const struct {
    const char* name;
    bool defined;
    bool restart;
  } cases[] = {{"ufnamed", false, false}, {"ufdefined", true, false}, {"ufrestart", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    std::string body = objinst("ZELSCGRP", "NAME(" + name + ")");
    if (c.defined) body += objinst("ZELUFUNC", "NAME(UFMissing)");
    if (c.restart) body += ":COMMIT.CHKPID(1)\n";
    body += relation("ZELSCGRP", "NAME(" + name + ")", "ZELUFUNC", "NAME(UFMissing)");
    std::string rc;
    EXPECT_EQ(import(name, tagFile(body), rc), program_exit_status(13224)) << log(name);
    if (c.restart) {
      std::vector<std::string> args = importArgs(name);
      args.push_back("1");
      std::string out;
      EXPECT_EQ(zeltest::runCommand(args, {}, out), program_exit_status(13224)) << out;
      rc = feedback(name).substr(feedback(name).find(":RC.") + 4);
    }
    EXPECT_EQ(rc.rfind("13224/", 0), 0u) << rc;
    EXPECT_NE(feedback(name).find("The ZELUFUNC object NAME(UFMissing) is referred to"),
              std::string::npos)
        << feedback(name);
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                    L" WHERE relation_name = 'UserFun_TO_SecGr_Rel'"),
              0);
  }
}

// A user function that the part before a restart's checkpoint only names,
// removed before the restart and named again after it: missing there as
// for a run that names it first there, not a refused restart.
TEST_P(SecurityImportTest, UserFunctionGoneBeforeARestartIsMissing) {
  ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"UserFunction") +
                     L" (zelid, updated_by, update_ts, name, short_description) VALUES "
                     L"('0000000103', 'ZEL', CURRENT_TIMESTAMP, 'UFGone', '')"));
  ZEL_ASSERT_OK(connection()->commit());
  const std::string part = objinst("ZELSCGRP", "NAME(G1)") +
                           relation("ZELSCGRP", "NAME(G1)", "ZELUFUNC", "NAME(UFGone)");
  std::string rc;
  ASSERT_EQ(import("gonebefore", tagFile(part, 1), rc), 0) << log("gonebefore");
  ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"RELATIONSHIP") +
                     L" WHERE relation_name = 'UserFun_TO_SecGr_Rel'"));
  ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"UserFunction") + L" WHERE name = 'UFGone'"));
  ZEL_ASSERT_OK(connection()->commit());

  writeText(file("gone.tag"),
            tagFile(part + ":COMMIT.CHKPID(1)\n" + objinst("ZELSCGRP", "NAME(G2)") +
                        relation("ZELSCGRP", "NAME(G2)", "ZELUFUNC", "NAME(UFGone)"),
                    2));
  std::vector<std::string> args = importArgs("gone");
  args.push_back("1");
  std::string out;
  EXPECT_EQ(zeltest::runCommand(args, {}, out), program_exit_status(13224)) << out;
  EXPECT_TRUE(hasLine(feedback("gone"), ":RC.13224/0")) << feedback("gone");
  EXPECT_NE(feedback("gone").find("The ZELUFUNC object NAME(UFGone) is referred to"),
            std::string::npos)
      << feedback("gone");
}

ZEL_DB_TEST_SUITE(SecurityImportTest);

}  // namespace
