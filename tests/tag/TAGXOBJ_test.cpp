// The tag-file writer, and what it writes read back by the import's reader.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tagexport/TAGXOBJ.h"
#include "tagexport/BlockLines.h"
#include "tagimport/EUITAGS.h"
#include "tag/RUNFILES.h"
#include "tag/TAGPARMS.h"
#include "tag/tag_test_util.h"
#include "support/FileSteps.h"

namespace {

using tagtest::lines;
using tagtest::narrow;
using tagtest::ScratchDir;
using Lines = std::vector<std::string>;

// The framing line that header, trailer, object blocks and relation blocks share. The tests
// compare whole lines, so it must match the writer's own line to the last dash.
const std::string kRule = ":COMMENT.------------------------------";

// Reads a written file back as lines with any stamp of the form dd/dd/dd dd:dd:dd replaced by
// <time>, so that output holding the current time can be compared with fixed text. A stamp of
// another shape stays as it is and fails the comparison.
Lines writtenLines(const std::string& path) {
  Lines out;
  const std::regex time(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)");
  for (const std::string& l : lines(tagtest::readFile(path))) {
    out.push_back(std::regex_replace(l, time, "<time>"));
  }
  return out;
}

// Keeps the order of the items, and that order is what the SOURCEKEY and TARGETKEY lines show.
Euit_ParmList keyOf(std::initializer_list<std::pair<const wchar_t*, KXSTRING>> items) {
  Euit_ParmList l;
  for (const auto& [n, v] : items) l.append(n, v);
  return l;
}

TEST(Tag_File, HeaderAndTrailer) {
  ScratchDir dir;
  Tag_File file;
  const std::string name = dir.file("EXPORT.tag");
  ASSERT_EQ(file.init(name).code, 0);
  file.writeHeader(L"ZELCTL");
  file.writeTrailer();
  file.close();
  // The name is expected in full, as it was passed to init, in both the header and the trailer.
  // The time follows one blank in the header and two in the trailer, and the exact comparison
  // holds both.
  const Lines expected = {
      ":DISKCNTL.SEQUENCE( 1,-)",
      ":COMMENT.SYSTEM(V7.2.0)",
      ":COMMENT.LINEBREAKS(\\n \\r)",
      kRule,
      ":COMMENT. RYX Vantor 7.2 ",
      ":COMMENT. Source Database name: ZELCTL",
      ":COMMENT. Output File name: " + name,
      ":COMMENT. Time: <time>",
      kRule,
      kRule,
      ":COMMENT. End of Tag file: " + name,
      ":COMMENT. Time:  <time>",
      kRule,
  };
  EXPECT_EQ(writtenLines(name), expected);
  // Line feeds only.
  EXPECT_EQ(tagtest::readFile(name).find('\r'), std::string::npos);
}

TEST(Tag_File, ObjectAndRelationBlocks) {
  ScratchDir dir;
  Tag_File file;
  const std::string name = dir.file("blocks.tag");
  ASSERT_EQ(file.init(name).code, 0);
  Tag_Blocks blocks;
  begin_instance(file, blocks, 5);
  file.writeLine(L"    NAME(CUSTOMER)");
  // The list is a temporary that lives until the end of the statement, so the entry from at(0) can
  // still be used by toString. The text ends in a blank after the parenthesis, as the expected
  // line shows.
  file.writeLine(L"    " + keyOf({{L"DBNAME", L"WHDB"}}).at(0)->toString());
  end_instance(file, blocks, 5);
  begin_instance(file, blocks, 0x90);  // relation codes serve as block types too
  // The end line takes its keyword from the code given here, not from the block that was begun: a
  // block begun as MAPPCOL ends as PROGRAMS. Callers have to pass the same code twice to get a
  // matching pair.
  end_instance(file, blocks, 0);
  // An object code without a keyword does not throw here, it is spelled None. The block is not
  // ended, so just the opening rule of the relation that follows separates the two.
  begin_instance(file, blocks, 99);
  // The last argument picks the relation type: 1 gives CONTAIN here, and 0 gives LINK in the next
  // call.
  export_relation(file, blocks, 4, keyOf({{L"NAME", L"WHDB"}}), 5,
                  keyOf({{L"DBNAME", L"WHDB"}, {L"OWNER", L"SALES"}, {L"TABLES", L"ORDERS"}}), 1);
  // An empty key still gives its line, as SOURCEKEY(). The target's name is already quoted and
  // comes out unchanged, so quoting the parentheses is the caller's task.
  export_relation(file, blocks, 0x90, keyOf({}), 6, keyOf({{L"NAME", L"C'('1')'"}}), 0);
  file.close();
  const Lines expected = {
      kRule,
      ":COMMENT.  Begin TABLES Instance",
      ":COMMENT.",
      ":ACTION.OBJINST(MERGE)",
      ":OBJECT.TYPE(TABLES)",
      ":INSTANCE.",
      "    NAME(CUSTOMER)",
      "    DBNAME(WHDB) ",
      ":COMMENT.",
      ":COMMENT.  End TABLES Instance",
      kRule,
      kRule,
      ":COMMENT.  Begin MAPPCOL Instance",
      ":COMMENT.",
      ":ACTION.OBJINST(MERGE)",
      ":OBJECT.TYPE(MAPPCOL)",
      ":INSTANCE.",
      ":COMMENT.",
      ":COMMENT.  End PROGRAMS Instance",
      kRule,
      kRule,
      ":COMMENT.  Begin None Instance",
      ":COMMENT.",
      ":ACTION.OBJINST(MERGE)",
      ":OBJECT.TYPE(None)",
      ":INSTANCE.",
      kRule,
      ":COMMENT.  Relation: DATABASE to TABLES",
      ":COMMENT.",
      ":ACTION.RELATION(ADD)",
      ":RELTYPE.TYPE(CONTAIN) SOURCETYPE(DATABASE) TARGETYPE(TABLES)",
      ":INSTANCE.",
      "    SOURCEKEY(NAME(WHDB) )",
      "    TARGETKEY(DBNAME(WHDB) OWNER(SALES) TABLES(ORDERS) )",
      kRule,
      kRule,
      ":COMMENT.  Relation: MAPPCOL to COLUMN",
      ":COMMENT.",
      ":ACTION.RELATION(ADD)",
      ":RELTYPE.TYPE(LINK) SOURCETYPE(MAPPCOL) TARGETYPE(COLUMN)",
      ":INSTANCE.",
      "    SOURCEKEY()",
      "    TARGETKEY(NAME(C'('1')') )",
      kRule,
  };
  EXPECT_EQ(writtenLines(name), expected);
}

// Unlike begin_instance, export_relation refuses a code without a keyword. It throws a KXRC
// instead of returning one, and it does so before a piece of the block reaches the file.
TEST(Tag_File, RelationWithoutKeywordWritesNothing) {
  ScratchDir dir;
  Tag_File file;
  const std::string name = dir.file("none.tag");
  ASSERT_EQ(file.init(name).code, 0);
  Tag_Blocks blocks;
  // One end of each pair has no keyword: 99 and 0x96 as the source, 0x80 as the target. The other
  // ends, 5 and 0x81, do have one (TABLES and BVPARENT), so an unknown code on either side is
  // enough for the refusal.
  for (auto [s, t] : {std::pair<KXINT, KXINT>{99, 5}, {5, 0x80}, {0x96, 0x81}}) {
    try {
      export_relation(file, blocks, s, keyOf({{L"NAME", L"A"}}), t, keyOf({{L"NAME", L"B"}}), 1);
      // Without this a call that returns normally would go unnoticed, since the checks stand in
      // the handler.
      ADD_FAILURE() << s << " " << t;
    } catch (const KXRC& rc) {
      EXPECT_EQ(rc.code, 13105);
      EXPECT_EQ(rc.method, L"export_relation");
      EXPECT_EQ(rc.source, L"TAGXOBJ");
      EXPECT_EQ(rc.nativeKind, 11);
    }
  }
  file.close();
  EXPECT_EQ(tagtest::readFile(name), "");
}

// The counter belongs to the process, so the first number depends on what ran before this test.
// The number is therefore read from the file and the others are checked against it: if the first
// is 40, the next is 50 and the second writer's is 60.
TEST(Tag_File, CheckpointsRiseByTenOverTheProcess) {
  ScratchDir dir;
  Tag_File file;
  ASSERT_EQ(file.init(dir.file("a.tag")).code, 0);
  file.writeCheckpoint();
  file.writeCheckpoint();
  file.close();
  // Another writer goes on from there.
  Tag_File next;
  ASSERT_EQ(next.init(dir.file("b.tag")).code, 0);
  next.writeCheckpoint();
  next.close();
  const Lines a = lines(tagtest::readFile(dir.file("a.tag")));
  const Lines b = lines(tagtest::readFile(dir.file("b.tag")));
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 1u);
  const std::regex form(R"(:COMMIT\.CHKPID\((\d+)\))");
  std::smatch m;
  // An assertion, because the conversion below needs the matched digits and has none to work on
  // when the line has another form.
  ASSERT_TRUE(std::regex_match(a[0], m, form)) << a[0];
  const long first = std::stol(m[1]);
  EXPECT_EQ(first % 10, 0);
  EXPECT_EQ(a[1], ":COMMIT.CHKPID(" + std::to_string(first + 10) + ")");
  EXPECT_EQ(b[0], ":COMMIT.CHKPID(" + std::to_string(first + 20) + ")");
}

