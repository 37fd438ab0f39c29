// The tag file that describes the benchmark's tables the way the export
// writes a database: the database, then per table its block, its columns,
// its primary key with the key map on the first column, and a checkpoint.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "bench/Bench.h"
#include "runtime/KXTypes.h"

namespace bench {

namespace {

// Writes the lines of a tag file to a stream it does not own: the function that opened the file
// also closes it. No write is checked here; a failed one leaves the stream's error flag set, which
// the callers read once at the end.
class Writer {
 public:
  explicit Writer(std::FILE* out) : out_(out) {}
  void line(const std::string& text) {
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
  }
  // Opens a block. The parm and line calls that follow fill it until the next object, relation or
  // checkpoint, so they must come straight after it.
  void object(const char* type) {
    line(":ACTION.OBJINST(MERGE)");
    line(std::string(":OBJECT.TYPE(") + type + ")");
    line(":INSTANCE.");
  }
  void parm(const std::string& name, const std::string& value) {
    line("    " + name + "(" + value + ")");
  }
  // Both keys come ready made in the form "KEYID(2) ", trailing blank included, so that parts can
  // be joined into longer keys. The callers write a relation only after the blocks of both its
  // ends.
  void relation(const char* type, const char* source, const char* target,
                const std::string& sourceKey, const std::string& targetKey) {
    line(":ACTION.RELATION(ADD)");
    line(std::string(":RELTYPE.TYPE(") + type + ") SOURCETYPE(" + source + ") TARGETYPE(" +
         target + ")");
    line(":INSTANCE.");
    line("    SOURCEKEY(" + sourceKey + ")");
    line("    TARGETKEY(" + targetKey + ")");
  }
  // The addition comes before the conversion, so the first checkpoint is 10, the next 20. The
  // counter belongs to the Writer and starts again with each file.
  void checkpoint() { line(":COMMIT.CHKPID(" + std::to_string(checkpoint_ += 10) + ")"); }

 private:
  std::FILE* out_;
  long checkpoint_ = 0;
};

const char* yesNo(int32_t flag) { return flag ? "Y" : "N"; }

}  // namespace

// Returns false when the file cannot be opened, written or closed. With no tables the file still
// holds the database, the process and one checkpoint.
bool writeTagFile(const std::string& path, long tables) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  Writer w(out);
  const std::string dbName = kx::toUtf8(kResourceName);
  const std::string schema = kx::toUtf8(kSchemaName);
  const std::string databaseKey = "NAME(" + dbName + ") DBNAME(" + dbName + ") ";

  w.line(":DISKCNTL.SEQUENCE( 1,-)");
  w.line(":COMMENT.SYSTEM(V7.2.0)");
  w.object("DATABASE");
  w.parm("NAME", dbName);
  w.parm("DBNAME", dbName);
  w.parm("DBTYPE", "60");
  w.parm("DBETYPE", "60");
  w.parm("ISWH", "Y");
  w.parm("USEODBC", "N");
  w.parm("CODEPAGE", "0");
  w.parm("WEBDBTYP", "0");
  w.object("PROCESS");
  w.parm("NAME", kx::toUtf8(kProcessName));
  // This checkpoint closes the database and the process before the first table. With the one after
  // each table, a file of 100 tables has 101 checkpoints, the last numbered 1010.
  w.checkpoint();

