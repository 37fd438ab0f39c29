// Import builders of step aliases and schedules. Neither is stored by its
// own tagset: the relation from its step (or, for a schedule, from its
// process) stores it.
#include "tagimport/ScheduleBuilders.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/steps/DDDPALIA.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPBVSH.h"
#include "metadata/steps/DDDPPROC.h"
#include "tagimport/EUITLIST.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/BuilderTable.h"
#include "tagimport/ImportRun.h"
#include "tag/KeyTable.h"
#include "tag/StepProperties.h"

using namespace impbld;

namespace {

// ---------------------------------------------------------------------------
// Step aliases: always new; a relation may name only one the file defined.

void aliasSet(KX_Obj& self, DIRBase*& obj, const Euit_Parm& p) {
  (void)setDescribed(self, *typed<BVAlias>(obj), p);
}

// ---------------------------------------------------------------------------
// Schedules: always new, keyed by NAME, SCHTYPE and SCHTIME. A relation to a
// key that no block defined is refused rather than storing an empty one.

// The rest through the schedule's table (StepProperties.h), whose rows say why
// their order matters.
void scheduleSet(KX_Obj& self, DIRBase*& obj, const Euit_Parm& p) {
  auto* s = typed<BVSchedule>(obj);
  if (setDescribed(self, *s, p)) {
  } else if (const auto* row = tagprop::find(tagprop::scheduleProperties(), p.nameRef())) {
    tagprop::apply(*row, *s, p, kSource);
  }
}

// ---------------------------------------------------------------------------
// Replacing an owner's schedules once per run

// An owner as the run knows it: its list entry and the objects that entry
// took. A step let go at a commit and read again is the same owner; one
// obtained again as its definer is not, nor is one without an entry.
struct Owner {
  const void* at = nullptr;
  size_t taken = 0;
  bool operator==(const Owner& o) const { return at == o.at && taken == o.taken; }
};

Owner ownerOf(KX_Obj& owner) {
  const Euit_ListEntry* e = owner.run().objects().find(owner.listType(), owner.keys());
  if (e == nullptr) return Owner{};
  return Owner{e, e->objectsTaken()};
}

// What the run knows of the schedules it stored, kept with the list's
// objects (ImportRun::keptWithObjects).
struct ScheduleNotes {
  // Owners whose stored schedules this run has replaced, by where they are
  // noted; a note holds while the owner stays the same.
  std::unordered_map<const void*, size_t> replacedOwners;
  // Which owner stored each schedule object of the file.
  std::unordered_map<const BVSchedule*, Owner> storedFor;
  // Copies of schedules that a second owner names by the same key; they
  // live as long as the list's objects that hold them.
  std::deque<std::unique_ptr<BVSchedule>> copies;
  // Per owner, how many schedules of each kind and start a restart passed
  // over, until the owner's first schedule after the checkpoint.
  std::unordered_map<const void*, std::map<std::string, size_t>> passed;
};

// A schedule's name, kind and start: what tells two of one owner apart.
std::string startOf(const BVSchedule& s) {
  return kx::toUtf8(s.getName()) + "|" + std::to_string(s.getSchedType()) + "|" +
         std::to_string(s.getYear()) + "-" + std::to_string(s.getMonthOfYear()) + "-" +
         std::to_string(s.getDayOfMonth()) + " " + std::to_string(s.getHour()) + ":" +
         std::to_string(s.getMinute()) + ":" + std::to_string(s.getSecond());
}

// An owner whose schedules a restart passed over holds those, and also the
// ones a later commit of the run before stored (one checkpoint behind): the
// latter go, as the file gives them again, rather than stand twice.
void dropLaterSchedules(ScheduleNotes& notes, const void* at, RelationCollectionBase& schedules) {
  auto owner = notes.passed.find(at);
  if (owner == notes.passed.end()) return;
  std::map<std::string, size_t> kept = std::move(owner->second);
  notes.passed.erase(owner);
  KXRC rc;
  std::vector<DIRId> later;
  for (DIRBase* s = schedules.getFirstBase(rc); s != nullptr; s = schedules.getNextBase(rc)) {
    size_t& left = kept[startOf(*typed<BVSchedule>(s))];
    if (left > 0)
      --left;
    else
      later.push_back(s->getId());
  }
  check(rc);
  for (DIRId& id : later) {
    std::unique_ptr<DIRBase> row(DIRBase::retrieveIdBase(id, DIRBase::BVScheduleType, rc));
    check(rc);
    check(schedules.destroyDB(row.get()));
    check(BVSchedule::destroyId(id, 1));
  }
}

// Deletes the schedules of the owner's collection with their relationship
// rows and long descriptions, then the owner's own rows of the relation.
void deleteSchedules(DIRBase& owner, RelationCollectionBase& schedules) {
  KXRC rc;
  std::vector<DIRId> ids;
  for (RelationElement* e = schedules.getFirstElement(rc); e != nullptr;
       e = schedules.getNextElement(rc))
    ids.push_back(e->getId());
  check(rc);
  if (ids.empty()) return;
  for (DIRId& id : ids) check(BVSchedule::destroyId(id, 1));
  DIRId ownerId = owner.getId();
  check(schedules.destroyDBAll(ownerId));
}

void replaceOnce(KX_Obj& owner, RelationCollectionBase& schedules) {
  auto& notes = owner.run().keptWithObjects<ScheduleNotes>().replacedOwners;
  const Owner self = ownerOf(owner);
  auto it = notes.find(self.at);
  if (self.at != nullptr && it != notes.end() && it->second == self.taken) return;
  deleteSchedules(*owner.dirObj, schedules);
  notes[self.at] = self.taken;
}

// A new schedule with the values of `from`; they passed the setters once,
// so the setters' answers are not consulted again.
BVSchedule* copyOf(ScheduleNotes& notes, const BVSchedule& from) {
  auto s = std::make_unique<BVSchedule>();
  check(s->setName(from.getName()));
  check(s->setShortDescription(from.getShortDescription()));
  (void)s->setSchedType(from.getSchedType());
  (void)s->setSecond(from.getSecond());
  (void)s->setMinute(from.getMinute());
  (void)s->setHour(from.getHour());
  (void)s->setDayOfWeek(from.getDayOfWeek());
  (void)s->setDayOfMonth(from.getDayOfMonth());
  (void)s->setMonthOfYear(from.getMonthOfYear());
  (void)s->setYear(from.getYear());
  (void)s->setFrequencyType(from.getFrequencyType());
  (void)s->setDatesInMonth(from.getDatesInMonth());
  (void)s->setDaysInMonth(from.getDaysInMonth());
  (void)s->setEndDateDay(from.getEndDateDay());
  (void)s->setEndDateMonth(from.getEndDateMonth());
  (void)s->setEndDateYear(from.getEndDateYear());
  notes.copies.push_back(std::move(s));
  return notes.copies.back().get();
}

}  // namespace

