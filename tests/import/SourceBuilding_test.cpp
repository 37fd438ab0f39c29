// The import program on databases, tables, columns, primary and foreign
// keys and key maps, in the layout the export writes, on both engines: what
// the control database holds afterwards, updates by a second file, the SAP
// side file, and the refusals of relations that cannot be carried out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ImportRunSupport.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPFKEY.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPKMAP.h"
#include "metadata/sources/DDDPPKEY.h"
#include "support/SocketFile.h"
#include "support/db/ControlDb.h"
#include "tag/PROGMAIN.h"

using importtest::TagText;

namespace {

std::string buildDir() {
  const char* env = std::getenv("ZEL_BINARY_DIR");
  return env ? env : ZEL_BINARY_DIR;
}

// Tag text of the sources, as the export writes it.
struct Src {
  TagText t;
  static std::string keyLines(const std::string& keys) {
    std::string out;
    size_t start = 0;
    // keys: "A(x) B(y)" -> one line each
    while (start < keys.size()) {
      size_t end = keys.find(") ", start);
      if (end == std::string::npos) end = keys.size() - 1;
      out += "    " + keys.substr(start, end + 1 - start) + "\n";
      start = end + 2;
    }
    return out;
  }
  Src& object(const std::string& type, const std::string& keys, const std::string& props = "") {
    t.raw(":COMMENT.------------------------------\n:ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(" + type +
          ")\n:INSTANCE.\n" + keyLines(keys) + keyLines(props));
    return *this;
  }
  Src& rel(const std::string& st, const std::string& sk, const std::string& tt,
           const std::string& tk, const std::string& kind = "CONTAIN") {
    t.raw(":COMMENT.------------------------------\n:ACTION.RELATION(ADD)\n:RELTYPE.TYPE(" + kind +
          ") SOURCETYPE(" + st + ") TARGETYPE(" + tt + ")\n:INSTANCE.\n    SOURCEKEY(" + sk +
          " )\n    TARGETKEY(" + tk + " )\n");
    return *this;
  }
  Src& checkpoint(int n) {
    t.raw(":COMMIT.CHKPID(" + std::to_string(n) + ")\n");
    return *this;
  }
  // A key map between a primary-key column and (optionally) a foreign-key
  // column, owned by the key of type `ownerType` and key `owner`.
  Src& keyMap(const std::string& id, int seq, const std::string& pcol, const std::string& fcol,
              const std::string& ownerType, const std::string& owner) {
    const std::string m = "MAPID(" + id + ")";
    object("ZELKYMAP", m, "NAME(MAP" + id + ") MAPSEQNO(" + std::to_string(seq) + ")");
    const std::pair<const char*, std::string> sides[] = {{"MAPPCOL", pcol}, {"MAPFCOL", fcol}};
    for (const auto& [kw, col] : sides) {
      if (col.empty()) continue;
      object(kw, m);
      rel(kw, m, "COLUMN", col);
      rel("ZELKYMAP", m, kw, m);
    }
    return rel(ownerType, owner, "ZELKYMAP", m);
  }
  std::string str() const { return t.str(); }
};

const std::string kSourcesDb = "NAME(Shop) DBNAME(SHOPDB)";
std::string sourcesTableKey(const std::string& table) {
  return "DBNAME(Shop) OWNER(SALES) TABLES(" + table + ")";
}
std::string sourcesColumnKey(const std::string& table, const std::string& column) {
  return sourcesTableKey(table) + " COLUMNS(" + column + ")";
}

// The database and a table with its columns, linked as the export does.
Src& addDatabase(Src& s, const std::string& props = "") {
  return s.object("DATABASE", kSourcesDb, "DBTYPE(1) DBETYPE(1) ISWH(N) USEODBC(N) CODEPAGE(0) " + props)
      .checkpoint(10);
}
// A column is "NAME" or "NAME|key", where the key's COLUMNS value differs
// from the exported NAME (parentheses are quoted only in NAME).
Src& addTable(Src& s, const std::string& tableName, const std::vector<std::string>& columns,
           const std::string& props = "") {
  s.object("TABLES", sourcesTableKey(tableName), "TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y) " + props)
      .rel("DATABASE", kSourcesDb, "TABLES", sourcesTableKey(tableName));
  int pos = 1;
  for (const std::string& c : columns) {
    const size_t bar = c.find('|');
    const std::string name = c.substr(0, bar);
    const std::string keyName = bar == std::string::npos ? name : c.substr(bar + 1);
    s.object("COLUMN", sourcesColumnKey(tableName, keyName),
             "NAME(" + name + ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(" + std::to_string(pos++) + ")")
        .rel("TABLES", sourcesTableKey(tableName), "COLUMN", sourcesColumnKey(tableName, keyName));
  }
  return s;
}

class SourcesImportTest : public zeltest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    db().installation().writeFile(
        "bin/prvoxolv.str",
        importtest::readText(zeltest::sourceDir() + "/install/text/prvoxolv.str"));
    work_ = db().installation().path("work");
    std::filesystem::create_directories(work_);
  }

  std::string file(const std::string& name) const { return work_ + "/" + name; }

  // Runs the installed import program on the text; returns the message
  // number of the feedback file's RC line (0 on success).
  int import(const std::string& name, const std::string& text) {
    importtest::writeText(file(name), text);
    const std::string fb = file(name + ".fb");
    std::string out;
    const int status = zeltest::runCommand(
        {buildDir() + "/ZEL2IMP2", file(name), work_, db().dsn(), db().user(), db().password(),
         "prefix=" + db().prefix(), "feedback=" + fb},
        {}, out);
    // Reads of this process start after the run's commit.
    EXPECT_TRUE(connection()->rollback().ok());
    for (const std::string& l : importtest::linesOf(importtest::readText(fb)))
      if (l.rfind(":RC.", 0) == 0) {
        const int code = std::stoi(l.substr(4));
        EXPECT_EQ(status, program_exit_status(code)) << out;
        return code;
      }
    ADD_FAILURE() << "no feedback file: " << out;
    return -1;
  }

  std::string log(const std::string& name) const {
    return importtest::readText(file(std::filesystem::path(name).stem().string() + ".log"));
  }

  // The table as the control database holds it now.
  std::unique_ptr<DataResource> loadTable(const std::string& name) {
    auto t = std::make_unique<DataResource>();
    const KXRC rc = t->retrieve(L"Shop", L"SALES." + kx::fromUtf8(name));
    EXPECT_TRUE(rc.ok()) << name << ": " << zeltest::describe(rc);
    return rc.ok() ? std::move(t) : nullptr;
  }

  // Names of the columns of a key's key maps in order: "PCOL>FCOL" each.
  std::vector<std::string> keyMapColumns(DIRBase& key) {
    std::vector<std::string> out;
    KeyMap map;
    KXRC rc = map.listFirstByRef(&key);
    while (rc.ok()) {
      std::string line;
      for (KeyMap::Collection c : {KeyMap::AttrToPKeyMap, KeyMap::AttrToFKeyMap}) {
        KXRC r;
        DIRBase* col = map.collection(c)->getFirstBase(r);
        EXPECT_TRUE(r.ok()) << zeltest::describe(r);
        if (!line.empty() || c == KeyMap::AttrToFKeyMap) line += ">";
        if (col != nullptr) line += kx::toUtf8(static_cast<Attribute*>(col)->getName());
      }
      out.push_back(line);
      rc = map.listNext();
    }
    EXPECT_TRUE(DIRBase::isNotFound(rc)) << zeltest::describe(rc);
    return out;
  }

  long long count(const KXSTRING& tableName) {
    return queryInt(L"SELECT count(*) FROM " + table(tableName));
  }

  std::string work_;
};

