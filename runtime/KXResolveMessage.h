// Turns a KXRC into its message texts: the primary text is the catalogue
// message of its number with the inserts, the secondary text explains its
// native code (system message, catalogue message or the record's own text).
#pragma once

#include <array>

#include "runtime/KXRC.h"

class KXResolveMessage {
 public:
  // The catalogue file, found in the folder "msg" below $KXSPATH.
  static constexpr const char* kCatalogue = "ryxqel.mo";

  // Success, or 9152 when the system has no text for an operating-system
  // error (primaryText is filled all the same).
  KXRC ResolveMsgs(const KXRC& rc, KXSTRING& secondaryText, KXSTRING& primaryText,
                   const KXSTRING& extraText, int32_t extraNumber);

  // The text a run shows its user for `rc`, as one line: the primary text,
  // then the cause the record carries: the driver's SQLSTATE and its own
  // text for a database failure (or a failure caused by one), otherwise the
  // record's native text. Registered secrets are masked, control characters escaped.
  KXSTRING shownText(const KXRC& rc);

  using Inserts = std::array<KXSTRING, 12>;

  // Inserts 1-7 are tokens 1-7, 8 the extra text, 9 the extra number,
  // 10-12 tokens 8-10.
  static void UnloadKxrc(const KXRC& rc, const KXSTRING& extraText, int32_t extraNumber,
                         int32_t& messageNumber, int32_t& nativeKind, Inserts& inserts);

  // Always succeeds: a number the catalogue lacks, or a catalogue that
  // cannot be read, gives a text of our own naming the number.
  static KXRC LookupFileMsg(int32_t messageNumber, KXSTRING& text, const Inserts& inserts);

  // The system's text for an errno value, or 9152.
  static KXRC LookupSysMsg(int32_t number, KXSTRING& text);

  // Where the catalogue is looked for: $KXSPATH/msg/ryxqel.mo (empty when
  // KXSPATH is not set).
  static std::string cataloguePath();

  // Replaces {1} to {12} in `text`; an empty insert shows as "?", but as
  // nothing where it is a tag value (NAME({1}), {1}({2})), and an insert is
  // cut at 512 bytes of its UTF-8 form.
  static KXSTRING substitute(const KXSTRING& text, const Inserts& inserts);
};
