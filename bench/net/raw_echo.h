// A plain TCP ping-pong for the connection benchmark to measure against:
// POSIX sockets only, kept apart from the Windows socket names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rawecho {

// Starts a thread that accepts one connection on 127.0.0.1 and echoes every
// [4-byte length][bytes] frame until the connection ends. Returns the port.
uint16_t StartServer();
int Connect(uint16_t port);
// Sends one frame of n bytes and reads its echo; false on any failure.
bool RoundTrip(int fd, const void* data, size_t n, void* echo);
void Close(int fd);

}  // namespace rawecho
