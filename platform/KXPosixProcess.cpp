/*
 * Starts a program by fork and exec, optionally under another user's identity after a PAM logon,
 * and can kill it again. Both StartProcess forms end in launch, which prepares arguments and
 * search paths before the fork and learns through a pipe whether exec succeeded. launch sets
 * processHandle, while its callers set active, which bars a second start and is required by
 * TerminateProcess. The handle outlives active when the ended child could not be collected, and
 * the destructor then tries once more.
 */
#include "platform/KXPosixProcess.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "runtime/KXTrace.h"

// Handed to execve, so the program gets this process's environment, also when it runs as another
// user.
extern char** environ;

namespace {

constexpr uint32_t kNewConsole = 0x10;

KXRC failure(int32_t code, int32_t native, int32_t kind, const wchar_t* method) {
  KXRC rc(code, native, kind);
  rc.method = method;
  return rc;
}

// Answers PAM's prompts: the password where input is hidden, the user name
// where it is shown; messages get empty answers.
struct Credentials {
  // Both strings are borrowed and must live until authenticate has ended the PAM session.
  const std::string* user;
  const std::string* password;
};

int converse(int count, const struct pam_message** messages, struct pam_response** responses,
             void* data) {
  if (count <= 0) return PAM_CONV_ERR;
  const auto* cred = static_cast<const Credentials*>(data);
  // PAM frees the array and each resp with free, hence calloc and strdup. The zero fill leaves
  // resp null for plain messages and lets the cleanup below tell which answers were filled.
  auto* answers = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (!answers) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const std::string* value = nullptr;
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF: value = cred->password; break;
      case PAM_PROMPT_ECHO_ON: value = cred->user; break;
      default: break;
    }
    if (value) {
      answers[i].resp = ::strdup(value->c_str());
      if (!answers[i].resp) {
        // On failure PAM gets no array, so the answers made so far are released here. They may
        // hold the password and are overwritten first.
        for (int k = 0; k < i; ++k) {
          if (answers[k].resp) {
            ::explicit_bzero(answers[k].resp, std::strlen(answers[k].resp));
            std::free(answers[k].resp);
          }
        }
        std::free(answers);
        return PAM_BUF_ERR;
      }
    }
  }
  *responses = answers;
  return PAM_SUCCESS;
}

// True when PAM accepts the password and the account may be used now.
bool authenticate(const std::string& user, const std::string& password,
                  KXPosixProcess::FailDelay failDelay) {
  Credentials cred{&user, &password};
  struct pam_conv conversation = {converse, &cred};
  pam_handle_t* handle = nullptr;
  int rc = ::pam_start(KXPosixProcess::kPamService, user.c_str(), &conversation, &handle);
  if (rc != PAM_SUCCESS) return false;
  // Puts the caller's function in place of PAM's own delay after a failed logon.
  if (failDelay)
    (void)::pam_set_item(handle, PAM_FAIL_DELAY, reinterpret_cast<const void*>(failDelay));
  rc = ::pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  // A correct password is not enough: this step refuses, for example, an expired account. Its
  // result replaces rc, so both steps must succeed.
  if (rc == PAM_SUCCESS) rc = ::pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  ::pam_end(handle, rc);
  return rc == PAM_SUCCESS;
}

// Every place where exec should look for the program, worked out before
// fork so that the child only makes system calls.
std::vector<std::string> candidates(const std::string& program) {
  // A name with a slash is used as it stands, without a search through PATH.
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty PATH element means the current directory: "/bin::/opt" and "ls" give "/bin/ls",
    // "./ls" and "/opt/ls".
    if (dir.empty()) dir = ".";
    out.push_back(dir + "/" + program);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

void report(int fd, int err) {
  // An int is far below the size up to which pipe writes are atomic, so the parent reads all of it
  // or nothing. A failed write is ignored because the child can only exit anyway.
  ssize_t ignored = ::write(fd, &err, sizeof err);
  (void)ignored;
}

}  // namespace

// Only stores the values; no process exists until StartProcess.
KXPosixProcess::KXPosixProcess(const KXSTRING& programName, const KXSTRING& programDirectory,
                               const KXSTRING& programParameters, KXBOOL ownConsole)
    : KXabsProcess(programName, programDirectory, programParameters, ownConsole),
      creationFlags(ownConsole ? kNewConsole : 0) {}

KXPosixProcess::~KXPosixProcess() {
  // The process goes on running; if it has already ended, collect it so
  // that it does not linger as a zombie.
  if (processHandle > 0) ::waitpid(processHandle, nullptr, WNOHANG);
}

