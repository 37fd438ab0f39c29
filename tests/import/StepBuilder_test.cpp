// The import program on steps, in the layout the export writes, on both
// engines: a step with its databases, tables, side file, aliases, schedule
// and program instance, imported twice; the side file's name and length;
// relations a step refuses or passes over.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BuilderRunSupport.h"
#include "metadata/steps/DDDPBUSV.h"
#include "tag/PROGMAIN.h"

using namespace importtest;

namespace {

// Key lines and relations as the export writes them.
std::string block(const std::string& keyword, const std::string& lines) {
  return ":COMMENT.------------------------------\n:ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(" +
         keyword + ")\n:INSTANCE.\n" + lines;
}
std::string line(const std::string& parm) { return "    " + parm + "\n"; }
std::string lines(const std::vector<std::string>& parms) {
  std::string out;
  for (const std::string& p : parms) out += line(p);
  return out;
}
std::string rel(const std::string& st, const std::string& sk, const std::string& tt,
                const std::string& tk) {
  return ":COMMENT.------------------------------\n:ACTION.RELATION(ADD)\n"
         ":RELTYPE.TYPE(CONTAIN) SOURCETYPE(" + st + ") TARGETYPE(" + tt +
         ")\n:INSTANCE.\n    SOURCEKEY(" + sk + " )\n    TARGETKEY(" + tk + " )\n";
}

const std::string kSrc = "NAME(Src) DBNAME(SRCDB)";
const std::string kWhse = "NAME(Whse) DBNAME(WHDB)";
const std::string kOrders = "DBNAME(Src) OWNER(SALES) TABLES(ORDERS)";
const std::string kFact = "DBNAME(Whse) OWNER(WH) TABLES(FACT)";
const std::string kStep = "NAME(LOAD'('1')')";

// A database with one table of one column, and a checkpoint numbered
// `checkpoint`.
std::string database(const std::string& key, const std::string& wh, const std::string& tableKey,
                     const std::string& column, int checkpoint) {
  return block("DATABASE", lines({key, "DBTYPE(1) DBETYPE(1) ISWH(" + wh + ") USEODBC(N)"})) +
         block("TABLES", lines({tableKey, "TBLISBIN(N) TBLFTYPE(1) ZELDRATN(Y)"})) +
         rel("DATABASE", key, "TABLES", tableKey) +
         block("COLUMN", lines({tableKey + " COLUMNS(" + column + ")",
                                "NAME(" + column + ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(1)"})) +
         rel("TABLES", tableKey, "COLUMN", tableKey + " COLUMNS(" + column + ")") +
         ":COMMIT.CHKPID(" + std::to_string(checkpoint) + ")\n";
}

// The step's relation objects and their relations.
std::string stepLink(const std::string& keyword, const std::string& targetType,
                     const std::string& targetKey, bool withBlock = true,
                     const std::string& step = kStep) {
  return (withBlock ? block(keyword, line(step)) : std::string()) +
         rel("ZELSAVU", step, keyword, step) + rel(keyword, step, targetType, targetKey);
}

// Everything a step of the export brings: its databases and tables, its
// program with a parameter, the step with its side file, its links, an
// alias (and one named like the step, which is no alias), a schedule and
// its program instance with a parameter of its own.
// `side`: the statement's side-file parameters, ZELSQLEN(6) and ZELSQL
// naming `sideFile` when empty.
std::string stepFile(const std::string& sideFile, std::vector<std::string> side = {}) {
  if (side.empty()) side = {"ZELSQLEN(6)", "ZELSQL(" + sideFile + ")"};
  std::vector<std::string> stepLines = {
      kStep, "SHRTDESC(first step)", "ZELCMPOS(N)", "ZELRQSCH(N)", "ZELCONTA(Ann'('A')')",
      "ZELRTRYI(7)", "ZELRTRYC( 5)", "ZELSELGN(N)", "ZELSELST(SELECT SUM'('ID')' FROM SALES.ORDERS)",
      "ZELEXPOP(N)", "ZELBVTYP(2)", "ZELSQLW(1)", "ZELDIST(Y)", "ZELGROUP(N)", "ZELAVING(N)",
      "ZELRQDAT(2)", "ZELCOMIT(N)", "ZELCROWS(100)", "HASSCHED(Y)", "MULTDRFL(N)",
      "ZELSQLFR(SALES.ORDERS)"};
  stepLines.insert(stepLines.end(), side.begin(), side.end());
  const std::string sched = "NAME(Nightly) SCHTYPE(3) SCHTIME(2002-05-07-09:05:00.000000)";
  return ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n" +
         database(kSrc, "N", kOrders, "ID", 5) + database(kWhse, "Y", kFact, "AMOUNT", 10) +
         block("ZELPROGF", lines({"NAME(PROG1)", "PGMNAME(p1)", "PGMTYPE(1)"})) +
         block("ZELPARM", lines({"NAME(P1)", "PRMORDER(1)", "PRMDATA(v1)", "PRMTYPE(2)",
                                 "PRMID(0000000101)"})) +
         rel("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(0000000101)") +
         ":COMMIT.CHKPID(20)\n" +
         block("ZELSAVU", lines(stepLines)) +
         stepLink("BVTARIR", "DATABASE", kWhse, false) +
         stepLink("BVSRCIR", "DATABASE", kSrc, false) + stepLink("BVOUTTBL", "TABLES", kFact) +
         stepLink("BVINPTBL", "TABLES", kOrders) +
         block("ZELBVALI", lines({"NAME(LOAD_ALIAS)", "SHRTDESC(alias)"})) +
         rel("ZELSAVU", kStep, "ZELBVALI", "NAME(LOAD_ALIAS)") +
         block("ZELBVALI", line(kStep)) + rel("ZELSAVU", kStep, "ZELBVALI", kStep) +
         block("ZELAGGRF", line("PGMUNKEY(K1)")) +
         rel("ZELPROGF", "NAME(PROG1)", "ZELAGGRF", "PGMUNKEY(K1)") +
         rel("ZELSAVU", kStep, "ZELAGGRF", "PGMUNKEY(K1)") +
         block("ZELPARM", lines({"NAME(P2)", "PRMORDER(2)", "PRMDATA(v2)", "PRMTYPE(2)",
                                 "PRMID(0000000102)"})) +
         rel("ZELAGGRF", "PGMUNKEY(K1)", "ZELPARM", "PRMID(0000000102)") +
         block("ZELSCHED",
               lines({"NAME(Nightly)", "SCHTYPE(3)", "SCHDAYOW(0)", "SCHYEAR(2002)",
                      "SCHMONOY(05)", "SCHDAYOM(07)", "SCHHOUR(09)", "SCHMIN(05)", "SCHSEC(00)",
                      "SCHTIME(2002-05-07-09:05:00.000000)", "SCHFTYPE(1)", "SCHDATES(0)",
                      "SCHDAYS(0)", "SCHENDDY(0)", "SCHENDMN(0)", "SCHENDYR(1900)"})) +
         rel("ZELSAVU", kStep, "ZELSCHED", sched) + ":COMMIT.CHKPID(30)\n" +
         ":COMMENT. End of Tag file\n";
}

class StepImportTest : public BuilderRunTest {
 protected:
  // Rows of a relation that names the step, either way round.
  long long stepLinks(const wchar_t* relation) {
    return count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" r JOIN " +
                 table(L"BusinessView") +
                 L" b ON b.zelid IN (r.source_zelid, r.target_zelid) WHERE b.name = 'LOAD(1)' "
                 L"AND r.relation_name = '" + relation + L"'");
  }
  long long rows(const wchar_t* tableName) {
    return count(L"SELECT count(*) FROM " + table(tableName));
  }
  // What the control database holds of the step and its parts.
  std::vector<long long> snapshot() {
    std::vector<long long> out;
    for (const wchar_t* t : {L"BusinessView", L"BVAlias", L"BVSchedule", L"ProgFunc2", L"ProgParm",
                             L"DataResource", L"inforesource", L"RELATIONSHIP", L"BINARYDATA"})
      out.push_back(rows(t));
    for (const wchar_t* r :
         {L"BV_TO_TargetIR", L"BV_TO_SourceIR", L"BV_TO_Output_DR", L"BV_TO_Input_DR",
          L"BV_TO_BVAlias", L"BV_TO_Schedule", L"BV_TO_AggregFunc"})
      out.push_back(stepLinks(r));
    return out;
  }
};

// The same file twice gives the same rows: no failure on the links that are
// there already, no second schedule, the program instance and alias made
// anew.
TEST_P(StepImportTest, StepWithItsPartsImportedTwice) {
  writeText(file("step.1"), "SELECT");
  std::string rc;
  ASSERT_EQ(import("step", stepFile("1"), rc), 0) << log("step");
  const std::vector<long long> first = snapshot();

  BusinessView step;
  ZEL_ASSERT_OK(step.retrieve(L"LOAD(1)"));
  EXPECT_EQ(step.getShortDescription(), L"first step");
  EXPECT_EQ(step.contact, L"Ann(A)");
  EXPECT_EQ(step.atomic_flag, 1);
  EXPECT_EQ(step.BVRetryCount, 5);
  EXPECT_EQ(step.BVRetryIntrv, 7);
  EXPECT_EQ(step.selectDistinct, 1);
  EXPECT_EQ(step.commitRowCount, 100);
  KXRC read;
  EXPECT_EQ(step.selectStmt.getValue(read), L"SELECT SUM(ID) FROM SALES.ORDERS");
  EXPECT_EQ(step.fromPartOfSelect.getValue(read), L"SALES.ORDERS");
  ASSERT_EQ(step.BLOBDATA.getLength(read), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(step.BLOBDATA.getData(read)), 6), "SELECT");
  ZEL_EXPECT_OK(read);
  EXPECT_TRUE(connection()->rollback().ok());

  // One link each; the alias named like the step is none.
  for (long long n : std::vector<long long>(first.end() - 7, first.end())) EXPECT_EQ(n, 1);
  EXPECT_EQ(rows(L"BVAlias"), 1);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"BVSchedule") +
                  L" WHERE schedType = 3 AND year = 102 AND monthOfYear = 5 AND hour = 9 AND "
                  L"minute = 5 AND frequencyType = 1"),
            1);
  // The instance holds the parameter the file gives it, no copy of the
  // program's.
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" r JOIN " +
                  table(L"ProgParm") +
                  L" p ON p.zelid = r.target_zelid WHERE r.relation_name = "
                  L"'ProgParm_TOAggreFunc' AND p.name = 'P2'"),
            1);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                  L" WHERE relation_name = 'ProgParm_TOAggreFunc'"),
            1);

  writeText(file("again.1"), "SELECT");
  ASSERT_EQ(import("again", stepFile("1"), rc), 0) << log("again");
  EXPECT_EQ(snapshot(), first);
  EXPECT_EQ(log("again").find("again without parts"), std::string::npos) << log("again");

  // The step given with its description only loses its parts, and the run
  // names them.
  ASSERT_EQ(import("bare", tagFile(block("ZELSAVU", lines({kStep, "SHRTDESC(bare)"}))), rc), 0)
      << log("bare");
  EXPECT_EQ(stepLinks(L"BV_TO_Input_DR"), 0);
  EXPECT_NE(log("bare").find("The tag file defines the ZELSAVU object NAME(LOAD'('1')') again without "
                             "parts that it held, which are removed: 1 BVOUTTBL, 1 BVINPTBL, "
                             "1 ZELBVALI, 1 ZELBVMAP, 1 ZELAGGRF."),
            std::string::npos)
      << log("bare");
}

