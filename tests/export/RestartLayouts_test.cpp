// A restart after any checkpoint gives the rows of an uninterrupted import,
// whatever side of a checkpoint a relation stands on: a small warehouse file
// whose relation tagsets are moved, one at a time, past the checkpoint after
// them (its objects defined before a checkpoint and stored after it), each
// file imported up to each of its checkpoints and restarted there.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <string>
#include <vector>

#include "export/ExportFixture.h"
#include "export/GeneratedWarehouse.h"
#include "export/LayoutSupport.h"
#include "export/RestartSupport.h"
#include "export/RoundTripSupport.h"
#include "import/ImportRunSupport.h"
#include "support/Sampled.h"
#include "support/SetupCommand.h"

namespace {

using importtest::writeText;
using layouttest::fileOf;
using layouttest::Piece;
using layouttest::twoColumnKeys;
using layouttest::warehouse;
using restarttest::checkpointsAfter;
using restarttest::movedBefore;
using restarttest::movedPastCheckpoint;
using restarttest::piecesOf;
using restarttest::relationLine;

class RestartLayoutTest : public restarttest::RestartHarness {};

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
  restartsGiveOneRun("parameter-gone", pieces, true, fileOf(all, all.size()), true, &pieces);
}

// A warning of the part before a restart's checkpoint was told by the run
// that imported it: the restart does not tell it again.
TEST_P(RestartLayoutTest, ARestartDoesNotTellTheWarningsOfThePartBeforeIt) {
  std::vector<Piece> pieces = warehouse().pieces;
  const size_t at = pieces[0].text.find("ISWH(Y)");
  ASSERT_NE(at, std::string::npos);
  pieces[0].text.insert(at, "WHOWNS(nobody) ");
  restartsGiveOneRun("warned-before", pieces, true, std::string(), true, &pieces);
}

// Every relation of the file moved past the checkpoint after it, one at a
// time.
TEST_P(RestartLayoutTest, EveryRelationPastTheCheckpointAfterIt) {
  const std::vector<Piece> base = warehouse().pieces;
  for (size_t i = 0; i < base.size(); ++i) {
    if (!base[i].isRelation) continue;
    SCOPED_TRACE(relationLine(base[i]));
    restartsGiveOneRun("moved" + std::to_string(i), movedPastCheckpoint(base, i), false,
                       std::string(), false, nullptr,
                       engine() == zeltest::Engine::PostgreSQL ? 2 : 1);
  }
}

// Files that the export writes and the documented example, restarted
// after each checkpoint, and one checkpoint behind after every `stride`-th
// (on the server engine, whose databases take longer to make, every
// `serverStride`-th).
TEST_P(RestartLayoutTest, GeneratedAndDocumentedFilesRestartAfterTheirCheckpoints) {
  const auto strided = [&](size_t stride, size_t serverStride) {
    return engine() == zeltest::Engine::PostgreSQL ? serverStride : stride;
  };
  const std::vector<Piece> example =
      piecesOf(importtest::readText(zeltest::sourceDir() + "/docs/tag-files-example.tag"));
  restartsGiveOneRun("example", example, true, std::string(), false, &example, strided(1, 2));
  generate(29);
  if (HasFatalFailure()) return;
  const std::string folder = work("export");
  writeText(folder + "/EXPORT.LST", "<IR>\nSRC\nWH\n<PROC>\nP0\nP1\n<SCHEMA>\nSTAR\n<UDP>\nGRP\n");
  std::string out;
  ASSERT_EQ(rttest::exportFrom(db(), folder + "/EXPORT.LST", {}, out), 0) << out;
  const std::vector<Piece> generated = piecesOf(importtest::readText(folder + "/EXPORT.tag"));
  restartsGiveOneRun("generated", generated, true, std::string(), false, &generated, strided(1, 3));
}

// Keys of two key maps each, whose table relation stands before, between
// or after the key's links to them, or with a checkpoint between those
// links: each restart, after a checkpoint and one checkpoint behind, ends
// as one run of the file as the export lays it out.
TEST_P(RestartLayoutTest, KeysOfSeveralKeyMaps) {
  const std::vector<Piece> base = twoColumnKeys().pieces;
  restartsGiveOneRun("two-keys", base, true, std::string(), false, &base);
  for (const char* key : {"ZELPKEY", "ZELFKEY"}) {
    const size_t stores = relationTo(base, std::string("SOURCETYPE(TABLES) TARGETYPE(") + key + ")");
    std::vector<size_t> links;
    const std::string linkType = std::string("SOURCETYPE(") + key + ") TARGETYPE(ZELKYMAP)";
    for (size_t i = 0; i < base.size(); ++i)
      if (base[i].isRelation && base[i].text.find(linkType) != std::string::npos) links.push_back(i);
    ASSERT_EQ(links.size(), 2u) << key;
    const std::vector<std::pair<std::string, std::vector<Piece>>> layouts = {
        {"table relation before both links", movedBefore(base, stores, links[0])},
        {"table relation between the links", movedBefore(base, stores, links[1])},
        {"second link past the checkpoint", movedPastCheckpoint(base, links[1])},
        {"first link past the checkpoint", movedPastCheckpoint(base, links[0])},
        {"both links past the checkpoint",
         movedPastCheckpoint(movedPastCheckpoint(base, links[1]), links[0])},
    };
    for (size_t l = 0; l < layouts.size(); ++l) {
      SCOPED_TRACE(std::string(key) + ": " + layouts[l].first);
      restartsGiveOneRun(std::string(key) + "-" + std::to_string(l), layouts[l].second, true,
                         std::string(), false, &base);
    }
  }
}

