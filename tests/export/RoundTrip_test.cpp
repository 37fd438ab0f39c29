// A control database exported by ZEL2EXP2, imported by ZEL2IMP2 into an
// empty one on the same engine and on the other, and exported from there
// again: the second tag file equals the first and the rows of the two
// databases are equal, ids and times aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "export/ExportFixture.h"
#include "export/RoundTripSupport.h"
#include "metadata/steps/DDDPAGRF.h"
#include "metadata/steps/DDDPALIA.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSTAR.h"
#include "metadata/steps/DDDPSUBJ.h"
#include "tag/PROGMAIN.h"
#include "import/ImportRunSupport.h"

namespace {

using zeltest::Engine;

using importtest::writeText;

class RoundTripTest : public exptest::ProgramRunTest {
 protected:
  // Two databases: a warehouse with keyed tables, one of them with SAP
  // parameters in a side file, and a source reached through an agent site
  // and a security group; a program group with a program that runs on the
  // site against the source, with parameters of each kind.
  void buildSourcesAndPrograms() {
    wh = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
    // Parentheses travel in every value: names, the database name, a
    // module's path, a delimiter, a map's correlation name.
    src = std::make_unique<InformationResource>();
    ASSERT_TRUE(src->setName(L"SRC(1)").ok());
    ASSERT_TRUE(src->setDbName(L"SRC(DB)").ok());
    ASSERT_TRUE(src->setDbType(IR_DBTYPE_RYX_FAMILY).ok());
    ASSERT_TRUE(src->setSubdbType(IR_SDBTYPE_NT).ok());
    ZEL_ASSERT_OK(src->create(1));
    site = std::make_unique<AgentSite>();
    ASSERT_TRUE(site->setName(L"SITE1").ok());
    ASSERT_TRUE(site->setSiteHostName(L"host.example").ok());
    ASSERT_TRUE(site->setModuleName(L"C:\\Program Files (x86)\\agent.exe").ok());
    ZEL_ASSERT_OK(site->create(1));
    ZEL_ASSERT_OK(src->addAgentSite(site.get()));
    auto readers = makeGroup(L"READERS");
    ZEL_ASSERT_OK(readers->addSourceIR(src.get()));
    UserFunction operations;
    ZEL_ASSERT_OK(operations.retrieve(L"UFOperations"));
    ZEL_ASSERT_OK(readers->addUserFunction(&operations));

    cust = makeTable(*wh, L"S", L"CUST");
    orders = std::make_unique<DataResource>();
    ASSERT_TRUE(orders->setSchemaName(L"S").ok());
    ASSERT_TRUE(orders->setTableName(L"ORDERS").ok());
    // Parentheses in a business name must survive the tag language.
    ASSERT_TRUE(orders->setBusinessName(L"Orders (all)").ok());
    ASSERT_TRUE(orders->setCharDelm(L"(").ok());
    std::string sap(300, '\0');
    for (size_t i = 0; i < sap.size(); ++i) sap[i] = static_cast<char>(i * 13);
    orders->setSAPParam(static_cast<KXLONG>(sap.size()), sap.data());
    ZEL_ASSERT_OK(wh->createDataResource(orders.get()));
    raw = makeTable(*src, L"IN", L"RAW");
    // A table of a generic database keeps its schema, and a file its name
    // with a point, through the tag language and a second import.
    auto generic = makeIR(L"GEN", IR_DBTYPE_GENERIC, 60);
    auto sales = makeTable(*generic, L"SALES", L"ORDERS");
    makeColumn(*sales, L"ORDER_ID", 1);
    auto files = makeIR(L"FILES", IR_DBTYPE_FLATFILE, IR_SDBTYPE_FFLOCAL);
    ASSERT_TRUE(files->setDefaultDelimiter(L";").ok());
    ZEL_ASSERT_OK(files->update());
    auto file = makeTable(*files, L"", L"IN.CSV");
    makeColumn(*file, L"F1", 1);
    // Letters beyond ASCII, an apostrophe and parentheses in a name.
    makeColumn(*file, L"Größe d'été (m²)", 2);
    cid = makeColumn(*cust, L"CID", 1);
    auto total = makeColumn(*cust, L"TOTAL(X)", 2);
    auto oid = makeColumn(*orders, L"OID", 1);
    ocid = makeColumn(*orders, L"O_CID", 2);
    r1 = makeColumn(*raw, L"R1", 1);

    keyCustAndOrders(*oid);
    if (HasFatalFailure()) return;

    auto group = makeProgramGroup(L"GRP");
    program = makeProgram(L"PROG1", *group);
    ASSERT_TRUE(program->setFuncName(L"main(x)").ok());
    ZEL_ASSERT_OK(program->update());
    ZEL_ASSERT_OK(program->insertAgentSite(site.get()));
    makeParm(*program, L"P1", 1, L"", ProgParm::CHARACTER);
    makeParm(*program, L"P2", 2, L"42", ProgParm::NUMERIC);
    makeParm(*program, L"P3", 3, L"pw3secret", ProgParm::PASSWORD);
    ZEL_ASSERT_OK(connection()->commit());
  }

