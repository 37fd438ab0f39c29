#include "tagimport/EUITLIST.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <map>
#include <cwchar>
#include <stdexcept>
#include <utility>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/sources/DDDPATTR.h"
#include "metadata/sources/DDDPDRES.h"
#include "metadata/sources/DDDPIR.h"
#include "metadata/sources/DDDPKMAP.h"
#include "tagimport/EUIKXOBJ.h"
#include "tagimport/BuilderHelp.h"
#include "tagimport/ImportRun.h"
#include "tagimport/LaterRows.h"
#include "tagimport/MSGIMP.h"
#include "tag/KeyTable.h"
#include "tag/Vocabulary.h"

namespace {

const KXSTRING kSource = L"EUITLIST";

KXRC listError(KXINT code, const KXSTRING& method) {
  return kx_import_error(code, kSource, method);
}

bool hasRepeatedName(const Euit_ParmList& key) {
  for (size_t i = 0; i < key.count(); ++i)
    for (size_t j = i + 1; j < key.count(); ++j)
      if (key.at(i)->nameRef() == key.at(j)->nameRef()) return true;
  return false;
}


void appendNumber(std::string& out, unsigned long long n) {
  char digits[20];
  out.append(digits, static_cast<size_t>(kx::putDecimal(digits, n) - digits));
}

size_t numberWidth(unsigned long long n) {
  size_t width = 1;
  for (; n >= 10; n /= 10) ++width;
  return width;
}

// The ASCII characters of `text` at `p`, upper-cased when `upper`; null at
// the first other one.
char* putAscii(char* p, const KXSTRING& text, bool upper = false) {
  for (wchar_t c : text) {
    if (static_cast<uint32_t>(c) >= 0x80) return nullptr;
    char ascii = static_cast<char>(c);
    if (upper && ascii >= 'a' && ascii <= 'z') ascii = static_cast<char>(ascii - 'a' + 'A');
    *p++ = ascii;
  }
  return p;
}

// The parts of a table's or column's key that a database of a case-folding
// type stores upper-cased: its schema, table and column names.
bool foldedPart(const KXSTRING& name) {
  return name == tagkey::kOwner || name == tagkey::kTables || name == tagkey::kColumns;
}

// The index key of (type, key): the parameters sorted by name, each part
// led by its length in characters, so no value can pass for a separator.
// Two keys with distinct names are equal by Euit_ParmList::operator==
// exactly when their index keys are. UTF-8 keeps the index small: it stays
// for every entry to the end of the run.
// Built into `out` (emptied first), so that a look-up reuses one buffer.
// With `fold`, the names a case-folding database upper-cases are taken as
// it stores them: two spellings of one table are one key.
void buildIndexKey(KXINT type, const Euit_ParmList& key, std::string& out, bool fold = false) {
  using Part = std::pair<const KXSTRING*, const KXSTRING*>;
  // Keys have a few parameters: sorted in place without an allocation.
  constexpr size_t kFew = 16;
  Part few[kFew];
  std::vector<Part> many;
  Part* parts = few;
  const size_t n = key.count();
  if (n > kFew) {
    many.resize(n);
    parts = many.data();
  }
  for (size_t i = 0; i < n; ++i) parts[i] = Part(&key.at(i)->nameRef(), &key.at(i)->valueRef());
  std::sort(parts, parts + n, [](const Part& a, const Part& b) { return *a.first < *b.first; });
  const auto typeNumber = static_cast<unsigned long long>(static_cast<KXUINT>(type));

  // Nearly every key is ASCII: its index key has one byte a character and is
  // written in one piece into the buffer.
  size_t size = numberWidth(typeNumber);
  for (size_t i = 0; i < n; ++i) {
    const size_t nameSize = parts[i].first->size();
    const size_t valueSize = parts[i].second->size();
    size += 3 + numberWidth(nameSize) + nameSize + numberWidth(valueSize) + valueSize;
  }
  out.resize(size);
  char* p = kx::putDecimal(&out[0], typeNumber);
  for (size_t i = 0; i < n && p != nullptr; ++i) {
    const KXSTRING& name = *parts[i].first;
    const KXSTRING& value = *parts[i].second;
    *p++ = '|';
    p = kx::putDecimal(p, name.size());
    *p++ = ':';
    p = putAscii(p, name);
    if (p == nullptr) break;
    p = kx::putDecimal(p, value.size());
    *p++ = ':';
    p = putAscii(p, value, fold && foldedPart(name));
  }
  if (p != nullptr) {
    assert(p == out.data() + out.size());
    return;
  }

  out.clear();
  appendNumber(out, typeNumber);
  for (size_t i = 0; i < n; ++i) {
    const KXSTRING& name = *parts[i].first;
    const KXSTRING& value = *parts[i].second;
    out += '|';
    appendNumber(out, name.size());
    out += ':';
    kx::appendUtf8(out, name);
    if (fold && foldedPart(name)) {
      const KXSTRING upper = kx::upperCased(value);
      appendNumber(out, upper.size());
      out += ':';
      kx::appendUtf8(out, upper);
      continue;
    }
    appendNumber(out, value.size());
    out += ':';
    kx::appendUtf8(out, value);
  }
}

std::string indexKey(KXINT type, const Euit_ParmList& key) {
  std::string out;
  buildIndexKey(type, key, out);
  out.shrink_to_fit();
  return out;
}

// The types whose builders say so (those a file holds many of, each with
// its own row and read again by its id): let go after their commit.
bool releasable(const KX_Builders& builders, DIRBase::objectType type) {
  const KX_TypeBuilder* builder = builders.type(type);
  return builder != nullptr && builder->releasedAtCommit;
}

bool isRowId(const DIRId& id) {
  const char* v = id.value();
  for (int i = 0; i < 10; ++i)
    if (v[i] < '0' || v[i] > '9') return false;
  return true;
}

}  // namespace

