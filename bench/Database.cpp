/*
 * Builds and removes the temporary installation in which a run finds its control database. make()
 * creates a directory, fills it, and runs the setup command for the chosen engine; environment()
 * then gives a run what it needs to connect. The stored root and PostgreSQL database name say what
 * there is to remove: drop() acts on those that are not empty and clears them, so the destructor
 * may follow an explicit drop().
 */
#include "bench/Database.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "tests/support/SetupCommand.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

using zeltest::PgServer;
using zeltest::sourceDir;

// ZEL_BINARY_DIR from the environment wins if it is set and not empty; otherwise the value
// compiled in is used.
std::string catalogue() {
  const char* fromEnv = std::getenv("ZEL_BINARY_DIR");
  return (fromEnv != nullptr && *fromEnv != '\0' ? std::string(fromEnv) : ZEL_BINARY_DIR) +
         "/msg/ryxqel.mo";
}

bool pgServer(PgServer& s, std::string& error) {
  if (zeltest::pgServerFromEnvironment(s)) return true;
  error =
      "no PostgreSQL server: run bench/run.sh, or source scripts/pg-cluster.sh and call pg_start "
      "(ZEL_PG_HOST, ZEL_PG_PORT, ZEL_PG_USER, ZEL_PG_PASSWORD)";
  return false;
}

// Together with the process id this keeps the names of several databases apart, both within one
// process and between processes running side by side.
std::atomic<int> serial{0};

}  // namespace

const char* engineName(Engine e) { return e == Engine::SQLite ? "SQLite" : "PostgreSQL"; }

// A program ended by signal 9 returns 137, the way a shell reports it.
int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
               std::string& output) {
  int signal = 0;
  const int status = zeltest::runCommand(argv, extraEnv, output, &signal);
  return signal != 0 ? 128 + signal : status;
}

Database::~Database() {
  if (!keep_) drop();
}

// The server is looked up before anything is created, so a missing one leaves nothing to remove.
bool Database::make(Engine engine, std::string& error) {
  engine_ = engine;
  PgServer pg;
  if (engine == Engine::PostgreSQL && !pgServer(pg, error)) return false;

  // mkdtemp replaces the six X in place, so afterwards `pattern` holds the name of the directory
  // made.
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
  std::vector<std::string> extra;
  std::vector<std::string> argv;
  if (engine == Engine::SQLite) {
    user_ = "zel";
    argv = zeltest::setupCommand(root_, "ZEL", dsn_, root_ + "/data/control.db", nullptr, extra);
  } else {
    user_ = pg.user;
    password_ = pg.password;
    pgDatabase_ = "zelbench" + std::to_string(::getpid()) + "_" + std::to_string(n);
    argv = zeltest::setupCommand(root_, "ZEL", dsn_, pgDatabase_, &pg, extra);
  }
  std::string output;
  if (runProgram(argv, extra, output) != 0) {
    error = std::string("setup-controldb.sh failed for ") + engineName(engine) + ":\n" + output;
    // With the name cleared, drop() removes just the tree and sends no DROP DATABASE.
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
      // Connects to the database "postgres", since PostgreSQL cannot drop the one a session is
      // connected to. FORCE ends sessions still open on the benchmark's database.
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
