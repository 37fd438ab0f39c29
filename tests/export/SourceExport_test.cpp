// Databases, tables, columns and keys written to the tag file, and the
// foreign-key pass at the end of a run.
#include <algorithm>
#include <tuple>

#include "export/ExportFixture.h"
#include "tagexport/SourceExport.h"
#include "tagexport/BlockLines.h"

namespace exptest {
namespace {

using Outline = std::vector<std::string>;

class DatabaseExport : public ExportTest {};

TEST_P(DatabaseExport, DatabaseWithSitesGroupsAndNoPassword) {
  InformationResource ir;
  ASSERT_TRUE(ir.setName(L"SRC(1)").ok());
  ASSERT_TRUE(ir.setDbName(L"SRCDB").ok());
  static_cast<void>(ir.setDbType(IR_DBTYPE_RYX_FAMILY));
  static_cast<void>(ir.setSubdbType(IR_SDBTYPE_NT));
  static_cast<void>(ir.setUseODBCConnectString(1));
  // Every spelling of a password part is left out, not only the first.
  ASSERT_TRUE(ir.setODBCConnectString(
                    L"DSN=SRCDB;UID=u;PWD=secret1;Pwd=secret2;PASSWORD={se;cret3};LOGINPWD=secret4")
                  .ok());
  InformationResourceTestAccess::setPassword(ir, L"clearpw");
  InformationResourceTestAccess::setWebPassword(ir, L"webpw");
  ir.SAPLogonParm.setValue(L"USER=sap;PASSWD=sappw;CLIENT=1");
  ZEL_ASSERT_OK(ir.create(1));

  auto site = makeSite(L"SITE1");
  ZEL_ASSERT_OK(ir.addAgentSite(site.get()));
  auto group = makeGroup(L"READERS");
  ZEL_ASSERT_OK(group->addSourceIR(&ir));
  UserFunction operations;
  ZEL_ASSERT_OK(operations.retrieve(L"UFOperations"));
  ZEL_ASSERT_OK(group->addUserFunction(&operations));

  export_Database(run(), ir);
  export_Database(run(), ir);  // written once
  const std::string text = writtenText();
  const auto blocks = readBlocks(tagFile());
  EXPECT_EQ(outline(blocks),
            (Outline{"ZELAGENT", "CHKPID", "ZELSCGRP", "ZELUFUNC", "ZELSCGRP>ZELUFUNC CONTAIN",
                     "CHKPID", "DATABASE", "DATABASE>ZELAGENT LINK", "DATABASE>ZELSCGRP LINK",
                     "CHKPID"}));
  const Block* db = nth(blocks, "DATABASE");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->value("NAME"), "SRC'('1')'");
  EXPECT_EQ(db->value("DBNAME"), "SRCDB");
  EXPECT_EQ(db->value("USEODBC"), "Y");
  EXPECT_EQ(db->value("ODBCSTR"), "DSN=SRCDB;UID=u;PWD=;Pwd=;PASSWORD=;LOGINPWD=");
  EXPECT_EQ(db->value("SAPLOGON"), "USER=sap;PASSWD=;CLIENT=1");
  EXPECT_EQ(db->value("ISWH"), "N");
  EXPECT_EQ(db->value("DBTYPE"), "1");
  EXPECT_EQ(db->value("WEBDBTYP"), "0");
  EXPECT_FALSE(db->has("SERVER"));
  for (const char* secret : {"secret", "cret3", "clearpw", "webpw", "sappw", "sitesecret"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  EXPECT_EQ(nth(blocks, "DATABASE>ZELSCGRP LINK")->lines.at(1), "    TARGETKEY(NAME(READERS) )");
}

TEST_P(DatabaseExport, DatabaseWithoutConnectStringWritesNone) {
  auto ir = makeIR(L"FLAT", IR_DBTYPE_FLATFILE, IR_SDBTYPE_FFLOCAL);
  export_Database(run(), *ir);
  const auto blocks = written();
  const Block* db = nth(blocks, "DATABASE");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->value("USEODBC"), "N");
  EXPECT_FALSE(db->has("ODBCSTR"));
  // An empty delimiter of a flat-file source travels as a backquote.
  EXPECT_EQ(db->value("DFLTDEL"), "`");
}

TEST_P(DatabaseExport, TableWithColumnsPrimaryKeyAndSapSideFile) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  DataResource t;
  ASSERT_TRUE(t.setSchemaName(L"SALES").ok());
  ASSERT_TRUE(t.setTableName(L"ORDERS").ok());
  ASSERT_TRUE(t.setBusinessName(L"Orders").ok());
  ASSERT_TRUE(t.setRYXTableNameSpace(L"TS1").ok());
  ASSERT_TRUE(t.setTableIndex(L"IX1").ok());
  t.setAutoGenCreateStmt(0);
  t.createStmt.setValue(L"CREATE TABLE X(\nA INT)\n");
  std::string sap(120, '\0');
  for (size_t i = 0; i < sap.size(); ++i) sap[i] = static_cast<char>(i * 7);
  t.setSAPParam(static_cast<KXLONG>(sap.size()), sap.data());
  ZEL_ASSERT_OK(ir->createDataResource(&t));
  auto total = makeColumn(t, L"TOTAL(X)", 1);
  auto id = makeColumn(t, L"ID", 2);
  PrimaryKey pk;
  ASSERT_TRUE(pk.setName(L"PK_ORDERS").ok());
  ZEL_ASSERT_OK(t.createPrimaryKey(&pk));
  auto km = makeKeyMap(L"KM1", 1);
  ZEL_ASSERT_OK(pk.insertKeyMap(km.get()));
  ZEL_ASSERT_OK(km->setPrimaryKeyAttribute(id.get()));