// A step imported again loses its maps first (the checkpoint generates
// them anew); when one cannot be deleted the import ends with that failure
// and commits nothing of the step, instead of reporting success over an
// old map and a changed set of links.
TEST_P(StepImportTest, AReimportEndsWhenAnOldPartCannotBeDeleted) {
  writeText(file("step.1"), "SELECT");
  std::string rc;
  ASSERT_EQ(import("step", stepFile("1"), rc), 0) << log("step");
  const std::vector<long long> first = snapshot();

  const KXSTRING maps = table(L"map");
  if (engine() == zeltest::Engine::PostgreSQL) {
    ZEL_ASSERT_OK(exec(L"CREATE FUNCTION keep_rows() RETURNS trigger AS $$ BEGIN RAISE "
                       L"EXCEPTION 'kept'; END $$ LANGUAGE plpgsql"));
    ZEL_ASSERT_OK(exec(L"CREATE TRIGGER keep_maps BEFORE DELETE ON " + maps +
                       L" FOR EACH ROW EXECUTE FUNCTION keep_rows()"));
  } else {
    ZEL_ASSERT_OK(exec(L"CREATE TRIGGER keep_maps BEFORE DELETE ON " + maps +
                       L" BEGIN SELECT RAISE(ABORT, 'kept'); END"));
  }
  ZEL_ASSERT_OK(connection()->commit());

  writeText(file("again.1"), "SELECT");
  EXPECT_NE(import("again", stepFile("1"), rc), 0) << log("again");
  EXPECT_NE(rc.rfind("0/", 0), 0u) << rc;
  EXPECT_EQ(snapshot(), first);
}

