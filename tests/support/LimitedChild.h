// A program run as a child process under conditions a test cannot make
// otherwise without touching the program: a full disk and a signal that
// arrives at a known point.
#pragma once

#include <string>
#include <vector>

namespace zeltest {

struct ChildConditions {
  // Files the child writes cannot grow beyond this many bytes (ulimit -f):
  // a write past it raises SIGXFSZ, at its default action, and fails
  // (EFBIG) where the program ignores the signal. -1: no limit.
  long long fileSizeLimit = -1;
  // A signal that waits, blocked, when the program starts; it arrives as
  // soon as the program unblocks it. 0: none.
  int pendingSignal = 0;
  // The child is ended (SIGALRM) after this many seconds: a bound for a run
  // that ends at once unless a check is missing, so that such a test fails
  // instead of holding the test process. 0: none.
  unsigned timeLimit = 0;
  // Standard output and error go to a pipe that nobody reads any more (a
  // console that went away, `| true`): every write to them fails (EPIPE,
  // and SIGPIPE unless the program ignores it). Nothing is collected.
  bool outputClosed = false;
  // A signal the child starts with ignored, as nohup starts a program with
  // SIGHUP ignored. 0: none.
  int ignoredSignal = 0;
};

// Runs argv[0] with the current environment plus `extraEnv` under
// `conditions`, with SIGINT, SIGTERM and SIGHUP at their default action as for a
// program started from a terminal (a test run in the background has SIGINT
// ignored); standard output and error are collected into `output`.
// Returns the exit status, or 128 + the signal that ended the child.
int runUnder(const ChildConditions& conditions, const std::vector<std::string>& argv,
             const std::vector<std::string>& extraEnv, std::string& output);

// A child process left running: its standard output and error go to
// `outputFile`.
class RunningChild {
 public:
  RunningChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
               const std::string& outputFile);
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  int pid() const { return pid_; }
  // True once the child has ended (its status is then kept for wait()).
  bool ended();
  // The exit status, or 128 + the signal that ended the child.
  int wait();

 private:
  int pid_ = -1;
  bool done_ = false;
  int status_ = 0;
};

}  // namespace zeltest
