// The only way to the control database: the ODBC environment (two
// connections), a connection with eight reusable cursor slots, and a cursor
// (one statement: no statement 0, allocated 1, prepared 2, executed 3).
//
// Every failure is a KXRC with a message number from 2001 to 2018, kind 1,
// the driver's SQLSTATE, native code and text, the command line (with the
// control-database password masked) and the local host name. The engine's
// dialect (KXOdbcDialect) adapts statement texts at prepare and maps its
// diagnostics, so a duplicate key reads as native code -803 and an UPDATE or
// DELETE that touched no row as no data (native code 100).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "dbaccess/KXOdbcDialect.h"
#include "runtime/KXRC.h"
#include "runtime/KXabsMutexSemaphore.h"

class KXOdbcConnect;

namespace kx {

// One diagnostic record of a failed or warning ODBC call.
struct OdbcDiagnostic {
  std::string sqlState;
  SQLINTEGER nativeError = 0;
  std::string text;
};

// Every ODBC call of this layer passes its result through here: at a trace
// level above 3 each call writes a line. Returns `result`.
SQLRETURN traced(const char* call, SQLRETURN result);

// The records of the last call on one handle, read from the driver once,
// right after the call, and handed out once.
class OdbcCallState {
 public:
  // Records the result of `call` (traced); reads its diagnostics when it
  // did not simply succeed. Returns `result`.
  SQLRETURN record(const char* call, SQLRETURN result, SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt);
  // The pending records; afterwards there are none until the next call.
  std::vector<OdbcDiagnostic> take();
  void clear() { pending_.clear(); }

 private:
  std::vector<OdbcDiagnostic> pending_;
};

// kx::maskedCommandLine (the source of every record of this layer),
// kx::maskText and kx::registerSecret (the control-database password) come
// from the runtime: runtime/KXSecrets.h, included through runtime/KXRC.h.

// What this process sent through the layer: statements executed and rows
// fetched, on every connection. Tests compare them between two workloads,
// so that work growing with what is stored shows without a clock.
struct OdbcCounts {
  uint64_t executed = 0;
  uint64_t fetched = 0;
};
OdbcCounts odbcCounts();

// The distinct statement texts prepared on every connection (as given to
// prepare, before the dialect adapted them) while one of these lives, so
// that tests can ask the engine how it runs the statements a workload used.
// One at a time.
class PreparedTexts {
 public:
  PreparedTexts();
  ~PreparedTexts();
  PreparedTexts(const PreparedTexts&) = delete;
  PreparedTexts& operator=(const PreparedTexts&) = delete;
  // In the order of their text.
  std::vector<std::string> texts() const;
};

}  // namespace kx

class KXOdbcCursor {
 public:
  enum : int32_t { NoStatement = 0, Allocated = 1, Prepared = 2, Executed = 3 };

  KXOdbcCursor() = default;
  ~KXOdbcCursor();
  KXOdbcCursor(const KXOdbcCursor&) = delete;
  KXOdbcCursor& operator=(const KXOdbcCursor&) = delete;

  void setConnection(KXOdbcConnect* c) { connection = c; }

  KXRC testConnect();
  KXRC free();
  // A cursor keeps the statement it prepared: preparing the same text again
  // only closes an open result set so the statement can run again; a
  // different text prepares the new statement (bindings are reset).
  KXRC prepare(const KXSTRING& sql);
  KXRC bindParameter(SQLUSMALLINT ipar, SQLSMALLINT fParamType, SQLSMALLINT fCType,
                     SQLSMALLINT fSqlType, SQLULEN cbColDef, SQLSMALLINT ibScale,
                     SQLPOINTER rgbValue, SQLLEN cbValueMax, SQLLEN* pcbValue);
  KXRC bindCol(SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue, SQLLEN cbValueMax,
               SQLLEN* pcbValue);
  KXRC execute();
  // Like execute, but "no data" is success.
  KXRC executeIgnoreNDF();
  // 1 a row was fetched; 0 no row (end of data, or an error left in rc);
  // another value is the message number of a row fetched with a warning.
  // The first fetch of a prepared statement executes it.
  int32_t fetch(KXRC& rc);
  // Reads (part of) column icol of the current row. Returns the driver's
  // result (SQL_SUCCESS, SQL_SUCCESS_WITH_INFO while more of a long value is
  // left, SQL_NO_DATA once it is read); a failure leaves 2015 in rc.
  SQLRETURN getData(SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                    SQLLEN cbValueMax, SQLLEN* pcbValue, const wchar_t* method, KXRC& rc);

  // The text as given to prepare (before the dialect adapted it).
  const std::string& statementText() const { return text_; }

