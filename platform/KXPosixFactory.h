// The operating-system factory over POSIX.
#pragma once

#include "runtime/KXabsFactory.h"

// Callers work through KXabsFactory and receive raw pointers to abstract types. A new kind of
// object needs its override here and its allocation in the source file.
class KXPosixFactory : public KXabsFactory {
 public:
  KXabsProcess* CreateProcess(const KXSTRING& name, const KXSTRING& directory,
                              const KXSTRING& parameters, KXBOOL newConsole) override;
  KXabsThread* CreateThread(KXThreadRoutine routine, void* argument) override;
  KXabsMutexSemaphore* CreateMutexSemaphore(const KXSTRING& name) override;
  KXabsEventSemaphore* CreateEventSemaphore(const KXSTRING& name) override;
  KXabsThreadControl* CreateThreadControl() override;
};
