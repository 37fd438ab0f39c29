#include "metadata/framework/DDDPREL.h"

#include <cstring>
#include <string>
#include <utility>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DIRColumns.h"

namespace {

const wchar_t* const kSource = L"DDDPREL";

bool sameId(const DIRId& a, const DIRId& b) { return std::strncmp(a.value(), b.value(), 10) == 0; }

bool isPlaceholder(const DIRId& id) { return sameId(id, DIRId()); }

std::string idKey(const DIRId& id) { return std::string(id.value(), strnlen(id.value(), 10)); }


// What this process wrote to the relationship table through the
// collections in the open transaction, so that a collection whose owner's
// row was stored new in it can tell whether its rows changed since, also
// through another object of the same row. Nobody else can link a row that
// is not committed yet; once the transaction ends (commit or rollback),
// another connection can have linked anything, so a new era starts, and no
// collection of an earlier era counts as current. Any write the ledger
// cannot follow (a statement of a class's own, a delete of a whole side,
// another connect) starts a new era too. With auto-commit nothing is
// followed.
class LinkLedger {
 public:
  static LinkLedger& get() {
    static LinkLedger ledger;
    return ledger;
  }

  uint64_t era() {
    KXOdbcConnect* c = KXOdbc::getConnection(0);
    const uint64_t writes = c->writesOf("relationship");
    if (c != connection_ || c->session() != session_ || c->rollbacks() != rollbacks_ ||
        c->commits() != commits_ || !c->manualCommit() || writes != writes_) {
      connection_ = c;
      session_ = c->session();
      rollbacks_ = c->rollbacks();
      commits_ = c->commits();
      writes_ = writes;
      marks_.clear();
      ++era_;
    }
    return era_;
  }

  // The rows of one end (relation, side, id) as one number; 0 for an id
  // that is not ten digits, whose rows are never taken as followed.
  uint64_t endKey(const KXSTRING& relation, bool targetSide, const DIRId& id) {
    uint64_t number = 0;
    const char* digits = id.value();
    for (int i = 0; i < 10; ++i) {
      if (digits[i] < '0' || digits[i] > '9') return 0;
      number = number * 10 + static_cast<uint64_t>(digits[i] - '0');
    }
    auto at = names_.find(relation);
    if (at == names_.end()) at = names_.emplace(relation, names_.size() + 1).first;
    return (at->second << 35) | (static_cast<uint64_t>(targetSide) << 34) | number;
  }

  // The count of writes followed so far: a mark above it came later.
  uint64_t clock() const { return clock_; }

  uint64_t mark(uint64_t key) const {
    auto at = marks_.find(key);
    return at == marks_.end() ? 0 : at->second;
  }

  // One write just run, to the rows of both ends.
  void wrote(uint64_t sourceKey, uint64_t targetKey) {
    KXOdbcConnect* c = KXOdbc::getConnection(0);
    // Only this one write since the last look: followed. Otherwise the era
    // moves on at the next look.
    if (sourceKey != 0 && targetKey != 0 && c == connection_ && c->session() == session_ &&
        c->rollbacks() == rollbacks_ && c->commits() == commits_ && c->manualCommit() &&
        c->writesOf("relationship") == writes_ + 1) {
      ++writes_;
      ++clock_;
      marks_[sourceKey] = clock_;
      marks_[targetKey] = clock_;
    }
  }

 private:
  KXOdbcConnect* connection_ = nullptr;
  uint64_t session_ = 0;
  uint64_t rollbacks_ = 0;
  uint64_t commits_ = 0;
  uint64_t writes_ = 0;
  uint64_t era_ = 1;
  uint64_t clock_ = 0;
  std::unordered_map<KXSTRING, uint64_t> names_;
  std::unordered_map<uint64_t, uint64_t> marks_;
};

// Set while stale rows are passed over.
StaleRowListener* staleListener = nullptr;

KXRC bindName(KXOdbcCursor& cursor, std::string& text, SQLULEN precision, SQLLEN length) {
  return cursor.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, precision, 0, &text[0],
                              length, nullptr);
}

