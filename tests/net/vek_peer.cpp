/*
 * Plays the server's end of a connection for the tests. On the way out a body is encoded, cut into
 * pieces, wrapped in packets and joined into one string for Send. On the way in Read collects
 * bytes, ReadPacket uses the length prefix to take one packet, and ReadMessage joins pieces up to
 * the last one and decodes them. Both ways use the same key, bits and cipher flag. A Server holds
 * one listener and one connection at a time, and Accept must succeed before anything is read or
 * sent.
 */
#include "vek_peer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "net/vek_buffer.h"
#include "net/vek_wire.h"
#include "tests/platform/winsock/peer.h"

namespace vekpeer {

const BYTE kKey[16] = {0x5e, 0x2c, 0x7a, 0x91, 0xd4, 0x0f, 0x38, 0xb6,
                       0xe1, 0xa9, 0x5c, 0x0d, 0x27, 0xf4, 0x83, 0x6b};

namespace {

int ReadInt(const std::string& s, size_t at) {
  int32_t v;
  // Copied because the offset need not be aligned for an int. There is no bounds check: the caller
  // makes sure that four bytes are there.
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

}  // namespace

std::vector<std::string> EncodePieces(int id, const std::string& body) {
  VekMessage m{};
  m.header.nId = id;
  m.nBodyLength = static_cast<int32_t>(body.size());
  m.pBody = body.empty() ? nullptr : reinterpret_cast<BYTE*>(const_cast<char*>(body.data()));
  CVekBuffer encoded;
  std::vector<std::string> out;
  // A failed encoding gives no pieces, and Message then returns an empty string.
  if (!VekEncodeMessage(&m, kKey, kKeyBits, kCipher, 0, encoded)) return out;
  for (DWORD pos = 0; pos < encoded.GetSize(); pos += VEK_MAX_PIECE) {
    // The last piece takes only what is left. The 9000-byte bodies of the socket tests make three
    // pieces.
    const DWORD n = std::min<DWORD>(VEK_MAX_PIECE, encoded.GetSize() - pos);
    out.emplace_back(reinterpret_cast<const char*>(encoded.GetData(pos)), n);
  }
  return out;
}

std::string Packet(int type, int messageId, int index, bool last, const std::string& data, bool crc, int serial,
                   int replyExpected) {
  // The fields are taken as given, so tests can also build packets the client must refuse, such as
  // type 3 or piece index 0.
  VekPacketHeader h{};
  h.nType = type;
  h.nSerial = serial;
  h.nMessageId = messageId;
  h.nPieceIndex = index;
  h.nLastPiece = last ? 1 : 0;
  h.nReplyExpected = replyExpected;
  CVekBuffer out;
  VekBuildPacket(h, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()), crc, out);
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

std::string Message(int type, int messageId, int id, const std::string& body, bool crc) {
  const std::vector<std::string> pieces = EncodePieces(id, body);
  std::string out;
  // Index and serial both start at 1 for each message, so the serial does not run on over the
  // connection.
  for (size_t i = 0; i < pieces.size(); ++i)
    out += Packet(type, messageId, static_cast<int>(i + 1), i + 1 == pieces.size(), pieces[i], crc,
                  static_cast<int>(i + 1));
  return out;
}

Server::Server() { listener_ = peer::Listen(&port_, 16); }

Server::~Server() {
  CloseConnection();
  Stop();
}

bool Server::Accept(int timeoutMs) {
  if (listener_ < 0) return false;
  conn_ = peer::Accept(listener_, timeoutMs);
  if (conn_ >= 0) {
    int one = 1;
    // Without this, a small write could be held back until earlier data is acknowledged, and tests
    // that send a packet in two parts depend on each part leaving at once.
    setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return conn_ >= 0;
}

std::string Server::Read(size_t n, int timeoutMs) {
  std::string out;
  // One deadline covers the whole read, so bytes that trickle in do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[8192];
  while (out.size() < n) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // What is there already is taken without a poll.
    ssize_t got = recv(conn_, buf, std::min(sizeof buf, n - out.size()), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{conn_, POLLIN, 0};
      // A time-out or a failed poll ends the read with what has come so far; callers tell this by
      // the short length.
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) break;
      got = recv(conn_, buf, std::min(sizeof buf, n - out.size()), 0);
    }
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

bool Server::Quiet(int ms) {
  pollfd p{conn_, POLLIN, 0};
  // A closed or reset connection also wakes poll, so it does not count as quiet.
  return poll(&p, 1, ms) == 0;
}

bool Server::ReadPacket(VekPacketHeader* header, std::string* data, int timeoutMs) {
  const std::string length = Read(4, timeoutMs);
  if (length.size() != 4) return false;
  const int L = ReadInt(length, 0);
  // Checked before the second read, which would otherwise wait for bytes that may never come.
  if (L < VEK_PACKET_MIN_L || L > VEK_PACKET_MAX_L) return false;
  const std::string rest = Read(static_cast<size_t>(L), timeoutMs);
  if (rest.size() != static_cast<size_t>(L)) return false;
  if (!VekCheckPacket(reinterpret_cast<const BYTE*>(rest.data()), L, header)) return false;
  // L counts the 56 bytes before the data as well, so L = 60 leaves 4 bytes of data. The two reads
  // each get the full time-out.
  data->assign(rest, 56, std::string::npos);
  return true;
}

bool Server::ReadMessage(Received* out, int timeoutMs) {
  *out = Received{};
  CVekBuffer joined;
  for (;;) {
    VekPacketHeader h;
    std::string data;
    if (!ReadPacket(&h, &data, timeoutMs)) return false;
    // Recorded before the piece is joined, so the headers seen so far remain in *out when a later
    // step fails.
    out->headers.push_back(h);
    if (out->headers.size() == 1) out->firstPiece = data;
    if (!VekAppendPiece(joined, h, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()), 0,
                        0))
      return false;
    if (h.nLastPiece) break;
  }
  VekEnvelope* envelope = nullptr;
  VekMessage* message = nullptr;
  if (!VekDecodeMessage(joined.GetData(), joined.GetSize(), kKey, kKeyBits, kCipher, 0, &envelope, &message))
    return false;
  out->messageId = out->headers.front().nMessageId;
  out->id = message->header.nId;
  out->body.assign(reinterpret_cast<const char*>(message->pBody), static_cast<size_t>(message->nBodyLength));
  // The decoder hands over both objects. The body is reached through the message and so must be
  // freed before it.
  VekFreeMessageBody(message);
  delete message;
  delete envelope;
  return true;
}

bool Server::Send(const std::string& bytes) { return peer::SendText(conn_, bytes); }

void Server::CloseConnection() {
  CloseFd(conn_);
  // Forgetting the number keeps the destructor from closing it again, when it may already belong
  // to another socket.
  conn_ = -1;
}

void Server::ResetConnection() {
  if (conn_ < 0) return;
  peer::Reset(conn_);
  conn_ = -1;
}

void Server::Stop() {
  CloseFd(listener_);
  listener_ = -1;
}

int RefusingPort(uint16_t* port) { return peer::BindRefusing(port); }

int FullListener(uint16_t* port, int* filler) {
  const int fd = peer::ListenFull(port, filler);
  // Without the filling connection the backlog has room and a connect would be answered, so this
  // counts as failure. On success the caller closes both descriptors.
  if (fd >= 0 && *filler < 0) {
    peer::Close(fd);
    return -1;
  }
  return fd;
}

void CloseFd(int fd) { peer::Close(fd); }

}  // namespace vekpeer
