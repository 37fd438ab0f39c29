// Builders of attribute links (ZELATLNK, with the relations ATLATTR1 and
// ATLATTR2 that name their columns), star schemas (STARSCHM), OLAP cubes
// (OLAPCUBE) and correlation names (CORRELNM). Star schemas and cubes are
// found by name and reused; links and correlations are always new objects,
// known only by the ids the tag file gives them.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/steps/DDDPATTL.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPOLAP.h"
#include "metadata/steps/DDDPSTAR.h"
#include "tagimport/ReplacedParts.h"
#include "tagimport/SourceBuilding.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/BuilderTable.h"
#include "tagimport/ImportRun.h"
#include "tagimport/LaterRows.h"
#include "tagimport/StepFlags.h"
#include "tag/KeyTable.h"
#include "tag/StepProperties.h"
#include "tag/Vocabulary.h"
#include "tag/Words.h"

using namespace impbld;

namespace {

// ---------------------------------------------------------------------------
// Attribute links

bool owned(AttributeLink& link);
bool hasFirstColumn(AttributeLink& link);
// What a restart finds stored of a link of the file by its name.
enum class LinkRow { Bare, Owned, None };
LinkRow takeBareLink(ImportRun& run, const KXSTRING& name, bool latest, DIRId& found,
                     bool askOwned, AttributeLink* like = nullptr);
bool storedBare(ImportRun& run, const Euit_ListEntry& entry);
void settleColumnsLinks(ImportRun& run, const KXSTRING& name, const Euit_ListEntry* column);
bool takeSecondColumnsLink(ImportRun& run, Euit_ListEntry& entry, Euit_ListEntry& columnEntry);

// The links that the part a restart passes over defines, by name.
struct LinksDefinedBefore {
  std::unordered_map<KXSTRING, std::vector<Euit_ListEntry*>> byName;
};

void linkSet(KX_Obj& self, DIRBase*& dirObj, const Euit_Parm& p) {
  auto* link = typed<AttributeLink>(dirObj);
  if (const auto* row = tagprop::find(tagprop::attributeLinkProperties(), p.nameRef()))
    tagprop::apply(*row, *link, p, kSource);
  ImportRun& run = self.run();
  if (run.passingOver && tagword::is(p.nameRef(), tagkey::kName))
    if (Euit_ListEntry* entry = run.objects().find(DIRBase::AttributeLinkType, self.keys()))
      run.keptWithObjects<LinksDefinedBefore>().byName[link->getName()].push_back(entry);
}

// The links of `name` that the part a restart passed over defined take
// their rows before a link the restart stores may take one: a bare row of
// that part is theirs.
void findLinksDefinedBefore(ImportRun& run, const KXSTRING& name) {
  auto& byName = run.keptWithObjects<LinksDefinedBefore>().byName;
  const auto it = byName.find(name);
  if (it == byName.end()) return;
  const std::vector<Euit_ListEntry*> entries = std::move(it->second);
  byName.erase(it);
  for (Euit_ListEntry* e : entries)
    if (e->isLeftToUse() && storedBare(run, *e)) run.objects().heldNow(*e);
}

// A link is always new; a stored one is never rewritten. One that a
// restart stores before its first commit may have been stored by the run
// before, one checkpoint behind, at the commit that run got to: its
// relations after that commit were not, so its row stands bare; the row of
// its name stored last that no entry took is it. So is such a row for a run
// from the file's start over the rows of a run of it that stopped there.
// The rows the run makes are its own: no other link takes them.
void linkStore(KX_Obj& self, DIRBase*& dirObj, KXBOOL isNew) {
  if (!isNew) return;
  ImportRun& run = self.run();
  DIRId found;
  Euit_ListEntry* entry = nullptr;
  if (run.passingOverTo == 0 || run.tagfile().last_chkpid() == run.passingOverTo)
    entry = run.objects().find(DIRBase::AttributeLinkType, self.keys());
  if (entry != nullptr) {
    const KXSTRING name = typed<AttributeLink>(dirObj)->getName();
    findLinksDefinedBefore(run, name);
    // A run from the start takes only a row that holds what the tagset
    // gives: the run it follows stored the file's links of a name in turn,
    // and one of them may own its row already.
    const bool restart = run.passingOverTo != 0;
    if (takeBareLink(run, name, restart, found, false,
                     restart ? nullptr : typed<AttributeLink>(dirObj)) == LinkRow::Bare) {
      auto row = std::make_unique<AttributeLink>();
      check(row->retrieveId(found));
      dirObj = row.get();
      run.objects().rebind(*entry, std::move(row));
      return;
    }
  }
  check(typed<AttributeLink>(dirObj)->create(1));
  run.keptWithObjects<TakenLinks>().ids.insert(dirObj->getId().value());
}

constexpr int kSecondColumnParts = 1000;

// A link whose column was defined before a restart checkpoint takes the
// place of the column's stored link of its name that belongs to no step
// or star schema and that no relation before the checkpoint found: the run
// before stored it after the checkpoint, without its step (LaterRows.h).
// At the second column, only a row without a first column: one with it is
// found at that one.
void replaceLaterLink(ImportRun& run, Attribute& column, AttributeLink& link,
                      Attribute::Collection side) {
  RelationCollectionBase& links = *column.collection(side);
  // The second column's parts are told apart from the first's by their
  // kind; a row found before counts under its own.
  const bool second = side == Attribute::AttLink2ToAttr;
  const std::vector<DIRId> gone = later::replacedParts(
      run, column, DIRBase::AttributeLinkType + (second ? kSecondColumnParts : 0), link.getName(),
      link.getId(), [&](const auto& add) {
        KXRC rc;
        std::vector<std::pair<KXSTRING, DIRId>> named;
        for (DIRBase* l = links.getFirstBase(rc); l != nullptr; l = links.getNextBase(rc))
          named.emplace_back(l->getName(), l->getId());
        check(rc);
        for (auto& [name, id] : named) {
          AttributeLink row;
          check(row.retrieveId(id));
          if (!owned(row) &&
              (!second || (!hasFirstColumn(row) &&
                           !later::isFoundBefore(run, DIRBase::AttributeLinkType, id))))
            add(name, id);
        }
      });
  for (DIRId id : gone) check(AttributeLink::destroyId(id, 1));
  if (!gone.empty()) links.unload();
}

// A link given a column there before the run: the column's stored link of
// its name that belongs to no step or star schema and that the run neither
// made nor took was left by a run of the file before (one that stopped
// before the link's owner relation, or the one a restart follows, which
// went past its checkpoint); the file's link takes its place. At the
// second column, only a row without a first column.
void replaceColumnsLink(ImportRun& run, Attribute& column, AttributeLink& link,
                        Attribute::Collection side) {
  const auto& taken = run.keptWithObjects<TakenLinks>().ids;
  RelationCollectionBase& links = *column.collection(side);
  std::vector<DIRId> named;
  KXRC rc;
  for (DIRBase* l = links.getFirstBase(rc); l != nullptr; l = links.getNextBase(rc))
    if (l->getName() == link.getName() && !(l->getId() == link.getId()) &&
        taken.count(l->getId().value()) == 0 &&
        !later::isFoundBefore(run, DIRBase::AttributeLinkType, l->getId()))
      named.push_back(l->getId());
  check(rc);
  std::vector<DIRId> gone;
  for (DIRId& id : named) {
    AttributeLink row;
    check(row.retrieveId(id));
    if (!owned(row) && (side == Attribute::AttLink1ToAttr || !hasFirstColumn(row)))
      gone.push_back(id);
  }
  for (DIRId id : gone) check(AttributeLink::destroyId(id, 1));
  if (!gone.empty()) links.unload();
}

// A column there before the run loses its link of the name that a run of
// the file before left without an owner; in a restart, one the part it
// passed over defines loses only what that part did not find
// (replaceLaterLink), as the run before stored the rest of it after the
// checkpoint.
void replaceLeftLinks(KX_Link& link, Attribute& column, const Euit_ListEntry* columnEntry,
                      Attribute::Collection side) {
  ImportRun& run = link.source.run();
  auto& attributeLink = *typed<AttributeLink>(link.source.dirObj);
  if (columnEntry != nullptr && columnEntry->wasThere() &&
      (run.passingOverTo == 0 || !later::isDefinedBefore(run, column)))
    replaceColumnsLink(run, column, attributeLink, side);
  replaceLaterLink(run, column, attributeLink, side);
}

// A link's columns: a target that is not a column is refused, never linked
// as one.
void atlattr1Add(KX_Link& link) {
  auto* column =
      targetAs<Attribute>(link.source, link.target, DIRBase::AttributeType, L"ATLattr1_add");
  Euit_ListEntry* columnEntry = link.targetEntry;
  if (columnEntry != nullptr && columnEntry->objType != DIRBase::AttributeType)
    columnEntry = link.list.assocEntryOf(*columnEntry, link.target.assocSide);
  // The links of the name that the part a restart passed over linked to
  // this column hold their rows before this one takes it.
  settleColumnsLinks(link.source.run(), typed<AttributeLink>(link.source.dirObj)->getName(),
                     columnEntry);
  replaceLeftLinks(link, *column, columnEntry, Attribute::AttLink1ToAttr);
  checkLink(typed<AttributeLink>(link.source.dirObj)->setAttribute1(column));
}

// A link given its second column before its first: the row of its name
// that a run before left with that column only gives way as at the first.
void atlattr2Add(KX_Link& link) {
  auto* column =
      targetAs<Attribute>(link.source, link.target, DIRBase::AttributeType, L"ATLattr2_add");
  auto* attributeLink = typed<AttributeLink>(link.source.dirObj);
  Euit_ListEntry* columnEntry = link.targetEntry;
  if (columnEntry != nullptr && columnEntry->objType != DIRBase::AttributeType)
    columnEntry = link.list.assocEntryOf(*columnEntry, link.target.assocSide);
  // Only a column there before the run, or a restart, can hold such a row:
  // a new import does not read the link's first column for it.
  if ((columnEntry != nullptr && columnEntry->wasThere()) ||
      link.source.run().passingOverTo != 0) {
    KXRC rc;
    const bool firstGiven =
        attributeLink->collection(AttributeLink::AttLink1ToAttr)->getFirstElement(rc) != nullptr;
    check(rc);
    if (!firstGiven) replaceLeftLinks(link, *column, columnEntry, Attribute::AttLink2ToAttr);
  }
  checkLink(attributeLink->setAttribute2(column));
}

// Attribute links that their own tagsets stored before a restart and
// relations there linked to their first column: found, once that part is
// read whole, as the row of the column's links of the same name that
// belongs to no step or star schema and that no other entry took. Those of
// one name and column are found together, at the first use of one of them
// or before a link of that name takes that column after the checkpoint;
// links the rest of the file never uses cost nothing (settleColumnsLinks).
struct LinksAtRestart {
  // By the link's name and its first column's entry (whose row may be
  // found only then): the links' entries, in the file's order.
  std::map<std::pair<KXSTRING, const Euit_ListEntry*>, std::vector<Euit_ListEntry*>> byColumn;
  std::unordered_map<const Euit_ListEntry*, Euit_ListEntry*> columnOf;
  // The links that a column relation there named: none of them is bare.
  std::unordered_set<const Euit_ListEntry*> ofColumns;
  // Those given only their second column there: by entry, that column's.
  std::unordered_map<const Euit_ListEntry*, Euit_ListEntry*> secondColumnOf;
};

bool hasFirstColumn(AttributeLink& link) {
  KXRC rc;
  const bool has = link.collection(AttributeLink::AttLink1ToAttr)->getFirstElement(rc) != nullptr;
  check(rc);
  return has;
}

bool owned(AttributeLink& link) {
  for (auto c : {AttributeLink::BVToAttLink, AttributeLink::StarSchemaToAttLink}) {
    KXRC rc;
    DIRBase* owner = link.collection(c)->getFirstBase(rc);
    check(rc);
    if (owner != nullptr) return true;
  }
  return false;
}

// A bare row stores all a link's tagset gives: it is this link's when it
// holds the same.
bool sameLink(AttributeLink& row, AttributeLink& link) {
  if (row.getLinkType() != link.getLinkType() || row.getOperatorExp() != link.getOperatorExp() ||
      row.getOperatorExpValue() != link.getOperatorExpValue() ||
      row.getUseANDSep() != link.getUseANDSep() || row.getOrderNo() != link.getOrderNo() ||
      row.getShortDescription() != link.getShortDescription())
    return false;
  KXRC a, b;
  const bool same = row.getRowExpression(a) == link.getRowExpression(b) &&
                    row.getLiteral1(a) == link.getLiteral1(b) &&
                    row.getLiteral2(a) == link.getLiteral2(b);
  check(a);
  check(b);
  return same;
}

// The bare stored link of `name` (no step, star schema or column) that an
// entry of the file takes, of those no entry took (and, given `like`, that
// holds what it does): the first stored, or
// with `latest` the last (one checkpoint behind, the commit the run before
// got to stored it). Taken now. Owned where, `askOwned`, no bare one is
// left but a step or star schema holds a link of the name: one checkpoint
// behind, that commit linked it there, and the link is found through its
// owner.
// The stored links of one name that had no relation at all when the run
// first asked for that name, in id order. Rows a run of the file before
// left bare are there when this run starts, so the name's rows are walked
// once a run, not again for each link of the name (a file may give
// thousands one name). A row is asked again before it is taken: another
// program may have linked or removed it meanwhile.
struct BareLinksByName {
  struct Row {
    DIRId id;
    // Read at the first comparison with a tagset's link.
    std::unique_ptr<AttributeLink> stored;
  };
  std::unordered_map<KXSTRING, std::vector<Row>> byName;
};

std::vector<BareLinksByName::Row>& bareLinksNamed(ImportRun& run, const KXSTRING& name) {
  auto& byName = run.keptWithObjects<BareLinksByName>().byName;
  const auto known = byName.find(name);
  if (known != byName.end()) return known->second;
  std::vector<BareLinksByName::Row> rows;
  AttributeLink scan;
  KXRC rc = scan.listFirstByName(name, AttributeLink::Held::Bare);
  for (; rc.ok(); rc = scan.listNext()) rows.push_back({scan.getId(), nullptr});
  if (!DIRBase::isNotFound(rc)) check(rc);
  return byName.emplace(name, std::move(rows)).first->second;
}

std::unique_ptr<AttributeLink> storedLink(const DIRId& id) {
  auto row = std::make_unique<AttributeLink>();
  DIRId at = id;
  KXRC rc = row->retrieveId(at);
  if (DIRBase::isNotFound(rc)) return nullptr;
  check(rc);
  return row;
}

LinkRow takeBareLink(ImportRun& run, const KXSTRING& name, bool latest, DIRId& found,
                     bool askOwned, AttributeLink* like) {
  auto& taken = run.keptWithObjects<TakenLinks>().ids;
  std::vector<BareLinksByName::Row>& rows = bareLinksNamed(run, name);
  std::optional<DIRId> chosen;
  // Rows taken, removed or linked since leave the list for good.
  size_t k = latest ? rows.size() : 0;
  while (latest ? k > 0 : k < rows.size()) {
    const size_t at = latest ? k - 1 : k;
    BareLinksByName::Row& row = rows[at];
    bool gone = taken.count(row.id.value()) != 0;
    bool fits = !gone;
    if (fits && like != nullptr) {
      if (!row.stored) row.stored = storedLink(row.id);
      gone = !row.stored;
      fits = !gone && sameLink(*row.stored, *like);
    }
    if (fits) {
      AttributeLink still;
      KXRC rc = still.listFirstByName(name, AttributeLink::Held::Bare, &row.id);
      if (!DIRBase::isNotFound(rc)) check(rc);
      gone = !rc.ok();
      fits = !gone;
      // Changed since it was read: compared again at the next link.
      if (fits && like != nullptr) {
        row.stored = storedLink(row.id);
        gone = !row.stored;
        fits = !gone && sameLink(*row.stored, *like);
      }
    }
    if (fits) chosen = row.id;
    if (fits || gone) {
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
      if (fits) break;
      if (latest) --k;
      continue;
    }
    if (latest)
      --k;
    else
      ++k;
  }
  if (!chosen) {
    if (!askOwned) return LinkRow::None;
    AttributeLink scan;
    KXRC rc = scan.listFirstByName(name, AttributeLink::Held::Owned);
    if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
    return rc.ok() ? LinkRow::Owned : LinkRow::None;
  }
  found = *chosen;
  taken.insert(found.value());
  later::foundBefore(run, DIRBase::AttributeLinkType, found);
  return LinkRow::Bare;
}

// The attribute links that star schema relations stored before a restart,
// held empty to their first use: by link entry, the schema's.
struct SchemaLinksPassedOver {
  std::unordered_map<const Euit_ListEntry*, Euit_ListEntry*> schemaOf;
  euikx::LinksOfOwners linksOf;  // by schema
};

// The relation from a star schema to its link, passed over: the link is
// found at its first use through the schema (one the list holds is found
// now).
void schemaPassedOver(KX_Link& link) {
  if (link.target.isRelation || link.target.objType != DIRBase::AttributeLinkType ||
      link.targetEntry == nullptr || link.sourceEntry == nullptr)
    return;
  ImportRun& run = link.source.run();
  if (link.targetEntry->isLeftToUse()) {
    auto& links = run.keptWithObjects<SchemaLinksPassedOver>();
    links.schemaOf[link.targetEntry] = link.sourceEntry;
    const KXSTRING name = typed<AttributeLink>(link.targetEntry->dirObj)->getName();
    links.linksOf[{link.sourceEntry, name}].push_back(link.targetEntry);
    return;
  }
  link.list.held(*link.targetEntry);
  auto* schema = typed<StarSchema>(link.list.heldNow(*link.sourceEntry));
  takeOwnersLink(run, *link.targetEntry, *schema, *schema->StarSchema_TO_AttLnk);
}

// A link that the part a restart passed over stored and linked to no step,
// star schema or column there.
bool storedBare(ImportRun& run, const Euit_ListEntry& entry) {
  return run.keptWithObjects<SchemaLinksPassedOver>().schemaOf.count(&entry) == 0 &&
         run.keptWithObjects<euikx::LinksPassedOver>().stepOf.count(&entry) == 0 &&
         run.keptWithObjects<LinksAtRestart>().ofColumns.count(&entry) == 0;
}

// A link left to its first use: through its step, else its star schema.
// One that no relation there linked to a step, star schema or column was
// stored there bare: the row of its name that no other entry took
// (takeBareLink). Where only a step or star schema holds one left, its
// relation there finds it; a database without any refuses the restart.
bool findPassedOverLink(ImportRun& run, Euit_ListEntry& entry) {
  const auto& schemas = run.keptWithObjects<SchemaLinksPassedOver>().schemaOf;
  const auto noted = schemas.find(&entry);
  const bool ofStep = run.keptWithObjects<euikx::LinksPassedOver>().stepOf.count(&entry) != 0;
  if (storedBare(run, entry)) {
    auto* link = typed<AttributeLink>(entry.dirObj);
    DIRId found;
    if (link->isStored()) return true;
    const LinkRow stored = takeBareLink(run, link->getName(), false, found, true);
    if (stored == LinkRow::None) {
      // One checkpoint behind, the later commit may have tied that row to a
      // column only: it is stored again as its tagset stored it, and the
      // column's relation after the checkpoint replaces the row tied there.
      AttributeLink scan;
      const KXRC rc = scan.listFirstByName(link->getName(), AttributeLink::Held::ColumnsOnly);
      if (DIRBase::isNotFound(rc)) return false;
      check(rc);
      check(link->create(1));
      run.keptWithObjects<TakenLinks>().ids.insert(link->getId().value());
      return true;
    }
    if (stored != LinkRow::Bare) return true;
    auto row = std::make_unique<AttributeLink>();
    check(row->retrieveId(found));
    run.objects().rebind(entry, std::move(row));
    return true;
  }
  if (noted == schemas.end() && !ofStep) {
    LinksAtRestart& pending = run.keptWithObjects<LinksAtRestart>();
    const auto column = pending.columnOf.find(&entry);
    if (column != pending.columnOf.end())
      settleColumnsLinks(run, typed<AttributeLink>(entry.dirObj)->getName(), column->second);
    const auto second = pending.secondColumnOf.find(&entry);
    if (second != pending.secondColumnOf.end() && second->second != nullptr &&
        takeSecondColumnsLink(run, entry, *second->second))
      return true;
  }
  if (noted == schemas.end() || ofStep) return euikx::findPassedOverLink(run, entry);
  auto* schema = typed<StarSchema>(run.objects().heldNow(*noted->second));
  return takeOwnersLink(run, entry, *schema, *schema->StarSchema_TO_AttLnk);
}

void settleColumnsLinks(ImportRun& run, const KXSTRING& name, const Euit_ListEntry* column) {
  auto& pending = run.keptWithObjects<LinksAtRestart>().byColumn;
  const auto held = pending.find({name, column});
  if (held == pending.end()) return;
  // Taken out first: finding the column or an entry may ask for them again.
  const std::vector<Euit_ListEntry*> entries = std::move(held->second);
  pending.erase(held);
  Euit_ListEntry* columnEntry = const_cast<Euit_ListEntry*>(column);
  // The column's links of the name, read at the first entry that needs them.
  std::optional<std::vector<DIRId>> named;
  std::unordered_set<std::string> taken;
  Euit_List& list = run.objects();
  const auto& ofSteps = run.keptWithObjects<euikx::LinksPassedOver>().stepOf;
  const auto& ofSchemas = run.keptWithObjects<SchemaLinksPassedOver>().schemaOf;
  const auto& made = run.keptWithObjects<TakenLinks>().ids;
  for (Euit_ListEntry* entry : entries) {
    // A step's or star schema's link is found through its owner, at its
    // first use.
    if (entry->isLeftToUse() && (ofSteps.count(entry) != 0 || ofSchemas.count(entry) != 0))
      continue;
    auto* link = typed<AttributeLink>(list.held(*entry));
    if (link->isStored()) continue;
    DIRBase* stored = list.heldNow(*columnEntry);
    if (!typed<Attribute>(stored)->isStored()) continue;
    if (!named) {
      named.emplace();
      DIRId columnId = stored->getId();
      KXRC rc;
      std::unique_ptr<DIRBase> row(DIRBase::retrieveIdBase(columnId, DIRBase::AttributeType, rc));
      check(rc);
      RelationCollectionBase* links = typed<Attribute>(row.get())->collection(Attribute::AttLink1ToAttr);
      for (DIRBase* l = links->getFirstBase(rc); l != nullptr; l = links->getNextBase(rc))
        if (l->getName() == name) named->push_back(l->getId());
      check(rc);
    }
    for (DIRId& id : *named) {
      const std::string text = kx::toUtf8(id.toString());
      if (taken.count(text) != 0 || made.count(text) != 0) continue;
      auto row = std::make_unique<AttributeLink>();
      check(row->retrieveId(id));
      if (owned(*row)) continue;
      taken.insert(text);
      later::foundBefore(run, DIRBase::AttributeLinkType, id);
      list.rebind(*entry, std::move(row));
      break;
    }
  }
}

// The relation from a link to its first column, passed over: noted.
void linkPassedOver(KX_Link& link) {
  if (link.source.isRelation && link.sourceEntry != nullptr &&
      (link.source.relType == tagcode::kLinkColumn1 || link.source.relType == tagcode::kLinkColumn2))
    link.source.run().keptWithObjects<LinksAtRestart>().ofColumns.insert(link.sourceEntry);
  if (link.source.isRelation && link.source.relType == tagcode::kLinkColumn2 &&
      link.sourceEntry != nullptr && link.targetEntry != nullptr &&
      link.target.objType == DIRBase::AttributeType) {
    LinksAtRestart& pending = link.source.run().keptWithObjects<LinksAtRestart>();
    if (pending.columnOf.count(link.sourceEntry) == 0)
      pending.secondColumnOf[link.sourceEntry] = link.targetEntry;
    return;
  }
  if (!link.source.isRelation || link.source.relType != tagcode::kLinkColumn1 ||
      link.sourceEntry == nullptr || link.target.objType != DIRBase::AttributeType ||
      link.target.dirObj == nullptr || link.targetEntry == nullptr)
    return;
  // A column whose row is found at its first use is looked at then.
  if (!link.targetEntry->isLeftToUse() && !typed<Attribute>(link.target.dirObj)->isStored()) return;
  ImportRun& run = link.source.run();
  const KXSTRING name = typed<AttributeLink>(link.list.held(*link.sourceEntry))->getName();
  LinksAtRestart& pending = run.keptWithObjects<LinksAtRestart>();
  pending.byColumn[{name, link.targetEntry}].push_back(link.sourceEntry);
  pending.columnOf[link.sourceEntry] = link.targetEntry;
  pending.secondColumnOf.erase(link.sourceEntry);
}

// A link that the part a restart passed over gave only its second column:
// the row of its name at that column that no other entry took, one without
// a first column or owner first (the run before stopped there), else one
// the later commit went on to link (a restart one checkpoint behind).
bool takeSecondColumnsLink(ImportRun& run, Euit_ListEntry& entry, Euit_ListEntry& columnEntry) {
  auto* column = dynamic_cast<Attribute*>(run.objects().heldNow(columnEntry));
  if (column == nullptr || !column->isStored()) return false;
  const KXSTRING name = typed<AttributeLink>(entry.dirObj)->getName();
  auto& taken = run.keptWithObjects<TakenLinks>().ids;
  RelationCollectionBase& links = *column->collection(Attribute::AttLink2ToAttr);
  links.unload();
  std::optional<DIRId> alone, linked;
  KXRC rc;
  for (DIRBase* l = links.getFirstBase(rc); l != nullptr && !alone; l = links.getNextBase(rc)) {
    if (l->getName() != name || taken.count(l->getId().value()) != 0) continue;
    AttributeLink row;
    DIRId id = l->getId();
    check(row.retrieveId(id));
    if (!owned(row) && !hasFirstColumn(row))
      alone = id;
    else if (!linked)
      linked = id;
  }
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  std::optional<DIRId> found = alone ? alone : linked;
  if (!found) return false;
  taken.insert(found->value());
  later::foundBefore(run, DIRBase::AttributeLinkType, *found);
  auto row = std::make_unique<AttributeLink>();
  check(row->retrieveId(*found));
  run.objects().rebind(entry, std::move(row));
  return true;
}

// ---------------------------------------------------------------------------
// Star schemas and OLAP cubes: NAME, SHRTDESC and LONGDESC alike, the rest
// through their tables

// The star schema's own links (those of no step) go before a file defines
// the schema again: the file brings them anew, so a second import of the
// same file leaves the same rows.
void dropOwnLinks(StarSchema& schema) {
  // Walked by partner: a row whose link is gone is passed over (and told).
  RelationCollectionBase& links = *schema.StarSchema_TO_AttLnk;
  std::vector<DIRId> ids;
  KXRC rc;
  for (DIRBase* p = links.getFirstBase(rc); p != nullptr; p = links.getNextBase(rc)) {
    KXRC stepRc;
    if (static_cast<AttributeLink*>(p)->getBusinessView(stepRc) != nullptr) continue;
    check(stepRc);
    ids.push_back(p->getId());
  }
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  for (DIRId& id : ids) check(AttributeLink::destroyId(id, 1));
  if (!ids.empty()) links.unload();
}

DIRBase* schemaObtain(ImportRun& run, const Euit_ParmList& key, KXBOOL defining, KXBOOL& found) {
  auto schema = std::make_unique<StarSchema>();
  KXRC rc = schema->retrieve(keyText(key, tagkey::kName));
  StarSchema* obtained = lookedUp(std::move(schema), rc, found);
  // One that a restart passed over is found as that part left it.
  if (found && defining && !run.passingOver && !run.findingLeft) {
    replaced::noteStarSchema(run, *obtained);
    dropOwnLinks(*obtained);
  }
  return obtained;
}

void schemaSet(KX_Obj& self, DIRBase*& dirObj, const Euit_Parm& p) {
  auto* schema = typed<StarSchema>(dirObj);
  if (setDescribed(self, *schema, p)) return;
  if (const auto* row = tagprop::find(tagprop::starSchemaProperties(), p.nameRef()))
    tagprop::apply(*row, *schema, p, kSource);
}

// An own link of a star schema defined before a restart checkpoint takes
// the place of the schema's stored own link of its name that the run
// before stored after that checkpoint (LaterRows.h), as one run's
// definition of the schema drops its own links (dropOwnLinks).
void replaceLaterLink(ImportRun& run, StarSchema& schema, AttributeLink& link) {
  RelationCollectionBase& links = *schema.StarSchema_TO_AttLnk;
  const std::vector<DIRId> gone = later::replacedParts(
      run, schema, DIRBase::AttributeLinkType, link.getName(), link.getId(),
      [&](const auto& add) {
        KXRC rc;
        for (DIRBase* p = links.getFirstBase(rc); p != nullptr; p = links.getNextBase(rc)) {
          KXRC stepRc;
          if (static_cast<AttributeLink*>(p)->getBusinessView(stepRc) == nullptr)
            add(p->getName(), p->getId());
          check(stepRc);
        }
        if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
      });
  for (DIRId id : gone) check(AttributeLink::destroyId(id, 1));
  if (!gone.empty()) links.unload();
}

void schemaAddRel(KX_Link& link) {
  KX_Obj& source = link.source;
  KX_Obj& target = link.target;
  auto* schema = typed<StarSchema>(source.dirObj);
  const wchar_t* method = L"StarSchema_addRel";
  switch (target.objType) {
    case DIRBase::DataResourceType:
      // A table the schema holds already stays linked once.
      checkLink(schema->addDataResource(
          targetAs<DataResource>(source, target, DIRBase::DataResourceType, method)));
      break;
    case DIRBase::AttributeLinkType: {
      auto* attributeLink = targetAs<AttributeLink>(source, target, DIRBase::AttributeLinkType, method);
      euikx::findLinksGivenBefore(link.list,
                                  source.run().keptWithObjects<SchemaLinksPassedOver>().linksOf,
                                  link.sourceEntry, attributeLink->getName());
      // One that a restart passed over, which the schema's later commit
      // linked already (see findPassedOverLink), is the schema's of its
      // name.
      if (!attributeLink->isStored() && link.targetEntry != nullptr &&
          source.run().passingOverTo != 0 &&
          takeOwnersLink(source.run(), *link.targetEntry, *schema, *schema->StarSchema_TO_AttLnk)) {
        attributeLink = typed<AttributeLink>(link.targetEntry->dirObj);
        target.dirObj = attributeLink;
      }
      replaceLaterLink(source.run(), *schema, *attributeLink);
      // A restart may have taken a row that the schema holds already.
      if (attributeLink->isStored())
        checkLink(schema->addAttributeLink(attributeLink));
      else
        check(schema->addAttributeLink(attributeLink));
      break;
    }
    default:
      throw kx_wrong_target(source, target, method);
  }
}

DIRBase* cubeObtain(ImportRun&, const Euit_ParmList& key, KXBOOL, KXBOOL& found) {
  auto cube = std::make_unique<OLAPCube>();
  KXRC rc = cube->retrieve(keyText(key, tagkey::kName));
  return lookedUp(std::move(cube), rc, found);
}

void cubeSet(KX_Obj& self, DIRBase*& dirObj, const Euit_Parm& p) {
  auto* cube = typed<OLAPCube>(dirObj);
  if (setDescribed(self, *cube, p)) return;
  if (const auto* row = tagprop::find(tagprop::olapCubeProperties(), p.nameRef()))
    tagprop::apply(*row, *cube, p, kSource);
}

void cubeAddRel(KX_Link& link) {
  auto* step = targetAs<BusinessView>(link.source, link.target, DIRBase::BusinessViewType,
                                      L"OLAPCube_addRel");
  checkLink(step->insertOLAPCube(typed<OLAPCube>(link.source.dirObj)));
}

// ---------------------------------------------------------------------------
// Correlation names

void correlationSet(KX_Obj&, DIRBase*& dirObj, const Euit_Parm& p) {
  auto* correlation = typed<DRCorrelation>(dirObj);
  if (const auto* row = tagprop::find(tagprop::correlationProperties(), p.nameRef()))
    tagprop::apply(*row, *correlation, p, kSource);
}

// A correlation of a step defined before a restart checkpoint takes the
// place of the stored one of its name that the run before stored after
// that checkpoint (LaterRows.h).
void replaceLaterCorrelation(ImportRun& run, BusinessView& step, DRCorrelation& correlation) {
  const std::vector<DIRId> gone = later::replacedParts(
      run, step, DIRBase::DRCorrelationType, correlation.getCorrelationName(), correlation.getId(),
      [&](const auto& add) {
        DRCorrelation listed;
        KXRC rc;
        for (rc = listed.listFirstByBV(&step); rc.ok(); rc = listed.listNext())
          add(listed.getCorrelationName(), listed.getId());
        if (!DIRBase::isNotFound(rc)) throw rc;
      });
  for (DIRId id : gone) check(DRCorrelation::destroyId(id, 1));
  if (!gone.empty()) step.collection(BusinessView::BVToCorrelation)->unload();
}

// The same for a table defined before the checkpoint: the stored one of
// its name that no step holds (the run before stopped before the file's
// relation to the step; the table's names may be shared between steps).
void replaceLaterCorrelation(ImportRun& run, DataResource& table, DRCorrelation& correlation) {
  RelationCollectionBase& held = *table.collection(DataResource::DRToCorrelation);
  const std::vector<DIRId> gone = later::replacedParts(
      run, table, DIRBase::DRCorrelationType, correlation.getCorrelationName(), correlation.getId(),
      [&](const auto& add) {
        KXRC rc;
        for (DIRBase* c = held.getFirstBase(rc); c != nullptr; c = held.getNextBase(rc)) {
          KXRC stepRc;
          RelationElement* step =
              typed<DRCorrelation>(c)->collection(DRCorrelation::BVToCorrelation)->getFirstElement(stepRc);
          if (!stepRc.ok() && !DIRBase::isNotFound(stepRc)) throw stepRc;
          if (step == nullptr) add(typed<DRCorrelation>(c)->getCorrelationName(), c->getId());
        }
        if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
      });
  for (DIRId id : gone) check(DRCorrelation::destroyId(id, 1));
  if (!gone.empty()) held.unload();
}

// Correlation rows without a step or a table that entries of the file took
// (by id), the rows the run stored itself, and of those a restart stored:
// by id, the transaction it stored each in, until the correlation's first
// relation.
struct BareCorrelations {
  std::unordered_set<std::string> taken;
  std::unordered_set<std::string> stored;
  std::unordered_map<std::string, size_t> unlinked;
};

bool takeBareCorrelation(ImportRun& run, const KXSTRING& name, DIRId& found);

// A correlation's tagset stores it at once, with neither step nor table:
// such a row of a run before a restart may be one the file gives again. A
// run from the file's start over the rows of a run of it that stopped takes
// the bare row of its name that run stored (a correlation holds only its
// name). The rows the run makes are its own.
void correlationStore(KX_Obj& self, DIRBase*& dirObj, KXBOOL isNew) {
  ImportRun& run = self.run();
  if (isNew && run.passingOverTo == 0 && !run.passingOver) {
    Euit_ListEntry* entry = run.objects().find(DIRBase::DRCorrelationType, self.keys());
    DIRId found;
    if (entry != nullptr &&
        takeBareCorrelation(run, typed<DRCorrelation>(dirObj)->getCorrelationName(), found)) {
      auto row = std::make_unique<DRCorrelation>();
      check(row->retrieveId(found));
      dirObj = row.get();
      run.objects().rebind(*entry, std::move(row));
      return;
    }
  }
  storeObject<DRCorrelation>(self, dirObj, isNew);
  if (run.passingOver || !isNew) return;
  BareCorrelations& bare = run.kept<BareCorrelations>();
  const std::string id = kx::toUtf8(dirObj->getId().toString());
  bare.stored.insert(id);
  if (run.passingOverTo != 0) bare.unlinked.emplace(id, run.objects().transaction());
}

// A correlation related to a table that was there before the run: the
// table's stored correlation of its name that no step holds and that the
// run neither made nor took was left by a run of the file before (one
// stopped before the relation to the step, a file that gives none, or the
// run a restart follows, which went past its checkpoint): the file's takes
// its place, as a step given again replaces its correlations.
void replaceTablesCorrelation(ImportRun& run, DataResource& table, DRCorrelation& correlation) {
  const BareCorrelations& bare = run.kept<BareCorrelations>();
  RelationCollectionBase& held = *table.collection(DataResource::DRToCorrelation);
  std::vector<DIRId> gone;
  KXRC rc;
  for (DIRBase* c = held.getFirstBase(rc); c != nullptr; c = held.getNextBase(rc)) {
    const std::string id = kx::toUtf8(c->getId().toString());
    if (c->getId() == correlation.getId() || bare.stored.count(id) != 0 ||
        bare.taken.count(id) != 0 ||
        later::isFoundBefore(run, DIRBase::DRCorrelationType, c->getId()) ||
        typed<DRCorrelation>(c)->getCorrelationName() != correlation.getCorrelationName())
      continue;
    KXRC stepRc;
    RelationElement* step =
        typed<DRCorrelation>(c)->collection(DRCorrelation::BVToCorrelation)->getFirstElement(stepRc);
    if (!stepRc.ok() && !DIRBase::isNotFound(stepRc)) throw stepRc;
    if (step == nullptr) gone.push_back(c->getId());
  }
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  for (DIRId id : gone) check(DRCorrelation::destroyId(id, 1));
  if (!gone.empty()) held.unload();
}

// The stored row of `name` with neither step nor table that no entry of
// the file took and the run did not store itself; false where there is
// none. The row found is taken.
// The stored correlations of one name that had neither step nor table when
// the run first asked for that name, in id order: walked once a run, as
// the bare links of a name are (BareLinksByName), each asked again before
// it is taken.
struct BareCorrelationsByName {
  std::unordered_map<KXSTRING, std::deque<DIRId>> byName;
};

bool takeBareCorrelation(ImportRun& run, const KXSTRING& name, DIRId& found) {
  BareCorrelations& bare = run.kept<BareCorrelations>();
  auto& byName = run.keptWithObjects<BareCorrelationsByName>().byName;
  auto known = byName.find(name);
  if (known == byName.end()) {
    std::deque<DIRId> rows;
    DRCorrelation scan;
    KXRC rc = scan.listFirstBareByName(name);
    for (; rc.ok(); rc = scan.listNext()) rows.push_back(scan.getId());
    if (!DIRBase::isNotFound(rc)) check(rc);
    known = byName.emplace(name, std::move(rows)).first;
  }
  // Rows taken, stored by the run, removed or related since leave the list
  // for good.
  std::deque<DIRId>& rows = known->second;
  while (!rows.empty()) {
    const DIRId row = rows.front();
    rows.pop_front();
    const std::string id = kx::toUtf8(row.toString());
    if (bare.taken.count(id) != 0 || bare.stored.count(id) != 0) continue;
    DRCorrelation still;
    KXRC rc = still.listFirstBareByName(name, &row);
    if (DIRBase::isNotFound(rc)) continue;
    check(rc);
    found = row;
    bare.taken.insert(id);
    return true;
  }
  return false;
}

// A correlation that a restart stored in an earlier transaction than its
// first relation: the run before may have committed past the restart
// checkpoint and stored it there already, bare. Its entry takes that row,
// the new one goes.
void takeLaterBareRow(KX_Link& link, DRCorrelation*& correlation) {
  ImportRun& run = link.source.run();
  if (run.passingOverTo == 0 || link.sourceEntry == nullptr) return;
  BareCorrelations& bare = run.kept<BareCorrelations>();
  const auto unlinked = bare.unlinked.find(kx::toUtf8(correlation->getId().toString()));
  if (unlinked == bare.unlinked.end()) return;
  const bool earlier = unlinked->second != run.objects().transaction();
  bare.unlinked.erase(unlinked);
  if (!earlier) return;
  // One that a column map's relation reached already keeps its own row.
  RelationCollectionBase& maps = *correlation->collection(DRCorrelation::MapToCorrelation);
  maps.unload();
  KXRC rc;
  const RelationElement* map = maps.getFirstElement(rc);
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  DIRId found;
  if (map != nullptr || !takeBareCorrelation(run, correlation->getCorrelationName(), found)) return;
  auto row = std::make_unique<DRCorrelation>();
  check(row->retrieveId(found));
  DIRId fresh = correlation->getId();
  check(DRCorrelation::destroyId(fresh, 1));
  correlation = row.get();
  link.source.dirObj = row.get();
  link.list.rebind(*link.sourceEntry, std::move(row));
}

void findPassedOverOf(KX_Link& link);

void correlationAddRel(KX_Link& link) {
  KX_Obj& source = link.source;
  KX_Obj& target = link.target;
  auto* correlation = typed<DRCorrelation>(source.dirObj);
  const wchar_t* method = L"Correlnm_addRel";
  takeLaterBareRow(link, correlation);
  // The owner's correlations passed over take their rows first: a row of
  // theirs is never one the run before stored after the checkpoint.
  findPassedOverOf(link);
  switch (target.objType) {
    case DIRBase::BusinessViewType: {
      auto* step = targetAs<BusinessView>(source, target, DIRBase::BusinessViewType, method);
      replaceLaterCorrelation(source.run(), *step, *correlation);
      checkLink(correlation->setBusinessViewRel(step));
      break;
    }
    case DIRBase::DataResourceType: {
      auto* table = targetAs<DataResource>(source, target, DIRBase::DataResourceType, method);
      // In a restart, a table the part it passed over defines loses only
      // what that part did not find (replaceLaterCorrelation).
      ImportRun& run = source.run();
      if (link.targetEntry != nullptr && link.targetEntry->wasThere() &&
          (run.passingOverTo == 0 || !later::isDefinedBefore(run, *table)))
        replaceTablesCorrelation(run, *table, *correlation);
      replaceLaterCorrelation(source.run(), *table, *correlation);
      checkLink(correlation->setDataResourceRel(table));
      break;
    }
    default:
      throw kx_wrong_target(source, target, method);
  }
  // The relation may have made the step's multi-table flag anew.
  KXRC rc;
  RelationElement* step = correlation->collection(DRCorrelation::BVToCorrelation)->getFirstElement(rc);
  check(rc);
  if (step != nullptr)
    kx_keep_given_multi_table_flag(source.run(), step->getId(),
                                   dynamic_cast<BusinessView*>(step->getHeldValue()));
}

// The correlations of steps and tables that relations stored before a
// restart: read once per owner in a transaction, by name; an owner's row is
// taken by one entry (the owner's ids taken are kept for the run).
struct StoredCorrelations {
  std::unordered_map<std::string, std::multimap<KXSTRING, DIRId>> byOwner;
};
struct TakenCorrelations {
  std::unordered_set<std::string> ids;
};

// The correlations that their own tagsets stored before a restart and
// relations there linked to a step or table, held empty to their first
// use: by entry, the step's and the table's.
struct CorrelationsPassedOver {
  std::unordered_map<const Euit_ListEntry*, Euit_ListEntry*> stepOf;
  std::unordered_map<const Euit_ListEntry*, Euit_ListEntry*> tableOf;
  // By the step's or table's entry, the correlations left so.
  std::unordered_map<const Euit_ListEntry*, std::vector<Euit_ListEntry*>> ofOwner;
};

// The correlation's entry (holding its object) takes the row of its name
// among the correlations of `owner` (a step or table, held by `ownerEntry`
// where the list has it; null: found through that entry); false where the
// owner holds none.
bool takeOwnersCorrelation(ImportRun& run, Euit_ListEntry& entry, DIRBase* owner,
                           Euit_ListEntry* ownerEntry, bool ofStep) {
  Euit_List& list = run.objects();
  auto* correlation = typed<DRCorrelation>(entry.dirObj);
  if (ownerEntry != nullptr && (owner == nullptr || ownerEntry->isLeftToUse()))
    owner = list.heldNow(*ownerEntry);
  RelationCollectionBase* held = nullptr;
  if (ofStep) {
    auto* step = typed<BusinessView>(owner);
    if (step->isStored()) held = step->collection(BusinessView::BVToCorrelation);
  } else {
    auto* table = typed<DataResource>(owner);
    if (table->isStored()) held = table->collection(DataResource::DRToCorrelation);
  }
  if (held == nullptr) return false;
  auto& byOwner = run.keptInTransaction<StoredCorrelations>().byOwner;
  auto& taken = run.keptWithObjects<TakenCorrelations>().ids;
  const std::string ownerKey = kx::toUtf8(owner->getId().toString());
  auto [it, first] = byOwner.try_emplace(ownerKey);
  KXRC rc;
  if (first) {
    // As the owner holds them now, not as an earlier transaction read them.
    held->unload();
    for (DIRBase* c = held->getFirstBase(rc); c != nullptr; c = held->getNextBase(rc))
      if (taken.count(ownerKey + ' ' + c->getId().value()) == 0)
        it->second.emplace(typed<DRCorrelation>(c)->getCorrelationName(), c->getId());
    check(rc);
  }
  auto found = it->second.find(correlation->getCorrelationName());
  if (found == it->second.end()) return false;
  DIRId id = found->second;
  it->second.erase(found);
  taken.insert(ownerKey + ' ' + id.value());
  later::foundBefore(run, DIRBase::DRCorrelationType, id);
  if (correlation->isStored() && correlation->getId() == id) return true;
  auto row = std::make_unique<DRCorrelation>();
  check(row->retrieveId(id));
  list.rebind(entry, std::move(row));
  return true;
}

// A correlation that its own tagset stored before a restart: the row of its
// name among those of the step or table that a relation linked it to there.
// A step's correlations have names of their own; a table's may share one
// between steps, so the step's row holds over the table's.
void correlationPassedOver(KX_Link& link) {
  if (link.sourceEntry == nullptr || link.target.dirObj == nullptr) return;
  const bool ofStep = link.target.objType == DIRBase::BusinessViewType;
  if (!ofStep && link.target.objType != DIRBase::DataResourceType) return;
  // Found at its first use, through its step or else its table.
  if (link.sourceEntry->isLeftToUse() && link.targetEntry != nullptr) {
    auto& owners = link.source.run().keptWithObjects<CorrelationsPassedOver>();
    (ofStep ? owners.stepOf : owners.tableOf)[link.sourceEntry] = link.targetEntry;
    owners.ofOwner[link.targetEntry].push_back(link.sourceEntry);
    return;
  }
  auto* correlation = typed<DRCorrelation>(link.list.held(*link.sourceEntry));
  if (correlation->isStored() && !ofStep) return;
  takeOwnersCorrelation(link.source.run(), *link.sourceEntry, link.target.dirObj, link.targetEntry,
                        ofStep);
}

bool findPassedOverCorrelation(ImportRun& run, Euit_ListEntry& entry) {
  const auto& owners = run.keptWithObjects<CorrelationsPassedOver>();
  auto step = owners.stepOf.find(&entry);
  if (step != owners.stepOf.end())
    return takeOwnersCorrelation(run, entry, nullptr, step->second, true);
  auto table = owners.tableOf.find(&entry);
  if (table != owners.tableOf.end())
    return takeOwnersCorrelation(run, entry, nullptr, table->second, false);
  // No relation there stored it: the empty object holds what the file gave,
  // unless that part stored it (bare, its relations all after it).
  if (entry.state != Euit_ListEntry::Stored) return true;
  DIRId found;
  auto* given = typed<DRCorrelation>(entry.dirObj);
  if (!takeBareCorrelation(run, given->getCorrelationName(), found)) {
    // One checkpoint behind, the later commit may have linked that row: it
    // is stored again as its tagset stored it, and the step's or table's
    // relation after the checkpoint replaces the row linked there, as for
    // a correlation whose tagset follows the checkpoint.
    DRCorrelation scan;
    const KXRC rc = scan.listFirstHeldByName(given->getCorrelationName());
    if (DIRBase::isNotFound(rc)) return false;
    check(rc);
    if (given->isStored()) return true;
    insertOrUpdate(*given, 1);
    run.kept<BareCorrelations>().stored.insert(kx::toUtf8(given->getId().toString()));
    return true;
  }
  later::foundBefore(run, DIRBase::DRCorrelationType, found);
  auto row = std::make_unique<DRCorrelation>();
  check(row->retrieveId(found));
  run.objects().rebind(entry, std::move(row));
  return true;
}

void findPassedOverOf(KX_Link& link) {
  if (link.targetEntry == nullptr) return;
  auto& owners = link.source.run().keptWithObjects<CorrelationsPassedOver>().ofOwner;
  const auto left = owners.find(link.targetEntry);
  if (left == owners.end()) return;
  const std::vector<Euit_ListEntry*> entries = std::move(left->second);
  owners.erase(left);
  for (Euit_ListEntry* e : entries) link.list.heldNow(*e);
}

}  // namespace

