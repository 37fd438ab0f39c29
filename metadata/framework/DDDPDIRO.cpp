/*
 * Builds and runs the SQL that stores, changes, loads and deletes the metadata objects' rows, and
 * proposes free default names for new ones. DIRInsert and DIRSelect gather column descriptions
 * that point into the caller's variables; DIRBase turns them into a prepared statement, binds its
 * own common columns first and the class's columns after them. A load runs SQLSelect, then
 * SQLFetch, which copies the bound buffers into the members. The update time read or written last
 * is kept as text, and SQLUpdate uses it to detect that somebody else changed the row.
 * Relationship collections hang on the object and are told when its row changes.
 */
#include "metadata/framework/DDDPDIRO.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <string>
#include <utility>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "metadata/framework/DDDPREL.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRFactory.h"
#include "runtime/KXSecrets.h"

namespace {

const wchar_t* const kSource = L"DDDPDIRO";

// Rounds of the insert's id-collision recovery: an id is taken only where
// a writer that does not reserve its ids took it, and after the first
// collision the ids come from above the table's highest.
constexpr int kInsertRounds = 8;

KXRC metadataError(int32_t code, const KXSTRING& method,
                   std::initializer_list<KXSTRING> tokens = {}) {
  return kx::makeError(code, KXRC::KindMetadata, kSource, method, tokens);
}

// Binds the string's own storage, not a copy. Without an indicator the value ends at its
// terminating zero, and the driver reads it only at execution, so `text` must neither move nor be
// destroyed before then.
KXRC bindText(KXOdbcCursor& cursor, SQLUSMALLINT ipar, std::string& text, SQLULEN precision,
              SQLLEN bufferLength) {
  return cursor.bindParameter(ipar, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, precision, 0,
                              &text[0], bufferLength, nullptr);
}

// A time stamp as its text: what was read goes back exactly as it came,
// whatever its form. `ind` null: the text ends with its zero.
KXRC bindTimestamp(KXOdbcCursor& cursor, SQLUSMALLINT ipar, std::string& text, SQLLEN* ind) {
  // The digits after the first point become the scale: `2001-02-03 04:05:06.123456` has 26
  // characters with the point at index 19, so 26 - 19 - 1 = 6. A text without a point gets 0.
  const size_t point = text.find('.');
  const SQLSMALLINT digits =
      static_cast<SQLSMALLINT>(point == std::string::npos ? 0 : text.size() - point - 1);
  // The column size is at least 19, the length of a time stamp that stops at the seconds, even for
  // a shorter text. The buffer length includes the terminating zero.
  return cursor.bindParameter(ipar, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TIMESTAMP,
                              std::max<SQLULEN>(text.size(), 19), digits, &text[0],
                              static_cast<SQLLEN>(text.size() + 1), ind);
}

// The class's own columns of an insert or update, from parameter `ipar` on;
// `ipar` ends past the last one.
KXRC bindClassColumns(KXOdbcCursor& cursor, const DIRInsert& ins, SQLUSMALLINT& ipar) {
  // The order of the list is the order of the markers, because both statement builders walk the
  // same list. The bound addresses are the ones the class handed to add(), so its variables must
  // live until the statement has executed.
  for (const DIRInsertCol& c : ins.getColumns()) {
    KXRC rc = cursor.bindParameter(ipar++, static_cast<SQLSMALLINT>(c.fParamType),
                                   static_cast<SQLSMALLINT>(c.fCType),
                                   static_cast<SQLSMALLINT>(c.fSqlType), c.cbColDef,
                                   static_cast<SQLSMALLINT>(c.ibScale), c.rgbValue, c.cbValueMax,
                                   c.pcbValue);
    if (!rc.ok()) return rc;
  }
  return KXRC();
}

// Whether a row of `table` carries the id in `idBuf`; `found` tells, a
// failure of the look-up comes back (and leaves `found` false).
KXRC findId(const KXSTRING& table, char* idBuf, bool& found) {
  found = false;
  // A cursor of its own leaves the caller's statement and bindings untouched, which lets SQLInsert
  // execute again after this look-up without binding anew.
  KXOdbcCursor check;
  onControlConnection(check);
  KXRC rc = check.prepare(L"SELECT 0 FROM " + table + L" WHERE zelid = ?");
  if (!rc.ok()) return rc;
  rc = dirBindId(check, 1, idBuf);
  if (!rc.ok()) return rc;
  int32_t zero = 0;
  rc = check.bindCol(1, SQL_C_LONG, &zero, 0, nullptr);
  if (!rc.ok()) return rc;
  KXRC fetchRc;
  // The selected constant is of no interest, only whether a row came. Callers read an OK result
  // with `found` false as "no such row", so a failed fetch has to come back as its own error.
  found = check.fetch(fetchRc) == 1;
  return found ? KXRC() : fetchRc;
}

// A new id for a row of `table`: the next of the table's reserved ids, or a
// drawn one when its ids are used up (the insert's recovery then looks for
// a free one).
KXRC drawNewId(const KXSTRING& table, DIRId& id) {
  bool drawn = false;
  KXRC rc = DIRIds::next(table, id, drawn);
  if (rc.ok() && !drawn) id.setRandom();
  return rc;
}

// A fetched text: the bytes the indicator gives, never more than the buffer
// holds before its terminating zero.
KXSTRING fetchedText(const char* buf, size_t size, SQLLEN ind) {
  // strnlen keeps the scan inside the buffer when no zero is there. A 100-byte value cut to fit an
  // 81-byte buffer has an indicator of 100 but only 80 bytes held, so 80 are taken. A negative
  // indicator takes what is held, so callers test for NULL first.
  size_t held = strnlen(buf, size);
  size_t n = ind < 0 ? held : std::min(static_cast<size_t>(ind), held);
  return kx::fromUtf8(buf, n);
}

KXSTRING tablePrefix() { return KXConfiguration::getInstance()->getTablePrefix(); }

}  // namespace

// ---------------------------------------------------------------------------
// Statement builders

