#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "BlockedThreads.h"

#include "platform/KXPosixThread.h"
#include "runtime/KXSocket.h"
#include "runtime/KXabsFactory.h"

namespace {

struct Work {
  std::atomic<int> steps{0};
  KXabsThreadControl* control = nullptr;  // the pausing routine's pauses
  int finish[2] = {-1, -1};               // the waiting routine reads until told to finish
  std::mutex lock;
  std::condition_variable changed;
  int ended = 0;  // routines that left, by return or cancellation

  Work() { EXPECT_EQ(::pipe(finish), 0); }
  ~Work() {
    for (int fd : finish) ::close(fd);
  }
  int endedCount() {
    std::lock_guard<std::mutex> hold(lock);
    return ended;
  }
  // Waits (without a sleep) until `wanted` routines have ended.
  bool waitEnded(int wanted) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(20), [&] { return ended >= wanted; });
  }
};

struct EndMark {
  Work& work;
  ~EndMark() {
    std::lock_guard<std::mutex> hold(work.lock);
    ++work.ended;
    work.changed.notify_all();
  }
};

// Counts three steps with a pause of 20 ms after each.
uint32_t pausingRoutine(void* p) {
  auto& work = *static_cast<Work*>(p);
  EndMark mark{work};
  for (int i = 0; i < 3; ++i) {
    ++work.steps;
    (void)work.control->Sleep(20);
  }
  return 7;
}

// Blocks in a read (a cancellation point) until told to finish.
uint32_t waitingRoutine(void* p) {
  auto& work = *static_cast<Work*>(p);
  EndMark mark{work};
  char c = 0;
  while (::read(work.finish[0], &c, 1) < 0 && errno == EINTR) {
  }
  return 0;
}

std::unique_ptr<KXabsThread> makeThread(KXThreadRoutine routine, Work& work) {
  return std::unique_ptr<KXabsThread>(KXabsFactory::getInstance()->CreateThread(routine, &work));
}

}  // namespace

TEST(KXPosixThread, StartedPausedAndAwaited) {
  Work work;
  std::vector<uint32_t> pauses;  // written by the thread, read after it ended
  KXPosixThreadControl control([&](uint32_t ms) { pauses.push_back(ms); });
  work.control = &control;
  auto thread = makeThread(pausingRoutine, work);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(thread->StartThread().ok());
  EXPECT_NE(dynamic_cast<KXPosixThread&>(*thread).threadId, 0u);
  ASSERT_TRUE(thread->WaitForTermination(KXWaitForever).ok());
  ASSERT_TRUE(work.waitEnded(1));
  EXPECT_EQ(work.steps.load(), 3);
  EXPECT_EQ(pauses, (std::vector<uint32_t>{20, 20, 20}));

  // A thread that ended by itself still holds its handle.
  KXRC again = thread->StartThread();
  EXPECT_EQ(again.code, 9008);
  EXPECT_EQ(again.nativeKind, 3);
  EXPECT_EQ(work.endedCount(), 1);
}

TEST(KXPosixThread, TerminatedThreadCanBeStartedAnew) {
  Work work;
  auto thread = makeThread(waitingRoutine, work);
  auto& posix = dynamic_cast<KXPosixThread&>(*thread);
  ASSERT_TRUE(thread->StartThread().ok());
  const uint32_t firstId = posix.threadId;
  // A zero wait on a running thread comes back at once, with success.
  EXPECT_TRUE(thread->WaitForTermination(0).ok());
  EXPECT_EQ(work.endedCount(), 0);

  // Cancelled in its read, the routine unwinds its stack.
  ASSERT_TRUE(zeltest::waitUntilReading(static_cast<pid_t>(firstId), work.finish[0]))
      << "the routine never got to its read";
  ASSERT_TRUE(thread->TerminateThread().ok());
  EXPECT_FALSE(posix.holdsThread());
  EXPECT_EQ(posix.threadId, firstId);
  ASSERT_TRUE(work.waitEnded(1));

  ASSERT_TRUE(thread->StartThread().ok());
  EXPECT_NE(posix.threadId, firstId);
  const char c = 'f';
  ASSERT_EQ(::write(work.finish[1], &c, 1), 1);
  ASSERT_TRUE(thread->WaitForTermination(KXWaitForever).ok());
  ASSERT_TRUE(work.waitEnded(2));
  EXPECT_EQ(work.endedCount(), 2);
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
    EXPECT_EQ(c.rc.source, kx::maskedCommandLine());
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

TEST(KXPosixThread, ControlPausesThroughItsPause) {
  std::vector<uint32_t> pauses;
  KXPosixThreadControl counted([&](uint32_t ms) { pauses.push_back(ms); });
  EXPECT_TRUE(counted.Sleep(0).ok());
  EXPECT_TRUE(counted.Sleep(1500).ok());
  EXPECT_EQ(pauses, (std::vector<uint32_t>{0, 1500}));

  // The factory's control pauses for real; a pause of nothing returns.
  std::unique_ptr<KXabsThreadControl> real(KXabsFactory::getInstance()->CreateThreadControl());
  ASSERT_NE(dynamic_cast<KXPosixThreadControl*>(real.get()), nullptr);
  EXPECT_TRUE(real->Sleep(0).ok());
}
