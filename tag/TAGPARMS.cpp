#include "tag/TAGPARMS.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "runtime/KXSecrets.h"
#include "tag/MSGTAG.h"
#include "tag/ProgramProperties.h"
#include "tag/Words.h"

namespace {

const KXSTRING kSource = L"TAGPARMS";

KXSTRING stripBlanks(const wchar_t* text, size_t count) {
  size_t b = 0;
  size_t e = count;
  while (b < e && text[b] == L' ') ++b;
  while (e > b && text[e - 1] == L' ') --e;
  return KXSTRING(text + b, e - b);
}

// One pass of unquote_parens: each "'" c "'" becomes c, scanning left to
// right and going on after the replaced character.
KXSTRING unquoteOne(const KXSTRING& s, wchar_t c) {
  KXSTRING out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == L'\'' && i + 2 < s.size() && s[i + 1] == c && s[i + 2] == L'\'') {
      out.push_back(c);
      i += 3;
    } else {
      out.push_back(s[i]);
      ++i;
    }
  }
  return out;
}

}  // namespace

Euit_Parm::Euit_Parm(const wchar_t* text, size_t count) : name(stripBlanks(text, count)) {}

Euit_Parm::Euit_Parm(const KXSTRING& n) : name(stripBlanks(n.data(), n.size())) {}

Euit_Parm::Euit_Parm(const Euit_Parm& other)
    : name(other.name), lineNumber(other.lineNumber), value(other.value), dropped(other.dropped) {}

Euit_Parm::~Euit_Parm() = default;

void Euit_Parm::setName(const KXSTRING& text) { name = stripBlanks(text.data(), text.size()); }

void Euit_Parm::addSubParm(Euit_Parm* sub) {
  // Room for the few parameters of a key at once.
  if (subParms.empty()) subParms.reserve(4);
  subParms.emplace_back(sub);
}

KXSTRING Euit_Parm::toString() const { return name + L"(" + value + L") "; }

Euit_ParmList::Euit_ParmList(const Euit_ParmList& other) { copyFrom(other); }

Euit_ParmList& Euit_ParmList::operator=(const Euit_ParmList& other) {
  if (this != &other) copyFrom(other);
  return *this;
}

Euit_ParmList::~Euit_ParmList() = default;

void Euit_ParmList::copyFrom(const Euit_ParmList& other) {
  if (this == &other) return;
  std::vector<std::unique_ptr<Euit_Parm>> copies;
  copies.reserve(other.parms.size());
  for (const auto& p : other.parms) {
    auto c = std::make_unique<Euit_Parm>(p->nameRef());
    c->setValue(p->valueRef());
    c->setDropped(p->droppedChars());
    copies.push_back(std::move(c));
  }
  parms = std::move(copies);
}

Euit_Parm* Euit_ParmList::find(std::wstring_view name) const {
  for (const auto& p : parms) {
    if (p->nameRef() == name) return p.get();
  }
  return nullptr;
}

KXSTRING Euit_ParmList::getValue(std::wstring_view name) const {
  if (Euit_Parm* p = find(name)) return p->getValue();
  KXRC rc;
  set_import_error(rc, kParameterMissing, kSource, L"Euit_ParmList::getValue");
  rc.tokens[0] = KXSTRING(name);
  throw rc;
}

bool Euit_ParmList::operator==(const Euit_ParmList& other) const {
  if (parms.size() != other.parms.size()) return false;
  for (const auto& p : parms) {
    const Euit_Parm* o = other.find(p->nameRef());
    if (o == nullptr || o->valueRef() != p->valueRef()) return false;
  }
  return true;
}

KXSTRING Euit_ParmList::toString() const {
  size_t size = 0;
  for (const auto& p : parms) size += p->nameRef().size() + p->valueRef().size() + 3;
  KXSTRING out;
  out.reserve(size);
  for (const auto& p : parms) {
    out += p->nameRef();
    out += L'(';
    if (!p->isNested()) out += p->valueRef();
    out += L") ";
  }
  return out;
}

