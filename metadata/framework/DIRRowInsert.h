// Many rows of one table in few statements: the multi-row insert
// "INSERT INTO <prefix>.<table> (<columns>) VALUES (?,...), (?,...)" with a
// parameter marker for every value. Program parameters, their long values
// and relationship rows, and a step's generated column maps are written
// through it.
//
// A statement takes at most `batch` rows, fewer where the engine takes
// fewer markers in one statement (KXOdbcDialect::maxParameterMarkers). The
// rows that fill no whole batch go in statements of 2^k rows, largest
// first, so a table is written by a handful of statement shapes: each
// text is built once and prepared once per connection on its kept cursor,
// however many rows and runs there are.
#pragma once

#include <sql.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "metadata/framework/DDDPDIRO.h"
#include "runtime/KXRC.h"

class KXOdbcCursor;

// The values of one row, bound in the order of the insert's columns. The
// buffers stay the caller's and must last until the run ends.
class DIRRowValues {
 public:
  // An id: CHAR(10).
  KXRC id(char* idBuf);
  // A zero-terminated multibyte text whose precision is its byte length.
  KXRC text(std::string& bytes);
  // A long text's chunk: the character large object of ZELSTRINGS.
  KXRC longText(std::string& bytes);
  KXRC integer(SQLINTEGER& value);
  KXRC smallint(SQLSMALLINT& value);
  KXRC timestamp(SQL_TIMESTAMP_STRUCT& value);
  // A class column as DIRColumns::bindInsert described it.
  KXRC column(const DIRInsertCol& c);

 private:
  friend class DIRRowInsert;
  DIRRowValues(KXOdbcCursor& cursorParm, SQLUSMALLINT first) : cursor(cursorParm), next(first) {}
  KXOdbcCursor& cursor;
  SQLUSMALLINT next;
};

class DIRRowInsert {
 public:
  // Binds the values of row `row` (numbered from 0 over the whole run).
  using BindRow = std::function<KXRC(DIRRowValues& values, size_t row)>;

  // `tableWord` as dirTableName takes it; `columns` in the order that the
  // rows bind their values.
  DIRRowInsert(const wchar_t* tableWord, std::vector<KXSTRING> columns, size_t batch);
  DIRRowInsert(const DIRRowInsert&) = delete;
  DIRRowInsert& operator=(const DIRRowInsert&) = delete;

  // Writes `count` rows on connection 0, in order.
  [[nodiscard]] KXRC run(size_t count, const BindRow& bindRow) const;

  // The rows of each statement that writes `count` rows when a statement
  // takes at most `perStatement` rows.
  static std::vector<size_t> statementRows(size_t count, size_t perStatement);
  // The most rows one statement takes on connection 0.
  size_t rowsPerStatement() const;
  // The text of the statement of `rows` rows.
  const KXSTRING& statement(size_t rows) const;

 private:
  const wchar_t* tableWord;
  std::vector<KXSTRING> columns;
  size_t batch;
  // The texts built, by number of rows, for the table name they were
  // built with (the prefix may change between connections).
  mutable KXSTRING builtFor;
  mutable KXSTRING head;
  mutable std::map<size_t, KXSTRING> texts;
};
