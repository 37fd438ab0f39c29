/*
 * Builds the setup script's command line and runs programs with their output caught in a string.
 * setupCommand starts nothing: its caller runs the returned vector and must hand on the same
 * extraEnv, which may have gained a password. runCommand merges the environment, spawns the child
 * with both output streams on one pipe, and reaps it only after the pipe has been read to its end.
 */
#include "tests/support/SetupCommand.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <stdexcept>

extern char** environ;

namespace zeltest {

namespace {

// getenv gives null for an unset name, so unset and empty look the same to the callers.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string sourceDir() {
  const std::string fromEnv = env("ZEL_SOURCE_DIR");
  // The bare ZEL_SOURCE_DIR is a macro, used when the environment variable of that name is unset
  // or empty.
  return fromEnv.empty() ? ZEL_SOURCE_DIR : fromEnv;
}

std::string setupScript() { return sourceDir() + "/scripts/setup-controldb.sh"; }

// Reads before it waits: a child that fills the pipe would block on its write and never end. The
// caller must have closed its own copy of the write end, or the read never sees the end. Output is
// appended to what the string already holds.
int readOutputAndWait(int fd, int pid, std::string& output) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::vector<std::string> childEnvironment(const std::vector<std::string>& extraEnv) {
  // Cuts at the first "=", so "A=1=2" gives "A"; an entry without one is taken whole.
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::set<std::string> given;
  for (const std::string& extra : extraEnv) given.insert(nameOf(extra));
  std::vector<std::string> env;
  // With PATH=/a and HOME=/h inherited and PATH=/b given, the result is HOME=/h, PATH=/b.
  for (char** e = environ; *e; ++e)
    if (given.count(nameOf(*e)) == 0) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return env;
}

int runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
               std::string& output, int* signal) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> envStrings = childEnvironment(extraEnv);
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  // Spawned, not forked: a test process, above all one built with the
  // sanitizers, maps gigabytes that a fork would copy the page tables of,
  // only for the child to drop them at once.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
  ::posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
  ::posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  ::posix_spawn_file_actions_addclose(&actions, pipeFd[1]);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number, not -1, and after a failure there is no child to reap.
  if (spawned != 0) {
    // As a child that could not start the program would have ended.
    ::close(pipeFd[0]);
    ::close(pipeFd[1]);
    if (signal != nullptr) *signal = 0;
    return 127;
  }
  ::close(pipeFd[1]);
  const int status = readOutputAndWait(pipeFd[0], pid, output);
  if (signal != nullptr) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // Unlike runUnder, this does not add the signal's number to 128; `signal` tells an end by a
  // signal from a plain exit with 128.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool pgServerFromEnvironment(PgServer& server) {
  // The fields are filled even when the result is false. An empty password is accepted.
  server = {env("ZEL_PG_HOST"), env("ZEL_PG_PORT"), env("ZEL_PG_USER"), env("ZEL_PG_PASSWORD")};
  return !server.host.empty() && !server.port.empty() && !server.user.empty();
}

std::vector<std::string> setupCommand(const std::string& kxspath, const std::string& prefix,
                                      const std::string& dsn, const std::string& database,
                                      const PgServer* pg, std::vector<std::string>& extraEnv) {
  // Each value is an argument of its own and no shell splits the line, so paths with spaces need
  // no quoting.
  std::vector<std::string> argv = {"/bin/bash", setupScript(), "--quiet",       "--kxspath",
                                   kxspath,     "--prefix",    prefix,          "--dsn",
                                   dsn,         "--install-dir", sourceDir() + "/install"};
  if (pg == nullptr) {
    argv.insert(argv.end(), {"--engine", "sqlite", "--database", database});
  } else {
    argv.insert(argv.end(), {"--engine", "postgresql", "--host", pg->host, "--port", pg->port,
                             "--user", pg->user, "--dbname", database, "--create-database"});
    // Passed through the environment because other users can read a program's arguments while it
    // runs.
    extraEnv.push_back("PGPASSWORD=" + pg->password);
  }
  return argv;
}

}  // namespace zeltest
