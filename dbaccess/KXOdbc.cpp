/*
 * Wraps ODBC for the rest of the program: one environment, two connections, and cursors that run
 * statements on them. The main driver calls go through record, which keeps their diagnostic
 * records; diagnose then turns the last return value and those records into a KXRC. A connection
 * climbs from NoHandle over HandleAllocated and Connected to Ready, a cursor from NoStatement over
 * Allocated and Prepared to Executed; disconnect and free lead back down. A text prepared again
 * unchanged keeps its statement and its bindings. A watch thread cancels the statements in flight
 * when a stop signal arrives.
 */
#include "dbaccess/KXOdbc.h"

#include <fcntl.h>
#include <odbcinst.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "dbaccess/KXConfiguration.h"
#include "runtime/KXSocket.h"
#include "runtime/KXStop.h"
#include "runtime/KXTrace.h"
#include "runtime/KXabsFactory.h"

namespace kx {

// The secret registry and the masking (registerSecret, maskedCommandLine,
// maskText) are the runtime's: runtime/KXSecrets.h.

SQLRETURN traced(const char* call, SQLRETURN result) {
  // The result passes through unchanged, so a driver call can be wrapped right where its value is
  // tested.
  if (tracing()) traceValue(L"\tODBC " + fromUtf8(std::string(call)) + L" rc = ", result);
  return result;
}

// The driver call has already run when this is entered, since its result is an argument. Older
// records are dropped even on success, so take() cannot hand out those of an earlier call.
// SQLError looks at the innermost handle given: the statement, else the connection, else the
// environment.
SQLRETURN OdbcCallState::record(const char* call, SQLRETURN result, SQLHENV env, SQLHDBC dbc,
                                SQLHSTMT stmt) {
  traced(call, result);
  pending_.clear();
  if (result == SQL_SUCCESS || result == SQL_NO_DATA) return result;
  // Read every record now, once: some drivers answer a second reading of
  // the same records differently.
  for (int guard = 0; guard < 64; ++guard) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLCHAR text[513] = {0};
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLError(env, dbc, stmt, state, &native, text,
                                 static_cast<SQLSMALLINT>(sizeof text), &length);
    // Anything else, normally SQL_NO_DATA, means that the records are used up; the bound of 64
    // ends the loop for a driver that never says so. A record with a warning is one whose text was
    // cut to the buffer, and it is kept.
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) break;
    OdbcDiagnostic d;
    d.sqlState.assign(reinterpret_cast<const char*>(state),
                      strnlen(reinterpret_cast<const char*>(state), 5));
    d.nativeError = native;
    d.text.assign(reinterpret_cast<const char*>(text),
                  strnlen(reinterpret_cast<const char*>(text), 512));
    pending_.push_back(std::move(d));
  }
  return result;
}

// Hands the records over and leaves none behind, so a second diagnose after the same call finds an
// empty list.
std::vector<OdbcDiagnostic> OdbcCallState::take() {
  std::vector<OdbcDiagnostic> out;
  out.swap(pending_);
  return out;
}

KXRC badPrefix(const KXSTRING& prefix, const KXSTRING& method) {
  KXRC rc = makeError(kBadPrefixMessage, KXRC::KindMetadata, maskedCommandLine(), method, {prefix});
  return rc;
}

// The configured prefix becomes part of table names, which SQL does not accept as bound
// parameters; therefore only a plain identifier is let through.
KXRC plainPrefix(const wchar_t* method) {
  const KXSTRING prefix = KXConfiguration::getInstance()->getTablePrefix();
  if (KXOdbcDialect::isPlainIdentifier(prefix)) return KXRC();
  return badPrefix(prefix, method).addContext(method);
}

}  // namespace kx

namespace {

// A call failed (as opposed to succeeding, warning or finding no data).
bool failed(SQLRETURN r) {
  return r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO && r != SQL_NO_DATA;
}

// The host named in a record; a failed lookup leaves it empty, as a record
// of a failure cannot wait on another.
KXSTRING localHost() {
  KXSocket socket;
  KXSTRING name;
  if (!socket.GetHostName(name).ok()) name.clear();
  return name;
}

// A record of this layer without driver diagnostics.
KXRC plainRecord(int32_t code, const wchar_t* method, const KXSTRING& t1 = {},
                 const KXSTRING& t2 = {}, bool withHost = true) {
  KXRC rc(code, 0, KXRC::KindDatabase);
  rc.method = method;
  rc.source = kx::maskedCommandLine();
  rc.tokens[0] = t1;
  rc.tokens[1] = t2;
  if (withHost) rc.hostName = localHost();
  return rc;
}

KXRC fromDiagnostic(int32_t code, const wchar_t* method, const KXSTRING& t1, const KXSTRING& t2,
                    const kx::OdbcDiagnostic& d, const KXOdbcDialect& dialect) {
  // A native code of 0 is replaced by -9999, so that a record made from a diagnostic never looks
  // as if the driver had reported success. mapDiagnostic comes last because it works on the filled
  // record.
  KXRC rc(code, d.nativeError ? d.nativeError : -9999, KXRC::KindDatabase);
  rc.method = method;
  rc.source = kx::maskedCommandLine();
  rc.tokens[0] = t1;
  rc.tokens[1] = t2;
  rc.sqlState = kx::fromUtf8(d.sqlState);
  rc.nativeText = kx::maskText(kx::fromUtf8(d.text));
  rc.hostName = localHost();
  dialect.mapDiagnostic(rc);
  return rc;
}

// A call that failed and left no diagnostic record is still a failure.
KXRC withoutDiagnostic(int32_t code, const wchar_t* method, const KXSTRING& t1, const KXSTRING& t2,
                       SQLRETURN result) {
  KXRC rc = plainRecord(code, method, t1, t2);
  rc.nativeCode = -9999;
  rc.setSqlState("HY000");
  rc.nativeText =
      L"The ODBC call returned " + kx::toWString(result) + L" without a diagnostic record.";
  return rc;
}

KXRC noDataRecord(int32_t code, const wchar_t* method, const KXSTRING& t1, const KXSTRING& t2,
                  const KXSTRING& text) {
  KXConfiguration* config = KXConfiguration::getInstance();
  if (config->traceLevel(KXConfiguration::CompKXOdbc) > 0) {
    std::printf("---------- Error: No Data Found:\n");
    std::fflush(stdout);
  }
  KXRC rc = plainRecord(code, method, t1, t2);
  // Native code 100 and SQLSTATE 02000 are the pair by which SQL marks "no data"; a driver's own
  // codes do not reach this record, only its text where the caller passes it.
  rc.nativeCode = 100;
  rc.setSqlState("02000");
  rc.nativeText = text;
  return rc;
}

// A mutex is null when the connection was constructed without a factory. That is reported as an
// error and not passed over, so nothing goes on unlocked.
KXRC lockMutex(KXabsMutexSemaphore* m) {
  if (!m) {
    KXRC rc(9015, 0, KXRC::KindNone);
    rc.method = L"KXabsMutexSemaphore::Acquire";
    return rc;
  }
  return m->Acquire();
}

KXRC unlockMutex(KXabsMutexSemaphore* m) {
  if (!m) {
    KXRC rc(9012, 0, KXRC::KindNone);
    rc.method = L"KXabsMutexSemaphore::Release";
    return rc;
  }
  return m->Release();
}

SQLHENV environment() { return KXOdbc::getInstance()->henv; }

KXSTRING decimal(long long n) { return kx::toWString(n); }

}  // namespace

