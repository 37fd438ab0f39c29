// One run stores what a file says, however it is laid out. Rich files (the
// documented example, the restart tests' warehouse, small files of single
// cases) are rewritten into layouts that say the same: one more checkpoint
// before a tagset, a key map's two column chains interleaved, a tagset's
// parameters reversed, the keys of a database that folds case spelt in
// another case, each relation moved earlier or later as far as the file's
// order allows (with and without a checkpoint between it and what it
// passed). Each is imported in one run into an empty database and must
// store the rows that the file's canonical layout stores, or be refused by
// a check that the docs make at a checkpoint, in the tag file's words. Each
// that is taken is imported a second time into the same database and must
// end as one run of the canonical layout: its rows, exit status, result
// and warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "export/GeneratedWarehouse.h"
#include "export/LayoutSupport.h"
#include "export/RoundTripSupport.h"
#include "import/ImportRunSupport.h"
#include "support/Sampled.h"
#include "support/SetupCommand.h"

namespace {

using importtest::linesOf;
using importtest::objinst;
using importtest::readText;
using importtest::relation;
using importtest::writeText;

// The parameters of an INSTANCE text, each KEYWORD(value) as written; a
// key's value holds a list of them, a quoted '(' or ')' is part of a value.
std::vector<std::string> parmsOf(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    const size_t start = i;
    int depth = 0;
    for (; i < text.size(); ++i) {
      if (text[i] == '\'' && i + 2 < text.size() && (text[i + 1] == '(' || text[i + 1] == ')') &&
          text[i + 2] == '\'') {
        i += 2;
      } else if (text[i] == '(') {
        ++depth;
      } else if (text[i] == ')' && --depth == 0) {
        ++i;
        break;
      }
    }
    out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::string keywordOf(const std::string& parm) {
  std::string k = parm.substr(0, parm.find('('));
  while (!k.empty() && k.back() == ' ') k.pop_back();
  return k;
}
std::string valueOf(const std::string& parm) {
  const size_t open = parm.find('(');
  return open == std::string::npos ? std::string() : parm.substr(open + 1, parm.size() - open - 2);
}
std::string withValue(const std::string& parm, const std::string& value) {
  return parm.substr(0, parm.find('(') + 1) + value + ")";
}
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One tagset with the comment lines before it.
struct Tagset {
  std::string comments;
  std::string tags;      // its lines up to its INSTANCE line
  std::string instance;  // the parameter lines after it
  std::string action;    // OBJINST, RELATION or COMMIT
  std::string type;      // an object's type; a relation's source type
  std::string target;    // a relation's target type
  int checkpoint = 0;

  std::string text() const { return comments + tags + instance; }
  std::vector<std::string> parms() const { return parmsOf(instance); }
  void setParms(const std::vector<std::string>& parms) {
    instance.clear();
    for (const std::string& p : parms) instance += "    " + p + "\n";
  }
  // The value of a parameter of the INSTANCE, or of a sub-parameter of a
  // relation's key (`key` SOURCEKEY or TARGETKEY).
  std::string value(const std::string& keyword, const std::string& key = std::string()) const {
    std::vector<std::string> list = parms();
    if (!key.empty()) {
      std::vector<std::string> inner;
      for (const std::string& p : list)
        if (keywordOf(p) == key) inner = parmsOf(valueOf(p));
      list = inner;
    }
    for (const std::string& p : list)
      if (keywordOf(p) == keyword) return valueOf(p);
    return "<none>";
  }
  std::string what() const {
    if (action == "COMMIT") return "CHKPID(" + std::to_string(checkpoint) + ")";
    return action == "RELATION" ? type + " -> " + target : type;
  }
};

std::string tagValue(const std::string& line, const std::string& keyword) {
  const size_t at = line.find(keyword + "(");
  if (at == std::string::npos) return std::string();
  const size_t from = at + keyword.size() + 1;
  return line.substr(from, line.find(')', from) - from);
}

Tagset checkpointTagset(int number) {
  Tagset t;
  t.tags = ":COMMIT.CHKPID(" + std::to_string(number) + ")\n";
  t.action = "COMMIT";
  t.checkpoint = number;
  return t;
}

// A tag file as its head (the lines before its first tagset), its tagsets
// and its tail (the comment lines after the last).
struct TagFile {
  std::string head, tail;
  std::vector<Tagset> sets;

  static TagFile read(const std::string& text) {
    TagFile f;
    std::string comments;
    bool inInstance = false;
    for (const std::string& line : linesOf(text)) {
      const std::string l = line + "\n";
      const bool starts = line.rfind(":ACTION.", 0) == 0 || line.rfind(":COMMIT.", 0) == 0;
      if (!starts && f.sets.empty()) {
        f.head += l;
      } else if (starts) {
        Tagset t;
        t.comments = comments;
        comments.clear();
        t.tags = l;
        if (line.rfind(":COMMIT.", 0) == 0) {
          t.action = "COMMIT";
          t.checkpoint = std::stoi(tagValue(line, "CHKPID"));
        } else {
          t.action = line.find("RELATION") != std::string::npos ? "RELATION" : "OBJINST";
        }
        f.sets.push_back(t);
        inInstance = false;
      } else if (line.rfind(":COMMENT.", 0) == 0) {
        comments += l;
      } else if (inInstance) {
        f.sets.back().instance += comments + l;
        comments.clear();
      } else {
        Tagset& t = f.sets.back();
        t.tags += comments + l;
        comments.clear();
        if (line.rfind(":OBJECT.", 0) == 0) t.type = tagValue(line, "TYPE");
        if (line.rfind(":RELTYPE.", 0) == 0) {
          t.type = tagValue(line, "SOURCETYPE");
          t.target = tagValue(line, "TARGETYPE");
        }
        if (line.rfind(":INSTANCE.", 0) == 0) {
          t.tags.resize(t.tags.size() - l.size());
          t.tags += ":INSTANCE.\n";
          t.instance = line.substr(10);
          if (!t.instance.empty()) t.instance += "\n";
          inInstance = true;
        }
      }
    }
    f.tail = comments;
    return f;
  }

  std::string text() const {
    std::string out = head;
    for (const Tagset& t : sets) out += t.text();
    return out + tail;
  }

  // The same file with each checkpoint ten times its number, so that one
  // more fits between any two.
  TagFile renumbered() const {
    TagFile f = *this;
    for (Tagset& t : f.sets)
      if (t.action == "COMMIT") t = [&] {
        Tagset n = checkpointTagset(t.checkpoint * 10);
        n.comments = t.comments;
        return n;
      }();
    return f;
  }
};

struct Variant {
  Variant(std::string n, TagFile f, std::string w = std::string())
      : name(std::move(n)), file(std::move(f)), warns(std::move(w)) {}
  std::string name;
  TagFile file;
  // The warning the variant's own file gives (its result), none if empty.
  std::string warns;
};

// One more checkpoint before a tagset, one file per tagset (of every
// `stride`-th).
std::vector<Variant> checkpointBeforeEach(const TagFile& f, size_t stride) {
  std::vector<Variant> out;
  int before = 0;
  size_t seen = 0;
  for (size_t i = 0; i < f.sets.size(); ++i) {
    if (f.sets[i].action == "COMMIT") {
      before = f.sets[i].checkpoint;
      continue;
    }
    if (seen++ % stride != 0) continue;
    Variant v{"checkpoint before tagset " + std::to_string(i + 1) + " (" + f.sets[i].what() + ")",
              f};
    v.file.sets.insert(v.file.sets.begin() + static_cast<long>(i), checkpointTagset(before + 5));
    out.push_back(v);
  }
  return out;
}

// The two column chains of each key map with both, interleaved where no
// checkpoint stands between them: the MAPPCOL object and its column link,
// the MAPFCOL object and its column link, then the key map's two relations.
std::vector<Variant> chainsInterleaved(const TagFile& f, size_t) {
  const auto find = [&](const std::string& action, const std::string& type,
                        const std::string& target, const std::string& key,
                        const std::string& mapId) {
    for (size_t i = 0; i < f.sets.size(); ++i) {
      const Tagset& t = f.sets[i];
      if (t.action == action && t.type == type && t.target == target &&
          t.value("MAPID", key) == mapId)
        return static_cast<long>(i);
    }
    return -1L;
  };
  std::vector<std::vector<long>> chains;
  for (const Tagset& t : f.sets) {
    if (t.action != "RELATION" || t.type != "ZELKYMAP" || t.target != "MAPFCOL") continue;
    const std::string id = t.value("MAPID", "SOURCEKEY");
    std::vector<long> chain = {find("OBJINST", "MAPPCOL", "", "", id),
                               find("RELATION", "MAPPCOL", "COLUMN", "SOURCEKEY", id),
                               find("OBJINST", "MAPFCOL", "", "", id),
                               find("RELATION", "MAPFCOL", "COLUMN", "SOURCEKEY", id),
                               find("RELATION", "ZELKYMAP", "MAPPCOL", "SOURCEKEY", id),
                               find("RELATION", "ZELKYMAP", "MAPFCOL", "SOURCEKEY", id)};
    if (chain[1] < 0 || chain[3] < 0 || chain[4] < 0 || chain[5] < 0) continue;
    chain.erase(std::remove(chain.begin(), chain.end(), -1L), chain.end());
    const auto [low, high] = std::minmax_element(chain.begin(), chain.end());
    bool split = false;
    for (long i = *low; i < *high; ++i) split = split || f.sets[static_cast<size_t>(i)].checkpoint != 0;
    if (!split) chains.push_back(chain);
  }
  if (chains.empty()) return {};
  Variant v{"key map chains interleaved", f};
  v.file.sets.clear();
  for (long i = 0; i < static_cast<long>(f.sets.size()); ++i) {
    const std::vector<long>* in = nullptr;
    for (const auto& c : chains)
      if (std::find(c.begin(), c.end(), i) != c.end()) in = &c;
    if (in == nullptr) {
      v.file.sets.push_back(f.sets[static_cast<size_t>(i)]);
    } else if (i == *std::max_element(in->begin(), in->end())) {
      for (long j : *in) v.file.sets.push_back(f.sets[static_cast<size_t>(j)]);
    }
  }
  return {v};
}

// Every tagset's parameters in reverse order, a key's too.
std::vector<Variant> parametersReversed(const TagFile& f, size_t) {
  Variant v{"parameters reversed", f};
  for (Tagset& t : v.file.sets) {
    std::vector<std::string> parms = t.parms();
    std::reverse(parms.begin(), parms.end());
    for (std::string& p : parms) {
      const std::string k = keywordOf(p);
      if (k != "SOURCEKEY" && k != "TARGETKEY") continue;
      std::vector<std::string> inner = parmsOf(valueOf(p));
      std::reverse(inner.begin(), inner.end());
      std::string joined;
      for (const std::string& s : inner) joined += s + " ";
      p = withValue(p, joined);
    }
    if (t.action != "COMMIT") t.setParms(parms);
  }
  return {v};
}

// A database whose type does not keep case stores its tables' schemas and
// names in upper case and finds them so.
bool foldsCase(const std::string& dbtype) {
  static const std::set<std::string> keeping = {"1", "30", "40", "50", "60", "70", "100", "110"};
  return dbtype != "<none>" && keeping.count(dbtype) == 0;
}

// OWNER and TABLES (and a table's NAME) of a list of parameters in lower
// case when its DBNAME is one of `databases`.
std::vector<std::string> lowered(std::vector<std::string> parms,
                                 const std::set<std::string>& databases) {
  bool folding = false;
  for (const std::string& p : parms) folding = folding || (keywordOf(p) == "DBNAME" && databases.count(valueOf(p)));
  if (!folding) return parms;
  for (std::string& p : parms) {
    const std::string k = keywordOf(p);
    if (k == "OWNER" || k == "TABLES" || k == "NAME") p = withValue(p, lower(valueOf(p)));
  }
  return parms;
}

// The keys of the tables of a case-folding database in lower case: where
// the tables are defined, where relations name them, and defined in both.
std::vector<Variant> keysInOtherCase(const TagFile& f, size_t) {
  std::set<std::string> databases;
  for (const Tagset& t : f.sets)
    if (t.action == "OBJINST" && t.type == "DATABASE" && foldsCase(t.value("DBTYPE")))
      databases.insert(t.value("NAME"));
  if (databases.empty()) return {};
  Variant defined{"tables defined in lower case", f}, named{"tables named in lower case", f},
      both{"tables defined in both cases", f, "13238"};
  both.file.sets.clear();
  for (size_t i = 0; i < f.sets.size(); ++i) {
    const Tagset& t = f.sets[i];
    const bool definition = t.action == "OBJINST" && (t.type == "TABLES" || t.type == "COLUMN");
    if (definition) {
      std::vector<std::string> parms = t.parms();
      if (t.type == "COLUMN") {
        // A column's NAME is its own; only its table's key is lowered.
        std::vector<std::string> key, rest;
        for (const std::string& p : parms) (keywordOf(p) == "NAME" ? rest : key).push_back(p);
        parms = lowered(key, databases);
        parms.insert(parms.end(), rest.begin(), rest.end());
      } else {
        parms = lowered(parms, databases);
      }
      defined.file.sets[i].setParms(parms);
      if (t.type == "TABLES") {
        Tagset copy = defined.file.sets[i];
        copy.comments.clear();
        both.file.sets.push_back(copy);
      }
    }
    both.file.sets.push_back(t);
    if (t.action == "RELATION") {
      std::vector<std::string> parms = t.parms();
      for (std::string& p : parms) {
        if (keywordOf(p) != "SOURCEKEY" && keywordOf(p) != "TARGETKEY") continue;
        std::string joined;
        for (const std::string& s : lowered(parmsOf(valueOf(p)), databases)) joined += s + " ";
        p = withValue(p, joined);
      }
      named.file.sets[i].setParms(parms);
    }
  }
  return {defined, named, both};
}

// An object a relation names: its type and its key's parameters.
struct End {
  std::string type;
  std::vector<std::string> key;
  bool operator==(const End& o) const { return type == o.type && key == o.key; }
};

End endOf(const Tagset& t, const std::string& keyParm) {
  End e{keyParm == "SOURCEKEY" ? t.type : t.target, {}};
  for (const std::string& p : t.parms())
    if (keywordOf(p) == keyParm) e.key = parmsOf(valueOf(p));
  std::sort(e.key.begin(), e.key.end());
  return e;
}

// Whether the object tagset `o` may define `e`: one of its type, or the
// owner of a relation object (a MAPPCOL object has its key map's key).
bool defines(const Tagset& o, const End& e) {
  if (o.action != "OBJINST") return false;
  const std::vector<std::string> parms = o.parms();
  for (const std::string& k : e.key)
    if (std::find(parms.begin(), parms.end(), k) == parms.end()) return false;
  return true;
}

// Whether relation `r` may stand right before tagset `next` that stood
// right after it (and so the other way round), as the file's order
// allows: in its part between two checkpoints; after the definitions of
// the objects it names; two relations chained through an object (one's
// target the other's source) or with one target keep their order, but for
// a key map and the relations to and from it, which the file may give in
// any order around its key's; a table's primary key is stored before a
// foreign key that may refer to it.
bool mayPass(const Tagset& r, const Tagset& next) {
  if (next.action == "COMMIT") return false;
  const End source = endOf(r, "SOURCEKEY"), target = endOf(r, "TARGETKEY");
  if (next.action == "OBJINST") return !defines(next, source) && !defines(next, target);
  if (next.action != "RELATION") return false;
  const End nextSource = endOf(next, "SOURCEKEY"), nextTarget = endOf(next, "TARGETKEY");
  const bool keyMapLink = target.type == "ZELKYMAP" || nextTarget.type == "ZELKYMAP";
  if ((target == nextSource || source == nextTarget) && !keyMapLink) return false;
  if (target == nextTarget) return false;
  const auto storesKey = [](const End& s, const End& t, const char* type) {
    return s.type == "TABLES" && t.type == type;
  };
  return !(storesKey(source, target, "ZELPKEY") && storesKey(nextSource, nextTarget, "ZELFKEY")) &&
         !(storesKey(source, target, "ZELFKEY") && storesKey(nextSource, nextTarget, "ZELPKEY"));
}

// Each relation (every `stride`-th) moved: one place earlier, as early as
// it may stand, and as late as it may stand; each so moved alone and with
// one more checkpoint between it and the tagset it passed last.
std::vector<Variant> relationsMoved(const TagFile& f, size_t stride, bool cut) {
  std::vector<Variant> out;
  std::set<std::string> made;
  size_t seen = 0;
  const auto checkpointBefore = [&](const std::vector<Tagset>& sets, size_t at) {
    int number = 0;
    for (size_t i = 0; i < at; ++i)
      if (sets[i].action == "COMMIT") number = sets[i].checkpoint;
    return number + 5;
  };
  for (size_t i = 0; i < f.sets.size(); ++i) {
    const Tagset& r = f.sets[i];
    if (r.action != "RELATION" || seen++ % stride != 0) continue;
    size_t first = i;
    while (first > 0 && mayPass(r, f.sets[first - 1])) --first;
    size_t last = i;
    while (last + 1 < f.sets.size() && mayPass(r, f.sets[last + 1])) ++last;
    const std::pair<const char*, size_t> moves[] = {
        {"one place earlier", first < i ? i - 1 : i},
        {"as early as it may stand", first},
        {"as late as it may stand", last}};
    for (const auto& [how, to] : moves) {
      if (to == i) continue;
      Variant v{"relation " + std::to_string(i + 1) + " (" + r.what() + ") " + how, f};
      std::vector<Tagset>& sets = v.file.sets;
      sets.erase(sets.begin() + static_cast<long>(i));
      sets.insert(sets.begin() + static_cast<long>(to), r);
      if (cut) {
        // Between it and the tagset it passed last.
        const size_t between = to < i ? to + 1 : to;
        sets.insert(sets.begin() + static_cast<long>(between), checkpointTagset(checkpointBefore(sets, between)));
        v.name += ", a checkpoint between";
      }
      if (made.insert(v.file.text()).second) out.push_back(v);
    }
  }
  return out;
}

// A kind of variant; one that adds a checkpoint may be refused by a check
// made at it.
struct Kind {
  const char* name;
  std::function<std::vector<Variant>(const TagFile&, size_t stride)> make;
  bool addsCheckpoint;
};
const Kind kKinds[] = {
    {"checkpoint", checkpointBeforeEach, true},
    {"chains", chainsInterleaved, false},
    {"parameters", parametersReversed, false},
    {"case", keysInOtherCase, false},
    {"moved", [](const TagFile& f, size_t stride) { return relationsMoved(f, stride, false); },
     false},
    {"moved-cut", [](const TagFile& f, size_t stride) { return relationsMoved(f, stride, true); },
     true},
};

// A file to vary: `before` is imported first, into every database; `kinds`
// names the kinds of variants made of it (all when empty); one more
// checkpoint goes before every `stride`-th tagset, on the server engine,
// whose databases take longer to make, before every `serverStride`-th
// (when not 0).
struct Source {
  std::string name, before, text;
  std::set<std::string> kinds;
  size_t stride = 1, serverStride = 0;
};

std::string example() { return readText(zeltest::sourceDir() + "/docs/tag-files-example.tag"); }

// `text` with every `was` replaced by `is`, each of `edits` in turn.
std::string replaced(std::string text,
                     const std::vector<std::pair<std::string, std::string>>& edits) {
  for (const auto& [was, is] : edits) {
    EXPECT_NE(text.find(was), std::string::npos) << was;
    for (size_t at = text.find(was); at != std::string::npos; at = text.find(was, at + is.size()))
      text.replace(at, was.size(), is);
  }
  return text;
}

// A database of type 20 (one that folds case), whose columns have its
// native types.
const std::vector<std::pair<std::string, std::string>> kFolding = {
    {"DBTYPE(1)", "DBTYPE(20)"},
    {"DBETYPE(1)", "DBETYPE(20)"},
    {"NATIVEDT(INTEGER)", "NATIVEDT(NUMBER)"}};

// The message numbers of the checks that the docs put at a checkpoint: a
// sentence, or a table row, that names the number and says it is told "at
// the checkpoint" (or at the next, at a, at each).
const std::set<std::string>& checkpointChecks() {
  static const std::set<std::string> numbers = [] {
    std::set<std::string> found;
    const std::regex at("at (the|the next|a|each) checkpoint", std::regex::icase);
    const std::regex number("(^|[^0-9])([0-9]{4,5})(?![0-9])");
    std::string paragraph;
    const auto take = [&] {
      for (std::sregex_iterator i(paragraph.begin(), paragraph.end(), number), end; i != end; ++i) {
        const size_t from = static_cast<size_t>(i->position(2));
        const size_t stop = paragraph.rfind(". ", from);
        const size_t begin = stop == std::string::npos ? 0 : stop + 2;
        const size_t finish = paragraph.find(". ", from);
        if (std::regex_search(paragraph.substr(begin, finish == std::string::npos ? std::string::npos
                                                                                 : finish - begin),
                              at))
          found.insert((*i)[2].str());
      }
      paragraph.clear();
    };
    for (const char* doc : {"/docs/tag-files.md", "/docs/programs-inside.md"}) {
      for (const std::string& l : linesOf(readText(zeltest::sourceDir() + doc))) {
        const bool row = l.rfind("|", 0) == 0;
        if (l.empty() || row) take();
        paragraph += l + " ";
        if (row) take();
      }
      take();
    }
    return found;
  }();
  return numbers;
}

class LayoutVariantTest : public exptest::GeneratedWarehouseTest {
 protected:
  struct Outcome {
    int status = -1;
    int signal = 0;  // the signal that ended the run, if one did
    std::string rc, message, out;
    std::vector<std::string> warnings;  // their lines' numbers left out
    rttest::DbRows rows;
  };

  // `text` imported in one run into a new database that holds `before`;
  // with `again`, imported a second time into it where the first run took
  // it.
  Outcome import(const std::string& folder, const std::string& before, const std::string& text,
                 Outcome* again = nullptr) {
    Outcome o;
    zeltest::ControlDatabase into(engine(), "ZEL");
    into.installation().writeFile("bin/prvoxolv.str", rttest::messageFile());
    const auto run = [&](const std::string& name, const std::string& tag) {
      writeText(folder + "/" + name + ".tag", tag);
      rttest::InstallationEnv env(into);
      o.status = zeltest::runCommand(
          {rttest::importProgram(), folder + "/" + name + ".tag", folder, into.dsn(), into.user(),
           into.password(), "prefix=" + into.prefix(), "feedback=" + folder + "/" + name + ".fb"},
          {}, o.out, &o.signal);
      o.rc.clear();
      o.message.clear();
      for (const std::string& l : linesOf(readText(folder + "/" + name + ".fb"))) {
        if (l.rfind(":RC.", 0) == 0) o.rc = l.substr(4);
        if (l.rfind(":MESSAGE.", 0) == 0) o.message = l.substr(9);
      }
      o.warnings.clear();
      static const std::regex line("Line [0-9]+");
      for (const std::string& l : linesOf(readText(folder + "/" + name + ".log")))
        if (l.rfind(" ***** ", 0) == 0) o.warnings.push_back(std::regex_replace(l, line, "Line n"));
    };
    if (!before.empty()) {
      run("BEFORE", before);
      EXPECT_EQ(o.status, 0) << o.out;
    }
    run("RUN", text);
    o.rows = rttest::rowsOf(into);
    if (again != nullptr && o.status == 0) {
      const Outcome first = o;
      run("AGAIN", text);
      o.rows = rttest::rowsOf(into);
      *again = o;
      o = first;
    }
    return o;
  }

  // What is wrong with a file imported a second time: it must end as one
  // run of the canonical layout does, with its rows, result and warnings.
  // A variant that warns of its own layout (`warns`) ends with that warning.
  static std::string faultAgain(const Outcome& canonical, const Outcome& again,
                                const std::string& warns = std::string()) {
    std::string wrong;
    const bool result = warns.empty() ? again.rc == canonical.rc : again.rc.rfind(warns + "/", 0) == 0;
    if (again.status != canonical.status || again.signal != 0 || !result)
      wrong += "exit " + std::to_string(again.status) + ", " + again.rc + ": " + again.message + "\n";
    if (warns.empty() && again.warnings != canonical.warnings) {
      wrong += "warnings:\n";
      for (const std::string& w : again.warnings) wrong += "  " + w + "\n";
    }
    const std::string diff = rttest::rowDifference(canonical.rows, again.rows);
    if (!diff.empty()) wrong += "rows differ:\n" + diff.substr(0, 4000) + "\n";
    return wrong;
  }

  // What is wrong with a variant's outcome; empty when nothing is.
  static std::string fault(const Outcome& canonical, const Outcome& variant, bool refusable) {
    if (variant.status == 0) {
      const std::string diff = rttest::rowDifference(canonical.rows, variant.rows);
      if (diff.empty()) return std::string();
      size_t n = 0, first = 0;
      std::string shown;
      for (const std::string& l : linesOf(diff)) {
        if (l.rfind("only in the first", 0) == 0) ++first;
        if (++n <= 12) shown += "  " + (l.size() > 1500 ? l.substr(0, 1500) + "..." : l) + "\n";
      }
      if (n > 12) shown += "  ... " + std::to_string(n - 12) + " more\n";
      return "exit 0, " + variant.rc + ", " + std::to_string(first) + " rows only in the canonical import, " +
             std::to_string(n - first) + " only in the variant's (first: canonical, second: variant):\n" + shown;
    }
    const std::string number = variant.rc.substr(0, variant.rc.find('/'));
    const bool tagWords = variant.message.rfind("Line ", 0) == 0 &&
                          variant.message.find(" of the tag file: ") != std::string::npos &&
                          variant.message.find("DIRId") == std::string::npos &&
                          variant.message.find("XXXXXXXXXX") == std::string::npos &&
                          variant.message.find("\"?\"") == std::string::npos &&
                          variant.message.find(" ? ") == std::string::npos;
    if (refusable && variant.signal == 0 && tagWords && checkpointChecks().count(number) != 0)
      return std::string();
    return (variant.signal != 0 ? "signal " + std::to_string(variant.signal)
                                : "exit " + std::to_string(variant.status)) +
           ", " + variant.rc + ": " + variant.message + "\n";
  }

  size_t calls_ = 0;  // of variantsStoreTheCanonicalRows, for zeltest::sampled

  // Each variant of the canonical layout of `source` stores the canonical
  // rows, or is refused at a checkpoint in the tag file's words.
  void variantsStoreTheCanonicalRows(const Source& source) {
    SCOPED_TRACE(source.name);
    const TagFile canonical = TagFile::read(source.text).renumbered();
    const std::string folder = work(source.name);
    Outcome canonicalAgain;
    const Outcome expected = import(folder, source.before, canonical.text(), &canonicalAgain);
    ASSERT_EQ(expected.status, 0) << expected.out << expected.message;
    // Imported twice, a file ends as its one run did.
    const std::string again = faultAgain(expected, canonicalAgain);
    if (!again.empty())
      ADD_FAILURE() << source.name << ": the file as written imported twice (" << folder
                    << "/AGAIN.tag): " << again;
    const size_t stride = engine() == zeltest::Engine::PostgreSQL && source.serverStride != 0
                              ? source.serverStride
                              : source.stride;
    size_t count = 0;
    const size_t call = calls_++;
    for (const Kind& kind : kKinds) {
      if (!source.kinds.empty() && source.kinds.count(kind.name) == 0) continue;
      for (const Variant& v : kind.make(canonical, stride)) {
        if (!zeltest::sampled(count++, call)) continue;
        const std::string at = work(source.name + "-" + kind.name + std::to_string(count));
        const std::string text = v.file.text();
        Outcome second;
        const Outcome got = import(at, source.before, text, &second);
        const std::string wrong = fault(expected, got, kind.addsCheckpoint);
        if (!wrong.empty())
          ADD_FAILURE() << source.name << ": " << v.name << " (" << at << "/RUN.tag): " << wrong;
        const std::string twice =
            got.status == 0 ? faultAgain(expected, second, v.warns) : std::string();
        if (!twice.empty())
          ADD_FAILURE() << source.name << ": " << v.name << ", imported twice (" << at
                        << "/AGAIN.tag): " << twice;
      }
    }
    EXPECT_GT(count, 0u);
  }
};

TEST_P(LayoutVariantTest, DocumentedExample) {
  variantsStoreTheCanonicalRows({"example", "", example(), {}, 1, 3});
  variantsStoreTheCanonicalRows(
      {"example-folding", "",
       replaced(example(), {kFolding[0], kFolding[1], kFolding[2], {"NATIVEDT(DECIMAL)", "NATIVEDT(NUMBER)"}}),
       {"case"}});
}

TEST_P(LayoutVariantTest, RestartWarehouse) {
  variantsStoreTheCanonicalRows(
      {"warehouse", "", layouttest::fileOf(layouttest::warehouse().pieces), {}, 4, 12});
}

// A generated warehouse as the export writes it.
TEST_P(LayoutVariantTest, GeneratedWarehouse) {
  generate(29);
  if (HasFatalFailure()) return;
  const std::string folder = work("export");
  writeText(folder + "/EXPORT.LST", "<IR>\nSRC\nWH\n<PROC>\nP0\nP1\n<SCHEMA>\nSTAR\n<UDP>\nGRP\n");
  std::string out;
  ASSERT_EQ(rttest::exportFrom(db(), folder + "/EXPORT.LST", {}, out), 0) << out;
  variantsStoreTheCanonicalRows({"generated", "", readText(folder + "/EXPORT.tag"), {}, 12, 36});
}

// The layouts that lost or mixed up rows, each in a small file.
TEST_P(LayoutVariantTest, SmallFiles) {
  const std::string head = ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n";
  const std::string tail = ":COMMENT.------------------------------\n:COMMENT. End of Tag file\n";
  const auto database = [](const std::string& type) {
    return objinst("DATABASE", "NAME(WH) DBNAME(WHDB) DBTYPE(" + type + ") DBETYPE(" + type +
                                   ") ISWH(Y) USEODBC(N) CODEPAGE(0)");
  };
  const auto table = [](const std::string& owner, const std::string& name, const std::string& more) {
    const std::string key = "DBNAME(WH) OWNER(" + owner + ") TABLES(" + name + ")";
    return objinst("TABLES", key + " TBLISBIN(N) TBLFTYPE(1) ZELCREGN(Y) ZELDRATN(Y)" + more) +
           relation("DATABASE", "NAME(WH)", "TABLES", key);
  };
  const auto column = [](const std::string& owner, const std::string& name, const std::string& col,
                         int pos) {
    const std::string key = "DBNAME(WH) OWNER(" + owner + ") TABLES(" + name + ")";
    return objinst("COLUMN", key + " COLUMNS(" + col + ") NAME(" + col +
                                 ") DATATYPE(INTEGER) NATIVEDT(INTEGER) LENGTH(10) POSNO(" +
                                 std::to_string(pos) + ")") +
           relation("TABLES", key, "COLUMN", key + " COLUMNS(" + col + ")");
  };
  const auto colKey = [](const std::string& owner, const std::string& name, const std::string& col) {
    return "DBNAME(WH) OWNER(" + owner + ") TABLES(" + name + ") COLUMNS(" + col + ")";
  };
  // A key map with its MAPPCOL (and MAPFCOL) object and chain.
  const auto keyMap = [&](const std::string& id, const std::string& pcol, const std::string& fcol,
                          int order = 1) {
    const std::string m = "MAPID(" + id + ")";
    std::string text = objinst("ZELKYMAP", m + " NAME(KM" + id + ") MAPSEQNO(" +
                                               std::to_string(order) + ")") +
                       objinst("MAPPCOL", m) + relation("MAPPCOL", m, "COLUMN", pcol) +
                       relation("ZELKYMAP", m, "MAPPCOL", m);
    if (!fcol.empty())
      text += objinst("MAPFCOL", m) + relation("MAPFCOL", m, "COLUMN", fcol) +
              relation("ZELKYMAP", m, "MAPFCOL", m);
    return text;
  };
  const std::string tables = database("1") + table("SALES", "ORDERS", "") +
                             column("SALES", "ORDERS", "ID", 1) +
                             column("SALES", "ORDERS", "CUST", 2) + ":COMMIT.CHKPID(1)\n";
  const std::string primary =
      objinst("ZELPKEY", "KEYID(PK1) NAME(PK_ORDERS)") +
      keyMap("PK1-1", colKey("SALES", "ORDERS", "ID"), "") +
      relation("ZELPKEY", "KEYID(PK1)", "ZELKYMAP", "MAPID(PK1-1)") +
      relation("TABLES", "DBNAME(WH) OWNER(SALES) TABLES(ORDERS)", "ZELPKEY", "KEYID(PK1)");
  const std::string program =
      objinst("ZELPROGF", "NAME(PROG1) PGMNAME(p1) PGMTYPE(1)") +
      objinst("ZELPARM", "PRMID(P1) NAME(PARM1) PRMORDER(1) PRMDATA(v1) PRMTYPE(2)") +
      relation("ZELPROGF", "NAME(PROG1)", "ZELPARM", "PRMID(P1)");
  const std::string step = "NAME(Load)";
  const Source sources[] = {
      {"table", "", head + tables + tail, {}},
      {"changed-text", head + database("1") + table("SALES", "ORDERS", " SHRTDESC(old text)") + tail,
       head + table("SALES", "ORDERS", " SHRTDESC(new text)") + ":COMMIT.CHKPID(1)\n" + tail, {}},
      {"parameter", "", head + program + ":COMMIT.CHKPID(1)\n" + tail, {}},
      {"key-map", "", head + tables + primary + ":COMMIT.CHKPID(2)\n" + tail, {}},
      {"program-instance", "",
       head + program +
           objinst("ZELSAVU", step + " ZELBVTYP(2) ZELCMPOS(N)") +
           objinst("ZELAGGRF", "PGMUNKEY(K1)") +
           objinst("ZELPARM", "PRMID(I1) NAME(IPARM) PRMORDER(1) PRMDATA(i1) PRMTYPE(2)") +
           relation("ZELPROGF", "NAME(PROG1)", "ZELAGGRF", "PGMUNKEY(K1)") +
           relation("ZELSAVU", step, "ZELAGGRF", "PGMUNKEY(K1)") +
           relation("ZELAGGRF", "PGMUNKEY(K1)", "ZELPARM", "PRMID(I1)") + ":COMMIT.CHKPID(1)\n" +
           tail,
       {}},
      {"foreign-key", "",
       head + tables + primary + table("SALES", "LINES", "") + column("SALES", "LINES", "ORDER_ID", 1) +
           objinst("ZELFKEY", "KEYID(FK1) NAME(FK_LINES)") +
           relation("ZELFKEY", "KEYID(FK1)", "ZELPKEY", "KEYID(PK1)") +
           keyMap("FK1-1", colKey("SALES", "ORDERS", "ID"), colKey("SALES", "LINES", "ORDER_ID")) +
           relation("ZELFKEY", "KEYID(FK1)", "ZELKYMAP", "MAPID(FK1-1)") +
           relation("TABLES", "DBNAME(WH) OWNER(SALES) TABLES(LINES)", "ZELFKEY", "KEYID(FK1)") +
           ":COMMIT.CHKPID(2)\n" + tail,
       {"chains", "parameters"}},
      // Keys of two key maps each.
      {"two-column-keys", "",
       head + tables + objinst("ZELPKEY", "KEYID(PK1) NAME(PK_ORDERS)") +
           keyMap("PK1-1", colKey("SALES", "ORDERS", "ID"), "") +
           relation("ZELPKEY", "KEYID(PK1)", "ZELKYMAP", "MAPID(PK1-1)") +
           keyMap("PK1-2", colKey("SALES", "ORDERS", "CUST"), "", 2) +
           relation("ZELPKEY", "KEYID(PK1)", "ZELKYMAP", "MAPID(PK1-2)") +
           relation("TABLES", "DBNAME(WH) OWNER(SALES) TABLES(ORDERS)", "ZELPKEY", "KEYID(PK1)") +
           table("SALES", "LINES", "") + column("SALES", "LINES", "ORDER_ID", 1) +
           column("SALES", "LINES", "CUST_ID", 2) +
           objinst("ZELFKEY", "KEYID(FK1) NAME(FK_LINES)") +
           relation("ZELFKEY", "KEYID(FK1)", "ZELPKEY", "KEYID(PK1)") +
           keyMap("FK1-1", colKey("SALES", "ORDERS", "ID"), colKey("SALES", "LINES", "ORDER_ID")) +
           relation("ZELFKEY", "KEYID(FK1)", "ZELKYMAP", "MAPID(FK1-1)") +
           keyMap("FK1-2", colKey("SALES", "ORDERS", "CUST"), colKey("SALES", "LINES", "CUST_ID"), 2) +
           relation("ZELFKEY", "KEYID(FK1)", "ZELKYMAP", "MAPID(FK1-2)") +
           relation("TABLES", "DBNAME(WH) OWNER(SALES) TABLES(LINES)", "ZELFKEY", "KEYID(FK1)") +
           ":COMMIT.CHKPID(2)\n" + tail,
       {"moved", "moved-cut"}},
      {"folding", "",
       replaced(head + database("1") + table("SRC", "ORDERS", "") + column("SRC", "ORDERS", "ID", 1) +
                    ":COMMIT.CHKPID(1)\n" + tail,
                kFolding),
       {"case"}},
  };
  // On the server engine, whose databases take longer to make, every
  // second case of each kind.
  for (Source s : sources) {
    if (s.serverStride == 0) s.serverStride = 2;
    variantsStoreTheCanonicalRows(s);
  }
}

ZEL_DB_TEST_SUITE(LayoutVariantTest);

}  // namespace
