/*
 * Talks to a game server over one loopback socket and turns what comes back into WireEvents.
 * Outgoing messages are encoded, cut into packets and written on the caller's thread. Incoming
 * bytes gather in a reader, its packets go to one of two joiners, and finished messages queue
 * until Next() hands them out one at a time. The socket is read only inside Next(), which
 * Request() also uses. Connect() must succeed before anything is sent.
 */
#include "tests/tools/game_server/wire_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>

#include "client/protocol/game_protocol.h"
#include "net/vek_wire.h"

namespace game_server_test {

// Messages and replies are joined separately, so a reply arriving between two packets of a longer
// message does not mix with it. `closed` stays set until Connect() discards the whole state.
struct WireClient::State {
  CVekPacketReader reader;
  CVekMessageJoiner messages;
  CVekMessageJoiner replies;
  std::deque<WireEvent> ready;
  bool closed = false;
};

WireClient::State* WireClient::State_() {
  if (!m_state) m_state = new State;
  return m_state;
}

WireClient::~WireClient() {
  Close();
  delete m_state;
}

bool WireClient::Connect(int port) {
  Close();
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    Close();
    return false;
  }
  const int one = 1;
  ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  m_messageCounter = 0;
  m_serialCounter = 0;
  // Half a packet or an unread event from the previous connection must not reach this one.
  // State_() makes a fresh state on the next use.
  delete m_state;
  m_state = nullptr;
  m_headers.clear();
  m_received = 0;
  return true;
}

void WireClient::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool WireClient::SendRaw(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer
    // into a false return instead of a SIGPIPE that would end the test.
    const ssize_t w = ::send(m_fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool WireClient::SendGreeting() {
  CVekBuffer raw;
  return VekBuildRaw(kGreeting, kGreetingLength, raw) && SendRaw(raw.GetData(), raw.GetSize());
}

std::vector<uint8_t> WireClient::Packets(int id, const std::vector<uint8_t>& body, bool replyExpected,
                                         int messageId) {
  std::vector<uint8_t> copy = body;
  VekMessage m{};
  m.header.nId = id;
  m.nBodyLength = static_cast<int32_t>(copy.size());
  m.pBody = copy.empty() ? nullptr : copy.data();
  CVekBuffer encoded, pieces, packets;
  int count = 0;
  if (!VekEncodeMessage(&m, kPacketCipherKey, kPacketCipherBits, VEK_CODEC_ENCRYPT, 0, encoded) ||
      !VekChunkBuffer(encoded.GetData(), encoded.GetSize(), pieces) ||
      !VekBuildPackets(pieces, messageId, m_serialCounter + 1, replyExpected, TRUE, packets, &count))
    return {};
  // Serials run on across messages: from a counter of 0, a message of three packets takes 1 to 3
  // and the next starts at 4. They are used up even if the caller never sends the bytes.
  m_serialCounter += count;
  return std::vector<uint8_t>(packets.GetData(), packets.GetData() + packets.GetSize());
}

// Ids start at 1, which leaves 0 free to mean that building or writing failed.
int WireClient::Send(int id, const std::vector<uint8_t>& body, bool replyExpected) {
  const int messageId = ++m_messageCounter;
  const std::vector<uint8_t> bytes = Packets(id, body, replyExpected, messageId);
  return !bytes.empty() && SendRaw(bytes.data(), bytes.size()) ? messageId : 0;
}

WireEvent WireClient::Next(int timeoutMs) {
  State& s = *State_();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Frame what is held first.
    VekPacketView packet;
    for (;;) {
      const VekReadStatus status = s.reader.Next(&packet);
      if (status == VekReadStatus::NeedMore) break;
      if (status == VekReadStatus::Error) {
        s.ready.push_back({WireEvent::FramingError});
        continue;
      }
      m_headers.push_back(packet.header);
      CVekMessageJoiner& joiner = packet.header.nType == VEK_PACKET_RESPONSE ? s.replies : s.messages;
      const VekJoinStatus join = joiner.Add(packet, m_fd, 1);
      if (join == VekJoinStatus::Ignored || join == VekJoinStatus::Overflow) {
        s.ready.push_back({WireEvent::Dropped, 0, packet.header.nMessageId});
        continue;
      }
      if (join != VekJoinStatus::Complete) continue;
      WireEvent e{packet.header.nType == VEK_PACKET_RESPONSE ? WireEvent::Reply : WireEvent::Message};
      e.messageId = packet.header.nMessageId;
      const CVekBuffer& joined = joiner.Joined();
      // The cipher layer's flags are the first int of the first piece's data.
      const DWORD flagsAt = sizeof(VekEnvelope) + 4;
      if (joined.GetSize() >= flagsAt + 4) std::memcpy(&e.cipherFlags, joined.GetData(flagsAt), 4);
      VekEnvelope* env = nullptr;
      VekMessage* msg = nullptr;
      if (VekDecodeMessage(joined.GetData(), joined.GetSize(), kPacketCipherKey, kPacketCipherBits, VEK_CODEC_ENCRYPT,
                           0, &env, &msg)) {
        e.id = msg->header.nId;
        if (msg->nBodyLength > 0) e.body.assign(msg->pBody, msg->pBody + msg->nBodyLength);
        VekFreeMessageBody(msg);
        delete msg;
        delete env;
      } else {
        e.kind = WireEvent::DecodeError;
      }
      // `joined` refers to the joiner's own buffer, so the reset has to wait until the flags and
      // body have been copied out.
      joiner.Reset();
      s.ready.push_back(std::move(e));
    }
    if (!s.ready.empty()) {
      WireEvent e = std::move(s.ready.front());
      s.ready.pop_front();
      return e;
    }
    if (s.closed || m_fd < 0) return {WireEvent::Closed};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Counted in whole milliseconds, so 0.7 ms left is already a timeout. With timeoutMs 0 the
    // socket is not read and only bytes already held can yield an event.
    if (left.count() <= 0) return {WireEvent::Timeout};
    pollfd p = {m_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    uint8_t buf[8192];
    const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n <= 0) {
      s.closed = true;
      continue;
    }
    m_received += static_cast<size_t>(n);
    s.reader.Append(buf, static_cast<DWORD>(n));
  }
}

// Any event but a notification ends the wait, errors and Timeout included, so callers must check
// the kind. Each notification starts a new wait of timeoutMs.
WireEvent WireClient::Request(int id, const std::vector<uint8_t>& body, int timeoutMs) {
  const int messageId = Send(id, body, true);
  if (!messageId) return {WireEvent::Closed};
  for (;;) {
    WireEvent e = Next(timeoutMs);
    if (e.kind == WireEvent::Message) continue;  // notifications are not what we wait for
    return e;
  }
}

}  // namespace game_server_test
