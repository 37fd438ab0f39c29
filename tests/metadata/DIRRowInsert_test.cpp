// The framework's multi-row insert: how a run's rows are split into
// statements, the statement texts, and the rows a run writes.
#include "metadata/framework/DIRRowInsert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FrameworkSample.h"

namespace {

DIRId idOf(size_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%010zu", n);
  DIRId id;
  id.setValue(text);
  return id;
}

TEST(DIRRowInsertTest, RowsAreSplitIntoFullBatchesAndPowersOfTwo) {
  struct Case {
    size_t count;
    size_t perStatement;
    std::vector<size_t> rows;
  } cases[] = {
      {0, 8, {}},
      {1, 8, {1}},
      {7, 8, {4, 2, 1}},
      {8, 8, {8}},
      {9, 8, {8, 1}},
      {22, 8, {8, 8, 4, 2}},
      {5, 1, {1, 1, 1, 1, 1}},
      {5, 0, {1, 1, 1, 1, 1}},  // never less than one row a statement
      {100, 64, {64, 32, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " rows, " + std::to_string(c.perStatement) + " a statement");
    EXPECT_EQ(DIRRowInsert::statementRows(c.count, c.perStatement), c.rows);
  }
}

TEST(DIRRowInsertTest, EveryValueIsAParameterMarker) {
  DIRRowInsert insert(L"FWPART", {L"zelid", L"name", L"weight"}, 8);
  const KXSTRING head = L"INSERT INTO " + dirTableName(L"FWPART") + L" (zelid,name,weight) VALUES ";
  EXPECT_EQ(insert.statement(1), head + L"(?,?,?)");
  EXPECT_EQ(insert.statement(3), head + L"(?,?,?), (?,?,?), (?,?,?)");
  // Built once: the same text object again.
  EXPECT_EQ(&insert.statement(3), &insert.statement(3));
}

TEST(DIRRowInsertTest, TheEngineBoundsTheRowsOfAStatement) {
  struct Case {
    KXOdbcDialect::Engine engine;
    size_t markers;
  } cases[] = {
      {KXOdbcDialect::SQLite, 999},
      {KXOdbcDialect::PostgreSQL, 65535},
      {KXOdbcDialect::Generic, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KXOdbcDialect::engineName(c.engine));
    EXPECT_EQ(KXOdbcDialect(c.engine).maxParameterMarkers(), c.markers);
  }
}

class DIRRowInsertDbTest : public fwtest::FrameworkDbTest {};

// The rows of a run arrive in order with their values; each statement shape
// is prepared on the connection's kept cursor of its text.
TEST_P(DIRRowInsertDbTest, ARunWritesItsRowsInOrderThroughKeptStatements) {
  DIRRowInsert insert(L"FWPART", {L"zelid", L"name", L"weight"}, 8);
  // With 999 markers and three a row the batch of 8 is the bound.
  EXPECT_EQ(insert.rowsPerStatement(), 8u);
  DIRRowInsert wide(L"FWPART", {L"zelid", L"name", L"weight"}, 1000);
  EXPECT_EQ(wide.rowsPerStatement(),
            engine() == zeltest::Engine::PostgreSQL ? 1000u : 333u);

  size_t written = 0;
  for (size_t count : {0, 1, 7, 19}) {
    SCOPED_TRACE(std::to_string(count) + " rows");
    std::vector<DIRId> ids(count);
    std::vector<std::string> names(count);
    std::vector<SQLINTEGER> weights(count);
    for (size_t k = 0; k < count; ++k) {
      ids[k] = idOf(written + k + 1);
      names[k] = "part " + std::to_string(written + k + 1);
      weights[k] = static_cast<SQLINTEGER>(written + k + 1);
    }
    ZEL_ASSERT_OK(insert.run(count, [&](DIRRowValues& values, size_t k) {
      KXRC rc = values.id(ids[k].value());
      if (rc.ok()) rc = values.text(names[k]);
      if (rc.ok()) rc = values.integer(weights[k]);
      return rc;
    }));
    written += count;
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"FWPART")),
              static_cast<long long>(written));
    for (size_t rows : DIRRowInsert::statementRows(count, insert.rowsPerStatement())) {
      const KXSTRING& sql = insert.statement(rows);
      EXPECT_EQ(connection()->keptCursor(sql).statementText(), kx::toUtf8(sql));
    }
  }
  // Every row holds the values bound for it.
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"FWPART") +
                     L" WHERE CAST(zelid AS INTEGER) = weight AND name = 'part ' || weight"),
            static_cast<long long>(written));
}

// A failed binding ends the run with its failure; the rows of earlier
// statements stay written.
TEST_P(DIRRowInsertDbTest, AFailedBindingEndsTheRun) {
  DIRRowInsert insert(L"FWPART", {L"zelid", L"weight"}, 2);
  std::vector<DIRId> ids(5);
  std::vector<SQLINTEGER> weights(5, 1);
  for (size_t k = 0; k < ids.size(); ++k) ids[k] = idOf(k + 1);
  KXRC refusal = kx::makeError(3106, KXRC::KindMetadata, L"FWPART", L"bind");
  KXRC rc = insert.run(5, [&](DIRRowValues& values, size_t k) {
    if (k == 3) return refusal;
    KXRC bound = values.id(ids[k].value());
    if (bound.ok()) bound = values.integer(weights[k]);
    return bound;
  });
  EXPECT_EQ(rc.code, 3106);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"FWPART")), 2);
}

ZEL_DB_TEST_SUITE(DIRRowInsertDbTest);

}  // namespace