void DIRInsert::add(KXSTRING colNameParm, KXINT fParamTypeParm, KXINT fCTypeParm,
                    KXINT fSqlTypeParm, KXUINT cbColDefParm, KXINT ibScaleParm,
                    void* rgbValueParm, SQLLEN cbValueMaxParm, SQLLEN* pcbValueParm) {
  // Only the addresses of the value and its indicator are stored. The value is read at execution,
  // so it may still change after this call, but the variable must stay where it is.
  columns.push_back(DIRInsertCol{std::move(colNameParm), fParamTypeParm, fCTypeParm,
                                 fSqlTypeParm, cbColDefParm, ibScaleParm, rgbValueParm,
                                 cbValueMaxParm, pcbValueParm});
}

const KXSTRING& DIRInsert::insertStatement() const {
  // Columns are only ever appended here, so an unchanged count means that the cached text still
  // fits. Code that replaced a column in place would have to invalidate the text itself.
  if (insertTextColumns == columns.size()) return insertText;
  KXSTRING sql = L"INSERT INTO " + tableName +
                 L"(zelid, updated_by, update_ts, name, short_description";
  for (const DIRInsertCol& c : columns) sql += L", " + c.colName;
  // The five fixed markers are numbers 1 to 5 in SQLInsert, which binds id, writer, time, name and
  // short description in this order and starts the class's columns at 6.
  sql += L") VALUES (?, ?, ?, ?, ?";
  for (size_t i = 0; i < columns.size(); ++i) sql += L", ?";
  sql += L")";
  insertText = std::move(sql);
  insertTextColumns = columns.size();
  return insertText;
}

// The marker order is a contract with SQLUpdate: four common columns, the class's columns, then
// id, old time and the null flag. With two class columns these last three are numbers 7, 8 and 9.
KXSTRING DIRInsert::updateStatement() const {
  KXSTRING sql = L"UPDATE " + tableName +
                 L" SET updated_by = ?, update_ts = ?, name = ?, short_description = ?";
  for (const DIRInsertCol& c : columns) sql += L", " + c.colName + L" = ?";
  // A row read without an update time is the same row while it still has
  // none (the third marker: 1 when it was read so).
  sql += L"WHERE zelid = ? AND (update_ts = ? OR (update_ts IS NULL AND ? = 1))";
  return sql;
}

void DIRSelect::addCol(const KXSTRING& colName, KXINT fCType, void* rgbValue,
                       SQLLEN cbValueMax, SQLLEN* pcbValue) {
  columns.push_back(DIRSelectCol{colName, fCType, rgbValue, cbValueMax, pcbValue});
  textBuilt = false;
}

// Makes the object ready for another query by dropping columns, parameters and the built text as
// well as the buffers. Columns and parameters must therefore be added after this call, not before
// it.
void DIRSelect::reset(const KXSTRING& tableNameParm, const KXSTRING& where) {
  tableName = tableNameParm;
  whereClause = where;
  idInd = updatedByInd = updateTsInd = nameInd = shortDescInd = 0;
  std::memset(idBuf, 0, sizeof idBuf);
  std::memset(updatedByBuf, 0, sizeof updatedByBuf);
  std::memset(nameBuf, 0, sizeof nameBuf);
  std::memset(shortDescBuf, 0, sizeof shortDescBuf);
  std::memset(updateTsBuf, 0, sizeof updateTsBuf);
  columns.clear();
  parms.clear();
  textBuilt = false;
}

void DIRSelect::addParm(KXUINT ipar, KXINT fParamType, KXINT fCType, KXINT fSqlType,
                        KXUINT cbColDef, KXINT ibScale, void* rgbValue, SQLLEN cbValueMax,
                        SQLLEN* pcbValue) {
  parms.push_back(DIRSelectParm{ipar, fParamType, fCType, fSqlType, cbColDef, ibScale,
                                rgbValue, cbValueMax, pcbValue});
}

const KXSTRING& DIRSelect::statement() const {
  if (textBuilt) return text;
  static const KXSTRING head = L"SELECT zelid, updated_by, update_ts, name, short_description";
  static const KXSTRING tail = L" FOR FETCH ONLY";
  // Works out the exact length so that the text is allocated once: 7 is " FROM " plus the blank
  // before the where clause, and each further column costs its name plus 2 for ", ".
  size_t length = head.size() + 7 + tableName.size() + whereClause.size() + tail.size();
  for (const DIRSelectCol& c : columns) length += 2 + c.colName.size();
  text.clear();
  text.reserve(length);
  text += head;
  for (const DIRSelectCol& c : columns) {
    text += L", ";
    text += c.colName;
  }
  text += L" FROM ";
  text += tableName;
  text += L' ';
  text += whereClause;
  text += tail;
  textBuilt = true;
  return text;
}

// ---------------------------------------------------------------------------
// DIRBase

DIRBase::DIRBase() { longDescription.owner = this; }

DIRBase::~DIRBase() = default;

// Visits the first block of declared collections and then the further ones. There is no early
// exit, so a callback that looks for one entry has to ignore the rest by itself. The slots are
// reached through pointers, which is why even a const method may change or make a collection here.
template <class F>
void DIRBase::forEachLazy(F f) const {
  for (size_t i = 0; i < lazy.count; ++i) f(lazy.slots[i]);
  for (const LazyBlock& b : moreLazy)
    for (size_t i = 0; i < b.count; ++i) f(b.slots[i]);
}

KXRC DIRBase::valueTooLong(const KXSTRING& source, const KXSTRING& method,
                           const KXSTRING& parameter, const KXSTRING& value,
                           const KXSTRING& typeWord) const {
  // The value passes through withoutConnectSecrets before shownStart shortens it, so the
  // shortening works on text that has already been filtered. An empty `typeWord` stands for this
  // object's own type.
  return kx::makeError(3110, KXRC::KindMetadata, source, method,
                       {parameter, typeWord.empty() ? objectTypeToString(objType) : typeWord,
                        shownName(), kx::shownStart(kx::withoutConnectSecrets(value))});
}