// Two tables with columns, a primary key each, and a foreign key from
// ORDERS to CUSTOMERS written after both tables, as the export's end pass
// writes it; ORDERS comes first, so its foreign key waits for the table it
// refers to.
Src shopFile() {
  Src s;
  addDatabase(s);
  addTable(s, "ORDERS", {"ORDER_ID", "CUST_ID", "TOTAL'('X')'"}, "TBLNAMSP(TS1 INDEX IN IX1) NAMINDEX(IX1)");
  s.object("ZELPKEY", "KEYID(0000000001)", "NAME(PK_ORDERS)")
      .keyMap("11", 1, sourcesColumnKey("ORDERS", "ORDER_ID"), "", "ZELPKEY", "KEYID(0000000001)")
      .rel("TABLES", sourcesTableKey("ORDERS"), "ZELPKEY", "KEYID(0000000001)")
      .checkpoint(20);
  addTable(s, "CUSTOMERS", {"CUST_ID", "REGION"});
  s.object("ZELPKEY", "KEYID(0000000002)", "NAME(PK_CUST)")
      .rel("TABLES", sourcesTableKey("CUSTOMERS"), "ZELPKEY", "KEYID(0000000002)")
      .keyMap("21", 1, sourcesColumnKey("CUSTOMERS", "CUST_ID"), "", "ZELPKEY", "KEYID(0000000002)")
      .checkpoint(30);
  s.object("ZELFKEY", "KEYID(0000000003)", "NAME(FK_ORDERS_CUST)")
      .rel("ZELFKEY", "KEYID(0000000003)", "ZELPKEY", "KEYID(0000000002)", "LINK")
      .keyMap("31", 1, sourcesColumnKey("CUSTOMERS", "CUST_ID"), sourcesColumnKey("ORDERS", "CUST_ID"), "ZELFKEY",
              "KEYID(0000000003)")
      .rel("TABLES", sourcesTableKey("ORDERS"), "ZELFKEY", "KEYID(0000000003)")
      .checkpoint(40);
  return s;
}

}  // namespace

TEST_P(SourcesImportTest, DatabaseTablesColumnsAndKeys) {
  ASSERT_EQ(import("shop.tag", shopFile().str()), 0) << log("shop.tag");

  InformationResource ir;
  ZEL_ASSERT_OK(ir.retrieve(L"Shop"));
  EXPECT_EQ(ir.getDbName(), L"SHOPDB");

  auto orders = loadTable("ORDERS");
  auto customers = loadTable("CUSTOMERS");
  ASSERT_TRUE(orders && customers);
  // A column name with parentheses comes back as it was exported from.
  Attribute total;
  ZEL_EXPECT_OK(total.retrieve(L"Shop", L"SALES.ORDERS", L"TOTAL(X)"));
  EXPECT_EQ(count(L"Attribute"), 5);
  // Only the table space is kept from the exported line; the index space
  // comes from its own line.
  EXPECT_EQ(orders->getTableSpace(), L"TS1");
  EXPECT_EQ(orders->getTableIndex(), L"IX1");
  EXPECT_EQ(orders->getRYXTableNameSpace(), L"TS1 INDEX IN IX1");

  KXRC rc;
  DIRBase* pkOrders = orders->collection(DataResource::DRToPrimaryKey)->getFirstBase(rc);
  DIRBase* pkCust = customers->collection(DataResource::DRToPrimaryKey)->getFirstBase(rc);
  ASSERT_TRUE(pkOrders && pkCust) << zeltest::describe(rc);
  // The key map of ORDERS' key came before the table's relation to it, that
  // of CUSTOMERS after it: both reach their keys.
  EXPECT_EQ(keyMapColumns(*pkOrders), std::vector<std::string>{"ORDER_ID>"});
  EXPECT_EQ(keyMapColumns(*pkCust), std::vector<std::string>{"CUST_ID>"});

  DIRBase* fk = orders->collection(DataResource::DRToForeignKey)->getFirstBase(rc);
  ASSERT_NE(fk, nullptr) << zeltest::describe(rc);
  EXPECT_EQ(fk->getName(), L"FK_ORDERS_CUST");
  DIRBase* referenced =
      static_cast<ForeignKey*>(fk)->collection(ForeignKey::PrimKToForeignK)->getFirstBase(rc);
  ASSERT_NE(referenced, nullptr);
  EXPECT_EQ(referenced->getId(), pkCust->getId());
  EXPECT_EQ(keyMapColumns(*fk), std::vector<std::string>{"CUST_ID>CUST_ID"});
  EXPECT_EQ(count(L"KeyMap"), 3);
}

// A table related to its primary and its foreign key a second time in the
// same file: the keys are its own already, and keep their key maps.
// A key map linked to its MAPPCOL object before that object names its
// column is refused in the tag file's words: the key map's and the
// column's keywords, not the metadata's class and operation names.
TEST_P(SourcesImportTest, KeyMapWithoutItsColumnIsToldInTagWords) {
  Src s;
  addDatabase(s);
  addTable(s, "ORDERS", {"ORDER_ID"});
  const std::string m = "MAPID(11)";
  s.object("ZELPKEY", "KEYID(0000000001)", "NAME(PK_ORDERS)")
      .object("ZELKYMAP", m, "NAME(MAP11) MAPSEQNO(1)")
      .object("MAPPCOL", m)
      .rel("ZELKYMAP", m, "MAPPCOL", m)
      .rel("MAPPCOL", m, "COLUMN", sourcesColumnKey("ORDERS", "ORDER_ID"));
  ASSERT_EQ(import("order.tag", s.str()), 3106) << log("order.tag");
  const std::string fb = importtest::readText(file("order.tag.fb"));
  EXPECT_NE(fb.find("The ZELKYMAP object needs a COLUMN object, and none was given."),
            std::string::npos)
      << fb;
  EXPECT_EQ(fb.find("KeyMap"), std::string::npos) << fb;
}

// A file imported again whose table relation to a key of two key maps
// comes between the key's links to them merges into the stored key; one
// that then never links the second key map gives another key, refused at
// the file's end in the table relation's words.
TEST_P(SourcesImportTest, AKeyStoredBetweenItsKeyMapLinksMustReachThemAll) {
  const auto file = [](bool second) {
    Src s;
    addDatabase(s);
    addTable(s, "ORDERS", {"ORDER_ID", "LINE_NO"});
    s.object("ZELPKEY", "KEYID(1)", "NAME(PK_ORDERS)")
        .keyMap("11", 1, sourcesColumnKey("ORDERS", "ORDER_ID"), "", "ZELPKEY", "KEYID(1)")
        .rel("TABLES", sourcesTableKey("ORDERS"), "ZELPKEY", "KEYID(1)");
    if (second) s.keyMap("12", 2, sourcesColumnKey("ORDERS", "LINE_NO"), "", "ZELPKEY", "KEYID(1)");
    s.checkpoint(20);
    return s.str();
  };
  ASSERT_EQ(import("first.tag", file(true)), 0) << log("first.tag");
  ASSERT_EQ(import("again.tag", file(true)), 0) << log("again.tag");
  EXPECT_EQ(count(L"Key"), 1);
  EXPECT_EQ(count(L"KeyMap"), 2);
  EXPECT_EQ(import("fewer.tag", file(false)), 13702) << log("fewer.tag");
  EXPECT_NE(log("fewer.tag").find("The ZELPKEY object KEYID(1) of the TABLES object DBNAME(Shop) "
                                  "OWNER(SALES) TABLES(ORDERS) is not the key"),
            std::string::npos)
      << log("fewer.tag");
  EXPECT_EQ(count(L"KeyMap"), 2);
}

// Two such keys that both leave a stored key map unreached: the run names
// the one whose table relation came first, in either order of the tables.
TEST_P(SourcesImportTest, OfKeysThatLeaveKeyMapsTheFirstInTheFileIsNamed) {
  const auto file = [](const std::vector<std::string>& tables, bool second) {
    Src s;
    addDatabase(s);
    for (const std::string& t : {std::string("ORDERS"), std::string("LINES")})
      addTable(s, t, {t + "_ID", t + "_NO"});
    for (const std::string& t : tables) {
      const std::string id = t == "ORDERS" ? "1" : "2";
      s.object("ZELPKEY", "KEYID(" + id + ")", "NAME(PK_" + t + ")")
          .keyMap(id + "1", 1, sourcesColumnKey(t, t + "_ID"), "", "ZELPKEY", "KEYID(" + id + ")")
          .rel("TABLES", sourcesTableKey(t), "ZELPKEY", "KEYID(" + id + ")");
      if (second)
        s.keyMap(id + "2", 2, sourcesColumnKey(t, t + "_NO"), "", "ZELPKEY", "KEYID(" + id + ")");
    }
    s.checkpoint(20);
    return s.str();
  };
  for (const std::vector<std::string>& tables :
       {std::vector<std::string>{"ORDERS", "LINES"}, std::vector<std::string>{"LINES", "ORDERS"}}) {
    SCOPED_TRACE(tables[0] + " first");
    const std::string name = tables[0] + ".tag";
    ASSERT_EQ(import("first-" + name, file(tables, true)), 0) << log("first-" + name);
    EXPECT_EQ(import("fewer-" + name, file(tables, false)), 13702) << log("fewer-" + name);
    EXPECT_NE(log("fewer-" + name).find("The ZELPKEY object KEYID(" +
                                        std::string(tables[0] == "ORDERS" ? "1" : "2") +
                                        ") of the TABLES object DBNAME(Shop) OWNER(SALES) TABLES(" +
                                        tables[0] + ") is not the key"),
              std::string::npos)
        << log("fewer-" + name);
  }
}

