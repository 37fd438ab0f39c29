#include "tag/PROGMAIN.h"

#include "runtime/KXSecrets.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "dbaccess/KXConfiguration.h"
#include "dbaccess/KXOdbc.h"
#include "dbaccess/KXOdbcDialect.h"
#include "runtime/KXResolveMessage.h"
#include "runtime/KXSecrets.h"
#include "runtime/KXStop.h"
#include "tag/MSGRUNF.h"
#include "tag/RUNFILES.h"
#include "tag/TAGPARMS.h"

namespace {

const char kLoadFailure[] =
    "An internal error has occurred.  Cannot load the message file. Please re-install the "
    "product and try again.\n";
const char kRetrieveFailure[] =
    "An internal error has occurred. Cannot retrieve string from the message file.\n";

// The file's lines are read in pieces of at most 999 bytes, as a line
// buffer of 1000 bytes reads them; a CR before the line end is dropped.
bool readLine(std::FILE* file, std::string& line) {
  char buffer[1000];
  if (std::fgets(buffer, sizeof buffer, file) == nullptr) return false;
  line.assign(buffer);
  if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
    line.erase(line.size() - 2, 1);
  }
  return true;
}

}  // namespace

RunStart mark_run_start(int argc, char** argv, int firstOption, RefusedRun files) {
  RunStart start;
  start.feedback = feedback_option(argc, argv, argc >= firstOption ? firstOption : 1);
  start.files = std::move(files);
  if (start.feedback.empty()) return start;
  KXResolveMessage resolver;
  start.marked = begin_feedback_file(start.feedback, start.files.file, start.files.log,
                                     start.files.keep, resolver);
  return start;
}

std::FILE* open_message_text(const RunStart& start) {
  const char* root = std::getenv("KXSPATH");
  std::FILE* file = nullptr;
  std::string why;
  if (root == nullptr || *root == '\0') {
    why = "The environment variable KXSPATH, which names the installation folder, is not set.";
  } else {
    const std::string path = std::string(root) + "/bin/prvoxolv.str";
    if (path.size() > 299) {
      why = "The message file " + path + " (KXSPATH/bin/prvoxolv.str) has too long a name.";
    } else {
      file = std::fopen(path.c_str(), "r");
      if (file == nullptr)
        why = "The message file " + path + " (KXSPATH/bin/prvoxolv.str) cannot be opened: " +
              std::strerror(errno) + ".";
    }
  }
  if (file == nullptr) {
    std::cout << kLoadFailure << why << '\n';
    if (!start.feedback.empty()) {
      KXResolveMessage resolver;
      KXRC rc;
      set_import_error(rc, kNoMessageText, L"PROGMAIN", L"open_message_text");
      rc.tokens[0] = kx::fromUtf8(why);
      // The catalogue may be missing as well: the line carries the cause.
      const KXSTRING text = kx::fromUtf8(why);
      (void)write_feedback_file(
          start.feedback,
          feedback_lines(start.files.file, start.files.log, rc, resolver, true, nullptr, &text),
          start.files.keep);
    }
    end_program(1);
  }
  return file;
}

