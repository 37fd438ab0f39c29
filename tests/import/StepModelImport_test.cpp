// The step model imported through the program on both engines, from a tag
// file in the layout the export writes: a subject area with a process, its
// tables, steps with a stored statement, aliases, databases, source and
// target tables, correlations, column maps, attribute links, schedules of
// every kind, cascades of the process and of a step, a star schema and an
// OLAP cube. The rows are checked, the maps that the checkpoint generates
// for a step without maps too, and a second import of the same file leaves
// the same rows.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "BuilderRunSupport.h"
#include "tag/PROGMAIN.h"

using namespace importtest;

namespace {

// Tag text as the export writes it: one key or property per line.
class ModelText {
 public:
  ModelText& object(const std::string& type, const std::vector<std::string>& lines) {
    text_ += ":COMMENT.------------------------------\n:ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(" +
             type + ")\n:INSTANCE.\n";
    for (const std::string& l : lines) text_ += "    " + l + "\n";
    text_ += ":COMMENT.------------------------------\n";
    return *this;
  }
  ModelText& rel(const std::string& st, const std::string& sk, const std::string& tt,
                 const std::string& tk, const std::string& kind = "CONTAIN") {
    text_ += ":ACTION.RELATION(ADD)\n:RELTYPE.TYPE(" + kind + ") SOURCETYPE(" + st +
             ") TARGETYPE(" + tt + ")\n:INSTANCE.\n    SOURCEKEY(" + sk + " )\n    TARGETKEY(" +
             tk + " )\n:COMMENT.------------------------------\n";
    return *this;
  }
  // A relation object of the owner (its key lines), its relation from the
  // owner, and the relation from it to the target.
  ModelText& via(const std::string& ownerType, const std::string& owner,
                 const std::string& keyword, const std::string& targetType,
                 const std::string& target, const std::string& kind = "CONTAIN") {
    object(keyword, {owner});
    rel(ownerType, owner, keyword, owner, kind);
    return rel(keyword, owner, targetType, target, kind);
  }
  ModelText& checkpoint() {
    text_ += ":COMMIT.CHKPID(" + std::to_string(next_ += 10) + ")\n";
    return *this;
  }
  std::string str() const { return ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n" +
                                    text_ + ":COMMENT. End of Tag file\n"; }

