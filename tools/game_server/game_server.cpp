/*
 * Runs a loopback TCP server that plays a script or a table game against one client at a time.
 * Start opens the socket and leaves the connection to one thread, Run. Received bytes pass through
 * the packet reader and the piece joiner into m_queue, from which RunStep or the table takes whole
 * messages; SendMessage goes the other way. The log and the end flags are shared with callers
 * under m_mutex, and a byte in the wake pipe ends the thread's poll waits on Stop. The script or
 * table must be loaded before Start, as the thread reads it without a lock.
 */
#include "tools/game_server/game_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "client/protocol/game_protocol.h"
#include "net/vek_wire.h"
#include "tools/game_server/format.h"

namespace game_server {

// Receive state that outlives a single recv: reader cuts the byte stream into packets, and joiner
// collects the pieces of a message that spans several.
struct GameServer::Receiver {
  CVekPacketReader reader;
  CVekMessageJoiner joiner;
};

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  // Rounded up, so a wait never ends before its deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped at 0 because poll takes a negative timeout as no limit.
  return left > 0 ? static_cast<int>(left) : 0;
}

// The index counts 32-bit words: index 2 reads bytes 8 to 11 and needs a body of at least 12. A
// shorter body gives 0, which looks like a real 0, so a caller that cares must check the length
// itself.
int32_t IntAt(const std::vector<uint8_t>& body, size_t index) {
  int32_t v = 0;
  if (4 * index + 4 <= body.size()) std::memcpy(&v, body.data() + 4 * index, 4);
  return v;
}

const char* NameOf(int id) {
  const char* name = GameMessageName(id);
  if (!name) name = ResultCodeName(id);
  return name ? name : "?";
}

// The bytes a request of this id must carry, -1 when the catalogue does not fix them.
int WantedLength(int id, const std::vector<uint8_t>& body) {
  const GameMessageInfo* m = FindGameMessage(id);
  if (!m || m->kind == MessageKind::Notification) return -1;
  // A negative size marks a request whose length depends on its content, so it is worked out from
  // the body below.
  if (m->requestBytes >= 0) return m->requestBytes;
  // A body short of its fixed part has no count to go by: it must reach that part at least.
  const int n = DiscardRequestBytes(body.data(), body.size());
  return n > 0 ? n : kDiscardFixedBytes;
}

}  // namespace

GameServer::GameServer() : m_rx(new Receiver) {
  int fds[2];
  // Non-blocking, so the write in Stop cannot hang. Start refuses to run while m_wakeRead is
  // negative.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    m_wakeRead = fds[0];
    m_wakeWrite = fds[1];
  }
}

GameServer::~GameServer() {
  // Stop joins the thread first, since the thread uses both the pipe and m_rx.
  Stop();
  if (m_wakeRead >= 0) ::close(m_wakeRead);
  if (m_wakeWrite >= 0) ::close(m_wakeWrite);
  delete m_rx;
}

bool GameServer::Load(const std::string& script, std::string* error) { return ParseScript(script, &m_script, error); }

bool GameServer::LoadFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return Load(text.str(), error);
}

void GameServer::LoadTable(const TableConfig& config, const TableSettings& settings) {
  m_table = std::make_unique<TableGame>(
      config, settings,
      [this](int id, bool reply, int messageId, const std::vector<uint8_t>& body) {
        // With no client the table plays on and its messages are dropped. The return comes before
        // the counter is raised, so they use up no message number.
        if (m_client < 0) return;
        // A reply carries the number of the request it answers; a notification takes the next one
        // from the server's own counter.
        SendMessage(id, reply ? VEK_PACKET_RESPONSE : VEK_PACKET_MESSAGE, reply ? messageId : ++m_messageCounter, body,
                    Faults{});
      },
      [this](const std::string& line) { Line(line); });
}

bool GameServer::Start(int port) {
  if (m_thread.joinable() || m_wakeRead < 0) return false;
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listen < 0) return false;
  const int one = 1;
  ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof a;
  // The cast above has already cut the port to 16 bits, so 65536 would have turned into 0, which
  // binds any free port. The range test stops that before bind is reached.
  if (port < 0 || port > 65535 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(m_listen);
    m_listen = -1;
    return false;
  }
  // Read back from the socket, because port 0 lets the system choose one.
  m_port = ntohs(a.sin_port);
  Line(Format("listen 127.0.0.1:%d", m_port));
  // Started last: the thread reads m_listen without a lock, so the socket must be ready by now.
  m_thread = std::thread([this] { Run(); });
  return true;
}

