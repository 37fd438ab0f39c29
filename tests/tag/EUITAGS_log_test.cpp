// The import log: its name, header, lines and footer, and the fall-back to
// standard output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/TempInstallation.h"
#include "runtime/KXResolveMessage.h"
#include "tagimport/EUITAGS.h"
#include "tag/tag_test_util.h"

namespace {

using tagtest::fixture;
using tagtest::lines;
using tagtest::ScratchDir;
using Lines = std::vector<std::string>;

// The rule of 43 stars that opens and closes both the header and the footer of the log.
const std::string kStars(43, '*');

// How the run's lines name it: this process and its start time.
std::string runName() { return std::to_string(::getpid()) + " started <time>"; }
// Matches two-digit groups only, as in 01/02/03 04:05:06. The process number in a run's name stays
// as it is, so the tests still check that the log names this very process.
const std::regex kTime(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)");

// The log as lines, with each timestamp replaced by "<time>".
Lines logLines(const std::string& path) {
  // The times differ from run to run. With them replaced, whole logs can be compared line by line;
  // the last entry expected of a log is "", the empty line that the footer writes after its stars.
  Lines out;
  for (const std::string& l : lines(tagtest::readFile(path))) {
    out.push_back(std::regex_replace(l, kTime, "<time>"));
  }
  return out;
}

// Holds one reader with what it needs for a run. A test calls open, then drives the reader itself;
// it may close the reader and open it again, and a close in TearDown ends a log that a failed
// assertion left open.
class ImportLog : public testing::Test {
 protected:
  void TearDown() override { reader.close(); }
  // Empties the capture as well: a later call gives only what was written since this one.
  std::string takeStdout() { return capture.take(); }
  // Hands the result back instead of checking it, so that each test can stop itself with
  // ASSERT_EQ.
  KXRC open(const std::string& tagFile, const std::string& logDir) {
    return reader.init(kx::fromUtf8(tagFile), kx::fromUtf8(logDir), target);
  }

