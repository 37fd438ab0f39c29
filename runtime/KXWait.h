// Time-out value of the wait operations that waits without limit, and the
// pause of the calling thread that the operating-system layer's retries and
// its thread control use.
#pragma once

#include <cstdint>
#include <functional>

constexpr uint32_t KXWaitForever = 0xFFFFFFFFu;

namespace kx {

// Pauses the calling thread for `milliseconds`. An object that pauses takes
// one of these at construction, so that a test can hand it one that only
// counts and returns at once.
using Pause = std::function<void(uint32_t milliseconds)>;

// The real pause: sleeps the whole time (an interrupted sleep goes on for
// the rest) and is a cancellation point of the thread.
void pauseFor(uint32_t milliseconds);

}  // namespace kx