TEST_P(SourcesImportTest, KeysRelatedTwiceInOneFileKeepTheirKeyMaps) {
  Src s = shopFile();
  s.rel("TABLES", sourcesTableKey("ORDERS"), "ZELPKEY", "KEYID(0000000001)")
      .rel("TABLES", sourcesTableKey("ORDERS"), "ZELFKEY", "KEYID(0000000003)")
      .checkpoint(50);
  ASSERT_EQ(import("twice.tag", s.str()), 0) << log("twice.tag");
  auto orders = loadTable("ORDERS");
  ASSERT_TRUE(orders);
  KXRC rc;
  DIRBase* pk = orders->collection(DataResource::DRToPrimaryKey)->getFirstBase(rc);
  DIRBase* fk = orders->collection(DataResource::DRToForeignKey)->getFirstBase(rc);
  ASSERT_TRUE(pk && fk) << zeltest::describe(rc);
  EXPECT_EQ(keyMapColumns(*pk), std::vector<std::string>{"ORDER_ID>"});
  EXPECT_EQ(keyMapColumns(*fk), std::vector<std::string>{"CUST_ID>CUST_ID"});
  EXPECT_EQ(count(L"Key"), 3);
  EXPECT_EQ(count(L"KeyMap"), 3);
}

// Key maps of one name and order on one column, each stored there before
// its key's link: a run over rows stored before may take a stored row of
// them, never the one this run made for the other.
TEST_P(SourcesImportTest, KeyMapsOfOneNameOnOneColumnStayTwo) {
  Src s;
  addDatabase(s);
  addTable(s, "ORDERS", {"ORDER_ID", "CUST_ID"});
  addTable(s, "CUSTOMERS", {"CUST_ID"});
  s.object("ZELPKEY", "KEYID(2)", "NAME(PK_CUST)").object("ZELFKEY", "KEYID(3)", "NAME(FK_CUST)");
  const auto map = [&s](const std::string& id, const std::string& pcol, const std::string& fcol) {
    const std::string m = "MAPID(" + id + ")";
    s.object("ZELKYMAP", m, "NAME(M) MAPSEQNO(1)");
    const std::pair<const char*, std::string> sides[] = {{"MAPPCOL", pcol}, {"MAPFCOL", fcol}};
    for (const auto& [kw, col] : sides) {
      if (col.empty()) continue;
      s.object(kw, m).rel(kw, m, "COLUMN", col).rel("ZELKYMAP", m, kw, m);
    }
  };
  map("21", sourcesColumnKey("CUSTOMERS", "CUST_ID"), "");
  map("31", sourcesColumnKey("CUSTOMERS", "CUST_ID"), sourcesColumnKey("ORDERS", "CUST_ID"));
  s.rel("TABLES", sourcesTableKey("CUSTOMERS"), "ZELPKEY", "KEYID(2)")
      .rel("ZELPKEY", "KEYID(2)", "ZELKYMAP", "MAPID(21)")
      .rel("ZELFKEY", "KEYID(3)", "ZELPKEY", "KEYID(2)", "LINK")
      .rel("TABLES", sourcesTableKey("ORDERS"), "ZELFKEY", "KEYID(3)")
      .rel("ZELFKEY", "KEYID(3)", "ZELKYMAP", "MAPID(31)")
      .checkpoint(20);
  for (const char* name : {"twins.tag", "again.tag"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(import(name, s.str()), 0) << log(name);
    EXPECT_EQ(count(L"KeyMap"), 2);
    auto customers = loadTable("CUSTOMERS");
    auto orders = loadTable("ORDERS");
    ASSERT_TRUE(customers && orders);
    KXRC rc;
    DIRBase* pk = customers->collection(DataResource::DRToPrimaryKey)->getFirstBase(rc);
    DIRBase* fk = orders->collection(DataResource::DRToForeignKey)->getFirstBase(rc);
    ASSERT_TRUE(pk && fk) << zeltest::describe(rc);
    EXPECT_EQ(keyMapColumns(*pk), std::vector<std::string>{"CUST_ID>"});
    EXPECT_EQ(keyMapColumns(*fk), std::vector<std::string>{"CUST_ID>CUST_ID"});
  }
}

// A second file updates the database, the table and a column, adds a column
// and brings the same primary and foreign keys again: they are kept, not
// doubled; a primary key with other key maps is refused.
TEST_P(SourcesImportTest, SecondFileUpdatesWhatIsThere) {
  ASSERT_EQ(import("shop.tag", shopFile().str()), 0) << log("shop.tag");
  const long long keysBefore = count(L"Key");

  Src s;
  addDatabase(s, "SHRTDESC(second run)");
  addTable(s, "ORDERS", {"ORDER_ID", "NOTE"}, "SHRTDESC(changed) TBLNAMSP(TS2)");
  s.object("COLUMN", sourcesColumnKey("ORDERS", "CUST_ID"), "NAME(CUST_ID) DATATYPE(CHAR) NATIVEDT(CHAR) LENGTH(8)")
      .rel("TABLES", sourcesTableKey("ORDERS"), "COLUMN", sourcesColumnKey("ORDERS", "CUST_ID"))
      .object("ZELPKEY", "KEYID(0000000001)", "NAME(PK_ORDERS)")
      .keyMap("11", 1, sourcesColumnKey("ORDERS", "ORDER_ID"), "", "ZELPKEY", "KEYID(0000000001)")
      .rel("TABLES", sourcesTableKey("ORDERS"), "ZELPKEY", "KEYID(0000000001)");
  addTable(s, "CUSTOMERS", {"CUST_ID"});
  s.object("ZELPKEY", "KEYID(0000000002)", "NAME(PK_CUST)")
      .keyMap("21", 1, sourcesColumnKey("CUSTOMERS", "CUST_ID"), "", "ZELPKEY", "KEYID(0000000002)")
      .rel("TABLES", sourcesTableKey("CUSTOMERS"), "ZELPKEY", "KEYID(0000000002)")
      .object("ZELFKEY", "KEYID(0000000003)", "NAME(FK_ORDERS_CUST)")
      .rel("ZELFKEY", "KEYID(0000000003)", "ZELPKEY", "KEYID(0000000002)", "LINK")
      .keyMap("31", 1, sourcesColumnKey("CUSTOMERS", "CUST_ID"), sourcesColumnKey("ORDERS", "CUST_ID"),
              "ZELFKEY", "KEYID(0000000003)")
      .rel("TABLES", sourcesTableKey("ORDERS"), "ZELFKEY", "KEYID(0000000003)");
  ASSERT_EQ(import("again.tag", s.str()), 0) << log("again.tag");

  InformationResource ir;
  ZEL_ASSERT_OK(ir.retrieve(L"Shop"));
  EXPECT_EQ(ir.getShortDescription(), L"second run");
  EXPECT_EQ(count(L"inforesource"), 1);
  EXPECT_EQ(count(L"DataResource"), 2);
  auto orders = loadTable("ORDERS");
  ASSERT_TRUE(orders);
  EXPECT_EQ(orders->getShortDescription(), L"changed");
  EXPECT_EQ(orders->getTableSpace(), L"TS2");
  Attribute cust;
  ZEL_ASSERT_OK(cust.retrieve(L"Shop", L"SALES.ORDERS", L"CUST_ID"));
  EXPECT_EQ(cust.precDigits, 8);
  EXPECT_EQ(count(L"Attribute"), 6);
  // The same primary and foreign keys again: kept once, their imported key
  // maps dropped.
  EXPECT_EQ(count(L"Key"), keysBefore);
  EXPECT_EQ(count(L"KeyMap"), 3);
  KXRC rc;
  DIRBase* fk = orders->collection(DataResource::DRToForeignKey)->getFirstBase(rc);
  ASSERT_NE(fk, nullptr) << zeltest::describe(rc);
  EXPECT_EQ(keyMapColumns(*fk), std::vector<std::string>{"CUST_ID>CUST_ID"});

  Src other;
  addDatabase(other);
  addTable(other, "ORDERS", {});
  other.object("ZELPKEY", "KEYID(0000000001)", "NAME(PK_ORDERS)")
      .keyMap("11", 1, sourcesColumnKey("ORDERS", "CUST_ID"), "", "ZELPKEY", "KEYID(0000000001)")
      .rel("TABLES", sourcesTableKey("ORDERS"), "ZELPKEY", "KEYID(0000000001)");
  EXPECT_EQ(import("otherkey.tag", other.str()), 13702);
  EXPECT_NE(log("otherkey.tag")
                .find("The ZELPKEY object KEYID(0000000001) of the TABLES object DBNAME(Shop) "
                      "OWNER(SALES) TABLES(ORDERS) is not the key"),
            std::string::npos)
      << log("otherkey.tag");
  EXPECT_EQ(count(L"KeyMap"), 3);
}

// A table that another tool added to a database, a row with the columns it
// needs and the others empty, with or without the row that links it to its
// database: a file that defines the table merges into it (before, every such
// import ended with 3119, the empty update time taken for a change since
// the table was read, or with 3104 without the link).
TEST_P(SourcesImportTest, TableAnotherToolAddedIsMergedInto) {
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "linked to its database" : "not linked");
    for (const wchar_t* t : {L"Attribute", L"DataResource", L"inforesource", L"RELATIONSHIP"})
      ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(t)));
    ZEL_ASSERT_OK(connection()->commit());
    Src db;
    addDatabase(db);
    ASSERT_EQ(import("db.tag", db.str()), 0) << log("db.tag");
    ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"DataResource") +
                       L" (zelid, IRName, largeSchemaName, largeTableName)"
                       L" VALUES ('0000009001', 'Shop', 'SALES', 'ORDERS')"));
    if (linked) {
      ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                         L" (relation_name, source_zelid, target_zelid) SELECT 'IR_TO_DR_Rel',"
                         L" zelid, '0000009001' FROM " + table(L"inforesource") +
                         L" WHERE name = 'Shop'"));
    }
    ZEL_ASSERT_OK(connection()->commit());

    Src s;
    addDatabase(s);
    addTable(s, "ORDERS", {"ORDER_ID"}, "SHRTDESC(merged)");
    addTable(s, "ITEMS", {"ITEM_ID"});
    ASSERT_EQ(import("merge.tag", s.str()), 0) << log("merge.tag");
    EXPECT_EQ(count(L"DataResource"), 2);
    // What the file does not set is stored as for the table new to the
    // control database (before, the empty columns were written back empty).
    for (const wchar_t* column : {L"fileType", L"TypeofCreation", L"grantToPublic",
                                  L"createTarTab", L"AutoGenCreateStmt", L"highestStatus"}) {
      EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"DataResource") + L" a, " +
                         table(L"DataResource") + L" b WHERE a.largeTableName = 'ORDERS' AND" +
                         L" b.largeTableName = 'ITEMS' AND a." + column + L" = b." + column),
                1)
          << kx::toUtf8(column);
    }
    auto orders = loadTable("ORDERS");
    ASSERT_TRUE(orders);
    EXPECT_EQ(orders->getId().toString(), L"0000009001");
    EXPECT_EQ(orders->getShortDescription(), L"merged");
    EXPECT_EQ(count(L"Attribute"), 2);
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                       L" WHERE relation_name = 'IR_TO_DR_Rel' AND target_zelid = '0000009001'"),
              1);
    EXPECT_TRUE(connection()->rollback().ok());
  }
}

