// The export program run as a process: tag-file name, command line, list
// files, failure reports, exit statuses, and (on both engines) a database
// exported, imported into an empty control database and exported again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "ExportFixture.h"
#include "RoundTripSupport.h"
#include "support/LimitedChild.h"
#include "support/RunStartCases.h"
#include "support/SocketFile.h"
#include "support/TempInstallation.h"
#include "tagexport/TAGXPORT.h"
#include "metadata/steps/DDDPBUSV.h"
#include "metadata/steps/DDDPCORL.h"
#include "metadata/steps/DDDPMAP.h"
#include "metadata/steps/DDDPPROC.h"
#include "metadata/steps/DDDPSTAR.h"
#include "metadata/steps/DDDPSUBJ.h"
#include "tag/PROGMAIN.h"
#include "import/ImportRunSupport.h"

namespace {

using rttest::exportProgram;
using rttest::messageFile;

using importtest::writeText;

using importtest::linesOf;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const char kUsageStart[] = "Usage: ZEL2EXP2 list-file";
const char kConnectFailed[] =
    "The connection to the control database or the loading of its configuration failed.";
const char kSuccess[] = "The tag file was written.";
const char kFailure[] = "The export failed.";

// ---------------------------------------------------------------------------
// Without a database

TEST(ExportTagFileName, FormedInTheListFilesOwnFolder) {
  const std::string longTail(120, 'x');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"EXPORT.LST", "EXPORT.tag"},
      {"A.B.C", "A.tag"},
      {"LIST", "LIST.tag"},
      {"/work/my.dir/LIST", "/work/my.dir/LIST.tag"},
      {"/work/my.dir/EXPORT.LST", "/work/my.dir/EXPORT.tag"},
      {"./LIST", "./LIST.tag"},
      // The replacement covers 99 characters after the point.
      {"L." + longTail, "L.tag" + longTail.substr(99)},
  };
  for (const auto& [list, tag] : cases) EXPECT_EQ(export_tagfile_name(list), tag) << list;
}

// Options are matched on their prefix, without case; anything else, too
// few arguments or a lone "?" is a command-line error (usage, exit 1,
// nothing connected). Good command lines reach the connection, which
// fails for an unknown data source with a status other than 0 and 1.
TEST(ExportCommandLine, UsageOrConnection) {
  zeltest::TempInstallation inst;
  inst.writeFile("bin/prvoxolv.str", messageFile());
  inst.writeFile("etc/odbc.ini", "");
  const std::vector<std::string> four = {exportProgram(), "in.lst", "NOSUCHDSN", "u",
                                         "Sekret99"};
  struct Case {
    std::vector<std::string> args;  // after the program
    bool usage;
    std::string said;  // what a refusal says before the usage text
  };
  const std::vector<Case> cases = {
      {{"in.lst", "NOSUCHDSN", "u"}, true, "The program needs more arguments than the 3 given."},
      {{"?", "NOSUCHDSN", "u", "Sekret99"}, true, ""},
      {{"in.lst", "NOSUCHDSN", "u", "Sekret99", "/x"}, true,
       "The argument /x is no option of the program."},
      {{"in.lst", "NOSUCHDSN", "u", "Sekret99", "feedbak=f"}, true,
       "The argument feedbak=f is no option of the program."},
      {{"in.lst", "NOSUCHDSN", "u", "Sekret99", "prefix=no good"}, true,
       "The table prefix no good is not valid"},
      {{"in.lst", "NOSUCHDSN", "u", "Sekret99", "prefix=ZEL.X"}, true,
       "The table prefix ZEL.X is not valid"},
      {{"in.lst", "NOSUCHDSN", "u", "Sekret99", "feedback="}, true,
       "The argument feedback= gives the option without a value"},
      // Of an option given twice one would be dropped without a word.
      {{"in.lst", "NOSUCHDSN", "u", "Sekret99", "prefix=A", "/s", "prefix=B"}, true,
       "The argument prefix=B gives an option that an earlier argument gave already"},
      {{"in.lst", "NOSUCHDSN", "u", "Sekret99", "feedback=" + inst.path("f"),
        "FEEDBACK=" + inst.path("g")},
       true,
       "The argument FEEDBACK=" + inst.path("g") +
           " gives an option that an earlier argument gave already"},
      {{"in.lst", "NOSUCHDSN", "u", "Sekret99"}, false, ""},
      {{"in.lst", "NOSUCHDSN", "u", "Sekret99", "/S", "/R", "/B", "PREFIX=ZEL",
        "Feedback=" + inst.path("f")},
       false, ""},
      {{"in.lst", "NOSUCHDSN", "u", "Sekret99", "/schedules"}, false, ""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<std::string> argv = {exportProgram()};
    argv.insert(argv.end(), cases[i].args.begin(), cases[i].args.end());
    std::string out;
    const int status =
        zeltest::runCommand(argv, {"ODBCINI=" + inst.path("etc/odbc.ini")}, out);
    if (cases[i].usage) {
      EXPECT_EQ(status, 1) << "case " << i;
      // The refused argument first, then the usage text.
      const size_t usage = out.find(kUsageStart);
      ASSERT_NE(usage, std::string::npos) << "case " << i << ": " << out;
      if (cases[i].said.empty()) {
        EXPECT_EQ(usage, 0u) << "case " << i << ": " << out;
      } else {
        EXPECT_EQ(out.rfind(cases[i].said, 0), 0u) << "case " << i << ": " << out;
        EXPECT_EQ(out.find('\n'), usage - 1) << "case " << i << ": " << out;
      }
    } else {
      EXPECT_NE(status, 0) << "case " << i;
      EXPECT_NE(status, 1) << "case " << i;
      EXPECT_TRUE(has(out, kConnectFailed)) << "case " << i << ": " << out;
      EXPECT_TRUE(has(out, "The connection to the control database NOSUCHDSN as user u failed."))
          << "case " << i << ": " << out;
    }
    EXPECT_FALSE(has(out, "Sekret99")) << "case " << i;
  }
}

// A run that never gets to its list still leaves a feedback file that says
// so: an earlier run's success does not stand for it.
TEST(ExportCommandLine, RefusedOrUnconnectedRunsReplaceTheFeedback) {
  zeltest::TempInstallation inst;
  inst.writeFile("bin/prvoxolv.str", messageFile());
  inst.writeFile("etc/odbc.ini", "");
  const std::string fb = inst.path("old.fb");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/x", ":RC.13265/"},  // refused command line
      {"/s", ":RC."},        // unknown data source
  };
  for (const auto& [option, rcLine] : cases) {
    writeText(fb, ":FILE.in.tag\n:LOG.in.tag\n:RC.0/0\n");
    std::string out;
    EXPECT_NE(zeltest::runCommand({exportProgram(), inst.path("in.lst"), "NOSUCHDSN", "u", "p",
                                   "feedback=" + fb, option},
                                  {"ODBCINI=" + inst.path("etc/odbc.ini")}, out),
              0)
        << option;
    const std::vector<std::string> lines = linesOf(tagtest::readFile(fb));
    ASSERT_EQ(lines.size(), 4u) << option;
    EXPECT_EQ(lines[0], ":FILE." + inst.path("in.tag"));
    EXPECT_EQ(lines[2].rfind(rcLine, 0), 0u) << lines[2];
    EXPECT_NE(lines[2], ":RC.0/0");
    if (option == "/x") {
      EXPECT_EQ(lines[3],
                ":MESSAGE.The command line is not valid; the run did not start. The argument /x "
                "is no option of the program.");
    }
  }
}

