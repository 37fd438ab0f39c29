/*
 * Runs programs by fork and execve, so that the child can change its own descriptors, signals and
 * limits between the two calls. runUnder blocks until the child has ended, while RunningChild
 * leaves it running until ended(), wait() or the destructor reaps it. The string vectors are built
 * before the fork, so the child only makes system calls before execve. Status 126 comes from a
 * child whose file size limit or output file failed, 127 from one whose execve failed.
 */
#include "LimitedChild.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "SetupCommand.h"


namespace zeltest {

// The argument and environment vectors of execve, built before fork.
struct ExecVectors {
  ExecVectors(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
      : envStrings(childEnvironment(extraEnv)), args(argv) {
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    for (std::string& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);
  }
  // The pointers in envp and argp lead into these strings, so neither vector may change after
  // construction, and a copied object would still point into the first one's strings.
  std::vector<std::string> envStrings;
  std::vector<std::string> args;
  std::vector<char*> envp;
  std::vector<char*> argp;
};

int runUnder(const ChildConditions& conditions, const std::vector<std::string>& argv,
             const std::vector<std::string>& extraEnv, std::string& output) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) throw std::runtime_error("pipe failed");
  // Closed before the child starts, so that its first write fails.
  if (conditions.outputClosed) ::close(pipeFd[0]);
  ExecVectors exec(argv, extraEnv);
  std::vector<char*>& envp = exec.envp;
  std::vector<char*>& argp = exec.argp;

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(pipeFd[1], 1);
    ::dup2(pipeFd[1], 2);
    if (!conditions.outputClosed) ::close(pipeFd[0]);
    ::close(pipeFd[1]);
    // As from a terminal: a test run in the background has SIGINT ignored.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    // Comes after the resets above, which would otherwise undo it for SIGHUP or SIGINT. An ignored
    // signal stays ignored through execve.
    if (conditions.ignoredSignal != 0) ::signal(conditions.ignoredSignal, SIG_IGN);
    if (conditions.fileSizeLimit >= 0) {
      // As `ulimit -f` leaves it: the signal of an over-long write at its
      // default action, which ends a program that does not ignore it.
      ::signal(SIGXFSZ, SIG_DFL);
      // Soft and hard limit are the same, so an unprivileged program cannot raise its own limit
      // again. 0 is a real limit here, and only negative values mean none.
      const rlimit limit{static_cast<rlim_t>(conditions.fileSizeLimit),
                         static_cast<rlim_t>(conditions.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (conditions.pendingSignal != 0) {
      // The signal is blocked before it is raised; at a default action that ends the process, it
      // would otherwise end the child before execve.
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, conditions.pendingSignal);
      ::sigprocmask(SIG_BLOCK, &set, nullptr);
      ::raise(conditions.pendingSignal);  // stays pending through exec
    }
    if (conditions.timeLimit != 0) {
      ::signal(SIGALRM, SIG_DFL);
      ::alarm(conditions.timeLimit);  // goes on through exec
    }
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipeFd[1]);
  int status = 0;
  if (conditions.outputClosed) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    status = zeltest::readOutputAndWait(pipeFd[0], pid, output);
  }
  // An exit with 3 gives 3, and an end by SIGKILL (9) gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Returns right after the fork, so a failed open or execve throws nothing here and shows only as
// 126 or 127 from wait().
RunningChild::RunningChild(const std::vector<std::string>& argv,
                           const std::vector<std::string>& extraEnv,
                           const std::string& outputFile) {
  ExecVectors exec(argv, extraEnv);
  std::vector<char*>& envp = exec.envp;
  std::vector<char*>& argp = exec.argp;
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  pid_ = pid;
}

// Kills only a child not yet reaped, because the number of a reaped one may already belong to
// another process. The wait after the kill leaves no zombie.
RunningChild::~RunningChild() {
  if (!ended()) {
    ::kill(pid_, SIGKILL);
    (void)wait();
  }
}

bool RunningChild::ended() {
  if (done_) return true;
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child runs; that and an error both count as not ended.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  done_ = true;
  status_ = status;
  return true;
}

int RunningChild::wait() {
  // A child can be reaped only once, so later calls answer from the kept status_.
  if (!done_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    done_ = true;
    status_ = status;
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

}  // namespace zeltest