// ---------------------------------------------------------------- KXOdbc

KXOdbc::KXOdbc() {
  // A constructor cannot return a code, so the failure is thrown as a KXRC. The instance pointer
  // is then still null, and the next getInstance tries again.
  if (kx::traced("SQLAllocEnv", SQLAllocEnv(&henv)) != SQL_SUCCESS) {
    henv = SQL_NULL_HENV;
    throw plainRecord(2003, L"KXOdbc::KXOdbc");
  }
  ready = 1;
}

KXOdbc* KXOdbc::getInstance() {
  // Never destroyed: the environment lives until the process ends.
  static KXOdbc* instance = nullptr;
  if (!instance) instance = new KXOdbc();
  return instance;
}

// Only 1 selects the second connection; 0 and any other number give the first.
KXOdbcConnect* KXOdbc::getConnection(int i) { return &getInstance()->connections[i == 1 ? 1 : 0]; }

// ---------------------------------------------------------------- KXOdbcConnect

KXOdbcConnect::KXOdbcConnect() {
  // Without a factory the mutexes stay null. lockMutex then answers 9015, so getCursor and the
  // allocation of a cursor's statement fail.
  KXabsFactory* factory = KXabsFactory::getInstance();
  for (int i = 0; i < kSlots; ++i) {
    cursors[i].setConnection(this);
    if (factory) slotMutexes[i].reset(factory->CreateMutexSemaphore(KXSTRING()));
  }
  if (factory) statementMutex.reset(factory->CreateMutexSemaphore(KXSTRING()));
}

KXOdbcConnect::~KXOdbcConnect() {
  // A destructor has nobody to report to; the handles are freed either way.
  if (state != NoHandle) static_cast<void>(disconnect());
}

// Works on lastReturn and the records of the latest recorded call, so no other recorded call may
// come in between. A warning's records are converted just like a failure's; a warning or "no data"
// without records gives an OK code.
KXRC KXOdbcConnect::diagnose(int32_t code, const wchar_t* method, const KXSTRING& t1,
                             const KXSTRING& t2) {
  std::vector<kx::OdbcDiagnostic> records = calls_.take();
  if (lastReturn == SQL_SUCCESS) return KXRC();
  if (records.empty())
    return failed(lastReturn) ? withoutDiagnostic(code, method, t1, t2, lastReturn) : KXRC();
  // The last record wins.
  return fromDiagnostic(code, method, t1, t2, records.back(), dialect_);
}

