/*
 * Puts the calling thread to sleep through the C++ standard library.
 */
#include "runtime/KXWait.h"

#include <chrono>
#include <thread>

namespace kx {

void pauseFor(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace kx
