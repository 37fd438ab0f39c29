// Time-out value of the wait operations that waits without limit.
#pragma once

#include <cstdint>

constexpr uint32_t KXWaitForever = 0xFFFFFFFFu;
