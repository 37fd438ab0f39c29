// A restart after any checkpoint gives the rows of an uninterrupted import,
// whatever side of a checkpoint a relation stands on: a small warehouse file
// whose relation tagsets are moved, one at a time, past the checkpoint after
// them (its objects defined before a checkpoint and stored after it), each
// file imported up to each of its checkpoints and restarted there.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "export/ExportFixture.h"
#include "export/LayoutSupport.h"
#include "export/RoundTripSupport.h"

namespace {

using layouttest::fileOf;
using layouttest::Piece;
using layouttest::warehouse;

// The layout with piece `moved` (a relation) placed right after the first
// checkpoint that follows it.
std::vector<Piece> movedPastCheckpoint(const std::vector<Piece>& pieces, size_t moved) {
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

// The first line of a relation tagset, as a trace names it.
std::string relationLine(const Piece& piece) {
  const size_t at = piece.text.find(":RELTYPE.");
  return piece.text.substr(at, piece.text.find('\n', at) - at);
}

class RestartLayoutTest : public exptest::ProgramRunTest {
 protected:
  void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  // The first line of a run's output that tells its failure; empty for a
  // run that succeeded.
  static std::string failureOf(const std::string& out) {
    const size_t at = out.find("The run failed");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  }

  // The rows of the warehouse's own layout imported in one run.
  const rttest::DbRows& canonicalRows() {
    if (!canonical_.empty()) return canonical_;
    const std::string folder = work("canonical");
    writeText(folder + "/CANONICAL.tag", fileOf(warehouse().pieces));
    std::string out;
    zeltest::ControlDatabase into(engine(), "ZEL");
    into.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
    EXPECT_EQ(rttest::importInto(into, folder + "/CANONICAL.tag", folder, out), 0) << out;
    canonical_ = rttest::rowsOf(into);
    return canonical_;
  }

  // The file imported whole, then for each checkpoint imported up to it
  // into an empty database and restarted there: the outcome and the rows
  // are the same, and those of the canonical layout when the file is taken.
  // A file that the whole import refuses is restarted after the checkpoints
  // it commits before it fails, and fails the same way.
  void restartsGiveOneRun(const std::string& name, const std::vector<Piece>& pieces,
                          bool accepted = false) {
    SCOPED_TRACE(name);
    const std::string folder = work(name);
    const std::string tag = folder + "/WHOLE.tag";
    writeText(tag, fileOf(pieces, pieces.size()));
    std::string out;
    zeltest::ControlDatabase whole(engine(), "ZEL");
    whole.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
    const int status = rttest::importInto(whole, tag, folder, out);
    const std::string failed = failureOf(out);
    if (accepted) {
      ASSERT_EQ(status, 0) << out << tagtest::readFile(folder + "/WHOLE.log");
    }
    // A file that is taken stores the rows of the warehouse as the export
    // lays it out, however its relations stand.
    const rttest::DbRows rows = status == 0 ? canonicalRows() : rttest::rowsOf(whole);
    if (status == 0) {
      EXPECT_EQ(rttest::rowDifference(rows, rttest::rowsOf(whole)), "");
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].checkpoint == 0) continue;
      const std::string number = std::to_string(pieces[i].checkpoint);
      SCOPED_TRACE("restart after " + number);
      const std::string cutFolder = work(name + "-" + number);
      writeText(cutFolder + "/CUT.tag", fileOf(pieces, i + 1));
      zeltest::ControlDatabase cut(engine(), "ZEL");
      cut.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
      // Objects the cut file defines and stores after its end are told.
      const int cutStatus =
          rttest::importInto(cut, cutFolder + "/CUT.tag", cutFolder, out, "", true);
      // A run of the whole file never committed a checkpoint its failure
      // came before.
      if (status != 0 && cutStatus != 0) continue;
      ASSERT_EQ(cutStatus, 0) << out << tagtest::readFile(cutFolder + "/CUT.log");
      EXPECT_EQ(rttest::importInto(cut, tag, cutFolder, out, number, true), status)
          << out << tagtest::readFile(cutFolder + "/WHOLE.log");
      EXPECT_EQ(failureOf(out), failed);
      EXPECT_EQ(rttest::rowDifference(rows, rttest::rowsOf(cut)), "");
    }
  }

