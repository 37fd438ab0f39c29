/*
 * Keeps long texts and binary blocks as rows of two tables, keyed by a name and the owner's id and
 * numbered by seqno. A value is read on first demand and then answered from memory; setters change
 * memory alone and mark it modified, and a store replaces the old rows with the new value, or does
 * nothing if it is unmodified. The texts of an owner and of its relation targets can also be read
 * by one query and handed to the text objects, which then skip their own reads.
 */
#include "metadata/framework/DIRString.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "dbaccess/KXOdbcDialect.h"
#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/DIRColumns.h"
#include "metadata/framework/DIRObject.h"

namespace {


// The key name and the owner's id as the statements bind them.
struct Keys {
  // The id takes 10 bytes of a zeroed array of 11, so it stays zero-terminated. Without an owner
  // it is an empty string.
  explicit Keys(const KXSTRING& name, const DIRBase* owner) : nameText(kx::toUtf8(name)) {
    std::memset(ownerId, 0, sizeof ownerId);
    if (owner != nullptr) std::memcpy(ownerId, owner->getId().value(), 10);
  }
  // Binds by address, so this object must outlive the execute. The null length pointers tell ODBC
  // to read both buffers as zero-terminated strings. The key always takes markers 1 and 2, in this
  // order.
  KXRC bind(KXOdbcCursor& cursor) {
    KXRC rc = cursor.bindParameter(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 20, 0, &nameText[0],
                                   20, nullptr);
    if (rc.ok())
      rc = cursor.bindParameter(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, ownerId, 10,
                                nullptr);
    return rc;
  }
  std::string nameText;
  char ownerId[11];
};

// Reads column `col` of the current row whole, in pieces. A NULL column
// reads as empty text.
KXRC readWhole(KXOdbcCursor& cursor, SQLUSMALLINT col, std::string& out) {
  // Each getData call continues where the last one stopped. A column of 100000 bytes comes as
  // 65535 bytes with SQL_SUCCESS_WITH_INFO, then 34465 with SQL_SUCCESS, which ends the loop.
  out.clear();
  char piece[65536];
  for (;;) {
    SQLLEN ind = 0;
    KXRC rc;
    const SQLRETURN r =
        cursor.getData(col, SQL_C_CHAR, piece, sizeof piece, &ind, L"DIRString::getValue", rc);
    // Reached when nothing is left to read after the previous piece; what was collected so far is
    // the whole value.
    if (r == SQL_NO_DATA) return KXRC();
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) return rc;
    if (ind == SQL_NULL_DATA) return KXRC();
    // A piece that did not fit fills the buffer but for its terminating zero.
    size_t n = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof piece))
                   ? sizeof piece - 1
                   : static_cast<size_t>(ind);
    out.append(piece, n);
    if (r == SQL_SUCCESS) return KXRC();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// DIRString

KXSTRING DIRString::selectStatement() {
  return L"SELECT text FROM " + dirTableName(L"ZELSTRINGS") + L" WHERE name= ? AND zelid = ? ORDER BY seqno";
}

KXSTRING DIRString::deleteStatement() {
  return L"DELETE FROM " + dirTableName(L"ZELSTRINGS") + L" WHERE name= ? AND zelid = ?";
}

KXSTRING DIRString::insertStatement() {
  return L"INSERT INTO " + dirTableName(L"ZELSTRINGS") + L" (name, zelid, seqno, text) values(?,?,?,?)";
}

// A loaded value is returned without touching rc, and a successful read leaves rc alone as well,
// so the caller passes in a clean one. After a failure the text stays unloaded and the next call
// asks the database again.
KXSTRING DIRString::getValue(KXRC& rc) {
  if (loaded) return value;

  const KXSTRING sql = selectStatement();
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  Keys keys(name, owner);
  KXRC step = cursor.prepare(sql);
  if (step.ok()) step = keys.bind(cursor);

  // Every row whole (texts of any length, fetched in pieces), in seqno order.
  std::string text;
  std::string part;
  KXBOOL rows = 0;
  while (step.ok()) {
    int32_t got = cursor.fetch(step);
    if (got == 0) break;
    if (got != 1) break;
    step = readWhole(cursor, 1, part);
    // Bytes are joined before they are converted, since a multibyte character may be split between
    // two pieces or two rows.
    text += part;
    rows = 1;
  }
  if (!step.ok()) {
    rc = step.addContext(L"DIRString::getValue");
    return KXSTRING();
  }
  value = kx::fromUtf8(text);
  loaded = 1;
  // Tells a text without rows from one stored as empty; both return an empty value.
  present = rows;
  return value;
}

