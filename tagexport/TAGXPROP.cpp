/*
 * Formats property lines as four blanks, a keyword and a value in parentheses, and passes them to
 * Tag_File's static writers. propQ and the functions built on it send the value through
 * quote_parens; prop, propNum and propFlag write it as given. Failures leave as thrown KXRC
 * objects.
 */
#include "tagexport/TAGXPROP.h"

#include <cwchar>
#include <fstream>

#include "metadata/framework/DDDPDIRO.h"
#include "runtime/KXSecrets.h"

namespace tagx {

void prop(const wchar_t* keyword, const KXSTRING& value) {
  // One text built in place: this runs for every property of every object.
  const size_t keywordLength = std::wcslen(keyword);
  KXSTRING line;
  // Counts the blanks, both parentheses and the two texts: keyword NAME with value ABC needs 4 + 4
  // + 1 + 3 + 1 = 13.
  line.reserve(4 + keywordLength + 1 + value.size() + 1);
  line.append(L"    ").append(keyword, keywordLength).append(1, L'(').append(value).append(1, L')');
  Tag_File::writeLine(line);
}

void propQ(const wchar_t* keyword, KXSTRING value) { prop(keyword, quote_parens(value)); }

// Quotes the value just as propQIf does; an empty one leaves the whole line out.
void propIf(const wchar_t* keyword, const KXSTRING& value) {
  if (!value.empty()) propQ(keyword, value);
}

void propQIf(const wchar_t* keyword, const KXSTRING& value) {
  if (!value.empty()) propQ(keyword, value);
}

void propNum(const wchar_t* keyword, long long value) { prop(keyword, kx::toWString(value)); }

void propFlag(const wchar_t* keyword, bool yes) { prop(keyword, yes ? L"Y" : L"N"); }

void keyLines(const Euit_ParmList& key) {
  for (size_t i = 0; i < key.count(); ++i) Tag_File::writeLine(L"    " + key.at(i)->toString());
}

void propDescriptions(DIRBase& obj) {
  propQIf(L"SHRTDESC", obj.getShortDescription());
  KXRC rc;
  // Read after SHRTDESC is written, so a failed read throws with the block half done.
  const KXSTRING longText = obj.longDescription.getValue(rc);
  tagrc::check(rc);
  propQIf(L"LONGDESC", longText);
}

KXSTRING withoutPasswords(const KXSTRING& text) { return kx::withoutConnectSecrets(text); }

KXINT writeSideFile(const void* bytes, KXLONG length, const wchar_t* method) {
  KXINT number = 0;
  KXRC rc = Tag_File::writeSideFile(bytes, static_cast<size_t>(length), number);
  if (!rc.ok()) throw rc.addContext(method);
  return number;
}

KXRC exportError(KXINT code, const KXSTRING& method, const KXSTRING& token) {
  KXRC rc;
  set_import_error(rc, code, L"TAGXOBJ", method);
  rc.tokens[0] = token;
  return rc;
}

}  // namespace tagx
