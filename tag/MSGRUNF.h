// Message numbers of the run-files area, texts in msg/run-files.po.
// The files and the command line of a run, both programs.
#pragma once

#include "runtime/KXTypes.h"

// What the feedback file says while the run is on.
inline constexpr KXINT kRunNotEnded = 13260;
// Ctrl-C or SIGTERM.
inline constexpr KXINT kRunStopped = 13261;
// A file cannot be written completely.
inline constexpr KXINT kFileNotWritten = 13262;
// The import's log or feedback file, after its commit.
inline constexpr KXINT kReportNotWritten = 13263;
// A file the run would write is another file of the run.
inline constexpr KXINT kSameFile = 13264;
// The command line is not valid.
inline constexpr KXINT kBadCommandLine = 13265;
// An argument is no option of the program.
inline constexpr KXINT kNotAnOption = 13266;
// A restart number beyond a checkpoint number.
inline constexpr KXINT kRestartTooLarge = 13267;
// The program needs more arguments.
inline constexpr KXINT kTooFewArguments = 13268;
// The message text file cannot be read.
inline constexpr KXINT kNoMessageText = 13269;
// An option given a second time.
inline constexpr KXINT kRepeatedOption = 13273;
// An option without its value (feedback=).
inline constexpr KXINT kEmptyOption = 13279;
