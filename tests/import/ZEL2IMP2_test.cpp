// The import program run as a process: command line, message text file,
// connection failures, and (on both engines) rows, log, feedback file,
// warnings, rollback to the last checkpoint, restart, SIGKILL at random
// points and two runs at once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "ImportRunSupport.h"
#include "ImportTestProgram.h"
#include "support/ConnectStringCases.h"
#include "support/LimitedChild.h"
#include "support/RunStartCases.h"
#include "support/TempInstallation.h"
#include "support/db/ControlDb.h"
#include "tag/PROGMAIN.h"

using importtest::TagText;

namespace {

std::string binaryDir() {
  const char* env = std::getenv("ZEL_BINARY_DIR");
  return env ? env : ZEL_BINARY_DIR;
}

std::string installedProgram() { return binaryDir() + "/ZEL2IMP2"; }

std::string selfProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::string messageFile() { return zeltest::sourceDir() + "/install/text/prvoxolv.str"; }

const char kUsageStart[] = "Usage: ZEL2IMP2 tag-file";
const char kConnectFailed[] =
    "The connection to the control database or the loading of its configuration failed.";
const char kSuccess[] = "The tag file was imported.";

// ---------------------------------------------------------------------------
// Without a database

TEST(ImportExitStatus, FailureNeverExitsZero) {
  const std::vector<std::pair<int32_t, int>> cases = {
      {0, 0}, {1, 1}, {255, 255}, {256, 255}, {512, 255}, {13312, 255},
      {13206, 13206 % 256}, {2002, 2002 % 256}, {-1, 255}};
  for (const auto& [number, status] : cases)
    EXPECT_EQ(program_exit_status(number), status) << number;
}

TEST(ImportMessageFile, BlocksAreReadForwardByKeyPrefix) {
  struct Case {
    const char* file;
    std::vector<std::pair<std::string, int>> asks;
    std::vector<std::string> texts;
  };
  const std::string retrieveFailure =
      "An internal error has occurred. Cannot retrieve string from the message file.\n";
  const std::vector<Case> cases = {
      // Two text lines joined with their line end, less the last one; a
      // key line may hold more text; a longer key matches its start.
      {"A_STR1 extra\nline one\nline two\nA_STR20\nsecond\n",
       {{"A_STR1", 2}, {"A_STR2", 1}},
       {"line one\nline two", "second"}},
      // A missing block: it and every later key read the failure text.
      {"A_STR1\none\nA_STR3\nthree\n",
       {{"A_STR1", 1}, {"A_STR2", 1}, {"A_STR3", 1}},
       {"one", retrieveFailure, retrieveFailure}},
      // CR LF line ends read as LF.
      {"A_STR1\r\none\r\ntwo\r\n", {{"A_STR1", 2}}, {"one\ntwo"}},
  };
  for (const Case& c : cases) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs(c.file, f);
    std::rewind(f);
    for (size_t i = 0; i < c.asks.size(); ++i) {
      std::string out;
      read_message_text(f, out, c.asks[i].first, c.asks[i].second);
      EXPECT_EQ(out, c.texts[i]) << c.file << " key " << c.asks[i].first;
    }
    std::fclose(f);
  }
}

