/*
 * Checks the conversion of enumeration codes to texts and back, both with the stored texts and
 * with the national-language texts taken from the configuration. enumTable reads the configuration
 * when it is first used and keeps the result, so a test changes the configuration, resets the
 * table and only then converts. One fixture fills the configuration in memory with made-up texts,
 * which show at once where a result came from; the other reads the rows seeded in a control
 * database. A text that cannot be read makes the building call throw, yet leaves a complete table
 * for the calls after it.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "dbaccess/KXConfiguration.h"
#include "metadata/framework/enumTable.h"
#include "support/db/ControlDb.h"

namespace {

// The component under which the texts are stored; the enumerations find them only under the same
// one.
constexpr int32_t kDDD = KXConfiguration::CompDDD;

// Every configuration name the national-language rows read, as the
// configuration holds it (at most 20 characters).
const char* const kNlsNames[] = {
    "IR_DBTYPE_RYX_FAMILY", "IR_DBTYPE_ORACLE",     "IR_DBTYPE_SYBASE",
    "IR_DBTYPE_MICROSOFT",  "IR_DBTYPE_BREVIK",     "IR_DBTYPE_GENERIC",
    "IR_DBTYPE_FLATFILE",   "IR_DBTYPE_PLOD",       "IR_DBTYPE_TYB",
    "IR_DBTYPE_SAP",        "IR_DBTYPE_WEB",        "IR_SDBTYPE_PELLIS",
    "IR_SDBTYPE_OSQ7K",     "IR_SDBTYPE_TOLVANECI", "IR_SDBTYPE_TOLVANERI",
    "IR_SDBTYPE_DARRO",     "IR_SDBTYPE_HPUX",      "IR_SDBTYPE_SUN",
    "IR_SDBTYPE_NT",        "IR_SDBTYPE_SABREL",    "IR_SDBTYPE_SCO",
    "IR_SDBTYPE_HURNE",     "IR_SDBTYPE_WENDIX",    "IR_SDBTYPE_RYXFAMILY",
    "IR_SDBTYPE_ZENDRA",    "IR_SDBTYPE_LINUX",     "IR_SDBTYPE_BRINDOR",
    "IR_SDBTYPE_ORACLE",    "IR_SDBTYPE_SYBASE",    "IR_SDBTYPE_MICROSOFT",
    "IR_SDBTYPE_BREVIK",    "IR_SDBTYPE_PLOD",      "IR_SDBTYPE_TYB",
    "IR_SDBTYPE_FFLOCAL",   "IR_SDBTYPE_FFREMOTE",  "IR_SDBTYPE_SAP",
    "IR_SDBTYPE_WEB",       "DR_COMMA_SEPARATED",   "DR_FIXED_FORMAT",
    "DR_TAB_DELIMITED",     "DR_CHAR_DELIMITED",    "DR_MANUAL",
    "DR_IMPORTDDL",         "DR_IMPORTFENNICK",     "DR_WAREHOUSE",
};

// A configured text that differs from every stored text.
KXSTRING nlsTextOf(const KXSTRING& name) { return L"nls:" + name; }

// Fills the configuration in memory with a text for every name except
// `skip`, and lets the next use of the enumerations build them anew.
void configureInMemory(const std::set<KXSTRING>& skip = {}) {
  KXConfiguration* config = KXConfiguration::getInstance();
  // Clearing first makes a skipped name really absent: a test that calls this again does so after
  // SetUp has already stored every name.
  config->clearEntries();
  for (const char* name : kNlsNames) {
    const KXSTRING wname = kx::fromUtf8(name);
    if (skip.count(wname)) continue;
    // A failed assertion leaves only this helper, not the test that called it, and the table is
    // then not reset.
    ASSERT_TRUE(config->setValueString(kDDD, wname, nlsTextOf(wname), L"").ok());
  }
  enumTable::reset();
}

class EnumTableTest : public ::testing::Test {
 protected:
  void SetUp() override { configureInMemory(); }
  void TearDown() override {
    // Both the table and the configuration outlive the test, so the "nls:" texts have to be
    // dropped here or a later test could read them.
    enumTable::reset();
    KXConfiguration::getInstance()->clearEntries();
  }
};

TEST_F(EnumTableTest, KindsAreListedInOrderWithTheirRowCounts) {
  const auto& entries = enumTable::getInstance()->entries();
  // Kinds in list order with the number of rows of each.
  const std::vector<std::pair<int, size_t>> expected = {
      {1, 11}, {0, 31}, {2, 5}, {3, 4}, {4, 34}, {5, 5}, {6, 7}, {7, 9}, {8, 3}};
  // Counts runs of equal kinds, not totals: a kind whose rows stood in two places would appear
  // twice and fail the comparison. The expected counts, 11+31+5+4+34+5+7+9+3, add up to the 109
  // rows.
  std::vector<std::pair<int, size_t>> seen;
  for (const auto& e : entries) {
    if (seen.empty() || seen.back().first != e.enumType) seen.push_back({e.enumType, 0});
    ++seen.back().second;
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(entries.size(), 109u);

  // 50 national-language rows in kinds 0 to 3, reading 45 distinct keys.
  size_t nlsRows = 0;
  std::set<KXSTRING> keys;
  for (const auto& e : entries) {
    if (e.nlsFlag) {
      ++nlsRows;
      keys.insert(e.enumKey);
      // Kinds 0 to 3 have 31+11+5+4 = 51 rows, one more than the 50 counted below; the odd one is
      // the file type "NOT SET", which has only its stored text.
      EXPECT_LE(e.enumType, 3);
    } else {
      // A row without the flag carries neither key nor configured text, so its stored text has to
      // serve in both modes.
      EXPECT_TRUE(e.enumKey.empty()) << e.enumType << "/" << e.enumValue;
      EXPECT_TRUE(e.nlsText.empty());
    }
  }
  EXPECT_EQ(nlsRows, 50u);
  // 50 rows with 45 keys means that some rows share a key, as the generic subtype does with the
  // generic database type. The number also matches the length of kNlsNames, so a key added to the
  // table needs a name there.
  EXPECT_EQ(keys.size(), 45u);
}

TEST_F(EnumTableTest, EntriesAreEqualByKindAndCodeOnly) {
  enumTableEntry a{KXENUM_DBTYPE, 1, 1, L"k", L"text", L"nls"};
  // Differs from `a` in the flag and all three texts and is still equal; `c` changes only the kind
  // and `d` only the code, and each is unequal.
  enumTableEntry b{KXENUM_DBTYPE, 1, 0, L"", L"other", L""};
  enumTableEntry c{KXENUM_SDBTYPE, 1, 1, L"k", L"text", L"nls"};
  enumTableEntry d{KXENUM_DBTYPE, 2, 1, L"k", L"text", L"nls"};
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_FALSE(a == d);
  EXPECT_TRUE(a != d);
}

// An empty `text` is the answer expected for a code that has no row in that kind.
struct ToStringCase {
  kxenum kind;
  KXLONG code;
  const wchar_t* text;
};

TEST_F(EnumTableTest, CodeToText) {
  // Codes are unique only within a kind: code 1 is "RYX Family", "RYX/Pellis", "Comma" or "Manual"
  // depending on the kind. Where one code has two rows, the first gives the text.
  const ToStringCase cases[] = {
      {KXENUM_DBTYPE, 1, L"RYX Family"},
      {KXENUM_DBTYPE, 40, L"Microsoft SQLServer"},
      {KXENUM_DBTYPE, 60, L"Generic ODBC"},
      {KXENUM_DBTYPE, 70, L"Flat File LAN"},
      {KXENUM_DBTYPE, 110, L"WEB"},
      {KXENUM_DBTYPE, 2, L""},  // no such row
      {KXENUM_DBTYPE, -1, L""},
      {KXENUM_SDBTYPE, 1, L"RYX/Pellis"},
      {KXENUM_SDBTYPE, 2, L"RYX/Pellis"},
      {KXENUM_SDBTYPE, 3, L"RYX Korv"},
      {KXENUM_SDBTYPE, 4, L"Tolvane CISC"},
      {KXENUM_SDBTYPE, 7, L"RYX/Morvin"},
      {KXENUM_SDBTYPE, 17, L"RYX NT"},
      {KXENUM_SDBTYPE, 18, L"RYX Family"},
      {KXENUM_SDBTYPE, 31, L"Sybase"},
      {KXENUM_SDBTYPE, 60, L"User Defined ODBC"},
      {KXENUM_SDBTYPE, 70, L"Flat File LAN Local Command"},
      {KXENUM_SDBTYPE, 71, L"Flat File LAN FTP Copy"},
      {KXENUM_SDBTYPE, 101, L"RYX Carrowen"},
      {KXENUM_SDBTYPE, 120, L"WEB"},
      {KXENUM_SDBTYPE, 13, L""},
      {KXENUM_FILETYPE, 0, L"NOT SET"},
      {KXENUM_FILETYPE, 1, L"Comma"},
      {KXENUM_FILETYPE, 4, L"Character"},
      {KXENUM_FILETYPE, 5, L""},
      {KXENUM_CREATETYPE, 1, L"Manual"},
      {KXENUM_CREATETYPE, 2, L"Catalog Import"},
      {KXENUM_CREATETYPE, 4, L"Stelvar"},
      {KXENUM_CREATETYPE, 0, L""},
      {KXENUM_DATETOKEN, 0, L"&cur_mm"},
      {KXENUM_DATETOKEN, 2, L"&cur_dd"},  // first of two rows
      {KXENUM_DATETOKEN, 3, L""},
      {KXENUM_DATETOKEN, 16, L"&cur_mmddyyyy"},
      {KXENUM_DATETOKEN, 29, L"&cur_RYXTimeStamp"},
      {KXENUM_DATETOKEN, 31, L"&cur_minute"},
      {KXENUM_DATETOKEN, 33, L"&cur_second"},
      {KXENUM_ATTLINKTYPE, 0, L"JOIN"},
      {KXENUM_ATTLINKTYPE, 2, L"FREE EXPRESSION HAVING"},
      {KXENUM_ATTLINKTYPE, 3, L""},
      {KXENUM_ATTLINKTYPE, 5, L"EXPRESSION HAVING"},
      {KXENUM_OSTYPE, 1, L"Windows NT"},
      {KXENUM_OSTYPE, 6, L"OS/Q7K"},
      {KXENUM_OSTYPE, 7, L"Yarl"},
      {KXENUM_FREQUENCY, 1, L"selectDates"},
      {KXENUM_FREQUENCY, 8, L"userDefined"},
      {KXENUM_FREQUENCY, 9, L"fortnight"},
      {KXENUM_PARMTYPE, 1, L"NUMERIC"},
      {KXENUM_PARMTYPE, 3, L"PASSWORD"},
      {KXENUM_PARMTYPE, 4, L""},
  };
  // The last argument 0 asks for stored texts. The fixture has configured different ones, so a
  // lookup that used those by mistake would return something starting with "nls:".
  for (const auto& c : cases)
    EXPECT_EQ(enumTable::enumToString(c.kind, c.code, 0), c.text)
        << "kind " << c.kind << " code " << c.code;
}

// A `code` of -1 means that the text matches no row of that kind.
struct FromStringCase {
  kxenum kind;
  const wchar_t* text;
  KXLONG code;
};

TEST_F(EnumTableTest, TextToCode) {
  // Matching is exact, down to case and trailing blanks. Texts of older versions can reach codes
  // that the present text cannot: "Sybase" stops at 30, the first row, while "Sybase Version 10"
  // gives 31. One code may also accept two spellings, as "&Ncur_minute" gives 31 although 31 is
  // written as "&cur_minute".
  const FromStringCase cases[] = {
      {KXENUM_DBTYPE, L"RYX Family", 1},
      {KXENUM_DBTYPE, L"Generic ODBC", 60},
      {KXENUM_DBTYPE, L"SAP", 100},
      {KXENUM_DBTYPE, L"User Defined ODBC", -1},  // a subtype text
      {KXENUM_DBTYPE, L"Oracle Version 7", -1},   // legacy texts are subtypes only
      {KXENUM_DBTYPE, L"", -1},
      // Codes sharing a text come back as the first row's code.
      {KXENUM_SDBTYPE, L"RYX/Pellis", 1},
      {KXENUM_SDBTYPE, L"RYX/Morvin", 6},
      {KXENUM_SDBTYPE, L"RYX NT", 11},
      {KXENUM_SDBTYPE, L"Sybase", 30},
      {KXENUM_SDBTYPE, L"RYX Family", 18},
      {KXENUM_SDBTYPE, L"Tolvane RISC", 5},
      {KXENUM_SDBTYPE, L"User Defined ODBC", 60},
      {KXENUM_SDBTYPE, L"Generic ODBC", -1},
      {KXENUM_SDBTYPE, L"Flat File LAN FTP Copy", 71},
      {KXENUM_SDBTYPE, L"WEB", 120},
      {KXENUM_SDBTYPE, L"RYX SINIX", -1},
      {KXENUM_SDBTYPE, L"ryx nt", -1},
      {KXENUM_SDBTYPE, L"RYX NT ", -1},
      // Texts of older versions.
      {KXENUM_SDBTYPE, L"RYX/Pellis Version 1", 2},
      {KXENUM_SDBTYPE, L"RYX/Tolvane Version 3.1", 4},
      {KXENUM_SDBTYPE, L"RYX/Tolvane Version 3.6", 4},
      {KXENUM_SDBTYPE, L"RYX/Morvin Version 1", 7},
      {KXENUM_SDBTYPE, L"Oracle Version 7", 20},
      {KXENUM_SDBTYPE, L"Sybase Version 4", 30},
      {KXENUM_SDBTYPE, L"Sybase Version 10", 31},
      {KXENUM_SDBTYPE, L"Microsoft SQLServer Version 6", 40},
      {KXENUM_SDBTYPE, L"Brevik Version 5", 50},
      {KXENUM_SDBTYPE, L"Brevik Version 6", -1},
      {KXENUM_FILETYPE, L"Comma", 1},
      {KXENUM_FILETYPE, L"comma", -1},
      {KXENUM_FILETYPE, L"NOT SET", 0},
      {KXENUM_FILETYPE, L"Tab", 3},
      {KXENUM_CREATETYPE, L"Import Fennick", 3},
      {KXENUM_CREATETYPE, L"Comma", -1},
      {KXENUM_DATETOKEN, L"&cur_ddd", 2},
      {KXENUM_DATETOKEN, L"&cur_yyyymm", 16},
      {KXENUM_DATETOKEN, L"&Ncur_minute", 31},
      {KXENUM_DATETOKEN, L"&Ncur_second", 33},
      {KXENUM_DATETOKEN, L"cur_mm", -1},
      {KXENUM_ATTLINKTYPE, L"EXPRESSION", 4},
      {KXENUM_ATTLINKTYPE, L"FREE EXPRESSION", 1},
      {KXENUM_OSTYPE, L"Pellis", 3},
      {KXENUM_OSTYPE, L"Quenby", 4},
      {KXENUM_FREQUENCY, L"continuous", 7},
      {KXENUM_FREQUENCY, L"Daily", -1},
      {KXENUM_PARMTYPE, L"CHARACTER", 2},
      {KXENUM_PARMTYPE, L"NUMERIC", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(enumTable::enumFromString(c.kind, c.text, 0), c.code)
        << "kind " << c.kind << " text '" << kx::toUtf8(c.text) << "'";
}

TEST_F(EnumTableTest, EveryCodeSurvivesTheRoundTripUnlessAnEarlierRowSharesItsText) {
  const auto& entries = enumTable::getInstance()->entries();
  std::map<std::pair<int, KXSTRING>, KXLONG> firstCodeOfText;
  // emplace does not overwrite, so the first code of each text stays. "RYX NT" is entered with 11,
  // and the later row with 17 leaves that alone.
  for (const auto& e : entries) firstCodeOfText.emplace(std::make_pair(e.enumType, e.enumText), e.enumValue);
  for (const auto& e : entries) {
    // The text is asked for again instead of taken from the row, because a code with two rows has
    // only one answer: date token 2 gives "&cur_dd" even when the row at hand holds "&cur_ddd".
    const KXSTRING text = enumTable::enumToString(e.enumType, e.enumValue, 0);
    // Subtype 17 gives "RYX NT", which comes back as 11, so equality with the starting code would
    // be too much to ask. `at` throws if the conversion returned a text that no row of the kind
    // holds.
    EXPECT_EQ(enumTable::enumFromString(e.enumType, text, 0),
              firstCodeOfText.at({e.enumType, text}))
        << "kind " << e.enumType << " code " << e.enumValue;
  }
}

TEST_F(EnumTableTest, NationalLanguageTextsComeFromTheConfiguration) {
  // Code to text: NLS rows give the configured text, the others their own.
  EXPECT_EQ(enumTable::enumToString(KXENUM_DBTYPE, 1, 1), L"nls:IR_DBTYPE_RYX_FAMILY");
  // The flag alone decides between the two texts; both are kept in the same row.
  EXPECT_EQ(enumTable::enumToString(KXENUM_DBTYPE, 1, 0), L"RYX Family");
  // The generic subtype reads the key of the generic database type.
  EXPECT_EQ(enumTable::enumToString(KXENUM_SDBTYPE, 60, 1), L"nls:IR_DBTYPE_GENERIC");
  EXPECT_EQ(enumTable::enumToString(KXENUM_SDBTYPE, 7, 1), L"nls:IR_SDBTYPE_DARRO");
  // Keys longer than a configuration name are read under their first 20
  // characters.
  EXPECT_EQ(enumTable::enumToString(KXENUM_SDBTYPE, 4, 1), L"nls:IR_SDBTYPE_TOLVANECI");
  // The keys of codes 4 and 5 still differ after the cut to 20 characters, in the 19th, so the two
  // do not collide.
  EXPECT_EQ(enumTable::enumToString(KXENUM_SDBTYPE, 5, 1), L"nls:IR_SDBTYPE_TOLVANERI");
  // The flag asks for a configured text, but this row has none and falls back to its stored one.
  EXPECT_EQ(enumTable::enumToString(KXENUM_FILETYPE, 0, 1), L"NOT SET");
  EXPECT_EQ(enumTable::enumToString(KXENUM_CREATETYPE, 4, 1), L"nls:DR_WAREHOUSE");
  EXPECT_EQ(enumTable::enumToString(KXENUM_PARMTYPE, 3, 1), L"PASSWORD");
  // An unknown code gives the empty text in this mode too.
  EXPECT_EQ(enumTable::enumToString(KXENUM_DBTYPE, 2, 1), L"");

  // Text to code: NLS rows match their configured text only.
  const FromStringCase cases[] = {
      {KXENUM_DBTYPE, L"nls:IR_DBTYPE_ORACLE", 20},
      {KXENUM_DBTYPE, L"Oracle", -1},
      {KXENUM_SDBTYPE, L"nls:IR_SDBTYPE_NT", 11},
      {KXENUM_SDBTYPE, L"nls:IR_DBTYPE_GENERIC", 60},
      {KXENUM_SDBTYPE, L"nls:IR_SDBTYPE_TOLVANECI", 4},
      {KXENUM_SDBTYPE, L"RYX NT", -1},
      {KXENUM_SDBTYPE, L"Sybase Version 10", 31},  // legacy texts whatever NLS is
      {KXENUM_FILETYPE, L"NOT SET", 0},             // a row without NLS text
      {KXENUM_FILETYPE, L"nls:DR_TAB_DELIMITED", 3},
      {KXENUM_FILETYPE, L"Tab", -1},
      {KXENUM_CREATETYPE, L"nls:DR_IMPORTDDL", 2},
      {KXENUM_PARMTYPE, L"NUMERIC", 1},
      {KXENUM_OSTYPE, L"Solaris", 5},
  };
  // With the flag set, a stored text no longer matches a row that has a configured one: "Oracle"
  // gives -1 here, though it is the stored text of a database type.
  for (const auto& c : cases)
    EXPECT_EQ(enumTable::enumFromString(c.kind, c.text, 1), c.code)
        << "kind " << c.kind << " text '" << kx::toUtf8(c.text) << "'";
}

TEST_F(EnumTableTest, AnEmptyConfiguredTextConvertsBackFromTheEmptyString) {
  // The entry is present though empty, so building the table does not fail as it does for a
  // missing name.
  ASSERT_TRUE(KXConfiguration::getInstance()->setValueString(kDDD, L"DR_MANUAL", L"", L"").ok());
  enumTable::reset();
  EXPECT_EQ(enumTable::enumToString(KXENUM_CREATETYPE, 1, 1), L"");
  EXPECT_EQ(enumTable::enumFromString(KXENUM_CREATETYPE, L"", 1), 1);
  // Without the flag the text is compared with the stored "Manual", so the same input finds
  // nothing.
  EXPECT_EQ(enumTable::enumFromString(KXENUM_CREATETYPE, L"", 0), -1);
}

TEST_F(EnumTableTest, AMissingTextFailsTheFirstUseOnly) {
  configureInMemory({L"IR_SDBTYPE_SUN"});
  try {
    // Neither the row asked for nor the flag involves the missing name. The call throws because
    // any first use builds the whole table.
    enumTable::enumToString(KXENUM_DBTYPE, 1, 0);
    FAIL() << "the first use should throw";
  } catch (const KXRC& rc) {
    EXPECT_EQ(rc.code, 9162);
    EXPECT_EQ(rc.nativeKind, 2);
    // The method is the configuration's reader, where the error arose, while the context names the
    // enumeration code that called it.
    EXPECT_EQ(rc.method, L"KXConfiguration::getValueString");
    EXPECT_EQ(rc.tokens[0], L"IR_SDBTYPE_SUN");
    EXPECT_EQ(rc.context, L"enumTable::GetInstance");
  }
  // The table was built whole and stays; the missing text is empty.
  EXPECT_NO_THROW(enumTable::getInstance());
  EXPECT_EQ(enumTable::getInstance()->entries().size(), 109u);
  // Only the configured text of this row is lost; its stored text is intact, and the row of code 8
  // keeps both.
  EXPECT_EQ(enumTable::enumToString(KXENUM_SDBTYPE, 9, 0), L"RYX SUN");
  EXPECT_EQ(enumTable::enumToString(KXENUM_SDBTYPE, 9, 1), L"");
  EXPECT_EQ(enumTable::enumToString(KXENUM_SDBTYPE, 8, 1), L"nls:IR_SDBTYPE_HPUX");
}

TEST_F(EnumTableTest, TheLastMissingTextIsTheOneReported) {
  // The two names belong to different kinds, and the database types are listed ahead of the
  // creation types, so the Oracle text is missed first and the warehouse text last.
  configureInMemory({L"IR_DBTYPE_ORACLE", L"DR_WAREHOUSE"});
  try {
    enumTable::getInstance();
    FAIL() << "the first use should throw";
  } catch (const KXRC& rc) {
    EXPECT_EQ(rc.code, 9162);
    EXPECT_EQ(rc.tokens[0], L"DR_WAREHOUSE");
  }
  // Both rows are left with an empty text, although the error named only one of them.
  EXPECT_EQ(enumTable::enumToString(KXENUM_DBTYPE, 20, 1), L"");
  EXPECT_EQ(enumTable::enumToString(KXENUM_CREATETYPE, 4, 1), L"");
}

TEST_F(EnumTableTest, ResetRereadsTheConfiguration) {
  // This call builds the table. Without it the check after the change would trigger the build
  // itself and see the new text.
  EXPECT_EQ(enumTable::enumToString(KXENUM_FILETYPE, 2, 1), L"nls:DR_FIXED_FORMAT");
  ASSERT_TRUE(
      KXConfiguration::getInstance()->setValueString(kDDD, L"DR_FIXED_FORMAT", L"Fest", L"").ok());
  // Read once: a changed configuration is not seen until the table is rebuilt.
  EXPECT_EQ(enumTable::enumToString(KXENUM_FILETYPE, 2, 1), L"nls:DR_FIXED_FORMAT");
  enumTable::reset();
  EXPECT_EQ(enumTable::enumToString(KXENUM_FILETYPE, 2, 1), L"Fest");
}

// The texts as an installation seeds them, read from the control database.
class EnumTableDbTest : public zeltest::DbTest {
 protected:
  void SetUp() override {
    // Drops a table that an earlier test may have built, so the first use in this test reads the
    // configuration of its own database.
    enumTable::reset();
    zeltest::DbTest::SetUp();
  }
  void TearDown() override {
    enumTable::reset();
    zeltest::DbTest::TearDown();
  }
  // Reads the configuration table again, as it now is, and lets the
  // enumerations build anew on their next use.
  void reloadConfiguration() {
    KXConfiguration* config = KXConfiguration::getInstance();
    const KXSTRING prefix = kx::fromUtf8(db().prefix());
    // The old entries go before the load, so a row deleted from the database does not live on in
    // memory.
    config->reset();
    const KXRC rc = config->load(prefix);
    ASSERT_TRUE(rc.ok()) << rc.code << " " << kx::toUtf8(rc.nativeText) << " "
                         << kx::toUtf8(rc.context) << " prefix '" << kx::toUtf8(prefix) << "'";
    // Without this, a table already built would keep the texts from before the reload.
    enumTable::reset();
  }
};

TEST_P(EnumTableDbTest, TheInstallationHoldsEveryNationalLanguageText) {
  // Building throws if a single text is missing, so this line alone proves that all are there; the
  // loop then compares what they say.
  ASSERT_NO_THROW(enumTable::getInstance());
  for (const auto& e : enumTable::getInstance()->entries()) {
    if (!e.nlsFlag) continue;
    // The seeded texts are the stored texts, but for the generic subtype,
    // which reads the key of the generic database type.
    const KXSTRING expected =
        e.enumType == KXENUM_SDBTYPE && e.enumValue == 60 ? L"Generic ODBC" : e.enumText;
    EXPECT_EQ(e.nlsText, expected) << kx::toUtf8(e.enumKey);
  }
  EXPECT_EQ(enumTable::enumToString(KXENUM_SDBTYPE, 4, 1), L"Tolvane CISC");
  EXPECT_EQ(enumTable::enumToString(KXENUM_SDBTYPE, 60, 1), L"Generic ODBC");
  // The generic subtype changes its name with the flag: "Generic ODBC" is accepted only with it
  // and "User Defined ODBC" only without it, as the next two lines show.
  EXPECT_EQ(enumTable::enumFromString(KXENUM_SDBTYPE, L"Generic ODBC", 1), 60);
  EXPECT_EQ(enumTable::enumFromString(KXENUM_SDBTYPE, L"User Defined ODBC", 1), -1);
  EXPECT_EQ(enumTable::enumFromString(KXENUM_SDBTYPE, L"User Defined ODBC", 0), 60);
  EXPECT_EQ(enumTable::enumFromString(KXENUM_FILETYPE, L"Character", 1), 4);
}

TEST_P(EnumTableDbTest, AMissingOrNonTextValueFailsTheFirstUse) {
  struct Case {
    // @T stands for the configuration table, whose full name is known only once the test's
    // database exists.
    const wchar_t* change;
    int32_t code;
    const wchar_t* token;
  };
  const Case cases[] = {
      {L"DELETE FROM @T WHERE name = 'IR_SDBTYPE_TOLVANERI'", 9162, L"IR_SDBTYPE_TOLVANERI"},
      {L"UPDATE @T SET type = 'I', value_int = 7 WHERE name = 'DR_MANUAL'", 9164, L"DR_MANUAL"},
  };
  // The changes add up, as the deleted row is not put back. In the second round both texts fail,
  // and DR_MANUAL is the one reported because its kind is built after the subtypes; swapping the
  // cases would break the token check.
  for (const Case& c : cases) {
    KXSTRING sql = c.change;
    sql.replace(sql.find(L"@T"), 2, table(L"configuration"));
    ASSERT_TRUE(exec(sql).ok()) << kx::toUtf8(sql);
    reloadConfiguration();
    try {
      enumTable::getInstance();
      // Records the failure without leaving the test, so the conversions below and the next case
      // still run.
      ADD_FAILURE() << "no failure for " << kx::toUtf8(c.token);
    } catch (const KXRC& rc) {
      // 9162 stands for a name that is not there, 9164 for one whose value is not a text.
      EXPECT_EQ(rc.code, c.code);
      EXPECT_EQ(rc.nativeKind, 2);
      EXPECT_EQ(rc.tokens[0], c.token);
      EXPECT_EQ(rc.context, L"enumTable::GetInstance");
    }
    // Built whole all the same; stored texts convert as before.
    EXPECT_EQ(enumTable::enumToString(KXENUM_SDBTYPE, 5, 0), L"Tolvane RISC");
    // The stored text still converts, even in the round where the configured value of this row is
    // a number.
    EXPECT_EQ(enumTable::enumFromString(KXENUM_CREATETYPE, L"Manual", 0), 1);
  }
}

// Tests written with TEST_P run only once their suite is instantiated, which is done here.
ZEL_DB_TEST_SUITE(EnumTableDbTest);

}  // namespace
