/*
 * Implements waiting, pulsing, setting and resetting on one 32-bit word, which sits on the heap
 * for an unnamed event and in shared memory for a named one. Create points handle at that word,
 * and the other operations check state before they use it. Signal, SetSignal and ResetSignal each
 * pass a pure function to update, which swaps the word atomically and wakes the sleepers. Wait
 * remembers the word it first saw and decides from the difference whether it was released.
 */
#include "platform/KXPosixEventSemaphore.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "runtime/KXTrace.h"

namespace {

constexpr uint32_t kSignalled = 1;
constexpr uint32_t kCount = 2;  // one signal

uint32_t load(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }

// Waits while *word == expected, until `deadline` (CLOCK_MONOTONIC) or
// without limit when deadline is null. 0, ETIMEDOUT, EAGAIN, EINTR or another errno.
int futexWait(uint32_t* word, uint32_t expected, const timespec* deadline) {
  // The BITSET form takes an absolute deadline, so a wait repeated after EINTR does not start its
  // time afresh. The private flag is left out because waiters may be in other processes.
  long rc = ::syscall(SYS_futex, word, FUTEX_WAIT_BITSET, expected, deadline, nullptr,
                      FUTEX_BITSET_MATCH_ANY);
  return rc == 0 ? 0 : errno;
}

int futexWakeAll(uint32_t* word) {
  long rc = ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
  return rc < 0 ? errno : 0;
}

KXRC failure(int32_t code, int32_t native, int32_t kind, const wchar_t* method) {
  KXRC rc(code, native, kind);
  // A null method leaves the field as the constructor set it; Wait uses this for a timeout, which
  // is an expected outcome.
  if (method) rc.method = method;
  return rc;
}

}  // namespace

KXPosixEventSemaphore::KXPosixEventSemaphore(const KXSTRING& eventName)
    : KXabsEventSemaphore(eventName) {
  // The result of Create is dropped here, but state keeps it: after a failure Wait, Signal and
  // SetSignal return 9018.
  kx::TraceScope trace(L"KXPosixEventSemaphore::KXPosixEventSemaphore(const KXSTRING&)");
  (void)Create();
}

KXRC KXPosixEventSemaphore::Create() {
  kx::TraceScope trace(L"KXPosixEventSemaphore::Create()");
  int err = 0;
  if (name.empty()) {
    if (kx::tracing()) kx::traceLine(L"\tCreateEvent(0,True,False,0)");
    local_ = std::make_unique<uint32_t>(0);
    handle = local_.get();
  } else {
    if (kx::tracing()) kx::traceLine(L"\tCreateEvent(0,True,False,name)");
    // Runs only when the block is new, so opening an existing event keeps its flag and count.
    auto init = [](void* p) {
      *static_cast<uint32_t*>(p) = 0;  // not signalled
      return 0;
    };
    err = shared_.open(name, kxplat::NamedObject::Event, sizeof(uint32_t), init);
    if (err != 0) {
      // One we may not write to can still be waited on.
      if (kx::tracing()) kx::traceLine(L"\tOpenEvent(Synch,False,Name)");
      // If this try fails as well, err still holds the error of the first one, and that is what
      // gets reported.
      int opened = shared_.open(name, kxplat::NamedObject::Event, sizeof(uint32_t), nullptr, true);
      if (opened == 0) err = 0;
    }
    if (err == 0) handle = static_cast<uint32_t*>(shared_.payload());
  }
  if (handle) {
    state = Created;
    return KXRC();
  }
  state = CreateFailed;
  if (kx::tracing()) kx::traceValue(L"Event create failed, rc = ", err);
  return failure(9018, err, KXRC::KindOS, L"KXPosixEventSemaphore::Create");
}

