// Both programs mark their feedback file as not ended before anything else:
// an earlier run's ":RC.0/0" never stands for a run that was killed at its
// start, whose command line was too short, or that found no message text
// file. Each program's tests run these cases with its own command line.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LimitedChild.h"
#include "support/TempInstallation.h"
#include "support/db/ControlDb.h"

namespace zeltest {

inline std::string feedbackRc(const std::string& path) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(":RC.", 0) == 0) return line.substr(4);
  return "(none)";
}

inline void writeOldSuccess(const std::string& path) {
  std::ofstream(path, std::ios::trunc) << ":FILE.old.tag\n:LOG.old.log\n:RC.0/0\n";
}

// `program` with `run` as its arguments (a whole command line, feedback=
// among them, which names `fb`); `messages` the message text file's text.
inline void expectRunStartMarks(const std::string& program, const std::vector<std::string>& run,
                                const std::string& fb, const std::string& messages) {
  TempInstallation inst;
  inst.writeFile("etc/odbc.ini", "");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool messageFile;
    bool kxspath;
    const char* rc;  // the start of the feedback file's return code
  };
  const std::vector<Case> cases = {
      // Too short to be a run's: feedback= is found wherever it stands.
      {"two arguments", {run[0], "feedback=" + fb}, true, true, "13265/"},
      {"feedback before the password", {run[0], run[1], "feedback=" + fb}, true, true, "13265/"},
      {"no message file", run, false, true, "13269/"},
      {"no KXSPATH", run, true, false, "13269/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(inst.path("bin/prvoxolv.str"));
    if (c.messageFile) inst.writeFile("bin/prvoxolv.str", messages);
    writeOldSuccess(fb);
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    if (!c.kxspath) argv.insert(argv.begin(), {"/usr/bin/env", "-u", "KXSPATH"});
    std::string out;
    EXPECT_EQ(runCommand(argv, {"ODBCINI=" + inst.path("etc/odbc.ini")}, out), 1) << out;
    EXPECT_EQ(feedbackRc(fb).rfind(c.rc, 0), 0u) << feedbackRc(fb) << "\n" << out;
  }

  // Killed while it opens its message text file (a pipe that nobody writes
  // yet): the feedback file already says that the run has not ended.
  std::filesystem::remove(inst.path("bin/prvoxolv.str"));
  ASSERT_EQ(::mkfifo(inst.path("bin/prvoxolv.str").c_str(), 0600), 0);
  writeOldSuccess(fb);
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), run.begin(), run.end());
  RunningChild child(argv, {"ODBCINI=" + inst.path("etc/odbc.ini")}, inst.path("out.txt"));
  // An open for writing succeeds once the program has opened the pipe for
  // reading, where it then waits.
  int fd = -1;
  while (fd < 0 && !child.ended()) {
    fd = ::open(inst.path("bin/prvoxolv.str").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) std::this_thread::yield();
  }
  ASSERT_GE(fd, 0) << "the program ended before it read its message texts";
  EXPECT_EQ(feedbackRc(fb), "13260/0");
  ::kill(child.pid(), SIGKILL);
  ::close(fd);
  EXPECT_EQ(child.wait(), 128 + SIGKILL);
  EXPECT_EQ(feedbackRc(fb), "13260/0");
}

}  // namespace zeltest