// The parameters of a statement about one pair's row (relation name,
// owner, partner), in the order the pair statements take them; kept alive
// until the statement ran.
struct PairParms {
  std::string name;
  char owner[11];
  char partner[11];
  PairParms(const KXSTRING& relation, const DIRId& ownerId, const DIRId& partnerId)
      : name(kx::toUtf8(relation)) {
    std::memcpy(owner, ownerId.value(), sizeof owner);
    std::memcpy(partner, partnerId.value(), sizeof partner);
  }
  KXRC bind(KXOdbcCursor& cursor) {
    KXRC rc = bindName(cursor, name, name.size(), static_cast<SQLLEN>(name.size()));
    if (rc.ok()) rc = dirBindId(cursor, 2, owner);
    if (rc.ok()) rc = dirBindId(cursor, 3, partner);
    return rc;
  }
};


}  // namespace

StaleRowsPassedOver::StaleRowsPassedOver(StaleRowListener& listener) : before(staleListener) {
  staleListener = &listener;
}

StaleRowsPassedOver::~StaleRowsPassedOver() { staleListener = before; }

// ---------------------------------------------------------------------------
// RelationElement

RelationElement::RelationElement() = default;

RelationElement::RelationElement(const DIRId& idParm, RelationCollectionBase* parentParm)
    : id(idParm), parent(parentParm) {}

RelationElement::RelationElement(DIRBase* target, RelationCollectionBase* parentParm)
    : id(target->getId()), value(target), parent(parentParm) {}

RelationElement::~RelationElement() {
  if (owned && value != nullptr) {
    DIRBase* partner = value;
    value = nullptr;
    delete partner;
  }
}

DIRBase* RelationElement::getValue(KXRC& rc) {
  if (value != nullptr) return value;

  DIRBase* partner = DIRBase::retrieveIdBase(id, parent->tType, rc);
  if (!rc.ok()) {
    delete partner;
    hold(nullptr);
    return nullptr;
  }
  if (partner == nullptr) return nullptr;
  hold(partner);
  owned = 1;

  // Enter the owner into the partner's end of the relation, not owned.
  RelationCollectionBase* s = parent->symmetricOf(partner);
  if (s != nullptr) {
    DIRId ownerId = parent->owner->getId();
    RelationElement* back = nullptr;
    if (s->uFlag) {
      auto e = std::make_unique<RelationElement>(ownerId, s);
      s->unload();
      back = s->append(std::move(e));
      s->state = 2;
    } else {
      back = s->getElement(ownerId);
      if (back == nullptr) back = s->append(std::make_unique<RelationElement>(ownerId, s));
    }
    back->hold(parent->owner);
    back->owned = 0;
  }
  return value;
}

void RelationElement::hold(DIRBase* v) {
  if (parent != nullptr && value != nullptr) {
    auto range = parent->byValue.equal_range(value);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == this) {
        parent->byValue.erase(it);
        break;
      }
    }
  }
  value = v;
  if (parent != nullptr && v != nullptr) parent->byValue.emplace(v, this);
}

void RelationElement::setSymmetricNull() {
  if (value == nullptr || parent == nullptr) return;
  // A collection not made yet holds no back-link.
  RelationCollectionBase* s = value->madeCollection(parent->name, !parent->reverse);
  if (s == nullptr) return;
  RelationElement* back = s->getElement(parent->owner->getId());
  if (back != nullptr && back->value == parent->owner) {
    back->hold(nullptr);
    back->owned = 0;
  }
}

// ---------------------------------------------------------------------------
// RelationCollectionBase

RelationCollectionBase::RelationCollectionBase(DIRBase* s, const KXSTRING& nameParm,
                                               KXBOOL reverseParm,
                                               DIRBase::objectType tTypeParm, KXBOOL uFlagParm)
    : uFlag(uFlagParm), reverse(reverseParm), name(nameParm), tType(tTypeParm), owner(s) {
  owner->addCollection(this);
}

RelationCollectionBase::~RelationCollectionBase() {
  // Leave the owner's list first: partners deleted below look for their
  // symmetric collections in the owner, and must not find this one.
  owner->removeCollection(this);
  std::vector<std::unique_ptr<RelationElement>> doomed = std::move(elements);
  elements.clear();
  byId.clear();
  byValue.clear();
  for (auto& e : doomed) {
    e->setSymmetricNull();
    e.reset();
  }
}

RelationCollectionBase* RelationCollectionBase::symmetricOf(DIRBase* partner) const {
  return partner->getCollection(name, !reverse);
}