  // The SAP parameters are the run's second side file.
  const char other[3] = {1, 2, 3};
  EXPECT_EQ(tagx::writeSideFile(run().tagFile, other, 3, L"test"), 1);
  DataResource read;
  DIRId tableId = t.getId();
  ZEL_ASSERT_OK(read.retrieveId(tableId));
  export_DataRes(run(), read);

  const auto blocks = written();
  Outline expected = {"DATABASE", "CHKPID", "TABLES", "DATABASE>TABLES CONTAIN",
                      "COLUMN", "TABLES>COLUMN CONTAIN", "COLUMN", "TABLES>COLUMN CONTAIN",
                      "ZELPKEY", "ZELKYMAP", "MAPPCOL", "MAPPCOL>COLUMN CONTAIN",
                      "ZELKYMAP>MAPPCOL CONTAIN", "ZELPKEY>ZELKYMAP CONTAIN",
                      "TABLES>ZELPKEY CONTAIN", "CHKPID"};
  EXPECT_EQ(outline(blocks), expected);

  const Block* table = nth(blocks, "TABLES");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->value("NAME"), "SALES.ORDERS");
  EXPECT_EQ(table->value("BUSNAME"), "Orders");
  // The table space alone; the index space has a line of its own.
  EXPECT_EQ(table->value("TBLNAMSP"), "TS1");
  EXPECT_EQ(table->value("NAMINDEX"), "IX1");
  EXPECT_EQ(table->value("ZELCREGN"), "N");
  EXPECT_EQ(table->value("ZELCRERU"), "CREATE TABLE X'('\nA INT')'\n");
  EXPECT_EQ(table->value("SAPPARML"), "120");
  EXPECT_EQ(table->value("SAPPARM"), "2");
  EXPECT_EQ(tagtest::readFile(dir.file("EXPORT.2")), sap);
  const std::vector<std::string> keyLines = {"    DBNAME(WH) ", "    OWNER(SALES) ",
                                             "    TABLES(ORDERS) "};
  for (const std::string& l : keyLines)
    EXPECT_NE(std::find(table->lines.begin(), table->lines.end(), l), table->lines.end()) << l;

  // A column name with parentheses: quoted, as NAME and in its key alike.
  const Block* first = nth(blocks, "COLUMN", 0);
  const Block* second = nth(blocks, "COLUMN", 1);
  ASSERT_TRUE(first != nullptr && second != nullptr);
  const Block* totalBlock = first->value("NAME") == "TOTAL'('X')'" ? first : second;
  EXPECT_EQ(totalBlock->value("NAME"), "TOTAL'('X')'");
  EXPECT_NE(std::find(totalBlock->lines.begin(), totalBlock->lines.end(), "    COLUMNS(TOTAL'('X')') "),
            totalBlock->lines.end());
  EXPECT_EQ(totalBlock->value("NATIVEDT"), "VARCHAR");
  EXPECT_EQ(totalBlock->value("DATATYPE"), "VARCHAR");

