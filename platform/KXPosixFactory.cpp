/*
 * Creates the POSIX implementation behind each abstract runtime type. Nothing here keeps the
 * pointers, so ownership passes to the caller, and a null result means the object's memory could
 * not be allocated. The semaphore constructors also create the underlying object; if that fails
 * the caller still gets a non-null semaphore, whose state tells.
 */
#include "platform/KXPosixFactory.h"

#include <new>

#include "platform/KXPosixEventSemaphore.h"
#include "platform/KXPosixMutexSemaphore.h"
#include "platform/KXPosixProcess.h"
#include "platform/KXPosixThread.h"

KXabsProcess* KXPosixFactory::CreateProcess(const KXSTRING& name, const KXSTRING& directory,
                                            const KXSTRING& parameters, KXBOOL newConsole) {
  return new (std::nothrow) KXPosixProcess(name, directory, parameters, newConsole);
}

KXabsThread* KXPosixFactory::CreateThread(KXThreadRoutine routine, void* argument) {
  return new (std::nothrow) KXPosixThread(routine, argument);
}

KXabsMutexSemaphore* KXPosixFactory::CreateMutexSemaphore(const KXSTRING& name) {
  // For a name that stays taken, the constructor retries and can block for about nine seconds.
  return new (std::nothrow) KXPosixMutexSemaphore(name);
}

KXabsEventSemaphore* KXPosixFactory::CreateEventSemaphore(const KXSTRING& name) {
  return new (std::nothrow) KXPosixEventSemaphore(name);
}

KXabsThreadControl* KXPosixFactory::CreateThreadControl() {
  return new (std::nothrow) KXPosixThreadControl();
}