Euit_ListEntry::Euit_ListEntry() = default;

Euit_ListEntry::KeyMaps& Euit_ListEntry::keyMaps() {
  if (!maps) {
    maps = std::make_unique<KeyMaps>();
    keyMapList = &maps->held;
  }
  return *maps;
}

Euit_ListEntry& Euit_List::Entries::at(size_t i) const {
  if (i >= count) throw std::out_of_range("Euit_List::entryAt");
  return (*this)[i];
}

Euit_ListEntry& Euit_List::Entries::add() {
  if (count % kBlock == 0) blocks.emplace_back(new Euit_ListEntry[kBlock]);
  return (*this)[count++];
}

void Euit_List::Entries::clear() {
  blocks.clear();
  count = 0;
}

std::string_view Euit_List::Texts::keep(std::string_view text) {
  constexpr size_t kBlock = 64 * 1024;
  if (text.size() > left) {
    const size_t size = std::max(kBlock, text.size());
    blocks.emplace_back(new char[size]);
    next = blocks.back().get();
    left = size;
  }
  char* at = next;
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  next += text.size();
  left -= text.size();
  return std::string_view(at, text.size());
}

void Euit_List::Texts::clear() {
  blocks.clear();
  left = 0;
  next = nullptr;
}

Euit_ListEntry::~Euit_ListEntry() = default;

Euit_List::~Euit_List() { reset(); }

bool Euit_List::foldsNames(KXINT type, const Euit_ParmList& key) const {
  if (type != tagcode::kTable && type != tagcode::kColumn) return false;
  const Euit_Parm* dbName = key.find(tagkey::kDbName);
  if (dbName == nullptr) return false;
  // What a transaction learned holds within it only: another program may
  // change the database's type between two of the run's commits.
  if (foldsKnownIn != transactions) {
    foldsByDatabase.clear();
    foldsKnownIn = transactions;
  }
  auto known = foldsByDatabase.find(dbName->valueRef());
  if (known != foldsByDatabase.end()) return known->second;
  bool folds = false;
  Euit_ParmList databaseKey;
  databaseKey.append(tagkey::kName, dbName->valueRef());
  const Euit_ListEntry* database = find(tagcode::kDatabase, databaseKey);
  // Held empty while a restart passes over the part that only named it: its
  // row tells.
  if (database != nullptr && database->onlyNamed && database->leftToUse) database = nullptr;
  if (database != nullptr && database->dirObj != nullptr &&
      database->state != Euit_ListEntry::Undefined) {
    if (const auto* ir = dynamic_cast<const InformationResource*>(database->dirObj))
      folds = !InformationResource::isCaseSensitive(ir->getDbType());
  } else if (database == nullptr) {
    KXSTRING name = dbName->valueRef();
    unquote_parens(name);
    InformationResource stored;
    if (stored.retrieve(name).ok()) folds = !InformationResource::isCaseSensitive(stored.getDbType());
  }
  // Not kept while the database is only defined: its type may come later in
  // its tagset.
  if (database == nullptr || database->state != Euit_ListEntry::New)
    foldsByDatabase.emplace(dbName->valueRef(), folds);
  return folds;
}