 private:
  std::string text_;
  int next_ = 0;
};

const std::string kDb = "NAME(Shop)";
std::string tableKey(const std::string& t) { return "DBNAME(Shop) OWNER(SALES) TABLES(" + t + ")"; }
std::string columnKey(const std::string& t, const std::string& c) {
  return tableKey(t) + " COLUMNS(" + c + ")";
}
const std::string kProcess = "NAME(Load'('1')')";
const std::string kArea = "NAME(Sales area)";
const std::string kStep1 = "NAME(Step'('1')')";
const std::string kStep2 = "NAME(Step2)";
const char kStatement[] = "SELECT 1\nFROM X\0Y";  // the stored block, bytes as they are

// A schedule of each kind, as the export writes it: kind, interval count,
// dates and days in the month that the kind allows.
struct Schedule {
  int kind;
  int interval;
  int dates;
  int days;
};
const Schedule kSchedules[] = {{1, 0, 0, 0},  {2, 6, 0, 0},  {3, 2, 0, 0},  {4, 1, 0, 0},
                               {5, 0, 0, 0},  {6, 1, 0, 0},  {7, 0, 0, 0},  {8, 0, 0, 0},
                               {9, 0, 0, 0},  {10, 3, 15, 0}, {11, 2, 0, 5}, {12, 30, 0, 0}};

std::string scheduleKey(const std::string& name, int kind) {
  return "NAME(" + name + ") SCHTYPE(" + std::to_string(kind) +
         ") SCHTIME(2002-05-07-09:05:00.000000)";
}

void schedule(ModelText& t, const std::string& ownerType, const std::string& owner,
              const std::string& name, const Schedule& s) {
  t.object("ZELSCHED",
           {"NAME(" + name + ")", "SCHTYPE(" + std::to_string(s.kind) + ")", "SCHDAYOW(" +
            std::string(s.kind == 4 ? "2" : "0") + ")", "SCHYEAR(2002)", "SCHMONOY(05)",
            "SCHDAYOM(07)", "SCHHOUR(09)", "SCHMIN(05)", "SCHSEC(00)",
            "SCHTIME(2002-05-07-09:05:00.000000)", "SCHFTYPE(" + std::to_string(s.interval) + ")",
            "SCHDATES(" + std::to_string(s.dates) + ")", "SCHDAYS(" + std::to_string(s.days) + ")",
            "SCHENDDY(31)", "SCHENDMN(12)", "SCHENDYR(2005)"});
  t.rel(ownerType, owner, "ZELSCHED", scheduleKey(name, s.kind));
}

void table(ModelText& t, const std::string& name, const std::vector<std::string>& columns) {
  // Persistent: a step with schedules needs a persistent target.
  t.object("TABLES", {tableKey(name), "NAME(SALES." + name + ")", "ZELDRATN(Y)", "TBLISBIN(N)",
                      "TBLFTYPE(1)", "ZELCREGN(Y)"});
  t.rel("DATABASE", kDb, "TABLES", tableKey(name));
  int pos = 1;
  for (const std::string& c : columns) {
    t.object("COLUMN", {columnKey(name, c), "NAME(" + c + ")", "DATATYPE(INTEGER)",
                        "NATIVEDT(INTEGER)", "LENGTH(10)", "POSNO(" + std::to_string(pos++) + ")"});
    t.rel("TABLES", tableKey(name), "COLUMN", columnKey(name, c));
  }
}

// A column map of step 1 with its columns and, optionally, its correlation.
void columnMap(ModelText& t, int seq, const std::vector<std::string>& props,
               const std::string& input, const std::string& output, bool correlated) {
  const std::string key = "MAPBVNAM(Step'('1')') MAPSEQNO(" + std::to_string(seq) + ")";
  std::vector<std::string> lines = {"NAME(M" + std::to_string(seq) + ")", "MAPBVNAM(Step'('1')')",
                                    "MAPSEQNO(" + std::to_string(seq) + ")"};
  lines.insert(lines.end(), props.begin(), props.end());
  t.object("ZELBVMAP", lines);
  t.rel("ZELSAVU", kStep1, "ZELBVMAP", key);
  if (!input.empty()) t.via("ZELBVMAP", key, "MAPINCOL", "COLUMN", input);
  t.via("ZELBVMAP", key, "MAPOTCOL", "COLUMN", output);
  if (correlated) t.rel("ZELBVMAP", key, "CORRELNM", "KEYID(0000000501)", "LINK");
}

void attributeLink(ModelText& t, const std::string& ownerType, const std::string& owner,
                   const std::string& id, const std::string& first, const std::string& second) {
  const std::string key = "ATLDIRID(" + id + ")";
  t.object("ZELATLNK", {"NAME(J" + id.substr(8) + ")", "ATLTYPE(0)", key, "ATLOPRX(=)"});
  t.rel(ownerType, owner, "ZELATLNK", key);
  t.via("ZELATLNK", key, "ATLATTR1", "COLUMN", first, "LINK");
  t.via("ZELATLNK", key, "ATLATTR2", "COLUMN", second, "LINK");
}

std::string modelFile() {
  ModelText t;
  t.object("INFOGRPS", {kArea, "SHRTDESC(the area)", "CONTACT(ann)"})
      .object("ZELSCGRP", {"NAME(G1)"})
      .rel("INFOGRPS", kArea, "ZELSCGRP", "NAME(G1)")
      .checkpoint()
      .object("PROCESS", {kProcess, "SHRTDESC(loading)", "CONTACT(bob)", "PRCTYPE(1)"})
      .rel("INFOGRPS", kArea, "PROCESS", kProcess)
      .rel("PROCESS", kProcess, "ZELSCGRP", "NAME(G1)", "LINK")
      .object("DATABASE",
              {kDb, "DBTYPE(1)", "DBETYPE(1)", "ISWH(Y)", "USEODBC(N)", "CODEPAGE(0)"})
      .checkpoint();
  table(t, "ORDERS", {"ID", "AMOUNT"});
  table(t, "TOTALS", {"ID", "TOTAL"});
  table(t, "DAILY", {"ID", "DAY", "TOTAL"});
  table(t, "DIM", {"ID", "LABEL"});
  t.checkpoint();
  for (const char* name : {"ORDERS", "TOTALS", "DAILY"})
    t.rel("PROCESS", kProcess, "TABLES", tableKey(name), "LINK");

  // Step 1: every kind of part.
  t.object("ZELSAVU", {kStep1, "SHRTDESC(first step)", "ZELCMPOS(N)", "ZELRQSCH(N)",
                       "ZELCONTA(carl)", "ZELRTRYI(5)", "ZELRTRYC(2)", "ZELSELGN(N)",
                       "ZELSELST(SELECT SUM'('AMOUNT')' FROM SALES.ORDERS)", "ZELEXPOP(N)",
                       "ZELBVTYP(2)", "ZELSQLW(0)", "ZELDIST(N)", "ZELGROUP(Y)", "ZELAVING(N)",
                       "ZELRQDAT(0)", "ZELCOMIT(N)", "ZELCROWS(0)", "HASSCHED(Y)", "MULTDRFL(N)",
                       "ZELSQLFR(FROM SALES.ORDERS)",
                       "ZELSQLEN(" + std::to_string(sizeof kStatement - 1) + ")", "ZELSQL(1)"});
  t.rel("PROCESS", kProcess, "ZELSAVU", kStep1);
  t.object("ZELBVALI", {"NAME(Alias'('1')')", "SHRTDESC(an alias)"});
  t.rel("ZELSAVU", kStep1, "ZELBVALI", "NAME(Alias'('1')')");
  t.rel("ZELSAVU", kStep1, "BVTARIR", kStep1).rel("BVTARIR", kStep1, "DATABASE", kDb);
  t.rel("ZELSAVU", kStep1, "BVSRCIR", kStep1).rel("BVSRCIR", kStep1, "DATABASE", kDb);
  t.via("ZELSAVU", kStep1, "BVOUTTBL", "TABLES", tableKey("TOTALS"));
  t.via("ZELSAVU", kStep1, "BVINPTBL", "TABLES", tableKey("ORDERS"));
  t.object("CORRELNM", {"NAME(O'('1')')", "KEYID(0000000501)"});
  t.rel("CORRELNM", "KEYID(0000000501)", "TABLES", tableKey("ORDERS"));
  t.rel("CORRELNM", "KEYID(0000000501)", "ZELSAVU", kStep1);
  columnMap(t, 1, {"MAPTYPE(2)", "ATTR1FLG(0)", "ATTR2FLG(0)", "ATTRCREL(O'('1')')"},
            columnKey("ORDERS", "ID"), columnKey("TOTALS", "ID"), true);
  columnMap(t, 2, {"MAPTYPE(1)", "MAPEXPR(SUM'('AMOUNT')')", "ATTR1FLG(0)", "ATTR2FLG(0)"}, "",
            columnKey("TOTALS", "TOTAL"), false);
  attributeLink(t, "ZELSAVU", kStep1, "0000000601", columnKey("ORDERS", "ID"),
                columnKey("TOTALS", "ID"));
  for (const Schedule& s : kSchedules)
    schedule(t, "ZELSAVU", kStep1, "S" + std::to_string(s.kind), s);
  t.checkpoint();

  // Step 2: a target table and no maps; the checkpoint makes its maps.
  t.object("ZELSAVU", {kStep2, "ZELCMPOS(N)", "ZELSELGN(Y)", "ZELBVTYP(2)", "MULTDRFL(N)"});
  t.rel("PROCESS", kProcess, "ZELSAVU", kStep2);
  t.via("ZELSAVU", kStep2, "BVOUTTBL", "TABLES", tableKey("DAILY"));
  t.via("ZELSAVU", kStep2, "BVINPTBL", "TABLES", tableKey("TOTALS"));
  t.checkpoint();

  // The process's schedule (unnamed: written under the process's name) and
  // cascades.
  schedule(t, "PROCESS", kProcess, "Load'('1')'", {3, 1, 0, 0});
  t.checkpoint();
  t.via("PROCESS", kProcess, "PRPOSTBV", "ZELSAVU", kStep2, "LINK").checkpoint();
  t.via("PROCESS", kProcess, "PRFAILBV", "ZELSAVU", kStep1, "LINK").checkpoint();
  t.via("ZELSAVU", kStep1, "BVPOSTBV", "ZELSAVU", kStep2).checkpoint();
  t.via("ZELSAVU", kStep2, "BVFAILBV", "ZELSAVU", kStep1).checkpoint();

  // A star schema with its tables and a link between them, and a cube.
  t.object("STARSCHM", {"NAME(Star)", "SHRTDESC(the star)", "HOSTDBNM(host'('1')')"});
  t.rel("STARSCHM", "NAME(Star)", "TABLES", tableKey("DIM"));
  t.rel("STARSCHM", "NAME(Star)", "TABLES", tableKey("TOTALS"));
  attributeLink(t, "STARSCHM", "NAME(Star)", "0000000602", columnKey("DIM", "ID"),
                columnKey("TOTALS", "ID"));
  t.object("OLAPCUBE", {"NAME(Cube)", "CONTACT(dan)"});
  t.rel("OLAPCUBE", "NAME(Cube)", "ZELSAVU", kStep1);
  t.checkpoint();
  return t.str();
}

class StepModelImportTest : public BuilderRunTest {
 protected:
  // The model's file and its side file in the work folder; imports it.
  int importModel(const std::string& name, std::string& rc) {
    writeText(file(name + ".1"), std::string(kStatement, sizeof kStatement - 1));
    return import(name, modelFile(), rc);
  }