// A refused command line says which argument was refused, then the usage
// text; a lone "?" asks for the usage alone.
TEST(ImportCommandLine, RefusedWithUsageAndExitOne) {
  zeltest::TempInstallation inst;
  inst.writeFile("bin/prvoxolv.str", importtest::readText(messageFile()));
  const std::vector<std::string> five = {"in.tag", "logs", "NODSN", "user", "pw"};
  struct Case {
    std::vector<std::string> args;  // a single one follows the five
    std::string said;               // the line before the usage text
  };
  const std::vector<Case> cases = {
      {{"in.tag", "logs", "NODSN", "user"}, "The program needs more arguments than the 4 given."},
      {{"?", "logs", "NODSN", "user", "pw"}, ""},
      {{"30x"}, "The argument 30x is no option of the program."},
      {{"x30"}, "The argument x30 is no option of the program."},
      {{""}, "The argument \"\" is no option of the program."},
      {{"feedbak=out.fb"}, "The argument feedbak=out.fb is no option of the program."},
      {{"99999999999"}, "The restart number 99999999999 is larger than a checkpoint number can be."},
      {{"prefix=ZEL.X"}, "The table prefix ZEL.X is not valid"},
      {{"prefix=ZEL;DROP"}, "The table prefix ZEL;DROP is not valid"},
      {{"prefix=A B"}, "The table prefix A B is not valid"},
      {{"prefix=\"Z\""}, "The table prefix \"Z\" is not valid"},
      {{"prefix="}, "The table prefix \"\" is not valid"},
      // Taken empty, it would leave the run without its feedback file.
      {{"feedback="}, "The argument feedback= gives the option without a value"},
      {{"FEEDBACK="}, "The argument FEEDBACK= gives the option without a value"},
      // Of an option given twice one would be dropped without a word.
      {{"in.tag", "logs", "NODSN", "user", "pw", "10", "20"},
       "The argument 20 gives an option that an earlier argument gave already"},
      {{"in.tag", "logs", "NODSN", "user", "pw", "prefix=A", "10", "prefix=B"},
       "The argument prefix=B gives an option that an earlier argument gave already"},
      {{"in.tag", "logs", "NODSN", "user", "pw", "feedback=" + inst.path("a.fb"),
        "feedback=" + inst.path("b.fb")},
       "The argument feedback=" + inst.path("b.fb") +
           " gives an option that an earlier argument gave already"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<std::string> argv = {installedProgram()};
    if (cases[i].args.size() > 1) {
      argv.insert(argv.end(), cases[i].args.begin(), cases[i].args.end());
    } else {
      argv.insert(argv.end(), five.begin(), five.end());
      argv.push_back(cases[i].args[0]);
    }
    std::string out;
    EXPECT_EQ(zeltest::runCommand(argv, {}, out), 1) << "case " << i;
    const std::string said = cases[i].said.empty() ? "" : cases[i].said;
    EXPECT_EQ(out.rfind(said, 0), 0u) << "case " << i << ": " << out;
    const size_t usage = out.find(kUsageStart);
    ASSERT_NE(usage, std::string::npos) << "case " << i << ": " << out;
    if (said.empty()) EXPECT_EQ(usage, 0u) << "case " << i << ": " << out;
    else EXPECT_EQ(out.find('\n'), usage - 1) << "case " << i << ": " << out;
    EXPECT_EQ(out.find(kConnectFailed), std::string::npos) << "case " << i;
  }
}

// The load failure names what is wrong: KXSPATH unset, or the file it
// leads to.
TEST(ImportCommandLine, MissingMessageFileExitsOne) {
  zeltest::TempInstallation inst;  // bin/ holds no message text file
  const std::string load =
      "An internal error has occurred.  Cannot load the message file. Please re-install the "
      "product and try again.\n";
  std::string out;
  EXPECT_EQ(zeltest::runCommand({installedProgram(), "in.tag", "logs", "D", "u", "p"}, {}, out), 1);
  EXPECT_EQ(out, load + "The message file " + inst.path("bin/prvoxolv.str") +
                     " (KXSPATH/bin/prvoxolv.str) cannot be opened: No such file or directory.\n");
  out.clear();
  EXPECT_EQ(zeltest::runCommand({"/usr/bin/env", "-u", "KXSPATH", installedProgram(), "in.tag",
                                 "logs", "D", "u", "p"},
                                {}, out),
            1);
  EXPECT_EQ(out, load +
                     "The environment variable KXSPATH, which names the installation folder, is "
                     "not set.\n");
}

TEST(ImportCommandLine, FeedbackFileIsMarkedFirstOfAll) {
  const std::string fb = std::filesystem::temp_directory_path().string() + "/imp-start-" +
                         std::to_string(::getpid()) + ".fb";
  zeltest::expectRunStartMarks(installedProgram(),
                               {"in.tag", "logs", "NODSN", "user", "pw", "feedback=" + fb}, fb,
                               importtest::readText(messageFile()));
  std::filesystem::remove(fb);
}

TEST(ImportCommandLine, UnknownDataSourceExitsWithConnectFailure) {
  zeltest::TempInstallation inst;
  inst.writeFile("bin/prvoxolv.str", importtest::readText(messageFile()));
  inst.writeFile("etc/odbc.ini", "");
  std::string out;
  const int status = zeltest::runCommand(
      {installedProgram(), "in.tag", inst.path("logs"), "NOSUCHDSN", "u", "Sekret99"},
      {"ODBCINI=" + inst.path("etc/odbc.ini")}, out);
  EXPECT_NE(status, 0);
  EXPECT_NE(status, 1);
  EXPECT_NE(out.find(kConnectFailed), std::string::npos) << out;
  // The catalogue's text names the data source and user, the driver's the
  // cause.
  EXPECT_NE(out.find("The connection to the control database NOSUCHDSN as user u failed. "
                     "(SQLSTATE IM002"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Sekret99"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(inst.path("logs")));
  // An empty user is shown as "", not as a missing insert.
  out.clear();
  EXPECT_NE(zeltest::runCommand(
                {installedProgram(), "in.tag", inst.path("logs"), "NOSUCHDSN", "", "Sekret99"},
                {"ODBCINI=" + inst.path("etc/odbc.ini")}, out),
            0);
  EXPECT_NE(out.find("The connection to the control database NOSUCHDSN as user \"\" failed."),
            std::string::npos)
      << out;
}

// ---------------------------------------------------------------------------
// Runs against a control database

class ImportRunTest : public zeltest::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string sql = importtest::tablesSql();
    size_t start = 0;
    for (size_t end; (end = sql.find(";\n", start)) != std::string::npos; start = end + 2)
      ZEL_ASSERT_OK(execNeutral(sql.substr(start, end - start + 2)));
    ZEL_ASSERT_OK(connection()->commit());
    db().installation().writeFile("bin/prvoxolv.str", importtest::readText(messageFile()));
    work_ = db().installation().path("work");
    std::filesystem::create_directories(work_);
  }

  std::string file(const std::string& name) const { return work_ + "/" + name; }
  std::string logOf(const std::string& tagName) const {
    return importtest::readText(file(std::filesystem::path(tagName).stem().string() + ".log"));
  }

  std::vector<std::string> argv(const std::string& tagName,
                                const std::vector<std::string>& options) {
    std::vector<std::string> a = {selfProgram(), file(tagName), work_, db().dsn(), db().user(),
                                  db().password(), "prefix=" + db().prefix()};
    a.insert(a.end(), options.begin(), options.end());
    return a;
  }

  // Runs the import with the tests' builders.
  int import(const std::string& tagName, const std::vector<std::string>& options,
             std::string& out, const std::vector<std::string>& env = {}) {
    std::vector<std::string> e = env;
    e.push_back("ZEL_IMPORT_AS_PROGRAM=1");
    return zeltest::runCommand(argv(tagName, options), e, out);
  }

  // "name=descr" lines of the builders' table (or "source>target" of the
  // links), ordered.
  std::string rows(bool links = false) {
    const KXSTRING sql = links ? L"SELECT source, target FROM " + table(L"imptestlink") +
                                     L" ORDER BY source, target"
                               : L"SELECT name, descr FROM " + table(L"imptest") + L" ORDER BY name";
    KXOdbcCursor cursor;
    cursor.setConnection(connection());
    KXRC rc = cursor.prepare(sql);
    std::string out;
    while (rc.ok() && cursor.fetch(rc) == 1) {
      for (SQLUSMALLINT col = 1; col <= 2; ++col) {
        char buf[300] = {};
        SQLLEN ind = 0;
        cursor.getData(col, SQL_C_CHAR, buf, sizeof buf, &ind, L"rows", rc);
        out += ind == SQL_NULL_DATA ? std::string() : std::string(buf);
        out += col == 1 ? (links ? ">" : "=") : "\n";
      }
    }
    EXPECT_TRUE(rc.ok()) << zeltest::describe(rc);
    (void)cursor.free();
    EXPECT_TRUE(connection()->rollback().ok());
    return out;
  }

  std::string work_;
};

TEST_P(ImportRunTest, ImportsRowsWithLogAndFeedback) {
  importtest::writeText(file("plain.tag"), TagText()
                                               .object("DATABASE", "A", "SHRTDESC(first '('1')')")
                                               .object("DATABASE", "B")
                                               .relation("DATABASE", "A", "DATABASE", "B")
                                               .checkpoint(10)
                                               .object("DATABASE", "C", "SHRTDESC(third)")
                                               .str());
  std::string out;
  ASSERT_EQ(import("plain.tag", {"feedback=" + file("plain.fb")}, out), 0) << out;
  EXPECT_NE(out.find(std::string(".\n\n") + kSuccess + "\n"), std::string::npos) << out;
  EXPECT_EQ(rows(), "A=first (1)\nB=\nC=third\n");
  EXPECT_EQ(rows(true), "A>B\n");

  const std::string logName = file("plain.log");
  EXPECT_EQ(importtest::readText(file("plain.fb")),
            ":FILE." + file("plain.tag") + "\n:LOG." + logName + "\n:RC.0/0\n");
  const std::string log = logOf("plain.tag");
  for (const std::string& line :
       {std::string(" Import from TAG file: ") + file("plain.tag"),
        "        into database: " + db().dsn(), "             LOG file: " + logName,
        std::string("Next tagset: OBJINST"), std::string("Importing tag object: DATABASE"),
        std::string("   parm: NAME(A)"), std::string("   parm: SHRTDESC(first '('1')')"),
        std::string("   validating object: InformationResource"),
        std::string("Next tagset: RELATION"), std::string("Relation source class: DATABASE"),
        std::string("   SourceKeys: NAME(A) "), std::string("   add_relation done."),
        std::string(":COMMIT.CHKPID(10) read ..."),
        std::string("Metadata has been validated and commited to this point."),
        std::string(" Return Code/subCode = 0/0"), std::string(" Chkpid completed = 10")})
    EXPECT_TRUE(importtest::hasLine(log, line)) << line << "\n" << log;
  EXPECT_TRUE(db().password().empty() || log.find(db().password()) == std::string::npos);
}

// A tag file that cannot be opened is reported before any log exists; the
// log directory "x" stands for KXS_LOGGING.
TEST_P(ImportRunTest, MissingTagFileAndLogDirectoryX) {
  std::string out;
  EXPECT_EQ(import("missing.tag", {"feedback=" + file("missing.fb")}, out),
            program_exit_status(13001))
      << out;
  EXPECT_NE(out.find("The run failed: The file " + file("missing.tag")),
            std::string::npos)
      << out;
  const std::vector<std::string> fb = importtest::linesOf(importtest::readText(file("missing.fb")));
  ASSERT_EQ(fb.size(), 5u);
  EXPECT_EQ(fb[2].rfind(":RC.13001/", 0), 0u) << fb[2];
  EXPECT_EQ(fb[4], ":CHKPID.0");

  importtest::writeText(file("viaenv.tag"), TagText().object("DATABASE", "A").str());
  const std::string logs = file("envlogs");
  std::filesystem::create_directories(logs);
  std::vector<std::string> args = argv("viaenv.tag", {});
  args[2] = "x";
  out.clear();
  EXPECT_EQ(zeltest::runCommand(args, {"ZEL_IMPORT_AS_PROGRAM=1", "KXS_LOGGING=" + logs}, out), 0)
      << out;
  EXPECT_TRUE(importtest::hasLine(importtest::readText(logs + "/viaenv.log"),
                                  " Return Code/subCode = 0/0"));
  EXPECT_EQ(rows(), "A=\n");
}

TEST_P(ImportRunTest, WarningsAreLoggedAndTheRunGoesOn) {
  importtest::writeText(file("warn.tag"),
                        TagText()
                            .object("NOSUCHTYPE", "X")                     // 13204
                            .object("DATABASE", "A")
                            .relation("NOSUCHSRC", "A", "DATABASE", "A")   // 13210
                            .object("DATABASE", "B")
                            .relation("DATABASE", "A", "NOSUCHTGT", "B")   // 13212
                            .checkpoint(10)  // its dot stands before the next
                            .object("DATABASE", "A", "SHRTDESC(again)")    // 13238
                            .checkpoint(20)
                            .object("DATABASE", "C")
                            .str());
  std::string out;
  ASSERT_EQ(import("warn.tag", {"feedback=" + file("warn.fb")}, out), 0) << out;
  // The console says how many warnings there were and where they are.
  EXPECT_EQ(out.find(kSuccess), std::string::npos) << out;
  EXPECT_NE(out.find("The tag file was imported with 4 warning(s): the log file " +
                     file("warn.log") + " lists each on a line that begins with *****."),
            std::string::npos)
      << out;
  EXPECT_EQ(rows(), "A=\nB=\nC=\n");
  const std::string log = logOf("warn.tag");
  EXPECT_EQ(importtest::countLines(log, " ***** "), 4u) << log;
  // Each names the word it is about and its line, in the log and on the
  // console alike.
  for (const char* told : {"Line 5 of the tag file: The object type NOSUCHTYPE is not known",
                           "Line 15 of the tag file: The source type NOSUCHSRC of the relation",
                           "Line 26 of the tag file: The target type NOSUCHTGT of the relation",
                           "Line 35 of the tag file: The DATABASE object NAME(A) was defined"}) {
    EXPECT_NE(log.find(std::string(" ***** ") + told), std::string::npos) << told << "\n" << log;
    // On a line of its own on the console, after the progress dots too.
    const size_t at = out.find(std::string("***** ") + told);
    EXPECT_NE(at, std::string::npos) << told << "\n" << out;
    EXPECT_TRUE(at == 0 || (at != std::string::npos && out[at - 1] == '\n')) << told << "\n" << out;
  }
  const std::vector<std::string> fb = importtest::linesOf(importtest::readText(file("warn.fb")));
  ASSERT_EQ(fb.size(), 4u);
  EXPECT_EQ(fb[2].rfind(":RC.13238/", 0), 0u) << fb[2];
  EXPECT_EQ(fb[3].rfind(":MESSAGE.", 0), 0u);
  EXPECT_NE(fb[3].find("NAME(A)"), std::string::npos) << fb[3];
  EXPECT_TRUE(importtest::hasLine(log, " Return Code/subCode = " + fb[2].substr(4)));
}

// What a run tells its user: a key holding a CR and a NUL stays on its
// line in the log and the feedback file, each escaped; the console names
// the warnings and where they are listed; a store the database refuses
// shows the tag file line, the object and the driver's SQLSTATE, on the
// console with the log and feedback file named.
TEST_P(ImportRunTest, WhatTheRunShowsStaysOnItsLineAndNamesItsCause) {
  const std::string forged = ":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n:INSTANCE.\n"
                             "    NAME(X\r:RC.0/0)\n    CONTACT(a\x1B" "b)\n";
  importtest::writeText(file("ctl.tag"), TagText().raw(forged).raw(forged).str());
  std::string out;
  ASSERT_EQ(import("ctl.tag", {"feedback=" + file("ctl.fb")}, out), 0) << out;
  EXPECT_EQ(rows(), "X\r:RC.0/0=\n");
  const std::string fb = importtest::readText(file("ctl.fb"));
  const std::string log = logOf("ctl.tag");
  for (const std::string* text : {&fb, &log}) {
    EXPECT_EQ(text->find('\r'), std::string::npos) << *text;
    EXPECT_EQ(text->find('\x1B'), std::string::npos) << *text;
  }
  const std::vector<std::string> lines = importtest::linesOf(fb);
  ASSERT_EQ(lines.size(), 4u) << fb;
  EXPECT_EQ(lines[2].rfind(":RC.13238/", 0), 0u) << fb;
  // The line of the second definition's key, not of its ACTION tag.
  EXPECT_EQ(lines[3].rfind(":MESSAGE.Line 11 of the tag file: ", 0), 0u) << fb;
  EXPECT_NE(lines[3].find("NAME(X\\r:RC.0/0)"), std::string::npos) << fb;
  EXPECT_TRUE(importtest::hasLine(log, "   parm: NAME(X\\r:RC.0/0)")) << log;
  EXPECT_TRUE(importtest::hasLine(log, "   parm: CONTACT(a\\x1Bb)")) << log;
  EXPECT_NE(out.find("imported with 1 warning(s): the log file " + file("ctl.log")),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("The feedback file " + file("ctl.fb")), std::string::npos) << out;
  EXPECT_EQ(out.find(kSuccess), std::string::npos) << out;

  importtest::writeText(file("long.tag"),
                        TagText().object("DATABASE", "B", "SHRTDESC(" + std::string(300, 'd') + ")").str());
  out.clear();
  ASSERT_EQ(import("long.tag", {"feedback=" + file("long.fb")}, out), program_exit_status(13223))
      << out;
  const std::vector<std::string> longFb = importtest::linesOf(importtest::readText(file("long.fb")));
  ASSERT_GE(longFb.size(), 4u);
  const std::string message = longFb[3].substr(std::string(":MESSAGE.").size());
  EXPECT_EQ(message.rfind("Line 7 of the tag file: The DATABASE object NAME(B) could not be stored", 0), 0u)
      << message;
  EXPECT_NE(message.find("(SQLSTATE "), std::string::npos) << message;
  EXPECT_NE(out.find("The run failed: " + message), std::string::npos) << out;
  EXPECT_NE(out.find("The log file " + file("long.log")), std::string::npos) << out;
  EXPECT_NE(out.find("The feedback file " + file("long.fb")), std::string::npos) << out;
  EXPECT_TRUE(importtest::hasLine(logOf("long.tag"), " Message:" + message));

  // A value longer than any column keeps is cut with a warning that names
  // it, its object and where it stands.
  importtest::writeText(file("cut.tag"),
                        TagText().object("DATABASE", "C", "LONGDESC(" + std::string(128001, 'x') + ")").str());
  out.clear();
  ASSERT_EQ(import("cut.tag", {}, out), 0) << out.substr(0, 2000);
  EXPECT_TRUE(importtest::hasLine(logOf("cut.tag"),
                                  " ***** Line 8 of the tag file: The value of LONGDESC of the "
                                  "DATABASE object NAME(C) has 128001 characters; only the first "
                                  "128000 were stored."));
  EXPECT_NE(out.find("imported with 1 warning(s)"), std::string::npos) << out.substr(0, 2000);
}

// An error after two checkpoints: what came after the second is rolled
// back, and the feedback file names the second checkpoint, whether the
// error was met by a builder, by the reader or while parsing a tag; a
// restart after it, with the tag mended, finishes the file.
TEST_P(ImportRunTest, ErrorRollsBackToTheLastCheckpointAndRestartFinishes) {
  struct Case {
    const char* name;
    const char* badTagset;
    int code;
  };
  const Case cases[] = {
      {"noinstance.tag", ":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n", 13206},
      {"noobject.tag", ":ACTION.OBJINST(MERGE)\n:INSTANCE.\n    NAME(E)\n", 13202},
      {"noreltype.tag",
       ":ACTION.RELATION(ADD)\n:INSTANCE.\n    SOURCEKEY(NAME(A) )\n    TARGETKEY(NAME(B) )\n",
       13207},
      {"twoobjects.tag",
       ":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n:OBJECT.TYPE(DATABASE)\n:INSTANCE.\n"
       "    NAME(E)\n",
       13271},
      {"unclosed.tag",
       ":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n:INSTANCE.\n    NAME(E\n", 13222},
  };
  const std::string goodTagset =
      ":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n:INSTANCE.\n    NAME(E)\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"imptest")));
    ZEL_ASSERT_OK(connection()->commit());
    auto text = [&](const std::string& middle) {
      return TagText()
          .object("DATABASE", "A")
          .checkpoint(10)
          .object("DATABASE", "B")
          .checkpoint(20)
          .object("DATABASE", "C")
          .object("DATABASE", "D")
          .raw(middle)
          .object("DATABASE", "F")
          .checkpoint(30)
          .str();
    };
    importtest::writeText(file(c.name), text(c.badTagset));
    const std::string fbName = file(std::string(c.name) + ".fb");
    std::string out;
    EXPECT_EQ(import(c.name, {"feedback=" + fbName}, out), program_exit_status(c.code)) << out;
    EXPECT_EQ(out.find(kSuccess), std::string::npos);
    EXPECT_EQ(rows(), "A=\nB=\n");
    const std::vector<std::string> fb = importtest::linesOf(importtest::readText(fbName));
    ASSERT_EQ(fb.size(), 5u);
    EXPECT_EQ(fb[2].rfind(":RC." + std::to_string(c.code) + "/", 0), 0u) << fb[2];
    EXPECT_EQ(fb[3].rfind(":MESSAGE.", 0), 0u);
    EXPECT_GT(fb[3].size(), std::string(":MESSAGE.").size());
    EXPECT_EQ(fb[4], ":CHKPID.20");
    const std::string log = logOf(c.name);
    EXPECT_TRUE(importtest::hasLine(log, " Return Code/subCode = " + fb[2].substr(4))) << log;
    EXPECT_TRUE(importtest::hasLine(log, " Chkpid completed = 20"));

    importtest::writeText(file(c.name), text(goodTagset));
    out.clear();
    EXPECT_EQ(import(c.name, {"20"}, out), 0) << out;
    EXPECT_EQ(rows(), "A=\nB=\nC=\nD=\nE=\nF=\n");
  }
}