  // On top of the sources and programs: subject area SUBJ (group SG_SUBJ)
  // with processes P (group SG_PROC, tables TGT and IN.RAW, a schedule),
  // Q and R. P holds the step A(1): handwritten select, stored statement,
  // target TGT, source IN.RAW, child B (of R) and cascade target C (of Q;
  // C starts A(1) after failure), agent site, notified group, alias,
  // schedule, column map, correlation, attribute link and an instance of
  // PROG1. Star schema STAR holds S.CUST and S.ORDERS and a link of theirs.
  void buildSteps() {
    buildSourcesAndPrograms();
    if (HasFatalFailure()) return;
    auto target = makeTable(*wh, L"S", L"TGT");
    target->makePersistent();  // a scheduled step keeps its editions
    ZEL_ASSERT_OK(target->update(0));
    auto t1 = makeColumn(*target, L"T1", 1);

    Subject subject;
    ASSERT_TRUE(subject.setName(L"SUBJ").ok());
    ASSERT_TRUE(subject.setContact(L"ops").ok());
    ZEL_ASSERT_OK(subject.create(1));
    auto subjectGroup = makeGroup(L"SG_SUBJ");
    ZEL_ASSERT_OK(subject.addSecurityGroup(subjectGroup.get()));
    Process p, q, r;
    ASSERT_TRUE(p.setName(L"P").ok());
    ASSERT_TRUE(p.setContact(L"me").ok());
    ZEL_ASSERT_OK(p.create(1));
    ASSERT_TRUE(q.setName(L"Q").ok());
    ZEL_ASSERT_OK(q.create(1));
    ASSERT_TRUE(r.setName(L"R").ok());
    ZEL_ASSERT_OK(r.create(1));
    ZEL_ASSERT_OK(subject.addProcess(&p));
    ZEL_ASSERT_OK(subject.addProcess(&q));
    ZEL_ASSERT_OK(subject.addProcess(&r));
    auto processGroup = makeGroup(L"SG_PROC");
    ZEL_ASSERT_OK(p.addSecurityGroup(processGroup.get()));
    ZEL_ASSERT_OK(p.addDataResource(target.get()));
    ZEL_ASSERT_OK(p.addDataResource(raw.get()));
    // A schedule without a name takes its owner's: this one has its own.
    BVSchedule processSchedule;
    ASSERT_TRUE(processSchedule.setName(L"PSCHED").ok());
    ASSERT_TRUE(processSchedule.setSchedType(BVSchedule::selectDates).ok());
    ASSERT_TRUE(processSchedule.setYear(102).ok());
    ASSERT_TRUE(processSchedule.setMonthOfYear(5).ok());
    ASSERT_TRUE(processSchedule.setDayOfMonth(7).ok());
    ASSERT_TRUE(processSchedule.setHour(9).ok());
    ASSERT_TRUE(processSchedule.setMinute(5).ok());
    ZEL_ASSERT_OK(p.createBVSchedule(&processSchedule));

    // The select travels on one line; the steps' type is set (a step
    // stored with type 0 is read back as 2, the default type).
    BusinessView a;
    ASSERT_TRUE(a.setName(L"A(1)").ok());
    a.makeAtomic();
    a.setBVType(2);
    a.setAutoGenSelectStmt(0);
    a.selectStmt.setValue(L"SELECT SUM(R1) FROM IN.RAW");
    a.setRetryInterval(7);
    a.setRetryCount(2);
    a.setCommitRowCount(500);
    const std::string statement("SEL\0ECT *", 9);
    a.setBLOBDATA(static_cast<KXLONG>(statement.size()), statement.data());
    ZEL_ASSERT_OK(a.create(1));
    ZEL_ASSERT_OK(p.addBusinessView(&a));
    // A step without databases is atomic: an update makes it so.
    BusinessView b, c;
    ASSERT_TRUE(b.setName(L"B").ok());
    b.makeAtomic();
    b.setBVType(2);
    ZEL_ASSERT_OK(b.create(1));
    ZEL_ASSERT_OK(r.addBusinessView(&b));
    ASSERT_TRUE(c.setName(L"C").ok());
    c.makeAtomic();
    c.setBVType(2);
    ZEL_ASSERT_OK(c.create(1));
    ZEL_ASSERT_OK(q.addBusinessView(&c));

    ZEL_ASSERT_OK(a.setTargetResource(target.get()));
    ZEL_ASSERT_OK(a.insertSourceResource(raw.get()));
    // The export names the step's databases, which the import links.
    ZEL_ASSERT_OK(a.setSourceIR(src.get()));
    ZEL_ASSERT_OK(a.setTargetIR(wh.get()));
    ZEL_ASSERT_OK(a.insertChildBV(&b));
    ZEL_ASSERT_OK(a.setAgentSite(site.get()));
    auto notified = makeGroup(L"SG_NTFY");
    ZEL_ASSERT_OK(a.insertNotificationSecurityGroup(notified.get()));
    ZEL_ASSERT_OK(a.insertPostCascadeToBV(&c));
    ZEL_ASSERT_OK(c.insertPostCascadeToBVFail(&a));

    BVAlias alias;
    ASSERT_TRUE(alias.setName(L"AL").ok());
    ZEL_ASSERT_OK(a.createBVAlias(&alias));
    BVSchedule schedule;
    ASSERT_TRUE(schedule.setName(L"NIGHTLY").ok());
    ASSERT_TRUE(schedule.setSchedType(BVSchedule::selectDates).ok());
    ASSERT_TRUE(schedule.setHour(23).ok());
    ZEL_ASSERT_OK(a.createBVSchedule(&schedule));
    // A correlation travels by its correlation name alone.
    DRCorrelation correlation;
    ASSERT_TRUE(correlation.setCorrelationName(L"R").ok());
    ZEL_ASSERT_OK(correlation.create(1));
    ZEL_ASSERT_OK(correlation.setBusinessViewRel(&a));
    ZEL_ASSERT_OK(correlation.setDataResourceRel(raw.get()));
    Map map;
    ASSERT_TRUE(map.setName(L"M").ok());
    map.setTypeOfMap(Map::AttributeMap);
    ZEL_ASSERT_OK(map.setIAttrCRELName(L"C(1)"));
    ZEL_ASSERT_OK(a.createMap(&map));
    ZEL_ASSERT_OK(map.setInputAttribute(r1.get()));
    ZEL_ASSERT_OK(map.setOutputAttribute(t1.get()));
    AttributeLink link;
    ASSERT_TRUE(link.setName(L"LNK").ok());
    link.setLinkType(AttributeLink::FreeExpression);
    ZEL_ASSERT_OK(a.createAttributeLink(&link));
    ZEL_ASSERT_OK(link.setAttribute1(r1.get()));
    ZEL_ASSERT_OK(link.setAttribute2(t1.get()));
    AggreFunc instance;
    ASSERT_TRUE(instance.setName(L"INST").ok());
    ZEL_ASSERT_OK(a.createBVAggreFunc(&instance, program.get()));

    StarSchema star;
    ASSERT_TRUE(star.setName(L"STAR").ok());
    ZEL_ASSERT_OK(star.create(1));
    ZEL_ASSERT_OK(star.addDataResource(cust.get()));
    ZEL_ASSERT_OK(star.addDataResource(orders.get()));
    AttributeLink starLink;
    ASSERT_TRUE(starLink.setName(L"SLNK").ok());
    starLink.setLinkType(AttributeLink::FreeExpression);
    ZEL_ASSERT_OK(starLink.create(1));
    ZEL_ASSERT_OK(star.addAttributeLink(&starLink));
    ZEL_ASSERT_OK(starLink.setAttribute1(cid.get()));
    ZEL_ASSERT_OK(starLink.setAttribute2(ocid.get()));
    ZEL_ASSERT_OK(connection()->commit());
  }