// Keys of three and four key maps where one key map's relations to its
// columns stand on the other side of a checkpoint from the key's link to
// it: its column relations (or only its foreign column's) past the
// checkpoint after the key's links, or the key's link past the checkpoint
// after its column relations; the table relation before, between or after
// the key's links as the export lays them out, or past that checkpoint
// after the key's moved link. A generated table of placements, the number
// of key maps and the key map moved turning with each; each restart, after
// a checkpoint and one checkpoint behind, ends as one run of the file as
// the export lays it out. On the server engine, whose databases take
// longer to make, half the placements: the first and the last of every
// four, so that each move meets every place of the table relation.
TEST_P(RestartLayoutTest, KeyMapColumnsAcrossACheckpointFromTheKeysLinks) {
  enum class Moved { Columns, ForeignColumn, KeyLink };
  enum class Table { Before, Between, AtItsPlace, PastTheCheckpoint };
  const bool half = engine() == zeltest::Engine::PostgreSQL;
  std::map<size_t, std::vector<Piece>> bases;
  size_t layout = 0;
  for (const char* key : {"ZELPKEY", "ZELFKEY"}) {
    const bool foreign = std::string(key) == "ZELFKEY";
    for (const Moved moved : {Moved::Columns, Moved::ForeignColumn, Moved::KeyLink}) {
      if (moved == Moved::ForeignColumn && !foreign) continue;
      for (const Table table :
           {Table::Before, Table::Between, Table::AtItsPlace, Table::PastTheCheckpoint}) {
        const size_t count = 3 + layout % 2;
        const size_t map = layout % count;
        const size_t ofFour = layout++ % 4;
        if (half && ofFour != 0 && ofFour != 3) continue;
        if (bases.count(count) == 0) bases[count] = layouttest::keysOfMaps(count).pieces;
        const std::vector<Piece>& base = bases[count];
        const size_t stores =
            relationTo(base, std::string("SOURCETYPE(TABLES) TARGETYPE(") + key + ")");
        const std::string linkType = std::string("SOURCETYPE(") + key + ") TARGETYPE(ZELKYMAP)";
        std::vector<size_t> links;
        for (size_t i = 0; i < base.size(); ++i)
          if (base[i].isRelation && base[i].text.find(linkType) != std::string::npos)
            links.push_back(i);
        ASSERT_EQ(links.size(), count) << key;
        // The table relation first, whose moves leave the key's links and
        // column relations as they stood.
        std::vector<Piece> pieces = base;
        if (table == Table::Before) pieces = movedBefore(base, stores, links[0]);
        if (table == Table::Between) pieces = movedBefore(base, stores, links[count / 2]);
        if (table == Table::PastTheCheckpoint) pieces = movedPastCheckpoint(base, stores);
        const std::string mapId = "MAPID(" + std::to_string((foreign ? 21 : 11) + map) + ")";
        // The pieces to move, last first, so that each goes right after the
        // checkpoint, before those moved already.
        std::vector<size_t> moving;
        for (size_t i = 0; i < pieces.size(); ++i) {
          const std::string& text = pieces[i].text;
          if (!pieces[i].isRelation || text.find(mapId) == std::string::npos) continue;
          const bool link = text.find(linkType) != std::string::npos;
          if (moved == Moved::KeyLink ? link
                                      : !link && (moved == Moved::Columns ||
                                                  text.find("MAPFCOL") != std::string::npos))
            moving.push_back(i);
        }
        ASSERT_EQ(moving.size(), moved == Moved::KeyLink               ? 1u
                                 : moved == Moved::Columns && foreign ? 4u
                                                                      : 2u);
        for (auto i = moving.rbegin(); i != moving.rend(); ++i)
          pieces = movedPastCheckpoint(pieces, *i);
        const std::string name = std::string(key) + "-" + std::to_string(layout);
        SCOPED_TRACE(name + ": " + std::to_string(count) + " key maps, " + mapId + "'s " +
                     (moved == Moved::KeyLink   ? "link from the key"
                      : moved == Moved::Columns ? "column relations"
                                                : "foreign column relations") +
                     " past the checkpoint, the table relation " +
                     (table == Table::Before       ? "before the key's links"
                      : table == Table::Between    ? "between them"
                      : table == Table::AtItsPlace ? "after them"
                                                   : "past the checkpoint"));
        restartsGiveOneRun(name, pieces, true, std::string(), false, &base);
      }
    }
  }
}