namespace impbld {

bool takeStepsLinkOnItsColumn(ImportRun& run, Euit_ListEntry& entry, BusinessView& step) {
  auto* link = typed<AttributeLink>(entry.dirObj);
  if (link->isStored() || !step.isStored()) return false;
  const LinksAtRestart& pending = run.keptWithObjects<LinksAtRestart>();
  Euit_ListEntry* columnEntry = nullptr;
  AttributeLink::Collection side = AttributeLink::AttLink1ToAttr;
  const auto first = pending.columnOf.find(&entry);
  const auto second = pending.secondColumnOf.find(&entry);
  if (first != pending.columnOf.end()) {
    columnEntry = first->second;
  } else if (second != pending.secondColumnOf.end()) {
    columnEntry = second->second;
    side = AttributeLink::AttLink2ToAttr;
  }
  if (columnEntry == nullptr) return false;
  auto* column = dynamic_cast<Attribute*>(run.objects().heldNow(*columnEntry));
  if (column == nullptr || !column->isStored()) return false;
  auto& taken = run.keptWithObjects<TakenLinks>().ids;
  RelationCollectionBase& links = *step.collection(BusinessView::BVToAttLink);
  links.unload();
  std::optional<DIRId> chosen;
  KXRC rc;
  for (DIRBase* l = links.getFirstBase(rc); l != nullptr && !chosen; l = links.getNextBase(rc)) {
    if (l->getName() != link->getName() || taken.count(l->getId().value()) != 0) continue;
    KXRC onRc;
    const DIRBase* on = typed<AttributeLink>(l)->collection(side)->getFirstBase(onRc);
    if (!onRc.ok() && !DIRBase::isNotFound(onRc)) throw onRc;
    if (on != nullptr && on->getId() == column->getId()) chosen = l->getId();
  }
  if (!rc.ok() && !DIRBase::isNotFound(rc)) throw rc;
  if (!chosen) return false;
  taken.insert(chosen->value());
  auto row = std::make_unique<AttributeLink>();
  check(row->retrieveId(*chosen));
  later::foundBefore(run, DIRBase::AttributeLinkType, *chosen);
  run.objects().rebind(entry, std::move(row));
  return true;
}

}  // namespace impbld

