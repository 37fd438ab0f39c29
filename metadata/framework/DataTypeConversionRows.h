// The static rows of the built-in type mappings (DataTypeConversionRows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

struct DataTypeConversionRow {
  const char* dataBase;  // subtype text as the subtype enumeration gives it
  const char* nativeType;
  const char* odbcType;
  // Eight numbers describing the type (read by nothing), then odbcToNativeOnly.
  int32_t numbers[9];
};

struct DataTypeConversionTable {
  const DataTypeConversionRow* rows;
  size_t count;
};

extern const DataTypeConversionTable dataTypeConversionTables[];
extern const size_t dataTypeConversionTableCount;