  // Declared first, so it is in place before the other members are built and goes after them.
  tagtest::CoutCapture capture;
  zeltest::TempInstallation installation;
  KXResolveMessage resolver;
  Euit_Tagfile reader;
  // Built from the reader, so it must stay declared after it.
  tagtest::RecordingCommitTarget target{reader};
  ScratchDir dir;
};

TEST_F(ImportLog, NameIsTheTagFileBaseNameInTheLogFolder) {
  struct Case {
    std::string tagFile;
    std::string logDir;
    std::string logName;
  };
  // The folder name has a dot of its own. The ending must be cut from the file name alone:
  // in.v2/noext gives noext.log, and two.dots.tag loses only what follows its last dot.
  const std::string tags = dir.file("in.v2");
  std::filesystem::create_directories(tags);
  tagtest::writeFile(tags + "/export.tag", ":ACTION.OBJINST(MERGE)\n");
  tagtest::writeFile(tags + "/noext", ":ACTION.OBJINST(MERGE)\n");
  tagtest::writeFile(tags + "/two.dots.tag", ":ACTION.OBJINST(MERGE)\n");
  const Case cases[] = {
      {tags + "/export.tag", dir.path(), dir.path() + "/export.log"},
      {tags + "/export.tag", dir.path() + "/", dir.path() + "/export.log"},
      {tags + "/noext", dir.path(), dir.path() + "/noext.log"},
      {tags + "/two.dots.tag", dir.path(), dir.path() + "/two.dots.log"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(open(c.tagFile, c.logDir).code, 0) << c.tagFile;
    EXPECT_EQ(tagtest::narrow(reader.log_file_name()), c.logName);
    EXPECT_TRUE(std::filesystem::exists(c.logName));
    reader.close();
  }
}

TEST_F(ImportLog, SuccessfulRunHeaderLinesAndFooter) {
  const std::string tagFile = fixture("checkpoints.tag");
  ASSERT_EQ(open(tagFile, dir.path()).code, 0);
  reader.write_header(L"ZELCTL");
  reader.readFirst(0);
  // A checkpoint is carried out by the call that fetches the tagset after it. So "Next tagset" for
  // the first tagset stands before the two lines of checkpoint 10, and the fourth tagset, with no
  // checkpoint after it, is followed directly by the footer.
  std::unique_ptr<Euit_Tagset> set;
  while (reader.get_next_tagset(set) == 0) reader.write_log(L"Next tagset: OBJINST");
  reader.write_footer(KXRC(), resolver);
  reader.close();

  const std::string logName = dir.file("checkpoints.log");
  const Lines expected = {
      kStars,
      " RYX Vantor 7.1 ",
      " Import from TAG file: " + tagFile,
      "        into database: ZELCTL",
      "             LOG file: " + logName,
      " Start time: <time>",
      kStars,
      "Run " + runName() + ".",
      "Next tagset: OBJINST",
      ":COMMIT.CHKPID(10) read ...",
      "Commit checkpoint 10 is committed (run " + runName() + ").",
      "Next tagset: OBJINST",
      ":COMMIT.CHKPID(20) read ...",
      "Commit checkpoint 20 is committed (run " + runName() + ").",
      "Next tagset: OBJINST",
      ":COMMIT.CHKPID(30) read ...",
      "Commit checkpoint 30 is committed (run " + runName() + ").",
      "Next tagset: OBJINST",
      kStars,
      " Import ended for tag file:" + tagFile,
      " Return Code/subCode = 0/0",
      " Chkpid completed = 30",
      " Stop time: <time>",
      kStars,
      "",
  };
  EXPECT_EQ(logLines(logName), expected);
  // The dots of the checkpoints, then the line end that the footer writes.
  EXPECT_EQ(takeStdout(), "...\n");
}

// The log is written in blocks, not line by line; at each checkpoint the
// file holds every line before the commit starts, and the lines of the
// checkpoint itself once the next tagset is handed out.
TEST_F(ImportLog, WrittenInBlocksCompleteAtEveryCheckpoint) {
  // Reads the log back from disk in the middle of the commit, so it sees just what the reader has
  // written out by then, not what it still holds in memory.
  struct LogAtCommit : Euit_CommitTarget {
    std::string path;
    std::vector<std::string> seen;
    void commit_checkpoint() override { seen.push_back(tagtest::readFile(path)); }
    void warn_read(const KXRC&, size_t) override {}
  } atCommit;
  const std::string tagFile = fixture("checkpoints.tag");
  ASSERT_EQ(reader.init(kx::fromUtf8(tagFile), kx::fromUtf8(dir.path()), atCommit).code, 0);
  // Must be set before the second get_next_tagset call, the first one that commits.
  atCommit.path = dir.file("checkpoints.log");
  reader.write_header(L"ZELCTL");
  reader.readFirst(0);
  std::unique_ptr<Euit_Tagset> set;
  // Hands out the first tagset without a commit; checkpoint 10 waits for the next call.
  ASSERT_EQ(reader.get_next_tagset(set).code, 0);
  reader.write_log(L"first tagset");
  EXPECT_EQ(tagtest::readFile(atCommit.path).find("first tagset"), std::string::npos)
      << "a line on its own is not written yet";
  ASSERT_EQ(reader.get_next_tagset(set).code, 0);
  ASSERT_EQ(atCommit.seen.size(), 1u);
  EXPECT_NE(atCommit.seen[0].find("first tagset\n:COMMIT.CHKPID(10) read ...\n"),
            std::string::npos)
      << atCommit.seen[0];
  EXPECT_NE(tagtest::readFile(atCommit.path).find(":COMMIT.CHKPID(10) read ...\n"),
            std::string::npos);
  reader.write_log(L"second tagset");
  // The remaining calls carry out checkpoints 20 and 30, which makes three snapshots in all.
  while (reader.get_next_tagset(set) == 0) {
  }
  ASSERT_EQ(atCommit.seen.size(), 3u);
  EXPECT_NE(atCommit.seen[1].find("second tagset\n:COMMIT.CHKPID(20) read ...\n"),
            std::string::npos)
      << atCommit.seen[1];
  // No checkpoint follows this line, so it reaches the file only through close.
  reader.write_log(L"last line");
  reader.close();
  EXPECT_NE(tagtest::readFile(atCommit.path).find("last line\n"), std::string::npos);
  // One dot for each checkpoint and no line end, since this run writes no footer.
  EXPECT_EQ(takeStdout(), "...");
}

TEST_F(ImportLog, FailedRunFooterNamesMethodAndMessage) {
  tagtest::writeFile(dir.file("bad.tag"), ":ACTION.OBJINST(MERGE)\n:BOGUS.x\n");
  // The second run opens the same log again and must add to it, not replace it.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(open(dir.file("bad.tag"), dir.path()).code, 0);
    reader.write_header(L"ZELCTL");
    // Stays at code 0 if nothing is thrown, and the check of the code after the loop then fails.
    KXRC result;
    try {
      reader.readFirst(0);
      std::unique_ptr<Euit_Tagset> set;
      while (reader.get_next_tagset(set) == 0) {
      }
    } catch (const KXRC& rc) {
      result = rc;
    }
    ASSERT_EQ(result.code, 13217);
    // Set by hand to show that the subCode in the footer is the nativeCode of the result.
    result.nativeCode = -9999;
    reader.write_footer(result, resolver);
    reader.close();
  }
  // The Method and Message lines appear for a failure only; the footer of a successful run goes
  // from the return code straight to the checkpoint.
  const Lines footer = {
      kStars,
      " Import ended for tag file:" + dir.file("bad.tag"),
      " Return Code/subCode = 13217/-9999",
      " Method:Euit_Tag::parse_tag",
      " Message:The tag name BOGUS is not known.",
      " Chkpid completed = 0",
      " Stop time: <time>",
      kStars,
      "",
  };
  const Lines all = logLines(dir.file("bad.log"));
  // Two runs: two header-to-footer blocks, one after the other, each
  // header followed by the line that names the run.
  ASSERT_EQ(all.size(), 2 * (8 + footer.size()));
  for (size_t block = 0; block < 2; ++block) {
    // A block is 8 header lines, the last of them naming the run, and 9 footer lines, so the
    // second one starts at index 17: its run line is at 24 and its footer fills 25 to 33.
    const size_t start = block * (8 + footer.size());
    EXPECT_EQ(all[start + 1], " RYX Vantor 7.1 ");
    EXPECT_EQ(all[start + 7], "Run " + runName() + ".");
    EXPECT_EQ(Lines(all.begin() + start + 8, all.begin() + start + 8 + footer.size()), footer);
  }
}

TEST_F(ImportLog, RestartLinesAndCheckpointCount) {
  ASSERT_EQ(open(fixture("checkpoints.tag"), dir.path()).code, 0);
  // No header is written here, so the scan for the checkpoint gives the first line of the log.
  // Checkpoints 10 and 20 are passed over without "read" lines; only 30 is committed.
  reader.readFirst(20);
  std::unique_ptr<Euit_Tagset> set;
  while (reader.get_next_tagset(set) == 0) {
  }
  // The log is read while the reader is still open, so the footer itself must bring the file up to
  // date.
  reader.write_footer(KXRC(), resolver);
  const Lines log = logLines(dir.file("checkpoints.log"));
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "Scanning for commit checkpoint 20");
  EXPECT_EQ(log[1], "Start importing at commit checkpoint 20");
  EXPECT_EQ(log[2], "Run " + runName() + " starts after commit checkpoint 20.");
  EXPECT_EQ(log[3], ":COMMIT.CHKPID(30) read ...");
  EXPECT_EQ(log[4], "Commit checkpoint 30 is committed (run " + runName() + ").");
  EXPECT_NE(std::find(log.begin(), log.end(), " Chkpid completed = 30"), log.end());
}

