#include "support/db/ControlDb.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "dbaccess/KXConfiguration.h"

namespace zeltest {

namespace {

int run(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
        std::string& output) {
  return runCommand(argv, extraEnv, output);
}

PgServer pgServer() {
  PgServer s;
  if (!pgServerFromEnvironment(s))
    throw std::runtime_error(
        "no PostgreSQL server: run the tests with scripts/test.sh, or source scripts/pg-cluster.sh "
        "and call pg_start (ZEL_PG_HOST, ZEL_PG_PORT, ZEL_PG_USER, ZEL_PG_PASSWORD)");
  return s;
}

std::atomic<int> serial{0};

int psql(const PgServer& pg, const std::string& sql, std::string& output) {
  return run({"/usr/bin/env", "psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", pg.host, "-p",
              pg.port, "-U", pg.user, "-d", "postgres", "-c", sql},
             {"PGPASSWORD=" + pg.password}, output);
}

// One connection to the cluster's maintenance database for the process's
// life, through the PostgreSQL driver that the template registered: each
// test's database is made and dropped through it, without starting psql and
// logging in twice per test.
class PgAdmin {
 public:
  explicit PgAdmin(const PgServer& pg) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
      throw std::runtime_error("no ODBC environment for the PostgreSQL maintenance connection");
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_)))
      throw std::runtime_error("no ODBC connection handle: " + diagnostics(SQL_HANDLE_ENV, env_));
    std::string in = "Driver={PostgreSQL ANSI};Servername=" + pg.host + ";Port=" + pg.port +
                     ";Database=postgres;Uid=" + pg.user + ";Pwd={" + pg.password + "};";
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
      throw std::runtime_error("cannot connect to the PostgreSQL maintenance database: " +
                               diagnostics(SQL_HANDLE_DBC, dbc_));
    connected_ = true;
  }
  ~PgAdmin() {
    if (connected_) SQLDisconnect(dbc_);
    if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  PgAdmin(const PgAdmin&) = delete;
  PgAdmin& operator=(const PgAdmin&) = delete;

  // Runs one statement outside a transaction; false with the driver's
  // diagnostics in `output` when it fails.
  bool exec(const std::string& sql, std::string& output) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) {
      output = diagnostics(SQL_HANDLE_DBC, dbc_);
      return false;
    }
    std::string text = sql;
    const bool ok = SQL_SUCCEEDED(
        SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS));
    if (!ok) output = diagnostics(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
  }

 private:
  static std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string all;
    SQLCHAR state[6];
    SQLCHAR text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1; SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, text,
                                                        sizeof text, &length));
         ++i)
      all += std::string("[") + reinterpret_cast<char*>(state) + "] " +
             reinterpret_cast<char*>(text) + "\n";
    return all;
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

// Statements on the maintenance connection, one at a time; the connection
// is made again when it fails (the cluster may have been restarted). Like
// the driver manager's environment of KXOdbc it stays open until the process
// ends: closing it at exit could unload the driver before LeakSanitizer
// names what the driver keeps (scripts/lsan.supp).
bool pgAdminExec(const PgServer& pg, const std::string& sql, std::string& output) {
  static std::mutex mutex;
  static auto* admin = new std::unique_ptr<PgAdmin>();
  std::lock_guard<std::mutex> guard(mutex);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (!*admin) *admin = std::make_unique<PgAdmin>(pg);
    } catch (const std::exception& e) {
      output = e.what();
      return false;
    }
    if ((*admin)->exec(sql, output)) return true;
    admin->reset();
  }
  return false;
}

// FNV-1a, as 16 hex digits.
std::string fnv1a(const std::string& bytes, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fingerprint of everything the setup script builds a database from.
// How the PostgreSQL template database sorts text: not as C does
// ("alpha" before "Beta", case second), so that an order a read leaves to
// the database's collation differs from SQLite's, whose text sorts by
// bytes, and a test of "the same rows, the same file" sees it.
const char kPgDatabaseCollation[] = "LOCALE_PROVIDER icu ICU_LOCALE 'en'";

std::string schemaFingerprint(const std::string& prefix) {
  std::vector<std::string> files = {setupScript()};
  for (const char* dir : {"/install/schema", "/install/seed"}) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(sourceDir() + dir))
      if (entry.path().extension() == ".sql") found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  std::string all = prefix + '\0' + kPgDatabaseCollation + '\0';
  for (const std::string& f : files) all += f + '\0' + fileText(f) + '\0';
  return fnv1a(all);
}