RelationElement* RelationCollectionBase::append(std::unique_ptr<RelationElement> e) {
  RelationElement* added = e.get();
  elements.push_back(std::move(e));
  byId[idKey(added->id)] = added;
  if (added->value != nullptr) byValue.emplace(added->value, added);
  return added;
}

void RelationCollectionBase::forget(RelationElement* e) {
  auto at = byId.find(idKey(e->id));
  if (at != byId.end() && at->second == e) byId.erase(at);
  if (e->value != nullptr) {
    auto range = byValue.equal_range(e->value);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == e) {
        byValue.erase(it);
        break;
      }
    }
  }
}

void RelationCollectionBase::removeAt(size_t i) {
  forget(elements[i].get());
  std::unique_ptr<RelationElement> e = std::move(elements[i]);
  elements.erase(elements.begin() + static_cast<long>(i));
  // A partner that stays alive must not keep pointing at the owner.
  e->setSymmetricNull();
  e.reset();
}

KXSTRING RelationCollectionBase::loadStatement(KXBOOL reverseParm) {
  if (!reverseParm)
    return L"SELECT target_zelid FROM " + dirTableName(L"RELATIONSHIP") + L" WHERE relation_name = ? AND source_zelid = ? FOR FETCH ONLY";
  return L"SELECT source_zelid FROM " + dirTableName(L"RELATIONSHIP") + L" WHERE relation_name = ? AND target_zelid = ? FOR FETCH ONLY";
}

KXSTRING RelationCollectionBase::staleRowsStatement(const KXSTRING& sourceWord,
                                                   const KXSTRING& targetWord) {
  return L"SELECT r.source_zelid, r.target_zelid, s.zelid FROM " +
         dirTableName(L"RELATIONSHIP") + L" r LEFT JOIN " + dirTableName(sourceWord) +
         L" s ON s.zelid = r.source_zelid LEFT JOIN " + dirTableName(targetWord) +
         L" t ON t.zelid = r.target_zelid WHERE r.relation_name = ?"
         L" AND ((s.zelid IS NULL AND t.zelid IS NOT NULL)"
         L" OR (s.zelid IS NOT NULL AND t.zelid IS NULL))"
         L" ORDER BY r.source_zelid, r.target_zelid FOR FETCH ONLY";
}

KXRC RelationCollectionBase::staleRows(const KXSTRING& relation, const KXSTRING& sourceWord,
                                       const KXSTRING& targetWord, std::vector<StaleRow>& rows) {
  rows.clear();
  const KXSTRING sql = staleRowsStatement(sourceWord, targetWord);
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  std::string nameText = kx::toUtf8(relation);
  nameText.resize(std::max<size_t>(nameText.size(), 20) + 1, '\0');
  char source[11] = {};
  char target[11] = {};
  char live[11] = {};
  SQLLEN sourceInd = 0;
  SQLLEN targetInd = 0;
  SQLLEN liveInd = 0;
  KXRC rc = cursor.prepare(sql);
  if (rc.ok()) rc = bindName(cursor, nameText, 20, 20);
  if (rc.ok()) rc = cursor.bindCol(1, SQL_C_CHAR, source, sizeof source, &sourceInd);
  if (rc.ok()) rc = cursor.bindCol(2, SQL_C_CHAR, target, sizeof target, &targetInd);
  if (rc.ok()) rc = cursor.bindCol(3, SQL_C_CHAR, live, sizeof live, &liveInd);
  if (rc.ok()) {
    while (cursor.fetch(rc) == 1) {
      StaleRow row;
      row.source.setValue(source);
      row.target.setValue(target);
      row.sourceLive = liveInd != SQL_NULL_DATA;
      rows.push_back(row);
    }
  }
  return rc.ok() ? rc : rc.addContext(L"RelationCollectionBase::staleRows");
}

KXSTRING RelationCollectionBase::deleteSideStatement(bool sourceSide) {
  return L"DELETE FROM " + dirTableName(L"RELATIONSHIP") + L" WHERE relation_name = ? AND " +
         (sourceSide ? L"source_zelid = ?" : L"target_zelid = ?");
}

KXSTRING RelationCollectionBase::deleteOthersStatement(bool sourceSide) {
  return deleteSideStatement(sourceSide) +
         (sourceSide ? L" AND target_zelid <> ?" : L" AND source_zelid <> ?");
}

