/*
 * Holds the fixed code and text rows of the enumerations and answers lookups in both directions.
 * The first use of the singleton flattens the tables into one list and fetches the
 * national-language texts from KXConfiguration; a failed fetch is thrown to the call that caused
 * the build. Lookups afterwards are linear scans in which the first match wins, so row order
 * decides between rows that share a code or a text. Subtype texts of older versions are translated
 * by a table of their own before the list is searched.
 */
#include "metadata/framework/enumTable.h"

#include <iterator>

#include "dbaccess/KXConfiguration.h"

namespace {

// A row as compiled in, with narrow texts that createRYXTable converts from UTF-8 once, so that
// lookups compare KXSTRING values directly.
struct EnumRow {
  int32_t enumType;
  int32_t enumValue;
  // With 1 the row gets a second text, looked up under enumKey; with 0 no lookup is made and
  // enumText serves both settings of NLS.
  int32_t nlsFlag;
  const char* enumKey;   // configuration name of the national-language text
  const char* enumText;  // the stored text
};

// Kind 1, database types.
const EnumRow dbTypeRows[] = {
    {1, 1, 1, "IR_DBTYPE_RYX_FAMILY", "RYX Family"},
    {1, 20, 1, "IR_DBTYPE_ORACLE", "Oracle"},
    {1, 30, 1, "IR_DBTYPE_SYBASE", "Sybase"},
    {1, 40, 1, "IR_DBTYPE_MICROSOFT", "Microsoft SQLServer"},
    {1, 50, 1, "IR_DBTYPE_BREVIK", "Brevik"},
    {1, 60, 1, "IR_DBTYPE_GENERIC", "Generic ODBC"},
    {1, 70, 1, "IR_DBTYPE_FLATFILE", "Flat File LAN"},
    {1, 80, 1, "IR_DBTYPE_PLOD", "PLOD"},
    {1, 90, 1, "IR_DBTYPE_TYB", "TYB"},
    {1, 100, 1, "IR_DBTYPE_SAP", "SAP"},
    {1, 110, 1, "IR_DBTYPE_WEB", "WEB"},
};

// Kind 0, database subtypes. Codes that share a text read back as the
// first of them.
const EnumRow subTypeRows[] = {
    {0, 1, 1, "IR_SDBTYPE_PELLIS", "RYX/Pellis"},
    {0, 2, 1, "IR_SDBTYPE_PELLIS", "RYX/Pellis"},
    {0, 3, 1, "IR_SDBTYPE_OSQ7K", "RYX Korv"},
    {0, 4, 1, "IR_SDBTYPE_TOLVANECISC", "Tolvane CISC"},
    {0, 5, 1, "IR_SDBTYPE_TOLVANERISC", "Tolvane RISC"},
    {0, 6, 1, "IR_SDBTYPE_DARRO", "RYX/Morvin"},
    {0, 7, 1, "IR_SDBTYPE_DARRO", "RYX/Morvin"},
    {0, 8, 1, "IR_SDBTYPE_HPUX", "RYX HP"},
    {0, 9, 1, "IR_SDBTYPE_SUN", "RYX SUN"},
    {0, 11, 1, "IR_SDBTYPE_NT", "RYX NT"},
    {0, 12, 1, "IR_SDBTYPE_SABREL", "RYX Sabrel"},
    {0, 14, 1, "IR_SDBTYPE_SCO", "RYX SCO"},
    {0, 15, 1, "IR_SDBTYPE_HURNE", "RYX Hurne"},
    {0, 16, 1, "IR_SDBTYPE_WENDIX", "RYX Wendix"},
    {0, 18, 1, "IR_SDBTYPE_RYXFAMILY", "RYX Family"},
    {0, 19, 1, "IR_SDBTYPE_ZENDRA", "Zendra"},
    {0, 17, 1, "IR_SDBTYPE_NT", "RYX NT"},
    {0, 100, 1, "IR_SDBTYPE_LINUX", "RYX LINUX"},
    {0, 101, 1, "IR_SDBTYPE_BRINDOR", "RYX Carrowen"},
    {0, 20, 1, "IR_SDBTYPE_ORACLE", "Oracle"},
    {0, 30, 1, "IR_SDBTYPE_SYBASE", "Sybase"},
    {0, 31, 1, "IR_SDBTYPE_SYBASE", "Sybase"},
    {0, 40, 1, "IR_SDBTYPE_MICROSOFT", "Microsoft SQLServer"},
    {0, 50, 1, "IR_SDBTYPE_BREVIK", "Brevik"},
    {0, 60, 1, "IR_DBTYPE_GENERIC", "User Defined ODBC"},
    {0, 80, 1, "IR_SDBTYPE_PLOD", "PLOD"},
    {0, 90, 1, "IR_SDBTYPE_TYB", "TYB"},
    {0, 70, 1, "IR_SDBTYPE_FFLOCAL", "Flat File LAN Local Command"},
    {0, 71, 1, "IR_SDBTYPE_FFREMOTE", "Flat File LAN FTP Copy"},
    {0, 110, 1, "IR_SDBTYPE_SAP", "SAP"},
    {0, 120, 1, "IR_SDBTYPE_WEB", "WEB"},
};

// Kind 2, file formats.
const EnumRow fileTypeRows[] = {
    {2, 1, 1, "DR_COMMA_SEPARATED", "Comma"},
    {2, 2, 1, "DR_FIXED_FORMAT", "Fixed"},
    {2, 3, 1, "DR_TAB_DELIMITED", "Tab"},
    {2, 4, 1, "DR_CHAR_DELIMITED", "Character"},
    {2, 0, 0, "", "NOT SET"},
};

// Kind 3, creation types.
const EnumRow createTypeRows[] = {
    {3, 1, 1, "DR_MANUAL", "Manual"},
    {3, 2, 1, "DR_IMPORTDDL", "Catalog Import"},
    {3, 3, 1, "DR_IMPORTFENNICK", "Import Fennick"},
    {3, 4, 1, "DR_WAREHOUSE", "Stelvar"},
};

// Kind 4, date tokens. Several codes appear twice; the first row wins.
const EnumRow dateTokenRows[] = {
    {4, 0, 0, "", "&cur_mm"},
    {4, 1, 0, "", "&cur_month"},
    {4, 2, 0, "", "&cur_dd"},
    {4, 2, 0, "", "&cur_ddd"},
    {4, 4, 0, "", "&cur_yy"},
    {4, 5, 0, "", "&cur_yyyy"},
    {4, 6, 0, "", "&cur_mmyy"},
    {4, 7, 0, "", "&cur_qtryy"},
    {4, 8, 0, "", "&cur_qtr"},
    {4, 9, 0, "", "&cur_ddmmyy"},
    {4, 10, 0, "", "&cur_mmddyy"},
    {4, 11, 0, "", "&cur_edtn"},
    {4, 12, 0, "", "&cur_yyyy_mm_dd"},
    {4, 13, 0, "", "&cur_yyyymmdd"},
    {4, 14, 0, "", "&cur_yy_mm_dd"},
    {4, 16, 0, "", "&cur_mmddyyyy"},
    {4, 16, 0, "", "&cur_yyyymm"},
    {4, 17, 0, "", "&cur_ddmmyyyy"},
    {4, 20, 0, "", "&Ncur_mm"},
    {4, 21, 0, "", "&Ncur_dd"},
    {4, 22, 0, "", "&Ncur_ddd"},
    {4, 23, 0, "", "&Ncur_yy"},
    {4, 24, 0, "", "&Ncur_yyyy"},
    {4, 25, 0, "", "&Ncur_mmyy"},
    {4, 26, 0, "", "&Ncur_qtr"},
    {4, 27, 0, "", "&Ncur_yyyymmdd"},
    {4, 28, 0, "", "&Ncur_yyyymm"},
    {4, 29, 0, "", "&cur_RYXTimeStamp"},
    {4, 31, 0, "", "&cur_minute"},
    {4, 32, 0, "", "&cur_hour"},
    {4, 33, 0, "", "&cur_second"},
    {4, 31, 0, "", "&Ncur_minute"},
    {4, 32, 0, "", "&Ncur_hour"},
    {4, 33, 0, "", "&Ncur_second"},
};

// Kind 5, attribute-link kinds.
const EnumRow attLinkRows[] = {
    {5, 0, 0, "", "JOIN"},
    {5, 1, 0, "", "FREE EXPRESSION"},
    {5, 2, 0, "", "FREE EXPRESSION HAVING"},
    {5, 4, 0, "", "EXPRESSION"},
    {5, 5, 0, "", "EXPRESSION HAVING"},
};

// Kind 6, agent-site operating systems.
const EnumRow osTypeRows[] = {
    {6, 2, 0, "", "Darro"},
    {6, 6, 0, "", "OS/Q7K"},
    {6, 4, 0, "", "Quenby"},
    {6, 3, 0, "", "Pellis"},
    {6, 5, 0, "", "Solaris"},
    {6, 1, 0, "", "Windows NT"},
    {6, 7, 0, "", "Yarl"},
};

// Kind 7, schedule frequencies.
const EnumRow frequencyRows[] = {
    {7, 1, 0, "", "selectDates"},
    {7, 2, 0, "", "hourly"},
    {7, 3, 0, "", "daily"},
    {7, 4, 0, "", "weekly"},
    {7, 5, 0, "", "monthly"},
    {7, 6, 0, "", "yearly"},
    {7, 7, 0, "", "continuous"},
    {7, 8, 0, "", "userDefined"},
    {7, 9, 0, "", "fortnight"},
};

// Kind 8, parameter data types.
const EnumRow parmTypeRows[] = {
    {8, 1, 0, "", "NUMERIC"},
    {8, 2, 0, "", "CHARACTER"},
    {8, 3, 0, "", "PASSWORD"},
};

// Keeps the row count beside the pointer, since the tables differ in length and an array reached
// through a pointer no longer tells its size.
struct RowTable {
  const EnumRow* rows;
  size_t count;
};

// The list is built in this order of kinds; searches stop at the first match.
const RowTable rowTables[] = {
    {dbTypeRows, std::size(dbTypeRows)},         {subTypeRows, std::size(subTypeRows)},
    {fileTypeRows, std::size(fileTypeRows)},     {createTypeRows, std::size(createTypeRows)},
    {dateTokenRows, std::size(dateTokenRows)},   {attLinkRows, std::size(attLinkRows)},
    {osTypeRows, std::size(osTypeRows)},         {frequencyRows, std::size(frequencyRows)},
    {parmTypeRows, std::size(parmTypeRows)},
};

// Subtype texts of older versions and the codes they stand for.
struct LegacyText {
  const wchar_t* text;
  KXLONG code;
};
// Consulted by enumFromString alone, so these texts are read but not written back: "Oracle Version
// 7" gives 20, and 20 is written as "Oracle". "Sybase Version 10" gives 31, a code the plain text
// "Sybase" does not reach because it reads as 30.
const LegacyText legacySubTypes[] = {
    {L"RYX/Pellis Version 1", 2},
    {L"RYX/Tolvane Version 3.1", 4},
    {L"RYX/Tolvane Version 3.6", 4},
    {L"RYX/Morvin Version 1", 7},
    {L"Oracle Version 7", 20},
    {L"Sybase Version 4", 30},
    {L"Sybase Version 10", 31},
    {L"Microsoft SQLServer Version 6", 40},
    {L"Brevik Version 5", 50},
};

}  // namespace

