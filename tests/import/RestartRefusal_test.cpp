// A restart into a control database that does not hold what the part before
// its checkpoint stored, with the import's own builders: refused before it
// writes, naming the checkpoint and the first object missing as the tag file
// names it, never by a class name or a placeholder id.
#include <gtest/gtest.h>

#include <string>

#include "BuilderRunSupport.h"
#include "tag/PROGMAIN.h"

using namespace importtest;

namespace {

const std::string kRefusalDb = "NAME(D) DBNAME(D)";

std::string refusalTableKey(int t) { return "DBNAME(D) OWNER(S) TABLES(T" + std::to_string(t) + ")"; }

// A table of two columns (or `columns`), stored by its database and held by
// process P.
std::string tableOf(int t, int columns = 2) {
  std::string s = objinst("TABLES", refusalTableKey(t) + " TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)") +
                  relation("DATABASE", kRefusalDb, "TABLES", refusalTableKey(t)) +
                  relation("PROCESS", "NAME(P)", "TABLES", refusalTableKey(t));
  for (int c = 1; c <= columns; ++c) {
    const std::string column = "C" + std::to_string(c);
    const std::string key = refusalTableKey(t) + " COLUMNS(" + column + ")";
    s += objinst("COLUMN", key + " NAME(" + column +
                               ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(" +
                               std::to_string(c) + ")") +
         relation("TABLES", refusalTableKey(t), "COLUMN", key);
  }
  return s;
}

// What step S holds besides its two tables: `maps` column maps; its
// program instance K1 of program G, with its parameter X0; attribute link
// J between the first columns of T1 and T2; correlation name R of T1; the
// tagset of link B, whose relations come after checkpoint 2 (whole).
struct Parts {
  int maps = 2;
  bool instance = true;
  bool parameter = true;
  bool link = true;
  bool correlation = true;
  bool linkAlone = true;
};

// Step S reads T1 and writes T2.
std::string step(const Parts& p = {}) {
  std::string s = objinst("ZELSAVU", "NAME(S) ZELBVTYP(2) ZELCMPOS(N)") +
                  relation("PROCESS", "NAME(P)", "ZELSAVU", "NAME(S)");
  if (p.instance)
    s += objinst("ZELAGGRF", "PGMUNKEY(K1)") +
         relation("ZELPROGF", "NAME(G)", "ZELAGGRF", "PGMUNKEY(K1)") +
         relation("ZELSAVU", "NAME(S)", "ZELAGGRF", "PGMUNKEY(K1)");
  if (p.instance && p.parameter)
    s += objinst("ZELPARM", "PRMID(X0) NAME(X0) PRMORDER(1) PRMTYPE(2) PRMDATA(u)") +
         relation("ZELAGGRF", "PGMUNKEY(K1)", "ZELPARM", "PRMID(X0)");
  for (const auto& [keyword, t] : {std::pair<const char*, int>{"BVINPTBL", 1}, {"BVOUTTBL", 2}})
    s += objinst(keyword, "NAME(S)") + relation("ZELSAVU", "NAME(S)", keyword, "NAME(S)") +
         relation(keyword, "NAME(S)", "TABLES", refusalTableKey(t));
  for (int c = 1; c <= p.maps; ++c) {
    const std::string column = "C" + std::to_string(c);
    const std::string map = "MAPBVNAM(S) MAPSEQNO(" + std::to_string(c) + ")";
    s += objinst("ZELBVMAP", "NAME(" + column + ") " + map + " MAPTYPE(2)") +
         relation("ZELSAVU", "NAME(S)", "ZELBVMAP", map);
    for (const auto& [keyword, t] : {std::pair<const char*, int>{"MAPINCOL", 1}, {"MAPOTCOL", 2}})
      s += objinst(keyword, map) + relation("ZELBVMAP", map, keyword, map) +
           relation(keyword, map, "COLUMN", refusalTableKey(t) + " COLUMNS(" + column + ")");
  }
  if (p.linkAlone) s += objinst("ZELATLNK", "ATLDIRID(B) NAME(B) ATLTYPE(0) ATLOPRX(=)");
  if (p.link) {
    s += objinst("ZELATLNK", "ATLDIRID(J) NAME(J) ATLTYPE(0) ATLOPRX(=)") +
         relation("ZELSAVU", "NAME(S)", "ZELATLNK", "ATLDIRID(J)");
    for (const auto& [keyword, t] : {std::pair<const char*, int>{"ATLATTR1", 1}, {"ATLATTR2", 2}})
      s += objinst(keyword, "ATLDIRID(J)") + relation("ZELATLNK", "ATLDIRID(J)", keyword, "ATLDIRID(J)") +
           relation(keyword, "ATLDIRID(J)", "COLUMN", refusalTableKey(t) + " COLUMNS(C1)");
  }
  if (p.correlation)
    s += objinst("CORRELNM", "KEYID(R) NAME(R)") + relation("CORRELNM", "KEYID(R)", "TABLES", refusalTableKey(1)) +
         relation("CORRELNM", "KEYID(R)", "ZELSAVU", "NAME(S)");
  return s;
}

// Checkpoint 1 after the database, the process, program G (with its
// parameter GP) and T1; 2 after T2 and the step; 3 after T3, a second
// parameter of the step's instance.
std::string header() { return ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n"; }
std::string program(bool parameter = true) {
  std::string s = objinst("ZELPROGF", "NAME(G) PGMNAME(g) PGMTYPE(1)");
  if (parameter)
    s += objinst("ZELPARM", "PRMID(GP) NAME(GP) PRMORDER(1) PRMTYPE(2) PRMDATA(w)") +
         relation("ZELPROGF", "NAME(G)", "ZELPARM", "PRMID(GP)");
  return s;
}
std::string upTo1(int columns = 2, bool programParameter = true) {
  return objinst("DATABASE", kRefusalDb + " DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)") +
         objinst("PROCESS", "NAME(P)") + program(programParameter) + tableOf(1, columns) +
         ":COMMIT.CHKPID(1)\n";
}
std::string upTo2(const Parts& p = {}, bool programParameter = true) {
  return header() + upTo1(2, programParameter) + tableOf(2) + step(p) + ":COMMIT.CHKPID(2)\n";
}
std::string whole() {
  std::string s = upTo2() + relation("ZELSAVU", "NAME(S)", "ZELATLNK", "ATLDIRID(B)");
  for (const auto& [keyword, t] : {std::pair<const char*, int>{"ATLATTR1", 1}, {"ATLATTR2", 2}})
    s += objinst(keyword, "ATLDIRID(B)") + relation("ZELATLNK", "ATLDIRID(B)", keyword, "ATLDIRID(B)") +
         relation(keyword, "ATLDIRID(B)", "COLUMN", refusalTableKey(t) + " COLUMNS(C2)");
  return s + tableOf(3) +
         objinst("ZELPARM", "PRMID(X1) NAME(X1) PRMORDER(2) PRMTYPE(2) PRMDATA(v)") +
         relation("ZELAGGRF", "PGMUNKEY(K1)", "ZELPARM", "PRMID(X1)") + ":COMMIT.CHKPID(3)\n";
}

// The line of the tagset whose key begins so.
size_t lineOf(const std::string& text, const std::string& what) {
  const size_t at = text.rfind(":ACTION.", text.find(what));
  size_t line = 1;
  for (size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n' ? 1 : 0;
  return line;
}

// A restart refused before the file's first tagset after the checkpoint.
struct Refusal {
  const char* what;
  std::string before;  // imported first (empty: nothing)
  const char* restart;
  std::string keyword;  // of the object named
  std::string key;
  size_t line;
};

class RestartRefusalTest : public BuilderRunTest {
 protected:
  // User function F<n>, as an installation holds its own.
  void functionRow(int n) {
    const std::wstring k = std::to_wstring(n);
    ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"UserFunction") +
                       L" (zelid, updated_by, update_ts, name, short_description) VALUES ('09000000" +
                       (n < 10 ? L"0" + k : k) + L"', 'ZEL', CURRENT_TIMESTAMP, 'F" + k + L"', '')"));
    ZEL_ASSERT_OK(connection()->commit());
  }
  // Each case imports into the database as the cases before left it.
  void expectRefused(const std::string& text, const Refusal& c) {
    SCOPED_TRACE(c.what);
    std::string rc;
    if (!c.before.empty()) {
      ASSERT_EQ(import("before", c.before, rc), 0) << log("before");
    }
    const long long tables = count(L"SELECT count(*) FROM " + table(L"DataResource"));
    const long long steps = count(L"SELECT count(*) FROM " + table(L"BusinessView"));
    writeText(file("restart.tag"), text);
    std::vector<std::string> args = importArgs("restart");
    args.push_back(c.restart);
    std::string out;
    EXPECT_TRUE(connection()->rollback().ok());
    EXPECT_EQ(zeltest::runCommand(args, {}, out), program_exit_status(13346)) << out;
    const std::string shown = "The restart after commit checkpoint " + std::string(c.restart) +
                              " was refused: the tag file stores the " + c.keyword + " object " +
                              c.key + " (line " + std::to_string(c.line) +
                              ") before that checkpoint, and the control database does not hold it.";
    EXPECT_NE(out.find(shown), std::string::npos) << out;
    const std::string fb = feedback("restart");
    EXPECT_NE(fb.find(":RC.13346/0\n:MESSAGE." + shown), std::string::npos) << fb;
    EXPECT_TRUE(hasLine(fb, ":CHKPID.0")) << fb;
    // What a user reads names no class and no placeholder id.
    for (const char* internal : {"XXXXXXXXXX", "Attribute", "DataResource", "?"})
      EXPECT_EQ(out.find(internal), std::string::npos) << internal << "\n" << out;
    // Nothing written.
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"DataResource")), tables);
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"BusinessView")), steps);
  }
};