void read_message_text(std::FILE* file, std::string& out, const std::string& key, int lines) {
  out.clear();
  std::string line;
  while (readLine(file, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    for (int i = 0; i < lines; ++i) {
      std::string text;
      if (readLine(file, text)) out += text;
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return;
  }
  out = kRetrieveFailure;
}

bool option_has_prefix(const std::string& arg, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return arg.size() >= n && ::strncasecmp(arg.c_str(), prefix, n) == 0;
}

bool is_numeric_arg(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int program_exit_status(int32_t messageNumber) {
  if (messageNumber == 0) return 0;
  const int low = static_cast<int>(static_cast<uint32_t>(messageNumber) & 0xFFu);
  return low == 0 ? 255 : low;
}

KXRC command_line_refusal(int32_t number, const std::string& argument, const wchar_t* module,
                          const wchar_t* method) {
  KXRC why;
  if (number == 0) return why;
  set_import_error(why, number, module, method);
  // An empty argument shows as one, not as a missing insert.
  why.tokens[0] = argument.empty() ? KXSTRING(L"\"\"") : kx::fromUtf8(argument);
  return why;
}

void refuse_command_line(const std::string& usage, int argc, char** argv,
                         const wchar_t* module, const wchar_t* method,
                         RefusedRun (*names)(const char* first), const KXRC& why) {
  KXResolveMessage resolver;
  // The argument refused comes first: the usage text alone does not say
  // which of a long command line is wrong.
  const KXSTRING reason = why.ok() ? KXSTRING() : run_message_text(resolver, why);
  if (!reason.empty()) std::cout << kx::toUtf8(reason) << '\n';
  std::cout << usage << '\n';
  const KXSTRING feedback = feedback_option(argc, argv, 1);
  if (!feedback.empty() && argc > 1) {
    const RefusedRun run = names(argv[1]);
    KXRC refused;
    set_import_error(refused, kBadCommandLine, module, method);
    KXSTRING text = run_message_text(resolver, refused);
    if (!reason.empty()) text += L" " + reason;
    (void)write_feedback_file(
        feedback, feedback_lines(run.file, run.log, refused, resolver, false, nullptr, &text),
        run.keep);
  }
  end_program(1);
}

ProgramOptions read_program_options(int argc, char** argv, int fixed,
                                    const RefuseCommandLine& refuse,
                                    const std::function<bool(const std::string& arg)>& own) {
  const auto refused = [&](int32_t why, const std::string& argument) {
    refuse(why, argument);
    std::abort();  // refuse ends the program
  };
  if (argc > 1 && std::strcmp(argv[1], "?") == 0) refused(0, std::string());
  if (argc - 1 < fixed) refused(kTooFewArguments, std::to_string(argc - 1));
  ProgramOptions options;
  // Each once: of two, one would be dropped without a word.
  bool hasPrefix = false, hasFeedback = false;
  const auto once = [&](bool& given, const std::string& arg) {
    if (given) refused(kRepeatedOption, arg);
    given = true;
  };
  for (int i = fixed + 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (option_has_prefix(arg, "prefix=")) {
      once(hasPrefix, arg);
      options.prefix = kx::fromUtf8(arg.substr(7));
    } else if (option_has_prefix(arg, "feedback=")) {
      once(hasFeedback, arg);
      // Taken empty, the run would write no feedback file without a word.
      if (arg.size() == 9) refused(kEmptyOption, arg);
      options.feedback = kx::fromUtf8(arg.substr(9));
    } else if (!own(arg)) {
      refused(kNotAnOption, arg);
    }
  }
  // The prefix is written into every statement: only a plain identifier
  // is taken.
  if (!KXOdbcDialect::isPlainIdentifier(options.prefix))
    refused(kx::kBadPrefixMessage, kx::toUtf8(options.prefix));
  return options;
}

void connect_or_end(const KXSTRING& dataSource, const KXSTRING& prefix, const KXSTRING& userId,
                    KXSTRING& password, bool companion, KXResolveMessage& resolver,
                    const std::string& connectFailed, const KXSTRING& failedText,
                    const KXSTRING& feedback,
                    const std::function<std::vector<std::string>(const KXRC& rc)>& lines) {
  KXRC rc = KXConfiguration::init(dataSource, prefix, userId, password, 1);
  // A connect that a stop signal came upon ends within its login time-out
  // (no driver call cancels it): the run ends as stopped.
  if (!rc.ok() && kx::stopSignal() != 0) rc = stop_requested(L"PROGMAIN", L"connect_or_end");
  const auto forget = [&] {
    KXConfiguration::forgetPassword(companion);
    kx::wipeText(password);
    kx::forgetTakenSecret();
  };
  if (rc.ok()) {
    forget();
    return;
  }
  // The catalogue's text names the data source and user, the driver's the
  // cause.
  std::cout << connectFailed << '\n' << kx::toUtf8(run_message_text(resolver, rc)) << '\n';
  const KXRC written = write_feedback_file(feedback, lines(rc));
  if (!written.ok())
    std::cout << kx::toUtf8(failedText + run_message_text(resolver, written)) << '\n';
  forget();
  end_program(program_exit_status(rc.code));
}

void end_program(int status) {
  KXOdbcStopWatch::endActive();
  std::cout.flush();
  std::fflush(stdout);
  // _exit runs no exit handler: the secrets are wiped here.
  kx::forgetSecrets();
  ::_exit(status);
}
