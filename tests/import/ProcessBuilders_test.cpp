// The import program on processes and subject areas: their properties, their
// links to tables, security groups, steps and schedules, the steps a process
// starts after it has run, and a step put straight into a subject area.
#include <gtest/gtest.h>

#include "BuilderRunSupport.h"
#include "tag/PROGMAIN.h"

using namespace importtest;

namespace {

const std::string kProcessDb = "NAME(Shop)";
const std::string kDbProps = "DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)";

std::string processTableKey(const std::string& table) {
  return "DBNAME(Shop) OWNER(SALES) TABLES(" + table + ")";
}

// The database with its tables, as the export writes them.
std::string tables(const std::vector<std::string>& names) {
  std::string out = objinst("DATABASE", kProcessDb + " " + kDbProps);
  for (const std::string& t : names)
    out += objinst("TABLES",
                   processTableKey(t) + " NAME(SALES." + t + ") TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)") +
           relation("DATABASE", kProcessDb, "TABLES", processTableKey(t));
  return out;
}

class ProcessImportTest : public BuilderRunTest {
 protected:
  std::string column(const wchar_t* table, const wchar_t* column, const wchar_t* name) {
    return text(L"SELECT " + KXSTRING(column) + L" FROM " + this->table(table) +
                L" WHERE name = '" + name + L"'");
  }
  // The tables of the process, by table name, in name order.
  std::string processTables(const KXSTRING& process) {
    std::string out;
    for (const wchar_t* t : {L"T1", L"T2", L"T3"}) {
      const long long n = count(
          L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" r, " + table(L"Process") +
          L" p, " + table(L"DataResource") + L" d WHERE r.relation_name = 'Process_TO_DR' AND "
          L"r.source_zelid = p.zelid AND r.target_zelid = d.zelid AND p.name = '" + process +
          L"' AND d.largeTableName = '" + t + L"'");
      if (n == 1) out += (out.empty() ? "" : " ") + kx::toUtf8(t);
    }
    return out;
  }
  // The long text of an object, by the text's key.
  std::string longText(const wchar_t* table, const wchar_t* key, const wchar_t* name) {
    return text(L"SELECT s.text FROM " + this->table(L"ZELSTRINGS") + L" s, " +
                this->table(table) + L" o WHERE s.name = '" + key +
                L"' AND s.zelid = o.zelid AND o.name = '" + name + L"'");
  }
};

// Properties as written (parentheses unquoted, a number read as atol, empty
// descriptions not applied) and the links of a subject area and a process;
// a second file updates them, and a link given again is no failure.
TEST_P(ProcessImportTest, PropertiesAndLinks) {
  const std::string body =
      tables({"T1", "T2"}) + objinst("ZELSCGRP", "NAME(G1)") +
      objinst("INFOGRPS",
              "NAME(Area'('1')') SHRTDESC(area) LONGDESC(area text) CONTACT(c'('a')')") +
      relation("INFOGRPS", "NAME(Area'('1')')", "ZELSCGRP", "NAME(G1)") +
      objinst("PROCESS",
              "NAME(P'('1')') SHRTDESC(s'('1')') LONGDESC(l'('1')') CONTACT(me) PRCTYPE( 7)") +
      relation("INFOGRPS", "NAME(Area'('1')')", "PROCESS", "NAME(P'('1')')") +
      relation("PROCESS", "NAME(P'('1')')", "ZELSCGRP", "NAME(G1)") +
      relation("PROCESS", "NAME(P'('1')')", "TABLES", processTableKey("T1")) +
      relation("PROCESS", "NAME(P'('1')')", "TABLES", processTableKey("T2")) +
      relation("PROCESS", "NAME(P'('1')')", "TABLES", processTableKey("T1"));
  std::string rc;
  ASSERT_EQ(import("proc", tagFile(body), rc), 0) << log("proc");

  struct Expect {
    const wchar_t* table;
    const wchar_t* column;
    const wchar_t* name;
    const char* value;
  };
  const Expect first[] = {
      {L"Process", L"short_description", L"P(1)", "s(1)"},
      {L"Process", L"contact", L"P(1)", "me"},
      {L"Process", L"processType", L"P(1)", "7"},
      {L"Subject", L"short_description", L"Area(1)", "area"},
      {L"Subject", L"contact", L"Area(1)", "c(a)"},
  };
  for (const Expect& e : first)
    EXPECT_EQ(column(e.table, e.column, e.name), e.value) << kx::toUtf8(e.column);
  EXPECT_EQ(longText(L"Process", L"ProcessDesc", L"P(1)"), "l(1)");
  EXPECT_EQ(longText(L"Subject", L"COLDesc", L"Area(1)"), "area text");
  EXPECT_EQ(links(L"COLL_TO_Process", L"Subject", L"Area(1)", L"Process", L"P(1)"), 1);
  EXPECT_EQ(links(L"COLL_TO_SG", L"Subject", L"Area(1)", L"SecurityGroup", L"G1"), 1);
  EXPECT_EQ(links(L"Process_TO_SG", L"Process", L"P(1)", L"SecurityGroup", L"G1"), 1);
  EXPECT_EQ(processTables(L"P(1)"), "T1 T2");

  // The same file again changes nothing; then a file with new values and
  // empty descriptions updates what it gives.
  ASSERT_EQ(import("proc2", tagFile(body), rc), 0) << log("proc2");
  EXPECT_EQ(processTables(L"P(1)"), "T1 T2");
  EXPECT_EQ(links(L"Process_TO_SG", L"Process", L"P(1)", L"SecurityGroup", L"G1"), 1);
  ASSERT_EQ(import("proc3",
                   tagFile(objinst("PROCESS", "NAME(P'('1')') SHRTDESC() LONGDESC() CONTACT(you)") +
                           objinst("INFOGRPS", "NAME(Area'('1')') CONTACT()")),
                   rc),
            0)
      << log("proc3");
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Process")), 1);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Subject")), 1);
  EXPECT_EQ(column(L"Process", L"contact", L"P(1)"), "you");
  EXPECT_EQ(column(L"Process", L"short_description", L"P(1)"), "s(1)");
  EXPECT_EQ(longText(L"Process", L"ProcessDesc", L"P(1)"), "l(1)");
  EXPECT_EQ(column(L"Subject", L"contact", L"Area(1)"), "");
}

