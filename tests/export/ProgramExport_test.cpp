// Agent sites, security groups, user functions, program groups, programs
// and their parameters written to the tag file.
#include "tagexport/ProgramExport.h"

#include "export/ExportFixture.h"
#include "metadata/steps/DDDPAGRF.h"
#include "support/ConnectStringCases.h"

namespace exptest {
namespace {

using Outline = std::vector<std::string>;

// Exports program groups, programs, agent sites, security groups and a step's program instance to
// the tag file and checks what was written. Each test makes its objects through the fixture's
// helpers, calls the export functions on run(), and then reads the file back as blocks. The
// outline gives the block types in file order, with relations as "SOURCE>TARGET", and single
// blocks are then checked for their values. The calls of one test share what the run has already
// written, so an object reached twice must appear once.
class ProgramExport : public ExportTest {};

// One call on the group has to reach everything below it. The group and each site close with a
// checkpoint of their own; the program follows its sites, and its parameters and relations share
// the last checkpoint.
TEST_P(ProgramExport, GroupProgramSitesAndParametersWithoutPasswords) {
  auto group = makeProgramGroup(L"GRP");
  auto program = makeProgram(L"PROG1", *group);
  auto site1 = makeSite(L"SITE1");
  auto site2 = makeSite(L"SITE2");
  ZEL_ASSERT_OK(program->insertAgentSite(site1.get()));
  ZEL_ASSERT_OK(program->insertAgentSite(site2.get()));
  auto empty = makeParm(*program, L"P1", 1, L"", ProgParm::CHARACTER);
  auto password = makeParm(*program, L"P2", 2, L"pw3secret", ProgParm::PASSWORD);
  auto connect = makeParm(*program, L"P3", 3, L"DSN=X;PWD=pleak;UID=u", ProgParm::CHARACTER);

  export_UDPGroup(run(), *group);
  Euit_ParmList key;
  export_ProgFunc(run(), *program, key);  // reached again: nothing more
  // The key is filled in even when the program was written before, since a caller needs it to name
  // the program in a relation.
  EXPECT_EQ(key.toString(), L"NAME(PROG1) ");
  const std::string text = writtenText();
  const auto blocks = readBlocks(tagFile());

  EXPECT_EQ(outline(blocks),
            (Outline{"ZELUDPGR", "CHKPID", "ZELAGENT", "CHKPID", "ZELAGENT", "CHKPID", "ZELPROGF",
                     "ZELPARM", "ZELPROGF>ZELPARM CONTAIN", "ZELPARM", "ZELPROGF>ZELPARM CONTAIN",
                     "ZELPARM", "ZELPROGF>ZELPARM CONTAIN", "ZELUDPGR>ZELPROGF CONTAIN",
                     "ZELPROGF>ZELAGENT LINK", "ZELPROGF>ZELAGENT LINK", "CHKPID"}));
  const Block* prog = nth(blocks, "ZELPROGF");
  // Parentheses delimit a value in the file, so those inside a value stand in single quotes;
  // value() returns the text with these quotes still in it.
  EXPECT_EQ(prog->value("PGMNAME"), "prog'('1')'.exe");
  EXPECT_EQ(prog->value("PGMFCNAM"), "f'('x')'");
  EXPECT_EQ(prog->value("PGMTYPE"), "1");
  EXPECT_EQ(nth(blocks, "ZELUDPGR")->value("PGRTYPE"), "11");

  std::map<std::string, const Block*> parms;
  for (size_t i = 0; i < 3; ++i)
    parms[nth(blocks, "ZELPARM", i)->value("NAME")] = nth(blocks, "ZELPARM", i);
  // Two blocks of one name would leave fewer than three entries. The check also has to stop the
  // test here, because operator[] would add a null pointer for a missing name and the lines below
  // would dereference it.
  ASSERT_EQ(parms.size(), 3u);
  EXPECT_EQ(parms["P1"]->value("PRMDATA"), "");
  EXPECT_EQ(parms["P1"]->value("PRMTYPE"), "2");
  // The line itself must be absent for a password, not merely empty, hence has() and not a
  // comparison of values.
  EXPECT_FALSE(parms["P2"]->has("PRMDATA"));
  EXPECT_EQ(parms["P2"]->value("PRMTYPE"), "3");
  // Only the text between "PWD=" and the next semicolon goes; the keyword, the separators and
  // UID=u stay.
  EXPECT_EQ(parms["P3"]->value("PRMDATA"), "DSN=X;PWD=;UID=u");
  EXPECT_EQ(parms["P2"]->value("PRMID"), u8(password->getId().toString()));
  // The search runs over the whole file text, so a secret under a tag that no check above names is
  // found too.
  for (const char* secret : {"pw3secret", "pleak", "sitesecret"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_P(ProgramExport, MakerDefinedGroupIsNamedNotWritten) {
  auto system = makeProgramGroup(L"SYS", 1);
  auto program = makeProgram(L"PROG2", *system);
  export_UDPGroup(run(), *system);
  const auto blocks = written();
  // Neither the group's block nor its checkpoint is written, but its program is, and the relation
  // still refers to the group by name.
  EXPECT_EQ(outline(blocks), (Outline{"ZELPROGF", "ZELUDPGR>ZELPROGF CONTAIN", "CHKPID"}));
  EXPECT_EQ(nth(blocks, "ZELUDPGR>ZELPROGF CONTAIN")->lines.at(0), "    SOURCEKEY(NAME(SYS) )");
}

TEST_P(ProgramExport, EmptyGroupWritesItsBlockOnly) {
  auto group = makeProgramGroup(L"EMPTY");
  // Without programs there is no relation and no second checkpoint.
  export_UDPGroup(run(), *group);
  EXPECT_EQ(outline(written()), (Outline{"ZELUDPGR", "CHKPID"}));
}

TEST_P(ProgramExport, SecurityGroupsShareUserFunctions) {
  auto a = makeGroup(L"A");
  auto b = makeGroup(L"B");
  UserFunction ops, src;
  ZEL_ASSERT_OK(ops.retrieve(L"UFOperations"));
  ZEL_ASSERT_OK(src.retrieve(L"UFSources"));
  ZEL_ASSERT_OK(a->addUserFunction(&ops));
  ZEL_ASSERT_OK(a->addUserFunction(&src));
  ZEL_ASSERT_OK(b->addUserFunction(&ops));
  export_SecurityGroup(run(), *a);
  export_SecurityGroup(run(), *b);
  // A third call for a group already written must add no block, relation or checkpoint.
  export_SecurityGroup(run(), *a);
  const auto blocks = written();
  EXPECT_EQ(countOf(blocks, "ZELSCGRP"), 2u);
  EXPECT_EQ(countOf(blocks, "ZELUFUNC"), 2u);
  // Relations count memberships, not functions: A holds two and B one, which makes three, while
  // the function they share is written once.
  EXPECT_EQ(countOf(blocks, "ZELSCGRP>ZELUFUNC CONTAIN"), 3u);
  EXPECT_EQ(countOf(blocks, "CHKPID"), 2u);
  EXPECT_EQ(outline(blocks).front(), "ZELSCGRP");
}

TEST_P(ProgramExport, DefaultSiteIsNamedByTheDefaultName) {
  auto site = makeSite(L"MAIN", 1);
  AgentSite second;
  // This site is only filled in memory and has another name, so the default flag alone makes it
  // match the first.
  ASSERT_TRUE(second.setName(L"OTHER").ok());
  second.KXdefault = 1;  // a second default counts as the same object
  export_AgentSite(run(), *site);
  export_AgentSite(run(), second);
  const auto blocks = written();
  EXPECT_EQ(outline(blocks), (Outline{"ZELAGENT", "CHKPID"}));
  const Block* b = nth(blocks, "ZELAGENT");
  // The stored name MAIN does not reach the file for a default site.
  EXPECT_EQ(b->value("NAME"), "-99999");
  EXPECT_EQ(b->value("AGTOSTYP"), "5");
  EXPECT_EQ(b->value("AGTHOST"), "host.example");
  EXPECT_FALSE(b->has("AGTUSRID"));
  EXPECT_EQ(b->value("AGTMODNM"), "ZEL2AGNT");
}

// The instance of a maker-defined program: the program is named, not
// written; the instance's own parameters follow its links.
TEST_P(ProgramExport, ProgramInstanceOfAStep) {
  auto group = makeProgramGroup(L"GRP");
  auto program = makeProgram(L"SYSPROG", *group);
  program->setMOXDefined(1);
  ZEL_ASSERT_OK(program->update());
  // Both parameters exist before the instance is created. The test adds none to the instance
  // itself, yet two are expected under it.
  auto value = makeParm(*program, L"P1", 1, L"v", ProgParm::CHARACTER);
  auto password = makeParm(*program, L"P2", 2, L"ipwsecret", ProgParm::PASSWORD);
  AggreFunc instance;
  DIRId stepId;
  stepId.setValue("0000000077");
  ZEL_ASSERT_OK(instance.create(program.get(), stepId, 1));

  Euit_ParmList programKey, stepKey;
  // The caller supplies the step's key, which becomes the source key of the step's relation; the
  // step itself is not written here.
  stepKey.append(L"NAME", L"STEP");
  export_ProgFunc(run(), *program, programKey);
  export_ProgInstance(run(), instance, stepKey);
  export_ProgInstance(run(), instance, stepKey);
  const std::string text = writtenText();
  const auto blocks = readBlocks(tagFile());
  // The second call for the instance adds nothing, and no checkpoint appears, so ending the unit
  // is left to the caller.
  EXPECT_EQ(outline(blocks),
            (Outline{"ZELAGGRF", "ZELPROGF>ZELAGGRF CONTAIN", "ZELSAVU>ZELAGGRF CONTAIN", "ZELPARM",
                     "ZELAGGRF>ZELPARM CONTAIN", "ZELPARM", "ZELAGGRF>ZELPARM CONTAIN"}));
  // The key is the step's id, 0000000077, followed directly by the text AggreFunc.
  EXPECT_EQ(nth(blocks, "ZELAGGRF")->value("PGMUNKEY"), "0000000077AggreFunc");
  EXPECT_EQ(nth(blocks, "ZELPROGF>ZELAGGRF CONTAIN")->lines.at(0), "    SOURCEKEY(NAME(SYSPROG) )");
  EXPECT_EQ(nth(blocks, "ZELSAVU>ZELAGGRF CONTAIN")->lines.at(0), "    SOURCEKEY(NAME(STEP) )");
  EXPECT_EQ(text.find("ipwsecret"), std::string::npos);
}
// Every property of a program and of its parameters, in the order the
// import's readers of older files expect: the program name before the
// descriptions, the type number after them; a parameter's value between its
// order and its type, left out for a password.
TEST_P(ProgramExport, ProgramAndParameterLinesInTheirOrder) {
  auto group = makeProgramGroup(L"GRP");
  auto program = makeProgram(L"PROG1", *group);
  ZEL_ASSERT_OK(program->setShortDescription(L"short"));
  program->longDescription.setValue(L"long");
  ZEL_ASSERT_OK(program->setContact(L"ops"));
  ZEL_ASSERT_OK(program->setUserid(L"runner"));
  ZEL_ASSERT_OK(program->setBeanClassName(L"a.Bean"));
  ZEL_ASSERT_OK(program->update());
  auto value = makeParm(*program, L"P1", 1, L"v", ProgParm::CHARACTER);
  auto password = makeParm(*program, L"P2", 2, L"pw", ProgParm::PASSWORD);

  Euit_ParmList key;
  export_ProgFunc(run(), *program, key);
  const auto blocks = written();
  // Comparing the whole list makes a missing, extra or misplaced line fail, which single value()
  // checks would not.
  EXPECT_EQ(nth(blocks, "ZELPROGF")->lines,
            (std::vector<std::string>{"    NAME(PROG1)", "    PGMNAME(prog'('1')'.exe)",
                                      "    SHRTDESC(short)", "    LONGDESC(long)",
                                      "    PGMTYPE(1)", "    PGMFCNAM(f'('x')')",
                                      "    PGMCONTA(ops)", "    USERID(runner)",
                                      "    PGMBEAN(a.Bean)"}));
  const struct {
    // A reference, so the parameters made above must outlive this table.
    const ProgParm& parm;
    std::vector<std::string> lines;
  } cases[] = {
      {*value,
       {"    NAME(P1)", "    PRMORDER(1)", "    PRMDATA(v)", "    PRMTYPE(2)",
        "    PRMID(" + u8(value->getId().toString()) + ")"}},
      {*password,
       {"    NAME(P2)", "    PRMORDER(2)", "    PRMTYPE(3)",
        "    PRMID(" + u8(password->getId().toString()) + ")"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(u8(cases[i].parm.getName()));
    const Block* written = nullptr;
    // findBlock returns null past the last ZELPARM block, which ends the loop.
    for (size_t n = 0; const Block* b = findBlock(blocks, "ZELPARM", n); ++n)
      if (b->value("NAME") == u8(cases[i].parm.getName())) written = b;
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->lines, cases[i].lines);
  }
}

// A parameter's text loses its password values only, by the rule the
// import's log follows, and the text around them travels unchanged.
TEST_P(ProgramExport, ParameterTextsLoseOnlyTheirPasswordValues) {
  auto group = makeProgramGroup(L"GRP");
  auto program = makeProgram(L"PROG1", *group);
  const auto& cases = zeltest::connectStringCases();
  std::vector<std::unique_ptr<ProgParm>> parms;
  // The name carries the case's index and the order is one higher, so case 0 is P0 with order 1;
  // the loop below finds each block by that name.
  for (size_t i = 0; i < cases.size(); ++i)
    parms.push_back(makeParm(*program, L"P" + kx::toWString(static_cast<long long>(i)),
                             static_cast<KXLONG>(i + 1), cases[i].stored, ProgParm::CHARACTER));
  export_UDPGroup(run(), *group);
  const std::string text = writtenText();
  const auto blocks = readBlocks(tagFile());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(u8(cases[i].stored));
    const Block* written = nullptr;
    for (size_t n = 0; const Block* b = findBlock(blocks, "ZELPARM", n); ++n)
      if (b->value("NAME") == "P" + std::to_string(i)) written = b;
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->value("PRMDATA"), u8(cases[i].shown));
    // A case without a password has a null secret, which must not be passed to find().
    if (cases[i].secret) {
      EXPECT_EQ(text.find(cases[i].secret), std::string::npos);
    }
  }
}

ZEL_DB_TEST_SUITE(ProgramExport);

}  // namespace
}  // namespace exptest
