#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/KXPosixProcess.h"
#include "runtime/KXabsFactory.h"

extern char** environ;

namespace {

std::unique_ptr<KXabsProcess> makeProcess(const KXSTRING& name, const KXSTRING& directory,
                                          const KXSTRING& parameters) {
  return std::unique_ptr<KXabsProcess>(
      KXabsFactory::getInstance()->CreateProcess(name, directory, parameters, 0));
}

pid_t pidOf(KXabsProcess& process) { return dynamic_cast<KXPosixProcess&>(process).processHandle; }

// Runs a command directly (no shell), feeding `input` to it; its exit status.
int run(std::vector<std::string> args, const std::string& input = {}) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return -1;
  }
  if (!input.empty() && ::write(fds[1], input.data(), input.size()) < 0) rc = -1;
  ::close(fds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return rc == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "Uid:" or "Gid:" of a process: real, effective, saved, file-system ids.
std::string idLine(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, key.size(), key) == 0) return line;
  return {};
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// Test users are named kUserPrefix and the id of the test process, so that
// a user left behind by a run that crashed is known for what it is.
const std::string kUserPrefix = "zeltst_";

bool processAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Removes every user left behind by an earlier run: those named with our
// prefix whose process is gone. A running test's user is left alone.
void removeLeftoverUsers() {
  std::vector<std::string> leftovers;
  std::ifstream in("/etc/passwd");
  std::string line;
  while (std::getline(in, line)) {
    const std::string name = line.substr(0, line.find(':'));
    if (name.compare(0, kUserPrefix.size(), kUserPrefix) != 0) continue;
    const std::string digits = name.substr(kUserPrefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    if (pid != ::getpid() && processAlive(pid)) continue;
    leftovers.push_back(name);
  }
  for (const std::string& name : leftovers) run({"userdel", "-r", name});
}

// A user of our own for the test, removed afterwards.
class ThrowawayUser {
 public:
  ThrowawayUser()
      : name_(kUserPrefix + std::to_string(::getpid())), password_("Pw-" + name_ + "!x") {
    removeLeftoverUsers();
    ok_ = ::getpwnam(name_.c_str()) == nullptr &&
          run({"useradd", "-M", "-U", "-s", "/usr/sbin/nologin", name_}) == 0 &&
          run({"chpasswd"}, name_ + ":" + password_ + "\n") == 0;
    struct passwd* pw = ok_ ? ::getpwnam(name_.c_str()) : nullptr;
    if (pw) {
      uid_ = pw->pw_uid;
      gid_ = pw->pw_gid;
    } else {
      ok_ = false;
    }
  }
  ~ThrowawayUser() { run({"userdel", "-r", name_}); }
  bool ok() const { return ok_; }
  const std::string& rawName() const { return name_; }
  KXSTRING name() const { return kx::fromUtf8(name_); }
  KXSTRING password() const { return kx::fromUtf8(password_); }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

 private:
  std::string name_, password_;
  bool ok_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

std::string ids(unsigned id) {
  std::ostringstream out;
  out << id << '\t' << id << '\t' << id << '\t' << id;
  return out.str();
}

}  // namespace

TEST(KXPosixProcess, CommandLineJoinsDirectoryNameAndParameters) {
  struct Case {
    const wchar_t *directory, *name, *parameters, *expected;
  } cases[] = {{L"/opt/tools", L"run", L"-a", L"/opt/tools/run -a"},
               {L"/opt/tools/", L"run", L"-a", L"/opt/tools/run -a"},
               {L"", L"run", L"-a", L"run -a"},
               {L"/opt/tools", L"run", L"", L"/opt/tools/run "}};
  for (const auto& c : cases) {
    KXPosixProcess process(c.name, c.directory, c.parameters, 0);
    EXPECT_EQ(process.MakeCommandLine(), c.expected);
  }
}

TEST(KXPosixProcess, ParametersAndUsersAreSplit) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(KXPosixProcess::splitParameters(L""), Args{});
  EXPECT_EQ(KXPosixProcess::splitParameters(L"  -a  b\tc "), (Args{"-a", "b", "c"}));
  EXPECT_EQ(KXPosixProcess::splitParameters(L"\"two words\" x\"y z\" \"\""),
            (Args{"two words", "xy z", ""}));
  EXPECT_EQ(KXPosixProcess::splitParameters(L"say \\\"hi\\\" ;rm -rf"),
            (Args{"say", "\"hi\"", ";rm", "-rf"}));

  struct Case {
    const wchar_t *account, *domain, *user;
  } cases[] = {{L"DOM\\jo", L"DOM", L"jo"}, {L"\\jo", L"", L"jo"}, {L"jo", L"", L"jo"}};
  for (const auto& c : cases) {
    KXSTRING domain = L"x", user = L"x";
    KXPosixProcess::splitUser(c.account, domain, user);
    EXPECT_EQ(domain, c.domain);
    EXPECT_EQ(user, c.user);
  }
}

