// The far end of the tests' connections, written on plain POSIX sockets so the
// socket layer is checked against the system rather than against itself. No
// Windows names here: this header sits beside winsock.h in the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace peer {

// A listening socket on 127.0.0.1 at a free port (host order in *port).
int Listen(uint16_t* port, int backlog = 64);
// Accepts one connection within timeoutMs; -1 on time-out.
int Accept(int listener, int timeoutMs = 5000);
// A blocking connection to 127.0.0.1:port; -1 on failure.
int Connect(uint16_t port);

// A port on 127.0.0.1 where a connection is refused: bound, never listening,
// held until the fd is closed.
int BindRefusing(uint16_t* port);
// A listener whose queue is full, so that new connections stay pending; the
// connection filling it is returned through *filler.
int ListenFull(uint16_t* port, int* filler);

bool SendAll(int fd, const void* data, size_t size);
bool SendText(int fd, const std::string& text);
// Reads what arrives within timeoutMs, up to `max` bytes; stops at end of stream.
std::string Read(int fd, size_t max, int timeoutMs = 2000);
// Reads and drops everything for `ms`.
size_t Drain(int fd, int ms);
void ShutWrite(int fd);
void Close(int fd);
// An abortive close: the other side sees a reset.
void Reset(int fd);
// Shrinks the receive buffer so a sender fills it quickly.
void SetSmallReceiveBuffer(int fd);
// Small sends leave at once, each in a segment of its own.
void SetNoDelay(int fd);

// Open descriptors of this process.
int CountOpenFds();

}  // namespace peer