// Two writers in one process, at work at the same time, keep their files
// apart: each file holds its own lines and side files only, a line begun in
// one is not cut by the other, each counts its own side files.
TEST(Tag_File, TwoWritersKeepTheirFilesApart) {
  ScratchDir dir;
  Tag_File a, b;
  ASSERT_EQ(a.init(dir.file("A.tag")).code, 0);
  ASSERT_EQ(b.init(dir.file("B.tag")).code, 0);
  std::string expectedA, expectedB;
  for (int i = 0; i < 3; ++i) {
    const KXSTRING n = kx::toWString(i);
    a.writeLine(L"    A(" + n + L")");
    tagx::prop(b, L"B", n);
    // This line stays open while the other writer completes one of its own. The piece "    A2("
    // must wait with its writer: for i = 0 the first file gets A(0) and A2(0), the second B(0) and
    // B2().
    Tag_File::Line line(a);
    line.bytes("    A2(");
    b.writeLine(L"    B2()");
    line.text(n).bytes(")").end();
    expectedA += "    A(" + std::to_string(i) + ")\n    A2(" + std::to_string(i) + ")\n";
    expectedB += "    B(" + std::to_string(i) + ")\n    B2()\n";
  }
  KXINT number = 0;
  EXPECT_EQ(a.writeSideFile("side of A", 9, number).code, 0);
  EXPECT_EQ(number, 1);
  // The second writer also starts at 1. A count shared between writers would give 2 here.
  EXPECT_EQ(b.writeSideFile("side of B", 9, number).code, 0);
  EXPECT_EQ(number, 1);
  // The writers finish in the opposite order to their init, so neither may depend on the other
  // being done.
  EXPECT_EQ(b.finish().code, 0);
  EXPECT_EQ(a.finish().code, 0);
  EXPECT_EQ(tagtest::readFile(dir.file("A.tag")), expectedA);
  EXPECT_EQ(tagtest::readFile(dir.file("B.tag")), expectedB);
  EXPECT_EQ(tagtest::readFile(dir.file("A.1")), "side of A");
  EXPECT_EQ(tagtest::readFile(dir.file("B.1")), "side of B");
}

