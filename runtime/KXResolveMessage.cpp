/*
 * Turns a return-code record into readable text. UnloadKxrc lays the record's tokens out as twelve
 * numbered inserts, LookupFileMsg fetches the catalogue text by number, and substitute puts the
 * inserts into it. ResolveMsgs joins these steps and picks a second text by the kind of native
 * code; shownText builds on it to give a single masked line. A missing catalogue or message is
 * reported in the text itself, not as an error.
 */
#include "runtime/KXResolveMessage.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/KXMessageCatalogue.h"
#include "runtime/KXTrace.h"

namespace {

constexpr size_t kInsertBytes = 512;

// Cuts at a character boundary so that no partial character remains.
KXSTRING cutInsert(const KXSTRING& insert) {
  if (insert.empty()) return L"?";
  size_t bytes = 0;
  for (size_t i = 0; i < insert.size(); ++i) {
    size_t width = kx::utf8Length(insert.substr(i, 1));
    // Stops before the character that would pass the limit: with 511 bytes taken, a two-byte
    // character would make 513, so the insert ends at 511.
    if (bytes + width > kInsertBytes) return insert.substr(0, i);
    bytes += width;
  }
  return insert;
}

// Whether the placeholder at text[open..close] is a tag value, WORD({n}) or
// {m}({n}): an empty one is then shown as a tag file writes it, WORD().
bool isTagValue(const KXSTRING& text, size_t open, size_t close) {
  // The bounds are tested first, so that the reads on either side of the braces stay inside the
  // text. In NAME({1}) the brace is at 5, the parenthesis at 4 and the letter E at 3.
  if (open < 2 || text[open - 1] != L'(' || close + 1 >= text.size() || text[close + 1] != L')')
    return false;
  const wchar_t word = text[open - 2];
  return (word >= L'A' && word <= L'Z') || (word >= L'0' && word <= L'9') || word == L'}';
}

}  // namespace

std::string KXResolveMessage::cataloguePath() {
  const char* root = std::getenv("KXSPATH");
  if (!root || !*root) return {};
  std::string path(root);
  // With KXSPATH set to /opt/kx or /opt/kx/ the result is the same: /opt/kx/msg/ryxqel.mo.
  if (path.back() != '/') path += '/';
  return path + "msg/" + kCatalogue;
}

