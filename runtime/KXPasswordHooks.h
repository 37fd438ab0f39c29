// Hooks that every password passes through: encodePasswordValue just before
// it is enciphered for storing, decodePasswordValue just after it is
// deciphered. Both may change count and bytes; ours leave them as they are.
#pragma once

#include <cstdint>

#include "runtime/KXRC.h"

KXRC encodePasswordValue(int32_t& length, uint8_t* buffer);
KXRC decodePasswordValue(int32_t& length, uint8_t* buffer);
