// A fresh control database for one measured run: a temporary installation
// tree in which scripts/setup-controldb.sh makes the database (SQLite: a file
// in the tree; PostgreSQL: a new database in the cluster that
// scripts/pg-cluster.sh started, named by ZEL_PG_HOST, ZEL_PG_PORT,
// ZEL_PG_USER and ZEL_PG_PASSWORD) and its data source.
#pragma once

#include <string>
#include <vector>

namespace bench {

enum class Engine { SQLite, PostgreSQL };

const char* engineName(Engine e);

// Runs a program (argv[0] a path; no shell) with extra "NAME=value"
// environment entries; its standard output and error go to `output`.
// Returns its exit status (128 and up: killed by a signal).
int runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
               std::string& output);

class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Makes the installation and the database; false with `error` set when
  // that fails.
  bool make(Engine engine, std::string& error);
  // Drops the database and removes the tree (also done by the destructor,
  // unless keep() was called).
  void drop();
  void keep() { keep_ = true; }

  Engine engine() const { return engine_; }
  // Where it is: the tree, and on PostgreSQL the database's name.
  std::string where() const;
  // The environment of a run on it (KXSPATH, ODBCINI, ODBCSYSINI and the
  // ZELBENCH_ entries of the data source).
  std::vector<std::string> environment() const;

 private:
  Engine engine_ = Engine::SQLite;
  std::string root_;
  std::string dsn_;
  std::string user_;
  std::string password_;
  std::string pgDatabase_;
  bool keep_ = false;
};

}  // namespace bench
