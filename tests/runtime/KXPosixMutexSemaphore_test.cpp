#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BlockedThreads.h"

#include "platform/KXPosixFactory.h"
#include "platform/KXPosixMutexSemaphore.h"
#include "platform/KXPosixNamedObject.h"
#include "runtime/KXabsFactory.h"

namespace {

std::unique_ptr<KXabsMutexSemaphore> makeMutex(const KXSTRING& name) {
  return std::unique_ptr<KXabsMutexSemaphore>(
      KXabsFactory::getInstance()->CreateMutexSemaphore(name));
}

KXSTRING uniqueMutexName(const char* what) {
  return L"zeltest-" + kx::fromUtf8(std::string(what)) + L"-" + std::to_wstring(::getpid());
}

bool nameExists(const KXSTRING& name) {
  return ::access(kxplat::NamedObject::pathOf(name).c_str(), F_OK) == 0;
}

// Whether a read on `fd` would find something now.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// What the child of the named-mutex test tells its parent after opening.
struct Opened {
  bool ok;
  const void* word;  // the mutex in the child's address space
};

// A thread that tries to acquire the mutex, and lets it go at once when it
// has got it.
class Waiter {
 public:
  explicit Waiter(KXabsMutexSemaphore& mutex)
      : thread_([this, &mutex] {
          tid_ = zeltest::currentThreadId();
          if (mutex.Acquire().ok()) {
            got_ = true;
            (void)mutex.Release();
          }
        }) {
    while (tid_.load() == 0) std::this_thread::yield();
  }
  ~Waiter() { join(); }
  pid_t tid() const { return tid_.load(); }
  bool got() const { return got_.load(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<pid_t> tid_{0};
  std::atomic<bool> got_{false};
  std::thread thread_;
};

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
  const void* word = dynamic_cast<KXPosixMutexSemaphore&>(*mutex).handle;
  ASSERT_TRUE(mutex->Acquire().ok());
  ASSERT_TRUE(mutex->Acquire().ok());

  // Another thread can neither release it nor get it while we hold it.
  KXRC foreign;
  std::thread([&] { foreign = mutex->Release(); }).join();
  EXPECT_EQ(foreign.code, 9012);
  EXPECT_EQ(foreign.nativeKind, 0);
  EXPECT_EQ(foreign.nativeCode, EPERM);
  EXPECT_EQ(foreign.method, L"KXPosixMutexSemaphore::Release");

  Waiter first(*mutex);
  ASSERT_TRUE(zeltest::waitUntilBlocked(first.tid(), word)) << "the waiter never blocked";
  EXPECT_FALSE(first.got());

  // Released once of twice: still ours, so a new waiter blocks as well.
  EXPECT_TRUE(mutex->Release().ok());
  Waiter second(*mutex);
  ASSERT_TRUE(zeltest::waitUntilBlocked(second.tid(), word)) << "the mutex was let go too early";
  EXPECT_FALSE(first.got());
  EXPECT_FALSE(second.got());

  // The second release lets both waiters have it, one after the other.
  EXPECT_TRUE(mutex->Release().ok());
  first.join();
  second.join();
  EXPECT_TRUE(first.got());
  EXPECT_TRUE(second.got());
}

TEST(KXPosixMutexSemaphore, CreateOnCreatedMutexKeepsHandle) {
  KXPosixMutexSemaphore mutex(L"");
  pthread_mutex_t* before = mutex.handle;
  ASSERT_NE(before, nullptr);
  EXPECT_TRUE(mutex.Create().ok());
  EXPECT_EQ(mutex.handle, before);
}

TEST(KXPosixMutexSemaphore, NamedMutexIsSharedWithAnotherProcess) {
  const KXSTRING name = uniqueMutexName("mutex");
  auto mine = makeMutex(name);
  ASSERT_EQ(mine->state, 1);
  ASSERT_TRUE(nameExists(name));
  const void* myWord = dynamic_cast<KXPosixMutexSemaphore&>(*mine).handle;

  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_TRUE(mine->Acquire().ok());

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens the mutex by name and tells where its copy lives; it
    // must wait until the parent releases it, then hold it until told to
    // let go.
    KXPosixMutexSemaphore theirs(name);
    Opened opened{theirs.state == 1, theirs.handle};
    if (::write(toParent[1], &opened, sizeof opened) != sizeof opened) ::_exit(2);
    if (!theirs.Acquire().ok()) ::_exit(3);
    char c = 'a';
    if (::write(toParent[1], &c, 1) != 1) ::_exit(2);
    if (::read(toChild[0], &c, 1) != 1) ::_exit(2);
    if (!theirs.Release().ok()) ::_exit(4);
    theirs.~KXPosixMutexSemaphore();
    ::_exit(0);
  }
  Opened opened{};
  ASSERT_EQ(::read(toParent[0], &opened, sizeof opened), static_cast<ssize_t>(sizeof opened));
  EXPECT_TRUE(opened.ok);
  // The child is blocked on the mutex while we hold it, and has not got it.
  ASSERT_TRUE(zeltest::waitUntilBlocked(child, child, opened.word))
      << "the child never blocked on the mutex";
  EXPECT_FALSE(readable(toParent[0]));
  ASSERT_TRUE(mine->Release().ok());
  char c = 0;
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  EXPECT_EQ(c, 'a');  // the child holds it now