  static size_t relationTo(const std::vector<Piece>& pieces, const std::string& reltype) {
    for (size_t i = 0; i < pieces.size(); ++i)
      if (pieces[i].isRelation && pieces[i].text.find(reltype) != std::string::npos) return i;
    ADD_FAILURE() << reltype;
    return 0;
  }

  rttest::DbRows canonical_;
};

// The file as written: each relation between the same two checkpoints as
// the objects it stores.
TEST_P(RestartLayoutTest, FileAsWrittenRestartsAfterEachCheckpoint) {
  restartsGiveOneRun("as-written", warehouse().pieces, true);
}

// The file imported again from its start over the rows of a run that
// committed its first checkpoint, where a key map's relation to its column
// comes after that checkpoint: the primary key merges into the one stored,
// and the relation finds the stored key's key map (it failed with 13270,
// naming the file's copy that the merge had deleted).
TEST_P(RestartLayoutTest, ImportedAgainAfterItsFirstCheckpoint) {
  const std::vector<Piece> base = warehouse().pieces;
  const std::vector<Piece> pieces =
      movedPastCheckpoint(base, relationTo(base, "SOURCETYPE(ZELKYMAP) TARGETYPE(MAPPCOL)"));
  const std::string folder = work("again");
  writeText(folder + "/WHOLE.tag", fileOf(pieces, pieces.size()));
  std::string out;
  zeltest::ControlDatabase whole(engine(), "ZEL");
  whole.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
  ASSERT_EQ(rttest::importInto(whole, folder + "/WHOLE.tag", folder, out), 0) << out;
  size_t first = 0;
  while (pieces[first].checkpoint == 0) ++first;
  writeText(folder + "/CUT.tag", fileOf(pieces, first + 1));
  zeltest::ControlDatabase cut(engine(), "ZEL");
  cut.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
  ASSERT_EQ(rttest::importInto(cut, folder + "/CUT.tag", folder, out, "", true), 0) << out;
  ASSERT_EQ(rttest::importInto(cut, folder + "/WHOLE.tag", folder, out), 0) << out;
  EXPECT_EQ(rttest::rowDifference(canonicalRows(), rttest::rowsOf(whole)), "");
  EXPECT_EQ(rttest::rowDifference(canonicalRows(), rttest::rowsOf(cut)), "");
}

// A primary key with its key map defined before a checkpoint, and the
// relation from its table that stores it after (a restart stored the key
// without its name and key map); a key map's relation to its primary column
// after the checkpoint that follows the key map (a restart was refused with
// 13230).
TEST_P(RestartLayoutTest, KeyStoredAfterTheCheckpointOfItsDefinition) {
  const std::vector<Piece> base = warehouse().pieces;
  restartsGiveOneRun(
      "table-to-key",
      movedPastCheckpoint(base, relationTo(base, "SOURCETYPE(TABLES) TARGETYPE(ZELPKEY)")), true);
  restartsGiveOneRun(
      "map-to-column",
      movedPastCheckpoint(base, relationTo(base, "SOURCETYPE(ZELKYMAP) TARGETYPE(MAPPCOL)")), true);
}

// Every relation of the file moved past the checkpoint after it, one at a
// time.
TEST_P(RestartLayoutTest, EveryRelationPastTheCheckpointAfterIt) {
  const std::vector<Piece> base = warehouse().pieces;
  for (size_t i = 0; i < base.size(); ++i) {
    if (!base[i].isRelation) continue;
    SCOPED_TRACE(relationLine(base[i]));
    restartsGiveOneRun("moved" + std::to_string(i), movedPastCheckpoint(base, i));
  }
}

ZEL_DB_TEST_SUITE(RestartLayoutTest);

}  // namespace