// The statement's side file: a number names a regular file beside the tag
// file, of exactly the announced length; any other name, a missing file or
// a link ends the import with 13001, one shorter or longer than announced
// (never taken in part) with 13257.
TEST_P(StepImportTest, SideFileNamedByItsNumberOnly) {
  std::filesystem::create_directories(file("side.1"));
  writeText(work_ + "/../outside", "SECRET");
  writeText(file("side.7"), "SELECT");
  writeText(file("side.8"), "SEL");
  writeText(file("side.3"), "SELECT 1 FROM SALES.ORDER");
  writeText(file("side.4"), "SELECTSELECT");
  writeText(file("side.5"), "SELECT ");
  struct Case {
    const char* number;
    int code;
  };
  std::filesystem::create_symlink(work_ + "/../outside", file("side.2"));
  // The number is read as every number: blanks around it allowed, anything
  // else or more than 32 bits refused.
  for (const Case& c : {Case{"7", 0}, Case{" 7 ", 0}, Case{"1/../../outside", 13241},
                        Case{"-7", 13001}, Case{"7x", 13241}, Case{"99999999999", 13241},
                        Case{"8", 13257}, Case{"9", 13001},
                        Case{"2", 13001}, Case{"3", 13257}, Case{"4", 13257},
                        Case{"5", 13257}}) {
    SCOPED_TRACE(c.number);
    std::string rc;
    import("side", stepFile(c.number), rc);
    EXPECT_EQ(rc.rfind(std::to_string(c.code) + "/", 0), 0u) << rc << log("side");
  }
}