// A side file holds every byte it was given, the shortest as the longest.
TEST(Tag_File, SideFilesHoldEveryByte) {
  ScratchDir dir;
  Tag_File file;
  ASSERT_EQ(file.init(dir.file("EXPORT.tag")).code, 0);
  std::vector<std::string> sides;
  for (const size_t size : {size_t(1), size_t(2), size_t(200001)}) {
    std::string bytes(size, '\0');
    // Byte i is the letter at i % 26, so the content is known at each position: the last byte of
    // the longest file has i = 200000, which leaves 8 and gives 'i'.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    KXINT number = 0;
    EXPECT_EQ(file.writeSideFile(bytes.data(), bytes.size(), number).code, 0);
    // The bytes are added to the list after this check, so its size plus one is the number due: 1,
    // 2, 3. The same numbers form the file names read back below.
    EXPECT_EQ(number, static_cast<KXINT>(sides.size() + 1));
    sides.push_back(bytes);
  }
  EXPECT_EQ(file.finish().code, 0);
  for (size_t i = 0; i < sides.size(); ++i)
    EXPECT_EQ(tagtest::readFile(dir.file("EXPORT." + std::to_string(i + 1))), sides[i])
        << sides[i].size() << " bytes";
}

// A side file's name is the tag file's with everything from the first dot of its last path
// component replaced by a number: a.b.tag gives a.1, and plain, without a dot, gives plain.1. Dots
// in folder names must not count, or v1.2/plain would be cut inside v1.2.
TEST(Tag_File, SideFileNamesStayInTheTagFilesFolder) {
  struct Case {
    std::string tagFile;
    std::vector<std::string> sides;
  };
  ScratchDir dir;
  Tag_File file;
  std::filesystem::create_directories(dir.file("v1.2/x.y"));
  const Case cases[] = {
      {dir.file("EXP.TAG"), {dir.file("EXP.1"), dir.file("EXP.2")}},
      {dir.file("v1.2/export.tag"), {dir.file("v1.2/export.1")}},
      {dir.file("v1.2/x.y/a.b.tag"), {dir.file("v1.2/x.y/a.1"), dir.file("v1.2/x.y/a.2")}},
      {dir.file("v1.2/plain"), {dir.file("v1.2/plain.1")}},
  };
  for (const Case& c : cases) {
    // The same writer is used for all the cases, so init must set the side file count back to 0.
    ASSERT_EQ(file.init(c.tagFile).code, 0) << c.tagFile;
    EXPECT_EQ(file.sideFileCount(), 0);
    for (size_t i = 0; i < c.sides.size(); ++i) {
      // Asking for the name is not a mere query: each call hands out the next number and raises
      // the count, so the name must be fetched once per side file.
      EXPECT_EQ(file.sideFileName(), c.sides[i]);
      EXPECT_EQ(file.sideFileCount(), static_cast<KXINT>(i + 1));
    }
    file.close();
  }
  // A relative name stays relative.
  ASSERT_EQ(file.init(dir.file("rel.tag")).code, 0);
  file.close();
  const auto cwd = std::filesystem::current_path();
  // The tag file is given without a folder, so the process has to stand in the scratch folder for
  // it to be created there.
  std::filesystem::current_path(dir.path());
  ASSERT_EQ(file.init("EXP.TAG").code, 0);
  EXPECT_EQ(file.sideFileName(), "EXP.1");
  file.close();
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  std::filesystem::current_path(cwd);
}

TEST(Tag_File, InitFailure) {
  ScratchDir dir;
  Tag_File file;
  // The folders on the way do not exist and init does not create them, so opening fails with
  // ENOENT. The failure is returned, not thrown, and its first token names the file.
  const std::string name = dir.file("no/such/folder/x.tag");
  KXRC rc = file.init(name);
  EXPECT_EQ(rc.code, 13001);
  EXPECT_EQ(narrow(rc.tokens[0]), name);
  EXPECT_EQ(rc.method, L"Tag_File::init");
  EXPECT_EQ(rc.source, L"TAGXOBJ");
  EXPECT_EQ(rc.nativeKind, 11);
  // The system's reason, as the import's refusal of a file gives it.
  EXPECT_EQ(narrow(rc.nativeText), std::strerror(ENOENT));
}

TEST(Tag_File, LineBreaksInATextNeverStartALine) {
  ScratchDir dir;
  Tag_File file;
  const std::string name = dir.file("breaks.tag");
  ASSERT_EQ(file.init(name).code, 0);
  // Each break character ends the physical line, and the next one begins with its escape. The \r\n
  // therefore gives two line ends, with a line holding just the escape \r between them, and
  // :ACTION stands behind an escape instead of at the start of a line, where a tag would stand.
  file.writeLine(L"    DESC(one\n:ACTION.OBJINST(MERGE)\r\nthree\r)");
  file.writeLine(L"    X(\n)");
  file.close();
  EXPECT_EQ(tagtest::readFile(name),
            "    DESC(one\n\\n:ACTION.OBJINST(MERGE)\n\\r\n\\nthree\n\\r)\n"
            "    X(\n\\n)\n");
}