// A key's objects (the key and its key map) before a checkpoint, all its
// relations after it, and a relation that names the key after the next
// checkpoint: a restart one checkpoint behind, whose run before stored the
// key, takes that stored key (the foreign key was refused with 13703, its
// primary key not stored). The foreign key's objects stand before the
// checkpoint of its relations too, or after it.
TEST_P(RestartLayoutTest, KeyDefinedBeforeTheCheckpointOfItsRelations) {
  const std::string p = "DBNAME(WH) OWNER(S) TABLES(P)";
  const std::string c = "DBNAME(WH) OWNER(S) TABLES(C)";
  for (const bool foreignFirst : {false, true}) {
    SCOPED_TRACE(foreignFirst ? "foreign key's objects first" : "foreign key after");
    layouttest::Layout l;
    l.object("DATABASE", "NAME(WH) DBNAME(WHDB) DBTYPE(1) DBETYPE(1) ISWH(Y) USEODBC(N) CODEPAGE(0)");
    for (const std::string& t : {p, c}) {
      const std::string name = t == p ? "P" : "C";
      l.object("TABLES", t + " NAME(S." + name + ") TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)")
          .link("DATABASE", "NAME(WH)", "TABLES", t)
          .object("COLUMN", t + " COLUMNS(" + name + "ID) NAME(" + name +
                                "ID) DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(1)")
          .link("TABLES", t, "COLUMN", t + " COLUMNS(" + name + "ID)");
    }
    l.object("ZELPKEY", "KEYID(1) NAME(PK_P)")
        .object("ZELKYMAP", "MAPID(11) NAME(KM_P) MAPSEQNO(1)")
        .checkpoint(10)
        .link("MAPPCOL", "MAPID(11)", "COLUMN", p + " COLUMNS(PID)")
        .link("ZELKYMAP", "MAPID(11)", "MAPPCOL", "MAPID(11)")
        .link("ZELPKEY", "KEYID(1)", "ZELKYMAP", "MAPID(11)")
        .link("TABLES", p, "ZELPKEY", "KEYID(1)");
    if (!foreignFirst) l.checkpoint(20);
    l.object("ZELFKEY", "KEYID(2) NAME(FK_C_P)")
        .link("ZELFKEY", "KEYID(2)", "ZELPKEY", "KEYID(1)")
        .object("ZELKYMAP", "MAPID(21) NAME(KM_C) MAPSEQNO(1)");
    if (foreignFirst) l.checkpoint(20);
    l.link("MAPPCOL", "MAPID(21)", "COLUMN", p + " COLUMNS(PID)")
        .link("ZELKYMAP", "MAPID(21)", "MAPPCOL", "MAPID(21)")
        .link("MAPFCOL", "MAPID(21)", "COLUMN", c + " COLUMNS(CID)")
        .link("ZELKYMAP", "MAPID(21)", "MAPFCOL", "MAPID(21)")
        .link("ZELFKEY", "KEYID(2)", "ZELKYMAP", "MAPID(21)")
        .link("TABLES", c, "ZELFKEY", "KEYID(2)")
        .checkpoint(30);
    restartsGiveOneRun(foreignFirst ? "key-objects-both" : "key-objects-first", l.pieces, true,
                       std::string(), false, &l.pieces);
  }
}

// A checkpoint between an object that the part before it stored and the
// parts the file gives that object after it: a restart one checkpoint
// behind, whose run before stored those parts, takes them rather than
// adding them again (a program instance's parameter was refused as a
// second of its order; a step's schedule stood twice).
TEST_P(RestartLayoutTest, PartsGivenAfterTheCheckpointOfTheirOwner) {
  struct Case {
    const char* name;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"instance-parameters",
       {"SOURCETYPE(ZELSAVU) TARGETYPE(ZELAGGRF)", "SOURCETYPE(ZELAGGRF) TARGETYPE(ZELPARM)"}},
      {"step-schedules", {"SOURCETYPE(ZELSAVU) TARGETYPE(ZELSCHED)"}},
  };
  const std::vector<Piece> base = warehouse().pieces;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restartsGiveOneRun(c.name, checkpointsAfter(base, c.after), true);
  }
}

