// Message numbers of the step-parts area, texts in msg/step-parts.po.
// The parts of a step: schedules, column maps, source correlations and attribute links.
#pragma once

#include "runtime/KXTypes.h"

// The schedule kind takes no interval count.
inline constexpr KXINT kKindTakesNoInterval = 3700;
// The interval count lies outside the range of the schedule kind.
inline constexpr KXINT kIntervalOutOfRange = 3843;