// "/bin/sleep 300" below is only a program that lives until it is
// terminated; no test waits for it.
TEST(KXPosixProcess, StartedAndTerminated) {
  auto process = makeProcess(L"sleep", L"/bin", L"300");
  EXPECT_EQ(process->TerminateProcess().code, 9005);
  ASSERT_TRUE(process->StartProcess().ok());
  EXPECT_EQ(process->active, 1);
  const pid_t pid = pidOf(*process);
  ASSERT_GT(pid, 0);
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  EXPECT_EQ(args, std::string("/bin/sleep\0" "300\0", 15));

  KXRC second = process->StartProcess();
  EXPECT_EQ(second.code, 9004);
  EXPECT_EQ(second.nativeKind, 3);
  EXPECT_EQ(second.method, L"KXPosixProcess::StartProcess");
  EXPECT_EQ(pidOf(*process), pid);

  ASSERT_TRUE(process->TerminateProcess().ok());
  EXPECT_EQ(process->active, 0);
  EXPECT_EQ(pidOf(*process), 0);
  EXPECT_FALSE(alive(pid));
  KXRC again = process->TerminateProcess();
  EXPECT_EQ(again.code, 9005);
  EXPECT_EQ(again.nativeKind, 3);
  EXPECT_EQ(again.method, L"KXPosixProcess::TerminateProcess");

  // The name alone is looked up in PATH; a process with a console of its
  // own leads a session of its own.
  std::unique_ptr<KXabsProcess> own(
      KXabsFactory::getInstance()->CreateProcess(L"sleep", L"", L"300", 1));
  ASSERT_TRUE(own->StartProcess().ok());
  EXPECT_EQ(::getsid(pidOf(*own)), pidOf(*own));
  EXPECT_NE(::getsid(0), pidOf(*own));
  EXPECT_TRUE(own->TerminateProcess().ok());
}

TEST(KXPosixProcess, ProgramInheritsNoOpenFiles) {
  // An open file of ours without close-on-exec must not reach the program.
  // It is told by its name, not its number: the starting program opens
  // files of its own (its locale), which may take any low number.
  const int fd = ::memfd_create("zel-inherit-probe", 0);
  ASSERT_GE(fd, 3);
  auto process = makeProcess(L"sleep", L"/bin", L"300");
  ASSERT_TRUE(process->StartProcess().ok());
  const std::string fdDir = "/proc/" + std::to_string(pidOf(*process)) + "/fd";
  EXPECT_EQ(::access((fdDir + "/0").c_str(), F_OK), 0);
  for (const auto& entry : std::filesystem::directory_iterator(fdDir)) {
    std::error_code gone;  // a file the program closes meanwhile
    const auto target = std::filesystem::read_symlink(entry.path(), gone);
    EXPECT_EQ(target.string().find("zel-inherit-probe"), std::string::npos) << entry.path();
  }
  EXPECT_TRUE(process->TerminateProcess().ok());
  ::close(fd);
}

TEST(KXPosixProcess, MissingProgramFailsWithItsError) {
  auto process = makeProcess(L"no-such-program-zel", L"/nonexistent", L"");
  KXRC rc = process->StartProcess();
  EXPECT_EQ(rc.code, 9002);
  EXPECT_EQ(rc.nativeCode, ENOENT);
  EXPECT_EQ(rc.nativeKind, 0);
  EXPECT_EQ(rc.method, L"KXPosixProcess::StartProcess");
  EXPECT_EQ(process->active, 0);

  KXRC asUser = process->StartProcess(L"", L"");
  EXPECT_EQ(asUser.code, 9002);
  EXPECT_EQ(asUser.nativeCode, ENOENT);
  EXPECT_EQ(asUser.context, L"CreateProcessAsUser()\nProcess inactive ???");
}

