// Message numbers of the import-programs area, texts in msg/import-programs.po.
// The import of programs.
#pragma once

#include "runtime/KXTypes.h"

// No program type of the number PGMTYPE gives.
inline constexpr KXINT kNoProgramType = 13235;
// A program instance linked to a parameter before a step stored it (tokens: the instance's and
// the parameter's keys).
inline constexpr KXINT kInstanceNotStoredYet = 13327;