  const std::string processKey = "NAME(" + kx::toUtf8(kProcessName) + ") ";
  // Builds the key of a table by number, for the relations that reach back to the table before.
  // Its text must match the tableKey made in the loop, or those relations would name another key
  // than the table's block does.
  auto tableKeyOf = [&](long t) {
    return "DBNAME(" + dbName + ") OWNER(" + schema + ") TABLES(" + kx::toUtf8(tableName(t)) +
           ") ";
  };
  // c is an index from 0 into columnShapes(), while POSNO counts from 1: c = 0 is the column at
  // position 1.
  auto columnKeyOf = [&](long t, int c) {
    return tableKeyOf(t) + "COLUMNS(" + kx::toUtf8(columnShapes()[static_cast<size_t>(c)].name) +
           ") ";
  };
  // One sequence numbers the key maps of primary and foreign keys over the whole file. Table 1
  // takes 1, table 2 takes 2 for its primary and 3 for its foreign key, table 3 takes 4 and 5.
  long mapId = 0;
  for (long t = 1; t <= tables; ++t) {
    const std::string table = kx::toUtf8(tableName(t));
    const std::string tableKey =
        "DBNAME(" + dbName + ") OWNER(" + schema + ") TABLES(" + table + ") ";
    w.object("TABLES");
    w.line("    DBNAME(" + dbName + ") ");
    w.line("    OWNER(" + schema + ") ");
    w.line("    TABLES(" + table + ") ");
    w.parm("NAME", schema + "." + table);
    w.parm("TBLISBIN", "N");
    w.parm("TBLFTYPE", "1");
    w.parm("CREATYPE", "1");
    w.parm("ZELCREGN", "Y");
    w.parm("ZELCRTAR", "N");
    w.relation("CONTAIN", "DATABASE", "TABLES", databaseKey, tableKey);

    // Kept from the column loop for the primary key's map, which is written after the columns.
    std::string firstColumnKey;
    int seq = 0;
    for (const ColumnShape& shape : columnShapes()) {
      ++seq;
      const std::string name = kx::toUtf8(shape.name);
      const std::string type = kx::toUtf8(shape.nativeType);
      const std::string columnKey = tableKey + "COLUMNS(" + name + ") ";
      if (seq == 1) firstColumnKey = columnKey;
      w.object("COLUMN");
      w.line("    DBNAME(" + dbName + ") ");
      w.line("    OWNER(" + schema + ") ");
      w.line("    TABLES(" + table + ") ");
      w.line("    COLUMNS(" + name + ") ");
      w.parm("NAME", name);
      // The native type goes into both DATATYPE and NATIVEDT; LENGTH takes the shape's precision.
      w.parm("DATATYPE", type);
      w.parm("LENGTH", std::to_string(shape.precision));
      w.parm("SCALE", std::to_string(shape.scale));
      w.parm("POSNO", std::to_string(seq));
      w.parm("NULLS", yesNo(shape.isNull));
      w.parm("ISTEXT", yesNo(shape.isText));
      w.parm("NATIVEDT", type);
      w.parm("OFFSET", "0");
      w.parm("ORDINAL", std::to_string(seq));
      w.relation("CONTAIN", "TABLES", "COLUMN", tableKey, columnKey);
    }

    // The primary key and its key map, in the export's order.
    const std::string keyKey = "KEYID(" + std::to_string(t) + ") ";
    // The number advances here, and the MAPID lines below read mapId again. It must not advance in
    // between, or the blocks and the relations' keys would disagree.
    const std::string mapKey = "MAPID(" + std::to_string(++mapId) + ") ";
    w.object("ZELPKEY");
    w.parm("KEYID", std::to_string(t));
    w.parm("NAME", kx::toUtf8(kKeyName));
    w.object("ZELKYMAP");
    w.parm("MAPID", std::to_string(mapId));
    w.parm("MAPSEQNO", "1");
    // The key has a single column, hence one MAPPCOL block and a MAPSEQNO of 1.
    w.object("MAPPCOL");
    w.parm("MAPID", std::to_string(mapId));
    w.relation("CONTAIN", "MAPPCOL", "COLUMN", mapKey, firstColumnKey);
    // A MAPPCOL block carries no number of its own but the MAPID of its key map, so the same key
    // text stands for both ends.
    w.relation("CONTAIN", "ZELKYMAP", "MAPPCOL", mapKey, mapKey);
    w.relation("CONTAIN", "ZELPKEY", "ZELKYMAP", keyKey, mapKey);
    w.relation("CONTAIN", "TABLES", "ZELPKEY", tableKey, keyKey);

    w.relation("CONTAIN", "PROCESS", "TABLES", processKey, tableKey);
    // The first table has no table before it, so N tables give N - 1 foreign keys and as many
    // steps.
    if (t > 1) {
      // A foreign key to the table before: its first column names that
      // table's key column.
      const std::string foreignKey = "KEYID(F" + std::to_string(t) + ") ";
      const std::string foreignMap = "MAPID(" + std::to_string(++mapId) + ") ";
      w.object("ZELFKEY");
      // The F keeps these ids apart from the primary keys', which are bare table numbers: table 2
      // has the keys 2 and F2.
      w.parm("KEYID", "F" + std::to_string(t));
      w.parm("NAME", kx::toUtf8(foreignKeyName(t)));
      // Points at the primary key of the table before, whose block the previous pass of the loop
      // wrote.
      w.relation("CONTAIN", "ZELFKEY", "ZELPKEY", foreignKey,
                 "KEYID(" + std::to_string(t - 1) + ") ");
      w.object("ZELKYMAP");
      w.parm("MAPID", std::to_string(mapId));
      w.parm("MAPSEQNO", "1");
      w.object("MAPPCOL");
      w.parm("MAPID", std::to_string(mapId));
      // A foreign key's map has two sides: MAPPCOL names the key column of the table before,
      // MAPFCOL below names this table's column kForeignColumn. For table 3 both carry MAPID 5.
      w.relation("CONTAIN", "MAPPCOL", "COLUMN", foreignMap, columnKeyOf(t - 1, 0));
      w.relation("CONTAIN", "ZELKYMAP", "MAPPCOL", foreignMap, foreignMap);
      w.object("MAPFCOL");
      w.parm("MAPID", std::to_string(mapId));
      w.relation("CONTAIN", "MAPFCOL", "COLUMN", foreignMap, columnKeyOf(t, kForeignColumn));
      w.relation("CONTAIN", "ZELKYMAP", "MAPFCOL", foreignMap, foreignMap);
      w.relation("CONTAIN", "ZELFKEY", "ZELKYMAP", foreignKey, foreignMap);
      w.relation("CONTAIN", "TABLES", "ZELFKEY", tableKey, foreignKey);

      // A step of the process that reads the table before and writes this
      // one, a column map for each of the first kStepMaps columns.
      const std::string name = kx::toUtf8(stepName(t));
      const std::string stepKey = "NAME(" + name + ") ";
      w.object("ZELSAVU");
      w.parm("NAME", name);
      w.parm("ZELBVTYP", "2");
      w.parm("ZELCMPOS", "N");
      w.relation("CONTAIN", "PROCESS", "ZELSAVU", processKey, stepKey);
      // The input and output blocks both bear the step's name, so their keys are the same text and
      // only the block type tells them apart. The first pair spells out its type because the
      // list's element type is deduced from it.
      for (const auto& [keyword, from] :
           {std::pair<const char*, long>{"BVINPTBL", t - 1}, {"BVOUTTBL", t}}) {
        w.object(keyword);
        w.parm("NAME", name);
        w.relation("CONTAIN", "ZELSAVU", keyword, stepKey, stepKey);
        w.relation("CONTAIN", keyword, "TABLES", stepKey, tableKeyOf(from));
      }
      // c indexes columnShapes() here and in columnKeyOf, so kStepMaps must not exceed the number
      // of shapes.
      for (int c = 0; c < kStepMaps; ++c) {
        const std::string seq = std::to_string(c + 1);
        // Hides the key map's mapKey of the outer scope. A column map is known by its step's name
        // and its sequence number, which counts from 1.
        const std::string mapKey = "MAPBVNAM(" + name + ") MAPSEQNO(" + seq + ") ";
        w.object("ZELBVMAP");
        w.parm("NAME", kx::toUtf8(columnShapes()[static_cast<size_t>(c)].name));
        w.parm("MAPBVNAM", name);
        w.parm("MAPSEQNO", seq);
        w.parm("MAPTYPE", "2");
        w.relation("CONTAIN", "ZELSAVU", "ZELBVMAP", stepKey, mapKey);
        for (const auto& [keyword, from] :
             {std::pair<const char*, long>{"MAPINCOL", t - 1}, {"MAPOTCOL", t}}) {
          // The two column blocks have no parameters beyond the map's key, which is written as
          // their one line.
          w.object(keyword);
          w.line("    " + mapKey);
          w.relation("CONTAIN", "ZELBVMAP", keyword, mapKey, mapKey);
          w.relation("CONTAIN", keyword, "COLUMN", mapKey, columnKeyOf(from, c));
        }
      }
    }
    w.checkpoint();
  }
  // The error flag has to be read before fclose, after which the stream may no longer be used.
  const bool written = std::ferror(out) == 0;
  // fclose stands first so that the file is closed even after a failed write. It also flushes the
  // buffer, so a disk that fills up at the very end still gives false.
  return std::fclose(out) == 0 && written;
}