  // Exports what `list` names, imports it into an empty database on each
  // engine and exports it from there: the tag files and the rows agree.
  // That second tag file, side files and all, imported into an empty
  // database on this test's engine gives the rows of the first again.
  // Every tag file is imported a second time, into the copy it filled and
  // back into the database it came from, and changes no row there.
  void roundTrip(const std::string& list, const std::vector<std::string>& options = {}) {
    const std::string firstList = work("first") + "/EXPORT.LST";
    writeText(firstList, list);
    std::string out;
    ASSERT_EQ(rttest::exportFrom(db(), firstList, options, out), 0) << out;
    const std::string firstTag = work("first") + "/EXPORT.tag";
    const std::string first = tagtest::readFile(firstTag);
    const rttest::DbRows rows = rttest::readRows(*connection(), db().prefix());
    ZEL_ASSERT_OK(connection()->commit());

    importAll(db(), firstTag, work("logs-source"));
    if (HasFatalFailure()) return;
    EXPECT_EQ(rttest::rowDifference(rows, rttest::readRows(*connection(), db().prefix())), "")
        << "imported into its source";
    ZEL_ASSERT_OK(connection()->commit());

    for (const Engine target : {engine(), otherEngine()}) {
      const std::string to = zeltest::engineName(target);
      SCOPED_TRACE("into " + to);
      zeltest::ControlDatabase empty(target, "ZEL");
      importAll(empty, firstTag, work("logs-" + to));
      if (HasFatalFailure()) return;
      importAll(empty, firstTag, work("logs-again-" + to));
      if (HasFatalFailure()) return;

      const std::string second = work("second-" + to);
      writeText(second + "/EXPORT.LST", list);
      ASSERT_EQ(rttest::exportFrom(empty, second + "/EXPORT.LST", options, out), 0) << out;
      EXPECT_EQ(rttest::orderedTag(first),
                rttest::orderedTag(tagtest::readFile(second + "/EXPORT.tag")));
      EXPECT_EQ(rttest::rowDifference(rows, rttest::rowsOf(empty)), "");

      zeltest::ControlDatabase back(engine(), "ZEL");
      importAll(back, second + "/EXPORT.tag", work("logs-back-" + to));
      if (HasFatalFailure()) return;
      importAll(back, second + "/EXPORT.tag", work("logs-back-again-" + to));
      if (HasFatalFailure()) return;
      EXPECT_EQ(rttest::rowDifference(rows, rttest::rowsOf(back)), "") << "back from " << to;
    }
  }

