#include "runtime/KXStop.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

volatile std::sig_atomic_t noted = 0;
// The pipe a noted signal writes a byte into: [0] is read by whoever
// watches for a stop while the run waits inside a call.
int wake[2] = {-1, -1};

extern "C" void noteStop(int signal) {
  const int saved = errno;
  noted = signal;
  if (wake[1] >= 0) {
    const ssize_t written = ::write(wake[1], "s", 1);
    (void)written;  // a full pipe holds a byte already
  }
  errno = saved;
}

void catchOne(int signal) {
  struct sigaction old;
  std::memset(&old, 0, sizeof old);
  if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = &noteStop;
  sigemptyset(&action.sa_mask);
  // Interrupted calls go on: the run stops at its own points, not inside
  // a driver call; a statement the server holds is cancelled from a thread
  // of its own (KXOdbcStopWatch), woken through the pipe.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  (void)::sigaction(signal, &action, nullptr);
}

}  // namespace

namespace kx {

void catchStopSignals() {
  if (wake[0] < 0 && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
  catchOne(SIGINT);
  catchOne(SIGTERM);
  catchOne(SIGHUP);
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  (void)::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

void outliveTheConsole() {
  (void)::signal(SIGPIPE, SIG_IGN);
  (void)::signal(SIGXFSZ, SIG_IGN);
}

int stopSignal() { return noted; }

int stopSignalDescriptor() { return wake[0]; }

std::string stopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT (Ctrl-C)";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP (the terminal was closed)";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace kx