TEST_P(ImportRunTest, RelationWithoutHandlerOrWithWrongTargetEndsWith13227) {
  struct Case {
    const char* name;
    const char* sourceType;
    const char* targetType;
  };
  const Case cases[] = {
      {"nohandler.tag", "ZELSCGRP", "DATABASE"},  // the source type links nothing
      {"wrongtarget.tag", "DATABASE", "ZELSCGRP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    importtest::writeText(file(c.name), TagText()
                                            .object("DATABASE", "A")
                                            .object("ZELSCGRP", "A")
                                            .relation(c.sourceType, "A", c.targetType, "A")
                                            .str());
    const std::string fbName = file(std::string(c.name) + ".fb");
    std::string out;
    EXPECT_EQ(import(c.name, {"feedback=" + fbName}, out), program_exit_status(13227)) << out;
    const std::string fb = importtest::readText(fbName);
    EXPECT_NE(fb.find(":RC.13227/"), std::string::npos) << fb;
    EXPECT_EQ(rows(true), "");
  }
}

// No password of the tag file reaches the log, whatever its form.
TEST_P(ImportRunTest, NoPasswordReachesTheLog) {
  TagText tags;
  tags.object("DATABASE", "A",
              "ODBCSTR(DSN=d;PWD=Alpha1x;UID=u;pwd=Bravo2y) CONNECT(Pwd={Charlie;Zulu3z};UID=v) "
              "PASSWORD(Delta4w) WEBPASSWD(Echo5v) SHRTDESC(see Bravo2y)")
      .object("ZELPARM", "P", "PRMDATA(Foxtrot6u) PRMTYPE( 3)");
  // The texts the export's tag file is checked against too.
  const auto& cases = zeltest::connectStringCases();
  for (size_t i = 0; i < cases.size(); ++i)
    tags.object("ZELPARM", "C" + std::to_string(i),
                "PRMID(" + std::to_string(100 + i) + ") PRMDATA(" + kx::toUtf8(cases[i].stored) +
                    ") PRMTYPE(2)");
  importtest::writeText(file("secret.tag"), tags.str());
  std::string out;
  ASSERT_EQ(import("secret.tag", {}, out), 0) << out;
  const std::string log = logOf("secret.tag");
  for (const char* secret :
       {"Alpha1x", "Bravo2y", "Charlie", "Zulu3z", "Delta4w", "Echo5v", "Foxtrot6u"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
  for (const auto& c : cases) {
    if (c.secret) {
      EXPECT_EQ(log.find(c.secret), std::string::npos) << c.secret << "\n" << log;
    }
    const std::string shown = kx::toUtf8(c.shown);
    // A control character may be shown escaped: only lines without one are compared whole.
    if (shown.find('\t') == std::string::npos) {
      EXPECT_TRUE(importtest::hasLine(log, "   parm: PRMDATA(" + shown + ")")) << shown << "\n"
                                                                           << log;
    }
  }
  EXPECT_TRUE(importtest::hasLine(log, "   parm: ODBCSTR(DSN=d;PWD=;UID=u;pwd=)")) << log;
  EXPECT_TRUE(importtest::hasLine(log, "   parm: PRMDATA()")) << log;
  EXPECT_TRUE(importtest::hasLine(log, "   parm: PASSWORD()")) << log;
}

// A password value that the reader refuses or passes over shows nowhere:
// not on the console, in the log or in the feedback file, neither whole
// nor any run of three of its characters. Every word that holds a
// password, each broken in each way: a ")" inside it unquoted, the word
// misspelt, the value not closed before the tag ends.
TEST_P(ImportRunTest, NoPasswordShowsWhereTheReaderRefusesOrPassesItOver) {
  struct Word {
    const char* type;
    std::string value;  // "@" stands for the password, "#" for a second one
    std::string misspelt;
  };
  const Word words[] = {
      {"ZELPARM", "PRMDATA(@) PRMTYPE(3)", "PRMDTA(@) PRMTYPE(3)"},
      {"DATABASE", "ODBCSTR(DSN=S;UID=u;PWD=@)", "ODBCSTX(DSN=S;UID=u;PWD=@)"},
      {"DATABASE", "ODBCSTR(DSN=S;PWD={@};UID=u;DB_Password=#)",
       "ODBCSRT(DSN=S;PWD={@};UID=u;DB_Password=#)"},
      {"DATABASE", "PASSWORD(@)", "PASWORD(@)"},
      {"DATABASE", "WEBPASSWD(@)", "WEBPASWD(@)"},
  };
  struct Break {
    const char* how;
    std::string secret;
  };
  const Break breaks[] = {
      {"a parenthesis", "Qz7)Kx9w"},
      {"a parenthesis and a blank", "Jq4) Vw8"},
      {"a parenthesis, then a word", "Zr5)Yp3(x"},
      {"a parenthesis, a blank, then a word", "Mbq) Qdw(ex"},
      {"a parenthesis, a blank, then a word in capitals", "Fjt) KQW7(ex"},
      {"misspelt", "Hv2Qx6k"},
      {"cut", "Wd9Gk4m"},
  };
  const std::string second = "Tb6Nf3y";
  auto fill = [&](std::string text, const std::string& secret) {
    for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, secret);
    for (size_t at; (at = text.find('#')) != std::string::npos;) text.replace(at, 1, second);
    return text;
  };
  int n = 0;
  for (const Word& w : words) {
    for (const Break& b : breaks) {
      const std::string what = std::string(w.type) + " " + w.value + ", " + b.how;
      SCOPED_TRACE(what);
      const std::string name = "refused" + std::to_string(++n);
      TagText text;
      text.object("DATABASE", "A").checkpoint(10);
      const bool misspelt = std::string(b.how) == "misspelt";
      std::string value = fill(misspelt ? w.misspelt : w.value, b.secret);
      // Cut: the password's value runs to the end of the tag.
      if (std::string(b.how) == "cut") value.erase(value.find(b.secret) + b.secret.size());
      text.object(w.type, "P" + std::to_string(n), value);
      importtest::writeText(file(name + ".tag"), text.str());
      std::string out;
      const int status = import(name + ".tag", {"feedback=" + file(name + ".fb")}, out);
      EXPECT_NE(status, 1) << out;
      const std::string shown[] = {out, logOf(name + ".tag"), importtest::readText(file(name + ".fb"))};
      for (const std::string& secret : {b.secret, second}) {
        for (size_t i = 0; i + 3 <= secret.size(); ++i) {
          const std::string piece = secret.substr(i, 3);
          for (const std::string& t : shown) EXPECT_EQ(t.find(piece), std::string::npos) << piece << "\n" << t;
        }
      }
    }
  }
}

// A run killed at a point chosen from a seed leaves the rows of its last
// committed checkpoint; a restart there ends with the rows of a run that
// was never killed.
TEST_P(ImportRunTest, KilledRunRestartsToTheRowsOfAnUninterruptedRun) {
  constexpr int kObjects = 12;
  constexpr int kPerCheckpoint = 3;
  TagText text;
  std::vector<std::string> after;  // rows after each checkpoint (index = checkpoint / 10)
  std::map<std::string, std::string> rowsSoFar;
  auto rowText = [&] {
    std::string s;
    for (const auto& [n, d] : rowsSoFar) s += n + "=" + d + "\n";
    return s;
  };
  after.push_back(rowText());
  for (int i = 1; i <= kObjects; ++i) {
    const std::string name = "OBJ" + std::to_string(100 + i);
    text.object("DATABASE", name, "SHRTDESC(d" + std::to_string(i) + ")");
    rowsSoFar[name] = "d" + std::to_string(i);
    if (i > 1) text.relation("DATABASE", "OBJ101", "DATABASE", name);
    if (i % kPerCheckpoint == 0) {
      text.checkpoint(10 * (i / kPerCheckpoint));
      after.push_back(rowText());
    }
  }
  const std::string all = rowText();
  importtest::writeText(file("kill.tag"), text.str());

  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"imptest")));
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"imptestlink")));
    ZEL_ASSERT_OK(connection()->commit());
    std::filesystem::remove(file("kill.log"));
    std::mt19937 pick(seed);
    const bool atCheckpoint = pick() % 2 == 0;
    const int at = atCheckpoint ? 1 + static_cast<int>(pick() % (kObjects / kPerCheckpoint))
                                : 1 + static_cast<int>(pick() % kObjects);
    const std::string hook =
        std::string(atCheckpoint ? "ZEL_TEST_KILL_AT_CHECKPOINT=" : "ZEL_TEST_KILL_AT_STORE=") +
        std::to_string(at);
    std::string out;
    EXPECT_EQ(import("kill.tag", {}, out, {hook}), 128) << hook << "\n" << out;

    const int committed = importtest::committedCheckpoint(logOf("kill.tag"));
    EXPECT_EQ(rows(), after.at(static_cast<size_t>(committed / 10))) << hook;
    out.clear();
    EXPECT_EQ(import("kill.tag", {std::to_string(committed)}, out), 0) << out;
    EXPECT_EQ(rows(), all) << hook;
    EXPECT_EQ(importtest::linesOf(rows(true)).size(), static_cast<size_t>(kObjects - 1)) << hook;
  }
}

