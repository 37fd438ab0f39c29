// The benchmark's shared pieces: the shape of the tables it stores, the
// channel on which a measured run reports to the program that started it,
// and the runs themselves.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <type_traits>

#include "runtime/KXRC.h"

class InformationResource;

namespace bench {

// ---------------------------------------------------------------------------
// What is stored: one information resource, and per table twenty columns, a
// primary key and one key map on the first column.

constexpr int kColumns = 20;

struct ColumnShape {
  const wchar_t* name;
  const wchar_t* nativeType;
  int32_t precision;
  int32_t scale;
  int32_t isNull;
  int32_t isText;
};

const std::array<ColumnShape, kColumns>& columnShapes();

extern const wchar_t* const kResourceName;
extern const wchar_t* const kSchemaName;
extern const wchar_t* const kKeyName;
// "T0000001" for table 1.
KXSTRING tableName(long table);

// The tag file's tables belong to one process. Each table after the first
// has a foreign key to the one before (its kForeignColumn-th column, from
// 0, names that table's key column) and a step that reads the table before
// and writes it, with a column map for each of its first kStepMaps columns.
extern const wchar_t* const kProcessName;
constexpr int kForeignColumn = 12;  // CUSTOMER_ID
constexpr int kStepMaps = 2;
KXSTRING foreignKeyName(long table);  // "FK0000002"
KXSTRING stepName(long table);        // "S0000002"

// ---------------------------------------------------------------------------
// A measured run reports on a pipe, one line per event:
//   base <kB>                 peak memory before the measured part
//   progress <k> <seconds>    k tables done, seconds since the measured part began
//   done <seconds> <count>    the measured part ended; count tables (or rows read)
//   rows <table> <n>          rows in a control-database table afterwards
//   line <text>               a line of a dump (the rows check)
//   hash <16 hex digits>      the hash of a line of a dump
//   error <text>              the run failed
//   peak <kB>                 peak memory of a program the run started
//   cpu <seconds>             processor time of the measured part
// A run that reports no processor time of its own gets that of the measured
// part, from base() to done().
class Reporter {
 public:
  explicit Reporter(int fd) : fd_(fd) {}
  void base();
  void progress(long done, double seconds);
  void done(double seconds, long count);
  void rows(const std::string& table, long long n);
  void line(const std::string& text);
  void hash(const std::string& hex);
  void error(const std::string& text);
  // The peak memory of a program the run started (kB).
  void peak(long kb);
  // The processor time (user and system) of the measured part, or of a
  // program the run started (seconds).
  void cpu(double seconds);

 private:
  void write(const std::string& text);
  int fd_;
  double cpuAtBase_ = -1;  // processor time at base(); -1 before it
  bool cpuSent_ = false;
};

class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// Processor time (user and system) of this process since it was made.
class CpuClock {
 public:
  CpuClock() : start_(now()) {}
  double seconds() const { return now() - start_; }
  static double now();

 private:
  double start_;
};

// The result of a setter: setters without a check answer nothing, the
// others a KXRC.
template <typename Call>
KXRC result(Call&& call) {
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    return KXRC();
  } else {
    return call();
  }
}

// A failure as one line: number, source, method, native text, context.
std::string describe(const KXRC& rc);

// ---------------------------------------------------------------------------
// The runs, each in a process of its own, connected to the control database
// that the environment names (KXSPATH, ODBCINI, ODBCSYSINI and the data
// source, user and password in ZELBENCH_DSN, ZELBENCH_USER,
// ZELBENCH_PASSWORD). Each returns the process's exit status.

// KXConfiguration::init with the data source of the environment, manual
// commit.
KXRC connect();
// Stores the information resource through its class, with the values the
// tag file gives it, and commits unless told not to: the untimed start of
// both writing runs.
KXRC makeResource(InformationResource& resource, bool commit = true);

// N tables through the classes, as the import calls them; one transaction.
int writeThroughClasses(long tables, Reporter& out);
// The same rows through one prepared INSERT per control-database table.
int writePlain(long tables, Reporter& out);
// The same rows with the import's commit pattern: timed from connecting,
// the resource committed, then a commit after each table.
int importPlain(long tables, Reporter& out);
// The tables of the resource and the columns of each table, through the
// classes' lists and through plain selects of the same rows.
int readThroughClasses(Reporter& out);
int readPlain(Reporter& out);
// Every row of the control database, with ids and time stamps made
// comparable, as "hash" events; with `show` given, the lines of those
// hashes as "line" events (for the rows check).
int dumpRows(Reporter& out, const std::set<std::string>& show);
// Counts the rows of those tables as "rows" events.
KXRC countRows(Reporter& out);
// Ends a writing run: reports its failure, or its time and the row counts.
int endWriting(Reporter& out, const KXRC& rc, double seconds, long tables);

// The tag file of `tables` tables as the export writes them; its import
// through ZEL2IMP2 into the run's control database.
bool writeTagFile(const std::string& path, long tables);
int importTagFile(long tables, Reporter& out);
// A tag file of one program with N parameters, all plain or all passwords,
// one checkpoint at the end or one after each parameter, and its import
// through ZEL2IMP2.
bool writeParamsTagFile(const std::string& path, long parameters, bool passwords,
                        bool checkpointEach);
int importParams(long parameters, bool passwords, bool checkpointEach, Reporter& out);
// A tag file of one process of N steps, each reading the table the step
// before wrote, five column maps and a checkpoint a step; its import.
bool writeStepsTagFile(const std::string& path, long steps);
int importSteps(long steps, Reporter& out);
// The export of the tables' database through ZEL2EXP2.
int exportTables(long tables, Reporter& out);
// The rows that export reads, through plain prepared selects, timed from
// connecting; the bytes of the export's tag file are written to a file of
// their own as the tables are read (one share per table).
int exportPlain(long tables, Reporter& out);

}  // namespace bench