// The SAP parameters come from a side file beside the tag file: exactly the
// announced bytes of a regular file named by a number, in whichever order
// the length and the number come. Any other name, a missing file, a link,
// a FIFO or a socket (as a device) ends the import with 13001 and why; a file shorter or
// longer than announced with 13257; a length beyond what the control
// database keeps with 13278 before any file is looked at; a number without
// a length above 0 or a length without a number with 13254 to 13256, naming
// both parameters.
TEST_P(SourcesImportTest, SapSideFile) {
  // A file that a name climbing out of the folder would reach.
  std::filesystem::create_directories(file("sap.1"));
  importtest::writeText(work_ + "/../outside", "SECRETSECRET");
  importtest::writeText(file("sap.7"), "ABCDEFGHIJ");
  std::filesystem::create_symlink(work_ + "/../outside", file("sap.2"));
  std::filesystem::create_symlink(file("sap.7"), file("sap.3"));
  ASSERT_EQ(::mkfifo(file("sap.4").c_str(), 0600), 0);
  ASSERT_TRUE(zeltest::makeSocketFile(file("sap.5"))) << file("sap.5");
  // 8 GiB that take no room on the disk.
  importtest::writeText(file("sap.6"), "ABCDEFGHIJ");
  std::filesystem::resize_file(file("sap.6"), 8ULL << 30);
  struct Case {
    std::string parms;
    int code;
    const char* shown;  // in the import's message
  };
  const Case cases[] = {
      {"SAPPARML(10) SAPPARM(7)", 0, ""},
      {"SAPPARM(7) SAPPARML(10)", 0, ""},
      // A file longer than announced is not taken in part.
      {"SAPPARML(5) SAPPARM(7)", 13257, "holds 10 bytes where 5 were announced"},
      {"SAPPARM(7) SAPPARML(9)", 13257, "holds 10 bytes where 9 were announced"},
      {"SAPPARML(25) SAPPARM(6)", 13257, "holds 8589934592 bytes where 25 were announced"},
      {"SAPPARML(1000000001) SAPPARM(6)", 13278, "SAPPARML(1000000001) announces a side file"},
      {"SAPPARML(2147483647) SAPPARM(8)", 13278, "more than 1000000000 bytes"},
      // The file's number is read as every number is: blanks around it
      // allowed, anything else or more than 32 bits refused.
      {"SAPPARML(10) SAPPARM( 7 )", 0, ""},
      {"SAPPARML(10) SAPPARM(99999999999)", 13241, "The value 99999999999 of the tag parameter SAPPARM"},
      {"SAPPARML(5) SAPPARM(1/../../outside)", 13241, "1/../../outside"},
      {"SAPPARML(5) SAPPARM(-7)", 13001, "digits"},
      {"SAPPARML(20) SAPPARM(7)", 13257, "holds 10 bytes where 20 were announced"},
      {"SAPPARML(5) SAPPARM(8)", 13001, "No such file"},
      {"SAPPARML(5) SAPPARM(1)", 13001, "folder"},
      {"SAPPARML(5) SAPPARM(2)", 13001, "symbolic link"},
      {"SAPPARML(5) SAPPARM(3)", 13001, "symbolic link"},
      {"SAPPARML(5) SAPPARM(4)", 13001, "FIFO"},
      {"SAPPARML(5) SAPPARM(5)", 13001, "No such device or address"},
      {"SAPPARM(7)", 13254, "SAPPARM(7) names a side file, but no SAPPARML"},
      {"SAPPARM(7) SAPPARML(0)", 13255, "SAPPARML(0)"},
      {"SAPPARML(-1) SAPPARM(7)", 13255, "SAPPARML(-1)"},
      {"SAPPARM(7) SAPPARML(-2147483648)", 13255, "SAPPARML(-2147483648)"},
      {"SAPPARML(5)", 13256, "SAPPARML(5) gives the length of a side file, but no SAPPARM"},
      {"SAPPARML(0)", 13256, "no SAPPARM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parms);
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"BINARYDATA")));
    ZEL_ASSERT_OK(connection()->commit());
    Src s;
    addDatabase(s);
    s.object("TABLES", sourcesTableKey("SAPTAB"), c.parms)
        .rel("DATABASE", kSourcesDb, "TABLES", sourcesTableKey("SAPTAB"));
    const int code = import("sap.tag", s.str());
    EXPECT_EQ(code, c.code) << log("sap.tag");
    EXPECT_NE(log("sap.tag").find(c.shown), std::string::npos) << log("sap.tag");
    if (c.code != 0) {
      EXPECT_EQ(count(L"BINARYDATA"), 0);
      continue;
    }
    auto t = loadTable("SAPTAB");
    ASSERT_TRUE(t);
    KXRC rc;
    const KXLONG length = t->getSAPParamLength(rc);
    const unsigned char* bytes = t->getSAPParam(rc);
    ZEL_ASSERT_OK(rc);
    ASSERT_EQ(length, 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 10), "ABCDEFGHIJ");
  }
}

