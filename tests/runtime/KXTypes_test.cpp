#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>
#include <utility>
#include <vector>

#include "runtime/KXTypes.h"

namespace {

// Sets a locale for the life of the object and puts the old one back.
class LocaleScope {
 public:
  explicit LocaleScope(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
    set_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~LocaleScope() { std::setlocale(LC_ALL, old_.c_str()); }
  bool set() const { return set_; }

 private:
  std::string old_;
  bool set_ = false;
};

}  // namespace

TEST(KXTypes, UpperCasingIsTheSameInEveryLocale) {
  struct Case {
    const wchar_t *in, *out;
  } cases[] = {
      {L"säles", L"SÄLES"},
      {L"Customer_Id 42", L"CUSTOMER_ID 42"},
      // Simple (one to one) mapping: ß has no single upper-case letter.
      {L"straße", L"STRAßE"},
      {L"ẞ", L"ẞ"},
      // Greek, final sigma and accented letters included.
      {L"αβγ ςσ ά", L"ΑΒΓ ΣΣ Ά"},
      // Cyrillic.
      {L"привет ёж", L"ПРИВЕТ ЁЖ"},
      // No Turkish rule: i becomes I, dotless ı becomes I as well.
      {L"id ı", L"ID I"},
      // Title-case digraphs, ligatures and letters beyond the BMP.
      {L"ǆ ǅ ﬁ", L"Ǆ Ǆ ﬁ"},
      {L"\U00010428", L"\U00010400"},
      {L"", L""},
  };
  for (const char* locale : {"C", "C.UTF-8", "POSIX"}) {
    LocaleScope scope(locale);
    ASSERT_TRUE(scope.set()) << locale;
    for (const auto& c : cases)
      EXPECT_EQ(kx::upperCased(c.in), c.out) << locale << ": " << kx::toUtf8(c.in);
  }
}

TEST(KXTypes, UpperCasingLeavesNonCharactersAlone) {
  KXSTRING odd;
  odd.push_back(static_cast<wchar_t>(0xD800));    // a lone surrogate
  odd.push_back(static_cast<wchar_t>(0x110000));  // past the last code point
  odd.push_back(static_cast<wchar_t>(0xFFFD));
  odd.push_back(L'a');
  KXSTRING expected = odd;
  expected.back() = L'A';
  EXPECT_EQ(kx::upperCased(odd), expected);
}

TEST(KXTypes, NumbersAsTextAndUtf8Appended) {
  const std::pair<long long, const wchar_t*> numbers[] = {
      {0, L"0"},
      {7, L"7"},
      {-1, L"-1"},
      {1234567890, L"1234567890"},
      {LLONG_MAX, L"9223372036854775807"},
      {LLONG_MIN, L"-9223372036854775808"},
  };
  for (const auto& [n, text] : numbers) EXPECT_EQ(kx::toWString(n), text) << n;

  std::string out = "a";
  kx::appendUtf8(out, L"\u00e4\u20ac\U0001F600b");
  EXPECT_EQ(out, "a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80" "b");
}

// Each width of UTF-8 at its edges, what is no code point, and ASCII before,
// between and after: appended to what the string holds, and the same bytes
// as one character at a time and as utf8Length counts.
TEST(KXTypes, Utf8EncodingAtEveryWidth) {
  struct Case {
    KXSTRING text;
    std::string bytes;
  };
  const KXSTRING surrogate(1, static_cast<wchar_t>(0xD800));
  const KXSTRING tooHigh(1, static_cast<wchar_t>(0x110000));
  const KXSTRING negative(1, static_cast<wchar_t>(-5));
  const Case cases[] = {
      {L"", ""},
      {L"plain ascii text (with) \n\r\t\x7F", "plain ascii text (with) \n\r\t\x7F"},
      {L"\x80", "\xC2\x80"},
      {L"\x7FF", "\xDF\xBF"},
      {L"\x800", "\xE0\xA0\x80"},
      {L"\xFFFF", "\xEF\xBF\xBF"},
      {L"\U00010000", "\xF0\x90\x80\x80"},
      {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {surrogate, "\xEF\xBF\xBD"},
      {tooHigh, "\xEF\xBF\xBD"},
      {negative, "\xEF\xBF\xBD"},
      {L"\u00e9abc", "\xC3\xA9" "abc"},
      {L"abc\u00e9", "abc\xC3\xA9"},
      {L"ab\u20ACcd" + surrogate + L"ef", "ab\xE2\x82\xAC" "cd\xEF\xBF\xBD" "ef"},
  };
  for (const Case& c : cases) {
    std::string out = "held ";
    kx::appendUtf8(out, c.text);
    EXPECT_EQ(out, "held " + c.bytes) << c.bytes;
    EXPECT_EQ(kx::toUtf8(c.text), c.bytes);
    EXPECT_EQ(kx::utf8Length(c.text), c.bytes.size()) << c.bytes;
    std::string one(4 * c.text.size(), '\0');
    char* end = one.data();
    for (const wchar_t ch : c.text) end = kx::putUtf8(end, ch);
    one.resize(static_cast<size_t>(end - one.data()));
    EXPECT_EQ(one, c.bytes);
  }
}

TEST(KXTypes, EscapedControlsKeepATextOnOneLine) {
  const std::vector<std::pair<KXSTRING, KXSTRING>> cases = {
      {L"plain text, a \\ and \u00e4", L"plain text, a \\ and \u00e4"},
      {L"a\r:RC.0/0", L"a\\r:RC.0/0"},
      {L"x\ny\tz", L"x\\ny\\tz"},
      {KXSTRING(L"nul\0end", 7), L"nul\\0end"},
      {L"\x1b[2J\x7f\x85", L"\\x1B[2J\\x7F\\x85"},
      {L"p\u2028q\u2029", L"p\\u2028q\\u2029"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(kx::escapeControls(in), out) << kx::toUtf8(out);
}
