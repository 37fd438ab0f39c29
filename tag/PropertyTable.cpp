#include "tag/PropertyTable.h"

#include <algorithm>
#include <set>

#include "metadata/framework/enumTable.h"
#include "tag/MSGTAG.h"

namespace tagprop {

namespace {

[[noreturn]] void refuseCode(const Euit_Parm& parm, const std::set<KXLONG>& known,
                             const KXSTRING& source) {
  KXSTRING allowed;
  for (KXLONG c : known) allowed += (allowed.empty() ? L"" : L", ") + kx::toWString(c);
  KXRC rc;
  set_import_error(rc, kNoStorableCode, source, L"tagprop::checkCode");
  rc.tokens[0] = parm.nameRef();
  rc.tokens[1] = parm.valueRef();
  rc.tokens[2] = allowed;
  throw rc;
}

}  // namespace

void checkCode(const Euit_Parm& parm, KXLONG code, int kind, const KXSTRING& source) {
  const auto k = static_cast<kxenum>(kind);
  const bool databaseType = k == KXENUM_DBTYPE || k == KXENUM_SDBTYPE;
  if ((databaseType && code == 0) || !enumTable::enumToString(k, code, 0).empty()) return;
  std::set<KXLONG> known;
  if (databaseType) known.insert(0);
  for (const enumTableEntry& e : enumTable::getInstance()->entries())
    if (e.enumType == k && !e.enumText.empty()) known.insert(e.enumValue);
  refuseCode(parm, known, source);
}

void checkListedCode(const Euit_Parm& parm, KXLONG code, const std::vector<KXLONG>& listed,
                     const KXSTRING& source) {
  if (std::find(listed.begin(), listed.end(), code) != listed.end()) return;
  refuseCode(parm, std::set<KXLONG>(listed.begin(), listed.end()), source);
}

void checkFlag(const Euit_Parm& parm, const KXSTRING& source) {
  const std::wstring_view word = word_value(parm);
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
  return text.size() == 1 ? L"0" + text : text;
}

}  // namespace tagprop
