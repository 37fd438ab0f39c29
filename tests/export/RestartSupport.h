// The restart harness of the layout tests: a tag file laid out as pieces,
// imported whole, then cut at each of its checkpoints and restarted there,
// each restart held to the rows, status, result and warnings of one run.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "export/ExportFixture.h"
#include "export/GeneratedWarehouse.h"
#include "export/LayoutSupport.h"
#include "export/RoundTripSupport.h"
#include "import/ImportRunSupport.h"
#include "support/Sampled.h"
#include "support/SetupCommand.h"

namespace restarttest {

using importtest::writeText;
using layouttest::fileOf;
using layouttest::Piece;
using layouttest::warehouse;


// The layout with piece `moved` (a relation) placed right after the first
// checkpoint that follows it.
inline std::vector<Piece> movedPastCheckpoint(const std::vector<Piece>& pieces, size_t moved) {
  std::vector<Piece> out;
  bool carried = false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i == moved) {
      carried = true;
      continue;
    }
    out.push_back(pieces[i]);
    if (carried && pieces[i].checkpoint != 0) {
      out.push_back(pieces[moved]);
      carried = false;
    }
  }
  return out;
}

// The layout with piece `moved` placed right before piece `before`.
inline std::vector<Piece> movedBefore(const std::vector<Piece>& pieces, size_t moved, size_t before) {
  std::vector<Piece> out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i == before) out.push_back(pieces[moved]);
    if (i != moved) out.push_back(pieces[i]);
  }
  return out;
}

// The layout with a checkpoint after each relation of `after` (a text of
// its first line) too, all checkpoints numbered anew by tens.
inline std::vector<Piece> checkpointsAfter(const std::vector<Piece>& pieces,
                                    const std::vector<std::string>& after) {
  std::vector<Piece> out;
  const auto checkpoint = [&out]() {
    int number = 10;
    for (const Piece& p : out) number += p.checkpoint != 0 ? 10 : 0;
    out.push_back({":COMMIT.CHKPID(" + std::to_string(number) + ")\n", false, number});
  };
  for (const Piece& piece : pieces) {
    if (piece.checkpoint != 0) {
      checkpoint();
      continue;
    }
    out.push_back(piece);
    for (const std::string& a : after)
      if (piece.isRelation && piece.text.find(a) != std::string::npos) checkpoint();
  }
  return out;
}

// The first line of a relation tagset, as a trace names it.
inline std::string relationLine(const Piece& piece) {
  const size_t at = piece.text.find(":RELTYPE.");
  return piece.text.substr(at, piece.text.find('\n', at) - at);
}

// A whole tag file as pieces: each checkpoint one, the text between two
// another; its first line is the one fileOf writes. An export's file is
// read as a hand-written one (a cut one is not cut short) that writes line
// breaks as the export does.
inline std::vector<Piece> piecesOf(const std::string& text) {
  std::vector<Piece> pieces(1, Piece{std::string(), false, 0});
  for (std::string line : importtest::linesOf(text)) {
    if (line.rfind(":DISKCNTL.", 0) == 0) continue;
    if (line.rfind(":COMMENT. Output File name: ", 0) == 0) line = ":COMMENT.LINEBREAKS(\\n \\r)";
    if (line.rfind(":COMMIT.CHKPID(", 0) == 0) {
      pieces.push_back({line + "\n", false, std::stoi(line.substr(15))});
      pieces.push_back({std::string(), false, 0});
    } else {
      pieces.back().text += line + "\n";
    }
  }
  return pieces;
}

class RestartHarness : public exptest::GeneratedWarehouseTest {
 protected:
  // The first line of a run's output that tells its failure; empty for a
  // run that succeeded.
  static std::string failureOf(const std::string& out) {
    const size_t at = out.find("The run failed");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  }

