#include "tagimport/ReplacedParts.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "metadata/framework/DDDPREL.h"
#include "metadata/programs/DDDPPARM.h"
#include "metadata/programs/DDDPPROG.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPSTAR.h"
#include "tag/TAGPARMS.h"
#include "tag/Vocabulary.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/ImportRun.h"
#include "tagimport/MSGIMP.h"

namespace replaced {
namespace {

using impbld::check;

// One kind of part: its keyword in the file and what the object holds of
// it. Links name partners that stay (compared by id); parts that the
// import makes anew (maps, aliases) are compared by count, parameters by
// name.
struct Part {
  KXSTRING word;
  std::vector<std::wstring> held;
  bool byCount = false;
};

struct Note {
  KXINT type = 0;
  KXSTRING name;
  DIRId id;
  size_t line = 0;
  std::vector<Part> before;
};

struct Notes {
  std::vector<Note> all;
  std::set<std::pair<KXINT, std::string>> noted;
};

void notFoundIsEnd(const KXRC& rc) {
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
}

// The partners are read: a row naming one that no longer exists is passed
// over (and told), not taken for a part the file removes.
std::vector<std::wstring> idsOf(RelationCollectionBase& c) {
  std::vector<std::wstring> ids;
  KXRC rc;
  for (DIRBase* p = c.getFirstBase(rc); p != nullptr; p = c.getNextBase(rc))
    ids.push_back(p->getId().toString());
  notFoundIsEnd(rc);
  return ids;
}

Part relation(KXINT code, RelationCollectionBase& c) {
  return {reltype_to_keyword(code), idsOf(c), false};
}

Part counted(KXINT type, std::vector<std::wstring> held) {
  return {objtype_to_keyword(type), std::move(held), true};
}

// A step's maps by their numbers, the key a tag file gives them: a map
// made anew under the same number replaces it, one of another number does
// not.
std::vector<std::wstring> mapNumbersOf(RelationCollectionBase& c) {
  std::vector<std::wstring> numbers;
  KXRC rc;
  for (RelationElement* e = c.getFirstElement(rc); e != nullptr; e = c.getNextElement(rc)) {
    DIRBase* map = e->getValue(rc);
    if (map == nullptr && DIRBase::isNotFound(rc)) continue;
    check(rc);
    numbers.push_back(kx::toWString(static_cast<Map*>(map)->getSeqNo()));
  }
  notFoundIsEnd(rc);
  return numbers;
}

template <class H, class Open>
std::vector<std::wstring> listedIds(H& holder, Open open) {
  std::vector<std::wstring> ids;
  KXRC rc = open();
  for (; rc.ok(); rc = holder.listNext()) ids.push_back(holder.getId().toString());
  notFoundIsEnd(rc);
  return ids;
}

std::vector<Part> stepParts(BusinessView& step) {
  using namespace tagcode;
  using B = BusinessView;
  std::vector<Part> parts = {
      relation(kStepOutTable, *step.collection(B::BVToOutputDR)),
      relation(kStepInTable, *step.collection(B::BVToInputDR)),
      relation(kStepProgramTable, *step.collection(B::BVToUDPManagedDR)),
      relation(kStepChild, *step.collection(B::BVToChildBV)),
      relation(kStepSuccessCascade, *step.collection(B::BVPostCascadeFrom)),
      relation(kStepSuccessCascade, *step.collection(B::BVPostCascadeTo)),
      relation(kStepFailureCascade, *step.collection(B::BVPostCasFailFrom)),
      counted(kAlias, idsOf(*step.collection(B::BVToBVAlias))),
      {objtype_to_keyword(kMap), mapNumbersOf(*step.collection(B::BVToMap)), false},
      counted(kAttributeLink, idsOf(*step.collection(B::BVToAttLink))),
      counted(kProgramInstance, idsOf(*step.collection(B::BVToAggregFunc))),
  };
  DataResource hidden;
  parts.push_back({reltype_to_keyword(kStepHiddenTable),
                   listedIds(hidden, [&] { return hidden.listFirstHiddenBV(&step); }), false});
  DRCorrelation correlation;
  parts.push_back(
      counted(kCorrelation, listedIds(correlation, [&] { return correlation.listFirstByBV(&step); })));
  return parts;
}

std::vector<Part> programParts(ProgFunc& program) {
  std::vector<std::wstring> names;
  ProgParm parm;
  KXRC rc = parm.listFirstByRef(&program);
  for (; rc.ok(); rc = parm.listNext()) names.push_back(parm.getName());
  notFoundIsEnd(rc);
  return {{objtype_to_keyword(tagcode::kProgramParm), std::move(names), false}};
}

// The star schema's own attribute links: those of no step.
std::vector<Part> schemaParts(StarSchema& schema) {
  std::vector<std::wstring> own;
  for (const std::wstring& id : idsOf(*schema.StarSchema_TO_AttLnk)) {
    AttributeLink link;
    DIRId linkId;
    linkId.setValue(kx::toUtf8(id).c_str());
    KXRC rc = link.retrieveId(linkId);
    if (DIRBase::isNotFound(rc)) continue;
    check(rc);
    KXRC stepRc;
    if (link.getBusinessView(stepRc) != nullptr) continue;
    check(stepRc);
    own.push_back(id);
  }
  return {counted(tagcode::kAttributeLink, std::move(own))};
}

// A note in one log line: what the object held is committed away with the
// checkpoint after it, and a restart after that checkpoint finds it only
// there. Texts are kept to one word each: "%", what separates them and
// any character outside printable ASCII are written as "%" and six hex
// digits.
const KXSTRING kNoteLine = L"Parts held before (run ";

KXSTRING escaped(const std::wstring& text) {
  KXSTRING out;
  for (wchar_t c : text) {
    if (c == L'%' || c == L' ' || c == L',' || c == L'|' || c == L':' || c < 0x20 || c > 0x7e) {
      wchar_t hex[10];
      std::swprintf(hex, 10, L"%%%06lx", static_cast<unsigned long>(c) & 0xffffffUL);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

bool unescaped(const std::wstring& text, std::wstring& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'%') {
      out += text[i];
      continue;
    }
    if (i + 7 > text.size()) return false;
    out += static_cast<wchar_t>(std::wcstoul(text.substr(i + 1, 6).c_str(), nullptr, 16));
    i += 6;
  }
  return true;
}

std::vector<std::wstring> split(const std::wstring& text, wchar_t at) {
  std::vector<std::wstring> out(1);
  for (wchar_t c : text) {
    if (c == at)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// "TYPE ID LINE NAME|WORD:c:ITEM,ITEM|WORD:i:|..." (c: compared by count).
KXSTRING noteText(const Note& n) {
  KXSTRING text = kx::toWString(n.type) + L" " + escaped(n.id.toString()) + L" " +
                  kx::toWString(static_cast<long long>(n.line)) + L" " + escaped(n.name);
  for (const Part& p : n.before) {
    text += L"|" + escaped(p.word) + (p.byCount ? L":c:" : L":i:");
    for (size_t i = 0; i < p.held.size(); ++i) text += (i == 0 ? L"" : L",") + escaped(p.held[i]);
  }
  return text;
}

bool noteOf(const std::wstring& text, Note& n) {
  const std::vector<std::wstring> parts = split(text, L'|');
  const std::vector<std::wstring> head = split(parts[0], L' ');
  if (head.size() != 4) return false;
  std::wstring id;
  if (!unescaped(head[1], id) || !unescaped(head[3], n.name)) return false;
  n.type = static_cast<KXINT>(std::wcstol(head[0].c_str(), nullptr, 10));
  n.id.setValue(kx::toUtf8(id).c_str());
  n.line = static_cast<size_t>(std::wcstoul(head[2].c_str(), nullptr, 10));
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::vector<std::wstring> fields = split(parts[i], L':');
    if (fields.size() != 3) return false;
    Part p;
    if (!unescaped(fields[0], p.word)) return false;
    p.byCount = fields[1] == L"c";
    if (!fields[2].empty()) {
      for (const std::wstring& item : split(fields[2], L',')) {
        std::wstring held;
        if (!unescaped(item, held)) return false;
        p.held.push_back(held);
      }
    }
    n.before.push_back(std::move(p));
  }
  return true;
}

void logNote(ImportRun& run, const Note& n) {
  run.tagfile().write_log(kNoteLine + run.tagfile().run_name() + L"): " + noteText(n));
}

void note(ImportRun& run, KXINT type, DIRBase& object, std::vector<Part> parts) {
  Notes& notes = run.kept<Notes>();
  if (!notes.noted.insert({type, object.getId().value()}).second) return;
  bool any = false;
  for (const Part& p : parts) any = any || !p.held.empty();
  if (!any) return;
  notes.all.push_back({type, object.getName(), object.getId(), run.lineInHand, std::move(parts)});
  logNote(run, notes.all.back());
}

bool sameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ea, eb;
  const auto ca = std::filesystem::weakly_canonical(a, ea);
  const auto cb = std::filesystem::weakly_canonical(b, eb);
  return !ea && !eb && ca == cb;
}

// "2 BVINPTBL, 1 ZELMAP": per part, how many of what the object held are
// gone; empty when none is.
KXSTRING lost(const std::vector<Part>& before, const std::vector<Part>& now) {
  KXSTRING out;
  for (size_t i = 0; i < before.size() && i < now.size(); ++i) {
    const Part& was = before[i];
    const Part& is = now[i];
    size_t gone = 0;
    if (was.byCount) {
      gone = was.held.size() > is.held.size() ? was.held.size() - is.held.size() : 0;
    } else {
      // Each held value counts once: two maps of one number are two parts.
      std::multiset<std::wstring> left(is.held.begin(), is.held.end());
      for (const std::wstring& h : was.held) {
        const auto found = left.find(h);
        if (found == left.end())
          ++gone;
        else
          left.erase(found);
      }
    }
    if (gone == 0) continue;
    if (!out.empty()) out += L", ";
    out += kx::toWString(static_cast<long long>(gone)) + L" " + was.word;
  }
  return out;
}

}  // namespace

void noteStep(ImportRun& run, BusinessView& step) {
  note(run, tagcode::kStep, step, stepParts(step));
}

void noteProgram(ImportRun& run, ProgFunc& program) {
  note(run, tagcode::kProgram, program, programParts(program));
}

void noteStarSchema(ImportRun& run, StarSchema& schema) {
  note(run, tagcode::kStarSchema, schema, schemaParts(schema));
}

void noteNew(ImportRun& run, KXINT type, DIRBase& object) {
  Notes& notes = run.kept<Notes>();
  if (!notes.noted.insert({type, object.getId().value()}).second) return;
  // Nothing to compare at the end: only the log keeps it.
  logNote(run, {type, object.getName(), object.getId(), run.lineInHand, {}});
}

void takeNotesOfRestart(ImportRun& run, long long restart) {
  std::ifstream log(kx::toUtf8(run.tagfile().log_file_name()), std::ios::binary);
  if (!log) return;
  // Each run names its tag file in its header, and itself on the line
  // after it; the runs of this tag file are those to look at.
  const std::string fromHeader = " Import from TAG file: ";
  const std::string committed = "Commit checkpoint " + std::to_string(restart) + " is committed (run ";
  const std::string noteLine = kx::toUtf8(kNoteLine);
  const std::string ours = run.tagfile().tagfile_name();
  std::string tagFile;
  std::set<std::string> ourRuns;
  // Per run of this tag file, its notes; those of the run whose commit of
  // the checkpoint the log tells last are taken, all of them: what it
  // noted after that commit was rolled back (the rows hold what it noted
  // then) or committed with a checkpoint the log did not tell.
  std::map<std::string, std::vector<std::string>> notesOf;
  // The runs whose line tells the checkpoint committed, so far: of the
  // objects they stored anew, only those after it count (the others are
  // found before the checkpoint, never defined again after it).
  std::set<std::string> pastCheckpoint;
  std::string chosen;
  for (std::string line; std::getline(log, line);) {
    if (line.rfind(fromHeader, 0) == 0) {
      tagFile = line.substr(fromHeader.size());
    } else if (line.size() > 5 && line.rfind("Run ", 0) == 0 && line.back() == '.' &&
               line.find(" starts after ") == std::string::npos) {
      if (!tagFile.empty() && sameFile(tagFile, ours))
        ourRuns.insert(line.substr(4, line.size() - 5));
      tagFile.clear();
    } else if (line.rfind(noteLine, 0) == 0) {
      const size_t end = line.find("): ", noteLine.size());
      if (end == std::string::npos) continue;
      const std::string name = line.substr(noteLine.size(), end - noteLine.size());
      const bool heldNothing = line.find('|', end) == std::string::npos;
      if (ourRuns.count(name) != 0 && (!heldNothing || pastCheckpoint.count(name) != 0))
        notesOf[name].push_back(line.substr(end + 3));
    } else if (line.rfind(committed, 0) == 0 && line.size() > committed.size() + 2) {
      const std::string name = line.substr(committed.size(), line.size() - committed.size() - 2);
      if (ourRuns.count(name) != 0) {
        chosen = name;
        pastCheckpoint.insert(name);
      }
    }
  }
  if (chosen.empty()) return;
  const std::vector<std::string>& taken = notesOf[chosen];
  Notes& notes = run.kept<Notes>();
  for (const std::string& text : taken) {
    Note n;
    if (!noteOf(kx::fromUtf8(text), n)) continue;
    if (!notes.noted.insert({n.type, n.id.value()}).second) continue;
    notes.all.push_back(std::move(n));
    logNote(run, notes.all.back());
  }
}

void warnLost(ImportRun& run) {
  Notes& notes = run.kept<Notes>();
  for (Note& n : notes.all) {
    std::vector<Part> now;
    KXRC rc;
    if (n.type == tagcode::kStep) {
      BusinessView step;
      rc = step.retrieveId(n.id);
      if (rc.ok()) now = stepParts(step);
    } else if (n.type == tagcode::kProgram) {
      ProgFunc program;
      rc = program.retrieveId(n.id);
      if (rc.ok()) now = programParts(program);
    } else {
      StarSchema schema;
      rc = schema.retrieveId(n.id);
      if (rc.ok()) now = schemaParts(schema);
    }
    if (DIRBase::isNotFound(rc)) continue;
    check(rc);
    const KXSTRING gone = lost(n.before, now);
    if (gone.empty()) continue;
    // Steps, programs and star schemas are keyed by their names.
    KXSTRING name = n.name;
    run.warn(kx_import_error(kPartsNotGivenAgain, impbld::kSource, L"import_tagfile",
                             {objtype_to_keyword(n.type), L"NAME(" + quote_parens(name) + L")",
                              gone}),
             n.line);
  }
  notes.all.clear();
}

}  // namespace replaced
