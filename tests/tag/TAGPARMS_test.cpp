/*
 * Checks how tag parameters are stored, looked up, compared and printed, how their values are read
 * as numbers, and how parentheses in values are quoted. The lists are built directly, through
 * listOf or by adding Euit_Parm objects, so no tag text is parsed here. Failures show up in two
 * ways: getValue and parm_number throw a KXRC whose fields are checked, while leading_number
 * returns false. Each test builds its own data, so the order in which they run does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tag/TAGPARMS.h"
#include "tag/tag_test_util.h"

namespace {

// Entries keep their order and repeated names stay separate, which the lookup and equality tests
// depend on.
Euit_ParmList listOf(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> items) {
  Euit_ParmList l;
  for (const auto& [n, v] : items) l.append(n, v);
  return l;
}

TEST(Euit_Parm, NamesLoseSurroundingBlanksValuesKeepThem) {
  // Stripping from the right removes the last blank and stops at the tab, so the blank in front of
  // the tab survives as well.
  const KXSTRING piece = L"  NAME \t ";
  Euit_Parm fromPiece(piece.data(), piece.size());
  EXPECT_EQ(fromPiece.getName(), L"NAME \t");  // only code 32 is a blank
  Euit_Parm p(L" NAME ");
  EXPECT_EQ(p.getName(), L"NAME");
  p.setName(L"   KEY  ");
  EXPECT_EQ(p.getName(), L"KEY");
  p.setValue(L" T1 ");
  EXPECT_EQ(p.getValue(), L" T1 ");
  const KXSTRING more = L"x ";
  p.appendValue(more.data(), more.size());
  EXPECT_EQ(p.getValue(), L" T1 x ");
  EXPECT_EQ(p.toString(), L"KEY( T1 x ) ");
}

TEST(Euit_Parm, CopyOfNestedParameterIsFlat) {
  Euit_Parm outer(L"SOURCEKEY");
  outer.setNested(1);
  auto* sub = new Euit_Parm(L"NAME");
  sub->setValue(L"T1");
  outer.addSubParm(sub);
  ASSERT_EQ(outer.subParmCount(), 1u);
  EXPECT_EQ(outer.getSubParm(0)->getValue(), L"T1");

  // Copying carries the name over but drops the nested mark and the sub-parameters, so code that
  // needs the nested form must rebuild it on the copy.
  Euit_Parm copy(outer);
  EXPECT_EQ(copy.getName(), L"SOURCEKEY");
  EXPECT_EQ(copy.isNested(), 0);
  EXPECT_EQ(copy.subParmCount(), 0u);
  EXPECT_TRUE(copy.getValue().empty());

  Euit_ParmList l;
  l.add(new Euit_Parm(outer));
  // The entry arrived flat because it was itself copied from outer. It is made nested again here,
  // otherwise the list copy below would have nothing to drop.
  l.at(0)->setNested(1);
  l.at(0)->addSubParm(new Euit_Parm(L"X"));
  Euit_ParmList c(l);
  ASSERT_EQ(c.count(), 1u);
  EXPECT_EQ(c.at(0)->isNested(), 0);
  EXPECT_EQ(c.at(0)->subParmCount(), 0u);
}

TEST(Euit_ParmList, LookupsTakeTheFirstOfANameExactly) {
  Euit_ParmList l = listOf({{L"NAME", L"first"}, {L"DBNAME", L"DB1"}, {L"NAME", L"second"}});
  ASSERT_NE(l.find(L"NAME"), nullptr);
  // Comparing addresses proves that the first of the two NAME entries is found, not merely one
  // with that name.
  EXPECT_EQ(l.find(L"NAME"), l.at(0));
  EXPECT_EQ(l.getValue(L"NAME"), L"first");
  EXPECT_EQ(l.find(L"name"), nullptr);
  // The searched name is not trimmed, although append trims the names it stores, so a caller must
  // pass it without blanks.
  EXPECT_EQ(l.find(L"NAME "), nullptr);

  for (const wchar_t* missing : {L"name", L"NAM", L"", L"OWNER"}) {
    try {
      (void)l.getValue(missing);
      // Reached only when getValue returns normally; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << tagtest::narrow(missing);
    } catch (const KXRC& rc) {
      EXPECT_EQ(rc.code, 13233);
      EXPECT_EQ(rc.nativeKind, 11);
      EXPECT_EQ(rc.source, L"TAGPARMS");
      EXPECT_EQ(rc.method, L"Euit_ParmList::getValue");
      // The message names the parameter that is missing.
      EXPECT_EQ(rc.tokens[0], missing);
    }
  }
}

TEST(Euit_ParmList, Equality) {
  struct Case {
    Euit_ParmList a, b;
    bool equal;
    const char* why;
  };
  std::vector<Case> cases;
  cases.push_back({listOf({}), listOf({}), true, "two empty lists"});
  cases.push_back({listOf({{L"NAME", L"A"}, {L"DBNAME", L"B"}}),
                   listOf({{L"DBNAME", L"B"}, {L"NAME", L"A"}}), true, "order is ignored"});
  cases.push_back({listOf({{L"NAME", L"A"}}), listOf({{L"NAME", L"a"}}), false, "values exact"});
  cases.push_back({listOf({{L"NAME", L"A"}}), listOf({{L"name", L"A"}}), false, "names exact"});
  cases.push_back({listOf({{L"NAME", L"A"}}), listOf({{L"NAME", L"A "}}), false, "no trimming"});
  cases.push_back({listOf({{L"NAME", L"A"}}), listOf({{L"NAME", L"A"}, {L"X", L""}}), false,
                   "counts differ"});
  // Both lists count two, and each A on the left finds A with value 1 on the right, so B is never
  // looked at. The next case swaps the sides and gets false: with repeated names the result
  // depends on which list is on the left.
  cases.push_back({listOf({{L"A", L"1"}, {L"A", L"1"}}), listOf({{L"A", L"1"}, {L"B", L"2"}}),
                   true, "only this list's names are looked up"});
  cases.push_back({listOf({{L"A", L"1"}, {L"B", L"2"}}), listOf({{L"A", L"1"}, {L"A", L"1"}}),
                   false, "B is missing on the right"});
  cases.push_back({listOf({{L"NAME", L"A'('1')'"}}), listOf({{L"NAME", L"A(1)"}}), false,
                   "quoted forms compared as written"});
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.why;
    EXPECT_EQ(c.a != c.b, !c.equal) << c.why;
  }
}

TEST(Euit_ParmList, TextForm) {
  EXPECT_EQ(listOf({}).toString(), L"");
  EXPECT_EQ(listOf({{L"NAME", L"T1"}, {L"DBNAME", L"DB1"}}).toString(), L"NAME(T1) DBNAME(DB1) ");
  EXPECT_EQ(listOf({{L"KEY", L""}}).toString(), L"KEY() ");
  Euit_ParmList nested;
  nested.add(new Euit_Parm(L"SOURCEKEY"));
  nested.at(0)->setNested(1);
  nested.at(0)->addSubParm(new Euit_Parm(L"NAME"));
  // Sub-parameters do not appear in the text; only the entry's own value does, and that is empty
  // here.
  EXPECT_EQ(nested.toString(), L"SOURCEKEY() ");
}

TEST(Euit_ParmList, CopiesAndAppend) {
  Euit_ParmList a = listOf({{L"NAME", L"A"}, {L"OWNER", L" x "}});
  Euit_ParmList b = listOf({{L"OLD", L"gone"}});
  b = a;
  EXPECT_EQ(b.toString(), L"NAME(A) OWNER( x ) ");
  b.at(0)->setValue(L"changed");
  EXPECT_EQ(a.at(0)->getValue(), L"A");  // deep copies
  const Euit_ParmList& itself = b;
  // Assigning a list to itself must keep its entries; clearing the target before copying would
  // lose them. The copyFrom call below checks the same.
  b = itself;
  EXPECT_EQ(b.toString(), L"NAME(changed) OWNER( x ) ");
  b.copyFrom(b);
  EXPECT_EQ(b.count(), 2u);
  b.append(L"  TABLES ", L" ORDERS ");
  EXPECT_EQ(b.at(2)->getName(), L"TABLES");
  EXPECT_EQ(b.at(2)->getValue(), L" ORDERS ");
  EXPECT_EQ(b.at(2)->isNested(), 0);
}

TEST(set_import_error, SetsNumberKindSourceAndMethodOnly) {
  // The fields that must survive get recognisable values first, so the checks at the end can tell
  // untouched from reset.
  KXRC rc(0, -9999, KXRC::KindNone);
  rc.tokens[0] = L"kept";
  rc.context = L"trail";
  rc.nativeText = L"native";
  set_import_error(rc, 13222, L"EUITAGS", L"Euit_Tag::build_parm_list");
  EXPECT_EQ(rc.code, 13222);
  EXPECT_EQ(rc.nativeKind, 11);
  EXPECT_EQ(rc.source, L"EUITAGS");
  EXPECT_EQ(rc.method, L"Euit_Tag::build_parm_list");
  EXPECT_EQ(rc.nativeCode, -9999);
  EXPECT_EQ(rc.tokens[0], L"kept");
  EXPECT_EQ(rc.context, L"trail");
  EXPECT_EQ(rc.nativeText, L"native");
}

// Every number of a tag value is read one way: as atol reads it, and
// refused beyond 32 bits instead of wrapped. A parameter's value must be a
// number as a whole: text after or instead of its digits is refused too.
TEST(TagNumbers, ReadAsAtolWithinThirtyTwoBits) {
  struct Case {
    const wchar_t* text;
    bool fits;
    KXLONG number;
    // False marks texts where leading_number succeeds but parm_number must throw, such as 12abc,
    // which gives 12 to the first and an error from the second.
    bool whole = true;  // parm_number takes it
  };
  // Empty or blank text counts as a whole number 0, while a lone minus sign also reads as 0 but is
  // refused by parm_number. 4294967305 is 2 to the 32nd plus 9, so wrapping would turn it into a
  // plausible 9.
  const Case cases[] = {
      {L"42", true, 42},          {L"0042", true, 42},       {L" \t\n42x", true, 42, false},
      {L"+7", true, 7},           {L"-7 8", true, -7, false}, {L"abc", true, 0, false},
      {L"", true, 0},             {L"- 5", true, 0, false},  {L"2147483647", true, INT32_MAX},
      {L"-2147483648", true, INT32_MIN},                     {L"2147483648", false, 0},
      {L"-2147483649", false, 0}, {L"4294967296", false, 0}, {L"4294967305", false, 0},
      {L"99999999999999999999999999", false, 0},
      {L" 12 ", true, 12},        {L"   ", true, 0},          {L"12abc", true, 12, false},
      {L"1.5", true, 1, false},   {L"Y", true, 0, false},     {L"-", true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(tagtest::narrow(c.text));
    // No row expects -99, so finding it afterwards shows that a refused text leaves the caller's
    // number alone.
    KXLONG n = -99;
    EXPECT_EQ(leading_number(c.text, n), c.fits);
    EXPECT_EQ(n, c.fits ? c.number : -99);
    Euit_Parm p(KXSTRING(L"SCHSEC"));
    p.setValue(c.text);
    // Both flags are needed: rows that do not fit leave whole at its default of true, yet must
    // throw too.
    if (c.fits && c.whole) {
      EXPECT_EQ(parm_number(p, L"EUIKXOBJ"), c.number);
      continue;
    }
    try {
      (void)parm_number(p, L"EUIKXOBJ");
      ADD_FAILURE() << "taken";
    } catch (const KXRC& rc) {
      EXPECT_EQ(rc.code, 13241);
      EXPECT_EQ(rc.source, L"EUIKXOBJ");
      EXPECT_EQ(rc.tokens[0], L"SCHSEC");
      EXPECT_EQ(rc.tokens[1], c.text);
    }
  }
}

TEST(QuotedParentheses, UnquoteAndQuote) {
  struct Case {
    const wchar_t* in;
    const wchar_t* unquoted;
  };
  const Case unquote[] = {
      {L"x'('y", L"x(y"},
      {L"A'('B')'", L"A(B)"},
      {L"'('')'", L"()"},
      {L"')''('", L")("},
      {L"')'('", L"')("},  // the opening form takes the shared apostrophe
      {L"plain", L"plain"},
      {L"", L""},
      {L"it's", L"it's"},
      {L"'(", L"'("},
      {L"''(''", L"'('"},
  };
  for (const Case& c : unquote) {
    KXSTRING s = c.in;
    // The result is both returned and left in the argument, so a caller that still needs the
    // original text must copy it first.
    EXPECT_EQ(unquote_parens(s), c.unquoted) << tagtest::narrow(c.in);
    EXPECT_EQ(s, c.unquoted);
  }
  // In this table the field named unquoted holds the expected quoted text.
  const Case quote[] = {
      {L"SUM(A)", L"SUM'('A')'"},
      {L"A(B)", L"A'('B')'"},
      {L")(", L"')''('"},
      {L"none", L"none"},
      {L"", L""},
  };
  for (const Case& c : quote) {
    KXSTRING s = c.in;
    EXPECT_EQ(quote_parens(s), c.unquoted) << tagtest::narrow(c.in);
  }
}

// Every text over the characters that matter comes back from its quoted form.
TEST(QuotedParentheses, QuotingIsUndoneExactly) {
  // The apostrophe matters because one already in the text can end up beside those that quoting
  // adds: '( becomes ''(' and must come back as '(.
  const wchar_t alphabet[] = {L'(', L')', L'\'', L'a'};
  std::vector<KXSTRING> level = {L""};
  for (int len = 1; len <= 7; ++len) {
    std::vector<KXSTRING> next;
    for (const KXSTRING& s : level) {
      for (wchar_t c : alphabet) next.push_back(s + c);
    }
    for (const KXSTRING& s : next) {
      KXSTRING q = s;
      quote_parens(q);
      ASSERT_EQ(unquote_parens(q), s) << tagtest::narrow(s);
    }
    // Each round extends every text of the previous length by each of the four characters, so the
    // last round checks 4 to the 7th, or 16384, texts.
    level = std::move(next);
  }
}

TEST(tag_time_text, FormIsDateBlankTime) {
  const std::string t = tagtest::narrow(tag_time_text());
  // Eight characters of date, one blank and eight of time make 17. Only the length and the
  // separators are checked, not the digits or the order of the date's parts.
  ASSERT_EQ(t.size(), 17u) << t;
  for (size_t i : {2u, 5u}) EXPECT_EQ(t[i], '/');
  EXPECT_EQ(t[8], ' ');
  for (size_t i : {11u, 14u}) EXPECT_EQ(t[i], ':');
}

}  // namespace