// The order of the two parameters does not matter; half a reference, or a
// length that is not above 0, is refused naming both, and nothing of the
// step is stored.
TEST_P(StepImportTest, SideFileParametersInEitherOrder) {
  writeText(file("order.1"), "SELECT 1 + 1");
  struct Case {
    std::vector<std::string> parms;
    int code;
    long long statementBytes;
  };
  // The refusals first: the step's checkpoint is never committed.
  const Case cases[] = {
      {{"ZELSQL(1)"}, 13254, -1},
      {{"ZELSQL(1)", "ZELSQLEN(0)"}, 13255, -1},
      {{"ZELSQL(1)", "ZELSQLEN(-1)"}, 13255, -1},
      {{"ZELSQLEN(-2147483648)", "ZELSQL(1)"}, 13255, -1},
      {{"ZELSQLEN(12)"}, 13256, -1},
      {{"ZELSQLEN(13)", "ZELSQL(1)"}, 13257, -1},
      {{"ZELSQLEN(11)", "ZELSQL(1)"}, 13257, -1},
      // Refused before any file is looked at (side file 9 is missing).
      {{"ZELSQLEN(1000000001)", "ZELSQL(9)"}, 13278, -1},
      {{"ZELSQL(9)", "ZELSQLEN(2147483647)"}, 13278, -1},
      {{"ZELSQL(1)", "ZELSQLEN(12)"}, 0, 12},
      {{"ZELSQLEN(12)", "ZELSQL(1)"}, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parms.front() + " " + std::to_string(c.code));
    std::string rc;
    import("order", stepFile("", c.parms), rc);
    EXPECT_EQ(rc.rfind(std::to_string(c.code) + "/", 0), 0u) << rc << log("order");
    if (c.code == 13257) {
      EXPECT_NE(feedback("order").find("holds 12 bytes where " + c.parms.front().substr(9, 2) +
                                       " were announced"),
                std::string::npos)
          << feedback("order");
    }
    if (c.code == 13278) {
      EXPECT_NE(feedback("order").find("more than 1000000000 bytes"), std::string::npos);
    }
    if (c.code != 0) {
      EXPECT_EQ(rows(L"BINARYDATA"), 0);
      EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"BusinessView") +
                      L" WHERE name = 'LOAD(1)'"),
                0);
      continue;
    }
    BusinessView step;
    ZEL_ASSERT_OK(step.retrieve(L"LOAD(1)"));
    KXRC read;
    EXPECT_EQ(step.BLOBDATA.getLength(read), c.statementBytes);
    EXPECT_TRUE(connection()->rollback().ok());
  }
}

