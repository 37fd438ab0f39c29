/*
 * Checks how a table description, the DataResource object, keeps its rules in memory and in the
 * control database. The first tests need no database: they set the configuration singleton, build
 * objects and look at the limits, defaults and refusals that follow from it. The DataResourceDb
 * tests store a database first, then its tables, columns, keys and steps, and compare the object
 * under test with the rows read by plain SQL. Results travel as a KXRC, whose code, method, tokens
 * and context are checked as part of the behaviour. The last tests add rows through a second
 * connection, so there a commit has to come before the other side writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SourcesFixture.h"

namespace {

using srctest::SourcesTest;

// The string constructor takes the count first and the character second. Both are integer types,
// so swapping them would still compile and give a string of another length. A count of 0 gives the
// empty string.
KXSTRING repeated(wchar_t c, size_t n) { return KXSTRING(n, c); }

// ---------------------------------------------------------------------------
// Name limits of the control database (no database: the configuration is
// set in memory)

class NameLimits : public ::testing::Test {
 protected:
  // The configuration is one instance for the whole process, so it is cleared on both sides of a
  // test: before, to drop what an earlier test left, and after, so that limits set here do not
  // reach the tests that follow.
  void SetUp() override { KXConfiguration::getInstance()->reset(); }
  void TearDown() override { KXConfiguration::getInstance()->reset(); }
  // A null argument means that the entry is left alone, not that it is cleared. To test an absent
  // type or version the caller must reset the configuration first. The ASSERT macros return only
  // from this helper, so the calling test goes on after a failure here.
  void configure(const wchar_t* type, const wchar_t* version) {
    auto* cfg = KXConfiguration::getInstance();
    if (type != nullptr) {
      ASSERT_TRUE(cfg->setValueString(KXConfiguration::CompDDD, L"DBTYPE", type, L"DBTYPE").ok());
    }
    if (version != nullptr) {
      ASSERT_TRUE(
          cfg->setValueString(KXConfiguration::CompDDD, L"DBVERSION", version, L"DBVERSION").ok());
    }
  }
};

TEST_F(NameLimits, FollowTheTypeAndVersionOfTheControlDatabase) {
  struct Case {
    const wchar_t* type;
    const wchar_t* version;
    bool large;
  };
  // The large limits need both a type that has them and a version of 6 or more. The rows show the
  // edges: "  +6" counts as 6 in spite of its blanks and sign, while "V06" has no leading number
  // and gives the small limits. "ryx/nt" gives the small limits at version 7 because the type is
  // compared with its case, and a missing type or version does the same.
  const Case cases[] = {
      {L"RYX/NT", L"06.01.0000", true},    {L"RYX/NT", L"7.1", true},
      {L"RYX/SUN", L"10", true},           {L"RYX/Morvin Tresk", L"  +6", true},
      {L"RYX/NT", L"05.02.0000", false},   {L"RYX/NT", L"V06", false},
      {L"RYX/NT", nullptr, false},         {L"RYX/Tolvane", L"07.01.0000", false},
      {L"ryx/nt", L"07.01.0000", false},   {nullptr, L"07.01.0000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.type ? c.type : L"-") + " " +
                 kx::toUtf8(c.version ? c.version : L"-"));
    // Without this reset a null entry would take over the value of the row before. The last row,
    // which has no type, would run with "ryx/nt" and pass for the wrong reason.
    KXConfiguration::getInstance()->reset();
    configure(c.type, c.version);
    // The objects are built after the configuration is set, so the checks hold whether a limit is
    // read on construction or at the call.
    DataResource dr;
    Attribute attr;
    PrimaryKey key;
    EXPECT_EQ(dr.getSchemaNameMax(), c.large ? 128 : 8);
    EXPECT_EQ(dr.getTableNameMax(), c.large ? 255 : 80);
    EXPECT_EQ(attr.getSchemaNameMax(), c.large ? 128 : 8);
    EXPECT_EQ(attr.getTableNameMax(), c.large ? 255 : 80);
    // The column limit is the only one that Attribute alone is asked for: 18 characters with a
    // small control database and 128 with a large one.
    EXPECT_EQ(attr.getColumnNameMax(), c.large ? 128 : 18);
    EXPECT_EQ(key.getSchemaNameMax(), c.large ? 128 : 8);
    EXPECT_EQ(key.getTableNameMax(), c.large ? 255 : 80);
  }
}

TEST_F(NameLimits, BoundTheTableAndSchemaNames) {
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "large" : "small");
    KXConfiguration::getInstance()->reset();
    configure(L"RYX/NT", large ? L"07.01.0000" : L"05.01.0000");
    DataResource dr;
    size_t table = large ? 255 : 80;
    size_t schema = large ? 128 : 8;
    EXPECT_TRUE(dr.setTableName(repeated(L'T', table)).ok());
    // The refused name uses another letter than the accepted one, so a value that was cut and
    // taken, or taken and then reported, would show in the getTableName check below. In the small
    // round 80 T's are held and 81 U's are refused.
    KXRC rc = dr.setTableName(repeated(L'U', table + 1));
    EXPECT_EQ(rc.code, 3110);
    EXPECT_EQ(rc.source, L"DDDPDRES");
    // The name setters leave the method of the result empty. Other limited setters, such as
    // setCharDelm, put their own name there.
    EXPECT_TRUE(rc.method.empty());
    EXPECT_EQ(dr.getTableName(), repeated(L'T', table));
    EXPECT_TRUE(dr.setSchemaName(repeated(L'S', schema)).ok());
    EXPECT_EQ(dr.setSchemaName(repeated(L'S', schema + 1)).code, 3110);
    EXPECT_EQ(dr.getSchemaName(), repeated(L'S', schema));
  }
}

// A name of characters of one to four bytes of UTF-8 is taken up to the
// limit in characters and the bytes its column holds, whichever comes
// first, and refused (3110) one character beyond: never left to the
// column's own check.
TEST_F(NameLimits, NamesFitTheBytesOfTheirColumns) {
  struct Case {
    const char* label;
    std::function<KXRC(const KXSTRING&)> set;
    // The character limits differ between the small and the large control database, but the byte
    // size of the column does not. Only the first half of the rule changes from one round to the
    // next.
    size_t characters;  // for the small and the large control database
    size_t charactersLarge;
    size_t columnBytes;
  };
  // The largest size_t stands for no character limit, so the std::min below then always yields the
  // byte limit.
  const size_t any = static_cast<size_t>(-1);
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "large" : "small");
    KXConfiguration::getInstance()->reset();
    configure(L"RYX/NT", large ? L"07.01.0000" : L"05.01.0000");
    DataResource dr;
    Attribute column;
    // The lambdas hold dr and column by reference. The array is therefore built inside the round,
    // next to the two objects, and must not outlive them.
    const Case cases[] = {
        {"table", [&](const KXSTRING& v) { return dr.setTableName(v); }, 80, 255, 255},
        {"schema", [&](const KXSTRING& v) { return dr.setSchemaName(v); }, 8, 128, 128},
        {"column", [&](const KXSTRING& v) { return column.setName(v); }, any, any, 128},
    };
    for (const Case& c : cases) {
      // These four take one, two, three and four bytes in UTF-8. The last code point lies above
      // 0xFFFF, so the cast keeps it whole only where wchar_t has 32 bits, as on Linux.
      for (const wchar_t unit : {L'a', L'\u00e9', L'\u20ac', static_cast<wchar_t>(0x1D11E)}) {
        const size_t unitBytes = kx::utf8Length(KXSTRING(1, unit));
        // The division rounds down to whole characters. A large table name of three-byte
        // characters fits 255 / 3 = 85 of them, well under the 255 characters allowed. With
        // four-byte characters it is 63 (252 bytes). In the small round a schema name of four-byte
        // characters stops at 8, because 128 / 4 = 32 lies above the character limit.
        const size_t fits =
            std::min(large ? c.charactersLarge : c.characters, c.columnBytes / unitBytes);
        SCOPED_TRACE(std::string(c.label) + " of " + std::to_string(unitBytes) + "-byte characters");
        EXPECT_TRUE(c.set(repeated(unit, fits)).ok());
        // One character more breaks whichever limit was the lower. For a column of three-byte
        // characters 42 take 126 bytes and fit, and 43 would take 129 of 128.
        EXPECT_EQ(c.set(repeated(unit, fits + 1)).code, 3110);
      }
    }
  }
}

// A name that its database stores upper-cased counts the bytes of that
// form: 'ɐ' (two bytes) is 'Ɐ' (three) there.
TEST_F(NameLimits, UpperCasedNamesCountTheBytesTheyAreStoredWith) {
  // The large limits are chosen so that the character counts used here stay below them: 127 of 255
  // for the table and 64 of 128 for the schema. The refusals then come from the bytes alone.
  configure(L"RYX/NT", L"07.01.0000");
  DataResource dr;
  Attribute column;
  InformationResource db;
  struct Case {
    const char* label;
    // The flag says whether the database stores the name upper-cased. The same text is given with
    // both values, so the flag alone decides between taking and refusing it.
    std::function<KXRC(const KXSTRING&, bool)> set;
    size_t columnBytes;
  };
  const Case cases[] = {
      {"table", [&](const KXSTRING& v, bool up) { return dr.setTableName(v, up); }, 255},
      {"schema", [&](const KXSTRING& v, bool up) { return dr.setSchemaName(v, up); }, 128},
      {"column", [&](const KXSTRING& v, bool up) { return column.setName(v, up); }, 128},
      {"database", [&](const KXSTRING& v, bool up) { return db.setDbNameAsStored(v, up); }, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // For the table this is 255 / 2 = 127 characters, which take 254 bytes as given and 127 * 3 =
    // 381 upper-cased. For the database name it is 20 characters, 40 bytes as given and 60
    // upper-cased.
    const KXSTRING given = repeated(L'\u0250', c.columnBytes / 2);  // fits as given
    EXPECT_TRUE(c.set(given, false).ok());
    const KXRC rc = c.set(given, true);
    EXPECT_EQ(rc.code, 3110);
    // The fifth token carries the size that was measured, in the upper-cased form, together with
    // the character count. For the table it reads "381 bytes (127 characters) upper-cased".
    EXPECT_EQ(rc.tokens[4], std::to_wstring(c.columnBytes / 2 * 3) + L" bytes (" +
                                std::to_wstring(c.columnBytes / 2) + L" characters) upper-cased");
    // Exactly the column's bytes upper-cased.
    const KXSTRING exact =
        repeated(L'\u0250', c.columnBytes / 3) + repeated(L'a', c.columnBytes % 3);
    // The remainder is filled with 'a', which stays one byte as 'A'. For the schema that is 42 * 3
    // + 2 = 128 bytes, for the database name 13 * 3 + 1 = 40, and for the table 85 * 3 = 255 with
    // nothing to fill. Together with the refusal above this pins the limit as inclusive.
    EXPECT_TRUE(c.set(exact, true).ok());
  }
}

// ---------------------------------------------------------------------------
// The object in memory

TEST(DataResourceObject, NewObjectDefaults) {
  // These tests have no fixture to clear the configuration, so each does it first. With nothing
  // configured the small limits hold, and the refusals below rely on that.
  KXConfiguration::getInstance()->reset();
  DataResource dr;
  EXPECT_EQ(dr.getObjectType(), DIRBase::DataResourceType);
  EXPECT_EQ(dr.longDescription.name, L"DRLDesc");
  EXPECT_EQ(dr.createStmt.name, L"DRcreate");
  EXPECT_EQ(dr.alterStmt.name, L"DRalter");
  EXPECT_EQ(dr.sapParam.name, L"SAP parameters");
  EXPECT_FALSE(dr.isStored());
  EXPECT_EQ(dr.TypeofCreation, 1);
  EXPECT_EQ(dr.createTarTab, 1);
  EXPECT_EQ(dr.grantToPublic, 1);
  EXPECT_EQ(dr.AutoGenCreateStmt, 1);
  EXPECT_EQ(dr.highestStatus, BusinessView::Development);
  // The array follows the order of the Collection enumeration, since the loop below pairs entry i
  // with member i. A relation added to the enumeration needs its name at the same place here, or
  // the names after it no longer match and the last index runs past the array.
  const wchar_t* names[] = {L"DR_TO_Attr_Rel",       L"IR_TO_DR_Rel",
                            L"BV_TO_Input_DR",       L"StarSchema_TO_DR",
                            L"BV_TO_Output_DR",      L"BV_TO_UDPManagedDR",
                            L"DR_TO_PrimaryKey_Rel", L"DR_TO_ForeignKey_Rel",
                            L"BV_TO_UDPManagedDRC",  L"Process_TO_DR",
                            L"DR_TO_Correlation",    L"BV_TO_Hidden_DR"};
  for (int i = 0; i < DataResource::CollectionCount; ++i)
    EXPECT_EQ(dr.collection(static_cast<DataResource::Collection>(i))->getName(), names[i]);
  // A new object does not yet treat its output relation as to-one. A table read through a list
  // does, as ListsRunToTheirEnd checks.
  EXPECT_FALSE(dr.collection(DataResource::BVToOutputDR)->isToOne());
  EXPECT_TRUE(dr.collection(DataResource::IRToDR)->isToOne());
}

TEST(DataResourceObject, LimitedSettersKeepTheirValueOnRefusal) {
  KXConfiguration::getInstance()->reset();
  DataResource dr;
  EXPECT_TRUE(dr.setCharDelm(L"").ok());
  EXPECT_TRUE(dr.setCharDelm(L";").ok());
  // The limit is one character, and the empty delimiter is allowed. The refusal names the member
  // in the first token and the class in the second, and the ";" taken before stays.
  KXRC rc = dr.setCharDelm(L";;");
  EXPECT_EQ(rc.code, 3110);
  EXPECT_EQ(rc.method, L"DataResource::setCharDelm");
  EXPECT_EQ(rc.tokens[0], L"charDelm");
  EXPECT_EQ(rc.tokens[1], L"DataResource");
  EXPECT_EQ(dr.charDelm, L";");

  EXPECT_TRUE(dr.setBusinessName(repeated(L'b', 80)).ok());
  EXPECT_EQ(dr.setBusinessName(repeated(L'c', 81)).code, 3110);
  // The business name has to be read through the base class, because DataResource::getName gives
  // the table name with its schema instead.
  EXPECT_EQ(dr.DIRBase::getName(), repeated(L'b', 80));

  EXPECT_TRUE(dr.setTableIndex(repeated(L'i', 90)).ok());
  EXPECT_EQ(dr.setTableIndex(repeated(L'j', 91)).code, 3110);
  EXPECT_EQ(dr.getTableIndex(), repeated(L'i', 90));

  EXPECT_TRUE(dr.setRYXTableNameSpace(repeated(L's', 90)).ok());
  rc = dr.setRYXTableNameSpace(repeated(L't', 91));
  EXPECT_EQ(rc.code, 3110);
  EXPECT_EQ(rc.method, L"DataResource::setRYXTableNameSpace");
  EXPECT_EQ(rc.tokens[0], L"RYXTableNameSpace");
  // The plain table space is read with getTableSpace. getRYXTableNameSpace would add the index
  // part, as a table index of 90 characters was set above.
  EXPECT_EQ(dr.getTableSpace(), repeated(L's', 90));
}

TEST(DataResourceObject, NamesChangeMarkAndQualifiedNames) {
  KXConfiguration::getInstance()->reset();
  DataResource dr;
  EXPECT_TRUE(dr.setTableName(L"ORDERS").ok());
  EXPECT_TRUE(dr.getNamesChanged());
  // With an empty schema the name is the bare table name, without a leading dot. The dot appears
  // only once a schema is set.
  EXPECT_EQ(dr.getName(), L"ORDERS");
  EXPECT_TRUE(dr.setSchemaName(L"SALES").ok());
  EXPECT_EQ(dr.getName(), L"SALES.ORDERS");

  DataResource same;
  EXPECT_TRUE(same.setTableName(L"").ok());  // the held value: no change
  EXPECT_FALSE(same.getNamesChanged());
  // 81 characters are one over the small limit of 80. A refused name must leave the change mark
  // unset, since update uses that mark to decide whether column and key rows are rewritten.
  EXPECT_EQ(same.setTableName(repeated(L'x', 81)).code, 3110);
  EXPECT_FALSE(same.getNamesChanged());

  EXPECT_TRUE(dr.setRYXTableNameSpace(L"TS1").ok());
  EXPECT_EQ(dr.getRYXTableNameSpace(), L"TS1");
  EXPECT_TRUE(dr.setTableIndex(L"IX1").ok());
  EXPECT_EQ(dr.getRYXTableNameSpace(), L"TS1 INDEX IN IX1");
  EXPECT_TRUE(dr.setRYXTableNameSpace(L"").ok());
  // The index part brings its own leading blank and is added even when the table space is empty,
  // so the result starts with that blank.
  EXPECT_EQ(dr.getRYXTableNameSpace(), L" INDEX IN IX1");
}

TEST(DataResourceObject, ChecksAndCaseOfNames) {
  KXConfiguration::getInstance()->reset();
  DataResource dr;
  dr.setIRName(L"SRC");
  // A database name alone is not enough: without a table name the object fails its check. Once the
  // table name is set below, the same call succeeds.
  KXRC rc = dr.verify_attributes();
  EXPECT_EQ(rc.code, 3485);
  EXPECT_EQ(rc.method, L"DataResource::verify_attributes");
  EXPECT_TRUE(dr.setTableName(L"Mixed").ok());
  EXPECT_TRUE(dr.setSchemaName(L"Sch").ok());
  EXPECT_TRUE(dr.verify_attributes().ok());
  EXPECT_TRUE(dr.verify_Name(IR_DBTYPE_RYX_FAMILY).ok());
  EXPECT_EQ(dr.getName(), L"Sch.Mixed");
  // verify_Name does more than check: for a type that folds names it rewrites the names held in
  // the object. The same object keeps "Sch.Mixed" for the RYX family and holds "SCH.MIXED" after
  // the Oracle call.
  EXPECT_TRUE(dr.verify_Name(IR_DBTYPE_ORACLE).ok());
  EXPECT_EQ(dr.getName(), L"SCH.MIXED");
  EXPECT_TRUE(dr.validateRelationships().ok());
}

TEST(DataResourceObject, UnstoredTableRefusesWhatNeedsItsRow) {
  KXConfiguration::getInstance()->reset();
  DataResource dr;
  EXPECT_TRUE(dr.setTableName(L"T").ok());
  KXRC rc;
  // The getters have no result of their own to return, so they give null and fill the KXRC passed
  // in. Callers must look at one of the two before using the pointer.
  EXPECT_EQ(dr.getInformationResource(rc), nullptr);
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.method, L"DataResource::getInformationResource");
  EXPECT_EQ(rc.tokens[1], L"T");
  EXPECT_EQ(dr.getBusinessViewOutput(rc), nullptr);
  EXPECT_EQ(rc.method, L"DataResource::getBusinessViewOutput");
  EXPECT_EQ(dr.getBusinessViewInputList(rc), nullptr);
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(dr.getAttributeList(rc), nullptr);
  EXPECT_EQ(rc.code, 3104);
  // Development is returned here because the call failed, but it is also the proper answer for a
  // stored table without steps. Only the KXRC tells the two apart.
  EXPECT_EQ(dr.getHighestStatusRYX(rc), BusinessView::Development);
  EXPECT_EQ(rc.code, 3104);
  Attribute a;
  EXPECT_EQ(dr.createAttribute(&a, 0).code, 3104);
  PrimaryKey pk;
  EXPECT_EQ(dr.createPrimaryKey(&pk).code, 3104);
  ForeignKey fk;
  EXPECT_EQ(dr.createForeignKey(&fk, &pk).code, 3104);
  rc = dr.update(0);
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.method, L"DataResource::update");
  // listNext needs a list opened by one of the listFirst calls. Without one the answer is 3116,
  // not the 3142 that marks the end of a list.
  EXPECT_EQ(dr.listNext().code, 3116);
}

// ---------------------------------------------------------------------------
// Create and retrieve

class DataResourceDb : public SourcesTest {};

// Fields that start at 1, such as createTarTab and grantToPublic, are stored as 0, and the others
// get a value unlike their default. A field lost on the way to the row or back would then return
// as its default and fail a check.
TEST_P(DataResourceDb, CreateThenRetrieveByNameAndById) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  DataResource dr;
  EXPECT_TRUE(dr.setBusinessName(L"Orders of the year").ok());
  EXPECT_TRUE(dr.setShortDescription(L"short").ok());
  EXPECT_TRUE(dr.setSchemaName(L"SALES").ok());
  EXPECT_TRUE(dr.setTableName(L"ORDERS").ok());
  EXPECT_TRUE(dr.setRYXTableNameSpace(L"TS1").ok());
  EXPECT_TRUE(dr.setTableIndex(L"IX1").ok());
  dr.setViewFlag(1);
  dr.setAliasFlag(1);
  dr.setBinaryFlag(1);
  dr.setFirstLineNames(1);
  dr.setDimensionTableFlag(1);
  dr.setFactTableFlag(1);
  dr.setInPartTbsp(1);
  dr.setReplFlag(1);
  dr.setCDTableSchema(L"CDS");
  dr.setCDTableName(L"CDT");
  dr.setBeforeImgPrefix(L"B_");
  dr.setDbNameQ7K(L"Q7KDB");
  dr.setMaxEditions(7);
  dr.setCreateTarTab(0);
  dr.setGrantToPublic(0);
  dr.makePersistent();
  // With generation switched off, getCreateStmt hands back the text set below. With it on, the
  // statement would be built from the columns, of which this table has none.
  dr.setAutoGenCreateStmt(0);
  dr.setHighestStatus(BusinessView::Test);
  dr.setDataImportFlag(1);
  dr.setDataImportId(42);
  dr.setSiteId(9);
  dr.setTypeOfCreation(4);
  dr.createStmt.setValue(L"CREATE TABLE SALES.ORDERS(X INTEGER)");
  // The length passed is 5: the two control bytes and the three letters, without the terminating
  // zero. The escape \x02 ends at the 's' because that is no hexadecimal digit.
  const char sap[] = "\x01\x02sap";
  dr.setSAPParam(5, sap);
  ASSERT_TRUE(storeTable(*ir, dr).ok());
  EXPECT_TRUE(dr.isStored());
  EXPECT_EQ(dr.getStoredSchemaName(), L"SALES");
  EXPECT_EQ(dr.getStoredTableName(), L"ORDERS");

  // Enumerations are stored as their texts; the password column is empty.
  KXSTRING where = L" WHERE zelid = '" + dr.getId().toString() + L"'";
  EXPECT_EQ(text(L"SELECT fileType FROM " + table(L"DataResource") + where), "NOT SET");
  EXPECT_EQ(text(L"SELECT TypeofCreation FROM " + table(L"DataResource") + where), "Stelvar");
  EXPECT_EQ(text(L"SELECT password FROM " + table(L"DataResource") + where), "");
  EXPECT_EQ(text(L"SELECT charDelm FROM " + table(L"DataResource") + where), "");

  // Both ways of reading a table must fill the object alike, so the same checks run over a fresh
  // object for each.
  for (int byId = 0; byId < 2; ++byId) {
    SCOPED_TRACE(byId ? "by id" : "by name");
    DataResource back;
    DIRId id = dr.getId();
    KXRC rc = byId ? back.retrieveId(id) : back.retrieve(L"SRC", L"SALES.ORDERS");
    ASSERT_TRUE(rc.ok()) << rc.code;
    EXPECT_TRUE(back.isStored());
    EXPECT_EQ(back.getId(), dr.getId());
    EXPECT_EQ(back.DIRBase::getName(), L"Orders of the year");
    EXPECT_EQ(back.getShortDescription(), L"short");
    EXPECT_EQ(back.IRName, L"SRC");
    EXPECT_EQ(back.getName(), L"SALES.ORDERS");
    EXPECT_EQ(back.getStoredSchemaName(), L"SALES");
    EXPECT_EQ(back.getStoredTableName(), L"ORDERS");
    // Names that come from the row are the stored ones, so reading them must not set the change
    // mark. Otherwise the next update would rewrite the column and key rows for nothing.
    EXPECT_FALSE(back.getNamesChanged());
    EXPECT_EQ(back.getRYXTableNameSpace(), L"TS1 INDEX IN IX1");
    EXPECT_EQ(back.fileType, 0);
    EXPECT_EQ(back.TypeofCreation, 4);
    EXPECT_EQ(back.viewFlag, 1);
    EXPECT_EQ(back.aliasFlag, 1);
    EXPECT_EQ(back.BinaryFlag, 1);
    EXPECT_EQ(back.FirstLineNames, 1);
    EXPECT_EQ(back.DIMENSION_TABLE, 1);
    EXPECT_EQ(back.FACT_TABLE, 1);
    EXPECT_EQ(back.INPARTTBSP, 1);
    EXPECT_EQ(back.REPL_ENABLED, 1);
    EXPECT_EQ(back.CDTableSchema, L"CDS");
    EXPECT_EQ(back.CDTableName, L"CDT");
    EXPECT_EQ(back.BEFORE_IMG_PREFIX, L"B_");
    EXPECT_EQ(back.dbNameQ7K, L"Q7KDB");
    EXPECT_EQ(back.max_editions, 7);
    EXPECT_EQ(back.createTarTab, 0);
    EXPECT_EQ(back.grantToPublic, 0);
    EXPECT_EQ(back.persistentFlag, 1);
    EXPECT_EQ(back.AutoGenCreateStmt, 0);
    EXPECT_EQ(back.highestStatus, BusinessView::Test);
    EXPECT_EQ(back.dataImportFlag, 1);
    EXPECT_EQ(back.dataImportId, 42);
    EXPECT_EQ(back.SiteId, 9);
    EXPECT_EQ(back.created.asString(), dr.created.asString());
    KXRC textRc;
    EXPECT_EQ(back.getCreateStmt(textRc), L"CREATE TABLE SALES.ORDERS(X INTEGER)");
    EXPECT_TRUE(textRc.ok());
    // The owning database is found through the stored relation, which the result of retrieve does
    // not depend on here: reading by id gives no database name, yet the owner is still SRC.
    InformationResource* owner = back.getInformationResource(rc);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->getName(), L"SRC");
  }
  // The binary parameter has a row of its own in another table, tied to this one by the id and by
  // the name its member had from the start.
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"BINARYDATA") +
                     L" WHERE name = 'SAP parameters' AND zelid = '" + dr.getId().toString() +
                     L"'"),
            1);
}

TEST_P(DataResourceDb, ATableReadAfterAnotherKeepsNothingOfItWhereItsRowHoldsNull) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto full = makeTable(*ir, L"S", L"FULL");
  auto bare = makeTable(*ir, L"S", L"BARE");
  ASSERT_TRUE(exec(L"UPDATE " + table(L"DataResource") +
                   L" SET max_editions = 7, CDTableName = 'CDT', RYXTableNameSpace = 'TS1', "
                   L"highestStatus = 3, lastcolseqnmalter = 4, short_description = 'D' "
                   L"WHERE largeTableName = 'FULL'")
                  .ok());
  ASSERT_TRUE(exec(L"UPDATE " + table(L"DataResource") +
                   L" SET max_editions = NULL, CDTableName = NULL, RYXTableNameSpace = NULL, "
                   L"highestStatus = NULL, lastcolseqnmalter = NULL, short_description = NULL "
                   L"WHERE largeTableName = 'BARE'")
                  .ok());
  // One object reads both rows in turn. A fresh object for the second read would hold defaults
  // anyway and could not show a value left over from the first.
  DataResource dr;
  DIRId fullId = full->getId();
  ASSERT_TRUE(dr.retrieveId(fullId).ok());
  // These two are fatal checks because the test proves something only if the first read really
  // filled the object.
  ASSERT_EQ(dr.max_editions, 7);
  ASSERT_EQ(dr.CDTableName, L"CDT");
  DIRId bareId = bare->getId();
  ASSERT_TRUE(dr.retrieveId(bareId).ok());
  EXPECT_EQ(dr.getTableName(), L"BARE");
  EXPECT_EQ(dr.getShortDescription(), L"");
  EXPECT_EQ(dr.max_editions, 0);
  EXPECT_EQ(dr.CDTableName, L"");
  EXPECT_EQ(dr.getTableSpace(), L"");
  EXPECT_EQ(dr.highestStatus, BusinessView::Development);  // as a new table has it
  EXPECT_EQ(dr.lastcolseqnmalter, 0u);
}

TEST_P(DataResourceDb, RetrieveSplitsTheNameByTheDatabaseType) {
  auto ora = makeIR(L"ORA", IR_DBTYPE_ORACLE, IR_SDBTYPE_ORACLE);
  auto ryx = makeIR(L"RYX", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto files = makeIR(L"FILES", IR_DBTYPE_FLATFILE, IR_SDBTYPE_FFLOCAL);
  auto upper = makeTable(*ora, L"sales", L"orders");
  // The names were given in lower case, and the object already holds the folded form after the
  // store. What it remembers as stored matches the row, not the text passed in.
  EXPECT_EQ(upper->getName(), L"SALES.ORDERS");
  EXPECT_EQ(upper->getStoredSchemaName(), L"SALES");
  makeTable(*ryx, L"a", L"b.c");
  makeTable(*ryx, L"", L"plain");
  makeTable(*files, L"", L"a.b.c");

  struct Case {
    const wchar_t* ir;
    const wchar_t* name;
    bool found;
    const wchar_t* schema;
    const wchar_t* table;
  };
  // Oracle names are upper-cased before the lookup, so "sales.orders" finds SALES.ORDERS, while
  // "orders" alone looks for an empty schema and finds nothing. RYX names keep their case and
  // split at the first dot, so "a.b.c" is schema "a" and table "b.c". A flat file is not split at
  // all.
  const Case cases[] = {
      {L"ORA", L"sales.orders", true, L"SALES", L"ORDERS"},
      {L"ORA", L"orders", false, L"", L""},
      {L"RYX", L"a.b.c", true, L"a", L"b.c"},
      {L"RYX", L"A.b.c", false, L"", L""},
      {L"RYX", L"plain", true, L"", L"plain"},
      {L"FILES", L"a.b.c", true, L"", L"a.b.c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.ir) + " " + kx::toUtf8(c.name));
    DataResource dr;
    // The held name makes the failed lookups tell more: their message carries "BEFORE", the name
    // in the object, and not the one that was looked for. On success it must be replaced by the
    // name from the row.
    EXPECT_TRUE(dr.setTableName(L"BEFORE").ok());
    KXRC rc = dr.retrieve(c.ir, c.name);
    if (c.found) {
      ASSERT_TRUE(rc.ok()) << rc.code;
      EXPECT_EQ(dr.getStoredSchemaName(), c.schema);
      EXPECT_EQ(dr.getStoredTableName(), c.table);
      EXPECT_EQ(dr.getTableName(), c.table);
    } else {
      EXPECT_EQ(rc.code, 3142);
      EXPECT_TRUE(DIRBase::isNotFound(rc));
      EXPECT_EQ(rc.method, L"DataResource::retrieve");
      EXPECT_EQ(rc.tokens[0], L"DataResource");
      EXPECT_EQ(rc.tokens[1], L"BEFORE");
      EXPECT_FALSE(dr.isStored());
    }
  }

  DataResource missing;
  // An unknown database counts as not found as well. The outer call then shows in the context of
  // the result, which is where callers trace the path of an error.
  KXRC rc = missing.retrieve(L"NOSUCHIR", L"X");
  EXPECT_TRUE(DIRBase::isNotFound(rc));
  EXPECT_NE(rc.context.find(L"DataResource::retrieve"), KXSTRING::npos);
  DIRId none;
  none.setValue("0999999999");
  // A lookup by id has no name to report, so the id itself is the second token.
  rc = missing.retrieveId(none);
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"DataResource::retrieveId");
  EXPECT_EQ(rc.tokens[1], L"0999999999");
}

TEST_P(DataResourceDb, FileTypeAndDelimiterDefaults) {
  auto files = makeIR(L"FILES", IR_DBTYPE_FLATFILE, IR_SDBTYPE_FFLOCAL);
  auto db = makeIR(L"DB", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  // For a file, type 0 is settled from the delimiter: none gives type 1 with ",", and "|" gives
  // type 4 with "|" kept. A given type stands, so 3 keeps its ";". Type 1 puts a comma in place of
  // whatever delimiter was set, also for a table that is no file. Type 9 has no text of its own
  // and is stored as an empty one.
  struct Case {
    bool file;
    KXINT fileType;
    const wchar_t* delimiter;
    const char* storedType;
    const char* storedDelimiter;
    // Storing settles the type in the object too, not only in the row, so this is the value held
    // after the call.
    KXINT heldType;
  };
  // A table that is not a file stores file type 0 as "NOT SET", the
  // enumeration's own text.
  const Case cases[] = {
      {true, 0, L"", "Comma", ",", 1},     {true, 0, L"|", "Character", "|", 4},
      {true, 3, L";", "Tab", ";", 3},      {false, 0, L"", "NOT SET", "", 0},
      {false, 1, L"|", "Comma", ",", 1},   {false, 9, L"", "", "", 9},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    DataResource dr;
    // The running number keeps the names apart, as two tables of one database and schema may not
    // share one. The trace above shows the number before it is raised, so trace 2 belongs to table
    // F2.
    EXPECT_TRUE(dr.setTableName(L"F" + kx::toWString(n++)).ok());
    dr.setFileType(c.fileType);
    EXPECT_TRUE(dr.setCharDelm(c.delimiter).ok());
    ASSERT_TRUE(storeTable(c.file ? *files : *db, dr).ok());
    KXSTRING where = L" WHERE zelid = '" + dr.getId().toString() + L"'";
    EXPECT_EQ(text(L"SELECT fileType FROM " + table(L"DataResource") + where), c.storedType);
    EXPECT_EQ(text(L"SELECT charDelm FROM " + table(L"DataResource") + where), c.storedDelimiter);
    EXPECT_EQ(dr.fileType, c.heldType);
    DataResource back;
    DIRId id = dr.getId();
    ASSERT_TRUE(back.retrieveId(id).ok());
    // An empty text reads back as a new table's file type.
    EXPECT_EQ(back.fileType, c.fileType == 9 ? DataResource::kNewFileType : c.heldType);
  }
}

TEST_P(DataResourceDb, RefusesAmpersandsDuplicatesAndLongWarehouseNames) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  // The first round puts the ampersand in the table name and the second in the schema name. Both
  // are refused, and the count after the loop shows that neither left a row.
  for (int schema = 0; schema < 2; ++schema) {
    DataResource dr;
    EXPECT_TRUE(dr.setSchemaName(schema ? L"S&P" : L"S").ok());
    EXPECT_TRUE(dr.setTableName(schema ? L"T" : L"A&B").ok());
    KXRC rc = storeTable(*ir, dr);
    EXPECT_EQ(rc.code, 3118);
    EXPECT_EQ(rc.method, L"DataResource::create");
    EXPECT_EQ(rc.tokens[0], L"&");
    EXPECT_FALSE(dr.isStored());
  }
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"DataResource")), 0);

  makeTable(*ir, L"S", L"T");
  DataResource twin;
  EXPECT_TRUE(twin.setSchemaName(L"S").ok());
  EXPECT_TRUE(twin.setTableName(L"T").ok());
  KXRC rc = storeTable(*ir, twin);
  // The duplicate is reported by the database, so the result also carries the native code. The
  // test expects -803 whichever engine it runs on. The object must stay unstored, or a later
  // update would aim at a row that is not its own.
  EXPECT_EQ(rc.code, 3105);
  EXPECT_EQ(rc.nativeCode, -803);
  EXPECT_EQ(rc.nativeKind, 2);
  EXPECT_EQ(rc.tokens[0], L"DataResource");
  EXPECT_EQ(rc.tokens[1], L"T");
  EXPECT_FALSE(twin.isStored());

  DataResource noName;
  noName.setIRName(L"SRC");
  // create is called directly here. The arguments are the type and subtype of the database and its
  // warehouse flag, followed by a 1, in the same order as in the other direct call below.
  rc = noName.create(IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 0, 1);
  EXPECT_EQ(rc.code, 3485);
  EXPECT_NE(rc.context.find(L"DataResource::create"), KXSTRING::npos);

  // A Sybase warehouse target takes table names of at most 18 characters;
  // "&" is refused before the length.
  auto wh = makeIR(L"WH", IR_DBTYPE_SYBASE, IR_SDBTYPE_SYBASE, 1);
  // 18 characters are the longest name still taken, and the next table has 19.
  makeTable(*wh, L"", repeated(L'A', 18));
  DataResource longer;
  EXPECT_TRUE(longer.setTableName(repeated(L'b', 19)).ok());
  rc = storeTable(*wh, longer);
  EXPECT_EQ(rc.code, 3490);
  EXPECT_EQ(rc.tokens[0], L"table");
  EXPECT_EQ(rc.tokens[1], repeated(L'b', 19));
  EXPECT_EQ(rc.tokens[2], L"18");
  DataResource both;
  // This name breaks both rules at once, so the code that comes back shows which check runs first.
  EXPECT_TRUE(both.setTableName(repeated(L'&', 19)).ok());
  EXPECT_EQ(storeTable(*wh, both).code, 3118);
  // Flat-file targets have no limit.
  auto fileWh = makeIR(L"FWH", IR_DBTYPE_FLATFILE, IR_SDBTYPE_FFLOCAL, 1);
  makeTable(*fileWh, L"", repeated(L'f', 40));
}

TEST_P(DataResourceDb, LongestNamesOfSmallAndLargeControlDatabases) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  // The fixture starts with the large limits, so both names are at their maximum of 128 and 255
  // characters, and the lookup below has to split them again at the dot.
  makeTable(*ir, repeated(L'S', 128), repeated(L'T', 255));
  DataResource large;
  ASSERT_TRUE(large.retrieve(L"SRC", repeated(L'S', 128) + L"." + repeated(L'T', 255)).ok());
  EXPECT_EQ(large.getTableName(), repeated(L'T', 255));

  // The switch comes in mid-test: the tables stay as they are and only the limits shrink to 8 and
  // 80. Objects built from here on see the small ones.
  useSmallLimits();
  DataResource small;
  EXPECT_EQ(small.getTableNameMax(), 80);
  ASSERT_TRUE(small.setSchemaName(repeated(L's', 8)).ok());
  ASSERT_TRUE(small.setTableName(repeated(L't', 80)).ok());
  ASSERT_TRUE(storeTable(*ir, small).ok());
  DataResource back;
  DIRId id = small.getId();
  ASSERT_TRUE(back.retrieveId(id).ok());
  EXPECT_EQ(back.getName(), repeated(L's', 8) + L"." + repeated(L't', 80));
}

// ---------------------------------------------------------------------------
// Update

TEST_P(DataResourceDb, RenameReachesColumnAndKeyRows) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S1", L"T1");
  makeColumn(*dr, L"C1", L"INTEGER", 1);
  makeColumn(*dr, L"C2", L"INTEGER", 2);
  PrimaryKey pk;
  ASSERT_TRUE(dr->createPrimaryKey(&pk).ok());
  // Rows of another table with the same names stay.
  auto other = makeIR(L"OTHER", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto twin = makeTable(*other, L"S1", L"T1");
  makeColumn(*twin, L"C1", L"INTEGER", 1);
  // The times are emptied so that a time found later proves that the rename itself wrote the row.
  // Otherwise the time left by the store could not be told from a new one.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"attribute") + L" SET update_ts = NULL").ok());

  ASSERT_TRUE(dr->setTableName(L"T2").ok());
  ASSERT_TRUE(dr->update(0).ok());
  EXPECT_FALSE(dr->getNamesChanged());
  EXPECT_EQ(dr->getStoredTableName(), L"T2");
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"attribute") +
                     L" WHERE irname = 'SRC' AND largedrschemaname = 'S1' AND largedrtablename = "
                     L"'T2' AND update_ts IS NOT NULL AND updated_by = ''"),
            2);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"key") +
                     L" WHERE irname = 'SRC' AND largedrtablename = 'T2'"),
            1);
  // The twin has the same schema, table and column names and differs only in its database. Its
  // empty time shows that it was not touched at all, not even rewritten with the same values.
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"attribute") +
                     L" WHERE irname = 'OTHER' AND largedrtablename = 'T1' AND update_ts IS NULL"),
            1);

  // Without a new name neither statement runs again.
  for (const wchar_t* t : {L"attribute", L"key"}) {
    ASSERT_TRUE(exec(L"UPDATE " + table(t) + L" SET update_ts = NULL").ok());
  }
  // After the first update the change mark is gone, so this one writes the table row only. The
  // zero counts below cover both statements, for columns and for keys.
  ASSERT_TRUE(dr->update(0).ok());
  for (const wchar_t* t : {L"attribute", L"key"}) {
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(t) + L" WHERE update_ts IS NOT NULL"), 0)
        << kx::toUtf8(t);
  }

  // The columns read through the table carry the new name.
  Attribute col;
  ASSERT_TRUE(col.retrieve(L"SRC", L"S1.T2", L"C1").ok());
  EXPECT_EQ(col.getLargeDRTableName(), L"T2");

  // A table without columns renames its keys only.
  auto bare = makeTable(*ir, L"S1", L"B1");
  PrimaryKey barePk;
  ASSERT_TRUE(bare->createPrimaryKey(&barePk).ok());
  EXPECT_TRUE(bare->setSchemaName(L"S9").ok());
  ASSERT_TRUE(bare->update(0).ok());
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"key") +
                     L" WHERE largedrschemaname = 'S9' AND largedrtablename = 'B1'"),
            1);
}

TEST_P(DataResourceDb, RenameReportsColumnRowsThatCannotBeWritten) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto made = makeTable(*ir, L"S1", L"T1");
  makeColumn(*made, L"C1", L"INTEGER", 1);
  auto dr = std::make_unique<DataResource>();
  DIRId id = made->getId();
  ASSERT_TRUE(dr->retrieveId(id).ok());
  EXPECT_TRUE(dr->setTableName(L"T2").ok());
  // Moving the column table out of the way is what makes the rename statement fail. It works alike
  // on the engines and leaves the rows as they were.
  ASSERT_TRUE(renameTable(L"attribute", L"attrgone").ok());
  // Only the step that renames columns and keys is run, through the test access, because a whole
  // update would touch other tables as well and could fail for another reason.
  KXRC rc = DataResourceTestAccess::renameColumnsAndKeys(*dr);
  // The table is moved back before the result is looked at. A fatal check in between would end the
  // test with the column table still under its other name.
  ASSERT_TRUE(renameTable(L"attrgone", L"attribute").ok());
  EXPECT_FALSE(rc.ok());
  EXPECT_NE(rc.context.find(L"DataResource::update"), KXSTRING::npos);
  // The mark and the stored name must survive the failure, since they are what the next update
  // works from. If they were cleared, that update would leave the columns under T1 for good.
  EXPECT_TRUE(dr->getNamesChanged());
  EXPECT_EQ(dr->getStoredTableName(), L"T1");
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"attribute") +
                     L" WHERE largedrtablename = 'T1'"),
            1);
  // Once the rows can be written the rename goes through.
  EXPECT_TRUE(dr->update(0).ok());
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"attribute") +
                     L" WHERE largedrtablename = 'T2'"),
            1);
}

// Also when the rows were written in the same second as the rename (the
// times are kept to the second): the rename moves them to the next one.
TEST_P(DataResourceDb, RenameLeavesColumnsAndKeysReadBeforeItUnableToWriteTheOldName) {
  for (const bool aged : {true, false}) {
    SCOPED_TRACE(aged ? "written a while ago" : "written just now");
    // Both rounds share one control database, so the database and the key get a name of their own
    // in each.
    const KXSTRING ir_name = aged ? L"SRC" : L"SRC2";
    auto ir = makeIR(ir_name, IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
    auto dr = makeTable(*ir, L"S1", L"T1");
    auto made = makeColumn(*dr, L"C1", L"INTEGER", 1);
    PrimaryKey pk;
    ASSERT_TRUE(pk.setName(ir_name + L"_PK1").ok());
    ASSERT_TRUE(dr->createPrimaryKey(&pk).ok());
    // Limits the statements of a round to its own rows. The other round has rows with the same
    // table and column names.
    const KXSTRING mine = L" WHERE irname = '" + ir_name + L"'";
    // Rows written a while ago, in the form the drivers bind a time: an
    // unchanged row would take the write back.
    if (aged) {
      for (const wchar_t* t : {L"attribute", L"Key"}) {
        ASSERT_TRUE(
            exec(L"UPDATE " + table(t) + L" SET update_ts = '2001-02-03 04:05:06.000'" + mine).ok());
      }
    }
    // The column and the key are read before the rename and keep the old table name together with
    // the update time of that moment. The later writes are judged by that time.
    Attribute column;
    DIRId columnId = made->getId();
    ASSERT_TRUE(column.retrieveId(columnId).ok());
    srctest::StoredRow<srctest::KeyTable> key;
    DIRId keyId = pk.getId();
    ASSERT_TRUE(key.read(keyId).ok());

    ASSERT_TRUE(dr->setTableName(L"T2").ok());
    ASSERT_TRUE(dr->update(0).ok());

    // Each holds the old table name: writing it back would undo the rename.
    EXPECT_EQ(column.update().code, 3119);
    EXPECT_EQ(key.write().code, 3119);
    EXPECT_EQ(text(L"SELECT largedrtablename FROM " + table(L"attribute") + mine), "T2");
    EXPECT_EQ(text(L"SELECT largedrtablename FROM " + table(L"Key") + mine), "T2");
  }
}

TEST_P(DataResourceDb, UpdateCasesNamesAndKeepsStoredCounters) {
  auto ora = makeIR(L"ORA", IR_DBTYPE_ORACLE, IR_SDBTYPE_ORACLE);
  auto dr = makeTable(*ora, L"S", L"T1");
  // The names are set in lower case and stay so until update, which folds them for the type of the
  // owning database. The row and the object then both have the folded form.
  EXPECT_TRUE(dr->setSchemaName(L"sales").ok());
  EXPECT_TRUE(dr->setTableName(L"q1").ok());
  ASSERT_TRUE(dr->update(0).ok());
  EXPECT_EQ(dr->getName(), L"SALES.Q1");
  EXPECT_EQ(text(L"SELECT largeTableName FROM " + table(L"DataResource")), "Q1");

  // The row keeps counters that only incrementLastColSeqNmAlter changes.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"DataResource") + L" SET lastcolseqnmalter = 7").ok());
  // The object and the row now disagree, 5 against 7. With update(0) the row wins and the object
  // takes over the 7. With update(1) further down the object wins and 5 is written.
  dr->lastcolseqnmalter = 5;
  ASSERT_TRUE(dr->update(0).ok());
  EXPECT_EQ(dr->lastcolseqnmalter, 7u);
  EXPECT_EQ(queryInt(L"SELECT lastcolseqnmalter FROM " + table(L"DataResource")), 7);
  dr->lastcolseqnmalter = 5;
  ASSERT_TRUE(dr->update(1).ok());
  EXPECT_EQ(queryInt(L"SELECT lastcolseqnmalter FROM " + table(L"DataResource")), 5);

  // A NULL counter reads as 0.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"DataResource") + L" SET lastcolseqnmalter = NULL").ok());
  DataResource back;
  DIRId id = dr->getId();
  // The value set before the read makes sure that the 0 checked below comes from the NULL in the
  // row and not from a new object.
  back.lastcolseqnmalter = 3;
  ASSERT_TRUE(back.retrieveId(id).ok());
  EXPECT_EQ(back.lastcolseqnmalter, 0u);
}

TEST_P(DataResourceDb, UpdateRefusals) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"T");

  EXPECT_TRUE(dr->setTableName(L"A&B").ok());
  KXRC rc = dr->update(0);
  EXPECT_EQ(rc.code, 3118);
  EXPECT_EQ(rc.method, L"DataResource::update");
  // The name goes back to the stored one so that the next refusal comes from the missing database
  // name and not from the ampersand once more.
  EXPECT_TRUE(dr->setTableName(L"T").ok());

  dr->setIRName(L"");
  rc = dr->update(0);
  EXPECT_EQ(rc.code, 3485);
  EXPECT_NE(rc.context.find(L"DataResource::update"), KXSTRING::npos);
  dr->setIRName(L"SRC");

  // Two copies of one row: the second writer meets the first one's change.
  DataResource first;
  DataResource second;
  DIRId id = dr->getId();
  ASSERT_TRUE(first.retrieveId(id).ok());
  ASSERT_TRUE(second.retrieveId(id).ok());
  ASSERT_TRUE(first.update(0).ok());
  // Times are kept to the second: make the first write an earlier one.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"DataResource") +
                   L" SET update_ts = '2001-02-03 04:05:06'")
                  .ok());
  // The second copy still holds the time it was read with. The row has another one by now, so the
  // write is refused instead of undoing the first change unseen.
  rc = second.update(0);
  EXPECT_EQ(rc.code, 3119);
  EXPECT_NE(rc.context.find(L"DataResource::update"), KXSTRING::npos);

  // A table without its information resource.
  ASSERT_TRUE(exec(L"DELETE FROM " + table(L"RELATIONSHIP") +
                   L" WHERE relation_name = 'IR_TO_DR_Rel'")
                  .ok());
  // The row is read anew because the copies above hold an outdated time, and their refusal would
  // be 3119. This one gets past that point and fails for want of its database link.
  DataResource orphan;
  ASSERT_TRUE(orphan.retrieveId(id).ok());
  rc = orphan.update(0);
  EXPECT_EQ(rc.code, 3104);
  EXPECT_EQ(rc.tokens[0], L"DataResource");
  EXPECT_EQ(rc.tokens[1], L"T");

  // A duplicate name.
  auto a = makeTable(*ir, L"S", L"A");
  auto b = makeTable(*ir, L"S", L"B");
  // Renaming onto a name in use is stopped by the same unique rule as creating a duplicate, and
  // the message carries the new name, not the stored one.
  EXPECT_TRUE(b->setTableName(L"A").ok());
  rc = b->update(0);
  EXPECT_EQ(rc.code, 3105);
  EXPECT_EQ(rc.nativeCode, -803);
  EXPECT_EQ(rc.tokens[1], L"A");
}

// Names stored while their database kept case are upper-cased at the next
// write once it has a type that folds them, and 'ɐ' (two bytes) is 'Ɐ'
// (three) then: one over its column so is refused (3110, "upper-cased")
// before anything is written, and its row keeps it as it was.
TEST_P(DataResourceDb, NamesStoredBeforeTheirDatabaseFoldsThemAreCheckedAtTheirNextWrite) {
  // The member is the column name in the SQL below and also the name expected in the message, so
  // its spelling has to match both.
  struct Case {
    const wchar_t* member;
    const wchar_t* table;  // that holds the member
    size_t bytes;          // of its column
  };
  const Case cases[] = {{L"dbName", L"inforesource", 40},
                        {L"largeSchemaName", L"DataResource", 128},
                        {L"largeTableName", L"DataResource", 255},
                        {L"largeName", L"Attribute", 128}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.member));
    const KXSTRING m = c.member;
    // Half the column's bytes, counted in two-byte characters, fill it to the brim or to one byte
    // less. For largeName that is 64 characters and 128 bytes, which become 192 once upper-cased.
    const KXSTRING given = repeated(L'\u0250', c.bytes / 2);
    auto ir = makeIR(L"DB" + std::to_wstring(++n), IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
    if (m == L"dbName") {
      ASSERT_TRUE(ir->setDbName(given).ok());
      ASSERT_TRUE(ir->update().ok());
    }
    // The long name goes into the one member under test and the others get a short one, so nothing
    // else can set off the refusal.
    auto dr = makeTable(*ir, m == L"largeSchemaName" ? given : L"S",
                        m == L"largeTableName" ? given : L"T");
    auto col = makeColumn(*dr, m == L"largeName" ? given : L"C", L"INTEGER", 1);
    // Only the type of the database changes here. The names already stored are still in the old
    // case and meet the folding rule at their own next write.
    ASSERT_TRUE(ir->setDbType(IR_DBTYPE_ORACLE).ok());
    ASSERT_TRUE(ir->setSubdbType(IR_SDBTYPE_ORACLE).ok());
    // For the database name this update is itself the write that must fail. For the other members
    // it has to succeed, and the later write of the table or the column brings the refusal.
    KXRC rc = ir->update();
    if (m == L"largeName") {
      ASSERT_TRUE(rc.ok()) << zeltest::describe(rc);
      ASSERT_TRUE(col->setNativeDataType(L"NUMBER").ok());  // a type the new one knows
      rc = col->update();
    } else if (m != L"dbName") {
      ASSERT_TRUE(rc.ok()) << zeltest::describe(rc);
      rc = dr->update(0);
    }
    EXPECT_EQ(rc.code, 3110) << zeltest::describe(rc);
    EXPECT_EQ(rc.tokens[0], m);
    EXPECT_EQ(rc.tokens[4], std::to_wstring(c.bytes / 2 * 3) + L" bytes (" +
                                std::to_wstring(c.bytes / 2) + L" characters) upper-cased");
    // The row is looked up by the name as it was given, so a count of 1 shows that it is still
    // there unfolded.
    EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(c.table) + L" WHERE " + m + L" = '" +
                       given + L"'"),
              1);
  }
}

// ---------------------------------------------------------------------------
// Columns, steps and keys

TEST_P(DataResourceDb, CreateAttributeLinksTheColumnAndCountsLateColumns) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"T");
  auto col = makeColumn(*dr, L"C1", L"VARCHAR", 1, 20);
  EXPECT_EQ(col->IRName, L"SRC");
  EXPECT_EQ(col->getLargeDRSchemaName(), L"S");
  EXPECT_EQ(col->getLargeDRTableName(), L"T");
  EXPECT_EQ(col->getODBCDataType(), L"VARCHAR");
  KXRC rc;
  EXPECT_EQ(dr->getAttributeList(rc)->entries(rc), 1);
  EXPECT_EQ(dr->lastcolseqnmalter, 0u);

  // A created target table written by a step in Test counts each new column.
  DIRId step = insertStep(L"STEP", BusinessView::Development);
  relate(L"BV_TO_Output_DR", step, dr->getId());
  // Four things decide whether a new column is counted as late: the table has been created, it is
  // a target to be created, a step writes it, and that step has reached Test. The columns below
  // change one of them at a time.
  dr->tableCreated = 1;
  makeColumn(*dr, L"C2", L"INTEGER", 2);
  EXPECT_EQ(queryInt(L"SELECT lastcolseqnmalter FROM " + table(L"DataResource")), 0);
  // The step is moved to Test by SQL, behind the back of the table object. The count of C3
  // therefore shows that the step is read when the column is made.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"BusinessView") + L" SET status = 'Test'").ok());
  makeColumn(*dr, L"C3", L"INTEGER", 3);
  EXPECT_EQ(dr->lastcolseqnmalter, 1u);
  EXPECT_EQ(queryInt(L"SELECT lastcolseqnmalter FROM " + table(L"DataResource")), 1);
  dr->createTarTab = 0;
  makeColumn(*dr, L"C4", L"INTEGER", 4);
  EXPECT_EQ(queryInt(L"SELECT lastcolseqnmalter FROM " + table(L"DataResource")), 1);
  dr->createTarTab = 1;
  // All the conditions hold again, and still an argument of 0 leaves the counter at 1. The call
  // succeeds, so there is no error to tell that nothing was added.
  EXPECT_TRUE(dr->incrementLastColSeqNmAlter(0).ok());
  EXPECT_EQ(queryInt(L"SELECT lastcolseqnmalter FROM " + table(L"DataResource")), 1);
}

TEST_P(DataResourceDb, CountingLateColumnsReportsAStepWalkThatFailsAfterItsFirstStep) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"T");
  dr->tableCreated = 1;
  // Ids and row order put the step in Test first.
  DIRId tested = insertStep(L"TESTED", BusinessView::Test, "0000000001");
  DIRId broken = insertStep(L"BROKEN", BusinessView::Development, "0000000002");
  relate(L"BV_TO_Output_DR", tested, dr->getId());
  relate(L"BV_TO_Output_DR", broken, dr->getId());
  // Both drivers read every row when the select runs, so no row fails on
  // its own later; the fetch of BROKEN ends in a warning instead (a contact
  // longer than its buffer), which ends the walk without success all the same.
  if (engine() == zeltest::Engine::SQLite) {
    // The contact text of 100 characters breaks a check constraint of the table. SQLite can leave
    // such checks aside for a while, and they are switched on again right after the update.
    ASSERT_TRUE(exec(L"PRAGMA ignore_check_constraints = ON").ok());
  } else {
    // This engine cannot skip its checks for a moment, so the constraint is dropped and the column
    // widened to take the long text.
    ASSERT_TRUE(exec(L"ALTER TABLE " + table(L"BusinessView") +
                     L" DROP CONSTRAINT businessview_contact_check, ALTER COLUMN contact TYPE "
                     L"VARCHAR(200)")
                    .ok());
  }
  ASSERT_TRUE(exec(L"UPDATE " + table(L"BusinessView") + L" SET contact = '" + repeated(L'c', 100) +
                   L"' WHERE name = 'BROKEN'")
                  .ok());
  if (engine() == zeltest::Engine::SQLite) {
    ASSERT_TRUE(exec(L"PRAGMA ignore_check_constraints = OFF").ok());
  }
  {
    // The walk the table makes: a first step in Test, then a row that fails.
    BusinessView walker;
    KXRC first = walker.listFirstByTargetDR(dr.get());
    ASSERT_TRUE(first.ok()) << first.code << " " << kx::toUtf8(first.nativeText);
    ASSERT_EQ(walker.getName(), L"TESTED");
    KXRC next = walker.listNext();
    ASSERT_FALSE(next.ok());
    // Not found would be the regular end of the walk. The failure has to be of another kind, or
    // the table would rightly take the walk as finished.
    ASSERT_FALSE(DIRBase::isNotFound(next));
    ASSERT_EQ(walker.getName(), L"BROKEN");
  }

  // The first step alone would be reason enough to count the column. Since the walk could not be
  // finished, the error is passed on and neither the object nor the row is changed.
  KXRC rc = dr->incrementLastColSeqNmAlter(1);
  EXPECT_FALSE(rc.ok());
  EXPECT_FALSE(DIRBase::isNotFound(rc));
  EXPECT_EQ(dr->lastcolseqnmalter, 0u);
  EXPECT_EQ(queryInt(L"SELECT lastcolseqnmalter FROM " + table(L"DataResource")), 0);
}

TEST_P(DataResourceDb, WebResourcesPassTheirRealSubtype) {
  auto web = makeIR(L"WEB", IR_DBTYPE_WEB, IR_SDBTYPE_WEB);  // real subtype Oracle
  auto dr = makeTable(*web, L"", L"PAGE");
  // VARCHAR2 is a type name of Oracle. That it turns into VARCHAR shows that the column was
  // checked against the real subtype of the web resource and not against the web subtype.
  auto col = makeColumn(*dr, L"C", L"VARCHAR2", 1, 10);
  EXPECT_EQ(col->getODBCDataType(), L"VARCHAR");
}

TEST_P(DataResourceDb, HighestStatusOfTheStepsThatWriteOrManage) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"T");
  KXRC rc;
  // A table without steps has the lowest status and a good result, unlike the unstored table
  // above, which gives the same status with 3104.
  EXPECT_EQ(dr->getHighestStatusRYX(rc), BusinessView::Development);
  EXPECT_TRUE(rc.ok());
  DIRId dev = insertStep(L"DEV", BusinessView::Development);
  DIRId test = insertStep(L"TEST", BusinessView::Test);
  // The two relations are put to use at once: a step in Development writes the table and one in
  // Test manages it. The higher of the two counts, whichever relation it comes from.
  relate(L"BV_TO_Output_DR", dev, dr->getId());
  relate(L"BV_TO_UDPManagedDR", test, dr->getId());
  EXPECT_EQ(dr->getHighestStatusRYX(rc), BusinessView::Test);
  EXPECT_TRUE(rc.ok());
  DIRId prod = insertStep(L"PROD", BusinessView::Production);
  relate(L"BV_TO_UDPManagedDR", prod, dr->getId());
  EXPECT_EQ(dr->getHighestStatusRYX(rc), BusinessView::Production);
  EXPECT_TRUE(rc.ok());
}

TEST_P(DataResourceDb, PrimaryKeyOfATableWrittenByATestStep) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"T");
  DIRId step = insertStep(L"STEP", BusinessView::Test);
  relate(L"BV_TO_Output_DR", step, dr->getId());
  PrimaryKey pk;
  EXPECT_TRUE(pk.setName(L"PK1").ok());
  // The first key of a table written by a step in Test also marks that step, in its PrimaryKeyNew
  // column. The call thus writes to a row the caller never named.
  KXRC rc = dr->createPrimaryKey(&pk);
  ASSERT_TRUE(rc.ok()) << rc.code << kx::toUtf8(rc.context);
  EXPECT_EQ(queryInt(L"SELECT PrimaryKeyNew FROM " + table(L"BusinessView")), 1);
  EXPECT_TRUE(pk.isStored());
  EXPECT_EQ(pk.getTypeStr(), L"P");
  EXPECT_EQ(pk.getIRName(), L"SRC");
  EXPECT_EQ(pk.getDRSchemaName(), L"S");
  EXPECT_EQ(pk.getDRTableName(), L"T");
  EXPECT_EQ(text(L"SELECT typeStr FROM " + table(L"Key")), "P");
  EXPECT_EQ(dr->collection(DataResource::DRToPrimaryKey)->entries(rc), 1);

  // The table has its key now: a second one leaves the step alone.
  ASSERT_TRUE(exec(L"UPDATE " + table(L"BusinessView") + L" SET PrimaryKeyNew = 0").ok());
  // The mark was put back to 0 by hand, so a second key that marked the step again would show. The
  // relation must still have one entry afterwards.
  PrimaryKey again;
  EXPECT_TRUE(again.setName(L"PK2").ok());
  ASSERT_TRUE(dr->createPrimaryKey(&again).ok());
  EXPECT_EQ(queryInt(L"SELECT PrimaryKeyNew FROM " + table(L"BusinessView")), 0);
  EXPECT_EQ(dr->collection(DataResource::DRToPrimaryKey)->entries(rc), 1);
}

TEST_P(DataResourceDb, ForeignKeyWithoutItsPrimaryKeyIsStoredAndReported) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"T");
  ForeignKey fk;
  EXPECT_TRUE(fk.setName(L"FK1").ok());
  // The key is stored and linked to its table before the missing primary key is noticed. A failing
  // result here does not mean that nothing was written, so a caller that simply tries again would
  // create the key a second time.
  KXRC rc = dr->createForeignKey(&fk, nullptr);
  EXPECT_EQ(rc.code, 3106);
  EXPECT_EQ(rc.method, L"ForeignKey::setPrimaryKey");
  EXPECT_TRUE(fk.isStored());
  EXPECT_EQ(text(L"SELECT typeStr FROM " + table(L"Key")), "F");
  EXPECT_EQ(dr->collection(DataResource::DRToForeignKey)->entries(rc), 1);
}

TEST_P(DataResourceDb, MissingPartnersAreRefusedBeforeAnythingIsWritten) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"T");
  PrimaryKey pk;
  ASSERT_TRUE(pk.setName(L"PK1").ok());
  struct Case {
    const wchar_t* method;
    const wchar_t* partner;
    std::function<KXRC()> call;
  };
  const Case cases[] = {
      {L"DataResource::createAttribute", L"Attribute",
       [&] { return dr->createAttribute(nullptr, 0); }},
      {L"DataResource::createPrimaryKey", L"PrimaryKey",
       [&] { return dr->createPrimaryKey(nullptr); }},
      {L"DataResource::createForeignKey", L"ForeignKey",
       [&] { return dr->createForeignKey(nullptr, &pk); }},
      {L"DataResource::listFirstByBVSourceTables", L"BusinessView",
       [&] { return dr->listFirstByBVSourceTables(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kx::toUtf8(c.method));
    KXRC rc = c.call();
    EXPECT_EQ(rc.code, 3106);
    EXPECT_EQ(rc.source, L"DDDPDRES");
    EXPECT_EQ(rc.method, c.method);
    EXPECT_EQ(rc.tokens[0], L"DataResource");
    EXPECT_EQ(rc.tokens[1], c.partner);
  }
  // The checks on the partner come before the first statement, so no column and no key row may be
  // left behind by the refused calls.
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"Attribute")), 0);
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"Key")), 0);
  // A refused listFirst call must not leave a list half open, so the next step through it is
  // answered as if none had been started.
  EXPECT_EQ(dr->listNext().code, 3116);
}

// ---------------------------------------------------------------------------
// Lists

TEST_P(DataResourceDb, ListsRunToTheirEnd) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto other = makeIR(L"OTHER", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto t1 = makeTable(*ir, L"S", L"T1");
  auto t2 = makeTable(*ir, L"S", L"T2");
  auto t3 = makeTable(*ir, L"S", L"T3");
  // This table belongs to the other database and has to stay out of the list by resource.
  makeTable(*other, L"S", L"X");
  DIRId step = insertStep(L"STEP", BusinessView::Development);
  // The process is nothing but an id here and has no row of its own. The relation rows are all
  // that the list by process needs.
  DIRId process;
  process.setValue("0000000777");
  relate(L"BV_TO_UDPManagedDR", step, t1->getId());
  relate(L"BV_TO_UDPManagedDRC", step, t2->getId());
  relate(L"BV_TO_Input_DR", step, t2->getId());
  relate(L"BV_TO_Input_DR", step, t3->getId());
  relate(L"Process_TO_DR", process, t1->getId());
  relate(L"Process_TO_DR", process, t3->getId());
  BusinessView reader;
  ASSERT_TRUE(reader.retrieveId(step).ok());

  struct Case {
    const char* label;
    std::function<KXRC(DataResource&)> open;
    // The names are given in sorted order, because the walk sorts what it has seen before
    // comparing.
    std::vector<KXSTRING> tables;
  };
  std::vector<Case> cases = {
      {"by resource", [](DataResource& d) { return d.listFirstIR(L"SRC"); },
       {L"T1", L"T2", L"T3"}},
      {"managed", [&](DataResource& d) { return d.listFirstUDPManaged(step); }, {L"T1"}},
      {"managed in cascade", [&](DataResource& d) { return d.listFirstUDPManagedCascade(step); },
       {L"T2"}},
      {"sources of a step", [&](DataResource& d) { return d.listFirstByBVSourceTables(&reader); },
       {L"T2", L"T3"}},
      {"tables of a process", [&](DataResource& d) { return d.listFirstByProcess(process); },
       {L"T1", L"T3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DataResource walker;
    std::vector<KXSTRING> seen;
    KXRC rc = c.open(walker);
    // The opening call already loads the first table, and each listNext loads the next one into
    // the same object. The name must be taken before moving on, as the step overwrites it.
    while (rc.ok()) {
      EXPECT_TRUE(walker.isStored());
      seen.push_back(walker.getTableName());
      rc = walker.listNext();
    }
    EXPECT_EQ(rc.code, 3142);
    EXPECT_EQ(rc.method, L"DataResource::listNext");
    // The order of the rows is not part of what is checked, so both sides are compared sorted.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, c.tables);
    // Reaching the end closes the list. One call more gives 3116, not 3142 again.
    EXPECT_EQ(walker.listNext().code, 3116);
  }

  // A list row is a whole table: its relations are read anew.
  DataResource walker;
  ASSERT_TRUE(walker.listFirstIR(L"SRC").ok());
  // The second row is used on purpose: the object has held another table by then, and a relation
  // left over from it would show in the checks below.
  ASSERT_TRUE(walker.listNext().ok());
  KXRC rc;
  EXPECT_EQ(walker.getInformationResource(rc)->getName(), L"SRC");
  EXPECT_TRUE(walker.collection(DataResource::BVToOutputDR)->isToOne());

  DataResource empty;
  EXPECT_TRUE(empty.setTableName(L"HELD").ok());
  // An empty list is reported by the opening call itself, with the name the object held before,
  // and it leaves no list open.
  rc = empty.listFirstIR(L"NONE");
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"DataResource::listFirstIR");
  EXPECT_EQ(rc.tokens[1], L"HELD");
  EXPECT_EQ(empty.listNext().code, 3116);
}

// ---------------------------------------------------------------------------
// Generated CREATE TABLE text

TEST_P(DataResourceDb, GeneratedCreateTableText) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"SALES", L"ORDERS");
  EXPECT_TRUE(dr->setRYXTableNameSpace(L"TS1").ok());
  EXPECT_TRUE(dr->setTableIndex(L"IX1").ok());
  // The columns are made out of order, NOTE before ORDER_NO, but the fourth argument numbers them
  // 2 and 1. The generated text has to follow these numbers.
  makeColumn(*dr, L"NOTE", L"VARCHAR", 2, 40, 1, 1);
  makeColumn(*dr, L"ORDER_NO", L"INTEGER", 1, 0, 0);
  makeColumn(*dr, L"MOXSNAP_REJ_CODE", L"CHAR", 3, 1, 0, 1);
  makeColumn(*dr, L"AMOUNT", L"DECIMAL", 4, 9, 1);
  // The text is compared as a whole, blanks included, even the doubled ones. A change in the
  // spacing of a column clause or of the table space part shows up here.
  const KXSTRING expected =
      L"CREATE TABLE SALES.ORDERS(ORDER_NO INTEGER NOT NULL , NOTE VARCHAR(40) , "
      L"MOXSNAP_REJ_CODE CHAR(1)  NOT NULL  WITH DEFAULT , AMOUNT DECIMAL(9, 0) ) IN TS1 INDEX IN "
      L"IX1";
  KXRC rc;
  EXPECT_EQ(dr->genAutoCreateStmt(rc), expected);
  EXPECT_TRUE(rc.ok());
  // With generation on, which is the default, this call builds the text anew and also puts it into
  // createStmt, marked as modified. The update below stores it only because of that.
  EXPECT_EQ(dr->getCreateStmt(rc), expected);
  EXPECT_TRUE(rc.ok());
  EXPECT_TRUE(dr->createStmt.isModified());
  ASSERT_TRUE(dr->update(0).ok());
  EXPECT_EQ(text(L"SELECT text FROM " + table(L"ZELSTRINGS") + L" WHERE name = 'DRcreate'"),
            kx::toUtf8(expected));

  // A hand-written statement stays as it is.
  dr->setAutoGenCreateStmt(0);
  dr->createStmt.setValue(L"CREATE TABLE X(Y INTEGER)");
  EXPECT_EQ(dr->getCreateStmt(rc), L"CREATE TABLE X(Y INTEGER)");

  // A table without columns, with a table space of one character.
  auto bare = makeTable(*ir, L"", L"BARE");
  EXPECT_TRUE(bare->setRYXTableNameSpace(L"T").ok());
  EXPECT_EQ(bare->genAutoCreateStmt(rc), L"CREATE TABLE BARE()");
  EXPECT_TRUE(bare->setRYXTableNameSpace(L"").ok());
  EXPECT_TRUE(bare->setTableIndex(L"IX").ok());
  EXPECT_EQ(bare->genAutoCreateStmt(rc), L"CREATE TABLE BARE() IN  INDEX IN IX");
}

TEST_P(DataResourceDb, LargeObjectsAreLoggedByTheResourceSubtype) {
  struct Case {
    sdbType subtype;
    const wchar_t* clause;
  };
  // Both databases have the same type and differ in the subtype alone, so the NOT LOGGED part can
  // only come from the subtype.
  const Case cases[] = {{IR_SDBTYPE_OSQ7K, L"DOC CLOB(1000) "},
                        {IR_SDBTYPE_NT, L"DOC CLOB(1000) NOT LOGGED "}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtype);
    auto ir = makeIR(L"SRC" + kx::toWString(n++), IR_DBTYPE_RYX_FAMILY, c.subtype);
    auto dr = makeTable(*ir, L"", L"DOCS");
    makeColumn(*dr, L"DOC", L"CLOB", 1, 1000);
    KXRC rc;
    EXPECT_EQ(dr->genAutoCreateStmt(rc), L"CREATE TABLE DOCS(" + KXSTRING(c.clause) + L")");
    EXPECT_TRUE(rc.ok());
  }
}

TEST_P(DataResourceDb, UnreadableLargeObjectKeepsTheStoredStatement) {
  auto ir = makeIR(L"SRC", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"", L"DOCS");
  dr->createStmt.setValue(L"CREATE TABLE DOCS(OLD INTEGER)");
  ASSERT_TRUE(dr->update(0).ok());
  makeColumn(*dr, L"ID", L"INTEGER", 1);
  makeColumn(*dr, L"DOC", L"CLOB", 2, 1000);
  // The column row stays, its link to the table is gone.
  ASSERT_TRUE(exec(L"DELETE FROM " + table(L"RELATIONSHIP") +
                   L" WHERE relation_name = 'DR_TO_Attr_Rel'")
                  .ok());
  // A fresh object has to be used, as the one that made the columns could still know them without
  // their stored links.
  DataResource back;
  DIRId id = dr->getId();
  ASSERT_TRUE(back.retrieveId(id).ok());
  KXRC rc;
  // One column whose clause cannot be formed voids the whole text. The result is empty, not a
  // statement with that column left out.
  EXPECT_EQ(back.genAutoCreateStmt(rc), L"");
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"Attribute::getCreateTableExpression");
  // The stored statement is handed back although the result is a failure, so a caller must look at
  // both: the text may be older than the columns.
  EXPECT_EQ(back.getCreateStmt(rc), L"CREATE TABLE DOCS(OLD INTEGER)");
  EXPECT_FALSE(rc.ok());
  // The old text must not count as changed, or the next update would write it as if it had been
  // generated.
  EXPECT_FALSE(back.createStmt.isModified());
}

// ---------------------------------------------------------------------------
// Another writer of the same database

// A table stored and committed, then linked to a second database by another
// connection: linking it to the first, from either end, replaces the row
// that is there, whoever wrote it.
TEST_P(DataResourceDb, ALinkReplacesThePartnerAnotherConnectionCommitted) {
  for (const bool fromTable : {true, false}) {
    SCOPED_TRACE(fromTable ? "linked from the table" : "linked from the database");
    // Keeps the names of the two rounds apart, since both use the same control database.
    const KXSTRING suffix = fromTable ? L"A" : L"B";
    auto ir1 = makeIR(L"IR1" + suffix, IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
    auto ir2 = makeIR(L"IR2" + suffix, IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
    DataResource dr;
    ASSERT_TRUE(dr.setSchemaName(L"S").ok());
    ASSERT_TRUE(dr.setTableName(L"DR" + suffix).ok());
    dr.setIRName(ir1->getName());
    ZEL_ASSERT_OK(dr.create(ir1->getDbType(), ir1->getSubdbType(), ir1->getisWarehouse(), 1));
    // Until this commit the other connection cannot see the new table, and on SQLite, which allows
    // one writer at a time, it could not insert its row either.
    ZEL_ASSERT_OK(connection()->commit());
    ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + table(L"RELATIONSHIP") +
                            L" (relation_name, source_zelid, target_zelid) VALUES ('IR_TO_DR_Rel', '" +
                            ir2->getId().toString() + L"', '" + dr.getId().toString() + L"')"));

    // The relation allows one database per table. The table's end knows that from its own
    // collection, while from the database's end the table may have many siblings, so the old link
    // has to be found through the table.
    KXRC rc = fromTable ? dr.collection(DataResource::IRToDR)->addDB(ir1.get(), 0)
                        : ir1->getCollection(L"IR_TO_DR_Rel", 0)->addDB(&dr, 0);
    ZEL_ASSERT_OK(rc);
    const KXSTRING mine = L"SELECT count(*) FROM " + table(L"RELATIONSHIP") +
                          L" WHERE relation_name = 'IR_TO_DR_Rel' AND target_zelid = '" +
                          dr.getId().toString() + L"'";
    // Two counts are needed: the first rules out a second row next to the old one, and the second
    // shows that the row left is that of ir1.
    EXPECT_EQ(queryInt(mine), 1);
    EXPECT_EQ(queryInt(mine + L" AND source_zelid = '" + ir1->getId().toString() + L"'"), 1);
  }
}

// A rename reaches the rows of a table and of a column that another
// connection added after the renamed object was stored and committed.
TEST_P(DataResourceDb, RenamesReachRowsAnotherConnectionAdded) {
  auto ir = makeIR(L"DB", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto dr = makeTable(*ir, L"S", L"MINE");
  ZEL_ASSERT_OK(connection()->commit());
  const KXSTRING rel = table(L"RELATIONSHIP");
  // The text stops inside an open quote, so each use goes on with the relation name and has to
  // close the quote itself.
  const KXSTRING relCols = L" (relation_name, source_zelid, target_zelid) VALUES ('";
  ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + table(L"dataresource") +
                          L" (zelid, name, IRName, largeSchemaName, largeTableName)"
                          L" VALUES ('0000099001', 'THEIRS', 'DB', 'S', 'THEIRS')"));
  ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + rel + relCols + L"IR_TO_DR_Rel', '" +
                          ir->getId().toString() + L"', '0000099001')"));
  ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + table(L"attribute") +
                          L" (zelid, name, IRName, largeDRSchemaName, largeDRTableName, largeName)"
                          L" VALUES ('0000099002', 'C1', 'DB', 'S', 'MINE', 'C1'),"
                          L" ('0000099003', 'C2', 'DB', 'S', 'THEIRS', 'C2')"));
  ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + rel + relCols + L"DR_TO_Attr_Rel', '" +
                          dr->getId().toString() + L"', '0000099002')"));
  ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + rel + relCols +
                          L"DR_TO_Attr_Rel', '0000099001', '0000099003')"));

  // The column added by the other connection was never part of this object, so the rename can
  // reach it only through the rows.
  ASSERT_TRUE(dr->setTableName(L"RENAMED").ok());
  ZEL_ASSERT_OK(dr->update(0));
  EXPECT_EQ(text(L"SELECT largeDRTableName FROM " + table(L"attribute") +
                 L" WHERE zelid = '0000099002'"),
            "RENAMED");
  ASSERT_TRUE(ir->setName(L"DB2").ok());
  ZEL_ASSERT_OK(ir->update());
  EXPECT_EQ(text(L"SELECT IRName FROM " + table(L"dataresource") + L" WHERE zelid = '0000099001'"),
            "DB2");
  // Both columns must follow the new database name: C1 of the table renamed before, and C2 of the
  // table that only the other connection knew.
  EXPECT_EQ(queryInt(L"SELECT count(*) FROM " + table(L"attribute") + L" WHERE IRName = 'DB2'"),
            2);

  // A database stored without tables: the other connection's table is its
  // first one.
  auto bare = makeIR(L"BARE", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  // The commit comes while the database has no tables at all. If that were remembered, the rename
  // below would skip the table that is added next.
  ZEL_ASSERT_OK(connection()->commit());
  ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + table(L"dataresource") +
                          L" (zelid, name, IRName, largeSchemaName, largeTableName)"
                          L" VALUES ('0000099004', 'LATE', 'BARE', 'S', 'LATE')"));
  ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + rel + relCols + L"IR_TO_DR_Rel', '" +
                          bare->getId().toString() + L"', '0000099004')"));
  ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + table(L"attribute") +
                          L" (zelid, name, IRName, largeDRSchemaName, largeDRTableName, largeName)"
                          L" VALUES ('0000099005', 'C1', 'BARE', 'S', 'LATE', 'C1')"));
  ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + rel + relCols +
                          L"DR_TO_Attr_Rel', '0000099004', '0000099005')"));
  ASSERT_TRUE(bare->setName(L"BARE2").ok());
  ZEL_ASSERT_OK(bare->update());
  EXPECT_EQ(text(L"SELECT IRName FROM " + table(L"dataresource") + L" WHERE zelid = '0000099004'"),
            "BARE2");
  EXPECT_EQ(text(L"SELECT IRName FROM " + table(L"attribute") + L" WHERE zelid = '0000099005'"),
            "BARE2");
}

// What a table decides from its steps and keys comes from the table rows,
// also those another connection added after this object stored or read
// its own: the step walk that counts a late column, and the key count that
// marks a step's first primary key.
TEST_P(DataResourceDb, StepWalkAndKeyCountReadRowsAnotherConnectionAdded) {
  const KXSTRING rel = table(L"RELATIONSHIP");
  const KXSTRING relCols = L" (relation_name, source_zelid, target_zelid) VALUES ('";
  {
    SCOPED_TRACE("a step in Test linked to a table stored new, after the commit");
    auto ir = makeIR(L"WALK", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
    auto dr = makeTable(*ir, L"S", L"T");
    dr->tableCreated = 1;
    // The step exists before the commit, but its link to the table does not. Only the link is left
    // for the other connection to add.
    const DIRId step = insertStep(L"WALKER", BusinessView::Test);
    ZEL_ASSERT_OK(connection()->commit());
    ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + rel + relCols + L"BV_TO_Output_DR', '" +
                            step.toString() + L"', '" + dr->getId().toString() + L"')"));
    makeColumn(*dr, L"C1", L"INTEGER", 1);
    EXPECT_EQ(dr->lastcolseqnmalter, 1u);
    EXPECT_EQ(queryInt(L"SELECT lastcolseqnmalter FROM " + table(L"DataResource") +
                       L" WHERE zelid = '" + dr->getId().toString() + L"'"),
              1);
  }
  {
    SCOPED_TRACE("a key linked to a table whose keys were counted");
    auto ir = makeIR(L"KEYS", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
    auto dr = makeTable(*ir, L"S", L"T");
    const DIRId step = insertStep(L"KEYED", BusinessView::Test);
    relate(L"BV_TO_Output_DR", step, dr->getId());
    ZEL_ASSERT_OK(connection()->commit());
    KXRC rc;
    // Counting now gives the collection a chance to keep the 0. The key link added afterwards must
    // still be seen when createPrimaryKey asks again.
    EXPECT_EQ(dr->collection(DataResource::DRToPrimaryKey)->entries(rc), 0);
    ZEL_ASSERT_OK(rc);
    // A SQLite transaction that has read cannot write after another
    // connection's commit: there the count's transaction ends first.
    if (engine() == zeltest::Engine::SQLite) ZEL_ASSERT_OK(connection()->commit());
    // The count reads the relationship rows only.
    ZEL_ASSERT_OK(otherExec(L"INSERT INTO " + rel + relCols + L"DR_TO_PrimaryKey_Rel', '" +
                            dr->getId().toString() + L"', '0000099101')"));
    PrimaryKey pk;
    ASSERT_TRUE(pk.setName(L"KEYS_PK2").ok());
    ZEL_ASSERT_OK(dr->createPrimaryKey(&pk));
    // Not the step's first key: the mark stays unset.
    EXPECT_EQ(queryInt(L"SELECT COALESCE(PrimaryKeyNew, 0) FROM " + table(L"BusinessView") +
                       L" WHERE zelid = '" + step.toString() + L"'"),
              0);
  }
}

// Tests written with TEST_P run only once their suite is given its parameters, which is left to
// this line. The engine is among them, and the tests ask engine() where SQLite needs other steps.
// A new test on the same fixture needs no further entry here.
ZEL_DB_TEST_SUITE(DataResourceDb);

}  // namespace
