/*
 * Translates column type names between a database's native names and ODBC names by scanning one
 * list of mapping rows. The list is copied from the static tables when the singleton is first
 * used, and the conversions only read it. Both directions turn the subtype code into its stored
 * text through enumTable and share one search, which stops at the first matching row. Towards
 * native, the name found is then adjusted by the column length: widened for one group of subtypes,
 * refused when too long for another.
 */
#include "metadata/framework/DataTypeConversion.h"

#include "metadata/framework/DataTypeConversionRows.h"

std::unique_ptr<DataTypeConversion> DataTypeConversion::instance;

DataTypeConversion* DataTypeConversion::getInstance() {
  if (instance) return instance.get();
  instance.reset(new DataTypeConversion());
  KXRC rc = instance->createRYXTable();
  if (!rc.ok()) {
    rc.addContext(L"DataTypeConversion::GetInstance");
    throw rc;
  }
  return instance.get();
}

// Pointers from getInstance and references from entries end with the object, so none may be kept
// across this call.
void DataTypeConversion::reset() { instance.reset(); }

DataTypeConversion::~DataTypeConversion() = default;

KXRC DataTypeConversion::createRYXTable() {
  // Clearing first lets a repeated call rebuild the list instead of doubling it. Rows keep table
  // order, which is their precedence in find.
  list.clear();
  for (size_t t = 0; t < dataTypeConversionTableCount; ++t) {
    const DataTypeConversionTable& table = dataTypeConversionTables[t];
    for (size_t i = 0; i < table.count; ++i) {
      const DataTypeConversionRow& row = table.rows[i];
      DataTypeConversionEntry entry{kx::fromUtf8(row.dataBase), kx::fromUtf8(row.nativeType),
                                    kx::fromUtf8(row.odbcType), {}};
      for (size_t n = 0; n < entry.numbers.size(); ++n) entry.numbers[n] = row.numbers[n];
      list.push_back(std::move(entry));
    }
  }
  return KXRC();
}

const DataTypeConversionEntry* DataTypeConversion::find(const KXSTRING& dataBase,
                                                        const KXSTRING& nativeType,
                                                        const KXSTRING& odbcType,
                                                        KXLONG odbcToNativeOnly) const {
  for (const DataTypeConversionEntry& entry : list) {
    if (entry.dataBase != dataBase) continue;
    // The flag belongs to the native alternative alone: a row with odbcToNativeOnly 1 is passed
    // over in a search by native name with flag 0, yet is still found by its ODBC name.
    if ((entry.nativeType == nativeType && entry.odbcToNativeOnly() == odbcToNativeOnly) ||
        entry.odbcType == odbcType)
      return &entry;
  }
  return nullptr;
}

KXSTRING DataTypeConversion::convertToODBC(const KXSTRING& inputNativeType,
                                           const sdbType nativeDataBase) {
  const KXSTRING dataBase = enumTable::enumToString(KXENUM_SDBTYPE, nativeDataBase, 0);
  // The key's ODBC type is empty: rows serving only ODBC to native never match.
  const DataTypeConversionEntry* entry = find(dataBase, inputNativeType, KXSTRING(), 0);
  return entry ? entry->odbcType : KXSTRING();
}

namespace {

bool isRyxWidened(sdbType t) {
  switch (t) {
    case 1: case 6: case 8: case 9: case 11: case 13: case 14: case 15: case 16: case 17:
    case 18: case 19: case 100: case 101:
      return true;
    default:
      return false;
  }
}

// Character and graphic types that the RYX family widens by the length.
KXSTRING widenRyx(const KXSTRING& n, KXLONG len, KXBOOL isText) {
  const bool isChar = n == L"CHAR";
  const bool isVarchar = n == L"VARCHAR";
  const bool anyChar = isChar || isVarchar || n == L"LONG VARCHAR";
  const bool isGraphic = n == L"GRAPHIC";
  const bool isVargraphic = n == L"VARGRAPHIC";
  // The tests look at the name as mapped, so one call makes the whole jump: CHAR of 5000 gives
  // LONG VARCHAR directly, and CHAR of 254 stays CHAR. From 32701 on, isText picks CLOB for 1 and
  // BLOB for 0.
  if (isChar && len >= 255 && len <= 4000) return L"VARCHAR";
  if (isChar && len >= 4001 && len <= 32700) return L"LONG VARCHAR";
  if (anyChar && len >= 32701 && isText == 1) return L"CLOB";
  if (anyChar && len >= 32701 && isText == 0) return L"BLOB";
  if (isVarchar && len >= 4001 && len <= 32700) return L"LONG VARCHAR";
  if (isGraphic && len >= 128 && len <= 2000) return L"VARGRAPHIC";
  if ((isGraphic || isVargraphic) && len >= 2001 && len <= 16350) return L"LONG VARGRAPHIC";
  return n;
}

}  // namespace

KXSTRING DataTypeConversion::convertToNative(const KXSTRING& inputODBCType,
                                             const sdbType nativeDataBase,
                                             const KXLONG inputODBCLen,
                                             const KXBOOL inputODBCisText) {
  const KXSTRING dataBase = enumTable::enumToString(KXENUM_SDBTYPE, nativeDataBase, 0);
  // The key's native type is empty, so only the ODBC type decides and the
  // rows serving only ODBC to native take part.
  const DataTypeConversionEntry* entry = find(dataBase, KXSTRING(), inputODBCType, 0);
  if (!entry) return KXSTRING();
  KXSTRING n = entry->nativeType;
  if (isRyxWidened(nativeDataBase)) return widenRyx(n, inputODBCLen, inputODBCisText);
  if (nativeDataBase == 4 || nativeDataBase == 5) {
    // A refusal looks to the caller like a missing mapping. VARCHAR of 32740 passes and 32741 is
    // refused.
    if (n == L"CHAR" && inputODBCLen > 32766) return KXSTRING();
    if (n == L"VARCHAR" && inputODBCLen > 32740) return KXSTRING();
  }
  return n;
}
