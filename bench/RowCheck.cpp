// What a run left in the control database: row counts, and for the rows
// check every row of every table in a form that two databases filled the
// same way share: time stamps become one mark, and an id that points at a
// row (a relationship's ends, a long text's owner) becomes that row's
// values.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <unordered_map>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "dbaccess/KXOdbc.h"

namespace bench {

namespace {

// The tables the runs write.
const char* const kWritten[] = {"inforesource", "DataResource", "Attribute",  "Key",
                                "KeyMap",       "Process",      "BusinessView", "map",
                                "RELATIONSHIP", "ZELSTRINGS",   "BINARYDATA"};

// Every table of the schema but the id counters; the ones the runs do not
// write must stay as the setup left them.
const char* const kAll[] = {"configuration", "ZELSTRINGS",   "BINARYDATA",   "RELATIONSHIP",
                            "DataResource",  "Attribute",    "Key",          "KeyMap",
                            "inforesource",  "FindAttrRYX",  "AgentSite",    "UserFunction",
                            "PROGTYPE",      "ProgParm",     "ProgFunc2",    "UDPGROUP",
                            "KXUser",        "SecurityGroup", "BusinessView", "map",
                            "edition",       "logmsgs",      "statistics",   "BVSchedule",
                            "Correlation",   "attributelink", "BVAlias",     "BVSecurity",
                            "CUSTCAL",       "CALDATE",      "Process",      "Subject",
                            "StarSchema",    "OLAPCube"};

// The tables of the two ends of each relation the runs write.
const std::map<std::string, std::pair<std::string, std::string>> kRelations = {
    {"IR_TO_DR_Rel", {"inforesource", "DataResource"}},
    {"DR_TO_Attr_Rel", {"DataResource", "Attribute"}},
    {"DR_TO_PrimaryKey_Rel", {"DataResource", "Key"}},
    {"Attr_TO_PKeyMap_Rel", {"KeyMap", "Attribute"}},
    {"KeyMap_TO_PrimaryKey", {"KeyMap", "Key"}},
    {"Attr_TO_FKeyMap_Rel", {"KeyMap", "Attribute"}},
    {"DR_TO_ForeignKey_Rel", {"DataResource", "Key"}},
    {"KeyMap_TO_ForeignKey", {"KeyMap", "Key"}},
    {"PrimK_TO_ForeignK", {"Key", "Key"}},
    {"Process_TO_DR", {"Process", "DataResource"}},
    {"Process_TO_BV", {"Process", "BusinessView"}},
    {"BV_TO_Input_DR", {"BusinessView", "DataResource"}},
    {"BV_TO_Output_DR", {"BusinessView", "DataResource"}},
    {"BV_TO_ChildBV", {"BusinessView", "BusinessView"}},
    {"BV_TO_Map", {"map", "BusinessView"}},
    {"Attr_TO_MapIn_Rel", {"map", "Attribute"}},
    {"Attr_TO_MapOut_Rel", {"map", "Attribute"}},
};

// Rows whose values do not tell them apart (every key map of a key's
// first column looks the same) are named by their owner too: the row at
// the other end of these relations.
const std::map<std::string, std::pair<std::string, std::string>> kOwnerOf = {
    {"KeyMap_TO_PrimaryKey", {"KeyMap", "Key"}},
    {"KeyMap_TO_ForeignKey", {"KeyMap", "Key"}},
};

KXSTRING qualified(const std::string& table) { return kx::fromUtf8("ZEL." + table); }

const std::string kNull = "\x01";  // a NULL value

bool looksLikeTimestamp(const std::string& v) {
  // "2024-05-01 12:00:00" with or without fractions
  if (v.size() < 19) return false;
  for (size_t i = 0; i < 19; ++i) {
    const char c = v[i];
    const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (i == 4 || i == 7) {
      if (c != '-') return false;
    } else if (i == 10) {
      if (c != ' ' && c != 'T') return false;
    } else if (i == 13 || i == 16) {
      if (c != ':') return false;
    } else if (!digit) {
      return false;
    }
  }
  return true;
}

}  // namespace

KXRC countRows(Reporter& out) {
  for (const char* table : kWritten) {
    KXOdbcCursor cursor;
    cursor.setConnection(KXOdbc::getConnection(0));
    KXRC rc = cursor.prepare(L"SELECT count(*) FROM " + qualified(table));
    SQLBIGINT n = 0;
    SQLLEN indicator = 0;
    if (rc.ok()) rc = cursor.bindCol(1, SQL_C_SBIGINT, &n, 0, &indicator);
    if (rc.ok() && cursor.fetch(rc) != 1 && rc.ok())
      rc = kx::makeError(1, KXRC::KindNone, L"bench", L"countRows", {kx::fromUtf8(table)});
    if (!rc.ok()) return rc;
    out.rows(table, n);
  }
  return KXRC();
}

namespace {

uint64_t fnv1a(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string hex(uint64_t h) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Reads a table row by row into `each`; its column names (lower case)
// into `columns`.
template <typename Each>
KXRC streamTable(const std::string& name, std::vector<std::string>& columns, Each each) {
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  KXRC rc = cursor.prepare(L"SELECT * FROM " + qualified(name));
  if (rc.ok()) rc = cursor.execute();
  if (!rc.ok()) return rc.addContext(kx::fromUtf8("bench: reading " + name));
  SQLSMALLINT count = 0;
  SQLNumResultCols(cursor.hstmt, &count);
  columns.clear();
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR label[256] = {};
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeCol(cursor.hstmt, c, label, sizeof label, &length, &type, &size, &digits,
                   &nullable);
    std::string text(reinterpret_cast<char*>(label));
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    columns.push_back(text);
  }
  std::vector<std::string> row;
  for (;;) {
    const int32_t got = cursor.fetch(rc);
    if (got == 0) break;
    row.clear();
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
      std::string value;
      bool isNull = false;
      for (;;) {
        char buffer[4096];
        SQLLEN indicator = 0;
        const SQLRETURN r =
            cursor.getData(c, SQL_C_CHAR, buffer, sizeof buffer, &indicator, L"bench", rc);
        if (r == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(r)) return rc;
        if (indicator == SQL_NULL_DATA) {
          isNull = true;
          break;
        }
        if (r == SQL_SUCCESS_WITH_INFO) {
          value.append(buffer, sizeof buffer - 1);
          continue;
        }
        value.append(buffer);
        break;
      }
      row.push_back(isNull ? kNull : value);
    }
    each(row);
  }
  return rc;
}

}  // namespace