KXSTRING DIRBase::shownName() const { return name.empty() ? KXSTRING(L"(no name yet)") : name; }

KXRC DIRBase::setName(const KXSTRING& parm) {
  // The limit applies to the UTF-8 length, not to the number of characters: 41 letters "é" take 82
  // bytes and are refused. A refused value leaves the old name in place. The 81 bytes reserved in
  // DIRInsertBuffers are this limit plus the terminating zero.
  if (kx::utf8Length(parm) > 80) {
    KXRC rc = valueTooLong(kSource, L"", L"name", parm);
    kx::setLengthTokens(rc, parm, 80);
    return rc;
  }
  name = parm;
  return KXRC();
}

KXRC DIRBase::setShortDescription(const KXSTRING& parm) {
  // The same rule as in setName with 254 bytes, matched by the 255 bytes that DIRInsertBuffers
  // reserves.
  if (kx::utf8Length(parm) > 254) {
    KXRC rc = valueTooLong(kSource, L"", L"shortDescription", parm);
    kx::setLengthTokens(rc, parm, 254);
    return rc;
  }
  shortDescription = parm;
  return KXRC();
}

KXSTRING DIRBase::objectTypeToString(objectType t) {
  // Indexed by the numeric value of the type, so the order has to follow the enumeration; 23, for
  // example, gives PrimaryKey. A new type needs its entry here and a higher bound in the test
  // below, otherwise it shows as None.
  static const wchar_t* const names[] = {
      L"None",          L"BusinessView",   L"BVAlias",          L"BVSchedule",
      L"InformationResource", L"DataResource", L"Attribute",     L"SecurityGroup",
      L"Map",           L"KXUser",         L"BVSecurity",       L"PIN",
      L"AgentSite",     L"AggreFunc",      L"TrigFunc",         L"AttributeLink",
      L"UserFunction",  L"ProgFunc",       L"ProgParm",         L"UDPGrouping",
      L"ProgType",      L"CustomCalender", L"CalenderDate",     L"PrimaryKey",
      L"ForeignKey",    L"KeyMap",         L"Subject",          L"FindAttributeRYX",
      L"SearchCriteria", L"Process",       L"StarSchema",       L"OLAPCube",
      L"DRCorrelation"};
  if (t < 1 || t > 32) return names[0];
  return names[t];
}

bool DIRBase::isNotFound(const KXRC& rc) {
  // Both parts are needed, since a code alone does not say which kind of error it belongs to.
  // SQLUpdate returns this pair when the row no longer exists.
  return rc.code == 3142 && rc.nativeKind == KXRC::KindMetadata;
}

KXRC DIRBase::recast(KXRC from, int32_t code, const KXSTRING& source, const KXSTRING& method,
                     std::initializer_list<KXSTRING> tokens) {
  // Only code, kind, source, method and tokens are replaced. What else `from` carries, such as the
  // SQL state and the native text, survives, so the database's own reason stays readable under the
  // new message.
  KXRC fresh = kx::makeError(code, KXRC::KindMetadata, source, method, tokens);
  from.code = fresh.code;
  from.nativeKind = fresh.nativeKind;
  from.source = fresh.source;
  from.method = fresh.method;
  from.tokens = fresh.tokens;
  return from;
}

KXRC DIRBase::linkRefusal(const KXSTRING& source, const KXSTRING& method, const DIRBase& owner,
                          bool ownerStored, objectType partnerType, const DIRBase* partner,
                          bool partnerStored) {
  // The tests run in a fixed order: owner stored, partner given, partner stored. The null test
  // must come before the last one, which reads the partner's type and name. An OK result means
  // that nothing stands against the link.
  const KXSTRING ownerType = objectTypeToString(owner.objType);
  if (!ownerStored)
    return kx::makeError(3104, KXRC::KindMetadata, source, method, {ownerType, owner.name});
  if (partner == nullptr)
    return kx::makeError(3106, KXRC::KindMetadata, source, method,
                         {ownerType, objectTypeToString(partnerType)});
  if (!partnerStored)
    return kx::makeError(3104, KXRC::KindMetadata, source, method,
                         {objectTypeToString(partner->objType), partner->name});
  return KXRC();
}

KXRC DIRBase::SQLDeleteId(const KXSTRING& tableName, DIRId& idParm, KXOdbcCursor& cursor) {
  KXRC rc = cursor.prepare(L"DELETE FROM " + tableName + L" WHERE zelid = ?");
  if (!rc.ok()) return rc;
  // The id's own buffer is bound, so `idParm` must live until the execute below.
  rc = dirBindId(cursor, 1, idParm.value());
  if (!rc.ok()) return rc;
  return cursor.executeIgnoreNDF();
}

KXRC DIRBase::SQLDeleteId(const KXSTRING& tableName, DIRId& idParm) {
  // This is the same text that the other overload prepares on the cursor chosen here by that text.
  // Change both together, or the kept cursor no longer belongs to the statement it runs.
  const KXSTRING sql = L"DELETE FROM " + tableName + L" WHERE zelid = ?";
  return SQLDeleteId(tableName, idParm, KXOdbc::getConnection(0)->keptCursor(sql));
}

DIRInsertBuffers::DIRInsertBuffers() {
  // Room for the longest value, so that a text never moves once bound.
  updatedBy.reserve(129);
  updateTs.reserve(40);
  name.reserve(81);
  shortDescription.reserve(255);
}

namespace {
// A text into a bound buffer, in place while it fits.
void refill(std::string& buffer, const KXSTRING& value) {
  // clear() keeps the string's capacity, so a value within the reserved room leaves the bound
  // address valid.
  buffer.clear();
  kx::appendUtf8(buffer, value);
}
}  // namespace