class FileLock {
 public:
  explicit FileLock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

const char kTemplateDsn[] = "ZELTEMPLATE";

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// An installation made by the setup script once per schema (and cluster),
// shared by the test processes: each test copies its database, key and
// data source instead of running the script again.
struct Template {
  std::string dir;       // the installation tree the script wrote
  std::string database;  // SQLite: its database file; PostgreSQL: the template database
};

Template makeTemplate(Engine engine, const std::string& prefix, const PgServer* pg) {
  const std::string fingerprint = schemaFingerprint(prefix);
  Template t;
  std::string base;
  if (engine == Engine::SQLite) {
    base = std::filesystem::temp_directory_path().string() + "/zeltest-" +
           std::to_string(::getuid()) + "-sqlite-" + fingerprint;
    t.database = base + "/data/control.db";
  } else {
    const std::string dir =
        pg->host[0] == '/' ? pg->host : std::filesystem::temp_directory_path().string();
    base = dir + "/zeltest-pg" + pg->port + "-" + fingerprint;
    t.database = "zt_template_" + fingerprint;
  }
  t.dir = base;
  const std::string ready = base + "/ready";
  if (std::filesystem::exists(ready)) return t;
  FileLock lock(base + ".lock");
  if (std::filesystem::exists(ready)) return t;
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  std::filesystem::create_directories(base);
  std::string output;
  if (engine == Engine::PostgreSQL) {
    psql(*pg, "DROP DATABASE IF EXISTS \"" + t.database + "\" WITH (FORCE)", output);
    // Made here with its collation; the script then fills the database it
    // finds.
    if (psql(*pg,
             "CREATE DATABASE \"" + t.database + "\" " + kPgDatabaseCollation +
                 " TEMPLATE template0",
             output) != 0)
      throw std::runtime_error("cannot create the template database " + t.database + ":\n" +
                               output);
  }
  std::vector<std::string> env;
  const std::vector<std::string> argv = setupCommand(
      base, prefix, kTemplateDsn, t.database, engine == Engine::SQLite ? nullptr : pg, env);
  if (run(argv, env, output) != 0)
    throw std::runtime_error(std::string("setup-controldb.sh failed for ") + engineName(engine) +
                             ":\n" + output);
  std::ofstream(ready) << "ready\n";
  return t;
}

// The driver registrations that the setup script writes (psqlODBC with its
// communication and debug logs off), in effect for the whole process: the
// driver manager reads ODBCSYSINI once, so it names a folder that outlives
// every test (one per content, in the temporary folder), not a test's own
// installation.
void useDriverRegistrations(const Template& t) {
  static std::mutex mutex;
  static bool done = false;
  std::lock_guard<std::mutex> guard(mutex);
  if (done) return;
  const std::string text = fileText(t.dir + "/etc/odbcinst.ini");
  if (text.empty())
    throw std::runtime_error("the setup script wrote no " + t.dir + "/etc/odbcinst.ini");
  const std::string dir = std::filesystem::temp_directory_path().string() + "/zeltest-" +
                          std::to_string(::getuid()) + "-odbcsys-" + fnv1a(text);
  const std::string file = dir + "/odbcinst.ini";
  if (fileText(file) != text) {
    std::filesystem::create_directories(dir);
    const std::string part = file + "." + std::to_string(::getpid());
    std::ofstream(part, std::ios::binary) << text;
    std::filesystem::rename(part, file);
  }
  ::setenv("ODBCSYSINI", dir.c_str(), 1);
  // The driver manager unloads the drivers, and with them the configuration
  // library they read their settings through, when the last environment
  // goes; LeakSanitizer then reports what that library kept under no library
  // name, which no suppression (scripts/lsan.supp) can match. It stays
  // loaded for the process.
  ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
  done = true;
}

void forgetTemplate(const Template& t) {
  std::error_code ignored;
  std::filesystem::remove(t.dir + "/ready", ignored);
}

}  // namespace

std::string describe(const KXRC& rc) {
  return std::to_string(rc.code) + " native " + std::to_string(rc.nativeCode) + " [" +
         kx::toUtf8(rc.sqlState) + "] " + kx::toUtf8(rc.nativeText) + " (" + kx::toUtf8(rc.method) +
         (rc.context.empty() ? "" : "; " + kx::toUtf8(rc.context)) + ")";
}

const char* engineName(Engine e) { return e == Engine::SQLite ? "SQLite" : "PostgreSQL"; }

void PrintTo(Engine e, std::ostream* os) { *os << engineName(e); }

std::string engineParamName(const ::testing::TestParamInfo<Engine>& info) {
  return engineName(info.param);
}

ControlDatabase::ControlDatabase(Engine engine, const std::string& prefix)
    : ControlDatabase(engine, prefix, nullptr) {}

