/*
 * Keeps the objects an export run has met and finds them by type and id or by the canonical text
 * of their key. entries holds them in order of arrival; idIndex and keyIndex lead to positions in
 * it, and keyNodes leads from a position back to its keyIndex node, so all four must change
 * together. releaseColumns turns column entries into compact records that can still be found by
 * id. Once checkRelations has switched checking on, checkRelation tests relations against the list
 * and notes in namedOnly the keys that add must refuse afterwards.
 */
#include "tagexport/tagxlist.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "metadata/framework/DDDPDIRO.h"
#include "tag/KeyTable.h"
#include "tag/Vocabulary.h"
#include "tagexport/MSGEXP.h"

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
  // A type without a key row, or one whose row is not marked as written, cannot be listed: every
  // way of forming its key ends in this throw.
  const tagkey::TypeKey* row = tagkey::find(obj.getObjectType());
  if (row == nullptr || !row->written) {
    KXRC rc = kx::makeError(kNoIdentifyingKey, KXRC::KindNone, kSource, L"TagX_Obj::TagX_Obj", {});
    rc.nativeText = L"Internal error: invalid DIRBase::objectType.";
    throw rc;
  }
  const bool keyGiven = row->partnerKeyFirst != 0 && partnerKey != nullptr;
  DIRBase* partner = nullptr;
  // The partner is read unless the given key stands in for it. A null partner throws the row's own
  // error with the name to show.
  if (row->partner.read != nullptr && !keyGiven) {
    partner = row->partner.read(obj);
    if (partner == nullptr)
      throw listError(row->partner.missing, L"TagX_Obj::TagX_Obj", row->partner.shownName(obj));
  }
  Euit_ParmList partnerOwn;
  if (row->partnerKeyFirst != 0 && !keyGiven) {
    // The partner's key may itself begin with that of a further partner, hence the recursion.
    // partnerOwn is declared outside the block because formKey still reads it through partnerKey.
    appendKey(*partner, nullptr, partnerOwn);
    partnerKey = &partnerOwn;
  }
  tagkey::formKey(*row, obj, partner, partnerKey, out);
}

