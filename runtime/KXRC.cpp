/*
 * Fills and reads the text parts of the return-code record, and builds failure records for other
 * code. Tokens are counted from 1 in messages but from 0 in the array, so setLengthTokens writes
 * tokens 5 and 6 through indexes 4 and 5.
 */
#include "runtime/KXRC.h"

void KXRC::setTokens(const KXSTRING& t1, const KXSTRING& t2, const KXSTRING& t3,
                     const KXSTRING& t4, const KXSTRING& t5, const KXSTRING& t6,
                     const KXSTRING& t7, const KXSTRING& t8, const KXSTRING& t9,
                     const KXSTRING& t10) {
  // Replaces all ten: an argument left out empties its token.
  tokens = {t1, t2, t3, t4, t5, t6, t7, t8, t9, t10};
}

void KXRC::getTokens(KXSTRING& t1, KXSTRING& t2, KXSTRING& t3, KXSTRING& t4, KXSTRING& t5,
                     KXSTRING& t6, KXSTRING& t7, KXSTRING& t8, KXSTRING& t9,
                     KXSTRING& t10) const {
  t1 = tokens[0]; t2 = tokens[1]; t3 = tokens[2]; t4 = tokens[3]; t5 = tokens[4];
  t6 = tokens[5]; t7 = tokens[6]; t8 = tokens[7]; t9 = tokens[8]; t10 = tokens[9];
}

KXRC& KXRC::addContext(const KXSTRING& text) {
  if (!context.empty()) context += L'\n';
  context += text;
  return *this;
}

KXRC& KXRC::setContext(const KXSTRING& text) {
  context = text;
  return *this;
}

void KXRC::setSqlState(const char* text) { sqlState = text ? kx::fromUtf8(std::string(text)) : KXSTRING(); }

namespace kx {

void setLengthTokens(KXRC& rc, const KXSTRING& value, size_t limit, bool characters,
                     bool hidden) {
  const KXSTRING unit = characters ? L" characters" : L" bytes";
  const size_t chars = value.size();
  const size_t length = characters ? chars : utf8Length(value);
  if (hidden) {
    rc.tokens[4] = L"length not shown";
  } else {
    rc.tokens[4] = toWString(static_cast<long long>(length)) + unit;
    // The counts differ only when the limit is in bytes and some character needs more than one:
    // 290 characters, ten of them two bytes wide, give "300 bytes (290 characters)".
    if (length != chars)
      rc.tokens[4] += L" (" + toWString(static_cast<long long>(chars)) + L" characters)";
  }
  rc.tokens[5] = toWString(static_cast<long long>(limit)) + unit;
}

KXRC makeError(int32_t code, int32_t nativeKind, const KXSTRING& source, const KXSTRING& method,
               std::initializer_list<KXSTRING> tokens) {
  KXRC rc(code, 0, nativeKind);
  rc.source = source;
  rc.method = method;
  size_t i = 0;
  for (const auto& t : tokens) {
    // Texts beyond the tenth are dropped; tokens without a text stay empty.
    if (i == rc.tokens.size()) break;
    rc.tokens[i++] = t;
  }
  return rc;
}

}  // namespace kx
