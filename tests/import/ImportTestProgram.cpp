#include "ImportTestProgram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITAGS.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/ImportRun.h"
#include "tagimport/IMPMAIN.h"

namespace importtest {

const char* tablesSql() {
  return "CREATE TABLE @PREFIX@.imptest (\n"
         "  name VARCHAR(80),\n"
         "  descr VARCHAR(254)\n"
         ");\n"
         "CREATE UNIQUE INDEX imptest_name ON @PREFIX@.imptest (name);\n"
         "CREATE TABLE @PREFIX@.imptestlink (\n"
         "  source VARCHAR(80),\n"
         "  target VARCHAR(80)\n"
         ");\n";
}

}  // namespace importtest

namespace {

struct TestRow : DIRBase {
  KXSTRING descr;
};

KXSTRING table(const wchar_t* word) {
  return KXConfiguration::getInstance()->getTablePrefix() + L"." + word;
}

// Runs one statement with text parameters; `count` (when given) gets the
// first column of the first row.
KXRC run(const KXSTRING& sql, const std::vector<KXSTRING>& values, long* count = nullptr,
         KXOdbcConnect* on = nullptr) {
  KXOdbcCursor& cursor = (on != nullptr ? on : KXOdbc::getConnection(0))->keptCursor(sql);
  KXRC rc = cursor.prepare(sql);
  std::vector<std::string> bytes;
  bytes.reserve(values.size());
  for (const KXSTRING& v : values) bytes.push_back(kx::toUtf8(v));
  for (size_t i = 0; rc.ok() && i < bytes.size(); ++i) {
    rc = cursor.bindParameter(static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                              SQL_VARCHAR, bytes[i].size() + 1, 0, bytes[i].data(),
                              static_cast<SQLLEN>(bytes[i].size()), nullptr);
  }
  if (!rc.ok()) return rc;
  if (count == nullptr) return cursor.executeIgnoreNDF();
  if (cursor.fetch(rc) != 1) return rc.ok() ? KXRC(1) : rc;
  SQLINTEGER n = 0;
  SQLLEN ind = 0;
  cursor.getData(1, SQL_C_SLONG, &n, sizeof n, &ind, L"count", rc);
  *count = n;
  KXRC freed = cursor.free();
  return rc.ok() ? freed : rc;
}

int hookCount(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : 0;
}

// `calls` counts from 1.
void killAt(const char* hook, int calls) {
  if (hookCount(hook) == calls) std::raise(SIGKILL);
}

// "N:VALUE" hooks: true at the N-th call, with VALUE.
bool hookAt(const char* hook, int calls, std::string& value) {
  const char* v = std::getenv(hook);
  if (v == nullptr) return false;
  const std::string text = v;
  const size_t colon = text.find(':');
  if (colon == std::string::npos || std::atoi(text.c_str()) != calls) return false;
  value = text.substr(colon + 1);
  return true;
}

DIRBase* rowObtain(ImportRun&, const Euit_ParmList& key, KXBOOL, KXBOOL& found) {
  KXSTRING name = key.getValue(L"NAME");
  unquote_parens(name);
  auto row = std::make_unique<TestRow>();
  if (!row->setName(name).ok()) throw kx_import_error(13226, L"IMPTEST", L"rowObtain");
  long n = 0;
  KXRC rc = run(L"SELECT count(*) FROM " + table(L"imptest") + L" WHERE name = ?", {name}, &n);
  if (!rc.ok()) throw rc;
  found = n > 0;
  return row.release();
}

KXBOOL rowKey(const Euit_Parm& p) { return p.nameRef() == L"NAME"; }

void rowSet(KX_Obj&, DIRBase*& obj, const Euit_Parm& p) {
  if (p.nameRef() != L"SHRTDESC") return;
  KXSTRING value = p.getValue();
  static_cast<TestRow*>(obj)->descr = unquote_parens(value);
}

// ZEL_TEST_TAKEN_FIRST: before the run inserts a row whose name begins
// with it, another writer stores that row and commits (the companion
// connection commits each statement at once).
void takenFirst(const TestRow& row) {
  const char* prefix = std::getenv("ZEL_TEST_TAKEN_FIRST");
  if (prefix == nullptr || row.getName().rfind(kx::fromUtf8(prefix), 0) != 0) return;
  KXOdbcConnect* other = nullptr;
  KXRC rc = KXOdbc::getConnection(0)->companion(other);
  if (rc.ok())
    rc = run(L"INSERT INTO " + table(L"imptest") + L" (name, descr) VALUES (?, ?)",
             {row.getName(), L"other"}, nullptr, other);
  if (!rc.ok()) throw rc;
}

// ZEL_TEST_WRITE_BESIDE=NAME or NAME:DSN: before the run inserts the row
// NAME, another writer adds a link row and commits, through the data source
// DSN (on SQLite one that waits for no lock) or else the run's companion
// connection. A run holding the write lock turns it away; one that only
// read so far lets it in.
void writeBeside(ImportRun& importRun, const TestRow& row) {
  const char* spec = std::getenv("ZEL_TEST_WRITE_BESIDE");
  if (spec == nullptr) return;
  const std::string text = spec;
  const size_t colon = text.find(':');
  if (row.getName() != kx::fromUtf8(text.substr(0, colon))) return;
  KXOdbcConnect own;
  KXOdbcConnect* other = &own;
  if (colon != std::string::npos) {
    if (!own.connect(kx::fromUtf8(text.substr(colon + 1)), L"user", L"password").ok() ||
        !own.usePrefix(KXConfiguration::getInstance()->getTablePrefix()).ok())
      return;
  } else if (!importRun.connection().companion(other).ok()) {
    return;
  }
  if (run(L"INSERT INTO " + table(L"imptestlink") + L" (source, target) VALUES (?, ?)",
          {row.getName(), L"beside"}, nullptr, other)
          .ok())
    (void)other->commit();
}

// A failed insert or update reads as the row not stored (13223); a taken
// name as the engine's duplicate key.
void rowStore(KX_Obj& self, DIRBase*& obj, KXBOOL isNew) {
  static int stores = 0;
  const TestRow& row = *static_cast<TestRow*>(obj);
  if (isNew) {
    takenFirst(row);
    writeBeside(self.run(), row);
  }
  KXRC rc = isNew ? run(L"INSERT INTO " + table(L"imptest") + L" (name, descr) VALUES (?, ?)",
                        {row.getName(), row.descr})
                  : run(L"UPDATE " + table(L"imptest") + L" SET descr = ? WHERE name = ?",
                        {row.descr, row.getName()});
  killAt("ZEL_TEST_KILL_AT_STORE", ++stores);
  std::string value;
  if (hookAt("ZEL_TEST_SIGNAL_AT_STORE", stores, value)) std::raise(std::atoi(value.c_str()));
  // The feedback file cannot be written from here on: a folder takes its name.
  if (hookAt("ZEL_TEST_FULL_AT_STORE", stores, value)) {
    std::filesystem::remove(value);
    std::filesystem::create_directory(value);
  }
  if (DIRBase::isDuplicate(rc)) throw rc;
  if (!rc.ok()) throw kx_store_failed(self, rc);
}

// The run's log can be written no more: its open descriptor is replaced
// by the write end of a FIFO made beside it whose reader is gone, so that
// every write fails (EPIPE; the program ignores SIGPIPE).
void fillLog(ImportRun& importRun) {
  const std::filesystem::path log =
      std::filesystem::weakly_canonical(kx::toUtf8(importRun.tagfile().log_file_name()));
  const std::string fifo = log.string() + ".fifo";
  if (::mkfifo(fifo.c_str(), 0600) != 0) std::abort();
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0 || writer < 0) std::abort();
  ::close(reader);
  ::unlink(fifo.c_str());
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec) == log)
      ::dup2(writer, std::stoi(fd.path().filename().string()));
  }
  ::close(writer);
}