// Further imports on the same control database while one runs: on SQLite
// each waits for the others' lock, on PostgreSQL they run side by side;
// none fails and every file's rows are there. (Without the write lock at
// the start of each transaction an SQLite run fails when its read meets
// another's commit; how often the three overlap that way varies.)
TEST_P(ImportRunTest, ThreeRunsAtOnce) {
  const std::vector<std::string> sides = {"P", "Q", "R"};
  std::string expected;
  for (const std::string& side : sides) {
    TagText text;
    for (int i = 1; i <= 60; ++i) {
      const std::string name = side + std::to_string(1000 + i);
      text.object("DATABASE", name);
      expected += name + "=\n";
      if (i % 5 == 0) text.checkpoint(10 * (i / 5));
    }
    importtest::writeText(file(side + ".tag"), text.str());
  }
  std::vector<std::unique_ptr<importtest::Child>> runs;
  for (const std::string& side : sides)
    runs.push_back(std::make_unique<importtest::Child>(
        argv(side + ".tag", {}), std::vector<std::string>{"ZEL_IMPORT_AS_PROGRAM=1"},
        file(side + ".out")));
  for (size_t i = 0; i < runs.size(); ++i)
    EXPECT_EQ(runs[i]->wait(), 0) << importtest::readText(file(sides[i] + ".out"));
  EXPECT_EQ(rows(), expected);
}

