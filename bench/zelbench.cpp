// zelbench: stores N tables of twenty columns with a primary key and a key
// map through the metadata classes and the same rows through plain prepared
// inserts, reads them back both ways, on SQLite and on PostgreSQL, and
// prints the times, their ratio, the time per table and the peak memory.
//
// Every measured run is a process of its own (this program started again
// with --child), on a control database of its own, so its peak memory is
// its own and a run that passes --timeout-per-run can be stopped.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/Bench.h"
#include "bench/ReportChannel.h"
#include "bench/Database.h"

extern char** environ;

namespace bench {
namespace {

// ---------------------------------------------------------------------------
// Options

struct Options {
  std::vector<Engine> engines = {Engine::SQLite, Engine::PostgreSQL};
  std::vector<long> tables = {100, 1000, 10000};
  bool classes = true, plain = true, read = true, import = true, exportRun = true;
  bool params = false;  // one program with N parameters, plain and passwords
  // One process of N steps, and one program of N parameters with a
  // checkpoint after each: the work per step and per parameter.
  bool shapes = false;
  double timeout = 0;  // seconds; 0: none
  int rounds = 3;      // each figure is the median of this many rounds
  bool check = true;
  bool keep = false;
};

void usage(FILE* to) {
  std::fprintf(to,
               "usage: zelbench [--engine sqlite|postgresql|both] [--tables 100,1000,10000]\n"
               "                [--paths classes,plain,read,import,export,params,shapes]\n"
               "                [--timeout-per-run SECONDS] [--rounds N] [--no-check] [--keep]\n"
               "PostgreSQL runs need the cluster of scripts/pg-cluster.sh (bench/run.sh starts "
               "one).\n");
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ','))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--engine") {
      if (!value(v)) return false;
      if (v == "sqlite")
        o.engines = {Engine::SQLite};
      else if (v == "postgresql")
        o.engines = {Engine::PostgreSQL};
      else if (v == "both")
        o.engines = {Engine::SQLite, Engine::PostgreSQL};
      else
        return false;
    } else if (a == "--tables") {
      if (!value(v)) return false;
      o.tables.clear();
      for (const std::string& p : split(v)) {
        char* end = nullptr;
        const long n = std::strtol(p.c_str(), &end, 10);
        if (*end != '\0' || n <= 0) return false;
        o.tables.push_back(n);
      }
      if (o.tables.empty()) return false;
    } else if (a == "--paths") {
      if (!value(v)) return false;
      o.classes = o.plain = o.read = o.import = o.exportRun = o.params = o.shapes = false;
      for (const std::string& p : split(v)) {
        if (p == "classes")
          o.classes = true;
        else if (p == "plain")
          o.plain = true;
        else if (p == "read")
          o.read = true;
        else if (p == "import")
          o.import = true;
        else if (p == "export")
          o.exportRun = true;
        else if (p == "params")
          o.params = true;
        else if (p == "shapes")
          o.shapes = true;
        else
          return false;
      }
    } else if (a == "--timeout-per-run") {
      if (!value(v)) return false;
      char* end = nullptr;
      o.timeout = std::strtod(v.c_str(), &end);
      if (*end != '\0' || o.timeout < 0) return false;
    } else if (a == "--rounds") {
      if (!value(v)) return false;
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (*end != '\0' || n < 1 || n > 99) return false;
      o.rounds = static_cast<int>(n);
    } else if (a == "--no-check") {
      o.check = false;
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// One measured run in a child process

// Set by SIGINT, SIGTERM or SIGPIPE (the reader of the output went away):
// the running child is ended and the databases are dropped on the way out.
volatile sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

struct Run {
  bool started = false;   // the child ran
  bool finished = false;  // it reported "done" and ended with 0
  bool stopped = false;   // the timeout ended it
  std::string error;
  double seconds = 0;  // of the measured part
  long count = 0;      // tables written or read
  long progress = 0;   // tables done at the last report
  double progressSeconds = 0;
  long baseKb = 0;  // peak memory before the measured part
  long peakKb = 0;  // peak memory of the whole process
  long programKb = 0;  // peak memory of a program it started
  double cpu = -1;     // processor time of the measured part (seconds)
  std::map<std::string, long long> rows;
  std::vector<std::string> lines;
  std::vector<uint64_t> hashes;  // of a dump's lines

  // Seconds per table, also of a stopped run (so far).
  double perTable() const {
    if (finished && count > 0) return seconds / static_cast<double>(count);
    if (progress > 0) return progressSeconds / static_cast<double>(progress);
    return 0;
  }
  // Memory the measured part added, per table.
  double kbPerTable() const {
    const long n = finished ? count : progress;
    return n > 0 ? static_cast<double>(peakKb - baseKb) / static_cast<double>(n) : 0;
  }
};

void handleLine(const std::string& line, Run& run) {
  std::istringstream in(line);
  std::string what;
  in >> what;
  if (what == "base") {
    in >> run.baseKb;
  } else if (what == "progress") {
    in >> run.progress >> run.progressSeconds;
  } else if (what == "done") {
    in >> run.seconds >> run.count;
  } else if (what == "rows") {
    std::string table;
    long long n = 0;
    in >> table >> n;
    run.rows[table] = n;
  } else if (what == "line") {
    run.lines.push_back(line.substr(5));
  } else if (what == "hash") {
    run.hashes.push_back(std::strtoull(line.c_str() + 5, nullptr, 16));
  } else if (what == "peak") {
    in >> run.programKb;
  } else if (what == "cpu") {
    in >> run.cpu;
  } else if (what == "error") {
    run.error = line.size() > 6 ? line.substr(6) : "failed";
  }
}

Run runChild(const std::string& mode, long tables, const Database& db, double timeout,
             const std::vector<std::string>& extraEnv = {}) {
  Run run;
  int fds[2];
  if (::pipe(fds) != 0) {
    run.error = "pipe failed";
    return run;
  }
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  for (const std::string& extra : db.environment()) envStrings.push_back(extra);
  for (const std::string& extra : extraEnv) envStrings.push_back(extra);
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // The child reports on the pipe's writing end, which it finds as
  // descriptor 3: named on its command line, never taken for granted.
  std::vector<std::string> args = {"/proc/self/exe", "--child",      mode, "--tables",
                                   std::to_string(tables), "--report-fd", "3"};
  std::vector<char*> argp;
  for (std::string& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  // The writes of the run before are on the disk before this one starts:
  // an export's file of hundreds of megabytes would otherwise be flushed
  // while its plain side writes its own, and slow that side alone.
  ::sync();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) {
    run.error = "fork failed";
    ::close(fds[0]);
    ::close(fds[1]);
    return run;
  }
  if (pid == 0) {
    ::dup2(fds[1], 3);
    if (fds[0] != 3) ::close(fds[0]);
    if (fds[1] != 3) ::close(fds[1]);
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  run.started = true;

  std::string pending;
  bool killed = false;
  for (;;) {
    if (interrupted) {
      ::kill(pid, SIGKILL);
      run.error = "interrupted";
      break;
    }
    int wait = -1;
    if (timeout > 0) {
      const double left =
          timeout - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (left <= 0) {
        ::kill(pid, SIGKILL);
        killed = true;
        break;
      }
      wait = static_cast<int>(left * 1000) + 1;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;  // the deadline is checked above
    char buffer[65536];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    size_t eol;
    while ((eol = pending.find('\n')) != std::string::npos) {
      handleLine(pending.substr(0, eol), run);
      pending.erase(0, eol + 1);
    }
  }
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.peakKb = std::max<long>(usage.ru_maxrss, run.programKb);
  run.stopped = killed;
  if (!killed && run.error != "interrupted") {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && run.error.empty())
      run.finished = true;
    else if (run.error.empty())
      run.error = WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                      : "ended with " + std::to_string(WEXITSTATUS(status));
  }
  return run;
}

// ---------------------------------------------------------------------------
// The runs of one engine and table count

struct Measure {
  Engine engine;
  long tables;
  Run writeClasses, writePlain, readClasses, readPlain, import, importPlain, exportRun,
      exportPlain;
  // N program parameters: plain ones and passwords, each run twice in turn.
  Run paramsPlain[2], paramsPassword[2];
  // N steps of one process; N parameters, a checkpoint after each.
  Run steps, checkpointParams;
  std::string error;  // the control database could not be made
  std::string importRows;  // how the import's rows differ from the plain side's
};

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

std::string runText(const Run& r) {
  char text[200];
  if (r.finished) {
    std::snprintf(text, sizeof text, "%.3f s", r.seconds);
  } else if (r.stopped) {
    std::snprintf(text, sizeof text, "stopped after the timeout at table %ld", r.progress);
  } else {
    return "failed: " + r.error;
  }
  return text;
}

void announce(const Measure& m, const char* what, const Run& r) {
  say("  %-10s %6ld  %-16s %s\n", engineName(m.engine), m.tables, what, runText(r).c_str());
}

bool makeDb(Database& db, Engine engine, const Options& o, std::string& error) {
  if (!db.make(engine, error)) return false;
  if (o.keep) db.keep();
  return true;
}

// Compares every row of two control databases value by value (ids and
// time stamps aside, an id that points at a row taken as that row's
// values): empty when they hold the same rows, else what differs, with up
// to a dozen rows of each side.
std::string compareRows(const Database& a, const Database& b, const char* nameA,
                        const char* nameB) {
  const Database* dbs[2] = {&a, &b};
  const char* names[2] = {nameA, nameB};
  std::vector<uint64_t> hashes[2];
  for (int i = 0; i < 2; ++i) {
    Run dump = runChild("dump", 0, *dbs[i], 0);
    if (!dump.finished) return std::string("reading the rows of ") + names[i] + " failed: " +
                               dump.error;
    hashes[i] = std::move(dump.hashes);
    std::sort(hashes[i].begin(), hashes[i].end());
  }
  std::vector<uint64_t> only[2];
  std::set_difference(hashes[0].begin(), hashes[0].end(), hashes[1].begin(), hashes[1].end(),
                      std::back_inserter(only[0]));
  std::set_difference(hashes[1].begin(), hashes[1].end(), hashes[0].begin(), hashes[0].end(),
                      std::back_inserter(only[1]));
  if (only[0].empty() && only[1].empty()) return std::string();
  char head[160];
  std::snprintf(head, sizeof head, "%zu rows of %s and %zu of %s are not on the other side",
                only[0].size(), nameA, only[1].size(), nameB);
  std::string why = head;
  for (int i = 0; i < 2; ++i) {
    if (only[i].empty()) continue;
    // The lines of the first differences, read again from that side.
    std::string show;
    for (size_t k = 0; k < only[i].size() && k < 12; ++k) {
      char text[20];
      std::snprintf(text, sizeof text, "%016llx,", static_cast<unsigned long long>(only[i][k]));
      show += text;
    }
    Run lines = runChild("dump", 0, *dbs[i], 0, {"ZELBENCH_SHOW=" + show});
    for (const std::string& l : lines.lines) why += std::string("\n    ") + names[i] + " only: " + l;
  }
  return why;
}

// One round of the runs of an engine and table count. Each pair of runs that
// are compared goes in turn: the classes' or the program's run first in
// even rounds, the plain run first in odd ones, so that a change of the
// machine's load falls on both sides alike (the export always first: its
// plain side needs the export's file).
void measure(Measure& m, const Options& o, int round) {
  const bool plainFirst = round % 2 == 1;
  auto pair = [&](const std::function<void()>& first, const std::function<void()>& second) {
    if (plainFirst) {
      second();
      first();
    } else {
      first();
      second();
    }
  };
  auto classesWrite = [&] {
    if (!o.classes || interrupted) return;
    Database db;
    if (!makeDb(db, m.engine, o, m.error)) return;
    m.writeClasses = runChild("write-classes", m.tables, db, o.timeout);
    announce(m, "write classes", m.writeClasses);
    if (o.keep) say("    kept %s\n", db.where().c_str());
  };
  auto plainWriteAndReads = [&] {
    if (!(o.plain || o.read || o.import || o.exportRun) || interrupted) return;
    Database db;
    if (!makeDb(db, m.engine, o, m.error)) return;
    // The plain rows are the class rows, so the reads run on them: they
    // are there in seconds even when the classes' run was stopped.
    m.writePlain = runChild("write-plain", m.tables, db, o.timeout);
    if (o.plain) announce(m, "write plain", m.writePlain);
    if (o.read && m.writePlain.finished && !interrupted) {
      pair(
          [&] {
            m.readClasses = runChild("read-classes", m.tables, db, o.timeout);
            announce(m, "read classes", m.readClasses);
          },
          [&] {
            m.readPlain = runChild("read-plain", m.tables, db, o.timeout);
            announce(m, "read plain", m.readPlain);
          });
    } else if (o.read) {
      m.readClasses.error = m.readPlain.error = "no rows to read: the plain write failed";
    }
    // The plain side writes the export's bytes again: the export goes first
    // in every round.
    if (o.exportRun && m.writePlain.finished && !interrupted) {
      m.exportRun = runChild("export", m.tables, db, o.timeout);
      announce(m, "export", m.exportRun);
      m.exportPlain = runChild("export-plain", m.tables, db, o.timeout);
      announce(m, "export plain", m.exportPlain);
    }
    if (o.keep) say("    kept %s\n", db.where().c_str());
  };
  pair(classesWrite, plainWriteAndReads);
  if (o.import && !interrupted) {
    Database programDb, plainDb;
    if (!makeDb(programDb, m.engine, o, m.error) || !makeDb(plainDb, m.engine, o, m.error))
      return;
    auto importRun = [&](const char* mode, Run& r, const char* what, const Database& db) {
      if (interrupted) return;
      r = runChild(mode, m.tables, db, o.timeout);
      announce(m, what, r);
      if (o.keep) say("    kept %s\n", db.where().c_str());
    };
    pair([&] { importRun("import", m.import, "import", programDb); },
         [&] { importRun("import-plain", m.importPlain, "import plain", plainDb); });
    // Value by value: the import must leave the rows the plain side wrote.
    if (o.check && m.import.finished && m.importPlain.finished && !interrupted) {
      m.importRows = compareRows(programDb, plainDb, "the import", "the plain side");
      say("  %-10s %6ld  %-16s %s\n", engineName(m.engine), m.tables, "rows compared",
          m.importRows.empty() ? "the same, value by value" : m.importRows.c_str());
    }
  }
  // In turn, so that a change of the machine's load falls on both.
  for (int turn = 0; o.params && turn < 2 && !interrupted; ++turn) {
    for (const bool passwords : {false, true}) {
      Database db;
      if (!makeDb(db, m.engine, o, m.error)) return;
      Run& r = passwords ? m.paramsPassword[turn] : m.paramsPlain[turn];
      r = runChild(passwords ? "params-password" : "params-plain", m.tables, db, o.timeout);
      announce(m, passwords ? "params password" : "params plain", r);
      if (o.keep) say("    kept %s\n", db.where().c_str());
    }
  }
  for (const bool steps : {true, false}) {
    if (!o.shapes || interrupted) break;
    Database db;
    if (!makeDb(db, m.engine, o, m.error)) return;
    Run& r = steps ? m.steps : m.checkpointParams;
    r = runChild(steps ? "steps" : "params-checkpoints", m.tables, db, o.timeout);
    announce(m, steps ? "steps" : "params checkpoints", r);
    if (o.keep) say("    kept %s\n", db.where().c_str());
  }
}

double middle(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median of the rounds' runs of one kind: its wall time, processor
// time and peak memory are the medians; a run that did not finish in any
// round stands for all of them (its failure or stop is shown).
Run medianRun(const std::vector<const Run*>& runs) {
  for (const Run* r : runs)
    if (!r->finished) return *r;
  Run m = *runs.front();
  std::vector<double> wall, cpu, peak, base;
  for (const Run* r : runs) {
    wall.push_back(r->seconds);
    peak.push_back(static_cast<double>(r->peakKb));
    base.push_back(static_cast<double>(r->baseKb));
    if (r->cpu >= 0) cpu.push_back(r->cpu);
  }
  m.seconds = middle(wall);
  m.cpu = cpu.size() == runs.size() ? middle(cpu) : -1;
  m.peakKb = static_cast<long>(middle(peak));
  m.baseKb = static_cast<long>(middle(base));
  return m;
}

Measure medianMeasure(const std::vector<Measure>& rounds) {
  Measure m = rounds.front();
  for (const Measure& r : rounds)
    if (!r.error.empty()) return r;
  auto of = [&](Run Measure::*field) {
    std::vector<const Run*> runs;
    for (const Measure& r : rounds) runs.push_back(&(r.*field));
    return medianRun(runs);
  };
  m.writeClasses = of(&Measure::writeClasses);
  m.writePlain = of(&Measure::writePlain);
  m.readClasses = of(&Measure::readClasses);
  m.readPlain = of(&Measure::readPlain);
  m.import = of(&Measure::import);
  m.importPlain = of(&Measure::importPlain);
  m.exportRun = of(&Measure::exportRun);
  m.exportPlain = of(&Measure::exportPlain);
  m.steps = of(&Measure::steps);
  m.checkpointParams = of(&Measure::checkpointParams);
  return m;
}

// ---------------------------------------------------------------------------
// The rows check: both writing runs leave the same rows

bool checkRows(Engine engine, const Options& o) {
  const long tables = 3;
  Database dbs[2];
  const char* modes[2] = {"write-classes", "write-plain"};
  for (int i = 0; i < 2; ++i) {
    std::string error;
    if (!makeDb(dbs[i], engine, o, error)) {
      say("rows check on %s: %s\n", engineName(engine), error.c_str());
      return false;
    }
    Run write = runChild(modes[i], tables, dbs[i], 0);
    if (!write.finished) {
      say("rows check on %s: %s failed: %s\n", engineName(engine), modes[i], write.error.c_str());
      return false;
    }
  }
  const std::string differ = compareRows(dbs[0], dbs[1], "the classes", "the plain run");
  if (differ.empty()) {
    say("rows check on %s: for %ld tables both writing runs leave the same rows "
        "(ids and time stamps aside)\n",
        engineName(engine), tables);
    return true;
  }
  say("rows check on %s: the writing runs leave different rows: %s\n", engineName(engine),
      differ.c_str());
  return false;
}

// ---------------------------------------------------------------------------
// The tables of figures

std::string seconds(const Run& r) {
  char text[32];
  if (r.finished)
    std::snprintf(text, sizeof text, "%.3f s", r.seconds);
  else if (r.stopped)
    std::snprintf(text, sizeof text, "stopped *");
  else if (r.started || !r.error.empty())
    return "failed";
  else
    return "-";
  return text;
}

std::string perTable(const Run& r) {
  if (!r.finished && !(r.stopped && r.progress > 0)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms%s", r.perTable() * 1000, r.finished ? "" : " *");
  return text;
}

std::string ratio(const Run& a, const Run& b) {
  if (a.perTable() <= 0 || b.perTable() <= 0 || !b.finished) return "-";
  if (!a.finished && !a.stopped) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx%s", a.perTable() / b.perTable(), a.finished ? "" : " *");
  return text;
}

// The ratio of the processor times of two finished runs.
std::string cpuRatio(const Run& a, const Run& b) {
  if (!a.finished || !b.finished || a.cpu < 0 || b.cpu <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", a.cpu / b.cpu);
  return text;
}

// The processor time of a finished run, beside its wall time.
std::string cpuSeconds(const Run& r) {
  if (!r.finished || r.cpu < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", r.cpu);
  return text;
}

std::string memory(const Run& r) {
  if (!r.started) return "-";
  char text[48];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(r.peakKb) / 1024);
  return text;
}

std::string growth(const Run& r) {
  if (!r.finished && !(r.stopped && r.progress > 0)) return "-";
  char text[48];
  std::snprintf(text, sizeof text, "%.1f kB", r.kbPerTable());
  return text;
}

void table(const std::vector<Measure>& all, bool reading, double timeout) {
  const char* verb = reading ? "read" : "write";
  say("%-10s %6s  %12s %12s %9s  %12s %12s %9s  %13s %13s  %10s %10s  %10s\n", "engine",
      "tables", "classes", "plain", "ratio", "classes cpu", "plain cpu", "cpu ratio",
      "classes/table", "plain/table", "peak cls", "peak plain", "cls kB/tbl");
  for (const Measure& m : all) {
    if (!m.error.empty()) {
      say("%-10s %6ld  %s\n", engineName(m.engine), m.tables, m.error.c_str());
      continue;
    }
    const Run& c = reading ? m.readClasses : m.writeClasses;
    const Run& p = reading ? m.readPlain : m.writePlain;
    say("%-10s %6ld  %12s %12s %9s  %12s %12s %9s  %13s %13s  %10s %10s  %10s\n",
        engineName(m.engine), m.tables, seconds(c).c_str(), seconds(p).c_str(),
        ratio(c, p).c_str(), cpuSeconds(c).c_str(), cpuSeconds(p).c_str(), cpuRatio(c, p).c_str(),
        perTable(c).c_str(), perTable(p).c_str(), memory(c).c_str(), memory(p).c_str(),
        growth(c).c_str());
  }
  for (const Measure& m : all) {
    const Run* runs[2] = {reading ? &m.readClasses : &m.writeClasses,
                          reading ? &m.readPlain : &m.writePlain};
    const char* names[2] = {"classes", "plain"};
    for (int i = 0; i < 2; ++i) {
      const Run& r = *runs[i];
      if (r.stopped) {
        const double rate =
            r.progressSeconds > 0 ? static_cast<double>(r.progress) / r.progressSeconds : 0;
        say("  * %s %ld %s %s: stopped after %.0f s at table %ld of %ld (%.1f s measured, %.1f "
            "tables/s so far)\n",
            engineName(m.engine), m.tables, names[i], verb, timeout, r.progress, m.tables,
            r.progressSeconds, rate);
      } else if (r.started && !r.finished) {
        say("  ! %s %ld %s %s failed: %s\n", engineName(m.engine), m.tables, names[i], verb,
            r.error.c_str());
      }
    }
  }
}

// Row counts of the writing runs: both leave as many rows in every table.
void rowCounts(const std::vector<Measure>& all) {
  say("\nRows after the writing runs:\n");
  for (const Measure& m : all) {
    if (!m.writeClasses.finished || !m.writePlain.finished) continue;
    const bool same = m.writeClasses.rows == m.writePlain.rows;
    say("  %-10s %6ld  %s:", engineName(m.engine), m.tables, same ? "the same in both" : "DIFFERENT");
    for (const auto& [t, n] : m.writeClasses.rows) {
      const auto p = m.writePlain.rows.find(t);
      const long long plain = p == m.writePlain.rows.end() ? -1 : p->second;
      if (same)
        say(" %s %lld", t.c_str(), n);
      else
        say(" %s %lld/%lld", t.c_str(), n, plain);
    }
    say("\n");
  }
}

// The goals: classes within 2x of the plain inserts; time per table at the
// largest N no more than 1.2 times that at the smallest; memory per table
// not growing with N.
void goals(const std::vector<Measure>& all, const std::vector<Engine>& engines) {
  say("\nGoals (writing through the classes, medians of the rounds):\n");
  for (Engine e : engines) {
    std::vector<const Measure*> mine;
    for (const Measure& m : all)
      if (m.engine == e && m.error.empty()) mine.push_back(&m);
    if (mine.empty()) continue;
    double worst = 0;
    bool partial = false;
    for (const Measure* m : mine) {
      if (m->writePlain.finished && m->writeClasses.perTable() > 0) {
        worst = std::max(worst, m->writeClasses.perTable() / m->writePlain.perTable());
        partial = partial || !m->writeClasses.finished;
      }
    }
    if (worst > 0)
      say("  %-10s within 2x of plain inserts: %s (worst %.2fx%s)\n", engineName(e),
          worst <= 2 ? "met" : "not met", worst, partial ? ", counting stopped runs so far" : "");
    const Measure* small = mine.front();
    const Measure* large = mine.back();
    for (const Measure* m : mine) {
      if (m->tables < small->tables) small = m;
      if (m->tables > large->tables) large = m;
    }
    if (small != large && small->writeClasses.perTable() > 0 &&
        large->writeClasses.perTable() > 0) {
      const double r = large->writeClasses.perTable() / small->writeClasses.perTable();
      say("  %-10s time per table at %ld within 1.2x of that at %ld: %s (%.2fx%s)\n",
          engineName(e), large->tables, small->tables, r <= 1.2 ? "met" : "not met", r,
          large->writeClasses.finished ? "" : ", the larger run so far");
      const double ms = small->writeClasses.kbPerTable();
      const double ml = large->writeClasses.kbPerTable();
      say("  %-10s memory per table not growing (%.1f kB at %ld, %.1f kB at %ld): %s\n",
          engineName(e), ms, small->tables, ml, large->tables,
          ml <= std::max(ms, 1.0) * 1.2 ? "met" : "not met");
    }
  }
}

// The tag-file runs: the import of a generated tag file describing the same
// tables (as the export writes them: a checkpoint after each table) against
// the plain inserts; the export once ZEL2EXP2 exists.
void tagFileRuns(const std::vector<Measure>& all, const Options& o) {
  if (!o.import && !o.exportRun) return;
  say("\nTag files:\n");
  if (o.import) {
    say("Importing a tag file of N tables through ZEL2IMP2 (a commit after each table, the "
        "whole run) against\nthe plain inserts of the same rows with a commit after each table, "
        "connecting included (plain), and in one transaction (plain 1tx):\n");
    say("%-10s %6s  %12s %12s %9s  %12s %12s %9s  %13s %13s  %12s %9s  %10s %10s\n", "engine",
        "tables", "import", "plain", "ratio", "import cpu", "plain cpu", "cpu ratio",
        "import/table", "plain/table", "plain 1tx", "ratio 1tx", "peak imp", "peak plain");
    for (const Measure& m : all) {
      if (!m.error.empty()) continue;
      say("%-10s %6ld  %12s %12s %9s  %12s %12s %9s  %13s %13s  %12s %9s  %10s %10s\n",
          engineName(m.engine), m.tables, seconds(m.import).c_str(),
          seconds(m.importPlain).c_str(), ratio(m.import, m.importPlain).c_str(),
          cpuSeconds(m.import).c_str(), cpuSeconds(m.importPlain).c_str(),
          cpuRatio(m.import, m.importPlain).c_str(), perTable(m.import).c_str(),
          perTable(m.importPlain).c_str(), seconds(m.writePlain).c_str(),
          ratio(m.import, m.writePlain).c_str(), memory(m.import).c_str(),
          memory(m.importPlain).c_str());
    }
    for (const Measure& m : all) {
      if (m.import.started && !m.import.finished)
        say("  ! %s %ld import %s: %s\n", engineName(m.engine), m.tables,
            m.import.stopped ? "stopped after the timeout" : "failed", m.import.error.c_str());
      if (m.import.finished && m.importPlain.finished && m.import.rows != m.importPlain.rows)
        say("  ! %s %ld import: the rows differ in number from the plain inserts' (FAILED)\n",
            engineName(m.engine), m.tables);
      if (m.importPlain.started && !m.importPlain.finished)
        say("  ! %s %ld import plain %s: %s\n", engineName(m.engine), m.tables,
            m.importPlain.stopped ? "stopped after the timeout" : "failed",
            m.importPlain.error.c_str());
    }
  }
  if (o.exportRun) {
    say("Exporting the database of the N tables through ZEL2EXP2 (the whole run) against plain "
        "selects of the\nrows it reads (tables, columns, keys, key maps, their relationship rows "
        "and long texts) that write the\nexport's bytes to a file, connecting included:\n");
    say("%-10s %6s  %12s %12s %9s  %12s %12s %9s  %13s %13s  %10s %10s\n", "engine", "tables",
        "export", "plain", "ratio", "export cpu", "plain cpu", "cpu ratio", "export/table",
        "plain/table", "peak exp", "peak plain");
    for (const Measure& m : all) {
      if (!m.error.empty()) continue;
      say("%-10s %6ld  %12s %12s %9s  %12s %12s %9s  %13s %13s  %10s %10s\n",
          engineName(m.engine), m.tables, seconds(m.exportRun).c_str(),
          seconds(m.exportPlain).c_str(), ratio(m.exportRun, m.exportPlain).c_str(),
          cpuSeconds(m.exportRun).c_str(), cpuSeconds(m.exportPlain).c_str(),
          cpuRatio(m.exportRun, m.exportPlain).c_str(),
          perTable(m.exportRun).c_str(), perTable(m.exportPlain).c_str(),
          memory(m.exportRun).c_str(), memory(m.exportPlain).c_str());
    }
    for (const Measure& m : all)
      if (m.exportRun.started && !m.exportRun.finished)
        say("  ! %s %ld export %s: %s\n", engineName(m.engine), m.tables,
            m.exportRun.stopped ? "stopped after the timeout" : "failed",
            m.exportRun.error.c_str());
    for (const Measure& m : all)
      if (m.exportPlain.started && !m.exportPlain.finished)
        say("  ! %s %ld export plain %s: %s\n", engineName(m.engine), m.tables,
            m.exportPlain.stopped ? "stopped after the timeout" : "failed",
            m.exportPlain.error.c_str());
  }
}

// The goals of the programs: each within 2x of its plain side, by the
// median wall time; the processor times' ratio stands beside it.
void programGoals(const std::vector<Measure>& all, const Options& o) {
  if (!o.import && !o.exportRun) return;
  say("\nGoals (the programs, medians of %d round%s):\n", o.rounds, o.rounds == 1 ? "" : "s");
  auto goal = [](const Measure& m, const char* what, const Run& a, const Run& b) {
    if (!a.finished || !b.finished || b.seconds <= 0) {
      say("  %-10s %6ld  %s within 2x of plain: no figure (%s)\n", engineName(m.engine), m.tables,
          what, !a.finished ? "the program's run did not finish" : "the plain run did not finish");
      return;
    }
    if (a.rows != b.rows) {
      say("  %-10s %6ld  %s within 2x of plain: no figure (the rows differ from the plain "
          "side's)\n",
          engineName(m.engine), m.tables, what);
      return;
    }
    const double wall = a.seconds / b.seconds;
    say("  %-10s %6ld  %s within 2x of plain: %s (%.2fx wall, %s cpu)\n", engineName(m.engine),
        m.tables, what, wall <= 2 ? "met" : "not met", wall, cpuRatio(a, b).c_str());
    // The import's file has a foreign key and a step a table: its goal is
    // the processor time within 2.5x of the plain side's.
    if (std::strcmp(what, "import") == 0 && a.cpu > 0 && b.cpu > 0)
      say("  %-10s %6ld  import processor time within 2.5x of plain: %s (%.2fx)\n",
          engineName(m.engine), m.tables, a.cpu / b.cpu <= 2.5 ? "met" : "not met",
          a.cpu / b.cpu);
  };
  for (const Measure& m : all) {
    if (!m.error.empty()) continue;
    if (o.import) goal(m, "import", m.import, m.importPlain);
    if (o.exportRun) goal(m, "export", m.exportRun, m.exportPlain);
  }
  // Time per table at each larger N against that at the smallest, of the
  // program and of its plain side.
  auto flat = [&](Engine e, const char* what, Run Measure::*program, Run Measure::*plain) {
    const Measure* small = nullptr;
    for (const Measure& m : all)
      if (m.engine == e && m.error.empty() && (m.*program).finished &&
          (small == nullptr || m.tables < small->tables))
        small = &m;
    if (small == nullptr) return;
    for (const Measure& m : all) {
      if (m.engine != e || !m.error.empty() || m.tables == small->tables ||
          !(m.*program).finished)
        continue;
      const double r = (m.*program).perTable() / (small->*program).perTable();
      char plainRatio[32] = "-";
      if ((m.*plain).finished && (small->*plain).finished)
        std::snprintf(plainRatio, sizeof plainRatio, "%.2fx",
                      (m.*plain).perTable() / (small->*plain).perTable());
      say("  %-10s %6ld  %s time per table within 1.2x of that at %ld: %s (%.2fx; plain %s)\n",
          engineName(e), m.tables, what, small->tables, r <= 1.2 ? "met" : "not met", r,
          plainRatio);
    }
  };
  for (Engine e : o.engines) {
    if (o.import) flat(e, "import", &Measure::import, &Measure::importPlain);
    if (o.exportRun) flat(e, "export", &Measure::exportRun, &Measure::exportPlain);
  }
}

// The parameter runs: N password parameters against N plain ones, the
// better of each pair of runs.
void paramsRuns(const std::vector<Measure>& all, const Options& o) {
  if (!o.params) return;
  say("\nImporting one program with N parameters through ZEL2IMP2 (the whole run), N passwords "
      "against N plain values\n(the better of two runs each, taken in turn):\n");
  say("%-10s %6s  %12s %12s %9s %9s  %13s %13s  %10s %10s\n", "engine", "parms", "passwords",
      "plain", "ratio", "cpu ratio", "password/parm", "plain/parm", "peak pwd", "peak plain");
  auto better = [](const Run (&runs)[2]) -> const Run& {
    if (!runs[1].finished) return runs[0];
    if (!runs[0].finished) return runs[1];
    return runs[1].seconds < runs[0].seconds ? runs[1] : runs[0];
  };
  for (const Measure& m : all) {
    if (!m.error.empty()) continue;
    const Run& pw = better(m.paramsPassword);
    const Run& pl = better(m.paramsPlain);
    say("%-10s %6ld  %12s %12s %9s %9s  %13s %13s  %10s %10s\n", engineName(m.engine), m.tables,
        seconds(pw).c_str(), seconds(pl).c_str(), ratio(pw, pl).c_str(), cpuRatio(pw, pl).c_str(),
        perTable(pw).c_str(), perTable(pl).c_str(), memory(pw).c_str(), memory(pl).c_str());
  }
  for (const Measure& m : all)
    for (const Run* r : {&m.paramsPassword[0], &m.paramsPassword[1], &m.paramsPlain[0],
                         &m.paramsPlain[1]})
      if (r->started && !r->finished)
        say("  ! %s %ld parameters %s: %s\n", engineName(m.engine), m.tables,
            r->stopped ? "stopped after the timeout" : "failed", r->error.c_str());
}

// The work per step of one process and per parameter of one program over
// checkpoints: processor time per unit between one N and the next (what a
// run does once falls out), and its growth against the first such figure
// (1.00: flat).
void shapesRuns(const std::vector<Measure>& all, const Options& o) {
  if (!o.shapes) return;
  say("\nImporting one process of N steps (five maps a step, a checkpoint a step) and one program "
      "of N parameters\n(a checkpoint after each) through ZEL2IMP2, the whole run; processor time "
      "per unit added since the N before,\nand its growth against the first such figure:\n");
  say("%-10s %6s  %10s %10s %11s %7s  %10s %10s %11s %7s\n", "engine", "N", "steps", "cpu",
      "cpu/step", "growth", "parms", "cpu", "cpu/parm", "growth");
  for (const Engine e : o.engines) {
    const Measure* before = nullptr;
    double firstStep = -1, firstParm = -1;
    for (const Measure& m : all) {
      if (m.engine != e || !m.error.empty()) continue;
      auto added = [&](Run Measure::*field) {
        const Run& r = m.*field;
        if (!r.finished || r.cpu < 0) return -1.0;
        if (before == nullptr) return r.cpu / m.tables;
        const Run& b = before->*field;
        if (!b.finished || b.cpu < 0 || m.tables <= before->tables) return -1.0;
        return (r.cpu - b.cpu) / static_cast<double>(m.tables - before->tables);
      };
      const double step = added(&Measure::steps), parm = added(&Measure::checkpointParams);
      auto ms = [](double v) {
        char text[32] = "-";
        if (v >= 0) std::snprintf(text, sizeof text, "%.2f ms", v * 1000);
        return std::string(text);
      };
      auto growth = [&](double v, double& first) {
        char text[32] = "-";
        if (before != nullptr && v >= 0 && first < 0) first = v;
        if (before != nullptr && v >= 0 && first > 0) std::snprintf(text, sizeof text, "%.2f", v / first);
        return std::string(text);
      };
      say("%-10s %6ld  %10s %10s %11s %7s  %10s %10s %11s %7s\n", engineName(e), m.tables,
          seconds(m.steps).c_str(), cpuSeconds(m.steps).c_str(), ms(step).c_str(),
          growth(step, firstStep).c_str(), seconds(m.checkpointParams).c_str(),
          cpuSeconds(m.checkpointParams).c_str(), ms(parm).c_str(),
          growth(parm, firstParm).c_str());
      before = &m;
    }
  }
}

// The runs of one round that failed (a stopped run is no failure: it is
// reported with how far it came), one line each.
void noteFailures(const Measure& m, int round, std::vector<std::string>& failures) {
  const std::pair<const char*, const Run*> runs[] = {
      {"classes write", &m.writeClasses}, {"plain write", &m.writePlain},
      {"classes read", &m.readClasses},   {"plain read", &m.readPlain},
      {"import", &m.import},              {"import plain", &m.importPlain},
      {"export", &m.exportRun},           {"export plain", &m.exportPlain},
      {"plain parameters", &m.paramsPlain[0]}, {"plain parameters", &m.paramsPlain[1]},
      {"password parameters", &m.paramsPassword[0]},
      {"password parameters", &m.paramsPassword[1]},
      {"steps", &m.steps}, {"parameters over checkpoints", &m.checkpointParams}};
  char head[96];
  std::snprintf(head, sizeof head, "%s %ld, round %d: ", engineName(m.engine), m.tables, round + 1);
  if (!m.error.empty()) failures.push_back(head + m.error);
  if (!m.importRows.empty())
    failures.push_back(head + std::string("import: other rows than the plain side's: ") +
                       m.importRows);
  for (const auto& [name, r] : runs)
    if (r->started && !r->finished && !r->stopped)
      failures.push_back(head + std::string(name) + " failed: " + r->error);
  // A run that ended well but left or read other rows than its plain side
  // measured something else: its figure is no figure.
  const std::tuple<const char*, const Run*, const Run*> pairs[] = {
      {"classes write", &m.writeClasses, &m.writePlain},
      {"classes read", &m.readClasses, &m.readPlain},
      {"import", &m.import, &m.importPlain},
      {"export", &m.exportRun, &m.exportPlain}};
  for (const auto& [name, program, plain] : pairs) {
    if (!program->finished || !plain->finished || program->rows == plain->rows) continue;
    std::string counts;
    std::map<std::string, std::pair<long long, long long>> both;
    for (const auto& [t, n] : program->rows) both[t].first = n;
    for (const auto& [t, n] : plain->rows) both[t].second = n;
    for (const auto& [t, n] : both)
      if (n.first != n.second)
        counts += " " + t + " " + std::to_string(n.first) + "/" + std::to_string(n.second);
    failures.push_back(head + std::string(name) +
                       ": the rows differ from the plain side's (program/plain):" + counts);
  }
}

std::string today() {
  char text[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&now));
  return text;
}

int parentMain(const Options& o) {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGPIPE, &action, nullptr);
  say("zelbench %s, %ld cores; each table: 20 columns, a primary key, a foreign key to the table"
      " before and a step of two column maps from it\n",
      today().c_str(), ::sysconf(_SC_NPROCESSORS_ONLN));
  if (o.timeout > 0) say("timeout per run: %.0f s\n", o.timeout);
  bool sameRows = true;
  if (o.check && (o.classes || o.plain))
    for (Engine e : o.engines) sameRows = checkRows(e, o) && sameRows;

  std::vector<Measure> all;
  std::vector<std::string> failures;
  if (o.classes || o.plain || o.read || o.import || o.exportRun || o.params || o.shapes) {
    say("\nRuns:\n");
    for (Engine e : o.engines) {
      std::vector<long> sizes = o.tables;
      std::sort(sizes.begin(), sizes.end());
      for (long n : sizes) {
        std::vector<Measure> rounds;
        for (int round = 0; round < o.rounds && !interrupted; ++round) {
          if (o.rounds > 1) say("  round %d of %d\n", round + 1, o.rounds);
          rounds.push_back(Measure{e, n, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
          measure(rounds.back(), o, round);
          noteFailures(rounds.back(), round, failures);
          if (!rounds.back().error.empty()) {
            say("  %-10s %6ld  %s\n", engineName(e), n, rounds.back().error.c_str());
            break;
          }
        }
        if (interrupted) break;
        all.push_back(medianMeasure(rounds));
      }
    }
  }
  if (o.classes || o.plain) {
    say("\nWriting N tables (classes: one transaction as the import stores them; plain: one "
        "prepared INSERT per control-database table):\n");
    table(all, false, o.timeout);
    rowCounts(all);
  }
  if (o.read) {
    say("\nReading them back (the tables of the resource, the columns of each table):\n");
    table(all, true, o.timeout);
  }
  if (o.classes && o.plain) goals(all, o.engines);
  tagFileRuns(all, o);
  programGoals(all, o);
  paramsRuns(all, o);
  shapesRuns(all, o);
  say("\nEvery figure is the median of %d round%s (the two sides of a comparison in turn, "
      "alternating which goes first); a run that failed or was stopped in any round stands for "
      "its figure.\nPeak memory: the peak resident size of the run's process; cls kB/tbl: what "
      "the measured part added to it, per table.\ncpu: the processor time (user and system) of "
      "the measured part or of the program; the PostgreSQL server's own time is in neither.\n",
      o.rounds, o.rounds == 1 ? "" : "s");
  if (interrupted) return 130;
  // A run that failed leaves its figure out; the benchmark fails with it,
  // so that a path that stopped working is not taken for one without a goal.
  if (!failures.empty()) {
    say("\nFAILED: %zu run%s did not complete, or left other rows than the plain side:\n",
        failures.size(), failures.size() == 1 ? "" : "s");
    for (const std::string& f : failures) say("  %s\n", f.c_str());
    return 3;
  }
  return sameRows ? 0 : 1;
}

int childMain(const std::string& mode, long tables, int reportFd) {
  Reporter out(reportFd);
  if (mode == "write-classes") return writeThroughClasses(tables, out);
  if (mode == "write-plain") return writePlain(tables, out);
  if (mode == "read-classes") return readThroughClasses(out);
  if (mode == "read-plain") return readPlain(out);
  if (mode == "dump") {
    // ZELBENCH_SHOW: the hashes (comma-separated) whose lines to show.
    std::set<std::string> show;
    if (const char* list = std::getenv("ZELBENCH_SHOW")) {
      std::istringstream in(list);
      for (std::string h; std::getline(in, h, ',');)
        if (!h.empty()) show.insert(h);
    }
    return dumpRows(out, show);
  }
  if (mode == "import") return importTagFile(tables, out);
  if (mode == "export") return exportTables(tables, out);
  if (mode == "import-plain") return importPlain(tables, out);
  if (mode == "export-plain") return exportPlain(tables, out);
  if (mode == "params-plain") return importParams(tables, false, false, out);
  if (mode == "params-password") return importParams(tables, true, false, out);
  if (mode == "params-checkpoints") return importParams(tables, false, true, out);
  if (mode == "steps") return importSteps(tables, out);
  out.error("unknown run " + mode);
  return 2;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
    long tables = 0;
    for (int i = 3; i + 1 < argc; ++i)
      if (std::strcmp(argv[i], "--tables") == 0) tables = std::atol(argv[i + 1]);
    const int reportFd = bench::childReportChannel(argc, argv, 3);
    // A run writes its report only where its parent said, and only into a
    // pipe: an inherited descriptor may be a database file or a server
    // connection.
    if (reportFd < 0) {
      std::fprintf(stderr,
                   "zelbench --child: reports only on the pipe its parent names with "
                   "--report-fd N; run zelbench without --child\n");
      return 2;
    }
    return bench::childMain(argv[2], tables, reportFd);
  }
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    bench::usage(stdout);
    return 0;
  }
  bench::Options options;
  if (!bench::parseOptions(argc, argv, options)) {
    bench::usage(stderr);
    return 2;
  }
  return bench::parentMain(options);
}
