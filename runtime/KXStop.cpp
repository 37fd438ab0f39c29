#include "runtime/KXStop.h"

#include <csignal>
#include <cstring>

namespace {

volatile std::sig_atomic_t noted = 0;

extern "C" void noteStop(int signal) { noted = signal; }

void catchOne(int signal) {
  struct sigaction old;
  std::memset(&old, 0, sizeof old);
  if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = &noteStop;
  sigemptyset(&action.sa_mask);
  // Interrupted calls go on: the run stops at its own points, not inside
  // a driver call.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  (void)::sigaction(signal, &action, nullptr);
}

}  // namespace

namespace kx {

void catchStopSignals() {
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
