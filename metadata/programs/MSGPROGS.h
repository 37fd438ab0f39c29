// Message numbers of the programs area, texts in msg/programs.po.
// Agent sites, programs, users and security groups.
#pragma once

#include "runtime/KXTypes.h"

// The program has no program type.
inline constexpr KXINT kProgramWithoutType = 3784;
