#include "tagimport/EUITLIST.h"

#include <algorithm>
#include <utility>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "tagimport/EUIKXOBJ.h"

namespace {

const KXSTRING kSource = L"EUITLIST";

KXRC listError(KXINT code, const KXSTRING& method) {
  KXRC rc;
  set_import_error(rc, code, kSource, method);
  return rc;
}

bool hasRepeatedName(const Euit_ParmList& key) {
  for (size_t i = 0; i < key.count(); ++i)
    for (size_t j = i + 1; j < key.count(); ++j)
      if (key.at(i)->nameRef() == key.at(j)->nameRef()) return true;
  return false;
}

// Decimal digits, without the locale machinery of a general conversion
// (the index key is built for every look-up).
void appendNumber(KXSTRING& out, unsigned long long n) {
  wchar_t digits[24];
  size_t i = sizeof digits / sizeof digits[0];
  do {
    digits[--i] = static_cast<wchar_t>(L'0' + n % 10);
    n /= 10;
  } while (n != 0);
  out.append(digits + i, sizeof digits / sizeof digits[0] - i);
}

// The index key of (type, key): the parameters sorted by name, each part
// led by its length, so no value can pass for a separator. Two keys with
// distinct names are equal by Euit_ParmList::operator== exactly when their
// index keys are.
KXSTRING indexKey(KXINT type, const Euit_ParmList& key) {
  std::vector<std::pair<const KXSTRING*, const KXSTRING*>> parts;
  parts.reserve(key.count());
  for (size_t i = 0; i < key.count(); ++i)
    parts.emplace_back(&key.at(i)->nameRef(), &key.at(i)->valueRef());
  std::sort(parts.begin(), parts.end(),
            [](const auto& a, const auto& b) { return *a.first < *b.first; });
  size_t length = 12;
  for (const auto& [name, value] : parts) length += name->size() + value->size() + 24;
  KXSTRING out;
  out.reserve(length);
  appendNumber(out, static_cast<unsigned long long>(static_cast<KXUINT>(type)));
  for (const auto& [name, value] : parts) {
    out += L'|';
    appendNumber(out, name->size());
    out += L':';
    out += *name;
    appendNumber(out, value->size());
    out += L':';
    out += *value;
  }
  return out;
}

}  // namespace

Euit_ListEntry::Euit_ListEntry() : ownKeyMaps(std::make_unique<KXLIST<KeyMap*>>()) {
  keyMapList = ownKeyMaps.get();
}

Euit_ListEntry::~Euit_ListEntry() = default;

Euit_List& Euit_List::getInstance() {
  static Euit_List list;
  return list;
}

Euit_List::~Euit_List() { reset(); }

void Euit_List::index(size_t position) {
  const Euit_ListEntry& e = *entries[position];
  if (hasRepeatedName(e.keyParms)) {
    repeatedNames.push_back(position);
  } else {
    byKey.emplace(indexKey(e.objType, e.keyParms), position);
  }
}

Euit_ListEntry* Euit_List::find(KXINT type, const Euit_ParmList& key) const {
  size_t best = entries.size();
  // An entry whose key names no parameter twice equals only a key that is
  // the same set of parameters: the index finds it.
  if (!hasRepeatedName(key)) {
    auto it = byKey.find(indexKey(type, key));
    if (it != byKey.end()) best = it->second;
  }
  // Keys that name a parameter twice compare by first namesakes; the few
  // such entries are scanned.
  for (size_t position : repeatedNames) {
    if (position >= best) break;
    const Euit_ListEntry& e = *entries[position];
    if (e.objType == type && e.keyParms == key) {
      best = position;
      break;
    }
  }
  return best < entries.size() ? entries[best].get() : nullptr;
}

