// The tag-file reader: tagsets, commit checkpoints, restart and broken files.
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/BlockedThreads.h"
#include "runtime/KXStop.h"
#include "support/SocketFile.h"
#include "tagimport/EUITAGS.h"
#include "tag/tag_test_util.h"

namespace {

using tagtest::fixture;
using tagtest::readAll;
using tagtest::ReadResult;
using tagtest::ScratchDir;
using Events = std::vector<std::string>;

const char* const kStep1 =
    "tagset ACTION[OBJINST=MERGE;] OBJECT[TYPE=ZELSAVU;] "
    "INSTANCE[NAME=STEP1;SHRTDESC=a short text;EXPR=SUM'('A')' + B;]";
const char* const kRelation =
    "tagset ACTION[RELATION=ADD;] RELTYPE[TYPE=CONTAIN;SOURCETYPE=DATABASE;TARGETYPE=TABLES;] "
    "INSTANCE[SOURCEKEY{NAME=WHDB;};TARGETKEY{DBNAME=WHDB;OWNER=SALES;TABLES=ORDERS;};]";
const char* const kObjType = "tagset ACTION[OBJTYPE=x;] OBJECT[TYPE=DATABASE;]";

std::string db(int n) {
  return "tagset ACTION[OBJINST=MERGE;] OBJECT[TYPE=DATABASE;] INSTANCE[NAME=DB" +
         std::to_string(n) + ";]";
}
const char* const kDbLink =
    "tagset ACTION[RELATION=ADD;] RELTYPE[TYPE=LINK;SOURCETYPE=DATABASE;TARGETYPE=DATABASE;] "
    "INSTANCE[SOURCEKEY{NAME=DB1;};TARGETKEY{NAME=DB3;};]";

std::string toCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool containsText(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

TEST(Euit_Tagfile, GroupsTagsIntoTagsets) {
  ScratchDir dir;
  ReadResult r = readAll(fixture("tagsets.tag"), dir.path());
  EXPECT_FALSE(r.thrown) << r.end.code;
  EXPECT_EQ(r.events, (Events{kStep1, kRelation, kObjType}));
  EXPECT_EQ(r.lastChkpid, 0);
  EXPECT_EQ(r.stdoutText, "");
}

// A UTF-8 byte-order mark that an editor put first hides no tag.
TEST(Euit_Tagfile, ByteOrderMarkIsReadOver) {
  ScratchDir dir;
  tagtest::writeFile(dir.file("bom.tag"), "\xEF\xBB\xBF:ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n");
  ReadResult r = readAll(dir.file("bom.tag"), dir.path());
  EXPECT_FALSE(r.thrown) << r.end.code;
  EXPECT_EQ(r.events, (Events{"tagset ACTION[OBJINST=MERGE;] INSTANCE[N=1;]"}));
}

TEST(Euit_Tagfile, WindowsLineEndsReadTheSame) {
  ScratchDir dir;
  for (const char* name : {"tagsets.tag", "checkpoints.tag", "restart-traps.tag"}) {
    const std::string crlf = dir.file(std::string("crlf-") + name);
    tagtest::writeFile(crlf, toCrLf(tagtest::readFile(fixture(name))));
    for (KXINT restart : {0, 25}) {
      ReadResult lf = readAll(fixture(name), dir.path(), restart);
      ReadResult windows = readAll(crlf, dir.path(), restart);
      EXPECT_EQ(windows.events, lf.events) << name;
      EXPECT_EQ(windows.end.code, lf.end.code) << name;
      for (const std::string& e : windows.events) EXPECT_FALSE(containsText(e, "\r")) << e;
    }
  }
}

// A character of 2, 3 or 4 bytes that the end of a piece read cuts (the
// line reader's piece of a line, the whole-file check's piece of the file)
// is read whole: its first bytes wait for the rest.
TEST(Euit_Tagfile, ACharacterAcrossAPieceEndIsReadWhole) {
  ScratchDir dir;
  const std::string head = ":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n";
  const std::string lineHead = ":INSTANCE.NAME(A) SHRTDESC(";
  constexpr size_t kPieceBytes = 64 * 1024;
  struct Case {
    const char* character;
    bool fileBoundary;  // else the line's
  };
  const Case cases[] = {
      {"\xC3\xA9", false},         {"\xE2\x82\xAC", false}, {"\xF0\x9F\x98\x80", false},
      {"\xC3\xA9", true},          {"\xE2\x82\xAC", true},  {"\xF0\x9F\x98\x80", true},
  };
  for (const Case& c : cases) {
    const std::string character = c.character;
    // Each place where the piece ends inside the character.
    for (size_t before = 1; before < character.size(); ++before) {
      const size_t lineStart = c.fileBoundary ? head.size() : 0;
      const std::string value =
          std::string(kPieceBytes - before - lineStart - lineHead.size(), 'x') + character + "yz";
      const std::string file = dir.file("cut.tag");
      tagtest::writeFile(file, head + lineHead + value + ")\n");
      ReadResult r = readAll(file, dir.path());
      const std::string where = std::to_string(character.size()) + " bytes, " +
                                std::to_string(before) + " before the end of the " +
                                (c.fileBoundary ? "file's" : "line's") + " piece";
      EXPECT_FALSE(r.thrown) << where << ": " << r.end.code;
      ASSERT_EQ(r.events.size(), 1u) << where;
      const std::string expected =
          "tagset ACTION[OBJINST=MERGE;] OBJECT[TYPE=DATABASE;] INSTANCE[NAME=A;SHRTDESC=" +
          value + ";]";
      EXPECT_TRUE(r.events[0] == expected) << where;
    }
  }
}

TEST(Euit_Tagfile, CommitsAtEachCheckpointAfterItsTagset) {
  ScratchDir dir;
  ReadResult r = readAll(fixture("checkpoints.tag"), dir.path());
  EXPECT_FALSE(r.thrown) << r.end.code;
  EXPECT_EQ(r.events, (Events{db(1), "commit", db(2), "commit", db(3), "commit", kDbLink}));
  EXPECT_EQ(r.stdoutText, "...");
  EXPECT_EQ(r.lastChkpid, 30);
  for (const char* n : {"10", "20", "30"}) {
    EXPECT_TRUE(containsText(r.log, std::string(":COMMIT.CHKPID(") + n + ") read ...\n")) << r.log;
  }
}

// Each reader has its own file, position, checkpoints and log: two read
// side by side, a tagset of each in turn, as each reads alone.
TEST(Euit_Tagfile, TwoReadersShareNothing) {
  ScratchDir dir;
  tagtest::CoutCapture capture;
  struct Side {
    Euit_Tagfile reader;
    Events events;
    tagtest::RecordingCommitTarget target{reader, &events};
    bool done = false;
  } sides[2];
  const char* const names[] = {"checkpoints", "tagsets"};
  for (int i = 0; i < 2; ++i) {
    const std::string file = fixture(std::string(names[i]) + ".tag");
    Side& s = sides[i];
    ASSERT_EQ(s.reader.init(kx::fromUtf8(file), kx::fromUtf8(dir.path()), s.target).code, 0);
    s.reader.readFirst(0);
  }
  while (!sides[0].done || !sides[1].done) {
    for (Side& s : sides) {
      if (s.done) continue;
      std::unique_ptr<Euit_Tagset> set;
      const KXRC rc = s.reader.get_next_tagset(set);
      s.done = rc != 0;
      if (!s.done) s.events.push_back("tagset " + tagtest::dumpTagset(*set));
    }
  }
  EXPECT_EQ(sides[0].events, (Events{db(1), "commit", db(2), "commit", db(3), "commit", kDbLink}));
  EXPECT_EQ(sides[1].events, (Events{kStep1, kRelation, kObjType}));
  EXPECT_EQ(sides[0].reader.last_chkpid(), 30);
  EXPECT_EQ(sides[1].reader.last_chkpid(), 0);
  for (int i = 0; i < 2; ++i) {
    sides[i].reader.close();
    EXPECT_EQ(tagtest::narrow(sides[i].reader.log_file_name()),
              dir.file(std::string(names[i]) + ".log"));
  }
  EXPECT_TRUE(containsText(tagtest::readFile(dir.file("checkpoints.log")), ":COMMIT.CHKPID(30)"));
  EXPECT_EQ(tagtest::readFile(dir.file("tagsets.log")), "");
}

TEST(Euit_Tagfile, LineEndAfterEveryTwentiethCheckpoint) {
  ScratchDir dir;
  std::string text = ":DISKCNTL.SEQUENCE( 1,-)\n";
  for (int i = 1; i <= 21; ++i) {
    text += ":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n:INSTANCE.\n    NAME(DB" +
            std::to_string(i) + ")\n:COMMIT.CHKPID(" + std::to_string(i * 10) + ")\n";
  }
  tagtest::writeFile(dir.file("many.tag"), text);
  ReadResult r = readAll(dir.file("many.tag"), dir.path());
  EXPECT_FALSE(r.thrown);
  EXPECT_EQ(r.stdoutText, std::string(20, '.') + "\n.");
  EXPECT_EQ(r.lastChkpid, 210);
}

TEST(Euit_Tagfile, RestartAfterAGivenCheckpoint) {
  ScratchDir dir;
  struct Case {
    KXINT restart;
    Events events;
    KXINT error;
    KXINT startsAt;  // the number in "Start importing at commit checkpoint "
    std::vector<KXSTRING> tokens;  // of a refusal: the number, the checkpoints around it
  };
  // A number that names no checkpoint is refused, nothing handed out: one
  // between two checkpoints would pass over the tagsets after the lower one.
  const Case cases[] = {
      {0, {db(1), "commit", db(2), "commit", db(3), "commit", kDbLink}, 0, -1, {}},
      {10, {db(2), "commit", db(3), "commit", kDbLink}, 0, 10, {}},
      {30, {kDbLink}, 0, 30, {}},
      {5, {}, kRestartBeforeFirst, -1, {L"5", L"10"}},
      {11, {}, kRestartBetween, -1, {L"11", L"10", L"20"}},
      {25, {}, kRestartBetween, -1, {L"25", L"20", L"30"}},
      {31, {}, kRestartBeyondLast, -1, {L"31", L"30"}},
      {40, {}, kRestartBeyondLast, -1, {L"40", L"30"}},
  };
  for (const Case& c : cases) {
    ReadResult r = readAll(fixture("checkpoints.tag"), dir.path(), c.restart);
    EXPECT_EQ(r.events, c.events) << c.restart;
    EXPECT_EQ(r.end.code, c.error) << c.restart;
    EXPECT_EQ(r.thrown, c.error != 0) << c.restart;
    for (size_t i = 0; i < c.tokens.size(); ++i)
      EXPECT_EQ(r.end.tokens[i], c.tokens[i]) << c.restart;
    if (c.restart != 0) {
      EXPECT_TRUE(containsText(r.log, "Scanning for commit checkpoint " + std::to_string(c.restart) +
                                      "\n"))
          << r.log;
    }
    if (c.startsAt >= 0) {
      EXPECT_TRUE(containsText(r.log, "Start importing at commit checkpoint " +
                                      std::to_string(c.startsAt) + "\n"))
          << r.log;
    } else {
      EXPECT_FALSE(containsText(r.log, "Start importing")) << r.log;
    }
    std::remove(r.logName.c_str());
  }
}

// Restarting after the last checkpoint leaves nothing to do: success, and
// the database stands at the checkpoint the run started after.
TEST(Euit_Tagfile, RestartAfterTheLastCheckpointImportsNothing) {
  ScratchDir dir;
  ReadResult r = readAll(fixture("nothing-after-checkpoint.tag"), dir.path(), 10);
  EXPECT_FALSE(r.thrown) << r.end.code;
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(r.lastChkpid, 10);
  EXPECT_TRUE(containsText(r.log, "Start importing at commit checkpoint 10\n"));

  // From the start the same file is read normally.
  r = readAll(fixture("nothing-after-checkpoint.tag"), dir.path());
  EXPECT_EQ(r.events, (Events{db(1), "commit"}));
  EXPECT_EQ(r.lastChkpid, 10);

  // Without a restart point, a file without any ACTION tag is still an error.
  tagtest::writeFile(dir.file("comments.tag"), ":DISKCNTL.x\n:COMMENT. nothing\n");
  r = readAll(dir.file("comments.tag"), dir.path());
  EXPECT_EQ(r.end.code, 13239);
}

// The restart scan stops at exactly the checkpoints that the run commits,
// under the run's numbers: "2x" is checkpoint 2, "050" is 50, a COMMIT tag
// split over two lines with blanks is 60. Checkpoint text in a comment, in a
// value or a key, on a continuation line or in a COMMIT tag before the first ACTION
// tag (which the run drops unseen) is none.
TEST(Euit_Tagfile, RestartStopsWhereTheRunCommits) {
  ScratchDir dir;
  const std::string set = "tagset ACTION[OBJINST=MERGE;] OBJECT[TYPE=ZELSAVU;] INSTANCE[";
  const std::string a = set + "NAME=A;SOURCEKEY{x :COMMIT.CHKPID=98;};]";
  const std::string b = set + "NAME=B;:COMMIT.CHKPID=97;]";
  const std::string c = set + "NAME=C;DESC=y\n:COMMIT.CHKPID'('96')';]";
  const std::string d = set + "NAME=D;]";

  ReadResult r = readAll(fixture("restart-traps.tag"), dir.path());
  EXPECT_FALSE(r.thrown) << r.end.code;
  EXPECT_EQ(r.events, (Events{a, "commit", b, "commit", c, "commit", d}));
  EXPECT_EQ(r.lastChkpid, 60);
  for (const char* value : {"2x", "050", "60 "}) {
    EXPECT_TRUE(containsText(r.log, std::string(":COMMIT.CHKPID(") + value + ") read ...\n")) << r.log;
  }

  struct Case {
    KXINT restart;
    Events events;
    KXINT startsAt;  // 0: no such checkpoint, refused with `error`
    KXINT error;
  };
  const Case cases[] = {
      {1, {}, 0, kRestartBeforeFirst},
      {2, {b, "commit", c, "commit", d}, 2, 0},
      {3, {}, 0, kRestartBetween},
      {40, {}, 0, kRestartBetween},
      {50, {c, "commit", d}, 50, 0},
      {51, {}, 0, kRestartBetween},
      {60, {d}, 60, 0},
      {61, {}, 0, kRestartBeyondLast},
      {95, {}, 0, kRestartBeyondLast},
      {96, {}, 0, kRestartBeyondLast},
      {97, {}, 0, kRestartBeyondLast},
      {98, {}, 0, kRestartBeyondLast},
      {99, {}, 0, kRestartBeyondLast},
  };
  for (const Case& k : cases) {
    r = readAll(fixture("restart-traps.tag"), dir.path(), k.restart);
    EXPECT_EQ(r.events, k.events) << k.restart;
    if (k.startsAt != 0) {
      EXPECT_FALSE(r.thrown) << k.restart << ": " << r.end.code;
      EXPECT_TRUE(containsText(r.log, "Start importing at commit checkpoint " +
                                      std::to_string(k.startsAt) + "\n"))
          << k.restart << "\n"
          << r.log;
    } else {
      EXPECT_TRUE(r.thrown) << k.restart;
      EXPECT_EQ(r.end.code, k.error) << k.restart;
    }
    std::remove(r.logName.c_str());
  }
}

TEST(Euit_Tagfile, RestartNumbersAreFullThirtyTwoBitNumbers) {
  ScratchDir dir;
  std::string text;
  for (long n : {40000L, 70000L, 2147483647L}) {
    text += ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(" + std::to_string(n) + ")\n:COMMIT.CHKPID(" +
            std::to_string(n) + ")\n";
  }
  text += ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(last)\n";
  tagtest::writeFile(dir.file("big.tag"), text);
  ReadResult r = readAll(dir.file("big.tag"), dir.path(), 70000);
  ASSERT_GE(r.events.size(), 1u);
  EXPECT_EQ(r.events[0], "tagset ACTION[OBJINST=MERGE;] INSTANCE[N=2147483647;]");
  EXPECT_TRUE(containsText(r.log, "Start importing at commit checkpoint 70000\n"));
  r = readAll(dir.file("big.tag"), dir.path(), 65536);
  EXPECT_EQ(r.end.code, kRestartBetween);
  EXPECT_EQ(r.end.tokens[1], L"40000");
  EXPECT_EQ(r.end.tokens[2], L"70000");
  r = readAll(dir.file("big.tag"), dir.path(), 2147483647);
  EXPECT_EQ(r.events, (Events{"tagset ACTION[OBJINST=MERGE;] INSTANCE[N=last;]"}));

  // A number beyond them is refused by the run and the restart scan alike,
  // naming the parameter, never taken as another checkpoint.
  tagtest::writeFile(dir.file("big.tag"), text + ":COMMIT.CHKPID(99999999999999999999)\n" +
                                              ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(after)\n");
  for (KXINT restart : {0, 2147483647}) {
    r = readAll(dir.file("big.tag"), dir.path(), restart);
    EXPECT_TRUE(r.thrown) << restart;
    EXPECT_EQ(r.end.code, 13241) << restart;
    EXPECT_EQ(r.end.tokens[0], L"CHKPID");
    EXPECT_TRUE(std::none_of(r.events.begin(), r.events.end(), [](const std::string& e) {
      return e.find("after") != std::string::npos;
    }));
  }
}

// What readFirst shows an observer: every tagset of a file that holds the
// mark, read once ahead of the run (which then reads the file from its
// start as ever, up to a tag that cannot be read), and the tagsets that a
// restart passes over.
TEST(Euit_Tagfile, ObserverSeesTheFileAheadAndWhatARestartPasses) {
  struct Recorder : Euit_TagsetObserver {
    const char* mark = "MARK";
    Events ahead_, skipped_;
    void skipped(const Euit_Tagset& set) override {
      skipped_.push_back("tagset " + tagtest::dumpTagset(set));
    }
    const char* aheadMark() const override { return mark; }
    void ahead(const Euit_Tagset& set) override {
      ahead_.push_back("tagset " + tagtest::dumpTagset(set));
    }
  };
  ScratchDir dir;
  const std::string set = "tagset ACTION[OBJINST=MERGE;] INSTANCE[N=";
  const std::string body =
      ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.CHKPID(10)\n"
      ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(2) MARK(x)\n:COMMIT.CHKPID(20)\n"
      ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(3)\n";
  tagtest::writeFile(dir.file("seen.tag"), body);
  const Events all = {set + "1;]", "commit", set + "2;MARK=x;]", "commit", set + "3;]"};

  Recorder r;
  ReadResult read = readAll(dir.file("seen.tag"), dir.path(), 0, 0, &r);
  EXPECT_FALSE(read.thrown) << read.end.code;
  EXPECT_EQ(read.events, all);
  EXPECT_EQ(r.ahead_, (Events{set + "1;]", set + "2;MARK=x;]", set + "3;]"}));
  EXPECT_TRUE(r.skipped_.empty());

  // A restart: the tagsets before its checkpoint are passed over.
  Recorder restart;
  restart.mark = "NOWHERE";
  read = readAll(dir.file("seen.tag"), dir.path(), 20, 0, &restart);
  EXPECT_EQ(read.events, (Events{set + "3;]"}));
  EXPECT_TRUE(restart.ahead_.empty());
  EXPECT_EQ(restart.skipped_, (Events{set + "1;]", set + "2;MARK=x;]"}));

  // A tag that cannot be read ends the reading ahead; the run meets it at
  // its place, after the tagsets before it.
  tagtest::writeFile(dir.file("seen.tag"), body + ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(4\n");
  Recorder broken;
  read = readAll(dir.file("seen.tag"), dir.path(), 0, 0, &broken);
  EXPECT_EQ(read.end.code, 13222);
  EXPECT_EQ(read.events, all);
  EXPECT_EQ(broken.ahead_, (Events{set + "1;]", set + "2;MARK=x;]", set + "3;]"}));
}

// The file is checked in pieces of 64 kB: a mark that one piece ends in
// and the next one goes on with is found in the line, never across two
// lines.
TEST(Euit_Tagfile, MarkIsFoundAcrossPiecesOfOneLineOnly) {
  struct Recorder : Euit_TagsetObserver {
    size_t seen = 0;
    void skipped(const Euit_Tagset&) override {}
    const char* aheadMark() const override { return "MARK"; }
    void ahead(const Euit_Tagset&) override { ++seen; }
  };
  constexpr size_t kPiece = 64 * 1024;
  const std::string head = ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(";
  const struct {
    size_t markAt;  // where "MARK" (or its "MA") begins in the file
    bool lineBreak;  // a line ends between "MA" and "RK"
    bool seen;
  } cases[] = {
      {kPiece - 2, false, true}, {kPiece - 4, false, true}, {kPiece, false, true},
      {kPiece - 3, false, true}, {kPiece - 2, true, false},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    std::string text = head + std::string(c.markAt - head.size(), 'x');
    text += c.lineBreak ? "MA\nRK)\n" : "MARK)\n";
    tagtest::writeFile(dir.file("mark.tag"), text);
    Recorder r;
    ReadResult read = readAll(dir.file("mark.tag"), dir.path(), 0, 0, &r);
    EXPECT_FALSE(read.thrown) << c.markAt;
    EXPECT_EQ(r.seen != 0, c.seen) << c.markAt << " " << c.lineBreak;
  }
}

TEST(Euit_Tagfile, CommitTagWithoutCheckpointNumberWaits) {
  ScratchDir dir;
  tagtest::writeFile(dir.file("nochk.tag"),
                     ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.\n"
                     ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(2)\n:COMMIT.\n    \n"
                     ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(3)\n:COMMIT.CHKPID( 7x)\n"
                     ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(4)\n");
  ReadResult r = readAll(dir.file("nochk.tag"), dir.path());
  const std::string set = "tagset ACTION[OBJINST=MERGE;] INSTANCE[N=";
  EXPECT_EQ(r.events, (Events{set + "1;]", set + "2;]", set + "3;]", "commit", set + "4;]"}));
  EXPECT_EQ(r.lastChkpid, 7);
  EXPECT_TRUE(containsText(r.log, ":COMMIT.CHKPID(7x) read ...\n")) << r.log;
  EXPECT_EQ(r.stdoutText, ".");
}

TEST(Euit_Tagfile, FailedCommitIsThrownAndStaysPending) {
  ScratchDir dir;
  std::vector<std::string> events;
  Euit_Tagfile reader;
  tagtest::RecordingCommitTarget target(reader, &events);
  target.failOnCall = 2;
  tagtest::CoutCapture capture;
  ASSERT_EQ(
      reader.init(kx::fromUtf8(fixture("checkpoints.tag")), kx::fromUtf8(dir.path()), target).code,
      0);
  reader.readFirst(0);
  std::unique_ptr<Euit_Tagset> set;
  EXPECT_EQ(reader.get_next_tagset(set).code, 0);  // DB1
  EXPECT_EQ(reader.get_next_tagset(set).code, 0);  // commit 10, DB2
  EXPECT_EQ(reader.last_chkpid(), 10);
  try {
    static_cast<void>(reader.get_next_tagset(set));  // commit 20 fails
    ADD_FAILURE() << "no throw";
  } catch (const KXRC& rc) {
    EXPECT_EQ(rc.code, 2013);
  }
  EXPECT_EQ(reader.last_chkpid(), 10);
  EXPECT_EQ(reader.get_next_tagset(set).code, 0);  // commit 20 again, DB3
  EXPECT_EQ(reader.last_chkpid(), 20);
  EXPECT_EQ(target.calls, 3);
  EXPECT_EQ(target.lastCommittedBefore, (std::vector<KXINT>{0, 10, 10}));
  reader.close();
}

// A failure after the commit, as the next transaction begins, leaves the
// checkpoint committed: the reader and its log say so.
TEST(Euit_Tagfile, FailureAfterACommitLeavesItCommitted) {
  ScratchDir dir;
  Euit_Tagfile reader;
  tagtest::RecordingCommitTarget target(reader);
  target.failBeginOnCall = 2;
  tagtest::CoutCapture capture;
  ASSERT_EQ(
      reader.init(kx::fromUtf8(fixture("checkpoints.tag")), kx::fromUtf8(dir.path()), target).code,
      0);
  reader.readFirst(0);
  std::unique_ptr<Euit_Tagset> set;
  EXPECT_EQ(reader.get_next_tagset(set).code, 0);  // DB1
  EXPECT_EQ(reader.get_next_tagset(set).code, 0);  // commit 10, DB2
  try {
    static_cast<void>(reader.get_next_tagset(set));  // commit 20, then the failure
    ADD_FAILURE() << "no throw";
  } catch (const KXRC& rc) {
    EXPECT_EQ(rc.code, 2013);
  }
  EXPECT_EQ(reader.last_chkpid(), 20);
  reader.close();
  EXPECT_TRUE(containsText(tagtest::readFile(tagtest::narrow(reader.log_file_name())),
                       "Commit checkpoint 20 is committed (run "));
}

TEST(Euit_Tagfile, FirstTagsOfAFile) {
  ScratchDir dir;
  struct Case {
    const char* text;
    Events events;
  };
  const std::string one = "tagset ACTION[OBJINST=MERGE;] INSTANCE[N=1;]";
  const Case cases[] = {
      // A file whose very first tag is the ACTION tag keeps its first tagset.
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n", {one}},
      // Lines before the first tag line belong to no tag.
      {"stray text\n\n  N(0)\n:ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n", {one}},
      // Comments and checkpoints before the first ACTION tag are passed
      // over.
      {":COMMENT.x\n:COMMIT.CHKPID(5)\n:DISKCNTL.x\n:ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n",
       {one}},
      // The last line needs no line end, and the last tag is parsed.
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)", {one}},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE.\n    N(1)", {one}},
      // A trailing ACTION tag does not swallow the tagset before it.
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:ACTION.OBJTYPE(x)",
       {one, "tagset ACTION[OBJTYPE=x;]"}},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:ACTION.OBJTYPE(x)\n",
       {one, "tagset ACTION[OBJTYPE=x;]"}},
      {":ACTION.OBJTYPE(x)", {"tagset ACTION[OBJTYPE=x;]"}},
      // Continuation lines join without a blank; "\n" and "\r" at the start
      // of one stand for line breaks in a value in a file that says so, by
      // its own line or by the export's header; elsewhere they stand as
      // written.
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(\n1\n)\n", {one}},
      {":COMMENT.LINEBREAKS(\\n \\r)\n:ACTION.OBJINST(MERGE)\n:INSTANCE. N(a\n\\nb\n\\r\n"
       "\\n:c)\n",
       {"tagset ACTION[OBJINST=MERGE;] INSTANCE[N=a\nb\r\n:c;]"}},
      {":COMMENT. Output File name: /old/EXPORT.tag\r\n:ACTION.OBJINST(MERGE)\n"
       ":INSTANCE. N(a\n\\nb)\n",
       {"tagset ACTION[OBJINST=MERGE;] INSTANCE[N=a\nb;]"}},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. CONTACT(C:\n\\new)\n",
       {"tagset ACTION[OBJINST=MERGE;] INSTANCE[CONTACT=C:\\new;]"}},
      {":COMMENT.x\n:ACTION.OBJINST(MERGE)\n:INSTANCE. N(a\n\\r\n\\nb)\n",
       {"tagset ACTION[OBJINST=MERGE;] INSTANCE[N=a\\r\\nb;]"}},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(a\n\\x)\n",
       {"tagset ACTION[OBJINST=MERGE;] INSTANCE[N=a\\x;]"}},
      // COMMENT, DISKCNTL and PROPERTY tags never join a tagset.
      {":ACTION.OBJINST(MERGE)\n:DISKCNTL.Q\n:PROPERTY.P(\n:COMMENT.(\n:INSTANCE. N(1)\n", {one}},
      // Comments of several lines, one after another, before the first
      // ACTION tag, inside a tagset and at the end of the file.
      {":COMMENT. a(\n  b\n:COMMENT.\n:ACTION.OBJINST(MERGE)\n:COMMENT.x\n  (\n"
       ":INSTANCE. N(1)\n:COMMENT. y\n:COMMENT. z\n  )\n",
       {one}},
  };
  for (const Case& c : cases) {
    tagtest::writeFile(dir.file("first.tag"), c.text);
    ReadResult r = readAll(dir.file("first.tag"), dir.path());
    EXPECT_FALSE(r.thrown) << c.text << " -> " << r.end.code;
    EXPECT_EQ(r.events, c.events) << c.text;
  }
}

TEST(Euit_Tagfile, BrokenFiles) {
  ScratchDir dir;
  struct Case {
    const char* text;
    KXINT error;
    const char* token;
    size_t tagsetsBefore;
    size_t line;  // where the tag that failed begins, or its parameter that is refused
  };
  const Case cases[] = {
      {"", 13239, "", 0, 0},
      {":DISKCNTL.x\n:COMMENT. no action\n", 13239, "", 0, 2},
      {"just text\nno tags at all\n", 13239, "", 0, 0},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:BOGUS.x\n", 13217, "BOGUS", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:ACTION.OBJINST(MERGE)\n:action.x\n", 13217,
       "action", 0, 4},
      {":DISKCNTL.x\n:NOPOINT\n:ACTION.OBJINST(MERGE)\n", 13217, "NOPOINT", 0, 2},
      // A parameter that does not close is named.
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1\n", 13222, "N", 0, 2},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1\n:COMMENT.x\n", 13222, "N", 0, 2},
      // Lines of comments count; a name that only begins with COMMENT is
      // none.
      {":ACTION.OBJINST(MERGE)\n:COMMENT.a\n(\n:COMMENT.b\n:INSTANCE. N(1\n:COMMENT.c\n",
       13222, "N", 0, 5},
      {":ACTION.OBJINST(MERGE)\n:COMMENT. a\n b\n:COMMENTS.x\n", 13217, "COMMENTS", 0, 4},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. NAME\n", 13222, "NAME", 0, 2},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. KEY(A(x) B\n", 13222, "B", 0, 2},
      {":ACTION.RELATION(ADD)\n:INSTANCE. SOURCEKEY(A(x(y)))\n", 13221, "", 0, 2},
      {":ACTION.OBJINST(\n", 13222, "OBJINST", 0, 1},
      // A list of sub-parameters that lost its closing parenthesis takes in
      // the parameters after it: refused, not read as a key, at the line of
      // the parameter it names.
      {":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(TABLES)\n:INSTANCE.\n    DBNAME(S)\n"
       "    COLUMNS(REGION\n    NAME(REGION)\n:COMMENT.x\n",
       13222, "COLUMNS", 0, 5},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:ACTION.OBJINST(MERGE)\n:INSTANCE.\n"
       "    COLUMNS(REGION\n    NAME(REGION)\n",
       13222, "COLUMNS", 1, 5},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE.\n    NAME(Shop)\n    SHRTDESC The shop)\n"
       "    CONTACT(x)\n",
       13222, "SHRTDESC", 0, 4},
      // A tag where its tagset has one already, or an OBJECT tag beside a
      // RELTYPE tag: the ACTION tag of a tagset was lost, and its tags
      // would join the one before it. Named at its line.
      {":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(TABLES)\n:INSTANCE. N(1)\n:COMMENT.x\n"
       ":RELTYPE.TYPE(CONTAIN) SOURCETYPE(TABLES) TARGETYPE(COLUMN)\n:INSTANCE. S(1)\n",
       13271, "RELTYPE", 0, 5},
      {":ACTION.RELATION(ADD)\n:RELTYPE.TYPE(LINK)\n:INSTANCE. SOURCEKEY(N(1))\n"
       ":RELTYPE.TYPE(LINK)\n:INSTANCE. SOURCEKEY(N(2))\n",
       13271, "RELTYPE", 0, 4},
      {":ACTION.RELATION(ADD)\n:RELTYPE.TYPE(LINK)\n:INSTANCE. SOURCEKEY(N(1))\n:OBJECT.TYPE(X)\n",
       13271, "OBJECT", 0, 4},
      {":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(A)\n:INSTANCE. N(1)\n:OBJECT.TYPE(A)\n",
       13271, "OBJECT", 0, 4},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:ACTION.OBJINST(MERGE)\n:INSTANCE. N(2)\n"
       ":COMMIT.CHKPID(10)\n:INSTANCE. N(3)\n",
       13271, "INSTANCE", 1, 6},
      // A tag that the tagset's kind has no use for.
      {":ACTION.OBJTYPE(x)\n:RELTYPE.TYPE(LINK)\n:INSTANCE. S(1)\n", 13259, "RELTYPE", 0, 2},
      {":ACTION.OBJTYPE(x)\n:OBJECT.TYPE(A)\n:INSTANCE. S(1)\n", 13259, "INSTANCE", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:RELTYPE.TYPE(LINK)\n", 13259, "RELTYPE", 0, 2},
      {":ACTION.RELATION(ADD)\n:OBJECT.TYPE(A)\n", 13259, "OBJECT", 0, 2},
      // A tagset's tags before the first ACTION tag lost theirs.
      {":COMMENT.x\n:OBJECT.TYPE(A)\n:INSTANCE. N(0)\n:ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n",
       13258, "OBJECT", 0, 2},
      {":DISKCNTL.x\n:INSTANCE. N(0)\n:ACTION.OBJINST(MERGE)\n", 13258, "INSTANCE", 0, 2},
      {":RELTYPE.TYPE(LINK)\n:ACTION.OBJINST(MERGE)\n", 13258, "RELTYPE", 0, 1},
      // A checkpoint number with no digits where it begins is none; 2x is
      // read as 2, as atol reads it.
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.\n    CHKPID(thirty)\n", 13241, "CHKPID",
       1, 4},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.CHKPID( -x)\n", 13241, "CHKPID", 1, 3},
      // Nor is one not above 0: 0 is a restart from the file's start.
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.CHKPID()\n", 13241, "CHKPID", 1, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.CHKPID(0)\n", 13241, "CHKPID", 1, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.\n  CHKPID( -4)\n", 13241, "CHKPID", 1,
       4},
      // A ")" that closes nothing, at the line it is on.
      {":ACTION.OBJINST(MERGE)\n:INSTANCE.\n    DBTYPE(60))\n    DBETYPE(60)\n", 13272, ")", 0,
       3},
      {":ACTION.RELATION(ADD)\n:INSTANCE.\n    SOURCEKEY(NAME(T1)) DBNAME(D))\n"
       "    TARGETKEY(NAME(C) )\n",
       13272, ")", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n  A(\n2\n)\n) B(3)\n", 13272, ")", 0, 6},
      // A word after a value that a ")" ended early, at its line.
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n    SHRTDESC(a) b\n    DBTYPE(60)\n", 13222,
       "b", 0, 3},
      // Where the value before is one that may be a password, the text
      // where it broke off is its rest: not quoted.
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n    PRMDATA(My)Secret)\n", 13272,
       "(a password, not shown)", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n    PASSWORD(ab) cd\n    DBTYPE(60)\n", 13222,
       "(a password, not shown)", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n    ODBCSTR(DSN=S;UID=u;PWD=Tr0ub4dor)3xyz)\n",
       13272, "(a password, not shown)", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n"
       "    ODBCSTR(PWD={se;cr)et};UID=u;DB_Password=p2)\n",
       13272, "(a password, not shown)", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n    ODBCSTR(DSN=S;UID=u)3xyz)\n", 13272,
       "3xyz)", 0, 3},
      // Only a relation's SOURCEKEY and TARGETKEY hold sub-parameters: a
      // value whose parentheses are not quoted would be stored empty, or be
      // refused naming a word of it. Refused at the value's line, naming it.
      {":ACTION.OBJINST(MERGE)\n:INSTANCE.\n    NAME(Shop)\n    SHRTDESC(Total (all shops))\n"
       "    ISWH(Y)\n",
       13275, "SHRTDESC", 0, 4},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n    CONTACT(ann (desk))\n", 13275, "CONTACT",
       0, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n    MAPEXPR(SUM(AMOUNT))\n", 13275, "MAPEXPR",
       0, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n    ZELSELST(SELECT SUM(AMOUNT) FROM T)\n",
       13275, "ZELSELST", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n    MAPEXPR(SUM(COALESCE(A,0)))\n", 13275,
       "MAPEXPR", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n    MAPEXPR(SUM(AMOUNT)+1)\n", 13275,
       "MAPEXPR", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n    ZELSELST(SELECT\n  SUM(A)\n  FROM T)\n",
       13275, "ZELSELST", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(TABLES (x))\n:INSTANCE. N(1)\n", 13275, "TYPE", 0,
       2},
      {":ACTION.OBJINST(MERGE (x))\n:INSTANCE. N(1)\n", 13275, "OBJINST", 0, 1},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.CHKPID(1(0))\n", 13275, "CHKPID", 0,
       3},
      // In a relation's INSTANCE tag a list under another word is that word
      // out of place (a misspelt key keyword), not a value to quote.
      {":ACTION.RELATION(ADD)\n:INSTANCE.\n    SOURCEKEY(NAME(A))\n    NAME(B (c))\n", 13274,
       "NAME", 0, 4},
      {":ACTION.RELATION(ADD)\n:INSTANCE.\n    SOURCEKY(NAME(A) )\n    TARGETKEY(N(2))\n", 13274,
       "SOURCEKY", 0, 3},
      // A parameter that the ACTION, OBJECT, RELTYPE or COMMIT tag, or a
      // relation's INSTANCE tag, does not take, or takes once: a line of
      // another tag (an INSTANCE tag's parameter above its tag line) that
      // would be passed over. Named at its own line.
      {":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(TABLES)\n    NAME(T1)\n:INSTANCE.\n    N(1)\n",
       13274, "NAME", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(TABLES) TYPE(COLUMN)\n:INSTANCE. N(1)\n", 13274,
       "TYPE", 0, 2},
      {":ACTION.OBJINST(MERGE)\n  NAME(T1)\n:INSTANCE. N(1)\n", 13274, "NAME", 0, 2},
      {":ACTION.OBJINST(MERGE) RELATION(ADD)\n:INSTANCE. N(1)\n", 13274, "RELATION", 0, 1},
      {":ACTION.RELATION(ADD)\n:RELTYPE.TYPE(LINK) SOURCETYPE(A) TARGETYPE(B)\n    NAME(X)\n"
       ":INSTANCE. SOURCEKEY(N(1)) TARGETKEY(N(2))\n",
       13274, "NAME", 0, 3},
      {":ACTION.RELATION(ADD)\n:RELTYPE.TYPE(LINK) SOURCETYPE(A) SOURCETYPE(C) TARGETYPE(B)\n",
       13274, "SOURCETYPE", 0, 2},
      {":ACTION.RELATION(ADD)\n:INSTANCE.\n    SOURCEKEY(N(1))\n    TARGETKEY(N(2))\n"
       "    SHRTDESC(x)\n",
       13274, "SHRTDESC", 0, 5},
      {":ACTION.RELATION(ADD)\n:INSTANCE. SOURCEKEY(N(1)) TARGETKEY(N(2)) SOURCEKEY(N(3))\n",
       13274, "SOURCEKEY", 0, 2},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.CHKPID(10)\n    DBTYPE(60)\n", 13274,
       "DBTYPE", 0, 4},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.OTHER(x) CHKPID(42)\n", 13274,
       "OTHER", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.CHKPID(42) CHKPID(43)\n", 13274,
       "CHKPID", 0, 3},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.chkpid(42)\n", 13274, "chkpid", 0,
       3},
      // What the tag holds after a parameter it does not take still refuses
      // it first where it did: a syntax error anywhere, a list where a value
      // goes.
      {":ACTION.RELATION(ADD)\n:INSTANCE. SOURCEKEY(N(1)) TARGETKEY(N(2))\n    SHRTDESC(x)\n"
       "    DBTYPE(1\n    ) NAME(a) b\n",
       13222, "b", 0, 5},
      {":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(TABLES)\n    NAME(T1)\n    DBTYPE(1)\n"
       "    SHRTDESC(a (b)) ISWH(c (d))\n:INSTANCE. N(1)\n",
       13275, "SHRTDESC", 0, 5},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.CHKPID(1) X(1)\n  Y(2)\n  Z(3)) W(4)\n",
       13272, ")", 0, 5},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.CHKPID(1) CHKPID(2)\n  X(1)\n  Z(3\n",
       13222, "Z", 0, 5},
  };
  for (const Case& c : cases) {
    tagtest::writeFile(dir.file("broken.tag"), c.text);
    ReadResult r = readAll(dir.file("broken.tag"), dir.path());
    EXPECT_TRUE(r.thrown) << c.text;
    EXPECT_EQ(r.end.code, c.error) << c.text;
    EXPECT_EQ(r.end.nativeKind, 11) << c.text;
    EXPECT_EQ(r.end.source, L"EUITAGS") << c.text;
    EXPECT_EQ(tagtest::narrow(r.end.tokens[0]), c.token) << c.text;
    EXPECT_EQ(r.events.size(), c.tagsetsBefore) << c.text;
    EXPECT_EQ(r.tagLine, c.line) << c.text;
  }
}

