// Basic types shared by every module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using KXSTRING = std::wstring;
using KXBOOL = int;
using KXINT = int32_t;
using KXUINT = uint32_t;
using KXLONG = int32_t;
using KXULONG = uint32_t;
using KXSHORT = int16_t;

// Singly linked list of object pointers in the original library; a vector
// serves every use we have (append, walk, clear).
template <class T>
using KXLIST = std::vector<T>;

namespace kx {

// UTF-8 is the multibyte form everywhere: database, files, console.
// Decoding is strict: an ill-formed sequence (overlong form, surrogate,
// beyond U+10FFFF, cut short, stray continuation byte) becomes one U+FFFD
// per maximal bad subpart and never a character it merely resembles.
std::string toUtf8(const KXSTRING& s);
// The UTF-8 form of `s` added to the end of `out`.
void appendUtf8(std::string& out, const KXSTRING& s);
void appendUtf8(std::string& out, const wchar_t* s, size_t n);
// Writes the decimal digits of `n` at `out` (at most 20 bytes) and returns
// the end: no locale, no allocation, for text built on hot paths.
inline char* putDecimal(char* out, unsigned long long n) {
  char digits[20];
  size_t i = sizeof digits;
  do {
    digits[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  for (; i < sizeof digits; ++i) *out++ = digits[i];
  return out;
}
// Writes the UTF-8 form of one character (at most 4 bytes) at `out` and
// returns the end; what is no code point becomes U+FFFD.
inline char* putUtf8(char* out, wchar_t wc) {
  auto c = static_cast<uint32_t>(wc);
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}
KXSTRING fromUtf8(const std::string& s);
KXSTRING fromUtf8(const char* s, size_t n);
// The offset of the first ill-formed byte of `s`, or npos when all of it
// is well-formed UTF-8.
size_t firstInvalidUtf8(const char* s, size_t n);

// Bytes of the UTF-8 form; byte limits of columns measure this.
size_t utf8Length(const KXSTRING& s);

// UTF-16 code units (passwords are enciphered from these).
std::u16string toUtf16(const KXSTRING& s);
KXSTRING fromUtf16(const std::u16string& s);

KXSTRING toWString(long long n);

// The text with every character in upper case: Unicode's simple (one to
// one) mapping through ICU, independent of the process locale, so "säles"
// becomes "SÄLES" everywhere and "ß", which has no single upper-case
// letter, stays "ß".
KXSTRING upperCased(const KXSTRING& s);

// The text as one line a reader can trust: every control character (C0,
// DEL, C1) and the Unicode line and paragraph separators are written as an
// escape (\r, \n, \t, \0, \x1B, \u2028), so that a value shown
// in the log or the feedback file never breaks its line or forges another.
KXSTRING escapeControls(const KXSTRING& s);

// A value as a message shows it: at most its first 64 characters, and for a
// longer one "..." and how many characters it has, so that a refused value
// can be found in its file without the message growing with it.
KXSTRING shownValue(const KXSTRING& value);
// The same without the count, for a message that gives the length itself.
KXSTRING shownStart(const KXSTRING& value);
// What a message shows in place of a value that is a password.
extern const wchar_t* const kHiddenValue;

}  // namespace kx