// A key's last key map stored at the key's link while neither the key nor
// the map's columns were: a checkpoint right before that link, another
// after it, and then the table's relation to the key before the key map's
// relations to its columns. A restart one checkpoint behind, and the file
// imported again from its start over the rows of the second checkpoint,
// take the row the run before stored for the map at the link; the key
// holds that row (it lost the map).
TEST_P(RestartLayoutTest, KeyMapStoredAtItsKeysLinkBeforeItsColumns) {
  const std::vector<Piece> base = twoColumnKeys().pieces;
  for (const auto& [key, map] : {std::make_pair(std::string("ZELPKEY"), std::string("MAPID(12)")),
                                 std::make_pair(std::string("ZELFKEY"), std::string("MAPID(22)"))}) {
    SCOPED_TRACE(key);
    const size_t keysLink = relationTo(base, "SOURCETYPE(" + key + ") TARGETYPE(ZELKYMAP)");
    size_t last = keysLink;
    for (size_t i = 0; i < base.size(); ++i)
      if (base[i].isRelation && base[i].text.find("SOURCETYPE(" + key + ") TARGETYPE(ZELKYMAP)") !=
                                    std::string::npos)
        last = i;
    const size_t stores = relationTo(base, "SOURCETYPE(TABLES) TARGETYPE(" + key + ")");
    int before = 0;
    for (size_t i = 0; i < last; ++i) before = base[i].checkpoint != 0 ? base[i].checkpoint : before;
    std::vector<Piece> pieces, columns;
    for (size_t i = 0; i < base.size(); ++i) {
      const bool mapsColumns =
          base[i].isRelation && base[i].text.find("SOURCEKEY(" + map) != std::string::npos &&
          base[i].text.find("TARGETYPE(COLUMN)") == std::string::npos &&
          base[i].text.find("SOURCETYPE(MAPFCOL)") == std::string::npos;
      const bool foreignColumn = base[i].isRelation &&
                                 base[i].text.find("SOURCETYPE(MAPFCOL) TARGETYPE(COLUMN) SOURCEKEY(" +
                                                   map) != std::string::npos;
      if (mapsColumns || foreignColumn) {
        columns.push_back(base[i]);
        continue;
      }
      if (i == last) {
        pieces.push_back({":COMMIT.CHKPID(" + std::to_string(before + 4) + ")\n", false, before + 4});
        pieces.push_back(base[i]);
        pieces.push_back({":COMMIT.CHKPID(" + std::to_string(before + 6) + ")\n", false, before + 6});
        continue;
      }
      pieces.push_back(base[i]);
      if (i == stores) pieces.insert(pieces.end(), columns.begin(), columns.end());
    }
    restartsGiveOneRun(key + "-map-at-link", pieces, true, std::string(), false, &base);
  }
}

// A primary key's first key map given its column and its key's link
// before a checkpoint while its own relation to that column comes later:
// last of all, after the table's relations to both keys, or between that
// checkpoint and the next, with the table's relation to the key after
// both. Imported again from its start, or restarted, over the rows of a
// run that stopped after the key's link, into an empty database and over
// the rows of the file's canonical layout (there a key map row without
// key was left, exit 0).
TEST_P(RestartLayoutTest, KeyMapsColumnGivenFirstAndItsOwnRelationLater) {
  const auto is = [](const Piece& p, const std::string& reltype, const std::string& key) {
    return p.isRelation && p.text.find(reltype) != std::string::npos &&
           p.text.find("SOURCEKEY(" + key) != std::string::npos;
  };
  const std::vector<Piece> canonical = layouttest::keysOfMaps(3).pieces;
  for (const bool tableLast : {false, true}) {
    std::vector<Piece> pieces;
    Piece own, table;
    size_t after = 0;
    for (const Piece& p : canonical) {
      if (p.checkpoint != 0) continue;
      if (is(p, "SOURCETYPE(ZELKYMAP) TARGETYPE(MAPPCOL)", "MAPID(11)")) {
        own = p;
        continue;
      }
      if (tableLast && is(p, "SOURCETYPE(TABLES) TARGETYPE(ZELPKEY)", "DBNAME(WH)")) {
        table = p;
        continue;
      }
      pieces.push_back(p);
      if (!tableLast && is(p, "SOURCETYPE(MAPPCOL) TARGETYPE(COLUMN)", "MAPID(11)"))
        pieces.push_back({":COMMIT.CHKPID(30)\n", false, 30});
      if (is(p, "SOURCETYPE(ZELPKEY) TARGETYPE(ZELKYMAP)", "KEYID(1)") &&
          p.text.find("TARGETKEY(MAPID(13)") != std::string::npos) {
        pieces.push_back({":COMMIT.CHKPID(40)\n", false, 40});
        after = pieces.size();
      }
    }
    ASSERT_TRUE(own.isRelation);
    if (tableLast) {
      ASSERT_TRUE(table.isRelation);
      pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(after),
                    {own, Piece{":COMMIT.CHKPID(45)\n", false, 45}, table});
    } else {
      pieces.push_back(own);
    }
    pieces.push_back({":COMMIT.CHKPID(50)\n", false, 50});
    for (const bool over : {false, true}) {
      const std::string name = std::string(tableLast ? "own-relation-before-the-table" : "own-relation-last") +
                               (over ? "-over" : "");
      SCOPED_TRACE(name);
      restartsGiveOneRun(name, pieces, true, over ? fileOf(canonical, canonical.size()) : std::string(),
                         false, &canonical);
    }
  }
}