// One program with `parameters` parameters, each followed by the relation
// that stores it, as the export writes a program, and one checkpoint at the
// end. A password parameter (type 3) has its value in the file as a hand-made
// file gives it. The values differ and have many lengths (5 to 24
// characters), as the secrets a run registers would.
bool writeParamsTagFile(const std::string& path, long parameters, bool passwords,
                        bool checkpointEach) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  Writer w(out);
  w.line(":DISKCNTL.SEQUENCE( 1,-)");
  w.line(":COMMENT.SYSTEM(V7.2.0)");
  w.object("ZELPROGF");
  w.parm("NAME", "PROG1");
  w.parm("PGMNAME", "prog1");
  w.parm("PGMTYPE", "1");
  for (long i = 1; i <= parameters; ++i) {
    const std::string id = std::to_string(i);
    w.object("ZELPARM");
    w.parm("PRMID", id);
    w.parm("NAME", "P" + id);
    w.parm("PRMORDER", id);
    // The number makes each value distinct and the tail of 0 to 15 letters varies its length:
    // parameter 1 gives "Val1xk" with 6 characters, parameter 15 gives 21, parameter 16 has no
    // tail and gives 6 again.
    w.parm("PRMDATA", "Val" + id + "x" + std::string(static_cast<size_t>(i % 16), 'k'));
    // Only this digit differs between the password file and the plain one, so the two imports read
    // files of the same size and layout.
    w.parm("PRMTYPE", passwords ? "3" : "2");
    w.relation("CONTAIN", "ZELPROGF", "ZELPARM", "NAME(PROG1) ", "PRMID(" + id + ") ");
    // The first of these checkpoints also covers the program's own block above.
    if (checkpointEach) w.checkpoint();
  }
  if (!checkpointEach) w.checkpoint();
  const bool written = std::ferror(out) == 0;
  return std::fclose(out) == 0 && written;
}