TEST_P(RestartRefusalTest, NamesTheFirstObjectTheDatabaseLacks) {
  const std::string text = whole();
  const Refusal cases[] = {
      {"an empty database", "", "2", "DATABASE", "NAME(D)", lineOf(text, "NAME(D) DBNAME(D) DBTYPE")},
      {"a database without its program",
       header() + objinst("DATABASE", kRefusalDb + " DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)") +
           objinst("PROCESS", "NAME(P)"),
       "1", "ZELPROGF", "NAME(G)", lineOf(text, "NAME(G) PGMNAME")},
      // The step after checkpoint 1 maps columns of T1.
      {"a database without its tables",
       header() + objinst("DATABASE", kRefusalDb + " DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)") +
           objinst("PROCESS", "NAME(P)") + program(),
       "1", "TABLES", refusalTableKey(1), lineOf(text, refusalTableKey(1) + " TBLISBIN")},
      {"a run that committed checkpoint 1 only", header() + upTo1(), "2", "TABLES", refusalTableKey(2),
       lineOf(text, refusalTableKey(2) + " TBLISBIN")},
      // A link stored there without its step and columns is found by its
      // name (this case comes before any run stored link B).
      {"a database without the link its step's relation comes after",
       upTo2({2, true, true, true, true, false}), "2", "ZELATLNK", "ATLDIRID(B)",
       lineOf(text, "ATLDIRID(B) NAME(B)")},
      // Objects known by the file's own ids, found through their step: a
      // step stored without them is not the step that part stored.
      {"a step without its program instance", upTo2({2, false}), "2", "ZELAGGRF", "PGMUNKEY(K1)",
       lineOf(text, "PGMUNKEY(K1)")},
      {"a step without its second map", upTo2({1}), "2", "ZELBVMAP",
       "MAPBVNAM(S) MAPSEQNO(2)", lineOf(text, "NAME(C2) MAPBVNAM(S) MAPSEQNO(2)")},
      {"an instance without its parameter", upTo2({2, true, false}), "2", "ZELPARM", "PRMID(X0)",
       lineOf(text, "PRMID(X0)")},
      {"a step without its attribute link", upTo2({2, true, true, false}), "2", "ZELATLNK",
       "ATLDIRID(J)", lineOf(text, "ATLDIRID(J) NAME(J)")},
      {"a step without its correlation name", upTo2({2, true, true, true, false}), "2", "CORRELNM",
       "KEYID(R)", lineOf(text, "KEYID(R) NAME(R)")},
      // Its parameters through the program: the last of that part is GP.
      {"a program without its parameter", upTo2({}, false), "1", "ZELPARM", "PRMID(GP)",
       lineOf(text, "PRMID(GP)")},
  };
  for (const Refusal& c : cases) expectRefused(text, c);
}

