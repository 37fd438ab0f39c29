// A mutex of the operating-system layer: unnamed (one process) or named
// (shared by every process that opens the same name).
#pragma once

#include "runtime/KXRC.h"

class KXabsMutexSemaphore {
 public:
  enum : int32_t { NotCreated = 0, Created = 1, CreateFailed = 2 };

  explicit KXabsMutexSemaphore(const KXSTRING& mutexName) : name(mutexName) {}
  virtual ~KXabsMutexSemaphore() = default;
  KXabsMutexSemaphore(const KXabsMutexSemaphore&) = delete;
  KXabsMutexSemaphore& operator=(const KXabsMutexSemaphore&) = delete;

  // The calling thread owns the mutex on success; the owner may acquire it
  // again, and each Acquire is matched by one Release on the same thread.
  virtual KXRC Acquire() { return KXRC(); }
  virtual KXRC Release() { return KXRC(); }

  KXSTRING name;  // empty: unnamed
  int32_t state = NotCreated;
};
