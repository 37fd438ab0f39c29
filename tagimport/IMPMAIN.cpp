#include "tagimport/IMPMAIN.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "dbaccess/KXOdbcDialect.h"
#include "runtime/KXResolveMessage.h"
#include "runtime/KXSecrets.h"
#include "runtime/Timestamp.h"
#include "runtime/KXStop.h"
#include "tagimport/DDLIMPRT.h"
#include "tagimport/EUITAGS.h"
#include "tagimport/ImportRun.h"
#include "tag/MSGRUNF.h"
#include "tag/PROGMAIN.h"
#include "tag/RUNFILES.h"

namespace {

struct Texts {
  std::string usage, connectFailed, success;
  ImportTexts driver;
  // After the texts above: where the run's log and feedback file are, and
  // a run that succeeded with warnings.
  std::string logFile, feedbackFile, warnings;
};

// A text of the message file with {1}, {2} filled in.
std::string filled(const std::string& text, const KXSTRING& one, const KXSTRING& two = {}) {
  KXResolveMessage::Inserts inserts;
  inserts[0] = one;
  inserts[1] = two;
  return kx::toUtf8(KXResolveMessage::substitute(kx::fromUtf8(text), inserts));
}

[[noreturn]] void refuse(const Texts& t, int argc, char** argv, int32_t why = 0,
                         const std::string& argument = std::string()) {
  refuse_command_line(t.usage, argc, argv, L"IMPMAIN", L"zel2imp2_main",
                      [](const char* tagFile) {
                        return RefusedRun{tagFile, std::string(), {{tagFile, L"tag"}}};
                      },
                      command_line_refusal(why, argument, L"IMPMAIN", L"zel2imp2_main"));
}

// The tag file and its log, as far as the arguments name them.
RefusedRun runFiles(int argc, char** argv) {
  RefusedRun run;
  if (argc > 1) run.file = argv[1];
  if (argc > 2) {
    const KXSTRING logDirectory = import_log_directory(kx::fromUtf8(argv[2]));
    if (!logDirectory.empty())
      run.log = kx::toUtf8(Euit_Tagfile::log_file_name_for(kx::fromUtf8(run.file), logDirectory));
  }
  run.keep = {{run.file, L"tag"}, {run.log, L"log"}};
  return run;
}

}  // namespace

int zel2imp2_main(int argc, char** argv, const KX_Builders& builders) {
  kx::outliveTheConsole();
  // Taken off the argument list first of all: ps shows no password, and
  // no core file holds it.
  kx::keepOutOfCoreFiles();
  KXSTRING password = kx::takeSecretArgument(argc, argv, 5);
  // Then the feedback file says the run has not ended, whatever ends it.
  const RunStart start = mark_run_start(argc, argv, 6, runFiles(argc, argv));
  pin_local_time_zone();
  std::FILE* file = open_message_text(start);
  Texts t;
  read_message_text(file, t.usage, "ZEL2IMP2_STR1", 10);
  read_message_text(file, t.connectFailed, "ZEL2IMP2_STR2", 1);
  read_message_text(file, t.success, "ZEL2IMP2_STR3", 1);
  std::string failed;
  read_message_text(file, failed, "ZEL2EXP2_STR6", 1);
  t.driver.failed = kx::fromUtf8(failed);
  read_message_text(file, t.logFile, "ZEL2IMP2_LOGFILE", 1);
  read_message_text(file, t.feedbackFile, "ZEL2IMP2_FEEDBACK", 1);
  read_message_text(file, t.warnings, "ZEL2IMP2_WARNINGS", 1);
  std::fclose(file);

  const RefuseCommandLine refused = [&](int32_t why, const std::string& argument) {
    refuse(t, argc, argv, why, argument);
  };
  // The restart number, once: of two, one would be dropped without a word.
  KXINT restart = 0;
  bool hasRestart = false;
  const ProgramOptions options =
      read_program_options(argc, argv, 5, refused, [&](const std::string& arg) {
        if (!is_numeric_arg(arg)) return false;
        if (hasRestart) refused(kRepeatedOption, arg);
        hasRestart = true;
        errno = 0;
        const long long n = std::strtoll(arg.c_str(), nullptr, 10);
        if (errno != 0 || n > INT32_MAX) refused(kRestartTooLarge, arg);
        restart = static_cast<KXINT>(n);
        return true;
      });
  const KXSTRING tagFile = kx::fromUtf8(argv[1]);
  const KXSTRING dataSource = kx::fromUtf8(argv[3]);
  const KXSTRING userId = kx::fromUtf8(argv[4]);
  const KXSTRING& feedback = options.feedback;

  // From here on the run ends as a failure on Ctrl-C, SIGTERM or SIGHUP, and the
  // feedback file says that it has not ended until it has. It must not be
  // the tag file or the log.
  kx::catchStopSignals();
  // A stop also ends a statement that the server holds.
  KXOdbcStopWatch stopWatch;
  KXResolveMessage resolver;
  KXRC rc = start.marked;
  if (!rc.ok()) {
    std::cout << kx::toUtf8(t.driver.failed + run_message_text(resolver, rc)) << '\n';
    end_program(program_exit_status(rc.code));
  }

  connect_or_end(dataSource, options.prefix, userId, password, true, resolver, t.connectFailed,
                 t.driver.failed, feedback, [&](const KXRC& failure) {
                   return feedback_lines(argv[1], std::string(), failure, resolver, true, &restart);
                 });
  ImportRun run(*KXOdbc::getConnection(0), builders);
  rc = import_tagfile(run, tagFile, kx::fromUtf8(argv[2]), feedback, restart, dataSource, resolver,
                      t.driver);
  const KXSTRING logShown = kx::escapeControls(run.tagfile().log_file_name());
  const KXSTRING warnings = kx::toWString(static_cast<long long>(run.warningsMet));
  if (rc.ok() && run.warningsMet == 0) {
    std::cout << '\n' << t.success << '\n';
  } else if (rc.ok()) {
    std::cout << '\n' << filled(t.warnings, warnings, logShown) << '\n';
  } else if (!logShown.empty()) {
    std::cout << filled(t.logFile, logShown) << '\n';
  }
  if (!feedback.empty() && run.feedbackWritten && (!rc.ok() || run.warningsMet != 0))
    std::cout << filled(t.feedbackFile, kx::escapeControls(feedback)) << '\n';
  end_program(program_exit_status(rc.code));
}