// Writes the row with a new id when `isNew` is set, otherwise with the id the object already has.
// Parameters are bound once, and each round of the loop only refreshes the id's bytes in the bound
// buffer. The long description is stored last, after the row itself is in.
KXRC DIRBase::SQLInsert(KXBOOL isNew, const DIRInsert& ins, KXOdbcCursor& cursor) {
  const KXSTRING& table = ins.getTableName();
  KXRC rc = cursor.prepare(ins.insertStatement());
  if (!rc.ok()) return rc;

  // The cursor's own buffers where it keeps some (a caller's statement of
  // its own gets them for this row only).
  DIRInsertBuffers local;
  DIRInsertBuffers* keep = &local;
  // The first insert on a cursor gives it a set of buffers, and later inserts refill the same
  // ones. If the cursor already keeps an object of another type, the cast yields null and the
  // local set serves, which is enough because the execute happens within this call.
  if (cursor.kept() == nullptr) {
    cursor.keep(std::make_unique<DIRInsertBuffers>());
    keep = static_cast<DIRInsertBuffers*>(cursor.kept());
  } else if (auto* kept = dynamic_cast<DIRInsertBuffers*>(cursor.kept())) {
    keep = kept;
  }
  char* idBuf = keep->idBuf;
  std::memset(idBuf, 0, sizeof keep->idBuf);
  rc = dirBindId(cursor, 1, idBuf);
  if (!rc.ok()) return rc;

  // A registered writer overrides the object's own updated_by; without one, the member's present
  // value is written.
  if (const DIRRowWriter* writer = getCurrentWriter()) updatedBy = writer->rowWriterId();
  refill(keep->updatedBy, updatedBy);
  rc = bindText(cursor, 2, keep->updatedBy, 128, 128);
  if (!rc.ok()) return rc;

  updateTs.setNow();
  updateTsNull = false;
  const std::string stamp = updateTs.storedText();
  keep->updateTs.assign(stamp.data(), stamp.size());  // in place: the binding stays
  rc = bindTimestamp(cursor, 3, keep->updateTs, nullptr);
  if (!rc.ok()) return rc;

  refill(keep->name, name);
  rc = dirBindText(cursor, 4, keep->name);
  if (!rc.ok()) return rc;
  refill(keep->shortDescription, shortDescription);
  rc = dirBindText(cursor, 5, keep->shortDescription);
  if (!rc.ok()) return rc;

  SQLUSMALLINT ipar = 6;
  rc = bindClassColumns(cursor, ins, ipar);
  if (!rc.ok()) return rc;

  if (isNew) {
    rc = drawNewId(table, id);
    if (!rc.ok()) return rc.addContext(L"DIRBase::SQLInsert");
  }

  for (int round = 1;; ++round) {
    // The id parameter stays bound to this buffer, so copying the new id over the old one is all
    // that the next execute needs.
    std::memcpy(idBuf, id.value(), sizeof keep->idBuf);
    rc = cursor.execute();
    // Leaves the loop on success, on an error that is not a duplicate key, and on a duplicate for
    // a row that is not new, whose given id must not be exchanged.
    if (rc.ok() || !isDuplicate(rc) || !isNew) break;

    // A duplicate key: the id, or another unique column such as the name?
    bool taken = false;
    KXRC step = findId(table, idBuf, taken);
    // The id is not in the table, so another unique column collided and a new id would not help.
    // The original duplicate error goes back, unless the look-up itself failed; then that failure
    // does.
    if (!taken) return step.ok() ? rc : step;
    if (round == kInsertRounds) {
      // No free id found: never to be read as a taken name.
      KXRC failed = metadataError(3120, L"DIRBase::SQLInsert", {objectTypeToString(objType), name});
      // The SQL state and native text come from the last execute, so the database's reason is kept
      // although the code now speaks of the id.
      failed.sqlState = rc.sqlState;
      failed.nativeText = rc.nativeText;
      return failed;
    }
    // Another writer took the id without reserving it.
    DIRIds::taken(table);
    // Runs after taken() so that the draw already takes the collision into account; the next round
    // copies the result into the bound buffer.
    step = drawNewId(table, id);
    if (!step.ok()) return step.addContext(L"DIRBase::SQLInsert");
  }
  // The exact text sent to the database is remembered, because the next SQLUpdate compares
  // update_ts with it.
  if (rc.ok()) readUpdateTs = keep->updateTs;
  if (isNew && rc.ok()) {
    // No relationship row can name the new id yet.
    for (RelationCollectionBase* c : collections) c->ownerRowIsNew();
    bool unmade = false;
    forEachLazy([&unmade](LazyCollection& l) {
      // The chained assignment sets the slot's flag and also notes that at least one collection is
      // still unmade. Only then is the stamp below needed, since the made collections have just
      // been told directly.
      if (l.made() == nullptr) unmade = l.ownerRowNew = true;
    });
    if (unmade) newRow = relationNewRowStamp(id);
  }
  if (!rc.ok()) return rc;

  // A failure here is returned although the row has already been inserted, so an error from this
  // method does not prove that the row is missing.
  rc = longDescription.store();
  if (!rc.ok()) rc.addContext(L"called by DIRBase::SQLInsert");
  return rc;
}

