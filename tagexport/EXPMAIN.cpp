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
  // Taken off the argument list first of all: ps shows no password.
  const KXSTRING password = kx::takeSecretArgument(argc, argv, 4);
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

  if (argc > 1 && std::strcmp(argv[1], "?") == 0) refuse(usage, argc, argv);
  if (argc - 1 < 4) refuse(usage, argc, argv, kTooFewArguments, std::to_string(argc - 1));
  const std::string listFile = argv[1];
  const KXSTRING dataSource = kx::fromUtf8(argv[2]);
  const KXSTRING userId = kx::fromUtf8(argv[3]);
  KXSTRING prefix = L"ZEL";
  KXSTRING feedback;
  ExportFlags flags;
  KXRC rc;
  // A prefix or feedback file given twice: one would be dropped without a
  // word.
  bool hasPrefix = false, hasFeedback = false;
  auto once = [&](bool& given, const std::string& arg) {
    if (given) refuse(usage, argc, argv, kRepeatedOption, arg);
    given = true;
  };
  for (int i = 5; i < argc; ++i) {
    const std::string arg = argv[i];
    if (option_has_prefix(arg, "prefix=")) {
      once(hasPrefix, arg);
      prefix = kx::fromUtf8(arg.substr(7));
    } else if (option_has_prefix(arg, "feedback=")) {
      once(hasFeedback, arg);
      feedback = kx::fromUtf8(arg.substr(9));
    } else if (option_has_prefix(arg, "/s")) {
      flags.s = 1;
    } else if (option_has_prefix(arg, "/r")) {
      flags.nonWarehouseTables = 0;
    } else if (option_has_prefix(arg, "/b")) {
      flags.childSteps = 0;
    } else {
      refuse(usage, argc, argv, kNotAnOption, arg);
    }
  }
  // The prefix is written into every statement: only a plain identifier
  // is taken.
  if (!KXOdbcDialect::isPlainIdentifier(prefix))
    refuse(usage, argc, argv, kx::kBadPrefixMessage, kx::toUtf8(prefix));

  // From here on the run ends as a failure on Ctrl-C or SIGTERM, and the
  // feedback file says that it has not ended until it has.
  kx::catchStopSignals();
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
  rc = KXConfiguration::init(dataSource, prefix, userId, password, 1);
  if (!rc.ok()) {
    // The catalogue's text names the data source and user, the driver's
    // the cause.
    std::cout << connectFailed << '\n' << kx::toUtf8(run_message_text(resolver, rc)) << '\n';
    const KXRC written =
        write_feedback_file(feedback, feedback_lines(tagFile, tagFile, rc, resolver));
    if (!written.ok()) std::cout << kx::toUtf8(texts.message + run_message_text(resolver, written)) << '\n';
    end_program(program_exit_status(rc.code));
  }
  ExportRun run(*KXOdbc::getConnection(0));
  rc = export_tagfile(run, listFile, dataSource, feedback, flags, texts);
  (void)run.connection.rollback();  // nothing was written
  std::cout << (rc.ok() ? success : failure) << '\n';
  end_program(program_exit_status(rc.code));
}
