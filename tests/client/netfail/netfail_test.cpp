// The client on a network that goes silent, resets or closes, as the program
// runs it: the mahjong application started from the lobby's command line, its
// connection, main frame, communication thread and the table game in its
// engine pane, against the scripted game server with a relay between them.
// The table enters a running hand where the own chair is on turn with a
// drawn tile; a failed waited request starts the recovery. What the tests
// read: the requests the table asked for and those that went out, the game
// message boxes that showed, the status the lobby got and the frame's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/app/lobby_records.h"
#include "client/protocol/game_protocol.h"
#include "client/ui/game_msg_box.h"
#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
#include "tests/client/sweep/sweep_fixture.h"
#include "tests/common/shots.h"
#include "tools/relay/relay.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kRecoveryText[] = "您的网络出现了异常，请重新登录大厅。";

// The own chair 0 on turn with a drawn tile and two seconds left; the table's
// restore tells the server the player is back.
constexpr char kEnterOnTurn[] =
    "expect GAME_CHECK_VERSION len=0\n"
    "reply MJ_RESULT_OK record=version\n"
    "expect GAME_ENTER len=208 reply=1\n"
    "reply GAME_ENTER_OK record=enter turn=0 state=0x101 turnseconds=2 handcounts=14,13,10,13 "
    "hand=0,1,2,3,4,5,42,51,80,89,76,77,36,60\n"
    "expect MJ_GAME_NOTICE i4=1 reply=0\n";

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The program's connection, with what the table asked for and what reached
// the socket noted. The socket's waits run in real time, so a test names the
// seconds every request waits instead of ten.
class NetConnection : public CMJAppConnection {
 public:
  int seconds = 1;
  std::vector<int> asked;  // every request the client made
  std::vector<int> sent;   // those handed to the socket
  std::vector<long long> sendMs;

  int GetRequestTimeout(int) override { return seconds; }
  BOOL DoRequest(CString* err, int id, int* length, const void* body, int* replyId, void** replyBody,
                 BOOL wait) override {
    asked.push_back(id);
    return CMJAppConnection::DoRequest(err, id, length, body, replyId, replyBody, wait);
  }
  BOOL SendRequest(VekEnvelope* envelope, const VekMessage* request, VekMessage* reply, int* timedOut,
                   DWORD timeoutMs, int cipherFlags, int compressFlags, int crcFlag) override {
    sent.push_back(request->header.nId);
    const auto start = Clock::now();
    const BOOL ok =
        CMJAppConnection::SendRequest(envelope, request, reply, timedOut, timeoutMs, cipherFlags, compressFlags, crcFlag);
    sendMs.push_back(MsSince(start));
    return ok;
  }
  int TableRequests(const std::vector<int>& ids) const {
    return static_cast<int>(std::count_if(ids.begin(), ids.end(), [](int id) { return id >= kFirstMahjongRequest; }));
  }
};

class NetApp : public sweep::SweepApp {
 public:
  NetConnection net;
  std::vector<DWORD> waits;
  std::function<void()> onWait;
  GameServerLink* GetConnection() override { return &net; }

 protected:
  void Wait(DWORD ms) override {
    waits.push_back(ms);
    if (onWait) onWait();
    sweep::SweepApp::Wait(ms);
  }
};