void GameServer::Stop() {
  {
    // Two signals are needed: the flag is seen by loops between their waits, the pipe byte by a
    // thread blocked in poll.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  if (m_wakeWrite >= 0) {
    const char c = 1;
    // Nothing here reads the byte back, so it also ends later waits and not just the current one.
    [[maybe_unused]] ssize_t w = ::write(m_wakeWrite, &c, 1);
  }
  // The sockets are closed only after the join, because until then the thread may be using them. A
  // second call finds nothing left to join or close.
  if (m_thread.joinable()) m_thread.join();
  CloseClient();
  if (m_listen >= 0) {
    ::close(m_listen);
    m_listen = -1;
  }
}

bool GameServer::WaitFinished(int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate is tested before waiting, so a run that finished earlier returns true at once; a
  // timeout returns false.
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_finished; });
}

bool GameServer::Finished() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_finished;
}

bool GameServer::Ended() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ended;
}

bool GameServer::Failed() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_failed;
}

std::vector<std::string> GameServer::Log() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_log;
}

bool GameServer::WaitForLine(const std::string& text, int timeoutMs, size_t from) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The range is searched again on each wake-up, and lines logged before the call count too.
  // Passing an earlier log size as from skips the old ones.
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    for (size_t i = from; i < m_log.size(); ++i)
      if (m_log[i].find(text) != std::string::npos) return true;
    return false;
  });
}

void GameServer::Line(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_log.push_back(text);
  // The sink runs with m_mutex held, so it must not call methods that lock it, such as Log or
  // Finished; the mutex is not recursive.
  if (m_sink) m_sink(text);
  m_changed.notify_all();
}

void GameServer::Finish(bool failed) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The first verdict stands. RunTable relies on this: it may call Finish when the hands are
  // played and again on its way out.
  if (m_finished) return;
  m_finished = true;
  m_failed = failed;
  m_changed.notify_all();
}

void GameServer::CloseClient() {
  if (m_client >= 0) {
    ::close(m_client);
    m_client = -1;
  }
  // Half a packet or message left from the old connection would spoil the framing of the next one.
  // Messages queued but not yet taken are lost here as well.
  m_rx->reader.Reset();
  m_rx->joiner.Reset();
  m_queue.clear();
  m_peerClosed = false;
}

// Waits for a connection (for ever, until Stop) and its greeting; a client
// with a bad greeting is closed and the next one awaited.
bool GameServer::AcceptClient(int timeoutMs) {
  CloseClient();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
    // A negative timeout waits without limit and the deadline is not looked at.
    const int r = ::poll(fds, 2, timeoutMs < 0 ? -1 : MsLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    // Covers timeout, poll failure and Stop; Stop wins even if a client is waiting.
    if (r <= 0 || (fds[1].revents & POLLIN)) return false;
    if (AcceptOne()) return true;
  }
}

