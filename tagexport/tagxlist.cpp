#include "tagexport/tagxlist.h"

#include <algorithm>
#include <map>
#include <utility>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/programs/DDDPAGST.h"
#include "metadata/programs/DDDPBUDP.h"
#include "metadata/programs/DDDPSECU.h"
#include "metadata/programs/DDDPUSER.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/steps/DDDPBVSH.h"

const KXSTRING kTagDefaultName = L"-99999";

namespace {

const KXSTRING kSource = L"tagxlist";

KXSTRING quoted(KXSTRING text) { return quote_parens(text); }

KXRC listError(KXINT code, const KXSTRING& method, const KXSTRING& token = KXSTRING()) {
  KXRC rc;
  set_import_error(rc, code, kSource, method);
  rc.tokens[0] = token;
  return rc;
}

std::map<KXINT, TagX_Obj::KeyRule>& keyRules() {
  static std::map<KXINT, TagX_Obj::KeyRule> rules;
  return rules;
}

// Two digits for month, day, hour, minute and second.
KXSTRING twoDigits(KXINT v) {
  KXSTRING t = kx::toWString(v);
  return t.size() == 1 ? L"0" + t : t;
}

void appendTableKey(DataResource& table, Euit_ParmList& out) {
  KXRC rc;
  InformationResource* ir = table.getInformationResource(rc);
  if (!rc.ok()) throw rc;
  // A table that lost its database cannot be found again by the import.
  if (ir == nullptr) throw listError(13110, L"TagX_Obj::TagX_Obj", table.getName());
  // The schema and the table name as stored, each on its own: joined and
  // split again at a point they would not come back as they were.
  out.append(L"DBNAME", quoted(ir->getName()));
  out.append(L"OWNER", quoted(table.getSchemaName()));
  out.append(L"TABLES", quoted(table.getTableName()));
}

// NAME is what the schedule's block says: its own name, or its owner's
// when it has none; the import matches block and relations by it. Two
// owners' schedules may agree in name, kind and start: the schedule's id
// tells them apart.
void appendScheduleKey(BVSchedule& s, Euit_ParmList& out) {
  KXSTRING owner = s.getName();
  if (owner.empty()) {
    KXRC rc;
    DIRBase* step = s.collection(BVSchedule::BVToSchedule)->getFirstBase(rc);
    if (!rc.ok()) throw rc;
    if (step != nullptr) {
      owner = step->getName();
    } else {
      DIRBase* process = s.collection(BVSchedule::ProcessToBVSchedule)->getFirstBase(rc);
      if (!rc.ok()) throw rc;
      if (process != nullptr) owner = process->getName();
    }
  }
  out.append(L"NAME", quoted(owner));
  out.append(L"SCHTYPE", kx::toWString(static_cast<KXINT>(s.getSchedType())));
  out.append(L"SCHTIME", kx::toWString(s.getYear() + 1900) + L"-" + twoDigits(s.getMonthOfYear()) +
                             L"-" + twoDigits(s.getDayOfMonth()) + L"-" + twoDigits(s.getHour()) +
                             L":" + twoDigits(s.getMinute()) + L":" + twoDigits(s.getSecond()) +
                             L".000000");
  out.append(L"SCHDIRID", s.getId().toString());
}

// The canonical text of a key: its parameters in name order.
std::wstring keyText(KXINT type, const Euit_ParmList& key) {
  std::vector<std::pair<KXSTRING, KXSTRING>> parms;
  for (size_t i = 0; i < key.count(); ++i)
    parms.emplace_back(key.at(i)->getName(), key.at(i)->getValue());
  std::sort(parms.begin(), parms.end());
  std::wstring text = kx::toWString(type);
  for (const auto& [n, v] : parms) {
    text += L'\x01';
    text += n;
    text += L'\x02';
    text += v;
  }
  return text;
}

std::string idText(KXINT type, const DIRId& id) {
  return std::to_string(type) + ":" + kx::toUtf8(id.toString());
}

bool hasId(const DIRId& id) {
  const KXSTRING t = id.toString();
  return !t.empty() &&
         std::all_of(t.begin(), t.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

}  // namespace

void TagX_Obj::setKeyRule(KXINT type, KeyRule rule) { keyRules()[type] = rule; }

TagX_Obj::TagX_Obj(DIRBase* obj, const Euit_ParmList* tableKey) {
  objType = obj->getObjectType();
  objId = obj->getId();
  switch (objType) {
    case DIRBase::BusinessViewType:
    case DIRBase::BVAliasType:
    case DIRBase::UserFunctionType:
    case DIRBase::ProgFuncType:
    case DIRBase::UDPGroupingType:
    case DIRBase::SubjectType:
    case DIRBase::ProcessType:
    case DIRBase::StarSchemaType:
      key.append(L"NAME", quoted(obj->getName()));
      break;
    case DIRBase::BVScheduleType:
      appendScheduleKey(*static_cast<BVSchedule*>(obj), key);
      break;
    case DIRBase::InformationResourceType: {
      auto* ir = static_cast<InformationResource*>(obj);
      key.append(L"NAME", quoted(ir->getName()));
      key.append(L"DBNAME", quoted(ir->getDbName()));
      break;
    }
    case DIRBase::DataResourceType:
      appendTableKey(*static_cast<DataResource*>(obj), key);
      break;
    case DIRBase::AttributeType: {
      auto* column = static_cast<Attribute*>(obj);
      if (tableKey != nullptr) {
        key.copyFrom(*tableKey);
      } else {
        KXRC rc;
        DataResource* table = column->getDataResource(rc);
        if (!rc.ok()) throw rc;
        if (table == nullptr) throw listError(13111, L"TagX_Obj::TagX_Obj", column->getName());
        appendTableKey(*table, key);
      }
      // Quoted like every other name: a name with parentheses would not
      // read back as one key value.
      key.append(L"COLUMNS", quoted(column->getName()));
      break;
    }
    case DIRBase::SecurityGroupType: {
      auto* group = static_cast<SecurityGroup*>(obj);
      key.append(L"NAME", group->KXdefault != 0 ? kTagDefaultName : quoted(group->getName()));
      break;
    }
    case DIRBase::AgentSiteType: {
      auto* site = static_cast<AgentSite*>(obj);
      key.append(L"NAME", site->KXdefault != 0 ? kTagDefaultName : quoted(site->getName()));
      break;
    }
    case DIRBase::KXUserType:
      key.append(L"USRID", quoted(static_cast<KXUser*>(obj)->getUserid()));
      break;
    case DIRBase::AggreFuncType:
      key.append(L"PGMUNKEY", quoted(static_cast<UDPBaseFunc*>(obj)->uniqueKey));
      break;
    case DIRBase::AttributeLinkType:
      key.append(L"ATLDIRID", objId.toString());
      break;
    case DIRBase::ProgParmType:
      key.append(L"PRMID", objId.toString());
      break;
    case DIRBase::PrimaryKeyType:
    case DIRBase::ForeignKeyType:
    case DIRBase::DRCorrelationType:
      key.append(L"KEYID", objId.toString());
      break;
    case DIRBase::KeyMapType:
      key.append(L"MAPID", objId.toString());
      break;
    default: {
      auto rule = keyRules().find(objType);
      if (rule != keyRules().end()) {
        rule->second(obj, key);
        break;
      }
      KXRC rc = kx::makeError(99, KXRC::KindNone, kSource, L"TagX_Obj::TagX_Obj", {});
      rc.nativeText = L"Internal error: invalid DIRBase::objectType.";
      throw rc;
    }
  }
}

TagX_List& TagX_List::getInstance() {
  static TagX_List list;
  return list;
}

void TagX_List::clear() {
  entries.clear();
  laterLinks.clear();
  keyIndex.clear();
  idIndex.clear();
}

long TagX_List::byObject(DIRBase* obj) const {
  const DIRId id = obj->getId();
  if (!hasId(id)) return -1;
  auto it = idIndex.find(idText(obj->getObjectType(), id));
  return it == idIndex.end() ? -1 : static_cast<long>(it->second);
}

long TagX_List::byEntry(const TagX_Obj& e) const {
  auto it = keyIndex.find(keyText(e.type(), e.keyRef()));
  return it == keyIndex.end() ? -1 : static_cast<long>(it->second);
}

const TagX_Obj* TagX_List::find(const TagX_Obj& entry) const {
  const long i = byEntry(entry);
  return i < 0 ? nullptr : entries[static_cast<size_t>(i)].get();
}

KXINT TagX_List::add(DIRBase* obj, Euit_ParmList& out, const Euit_ParmList* tableKey) {
  long i = byObject(obj);
  if (i >= 0) {
    out.copyFrom(entries[static_cast<size_t>(i)]->keyRef());
    return 1;
  }
  auto entry = std::make_unique<TagX_Obj>(obj, tableKey);
  out.copyFrom(entry->keyRef());
  i = byEntry(*entry);
  if (i < 0) {
    i = static_cast<long>(entries.size());
    keyIndex.emplace(keyText(entry->type(), entry->keyRef()), entries.size());
    entries.push_back(std::move(entry));
    if (hasId(obj->getId())) idIndex.emplace(idText(obj->getObjectType(), obj->getId()), i);
    return 0;
  }
  // Another object of the same key (a second default group): known by its
  // id from now on too.
  if (hasId(obj->getId())) idIndex.emplace(idText(obj->getObjectType(), obj->getId()), i);
  return 1;
}

void TagX_List::keyOf(DIRBase* obj, Euit_ParmList& out) {
  const long i = byObject(obj);
  if (i >= 0) {
    out.copyFrom(entries[static_cast<size_t>(i)]->keyRef());
    return;
  }
  TagX_Obj entry(obj);
  out.copyFrom(entry.keyRef());
}

bool TagX_List::keyOfId(KXINT type, const DIRId& id, Euit_ParmList& out) const {
  if (!hasId(id)) return false;
  auto it = idIndex.find(idText(type, id));
  if (it == idIndex.end()) return false;
  out.copyFrom(entries[it->second]->keyRef());
  return true;
}

bool TagX_List::contains(DIRBase* obj) {
  if (byObject(obj) >= 0) return true;
  TagX_Obj entry(obj);
  return byEntry(entry) >= 0;
}

bool TagX_List::isDone(DIRBase* obj) {
  long i = byObject(obj);
  if (i < 0) {
    TagX_Obj entry(obj);
    i = byEntry(entry);
  }
  return i < 0 || entries[static_cast<size_t>(i)]->done != 0;
}

void TagX_List::markDone(DIRBase* obj) {
  long i = byObject(obj);
  if (i < 0) {
    TagX_Obj entry(obj);
    i = byEntry(entry);
  }
  if (i >= 0) entries[static_cast<size_t>(i)]->done = 1;
}

void TagX_List::next(KXINT type, KXINT& position, Euit_ParmList& out) const {
  for (size_t i = position < 0 ? entries.size() : static_cast<size_t>(position); i < entries.size();
       ++i) {
    if (entries[i]->type() == type) {
      out.copyFrom(entries[i]->keyRef());
      position = static_cast<KXINT>(i + 1);
      return;
    }
  }
  position = -1;
}

void TagX_List::nextStep(KXINT& position, Euit_ParmList& out) const {
  next(DIRBase::BusinessViewType, position, out);
}

void TagX_List::nextTable(KXINT& position, Euit_ParmList& out) const {
  next(DIRBase::DataResourceType, position, out);
}