  static void importAll(const zeltest::ControlDatabase& into, const std::string& tag,
                        const std::string& logs) {
    into.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
    std::string out;
    ASSERT_EQ(rttest::importInto(into, tag, logs, out), 0)
        << out << tagtest::readFile(logs + "/EXPORT.log");
  }

  // Primary keys PK_C on CUST.CID and PK_O on ORDERS' column `oid`, and the
  // foreign key FK_OC from ORDERS.O_CID to PK_C.
  void keyCustAndOrders(Attribute& oid) {
    kmC = makePrimaryKey(*cust, pkCust, L"PK_C", L"KMC", *cid);
    kmO = makePrimaryKey(*orders, pkOrders, L"PK_O", L"KMO", oid);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(fk.setName(L"FK_OC").ok());
    ZEL_ASSERT_OK(orders->createForeignKey(&fk, &pkCust));
    kmF = makeKeyMap(L"KMF", 1);
    ZEL_ASSERT_OK(fk.insertKeyMap(kmF.get()));
    ZEL_ASSERT_OK(kmF->setPrimaryKeyAttribute(cid.get()));
    ZEL_ASSERT_OK(kmF->setForeignKeyAttribute(ocid.get()));
  }

  std::unique_ptr<InformationResource> wh, src;
  PrimaryKey pkCust, pkOrders;
  std::unique_ptr<KeyMap> kmC, kmO;
  ForeignKey fk;
  std::unique_ptr<KeyMap> kmF;
  std::unique_ptr<DataResource> cust, orders, raw;
  std::unique_ptr<Attribute> cid, ocid, r1;
  std::unique_ptr<AgentSite> site;
  std::unique_ptr<ProgFunc> program;

