// Message numbers of the export-steps area, texts in msg/export-steps.po.
// The export of steps.
#pragma once

#include "runtime/KXTypes.h"

// A step that belongs to no process.
inline constexpr KXINT kStepWithoutProcess = 13121;
// A process that belongs to no subject area.
inline constexpr KXINT kProcessWithoutArea = 13122;
