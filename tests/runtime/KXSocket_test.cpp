/*
 * Checks a socket object against the system's own host name and address parser, and the error
 * record it fills from a socket error code.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <string>

#include "runtime/KXSocket.h"

TEST(KXSocket, HostNameIsTheSystemName) {
  // One byte is held back from the call, so a name cut short still ends in a zero.
  char expected[256] = {};
  ASSERT_EQ(::gethostname(expected, sizeof expected - 1), 0);
  KXSocket socket;
  EXPECT_TRUE(socket.status.ok());
  KXSTRING name;
  EXPECT_TRUE(socket.GetHostName(name).ok());
  EXPECT_EQ(name, kx::fromUtf8(std::string(expected)));
}

TEST(KXSocket, FormatChoosesKindBySocketError) {
  // Both sides of 10000 are tried: 9999 gives kind 0, 10000 gives 5, and 0 has its own kind, 3.
  struct Case {
    int error;
    int kind;
  } cases[] = {{0, 3}, {9999, 0}, {10000, 5}, {11001, 5}, {-1, 0}};
  KXSocket socket;
  KXSTRING host;
  ASSERT_TRUE(socket.GetHostName(host).ok());
  for (const auto& c : cases) {
    KXRC rc;
    rc.context = L"kept";
    socket.FormatKXRC(rc, L"KXSocket::GetInetAddr", c.error, 6113, L"t1", L"", L"", L"t4");
    EXPECT_EQ(rc.nativeKind, c.kind) << c.error;
    EXPECT_EQ(rc.nativeCode, c.error);
    EXPECT_EQ(rc.code, 6113);
    EXPECT_EQ(rc.method, L"KXSocket::GetInetAddr");
    EXPECT_EQ(rc.source, kx::maskedCommandLine());
    EXPECT_EQ(rc.hostName, host);
    EXPECT_EQ(rc.tokens[0], L"t1");
    EXPECT_EQ(rc.tokens[3], L"t4");
    EXPECT_EQ(rc.tokens[4], L"");
    EXPECT_EQ(rc.context, L"kept");
  }
  // The loop compares the source with this same function, which would also pass if both were
  // empty.
  EXPECT_NE(kx::maskedCommandLine().find(L"runtime_tests"), KXSTRING::npos);
}

TEST(KXSocket, InetAddrIsDottedDecimalOrLeftAlone) {
  KXSocket socket;
  KXSTRING address = L"unchanged";
  KXRC rc = socket.GetInetAddr(address);
  if (rc.ok()) {
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, kx::toUtf8(address).c_str(), &parsed), 1);
    // Both values are in network byte order, so neither is converted.
    EXPECT_EQ(parsed.s_addr, socket.localAddress);
  } else {
    // A host whose name does not resolve.
    EXPECT_EQ(rc.code, 6113);
    EXPECT_EQ(address, L"unchanged");
  }
}
