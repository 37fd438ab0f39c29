// Seeing that a thread is blocked, instead of sleeping and hoping that it
// has got there: the kernel shows in /proc/<pid>/task/<tid>/syscall which
// system call a thread sits in and with which arguments. A thread that
// waits on a mutex or an event of the operating-system layer sits in futex
// (202 on x86-64) with the address of the word it waits on as the first
// argument.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace zeltest {

// The kernel's id of the calling thread.
inline pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// True when thread `tid` of process `pid` sits in system call `number`
// with `first` as its first argument.
inline bool blockedIn(pid_t pid, pid_t tid, long number, std::uintptr_t first) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall");
  long seen = -1;
  std::string argument;
  if (!(in >> seen >> argument)) return false;  // "running", or the thread is gone
  return seen == number && std::stoull(argument, nullptr, 16) == first;
}

// Looks until the thread sits in that call, giving the processor away
// between looks (no sleep); false when that has not happened within `limit`.
inline bool waitUntilIn(pid_t pid, pid_t tid, long number, std::uintptr_t first,
                        std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!blockedIn(pid, tid, number, first)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A thread of process `pid` (this one by default) blocked in a futex wait
// on `word`, an address in that process: waiting on a mutex or an event.
inline bool waitUntilBlocked(pid_t pid, pid_t tid, const void* word) {
  return waitUntilIn(pid, tid, SYS_futex, reinterpret_cast<std::uintptr_t>(word));
}
inline bool waitUntilBlocked(pid_t tid, const void* word) {
  return waitUntilBlocked(::getpid(), tid, word);
}

// A thread of this process blocked in a read of `fd`.
inline bool waitUntilReading(pid_t tid, int fd) {
  return waitUntilIn(::getpid(), tid, SYS_read, static_cast<std::uintptr_t>(fd));
}

// Runs `call` on a thread of its own: true when it returned without
// waiting for the other end of the FIFO `fifo` (the kernel's
// wait_for_partner). A thread seen waiting there is let go by opening the
// FIFO for reading until it returns, and the answer is false.
inline bool returnsWithoutWaitingOn(const std::string& fifo, const std::function<void()>& call) {
  std::atomic<pid_t> tid{0};
  std::atomic<bool> done{false};
  std::thread t([&] {
    tid = currentThreadId();
    call();
    done = true;
  });
  bool waited = false;
  int reader = -1;
  while (!done) {
    if (!waited && tid != 0) {
      std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/wchan");
      std::string where;
      if (in >> where && where == "wait_for_partner") {
        waited = true;
        reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      }
    }
    std::this_thread::yield();
  }
  t.join();
  if (reader >= 0) ::close(reader);
  return !waited;
}

}  // namespace zeltest