TEST(ExportCommandLine, FeedbackFileIsMarkedFirstOfAll) {
  const std::string fb = std::filesystem::temp_directory_path().string() + "/exp-start-" +
                         std::to_string(::getpid()) + ".fb";
  zeltest::expectRunStartMarks(exportProgram(), {"in.lst", "NODSN", "user", "pw", "feedback=" + fb},
                               fb, messageFile());
  std::filesystem::remove(fb);
}

TEST(ExportCommandLine, MissingMessageFileExitsOne) {
  zeltest::TempInstallation inst;
  std::string out;
  EXPECT_EQ(zeltest::runCommand({exportProgram(), "in.lst", "D", "u", "p"}, {}, out), 1);
  EXPECT_EQ(out,
            "An internal error has occurred.  Cannot load the message file. Please re-install the "
            "product and try again.\nThe message file " +
                inst.path("bin/prvoxolv.str") +
                " (KXSPATH/bin/prvoxolv.str) cannot be opened: No such file or directory.\n");
}

// ---------------------------------------------------------------------------
// Runs against control databases

class ExportRunTest : public exptest::ProgramRunTest {
 protected:
  static int exportFrom(const zeltest::ControlDatabase& on, const std::string& list,
                        const std::vector<std::string>& options, std::string& out) {
    return rttest::exportFrom(on, list, options, out);
  }
  static int importInto(const zeltest::ControlDatabase& into, const std::string& tag,
                        const std::string& logDir, std::string& out) {
    return rttest::importInto(into, tag, logDir, out);
  }

  // A warehouse database with three tables, their columns, primary keys
  // and two foreign keys, committed.
  void makeWarehouse() {
    auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
    auto cust = makeTable(*ir, L"S", L"CUST");
    auto orders = makeTable(*ir, L"S", L"ORDERS");
    auto lines = makeTable(*ir, L"S", L"LINES");
    auto cid = makeColumn(*cust, L"CID", 1);
    auto cname = makeColumn(*cust, L"TOTAL(X)", 2);
    auto oid = makeColumn(*orders, L"OID", 1);
    auto ocid = makeColumn(*orders, L"O_CID", 2);
    auto loid = makeColumn(*lines, L"L_OID", 1);

    PrimaryKey pkCust, pkOrders;
    auto kmC = makePrimaryKey(*cust, pkCust, L"PK_C", L"KMC", *cid);
    auto kmO = makePrimaryKey(*orders, pkOrders, L"PK_O", L"KMO", *oid);
    ASSERT_FALSE(HasFailure());

    ForeignKey fkLines, fkOrders;
    ASSERT_TRUE(fkLines.setName(L"FK_LO").ok());
    ASSERT_TRUE(fkOrders.setName(L"FK_OC").ok());
    ZEL_ASSERT_OK(lines->createForeignKey(&fkLines, &pkOrders));
    ZEL_ASSERT_OK(orders->createForeignKey(&fkOrders, &pkCust));
    auto kmL = makeKeyMap(L"KML", 1);
    ZEL_ASSERT_OK(fkLines.insertKeyMap(kmL.get()));
    ZEL_ASSERT_OK(kmL->setPrimaryKeyAttribute(oid.get()));
    ZEL_ASSERT_OK(kmL->setForeignKeyAttribute(loid.get()));
    auto kmOC = makeKeyMap(L"KMOC", 1);
    ZEL_ASSERT_OK(fkOrders.insertKeyMap(kmOC.get()));
    ZEL_ASSERT_OK(kmOC->setPrimaryKeyAttribute(cid.get()));
    ZEL_ASSERT_OK(kmOC->setForeignKeyAttribute(ocid.get()));
    ZEL_ASSERT_OK(connection()->commit());
  }
};

// A run's standard output and error go into a pipe that the test reads
// only when it wants: a run that has more to say than the pipe holds waits
// there, past everything its list says before. (The list file itself must
// be a regular file.)
class HeldOutput {
 public:
  explicit HeldOutput(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) == 0) fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  }
  ~HeldOutput() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  bool ok() const { return fd_ >= 0; }
  // True once the pipe holds `bytes`; false when the run ended first.
  bool holds(int bytes, zeltest::RunningChild& run) {
    for (int unread = 0; unread < bytes; std::this_thread::yield()) {
      if (::ioctl(fd_, FIONREAD, &unread) != 0 || run.ended()) return false;
    }
    return true;
  }
  // Everything the run writes up to its end.
  std::string drain() {
    (void)::fcntl(fd_, F_SETFL, 0);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int fd_ = -1;
};

// Names under <BV>, each told by a warning line on the output: together
// far more than a pipe holds.
std::string manyStepNames() {
  std::string text = "<BV>\n";
  for (int i = 0; i < 300; ++i) text += "S" + std::to_string(i) + std::string(1000, 'x') + "\n";
  return text;
}