KXSTRING RelationCollectionBase::insertStatement(KXBOOL reverseParm) {
  if (!reverseParm)
    return L"INSERT INTO " + dirTableName(L"RELATIONSHIP") + L" (relation_name, source_zelid, target_zelid) VALUES( ?, ?, ?)";
  return L"INSERT INTO " + dirTableName(L"RELATIONSHIP") + L" (relation_name, target_zelid, source_zelid) VALUES( ?, ?, ?)";
}

KXSTRING RelationCollectionBase::pairStatement(KXBOOL reverseParm) {
  return L"SELECT source_zelid FROM " + dirTableName(L"RELATIONSHIP") + L" WHERE relation_name = ? AND " +
         (!reverseParm ? L"source_zelid = ? AND target_zelid = ?"
                       : L"target_zelid = ? AND source_zelid = ?") +
         L" FOR FETCH ONLY";
}

KXSTRING RelationCollectionBase::deletePairStatement(KXBOOL reverseParm) {
  return L"DELETE FROM " + dirTableName(L"RELATIONSHIP") + L" WHERE relation_name = ? AND " +
         (!reverseParm ? L"source_zelid = ? AND target_zelid = ?"
                       : L"target_zelid = ? AND source_zelid = ?");
}

KXRC RelationCollectionBase::load() {
  known = false;
  for (auto& e : elements) e->seen = 0;

  KXOdbcConnect* connection = KXOdbc::getConnection(0);
  const int slot = reverse ? 4 : 3;
  KXRC rc;
  KXOdbcCursor* cursor = connection->getCursor(slot, rc);
  if (cursor == nullptr || !rc.ok()) return rc.addContext(L"RelationCollectionBase::load");

  std::string nameText = kx::toUtf8(name);
  nameText.resize(std::max<size_t>(nameText.size(), 20) + 1, '\0');
  char ownerId[11];
  std::memcpy(ownerId, owner->getId().value(), sizeof ownerId);
  char fetched[11] = {};
  SQLLEN fetchedInd = 0;

  rc = cursor->prepare(loadStatement(reverse));
  if (rc.ok()) rc = bindName(*cursor, nameText, 20, 20);
  if (rc.ok()) rc = dirBindId(*cursor, 2, ownerId);
  if (rc.ok()) rc = cursor->bindCol(1, SQL_C_CHAR, fetched, sizeof fetched, &fetchedInd);
  if (rc.ok()) {
    int32_t got;
    while ((got = cursor->fetch(rc)) != 0) {
      if (got != 1) break;
      if (fetchedInd == SQL_NULL_DATA) continue;
      DIRId rowId;
      rowId.setValue(fetched);
      RelationElement* e = getElement(rowId);
      if (e == nullptr) e = append(std::make_unique<RelationElement>(rowId, this));
      e->seen = 1;
    }
  }
  KXRC released = connection->dropCursor(slot);
  if (!released.ok()) rc = released;
  if (!rc.ok()) return rc.addContext(L"RelationCollectionBase::load");

  for (size_t i = elements.size(); i-- > 0;) {
    if (!elements[i]->seen) removeAt(i);
  }
  state = 1;
  // What was read may change at once through another connection: only an
  // owner stored new in this transaction is known to match the table.
  return dropStale();
}

KXRC RelationCollectionBase::dropStale() {
  // A to-one end holds one row or none unless rows were left behind: its
  // partners are read now (a reader of the end reads them anyway), so that
  // the count and the first partner are the live one's.
  if (staleListener == nullptr || !uFlag) return KXRC();
  std::vector<DIRId> gone;
  for (size_t i = elements.size(); i-- > 0;) {
    RelationElement& e = *elements[i];
    if (e.value != nullptr) continue;
    KXRC rc;
    e.getValue(rc);
    if (rc.ok()) continue;
    if (!DIRBase::isNotFound(rc)) return rc.addContext(L"RelationCollectionBase::load");
    gone.push_back(e.id);
    removeAt(i);
  }
  // Told once the elements are whole again: the listener may read them.
  for (const DIRId& id : gone) staleListener->passedOver(*this, id);
  return KXRC();
}

bool RelationCollectionBase::matchesTable() const {
  if (!known) return false;
  LinkLedger& ledger = LinkLedger::get();
  const uint64_t key = ledger.endKey(name, reverse, owner->getId());
  return key != 0 && ledger.era() == knownEra && ledger.mark(key) == knownMark;
}

