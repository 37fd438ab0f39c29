// Message numbers of the steps area that the tag programs raise or compare, texts in
// msg/steps.po.
#pragma once

#include "runtime/KXTypes.h"

// A table given to a step that is not one of its process's (tokens: class, method).
inline constexpr KXINT kTableNotInProcess = 3840;
