// The generated harnesses (layout variants, restarts after each checkpoint,
// round trips under each switch set or each damage) run every case in the
// plain build, where their faults of layout and value are found. In the sanitizer build, whose programs run several times slower,
// they look for memory faults along the same paths and take every
// kSanitizerStride-th case only, at an offset that moves from one call to
// the next, so that their calls together still reach every kind of case.
#pragma once

#include <cstddef>

namespace zeltest {

#ifdef ZEL_SANITIZE_BUILD
constexpr size_t kSanitizerStride = 4;
#else
constexpr size_t kSanitizerStride = 1;
#endif

// Whether case `index` of a harness's call `call` runs in this build.
inline bool sampled(size_t index, size_t call = 0) {
  return (index + call) % kSanitizerStride == 0;
}

}  // namespace zeltest