void RelationCollectionBase::nowKnown() {
  LinkLedger& ledger = LinkLedger::get();
  known = true;
  knownEra = ledger.era();
  knownMark = ledger.mark(ledger.endKey(name, reverse, owner->getId()));
}

void RelationCollectionBase::ledgerWrote(const DIRBase* partner) const {
  const DIRId& source = reverse ? partner->getId() : owner->getId();
  const DIRId& target = reverse ? owner->getId() : partner->getId();
  LinkLedger& ledger = LinkLedger::get();
  ledger.wrote(ledger.endKey(name, false, source), ledger.endKey(name, true, target));
}

KXINT RelationCollectionBase::entries(KXRC& rc) {
  rc = matchesTable() ? KXRC() : load();
  if (!rc.ok()) rc.addContext(L"RelationCollectionBase::entries");
  return static_cast<KXINT>(elements.size());
}

void RelationCollectionBase::unload() {
  std::vector<std::unique_ptr<RelationElement>> doomed = std::move(elements);
  elements.clear();
  byId.clear();
  byValue.clear();
  for (auto& e : doomed) {
    e->setSymmetricNull();
    e.reset();
  }
  state = 0;
}

RelationElement* RelationCollectionBase::getElement(const DIRId& idParm) const {
  auto at = byId.find(idKey(idParm));
  return at == byId.end() ? nullptr : at->second;
}

DIRNewRowStamp relationNewRowStamp(const DIRId& id) {
  LinkLedger& ledger = LinkLedger::get();
  DIRNewRowStamp stamp;
  stamp.era = ledger.era();
  stamp.clock = ledger.clock();
  stamp.id = id;
  return stamp;
}

void RelationCollectionBase::ownerRowWasNew(const DIRNewRowStamp& stamp) {
  known = false;
  // Under another id since, it is not known what its rows were then.
  if (!sameId(stamp.id, owner->getId())) return;
  LinkLedger& ledger = LinkLedger::get();
  const uint64_t mark = ledger.mark(ledger.endKey(name, reverse, owner->getId()));
  // A mark above the stamp's clock: its rows were written since, and a
  // collection made then would no longer match the table.
  if (mark > stamp.clock) return;
  known = true;
  knownEra = stamp.era;
  knownMark = mark;
}

void RelationCollectionBase::ownerRowIsNew() {
  if (elements.empty()) {
    nowKnown();
  } else {
    known = false;
  }
}

RelationElement* RelationCollectionBase::getFirstElement(KXRC& rc) {
  // Read again unless nothing can have changed the rows since.
  rc = matchesTable() ? KXRC() : load();
  if (!rc.ok()) {
    rc.addContext(L"from RelationCollectionBase::GetFirstElement");
    return nullptr;
  }
  current = -1;
  return getNextElement(rc);
}

RelationElement* RelationCollectionBase::getNextElement(KXRC& rc) {
  rc = KXRC();
  ++current;
  if (current < 0 || static_cast<size_t>(current) >= elements.size()) {
    current = static_cast<KXINT>(elements.size());
    return nullptr;
  }
  return elements[static_cast<size_t>(current)].get();
}

DIRBase* RelationCollectionBase::getFirstBase(KXRC& rc) {
  return partnerOf(getFirstElement(rc), rc, L"RelationCollectionBase::GetFirstBase");
}

DIRBase* RelationCollectionBase::getNextBase(KXRC& rc) {
  return partnerOf(getNextElement(rc), rc, L"RelationCollectionBase::GetNextBase");
}

DIRBase* RelationCollectionBase::partnerOf(RelationElement* e, KXRC& rc, const wchar_t* context) {
  while (rc.ok() && e != nullptr) {
    DIRBase* partner = e->getValue(rc);
    if (rc.ok()) return partner;
    if (staleListener == nullptr || !DIRBase::isNotFound(rc)) {
      rc.addContext(context);
      return nullptr;
    }
    staleListener->passedOver(*this, e->getId());
    e = getNextElement(rc);
  }
  return nullptr;
}

// 3102: the pair is linked already; the message names both objects.
KXRC RelationCollectionBase::alreadyRelated(const DIRBase* target) const {
  auto classOf = [](const DIRBase* o) {
    return o != nullptr ? DIRBase::objectTypeToString(o->getObjectType()) : KXSTRING(L"?");
  };
  return kx::makeError(3102, KXRC::KindMetadata, kSource, L"RelationCollectionBase::addLocal",
                       {name, classOf(owner), owner != nullptr ? owner->getName() : KXSTRING(),
                        classOf(target), target->getName()});
}

