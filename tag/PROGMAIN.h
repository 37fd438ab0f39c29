// What the two programs' entries share: the message text file, the command
// line's option words, the exit status of a run and the end of the process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tag/RUNFILES.h"

// What a feedback file says of a run that did not start: the file and log
// names it reports and the files it must not be, from the first argument.
struct RefusedRun {
  std::string file, log;
  KeptFiles keep;
};

// The feedback file of a run, marked as not ended (13260) as the program's
// first act, before the message texts are read: an earlier run's result
// never stands for a run that is killed, refused or cannot start. The file
// is the feedback= option from argument `firstOption` on, or from any
// argument when the command line is too short to be a run's.
struct RunStart {
  KXSTRING feedback;  // empty: none named
  RefusedRun files;   // the names its lines give, and what it must not be
  KXRC marked;        // the mark's failure (13262, 13264), told once the texts are read
};
RunStart mark_run_start(int argc, char** argv, int firstOption, RefusedRun files);

// The installation's message text file ($KXSPATH/bin/prvoxolv.str), open
// for reading; a program that cannot open it says so, writes 13269 into
// the feedback file of `start` and ends with 1.
std::FILE* open_message_text(const RunStart& start);

// The text of the block `key` with `lines` text lines, read on from where
// the file stands (the file is never rewound); a key that is not found
// gives the retrieve failure text.
void read_message_text(std::FILE* file, std::string& out, const std::string& key, int lines);

// An option word `arg` that starts with `prefix`, in any case.
bool option_has_prefix(const std::string& arg, const char* prefix);

// At least one character, every one a decimal digit.
bool is_numeric_arg(const std::string& text);

// The exit status of a run's message number: Linux keeps 8 bits of it, so
// a failure whose number is a multiple of 256 would read as success. 0
// stays 0; any other number gives its low 8 bits, or 255 where those are 0.
int program_exit_status(int32_t messageNumber);

// Why a command line is refused, naming the argument: 13266 an argument
// that is no option, 9170 a prefix that is no plain identifier (its
// value), 13267 a restart number beyond 32 bits, 13268 too few arguments
// (`argument`: how many were given), 13273 an option given a second time,
// 13279 an option without its value.
// `number` 0 (a lone "?" asks for the usage) gives no record.
KXRC command_line_refusal(int32_t number, const std::string& argument, const wchar_t* module,
                          const wchar_t* method);

// A refused command line: what was refused (`why`, unless it is none),
// then the usage text; a feedback file named in any argument says the run
// did not start (13265 from `module`'s `method`, followed by the text of
// `why`), so that an earlier run's result does not stand for it. Ends the
// process with 1.
[[noreturn]] void refuse_command_line(const std::string& usage, int argc, char** argv,
                                      const wchar_t* module, const wchar_t* method,
                                      RefusedRun (*names)(const char* first), const KXRC& why);

// How a program refuses its command line: the reason's message number (0:
// "?", the usage alone) and the argument it names. Ends the program.
using RefuseCommandLine = std::function<void(int32_t why, const std::string& argument)>;

// The options both programs read after their `fixed` arguments: prefix=
// (a plain identifier, ZEL when not given) and feedback=, each at most
// once. Any other word goes to `own` (false: no option of the program).
// A lone "?", too few arguments and a refused option end the program
// through `refuse`.
struct ProgramOptions {
  KXSTRING prefix = L"ZEL";
  KXSTRING feedback;
};
ProgramOptions read_program_options(int argc, char** argv, int fixed,
                                    const RefuseCommandLine& refuse,
                                    const std::function<bool(const std::string& arg)>& own);

// Connects to the control database; on failure says so on standard output
// (`connectFailed`, then the cause), writes the feedback file's `lines` of
// the failure (a failure of that write told after `failedText`) and ends
// the program. Once connected, `password` and every copy of it are wiped
// (with the companion connection made first where `companion`: see
// KXOdbcConnect::forgetSecret).
void connect_or_end(const KXSTRING& dataSource, const KXSTRING& prefix, const KXSTRING& userId,
                    KXSTRING& password, bool companion, KXResolveMessage& resolver,
                    const std::string& connectFailed, const KXSTRING& failedText,
                    const KXSTRING& feedback,
                    const std::function<std::vector<std::string>(const KXRC& rc)>& lines);

// Ends the process with `status` once standard output is written out and
// the registered secrets are wiped (no exit handler runs).
[[noreturn]] void end_program(int status);
