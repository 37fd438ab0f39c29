// The import program on a step's column maps with their input and output
// columns and correlations, its attribute link and OLAP cube; the same file
// imported twice; and the map relations that are refused.
#include <gtest/gtest.h>

#include "BuilderRunSupport.h"
#include "StepPartsTags.h"
#include "metadata/steps/DDDPMAP.h"
#include "tagimport/EUIKXOBJ.h"

using namespace importtest;
using namespace steptags;

namespace {

const std::string kMap1 = "MAPBVNAM(Load) MAPSEQNO(1)";
const std::string kMap2 = "MAPBVNAM(Load) MAPSEQNO(2)";
const std::string kCorrelation = "KEYID(0000000701)";

// A map's column as the export writes it: relation object, the relation
// to it and the one to the column.
std::string mapColumn(const std::string& keyword, const std::string& map,
                      const std::string& targetType, const std::string& targetKey) {
  return objinst(keyword, map) + relation("ZELBVMAP", map, keyword, map) +
         relation(keyword, map, targetType, targetKey);
}

std::string stepFile() {
  return sources() + objinst("ZELSAVU", "NAME(Load) ZELBVTYP(2) ZELCMPOS(N)") +
         objinst("BVOUTTBL", "NAME(Load)") + relation("ZELSAVU", "NAME(Load)", "BVOUTTBL", "NAME(Load)") +
         relation("BVOUTTBL", "NAME(Load)", "TABLES", tableKey("DIM")) +
         objinst("BVINPTBL", "NAME(Load)") + relation("ZELSAVU", "NAME(Load)", "BVINPTBL", "NAME(Load)") +
         relation("BVINPTBL", "NAME(Load)", "TABLES", tableKey("FACT")) +
         objinst("CORRELNM", kCorrelation + " NAME(F'('1')')") +
         relation("CORRELNM", kCorrelation, "TABLES", tableKey("FACT")) +
         relation("CORRELNM", kCorrelation, "ZELSAVU", "NAME(Load)") +
         objinst("ZELBVMAP",
                 "NAME(D_CUST) " + kMap1 +
                     " MAPTYPE(2) MAPEXPR(SUM'('X')') TRANSNAM(t'('1')') ATTR1FLG(3) ATTR2FLG(4) "
                     "ATTRCREL(F'('1')')") +
         relation("ZELSAVU", "NAME(Load)", "ZELBVMAP", kMap1) +
         mapColumn("MAPINCOL", kMap1, "COLUMN", columnKey("FACT", "F_CUST")) +
         mapColumn("MAPOTCOL", kMap1, "COLUMN", columnKey("DIM", "D_CUST")) +
         relation("ZELBVMAP", kMap1, "CORRELNM", kCorrelation) +
         objinst("ZELBVMAP", "NAME(D_X) " + kMap2 + " MAPTYPE(0)") +
         relation("ZELSAVU", "NAME(Load)", "ZELBVMAP", kMap2) +
         mapColumn("MAPOTCOL", kMap2, "COLUMN", columnKey("DIM", "D_X")) +
         link("0000000801", "NAME(J1) ATLTYPE(0) ATLOPRX(=)", "ZELSAVU", "NAME(Load)",
              columnKey("FACT", "F_CUST"), columnKey("DIM", "D_CUST")) +
         objinst("OLAPCUBE", "NAME(Cube)") + relation("OLAPCUBE", "NAME(Cube)", "ZELSAVU", "NAME(Load)");
}

class MapImportTest : public BuilderRunTest {
 protected:
  long long rows(const wchar_t* tableWord) {
    return count(L"SELECT count(*) FROM " + table(tableWord));
  }
  long long relationRows(const wchar_t* name) {
    return count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" WHERE relation_name = '" +
                 name + L"'");
  }
  std::string mapValue(int seqNo, const wchar_t* column) {
    return text(L"SELECT " + KXSTRING(column) + L" FROM " + table(L"map") + L" WHERE seqNo = " +
                kx::toWString(seqNo));
  }
  // The column related to the map of `seqNo`, by its name.
  std::string mapColumnName(int seqNo, const wchar_t* relationName) {
    return text(L"SELECT p.largeName FROM " + table(L"map") + L" m JOIN " + table(L"RELATIONSHIP") +
                L" r ON r.source_zelid = m.zelid JOIN " + table(L"Attribute") +
                L" p ON p.zelid = r.target_zelid WHERE m.seqNo = " + kx::toWString(seqNo) +
                L" AND r.relation_name = '" + relationName + L"'");
  }
};