  const Block* pkBlock = nth(blocks, "ZELPKEY");
  EXPECT_EQ(pkBlock->value("KEYID"), u8(pk.getId().toString()));
  EXPECT_EQ(nth(blocks, "MAPPCOL")->lines,
            (std::vector<std::string>{"    MAPID(" + u8(km->getId().toString()) + ") "}));
}

TEST_P(DatabaseExport, GeneratedCreateStatementHasNoStatementLine) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto t = makeTable(*ir, L"S", L"T");
  export_DataRes(run(), *t);
  const auto blocks = written();
  const Block* table = nth(blocks, "TABLES");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->value("ZELCREGN"), "Y");
  EXPECT_FALSE(table->has("ZELCRERU"));
  EXPECT_FALSE(table->has("SAPPARML"));
  EXPECT_FALSE(table->has("NAMINDEX"));
}

// The long texts of a table and of its columns, read together, go each to
// its own object as stored: a text in two pieces whole, none where a column
// has none, nothing of another table's columns.
TEST_P(DatabaseExport, LongTextsOfTablesAndColumnsAsStored) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto a = makeTable(*ir, L"S", L"A");
  auto b = makeTable(*ir, L"S", L"B");
  auto x = makeColumn(*a, L"X", 1);
  auto y = makeColumn(*a, L"Y", 2);
  auto z = makeColumn(*a, L"Z", 3);
  auto w = makeColumn(*b, L"W", 1);
  const auto describe = [](DIRBase& object, const KXSTRING& text) {
    object.longDescription.setValue(text);
    ZEL_ASSERT_OK(object.longDescription.store());
  };
  describe(*a, L"table (A)");
  describe(*x, L"first (1)\nsecond");
  describe(*z, L"one piece");
  describe(*w, L"of B \u00e9");
  ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"ZELSTRINGS") +
                     L" (name, zelid, seqno, text) VALUES ('ATTRLDesc', '" +
                     kx::fromUtf8(z->getId().value()) + L"', 2, ', and the next')"));

  export_DatabaseTables(run(), *ir);
  const auto blocks = written();
  const struct {
    const char* type;
    const char* name;
    const char* text;  // null: no LONGDESC line
  } cases[] = {
      {"TABLES", "S.A", "table '('A')'"}, {"TABLES", "S.B", nullptr},
      {"COLUMN", "X", "first '('1')'\nsecond"}, {"COLUMN", "Y", nullptr},
      {"COLUMN", "Z", "one piece, and the next"}, {"COLUMN", "W", "of B \xc3\xa9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.name);
    const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const Block& block) {
      return block.what == c.type && block.value("NAME") == c.name;
    });
    ASSERT_NE(it, blocks.end());
    if (c.text == nullptr) {
      EXPECT_FALSE(it->has("LONGDESC"));
    } else {
      EXPECT_EQ(it->value("LONGDESC"), c.text);
    }
  }
  // As the file holds it: the piece after the line break on a line of its own.
  EXPECT_NE(writtenText().find("    LONGDESC(first '('1')'\n\\nsecond)\n"), std::string::npos);
}

TEST_P(DatabaseExport, EachObjectWrittenOnceHoweverReached) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto a = makeTable(*ir, L"S", L"A");
  auto b = makeTable(*ir, L"S", L"B");
  auto col = makeColumn(*a, L"C", 1);
  export_DataRes(run(), *a);
  export_DataRes(run(), *a);
  export_DatabaseTables(run(), *ir);
  export_DatabaseTables(run(), *ir);
  const auto blocks = written();
  EXPECT_EQ(countOf(blocks, "DATABASE"), 1u);
  EXPECT_EQ(countOf(blocks, "TABLES"), 2u);
  EXPECT_EQ(countOf(blocks, "COLUMN"), 1u);
  EXPECT_EQ(countOf(blocks, "DATABASE>TABLES CONTAIN"), 2u);
  // One checkpoint after the database and one after each table.
  EXPECT_EQ(countOf(blocks, "CHKPID"), 3u);
}

