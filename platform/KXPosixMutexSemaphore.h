// Mutexes over POSIX threads: an unnamed mutex lives in this process, a
// named one in a shared block (robust, so that the death of its owner
// frees it for the next waiter). Both are recursive for their owner.
#pragma once

#include <pthread.h>

#include <memory>

#include "platform/KXPosixNamedObject.h"
#include "runtime/KXabsMutexSemaphore.h"

class KXPosixMutexSemaphore : public KXabsMutexSemaphore {
 public:
  explicit KXPosixMutexSemaphore(const KXSTRING& mutexName);
  ~KXPosixMutexSemaphore() override;

  KXRC Acquire() override;
  KXRC Release() override;
  virtual KXRC Create();

  // The mutex; null until created.
  pthread_mutex_t* handle = nullptr;

 private:
  std::unique_ptr<pthread_mutex_t> local_;
  kxplat::NamedObject shared_;
};