void kx_schedule_relation(KX_Obj& owner, KX_Obj& target, const wchar_t* method) {
  auto* schedule = targetAs<BVSchedule>(owner, target, DIRBase::BVScheduleType, method);
  auto* step = dynamic_cast<BusinessView*>(owner.dirObj);
  auto* process = step == nullptr ? dynamic_cast<Process*>(owner.dirObj) : nullptr;
  if (step == nullptr && process == nullptr) throw kx_wrong_target(owner, target, method);

  ScheduleNotes& notes = owner.run().keptWithObjects<ScheduleNotes>();
  auto named = notes.storedFor.find(schedule);
  const Owner self = ownerOf(owner);
  if (named != notes.storedFor.end() && self.at != nullptr && named->second == self)
    return;  // named twice
  BVSchedule* stored = schedule->isStored() ? copyOf(notes, *schedule) : schedule;
  RelationCollectionBase* schedules = step != nullptr
                                          ? step->collection(BusinessView::BVToSchedule)
                                          : process->collection(Process::ProcessToSchedule);
  dropLaterSchedules(notes, self.at, *schedules);
  replaceOnce(owner, *schedules);
  check(step != nullptr ? step->createBVSchedule(stored) : process->createBVSchedule(stored));
  if (stored == schedule) notes.storedFor[schedule] = self;

  Euit_List& list = owner.run().objects();
  if (list.state(target.listType(), target.keys()) == Euit_ListEntry::New)
    list.setCreatedFlag(target.listType(), target.keys());
}

void kx_schedule_passed_over(KX_Obj& owner, KX_Obj& target) {
  if (target.dirObj == nullptr || target.objType != DIRBase::BVScheduleType) return;
  ScheduleNotes& notes = owner.run().keptWithObjects<ScheduleNotes>();
  const Owner self = ownerOf(owner);
  notes.replacedOwners[self.at] = self.taken;
  notes.storedFor[typed<BVSchedule>(target.dirObj)] = self;
  ++notes.passed[self.at][startOf(*typed<BVSchedule>(target.dirObj))];
}

KX_TypeBuilder alias_builder() {
  KX_TypeBuilder b(DIRBase::BVAliasType, &alwaysNew<BVAlias>);
  b.described = KX_Described::NameShort;
  b.referenceNeedsDefinition = 1;
  b.set = &aliasSet;
  b.key = &tagkey::keyParm<tagcode::kAlias>;
  return b;
}

KX_TypeBuilder schedule_builder() {
  KX_TypeBuilder b(DIRBase::BVScheduleType, &alwaysNew<BVSchedule>);
  b.described = KX_Described::Name;
  b.property = [](const KXSTRING& n) { return tagprop::find(tagprop::scheduleProperties(), n) != nullptr; };
  b.referenceNeedsDefinition = 1;
  b.set = &scheduleSet;
  b.key = &tagkey::keyParm<tagcode::kSchedule>;
  return b;
}
