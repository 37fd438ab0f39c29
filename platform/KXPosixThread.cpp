/*
 * Runs a routine on a detached POSIX thread and lets the starting object wait for it or cancel it.
 * Both sides hold a reference to one Shared record, whose mutex and condition variable carry the
 * news between them: the thread reports its kernel id when it begins and sets the finished flag
 * when the routine ends. StartThread has to succeed before the other two operations find a record
 * to work on; until then they return 9009.
 */
#include "platform/KXPosixThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>

#include "runtime/KXSocket.h"
#include "runtime/KXTrace.h"

// The lock guards running, finished and id. The routine and its argument are written before the
// thread is created and only read afterwards, so they need no lock.
struct KXPosixThread::Shared {
  std::mutex lock;
  std::condition_variable changed;
  KXThreadRoutine routine = nullptr;
  void* argument = nullptr;
  bool running = false;   // the thread has taken over the record
  bool finished = false;  // the routine has ended (returned or cancelled)
  uint32_t id = 0;
};

namespace {

using Shared = KXPosixThread::Shared;

// Marks the end of the routine, also when the thread is cancelled.
struct FinishMark {
  Shared& shared;
  ~FinishMark() {
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.finished = true;
    shared.changed.notify_all();
  }
};

void* threadMain(void* p) {
  // Takes over the reference that StartThread put on the heap, so the record outlives the
  // KXPosixThread object if that goes first.
  std::shared_ptr<Shared> shared(std::move(*static_cast<std::shared_ptr<Shared>*>(p)));
  delete static_cast<std::shared_ptr<Shared>*>(p);
  {
    std::lock_guard<std::mutex> hold(shared->lock);
    shared->id = static_cast<uint32_t>(::syscall(SYS_gettid));
    shared->running = true;
    shared->changed.notify_all();
  }
  // Declared after the shared pointer and so destroyed before it: the record still exists when the
  // mark locks it.
  FinishMark mark{*shared};
  shared->routine(shared->argument);
  return nullptr;
}

}  // namespace

KXPosixThread::KXPosixThread(KXThreadRoutine routine, void* argument)
    : KXabsThread(routine, argument) {}

KXRC KXPosixThread::failure(int32_t code, int32_t native, int32_t kind,
                            const wchar_t* method) const {
  KXRC rc(code, native, kind);
  rc.method = method;
  rc.source = kx::maskedCommandLine();
  KXSocket socket;
  KXSTRING host;
  (void)socket.GetHostName(host);
  rc.hostName = host;
  return rc;
}

KXRC KXPosixThread::StartThread() {
  kx::TraceScope trace(L"KXPosixThread::StartThread()");
  if (shared_) {
    if (kx::tracing()) kx::traceLine(L" Thread already created.");
    return failure(9008, 0, KXRC::KindNone, L"KXPosixThread::StartThread");
  }
  auto shared = std::make_shared<Shared>();
  shared->routine = startRoutine;
  shared->argument = startArgument;
  // pthread_create passes a single raw pointer, so the thread's reference travels in a heap
  // object. The thread deletes it; if no thread came about, the error branch below does.
  auto* handOver = new (std::nothrow) std::shared_ptr<Shared>(shared);
  int err = handOver ? 0 : ENOMEM;
  pthread_attr_t attr;
  if (err == 0) err = pthread_attr_init(&attr);
  if (err == 0) {
    err = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (err == 0) err = pthread_create(&threadHandle, &attr, threadMain, handOver);
    pthread_attr_destroy(&attr);
  }
  if (err != 0) {
    delete handOver;
    if (kx::tracing()) kx::traceValue(L" Failed to create thread; rc = ", err);
    return failure(9006, err, KXRC::KindOS, L"KXPosixThread::StartThread");
  }
  // Learn the thread's id before handing the object back.
  std::unique_lock<std::mutex> hold(shared->lock);
  // The predicate covers a thread that reported before this wait began, as well as spurious
  // wake-ups.
  shared->changed.wait(hold, [&] { return shared->running; });
  threadId = shared->id;
  hold.unlock();
  // Set only after success, so a failed start leaves the object free to try again.
  shared_ = std::move(shared);
  if (kx::tracing()) kx::traceValue(L"Thread started with ID = ", threadId);
  return KXRC();
}

KXRC KXPosixThread::TerminateThread() {
  kx::TraceScope trace(L"KXPosixThread::TerminateThread()");
  if (!shared_) {
    if (kx::tracing()) kx::traceLine(L" Thread not created; rc = ");
    return failure(9009, 0, KXRC::KindNone, L"KXPosixThread::TerminateThread");
  }
  {
    // While the routine has not ended the thread exists, so it can be
    // cancelled; once ended, there is nothing left to stop.
    std::lock_guard<std::mutex> hold(shared_->lock);
    // The thread needs this same lock to set finished, so it cannot end between the test and the
    // cancel. The handle of a detached thread must not be used once the thread has ended.
    if (!shared_->finished) {
      int err = pthread_cancel(threadHandle);
      if (err != 0) {
        if (kx::tracing()) kx::traceValue(L" Failed to terminate thread; rc = ", err);
        return failure(9007, err, KXRC::KindOS, L"KXPosixThread::TerminateThread");
      }
    }
  }
  if (kx::tracing()) kx::traceValue(L"Thread Terminated, ID = ", threadId);
  // Does not wait for the cancelled thread, which keeps the record alive through its own
  // reference. The object can start a thread again at once.
  shared_.reset();
  threadHandle = pthread_t{};
  return KXRC();
}

KXRC KXPosixThread::WaitForTermination(uint32_t milliseconds) {
  kx::TraceScope trace(L"KXPosixThread::WaitForTermination(uint32_t)");
  if (!shared_) {
    if (kx::tracing()) kx::traceLine(L" Thread not created. ");
    return failure(9009, 0, KXRC::KindNone, L"KXPosixThread::WaitForTermination");
  }
  if (kx::tracing()) kx::traceValue(L"Waiting to terminate thread, ID = ", threadId);
  std::unique_lock<std::mutex> hold(shared_->lock);
  auto ended = [&] { return shared_->finished; };
  // The finished flag is tested before any waiting, so 0 milliseconds returns at once and a
  // routine that has already ended causes no delay.
  if (milliseconds == KXWaitForever)
    shared_->changed.wait(hold, ended);
  else
    shared_->changed.wait_for(hold, std::chrono::milliseconds(milliseconds), ended);
  return KXRC();
}

KXPosixThreadControl::KXPosixThreadControl(kx::Pause pause)
    : pause_(pause ? std::move(pause) : kx::Pause(kx::pauseFor)) {}

KXRC KXPosixThreadControl::Sleep(uint32_t milliseconds) {
  kx::TraceScope trace(L"KXPosixThreadControl::Sleep(uint32_t)");
  pause_(milliseconds);
  return KXRC();
}
