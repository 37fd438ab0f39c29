#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>

#include "platform/KXPosixFactory.h"
#include "platform/KXPosixMutexSemaphore.h"
#include "platform/KXPosixNamedObject.h"
#include "runtime/KXabsFactory.h"

namespace {

std::unique_ptr<KXabsMutexSemaphore> makeMutex(const KXSTRING& name) {
  return std::unique_ptr<KXabsMutexSemaphore>(
      KXabsFactory::getInstance()->CreateMutexSemaphore(name));
}

KXSTRING uniqueName(const char* what) {
  return L"zeltest-" + kx::fromUtf8(std::string(what)) + L"-" + std::to_wstring(::getpid());
}

bool nameExists(const KXSTRING& name) {
  return ::access(kxplat::NamedObject::pathOf(name).c_str(), F_OK) == 0;
}

}  // namespace

TEST(KXabsFactory, SingletonIsThePosixFactory) {
  KXabsFactory* first = KXabsFactory::getInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, KXabsFactory::getInstance());
  EXPECT_NE(dynamic_cast<KXPosixFactory*>(first), nullptr);
}

TEST(KXabsFactory, AbstractObjectsDoNothing) {
  KXabsFactory base;
  EXPECT_EQ(base.CreateProcess(L"a", L"", L"", 0), nullptr);
  EXPECT_EQ(base.CreateThread(nullptr, nullptr), nullptr);
  EXPECT_EQ(base.CreateMutexSemaphore(L""), nullptr);
  EXPECT_EQ(base.CreateEventSemaphore(L""), nullptr);
  EXPECT_EQ(base.CreateThreadControl(), nullptr);
  KXabsMutexSemaphore mutex(L"x");
  EXPECT_TRUE(mutex.Acquire().ok());
  EXPECT_TRUE(mutex.Release().ok());
}

TEST(KXPosixMutexSemaphore, UnnamedIsRecursiveForItsOwner) {
  auto mutex = makeMutex(L"");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(mutex->state, 1);
  ASSERT_TRUE(mutex->Acquire().ok());
  ASSERT_TRUE(mutex->Acquire().ok());

  // Another thread can neither release it nor get it while we hold it.
  KXRC foreign;
  std::thread([&] { foreign = mutex->Release(); }).join();
  EXPECT_EQ(foreign.code, 9012);
  EXPECT_EQ(foreign.nativeKind, 0);
  EXPECT_EQ(foreign.nativeCode, EPERM);
  EXPECT_EQ(foreign.method, L"KXPosixMutexSemaphore::Release");

  std::atomic<bool> got{false};
  std::thread waiter([&] {
    if (mutex->Acquire().ok()) {
      got = true;
      mutex->Release();
    }
  });
  EXPECT_TRUE(mutex->Release().ok());
  EXPECT_FALSE(got.load());  // still held once
  EXPECT_TRUE(mutex->Release().ok());
  waiter.join();
  EXPECT_TRUE(got.load());
}

TEST(KXPosixMutexSemaphore, CreateOnCreatedMutexKeepsHandle) {
  KXPosixMutexSemaphore mutex(L"");
  pthread_mutex_t* before = mutex.handle;
  ASSERT_NE(before, nullptr);
  EXPECT_TRUE(mutex.Create().ok());
  EXPECT_EQ(mutex.handle, before);
}

TEST(KXPosixMutexSemaphore, NamedMutexIsSharedWithAnotherProcess) {
  const KXSTRING name = uniqueName("mutex");
  auto mine = makeMutex(name);
  ASSERT_EQ(mine->state, 1);
  ASSERT_TRUE(nameExists(name));

  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_TRUE(mine->Acquire().ok());

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens the mutex by name; it must wait until the parent
    // releases it, then hold it until told to let go.
    KXPosixMutexSemaphore theirs(name);
    char c = theirs.state == 1 ? 'o' : 'f';
    if (::write(toParent[1], &c, 1) != 1) ::_exit(2);
    if (!theirs.Acquire().ok()) ::_exit(3);
    c = 'a';
    if (::write(toParent[1], &c, 1) != 1) ::_exit(2);
    if (::read(toChild[0], &c, 1) != 1) ::_exit(2);
    if (!theirs.Release().ok()) ::_exit(4);
    theirs.~KXPosixMutexSemaphore();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  EXPECT_EQ(c, 'o');
  ASSERT_TRUE(mine->Release().ok());
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  EXPECT_EQ(c, 'a');  // the child holds it now

  // While the child holds it, another thread of ours cannot take it.
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    if (mine->Acquire().ok()) {
      got = true;
      mine->Release();
    }
  });
  EXPECT_FALSE(got.load());
  c = 'r';
  ASSERT_EQ(::write(toChild[1], &c, 1), 1);
  waiter.join();
  EXPECT_TRUE(got.load());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The last holder's close removes the name.
  mine.reset();
  EXPECT_FALSE(nameExists(name));
}

TEST(KXPosixMutexSemaphore, OwnerDeathFreesNamedMutex) {
  const KXSTRING name = uniqueName("abandoned");
  auto mine = makeMutex(name);
  ASSERT_EQ(mine->state, 1);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    KXPosixMutexSemaphore theirs(name);
    ::_exit(theirs.Acquire().ok() ? 0 : 1);  // ends while holding it
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(mine->Acquire().ok());
  EXPECT_TRUE(mine->Release().ok());
}

TEST(KXPosixMutexSemaphore, NameOfAnotherKindFailsAfterFourTries) {
  // A name held by an object of another kind cannot become a mutex; the
  // creation gives up after four tries three seconds apart.
  const KXSTRING name = uniqueName("otherkind");
  kxplat::NamedObject other;
  ASSERT_EQ(other.open(name, kxplat::NamedObject::Event, 64, nullptr), 0);

  KXPosixMutexSemaphore mutex(name);
  EXPECT_EQ(mutex.state, 2);
  EXPECT_EQ(mutex.handle, nullptr);
  KXRC created = mutex.Create();
  EXPECT_EQ(created.code, 9014);
  EXPECT_EQ(created.nativeKind, 0);
  EXPECT_EQ(created.nativeCode, EEXIST);
  EXPECT_EQ(created.method, L"KXPosixMutexSemaphore::Create");
  KXRC acquired = mutex.Acquire();
  EXPECT_EQ(acquired.code, 9015);
  EXPECT_EQ(acquired.nativeKind, 3);
  EXPECT_EQ(acquired.nativeCode, 0);
  EXPECT_EQ(acquired.method, L"KXPosixMutexSemaphore::Acquire");
  EXPECT_EQ(mutex.Release().code, 9012);
}
