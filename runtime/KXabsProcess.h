// A program started as a separate process, under the running account or
// under another one.
#pragma once

#include "runtime/KXRC.h"

class KXabsProcess {
 public:
  KXabsProcess(const KXSTRING& programName, const KXSTRING& programDirectory,
               const KXSTRING& programParameters, KXBOOL ownConsole)
      : name(programName),
        directory(programDirectory),
        parameters(programParameters),
        newConsole(ownConsole) {}
  virtual ~KXabsProcess() = default;
  KXabsProcess(const KXabsProcess&) = delete;
  KXabsProcess& operator=(const KXabsProcess&) = delete;

  virtual KXRC StartProcess(const KXSTRING& /*user*/, const KXSTRING& /*password*/) {
    return KXRC();
  }
  virtual KXRC StartProcess() { return KXRC(); }
  virtual KXRC TerminateProcess() { return KXRC(); }

  KXSTRING name;        // the program, with or without path
  KXSTRING directory;   // the folder that holds it; may be empty
  KXSTRING parameters;  // the argument text
  KXBOOL newConsole;    // non-zero: the process gets a session of its own
  int32_t active = 0;   // 1 from a successful start to a successful termination
};
