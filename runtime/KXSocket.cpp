#include "runtime/KXSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "runtime/KXTrace.h"

namespace {

// Resolver failures have no errno; they take the catalogue numbers of the
// host-lookup errors (host not found, try again, unrecoverable, no data).
int resolverError(int eai) {
  switch (eai) {
    case EAI_SYSTEM: return errno;
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
    default: return 11004;
  }
}

}  // namespace

KXSocket::KXSocket() {
  // Nothing to start: the host name needs no socket library set-up. The
  // local address is learnt by GetInetAddr only when asked for, so that an
  // error report never waits for a name server.
  kx::TraceScope trace(L"KXSocket::KXSocket()");
}

KXRC KXSocket::GetHostName(KXSTRING& localHostName) {
  kx::TraceScope trace(L"KXSocket::GetHostName(KXSTRING&)");
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) {
    KXRC rc;
    FormatKXRC(rc, L"KXSocket::GetHostName", errno, 6114, {}, {}, {}, {});
    return rc;
  }
  localHostName = kx::fromUtf8(std::string(name));
  return KXRC();
}

KXRC KXSocket::GetInetAddr(KXSTRING& address) {
  kx::TraceScope trace(L"KXSocket::GetInetAddr(KXSTRING&)");
  KXSTRING host;
  KXRC rc = GetHostName(host);
  if (!rc.ok()) return rc;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int eai = ::getaddrinfo(kx::toUtf8(host).c_str(), nullptr, &hints, &found);
  if (eai != 0 || !found) {
    int err = eai != 0 ? resolverError(eai) : 11004;
    if (kx::tracing()) kx::traceValue(L"\tgethostbyname rc=", err);
    FormatKXRC(rc, L"KXSocket::GetInetAddr", err, 6113, {}, {}, {}, {});
    return rc;
  }
  char text[INET_ADDRSTRLEN] = {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const char* ok = ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  int err = errno;
  uint32_t raw = in->sin_addr.s_addr;
  ::freeaddrinfo(found);
  if (!ok) {
    if (kx::tracing()) kx::traceValue(L"\tinet_ntoa rc=", err);
    FormatKXRC(rc, L"KXSocket::GetInetAddr", err, 6116, {}, {}, {}, {});
    return rc;
  }
  address = kx::fromUtf8(std::string(text));
  localAddress = raw;
  return KXRC();
}

void KXSocket::FormatKXRC(KXRC& target, const KXSTRING& methodName, KXINT error,
                          KXINT messageNumber, const KXSTRING& token1, const KXSTRING& token2,
                          const KXSTRING& token3, const KXSTRING& token4) {
  if (kx::tracing()) kx::traceValue(L"\tsocket error code = ", error);
  target.nativeKind = error == 0 ? KXRC::KindNone
                      : error >= 10000 ? KXRC::KindCatalogue
                                       : KXRC::KindOS;
  target.nativeCode = error;
  target.code = messageNumber;
  target.setTokens(token1, token2, token3, token4);
  target.method = methodName;
  target.source = kx::maskedCommandLine();
  // The inner lookup is not formatted again: a failure only leaves the
  // host name empty.
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) == 0) target.hostName = kx::fromUtf8(std::string(name));
}