// Once a table's block is written the list holds none of its columns as
// entries, yet gives each column's key again: by id, by object, and as
// already written.
TEST_P(DatabaseExport, ColumnsLetGoAfterTheirTableKeepTheirKeys) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto a = makeTable(*ir, L"S", L"A");
  auto b = makeTable(*ir, L"S", L"B");
  auto id = makeColumn(*a, L"ID", 1);
  auto total = makeColumn(*a, L"TOTAL(X)", 2);
  auto other = makeColumn(*b, L"\u00c4", 1);
  PrimaryKey pk;
  auto km = makePrimaryKey(*a, pk, L"PK_A", L"KMA", *id);
  ASSERT_FALSE(HasFailure());

  TagX_List& list = run().list;
  export_DatabaseTables(run(), *ir);
  EXPECT_EQ(list.countOf(DIRBase::AttributeType), 0u);
  EXPECT_EQ(list.releasedColumns(), 3u);
  // The table, its key and key map stay, and are still found by id.
  EXPECT_EQ(list.countOf(DIRBase::DataResourceType), 2u);
  EXPECT_EQ(list.countOf(DIRBase::PrimaryKeyType), 1u);
  EXPECT_EQ(list.countOf(DIRBase::KeyMapType), 1u);
  EXPECT_TRUE(list.contains(&pk));
  EXPECT_TRUE(list.contains(a.get()));

  const std::pair<Attribute*, KXSTRING> cases[] = {
      {id.get(), L"DBNAME(WH) OWNER(S) TABLES(A) COLUMNS(ID) "},
      {total.get(), L"DBNAME(WH) OWNER(S) TABLES(A) COLUMNS(TOTAL'('X')') "},
      {other.get(), L"DBNAME(WH) OWNER(S) TABLES(B) COLUMNS(\u00c4) "}};
  for (const auto& [column, expected] : cases) {
    SCOPED_TRACE(column->getName());
    Euit_ParmList key;
    ASSERT_TRUE(list.keyOfId(DIRBase::AttributeType, column->getId(), key));
    EXPECT_EQ(key.toString(), expected);
    Euit_ParmList again;
    list.keyOf(column, again);
    EXPECT_EQ(again.toString(), expected);
    EXPECT_TRUE(list.contains(column));
    const size_t before = list.size();
    Euit_ParmList added;
    EXPECT_EQ(list.add(column, added), 1);
    EXPECT_EQ(added.toString(), expected);
    EXPECT_EQ(list.size(), before);
  }
  EXPECT_EQ(countOf(written(), "COLUMN"), 3u);
}

