// The socket helpers of the library utilities: host resolution and the
// liveness test the connection runs before every write.
#pragma once

#include "platform/types.h"
#include "platform/winsock/winsock.h"

// Family AF_INET, the port in network order; the empty host gives INADDR_ANY
// without a lookup, else a dotted address, else the first address of a name
// lookup. None: WSAEINVAL set, FALSE.
BOOL VekResolveAddress(const char* host, int port, sockaddr_in* out);
// -1 for an invalid or null socket; 1 on systems before the NT family; else
// the seconds the socket has been connected, -1 when it is not or on failure.
int VekGetConnectTime(SOCKET s);
BOOL VekIsSocketAlive(SOCKET s);