// Changes the row only if it still carries the update time this object read. The new time goes
// into the row and, after success, into the object, so that several updates in a row work without
// reading again.
KXRC DIRBase::SQLUpdate(const DIRInsert& ins, KXOdbcCursor& cursor) {
  const KXSTRING& table = ins.getTableName();
  KXRC rc = cursor.prepare(ins.updateStatement());
  if (!rc.ok()) return rc;

  // A new time even within the microsecond of the one read: a run that
  // read the row before this write must find it changed.
  Timestamp newTs;
  // Without a stored time there is nothing the new one has to exceed, so the clock alone decides.
  if (updateTsNull)
    newTs.setNow();
  else
    newTs.setNowPast(updateTs);

  if (const DIRRowWriter* writer = getCurrentWriter()) updatedBy = writer->rowWriterId();
  std::string updatedByText = kx::toUtf8(updatedBy);
  rc = bindText(cursor, 1, updatedByText, 128, 128);
  if (!rc.ok()) return rc;
  std::string newText = newTs.storedText();
  rc = bindTimestamp(cursor, 2, newText, nullptr);
  if (!rc.ok()) return rc;
  std::string nameText = kx::toUtf8(name);
  rc = dirBindText(cursor, 3, nameText);
  if (!rc.ok()) return rc;
  std::string shortText = kx::toUtf8(shortDescription);
  rc = dirBindText(cursor, 4, shortText);
  if (!rc.ok()) return rc;

  SQLUSMALLINT ipar = 5;
  rc = bindClassColumns(cursor, ins, ipar);
  if (!rc.ok()) return rc;
  char idBuf[11];
  // This local copy is bound as the id and used again for the look-up after a failed update, so
  // both ask for the same row.
  std::memcpy(idBuf, id.value(), sizeof idBuf);
  rc = dirBindId(cursor, ipar++, idBuf);
  if (!rc.ok()) return rc;
  std::string oldText = readUpdateTs;
  // For a row read without a time the old time is sent as NULL. Comparing with NULL is never true
  // in SQL, so the flag of 1 bound next lets the `IS NULL` branch find the row.
  SQLLEN oldInd = updateTsNull ? SQL_NULL_DATA : SQL_NTS;
  rc = bindTimestamp(cursor, ipar++, oldText, &oldInd);
  if (!rc.ok()) return rc;
  SQLINTEGER readWithoutTime = updateTsNull ? 1 : 0;
  rc = cursor.bindParameter(ipar, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                            &readWithoutTime, 0, nullptr);
  if (!rc.ok()) return rc;

  rc = cursor.execute();
  if (rc.ok()) {
    // The time members change only after a successful execute. After a failure the object still
    // holds the time it read, and a later attempt is checked against that one.
    updateTs = newTs;
    updateTsNull = false;
    readUpdateTs = std::move(newText);
    rc = longDescription.store();
    if (!rc.ok()) rc.addContext(L"called by DIRBase::SQLUpdate");
    return rc;
  }
  // 100 is the ODBC code for no data, here meaning that no row matched the where clause. Any other
  // code is a real failure and goes back at once.
  if (rc.nativeCode != 100) return rc.addContext(L"called by DIRBase::SQLUpdate");

  // No row has both the id and the time we read: someone changed the row
  // since, or it is gone. Only our own row decides.
  bool exists = false;
  KXRC step = findId(table, idBuf, exists);
  // The id is still there, so the time must differ: 3119 reports the changed row. If the look-up
  // failed, its own error is returned, because a missing row has not been proven; only then does
  // 3142 say that the row is gone.
  if (exists)
    return metadataError(3119, L"DIRBase::SQLUpdate", {objectTypeToString(objType), name});
  if (!step.ok()) return step;
  return metadataError(3142, L"DIRBase::SQLUpdate", {objectTypeToString(objType), name});
}

void DIRBase::setStoredUpdateTs(const std::string& text) {
  updateTsNull = text.empty();
  readUpdateTs = text;
  // A form the parse does not know still finds its row by the text.
  if (updateTsNull || updateTs.fromStoredText(text) != 0) updateTs = Timestamp();
}

// Only prepares and binds; the rows come through SQLFetch. The bound buffers belong to `select`,
// or to the callers who added columns and parameters, so all of them must outlive the fetches.
KXRC DIRBase::SQLSelect(DIRSelect& select, KXOdbcCursor& cursor) {
  KXRC rc = cursor.prepare(select.statement());
  if (!rc.ok()) return rc;
  // Each call's result stands alone: nothing is assigned for a success.
  for (const DIRSelectParm& p : select.parms) {
    KXRC step = cursor.bindParameter(static_cast<SQLUSMALLINT>(p.ipar),
                                     static_cast<SQLSMALLINT>(p.fParamType),
                                     static_cast<SQLSMALLINT>(p.fCType),
                                     static_cast<SQLSMALLINT>(p.fSqlType), p.cbColDef,
                                     static_cast<SQLSMALLINT>(p.ibScale), p.rgbValue,
                                     p.cbValueMax, p.pcbValue);
    if (!step.ok()) return step;
  }
  struct Common {
    SQLSMALLINT cType;
    void* buf;
    SQLLEN len;
    SQLLEN* ind;
  };
  // The entries stand in the order of the five fixed columns in DIRSelect::statement(). They take
  // result columns 1 to 5, so the class's own columns begin at 6.
  const Common common[] = {
      {SQL_C_CHAR, select.idBuf, sizeof select.idBuf, &select.idInd},
      {SQL_C_CHAR, select.updatedByBuf, sizeof select.updatedByBuf, &select.updatedByInd},
      {SQL_C_CHAR, select.updateTsBuf, sizeof select.updateTsBuf, &select.updateTsInd},
      {SQL_C_CHAR, select.nameBuf, sizeof select.nameBuf, &select.nameInd},
      {SQL_C_CHAR, select.shortDescBuf, sizeof select.shortDescBuf, &select.shortDescInd},
  };
  SQLUSMALLINT col = 1;
  for (const Common& c : common) {
    KXRC step = cursor.bindCol(col++, c.cType, c.buf, c.len, c.ind);
    if (!step.ok()) return step;
  }
  for (const DIRSelectCol& c : select.columns) {
    KXRC step = cursor.bindCol(col++, static_cast<SQLSMALLINT>(c.fCType), c.rgbValue,
                               c.cbValueMax, c.pcbValue);
    if (!step.ok()) return step;
  }
  return KXRC();
}

KXRC DIRBase::SQLSelectId(DIRSelect& select, DIRId& idParm, KXOdbcCursor& cursor) {
  select.setWhereClause(kSelectIdWhere);
  // The id goes in as exactly 10 characters from its own buffer, so `idParm` must stay alive and
  // unchanged until the statement has run.
  select.addParm(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, idParm.value(), 10, nullptr);
  KXRC rc = SQLSelect(select, cursor);
  if (!rc.ok()) rc.addContext(L"From DIRBase::SQLSelectId");
  return rc;
}

