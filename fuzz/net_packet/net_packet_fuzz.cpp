// What the game server sends, through the connection socket's own receive
// path: a real loopback connection, the server's end writing the input, and
// waited requests whose caller reads the stream (framing, joining of both
// packet types, decoding, the reply handed to the caller, every other message
// posted to the owner) in reads of varying sizes as the network cuts it.
// Byte 0: bits 0-1 end the stream after the bytes (0 it stays open, 1 the
// server closes, 2 it resets under one more request), bits 2-7 seed the read
// sizes; the rest is the server's bytes. Requests follow one another while
// each gets its reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "net/vek_log.h"
#include "net/vek_socket.h"
#include "platform/kernel/thread.h"
#include "tests/platform/winsock/peer.h"

namespace {

const BYTE kKey[16] = {0x5e, 0x2c, 0x7a, 0x91, 0xd4, 0x0f, 0x38, 0xb6,
                       0xe1, 0xa9, 0x5c, 0x0d, 0x27, 0xf4, 0x83, 0x6b};
const char kGreeting[] = "Jkatd! Cufdbkcupikp.";  // 21 bytes with its NUL
constexpr int kMaxRequests = 64;

class FuzzSocket : public CVekSocket {
 public:
  explicit FuzzSocket(unsigned seed) : CVekSocket(kKey, 128, VEK_CODEC_ENCRYPT, 0, 1), step_(seed) {}
  ~FuzzSocket() override { Close(); }

 protected:
  // The worker leaves the stream to the waiting caller: what is read, and in
  // which pieces, then depends on the input alone.
  BOOL OnRead() override { return GetCurrentThreadId() == caller_ ? CVekSocket::OnRead() : TRUE; }
  // One recv of a size that varies with the bytes, so piece boundaries fall everywhere.
  DWORD Receive(CVekPacketReader& reader) override {
    step_ = (step_ * 131 + last_) % 5000 + 1;
    if (chunk_.size() < step_) chunk_.resize(step_);
    const int got = recv(GetSocket(), reinterpret_cast<char*>(chunk_.data()), static_cast<int>(step_), 0);
    if (got <= 0) return 0;
    last_ = chunk_[static_cast<size_t>(got) - 1];
    return reader.Append(chunk_.data(), static_cast<DWORD>(got));
  }
  // The worker's queue comes a moment after its start; the base's first post
  // would miss it and poll a tenth of a second per connection.
  BOOL WaitThreadReady(DWORD threadId) override {
    for (int i = 0; i < 100000 && !PostThreadMessageA(threadId, WM_NULL, 0, 0); ++i) std::this_thread::yield();
    return CVekSocket::WaitThreadReady(threadId);
  }

 private:
  const DWORD caller_ = GetCurrentThreadId();
  unsigned step_;
  BYTE last_ = 0;
  std::vector<BYTE> chunk_;
};

void Touch(const BYTE* body, int32_t length) {
  if (length <= 0 || body == nullptr) return;
  volatile BYTE sink = body[0];
  sink = body[length - 1];
  (void)sink;
}

// A waited request answered, or not, by what the server already sent.
bool Request(CVekSocket& sock) {
  VekEnvelope envelope{static_cast<int32_t>(sock.GetSocket()), 0, 1, 0, {0, 0}};
  int32_t body[4] = {1001, 7, 3, 0};
  VekMessage request{};
  request.header.nId = 201001;
  request.nBodyLength = sizeof body;
  request.pBody = reinterpret_cast<BYTE*>(body);
  VekMessage reply{};
  int timedOut = 0;
  const BOOL ok = sock.SendRequest(&envelope, &request, &reply, &timedOut, 0, 0, 0, 1);
  if (ok) Touch(reply.pBody, reply.nBodyLength);
  VekFreeMessageBody(&reply);
  return ok;
}

// What the socket posted to its owner, taken as the frame takes it.
void TakeDeliveries() {
  MSG m;
  while (PeekMessageA(&m, nullptr, WM_VEK_MESSAGE, WM_VEK_MESSAGE, PM_REMOVE)) {
    auto* envelope = reinterpret_cast<VekEnvelope*>(m.wParam);
    auto* message = reinterpret_cast<VekMessage*>(m.lParam);
    Touch(message->pBody, message->nBodyLength);
    VekFreeMessageBody(message);
    delete message;
    delete envelope;
  }
}

int Listener(uint16_t* port) {
  static uint16_t listening = 0;
  static const int fd = [] {
    CVekSocket::RegisterWindowClass();
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // the owner's queue
    return peer::Listen(&listening, 16);
  }();
  if (fd < 0) std::abort();
  *port = listening;
  return fd;
}

}  // namespace

// Join and decode errors are logged; the log keeps to memory during fuzzing.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VekLogInit(nullptr, VEK_LOG_CRLF);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint16_t port = 0;
  const int listener = Listener(&port);
  {
    FuzzSocket sock(data[0] >> 2);
    if (!sock.Open("127.0.0.1", port, 5, nullptr, GetCurrentThreadId(), 0, kGreeting, sizeof kGreeting, 1000))
      std::abort();
    const int server = peer::Accept(listener, 5000);
    if (server < 0) std::abort();
    // On loopback the bytes are in the client's buffer when the send returns.
    if (size > 1 && !peer::SendAll(server, data + 1, size - 1)) std::abort();
    if ((data[0] & 3) == 1) peer::ShutWrite(server);
    for (int i = 0; i < kMaxRequests && Request(sock); ++i) {
    }
    if ((data[0] & 3) == 2) {
      // The reset meets the next request.
      peer::Reset(server);
      Request(sock);
    } else {
      peer::Close(server);
    }
    sock.Close();
  }
  TakeDeliveries();
  return 0;
}
