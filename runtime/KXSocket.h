// Local host name and IPv4 address for error reports.
#pragma once

#include <cstdint>

#include "runtime/KXRC.h"

class KXSocket {
 public:
  // Never throws; the outcome is kept in `status` (always success here).
  KXSocket();
  ~KXSocket() = default;
  KXSocket(const KXSocket&) = delete;
  KXSocket& operator=(const KXSocket&) = delete;

  // On failure the argument keeps what it held.
  KXRC GetHostName(KXSTRING& localHostName);
  KXRC GetInetAddr(KXSTRING& address);

  // Fills code, nativeCode, nativeKind, tokens, method, source (the command
  // line) and hostName of `target`. A socket error of 0 has no native code
  // (kind 3); 10000 and above are catalogue numbers (kind 5); any other is
  // an operating-system error (kind 0).
  void FormatKXRC(KXRC& target, const KXSTRING& methodName, KXINT socketError,
                  KXINT messageNumber, const KXSTRING& token1, const KXSTRING& token2,
                  const KXSTRING& token3, const KXSTRING& token4);

  int32_t socketError = 0;
  KXRC status;
  uint32_t localAddress = 0;  // network byte order; set by a successful GetInetAddr
};