// Relations that cannot be carried out end the import with a message,
// never with a crash.
TEST_P(SourcesImportTest, RelationsThatCannotBeCarriedOut) {
  struct Case {
    const char* name;
    int code;
    void (*tail)(Src&);
  };
  const Case cases[] = {
      {"fk without its primary key", 13703,
       [](Src& s) {
         s.object("ZELFKEY", "KEYID(9)", "NAME(FK)")
             .rel("TABLES", sourcesTableKey("T"), "ZELFKEY", "KEYID(9)");
       }},
      {"fk to a primary key no table holds", 13703,
       [](Src& s) {
         s.object("ZELPKEY", "KEYID(8)", "NAME(PK)")
             .object("ZELFKEY", "KEYID(9)", "NAME(FK)")
             .rel("ZELFKEY", "KEYID(9)", "ZELPKEY", "KEYID(8)", "LINK")
             .rel("TABLES", sourcesTableKey("T"), "ZELFKEY", "KEYID(9)");
       }},
      {"key-map column that is a table", 13227,
       [](Src& s) {
         s.object("ZELKYMAP", "MAPID(1)", "NAME(M)")
             .object("MAPPCOL", "MAPID(1)")
             .rel("MAPPCOL", "MAPID(1)", "TABLES", sourcesTableKey("T"));
       }},
      // A key map's column that neither the file nor the control database
      // has is named by its key, whichever side of the map names it.
      {"primary key's column nowhere", 13224,
       [](Src& s) {
         s.object("ZELPKEY", "KEYID(8)", "NAME(PK)")
             .keyMap("81", 1, sourcesColumnKey("T", "NOPE"), "", "ZELPKEY", "KEYID(8)");
       }},
      {"foreign key's own column nowhere", 13224,
       [](Src& s) {
         s.object("ZELPKEY", "KEYID(8)", "NAME(PK)")
             .keyMap("81", 1, sourcesColumnKey("T", "C"), "", "ZELPKEY", "KEYID(8)")
             .rel("TABLES", sourcesTableKey("T"), "ZELPKEY", "KEYID(8)")
             .object("ZELFKEY", "KEYID(9)", "NAME(FK)")
             .rel("ZELFKEY", "KEYID(9)", "ZELPKEY", "KEYID(8)", "LINK")
             .keyMap("91", 1, sourcesColumnKey("T", "C"), sourcesColumnKey("T", "NOPE"), "ZELFKEY",
                     "KEYID(9)");
       }},
      {"key map without its column", 3106,
       [](Src& s) {
         s.object("ZELKYMAP", "MAPID(1)", "NAME(M)").rel("ZELKYMAP", "MAPID(1)", "MAPFCOL", "MAPID(1)");
       }},
      {"table to database", 13227,
       [](Src& s) { s.rel("TABLES", sourcesTableKey("T"), "DATABASE", kSourcesDb); }},
      {"primary key to a column", 13227,
       [](Src& s) {
         s.object("ZELPKEY", "KEYID(8)", "NAME(PK)")
             .rel("ZELPKEY", "KEYID(8)", "COLUMN", sourcesColumnKey("T", "C"));
       }},
      // A child named by its parent before its own block: the message names
      // it rather than the run losing it.
      {"table related before its block", 13335,
       [](Src& s) {
         s.rel("DATABASE", kSourcesDb, "TABLES", sourcesTableKey("LATE"))
             .object("TABLES", sourcesTableKey("LATE"), "TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)");
       }},
      {"column related before its block", 13335,
       [](Src& s) {
         s.rel("TABLES", sourcesTableKey("T"), "COLUMN", sourcesColumnKey("T", "LATE"))
             .object("COLUMN", sourcesColumnKey("T", "LATE"), "NAME(LATE) DATATYPE(INTEGER) POSNO(2)");
       }},
      // A key map linked to a column that its table's relation stores only
      // later: the column is named in the file's words.
      {"column stored after its key map", 3103,
       [](Src& s) {
         s.object("COLUMN", sourcesColumnKey("T", "LATE"), "NAME(LATE) DATATYPE(INTEGER) POSNO(2)")
             .object("ZELPKEY", "KEYID(8)", "NAME(PK)")
             .keyMap("81", 1, sourcesColumnKey("T", "LATE"), "", "ZELPKEY", "KEYID(8)")
             .rel("TABLES", sourcesTableKey("T"), "COLUMN", sourcesColumnKey("T", "LATE"));
       }},
      // A key that names another owner than the one that stores the object
      // would not find it again: the next import would make it twice.
      {"table whose DBNAME is another database", 13296,
       [](Src& s) {
         s.object("TABLES", "DBNAME(Other) OWNER(SALES) TABLES(U)", "TBLISBIN(N) TBLFTYPE(1)")
             .rel("DATABASE", kSourcesDb, "TABLES", "DBNAME(Other) OWNER(SALES) TABLES(U)");
       }},
      {"column whose key names another table", 13296,
       [](Src& s) {
         s.object("COLUMN", sourcesColumnKey("U", "X"), "DATATYPE(INTEGER) NATIVEDT(INTEGER)")
             .rel("TABLES", sourcesTableKey("T"), "COLUMN", sourcesColumnKey("U", "X"));
       }},
      {"column whose key names another schema", 13296,
       [](Src& s) {
         const std::string key = "DBNAME(Shop) OWNER(HR) TABLES(T) COLUMNS(X)";
         s.object("COLUMN", key, "DATATYPE(INTEGER) NATIVEDT(INTEGER)")
             .rel("TABLES", sourcesTableKey("T"), "COLUMN", key);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Src s;
    addDatabase(s);
    addTable(s, "T", {"C"});
    c.tail(s);
    EXPECT_EQ(import("bad.tag", s.str()), c.code) << log("bad.tag");
    if (c.code == 13335) {
      EXPECT_NE(log("bad.tag").find("(LATE) is named by a relation before the tag file defines "
                                    "it at line "),
                std::string::npos)
          << log("bad.tag");
    }
    if (c.code == 13224) {
      EXPECT_NE(log("bad.tag").find("COLUMNS(NOPE) is referred to"), std::string::npos)
          << log("bad.tag");
    }
    if (c.code == 13703) {
      // The primary key it names, when it names one.
      const bool names = std::string(c.name) == "fk to a primary key no table holds";
      EXPECT_NE(log("bad.tag").find(
                    std::string("The ZELFKEY object KEYID(9) of the TABLES object DBNAME(Shop) "
                                "OWNER(SALES) TABLES(T) refers to no stored ZELPKEY: ") +
                    (names ? "the ZELPKEY object KEYID(8) that it links to is stored by no "
                             "relation TABLES -> ZELPKEY."
                           : "no relation ZELFKEY -> ZELPKEY links it to one.")),
                std::string::npos)
          << log("bad.tag");
    }
    if (c.code == 13296) {
      EXPECT_NE(log("bad.tag").find("in its key, but the relation links it to the"), std::string::npos) << log("bad.tag");
    }
    if (c.code == 3103) {
      EXPECT_NE(log("bad.tag").find(
                    "of the tag file: The COLUMN object DBNAME(Shop) OWNER(SALES) TABLES(T) "
                    "COLUMNS(LATE) has no id yet (it is not stored) and cannot be related under "
                    "the relation MAPPCOL -> COLUMN.\n"),
                std::string::npos)
          << log("bad.tag");
    }
  }
}

// A code that a column stores as the text of its enumeration, and that the
// enumeration has no text for, would come back as another: the run ends
// with 13248, naming the parameter, the value and the codes it takes.
TEST_P(SourcesImportTest, CodesAColumnCannotStoreAreRefused) {
  struct Case {
    const char* database;
    const char* table;
    const char* message;
  };
  const Case cases[] = {
      {"", "CREATYPE(0)", "value 0 of the tag parameter CREATYPE is no code that can be stored "
                          "for it; it takes 1, 2, 3, 4."},
      {"", "TBLFTYPE(-1)", "value -1 of the tag parameter TBLFTYPE is no code that can be "
                           "stored for it; it takes 0, 1, 2, 3, 4."},
      {"DBTYPE(5)", "", "value 5 of the tag parameter DBTYPE is no code that can be stored for "
                        "it; it takes 0, 1, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Src s;
    addDatabase(s, c.database);
    addTable(s, "T", {"C"}, c.table);
    EXPECT_EQ(import("codes.tag", s.str()), 13248) << log("codes.tag");
    EXPECT_NE(log("codes.tag").find(c.message), std::string::npos) << log("codes.tag");
    EXPECT_EQ(count(L"DataResource"), 0);
  }
}

// A value keeps the blanks before it; keywords and flags are words, read
// without them.
TEST_P(SourcesImportTest, KeywordsAndFlagsAreReadWithoutBlanksBeforeThem) {
  Src s;
  s.object(" DATABASE", kSourcesDb, "DBTYPE(1) DBETYPE(1) ISWH( Y) USEODBC(N) CODEPAGE(0) "
                              "SHRTDESC(  two)")
      .object(" TABLES", sourcesTableKey("T"), "TBLISBIN(N) TBLFTYPE(1) ZELCREGN( Y)")
      .rel(" DATABASE", kSourcesDb, " TABLES", sourcesTableKey("T"));
  ASSERT_EQ(import("words.tag", s.str()), 0) << log("words.tag");
  InformationResource db;
  ZEL_ASSERT_OK(db.retrieve(L"Shop"));
  EXPECT_EQ(db.getisWarehouse(), 1);
  EXPECT_EQ(db.getShortDescription(), L"  two");
  EXPECT_TRUE(connection()->rollback().ok());
  EXPECT_EQ(count(L"DataResource"), 1);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                     L" WHERE relation_name = 'IR_TO_DR_Rel'"),
            1);
}

// The sample of the installation imports, and imports again into the
// control database that it filled (its tables are keyed by the database's
// name, as the export keys them).
TEST_P(SourcesImportTest, SampleImportsAndImportsAgain) {
  const std::string text = importtest::readText(zeltest::sourceDir() + "/samples/sample.tag");
  EXPECT_EQ(import("sample.tag", text), 0) << log("sample.tag");
  EXPECT_EQ(import("again.tag", text), 0) << log("again.tag");
  EXPECT_EQ(count(L"DataResource"), 2);
  EXPECT_EQ(count(L"Attribute"), 5);
}

// A table is stored under its key: its NAME, as the export writes it, is
// OWNER.TABLES (or TABLES alone) and is taken when it says so; one that
// names another table is refused at its line instead of being read over.
TEST_P(SourcesImportTest, TableNameMustBeItsKey) {
  auto file = [](const std::string& props) {
    Src s;
    addDatabase(s);
    s.object("TABLES", sourcesTableKey("T1"), props + " TBLISBIN(N) TBLFTYPE(1)")
        .rel("DATABASE", kSourcesDb, "TABLES", sourcesTableKey("T1"))
        .checkpoint(20);
    return s.str();
  };
  for (const char* props : {"", "NAME(SALES.T1)", "NAME(T1)"}) {
    SCOPED_TRACE(props);
    EXPECT_EQ(import("tblname.tag", file(props)), 0) << log("tblname.tag");
  }
  EXPECT_EQ(count(L"DataResource"), 1);
  for (const char* props : {"NAME(SALES.OTHER)", "NAME(OTHER)", "NAME(sales.T1)"}) {
    SCOPED_TRACE(props);
    const std::string text = file(props);
    EXPECT_EQ(import("tblbad.tag", text), 13297) << log("tblbad.tag");
    const std::vector<std::string> lines = importtest::linesOf(text);
    const size_t at =
        std::find(lines.begin(), lines.end(), "    " + std::string(props)) - lines.begin() + 1;
    ASSERT_LE(at, lines.size());
    const std::string fb = importtest::readText(this->file("tblbad.tag.fb"));
    EXPECT_NE(fb.find(":MESSAGE.Line " + std::to_string(at) + " of the tag file: The TABLES object "
                      "DBNAME(Shop) OWNER(SALES) TABLES(T1) has " + props),
              std::string::npos)
        << fb;
  }
}

// A column is stored under the name its COLUMNS key gives, as a table is
// under TABLES: one without NAME is never stored nameless, and the same file
// imported again finds it. A NAME that is not its key's name, or an empty
// key, is refused with the tagset's line.
TEST_P(SourcesImportTest, ColumnIsStoredUnderTheNameOfItsKey) {
  auto file = [](const std::string& column, const std::string& props) {
    Src s;
    addDatabase(s);
    s.object("TABLES", sourcesTableKey("T1"), "TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)")
        .rel("DATABASE", kSourcesDb, "TABLES", sourcesTableKey("T1"))
        .object("COLUMN", sourcesColumnKey("T1", column),
                props + " DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(1)")
        .rel("TABLES", sourcesTableKey("T1"), "COLUMN", sourcesColumnKey("T1", column))
        .checkpoint(20);
    return s.str();
  };
  auto columns = [&](const std::wstring& name) {
    const long long n = queryInt(L"SELECT count(*) FROM " + table(L"Attribute") +
                                 L" WHERE largeName = '" + name + L"'");
    EXPECT_TRUE(connection()->rollback().ok());
    return n;
  };
  for (const char* props : {"", "NAME(C'('1')')"}) {
    SCOPED_TRACE(props);
    for (int run = 0; run < 2; ++run)
      EXPECT_EQ(import("colkey.tag", file("C'('1')'", props)), 0) << log("colkey.tag");
    EXPECT_EQ(columns(L"C(1)"), 1);
    EXPECT_EQ(columns(L""), 0);
  }

  struct Refused {
    std::string column, props;
    int code;
    const char* named;
    const char* line;  // the parameter the message is about
  };
  for (const Refused& r :
       {Refused{"C2", "NAME(OTHER)", 13288, "COLUMNS(C2) has NAME(OTHER), which is not the name",
                "    NAME(OTHER)"},
        Refused{"", "", 13289, "COLUMNS() has an empty COLUMNS key", "    COLUMNS()"}}) {
    SCOPED_TRACE(r.named);
    const std::string text = file(r.column, r.props);
    EXPECT_EQ(import("colbad.tag", text), r.code) << log("colbad.tag");
    // The line of the parameter the refusal is about.
    const std::vector<std::string> lines = importtest::linesOf(text);
    const size_t at = std::find(lines.begin(), lines.end(), r.line) - lines.begin() + 1;
    ASSERT_LE(at, lines.size());
    const std::string fb = importtest::readText(this->file("colbad.tag.fb"));
    EXPECT_NE(fb.find(":MESSAGE.Line " + std::to_string(at) + " of the tag file: The COLUMN"),
              std::string::npos)
        << fb;
    EXPECT_NE(fb.find(r.named), std::string::npos) << fb;
    EXPECT_EQ(columns(L"OTHER") + columns(L""), 0);
  }
}

// A database whose type folds names to upper case (DBTYPE(20)) takes a
// column whose key writes its table's schema and name in another case than
// the table's key: the same table, as it is one row. One whose type keeps
// case (DBTYPE(60)) has two tables there: the column's key names another
// owner (13296).
TEST_P(SourcesImportTest, ColumnKeyMayWriteItsTableInAnotherCaseWhereTheDatabaseFoldsIt) {
  const std::string column = "DBNAME(Shop) OWNER(sales) TABLES(orders) COLUMNS(C)";
  struct Case {
    const char* dbType;
    const char* nativeType;
    int status;
  };
  // One database, given the type that folds by the second file.
  for (const Case& c : {Case{"60", "INTEGER", 13296}, Case{"20", "NUMBER", 0}}) {
    SCOPED_TRACE(c.dbType);
    Src s;
    s.object("DATABASE", kSourcesDb,
             std::string("DBTYPE(") + c.dbType + ") DBETYPE(" + c.dbType +
                 ") ISWH(N) USEODBC(N) CODEPAGE(0)")
        .checkpoint(10)
        .object("TABLES", sourcesTableKey("ORDERS"), "TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)")
        .rel("DATABASE", kSourcesDb, "TABLES", sourcesTableKey("ORDERS"))
        .object("COLUMN", column,
                std::string("NAME(C) DATATYPE(INTEGER) NATIVEDT(") + c.nativeType +
                    ") LENGTH(10) POSNO(1)")
        .rel("TABLES", sourcesTableKey("ORDERS"), "COLUMN", column)
        .checkpoint(20);
    const std::string file = std::string("folded") + c.dbType + ".tag";
    ASSERT_EQ(import(file, s.str()), c.status) << log(file);
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"Attribute") +
                       L" WHERE largeName = 'C' AND largeDRTableName = 'ORDERS'"),
              c.status == 0 ? 1 : 0);
  }
}

