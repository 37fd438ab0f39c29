#include "tagexport/EXPMAIN.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "dbaccess/KXOdbcDialect.h"
#include "runtime/KXResolveMessage.h"
#include "runtime/KXSecrets.h"
#include "runtime/KXStop.h"
#include "runtime/Timestamp.h"
#include "tagexport/ExportRun.h"
#include "tagexport/TAGXPORT.h"
#include "tag/MSGRUNF.h"
#include "tag/PROGMAIN.h"
#include "tag/RUNFILES.h"
#include "tag/TAGPARMS.h"

namespace {

[[noreturn]] void refuse(const std::string& usage, int argc, char** argv, int32_t why = 0,
                         const std::string& argument = std::string()) {
  refuse_command_line(
      usage, argc, argv, L"EXPMAIN", L"zel2exp2_main",
      [](const char* listFile) {
        const std::string tagFile = export_tagfile_name(listFile);
        return RefusedRun{tagFile, tagFile, export_kept_files(listFile, KXSTRING())};
      },
      command_line_refusal(why, argument, L"EXPMAIN", L"zel2exp2_main"));
}

// The tag file, and the files the run must not write over, as far as the
// arguments name them.
RefusedRun runFiles(int argc, char** argv) {
  if (argc < 2) return RefusedRun();
  const std::string tagFile = export_tagfile_name(argv[1]);
  return RefusedRun{tagFile, tagFile, export_kept_files(argv[1], KXSTRING())};
}

}  // namespace

int zel2exp2_main(int argc, char** argv) {
  kx::outliveTheConsole();
  // Taken off the argument list first of all: ps shows no password, and
  // no core file holds it.
  kx::keepOutOfCoreFiles();
  KXSTRING password = kx::takeSecretArgument(argc, argv, 4);
  // Then the feedback file says the run has not ended, whatever ends it.
  const RunStart start = mark_run_start(argc, argv, 5, runFiles(argc, argv));
  pin_local_time_zone();
  std::FILE* file = open_message_text(start);
  std::string connectFailed, usage, success, failure;
  ExportTexts texts;
  read_message_text(file, connectFailed, "ZEL2IMP2_STR2", 1);
  read_message_text(file, usage, "ZEL2EXP2_STR1", 9);
  read_message_text(file, success, "ZEL2EXP2_STR2", 1);
  read_message_text(file, failure, "ZEL2EXP2_STR3", 1);
  auto text = [file](const char* key) {
    std::string read;
    read_message_text(file, read, key, 1);
    return kx::fromUtf8(read);
  };
  texts.method = text("ZEL2EXP2_STR5");
  texts.message = text("ZEL2EXP2_STR6");
  texts.code = text("ZEL2EXP2_STR7");
  std::fclose(file);

  ExportFlags flags;
  const ProgramOptions options = read_program_options(
      argc, argv, 4,
      [&](int32_t why, const std::string& argument) { refuse(usage, argc, argv, why, argument); },
      [&](const std::string& arg) {
        if (option_has_prefix(arg, "/s")) {
          flags.s = 1;
        } else if (option_has_prefix(arg, "/r")) {
          flags.nonWarehouseTables = 0;
        } else if (option_has_prefix(arg, "/b")) {
          flags.childSteps = 0;
        } else {
          return false;
        }
        return true;
      });
  const std::string listFile = argv[1];
  const KXSTRING dataSource = kx::fromUtf8(argv[2]);
  const KXSTRING userId = kx::fromUtf8(argv[3]);
  const KXSTRING& feedback = options.feedback;
  KXRC rc;

  // From here on the run ends as a failure on Ctrl-C, SIGTERM or SIGHUP, and the
  // feedback file says that it has not ended until it has.
  kx::catchStopSignals();
  // A stop also ends a statement that the server holds.
  KXOdbcStopWatch stopWatch;
  KXResolveMessage resolver;
  const std::string tagFile = export_tagfile_name(listFile);
  rc = start.marked;
  if (!rc.ok()) {
    std::cout << kx::toUtf8(texts.message + run_message_text(resolver, rc)) << '\n' << failure << '\n';
    end_program(program_exit_status(rc.code));
  }

  // The export only reads, all in one transaction: the tag file shows one
  // state of the control database, and SQLite takes its read lock once
  // instead of once per statement.
  connect_or_end(dataSource, options.prefix, userId, password, false, resolver, connectFailed,
                 texts.message, feedback, [&](const KXRC& failure) {
                   return feedback_lines(tagFile, tagFile, failure, resolver);
                 });
  ExportRun run(*KXOdbc::getConnection(0));
  rc = export_tagfile(run, listFile, dataSource, feedback, flags, texts);
  (void)run.connection.rollback();  // nothing was written
  std::cout << (rc.ok() ? success : failure) << '\n';
  end_program(program_exit_status(rc.code));
}
