// Message numbers of the export-parts area, texts in msg/export-parts.po.
// The export of step parts.
#pragma once

#include "runtime/KXTypes.h"

// A column map that fills no column.
inline constexpr KXINT kMapWithoutColumn = 13140;
// A column map that takes a column's value but names none.
inline constexpr KXINT kMapWithoutInputColumn = 13141;
// A second column map of a step under one number (warning).
inline constexpr KXINT kMapNumberTaken = 13143;
// An attribute link that lacks its column.
inline constexpr KXINT kLinkWithoutColumn = 13142;