DIRBase* Euit_List::get(KXINT type, const Euit_ParmList& key, KXBOOL defining) {
  if (Euit_ListEntry* e = find(type, key)) return e->dirObj;
  const KX_TypeBuilder* builder = kx_type_builder(type);
  if (builder == nullptr) return nullptr;
  if (builder->referenceNeedsDefinition && !defining) error1();

  KXBOOL found = 0;
  std::unique_ptr<DIRBase> object(builder->obtain(key, defining, found));
  if (!object) return nullptr;

  auto entry = std::make_unique<Euit_ListEntry>();
  entry->objType = static_cast<DIRBase::objectType>(type);
  entry->dirObj = object.get();
  entry->keyParms.copyFrom(key);
  entry->state = 2 * (found ? 1 : 0) + (defining ? 1 : 0);
  objects.push_back(std::move(object));
  entries.push_back(std::move(entry));
  index(entries.size() - 1);
  return entries.back()->dirObj;
}

KXINT Euit_List::state(KXINT type, const Euit_ParmList& key) const {
  const Euit_ListEntry* e = find(type, key);
  return e ? e->state : -1;
}

void Euit_List::setCreatedFlag(KXINT type, const Euit_ParmList& key) {
  Euit_ListEntry* e = find(type, key);
  if (e == nullptr) return;
  if (e->state == Euit_ListEntry::New || e->state == Euit_ListEntry::ToUpdate) {
    e->state = Euit_ListEntry::Stored;
    return;
  }
  KXRC rc = listError(13232, L"Euit_List::setCreatedFlag");
  rc.tokens[0] = e->dirObj ? e->dirObj->getName() : KXSTRING();
  throw rc;
}

void Euit_List::error1() { throw listError(13230, L"Euit_List::error1"); }

KXRC Euit_List::commit_checkpoint(KXRC& rc) {
  // Entries before `committedUpTo` are committed, and a committed entry
  // keeps its state: a checkpoint looks only at the entries made since the
  // last one, not at the whole list again.
  for (size_t i = committedUpTo; i < entries.size(); ++i) {
    Euit_ListEntry* e = entries[i].get();
    if (e->state >= Euit_ListEntry::Validated) continue;
    const KX_TypeBuilder* builder = kx_type_builder(e->objType);
    if (builder != nullptr && builder->checkpoint != nullptr) builder->checkpoint(*e);
    e->state = Euit_ListEntry::Validated;
  }
  // The log is complete up to the checkpoint before its commit; a log that
  // cannot be written commits nothing more.
  Euit_Tagfile::flush_log();
  KXRC logRc = Euit_Tagfile::log_failure();
  if (!logRc.ok()) throw logRc;
  KXRC committed = KXOdbc::getConnection(0)->commit();
  if (!committed.ok()) throw committed.addContext(L"Euit_List::commit_checkpoint");
  Euit_Tagfile::write_log(L"Metadata has been validated and commited to this point.");
  for (size_t i = committedUpTo; i < entries.size(); ++i)
    entries[i]->state = Euit_ListEntry::Committed;
  committedUpTo = entries.size();
  // The next transaction starts holding the write lock, as the first did.
  KXRC locked = euit_begin_write();
  if (!locked.ok()) throw locked.addContext(L"Euit_List::commit_checkpoint");
  rc = KXRC();
  return rc;
}

void Euit_List::empty() {
  entries.clear();
  committedUpTo = 0;
  byKey.clear();
  repeatedNames.clear();
}

void Euit_List::reset() {
  empty();
  // Later objects may hold links to earlier ones: released newest first.
  while (!objects.empty()) objects.pop_back();
}

KXRC euit_begin_write() {
  KXOdbcConnect* connection = KXOdbc::getConnection(0);
  if (connection->dialect().engine() != KXOdbcDialect::SQLite) return KXRC();
  // SQLite lets one connection write at a time. A transaction that reads
  // first and writes later cannot wait for another writer (the engine
  // answers "busy" at once to avoid a deadlock); one whose first statement
  // writes waits for the lock under the data source's busy timeout. The
  // statement changes nothing.
  const KXSTRING prefix = KXConfiguration::getInstance()->getTablePrefix();
  const KXSTRING sql = L"UPDATE " + prefix + L".configuration SET name = name WHERE 1 = 0";
  KXOdbcCursor& cursor = connection->keptCursor(sql);
  KXRC rc = cursor.prepare(sql);
  if (rc.ok()) rc = cursor.executeIgnoreNDF();
  if (!rc.ok()) rc.addContext(L"euit_begin_write");
  return rc;
}
