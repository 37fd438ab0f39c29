// The sanitizer build keeps the asserts of internal invariants on, whatever
// its build type's flags say.
#include <gtest/gtest.h>

#include <cassert>

namespace {

TEST(SanitizerBuild, KeepsAsserts) {
#ifdef ZEL_SANITIZE_BUILD
#ifdef NDEBUG
  ADD_FAILURE() << "NDEBUG is defined in the sanitizer build";
#else
  EXPECT_DEATH(assert(false), "");
#endif
#else
  GTEST_SKIP() << "not the sanitizer build";
#endif
}

}  // namespace