// Cuts by KXSTRING elements, not by UTF-8 bytes, so the stored text can take more than maxChars
// bytes. The new value counts as loaded, which keeps a later getValue from overwriting it with the
// stored one.
void DIRString::setValue(const KXSTRING& input) {
  value = input.size() > maxChars ? input.substr(0, maxChars) : input;
  loaded = 1;
  modified = 1;
  present = 1;
}

// However many rows the text had, it is written back as a single row with seqno 1. The method is
// const and leaves the modified flag set, so calling it again writes the text again.
KXRC DIRString::store() const {
  if (!modified) return KXRC();

  const KXSTRING deleteSql = deleteStatement();
  const KXSTRING insertSql = insertStatement();
  KXOdbcCursor& remove = KXOdbc::getConnection(0)->keptCursor(deleteSql);
  KXOdbcCursor& insert = KXOdbc::getConnection(0)->keptCursor(insertSql);
  Keys keys(name, owner);
  KXRC rc = remove.prepare(deleteSql);
  // Both statements are prepared before the delete runs, so an insert that can't be prepared
  // leaves the stored rows in place.
  if (rc.ok()) rc = insert.prepare(insertSql);
  if (rc.ok()) rc = keys.bind(remove);
  if (rc.ok()) rc = remove.executeIgnoreNDF();
  if (!rc.ok()) return rc;

  SQLSMALLINT seqno = 1;
  std::string text = kx::toUtf8(value);
  rc = keys.bind(insert);
  if (rc.ok())
    rc = insert.bindParameter(3, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0, &seqno, 0,
                              nullptr);
  if (rc.ok())
    rc = insert.bindParameter(4, SQL_PARAM_INPUT, SQL_C_CHAR, -99, text.size(), 0, &text[0],
                              static_cast<SQLLEN>(text.size()), nullptr);
  if (!rc.ok()) return rc;
  rc = insert.execute();
  if (!rc.ok()) rc.addContext(L"Called by DIRString::store");
  return rc;
}

// Needs only the name and the owner's id, so the text need not be loaded first. The value and
// flags in memory stay as they are.
KXRC DIRString::removeDB() const {
  const KXSTRING sql = deleteStatement();
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  Keys keys(name, owner);
  KXRC rc = cursor.prepare(sql);
  if (rc.ok()) rc = keys.bind(cursor);
  if (rc.ok()) rc = cursor.executeIgnoreNDF();
  return rc;
}

// ---------------------------------------------------------------------------
// DIRStrings

namespace {

// The zero byte keeps name and id apart: without it "AB" with "C" and "A" with "BC" would share a
// key.
std::string textKey(const std::string& name, const char* id) {
  std::string key = name;
  key += '\0';
  key += id;
  return key;
}

}  // namespace

// Reads the owner's text called ownerName and the partnerName texts of the relation's targets.
// Texts of an earlier call are dropped first, even if this one fails.
KXRC DIRStrings::readWithTargets(const DIRBase& owner, const KXSTRING& ownerName,
                                 const KXSTRING& relation, const KXSTRING& partnerName) {
  const wchar_t* const method = L"DIRStrings::readWithTargets";
  texts_.clear();
  // Two index look-ups joined, rather than one condition with OR, which an
  // engine may answer by reading the whole table.
  const KXSTRING table = dirTableName(L"ZELSTRINGS");
  const KXSTRING sql = L"SELECT name, zelid, seqno, text FROM " + table +
                       L" WHERE name = ? AND zelid = ? UNION ALL SELECT name, zelid, seqno, text FROM " +
                       table + L" WHERE name = ? AND" + dirRelated(relation, DIRRelBySource) +
                       L" ORDER BY 1, 2, 3";
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  Keys ownerKeys(ownerName, &owner);
  // Holds the owner's id again, not a partner's: marker 4 is the source_zelid inside the relation
  // sub-select. The relation name is spliced in, so it takes no marker.
  Keys partnerKeys(partnerName, &owner);
  KXRC step = cursor.prepare(sql);
  if (step.ok()) step = ownerKeys.bind(cursor);
  if (step.ok())
    step = cursor.bindParameter(3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 20, 0,
                                &partnerKeys.nameText[0], 20, nullptr);
  if (step.ok())
    step = cursor.bindParameter(4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0,
                                partnerKeys.ownerId, 10, nullptr);
  std::string name, id, part;
  while (step.ok()) {
    if (cursor.fetch(step) != 1) break;
    // Columns are fetched in rising order, as SQLGetData requires unless a driver allows more.
    // Column 3, the seqno, serves the sort alone and is skipped.
    step = readWhole(cursor, 1, name);
    if (step.ok()) step = readWhole(cursor, 2, id);
    if (step.ok()) step = readWhole(cursor, 4, part);
    // Every row of a text in seqno order: the pieces are joined.
    if (step.ok()) texts_[textKey(name, id.c_str())] += part;
  }
  static_cast<void>(cursor.closeResult());
  // A partial result is thrown away, so no text can be handed out with pieces missing.
  if (!step.ok()) {
    texts_.clear();
    return step.addContext(method);
  }
  return KXRC();
}