void Euit_ParmList::add(Euit_Parm* parm) {
  // Room for a key's few parameters at once.
  if (parms.empty()) parms.reserve(4);
  parms.emplace_back(parm);
}

void Euit_ParmList::append(const KXSTRING& name, const KXSTRING& value) {
  auto p = std::make_unique<Euit_Parm>(name);
  p->setValue(value);
  parms.push_back(std::move(p));
}

void set_import_error(KXRC& rc, KXINT msgNumber, const KXSTRING& sourceFile,
                      const KXSTRING& method) {
  rc.code = msgNumber;
  rc.nativeKind = KXRC::KindTagImport;
  rc.source = sourceFile;
  rc.method = method;
}

bool leading_number(const KXSTRING& text, KXLONG& number) {
  size_t p = 0;
  while (p < text.size() && (text[p] == L' ' || (text[p] >= L'\t' && text[p] <= L'\r'))) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == L'+' || text[p] == L'-')) negative = text[p++] == L'-';
  // Counted past the 32-bit range only as far as needed to tell it is.
  const int64_t limit = static_cast<int64_t>(INT32_MAX) + 1;
  int64_t n = 0;
  while (p < text.size() && text[p] >= L'0' && text[p] <= L'9') {
    n = n * 10 + (text[p++] - L'0');
    if (n > limit) n = limit + 1;
  }
  if (negative) n = -n;
  if (n > INT32_MAX || n < INT32_MIN) return false;
  number = static_cast<KXLONG>(n);
  return true;
}

namespace {

// A value that is a number as a whole: blanks, a sign and digits, then
// blanks only; an empty value is 0. Text after the digits (12abc, 1 2) or
// instead of them (abc, Y) would be read as another number in silence.
bool wholeNumber(const KXSTRING& text) {
  auto blank = [](wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); };
  size_t p = 0;
  while (p < text.size() && blank(text[p])) ++p;
  if (p == text.size()) return true;
  if (text[p] == L'+' || text[p] == L'-') ++p;
  const size_t digits = p;
  while (p < text.size() && text[p] >= L'0' && text[p] <= L'9') ++p;
  if (p == digits) return false;
  while (p < text.size() && blank(text[p])) ++p;
  return p == text.size();
}

}  // namespace

KXLONG parm_number(const Euit_Parm& parm, const KXSTRING& sourceFile, bool leading) {
  KXLONG n = 0;
  if (leading_number(parm.valueRef(), n) && (leading || wholeNumber(parm.valueRef()))) return n;
  KXRC rc;
  set_import_error(rc, kNumberNot32Bits, sourceFile, L"parm_number");
  rc.tokens[0] = parm.nameRef();
  rc.tokens[1] = parm.valueRef();
  throw rc;
}

bool value_may_hold_secret(const KXSTRING& name, const KXSTRING& value) {
  return kx::namesPassword(name) || tagword::is(name, tagprop::kParameterValue) ||
         (value.find(L'=') != KXSTRING::npos && !kx::connectStringSecrets(value).empty());
}

KXSTRING& unquote_parens(KXSTRING& text) {
  // Most values hold no quote at all: they stay as they are, uncopied.
  if (text.find(L'\'') == KXSTRING::npos) return text;
  // Every opening form goes before any closing form, so ")'(" pieces that
  // the export writes for ")(" come back right.
  text = unquoteOne(unquoteOne(text, L'('), L')');
  return text;
}

KXSTRING& quote_parens(KXSTRING& text) {
  // Most values hold no parenthesis: they stay as they are, uncopied.
  if (text.find_first_of(L"()") == KXSTRING::npos) return text;
  KXSTRING out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'(') {
      out += L"'('";
    } else if (c == L')') {
      out += L"')'";
    } else {
      out.push_back(c);
    }
  }
  text = std::move(out);
  return text;
}

KXSTRING tag_time_text() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d", local.tm_mon + 1,
                        local.tm_mday, local.tm_year % 100, local.tm_hour, local.tm_min,
                        local.tm_sec);
  return kx::fromUtf8(buf, n > 0 ? static_cast<size_t>(n) : 0);
}