  long long relations(const wchar_t* name) {
    return count(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                 L" WHERE relation_name = '" + name + L"'");
  }

  using Row = std::vector<std::pair<std::string, std::string>>;
  // The tables whose rows name other rows by id: the column that groups
  // the rows (a relation, a text) and the id columns.
  struct Linked {
    const wchar_t* table;
    const char* group;
    std::vector<std::string> ids;
  };
  static const std::vector<Linked>& linkedTables() {
    static const std::vector<Linked> tables = {
        {L"RELATIONSHIP", "relation_name", {"source_zelid", "target_zelid"}},
        {L"ZELSTRINGS", "name", {"zelid"}},
        {L"BINARYDATA", "name", {"zelid"}}};
    return tables;
  }
  // (table, group value, id column)
  using Side = std::tuple<std::string, std::string, std::string>;

  // Every row of the class tables, the relationship table and the long
  // texts and blocks, the times and writers left out.
  struct Snapshot {
    std::multiset<std::string> lines;                                  // class rows, no ids
    std::map<std::string, std::map<std::string, std::string>> names;  // table -> id -> label
    std::vector<std::pair<const Linked*, Row>> linked;
    // The tables that hold every id of a side.
    std::map<Side, std::set<std::string>> candidates;
  };
  static const std::vector<const wchar_t*>& classTables() {
    static const std::vector<const wchar_t*> tables = {
        L"Subject", L"Process", L"BusinessView", L"BVAlias", L"BVSchedule", L"map",
        L"attributelink", L"Correlation", L"StarSchema", L"OLAPCube", L"DataResource",
        L"Attribute", L"inforesource", L"SecurityGroup"};
    return tables;
  }
  // Ids are counted per table: each class table starts its count in a
  // range of its own, so that the table an id names is plain.
  void countInRangesOfTheirOwn() {
    long long start = 0;
    for (const wchar_t* t : classTables()) {
      start += 100000000;
      KXSTRING key = t;
      for (wchar_t& ch : key)
        if (ch >= L'A' && ch <= L'Z') ch = static_cast<wchar_t>(ch - L'A' + L'a');
      ASSERT_TRUE(exec(L"INSERT INTO " + table(L"ZELIDS") + L" (table_name, last_id) VALUES ('" +
                       key + L"', '" + kx::fromUtf8(std::to_string(10000000000LL + start).substr(1)) +
                       L"')")
                      .ok());
    }
    ASSERT_TRUE(connection()->commit().ok());
  }
  Snapshot snapshot() {
    Snapshot snap;
    for (const wchar_t* t : classTables()) {
      const std::string name = kx::toUtf8(t);
      for (const Row& row : rowsOf(t)) {
        std::string id, label, line = name;
        for (const auto& [h, v] : row) {
          if (h == "zelid") id = v;
          if (h == "name") label = v;
          if (h != "zelid") line += " " + h + "=" + v;
        }
        snap.names[name][id] = name + ":" + label;
        snap.lines.insert(line);
      }
    }
    std::map<Side, std::set<std::string>> held;
    for (const Linked& l : linkedTables()) {
      for (Row& row : rowsOf(l.table)) {
        for (const auto& [h, v] : row)
          if (std::find(l.ids.begin(), l.ids.end(), h) != l.ids.end())
            held[{kx::toUtf8(l.table), groupOf(l, row), h}].insert(v);
        snap.linked.emplace_back(&l, std::move(row));
      }
    }
    for (const auto& [side, ids] : held)
      for (const auto& named : snap.names) {
        const auto& table = named.first;
        const auto& byId = named.second;
        if (std::all_of(ids.begin(), ids.end(),
                        [&](const std::string& i) { return byId.count(i) != 0; }))
          snap.candidates[side].insert(table);
      }
    EXPECT_TRUE(connection()->rollback().ok());
    return snap;
  }
  static std::string groupOf(const Linked& l, const Row& row) {
    for (const auto& [h, v] : row)
      if (h == l.group) return v;
    return std::string();
  }

