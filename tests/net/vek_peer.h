// A scripted game server for the connection tests: plain POSIX sockets on
// loopback, and the library's own framing and codec to read what the client
// sends and to build what it should receive. No Windows socket names here:
// this header sits beside winsock.h in the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/vek_types.h"

namespace vekpeer {

// The key and flags both ends use in the tests.
extern const BYTE kKey[16];
constexpr int kKeyBits = 128;
constexpr int kCipher = VEK_CODEC_ENCRYPT;

// One message as the client sent it.
struct Received {
  std::vector<VekPacketHeader> headers;  // one per piece, in arrival order
  int messageId = 0;
  int id = 0;  // the VekMessageHeader id
  std::string body;
  std::string firstPiece;  // the data of the first packet, still encoded
};

// The encoded form of message `id` with `body` (cipher on, compression off),
// cut into the data of its packets.
std::vector<std::string> EncodePieces(int id, const std::string& body);
// One packet of the given type around `data`.
std::string Packet(int type, int messageId, int index, bool last, const std::string& data, bool crc = true,
                   int serial = 1, int replyExpected = 0);
// Every packet of a whole message.
std::string Message(int type, int messageId, int id, const std::string& body, bool crc = true);

class Server {
 public:
  Server();  // listening on 127.0.0.1, a free port
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t Port() const { return port_; }
  bool Accept(int timeoutMs = 5000);
  // Exactly n bytes, or fewer when the time runs out or the stream ends.
  std::string Read(size_t n, int timeoutMs = 5000);
  // Nothing at all arrives for ms.
  bool Quiet(int ms);
  // One packet; false on time-out, end of stream or a framing error.
  bool ReadPacket(VekPacketHeader* header, std::string* data, int timeoutMs = 5000);
  // The packets of one message up to its last piece, decoded.
  bool ReadMessage(Received* out, int timeoutMs = 5000);
  bool Send(const std::string& bytes);
  bool Reply(int messageId, int code, const std::string& body) {
    return Send(Message(VEK_PACKET_RESPONSE, messageId, code, body));
  }
  bool Notify(int messageId, int id, const std::string& body) {
    return Send(Message(VEK_PACKET_MESSAGE, messageId, id, body));
  }
  void CloseConnection();
  void ResetConnection();  // the client sees a reset
  void Stop();             // no more listening
  int Connection() const { return conn_; }

 private:
  int listener_ = -1;
  int conn_ = -1;
  uint16_t port_ = 0;
};

// A port where connections are refused while the returned descriptor lives.
int RefusingPort(uint16_t* port);
// A listener whose backlog is full, so a connect stays unanswered; the
// connection that fills it is returned through *filler.
int FullListener(uint16_t* port, int* filler);
void CloseFd(int fd);

}  // namespace vekpeer