// ZEL_TEST_LOG_FULL_AT_CHECKPOINT=N:pending or N:written: at the N-th
// checkpoint validation the log fills, with lines still to write or after
// the last of them was written.
void rowCheckpoint(ImportRun& importRun, Euit_ListEntry&) {
  static int checkpoints = 0;
  killAt("ZEL_TEST_KILL_AT_CHECKPOINT", ++checkpoints);
  std::string when;
  if (hookAt("ZEL_TEST_LOG_FULL_AT_CHECKPOINT", checkpoints, when)) {
    if (when == "written") importRun.tagfile().flush_log();
    fillLog(importRun);
  }
  // The write lock lost right after the commit: SQLite's query_only lets
  // the commit through and refuses the next transaction's first write.
  if (hookCount("ZEL_TEST_READ_ONLY_AT_CHECKPOINT") == checkpoints) {
    KXRC rc = run(L"PRAGMA query_only = 1", {}, nullptr, &importRun.connection());
    if (!rc.ok()) throw rc;
  }
}

void rowAddRel(KX_Link& link) {
  if (link.target.objType != DIRBase::InformationResourceType)
    throw kx_wrong_target(link.source, link.target, L"rowAddRel");
  KXRC rc = run(L"INSERT INTO " + table(L"imptestlink") + L" (source, target) VALUES (?, ?)",
                {link.source.dirObj->getName(), link.target.dirObj->getName()});
  if (!rc.ok()) throw rc;
}

