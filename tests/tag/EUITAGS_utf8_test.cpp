// A tag file must be valid UTF-8 as a whole: one that is not is refused by
// readFirst with 13240, naming the file and the line, before any tagset of
// it is handed out, so that nothing of it reaches the database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tagimport/EUITAGS.h"
#include "tag/tag_test_util.h"

namespace {

using tagtest::fixture;
using tagtest::readAll;
using tagtest::ReadResult;
using tagtest::ScratchDir;
using Events = std::vector<std::string>;

void expectRefused(const ReadResult& r, const std::string& tagFile, const std::string& line,
                   KXINT restart = 0, KXINT code = 13240) {
  EXPECT_TRUE(r.thrown);
  EXPECT_EQ(r.end.code, code);
  EXPECT_EQ(r.end.nativeKind, KXRC::KindTagImport);
  EXPECT_EQ(r.end.source, L"EUITAGS");
  EXPECT_EQ(r.end.method, L"Euit_Tagfile::readFirst");
  EXPECT_EQ(tagtest::narrow(r.end.tokens[0]), tagFile);
  EXPECT_EQ(tagtest::narrow(r.end.tokens[1]), line);
  // Nothing handed out, nothing committed: the database stands where the
  // run started.
  EXPECT_TRUE(r.events.empty()) << r.events.front();
  EXPECT_EQ(r.lastChkpid, restart);
  EXPECT_EQ(r.stdoutText, "");
}

// C0 A8 and C0 A9 are overlong forms of "(" and ")": read leniently they
// would make NAME nested. The bad line comes after two checkpoints; the
// file is refused before the first tagset, from its start as on a restart.
TEST(Euit_TagfileUtf8, OverlongParenthesesRefuseTheWholeFile) {
  ScratchDir dir;
  const std::string file = fixture("invalid-utf8.tag");
  for (KXINT restart : {0, 10, 20, 30, 40}) {
    SCOPED_TRACE(restart);
    ReadResult r = readAll(file, dir.path(), restart);
    expectRefused(r, file, "18", restart);
    EXPECT_EQ(r.log.find("Start importing"), std::string::npos) << r.log;
  }

  // The commit target is never called, and the reader has nothing to hand
  // out afterwards.
  Euit_Tagfile reader;
  tagtest::RecordingCommitTarget target(reader);
  tagtest::CoutCapture capture;
  ASSERT_EQ(reader.init(kx::fromUtf8(file), kx::fromUtf8(dir.path()), target).code, 0);
  EXPECT_THROW(reader.readFirst(0), KXRC);
  std::unique_ptr<Euit_Tagset> set;
  EXPECT_EQ(reader.get_next_tagset(set).code, 13004);
  EXPECT_EQ(set, nullptr);
  EXPECT_EQ(target.calls, 0);
  reader.close();
}

TEST(Euit_TagfileUtf8, EachIllFormedSequenceNamesItsLine) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::string text;
    const char* line;
  };
  const std::string head = ":DISKCNTL.x\n:ACTION.OBJINST(MERGE)\n:INSTANCE.\n";
  const Case cases[] = {
      {"overlong parenthesis in a parameter", head + "    NAME(A\xC0\xA8" "B\xC0\xA9)\n", "4"},
      {"overlong in the tag line", ":ACTION.OBJINST\xC0\xA8MERGE)\n:INSTANCE. N(1)\n", "1"},
      {"overlong colon starting a line", ":ACTION.OBJINST(MERGE)\n\xC0\xBA" "COMMIT.CHKPID(1)\n",
       "2"},
      {"three-byte overlong", head + "    NAME(\xE0\x80\xA8)\n", "4"},
      {"lone continuation byte", head + "    NAME(a\x80)\n", "4"},
      {"surrogate", head + "    NAME(\xED\xA0\x80)\n", "4"},
      {"beyond U+10FFFF", head + "    NAME(\xF4\x90\x80\x80)\n", "4"},
      {"invalid byte FF", head + "    NAME(\xFF)\n", "4"},
      {"cut at the line end", head + "    NAME(\xE2\x82\n)\n", "4"},
      {"cut at the end of the file", head + "    NAME(x)\n:COMMENT.\xE2\x82", "5"},
      {"in a comment", head + "    NAME(x)\n:COMMENT. \xC0\xA8\n", "5"},
      {"before any tag", "stray \xC0\xA8\n" + head + "    NAME(x)\n", "1"},
      {"Windows line ends", ":ACTION.OBJINST(MERGE)\r\n:INSTANCE.\r\n\r\n N(\xC0\xA8)\r\n", "4"},
      {"after the last checkpoint",
       head + "    NAME(x)\n:COMMIT.CHKPID(10)\n:ACTION.OBJINST(MERGE)\n:INSTANCE. N(\xC1\xBF)\n",
       "7"},
  };
  const std::string file = dir.file("bad.tag");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tagtest::writeFile(file, c.text);
    expectRefused(readAll(file, dir.path()), file, c.line);
  }
}