// A comment's text is never read: a parameter line below a :COMMENT. line
// inside a tagset (one moved, or a comment put amid the parameters) would
// be lost with it, and is refused at its line. Lines of a comment that do
// not read as parameters, a line break the export put back into a
// comment, and comments before the first ACTION tag are text.
TEST(Euit_Tagfile, ParameterLinesInACommentAreRefused) {
  ScratchDir dir;
  struct Case {
    const char* text;
    KXINT error;
    const char* token;
    const char* commentLine;
    size_t line;
  };
  const Case cases[] = {
      {":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n:INSTANCE.\n    NAME(Shop)\n:COMMENT.\n"
       "    SHRTDESC(The shop)\n    ISWH(Y)\n",
       13276, "SHRTDESC", "5", 6},
      {":ACTION.OBJINST(MERGE)\n:INSTANCE.\n    NAME(Shop)\n:COMMENT. the end\n   of it\n"
       "  ISWH(Y) DBTYPE(1)\n:ACTION.OBJINST(MERGE)\n:INSTANCE. N(2)\n",
       13276, "ISWH", "4", 6},
      {":ACTION.RELATION(ADD)\n:INSTANCE.\n    SOURCEKEY(N(1))\n:COMMENT.x\n"
       "    TARGETKEY(N(2))\n",
       13276, "TARGETKEY", "4", 5},
      // Text, not parameters.
      {":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMENT. A comment\n  that goes on (for a while)\n"
       "  Total(3) of them\n  see NAME(x)\n  NAME(x) see(y)\n",
       0, "", "", 0},
      {":COMMENT. Before any tagset\n    NAME(x)\n:ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n", 0, "",
       "", 0},
      {":COMMENT.LINEBREAKS(\\n \\r)\n:ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMENT. a\n"
       "\\nNAME(x)\n\\rNAME(y)\n",
       0, "", "", 0},
  };
  for (const Case& c : cases) {
    tagtest::writeFile(dir.file("comment.tag"), c.text);
    ReadResult r = readAll(dir.file("comment.tag"), dir.path());
    EXPECT_EQ(r.end.code, c.error) << c.text;
    EXPECT_EQ(tagtest::narrow(r.end.tokens[0]), c.token) << c.text;
    EXPECT_EQ(tagtest::narrow(r.end.tokens[1]), c.commentLine) << c.text;
    if (c.error != 0) {
      EXPECT_EQ(r.tagLine, c.line) << c.text;
    }
  }
}

