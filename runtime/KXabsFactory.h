// The operating-system layer: one process-wide factory creates processes,
// threads, mutexes, events and thread control. Every object it returns
// belongs to the caller, who deletes it.
#pragma once

#include "runtime/KXabsEventSemaphore.h"
#include "runtime/KXabsMutexSemaphore.h"
#include "runtime/KXabsProcess.h"
#include "runtime/KXabsThread.h"

class KXabsFactory {
 public:
  KXabsFactory() = default;
  virtual ~KXabsFactory() = default;
  KXabsFactory(const KXabsFactory&) = delete;
  KXabsFactory& operator=(const KXabsFactory&) = delete;

  // The singleton (a KXPosixFactory); null only when it could not be allocated.
  static KXabsFactory* getInstance();

  virtual KXabsProcess* CreateProcess(const KXSTRING& /*name*/, const KXSTRING& /*directory*/,
                                      const KXSTRING& /*parameters*/, KXBOOL /*newConsole*/) {
    return nullptr;
  }
  virtual KXabsThread* CreateThread(KXThreadRoutine /*routine*/, void* /*argument*/) {
    return nullptr;
  }
  virtual KXabsMutexSemaphore* CreateMutexSemaphore(const KXSTRING& /*name*/) { return nullptr; }
  virtual KXabsEventSemaphore* CreateEventSemaphore(const KXSTRING& /*name*/) { return nullptr; }
  virtual KXabsThreadControl* CreateThreadControl() { return nullptr; }

 private:
  static KXabsFactory* instance;
};