// Relations that a step refuses end the import with their message; those
// it passes over store nothing.
TEST_P(StepImportTest, RelationsAStepRefusesOrPassesOver) {
  BusinessView production;
  ZEL_ASSERT_OK(production.setName(L"PROD"));
  production.setStatus(BusinessView::Production);
  ZEL_ASSERT_OK(production.create(1));
  ZEL_ASSERT_OK(connection()->commit());

  const std::string head = ":DISKCNTL.SEQUENCE( 1,-)\n" + database(kSrc, "N", kOrders, "ID", 5) +
                           block("ZELSAVU", line("NAME(S)")) +
                           block("ZELSCGRP", line("NAME(G)"));
  struct Case {
    const char* name;
    std::string body;
    int code;
    const char* said = nullptr;  // in the log, where given
  };
  const std::vector<Case> cases = {
      {"to a table", rel("ZELSAVU", "NAME(S)", "TABLES", kOrders), 13227},
      {"to a column", rel("ZELSAVU", "NAME(S)", "COLUMN", kOrders + " COLUMNS(ID)"), 13227},
      {"to a security group", rel("ZELSAVU", "NAME(S)", "ZELSCGRP", "NAME(G)"), 0},
      {"to a security group that is nowhere", rel("ZELSAVU", "NAME(S)", "ZELSCGRP", "NAME(NOGROUP)"),
       13224},
      {"cascade to a table", stepLink("BVPOSTBV", "TABLES", kOrders, true, "NAME(S)"), 0},
      {"alias never defined", rel("ZELSAVU", "NAME(S)", "ZELBVALI", "NAME(A)"), 13230},
      // The link of an owner to its relation object makes nothing, but it
      // names one owner on both sides, and one that is somewhere.
      {"to its relation object under another name", rel("ZELSAVU", "NAME(S)", "BVINPTBL", "NAME(T)"),
       13296},
      {"a step that is nowhere to its relation object",
       rel("ZELSAVU", "NAME(NOSTEP)", "BVINPTBL", "NAME(NOSTEP)"), 13224},
      {"a group to a step's relation object", rel("ZELSCGRP", "NAME(G)", "BVOUTTBL", "NAME(S)"),
       13227},
      // A step in production is not imported again.
      {"production step", block("ZELSAVU", line("NAME(PROD)")), 13237,
       "The ZELSAVU object NAME(PROD) is in test or production"},
      // Nor does it take a new attribute link, though the link's own
      // tagset stored it before the relation.
      {"link to a production step",
       block("ZELATLNK", line("ATLDIRID(0000000801) NAME(J1) ATLTYPE(0) ATLOPRX(=)")) +
           rel("ZELSAVU", "NAME(PROD)", "ZELATLNK", "ATLDIRID(0000000801)"),
       3705},
  };
  auto linksOfS = [this] {
    return count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" r JOIN " +
                 table(L"BusinessView") +
                 L" b ON b.zelid IN (r.source_zelid, r.target_zelid) WHERE b.name = 'S'");
  };
  std::string rc;
  ASSERT_EQ(import("head", head + ":COMMIT.CHKPID(20)\n", rc), 0) << log("head");
  const long long before = linksOfS();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    import("refused", head + c.body + ":COMMIT.CHKPID(20)\n", rc);
    EXPECT_EQ(rc.rfind(std::to_string(c.code) + "/", 0), 0u) << rc << log("refused");
    if (c.said != nullptr) {
      EXPECT_NE(log("refused").find(c.said), std::string::npos) << log("refused");
    }
    EXPECT_EQ(linksOfS(), before);
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                    L" WHERE relation_name = 'BV_TO_AttLink_Rel'"),
              0);
  }
}

