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
#include "export/RoundTripSupport.h"
#include "import/ImportRunSupport.h"

namespace {

using importtest::objinst;
using importtest::relation;

const std::string kTail = ":COMMENT.------------------------------\n:COMMENT. End of Tag file\n";

std::string tableKey(const std::string& table) {
  return "DBNAME(WH) OWNER(S) TABLES(" + table + ")";
}
std::string columnKey(const std::string& table, const std::string& column) {
  return tableKey(table) + " COLUMNS(" + column + ")";
}

// The pieces of the file: object tagsets and relation tagsets in the order
// the export writes them, and the checkpoints between them.
struct Piece {
  std::string text;
  bool isRelation;
  int checkpoint;  // not 0: the piece is this checkpoint
};

class Layout {
 public:
  Layout& object(const std::string& keyword, const std::string& parms) {
    pieces.push_back({objinst(keyword, parms), false, 0});
    return *this;
  }
  Layout& link(const std::string& sourceType, const std::string& sourceKey,
               const std::string& targetType, const std::string& targetKey) {
    pieces.push_back({relation(sourceType, sourceKey, targetType, targetKey), true, 0});
    return *this;
  }
  // The relation object `keyword` of the object `key` names a column.
  Layout& via(const std::string& ownerType, const std::string& key, const std::string& keyword,
              const std::string& column) {
    return object(keyword, key).link(ownerType, key, keyword, key).link(keyword, key, "COLUMN", column);
  }
  Layout& checkpoint(int number) {
    pieces.push_back({":COMMIT.CHKPID(" + std::to_string(number) + ")\n", false, number});
    return *this;
  }
  std::vector<Piece> pieces;
};

void table(Layout& l, const std::string& name, const std::string& column) {
  l.object("TABLES", tableKey(name) + " NAME(S." + name + ") TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y) ZELDRATN(Y)")
      .link("DATABASE", "NAME(WH)", "TABLES", tableKey(name))
      .object("COLUMN", columnKey(name, column) + " NAME(" + column +
                            ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(1)")
      .link("TABLES", tableKey(name), "COLUMN", columnKey(name, column));
}

// A key map of the key `owner` with its primary column and, for a foreign
// key, its foreign one.
void keyMap(Layout& l, const std::string& id, const std::string& ownerType,
            const std::string& owner, const std::string& pcol, const std::string& fcol) {
  const std::string m = "MAPID(" + id + ")";
  l.object("ZELKYMAP", m + " NAME(MAP" + id + ") MAPSEQNO(1)")
      .link("MAPPCOL", m, "COLUMN", pcol)
      .link("ZELKYMAP", m, "MAPPCOL", m);
  if (!fcol.empty()) l.link("MAPFCOL", m, "COLUMN", fcol).link("ZELKYMAP", m, "MAPFCOL", m);
  l.link(ownerType, owner, "ZELKYMAP", m);
}

// A warehouse with table P and its primary key, table C with two foreign
// keys to it (one unnamed), a program with parameters (one a password), and a step that
// loads C from P (under a correlation name) through a column map, runs an
// instance of the program, has an alias, two schedules and an attribute
// link between the tables. With `targetCheckpoint`, a checkpoint stands
// between the step's target table and its column map: it gives the step
// its table's default maps, which the file's map replaces.
Layout warehouse(int targetCheckpoint = 0) {
  Layout l;
  l.object("DATABASE", "NAME(WH) DBNAME(WHDB) DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)");
  table(l, "P", "ID");
  l.object("ZELPKEY", "KEYID(1) NAME(PK_P)");
  keyMap(l, "11", "ZELPKEY", "KEYID(1)", columnKey("P", "ID"), "");
  l.link("TABLES", tableKey("P"), "ZELPKEY", "KEYID(1)").checkpoint(10);
  table(l, "C", "PID");
  // An unnamed foreign key of C stored before the named one: each is its
  // own row.
  l.object("COLUMN", columnKey("C", "PID2") +
                         " NAME(PID2) DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(2)")
      .link("TABLES", tableKey("C"), "COLUMN", columnKey("C", "PID2"))
      .object("ZELFKEY", "KEYID(3)")
      .link("ZELFKEY", "KEYID(3)", "ZELPKEY", "KEYID(1)");
  keyMap(l, "31", "ZELFKEY", "KEYID(3)", columnKey("P", "ID"), columnKey("C", "PID2"));
  l.link("TABLES", tableKey("C"), "ZELFKEY", "KEYID(3)");
  l.object("ZELFKEY", "KEYID(2) NAME(FK_C_P)").link("ZELFKEY", "KEYID(2)", "ZELPKEY", "KEYID(1)");
  keyMap(l, "21", "ZELFKEY", "KEYID(2)", columnKey("P", "ID"), columnKey("C", "PID"));
  l.link("TABLES", tableKey("C"), "ZELFKEY", "KEYID(2)").checkpoint(20);
  l.object("ZELPROGF", "NAME(PROG1) PGMNAME(p1) PGMTYPE(1)")
      .object("ZELPARM", "PRMID(101) NAME(PARM1) PRMORDER(1) PRMDATA(v1) PRMTYPE(2)")
      .object("ZELPARM", "PRMID(102) NAME(PARM2) PRMORDER(2) PRMDATA(Secr3tPw) PRMTYPE(3)")
      .link("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(101)")
      .link("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(102)")
      .checkpoint(30);
  const std::string step = "NAME(Load)";
  const std::string map = "MAPBVNAM(Load) MAPSEQNO(1)";
  l.object("ZELSAVU", step + " ZELBVTYP(2) ZELCMPOS(N)")
      .object("BVOUTTBL", step)
      .link("ZELSAVU", step, "BVOUTTBL", step)
      .link("BVOUTTBL", step, "TABLES", tableKey("C"));
  if (targetCheckpoint != 0) l.checkpoint(targetCheckpoint);
  l.object("BVINPTBL", step)
      .link("ZELSAVU", step, "BVINPTBL", step)
      .link("BVINPTBL", step, "TABLES", tableKey("P"))
      .object("CORRELNM", "KEYID(701) NAME(K)")
      .link("CORRELNM", "KEYID(701)", "TABLES", tableKey("P"))
      .link("CORRELNM", "KEYID(701)", "ZELSAVU", step)
      .object("ZELBVMAP", "NAME(PID) " + map + " MAPTYPE(2) MAPEXPR(ID)")
      .link("ZELSAVU", step, "ZELBVMAP", map)
      .link("ZELBVMAP", map, "CORRELNM", "KEYID(701)")
      .via("ZELBVMAP", map, "MAPINCOL", columnKey("P", "ID"))
      .via("ZELBVMAP", map, "MAPOTCOL", columnKey("C", "PID"))
      .object("ZELAGGRF", "PGMUNKEY(K1)")
      .object("ZELPARM", "PRMID(201) NAME(IPARM) PRMORDER(1) PRMDATA(i1) PRMTYPE(2)")
      .link("ZELPROGF", "NAME(PROG1)", "ZELAGGRF", "PGMUNKEY(K1)")
      .link("ZELSAVU", step, "ZELAGGRF", "PGMUNKEY(K1)")
      .link("ZELAGGRF", "PGMUNKEY(K1)", "ZELPARM", "PRMID(201)")
      .object("ZELBVALI", "NAME(LoadAlias)")
      .link("ZELSAVU", step, "ZELBVALI", "NAME(LoadAlias)");
  for (const char* hour : {"00", "06"}) {
    const std::string schedule =
        std::string("NAME(Daily) SCHTYPE(1) SCHTIME(2024-01-01-") + hour + ":00:00.000000)";
    l.object("ZELSCHED", schedule).link("ZELSAVU", step, "ZELSCHED", schedule);
  }
  const std::string atl = "ATLDIRID(801)";
  l.object("ZELATLNK", atl + " NAME(J1) ATLTYPE(0) ATLOPRX(=)")
      .link("ZELSAVU", step, "ZELATLNK", atl)
      .via("ZELATLNK", atl, "ATLATTR1", columnKey("P", "ID"))
      .via("ZELATLNK", atl, "ATLATTR2", columnKey("C", "PID"))
      .checkpoint(40);
  return l;
}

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

std::string fileOf(const std::vector<Piece>& pieces, size_t upTo) {
  std::string text = ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n";
  for (size_t i = 0; i < upTo; ++i) text += pieces[i].text;
  return text + kTail;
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

  // The file imported whole, then for each checkpoint imported up to it
  // into an empty database and restarted there: the outcome and the rows
  // are the same. A file that the whole import refuses is restarted after
  // the checkpoints it commits before it fails, and fails the same way.
  // The run that the restart follows is one of the same tag file, which
  // ended there. `before`: a file imported into each database first;
  // `warned`: the file is one that the import warns of.
  void restartsGiveOneRun(const std::string& name, const std::vector<Piece>& pieces,
                          bool accepted = false, const std::string& before = std::string(),
                          bool warned = false) {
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
    if (accepted) {
      ASSERT_EQ(status, 0) << out << tagtest::readFile(folder + "/WHOLE.log");
    }
    const rttest::DbRows rows = rttest::rowsOf(whole);
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i].checkpoint == 0) continue;
      const std::string number = std::to_string(pieces[i].checkpoint);
      SCOPED_TRACE("restart after " + number);
      const std::string cutFolder = work(name + "-" + number);
      const std::string cutTag = cutFolder + "/WHOLE.tag";
      writeText(cutTag, fileOf(pieces, i + 1));
      zeltest::ControlDatabase cut(engine(), "ZEL");
      cut.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
      importBefore(cut, cutFolder);
      // Objects the cut file defines and stores after its end are told.
      const int cutStatus = rttest::importInto(cut, cutTag, cutFolder, out, "", true);
      // A run of the whole file never committed a checkpoint its failure
      // came before.
      if (status != 0 && cutStatus != 0) continue;
      ASSERT_EQ(cutStatus, 0) << out << tagtest::readFile(cutFolder + "/WHOLE.log");
      writeText(cutTag, fileOf(pieces, pieces.size()));
      EXPECT_EQ(rttest::importInto(cut, cutTag, cutFolder, out, number, true), status)
          << out << tagtest::readFile(cutFolder + "/WHOLE.log");
      EXPECT_EQ(failureOf(out), failed);
      // It tells what the run tells after the checkpoint, none of what that
      // run told before it, and ends with the same result where that run's
      // last warning or failure came after the checkpoint.
      const std::string logs = tagtest::readFile(cutFolder + "/WHOLE.log");
      const std::string restartLog = logs.substr(logs.rfind(" RYX Vantor"));
      const std::vector<std::string> told = warningsOf(wholeLog, pieces[i].checkpoint);
      EXPECT_EQ(warningsOf(restartLog), told) << restartLog;
      if (status != 0 || !told.empty())
        EXPECT_EQ(resultOf(restartLog), resultOf(wholeLog));
      else
        EXPECT_EQ(resultOf(restartLog), "0/0");
      EXPECT_EQ(rttest::rowDifference(rows, rttest::rowsOf(cut)), "");
    }
  }

  static size_t relationTo(const std::vector<Piece>& pieces, const std::string& reltype) {
    for (size_t i = 0; i < pieces.size(); ++i)
      if (pieces[i].isRelation && pieces[i].text.find(reltype) != std::string::npos) return i;
    ADD_FAILURE() << reltype;
    return 0;
  }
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
  EXPECT_EQ(rttest::rowDifference(rttest::rowsOf(whole), rttest::rowsOf(cut)), "");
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

