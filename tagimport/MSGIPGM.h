// Message numbers of the import-programs area, texts in msg/import-programs.po.
// The import of programs.
#pragma once

#include "runtime/KXTypes.h"

// No program type of the number PGMTYPE gives.
inline constexpr KXINT kNoProgramType = 13235;