// Another writer comes between what the run read after a checkpoint and
// what it writes there: the run holds the write lock from each checkpoint
// on, so the other one waits (here, not waiting, it is turned away) and the
// run never fails with "database is locked".
TEST_P(ImportRunTest, AWriterBetweenReadAndWriteAfterACheckpointWaits) {
  importtest::writeText(file("beside.tag"), TagText()
                                                .object("DATABASE", "A", "SHRTDESC(a)")
                                                .checkpoint(10)
                                                .object("DATABASE", "B", "SHRTDESC(b)")
                                                .checkpoint(20)
                                                .str());
  std::string beside = "ZEL_TEST_WRITE_BESIDE=B";
  if (engine() == zeltest::Engine::SQLite) {
    // The other writer's data source: the same database, and a lock it
    // does not wait for.
    const std::string ini = db().installation().path("etc/odbc.ini");
    const std::string text = importtest::readText(ini);
    std::string section = text.substr(text.find("[" + db().dsn() + "]"));
    const std::string name = "NOWAIT" + db().dsn();
    section.replace(0, section.find('\n'), "[" + name + "]");
    const size_t at = section.find("Timeout=");
    section.replace(at, section.find('\n', at) - at, "Timeout=1");
    std::ofstream(ini, std::ios::app) << "\n" << section << "\n";
    beside += ":" + name;
  }
  std::string out;
  EXPECT_EQ(import("beside.tag", {}, out, {beside}), 0) << out << logOf("beside.tag");
  EXPECT_EQ(rows(), "A=a\nB=b\n");
}

// A listener on the loopback that nobody answers from, and a data source
// (its own name) that leads there with the Timeout given.
struct StalledServer {
  int listener = -1;
  std::string dataSource;
  ~StalledServer() {
    if (listener >= 0) ::close(listener);
  }
};
void makeStalledServer(zeltest::ControlDatabase& db, const std::string& timeout, StalledServer& out) {
  out.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(out.listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(out.listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(out.listener, 8), 0);
  socklen_t length = sizeof at;
  ASSERT_EQ(::getsockname(out.listener, reinterpret_cast<sockaddr*>(&at), &length), 0);
  const std::string ini = db.installation().path("etc/odbc.ini");
  const std::string text = importtest::readText(ini);
  std::string section = text.substr(text.find("[" + db.dsn() + "]"));
  section = section.substr(0, section.find("\n[", 1));
  const std::string name = "STALLED" + std::to_string(ntohs(at.sin_port)) + db.dsn();
  section.replace(0, section.find('\n'), "[" + name + "]");
  auto set = [&](const std::string& key, const std::string& value) {
    const size_t from = section.find("\n" + key + "=");
    ASSERT_NE(from, std::string::npos) << key << "\n" << section;
    section.replace(from + 1, section.find('\n', from + 1) - from - 1, key + "=" + value);
  };
  set("Servername", "127.0.0.1");
  set("Port", std::to_string(ntohs(at.sin_port)));
  set("Timeout", timeout);
  std::ofstream(ini, std::ios::app) << "\n" << section << "\n";
  out.dataSource = name;
}

// A server that takes the connection and never answers (here a listener
// that no one accepts from) holds the run no longer than the data
// source's Timeout: the connect fails and the run ends with the connect
// failure. The alarm only bounds the test should the run wait for ever.
TEST_P(ImportRunTest, AServerThatNeverAnswersEndsTheConnectWithinTheTimeout) {
  if (engine() == zeltest::Engine::SQLite) GTEST_SKIP() << "SQLite has no server";
  StalledServer server;
  makeStalledServer(db(), "1000", server);
  if (HasFatalFailure()) return;
  importtest::writeText(file("stalled.tag"), TagText().object("DATABASE", "A").str());
  std::vector<std::string> args = argv("stalled.tag", {"feedback=" + file("stalled.fb")});
  args[3] = server.dataSource;
  zeltest::ChildConditions bounded;
  bounded.timeLimit = 60;
  std::string out;
  const int status = zeltest::runUnder(bounded, args, {"ZEL_IMPORT_AS_PROGRAM=1"}, out);
  EXPECT_NE(status, 128 + SIGALRM) << out;
  EXPECT_NE(status, 0) << out;
  EXPECT_NE(out.find(kConnectFailed), std::string::npos) << out;
  const std::vector<std::string> fb = importtest::linesOf(importtest::readText(file("stalled.fb")));
  ASSERT_GE(fb.size(), 3u);
  EXPECT_EQ(fb[2].rfind(":RC.2009/", 0), 0u) << fb[2];
}

// A stop signal that comes while the run waits for a server that never
// answers ends the run as stopped: 13261, and the feedback file names the
// checkpoint it restarted from (a connect has committed nothing). No
// driver call cancels a connect, so it ends with the login time-out. The
// listener tells when the run waits: it accepts the run's connection.
// (Before, the run ended with the connect failure, as if no stop had come.)
TEST_P(ImportRunTest, AStopEndsARunWaitingForAServerThatNeverAnswers) {
  if (engine() == zeltest::Engine::SQLite) GTEST_SKIP() << "SQLite has no server";
  StalledServer server;
  makeStalledServer(db(), "1000", server);
  if (HasFatalFailure()) return;
  importtest::writeText(file("stopped.tag"),
                        TagText().object("DATABASE", "A").checkpoint(10).str());
  std::vector<std::string> args = argv("stopped.tag", {"feedback=" + file("stopped.fb"), "10"});
  args[3] = server.dataSource;
  zeltest::RunningChild run(args, {"ZEL_IMPORT_AS_PROGRAM=1"}, file("stopped.out"));
  int accepted = -1;
  while (accepted < 0 && !run.ended()) {
    pollfd waiting{server.listener, POLLIN, 0};
    if (::poll(&waiting, 1, 100) == 1) accepted = ::accept4(server.listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  ASSERT_GE(accepted, 0) << importtest::readText(file("stopped.out"));
  ::kill(run.pid(), SIGTERM);
  const int status = run.wait();
  ::close(accepted);
  const std::string out = importtest::readText(file("stopped.out"));
  EXPECT_EQ(status, program_exit_status(13261)) << out;
  const std::vector<std::string> fb = importtest::linesOf(importtest::readText(file("stopped.fb")));
  ASSERT_EQ(fb.size(), 5u) << out;
  EXPECT_EQ(fb[2].rfind(":RC.13261/", 0), 0u) << fb[2];
  EXPECT_EQ(fb[4], ":CHKPID.10");
  EXPECT_EQ(rows(), "");
}

// Another writer takes the name of this run's next new row at each of its
// checkpoints (PostgreSQL, where both write side by side): each time the
// run rolls back to its last checkpoint and reads on from there, finding
// that row. The bound on reading again counts per checkpoint: a long file
// that meets other runs at many checkpoints still ends (before, the fourth
// meeting of the run failed it).
TEST_P(ImportRunTest, ANameTakenAtEveryCheckpointIsReadAgainEachTime) {
  if (engine() == zeltest::Engine::SQLite)
    GTEST_SKIP() << "SQLite runs one import transaction at a time";
  TagText text;
  std::string expected;
  for (int i = 1; i <= 5; ++i) {
    text.object("DATABASE", "Taken" + std::to_string(i), "SHRTDESC(mine)").checkpoint(10 * i);
    expected += "Taken" + std::to_string(i) + "=mine\n";
  }
  importtest::writeText(file("taken.tag"), text.str());
  std::string out;
  EXPECT_EQ(import("taken.tag", {}, out, {"ZEL_TEST_TAKEN_FIRST=Taken"}), 0) << out << logOf("taken.tag");
  EXPECT_EQ(rows(), expected);
}

// Reading again is bounded per checkpoint: three names taken in one part of
// the file are read again, a fourth fails the run; the next part counts
// anew. A warning met before the checkpoint read again from is still told.
TEST_P(ImportRunTest, ReadingAgainIsBoundedPerCheckpointAndKeepsEarlierWarnings) {
  if (engine() == zeltest::Engine::SQLite)
    GTEST_SKIP() << "SQLite runs one import transaction at a time";
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> parts;  // names between checkpoints
    int status;
    const char* rows;
    const char* rc;  // the feedback's return code
  };
  const Case cases[] = {
      {"three a part", {{"Taken1", "Taken2", "Taken3"}, {"Taken4", "Taken5", "Taken6"}}, 0,
       "Taken1=mine\nTaken2=mine\nTaken3=mine\nTaken4=mine\nTaken5=mine\nTaken6=mine\n",
       ":RC.0/0"},
      {"four a part", {{"Plain1"}, {"Taken1", "Taken2", "Taken3", "Taken4"}}, -1,
       "Plain1=mine\nTaken1=other\nTaken2=other\nTaken3=other\nTaken4=other\n", nullptr},
      {"warning before", {{"Plain1 BOGUS(x)"}, {"Taken1"}}, 0, "Plain1=mine\nTaken1=mine\n",
       ":RC.13285/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"imptest")));
    ZEL_ASSERT_OK(connection()->commit());
    TagText text;
    int checkpoint = 0;
    for (const std::vector<std::string>& part : c.parts) {
      for (const std::string& object : part) {
        const size_t blank = object.find(' ');
        text.object("DATABASE", object.substr(0, blank),
                    "SHRTDESC(mine)" + (blank == std::string::npos ? "" : object.substr(blank)));
      }
      text.checkpoint(checkpoint += 10);
    }
    importtest::writeText(file("again.tag"), text.str());
    std::string out;
    const int status = import("again.tag", {"feedback=" + file("again.fb")}, out,
                              {"ZEL_TEST_TAKEN_FIRST=Taken"});
    if (c.status >= 0) {
      EXPECT_EQ(status, c.status) << out << logOf("again.tag");
    } else {
      EXPECT_NE(status, 0) << out;
    }
    EXPECT_EQ(rows(), c.rows);
    const std::vector<std::string> fb = importtest::linesOf(importtest::readText(file("again.fb")));
    ASSERT_GE(fb.size(), 3u);
    if (c.rc != nullptr) {
      EXPECT_EQ(fb[2].rfind(c.rc, 0), 0u) << fb[2];
    } else {
      EXPECT_NE(fb[2], ":RC.0/0");
    }
  }
}

// Whatever ends a run, its feedback file tells it, and an earlier run's
// success never stands for it: a refused command line, a failed
// connection, kill -9 (the "not ended" result the run began with), and
// Ctrl-C, SIGTERM or SIGHUP, which end the run as a failure with its rollback to
// the last checkpoint, log footer and feedback.
TEST_P(ImportRunTest, EveryEndLeavesAFeedbackFileThatTellsIt) {
  importtest::writeText(file("end.tag"), TagText()
                                             .object("DATABASE", "A")
                                             .checkpoint(10)
                                             .object("DATABASE", "B")
                                             .object("DATABASE", "C")
                                             .checkpoint(20)
                                             .str());
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> env;
    int status;  // -1: any failure
    int code;    // in the feedback file; -1: any failure
    const char* rows;
    int checkpoint;  // the feedback's :CHKPID. line; -1: none
  };
  const int stopped = program_exit_status(13261);
  const std::vector<Case> cases = {
      {"command line", {"bogus"}, {}, 1, 13265, "", -1},
      {"connection", {}, {}, -1, -1, "", 0},
      {"kill -9", {}, {"ZEL_TEST_KILL_AT_STORE=2"}, 128 + SIGKILL, 13260, "A=\n", -1},
      {"SIGTERM", {}, {"ZEL_TEST_SIGNAL_AT_STORE=2:15"}, stopped, 13261, "A=\n", 10},
      {"Ctrl-C", {}, {"ZEL_TEST_SIGNAL_AT_STORE=2:2"}, stopped, 13261, "A=\n", 10},
      {"closed terminal", {}, {"ZEL_TEST_SIGNAL_AT_STORE=2:1"}, stopped, 13261, "A=\n", 10},
  };
  const std::string fbName = file("end.fb");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"imptest")));
    ZEL_ASSERT_OK(connection()->commit());
    std::filesystem::remove(file("end.log"));
    importtest::writeText(fbName, ":FILE.end.tag\n:LOG.end.log\n:RC.0/0\n");
    std::vector<std::string> options = {"feedback=" + fbName};
    options.insert(options.end(), c.options.begin(), c.options.end());
    std::vector<std::string> args = argv("end.tag", options);
    if (std::string(c.name) == "connection") args[3] = "NOSUCHDSN";
    std::vector<std::string> env = c.env;
    env.push_back("ZEL_IMPORT_AS_PROGRAM=1");
    std::string out;
    const int status = zeltest::runUnder({}, args, env, out);
    if (c.status >= 0) {
      EXPECT_EQ(status, c.status) << out;
    } else {
      EXPECT_NE(status, 0) << out;
    }
    const std::vector<std::string> fb = importtest::linesOf(importtest::readText(fbName));
    ASSERT_GE(fb.size(), 4u);
    EXPECT_EQ(fb[0], ":FILE." + file("end.tag"));
    EXPECT_NE(fb[2], ":RC.0/0");
    if (c.code >= 0) {
      EXPECT_EQ(fb[2].rfind(":RC." + std::to_string(c.code) + "/", 0), 0u) << fb[2];
    }
    EXPECT_GT(fb[3].size(), std::string(":MESSAGE.").size()) << fb[3];
    if (c.checkpoint >= 0) {
      ASSERT_EQ(fb.size(), 5u);
      EXPECT_EQ(fb[4], ":CHKPID." + std::to_string(c.checkpoint));
    } else {
      EXPECT_EQ(fb.size(), 4u);
    }
    EXPECT_EQ(rows(), c.rows);
    if (c.code == 13261) {
      const std::string log = logOf("end.tag");
      EXPECT_TRUE(importtest::hasLine(log, " Return Code/subCode = " + fb[2].substr(4))) << log;
      EXPECT_TRUE(importtest::hasLine(log, " Chkpid completed = 10")) << log;
      EXPECT_EQ(importtest::committedCheckpoint(log), 10) << log;
    }
  }
}

