// Running the two programs against control databases of a test, and
// comparing what two control databases hold: their tag files and their rows,
// less ids and times.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dbaccess/KXOdbc.h"
#include "support/db/ControlDb.h"

namespace rttest {

std::string exportProgram();
std::string importProgram();
// The installation's message text file, as the source tree holds it.
std::string messageFile();

// KXSPATH and ODBCINI of one control database's installation while the
// object lives, whatever another control database of the test has set.
class InstallationEnv {
 public:
  explicit InstallationEnv(const zeltest::ControlDatabase& db);
  ~InstallationEnv();
  InstallationEnv(const InstallationEnv&) = delete;
  InstallationEnv& operator=(const InstallationEnv&) = delete;

 private:
  void save(const std::string& name, const std::string& value);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The programs run in the installation of `on`, with its prefix. A tag
// file that an export writes is checked with namedBeforeDefined (under the
// run's /r and /b) and a test failure names what it finds.
int exportFrom(const zeltest::ControlDatabase& on, const std::string& listFile,
               const std::vector<std::string>& options, std::string& out);
// `restartAfter`, when not empty, is the restart number of the command line.
// The import's output is checked to hold no warning unless `warned`.
int importInto(const zeltest::ControlDatabase& into, const std::string& tagFile,
               const std::string& logDir, std::string& out,
               const std::string& restartAfter = std::string(), bool warned = false);

// The keys that a relation of the tag file names, source or target, and
// that no object block of the file defines before it, one per line with
// the relation's line number; empty when there is none. Under /r
// (`tablesNamed`) a table or column may be only named, as may a step
// under /b (`stepsNamed`): the import needs those in the control database,
// and the file never defines them after it named them.
std::string namedBeforeDefined(const std::string& tagText, bool tablesNamed, bool stepsNamed);

// A tag file's lines less what differs between two runs: times, file and
// data-source names, and the ids that some keys carry. The tagsets are
// sorted between two checkpoints, or, `acrossCheckpoints`, in the whole
// file without its checkpoints: a list in the database's order can bring an
// object before or after a checkpoint, and its links with it.
std::string comparableTag(const std::string& tagText, bool acrossCheckpoints = false);

// A tag file's lines in their order, less its comment lines and with the
// ids that some keys carry left out: two exports of the same rows give
// the same text.
std::string orderedTag(const std::string& tagText);

// Every row of the control database's tables, table by table, as text.
// Ids are replaced by the row they name (its table and values), so two
// databases with the same content compare equal; left out are the columns
// that differ all the same (ids, times, the writing user) and the
// configuration. The stored passwords, which no tag file carries, are left
// out unless `withPasswords` (for a database compared with itself: they are
// enciphered under its installation's key).
using DbRows = std::map<std::string, std::multiset<std::string>>;
DbRows readRows(KXOdbcConnect& connection, const std::string& prefix,
                bool withPasswords = false);
// The rows of another control database of the test, read on the second
// connection.
DbRows rowsOf(const zeltest::ControlDatabase& other, bool withPasswords = false);
// The ids of the rows of another control database of the test, per table
// (the tables whose rows have ids).
std::map<std::string, std::set<std::string>> idsOf(const zeltest::ControlDatabase& other);
// The rows that only one side holds, per table; empty when both are equal.
std::string rowDifference(const DbRows& a, const DbRows& b);

// The tables the installation makes, in the order of its schema files.
std::vector<std::string> schemaTables();
// The columns of one of them as its schema file declares them, each with
// whether it may hold NULL.
struct SchemaColumn {
  std::string name;
  bool nullable = false;
};
std::vector<SchemaColumn> schemaColumns(const std::string& table);
// Every row of one table, each value as text ("<null>" for NULL, binary
// values in hex).
struct RawRow {
  std::vector<std::pair<std::string, std::string>> values;  // column, value
  std::string id;                                           // zelid, or empty
};
std::vector<RawRow> readTable(KXOdbcConnect& connection, const std::string& prefix,
                              const std::string& table);
// The tables whose rows a relation's rows name at their source (or target)
// end, as the metadata classes declare the relation; ids are unique within
// a table only.
std::set<std::string> relationTables(const std::string& relation, bool source);

}  // namespace rttest
