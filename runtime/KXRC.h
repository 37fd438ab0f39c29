// The return-code record of every operation.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "runtime/KXSecrets.h"
#include "runtime/KXTypes.h"

// A result nobody looks at is a failure nobody sees: the compiler points out
// every ignored record.
class [[nodiscard]] KXRC {
 public:
  // nativeKind values
  enum : int32_t {
    KindOS = 0,
    KindDatabase = 1,
    KindMetadata = 2,
    KindNone = 3,
    KindCatalogue = 5,
    KindTagImport = 11,
  };

  explicit KXRC(int32_t msg = 0, int32_t native = 0, int32_t kind = KindNone)
      : code(msg), nativeCode(native), reserved(0), nativeKind(kind) {}
  KXRC(const KXRC&) = default;
  KXRC& operator=(const KXRC&) = default;
  KXRC(KXRC&&) noexcept = default;
  // Most results carry no text: only the texts that are there are moved.
  KXRC& operator=(KXRC&& other) noexcept {
    code = other.code;
    nativeCode = other.nativeCode;
    reserved = other.reserved;
    nativeKind = other.nativeKind;
    moveText(method, other.method);
    moveText(source, other.source);
    moveText(nativeText, other.nativeText);
    moveText(context, other.context);
    moveText(hostName, other.hostName);
    moveText(sqlState, other.sqlState);
    for (size_t i = 0; i < tokens.size(); ++i) moveText(tokens[i], other.tokens[i]);
    return *this;
  }
  ~KXRC() = default;

  void reset() { *this = KXRC(); }

  void setTokens(const KXSTRING& t1 = {}, const KXSTRING& t2 = {}, const KXSTRING& t3 = {},
                 const KXSTRING& t4 = {}, const KXSTRING& t5 = {}, const KXSTRING& t6 = {},
                 const KXSTRING& t7 = {}, const KXSTRING& t8 = {}, const KXSTRING& t9 = {},
                 const KXSTRING& t10 = {});
  void getTokens(KXSTRING& t1, KXSTRING& t2, KXSTRING& t3, KXSTRING& t4, KXSTRING& t5,
                 KXSTRING& t6, KXSTRING& t7, KXSTRING& t8, KXSTRING& t9, KXSTRING& t10) const;

  // Appends one line to the trail ("\n" between lines); returns the record.
  KXRC& addContext(const KXSTRING& text);
  KXRC& setContext(const KXSTRING& text);
  void setSqlState(const char* text);

  KXSTRING getMethod() const { return method; }
  KXSTRING getSqlState() const { return sqlState; }
  KXSTRING getNativeText() const { return nativeText; }

  bool operator==(int32_t c) const { return code == c; }
  bool operator!=(int32_t c) const { return code != c; }
  bool ok() const { return code == 0; }

  int32_t code;
  int32_t nativeCode;
  uint32_t reserved;
  int32_t nativeKind;
  KXSTRING method;
  KXSTRING source;
  KXSTRING nativeText;
  KXSTRING context;
  KXSTRING hostName;
  KXSTRING sqlState;
  std::array<KXSTRING, 10> tokens;  // token 1 is tokens[0]

 private:
  static void moveText(KXSTRING& to, KXSTRING& from) noexcept {
    if (to.empty() && from.empty()) return;
    to = std::move(from);
  }
};

namespace kx {

// A failure record as the metadata classes and the tag code raise it.
KXRC makeError(int32_t code, int32_t nativeKind, const KXSTRING& source, const KXSTRING& method,
               std::initializer_list<KXSTRING> tokens = {});

// Completes a value-too-long record (3110): token 5 the value's length and
// token 6 the limit it passed, each with its unit ("300 bytes", "254
// bytes"; a byte count of a value whose characters are fewer says those
// too). `characters`: the limit counts characters; a `value` that is
// hidden (a password) shows no length.
void setLengthTokens(KXRC& rc, const KXSTRING& value, size_t limit, bool characters = false,
                     bool hidden = false);

// The process's raw command line (arguments joined by blanks), read anew
// at each call. It holds the control-database password: a record never
// stores it; the database layer, the thread operations, the host-name
// lookup and the message resolver store maskedCommandLine (KXSecrets.h).
KXSTRING commandLine();

}  // namespace kx