KXBOOL DIRBase::SQLFetch(DIRSelect& select, KXOdbcCursor& cursor, KXRC& rc) {
  // Any result but 0 brought a row; one that came with a warning stays in rc.
  if (cursor.fetch(rc) == 0) return 0;
  // The collections learn of the new row before any member is filled. The lazy slots lose their
  // mark as well, because a row read from the table may have relationships, unlike one just
  // inserted.
  for (RelationCollectionBase* c : collections) c->ownerRowChanged();
  forEachLazy([](LazyCollection& l) { l.ownerRowNew = false; });
  // Every column comes from this row: a NULL clears what an earlier row left.
  if (select.idInd != SQL_NULL_DATA) {
    // At most 10 bytes go into a zeroed array of 11, so the value handed to setValue always ends
    // with a zero.
    char v[11] = {};
    std::memcpy(v, select.idBuf, strnlen(select.idBuf, 10));
    id.setValue(v);
  }
  // The texts in place: the members keep their room from row to row.
  auto text = [](KXSTRING& member, const char* buf, size_t size, SQLLEN ind) {
    if (ind == SQL_NULL_DATA)
      member.clear();
    else
      dir_detail::assignFetchedText(member, buf, size, ind);
  };
  text(updatedBy, select.updatedByBuf, sizeof select.updatedByBuf, select.updatedByInd);
  if (select.updateTsInd == SQL_NULL_DATA) {
    setStoredUpdateTs(std::string());
  } else {
    // Takes the smaller of the indicator and the bytes really held, since the indicator can give
    // the full length of a value that was cut to fit the buffer.
    const size_t held = strnlen(select.updateTsBuf, sizeof select.updateTsBuf - 1);
    setStoredUpdateTs(std::string(
        select.updateTsBuf, select.updateTsInd < 0
                                ? held
                                : std::min(static_cast<size_t>(select.updateTsInd), held)));
  }
  text(name, select.nameBuf, sizeof select.nameBuf, select.nameInd);
  text(shortDescription, select.shortDescBuf, sizeof select.shortDescBuf, select.shortDescInd);
  return 1;
}

// ---------------------------------------------------------------------------
// Object factory

DIRBase* DIRBase::retrieveIdBase(DIRId& idParm, objectType type, KXRC& rc) {
  // The factory supplies the loading function for the type. A type without one gives error 3112
  // and a null result, so callers have to test the pointer.
  DIRLoader loader = dirFactoryLoader(type);
  if (loader == nullptr) {
    rc.code = 3112;
    rc.nativeKind = KXRC::KindMetadata;
    rc.source = kSource;
    rc.method = L"DIRBase::RetrieveIdBase";
    rc.nativeText = L"Invalid Datatype";
    return nullptr;
  }
  return loader(idParm, rc);
}

// ---------------------------------------------------------------------------
// Relation collection list

void DIRBase::addCollection(RelationCollectionBase* c) { collections.push_back(c); }

void DIRBase::removeCollection(RelationCollectionBase* c) {
  // remove() keeps the others in their order, and a pointer that is not in the list changes
  // nothing.
  collections.erase(std::remove(collections.begin(), collections.end(), c), collections.end());
}

void DIRBase::declareCollections(LazyCollection* slots, size_t count) {
  // The first block is held in the object itself and only further ones go into the vector.
  // Declaring the same array twice has no effect. Only the address is kept, so the array must live
  // as long as the object uses it.
  if (lazy.slots == nullptr) {
    lazy = {slots, count};
    return;
  }
  if (lazy.slots == slots) return;
  for (const LazyBlock& b : moreLazy)
    if (b.slots == slots) return;
  moreLazy.push_back({slots, count});
}

RelationCollectionBase* DIRBase::madeCollection(const KXSTRING& collName,
                                                KXBOOL reverseParm) const {
  for (RelationCollectionBase* c : collections) {
    // The flags are compared as truth values, so two different non-zero values both mean reverse.
    if (c->getName() == collName && (c->isReverse() != 0) == (reverseParm != 0)) return c;
  }
  return nullptr;
}

RelationCollectionBase* DIRBase::getCollection(const KXSTRING& collName,
                                               KXBOOL reverseParm) const {
  RelationCollectionBase* found = madeCollection(collName, reverseParm);
  if (found != nullptr) return found;
  forEachLazy([&](LazyCollection& l) {
    // Slots already made are skipped, since the search above has covered them. Once `found` is set
    // the remaining slots are passed over, so at most one collection is made. Null comes back when
    // nothing declares the name in this direction.
    if (found == nullptr && l.made() == nullptr && l.declares(collName, reverseParm))
      found = l.get();
  });
  return found;
}

KXRC DIRBase::destroyRelations(DIRId& idParm) {
  // Every declared collection has rows to remove, made or not.
  forEachLazy([](LazyCollection& l) { l.get(); });
  // A copy: nothing here removes collections, but the list is the object's.
  std::vector<RelationCollectionBase*> walk = collections;
  for (RelationCollectionBase* c : walk) {
    KXRC rc = c->destroyDBAll(idParm);
    if (!rc.ok()) return rc.addContext(L"DIRBase::destroyRelations");
  }
  return KXRC();
}

namespace {
// One pointer shared by all objects. The writer is not owned, so whoever sets it must reset it
// before the writer is destroyed, because SQLInsert and SQLUpdate call through it.
const DIRRowWriter* currentWriter = nullptr;
}  // namespace

const DIRRowWriter* getCurrentWriter() { return currentWriter; }

void setCurrentWriter(const DIRRowWriter* writer) { currentWriter = writer; }

// ---------------------------------------------------------------------------
// Default names

