// The client at a table of robots. In one process, on a hand recorded from
// the seeded game server (the notifications it sends chair 0): the hand
// replayed to the client as fast as it takes it (time per hand, and its CPU
// per frame beside the bare render of the same scene), and the hand's
// notifications absorbed through the client's connection beside the bare
// connection socket's rate. As processes (the release build's server, lobby
// and client, started as `./dev run` starts them), headless and on an SDL
// display under Xvfb: the client's peak resident memory, CPU, frame times and
// presents over three quick hands, and its CPU at an idle table.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/net/ratios.h"
#include "bench/table_e2e/client_harness.h"
#include "bench/table_e2e/recorded_hand.h"
#include "client/protocol/game_protocol.h"
#include "client/ui/comm_thread.h"
#include "net/vek_socket.h"
#include "net/vek_wire.h"
#include "platform/user/testing.h"
#include "tests/common/trace_file.h"
#include "tests/net/vek_peer.h"
#include "tools/table_run/table_run.h"

namespace {

using benche2e::Client;
using benche2e::Notice;

constexpr double kFrameNs = 30e6;

std::vector<Notice> g_hand;
Client* g_client = nullptr;
size_t g_next = 0;  // the next notice of the hand the client takes

bool Ready(benchmark::State& state) {
  if (g_client && g_client->Ready() && !g_hand.empty()) return true;
  state.SkipWithError("no table or no recorded hand (is the asset tree built?)");
  return false;
}

// The next notice, then one engine frame, as the pane runs them.
void TakeNext(bool wholeScreen) {
  const Notice& n = g_hand[g_next];
  g_client->Take(n.id, n.body.data(), n.body.size());
  if (wholeScreen) g_client->table.InvalidateScreen();
  g_client->Frames(1);
  g_next = (g_next + 1) % g_hand.size();
}

// The rest of the running hand, so the next run starts on a new hand.
void FinishHand() {
  while (g_next != 0) TakeNext(false);
}

// The whole hand, each notice followed by one frame.
void BM_ReplayHand(benchmark::State& state) {
  if (!Ready(state)) return;
  FinishHand();
  const int failedBefore = g_client->app.failedRequests;
  for (auto _ : state)
    for (size_t i = 0; i < g_hand.size(); ++i) TakeNext(false);
  state.counters["notices"] = static_cast<double>(g_hand.size());
  // The client's own requests (its moves when its clock ran out) find no server.
  state.counters["failed_requests"] = benchmark::Counter(g_client->app.failedRequests - failedBefore,
                                                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReplayHand);

// One frame of the client during the hand with its notice, the whole screen
// drawn: the client's work for a frame beside the bare render below.
void BM_ClientFrame(benchmark::State& state) {
  if (!Ready(state)) return;
  FinishHand();
  for (auto _ : state) TakeNext(true);
  FinishHand();
}
BENCHMARK(BM_ClientFrame);

// The engine's render of the whole screen at the middle of the same hand,
// presented to the pane as the frame step does.
void BM_BareRender(benchmark::State& state) {
  if (!Ready(state)) return;
  FinishHand();
  while (g_next < g_hand.size() / 2) TakeNext(false);
  state.counters["sprites"] = g_client->table.BoundSprites();
  state.counters["own_tiles"] = g_client->table.LocalHandTiles();
  for (auto _ : state) g_client->RenderAndPresent();
  FinishHand();
}
BENCHMARK(BM_BareRender);

// ---- through the connection ----

// The hand's notifications as the server writes them to the wire.
std::string EncodeHand(const std::vector<Notice>& hand) {
  std::string stream;
  int serial = 0, messageId = 0;
  for (const Notice& n : hand) {
    std::vector<uint8_t> body = n.body;
    VekMessage m{};
    m.header.nId = n.id;
    m.nBodyLength = static_cast<int32_t>(body.size());
    m.pBody = body.empty() ? nullptr : body.data();
    CVekBuffer encoded, pieces, packets;
    if (!VekEncodeMessage(&m, kPacketCipherKey, kPacketCipherBits, VEK_CODEC_ENCRYPT, 0, encoded) ||
        !VekChunkBuffer(encoded.GetData(), encoded.GetSize(), pieces))
      return {};
    ++messageId;
    VekForEachPiece(pieces, [&](const BYTE* data, DWORD size, int index, bool last) {
      VekPacketHeader h{};
      h.nType = VEK_PACKET_MESSAGE;
      h.nSerial = ++serial;
      h.nMessageId = messageId;
      h.nPieceIndex = index;
      h.nLastPiece = last ? 1 : 0;
      return VekBuildPacket(h, data, size, TRUE, packets);
    });
    stream.append(reinterpret_cast<const char*>(packets.GetData()), packets.GetSize());
  }
  return stream;
}

// A loopback server that writes the encoded hand once per request.
struct Feeder {
  vekpeer::Server server;
  std::string stream;
  std::atomic<int> requested{0};
  std::atomic<bool> done{false};
  std::thread thread;

  bool Accept() {
    if (!server.Accept() || server.Read(4 + kGreetingLength).size() != 4 + kGreetingLength) return false;
    thread = std::thread([this] {
      int sent = 0;
      while (!done) {
        if (requested.load() > sent) {
          if (!server.Send(stream)) break;
          ++sent;
        } else {
          std::this_thread::yield();
        }
      }
    });
    return true;
  }
  ~Feeder() {
    done = true;
    if (thread.joinable()) thread.join();
  }
};

// Takes `count` connection messages off the thread's queue; each goes to
// `take`, then its blocks are freed.
template <class Take>
bool Absorb(int count, Take take) {
  for (int got = 0; got < count;) {
    MSG m;
    if (!::PeekMessageA(&m, nullptr, WM_VEK_MESSAGE, WM_VEK_MESSAGE, PM_REMOVE)) {
      if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT) == WAIT_TIMEOUT) return false;
      continue;
    }
    auto* message = reinterpret_cast<VekMessage*>(m.lParam);
    if (message && message->header.nId != VEK_EVENT_CLOSED && message->header.nId != VEK_EVENT_ERROR) {
      take(*message);
      ++got;
    }
    FreeRelayedPacket(m.wParam, m.lParam);
  }
  return true;
}