std::unique_ptr<ControlDatabase> ControlDatabase::copyOf(const ControlDatabase& source) {
  return std::unique_ptr<ControlDatabase>(
      new ControlDatabase(source.engine_, source.prefix_, &source));
}

ControlDatabase::ControlDatabase(Engine engine, const std::string& prefix,
                                 const ControlDatabase* source)
    : engine_(engine), prefix_(prefix) {
  installation_ = std::make_unique<TempInstallation>();
  const int n = ++serial;
  dsn_ = "ZELTEST" + std::to_string(::getpid()) + "_" + std::to_string(n);
  if (engine == Engine::PostgreSQL) {
    const PgServer pg = pgServer();
    user_ = pg.user;
    password_ = pg.password;
    database_ = "zt" + std::to_string(::getpid()) + "_" + std::to_string(n) + "_" +
                std::to_string(std::time(nullptr) % 100000);
  } else {
    user_ = "zel";
    database_ = installation_->path("data/control.db");
  }
  if (source != nullptr) {
    std::string output;
    if (!copyDatabase(source->database_, output))
      throw std::runtime_error("cannot copy the database " + source->database_ + ":\n" + output);
    takeInstallation(source->installation_->root(), source->dsn_, source->database_);
    return;
  }
  // A copy of the template; a template that went missing is made again.
  Template t;
  for (int attempt = 0;; ++attempt) {
    PgServer pg;
    if (engine == Engine::PostgreSQL) pg = pgServer();
    t = makeTemplate(engine, prefix_, &pg);
    useDriverRegistrations(t);
    std::string output;
    if (copyDatabase(t.database, output)) break;
    forgetTemplate(t);
    if (attempt == 1) throw std::runtime_error("cannot copy the template database:\n" + output);
  }
  takeInstallation(t.dir, kTemplateDsn, t.database);
}

bool ControlDatabase::copyDatabase(const std::string& fromDatabase, std::string& output) {
  if (engine_ == Engine::SQLite) {
    // With its write-ahead log, where the last program left one: the
    // copy opens with what that log holds.
    std::error_code error;
    const auto over = std::filesystem::copy_options::overwrite_existing;
    bool copied = std::filesystem::copy_file(fromDatabase, database_, over, error);
    std::error_code none;
    if (copied && std::filesystem::exists(fromDatabase + "-wal", none))
      copied = std::filesystem::copy_file(fromDatabase + "-wal", database_ + "-wal", over, error);
    output = error.message();
    return copied;
  }
  return pgAdminExec(pgServer(),
                     "CREATE DATABASE \"" + database_ + "\" TEMPLATE \"" + fromDatabase +
                         "\" STRATEGY FILE_COPY",
                     output);
}

void ControlDatabase::takeInstallation(const std::string& fromDir, const std::string& fromDsn,
                                       const std::string& fromDatabase) {
  installation_->writeFile("etc/odbcinst.ini", fileText(fromDir + "/etc/odbcinst.ini"));
  std::string ini = fileText(fromDir + "/etc/odbc.ini");
  replaceAll(ini, "[" + fromDsn + "]", "[" + dsn_ + "]");
  replaceAll(ini, "Database=" + fromDatabase + "\n", "Database=" + database_ + "\n");
  installation_->writeFile("etc/odbc.ini", ini);
  installation_->writeFile("etc/password.key", fileText(fromDir + "/etc/password.key"));
  ::chmod(installation_->path("etc/password.key").c_str(), 0600);
  ::chmod(installation_->path("etc/odbc.ini").c_str(), 0600);
  const char* old = std::getenv("ODBCINI");
  hadOdbcIni_ = old != nullptr;
  if (old) oldOdbcIni_ = old;
  ::setenv("ODBCINI", installation_->path("etc/odbc.ini").c_str(), 1);
}

ControlDatabase::~ControlDatabase() {
  if (hadOdbcIni_)
    ::setenv("ODBCINI", oldOdbcIni_.c_str(), 1);
  else
    ::unsetenv("ODBCINI");
  if (engine_ == Engine::PostgreSQL) {
    try {
      const PgServer pg = pgServer();
      std::string output;
      pgAdminExec(pg, "DROP DATABASE IF EXISTS \"" + database_ + "\" WITH (FORCE)", output);
    } catch (const std::exception&) {
      // The cluster goes away with pg_stop anyway.
    }
  }
}

KXRC ControlDatabase::connect(bool manual) const {
  return KXConfiguration::init(kx::fromUtf8(dsn_), kx::fromUtf8(prefix_), kx::fromUtf8(user_),
                               kx::fromUtf8(password_), manual ? 1 : 0);
}