// A log or feedback file that cannot be written completely fails the run:
// at the start nothing is imported; after the commit the rows stay, and
// the message says so. The files are made so in the test's folder: a
// folder where the feedback file would go, a log that may not grow (the
// run has a file-size limit, as under `ulimit -f`, and an earlier log is
// that long: sparse, longer than the database files the run writes).
TEST_P(ImportRunTest, AReportThatCannotBeWrittenFailsTheRun) {
  struct Case {
    const char* tag;
    const char* fullFile;  // cannot be written from the start
    bool fillsAtTheEnd;    // the feedback file becomes one during the run
    int code;
    const char* rows;
    const char* said;  // on standard output
  };
  const Case cases[] = {
      {"fbfull.tag", "fbfull.fb", false, 13262, "", "fbfull.fb could not be written"},
      {"logfull.tag", "logfull.log", false, 13262, "", "logfull.log could not be written"},
      {"late.tag", nullptr, true, 13263, "A=\nB=\n", "the rows the run imported stay committed"},
  };
  const long long kEarlierLog = 1LL << 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"imptest")));
    ZEL_ASSERT_OK(connection()->commit());
    importtest::writeText(file(c.tag), TagText()
                                           .object("DATABASE", "A")
                                           .checkpoint(10)
                                           .object("DATABASE", "B")
                                           .str());
    const std::string fbName = file(std::string(c.tag) + ".fb");
    const bool fullFeedback =
        c.fullFile != nullptr && std::string(c.fullFile).find(".fb") != std::string::npos;
    const bool fullLog = c.fullFile != nullptr && !fullFeedback;
    if (fullFeedback) std::filesystem::create_directories(file(c.fullFile));
    if (fullLog) {
      importtest::writeText(file(c.fullFile), "earlier\n");
      std::filesystem::resize_file(file(c.fullFile), static_cast<uintmax_t>(kEarlierLog));
    }
    const std::string fb = fullFeedback ? file(c.fullFile) : fbName;
    std::vector<std::string> env = {"ZEL_IMPORT_AS_PROGRAM=1"};
    if (c.fillsAtTheEnd) env.push_back("ZEL_TEST_FULL_AT_STORE=2:" + fb);
    zeltest::ChildConditions conditions;
    if (fullLog) conditions.fileSizeLimit = kEarlierLog;
    std::string out;
    EXPECT_EQ(zeltest::runUnder(conditions, argv(c.tag, {"feedback=" + fb}), env, out),
              program_exit_status(c.code))
        << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(out.find(kSuccess), std::string::npos) << out;
    EXPECT_EQ(rows(), c.rows);
    if (c.fillsAtTheEnd) {
      // The log's footer and the console tell the same outcome, and the
      // console does not send the user to the feedback file.
      const std::string log = logOf(c.tag);
      EXPECT_TRUE(importtest::hasLine(log, " Return Code/subCode = 13263/" + std::to_string(EISDIR)))
          << log;
      EXPECT_FALSE(importtest::hasLine(log, " Return Code/subCode = 0/0")) << log;
      EXPECT_EQ(out.find("holds the outcome"), std::string::npos) << out;
    }
    if (fullLog) {
      const std::vector<std::string> lines = importtest::linesOf(importtest::readText(fb));
      ASSERT_EQ(lines.size(), 5u);
      EXPECT_EQ(lines[2].rfind(":RC.13262/", 0), 0u) << lines[2];
    }
  }
}

