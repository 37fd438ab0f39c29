// The import run over the builders it ships, on both engines: what a tag
// file's wording makes the run say, and objects a file defines more than
// once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "BuilderRunSupport.h"
#include "metadata/programs/DDDPPARM.h"
#include "support/LimitedChild.h"
#include "tag/PROGMAIN.h"

using namespace importtest;

namespace {

class TagWordingTest : public BuilderRunTest {
 protected:
  // The log's warning lines.
  std::vector<std::string> warnings(const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& l : linesOf(log(name)))
      if (l.rfind(" ***** ", 0) == 0) out.push_back(l);
    return out;
  }
};

bool textHas(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// A parameter the object's type does not take, an action value or a
// relation kind outside the vocabulary: each is a warning that names it and
// its line, in the log and (the last one) in the feedback file; the run
// still does what it did.
TEST_P(TagWordingTest, WordsTheImportDoesNotKnowAreWarnings) {
  const std::string body =
      objinst("DATABASE", "NAME(DB1) SHRTDSC(typo) DBTYPE(1)") +  // parameters on line 7
      ":COMMENT.---\n:ACTION.OBJINST(MERGER)\n:OBJECT.TYPE(DATABASE)\n:INSTANCE.\n"
      "    NAME(DB2) DBTYPE(1)\n" +  // ACTION on line 9
      objinst("ZELSCGRP", "NAME(G1)") +
      ":COMMENT.---\n:ACTION.RELATION(ADDD)\n"
      ":RELTYPE.TYPE(CONTAINS) SOURCETYPE(SCGSRCIR) TARGETYPE(DATABASE)\n:INSTANCE.\n"
      "    SOURCEKEY(NAME(G1) )\n    TARGETKEY(NAME(DB1) )\n" +  // ACTION on 19, RELTYPE on 20
      // Words the builders read by hand beside their tables: no warning.
      objinst("ZELUSER", "USRID(U1) NAME(USER1) SHRTDESC(first user)") +
      objinst("ZELUFUNC", "NAME(UFOperations) SHRTDESC(ops)") +
      // A key's sub-parameter that is no key parameter (TARGETKEY on line 39).
      relation("ZELSCGRP", "NAME(G1)", "ZELUSER", "USRID(U1) USERID(U1)");
  std::string rc;
  std::string out;
  writeText(file("words.tag"), tagFile(body));
  EXPECT_TRUE(connection()->rollback().ok());
  EXPECT_EQ(zeltest::runCommand(importArgs("words"), {}, out), 0) << out;
  EXPECT_TRUE(textHas(out, "imported with 5 warning(s)")) << out;
  const std::vector<std::string> met = warnings("words");
  ASSERT_EQ(met.size(), 5u) << log("words");
  EXPECT_TRUE(textHas(met[0], "The DATABASE object NAME(DB1) takes no parameter SHRTDSC (line 7)"))
      << met[0];
  EXPECT_TRUE(textHas(met[1], "The action OBJINST(MERGER) (line 9) is not one the import knows; it "
                          "was carried out as OBJINST(MERGE)."))
      << met[1];
  EXPECT_TRUE(textHas(met[2], "The action RELATION(ADDD) (line 19)")) << met[2];
  EXPECT_TRUE(textHas(met[3], "The relation kind TYPE(CONTAINS) (line 20) is neither CONTAIN nor LINK"))
      << met[3];
  EXPECT_TRUE(textHas(met[4], "The ZELUSER object USRID(U1) takes no parameter USERID (line 39)"))
      << met[4];
  EXPECT_TRUE(textHas(feedback("words"), ":RC.13285/0")) << feedback("words");
  EXPECT_TRUE(textHas(feedback("words"), "USERID (line 39)")) << feedback("words");
  EXPECT_EQ(links(L"User_TO_SecGr_Rel", L"KXUser", L"USER1", L"SecurityGroup", L"G1"), 1);

  EXPECT_EQ(text(L"SELECT short_description FROM " + table(L"inforesource") +
                 L" WHERE name = 'DB1'"),
            "");
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"inforesource") + L" WHERE name = 'DB2'"), 1);
  EXPECT_EQ(links(L"IR_TO_SecGR_Rel", L"inforesource", L"DB1", L"SecurityGroup", L"G1"), 1);
}

// A console that went away (`ZEL2IMP2 ... | head -1`) does not end the
// run: it imports to its end, with its log and feedback file as its
// record, and its exit status and feedback file agree.
TEST_P(TagWordingTest, ALostConsoleEndsNoImport) {
  writeText(file("lost.tag"), tagFile(objinst("DATABASE", "NAME(DB1) SHRTDSC(typo) DBTYPE(1)") +
                                      objinst("DATABASE", "NAME(DB2) DBTYPE(1)")));
  EXPECT_TRUE(connection()->rollback().ok());
  zeltest::ChildConditions gone;
  gone.outputClosed = true;
  std::string out;
  EXPECT_EQ(zeltest::runUnder(gone, importArgs("lost"), {}, out), 0);
  EXPECT_TRUE(textHas(feedback("lost"), ":RC.13285/0")) << feedback("lost");
  EXPECT_TRUE(textHas(log("lost"), " Return Code/subCode = 13285/0")) << log("lost");
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"inforesource") + L" WHERE name = 'DB2'"), 1);
}