// The control-database password is taken off the argument list at start:
// what ps shows of the running export holds it nowhere. Its arguments are
// read while it waits on its full output, well after its start.
TEST_P(ExportRunTest, PasswordLeavesTheArgumentList) {
  // SQLite takes any password: one that shows if it is left there.
  const std::string password = db().password().empty() ? "Sqlite-Pw9" : db().password();
  const std::string list = work("probe") + "/waiting.lst";
  writeText(list, manyStepNames());
  const std::string outputPipe = work("probe") + "/output";
  HeldOutput output(outputPipe);
  ASSERT_TRUE(output.ok());
  rttest::InstallationEnv env(db());
  zeltest::RunningChild run(
      {exportProgram(), list, db().dsn(), db().user(), password, "prefix=" + db().prefix()}, {},
      outputPipe);
  ASSERT_TRUE(output.holds(32 * 1024, run)) << output.drain();
  std::ifstream in("/proc/" + std::to_string(run.pid()) + "/cmdline", std::ios::binary);
  const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  (void)output.drain();
  (void)run.wait();
  EXPECT_NE(cmdline.find(list), std::string::npos) << cmdline;
  EXPECT_NE(cmdline.find('\0' + std::string(password.size(), 'x') + '\0'), std::string::npos)
      << cmdline;
  EXPECT_EQ(cmdline.find(password), std::string::npos) << cmdline;
}

// The list file comes from Windows (CR LF): each name is found without its
// CR. The tag file lands in the list file's folder, though a folder above
// holds a point. Exported and imported into an empty control database, the
// database gives the source's rows there (a group's link to it and a
// column's scale among them); exported from there, the same tag file.
TEST_P(ExportRunTest, DatabaseRoundTripsThroughImport) {
  makeWarehouse();
  if (HasFatalFailure()) return;
  {
    InformationResource wh;
    ZEL_ASSERT_OK(wh.retrieve(L"WH"));
    auto readers = makeGroup(L"READERS");
    ZEL_ASSERT_OK(readers->addSourceIR(&wh));
    auto amounts = makeTable(wh, L"S", L"AMOUNTS");
    auto amount = makeColumn(*amounts, L"AMOUNT", 1);
    amount->setPrecDigits(9);
    amount->setScale(2);
    ZEL_ASSERT_OK(amount->update());
    ZEL_ASSERT_OK(connection()->commit());
  }
  const rttest::DbRows source = rttest::readRows(*connection(), db().prefix());
  ZEL_ASSERT_OK(connection()->commit());
  const std::string list = "<IR>\r\nWH\r\n\r\n<UDP>\r\n";
  const std::string first = work("one.dir") + "/EXPORT";
  writeText(first, list);
  std::string out;
  ASSERT_EQ(exportFrom(db(), first, {"feedback=" + first + ".fb"}, out), 0) << out;
  EXPECT_TRUE(has(out, kSuccess)) << out;
  const std::string tag1 = first + ".tag";
  ASSERT_TRUE(std::filesystem::exists(tag1)) << out;
  EXPECT_EQ(tagtest::readFile(first + ".fb"),
            ":FILE." + tag1 + "\n:LOG." + tag1 + "\n:RC.0/0\n");
  const std::string text1 = tagtest::readFile(tag1);
  EXPECT_TRUE(has(text1, ":COMMENT. End of Tag file: " + tag1)) << text1;
  EXPECT_EQ(exptest::countOf(exptest::readBlocks(tag1), "ZELFKEY"), 2u) << text1;

  zeltest::ControlDatabase empty(engine(), "ZEL");
  empty.installation().writeFile("bin/prvoxolv.str", messageFile());
  ASSERT_EQ(importInto(empty, tag1, work("logs"), out), 0)
      << out << tagtest::readFile(work("logs") + "/EXPORT.log");
  EXPECT_EQ(rttest::rowDifference(source, rttest::rowsOf(empty)), "");

  const std::string second = work("two") + "/EXPORT.LST";
  writeText(second, list);
  ASSERT_EQ(exportFrom(empty, second, {}, out), 0) << out;
  const std::string text2 = tagtest::readFile(work("two") + "/EXPORT.tag");
  EXPECT_EQ(rttest::orderedTag(text1), rttest::orderedTag(text2));
  EXPECT_FALSE(std::filesystem::exists(work("two") + "/EXPORT.fb"));
}

// A failure after objects were written: standard output and the feedback
// file report it, the exit status is not 0, and the tag file holds no
// object and no trailer; the import refuses it and commits nothing.
TEST_P(ExportRunTest, FailedExportLeavesNoImportableTagFile) {
  makeWarehouse();
  if (HasFatalFailure()) return;
  const std::string list = work("fail") + "/EXPORT.LST";
  // A blank at the end of the name shows in the message.
  writeText(list, "<IR>\nWH\nNOSUCH \n");
  std::string out;
  const int status = exportFrom(db(), list, {"feedback=" + list + ".fb"}, out);
  EXPECT_EQ(status, program_exit_status(3142)) << out;
  // The console says it in the list's words, the method only the tag
  // file's report keeps.
  EXPECT_TRUE(has(out, "The run failed: The DATABASE object \"NOSUCH \" was not found.")) << out;
  EXPECT_FALSE(has(out, "Failing method: ")) << out;
  EXPECT_FALSE(has(out, "InformationResource")) << out;
  EXPECT_TRUE(has(out, "Message number/native code: 3142/")) << out;
  EXPECT_TRUE(has(out, kFailure)) << out;

  const std::string tag = work("fail") + "/EXPORT.tag";
  const std::vector<std::string> fb = linesOf(tagtest::readFile(list + ".fb"));
  ASSERT_EQ(fb.size(), 4u);
  EXPECT_EQ(fb[0], ":FILE." + tag);
  EXPECT_EQ(fb[1], ":LOG." + tag);
  EXPECT_EQ(fb[2].rfind(":RC.3142/", 0), 0u) << fb[2];
  EXPECT_EQ(fb[3].rfind(":MESSAGE.", 0), 0u) << fb[3];

  const std::string text = tagtest::readFile(tag);
  EXPECT_FALSE(has(text, "OBJINST")) << text;
  EXPECT_FALSE(has(text, "End of Tag file")) << text;
  EXPECT_TRUE(has(text, ":COMMENT. Message number/native code: 3142/")) << text;
  EXPECT_TRUE(has(text, ":COMMENT. Failing method: ")) << text;

  zeltest::ControlDatabase empty(engine(), "ZEL");
  empty.installation().writeFile("bin/prvoxolv.str", messageFile());
  EXPECT_NE(importInto(empty, tag, work("logs"), out), 0) << out;
  const std::string log = tagtest::readFile(work("logs") + "/EXPORT.log");
  EXPECT_FALSE(has(log, "commited to this point")) << log;
}

