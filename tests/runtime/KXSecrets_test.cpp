#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/KXPosixThread.h"
#include "runtime/KXRC.h"
#include "runtime/KXResolveMessage.h"
#include "runtime/KXSecrets.h"
#include "runtime/KXSocket.h"
#include "support/ConnectStringCases.h"

extern char** environ;

namespace {

const KXSTRING kMask = L"********";

class Secrets : public ::testing::Test {
 protected:
  void SetUp() override { kx::forgetSecrets(); }
  void TearDown() override { kx::forgetSecrets(); }
};

// The arguments of this process as the kernel shows them.
std::vector<std::string> ownArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    out.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool isWordCharacter(wchar_t c) { return c == L'_' || u_isalnum(static_cast<UChar32>(c)); }

// Where `secret` stands in `text` without a letter or digit touching it.
bool standsAlone(const KXSTRING& text, const KXSTRING& secret) {
  for (size_t at = text.find(secret); at != KXSTRING::npos; at = text.find(secret, at + 1)) {
    const size_t end = at + secret.size();
    if ((at == 0 || !isWordCharacter(text[at - 1])) &&
        (end == text.size() || !isWordCharacter(text[end])))
      return true;
  }
  return false;
}

size_t count(const KXSTRING& text, const KXSTRING& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != KXSTRING::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

}  // namespace

TEST_F(Secrets, AnArgumentThatIsASecretIsMaskedWhateverItsLength) {
  for (const wchar_t* secret : {L"Z", L"q7", L"x!9", L"Long-Passw0rd", L"with blanks"}) {
    kx::registerSecret(secret);
    EXPECT_EQ(kx::maskArguments({L"ZEL2IMP2", L"tags.tag", L"x", L"CTLDB", L"admin", secret}),
              L"ZEL2IMP2 tags.tag x CTLDB admin " + kMask)
        << kx::toUtf8(secret);
    kx::forgetSecrets();
  }
}

TEST_F(Secrets, EveryRegisteredSecretIsMaskedAndNothingElse) {
  kx::registerSecret(L"x");
  kx::registerSecret(L"Long-Passw0rd");
  kx::registerSecret(L"x");  // once is enough
  EXPECT_EQ(kx::maskArguments({L"ZEL2EXP2", L"list.txt", L"x", L"CTLDB", L"xadmin", L"prefix=ZEL",
                               L"Long-Passw0rd"}),
            L"ZEL2EXP2 list.txt " + kMask + L" CTLDB xadmin prefix=ZEL " + kMask);
  // Inside a longer argument, a long secret is masked anywhere, a short one
  // where it stands as a word of its own.
  EXPECT_EQ(kx::maskArguments({L"sh", L"-c", L"ZEL2IMP2 t x CTLDB me Long-Passw0rd"}),
            L"sh -c ZEL2IMP2 t " + kMask + L" CTLDB me " + kMask);
  EXPECT_EQ(kx::maskArguments({L"pwd=Long-Passw0rd;uid=me", L"-x", L"box"}),
            L"pwd=" + kMask + L";uid=me -" + kMask + L" box");
  EXPECT_EQ(kx::maskArguments({}), L"");
}

TEST_F(Secrets, FreeTextMasksLongSecretsAnywhereAndShortOnesAsWords) {
  kx::registerSecret(L"ab");
  kx::registerSecret(L"S3cr");
  EXPECT_EQ(kx::maskText(L"login failed for 'ab' (password ab) in table abc, cab, ab_1, äab"),
            L"login failed for '" + kMask + L"' (password " + kMask +
                L") in table abc, cab, ab_1, äab");
  EXPECT_EQ(kx::maskText(L"xS3cry S3cr S3crS3cr"),
            L"x" + kMask + L"y " + kMask + L" " + kMask + kMask);
  EXPECT_EQ(kx::maskText(L"ab"), kMask);
  EXPECT_EQ(kx::maskText(L"nothing here"), L"nothing here");
  EXPECT_EQ(kx::maskText(L""), L"");

  // The longer secret first, so that a shorter one inside it cannot break it up.
  kx::registerSecret(L"ab-S3cr-ab");
  EXPECT_EQ(kx::maskText(L"pwd ab-S3cr-ab;"), L"pwd " + kMask + L";");

  // One character, and one that is no word character at all.
  kx::forgetSecrets();
  kx::registerSecret(L"7");
  kx::registerSecret(L"%");
  EXPECT_EQ(kx::maskText(L"error 17: password 7 rejected, 100% sure, a % b"),
            L"error 17: password " + kMask + L" rejected, 100% sure, a " + kMask + L" b");
}

// Occurrences that overlap are one mask: no piece of a secret is left
// beside it. Many secrets of many lengths are all found.
TEST_F(Secrets, OverlappingOccurrencesAreOneMask) {
  kx::registerSecret(L"aaaa");
  EXPECT_EQ(kx::maskText(L"xaaaaaay"), L"x" + kMask + L"y");
  kx::registerSecret(L"abcd");
  kx::registerSecret(L"cdefgh");
  EXPECT_EQ(kx::maskText(L"1abcdefgh2 abcd cdefgh"), L"1" + kMask + L"2 " + kMask + L" " + kMask);
  kx::forgetSecrets();
  for (int i = 0; i < 3000; ++i) kx::registerSecret(L"pw" + std::to_wstring(i * 7919));
  EXPECT_EQ(kx::maskText(L"see pw0, pw7919 and pw23749081 but not pw1"),
            L"see " + kMask + L", " + kMask + L" and " + kMask + L" but not pw1");
  EXPECT_EQ(kx::maskArguments({L"p", L"pw15838", L"pw1"}), L"p " + kMask + L" pw1");
}

// A secret argument is taken off the argument list: its place is
// overwritten, the secret is masked wherever it shows.
TEST_F(Secrets, ATakenArgumentIsOverwrittenAndMasked) {
  std::string program = "ZEL2IMP2", source = "CTLDB", password = "Tk3n-Pw", after = "prefix=ZEL";
  char* argv[] = {program.data(), source.data(), password.data(), after.data(), nullptr};
  EXPECT_EQ(kx::takeSecretArgument(4, argv, 2), L"Tk3n-Pw");
  EXPECT_STREQ(argv[2], "xxxxxxx");
  EXPECT_STREQ(argv[3], "prefix=ZEL");
  EXPECT_EQ(kx::maskText(L"login Tk3n-Pw failed"), L"login " + kMask + L" failed");
  EXPECT_EQ(kx::takeSecretArgument(4, argv, 4), L"");
  EXPECT_EQ(kx::takeSecretArgument(4, argv, -1), L"");
}

// Once connected the taken password is wiped and forgotten (other secrets
// stay masked), and while it is in memory no core file can hold it.
TEST_F(Secrets, TheTakenSecretIsForgottenOnceNoTextCanHoldIt) {
  std::string program = "ZEL2EXP2", password = "Tk3n-Forget";
  char* argv[] = {program.data(), password.data(), nullptr};
  KXSTRING taken = kx::takeSecretArgument(2, argv, 1);
  kx::registerSecret(L"Other-Secret");
  EXPECT_EQ(kx::maskText(L"Tk3n-Forget Other-Secret"), kMask + L" " + kMask);
  kx::forgetTakenSecret();
  kx::wipeText(taken);
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(kx::maskText(L"Tk3n-Forget Other-Secret"), L"Tk3n-Forget " + kMask);
}

void noCoreFiles() {
  kx::keepOutOfCoreFiles();
  rlimit core{};
  if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0)
    std::_Exit(2);
  std::_Exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 3);
}

