#include "bench/Database.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace bench {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string sourceDir() {
  const std::string fromEnv = env("ZEL_SOURCE_DIR");
  return fromEnv.empty() ? ZEL_SOURCE_DIR : fromEnv;
}

std::string catalogue() {
  const std::string fromEnv = env("ZEL_BINARY_DIR");
  return (fromEnv.empty() ? std::string(ZEL_BINARY_DIR) : fromEnv) + "/msg/ryxqel.mo";
}

struct PgServer {
  std::string host, port, user, password;
};

bool pgServer(PgServer& s, std::string& error) {
  s = {env("ZEL_PG_HOST"), env("ZEL_PG_PORT"), env("ZEL_PG_USER"), env("ZEL_PG_PASSWORD")};
  if (!s.host.empty() && !s.port.empty() && !s.user.empty()) return true;
  error =
      "no PostgreSQL server: run bench/run.sh, or source scripts/pg-cluster.sh and call pg_start "
      "(ZEL_PG_HOST, ZEL_PG_PORT, ZEL_PG_USER, ZEL_PG_PASSWORD)";
  return false;
}

std::atomic<int> serial{0};

}  // namespace

const char* engineName(Engine e) { return e == Engine::SQLite ? "SQLite" : "PostgreSQL"; }

int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
               std::string& output) {
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  for (const std::string& extra : extraEnv) envStrings.push_back(extra);
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(pipeFd[1], 1);
    ::dup2(pipeFd[1], 2);
    ::close(pipeFd[0]);
    ::close(pipeFd[1]);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipeFd[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFd[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeFd[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

Database::~Database() {
  if (!keep_) drop();
}

bool Database::make(Engine engine, std::string& error) {
  engine_ = engine;
  PgServer pg;
  if (engine == Engine::PostgreSQL && !pgServer(pg, error)) return false;

  std::string pattern = (fs::temp_directory_path() / "zelbench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    error = "cannot make " + pattern;
    return false;
  }
  root_ = pattern;
  std::error_code failed;
  fs::create_directories(root_ + "/msg", failed);
  fs::create_directories(root_ + "/data", failed);
  // The catalogue lets a failure show its text; a run works without it.
  fs::copy_file(catalogue(), root_ + "/msg/ryxqel.mo", failed);
  // The import program's message texts, as an installation has them.
  fs::create_directories(root_ + "/bin", failed);
  fs::copy_file(sourceDir() + "/install/text/prvoxolv.str", root_ + "/bin/prvoxolv.str", failed);

  const int n = ++serial;
  dsn_ = "ZELBENCH" + std::to_string(::getpid()) + "_" + std::to_string(n);
  std::vector<std::string> argv = {"/bin/bash",   sourceDir() + "/scripts/setup-controldb.sh",
                                   "--quiet",     "--kxspath",
                                   root_,         "--prefix",
                                   "ZEL",         "--dsn",
                                   dsn_,          "--install-dir",
                                   sourceDir() + "/install"};
  std::vector<std::string> extra;
  if (engine == Engine::SQLite) {
    user_ = "zel";
    argv.insert(argv.end(), {"--engine", "sqlite", "--database", root_ + "/data/control.db"});
  } else {
    user_ = pg.user;
    password_ = pg.password;
    pgDatabase_ = "zelbench" + std::to_string(::getpid()) + "_" + std::to_string(n);
    argv.insert(argv.end(), {"--engine", "postgresql", "--host", pg.host, "--port", pg.port,
                             "--user", pg.user, "--dbname", pgDatabase_, "--create-database"});
    extra.push_back("PGPASSWORD=" + pg.password);
  }
  std::string output;
  if (runProgram(argv, extra, output) != 0) {
    error = std::string("setup-controldb.sh failed for ") + engineName(engine) + ":\n" + output;
    pgDatabase_.clear();  // the script drops what it made
    drop();
    return false;
  }
  return true;
}

void Database::drop() {
  if (!pgDatabase_.empty()) {
    PgServer pg;
    std::string ignored;
    if (pgServer(pg, ignored)) {
      std::string output;
      runProgram({"/usr/bin/env", "psql", "-X", "-q", "-h", pg.host, "-p", pg.port, "-U", pg.user,
                  "-d", "postgres", "-c",
                  "DROP DATABASE IF EXISTS \"" + pgDatabase_ + "\" WITH (FORCE)"},
                 {"PGPASSWORD=" + pg.password}, output);
    }
    pgDatabase_.clear();
  }
  if (!root_.empty()) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    root_.clear();
  }
}

std::string Database::where() const {
  return pgDatabase_.empty() ? root_ : root_ + " (database " + pgDatabase_ + ")";
}

std::vector<std::string> Database::environment() const {
  return {"KXSPATH=" + root_,
          "ODBCINI=" + root_ + "/etc/odbc.ini",
          "ODBCSYSINI=" + root_ + "/etc",
          "ZELBENCH_DSN=" + dsn_,
          "ZELBENCH_USER=" + user_,
          "ZELBENCH_PASSWORD=" + password_};
}

}  // namespace bench
