// The files a run leaves: feedback file writes that are checked, file
// identity, and a stop asked for by a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "runtime/BlockedThreads.h"
#include "runtime/KXResolveMessage.h"
#include "runtime/KXStop.h"
#include "support/FileSteps.h"
#include "support/TempInstallation.h"
#include "tag/tag_test_util.h"
#include "tag/RUNFILES.h"

namespace {

using tagtest::narrow;
using tagtest::ScratchDir;

// A feedback file is written whole or the writer says it was not: a full
// disk, a missing folder, a folder in its place.
TEST(FeedbackFile, WrittenWholeOrReportedAsNotWritten) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.file("folder.fb"));
  struct Case {
    std::string name;
    int error;  // 0: written
  };
  const Case cases[] = {
      {dir.file("good.fb"), 0},
      {dir.file("full.fb"), EFBIG},  // written under a file-size limit, as on a full disk
      {dir.file("no/such/folder.fb"), ENOENT},
      {dir.file("folder.fb"), EISDIR},
  };
  for (const Case& c : cases) {
    std::unique_ptr<tagtest::FileSizeLimit> full;
    if (c.error == EFBIG) full = std::make_unique<tagtest::FileSizeLimit>(4);
    const KXRC rc = write_feedback_file(kx::fromUtf8(c.name), {":FILE.a", ":RC.0/0"});
    full.reset();
    if (c.error == 0) {
      EXPECT_EQ(rc.code, 0) << c.name;
      EXPECT_EQ(tagtest::readFile(c.name), ":FILE.a\n:RC.0/0\n");
      continue;
    }
    EXPECT_EQ(rc.code, kFileNotWritten) << c.name;
    EXPECT_EQ(rc.nativeCode, c.error) << c.name;
    EXPECT_EQ(narrow(rc.tokens[0]), c.name);
    EXPECT_FALSE(rc.tokens[1].empty());
  }
  EXPECT_EQ(write_feedback_file(KXSTRING(), {":RC.0/0"}).code, 0);  // none asked for
}

// A FIFO as the feedback file: without a reader it is refused at once,
// rather than holding the run until a reader comes; with one (a program
// watching the run) it is written in place.
TEST(FeedbackFile, AFifoWithoutAReaderIsRefusedAtOnce) {
  ScratchDir dir;
  const std::string fifo = dir.file("run.fb");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  KXRC rc;
  EXPECT_TRUE(zeltest::returnsWithoutWaitingOn(
      fifo, [&] { rc = write_feedback_file(kx::fromUtf8(fifo), {":FILE.a", ":RC.0/0"}); }));
  EXPECT_EQ(rc.code, kFileNotWritten);
  EXPECT_EQ(narrow(rc.tokens[0]), fifo);
  EXPECT_EQ(narrow(rc.tokens[1]), "it is a FIFO that no program reads");

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(write_feedback_file(kx::fromUtf8(fifo), {":FILE.a", ":RC.0/0"}).code, 0);
  char text[64] = {};
  EXPECT_EQ(std::string(text, std::max<ssize_t>(0, ::read(reader, text, sizeof text))),
            ":FILE.a\n:RC.0/0\n");
  ::close(reader);
}

// A feedback file is replaced whole: a reader, also after a power loss,
// finds the earlier result or the new one, never an empty or half file.
// The new text is synced before it takes the name and the folder after; a
// name that is a link is written through it (the link stays); a write that
// fails (the file may not grow, as on a full disk) leaves the earlier text.
// The file keeps its permissions.
void writeUnderLimit(const std::string& name) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{40, 40};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
  const KXRC rc = write_feedback_file(kx::fromUtf8(name), {":FILE.a", ":RC.0/0", std::string(60, 'x')});
  std::_Exit(rc.code == kFileNotWritten ? 0 : 3);
}