std::unique_ptr<enumTable> enumTable::instance;

enumTable* enumTable::getInstance() {
  if (instance) return instance.get();
  instance.reset(new enumTable());
  KXRC rc = instance->createRYXTable();
  if (!rc.ok()) {
    // The table is complete without the missing texts and stays; only this
    // first use reports the failure.
    rc.addContext(L"enumTable::GetInstance");
    // The record itself is the exception. enumToString and enumFromString reach the table through
    // here, so the first of them to need it can throw.
    throw rc;
  }
  return instance.get();
}

// Ends the list and the pointers into it. The next lookup reads the configuration again and can
// throw again.
void enumTable::reset() { instance.reset(); }

KXRC enumTable::createRYXTable() {
  KXRC rc;
  // A second call refills the list instead of appending to it; entry pointers held from before are
  // invalid from here on.
  list.clear();
  for (const RowTable& table : rowTables) {
    for (size_t i = 0; i < table.count; ++i) {
      const EnumRow& row = table.rows[i];
      enumTableEntry entry{static_cast<kxenum>(row.enumType), row.enumValue, row.nlsFlag,
                           kx::fromUtf8(row.enumKey), kx::fromUtf8(row.enumText), KXSTRING()};
      // Keys are cut to 20 characters for the lookup, so two keys must differ within that length
      // to get separate texts. IR_SDBTYPE_TOLVANECISC has 22 and is looked up as
      // IR_SDBTYPE_TOLVANECI, still distinct from IR_SDBTYPE_TOLVANERI.
      if (entry.nlsFlag != 0) {
        // A failed lookup leaves the text empty and its record in rc; the
        // remaining rows are still read.
        entry.nlsText = KXConfiguration::getValueString(
            KXConfiguration::CompDDD, entry.enumKey.substr(0, configNameChars), rc);
      }
      list.push_back(std::move(entry));
    }
  }
  return rc;
}

