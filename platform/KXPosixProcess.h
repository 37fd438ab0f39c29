// Processes started with fork and exec, never through a shell. A process
// started as another user is admitted by PAM with that user's password and
// runs with the user's uid, gid and groups; only root may do that.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "runtime/KXabsProcess.h"

class KXPosixProcess : public KXabsProcess {
 public:
  // The PAM service that checks passwords (pam_unix through common-auth on Debian).
  static constexpr const char* kPamService = "login";

  KXPosixProcess(const KXSTRING& programName, const KXSTRING& programDirectory,
                 const KXSTRING& programParameters, KXBOOL ownConsole);
  ~KXPosixProcess() override;

  KXRC StartProcess(const KXSTRING& user, const KXSTRING& password) override;
  KXRC StartProcess() override;
  KXRC TerminateProcess() override;
  // The directory (with "/" added when missing), the name, a blank and the
  // parameters.
  virtual KXSTRING MakeCommandLine();

  // The parameters split into arguments: blanks separate them, double
  // quotes group them, and \" stands for a quote.
  static std::vector<std::string> splitParameters(const KXSTRING& parameters);
  // "DOM\jo" -> domain "DOM", user "jo"; "\jo" and "jo" -> user "jo".
  static void splitUser(const KXSTRING& account, KXSTRING& domain, KXSTRING& user);

  pid_t processHandle = 0;  // 0 until started and after termination
  uint32_t creationFlags;   // 0x10 (own session) when newConsole is set

  // What PAM calls instead of its own pause after a rejected password
  // (PAM_FAIL_DELAY); null keeps PAM's pause. A test hands in one that
  // returns at once.
  using FailDelay = void (*)(int status, unsigned microseconds, void* data);
  FailDelay failDelay = nullptr;

 private:
  struct Identity {
    bool change = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
  };
  // 0 or the errno of the failed fork or exec.
  int launch(const Identity& identity);
};
