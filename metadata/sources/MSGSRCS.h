// Message numbers of the sources area that the tag programs raise or compare, texts in
// msg/sources.po.
#pragma once

#include "runtime/KXTypes.h"

// A column's native data type that its database's subtype has no ODBC type for (token: the
// native type).
inline constexpr KXINT kNoOdbcType = 3115;