// A relation that changes a step after the checkpoint of its definition is
// checked at the next checkpoint as one in the step's own would be: a
// schedule of a step whose target table is transient, a target database
// that is no warehouse. Before, such a step was stored and its every later
// import (its export's own file included) was refused.
TEST_P(StepImportTest, LaterRelationsAreCheckedAsTheStepsOwn) {
  const std::string tmp = "DBNAME(Whse) OWNER(WH) TABLES(TMP)";
  const std::string sched = "NAME(N) SCHTYPE(3) SCHTIME(2002-05-07-09:05:00.000000)";
  const std::string head =
      ":DISKCNTL.SEQUENCE( 1,-)\n" + database(kSrc, "N", kOrders, "ID", 5) +
      database(kWhse, "Y", kFact, "AMOUNT", 10) +
      block("TABLES", lines({tmp, "TBLISBIN(N) TBLFTYPE(1) ZELDRATN(N)"})) +
      rel("DATABASE", kWhse, "TABLES", tmp) + block("ZELSAVU", line("NAME(S) ZELBVTYP(2)")) +
      stepLink("BVOUTTBL", "TABLES", tmp, true, "NAME(S)");
  struct Case {
    const char* name;
    std::string body;
    int code;
  };
  const std::vector<Case> cases = {
      {"schedule on a transient target",
       block("ZELSCHED", lines({"NAME(N)", "SCHTYPE(3)", "SCHYEAR(2002)", "SCHMONOY(5)",
                                "SCHDAYOM(7)", "SCHHOUR(9)", "SCHMIN(5)", "SCHSEC(0)",
                                "SCHTIME(2002-05-07-09:05:00.000000)"})) +
           rel("ZELSAVU", "NAME(S)", "ZELSCHED", sched),
       3726},
      {"target database no warehouse", stepLink("BVTARIR", "DATABASE", kSrc, false, "NAME(S)"),
       3301},
  };
  for (const Case& c : cases) {
    for (const char* where : {":COMMIT.CHKPID(30)\n", ""}) {
      SCOPED_TRACE(std::string(c.name) + (*where != 0 ? " after the step's checkpoint" : ""));
      std::string rc;
      import("later", head + where + c.body + ":COMMIT.CHKPID(40)\n", rc);
      EXPECT_EQ(rc.rfind(std::to_string(c.code) + "/", 0), 0u) << rc << log("later");
      EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" r JOIN " +
                      table(L"BusinessView") +
                      L" b ON b.zelid = r.source_zelid WHERE b.name = 'S' AND "
                      L"r.relation_name IN ('BV_TO_Schedule', 'BV_TO_TargetIR')"),
                0);
    }
  }
}

// A step's composite flag is what the file gives (ZELCMPOS), on its insert
// and on every later update alike: imported again, the same file leaves the
// flag as the first import stored it, whether the step's databases would
// make it atomic or not, and whether a checkpoint stands between the step
// and its links or not.
TEST_P(StepImportTest, CompositeFlagAsGivenOnInsertAndUpdate) {
  struct Case {
    const char* flag;
    const std::string& source;  // the step's source database; Whse is its target
    const char* atomic;         // atomic_flag stored
    bool linked = true;         // the file links the step to its databases
  };
  const Case cases[] = {
      {"Y", kSrc, "0"},   // databases that would make it atomic
      {"N", kWhse, "1"},  // one database, which would make it composite
      {"", kSrc, "1"},    // none given: what its databases make
      {"", kWhse, "1", false},  // nor any database: atomic from its insert on
  };
  for (const Case& c : cases) {
    for (const char* between : {"", ":COMMIT.CHKPID(20)\n"}) {
      const std::string name =
          std::string("S") + c.flag + (c.linked ? "" : "U") + (*between != 0 ? "C" : "");
      SCOPED_TRACE(name);
      const std::string step = "NAME(" + name + ")";
      const std::string file =
          ":DISKCNTL.SEQUENCE( 1,-)\n" + database(kSrc, "N", kOrders, "ID", 5) +
          database(kWhse, "Y", kFact, "AMOUNT", 10) +
          block("ZELSAVU", lines({step, "ZELBVTYP(2)",
                                  *c.flag ? std::string("ZELCMPOS(") + c.flag + ")" : ""})) +
          between +
          (c.linked ? stepLink("BVSRCIR", "DATABASE", c.source, true, step) +
                          stepLink("BVTARIR", "DATABASE", kWhse, true, step)
                    : std::string()) +
          ":COMMIT.CHKPID(30)\n";
      for (const char* run : {"first", "second", "third"}) {
        std::string rc;
        ASSERT_EQ(import("flag" + name + run, file, rc), 0) << log("flag" + name + run);
        EXPECT_EQ(text(L"SELECT atomic_flag FROM " + table(L"BusinessView") + L" WHERE name = '" +
                       kx::fromUtf8(name) + L"'"),
                  c.atomic)
            << run;
      }
    }
  }
}