  // What a caller keeps with the prepared statement, such as the buffers its
  // parameters are bound to: a statement run once per row then binds once,
  // as a binding given again unchanged (same buffer, types and lengths) does
  // not reach the driver. It goes with the statement (another text, free).
  class Keep {
   public:
    virtual ~Keep() = default;
  };
  Keep* kept() const { return keep_.get(); }
  void keep(std::unique_ptr<Keep> k) { keep_ = std::move(k); }
  // How often a parameter or column binding reached the driver.
  uint64_t driverBinds() const { return driverBinds_; }
  // Closes an open result set; the statement stays prepared.
  KXRC closeResult();

  // Read by callers and tests; changed only by the operations above.
  SQLHSTMT hstmt = SQL_NULL_HSTMT;
  int32_t state = NoStatement;
  KXOdbcConnect* connection = nullptr;
  SQLRETURN lastReturn = SQL_SUCCESS;

 private:
  KXRC diagnose(int32_t code, const wchar_t* method, const KXSTRING& t1 = {},
                const KXSTRING& t2 = {});
  SQLRETURN runExecute();

  // A binding as the driver holds it, so that the same one again is skipped.
  struct Binding {
    SQLSMALLINT paramType = 0, cType = 0, sqlType = 0, scale = 0;
    SQLULEN colDef = 0;
    SQLPOINTER value = nullptr;
    SQLLEN max = 0;
    SQLLEN* ind = nullptr;
    bool set = false;
    bool operator==(const Binding& o) const {
      return set == o.set && paramType == o.paramType && cType == o.cType &&
             sqlType == o.sqlType && scale == o.scale && colDef == o.colDef &&
             value == o.value && max == o.max && ind == o.ind;
    }
  };
  // Whether `b` is what slot `n` of `held` holds already; records it if not.
  static bool sameBinding(std::vector<Binding>& held, size_t n, const Binding& b);
  void forgetStatement();

  kx::OdbcCallState calls_;
  std::vector<Binding> parms_;
  std::vector<Binding> cols_;
  std::unique_ptr<Keep> keep_;
  uint64_t driverBinds_ = 0;
  std::string text_;
  KXSTRING wideText_;  // text_ as it was given, so the same text again is not converted
  bool countsRows_ = false;
  // The connection's session when the cursor was lent out.
  uint64_t lentIn_ = 0;
  // The table the statement writes (empty for a read).
  std::string written_;
  friend class KXOdbcConnect;
};

class KXOdbcConnect {
 public:
  enum : int32_t { NoHandle = 0, HandleAllocated = 1, Connected = 2, Ready = 3 };
  static constexpr int kSlots = 8;
  // The longest data-source name, user id or password, in bytes.
  static constexpr size_t kMaxConnectText = 127;

  KXOdbcConnect();
  ~KXOdbcConnect();
  KXOdbcConnect(const KXOdbcConnect&) = delete;
  KXOdbcConnect& operator=(const KXOdbcConnect&) = delete;

  KXRC connect(const KXSTRING& dbName, const KXSTRING& userid, const KXSTRING& password);
  // Wipes the password kept for the companion connection, the companion's
  // too; with `companion` the companion is connected first where the
  // engine has writers use one (see DIRId), so that it needs no password
  // later; one asked for after this connects without it.
  void forgetSecret(bool companion);
  // Whether this connection or its companion still keeps the password.
  bool holdsSecret() const;
  KXRC disconnect();
  KXRC commit();
  KXRC rollback();
  KXRC connectOptionManual();

  // Locks the slot's mutex and hands out its cursor; null and rc set when
  // the lock fails. dropCursor unlocks it; the cursor keeps its statement.
  KXOdbcCursor* getCursor(int slot, KXRC& rc);
  KXRC dropCursor(int slot);

  // A cursor kept for the life of the connection under `key` (the text of
  // the one statement it runs): made on first use and handed out again, so
  // a statement that runs once per object is prepared once per run. Use it
  // for statements that are done before anything else asks for the same
  // key (a write, or a read of one row).
  KXOdbcCursor& keptCursor(const KXSTRING& key);

  // Cursors for statements that may be open more than once at a time (the
  // lists): lendCursor hands out an idle cursor that prepared `text` before,
  // or a new one; giveBack closes its result set and keeps it for the next
  // lend of the same text. So a list run once per object is prepared once
  // per run and nesting depth.
  std::unique_ptr<KXOdbcCursor> lendCursor(const KXSTRING& text);
  // How often statements of this object wrote rows of `table` (lower case,
  // without prefix), and how often it rolled back: callers that keep rows in
  // memory learn from them whether anything else changed the table.
  uint64_t writesOf(const std::string& table) const;
  uint64_t rollbacks() const { return rollbacks_; }
  // How often it committed (tried to); with rollbacks() it tells callers
  // that a transaction ended, after which another connection can have
  // written anything.
  uint64_t commits() const { return commits_; }
  // Whether statements wait for commit (connectOptionManual); with
  // auto-commit every statement's rows are visible to others at once.
  bool manualCommit() const { return manual_; }
  void giveBack(std::unique_ptr<KXOdbcCursor> cursor);

