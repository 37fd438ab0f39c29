/*
 * Writes trace and report lines to standard output. Each line is formatted, printed and flushed
 * under one lock, so lines of different threads neither mix nor wait in the buffer. The writers
 * don't look at the level: callers test tracing() first.
 */
#include "runtime/KXTrace.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "runtime/Timestamp.h"

namespace kx {

namespace {
std::atomic<int> level{0};
std::mutex outputLock;

long threadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// Call with outputLock held: the clock is shared, and another thread's setNow could come between
// setting and reading it.
std::string stamp() {
  Timestamp& clock = Timestamp::sharedClock();
  clock.setNow();
  return toUtf8(clock.asString());
}
}  // namespace

int traceLevel() { return level.load(std::memory_order_relaxed); }
void setTraceLevel(int l) { level.store(l, std::memory_order_relaxed); }

void traceLine(const std::wstring& text) {
  std::lock_guard<std::mutex> hold(outputLock);
  std::printf("comnt: ts=%s: tid=%ld: %s\n", stamp().c_str(), threadId(), toUtf8(text).c_str());
  std::fflush(stdout);
}

void traceValue(const std::wstring& label, const std::wstring& value) {
  std::lock_guard<std::mutex> hold(outputLock);
  std::printf("comnt: ts=%s: tid=%ld/%ld: %s\t Value : %s\n", stamp().c_str(), threadId(),
              static_cast<long>(::getpid()), toUtf8(label).c_str(), toUtf8(value).c_str());
  std::fflush(stdout);
}

// Takes no lock itself, as the overload it calls locks the non-recursive outputLock.
void traceValue(const std::wstring& label, long long value) {
  traceValue(label, toWString(value));
}

void reportLine(const char* text) {
  std::lock_guard<std::mutex> hold(outputLock);
  std::printf("%s\n", text);
  std::fflush(stdout);
}

}  // namespace kx
