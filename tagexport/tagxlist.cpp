#include "tagexport/tagxlist.h"

#include <algorithm>
#include <cstdint>
#include <string>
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

// The id as a number; only for an id of digits (hasId), ten at most.
uint64_t idNumber(const DIRId& id) {
  uint64_t n = 0;
  for (const char* p = id.value(); *p != '\0'; ++p) n = n * 10 + static_cast<uint64_t>(*p - '0');
  return n;
}

const KXINT kColumnType = DIRBase::AttributeType;

// A column's own key values (after its table's key), each after its
// length, into `values`; false when its key does not begin with
// `tableKey` or a value would not come back the same from UTF-8.
bool columnValues(const TagX_Obj& e, const Euit_ParmList& tableKey, std::string& values) {
  const tagkey::TypeKey* row = tagkey::find(kColumnType);
  const Euit_ParmList& key = e.keyRef();
  const size_t shared = tableKey.count();
  if (row == nullptr || !hasId(e.id()) || key.count() != shared + row->parms.size()) return false;
  for (size_t i = 0; i < shared; ++i)
    if (key.at(i)->nameRef() != tableKey.at(i)->nameRef() ||
        key.at(i)->valueRef() != tableKey.at(i)->valueRef())
      return false;
  for (size_t k = 0; k < row->parms.size(); ++k) {
    const Euit_Parm& p = *key.at(shared + k);
    if (p.nameRef() != row->parms[k].keyword) return false;
    const std::string text = kx::toUtf8(p.valueRef());
    if (kx::fromUtf8(text) != p.valueRef()) return false;
    const auto n = static_cast<uint32_t>(text.size());
    values.append(reinterpret_cast<const char*>(&n), sizeof n);
    values += text;
  }
  return true;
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
  aliases.clear();
  columns.clear();
}

size_t TagX_List::countOf(KXINT type) const {
  return static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
                                           [&](const auto& e) { return e->type() == type; }));
}

bool TagX_List::releasedKey(KXINT type, const DIRId& id, Euit_ParmList& out) const {
  if (type != kColumnType || columns.empty() || !hasId(id)) return false;
  auto it = columns.find(idNumber(id));
  if (it == columns.end()) return false;
  const tagkey::TypeKey* row = tagkey::find(kColumnType);
  out.copyFrom(entries[it->second.table]->keyRef());
  const std::string& values = it->second.values;
  size_t at = 0;
  for (const tagkey::KeyParm& p : row->parms) {
    uint32_t n = 0;
    values.copy(reinterpret_cast<char*>(&n), sizeof n, at);
    at += sizeof n;
    out.append(p.keyword, kx::fromUtf8(values.data() + at, n));
    at += n;
  }
  return true;
}

void TagX_List::releaseColumns(DIRBase* table, size_t from) {
  const long t = byObject(table);
  if (t < 0 || static_cast<size_t>(t) >= from || from >= entries.size()) return;
  const auto tableIndex = static_cast<size_t>(t);
  const Euit_ParmList& tableKey = entries[tableIndex]->keyRef();
  // Per entry from `from` on: its new place, or the record it became.
  constexpr size_t kReleased = static_cast<size_t>(-1);
  std::vector<size_t> place(entries.size() - from, kReleased);
  std::vector<const ColumnRecord*> record(entries.size() - from, nullptr);
  size_t to = from;
  for (size_t i = from; i < entries.size(); ++i) {
    TagX_Obj& e = *entries[i];
    std::string values;
    if (e.type() == kColumnType && columnValues(e, tableKey, values)) {
      keyIndex.erase(keyText(e.type(), e.keyRef()));
      idIndex.erase(idText(e.type(), e.id()));
      record[i - from] =
          &(columns[idNumber(e.id())] = ColumnRecord{tableIndex, std::move(values)});
      continue;
    }
    place[i - from] = to;
    if (to != i) {
      keyIndex[keyText(e.type(), e.keyRef())] = to;
      if (hasId(e.id())) idIndex[idText(e.type(), e.id())] = to;
      entries[to] = std::move(entries[i]);
    }
    ++to;
  }
  for (const auto& [text, index] : aliases) {
    if (index < from) continue;
    const size_t k = index - from;
    if (place[k] != kReleased) {
      idIndex[text] = place[k];
      continue;
    }
    // Another column of the same key: its record is the same.
    idIndex.erase(text);
    const size_t colon = text.find(':');
    columns[std::stoull(text.substr(colon + 1))] = *record[k];
  }
  aliases.clear();
  entries.resize(to);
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
  if (releasedKey(obj->getObjectType(), obj->getId(), out)) return 1;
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
  if (hasId(obj->getId())) {
    std::string text = idText(obj->getObjectType(), obj->getId());
    if (idIndex.emplace(text, i).second) aliases.emplace_back(std::move(text), i);
  }
  return 1;
}

void TagX_List::keyOf(DIRBase* obj, Euit_ParmList& out) {
  const long i = byObject(obj);
  if (i >= 0) {
    out.copyFrom(entries[static_cast<size_t>(i)]->keyRef());
    return;
  }
  if (releasedKey(obj->getObjectType(), obj->getId(), out)) return;
  TagX_Obj entry(obj);
  out.copyFrom(entry.keyRef());
}

bool TagX_List::keyOfId(KXINT type, const DIRId& id, Euit_ParmList& out) const {
  if (!hasId(id)) return false;
  auto it = idIndex.find(idText(type, id));
  if (it == idIndex.end()) return releasedKey(type, id, out);
  out.copyFrom(entries[it->second]->keyRef());
  return true;
}

bool TagX_List::contains(DIRBase* obj) {
  if (byObject(obj) >= 0) return true;
  Euit_ParmList released;
  if (releasedKey(obj->getObjectType(), obj->getId(), released)) return true;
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
