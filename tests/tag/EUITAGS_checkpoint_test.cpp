// Commit checkpoints: the run and the restart scan read them by one rule
// (Euit_Tag::checkpoint), so a restart stops at exactly the checkpoints
// that a run commits, under the same numbers, and goes on with the tagsets
// that the run handed out after that commit.
#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tagimport/EUITAGS.h"
#include "tag/tag_test_util.h"

namespace {

using tagtest::ScratchDir;
using Events = std::vector<std::string>;

// "tagset 2" (the N values of its tags, joined by "+") and "commit 42" (the
// number that Euit_Tagfile::last_chkpid gives after the commit) in order.
struct RunResult {
  Events events;
  KXINT error = 0;  // what readFirst or get_next_tagset threw; 0 after the end
  std::string log;
};

std::string label(const Euit_Tagset& set) {
  std::string out = "tagset ";
  bool first = true;
  for (size_t i = 0; i < set.tag_count(); ++i) {
    Euit_Parm* n = nullptr;
    if (!set.tag_at(i)->find_parm(L"N", n)) continue;
    if (!first) out += "+";
    out += tagtest::narrow(n->getValue());
    first = false;
  }
  return out;
}

// Each commit as it completes: one call for the next tagset may carry out
// two checkpoints.
struct CommitsNamed : tagtest::RecordingCommitTarget {
  CommitsNamed(const Euit_Tagfile& reader, Events& events)
      : RecordingCommitTarget(reader), reader(reader), events(events) {}
  void begin_next() override {
    events.push_back("commit " + std::to_string(reader.last_chkpid()));
    RecordingCommitTarget::begin_next();
  }
  const Euit_Tagfile& reader;
  Events& events;
};

RunResult run(const std::string& tagFile, const std::string& logDir, KXINT restart) {
  RunResult r;
  Euit_Tagfile reader;
  CommitsNamed target(reader, r.events);
  tagtest::CoutCapture capture;
  std::remove((logDir + "/awkward.log").c_str());
  try {
    KXRC rc = reader.init(kx::fromUtf8(tagFile), kx::fromUtf8(logDir), target);
    if (rc != 0) throw rc;
    reader.readFirst(restart);
    for (;;) {
      std::unique_ptr<Euit_Tagset> set;
      rc = reader.get_next_tagset(set);
      if (rc == 13004) break;
      if (rc != 0) throw rc;
      r.events.push_back(label(*set));
    }
  } catch (const KXRC& e) {
    r.error = e.code;
  }
  reader.close();
  r.log = tagtest::readFile(tagtest::narrow(reader.log_file_name()));
  return r;
}

// Four tagsets; checkpoint 10 after the first, 1000 after the third, and
// the form under test after the second (head stands before the first
// ACTION tag).
std::string tagFile(const std::string& head, const std::string& form) {
  std::string text = ":DISKCNTL.SEQUENCE( 1,-)\n";
  if (!head.empty()) text += head + "\n";
  text +=
      ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(1)\n:COMMIT.CHKPID(10)\n:COMMENT.---\n"
      ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(2)\n" +
      form +
      "\n:COMMENT.---\n"
      ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(3)\n:COMMIT.CHKPID(1000)\n:COMMENT.---\n"
      ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(4)\n";
  return text;
}

bool contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

struct Case {
  const char* what;
  std::string head;
  std::string form;
  std::vector<KXINT> commits;  // the numbers the run commits, in order
};

const KXINT kMax = INT_MAX;

const Case kCases[] = {
    {"plain", "", ":COMMIT.CHKPID(42)", {10, 42, 1000}},
    // What the run's tag parser and atol make of the number.
    {"leading zeros", "", ":COMMIT.CHKPID(0042)", {10, 42, 1000}},
    {"leading digits", "", ":COMMIT.CHKPID(42abc)", {10, 42, 1000}},
    {"digits, blank, digits", "", ":COMMIT.CHKPID(42 43)", {10, 42, 1000}},
    {"blanks around", "", ":COMMIT.CHKPID( 42 )", {10, 42, 1000}},
    {"tab before", "", ":COMMIT.CHKPID(\t42)", {10, 42, 1000}},
    {"sign", "", ":COMMIT.CHKPID(+42)", {10, 42, 1000}},
    {"blanks before the parameter", "", ":COMMIT.   CHKPID(42)", {10, 42, 1000}},
    {"CR LF", "", ":COMMIT.CHKPID(42)\r", {10, 42, 1000}},
    // A tag split over lines: continuation lines join without a separator.
    {"split in the number", "", ":COMMIT.CHKPID(4\n2)", {10, 42, 1000}},
    {"parameter on a continuation line", "", ":COMMIT.\n    CHKPID(42)", {10, 42, 1000}},
    {"number on a line of its own", "", ":COMMIT.CHKPID(\n42\n)", {10, 42, 1000}},
    {"split with blanks", "", ":COMMIT. CHKPID( 4\n2 )", {10, 42, 1000}},
    {"split in the name", "", ":COMMIT.CHK\nPID(42)", {10, 42, 1000}},
    // A COMMIT tag amid a tagset: the OBJECT tag after it joins the tagset
    // that the checkpoint commits.
    {"amid a tagset", "", ":COMMIT.CHKPID(42)\n:OBJECT.TYPE(X)", {10, 42, 1000}},
    // Not checkpoints.
    {"no parameter", "", ":COMMIT.", {10, 1000}},
    {"continuation line, not a tag line", "", " :COMMIT.CHKPID(42)", {10, 1000}},
    {"inside a quoted value", "", "    D(x :COMMIT.CHKPID'('42')')", {10, 1000}},
    {"inside a key", "", "    SOURCEKEY(x :COMMIT.CHKPID(42))", {10, 1000}},
    {"line break in a value", "", "    D(y\n\\n:COMMIT.CHKPID'('42')')", {10, 1000}},
    {"in a comment", "", ":COMMENT. :COMMIT.CHKPID(42)", {10, 1000}},
    {"in a property tag", "", ":PROPERTY.CHKPID(42)", {10, 1000}},
    {"in the DISKCNTL tag", "", ":DISKCNTL.CHKPID(42)", {10, 1000}},
    // Two COMMIT tags with nothing between them are two checkpoints; one
    // without CHKPID is none, before or after another.
    {"a later checkpoint beside it", "", ":COMMIT.CHKPID(42)\n:COMMIT.CHKPID(43)",
     {10, 42, 43, 1000}},
    {"a later COMMIT tag without CHKPID beside it", "", ":COMMIT.CHKPID(42)\n:COMMIT.",
     {10, 42, 1000}},
    {"an earlier COMMIT tag without CHKPID beside it", "", ":COMMIT.\n:COMMIT.CHKPID(42)",
     {10, 42, 1000}},
    // The tags before the first ACTION tag are dropped unseen.
    {"before the first ACTION tag", ":COMMIT.CHKPID(5)", "", {10, 1000}},
    {"before the first ACTION tag, split", ":COMMIT.CHKPID(\n5)", "", {10, 1000}},
};

TEST(Euit_Checkpoint, RunAndRestartAgreeOnAwkwardForms) {
  ScratchDir dir;
  const std::string file = dir.file("awkward.tag");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    tagtest::writeFile(file, tagFile(c.head, c.form));
    const RunResult full = run(file, dir.path(), 0);
    ASSERT_EQ(full.error, 0);

    // The numbers the run commits.
    std::vector<KXINT> commits;
    for (const std::string& e : full.events) {
      if (e.rfind("commit ", 0) == 0) commits.push_back(std::stoi(e.substr(7)));
    }
    EXPECT_EQ(commits, c.commits);
    EXPECT_EQ(full.events.front(), "tagset 1");
    EXPECT_EQ(full.events.back(), "tagset 4");

    // A restart goes on right after the first checkpoint that the run
    // commits under the restart number, with everything the run handed out
    // after that commit; a number the run commits under no checkpoint is
    // refused, nothing handed out.
    std::set<KXINT> restarts = {1, 5, 9, 10, 11, 41, 42, 43, 44, 999, 1000, 1001, kMax};
    for (KXINT n : commits) {
      for (KXINT d : {-1, 0, 1}) {
        if (n > 0 && !(n == kMax && d == 1)) restarts.insert(n + d);
      }
    }
    for (KXINT restart : restarts) {
      SCOPED_TRACE("restart " + std::to_string(restart));
      Events expected;
      KXINT startsAt = 0;
      for (size_t i = 0; i < full.events.size() && startsAt == 0; ++i) {
        const std::string& e = full.events[i];
        if (e.rfind("commit ", 0) != 0) continue;
        const KXINT n = std::stoi(e.substr(7));
        if (n != restart) continue;
        startsAt = n;
        expected.assign(full.events.begin() + static_cast<long>(i) + 1, full.events.end());
      }
      const RunResult r = run(file, dir.path(), restart);
      EXPECT_EQ(r.events, expected);
      if (startsAt != 0) {
        EXPECT_EQ(r.error, 0);
        EXPECT_TRUE(contains(r.log, "Start importing at commit checkpoint " +
                                        std::to_string(startsAt) + "\n"))
            << r.log;
      } else {
        EXPECT_GE(r.error, kRestartBetween);
        EXPECT_LE(r.error, kRestartNoCheckpoint);
        EXPECT_FALSE(contains(r.log, "Start importing")) << r.log;
      }
    }

    // A restart after the awkward checkpoint imports the tagsets between it
    // and the next one.
    if (c.commits.size() == 3 && c.commits[1] > 10) {
      const RunResult r = run(file, dir.path(), c.commits[1]);
      ASSERT_FALSE(r.events.empty());
      EXPECT_EQ(r.events.front(), "tagset 3");
    }
  }
}

