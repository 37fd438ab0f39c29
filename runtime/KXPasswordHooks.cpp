#include "runtime/KXPasswordHooks.h"

KXRC encodePasswordValue(int32_t& /*length*/, uint8_t* /*buffer*/) { return KXRC(); }

KXRC decodePasswordValue(int32_t& /*length*/, uint8_t* /*buffer*/) { return KXRC(); }
