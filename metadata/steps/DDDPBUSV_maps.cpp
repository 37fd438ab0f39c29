// BusinessView: the default column maps of a target table, written in bulk
// through the framework's multi-row insert (the maps, their expression
// texts, their relations to the columns) and one insert of the step's
// relations.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dbaccess/KXOdbc.h"
#include "runtime/KXTypes.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/framework/DIRRowInsert.h"
#include "metadata/steps/DDDPMAP.h"

namespace {

// Maps of one statement: 10 markers each.
constexpr size_t kMapsPerInsert = 64;
// Expression texts of one statement: large objects, few at a time.
constexpr size_t kTextsPerInsert = 4;

const DIRRowInsert& mapRows() {
  static const DIRRowInsert rows(L"map",
                                 {L"zelid", L"updated_by", L"update_ts", L"name",
                                  L"short_description", L"typeofmap", L"seqno", L"bvname",
                                  L"transname", L"iAttrCRELName", L"attr1Flags", L"attr2Flags"},
                                 kMapsPerInsert);
  return rows;
}

const DIRRowInsert& expressionRows() {
  static const DIRRowInsert rows(L"ZELSTRINGS", {L"name", L"zelid", L"seqno", L"text"},
                                 kTextsPerInsert);
  return rows;
}

const DIRRowInsert& columnRelationRows() {
  static const DIRRowInsert rows(L"RELATIONSHIP",
                                 {L"relation_name", L"source_zelid", L"target_zelid"},
                                 kMapsPerInsert);
  return rows;
}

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
  DIRId id;
  DIRId columnId;
  std::string name;
  std::string expression;
  SQLINTEGER seqNo = 0;
  // The flag words of a map made without any, as every other map stores
  // them: a row read back and written again is the same row.
  SQLINTEGER flags = 0;
};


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
    row.columnId = column.getId();
    rows.push_back(std::move(row));
  }
  if (rc.code != 3142) return rc;
  if (rows.empty()) return KXRC();  // nothing for the step to fill

  // The map ids: one block of the table's ids, reserved for this call, so
  // another writer never draws the same.
  std::vector<DIRId> ids;
  bool drawn = false;
  rc = DIRIds::block(dirTableName(L"map"), rows.size(), ids, drawn);
  if (!rc.ok()) return rc.addContext(method);
  if (!drawn) return error(3847, method, {L"BusinessView", getName()});
  for (size_t k = 0; k < rows.size(); ++k) {
    rows[k].seqNo = static_cast<SQLINTEGER>(k + 1);
    rows[k].id = ids[k];
  }

  // The map rows.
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
  rc = mapRows().run(rows.size(), [&](DIRRowValues& values, size_t k) {
    MapRow& r = rows[k];
    KXRC bound = values.id(r.id.value());
    if (bound.ok()) bound = values.text(updatedBy);
    if (bound.ok()) bound = values.timestamp(ts);
    if (bound.ok()) bound = values.text(r.name);
    if (bound.ok()) bound = values.text(empty);
    if (bound.ok()) bound = values.text(literal);
    if (bound.ok()) bound = values.integer(r.seqNo);
    if (bound.ok()) bound = values.text(stepName);
    if (bound.ok()) bound = values.text(empty);
    if (bound.ok()) bound = values.text(empty);
    if (bound.ok()) bound = values.integer(r.flags);
    if (bound.ok()) bound = values.integer(r.flags);
    return bound.ok() ? bound : bound.addContext(L"BusinessView::BindMapParameter");
  });
  if (!rc.ok()) return rc;

  // The expression texts; an empty expression gets its row too.
  std::string textName = "MAPexpression";
  SQLSMALLINT textSeq = 1;
  rc = expressionRows().run(rows.size(), [&](DIRRowValues& values, size_t k) {
    MapRow& r = rows[k];
    KXRC bound = values.text(textName);
    if (bound.ok()) bound = values.id(r.id.value());
    if (bound.ok()) bound = values.smallint(textSeq);
    if (bound.ok()) bound = values.longText(r.expression);
    return bound;
  });
  if (!rc.ok()) return rc;

  // The step to its maps: the new ones and any earlier map of its name
  // that is not related to it yet.
  {
    const KXSTRING sql =
        L"INSERT INTO " + dirTableName(L"RELATIONSHIP") +
        L" (relation_name, target_zelid, source_zelid) SELECT ?, ?, m.zelid FROM " +
        dirTableName(L"map") + L" m WHERE m.bvname = ? AND NOT EXISTS (SELECT 1 FROM " +
        dirTableName(L"RELATIONSHIP") +
        L" r WHERE r.relation_name = ? AND r.target_zelid = ? AND r.source_zelid = m.zelid)";
    KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
    DIRId myId = getId();
    std::string relation = "BV_TO_Map";
    rc = cursor.prepare(sql);
    if (rc.ok()) rc = dirBindText(cursor, 1, relation);
    if (rc.ok()) rc = dirBindId(cursor, 2, myId.value());
    if (rc.ok()) rc = dirBindText(cursor, 3, stepName);
    if (rc.ok()) rc = dirBindText(cursor, 4, relation);
    if (rc.ok()) rc = dirBindId(cursor, 5, myId.value());
    if (rc.ok()) rc = cursor.executeIgnoreNDF();
    if (!rc.ok()) return rc;
    collections[BVToMap]->ownerRowChanged();
  }

  // Each map to its column.
  std::string columnRelation = "Attr_TO_MapOut_Rel";
  return columnRelationRows().run(rows.size(), [&](DIRRowValues& values, size_t k) {
    KXRC bound = values.text(columnRelation);
    if (bound.ok()) bound = values.id(rows[k].id.value());
    if (bound.ok()) bound = values.id(rows[k].columnId.value());
    return bound;
  });
}
