// Secrets that must never show in an error record, a trace line or the
// output: the control-database password stands on the command line of both
// programs, and every record of the database layer, the thread operations,
// the host-name lookup and the message resolver stores that command line as
// its source. The registry lives here, in the runtime, so that every layer
// masks the same secrets the same way.
//
// Masking rules (the mask is "********"):
// - Command line: an argument that is a registered secret is masked whole,
//   whatever the secret's length (one character included). Inside any other
//   argument the free-text rule below applies, so that a secret buried in a
//   longer argument (a "sh -c" wrapper, "pwd=...") is masked too.
// - Free text (driver texts and the like): a secret of at least
//   kMaskAnywhereLength characters is masked wherever it occurs. A shorter
//   one is masked only where it stands as a whole word, that is where no
//   letter, digit or underscore touches it on either side: masking every
//   "a" or "ab" inside words would garble the text past reading and would
//   point out the secret all the same (every gap would be it).
//
// Copies of secrets held here (the registry, the command line read for
// masking, every temporary buffer) are wiped with explicit_bzero, which the
// compiler may not drop, when they are released: on clearing, on growth of
// a buffer (the old one is wiped) and at exit.
#pragma once

#include <utility>
#include <vector>

#include "runtime/KXTypes.h"

namespace kx {

// Secrets shorter than this are masked inside free text only as whole words.
constexpr size_t kMaskAnywhereLength = 4;

// Registers a secret; an empty one or one already known is ignored. Safe
// from any thread.
void registerSecret(const KXSTRING& secret);
// Wipes and forgets every registered secret and the taken argument (done
// by itself at exit).
void forgetSecrets();

// The process's command line, arguments joined by blanks, with every
// registered secret masked.
KXSTRING maskedCommandLine();
// The command-line rule applied to the given arguments, joined by blanks.
KXSTRING maskArguments(const std::vector<KXSTRING>& arguments);
// The free-text rule applied to `text`. Overlapping occurrences of secrets
// are masked as one; the cost grows with the text and the number of
// different secret lengths, not with the number of secrets.
KXSTRING maskText(const KXSTRING& text);
// The same for a text the caller gives up: one without secrets is handed
// back as it is, not copied.
KXSTRING maskText(KXSTRING&& text);

// No core file of the process from here on (RLIMIT_CORE 0, not dumpable):
// a password in memory must not land in one. Called before the password
// is read; it holds to the end, as the database driver keeps its copy for
// the life of the connection.
void keepOutOfCoreFiles();

// Wipes `text` (explicit_bzero, which the compiler may not drop) and empties it.
void wipeText(KXSTRING& text);

// Wipes and forgets the secret that takeSecretArgument took, once no text
// can hold it any more (the connection is made); the command line still
// shows the mask where it stood.
void forgetTakenSecret();

// Takes the secret argument argv[index] at start: registers it, returns it
// and overwrites it in place, so that other users of the machine (ps,
// /proc/PID/cmdline) never read it; the masked command line shows the mask
// where it stood. An index past the arguments gives the empty text.
KXSTRING takeSecretArgument(int argc, char** argv, int index);

// Connect strings and parameter texts: "key=value" parts separated by ";",
// a value in braces running to its closing brace ("}}" stands for one brace
// inside it). A part whose key names a password has a secret value: the
// characters after its "=" up to the next ";" or the end. A braced value of
// any other key is opaque; inside an unbraced one the scan goes on, so
// that "-x=1 -password=y" finds the second part.
//
// A key names a password when its last run of letters (A to Z, without
// regard to case) ends in PWD, PASSWD or PASSWORD: "PWD", " pwd ", "PWD.1",
// "LOGINPWD", "DB_Password"; not "-passwordfile" or "password_file".
bool namesPassword(const KXSTRING& key);
// The secret values of `text` as [begin, end) positions, in order.
std::vector<std::pair<size_t, size_t>> connectStringSecrets(const KXSTRING& text);
// `text` with every secret value left out ("PWD=x;UID=u" gives "PWD=;UID=u").
KXSTRING withoutConnectSecrets(const KXSTRING& text);
// `given` with each empty secret value (the form withoutConnectSecrets
// leaves) filled with the value that `stored` has under the same key (blanks
// around it and case aside), the n-th empty one with the n-th such value;
// a part that `stored` lacks stays empty. It undoes withoutConnectSecrets
// against the text it was made from.
KXSTRING withStoredConnectSecrets(const KXSTRING& given, const KXSTRING& stored);

}  // namespace kx