namespace {

// The data source's Timeout in milliseconds (digits only), or the default.
std::string lockTimeoutOf(const std::string& dsn) {
  char value[32] = {};
  SQLGetPrivateProfileString(dsn.c_str(), "Timeout", "", value, sizeof value, "odbc.ini");
  const std::string text = value;
  // At most nine digits, so the value fits any unsigned long when timeoutSeconds converts it. A
  // missing entry, "12s" or "-1" gives the default.
  const bool digits = !text.empty() && text.size() <= 9 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  return digits ? text : std::to_string(KXOdbcDialect::kDefaultLockTimeout);
}

// A server that takes the connection and never answers would hold the
// run at its connect for ever: the login waits the data source's Timeout,
// in whole seconds rounded up (0 waits without end, as the data source
// then asks). A driver without the attribute keeps
// its own bound.
// The data source's Timeout in whole seconds, rounded up (0 waits without
// end, as the data source then asks).
SQLULEN timeoutSeconds(const std::string& dsn) {
  const unsigned long ms = std::stoul(lockTimeoutOf(dsn));
  // 1500 ms give 2499 / 1000 = 2 seconds, and 1 ms gives 1: a short time-out must not be rounded
  // down to 0, which would mean waiting without end.
  return ms == 0 ? 0 : (ms + 999) / 1000;
}

void boundLogin(SQLHDBC hdbc, const std::string& dsn) {
  // Has to be set before SQLConnect, as the login time-out applies to that call. The number itself
  // travels in the pointer argument, not the address of a variable.
  const SQLULEN seconds = timeoutSeconds(dsn);
  (void)kx::traced("SQLSetConnectAttr",
                   SQLSetConnectAttr(hdbc, SQL_ATTR_LOGIN_TIMEOUT,
                                     reinterpret_cast<SQLPOINTER>(seconds), SQL_IS_UINTEGER));
}

// The statements in flight (inside SQLExecute or SQLFetch) while a
// KXOdbcStopWatch lives, for it to cancel on a stop.
struct Flights {
  // Lets InFlight pass without taking the mutex while no watch lives.
  std::atomic<bool> watched{false};
  // Guards statements and stopped. The watch also holds it during SQLCancel, so a statement cannot
  // leave the list, and have its handle dropped, while it is being cancelled.
  std::mutex mutex;
  std::vector<SQLHSTMT> statements;
  bool stopped = false;  // the watch saw the stop and cancelled
};
Flights& flights() {
  static Flights* all = new Flights();  // never destroyed: the watch may outlive statics
  return *all;
}

// A statement's call to the driver, known to the watch for its length.
class InFlight {
 public:
  // `cancels`: the statement's driver can cancel it (the dialect says);
  // another's is never handed to SQLCancel. One that begins after the
  // watch cancelled keeps its time-outs; the run ends at its next stop
  // point.
  InFlight(SQLHSTMT statement, bool cancels) {
    Flights& f = flights();
    // The acquire pairs with the release in the watch's constructor. A statement that is not
    // registered leaves statement_ null, and the destructor then has nothing to take out.
    if (!cancels || !f.watched.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(f.mutex);
    if (f.stopped) return;
    f.statements.push_back(statement);
    statement_ = statement;
  }
  ~InFlight() {
    if (statement_ == SQL_NULL_HSTMT) return;
    Flights& f = flights();
    std::lock_guard<std::mutex> lock(f.mutex);
    auto at = std::find(f.statements.begin(), f.statements.end(), statement_);
    if (at != f.statements.end()) f.statements.erase(at);
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  SQLHSTMT statement_ = SQL_NULL_HSTMT;
};

// The watch constructed last, until it ends; endActive reaches it without knowing the object.
KXOdbcStopWatch* activeWatch = nullptr;


}  // namespace

KXRC KXOdbcConnect::connect(const KXSTRING& dbName, const KXSTRING& userid,
                            const KXSTRING& password) {
  kx::TraceScope trace(
      L"KXOdbcConnect::connect(const KXSTRING&, const KXSTRING&, const KXSTRING&)");
  // Marks cursors lent before this connect as belonging to an earlier session, so that giveBack
  // does not put them among the idle ones.
  ++session_;
  // ODBC connections start in autocommit, so the flag goes back until connectOptionManual has
  // succeeded again.
  manual_ = false;
  companion_.reset();
  // Registered before the first driver call, so that masking already knows the password when a
  // message or trace is written.
  kx::registerSecret(password);
  // A message names an empty user as "", not as a missing insert.
  const KXSTRING shownUser = userid.empty() ? KXSTRING(L"\"\"") : userid;
  const SQLHENV env = environment();
  // A handle left by a failed attempt is used again; only a connection without one allocates it.
  if (state == NoHandle) {
    lastReturn = calls_.record("SQLAllocConnect", SQLAllocConnect(env, &hdbc), env, SQL_NULL_HDBC,
                               SQL_NULL_HSTMT);
    calls_.clear();
    if (!SQL_SUCCEEDED(lastReturn)) {
      hdbc = SQL_NULL_HDBC;
      return plainRecord(2005, L"KXOdbcConnect::connect", dbName, shownUser);
    }
    state = HandleAllocated;
  }
  std::string dsn = kx::toUtf8(dbName);
  std::string user = kx::toUtf8(userid);
  std::string secret = kx::toUtf8(password);
  if (dsn.size() > kMaxConnectText || user.size() > kMaxConnectText ||
      secret.size() > kMaxConnectText) {
    if (!secret.empty()) explicit_bzero(&secret[0], secret.size());
    KXRC rc = plainRecord(2009, L"KXOdbcConnect::connect", dbName, shownUser);
    rc.nativeText = L"The data-source name, user id or password is longer than 127 bytes.";
    return rc;
  }
  boundLogin(hdbc, dsn);
  // Kept for prepare, which sets it as the query time-out on each statement handle it allocates.
  statementSeconds_ = timeoutSeconds(dsn);
  lastReturn = calls_.record("SQLConnect",
                             SQLConnect(hdbc, reinterpret_cast<SQLCHAR*>(dsn.data()), SQL_NTS,
                                        reinterpret_cast<SQLCHAR*>(user.data()), SQL_NTS,
                                        reinterpret_cast<SQLCHAR*>(secret.data()), SQL_NTS),
                             env, hdbc, SQL_NULL_HSTMT);
  if (!secret.empty()) explicit_bzero(&secret[0], secret.size());
  // Kept so that companion() can connect with the same values later. They are stored even when
  // this connect fails.
  dsn_ = dbName;
  user_ = userid;
  secret_ = password;
  // The first record decides: a connection that came with a warning fails too.
  const std::vector<kx::OdbcDiagnostic> records = calls_.take();
  if (!records.empty() && records.front().sqlState != "00000")
    return fromDiagnostic(2009, L"KXOdbcConnect::connect", dbName, shownUser, records.front(),
                          dialect_);
  if (records.empty() && failed(lastReturn))
    return withoutDiagnostic(2009, L"KXOdbcConnect::connect", dbName, shownUser, lastReturn);
  state = Connected;

  // The engine is known only now, and the dialect object is replaced here without a prefix. A
  // caller that needs one must therefore call usePrefix after each connect, as companion() does.
  SQLCHAR dbms[128] = {0};
  SQLSMALLINT length = 0;
  if (SQL_SUCCEEDED(
          kx::traced("SQLGetInfo", SQLGetInfo(hdbc, SQL_DBMS_NAME, dbms, sizeof dbms, &length))))
    dialect_ = KXOdbcDialect(KXOdbcDialect::engineOf(reinterpret_cast<const char*>(dbms)));
  else
    dialect_ = KXOdbcDialect();

  lastReturn = calls_.record("SQLAllocStmt", SQLAllocStmt(hdbc, &hstmt), env, hdbc, SQL_NULL_HSTMT);
  if (lastReturn != SQL_SUCCESS) {
    // SQL_SUCCESS_WITH_INFO still delivers a usable handle; it is cleared only after a real
    // failure. The test below then refuses a missing handle even if diagnose finds nothing to
    // report.
    if (!SQL_SUCCEEDED(lastReturn)) hstmt = SQL_NULL_HSTMT;
    KXRC rc = diagnose(2007, L"KXOdbcConnect::connect", dbName);
    if (!rc.ok() || hstmt == SQL_NULL_HSTMT) return rc;
  }
  // Set before the lock wait is configured: if that fails, disconnect still sees Ready and drops
  // the connection's own statement first.
  state = Ready;
  return boundLockWaits(dsn);
}

KXRC KXOdbcConnect::boundLockWaits(const std::string& dsn) {
  // A dialect that needs no statement for the lock wait returns null, and there is nothing to do.
  const wchar_t* sql = dialect_.lockTimeoutStatement();
  if (sql == nullptr) return KXRC();
  // Still in autocommit: the setting holds for the whole session, whatever
  // the run's transactions roll back.
  std::string ms = lockTimeoutOf(dsn);
  // The bound parameter points into ms, which must live until the execute. The null indicator
  // tells the driver that the text ends at its zero byte.
  KXOdbcCursor setting;
  setting.setConnection(this);
  KXRC rc = setting.prepare(sql);
  if (rc.ok())
    rc = setting.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, ms.size(), 0, &ms[0],
                               static_cast<SQLLEN>(ms.size() + 1), nullptr);
  if (rc.ok()) rc = setting.execute();
  // Freed whatever happened before, but an error of the release counts only if the steps before it
  // succeeded, so the first error is the one reported.
  KXRC freed = setting.free();
  if (rc.ok()) rc = freed;
  if (!rc.ok()) rc.addContext(L"KXOdbcConnect::connect");
  return rc;
}

// A companion opened later would need the password, so with `companion` set it is connected now,
// before the wipe. This is skipped for a dialect that serializes writers and for a connection that
// is not Ready.
void KXOdbcConnect::forgetSecret(bool companion) {
  if (companion && state == Ready && !dialect_.serializesWriters()) {
    KXOdbcConnect* connected = nullptr;
    (void)this->companion(connected);
  }
  kx::wipeText(secret_);
  if (companion_) kx::wipeText(companion_->secret_);
}

bool KXOdbcConnect::holdsSecret() const {
  return !secret_.empty() || (companion_ && !companion_->secret_.empty());
}

// Opens a second connection to the same data source on first demand and gives the same one from
// then on. It stays owned by this object and goes with the next connect or disconnect, so callers
// must not keep the pointer beyond that.
KXRC KXOdbcConnect::companion(KXOdbcConnect*& out) {
  out = nullptr;
  if (state != Ready) return plainRecord(2009, L"KXOdbcConnect::companion", dsn_, user_);
  if (!companion_) companion_.reset(new KXOdbcConnect());
  if (companion_->state != Ready) {
    KXRC rc = companion_->connect(dsn_, user_, secret_);
    // The companion's own connect has reset its dialect, so the prefix has to be handed on.
    if (rc.ok() && !dialect_.prefix().empty())
      rc = companion_->usePrefix(kx::fromUtf8(dialect_.prefix()));
    if (!rc.ok()) {
      // A half-open companion is not kept; the next call starts with a new one.
      companion_.reset();
      return rc.addContext(L"KXOdbcConnect::companion");
    }
  }
  out = companion_.get();
  return KXRC();
}

// One cursor per key, created on first use. The reference stays good while other keys are added,
// because the map holds pointers, but it ends with disconnect.
KXOdbcCursor& KXOdbcConnect::keptCursor(const KXSTRING& key) {
  std::unique_ptr<KXOdbcCursor>& kept = kept_[key];
  if (!kept) {
    kept.reset(new KXOdbcCursor());
    kept->setConnection(this);
  }
  return *kept;
}

// The cursor is moved out of the idle list, so nested users of the same text never share one. A
// new cursor has no statement yet; the borrower calls prepare with the text in either case, which
// is cheap on an idle one.
std::unique_ptr<KXOdbcCursor> KXOdbcConnect::lendCursor(const KXSTRING& text) {
  std::unique_ptr<KXOdbcCursor> cursor;
  auto at = idle_.find(kx::toUtf8(text));
  if (at != idle_.end() && !at->second.empty()) {
    cursor = std::move(at->second.back());
    at->second.pop_back();
    // An idle cursor is this connection's, kept under its own statement.
    assert(cursor->connection == this && cursor->state != KXOdbcCursor::NoStatement &&
           cursor->statementText() == at->first);
  } else {
    cursor.reset(new KXOdbcCursor());
    cursor->setConnection(this);
  }
  cursor->lentIn_ = session_;
  return cursor;
}

// Counts this connection's executions that name the table as written, failed ones included. Two
// equal readings mean that no such execution came in between.
uint64_t KXOdbcConnect::writesOf(const std::string& table) const {
  auto at = writes_.find(table);
  return at == writes_.end() ? 0 : at->second;
}

void KXOdbcConnect::giveBack(std::unique_ptr<KXOdbcCursor> cursor) {
  // A cursor of an earlier connect, or one that cannot be closed, goes.
  if (!cursor || cursor->connection != this || state != Ready || cursor->lentIn_ != session_ ||
      cursor->state == KXOdbcCursor::NoStatement || !cursor->closeResult().ok())
    return;
  // A handful per text covers the lists that nest; more are not kept.
  std::vector<std::unique_ptr<KXOdbcCursor>>& idle = idle_[cursor->statementText()];
  // With four idle already, the cursor stays in the parameter and its destructor drops the
  // statement.
  if (idle.size() < 4) idle.push_back(std::move(cursor));
}

// Releases from the inside out: companion, own statement, cursors, then the connection and its
// handle. The state steps down after each stage, so a call that stopped at an error can be
// repeated and continues where it was.
KXRC KXOdbcConnect::disconnect() {
  kx::TraceScope trace(L"KXOdbcConnect::disconnect()");
  companion_.reset();
  const SQLHENV env = environment();
  if (state == Ready) {
    lastReturn = calls_.record("SQLFreeStmt", SQLFreeStmt(hstmt, SQL_DROP), env, hdbc, hstmt);
    if (lastReturn != SQL_SUCCESS) {
      KXRC rc = diagnose(2008, L"KXOdbcConnect::disconnect");
      if (!rc.ok()) return rc;
    }
    hstmt = SQL_NULL_HSTMT;
    state = Connected;
  }
  // The cursors must go while the connection is still open, because SQLDisconnect drops the
  // statements on it and their handles would be invalid afterwards.
  for (KXOdbcCursor& cursor : cursors) {
    KXRC rc = cursor.free();
    if (!rc.ok()) return rc.addContext(L"From KXOdbcConnect::disconnect");
  }
  for (auto& kept : kept_) {
    KXRC rc = kept.second->free();
    if (!rc.ok()) return rc.addContext(L"From KXOdbcConnect::disconnect");
  }
  kept_.clear();
  for (auto& idle : idle_) {
    for (auto& cursor : idle.second) {
      KXRC rc = cursor->free();
      if (!rc.ok()) return rc.addContext(L"From KXOdbcConnect::disconnect");
    }
  }
  idle_.clear();
  if (state == Connected) {
    lastReturn = calls_.record("SQLDisconnect", SQLDisconnect(hdbc), env, hdbc, SQL_NULL_HSTMT);
    if (lastReturn != SQL_SUCCESS) {
      KXRC rc = diagnose(2010, L"KXOdbcConnect::disconnect");
      if (!rc.ok()) return rc;
    }
    state = HandleAllocated;
  }
  if (state == HandleAllocated) {
    lastReturn = calls_.record("SQLFreeConnect", SQLFreeConnect(hdbc), env, hdbc, SQL_NULL_HSTMT);
    calls_.clear();
    if (!SQL_SUCCEEDED(lastReturn)) return plainRecord(2006, L"KXOdbcConnect::disconnect");
    hdbc = SQL_NULL_HDBC;
    state = NoHandle;
  }
  // The engine and prefix belonged to the closed connection; the next connect finds the engine
  // anew.
  dialect_ = KXOdbcDialect();
  kx::wipeText(secret_);
  return KXRC();
}

KXRC KXOdbcConnect::commit() {
  kx::TraceScope trace(L"KXOdbcConnect::commit()");
  ++commits_;
  const SQLHENV env = environment();
  // As hdbc is given, only this connection's transaction ends; the companion's work is separate.
  // The counter above rises whether or not the commit succeeds.
  lastReturn =
      calls_.record("SQLTransact", SQLTransact(env, hdbc, SQL_COMMIT), env, hdbc, SQL_NULL_HSTMT);
  if (lastReturn == SQL_SUCCESS) return KXRC();
  KXRC rc = diagnose(2013, L"KXOdbcConnect::commit");
  return rc;
}

KXRC KXOdbcConnect::rollback() {
  kx::TraceScope trace(L"KXOdbcConnect::rollback()");
  ++rollbacks_;
  const SQLHENV env = environment();
  lastReturn =
      calls_.record("SQLTransact", SQLTransact(env, hdbc, SQL_ROLLBACK), env, hdbc, SQL_NULL_HSTMT);
  if (lastReturn == SQL_SUCCESS) return KXRC();
  return diagnose(2013, L"KXOdbcConnect::rollback");
}

KXRC KXOdbcConnect::connectOptionManual() {
  kx::TraceScope trace(L"KXOdbcConnect::connectOptionManual()");
  const SQLHENV env = environment();
  lastReturn = calls_.record("SQLSetConnectOption",
                             SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), env,
                             hdbc, SQL_NULL_HSTMT);
  calls_.clear();
  // Only plain success counts here, a warning does not. The record is made without looking up the
  // host name.
  if (lastReturn != SQL_SUCCESS)
    return plainRecord(2005, L"KXOdbcConnect::connectOptionManual", {}, {}, false);
  manual_ = true;
  return KXRC();
}