  Engine otherEngine() const {
    return engine() == Engine::SQLite ? Engine::PostgreSQL : Engine::SQLite;
  }
};

TEST_P(RoundTripTest, SourcesAndPrograms) {
  buildSourcesAndPrograms();
  if (HasFatalFailure()) return;
  roundTrip("<IR>\nWH\nSRC(1)\nGEN\nFILES\n<UDP>\nGRP\n");
}

TEST_P(RoundTripTest, ProcessesStepsAndStarSchemas) {
  buildSteps();
  if (HasFatalFailure()) return;
  roundTrip("<IR>\nWH\nSRC(1)\nGEN\nFILES\n<PROC>\nP\n<SCHEMA>\nSTAR\n<UDP>\nGRP\n", {"/s"});
}

// What a written object names is in the file before it: a link of a step
// to a column of a table that nothing else reaches brings the table, and
// under /b a child step that a cascade brings later is linked to its parent
// only after its own block. The file imports into an empty database.
TEST_P(RoundTripTest, WhatIsNamedIsWrittenBeforeIt) {
  buildSteps();
  if (HasFatalFailure()) return;
  auto extra = makeTable(*wh, L"S", L"EXTRA");
  auto x = makeColumn(*extra, L"X", 1);
  BusinessView a, b, c;
  ZEL_ASSERT_OK(a.retrieve(L"A(1)"));
  ZEL_ASSERT_OK(b.retrieve(L"B"));
  ZEL_ASSERT_OK(c.retrieve(L"C"));
  AttributeLink link;
  ASSERT_TRUE(link.setName(L"XLNK").ok());
  link.setLinkType(AttributeLink::FreeExpression);
  ZEL_ASSERT_OK(a.createAttributeLink(&link));
  ZEL_ASSERT_OK(link.setAttribute1(x.get()));
  ZEL_ASSERT_OK(link.setAttribute2(r1.get()));
  ZEL_ASSERT_OK(c.insertPostCascadeToBV(&b));
  ZEL_ASSERT_OK(connection()->commit());

  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"/b"}}) {
    const std::string folder = work("named" + std::to_string(options.size()));
    SCOPED_TRACE(folder);
    writeText(folder + "/EXPORT.LST", "<PROC>\nP\n");
    std::string out;
    ASSERT_EQ(rttest::exportFrom(db(), folder + "/EXPORT.LST", options, out), 0) << out;
    const auto blocks = exptest::readBlocks(folder + "/EXPORT.tag");
    const auto first = [&](const std::string& what, const std::string& line) {
      for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].what == what &&
            std::find(blocks[i].lines.begin(), blocks[i].lines.end(), line) != blocks[i].lines.end())
          return i;
      return blocks.size();
    };
    EXPECT_LT(first("TABLES", "    TABLES(EXTRA) "), first("ZELSAVU", "    NAME(A'('1')')"));
    EXPECT_LT(first("ZELSAVU", "    NAME(B)"),
              first("BVPARENT>ZELSAVU CONTAIN", "    TARGETKEY(NAME(B) )"));
    zeltest::ControlDatabase empty(engine(), "ZEL");
    importAll(empty, folder + "/EXPORT.tag", work("namedlogs" + std::to_string(options.size())));
  }
}