// One process of `steps` steps: step i reads table T(i) and writes T(i+1)
// (five columns each) through five column maps, each map from a column of
// T(i) to the same column of T(i+1); a checkpoint after each step and the
// table it writes.
bool writeStepsTagFile(const std::string& path, long steps) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  Writer w(out);
  const std::string db = "SHOP";
  const std::string dbKey = "NAME(" + db + ") DBNAME(" + db + ") ";
  const std::string processKey = "NAME(FLOW) ";
  auto tableKey = [&](long t) {
    return "DBNAME(" + db + ") OWNER(S) TABLES(T" + std::to_string(t) + ") ";
  };
  // Columns count from 1 here, unlike in writeTagFile: columnKey(2, 3) ends in "TABLES(T2)
  // COLUMNS(C3) ".
  auto columnKey = [&](long t, int c) {
    return tableKey(t) + "COLUMNS(C" + std::to_string(c) + ") ";
  };
  // Writes a table with its five columns and ties it to the database and the process, so it may be
  // called only once both of their blocks are written. These tables get no keys.
  auto table = [&](long t) {
    w.object("TABLES");
    w.line("    " + tableKey(t));
    w.parm("TBLISBIN", "N");
    w.parm("TBLFTYPE", "1");
    w.parm("ZELCREGN", "Y");
    w.relation("CONTAIN", "DATABASE", "TABLES", dbKey, tableKey(t));
    for (int c = 1; c <= 5; ++c) {
      w.object("COLUMN");
      w.line("    " + columnKey(t, c));
      w.parm("NAME", "C" + std::to_string(c));
      w.parm("DATATYPE", "INTEGER");
      w.parm("NATIVEDT", "INTEGER");
      w.parm("LENGTH", "10");
      w.parm("POSNO", std::to_string(c));
      w.relation("CONTAIN", "TABLES", "COLUMN", tableKey(t), columnKey(t, c));
    }
    w.relation("CONTAIN", "PROCESS", "TABLES", processKey, tableKey(t));
  };
  w.line(":DISKCNTL.SEQUENCE( 1,-)");
  w.line(":COMMENT.SYSTEM(V7.2.0)");
  w.object("DATABASE");
  w.parm("NAME", db);
  w.parm("DBNAME", db);
  w.parm("DBTYPE", "1");
  w.parm("DBETYPE", "1");
  w.parm("ISWH", "Y");
  w.parm("USEODBC", "N");
  w.parm("CODEPAGE", "0");
  w.object("PROCESS");
  w.parm("NAME", "FLOW");
  // Step 1 reads T1, so it is written ahead of the loop; each step then adds only the table it
  // writes. N steps give N + 1 tables and N + 1 checkpoints.
  table(1);
  w.checkpoint();
  for (long i = 1; i <= steps; ++i) {
    table(i + 1);
    const std::string name = "S" + std::to_string(i);
    const std::string stepKey = "NAME(" + name + ") ";
    w.object("ZELSAVU");
    w.parm("NAME", name);
    w.parm("ZELBVTYP", "2");
    w.parm("ZELCMPOS", "N");
    w.relation("CONTAIN", "PROCESS", "ZELSAVU", processKey, stepKey);
    for (const auto& [keyword, t] : {std::pair<const char*, long>{"BVINPTBL", i}, {"BVOUTTBL", i + 1}}) {
      w.object(keyword);
      w.parm("NAME", name);
      w.relation("CONTAIN", "ZELSAVU", keyword, stepKey, stepKey);
      w.relation("CONTAIN", keyword, "TABLES", stepKey, tableKey(t));
    }
    // The five maps match the five columns that the table lambda writes; a change to one count
    // needs the same change to the other.
    for (int c = 1; c <= 5; ++c) {
      const std::string mapKey = "MAPBVNAM(" + name + ") MAPSEQNO(" + std::to_string(c) + ") ";
      w.object("ZELBVMAP");
      w.parm("NAME", "C" + std::to_string(c));
      w.parm("MAPBVNAM", name);
      w.parm("MAPSEQNO", std::to_string(c));
      w.parm("MAPTYPE", "2");
      w.relation("CONTAIN", "ZELSAVU", "ZELBVMAP", stepKey, mapKey);
      for (const auto& [keyword, t] : {std::pair<const char*, long>{"MAPINCOL", i}, {"MAPOTCOL", i + 1}}) {
        w.object(keyword);
        w.line("    " + mapKey);
        w.relation("CONTAIN", "ZELBVMAP", keyword, mapKey, mapKey);
        w.relation("CONTAIN", keyword, "COLUMN", mapKey, columnKey(t, c));
      }
    }
    w.checkpoint();
  }
  const bool written = std::ferror(out) == 0;
  return std::fclose(out) == 0 && written;
}

}  // namespace bench