// A step's attribute link defined with its second column's relation
// right before a checkpoint and given its step and columns after it, the
// file's other checkpoints taken out but one before the step's source
// table.
TEST_P(RestartLayoutTest, LinksSecondColumnBeforeTheCheckpointOfItsStep) {
  std::vector<Piece> pieces;
  std::vector<Piece> links;
  Piece secondColumn;
  for (const Piece& p : warehouse().pieces) {
    if (p.checkpoint != 0) continue;
    if (p.text.find("OBJECT.TYPE(BVINPTBL)") != std::string::npos)
      pieces.push_back({":COMMIT.CHKPID(40)\n", false, 40});
    if (p.text.find("ATLDIRID(801)") == std::string::npos ||
        p.text.find("OBJECT.TYPE(ZELATLNK)") != std::string::npos) {
      pieces.push_back(p);
    } else if (p.text.find("SOURCETYPE(ATLATTR2) TARGETYPE(COLUMN)") != std::string::npos) {
      secondColumn = p;
    } else {
      links.push_back(p);
    }
  }
  pieces.push_back(secondColumn);
  pieces.push_back({":COMMIT.CHKPID(50)\n", false, 50});
  pieces.insert(pieces.end(), links.begin(), links.end());
  pieces.push_back({":COMMIT.CHKPID(60)\n", false, 60});
  std::vector<Piece> canonical = warehouse().pieces;
  restartsGiveOneRun("second-column-first", pieces, true, std::string(), false, &canonical);
}

// A program that joins its group after a step's instance of it was stored,
// before the checkpoint after that instance or past the file's last one:
// the step takes the group's population type and the program's name as
// when the group's relation comes first (it kept type 8 and no name in
// one run, and took them only from a restart or a second import).
TEST_P(RestartLayoutTest, ProgramJoinsItsGroupAfterItsStepsInstance) {
  std::vector<Piece> canonical = warehouse().pieces;
  const size_t parm = relationTo(canonical, "SOURCETYPE(ZELPROGF) TARGETYPE(ZELPARM)");
  canonical.insert(canonical.begin() + static_cast<std::ptrdiff_t>(parm),
                   {{importtest::objinst("ZELUDPGR", "NAME(GRP1) PGRTYPE(11)"), false, 0},
                    {importtest::relation("ZELUDPGR", "NAME(GRP1)", "ZELPROGF", "NAME(PROG1)"),
                     true, 0}});
  const size_t group = parm + 1;
  const size_t instance = relationTo(canonical, "SOURCETYPE(ZELSAVU) TARGETYPE(ZELAGGRF)");
  std::vector<Piece> last = canonical;
  last.erase(last.begin() + static_cast<std::ptrdiff_t>(group));
  last.push_back(canonical[group]);
  last.push_back({":COMMIT.CHKPID(50)\n", false, 50});
  for (const auto& [name, pieces] :
       {std::make_pair("group-after-the-instance", movedBefore(canonical, group, instance + 1)),
        std::make_pair("group-past-the-last-checkpoint", last)}) {
    restartsGiveOneRun(name, pieces, true, std::string(), false, &canonical);
  }
}

// A star schema's own attribute link whose relations stand on both sides
// of a checkpoint: the link joined to the schema before it and to its
// columns after it, or to the schema and its first column before it and to
// its second column after it. A restart finds the link through the schema
// (it was refused as a link the database does not hold). And a schema
// defined before a checkpoint whose link, with all its relations, follows
// it: one checkpoint behind, the link takes the place of the one the later
// commit stored (it was stored a second time).
TEST_P(RestartLayoutTest, StarSchemaLinkAcrossACheckpoint) {
  const std::string p = "DBNAME(WH) OWNER(S) TABLES(P) COLUMNS(ID)";
  const std::string c = "DBNAME(WH) OWNER(S) TABLES(C) COLUMNS(PID)";
  const std::string star = "NAME(STAR)";
  const std::string atl = "ATLDIRID(802)";
  struct Case {
    const char* name;
    size_t columnsBefore;  // the link's column relations before the checkpoint
    bool schemaBefore;     // the schema's tagset before a checkpoint of its own
    bool sameNameBefore;   // and with it a link of the same name, its columns last
  };
  for (const Case& k : {Case{"star-link-columns-after", 0, false, false},
                        Case{"star-link-second-after", 1, false, false},
                        Case{"star-link-after-the-schema", 2, true, false},
                        Case{"star-links-of-one-name", 2, true, true}}) {
    SCOPED_TRACE(k.name);
    layouttest::Layout l = warehouse();
    l.object("STARSCHM", star + " CONTACT(Ann)");
    if (k.sameNameBefore) {
      const std::string first = "ATLDIRID(803)";
      l.object("ZELATLNK", first + " NAME(J2) ATLTYPE(0) ATLOPRX(<)")
          .link("STARSCHM", star, "ZELATLNK", first);
    }
    if (k.schemaBefore) l.checkpoint(45);
    l.object("ZELATLNK", atl + " NAME(J2) ATLTYPE(0) ATLOPRX(=)")
        .link("STARSCHM", star, "ZELATLNK", atl);
    for (size_t i = 0; i < 2; ++i) {
      if (i == k.columnsBefore) l.checkpoint(50);
      l.via("ZELATLNK", atl, i == 0 ? "ATLATTR1" : "ATLATTR2", i == 0 ? p : c);
    }
    if (k.sameNameBefore)
      l.via("ZELATLNK", "ATLDIRID(803)", "ATLATTR1", p).via("ZELATLNK", "ATLDIRID(803)", "ATLATTR2", c);
    l.checkpoint(60);
    restartsGiveOneRun(k.name, l.pieces, true, std::string(), false, &l.pieces);
  }
}