// 3103: the target has no id yet; the message names it and the owner.
KXRC RelationCollectionBase::notStoredToRelate(const DIRBase* target, const wchar_t* method) const {
  return kx::makeError(3103, KXRC::KindMetadata, kSource, method,
                       {name, DIRBase::objectTypeToString(target->getObjectType()),
                        target->getName(),
                        owner != nullptr ? DIRBase::objectTypeToString(owner->getObjectType())
                                         : KXSTRING(L"?"),
                        owner != nullptr ? owner->getName() : KXSTRING()});
}

// A link operation without a partner: refused, never dereferenced.
KXRC RelationCollectionBase::noPartner(const wchar_t* method) const {
  return kx::makeError(3106, KXRC::KindMetadata, kSource, method,
                       {owner != nullptr ? DIRBase::objectTypeToString(owner->getObjectType())
                                         : KXSTRING(L"?"),
                        DIRBase::objectTypeToString(tType)});
}

KXRC RelationCollectionBase::addLocal(DIRBase* target, KXBOOL) {
  if (target == nullptr) return noPartner(L"RelationCollectionBase::addLocal");
  if (isPlaceholder(target->getId()))
    return notStoredToRelate(target, L"RelationCollectionBase::addLocal");
  // Memory alone changes here; addDB and destroyDB say again what they
  // know once the table holds the same.
  known = false;
  if (uFlag) {
    unload();
    state = 2;
  } else if (getElement(target->getId()) != nullptr) {
    return alreadyRelated(target);
  }
  // Another element that still holds this object (under an id it had
  // before) lets go of it.
  std::vector<RelationElement*> holding;
  auto range = byValue.equal_range(target);
  for (auto it = range.first; it != range.second; ++it) holding.push_back(it->second);
  for (RelationElement* e : holding) e->hold(nullptr);
  append(std::make_unique<RelationElement>(target, this));
  return KXRC();
}

KXRC RelationCollectionBase::add(DIRBase* target, KXBOOL relationOwnedFlag) {
  if (target == nullptr) return noPartner(L"RelationCollectionBase::add");
  KXRC rc = addLocal(target, relationOwnedFlag);
  if (!rc.ok()) return rc.addContext(L"RelationCollectionBase::add");

  RelationCollectionBase* s = symmetricOf(target);
  if (s == nullptr) return rc;  // the partner's class does not declare this relation
  RelationElement* e = s->getElement(owner->getId());
  if (e != nullptr && e->value == nullptr) {
    e->hold(owner);
    e->owned = 0;
    return rc;
  }
  if (e != nullptr && e->value == owner) return rc;
  rc = s->addLocal(owner, relationOwnedFlag);
  if (!rc.ok()) return rc.addContext(L"RelationCollectionBase::add");
  s->state = 2;
  return rc;
}

KXRC RelationCollectionBase::deleteRows(bool sourceSide, const DIRId& idParm,
                                        const DIRId* keep) {
  const KXSTRING sql = keep ? deleteOthersStatement(sourceSide) : deleteSideStatement(sourceSide);
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  std::string nameText = kx::toUtf8(name);
  char idBuf[11];
  std::memcpy(idBuf, idParm.value(), sizeof idBuf);
  char keepBuf[11] = {};
  if (keep) std::memcpy(keepBuf, keep->value(), sizeof keepBuf);
  KXRC rc = cursor.prepare(sql);
  if (rc.ok()) rc = bindName(cursor, nameText, nameText.size(), static_cast<SQLLEN>(nameText.size()));
  if (rc.ok()) rc = dirBindId(cursor, 2, idBuf);
  if (rc.ok() && keep) rc = dirBindId(cursor, 3, keepBuf);
  if (rc.ok()) rc = cursor.executeIgnoreNDF();
  return rc;
}