// Takes one waiting connection and its greeting (also table mode, whose table
// runs meanwhile); a bad greeting closes it.
bool GameServer::AcceptOne() {
  const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A client that stops reading must not hold the script (or Stop) for ever.
  const timeval sendLimit = {5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
  // Set before the greeting is read, because ReadGreeting receives from m_client.
  m_client = fd;
  // Each connection starts its counters afresh, as the client's do.
  m_messageCounter = 0;
  m_serialCounter = 0;
  Line("accept");
  if (ReadGreeting()) return true;
  CloseClient();
  return false;
}

void GameServer::RunTable() {
  TableGame& table = *m_table;
  const auto noDeadline = Clock::time_point::max();
  auto doneBy = noDeadline;  // once the hands are played: the client's last moment to leave
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stopping) break;
    }
    const int due = table.Tick();
    if (table.Finished() && doneBy == noDeadline) {
      Line("table done");
      // Waiters are released now, while the client still gets up to 3 seconds to leave.
      Finish(false);
      doneBy = Clock::now() + std::chrono::seconds(3);
    }
    if (doneBy != noDeadline && (m_client < 0 || Clock::now() >= doneBy)) break;
    // The wait ends when the table is next due, but after a second at the latest: 250 stays 250,
    // while 5000 or a negative value becomes 1000.
    const int timeout = due < 0 ? 1000 : std::min(due, 1000);
    // While a client is connected the listening socket is not polled, so a second one stays in the
    // backlog until the first has gone.
    pollfd fds[2] = {{m_client >= 0 ? m_client : m_listen, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
    const int r = ::poll(fds, 2, timeout);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    if (fds[1].revents & POLLIN) break;
    // Hang-up and error also go on to recv, which then reports the end of the connection.
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    if (m_client < 0) {
      if (AcceptOne()) table.ClientConnected();
      continue;
    }
    uint8_t buf[8192];
    const ssize_t n = ::recv(m_client, buf, sizeof buf, 0);
    if (n <= 0) {
      Line("closed by peer");
      CloseClient();
      table.ClientGone();
      continue;
    }
    HandleBytes(buf, static_cast<size_t>(n));
    std::vector<Received> queue;
    // The batch is moved out so that m_queue is empty for the next bytes while the table handles
    // these messages.
    queue.swap(m_queue);
    for (const Received& m : queue) table.OnClientMessage(m.id, m.messageId, m.replyExpected != 0, m.body);
  }
  Finish(false);
  CloseClient();
  Line("close");
}