// A correlation name whose own tagset stands before a checkpoint while all
// its relations follow it: the run before stored its row bare there. A
// restart after that checkpoint takes that row (it was refused with 3104),
// also beside a second correlation of the name on the same step, whose row
// stays (a restart removed it); one checkpoint behind, where the later
// commit stored the row bare, it takes that row rather than a second.
TEST_P(RestartLayoutTest, CorrelationStoredBareBeforeItsRelations) {
  const std::string step = "NAME(Load)";
  const std::string second = "KEYID(702)";
  std::vector<Piece> plain;
  for (const Piece& p : warehouse().pieces)
    if (p.checkpoint == 0) plain.push_back(p);
  layouttest::Layout both;
  both.pieces = plain;
  both.object("CORRELNM", second + " NAME(K)")
      .link("CORRELNM", second, "TABLES", "DBNAME(WH) OWNER(S) TABLES(C)")
      .link("CORRELNM", second, "ZELSAVU", step);
  const std::vector<Piece> canonicalBoth = both.pieces;
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    const std::vector<Piece>* canonical;
  };
  // Checkpoint 10 right before the tagset, 20 right after it.
  const auto around = [](std::vector<Piece> pieces, const std::string& tagset) {
    std::vector<Piece> out;
    for (const Piece& p : pieces) {
      const bool at = p.text.find(tagset) != std::string::npos;
      if (at) out.push_back({":COMMIT.CHKPID(10)\n", false, 10});
      out.push_back(p);
      if (at) out.push_back({":COMMIT.CHKPID(20)\n", false, 20});
    }
    return out;
  };
  const std::vector<Case> cases = {
      {"correlation-alone", around(plain, "KEYID(701) NAME(K)"), nullptr},
      {"second-of-its-name", around(canonicalBoth, second + " NAME(K)"), &canonicalBoth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restartsGiveOneRun(c.name, c.pieces, true, std::string(), false, c.canonical);
  }
}

