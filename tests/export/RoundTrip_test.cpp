// A control database exported by ZEL2EXP2, imported by ZEL2IMP2 into an
// empty one on the same engine and on the other, and exported from there
// again: the second tag file equals the first and the rows of the two
// databases are equal, ids and times aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/ExportFixture.h"
#include "export/RoundTripSupport.h"

namespace {

using zeltest::Engine;

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class RoundTripTest : public exptest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    if (HasFatalFailure()) return;
    db().installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
  }

  std::string work(const std::string& name) {
    const std::string d = dir.file(name);
    std::filesystem::create_directories(d);
    return d;
  }

  // Two databases: a warehouse with keyed tables, one of them with SAP
  // parameters in a side file, and a source reached through an agent site
  // and a security group; a program group with a program that runs on the
  // site against the source, with parameters of each kind.
  void buildSourcesAndPrograms() {
    auto wh = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
    // The database name travels as it stands: no parentheses in it.
    auto src = std::make_unique<InformationResource>();
    ASSERT_TRUE(src->setName(L"SRC(1)").ok());
    ASSERT_TRUE(src->setDbName(L"SRCDB").ok());
    ASSERT_TRUE(src->setDbType(IR_DBTYPE_RYX_FAMILY).ok());
    ASSERT_TRUE(src->setSubdbType(IR_SDBTYPE_NT).ok());
    ZEL_ASSERT_OK(src->create(1));
    auto site = makeSite(L"SITE1");
    ZEL_ASSERT_OK(src->addAgentSite(site.get()));
    auto readers = makeGroup(L"READERS");
    ZEL_ASSERT_OK(readers->addSourceIR(src.get()));
    UserFunction operations;
    ZEL_ASSERT_OK(operations.retrieve(L"UFOperations"));
    ZEL_ASSERT_OK(readers->addUserFunction(&operations));

    auto cust = makeTable(*wh, L"S", L"CUST");
    DataResource orders;
    ASSERT_TRUE(orders.setSchemaName(L"S").ok());
    ASSERT_TRUE(orders.setTableName(L"ORDERS").ok());
    // A business name and a function name travel as they stand: no
    // parentheses in them.
    ASSERT_TRUE(orders.setBusinessName(L"Orders, all").ok());
    std::string sap(300, '\0');
    for (size_t i = 0; i < sap.size(); ++i) sap[i] = static_cast<char>(i * 13);
    orders.setSAPParam(static_cast<KXLONG>(sap.size()), sap.data());
    ZEL_ASSERT_OK(wh->createDataResource(&orders));
    auto input = makeTable(*src, L"IN", L"RAW");
    auto cid = makeColumn(*cust, L"CID", 1);
    auto total = makeColumn(*cust, L"TOTAL(X)", 2);
    auto oid = makeColumn(orders, L"OID", 1);
    auto ocid = makeColumn(orders, L"O_CID", 2);
    auto raw = makeColumn(*input, L"R1", 1);

    PrimaryKey pkCust, pkOrders;
    ASSERT_TRUE(pkCust.setName(L"PK_C").ok());
    ASSERT_TRUE(pkOrders.setName(L"PK_O").ok());
    ZEL_ASSERT_OK(cust->createPrimaryKey(&pkCust));
    ZEL_ASSERT_OK(orders.createPrimaryKey(&pkOrders));
    auto kmC = makeKeyMap(L"KMC", 1);
    ZEL_ASSERT_OK(pkCust.insertKeyMap(kmC.get()));
    ZEL_ASSERT_OK(kmC->setPrimaryKeyAttribute(cid.get()));
    auto kmO = makeKeyMap(L"KMO", 1);
    ZEL_ASSERT_OK(pkOrders.insertKeyMap(kmO.get()));
    ZEL_ASSERT_OK(kmO->setPrimaryKeyAttribute(oid.get()));
    ForeignKey fk;
    ASSERT_TRUE(fk.setName(L"FK_OC").ok());
    ZEL_ASSERT_OK(orders.createForeignKey(&fk, &pkCust));
    auto kmF = makeKeyMap(L"KMF", 1);
    ZEL_ASSERT_OK(fk.insertKeyMap(kmF.get()));
    ZEL_ASSERT_OK(kmF->setPrimaryKeyAttribute(cid.get()));
    ZEL_ASSERT_OK(kmF->setForeignKeyAttribute(ocid.get()));

    auto group = makeProgramGroup(L"GRP");
    auto program = makeProgram(L"PROG1", *group);
    ASSERT_TRUE(program->setFuncName(L"main").ok());
    ZEL_ASSERT_OK(program->update());
    ZEL_ASSERT_OK(program->insertAgentSite(site.get()));
    makeParm(*program, L"P1", 1, L"", ProgParm::CHARACTER);
    makeParm(*program, L"P2", 2, L"42", ProgParm::NUMERIC);
    makeParm(*program, L"P3", 3, L"pw3secret", ProgParm::PASSWORD);
    ZEL_ASSERT_OK(connection()->commit());
  }

  // Exports what `list` names, imports it into an empty database on each
  // engine and exports it from there: the tag files and the rows agree.
  void roundTrip(const std::string& list) {
    const std::string firstList = work("first") + "/EXPORT.LST";
    writeText(firstList, list);
    std::string out;
    ASSERT_EQ(rttest::exportFrom(db(), firstList, {}, out), 0) << out;
    const std::string firstTag = work("first") + "/EXPORT.tag";
    const std::string first = tagtest::readFile(firstTag);
    const rttest::DbRows rows = rttest::readRows(*connection(), db().prefix());

    for (const Engine target : {engine(), otherEngine()}) {
      SCOPED_TRACE(std::string("into ") + zeltest::engineName(target));
      zeltest::ControlDatabase empty(target, "ZEL");
      empty.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
      const std::string logs = work(std::string("logs-") + zeltest::engineName(target));
      ASSERT_EQ(rttest::importInto(empty, firstTag, logs, out), 0)
          << out << tagtest::readFile(logs + "/EXPORT.log");

      const std::string second = work(std::string("second-") + zeltest::engineName(target));
      writeText(second + "/EXPORT.LST", list);
      ASSERT_EQ(rttest::exportFrom(empty, second + "/EXPORT.LST", {}, out), 0) << out;
      EXPECT_EQ(rttest::comparableTag(first),
                rttest::comparableTag(tagtest::readFile(second + "/EXPORT.tag")));

      rttest::InstallationEnv env(empty);
      KXOdbcConnect* other = KXOdbc::getConnection(1);
      ZEL_ASSERT_OK(other->connect(kx::fromUtf8(empty.dsn()), kx::fromUtf8(empty.user()),
                                   kx::fromUtf8(empty.password())));
      ZEL_ASSERT_OK(other->usePrefix(kx::fromUtf8(empty.prefix())));
      EXPECT_EQ(rttest::rowDifference(rows, rttest::readRows(*other, empty.prefix())), "");
      ZEL_EXPECT_OK(other->disconnect());
    }
  }

  Engine otherEngine() const {
    return engine() == Engine::SQLite ? Engine::PostgreSQL : Engine::SQLite;
  }
};

TEST_P(RoundTripTest, SourcesAndPrograms) {
  buildSourcesAndPrograms();
  if (HasFatalFailure()) return;
  roundTrip("<IR>\nWH\nSRC(1)\n<UDP>\nGRP\n");
}

ZEL_DB_TEST_SUITE(RoundTripTest);

}  // namespace
