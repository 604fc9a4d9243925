// The connection socket on loopback: a request's round trip beside a plain TCP
// ping-pong carrying the same payload, and notifications delivered to a
// thread's queue. The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "net/vek_socket.h"
#include "platform/kernel/thread.h"
#include "ratios.h"
#include "raw_echo.h"
#include "tests/net/vek_peer.h"

namespace {

const char kGreeting[] = "Jkatd! Cufdbkcupikp.";

std::string Payload(size_t n) {
  std::string s(n, '\0');
  // Steps by 31 modulo 256 (7, 38, 69, and so on), so any 256 bytes in a row hold every byte value
  // once.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + 7);
  return s;
}

// A connection to a scripted server thread; the server runs `serve` on the
// accepted connection until the connection ends.
struct Session {
  vekpeer::Server server;
  CVekSocket sock{vekpeer::kKey, vekpeer::kKeyBits, vekpeer::kCipher, 0, 1};
  std::thread thread;

  template <typename Serve>
  bool Start(Serve serve) {
    MSG m;
    // Peeking makes Win32 create this thread's message queue before the socket is given the
    // thread's id to post to.
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    // The length 21 counts the greeting's 20 characters and its terminating zero. The server then
    // has to read 25 bytes, four more than that, before `serve` starts, so the benchmark's own
    // traffic begins on a clean boundary.
    if (!sock.Open("127.0.0.1", server.Port(), 5, nullptr, GetCurrentThreadId(), 0, kGreeting, 21, 1000))
      return false;
    if (!server.Accept() || server.Read(25).size() != 25) return false;
    thread = std::thread(serve);
    return true;
  }
  ~Session() {
    // The socket closes first, because a server thread blocked in a read ends only when the
    // connection does; joining before that would hang.
    sock.Close();
    if (thread.joinable()) thread.join();
  }
};

// The server thread answers each message with its own body under the same ids, so one iteration is
// a full request and reply. Only the reply's length is compared, which keeps checking out of the
// measured time.
void BM_RoundTrip_VekSocket(benchmark::State& st) {
  CVekSocket::RegisterWindowClass();
  const std::string body = Payload(static_cast<size_t>(st.range(0)));
  Session s;
  if (!s.Start([&s] {
        vekpeer::Received r;
        while (s.server.ReadMessage(&r, 60000)) s.server.Reply(r.messageId, r.id, r.body);
      })) {
    st.SkipWithError("no connection");
    return;
  }
  VekMessage request{};
  request.header.nId = 7;
  request.nBodyLength = static_cast<int32_t>(body.size());
  // The request points into `body` without copying it, so `body` has to outlive the loop.
  request.pBody = reinterpret_cast<BYTE*>(const_cast<char*>(body.data()));
  for (auto _ : st) {
    VekEnvelope envelope{static_cast<int32_t>(s.sock.GetSocket()), 0, 1, 0, {0, 0}};
    VekMessage reply{};
    int timedOut = 0;
    if (!s.sock.SendRequest(&envelope, &request, &reply, &timedOut, 5000, 0, 0, 1) ||
        reply.nBodyLength != request.nBodyLength) {
      st.SkipWithError("request failed");
      break;
    }
    // Each reply brings a body that the caller frees; the next iteration starts from an empty
    // VekMessage.
    VekFreeMessageBody(&reply);
  }
}
// UseRealTime counts the time spent waiting on the other thread, and adds the "/real_time" suffix
// that main looks up.
BENCHMARK(BM_RoundTrip_VekSocket)->Arg(256)->Arg(5000)->UseRealTime();

void BM_RoundTrip_RawTcp(benchmark::State& st) {
  const std::string body = Payload(static_cast<size_t>(st.range(0)));
  std::string echo(body.size(), '\0');
  // A failed connect gives -1, which makes the first RoundTrip fail and the run be skipped; Close
  // ignores it.
  const int fd = rawecho::Connect(rawecho::StartServer());
  for (auto _ : st) {
    if (!rawecho::RoundTrip(fd, body.data(), body.size(), echo.data())) {
      st.SkipWithError("ping-pong failed");
      break;
    }
  }
  rawecho::Close(fd);
}
BENCHMARK(BM_RoundTrip_RawTcp)->Arg(256)->Arg(5000)->UseRealTime();

// Batches of small notifications, each taken from the thread's queue and freed.
void BM_Notifications(benchmark::State& st) {
  CVekSocket::RegisterWindowClass();
  constexpr int kBatch = 1000;
  std::string batch;
  for (int i = 1; i <= kBatch; ++i) batch += vekpeer::Message(VEK_PACKET_MESSAGE, i, 300, "a small notice");
  std::atomic<int> requested{0};
  std::atomic<bool> done{false};
  // Declared after the batch and both atomics, so it is destroyed first and joins the thread that
  // uses them by reference.
  Session s;
  if (!s.Start([&] {
        int sent = 0;
        while (!done) {
          if (requested.load() > sent) {
            if (!s.server.Send(batch)) break;
            ++sent;
          } else {
            std::this_thread::yield();
          }
        }
      })) {
    st.SkipWithError("no connection");
    return;
  }
  for (auto _ : st) {
    // Releases exactly one batch. The server sends while `requested` is ahead of its own count,
    // and the loop below drains all 1000 messages before the next release, so batches never
    // overlap.
    ++requested;
    for (int got = 0; got < kBatch;) {
      MSG m;
      if (!PeekMessageA(&m, nullptr, WM_VEK_MESSAGE, WM_VEK_MESSAGE, PM_REMOVE)) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT);
        continue;
      }
      auto* message = reinterpret_cast<VekMessage*>(m.lParam);
      // The receiver owns both posted objects. The body goes before the message that points to it.
      VekFreeMessageBody(message);
      delete message;
      delete reinterpret_cast<VekEnvelope*>(m.wParam);
      ++got;
    }
  }
  // Ends the server's loop, which otherwise keeps yielding and would block the join in ~Session.
  done = true;
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * kBatch);
  // kIsRate divides the total by the elapsed time: 10 iterations in 0.02 s give 10 * 1000 / 0.02 =
  // 500000. RatioReporter finds the figure by this counter name.
  st.counters["per_second"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * kBatch, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Notifications)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    benchratio::PrintRatiosHeading();
    for (const char* size : {"256", "5000"}) {
      const double ours = t(std::string("BM_RoundTrip_VekSocket/") + size + "/real_time");
      const double raw = t(std::string("BM_RoundTrip_RawTcp/") + size + "/real_time");
      // A benchmark left out by a command-line filter reads as 0, so its row is dropped instead of
      // dividing by zero. With 60000 ns against 30000 ns the row shows 2.00x.
      if (ours > 0 && raw > 0)
        std::printf("request round trip, %5s-byte body / raw TCP ping-pong      %6.2fx  (target <= 3)\n", size,
                    ours / raw);
    }
    const double perSecond = t.Rate("BM_Notifications/real_time");
    if (perSecond > 0)
      std::printf("notifications delivered to a thread queue: %.0f per second  (target >= 500000)\n", perSecond);
  });
}