// A test builder of `type` takes the parameters the import's own does.
KX_TypeBuilder testBuilder(const KX_Builders& builders, DIRBase::objectType type) {
  KX_TypeBuilder b(type, &rowObtain);
  b.described = builders.type(type)->described;
  b.property = builders.type(type)->property;
  return b;
}

void putTestBuilders(KX_Builders& builders) {
  KX_TypeBuilder rows = testBuilder(builders, DIRBase::InformationResourceType);
  rows.checkpoint = &rowCheckpoint;
  rows.set = &rowSet;
  rows.key = &rowKey;
  rows.store = &rowStore;
  rows.addRel = &rowAddRel;
  rows.storedByValidate = 1;
  rows.foundByKey = 1;
  builders.put(rows);
  // Parameters are rows too; the real builder's rule keeps a password
  // parameter's value out of the log.
  KX_TypeBuilder parms = testBuilder(builders, DIRBase::ProgParmType);
  parms.set = &rowSet;
  parms.key = &rowKey;
  parms.store = &rowStore;
  parms.secretParm = builders.type(DIRBase::ProgParmType)->secretParm;
  builders.put(parms);
  KX_TypeBuilder groups = testBuilder(builders, DIRBase::SecurityGroupType);
  groups.set = &rowSet;
  groups.key = &rowKey;
  groups.storedByValidate = 1;
  builders.put(groups);
}

// A user function of the tag file stands for a point right after one of its
// checkpoints: the run, holding nothing uncommitted there, ends its
// transaction and carries out ZEL_TEST_AT_RELEASE: "sql:" and a statement,
// committed at once, or "run:" and a shell command (a second import). What
// another program does between two checkpoints of a run happens there, at
// a known point.
void pointReached(ImportRun& importRun) {
  const char* what = std::getenv("ZEL_TEST_AT_RELEASE");
  if (what == nullptr) return;
  KXRC committed = importRun.connection().commit();
  if (!committed.ok()) throw committed;
  const std::string action = what;
  if (action.rfind("sql:", 0) == 0) {
    KXRC rc = run(kx::fromUtf8(action.substr(4)), {});
    if (rc.ok()) rc = KXOdbc::getConnection(0)->commit();
    if (!rc.ok()) throw rc;
  } else if (action.rfind("run:", 0) == 0) {
    (void)std::system(action.substr(4).c_str());
  }
}

DIRBase* pointObtain(ImportRun& importRun, const Euit_ParmList& key, KXBOOL, KXBOOL& found) {
  auto row = std::make_unique<TestRow>();
  KXSTRING name = key.getValue(L"NAME");
  (void)row->setName(unquote_parens(name));
  found = 0;
  pointReached(importRun);
  return row.release();
}

void pointStore(KX_Obj&, DIRBase*&, KXBOOL) {}

void putPointBuilder(KX_Builders& builders) {
  KX_TypeBuilder point(DIRBase::UserFunctionType, &pointObtain);
  point.described = builders.type(DIRBase::UserFunctionType)->described;
  point.key = &rowKey;
  point.store = &pointStore;
  point.storedByValidate = 1;
  builders.put(point);
}

// Before any test runs: the executable started as the import program
// runs it and ends: with the tests' builders ("1"), or with the program's
// own and the point above ("points").
class AsProgram : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* flag = std::getenv("ZEL_IMPORT_AS_PROGRAM");
    if (flag == nullptr || (std::string(flag) != "1" && std::string(flag) != "points")) return;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == '\0') {
        args.push_back(all.substr(start, i - start));
        start = i + 1;
      }
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    KX_Builders builders = KX_Builders::defaults();
    if (std::string(flag) == "1")
      putTestBuilders(builders);
    else
      putPointBuilder(builders);
    std::_Exit(zel2imp2_main(static_cast<int>(args.size()), argv.data(), builders));
  }
};

const auto* const kAsProgram = ::testing::AddGlobalTestEnvironment(new AsProgram);

}  // namespace