// A log that fills while the run's last rows wait for their commit: the
// rows are rolled back (13262), the database never ahead of its log. One
// that fills only after the commit fails the run all the same (13263).
TEST_P(ImportRunTest, ALogThatFillsAtTheLastCommitFailsTheRun) {
  struct Case {
    const char* when;
    int code;
    const char* rows;
  };
  const Case cases[] = {{"pending", 13262, "A=\n"}, {"written", 13263, "A=\nB=\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"imptest")));
    ZEL_ASSERT_OK(connection()->commit());
    const std::string tag = std::string(c.when) + ".tag";
    importtest::writeText(file(tag),
                          TagText().object("DATABASE", "A").checkpoint(10).object("DATABASE", "B").str());
    const std::string fb = file(std::string(c.when) + ".fb");
    std::string out;
    EXPECT_EQ(import(tag, {"feedback=" + fb}, out,
                     {"ZEL_TEST_LOG_FULL_AT_CHECKPOINT=2:" + std::string(c.when)}),
              program_exit_status(c.code))
        << out;
    EXPECT_EQ(out.find(kSuccess), std::string::npos) << out;
    const std::vector<std::string> lines = importtest::linesOf(importtest::readText(fb));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind(":RC." + std::to_string(c.code) + "/", 0), 0u) << lines[2];
    EXPECT_EQ(rows(), c.rows);
  }
}

// Runs of tag files with the same base name share one log: each line that
// tells a checkpoint names its run, so a killed run's restart number is
// found among its own lines, not those of a run that used the log after it.
TEST_P(ImportRunTest, SharedLogNamesTheRunOfEachCheckpoint) {
  std::filesystem::create_directories(file("other"));
  importtest::writeText(file("shared.tag"), TagText()
                                                .object("DATABASE", "A")
                                                .checkpoint(10)
                                                .object("DATABASE", "B")
                                                .checkpoint(20)
                                                .object("DATABASE", "C")
                                                .checkpoint(30)
                                                .str());
  importtest::writeText(file("other/shared.tag"), TagText()
                                                      .object("DATABASE", "X")
                                                      .checkpoint(10)
                                                      .object("DATABASE", "Y")
                                                      .checkpoint(40)
                                                      .str());
  std::string out;
  EXPECT_EQ(import("shared.tag", {}, out, {"ZEL_TEST_KILL_AT_CHECKPOINT=2"}), 128) << out;
  const std::string killed = importtest::lastRunOf(logOf("shared.tag"));
  ASSERT_FALSE(killed.empty()) << logOf("shared.tag");
  EXPECT_EQ(import("other/shared.tag", {}, out), 0) << out;
  const std::string log = logOf("shared.tag");
  const std::string other = importtest::lastRunOf(log);
  EXPECT_NE(other, killed) << log;
  EXPECT_EQ(importtest::committedCheckpoint(log, killed), 10) << log;
  EXPECT_EQ(importtest::committedCheckpoint(log, other), 40) << log;
  // Every line that tells a committed checkpoint names one of the two.
  for (const std::string& l : importtest::linesOf(log)) {
    if (l.rfind("Commit checkpoint ", 0) != 0) continue;
    EXPECT_TRUE(l.find("(run " + killed + ").") != std::string::npos ||
                l.find("(run " + other + ").") != std::string::npos)
        << l;
  }
  EXPECT_EQ(import("shared.tag", {"10"}, out), 0) << out;
  EXPECT_EQ(rows(), "A=\nB=\nC=\nX=\nY=\n");
  EXPECT_EQ(importtest::committedCheckpoint(logOf("shared.tag")), 30);
}

// Where a restart begins: the log names a checkpoint committed only after
// its commit, so a kill before the commit leaves it at the one before; the
// feedback file of a restart that fails before its first commit names the
// checkpoint it started after.
TEST_P(ImportRunTest, LogAndFeedbackTellWhereTheDatabaseStands) {
  auto text = [](const std::string& afterTwenty) {
    return TagText()
        .object("DATABASE", "A")
        .checkpoint(10)
        .object("DATABASE", "B")
        .checkpoint(20)
        .raw(afterTwenty)
        .object("DATABASE", "C")
        .checkpoint(30)
        .str();
  };
  importtest::writeText(file("where.tag"), text(""));
  std::string out;
  EXPECT_EQ(import("where.tag", {}, out, {"ZEL_TEST_KILL_AT_CHECKPOINT=2"}), 128) << out;
  const std::string log = logOf("where.tag");
  EXPECT_TRUE(importtest::tellsCommitted(log, 10)) << log;
  EXPECT_FALSE(importtest::tellsCommitted(log, 20)) << log;
  EXPECT_EQ(importtest::committedCheckpoint(log), 10);
  EXPECT_EQ(rows(), "A=\n");
  // A restart killed before its first commit: its log says already where
  // it began.
  out.clear();
  EXPECT_EQ(import("where.tag", {"10"}, out, {"ZEL_TEST_KILL_AT_STORE=1"}), 128) << out;
  const std::string restarted = logOf("where.tag");
  EXPECT_TRUE(importtest::hasLine(restarted, "Scanning for commit checkpoint 10")) << restarted;
  EXPECT_EQ(importtest::committedCheckpoint(restarted), 10) << restarted;
  EXPECT_EQ(rows(), "A=\n");

  importtest::writeText(file("where.tag"),
                        text(":ACTION.OBJINST(MERGE)\n:OBJECT.TYPE(DATABASE)\n:INSTANCE.\n"
                             "    NAME(E\n"));
  out.clear();
  EXPECT_EQ(import("where.tag", {"10", "feedback=" + file("where.fb")}, out),
            program_exit_status(13222))
      << out;
  EXPECT_EQ(rows(), "A=\nB=\n");
  std::vector<std::string> fb = importtest::linesOf(importtest::readText(file("where.fb")));
  ASSERT_EQ(fb.size(), 5u);
  EXPECT_EQ(fb[4], ":CHKPID.20");
  // The parse error names the line and the parameter that does not close.
  EXPECT_EQ(fb[3].rfind(":MESSAGE.Line ", 0), 0u) << fb[3];
  EXPECT_NE(fb[3].find(" of the tag file: The tag parameter NAME has no opening parenthesis"),
            std::string::npos)
      << fb[3];
  out.clear();
  EXPECT_EQ(import("where.tag", {"20", "feedback=" + file("where.fb")}, out),
            program_exit_status(13222))
      << out;
  fb = importtest::linesOf(importtest::readText(file("where.fb")));
  ASSERT_EQ(fb.size(), 5u);
  EXPECT_EQ(fb[4], ":CHKPID.20");
  EXPECT_EQ(importtest::committedCheckpoint(logOf("where.tag")), 20);
}

// A failure right after a commit (the write lock of the next transaction
// lost) reports the checkpoint just committed, in the log and in the
// feedback file; after the commit of the file's end no transaction follows
// that could fail. PostgreSQL takes no lock after a commit.
TEST_P(ImportRunTest, AFailureRightAfterACommitReportsThatCommit) {
  if (engine() != zeltest::Engine::SQLite) GTEST_SKIP() << "only SQLite locks after a commit";
  struct Case {
    const char* name;
    bool lastCheckpoint;  // the file ends after checkpoint 20
    int checkpoint;       // the feedback's :CHKPID. line; -1: the run succeeds
  };
  const Case cases[] = {{"midway.tag", true, 20}, {"atend.tag", false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"imptest")));
    ZEL_ASSERT_OK(connection()->commit());
    TagText text;
    text.object("DATABASE", "A").checkpoint(10).object("DATABASE", "B");
    if (c.lastCheckpoint) text.checkpoint(20).object("DATABASE", "C").checkpoint(30);
    importtest::writeText(file(c.name), text.str());
    const std::string fbName = file(std::string(c.name) + ".fb");
    std::string out;
    const int status = import(c.name, {"feedback=" + fbName}, out,
                              {"ZEL_TEST_READ_ONLY_AT_CHECKPOINT=2"});
    EXPECT_EQ(rows(), "A=\nB=\n");
    const std::string log = logOf(c.name);
    const std::vector<std::string> fb = importtest::linesOf(importtest::readText(fbName));
    if (c.checkpoint < 0) {
      EXPECT_EQ(status, 0) << out << log;
      EXPECT_EQ(fb.size(), 3u);
      continue;
    }
    EXPECT_NE(status, 0) << out;
    EXPECT_TRUE(importtest::tellsCommitted(log, 20)) << log;
    EXPECT_EQ(importtest::committedCheckpoint(log), 20) << log;
    ASSERT_EQ(fb.size(), 5u) << out;
    EXPECT_EQ(fb[4], ":CHKPID." + std::to_string(c.checkpoint));
  }
}