std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// A NUL byte would end a value early wherever it passes as a C string:
// refused as a whole (13250) with its line, wherever it stands.
TEST(Euit_TagfileUtf8, NulByteRefusesTheWholeFile) {
  ScratchDir dir;
  const std::string head = ":DISKCNTL.x\n:ACTION.OBJINST(MERGE)\n:INSTANCE.\n";
  const std::string nul(1, '\0');
  const std::pair<std::string, const char*> cases[] = {
      {head + "    SHRTDESC(Sales" + nul + "data)\n", "4"},
      {head + "    NAME(SALESDB" + nul + "X)\n", "4"},
      {head + "    NAME(x)\n:COMMIT.CHKPID(10)\n:COMMENT. " + nul + "\n", "6"},
      {nul + "\n" + head + "    NAME(x)\n", "1"},
      {head + "    NAME(x)\n" + nul, "5"},
  };
  const std::string file = dir.file("nul.tag");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    tagtest::writeFile(file, c.first);
    for (KXINT restart : {0, 10}) expectRefused(readAll(file, dir.path(), restart), file, c.second,
                                                restart, 13250);
  }
}

// A file that begins with the export's header was written by the export
// and ends with its trailer; one that does not was cut short (or is the
// report of a failed export) and is refused before anything of it is
// handed out, naming the line where it ends. Files without that header
// are read as ever, trailer or not.
TEST(Euit_TagfileUtf8, ExportFileCutShortIsRefused) {
  ScratchDir dir;
  const std::string header =
      ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n:COMMENT.LINEBREAKS(\\n \\r)\n"
      ":COMMENT.------------------------------\n:COMMENT. RYX Vantor 7.2 \n"
      ":COMMENT. Source Database name: ZELCDB\n:COMMENT. Output File name: /x/EXPORT.tag\n"
      ":COMMENT. Time: 12/14/26 10:00:00\n:COMMENT.------------------------------\n";
  const std::string body =
      ":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n:INSTANCE.\n    NAME(DB)\n"
      ":COMMIT.CHKPID(10)\n";  // lines 10 to 14
  const std::string trailer =
      ":COMMENT.------------------------------\n:COMMENT. End of Tag file: /x/EXPORT.tag\n"
      ":COMMENT. Time:  12/14/26 10:00:01\n:COMMENT.------------------------------\n";
  const std::string whole = header + body + trailer;
  struct Case {
    const char* what;
    std::string text;
    const char* endLine;  // null: read
  };
  const Case cases[] = {
      {"whole", whole, nullptr},
      {"whole, without the last line end", whole.substr(0, whole.size() - 1), nullptr},
      {"whole, Windows line ends", withCrLf(whole), nullptr},
      {"whole, blank lines after it", whole + "\n  \n", nullptr},
      {"the header of an older export", ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n"
       ":COMMENT. Output File name: x.tag\n" + body + trailer, nullptr},
      {"cut after the last checkpoint", header + body, "14"},
      {"cut in a tagset", header + body.substr(0, body.find("    NAME")), "12"},
      {"cut in a line", whole.substr(0, whole.size() - 5), "18"},
      {"last line missing", whole.substr(0, whole.size() - 40), "17"},
      {"trailer lines out of order", header + body + ":COMMENT. Time:  x\n"
       ":COMMENT. End of Tag file: y\n:COMMENT.------------------------------\n", "17"},
      {"more tags after the trailer", whole + ":COMMENT.x\n", "19"},
      {"text after the trailer", whole + "    NAME(x)\n", "19"},
      {"a failed export's report", header + ":COMMENT. The export failed\n"
       ":ACTION.RELATION(ADD)\n:RELTYPE.EXPORT(FAILED)\n", "12"},
      {"hand-written, no header", body, nullptr},
      {"hand-written with the first lines of the header",
       ":DISKCNTL.SEQUENCE( 1,-)\n:COMMENT.SYSTEM(V7.2.0)\n" + body, nullptr},
      {"output file line after the first tagset",
       ":DISKCNTL.SEQUENCE( 1,-)\n" + body + ":COMMENT. Output File name: x\n", nullptr},
  };
  const std::string file = dir.file("cut.tag");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tagtest::writeFile(file, c.text);
    for (KXINT restart : {0, 10}) {
      const ReadResult r = readAll(file, dir.path(), restart);
      if (c.endLine != nullptr) {
        expectRefused(r, file, c.endLine, restart, 13251);
      } else {
        EXPECT_FALSE(r.thrown) << r.end.code;
      }
    }
  }
}

