/*
 * Holds what the runs have in common: the names and column shapes they store, the pipe reports,
 * the failure text, the connection and the stored resource. A run calls connect() first, then
 * makeResource() if it writes, and then reports through one Reporter. That Reporter remembers the
 * processor time at base() and whether a cpu event was sent, and done() uses both to decide
 * whether to add a cpu event of its own.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "bench/Bench.h"
#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/enumTable.h"
#include "metadata/sources/DDDPIR.h"

namespace bench {

const wchar_t* const kResourceName = L"BENCHSRC";
const wchar_t* const kSchemaName = L"BENCH";
const wchar_t* const kKeyName = L"PK";
const wchar_t* const kProcessName = L"FLOW";

// The order carries meaning: position 0 is the key column, the first kStepMaps entries get column
// maps, and position kForeignColumn (12) must stay CUSTOMER_ID.
const std::array<ColumnShape, kColumns>& columnShapes() {
  // The key column first; then the common kinds of a warehouse table.
  static const std::array<ColumnShape, kColumns> shapes = {{
      {L"ID", L"INTEGER", 0, 0, 0, 0},
      {L"NAME", L"VARCHAR", 40, 0, 1, 1},
      {L"AMOUNT", L"DECIMAL", 12, 2, 1, 0},
      {L"QUANTITY", L"INTEGER", 0, 0, 1, 0},
      {L"CODE", L"CHAR", 8, 0, 1, 1},
      {L"CREATED", L"DATE", 0, 0, 1, 0},
      {L"CHANGED", L"TIMESTAMP", 0, 0, 1, 0},
      {L"DESCRIPTION", L"VARCHAR", 254, 0, 1, 1},
      {L"PRICE", L"DECIMAL", 9, 2, 1, 0},
      {L"STATUS", L"SMALLINT", 0, 0, 1, 0},
      {L"REGION", L"VARCHAR", 20, 0, 1, 1},
      {L"COUNTRY", L"CHAR", 2, 0, 1, 1},
      {L"CUSTOMER_ID", L"INTEGER", 0, 0, 1, 0},
      {L"ORDER_ID", L"INTEGER", 0, 0, 1, 0},
      {L"DISCOUNT", L"DECIMAL", 5, 2, 1, 0},
      {L"VALID_FROM", L"DATE", 0, 0, 1, 0},
      {L"VALID_TO", L"DATE", 0, 0, 1, 0},
      {L"COMMENT_TEXT", L"VARCHAR", 200, 0, 1, 1},
      {L"FLAGS", L"SMALLINT", 0, 0, 1, 0},
      {L"LOADED", L"TIMESTAMP", 0, 0, 1, 0},
  }};
  return shapes;
}

// Pads to at least seven digits: 12 gives T0000012, and a number of eight digits simply makes the
// name longer.
KXSTRING tableName(long table) {
  wchar_t text[16];
  std::swprintf(text, 16, L"T%07ld", table);
  return text;
}

KXSTRING foreignKeyName(long table) {
  wchar_t text[16];
  std::swprintf(text, 16, L"FK%07ld", table);
  return text;
}

KXSTRING stepName(long table) {
  wchar_t text[16];
  std::swprintf(text, 16, L"S%07ld", table);
  return text;
}

// ---------------------------------------------------------------------------

void Reporter::write(const std::string& text) {
  // The newline goes into the same buffer, so an event normally leaves in a single write. A short
  // write continues from `at`, and an interrupted one is repeated from the same place.
  const std::string line = text + "\n";
  size_t at = 0;
  while (at < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the parent went away: nothing left to tell
    at += static_cast<size_t>(n);
  }
}

void Reporter::base() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  write("base " + std::to_string(usage.ru_maxrss));
  // Taken after the report was written, so the cost of sending it is not counted.
  cpuAtBase_ = CpuClock::now();
}

void Reporter::peak(long kb) { write("peak " + std::to_string(kb)); }

// Marks the time as sent, which keeps done() from adding its own. A run therefore has to call this
// before done().
void Reporter::cpu(double seconds) {
  cpuSent_ = true;
  char text[64];
  std::snprintf(text, sizeof text, "cpu %.6f", seconds);
  write(text);
}

// Seconds and microseconds are summed apart. User 1 s 700000 us and system 0 s 600000 us give 1 +
// 1.3 = 2.3; the microseconds may pass one million without harm.
double CpuClock::now() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Reporter::progress(long done, double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "progress %ld %.6f", done, seconds);
  write(text);
}

void Reporter::done(double seconds, long count) {
  // Without a base() call cpuAtBase_ is still -1 and no cpu event is sent. Otherwise the cpu line
  // precedes the done line.
  if (!cpuSent_ && cpuAtBase_ >= 0) cpu(CpuClock::now() - cpuAtBase_);
  char text[64];
  std::snprintf(text, sizeof text, "done %.6f %ld", seconds, count);
  write(text);
}

void Reporter::rows(const std::string& table, long long n) {
  write("rows " + table + " " + std::to_string(n));
}

void Reporter::line(const std::string& text) { write("line " + text); }

void Reporter::hash(const std::string& hex) { write("hash " + hex); }

void Reporter::error(const std::string& text) {
  // One event is one line, so a line break inside the message would look like the start of another
  // event.
  std::string flat = text;
  for (char& c : flat)
    if (c == '\n') c = ' ';
  write("error " + flat);
}

// Code, source and method are present in every text; native text, tokens and context follow only
// where they are not empty, as in "7 SOURCE METHOD: text [token] (context)".
std::string describe(const KXRC& rc) {
  std::string text = std::to_string(rc.code) + " " + kx::toUtf8(rc.source) + " " +
                     kx::toUtf8(rc.method);
  if (!rc.nativeText.empty()) text += ": " + kx::toUtf8(rc.nativeText);
  for (const KXSTRING& t : rc.tokens)
    if (!t.empty()) text += " [" + kx::toUtf8(t) + "]";
  if (!rc.context.empty()) text += " (" + kx::toUtf8(rc.context) + ")";
  return text;
}

// ---------------------------------------------------------------------------

namespace {

// An unset variable counts as empty text, because getenv then returns null.
KXSTRING envText(const char* name) {
  const char* v = std::getenv(name);
  return kx::fromUtf8(v ? v : "");
}

}  // namespace

KXRC connect() {
  return KXConfiguration::init(envText("ZELBENCH_DSN"), L"ZEL", envText("ZELBENCH_USER"),
                               envText("ZELBENCH_PASSWORD"), 1);
}

// With `commit` false the row stays in the open transaction, so that startWriting can commit it
// together with the process row.
KXRC makeResource(InformationResource& resource, bool commit) {
  // As the tag file's DATABASE block gives it.
  KXRC rc = result([&] { return resource.setName(kResourceName); });
  if (rc.ok()) rc = result([&] { return resource.setDbName(kResourceName); });
  if (rc.ok()) rc = result([&] { return resource.setDbType(IR_DBTYPE_GENERIC); });
  if (rc.ok()) rc = result([&] { return resource.setSubdbType(IR_DBTYPE_GENERIC); });
  if (rc.ok()) rc = result([&] { return resource.setCodePage(0); });
  if (rc.ok()) rc = result([&] { return resource.setisWarehouse(1); });
  if (rc.ok()) rc = resource.create(1);
  if (rc.ok() && commit) rc = KXOdbc::getConnection(0)->commit();
  return rc;
}

}  // namespace bench
