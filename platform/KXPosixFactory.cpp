#include "platform/KXPosixFactory.h"

#include <new>

#include "platform/KXPosixMutexSemaphore.h"

KXabsProcess* KXPosixFactory::CreateProcess(const KXSTRING&, const KXSTRING&, const KXSTRING&,
                                            KXBOOL) {
  return nullptr;
}

KXabsThread* KXPosixFactory::CreateThread(KXThreadRoutine, void*) { return nullptr; }

KXabsMutexSemaphore* KXPosixFactory::CreateMutexSemaphore(const KXSTRING& name) {
  return new (std::nothrow) KXPosixMutexSemaphore(name);
}

KXabsEventSemaphore* KXPosixFactory::CreateEventSemaphore(const KXSTRING&) { return nullptr; }

KXabsThreadControl* KXPosixFactory::CreateThreadControl() { return nullptr; }
