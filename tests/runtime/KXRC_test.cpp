/*
 * Pins down the result record KXRC and the UTF-8 and UTF-16 conversions in kx. The record tests
 * build a value, change it and read its fields back, which fixes its defaults, how context lines
 * gather, that a copy is independent, and that the code alone decides success. The conversion
 * tests turn text both ways, then give one table of byte strings to the decoder and to the search
 * for the first bad byte.
 */
#include <gtest/gtest.h>

#include "runtime/KXRC.h"

TEST(KXRC, SuccessValueHasKindNone) {
  KXRC rc;
  EXPECT_EQ(rc.code, 0);
  EXPECT_EQ(rc.nativeCode, 0);
  // The neutral kind is 3, not 0, so a record filled with zeros would differ from a fresh one;
  // reset() must come back to 3 as well.
  EXPECT_EQ(rc.nativeKind, 3);
  EXPECT_EQ(rc.reserved, 0u);
  EXPECT_TRUE(rc == 0);
}

TEST(KXRC, ContextTrailJoinsLinesWithNewline) {
  KXRC rc(3142, 0, 2);
  rc.method = L"DataResource::retrieve";
  rc.source = L"DDDPDRES";
  rc.setTokens(L"DataResource", L"T1");
  // addContext changes the record and also returns it, so the copy holds the trail as of this
  // call. The first line gets no newline before it.
  KXRC copy = rc.addContext(L"first");
  EXPECT_EQ(rc.context, L"first");
  EXPECT_EQ(copy.context, L"first");
  rc.addContext(L"Called from second");
  EXPECT_EQ(rc.context, L"first\nCalled from second");
  EXPECT_EQ(rc.code, 3142);
  EXPECT_EQ(rc.method, L"DataResource::retrieve");
  EXPECT_EQ(rc.source, L"DDDPDRES");
  EXPECT_EQ(rc.tokens[1], L"T1");
  rc.setContext(L"value==blank");
  EXPECT_EQ(rc.context, L"value==blank");
}

TEST(KXRC, ResetAndCopiesAreIndependent) {
  KXRC rc(2011, 19, 1);
  rc.setSqlState("23000");
  rc.nativeText = L"UNIQUE constraint failed";
  rc.setTokens(L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j");
  KXRC copy = rc;
  copy.tokens[9] = L"changed";
  copy.hostName = L"h";
  EXPECT_EQ(rc.tokens[9], L"j");
  EXPECT_TRUE(rc.hostName.empty());
  EXPECT_EQ(copy.getSqlState(), L"23000");
  KXSTRING t[10];
  rc.getTokens(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9]);
  EXPECT_EQ(t[0], L"a");
  EXPECT_EQ(t[9], L"j");
  rc.reset();
  EXPECT_EQ(rc.code, 0);
  EXPECT_EQ(rc.nativeCode, 0);
  EXPECT_EQ(rc.nativeKind, 3);
  EXPECT_TRUE(rc.sqlState.empty());
  EXPECT_TRUE(rc.tokens[0].empty());
  EXPECT_TRUE(rc.context.empty());
}

TEST(KXRC, OnlyCodeDecidesSuccess) {
  // Native code 77 with kind 1 is still success, because the code is 0.
  KXRC rc(0, 77, 1);
  EXPECT_TRUE(rc == 0);
  EXPECT_FALSE(rc != 0);
  EXPECT_TRUE(rc.ok());
}

TEST(KXTypes, Utf8RoundTripAndByteLength) {
  // One character of each UTF-8 length: 1 + 2 + 3 + 4 = 10 bytes. In UTF-16 only the last takes
  // two units, which makes 5.
  const KXSTRING s = L"a\u00e9\u20ac\U0001F600";
  EXPECT_EQ(kx::toUtf8(s), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(kx::utf8Length(s), 10u);
  EXPECT_EQ(kx::fromUtf8(kx::toUtf8(s)), s);
  EXPECT_EQ(kx::toUtf16(s).size(), 5u);
  EXPECT_EQ(kx::fromUtf16(kx::toUtf16(s)), s);
  // The literal is split because the hex escape would otherwise take in the letter a.
  EXPECT_EQ(kx::fromUtf8(std::string("\xFF" "a")), KXSTRING(L"\uFFFD" L"a"));
  // Appended to what is there, runs of ASCII between other characters.
  std::string out = "x";
  kx::appendUtf8(out, L"abcdefghij\u00e9klmnopqrstuvwxyz\U0001F600!");
  EXPECT_EQ(out, "xabcdefghij\xC3\xA9klmnopqrstuvwxyz\xF0\x9F\x98\x80!");
  kx::appendUtf8(out, L"");
  kx::appendUtf8(out, L"\u20AC");
  EXPECT_EQ(out, "xabcdefghij\xC3\xA9klmnopqrstuvwxyz\xF0\x9F\x98\x80!\xE2\x82\xAC");
}

// Ill-formed sequences never decode to the characters they resemble (C0 A8
// is an overlong "("), and the first bad byte is found.
TEST(KXTypes, Utf8DecodingIsStrict) {
  struct Case {
    std::string bytes;
    KXSTRING decoded;
    size_t firstBad;
  };
  const size_t none = std::string::npos;
  // An impossible sequence gives one U+FFFD per byte, while one cut short, such as E2 82, gives a
  // single U+FFFD. firstBad counts bytes, not characters: in the last row 8 + 3 + 8 puts it at 19.
  const Case cases[] = {
      {"a(b)", L"a(b)", none},
      {"\xC0\xA8x\xC0\xA9", L"\uFFFD\uFFFDx\uFFFD\uFFFD", 0},
      {"ok\xE0\x80\xAF", L"ok\uFFFD\uFFFD\uFFFD", 2},       // overlong "/"
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD", 0},           // a surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD", 0}, // past U+10FFFF
      {"x\xE2\x82", L"x\uFFFD", 1},                         // cut short
      {"\x80z", L"\uFFFDz", 0},                             // stray continuation
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", L"\u20AC\U0001F600", none},
      // ASCII runs are read eight bytes a step: what follows a run at each
      // place within and after a step.
      {"0123456789abcdef", L"0123456789abcdef", none},
      {"0123456\xC3\xA9", L"0123456\u00e9", none},
      {"01234567\xC3\xA9z", L"01234567\u00e9z", none},
      {"012345678\x80", L"012345678\uFFFD", 9},
      {"0123456789abcde\xFF", L"0123456789abcde\uFFFD", 15},
      {"01234567\xE2\x82\xAC" "89abcdef\xC0", L"01234567\u20AC89abcdef\uFFFD", 19},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kx::fromUtf8(c.bytes), c.decoded) << c.bytes;
    EXPECT_EQ(kx::firstInvalidUtf8(c.bytes.data(), c.bytes.size()), c.firstBad) << c.bytes;
  }
}