// A database whose type folds names stores a table's schema and name, a
// column's name and its own name in server upper-cased, and some letters
// take more bytes so ('ɐ' two, 'Ɐ' three): a name over its column once
// upper-cased is refused at its line with the tag word, before anything of
// its tagset is stored; one that fits exactly is stored upper-cased. A
// database that keeps case takes the same names as given.
TEST_P(SourcesImportTest, NamesCountTheBytesTheyAreStoredWithWhereTheDatabaseFoldsThem) {
  const auto grows = [](size_t n, size_t ascii) {  // n 'ɐ', then `ascii` 'a'
    std::string out;
    for (size_t i = 0; i < n; ++i) out += "\xc9\x90";
    return out + std::string(ascii, 'a');
  };
  const auto grown = [](size_t n, size_t ascii) {  // the same upper-cased
    std::string out;
    for (size_t i = 0; i < n; ++i) out += "\xe2\xb1\xaf";
    return out + std::string(ascii, 'A');
  };
  struct Case {
    const char* label;
    const char* keyword;   // the refused parameter, or null when all fit
    std::string dbName, owner, table, column;
    const char* length;    // as the refusal tells it
  };
  const std::vector<Case> cases = {
      // Within the bytes as given, over them upper-cased.
      {"owner", "OWNER", "SHOPDB", grows(64, 0), "T", "C",
       "192 bytes (64 characters) upper-cased; at most 128 bytes"},
      {"table", "TABLES", "SHOPDB", "SALES", grows(127, 0), "C",
       "381 bytes (127 characters) upper-cased; at most 255 bytes"},
      {"column", "COLUMNS", "SHOPDB", "SALES", "T", grows(64, 0),
       "192 bytes (64 characters) upper-cased; at most 128 bytes"},
      {"database", "DBNAME", grows(20, 0), "SALES", "T", "C",
       "60 bytes (20 characters) upper-cased; at most 40 bytes"},
      // Exactly the bytes of each column upper-cased.
      {"fits", nullptr, grows(13, 1), grows(42, 2), grows(85, 0), grows(42, 2), ""},
  };
  // Each case and type its own database: nothing of one case meets another.
  const auto fileFor = [](const Case& c, const char* type, const char* native) {
    const std::string name = std::string(c.label) + type;
    const std::string db = "NAME(" + name + ") DBNAME(" + c.dbName + ")";
    const std::string table =
        "DBNAME(" + name + ") OWNER(" + c.owner + ") TABLES(" + c.table + ")";
    const std::string column = table + " COLUMNS(" + c.column + ")";
    Src s;
    s.object("DATABASE", db,
             std::string("DBTYPE(") + type + ") DBETYPE(" + type +
                 ") ISWH(N) USEODBC(N) CODEPAGE(0)")
        .checkpoint(10)
        .object("TABLES", table, "TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y)")
        .rel("DATABASE", db, "TABLES", table)
        .object("COLUMN", column,
                std::string("DATATYPE(INTEGER) NATIVEDT(") + native + ") LENGTH(10) POSNO(1)")
        .rel("TABLES", table, "COLUMN", column)
        .checkpoint(20);
    return s.str();
  };
  // Rows of a table whose column holds the value.
  const auto rows = [&](const wchar_t* tableName, const wchar_t* columnName,
                        const std::string& value) {
    const long long n = queryInt(L"SELECT count(*) FROM " + table(tableName) + L" WHERE " +
                                 columnName + L" = '" + kx::fromUtf8(value) + L"'");
    EXPECT_TRUE(connection()->rollback().ok());
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const long long columnsBefore = count(L"Attribute");
    EXPECT_TRUE(connection()->rollback().ok());
    // Folded: refused at the parameter's line, or stored upper-cased.
    const std::string text = fileFor(c, "20", "NUMBER");
    const int code = import("folds.tag", text);
    if (c.keyword != nullptr) {
      EXPECT_EQ(code, 3110) << log("folds.tag");
      const std::vector<std::string> lines = importtest::linesOf(text);
      const std::string given = c.keyword == std::string("DBNAME")   ? c.dbName
                                : c.keyword == std::string("OWNER")  ? c.owner
                                : c.keyword == std::string("TABLES") ? c.table
                                                                     : c.column;
      const auto line = std::find(lines.begin(), lines.end(),
                                  "    " + std::string(c.keyword) + "(" + given + ")");
      ASSERT_NE(line, lines.end());
      const size_t at = static_cast<size_t>(line - lines.begin()) + 1;
      const std::string fb = importtest::readText(this->file("folds.tag.fb"));
      EXPECT_NE(fb.find(":MESSAGE.Line " + std::to_string(at) + " of the tag file: The value of " +
                        c.keyword + " of the "),
                std::string::npos)
          << fb;
      EXPECT_NE(fb.find(std::string(" is too long (") + c.length + "): "), std::string::npos) << fb;
      EXPECT_EQ(count(L"Attribute"), columnsBefore);
      EXPECT_TRUE(connection()->rollback().ok());
    } else {
      EXPECT_EQ(code, 0) << log("folds.tag");
      EXPECT_EQ(rows(L"inforesource", L"dbName", grown(13, 1)), 1);
      EXPECT_EQ(rows(L"DataResource", L"largeSchemaName", grown(42, 2)), 1);
      EXPECT_EQ(rows(L"DataResource", L"largeTableName", grown(85, 0)), 1);
      EXPECT_EQ(rows(L"Attribute", L"largeName", grown(42, 2)), 1);
    }
    // Kept as given: every name fits.
    const long long columnsKept = count(L"Attribute");
    EXPECT_TRUE(connection()->rollback().ok());
    EXPECT_EQ(import("keeps.tag", fileFor(c, "60", "INTEGER")), 0) << log("keeps.tag");
    EXPECT_EQ(count(L"Attribute"), columnsKept + 1);
    EXPECT_TRUE(connection()->rollback().ok());
  }
}