// A column map's correlation is written with its step: one of a step of
// another process brings that step before the map's link. One of no step
// cannot be written: the run ends with 13290, naming the correlation and
// the relation, and leaves no tag file to import.
TEST_P(ExportRunTest, RelationToWhatTheFileLacksEndsTheRun) {
  Subject subject;
  ASSERT_TRUE(subject.setName(L"SUBJ").ok());
  ZEL_ASSERT_OK(subject.create(1));
  auto ir = makeIR(L"WH", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT, 1);
  auto table = makeTable(*ir, L"S", L"T");
  auto column = makeColumn(*table, L"C", 1);
  std::vector<std::unique_ptr<BusinessView>> steps;
  for (const wchar_t* name : {L"PA", L"PB"}) {
    Process p;
    ASSERT_TRUE(p.setName(name).ok());
    ZEL_ASSERT_OK(p.create(1));
    ZEL_ASSERT_OK(subject.addProcess(&p));
    auto step = std::make_unique<BusinessView>();
    ASSERT_TRUE(step->setName(name + std::wstring(L"_STEP")).ok());
    ZEL_ASSERT_OK(step->create(1));
    ZEL_ASSERT_OK(p.addBusinessView(step.get()));
    steps.push_back(std::move(step));
  }
  DRCorrelation correlation;
  ASSERT_TRUE(correlation.setName(L"C2").ok());
  ZEL_ASSERT_OK(correlation.setCorrelationName(L"C2"));
  ZEL_ASSERT_OK(correlation.create(1));
  ZEL_ASSERT_OK(correlation.setBusinessViewRel(steps[1].get()));
  Map map;
  ASSERT_TRUE(map.setName(L"M").ok());
  map.setSeqNo(1);
  map.setTypeOfMap(Map::Literal);
  ZEL_ASSERT_OK(steps[0]->createMap(&map));
  ZEL_ASSERT_OK(map.setOutputAttribute(column.get()));
  DIRId correlationId = correlation.getId();
  ZEL_ASSERT_OK(map.setCorrelationName(correlationId));
  ZEL_ASSERT_OK(connection()->commit());

  const std::string list = work("lacks") + "/EXPORT.LST";
  writeText(list, "<PROC>\nPA\n");
  std::string out;
  ASSERT_EQ(exportFrom(db(), list, {}, out), 0) << out;
  const auto blocks = exptest::readBlocks(work("lacks") + "/EXPORT.tag");
  const auto at = [&](const std::string& what, const std::string& name) {
    return std::find_if(blocks.begin(), blocks.end(), [&](const exptest::Block& b) {
      return b.what == what && b.value("NAME") == name;
    });
  };
  const auto link = std::find_if(blocks.begin(), blocks.end(), [](const exptest::Block& b) {
    return b.what == "ZELBVMAP>CORRELNM LINK";
  });
  ASSERT_NE(link, blocks.end());
  EXPECT_LT(at("ZELSAVU", "PB_STEP"), link);
  EXPECT_LT(at("CORRELNM", "C2"), link);
  zeltest::ControlDatabase empty(engine(), "ZEL");
  empty.installation().writeFile("bin/prvoxolv.str", messageFile());
  EXPECT_EQ(importInto(empty, work("lacks") + "/EXPORT.tag", work("logs"), out), 0) << out;

  // Of no step, the correlation cannot be written.
  DRCorrelation loose;
  ASSERT_TRUE(loose.setName(L"C3").ok());
  ZEL_ASSERT_OK(loose.setCorrelationName(L"C3"));
  ZEL_ASSERT_OK(loose.create(1));
  DIRId looseId = loose.getId();
  ZEL_ASSERT_OK(map.setCorrelationName(looseId));
  ZEL_ASSERT_OK(connection()->commit());
  EXPECT_EQ(exportFrom(db(), list, {"feedback=" + list + ".fb"}, out),
            program_exit_status(13290))
      << out;
  const std::string key = "KEYID(" + kx::toUtf8(looseId.toString()) + ")";
  EXPECT_TRUE(has(out, "The relation ZELBVMAP to CORRELNM names the CORRELNM object " + key))
      << out;
  EXPECT_EQ(linesOf(tagtest::readFile(list + ".fb")).at(2).rfind(":RC.13290/", 0), 0u);
  EXPECT_FALSE(has(tagtest::readFile(work("lacks") + "/EXPORT.tag"), "OBJINST"));
}

// A message text file without the success text: a good run prints the
// reader's retrieve-failure text in its place and still exits 0.
TEST_P(ExportRunTest, SuccessTextMissingFromTheMessageFile) {
  std::string text = messageFile();
  const std::string block = "ZEL2EXP2_STR2\nThe tag file was written.\n";
  const size_t at = text.find(block);
  ASSERT_NE(at, std::string::npos);
  db().installation().writeFile("bin/prvoxolv.str", text.erase(at, block.size()));
  auto group = makeProgramGroup(L"GRP");
  ZEL_ASSERT_OK(connection()->commit());
  const std::string list = work("texts") + "/EXPORT.LST";
  writeText(list, "<UDP>\nGRP\n");
  std::string out;
  EXPECT_EQ(exportFrom(db(), list, {}, out), 0) << out;
  EXPECT_TRUE(has(out, "Cannot retrieve string from the message file.")) << out;
  EXPECT_FALSE(has(out, kSuccess)) << out;
}