bool Euit_List::index(size_t position) {
  const Euit_ListEntry& e = entries[position];
  if (hasRepeatedName(e.keyParms)) {
    repeatedNames.push_back(position);
    return false;
  }
  const bool fold = foldsNames(e.objType, e.keyParms);
  buildIndexKey(e.objType, e.keyParms, lookup, fold);
  if (byKey.count(lookup) != 0) return false;
  byKey.emplace(texts.keep(lookup), position);
  return true;
}

Euit_ListEntry* Euit_List::find(KXINT type, const Euit_ParmList& key) const {
  size_t best = entries.size();
  // An entry whose key names no parameter twice equals only a key that is
  // the same set of parameters: the index finds it.
  if (!hasRepeatedName(key)) {
    const bool fold = foldsNames(type, key);
    buildIndexKey(type, key, lookup, fold);
    auto it = byKey.find(lookup);
    if (it != byKey.end()) best = it->second;
  }
  // Keys that name a parameter twice compare by first namesakes; the few
  // such entries are scanned.
  for (size_t position : repeatedNames) {
    if (position >= best) break;
    const Euit_ListEntry& e = entries[position];
    if (e.objType == type && e.keyParms == key) {
      best = position;
      break;
    }
  }
  // The index key holds the type: what it finds is of the type asked for.
  assert(best == entries.size() || entries[best].objType == type);
  if (best == entries.size()) return nullptr;
  Euit_ListEntry& found = entries[best];
  if (found.leftToUse && !run.passingOver) const_cast<Euit_List*>(this)->useLeft(found);
  return &found;
}

DIRBase* Euit_List::get(KXINT type, const Euit_ParmList& key, KXBOOL defining) {
  Euit_ListEntry* entry = nullptr;
  return get(type, key, defining, entry);
}

DIRBase* Euit_List::get(KXINT type, const Euit_ParmList& key, KXBOOL defining,
                        Euit_ListEntry*& listed) {
  listed = find(type, key);
  if (listed != nullptr) return held(*listed);
  const KX_TypeBuilder* builder = run.builders().type(type);
  if (builder == nullptr) return nullptr;
  // The lookup may add entries of its own; what find gives afterwards is
  // known without a look-up while none of them can precede the new one.
  const size_t scannedBefore = repeatedNames.size();
  if (builder->referenceNeedsDefinition && !defining) error1(type, key);

  KXBOOL found = 0;
  // A definition that a restart passes over was stored by the run before:
  // its row is found where the rest of the file uses it. So is an object
  // found by its key that the part only names: the run before found it.
  const bool leftToUse = run.passingOver && builder->blank != nullptr &&
                         (defining || builder->foundByKey);
  std::unique_ptr<DIRBase> object(leftToUse ? builder->blank()
                                            : builder->obtain(run, key, defining, found));
  if (!object) return nullptr;
  if (leftToUse) found = 1;

  const size_t position = entries.size();
  Euit_ListEntry& entry = entries.add();
  entry.objType = static_cast<DIRBase::objectType>(type);
  entry.dirObj = object.get();
  entry.own = std::move(object);
  entry.keyParms.copyFrom(key);
  entry.state = 2 * (found ? 1 : 0) + (defining ? 1 : 0);
  entry.position = static_cast<Euit_ListEntry::Place>(position);
  entry.leftToUse = leftToUse;
  entry.onlyNamed = leftToUse && !defining;
  entry.foundThere = found != 0;
  const bool indexed = index(entries.size() - 1);
  holding.push_back(entries.size() - 1);
  listed = indexed && repeatedNames.size() == scannedBefore ? &entries.back()
                                                            : find(type, key);
  return entries.back().dirObj;
}

void Euit_List::redefine(Euit_ListEntry& e) {
  assert(!e.released && e.dirObj != nullptr);
  const KX_TypeBuilder* builder = run.builders().type(e.objType);
  if (builder == nullptr) return;
  // Named and then defined in the part a restart passes over: held empty
  // as one defined there first.
  if (e.onlyNamed && e.leftToUse && run.passingOver) {
    e.onlyNamed = false;
    e.state = Euit_ListEntry::ToUpdate;
    e.committed = false;
    return;
  }
  KXBOOL found = 0;
  std::unique_ptr<DIRBase> object(builder->obtain(run, e.keyParms, 1, found));
  if (!object) return;
  if (e.own) objects.push_back(std::move(e.own));
  e.dirObj = object.get();
  e.own = std::move(object);
  ++e.taken;
  e.state = 2 * (found ? 1 : 0) + 1;
  e.foundThere = e.foundThere || found != 0;
  // It holds what is not stored yet: nothing of it is committed until its
  // relation stores it.
  e.committed = false;
}

