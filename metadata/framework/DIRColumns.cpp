/*
 * Supplies the buffers, cursor handling and text checks beneath the column descriptions of the
 * metadata classes. A list is opened, its columns and parameters are bound into the DIRRecord, and
 * only then is a cursor lent for the select's statement. Closing returns the cursor to the
 * connection and keeps select and buffer for the next list. Statements hold raw pointers into the
 * slots, so a slot must outlive its binding.
 */
#include "metadata/framework/DIRColumns.h"

#include <algorithm>
#include <cstring>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"

DIRSlot& DIRRecord::newColumn() {
  // With 8 slots made and usedColumns back at 0, the next 8 calls reuse them and the ninth
  // appends. Appending to a deque leaves references to earlier slots valid.
  if (usedColumns < columns.size()) {
    DIRSlot& s = columns[usedColumns++];
    s.ind = 0;
    s.l = 0;
    s.s = 0;
    s.ts = SQL_TIMESTAMP_STRUCT{};
    s.bytes.clear();
    return s;
  }
  columns.emplace_back();
  ++usedColumns;
  return columns.back();
}

DIRSlot& DIRRecord::newParm() {
  parms.emplace_back();
  return parms.back();
}

void DIRRecord::clear() {
  usedColumns = 0;
  // Unlike columns, parameter slots are destroyed here, so their parameters must be bound again
  // before the next execution.
  parms.clear();
}

void DIRRecord::textParm(DIRSelect& sel, KXUINT ipar, const KXSTRING& value, KXINT sqlType,
                         KXUINT precision, SQLLEN bufferLength) {
  DIRSlot& s = newParm();
  s.bytes = kx::toUtf8(value);
  // With a null indicator the driver reads up to the terminating zero, which std::string keeps
  // even for an empty text.
  sel.addParm(ipar, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, precision, 0, &s.bytes[0],
                     bufferLength, nullptr);
}

void DIRRecord::idParm(DIRSelect& sel, KXUINT ipar, const DIRId& idParm) {
  DIRSlot& s = newParm();
  s.bytes.assign(idParm.value(), strnlen(idParm.value(), 10));
  sel.addParm(ipar, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, &s.bytes[0], 10,
                     nullptr);
}

DIRListState::DIRListState() = default;
DIRListState::~DIRListState() { close(); }

void DIRListState::open(const KXSTRING& tableName, const KXSTRING& where) {
  // The old cursor goes first: it may still be bound to the buffer.
  if (cursor) KXOdbc::getConnection(0)->giveBack(std::move(cursor));
  if (select)
    select->reset(tableName, where);
  else
    select.reset(new DIRSelect(tableName, where));
  if (buffer) {
    buffer->clear();
  } else {
    buffer.reset(new DIRRecord());
  }
}

KXOdbcCursor& DIRListState::lendCursor() {
  KXOdbcConnect* connection = KXOdbc::getConnection(0);
  if (cursor) connection->giveBack(std::move(cursor));
  // Needs an earlier open, because select is dereferenced here.
  cursor = connection->lendCursor(select->statement());
  return *cursor;
}

void DIRListState::close() {
  if (cursor) KXOdbc::getConnection(0)->giveBack(std::move(cursor));
}

KXSTRING dirTableName(const KXSTRING& word) {
  return KXConfiguration::getInstance()->getTablePrefix() + L"." + word;
}

void onControlConnection(KXOdbcCursor& cursor) { cursor.setConnection(KXOdbc::getConnection(0)); }

KXRC dirBindId(KXOdbcCursor& cursor, SQLUSMALLINT ipar, char* idBuf) {
  return cursor.bindParameter(ipar, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, idBuf, 10,
                              nullptr);
}

KXRC dirBindText(KXOdbcCursor& cursor, SQLUSMALLINT ipar, std::string& bytes) {
  return cursor.bindParameter(ipar, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, bytes.size(), 0,
                              &bytes[0], static_cast<SQLLEN>(bytes.size()), nullptr);
}

KXRC dirSetText(KXSTRING& member, const KXSTRING& value, size_t maxBytes, const KXRC& refusal) {
  // Columns hold bytes: a limit counts the UTF-8 form, as the insert will.
  if (kx::utf8Length(value) > maxBytes) {
    // The length tokens go into a copy, as refusal is const. "Zoë" has 3 characters but 4 bytes,
    // so a limit of 3 refuses it.
    KXRC refused = refusal;
    if (refused.code == 3110) kx::setLengthTokens(refused, value, maxBytes);
    return refused;
  }
  member = value;
  return KXRC();
}

KXRC dirNameFits(const KXSTRING& name, bool upperCased, size_t maxBytes, const KXRC& refusal) {
  const KXSTRING stored = upperCased ? kx::upperCased(name) : name;
  if (kx::utf8Length(stored) <= maxBytes) return KXRC();
  KXRC refused = refusal;
  if (refused.code == 3110) {
    kx::setLengthTokens(refused, stored, maxBytes);
    // The reported length is that of the folded form, so the message says so where it differs from
    // the name given.
    if (stored != name) refused.tokens[4] += L" upper-cased";
  }
  return refused;
}

namespace dir_detail {

KXSTRING fetchedText(const DIRSlot& slot, size_t bufferLength) {
  size_t held = strnlen(slot.bytes.data(), std::min(bufferLength, slot.bytes.size()));
  // A truncated column can report its full length: with ind 200 and 80 bytes held, 80 are taken. A
  // negative indicator gives no length, so the terminating zero decides.
  size_t n = slot.ind < 0 ? held : std::min(static_cast<size_t>(slot.ind), held);
  return kx::fromUtf8(slot.bytes.data(), n);
}

void assignFetchedText(KXSTRING& out, const char* buf, size_t bufferLength, SQLLEN ind) {
  size_t held = strnlen(buf, bufferLength);
  size_t n = ind < 0 ? held : std::min(static_cast<size_t>(ind), held);
  const auto* bytes = reinterpret_cast<const unsigned char*>(buf);
  // Counts the leading ASCII bytes; a single byte of 0x80 or above sends the whole text through
  // fromUtf8.
  size_t ascii = 0;
  while (ascii < n && bytes[ascii] < 0x80) ++ascii;
  // ASCII widens byte for byte; anything else is decoded as everywhere.
  if (ascii == n)
    out.assign(bytes, bytes + n);
  else
    out = kx::fromUtf8(buf, n);
}

}  // namespace dir_detail