// A restart number must name a checkpoint of the file: one between two
// checkpoints, or beyond the last, is refused with the checkpoints around
// it and imports nothing; the last checkpoint, followed only by comments,
// imports nothing and succeeds. The number is refused so also where the
// file fails later, in the part the restart would read through first.
TEST_P(ImportRunTest, RestartNumberMustNameACheckpoint) {
  const auto upTo30 = [] {
    return TagText()
        .object("DATABASE", "A")
        .checkpoint(10)
        .object("DATABASE", "B")
        .checkpoint(20)
        .object("DATABASE", "C")
        .checkpoint(30);
  };
  importtest::writeText(file("restart.tag"),
                        upTo30().object("DATABASE", "D").checkpoint(40).str());
  importtest::writeText(
      file("later-fault.tag"),
      upTo30().relation("DATABASE", "NOWHERE", "DATABASE", "A").checkpoint(40).str());
  struct Case {
    const char* restart;
    int code;
    const char* named;  // in the message
    const char* held;   // the rows the run before committed, by name
    const char* rows;   // after the run
  };
  const Case cases[] = {
      {"25", 13281, "restart number 25 is not a commit checkpoint of the tag file: the "
                    "checkpoint before it is 20, the one after it 30. Nothing was imported.",
       "", ""},
      {"5", 13282, "its first checkpoint is 10", "", ""},
      {"41", 13283, "The restart number 41 lies beyond the last commit checkpoint of the tag "
                    "file, 40.",
       "", ""},
      {"40", 0, nullptr, "ABCD", "A=\nB=\nC=\nD=\n"},
      {"20", 0, nullptr, "AB", "A=\nB=\nC=\nD=\n"},
      {"0", 0, nullptr, "", "A=\nB=\nC=\nD=\n"},
  };
  for (const Case& c : cases)
  for (const char* tag : {"restart.tag", "later-fault.tag"}) {
    // The file that fails after checkpoint 30 only for the refused numbers.
    if (c.code == 0 && std::string(tag) != "restart.tag") continue;
    SCOPED_TRACE(std::string(tag) + " " + c.restart);
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"imptest")));
    for (const char* name = c.held; *name != 0; ++name)
      ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"imptest") + L" (name, descr) VALUES ('" +
                         static_cast<wchar_t>(*name) + L"', '')"));
    ZEL_ASSERT_OK(connection()->commit());
    std::string out;
    EXPECT_EQ(import(tag, {c.restart, "feedback=" + file("restart.fb")}, out),
              program_exit_status(c.code))
        << out;
    EXPECT_EQ(rows(), c.rows);
    const std::string fb = importtest::readText(file("restart.fb"));
    EXPECT_NE(fb.find(":RC." + std::to_string(c.code) + "/"), std::string::npos) << fb;
    if (c.named != nullptr) {
      EXPECT_NE(out.find(c.named), std::string::npos) << out;
      EXPECT_NE(fb.find(c.named), std::string::npos) << fb;
      // A refused number is no checkpoint to name as the one committed.
      EXPECT_TRUE(importtest::hasLine(fb, ":CHKPID.0")) << fb;
      const std::string log = logOf(tag);
      const size_t footer = log.rfind(" Chkpid completed = ");
      ASSERT_NE(footer, std::string::npos) << log;
      EXPECT_EQ(log.compare(footer, 22, " Chkpid completed = 0\n"), 0) << log.substr(footer);
    }
  }
  // A file without a checkpoint has none to restart after.
  ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"imptest")));
  ZEL_ASSERT_OK(connection()->commit());
  importtest::writeText(file("nochk.tag"), TagText().object("DATABASE", "A").str());
  std::string out;
  EXPECT_EQ(import("nochk.tag", {"10"}, out), program_exit_status(13284)) << out;
  EXPECT_NE(out.find("The tag file has no commit checkpoint: the restart number 10 names none"),
            std::string::npos)
      << out;
  EXPECT_EQ(rows(), "");
}

// A restart number that the database never reached (the run was killed
// before that checkpoint), that another run's log gave, or a database that
// lacks the part before the checkpoint: refused before anything is written,
// naming the checkpoint and the first object of that part the database does
// not hold, by keyword and key with its line; the feedback file then names
// no checkpoint.
TEST_P(ImportRunTest, ARestartIsRefusedWhereTheDatabaseLacksThePartBeforeIt) {
  const std::string text = TagText()
                               .object("DATABASE", "A")
                               .checkpoint(10)
                               .object("DATABASE", "B")
                               .checkpoint(20)
                               .object("DATABASE", "C")
                               .checkpoint(30)
                               .str();
  importtest::writeText(file("held.tag"), text);
  // The line of the tagset whose key is `what`.
  const auto lineOf = [&](const std::string& what) {
    const size_t at = text.rfind(":ACTION.", text.find(what));
    return std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
  };
  const auto notHeld = [&](const char* checkpoint, const char* name) {
    return std::string("The restart after commit checkpoint ") + checkpoint +
           " was refused: the tag file stores the DATABASE object NAME(" + name + ") (line " +
           lineOf(std::string("NAME(") + name + ")") +
           ") before that checkpoint, and the control database does not hold it.";
  };
  struct Case {
    const char* what;
    const char* restart;
    const char* held;  // the rows in the database before, by name
    int code;
    std::string named;  // in the message
  };
  const Case cases[] = {
      {"an empty database", "20", "", 13346, notHeld("20", "A")},
      {"a run killed after checkpoint 10", "30", "A", 13346, notHeld("30", "B")},
      {"another file's rows, a number this file has", "20", "XY", 13346, notHeld("20", "A")},
      {"another file's rows, a number this file lacks", "40", "XY", 13283,
       "The restart number 40 lies beyond the last commit checkpoint of the tag file, 30."},
      {"another file's rows, a number between two", "15", "XY", 13281,
       "the checkpoint before it is 10, the one after it 20"},
      {"the rows of the run before", "20", "AB", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZEL_ASSERT_OK(exec(L"DELETE FROM " + table(L"imptest")));
    std::string before;
    for (const char* name = c.held; *name != 0; ++name) {
      ZEL_ASSERT_OK(exec(L"INSERT INTO " + table(L"imptest") + L" (name, descr) VALUES ('" +
                         static_cast<wchar_t>(*name) + L"', '')"));
      before += std::string(1, *name) + "=\n";
    }
    ZEL_ASSERT_OK(connection()->commit());
    std::filesystem::remove(file("held.log"));
    std::string out;
    EXPECT_EQ(import("held.tag", {c.restart, "feedback=" + file("held.fb")}, out),
              program_exit_status(c.code))
        << out;
    const std::string fb = importtest::readText(file("held.fb"));
    const std::string log = logOf("held.tag");
    EXPECT_NE(fb.find(":RC." + std::to_string(c.code) + "/"), std::string::npos) << fb;
    if (c.code == 0) {
      EXPECT_EQ(rows(), "A=\nB=\nC=\n");
      continue;
    }
    // Nothing written, nothing started after.
    EXPECT_EQ(rows(), before);
    EXPECT_NE(out.find(c.named), std::string::npos) << out;
    EXPECT_NE(fb.find(c.named), std::string::npos) << fb;
    EXPECT_TRUE(importtest::hasLine(fb, ":CHKPID.0")) << fb;
    EXPECT_EQ(log.find(" starts after commit checkpoint"), std::string::npos) << log;
    EXPECT_NE(log.find(" Chkpid completed = 0\n"), std::string::npos) << log;
  }
}

// The tag file is never written over: not as the run's log (a tag file
// named like its log, in the log folder), not as its feedback file.
TEST_P(ImportRunTest, NeverWritesOverItsTagFile) {
  const std::string text = TagText().object("DATABASE", "A").str();
  for (const char* name : {"self.log", "fbself.tag"}) {
    SCOPED_TRACE(name);
    importtest::writeText(file(name), text);
    std::vector<std::string> options;
    if (std::string(name) == "fbself.tag") options.push_back("feedback=" + file(name));
    std::string out;
    EXPECT_EQ(import(name, options, out), program_exit_status(13264)) << out;
    EXPECT_NE(out.find(file(name)), std::string::npos) << out;
    EXPECT_EQ(importtest::readText(file(name)), text);
    EXPECT_EQ(rows(), "");
  }
}

// Nor its own log, by whatever name the feedback option gives it: a
// relative one, another spelling, before the log exists or after.
TEST_P(ImportRunTest, NeverWritesOverItsOwnLog) {
  importtest::writeText(file("own.tag"), TagText().object("DATABASE", "A").str());
  const std::string relative =
      std::filesystem::relative(work_, std::filesystem::current_path()).string();
  struct Case {
    std::string logDirectory;
    std::string feedback;
    const char* logBefore;  // null: no log yet
  };
  const Case cases[] = {
      {relative, relative + "/own.log", nullptr},
      {work_, relative + "/./own.log", nullptr},
      {relative, work_ + "/../work/own.log", nullptr},
      {relative, relative + "/own.log", "an earlier run\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feedback + (c.logBefore ? " (log there)" : ""));
    std::filesystem::remove(file("own.log"));
    if (c.logBefore != nullptr) importtest::writeText(file("own.log"), c.logBefore);
    std::vector<std::string> args = argv("own.tag", {"feedback=" + c.feedback});
    args[2] = c.logDirectory;
    std::string out;
    EXPECT_EQ(zeltest::runCommand(args, {"ZEL_IMPORT_AS_PROGRAM=1"}, out),
              program_exit_status(13264))
        << out;
    EXPECT_EQ(std::filesystem::exists(file("own.log")), c.logBefore != nullptr);
    if (c.logBefore != nullptr) {
      EXPECT_EQ(importtest::readText(file("own.log")), c.logBefore);
    }
    EXPECT_EQ(rows(), "");
  }
}

ZEL_DB_TEST_SUITE(ImportRunTest);

}  // namespace
