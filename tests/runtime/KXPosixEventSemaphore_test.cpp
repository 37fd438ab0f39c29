#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/KXPosixEventSemaphore.h"
#include "platform/KXPosixNamedObject.h"
#include "runtime/KXabsFactory.h"

namespace {

std::unique_ptr<KXabsEventSemaphore> makeEvent(const KXSTRING& name) {
  return std::unique_ptr<KXabsEventSemaphore>(
      KXabsFactory::getInstance()->CreateEventSemaphore(name));
}

KXSTRING uniqueName(const char* what) {
  return L"zeltest-" + kx::fromUtf8(std::string(what)) + L"-" + std::to_wstring(::getpid());
}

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
    expectTimeout(event->Wait(0));
    ASSERT_TRUE(event->SetSignal().ok());
    EXPECT_TRUE(event->Wait(0).ok());
    EXPECT_TRUE(event->Wait(KXWaitForever).ok());
    EXPECT_TRUE(event->SetSignal().ok());
    ASSERT_TRUE(event->ResetSignal().ok());
    expectTimeout(event->Wait(20));
    // A pulse with nobody waiting leaves nothing behind.
    ASSERT_TRUE(event->Signal().ok());
    expectTimeout(event->Wait(20));
    // A pulse on a set event resets it.
    ASSERT_TRUE(event->SetSignal().ok());
    ASSERT_TRUE(event->Signal().ok());
    expectTimeout(event->Wait(0));
  }
}

TEST(KXPosixEventSemaphore, PulseReleasesEveryWaiter) {
  auto event = makeEvent(L"");
  std::atomic<int> released{0};
  std::thread waiters[3];
  for (auto& t : waiters)
    t = std::thread([&] {
      if (event->Wait(KXWaitForever).ok()) ++released;
    });
  // A waiter that is not yet waiting misses a pulse, so pulse until all are through.
  while (released.load() < 3) {
    ASSERT_TRUE(event->Signal().ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (auto& t : waiters) t.join();
  expectTimeout(event->Wait(0));
}

TEST(KXPosixEventSemaphore, NamedEventIsSharedWithAnotherProcess) {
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
    if (theirGo.state != 1 || theirDone.state != 1) ::_exit(2);
    if (!theirGo.Wait(KXWaitForever).ok()) ::_exit(3);
    if (!theirDone.SetSignal().ok()) ::_exit(4);
    ::_exit(0);
  }
  expectTimeout(done->Wait(50));  // the child waits for us first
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
  ASSERT_EQ(other.open(name, kxplat::NamedObject::Mutex, 40, nullptr), 0);
  KXPosixEventSemaphore event(name);
  EXPECT_EQ(event.state, 2);
  KXRC created = event.Create();
  EXPECT_EQ(created.code, 9018);
  EXPECT_EQ(created.nativeCode, EEXIST);
  EXPECT_EQ(created.nativeKind, 0);
  EXPECT_EQ(created.method, L"KXPosixEventSemaphore::Create");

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
  EXPECT_TRUE(event.ResetSignal().ok());
}

TEST(KXPosixEventSemaphore, AbstractEventAnswersSuccess) {
  KXabsEventSemaphore event(L"");
  EXPECT_TRUE(event.Wait(0).ok());
  EXPECT_TRUE(event.Signal().ok());
  EXPECT_TRUE(event.SetSignal().ok());
  EXPECT_TRUE(event.ResetSignal().ok());
}