KX_TypeBuilder attribute_link_builder() {
  KX_TypeBuilder b(DIRBase::AttributeLinkType, &alwaysNew<AttributeLink>);
  b.described = KX_Described::None;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::attributeLinkProperties(), n) != nullptr; };
  b.referenceNeedsDefinition = 1;
  b.set = &linkSet;
  b.key = &tagkey::keyParm<tagcode::kAttributeLink>;
  b.store = &linkStore;
  b.passedOver = &linkPassedOver;
  b.storedByValidate = 1;
  // A restart finds a step's or star schema's link it passed over at its
  // first use, through its owner.
  b.blank = []() -> DIRBase* { return new AttributeLink(); };
  b.findLeft = &findPassedOverLink;
  b.missingRefuses = 1;
  return b;
}

KX_RelationBuilder atlattr1_builder() {
  KX_RelationBuilder b(tagcode::kLinkColumn1, DIRBase::AttributeLinkType, &atlattr1Add);
  b.objType = DIRBase::NoType;
  return b;
}

KX_RelationBuilder atlattr2_builder() {
  KX_RelationBuilder b(tagcode::kLinkColumn2, DIRBase::AttributeLinkType, &atlattr2Add);
  b.objType = DIRBase::NoType;
  return b;
}

KX_TypeBuilder star_schema_builder() {
  KX_TypeBuilder b(DIRBase::StarSchemaType, &schemaObtain);
  b.foundByKey = 1;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::starSchemaProperties(), n) != nullptr; };
  b.set = &schemaSet;
  b.key = &tagkey::keyParm<tagcode::kStarSchema>;
  b.store = &storeObject<StarSchema>;
  b.addRel = &schemaAddRel;
  b.passedOver = &schemaPassedOver;
  b.storedByValidate = 1;
  // A restart finds a star schema it passed over at its first use.
  b.blank = []() -> DIRBase* { return new StarSchema(); };
  return b;
}