  // While the child holds it, another thread of ours blocks on it.
  Waiter waiter(*mine);
  ASSERT_TRUE(zeltest::waitUntilBlocked(waiter.tid(), myWord))
      << "our thread never blocked on the mutex the child holds";
  EXPECT_FALSE(waiter.got());
  c = 'r';
  ASSERT_EQ(::write(toChild[1], &c, 1), 1);
  waiter.join();
  EXPECT_TRUE(waiter.got());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);

  // The last holder's close removes the name.
  mine.reset();
  EXPECT_FALSE(nameExists(name));
}

TEST(KXPosixMutexSemaphore, OwnerDeathFreesNamedMutex) {
  const KXSTRING name = uniqueMutexName("abandoned");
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
  // creation gives up after four tries three seconds apart, and does not
  // wait after the last one. The pause only counts here.
  const KXSTRING name = uniqueMutexName("otherkind");
  kxplat::NamedObject other;
  ASSERT_EQ(other.open(name, kxplat::NamedObject::Event, 64, nullptr), 0);

  std::vector<uint32_t> pauses;
  KXPosixMutexSemaphore mutex(name, [&](uint32_t ms) { pauses.push_back(ms); });
  EXPECT_EQ(mutex.state, 2);
  EXPECT_EQ(mutex.handle, nullptr);
  EXPECT_EQ(pauses, (std::vector<uint32_t>{3000, 3000, 3000}));

  pauses.clear();
  KXRC created = mutex.Create();
  EXPECT_EQ(pauses, (std::vector<uint32_t>{3000, 3000, 3000}));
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

TEST(KXPosixMutexSemaphore, NameFreedBetweenTriesIsTakenOnTheNextTry) {
  // The object of another kind goes away during the second pause: the
  // third try creates the mutex, and nothing waits after it.
  const KXSTRING name = uniqueMutexName("freed");
  auto other = std::make_unique<kxplat::NamedObject>();
  ASSERT_EQ(other->open(name, kxplat::NamedObject::Event, 64, nullptr), 0);

  int pauses = 0;
  KXPosixMutexSemaphore mutex(name, [&](uint32_t ms) {
    EXPECT_EQ(ms, 3000u);
    if (++pauses == 2) other.reset();
  });
  EXPECT_EQ(pauses, 2);  // tries 1 and 2 failed, try 3 succeeded
  EXPECT_EQ(mutex.state, 1);
  ASSERT_NE(mutex.handle, nullptr);
  EXPECT_TRUE(mutex.Acquire().ok());
  EXPECT_TRUE(mutex.Release().ok());
}

TEST(KXPosixMutexSemaphore, UnnamedAndFreeNamesNeverPause) {
  int pauses = 0;
  auto count = [&](uint32_t) { ++pauses; };
  KXPosixMutexSemaphore unnamed(L"", count);
  KXPosixMutexSemaphore named(uniqueMutexName("free"), count);
  EXPECT_EQ(unnamed.state, 1);
  EXPECT_EQ(named.state, 1);
  EXPECT_EQ(pauses, 0);
}