// A list that breaks off (its table is gone) has left objects out: the run
// fails with it rather than writing a tag file without them. The programs
// of a group, the parameters of a program, the key maps of a key and the
// user functions of a security group.
TEST_P(ExportRunTest, ListThatBreaksOffFailsTheRun) {
  auto group = makeProgramGroup(L"GRP");
  auto program = makeProgram(L"PROG", *group);
  makeParm(*program, L"P1", 1, L"1", ProgParm::NUMERIC);
  auto keyed = makeIR(L"KEYED", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto t = makeTable(*keyed, L"S", L"T");
  auto c = makeColumn(*t, L"C", 1);
  PrimaryKey pk;
  auto km = makePrimaryKey(*t, pk, L"PK", L"KM", *c);
  auto guarded = makeIR(L"GUARDED", IR_DBTYPE_RYX_FAMILY, IR_SDBTYPE_NT);
  auto readers = makeGroup(L"READERS");
  ZEL_ASSERT_OK(readers->addSourceIR(guarded.get()));
  UserFunction operations;
  ZEL_ASSERT_OK(operations.retrieve(L"UFOperations"));
  ZEL_ASSERT_OK(readers->addUserFunction(&operations));
  ZEL_ASSERT_OK(connection()->commit());
  // Each table goes in turn; each list reaches only the tables gone so far
  // through the one it is about.
  const std::vector<std::pair<const wchar_t*, const char*>> cases = {
      {L"KeyMap", "<IR>\nKEYED\n"},
      {L"UserFunction", "<IR>\nGUARDED\n"},
      {L"ProgParm", "<UDP>\nGRP\n"},
      {L"ProgFunc2", "<UDP>\nGRP\n"},
  };
  for (const auto& [dropped, names] : cases) {
    SCOPED_TRACE(kx::toUtf8(dropped));
    ZEL_ASSERT_OK(exec(L"DROP TABLE " + table(dropped)));
    ZEL_ASSERT_OK(connection()->commit());
    const std::string list = work("broken") + "/EXPORT.LST";
    writeText(list, names);
    std::string out;
    EXPECT_NE(exportFrom(db(), list, {}, out), 0) << out;
    EXPECT_TRUE(has(out, kFailure)) << out;
    const std::string text = tagtest::readFile(work("broken") + "/EXPORT.tag");
    EXPECT_FALSE(has(text, "End of Tag file")) << text;
  }
}

// Two objects of each section named in one list: each block carries the
// descriptions of its own object, not those of the name before it.
TEST_P(ExportRunTest, EachNamedObjectKeepsItsOwnDescriptions) {
  Subject subject;
  ASSERT_TRUE(subject.setName(L"SUBJ").ok());
  ZEL_ASSERT_OK(subject.create(1));
  const auto describe = [](DIRBase& obj, const KXSTRING& name) {
    obj.longDescription.setValue(L"all about " + name);
  };
  for (const wchar_t* name : {L"DA", L"DB"}) {
    auto ir = std::make_unique<InformationResource>();
    ASSERT_TRUE(ir->setName(name).ok());
    ASSERT_TRUE(ir->setDbName(name).ok());
    ASSERT_TRUE(ir->setDbType(IR_DBTYPE_RYX_FAMILY).ok());
    ASSERT_TRUE(ir->setSubdbType(IR_SDBTYPE_NT).ok());
    describe(*ir, name);
    ZEL_ASSERT_OK(ir->create(1));
  }
  for (const wchar_t* name : {L"PA", L"PB"}) {
    Process p;
    ASSERT_TRUE(p.setName(name).ok());
    describe(p, name);
    ZEL_ASSERT_OK(p.create(1));
    ZEL_ASSERT_OK(subject.addProcess(&p));
  }
  for (const wchar_t* name : {L"SA", L"SB"}) {
    StarSchema star;
    ASSERT_TRUE(star.setName(name).ok());
    describe(star, name);
    ZEL_ASSERT_OK(star.create(1));
  }
  for (const wchar_t* name : {L"GA", L"GB"}) {
    UDPGrouping g;
    ASSERT_TRUE(g.setName(name).ok());
    describe(g, name);
    ZEL_ASSERT_OK(g.create(1));
  }
  ZEL_ASSERT_OK(connection()->commit());

  const std::string list = work("described") + "/EXPORT.LST";
  writeText(list, "<IR>\nDA\nDB\n<PROC>\nPA\nPB\n<SCHEMA>\nSA\nSB\n<UDP>\nGA\nGB\n");
  std::string out;
  ASSERT_EQ(exportFrom(db(), list, {}, out), 0) << out;
  const auto blocks = exptest::readBlocks(work("described") + "/EXPORT.tag");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DATABASE", "DA"}, {"DATABASE", "DB"}, {"PROCESS", "PA"},  {"PROCESS", "PB"},
      {"STARSCHM", "SA"}, {"STARSCHM", "SB"}, {"ZELUDPGR", "GA"}, {"ZELUDPGR", "GB"},
  };
  for (const auto& c : cases) {
    const std::string& type = c.first;
    const std::string& name = c.second;
    const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const exptest::Block& b) {
      return b.what == type && b.value("NAME") == name;
    });
    ASSERT_NE(it, blocks.end()) << type << " " << name;
    EXPECT_EQ(it->value("LONGDESC"), "all about " + name) << type;
  }
}

// Two runs in one process share nothing: the second writes every block the
// first wrote, none of which a list kept from the first would let it write.
TEST_P(ExportRunTest, ASecondRunInTheProcessWritesTheSameBlocks) {
  makeWarehouse();
  const std::string list = work("twice") + "/EXPORT.LST";
  writeText(list, "<IR>\nWH\n");
  std::vector<std::vector<exptest::Block>> runs;
  for (int i = 0; i < 2; ++i) {
    ExportRun run(*connection());
    ZEL_ASSERT_OK(export_tagfile(run, list, L"WHCTL", L"", ExportFlags{}, ExportTexts{}));
    runs.push_back(exptest::readBlocks(export_tagfile_name(list)));
  }
  EXPECT_EQ(exptest::countOf(runs[0], "TABLES"), 3u);
  ASSERT_EQ(exptest::outline(runs[1]), exptest::outline(runs[0]));
  for (size_t i = 0; i < runs[0].size(); ++i)
    EXPECT_EQ(runs[1][i].lines, runs[0][i].lines) << i << " " << runs[0][i].what;
}