  // The rows of two snapshots as lines, each id replaced by the table and
  // name of the row it names. Ids are unique within a class table only: the
  // table of a side is the one that holds all its ids in both snapshots.
  static std::pair<std::multiset<std::string>, std::multiset<std::string>> comparable(
      const Snapshot& a, const Snapshot& b) {
    std::map<Side, std::string> owner;
    for (const auto& [side, tables] : a.candidates) {
      const auto other = b.candidates.find(side);
      std::vector<std::string> both;
      if (other != b.candidates.end())
        std::set_intersection(tables.begin(), tables.end(), other->second.begin(),
                              other->second.end(), std::back_inserter(both));
      EXPECT_EQ(both.size(), 1u) << std::get<0>(side) << " " << std::get<1>(side) << " "
                                 << std::get<2>(side);
      if (!both.empty()) owner[side] = both.front();
    }
    auto render = [&](const Snapshot& s) {
      std::multiset<std::string> out = s.lines;
      for (const auto& [l, row] : s.linked) {
        const std::string table = kx::toUtf8(l->table);
        std::string line = table;
        for (const auto& [h, v] : row) {
          std::string value = v;
          const auto o = owner.find({table, groupOf(*l, row), h});
          if (o != owner.end()) value = s.names.at(o->second).at(v);
          line += " " + h + "=" + value;
        }
        out.insert(line);
      }
      return out;
    };
    return {render(a), render(b)};
  }