// Every table there, each without its second column: the first of those
// is named, not the last.
TEST_P(RestartRefusalTest, NamesTheFirstColumnTheDatabaseLacks) {
  const std::string text = whole();
  expectRefused(text, {"tables without their second columns",
                       header() + upTo1(1) + tableOf(2, 1) + step({1}) + ":COMMIT.CHKPID(2)\n", "2",
                       "COLUMN", refusalTableKey(1) + " COLUMNS(C2)", lineOf(text, refusalTableKey(1) + " COLUMNS(C2)")});
}

// Tables T1 and T2 there, step S not: S is named, whether a part of it
// that the rest of the file uses finds it (its program instance) or only
// the check at the end of the part passed over does (by its last map, or by
// itself).
TEST_P(RestartRefusalTest, NamesAStepTheDatabaseLacks) {
  const std::string lacking = header() + upTo1() + tableOf(2) + ":COMMIT.CHKPID(2)\n";
  const struct {
    const char* what;
    int maps;
    bool instance;
  } steps[] = {{"a step alone", 0, false},
               {"a step with its column maps", 2, false},
               {"a step with its program instance", 2, true}};
  for (const auto& s : steps) {
    const std::string text = upTo2({s.maps, s.instance}) + tableOf(3) + ":COMMIT.CHKPID(3)\n";
    expectRefused(text, {s.what, lacking, "2", "ZELSAVU", "NAME(S)",
                         lineOf(text, "NAME(S) ZELBVTYP")});
  }
}