// Ids that name another object's entry (same key) follow it through a
// release: a column's to its record, any other to the entry's new place.
// Two entries stand before the released block, so that a place within the
// block is never also a place in the list.
TEST_P(DatabaseExport, ReleaseKeepsIdsOfSameKeyObjects) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto a = makeTable(*ir, L"S", L"A");
  auto col = makeColumn(*a, L"ID", 1);
  ASSERT_FALSE(HasFailure());
  auto idOf = [](const char* digits) {
    DIRId id;
    id.setValue(digits);
    return id;
  };
  Attribute twin;  // the column's key under another id
  ASSERT_TRUE(twin.setName(L"ID").ok());
  twin.setId(idOf("0000777001"));
  SecurityGroup g1, g2;  // two defaults: one key
  ASSERT_TRUE(g1.setName(L"G1").ok());
  ASSERT_TRUE(g2.setName(L"G2").ok());
  g1.KXdefault = g2.KXdefault = 1;
  g1.setId(idOf("0000777002"));
  g2.setId(idOf("0000777003"));

  TagX_List& list = run().list;
  Euit_ParmList tableKey, key;
  ASSERT_EQ(list.add(ir.get(), key), 0);
  ASSERT_EQ(list.add(a.get(), tableKey), 0);
  const size_t from = list.size();
  ASSERT_EQ(from, 2u);
  EXPECT_EQ(list.add(col.get(), key, &tableKey), 0);
  // Another object under a key the list holds (another id) is told apart
  // from the same object again.
  EXPECT_EQ(list.add(&twin, key, &tableKey), 2);
  EXPECT_EQ(list.add(&twin, key, &tableKey), 1);
  EXPECT_EQ(list.add(&g1, key), 0);
  EXPECT_EQ(list.add(&g2, key), 2);
  ASSERT_EQ(list.size(), from + 2);

  list.releaseColumns(a.get(), from);
  EXPECT_EQ(list.size(), from + 1);
  EXPECT_EQ(list.at(from).type(), DIRBase::SecurityGroupType);
  EXPECT_EQ(list.releasedColumns(), 2u);

  const KXSTRING columnKey = L"DBNAME(WH) OWNER(S) TABLES(A) COLUMNS(ID) ";
  const std::tuple<KXINT, DIRId, KXSTRING> cases[] = {
      {DIRBase::AttributeType, col->getId(), columnKey},
      {DIRBase::AttributeType, twin.getId(), columnKey},
      {DIRBase::SecurityGroupType, g1.getId(), L"NAME(-99999) "},
      {DIRBase::SecurityGroupType, g2.getId(), L"NAME(-99999) "}};
  for (const auto& [type, id, expected] : cases) {
    SCOPED_TRACE(id.value());
    Euit_ParmList byId;
    ASSERT_TRUE(list.keyOfId(type, id, byId));
    EXPECT_EQ(byId.toString(), expected);
  }
  // The second default names the moved entry itself, and so does its key.
  SecurityGroup g3;  // no id: found by its key alone
  ASSERT_TRUE(g3.setName(L"G3").ok());
  g3.KXdefault = 1;
  EXPECT_EQ(list.find(TagX_Obj(&g3)), &list.at(from));
  list.markDone(&g2);
  EXPECT_TRUE(list.isDone(&g1));
  EXPECT_EQ(list.add(&g2, key), 1);
  EXPECT_EQ(list.add(&twin, key, &tableKey), 1);
  EXPECT_EQ(key.toString(), columnKey);
  EXPECT_EQ(list.size(), from + 1);
}

TEST_P(DatabaseExport, TableWithoutDatabaseIsReportedNotWritten) {
  DataResource t;
  ASSERT_TRUE(t.setSchemaName(L"S").ok());
  ASSERT_TRUE(t.setTableName(L"LOST").ok());
  t.setIRName(L"GONE");
  ZEL_ASSERT_OK(t.create(IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0, 1));
  try {
    export_DataRes(run(), t);
    ADD_FAILURE() << "no failure";
  } catch (const KXRC& rc) {
    EXPECT_EQ(rc.code, 13110) << show(rc);
    EXPECT_EQ(rc.tokens[0], L"S.LOST");
  }
  EXPECT_EQ(countOf(written(), "TABLES"), 0u);
}

