#include "platform/KXPosixMutexSemaphore.h"

#include <cerrno>
#include <utility>

#include "runtime/KXTrace.h"

namespace {

int initMutex(pthread_mutex_t* m, bool shared) {
  pthread_mutexattr_t attr;
  int rc = pthread_mutexattr_init(&attr);
  if (rc != 0) return rc;
  rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (rc == 0 && shared) rc = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  if (rc == 0 && shared) rc = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  if (rc == 0) rc = pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  return rc;
}

KXRC failure(int32_t code, int32_t native, int32_t kind, const wchar_t* method) {
  KXRC rc(code, native, kind);
  rc.method = method;
  return rc;
}

}  // namespace

KXPosixMutexSemaphore::KXPosixMutexSemaphore(const KXSTRING& mutexName, kx::Pause pause)
    : KXabsMutexSemaphore(mutexName), pause_(pause ? std::move(pause) : kx::Pause(kx::pauseFor)) {
  kx::TraceScope trace(L"KXPosixMutexSemaphore::KXPosixMutexSemaphore(const KXSTRING&)");
  (void)Create();
}

KXPosixMutexSemaphore::~KXPosixMutexSemaphore() {
  if (local_) {
    int err = pthread_mutex_destroy(local_.get());
    // A mutex still held by its owner goes away with the object, as a
    // closed handle would.
    if (err != 0 && err != EBUSY) kx::reportLine("Error closing mutex semaphore handle");
  }
  // A named mutex stays in its shared block for the other holders; closing
  // the block removes it with the last one.
  shared_.close();
  handle = nullptr;
}

KXRC KXPosixMutexSemaphore::Create() {
  kx::TraceScope trace(L"KXPosixMutexSemaphore::Create()");
  if (state == Created) return KXRC();
  int err = 0;
  if (name.empty()) {
    auto m = std::make_unique<pthread_mutex_t>();
    err = initMutex(m.get(), false);
    if (err == 0) {
      local_ = std::move(m);
      handle = local_.get();
    }
  } else {
    // A name may be taken for a moment (or for good, by an object of
    // another kind): four tries, three seconds apart. Unlike the original,
    // which paused after the last try too (12 s for a name that never
    // comes free), nothing waits once the last try has failed: 9 s.
    for (int i = 0; i < kTries; ++i) {
      if (kx::tracing()) kx::traceValue(L"\tCreate attempt iteration nbr = ", i);
      err = shared_.open(name, kxplat::NamedObject::Mutex, sizeof(pthread_mutex_t),
                         [](void* p) { return initMutex(static_cast<pthread_mutex_t*>(p), true); });
      if (err == 0) {
        handle = static_cast<pthread_mutex_t*>(shared_.payload());
        if (kx::tracing()) kx::traceValue(L"\tOn try number ", i);
        break;
      }
      if (kx::tracing()) kx::traceValue(L" Semaphore was busy! On try nbr ", i);
      if (i + 1 < kTries) pause_(kRetryPause);
    }
  }
  if (handle) {
    state = Created;
    return KXRC();
  }
  state = CreateFailed;
  if (kx::tracing()) kx::traceValue(L"\tFailed to create mutex, rc = ", err);
  return failure(9014, err, KXRC::KindOS, L"KXPosixMutexSemaphore::Create");
}

KXRC KXPosixMutexSemaphore::Acquire() {
  kx::TraceScope trace(L"KXPosixMutexSemaphore::Acquire()");
  if (state != Created) {
    if (kx::tracing()) kx::traceLine(L"Acquire -> Mutext not created.");
    return failure(9015, 0, KXRC::KindNone, L"KXPosixMutexSemaphore::Acquire");
  }
  int err = pthread_mutex_lock(handle);
  if (err == EOWNERDEAD) {
    // The owner ended without releasing: the mutex is ours now.
    pthread_mutex_consistent(handle);
    err = 0;
  }
  if (err != 0) {
    if (kx::tracing()) kx::traceValue(L"\tFailed to acquire mutex, rc = ", err);
    return failure(9010, err, KXRC::KindOS, L"KXPosixMutexSemaphore::Acquire");
  }
  return KXRC();
}

KXRC KXPosixMutexSemaphore::Release() {
  kx::TraceScope trace(L"KXPosixMutexSemaphore::Release()");
  int err = handle ? pthread_mutex_unlock(handle) : EBADF;
  if (err != 0) {
    if (kx::tracing()) kx::traceValue(L"\tFailed to release mutex, rc = ", err);
    return failure(9012, err, KXRC::KindOS, L"KXPosixMutexSemaphore::Release");
  }
  // A released mutex is a created one. Written only when it was not: the
  // mutex is already let go here, and a waiter's Acquire reads `state`.
  if (state != Created) state = Created;
  return KXRC();
}