// Damaged copies of the sample, each with the end it must have: refused
// with its message and line, never imported in part with success. A file
// of the export cut short and a NUL byte are refused before anything is
// committed; a tag or parameter where none may stand ends the run at its
// line, after the checkpoints before it.
TEST_P(SourcesImportTest, DamagedSampleFiles) {
  const std::string whole = importtest::readText(zeltest::sourceDir() + "/samples/sample.tag");
  const std::vector<std::string> lines = importtest::linesOf(whole);
  ASSERT_EQ(lines[63], ":ACTION.RELATION(ADD)");
  ASSERT_EQ(lines[237], ":ACTION.RELATION(ADD)");
  ASSERT_EQ(lines[17], "    DBTYPE(60)");
  ASSERT_EQ(lines[23], "    WEBDBTYP(0)");
  ASSERT_EQ(lines[27], ":COMMIT.CHKPID(10)");
  ASSERT_EQ(lines[38], "    SHRTDESC(The orders table '('sample')')");
  ASSERT_EQ(lines[36], "    TABLES(ORDERS) ");
  ASSERT_EQ(lines[67], "    TARGETKEY(DBNAME(SALESDB) OWNER(SALES) TABLES(ORDERS) )");
  auto join = [&](size_t from, size_t to, const std::map<size_t, std::string>& changed) {
    std::string text;
    for (size_t i = from; i < to && i < lines.size(); ++i) {
      const auto c = changed.find(i);
      if (c == changed.end()) {
        text += lines[i] + "\n";
      } else if (!c->second.empty()) {
        text += c->second + "\n";
      }
    }
    return text;
  };
  const std::string nul(1, '\0');
  struct Case {
    const char* name;
    std::string text;
    int code;
    const char* shown;       // in the feedback file
    long long tablesStored;  // after the run
    long long databasesStored;
  };
  const Case cases[] = {
      {"whole", whole, 0, "", 2, 1},
      {"cut", join(0, 70, {}), 13251, "ends at line 70 without the export's closing lines", 0, 0},
      {"cut in a line", whole.substr(0, whole.size() - 10), 13251, "ends at line 281", 0, 0},
      {"cut in the trailer", join(0, 279, {}), 13251, "ends at line 279", 0, 0},
      // A byte-order mark before the header hides neither the header nor
      // the first tag.
      {"whole, with a byte-order mark", "\xEF\xBB\xBF" + whole, 0, "", 2, 1},
      {"cut, with a byte-order mark", "\xEF\xBB\xBF" + join(0, 70, {}), 13251,
       "ends at line 70 without the export's closing lines", 0, 0},
      {"nul in a text", join(0, 300, {{16, "    SHRTDESC(Sales" + nul + "data)"}}), 13250,
       "holds a NUL byte at line 17", 0, 0},
      {"nul in a name", join(0, 300, {{14, "    NAME(SALESDB" + nul + "X)"}}), 13250,
       "holds a NUL byte at line 15", 0, 0},
      // The checkpoints before it stay committed.
      {"relation without its ACTION tag", join(0, 300, {{237, " "}}), 13271,
       "Line 239 of the tag file: The tag RELTYPE cannot stand here", 1, 1},
      {"relation without its ACTION tag, early", join(0, 300, {{63, " "}}), 13271,
       "Line 65 of the tag file: The tag RELTYPE cannot stand here", 0, 1},
      {"stray parenthesis", join(0, 300, {{17, "    DBTYPE(60))"}}), 13272,
       "Line 18 of the tag file: The tag parameter ) cannot stand here", 0, 0},
      {"stray parenthesis in a key",
       join(0, 300, {{241, "    TARGETKEY(DBNAME(SALESDB)) OWNER(SALES) TABLES(CUSTOMERS) )"}}),
       13272, "Line 242 of the tag file: The tag parameter ) cannot stand here", 1, 1},
      // The words of a value that a ")" ended early name no parameter (one
      // would take the next parameter's value).
      {"value ended early", join(0, 300, {{38, "    SHRTDESC(The orders) table '('sample')')"}}),
       13222, "Line 39 of the tag file: The tag parameter table has no opening parenthesis", 0,
       1},
      // A key line doubled would key the table by both.
      {"key line doubled", join(0, 300, {{36, lines[36] + "\n" + lines[36]}}), 13299,
       "Line 38 of the tag file: The TABLES object names its key parameter TABLES twice", 0, 1},
      {"key part doubled in a relation",
       join(0, 300,
            {{67, "    TARGETKEY(DBNAME(SALESDB) OWNER(SALES) TABLES(ORDERS) TABLES(X) )"}}),
       13299, "Line 68 of the tag file: The TABLES object names its key parameter TABLES twice",
       0, 1},
      // A parameter line that slipped into the tag before it, which takes no
      // such parameter, would be passed over.
      {"parameter above its INSTANCE tag",
       join(0, 300, {{12, ":OBJECT.TYPE(DATABASE)\n" + lines[16]}, {16, ""}}), 13274,
       "Line 14 of the tag file: The tag parameter SHRTDESC cannot stand in the OBJECT tag", 0,
       0},
      {"parameter below a checkpoint",
       join(0, 300, {{23, ""}, {27, lines[27] + "\n" + lines[23]}}), 13274,
       "Line 28 of the tag file: The tag parameter WEBDBTYP cannot stand in the COMMIT tag", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"Attribute")));
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"DataResource")));
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"RELATIONSHIP")));
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"inforesource")));
    ZEL_ASSERT_OK(connection()->commit());
    EXPECT_EQ(import("damaged.tag", c.text), c.code) << log("damaged.tag");
    const std::string fb = importtest::readText(file("damaged.tag.fb"));
    EXPECT_NE(fb.find(c.shown), std::string::npos) << fb;
    EXPECT_EQ(count(L"DataResource"), c.tablesStored);
    EXPECT_EQ(count(L"inforesource"), c.databasesStored);
  }
}