// The default maps that a checkpoint gave the step give way to the file's
// map after it, also in a restart after that checkpoint (which kept them
// beside the file's).
TEST_P(RestartLayoutTest, DefaultMapsOfACheckpointGiveWayToTheFilesMap) {
  restartsGiveOneRun("default-maps", warehouse(35).pieces, true);
}

// A file imported again that no longer gives one of its program's
// parameters: the parameter is removed, and the run warns of it at its end
// (13246), also a restart after the checkpoint after the program, whose
// run replaced the parameters.
TEST_P(RestartLayoutTest, ARestartTellsThePartsThatTheRunBeforeItRemoved) {
  const std::vector<Piece> all = warehouse().pieces;
  std::vector<Piece> pieces;
  for (const Piece& p : all)
    if (p.text.find("PRMID(102)") == std::string::npos) pieces.push_back(p);
  ASSERT_EQ(pieces.size() + 2, all.size());
  restartsGiveOneRun("parameter-gone", pieces, true, fileOf(all, all.size()), true);
}

// A warning of the part before a restart's checkpoint was told by the run
// that imported it: the restart does not tell it again.
TEST_P(RestartLayoutTest, ARestartDoesNotTellTheWarningsOfThePartBeforeIt) {
  std::vector<Piece> pieces = warehouse().pieces;
  const size_t at = pieces[0].text.find("ISWH(Y)");
  ASSERT_NE(at, std::string::npos);
  pieces[0].text.insert(at, "WHOWNS(nobody) ");
  restartsGiveOneRun("warned-before", pieces, true, std::string(), true);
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