// On success the slot's mutex stays held, and the caller must release it with dropCursor. With a
// null result nothing is locked and rc holds the reason; on success rc is not touched.
KXOdbcCursor* KXOdbcConnect::getCursor(int slot, KXRC& rc) {
  if (slot < 0 || slot >= kSlots) {
    rc = plainRecord(2002, L"KXOdbcConnect::getCursor", decimal(slot));
    return nullptr;
  }
  KXRC locked = lockMutex(slotMutexes[slot].get());
  if (!locked.ok()) {
    rc = locked.addContext(L"KXOdbcConnect::getCursor");
    return nullptr;
  }
  return &cursors[slot];
}

KXRC KXOdbcConnect::dropCursor(int slot) {
  if (slot < 0 || slot >= kSlots)
    return plainRecord(2002, L"KXOdbcConnect::dropCursor", decimal(slot));
  // Only the mutex is released. The statement stays prepared in the slot, so the next user with
  // the same text saves the preparation.
  KXRC rc = unlockMutex(slotMutexes[slot].get());
  if (!rc.ok()) return rc.addContext(L"KXOdbcConnect::dropCursor");
  return rc;
}

KXRC KXOdbcConnect::usePrefix(const KXSTRING& prefix) {
  if (!KXOdbcDialect::isPlainIdentifier(prefix))
    return kx::badPrefix(prefix, L"KXOdbcConnect::usePrefix");
  // The engine found by connect is carried over. A refused prefix leaves the old dialect in place.
  dialect_ = KXOdbcDialect(dialect_.engine(), kx::toUtf8(prefix));
  return KXRC();
}