KXRC RelationCollectionBase::addDB(DIRBase* target, KXBOOL relationOwnedFlag) {
  if (target == nullptr) return noPartner(L"RelationCollectionBase::addDB");
  if (isPlaceholder(target->getId())) {
    KXRC rc = notStoredToRelate(target, L"RelationCollectionBase::addDB");
    rc.nativeText = L"Invalid DIRId for Target - XXXXXXXXXX";
    return rc;
  }
  // Memory decides nothing that another connection can have changed: only
  // an end whose row was stored new in this transaction is known to have no
  // other rows than those linked through this process. A to-one end that is
  // not known gives up the row that is there, whoever wrote it; a to-many
  // end needs no read, as the table refuses a second row for a pair.
  KXRC rc;
  RelationCollectionBase* s = symmetricOf(target);
  const bool ownerKnown = matchesTable();
  const bool ownerHadNone = ownerKnown && elements.empty();
  const bool targetKnown = s != nullptr && s->matchesTable();
  const bool targetHadNone = targetKnown && s->elements.empty();

  bool wasHeld = getElement(target->getId()) != nullptr;
  rc = add(target, relationOwnedFlag);
  if (!rc.ok() && !wasHeld) dropRefused(target);
  if (!rc.ok() && rc.code == 3102 && !ownerKnown) {
    // Memory may hold a row that a link elsewhere has replaced since: the
    // table decides, asked for this pair's row alone (reading every row of
    // the owner would make linking a large collection quadratic).
    bool held = false;
    KXRC again = holdsRow(target->getId(), held);
    if (!again.ok()) return again.addContext(L"RelationCollectionBase::addDB");
    if (held) return rc;
    dropElement(target->getId());
    wasHeld = false;
    rc = add(target, relationOwnedFlag);
    if (!rc.ok()) dropRefused(target);
  }
  if (!rc.ok()) return rc;

  // A to-one end gives up its earlier partner, in the table as in memory;
  // an end known to have had none has nothing to give up. The partner's
  // end keeps a row with this owner, so that the insert finds a link that
  // was there already (3102).
  if (uFlag) {
    if (!ownerHadNone) rc = deleteRows(!reverse, owner->getId(), nullptr);
  } else if (s != nullptr && s->uFlag) {
    const DIRId ownerId = owner->getId();
    if (!targetHadNone) rc = deleteRows(reverse, target->getId(), &ownerId);
  }
  if (!rc.ok()) return rc;

  rc = insertRow(target);
  if (rc.ok()) {
    // A known end holds what the table now holds.
    ledgerWrote(target);
    if (ownerKnown) nowKnown();
    if (s != nullptr && targetKnown) s->nowKnown();
    if (s != nullptr && !targetKnown) s->known = false;
  }
  if (DIRBase::isDuplicate(rc)) {
    // Another object wrote the same row: it was related already, and the
    // element added for it stands for that row. What else the owner holds
    // is read again at its next walk, as the end is not known to match.
    known = false;
    if (s != nullptr) s->known = false;
    return alreadyRelated(target);
  }
  return rc;
}

KXRC RelationCollectionBase::holdsRow(const DIRId& partner, bool& held) {
  held = false;
  const KXSTRING sql = pairStatement(reverse);
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  PairParms parms(name, owner->getId(), partner);
  char fetched[11] = {};
  SQLLEN fetchedInd = 0;
  KXRC rc = cursor.prepare(sql);
  if (rc.ok()) rc = parms.bind(cursor);
  if (rc.ok()) rc = cursor.bindCol(1, SQL_C_CHAR, fetched, sizeof fetched, &fetchedInd);
  if (rc.ok()) held = cursor.fetch(rc) == 1;
  if (rc.ok()) rc = cursor.closeResult();
  return rc.ok() ? rc : rc.addContext(L"RelationCollectionBase::holdsRow");
}

void RelationCollectionBase::dropElement(const DIRId& partner) {
  known = false;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (sameId(elements[i]->id, partner)) {
      removeAt(i);
      return;
    }
  }
}

// A link refused at the partner's end leaves no element here that holds
// the partner: the partner does not know this owner and would leave it
// pointing at freed memory when it goes first.
void RelationCollectionBase::dropRefused(DIRBase* target) {
  RelationElement* e = getElement(target->getId());
  if (e == nullptr || e->value != target) return;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].get() == e) {
      removeAt(i);
      return;
    }
  }
}

KXRC RelationCollectionBase::insertRow(DIRBase* target) {
  const KXSTRING sql = insertStatement(reverse);
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  PairParms parms(name, owner->getId(), target->getId());
  KXRC rc = cursor.prepare(sql);
  if (rc.ok()) rc = parms.bind(cursor);
  if (rc.ok()) rc = cursor.execute();
  return rc;
}