// A tag file that is not valid UTF-8: the footer names the file and the line.
TEST_F(ImportLog, InvalidUtf8IsReportedWithItsLine) {
  const std::string tagFile = fixture("invalid-utf8.tag");
  ASSERT_EQ(open(tagFile, dir.path()).code, 0);
  KXRC result;
  try {
    reader.readFirst(0);
    // Unlike FAIL, this does not leave the test, so the checks below still run and show what came
    // instead.
    ADD_FAILURE() << "no throw";
  } catch (const KXRC& rc) {
    result = rc;
  }
  EXPECT_EQ(result.code, 13240);
  reader.write_footer(result, resolver);
  const Lines log = logLines(dir.file("invalid-utf8.log"));
  EXPECT_NE(std::find(log.begin(), log.end(), " Method:Euit_Tagfile::readFirst"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(),
                      " Message:The tag file " + tagFile + " is not valid UTF-8 at line 18."),
            log.end())
      << tagtest::readFile(dir.file("invalid-utf8.log"));
  EXPECT_EQ(target.calls, 0);
}

// A log that cannot be written does not stop the run: its lines go to
// standard output behind "***  ".
TEST_F(ImportLog, FallsBackToStandardOutput) {
  // Closing a reader that was never opened is allowed, and its lines then go to standard output.
  reader.close();
  reader.write_log(L"before any log is open");
  EXPECT_EQ(takeStdout(), "***  before any log is open\n");

  // A log file that may not grow, as on a full disk: opening works,
  // writing fails.
  tagtest::writeFile(dir.file("full.tag"), ":ACTION.OBJINST(MERGE)\n");
  {
    // The limit holds for this block only. It is lifted before the results are compared.
    const tagtest::FileSizeLimit full(0);
    ASSERT_EQ(open(dir.file("full.tag"), dir.path()).code, 0);
    reader.write_header(L"DSN");
    reader.write_log(L"one more line");
    // Built by hand, as no tag is parsed here: the footer takes its Method line from method and
    // puts tokens[0], NAME, into the message text for 13222.
    KXRC failed(13222, 0, KXRC::KindTagImport);
    failed.method = L"Euit_Tag::build_parm_list";
    failed.tokens[0] = L"NAME";
    reader.write_footer(failed, resolver);
  }
  // This text does not pass through logLines, so the times are replaced here.
  const Lines out = lines(std::regex_replace(takeStdout(), kTime, "<time>"));
  // Nothing may be lost, although the log is written in blocks: the header lines, written before
  // any later failure could show, appear too, each once and in order. The last entry is the
  // footer's empty line behind the prefix.
  const Lines expected = {
      "***  " + kStars,
      "***   RYX Vantor 7.1 ",
      "***   Import from TAG file: " + dir.file("full.tag"),
      "***          into database: DSN",
      "***               LOG file: " + dir.file("full.log"),
      "***   Start time: <time>",
      "***  " + kStars,
      "***  Run " + runName() + ".",
      "***  one more line",
      "",  // the footer's line end on standard output
      "***  " + kStars,
      "***   Import ended for tag file:" + dir.file("full.tag"),
      "***   Return Code/subCode = 13222/0",
      "***   Method:Euit_Tag::build_parm_list",
      "***   Message:The tag parameter NAME has no opening parenthesis, or its value is not closed "
      "before the end of the tag.",
      "***   Chkpid completed = 0",
      "***   Stop time: <time>",
      "***  " + kStars,
      "***  ",
  };
  EXPECT_EQ(out, expected);
}

}  // namespace
