/*
 * Checks the event semaphore through the objects the factory makes and through
 * KXPosixEventSemaphore directly. An event starts reset, SetSignal keeps it set until ResetSignal,
 * and Signal is a pulse that frees the threads waiting at that moment and leaves the event reset.
 * The thread test first proves through BlockedThreads.h that its waiters are blocked, since a
 * pulse sent earlier would miss them. Other tests share events with a forked child by name, take a
 * name already held by another kind of object, and call the abstract base class.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "BlockedThreads.h"

#include "platform/KXPosixEventSemaphore.h"
#include "platform/KXPosixNamedObject.h"
#include "runtime/KXabsFactory.h"

namespace {

std::unique_ptr<KXabsEventSemaphore> makeEvent(const KXSTRING& name) {
  return std::unique_ptr<KXabsEventSemaphore>(
      KXabsFactory::getInstance()->CreateEventSemaphore(name));
}

// The process id keeps test runs going on at the same time apart: "setreset" in process 4711 gives
// "zeltest-setreset-4711".
KXSTRING uniqueName(const char* what) {
  return L"zeltest-" + kx::fromUtf8(std::string(what)) + L"-" + std::to_wstring(::getpid());
}

// A timeout differs from a failed event by its result: code 9001 with native kind 3, where an
// event that could not be created answers 9018 with kind 0.
void expectTimeout(const KXRC& rc) {
  EXPECT_EQ(rc.code, 9001);
  EXPECT_EQ(rc.nativeCode, 0);
  EXPECT_EQ(rc.nativeKind, 3);
  EXPECT_EQ(rc.method, L"");
}

}  // namespace

TEST(KXPosixEventSemaphore, StartsResetAndStaysSetUntilReset) {
  for (const KXSTRING& name : {KXSTRING(), uniqueName("setreset")}) {
    auto event = makeEvent(name);
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->state, 1);
    // A wait of 0 polls the state without blocking: a timeout means reset, success means set.
    expectTimeout(event->Wait(0));
    ASSERT_TRUE(event->SetSignal().ok());
    EXPECT_TRUE(event->Wait(0).ok());
    // The wait before this one must not have used up the signal, or this one would never return.
    EXPECT_TRUE(event->Wait(KXWaitForever).ok());
    EXPECT_TRUE(event->SetSignal().ok());
    ASSERT_TRUE(event->ResetSignal().ok());
    // The one wait that runs out of time (20 ms) in these tests.
    expectTimeout(event->Wait(20));
    // A pulse with nobody waiting leaves nothing behind.
    ASSERT_TRUE(event->Signal().ok());
    expectTimeout(event->Wait(0));
    // A pulse on a set event resets it.
    ASSERT_TRUE(event->SetSignal().ok());
    ASSERT_TRUE(event->Signal().ok());
    expectTimeout(event->Wait(0));
  }
}

TEST(KXPosixEventSemaphore, PulseReleasesTheThreadsWaitingAtThatMoment) {
  // A pulse releases every thread that waits at that moment and
  // leaves the event reset, so a thread that starts waiting later is not
  // released by it.
  auto event = makeEvent(L"");
  const void* word = dynamic_cast<KXPosixEventSemaphore&>(*event).handle;
  std::mutex lock;
  std::condition_variable changed;
  int released = 0;
  auto waiter = [&](std::atomic<pid_t>& tid) {
    // The thread outlives this call, so it gets a copy of the pointer to the caller's atomic
    // instead of going through the parameter.
    std::atomic<pid_t>* slot = &tid;
    return std::thread([&, slot] {
      *slot = zeltest::currentThreadId();
      if (!event->Wait(KXWaitForever).ok()) return;
      std::lock_guard<std::mutex> hold(lock);
      // Only a successful wait is counted, so a waiter whose wait fails shows up as a missing
      // release.
      ++released;
      changed.notify_all();
    });
  };
  auto releasedCount = [&] {
    std::lock_guard<std::mutex> hold(lock);
    return released;
  };

  std::atomic<pid_t> tids[3] = {{0}, {0}, {0}};
  std::thread waiters[3];
  for (int i = 0; i < 3; ++i) waiters[i] = waiter(tids[i]);
  // Every waiter is blocked on the event before the pulse, and none is
  // through.
  for (auto& tid : tids) {
    while (tid.load() == 0) std::this_thread::yield();
    ASSERT_TRUE(zeltest::waitUntilBlocked(tid.load(), word)) << "a waiter never blocked";
  }
  EXPECT_EQ(releasedCount(), 0);

  // One pulse releases all three.
  ASSERT_TRUE(event->Signal().ok());
  {
    std::unique_lock<std::mutex> hold(lock);
    // The count is checked under the lock before sleeping, so waiters that finished before this
    // line are not missed.
    EXPECT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [&] { return released == 3; }))
        << "released by the pulse: " << released;
  }
  for (auto& t : waiters) t.join();

  // The event is reset again: a thread that starts waiting now blocks.
  expectTimeout(event->Wait(0));
  std::atomic<pid_t> lateTid{0};
  std::thread late = waiter(lateTid);
  while (lateTid.load() == 0) std::this_thread::yield();
  ASSERT_TRUE(zeltest::waitUntilBlocked(lateTid.load(), word)) << "the late waiter never blocked";
  // Still the three from the pulse: the late thread got nothing from it and needs the SetSignal
  // below, which brings the count to 4.
  EXPECT_EQ(releasedCount(), 3);
  ASSERT_TRUE(event->SetSignal().ok());
  late.join();
  EXPECT_EQ(releasedCount(), 4);
}

TEST(KXPosixEventSemaphore, NamedEventIsSharedWithAnotherProcess) {
  // Both names are made before the fork. In the child getpid() differs, so names made there would
  // not match the parent's.
  const KXSTRING toChild = uniqueName("to-child"), toParent = uniqueName("to-parent");
  auto go = makeEvent(toChild);
  auto done = makeEvent(toParent);
  ASSERT_EQ(go->state, 1);
  ASSERT_EQ(done->state, 1);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Fresh objects of the same names, as another program would make them.
    KXPosixEventSemaphore theirGo(toChild), theirDone(toParent);
    // Each exit code marks the step that failed: 2 opening, 3 waiting, 4 signalling. _exit also
    // keeps the child from running the parent's remaining tests and destructors.
    if (theirGo.state != 1 || theirDone.state != 1) ::_exit(2);
    if (!theirGo.Wait(KXWaitForever).ok()) ::_exit(3);
    if (!theirDone.SetSignal().ok()) ::_exit(4);
    ::_exit(0);
  }
  expectTimeout(done->Wait(0));  // the child waits for us first
  ASSERT_TRUE(go->SetSignal().ok());
  EXPECT_TRUE(done->Wait(KXWaitForever).ok());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(KXPosixEventSemaphore, FailedCreationRefusesSignalsButNotReset) {
  const KXSTRING name = uniqueName("evt-otherkind");
  kxplat::NamedObject other;
  // This object holds the name for the whole test, so both the constructor's attempt and the later
  // Create() meet EEXIST.
  ASSERT_EQ(other.open(name, kxplat::NamedObject::Mutex, 40, nullptr), 0);
  KXPosixEventSemaphore event(name);
  EXPECT_EQ(event.state, 2);
  KXRC created = event.Create();
  EXPECT_EQ(created.code, 9018);
  EXPECT_EQ(created.nativeCode, EEXIST);
  EXPECT_EQ(created.nativeKind, 0);
  EXPECT_EQ(created.method, L"KXPosixEventSemaphore::Create");

  // The initializers run the three calls in order. Each refusal names its own method and carries
  // native code 0, unlike the EEXIST from Create().
  struct Case {
    KXRC rc;
    const wchar_t* method;
  } cases[] = {{event.Wait(0), L"KXPosixEventSemaphore::Wait"},
               {event.Signal(), L"KXPosixEventSemaphore::Signal"},
               {event.SetSignal(), L"KXPosixEventSemaphore::SetSignal"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.rc.code, 9018) << kx::toUtf8(c.method);
    EXPECT_EQ(c.rc.nativeCode, 0);
    EXPECT_EQ(c.rc.nativeKind, 0);
    EXPECT_EQ(c.rc.method, c.method);
  }
  // Reset succeeds even though there is no created event behind the object.
  EXPECT_TRUE(event.ResetSignal().ok());
}

TEST(KXPosixEventSemaphore, AbstractEventAnswersSuccess) {
  KXabsEventSemaphore event(L"");
  EXPECT_TRUE(event.Wait(0).ok());
  EXPECT_TRUE(event.Signal().ok());
  EXPECT_TRUE(event.SetSignal().ok());
  EXPECT_TRUE(event.ResetSignal().ok());
}
