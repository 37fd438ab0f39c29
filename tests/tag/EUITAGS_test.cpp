// Tag syntax: tag lines, parameter parsing and tagset kinds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "tagimport/EUITAGS.h"
#include "tag/tag_test_util.h"

namespace {

using tagtest::dumpParms;
using tagtest::narrow;

// The error a call throws, or 0.
template <class F>
KXRC thrownBy(F&& f) {
  try {
    f();
  } catch (const KXRC& rc) {
    return rc;
  }
  return KXRC();
}

TEST(Euit_Tag, TagLineRecognition) {
  struct Case {
    const wchar_t* line;
    KXINT type;  // Euit_Tag::NONE: not a tag line
    const wchar_t* name;
  };
  const Case cases[] = {
      {L":DISKCNTL.SEQUENCE( 1,-)", Euit_Tag::DISKCNTL, L"DISKCNTL"},
      {L":COMMENT. text (unbalanced", Euit_Tag::COMMENT, L"COMMENT"},
      {L":ACTION.OBJINST(MERGE)", Euit_Tag::ACTION, L"ACTION"},
      {L":OBJECT.TYPE(ZELSAVU)", Euit_Tag::OBJECT, L"OBJECT"},
      {L":RELTYPE.TYPE(LINK)", Euit_Tag::RELTYPE, L"RELTYPE"},
      {L":INSTANCE.", Euit_Tag::INSTANCE, L"INSTANCE"},
      {L":PROPERTY.x(", Euit_Tag::PROPERTY, L"PROPERTY"},
      {L":COMMIT.CHKPID(10)", Euit_Tag::COMMIT, L"COMMIT"},
      {L" :ACTION.OBJINST(MERGE)", Euit_Tag::NONE, L""},
      {L"\t:ACTION.", Euit_Tag::NONE, L""},
      {L"", Euit_Tag::NONE, L""},
      {L"ACTION.OBJINST(MERGE)", Euit_Tag::NONE, L""},
  };
  for (const Case& c : cases) {
    Euit_Tag tag;
    EXPECT_EQ(tag.getType(), Euit_Tag::NONE);
    EXPECT_EQ(tag.parse_tag(c.line), c.type != Euit_Tag::NONE) << narrow(c.line);
    EXPECT_EQ(tag.getType(), c.type) << narrow(c.line);
    EXPECT_EQ(tag.getName(), c.name) << narrow(c.line);

    Euit_Tag built{KXSTRING(c.line)};
    EXPECT_EQ(built.getType(), c.type) << narrow(c.line);
    EXPECT_EQ(built.getText(), c.line);
    EXPECT_EQ(built.getTextLength(), KXSTRING(c.line).size());
  }

  // Once recognised, the test does not look at the name.
  Euit_Tag action(KXSTRING(L":ACTION.OBJINST(MERGE)"));
  EXPECT_TRUE(action.parse_tag(L":NOSUCH.x"));
  EXPECT_FALSE(action.parse_tag(L"    NAME(x)"));
  EXPECT_EQ(action.getType(), Euit_Tag::ACTION);
  EXPECT_EQ(action.getName(), L"ACTION");
}

TEST(Euit_Tag, UnknownTagNamesThrow13217WithTheName) {
  struct Case {
    const wchar_t* line;
    const wchar_t* token;
  };
  const Case cases[] = {
      {L":action.OBJINST(MERGE)", L"action"},
      {L":FOO.", L"FOO"},
      {L":ACTION .OBJINST(MERGE)", L"ACTION "},
      {L":.x", L""},
      {L":ACTION", L"ACTION"},  // no point: the rest of the line
      {L":", L""},
  };
  for (const Case& c : cases) {
    KXRC rc = thrownBy([&] { Euit_Tag t{KXSTRING(c.line)}; });
    EXPECT_EQ(rc.code, 13217) << narrow(c.line);
    EXPECT_EQ(rc.tokens[0], c.token) << narrow(c.line);
    EXPECT_EQ(rc.source, L"EUITAGS");
    EXPECT_EQ(rc.method, L"Euit_Tag::parse_tag");
    EXPECT_EQ(rc.nativeKind, 11);

    Euit_Tag fresh;
    EXPECT_EQ(thrownBy([&] { fresh.parse_tag(c.line); }).code, 13217);
  }
}

// What build_parm_list makes of a tag text: the parameters in the form
// NAME=value; NAME{SUB=value;} or the message number it throws.
struct ParseCase {
  const wchar_t* text;
  const char* parms;
  KXINT error;
};

std::string parse(const ParseCase& c, KXINT& error) {
  Euit_Tag tag{KXSTRING(c.text)};
  error = 0;
  try {
    tag.build_parm_list();
  } catch (const KXRC& rc) {
    error = rc.code;
    EXPECT_EQ(rc.source, L"EUITAGS");
    EXPECT_EQ(rc.method, L"Euit_Tag::build_parm_list");
    // A parameter that does not close is named; it stands in the tag.
    if (rc.code == 13222 || rc.code == 13272) {
      EXPECT_FALSE(rc.tokens[0].empty());
      EXPECT_NE(KXSTRING(c.text).find(rc.tokens[0]), KXSTRING::npos) << narrow(rc.tokens[0]);
    } else {
      EXPECT_TRUE(rc.tokens[0].empty());
    }
  }
  return dumpParms(tag.getParms());
}

TEST(Euit_Tag, ParameterParsing) {
  const ParseCase cases[] = {
      {L":INSTANCE. NAME(STEP1) SHRTDESC(a short text)", "NAME=STEP1;SHRTDESC=a short text;", 0},
      {L":INSTANCE.    SOURCEKEY(NAME(T1) DBNAME(DB1))", "SOURCEKEY{NAME=T1;DBNAME=DB1;};", 0},
      {L":INSTANCE.    SOURCEKEY(DBNAME(WHDB) OWNER(SALES) TABLES(ORDERS) )",
       "SOURCEKEY{DBNAME=WHDB;OWNER=SALES;TABLES=ORDERS;};", 0},
      {L":INSTANCE. SOURCEKEY( NAME(T1) ) NAME(X)", "SOURCEKEY{NAME=T1;};NAME=X;", 0},
      {L":INSTANCE. EXPR(a'('b')' + c)", "EXPR=a'('b')' + c;", 0},
      {L":INSTANCE. EXPR('(')", "EXPR='(';", 0},
      {L":INSTANCE. EXPR(')')", "EXPR=')';", 0},
      {L":INSTANCE. KEY()", "KEY=;", 0},
      {L":INSTANCE. KEY(  x  )", "KEY=  x  ;", 0},  // blanks are the value's
      {L":INSTANCE. KEY(   )", "KEY=   ;", 0},
      {L":INSTANCE. KEY( A(  x ) B(y))", "KEY{A=  x ;B=y;};", 0},
      {L":INSTANCE.", "", 0},
      {L":INSTANCE.     ", "", 0},
      {L":ACTION.OBJINST(MERGE)", "OBJINST=MERGE;", 0},
      {L":RELTYPE.TYPE(CONTAIN) SOURCETYPE(DATABASE) TARGETYPE(TABLES)",
       "TYPE=CONTAIN;SOURCETYPE=DATABASE;TARGETYPE=TABLES;", 0},
      {L":COMMIT.CHKPID(10)", "CHKPID=10;", 0},
      // Only blanks stand between a keyword and its "(": a keyword without
      // one would take the next parameter's value.
      {L":INSTANCE.NAME junk(v)", "NAME=;", 13222},
      {L":INSTANCE. SHRTDESC The shop) CONTACT(x)", "SHRTDESC=;", 13222},
      {L":INSTANCE. DBETYPE 1) ISWH(Y)", "DBETYPE=;", 13222},
      {L":INSTANCE. NAME (x)", "NAME=x;", 0},
      // A ")" that closes nothing would begin a parameter named by it that
      // takes the next one's value: refused, naming it, at any depth.
      {L":INSTANCE. A(x)) B(y)", "A=x;", 13272},
      {L":INSTANCE. DBTYPE(60)) DBETYPE(60)", "DBTYPE=60;", 13272},
      {L":INSTANCE. K(A(x) B(y))) C(z)", "K{A=x;B=y;};", 13272},
      {L":INSTANCE. K(A(x)) B(y)) C(z)", "K{A=x;};B=y;", 13272},
      {L":INSTANCE. A(x) B)C(y)", "A=x;", 13272},
      {L":INSTANCE. A(x) )", "A=x;", 13272},
      {L":INSTANCE. A(it's)", "A=it's;", 0},
      // A list of sub-parameters still open at the end of the tag lost its
      // closing parenthesis: refused, so that what it took in is not
      // dropped without a word (a lone apostrophe quotes nothing).
      {L":INSTANCE. A(it'(s)", "A{it'=s;};", 13222},
      {L":INSTANCE. KEY(A(x)", "KEY{A=x;};", 13222},
      {L":INSTANCE. KEY(A(x) B(y)", "KEY{A=x;B=y;};", 13222},
      {L":INSTANCE. COLUMNS(REGION    NAME(REGION)    SHRTDESC(x)",
       "COLUMNS{REGION    NAME=REGION;SHRTDESC=x;};", 13222},
      {L":INSTANCE. KEY(a(b)c)", "KEY{a=b;};", 13272},
      {L":INSTANCE. KEY(A(x (y)))", "KEY{A=;};", 13221},
      {L":INSTANCE. KEY(abc", "KEY=;", 13222},
      {L":INSTANCE. NAME", "NAME=;", 13222},
      {L":INSTANCE. NAME(", "NAME=;", 13222},
      {L":INSTANCE. A(1) B", "A=1;B=;", 13222},
      {L":INSTANCE. KEY(x')'", "KEY=;", 13222},  // the quoted form does not close
      {L":INSTANCE.\tNAME(x)\tK(\tA(y)\t)", "NAME=x;K{A=y;};", 0},  // tabs separate too
      {L":INSTANCE. NAME(a\tb\nc)", "NAME=a\tb\nc;", 0},
      {L":INSTANCE. NAME(x) NAME(y)", "NAME=x;NAME=y;", 0},
      {L":INSTANCE. K((x))", "K{=x;};", 0},
      {L":INSTANCE. K(a(b(c)))", "K{a=;};", 13221},
      {L":INSTANCE. K( (x))", "K{=x;};", 0},
      {L":INSTANCE. A B(v)", "A=;", 13222},  // B is no part of A's name
      {L":INSTANCE. SHRTDESC(Sales) data of it) DBTYPE(60)", "SHRTDESC=Sales;data=;", 13222},
      {L":INSTANCE. K(A(x) y B(z))", "K{A=x;y=;};", 13222},
      {L":INSTANCE. A.B(v)", "A.B=v;", 0},
  };
  for (const ParseCase& c : cases) {
    KXINT error = 0;
    std::string got = parse(c, error);
    EXPECT_EQ(error, c.error) << narrow(c.text);
    EXPECT_EQ(got, c.parms) << narrow(c.text);
  }
}

// A value longer than any parameter takes is kept only to kValueKept
// characters, never whole; the characters passed over are counted (a
// quoted parenthesis as one), so that its length is told as read. A name
// is kept so far too.
TEST(Euit_Tag, LongValuesAreKeptOnlyInPart) {
  struct Case {
    KXSTRING value;
    size_t read;  // the value's length as read
  };
  const Case cases[] = {
      {KXSTRING(kValueKept, L'a'), kValueKept},
      {KXSTRING(kValueKept + 1, L'a'), kValueKept + 1},
      {KXSTRING(3 * kValueKept, L'b'), 3 * kValueKept},
      {KXSTRING(kValueKept, L'c') + L"'('x')'" + KXSTRING(1000, L'd'), kValueKept + 1003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    for (const KXSTRING& text :
         {L":INSTANCE. SHRTDESC(" + c.value + L") NAME(N)",
          L":INSTANCE. KEY(NAME(" + c.value + L") DBNAME(D)) NAME(N)"}) {
      Euit_Tag tag{KXSTRING(text)};
      tag.build_parm_list();
      ASSERT_EQ(tag.parm_count(), 2u);
      const Euit_Parm* p = tag.parm_at(0);
      if (p->isNested()) {
        ASSERT_EQ(p->subParmCount(), 2u);
        EXPECT_EQ(p->getSubParm(1)->valueRef(), L"D");
        p = p->getSubParm(0);
      }
      EXPECT_LE(p->valueRef().size(), kValueKept + 2);
      EXPECT_EQ(p->valueRef(), c.value.substr(0, p->valueRef().size()));
      EXPECT_EQ(p->readLength(), c.read);
      EXPECT_EQ(tag.parm_at(1)->valueRef(), L"N");
      // A copy keeps the count.
      Euit_ParmList copy;
      copy.add(new Euit_Parm(*p));
      EXPECT_EQ(Euit_ParmList(copy).at(0)->readLength(), c.read);
    }
  }
  Euit_Tag named{L":INSTANCE. " + KXSTRING(kValueKept + 10, L'N') + L"(v)"};
  named.build_parm_list();
  EXPECT_EQ(named.parm_at(0)->nameRef().size(), kValueKept);
}

// A tag read through append_bounded, in pieces, keeps only a little more
// than a parameter keeps, yet parses as the whole text does: the same
// parameters, names, kept values, lengths as read, lines, and the same
// refusal at the same line. Long runs stand where the bound cuts: in a
// value (also of quoted parentheses and leading blanks), in a name, in the
// blanks between parameters, in a list's first name, after a refusal.
std::string parsed(Euit_Tag& tag) {
  std::string out;
  try {
    tag.build_parm_list();
  } catch (const KXRC& rc) {
    return "refused " + std::to_string(rc.code) + " at " + std::to_string(tag.refusedLine()) +
           " " + narrow(rc.tokens[0]).substr(0, 40);
  }
  std::function<void(const Euit_Parm&)> dump = [&](const Euit_Parm& p) {
    out += narrow(p.nameRef()).substr(0, 40) + "|" + std::to_string(p.nameRef().size()) + "|" +
           std::to_string(p.valueRef().size()) + "|" + std::to_string(p.readLength()) + "|" +
           std::to_string(p.line()) + "|" + std::to_string(std::hash<KXSTRING>()(p.valueRef()));
    for (size_t i = 0; i < p.subParmCount(); ++i) {
      out += " {";
      dump(*p.getSubParm(i));
      out += "}";
    }
    out += "\n";
  };
  for (size_t i = 0; i < tag.parm_count(); ++i) dump(*tag.parm_at(i));
  return out;
}

TEST(Euit_Tag, ABoundedTagParsesAsTheWholeText) {
  const KXSTRING longA(kValueKept + 5000, L'a');
  const KXSTRING blanks(kValueKept + 5000, L' ');
  KXSTRING quoted;
  for (size_t i = 0; i < kValueKept / 2; ++i) quoted += L"'('";
  const std::vector<std::vector<KXSTRING>> cases = {
      {L":INSTANCE. NAME(x) SHRTDESC(" + longA + L"'('" + longA + L")", L"  CONTACT(c)"},
      {L":INSTANCE. SHRTDESC(" + blanks + L")", L"NAME(" + blanks + L"x" + blanks + L")"},
      {L":INSTANCE. SHRTDESC(" + quoted + L"x')'" + quoted + L") NAME(n)"},
      {L":INSTANCE. " + longA + L"(v)" + blanks, blanks + L"NAME(n)"},
      {L":INSTANCE.", L"    SOURCEKEY(" + blanks + L"NAME(A) DBNAME(" + longA + L") )",
       L"    TARGETKEY(" + longA + L" (x))"},
      {L":INSTANCE. SOURCEKEY(" + longA + L"x)y(v) )"},
      {L":INSTANCE. SOURCEKEY(   " + longA + L"(v) )"},
      {L":INSTANCE. SOURCEKEY(" + KXSTRING(4090, L'a'), L"   " + longA + L"(v) )"},
      {L":INSTANCE. NAME" + blanks + L"(v) SHRTDESC" + blanks, L"x(v)"},
      {L":INSTANCE. " + longA + L")" + longA + L"(v)"},
      {L":INSTANCE. SHRTDESC(" + longA + L"'(x)" + longA + L")"},
      {L":INSTANCE. SHRTDESC(" + longA + L"')", L"'" + longA + L"')"},
      {L":INSTANCE. A(B(" + longA, L"C(" + longA + L")))"},
      {L":INSTANCE. NAME(" + longA},
      {L":INSTANCE. SHRTDESC(" + longA + L"'"},
      {L":ACTION.OBJINST(" + longA + L")", L"x"},
      {L":COMMIT.CHKPID(" + blanks + L"10)"},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE(n);
    const std::vector<KXSTRING>& lines = cases[n];
    Euit_Tag whole{KXSTRING(lines[0])};
    Euit_Tag bounded;
    // In pieces of an odd size, as the reader hands them on.
    auto append = [&](const KXSTRING& text) {
      for (size_t at = 0; at < text.size(); at += 4099)
        bounded.append_bounded(text.data() + at, std::min<size_t>(4099, text.size() - at));
    };
    append(lines[0]);
    bounded.parse_tag(bounded.getText());
    for (size_t i = 1; i < lines.size(); ++i) {
      whole.mark_line(i + 1);
      whole.append_text(lines[i]);
      bounded.mark_line(i + 1);
      append(lines[i]);
    }
    EXPECT_LT(bounded.getTextLength(), 4 * kValueKept + 100);
    EXPECT_EQ(parsed(bounded), parsed(whole));
  }
  // A tag that has no parameters keeps nothing after its name.
  Euit_Tag comment;
  const KXSTRING text = L":COMMENT." + longA;
  comment.append_bounded(text.data(), text.size());
  EXPECT_EQ(comment.getText(), L":COMMENT.");
}

TEST(Euit_Tag, TagsWithoutParametersAreNeverParsed) {
  for (const wchar_t* text :
       {L":COMMENT. (((", L":DISKCNTL.SEQUENCE( 1,-)", L":PROPERTY.A(B(C(", L":COMMENT.X("}) {
    Euit_Tag tag{KXSTRING(text)};
    EXPECT_NO_THROW(tag.build_parm_list()) << narrow(text);
    EXPECT_EQ(tag.parm_count(), 0u);
  }
  Euit_Tag none;
  none.append_text(L"A(B");
  EXPECT_NO_THROW(none.build_parm_list());
  EXPECT_EQ(none.parm_count(), 0u);
}

TEST(Euit_Tag, ContinuationLinesJoinWithoutSeparator) {
  Euit_Tag tag{KXSTRING(L":INSTANCE. NAME(STE")};
  tag.append_text(L"P1) DESC(two");
  tag.append_text(L" words)");
  EXPECT_EQ(tag.getText(), L":INSTANCE. NAME(STEP1) DESC(two words)");
  EXPECT_EQ(tag.getTextLength(), tag.getText().size());
  tag.build_parm_list();
  EXPECT_EQ(dumpParms(tag.getParms()), "NAME=STEP1;DESC=two words;");
  // Parsing again does not add a second set.
  tag.build_parm_list();
  EXPECT_EQ(tag.parm_count(), 2u);

  Euit_Parm* p = nullptr;
  EXPECT_TRUE(tag.find_parm(L"DESC", p));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getValue(), L"two words");
  EXPECT_TRUE(tag.has_parm(L"NAME"));
  EXPECT_FALSE(tag.has_parm(L"name"));
  Euit_Parm* untouched = p;
  EXPECT_FALSE(tag.find_parm(L"NONE", p));
  EXPECT_EQ(p, untouched);
  EXPECT_EQ(tag.parm_at(1), untouched);
  tag.add_parm(new Euit_Parm(L"EXTRA"));
  EXPECT_EQ(tag.parm_count(), 3u);
}

TEST(Euit_Tagset, KindFromTheActionTag) {
  struct Case {
    const wchar_t* action;
    KXINT kind;  // or the error
  };
  const Case cases[] = {
      {L":ACTION.OBJTYPE(x)", Euit_Tagset::OBJTYPE},
      {L":ACTION.OBJINST(MERGE)", Euit_Tagset::OBJINST},
      {L":ACTION.OBJINST(ANYTHING)", Euit_Tagset::OBJINST},
      {L":ACTION.RELATION(ADD)", Euit_Tagset::RELATION},
      {L":ACTION.RELATION(ADD) OBJINST(MERGE)", Euit_Tagset::OBJINST},
      {L":ACTION.RELATION(ADD) OBJTYPE(MERGE)", Euit_Tagset::OBJTYPE},
      {L":ACTION.objinst(MERGE)", 13218},
      {L":ACTION.", 13218},
      {L":ACTION.X(OBJINST(MERGE))", 13218},  // only top-level names count
  };
  for (const Case& c : cases) {
    auto action = std::make_unique<Euit_Tag>(KXSTRING(c.action));
    action->build_parm_list();
    Euit_Tagset set(std::move(action));
    KXINT got = -1;
    KXRC rc = thrownBy([&] { got = set.get_tagset_type(); });
    if (c.kind >= 13000) {
      EXPECT_EQ(rc.code, c.kind) << narrow(c.action);
      EXPECT_EQ(rc.method, L"Euit_Tagset::get_tagset_type");
    } else {
      EXPECT_EQ(rc.code, 0) << narrow(c.action);
      EXPECT_EQ(got, c.kind) << narrow(c.action);
    }
  }

  auto object = std::make_unique<Euit_Tag>(KXSTRING(L":OBJECT.TYPE(ZELSAVU)"));
  object->build_parm_list();
  Euit_Tagset noAction(std::move(object));
  KXRC rc = thrownBy([&] { noAction.get_tagset_type(); });
  EXPECT_EQ(rc.code, 13216);
  EXPECT_EQ(rc.source, L"EUITAGS");
}

TEST(Euit_Tagset, FindsTheFirstTagOfAType) {
  Euit_Tagset set(std::make_unique<Euit_Tag>(KXSTRING(L":ACTION.OBJINST(MERGE)")));
  set.add_tag(std::make_unique<Euit_Tag>(KXSTRING(L":INSTANCE. A(1)")));
  set.add_tag(std::make_unique<Euit_Tag>(KXSTRING(L":INSTANCE. A(2)")));
  ASSERT_EQ(set.tag_count(), 3u);
  Euit_Tag* t = nullptr;
  ASSERT_TRUE(set.find_tag(Euit_Tag::INSTANCE, t));
  EXPECT_EQ(t, set.tag_at(1));
  EXPECT_FALSE(set.find_tag(Euit_Tag::OBJECT, t));
}

}  // namespace
