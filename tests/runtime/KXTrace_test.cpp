/*
 * Captures standard output around a mutex's acquire and release to check that the shared trace
 * level decides whether lines are written, and in what form.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/KXPosixMutexSemaphore.h"
#include "runtime/KXTrace.h"

TEST(KXTrace, SilentByDefaultAndWritesAboveLevelThree) {
  ASSERT_EQ(kx::traceLevel(), 0);
  KXPosixMutexSemaphore mutex(L"");
  for (int level : {0, 3}) {
    kx::setTraceLevel(level);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(mutex.Acquire().ok());
    EXPECT_TRUE(mutex.Release().ok());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << level;
  }
  kx::setTraceLevel(4);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(mutex.Acquire().ok());
  kx::traceValue(L"\tlabel", 42);
  EXPECT_TRUE(mutex.Release().ok());
  std::string out = testing::internal::GetCapturedStdout();
  // The level outlives this test: left at 4, later tests in the process would trace too.
  kx::setTraceLevel(0);
  // Searching backwards from position 0 matches only at the very start.
  EXPECT_EQ(out.rfind("comnt: ts=", 0), 0u) << out;
  EXPECT_NE(out.find(": tid="), std::string::npos);
  EXPECT_NE(out.find(": enter method KXPosixMutexSemaphore::Acquire()\n"), std::string::npos);
  EXPECT_NE(out.find(": exit method KXPosixMutexSemaphore::Acquire()\n"), std::string::npos);
  EXPECT_NE(out.find(": \tlabel\t Value : 42\n"), std::string::npos) << out;
}
