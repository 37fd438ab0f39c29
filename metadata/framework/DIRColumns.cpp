#include "metadata/framework/DIRColumns.h"

#include <algorithm>
#include <cstring>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"

DIRSlot& DIRRecord::newColumn() {
  columns.emplace_back();
  return columns.back();
}

DIRSlot& DIRRecord::newParm() {
  parms.emplace_back();
  return parms.back();
}

void DIRRecord::clear() {
  columns.clear();
  parms.clear();
}

void DIRRecord::textParm(DIRSelect& sel, KXUINT ipar, const KXSTRING& value, KXINT sqlType,
                         KXUINT precision, SQLLEN bufferLength) {
  DIRSlot& s = newParm();
  s.bytes = kx::toUtf8(value);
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
  cursor = connection->lendCursor(select->statement());
  return *cursor;
}

void DIRListState::close() {
  if (cursor) KXOdbc::getConnection(0)->giveBack(std::move(cursor));
  select.reset();
  buffer.reset();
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
  if (kx::utf8Length(value) > maxBytes) return refusal;
  member = value;
  return KXRC();
}

namespace dir_detail {

KXSTRING fetchedText(const DIRSlot& slot, size_t bufferLength) {
  size_t held = strnlen(slot.bytes.data(), std::min(bufferLength, slot.bytes.size()));
  size_t n = slot.ind < 0 ? held : std::min(static_cast<size_t>(slot.ind), held);
  return kx::fromUtf8(slot.bytes.data(), n);
}

}  // namespace dir_detail