// A value's bytes in a line, plain and with its parentheses quoted: UTF-8,
// each line break ending the physical line and starting the next with its
// escape, what is no code point as U+FFFD.
TEST(Tag_File, ValuesInLinesWrittenInPieces) {
  struct Case {
    KXSTRING value;
    std::string plain;
    std::string quoted;
  };
  // Quoting wraps a single parenthesis in apostrophes, so A(B) becomes A'('B')'. In the last row a
  // lone surrogate and a value beyond the code points each become the three bytes EF BF BD.
  const Case cases[] = {
      {L"", "", ""},
      {L"CUSTOMER_01", "CUSTOMER_01", "CUSTOMER_01"},
      {L"A(B) C", "A(B) C", "A'('B')' C"},
      {L")(", ")(", "')''('"},
      {L"one\ntwo", "one\n\\ntwo", "one\n\\ntwo"},
      {L"a\r\n(b)", "a\n\\r\n\\n(b)", "a\n\\r\n\\n'('b')'"},
      {L"\n", "\n\\n", "\n\\n"},
      {L"tab\tand ' !*+,-./09:;<=>?@[\\]~\x7F", "tab\tand ' !*+,-./09:;<=>?@[\\]~\x7F",
       "tab\tand ' !*+,-./09:;<=>?@[\\]~\x7F"},
      {L"s\u00e4les \u20AC(\U0001F600)", "s\xC3\xA4les \xE2\x82\xAC(\xF0\x9F\x98\x80)",
       "s\xC3\xA4les \xE2\x82\xAC'('\xF0\x9F\x98\x80')'"},
      {KXSTRING(L"x") + static_cast<wchar_t>(0xDC00) + static_cast<wchar_t>(-1),
       "x\xEF\xBF\xBD\xEF\xBF\xBD", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  ScratchDir dir;
  Tag_File file;
  const std::string name = dir.file("pieces.tag");
  ASSERT_EQ(file.init(name).code, 0);
  std::string expected;
  for (const Case& c : cases) {
    // Each value is written whole through writeLine and in pieces through Line, once plain and
    // once quoted. The two ways must give the same bytes, which is why the expected text holds
    // each line twice.
    file.writeLine(L"    V(" + c.value + L")");
    Tag_File::Line(file).bytes("    V(").text(c.value).bytes(")").end();
    Tag_File::Line(file).bytes("    Q(").quoted(c.value).bytes(")").end();
    // quote_parens changes its argument as well as returning it, so it works on a copy and the
    // table's value stays as it is.
    KXSTRING quoted = c.value;
    file.writeLine(L"    Q(" + quote_parens(quoted) + L")");
    expected += "    V(" + c.plain + ")\n    V(" + c.plain + ")\n";
    expected += "    Q(" + c.quoted + ")\n    Q(" + c.quoted + ")\n";
  }
  file.close();
  EXPECT_EQ(tagtest::readFile(name), expected);
}

// The property and key lines of object blocks.
TEST(Tag_File, PropertyAndKeyLines) {
  ScratchDir dir;
  Tag_File file;
  const std::string name = dir.file("props.tag");
  ASSERT_EQ(file.init(name).code, 0);
  // prop writes the value as it stands, while propQ quotes its parentheses. A caller of prop must
  // pass text that needs no quoting or has it already.
  tagx::prop(file, L"NAME", L"A(B)");
  tagx::propQ(file, L"NAME", L"A(B)\nC");
  // The conditional forms write no line at all for an empty value, so SKIPPED is absent from the
  // expected text. keyLines differs: an empty key part still appears, as TABLES().
  tagx::propIf(file, L"SKIPPED", L"");
  tagx::propQIf(file, L"SKIPPED", L"");
  tagx::propIf(file, L"DESC", L"(x)");
  tagx::propQIf(file, L"DESC", L"\u00e4");
  // LLONG_MIN has no positive counterpart in long long, so code that negated a number before
  // writing its digits would overflow on it.
  for (const long long n : {0LL, 7LL, -42LL, 2147483647LL, LLONG_MIN})
    tagx::propNum(file, L"N", n);
  tagx::propFlag(file, L"FLAG", true);
  tagx::propFlag(file, L"FLAG", false);
  Euit_ParmList key;
  // Key values are expected to arrive quoted: keyLines adds no quoting of its own, and it puts a
  // blank after the closing parenthesis.
  key.append(L"DBNAME", L"WH'('1')'");
  key.append(L"TABLES", L"");
  tagx::keyLines(file, key);
  Tag_File::Line(file).bytes(":COMMENT. ").number(LLONG_MAX).end();
  file.close();
  EXPECT_EQ(tagtest::readFile(name),
            "    NAME(A(B))\n"
            "    NAME(A'('B')'\n\\nC)\n"
            "    DESC('('x')')\n"
            "    DESC(\xC3\xA4)\n"
            "    N(0)\n"
            "    N(7)\n"
            "    N(-42)\n"
            "    N(2147483647)\n"
            "    N(-9223372036854775808)\n"
            "    FLAG(Y)\n"
            "    FLAG(N)\n"
            "    DBNAME(WH'('1')') \n"
            "    TABLES() \n"
            ":COMMENT. 9223372036854775807\n");
}

// A line whose building is cut short by a throw leaves no piece behind: the
// next line stands as written.
TEST(Tag_File, ALineLeftUnfinishedWritesNothing) {
  ScratchDir dir;
  Tag_File file;
  const std::string name = dir.file("cut.tag");
  ASSERT_EQ(file.init(name).code, 0);
  auto failingValue = []() -> KXSTRING { throw KXRC(1, 2, 3); };
  file.writeLine(L"    BEFORE(1)");
  try {
    // The calls to the left run before failingValue(), so two pieces have already been handed over
    // when it throws. The temporary Line is then destroyed without end(), and that must drop them.
    Tag_File::Line(file).bytes("    CUT(").text(L"half").text(failingValue()).end();
    ADD_FAILURE() << "no throw";
  } catch (const KXRC&) {
  }
  try {
    // The same with a named Line and a throw outside the chain: unwinding destroys it before the
    // handler is entered. Only end() makes the pieces a line of the file.
    Tag_File::Line line(file);
    line.bytes("    CUT(").text(L"half of a longer line");
    throw KXRC(1, 2, 3);
  } catch (const KXRC&) {
  }
  file.writeLine(L"    AFTER(2)");
  file.close();
  EXPECT_EQ(tagtest::readFile(name), "    BEFORE(1)\n    AFTER(2)\n");
}

// A file far larger than the writer holds at a time, with values larger
// than that too, comes out whole and in order; a new file after it starts
// empty.
TEST(Tag_File, LargeFilesComeOutWhole) {
  ScratchDir dir;
  Tag_File file;
  const std::string name = dir.file("large.tag");
  ASSERT_EQ(file.init(name).code, 0);
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    const KXSTRING n = kx::toWString(i);
    Tag_File::Line(file).bytes("    LINE(").text(n).bytes(")").end();
    expected += "    LINE(" + std::to_string(i) + ")\n";
    // True for i = 17, 5017, 10017 and 15017, which puts four values of 100017 to 115017
    // characters between the short lines, so that short and very long writes have to keep their
    // order.
    if (i % 5000 == 17) {
      const KXSTRING big(100000 + i, i % 2 ? L'\u20AC' : L'(');
      tagx::propQ(file, L"BIG", big);
      expected += "    BIG(";
      for (size_t k = 0; k < big.size(); ++k) expected += i % 2 ? "\xE2\x82\xAC" : "'('";
      expected += ")\n";
    }
  }
  file.close();
  // Compared as a plain condition, so that a failure prints the size and not the whole text of the
  // file.
  EXPECT_TRUE(tagtest::readFile(name) == expected) << tagtest::readFile(name).size() << " bytes";

  ASSERT_EQ(file.init(dir.file("next.tag")).code, 0);
  // The temporary is destroyed at the end of the statement without end(), so its piece must not
  // turn up before the next line.
  Tag_File::Line(file).bytes("    UNFINISHED(");
  file.writeLine(L"    ONLY(1)");
  file.close();
  EXPECT_EQ(tagtest::readFile(dir.file("next.tag")), "    ONLY(1)\n");
}

// ---------------------------------------------------------------------------
// The files of a run: under their names only once complete.

// The names in a folder with their contents, hidden names included.
std::map<std::string, std::string> folder(const ScratchDir& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    out[e.path().filename().string()] = tagtest::readFile(e.path().string());
  return out;
}

// Whatever ends the run before finish() (a failure, kill -9), the names the
// import reads hold what they held before: an earlier export's files, or
// nothing. finish() puts the side files and then the tag file in place and
// leaves nothing else; discard() leaves the folder as it was.
TEST(Tag_File, FilesStandUnderTheirNamesOnlyOnceComplete) {
  for (const bool earlier : {false, true}) {
    for (const bool completed : {true, false}) {
      SCOPED_TRACE(std::string(earlier ? "earlier export, " : "") +
                   (completed ? "finished" : "discarded"));
      ScratchDir dir;
      Tag_File file;
      if (earlier) {
        tagtest::writeFile(dir.file("EXPORT.tag"), "earlier tag\n");
        tagtest::writeFile(dir.file("EXPORT.1"), "earlier side");
        tagtest::writeFile(dir.file("EXPORT.2"), "earlier side 2");
      }
      // Taken before init, so that whatever the run itself adds to the folder counts as a change.
      const auto before = folder(dir);
      ASSERT_EQ(file.init(dir.file("EXPORT.tag")).code, 0);
      file.writeHeader(L"ZELCTL");
      KXINT number = 0;
      EXPECT_EQ(file.writeSideFile("new side", 8, number).code, 0);
      EXPECT_EQ(number, 1);
      file.writeLine(L"    SAPPARM(1)");
      file.writeTrailer();
      // Nothing of the run under a name the import reads, at any point.
      for (const auto& [name, text] : folder(dir)) {
        // Files still being written may stand under names that begin with a dot. Other names must
        // have been there before, with the same content, and without an earlier export there are
        // none.
        if (name[0] == '.') continue;
        ASSERT_TRUE(before.count(name)) << name;
        EXPECT_EQ(before.at(name), text) << name;
      }
      if (!completed) {
        file.discard();
        EXPECT_EQ(folder(dir), before);
        continue;
      }
      EXPECT_EQ(file.finish().code, 0);
      // Not const, as the lookups below use []. For a missing file that adds an empty text, which
      // then fails the content check.
      auto after = folder(dir);
      EXPECT_NE(after["EXPORT.tag"].find("End of Tag file"), std::string::npos);
      EXPECT_EQ(after["EXPORT.1"], "new side");
      std::vector<std::string> names;
      for (const auto& entry : after) names.push_back(entry.first);
      // The new run writes one side file, so an earlier EXPORT.2 stays: finish() replaces the
      // names it has files for and does not clear away others.
      const Lines expected = earlier ? Lines{"EXPORT.1", "EXPORT.2", "EXPORT.tag"}
                                     : Lines{"EXPORT.1", "EXPORT.tag"};
      EXPECT_EQ(names, expected);
    }
  }
}

// The files are on disk before they take their names and the folder after,
// so that a power loss after a finished export cannot leave an empty or
// short file under a name the import reads.
TEST(Tag_File, FilesAreSyncedBeforeTheyTakeTheirNames) {
  for (const int sideFiles : {0, 2}) {
    SCOPED_TRACE(sideFiles);
    ScratchDir dir;
    Tag_File file;
    ASSERT_EQ(file.init(dir.file("EXPORT.tag")).code, 0);
    file.writeHeader(L"ZELCTL");
    KXINT number = 0;
    for (int i = 0; i < sideFiles; ++i) ASSERT_EQ(file.writeSideFile("side", 4, number).code, 0);
    file.writeTrailer();
    // Set up after the writing and right before finish(), as the renames to be checked are the
    // ones finish() makes.
    zeltest::FileSteps steps;
    ASSERT_EQ(file.finish().code, 0);
    Lines expected;
    // The side files are expected in number order and the tag file last, so that once the new tag
    // file has its name, the side files it goes with have theirs.
    for (int i = 1; i <= sideFiles; ++i) expected.push_back(dir.file("EXPORT." + std::to_string(i)));
    expected.push_back(dir.file("EXPORT.tag"));
    EXPECT_EQ(steps.renamedTo(), expected);
    EXPECT_EQ(steps.fault(), "");
  }
}

// A write that fails (here: the file may not grow, as on a full disk) is a
// failure of the writer, 13262 naming the file, never a tag file that is
// cut short. Run in a child process, whose file size is limited.
void writeUnderLimit(const std::string& dirName, bool sideFile) {
  ::signal(SIGXFSZ, SIG_IGN);
  // No file of this process may grow beyond 600 bytes. As SIGXFSZ is ignored, a write past that
  // fails with EFBIG, while by default the signal would end the process before the writer could
  // report anything.
  const rlimit limit{600, 600};
  // The exit code tells the parent which step went wrong: 2 the limit, 3 init, 4 the result, 5
  // files left behind, 0 none of these. _Exit runs no destructors, so nothing is tidied up unless
  // the code does it itself.
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
  const std::string tag = dirName + "/EXPORT.tag";
  Tag_File file;
  if (!file.init(tag).ok()) std::_Exit(3);
  KXRC rc;
  try {
    if (sideFile) {
      const std::string big(4000, 'x');
      KXINT number = 0;
      rc = file.writeSideFile(big.data(), big.size(), number);
    } else {
      // A line has 33 bytes with its line feed, so 200 of them make 6600, well past the limit. The
      // failure may be thrown by a writeLine or returned by finish(), and both ways end in rc.
      for (int i = 0; i < 200; ++i) file.writeLine(L"    DESC(a line of the tag file)");
      rc = file.finish();
    }
  } catch (const KXRC& thrown) {
    rc = thrown;
  }
  const std::string side = dirName + "/EXPORT.1";
  // The failure must name the file by its final name, not by a name used while writing.
  if (rc.code != 13262 || narrow(rc.tokens[0]) != (sideFile ? side : tag)) {
    std::fprintf(stderr, "result %d %s\n", rc.code, narrow(rc.tokens[0]).c_str());
    std::_Exit(4);
  }
  file.discard();
  // After discard() the folder must be empty, so the part written before the failure has to be
  // gone too.
  if (!std::filesystem::is_empty(dirName)) std::_Exit(5);
  std::_Exit(0);
}

TEST(Tag_File, AWriteThatFailsIsReported) {
  for (const bool sideFile : {false, true}) {
    // The folder is made in the parent, because the child leaves through _Exit without destroying
    // its objects. The lowered file size limit ends with the child.
    ScratchDir dir;
    EXPECT_EXIT(writeUnderLimit(dir.path(), sideFile), ::testing::ExitedWithCode(0), "")
        << (sideFile ? "side file" : "tag file");
  }
}

// The run's own files (the list file, the feedback file) are never written
// over, whatever name leads to them: 13264, and the file stays as it was.
TEST(Tag_File, NeverWritesOverAFileTheRunKeeps) {
  struct Case {
    const char* list;   // the kept file
    const char* alias;  // a hard link to it, or null
    const char* tag;
    // True when the tag file itself is the kept file. Otherwise init succeeds and the first side
    // file is the one refused.
    bool refusedAtInit;
  };
  const Case cases[] = {
      {"EXPORT.tag", nullptr, "EXPORT.tag", true},
      {"exp.1", nullptr, "exp.tag", false},        // the first side file
      {"list.lst", "EXPORT.tag", "EXPORT.tag", true},
      {"list.lst", "EXPORT.1", "EXPORT.tag", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + (c.alias ? c.alias : ""));
    ScratchDir dir;
    Tag_File file;
    tagtest::writeFile(dir.file(c.list), "<IR>\nWH\n");
    // A hard link is the same file under a second name, so comparing paths would not notice it;
    // the writer has to recognise the file itself.
    if (c.alias != nullptr) std::filesystem::create_hard_link(dir.file(c.list), dir.file(c.alias));
    const KeptFiles keep = {{dir.file(c.list), L"list"}};
    KXRC rc = file.init(dir.file(c.tag), keep);
    // An accepted init leads on to the side file, whose result replaces rc. After a refused init
    // rc already holds the failure, and both paths meet in the checks below.
    if (rc.ok()) {
      KXINT number = 0;
      rc = file.writeSideFile("side", 4, number);
      file.discard();
    }
    EXPECT_EQ(rc.code, 13264);
    EXPECT_EQ(narrow(rc.tokens[2]), "list");
    // Token 0 says which kind of file was refused, token 2 which kept file it ran into, in the
    // words given with the list of kept files.
    EXPECT_EQ(c.refusedAtInit, narrow(rc.tokens[0]) == "tag");
    EXPECT_EQ(tagtest::readFile(dir.file(c.list)), "<IR>\nWH\n");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    // Nothing but the kept file and its alias may remain, so neither a refused init nor discard()
    // leaves a working file.
    EXPECT_EQ(entries, c.alias ? 2u : 1u);
  }
}

// ---------------------------------------------------------------------------
// Round trip: what the writer produces, the reader gives back.

// Values that stress the language: parentheses and their quoted forms,
// apostrophes, colons and tag texts, line breaks of both kinds, blanks,
// backslashes, other scripts, leading blanks.
std::vector<KXSTRING> trickyValues() {
  // Some values look like the writer's own escapes. In the one with x, a line feed and a literal
  // \ny, the second physical line reads \n\ny, and the reader must take off one escape and keep
  // the other.
  return {
      L"",
      L"plain",
      L"A(B)",
      L")(",
      L"'('",
      L"')'",
      L"(')",
      L"it's",
      L"a'('b",
      L"x  ",
      L" x",
      L"  (lead)",
      L" ",
      L"in ner  blanks",
      L"((((",
      L"))))",
      L"ends with )",
      L":",
      L":COMMIT.CHKPID(5)",
      L":ACTION.OBJINST(MERGE)",
      L"line1\nline2",
      L"\n:ACTION.OBJINST(MERGE)",
      L"\n:COMMIT.CHKPID(999)",
      L"a\r\nb",
      L"a\rb",
      L"a\r",
      L"\r\n",
      L"\n",
      L"\n\n",
      L"\r\r\n",
      L"\\n literal backslash n",
      L"x\n\\ny",
      L"\\",
      L"tab\there",
      L"\x00fcn\x00efc\x00f6d\x00e9 \x20ac \x4e2d\x6587",
      L"SELECT a, b FROM t WHERE c = 'x(y)' AND d IN (1, 2)\nORDER BY 1",
  };
}

std::vector<KXSTRING> randomValues(size_t count) {
  // Characters with a meaning in the file, with backslash and n both present so that false escapes
  // come up by chance.
  const KXSTRING alphabet = L"()' \n\r:\\nAx.\x20ac";
  // A fixed seed gives the same values on each run, so the number in a failure message can be
  // found again.
  std::mt19937 rng(20240611);
  // Lengths run from 0 to 14, so empty values occur as well.
  std::uniform_int_distribution<size_t> len(0, 14);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::vector<KXSTRING> out;
  for (size_t i = 0; i < count; ++i) {
    KXSTRING v;
    const size_t n = len(rng);
    for (size_t k = 0; k < n; ++k) v += alphabet[pick(rng)];
    out.push_back(v);
  }
  return out;
}

// Writes each value as a property (quoted by the writer), as a key line and
// inside a relation's key (quoted as the key table quotes a name), then
// reads the file back and returns what arrived for each.
void roundTrip(const std::vector<KXSTRING>& values) {
  ScratchDir dir;
  Tag_File file;
  const std::string name = dir.file("round.tag");
  ASSERT_EQ(file.init(name).code, 0);
  Tag_Blocks blocks;
  file.writeHeader(L"DSN\nwith a break");
  for (size_t i = 0; i < values.size(); ++i) {
    // propQ does its own quoting and gets the raw value, while key lists are written as they stand
    // and get this quoted copy. Mixing them up would quote twice or not at all.
    KXSTRING quoted = values[i];
    quote_parens(quoted);
    begin_instance(file, blocks, 1);
    tagx::propQ(file, L"VALUE", values[i]);
    Euit_ParmList key;
    key.append(L"NAME", quoted);
    tagx::keyLines(file, key);
    end_instance(file, blocks, 1);
    // One checkpoint per value, between its instance and its relation. The commits counted at the
    // end rest on this.
    file.writeCheckpoint();
    Euit_ParmList target;
    target.append(L"DBNAME", quoted);
    target.append(L"TABLES", quoted);
    export_relation(file, blocks, 1, key, 5, target, 0);
  }
  file.writeTrailer();
  file.close();

  std::vector<std::string> events;
  Euit_Tagfile reader;
  tagtest::RecordingCommitTarget commits(reader, &events);
  tagtest::CoutCapture capture;
  ASSERT_EQ(reader.init(kx::fromUtf8(name), kx::fromUtf8(dir.path()), commits).code, 0);
  reader.readFirst(0);
  auto unquoted = [](const Euit_Parm* p) {
    // A missing parameter becomes a text that none of the test values equals, so it shows up as a
    // mismatch instead of a null access.
    KXSTRING v = p ? p->getValue() : L"<missing>";
    return unquote_parens(v);
  };
  // Each value comes back as two tagsets in file order, the instance and then the relation. The
  // checkpoint between them is not handed out as a tagset but reaches the commit target.
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string what = "value " + std::to_string(i) + ": " + narrow(values[i]);
    std::unique_ptr<Euit_Tagset> set;
    ASSERT_EQ(reader.get_next_tagset(set).code, 0) << what;
    ASSERT_EQ(set->get_tagset_type(), Euit_Tagset::OBJINST) << what;
    Euit_Tag* instance = nullptr;
    ASSERT_TRUE(set->find_tag(Euit_Tag::INSTANCE, instance)) << what;
    // Exactly VALUE and NAME: a value such as A(B) or )( that was taken apart at its parentheses
    // would change the count.
    ASSERT_EQ(instance->parm_count(), 2u) << what;
    EXPECT_EQ(unquoted(instance->getParms().find(L"VALUE")), values[i]) << what;
    EXPECT_EQ(unquoted(instance->getParms().find(L"NAME")), values[i]) << what;

    ASSERT_EQ(reader.get_next_tagset(set).code, 0) << what;
    ASSERT_EQ(set->get_tagset_type(), Euit_Tagset::RELATION) << what;
    // The set has been filled anew, so the pointer found in the previous one must not be used any
    // longer and is looked up again.
    ASSERT_TRUE(set->find_tag(Euit_Tag::INSTANCE, instance)) << what;
    const Euit_Parm* source = instance->getParms().find(L"SOURCEKEY");
    const Euit_Parm* targetKey = instance->getParms().find(L"TARGETKEY");
    ASSERT_TRUE(source && targetKey && source->isNested() && targetKey->isNested()) << what;
    ASSERT_EQ(source->subParmCount(), 1u) << what;
    ASSERT_EQ(targetKey->subParmCount(), 2u) << what;
    EXPECT_EQ(source->getSubParm(0)->getName(), L"NAME");
    EXPECT_EQ(unquoted(source->getSubParm(0)), values[i]) << what;
    EXPECT_EQ(unquoted(targetKey->getSubParm(0)), values[i]) << what;
    EXPECT_EQ(unquoted(targetKey->getSubParm(1)), values[i]) << what;
  }
  std::unique_ptr<Euit_Tagset> set;
  // After the last relation nothing but the trailer's comments is left, and the reader reports the
  // end as 13004.
  EXPECT_EQ(reader.get_next_tagset(set).code, 13004);
  // One commit per value and no more, so checkpoint texts inside values, such as
  // :COMMIT.CHKPID(5), were not taken for real ones.
  EXPECT_EQ(static_cast<size_t>(std::count(events.begin(), events.end(), "commit")),
            values.size());
  reader.close();
}