  // The rows of a table, each value as its bytes; no times, no writers.
  std::vector<std::vector<std::pair<std::string, std::string>>> rowsOf(const wchar_t* t) {
    std::vector<std::vector<std::pair<std::string, std::string>>> rows;
    KXOdbcCursor cursor;
    cursor.setConnection(connection());
    KXRC rc = cursor.prepare(L"SELECT * FROM " + table(t));
    if (rc.ok()) rc = cursor.execute();
    EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(cursor.hstmt, &columns);
    std::vector<std::string> heads;
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
      SQLCHAR head[128] = {};
      SQLSMALLINT length = 0, type = 0, scale = 0, nullable = 0;
      SQLULEN size = 0;
      SQLDescribeCol(cursor.hstmt, c, head, sizeof head, &length, &type, &size, &scale,
                     &nullable);
      std::string h(reinterpret_cast<const char*>(head));
      std::transform(h.begin(), h.end(), h.begin(), ::tolower);
      const bool time = type == SQL_TYPE_TIMESTAMP || type == SQL_TIMESTAMP;
      heads.push_back(time || h == "update_ts" || h == "updated_by" ? "" : h);
    }
    while (SQL_SUCCEEDED(SQLFetch(cursor.hstmt))) {
      std::vector<std::pair<std::string, std::string>> row;
      for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        std::string value;
        char buf[512];
        SQLLEN ind = 0;
        while (SQL_SUCCEEDED(SQLGetData(cursor.hstmt, c, SQL_C_BINARY, buf, sizeof buf, &ind))) {
          if (ind == SQL_NULL_DATA) {
            value = "<null>";
            break;
          }
          const size_t got = ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > sizeof buf
                                 ? sizeof buf
                                 : static_cast<size_t>(ind);
          value.append(buf, got);
          if (got < sizeof buf) break;
        }
        if (!heads[c - 1].empty()) row.emplace_back(heads[c - 1], value);
      }
      rows.push_back(std::move(row));
    }
    (void)cursor.free();
    return rows;
  }
};

