// Default column maps of a step's target table: which columns the step
// fills, the ids after the highest map id, the expressions, texts and
// relations written for them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "metadata/framework/DIRRowInsert.h"
#include "metadata/sources/DDDPATTR.h"
#include "SourcesFixture.h"

namespace {

TEST(StepMapColumns, ColumnsTheDatabaseFillsAreJudgedByTheirOwnDefinition) {
  const KXSTRING stmt =
      L"CREATE TABLE S.T (AMOUNT DECIMAL(10,2) NOT NULL WITH DEFAULT, "
      L"AMOUNT2 INTEGER, \"ID\" INTEGER generated always as identity, "
      L"NOTE VARCHAR(20), NO INTEGER NOT NULL WITH DEFAULT)";
  struct Case {
    const wchar_t* column;
    bool filled;
  } cases[] = {
      {L"AMOUNT", true},    // the comma inside DECIMAL(10,2) ends nothing
      {L"AMOUNT2", false},  // not judged by AMOUNT's definition
      {L"ID", true},        // quoted name, identity in lower case
      {L"NOTE", false},     // "NO" inside NOTE is not the column NO
      {L"NO", true},
      {L"MISSING", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.column));
    EXPECT_EQ(BusinessView::databaseFillsColumn(stmt, c.column), c.filled);
  }
}

class StepMaps : public srctest::SourcesTest {
 protected:
  void column(DataResource& dr, const KXSTRING& name, const KXSTRING& odbcType, KXINT seq,
              KXBOOL edition = 0) {
    Attribute a;
    ASSERT_TRUE(a.setName(name).ok());
    // The native type only has to be one the database knows.
    ASSERT_TRUE(a.setNativeDataType(L"INTEGER").ok());
    ASSERT_TRUE(a.setODBCDataType(odbcType).ok());
    a.setSeqNo(seq);
    a.setIsEditionCol(edition);
    ZEL_ASSERT_OK(dr.createAttribute(&a, 0));
    // The ODBC type as a database would report it, whatever the native one.
    ZEL_ASSERT_OK(exec(L"UPDATE " + table(L"Attribute") + L" SET ODBCDataType = '" + odbcType +
                       L"' WHERE zelid = '" + a.getId().toString() + L"'"));
  }
  // The first column of the first row as text (NULL reads as empty).
  std::string text(const KXSTRING& sql) {
    KXOdbcCursor cursor;
    cursor.setConnection(connection());
    char buf[256] = {};
    SQLLEN ind = 0;
    KXRC rc = cursor.prepare(sql);
    if (rc.ok()) rc = cursor.bindCol(1, SQL_C_CHAR, buf, sizeof buf, &ind);
    const int32_t fetched = rc.ok() ? cursor.fetch(rc) : 0;
    EXPECT_TRUE(rc.ok() && fetched == 1) << kx::toUtf8(sql);
    return ind == SQL_NULL_DATA ? std::string() : std::string(buf);
  }
};

TEST_P(StepMaps, OneLiteralMapForEachColumnTheStepFills) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto dr = makeTable(*ir, L"S", L"T");
  auto empty = makeTable(*ir, L"S", L"EMPTY");
  BusinessView step;
  DIRId stepId = insertStep(L"STEP", BusinessView::Development);
  ZEL_ASSERT_OK(step.retrieveId(stepId));

  // No column to fill: success, nothing written.
  column(*empty, L"EDITION", L"INTEGER", 1, 1);
  ZEL_ASSERT_OK(step.createMapsTar(empty.get()));
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"map")), 0);

  const char* names[] = {"C1", "C2", "C3", "C4", "C5", "C6", "C7"};
  const wchar_t* types[] = {L"VARCHAR", L"DECIMAL", L"BIGINT", L"CHAR", L"DATE", L"INTEGER", L"CLOB"};
  for (int i = 0; i < 7; ++i) column(*dr, kx::fromUtf8(names[i]), types[i], i + 1);
  column(*dr, L"EDITION", L"INTEGER", 8, 1);
  column(*dr, L"RID", L"ROWID", 9);
  // A map of the step's name left over, not related to it.
  ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"map") +
                     L" (zelid, name, bvname) VALUES ('9999999990', 'OLD', 'STEP')"));

  ZEL_ASSERT_OK(step.createMapsTar(dr.get()));
  const KXSTRING where = L" WHERE bvname = 'STEP' AND zelid <> '9999999990'";
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"map") + where), 7);
  // Ids follow the highest id, in 64-bit arithmetic.
  EXPECT_EQ(text(L"SELECT min(zelid) FROM " + table(L"map") + where), "9999999991");
  EXPECT_EQ(text(L"SELECT max(zelid) FROM " + table(L"map") + where), "9999999997");
  struct Expect {
    const char* name;
    long long seq;
    const char* expression;
  } expect[] = {{"C1", 1, "'0'"}, {"C2", 2, "0"}, {"C3", 3, ""},   {"C4", 4, "'0'"},
                {"C5", 5, "0"},   {"C6", 6, "0"}, {"C7", 7, "'0'"}};
  for (const Expect& e : expect) {
    SCOPED_TRACE(e.name);
    const KXSTRING mine = L" m WHERE m.name = '" + kx::fromUtf8(e.name) + L"' AND m.bvname = 'STEP'";
    EXPECT_EQ(queryInt(L"SELECT seqno FROM " + table(L"map") + mine), e.seq);
    EXPECT_EQ(text(L"SELECT typeofmap FROM " + table(L"map") + mine), "Literal");
    EXPECT_EQ(text(L"SELECT s.text FROM " + table(L"ZELSTRINGS") + L" s, " + table(L"map") +
                   mine + L" AND s.zelid = m.zelid AND s.name = 'MAPexpression'"),
              e.expression);
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") + L" r, " +
                       table(L"map") + mine +
                       L" AND r.relation_name = 'Attr_TO_MapOut_Rel' AND r.source_zelid = m.zelid"),
              1);
  }
  // The step is related to its new maps and to the one left over.
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                     L" WHERE relation_name = 'BV_TO_Map' AND target_zelid = '" +
                     stepId.toString() + L"'"),
            8);
  KXRC rc;
  EXPECT_EQ(step.collection(BusinessView::BVToMap)->entries(rc), 8);
}