// ---------------------------------------------------------------- KXOdbcCursor

KXOdbcCursor::~KXOdbcCursor() {
  // A destructor has nobody to report to; the statement handle goes either way.
  if (state != NoStatement) static_cast<void>(free());
}

KXRC KXOdbcCursor::testConnect() {
  if (!connection) return plainRecord(2002, L"KXOdbcCursor::testConnect");
  return KXRC();
}

// Unlike the connection's version it reports SQL_NO_DATA as a record of its own. Of several
// records the last wins, except that a 02000 with others after it decides: 02000 followed by 01000
// gives "no data" with the first one's text.
KXRC KXOdbcCursor::diagnose(int32_t code, const wchar_t* method, const KXSTRING& t1,
                            const KXSTRING& t2) {
  if (lastReturn == SQL_NO_DATA) {
    calls_.clear();
    return noDataRecord(code, method, t1, t2, KXSTRING());
  }
  if (lastReturn == SQL_SUCCESS) {
    calls_.clear();
    return KXRC();
  }
  const std::vector<kx::OdbcDiagnostic> records = calls_.take();
  if (records.empty())
    return failed(lastReturn) ? withoutDiagnostic(code, method, t1, t2, lastReturn) : KXRC();
  const KXOdbcDialect dialect = connection ? connection->dialect() : KXOdbcDialect();
  KXRC result;
  for (size_t i = 0; i < records.size(); ++i) {
    result = fromDiagnostic(code, method, t1, t2, records[i], dialect);
    if (records[i].sqlState == "02000" && i + 1 < records.size())
      return noDataRecord(code, method, t1, t2, kx::fromUtf8(records[i].text));
  }
  return result;
}

KXRC KXOdbcCursor::free() {
  if (state == NoStatement) return KXRC();
  KXabsMutexSemaphore* guard = connection ? connection->statementMutex.get() : nullptr;
  // Allocation and release of statement handles on a connection are serialized by this mutex. If
  // it cannot be taken, the cursor keeps its handle and state.
  KXRC rc = lockMutex(guard);
  if (!rc.ok()) return rc.addContext(L"KXOdbcCursor::free");
  const SQLHENV env = environment();
  lastReturn = calls_.record("SQLFreeStmt", SQLFreeStmt(hstmt, SQL_DROP), env,
                             connection ? connection->hdbc : SQL_NULL_HDBC, hstmt);
  rc = unlockMutex(guard);
  if (!rc.ok()) return rc.addContext(L"KXOdbcCursor::free");
  // The handle is given up even when the driver reported an error, so it is not freed a second
  // time by the destructor.
  state = NoStatement;
  hstmt = SQL_NULL_HSTMT;
  forgetStatement();
  if (lastReturn != SQL_SUCCESS) return diagnose(2008, L"KXOdbcCursor::free");
  return KXRC();
}

