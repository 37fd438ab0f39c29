// A manual-reset event of the operating-system layer: unnamed (one process)
// or named (shared by every process that opens the same name).
#pragma once

#include "runtime/KXRC.h"
#include "runtime/KXWait.h"

class KXabsEventSemaphore {
 public:
  enum : int32_t { NotCreated = 0, Created = 1, CreateFailed = 2 };

  explicit KXabsEventSemaphore(const KXSTRING& eventName) : name(eventName) {}
  virtual ~KXabsEventSemaphore() = default;
  KXabsEventSemaphore(const KXabsEventSemaphore&) = delete;
  KXabsEventSemaphore& operator=(const KXabsEventSemaphore&) = delete;

  // Waits until the event is signalled; KXWaitForever waits without limit.
  virtual KXRC Wait(uint32_t /*milliseconds*/) { return KXRC(); }
  // Releases the threads that wait at this moment and leaves the event reset.
  virtual KXRC Signal() { return KXRC(); }
  // Keeps the event signalled until ResetSignal.
  virtual KXRC SetSignal() { return KXRC(); }
  virtual KXRC ResetSignal() { return KXRC(); }

  KXSTRING name;  // empty: unnamed
  int32_t state = NotCreated;
};