// CUST <- ORDERS <- LINES: only LINES is named; the pass after it brings
// the tables of the referenced primary keys and their own foreign keys.
TEST_P(DatabaseExport, ForeignKeyPassAfterAllTables) {
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto cust = makeTable(*ir, L"S", L"CUST");
  auto orders = makeTable(*ir, L"S", L"ORDERS");
  auto lines = makeTable(*ir, L"S", L"LINES");
  auto cid = makeColumn(*cust, L"CID", 1);
  auto oid = makeColumn(*orders, L"OID", 1);
  auto ocid = makeColumn(*orders, L"O_CID", 2);
  auto loid = makeColumn(*lines, L"L_OID", 1);

  PrimaryKey pkCust, pkOrders;
  auto kmC = makePrimaryKey(*cust, pkCust, L"PK_C", L"KMC", *cid);
  auto kmO = makePrimaryKey(*orders, pkOrders, L"PK_O", L"KMO", *oid);
  ASSERT_FALSE(HasFailure());

  ForeignKey fkLines, fkOrders;
  ASSERT_TRUE(fkLines.setName(L"FK_LO").ok());
  ASSERT_TRUE(fkOrders.setName(L"FK_OC").ok());
  ZEL_ASSERT_OK(lines->createForeignKey(&fkLines, &pkOrders));
  ZEL_ASSERT_OK(orders->createForeignKey(&fkOrders, &pkCust));
  auto kmL = makeKeyMap(L"KML", 1);
  ZEL_ASSERT_OK(fkLines.insertKeyMap(kmL.get()));
  ZEL_ASSERT_OK(kmL->setPrimaryKeyAttribute(oid.get()));
  ZEL_ASSERT_OK(kmL->setForeignKeyAttribute(loid.get()));
  // A key map with its foreign column only.
  auto kmOC = makeKeyMap(L"KMOC", 1);
  ZEL_ASSERT_OK(fkOrders.insertKeyMap(kmOC.get()));
  ZEL_ASSERT_OK(kmOC->setForeignKeyAttribute(ocid.get()));

  export_DataRes(run(), *lines);
  EXPECT_EQ(countOf(readBlocks(tagFile()), "ZELFKEY"), 0u);
  export_ForeignKeys(run());
  const auto blocks = written();

  Outline tablesAndForeignKeys;
  for (const Block& b : blocks) {
    if (b.what == "TABLES" || b.what == "ZELFKEY")
      tablesAndForeignKeys.push_back(b.what + " " + b.value("NAME"));
  }
  EXPECT_EQ(tablesAndForeignKeys,
            (Outline{"TABLES S.LINES", "TABLES S.ORDERS", "ZELFKEY FK_LO", "TABLES S.CUST",
                     "ZELFKEY FK_OC"}));
  EXPECT_EQ(countOf(blocks, "ZELPKEY"), 2u);
  EXPECT_EQ(countOf(blocks, "ZELFKEY>ZELPKEY LINK"), 2u);
  EXPECT_EQ(countOf(blocks, "TABLES>ZELFKEY CONTAIN"), 2u);
  EXPECT_EQ(countOf(blocks, "MAPPCOL"), 3u);
  EXPECT_EQ(countOf(blocks, "MAPFCOL"), 2u);
  // Each foreign key ends with a checkpoint.
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].what == "TABLES>ZELFKEY CONTAIN") {
      ASSERT_LT(i + 1, blocks.size());
      EXPECT_EQ(blocks[i + 1].what, "CHKPID");
    }
  }
  // The LINK names the primary key that the key map's table holds.
  const Block* link = nth(blocks, "ZELFKEY>ZELPKEY LINK", 0);
  EXPECT_EQ(link->lines.at(1), "    TARGETKEY(KEYID(" + u8(pkOrders.getId().toString()) + ") )");
}

// CUST <- ORDERS <- LINES again, CUST in a database of its own: the
// tables, their primary keys, and the foreign keys with their maps.
class ForeignKeyChain : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    wh = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
    crm = makeIR(L"CRM", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
    cust = makeTable(*crm, L"S", L"CUST");
    orders = makeTable(*wh, L"S", L"ORDERS");
    lines = makeTable(*wh, L"S", L"LINES");
    cid = makeColumn(*cust, L"CID", 1);
    oid = makeColumn(*orders, L"OID", 1);
    ocid = makeColumn(*orders, L"O_CID", 2);
    loid = makeColumn(*lines, L"L_OID", 1);
    kmC = makePrimaryKey(*cust, pkCust, L"PK_C", L"KMC", *cid);
    kmO = makePrimaryKey(*orders, pkOrders, L"PK_O", L"KMO", *oid);
    ASSERT_TRUE(fkLines.setName(L"FK_LO").ok());
    ASSERT_TRUE(fkOrders.setName(L"FK_OC").ok());
    ZEL_ASSERT_OK(lines->createForeignKey(&fkLines, &pkOrders));
    ZEL_ASSERT_OK(orders->createForeignKey(&fkOrders, &pkCust));
    kmL = makeKeyMap(L"KML", 1);
    ZEL_ASSERT_OK(fkLines.insertKeyMap(kmL.get()));
    ZEL_ASSERT_OK(kmL->setPrimaryKeyAttribute(oid.get()));
    ZEL_ASSERT_OK(kmL->setForeignKeyAttribute(loid.get()));
    kmOC = makeKeyMap(L"KMOC", 1);
    ZEL_ASSERT_OK(fkOrders.insertKeyMap(kmOC.get()));
    ZEL_ASSERT_OK(kmOC->setPrimaryKeyAttribute(cid.get()));
    ZEL_ASSERT_OK(kmOC->setForeignKeyAttribute(ocid.get()));
  }

  // The tables and foreign keys in the order written, each foreign key
  // with the primary key its LINK names ("FK_LO>PK_O").
  Outline tablesAndForeignKeys(const std::vector<Block>& blocks) const {
    Outline got;
    for (const Block& b : blocks) {
      if (b.what == "TABLES") got.push_back(b.value("NAME"));
      if (b.what == "ZELFKEY") got.push_back(b.value("NAME"));
      if (b.what == "ZELFKEY>ZELPKEY LINK" && !got.empty()) {
        const std::string line = b.lines.size() > 1 ? b.lines[1] : "";
        for (const PrimaryKey* pk : {&pkCust, &pkOrders}) {
          if (line == "    TARGETKEY(KEYID(" + u8(pk->getId().toString()) + ") )")
            got.back() += ">" + u8(pk->getName());
        }
      }
    }
    return got;
  }

  std::unique_ptr<InformationResource> wh, crm;
  std::unique_ptr<DataResource> cust, orders, lines;
  std::unique_ptr<Attribute> cid, oid, ocid, loid;
  PrimaryKey pkCust, pkOrders;
  ForeignKey fkLines, fkOrders;
  std::unique_ptr<KeyMap> kmC, kmO, kmL, kmOC;
};