// A correlation or attribute link whose tagset stands right before a
// checkpoint, some of its relations between that checkpoint and the next
// and the rest after: one checkpoint behind, the later commit had linked
// the row the run before stored bare, and the restart was refused as one
// the database does not hold.
TEST_P(RestartLayoutTest, StoredBareThenLinkedByTheNextCommit) {
  struct Case {
    const char* name;
    const char* key;
    const char* tagset;
    std::vector<std::string> between;  // relations between the two checkpoints
  };
  const Case cases[] = {
      {"correlation-table-between", "KEYID(701)", ":OBJECT.TYPE(CORRELNM)",
       {"SOURCETYPE(CORRELNM) TARGETYPE(TABLES)"}},
      {"correlation-step-between", "KEYID(701)", ":OBJECT.TYPE(CORRELNM)",
       {"SOURCETYPE(CORRELNM) TARGETYPE(ZELSAVU)"}},
      {"correlation-both-between", "KEYID(701)", ":OBJECT.TYPE(CORRELNM)",
       {"SOURCETYPE(CORRELNM) TARGETYPE(TABLES)", "SOURCETYPE(CORRELNM) TARGETYPE(ZELSAVU)"}},
      {"link-second-column-between", "ATLDIRID(801)", ":OBJECT.TYPE(ZELATLNK)",
       {"SOURCETYPE(ATLATTR2) TARGETYPE(COLUMN)"}},
      {"link-first-column-between", "ATLDIRID(801)", ":OBJECT.TYPE(ZELATLNK)",
       {"SOURCETYPE(ATLATTR1) TARGETYPE(COLUMN)"}},
      {"link-step-between", "ATLDIRID(801)", ":OBJECT.TYPE(ZELATLNK)",
       {"SOURCETYPE(ZELSAVU) TARGETYPE(ZELATLNK)"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<Piece> pieces, between, after;
    for (const Piece& p : warehouse().pieces) {
      if (p.checkpoint != 0) continue;
      const bool own = p.text.find(k.key) != std::string::npos;
      if (own && p.text.find(k.tagset) != std::string::npos) {
        pieces.push_back(p);
        pieces.push_back({":COMMIT.CHKPID(20)\n", false, 20});
        continue;
      }
      if (!own) {
        pieces.push_back(p);
        continue;
      }
      bool isBetween = false;
      for (const std::string& b : k.between)
        isBetween = isBetween || p.text.find(b) != std::string::npos;
      (isBetween ? between : after).push_back(p);
    }
    ASSERT_EQ(between.size(), k.between.size());
    pieces.insert(pieces.end(), between.begin(), between.end());
    pieces.push_back({":COMMIT.CHKPID(30)\n", false, 30});
    pieces.insert(pieces.end(), after.begin(), after.end());
    pieces.push_back({":COMMIT.CHKPID(40)\n", false, 40});
    std::vector<Piece> canonical = warehouse().pieces;
    restartsGiveOneRun(k.name, pieces, true, std::string(), false, &canonical);
  }
}

// An attribute link whose tagset stands before a checkpoint while its
// owner's relation and its column relations follow it: the run before
// stored it there without owner or columns. A restart after that
// checkpoint, or one checkpoint further back over the rows of that later
// commit, keeps one row of the link (there were two, or the star schema's
// link was refused as one the database does not hold). A second link of a
// name the step's link found before the checkpoint has, or of the name of
// such a link, whose tagset follows the checkpoint: each keeps its own.
TEST_P(RestartLayoutTest, LinkStoredAloneBeforeTheCheckpointOfItsRelations) {
  const std::string p = "DBNAME(WH) OWNER(S) TABLES(P) COLUMNS(ID)";
  const std::string c = "DBNAME(WH) OWNER(S) TABLES(C) COLUMNS(PID)";
  struct Case {
    const char* name;
    const char* ownerType;
    const char* owner;
    const char* link;    // its key and values
    const char* second;  // a link whose tagset follows the checkpoint; null: none
  };
  const Case cases[] = {
      {"step-link-alone", "ZELSAVU", "NAME(Load)", "ATLDIRID(803) NAME(J3) ATLTYPE(0) ATLOPRX(=)",
       nullptr},
      {"star-link-alone", "STARSCHM", "NAME(STAR)", "ATLDIRID(802) NAME(J2) ATLTYPE(0) ATLOPRX(=)",
       nullptr},
      {"step-link-of-a-name-found-before", "ZELSAVU", "NAME(Load)",
       "ATLDIRID(804) NAME(J1) ATLTYPE(0) ATLOPRX(<)", nullptr},
      {"two-links-of-one-name", "ZELSAVU", "NAME(Load)", "ATLDIRID(805) NAME(J5) ATLTYPE(0) ATLOPRX(=)",
       "ATLDIRID(806) NAME(J5) ATLTYPE(0) ATLOPRX(=)"},
  };
  const auto keyOf = [](const std::string& link) { return link.substr(0, link.find(' ')); };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> links = {k.link};
    if (k.second != nullptr) links.push_back(k.second);
    // The canonical layout: the links and their relations, no checkpoint between.
    layouttest::Layout canonical = warehouse();
    layouttest::Layout l = warehouse();
    for (layouttest::Layout* at : {&canonical, &l}) {
      if (std::string(k.ownerType) == "STARSCHM") at->object("STARSCHM", std::string(k.owner) + " CONTACT(Ann)");
      for (size_t i = 0; i < links.size(); ++i) {
        at->object("ZELATLNK", links[i]);
        // With a second link, a whole one stands between the first and the
        // checkpoint: the restart does not find the first at its start.
        if (i == 0 && links.size() > 1) {
          const std::string whole = "ATLDIRID(807)";
          at->object("ZELATLNK", whole + " NAME(J7) ATLTYPE(0) ATLOPRX(=)")
              .link(k.ownerType, k.owner, "ZELATLNK", whole)
              .via("ZELATLNK", whole, "ATLATTR1", p)
              .via("ZELATLNK", whole, "ATLATTR2", c);
        }
        if (at == &l) at->checkpoint(50 + 5 * static_cast<int>(i));
        if (at == &canonical) at->link(k.ownerType, k.owner, "ZELATLNK", keyOf(links[i]));
      }
      for (const std::string& link : links) {
        const std::string atl = keyOf(link);
        if (at == &l) at->link(k.ownerType, k.owner, "ZELATLNK", atl);
        at->via("ZELATLNK", atl, "ATLATTR1", p).via("ZELATLNK", atl, "ATLATTR2", c);
      }
      at->checkpoint(60);
    }
    restartsGiveOneRun(k.name, l.pieces, true, std::string(), false, &canonical.pieces);
  }
}

// Attribute links that no step or star schema holds, each only on its
// columns, two of one name on one first column and a third of that name on
// a table the file defines after them, a checkpoint between each: every
// restart and every run again leaves one row per link (a restart one
// checkpoint behind that redid the last table's link kept the row the run
// before had committed beside the new one).
TEST_P(RestartLayoutTest, ColumnLinksOfOneNameAcrossCheckpoints) {
  const std::string p = "DBNAME(WH) OWNER(S) TABLES(P) COLUMNS(ID)";
  const std::string c = "DBNAME(WH) OWNER(S) TABLES(C) COLUMNS(PID)";
  const std::string c2 = "DBNAME(WH) OWNER(S) TABLES(C) COLUMNS(PID2)";
  const std::string q = "DBNAME(WH) OWNER(S) TABLES(Q)";
  const std::string qid = q + " COLUMNS(QID)";
  layouttest::Layout l = warehouse();
  const auto columnLink = [&](const std::string& id, const char* op, const std::string& first,
                              const std::string& second) {
    const std::string atl = "ATLDIRID(" + id + ")";
    l.object("ZELATLNK", atl + " NAME(JC) ATLTYPE(0) ATLOPRX(" + op + ")")
        .via("ZELATLNK", atl, "ATLATTR1", first)
        .via("ZELATLNK", atl, "ATLATTR2", second);
  };
  columnLink("901", "=", p, c);
  l.checkpoint(50);
  columnLink("902", "<", p, c2);
  l.checkpoint(55);
  l.object("TABLES", q + " NAME(S.Q) TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y) ZELDRATN(Y)")
      .link("DATABASE", "NAME(WH)", "TABLES", q)
      .object("COLUMN", qid + " NAME(QID) DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(1)")
      .link("TABLES", q, "COLUMN", qid);
  columnLink("903", "=", qid, c);
  l.checkpoint(60);
  restartsGiveOneRun("column-links", l.pieces, true, std::string(), false, &l.pieces);
}

// Correlation names that only a table holds, two of one name on one table
// and a third of that name on a table the file defines after them, a
// checkpoint between each: every restart and every run again leaves one row
// per correlation name.
TEST_P(RestartLayoutTest, TableCorrelationsOfOneNameAcrossCheckpoints) {
  const std::string q = "DBNAME(WH) OWNER(S) TABLES(Q)";
  layouttest::Layout l = warehouse();
  const auto correlation = [&](const std::string& id, const std::string& table) {
    const std::string key = "KEYID(" + id + ")";
    l.object("CORRELNM", key + " NAME(TC)").link("CORRELNM", key, "TABLES", table);
  };
  correlation("951", "DBNAME(WH) OWNER(S) TABLES(P)");
  l.checkpoint(50);
  correlation("952", "DBNAME(WH) OWNER(S) TABLES(P)");
  l.checkpoint(55);
  l.object("TABLES", q + " NAME(S.Q) TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y) ZELDRATN(Y)")
      .link("DATABASE", "NAME(WH)", "TABLES", q);
  correlation("953", q);
  l.checkpoint(60);
  restartsGiveOneRun("table-correlations", l.pieces, true, std::string(), false, &l.pieces);
}

// The primary key's link to its key map past a checkpoint that follows a
// foreign key's key map on the same column (the foreign key stored by its
// table only after the next checkpoint): a restart one checkpoint behind
// found each key map at the first stored row on that column, so the
// primary key's map took the foreign key's and the foreign key's table
// relation failed (3103, exit 31). Each map takes the row of its own name.
TEST_P(RestartLayoutTest, KeyMapsOfOneColumnTakeTheirOwnRows) {
  std::vector<Piece> pieces;
  for (const Piece& piece : warehouse().pieces)
    if (piece.checkpoint == 0) pieces.push_back(piece);
  const auto at = [&pieces](const std::string& reltype, const std::string& key) {
    for (size_t i = 0; i < pieces.size(); ++i)
      if (pieces[i].isRelation && pieces[i].text.find(reltype) != std::string::npos &&
          pieces[i].text.find(key) != std::string::npos)
        return i;
    ADD_FAILURE() << reltype << " " << key;
    return size_t{0};
  };
  const std::string toKeyMap = "SOURCETYPE(ZELPKEY) TARGETYPE(ZELKYMAP)";
  pieces = movedBefore(pieces, at("SOURCETYPE(TABLES) TARGETYPE(ZELPKEY)", "KEYID(1)"),
                       at(toKeyMap, "MAPID(11)"));
  const Piece keysLink = pieces[at(toKeyMap, "MAPID(11)")];
  pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(at(toKeyMap, "MAPID(11)")));
  const size_t after = at("SOURCETYPE(ZELFKEY) TARGETYPE(ZELKYMAP)", "MAPID(21)") + 1;
  pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(after),
                {Piece{":COMMIT.CHKPID(10)\n", false, 10}, keysLink,
                 Piece{":COMMIT.CHKPID(20)\n", false, 20}});
  // The foreign key's table relation right before the step, past both.
  const size_t table = at("SOURCETYPE(TABLES) TARGETYPE(ZELFKEY)", "KEYID(2)");
  size_t step = 0;
  while (step < pieces.size() && pieces[step].text.find(":OBJECT.TYPE(ZELSAVU)") == std::string::npos)
    ++step;
  ASSERT_LE(after + 3, table);
  ASSERT_LT(table, step);
  pieces = movedBefore(pieces, table, step);
  pieces.push_back({":COMMIT.CHKPID(30)\n", false, 30});
  restartsGiveOneRun("key-maps-of-one-column", pieces, true);
}

ZEL_DB_TEST_SUITE(RestartLayoutTest);

}  // namespace
