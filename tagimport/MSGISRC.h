// Message numbers of the import-sources area, texts in msg/import-sources.po.
// The import of tables, columns, keys and their side files.
#pragma once

#include "runtime/KXTypes.h"

// A side file is named but no length is given.
inline constexpr KXINT kSideFileNoLength = 13254;
// A side file is named but its length is not above 0.
inline constexpr KXINT kSideFileZeroLength = 13255;
// A side file's length is given but no file is named.
inline constexpr KXINT kSideFileNotNamed = 13256;
// A side file holds other than the bytes announced.
inline constexpr KXINT kSideFileWrongLength = 13257;
// A side file's announced length is beyond what the control database keeps
// of a statement or value (tokens: the parameter, its value, the limit).
inline constexpr KXINT kSideFileTooLong = 13278;
// A column's NAME is not its COLUMNS key's name (tokens: the key, the NAME).
inline constexpr KXINT kColumnNameNotKey = 13288;
// A column's COLUMNS key is empty (token: the key).
inline constexpr KXINT kColumnWithoutName = 13289;
// A table's NAME is not OWNER.TABLES of its key (tokens: the key, the NAME).
inline constexpr KXINT kTableNameNotKey = 13297;
// A key towards the same table with other key maps, or none.
inline constexpr KXINT kForeignKeyConflict = 13702;
// A foreign key linked to no stored primary key.
inline constexpr KXINT kForeignKeyNoPrimary = 13703;
// A foreign key whose name a differing stored key of its table holds.
inline constexpr KXINT kForeignKeyNameTaken = 13704;
