// A bare client for the game server's tests: plain sockets and the network
// library's framing, with no worker thread, so every byte and packet the
// server writes can be seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/vek_types.h"

namespace game_server_test {

struct WireEvent {
  enum Kind { Message, Reply, FramingError, DecodeError, Dropped, Closed, Timeout };
  WireEvent(Kind k = Timeout, int i = 0, int m = 0) : kind(k), id(i), messageId(m) {}
  Kind kind;
  int id = 0;         // message id or reply code
  int messageId = 0;  // the packets' message id
  std::vector<uint8_t> body;
  int cipherFlags = -1;  // flags of the cipher layer as received
};

class WireClient {
 public:
  WireClient() = default;
  ~WireClient();
  WireClient(const WireClient&) = delete;
  WireClient& operator=(const WireClient&) = delete;

  bool Connect(int port);
  void Close();
  bool SendGreeting();
  bool SendRaw(const void* data, size_t n);
  // Sends one message as the client does (cipher on, CRC on); the message id used.
  int Send(int id, const std::vector<uint8_t>& body, bool replyExpected);
  // The packets of one message, without writing them.
  std::vector<uint8_t> Packets(int id, const std::vector<uint8_t>& body, bool replyExpected, int messageId);

  // The next delivered message, reply or error, waiting at most timeoutMs.
  WireEvent Next(int timeoutMs);
  // Send, then wait for its reply.
  WireEvent Request(int id, const std::vector<uint8_t>& body, int timeoutMs = 5000);

  // Every packet header seen so far, in order.
  const std::vector<VekPacketHeader>& Headers() const { return m_headers; }
  size_t BytesReceived() const { return m_received; }

 private:
  struct State;
  State* State_();
  int m_fd = -1;
  int m_messageCounter = 0;
  int m_serialCounter = 0;
  std::vector<VekPacketHeader> m_headers;
  size_t m_received = 0;
  State* m_state = nullptr;
};

template <typename T>
std::vector<uint8_t> Bytes(const T& record) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(p, p + sizeof record);
}

inline int32_t IntOf(const std::vector<uint8_t>& body, size_t index) {
  int32_t v = 0;
  if (4 * index + 4 <= body.size()) __builtin_memcpy(&v, body.data() + 4 * index, 4);
  return v;
}

}  // namespace game_server_test
