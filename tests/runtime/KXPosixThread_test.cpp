#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/KXPosixThread.h"
#include "runtime/KXSocket.h"
#include "runtime/KXabsFactory.h"

namespace {

struct Work {
  std::atomic<int> steps{0};
  std::atomic<bool> finish{false};
  std::atomic<int> ended{0};  // routines that left, by return or cancellation
};

struct EndMark {
  Work& work;
  ~EndMark() { ++work.ended; }
};

// Counts three steps with a pause between them.
uint32_t pausingRoutine(void* p) {
  auto& work = *static_cast<Work*>(p);
  EndMark mark{work};
  std::unique_ptr<KXabsThreadControl> control(KXabsFactory::getInstance()->CreateThreadControl());
  for (int i = 0; i < 3; ++i) {
    ++work.steps;
    control->Sleep(20);
  }
  return 7;
}

// Pauses until told to finish.
uint32_t waitingRoutine(void* p) {
  auto& work = *static_cast<Work*>(p);
  EndMark mark{work};
  std::unique_ptr<KXabsThreadControl> control(KXabsFactory::getInstance()->CreateThreadControl());
  while (!work.finish.load()) control->Sleep(5);
  return 0;
}

void waitUntil(const std::atomic<int>& value, int wanted) {
  while (value.load() < wanted) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::unique_ptr<KXabsThread> makeThread(KXThreadRoutine routine, Work& work) {
  return std::unique_ptr<KXabsThread>(KXabsFactory::getInstance()->CreateThread(routine, &work));
}

}  // namespace

TEST(KXPosixThread, StartedPausedAndAwaited) {
  Work work;
  auto thread = makeThread(pausingRoutine, work);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(thread->StartThread().ok());
  EXPECT_NE(dynamic_cast<KXPosixThread&>(*thread).threadId, 0u);
  ASSERT_TRUE(thread->WaitForTermination(KXWaitForever).ok());
  EXPECT_EQ(work.steps.load(), 3);
  EXPECT_EQ(work.ended.load(), 1);

  // A thread that ended by itself still holds its handle.
  KXRC again = thread->StartThread();
  EXPECT_EQ(again.code, 9008);
  EXPECT_EQ(again.nativeKind, 3);
  EXPECT_EQ(work.ended.load(), 1);
}

TEST(KXPosixThread, TerminatedThreadCanBeStartedAnew) {
  Work work;
  auto thread = makeThread(waitingRoutine, work);
  auto& posix = dynamic_cast<KXPosixThread&>(*thread);
  ASSERT_TRUE(thread->StartThread().ok());
  const uint32_t firstId = posix.threadId;
  // A zero wait on a running thread comes back at once, with success.
  EXPECT_TRUE(thread->WaitForTermination(0).ok());
  EXPECT_EQ(work.ended.load(), 0);

  ASSERT_TRUE(thread->TerminateThread().ok());
  EXPECT_FALSE(posix.holdsThread());
  EXPECT_EQ(posix.threadId, firstId);
  waitUntil(work.ended, 1);  // cancelled in its pause, unwinding its stack

  ASSERT_TRUE(thread->StartThread().ok());
  EXPECT_NE(posix.threadId, firstId);
  work.finish = true;
  ASSERT_TRUE(thread->WaitForTermination(KXWaitForever).ok());
  EXPECT_EQ(work.ended.load(), 2);
  // Terminating a thread whose routine has already ended only lets go of it.
  EXPECT_TRUE(thread->TerminateThread().ok());
}

TEST(KXPosixThread, OperationsInTheWrongStateCarryHostAndCommandLine) {
  Work work;
  KXPosixThread thread(waitingRoutine, &work);
  KXSTRING host;
  KXSocket socket;
  ASSERT_TRUE(socket.GetHostName(host).ok());
  struct Case {
    KXRC rc;
    const wchar_t* method;
  } cases[] = {{thread.TerminateThread(), L"KXPosixThread::TerminateThread"},
               {thread.WaitForTermination(0), L"KXPosixThread::WaitForTermination"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.rc.code, 9009);
    EXPECT_EQ(c.rc.nativeCode, 0);
    EXPECT_EQ(c.rc.nativeKind, 3);
    EXPECT_EQ(c.rc.method, c.method);
    EXPECT_EQ(c.rc.source, kx::commandLine());
    EXPECT_EQ(c.rc.hostName, host);
  }
}

TEST(KXPosixThread, AbstractThreadAndControlAnswerSuccess) {
  KXabsThread thread(nullptr, nullptr);
  EXPECT_TRUE(thread.StartThread().ok());
  EXPECT_TRUE(thread.TerminateThread().ok());
  EXPECT_TRUE(thread.WaitForTermination(0).ok());
  KXabsThreadControl control;
  EXPECT_TRUE(control.Sleep(1).ok());
}