// A COMMIT tag that the run cannot parse, or whose number lies beyond 32
// bits, stops the scan as it stops the run; a restart at a checkpoint
// before it reads on up to it.
TEST(Euit_Checkpoint, UnusableCommitTagFailsRunAndScanAlike) {
  ScratchDir dir;
  const std::string file = dir.file("awkward.tag");
  struct Bad {
    const char* form;
    KXINT error;
    Events run, restart10;  // what the run and a restart at 10 hand out first
  };
  const Bad cases[] = {
      // Not parsed: the tagset that holds it is not handed out.
      {":COMMIT.CHKPID(42", 13222, {"tagset 1", "commit 10"}, {}},
      // Parsed, refused when the run would commit it.
      {":COMMIT.CHKPID(99999999999)", 13241, {"tagset 1", "commit 10", "tagset 2"}, {"tagset 2"}},
      {":COMMIT.CHKPID(-2147483649)", 13241, {"tagset 1", "commit 10", "tagset 2"}, {"tagset 2"}},
      // No digits where the number begins: no number, not checkpoint 0.
      {":COMMIT.CHKPID(abc)", 13241, {"tagset 1", "commit 10", "tagset 2"}, {"tagset 2"}},
      // Not above 0: no place a restart can name.
      {":COMMIT.CHKPID(-42)", 13241, {"tagset 1", "commit 10", "tagset 2"}, {"tagset 2"}},
      {":COMMIT.CHKPID()", 13241, {"tagset 1", "commit 10", "tagset 2"}, {"tagset 2"}},
      {":COMMIT.CHKPID(0)", 13241, {"tagset 1", "commit 10", "tagset 2"}, {"tagset 2"}},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.form);
    tagtest::writeFile(file, tagFile("", c.form));
    RunResult r = run(file, dir.path(), 0);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.events, c.run);
    r = run(file, dir.path(), 10);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.events, c.restart10);
    EXPECT_TRUE(contains(r.log, "Start importing at commit checkpoint 10\n"));
    r = run(file, dir.path(), 11);
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(r.events.empty());
  }
}