// List files: what each gives on standard output, as exit status, and as
// tag file.
// A list line is kept to 4096 bytes: a name under <BV> is passed over with
// a warning that shows it so far.
const std::string kLongNameList = "<BV>\n" + std::string(200000, 'A') + "\n<IR>\nNOSUCH\n";
const std::string kLongNameShown =
    "*** Warning: ignoring step (<BV>): " + std::string(4096, 'A') + "\n";

TEST_P(ExportRunTest, ListFiles) {
  struct Case {
    const char* name;
    const char* content;  // null: no list file
    int number;           // the run's message number
    const char* output;
    bool tagFile;
  };
  const std::vector<Case> cases = {
      {"missing", nullptr, 13101, "missing.lst cannot be opened. (No such file or directory)",
       false},
      {"empty", "", 13102, "13102", true},
      // Steps are exported with their process only: their names are
      // passed over, and a list that names nothing else is refused.
      {"steps", "<BV>\nS1\nS2\n", 13113,
       "*** Warning: ignoring step (<BV>): S1\n*** Warning: ignoring step (<BV>): S2\n",
       true},
      {"nothing", "ORPHAN\n<UDP>\n\n<IR>\n", 13113, "13113/", true},
      // The mark of a UTF-8 file before the first section line.
      {"marked", "\xEF\xBB\xBF<IR>\nNOSUCH\n", 3142, "3142/", true},
      {"process", "<PROC>\nP1\n", 3142, "3142/", true},
      {"schema", "<SCHEMA>\nX\n", 3142, "3142/", true},
      // A name before any section is ignored; one with a blank is not found.
      {"names", "ORPHAN\n<IR>\nWH \n", 3142, "3142/", true},
      // The last name needs no line end: it is looked for all the same.
      {"unended", "<IR>\nNOSUCH", 3142, "3142/", true},
      // Section lines are read without regard to case.
      {"lower", "<proc>\nP1\n", 3142, "3142/", true},
      // Names under a line that looks like a section line but is none are
      // passed over with a warning, not taken for the section before it.
      {"unknown", "<PROC>\n<PRC>\nP1\n", 13113,
       "*** Warning: <PRC> is no section line (<IR>, <PROC>, <SCHEMA>, <UDP>, <BV>)\n"
       "*** Warning: ignoring name under an unknown section: P1\n",
       true},
      // A name longer than any object's is read only in part: not found, as
      // ever; the lines after it are read on.
      {"long", kLongNameList.c_str(), 3142, kLongNameShown.c_str(), true},
  };
  for (const Case& c : cases) {
    const std::string list = work("lists") + "/" + c.name + ".lst";
    if (c.content != nullptr) writeText(list, c.content);
    std::string out;
    EXPECT_EQ(exportFrom(db(), list, {"feedback=" + list + ".fb"}, out),
              program_exit_status(c.number))
        << c.name << ": " << out;
    EXPECT_TRUE(has(out, c.output)) << c.name << ": " << out;
    const std::string tag = work("lists") + "/" + c.name + ".tag";
    EXPECT_EQ(std::filesystem::exists(tag), c.tagFile) << c.name;
    const std::vector<std::string> fb = linesOf(tagtest::readFile(list + ".fb"));
    ASSERT_GE(fb.size(), 3u) << c.name;
    EXPECT_EQ(fb[0], ":FILE." + (c.tagFile ? tag : list)) << c.name;
    EXPECT_EQ(fb[2].rfind(":RC." + std::to_string(c.number) + "/", 0), 0u) << c.name;
    if (c.number == 0) {
      const std::string text = tagtest::readFile(tag);
      EXPECT_TRUE(has(text, ":COMMENT. Exporting Foreign Keys\n")) << text;
      EXPECT_TRUE(has(text, "End of Tag file")) << text;
    }
  }
}

// A list file that is no regular file is refused before anything is
// read from it: a FIFO without a writer would hold the run for ever, and
// a socket (as a device) gives no file to read. (A run that waits all the
// same is ended after five minutes, and the case fails.)
TEST_P(ExportRunTest, ListFileThatIsNoRegularFileIsRefused) {
  const std::string fifo = work("lists") + "/fifo.lst";
  const std::string socket = work("lists") + "/socket.lst";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(zeltest::makeSocketFile(socket)) << socket;
  zeltest::ChildConditions bounded;
  bounded.timeLimit = 300;
  for (const auto& [list, why] : {std::pair<std::string, std::string>{fifo, "it is a FIFO"},
                                  {socket, "No such device or address"}}) {
    std::string out;
    const rttest::InstallationEnv env(db());
    EXPECT_EQ(zeltest::runUnder(bounded,
                                {exportProgram(), list, db().dsn(), db().user(), db().password(),
                                 "feedback=" + list + ".fb"},
                                {}, out),
              program_exit_status(13101))
        << out;
    EXPECT_TRUE(has(out, "cannot be opened. (" + why + ")")) << out;
    const std::vector<std::string> fb = linesOf(tagtest::readFile(list + ".fb"));
    ASSERT_GE(fb.size(), 3u) << list;
    EXPECT_EQ(fb[2].rfind(":RC.13101/", 0), 0u) << fb[2];
  }
}

// A list whose names are partly passed over (a misspelt section line beside
// a good one) is exported, and the warning reaches the feedback file as the
// import's do: its number in :RC., its text in :MESSAGE., exit status 0.
TEST_P(ExportRunTest, WarningsOfTheListReachTheFeedbackFile) {
  makeWarehouse();
  if (HasFatalFailure()) return;
  const std::string list = work("warned") + "/EXPORT.LST";
  writeText(list, "<IRX>\nOTHER\n<IR>\nWH\n<BV>\nS1\n");
  std::string out;
  EXPECT_EQ(exportFrom(db(), list, {"feedback=" + list + ".fb"}, out), 0) << out;
  EXPECT_TRUE(has(out, "*** Warning: <IRX> is no section line")) << out;
  EXPECT_TRUE(has(out, "*** Warning: ignoring name under an unknown section: OTHER\n")) << out;
  const std::vector<std::string> fb = linesOf(tagtest::readFile(list + ".fb"));
  ASSERT_EQ(fb.size(), 4u);
  EXPECT_EQ(fb[2], ":RC.13118/0");
  EXPECT_EQ(fb[3], ":MESSAGE.ignoring step (<BV>): S1");
  EXPECT_TRUE(has(tagtest::readFile(export_tagfile_name(list)), "End of Tag file"));
}