TEST_P(MapImportTest, StepMapsCorrelationLinkAndCubeImportedTwice) {
  std::string rc;
  ASSERT_EQ(import("maps", tagFile(stepFile()), rc), 0) << rc << log("maps");

  EXPECT_EQ(mapValue(1, L"typeOfMap"), "Attribute");
  EXPECT_EQ(mapValue(2, L"typeOfMap"), "Token");
  EXPECT_EQ(mapValue(1, L"BVName"), "Load");
  EXPECT_EQ(mapValue(1, L"transName"), "t(1)");
  EXPECT_EQ(mapValue(1, L"attr1Flags"), "3");
  EXPECT_EQ(mapValue(1, L"attr2Flags"), "4");
  // Unquoted like every other value.
  EXPECT_EQ(mapValue(1, L"iAttrCRELName"), "F(1)");
  EXPECT_EQ(text(L"SELECT s.text FROM " + table(L"ZELSTRINGS") + L" s JOIN " + table(L"map") +
                 L" m ON m.zelid = s.zelid WHERE s.name = 'MAPexpression' AND m.seqNo = 1"),
            "SUM(X)");
  EXPECT_EQ(mapColumnName(1, L"Attr_TO_MapIn_Rel"), "F_CUST");
  EXPECT_EQ(mapColumnName(1, L"Attr_TO_MapOut_Rel"), "D_CUST");
  EXPECT_EQ(mapColumnName(2, L"Attr_TO_MapOut_Rel"), "D_X");
  EXPECT_EQ(mapColumnName(2, L"Attr_TO_MapIn_Rel"), "-");
  EXPECT_EQ(text(L"SELECT c.correlationName FROM " + table(L"map") + L" m JOIN " +
                 table(L"RELATIONSHIP") + L" r ON r.source_zelid = m.zelid JOIN " +
                 table(L"Correlation") +
                 L" c ON c.zelid = r.target_zelid WHERE r.relation_name = 'MAP_TO_Correlation'"),
            "F(1)");
  EXPECT_EQ(relationRows(L"DR_TO_Correlation"), 1);
  EXPECT_EQ(relationRows(L"BV_TO_Correlation"), 1);
  EXPECT_EQ(links(L"BV_TO_AttLink_Rel", L"BusinessView", L"Load", L"attributelink", L"J1"), 1);
  EXPECT_EQ(links(L"BV_TO_OLAPCube", L"BusinessView", L"Load", L"OLAPCube", L"Cube"), 1);
  EXPECT_EQ(rows(L"attributelink"), 1);

  // The step imported again takes its parts from the file anew.
  const long long relationshipRows = rows(L"RELATIONSHIP");
  ASSERT_EQ(import("again", tagFile(stepFile()), rc), 0) << rc << log("again");
  EXPECT_EQ(rows(L"map"), 2);
  EXPECT_EQ(rows(L"Correlation"), 1);
  EXPECT_EQ(rows(L"attributelink"), 1);
  EXPECT_EQ(rows(L"OLAPCube"), 1);
  EXPECT_EQ(rows(L"RELATIONSHIP"), relationshipRows);

  // A column of a stored map that is no column is refused, not linked.
  ASSERT_NE(import("table", tagFile(stepFile() + mapColumn("MAPINCOL", kMap2, "TABLES", tableKey("FACT"))), rc),
            0);
  EXPECT_EQ(messageOf(rc), 13227) << log("table");
}