// Moves the manual clock on in steps while the UI thread runs whatever loop
// it is in (the recovery's box among them): a step is posted only once the
// last was taken, so a blocked thread finds one step waiting, not a pile.
// Each step also notes the game message boxes that showed. Past its budget
// it moves the clock no more and ends the boxes it finds, so that a client
// which keeps opening them comes to an end the test can judge.
class ClockDriver : public CWnd {
 public:
  explicit ClockDriver(DWORD stepMs, uint64_t budgetMs) : step_(stepMs), budget_(budgetMs) {
    CreateEx(0, AfxRegisterWndClass(0), "clock", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr);
  }
  ~ClockDriver() override {
    Stop();
    DestroyWindow();
  }
  void Start() {
    const HWND self = m_hWnd;
    thread_ = std::thread([this, self] {
      while (!stop_) {
        if (!pending_.exchange(true) && !::PostMessageA(self, WM_APP, 0, 0)) pending_ = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::string> boxes;  // the texts of the game message boxes, in the order they showed
  bool overran = false;             // boxes were still showing when the budget was spent
  std::string shot;                 // the first box's picture goes to shots/<shot>.png

 protected:
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m != WM_APP) return CWnd::WindowProc(m, w, l);
    Look();
    if (moved_ < budget_) {
      moved_ += step_;
      platform::clock::Advance(step_);
    } else {
      for (HWND box : open_) {
        overran = true;
        ::EndDialog(box, IDCANCEL);
      }
    }
    pending_ = false;
    return 0;
  }

 private:
  void Look() {
    if (toShoot_ && !shot.empty() && ::IsWindow(toShoot_)) {
      EXPECT_TRUE(shots::Save(toShoot_, shot));
    }
    toShoot_ = nullptr;
    std::erase_if(open_, [](HWND h) { return !::IsWindow(h) || !::IsWindowVisible(h); });
    for (HWND t = ::GetWindow(m_hWnd, GW_HWNDFIRST); t; t = ::GetWindow(t, GW_HWNDNEXT)) {
      HWND text = ::GetDlgItem(t, CGameMsgBox::kMessageId);
      if (!::IsWindowVisible(t) || !text || !::GetDlgItem(t, CGameMsgBox::kCountdownId)) continue;
      if (std::find(open_.begin(), open_.end(), t) != open_.end()) continue;
      open_.push_back(t);
      char buf[256] = {};
      ::GetWindowTextA(text, buf, sizeof buf);
      boxes.push_back(buf);
      if (boxes.size() == 1) toShoot_ = t;  // at the next step, once it has painted
    }
  }

  DWORD step_;
  uint64_t budget_;
  uint64_t moved_ = 0;
  std::atomic<bool> pending_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<HWND> open_;
  HWND toShoot_ = nullptr;
};

class NetFail : public sweep::ClientFixture {
 protected:
  void TearDown() override {
    driver.Stop();
    relay.Stop();
    ClientFixture::TearDown();
  }
  std::unique_ptr<sweep::SweepApp> MakeApp() override { return std::make_unique<NetApp>(); }
  bool LoadScript(std::string* error) override { return server.Load(script, error); }
  int ClientPort() override { return relay.Start(static_cast<uint16_t>(server.Port())) ? relay.Port() : 0; }

  NetApp& Net() { return *static_cast<NetApp*>(app.get()); }

  // The client entered, restored the hand and told the server; the notes start afresh.
  ::testing::AssertionResult Enter() {
    if (auto r = OpenClient(); !r) return r;
    if (!server.WaitForLine("recv id=229500", 5000)) return ::testing::AssertionFailure() << ServerLog();
    frame = Frame()->m_hWnd;
    Net().net.asked.clear();
    Net().net.sent.clear();
    Net().net.sendMs.clear();
    return ::testing::AssertionSuccess();
  }

  // Runs the UI thread with the clock driven until `done`, for at most `ms` of real time.
  bool RunUntil(const std::function<bool()>& done, int ms) {
    driver.Start();
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    bool met = false;
    while (!(met = done()) && Clock::now() < until) {
      platform::testing::RunUntilIdle();
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    driver.Stop();
    return met;
  }

  std::string ServerLog() {
    std::string all;
    for (const std::string& l : server.Log()) all += l.substr(0, 160) + "\n";
    return all;
  }

  // The end every failed recovery comes to: its one box, the lobby told, the frame gone.
  void ExpectTheGameEnded() {
    EXPECT_FALSE(driver.overran) << "boxes kept coming";
    EXPECT_EQ(driver.boxes, std::vector<std::string>{kRecoveryText});
    EXPECT_EQ(Net().waits, (std::vector<DWORD>{3000, 3000, 3000}));
    ASSERT_EQ(lobby.statuses.size(), 1u);
    EXPECT_EQ(lobby.statuses[0].block.nGameWnd, static_cast<int32_t>(reinterpret_cast<uintptr_t>(frame)));
    EXPECT_EQ(lobby.statuses[0].block.nUserID, sweep::kUser);
    EXPECT_FALSE(::IsWindow(frame));
  }

  std::string script = kEnterOnTurn;
  tcp_relay::Relay relay;
  ClockDriver driver{250, 30000};
  HWND frame = nullptr;
};

// The server goes silent with a request under way: one recovery (its three
// refreshes), one box, the status to the lobby and the frame closed, within
// the recovery's round and the box's countdown. The robot keeps playing under
// the box, and none of its moves goes out or starts a recovery of its own.
TEST_F(NetFail, ASilentServerEndsTheGameAfterOneRecoveryAndOneBox) {
  ASSERT_TRUE(Enter());
  app->m_game.OnCmdTrustee();
  relay.GoSilent();
  driver.shot = "netfail_recovery_box";
  const auto start = Clock::now();
  const uint64_t clockStart = platform::clock::NowMs();
  ASSERT_TRUE(RunUntil([&] { return !::IsWindow(frame); }, 60000))
      << "the client did not end; boxes: " << driver.boxes.size() << "\n" << ServerLog();
  const long long realMs = MsSince(start);
  const uint64_t clockMs = platform::clock::NowMs() - clockStart;
  const std::vector<int>& sent = Net().net.sent;
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_GE(sent[0], kFirstMahjongRequest) << "the robot's move";
  EXPECT_EQ(std::vector<int>(sent.begin() + 1, sent.end()), std::vector<int>(3, GAME_REFRESH_DATA));
  EXPECT_GT(Net().net.TableRequests(Net().net.asked), 1) << "the robot tried again under the box";
  ExpectTheGameEnded();
  EXPECT_EQ(lobby.statuses[0].kind, COPYDATA_GAME_STATUS);
  EXPECT_GT(relay.HeldFromClients(), 0u) << "the move went into the silence";
  // In real time the request's and the three refreshes' second each; on the
  // clock the turn's 2 s, the three waits and the box's 10 s countdown.
  EXPECT_LT(realMs, 4 * 1000 + 20000);
  EXPECT_LE(clockMs, 2000u + 3 * 3000 + 10 * 1000 + 1000);
}

// The network comes back during the recovery's first wait: the late request
// and the first refresh reach the server, which answers the second refresh.
// The table is rebuilt from that image, no box shows and the frame stays.
TEST_F(NetFail, AServerAnsweringTheSecondRefreshRebuildsTheTable) {
  script = std::string(kEnterOnTurn) +
           "expect MJ_DISCARD reply=1\n"
           "expect GAME_REFRESH_DATA len=32 reply=1\n"
           "expect GAME_REFRESH_DATA len=32 reply=1\n"
           "reply MJ_RESULT_OK record=enter round=5 turn=1 state=0x1 handcounts=13,13,10,13 "
           "hand=0,1,2,3,4,5,42,51,80,89,76,77,36\n"
           "expect MJ_GAME_NOTICE i4=1 reply=0\n";
  ASSERT_TRUE(Enter());
  relay.GoSilent();
  Net().onWait = [this] {
    relay.Resume();
    Net().onWait = nullptr;
  };
  ASSERT_TRUE(RunUntil([&] { return server.Finished(); }, 30000)) << ServerLog();
  EXPECT_FALSE(server.Failed()) << ServerLog();
  platform::testing::RunUntilIdle();
  EXPECT_EQ(Net().net.sent, (std::vector<int>{MJ_DISCARD, GAME_REFRESH_DATA, GAME_REFRESH_DATA, MJ_GAME_NOTICE}));
  EXPECT_EQ(Net().waits, std::vector<DWORD>{3000});
  EXPECT_TRUE(driver.boxes.empty());
  EXPECT_TRUE(lobby.statuses.empty());
  ASSERT_TRUE(::IsWindow(frame));
  EXPECT_EQ(Net().GetNetworkState(), CGameApp::NetworkState::Online);
  // The refreshed image: round 5, chair 1 on turn, the own hand without a drawn tile.
  EXPECT_EQ(Net().GetGameInfo()->GetRoundNo(), 5);
  EXPECT_EQ(app->m_game.HasDrawnTile(3), 0);
  EXPECT_NE(app->m_game.QX_GetPointTo(), 6) << "the clock left the own seat";
}

// The connection is reset, or closed, under a waited request whose time-out
// is far away: the request ends at once, the refreshes find the connection
// gone without sending, and one box ends the game; the lost connection's own
// event, arriving in that box, shows nothing more.
class NetFailEnd : public NetFail, public ::testing::WithParamInterface<bool> {};

TEST_P(NetFailEnd, TheRequestEndsAtOnceWithOneMessage) {
  const bool reset = GetParam();
  script = std::string(kEnterOnTurn) + "expect MJ_DISCARD reply=1\n";
  ASSERT_TRUE(Enter());
  Net().net.seconds = 60;
  const size_t from = server.Log().size();
  std::thread cue([&] {
    if (!server.WaitForLine("recv id=221080", 20000, from)) return;
    if (reset)
      relay.ResetClients();
    else
      relay.CloseClients();
  });
  const bool ended = RunUntil([&] { return !::IsWindow(frame); }, 40000);
  cue.join();
  ASSERT_TRUE(ended) << "the client did not end\n" << ServerLog();
  EXPECT_EQ(Net().net.sent, std::vector<int>{MJ_DISCARD}) << "nothing more is sent on a connection that is gone";
  ASSERT_EQ(Net().net.sendMs.size(), 1u);
  EXPECT_LT(Net().net.sendMs[0], 10000) << "not the whole minute";
  ExpectTheGameEnded();
}

INSTANTIATE_TEST_SUITE_P(ResetAndClose, NetFailEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Reset" : "Close"; });

}  // namespace