TEST_P(StepModelImportTest, ModelRowsAndASecondImport) {
  countInRangesOfTheirOwn();
  if (HasFatalFailure()) return;
  std::string rc;
  ASSERT_EQ(importModel("stepmodel", rc), 0) << rc << "\n" << log("stepmodel");

  // Objects by kind.
  struct Count {
    const wchar_t* table;
    long long rows;
  };
  for (const Count& c : {Count{L"Subject", 1}, Count{L"Process", 1}, Count{L"BusinessView", 2},
                         Count{L"BVAlias", 1}, Count{L"BVSchedule", 13}, Count{L"Correlation", 1},
                         Count{L"attributelink", 2}, Count{L"StarSchema", 1},
                         Count{L"OLAPCube", 1}})
    EXPECT_EQ(count(L"SELECT count(*) FROM " + table(c.table)), c.rows) << kx::toUtf8(c.table);

  // Links by relation name.
  struct Links {
    const wchar_t* relation;
    long long rows;
  };
  for (const Links& l : {
           Links{L"COLL_TO_Process", 1}, Links{L"COLL_TO_SG", 1}, Links{L"Process_TO_SG", 1},
           Links{L"Process_TO_DR", 3}, Links{L"Process_TO_BV", 2}, Links{L"BV_TO_BVAlias", 1},
           Links{L"BV_TO_TargetIR", 1}, Links{L"BV_TO_SourceIR", 1},
           Links{L"BV_TO_Output_DR", 2}, Links{L"BV_TO_Input_DR", 2},
           Links{L"BV_TO_Correlation", 1}, Links{L"DR_TO_Correlation", 1},
           Links{L"MAP_TO_Correlation", 1}, Links{L"Attr_TO_MapIn_Rel", 1},
           Links{L"BV_TO_AttLink_Rel", 1}, Links{L"StarSchema_TO_AttLnk", 1},
           Links{L"AttLink1_TO_Attr_Rel", 2}, Links{L"AttLink2_TO_Attr_Rel", 2},
           Links{L"BV_TO_Schedule", 12}, Links{L"Process_TO_BVSchedul", 1},
           Links{L"Process_TO_BVPOSTCAS", 1}, Links{L"BV_POSTCASCADE_TO_BV", 1},
           Links{L"BV_POSTCAS_TO_BVFAIL", 1}, Links{L"StarSchema_TO_DR", 2},
           Links{L"BV_TO_OLAPCube", 1}})
    EXPECT_EQ(relations(l.relation), l.rows) << kx::toUtf8(l.relation);
  // The process starts step 2 after success, step 1 after a failure.
  EXPECT_EQ(relations(L"Process_TO_BVPOSTCAF"), 1);
  EXPECT_EQ(links(L"Process_TO_BVPOSTCAS", L"Process", L"Load(1)", L"BusinessView", L"Step2"), 1);
  EXPECT_EQ(links(L"BV_POSTCASCADE_TO_BV", L"BusinessView", L"Step(1)", L"BusinessView",
                  L"Step2"),
            1);

  // Step 1's two maps and the maps the checkpoint made for step 2, one per
  // column of its target table.
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"map") + L" WHERE BVName = 'Step(1)'"), 2);
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"map") + L" WHERE BVName = 'Step2'"), 3);
  EXPECT_EQ(relations(L"Attr_TO_MapOut_Rel"), 5);

  // Values that travel quoted or as side files.
  EXPECT_EQ(text(L"SELECT contact FROM " + table(L"Subject")), "ann");
  EXPECT_EQ(text(L"SELECT correlationName FROM " + table(L"Correlation")), "O(1)");
  EXPECT_EQ(text(L"SELECT hostdbname FROM " + table(L"StarSchema")), "host(1)");
  EXPECT_EQ(text(L"SELECT name FROM " + table(L"BVAlias")), "Alias(1)");
  EXPECT_EQ(text(L"SELECT s.text FROM " + table(L"ZELSTRINGS") + L" s, " + table(L"map") +
                 L" m WHERE s.zelid = m.zelid AND s.name = 'MAPexpression'"),
            "SUM(AMOUNT)");
  EXPECT_EQ(count(L"SELECT count(*) FROM " + table(L"BVSchedule") +
                  L" WHERE year = 102 AND monthOfYear = 5 AND dayOfMonth IN (1, 7)"),
            13);

  // The stored statement holds the side file's bytes.
  std::vector<std::string> blocks;
  for (const Row& row : rowsOf(L"BINARYDATA"))
    for (const auto& [h, v] : row)
      if (h == "data") blocks.push_back(v);
  EXPECT_TRUE(connection()->rollback().ok());
  EXPECT_EQ(blocks, std::vector<std::string>{std::string(kStatement, sizeof kStatement - 1)});

  const Snapshot before = snapshot();
  ASSERT_EQ(importModel("stepmodel2", rc), 0) << rc << "\n" << log("stepmodel2");
  const auto [first, second] = comparable(before, snapshot());
  std::vector<std::string> onlyFirst, onlySecond;
  std::set_difference(first.begin(), first.end(), second.begin(), second.end(),
                      std::back_inserter(onlyFirst));
  std::set_difference(second.begin(), second.end(), first.begin(), first.end(),
                      std::back_inserter(onlySecond));
  std::string diff;
  for (const std::string& l : onlyFirst) diff += "- " + l + "\n";
  for (const std::string& l : onlySecond) diff += "+ " + l + "\n";
  EXPECT_EQ(diff, "");
}

ZEL_DB_TEST_SUITE(StepModelImportTest);

}  // namespace