// Where a kind repeats a code, the earlier row answers: date token 31 gives "&cur_minute",
// although "&Ncur_minute" carries 31 as well. The pointer leads into the list and lasts until the
// list is rebuilt or dropped.
const enumTableEntry* enumTable::find(kxenum enumType, KXLONG ienum) const {
  for (const enumTableEntry& entry : list)
    if (entry.enumType == enumType && entry.enumValue == ienum) return &entry;
  return nullptr;
}

KXSTRING enumTable::enumToString(const kxenum enumType, const KXLONG ienum, const KXBOOL NLS) {
  const enumTableEntry* entry = getInstance()->find(enumType, ienum);
  if (!entry) return KXSTRING();
  // A row whose configured text could not be read returns its empty nlsText here; there is no
  // fallback to enumText.
  if (NLS && entry->nlsFlag == 1) return entry->nlsText;
  return entry->enumText;
}

KXLONG enumTable::enumFromString(const kxenum enumType, const KXSTRING& enumString,
                                 const KXBOOL NLS) {
  // Older subtype texts are accepted whatever NLS says, and a hit returns before the singleton is
  // needed.
  if (enumType == KXENUM_SDBTYPE) {
    for (const LegacyText& legacy : legacySubTypes)
      if (enumString == legacy.text) return legacy.code;
  }
  // The kind has to be compared first because kinds share texts: "RYX Family" is 18 as a subtype
  // and 1 as a database type. Within a kind the first row wins, so "RYX NT" gives 11 and not 17.
  for (const enumTableEntry& entry : getInstance()->list) {
    if (entry.enumType != enumType) continue;
    // Each row is compared with the text enumToString would return for it under the same NLS
    // setting, so writer and reader must agree on that setting.
    if (!NLS) {
      if (entry.enumText == enumString) return entry.enumValue;
    } else if (entry.nlsFlag == 0) {
      if (entry.enumText == enumString) return entry.enumValue;
    } else if (entry.nlsFlag == 1) {
      if (entry.nlsText == enumString) return entry.enumValue;
    }
  }
  // No row has a negative code, while 0 is a real one ("JOIN", "NOT SET"), so callers must test
  // for -1 and not for zero.
  return -1;
}