// A failure or warning names the tag file line of the parameter it is
// about, or of the key of the object being stored or linked, not the line
// of its tagset's ACTION tag (lines 1 and 2 are the file's header, 3 to 6
// a tagset's comment, ACTION, OBJECT and INSTANCE tags).
TEST_P(ProcessImportTest, MessagesNameTheLineOfTheirParameter) {
  struct Case {
    const char* name;
    std::string body;
    int code;
    std::string message;  // how the feedback file's message begins
  };
  const std::vector<Case> cases = {
      {"long", objinst("PROCESS", "NAME(P2)\n    SHRTDESC(a)\n    CONTACT(" +
                                      std::string(65, 'c') + ")"),
       3110, "Line 9 of the tag file: The value of CONTACT of the PROCESS object NAME(P2)"},
      {"number", objinst("PROCESS", "NAME(P2)\n    PRCTYPE(99999999999)"), 13241,
       "Line 8 of the tag file: "},
      // A relation's partner that is nowhere: the line of its key.
      {"target", objinst("PROCESS", "NAME(P1)") + relation("PROCESS", "NAME(P1)", "ZELSCGRP", "NAME(G9)"),
       13224, "Line 13 of the tag file: The ZELSCGRP object NAME(G9)"},
      {"source", objinst("ZELSCGRP", "NAME(G1)") + relation("PROCESS", "NAME(P9)", "ZELSCGRP", "NAME(G1)"),
       13224, "Line 12 of the tag file: The PROCESS object NAME(P9)"},
      // An object given twice: the line of the second one's key.
      {"twice", objinst("PROCESS", "NAME(P1)") + objinst("PROCESS", "SHRTDESC(b)\n    NAME(P1)"),
       13238, "Line 13 of the tag file: The PROCESS object NAME(P1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rc;
    EXPECT_EQ(import(c.name, tagFile(c.body), rc), c.code == 13238 ? 0 : program_exit_status(c.code))
        << log(c.name);
    EXPECT_EQ(rc.rfind(std::to_string(c.code) + "/", 0), 0u) << rc;
    const std::string fb = feedback(c.name);
    EXPECT_NE(fb.find(":MESSAGE." + c.message), std::string::npos) << fb;
  }
}

// A relation to a target type that the source does not take ends the
// import with 13227 naming both classes; a partner that is nowhere with
// 13224 naming it; a value over its limit with 3110.
TEST_P(ProcessImportTest, Refusals) {
  const std::string objects =
      tables({"T1"}) +
      objinst("COLUMN", processTableKey("T1") + " COLUMNS(C1) NAME(C1) DATATYPE(INTEGER) "
                                         "NATIVEDT(INTEGER) LENGTH(10) POSNO(1)") +
      relation("TABLES", processTableKey("T1"), "COLUMN", processTableKey("T1") + " COLUMNS(C1)") +
      objinst("PROCESS", "NAME(P1)") + objinst("INFOGRPS", "NAME(A1)");
  struct Case {
    const char* name;
    std::string tail;
    int code;
    std::string text;  // what the feedback file's message says, where given
  };
  const std::string longContact(65, 'c');
  std::string wideContact = "x";
  for (int i = 0; i < 32; ++i) wideContact += "\xc3\xa9";  // 32 two-byte characters
  const auto repeated = [](const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
  };
  // A key too long for its column: within its characters, over its bytes.
  const std::string longOwner(129, 'o'), wideOwner = repeated("\xc3\xa9", 65);
  const std::string longTable(256, 't'), wideTable = repeated("\xc3\x9c", 128);
  const std::string longColumn(129, 'c'), wideColumn = repeated("\xc3\x9c", 65);
  const auto ownerCase = [&](const char* name, const std::string& owner,
                             const std::string& length) {
    return Case{name, objinst("TABLES", "DBNAME(Shop) OWNER(" + owner + ") TABLES(T5)"), 3110,
                "The value of OWNER of the TABLES object DBNAME(Shop) OWNER(" + owner +
                    ") TABLES(T5) is too long (" + length + ")"};
  };
  const auto tableCase = [&](const char* name, const std::string& table,
                             const std::string& length) {
    return Case{name, objinst("TABLES", processTableKey(table)), 3110,
                "The value of TABLES of the TABLES object " + processTableKey(table) + " is too long (" +
                    length + ")"};
  };
  const auto columnCase = [&](const char* name, const std::string& column,
                              const std::string& length) {
    const std::string key = processTableKey("T1") + " COLUMNS(" + column + ")";
    return Case{name, objinst("COLUMN", key + " DATATYPE(INTEGER) NATIVEDT(INTEGER) POSNO(2)"),
                3110, "The value of COLUMNS of the COLUMN object " + key + " is too long (" +
                          length + ")"};
  };
  const std::vector<Case> cases = {
      // A table's or column's key is named by its tag word, not by the
      // column of the control database that holds it.
      ownerCase("owner", longOwner, "129 characters; at most 128 characters"),
      ownerCase("wide owner", wideOwner, "130 bytes (65 characters); at most 128 bytes"),
      tableCase("table", longTable, "256 characters; at most 255 characters"),
      tableCase("wide table", wideTable, "256 bytes (128 characters); at most 255 bytes"),
      columnCase("column", longColumn, "129 bytes; at most 128 bytes"),
      columnCase("wide column", wideColumn, "130 bytes (65 characters); at most 128 bytes"),
      {"proccol", relation("PROCESS", "NAME(P1)", "COLUMN", processTableKey("T1") + " COLUMNS(C1)"),
       13227, "A PROCESS object cannot be related to a COLUMN object."},
      {"subjtab", relation("INFOGRPS", "NAME(A1)", "TABLES", processTableKey("T1")), 13227,
       "A INFOGRPS object cannot be related to a TABLES object."},
      {"subjdb", relation("INFOGRPS", "NAME(A1)", "DATABASE", kProcessDb), 13227,
       "A INFOGRPS object cannot be related to a DATABASE object."},
      // A partner only referred to, and not in the control database, is the
      // object named, not the process or subject area that refers to it.
      {"undeftable", relation("PROCESS", "NAME(P1)", "TABLES", processTableKey("T9")), 13224,
       "The TABLES object DBNAME(Shop) OWNER(SALES) TABLES(T9) is referred to but neither "
       "defined in the tag file nor found in the control database."},
      {"undefgroup", relation("PROCESS", "NAME(P1)", "ZELSCGRP", "NAME(G9)"), 13224,
       "The ZELSCGRP object NAME(G9) is referred to but neither"},
      {"undefprocess", relation("INFOGRPS", "NAME(A1)", "PROCESS", "NAME(P9)"), 13224,
       "The PROCESS object NAME(P9) is referred to but neither"},
      // A value too long for its column is named in the tag file's words:
      // the parameter, the object's keyword and key, the value's length as
      // written against the limit and its unit, the value's start; a
      // connect string's password never (it still counts in the length).
      {"contact", objinst("PROCESS", "NAME(P2) CONTACT(" + longContact + ")"), 3110,
       "The value of CONTACT of the PROCESS object NAME(P2) is too long (65 bytes; at most 64 "
       "bytes): " + std::string(64, 'c') + "...\n"},
      {"subjcontact", objinst("INFOGRPS", "NAME(A2) CONTACT(" + longContact + ")"), 3110,
       "The value of CONTACT of the INFOGRPS object NAME(A2) is too long (65 bytes; at most 64 "
       "bytes): " + std::string(64, 'c') + "...\n"},
      {"wide", objinst("PROCESS", "NAME(P3) CONTACT(" + wideContact + ")"), 3110,
       "The value of CONTACT of the PROCESS object NAME(P3) is too long (65 bytes (33 "
       "characters); at most 64 bytes): "},
      {"connect", objinst("DATABASE", "NAME(S2) ODBCSTR(DSN=x;PWD=Sekret99;" +
                                          std::string(250, 'y') + ")"),
       3110, "The value of ODBCSTR of the DATABASE object NAME(S2) is too long (269 bytes; at most "
             "254 bytes): DSN=x;PWD=;yyy"},
      // A value longer than any column is read only in part, and told with
      // its whole length.
      {"huge", objinst("PROCESS", "NAME(P3) CONTACT(" + std::string(600000, 'h') + ")"), 3110,
       "The value of CONTACT of the PROCESS object NAME(P3) is too long (600000 characters; at "
       "most 64 bytes): " +
           std::string(64, 'h') + "...\n"},
      // Its quoted parentheses count as one character each, in the part
      // kept as in the rest.
      {"huge quoted",
       objinst("PROCESS", "NAME(P3) CONTACT(" +
                              [] {
                                std::string quoted;
                                for (int i = 0; i < 200000; ++i) quoted += "'('";
                                return quoted;
                              }() +
                              ")"),
       3110,
       "The value of CONTACT of the PROCESS object NAME(P3) is too long (200000 characters; at "
       "most 64 bytes): " +
           std::string(64, '(') + "...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rc;
    EXPECT_EQ(import(c.name, tagFile(objects + c.tail), rc), program_exit_status(c.code))
        << log(c.name);
    EXPECT_EQ(rc.rfind(std::to_string(c.code) + "/", 0), 0u) << rc;
    if (!c.text.empty()) {
      EXPECT_NE(feedback(c.name).find(c.text), std::string::npos) << feedback(c.name);
    }
    EXPECT_EQ(feedback(c.name).find("Sekret99"), std::string::npos) << feedback(c.name);
    EXPECT_EQ(log(c.name).find("Sekret99"), std::string::npos) << log(c.name);
    EXPECT_EQ(log(c.name).find(std::string(600000, 'h')), std::string::npos);
  }
  // Nothing of a failed run stays.
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Process")), 0);
}

// A step link given by a relation keyword: the relation object, its
// relation from the step and the one to the target.
std::string stepVia(const std::string& step, const std::string& keyword,
                    const std::string& targetType, const std::string& target) {
  return objinst(keyword, step) + relation("ZELSAVU", step, keyword, step) +
         relation(keyword, step, targetType, target);
}

// A step placed in a subject area, and so in a process, hands the
// target-table properties it holds to the table of its BVOUTTBL link; the
// table of a step of no process keeps its own.
TEST_P(ProcessImportTest, TargetPropertiesMoveToTheTableOfAStepInAProcess) {
  const std::string held = " ZELDRATN(Y) ZELMAXED(7) ZELCRTAR(N) ZELGRANT(N)";
  const std::string body =
      tables({"T1", "T2"}) + objinst("INFOGRPS", "NAME(A1)") +
      objinst("ZELSAVU", "NAME(PLACED)" + held) +
      relation("INFOGRPS", "NAME(A1)", "ZELSAVU", "NAME(PLACED)") +
      stepVia("NAME(PLACED)", "BVOUTTBL", "TABLES", processTableKey("T1")) +
      objinst("ZELSAVU", "NAME(LOOSE)" + held) +
      stepVia("NAME(LOOSE)", "BVOUTTBL", "TABLES", processTableKey("T2"));
  std::string rc;
  ASSERT_EQ(import("moved", tagFile(body), rc), 0) << log("moved");
  struct Case {
    const wchar_t* table;
    const char* held;
  };
  for (const Case& c : {Case{L"T1", "1 7 0 0"}, Case{L"T2", "0 0 1 1"}}) {
    EXPECT_EQ(text(L"SELECT persistentFlag || ' ' || max_editions || ' ' || createTarTab || ' ' "
                   L"|| grantToPublic FROM " + table(L"DataResource") +
                   L" WHERE largeTableName = '" + c.table + L"'"),
              c.held)
        << kx::toUtf8(c.table);
  }
}

// Steps put straight into subject areas: a step without a process gets a new
// one with the subject area's security groups, the next step of that
// subject area joins it, a step with a process keeps it and passes it on;
// the steps' tables join the process. The steps a process starts after it
// has run or failed. The same file again makes no second process.
TEST_P(ProcessImportTest, StepsOfSubjectAreasAndCascades) {
  const std::string body =
      tables({"T1", "T2", "T3"}) + objinst("ZELSCGRP", "NAME(G1)") +
      objinst("ZELSCGRP", "NAME(G2)") + objinst("INFOGRPS", "NAME(A1)") +
      relation("INFOGRPS", "NAME(A1)", "ZELSCGRP", "NAME(G1)") +
      objinst("ZELSAVU", "NAME(S1)") + stepVia("NAME(S1)", "BVOUTTBL", "TABLES", processTableKey("T1")) +
      stepVia("NAME(S1)", "BVINPTBL", "TABLES", processTableKey("T2")) +
      objinst("ZELSAVU", "NAME(S2)") + stepVia("NAME(S2)", "BVOUTTBL", "TABLES", processTableKey("T3")) +
      relation("INFOGRPS", "NAME(A1)", "ZELSAVU", "NAME(S1)") +
      relation("INFOGRPS", "NAME(A1)", "ZELSAVU", "NAME(S2)") +
      relation("INFOGRPS", "NAME(A1)", "ZELSCGRP", "NAME(G2)") +
      objinst("PROCESS", "NAME(P9)") + objinst("ZELSAVU", "NAME(S3)") +
      objinst("ZELSAVU", "NAME(S4)") + relation("PROCESS", "NAME(P9)", "ZELSAVU", "NAME(S3)") +
      objinst("INFOGRPS", "NAME(A2)") + relation("INFOGRPS", "NAME(A2)", "ZELSAVU", "NAME(S3)") +
      relation("INFOGRPS", "NAME(A2)", "ZELSAVU", "NAME(S4)") +
      objinst("PRPOSTBV", "NAME(P9)") + relation("PROCESS", "NAME(P9)", "PRPOSTBV", "NAME(P9)") +
      relation("PRPOSTBV", "NAME(P9)", "ZELSAVU", "NAME(S1)") +
      relation("PRPOSTBV", "NAME(P9)", "TABLES", processTableKey("T1")) +
      relation("PRFAILBV", "NAME(P9)", "ZELSAVU", "NAME(S2)") +
      relation("PRPOSTBV", "NAME(P9)", "ZELSAVU", "NAME(S3)") +
      relation("PRFAILBV", "NAME(P9)", "ZELSAVU", "NAME(S3)");
  std::string rc;
  ASSERT_EQ(import("subj", tagFile(body), rc), 0) << rc << log("subj");

  const std::string madeName =
      text(L"SELECT name FROM " + table(L"Process") + L" WHERE name <> 'P9'");
  ASSERT_NE(madeName, "-");
  const KXSTRING p = kx::fromUtf8(madeName);
  auto checkRows = [&] {
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Process")), 2);
    struct Link {
      const wchar_t* relation;
      const wchar_t* table;
      const wchar_t* name;
      const wchar_t* process;
      long long rows;
    };
    const Link expected[] = {
        {L"COLL_TO_Process", L"Subject", L"A1", p.c_str(), 1},
        {L"Process_TO_SG", L"SecurityGroup", L"G1", p.c_str(), 1},
        {L"Process_TO_SG", L"SecurityGroup", L"G2", p.c_str(), 1},
        {L"Process_TO_BV", L"BusinessView", L"S1", p.c_str(), 1},
        {L"Process_TO_BV", L"BusinessView", L"S2", p.c_str(), 1},
        // A step with a process of its own keeps it; the next step joins it.
        {L"Process_TO_BV", L"BusinessView", L"S3", L"P9", 1},
        {L"Process_TO_BV", L"BusinessView", L"S4", L"P9", 1},
        {L"COLL_TO_Process", L"Subject", L"A2", L"P9", 0},
        // After success, after failure, after either (named by both).
        {L"Process_TO_BVPOSTCAS", L"BusinessView", L"S1", L"P9", 1},
        {L"Process_TO_BVPOSTCAF", L"BusinessView", L"S1", L"P9", 0},
        {L"Process_TO_BVPOSTCAS", L"BusinessView", L"S2", L"P9", 0},
        {L"Process_TO_BVPOSTCAF", L"BusinessView", L"S2", L"P9", 1},
        {L"Process_TO_BVPOSTCAS", L"BusinessView", L"S3", L"P9", 1},
        {L"Process_TO_BVPOSTCAF", L"BusinessView", L"S3", L"P9", 1},
    };
    for (const Link& l : expected)
      EXPECT_EQ(links(l.relation, l.table, l.name, L"Process", l.process), l.rows)
          << kx::toUtf8(l.relation) << " " << kx::toUtf8(l.name) << " " << kx::toUtf8(l.process);
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                    L" WHERE relation_name LIKE 'Process_TO_BVPOST%'"),
              4);
    EXPECT_EQ(processTables(p), "T1 T2 T3");
    EXPECT_EQ(processTables(L"P9"), "");
  };
  checkRows();
  ASSERT_EQ(import("subj2", tagFile(body), rc), 0) << rc << log("subj2");
  checkRows();
}

ZEL_DB_TEST_SUITE(ProcessImportTest);

}  // namespace