  // Checks the table prefix (a plain identifier, 9170 otherwise) and hands
  // it to the dialect, which lets the engine resolve "<prefix>.<table>".
  // Called right after connect.
  KXRC usePrefix(const KXSTRING& prefix);

  const KXOdbcDialect& dialect() const { return dialect_; }
  // A second connection to the same data source with this one's login and
  // table prefix, in auto-commit (each statement commits at once), for
  // work that must not wait for this connection's transaction nor make
  // others wait for it: made on first use, closed with this one.
  KXRC companion(KXOdbcConnect*& out);
  // Counts the connects of this object, so that what is kept per database
  // (kept cursors, id counters) is known to belong to the current one.
  uint64_t session() const { return session_; }

  SQLHDBC hdbc = SQL_NULL_HDBC;
  SQLHSTMT hstmt = SQL_NULL_HSTMT;
  KXOdbcCursor cursors[kSlots];
  std::unique_ptr<KXabsMutexSemaphore> slotMutexes[kSlots];
  SQLRETURN lastReturn = SQL_SUCCESS;
  int32_t state = NoHandle;
  std::unique_ptr<KXabsMutexSemaphore> statementMutex;

 private:
  friend class KXOdbcCursor;
  KXRC diagnose(int32_t code, const wchar_t* method, const KXSTRING& t1 = {},
                const KXSTRING& t2 = {});
  // At connect: a wait for another connection's lock lasts the data
  // source's Timeout where the engine would wait without end.
  KXRC boundLockWaits(const std::string& dsn);
  kx::OdbcCallState calls_;
  KXOdbcDialect dialect_;
  std::unordered_map<KXSTRING, std::unique_ptr<KXOdbcCursor>> kept_;
  std::unordered_map<std::string, std::vector<std::unique_ptr<KXOdbcCursor>>> idle_;
  std::unordered_map<std::string, uint64_t> writes_;
  // The login of the last connect, for the companion.
  KXSTRING dsn_;
  KXSTRING user_;
  KXSTRING secret_;
  std::unique_ptr<KXOdbcConnect> companion_;
  uint64_t rollbacks_ = 0;
  uint64_t commits_ = 0;
  bool manual_ = false;
  uint64_t session_ = 0;
  // Every statement's time-out (SQL_ATTR_QUERY_TIMEOUT), from the data
  // source's Timeout in whole seconds; 0: none.
  SQLULEN statementSeconds_ = 0;
};

class KXOdbc {
 public:
  // The environment, made on first use; throws the KXRC 2003 when the
  // environment handle cannot be allocated (the next call tries again).
  static KXOdbc* getInstance();
  // Connection 0 or 1.
  static KXOdbcConnect* getConnection(int i);

  SQLHENV henv = SQL_NULL_HENV;
  KXOdbcConnect connections[2];
  int32_t ready = 0;

 private:
  KXOdbc();
  ~KXOdbc() = default;
};

// While one lives, a stop signal (kx::stopSignal) cancels the statements
// in flight on every connection, from a thread of its own (SQLCancel: the
// PostgreSQL driver asks the server to cancel them). So a run that waits on
// the server (a lock another program holds, a server that stopped
// answering) fails at once, and tells that failure as the stop. What no
// driver call can cancel keeps its own bound: a connect its login time-out,
// an SQLite lock wait the busy timeout (both the data source's Timeout).
class KXOdbcStopWatch {
 public:
  KXOdbcStopWatch();
  // Ends the thread and waits for it.
  ~KXOdbcStopWatch();
  KXOdbcStopWatch(const KXOdbcStopWatch&) = delete;
  KXOdbcStopWatch& operator=(const KXOdbcStopWatch&) = delete;
  // Ends the watch that lives, if any, as its destructor would: a program
  // that ends with _exit calls it first.
  static void endActive();

 private:
  void end();
  void watch();
  int endPipe_[2] = {-1, -1};
  std::thread thread_;
};

// The table prefix message (9170) raised by usePrefix and KXConfiguration.
namespace kx {
constexpr int32_t kBadPrefixMessage = 9170;
KXRC badPrefix(const KXSTRING& prefix, const KXSTRING& method);
// The configured table prefix where a statement text has it pasted in:
// only a plain identifier (the check the connection made of it) is taken,
// any other is 9170 for `method`.
KXRC plainPrefix(const wchar_t* method);
}  // namespace kx
