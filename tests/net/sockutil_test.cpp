/*
 * Checks the socket helpers against the real socket layer: turning a host text into an address,
 * and telling whether a socket is connected and for how long. The second test builds its own
 * loopback connection and asks about the same socket before connecting, while connected and after
 * closing.
 */
#include "net/vek_sockutil.h"

#include <gtest/gtest.h>

namespace {

// Ip(127, 0, 0, 1) gives 0x0100007F, which a little-endian machine stores as the bytes 127, 0, 0,
// 1.
ULONG Ip(int a, int b, int c, int d) {  // network order, as sin_addr holds it
  return static_cast<ULONG>(a | b << 8 | c << 16 | d << 24);
}

TEST(SockUtil, ResolveAddress) {
  struct {
    const char* host;
    BOOL ok;
    ULONG address;
  } cases[] = {
      {"", TRUE, 0},  // any address, no lookup
      {"127.0.0.1", TRUE, Ip(127, 0, 0, 1)},
      {"10.1.2.3", TRUE, Ip(10, 1, 2, 3)},
      {"localhost", TRUE, Ip(127, 0, 0, 1)},
      {"no-such-host.invalid", FALSE, 0},
  };
  for (auto& c : cases) {
    sockaddr_in a;
    // Cleared so that the WSAEINVAL expected below can only come from this call.
    WSASetLastError(0);
    EXPECT_EQ(VekResolveAddress(c.host, 21336, &a), c.ok) << c.host;
    if (c.ok) {
      EXPECT_EQ(a.sin_family, AF_INET);
      EXPECT_EQ(a.sin_port, htons(21336));
      EXPECT_EQ(a.sin_addr.s_addr, c.address) << c.host;
    } else {
      EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    }
  }
  EXPECT_FALSE(VekResolveAddress("127.0.0.1", 1, nullptr));
}

// A connected loopback socket is alive; unconnected, closed and invalid ones are not.
TEST(SockUtil, ConnectTimeAndLiveness) {
  SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(server, INVALID_SOCKET);
  sockaddr_in a;
  ASSERT_TRUE(VekResolveAddress("127.0.0.1", 0, &a));
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(server, 1), 0);
  int len = sizeof a;
  // Binding to port 0 let the system choose; this writes the real port into the address that
  // connect uses.
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&a), &len), 0);

  SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_FALSE(VekIsSocketAlive(client));  // not connected yet
  EXPECT_EQ(VekGetConnectTime(client), -1);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  SOCKET peer = accept(server, nullptr, nullptr);
  ASSERT_NE(peer, INVALID_SOCKET);
  EXPECT_TRUE(VekIsSocketAlive(client));
  EXPECT_GE(VekGetConnectTime(client), 0);

  closesocket(client);
  EXPECT_FALSE(VekIsSocketAlive(client));
  EXPECT_FALSE(VekIsSocketAlive(INVALID_SOCKET));
  EXPECT_FALSE(VekIsSocketAlive(0));
  closesocket(peer);
  closesocket(server);
}

}  // namespace