// Builds the line shown in the trace. launch does not execute it, so blanks in the name need no
// quoting here.
KXSTRING KXPosixProcess::MakeCommandLine() {
  KXSTRING line = directory;
  if (!line.empty() && line.back() != L'/') line += L'/';
  return line + name + L" " + parameters;
}

// Splits at blanks and tabs outside double quotes; \" gives a literal quote and any other
// backslash stays. The input a "b c" \"d yields the three arguments a, b c and "d. An unclosed
// quote runs to the end of the text. Working on UTF-8 bytes is sound, since no part of a
// multi-byte character equals an ASCII separator.
std::vector<std::string> KXPosixProcess::splitParameters(const KXSTRING& parameters) {
  std::vector<std::string> args;
  std::string text = kx::toUtf8(parameters), current;
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      current.push_back('"');
      inArg = true;
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      // Set by the quote itself, so that "" yields an empty argument instead of none.
      inArg = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArg) args.push_back(current);
      current.clear();
      inArg = false;
    } else {
      current.push_back(c);
      inArg = true;
    }
  }
  if (inArg) args.push_back(current);
  return args;
}

void KXPosixProcess::splitUser(const KXSTRING& account, KXSTRING& domain, KXSTRING& user) {
  size_t slash = account.find(L'\\');
  // Only the first backslash divides: DOM\ann gives DOM and ann, while a plain ann leaves the
  // domain empty.
  if (slash == KXSTRING::npos) {
    domain.clear();
    user = account;
  } else {
    domain = account.substr(0, slash);
    user = account.substr(slash + 1);
  }
}

// Returns 0 with processHandle set, or the errno of pipe2, fork or a step in the child. On failure
// processHandle keeps its old value, and active is left to the callers.
int KXPosixProcess::launch(const Identity& identity) {
  // The program path is the directory and name as given (so a path with
  // blanks stays one path); the parameters become the further arguments.
  KXSTRING programText = directory;
  if (!programText.empty() && programText.back() != L'/') programText += L'/';
  programText += name;
  const std::string program = kx::toUtf8(programText);
  if (kx::tracing()) kx::traceValue(L"command line", MakeCommandLine());

  std::vector<std::string> args = splitParameters(parameters);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  // argv points into the strings of args, which must not change or move from here to the exec.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> paths = candidates(program);

  int pipeFds[2];
  // Close-on-exec makes the pipe work as a signal: a successful exec closes the child's end, and
  // the parent then reads end of file.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return errno;
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return err;
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    // A blocked signal mask survives both fork and exec, so the program would otherwise start with
    // the mask of the calling thread.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The program inherits none of our open files (connections, logs): all
    // of them close on exec, the report pipe among them.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if ((creationFlags & kNewConsole) && ::setsid() < 0) {
      report(pipeFds[1], errno);
      ::_exit(127);
    }
    if (identity.change) {
      // The user id comes last: once setuid has given up root, the groups could no longer be
      // changed.
      if (::setgroups(identity.groups.size(), identity.groups.data()) != 0 ||
          ::setgid(identity.gid) != 0 || ::setuid(identity.uid) != 0) {
        report(pipeFds[1], errno);
        ::_exit(127);
      }
    }
    // Reported if every place lacks the program. If one place gives EACCES and the next ENOENT,
    // the more telling EACCES is kept.
    int err = ENOENT;
    for (const auto& path : paths) {
      ::execve(path.c_str(), argv.data(), environ);
      // Keep looking past places where it is missing; remember a refusal.
      if (errno != ENOENT && errno != ENOTDIR) err = errno;
      // EACCES lets the search go on, since a later directory may hold a program we may run. Other
      // errors, such as a bad executable format, end it.
      if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) break;
    }
    // Reached only when no exec succeeded. _exit then skips the exit handlers and buffered output
    // copied from the parent.
    report(pipeFds[1], err);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  // The pipe closes on a successful exec; an error number means it failed.
  int childErr = 0;
  // The parent's write end had to be closed first, or this read would never see end of file.
  ssize_t n;
  do {
    n = ::read(pipeFds[0], &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  ::close(pipeFds[0]);
  // A full int is the child's errno. That child is exiting and is collected at once, so it leaves
  // no zombie.
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    ::waitpid(pid, nullptr, 0);
    return childErr;
  }
  processHandle = pid;
  return 0;
}