// The canonical text of a key into `text`: its type, then its parameters
// in name (then value) order. The parameters are ordered by index, not
// copied. `first` takes only the key's first parameters (a column's key
// begins with its table's).
void keyText(KXINT type, const Euit_ParmList& key, std::wstring& text,
             size_t first = static_cast<size_t>(-1)) {
  // The default for `first` is the largest size_t, so the whole key is taken.
  const size_t n = std::min(first, key.count());
  // Up to 16 parameters are ordered in this array without a heap allocation; a key of 17 goes to
  // the vector.
  std::array<size_t, 16> few;
  std::vector<size_t> many;
  size_t* order = few.data();
  if (n > few.size()) {
    many.resize(n);
    order = many.data();
  }
  // Room for the type, at most a sign and ten digits; each parameter then adds its two separators.
  size_t length = 12;
  for (size_t i = 0; i < n; ++i) {
    order[i] = i;
    length += 2 + key.at(i)->nameRef().size() + key.at(i)->valueRef().size();
  }
  // Sorting makes the text independent of parameter order: B(2) A(1) and A(1) B(2) give the same
  // text and so the same entry.
  std::sort(order, order + n, [&key](size_t a, size_t b) {
    const Euit_Parm& x = *key.at(a);
    const Euit_Parm& y = *key.at(b);
    const int c = x.nameRef().compare(y.nameRef());
    return c != 0 ? c < 0 : x.valueRef() < y.valueRef();
  });
  text.clear();
  text.reserve(length);
  wchar_t digits[12];
  size_t d = sizeof digits / sizeof digits[0];
  // Negated as unsigned, since the lowest signed value has no positive counterpart. A type of -5
  // gives 5 here, and the sign is put in front after the loop.
  uint32_t u = type < 0 ? 0U - static_cast<uint32_t>(type) : static_cast<uint32_t>(type);
  // Digits are filled from the end of the array. The test stands last so that type 0 still yields
  // one digit.
  do {
    digits[--d] = static_cast<wchar_t>(L'0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (type < 0) digits[--d] = L'-';
  text.append(digits + d, sizeof digits / sizeof digits[0] - d);
  for (size_t i = 0; i < n; ++i) {
    const Euit_Parm& p = *key.at(order[i]);
    // The separators keep the boundaries apart: name AB with value C must not read like name A
    // with value BC.
    text += L'\x01';
    text += p.nameRef();
    text += L'\x02';
    text += p.valueRef();
  }
}

// An id of one to ten digits.
bool hasId(const DIRId& id) {
  const char* p = id.value();
  // An object with an empty id can be found by its key only.
  if (*p == '\0') return false;
  for (; *p != '\0'; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// The id as a number; only for an id of digits (hasId), ten at most.
uint64_t idNumber(const DIRId& id) {
  uint64_t n = 0;
  for (const char* p = id.value(); *p != '\0'; ++p) n = n * 10 + static_cast<uint64_t>(*p - '0');
  return n;
}

// An id's digits packed with their count ("42" and "0042" differ), for an
// id of digits; ten digits fit in the low 36 bits.
constexpr int kCountShift = 36;
// "42" packs to 42 with count 2 above bit 35, "0042" to 42 with count 4. On false `packed` is left
// as it was.
bool packedId(const DIRId& id, uint64_t& packed) {
  if (!hasId(id)) return false;
  packed = idNumber(id) | static_cast<uint64_t>(std::strlen(id.value())) << kCountShift;
  return true;
}

// Masks the count away and gives the plain number under which columns keeps its records.
uint64_t numberOfPacked(uint64_t packed) { return packed & ((uint64_t{1} << kCountShift) - 1); }

const KXINT kColumnType = DIRBase::AttributeType;

// A column's own key values (after its table's key), each after its
// length, into `values`; false when its key does not begin with
// `tableKey` or a value would not come back the same from UTF-8.
bool columnValues(const TagX_Obj& e, const Euit_ParmList& tableKey, std::string& values) {
  const tagkey::TypeKey* row = tagkey::find(kColumnType);
  const Euit_ParmList& key = e.keyRef();
  const size_t shared = tableKey.count();
  // The key must be exactly the table's parameters followed by the column's own, because
  // releasedKey rebuilds it from those two pieces.
  if (row == nullptr || !hasId(e.id()) || key.count() != shared + row->parms.size()) return false;
  for (size_t i = 0; i < shared; ++i)
    if (key.at(i)->nameRef() != tableKey.at(i)->nameRef() ||
        key.at(i)->valueRef() != tableKey.at(i)->valueRef())
      return false;
  // A false return from this loop can leave `values` partly filled; releaseColumns clears it
  // before each entry.
  for (size_t k = 0; k < row->parms.size(); ++k) {
    const Euit_Parm& p = *key.at(shared + k);
    if (p.nameRef() != row->parms[k].keyword) return false;
    const std::string text = kx::toUtf8(p.valueRef());
    if (kx::fromUtf8(text) != p.valueRef()) return false;
    const auto n = static_cast<uint32_t>(text.size());
    // The length is stored as four raw bytes, so the value ID takes six bytes in all. releasedKey
    // reads them back in the same row order.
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

// Counts entries only: columns that releaseColumns has taken out are no longer included.
size_t TagX_List::countOf(KXINT type) const {
  return static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
                                           [&](const auto& e) { return e->type() == type; }));
}

// Rebuilds a released column's key: a copy of its table's key, then the column's own values from
// columnValues_. On false `out` is untouched.
bool TagX_List::releasedKey(const IdKey& id, Euit_ParmList& out) const {
  if (id.type != kColumnType || columns.empty()) return false;
  auto it = columns.find(numberOfPacked(id.digits));
  if (it == columns.end()) return false;
  const tagkey::TypeKey* row = tagkey::find(kColumnType);
  out.copyFrom(entries[it->second.table]->keyRef());
  size_t at = it->second.values;
  for (const tagkey::KeyParm& p : row->parms) {
    uint32_t n = 0;
    // Copied byte by byte because the place of a length in the string need not be aligned for a
    // uint32_t.
    columnValues_.copy(reinterpret_cast<char*>(&n), sizeof n, at);
    at += sizeof n;
    out.append(p.keyword, kx::fromUtf8(columnValues_.data() + at, n));
    at += n;
  }
  return true;
}

// Compacts the entries from `from` on: columns of this table become records, the others move up.
// The table must be listed before `from`, where entries keep their places, since a record refers
// to it by index. Otherwise the call does nothing.
void TagX_List::releaseColumns(DIRBase* table, size_t from) {
  const long t = byObject(table);
  if (t < 0 || static_cast<size_t>(t) >= from || from >= entries.size()) return;
  const auto tableIndex = static_cast<size_t>(t);
  const Euit_ParmList& tableKey = entries[tableIndex]->keyRef();
  // Per entry from `from` on: its new place, or the record it became.
  constexpr size_t kReleased = static_cast<size_t>(-1);
  std::vector<size_t> place(entries.size() - from, kReleased);
  std::vector<ColumnRecord> record(entries.size() - from);
  size_t to = from;
  constexpr size_t kMost = std::numeric_limits<uint32_t>::max();
  std::string values;
  for (size_t i = from; i < entries.size(); ++i) {
    TagX_Obj& e = *entries[i];
    IdKey id{e.type(), 0};
    const bool hasDigits = packedId(e.id(), id.digits);
    values.clear();
    // A record's places are 32-bit: past them a column stays an entry.
    if (e.type() == kColumnType && tableIndex < kMost && columnValues(e, tableKey, values) &&
        columnValues_.size() + values.size() < kMost) {
      // From here on the column is no longer found by key text, only by id through releasedKey;
      // `written` makes up for that by asking for the table's key.
      keyIndex.erase(keyIndex.find(keyNodes[i]->first));
      idIndex.erase(id);
      // The offset is taken before the values are appended, so it marks where this column's first
      // length begins.
      const ColumnRecord r{static_cast<uint32_t>(tableIndex),
                           static_cast<uint32_t>(columnValues_.size())};
      columnValues_ += values;
      record[i - from] = columns[idNumber(e.id())] = r;
      continue;
    }
    place[i - from] = to;
    // With `from` 5 and entries 5 and 7 released, entry 6 moves to place 5 and the list ends with
    // six entries. Both indexes must follow the move.
    if (to != i) {
      keyNodes[i]->second = to;
      if (hasDigits) idIndex[id] = to;
      entries[to] = std::move(entries[i]);
      keyNodes[to] = keyNodes[i];
    }
    ++to;
  }
  // The loop above redirected only each entry's own id. Further ids that share an entry through an
  // equal key are redirected here.
  for (const auto& [id, index] : aliases) {
    if (index < from) continue;
    const size_t k = index - from;
    if (place[k] != kReleased) {
      idIndex[id] = place[k];
      continue;
    }
    // Another column of the same key: its record is the same.
    idIndex.erase(id);
    columns[numberOfPacked(id.digits)] = record[k];
  }
  aliases.clear();
  // What lies past `to` has been moved up or turned into a record, so the tail can go.
  entries.resize(to);
  keyNodes.resize(to);
}

// Gives -1 for an id that is not all digits, an unlisted object and a released column alike.
long TagX_List::byObject(DIRBase* obj) const {
  IdKey id{obj->getObjectType(), 0};
  if (!packedId(obj->getId(), id.digits)) return -1;
  auto it = idIndex.find(id);
  return it == idIndex.end() ? -1 : static_cast<long>(it->second);
}

long TagX_List::byEntry(const TagX_Obj& e) const {
  // keyScratch is one buffer shared by all key lookups: its text holds only until the next one.
  keyText(e.type(), e.keyRef(), keyScratch);
  auto it = keyIndex.find(keyScratch);
  return it == keyIndex.end() ? -1 : static_cast<long>(it->second);
}

const TagX_Obj* TagX_List::find(const TagX_Obj& entry) const {
  const long i = byEntry(entry);
  return i < 0 ? nullptr : entries[static_cast<size_t>(i)].get();
}

// Returns 0 for a new object, whose block the caller then writes, 1 for one already known, and 2
// when another object with the same key is listed and this id now leads to it. `out` receives the
// key in all three cases.
KXINT TagX_List::add(DIRBase* obj, Euit_ParmList& out, const Euit_ParmList* tableKey) {
  IdKey id{obj->getObjectType(), 0};
  const bool hasDigits = packedId(obj->getId(), id.digits);
  if (hasDigits) {
    auto it = idIndex.find(id);
    if (it != idIndex.end()) {
      out.copyFrom(entries[it->second]->keyRef());
      return 1;
    }
    if (releasedKey(id, out)) return 1;
  }
  // Forming the key can mean reading partners, so it waits until the id lookups have failed.
  auto entry = std::make_unique<TagX_Obj>(obj, tableKey);
  out.copyFrom(entry->keyRef());
  // The key's text is built once: looked up and, when new, kept.
  keyText(entry->type(), entry->keyRef(), keyScratch);
  // Its block would follow a relation that only named it, where the import
  // needs it first.
  if (!namedOnly.empty() && namedOnly.count(keyScratch) != 0) {
    KXSTRING key = entry->keyRef().toString();
    // Leaves the blank that can end the key's text out of the message.
    if (!key.empty() && key.back() == L' ') key.pop_back();
    KXRC rc = listError(kObjectAfterRelation, L"TagX_List::add", objtype_to_keyword(entry->type()));
    rc.tokens[1] = key;
    throw rc;
  }
  // Looks up and inserts in one step. entries.size() is the place the entry gets from the
  // push_back below.
  const auto [node, added] = keyIndex.try_emplace(keyScratch, entries.size());
  const size_t i = node->second;
  if (added) {
    entries.push_back(std::move(entry));
    keyNodes.push_back(&*node);
    if (hasDigits) idIndex.emplace(id, i);
    return 0;
  }
  // Another object of the same key (a second default group): known by its
  // id from now on too.
  if (hasDigits && idIndex.emplace(id, i).second) {
    // Remembered so that releaseColumns can redirect this id too when the shared entry moves or is
    // released.
    aliases.emplace_back(id, i);
    return 2;
  }
  // Reached when the key is known but the id is not all digits, so there is no id to remember.
  return 1;
}

// Lists nothing: for an unlisted object the key is formed afresh, which can read its partner and
// can throw.
void TagX_List::keyOf(DIRBase* obj, Euit_ParmList& out) {
  IdKey id{obj->getObjectType(), 0};
  if (packedId(obj->getId(), id.digits)) {
    auto it = idIndex.find(id);
    if (it != idIndex.end()) {
      out.copyFrom(entries[it->second]->keyRef());
      return;
    }
    if (releasedKey(id, out)) return;
  }
  TagX_Obj entry(obj);
  out.copyFrom(entry.keyRef());
}

// Has only an id to go by, so unlike keyOf it cannot form a missing key: it returns false and
// leaves `out` alone.
bool TagX_List::keyOfId(KXINT type, const DIRId& id, Euit_ParmList& out) const {
  IdKey key{type, 0};
  if (!packedId(id, key.digits)) return false;
  auto it = idIndex.find(key);
  if (it == idIndex.end()) return releasedKey(key, out);
  out.copyFrom(entries[it->second]->keyRef());
  return true;
}

bool TagX_List::contains(DIRBase* obj) {
  IdKey id{obj->getObjectType(), 0};
  if (packedId(obj->getId(), id.digits)) {
    if (idIndex.count(id) != 0) return true;
    Euit_ParmList released;
    if (releasedKey(id, released)) return true;
  }
  TagX_Obj entry(obj);
  return byEntry(entry) >= 0;
}

// An object the list does not hold counts as done, and so does a released column.
bool TagX_List::isDone(DIRBase* obj) {
  long i = byObject(obj);
  if (i < 0) {
    TagX_Obj entry(obj);
    i = byEntry(entry);
  }
  return i < 0 || entries[static_cast<size_t>(i)]->done != 0;
}

// While pending is set, `written` answers Later and isWritten false. An unlisted object is passed
// over.
void TagX_List::setPending(DIRBase* obj, bool pending) {
  long i = byObject(obj);
  if (i < 0) {
    TagX_Obj entry(obj);
    i = byEntry(entry);
  }
  if (i >= 0) entries[static_cast<size_t>(i)]->pending = pending;
}

// An unlisted object counts as not written, the opposite of how isDone treats it.
bool TagX_List::isWritten(DIRBase* obj) {
  long i = byObject(obj);
  if (i < 0) {
    TagX_Obj entry(obj);
    i = byEntry(entry);
  }
  return i >= 0 && !entries[static_cast<size_t>(i)]->pending;
}

void TagX_List::markDone(DIRBase* obj) {
  long i = byObject(obj);
  if (i < 0) {
    TagX_Obj entry(obj);
    i = byEntry(entry);
  }
  if (i >= 0) entries[static_cast<size_t>(i)]->done = 1;
}

// Starts at `position` and leaves it just past the match. With a step, a table and a step listed,
// asking for steps from 0 gives the first and position 1, then the third and position 3, then -1
// with `out` unchanged. The size is read on each call, so entries added between calls are reached.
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

// Until this is called checkRelation returns at once, so it has to come before the first relation
// that is to be checked.
void TagX_List::checkRelations(bool tables, bool steps) {
  checking = true;
  tablesNamed = tables;
  stepsNamed = steps;
}

TagX_List::Written TagX_List::written(KXINT type, const Euit_ParmList& key) const {
  const auto of = [this](const KeyIndex::const_iterator& it) {
    if (it == keyIndex.end()) return Written::No;
    return entries[it->second]->pending ? Written::Later : Written::Yes;
  };
  keyText(type, key, keyScratch);
  auto it = keyIndex.find(keyScratch);
  // A column may have been released or never listed; its table's state then answers for it.
  if (it != keyIndex.end() || type != kColumnType) return of(it);
  const tagkey::TypeKey* row = tagkey::find(kColumnType);
  if (row == nullptr || key.count() <= row->parms.size()) return Written::No;
  // The table's parameters come first in a column's key, so cutting off the column's own leaves
  // the table's key.
  keyText(DIRBase::DataResourceType, key, keyScratch, key.count() - row->parms.size());
  return of(keyIndex.find(keyScratch));
}

// Passes a relation whose two ends are written. A missing table, column or step as target is noted
// instead when the run only names that type; anything else throws, including a target still
// pending.
void TagX_List::checkRelation(KXINT sourceType, const Euit_ParmList& sourceKey,
                              KXINT targetType, const Euit_ParmList& targetKey) {
  if (!checking) return;
  // A relation keyword's block carries its owner's key.
  const auto owner = [](KXINT type) {
    const KXINT o = reltype_owner_type(type);
    return o != 0 ? o : type;
  };
  const KXINT source = owner(sourceType);
  const KXINT target = owner(targetType);
  const bool sourceWritten = written(source, sourceKey) == Written::Yes;
  // The target is not looked up when the source fails, so the error names the source.
  const Written targetWritten = sourceWritten ? written(target, targetKey) : Written::No;
  if (targetWritten == Written::Yes) return;
  // What the run only names, the import needs stored already; one whose
  // block is still to come is not only named.
  if (sourceWritten && targetWritten == Written::No &&
      ((tablesNamed && (target == DIRBase::DataResourceType || target == kColumnType)) ||
       (stepsNamed && target == DIRBase::BusinessViewType))) {
    const tagkey::TypeKey* row = tagkey::find(kColumnType);
    if (target != kColumnType)
      keyText(target, targetKey, keyScratch);
    else if (row != nullptr && targetKey.count() > row->parms.size())
      keyText(DIRBase::DataResourceType, targetKey, keyScratch,
              targetKey.count() - row->parms.size());
    else
      return;
    // If this object is added later, add finds the text and throws. For a column the text is its
    // table's key.
    namedOnly.insert(keyScratch);
    return;
  }
  const KXINT type = sourceWritten ? target : source;
  KXSTRING key = (sourceWritten ? targetKey : sourceKey).toString();
  if (!key.empty() && key.back() == L' ') key.pop_back();
  // A code may be an object type or a relation keyword; "None" from the first table sends it to
  // the second.
  const auto keyword = [](KXINT code) {
    const KXSTRING k = objtype_to_keyword(code);
    return k != L"None" ? k : reltype_to_keyword(code);
  };
  KXRC rc = listError(kRelationBeforeObject, L"export_relation", keyword(type));
  rc.tokens[1] = key;
  rc.tokens[2] = keyword(sourceType) + L" to " + keyword(targetType);
  throw rc;
}