KXINT Euit_List::state(KXINT type, const Euit_ParmList& key) const {
  const Euit_ListEntry* e = find(type, key);
  return e ? e->state : -1;
}

void Euit_List::setCreatedFlag(KXINT type, const Euit_ParmList& key) {
  if (Euit_ListEntry* e = find(type, key)) setCreatedFlag(*e);
}

void Euit_List::setCreatedFlag(Euit_ListEntry& e) {
  if (e.state == Euit_ListEntry::New || e.state == Euit_ListEntry::ToUpdate) {
    e.state = Euit_ListEntry::Stored;
    // Only one found by its key, or through an owner that holds it, can
    // tell that the database lacks it.
    const KX_TypeBuilder* builder = run.builders().type(e.objType);
    if (e.leftToUse && run.passingOver && builder->foundByKey) leftStored.push_back(e.position);
    if (e.leftToUse && run.passingOver && builder->missingRefuses)
      leftStoredOwned.push_back(e.position);
    // One that waited over a checkpoint is checked and committed at the
    // next one, as a new entry is.
    if (e.position < committedUpTo && !e.storedLate) {
      e.storedLate = true;
      storedLate.push_back(e.position);
    }
    return;
  }
  KXRC rc = listError(kAlreadyStored, L"Euit_List::setCreatedFlag");
  rc.tokens[0] = e.dirObj ? e.dirObj->getName() : KXSTRING();
  throw rc;
}

// Names the object by its keyword and key, as the tag file does.
void Euit_List::error1(KXINT type, const Euit_ParmList& key) {
  KXRC rc = listError(kRelationBeforeDefinition, L"Euit_List::error1");
  rc.tokens[0] = objtype_to_keyword(type);
  rc.tokens[1] = key.toString();
  while (!rc.tokens[1].empty() && rc.tokens[1].back() == L' ') rc.tokens[1].pop_back();
  throw rc;
}

namespace {

// Defined and not stored yet: it waits for the relation that stores it.
bool waiting(const Euit_ListEntry& e) {
  return e.state == Euit_ListEntry::New || e.state == Euit_ListEntry::ToUpdate;
}

}  // namespace

void Euit_List::checkAtCheckpoint(Euit_ListEntry& e) {
  const KX_TypeBuilder* builder = run.builders().type(e.objType);
  // A refusal names the line of the object's definition, or of the
  // relation that changed an object defined elsewhere.
  run.lineInHand = e.definedAt != 0 ? e.definedAt : e.linkedAt;
  if (builder != nullptr && builder->checkpoint != nullptr) builder->checkpoint(run, e);
}

void Euit_List::validate() {
  // A checkpoint looks only at the entries made since the last one and at
  // those stored since, not at the whole list again.
  for (size_t i = committedUpTo; i < entries.size(); ++i)
    if (!waiting(entries[i])) checkAtCheckpoint(entries[i]);
  for (size_t i : storedLate)
    if (!waiting(entries[i])) checkAtCheckpoint(entries[i]);
  for (size_t i : changed) {
    Euit_ListEntry& e = entries[i];
    e.changed = false;
    const KX_TypeBuilder* builder = run.builders().type(e.objType);
    held(e);
    run.lineInHand = e.definedAt != 0 ? e.definedAt : e.linkedAt;
    builder->checkpoint(run, e);
  }
  changed.clear();
}

void Euit_List::committed() {
  for (size_t i = committedUpTo; i < entries.size(); ++i)
    if (!waiting(entries[i])) entries[i].committed = true;
  for (size_t i : storedLate) {
    Euit_ListEntry& e = entries[i];
    e.storedLate = false;
    if (waiting(e)) continue;
    e.committed = true;
    // Let go now, as it would have been at the commit after its definition.
    if (!e.released) holding.push_back(i);
  }
  storedLate.clear();
  committedUpTo = entries.size();
  ++transactions;
  releaseCommitted();
}