// Each row becomes a line: an object row its table and values without id
// and time stamps; a relationship row its name and the lines of the rows
// its ends point at, a long text or binary value the line of its owner.
// Ends are named by the hash of their row's line, so that two databases
// whose ids differ give the same lines. With `show` empty every line's hash
// is reported; else the lines whose hash `show` holds, with the rows their
// ends point at written out.
int dumpRows(Reporter& out, const std::set<std::string>& show) {
  KXRC rc = connect();
  if (!rc.ok()) {
    out.error(describe(rc));
    return 1;
  }
  const bool showing = !show.empty();
  // A row that points at no row, or a relation whose ends the check does
  // not know, would compare equal on both sides: the dump fails instead.
  long broken = 0;
  std::string firstBroken;
  auto emit = [&](const std::string& line, const std::string& readable) {
    if (line.find("{ missing row") != std::string::npos ||
        line.find("(unknown to the check)") != std::string::npos) {
      if (broken++ == 0) firstBroken = line;
    }
    const std::string h = hex(fnv1a(line));
    if (!showing)
      out.hash(h);
    else if (show.count(h))
      out.line(h + " " + readable);
  };
  auto plainValue = [](const std::string& v) {
    if (v == kNull) return std::string("NULL");
    if (looksLikeTimestamp(v)) return std::string("<time>");
    return "'" + v + "'";
  };
  // table -> id -> the hash of its row's line (and, when showing, the line).
  std::map<std::string, std::unordered_map<std::string, std::string>> keys, texts;
  // A relation's end: in the table the relation names, else in any table
  // (for the long texts' owners); an id found nowhere is named missing.
  auto end = [&](const std::string* table, const std::string& id, bool readable) {
    std::string found;
    for (const auto& [name, ids] : keys) {
      if (table != nullptr && name != *table) continue;
      const auto r = ids.find(id);
      if (r == ids.end()) continue;
      found += (found.empty() ? "" : " | ") + (readable ? texts[name][id] : r->second);
    }
    return found.empty() ? "{ missing row " + id + " }" : found;
  };
  std::vector<std::string> columns;
  // row id -> the ids of its owners, per table of such rows.
  std::map<std::string, std::unordered_map<std::string, std::vector<std::string>>> owners;
  std::map<std::string, std::string> ownerTable;
  rc = streamTable("RELATIONSHIP", columns, [&](const std::vector<std::string>& row) {
    const auto owned = kOwnerOf.find(row[0]);
    if (owned == kOwnerOf.end()) return;
    owners[owned->second.first][row[1]].push_back(row[2]);
    ownerTable[owned->second.first] = owned->second.second;
  });
  for (const char* name : kAll) {
    if (!rc.ok()) break;
    const std::string table = name;
    if (table == "ZELSTRINGS" || table == "BINARYDATA" || table == "RELATIONSHIP") continue;
    rc = streamTable(table, columns, [&](const std::vector<std::string>& row) {
      const auto at = std::find(columns.begin(), columns.end(), "zelid");
      const size_t idColumn =
          at == columns.end() ? columns.size() : static_cast<size_t>(at - columns.begin());
      std::string text = table + "{";
      for (size_t c = 0; c < row.size(); ++c)
        if (c != idColumn) text += " " + columns[c] + "=" + plainValue(row[c]);
      const auto owned = owners.find(table);
      if (owned != owners.end() && idColumn != columns.size()) {
        const auto of = owned->second.find(row[idColumn]);
        if (of != owned->second.end())
          for (const std::string& owner : of->second)
            text += " of " + end(&ownerTable[table], owner, false);
      }
      text += " }";
      emit(text, text);
      if (idColumn == columns.size()) return;
      const std::string h = hex(fnv1a(text));
      keys[table][row[idColumn]] = table + "#" + h;
      if (showing) texts[table][row[idColumn]] = text;
    });
    if (!rc.ok()) {
      out.error(describe(rc));
      return 1;
    }
  }
  rc = streamTable("RELATIONSHIP", columns, [&](const std::vector<std::string>& row) {
    const auto ends = kRelations.find(row[0]);
    if (ends == kRelations.end()) {
      const std::string l =
          "RELATIONSHIP " + row[0] + " (unknown to the check) " + row[1] + " -> " + row[2];
      emit(l, l);
      return;
    }
    const std::string head = "RELATIONSHIP " + row[0] + " ";
    emit(head + end(&ends->second.first, row[1], false) + " -> " +
             end(&ends->second.second, row[2], false),
         showing ? head + end(&ends->second.first, row[1], true) + " -> " +
                       end(&ends->second.second, row[2], true)
                 : std::string());
  });
  for (const char* name : {"ZELSTRINGS", "BINARYDATA"}) {
    if (!rc.ok()) break;
    const std::string table = name;
    rc = streamTable(table, columns, [&](const std::vector<std::string>& row) {
      std::string values;
      for (size_t c = 0; c < row.size(); ++c)
        if (c != 1) values += " " + columns[c] + "=" + plainValue(row[c]);
      emit(table + " of " + end(nullptr, row[1], false) + values,
           showing ? table + " of " + end(nullptr, row[1], true) + values : std::string());
    });
  }
  if (!rc.ok()) {
    out.error(describe(rc));
    return 1;
  }
  if (broken > 0) {
    out.error(std::to_string(broken) + " rows name no row or an unknown relation, the first: " +
              firstBroken);
    return 1;
  }
  return 0;
}

}  // namespace bench

int bench::endWriting(bench::Reporter& out, const KXRC& rc, double seconds, long tables) {
  if (!rc.ok()) {
    out.error(describe(rc));
    return 1;
  }
  out.done(seconds, tables);
  const KXRC counted = countRows(out);
  if (!counted.ok()) {
    out.error(describe(counted));
    return 1;
  }
  return 0;
}
