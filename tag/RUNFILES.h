// What both programs share about the files a run leaves: the feedback file
// (made at the start so that it never reads as success before the run has
// succeeded, written whole at the end), checked writes, files the run must
// not write over, and a run stopped by a signal.
#pragma once

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/KXRC.h"
#include "runtime/KXTypes.h"
#include "tag/MSGRUNF.h"

class KXResolveMessage;

// True when both names lead to one file: for files that exist, by device
// and inode (links followed), so a hard link or another spelling of the
// name counts; for names of files not made yet, by the absolute name each
// would be made under (a relative name, "..", a link to a folder or to the
// file itself resolved).
bool same_file(const std::string& a, const std::string& b);

// Opens `name` for reading into `in` when it is a regular file (a link is
// followed): a FIFO without a writer would hold the run for ever and a
// device never ends. Nothing waits: a FIFO is refused as it is opened.
// Otherwise `code` (the caller's "cannot be opened" message; token: the
// name) with the reason as its cause: the system's text, or that it is a
// FIFO, a device or no regular file.
KXRC open_regular_file(const std::string& name, std::ifstream& in, KXINT code,
                       const KXSTRING& source, const KXSTRING& method);

// Opens `name` for appending into `out`, made when missing. Nothing
// waits: a FIFO that no program reads is refused as it is opened (one
// that a program reads, a watcher of the log, is written as a file is).
// Otherwise `code` (token: the name) with the system's text as its cause.
KXRC open_append_file(const std::string& name, std::ofstream& out, KXINT code,
                      const KXSTRING& source, const KXSTRING& method);

// 13262 for `name` with the system's text for `error` (an errno value).
KXRC file_write_error(const std::string& name, int error, const KXSTRING& source,
                      const KXSTRING& method);
// 13264: the `what` file `name` is the run's `other` file.
KXRC same_file_error(const KXSTRING& what, const std::string& name, const KXSTRING& other,
                     const KXSTRING& source, const KXSTRING& method);
// 13261 when a stop signal was noted (kx::stopSignal), else success.
KXRC stop_requested(const KXSTRING& source, const KXSTRING& method);

// The feedback option's value among the arguments from `first` on (the last
// one given), or empty: a refused command line still reports through it.
KXSTRING feedback_option(int argc, char** argv, int first);

// The text of a failure as a run shows it (KXResolveMessage::shownText):
// with its cause, secrets masked, on one line.
KXSTRING run_message_text(KXResolveMessage& resolver, const KXRC& rc);

// The lines of a feedback file: ":FILE.", ":LOG.", ":RC." with the message
// number and native code, ":MESSAGE." with the text (`text` when given,
// else run_message_text) when the result is a failure or `withMessage`, and
// ":CHKPID." when `checkpoint` is given. Control characters are escaped, so
// every field stays on its line.
std::vector<std::string> feedback_lines(const std::string& file, const std::string& log,
                                        const KXRC& result, KXResolveMessage& resolver,
                                        bool withMessage = false,
                                        const KXINT* checkpoint = nullptr,
                                        const KXSTRING* text = nullptr);

// Files a run must not write over, with what each is ("list", "tag").
using KeptFiles = std::vector<std::pair<std::string, KXSTRING>>;

// The feedback file `name` (nothing when empty) written with `lines`, each
// ended by a line end, as a whole: a new file beside it (beside the file a
// link leads to) synced and renamed over it, so that a reader, also after a
// power loss, finds the earlier text or this one, never an empty or half
// file; a device is written in place. Every step is checked: 13262 when it
// could not be written completely. A name that is one of `keep` is refused
// with 13264 before anything is written.
KXRC write_feedback_file(const KXSTRING& name, const std::vector<std::string>& lines,
                         const KeptFiles& keep = {});

// The feedback file as the run starts: its file and log lines, and the
// result 13260 with its text, so that a run that never ends (kill -9)
// does not leave an earlier run's success behind.
KXRC begin_feedback_file(const KXSTRING& name, const std::string& file, const std::string& log,
                         const KeptFiles& keep, KXResolveMessage& resolver);