// Whatever the run wrote before the pass, each table comes once, each
// foreign key after its table and the table of its primary key, and links
// the primary key as written.
TEST_P(ForeignKeyChain, PassOverTablesWrittenBefore) {
  struct Case {
    const char* what;
    std::vector<DataResource*> named;
    Outline expected;
  };
  const Case cases[] = {
      {"referenced tables first",
       {cust.get(), orders.get(), lines.get()},
       {"S.CUST", "S.ORDERS", "S.LINES", "FK_OC>PK_C", "FK_LO>PK_O"}},
      {"referencing tables first",
       {lines.get(), orders.get(), cust.get()},
       {"S.LINES", "S.ORDERS", "S.CUST", "FK_LO>PK_O", "FK_OC>PK_C"}},
      {"the referenced table of the other database only",
       {lines.get(), cust.get()},
       {"S.LINES", "S.CUST", "S.ORDERS", "FK_LO>PK_O", "FK_OC>PK_C"}},
      {"a table that refers only",
       {orders.get()},
       {"S.ORDERS", "S.CUST", "FK_OC>PK_C"}},
      {"a table that is only referred to", {cust.get()}, {"S.CUST"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    newRun();
    ZEL_ASSERT_OK(run().tagFile.init(tagFile()));
    for (DataResource* t : c.named) export_DataRes(run(), *t);
    export_ForeignKeys(run());
    const auto blocks = written();
    EXPECT_EQ(tablesAndForeignKeys(blocks), c.expected);
    // Every key map of a written foreign key names both its columns.
    const size_t foreignKeys = countOf(blocks, "ZELFKEY");
    EXPECT_EQ(countOf(blocks, "ZELFKEY>ZELKYMAP CONTAIN"), foreignKeys);
    EXPECT_EQ(countOf(blocks, "MAPFCOL"), foreignKeys);
    EXPECT_EQ(countOf(blocks, "TABLES>ZELFKEY CONTAIN"), foreignKeys);
  }
}

// The run writes what it read: a foreign key whose primary key was written
// with its table earlier in the run links that key, though another writer
// has taken the key from its table since.
TEST_P(ForeignKeyChain, PrimaryKeyWrittenEarlierIsLinkedAsWritten) {
  export_DataRes(run(), *cust);
  export_DataRes(run(), *orders);
  ZEL_ASSERT_OK(cust->collection(DataResource::DRToPrimaryKey)->destroyDB(&pkCust));
  export_ForeignKeys(run());
  EXPECT_EQ(tablesAndForeignKeys(written()), (Outline{"S.CUST", "S.ORDERS", "FK_OC>PK_C"}));
}

ZEL_DB_TEST_SUITE(DatabaseExport);
ZEL_DB_TEST_SUITE(ForeignKeyChain);

}  // namespace
}  // namespace exptest
