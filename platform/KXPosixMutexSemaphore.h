// Mutexes over POSIX threads: an unnamed mutex lives in this process, a
// named one in a shared block (robust, so that the death of its owner
// frees it for the next waiter). Both are recursive for their owner.
#pragma once

#include <pthread.h>

#include <memory>

#include "platform/KXPosixNamedObject.h"
#include "runtime/KXWait.h"
#include "runtime/KXabsMutexSemaphore.h"

class KXPosixMutexSemaphore : public KXabsMutexSemaphore {
 public:
  // How long Create waits between two tries on a name that is taken.
  static constexpr uint32_t kRetryPause = 3000;  // milliseconds
  static constexpr int kTries = 4;

  // `pause` is the wait between two tries of Create on a named mutex (a
  // test hands in one that only counts).
  explicit KXPosixMutexSemaphore(const KXSTRING& mutexName, kx::Pause pause = kx::pauseFor);
  ~KXPosixMutexSemaphore() override;

  KXRC Acquire() override;
  KXRC Release() override;
  virtual KXRC Create();

  // The mutex; null until created.
  pthread_mutex_t* handle = nullptr;

 private:
  kx::Pause pause_;
  std::unique_ptr<pthread_mutex_t> local_;
  kxplat::NamedObject shared_;
};