TEST(KeepOutOfCoreFiles, NoCoreFileAndNotDumpable) {
  EXPECT_EXIT(noCoreFiles(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Secrets, ForgottenSecretsAreMaskedNoMore) {
  kx::registerSecret(L"");  // nothing to hide
  EXPECT_EQ(kx::maskText(L"a b"), L"a b");
  kx::registerSecret(L"Long-Passw0rd");
  EXPECT_EQ(kx::maskText(L"Long-Passw0rd"), kMask);
  kx::forgetSecrets();
  EXPECT_EQ(kx::maskText(L"Long-Passw0rd"), L"Long-Passw0rd");
}

// A text whose password values were left out takes them back from the
// text it was made from; a part the stored text lacks, or one given a value,
// stays as it is.
TEST(StoredConnectSecrets, EmptyPasswordPartsTakeTheStoredOnes) {
  for (const auto& c : zeltest::connectStringCases())
    EXPECT_EQ(kx::withStoredConnectSecrets(c.shown, c.stored), c.stored)
        << kx::toUtf8(c.stored);
  struct Case {
    const wchar_t *given, *stored, *result;
  };
  const Case cases[] = {
      {L"DSN=A;PWD=;UID=u", L"UID=u;pwd = old;DSN=A", L"DSN=A;PWD= old;UID=u"},
      {L"DSN=A;PWD=new", L"DSN=A;PWD=old", L"DSN=A;PWD=new"},
      {L"DSN=A", L"DSN=A;PWD=old", L"DSN=A"},
      {L"DSN=A;PWD=;LOGINPWD=", L"DSN=A;LOGINPWD=l", L"DSN=A;PWD=;LOGINPWD=l"},
      {L"PWD=;PWD=;PWD=", L"PWD=1;PWD=2", L"PWD=1;PWD=2;PWD="},
      {L"DSN=A;PWD=", L"", L"DSN=A;PWD="},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kx::withStoredConnectSecrets(c.given, c.stored), c.result) << kx::toUtf8(c.given);
}

TEST_F(Secrets, OwnCommandLineIsMasked) {
  const std::vector<std::string> args = ownArguments();
  ASSERT_FALSE(args.empty());
  const KXSTRING program = kx::fromUtf8(args[0]);
  ASSERT_NE(kx::maskedCommandLine().find(program), KXSTRING::npos);
  kx::registerSecret(program);
  const KXSTRING masked = kx::maskedCommandLine();
  EXPECT_EQ(masked.find(program), KXSTRING::npos);
  EXPECT_EQ(masked.compare(0, kMask.size(), kMask), 0);
  // The raw line stays as it is; no record stores it.
  EXPECT_EQ(kx::commandLine().compare(0, program.size(), program), 0);
}

namespace {

// The passwords that the child below carries on its command line as whole
// arguments, as the control-database password stands on the programs'.
const char* const kPasswords[] = {"Z", "q7", "x!9", "Long-Passw0rd", "pass with blanks"};
const char* const kTestName = "KXSecretsOnTheCommandLine.ErrorRecordsOfEveryLayerHideThem";
const char* const kChildFlag = "ZEL_SECRETS_TEST_CHILD";

void expectHidden(const KXRC& rc, const char* layer) {
  SCOPED_TRACE(layer);
  EXPECT_FALSE(rc.source.empty());
  for (const char* password : kPasswords) {
    const KXSTRING secret = kx::fromUtf8(password);
    if (secret.size() >= kx::kMaskAnywhereLength)
      EXPECT_EQ(rc.source.find(secret), KXSTRING::npos) << password;
    else
      EXPECT_FALSE(standsAlone(rc.source, secret)) << password;
  }
  EXPECT_EQ(count(rc.source, kMask), std::size(kPasswords));
  // The rest of the command line is left as it was.
  EXPECT_NE(rc.source.find(L" tags.tag log CTLDB zeladmin "), KXSTRING::npos);
  EXPECT_NE(rc.source.find(L" prefix=ZEL"), KXSTRING::npos);
}

// Runs in the child: the passwords stand on its command line.
void childRole() {
  const std::vector<std::string> args = ownArguments();
  for (const char* password : kPasswords) {
    ASSERT_NE(std::find(args.begin(), args.end(), password), args.end())
        << "not on the command line: " << password;
    kx::registerSecret(kx::fromUtf8(password));
  }

  KXSocket socket;
  KXRC fromSocket;
  socket.FormatKXRC(fromSocket, L"KXSocket::GetInetAddr", 11001, 6113, {}, {}, {}, {});
  EXPECT_EQ(fromSocket.code, 6113);
  expectHidden(fromSocket, "host-name lookup");

  KXPosixThread thread(nullptr, nullptr);
  const KXRC fromThread = thread.TerminateThread();
  EXPECT_EQ(fromThread.code, 9009);
  expectHidden(fromThread, "thread");

  KXSTRING text;
  const KXRC fromLookup = KXResolveMessage::LookupSysMsg(99999, text);
  EXPECT_EQ(fromLookup.code, 9152);
  expectHidden(fromLookup, "message lookup");

  EXPECT_EQ(kx::maskedCommandLine(), fromSocket.source);
}

}  // namespace

TEST(KXSecretsOnTheCommandLine, ErrorRecordsOfEveryLayerHideThem) {
  if (std::getenv(kChildFlag)) {
    childRole();
    return;
  }
  // This test again, in a child whose command line reads like a program's
  // with the passwords among its arguments.
  char self[PATH_MAX] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::vector<std::string> args = {self, std::string("--gtest_filter=") + kTestName,
                                   "tags.tag", "log", "CTLDB", "zeladmin"};
  for (const char* password : kPasswords) args.push_back(password);
  args.push_back("prefix=ZEL");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  // A sharded run's shard variables would leave the child no test to run.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "GTEST_", 6) != 0) env.push_back(*e);
  env.push_back(std::string(kChildFlag) + "=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, self, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ASSERT_EQ(spawned, 0);
  std::string output;
  char chunk[4096];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) != 0;) {
    if (n > 0) output.append(chunk, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// The password values of key=value texts; a text of many "=" and no ";"
// (a value of megabytes) is read once, and its spans are the same as in a
// short one.
TEST(ConnectStringSecrets, SpansOfPasswordValues) {
  using Spans = std::vector<std::pair<size_t, size_t>>;
  EXPECT_EQ(kx::connectStringSecrets(L"DSN=x;PWD=s;UID=u"), (Spans{{10, 11}}));
  EXPECT_EQ(kx::connectStringSecrets(L"a=b a=b PWD=s"), (Spans{{12, 13}}));
  EXPECT_EQ(kx::connectStringSecrets(L"x;LOGINPWD={a;b};y=1"), (Spans{{11, 16}}));
  EXPECT_EQ(kx::withoutConnectSecrets(L"-x=1 -password=y;z=2"), L"-x=1 -password=;z=2");
  KXSTRING many;
  for (int i = 0; i < 250000; ++i) many += L"a=b ";
  const size_t at = many.size();
  many += L"PWD=hidden";
  EXPECT_EQ(kx::connectStringSecrets(many), (Spans{{at + 4, many.size()}}));
  many += L";k=v";
  for (int i = 0; i < 250000; ++i) many += L"a=b;";
  EXPECT_EQ(kx::connectStringSecrets(many), (Spans{{at + 4, at + 10}}));
}