// What the table posted to its windows, leaving the connection's messages queued.
void DispatchPosted() {
  MSG m;
  while (::PeekMessageA(&m, nullptr, 0, WM_VEK_MESSAGE - 1, PM_REMOVE) ||
         ::PeekMessageA(&m, nullptr, WM_VEK_MESSAGE + 1, 0xFFFFFFFF, PM_REMOVE))
    ::DispatchMessageA(&m);
}

void SetRate(benchmark::State& state) {
  state.counters["per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(g_hand.size()), benchmark::Counter::kIsRate);
}

// The hand through the client's own connection into its dispatch and table;
// what the table posts meanwhile is handled before the next notice.
void BM_NotificationsThroughClient(benchmark::State& state) {
  if (!Ready(state)) return;
  FinishHand();
  Feeder feeder;
  feeder.stream = EncodeHand(g_hand);
  int proxyFailed = 0;
  if (!g_client->app.connection.Connect("", "127.0.0.1", feeder.server.Port(), &proxyFailed) || !feeder.Accept()) {
    state.SkipWithError("no connection");
    return;
  }
  const int count = static_cast<int>(g_hand.size());
  for (auto _ : state) {
    ++feeder.requested;
    const bool all = Absorb(count, [](const VekMessage& m) {
      const size_t length = m.nBodyLength > 0 ? static_cast<size_t>(m.nBodyLength) : 0;
      g_client->Take(m.header.nId, m.pBody, m.pBody ? length : 0);
      DispatchPosted();
    });
    if (!all) {
      state.SkipWithError("the hand did not arrive");
      break;
    }
    g_client->Frames(1);
  }
  g_client->app.connection.Disconnect();
  Absorb(0, [](const VekMessage&) {});
  SetRate(state);
}
BENCHMARK(BM_NotificationsThroughClient)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same bytes to a bare connection socket with the same codec: each
// message taken from the queue and freed.
void BM_NotificationsBareSocket(benchmark::State& state) {
  if (g_hand.empty()) {
    state.SkipWithError("no recorded hand");
    return;
  }
  CVekSocket::RegisterWindowClass();
  Feeder feeder;
  feeder.stream = EncodeHand(g_hand);
  CVekSocket sock(kPacketCipherKey, kPacketCipherBits, VEK_CODEC_ENCRYPT, 0, 1);
  MSG m;
  ::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
  if (!sock.Open("127.0.0.1", feeder.server.Port(), 5, nullptr, ::GetCurrentThreadId(), 0, kGreeting,
                 kGreetingLength, 1000) ||
      !feeder.Accept()) {
    state.SkipWithError("no connection");
    return;
  }
  const int count = static_cast<int>(g_hand.size());
  for (auto _ : state) {
    ++feeder.requested;
    if (!Absorb(count, [](const VekMessage&) {})) {
      state.SkipWithError("the hand did not arrive");
      break;
    }
  }
  sock.Close();
  SetRate(state);
}
BENCHMARK(BM_NotificationsBareSocket)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- the client as a process ----
//
// As a player runs it: the release build's server, lobby and client, the
// client either headless (as the process tests run it) or on an X display
// with the real SDL backend (Xvfb started here, no GPU: a VM, a remote
// display, many laptops' fallback). Both report the same figures; only the
// display run has presents.

constexpr double kTickMs = 10;  // the platform's shortest timer period, which the 1 ms frame timer gets

table_run::Options ProcessOptions(const std::string& folder) {
  table_run::Options o;
  o.buildDir = MJ_BUILD_DIR;
  o.tableFile = TABLE_FILE;
  o.programDir = (std::filesystem::temp_directory_path() / (folder + std::to_string(::getpid()))).string();
  o.headless = true;
  o.hands = 1;
  o.seconds = 900;
  o.serverArgs = {"--seed", "7"};
  return o;
}

// One X server for every display run of the process, ended at its exit.
const table_run::VirtualDisplay* Display(std::string* error) {
  static std::unique_ptr<table_run::VirtualDisplay> display;
  static std::string failed;
  if (!display && failed.empty()) {
    auto d = std::make_unique<table_run::VirtualDisplay>();
    if (d->Start(1024, 768, &failed)) display = std::move(d);
  }
  *error = failed;
  return display.get();
}

// The run's options on the screen `state.range(0)` names (0 headless, 1 the
// display), its timing records going to `trace` unless that is empty. False
// (the benchmark skipped) without an X server.
bool ScreenOptions(benchmark::State& state, const std::string& trace, table_run::Options* o) {
  o->env.clear();
  if (!trace.empty()) o->env.push_back("MJ_TRACE=" + trace);
  if (state.range(0) == 0) return true;
  std::string error;
  const table_run::VirtualDisplay* display = Display(&error);
  if (!display) {
    state.SkipWithError(("no X server: " + error).c_str());
    return false;
  }
  o->headless = false;
  o->display = display->Name();
  if (!trace.empty()) o->env.push_back("LD_PRELOAD=" PRESENT_PROBE);
  return true;
}

// In memory where there is a tmpfs: a line a frame costs the client no disk write.
std::string TracePath(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path dir =
      std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
  return (dir / (name + std::to_string(::getpid()) + ".trace")).string();
}

// VmHWM of /proc/<pid>/status in MB; 0 when it cannot be read.
double PeakMegabytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Nanoseconds the client's first (UI) thread has waited to run while runnable:
// on a machine whose cores are all busy, frames are late for this alone.
double RunQueueWaitNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  double running = 0, waiting = 0;
  in >> running >> waiting;
  return waiting;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

// The records of [from, to]: presents' durations, and the due frames that
// started more than two ticks after they were due, where no synchronous
// sound held the client in between (the frame before plus the interval).
void TimingCounters(benchmark::State& state, const std::string& trace, uint64_t from, uint64_t to,
                    double intervalMs) {
  std::vector<double> presents;
  for (const tracefile::Span& p : tracefile::Read(trace, "present"))
    if (p.start >= from && p.end <= to) presents.push_back(static_cast<double>(p.end - p.start) / 1000.0);
  const std::vector<tracefile::Span> held = tracefile::Read(trace, "sync-sound");
  std::vector<uint64_t> starts;
  for (const tracefile::Span& f : tracefile::Read(trace, "frame"))
    if (f.start >= from && f.start <= to) starts.push_back(f.start);
  std::sort(starts.begin(), starts.end());
  int late = 0;
  double worst = 0;
  for (size_t i = 1; i < starts.size(); ++i) {
    const double gapMs = static_cast<double>(starts[i] - starts[i - 1]) / 1000.0;
    const bool sound = std::any_of(held.begin(), held.end(), [&](const tracefile::Span& h) {
      return h.start < starts[i] && h.end > starts[i - 1];
    });
    if (sound) continue;
    worst = std::max(worst, gapMs);
    if (gapMs > intervalMs + 2 * kTickMs) ++late;
  }
  state.counters["frames"] = static_cast<double>(starts.size());
  state.counters["late_frames"] = late;
  state.counters["worst_gap_ms"] = worst;
  state.counters["sync_sounds"] = static_cast<double>(held.size());
  if (state.range(0) == 0) return;
  state.counters["presents"] = static_cast<double>(presents.size());
  state.counters["present_median_ms"] = Percentile(presents, 0.5);
  state.counters["present_p95_ms"] = Percentile(presents, 0.95);
}

// The client at the table's start, no hand running: its CPU over 10 s of
// real time, from 3 s after it entered.
void BM_ClientIdleTableCpu(benchmark::State& state) {
  const table_run::Options o = ProcessOptions("mj_bench_idle_");
  for (auto _ : state) {
    table_run::Options idle = o;
    idle.autoStart = false;
    if (!ScreenOptions(state, "", &idle)) break;  // no timing records: their writes would be most of the figure
    table_run::Run run;
    std::string error;
    const auto until = table_run::Clock::now() + std::chrono::seconds(60);
    if (!run.Start(idle, &error) || !run.Server().WaitForLine("sent reply 200500 GAME_ENTER_OK", until)) {
      state.SkipWithError(("the client did not enter: " + error).c_str());
      break;
    }
    const pid_t pid = run.ClientPid(until);
    clockid_t clock;
    if (pid <= 0 || clock_getcpuclockid(pid, &clock) != 0) {
      state.SkipWithError("no client process");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds(clock);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double cpu = CpuSeconds(clock) - cpu0;
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(real);
    state.counters["cpu_percent"] = 100.0 * cpu / real;
    if (run.Server().WaitForLine("hand 1 start", table_run::Clock::now())) {
      state.SkipWithError("a hand started: the table was not idle");
      break;
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(o.programDir, ec);
}
BENCHMARK(BM_ClientIdleTableCpu)
    ->ArgName("display")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Three hands on the quick clocks, as `./dev run` plays them: the client's
// CPU from the first hand's start to the last one's end, its peak resident
// set then, its frames and (on the display) its presents.
void BM_ClientThreeHands(benchmark::State& state) {
  table_run::Options o = ProcessOptions("mj_bench_hands_");
  o.hands = 3;
  const std::string trace = TracePath("mj_bench_hands_");
  for (auto _ : state) {
    std::error_code ec;
    std::filesystem::remove(trace, ec);
    if (!ScreenOptions(state, trace, &o)) break;
    table_run::Run run;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const auto until = table_run::Clock::now() + std::chrono::seconds(900);
    if (!run.Start(o, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    const pid_t pid = run.ClientPid(until);
    clockid_t clock;
    if (pid <= 0 || clock_getcpuclockid(pid, &clock) != 0 || !run.Server().WaitForLine("hand 1 start", until)) {
      state.SkipWithError("the first hand did not start");
      break;
    }
    const uint64_t from = platform::trace::NowUs();
    const double cpu0 = CpuSeconds(clock);
    const double waited0 = RunQueueWaitNs(pid);
    if (!run.Server().WaitForLine("table done", until)) {
      state.SkipWithError("the hands did not end");
      break;
    }
    const double cpu = CpuSeconds(clock) - cpu0;
    const double waited = RunQueueWaitNs(pid) - waited0;
    const uint64_t to = platform::trace::NowUs();
    state.counters["peak_mb"] = PeakMegabytes(pid);
    state.counters["play_cpu_percent"] = 100.0 * cpu / (static_cast<double>(to - from) / 1e6);
    state.counters["play_seconds"] = static_cast<double>(to - from) / 1e6;
    state.counters["ui_runqueue_wait_ms"] = waited / 1e6;
    TimingCounters(state, trace, from, to, 30);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The clean end is the process test's: here the run is stopped.
  }
  std::error_code ec;
  std::filesystem::remove_all(o.programDir, ec);
  std::filesystem::remove(trace, ec);
}
BENCHMARK(BM_ClientThreeHands)
    ->ArgName("display")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  std::string error;
  if (!benche2e::RecordHand(TABLE_FILE, 7, &g_hand, &error)) std::fprintf(stderr, "no recorded hand: %s\n", error.c_str());
  Client client;
  g_client = &client;
  const int result = benchratio::RunAndPrint([](const benchratio::Figures& t) {
    std::printf("\nrecorded hand: %zu notifications\n", g_hand.size());
    const double hand = t("BM_ReplayHand");
    if (hand > 0)
      std::printf("replayed hand: %.1f ms a hand, %.2f ms a notice with its frame (%.1f%% of the 30 ms frame)\n",
                  hand / 1e6, hand / 1e6 / static_cast<double>(g_hand.size()),
                  100 * hand / static_cast<double>(g_hand.size()) / kFrameNs);
    const double frame = t.Cpu("BM_ClientFrame");
    const double bare = t.Cpu("BM_BareRender");
    if (frame > 0 && bare > 0)
      std::printf("client CPU per frame %.2f ms = %.1f%% of the 30 ms frame (target <= 20%%); bare render %.2f ms; "
                  "ratio %.2f\n",
                  frame / 1e6, 100 * frame / kFrameNs, bare / 1e6, frame / bare);
    const double client = t.Rate("BM_NotificationsThroughClient/real_time");
    const double socket = t.Rate("BM_NotificationsBareSocket/real_time");
    if (client > 0)
      std::printf("notifications absorbed by the client: %.0f per second (target >= 1000); bare socket %.0f per "
                  "second; ratio %.2f\n",
                  client, socket, socket > 0 ? client / socket : 0.0);
    for (int display = 0; display <= 1; ++display) {
      const char* where = display ? "on an SDL display under Xvfb" : "headless";
      const std::string arg = display ? "/display:1" : "/display:0";
      const double idle = t.Counter("BM_ClientIdleTableCpu" + arg + "/iterations:1/repeats:3/manual_time", "cpu_percent");
      if (idle > 0) std::printf("client %s: CPU at an idle table %.2f%% of a core (target <= 2.5%%)\n", where, idle);
      const std::string hands = "BM_ClientThreeHands" + arg + "/iterations:1/repeats:1/manual_time";
      const double peak = t.Counter(hands, "peak_mb");
      if (peak <= 0) continue;
      std::printf("client %s: peak resident memory over three hands %.1f MB (target <= 100 MB)\n", where, peak);
      std::printf("client %s: CPU in play %.2f%% of a core (target <= 8%%)\n", where,
                  t.Counter(hands, "play_cpu_percent"));
      std::printf("client %s: %.0f frames, %.0f later than two ticks outside a synchronous sound (target 0), "
                  "worst gap %.1f ms; its UI thread waited %.0f ms for a core\n",
                  where, t.Counter(hands, "frames"), t.Counter(hands, "late_frames"), t.Counter(hands, "worst_gap_ms"),
                  t.Counter(hands, "ui_runqueue_wait_ms"));
      if (display)
        std::printf("client %s: one present, median %.3f ms (target <= 1 ms), 95th percentile %.3f ms, %.0f presents\n",
                    where, t.Counter(hands, "present_median_ms"), t.Counter(hands, "present_p95_ms"),
                    t.Counter(hands, "presents"));
    }
  });
  g_client = nullptr;
  return result;
}