  // The rows of a file's canonical layout imported in one run, over the
  // rows of `before`: by default the warehouse as the export lays it out.
  const rttest::DbRows& canonicalRows(const std::string& before = std::string(),
                                      const std::vector<Piece>* pieces = nullptr) {
    const std::string text = fileOf(pieces != nullptr ? *pieces : warehouse().pieces);
    auto known = canonical_.find(before + text);
    if (known != canonical_.end()) return known->second;
    const std::string folder = work("canonical" + std::to_string(canonical_.size()));
    std::string out;
    zeltest::ControlDatabase into(engine(), "ZEL");
    into.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
    if (!before.empty()) {
      writeText(folder + "/BEFORE.tag", before);
      EXPECT_EQ(rttest::importInto(into, folder + "/BEFORE.tag", folder, out), 0) << out;
    }
    writeText(folder + "/CANONICAL.tag", text);
    EXPECT_EQ(rttest::importInto(into, folder + "/CANONICAL.tag", folder, out, "", true), 0) << out;
    return canonical_.emplace(before + text, rttest::rowsOf(into)).first->second;
  }

  // The warnings a log tells (each names its line of the tag file), from
  // the line that tells checkpoint `after` committed on (all for 0).
  static std::vector<std::string> warningsOf(const std::string& log, int after = 0) {
    std::vector<std::string> told;
    const std::string committed = "Commit checkpoint " + std::to_string(after) + " is committed";
    bool on = after == 0;
    for (const std::string& l : importtest::linesOf(log)) {
      if (!on && l.rfind(committed, 0) == 0) on = true;
      if (on && l.rfind(" ***** ", 0) == 0) told.push_back(l);
    }
    return told;
  }

  // The log footer's result, as the feedback file's :RC. line gives it.
  static std::string resultOf(const std::string& log) {
    const std::string rc = " Return Code/subCode = ";
    const size_t at = log.rfind(rc);
    return at == std::string::npos ? std::string()
                                   : log.substr(at + rc.size(), log.find('\n', at) - at - rc.size());
  }