KX_TypeBuilder olap_cube_builder() {
  KX_TypeBuilder b(DIRBase::OLAPCubeType, &cubeObtain);
  b.foundByKey = 1;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::olapCubeProperties(), n) != nullptr; };
  b.set = &cubeSet;
  b.key = &tagkey::keyParm<tagcode::kOlapCube>;
  b.store = &storeObject<OLAPCube>;
  b.addRel = &cubeAddRel;
  b.storedByValidate = 1;
  // A restart finds a cube it passed over at its first use.
  b.blank = []() -> DIRBase* { return new OLAPCube(); };
  return b;
}

KX_TypeBuilder correlation_builder() {
  KX_TypeBuilder b(DIRBase::DRCorrelationType, &alwaysNew<DRCorrelation>);
  b.described = KX_Described::None;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::correlationProperties(), n) != nullptr; };
  b.referenceNeedsDefinition = 1;
  b.set = &correlationSet;
  b.key = &tagkey::keyParm<tagcode::kCorrelation>;
  b.store = &correlationStore;
  b.addRel = &correlationAddRel;
  b.passedOver = &correlationPassedOver;
  b.storedByValidate = 1;
  // A restart finds a correlation it passed over at its first use, through
  // its step or table.
  b.blank = []() -> DIRBase* { return new DRCorrelation(); };
  b.findLeft = &findPassedOverCorrelation;
  b.missingRefuses = 1;
  return b;
}