std::string ControlDatabase::translate(const std::string& neutralSql) const {
  installation_->writeFile("neutral.sql", neutralSql);
  std::string output;
  const int status = run({"/bin/bash", setupScript(), "--translate",
                          engine_ == Engine::SQLite ? "sqlite" : "postgresql", "--prefix", prefix_,
                          installation_->path("neutral.sql")},
                         {}, output);
  if (status != 0) throw std::runtime_error("translation failed:\n" + output);
  return output;
}

void resetDatabaseAccess() {
  for (int i = 0; i < 2; ++i) {
    KXOdbcConnect* c = KXOdbc::getConnection(i);
    if (c->state >= KXOdbcConnect::Connected) {
      const KXRC rc = c->rollback();
      if (!rc.ok()) ADD_FAILURE() << "rollback of connection " << i << ": " << describe(rc);
    }
    const KXRC rc = c->disconnect();
    if (!rc.ok()) ADD_FAILURE() << "disconnect of connection " << i << ": " << describe(rc);
  }
  KXConfiguration::getInstance()->reset();
}

void DbTest::SetUp() {
  try {
    db_ = std::make_unique<ControlDatabase>(GetParam());
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  if (connectInSetUp()) {
    const KXRC rc = db_->connect(manualCommit());
    ASSERT_TRUE(rc.ok()) << "connect failed: " << describe(rc);
  }
}

void DbTest::TearDown() {
  resetDatabaseAccess();
  db_.reset();
}

KXSTRING DbTest::table(const KXSTRING& name) const {
  return kx::fromUtf8(db_ ? db_->prefix() : std::string("ZEL")) + L"." + name;
}

KXRC DbTest::exec(const KXSTRING& sql) {
  KXOdbcCursor cursor;
  cursor.setConnection(connection());
  KXRC rc = cursor.prepare(sql);
  if (rc.ok()) rc = cursor.executeIgnoreNDF();
  return rc;
}

KXRC DbTest::execNeutral(const std::string& neutralSql) {
  std::string sql = db_->translate(neutralSql);
  while (!sql.empty() && (sql.back() == '\n' || sql.back() == ';' || sql.back() == ' '))
    sql.pop_back();
  return exec(kx::fromUtf8(sql));
}

KXRC DbTest::allowOverlongValues(const KXSTRING& tableWord, const KXSTRING& column) {
  if (engine() == Engine::SQLite) return exec(L"PRAGMA ignore_check_constraints = ON");
  KXSTRING lower;
  for (wchar_t ch : tableWord + L"_" + column) lower += static_cast<wchar_t>(std::towlower(ch));
  KXRC rc = exec(L"ALTER TABLE " + table(tableWord) + L" DROP CONSTRAINT " + lower + L"_check");
  if (rc.ok())
    rc = exec(L"ALTER TABLE " + table(tableWord) + L" ALTER COLUMN " + column + L" TYPE TEXT");
  return rc;
}

long long DbTest::queryInt(const KXSTRING& sql) {
  KXOdbcCursor cursor;
  cursor.setConnection(connection());
  KXRC rc = cursor.prepare(sql);
  SQLBIGINT value = -1;
  SQLLEN indicator = 0;
  if (rc.ok()) rc = cursor.bindCol(1, SQL_C_SBIGINT, &value, 0, &indicator);
  if (rc.ok() && cursor.fetch(rc) != 0 && indicator != SQL_NULL_DATA) return value;
  ADD_FAILURE() << "query gave no integer: " << kx::toUtf8(sql) << "\n" << describe(rc);
  return -1;
}

KXOdbcConnect* DbTest::other(bool manual) {
  KXOdbcConnect* c = KXOdbc::getConnection(1);
  if (c->state == KXOdbcConnect::Ready) return c;
  KXRC rc = c->connect(kx::fromUtf8(db_->dsn()), kx::fromUtf8(db_->user()),
                       kx::fromUtf8(db_->password()));
  if (rc.ok()) rc = c->usePrefix(kx::fromUtf8(db_->prefix()));
  if (rc.ok() && manual) rc = c->connectOptionManual();
  EXPECT_TRUE(rc.ok()) << "second connection: " << describe(rc);
  return c;
}

KXRC DbTest::otherExec(const KXSTRING& sql) {
  KXOdbcCursor cursor;
  cursor.setConnection(other());
  KXRC rc = cursor.prepare(sql);
  if (rc.ok()) rc = cursor.executeIgnoreNDF();
  return rc;
}

}  // namespace zeltest
