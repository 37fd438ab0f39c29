// The built-in enumerations: numeric codes as the metadata classes hold them
// and the texts under which the class tables store them.
#pragma once

#include <memory>
#include <vector>

#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"

// The kind of enumeration.
enum kxenum : int32_t {
  KXENUM_SDBTYPE = 0,      // database subtypes (sdbType)
  KXENUM_DBTYPE = 1,       // database types (dbaseType)
  KXENUM_FILETYPE = 2,     // file formats of a file resource
  KXENUM_CREATETYPE = 3,   // how a table came to be (createType)
  KXENUM_DATETOKEN = 4,    // date tokens
  KXENUM_ATTLINKTYPE = 5,  // attribute-link kinds (attLinkType)
  KXENUM_OSTYPE = 6,       // agent-site operating systems (ostype)
  KXENUM_FREQUENCY = 7,    // schedule frequencies
  KXENUM_PARMTYPE = 8,     // parameter data types (parmType)
};

// Code types of the enumerations. They are plain codes: a class stores any
// code it is given and converts it to its text when the row is written.
using sdbType = KXLONG;
using dbaseType = KXLONG;
using createType = KXLONG;
using attLinkType = KXLONG;
using ostype = KXLONG;
using parmType = KXLONG;

// Database types (kind 1).
constexpr dbaseType IR_DBTYPE_RYX_FAMILY = 1;
constexpr dbaseType IR_DBTYPE_ORACLE = 20;
constexpr dbaseType IR_DBTYPE_SYBASE = 30;
constexpr dbaseType IR_DBTYPE_MICROSOFT = 40;
constexpr dbaseType IR_DBTYPE_BREVIK = 50;
constexpr dbaseType IR_DBTYPE_GENERIC = 60;
constexpr dbaseType IR_DBTYPE_FLATFILE = 70;
constexpr dbaseType IR_DBTYPE_PLOD = 80;
constexpr dbaseType IR_DBTYPE_TYB = 90;
constexpr dbaseType IR_DBTYPE_SAP = 100;
constexpr dbaseType IR_DBTYPE_WEB = 110;

// Database subtypes (kind 0). Where two codes share a text (1 and 2, 6 and 7,
// 11 and 17, 30 and 31) the name goes to the first; the generic ODBC subtype
// is IR_DBTYPE_GENERIC (60).
constexpr sdbType IR_SDBTYPE_PELLIS = 1;
constexpr sdbType IR_SDBTYPE_OSQ7K = 3;
constexpr sdbType IR_SDBTYPE_TOLVANECISC = 4;
constexpr sdbType IR_SDBTYPE_TOLVANERISC = 5;
constexpr sdbType IR_SDBTYPE_DARRO = 6;
constexpr sdbType IR_SDBTYPE_HPUX = 8;
constexpr sdbType IR_SDBTYPE_SUN = 9;
constexpr sdbType IR_SDBTYPE_NT = 11;
constexpr sdbType IR_SDBTYPE_SABREL = 12;
constexpr sdbType IR_SDBTYPE_SCO = 14;
constexpr sdbType IR_SDBTYPE_HURNE = 15;
constexpr sdbType IR_SDBTYPE_WENDIX = 16;
constexpr sdbType IR_SDBTYPE_RYXFAMILY = 18;
constexpr sdbType IR_SDBTYPE_ZENDRA = 19;
constexpr sdbType IR_SDBTYPE_ORACLE = 20;
constexpr sdbType IR_SDBTYPE_SYBASE = 30;
constexpr sdbType IR_SDBTYPE_MICROSOFT = 40;
constexpr sdbType IR_SDBTYPE_BREVIK = 50;
constexpr sdbType IR_SDBTYPE_FFLOCAL = 70;
constexpr sdbType IR_SDBTYPE_FFREMOTE = 71;
constexpr sdbType IR_SDBTYPE_PLOD = 80;
constexpr sdbType IR_SDBTYPE_TYB = 90;
constexpr sdbType IR_SDBTYPE_LINUX = 100;
constexpr sdbType IR_SDBTYPE_BRINDOR = 101;
constexpr sdbType IR_SDBTYPE_SAP = 110;
constexpr sdbType IR_SDBTYPE_WEB = 120;

// File formats (kind 2).
constexpr KXLONG DR_NOT_SET = 0;
constexpr KXLONG DR_COMMA_SEPARATED = 1;
constexpr KXLONG DR_FIXED_FORMAT = 2;
constexpr KXLONG DR_TAB_DELIMITED = 3;
constexpr KXLONG DR_CHAR_DELIMITED = 4;

// Creation types (kind 3).
constexpr createType DR_MANUAL = 1;
constexpr createType DR_IMPORTDDL = 2;
constexpr createType DR_IMPORTFENNICK = 3;
constexpr createType DR_WAREHOUSE = 4;

// One row of the enumerations as the program holds it.
struct enumTableEntry {
  kxenum enumType;
  KXLONG enumValue;
  KXLONG nlsFlag;
  KXSTRING enumKey;
  KXSTRING enumText;
  KXSTRING nlsText;  // the configured national-language text of an NLS row

  // Rows are the same row when kind and code agree.
  bool operator==(const enumTableEntry& other) const {
    return enumType == other.enumType && enumValue == other.enumValue;
  }
  bool operator!=(const enumTableEntry& other) const { return !(*this == other); }
};

class enumTable {
 public:
  // The singleton, built on first use. Throws the failure of the first build
  // (a national-language text missing from the configuration); the table
  // stays and later calls return it.
  static enumTable* getInstance();

  static KXSTRING enumToString(const kxenum enumType, const KXLONG ienum, const KXBOOL NLS);
  // -1 when the kind has no such text.
  static KXLONG enumFromString(const kxenum enumType, const KXSTRING& enumString,
                               const KXBOOL NLS);

  // Drops the singleton so that the next use builds it again from the
  // configuration as it is then (tests that switch control databases).
  static void reset();

  KXRC createRYXTable();

  const std::vector<enumTableEntry>& entries() const { return list; }

  ~enumTable() = default;
  enumTable(const enumTable&) = delete;
  enumTable& operator=(const enumTable&) = delete;

  // The configuration holds value names of at most this many characters;
  // a key is looked up under its first so many characters.
  static constexpr size_t configNameChars = 20;

 private:
  enumTable() = default;
  const enumTableEntry* find(kxenum enumType, KXLONG ienum) const;

  std::vector<enumTableEntry> list;  // kinds 1, 0, 2 .. 8, rows in table order
  static std::unique_ptr<enumTable> instance;
};
