// Native and ODBC data-type names of a column, each derived from the other
// for a database subtype.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/enumTable.h"
#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"

struct DataTypeConversionEntry {
  KXSTRING dataBase;  // subtype text of the subtype enumeration
  KXSTRING nativeType;
  KXSTRING odbcType;
  std::array<KXLONG, 9> numbers;  // the last is odbcToNativeOnly

  KXLONG odbcToNativeOnly() const { return numbers[8]; }
};

// A metadata object only in form: of its base it uses construction and
// destruction alone.
class DataTypeConversion : public DIRBase {
 public:
  // The singleton, built on first use.
  static DataTypeConversion* getInstance();

  // Drops the singleton; the next use builds it again (tests).
  static void reset();

  KXRC createRYXTable();

  // The ODBC type of a native type of that subtype; empty when there is none.
  KXSTRING convertToODBC(const KXSTRING& inputNativeType, const sdbType nativeDataBase);
  // The native type of an ODBC type for a column of that length, widened for
  // the RYX family; empty when there is none.
  KXSTRING convertToNative(const KXSTRING& inputODBCType, const sdbType nativeDataBase,
                           const KXLONG inputODBCLen, const KXBOOL inputODBCisText);

  const std::vector<DataTypeConversionEntry>& entries() const { return list; }

  ~DataTypeConversion() override;
  DataTypeConversion(const DataTypeConversion&) = delete;
  DataTypeConversion& operator=(const DataTypeConversion&) = delete;

 private:
  DataTypeConversion() = default;

  // First entry matching the key: same database, and either the same native
  // type and odbcToNativeOnly flag, or the same ODBC type.
  const DataTypeConversionEntry* find(const KXSTRING& dataBase, const KXSTRING& nativeType,
                                      const KXSTRING& odbcType, KXLONG odbcToNativeOnly) const;

  std::vector<DataTypeConversionEntry> list;
  static std::unique_ptr<DataTypeConversion> instance;
};