namespace {

// The names the run knows an object by, in one text: a row read again by
// its id that no longer has them was renamed by another program (a database
// with its tables and columns, say), and what the run stores under the old
// names would not agree with the row it links to.
KXSTRING namesOf(const DIRBase& object) {
  KXSTRING names = object.DIRBase::getName();
  auto add = [&names](const KXSTRING& part) {
    names += L'\x1f';
    names += part;
  };
  if (const auto* table = dynamic_cast<const DataResource*>(&object)) {
    add(table->getIRName());
    add(table->getSchemaName());
    add(table->getTableName());
  } else if (const auto* column = dynamic_cast<const Attribute*>(&object)) {
    add(column->getIRName());
    add(column->getLargeDRSchemaName());
    add(column->getLargeDRTableName());
    add(column->getName());
  }
  return names;
}

// 13270 for the entry's object, named as the tag file names it: its
// type's keyword and its key (`key`); by its names (`names` as namesOf gives
// them, joined by dots) or its id where those are not known.
KXRC goneError(DIRBase::objectType type, const KXSTRING& key, const DIRId& id,
               const KXSTRING& names) {
  KXSTRING shown = key;
  size_t start = 0;
  while (shown.empty()) {
    const size_t end = names.find(L'\x1f', start);
    const KXSTRING part = names.substr(start, end == KXSTRING::npos ? KXSTRING::npos : end - start);
    if (!part.empty()) shown += (shown.empty() ? L"" : L".") + part;
    if (end == KXSTRING::npos) break;
    start = end + 1;
  }
  KXRC gone = listError(kNoLongerStored, L"Euit_List::held");
  const KXSTRING keyword = objtype_to_keyword(type);
  gone.tokens[0] = keyword.empty() ? DIRBase::objectTypeToString(type) : keyword;
  gone.tokens[1] = shown.empty() ? id.toString() : shown;
  return gone;
}

// The parameters of an index key (buildIndexKey), in the order the export
// writes a key of `type`.
KXSTRING keyOfIndex(KXINT type, std::string_view indexKey) {
  const KXSTRING text = kx::fromUtf8(std::string(indexKey));
  std::vector<std::pair<KXSTRING, KXSTRING>> parts;
  size_t at = text.find(L'|');
  auto piece = [&text, &at]() {
    const size_t colon = text.find(L':', at);
    if (colon == KXSTRING::npos) return KXSTRING();
    const size_t length = static_cast<size_t>(std::wcstoul(text.c_str() + at, nullptr, 10));
    KXSTRING out = text.substr(colon + 1, length);
    at = colon + 1 + out.size();
    return out;
  };
  while (at < text.size() && text[at] == L'|') {
    ++at;
    KXSTRING name = piece();
    KXSTRING value = piece();
    parts.emplace_back(std::move(name), std::move(value));
  }
  const std::vector<const wchar_t*> order = tagkey::keywords(type);
  auto rank = [&order](const KXSTRING& name) {
    for (size_t i = 0; i < order.size(); ++i)
      if (name == order[i]) return i;
    return order.size();
  };
  std::stable_sort(parts.begin(), parts.end(),
                   [&rank](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
  KXSTRING key;
  for (const auto& [name, value] : parts)
    key += (key.empty() ? L"" : L" ") + name + L"(" + value + L")";
  return key;
}

}  // namespace

KXSTRING Euit_List::keyWords(const Euit_ListEntry& e) const {
  if (e.keyParms.count() != 0) {
    KXSTRING key = e.keyParms.toString();
    while (!key.empty() && key.back() == L' ') key.pop_back();
    return key;
  }
  // A released entry keeps its key in the index only; a failure names it
  // once, so the index is searched.
  for (const auto& [indexKey, position] : byKey)
    if (position == e.position) return keyOfIndex(e.objType, indexKey);
  return KXSTRING();
}

bool Euit_List::lookUpLeft(Euit_ListEntry& e) {
  if (!e.leftToUse) return true;
  const KX_TypeBuilder* builder = run.builders().type(e.objType);
  if (builder->findLeft != nullptr) {
    // Cleared first: finding it through its owner may name it again.
    e.leftToUse = false;
    if (!builder->findLeft(run, e)) {
      e.leftToUse = true;
      return false;
    }
    e.checkedIn = transactions;
    return true;
  }
  KXBOOL found = 0;
  std::unique_ptr<DIRBase> object;
  {
    // The row as the part passed over left it, not made ready for a
    // re-import.
    run.findingLeft = true;
    struct Done {
      ImportRun& run;
      ~Done() { run.findingLeft = false; }
    } done{run};
    object.reset(builder->obtain(run, e.keyParms, e.onlyNamed ? 0 : 1, found));
  }
  if (!object || !found) return false;
  // What the file gave it beyond its row (a step's flags) holds over the
  // row, as for one read again after it was let go.
  if (builder->keepOverRelease != nullptr && builder->takeBack != nullptr && e.dirObj != nullptr)
    builder->takeBack(*object, builder->keepOverRelease(*e.dirObj));
  // The owner of parts the rest of the file may give again, as a lookup
  // while passing over notes it.
  if (!run.passingOver && !e.onlyNamed) later::definedBefore(run, *object);
  if (e.own) objects.push_back(std::move(e.own));
  e.dirObj = object.get();
  e.own = std::move(object);
  e.leftToUse = false;
  e.onlyNamed = false;
  // Read in this transaction.
  e.checkedIn = transactions;
  holding.push_back(e.position);
  return true;
}

void Euit_List::useLeft(Euit_ListEntry& e) {
  if (lookUpLeft(e)) return;
  // Gone since the run before found it: missing here as in one run that
  // names it first here. Its empty object is the one such a run holds.
  if (e.onlyNamed) {
    e.leftToUse = false;
    e.onlyNamed = false;
    e.state = Euit_ListEntry::Undefined;
    return;
  }
  if (e.state == Euit_ListEntry::Stored) kx_refuse_restart(run, e);
  e.leftToUse = false;
  e.state = Euit_ListEntry::New;
}

DIRBase* Euit_List::heldNow(Euit_ListEntry& e) {
  if (e.leftToUse) useLeft(e);
  return held(e);
}

const Euit_ListEntry* Euit_List::firstMissingLeftToUse(const Euit_ListEntry* before) {
  if (const Euit_ListEntry* missing = firstMissingOfEachKind(leftStored, before)) return missing;
  // One found by its key stands before those found through their owners.
  if (before != nullptr && run.builders().type(before->objType)->foundByKey) return nullptr;
  return firstMissingOfEachKind(leftStoredOwned, before);
}

const Euit_ListEntry* Euit_List::firstMissingOfEachKind(const std::vector<size_t>& stored,
                                                        const Euit_ListEntry* before) {
  size_t count = stored.size();
  if (before != nullptr) {
    auto at = std::find(stored.begin(), stored.end(), static_cast<size_t>(before->position));
    if (at != stored.end()) count = static_cast<size_t>(at - stored.begin());
  }
  // A database may lack some kind's rows and hold later ones of another (a
  // table's columns, not the step after them): each kind is asked on its
  // own, the first missing of them named.
  std::map<KXINT, std::vector<size_t>> kinds;
  for (size_t i = 0; i < count; ++i) kinds[entries[stored[i]].objType].push_back(stored[i]);
  const Euit_ListEntry* first = nullptr;
  for (const auto& kind : kinds) {
    const Euit_ListEntry* missing = firstMissingIn(kind.second);
    if (missing != nullptr && (first == nullptr || missing->position < first->position))
      first = missing;
  }
  return first;
}

const Euit_ListEntry* Euit_List::firstMissingIn(const std::vector<size_t>& stored) {
  const size_t count = stored.size();
  if (count == 0 || lookUpLeft(entries[stored[count - 1]])) return nullptr;
  // The first missing one: all before `low` were found, the one at `high`
  // is missing.
  size_t low = 0, high = count - 1;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (lookUpLeft(entries[stored[middle]]))
      low = middle + 1;
    else
      high = middle;
  }
  return &entries[stored[high]];
}

Euit_ListEntry* Euit_List::assocEntryOf(const Euit_ListEntry& e, KXINT side) {
  if (side != 0) {
    auto it = secondSide.find(e.position);
    return it == secondSide.end() ? nullptr : &entries[it->second];
  }
  return e.assocAt != Euit_ListEntry::kNoPlace ? &entries[e.assocAt] : nullptr;
}

DIRBase* Euit_List::held(Euit_ListEntry& e) {
  assert(e.position < entries.size() && &entries[e.position] == &e);
  if (e.leftToUse && !run.passingOver) useLeft(e);
  if (!e.released) {
    // A restart's pass writes nothing: a row is checked once it goes on.
    if (e.committed && e.checkedIn != transactions && !run.passingOver) stillThere(e);
    return e.dirObj;
  }
  // Only committed objects are let go, and a released entry holds none.
  assert(e.committed && e.dirObj == nullptr);
  KXRC rc;
  std::unique_ptr<DIRBase> object(DIRBase::retrieveIdBase(e.storedId, e.objType, rc));
  if ((rc.ok() && !object) || DIRBase::isNotFound(rc) ||
      (object && kx::toUtf8(namesOf(*object)) != e.storedNames)) {
    throw goneError(e.objType, keyWords(e), e.storedId,
                    kx::fromUtf8(std::string(e.storedNames)));
  }
  if (!rc.ok() || !object) {
    if (rc.ok()) rc = listError(kKeyFindsNoObject, L"Euit_List::held");
    throw rc.addContext(L"Euit_List::held: " + DIRBase::objectTypeToString(e.objType) + L" " +
                        e.storedId.toString());
  }
  // What the row does not hold of it, as it was when let go.
  const KX_TypeBuilder* builder = run.builders().type(e.objType);
  if (builder != nullptr && builder->takeBack != nullptr) builder->takeBack(*object, e.kept);
  e.dirObj = object.get();
  e.own = std::move(object);
  e.released = false;
  // Just read in this transaction: it is there.
  e.checkedIn = transactions;
  // Read once in a restart's pass, not again at each checkpoint it passes.
  (run.passingOver ? readWhilePassing : holding).push_back(e.position);
  return e.dirObj;
}

void Euit_List::stillThere(Euit_ListEntry& e) {
  e.checkedIn = transactions;
  if (e.dirObj == nullptr || !isRowId(e.dirObj->getId())) return;
  // Rows this run stored or found before its last commit: another program
  // may have deleted one since, and what the run links to it would point at
  // no row.
  DIRId id = e.dirObj->getId();
  KXRC rc;
  std::unique_ptr<DIRBase> row(DIRBase::retrieveIdBase(id, e.objType, rc));
  if (rc.ok() && row && namesOf(*row) == namesOf(*e.dirObj)) return;
  if (rc.ok() || DIRBase::isNotFound(rc))
    throw goneError(e.objType, keyWords(e), id, namesOf(*e.dirObj));
  throw rc.addContext(L"Euit_List::held: " + DIRBase::objectTypeToString(e.objType) + L" " +
                      id.toString());
}

void Euit_List::noteLinked(Euit_ListEntry& e) {
  if (e.linked) return;
  e.linked = true;
  links.push_back(e.position);
}

void Euit_List::associate(Euit_ListEntry& e, Euit_ListEntry& with, KXINT side) {
  if (side != 0) {
    held(with);
    secondSide[e.position] = with.position;
    return;
  }
  // One whose row is found at its first use is taken then.
  e.assocObj = with.leftToUse ? nullptr : held(with);
  e.assocAt = with.position;
  if (releasable(run.builders(), with.objType)) noteLinked(e);
}

void Euit_List::associateOutside(Euit_ListEntry& e, DIRBase* outside) {
  e.assocObj = outside;
  e.assocAt = Euit_ListEntry::kNoPlace;
}

DIRBase* Euit_List::assocOf(Euit_ListEntry& e, KXINT side) {
  if (side != 0) {
    auto it = secondSide.find(e.position);
    return it == secondSide.end() ? nullptr : held(entries[it->second]);
  }
  if (e.assocAt != Euit_ListEntry::kNoPlace && e.assocObj == nullptr) {
    Euit_ListEntry& with = entries[e.assocAt];
    DIRBase* object = held(with);
    if (with.leftToUse) return object;
    e.assocObj = object;
    if (releasable(run.builders(), entries[e.assocAt].objType)) noteLinked(e);
  }
  return e.assocObj;
}

void Euit_List::rebind(Euit_ListEntry& e, std::unique_ptr<DIRBase> stored) {
  if (e.own) objects.push_back(std::move(e.own));
  e.dirObj = stored.get();
  e.own = std::move(stored);
  ++e.taken;
  e.released = false;
  // It holds its row now, also one left to its first use.
  e.leftToUse = false;
  e.onlyNamed = false;
  holding.push_back(e.position);
  ++rebinds;
}

void Euit_List::rebindKeyMaps(Euit_ListEntry& key, std::vector<std::unique_ptr<DIRBase>> stored) {
  Euit_ListEntry::KeyMaps& maps = key.keyMaps();
  for (size_t i = 0; i < maps.at.size() && i < stored.size(); ++i)
    rebind(entries[maps.at[i]], std::move(stored[i]));
  maps.held.clear();
}

KXSTRING Euit_List::assocKeyOf(const Euit_ListEntry& e, KXINT side) const {
  if (side != 0) {
    auto it = secondSide.find(e.position);
    return it == secondSide.end() ? KXSTRING() : keyWords(entries[it->second]);
  }
  return e.assocAt != Euit_ListEntry::kNoPlace ? keyWords(entries[e.assocAt]) : KXSTRING();
}

void Euit_List::addKeyMap(Euit_ListEntry& e, Euit_ListEntry& map) {
  assert(map.objType == DIRBase::KeyMapType);
  KXLIST<KeyMap*>* maps = keyMapsOf(e);
  maps->push_back(impbld::typed<KeyMap>(held(map)));
  e.keyMaps().at.push_back(map.position);
  noteLinked(e);
}

KXLIST<KeyMap*>* Euit_List::keyMapsOf(Euit_ListEntry& e) {
  Euit_ListEntry::KeyMaps& maps = e.keyMaps();
  bool stale = maps.held.size() != maps.at.size() || maps.builtAt != rebinds;
  // One a restart passed over holds its row only from its first use.
  for (size_t i = 0; !stale && !run.passingOver && i < maps.at.size(); ++i)
    stale = entries[maps.at[i]].leftToUse;
  if (stale) {
    maps.held.clear();
    maps.builtAt = rebinds;
    for (size_t at : maps.at) {
      assert(entries[at].objType == DIRBase::KeyMapType);
      maps.held.push_back(impbld::typed<KeyMap>(held(entries[at])));
    }
    noteLinked(e);
  }
  return e.keyMapList;
}

std::vector<Euit_ListEntry*> Euit_List::keyMapEntriesOf(Euit_ListEntry& e) {
  std::vector<Euit_ListEntry*> out;
  if (e.maps == nullptr) return out;
  for (size_t at : e.maps->at) out.push_back(&entries[at]);
  return out;
}

void Euit_List::releaseCommitted() {
  // Which objects go is decided before any goes: an entry's object may be
  // one that another object owns (a table's primary key).
  std::vector<Euit_ListEntry*> going;
  if (!run.passingOver && !readWhilePassing.empty()) {
    holding.insert(holding.end(), readWhilePassing.begin(), readWhilePassing.end());
    readWhilePassing.clear();
  }
  for (size_t at : holding) {
    Euit_ListEntry& e = entries[at];
    // One waiting for its relation keeps what the file gave it.
    if (e.released || e.dirObj == nullptr || !e.committed ||
        !releasable(run.builders(), e.objType))
      continue;
    // One its own tagset stores, named before the file defines it, is
    // obtained again as its definer then (redefine): it keeps its object.
    if (e.definedAt == 0 && run.builders().type(e.objType)->storedByValidate) continue;
    if (!isRowId(e.dirObj->getId()) || hasRepeatedName(e.keyParms)) continue;
    e.storedId = e.dirObj->getId();
    const KX_TypeBuilder* builder = run.builders().type(e.objType);
    e.kept = builder->keepOverRelease != nullptr ? builder->keepOverRelease(*e.dirObj) : 0;
    const std::string names = kx::toUtf8(namesOf(*e.dirObj));
    if (names != e.storedNames) e.storedNames = texts.keep(names);
    e.released = true;
    going.push_back(&e);
  }
  // An entry kept now stays as it is to the end; one read again later is
  // held anew.
  holding.clear();
  // What entries hold of the released objects is found again through the
  // objects' entries.
  for (size_t at : links) {
    Euit_ListEntry& e = entries[at];
    if (e.assocAt != Euit_ListEntry::kNoPlace && entries[e.assocAt].released) e.assocObj = nullptr;
    if (e.maps)
      for (size_t m : e.maps->at)
        if (entries[m].released) e.maps->held.clear();
    e.linked = false;
  }
  links.clear();
  // Newest first, as at the end of the run: a deleted object clears the
  // links its partners keep to it.
  std::sort(going.begin(), going.end(),
            [](const Euit_ListEntry* a, const Euit_ListEntry* b) { return a->position > b->position; });
  for (Euit_ListEntry* e : going) {
    e->dirObj = nullptr;
    e->own.reset();
    e->keyParms = Euit_ParmList();
  }
}

void Euit_List::noteChanged(Euit_ListEntry& e, DIRBase::objectType linked) {
  if (e.changed || !e.committed) return;
  const KX_TypeBuilder* builder = run.builders().type(e.objType);
  if (builder == nullptr || builder->checkpoint == nullptr) return;
  if (linked != DIRBase::NoType && linked == builder->uncheckedLinks) return;
  e.changed = true;
  changed.push_back(e.position);
}

void Euit_List::empty() {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].own) objects.push_back(std::move(entries[i].own));
  entries.clear();
  committedUpTo = 0;
  ++transactions;
  ++emptied;
  byKey.clear();
  texts.clear();
  repeatedNames.clear();
  holding.clear();
  readWhilePassing.clear();
  links.clear();
  changed.clear();
  storedLate.clear();
  leftStored.clear();
  leftStoredOwned.clear();
  secondSide.clear();
}

void Euit_List::reset() {
  empty();
  // Later objects may hold links to earlier ones: released newest first.
  while (!objects.empty()) objects.pop_back();
}

std::string euit_index_key(KXINT type, const Euit_ParmList& key) { return indexKey(type, key); }
