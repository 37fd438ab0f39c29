// A restart reads the parts of an owner that the part of the file before
// its checkpoint stored (a step's column maps and attribute links), and a
// run the aliases its steps hold, in the transaction that uses them: another
// program may change them between two of its transactions, and the run then
// ends as a run started over those rows ends. The test acts between the
// restart's commits through the run's own turn to start its next
// transaction, on a connection of its own.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BuilderRunSupport.h"
#include "StepPartsTags.h"
#include "runtime/KXResolveMessage.h"
#include "tagimport/DDLIMPRT.h"
#include "tagimport/ImportRun.h"

using namespace importtest;
using namespace steptags;

namespace {

// A run that lets the test act once a checkpoint is committed, before the
// next transaction starts.
class RunWithAWriterBetween : public ImportRun {
 public:
  RunWithAWriterBetween(KXOdbcConnect& connection, KXINT after, std::function<void()> act)
      : ImportRun(connection), after_(after), act_(std::move(act)) {}
  void begin_next() override {
    if (tagfile().last_chkpid() == after_ && act_) {
      act_();
      act_ = nullptr;
    }
    ImportRun::begin_next();
  }
  bool acted() const { return !act_; }

 private:
  KXINT after_;
  std::function<void()> act_;
};

// The objects of case `c` (a digit): step S<c> with column maps <c>M1 to
// <c>M4, each with an output column of DIM, and attribute links <c>L1 and
// <c>L2; the run before also gave it the aliases <c>A1 and <c>A2.
struct Names {
  std::string c;
  std::string step() const { return "NAME(S" + c + ")"; }
  std::string map(int seq) const { return "MAPBVNAM(S" + c + ") MAPSEQNO(" + std::to_string(seq) + ")"; }
  std::string linkId(int n) const { return "00000005" + c + std::to_string(n); }
  std::string link(int n) const { return "ATLDIRID(" + linkId(n) + ")"; }
  std::string alias(int n) const { return "NAME(" + c + "A" + std::to_string(n) + ")"; }
};

std::string aliasOf(const Names& n, int i, const char* text) {
  return objinst("ZELBVALI", n.alias(i) + " SHRTDESC(" + text + ")") +
         relation("ZELSAVU", n.step(), "ZELBVALI", n.alias(i));
}

// What the run before the restart stored up to checkpoint 20.
std::string partsBefore(const Names& n) {
  std::string body = sources() + objinst("ZELSAVU", n.step() + " ZELBVTYP(2) ZELCMPOS(N)");
  const std::pair<int, const char*> outputs[] = {{1, "D_CUST"}, {2, "D_X"}, {3, "D_X"}, {4, "D_X"}};
  for (const auto& [seq, column] : outputs) {
    const std::string map = n.map(seq);
    body += objinst("ZELBVMAP", "NAME(" + n.c + "M" + std::to_string(seq) + ") " + map +
                                    " MAPTYPE(0)") +
            relation("ZELSAVU", n.step(), "ZELBVMAP", map) + objinst("MAPOTCOL", map) +
            relation("ZELBVMAP", map, "MAPOTCOL", map) +
            relation("MAPOTCOL", map, "COLUMN", columnKey("DIM", column));
  }
  body += link(n.linkId(1), "NAME(" + n.c + "L1) ATLTYPE(0) ATLOPRX(=)", "ZELSAVU",
               n.step(), columnKey("FACT", "F_CUST"), columnKey("DIM", "D_CUST")) +
          link(n.linkId(2), "NAME(" + n.c + "L2) ATLTYPE(0) ATLOPRX(=)", "ZELSAVU",
               n.step(), columnKey("FACT", "AMOUNT"), columnKey("DIM", "D_X"));
  return body;
}

// The whole file: after checkpoint 20 each transaction uses a map and a
// link of the step and gives it an alias anew, map 1 (given the input
// column F_CUST), L2 and A1 before checkpoint 30, map 2 (given AMOUNT), L1
// and A2 after it. (The restart finds the last map and link at its start.)
std::string wholeFile(const Names& n) {
  std::string body = partsBefore(n) + ":COMMIT.CHKPID(20)\n";
  const std::pair<int, const char*> uses[] = {{1, "F_CUST"}, {2, "AMOUNT"}};
  for (const auto& [i, column] : uses) {
    const std::string map = n.map(i);
    body += objinst("MAPINCOL", map) + relation("ZELBVMAP", map, "MAPINCOL", map) +
            relation("MAPINCOL", map, "COLUMN", columnKey("FACT", column)) +
            relation("ZELSAVU", n.step(), "ZELATLNK", n.link(3 - i)) + aliasOf(n, i, "new");
    if (i == 1) body += ":COMMIT.CHKPID(30)\n";
  }
  return tagFile(body, 40);
}

class RestartBesideAWriterTest : public BuilderRunTest {
 protected:
  KXRC importHere(ImportRun& run, const std::string& name, const std::string& tagText,
                  KXINT restart) {
    writeText(file(name + ".tag"), tagText);
    EXPECT_TRUE(connection()->rollback().ok());
    KXResolveMessage resolver;
    return import_tagfile(run, kx::fromUtf8(file(name + ".tag")), kx::fromUtf8(work_),
                          kx::fromUtf8(file(name + ".fb")), restart, kx::fromUtf8(db().dsn()),
                          resolver, ImportTexts{});
  }
  // The number (MAPSEQNO) of the step's map with an input column of that
  // name ("-" for none).
  std::string mapsWithInput(const Names& n, const char* column) {
    return text(L"SELECT m.seqNo FROM " + table(L"map") + L" m JOIN " + table(L"RELATIONSHIP") +
                L" r ON m.zelid IN (r.source_zelid, r.target_zelid) JOIN " + table(L"Attribute") +
                L" c ON c.zelid IN (r.source_zelid, r.target_zelid) WHERE "
                L"r.relation_name = 'Attr_TO_MapIn_Rel' AND c.largeName = '" +
                kx::fromUtf8(column) + L"' AND m.BVName = 'S" + kx::fromUtf8(n.c) +
                L"' ORDER BY m.seqNo");
  }
};

TEST_P(RestartBesideAWriterTest, ARestartUsesThePartsAsTheyStandInEachTransaction) {
  const KXSTRING maps = table(L"map");
  const KXSTRING links = table(L"attributelink");
  const KXSTRING relations = table(L"RELATIONSHIP");
  struct Case {
    const char* change;
    std::vector<KXSTRING> statements;
    // 0: the restart ends with success, map 2's input column AMOUNT on
    // the map of that number; else the message it is refused with, naming the
    // object of that keyword and key.
    KXINT refused;
    const char* keyword;
    const char* key;
    const char* amountOn;
    // With success: an alias that stays beside the file's (none: "").
    const char* aliasKept;
  } cases[] = {
      {"maps 2 and 3 renumbered",
       {L"UPDATE " + maps + L" SET seqNo = 5 - seqNo WHERE name IN ('1M2', '1M3')"}, 0, "", "",
       "2", ""},
      {"map 2 deleted",
       {L"DELETE FROM " + relations + L" WHERE source_zelid IN (SELECT zelid FROM " + maps +
            L" WHERE name = '2M2') OR target_zelid IN (SELECT zelid FROM " + maps +
            L" WHERE name = '2M2')",
        L"DELETE FROM " + maps + L" WHERE name = '2M2'"},
       13349, "ZELBVMAP", "MAPBVNAM(S2) MAPSEQNO(2)", "", ""},
      {"link 1 renamed", {L"UPDATE " + links + L" SET name = '3L9' WHERE name = '3L1'"}, 13349,
       "ZELATLNK", "ATLDIRID(0000000531)", "", ""},
      {"alias 2 renamed",
       {L"UPDATE " + table(L"BVAlias") + L" SET name = '4AZ' WHERE name = '4A2'"}, 0, "", "", "2",
       "4AZ"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    const Names n{std::to_string(++number)};
    {
      // The run before the restart got to checkpoint 20.
      ImportRun before(*connection());
      ZEL_ASSERT_OK(importHere(before, "before",
                               tagFile(partsBefore(n) + aliasOf(n, 1, "old") + aliasOf(n, 2, "old"), 20),
                               0));
    }
    RunWithAWriterBetween run(*connection(), 30, [&] {
      for (const KXSTRING& sql : c.statements) ZEL_EXPECT_OK(otherExec(sql));
    });
    const KXRC rc = importHere(run, "restart", wholeFile(n), 20);
    EXPECT_TRUE(run.acted());
    EXPECT_EQ(mapsWithInput(n, "F_CUST"), "1");
    if (c.refused == 0) {
      ZEL_EXPECT_OK(rc);
      EXPECT_EQ(mapsWithInput(n, "AMOUNT"), c.amountOn);
      // The file's aliases took the place of those of their names.
      const KXSTRING aliases = L"SELECT count(*) FROM " + table(L"BVAlias") + L" WHERE name LIKE '" +
                               kx::fromUtf8(n.c) + L"A%'";
      EXPECT_EQ(count(aliases + L" AND short_description = 'new'"), 2);
      EXPECT_EQ(count(aliases + L" AND short_description = 'old'"), *c.aliasKept ? 1 : 0);
      if (*c.aliasKept) {
        EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"BVAlias") + L" WHERE name = '" +
                        kx::fromUtf8(c.aliasKept) + L"' AND short_description = 'old'"),
                  1);
      }
    } else {
      EXPECT_EQ(rc.code, c.refused) << zeltest::describe(rc);
      EXPECT_EQ(rc.tokens[1], kx::fromUtf8(c.keyword));
      EXPECT_EQ(rc.tokens[2], kx::fromUtf8(c.key));
      // Changed after the restart committed checkpoint 30: that is where to
      // restart.
      EXPECT_EQ(rc.tokens[4], L"30");
      EXPECT_EQ(mapsWithInput(n, "AMOUNT"), "-");
    }
  }
}

ZEL_DB_TEST_SUITE(RestartBesideAWriterTest);

}  // namespace