// The table a foreign key refers to, renamed where the file came from: the
// old table stays beside the new one, and the foreign key of the same name
// that now refers to the new one cannot be stored beside the old key (a
// table's key names are unique). The run is refused with a message that
// names the key and its table in the file's words and gives its line, not
// the database's own text.
TEST_P(SourcesImportTest, ForeignKeyOfATakenNameIsRefusedInTagWords) {
  ASSERT_EQ(import("shop.tag", shopFile().str()), 0) << log("shop.tag");
  Src s;
  addDatabase(s);
  addTable(s, "ORDERS", {"ORDER_ID", "CUST_ID"});
  addTable(s, "CLIENTS", {"CUST_ID"});
  s.object("ZELPKEY", "KEYID(0000000002)", "NAME(PK_CUST)")
      .rel("TABLES", sourcesTableKey("CLIENTS"), "ZELPKEY", "KEYID(0000000002)")
      .keyMap("21", 1, sourcesColumnKey("CLIENTS", "CUST_ID"), "", "ZELPKEY", "KEYID(0000000002)")
      .checkpoint(30);
  s.object("ZELFKEY", "KEYID(0000000003)", "NAME(FK_ORDERS_CUST)")
      .rel("ZELFKEY", "KEYID(0000000003)", "ZELPKEY", "KEYID(0000000002)", "LINK")
      .keyMap("31", 1, sourcesColumnKey("CLIENTS", "CUST_ID"), sourcesColumnKey("ORDERS", "CUST_ID"), "ZELFKEY",
              "KEYID(0000000003)")
      .rel("TABLES", sourcesTableKey("ORDERS"), "ZELFKEY", "KEYID(0000000003)")
      .checkpoint(40);
  EXPECT_EQ(import("renamed.tag", s.str()), 13704) << log("renamed.tag");
  const std::string fb = importtest::readText(file("renamed.tag.fb"));
  for (const char* said : {"ZELFKEY", "FK_ORDERS_CUST", "TABLES", "ORDERS", "CUSTOMERS"})
    EXPECT_NE(fb.find(said), std::string::npos) << said << "\n" << fb;
  EXPECT_EQ(fb.find("UNIQUE"), std::string::npos) << fb;
  EXPECT_EQ(fb.find("23505"), std::string::npos) << fb;
  // The tables before the refused key are stored; the old table stays.
  EXPECT_TRUE(loadTable("CLIENTS"));
  EXPECT_TRUE(loadTable("CUSTOMERS"));
}

ZEL_DB_TEST_SUITE(SourcesImportTest);

// A stored database given a type that folds names by a later file keeps
// its DBNAME where that file gives none, and then stores it upper-cased:
// over its 40 bytes so, the file is refused at its DBTYPE line naming
// DBNAME, and the database keeps its type and name. A DBNAME the file gives
// is counted where it stands; one that fits exactly upper-cased is stored
// so. A name another program left in lower case under a type that folds is
// refused as the database is stored, in the tag file's words.
TEST_P(SourcesImportTest, AStoredDatabaseNameIsCountedAsStoredWhenALaterFileFoldsIt) {
  const auto grows = [](size_t n, size_t ascii) {  // n 'ɐ', then `ascii` 'a'
    std::string out;
    for (size_t i = 0; i < n; ++i) out += "\xc9\x90";
    return out + std::string(ascii, 'a');
  };
  const std::string over = grows(20, 0);  // 40 bytes as given, 60 upper-cased
  struct Case {
    const char* label;
    std::string stored;   // the database's DBNAME before
    const char* before;   // its type before (20 folds, 60 keeps case)
    std::string props;    // what the second file gives
    const char* refusedAt;  // begins the line refused, or null
    std::string after;    // DBNAME afterwards
  };
  const std::vector<Case> cases = {
      {"retyped", over, "60", "DBTYPE(20) DBETYPE(20)", "    DBTYPE(", over},
      {"retyped, name after", over, "60", "DBTYPE(20) DBETYPE(20) DBNAME(" + over + ")",
       "    DBNAME(", over},
      {"retyped, new name", over, "60", "DBTYPE(20) DBETYPE(20) DBNAME(Shop)", nullptr, "SHOP"},
      {"retyped, exact", grows(13, 1), "60", "DBTYPE(20) DBETYPE(20)", nullptr,
       "\xe2\xb1\xaf\xe2\xb1\xaf\xe2\xb1\xaf\xe2\xb1\xaf\xe2\xb1\xaf\xe2\xb1\xaf\xe2\xb1\xaf"
       "\xe2\xb1\xaf\xe2\xb1\xaf\xe2\xb1\xaf\xe2\xb1\xaf\xe2\xb1\xaf\xe2\xb1\xaf" "A"},
      {"left lower-case", over, "20", "SHRTDESC(again)", "    NAME(", over},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = "R" + std::to_string(++n);
    Src first;
    first.object("DATABASE", "NAME(" + name + ") DBNAME(X)",
                 std::string("DBTYPE(") + c.before + ") DBETYPE(" + c.before +
                     ") ISWH(N) USEODBC(N) CODEPAGE(0)")
        .checkpoint(10);
    ASSERT_EQ(import("first.tag", first.str()), 0) << log("first.tag");
    // As another program would leave it: not through the import's checks.
    ASSERT_TRUE(exec(L"UPDATE " + table(L"inforesource") + L" SET dbName = '" +
                     kx::fromUtf8(c.stored) + L"' WHERE name = '" + kx::fromUtf8(name) + L"'")
                    .ok());
    ASSERT_TRUE(connection()->commit().ok());
    Src second;
    second.object("DATABASE", "NAME(" + name + ")", c.props).checkpoint(10);
    const std::string tagText = second.str();
    const int code = import("second.tag", tagText);
    const std::string fb = importtest::readText(file("second.tag.fb"));
    if (c.refusedAt != nullptr) {
      EXPECT_EQ(code, 3110) << fb;
      const std::vector<std::string> lines = importtest::linesOf(tagText);
      const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.rfind(c.refusedAt, 0) == 0;
      });
      ASSERT_NE(line, lines.end());
      const size_t at = static_cast<size_t>(line - lines.begin()) + 1;
      EXPECT_NE(fb.find(":MESSAGE.Line " + std::to_string(at) +
                        " of the tag file: The value of DBNAME of the DATABASE object NAME(" +
                        name + ") is too long (60 bytes (20 characters) upper-cased; at most 40 "
                        "bytes): " + over),
                std::string::npos)
          << fb;
    } else {
      EXPECT_EQ(code, 0) << fb;
    }
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"inforesource") + L" WHERE name = '" +
                       kx::fromUtf8(name) + L"' AND dbName = '" + kx::fromUtf8(c.after) + L"'"),
              1);
    EXPECT_TRUE(connection()->rollback().ok());
  }
}
