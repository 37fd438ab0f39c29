// Message numbers of the export-program area, texts in msg/export-program.po.
// The export program and its list file.
#pragma once

#include "runtime/KXTypes.h"

// The list file cannot be opened.
inline constexpr KXINT kListNotOpened = 13101;
// The list file is empty.
inline constexpr KXINT kListEmpty = 13102;
// The list file's first line cannot be read.
inline constexpr KXINT kListFirstLineNotRead = 13103;
// The export ended on an unexpected error.
inline constexpr KXINT kExportUnexpected = 13104;
// The list file names nothing to export.
inline constexpr KXINT kListNamesNothing = 13113;
// A list file line that holds a NUL byte.
inline constexpr KXINT kListLineWithNul = 13119;
// A list file line written like a section line that is none (warning).
inline constexpr KXINT kNoSectionLine = 13117;
// A name of the list file that is not exported: under <BV> or under a line
// that is no section (warning).
inline constexpr KXINT kListNamePassedOver = 13118;