  // The file imported whole (one that is taken imported again over its own
  // rows, which leaves them as they were), then for each checkpoint imported
  // up to it into an empty database and restarted there: the outcome and the rows
  // are the same, and those of the canonical layout (`canonical`, the
  // warehouse when null) when the file is taken. A file that the whole
  // import refuses is restarted after the checkpoints it commits before it
  // fails, and fails the same way. The run that the restart follows is one
  // of the same tag file, which ended there. `before`: a file imported into
  // each database first; `warned`: the file is one that the import warns of.
  // Each checkpoint (of every `behindStride`-th) but the last is restarted
  // one checkpoint behind too: over the rows of the next checkpoint, with a
  // log that ends before that commit's line.
  void restartsGiveOneRun(const std::string& name, const std::vector<Piece>& pieces,
                          bool accepted = false, const std::string& before = std::string(),
                          bool warned = false, const std::vector<Piece>* canonical = nullptr,
                          size_t behindStride = 1) {
    SCOPED_TRACE(name);
    const std::string folder = work(name);
    const std::string tag = folder + "/WHOLE.tag";
    writeText(tag, fileOf(pieces, pieces.size()));
    std::string out;
    const auto importBefore = [&](const zeltest::ControlDatabase& into, const std::string& dir) {
      if (before.empty()) return;
      writeText(dir + "/BEFORE.tag", before);
      ASSERT_EQ(rttest::importInto(into, dir + "/BEFORE.tag", dir, out), 0) << out;
    };
    zeltest::ControlDatabase whole(engine(), "ZEL");
    whole.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
    importBefore(whole, folder);
    const int status = rttest::importInto(whole, tag, folder, out, "", warned);
    const std::string failed = failureOf(out);
    const std::string wholeLog = tagtest::readFile(folder + "/WHOLE.log");
    lastStatus_ = status;
    lastFailure_ = failed;
    if (accepted) {
      ASSERT_EQ(status, 0) << out << tagtest::readFile(folder + "/WHOLE.log");
    }
    // A file that is taken stores the rows of the warehouse as the export
    // lays it out, however its relations stand.
    const rttest::DbRows rows =
        status == 0 ? canonicalRows(before, canonical) : rttest::rowsOf(whole);
    if (status == 0) {
      const rttest::DbRows first = rttest::rowsOf(whole);
      EXPECT_EQ(rttest::rowDifference(rows, first), "");
      // The same file imported again (no restart) merges into the rows the
      // first run stored and leaves them as they were.
      SCOPED_TRACE("imported twice");
      EXPECT_EQ(rttest::importInto(whole, tag, folder, out, "", warned), 0)
          << out << tagtest::readFile(folder + "/WHOLE.log");
      EXPECT_EQ(rttest::rowDifference(first, rttest::rowsOf(whole)), "");
    }
    // Checkpoint k's piece; the restart there follows a run that ended
    // after k (a), or after the checkpoint after k with a log that tells
    // only k (b: one checkpoint behind), whose rows the restart merges
    // into as one run merges into rows already stored. Each stopped run is
    // the file cut after its checkpoint and imported into an empty
    // database, once per test: every case that follows it starts from a
    // copy of its rows and log.
    std::vector<size_t> checkpoints;
    for (size_t i = 0; i < pieces.size(); ++i)
      if (pieces[i].checkpoint != 0) checkpoints.push_back(i);
    const size_t call = calls_++;
    for (size_t c = 0; c < checkpoints.size(); ++c) {
      if (!zeltest::sampled(c, call)) continue;
      // A file cut before its first tagset is refused as one without an
      // ACTION tag: no run stops there having stored anything.
      if (fileOf(pieces, checkpoints[c] + 1).find(":ACTION.") == std::string::npos) continue;
      // (c): the file imported again from its start over what the run that
      // ended after k committed, as a user may rather than restart: one
      // run over those rows stores the file's rows once.
      if (status == 0 && checkpoints[c] + 1 != pieces.size()) {
        const size_t i = checkpoints[c];
        const std::string number = std::to_string(pieces[i].checkpoint);
        SCOPED_TRACE("imported again from its start over the rows of " + number);
        const StoppedRun* stopped = stoppedRun(before, pieces, i);
        if (stopped == nullptr) return;
        // Refused at its end, after its last commit (see stoppedRun).
        if (stopped->status != 0) {
          ASSERT_TRUE(stopped->committed) << stopped->log;
        }
        const std::string againFolder = work(name + "-" + number + "-again");
        const std::string againTag = againFolder + "/WHOLE.tag";
        writeText(againTag, fileOf(pieces, pieces.size()));
        const auto again = copyOf(*stopped);
        EXPECT_EQ(rttest::importInto(*again, againTag, againFolder, out, "", true), 0)
            << out << tagtest::readFile(againFolder + "/WHOLE.log");
        EXPECT_EQ(rttest::rowDifference(rows, rttest::rowsOf(*again)), "");
      }
      for (const bool behind : {false, true}) {
        if (behind && (c + 1 == checkpoints.size() || c % behindStride != 0)) continue;
        const size_t i = checkpoints[c];
        const size_t end = behind ? checkpoints[c + 1] : i;
        const std::string number = std::to_string(pieces[i].checkpoint);
        SCOPED_TRACE("restart after " + number +
                     (behind ? " over the rows of " + std::to_string(pieces[end].checkpoint) : ""));
        const StoppedRun* stopped = stoppedRun(before, pieces, end);
        if (stopped == nullptr) return;
        // A run of the whole file never committed a checkpoint its failure
        // came before.
        if (status != 0 && stopped->status != 0) continue;
        if (stopped->status != 0) {
          ASSERT_TRUE(stopped->committed) << stopped->log;
        }
        const std::string cutFolder = work(name + "-" + number + (behind ? "-behind" : ""));
        const std::string cutTag = cutFolder + "/WHOLE.tag";
        // The log of the stopped run, as if it had run here.
        std::string log = stopped->log;
        for (size_t at = log.find(stopped->folder); at != std::string::npos;
             at = log.find(stopped->folder, at + cutFolder.size()))
          log.replace(at, stopped->folder.size(), cutFolder);
        if (behind) {
          // The kill came right after the later commit, before its log line.
          const size_t later =
              log.find("Commit checkpoint " + std::to_string(pieces[end].checkpoint) + " is committed");
          ASSERT_NE(later, std::string::npos) << log;
          log.resize(later);
        }
        writeText(cutFolder + "/WHOLE.log", log);
        writeText(cutTag, fileOf(pieces, pieces.size()));
        const auto cut = copyOf(*stopped);
        EXPECT_EQ(rttest::importInto(*cut, cutTag, cutFolder, out, number, true), status)
            << out << tagtest::readFile(cutFolder + "/WHOLE.log");
        EXPECT_EQ(failureOf(out), failed);
        // It tells what the run tells after the checkpoint, none of what
        // that run told before it, and ends with the same result where that
        // run's last warning or failure came after the checkpoint.
        const std::string logs = tagtest::readFile(cutFolder + "/WHOLE.log");
        const std::string restartLog = logs.substr(logs.rfind(" RYX Vantor"));
        const std::vector<std::string> told = warningsOf(wholeLog, pieces[i].checkpoint);
        EXPECT_EQ(warningsOf(restartLog), told) << restartLog;
        if (status != 0 || !told.empty())
          EXPECT_EQ(resultOf(restartLog), resultOf(wholeLog));
        else
          EXPECT_EQ(resultOf(restartLog), "0/0");
        EXPECT_EQ(rttest::rowDifference(rows, rttest::rowsOf(*cut)), "");
      }
    }
  }