namespace {

struct DefaultNameRule {
  const wchar_t* tableWord;
  const wchar_t* key;
  const wchar_t* sourceKey;  // information resources: the key of a source
};

const DefaultNameRule* defaultNameRule(DIRBase::objectType t) {
  // Both key types share the table word Key, which is why the name queries need a typestr filter
  // for foreign keys. The map is static, so the pointer returned stays valid. A type without an
  // entry yields null, and getDefaultName answers "none".
  static const std::map<DIRBase::objectType, DefaultNameRule> rules = {
      {DIRBase::BusinessViewType, {L"BusinessView", L"NAME_STEP", nullptr}},
      {DIRBase::InformationResourceType, {L"inforesource", L"NAME_TARGET", L"NAME_SOURCE"}},
      {DIRBase::SecurityGroupType, {L"SecurityGroup", L"NAME_GROUP", nullptr}},
      {DIRBase::KXUserType, {L"KXUser", L"NAME_USER", nullptr}},
      {DIRBase::AgentSiteType, {L"AgentSite", L"NAME_AGENTSITE", nullptr}},
      {DIRBase::ProgFuncType, {L"ProgFunc2", L"NAME_PROGFUNC", nullptr}},
      {DIRBase::UDPGroupingType, {L"UDPgroup", L"NAME_UDPGROUP", nullptr}},
      {DIRBase::PrimaryKeyType, {L"Key", L"DEFAULTNAME_PRIMKEY", nullptr}},
      {DIRBase::ForeignKeyType, {L"Key", L"DEFAULTNAME_FORKEY", nullptr}},
      {DIRBase::SubjectType, {L"Subject", L"NAME_SUBJECT", nullptr}},
      {DIRBase::ProcessType, {L"Process", L"NAME_PROCESS", nullptr}},
      {DIRBase::StarSchemaType, {L"StarSchema", L"NAME_STARSCHEMA", nullptr}},
      {DIRBase::OLAPCubeType, {L"OLAPCube", L"NAME_OLAP_CUBE", nullptr}},
  };
  auto it = rules.find(t);
  return it == rules.end() ? nullptr : &it->second;
}

// A configuration text of component DDD; a missing one is a failure.
bool configText(const wchar_t* key, KXSTRING& out, KXRC& rc) {
  KXRC lookup;
  out = KXConfiguration::getValueString(1, key, lookup);
  // `rc` is touched only on failure, so a successful lookup leaves the caller's result as it was.
  if (!lookup.ok()) {
    rc = lookup.addContext(L"DIRBase::getDefaultName");
    return false;
  }
  return true;
}

KXSTRING replaceFirst(const KXSTRING& text, const KXSTRING& what, const KXSTRING& with) {
  // Replaces one occurrence only: "Copy of %1" with "Sales" gives "Copy of Sales". A text without
  // the placeholder comes back unchanged, and a "%1" inside the inserted name is not expanded
  // again.
  size_t at = text.find(what);
  if (at == KXSTRING::npos) return text;
  return text.substr(0, at) + with + text.substr(at + what.size());
}

// LIKE pattern text with its wildcards taken literally (escape character "!").
std::string likeLiteral(const KXSTRING& text) {
  std::string out;
  for (char c : kx::toUtf8(text)) {
    // For example "50%_a!" becomes "50!%!_a!!". The escape character needs escaping too, or it
    // would swallow the character after it.
    if (c == '!' || c == '%' || c == '_') out += '!';
    out += c;
  }
  return out;
}

// Whether a row named `candidate` exists; false with rc set on a failure.
bool nameTaken(const KXSTRING& table, bool foreignKeys, const KXSTRING& candidate, KXRC& rc,
               bool& failed) {
  failed = false;
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  KXSTRING sql = L"SELECT name from " + table + L" where name = ?";
  if (foreignKeys) sql += L" and typestr = 'F'";
  sql += L" FOR FETCH ONLY";
  std::string value = kx::toUtf8(candidate);
  char nameBuf[81] = {};
  SQLLEN ind = 0;
  KXRC step = cursor.prepare(sql);
  if (step.ok())
    step = cursor.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                std::max<size_t>(value.size(), 1), 0, &value[0], 0, nullptr);
  if (step.ok()) step = cursor.bindCol(1, SQL_C_CHAR, nameBuf, sizeof nameBuf, &ind);
  if (!step.ok()) {
    rc = step;
    failed = true;
    return false;
  }
  KXRC fetchRc;
  bool row = cursor.fetch(fetchRc) == 1;
  rc = fetchRc;
  return row;
}

// Reads a decimal number (blanks around it and a sign allowed); false when
// the text holds anything else.
bool readNumber(const KXSTRING& text, long long& n) {
  size_t b = text.find_first_not_of(L' ');
  size_t e = text.find_last_not_of(L' ');
  if (b == KXSTRING::npos) return false;
  KXSTRING t = text.substr(b, e - b + 1);
  size_t i = (t[0] == L'+' || t[0] == L'-') ? 1 : 0;
  // Refuses a lone sign and more than 15 digits. The limit keeps the conversion below within a
  // long long and leaves room for the caller to add 1. " 12 " gives 12, while "1 2" and "-" are
  // refused.
  if (i == t.size() || t.size() - i > 15) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < L'0' || t[k] > L'9') return false;
  n = std::stoll(kx::toUtf8(t));
  return true;
}

}  // namespace

