/*
 * Checks how DataTypeConversion maps native database types to ODBC types and back. The suite setup
 * writes configuration texts so that enumTable can build, then drops both singletons, so the first
 * conv() call in a test loads the mappings with those texts in place. The tests look first at the
 * loaded rows, then run tables of cases through convertToODBC and convertToNative, where an empty
 * result means that no type fits. Widening by length has tests of its own, because it depends on
 * the subtype as well as on the table. The last test drops the singleton and loads it again.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "dbaccess/KXConfiguration.h"
#include "metadata/framework/DataTypeConversion.h"
#include "metadata/framework/enumTable.h"

namespace {

class DataTypeConversionTest : public ::testing::Test {
 protected:
  // The mappings name databases by their subtype texts, so the enumerations
  // must build: give every national-language key a text in memory.
  static void SetUpTestSuite() {
    // The entries are emptied and enumTable dropped first, so that its build starts without texts
    // whatever an earlier suite left behind.
    KXConfiguration* config = KXConfiguration::getInstance();
    config->clearEntries();
    enumTable::reset();
    try {
      // This call is made for its side effect: even when it throws, the instance stays behind with
      // its keys listed, and the loop below reads them through a second call outside the try
      // block.
      enumTable::getInstance();
    } catch (const KXRC&) {
      // expected: the texts are not configured yet; the keys are listed
    }
    for (const auto& e : enumTable::getInstance()->entries()) {
      if (!e.nlsFlag) continue;
      // Each entry's own enumText becomes its configured value, so the database names that the
      // tests expect do not depend on an installed language. The key is cut to configNameChars
      // before it is stored.
      EXPECT_TRUE(
          config->setValueString(1, e.enumKey.substr(0, enumTable::configNameChars), e.enumText, L"")
              .ok());
    }
    // The enumTable built above was made without texts, and a DataTypeConversion from an earlier
    // suite may hold other names. Both must go, or the tests would run on those instead of on the
    // texts just stored.
    enumTable::reset();
    DataTypeConversion::reset();
  }
  // Both singletons and the configuration outlive this suite, so they are emptied here; otherwise
  // a later suite in the same program would start with these texts.
  static void TearDownTestSuite() {
    DataTypeConversion::reset();
    enumTable::reset();
    KXConfiguration::getInstance()->clearEntries();
  }
  DataTypeConversion* conv() { return DataTypeConversion::getInstance(); }
};

TEST_F(DataTypeConversionTest, TablesAreLoadedInOrderWithTheirRows) {
  const auto& entries = conv()->entries();
  // Fatal on a mismatch, as the tests below index rows by fixed position. 529 is the sum of the
  // rows column in the table that follows.
  ASSERT_EQ(entries.size(), 529u);
  // Databases in load order: rows, and rows that serve only ODBC to native.
  struct Table {
    const wchar_t* db;
    size_t rows;
    size_t odbcOnly;
  };
  // The order matters as much as the counts: a database inserted, dropped or moved shifts the rows
  // after it, and the comparison then fails at the first row that has the wrong name.
  const Table expected[] = {
      {L"RYX Family", 23, 3},
      {L"Zendra", 23, 3},
      {L"RYX/Pellis", 23, 3},
      {L"RYX Korv", 21, 1},
      {L"Tolvane CISC", 27, 7},
      {L"Tolvane RISC", 27, 7},
      {L"RYX/Morvin", 23, 3},
      {L"RYX HP", 23, 3},
      {L"RYX SUN", 23, 3},
      {L"RYX NT", 23, 3},
      {L"RYX LINUX", 23, 3},
      {L"RYX Carrowen", 23, 3},
      {L"RYX Sabrel", 20, 1},
      {L"RYX SINIX", 23, 3},
      {L"RYX SCO", 23, 3},
      {L"RYX Hurne", 20, 1},
      {L"RYX Wendix", 23, 3},
      {L"Oracle", 7, 2},
      {L"Sybase", 20, 1},
      {L"Microsoft SQLServer", 23, 1},
      {L"Brevik", 14, 2},
      {L"User Defined ODBC", 21, 1},
      {L"Flat File LAN Local Command", 2, 0},
      {L"Flat File LAN FTP Copy", 2, 0},
      {L"Flat File LAN OLAP Cube", 2, 0},
      {L"PLOD", 19, 1},
      {L"TYB", 18, 0},
      {L"SAP", 10, 0},
  };
  // This index runs on across the tables and is not reset, so the rows of a database must lie
  // together: RYX Family takes 0 to 22, Zendra 23 to 45, and so on.
  size_t at = 0;
  for (const Table& t : expected) {
    size_t odbcOnly = 0;
    for (size_t i = 0; i < t.rows; ++i, ++at) {
      // Stops before an index past the end, should the expected counts ever add up to more than
      // the rows loaded.
      ASSERT_LT(at, entries.size());
      ASSERT_EQ(entries[at].dataBase, t.db) << "row " << at;
      // The flag counts as 0 or 1, so the sum is the number of rows that convertToODBC must pass
      // over.
      odbcOnly += entries[at].odbcToNativeOnly();
    }
    EXPECT_EQ(odbcOnly, t.odbcOnly) << kx::toUtf8(t.db);
  }
  // Shows that no rows are left over after the last database.
  EXPECT_EQ(at, entries.size());
}

TEST_F(DataTypeConversionTest, RyxCommonListRowsCarryTheirNumbers) {
  const auto& entries = conv()->entries();
  using N = std::array<KXLONG, 9>;
  // The first table is the common list.
  EXPECT_EQ(entries[0].nativeType, L"CHAR");
  EXPECT_EQ(entries[0].numbers, (N{1, 0, 0, 1, 0, 0, 1, 1, 0}));
  EXPECT_EQ(entries[1].nativeType, L"NUMERIC");
  EXPECT_EQ(entries[1].numbers, (N{1, 1, 0, 0, 5, 2, 0, 1, 0}));
  EXPECT_EQ(entries[13].nativeType, L"LONG VARCHAR");
  EXPECT_EQ(entries[13].numbers, (N{0, 0, 1, 0, 32700, 0, 1, 1, 0}));
  EXPECT_EQ(entries[16].nativeType, L"LONG VARGRAPHIC");
  EXPECT_EQ(entries[16].numbers, (N{0, 0, 1, 0, 16350, 0, 1, 1, 0}));
  EXPECT_EQ(entries[21].odbcType, L"ROWID");
  EXPECT_EQ(entries[21].numbers, (N{1, 0, 0, 1, 0, 0, 1, 1, 1}));
  // Every copy of the common list and the flat-file rows carry the same
  // numbers as the first table's row of that mapping.
  std::map<std::pair<KXSTRING, KXSTRING>, N> common;
  // The first 23 rows are the whole RYX Family table. The key is the pair of types because one
  // native type can stand in several rows, as SMALLINT does for SMALLINT, TINYINT and BIT.
  for (size_t i = 0; i < 23; ++i)
    common[{entries[i].nativeType, entries[i].odbcType}] = entries[i].numbers;
  for (const auto& e : entries) {
    // rfind with position 0 matches only at the start, so this is a prefix test. RYX Korv has the
    // prefix but is left out of the comparison. Shorter lists such as RYX Sabrel, with 20 rows, do
    // take part.
    const bool ryxCopy = e.dataBase.rfind(L"RYX", 0) == 0 && e.dataBase != L"RYX Korv";
    const bool flatFile = e.dataBase.rfind(L"Flat File", 0) == 0;
    if (!ryxCopy && !flatFile && e.dataBase != L"Zendra") continue;
    // at() throws when a copy holds a pair that the first table lacks, so an extra mapping fails
    // the test just as a wrong number does.
    EXPECT_EQ(e.numbers, (common.at({e.nativeType, e.odbcType})))
        << kx::toUtf8(e.dataBase) << " " << kx::toUtf8(e.nativeType);
  }
}

// An empty odbc text means that no mapping is expected, whether the subtype has no table or its
// table has no such native name.
struct ToOdbcCase {
  sdbType subtype;
  const wchar_t* native;
  const wchar_t* odbc;
};

TEST_F(DataTypeConversionTest, NativeToOdbc) {
  // The same native name can give different results by subtype: TIMESTAMP stays TIMESTAMP for 1
  // but becomes VARCHAR for 40, and BINARY gives CHAR for 30, BINARY for 40 and GRAPHIC for 80.
  const ToOdbcCase cases[] = {
      {11, L"CHAR", L"CHAR"},
      {11, L"char", L""},  // names are compared exactly
      {11, L"CHAR ", L""},
      {11, L"", L""},
      {11, L"SMALLINT", L"SMALLINT"},  // not TINYINT or BIT: those rows serve ODBC to native only
      {11, L"LONG VARGRAPHIC", L"LONG VARGRAPHIC"},
      {11, L"DBCLOB", L"DBCLOB"},
      {11, L"ROWID", L""},
      {17, L"BIGINT", L"BIGINT"},  // 17 shares the text of 11
      {1, L"TIMESTAMP", L"TIMESTAMP"},
      {2, L"BIGINT", L"BIGINT"},
      {19, L"VARGRAPHIC", L"VARGRAPHIC"},
      {12, L"BIGINT", L""},  // the Sabrel list has no BIGINT
      {15, L"BIGINT", L""},
      {12, L"DBCLOB", L"DBCLOB"},
      {3, L"DECIMAL", L"DECIMAL"},
      {3, L"ROWID", L"ROWID"},
      {4, L"VARCHAR", L"VARCHAR"},
      {5, L"LONG VARCHAR", L"LONG VARCHAR"},
      {4, L"BIGINT", L"BIGINT"},
      {20, L"NUMBER", L"DECIMAL"},
      {20, L"VARCHAR2", L"VARCHAR"},
      {20, L"RAW", L"VARCHAR"},
      {20, L"DATE", L"TIMESTAMP"},
      {20, L"VARCHAR", L""},
      {30, L"INT", L"INTEGER"},
      {31, L"SMALLMONEY", L"DECIMAL"},
      {30, L"BINARY", L"CHAR"},
      {40, L"BINARY", L"BINARY"},
      {40, L"NTEXT", L"LONG VARCHAR"},
      {40, L"TIMESTAMP", L"VARCHAR"},
      {50, L"FLOAT", L"FLOAT"},
      {50, L"SERIAL", L"INTEGER"},
      {50, L"DATETIME YEAR TO FRACTION(5)", L"NA"},
      {60, L"TINYINT", L"TINYINT"},
      {60, L"GRAPHIC", L"GRAPHIC"},
      {70, L"VARCHAR", L"VARCHAR"},
      {71, L"NUMERIC", L"NUMERIC"},
      {70, L"CHAR", L""},
      {80, L"BINARY", L"GRAPHIC"},
      {80, L"FLOAT", L"FLOAT"},
      {90, L"LONG VARBINARY", L"LONG VARGRAPHIC"},
      {110, L"NUMC", L"CHAR"},
      {110, L"RAW", L"BLOB"},
      {110, L"INT1", L"SMALLINT"},
      {120, L"CHAR", L""},  // WEB has no table
      {13, L"CHAR", L""},   // no such subtype
      {999, L"CHAR", L""},
      {-1, L"CHAR", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(conv()->convertToODBC(c.native, c.subtype), c.odbc)
        << "subtype " << c.subtype << " native '" << kx::toUtf8(c.native) << "'";
}

// The length and the text flag affect the result only for some subtypes. In the first table of
// cases they are mostly small, so that the plain look-up shows.
struct ToNativeCase {
  sdbType subtype;
  const wchar_t* odbc;
  KXLONG len;
  KXBOOL isText;
  const wchar_t* native;
};

TEST_F(DataTypeConversionTest, OdbcToNative) {
  // When several rows share an ODBC type, the first in load order wins, so the two directions need
  // not mirror each other: for subtype 20, RAW gives VARCHAR, but VARCHAR comes back as VARCHAR2.
  const ToNativeCase cases[] = {
      {11, L"TINYINT", 1, 0, L"SMALLINT"},  // rows for ODBC to native only take part
      {11, L"BIT", 1, 0, L"SMALLINT"},
      {11, L"ROWID", 10, 0, L"CHAR"},
      {11, L"INTEGER", 4, 0, L"INTEGER"},
      {11, L"tinyint", 1, 0, L""},
      {11, L"NA", 1, 0, L""},
      {12, L"TINYINT", 1, 0, L""},
      {3, L"BIGINT", 8, 0, L"DECIMAL"},
      {3, L"ROWID", 40, 0, L"ROWID"},
      {4, L"LONG VARGRAPHIC", 10, 0, L"LONG VARGRAPHIC"},  // the first row with that ODBC type
      {4, L"CLOB", 100, 1, L"CLOB"},
      {5, L"BIT", 1, 0, L"SMALLINT"},
      {20, L"DOUBLE", 8, 0, L"NUMBER"},
      {20, L"VARCHAR", 10, 1, L"VARCHAR2"},  // the first of two rows
      {20, L"ROWID", 10, 0, L"CHAR"},
      {20, L"DECIMAL", 10, 0, L"NUMBER"},
      {30, L"TIMESTAMP", 1, 0, L"DATETIME"},
      {30, L"DECIMAL", 1, 0, L"DECIMAL"},
      {31, L"ROWID", 1, 0, L"CHAR"},
      {40, L"VARCHAR", 10, 1, L"VARCHAR"},
      {40, L"INTEGER", 4, 0, L"INT"},
      {40, L"LONG VARCHAR", 100000, 1, L"NTEXT"},
      {50, L"NA", 1, 0, L"DATETIME YEAR TO FRACTION(5)"},
      {50, L"DOUBLE", 8, 0, L"FLOAT"},
      {50, L"INTEGER", 4, 0, L"INTEGER"},
      {60, L"ROWID", 1, 0, L"CHAR"},
      {70, L"VARCHAR", 100000, 1, L"VARCHAR"},  // flat files are not widened
      {71, L"CHAR", 1, 0, L""},
      {80, L"GRAPHIC", 1, 0, L"BINARY"},  // its row comes before GRAPHIC -> GRAPHIC
      {80, L"REAL", 4, 0, L"FLOAT"},
      {90, L"VARGRAPHIC", 1, 0, L"VARBINARY"},
      {90, L"REAL", 4, 0, L""},
      {110, L"SMALLINT", 2, 0, L"INT2"},
      {110, L"BLOB", 1000, 0, L"RAW"},
      {120, L"CHAR", 1, 0, L""},
      {13, L"CHAR", 1, 0, L""},
      {999, L"CHAR", 1, 0, L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(conv()->convertToNative(c.odbc, c.subtype, c.len, c.isText), c.native)
        << "subtype " << c.subtype << " odbc '" << kx::toUtf8(c.odbc) << "' length " << c.len;
}

TEST_F(DataTypeConversionTest, RyxFamilyWidensByLength) {
  struct Case {
    const wchar_t* odbc;
    KXLONG len;
    KXBOOL isText;
    const wchar_t* native;
  };
  // The cases sit on both sides of each limit. CHAR holds up to 254, VARCHAR up to 4000 and LONG
  // VARCHAR up to 32700; beyond that the text flag picks CLOB for 1 or BLOB for 0. The graphic
  // types step at 127, 2000 and 16350, but past the last limit the mapped type is kept, so GRAPHIC
  // at 16351 is GRAPHIC again. Types outside these two families ignore the length.
  const Case cases[] = {
      {L"CHAR", 1, 0, L"CHAR"},
      {L"CHAR", 254, 0, L"CHAR"},
      {L"CHAR", 255, 0, L"VARCHAR"},
      {L"CHAR", 4000, 0, L"VARCHAR"},
      {L"CHAR", 4001, 0, L"LONG VARCHAR"},
      {L"CHAR", 32700, 0, L"LONG VARCHAR"},
      {L"CHAR", 32701, 1, L"CLOB"},
      {L"CHAR", 32701, 0, L"BLOB"},
      {L"CHAR", 32701, 2, L"CHAR"},  // a text flag other than 0 or 1 keeps the type
      {L"CHAR", 0, 0, L"CHAR"},
      {L"CHAR", -5, 0, L"CHAR"},
      {L"VARCHAR", 4000, 0, L"VARCHAR"},
      {L"VARCHAR", 4001, 0, L"LONG VARCHAR"},
      {L"VARCHAR", 32700, 1, L"LONG VARCHAR"},
      {L"VARCHAR", 32701, 1, L"CLOB"},
      {L"VARCHAR", 40000, 0, L"BLOB"},
      {L"LONG VARCHAR", 32700, 0, L"LONG VARCHAR"},
      {L"LONG VARCHAR", 32701, 1, L"CLOB"},
      {L"LONG VARCHAR", 32701, 0, L"BLOB"},
      {L"GRAPHIC", 127, 0, L"GRAPHIC"},
      {L"GRAPHIC", 128, 0, L"VARGRAPHIC"},
      {L"GRAPHIC", 2000, 0, L"VARGRAPHIC"},
      {L"GRAPHIC", 2001, 0, L"LONG VARGRAPHIC"},
      {L"GRAPHIC", 16350, 0, L"LONG VARGRAPHIC"},
      {L"GRAPHIC", 16351, 0, L"GRAPHIC"},
      {L"VARGRAPHIC", 2000, 0, L"VARGRAPHIC"},
      {L"VARGRAPHIC", 2001, 0, L"LONG VARGRAPHIC"},
      {L"VARGRAPHIC", 16351, 1, L"VARGRAPHIC"},
      {L"LONG VARGRAPHIC", 20000, 1, L"LONG VARGRAPHIC"},
      {L"ROWID", 300, 0, L"VARCHAR"},  // ROWID maps to CHAR, which then widens
      {L"INTEGER", 100000, 1, L"INTEGER"},
      {L"BLOB", 100000, 1, L"BLOB"},
  };
  // The subtypes that widen (13 has no text, so it has no table).
  for (sdbType subtype : {1, 6, 8, 9, 11, 14, 15, 16, 17, 18, 19, 100, 101}) {
    // Every subtype in the list must give the same answers, although they use several tables. A
    // case that holds for only some of them belongs in the next test.
    for (const auto& c : cases) {
      EXPECT_EQ(conv()->convertToNative(c.odbc, subtype, c.len, c.isText), c.native)
          << "subtype " << subtype << " odbc '" << kx::toUtf8(c.odbc) << "' length " << c.len;
    }
  }
}

TEST_F(DataTypeConversionTest, OtherRyxTablesKeepTheTypeWhateverTheLength) {
  struct Case {
    sdbType subtype;
    const wchar_t* odbc;
    KXLONG len;
    KXBOOL isText;
    const wchar_t* native;
  };
  // Subtypes 1 and 2 read the same rows yet differ at length 300, so widening hangs on the subtype
  // and not on the table. The limits of 4 and 5 apply to the mapped type: ROWID at 40000 first
  // becomes CHAR, which is over 32766, and so gives nothing.
  const Case cases[] = {
      {2, L"CHAR", 300, 0, L"CHAR"},  // same table as 1, which gives VARCHAR
      {1, L"CHAR", 300, 0, L"VARCHAR"},
      {2, L"GRAPHIC", 5000, 0, L"GRAPHIC"},
      {3, L"CHAR", 40000, 1, L"CHAR"},
      {7, L"VARCHAR", 5000, 0, L"VARCHAR"},
      {12, L"CHAR", 40000, 0, L"CHAR"},
      // Tolvane: character types beyond their limits give no type.
      {4, L"CHAR", 32766, 0, L"CHAR"},
      {4, L"CHAR", 32767, 0, L""},
      {4, L"VARCHAR", 32740, 0, L"VARCHAR"},
      {4, L"VARCHAR", 32741, 0, L""},
      {5, L"CHAR", 32767, 1, L""},
      {5, L"VARCHAR", 32741, 1, L""},
      {5, L"ROWID", 40000, 0, L""},          // ROWID maps to CHAR
      {5, L"LONG VARCHAR", 40000, 0, L"LONG VARCHAR"},
      {5, L"CLOB", 40000, 1, L"CLOB"},
      {5, L"GRAPHIC", 5000, 0, L"GRAPHIC"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(conv()->convertToNative(c.odbc, c.subtype, c.len, c.isText), c.native)
        << "subtype " << c.subtype << " odbc '" << kx::toUtf8(c.odbc) << "' length " << c.len;
}

TEST_F(DataTypeConversionTest, OneInstanceUntilReset) {
  DataTypeConversion* first = DataTypeConversion::getInstance();
  EXPECT_EQ(DataTypeConversion::getInstance(), first);
  DataTypeConversion::reset();
  // The new pointer is not compared with the old one, because a new object may be given the same
  // address.
  DataTypeConversion* again = DataTypeConversion::getInstance();
  ASSERT_NE(again, nullptr);
  // The same count as after the first load shows that a second load neither adds to the earlier
  // rows nor misses any.
  EXPECT_EQ(again->entries().size(), 529u);
}

}  // namespace