// Well-formed multibyte text is read as it stands; a full-width parenthesis
// is an ordinary character.
TEST(Euit_TagfileUtf8, ValidMultibyteFileReads) {
  ScratchDir dir;
  const std::string file = dir.file("good.tag");
  tagtest::writeFile(file,
                     ":DISKCNTL.SEQUENCE( 1,-)\n"
                     ":COMMENT. Zürich – ✓\n"
                     ":ACTION.OBJINST(MERGE)\n"
                     ":OBJECT.TYPE(DATABASE)\n"
                     ":INSTANCE.\n"
                     "    NAME(Zürich)\n"
                     "    SHRTDESC(Grüße – 東京 \xF0\x9D\x84\x9E \xEF\xBC\x88x\xEF\xBC\x89)\n"
                     ":COMMIT.CHKPID(10)\n"
                     ":ACTION.OBJINST(MERGE)\n"
                     ":INSTANCE. NAME(\xC3\xA9t\xC3\xA9)\n");
  ReadResult r = readAll(file, dir.path());
  EXPECT_FALSE(r.thrown) << r.end.code;
  EXPECT_EQ(r.events,
            (Events{"tagset ACTION[OBJINST=MERGE;] OBJECT[TYPE=DATABASE;] "
                    "INSTANCE[NAME=Zürich;SHRTDESC=Grüße – 東京 \xF0\x9D\x84\x9E "
                    "\xEF\xBC\x88x\xEF\xBC\x89;]",
                    "commit", "tagset ACTION[OBJINST=MERGE;] INSTANCE[NAME=été;]"}));
  EXPECT_EQ(r.lastChkpid, 10);

  // The characters arrive decoded, one wide character each.
  Euit_Tagfile reader;
  tagtest::RecordingCommitTarget target(reader);
  ASSERT_EQ(reader.init(kx::fromUtf8(file), kx::fromUtf8(dir.path()), target).code, 0);
  reader.readFirst(0);
  std::unique_ptr<Euit_Tagset> set;
  ASSERT_EQ(reader.get_next_tagset(set).code, 0);
  Euit_Tag* instance = nullptr;
  ASSERT_TRUE(set->find_tag(Euit_Tag::INSTANCE, instance));
  Euit_Parm* name = nullptr;
  ASSERT_TRUE(instance->find_parm(L"NAME", name));
  EXPECT_EQ(name->getValue(), L"Z\u00FCrich");
  Euit_Parm* desc = nullptr;
  ASSERT_TRUE(instance->find_parm(L"SHRTDESC", desc));
  EXPECT_EQ(desc->getValue(), L"Gr\u00FC\u00DFe \u2013 \u6771\u4EAC \U0001D11E \uFF08x\uFF09");
  reader.close();

  // The same on a restart.
  r = readAll(file, dir.path(), 10);
  EXPECT_EQ(r.events, (Events{"tagset ACTION[OBJINST=MERGE;] INSTANCE[NAME=été;]"}));
}

}  // namespace
