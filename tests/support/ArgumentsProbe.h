// What other users of the machine read of a running program's arguments
// (/proc/PID/cmdline, what ps shows): the program is started with a named
// pipe as the file it reads, and its arguments are read while it waits on
// that pipe, well after its start. No clock is involved: opening the pipe's
// writing end returns only once the program has opened it for reading.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zeltest {

struct ArgumentsSeen {
  bool opened = false;    // the program opened the pipe before it ended
  std::string cmdline;    // its arguments then, NUL-separated as the kernel shows them
  int exitStatus = -1;
};

// Starts `argv` (with `env` added to this process's environment); `pipePath`
// must be one of its arguments, the file it reads. The pipe is made here and
// closed without a byte written, so the program ends on an empty file.
inline ArgumentsSeen argumentsWhileReading(const std::vector<std::string>& argv,
                                           const std::vector<std::string>& env,
                                           const std::string& pipePath) {
  ArgumentsSeen seen;
  ::unlink(pipePath.c_str());
  if (::mkfifo(pipePath.c_str(), 0600) != 0) return seen;
  std::vector<std::string> args = argv;
  std::vector<char*> a;
  for (auto& s : args) a.push_back(s.data());
  a.push_back(nullptr);
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) vars.push_back(*e);
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char*> e;
  for (auto& s : vars) e.push_back(s.data());
  e.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its output goes to a file beside the pipe, not to a device.
  const std::string outPath = pipePath + ".out";
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return seen;

  // Should the program end without opening the pipe, a reader opened here
  // lets the writer's open below return.
  std::atomic<bool> ended{false};
  int status = 0;
  std::thread reaper([&] {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ended = true;
    const int fd = ::open(pipePath.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  const int writer = ::open(pipePath.c_str(), O_WRONLY);
  if (!ended) {
    seen.opened = true;
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    seen.cmdline.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (writer >= 0) ::close(writer);
  reaper.join();
  ::unlink(pipePath.c_str());
  seen.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return seen;
}

}  // namespace zeltest