// Checkpoint numbers rise through a file. One that does not (given again,
// or lower) is told when the run commits it, naming the one before; the
// file is read as ever. A restart at a number that two checkpoints have
// is refused, naming their lines, before anything is handed out. Two COMMIT
// tags with nothing between them are two checkpoints, each committed,
// compared and a place to restart from.
TEST(Euit_Checkpoint, NumbersThatDoNotRiseAreTold) {
  ScratchDir dir;
  const std::string file = dir.file("order.tag");
  auto tagset = [](int n) {
    return ":ACTION.OBJINST(MERGE)\n:INSTANCE. N(" + std::to_string(n) + ")\n";
  };
  auto commit = [](int n) { return ":COMMIT.CHKPID(" + std::to_string(n) + ")\n"; };
  struct Case {
    std::vector<int> numbers;  // after tagsets 1, 2, ...; one more tagset follows
    KXINT restart;
    KXINT error;
    std::vector<std::string> told;  // or, refused, the lines of the restart's number
    // The checkpoints stand together after the first tagset; the commits
    // the reader carries out.
    bool together = false;
    size_t commits = 0;
  };
  const Case cases[] = {
      {{10, 20, 30}, 0, 0, {}},
      {{10, 10, 30}, 0, 0, {"13277 at 6: 10 10 3"}},
      {{10, 30, 20}, 0, 0, {"13277 at 9: 20 30 6"}},
      {{20, 10}, 0, 0, {"13277 at 6: 10 20 3"}},
      {{10, 10, 30, 20}, 0, 0, {"13277 at 6: 10 10 3", "13277 at 12: 20 30 9"}},
      // A restart goes on from the checkpoint before, as the run does.
      {{10, 10, 30, 20}, 30, 0, {"13277 at 12: 20 30 9"}},
      {{10, 10, 30, 20}, 20, 0, {}},
      {{10, 10, 30, 20}, 10, 13280, {"3", "6"}},
      {{10, 20, 10}, 10, 13280, {"3", "9"}},
      {{20, 15}, 0, 0, {"13277 at 4: 15 20 3"}, true, 2},
      {{20, 15}, 20, 0, {"13277 at 4: 15 20 3"}, true, 1},
      {{20, 15}, 15, 0, {}, true, 0},
      {{10, 20}, 20, 0, {}, true, 0},
  };
  for (const Case& c : cases) {
    std::string text;
    std::string label;
    for (size_t i = 0; i < c.numbers.size(); ++i) {
      if (!c.together || i == 0) text += tagset(static_cast<int>(i) + 1);
      text += commit(c.numbers[i]);
      label += std::to_string(c.numbers[i]) + " ";
    }
    text += tagset(static_cast<int>(c.numbers.size()) + 1);
    SCOPED_TRACE(label + "restart " + std::to_string(c.restart));
    tagtest::writeFile(file, text);
    Euit_Tagfile reader;
    std::vector<std::string> events;
    tagtest::RecordingCommitTarget target(reader, &events);
    tagtest::CoutCapture capture;
    ASSERT_EQ(reader.init(kx::fromUtf8(file), kx::fromUtf8(dir.path()), target).code, 0);
    KXRC end;
    size_t tagsets = 0;
    try {
      reader.readFirst(c.restart);
      std::unique_ptr<Euit_Tagset> set;
      while (reader.get_next_tagset(set).code == 0) ++tagsets;
    } catch (const KXRC& rc) {
      end = rc;
    }
    reader.close();
    EXPECT_EQ(end.code, c.error);
    if (c.error == 13280) {
      EXPECT_EQ(tagsets, 0u);
      EXPECT_TRUE(target.warnings.empty());
      EXPECT_EQ(end.tokens[0], L"10");
      EXPECT_EQ(tagtest::narrow(end.tokens[1]), c.told[0]);
      EXPECT_EQ(tagtest::narrow(end.tokens[2]), c.told[1]);
    } else {
      EXPECT_EQ(target.warnings, c.told);
      EXPECT_EQ(reader.last_chkpid(), c.numbers.back());
    }
    if (c.together) {
      EXPECT_EQ(static_cast<size_t>(std::count(events.begin(), events.end(), "commit")), c.commits);
    }
  }
}

