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

#include <vector>

#include "runtime/KXTypes.h"

namespace kx {

// Secrets shorter than this are masked inside free text only as whole words.
constexpr size_t kMaskAnywhereLength = 4;

// Registers a secret; an empty one or one already known is ignored. Safe
// from any thread.
void registerSecret(const KXSTRING& secret);
// Wipes and forgets every registered secret (done by itself at exit).
void forgetSecrets();

// The process's command line, arguments joined by blanks, with every
// registered secret masked.
KXSTRING maskedCommandLine();
// The command-line rule applied to the given arguments, joined by blanks.
KXSTRING maskArguments(const std::vector<KXSTRING>& arguments);
// The free-text rule applied to `text`.
KXSTRING maskText(const KXSTRING& text);

}  // namespace kx