// A table of more columns than one statement takes: the maps, their texts
// and their relations go in several statements, every one prepared on the
// connection's kept cursor of its text, and no row is lost or doubled.
TEST_P(StepMaps, ManyColumnsGoInBatchesOnKeptStatements) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto dr = makeTable(*ir, L"S", L"T");
  const int columns = 70;
  for (int i = 1; i <= columns; ++i) column(*dr, L"C" + kx::toWString(i), L"INTEGER", i);
  BusinessView step;
  DIRId stepId = insertStep(L"STEP", BusinessView::Development);
  ZEL_ASSERT_OK(step.retrieveId(stepId));

  ZEL_ASSERT_OK(step.createMapsTar(dr.get()));
  const KXSTRING maps = L" FROM " + table(L"map") + L" WHERE bvname = 'STEP'";
  EXPECT_EQ(queryInt(L"SELECT count(DISTINCT zelid)" + maps), columns);
  EXPECT_EQ(queryInt(L"SELECT count(DISTINCT seqno)" + maps), columns);
  EXPECT_EQ(queryInt(L"SELECT max(seqno)" + maps), columns);
  // Flag words stored as a map made without them stores them: 0, not NULL.
  EXPECT_EQ(queryInt(L"SELECT count(*)" + maps + L" AND attr1Flags = 0 AND attr2Flags = 0"),
            columns);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"ZELSTRINGS") +
                     L" WHERE name = 'MAPexpression' AND text = '0' AND zelid IN (SELECT zelid" +
                     maps + L")"),
            columns);
  for (const wchar_t* relation : {L"Attr_TO_MapOut_Rel", L"BV_TO_Map"}) {
    SCOPED_TRACE(kx::toUtf8(relation));
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                       L" WHERE relation_name = '" + relation +
                       L"' AND source_zelid IN (SELECT zelid" + maps + L")"),
              columns);
  }
  // 70 rows: 64, 4 and 2 a statement; 4, 2 and 1 of the texts.
  struct Shape {
    const wchar_t* table;
    std::vector<KXSTRING> columns;
    size_t batch;
    std::vector<size_t> rows;
  } shapes[] = {
      {L"map",
       {L"zelid", L"updated_by", L"update_ts", L"name", L"short_description", L"typeofmap",
        L"seqno", L"bvname", L"transname", L"iAttrCRELName", L"attr1Flags", L"attr2Flags"},
       64,
       {64, 4, 2}},
      {L"ZELSTRINGS", {L"name", L"zelid", L"seqno", L"text"}, 4, {4, 2}},
      {L"RELATIONSHIP", {L"relation_name", L"source_zelid", L"target_zelid"}, 64, {64, 4, 2}},
  };
  for (const Shape& shape : shapes) {
    DIRRowInsert insert(shape.table, shape.columns, shape.batch);
    for (size_t rows : shape.rows) {
      SCOPED_TRACE(kx::toUtf8(shape.table) + " " + std::to_string(rows));
      const KXSTRING& sql = insert.statement(rows);
      EXPECT_EQ(connection()->keptCursor(sql).statementText(), kx::toUtf8(sql));
    }
  }
}

// The highest map id cannot be read: the read's own failure comes back, not
// "no row", and no map is written. The map table is replaced by a view whose
// id cannot be computed for its one row, so the select prepares and fails
// when it runs.
TEST_P(StepMaps, AFailedReadOfTheHighestMapIdIsReportedAsItself) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto dr = makeTable(*ir, L"S", L"T");
  column(*dr, L"C1", L"INTEGER", 1);
  BusinessView step;
  DIRId stepId = insertStep(L"STEP", BusinessView::Development);
  ZEL_ASSERT_OK(step.retrieveId(stepId));
  ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"map") +
                     L" (zelid, name, bvname) VALUES ('0000000700', 'OLD', 'OTHER')"));
  ZEL_ASSERT_OK(renameTable(L"map", L"map_kept"));
  ZEL_ASSERT_OK(exec(L"CREATE VIEW " + table(L"map") +
                     L" AS SELECT CASE WHEN abs(-9223372036854775807 - 1 + 0 * length(zelid)) > 0"
                     L" THEN zelid END AS zelid FROM " + table(L"map_kept")));

  KXRC rc = step.createMapsTar(dr.get());
  EXPECT_FALSE(rc.ok());
  EXPECT_NE(rc.code, 3142) << kx::toUtf8(rc.method);
  EXPECT_EQ(kx::toUtf8(rc.method), "KXOdbcCursor::fetch");
  EXPECT_NE(rc.nativeKind, KXRC::KindMetadata) << rc.code;
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"map_kept")), 1);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                     L" WHERE relation_name = 'BV_TO_Map'"),
            0);
}

ZEL_DB_TEST_SUITE(StepMaps);

}  // namespace