namespace {
std::atomic<bool> recordingTexts{false};
std::mutex preparedTextsMutex;
std::set<std::string> preparedTexts;

void recordPrepared(const std::string& text) {
  // Tested before the lock, so a prepare costs almost nothing extra while nobody records.
  if (!recordingTexts.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(preparedTextsMutex);
  preparedTexts.insert(text);
}
}  // namespace

// Brings the cursor to Prepared from whatever state it is in: it allocates a handle if there is
// none, clears away a different statement, prepares a new text, or, for the text it already holds,
// merely closes the open result.
KXRC KXOdbcCursor::prepare(const KXSTRING& sql) {
  kx::TraceScope trace(L"KXOdbcCursor::prepare(const KXSTRING&)");
  KXRC rc = testConnect();
  if (!rc.ok()) return rc.addContext(L"From KXOdbcCursor::prepare - stmt=" + sql);
  const SQLHENV env = environment();
  // The same text again on a prepared cursor, as kept cursors are called
  // for every row: no conversion.
  const bool same = (state == Prepared || state == Executed) && sql == wideText_;
  std::string converted;
  if (!same) converted = kx::toUtf8(sql);
  const std::string& text = same ? text_ : converted;
  recordPrepared(text);

  // There is no statement handle yet, so the call and its diagnostics are kept with the
  // connection, not with this cursor.
  if (state == NoStatement) {
    KXabsMutexSemaphore* guard = connection->statementMutex.get();
    rc = lockMutex(guard);
    if (!rc.ok()) return rc.addContext(L"KXOdbcCursor::prepare - SQLAllocStmt");
    connection->lastReturn =
        connection->calls_.record("SQLAllocStmt", SQLAllocStmt(connection->hdbc, &hstmt), env,
                                  connection->hdbc, SQL_NULL_HSTMT);
    rc = unlockMutex(guard);
    if (!rc.ok()) return rc.addContext(L"KXOdbcCursor::prepare - SQLAllocStmt");
    if (!SQL_SUCCEEDED(connection->lastReturn)) {
      hstmt = SQL_NULL_HSTMT;
      KXRC failure = connection->diagnose(2007, L"KXOdbcCursor::prepare", sql);
      // The allocation has failed, so an OK code from diagnose must not reach the caller.
      if (failure.ok())
        failure =
            withoutDiagnostic(2007, L"KXOdbcCursor::prepare", sql, {}, connection->lastReturn);
      return failure;
    }
    connection->calls_.clear();
    state = Allocated;
    // Every statement waits no longer than the data source's Timeout;
    // a driver without the attribute keeps its own bound.
    if (connection->statementSeconds_ != 0)
      (void)kx::traced("SQLSetStmtAttr",
                       SQLSetStmtAttr(hstmt, SQL_ATTR_QUERY_TIMEOUT,
                                      reinterpret_cast<SQLPOINTER>(connection->statementSeconds_),
                                      SQL_IS_UINTEGER));
  }

  // Another statement on a prepared cursor: drop the old one's result set
  // and bindings and prepare the new text.
  if ((state == Prepared || state == Executed) && !same && text != text_) {
    if (state == Executed) {
      lastReturn =
          calls_.record("SQLFreeStmt", SQLFreeStmt(hstmt, SQL_CLOSE), env, connection->hdbc, hstmt);
      if (lastReturn != SQL_SUCCESS) {
        rc = diagnose(2008, L"KXOdbcCursor::prepare");
        if (!rc.ok()) return rc;
      }
    }
    // Otherwise the driver would go on using the buffers bound for the old statement, which may be
    // gone by now.
    kx::traced("SQLFreeStmt", SQLFreeStmt(hstmt, SQL_UNBIND));
    kx::traced("SQLFreeStmt", SQLFreeStmt(hstmt, SQL_RESET_PARAMS));
    forgetStatement();
    state = Allocated;
  }

  if (state == Allocated) {
    // text cannot refer to text_ here, because `same` requires Prepared or Executed; so clearing
    // text_ leaves the new text intact. Bindings remembered from a failed attempt go too.
    forgetStatement();
    const KXOdbcDialect& dialect = connection->dialect();
    if (!dialect.skipsStatementOption(1277))
      kx::traced("SQLSetStmtOption", SQLSetStmtOption(hstmt, 1277, 0));
    std::string adapted = dialect.adapt(text);
    lastReturn = calls_.record(
        "SQLPrepare", SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(adapted.data()), SQL_NTS), env,
        connection->hdbc, hstmt);
    if (lastReturn != SQL_SUCCESS) {
      const SQLRETURN prepared = lastReturn;
      rc = diagnose(2014, L"KXOdbcCursor::prepare", sql);
      // Only a warning with this native code is forgiven. After any other refusal the state stays
      // Allocated, and the next prepare tries again on the same handle.
      if (prepared == SQL_SUCCESS_WITH_INFO && rc.nativeCode == 437) rc.reset();
      if (!rc.ok()) return rc;
    }
    // The caller's text is kept, not the adapted one, because later calls compare with what they
    // pass in. The two values below it steer runExecute.
    text_ = text;
    wideText_ = sql;
    countsRows_ = KXOdbcDialect::reportsNoRows(text);
    written_ = KXOdbcDialect::writtenTable(text);
    state = Prepared;
    return KXRC();
  }

  if (state == Executed) {
    // The same text again: only the open result is closed. The driver's statement and its bindings
    // stay, so the caller can execute at once.
    lastReturn =
        calls_.record("SQLFreeStmt", SQLFreeStmt(hstmt, SQL_CLOSE), env, connection->hdbc, hstmt);
    if (lastReturn != SQL_SUCCESS) {
      rc = diagnose(2008, L"KXOdbcCursor::prepare");
      if (!rc.ok()) return rc;
    }
    state = Prepared;
  }
  return KXRC();
}

// Has to run whenever the driver's statement or bindings go. Otherwise sameBinding would find an
// old entry and skip a bind that the driver needs.
void KXOdbcCursor::forgetStatement() {
  text_.clear();
  wideText_.clear();
  written_.clear();
  parms_.clear();
  cols_.clear();
  keep_.reset();
}

// True when the driver already holds this very binding. It reads and writes the bound buffers at
// execute and fetch, so the same addresses need no second call even though their contents have
// changed. Numbers count from 1, as in ODBC, and the list grows as needed.
bool KXOdbcCursor::sameBinding(std::vector<Binding>& held, size_t n, const Binding& b) {
  if (n >= held.size()) held.resize(n + 1);
  if (held[n] == b) return true;
  held[n] = b;
  return false;
}

