/*
 * Runs the export and import programs against control databases and reduces what they leave
 * behind, tag files and table rows, to text that can be compared between two databases whose ids
 * differ. Exports that succeed are also checked on the spot for relations that name objects not
 * yet defined. Table contents are read over ODBC, and each reference to another row is replaced by
 * that row's own content, so rows match by meaning and not by number. The tables, and which of
 * them a relation or long text belongs to, are found by scanning the schema scripts and metadata
 * sources, so the source tree must be present at run time. Most problems are reported as gtest
 * failures while the functions still return a result.
 */
#include "export/RoundTripSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <tuple>

#include "runtime/KXSecrets.h"
#include "tag/tag_test_util.h"
#include "tagexport/TAGXPORT.h"
#include "tag/Vocabulary.h"

namespace rttest {
namespace {

// The environment variable wins over the path compiled in; a variable that is set but empty counts
// as given.
std::string binaryDir() {
  const char* env = std::getenv("ZEL_BINARY_DIR");
  return env ? env : ZEL_BINARY_DIR;
}

// Takes argv by value because the prefix is added here, after whatever options the caller put in.
// The environment is switched only until this returns, so the command has to finish inside this
// scope.
int run(const zeltest::ControlDatabase& on, std::vector<std::string> argv, std::string& out) {
  InstallationEnv env(on);
  argv.push_back("prefix=" + on.prefix());
  out.clear();
  return zeltest::runCommand(argv, {}, out);
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char may hold for bytes above 127.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Returns the names in the spelling of the scripts. Other lookups in this code compare against
// that spelling exactly, so it must not be folded here.
std::vector<std::string> schemaTables() {
  std::vector<std::filesystem::path> files;
  for (const auto& e :
       std::filesystem::directory_iterator(zeltest::sourceDir() + "/install/schema"))
    if (e.path().extension() == ".sql") files.push_back(e.path());
  // A directory is listed in no fixed order; sorting makes the table order the same on every run.
  std::sort(files.begin(), files.end());
  const std::regex create(R"(CREATE TABLE @PREFIX@\.(\w+) \()");
  std::vector<std::string> tables;
  for (const auto& f : files) {
    const std::string text = tagtest::readFile(f.string());
    for (std::sregex_iterator i(text.begin(), text.end(), create), end; i != end; ++i)
      tables.push_back((*i)[1].str());
  }
  return tables;
}

// Parses the script by lines: between the opening line and the first ");" each line that is
// neither blank nor a "--" comment becomes one column. A table that no script creates gives an
// empty list.
std::vector<SchemaColumn> schemaColumns(const std::string& table) {
  std::vector<SchemaColumn> columns;
  for (const auto& e :
       std::filesystem::directory_iterator(zeltest::sourceDir() + "/install/schema")) {
    if (e.path().extension() != ".sql") continue;
    const std::string text = tagtest::readFile(e.path().string());
    // The " (" and line end after the name keep a table from matching a longer one: "Key" does not
    // find "KeyMap". The name must be given in the script's own case.
    const std::string head = "CREATE TABLE @PREFIX@." + table + " (\n";
    const size_t at = text.find(head);
    if (at == std::string::npos) continue;
    // The length is counted from the end of the head, hence both subtractions. The closing ");"
    // itself is left out.
    std::istringstream lines(text.substr(at + head.size(), text.find(");", at) - at - head.size()));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      SchemaColumn c;
      if (!(words >> c.name) || c.name.rfind("--", 0) == 0) continue;
      // A quoted name loses its quotes, so "key" in quotes is returned as plain key.
      if (!c.name.empty() && c.name.front() == '"') c.name = c.name.substr(1, c.name.size() - 2);
      // A primary key column cannot be null even where the script does not say NOT NULL.
      c.nullable = line.find("NOT NULL") == std::string::npos &&
                   line.find("PRIMARY KEY") == std::string::npos;
      columns.push_back(c);
    }
  }
  return columns;
}

namespace {

// Columns that two databases with the same content hold differently, and
// the stored passwords, which no tag file carries.
bool ignoredColumn(const std::string& table, const std::string& column, bool withPasswords) {
  static const std::set<std::string> ignored = {"zelid", "updated_by", "update_ts", "created",
                                                "create_ts"};
  // Entries are lower-case "table.column". The lookup lowers only the table, because column names
  // already arrive in lower case from readTable.
  static const std::set<std::string> passwords = {
      "agentsite.binarysitepassword", "agentsite.encrypted",    "progparm.binarypassword",
      "inforesource.binarypassword",  "inforesource.webpassword", "inforesource.encrypted",
      "inforesource.odbcconnectstrbin",
      "kxuser.binarypassword",        "kxuser.encrypted"};
  return ignored.count(column) != 0 ||
         (!withPasswords && passwords.count(lower(table) + "." + column) != 0);
}

// Columns that name another row by its id.
bool idColumn(const std::string& column) {
  // "zelid" is also among the ignored columns. It matters here for rows whose zelid names their
  // owner and not themselves, which readRows resolves like any other reference.
  return column == "zelid" || column == "source_zelid" || column == "target_zelid" ||
         column == "businessviewid" || column == "progfuncid";
}

// Keeps a NULL apart from an empty string in the compared text.
const char kNull[] = "<null>";

bool isBinary(SQLSMALLINT type) {
  return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

// One column of the fetched row as text; binary values in hex.
std::string columnText(KXOdbcCursor& cursor, SQLUSMALLINT column, bool binary) {
  // A value longer than the buffer arrives in parts, one per pass. For a text of 5000 characters
  // the first call reports 5000 and yields 4095, the second reports the remaining 905 and ends the
  // loop.
  std::string out;
  char buffer[4096];
  for (;;) {
    SQLLEN length = 0;
    KXRC rc;
    const SQLRETURN r = cursor.getData(column, binary ? SQL_C_BINARY : SQL_C_CHAR, buffer,
                                       sizeof buffer, &length, L"columnText", rc);
    if (r == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(r)) {
      ADD_FAILURE() << "column " << column << ": " << zeltest::describe(rc);
      break;
    }
    if (length == SQL_NULL_DATA) return kNull;
    // Character data gives up one byte of the buffer to the terminating zero; binary data has
    // none.
    size_t got = binary ? sizeof buffer : sizeof buffer - 1;
    // The reported length is what was left before this call, so it may exceed the buffer. It is
    // used only when smaller; with an unknown total the buffer is taken as full.
    if (length != SQL_NO_TOTAL && static_cast<size_t>(length) < got)
      got = static_cast<size_t>(length);
    if (binary) {
      static const char hex[] = "0123456789abcdef";
      for (size_t i = 0; i < got; ++i) {
        // Unsigned, so that the shift gives 0 to 15: the byte 0xA7 becomes "a7".
        const auto b = static_cast<unsigned char>(buffer[i]);
        out += hex[b >> 4];
        out += hex[b & 15];
      }
    } else {
      out.append(buffer, got);
    }
    // Plain success means the last part was delivered; success with information means the value
    // was cut off and more follows.
    if (r == SQL_SUCCESS) break;
  }
  return out;
}

}  // namespace

std::vector<RawRow> readTable(KXOdbcConnect& connection, const std::string& prefix,
                              const std::string& table) {
  // A query that cannot be prepared or executed is recorded as a test failure and gives no rows,
  // so callers need no error handling of their own.
  std::vector<RawRow> rows;
  KXOdbcCursor cursor;
  cursor.setConnection(&connection);
  KXRC rc = cursor.prepare(kx::fromUtf8("SELECT * FROM " + prefix + "." + table));
  if (rc.ok()) rc = cursor.execute();
  if (!rc.ok()) {
    ADD_FAILURE() << table << ": " << zeltest::describe(rc);
    return rows;
  }
  SQLSMALLINT count = 0;
  SQLNumResultCols(cursor.hstmt, &count);
  std::vector<std::string> names;
  std::vector<bool> binary;
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR name[256];
    SQLSMALLINT nameLength = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeCol(cursor.hstmt, c, name, sizeof name, &nameLength, &type, &size, &scale,
                   &nullable);
    // Lower case makes the comparisons with "zelid" and the column lists hold whatever case the
    // driver reports.
    names.push_back(lower(reinterpret_cast<const char*>(name)));
    binary.push_back(isBinary(type));
  }
  while (SQL_SUCCEEDED(SQLFetch(cursor.hstmt))) {
    RawRow row;
    // ODBC numbers columns from 1, the vectors from 0. The columns are fetched in ascending order
    // because some drivers allow SQLGetData in no other.
    for (SQLUSMALLINT c = 1; c <= count; ++c) {
      std::string value = columnText(cursor, c, binary[c - 1]);
      // In ZELSTRINGS and BINARYDATA the zelid names the owning row. Their id stays empty, which
      // readRows takes as the sign to resolve that column.
      if (names[c - 1] == "zelid" && table != "ZELSTRINGS" && table != "BINARYDATA")
        row.id = value;
      row.values.emplace_back(names[c - 1], std::move(value));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

// Only the ten characters at `from` are tested; anything may follow them, so "0000000012ABC"
// passes.
bool tenDigits(const std::string& s, size_t from = 0) {
  if (s.size() < from + 10) return false;
  for (size_t i = from; i < from + 10; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// The table of each metadata class (and of its object type's name).
const std::map<std::string, std::string>& tableOfClass() {
  // Several classes share a table, for example ProgFunc and TrigFunc in ProgFunc2. The values must
  // be spelled as in the schema scripts, since readRows compares them with the names from
  // schemaTables. A class absent here is skipped by owners().
  static const std::map<std::string, std::string> tables = {
      {"AgentSite", "AgentSite"},         {"AggreFunc", "ProgFunc2"},
      {"Attribute", "Attribute"},         {"AttributeLink", "attributelink"},
      {"BVAlias", "BVAlias"},             {"BVSchedule", "BVSchedule"},
      {"BVSecurity", "BVSecurity"},       {"BusinessView", "BusinessView"},
      {"CalenderDate", "CALDATE"},        {"CustomCalender", "CUSTCAL"},
      {"DRCorrelation", "Correlation"},   {"DataResource", "DataResource"},
      {"FindAttributeRYX", "FindAttrRYX"}, {"ForeignKey", "Key"},
      {"InformationResource", "inforesource"}, {"KXUser", "KXUser"},
      {"KeyMap", "KeyMap"},               {"Map", "map"},
      {"OLAPCube", "OLAPCube"},           {"PrimaryKey", "Key"},
      {"Process", "Process"},             {"ProgFunc", "ProgFunc2"},
      {"ProgParm", "ProgParm"},           {"ProgType", "PROGTYPE"},
      {"SecurityGroup", "SecurityGroup"}, {"StarSchema", "StarSchema"},
      {"Subject", "Subject"},             {"TrigFunc", "ProgFunc2"},
      {"UDPBaseFunc", "ProgFunc2"},       {"UDPGrouping", "UDPGROUP"},
      {"UDPInstance", "ProgFunc2"},       {"UserFunction", "UserFunction"},
  };
  return tables;
}

// Ids are unique within a table only: a relationship row and a long text
// name their partner by id alone. Which tables a relation joins, and which
// table owns the long texts and blocks of a name, the metadata classes say
// in their sources.
struct Owners {
  // Keyed by relation name or text name. The values are sets because more than one class may use
  // the same name.
  std::map<std::string, std::set<std::string>> relationSource, relationTarget, text;
};

const Owners& owners() {
  // The sources are scanned once, on first use, and the result is kept for the rest of the run.
  static const Owners found = [] {
    Owners o;
    // Captures the relation's name, a flag and the partner's type. For instance {L"X_Y", 1,
    // SubjectType gives X_Y, 1 and Subject, which records the table Subject as a source of X_Y.
    const std::regex relation(
        R"re((?:\{|RelationCollectionBase\(this, )L"(\w+)", ([01]), (?:DIRBase::)?(\w+)Type)re");
    // The back reference demands the same name on both sides of "::", so Subject::Subject( matches
    // and an ordinary method does not.
    const std::regex constructor(R"re((\w+)::\1\()re");
    // "text.name = L"NAME"", or a table of them: "Text{&text, L"NAME"}".
    const std::regex textName(R"re((?:\w+\.name = |Text\{&\w+, )L"([^"]+)")re");
    const auto& tables = tableOfClass();
    for (const auto& e : std::filesystem::recursive_directory_iterator(zeltest::sourceDir() +
                                                                         "/metadata")) {
      if (e.path().extension() != ".cpp") continue;
      const std::string text = tagtest::readFile(e.path().string());
      for (std::sregex_iterator i(text.begin(), text.end(), relation), end; i != end; ++i) {
        const auto table = tables.find((*i)[3].str());
        if (table == tables.end()) continue;
        // The partner of a class that is the relation's target is its source.
        auto& side = (*i)[2].str() == "1" ? o.relationSource : o.relationTarget;
        side[(*i)[1].str()].insert(table->second);
      }
      // A text name belongs to the class whose constructor was seen last before it. The owner is
      // carried from match to match, because one constructor may set several names; until the
      // first constructor it is empty and finds no table.
      std::string owner;
      size_t at = 0;
      std::smatch m;
      std::string::const_iterator from = text.begin();
      while (std::regex_search(from, text.end(), m, textName)) {
        // Only the stretch since the previous match is searched for constructors; what came
        // earlier is already reflected in `owner`.
        const std::string before(text.begin() + static_cast<long>(at),
                                 from + m.position(0));
        for (std::sregex_iterator i(before.begin(), before.end(), constructor), end; i != end;
             ++i)
          owner = (*i)[1].str();
        const auto table = tables.find(owner);
        if (table != tables.end()) o.text[m[1].str()].insert(table->second);
        // Match positions count from `from`, not from the start of the text, so `at` has to be
        // worked out before `from` moves on.
        at = static_cast<size_t>(from - text.begin()) + static_cast<size_t>(m.position(0));
        from += m.position(0) + m.length(0);
      }
    }
    return o;
  }();
  return found;
}

// A switch of the export's command line, matched as the program matches
// it (on its beginning, without case).
bool switchGiven(const std::vector<std::string>& options, char letter) {
  // Pass the letter in lower case; only the option's side is folded. "/R" and "/rest" both count
  // as 'r'.
  return std::any_of(options.begin(), options.end(), [&](const std::string& o) {
    return o.size() >= 2 && o[0] == '/' &&
           std::tolower(static_cast<unsigned char>(o[1])) == letter;
  });
}

}  // namespace

std::set<std::string> relationTables(const std::string& relation, bool source) {
  // A relation the sources do not mention gives an empty set.
  const auto& side = source ? owners().relationSource : owners().relationTarget;
  const auto at = side.find(relation);
  return at == side.end() ? std::set<std::string>() : at->second;
}

std::string exportProgram() { return binaryDir() + "/ZEL2EXP2"; }
std::string importProgram() { return binaryDir() + "/ZEL2IMP2"; }

std::string messageFile() {
  return tagtest::readFile(zeltest::sourceDir() + "/install/text/prvoxolv.str");
}

// The variables belong to the whole process. Where two of these objects overlap, the later one
// must be destroyed first, as nested scopes do, or the wrong values are restored.
InstallationEnv::InstallationEnv(const zeltest::ControlDatabase& db) {
  save("KXSPATH", db.installation().root());
  save("ODBCINI", db.installation().path("etc/odbc.ini"));
}

// A variable that did not exist before is removed again; setting it to an empty string would not
// be the same.
InstallationEnv::~InstallationEnv() {
  for (const auto& [name, value] : saved_) {
    if (value.has_value()) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

void InstallationEnv::save(const std::string& name, const std::string& value) {
  const char* old = std::getenv(name.c_str());
  // The old value is copied before setenv, which may invalidate the pointer that getenv returned.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  ::setenv(name.c_str(), value.c_str(), 1);
}

int exportFrom(const zeltest::ControlDatabase& on, const std::string& listFile,
               const std::vector<std::string>& options, std::string& out) {
  std::vector<std::string> argv = {exportProgram(), listFile, on.dsn(), on.user(),
                                   on.password()};
  argv.insert(argv.end(), options.begin(), options.end());
  const int status = run(on, argv, out);
  // The tag file is read only after a successful export. The 'r' and 'b' switches loosen the check
  // for the types that such an export may name without defining.
  if (status == 0) {
    const std::string tag = export_tagfile_name(listFile);
    EXPECT_EQ(namedBeforeDefined(tagtest::readFile(tag), switchGiven(options, 'r'),
                                 switchGiven(options, 'b')),
              "")
        << tag;
  }
  return status;
}

// Reads the tag text once from top to bottom and returns one line per offending key, or an empty
// string when all is in order. Both ends of a relation must match an object defined above it. With
// the two flags, certain target types may stay undefined, but then they must not be defined
// further down either.
std::string namedBeforeDefined(const std::string& tagText, bool tablesNamed, bool stepsNamed) {
  // KEYWORD(value); a value holds parentheses only quoted ('(' and ')').
  // Scanned by hand: a regular expression recurses once per character of a
  // value, and the long texts of the rich data would overflow the stack.
  const auto parms = [](const std::string& text) {
    const auto keywordChar = [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
      const size_t start = i;
      while (i < text.size() && keywordChar(text[i])) ++i;
      if (i == start) {
        ++i;
        continue;
      }
      // A word without a parenthesis directly after it is no parameter; `i` already stands behind
      // it.
      if (i == text.size() || text[i] != '(') continue;
      size_t end = i + 1;
      bool closed = false;
      while (end < text.size()) {
        // A quoted parenthesis is stepped over as three characters, so NAME(a')'b) is one
        // parameter and does not end at the quoted one.
        if (text[end] == '\'' && end + 2 < text.size() &&
            (text[end + 1] == '(' || text[end + 1] == ')') && text[end + 2] == '\'') {
          end += 3;
        } else if (text[end] == ')') {
          closed = true;
          break;
        } else if (text[end] == '(') {
          // An unquoted opening parenthesis spoils the candidate. In "AB(CD(x)" the scan gives up
          // on AB and then on B, and finds CD(x).
          break;
        } else {
          ++end;
        }
      }
      if (!closed) {
        // As a leftmost match would: try again from the next character.
        i = start + 1;
        continue;
      }
      out.push_back(text.substr(start, end + 1 - start));
      i = end + 1;
    }
    return out;
  };
  // The objects defined so far, by type and each of their parameters.
  std::map<std::pair<std::string, std::string>, std::vector<size_t>> byParm;
  // One set of parameters per object, in file order; `byParm` holds indexes into this vector, so
  // entries must not be removed or reordered.
  std::vector<std::set<std::string>> objects;
  // The first parameter of the key narrows the candidates, then the whole key must be contained in
  // one of them. The object may have further parameters. A key without any parameter counts as not
  // defined.
  const auto defined = [&](const std::string& type, const std::string& key) {
    const std::vector<std::string> wanted = parms(key);
    if (wanted.empty()) return false;
    const auto candidates = byParm.find({type, wanted.front()});
    if (candidates == byParm.end()) return false;
    return std::any_of(candidates->second.begin(), candidates->second.end(), [&](size_t o) {
      return std::all_of(wanted.begin(), wanted.end(),
                         [&](const std::string& p) { return objects[o].count(p) != 0; });
    });
  };
  const auto mayBeNamed = [&](const std::string& type) {
    return (tablesNamed && (type == "TABLES" || type == "COLUMN")) ||
           (stepsNamed && type == "ZELSAVU");
  };
  static const std::regex objectLine(R"(^:OBJECT\.TYPE\((.*)\)$)");
  static const std::regex relationLine(
      R"(^:RELTYPE\.TYPE\((?:CONTAIN|LINK)\) SOURCETYPE\((.*)\) TARGETYPE\((.*)\)$)");
  std::string out;
  std::vector<std::tuple<size_t, std::string, std::string>> namedOnly;
  // Tells which block the indented lines belong to: `object` is filled inside an object,
  // `sourceType` inside a relation, and neither elsewhere.
  std::string object, sourceType, targetType;
  size_t relationAt = 0, number = 0;
  std::istringstream in(tagText);
  for (std::string line; std::getline(in, line);) {
    ++number;
    std::smatch m;
    if (std::regex_match(line, m, objectLine)) {
      object = m[1].str();
      objects.emplace_back();
      sourceType.clear();
    } else if (std::regex_match(line, m, relationLine)) {
      object.clear();
      sourceType = m[1].str();
      targetType = m[2].str();
      relationAt = number;
    } else if (line.rfind(":", 0) == 0) {
      // An :INSTANCE. line continues the block it stands in; other colon lines that reach this
      // point end it.
      if (line.rfind(":INSTANCE.", 0) != 0) {
        object.clear();
        sourceType.clear();
      }
    } else if (line.rfind("    ", 0) == 0 && !object.empty()) {
      // Indexed under each parameter, because a later key may begin with any one of them.
      for (const std::string& p : parms(line)) {
        objects.back().insert(p);
        byParm[{object, p}].push_back(objects.size() - 1);
      }
    } else if (line.rfind("    ", 0) == 0 && !sourceType.empty()) {
      const bool source = line.rfind("    SOURCEKEY(", 0) == 0;
      if (!source && line.rfind("    TARGETKEY(", 0) != 0) continue;
      std::string type = source ? sourceType : targetType;
      // A relation keyword stands for its owner, whose key it carries: the
      // import needs no block of its own.
      const KXINT relation = reltype_from_keyword(kx::fromUtf8(type));
      if (relation != 0x80) type = kx::toUtf8(objtype_to_keyword(reltype_owner_type(relation)));
      // From "SOURCEKEY(NAME(A) TYPE(B))" this leaves "NAME(A) TYPE(B))"; the surplus parenthesis
      // at the end is skipped by the parameter scan.
      const std::string key = line.substr(line.find('(') + 1);
      if (defined(type, key)) continue;
      // A missing source is an error at once. A missing target of an excused type is put aside,
      // since only the end of the file shows whether it was defined later.
      if (source || !mayBeNamed(type))
        out += "line " + std::to_string(relationAt) + ": " + type + " " + key + "\n";
      else
        namedOnly.push_back({relationAt, type, key});
    }
  }
  // What may be only named is never defined after it was named.
  for (const auto& [at, type, key] : namedOnly)
    if (defined(type, key))
      out += "line " + std::to_string(at) + ": " + type + " " + key + " (defined later)\n";
  return out;
}

int importInto(const zeltest::ControlDatabase& into, const std::string& tagFile,
               const std::string& logDir, std::string& out, const std::string& restartAfter,
               bool warned) {
  std::vector<std::string> argv = {importProgram(), tagFile,      logDir,
                                   into.dsn(),      into.user(), into.password()};
  // An empty value is left out, not passed as an empty argument.
  if (!restartAfter.empty()) argv.push_back(restartAfter);
  const int status = run(into, argv, out);
  // Every word the export writes is one the import takes, and what an
  // object's tagset replaces the export gives again.
  if (!warned) {
    EXPECT_EQ(out.find("warning(s)"), std::string::npos) << out;
  }
  return status;
}

namespace {

// A program instance's key begins with its step's id.
const std::regex& keyIds() {
  // Only one of the two groups takes part in a match, so the replacement "$1$2(id" writes
  // whichever keyword was found. KEYID(123) becomes KEYID(id), while PGMUNKEY(0000000012ABC) keeps
  // its tail as PGMUNKEY(idABC).
  static const std::regex id("(KEYID|MAPID|PRMID|ATLDIRID|SCHDIRID)\\([0-9]+|(PGMUNKEY)\\([0-9]{10}");
  return id;
}

}  // namespace

// For comparisons where the order of the tagsets counts: the lines keep their places, and only
// comment lines and ids are taken out.
std::string orderedTag(const std::string& tagText) {
  std::string out;
  std::istringstream in(tagText);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(":COMMENT.", 0) != 0) out += std::regex_replace(line, keyIds(), "$1$2(id") + "\n";
  return out;
}

std::string comparableTag(const std::string& tagText, bool acrossCheckpoints) {
  const std::regex& id = keyIds();
  // The tagsets between two checkpoints, sorted, and without the comment
  // lines: lists without an order of their own come in the database's
  // order, which differs between two databases.
  std::string out;
  std::vector<std::string> blocks;
  std::string block;
  // Closes the open block, sorts the segment's blocks, writes them and then the given checkpoint
  // line. Sorting never moves a block past a checkpoint.
  const auto endSegment = [&](const std::string& line) {
    blocks.push_back(block);
    block.clear();
    std::sort(blocks.begin(), blocks.end());
    for (const std::string& b : blocks) out += b;
    blocks.clear();
    out += line;
  };
  std::istringstream in(tagText);
  for (std::string line; std::getline(in, line);) {
    line = std::regex_replace(line, id, "$1$2(id") + "\n";
    if (line.rfind(":COMMENT.", 0) == 0) continue;
    // With the checkpoints dropped, the whole file is one segment, so two exports that place their
    // checkpoints differently can still compare equal.
    if (acrossCheckpoints &&
        (line.rfind(":COMMIT.", 0) == 0 || line.rfind(":DISKCNTL.", 0) == 0))
      continue;
    if (line.rfind(":COMMIT.", 0) == 0) {
      endSegment(line);
    } else {
      // Each :ACTION. line starts a new block; whatever precedes the first one forms a block of
      // its own.
      if (line.rfind(":ACTION.", 0) == 0) {
        blocks.push_back(block);
        block.clear();
      }
      block += line;
    }
  }
  // The last segment has no checkpoint line behind it and would be lost without this call.
  endSegment("");
  return out;
}

DbRows readRows(KXOdbcConnect& connection, const std::string& prefix, bool withPasswords) {
  // All tables are loaded before any row is turned into text, since a row may refer to a table
  // that comes later.
  std::map<std::string, std::vector<RawRow>> raw;
  // Per table, its rows by id.
  std::map<std::string, std::map<std::string, const RawRow*>> byId;
  for (const std::string& table : schemaTables()) {
    // The configuration, and the id counts, which differ as the ids do.
    if (lower(table) == "configuration" || lower(table) == "zelids") continue;
    raw[table] = readTable(connection, prefix, table);
  }
  // The index points into `raw`, which must not change from here on. Rows without an id of their
  // own are left out and so cannot be the target of a reference.
  for (const auto& [table, rows] : raw)
    for (const RawRow& r : rows)
      if (!r.id.empty()) byId[table][r.id] = &r;

  // A row less its ids; a program instance's key begins with its step's
  // id, shown as <id>.
  const auto plain = [withPasswords](const std::string& table, const RawRow& row) {
    std::string out = table + "{";
    for (const auto& [column, value] : row.values) {
      // References are left out here and added by the main loop below, so the text of a referenced
      // row never pulls in further rows.
      if (ignoredColumn(table, column, withPasswords) || idColumn(column)) continue;
      // The key 0000000012ABC is shown as <id>ABC.
      const bool keyed = column == "uniquekey" && tenDigits(value);
      // A parameter's value without its password parts, which no tag file
      // carries either.
      const bool secrets = !withPasswords && lower(table) == "progparm" && column == "parmdatalong";
      out += column + "=" +
             (keyed     ? "<id>" + value.substr(10)
              : secrets ? kx::toUtf8(kx::withoutConnectSecrets(kx::fromUtf8(value)))
                        : value) +
             ";";
    }
    return out + "}";
  };
  // The row that `id` names in one of `tables` (all tables when none is
  // known); every candidate when more than one holds it.
  const auto resolve = [&](const std::string& id, const std::set<std::string>* tables) {
    std::vector<std::string> found;
    for (const auto& [table, rows] : byId) {
      if (tables != nullptr && tables->count(table) == 0) continue;
      const auto r = rows.find(id);
      if (r != rows.end()) found.push_back(plain(table, *r->second));
    }
    // An id that no candidate table holds stays visible as a number, for example ?42.
    if (found.empty()) return "?" + id;
    // Sorted by content, so that the order of several candidates does not depend on the ids or
    // tables they came from.
    std::sort(found.begin(), found.end());
    std::string out;
    for (const std::string& f : found) out += (out.empty() ? "" : " | ") + f;
    return out;
  };
  // Null for an unknown name makes resolve search all tables, where an empty set would make it
  // search none.
  const auto known = [](const std::map<std::string, std::set<std::string>>& by,
                        const std::string& key) -> const std::set<std::string>* {
    const auto found = by.find(key);
    return found == by.end() ? nullptr : &found->second;
  };
  const Owners& o = owners();

  DbRows out;
  for (const auto& [table, rows] : raw) {
    for (const RawRow& r : rows) {
      std::string text = plain(table, r);
      // The relation's name or the text's name, needed before the reference columns can be
      // resolved because it decides which tables they point into.
      std::string name;
      for (const auto& [column, value] : r.values)
        if (column == "name" || column == "relation_name") name = value;
      for (const auto& [column, value] : r.values) {
        // A row's own zelid is no reference and is passed over.
        if (!idColumn(column) || (column == "zelid" && !r.id.empty())) continue;
        const std::set<std::string>* tables = nullptr;
        if (column == "source_zelid") tables = known(o.relationSource, name);
        if (column == "target_zelid") tables = known(o.relationTarget, name);
        if (column == "zelid") tables = known(o.text, name);
        static const std::set<std::string> steps = {"BusinessView"}, programs = {"ProgFunc2"};
        if (column == "businessviewid") tables = &steps;
        if (column == "progfuncid") tables = &programs;
        text += " " + column + "=" + resolve(value, tables);
      }
      // A parameter's overflow text holds nothing of its own when empty
      // (its value is in the row); every other empty long text is a text.
      if (table == "ZELSTRINGS" && text.find("{name=parmDataXLong;seqno=1;text=;}") != std::string::npos)
        continue;
      // Equal rows are kept as often as they occur, so a row that was duplicated or lost still
      // shows up as a difference.
      out[table].insert(text);
    }
  }
  return out;
}

// An empty result means equal content. Tables present on one side only are compared with an empty
// set.
std::string rowDifference(const DbRows& a, const DbRows& b) {
  std::string out;
  std::set<std::string> tables;
  for (const auto& [t, rows] : a) tables.insert(t);
  for (const auto& [t, rows] : b) tables.insert(t);
  static const std::multiset<std::string> none;
  for (const std::string& t : tables) {
    const auto& ra = a.count(t) != 0 ? a.at(t) : none;
    const auto& rb = b.count(t) != 0 ? b.at(t) : none;
    std::vector<std::string> onlyA, onlyB;
    // Works on sorted ranges, which multisets are, and respects counts: three equal rows against
    // one give two lines.
    std::set_difference(ra.begin(), ra.end(), rb.begin(), rb.end(), std::back_inserter(onlyA));
    std::set_difference(rb.begin(), rb.end(), ra.begin(), ra.end(), std::back_inserter(onlyB));
    for (const std::string& r : onlyA) out += "only in the first:  " + r + "\n";
    for (const std::string& r : onlyB) out += "only in the second: " + r + "\n";
  }
  return out;
}

namespace {

// What `read` returns of another control database, read on the second
// connection; an empty result where it cannot be reached.
template <typename T, typename Read>
T readOther(const zeltest::ControlDatabase& other, Read read) {
  // Comes before the connect, because the driver manager finds the data source through ODBCINI,
  // and lasts until after the disconnect.
  InstallationEnv env(other);
  KXOdbcConnect* c = KXOdbc::getConnection(1);
  KXRC rc = c->connect(kx::fromUtf8(other.dsn()), kx::fromUtf8(other.user()),
                       kx::fromUtf8(other.password()));
  if (rc.ok()) rc = c->usePrefix(kx::fromUtf8(other.prefix()));
  EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
  // Runs before the disconnect, so the result must own its data and not refer to the connection.
  T result = rc.ok() ? read(*c) : T();
  const KXRC off = c->disconnect();
  EXPECT_TRUE(off.ok()) << zeltest::describe(off);
  return result;
}

}  // namespace

DbRows rowsOf(const zeltest::ControlDatabase& other, bool withPasswords) {
  return readOther<DbRows>(other, [&](KXOdbcConnect& c) {
    return readRows(c, other.prefix(), withPasswords);
  });
}

std::map<std::string, std::set<std::string>> idsOf(const zeltest::ControlDatabase& other) {
  using Ids = std::map<std::string, std::set<std::string>>;
  // Leaves out the same two tables as readRows. ZELSTRINGS and BINARYDATA do not appear either,
  // because their rows carry no id of their own.
  return readOther<Ids>(other, [&](KXOdbcConnect& c) {
    Ids ids;
    for (const std::string& table : schemaTables()) {
      if (lower(table) == "configuration" || lower(table) == "zelids") continue;
      for (const RawRow& r : readTable(c, other.prefix(), table))
        if (!r.id.empty()) ids[table].insert(r.id);
    }
    return ids;
  });
}

}  // namespace rttest