// ---------------------------------------------------------------------------
// The programs' runs: the import of that file through ZEL2IMP2, and the
// export of the tables' database through ZEL2EXP2 from the rows the plain
// inserts left; each timed from the program's start to its end (connecting
// and reading the configuration included).

#include <sys/resource.h>

#include <cstdlib>
#include <vector>

#include "bench/Database.h"

namespace bench {

namespace {

// The run's installation and data source, from its environment.
struct Target {
  // user and password are empty when the environment does not set them.
  std::string root, dsn, user, password;
};

bool target(Target& t, Reporter& out) {
  const char* root = std::getenv("KXSPATH");
  const char* dsn = std::getenv("ZELBENCH_DSN");
  if (root == nullptr || dsn == nullptr) {
    out.error("no installation to run in");
    return false;
  }
  const char* user = std::getenv("ZELBENCH_USER");
  const char* password = std::getenv("ZELBENCH_PASSWORD");
  // An empty user or password is still passed on as an argument, so the arguments after it keep
  // their places.
  t = {root, dsn, user ? user : "", password ? password : ""};
  return true;
}

// Runs a program, timed; reports its peak memory, and when it fails its
// exit status and feedback file.
bool timedRun(const std::vector<std::string>& argv, const std::string& feedback,
              double& seconds, Reporter& out) {
  std::string output;
  Stopwatch clock;
  const int status = runProgram(argv, {}, output);
  // Taken before the usage and feedback work so that none of it counts. The caller gets the time
  // even when the program failed.
  seconds = clock.seconds();
  // For children that have been waited for, the system gives the peak of the largest one but the
  // summed processor times of them all. The figures fit one program only as long as this process
  // has run no other.
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  out.peak(usage.ru_maxrss);
  // User and system time are added in whole seconds and in microseconds apart: 1 s 700000 and 0 s
  // 600000 give 1 + 1.3 = 2.3 seconds.
  out.cpu(static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
  if (status == 0) return true;
  std::string why = argv.front() + " ended with " + std::to_string(status);
  // Without a feedback file the message holds the exit status alone.
  if (std::FILE* fb = std::fopen(feedback.c_str(), "r")) {
    char text[512];
    while (std::fgets(text, sizeof text, fb) != nullptr) {
      // Line ends are cut and the lines joined with "; ", because the parent splits the report at
      // newlines and would take the rest of the message for other reports.
      std::string l = text;
      while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
      why += "; " + l;
    }
    std::fclose(fb);
  }
  out.error(why);
  return false;
}

}  // namespace

#ifdef ZEL_IMPORT_PROGRAM
namespace {

// Writes the data folder's `name`.tag with `write` and imports it, timed.
template <typename Write>
bool importWritten(const std::string& name, Write write, double& seconds, Reporter& out) {
  Target t;
  if (!target(t, out)) return false;
  const std::string logs = t.root + "/data";
  const std::string tagFile = logs + "/" + name + ".tag";
  // The file is generated before the clock starts, so its writing is not part of the measured
  // time.
  if (!write(tagFile)) {
    out.error("cannot write " + tagFile);
    return false;
  }
  const std::string feedback = logs + "/" + name + ".fb";
  return timedRun({ZEL_IMPORT_PROGRAM, tagFile, logs, t.dsn, t.user, t.password,
                   "feedback=" + feedback},
                  feedback, seconds, out);
}

}  // namespace
#endif

int importTagFile(long tables, Reporter& out) {
#ifdef ZEL_IMPORT_PROGRAM
  double seconds = 0;
  if (!importWritten(
          "bench", [&](const std::string& f) { return writeTagFile(f, tables); }, seconds, out))
    return 1;
  // This process connects only after the timed import, so its own connection does not count in
  // seconds.
  KXRC rc = connect();
  return endWriting(out, rc, seconds, tables);
#else
  static_cast<void>(tables);
  out.error("ZEL2IMP2 is not built");
  return 1;
#endif
}

int importSteps(long steps, Reporter& out) {
#ifdef ZEL_IMPORT_PROGRAM
  double seconds = 0;
  if (!importWritten(
          "steps", [&](const std::string& f) { return writeStepsTagFile(f, steps); }, seconds,
          out))
    return 1;
  // The count is in steps, so the parent's time per table is a time per step for this run.
  out.done(seconds, steps);
  return 0;
#else
  static_cast<void>(steps);
  out.error("ZEL2IMP2 is not built");
  return 1;
#endif
}

// With checkpointEach the file has a checkpoint after each parameter, otherwise a single one at
// its end. The count reported is the number of parameters.
int importParams(long parameters, bool passwords, bool checkpointEach, Reporter& out) {
#ifdef ZEL_IMPORT_PROGRAM
  double seconds = 0;
  if (!importWritten(
          "params",
          [&](const std::string& f) {
            return writeParamsTagFile(f, parameters, passwords, checkpointEach);
          },
          seconds, out))
    return 1;
  out.done(seconds, parameters);
  return 0;
#else
  static_cast<void>(parameters);
  static_cast<void>(passwords);
  static_cast<void>(checkpointEach);
  out.error("ZEL2IMP2 is not built");
  return 1;
#endif
}

int exportTables(long tables, Reporter& out) {
#ifdef ZEL_EXPORT_PROGRAM
  Target t;
  if (!target(t, out)) return 1;
  const std::string list = t.root + "/data/EXPORT.LST";
  std::FILE* f = std::fopen(list.c_str(), "w");
  if (f == nullptr) {
    out.error("cannot write " + list);
    return 1;
  }
  std::fprintf(f, "<IR>\n%s\n", kx::toUtf8(kResourceName).c_str());
  // Closed before the program starts, so that the buffered lines are in the file when it reads the
  // list.
  std::fclose(f);
  const std::string feedback = list + ".fb";
  double seconds = 0;
  if (!timedRun({ZEL_EXPORT_PROGRAM, list, t.dsn, t.user, t.password, "feedback=" + feedback},
                feedback, seconds, out))
    return 1;
  out.done(seconds, tables);
  // The blocks of each kind the file holds, against the rows the plain side
  // reads: a run that wrote less is no figure.
  std::map<std::string, long long> blocks = {{"DATABASE", 0}, {"TABLES", 0},   {"COLUMN", 0},
                                             {"keys", 0},     {"ZELKYMAP", 0}, {"map-columns", 0}};
  // Primary and foreign keys are counted together, and so are both sides of the key maps.
  const std::map<std::string, std::string> kindOf = {{"ZELPKEY", "keys"},
                                                     {"ZELFKEY", "keys"},
                                                     {"MAPPCOL", "map-columns"},
                                                     {"MAPFCOL", "map-columns"}};
  // If the file is missing the loop reads nothing and each kind is reported as 0, which the parent
  // sees as a difference from the plain side's rows.
  std::ifstream in(t.root + "/data/EXPORT.tag");
  const std::string head = ":OBJECT.TYPE(";
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, head.size(), head) != 0) continue;
    // Takes the text between the brackets: ":OBJECT.TYPE(ZELFKEY)" gives ZELFKEY, which is then
    // counted under "keys".
    std::string type = line.substr(head.size(), line.find(')') - head.size());
    const auto kind = kindOf.find(type);
    if (kind != kindOf.end()) type = kind->second;
    // Only the kinds set up with 0 above are counted. Without the test, operator[] would add
    // entries such as PROCESS, and the parent, which compares the whole map of counts, would find
    // a difference.
    if (blocks.count(type) != 0) ++blocks[type];
  }
  for (const auto& [kind, n] : blocks) out.rows(kind, n);
  return 0;
#else
  static_cast<void>(tables);
  out.error("ZEL2EXP2 is not built");
  return 1;
#endif
}

}  // namespace bench
