// What the tests and the benchmark share to make a control database as an
// installation makes it: the source tree, a program run with its output, the
// PostgreSQL server that scripts/pg-cluster.sh started, and the command line
// of scripts/setup-controldb.sh. It needs neither GoogleTest nor the
// system's libraries, so that the benchmark builds it in as well.
#pragma once

#include <string>
#include <vector>

namespace zeltest {

// The source tree ($ZEL_SOURCE_DIR, else the one built from) and
// scripts/setup-controldb.sh in it.
std::string sourceDir();
std::string setupScript();

// Runs a program (argv[0] a path; no shell) with extra "NAME=value"
// environment entries; returns its exit status, 128 when a signal ended it
// (`signal`, when given, tells which; 0 when it exited), its standard output
// and error in `output`.
int runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
               std::string& output, int* signal = nullptr);

// The environment of a child: the test's own, where each "NAME=value" of
// `extraEnv` takes the place of an inherited NAME (a program reads the first
// entry of a name, so an added one would not count).
std::vector<std::string> childEnvironment(const std::vector<std::string>& extraEnv);

// What a started child writes to the read end `fd` of its output pipe, read
// to its end (the descriptor is closed), then the child reaped: its wait
// status.
int readOutputAndWait(int fd, int pid, std::string& output);

// The server that ZEL_PG_HOST, ZEL_PG_PORT, ZEL_PG_USER and ZEL_PG_PASSWORD
// name; false when the host, port or user is not set.
struct PgServer {
  std::string host, port, user, password;
};
bool pgServerFromEnvironment(PgServer& server);

// The setup script's command line that makes the installation tree
// `kxspath` with the data source `dsn` for the table prefix `prefix`: with
// no server, on SQLite in the database file `database`; else the new
// database `database` on `pg`, whose password it adds to `extraEnv`.
std::vector<std::string> setupCommand(const std::string& kxspath, const std::string& prefix,
                                      const std::string& dsn, const std::string& database,
                                      const PgServer* pg, std::vector<std::string>& extraEnv);

}  // namespace zeltest