// The types that keep a name and a short description only: a long one
// given them is a warning, never dropped without a word; the short one is
// kept.
TEST_P(TagWordingTest, ALongDescriptionATypeDoesNotKeepIsAWarning) {
  const std::string body =
      objinst("ZELSAVU", "NAME(S1) SHRTDESC(step) LONGDESC(kept)") +
      objinst("ZELBVALI", "NAME(S1_ALIAS) SHRTDESC(alias) LONGDESC(a)") +
      relation("ZELSAVU", "NAME(S1)", "ZELBVALI", "NAME(S1_ALIAS)") +
      objinst("ZELUSER", "USRID(U1) NAME(USER1) SHRTDESC(user) LONGDESC(u)") +
      objinst("ZELUFUNC", "NAME(UF1) SHRTDESC(function) LONGDESC(f)") +
      objinst("ZELPROGF", "NAME(PROG1) PGMNAME(p1) PGMTYPE(1)") +
      objinst("ZELPARM", "PRMID(1) NAME(P1) SHRTDESC(parm) LONGDESC(p) PRMORDER(1) PRMTYPE(1)") +
      relation("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(1)");
  std::string rc;
  EXPECT_EQ(import("long", tagFile(body), rc), 0) << log("long");
  EXPECT_EQ(rc, "13285/0") << log("long");
  std::vector<std::string> told;
  for (const std::string& w : warnings("long")) {
    const size_t at = w.find(" object ");
    if (textHas(w, "takes no parameter LONGDESC") && at != std::string::npos)
      told.push_back(w.substr(w.rfind(' ', at - 1) + 1, at - w.rfind(' ', at - 1) - 1));
  }
  EXPECT_EQ(told, (std::vector<std::string>{"ZELBVALI", "ZELUSER", "ZELUFUNC", "ZELPARM"}))
      << log("long");
  EXPECT_EQ(warnings("long").size(), 4u) << log("long");
  EXPECT_EQ(text(L"SELECT short_description FROM " + table(L"KXUser") + L" WHERE userid = 'U1'"),
            "user");
  EXPECT_EQ(text(L"SELECT short_description FROM " + table(L"ProgParm") + L" WHERE name = 'P1'"),
            "parm");
}