// Tries the plain name, then the one numbered 2, and only then reads the numbered names to find a
// gap. The text comes from the configuration; for a copy it is built around this object's present
// name. An empty result goes with an error in `rc`.
KXSTRING DIRBase::getDefaultName(KXRC& rc, KXBOOL srcFlag, KXBOOL copyFlag) {
  const DefaultNameRule* rule = defaultNameRule(objType);
  if (rule == nullptr) return L"none";
  const bool foreignKeys = objType == ForeignKeyType;
  const KXSTRING table = tablePrefix() + L"." + rule->tableWord;

  KXSTRING base;
  // A source key exists only for information resources; for the other types `srcFlag` makes no
  // difference.
  const wchar_t* key = (srcFlag && rule->sourceKey != nullptr) ? rule->sourceKey : rule->key;
  if (!configText(key, base, rc)) return KXSTRING();
  if (copyFlag) {
    KXSTRING copyOf;
    if (!configText(L"COPY_OF_NAME", copyOf, rc)) return KXSTRING();
    // A copy text without "%1" cannot carry the name, so the type's ordinary default name stays as
    // the base.
    if (copyOf.find(L"%1") != KXSTRING::npos) base = replaceFirst(copyOf, L"%1", name);
  }
  // Primary keys get their base name without any look into the table.
  if (objType == PrimaryKeyType) return base;

  bool failed = false;
  if (!nameTaken(table, foreignKeys, base, rc, failed)) return failed ? KXSTRING() : base;

  // The base is taken: "<base> (2)", or for a copy "<word> (2) <tail>".
  KXSTRING head = base + L" (";
  KXSTRING tail = L")";
  if (copyFlag) {
    KXSTRING copyWord, copyTail;
    if (!configText(L"NAME_COPY1", copyWord, rc)) return KXSTRING();
    if (!configText(L"COPY2_OF_NAME", copyTail, rc)) return KXSTRING();
    head = copyWord + L" (";
    tail = L") " + replaceFirst(copyTail, L"%1", name);
  }
  // With "Copy" as the word, "of %1" as the tail text and a name of "Sales", head is "Copy (" and
  // tail is ") of Sales", giving "Copy (2) of Sales".
  KXSTRING second = head + L"2" + tail;
  if (!nameTaken(table, foreignKeys, second, rc, failed)) return failed ? KXSTRING() : second;

  // Both are taken: the lowest numbered name whose successor is free. The
  // names are read with a LIKE of their fixed parts and the numbers are
  // worked out here; neither engine computes them in SQL.
  KXOdbcCursor cursor;
  onControlConnection(cursor);
  KXSTRING sql = L"SELECT name";
  if (foreignKeys) sql += L", typestr";
  sql += L" from " + table + L" where name like ? escape '!' FOR FETCH ONLY";
  // Only the parts around the number are escaped; the "%" between them stays a real wildcard and
  // matches any number.
  std::string pattern = likeLiteral(head) + "%" + likeLiteral(tail);
  char nameBuf[81] = {};
  SQLLEN nameInd = 0;
  char typeBuf[2] = {};
  SQLLEN typeInd = 0;
  KXRC step = cursor.prepare(sql);
  if (step.ok())
    step = cursor.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, pattern.size(), 0,
                                &pattern[0], 0, nullptr);
  if (step.ok()) step = cursor.bindCol(1, SQL_C_CHAR, nameBuf, sizeof nameBuf, &nameInd);
  if (step.ok() && foreignKeys)
    step = cursor.bindCol(2, SQL_C_CHAR, typeBuf, sizeof typeBuf, &typeInd);
  if (!step.ok()) {
    rc = step;
    return KXSTRING();
  }

  std::set<KXSTRING> existing;                    // every row of the table
  std::vector<std::pair<KXSTRING, bool>> named;  // name, counts for this type
  KXRC fetchRc;
  int32_t got;
  while ((got = cursor.fetch(fetchRc)) != 0) {
    // A row that did not arrive cleanly ends the search, because a name that is cut or missing
    // from the set could make a used name look free.
    if (got != 1) {
      rc = fetchRc;
      return KXSTRING();
    }
    if (nameInd == SQL_NULL_DATA) continue;
    KXSTRING n = fetchedText(nameBuf, sizeof nameBuf, nameInd);
    existing.insert(n);
    // A primary key's name still enters `existing` and blocks a proposal, but no number is raised
    // from it when foreign keys are being named.
    bool counts = !foreignKeys || (typeInd != SQL_NULL_DATA && typeBuf[0] == 'F');
    named.emplace_back(n, counts);
  }
  if (!fetchRc.ok()) {
    rc = fetchRc;
    return KXSTRING();
  }

  bool found = false;
  long long best = 0;
  KXSTRING proposal;
  for (const auto& entry : named) {
    const KXSTRING& n = entry.first;
    if (!entry.second) continue;
    // LIKE may ignore case; the fixed parts must match exactly.
    if (n.size() < head.size() + 1 || n.compare(0, head.size(), head) != 0) continue;
    // For a plain name the closing bracket is the last character. For a copy it is the first one
    // after the number, because text follows: in "Copy (4) of Sales" head is 6 long, the bracket
    // is at 7, and the one character between them is "4".
    size_t close = copyFlag ? n.find(L')', head.size()) : n.size() - 1;
    if (close == KXSTRING::npos || close < head.size()) continue;
    KXSTRING rest = n.substr(close);
    if (copyFlag ? rest != tail : rest != L")") continue;
    long long number = 0;
    if (!readNumber(n.substr(head.size(), close - head.size()), number)) continue;
    // With "X (2)", "X (3)" and "X (5)" present, 2 is dropped because "X (3)" exists, 3 proposes
    // "X (4)", and 5 loses to the lower 3. A raised name has the head and tail that the LIKE asked
    // for, so `existing` is enough to test it.
    KXSTRING raised = head + kx::toWString(number + 1) + rest;
    if (existing.count(raised) != 0) continue;
    if (!found || number < best) {
      found = true;
      best = number;
      proposal = raised;
    }
  }
  if (!found) {
    // No row passed all the tests, so there is no number to raise.
    rc = kx::makeError(3142, KXRC::KindMetadata, kSource, L"");
    return KXSTRING();
  }
  // Trailing blanks are cut from the proposal, and one made of blanks alone becomes empty.
  size_t end = proposal.find_last_not_of(L' ');
  return end == KXSTRING::npos ? KXSTRING() : proposal.substr(0, end + 1);
}

// Doubles single quotes for use in a quoted SQL text and returns how many were added. A pair
// already doubled is kept as it is: "O'Neil" becomes "O''Neil" and returns 1, while "O''Neil"
// stays and returns 0. Of three quotes in a row the first two count as a pair and the third is
// doubled.
KXINT DIRBase::getNameSingleQ(const KXSTRING& text, KXSTRING& newname) const {
  KXINT added = 0;
  newname.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    newname += c;
    if (c != L'\'') continue;
    if (i + 1 < text.size() && text[i + 1] == L'\'') {
      newname += L'\'';
      // Skips the second quote of the pair, which would otherwise be seen as a single one and
      // doubled again.
      ++i;
    } else {
      newname += L'\'';
      ++added;
    }
  }
  return added;
}