// Each switch has its effect through the program: /s brings the schedules,
// the step's schedule flag and the link object of its notified groups; /r
// leaves out the table of the source database, which the step's and the
// process's links still name; /b leaves out the child step and its
// process, which the parent's link still names.
TEST_P(RoundTripTest, SwitchesOfTheCommandLine) {
  buildSteps();
  if (HasFatalFailure()) return;
  struct Case {
    std::vector<std::string> options;
    size_t schedules;
    std::string hasSchedules;  // A(1)'s HASSCHED
    bool sourceTable;          // IN.RAW written in full
    bool child;                // B and its process R written
  };
  const std::vector<Case> cases = {
      {{}, 0, "<none>", true, true},
      {{"/s"}, 2, "Y", true, true},
      {{"/R"}, 0, "<none>", false, true},
      {{"/b"}, 0, "<none>", true, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    const std::string folder = work("switch" + std::to_string(i));
    writeText(folder + "/EXPORT.LST", "<PROC>\nP\n");
    std::string out;
    ASSERT_EQ(rttest::exportFrom(db(), folder + "/EXPORT.LST", c.options, out), 0) << out;
    // A(1)'s stored statement.
    EXPECT_EQ(tagtest::readFile(folder + "/EXPORT.1"), std::string("SEL\0ECT *", 9));
    const auto blocks = exptest::readBlocks(folder + "/EXPORT.tag");
    const auto named = [&](const std::string& what, const std::string& line) {
      return std::count_if(blocks.begin(), blocks.end(), [&](const exptest::Block& b) {
        return b.what == what &&
               std::find(b.lines.begin(), b.lines.end(), line) != b.lines.end();
      });
    };
    EXPECT_EQ(exptest::countOf(blocks, "ZELSCHED"), c.schedules);
    EXPECT_EQ(exptest::countOf(blocks, "BVNTFYSG"), c.schedules != 0 ? 1u : 0u);
    const exptest::Block* step = nullptr;
    for (const auto& b : blocks)
      if (b.what == "ZELSAVU" && b.value("NAME") == "A'('1')'") step = &b;
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->value("HASSCHED"), c.hasSchedules);

    EXPECT_EQ(named("TABLES", "    TABLES(RAW) "), c.sourceTable ? 1 : 0);
    const std::string rawKey = "    TARGETKEY(DBNAME(SRC'('1')') OWNER(IN) TABLES(RAW) )";
    EXPECT_EQ(named("BVINPTBL>TABLES CONTAIN", rawKey), 1);
    EXPECT_EQ(named("PROCESS>TABLES LINK", rawKey), 1);

    EXPECT_EQ(named("ZELSAVU", "    NAME(B)"), c.child ? 1 : 0);
    EXPECT_EQ(named("PROCESS", "    NAME(R)"), c.child ? 1 : 0);
    EXPECT_EQ(named("BVPARENT>ZELSAVU CONTAIN", "    TARGETKEY(NAME(B) )"), 1);
  }
}

// Names given twice, and a section given twice: each object is written
// once; every name gets its comment line.
TEST_P(RoundTripTest, NamedTwiceWrittenOnce) {
  buildSteps();
  if (HasFatalFailure()) return;
  const std::string folder = work("twice");
  writeText(folder + "/EXPORT.LST",
            "<IR>\nWH\nWH\n<PROC>\nP\nP\n<SCHEMA>\nSTAR\n<SCHEMA>\nSTAR\n<UDP>\nGRP\nGRP\n");
  std::string out;
  ASSERT_EQ(rttest::exportFrom(db(), folder + "/EXPORT.LST", {}, out), 0) << out;
  const std::string text = tagtest::readFile(folder + "/EXPORT.tag");
  const auto times = [&](const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line + "\n"); at != std::string::npos;
         at = text.find(line + "\n", at + 1))
      n += at == 0 || text[at - 1] == '\n' ? 1 : 0;
    return n;
  };
  const auto blocks = exptest::readBlocks(folder + "/EXPORT.tag");
  const auto named = [&](const std::string& what, const std::string& name) {
    return std::count_if(blocks.begin(), blocks.end(), [&](const exptest::Block& b) {
      return b.what == what && b.value("NAME") == name;
    });
  };
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"DATABASE", "WH", ":COMMENT. Exporting Database WH"},
      {"PROCESS", "P", ":COMMENT. Exporting Process P"},
      {"STARSCHM", "STAR", ":COMMENT. Exporting StarSchema STAR"},
      {"ZELUDPGR", "GRP", ":COMMENT. Exporting UDP group GRP"},
  };
  for (const auto& [type, name, comment] : cases) {
    EXPECT_EQ(named(type, name), 1) << type;
    EXPECT_EQ(times(comment), 2u) << comment;
  }
  EXPECT_EQ(times(":COMMENT. Start Star Schema export"), 2u);
}