// A parameter that a tagset's ACTION, OBJECT or RELTYPE tag, or a
// relation's INSTANCE tag, does not read would be lost: the run ends at its
// line. A property given twice takes the later value, and says so with both
// lines.
TEST_P(TagWordingTest, WordsBesideTheReadParametersAreToldAtTheirLine) {
  const std::string groupAndDb = objinst("DATABASE", "NAME(DB1) DBTYPE(1)") +  // lines 3 to 7
                                 objinst("ZELSCGRP", "NAME(G1)");              // lines 8 to 12
  const std::string link = ":COMMENT.---\n:ACTION.RELATION(ADD)\n";           // lines 13, 14
  const struct {
    const char* name;
    std::string body;
    const char* told;
  } cases[] = {
      {"action", ":COMMENT.---\n:ACTION.OBJINST(MERGE) FOO(1)\n:OBJECT.TYPE(DATABASE)\n"
                 ":INSTANCE.\n    NAME(DB1) DBTYPE(1)\n",
       "Line 4 of the tag file: The tag parameter FOO"},
      {"object", ":COMMENT.---\n:ACTION.OBJINST(MERGE)\n"
                 ":OBJECT.TYPE(DATABASE) SHRTDESC(on the type line)\n"
                 ":INSTANCE.\n    NAME(DB1) DBTYPE(1)\n",
       "Line 5 of the tag file: The tag parameter SHRTDESC"},
      {"reltype", groupAndDb + link +
                      ":RELTYPE.TYPE(LINK) SOURCETYPE(SCGSRCIR) TARGETYPE(DATABASE) EXTRA(x)\n"
                      ":INSTANCE.\n    SOURCEKEY(NAME(G1) )\n    TARGETKEY(NAME(DB1) )\n",
       "Line 15 of the tag file: The tag parameter EXTRA"},
      {"keys", groupAndDb + link +
                   ":RELTYPE.TYPE(LINK) SOURCETYPE(SCGSRCIR) TARGETYPE(DATABASE)\n"
                   ":INSTANCE.\n    SOURCEKEY(NAME(G1) )\n    TARGETKEY(NAME(DB1) )\n"
                   "    SHRTDESC(beside the keys)\n",
       "Line 19 of the tag file: The tag parameter SHRTDESC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rc;
    import(c.name, tagFile(c.body), rc);
    EXPECT_EQ(rc, "13274/0") << log(c.name);
    EXPECT_TRUE(textHas(feedback(c.name), c.told)) << feedback(c.name);
  }

  std::string rc;
  ASSERT_EQ(import("twice", tagFile(objinst("ZELSCGRP", "NAME(G2)\n    CONTACT(first)\n"
                                                          "    CONTACT(second)")),  // 3 to 9
                   rc),
            0)
      << log("twice");
  EXPECT_EQ(rc, "13298/0");
  const std::vector<std::string> met = warnings("twice");
  ASSERT_EQ(met.size(), 1u) << log("twice");
  EXPECT_TRUE(textHas(met[0], "Line 9 of the tag file: The ZELSCGRP object NAME(G2) has the parameter "
                          "CONTACT again (line 9), after line 8; the later value was taken."))
      << met[0];
  EXPECT_EQ(text(L"SELECT contact FROM " + table(L"SecurityGroup") + L" WHERE name = 'G2'"),
            "second");

  // Beyond the first 64 repeats only the last is warned of and taken; the
  // log counts the others.
  std::string many = "NAME(G3)\n    CONTACT(first)\n";  // 7 and 8
  for (int i = 0; i < 70; ++i) many += "    CONTACT(middle)\n";  // 9 to 78
  ASSERT_EQ(import("many", tagFile(objinst("ZELSCGRP", many + "    CONTACT(last)")), rc), 0)
      << log("many");
  EXPECT_EQ(rc, "13298/0");
  const std::vector<std::string> manyMet = warnings("many");
  ASSERT_EQ(manyMet.size(), 65u) << log("many");
  EXPECT_TRUE(textHas(manyMet[0], "has the parameter CONTACT again (line 9), after line 8"))
      << manyMet[0];
  EXPECT_TRUE(textHas(manyMet[64], "Line 79 of the tag file: The ZELSCGRP object NAME(G3) has the "
                               "parameter CONTACT again (line 79), after line 8"))
      << manyMet[64];
  EXPECT_TRUE(textHas(log("many"), "6 more repeated parameters were passed over")) << log("many");
  EXPECT_EQ(text(L"SELECT contact FROM " + table(L"SecurityGroup") + L" WHERE name = 'G3'"),
            "last");
}

// A key parameter given twice would have the object looked for under both
// values and found under neither: refused, naming both lines, in an
// object's tagset and in a relation's key alike.
TEST_P(TagWordingTest, KeyParameterGivenTwiceIsRefused) {
  struct Case {
    const char* name;
    std::string body;
    const char* said;
  };
  const Case cases[] = {
      {"object", objinst("DATABASE", "NAME(DB1)\n    DBTYPE(1)\n    NAME(DB2)"),  // lines 7, 9
       "Line 9 of the tag file: The DATABASE object names its key parameter NAME twice (lines 7 "
       "and 9)"},
      {"relation",
       objinst("ZELSCGRP", "NAME(G1)") + objinst("ZELUSER", "USRID(U1)") +
           relation("ZELSCGRP", "NAME(G1)", "ZELUSER", "USRID(U1) USRID(U2)"),  // line 18
       "Line 18 of the tag file: The ZELUSER object names its key parameter USRID twice (lines 18 "
       "and 18)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rc;
    EXPECT_EQ(import(c.name, tagFile(c.body), rc), program_exit_status(13299)) << log(c.name);
    EXPECT_TRUE(textHas(feedback(c.name), c.said)) << feedback(c.name);
  }
}

// What the export writes, as the sample file shows it, is all known words.
TEST_P(TagWordingTest, SampleFileHasNoWarning) {
  std::string rc;
  ASSERT_EQ(import("sample", readText(zeltest::sourceDir() + "/samples/sample.tag"), rc), 0)
      << log("sample");
  EXPECT_EQ(rc, "0/0");
  EXPECT_TRUE(warnings("sample").empty()) << log("sample");
}

// An object defined twice in one file: the first definition stands and
// the second is passed over with a warning that says so, for databases and
// programs alike, whether or not a restart lies between the two.
TEST_P(TagWordingTest, FirstDefinitionStandsWithOrWithoutARestart) {
  auto body = [](const std::string& n, bool broken) {
    std::string text = objinst("DATABASE", "NAME(DB" + n + ") DBTYPE(1) SHRTDESC(first)") +
                       objinst("ZELPROGF", "NAME(P" + n + ") PGMNAME(p) PGMTYPE(1) SHRTDESC(first)") +
                       ":COMMIT.CHKPID(10)\n";
    // A tagset without INSTANCE tag fails the run after the checkpoint.
    if (broken) text += ":COMMENT.---\n:ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n";
    return text + objinst("DATABASE", "NAME(DB" + n + ") DBTYPE(1) SHRTDESC(second)") +
           objinst("ZELPROGF", "NAME(P" + n + ") PGMNAME(p) PGMTYPE(1) SHRTDESC(second)");
  };
  auto shortOf = [&](const wchar_t* tableName, const std::string& name) {
    return text(L"SELECT short_description FROM " + table(tableName) + L" WHERE name = '" +
                kx::fromUtf8(name) + L"'");
  };
  // Without a restart.
  std::string rc;
  ASSERT_EQ(import("twice", tagFile(body("1", false), 20), rc), 0) << log("twice");
  EXPECT_EQ(rc, "13238/0");
  EXPECT_EQ(warnings("twice").size(), 2u) << log("twice");
  EXPECT_TRUE(textHas(feedback("twice"), "The ZELPROGF object NAME(P1) was defined before in this "
                                     "tag file, at line 9; this definition was passed over"))
      << feedback("twice");

  // With a restart between the two definitions.
  EXPECT_EQ(import("twice2", tagFile(body("2", true), 20), rc), program_exit_status(13206))
      << log("twice2");
  writeText(file("twice2.tag"), tagFile(body("2", false), 20));
  std::vector<std::string> args = importArgs("twice2");
  args.push_back("10");
  std::string out;
  EXPECT_EQ(zeltest::runCommand(args, {}, out), 0) << out;
  EXPECT_EQ(warnings("twice2").size(), 2u) << log("twice2");
  EXPECT_TRUE(textHas(feedback("twice2"), "was defined before in this tag file, at line 9"))
      << feedback("twice2");

  for (const std::string n : {"1", "2"}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(shortOf(L"inforesource", "DB" + n), "first");
    EXPECT_EQ(shortOf(L"ProgFunc2", "P" + n), "first");
  }
}

// An object that only a relation from its owner stores, defined without
// that relation (left out, or written with a misspelt keyword): nothing of
// it reaches the control database, and the end of the file says so, naming
// it, the line of its key and the relation that would store it.
TEST_P(TagWordingTest, DefinedObjectThatNoRelationStoresIsTold) {
  const std::string database = objinst("DATABASE", "NAME(DB1) DBTYPE(1)");
  const std::string table = objinst("TABLES", "DBNAME(DB1) OWNER(S) TABLES(T)");
  const std::string stored = relation("DATABASE", "NAME(DB1)", "TABLES",
                                      "DBNAME(DB1) OWNER(S) TABLES(T)");
  struct Case {
    const char* name;
    std::string body;
    const char* told;  // the 13325 warning, after "Line N of the tag file: "
  };
  const Case cases[] = {
      {"table", database + table,
       "Line 12 of the tag file: The TABLES object DBNAME(DB1) OWNER(S) TABLES(T) was not "
       "imported: no relation of the tag file stores it (DATABASE -> TABLES)."},
      // The relation's source misspelt: 13210, and the table is told too.
      {"misspelt", database + table + relation("DATABSE", "NAME(DB1)", "TABLES",
                                               "DBNAME(DB1) OWNER(S) TABLES(T)"),
       "Line 12 of the tag file: The TABLES object DBNAME(DB1) OWNER(S) TABLES(T) was not"},
      {"column", database + table + stored +
                     objinst("COLUMN", "DBNAME(DB1) OWNER(S) TABLES(T) COLUMNS(C) DATATYPE(1)"),
       "Line 23 of the tag file: The COLUMN object DBNAME(DB1) OWNER(S) TABLES(T) COLUMNS(C) was "
       "not imported: no relation of the tag file stores it (TABLES -> COLUMN)."},
      {"parameter", objinst("ZELPARM", "PRMID(7) NAME(P) PRMORDER(1)"),
       "Line 7 of the tag file: The ZELPARM object PRMID(7) was not imported: no relation of the "
       "tag file stores it (ZELPROGF -> ZELPARM or ZELAGGRF -> ZELPARM)."},
      {"schedule",
       objinst("ZELSCHED", "NAME(S1) SCHTYPE(1) SCHTIME(2024-01-01-00:00:00.000000)"),
       "Line 7 of the tag file: The ZELSCHED object NAME(S1) SCHTYPE(1) "
       "SCHTIME(2024-01-01-00:00:00.000000) was not imported: no relation of the tag file stores "
       "it (ZELSAVU -> ZELSCHED or PROCESS -> ZELSCHED)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rc;
    ASSERT_EQ(import(c.name, tagFile(c.body), rc), 0) << log(c.name);
    EXPECT_EQ(rc, "13325/0") << log(c.name);
    const std::vector<std::string> met = warnings(c.name);
    ASSERT_FALSE(met.empty()) << log(c.name);
    EXPECT_TRUE(textHas(met.back(), c.told)) << met.back();
    EXPECT_TRUE(textHas(feedback(c.name), c.told)) << feedback(c.name);
  }
  // With its relation the same table is stored, without a word.
  std::string rc;
  ASSERT_EQ(import("linked", tagFile(database + table + stored), rc), 0) << log("linked");
  EXPECT_EQ(rc, "0/0") << log("linked");
}

// A database is found by its NAME alone: its DBNAME is a property of the
// definition (a second definition under the same NAME is passed over, as
// for any object), and a relation's key whose DBNAME is not the found
// database's names another database, so the run ends at its line.
TEST_P(TagWordingTest, DatabaseIsFoundByNameAndItsKeysDbNameMustAgree) {
  const std::string shop = objinst("DATABASE", "NAME(Shop) DBNAME(SHOPDB) DBTYPE(1)") +
                           objinst("ZELSCGRP", "NAME(G1)");
  auto dbNameOf = [&](const char* name) {
    return text(L"SELECT dbName FROM " + table(L"inforesource") + L" WHERE name = '" +
                kx::fromUtf8(name) + L"'");
  };
  std::string rc;
  // The same NAME again with another DBNAME: passed over, the first stands.
  ASSERT_EQ(import("twice", tagFile(shop + objinst("DATABASE", "NAME(Shop) DBNAME(OTHERDB)")), rc),
            0)
      << log("twice");
  EXPECT_EQ(rc, "13238/0") << log("twice");
  EXPECT_EQ(dbNameOf("Shop"), "SHOPDB");
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"inforesource") + L" WHERE name = 'Shop'"), 1);

  struct Case {
    const char* name;
    const char* key;
    int code;  // 0: linked
  };
  const Case cases[] = {
      {"same", "NAME(Shop) DBNAME(SHOPDB)", 0},
      {"nameOnly", "NAME(Shop)", 0},
      {"otherCase", "NAME(Shop) DBNAME(shopdb)", 0},
      {"other", "NAME(Shop) DBNAME(OTHERDB)", 13326},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As source (its key on line 17) and as target (line 18).
    for (const bool asSource : {true, false}) {
      const std::string name = std::string(c.name) + (asSource ? "Source" : "Target");
      const std::string body =
          shop + (asSource ? relation("DATABASE", c.key, "ZELSCGRP", "NAME(G1)")
                           : relation("SCGSRCIR", "NAME(G1)", "DATABASE", c.key));
      EXPECT_EQ(import(name, tagFile(body), rc), program_exit_status(c.code)) << log(name);
      EXPECT_EQ(rc, std::to_string(c.code) + "/0") << log(name);
      if (c.code != 0) {
        EXPECT_TRUE(textHas(feedback(name), "Line " + std::string(asSource ? "17" : "18") +
                                            " of the tag file: The DATABASE object NAME(Shop) "
                                            "has DBNAME(SHOPDB), not the DBNAME(OTHERDB)"))
            << feedback(name);
      }
    }
  }
  EXPECT_EQ(dbNameOf("Shop"), "SHOPDB");
}

