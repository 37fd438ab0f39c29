#include "tagimport/ReplacedParts.h"

#include <algorithm>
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

void note(ImportRun& run, KXINT type, DIRBase& object, std::vector<Part> parts) {
  Notes& notes = run.kept<Notes>();
  if (!notes.noted.insert({type, object.getId().value()}).second) return;
  bool any = false;
  for (const Part& p : parts) any = any || !p.held.empty();
  if (!any) return;
  notes.all.push_back({type, object.getName(), object.getId(), run.lineInHand, std::move(parts)});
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
