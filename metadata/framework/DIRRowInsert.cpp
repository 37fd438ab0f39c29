/*
 * Writes many rows of a table by splitting the count into a few statement sizes, building one
 * multi-row INSERT text per size and running each on the connection's kept cursor for that text.
 * For each row the caller's callback binds its values through a small binder that advances the
 * marker number by one per value. A callback must therefore bind exactly as many values as there
 * are columns, in column order, or the following markers shift.
 */
#include "metadata/framework/DIRRowInsert.h"

#include <algorithm>
#include <utility>

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRColumns.h"

KXRC DIRRowValues::id(char* idBuf) { return dirBindId(cursor, next++, idBuf); }

KXRC DIRRowValues::text(std::string& bytes) { return dirBindText(cursor, next++, bytes); }

KXRC DIRRowValues::longText(std::string& bytes) {
  // SQL type -99: the character large object of the control database.
  return cursor.bindParameter(next++, SQL_PARAM_INPUT, SQL_C_CHAR, -99,
                              std::max<size_t>(bytes.size(), 1), 0, &bytes[0],
                              static_cast<SQLLEN>(bytes.size()), nullptr);
}

KXRC DIRRowValues::integer(SQLINTEGER& value) {
  return cursor.bindParameter(next++, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &value, 0,
                              nullptr);
}

KXRC DIRRowValues::smallint(SQLSMALLINT& value) {
  return cursor.bindParameter(next++, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0, &value,
                              0, nullptr);
}

KXRC DIRRowValues::timestamp(SQL_TIMESTAMP_STRUCT& value) {
  return cursor.bindParameter(next++, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0,
                              &value, 0, nullptr);
}

KXRC DIRRowValues::column(const DIRInsertCol& c) {
  return cursor.bindParameter(next++, static_cast<SQLSMALLINT>(c.fParamType),
                              static_cast<SQLSMALLINT>(c.fCType),
                              static_cast<SQLSMALLINT>(c.fSqlType), c.cbColDef,
                              static_cast<SQLSMALLINT>(c.ibScale), c.rgbValue, c.cbValueMax,
                              c.pcbValue);
}

DIRRowInsert::DIRRowInsert(const wchar_t* tableWordParm, std::vector<KXSTRING> columnsParm,
                           size_t batchParm)
    : tableWord(tableWordParm), columns(std::move(columnsParm)), batch(std::max<size_t>(batchParm, 1)) {}

// Full statements come first, then the remainder by its binary digits: 23 rows at 10 per statement
// give 10, 10, 2, 1. A count of 0 gives no statement.
std::vector<size_t> DIRRowInsert::statementRows(size_t count, size_t perStatement) {
  perStatement = std::max<size_t>(perStatement, 1);
  std::vector<size_t> rows(count / perStatement, perStatement);
  // The rest in the largest powers of two it fills.
  for (size_t left = count % perStatement; left > 0;) {
    size_t p = 1;
    while (p * 2 <= left) p *= 2;
    rows.push_back(p);
    left -= p;
  }
  return rows;
}

// The marker limit is shared by all columns of all rows: 1000 markers and 8 columns allow 125
// rows, even if the batch is 200. The result is at least 1, so the split can always advance.
size_t DIRRowInsert::rowsPerStatement() const {
  const size_t markers = KXOdbc::getConnection(0)->dialect().maxParameterMarkers();
  return std::max<size_t>(1, std::min(batch, markers / std::max<size_t>(columns.size(), 1)));
}

const KXSTRING& DIRRowInsert::statement(size_t rows) const {
  const KXSTRING table = dirTableName(tableWord);
  // A changed table name drops every cached text, which also ends the references handed out
  // earlier. Otherwise map entries stay in place as others are added.
  if (table != builtFor) {
    builtFor = table;
    texts.clear();
    head = L"INSERT INTO " + table + L" (";
    for (size_t k = 0; k < columns.size(); ++k) head += (k == 0 ? L"" : L",") + columns[k];
    head += L") VALUES ";
  }
  auto it = texts.find(rows);
  if (it != texts.end()) return it->second;
  KXSTRING group = L"(";
  for (size_t k = 0; k < columns.size(); ++k) group += k == 0 ? L"?" : L",?";
  group += L")";
  KXSTRING sql = head;
  sql.reserve(head.size() + rows * (group.size() + 2));
  for (size_t r = 0; r < rows; ++r) {
    if (r != 0) sql += L", ";
    sql += group;
  }
  return texts.emplace(rows, std::move(sql)).first->second;
}

KXRC DIRRowInsert::run(size_t count, const BindRow& bindRow) const {
  KXOdbcConnect* connection = KXOdbc::getConnection(0);
  size_t row = 0;
  for (size_t rows : statementRows(count, rowsPerStatement())) {
    const KXSTRING& sql = statement(rows);
    KXOdbcCursor& cursor = connection->keptCursor(sql);
    KXRC rc = cursor.prepare(sql);
    for (size_t k = 0; k < rows && rc.ok(); ++k) {
      // Markers count from 1 across the whole statement: with 5 columns, the row with k = 2 starts
      // at marker 11.
      DIRRowValues values(cursor, static_cast<SQLUSMALLINT>(k * columns.size() + 1));
      rc = bindRow(values, row + k);
    }
    // Values are read from the bound buffers here, after all rows of the statement are bound, so
    // rows must not share a buffer.
    if (rc.ok()) rc = cursor.execute();
    // Stops at the first failure; statements already executed are not undone here.
    if (!rc.ok()) return rc;
    row += rows;
  }
  return KXRC();
}