// A process named after one that was written in full, statement side file
// and all, is not found: the feedback file and the exit status report it,
// and neither the tag file nor a side file keeps anything of the run.
TEST_P(RoundTripTest, FailedExportAfterStepsKeepsNothing) {
  buildSteps();
  if (HasFatalFailure()) return;
  const std::string folder = work("failed");
  writeText(folder + "/EXPORT.LST", "<PROC>\nP\nNOSUCH\n");
  std::string out;
  EXPECT_EQ(rttest::exportFrom(db(), folder + "/EXPORT.LST", {"feedback=" + folder + "/fb"}, out),
            program_exit_status(3142))
      << out;
  const std::string feedback = tagtest::readFile(folder + "/fb");
  EXPECT_NE(feedback.find(":RC.3142/"), std::string::npos) << feedback;
  const std::string text = tagtest::readFile(folder + "/EXPORT.tag");
  EXPECT_EQ(text.find("OBJINST"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(folder + "/EXPORT.1"));
}

// A run cut short after any checkpoint of an export whose foreign key
// refers to the primary key of a table written before it, and restarted
// there: the rows are those of an uninterrupted import (before, the restart
// failed with 13703, taking the key the part before it stored for a new one).
TEST_P(RoundTripTest, RestartAfterEachCheckpointGivesTheRowsOfOneRun) {
  wh = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  cust = makeTable(*wh, L"S", L"CUST");
  orders = makeTable(*wh, L"S", L"ORDERS");
  cid = makeColumn(*cust, L"CID", 1);
  auto oid = makeColumn(*orders, L"OID", 1);
  ocid = makeColumn(*orders, L"O_CID", 2);
  keyCustAndOrders(*oid);
  if (HasFatalFailure()) return;
  ZEL_ASSERT_OK(connection()->commit());

  const std::string folder = work("keys");
  writeText(folder + "/EXPORT.LST", "<IR>\nWH\n");
  std::string out;
  ASSERT_EQ(rttest::exportFrom(db(), folder + "/EXPORT.LST", {}, out), 0) << out;
  const std::string tag = folder + "/EXPORT.tag";
  const std::string text = tagtest::readFile(tag);
  zeltest::ControlDatabase whole(engine(), "ZEL");
  importAll(whole, tag, work("logs-whole"));
  if (HasFatalFailure()) return;
  const rttest::DbRows rows = rttest::rowsOf(whole);

  // The checkpoints' numbers and where their lines end; the part after the
  // last one is the export's trailer, which a file cut short keeps.
  const std::string mark = ":COMMIT.CHKPID(";
  std::vector<std::pair<std::string, size_t>> checkpoints;
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
    checkpoints.emplace_back(text.substr(at + mark.size(), text.find(')', at) - at - mark.size()),
                             text.find('\n', at) + 1);
  ASSERT_GE(checkpoints.size(), 3u) << text;
  const std::string trailer = text.substr(checkpoints.back().second);
  for (size_t i = 0; i + 1 < checkpoints.size(); ++i) {
    const std::string& number = checkpoints[i].first;
    SCOPED_TRACE("restart after " + number);
    const std::string cutFolder = work("cut" + number);
    writeText(cutFolder + "/CUT.tag", text.substr(0, checkpoints[i].second) + trailer);
    zeltest::ControlDatabase cut(engine(), "ZEL");
    importAll(cut, cutFolder + "/CUT.tag", cutFolder);
    if (HasFatalFailure()) return;
    cut.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
    ASSERT_EQ(rttest::importInto(cut, tag, cutFolder, out, number), 0)
        << out << tagtest::readFile(cutFolder + "/EXPORT.log");
    EXPECT_EQ(rttest::rowDifference(rows, rttest::rowsOf(cut)), "");
  }
}

ZEL_DB_TEST_SUITE(RoundTripTest);

}  // namespace