// A link between two steps that is there already when the file gives it is
// kept, as every other relation is: the child link that a step reading
// another's target got from the import itself, and a cascade given twice.
TEST_P(StepImportTest, StepLinksThereAlreadyAreKept) {
  const std::string tmp = "DBNAME(Whse) OWNER(WH) TABLES(TMP)";
  const std::string file =
      ":DISKCNTL.SEQUENCE( 1,-)\n" + database(kSrc, "N", kOrders, "ID", 5) +
      database(kWhse, "Y", kFact, "AMOUNT", 10) +
      block("TABLES", lines({tmp, "TBLISBIN(N) TBLFTYPE(1) ZELDRATN(N)"})) +
      rel("DATABASE", kWhse, "TABLES", tmp) + block("ZELSAVU", line("NAME(W) ZELBVTYP(2)")) +
      stepLink("BVOUTTBL", "TABLES", tmp, true, "NAME(W)") +
      block("ZELSAVU", line("NAME(R) ZELBVTYP(2)")) +
      stepLink("BVINPTBL", "TABLES", tmp, true, "NAME(R)") + ":COMMIT.CHKPID(20)\n" +
      stepLink("BVPARENT", "ZELSAVU", "NAME(W)", true, "NAME(R)") +
      stepLink("BVPOSTBV", "ZELSAVU", "NAME(W)", true, "NAME(R)") +
      stepLink("BVPOSTBV", "ZELSAVU", "NAME(W)", true, "NAME(R)") +
      stepLink("BVFAILBV", "ZELSAVU", "NAME(W)", true, "NAME(R)") +
      stepLink("BVFAILBV", "ZELSAVU", "NAME(W)", true, "NAME(R)") + ":COMMIT.CHKPID(30)\n";
  for (const char* run : {"first", "again"}) {
    SCOPED_TRACE(run);
    std::string rc;
    EXPECT_EQ(import(run, file, rc), 0) << rc << log(run);
    for (const wchar_t* relation :
         {L"BV_TO_ChildBV", L"BV_POSTCASCADE_TO_BV", L"BV_POSTCAS_TO_BVFAIL"})
      EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                      L" WHERE relation_name = '" + relation + L"'"),
                1)
          << kx::toUtf8(relation);
  }
}

// A step that reads a table has the steps that write it as children,
// whichever of the two relations the file gives first; the same file again
// leaves the same links.
TEST_P(StepImportTest, ReaderHasTheWriterAsChildInEitherOrder) {
  std::string file = ":DISKCNTL.SEQUENCE( 1,-)\n" + database(kSrc, "N", kOrders, "ID", 5) +
                     database(kWhse, "Y", kFact, "AMOUNT", 10);
  struct Order {
    const char* reader;
    const char* writer;
    bool readerFirst;
  };
  const Order orders[] = {{"R1", "W1", false}, {"R2", "W2", true}};
  for (const Order& o : orders) {
    const std::string tmp = std::string("DBNAME(Whse) OWNER(WH) TABLES(T") + o.reader + ")";
    const std::string reader = std::string("NAME(") + o.reader + ")";
    const std::string writer = std::string("NAME(") + o.writer + ")";
    const std::string reads = block("ZELSAVU", line(reader + " ZELBVTYP(2)")) +
                              stepLink("BVINPTBL", "TABLES", tmp, true, reader);
    const std::string writes = block("ZELSAVU", line(writer + " ZELBVTYP(2)")) +
                               stepLink("BVOUTTBL", "TABLES", tmp, true, writer);
    file += block("TABLES", lines({tmp, "TBLISBIN(N) TBLFTYPE(1) ZELDRATN(N)"})) +
            rel("DATABASE", kWhse, "TABLES", tmp) + (o.readerFirst ? reads + writes : writes + reads);
  }
  file += ":COMMIT.CHKPID(20)\n";
  for (const char* run : {"first", "again"}) {
    SCOPED_TRACE(run);
    std::string rc;
    ASSERT_EQ(import(run, file, rc), 0) << rc << log(run);
    for (const Order& o : orders)
      EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" r JOIN " +
                      table(L"BusinessView") + L" s ON s.zelid = r.source_zelid JOIN " +
                      table(L"BusinessView") + L" t ON t.zelid = r.target_zelid WHERE " +
                      L"r.relation_name = 'BV_TO_ChildBV' AND s.name = '" +
                      kx::fromUtf8(o.reader) + L"' AND t.name = '" + kx::fromUtf8(o.writer) + L"'"),
                1)
          << o.reader;
  }
}

ZEL_DB_TEST_SUITE(StepImportTest);

}  // namespace
