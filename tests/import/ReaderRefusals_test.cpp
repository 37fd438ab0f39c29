// What a tag file says is never dropped in silence, on both engines: a
// value whose parentheses are not quoted, a parameter line below a
// comment, checkpoint numbers that do not rise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuilderRunSupport.h"
#include "tag/PROGMAIN.h"

using namespace importtest;

namespace {

class ReaderRefusalsTest : public BuilderRunTest {
 protected:
  std::string stored(const char* column) {
    return text(L"SELECT " + kx::fromUtf8(column) + L" FROM " + table(L"inforesource") +
                L" WHERE name = 'Shop'");
  }
};

bool has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// A stored database keeps what it has when a later file refuses at a line:
// a value read as a list would have emptied its text, a parameter line
// below a comment would have been dropped.
TEST_P(ReaderRefusalsTest, RefusedLinesChangeNothing) {
  std::string rc;
  ASSERT_EQ(import("first", tagFile(objinst("DATABASE",
                                            "NAME(Shop) DBNAME(SHOPDB) DBTYPE(1) ISWH(N) "
                                            "SHRTDESC(The shop) CONTACT(ann)")),
                   rc),
            0)
      << log("first");
  struct Case {
    const char* name;
    std::string parms;  // the INSTANCE lines after the key, from line 8
    int code;
    const char* told;
  };
  const Case cases[] = {
      {"description", "    SHRTDESC(Total (all shops))", 13275,
       "Line 8 of the tag file: The value of the tag parameter SHRTDESC holds parentheses"},
      {"contact", "    CONTACT(ann (desk))", 13275, "tag parameter CONTACT holds parentheses"},
      {"statement-like", "    SHRTDESC(SELECT SUM(AMOUNT) FROM T)", 13275,
       "are written '(' and ')'"},
      {"comment", ":COMMENT.\n    SHRTDESC(Other)\n    ISWH(Y)", 13276,
       "Line 9 of the tag file: The line reads as the tag parameter SHRTDESC, but it continues "
       "the comment of line 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(import(c.name, tagFile(objinst("DATABASE", "NAME(Shop) DBNAME(SHOPDB)") + c.parms +
                                     "\n"),
                     rc),
              program_exit_status(c.code))
        << log(c.name);
    EXPECT_EQ(rc, std::to_string(c.code) + "/0");
    EXPECT_TRUE(has(feedback(c.name), c.told)) << feedback(c.name);
    EXPECT_EQ(stored("short_description"), "The shop");
    EXPECT_EQ(stored("contact"), "ann");
  }
  // The quoted forms are taken.
  ASSERT_EQ(import("quoted", tagFile(objinst("DATABASE", "NAME(Shop) DBNAME(SHOPDB) "
                                                         "SHRTDESC(Total '('all shops')')")),
                   rc),
            0)
      << log("quoted");
  EXPECT_EQ(stored("short_description"), "Total (all shops)");
}

// Checkpoint numbers that are given again or fall are told with the line
// of each and the number before it, in the log, on the console and in the
// feedback file; the file imports as ever. A restart at a number two
// checkpoints have is refused before anything is imported.
TEST_P(ReaderRefusalsTest, CheckpointNumbersThatDoNotRise) {
  // Checkpoints at lines 8 and 14 (and 10 at 20, from tagFile).
  const std::string body = objinst("DATABASE", "NAME(D1) DBTYPE(1)") + ":COMMIT.CHKPID(30)\n" +
                           objinst("DATABASE", "NAME(D2) DBTYPE(1)") + ":COMMIT.CHKPID(30)\n" +
                           objinst("DATABASE", "NAME(D3) DBTYPE(1)");
  writeText(file("order.tag"), tagFile(body));
  EXPECT_TRUE(connection()->rollback().ok());
  std::string out;
  EXPECT_EQ(zeltest::runCommand(importArgs("order"), {}, out), 0) << out;
  EXPECT_TRUE(has(out, "imported with 2 warning(s)")) << out;
  const std::string logText = log("order");
  EXPECT_TRUE(has(logText, "Line 14 of the tag file: The commit checkpoint 30 is not above the "
                           "checkpoint 30 before it (line 8)"))
      << logText;
  EXPECT_TRUE(has(logText, "Line 20 of the tag file: The commit checkpoint 10 is not above the "
                           "checkpoint 30 before it (line 14)"))
      << logText;
  EXPECT_TRUE(has(feedback("order"), ":RC.13277/0")) << feedback("order");
  EXPECT_TRUE(has(feedback("order"), "checkpoint 10 is not above")) << feedback("order");
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"inforesource") +
                  L" WHERE name IN ('D1', 'D2', 'D3')"),
            3);

  std::vector<std::string> args = importArgs("order");
  args.push_back("30");
  EXPECT_EQ(zeltest::runCommand(args, {}, out), program_exit_status(13280)) << out;
  EXPECT_TRUE(has(feedback("order"), ":RC.13280/0")) << feedback("order");
  EXPECT_TRUE(has(feedback("order"), "names two commit checkpoints of the tag file, at lines 8 "
                                     "and 14"))
      << feedback("order");
}

ZEL_DB_TEST_SUITE(ReaderRefusalsTest);

}  // namespace