TEST(TagFileRoundTrip, EveryWrittenValueComesBackEqual) { roundTrip(trickyValues()); }

TEST(TagFileRoundTrip, RandomValuesComeBackEqual) { roundTrip(randomValues(1500)); }

// The reader restarts after any checkpoint of a written file, values with
// checkpoint texts notwithstanding.
TEST(TagFileRoundTrip, RestartAfterAWrittenCheckpoint) {
  ScratchDir dir;
  Tag_File file;
  const std::string name = dir.file("restart.tag");
  ASSERT_EQ(file.init(name).code, 0);
  Tag_Blocks blocks;
  file.writeHeader(L"DSN");
  std::vector<long> checkpoints;
  for (int i = 0; i < 3; ++i) {
    begin_instance(file, blocks, 4);
    // Holds a checkpoint and an action on lines of their own. Once written, both stand behind an
    // escape, so they must not count as tags when the reader looks for its restart point.
    KXSTRING v = L"\n:COMMIT.CHKPID(99999)\n:ACTION.OBJINST(MERGE)";
    file.writeLine(L"    NAME(DB" + kx::toWString(i) + L") DESC(" + quote_parens(v) + L")");
    end_instance(file, blocks, 4);
    file.writeCheckpoint();
  }
  file.writeTrailer();
  file.close();
  for (const std::string& l : lines(tagtest::readFile(name))) {
    std::smatch m;
    // The whole line has to match, which leaves out the 99999 inside the values, as those lines
    // begin with an escape. The numbers are read from the file because the counter runs on over
    // the process.
    if (std::regex_match(l, m, std::regex(R"(:COMMIT\.CHKPID\((\d+)\))"))) {
      checkpoints.push_back(std::stol(m[1]));
    }
  }
  ASSERT_EQ(checkpoints.size(), 3u);

  // Restarting at the first checkpoint skips DB0 and leaves four events, two each for DB1 and DB2,
  // with the instances at positions 0 and 2.
  tagtest::ReadResult r = tagtest::readAll(name, dir.path(), static_cast<KXINT>(checkpoints[0]));
  EXPECT_FALSE(r.thrown) << r.end.code;
  ASSERT_EQ(r.events.size(), 4u);
  EXPECT_NE(r.events[0].find("NAME=DB1;"), std::string::npos) << r.events[0];
  EXPECT_NE(r.events[2].find("NAME=DB2;"), std::string::npos) << r.events[2];

  // Behind the last checkpoint stands just the trailer, so the read ends normally without an
  // event.
  r = tagtest::readAll(name, dir.path(), static_cast<KXINT>(checkpoints[2]));
  EXPECT_FALSE(r.thrown) << r.end.code;
  EXPECT_TRUE(r.events.empty());
}

}  // namespace