// What the list gives is written so that the import reads it back: an
// entry with a NUL byte (which would name what stands before it) is
// refused with its line; a list in a folder whose name holds a line break
// or another control character gives a header and trailer of one line
// each, and the file imports.
TEST_P(ExportRunTest, ListEntriesAndFoldersTheImportReadsBack) {
  makeWarehouse();
  if (HasFatalFailure()) return;
  // Blank lines count as lines of the list.
  const struct {
    std::string text;
    const char* said;
  } nuls[] = {{std::string("<UDP>\n<IR>\nWH\0X\n", 16), "Line 3 of the list file"},
              {std::string("\n<UDP>\n\n<IR>\n\nWH\0X\n", 19), "Line 6 of the list file"}};
  std::string out;
  for (const auto& c : nuls) {
    SCOPED_TRACE(c.said);
    const std::string nul = work("nul") + "/EXPORT.LST";
    writeText(nul, c.text);
    EXPECT_EQ(exportFrom(db(), nul, {"feedback=" + nul + ".fb"}, out),
              program_exit_status(13119))
        << out;
    EXPECT_TRUE(has(out, std::string(c.said) + " holds a NUL byte")) << out;
    EXPECT_EQ(tagtest::readFile(export_tagfile_name(nul)).find('\0'), std::string::npos);
  }

  for (const char* folder : {"line\nbreak", "carriage\rreturn", "tab\tand\x01"}) {
    SCOPED_TRACE(folder);
    const std::string list = work(folder) + "/EXPORT.LST";
    writeText(list, "<IR>\nWH\n");
    ASSERT_EQ(exportFrom(db(), list, {}, out), 0) << out;
    const std::string tag = export_tagfile_name(list);
    const std::string text = tagtest::readFile(tag);
    EXPECT_TRUE(has(text, ":COMMENT. End of Tag file: ")) << text;
    for (const std::string& l : linesOf(text)) EXPECT_EQ(l.rfind("\\", 0), std::string::npos) << l;
    zeltest::ControlDatabase empty(engine(), "ZEL");
    empty.installation().writeFile("bin/prvoxolv.str", messageFile());
    EXPECT_EQ(rttest::importInto(empty, tag, work("logs"), out), 0)
        << out << tagtest::readFile(work("logs") + "/EXPORT.log");
  }
}

// An export stopped (Ctrl-C, SIGTERM, a closed terminal) or short of disk space ends as a
// failure: no success text, the feedback file says why, and no file in
// the list file's folder that the import would take: the tag file holds
// only the failure report, the run's own files are gone. Space may run
// out in the tag file or in a side file (a table's SAP parameters, larger
// than the limit that the tag file stays within). A tag file that was a
// link to a full device is simply replaced by the complete file.
TEST_P(ExportRunTest, StoppedOrFullRunsLeaveNothingToImport) {
  makeWarehouse();
  if (HasFatalFailure()) return;
  {
    InformationResource wh;
    ZEL_ASSERT_OK(wh.retrieve(L"WH"));
    DataResource sap;
    ASSERT_TRUE(sap.setSchemaName(L"S").ok());
    ASSERT_TRUE(sap.setTableName(L"SAP").ok());
    const std::string parameters(200000, 'p');
    sap.setSAPParam(static_cast<KXLONG>(parameters.size()), parameters.data());
    ZEL_ASSERT_OK(wh.createDataResource(&sap));
    ZEL_ASSERT_OK(connection()->commit());
  }
  struct Case {
    const char* name;
    zeltest::ChildConditions conditions;
    int code;
  };
  const Case cases[] = {
      {"sigterm", {-1, SIGTERM}, 13261},
      {"sigint", {-1, SIGINT}, 13261},
      {"sighup", {-1, SIGHUP}, 13261},
      {"full", {3000, 0}, 13262},
      {"fullside", {100000, 0}, 13262},
      {"link", {-1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = work(c.name);
    const std::string list = folder + "/EXPORT.LST";
    writeText(list, "<IR>\nWH\n");
    const std::string tag = folder + "/EXPORT.tag";
    // A tag file name that is a link: the run's file takes the name, what
    // the link leads to stays as it was.
    const std::string linked = work("feedback") + "/" + c.name + ".linked";
    if (c.code == 0) {
      writeText(linked, "earlier\n");
      std::filesystem::create_symlink(linked, tag);
    }
    const std::string fb = work("feedback") + "/" + c.name + ".fb";
    std::string out;
    const rttest::InstallationEnv env(db());
    const int status = zeltest::runUnder(
        c.conditions, {exportProgram(), list, db().dsn(), db().user(), db().password(), "feedback=" + fb},
        {}, out);
    EXPECT_EQ(status, program_exit_status(c.code)) << out;
    EXPECT_EQ(has(out, kSuccess), c.code == 0) << out;
    const std::vector<std::string> lines = linesOf(tagtest::readFile(fb));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind(":RC." + std::to_string(c.code) + "/", 0), 0u) << lines[2];
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.code == 0
                         ? (std::vector<std::string>{"EXPORT.1", "EXPORT.LST", "EXPORT.tag"})
                         : (std::vector<std::string>{"EXPORT.LST", "EXPORT.tag"}));
    EXPECT_FALSE(std::filesystem::is_symlink(tag));
    const std::string text = tagtest::readFile(tag);
    EXPECT_EQ(has(text, "OBJINST"), c.code == 0) << text;
    EXPECT_EQ(has(text, "End of Tag file"), c.code == 0) << text;
    EXPECT_EQ(has(text, ":RELTYPE.EXPORT(FAILED)"), c.code != 0) << text;
    if (c.code == 0) {
      EXPECT_EQ(tagtest::readFile(linked), "earlier\n");
    }
  }
}