TEST(KXPosixProcess, StartedAsAnotherUserWithRightAndWrongPassword) {
  ASSERT_EQ(::geteuid(), 0u)
      << "starting a process as another user needs root: run the tests as root";
  ThrowawayUser user;
  ASSERT_TRUE(user.ok()) << "could not create a test user with useradd and chpasswd";

  auto process = makeProcess(L"sleep", L"/bin", L"300");
  // PAM's pause after a rejected password only counts here.
  static int failDelays;
  failDelays = 0;
  dynamic_cast<KXPosixProcess&>(*process).failDelay = [](int, unsigned, void*) { ++failDelays; };
  KXRC wrong = process->StartProcess(user.name(), L"not the password");
  EXPECT_GE(failDelays, 1);
  EXPECT_EQ(wrong.code, 9002);
  EXPECT_EQ(wrong.nativeCode, EACCES);
  EXPECT_EQ(wrong.nativeKind, 0);
  EXPECT_EQ(wrong.method, L"KXPosixProcess::StartProcess");
  EXPECT_EQ(wrong.context, L"GetLogonToken()\nProcess inactive ???");
  EXPECT_EQ(process->active, 0);

  KXRC unknown = process->StartProcess(L"zel-no-such-user", user.password());
  EXPECT_EQ(unknown.code, 9002);
  EXPECT_EQ(process->active, 0);

  // The domain part of an account is not used here.
  KXRC right = process->StartProcess(L"DOM\\" + user.name(), user.password());
  ASSERT_TRUE(right.ok()) << kx::toUtf8(right.context);
  EXPECT_EQ(right.context, L"Process active!!!\nLogonAsInteractive");
  const pid_t pid = pidOf(*process);
  EXPECT_EQ(idLine(pid, "Uid:"), "Uid:\t" + ids(user.uid()));
  EXPECT_EQ(idLine(pid, "Gid:"), "Gid:\t" + ids(user.gid()));

  KXRC second = process->StartProcess(user.name(), user.password());
  EXPECT_EQ(second.code, 9004);
  EXPECT_EQ(second.nativeKind, 0);
  EXPECT_EQ(second.context, L"Process active!!!\nLogonAsInteractive");
  ASSERT_TRUE(process->TerminateProcess().ok());
  EXPECT_FALSE(alive(pid));

  // Without a user or a password no logon is made: the program runs as we do.
  KXRC noLogon = process->StartProcess(user.name(), L"");
  ASSERT_TRUE(noLogon.ok());
  EXPECT_EQ(noLogon.context, L"Process active!!!\nLogonAsInteractive");
  EXPECT_EQ(idLine(pidOf(*process), "Uid:"), "Uid:\t" + ids(0));
  ASSERT_TRUE(process->TerminateProcess().ok());
}

TEST(KXPosixProcess, LeftoverTestUsersAreRemovedFirst) {
  ASSERT_EQ(::geteuid(), 0u) << "creating users needs root: run the tests as root";
  auto makeUser = [](const std::string& name) {
    return run({"useradd", "-M", "-U", "-s", "/usr/sbin/nologin", name}) == 0;
  };
  // A user as a crashed run leaves it: named for a process that is gone.
  pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string leftover = kUserPrefix + std::to_string(gone);
  ASSERT_EQ(::getpwnam(leftover.c_str()), nullptr) << leftover << " exists already";
  ASSERT_TRUE(makeUser(leftover));
  // The user of a test that still runs (here: a child that waits for us).
  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  pid_t running = ::fork();
  ASSERT_GE(running, 0);
  if (running == 0) {
    char c;
    ::close(hold[1]);
    ::_exit(::read(hold[0], &c, 1) < 0 ? 1 : 0);
  }
  ::close(hold[0]);
  const std::string busy = kUserPrefix + std::to_string(running);
  const bool made = makeUser(busy);

  {
    ThrowawayUser user;
    EXPECT_TRUE(user.ok());
    EXPECT_EQ(::getpwnam(leftover.c_str()), nullptr) << "the leftover user is still there";
    EXPECT_TRUE(made);
    EXPECT_NE(::getpwnam(busy.c_str()), nullptr) << "the user of a running test was removed";
    EXPECT_NE(::getpwnam(user.rawName().c_str()), nullptr);
  }
  ::close(hold[1]);  // the child ends, and its user is a leftover from now on
  ASSERT_EQ(::waitpid(running, nullptr, 0), running);
  run({"userdel", "-r", busy});
  run({"userdel", "-r", leftover});  // only there when the test failed
  EXPECT_EQ(::getpwnam(busy.c_str()), nullptr);
}

TEST(KXPosixProcess, UnprivilegedCallerCannotStartAsAnotherUser) {
  ASSERT_EQ(::geteuid(), 0u) << "this test drops root in a child: run the tests as root";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    KXPosixProcess process(L"sleep", L"/bin", L"300", 0);
    KXRC rc = process.StartProcess(L"root", L"whatever");
    bool expected = rc.code == 9002 && rc.nativeCode == EPERM && rc.nativeKind == 0 &&
                    rc.context == L"AdjustTokenPrivileges()\nProcess inactive ???" &&
                    process.active == 0;
    ::_exit(expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(KXPosixProcess, AbstractProcessAnswersSuccess) {
  KXabsProcess process(L"a", L"", L"", 0);
  EXPECT_TRUE(process.StartProcess().ok());
  EXPECT_TRUE(process.StartProcess(L"u", L"p").ok());
  EXPECT_TRUE(process.TerminateProcess().ok());
}