// Call it only after a successful readWithTargets that covered this text: a key that is not found
// marks the text as loaded and absent, and getValue then returns empty without a query. A text
// already loaded, including one set but not yet stored, is left alone.
void DIRStrings::give(DIRString& text) const {
  if (text.loaded || text.owner == nullptr) return;
  const auto found = texts_.find(textKey(kx::toUtf8(text.name), text.owner->getId().value()));
  text.value = found == texts_.end() ? KXSTRING() : kx::fromUtf8(found->second);
  text.present = found != texts_.end();
  text.loaded = 1;
  text.modified = 0;
}

// ---------------------------------------------------------------------------
// DIRBinary

KXSTRING DIRBinary::deleteStatement() {
  return L"DELETE FROM " + dirTableName(L"BINARYDATA") + L" WHERE name= ? AND zelid = ?";
}

KXSTRING DIRBinary::insertStatement() {
  return L"INSERT INTO " + dirTableName(L"BINARYDATA") + L" (name, zelid, seqno, data) values(?,?,?,?)";
}

// Copies the bytes, so the caller keeps its buffer. A null pointer or a length of 0 or less gives
// an empty block that still counts as held and modified, so a store replaces the old rows with it.
void DIRBinary::setData(KXLONG lengthParm, const void* input) {
  size_t n = lengthParm > 0 ? static_cast<size_t>(lengthParm) : 0;
  const unsigned char* bytes = static_cast<const unsigned char*>(input);
  data.assign(bytes, bytes + (bytes != nullptr ? n : 0));
  length = static_cast<KXLONG>(data.size());
  held = 1;
  modified = 1;
}

// Forgets the block in memory, including a change not yet stored, and deletes nothing in the
// table. The next getData reads it again.
void DIRBinary::clearData() {
  data.clear();
  length = 0;
  held = 0;
  modified = 0;
}

KXRC DIRBinary::store() const {
  if (!modified) return KXRC();

  Keys keys(name, owner);
  {
    KXOdbcCursor remove;
    onControlConnection(remove);
    KXRC rc = remove.prepare(deleteStatement());
    if (rc.ok()) rc = keys.bind(remove);
    if (rc.ok()) rc = remove.executeIgnoreNDF();
    if (!rc.ok()) return rc;
  }

  // Rounds up: with a chunkSize of 1000, a length of 2500 gives 3 chunks of 1000, 1000 and 500
  // bytes, with seqno 1 to 3. An empty block still gets one chunk, so that a row exists.
  KXLONG chunks = length <= chunkSize ? 1 : (length + chunkSize - 1) / chunkSize;
  for (KXLONG i = 0; i < chunks; ++i) {
    KXLONG start = i * chunkSize;
    SQLLEN size = std::min<KXLONG>(chunkSize, length - start);
    SQLSMALLINT seqno = static_cast<SQLSMALLINT>(i + 1);
    unsigned char empty = 0;
    // An empty block has no data to point at, so the binding gets the address of a local byte with
    // size 0.
    void* bytes = size > 0 ? const_cast<unsigned char*>(data.data()) + start : &empty;

    KXOdbcCursor insert;
    onControlConnection(insert);
    KXRC rc = insert.prepare(insertStatement());
    if (rc.ok()) rc = keys.bind(insert);
    if (rc.ok())
      rc = insert.bindParameter(3, SQL_PARAM_INPUT, SQL_C_SHORT, SQL_SMALLINT, 0, 0, &seqno, 0,
                                nullptr);
    // Binary data has no terminator, so the length goes through the indicator; size must stay
    // alive until the execute below.
    if (rc.ok())
      rc = insert.bindParameter(4, SQL_PARAM_INPUT, SQL_C_BINARY, -98,
                                static_cast<SQLULEN>(size), 0, bytes, size, &size);
    if (!rc.ok()) return rc;
    rc = insert.execute();
    if (!rc.ok()) return rc.addContext(L"Called by DIRBinary::store");
  }
  return KXRC();
}

