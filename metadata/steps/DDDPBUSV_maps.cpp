// BusinessView: the default column maps of a target table, written in bulk
// (one insert for the maps, inserts of four texts, one for each relation).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dbaccess/KXOdbc.h"
#include "runtime/KXTypes.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPMAP.h"

namespace {

// The highest id a ten-digit id column holds.
constexpr unsigned long long kLastId = 9999999999ULL;
constexpr size_t kTextsPerInsert = 4;

KXSTRING upper(const KXSTRING& s) { return kx::upperCased(s); }

// The elements of the column list: the text inside the outermost
// parentheses split at the commas outside nested ones.
std::vector<KXSTRING> columnElements(const KXSTRING& stmt) {
  std::vector<KXSTRING> out;
  const size_t open = stmt.find(L'(');
  const size_t from = open == KXSTRING::npos ? 0 : open + 1;
  int depth = 0;
  KXSTRING cur;
  for (size_t i = from; i < stmt.size(); ++i) {
    const wchar_t c = stmt[i];
    if (c == L'(') ++depth;
    if (c == L')' && depth-- == 0) break;
    if (c == L',' && depth == 0) {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  out.push_back(cur);
  return out;
}

// The leading name of an element, without blanks or double quotes.
KXSTRING leadingName(const KXSTRING& element) {
  size_t i = element.find_first_not_of(L" \t\r\n");
  if (i == KXSTRING::npos) return KXSTRING();
  if (element[i] == L'"') {
    const size_t end = element.find(L'"', i + 1);
    return element.substr(i + 1, end == KXSTRING::npos ? KXSTRING::npos : end - i - 1);
  }
  const size_t end = element.find_first_of(L" \t\r\n(", i);
  return element.substr(i, end == KXSTRING::npos ? KXSTRING::npos : end - i);
}

const wchar_t* defaultExpression(const KXSTRING& type) {
  static const wchar_t* const kChar[] = {L"CHAR",       L"VARCHAR",         L"LONG VARCHAR",
                                         L"GRAPHIC",    L"VARGRAPHIC",      L"LONG VARGRAPHIC",
                                         L"CLOB"};
  static const wchar_t* const kNumber[] = {L"INTEGER", L"FLOAT",    L"DATE",      L"DECIMAL",
                                           L"NUMERIC", L"SMALLINT", L"DOUBLE",    L"TIME",
                                           L"TIMESTAMP", L"BLOB",   L"DBCLOB"};
  for (const wchar_t* t : kChar)
    if (type == t) return L"'0'";
  for (const wchar_t* t : kNumber)
    if (type == t) return L"0";
  return nullptr;
}

// One generated map: its values, in buffers that stay put until the
// statement that binds them has run.
struct MapRow {
  char id[11] = {};
  char columnId[11] = {};
  std::string name;
  std::string expression;
  SQLINTEGER seqNo = 0;
};

KXRC bindChars(KXOdbcCursor& cursor, SQLUSMALLINT ipar, char* text, size_t length) {
  return cursor.bindParameter(ipar, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR,
                              std::max<size_t>(length, 1), 0, text,
                              static_cast<SQLLEN>(length), nullptr);
}
KXRC bindChars(KXOdbcCursor& cursor, SQLUSMALLINT ipar, std::string& text) {
  return bindChars(cursor, ipar, &text[0], text.size());
}

KXSTRING rowGroups(size_t n, const wchar_t* group) {
  KXSTRING s;
  for (size_t i = 0; i < n; ++i) s += (i == 0 ? L" " : L", ") + KXSTRING(group);
  return s;
}

}  // namespace

bool BusinessView::databaseFillsColumn(const KXSTRING& createStatement, const KXSTRING& name) {
  for (const KXSTRING& element : columnElements(createStatement)) {
    if (leadingName(element) != name) continue;
    const KXSTRING u = upper(element);
    return u.find(L" NOT NULL WITH DEFAULT") != KXSTRING::npos ||
           u.find(L" IDENTITY") != KXSTRING::npos;
  }
  return false;
}

KXRC BusinessView::createMapsTar(DataResource* targetDR) {
  const wchar_t* method = L"BusinessView::createMapsTar";
  if (!storedFlag) return error(3104, method, {L"BusinessView", getName()});
  if (targetDR == nullptr) return error(3106, method, {L"BusinessView", L"createMapsTar"});

  KXRC rc;
  KXSTRING createStatement = getCreateStmt(rc);
  if (!rc.ok()) return rc;

  // The eligible columns, in the order of their sequence numbers.
  std::vector<MapRow> rows;
  Attribute column;
  for (rc = column.listFirstDR(targetDR); rc.ok(); rc = column.listNext()) {
    if (column.isEditionCol) continue;
    const KXSTRING type = column.getODBCDataType();
    if (type == L"ROWID") continue;
    if (databaseFillsColumn(createStatement, column.getName())) continue;
    MapRow row;
    Map probe;  // the map name's limit is the map's own
    KXRC named = probe.setName(column.getName());
    if (!named.ok()) return named;
    row.name = kx::toUtf8(column.getName());
    const wchar_t* expr = defaultExpression(type);
    if (expr != nullptr) row.expression = kx::toUtf8(expr);
    std::snprintf(row.columnId, sizeof row.columnId, "%s", column.getId().value());
    rows.push_back(std::move(row));
  }
  if (rc.code != 3142) return rc;
  if (rows.empty()) return KXRC();  // nothing for the step to fill

  // The map ids: one block of the table's ids, reserved for this call, so
  // another writer never draws the same.
  uint64_t firstId = 0;
  bool drawn = false;
  rc = DIRIds::block(dirTableName(L"map"), rows.size(), firstId, drawn);
  if (!rc.ok()) return rc.addContext(method);
  if (!drawn) return error(3847, method, {L"BusinessView", getName()});
  for (size_t k = 0; k < rows.size(); ++k) {
    rows[k].seqNo = static_cast<SQLINTEGER>(k + 1);
    std::snprintf(rows[k].id, sizeof rows[k].id, "%010llu",
                  static_cast<unsigned long long>(firstId + k));
  }

  // The map rows: one statement.
  std::string updatedBy;
  if (const DIRRowWriter* writer = getCurrentWriter()) updatedBy = kx::toUtf8(writer->rowWriterId());
  Timestamp now;
  now.setNow();
  SQL_TIMESTAMP_STRUCT ts;
  now.toTimestampStruct(ts);
  ts.fraction = 0;
  std::string stepName = kx::toUtf8(getName());
  std::string empty;
  std::string literal = kx::toUtf8(Map::typeOfMapToString(Map::Literal));
  {
    KXOdbcCursor cursor;
    onControlConnection(cursor);
    rc = cursor.prepare(L"INSERT INTO " + dirTableName(L"map") +
                        L" (zelid,updated_by,update_ts,name,short_description,typeofmap,seqno,"
                        L"bvname,transname,iAttrCRELName) VALUES" +
                        rowGroups(rows.size(), L"(?,?,?,?,?,?,?,?,?,?)"));
    if (!rc.ok()) return rc;
    for (size_t k = 0; k < rows.size() && rc.ok(); ++k) {
      const auto p = static_cast<SQLUSMALLINT>(10 * k);
      MapRow& r = rows[k];
      rc = bindChars(cursor, p + 1, r.id, 10);
      if (rc.ok()) rc = bindChars(cursor, p + 2, &updatedBy[0], updatedBy.size());
      if (rc.ok())
        rc = cursor.bindParameter(p + 3, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, 0,
                                  &ts, 0, nullptr);
      if (rc.ok()) rc = bindChars(cursor, p + 4, r.name);
      if (rc.ok()) rc = bindChars(cursor, p + 5, empty);
      if (rc.ok()) rc = bindChars(cursor, p + 6, literal);
      if (rc.ok())
        rc = cursor.bindParameter(p + 7, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0,
                                  &r.seqNo, 0, nullptr);
      if (rc.ok()) rc = bindChars(cursor, p + 8, stepName);
      if (rc.ok()) rc = bindChars(cursor, p + 9, empty);
      if (rc.ok()) rc = bindChars(cursor, p + 10, empty);
      if (!rc.ok()) rc.addContext(L"BusinessView::BindMapParameter");
    }
    if (rc.ok()) rc = cursor.execute();
    if (!rc.ok()) return rc;
  }

  // The expression texts, at most four rows a statement; an empty
  // expression gets its row too.
  std::string textName = "MAPexpression";
  SQLSMALLINT textSeq = 1;
  for (size_t first = 0; first < rows.size(); first += kTextsPerInsert) {
    const size_t count = std::min(kTextsPerInsert, rows.size() - first);
    const KXSTRING sql = L"INSERT INTO " + dirTableName(L"ZELSTRINGS") +
                         L" (name,zelid,seqno,text) VALUES" + rowGroups(count, L"(?,?,?,?)");
    KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
    rc = cursor.prepare(sql);
    for (size_t j = 0; j < count && rc.ok(); ++j) {
      const auto p = static_cast<SQLUSMALLINT>(4 * j + 1);
      MapRow& r = rows[first + j];
      rc = bindChars(cursor, p, textName);
      if (rc.ok()) rc = bindChars(cursor, p + 1, r.id, 10);
      if (rc.ok())
        rc = cursor.bindParameter(p + 2, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0,
                                  &textSeq, 0, nullptr);
      if (rc.ok())
        rc = cursor.bindParameter(p + 3, SQL_PARAM_INPUT, SQL_C_CHAR, -99,
                                  std::max<size_t>(r.expression.size(), 1), 0, &r.expression[0],
                                  static_cast<SQLLEN>(r.expression.size()), nullptr);
    }
    if (rc.ok()) rc = cursor.execute();
    if (!rc.ok()) return rc;
  }

  // The step to its maps: the new ones and any earlier map of its name
  // that is not related to it yet.
  {
    const KXSTRING sql =
        L"INSERT INTO " + dirTableName(L"RELATIONSHIP") +
        L" (relation_name, target_zelid, source_zelid) SELECT 'BV_TO_Map', ?, m.zelid FROM " +
        dirTableName(L"map") + L" m WHERE m.bvname = ? AND NOT EXISTS (SELECT 1 FROM " +
        dirTableName(L"RELATIONSHIP") +
        L" r WHERE r.relation_name = 'BV_TO_Map' AND r.target_zelid = ? AND r.source_zelid = "
        L"m.zelid)";
    KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
    DIRId myId = getId();
    rc = cursor.prepare(sql);
    if (rc.ok()) rc = bindChars(cursor, 1, myId.value(), 10);
    if (rc.ok()) rc = bindChars(cursor, 2, stepName);
    if (rc.ok()) rc = bindChars(cursor, 3, myId.value(), 10);
    if (rc.ok()) rc = cursor.executeIgnoreNDF();
    if (!rc.ok()) return rc;
    collections[BVToMap]->ownerRowChanged();
  }

  // Each map to its column: one statement.
  {
    KXSTRING sql = L"INSERT INTO " + dirTableName(L"RELATIONSHIP") +
                   L" (relation_name, source_zelid, target_zelid) VALUES ";
    for (size_t k = 0; k < rows.size(); ++k)
      sql += (k == 0 ? L"" : L",") + KXSTRING(L"('Attr_TO_MapOut_Rel',?,?)");
    KXOdbcCursor cursor;
    onControlConnection(cursor);
    rc = cursor.prepare(sql);
    for (size_t k = 0; k < rows.size() && rc.ok(); ++k) {
      rc = bindChars(cursor, static_cast<SQLUSMALLINT>(2 * k + 1), rows[k].id, 10);
      if (rc.ok())
        rc = bindChars(cursor, static_cast<SQLUSMALLINT>(2 * k + 2), rows[k].columnId, 10);
    }
    if (rc.ok()) rc = cursor.execute();
  }
  return rc;
}
