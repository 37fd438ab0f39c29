#include "runtime/KXTypes.h"

#include <cstring>

#include <unicode/uchar.h>

namespace kx {

namespace {

size_t utf8Width(uint32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

}  // namespace

std::string toUtf8(const KXSTRING& s) {
  std::string out;
  out.reserve(s.size());
  appendUtf8(out, s);
  return out;
}

void appendUtf8(std::string& out, const KXSTRING& s) { appendUtf8(out, s.data(), s.size()); }

void appendUtf8(std::string& out, const wchar_t* s, size_t n) {
  // Room for one byte a character, as ASCII text (most text) takes; the
  // rest is measured only when a wider character comes.
  const size_t at = out.size();
  out.resize(at + n);
  char* d = &out[at];
  size_t i = 0;
  for (; i < n; ++i) {
    const auto c = static_cast<uint32_t>(s[i]);
    if (c >= 0x80) break;
    d[i] = static_cast<char>(c);
  }
  if (i == n) return;
  size_t width = 0;
  for (size_t k = i; k < n; ++k) width += utf8Width(static_cast<uint32_t>(s[k]));
  out.resize(at + i + width);
  d = &out[at + i];
  for (size_t k = i; k < n; ++k) d = putUtf8(d, s[k]);
}

size_t utf8Length(const KXSTRING& s) {
  size_t n = 0;
  for (wchar_t wc : s) n += utf8Width(static_cast<uint32_t>(wc));
  return n;
}

namespace {

// Length of the well-formed sequence at s[i] (1 to 4) with its code point in
// `c`, or 0 when it is ill-formed; `bad` then gets the length of the maximal
// bad subpart to skip (Unicode's "U+FFFD substitution of maximal subparts").
// The length of the run of ASCII bytes at the start, eight bytes a step.
size_t asciiPrefix(const unsigned char* s, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, s + i, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
  }
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

size_t decodeOne(const unsigned char* s, size_t n, size_t i, uint32_t& c, size_t& bad) {
  unsigned char b = s[i];
  bad = 1;
  if (b < 0x80) {
    c = b;
    return 1;
  }
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    c = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;  // no overlong forms
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    c = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;  // C0, C1, F5..FF or a stray continuation byte
  }
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= n) {
      bad = k;
      return 0;
    }
    unsigned char t = s[i + k];
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (t < l || t > h) {
      bad = k;
      return 0;
    }
    c = (c << 6) | (t & 0x3F);
  }
  return len;
}

}  // namespace

KXSTRING fromUtf8(const char* p, size_t n) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  size_t i = asciiPrefix(s, n);
  // The ASCII bytes, as most text is, widened at once.
  KXSTRING out(s, s + i);
  if (i == n) return out;
  out.reserve(n);
  while (i < n) {
    uint32_t c = 0;
    size_t bad = 1;
    size_t len = decodeOne(s, n, i, c, bad);
    if (len == 0) {
      out.push_back(static_cast<wchar_t>(0xFFFD));
      i += bad;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += len;
  }
  return out;
}

size_t firstInvalidUtf8(const char* p, size_t n) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  size_t i = 0;
  while (i < n) {
    i += asciiPrefix(s + i, n - i);
    if (i == n) break;
    uint32_t c = 0;
    size_t bad = 1;
    size_t len = decodeOne(s, n, i, c, bad);
    if (len == 0) return i;
    i += len;
  }
  return std::string::npos;
}

KXSTRING fromUtf8(const std::string& s) { return fromUtf8(s.data(), s.size()); }

std::u16string toUtf16(const KXSTRING& s) {
  std::u16string out;
  out.reserve(s.size());
  for (wchar_t wc : s) {
    auto c = static_cast<uint32_t>(wc);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c));
    }
  }
  return out;
}

KXSTRING fromUtf16(const std::u16string& s) {
  KXSTRING out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

KXSTRING toWString(long long n) {
  // std::to_wstring formats through swprintf; numbers are built for every
  // log line and look-up, so the digits are written directly.
  wchar_t digits[24];
  size_t i = sizeof digits / sizeof digits[0];
  unsigned long long u = n < 0 ? 0ULL - static_cast<unsigned long long>(n)
                               : static_cast<unsigned long long>(n);
  do {
    digits[--i] = static_cast<wchar_t>(L'0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (n < 0) digits[--i] = L'-';
  return KXSTRING(digits + i, sizeof digits / sizeof digits[0] - i);
}

KXSTRING upperCased(const KXSTRING& s) {
  // ICU's simple upper-case mapping of the Unicode Character Database: one
  // character to one, the same in every process locale and against every
  // database engine (towupper follows LC_CTYPE, which an ODBC driver may
  // change at connect). Values that are no code point stay as they are.
  KXSTRING out(s);
  for (wchar_t& c : out) {
    const auto u = static_cast<UChar32>(c);
    if (u >= 0 && u <= 0x10FFFF) c = static_cast<wchar_t>(u_toupper(u));
  }
  return out;
}

KXSTRING shownValue(const KXSTRING& value) {
  constexpr size_t kShown = 64;
  if (value.size() <= kShown) return value;
  return value.substr(0, kShown) + L"... (" + toWString(static_cast<long long>(value.size())) +
         L" characters)";
}

KXSTRING shownStart(const KXSTRING& value) {
  constexpr size_t kShown = 64;
  if (value.size() <= kShown) return value;
  return value.substr(0, kShown) + L"...";
}

const wchar_t* const kHiddenValue = L"(a password, not shown)";

KXSTRING escapeControls(const KXSTRING& s) {
  auto needsEscape = [](wchar_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
  };
  size_t i = 0;
  while (i < s.size() && !needsEscape(s[i])) ++i;
  if (i == s.size()) return s;
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  KXSTRING out(s, 0, i);
  for (; i < s.size(); ++i) {
    const wchar_t c = s[i];
    if (!needsEscape(c)) {
      out.push_back(c);
      continue;
    }
    switch (c) {
      case L'\r': out += L"\\r"; break;
      case L'\n': out += L"\\n"; break;
      case L'\t': out += L"\\t"; break;
      case L'\0': out += L"\\0"; break;
      default: {
        const auto u = static_cast<uint32_t>(c);
        if (u <= 0xFF) {
          out += L"\\x";
        } else {
          out += L"\\u";
          out.push_back(kHex[(u >> 12) & 0xF]);
          out.push_back(kHex[(u >> 8) & 0xF]);
        }
        out.push_back(kHex[(u >> 4) & 0xF]);
        out.push_back(kHex[u & 0xF]);
      }
    }
  }
  return out;
}

}  // namespace kx
