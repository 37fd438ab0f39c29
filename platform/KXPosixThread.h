// Threads over POSIX threads. The thread runs detached; the object keeps a
// record shared with it that says when the routine has ended, so that the
// object can wait for it, and dropping the object leaves the thread running.
#pragma once

#include <pthread.h>

#include <memory>

#include "runtime/KXWait.h"
#include "runtime/KXabsThread.h"

class KXPosixThread : public KXabsThread {
 public:
  KXPosixThread(KXThreadRoutine routine, void* argument);
  ~KXPosixThread() override = default;

  KXRC StartThread() override;
  // Cancels the thread: it ends at its next cancellation point (a sleep, a
  // wait, a blocking read), unwinding its stack on the way.
  KXRC TerminateThread() override;
  // Waits until the routine ends or the time runs out, and says neither.
  KXRC WaitForTermination(uint32_t milliseconds) override;

  struct Shared;
  // The thread; valid while `shared` is set.
  pthread_t threadHandle{};
  uint32_t threadId = 0;  // the kernel's id of the thread; 0 until started

  bool holdsThread() const { return static_cast<bool>(shared_); }

 private:
  KXRC failure(int32_t code, int32_t native, int32_t kind, const wchar_t* method) const;

  std::shared_ptr<Shared> shared_;
};

class KXPosixThreadControl : public KXabsThreadControl {
 public:
  // `pause` does the sleeping (a test hands in one that only counts).
  explicit KXPosixThreadControl(kx::Pause pause = kx::pauseFor);
  KXRC Sleep(uint32_t milliseconds) override;

 private:
  kx::Pause pause_;
};
