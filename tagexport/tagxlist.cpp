#include "tagexport/tagxlist.h"

#include <algorithm>
#include <utility>

#include "metadata/framework/DDDPDIRO.h"
#include "tagimport/TAGKEYS.h"

namespace {

const KXSTRING kSource = L"tagxlist";

KXRC listError(KXINT code, const KXSTRING& method, const KXSTRING& token = KXSTRING()) {
  KXRC rc;
  set_import_error(rc, code, kSource, method);
  rc.tokens[0] = token;
  return rc;
}

// The key of `obj` by its type's row. A key that begins with its partner's
// (a column's, its table's) takes `partnerKey` when given, so the partner
// is not read again.
void appendKey(DIRBase& obj, const Euit_ParmList* partnerKey, Euit_ParmList& out) {
  const tagkey::TypeKey* row = tagkey::find(obj.getObjectType());
  if (row == nullptr || !row->written) {
    KXRC rc = kx::makeError(99, KXRC::KindNone, kSource, L"TagX_Obj::TagX_Obj", {});
    rc.nativeText = L"Internal error: invalid DIRBase::objectType.";
    throw rc;
  }
  const bool keyGiven = row->partnerKeyFirst != 0 && partnerKey != nullptr;
  DIRBase* partner = nullptr;
  if (row->partner.read != nullptr && !keyGiven) {
    partner = row->partner.read(obj);
    if (partner == nullptr)
      throw listError(row->partner.missing, L"TagX_Obj::TagX_Obj", row->partner.shownName(obj));
  }
  Euit_ParmList partnerOwn;
  if (row->partnerKeyFirst != 0 && !keyGiven) {
    appendKey(*partner, nullptr, partnerOwn);
    partnerKey = &partnerOwn;
  }
  tagkey::formKey(*row, obj, partner, partnerKey, out);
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

TagX_Obj::TagX_Obj(DIRBase* obj, const Euit_ParmList* tableKey) {
  objType = obj->getObjectType();
  objId = obj->getId();
  appendKey(*obj, tableKey, key);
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