KXRC KXOdbcCursor::closeResult() {
  if (state != Executed) return KXRC();
  lastReturn = calls_.record("SQLFreeStmt", SQLFreeStmt(hstmt, SQL_CLOSE), environment(),
                             connection ? connection->hdbc : SQL_NULL_HDBC, hstmt);
  // Prepared even after an error; text and bindings are untouched, which makes an idle cursor
  // quick to use again.
  state = Prepared;
  if (lastReturn != SQL_SUCCESS) return diagnose(2008, L"KXOdbcCursor::closeResult");
  return KXRC();
}

KXRC KXOdbcCursor::bindParameter(SQLUSMALLINT ipar, SQLSMALLINT fParamType, SQLSMALLINT fCType,
                                 SQLSMALLINT fSqlType, SQLULEN cbColDef, SQLSMALLINT ibScale,
                                 SQLPOINTER rgbValue, SQLLEN cbValueMax, SQLLEN* pcbValue) {
  if (state == NoStatement) return plainRecord(2001, L"KXOdbcCursor::bindParameter");
  const SQLSMALLINT sqlType = connection ? connection->dialect().parameterType(fSqlType) : fSqlType;
  Binding b;
  b.paramType = fParamType;
  b.cType = fCType;
  b.sqlType = sqlType;
  b.scale = ibScale;
  b.colDef = cbColDef;
  b.value = rgbValue;
  b.max = cbValueMax;
  b.ind = pcbValue;
  b.set = true;
  // The SQLite driver takes a binary value's length when it is bound, not
  // at the execute: such a parameter is bound again every time.
  if (fCType == SQL_C_BINARY) {
    // The remembered entry is emptied: if a text binding equal to an earlier one followed the
    // binary one, it would otherwise be skipped while the driver still held the binary one.
    if (ipar < parms_.size()) parms_[ipar] = Binding();
  } else if (state != Allocated && sameBinding(parms_, ipar, b)) {
    return KXRC();
  }
  ++driverBinds_;
  lastReturn = calls_.record("SQLBindParameter",
                             SQLBindParameter(hstmt, ipar, fParamType, fCType, sqlType, cbColDef,
                                              ibScale, rgbValue, cbValueMax, pcbValue),
                             environment(), connection ? connection->hdbc : SQL_NULL_HDBC, hstmt);
  if (lastReturn == SQL_SUCCESS) return KXRC();
  // Without plain success the entry is forgotten, so a repeated call reaches the driver again.
  if (ipar < parms_.size()) parms_[ipar] = Binding();
  return diagnose(2017, L"KXOdbcCursor::bindParameter", decimal(ipar), decimal(fParamType));
}

KXRC KXOdbcCursor::bindCol(SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                           SQLLEN cbValueMax, SQLLEN* pcbValue) {
  if (state == NoStatement) return plainRecord(2001, L"KXOdbcCursor::bindCol");
  Binding b;
  b.cType = fCType;
  b.value = rgbValue;
  b.max = cbValueMax;
  b.ind = pcbValue;
  b.set = true;
  // Before a prepare nothing is compared or remembered, as prepare clears the lists anyway. The
  // buffers must live as long as rows are fetched, since each SQLFetch writes into them.
  if (state != Allocated && sameBinding(cols_, icol, b)) return KXRC();
  ++driverBinds_;
  lastReturn =
      calls_.record("SQLBindCol", SQLBindCol(hstmt, icol, fCType, rgbValue, cbValueMax, pcbValue),
                    environment(), connection ? connection->hdbc : SQL_NULL_HDBC, hstmt);
  if (lastReturn == SQL_SUCCESS) return KXRC();
  if (icol < cols_.size()) cols_[icol] = Binding();
  return diagnose(2018, L"KXOdbcCursor::bindCol", decimal(icol), decimal(fCType));
}

SQLRETURN KXOdbcCursor::getData(SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                                SQLLEN cbValueMax, SQLLEN* pcbValue, const wchar_t* method,
                                KXRC& rc) {
  // The result is not put into lastReturn unless it is an error: fetch reads lastReturn to see
  // whether rows are left, and the end of a long value (SQL_NO_DATA here) would look like the end
  // of the rows.
  const SQLRETURN r = calls_.record(
      "SQLGetData", SQLGetData(hstmt, icol, fCType, rgbValue, cbValueMax, pcbValue),
      environment(), connection ? connection->hdbc : SQL_NULL_HDBC, hstmt);
  if (r == SQL_SUCCESS || r == SQL_NO_DATA) {
    calls_.clear();
    return r;
  }
  // A warning here only says that more of the value is left (01004).
  if (r == SQL_SUCCESS_WITH_INFO) {
    calls_.clear();
    return r;
  }
  lastReturn = r;
  rc = diagnose(2015, method);
  return r;
}

namespace {
// Counted for the whole process over both connections. The first counts attempts to execute, the
// second only rows that arrived.
std::atomic<uint64_t> executedCount{0};
std::atomic<uint64_t> fetchedCount{0};
}  // namespace

kx::OdbcCounts kx::odbcCounts() {
  return {executedCount.load(std::memory_order_relaxed),
          fetchedCount.load(std::memory_order_relaxed)};
}

// The set of texts is shared by the process, so only one such object should live at a time: a
// second one clears what the first has gathered, and its end stops the recording.
kx::PreparedTexts::PreparedTexts() {
  std::lock_guard<std::mutex> lock(preparedTextsMutex);
  preparedTexts.clear();
  recordingTexts.store(true);
}

kx::PreparedTexts::~PreparedTexts() {
  recordingTexts.store(false);
  std::lock_guard<std::mutex> lock(preparedTextsMutex);
  preparedTexts.clear();
}

std::vector<std::string> kx::PreparedTexts::texts() const {
  std::lock_guard<std::mutex> lock(preparedTextsMutex);
  return {preparedTexts.begin(), preparedTexts.end()};
}

SQLRETURN KXOdbcCursor::runExecute() {
  // Counted before the call, so a failed execution is included.
  executedCount.fetch_add(1, std::memory_order_relaxed);
  const SQLHDBC dbc = connection ? connection->hdbc : SQL_NULL_HDBC;
  SQLRETURN r = SQL_ERROR;
  {
    // Registered only for the length of SQLExecute; the block ends it before SQLRowCount is asked.
    InFlight flight(hstmt, connection != nullptr && connection->dialect().cancelsStatements());
    r = calls_.record("SQLExecute", SQLExecute(hstmt), environment(), dbc, hstmt);
  }
  // Counted whatever the outcome: a failed write may still have written.
  if (!written_.empty() && connection != nullptr) ++connection->writes_[written_];
  // A searched UPDATE or DELETE that touched no row is "no data", as the
  // callers expect of the database, whatever the driver says. The
  // execution's own records were read before SQLRowCount.
  if (countsRows_ && SQL_SUCCEEDED(r)) {
    // Starts at -1 so that a driver that does not know the count is not taken to have touched no
    // row. An UPDATE that matches nothing reports 0 and becomes SQL_NO_DATA, which execute returns
    // as a "no data" record and executeIgnoreNDF as OK.
    SQLLEN rows = -1;
    if (kx::traced("SQLRowCount", SQLRowCount(hstmt, &rows)) == SQL_SUCCESS && rows == 0) {
      calls_.clear();
      r = SQL_NO_DATA;
    }
  }
  return r;
}