  // A run of the file cut right after piece `end` (a checkpoint), over the
  // rows of `before`, into an empty database: the rows and log a run that
  // stopped after that checkpoint leaves. Made once per test and kept
  // unchanged. A cut file refused at its end, after its last commit (a key
  // that its key maps follow), stands for a run killed after that commit.
  // Objects the cut file defines and stores after its end are told.
  struct StoppedRun {
    std::unique_ptr<zeltest::ControlDatabase> db;
    std::string folder;  // where it ran, as its log names it
    std::string log;
    int status = 0;
    bool committed = false;  // its log tells the checkpoint committed
  };
  const StoppedRun* stoppedRun(const std::string& before, const std::vector<Piece>& pieces,
                               size_t end) {
    const std::string text = fileOf(pieces, end + 1);
    const std::string key = before + '\0' + text;
    const auto known = stopped_.find(key);
    if (known != stopped_.end()) return stoppedRuns_[known->second].get();
    auto run = std::make_unique<StoppedRun>();
    run->folder = work("stopped" + std::to_string(stoppedRuns_.size()));
    run->db = std::make_unique<zeltest::ControlDatabase>(engine(), "ZEL");
    run->db->installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
    std::string out;
    if (!before.empty()) {
      writeText(run->folder + "/BEFORE.tag", before);
      const int beforeStatus = rttest::importInto(*run->db, run->folder + "/BEFORE.tag",
                                                  run->folder, out);
      if (beforeStatus != 0) {
        ADD_FAILURE() << out;
        return nullptr;
      }
    }
    writeText(run->folder + "/WHOLE.tag", text);
    run->status = rttest::importInto(*run->db, run->folder + "/WHOLE.tag", run->folder, out, "", true);
    run->log = tagtest::readFile(run->folder + "/WHOLE.log");
    run->committed = run->log.find("Commit checkpoint " + std::to_string(pieces[end].checkpoint) +
                                   " is committed") != std::string::npos;
    stopped_.emplace(key, stoppedRuns_.size());
    stoppedRuns_.push_back(std::move(run));
    return stoppedRuns_.back().get();
  }

  // A copy of a stopped run's rows, with the message texts the programs
  // read.
  static std::unique_ptr<zeltest::ControlDatabase> copyOf(const StoppedRun& stopped) {
    auto copy = zeltest::ControlDatabase::copyOf(*stopped.db);
    copy->installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
    return copy;
  }

  void TearDown() override {
    // Each database as it came, the last first (each restores the
    // environment it found).
    while (!stoppedRuns_.empty()) stoppedRuns_.pop_back();
    stopped_.clear();
    exptest::GeneratedWarehouseTest::TearDown();
  }

  static size_t relationTo(const std::vector<Piece>& pieces, const std::string& reltype) {
    for (size_t i = 0; i < pieces.size(); ++i)
      if (pieces[i].isRelation && pieces[i].text.find(reltype) != std::string::npos) return i;
    ADD_FAILURE() << reltype;
    return 0;
  }

  std::map<std::string, rttest::DbRows> canonical_;
  // The stopped runs of this test, by what was imported.
  std::map<std::string, size_t> stopped_;
  std::vector<std::unique_ptr<StoppedRun>> stoppedRuns_;
  size_t calls_ = 0;  // of restartsGiveOneRun, for zeltest::sampled
  // The exit status and failure line of the last call's whole run.
  int lastStatus_ = -1;
  std::string lastFailure_;
};

}  // namespace restarttest
