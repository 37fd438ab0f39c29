// A routine run on a thread of its own, and the pause of the calling thread.
#pragma once

#include "runtime/KXRC.h"
#include "runtime/KXWait.h"

// The routine of a thread: one untyped argument, a 32-bit exit code.
using KXThreadRoutine = uint32_t (*)(void*);

class KXabsThread {
 public:
  KXabsThread(KXThreadRoutine routine, void* argument)
      : startRoutine(routine), startArgument(argument) {}
  virtual ~KXabsThread() = default;
  KXabsThread(const KXabsThread&) = delete;
  KXabsThread& operator=(const KXabsThread&) = delete;

  virtual KXRC StartThread() { return KXRC(); }
  virtual KXRC TerminateThread() { return KXRC(); }
  virtual KXRC WaitForTermination(uint32_t /*milliseconds*/) { return KXRC(); }

  KXThreadRoutine startRoutine;
  void* startArgument;
};

class KXabsThreadControl {
 public:
  KXabsThreadControl() = default;
  virtual ~KXabsThreadControl() = default;
  KXabsThreadControl(const KXabsThreadControl&) = delete;
  KXabsThreadControl& operator=(const KXabsThreadControl&) = delete;

  // Pauses the calling thread.
  virtual KXRC Sleep(uint32_t /*milliseconds*/) { return KXRC(); }
};
