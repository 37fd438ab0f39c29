#include "runtime/KXabsFactory.h"

#include <mutex>
#include <new>

#include "platform/KXPosixFactory.h"

KXabsFactory* KXabsFactory::instance = nullptr;

KXabsFactory* KXabsFactory::getInstance() {
  // The database layer may open connections from several threads in tests,
  // so the first call is guarded although the programs make it on one thread.
  static std::mutex guard;
  std::lock_guard<std::mutex> hold(guard);
  if (!instance) instance = new (std::nothrow) KXPosixFactory();
  return instance;
}