KXRC KXOdbcCursor::execute() {
  kx::TraceScope trace(L"KXOdbcCursor::execute()");
  lastReturn = runExecute();
  // Set after a failure too, so that the next prepare or closeResult closes whatever the driver
  // may have left open.
  state = Executed;
  if (lastReturn == SQL_SUCCESS) return KXRC();
  return diagnose(2011, L"KXOdbcCursor::execute");
}

KXRC KXOdbcCursor::executeIgnoreNDF() {
  kx::TraceScope trace(L"KXOdbcCursor::executeIgnoreNDF()");
  lastReturn = runExecute();
  state = Executed;
  if (lastReturn == SQL_SUCCESS || lastReturn == SQL_NO_DATA) {
    calls_.clear();
    return KXRC();
  }
  KXRC rc = diagnose(2011, L"KXOdbcCursor::executeIgnoreNDF");
  // Some "no data" comes as a warning with SQLSTATE 02000 and not as SQL_NO_DATA; both count as
  // success here.
  if (lastReturn == SQL_SUCCESS_WITH_INFO && rc.sqlState == L"02000") return KXRC();
  return rc;
}

// Returns 1 for a row, 0 for none, and the record's code for a row that came with a warning. As 0
// also stands for an error, a loop has to look at rc when it ends. On a cursor that is only
// prepared, the first call executes the statement too.
int32_t KXOdbcCursor::fetch(KXRC& rc) {
  if (state == Prepared) {
    lastReturn = runExecute();
    if (lastReturn != SQL_SUCCESS) {
      rc = diagnose(2011, L"KXOdbcCursor::fetch");
      if (!rc.ok()) {
        state = Executed;
        return 0;
      }
    }
  }
  state = Executed;
  // After the last row, further calls end here without asking the driver again.
  if (lastReturn == SQL_NO_DATA) return 0;
  if (lastReturn == SQL_SUCCESS_WITH_INFO) {
    // A warning of the previous call (its records were read with it).
    rc = diagnose(2015, L"KXOdbcCursor::fetch");
    if (rc.sqlState == L"02000") {
      rc.reset();
      return 0;
    }
  }
  {
    InFlight flight(hstmt, connection != nullptr && connection->dialect().cancelsStatements());
    lastReturn = calls_.record("SQLFetch", SQLFetch(hstmt), environment(),
                               connection ? connection->hdbc : SQL_NULL_HDBC, hstmt);
  }
  if (lastReturn == SQL_SUCCESS || lastReturn == SQL_SUCCESS_WITH_INFO)
    fetchedCount.fetch_add(1, std::memory_order_relaxed);
  switch (lastReturn) {
    case SQL_NO_DATA:
      return 0;
    case SQL_SUCCESS:
      return 1;
    case SQL_SUCCESS_WITH_INFO:
      rc = diagnose(2015, L"KXOdbcCursor::fetch");
      if (rc.sqlState == L"02000") {
        rc.reset();
        return 0;
      }
      // A row came, with a warning the loop may look at.
      return rc.ok() ? 1 : rc.code;
    default:
      rc = diagnose(2015, L"KXOdbcCursor::fetch");
      return 0;
  }
}

// ---------------------------------------------------------------- KXOdbcStopWatch

KXOdbcStopWatch::KXOdbcStopWatch() {
  // Without the pipe the thread could not be told to end, so none is started; the run goes on
  // without cancelling.
  if (::pipe2(endPipe_, O_CLOEXEC) != 0) {
    endPipe_[0] = endPipe_[1] = -1;
    return;
  }
  // The thread takes no stop signal itself: the run's own thread is
  // interrupted as before.
  sigset_t stops, before;
  // A new thread inherits the signal mask, so the signals are blocked before it starts and the old
  // mask is restored right after. Blocking them inside the thread would leave a moment in which it
  // could receive one.
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  thread_ = std::thread([this] { watch(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  flights().watched.store(true, std::memory_order_release);
  activeWatch = this;
}

KXOdbcStopWatch::~KXOdbcStopWatch() { end(); }

void KXOdbcStopWatch::endActive() {
  if (activeWatch != nullptr) activeWatch->end();
}

// May be called more than once, as endActive and the destructor both do: the thread is joined once
// and the descriptors are set to -1.
void KXOdbcStopWatch::end() {
  if (activeWatch == this) activeWatch = nullptr;
  if (thread_.joinable()) {
    const ssize_t written = ::write(endPipe_[1], "e", 1);
    (void)written;  // should it fail, the thread ends with the process
    // The thread must be gone before the pipe is closed below, as it polls the other end until
    // then.
    thread_.join();
  }
  flights().watched.store(false, std::memory_order_release);
  for (int& fd : endPipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void KXOdbcStopWatch::watch() {
  const int stop = kx::stopSignalDescriptor();
  pollfd fds[2] = {{endPipe_[0], POLLIN, 0}, {stop, POLLIN, 0}};
  for (;;) {
    fds[0].revents = fds[1].revents = 0;
    // A negative stop descriptor leaves only the end pipe to wait for, so the thread just sleeps
    // until end() writes.
    const int ready = ::poll(fds, stop >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    // The end pipe is looked at first: if both are ready, the thread leaves without cancelling.
    if (ready < 0 || fds[0].revents != 0) return;
    if (fds[1].revents == 0) continue;
    char bytes[16];
    // Empties the descriptor, or poll would return at once for ever. The loop ends only when a
    // read brings nothing, so the descriptor must be non-blocking.
    while (::read(stop, bytes, sizeof bytes) > 0) {
    }
    if (kx::stopSignal() == 0) continue;
    Flights& f = flights();
    // Held until the cancelling is done. A statement that registers later sees stopped and is not
    // added, and one already listed cannot disappear in between.
    std::lock_guard<std::mutex> lock(f.mutex);
    f.stopped = true;
    // Not traced: the trace belongs to the run's thread.
    for (SQLHSTMT statement : f.statements) (void)SQLCancel(statement);
  }
}