KXSTRING DIRBinary::selectStatement() {
  return L"SELECT  data, seqno FROM " + dirTableName(L"BINARYDATA") +
         L" WHERE name= ? AND zelid = ? ORDER BY SEQNO DESC";
}

// Loads the whole block if it is not held yet. A failed query leaves the length 0, so rc must be
// checked to tell that from an empty block.
KXLONG DIRBinary::getLength(KXRC& rc) {
  getData(rc);
  return length;
}

const unsigned char* DIRBinary::getData(KXRC& rc) {
  const wchar_t* const method = L"DIRBinary::getData";
  if (held) {
    rc = KXRC();
    return getHeldData();
  }
  // The prefix is pasted into the text: only the plain identifier that the
  // configuration checked at connect is taken.
  const KXSTRING prefix = KXConfiguration::getInstance()->getTablePrefix();
  if (!KXOdbcDialect::isPlainIdentifier(prefix)) {
    rc = kx::badPrefix(prefix, method).addContext(method);
    return nullptr;
  }

  const KXSTRING sql = selectStatement();
  KXOdbcCursor& cursor = KXOdbc::getConnection(0)->keptCursor(sql);
  Keys keys(name, owner);
  // The highest chunk comes first and fixes the size; each chunk is copied
  // once to its own place.
  // One fetch buffer for every read: a fresh zeroed block per object costs
  // more than the read itself when the object has no block.
  static thread_local std::vector<unsigned char> chunk(131072);
  SQLLEN chunkInd = 0;
  int32_t seqno = 0;
  SQLLEN seqInd = 0;
  KXRC step = cursor.prepare(sql);
  if (step.ok()) step = keys.bind(cursor);
  if (step.ok())
    step = cursor.bindCol(1, SQL_C_BINARY, chunk.data(), static_cast<SQLLEN>(chunk.size()),
                          &chunkInd);
  if (step.ok()) step = cursor.bindCol(2, SQL_C_LONG, &seqno, sizeof seqno, &seqInd);

  // The old state is cleared before the fetch, so after a failed read the object holds nothing and
  // a later call tries again.
  data.clear();
  length = 0;
  held = 0;
  std::vector<unsigned char> assembled;
  bool first = true;
  while (step.ok()) {
    const int32_t got = cursor.fetch(step);
    if (got == 0) break;
    // A row fetched with a warning (a chunk longer than the buffer) is
    // taken as far as it was read.
    step = KXRC();
    size_t n = chunkInd == SQL_NULL_DATA || chunkInd < 0 ? 0 : static_cast<size_t>(chunkInd);
    n = std::min(n, chunk.size());
    const long k = seqInd == SQL_NULL_DATA ? 0 : seqno;
    // Places are numbered from 1; a smaller or NULL seqno would make the unsigned offset wrap
    // around.
    if (k < 1) continue;
    const size_t offset = static_cast<size_t>(k - 1) * static_cast<size_t>(chunkSize);
    if (first) {
      // With a chunkSize of 1000, a first row with seqno 3 and 500 bytes gives a block of 2500
      // bytes; chunks 2 and 1 then go to offsets 1000 and 0. A chunk without a row leaves zeros in
      // its place.
      assembled.assign(offset + n, 0);
      first = false;
    }
    // A chunk the store never writes (out of its place) is not copied past
    // the block.
    if (offset >= assembled.size()) continue;
    n = std::min(n, assembled.size() - offset);
    std::memcpy(assembled.data() + offset, chunk.data(), n);
  }
  static_cast<void>(cursor.closeResult());
  if (!step.ok()) {
    rc = step.addContext(method);
    return nullptr;
  }
  // The block becomes visible only once it is complete. If there were no rows it is empty but
  // still held, so later calls don't query again.
  data.swap(assembled);
  length = static_cast<KXLONG>(data.size());
  held = 1;
  modified = 0;
  rc = KXRC();
  return getHeldData();
}