// The kinds found by their names rather than through a table or step.
enum class Part { None, Site, User, Group, Subject, Schema, Link, Cube, ProgramGroup, Function };

// Database O<n> with its table T of two columns, agent site A<n> and group
// G<n> with user U<n>, both linked to it; subject area I<n> of the group;
// star schema S<n> of T with attribute link L<n> between its columns; cube
// Q<n>; program group H<n> with program P<n>; user function F<n> of the
// group, which the installation holds (functionRow). `without` and what
// names it left out.
std::string others(int n, Part without = Part::None) {
  const std::string k = std::to_string(n);
  const std::string db = "NAME(O" + k + ") DBNAME(O" + k + ")";
  const std::string table = "DBNAME(O" + k + ") OWNER(S) TABLES(T)";
  const std::string atl = "ATLDIRID(L" + k + ")";
  std::string s = objinst("DATABASE", db + " DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)") +
                  objinst("TABLES", table + " TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)") +
                  relation("DATABASE", db, "TABLES", table);
  for (const char* c : {"C1", "C2"})
    s += objinst("COLUMN", table + " COLUMNS(" + c + ") NAME(" + c +
                               ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(1)") +
         relation("TABLES", table, "COLUMN", table + " COLUMNS(" + c + ")");
  if (without != Part::Site)
    s += objinst("ZELAGENT", "NAME(A" + k + ")") + relation("DATABASE", db, "ZELAGENT", "NAME(A" + k + ")");
  if (without != Part::User) s += objinst("ZELUSER", "USRID(U" + k + ") NAME(U" + k + ")");
  if (without != Part::Group) {
    s += objinst("ZELSCGRP", "NAME(G" + k + ")") + relation("DATABASE", db, "ZELSCGRP", "NAME(G" + k + ")");
    if (without != Part::User) s += relation("ZELSCGRP", "NAME(G" + k + ")", "ZELUSER", "USRID(U" + k + ")");
  }
  if (without != Part::Subject) {
    s += objinst("INFOGRPS", "NAME(I" + k + ")");
    if (without != Part::Group) s += relation("INFOGRPS", "NAME(I" + k + ")", "ZELSCGRP", "NAME(G" + k + ")");
  }
  if (without != Part::Schema) {
    const std::string schema = "NAME(S" + k + ")";
    s += objinst("STARSCHM", schema) + relation("STARSCHM", schema, "TABLES", table);
    if (without != Part::Link) {
      s += objinst("ZELATLNK", atl + " NAME(L) ATLTYPE(0) ATLOPRX(=)") +
           relation("STARSCHM", schema, "ZELATLNK", atl);
      for (const auto& [keyword, c] : {std::pair<const char*, const char*>{"ATLATTR1", "C1"}, {"ATLATTR2", "C2"}})
        s += objinst(keyword, atl) + relation("ZELATLNK", atl, keyword, atl) +
             relation(keyword, atl, "COLUMN", table + " COLUMNS(" + c + ")");
    }
  }
  if (without != Part::Cube) s += objinst("OLAPCUBE", "NAME(Q" + k + ")");
  s += objinst("ZELPROGF", "NAME(P" + k + ") PGMNAME(p) PGMTYPE(1)");
  if (without != Part::ProgramGroup)
    s += objinst("ZELUDPGR", "NAME(H" + k + ")") +
         relation("ZELUDPGR", "NAME(H" + k + ")", "ZELPROGF", "NAME(P" + k + ")");
  if (without != Part::Function && without != Part::Group)
    s += objinst("ZELUFUNC", "NAME(F" + k + ")") +
         relation("ZELSCGRP", "NAME(G" + k + ")", "ZELUFUNC", "NAME(F" + k + ")");
  return s;
}

// Each restart passes over one unit of those objects, which the database
// holds but for one: that one is named. Each case has names of its own.
TEST_P(RestartRefusalTest, NamesAnObjectFoundByNameTheDatabaseLacks) {
  const struct {
    const char* what;
    Part without;
    std::string keyword;
    std::string key;  // with the case's number after its first letter
  } cases[] = {
      {"a database without its agent site", Part::Site, "ZELAGENT", "NAME(A)"},
      {"a database without its user", Part::User, "ZELUSER", "USRID(U)"},
      {"a database without its group", Part::Group, "ZELSCGRP", "NAME(G)"},
      {"a database without its subject area", Part::Subject, "INFOGRPS", "NAME(I)"},
      {"a database without its star schema with an attribute link", Part::Schema, "STARSCHM",
       "NAME(S)"},
      {"a star schema without its attribute link", Part::Link, "ZELATLNK", "ATLDIRID(L)"},
      {"a database without its cube", Part::Cube, "OLAPCUBE", "NAME(Q)"},
      {"a database without its program group", Part::ProgramGroup, "ZELUDPGR", "NAME(H)"},
      // Never written by an import: the database lacks the one its group
      // was given there.
      {"a database without the user function of its group", Part::Function, "ZELUFUNC", "NAME(F)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    ++n;
    if (c.without != Part::Function) functionRow(n);
    const std::string text = header() + others(n) + ":COMMIT.CHKPID(1)\n" +
                             objinst("OLAPCUBE", "NAME(After" + std::to_string(n) + ")") +
                             ":COMMIT.CHKPID(2)\n";
    std::string key = c.key;
    key.insert(key.find('(') + 2, std::to_string(n));
    // Each key is first written in its object's tagset.
    expectRefused(text,
                  {c.what, header() + others(n, c.without), "1", c.keyword, key, lineOf(text, key)});
  }
}

// A key map that only its key's link named before the checkpoint, its
// columns and its key's table relation after it: a database without the
// row that link stored is refused as well, not left to fail on the key
// map's first column.
TEST_P(RestartRefusalTest, NamesAKeyMapOnlyItsKeysLinkStored) {
  const std::string map = "MAPID(11)";
  const std::string text =
      header() + upTo1() + objinst("ZELPKEY", "KEYID(1) NAME(PK)") +
      objinst("ZELKYMAP", map + " NAME(M11) MAPSEQNO(1)") +
      relation("ZELPKEY", "KEYID(1)", "ZELKYMAP", map) + ":COMMIT.CHKPID(2)\n" +
      relation("MAPPCOL", map, "COLUMN", refusalTableKey(1) + " COLUMNS(C1)") +
      relation("ZELKYMAP", map, "MAPPCOL", map) + relation("TABLES", refusalTableKey(1), "ZELPKEY", "KEYID(1)") +
      ":COMMIT.CHKPID(3)\n";
  expectRefused(text, {"a run that committed checkpoint 1 only", header() + upTo1(), "2", "ZELKYMAP",
                       map, lineOf(text, map + " NAME(M11)")});
}

// A correlation name whose tagset stands before the checkpoint and all its
// relations after it: the run before stored it bare there, and a database
// without such a row of its name is refused as well.
TEST_P(RestartRefusalTest, NamesACorrelationStoredWithoutItsRelations) {
  const std::string correlation = "KEYID(R)";
  const std::string text =
      header() + upTo1() + objinst("CORRELNM", correlation + " NAME(R)") + ":COMMIT.CHKPID(2)\n" +
      relation("CORRELNM", correlation, "TABLES", refusalTableKey(1)) + ":COMMIT.CHKPID(3)\n";
  expectRefused(text, {"a run that committed checkpoint 1 only", header() + upTo1(), "2", "CORRELNM",
                       correlation, lineOf(text, correlation + " NAME(R)")});
}

// Each kind is checked where a run's rows of it stop: a row removed from
// within the part passed over shows only at its first use, here after the
// restart committed checkpoint 3. The run stops there and tells what it
// committed, and the feedback file gives that checkpoint to restart at.
TEST_P(RestartRefusalTest, TellsTheCheckpointItCommittedBeforeARemovedRow) {
  const std::string c3 = refusalTableKey(1) + " COLUMNS(C3)";
  const std::string upTo2 = header() + upTo1(3) + tableOf(2) + step() + ":COMMIT.CHKPID(2)\n";
  const std::string text =
      upTo2 + tableOf(3) + ":COMMIT.CHKPID(3)\n" +
      objinst("COLUMN", c3 + " NAME(C3) DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(12) POSNO(3)") +
      relation("TABLES", refusalTableKey(1), "COLUMN", c3) + ":COMMIT.CHKPID(4)\n";
  std::string rc;
  ASSERT_EQ(import("before", upTo2, rc), 0) << log("before");
  ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"Attribute") +
                     L" WHERE largeDRTableName = 'T1' AND largeName = 'C3'"));
  ZEL_ASSERT_OK(connection()->commit());
  writeText(file("restart.tag"), text);
  std::vector<std::string> args = importArgs("restart");
  args.push_back("2");
  std::string out;
  EXPECT_EQ(zeltest::runCommand(args, {}, out), program_exit_status(13349)) << out;
  const std::string shown =
      "The restart after commit checkpoint 2 stopped: the tag file stores the COLUMN object " + c3 +
      " (line " + std::to_string(lineOf(text, c3 + " NAME(C3)")) +
      ") before that checkpoint, and the control database no longer holds it. The restart "
      "committed up to checkpoint 3 before it needed the object; restore the object and restart "
      "at checkpoint 3, or import the file from its start (0).";
  EXPECT_NE(out.find(shown), std::string::npos) << out;
  const std::string fb = feedback("restart");
  EXPECT_NE(fb.find(":RC.13349/0\n:MESSAGE." + shown), std::string::npos) << fb;
  EXPECT_TRUE(hasLine(fb, ":CHKPID.3")) << fb;
  // What checkpoint 3 committed stays; the removed column is not made again.
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"DataResource") +
                  L" WHERE largeTableName = 'T3'"), 1);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"Attribute") +
                  L" WHERE largeDRTableName = 'T1' AND largeName = 'C3'"), 0);
}

ZEL_DB_TEST_SUITE(RestartRefusalTest);

}  // namespace
