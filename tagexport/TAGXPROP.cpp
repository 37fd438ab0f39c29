#include "tagexport/TAGXPROP.h"

#include <cwchar>
#include <cwctype>
#include <fstream>

#include "metadata/framework/DDDPDIRO.h"

namespace tagx {

void prop(const wchar_t* keyword, const KXSTRING& value) {
  // One text built in place: this runs for every property of every object.
  const size_t keywordLength = std::wcslen(keyword);
  KXSTRING line;
  line.reserve(4 + keywordLength + 1 + value.size() + 1);
  line.append(L"    ").append(keyword, keywordLength).append(1, L'(').append(value).append(1, L')');
  Tag_File::writeLine(line);
}

void propQ(const wchar_t* keyword, KXSTRING value) { prop(keyword, quote_parens(value)); }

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
  const KXSTRING longText = obj.longDescription.getValue(rc);
  if (!rc.ok()) throw rc;
  propQIf(L"LONGDESC", longText);
}

namespace {

bool speaksOfPassword(const KXSTRING& key) {
  KXSTRING u;
  for (wchar_t c : key) u += static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return u.find(L"PWD") != KXSTRING::npos || u.find(L"PASSW") != KXSTRING::npos;
}

}  // namespace

KXSTRING withoutPasswords(const KXSTRING& text) {
  KXSTRING out;
  size_t p = 0;
  while (p < text.size()) {
    const size_t eq = text.find(L'=', p);
    if (eq == KXSTRING::npos) break;
    // The key: the letters, digits and underscores right before the "="
    // (blanks between them allowed).
    size_t k = eq;
    while (k > p && text[k - 1] == L' ') --k;
    size_t keyStart = k;
    while (keyStart > p && (std::iswalnum(static_cast<wint_t>(text[keyStart - 1])) ||
                            text[keyStart - 1] == L'_'))
      --keyStart;
    const size_t v = eq + 1;
    if (!speaksOfPassword(text.substr(keyStart, k - keyStart))) {
      out.append(text, p, v - p);
      p = v;
      continue;
    }
    size_t end = v;
    if (end < text.size() && text[end] == L'{') {
      ++end;
      while (end < text.size()) {
        if (text[end] == L'}') {
          if (end + 1 < text.size() && text[end + 1] == L'}') {
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
    }
    const size_t semi = text.find(L';', end);
    end = semi == KXSTRING::npos ? text.size() : semi;
    out.append(text, p, v - p);
    p = end;
  }
  out.append(text, p, KXSTRING::npos);
  return out;
}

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
