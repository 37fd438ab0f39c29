// Ctrl-C (SIGINT), SIGTERM and SIGHUP (a closed terminal) end a run as a
// failure: the handler only notes the signal, and the run looks at the
// note where it can stop
// cleanly (between tagsets, between objects), so that it still leaves
// what a failure leaves (rollback, log footer, feedback file). A run that
// waits on the server meanwhile has its statement cancelled
// (KXOdbcStopWatch) and ends the same way.
#pragma once

#include <string>

namespace kx {

// Installs the handler for SIGINT, SIGTERM and SIGHUP and unblocks them,
// so that a signal already waiting is noted at once. A signal that was ignored
// when the program started (a background job) stays ignored. After the
// first signal its default action is back: a second one ends the process
// at once, should the run not reach a point where it can stop.
void catchStopSignals();

// Ignores SIGPIPE: a write to a console that went away (a closed pipe)
// fails, and the run goes on to its end; its log and feedback file are its
// record. Ignores SIGXFSZ too: a write past the file-size limit (ulimit -f)
// fails (EFBIG) as on a full disk, and the run tells it as it tells that,
// instead of dying without a word. Called first thing, before anything is
// written.
void outliveTheConsole();

// The signal noted, or 0.
int stopSignal();

// The read end of a pipe that gets a byte for each stop signal noted, or
// -1 before catchStopSignals: a thread that watches a run waiting inside
// a call (a statement the server holds) polls it.
int stopSignalDescriptor();

// "SIGINT (Ctrl-C)", "SIGTERM", "SIGHUP (the terminal was closed)", or
// "signal N".
std::string stopSignalName(int signal);

}  // namespace kx