KXRC KXPosixEventSemaphore::Wait(uint32_t milliseconds) {
  kx::TraceScope trace(L"KXPosixEventSemaphore::Wait(uint32_t)");
  if (state != Created) {
    if (kx::tracing()) kx::traceLine(L"Wait -> Event not created.");
    return failure(9018, 0, KXRC::KindOS, L"KXPosixEventSemaphore::Wait");
  }
  timespec deadline{};
  const bool limited = milliseconds != KXWaitForever;
  if (limited) {
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // Carries into the seconds, as the kernel refuses a tv_nsec of a full second or more. With
    // 2500 ms from 10.7 s, tv_nsec reaches 1200000000 and becomes 200000000, giving 13.2 s.
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  const uint32_t seen = load(handle);
  if (seen & kSignalled) return KXRC();
  for (;;) {
    // A wait of 0 ms never sleeps: it counts as timed out, yet the word is read once more below.
    // The same seen serves every round, because a word with no flag and an unchanged count is
    // still equal to it.
    int err = milliseconds == 0 ? ETIMEDOUT : futexWait(handle, seen, limited ? &deadline : nullptr);
    const uint32_t now = load(handle);
    // Released when the event is set or was signalled since we looked.
    if ((now & kSignalled) || (now / kCount) != (seen / kCount)) {
      if (kx::tracing()) kx::traceLine(L"\tEvent has been signaled");
      return KXRC();
    }
    if (err == ETIMEDOUT) {
      if (kx::tracing()) kx::traceLine(L"\tEvent wait time out.");
      return failure(9001, 0, KXRC::KindNone, nullptr);
    }
    if (err != 0 && err != EAGAIN && err != EINTR) {
      if (kx::tracing()) kx::traceValue(L"Event wait has failed, rc = ", err);
      return failure(9017, err, KXRC::KindOS, L"KXPosixEventSemaphore::Wait");
    }
  }
}

int KXPosixEventSemaphore::update(uint32_t (*next)(uint32_t)) {
  // A read-only mapping would fault on the write below.
  if (shared_.readOnly()) return EACCES;
  uint32_t old = load(handle);
  // A failed exchange reloads old with the current word, so next is applied again to what another
  // thread or process just wrote. next may therefore run several times and must have no side
  // effects.
  while (!__atomic_compare_exchange_n(handle, &old, next(old), false, __ATOMIC_ACQ_REL,
                                      __ATOMIC_ACQUIRE)) {
  }
  return futexWakeAll(handle);
}

KXRC KXPosixEventSemaphore::Signal() {
  kx::TraceScope trace(L"KXPosixEventSemaphore::Signal()");
  if (state != Created) {
    if (kx::tracing()) kx::traceLine(L"Signal -> Event not created");
    return failure(9018, 0, KXRC::KindOS, L"KXPosixEventSemaphore::Signal");
  }
  // A pulse: count one signal and leave the flag cleared.
  int err = update([](uint32_t v) { return (v / kCount + 1) * kCount; });
  if (err != 0) {
    if (kx::tracing()) kx::traceValue(L"Event signal has failed, rc = ", err);
    return failure(9016, err, KXRC::KindOS, L"KXPosixEventSemaphore::Signal");
  }
  return KXRC();
}

KXRC KXPosixEventSemaphore::SetSignal() {
  kx::TraceScope trace(L"KXPosixEventSemaphore::SetSignal()");
  if (state != Created) {
    if (kx::tracing()) kx::traceLine(L"SetSignal -> Event not created");
    return failure(9018, 0, KXRC::KindOS, L"KXPosixEventSemaphore::SetSignal");
  }
  int err = update([](uint32_t v) {
    // An event already set stays as it is and counts no further signal; otherwise 4 becomes 7,
    // which is count 3 with the flag.
    return (v & kSignalled) ? v : ((v / kCount + 1) * kCount) | kSignalled;
  });
  if (err != 0) {
    if (kx::tracing()) kx::traceValue(L"Event SetSignal has failed, rc = ", err);
    return failure(9021, err, KXRC::KindOS, L"KXPosixEventSemaphore::SetSignal");
  }
  return KXRC();
}

KXRC KXPosixEventSemaphore::ResetSignal() {
  kx::TraceScope trace(L"KXPosixEventSemaphore::ResetSignal()");
  // Resetting an event that was never created is no error.
  if (state != Created) return KXRC();
  // The count stays, so a waiter that slept through a set and this reset still sees that it was
  // released.
  int err = update([](uint32_t v) { return v & ~kSignalled; });
  if (err != 0) {
    if (kx::tracing()) kx::traceValue(L"Event ResetSignal has failed, rc = ", err);
    return failure(9022, err, KXRC::KindOS, L"KXPosixEventSemaphore::ResetSignal");
  }
  return KXRC();
}