TEST(Euit_Checkpoint, OneRuleForATag) {
  struct TagCase {
    const wchar_t* text;
    bool checkpoint;
    KXINT number;
  };
  const TagCase cases[] = {
      {L":COMMIT.CHKPID(10)", true, 10},
      {L":COMMIT.CHKPID(007)", true, 7},
      {L":COMMIT.CHKPID( 12x)", true, 12},
      {L":COMMIT.X(1) CHKPID(5) CHKPID(6)", true, 5},
      {L":COMMIT.", false, 0},
      {L":COMMIT.OTHER(5)", false, 0},
      {L":COMMIT.K(CHKPID(5))", false, 0},  // a sub-parameter is none
      {L":INSTANCE.CHKPID(5)", false, 0},
      {L":ACTION.CHKPID(5)", false, 0},
      {L":COMMENT.CHKPID(5)", false, 0},
  };
  for (const TagCase& c : cases) {
    Euit_Tag tag{KXSTRING(c.text)};
    tag.build_parm_list();
    KXINT number = -999;
    const Euit_Parm* p = tag.checkpoint(number);
    EXPECT_EQ(p != nullptr, c.checkpoint) << tagtest::narrow(c.text);
    if (c.checkpoint) {
      EXPECT_EQ(number, c.number) << tagtest::narrow(c.text);
      EXPECT_EQ(p->getName(), L"CHKPID");
    } else {
      EXPECT_EQ(number, -999) << tagtest::narrow(c.text);
    }
  }
  // A number beyond 32 bits, or not above 0, is refused, naming the
  // parameter and its value.
  for (const wchar_t* value : {L"99999999999", L"-3", L"", L"0", L" 0x"}) {
    Euit_Tag refusedTag{L":COMMIT.CHKPID(" + KXSTRING(value) + L")"};
    refusedTag.build_parm_list();
    KXINT refused = -999;
    try {
      (void)refusedTag.checkpoint(refused);
      ADD_FAILURE() << "taken: " << tagtest::narrow(value);
    } catch (const KXRC& rc) {
      EXPECT_EQ(rc.code, 13241);
      EXPECT_EQ(rc.tokens[0], L"CHKPID");
      EXPECT_EQ(rc.tokens[1], value);
    }
    EXPECT_EQ(refused, -999);
  }
  // Before its parameters are parsed a tag is no checkpoint.
  Euit_Tag unparsed{KXSTRING(L":COMMIT.CHKPID(10)")};
  KXINT number = 0;
  EXPECT_EQ(unparsed.checkpoint(number), nullptr);
}

}  // namespace