// Map relations that cannot be carried out, and values a map cannot
// hold, end the import with a message.
TEST_P(MapImportTest, RefusedMapRelations) {
  const std::string map = objinst("ZELBVMAP", "NAME(M) " + kMap1 + " MAPTYPE(1)");
  struct Case {
    const char* name;
    int code;
    std::string tail;
  };
  const Case cases[] = {
      {"input column that is a table", 13227,
       map + mapColumn("MAPINCOL", kMap1, "TABLES", tableKey("FACT"))},
      {"output column that is a database", 13227,
       map + mapColumn("MAPOTCOL", kMap1, "DATABASE", "NAME(Shop)")},
      {"map to a column in object form", 13227,
       map + relation("ZELBVMAP", kMap1, "COLUMN", columnKey("FACT", "F_CUST"))},
      {"column of a map its step has not inserted", 3104,
       map + mapColumn("MAPINCOL", kMap1, "COLUMN", columnKey("FACT", "F_CUST"))},
      {"map the file never defined", 13230,
       mapColumn("MAPOTCOL", kMap2, "COLUMN", columnKey("DIM", "D_X"))},
      // Stored under the step that links it, the map would not be found
      // again by a key that names another.
      {"map whose MAPBVNAM is another step", 13296,
       objinst("ZELSAVU", "NAME(Load) ZELBVTYP(2) ZELCMPOS(N)") +
           objinst("ZELBVMAP", "NAME(M) MAPBVNAM(Other) MAPSEQNO(1) MAPTYPE(3)") +
           relation("ZELSAVU", "NAME(Load)", "ZELBVMAP", "MAPBVNAM(Other) MAPSEQNO(1)")},
      // Named as written, an empty value too.
      {"map whose MAPBVNAM is empty", 13296,
       objinst("ZELSAVU", "NAME(Load) ZELBVTYP(2) ZELCMPOS(N)") +
           objinst("ZELBVMAP", "NAME(M) MAPBVNAM() MAPSEQNO(1) MAPTYPE(3)") +
           relation("ZELSAVU", "NAME(Load)", "ZELBVMAP", "MAPBVNAM() MAPSEQNO(1)")},
      // Stored as the type's text, these would come back as 3.
      {"map type 4", 13248, objinst("ZELBVMAP", "NAME(M) " + kMap1 + " MAPTYPE(4)")},
      {"map type 7", 13248, objinst("ZELBVMAP", "NAME(M) " + kMap1 + " MAPTYPE(7)")},
      {"map type 99", 13248, objinst("ZELBVMAP", "NAME(M) " + kMap1 + " MAPTYPE(99)")},
      {"map type -1", 13248, objinst("ZELBVMAP", "NAME(M) " + kMap1 + " MAPTYPE(-1)")},
      {"input column create name of 129 characters", 3110,
       objinst("ZELBVMAP", "NAME(M) " + kMap1 + " MAPTYPE(1) ATTRCREL(" + std::string(129, 'C') + ")")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rc;
    (void)import("bad", tagFile(sources() + c.tail), rc);
    EXPECT_EQ(messageOf(rc), c.code) << log("bad");
    if (std::string(c.name) == "map whose MAPBVNAM is empty") {
      EXPECT_NE(log("bad").find("The ZELBVMAP object MAPBVNAM() MAPSEQNO(1) has MAPBVNAM() in "
                                "its key, but the relation links it to the ZELSAVU object "
                                "NAME(Load)"),
                std::string::npos)
          << log("bad");
    }
  }
}

// A map that its export would refuse is refused by the import: one of a
// column's value without its input column, one that fills no column. The
// message names the map and its step; no map stays.
TEST_P(MapImportTest, MapsTheExportCannotWriteAreRefused) {
  const std::string step = sources() + objinst("ZELSAVU", "NAME(Load) ZELBVTYP(2)");
  const auto map = [&](const std::string& type) {
    return objinst("ZELBVMAP", "NAME(M'('1')') " + kMap1 + " MAPTYPE(" + type + ")") +
           relation("ZELSAVU", "NAME(Load)", "ZELBVMAP", kMap1);
  };
  struct Case {
    const char* name;
    int code;
    std::string tail;
  };
  const Case cases[] = {
      {"value of no column", 13253,
       map("2") + mapColumn("MAPOTCOL", kMap1, "COLUMN", columnKey("DIM", "D_X"))},
      {"fills no column", 13252,
       map("1") + mapColumn("MAPINCOL", kMap1, "COLUMN", columnKey("FACT", "F_CUST"))},
      {"no column at all", 13252, map("0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rc;
    EXPECT_NE(import("refused", tagFile(step + c.tail), rc), 0);
    EXPECT_EQ(messageOf(rc), c.code) << log("refused");
    EXPECT_NE(feedback("refused").find("M(1) of the step Load (MAPSEQNO 1)"), std::string::npos)
        << feedback("refused");
    EXPECT_EQ(rows(L"map"), 0);
  }
}

}  // namespace

// A step's map is known by its number. A checkpoint between a step with a
// target table and its maps gives the step the table's default maps; the
// file's maps that follow take their place rather than stand beside them.
// Imported again, the step that loses a map of its own is told so (13246),
// even where the defaults would make up the count.
TEST_P(MapImportTest, MapsAfterACheckpointTakeThePlaceOfTheDefaults) {
  const std::string step =
      sources() + objinst("ZELSAVU", "NAME(Load) ZELBVTYP(2) ZELCMPOS(N)") +
      objinst("BVOUTTBL", "NAME(Load)") +
      relation("ZELSAVU", "NAME(Load)", "BVOUTTBL", "NAME(Load)") +
      relation("BVOUTTBL", "NAME(Load)", "TABLES", tableKey("DIM"));
  const auto map = [](const std::string& key, const std::string& name, const std::string& column) {
    return objinst("ZELBVMAP", "NAME(" + name + ") " + key + " MAPTYPE(1) MAPEXPR(7)") +
           relation("ZELSAVU", "NAME(Load)", "ZELBVMAP", key) +
           mapColumn("MAPOTCOL", key, "COLUMN", columnKey("DIM", column));
  };
  const std::string mine1 = map(kMap1, "MINE1", "D_CUST");
  const std::string mine2 = map(kMap2, "MINE2", "D_X");
  std::string rc;
  ASSERT_EQ(import("late", tagFile(step + ":COMMIT.CHKPID(6)\n" + mine1), rc), 0)
      << rc << log("late");
  EXPECT_EQ(rows(L"map"), 1);
  EXPECT_EQ(mapValue(1, L"name"), "MINE1");
  EXPECT_EQ(mapColumnName(1, L"Attr_TO_MapOut_Rel"), "D_CUST");

  ASSERT_EQ(import("both", tagFile(step + mine1 + mine2), rc), 0) << rc << log("both");
  EXPECT_EQ(rows(L"map"), 2);
  ASSERT_EQ(import("one", tagFile(step + ":COMMIT.CHKPID(6)\n" + mine1), rc), 0)
      << rc << log("one");
  EXPECT_EQ(rows(L"map"), 1);
  EXPECT_EQ(messageOf(rc), 13246) << log("one");
  EXPECT_NE(log("one").find("1 ZELBVMAP"), std::string::npos) << log("one");
}

ZEL_DB_TEST_SUITE(MapImportTest);