TEST(FeedbackFile, ReplacedWholeAndOnDisk) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("real"));
  std::filesystem::create_symlink(dir.file("real/run.fb"), dir.file("link.fb"));
  const std::string earlier = ":FILE.a\n:RC.13260/0\n";
  struct Case {
    const char* name;
    std::string written;  // the file the text goes to
  };
  const Case cases[] = {{"run.fb", dir.file("run.fb")}, {"link.fb", dir.file("real/run.fb")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tagtest::writeFile(c.written, earlier);
    // Readable by its owner alone, which no umask gives a new file.
    const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    std::filesystem::permissions(c.written, ownerOnly);
    zeltest::FileSteps steps;
    ASSERT_EQ(write_feedback_file(kx::fromUtf8(dir.file(c.name)), {":FILE.a", ":RC.0/0"}).code, 0);
    EXPECT_EQ(tagtest::readFile(c.written), ":FILE.a\n:RC.0/0\n");
    EXPECT_EQ(std::filesystem::status(c.written).permissions(), ownerOnly) << "keeps its mode";
    EXPECT_EQ(steps.renamedTo(), std::vector<std::string>{c.written});
    EXPECT_EQ(steps.fault(), "");
    EXPECT_EQ(std::string(c.name) == "link.fb", std::filesystem::is_symlink(dir.file(c.name)));

    tagtest::writeFile(c.written, earlier);
    EXPECT_EXIT(writeUnderLimit(dir.file(c.name)), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(tagtest::readFile(c.written), earlier);
  }
  // Nothing of the writes is left beside the files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("real")), {}), 1);
}

// The run's own input is never the feedback file, by whatever name it is
// reached; the feedback file that starts a run does not read as success.
TEST(FeedbackFile, KeptFilesAreRefusedAndARunStartsAsNotEnded) {
  zeltest::TempInstallation inst;
  KXResolveMessage resolver;
  ScratchDir dir;
  tagtest::writeFile(dir.file("in.tag"), ":ACTION.OBJINST(MERGE)\n");
  std::filesystem::create_hard_link(dir.file("in.tag"), dir.file("link.tag"));
  std::filesystem::create_symlink(dir.file("in.tag"), dir.file("sym.tag"));
  const KeptFiles keep = {{dir.file("in.tag"), L"tag"}};
  for (const char* name : {"in.tag", "link.tag", "sym.tag", "./in.tag"}) {
    const std::string path = dir.file(name);
    const KXRC rc = begin_feedback_file(kx::fromUtf8(path), "in.tag", "in.log", keep, resolver);
    EXPECT_EQ(rc.code, kSameFile) << name;
    EXPECT_EQ(narrow(rc.tokens[2]), "tag");
  }
  EXPECT_EQ(tagtest::readFile(dir.file("in.tag")), ":ACTION.OBJINST(MERGE)\n");
  EXPECT_FALSE(same_file(dir.file("in.tag"), dir.file("missing")));
  // Files not made yet: one by the name it would be made under, whatever
  // the spelling, a link to its folder or a link to it.
  std::filesystem::create_directory(dir.file("sub"));
  std::filesystem::create_directory_symlink(dir.path(), dir.file("via"));
  std::filesystem::create_symlink(dir.file("new.log"), dir.file("dangling"));
  for (const char* other : {"sub/../new.log", "./new.log", "via/new.log", "dangling"})
    EXPECT_TRUE(same_file(dir.file("new.log"), dir.file(other))) << other;
  EXPECT_FALSE(same_file(dir.file("new.log"), dir.file("sub/new.log")));
  EXPECT_FALSE(same_file(dir.file("new.log"), dir.file("nofolder/new.log")));

  tagtest::writeFile(dir.file("run.fb"), ":FILE.in.tag\n:LOG.in.log\n:RC.0/0\n");
  EXPECT_EQ(begin_feedback_file(kx::fromUtf8(dir.file("run.fb")), "in.tag", "in.log", keep,
                                resolver)
                .code,
            0);
  const auto lines = tagtest::lines(tagtest::readFile(dir.file("run.fb")));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], ":RC.13260/0");
  EXPECT_EQ(lines[3].rfind(":MESSAGE.The run has not ended", 0), 0u) << lines[3];
}

// The handler only notes the signal; a run asks for it at its own points.
// A closed terminal (SIGHUP) stops a run as SIGTERM does; SIGPIPE is
// ignored.
// A second signal of the kind ends the process; a signal ignored when the
// program started (a background job) stays ignored. In a child process,
// so that this process keeps its own handling.
void stopBySignal(int signal, bool ignoredAtStart) {
  std::signal(signal, ignoredAtStart ? SIG_IGN : SIG_DFL);
  kx::outliveTheConsole();
  kx::catchStopSignals();
  if (stop_requested(L"T", L"m").code != 0) std::_Exit(2);
  std::raise(signal);
  const KXRC rc = stop_requested(L"T", L"m");
  if (ignoredAtStart) std::_Exit(rc.code == 0 ? 0 : 6);
  if (rc.code != kRunStopped || rc.nativeCode != signal) std::_Exit(3);
  const char* named = signal == SIGINT ? "Ctrl-C" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
  if (narrow(rc.tokens[0]).find(named) == std::string::npos) std::_Exit(4);
  // A console that went away: the write fails, the run goes on.
  std::raise(SIGPIPE);
  std::raise(signal);
  std::_Exit(5);
}

TEST(StopSignal, NotedOnceThenTheDefault) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(stopBySignal(signal, false), ::testing::KilledBySignal(signal), "") << signal;
    EXPECT_EXIT(stopBySignal(signal, true), ::testing::ExitedWithCode(0), "") << signal;
  }
}

}  // namespace
