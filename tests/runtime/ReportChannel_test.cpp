// The benchmark's measured runs report only on the pipe their parent names:
// a descriptor that is not named, not open or not a pipe (a database file
// the child inherited) is refused.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ReportChannel.h"

namespace {

int channelOf(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return bench::childReportChannel(static_cast<int>(argv.size()), argv.data(), 3);
}

TEST(BenchReportChannel, OnlyANamedPipe) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string pipeFd = std::to_string(pipeFds[1]);
  const std::string fileFd = std::to_string(::fileno(file));
  const std::vector<std::string> run = {"zelbench", "--child", "dump", "--tables", "3"};
  struct Case {
    std::vector<std::string> more;
    int channel;
  };
  const std::vector<Case> cases = {
      {{}, -1},                           // not named: descriptor 3 is not taken for granted
      {{"--report-fd", fileFd}, -1},      // a file (a control database, say)
      {{"--report-fd", "1"}, -1},         // standard output
      {{"--report-fd", "x3"}, -1},
      {{"--report-fd", "1000"}, -1},      // not open
      {{"--report-fd", pipeFd}, pipeFds[1]},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = run;
    args.insert(args.end(), c.more.begin(), c.more.end());
    EXPECT_EQ(channelOf(args), c.channel) << (c.more.empty() ? "none" : c.more.back());
  }
  std::fclose(file);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

}  // namespace
