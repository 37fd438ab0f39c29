// Manual-reset events over a futex word: bit 0 is the signalled flag, the
// bits above count every signal, so that a waiter knows it was released by
// a pulse or a set even when the flag has been cleared again. A named event
// keeps its word in a shared block.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/KXPosixNamedObject.h"
#include "runtime/KXabsEventSemaphore.h"

class KXPosixEventSemaphore : public KXabsEventSemaphore {
 public:
  explicit KXPosixEventSemaphore(const KXSTRING& eventName);
  ~KXPosixEventSemaphore() override = default;

  KXRC Wait(uint32_t milliseconds) override;
  KXRC Signal() override;
  KXRC SetSignal() override;
  KXRC ResetSignal() override;
  virtual KXRC Create();

  // The event word; null until created or opened.
  uint32_t* handle = nullptr;

 private:
  // Applies `next` to the word atomically and wakes every waiter.
  int update(uint32_t (*next)(uint32_t));

  std::unique_ptr<uint32_t> local_;
  kxplat::NamedObject shared_;
};