KXSTRING KXResolveMessage::substitute(const KXSTRING& text, const Inserts& inserts) {
  KXSTRING out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'{') {
      size_t close = text.find(L'}', i + 1);
      if (close != KXSTRING::npos && close - i - 1 >= 1 && close - i - 1 <= 2) {
        KXSTRING digits = text.substr(i + 1, close - i - 1);
        bool numeric = digits.find_first_not_of(L"0123456789") == KXSTRING::npos;
        // Converted only when both characters at most are digits, so std::stoi cannot throw here.
        int n = numeric ? std::stoi(digits) : 0;
        // {0}, {01} and {13} are no placeholders and stay in the text as written.
        if (numeric && digits[0] != L'0' && n >= 1 && n <= 12) {
          const KXSTRING& insert = inserts[static_cast<size_t>(n - 1)];
          if (!insert.empty() || !isTagValue(text, i, close)) out += cutInsert(insert);
          // Goes on behind the closing brace. The insert itself is not scanned, so a token that
          // contains "{2}" appears literally.
          i = close;
          continue;
        }
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

void KXResolveMessage::UnloadKxrc(const KXRC& rc, const KXSTRING& extraText, int32_t extraNumber,
                                  int32_t& messageNumber, int32_t& nativeKind, Inserts& inserts) {
  messageNumber = rc.code;
  nativeKind = rc.nativeKind;
  for (size_t i = 0; i < 7; ++i) inserts[i] = rc.tokens[i];
  inserts[7] = extraText;
  inserts[8] = std::to_wstring(extraNumber);
  // Inserts 8 and 9 come from the caller, which shifts the last three tokens by two: token 8, at
  // index 7, is shown by {10}.
  for (size_t i = 0; i < 3; ++i) inserts[9 + i] = rc.tokens[7 + i];
}

KXRC KXResolveMessage::LookupFileMsg(int32_t messageNumber, KXSTRING& text,
                                     const Inserts& inserts) {
  kx::TraceScope trace(L"KXResolveMessage::LookupFileMsg(...)");
  const std::string path = cataloguePath();
  const KXSTRING number = std::to_wstring(messageNumber);
  if (path.empty()) {
    text = L"No text for message " + number +
           L": the message catalogue cannot be found because KXSPATH is not set.";
    return KXRC();
  }
  std::string found;
  int err = kxplat::lookupMessage(path, std::to_string(messageNumber), found);
  if (err == 0) {
    text = substitute(kx::fromUtf8(found), inserts);
  } else if (err == ENOMSG) {
    text = L"Message " + number + L" is not in the message catalogue " + kx::fromUtf8(path) + L".";
  } else if (err == ENOENT) {
    text = L"No text for message " + number + L": the message catalogue " + kx::fromUtf8(path) +
           L" does not exist.";
  } else {
    std::string reason;
    // Falls back to the bare number, as in "error 5", when the system has no text for it.
    if (!kxplat::systemMessage(err, reason)) reason = "error " + std::to_string(err);
    text = L"No text for message " + number + L": the message catalogue " + kx::fromUtf8(path) +
           L" cannot be read (" + kx::fromUtf8(reason) + L").";
  }
  return KXRC();
}

KXRC KXResolveMessage::LookupSysMsg(int32_t number, KXSTRING& text) {
  kx::TraceScope trace(L"KXResolveMessage::LookupSysMsg(...)");
  std::string found;
  if (!kxplat::systemMessage(number, found)) {
    KXRC rc(9152, EINVAL, KXRC::KindOS);
    rc.method = L"KXResolveMessage::LookupSysMsg";
    rc.source = kx::maskedCommandLine();
    rc.setTokens(std::to_wstring(number));
    return rc;
  }
  text = kx::fromUtf8(found);
  return KXRC();
}

KXRC KXResolveMessage::ResolveMsgs(const KXRC& rc, KXSTRING& secondaryText, KXSTRING& primaryText,
                                   const KXSTRING& extraText, int32_t extraNumber) {
  kx::TraceScope trace(L"KXResolveMessage::ResolveMsgs(...)");
  int32_t number = 0, kind = 0;
  Inserts inserts;
  UnloadKxrc(rc, extraText, extraNumber, number, kind, inserts);
  // Done before the native code is looked at, so the primary text is already filled if the system
  // lookup below fails. In that case secondaryText keeps what the caller had in it.
  KXRC result = LookupFileMsg(number, primaryText, inserts);
  if (!result.ok()) return result;
  if (kind == KXRC::KindOS) {
    KXSTRING system;
    result = LookupSysMsg(rc.nativeCode, system);
    if (!result.ok()) return result;
    secondaryText = system;
  } else if (kind == KXRC::KindCatalogue) {
    KXSTRING text;
    (void)LookupFileMsg(rc.nativeCode, text, inserts);  // always gives a text
    secondaryText = text;
  } else {
    secondaryText = rc.nativeText;
  }
  return KXRC();
}

// The secondary text is fetched but not shown; the cause in parentheses comes from the record's
// own fields. SQLSTATE 42000 with the native text "syntax error" adds " (SQLSTATE 42000: syntax
// error)".
KXSTRING KXResolveMessage::shownText(const KXRC& rc) {
  KXSTRING secondary;
  KXSTRING primary;
  // A text the catalogue lacks still gives one of ours naming the number.
  (void)ResolveMsgs(rc, secondary, primary, KXSTRING(), 0);
  KXSTRING cause;
  if (!rc.sqlState.empty()) {
    cause = L"SQLSTATE " + rc.sqlState;
    if (!rc.nativeText.empty()) cause += L": " + rc.nativeText;
  } else {
    cause = rc.nativeText;
  }
  // Driver texts often end with a line break.
  while (!cause.empty() && (cause.back() == L'\n' || cause.back() == L'\r' || cause.back() == L' '))
    cause.pop_back();
  if (!cause.empty()) primary += L" (" + cause + L")";
  // Masking comes first because it looks for secrets exactly as registered; escaping before it
  // would alter a secret that holds a control character, and it would no longer be found.
  return kx::escapeControls(kx::maskText(primary));
}