// Reads in two stages: a 4-byte length, then the text, with need raised from 4 to the full size in
// between. A wrong length is refused without waiting for text. The 10 seconds cover the whole
// greeting and do not restart with each recv.
bool GameServer::ReadGreeting() {
  uint8_t buf[4 + kGreetingLength];
  size_t have = 0;
  size_t need = 4;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (have < need) {
    pollfd fds[2] = {{m_client, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
    const int r = ::poll(fds, 2, MsLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (fds[1].revents & POLLIN) return false;
    if (r <= 0) {
      Line("reject greeting: none within 10 s");
      return false;
    }
    // Only the greeting's own bytes are taken here; what follows is framed as packets.
    const ssize_t n = ::recv(m_client, buf + have, need - have, 0);
    if (n <= 0) {
      Line("reject greeting: closed");
      return false;
    }
    have += static_cast<size_t>(n);
    // recv is never asked for more than need, so have stops at exactly 4 even when the length
    // arrives as 1 byte and then 3.
    if (have == 4) {
      int32_t length;
      std::memcpy(&length, buf, 4);
      if (length != kGreetingLength) {
        Line(Format("reject greeting len=%d", length));
        return false;
      }
      need = sizeof buf;
    }
  }
  if (std::memcmp(buf + 4, kGreeting, kGreetingLength) != 0) {
    Line("reject greeting text=" + ToHex(buf + 4, kGreetingLength));
    return false;
  }
  Line("greeting ok");
  return true;
}

// Does one wait and at most one recv, leaving decoded messages in m_queue. Ok also means a timeout
// or an interrupted wait, so callers check their own deadline and the queue.
GameServer::PumpResult GameServer::Pump(int timeoutMs) {
  if (m_client < 0 || m_peerClosed) {
    // Without a live connection it still waits out the timeout on the pipe; otherwise the loop of
    // a Wait step would spin.
    pollfd wake = {m_wakeRead, POLLIN, 0};
    ::poll(&wake, 1, timeoutMs);
    return (wake.revents & POLLIN) ? PumpResult::Stopped : PumpResult::Closed;
  }
  pollfd fds[2] = {{m_client, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
  const int r = ::poll(fds, 2, timeoutMs);
  if (r < 0) return errno == EINTR ? PumpResult::Ok : PumpResult::Closed;
  if (fds[1].revents & POLLIN) return PumpResult::Stopped;
  if (r == 0) return PumpResult::Ok;
  uint8_t buf[8192];
  const ssize_t n = ::recv(m_client, buf, sizeof buf, 0);
  if (n <= 0) {
    Line("closed by peer");
    // Only a mark is set. Closing here would clear m_queue, and a later Expect may still want
    // messages that arrived before the client left.
    m_peerClosed = true;
    return PumpResult::Closed;
  }
  HandleBytes(buf, static_cast<size_t>(n));
  return PumpResult::Ok;
}

// Takes any slice of the stream: one call may complete several messages or none. Bad input is
// logged and skipped, and only messages of an accepted length reach m_queue.
void GameServer::HandleBytes(const uint8_t* data, size_t n) {
  Receiver& rx = *m_rx;
  if (rx.reader.Append(data, static_cast<DWORD>(n)) != n) {
    Line("reject bytes: no memory");
    rx.reader.Reset();
    return;
  }
  VekPacketView packet;
  for (;;) {
    const VekReadStatus status = rx.reader.Next(&packet);
    // An unfinished packet stays in the reader until the next bytes are appended.
    if (status == VekReadStatus::NeedMore) return;
    if (status == VekReadStatus::Error) {
      // The reader has dropped what it held; a partial message cannot complete.
      Line("reject packet: bad length, header or checksum");
      rx.joiner.Reset();
      continue;
    }
    const VekPacketHeader& h = packet.header;
    if (h.nType != VEK_PACKET_MESSAGE) {
      Line(Format("reject packet msg=%d: type %d from a client", h.nMessageId, h.nType));
      continue;
    }
    const VekJoinStatus join = rx.joiner.Add(packet, m_client, 1);
    if (join == VekJoinStatus::Ignored) {
      Line(Format("drop piece msg=%d index=%d", h.nMessageId, h.nPieceIndex));
      continue;
    }
    if (join == VekJoinStatus::Overflow) {
      Line(Format("reject message msg=%d: too long", h.nMessageId));
      continue;
    }
    // More pieces are to come; the joiner keeps those it has.
    if (join != VekJoinStatus::Complete) continue;
    VekEnvelope* env = nullptr;
    VekMessage* msg = nullptr;
    // A reference into the joiner, so the Reset below must come after decoding. It runs on failure
    // too, so the next message starts empty.
    const CVekBuffer& joined = rx.joiner.Joined();
    const BOOL ok = VekDecodeMessage(joined.GetData(), joined.GetSize(), kPacketCipherKey, kPacketCipherBits,
                                     VEK_CODEC_ENCRYPT, 0, &env, &msg);
    rx.joiner.Reset();
    if (!ok) {
      Line(Format("reject message msg=%d: cannot decode", h.nMessageId));
      continue;
    }
    Received r;
    r.id = msg->header.nId;
    r.messageId = env->nMessageId;
    r.replyExpected = env->nReplyExpected;
    // The body is copied before the decoded message is freed. The free calls then go from the
    // inside out, as the body is reached through msg.
    if (msg->nBodyLength > 0) r.body.assign(msg->pBody, msg->pBody + msg->nBodyLength);
    VekFreeMessageBody(msg);
    delete msg;
    delete env;
    Line(Format("recv id=%d %s msg=%d reply=%d len=%zu body=", r.id, NameOf(r.id), r.messageId, r.replyExpected,
                r.body.size()) +
         ToHex(r.body.data(), r.body.size()));
    // Checked after the recv line, so a refused body still shows in the log. With 8 bytes wanted,
    // a body of 12 is dropped; a wanted length of -1 lets any size through.
    const int want = WantedLength(r.id, r.body);
    if (want >= 0 && static_cast<size_t>(want) != r.body.size()) {
      Line(Format("reject body id=%d len=%zu want=%d", r.id, r.body.size(), want));
      continue;
    }
    m_queue.push_back(std::move(r));
  }
}

// With split above 0 the data goes out in chunks with 5 ms pauses, so the peer has to cope with
// partial reads: 10 bytes with split 4 go as 4, 4 and 2, with two pauses.
bool GameServer::WriteAll(const uint8_t* data, size_t n, int split) {
  size_t done = 0;
  while (done < n) {
    const size_t chunk = split > 0 ? std::min(n - done, static_cast<size_t>(split)) : n - done;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process.
    const ssize_t w = ::send(m_client, data + done, chunk, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    // A send that hits the socket's 5-second limit ends up here too.
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
    if (split > 0 && done < n) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Encodes the body, cuts it into pieces, builds a packet for each piece into one stream and writes
// that stream. Faults are applied at the stage they concern, so a script can send damaged traffic
// through the normal path. False means no connection, an encoding failure or an incomplete write.
bool GameServer::SendMessage(int id, int packetType, int messageId, const std::vector<uint8_t>& body,
                             const Faults& faults) {
  if (m_client < 0) {
    Line("script: no connection to send on");
    return false;
  }
  std::vector<uint8_t> copy = body;
  VekMessage m{};
  m.header.nId = id;
  m.nBodyLength = static_cast<int32_t>(copy.size());
  m.pBody = copy.empty() ? nullptr : copy.data();
  CVekBuffer encoded;
  CVekBuffer pieces;
  if (!VekEncodeMessage(&m, kPacketCipherKey, kPacketCipherBits, faults.clear ? 0 : VEK_CODEC_ENCRYPT,
                        faults.compress ? VEK_CODEC_COMPRESS : 0, encoded) ||
      !VekChunkBuffer(encoded.GetData(), encoded.GetSize(), pieces)) {
    Line("script: cannot encode");
    return false;
  }
  CVekBuffer stream;
  int count = 0;
  const BOOL built = VekForEachPiece(pieces, [&](const BYTE* data, DWORD n, int index, bool last) {
    // Set before the drop test, so the logged piece count includes a dropped piece.
    count = index;
    // Leaves before the serial counter is raised: the packets that do go out have no gap in their
    // serials, only in their piece indexes.
    if (index == faults.dropPiece) return TRUE;
    VekPacketHeader h{};
    h.nType = faults.type ? faults.type : packetType;
    h.nSerial = ++m_serialCounter;
    h.nMessageId = faults.msgId ? faults.msgId : messageId;
    h.nPieceIndex = index;
    h.nLastPiece = last ? 1 : 0;
    const DWORD at = stream.GetSize();
    if (!VekBuildPacket(h, data, n, faults.noCrc ? FALSE : TRUE, stream)) return FALSE;
    // Done after the packet is built, so the checksum itself is wrong while the data is intact.
    // The offset skips the 4-byte length in front of the header: a packet at 100 has its header at
    // 104.
    if (faults.badCrc) stream.GetData(at + 4 + offsetof(VekPacketHeader, dwCrc))[0] ^= 0x5a;
    // Only the packet at the start of the stream gets the false length.
    if (faults.hasBadLen && at == 0) std::memcpy(stream.GetData(0), &faults.badLen, 4);
    if (index == faults.dupPiece) {
      const DWORD size = stream.GetSize() - at;
      // Copied out first, because Append may move the buffer it would be reading from. The
      // duplicate keeps the same serial.
      std::vector<BYTE> again(stream.GetData(at), stream.GetData(at) + size);
      stream.Append(again.data(), size);
    }
    return TRUE;
  });
  if (!built) {
    Line("script: cannot build a packet");
    return false;
  }
  size_t bytes = stream.GetSize();
  // A cut of 10 in a stream of 300 sends 10 bytes; a cut beyond the end sends all of it. Either
  // way the connection is closed below, even for a cut of 0.
  if (faults.cut >= 0) bytes = std::min(bytes, static_cast<size_t>(faults.cut));
  const bool written = WriteAll(stream.GetData(), bytes, faults.split);
  Line(Format("sent %s %d %s msg=%d len=%zu pieces=%d bytes=%zu", packetType == VEK_PACKET_RESPONSE ? "reply" : "notify",
              id, NameOf(id), faults.msgId ? faults.msgId : messageId, body.size(), count, bytes));
  if (!written) Line("send failed");
  if (faults.cut >= 0 || faults.closeAfter) {
    CloseClient();
    Line("close");
  }
  return written;
}

void GameServer::Run() {
  // A loaded table takes precedence over the script.
  if (m_table) {
    RunTable();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
    return;
  }
  if (!AcceptClient(-1)) {
    Finish(true);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    return;
  }
  bool failed = false;
  for (const Step& step : m_script.steps) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stopping) break;
    }
    Line(Format("step %d: ", step.line) + step.text);
    if (!RunStep(step)) {
      failed = true;
      break;
    }
  }
  Line(failed ? "script failed" : "script done");
  // Gives the verdict before the draining loop, so Finished can be true while Ended is still
  // false.
  Finish(failed);
  // Whatever still arrives is logged until the client or Stop ends it.
  while (m_client >= 0 && Pump(1000) == PumpResult::Ok) {
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ended = true;
  m_changed.notify_all();
}

// Carries out one script step; false ends the script as failed. The deadline covers the whole
// step, however many Pump calls it takes.
bool GameServer::RunStep(const Step& step) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(step.timeoutMs);
  switch (step.kind) {
    case StepKind::Expect: {
      // The queue is looked at first, since the message may have arrived during an earlier step.
      while (m_queue.empty()) {
        if (MsLeft(deadline) == 0) {
          Line(Format("script line %d: no message %d within %d ms", step.line, step.id, step.timeoutMs));
          return false;
        }
        const PumpResult r = Pump(MsLeft(deadline));
        if (r == PumpResult::Stopped) return false;
        if (r == PumpResult::Closed && m_queue.empty()) {
          Line(Format("script line %d: connection closed while waiting for %d", step.line, step.id));
          return false;
        }
      }
      Received got = std::move(m_queue.front());
      m_queue.erase(m_queue.begin());
      // Order is strict: the oldest queued message must be the expected one, and none is skipped
      // to find it.
      if (got.id != step.id) {
        Line(Format("script line %d: expected %d, got %d", step.line, step.id, got.id));
        return false;
      }
      for (const Matcher& m : step.matchers) {
        bool ok = true;
        switch (m.kind) {
          case Matcher::LenEq:
            ok = static_cast<int64_t>(got.body.size()) == m.value;
            break;
          case Matcher::LenAtLeast:
            ok = static_cast<int64_t>(got.body.size()) >= m.value;
            break;
          case Matcher::IntEq:
            // The length test comes first because IntAt gives 0 for a short body, which would
            // wrongly match an expected 0. Index 3 needs 16 bytes.
            ok = 4 * static_cast<size_t>(m.index) + 4 <= got.body.size() &&
                 IntAt(got.body, static_cast<size_t>(m.index)) == static_cast<int32_t>(m.value);
            break;
          case Matcher::ReplyFlag:
            ok = got.replyExpected == m.value;
            break;
        }
        if (!ok) {
          Line(Format("script line %d: message %d does not match", step.line, step.id));
          return false;
        }
      }
      // Kept for later steps: Reply takes the message number from it, and BuildBody is given its
      // body.
      m_lastExpected = std::move(got);
      return true;
    }
    case StepKind::ExpectClose:
      while (!m_peerClosed && m_client >= 0) {
        if (MsLeft(deadline) == 0) {
          Line(Format("script line %d: the client did not close", step.line));
          return false;
        }
        if (Pump(MsLeft(deadline)) == PumpResult::Stopped) return false;
      }
      // Messages that came in while waiting for the close are discarded with the connection.
      CloseClient();
      return true;
    case StepKind::Reply:
    case StepKind::Send:
    case StepKind::Raw: {
      std::vector<uint8_t> body;
      std::string why;
      if (!BuildBody(step.body, m_lastExpected.body, &body, &why)) {
        Line(Format("script line %d: ", step.line) + why);
        return false;
      }
      if (step.kind == StepKind::Raw) {
        // The bytes skip encoding and packet building, so of the faults only split and closeAfter
        // have an effect.
        if (m_client < 0 || !WriteAll(body.data(), body.size(), step.faults.split)) {
          Line(Format("script line %d: cannot write", step.line));
          return false;
        }
        Line(Format("sent raw bytes=%zu", body.size()));
        if (step.faults.closeAfter) {
          CloseClient();
          Line("close");
        }
        return true;
      }
      if (step.kind == StepKind::Reply) {
        // A number of 0 counts as no message received.
        if (m_lastExpected.messageId == 0) {
          Line(Format("script line %d: nothing to reply to", step.line));
          return false;
        }
        return SendMessage(step.id, VEK_PACKET_RESPONSE, m_lastExpected.messageId, body, step.faults);
      }
      return SendMessage(step.id, VEK_PACKET_MESSAGE, ++m_messageCounter, body, step.faults);
    }
    case StepKind::Wait: {
      // For this step id holds the duration in milliseconds. Pump returns as soon as data arrives,
      // hence the loop, and what it receives stays queued for later Expect steps.
      const auto until = Clock::now() + std::chrono::milliseconds(step.id);
      while (MsLeft(until) > 0)
        if (Pump(MsLeft(until)) == PumpResult::Stopped) return false;
      return true;
    }
    case StepKind::Close:
      CloseClient();
      Line("close");
      return true;
    case StepKind::Accept:
      // Forgotten so that a Reply cannot answer the old connection's message on the new one.
      m_lastExpected = Received{};
      return AcceptClient(-1);
  }
  return false;
}

}  // namespace game_server