KXRC RelationCollectionBase::destroyLocal(DIRBase* target) {
  if (target == nullptr) return noPartner(L"RelationCollectionBase::destroyLocal");
  dropElement(target->getId());
  return KXRC();
}

KXRC RelationCollectionBase::destroy(DIRBase* target) {
  if (target == nullptr) return noPartner(L"RelationCollectionBase::destroy");
  KXRC rc = destroyLocal(target);
  if (!rc.ok()) return rc.addContext(L"RelationCollectionBase::destroy - local");
  RelationCollectionBase* s = symmetricOf(target);
  if (s != nullptr) {
    if (s->state == 0 && !s->uFlag) {
      rc = s->load();
      if (!rc.ok()) return rc.addContext(L"RelationCollectionBase::destroy - symmetric");
    }
    rc = s->destroyLocal(owner);
  }
  return rc;
}

KXRC RelationCollectionBase::destroyDB(DIRBase* target) {
  if (target == nullptr) return noPartner(L"RelationCollectionBase::destroyDB");
  const KXSTRING sql = deletePairStatement(reverse);
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  PairParms parms(name, owner->getId(), target->getId());
  KXRC rc = cursor.prepare(sql);
  if (!rc.ok()) return rc.addContext(L"RelationCollectionBase::DestroyDB");
  rc = parms.bind(cursor);
  if (!rc.ok()) return rc;
  const bool wasCurrent = matchesTable();
  rc = cursor.executeIgnoreNDF();
  if (rc.ok()) ledgerWrote(target);
  if (rc.ok()) rc = destroy(target);
  // The row and the element went together.
  if (rc.ok() && wasCurrent) nowKnown();
  if (!rc.ok()) rc.addContext(L"RelationCollectionBase::DestroyDB");
  return rc;
}

KXRC RelationCollectionBase::destroyDBAll(DIRId& idParm) {
  // The rows go, the elements stay: memory no longer matches the table.
  known = false;
  const KXSTRING sql = deleteSideStatement(!reverse);
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  std::string nameText = kx::toUtf8(name);
  char idBuf[11];
  std::memcpy(idBuf, idParm.value(), sizeof idBuf);
  KXRC rc = cursor.prepare(sql);
  if (!rc.ok()) return rc.addContext(L"RelationCollectionBase::destroyDBAll");
  rc = bindName(cursor, nameText, nameText.size(), static_cast<SQLLEN>(nameText.size()));
  if (rc.ok()) rc = dirBindId(cursor, 2, idBuf);
  if (rc.ok()) rc = cursor.executeIgnoreNDF();
  return rc;
}

// ---------------------------------------------------------------------------
// Building a class's collections

void makeRelationCollections(DIRBase* owner, const RelationSpec* specs,
                             std::unique_ptr<RelationCollectionBase>* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i].reset();
  for (size_t i = 0; i < count; ++i) {
    const RelationSpec& s = specs[i];
    out[i].reset(new RelationCollectionBase(owner, s.name, s.reverse, s.partner, s.toOne));
  }
}

void makeRelationCollections(DIRBase* owner, std::initializer_list<RelationSlot> slots) {
  for (const RelationSlot& slot : slots) slot.member->reset();
  for (const RelationSlot& slot : slots) {
    const RelationSpec& s = slot.spec;
    slot.member->reset(new RelationCollectionBase(owner, s.name, s.reverse, s.partner, s.toOne));
  }
}

// ---------------------------------------------------------------------------
// Collections made when first asked for

RelationCollectionBase* LazyCollection::get() const {
  if (!collection) {
    collection.reset(
        new RelationCollectionBase(owner, spec.name, spec.reverse, spec.partner, spec.toOne));
    if (ownerRowNew) collection->ownerRowWasNew(owner->newRowStamp());
    ownerRowNew = false;
  }
  return collection.get();
}

void LazyCollection::reset() {
  collection.reset();
  ownerRowNew = false;
}

bool LazyCollection::declares(const KXSTRING& name, KXBOOL reverse) const {
  return (spec.reverse != 0) == (reverse != 0) && name == spec.name;
}

void makeRelationCollections(DIRBase* owner, const RelationSpec* specs, LazyCollection* out,
                             size_t count) {
  for (size_t i = 0; i < count; ++i) out[i].reset();
  for (size_t i = 0; i < count; ++i) {
    out[i].owner = owner;
    out[i].spec = specs[i];
  }
  owner->declareCollections(out, count);
}
