/*
 * Exercises the InformationResource object, first alone through its setters and checks, then
 * against a control database through create, retrieve, update and list, and last through its links
 * to tables, agent sites, programs and steps. Answers come back as a KXRC whose code, method and
 * tokens are compared exactly. Setters leave change marks in the object, and update turns those
 * marks into work on other rows: a new name goes to tables, columns and keys, a new host to the
 * steps. An object must be stored, by a create or a read, before update and linking work.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXDES.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/programs/DDDPUDPT.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPPKEY.h"
#include "metadata/steps/DDDPBUSV.h"
#include "support/db/ControlDb.h"

// Reaches the members that no setter sets: the two passwords come only
// from the row, and the change marks are bookkeeping.
struct InformationResourceTestAccess {
  static void setPassword(InformationResource& ir, const KXSTRING& v) { ir.password = v; }
  static void setWebPassword(InformationResource& ir, const KXSTRING& v) { ir.webPassword = v; }
  // Changes the two values in the object only. They reach the row with the next create or update,
  // which is why the tests call one of them right after.
  static void setTransRegistered(InformationResource& ir, KXINT r, KXINT f) {
    ir.transRegistered = r;
    ir.transFenced = f;
  }
  static KXSTRING password(const InformationResource& ir) { return ir.password; }
  static KXSTRING webPassword(const InformationResource& ir) { return ir.webPassword; }
  // The three marks are numbers in the object, and anything other than 0 counts as set.
  static bool renameMark(const InformationResource& ir) { return ir.renameFlag != 0; }
  static bool hostMark(const InformationResource& ir) { return ir.hostNameChanged != 0; }
  static bool dbNameMark(const InformationResource& ir) { return ir.dbNameChanged != 0; }
  // The name the row had when it was last read or written. Between a setName and a successful
  // update it differs from getName, and that difference tells a rename which old name to look for
  // in other rows.
  static KXSTRING storedName(const InformationResource& ir) { return ir.storedName; }
};

namespace {

using Access = InformationResourceTestAccess;
using IR = InformationResource;

// ---------------------------------------------------------------------------
// Setters (no database)

struct LimitCase {
  const char* label;
  // Setter and getter are held as std::function, so a pointer to a member function fits and its
  // object becomes the first argument. The test loop can then treat each field alike.
  std::function<KXRC(IR&, const KXSTRING&)> set;
  std::function<KXSTRING(const IR&)> get;
  // Counted in bytes of UTF-8, not in characters.
  size_t limit;
  const wchar_t* method;  // may be empty
  const wchar_t* column;
};

// One row for each setter that has a length limit. A limit changed in the class has to be changed
// here too, as the expected message texts are built from this number. The rows for name and
// dbmsServerName have an empty method because their refusal reports none.
std::vector<LimitCase> limitCases() {
  return {
      {"name", &IR::setName, &IR::getName, 80, L"", L"name"},
      {"dbName", &IR::setDbName, &IR::getDbName, 40, L"InformationResource::setDbName", L"dbName"},
      {"userId", &IR::setUserId, &IR::getUserId, 128, L"InformationResource::setUserId", L"userId"},
      {"contact", &IR::setContact, &IR::getContact, 64, L"InformationResource::setContact",
       L"contact"},
      {"connect", &IR::setODBCConnectString, &IR::getODBCConnectString, 254,
       L"InformationResource::setODBCConnectString", L"ODBCConnectString"},
      {"hlq", &IR::setHighLevelQualifier, &IR::getHighLevelQualifier, 64,
       L"InformationResource::setHighLevelQualifier", L"HighLevelQualifier"},
      {"hostName", &IR::setHostName, &IR::getHostName, 64, L"InformationResource::setHostName",
       L"hostName"},
      {"preAccCmd", &IR::setPreAccCmd, &IR::getPreAccCmd, 64, L"InformationResource::setPreAccCmd",
       L"preAccCmd"},
      {"postAccCmd", &IR::setPostAccCmd, &IR::getPostAccCmd, 64,
       L"InformationResource::setPostAccCmd", L"postAccCmd"},
      {"dbmsServer", &IR::setDBMSServerName, &IR::getDBMSServerName, 128, L"",
       L"dbmsServerName"},
      {"webURL", &IR::setWebURL, &IR::getWebURL, 128, L"InformationResource::setWebURL", L"webURL"},
      {"webHost", &IR::setWebHostName, &IR::getWebHostName, 128,
       L"InformationResource::setWebHostName", L"webHostName"},
      {"webUserid", &IR::setWebUserid, &IR::getWebUserid, 128, L"InformationResource::setWebUserid",
       L"webUserid"},
      {"webPort", &IR::setWebPort, &IR::getWebPort, 5, L"InformationResource::setWebPort",
       L"webPort"},
  };
}

// Uses a two-byte letter so that bytes and characters differ. For webPort, with its limit of 5,
// the first value is one such letter and three plain ones, 4 characters in 5 bytes, and is taken.
// The second has four plain letters, 5 characters in 6 bytes, and is refused; a setter that
// counted characters would have let it through.
TEST(InformationResourceSetters, TakeTheLimitAndRefuseOneByteMore) {
  for (const LimitCase& c : limitCases()) {
    SCOPED_TRACE(c.label);
    IR ir;
    // Exactly the limit, with a two-byte character: taken.
    const KXSTRING fits = L"\u00e9" + KXSTRING(c.limit - 2, L'a');
    // Checks the test's own value before using it, so that a wrong length is not mistaken for a
    // fault of the setter.
    ASSERT_EQ(kx::utf8Length(fits), c.limit);
    EXPECT_TRUE(c.set(ir, fits).ok());
    EXPECT_EQ(c.get(ir), fits);

    // One byte more (fewer characters than the limit): refused, field kept.
    const KXSTRING longer = L"\u00e9" + KXSTRING(c.limit - 1, L'b');
    ASSERT_EQ(kx::utf8Length(longer), c.limit + 1);
    KXRC rc = c.set(ir, longer);
    EXPECT_EQ(rc.code, 3110);
    EXPECT_EQ(rc.nativeKind, KXRC::KindMetadata);
    EXPECT_EQ(rc.source, L"DDDPIR");
    EXPECT_EQ(rc.method, c.method);
    // The refusal names the column, the object and the value.
    EXPECT_EQ(rc.tokens[0], c.column);
    EXPECT_EQ(rc.tokens[1], L"InformationResource");
    // In the row for name, the object already carries the value accepted above, and the refusal
    // shows it. In the other rows no name was set, so the placeholder text stands in its place.
    EXPECT_EQ(rc.tokens[2], ir.getName().empty() ? KXSTRING(L"(no name yet)") : ir.getName());
    EXPECT_EQ(rc.tokens[3], kx::shownStart(longer));
    // Its length and the limit, in bytes.
    EXPECT_EQ(kx::toUtf8(rc.tokens[4]), std::to_string(c.limit + 1) + " bytes (" +
                                            std::to_string(c.limit) + " characters)");
    EXPECT_EQ(kx::toUtf8(rc.tokens[5]), std::to_string(c.limit) + " bytes");
    // The refusal fills the first six tokens; the other four checked here have to stay empty.
    for (size_t i = 6; i < 10; ++i) EXPECT_TRUE(rc.tokens[i].empty());
    EXPECT_EQ(c.get(ir), fits);
  }
}

// Looks at the defaults before it sets anything, since the setters would hide them. Numbers such
// as -7 and 999 are taken as they are; whether type and subtype go together is judged later by
// verify_attributes, not by these setters.
TEST(InformationResourceSetters, UnlimitedSettersTakeAnyValue) {
  IR ir;
  EXPECT_EQ(ir.getCodePage(), 437);
  EXPECT_EQ(ir.getEncrypted(), 0);
  EXPECT_EQ(ir.getDbType(), 0);
  EXPECT_EQ(ir.getSubdbType(), 0);
  EXPECT_TRUE(Access::password(ir).empty());
  EXPECT_TRUE(ir.setDbType(-7).ok());
  EXPECT_TRUE(ir.setSubdbType(999).ok());
  EXPECT_TRUE(ir.setRealDBType(60).ok());
  EXPECT_TRUE(ir.setisWarehouse(5).ok());
  EXPECT_TRUE(ir.setUseODBCConnectString(1).ok());
  EXPECT_TRUE(ir.setCodePage(1208).ok());
  EXPECT_TRUE(ir.setDBVersion(KXSTRING(300, L'v')).ok());
  EXPECT_TRUE(ir.setDefaultDelimiter(L";;").ok());
  EXPECT_EQ(ir.getDbType(), -7);
  EXPECT_EQ(ir.getSubdbType(), 999);
  EXPECT_EQ(ir.getRealDBType(), 60);
  EXPECT_EQ(ir.getisWarehouse(), 5);
  EXPECT_EQ(ir.getCodePage(), 1208);
  EXPECT_EQ(ir.getDBVersion().size(), 300u);
  EXPECT_EQ(ir.getDefaultDelimiter(), L";;");
}

TEST(InformationResourceSetters, MaskedConnectStringIsKeptButAnswered3488) {
  IR ir;
  const KXSTRING masked = L"DSN=SALES;UID=me;PWD=********;";
  // A code other than 0 does not mean that the value was refused here. With 3488 the new string is
  // in the object, while with 3110 the old one stays, so a caller has to tell the two apart.
  KXRC rc = ir.setODBCConnectString(masked);
  EXPECT_EQ(rc.code, 3488);
  EXPECT_EQ(rc.source, L"DDDPIR");
  EXPECT_EQ(rc.method, L"InformationResource::setODBCConnectString");
  EXPECT_TRUE(rc.tokens[0].empty());
  EXPECT_EQ(ir.getODBCConnectString(), masked);
  // Seven asterisks are no mask.
  EXPECT_TRUE(ir.setODBCConnectString(L"PWD=*******").ok());
  // Too long is refused whatever it holds.
  EXPECT_EQ(ir.setODBCConnectString(KXSTRING(247, L'x') + L"********").code, 3110);
  EXPECT_EQ(ir.getODBCConnectString(), L"PWD=*******");
}

TEST(InformationResourceSetters, ChangeMarksFollowRealChanges) {
  IR ir;
  // The name is empty in a new object, so this sets the value it already has and no mark appears.
  // A mark needs a value that differs.
  ASSERT_TRUE(ir.setName(L"").ok());
  EXPECT_FALSE(Access::renameMark(ir));
  ASSERT_TRUE(ir.setName(L"SALES").ok());
  EXPECT_TRUE(Access::renameMark(ir));
  ASSERT_TRUE(ir.setDbName(L"").ok());
  EXPECT_FALSE(Access::dbNameMark(ir));
  ASSERT_TRUE(ir.setDbName(L"db").ok());
  EXPECT_TRUE(Access::dbNameMark(ir));
  // 65 bytes are one over the limit. A refused value must not leave a mark, or the next update
  // would do the work of a host change that never took place.
  EXPECT_EQ(ir.setHostName(KXSTRING(65, L'h')).code, 3110);
  EXPECT_FALSE(Access::hostMark(ir));
  ASSERT_TRUE(ir.setHostName(L"Host").ok());
  EXPECT_TRUE(Access::hostMark(ir));
  // Setting the old value back does not clear a mark.
  ASSERT_TRUE(ir.setHostName(L"").ok());
  EXPECT_TRUE(Access::hostMark(ir));
}

// ---------------------------------------------------------------------------
// Checks (no database)

TEST(InformationResourceChecks, TypeAndSubtypeRules) {
  struct Case {
    const wchar_t* name;
    dbaseType type;
    sdbType subtype;
    int32_t code;
  };
  // The rows cover the rules one by one. Type 0 gives 3479 and subtype 0 gives 3480; a subtype
  // that does not belong to the type gives 3311, as 20 with 30 does. Type 5 passes with subtype
  // 77, so a type without a list of its own takes any subtype tried here. An empty name fails with
  // type 70 but passes with type 60, and two blanks count as a name.
  const Case cases[] = {
      {L"", 60, 60, 0},       {L"", 70, 70, 3477},   {L"  ", 70, 70, 0},   {L"A", 70, 72, 0},
      {L"A", 0, 0, 3479},     {L"A", 1, 0, 3480},    {L"A", 1, 10, 3311},  {L"A", 1, 13, 3311},
      {L"A", 1, 101, 0},      {L"A", 1, 18, 0},      {L"A", 100, 100, 3311}, {L"A", 100, 110, 0},
      {L"A", 110, 120, 0},    {L"A", 30, 31, 0},     {L"A", 20, 30, 3311}, {L"A", 5, 77, 0},
      {L"A", 90, 90, 0},      {L"A", 60, 20, 3311},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.subtype));
    IR ir;
    EXPECT_TRUE(ir.setName(c.name).ok());
    EXPECT_TRUE(ir.setDbType(c.type).ok());
    EXPECT_TRUE(ir.setSubdbType(c.subtype).ok());
    KXRC rc = ir.verify_attributes();
    EXPECT_EQ(rc.code, c.code);
    if (c.code == 0) continue;
    EXPECT_EQ(rc.source, L"DDDPIR");
    EXPECT_EQ(rc.method, L"InformationResource::verify_attributes");
    // The other refusals name the object in the first token. 3477 is the answer to an empty name,
    // so there is nothing to show.
    EXPECT_EQ(rc.tokens[0], c.code == 3477 ? L"" : c.name);
  }
}

// Covers both halves of the rule: which types keep the case of a database name, and what that does
// to the name. Types not known to the rule, such as 0 and 5, count as keeping no case.
TEST(InformationResourceChecks, CaseOfDatabaseNames) {
  for (dbaseType t : {1, 30, 40, 50, 60, 70, 100, 110}) EXPECT_TRUE(IR::isCaseSensitive(t)) << t;
  for (dbaseType t : {0, 20, 80, 90, 5}) EXPECT_FALSE(IR::isCaseSensitive(t)) << t;

  struct Case {
    dbaseType type;
    sdbType subtype;
    const wchar_t* stored;
  };
  const Case cases[] = {{20, 20, L"SALES_DB"}, {1, 18, L"sales_db"}, {60, 60, L"sales_db"},
                        {80, 80, L"SALES_DB"}, {0, 0, L"SALES_DB"}};
  for (const Case& c : cases) {
    IR ir;
    EXPECT_TRUE(ir.setDbType(c.type).ok());
    EXPECT_TRUE(ir.setSubdbType(c.subtype).ok());
    EXPECT_TRUE(ir.setDbName(L"sales_db").ok());
    // This check also changes the object. For a type that keeps no case it puts the name into
    // upper case, so sales_db becomes SALES_DB for type 20 and stays as it is for type 60. Code
    // that needs the final spelling has to read the name after this call.
    EXPECT_TRUE(ir.verify_dbName().ok());
    EXPECT_EQ(ir.getDbName(), c.stored) << c.type;
  }
}

// Sets up the configuration entries that the table name limit depends on. The configuration is one
// object shared by the whole process, so entries left behind would reach later tests.
class TableNameLimitTest : public ::testing::Test {
 protected:
  void TearDown() override { KXConfiguration::getInstance()->clearEntries(); }
  // Starts from no entries at all, then sets those that are given; a null pointer leaves that
  // entry missing. A failed ASSERT in here ends this function only, not the test that called it.
  static void configure(const wchar_t* type, const wchar_t* version) {
    KXConfiguration* config = KXConfiguration::getInstance();
    config->clearEntries();
    if (type) {
      ASSERT_TRUE(config->setValueString(KXConfiguration::CompDDD, L"DBTYPE", type, L"").ok());
    }
    if (version) {
      ASSERT_TRUE(
          config->setValueString(KXConfiguration::CompDDD, L"DBVERSION", version, L"").ok());
    }
  }
};

TEST_F(TableNameLimitTest, LimitsBySubtypeAndControlDatabase) {
  struct Case {
    const wchar_t* type;
    const wchar_t* version;
    sdbType subtype;
    KXINT limit;
    int32_t code;
  };
  // For the first group of subtypes the limit depends on the control database. A type starting
  // with RYX/ and a version of 6 or more gives 255, so 07.01.0000 gives 255 where 05.02.0000 gives
  // 18 for subtype 11 and 128 for subtype 4. A trailing blank or small letters in RYX/NT fall back
  // to the older limits. If an entry is missing, the older limit still comes back, together with
  // code 9162, so the caller gets a number and an error at once.
  const Case cases[] = {
      {L"RYX/NT", L"07.01.0000", 11, 255, 0},
      {L"RYX/NT", L"06.01.0000", 0, 255, 0},
      {L"RYX/SGI", L"06.00.0000", 11, 255, 0},  // atol reads 6
      {L"RYX/NT", L"05.02.0000", 11, 18, 0},
      {L"RYX/NT", L"05.02.0000", 4, 128, 0},
      {L"RYX/NT", L"05.02.0000", 0, 0, 0},
      {L"RYX/NT ", L"07.01.0000", 11, 18, 0},
      {L"ryx/nt", L"07.01.0000", 11, 18, 0},
      {L"RYX/Morvin Tresk", L"08", 5, 255, 0},
      {nullptr, L"07.01.0000", 11, 18, 9162},
      {L"RYX/NT", nullptr, 5, 128, 9162},
      {nullptr, nullptr, 20, 30, 0},  // the second group reads no configuration
      {nullptr, nullptr, 30, 18, 0},
      {nullptr, nullptr, 31, 30, 0},
      {nullptr, nullptr, 40, 30, 0},
      {nullptr, nullptr, 50, 18, 0},
      {nullptr, nullptr, 60, 128, 0},
      {nullptr, nullptr, 80, 0, 3491},
      {nullptr, nullptr, 70, 0, 3491},
      {nullptr, nullptr, 2, 0, 3491},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.subtype));
    configure(c.type, c.version);
    KXRC rc;
    // The limit is the return value and the error goes into rc. Both need checking, since 0 comes
    // back for unknown subtypes with 3491 but also, without an error, for subtype 0 on an older
    // version.
    EXPECT_EQ(IR::getTrgDRNameLenMax(c.subtype, rc), c.limit);
    EXPECT_EQ(rc.code, c.code);
    if (c.code == 3491) {
      EXPECT_EQ(rc.source, L"DDDPIR");
      EXPECT_EQ(rc.method, L"InformationResource::getTrgDRNameLenMax");
    }
  }
}

// ---------------------------------------------------------------------------
// The control database, both engines

class InformationResourceDbTest : public zeltest::DbTest {
 protected:
  // The first column of the first row as bytes (binary or text); `null` set
  // when the column is NULL.
  std::string queryBytes(const KXSTRING& sql, bool* null = nullptr) {
    KXOdbcCursor cursor;
    cursor.setConnection(connection());
    KXRC rc = cursor.prepare(sql);
    // Has room for the longest value the tests read, the 512 bytes of a full web password.
    std::vector<unsigned char> buf(1024);
    SQLLEN ind = 0;
    // Asking for binary data brings the bytes over without a conversion of text, so enciphered
    // columns and UTF-8 text can be compared byte by byte.
    if (rc.ok()) rc = cursor.bindCol(1, SQL_C_BINARY, buf.data(), static_cast<SQLLEN>(buf.size()), &ind);
    if (!rc.ok() || cursor.fetch(rc) != 1) {
      ADD_FAILURE() << "no row: " << kx::toUtf8(sql) << " " << kx::toUtf8(rc.nativeText);
      return std::string();
    }
    if (null) *null = ind == SQL_NULL_DATA;
    // A NULL and an empty value both come back as an empty string. A test that cares about the
    // difference has to pass the null argument.
    if (ind == SQL_NULL_DATA) return std::string();
    return std::string(buf.begin(), buf.begin() + ind);
  }
  // Finds the row by name and reads the first match, so a test has to keep its names distinct. The
  // name goes into the statement as it is and must not contain a quote.
  std::string column(const KXSTRING& col, const KXSTRING& name, bool* null = nullptr) {
    return queryBytes(L"SELECT " + col + L" FROM " + table(L"inforesource") + L" WHERE name = '" +
                          name + L"'",
                      null);
  }
  // The condition is appended directly to the table name, so it has to begin with a blank, as in "
  // WHERE name = 'BAD'". Without one, the whole table is counted.
  long long rows(const KXSTRING& where = L"") {
    return queryInt(L"SELECT count(*) FROM " + table(L"inforesource") + where);
  }
  // Writes the link row itself, without either object taking part. The rules of the linking
  // methods do not apply, and an id may be used that has no row of its own.
  KXRC rel(const KXSTRING& relation, const DIRId& source, const DIRId& target) {
    return exec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                L" (relation_name, source_zelid, target_zelid) VALUES ('" + relation + L"', '" +
                source.toString() + L"', '" + target.toString() + L"')");
  }

  // A stored resource of type 1 (subtype 18) with a name and database.
  std::unique_ptr<IR> stored(const KXSTRING& name, const KXSTRING& db = L"DB1",
                             const KXSTRING& host = L"HOST1", KXBOOL warehouse = 0) {
    // The subtype is left at 0, and create fills in 18 for type 1. Checks use EXPECT because a
    // fatal ASSERT cannot be used in a function that returns a value. The row outlives the
    // returned object, so a test that only needs the row can drop the pointer.
    auto ir = std::make_unique<IR>();
    EXPECT_TRUE(ir->setName(name).ok());
    EXPECT_TRUE(ir->setDbType(1).ok());
    EXPECT_TRUE(ir->setDbName(db).ok());
    EXPECT_TRUE(ir->setHostName(host).ok());
    EXPECT_TRUE(ir->setisWarehouse(warehouse).ok());
    KXRC rc = ir->create(1);
    EXPECT_TRUE(rc.ok()) << rc.code << " " << kx::toUtf8(rc.nativeText) << kx::toUtf8(rc.context);
    return ir;
  }
};

// Follows one resource from the setters into the row and back. It first compares the raw columns
// with what the object held, then reads the row into new objects by both ways of retrieving.
TEST_P(InformationResourceDbTest, CreateEnciphersAndRetrieveDeciphers) {
  IR ir;
  ASSERT_TRUE(ir.setName(L"SALES").ok());
  EXPECT_TRUE(ir.setDbType(20).ok());
  ASSERT_TRUE(ir.setDbName(L"salesdb").ok());
  ASSERT_TRUE(ir.setUserId(L"scott").ok());
  ASSERT_TRUE(ir.setODBCConnectString(L"DSN=SALES;UID=scott;PWD=tiger").ok());
  EXPECT_TRUE(ir.setUseODBCConnectString(1).ok());
  EXPECT_TRUE(ir.setCodePage(1208).ok());
  ASSERT_TRUE(ir.setWebPort(L"8080").ok());
  ASSERT_TRUE(ir.setDefaultDelimiter(L",").ok());
  EXPECT_TRUE(ir.setRealDBType(60).ok());
  Access::setPassword(ir, L"tiger");
  Access::setWebPassword(ir, KXSTRING(255, L'w'));
  ir.SAPLogonParm.setValue(L"client=100");
  ir.longDescription.setValue(L"the sales system");
  ASSERT_TRUE(ir.create(1).ok());
  EXPECT_TRUE(ir.isStored());
  EXPECT_EQ(ir.getSubdbType(), 20);     // defaulted from the type
  EXPECT_EQ(ir.getDbName(), L"SALESDB");  // type 20 keeps no case
  EXPECT_EQ(ir.getEncrypted(), 2);
  EXPECT_EQ(Access::storedName(ir), L"SALES");

  // The stored form: enciphered bytes of the exact length, empty plain columns.
  bool null = true;
  const std::string pwd = column(L"BinaryPassword", L"SALES");
  EXPECT_EQ(pwd.size(), 12u);  // 5 characters: 2 * 5 + 2
  std::vector<uint8_t> expected;
  ASSERT_TRUE(kx::encipherPassword(L"tiger", expected).ok());
  // Enciphering the same text again has to give the same bytes, otherwise this comparison could
  // not work.
  EXPECT_EQ(pwd, std::string(expected.begin(), expected.end()));
  // 255 characters by the same formula: 2 * 255 + 2 = 512.
  EXPECT_EQ(column(L"webPassword", L"SALES").size(), 512u);
  // The connect string has 29 characters, so its enciphered form takes 60 bytes.
  EXPECT_EQ(column(L"ODBCConnectStrBin", L"SALES").size(), 2u * 29 + 2);
  EXPECT_EQ(column(L"password", L"SALES", &null), "");
  EXPECT_FALSE(null);
  EXPECT_EQ(column(L"ODBCConnectString", L"SALES", &null), "");
  EXPECT_FALSE(null);
  // The type is a number in the object but a text in the row; the reading side has to turn the
  // text back into 20.
  EXPECT_EQ(column(L"dbType", L"SALES"), "Oracle");
  // Needs no condition, because this is the single row in the table at this point.
  EXPECT_EQ(queryInt(L"SELECT encrypted FROM " + table(L"inforesource")), 2);

  // Reading by id and by name has to fill the object alike, so both go through the same checks
  // with a new object each time.
  for (bool byId : {false, true}) {
    SCOPED_TRACE(byId ? "by id" : "by name");
    IR back;
    DIRId id = ir.getId();
    KXRC rc = byId ? back.retrieveId(id) : back.retrieve(L"SALES");
    ASSERT_TRUE(rc.ok()) << rc.code;
    EXPECT_TRUE(back.isStored());
    EXPECT_EQ(back.getId().toString(), ir.getId().toString());
    EXPECT_EQ(Access::password(back), L"tiger");
    EXPECT_EQ(Access::webPassword(back), KXSTRING(255, L'w'));
    EXPECT_EQ(back.getODBCConnectString(), L"DSN=SALES;UID=scott;PWD=tiger");
    EXPECT_EQ(back.getDbType(), 20);
    EXPECT_EQ(back.getSubdbType(), 20);
    EXPECT_EQ(back.getRealDBType(), 60);
    EXPECT_EQ(back.getUserId(), L"scott");
    EXPECT_EQ(back.getCodePage(), 1208);
    EXPECT_EQ(back.getWebPort(), L"8080");
    EXPECT_EQ(back.getDefaultDelimiter(), L",");
    EXPECT_EQ(back.getEncrypted(), 2);
    EXPECT_EQ(back.getUseODBCConnectString(), 1);
    EXPECT_EQ(Access::storedName(back), L"SALES");
    // Long texts are not fetched with the row but when getValue is first called. This check
    // therefore has to come before the two calls below, and each getValue reports its own error
    // through textRc.
    EXPECT_FALSE(back.SAPLogonParm.isLoaded());
    KXRC textRc;
    EXPECT_EQ(back.SAPLogonParm.getValue(textRc), L"client=100");
    EXPECT_EQ(back.longDescription.getValue(textRc), L"the sales system");
  }
}

// Separates three cases that look alike from outside: a column that is empty, one that is NULL and
// one that holds an unexpected text. An empty password is stored as an empty value, not as NULL,
// and the row's encrypted flag then stays 0.
TEST_P(InformationResourceDbTest, EmptyPasswordsAndPlainConnectStrings) {
  auto ir = stored(L"PLAIN");
  bool null = true;
  EXPECT_EQ(column(L"BinaryPassword", L"PLAIN", &null), "");
  EXPECT_FALSE(null);
  EXPECT_EQ(column(L"webPassword", L"PLAIN", &null), "");
  EXPECT_FALSE(null);
  EXPECT_EQ(queryInt(L"SELECT encrypted FROM " + table(L"inforesource")), 0);

  // A row of an older release: a plain connect string, no enciphered one,
  // no code page (the default one), a type text that is unknown.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"inforesource") +
                   L" SET ODBCConnectString = 'DSN=OLD', ODBCConnectStrBin = NULL, codePage = NULL,"
                   L" BinaryPassword = NULL, password = 'plain', dbType = 'NoSuchType'")
                  .ok());
  IR back;
  ASSERT_TRUE(back.retrieve(L"PLAIN").ok());
  // With no enciphered string in the row, the plain column is used instead.
  EXPECT_EQ(back.getODBCConnectString(), L"DSN=OLD");
  EXPECT_EQ(back.getCodePage(), 437);
  // The plain password column held a text, yet the object's password is empty: unlike the connect
  // string, the password has no fallback to its plain column.
  EXPECT_TRUE(Access::password(back).empty());
  // A type text that is not known gives -1. A NULL gives 0 instead, as the next test shows, so the
  // two remain distinct.
  EXPECT_EQ(back.getDbType(), -1);
}

// An object that read one row and then another holds nothing of the first
// where the second row's columns are NULL: texts and passwords empty,
// numbers and types 0, the code page its default.
TEST_P(InformationResourceDbTest, ARowOfNullsLeavesNothingOfTheRowBefore) {
  IR full;
  ASSERT_TRUE(full.setName(L"FULL").ok());
  ASSERT_TRUE(full.setShortDescription(L"all set").ok());
  ASSERT_TRUE(full.setDbType(20).ok());
  ASSERT_TRUE(full.setisWarehouse(1).ok());
  ASSERT_TRUE(full.setDbName(L"DBX").ok());
  ASSERT_TRUE(full.setUserId(L"scott").ok());
  ASSERT_TRUE(full.setContact(L"ops").ok());
  ASSERT_TRUE(full.setHostName(L"HOSTX").ok());
  ASSERT_TRUE(full.setHighLevelQualifier(L"HLQ").ok());
  ASSERT_TRUE(full.setPreAccCmd(L"pre").ok());
  ASSERT_TRUE(full.setPostAccCmd(L"post").ok());
  ASSERT_TRUE(full.setUseODBCConnectString(1).ok());
  ASSERT_TRUE(full.setODBCConnectString(L"DSN=X").ok());
  ASSERT_TRUE(full.setCodePage(1208).ok());
  ASSERT_TRUE(full.setDBVersion(L"9").ok());
  ASSERT_TRUE(full.setDBMSServerName(L"server").ok());
  ASSERT_TRUE(full.setDefaultDelimiter(L";").ok());
  ASSERT_TRUE(full.setWebURL(L"http://x").ok());
  ASSERT_TRUE(full.setWebHostName(L"webhost").ok());
  ASSERT_TRUE(full.setWebUserid(L"webuser").ok());
  ASSERT_TRUE(full.setWebPort(L"8080").ok());
  ASSERT_TRUE(full.setRealDBType(60).ok());
  Access::setPassword(full, L"tiger");
  Access::setWebPassword(full, L"lion");
  Access::setTransRegistered(full, 1, 1);
  ASSERT_TRUE(full.create(1).ok());
  // Only id and name are given, so the other columns are left without a value.
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"inforesource") +
                   L" (zelid, name) VALUES ('0000000999', 'BARE')")
                  .ok());

  IR reader;
  // Fills the reader with the complete row first; the checks after it make sure that there really
  // is something to be left behind.
  ASSERT_TRUE(reader.retrieve(L"FULL").ok());
  ASSERT_EQ(Access::password(reader), L"tiger");
  ASSERT_EQ(reader.getODBCConnectString(), L"DSN=X");
  ASSERT_TRUE(reader.retrieve(L"BARE").ok());
  EXPECT_TRUE(reader.isStored());
  EXPECT_EQ(Access::storedName(reader), L"BARE");

  // Each entry pairs a label with a getter, so a failure names the field. The two passwords have
  // no public getter and go through Access. A column added to the row should get an entry here or
  // in the number list below, and a value in the full row above.
  const std::pair<const char*, std::function<KXSTRING(const IR&)>> texts[] = {
      {"short description", &IR::getShortDescription},
      {"dbName", &IR::getDbName},
      {"userId", &IR::getUserId},
      {"contact", &IR::getContact},
      {"hostName", &IR::getHostName},
      {"HLQ", &IR::getHighLevelQualifier},
      {"preAccCmd", &IR::getPreAccCmd},
      {"postAccCmd", &IR::getPostAccCmd},
      {"connect string", &IR::getODBCConnectString},
      {"dbVersion", &IR::getDBVersion},
      {"dbmsServerName", &IR::getDBMSServerName},
      {"delimiter", &IR::getDefaultDelimiter},
      {"webURL", &IR::getWebURL},
      {"webHostName", &IR::getWebHostName},
      {"webUserid", &IR::getWebUserid},
      {"webPort", &IR::getWebPort},
      {"password", &Access::password},
      {"web password", &Access::webPassword},
  };
  for (const auto& [label, get] : texts) EXPECT_EQ(get(reader), L"") << label;
  // The third member is the value expected for a NULL column. It is 0 in each entry but codePage,
  // which returns to 437.
  const std::tuple<const char*, std::function<KXLONG(const IR&)>, KXLONG> numbers[] = {
      {"dbType", &IR::getDbType, 0},
      {"subdbType", &IR::getSubdbType, 0},
      {"realDBType", &IR::getRealDBType, 0},
      {"isWarehouse", &IR::getisWarehouse, 0},
      {"use connect string", &IR::getUseODBCConnectString, 0},
      {"codePage", &IR::getCodePage, 437},
      {"encrypted", &IR::getEncrypted, 0},
      {"transRegistered", &IR::getTransRegistered, 0},
      {"transFenced", &IR::getTransFenced, 0},
  };
  for (const auto& [label, get, expected] : numbers) EXPECT_EQ(get(reader), expected) << label;
}

// The passwords have no setter that could check their length, so the limit is applied when the row
// is written. 256 characters are one too many for each of the two.
TEST_P(InformationResourceDbTest, PasswordsThatDoNotFitAreRefused) {
  struct Case {
    const char* label;
    std::function<void(IR&)> make;
    const wchar_t* column;
  };
  const Case cases[] = {
      {"password", [](IR& ir) { Access::setPassword(ir, KXSTRING(256, L'p')); }, L"BinaryPassword"},
      {"web", [](IR& ir) { Access::setWebPassword(ir, KXSTRING(256, L'p')); }, L"webPassword"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IR ir;
    EXPECT_TRUE(ir.setName(L"LONGPWD").ok());
    EXPECT_TRUE(ir.setDbType(1).ok());
    c.make(ir);
    // The refusal has to come before anything is written: the object stays not stored and the
    // table stays empty.
    KXRC rc = ir.create(1);
    EXPECT_EQ(rc.code, 3110);
    EXPECT_EQ(rc.source, L"DDDPIR");
    EXPECT_EQ(rc.method, L"InformationResource::create");
    EXPECT_EQ(rc.tokens[0], c.column);
    EXPECT_EQ(rc.tokens[1], L"InformationResource");
    EXPECT_EQ(rc.context, L"InformationResource::create");
    EXPECT_FALSE(ir.isStored());
    EXPECT_EQ(rows(), 0);
  }
  // 255 characters fit, and an update refuses 256 the same way.
  auto ir = stored(L"FITS");
  // 255 characters enter the row first. After the refused update the row is read again, which
  // shows that the failed call left this value in place.
  Access::setPassword(*ir, KXSTRING(255, L'p'));
  ASSERT_TRUE(ir->update().ok());
  Access::setPassword(*ir, KXSTRING(256, L'p'));
  KXRC rc = ir->update();
  EXPECT_EQ(rc.code, 3110);
  EXPECT_EQ(rc.method, L"InformationResource::update");
  IR back;
  ASSERT_TRUE(back.retrieve(L"FITS").ok());
  EXPECT_EQ(Access::password(back), KXSTRING(255, L'p'));
}

TEST_P(InformationResourceDbTest, OlderPasswordFormSurvivesAnUpdate) {
  auto ir = stored(L"OLDFORM");
  // A value of the older form, flag 1, in a layout this system never writes.
  std::vector<uint8_t> older;
  // Three characters give 2 * 3 + 2 = 8 bytes, and the byte added below makes 9. The current form
  // always has an even count, so this value can be told from anything that the code writes itself.
  ASSERT_TRUE(kx::encipherPassword(L"abc", older).ok());
  older.push_back(0x42);  // an odd count: no layout of the current form
  std::string hex;
  for (uint8_t b : older) {
    static const char* digits = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  // The engines write binary literals differently: SQLite takes X'...' with the hex digits inside,
  // the other engine a text that begins with \x.
  const KXSTRING literal = engine() == zeltest::Engine::SQLite ? L"X'" + kx::fromUtf8(hex) + L"'"
                                                               : L"'\\x" + kx::fromUtf8(hex) + L"'";
  ASSERT_TRUE(exec(L"UPDATE " + table(L"inforesource") + L" SET encrypted = 1, BinaryPassword = " +
                   literal)
                  .ok());
  IR back;
  ASSERT_TRUE(back.retrieve(L"OLDFORM").ok());
  EXPECT_EQ(back.getEncrypted(), 1);
  // Only the first three characters are compared, since the added byte may leave something behind
  // them.
  EXPECT_EQ(Access::password(back).substr(0, 3), L"abc");

  // Another field changes; the password goes back byte for byte, flag 1.
  ASSERT_TRUE(back.setContact(L"ops").ok());
  ASSERT_TRUE(back.update().ok());
  // Enciphering the password again would give 8 bytes in the current form. The 9 stored bytes come
  // back unchanged, so the object must keep the original bytes as long as the password itself is
  // not changed.
  EXPECT_EQ(column(L"BinaryPassword", L"OLDFORM"), std::string(older.begin(), older.end()));
  EXPECT_EQ(queryInt(L"SELECT encrypted FROM " + table(L"inforesource")), 1);

  // A new password is written in the current form.
  Access::setPassword(back, L"xyz");
  ASSERT_TRUE(back.update().ok());
  EXPECT_EQ(queryInt(L"SELECT encrypted FROM " + table(L"inforesource")), 2);
  IR again;
  ASSERT_TRUE(again.retrieve(L"OLDFORM").ok());
  EXPECT_EQ(Access::password(again), L"xyz");
}

// Upper-casing a database name for a type that keeps no case does not
// depend on the process's locale: letters beyond ASCII are upper-cased.
TEST_P(InformationResourceDbTest, CaseBlindDatabaseNamesAreUpperCasedBeyondAscii) {
  IR ir;
  ASSERT_TRUE(ir.setName(L"SALESIR").ok());
  ASSERT_TRUE(ir.setDbType(20).ok());
  ASSERT_TRUE(ir.setDbName(L"s\u00e4les").ok());
  ASSERT_TRUE(ir.create(1).ok());
  EXPECT_EQ(ir.getDbName(), L"S\u00c4LES");
  // The bytes C3 84 are the capital letter in UTF-8. The escape ends before the L because that is
  // no hex digit; a letter from A to F in its place would be read as part of the escape.
  EXPECT_EQ(column(L"dbName", L"SALESIR"), "S\xc3\x84LES");
  IR back;
  ASSERT_TRUE(back.retrieve(L"SALESIR").ok());
  EXPECT_EQ(back.getDbName(), L"S\u00c4LES");
}

TEST_P(InformationResourceDbTest, CreateChecksAndDuplicates) {
  struct Case {
    dbaseType type;
    sdbType subtype;
  };
  // Pairs a type with the subtype that create fills in when none was set. For 40 and 90 it is the
  // same number as the type, while 1, 100 and 110 have their own: 18, 110 and 120.
  const Case defaults[] = {{1, 18}, {40, 40}, {100, 110}, {110, 120}, {90, 90}};
  int n = 0;
  for (const Case& c : defaults) {
    IR ir;
    EXPECT_TRUE(ir.setName(L"T" + std::to_wstring(n++)).ok());
    EXPECT_TRUE(ir.setDbType(c.type).ok());
    ASSERT_TRUE(ir.create(1).ok());
    EXPECT_EQ(ir.getSubdbType(), c.subtype) << c.type;
  }

  IR bad;
  EXPECT_TRUE(bad.setName(L"BAD").ok());
  // Type 5 has no default subtype, so the subtype stays 0 and the check answers 3480. No row is
  // written, and as the object was never stored, update refuses with 3104.
  EXPECT_TRUE(bad.setDbType(5).ok());
  KXRC rc = bad.create(1);
  EXPECT_EQ(rc.code, 3480);
  EXPECT_EQ(rc.context, L"InformationResource::create");
  EXPECT_EQ(rows(L" WHERE name = 'BAD'"), 0);
  EXPECT_EQ(bad.update().code, 3104);

  IR dup;
  // T0 was created by the first round of the loop above. The insert meets the existing name, the
  // answer is 3105, and the object must not count as stored afterwards.
  EXPECT_TRUE(dup.setName(L"T0").ok());
  EXPECT_TRUE(dup.setDbType(1).ok());
  rc = dup.create(1);
  EXPECT_EQ(rc.code, 3105);
  EXPECT_EQ(rc.source, L"DDDPIR");
  EXPECT_EQ(rc.method, L"InformationResource::create");
  EXPECT_EQ(rc.tokens[0], L"InformationResource");
  EXPECT_EQ(rc.tokens[1], L"T0");
  EXPECT_FALSE(dup.isStored());
}

TEST_P(InformationResourceDbTest, RetrieveMissingRows) {
  IR ir;
  EXPECT_TRUE(ir.setName(L"KEEP").ok());
  KXRC rc = ir.retrieve(L"NOSUCH");
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"InformationResource::retrieve");
  EXPECT_EQ(rc.tokens[0], L"InformationResource");
  EXPECT_EQ(rc.tokens[1], L"NOSUCH");
  // Callers recognise a missing row through this function, so 3142 has to remain a code that it
  // accepts.
  EXPECT_TRUE(DIRBase::isNotFound(rc));
  EXPECT_FALSE(ir.isStored());
  // A read that finds nothing leaves the name that was set before in place.
  EXPECT_EQ(ir.getName(), L"KEEP");

  DIRId id;
  id.setValue("0000000042");
  rc = ir.retrieveId(id);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"InformationResource::retrieveId");
  EXPECT_EQ(rc.tokens[1], L"0000000042");

  // The object factory builds and loads a resource by id.
  auto ir2 = stored(L"BYFACTORY");
  DIRId id2 = ir2->getId();
  KXRC frc;
  // The factory returns a new object that the caller owns, hence the unique_ptr. It gets only id
  // and type number, and the result must already be loaded.
  std::unique_ptr<DIRBase> obj(DIRBase::retrieveIdBase(id2, DIRBase::InformationResourceType, frc));
  ASSERT_TRUE(frc.ok());
  ASSERT_NE(dynamic_cast<IR*>(obj.get()), nullptr);
  EXPECT_EQ(obj->getName(), L"BYFACTORY");
}

TEST_P(InformationResourceDbTest, UpdateRewritesAndDetectsConcurrentChanges) {
  auto ir = stored(L"UPD");
  // An update without any change succeeds as well.
  EXPECT_EQ(ir->update().code, 0);
  ASSERT_TRUE(ir->setContact(L"first").ok());
  ASSERT_TRUE(ir->update().ok());
  ASSERT_TRUE(ir->setContact(L"second").ok());
  ASSERT_TRUE(ir->update().ok());  // the record holds the new update_ts

  IR other;
  ASSERT_TRUE(other.retrieve(L"UPD").ok());
  EXPECT_EQ(other.getContact(), L"second");
  // Changes the time stamp behind the object's back, as another writer would. The object still
  // holds the stamp it read, the update finds no row with that stamp, and the answer is 3119
  // instead of an overwritten row.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"inforesource") +
                   L" SET update_ts = '2001-01-01 00:00:00' WHERE name = 'UPD'")
                  .ok());
  EXPECT_EQ(other.update().code, 3119);

  // A duplicate name on update: 3105 and the rename stays pending.
  auto two = stored(L"TWO");
  // The name UPD belongs to the first resource. The mark has to survive the failure, so that a
  // later update still knows that a rename is open.
  ASSERT_TRUE(two->setName(L"UPD").ok());
  KXRC rc = two->update();
  EXPECT_EQ(rc.code, 3105);
  EXPECT_EQ(rc.method, L"InformationResource::update");
  EXPECT_TRUE(Access::renameMark(*two));
}

TEST_P(InformationResourceDbTest, NewHostOrDatabaseVoidsTheRegistration) {
  // The registration values belong to one host and database. The test runs three updates in order:
  // the first stores 1 and 1, the second changes another field and keeps them, the third changes
  // the database name and has to write zeros although the values were set to 1 before.
  auto ir = stored(L"REG");
  Access::setTransRegistered(*ir, 1, 1);
  ASSERT_TRUE(ir->update().ok());
  EXPECT_EQ(queryInt(L"SELECT transRegistered FROM " + table(L"inforesource")), 1);

  // A plain field keeps them.
  ASSERT_TRUE(ir->setContact(L"x").ok());
  ASSERT_TRUE(ir->update().ok());
  EXPECT_EQ(queryInt(L"SELECT transFenced FROM " + table(L"inforesource")), 1);

  // A new database name writes zeros and clears its mark.
  ASSERT_TRUE(ir->setDbName(L"DB2").ok());
  ASSERT_TRUE(ir->update().ok());
  EXPECT_EQ(queryInt(L"SELECT transRegistered FROM " + table(L"inforesource")), 0);
  EXPECT_EQ(queryInt(L"SELECT transFenced FROM " + table(L"inforesource")), 0);
  // If the mark stayed set, each later update would write zeros again and undo a new registration.
  EXPECT_FALSE(Access::dbNameMark(*ir));
}

// Renames twice, first with nothing that depends on the name and then with tables, columns and
// keys that carry it. The second rename has to look for MIDNAME, so it works only if the first one
// brought the stored name up to date.
TEST_P(InformationResourceDbTest, RenameReachesTablesColumnsAndKeys) {
  auto ir = stored(L"OLDNAME");
  // Without tables the stored name follows all the same.
  ASSERT_TRUE(ir->setName(L"MIDNAME").ok());
  ASSERT_TRUE(ir->update().ok());
  EXPECT_FALSE(Access::renameMark(*ir));
  EXPECT_EQ(Access::storedName(*ir), L"MIDNAME");

  // Two tables with a column each, a key of each, and a table of another
  // resource that must stay untouched.
  const KXSTRING dr = table(L"dataresource"), at = table(L"attribute"), key = table(L"Key");
  ASSERT_TRUE(exec(L"INSERT INTO " + dr + L" (zelid, name, IRName, largeSchemaName, largeTableName)"
                   L" VALUES ('0000000101', 'T1', 'MIDNAME', 'S', 'T1'),"
                   L" ('0000000102', 'T2', 'MIDNAME', 'S', 'T2'),"
                   L" ('0000000103', 'T3', 'OTHER', 'S', 'T3')")
                  .ok());
  ASSERT_TRUE(exec(L"INSERT INTO " + at +
                   L" (zelid, name, IRName, largeDRSchemaName, largeDRTableName, largeName)"
                   L" VALUES ('0000000201', 'C1', 'MIDNAME', 'S', 'T1', 'C1'),"
                   L" ('0000000202', 'C2', 'MIDNAME', 'S', 'T2', 'C2'),"
                   L" ('0000000203', 'C3', 'OTHER', 'S', 'T3', 'C3')")
                  .ok());
  ASSERT_TRUE(exec(L"INSERT INTO " + key +
                   L" (zelid, name, irname, typeStr, largedrschemaname, largedrtablename)"
                   L" VALUES ('0000000301', 'K1', 'MIDNAME', 'P', 'S', 'T1'),"
                   L" ('0000000302', 'K3', 'OTHER', 'P', 'S', 'T3')")
                  .ok());
  DIRId t1, t2, c1, c2;
  t1.setValue("0000000101");
  t2.setValue("0000000102");
  c1.setValue("0000000201");
  c2.setValue("0000000202");
  // Tables and columns get their link rows, from the resource to its tables and from each table to
  // its column. The keys get none here, and K1 is still expected to follow the rename.
  ASSERT_TRUE(rel(L"IR_TO_DR_Rel", ir->getId(), t1).ok());
  ASSERT_TRUE(rel(L"IR_TO_DR_Rel", ir->getId(), t2).ok());
  ASSERT_TRUE(rel(L"DR_TO_Attr_Rel", t1, c1).ok());
  ASSERT_TRUE(rel(L"DR_TO_Attr_Rel", t2, c2).ok());

  ASSERT_TRUE(ir->setName(L"NEWNAME").ok());
  ASSERT_TRUE(ir->update().ok());
  // Two tables, two columns and one key carried the old name and must have the new one. The rows
  // under OTHER are counted as well, as an update without the right condition would change them
  // too.
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + dr + L" WHERE IRName = 'NEWNAME'"), 2);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + at + L" WHERE IRName = 'NEWNAME'"), 2);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + key + L" WHERE irname = 'NEWNAME'"), 1);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + dr + L" WHERE IRName = 'OTHER'"), 1);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + at + L" WHERE IRName = 'OTHER'"), 1);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + key + L" WHERE irname = 'OTHER'"), 1);
  EXPECT_EQ(Access::storedName(*ir), L"NEWNAME");
  EXPECT_FALSE(Access::renameMark(*ir));
}

// A resource loaded by a list and then renamed carries the rename into the
// rows that name it, as one that was retrieved does.
TEST_P(InformationResourceDbTest, ListedResourceRenamesItsKeys) {
  auto ir = stored(L"LISTED", L"DW", L"HOST", 1);
  const KXSTRING dr = table(L"dataresource"), key = table(L"Key");
  ASSERT_TRUE(exec(L"INSERT INTO " + dr + L" (zelid, name, IRName, largeSchemaName, largeTableName)"
                   L" VALUES ('0000000101', 'T1', 'LISTED', 'S', 'T1')")
                  .ok());
  ASSERT_TRUE(exec(L"INSERT INTO " + key +
                   L" (zelid, name, irname, typeStr, largedrschemaname, largedrtablename)"
                   L" VALUES ('0000000301', 'K1', 'LISTED', 'P', 'S', 'T1'),"
                   L" ('0000000302', 'K2', 'OTHER', 'P', 'S', 'T2')")
                  .ok());
  DIRId t1;
  t1.setValue("0000000101");
  ASSERT_TRUE(rel(L"IR_TO_DR_Rel", ir->getId(), t1).ok());

  // A mark and a stored name left over from an earlier row do not count.
  stored(L"OTHER", L"DX", L"HOST", 0);
  IR walker;
  ASSERT_TRUE(walker.retrieve(L"OTHER").ok());
  ASSERT_TRUE(walker.setName(L"LOST").ok());
  // The system is given as host name and database name with a dot between them; the second
  // argument is the subtype, 18 for the resource created above.
  KXSTRING system = L"HOST.DW";
  KXRC rc = walker.listFirstBySystemDB(system, 18);
  ASSERT_TRUE(rc.ok()) << rc.code;
  ASSERT_EQ(walker.getName(), L"LISTED");
  EXPECT_FALSE(Access::renameMark(walker));
  EXPECT_EQ(Access::storedName(walker), L"LISTED");
  ASSERT_TRUE(walker.setContact(L"someone").ok());
  // Changes a field other than the name. If the mark or the name OTHER were left from the read
  // before, this update would treat the row as renamed and move the key K2 away from OTHER, which
  // the next line would show.
  ASSERT_TRUE(walker.update().ok());
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + key + L" WHERE irname = 'OTHER'"), 1);

  // Now a real rename from LISTED. It reaches the table and K1 only if the list filled in the
  // stored name the way retrieve does.
  ASSERT_TRUE(walker.setName(L"RENAMED").ok());
  rc = walker.update();
  ASSERT_TRUE(rc.ok()) << rc.code;
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + dr + L" WHERE IRName = 'RENAMED'"), 1);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + key + L" WHERE irname = 'RENAMED'"), 1);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + key + L" WHERE irname = 'OTHER'"), 1);
}

// One object that reads a resource with passwords and then one without
// holds no password of the first, and an update does not write it there.
TEST_P(InformationResourceDbTest, RowWithoutPasswordsLeavesThemEmpty) {
  auto with = std::make_unique<IR>();
  ASSERT_TRUE(with->setName(L"WITHPW").ok());
  EXPECT_TRUE(with->setDbType(1).ok());
  Access::setPassword(*with, L"tiger");
  Access::setWebPassword(*with, L"lion");
  ASSERT_TRUE(with->create(1).ok());
  stored(L"NOPW");

  IR reader;
  ASSERT_TRUE(reader.retrieve(L"WITHPW").ok());
  ASSERT_EQ(Access::password(reader), L"tiger");
  ASSERT_TRUE(reader.retrieve(L"NOPW").ok());
  EXPECT_EQ(Access::password(reader), L"");
  EXPECT_EQ(Access::webPassword(reader), L"");
  // The update writes the passwords that the object holds. One left over from WITHPW would
  // therefore end up in the row of another resource.
  ASSERT_TRUE(reader.update().ok());
  EXPECT_EQ(column(L"BinaryPassword", L"NOPW"), "");
  EXPECT_EQ(column(L"webPassword", L"NOPW"), "");
}

// Stores two rows that match and three that each miss in one point: not a warehouse, another
// database, another subtype. Walking the list shows the full protocol of listFirstBySystemDB and
// listNext.
TEST_P(InformationResourceDbTest, WarehouseTargetsOfOneSystemAreListedToTheirEnd) {
  auto a = stored(L"WH_A", L"DW", L"HOST", 1);
  auto b = stored(L"WH_B", L"DW", L"HOST", 1);
  stored(L"SRC", L"DW", L"HOST", 0);        // not a warehouse
  stored(L"WH_OTHER", L"DX", L"HOST", 1);   // another system
  IR other40;
  EXPECT_TRUE(other40.setName(L"WH_MS").ok());
  EXPECT_TRUE(other40.setDbType(40).ok());
  EXPECT_TRUE(other40.setDbName(L"DW").ok());
  EXPECT_TRUE(other40.setHostName(L"HOST").ok());
  EXPECT_TRUE(other40.setisWarehouse(1).ok());
  ASSERT_TRUE(other40.create(1).ok());      // another subtype

  IR cursor;
  // Without an open list there is nothing to go on with, and 3116 says so. It differs from 3142,
  // which marks the regular end of a list.
  EXPECT_EQ(cursor.listNext().code, 3116);
  KXSTRING key = L"HOST.DW";
  std::vector<KXSTRING> names;
  // The first call already loads a row, so the body handles it before asking for the next. The
  // loop ends on any code other than 0, which is why the code is checked afterwards to tell the
  // end from an error.
  KXRC rc = cursor.listFirstBySystemDB(key, 18);
  while (rc.ok()) {
    EXPECT_TRUE(cursor.isStored());
    names.push_back(cursor.getName());
    rc = cursor.listNext();
  }
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"InformationResource::listNext");
  EXPECT_TRUE(rc.tokens[0].empty());
  // At the end of the list the object no longer stands for a row.
  EXPECT_FALSE(cursor.isStored());
  // The test expects no order from the list, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<KXSTRING>{L"WH_A", L"WH_B"}));
  // Reaching the end closed the list, so one more call is answered like a call without a list.
  EXPECT_EQ(cursor.listNext().code, 3116);

  IR empty;
  KXSTRING none = L"NO.SUCH";
  rc = empty.listFirstBySystemDB(none, 18);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"InformationResource::listFirstBySystemDB");
  EXPECT_EQ(rc.tokens[0], L"InformationResource");
  // A first call that finds no row leaves no list open.
  EXPECT_EQ(empty.listNext().code, 3116);
}

// A new warehouse target takes over registration values from a target with the same system. The
// first resource has 1 and 0, the second starts with 0 and 1 and ends with 1 and 1: the missing
// value is adopted, and the one it already had is not overwritten by the 0 of the other.
TEST_P(InformationResourceDbTest, NewWarehouseTargetAdoptsTheRegistrationOfItsSystem) {
  auto first = stored(L"WH1", L"DW", L"HOST", 1);
  Access::setTransRegistered(*first, 1, 0);
  ASSERT_TRUE(first->update().ok());

  IR second;
  EXPECT_TRUE(second.setName(L"WH2").ok());
  EXPECT_TRUE(second.setDbType(1).ok());
  EXPECT_TRUE(second.setDbName(L"DW").ok());
  EXPECT_TRUE(second.setHostName(L"HOST").ok());
  EXPECT_TRUE(second.setisWarehouse(1).ok());
  Access::setTransRegistered(second, 0, 1);
  ASSERT_TRUE(second.create(1).ok());
  EXPECT_EQ(second.getTransRegistered(), 1);
  EXPECT_EQ(second.getTransFenced(), 1);  // its own
  EXPECT_EQ(queryInt(L"SELECT transRegistered FROM " + table(L"inforesource") +
                     L" WHERE name = 'WH2'"),
            1);

  // A warehouse target without database name, and a source, look for none.
  for (KXBOOL warehouse : {1, 0}) {
    IR lone;
    EXPECT_TRUE(lone.setName(warehouse ? L"NODB" : L"SOURCE").ok());
    EXPECT_TRUE(lone.setDbType(1).ok());
    EXPECT_TRUE(lone.setHostName(L"HOST").ok());
    if (!warehouse) {
      EXPECT_TRUE(lone.setDbName(L"DW").ok());
    }
    EXPECT_TRUE(lone.setisWarehouse(warehouse).ok());
    ASSERT_TRUE(lone.create(1).ok());
    EXPECT_EQ(lone.getTransRegistered(), 0);
  }
}

ZEL_DB_TEST_SUITE(InformationResourceDbTest);

// ---------------------------------------------------------------------------
// Links, the check before a commit and the steps of a changed host

class InformationResourceLinkTest : public InformationResourceDbTest {
 protected:
  // Returns a count rather than a yes or no, so a link written twice would show as 2.
  long long relations(const KXSTRING& relation, const DIRId& source, const DIRId& target) {
    return queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                    L" WHERE relation_name = '" + relation + L"' AND source_zelid = '" +
                    source.toString() + L"' AND target_zelid = '" + target.toString() + L"'");
  }

  // A step row as a step's own create writes it.
  DIRId insertStep(const KXSTRING& name, BusinessView::statusEnum status, KXBOOL atomic,
                   KXULONG bvType = 0) {
    // Binds the object's columns and inserts them directly, without calling create. The checks of
    // create do not run, so a test can store a step with values that a later rewrite will refuse.
    // The id is assigned to the object during the insert and read from it afterwards.
    BusinessView bv;
    EXPECT_TRUE(bv.setName(name).ok());
    bv.status = status;
    bv.atomic_flag = atomic;
    bv.bvType = bvType;
    DIRInsert ins(BusinessView::columns().tableName());
    DIRRecord values;
    EXPECT_TRUE(BusinessView::columns().bindInsert(bv, ins, values).ok());
    KXOdbcCursor cursor;
    cursor.setConnection(connection());
    KXRC rc = bv.SQLInsert(1, ins, cursor);
    EXPECT_TRUE(rc.ok()) << rc.code << " " << kx::toUtf8(rc.nativeText);
    return bv.getId();
  }
  // Reads the row and not an object, since the refresh changes steps that the test holds no object
  // of. Step names have to be distinct within a test.
  long long atomicFlag(const KXSTRING& step) {
    return queryInt(L"SELECT atomic_flag FROM " + table(L"BusinessView") + L" WHERE name = '" +
                    step + L"'");
  }

  // A program of the given type number, linked to `ir` as a stored procedure.
  void linkProgram(const KXSTRING& name, KXLONG typeNumber, InformationResource& ir) {
    // The order matters: the program is created before it gets its type and its link, as both need
    // a stored program. A failed ASSERT leaves only this helper, so the test that called it goes
    // on.
    ProgFunc program;
    ASSERT_TRUE(program.setName(name).ok());
    ASSERT_TRUE(program.setProgramName(L"prog_" + name).ok());
    KXRC rc = program.create(1);
    ASSERT_TRUE(rc.ok()) << rc.code << " " << kx::toUtf8(rc.method) << " " << kx::toUtf8(rc.nativeText);
    ProgType type;
    ASSERT_TRUE(type.retrieveProgramNum(typeNumber).ok());
    ASSERT_TRUE(program.setProgTypeObj(&type).ok());
    ASSERT_TRUE(program.insertStoreProcIR(&ir).ok());
  }
};

TEST_P(InformationResourceLinkTest, LinksNeedAStoredResource) {
  IR ir;
  EXPECT_TRUE(ir.setName(L"NEW").ok());
  DataResource dr;
  // The object has a name but no row, hence no id that a link could point from. The refusal comes
  // before the table is written, as the count of 0 below confirms.
  KXRC rc = ir.createDataResource(&dr);
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.method, L"InformationResource::createDataResource");
  EXPECT_EQ(rc.tokens[0], L"InformationResource");
  EXPECT_EQ(rc.tokens[1], L"NEW");
  AgentSite site;
  rc = ir.addAgentSite(&site);
  EXPECT_EQ(rc.code, 3104);
  // The method text here is spelled differently from the one for a missing site in the next test.
  // Both are compared exactly, so neither can be changed alone.
  EXPECT_EQ(rc.method, L"InformationResrc::addAgentSite");
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"dataresource")), 0);

  // After a list has ended the object is no longer stored.
  auto wh = stored(L"WH", L"DW", L"H", 1);
  IR cursor;
  KXSTRING key = L"H.DW";
  ASSERT_TRUE(cursor.listFirstBySystemDB(key, 18).ok());
  ASSERT_EQ(cursor.listNext().code, 3142);
  // The end of the list took away the stored state, so the object is refused although it held a
  // valid row one call earlier.
  EXPECT_EQ(cursor.createDataResource(&dr).code, 3104);
}

// Shows what the two linking methods write. createDataResource stores a new table row that carries
// the resource's name and links it; addAgentSite links a site that has been created beforehand.
TEST_P(InformationResourceLinkTest, TablesAndAgentSitesAreStoredAndLinked) {
  auto ir = stored(L"SRCDB");
  DataResource dr;
  ASSERT_TRUE(dr.setSchemaName(L"S").ok());
  ASSERT_TRUE(dr.setTableName(L"ORDERS").ok());
  KXRC rc = ir->createDataResource(&dr);
  ASSERT_TRUE(rc.ok()) << rc.code << " " << kx::toUtf8(rc.context);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"dataresource") +
                     L" WHERE IRName = 'SRCDB'"),
            1);
  EXPECT_EQ(relations(L"IR_TO_DR_Rel", ir->getId(), dr.getId()), 1);

  AgentSite site;
  ASSERT_TRUE(site.setName(L"SITE1").ok());
  ASSERT_TRUE(site.setSiteHostName(L"agenthost").ok());
  ASSERT_TRUE(site.create(1).ok());
  ASSERT_TRUE(ir->addAgentSite(&site).ok());
  // The site is the source of the row, the resource its target.
  EXPECT_EQ(relations(L"IR_TO_AgentSite", site.getId(), ir->getId()), 1);

  // No site is refused by the resource itself.
  rc = ir->addAgentSite(nullptr);
  EXPECT_EQ(rc.code, 3106);
  EXPECT_EQ(rc.source, L"DDDPIR");
  EXPECT_EQ(rc.method, L"InformationResource::addAgentSite");
  EXPECT_EQ(rc.tokens[0], L"InformationResource");
  EXPECT_EQ(rc.tokens[1], L"AgentSite");
  // The count is still the one link from before, so the refused call wrote nothing.
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                     L" WHERE relation_name = 'IR_TO_AgentSite'"),
            1);

  // A resource with tables and nothing else is valid.
  IR fresh;
  ASSERT_TRUE(fresh.retrieve(L"SRCDB").ok());
  EXPECT_TRUE(fresh.validateRelationships().ok());
}

TEST_P(InformationResourceLinkTest, SecurityGroupsBySourceAndTarget) {
  struct Case {
    const wchar_t* name;
    bool sourceGroup;
    bool targetGroup;
    KXBOOL warehouse;
    int32_t code;
  };
  // A source group suits a resource that is no warehouse, and a target group suits a warehouse.
  // The reverse gives 3304 for a warehouse with a source group and 3305 for a source with a target
  // group. Having both gives 3303 whichever kind it is, so that rule comes before the other two.
  const Case cases[] = {
      {L"PLAIN", false, false, 0, 0},     {L"SRC_SG", true, false, 0, 0},
      {L"WH_SG", true, false, 1, 3304},   {L"WH_TG", false, true, 1, 0},
      {L"SRC_TG", false, true, 0, 3305},  {L"BOTH", true, true, 0, 3303},
      {L"BOTH_WH", true, true, 1, 3303},
  };
  DIRId group;
  // No security group is stored under this id; the link rows alone decide the outcome.
  group.setValue("0000000777");
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.name));
    auto ir = stored(c.name, L"DB", L"H", c.warehouse);
    if (c.sourceGroup) {
      ASSERT_TRUE(rel(L"IR_TO_SecGR_Rel", ir->getId(), group).ok());
    }
    if (c.targetGroup) {
      ASSERT_TRUE(rel(L"IR_TO_SecGrTar_Rel", ir->getId(), group).ok());
    }
    IR fresh;
    ASSERT_TRUE(fresh.retrieve(c.name).ok());
    KXRC rc = fresh.validateRelationships();
    EXPECT_EQ(rc.code, c.code);
    if (c.code != 0) {
      EXPECT_EQ(rc.source, L"DDDPIR");
      EXPECT_EQ(rc.method, L"InformationResource::validateRelationships");
      EXPECT_EQ(rc.tokens[0], c.name);
      EXPECT_TRUE(rc.tokens[1].empty());
    }
  }
}

// Programs of type number 4 may be linked to a resource. After one of type number 1 is added the
// check fails with 3306, although the permitted one is still there, so a single wrong program is
// enough.
TEST_P(InformationResourceLinkTest, OnlyStoredProceduresMayUseAResource) {
  auto ir = stored(L"PROCDB");
  linkProgram(L"PROC1", 4, *ir);
  IR fresh;
  ASSERT_TRUE(fresh.retrieve(L"PROCDB").ok());
  EXPECT_TRUE(fresh.validateRelationships().ok());

  linkProgram(L"EXE1", 1, *ir);
  // The object is not read again after the second link was written. That it still finds the
  // program shows that the check reads the links at the time of the call.
  KXRC rc = fresh.validateRelationships();
  EXPECT_EQ(rc.code, 3306);
  EXPECT_EQ(rc.method, L"InformationResource::validateRelationships");
  EXPECT_EQ(rc.tokens[0], L"PROCDB");
}

TEST_P(InformationResourceLinkTest, NewHostRefreshesTheAtomicFlagOfTestAndProductionSteps) {
  auto source = stored(L"SRC", L"DB", L"HOST_A");
  auto target = stored(L"TGT", L"DB", L"HOST_B");
  const DIRId test = insertStep(L"STEP_TEST", BusinessView::Test, 1);
  const DIRId dev = insertStep(L"STEP_DEV", BusinessView::Development, 1);
  // Both steps get the same links and start with the flag at 1. Their status is then the only
  // thing that can explain a different result.
  for (const DIRId& step : {test, dev}) {
    ASSERT_TRUE(rel(L"BV_TO_SourceIR", step, source->getId()).ok());
    ASSERT_TRUE(rel(L"BV_TO_TargetIR", step, target->getId()).ok());
  }
  // Changing only the database name calls no step.
  ASSERT_TRUE(source->setDbName(L"DB").ok());
  ASSERT_TRUE(source->update().ok());
  EXPECT_EQ(atomicFlag(L"STEP_TEST"), 1);

  // Source and target now share host, database and subtype: the Test step
  // becomes non-atomic, the Development step is not touched.
  ASSERT_TRUE(source->setHostName(L"HOST_B").ok());
  KXRC rc = source->update();
  ASSERT_TRUE(rc.ok()) << rc.code << " " << kx::toUtf8(rc.context);
  EXPECT_EQ(atomicFlag(L"STEP_TEST"), 0);
  EXPECT_EQ(atomicFlag(L"STEP_DEV"), 1);
  EXPECT_FALSE(Access::hostMark(*source));

  // The steps that write the resource's tables are refreshed as well.
  DataResource out;
  ASSERT_TRUE(out.setSchemaName(L"S").ok());
  ASSERT_TRUE(out.setTableName(L"OUT").ok());
  ASSERT_TRUE(target->createDataResource(&out).ok());
  // Starts with the flag at 0, and is linked to the target only through the table it writes. The
  // refresh therefore has to find it by way of the table.
  const DIRId writer = insertStep(L"STEP_WRITER", BusinessView::Production, 0);
  ASSERT_TRUE(rel(L"BV_TO_Output_DR", writer, out.getId()).ok());
  ASSERT_TRUE(rel(L"BV_TO_SourceIR", writer, source->getId()).ok());
  // The source moved to HOST_B earlier, so with the target on HOST_C the two no longer share a
  // host. The flag of the writer has to go from 0 to 1, the opposite direction of the test step
  // above.
  ASSERT_TRUE(target->setHostName(L"HOST_C").ok());
  rc = target->update();
  ASSERT_TRUE(rc.ok()) << rc.code << " " << kx::toUtf8(rc.context);
  EXPECT_EQ(atomicFlag(L"STEP_WRITER"), 1);
}

TEST_P(InformationResourceLinkTest, AFailedStepRefreshFailsTheUpdate) {
  auto source = stored(L"SRC", L"DB", L"HOST_A");
  auto target = stored(L"TGT", L"DB", L"HOST_B");
  // A Production step whose own check fails when it is rewritten.
  const DIRId broken = insertStep(L"STEP_BROKEN", BusinessView::Production, 1, 99);
  ASSERT_TRUE(rel(L"BV_TO_SourceIR", broken, source->getId()).ok());
  ASSERT_TRUE(rel(L"BV_TO_TargetIR", broken, target->getId()).ok());
  ASSERT_TRUE(source->setHostName(L"HOST_B").ok());
  KXRC rc = source->update();
  EXPECT_EQ(rc.code, 3802);
  // Source and target now share the host, so a refresh that worked would have written 0. The 1
  // shows that the step was left as it was.
  EXPECT_EQ(atomicFlag(L"STEP_BROKEN"), 1);
}

// A rename rewrites the rows of the resource's tables, columns and keys
// with a new update time, so an object that read one of them before answers
// 3119 on its update instead of writing the old name back; also when the
// row was written in the same second as the rename.
TEST_P(InformationResourceLinkTest, RenameMakesRowsReadBeforeItStale) {
  // Two rounds of the same test. AGED puts the rows' time stamps far into the past, FRESH leaves
  // them as just written, where a rename within the same second could give an equal stamp.
  const std::pair<const wchar_t*, bool> cases[] = {{L"AGED", true}, {L"FRESH", false}};
  for (const auto& [name, aged] : cases) {
    SCOPED_TRACE(kx::toUtf8(name));
    const KXSTRING newName = KXSTRING(name) + L"_NEW";
    auto ir = stored(name);
    DataResource dr;
    ASSERT_TRUE(dr.setSchemaName(L"S").ok());
    ASSERT_TRUE(dr.setTableName(L"T").ok());
    ASSERT_TRUE(ir->createDataResource(&dr).ok());
    Attribute col;
    ASSERT_TRUE(col.setName(L"C").ok());
    ASSERT_TRUE(col.setNativeDataType(L"INTEGER").ok());
    col.setSeqNo(1);
    KXRC rc = dr.createAttribute(&col, 0);
    ASSERT_TRUE(rc.ok()) << rc.code << " " << kx::toUtf8(rc.context);
    PrimaryKey pk;
    ASSERT_TRUE(pk.setName(KXSTRING(name) + L"_PK").ok());
    ASSERT_TRUE(dr.createPrimaryKey(&pk).ok());
    const KXSTRING tables[] = {table(L"dataresource"), table(L"attribute"), table(L"Key")};
    // Has to happen before the objects below read their rows. Otherwise they would hold the
    // earlier stamp and be out of date even without the rename.
    if (aged) {
      for (const KXSTRING& t : tables) {
        ASSERT_TRUE(exec(L"UPDATE " + t + L" SET update_ts = '2001-01-01 00:00:00.000'").ok());
      }
    }
    // These two objects are loaded before the rename and keep the stamp and the old resource name.
    // They play the part of another user with the row open.
    DataResource staleTable;
    DIRId tableId = dr.getId();
    ASSERT_TRUE(staleTable.retrieveId(tableId).ok());
    Attribute staleColumn;
    DIRId columnId = col.getId();
    ASSERT_TRUE(staleColumn.retrieveId(columnId).ok());
    // For the key the stamp itself is compared, before and after. It is turned into text so that
    // both engines deliver it in a form that can be compared.
    const KXSTRING keyStamp = L"SELECT CAST(update_ts AS VARCHAR(40)) FROM " + table(L"Key") +
                              L" WHERE zelid = '" + pk.getId().toString() + L"'";
    const std::string keyStampBefore = queryBytes(keyStamp);

    ASSERT_TRUE(ir->setName(newName).ok());
    rc = ir->update();
    ASSERT_TRUE(rc.ok()) << rc.code << " " << kx::toUtf8(rc.nativeText);

    // Writing here would put the old resource name back into the row, so 3119 is the wanted
    // answer.
    EXPECT_EQ(staleTable.update(0).code, 3119);
    EXPECT_EQ(staleColumn.update().code, 3119);
    EXPECT_NE(queryBytes(keyStamp), keyStampBefore);
    for (const KXSTRING& t : tables) {
      EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + t + L" WHERE irname = '" + newName + L"'"), 1)
          << kx::toUtf8(t);
    }
  }
}

TEST_P(InformationResourceLinkTest, AFailedRenameFailsTheUpdateAndStaysPending) {
  auto ir = stored(L"OLD");
  DataResource dr;
  ASSERT_TRUE(dr.setSchemaName(L"S").ok());
  ASSERT_TRUE(dr.setTableName(L"T").ok());
  ASSERT_TRUE(ir->createDataResource(&dr).ok());
  // Key rows of the same table under the old and the new name: the keys
  // statement meets the unique index.
  ASSERT_TRUE(exec(L"INSERT INTO " + table(L"Key") +
                   L" (zelid, name, irname, typeStr, largedrschemaname, largedrtablename)"
                   L" VALUES ('0000000301', 'PK', 'OLD', 'P', 'S', 'T'),"
                   L" ('0000000302', 'PK', 'NEW', 'P', 'S', 'T')")
                  .ok());
  ASSERT_TRUE(ir->setName(L"NEW").ok());
  KXRC rc = ir->update();
  // Moving the first key from OLD to NEW would make it equal to the second one, and the index
  // refuses that. The test asks for some error rather than one particular code.
  EXPECT_NE(rc.code, 0);
  // The context ends with the method that passed the error on last; its name has 27 characters.
  EXPECT_EQ(rc.context.substr(rc.context.size() - 27), L"InformationResource::update");
  EXPECT_TRUE(Access::renameMark(*ir));
  // The stored name stays OLD together with the mark. A later attempt needs both: the mark to
  // start the rename, and the old name to find the rows.
  EXPECT_EQ(Access::storedName(*ir), L"OLD");
}

TEST_P(InformationResourceLinkTest, StepListsOfAResource) {
  auto ir = stored(L"RES");
  // B is stored and linked before A, so the order expected below cannot come from the order of
  // insertion.
  const DIRId b = insertStep(L"B_READER", BusinessView::Test, 1);
  const DIRId a = insertStep(L"A_READER", BusinessView::Test, 1);
  ASSERT_TRUE(rel(L"BV_TO_SourceIR", b, ir->getId()).ok());
  ASSERT_TRUE(rel(L"BV_TO_SourceIR", a, ir->getId()).ok());

  // Readers come in name order.
  BusinessView readers;
  DIRId irId = ir->getId();
  std::vector<KXSTRING> names;
  KXRC rc = readers.listFirstSourceIR(irId);
  while (rc.ok()) {
    names.push_back(readers.getName());
    rc = readers.listNext();
  }
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(names, (std::vector<KXSTRING>{L"A_READER", L"B_READER"}));

  // A step that writes one table and manages another is listed once for each.
  DataResource t1, t2;
  ASSERT_TRUE(t1.setSchemaName(L"S").ok());
  ASSERT_TRUE(t1.setTableName(L"T1").ok());
  ASSERT_TRUE(t2.setSchemaName(L"S").ok());
  ASSERT_TRUE(t2.setTableName(L"T2").ok());
  ASSERT_TRUE(ir->createDataResource(&t1).ok());
  ASSERT_TRUE(ir->createDataResource(&t2).ok());
  const DIRId w = insertStep(L"WRITER", BusinessView::Test, 1);
  // The two links have different relation names and lead to different tables of the same resource.
  // The list yields one row for each link, so a caller that handles a step once only has to watch
  // for repeats.
  ASSERT_TRUE(rel(L"BV_TO_Output_DR", w, t1.getId()).ok());
  ASSERT_TRUE(rel(L"BV_TO_UDPManagedDR", w, t2.getId()).ok());
  BusinessView writers;
  int listed = 0;
  rc = writers.listFirstTargetIR(ir.get());
  while (rc.ok()) {
    EXPECT_EQ(writers.getName(), L"WRITER");
    ++listed;
    rc = writers.listNext();
  }
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(listed, 2);

  // Without a resource the list is refused with 3484, before there is anything to read.
  rc = writers.listFirstTargetIR(nullptr);
  EXPECT_EQ(rc.code, 3484);
  EXPECT_EQ(rc.method, L"BusinessView::listFirstTargetIR");

  // An empty reader list keeps its state until the next step frees it.
  auto lonely = stored(L"LONELY");
  DIRId lonelyId = lonely->getId();
  BusinessView none;
  // Three calls trace the state: the first finds no row, the second reports the end and frees the
  // list, and the third finds no open list. An InformationResource list differs here, as its first
  // call already closes an empty one.
  rc = none.listFirstSourceIR(lonelyId);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.tokens[0], L"BusinessView");
  EXPECT_EQ(none.listNext().code, 3142);
  EXPECT_EQ(none.listNext().code, 3116);
}

ZEL_DB_TEST_SUITE(InformationResourceLinkTest);

}  // namespace
