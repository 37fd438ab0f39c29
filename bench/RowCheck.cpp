// What a run left in the control database: row counts, and for the rows
// check every row of every table in a form that two databases filled the
// same way share: time stamps become one mark, and an id that points at a
// row (a relationship's ends, a long text's owner) becomes that row's
// values.
#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "dbaccess/KXOdbc.h"

namespace bench {

namespace {

// The tables the runs write.
const char* const kWritten[] = {"inforesource", "DataResource", "Attribute", "Key",
                                "KeyMap",       "RELATIONSHIP", "ZELSTRINGS", "BINARYDATA"};

// Every table of the schema; the others must stay as the setup left them.
const char* const kAll[] = {"configuration", "ZELSTRINGS",    "BINARYDATA", "RELATIONSHIP",
                            "DataResource",  "Attribute",     "Key",        "KeyMap",
                            "inforesource",  "FindAttrRYX",   "AgentSite",  "UserFunction",
                            "PROGTYPE",      "ProgParm",      "ProgFunc2",  "UDPGROUP",
                            "KXUser",        "SecurityGroup", "BusinessView", "map",
                            "edition",       "logmsgs",       "statistics"};

// The tables of the two ends of each relation the runs write.
const std::map<std::string, std::pair<std::string, std::string>> kRelations = {
    {"IR_TO_DR_Rel", {"inforesource", "DataResource"}},
    {"DR_TO_Attr_Rel", {"DataResource", "Attribute"}},
    {"DR_TO_PrimaryKey_Rel", {"DataResource", "Key"}},
    {"Attr_TO_PKeyMap_Rel", {"KeyMap", "Attribute"}},
    {"KeyMap_TO_PrimaryKey", {"KeyMap", "Key"}},
};

KXSTRING qualified(const std::string& table) { return kx::fromUtf8("ZEL." + table); }

struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;  // "\x01" stands for NULL
};

const std::string kNull = "\x01";

KXRC readTable(const std::string& name, Table& out) {
  KXOdbcCursor cursor;
  cursor.setConnection(KXOdbc::getConnection(0));
  KXRC rc = cursor.prepare(L"SELECT * FROM " + qualified(name));
  if (rc.ok()) rc = cursor.execute();
  if (!rc.ok()) return rc.addContext(kx::fromUtf8("bench: reading " + name));
  SQLSMALLINT count = 0;
  SQLNumResultCols(cursor.hstmt, &count);
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR label[256] = {};
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeCol(cursor.hstmt, c, label, sizeof label, &length, &type, &size, &digits,
                   &nullable);
    std::string text(reinterpret_cast<char*>(label));
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    out.columns.push_back(text);
  }
  for (;;) {
    const int32_t got = cursor.fetch(rc);
    if (got == 0) break;
    std::vector<std::string> row;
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
    out.rows.push_back(std::move(row));
  }
  return rc;
}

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

int dumpRows(Reporter& out) {
  KXRC rc = connect();
  if (!rc.ok()) {
    out.error(describe(rc));
    return 1;
  }
  std::map<std::string, Table> tables;
  for (const char* name : kAll) {
    rc = readTable(name, tables[name]);
    if (!rc.ok()) {
      out.error(describe(rc));
      return 1;
    }
  }

  // An object row as its values without id and time stamps; ids that point
  // at another row become that row's text.
  auto plainValue = [](const std::string& v) {
    if (v == kNull) return std::string("NULL");
    if (looksLikeTimestamp(v)) return std::string("<time>");
    return "'" + v + "'";
  };
  std::map<std::string, std::map<std::string, std::string>> labels;  // table -> id -> text
  for (const auto& [name, t] : tables) {
    const auto at = std::find(t.columns.begin(), t.columns.end(), "zelid");
    if (at == t.columns.end() || name == "ZELSTRINGS" || name == "BINARYDATA") continue;
    const size_t idColumn = static_cast<size_t>(at - t.columns.begin());
    for (const auto& row : t.rows) {
      std::string text = name + "{";
      for (size_t c = 0; c < row.size(); ++c)
        if (c != idColumn) text += " " + t.columns[c] + "=" + plainValue(row[c]);
      labels[name][row[idColumn]] = text + " }";
    }
  }
  auto label = [&](const std::string& table, const std::string& id) {
    const auto t = labels.find(table);
    if (t != labels.end()) {
      const auto r = t->second.find(id);
      if (r != t->second.end()) return r->second;
    }
    return table + "{ missing row " + id + " }";
  };
  // Ids found in any object table: the owners a long text may have.
  auto anyLabel = [&](const std::string& id) {
    std::string text;
    for (const auto& [table, rows] : labels)
      if (rows.count(id)) text += (text.empty() ? "" : " | ") + rows.at(id);
    return text.empty() ? "{ missing row " + id + " }" : text;
  };

  for (const auto& [table, rows] : labels)
    for (const auto& [id, text] : rows) out.line(text);
  for (const auto& row : tables["RELATIONSHIP"].rows) {
    const std::string& relation = row[0];
    const auto ends = kRelations.find(relation);
    if (ends == kRelations.end()) {
      out.line("RELATIONSHIP " + relation + " (unknown to the check) " + anyLabel(row[1]) +
               " -> " + anyLabel(row[2]));
      continue;
    }
    out.line("RELATIONSHIP " + relation + " " + label(ends->second.first, row[1]) + " -> " +
             label(ends->second.second, row[2]));
  }
  for (const char* name : {"ZELSTRINGS", "BINARYDATA"}) {
    const Table& t = tables[name];
    for (const auto& row : t.rows) {
      std::string text = std::string(name) + " of " + anyLabel(row[1]);
      for (size_t c = 0; c < row.size(); ++c)
        if (c != 1) text += " " + t.columns[c] + "=" + plainValue(row[c]);
      out.line(text);
    }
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