// The documented example with some of its lines changed: each edit is
// (line, text, the text that replaces it on that line).
struct Edit {
  size_t line;
  std::string was, is;
};
std::string exampleWith(const std::vector<Edit>& edits) {
  std::vector<std::string> lines =
      linesOf(readText(zeltest::sourceDir() + "/docs/tag-files-example.tag"));
  for (const Edit& e : edits) {
    std::string& l = lines.at(e.line - 1);
    const size_t at = l.find(e.was);
    EXPECT_NE(at, std::string::npos) << e.line << ": " << l;
    if (at != std::string::npos) l.replace(at, e.was.size(), e.is);
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Mistakes of a hand-written file that the metadata refuses: each message
// names the objects in the tag file's words (keyword and key, the
// parameters concerned) and the line of the definition or relation at
// fault, never a class of the program.
TEST_P(TagWordingTest, RefusalsNameObjectsInTagWordsAtTheirLine) {
  const std::string schedule =
      ":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(ZELSCHED)\n:INSTANCE.\n"
      "    NAME(Sum per customer) SCHTYPE(1) SCHTIME(2024-01-01-00:00:00.000000)\n" +
      relation("ZELSAVU", "NAME(Sum per customer)", "ZELSCHED",
               "NAME(Sum per customer) SCHTYPE(1) SCHTIME(2024-01-01-00:00:00.000000)") +
      ":COMMENT.";
  // A schedule of the step with one more parameter.
  auto scheduleWith = [](const std::string& parm) {
    const std::string key = "NAME(Sum per customer) SCHTYPE(3) SCHTIME(2024-01-01-01:00:00.000000)";
    return ":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(ZELSCHED)\n:INSTANCE.\n    " + key + "\n    " +
           parm + "\n" + relation("ZELSAVU", "NAME(Sum per customer)", "ZELSCHED", key) +
           ":COMMENT.";
  };
  // The relations of the primary key's block, given again after its commit.
  std::string keyRelations;
  {
    const std::vector<std::string> lines =
        linesOf(readText(zeltest::sourceDir() + "/docs/tag-files-example.tag"));
    for (size_t line = 180; line <= 203; ++line) keyRelations += lines.at(line - 1) + "\n";
  }
  // A program instance whose parameter is linked before its step's link.
  const std::string instanceFirst =
      objinst("ZELPROGF", "NAME(Prog) PGMNAME(p) PGMTYPE(1)") + objinst("ZELSAVU", "NAME(Step)") +
      objinst("ZELAGGRF", "PGMUNKEY(K1)") + objinst("ZELPARM", "PRMID(X1) NAME(P1) PRMORDER(1)") +
      relation("ZELPROGF", "NAME(Prog)", "ZELAGGRF", "PGMUNKEY(K1)") +
      relation("ZELAGGRF", "PGMUNKEY(K1)", "ZELPARM", "PRMID(X1)") +
      relation("ZELSAVU", "NAME(Step)", "ZELAGGRF", "PGMUNKEY(K1)");
  struct Case {
    const char* name;
    std::string text;
    int code;
    const char* said;
    const char* native = "0";  // the return code's second number
  };
  const Case cases[] = {
      // First: on an empty control database.
      {"linkedTwice",
       exampleWith({{204, ":COMMIT.CHKPID(20)", ":COMMIT.CHKPID(20)\n" + keyRelations}}), 3102,
       "Line 222 of the tag file: The ZELPKEY object KEYID(PK1) is already linked to the "
       "ZELKYMAP object MAPID(PK1-1)."},
      {"notInProcess", exampleWith({{232, "TABLES(ORDERS)", "TABLES(CUST_TOTALS)"}}), 3840,
       "Line 276 of the tag file: The TABLES object DBNAME(Shop) OWNER(SALES) TABLES(ORDERS) is "
       "not a table of the process of the ZELSAVU object NAME(Sum per customer): link the process "
       "to the table first (PROCESS -> TABLES)."},
      {"notWarehouse", exampleWith({{14, "ISWH(Y)", "ISWH(N)"}}), 3301,
       "Line 242 of the tag file: The ZELSAVU object NAME(Sum per customer) has a target database "
       "that is not a warehouse"},
      {"scheduledTransient",
       exampleWith({{110, "ZELDRATN(Y)", "ZELDRATN(N)"}, {294, ":COMMENT.", schedule}}), 3726,
       "Line 242 of the tag file: The ZELSAVU object NAME(Sum per customer) has schedules "
       "(ZELSCHED), but its target table (BVOUTTBL) is not persistent."},
      {"sameOrder", exampleWith({{409, "PRMORDER(2)", "PRMORDER(1)"}}), 3819,
       "Line 386 of the tag file: Two ZELPARM objects of the program or program instance "
       "ZELPROGF NAME(Send report) have the same PRMORDER(1): each needs its own."},
      {"programType", exampleWith({{392, "PGMTYPE(1)", "PGMTYPE(77)"}}), 13235,
       "Line 392 of the tag file: The program ZELPROGF NAME(Send report) names PGMTYPE(77), a "
       "program type that the control database does not hold."},
      {"noProgramType", exampleWith({{392, "PGMTYPE(1)", ""}}), 3784,
       "Line 389 of the tag file: The program ZELPROGF NAME(Send report) has no program type."},
      // A keyword in lower case is no keyword: the key is told without it,
      // naming the word as written.
      {"lowerCaseKey", exampleWith({{24, "TABLES(ORDERS)", "tables(ORDERS)"}}), 13312,
       "Line 24 of the tag file: The TABLES object gives its key parameter TABLES as tables "
       "(line 24): keywords are written in upper case, so its key has no TABLES."},
      {"lowerCaseRelationKey", exampleWith({{34, "TABLES(ORDERS)", "tables(ORDERS)"}}), 13312,
       "Line 34 of the tag file: The TABLES object gives its key parameter TABLES as tables "
       "(line 34): keywords are written in upper case, so its key has no TABLES."},
      // Two users of one NAME clash by that name, whatever their USRID.
      {"userName",
       tagFile(objinst("ZELUSER", "USRID(u1) NAME(Ann)") + objinst("ZELUSER", "USRID(u2) NAME(Ann)")),
       3105, "Line 12 of the tag file: A ZELUSER object named NAME(Ann) already exists.", "-803"},
      {"noName", exampleWith({{9, "NAME(Shop)", "NAME()"}}), 3477,
       "Line 9 of the tag file: The DATABASE object has no name: its NAME is empty."},
      {"dataType",
       exampleWith({{12, "DBTYPE(1)", "DBTYPE(60)"},
                    {13, "DBETYPE(1)", "DBETYPE(60)"},
                    {45, "NATIVEDT(INTEGER)", "NATIVEDT(BIGINT)"}}),
       3115,
       "Line 55 of the tag file: The COLUMN object DBNAME(Shop) OWNER(SALES) TABLES(ORDERS) "
       "COLUMNS(ORDER_ID) has the data type NATIVEDT(BIGINT), which its database's type "
       "(DBETYPE(60)) does not have; that type has: CHAR, "},
      {"keyNotClosed", exampleWith({{33, "DBNAME(SHOPDB) )", "DBNAME(SHOPDB)"}}), 13222,
       "Line 33 of the tag file: The tag parameter SOURCEKEY has no opening parenthesis, or its "
       "value is not closed"},
      {"misspeltKey", exampleWith({{33, "SOURCEKEY", "SOURCEKY"}}), 13274,
       "Line 33 of the tag file: The tag parameter SOURCEKY cannot stand in the INSTANCE tag, "
       "which takes SOURCEKEY and TARGETKEY"},
      {"subtype", exampleWith({{13, "DBETYPE(1)", "DBETYPE(40)"}}), 3311,
       "Line 9 of the tag file: The DATABASE object NAME(Shop) has the database subtype DBETYPE(40), "
       "which does not belong to its database type DBTYPE(1)."},
      {"noType", exampleWith({{12, "DBTYPE(1)", "DBTYPE(0)"}, {13, "DBETYPE(1)", "DBETYPE(0)"}}),
       3479, "Line 9 of the tag file: The DATABASE object NAME(Shop) has no database type: its DBTYPE"},
      {"stepType", exampleWith({{251, "ZELBVTYP(2)", "ZELBVTYP(5)"}}), 3802,
       "Line 245 of the tag file: The ZELSAVU object NAME(Sum per customer) has the step type "
       "ZELBVTYP(5), which is not valid"},
      {"negativeStepType", exampleWith({{251, "ZELBVTYP(2)", "ZELBVTYP(-1)"}}), 3802,
       "Line 245 of the tag file: The ZELSAVU object NAME(Sum per customer) has the step type "
       "ZELBVTYP(-1), which is not valid"},
      {"programName", exampleWith({{391, "PGMNAME(/opt/shop/bin/sendreport)", "PGMNAME()"}}), 3813,
       "Line 389 of the tag file: The program Send report has no program name: its PGMNAME is "
       "empty."},
      {"hour", exampleWith({{294, ":COMMENT.", scheduleWith("SCHHOUR(25)")}}), 3831,
       "Line 298 of the tag file: The hour SCHHOUR(25) of the ZELSCHED object NAME(Sum per "
       "customer) SCHTYPE(3) SCHTIME(2024-01-01-01:00:00.000000) does not lie between 0 and 23"},
      {"interval", exampleWith({{294, ":COMMENT.", scheduleWith("SCHFTYPE(40)")}}), 3843,
       "Line 298 of the tag file: The interval count SCHFTYPE(40) of the ZELSCHED object "
       "NAME(Sum per customer) SCHTYPE(3) SCHTIME(2024-01-01-01:00:00.000000) lies outside the "
       "range of its schedule kind, 1 to 31."},
      {"instanceFirst", tagFile(instanceFirst), 13327,
       "Line 34 of the tag file: The ZELAGGRF object PGMUNKEY(K1) is linked to its parameter, the "
       "ZELPARM object PRMID(X1), before a step links to it: the relation ZELSAVU -> ZELAGGRF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rc;
    EXPECT_EQ(import(c.name, c.text, rc), program_exit_status(c.code)) << log(c.name);
    EXPECT_EQ(rc, std::to_string(c.code) + "/" + c.native);
    EXPECT_TRUE(textHas(feedback(c.name), std::string(":MESSAGE.") + c.said)) << feedback(c.name);
  }
}

// A program that the file does not define, only links a parameter to, is
// checked at the line of that link: a clash with its stored parameters
// names it.
TEST_P(TagWordingTest, ClashWithAStoredPartNamesTheLineOfTheLink) {
  std::string rc;
  ASSERT_EQ(import("stored", exampleWith({}), rc), 0) << log("stored");
  const std::string body = objinst("ZELPARM", "PRMID(P3) NAME(MAILPORT) PRMORDER(1)") +
                           relation("ZELPROGF", "NAME(Send report)", "ZELPARM", "PRMID(P3)");
  EXPECT_EQ(import("clash", tagFile(body), rc), program_exit_status(3819)) << log("clash");
  EXPECT_TRUE(textHas(feedback("clash"), ":MESSAGE.Line 13 of the tag file: Two ZELPARM objects of "
                                     "the program or program instance ZELPROGF NAME(Send report) "
                                     "have the same PRMORDER(1)"))
      << feedback("clash");
}

// An object that a relation names before the file defines it takes that
// definition as its first: it is updated, no warning.
TEST_P(TagWordingTest, DefinitionAfterAReferenceIsTheFirst) {
  std::string rc;
  ASSERT_EQ(import("old", tagFile(objinst("DATABASE", "NAME(DB9) DBTYPE(1) SHRTDESC(old)")), rc), 0)
      << log("old");
  const std::string body = objinst("ZELSCGRP", "NAME(G1)") +
                           relation("SCGSRCIR", "NAME(G1)", "DATABASE", "NAME(DB9)") +
                           objinst("DATABASE", "NAME(DB9) DBTYPE(1) SHRTDESC(new)");
  ASSERT_EQ(import("referred", tagFile(body), rc), 0) << log("referred");
  EXPECT_EQ(rc, "0/0");
  EXPECT_EQ(text(L"SELECT short_description FROM " + table(L"inforesource") +
                 L" WHERE name = 'DB9'"),
            "new");
  EXPECT_EQ(links(L"IR_TO_SecGR_Rel", L"inforesource", L"DB9", L"SecurityGroup", L"G1"), 1);
}

// A relation that names an object which the file defines only further on
// is told so with the line of that definition, past a checkpoint too; one
// that the file never defines keeps its message.
TEST_P(TagWordingTest, RelationBeforeTheDefinitionNamesItsLine) {
  const std::string step = objinst("ZELSAVU", "NAME(S1)");
  const std::string process = objinst("PROCESS", "NAME(P1)");
  struct Case {
    const char* name;
    std::string before;  // up to the relation
    std::string between;
    std::string later;  // the definition, if any
    int code;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"group", process + relation("PROCESS", "NAME(P1)", "ZELSCGRP", "NAME(G9)"), "",
       objinst("ZELSCGRP", "NAME(G9)"), 13335,
       "The ZELSCGRP object NAME(G9) is named by a relation before the tag file defines it at "
       "line "},
      {"alias_past_a_checkpoint", step + relation("ZELSAVU", "NAME(S1)", "ZELBVALI", "NAME(A9)"),
       ":COMMIT.CHKPID(5)\n" + objinst("ZELSCGRP", "NAME(G1)"), objinst("ZELBVALI", "NAME(A9)"),
       13335, "The ZELBVALI object NAME(A9) is named by a relation before the tag file defines "
              "it at line "},
      {"source_step", objinst("ZELBVALI", "NAME(A1)") +
                          relation("ZELSAVU", "NAME(S9)", "ZELBVALI", "NAME(A1)"),
       "", step + objinst("ZELSAVU", "NAME(S9)"), 13335,
       "The ZELSAVU object NAME(S9) is named by a relation before the tag file defines it at "
       "line "},
      {"group_nowhere", process + relation("PROCESS", "NAME(P1)", "ZELSCGRP", "NAME(G9)"), "",
       objinst("ZELSCGRP", "NAME(G8)"), 13224,
       "The ZELSCGRP object NAME(G9) is referred to but neither"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = tagFile(c.before + c.between + c.later);
    std::string rc;
    EXPECT_EQ(import(c.name, file, rc), program_exit_status(c.code)) << log(c.name);
    EXPECT_EQ(rc.rfind(std::to_string(c.code) + "/", 0), 0u) << rc;
    std::string says = c.says;
    if (c.code == 13335) {
      // The later tagset's ACTION line, after the step's own definition in
      // the source_step case.
      const std::string upTo = file.substr(0, file.rfind(":ACTION."));
      says += std::to_string(std::count(upTo.begin(), upTo.end(), '\n') + 1) + ":";
    }
    EXPECT_TRUE(textHas(feedback(c.name), says)) << feedback(c.name);
  }
}

// A program parameter that the file marks as a password in any of its
// definitions, the first or a later one that is passed over, is stored
// enciphered and never shows its value in the log.
TEST_P(TagWordingTest, PasswordMarkedInASecondDefinitionIsNeverInClear) {
  const std::string body =
      objinst("ZELPROGF", "NAME(PROG1) PGMNAME(p1) PGMTYPE(1)") +
      objinst("ZELPARM", "PRMID(102) NAME(PARM2) PRMORDER(1) PRMDATA(Secr3tPw) PRMTYPE(1)") +
      relation("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(102)") +
      objinst("ZELPARM", "PRMID(102) NAME(PARM2) PRMDATA(Golf7tt) PRMTYPE(3)") +
      objinst("ZELUDPGR", "NAME(GRP1)") + relation("ZELUDPGR", "NAME(GRP1)", "ZELPROGF", "NAME(PROG1)");
  std::string rc;
  ASSERT_EQ(import("secret", tagFile(body), rc), 0) << log("secret");
  EXPECT_EQ(rc, "13238/0");
  for (const char* value : {"Secr3tPw", "Golf7tt"}) {
    EXPECT_FALSE(textHas(log("secret"), value)) << log("secret");
    EXPECT_FALSE(textHas(feedback("secret"), value)) << feedback("secret");
  }
  // Nothing readable in the row; the password column deciphers to the
  // first definition's value.
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"ProgParm") +
                  L" WHERE parmData LIKE '%Secr3t%' OR parmDataLong LIKE '%Secr3t%'"),
            0);
  DIRId id;
  id.setValue(text(L"SELECT zelid FROM " + table(L"ProgParm") + L" WHERE name = 'PARM2'").c_str());
  ProgParm readBack;
  ZEL_ASSERT_OK(readBack.retrieveId(id));
  EXPECT_EQ(readBack.parmDataType, ProgParm::PASSWORD);
  EXPECT_EQ(readBack.getParmData(), L"Secr3tPw");

  // The export writes the parameter as a password, without its value.
  writeText(file("exported.lst"), "<UDP>\nGRP1\n");
  const char* binary = std::getenv("ZEL_BINARY_DIR");
  std::string out;
  ASSERT_EQ(zeltest::runCommand({std::string(binary ? binary : ZEL_BINARY_DIR) + "/ZEL2EXP2",
                                 file("exported.lst"), db().dsn(), db().user(), db().password(),
                                 "prefix=" + db().prefix()},
                                {}, out),
            0)
      << out;
  const std::string exported = readText(file("exported.tag"));
  EXPECT_TRUE(textHas(exported, "PRMTYPE(3)")) << exported;
  for (const char* value : {"Secr3tPw", "Golf7tt"}) EXPECT_FALSE(textHas(exported, value)) << exported;
}

ZEL_DB_TEST_SUITE(TagWordingTest);

}  // namespace
