/*
 * Tests values from a tag file before a row's setter puts them into a metadata object. The check
 * functions return silently when the value is acceptable and otherwise throw a KXRC whose tokens
 * name the parameter, its value and what would be accepted. For a number, apply in the header runs
 * the range check first, then the code checks, and calls the setter last, so a refused value
 * leaves the object unchanged. The yes-or-no tests behind the code checks also serve takesBack,
 * which keeps both on one rule.
 */
#include "tag/PropertyTable.h"

#include <algorithm>
#include <set>

#include "metadata/framework/DDDPDIRO.h"
#include "metadata/framework/enumTable.h"
#include "runtime/KXTypes.h"
#include "tag/MSGTAG.h"
#include "tag/Vocabulary.h"

namespace tagprop {

namespace {

[[noreturn]] void refuseCode(const Euit_Parm& parm, const std::set<KXLONG>& known,
                             const KXSTRING& source) {
  KXSTRING allowed;
  // The set yields codes ascending and without repeats: a list of 3, 1, 1 reads "1, 3".
  for (KXLONG c : known) allowed += (allowed.empty() ? L"" : L", ") + kx::toWString(c);
  KXRC rc;
  set_import_error(rc, kNoStorableCode, source, L"tagprop::checkCode");
  rc.tokens[0] = parm.nameRef();
  rc.tokens[1] = parm.valueRef();
  rc.tokens[2] = allowed;
  throw rc;
}

}  // namespace

bool knownCode(KXLONG code, int kind) {
  const auto k = static_cast<kxenum>(kind);
  const bool databaseType = k == KXENUM_DBTYPE || k == KXENUM_SDBTYPE;
  return (databaseType && code == 0) || !enumTable::enumToString(k, code, 0).empty();
}

bool listedCode(KXLONG code, const std::vector<KXLONG>& listed) {
  return std::find(listed.begin(), listed.end(), code) != listed.end();
}

void checkCode(const Euit_Parm& parm, KXLONG code, int kind, const KXSTRING& source) {
  if (knownCode(code, kind)) return;
  const auto k = static_cast<kxenum>(kind);
  const bool databaseType = k == KXENUM_DBTYPE || k == KXENUM_SDBTYPE;
  std::set<KXLONG> known;
  // These codes must follow the same rule as knownCode, or the message would offer a code that is
  // then refused.
  if (databaseType) known.insert(0);
  for (const enumTableEntry& e : enumTable::getInstance()->entries())
    if (e.enumType == k && !e.enumText.empty()) known.insert(e.enumValue);
  refuseCode(parm, known, source);
}

void checkListedCode(const Euit_Parm& parm, KXLONG code, const std::vector<KXLONG>& listed,
                     const KXSTRING& source) {
  if (listedCode(code, listed)) return;
  refuseCode(parm, std::set<KXLONG>(listed.begin(), listed.end()), source);
}

void checkRange(const Euit_Parm& parm, KXLONG value, Range range, const KXSTRING& source) {
  if (value >= range.low && value <= range.high) return;
  KXRC rc;
  set_import_error(rc, kNoStorableCode, source, L"tagprop::checkRange");
  rc.tokens[0] = parm.nameRef();
  rc.tokens[1] = parm.valueRef();
  // Both ends are accepted; kSmallint reads "a number from -32768 to 32767".
  rc.tokens[2] = L"a number from " + kx::toWString(static_cast<long long>(range.low)) + L" to " +
                 kx::toWString(static_cast<long long>(range.high));
  throw rc;
}

void refuseLength(const DIRBase& object, const wchar_t* keyword, const KXSTRING& value,
                  size_t bytes) {
  KXRC rc = object.valueTooLong(L"PropertyTable", L"tagprop::setText", keyword, value,
                                objtype_to_keyword(object.getObjectType()));
  kx::setLengthTokens(rc, value, bytes);
  throw rc;
}

void refuseSecretLength(const DIRBase& object, const wchar_t* keyword, size_t units) {
  // The empty text stands in for the password, which this function is never given.
  KXRC rc = object.valueTooLong(L"PropertyTable", L"tagprop::setText", keyword, KXSTRING(),
                                objtype_to_keyword(object.getObjectType()));
  rc.tokens[3] = kx::kHiddenValue;
  kx::setLengthTokens(rc, KXSTRING(), units, true, true);
  rc.tokens[5] += L", a character beyond U+FFFF counting two";
  throw rc;
}

void checkFlag(const Euit_Parm& parm, const KXSTRING& source) {
  const std::wstring_view word = word_value(parm);
  // An empty word passes: apply then sets 0 for In::Flag but leaves the object alone for
  // In::YesNo.
  if (word.empty() || word == L"Y" || word == L"N") return;
  KXRC rc;
  set_import_error(rc, kNoStorableCode, source, L"tagprop::checkFlag");
  rc.tokens[0] = parm.nameRef();
  rc.tokens[1] = parm.valueRef();
  rc.tokens[2] = L"Y, N";
  throw rc;
}

KXSTRING twoDigits(long long value) {
  KXSTRING text = kx::toWString(value);
  // 7 becomes "07"; 12, 123 and -5 stay as they are.
  return text.size() == 1 ? L"0" + text : text;
}

}  // namespace tagprop