KXRC KXPosixProcess::StartProcess() {
  kx::TraceScope trace(L"KXPosixProcess::StartProcess()");
  // active records a successful start, not that the program is still running.
  if (active != 0) return failure(9004, 0, KXRC::KindNone, L"KXPosixProcess::StartProcess");
  int err = launch(Identity{});
  if (err != 0) return failure(9002, err, KXRC::KindOS, L"KXPosixProcess::StartProcess");
  active = 1;
  return KXRC();
}

KXRC KXPosixProcess::StartProcess(const KXSTRING& account, const KXSTRING& password) {
  kx::TraceScope trace(L"KXPosixProcess::StartProcess(const KXSTRING&, const KXSTRING&)");
  KXRC result;
  int logonKind = 0;
  if (active != 0) {
    result = KXRC(9004, 0, KXRC::KindOS);
  } else {
    Identity identity;
    // If either the account or the password is empty, no logon takes place and the program runs as
    // the current user.
    if (!account.empty() && !password.empty()) {
      // Only root may take on another user's identity.
      if (::geteuid() != 0) {
        result = KXRC(9002, EPERM, KXRC::KindOS);
        result.addContext(L"AdjustTokenPrivileges()");
      } else {
        KXSTRING domain, user;
        splitUser(account, domain, user);
        const std::string userName = kx::toUtf8(user);
        // This UTF-8 copy of the password is wiped right after the logon, whatever its outcome.
        std::string secret = kx::toUtf8(password);
        bool admitted = !userName.empty() && authenticate(userName, secret, failDelay);
        ::explicit_bzero(secret.data(), secret.size());
        // getpwnam_r returns 0 for an unknown user too and then leaves found null, so both are
        // tested. The strings of entry lie in buffer; only the numeric ids are taken from it.
        struct passwd entry {}, *found = nullptr;
        std::vector<char> buffer(16384);
        if (admitted &&
            (::getpwnam_r(userName.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
             !found)) {
          admitted = false;
        }
        if (!admitted) {
          // A refused logon has no errno; EACCES says "permission denied".
          result = KXRC(9002, EACCES, KXRC::KindOS);
          result.addContext(L"GetLogonToken()");
        } else {
          identity.change = true;
          identity.uid = found->pw_uid;
          identity.gid = found->pw_gid;
          int count = 64;
          identity.groups.resize(static_cast<size_t>(count));
          // When the array is too small the call fails and sets count to the size needed. For a
          // user in 80 groups the first call turns 64 into 80 and the second succeeds; the resize
          // after the loop trims the array to the number stored.
          while (::getgrouplist(userName.c_str(), identity.gid, identity.groups.data(), &count) < 0) {
            identity.groups.resize(static_cast<size_t>(count));
          }
          identity.groups.resize(static_cast<size_t>(count));
          logonKind = 3;  // an interactive logon through the login service
        }
      }
    }
    // A refused logon or a process already active skips the launch.
    if (result.ok()) {
      int err = launch(identity);
      if (err != 0) {
        result = KXRC(9002, err, KXRC::KindOS);
        result.addContext(L"CreateProcessAsUser()");
      } else {
        active = 1;
      }
    }
  }
  if (!result.ok()) {
    result.nativeKind = KXRC::KindOS;
    result.method = L"KXPosixProcess::StartProcess";
  }
  // The context follows active, not the result: a second start fails with 9004 but still reports
  // an active process.
  if (active == 1) {
    result.setContext(L"Process active!!!");
    result.addContext(logonKind == 1 ? L"LogonAsBatch"
                      : logonKind == 2 ? L"LogonAsService"
                                       : L"LogonAsInteractive");
  } else {
    result.addContext(L"Process inactive ???");
  }
  return result;
}

KXRC KXPosixProcess::TerminateProcess() {
  kx::TraceScope trace(L"KXPosixProcess::TerminateProcess()");
  if (active != 1) return failure(9005, 0, KXRC::KindNone, L"KXPosixProcess::TerminateProcess");
  if (::kill(processHandle, SIGKILL) != 0)
    return failure(9003, errno, KXRC::KindOS, L"KXPosixProcess::TerminateProcess");
  // Cleared as soon as the kill is accepted, so a failed wait below does not bar a new start.
  active = 0;
  // Collect the ended process; a failure here leaves the pid to the destructor.
  pid_t waited;
  // SIGKILL cannot be caught or ignored, so this blocking wait needs no timeout of its own; it is
  // repeated only when a signal interrupts it.
  do {
    waited = ::waitpid(processHandle, nullptr, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != processHandle) {
    kx::reportLine("Error closing process handle");
    return KXRC();
  }
  // The system may reuse a collected pid, so it is forgotten here and the destructor, which wants
  // a positive value, leaves it alone.
  processHandle = 0;
  return KXRC();
}