// A console that went away (`ZEL2EXP2 ... | true`) does not end the run,
// nor does SIGHUP when the run was started with it ignored (as nohup starts
// it): the run writes its files to their end, and its exit status and
// feedback file agree.
TEST_P(ExportRunTest, ALostConsoleEndsNoExport) {
  makeWarehouse();
  if (HasFatalFailure()) return;
  zeltest::ChildConditions gone;
  gone.outputClosed = true;
  zeltest::ChildConditions nohup;
  nohup.ignoredSignal = SIGHUP;
  nohup.pendingSignal = SIGHUP;
  const struct {
    const char* name;
    zeltest::ChildConditions conditions;
  } cases[] = {{"lost", gone}, {"nohup", nohup}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list = work(c.name) + "/EXPORT.LST";
    writeText(list, "<IR>\nWH\n");
    std::string out;
    const rttest::InstallationEnv env(db());
    EXPECT_EQ(zeltest::runUnder(c.conditions,
                                {exportProgram(), list, db().dsn(), db().user(), db().password(),
                                 "feedback=" + list + ".fb"},
                                {}, out),
              0)
        << out;
    const std::vector<std::string> fb = linesOf(tagtest::readFile(list + ".fb"));
    ASSERT_GE(fb.size(), 3u);
    EXPECT_EQ(fb[2], ":RC.0/0");
    EXPECT_TRUE(has(tagtest::readFile(export_tagfile_name(list)), "End of Tag file"));
  }
}

// kill -9 at any point of a run leaves nothing that the import takes. The
// run's output goes into a pipe that the test does not read, so the run
// cannot complete; once it has done what its list says first and waits on
// the full pipe, it is killed.
TEST_P(ExportRunTest, KilledExportLeavesNothingTheImportTakes) {
  makeWarehouse();
  if (HasFatalFailure()) return;
  const std::vector<std::string> texts = {"<IR>\n", "<IR>\nWH\n", "<IR>\nWH\n<UDP>\n"};
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    const std::string folder = work("killed" + std::to_string(i));
    const std::string list = folder + "/EXPORT.LST";
    writeText(list, texts[i] + manyStepNames());
    HeldOutput output(work("killed-output") + "/" + std::to_string(i));
    ASSERT_TRUE(output.ok());
    const rttest::InstallationEnv env(db());
    zeltest::RunningChild run({exportProgram(), list, db().dsn(), db().user(), db().password()}, {},
                              work("killed-output") + "/" + std::to_string(i));
    ASSERT_TRUE(output.holds(32 * 1024, run)) << output.drain();
    ::kill(run.pid(), SIGKILL);
    EXPECT_EQ(run.wait(), 128 + SIGKILL);

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name[0] != '.') names.push_back(name);
    }
    EXPECT_EQ(names, std::vector<std::string>{"EXPORT.LST"});
    std::string out;
    EXPECT_NE(importInto(db(), folder + "/EXPORT.tag", work("logs"), out), 0) << out;
  }
}

// A feedback file that cannot be written fails the run: at the start the
// export does not begin (a folder has its name), at the end (a folder
// takes its name while the run waits on its full output, a pipe) the
// complete tag file stays but the run reports the failure and never exits
// 0.
TEST_P(ExportRunTest, AFeedbackFileThatCannotBeWrittenFailsTheRun) {
  auto group = makeProgramGroup(L"GRP");
  ZEL_ASSERT_OK(connection()->commit());
  const std::string folder = work("fbfull");
  const std::string fb = folder + "/run.fb";
  std::filesystem::create_directory(fb);
  const std::string early = folder + "/EARLY.LST";
  writeText(early, "<UDP>\n");
  std::string out;
  EXPECT_EQ(exportFrom(db(), early, {"feedback=" + fb}, out), program_exit_status(13262)) << out;
  EXPECT_TRUE(has(out, "run.fb could not be written")) << out;
  EXPECT_FALSE(std::filesystem::exists(folder + "/EARLY.tag"));

  std::filesystem::remove(fb);
  const std::string list = folder + "/LATE.LST";
  writeText(list, "<UDP>\nGRP\n" + manyStepNames());
  const std::string outputPipe = work("fbfull-output") + "/late";
  HeldOutput output(outputPipe);
  ASSERT_TRUE(output.ok());
  const rttest::InstallationEnv env(db());
  zeltest::RunningChild run(
      {exportProgram(), list, db().dsn(), db().user(), db().password(), "feedback=" + fb}, {},
      outputPipe);
  // The run waits on its full output, past its start.
  ASSERT_TRUE(output.holds(32 * 1024, run)) << output.drain();
  // The run has begun: its feedback file says it has not ended.
  EXPECT_TRUE(has(tagtest::readFile(fb), ":RC.13260/0\n"));
  std::filesystem::remove(fb);
  std::filesystem::create_directory(fb);
  const std::string printed = output.drain();
  EXPECT_EQ(run.wait(), program_exit_status(13262)) << printed;
  EXPECT_TRUE(has(printed, "run.fb could not be written")) << printed;
  EXPECT_FALSE(has(printed, kSuccess)) << printed;
  EXPECT_TRUE(has(tagtest::readFile(folder + "/LATE.tag"), "End of Tag file"));
}

// The export never writes over its list file: not as its tag file (a list
// named EXPORT.tag), not as its feedback file.
TEST_P(ExportRunTest, NeverWritesOverItsListFile) {
  const std::string folder = work("self");
  const std::string list = folder + "/EXPORT.tag";
  const std::string other = folder + "/OTHER.LST";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {list, ""},                         // the tag file's name is the list's
      {other, "feedback=" + other},       // the feedback file is the list
  };
  for (const auto& [listFile, option] : cases) {
    SCOPED_TRACE(listFile + " " + option);
    writeText(listFile, "<UDP>\n");
    std::vector<std::string> options;
    if (!option.empty()) options.push_back(option);
    std::string out;
    EXPECT_EQ(exportFrom(db(), listFile, options, out), program_exit_status(13264)) << out;
    EXPECT_TRUE(has(out, listFile)) << out;
    EXPECT_EQ(tagtest::readFile(listFile), "<UDP>\n");
  }
}

ZEL_DB_TEST_SUITE(ExportRunTest);

}  // namespace