TEST(Euit_Tagfile, FilesThatCannotBeOpened) {
  ScratchDir dir;
  Euit_Tagfile reader;
  tagtest::RecordingCommitTarget target(reader);
  const KXSTRING missing = kx::fromUtf8(dir.file("missing.tag"));
  KXRC rc = reader.init(missing, kx::fromUtf8(dir.path()), target);
  EXPECT_EQ(rc.code, 13001);
  EXPECT_EQ(rc.tokens[0], missing);
  EXPECT_EQ(rc.method, L"Euit_Tagfile::init");
  EXPECT_EQ(rc.source, L"EUITAGS");
  // The log file is opened first: it exists, and stays empty.
  EXPECT_EQ(tagtest::readFile(dir.file("missing.log")), "");
  EXPECT_TRUE(std::filesystem::exists(dir.file("missing.log")));
  reader.close();

  rc = reader.init(kx::fromUtf8(dir.path()), kx::fromUtf8(dir.path()), target);
  EXPECT_EQ(rc.code, 13001) << "a folder is no tag file";
  EXPECT_EQ(tagtest::narrow(rc.nativeText), "Is a directory");
  reader.close();

  // Only a regular file is read: a FIFO without a writer would hold the
  // open for ever, a device never ends (a socket of the folder stands in
  // for one: it cannot be opened). A link to a tag file is followed.
  // The FIFO's other end stays open here, so that a reader that opens it
  // anyway returns (and the case fails) instead of waiting for ever.
  ASSERT_EQ(::mkfifo(dir.file("fifo.tag").c_str(), 0600), 0);
  const int fifoWriter = ::open(dir.file("fifo.tag").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifoWriter, 0) << std::strerror(errno);
  ASSERT_TRUE(zeltest::makeSocketFile(dir.file("socket.tag"))) << dir.file("socket.tag");
  std::filesystem::create_symlink(fixture("tagsets.tag"), dir.file("linked.tag"));
  for (const auto& [name, why] : {std::pair<std::string, std::string>{"fifo.tag", "it is a FIFO"},
                                  {"socket.tag", "No such device or address"},
                                  {"linked.tag", ""}}) {
    rc = reader.init(kx::fromUtf8(dir.file(name)), kx::fromUtf8(dir.path()), target);
    EXPECT_EQ(rc.code, why.empty() ? 0 : 13001) << name;
    EXPECT_EQ(tagtest::narrow(rc.nativeText), why) << name;
    EXPECT_EQ(rc.tokens[0], why.empty() ? KXSTRING() : kx::fromUtf8(dir.file(name))) << name;
    reader.close();
  }
  ::close(fifoWriter);

  // A FIFO as the log: without a reader it is refused at once, rather than
  // holding the run until a reader comes; one that a program reads (a
  // watcher of the run) is written.
  ASSERT_EQ(::mkfifo(dir.file("tagsets.log").c_str(), 0600), 0);
  EXPECT_TRUE(zeltest::returnsWithoutWaitingOn(dir.file("tagsets.log"), [&] {
    rc = reader.init(kx::fromUtf8(fixture("tagsets.tag")), kx::fromUtf8(dir.path()), target);
  }));
  EXPECT_EQ(rc.code, 13201);
  EXPECT_EQ(tagtest::narrow(rc.tokens[0]), dir.file("tagsets.log"));
  EXPECT_EQ(tagtest::narrow(rc.nativeText), "it is a FIFO that no program reads");
  reader.close();
  const int logReader = ::open(dir.file("tagsets.log").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(logReader, 0);
  rc = reader.init(kx::fromUtf8(fixture("tagsets.tag")), kx::fromUtf8(dir.path()), target);
  EXPECT_EQ(rc.code, 0) << tagtest::narrow(rc.nativeText);
  reader.close();
  ::close(logReader);
  std::filesystem::remove(dir.file("tagsets.log"));

  rc = reader.init(kx::fromUtf8(fixture("tagsets.tag")), kx::fromUtf8(dir.file("no/such/folder")),
                   target);
  EXPECT_EQ(rc.code, 13201);
  // The failure names the log file it could not open, and why.
  EXPECT_EQ(tagtest::narrow(rc.tokens[0]), dir.file("no/such/folder/tagsets.log"));
  EXPECT_EQ(tagtest::narrow(rc.nativeText), "No such file or directory");
  EXPECT_TRUE(reader.log_file_name().empty());
  reader.close();
}

// The bytes read so far by this process (/proc/self/io), or -1.
long long bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// The whole-file check reads in pieces and stops at the first fault: a
// file whose first line holds a NUL byte or a byte that is no UTF-8 is
// refused having read a piece of it, not its line of a quarter of a
// gigabyte (which takes no room on the disk).
TEST(Euit_Tagfile, WholeFileCheckStopsAtTheFirstFault) {
  if (bytesRead() < 0) GTEST_SKIP() << "no /proc/self/io";
  ScratchDir dir;
  struct Case {
    const char* head;
    KXINT error;
    const char* where;
  };
  for (const Case& c : {Case{":ACTION.OBJINST(MERGE) N(\0", 13250, "byte 26 of the line"},
                        Case{":ACTION.OBJINST(MERGE)\n:INSTANCE. N(\xC0\xA8", 13240,
                             "byte 14 of the line"}}) {
    SCOPED_TRACE(c.error);
    const std::string file = dir.file("big.tag");
    tagtest::writeFile(file, std::string(c.head, std::strlen(c.head) + (c.error == 13250)));
    std::filesystem::resize_file(file, 256ULL << 20);
    Euit_Tagfile reader;
    tagtest::RecordingCommitTarget target(reader);
    ASSERT_EQ(reader.init(kx::fromUtf8(file), kx::fromUtf8(dir.path()), target).code, 0);
    const long long before = bytesRead();
    KXRC refused;
    try {
      reader.readFirst(0);
    } catch (const KXRC& rc) {
      refused = rc;
    }
    EXPECT_LT(bytesRead() - before, 1LL << 20);
    EXPECT_EQ(refused.code, c.error);
    EXPECT_NE(tagtest::narrow(refused.context).find(c.where), std::string::npos)
        << tagtest::narrow(refused.context);
    reader.close();
  }
}

// A stop signal (Ctrl-C, SIGTERM) ends the whole-file check, as it ends a
// run between its tagsets. In a child process, which keeps the signal.
void checkStoppedBySignal(const std::string& file, const std::string& logDir) {
  kx::catchStopSignals();
  std::raise(SIGTERM);
  Euit_Tagfile reader;
  tagtest::RecordingCommitTarget target(reader);
  if (reader.init(kx::fromUtf8(file), kx::fromUtf8(logDir), target).code != 0) std::_Exit(2);
  try {
    reader.readFirst(0);
  } catch (const KXRC& rc) {
    std::_Exit(rc.code == 13261 && rc.nativeCode == SIGTERM ? 0 : 3);
  }
  std::_Exit(4);
}

TEST(Euit_Tagfile, WholeFileCheckHonoursAStopSignal) {
  ScratchDir dir;
  EXPECT_EXIT(checkStoppedBySignal(fixture("tagsets.tag"), dir.path()),
              ::testing::ExitedWithCode(0), "");
}

// A line of any length takes no more memory, and no wait: a value of
// 100 MB and a comment line of 100 MB are read within an address space
// 64 MB above what the process had (the value kept in part, its length as
// written told), and a stop signal noted before a long line ends the
// reading inside it (13261). In a child process, which takes the bound
// and the signal; under the sanitizers, whose shadow memory the bound
// would meet, without the bound.
constexpr size_t kLongLine = 100u << 20;

// The child's address space: 64 MB above what it has (no bound under the
// sanitizers).
void boundAddressSpace() {
#ifndef ZEL_SANITIZE_BUILD
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  const rlim_t bound = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (64u << 20);
  const rlimit limit{bound, bound};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
#endif
}

void readLongLines(const std::string& file, const std::string& logDir) {
  boundAddressSpace();
  std::vector<std::string> read;
  {
    Euit_Tagfile reader;
    tagtest::RecordingCommitTarget target(reader);
    if (reader.init(kx::fromUtf8(file), kx::fromUtf8(logDir), target).code != 0) std::_Exit(3);
    try {
      reader.readFirst(0);
      for (;;) {
        std::unique_ptr<Euit_Tagset> set;
        const KXRC rc = reader.get_next_tagset(set);
        if (rc == 13004) break;
        if (rc != 0) std::_Exit(4);
        Euit_Tag* instance = nullptr;
        Euit_Parm* text = nullptr;
        if (!set->find_tag(Euit_Tag::INSTANCE, instance)) std::_Exit(5);
        read.push_back(instance->find_parm(L"SHRTDESC", text)
                           ? std::to_string(text->readLength())
                           : tagtest::narrow(instance->parm_at(0)->valueRef()));
      }
    } catch (const KXRC&) {
      std::_Exit(6);
    }
  }
  if (read != std::vector<std::string>{std::to_string(kLongLine), "B"}) std::_Exit(7);
  kx::catchStopSignals();
  Euit_Tagfile reader;
  tagtest::RecordingCommitTarget target(reader);
  if (reader.init(kx::fromUtf8(file), kx::fromUtf8(logDir), target).code != 0) std::_Exit(8);
  reader.readFirst(0);
  std::raise(SIGTERM);
  try {
    std::unique_ptr<Euit_Tagset> set;
    (void)reader.get_next_tagset(set);
  } catch (const KXRC& rc) {
    std::_Exit(rc.code == 13261 && rc.nativeCode == SIGTERM ? 0 : 9);
  }
  std::_Exit(10);
}

TEST(Euit_Tagfile, ALongLineTakesNoMoreMemoryAndNoWait) {
  ScratchDir dir;
  const std::string file = dir.file("long.tag");
  {
    std::ofstream out(file, std::ios::binary);
    const std::string block(1u << 20, 'x');
    out << ":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n:INSTANCE.NAME(A) SHRTDESC(";
    for (size_t i = 0; i < kLongLine / block.size(); ++i) out << block;
    out << ")\n:COMMENT.";
    for (size_t i = 0; i < kLongLine / block.size(); ++i) out << block;
    out << "\n:ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n:INSTANCE.NAME(B)\n";
    ASSERT_TRUE(out.good());
  }
  EXPECT_EXIT(readLongLines(file, dir.path()), ::testing::ExitedWithCode(0), "");
}

// A tag of any number of parameters takes no more memory than one of a
// few: a relation's INSTANCE tag of millions of SHRTDESC lines, and an
// OBJECT tag line of millions of TYPE parameters, are refused at the first
// one they do not take (13274); an object's INSTANCE tag of millions of
// SHRTDESC lines keeps the first repeats and the last; each read within
// an address space 64 MB above what the process had (without the bound
// under the sanitizers).
constexpr size_t kManyParameters = 3000000;

void readManyParameters(const std::string& file, const std::string& logDir, size_t line) {
  boundAddressSpace();
  Euit_Tagfile reader;
  tagtest::RecordingCommitTarget target(reader);
  if (reader.init(kx::fromUtf8(file), kx::fromUtf8(logDir), target).code != 0) std::_Exit(3);
  KXRC end;
  std::unique_ptr<Euit_Tagset> set;
  try {
    reader.readFirst(0);
    end = reader.get_next_tagset(set);
  } catch (const KXRC& rc) {
    end = rc;
  }
  if (line == 0) {
    // Read whole: the first repeats, then the last one, which is stored.
    Euit_Tag* instance = nullptr;
    if (end.code != 0 || !set || !set->find_tag(Euit_Tag::INSTANCE, instance)) std::_Exit(6);
    const size_t count = instance->parm_count();
    const Euit_Parm* last = count == 0 ? nullptr : instance->parm_at(count - 1);
    if (count != Euit_Tag::kRepeatsKept + 3 || last->getValue() != L"z" ||
        last->line() != kManyParameters + 4)
      std::_Exit(7);
    std::_Exit(instance->repeats_untold() == kManyParameters - Euit_Tag::kRepeatsKept - 1 ? 0 : 8);
  }
  if (end.code != 13274) std::_Exit(4);
  std::_Exit(reader.tag_line() == line ? 0 : 5);
}

TEST(Euit_Tagfile, ManyParametersTakeNoMoreMemory) {
  ScratchDir dir;
  const std::string file = dir.file("many.tag");
  struct Case {
    const char* head;
    const char* repeated;
    const char* tail;
    size_t line;
  };
  const Case cases[] = {
      {":ACTION.RELATION(ADD)\n:INSTANCE.SOURCEKEY(N(1)) TARGETKEY(N(2))\n", "SHRTDESC(a)\n",
       ":ACTION.RELATION(ADD)\n", 3},
      {":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)", " TYPE(X)", "\n:INSTANCE.NAME(A)\n", 2},
      {":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n:INSTANCE.NAME(A)\n", "SHRTDESC(a)\n",
       "SHRTDESC(z)\n:ACTION.OBJINST(MERGE)\n", 0},
  };
  for (const Case& c : cases) {
    {
      std::ofstream out(file, std::ios::binary);
      std::string block;
      for (size_t i = 0; i < 1000; ++i) block += c.repeated;
      out << c.head;
      for (size_t i = 0; i < kManyParameters / 1000; ++i) out << block;
      out << c.tail;
      ASSERT_TRUE(out.good());
    }
    EXPECT_EXIT(readManyParameters(file, dir.path(), c.line), ::testing::ExitedWithCode(0), "")
        << c.head;
  }
}

TEST(Euit_Tagfile, TagFileNameAsGiven) {
  ScratchDir dir;
  Euit_Tagfile reader;
  tagtest::RecordingCommitTarget target(reader);
  ASSERT_EQ(
      reader.init(kx::fromUtf8(fixture("tagsets.tag")), kx::fromUtf8(dir.path()), target).code, 0);
  EXPECT_EQ(reader.tagfile_name(), fixture("tagsets.tag"));
  reader.close();
  EXPECT_EQ(reader.tagfile_name(), fixture("tagsets.tag"));
  EXPECT_EQ(tagtest::narrow(reader.log_file_name()), dir.file("tagsets.log"));
}

}  // namespace
