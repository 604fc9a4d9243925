// The real client against the game server program's table mode: the table
// game in its engine pane on the headless display, on the real clock, with the
// asset tree, playing one hand in trustee play ([AI] bn_Robot) at chair 0 while
// three robots of the server play the others, on the quick clocks. The server
// logs the client's concealed tiles before every notification it sends, so the
// client's hand is compared with the server's after each one; the stored
// result and the hands laid open at the end are compared with the server's
// end-of-hand lines. Beside them, a short scripted hand on the manual clock
// checks what the player sees: the system bar's tip, the seat areas' margin
// and the settlement panel after a time-out. Last, the engine's fatal
// resource box: what its loop delivers no longer reaches a halted table.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/protocol/game_protocol.h"
#include "client/ui/comm_thread.h"
#include "engine/core/control.h"
#include "engine/core/entity.h"
#include "engine/core/widgets.h"
#include "engine/core/world.h"
#include "engine/script/resource_manager.h"
#include "platform/user/testing.h"
#include "net/vek_socket.h"
#include "tests/common/watchdog.h"
#include "tests/table/table_harness.h"
#include "tools/game_server/process.h"

namespace table_harness {
namespace {

constexpr int kLocalSeat = 3;
constexpr int kHandSeconds = 300;  // a quick hand takes about a minute, longer on a loaded machine; a hang fails here

std::string Listed(const std::vector<int>& tiles) {
  std::string text;
  for (size_t i = 0; i < tiles.size(); ++i) text += (i ? "," : "") + std::to_string(tiles[i]);
  return text;
}

// The text after `key` up to the next space.
std::string Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return line.substr(from, line.find(' ', from) - from);
}

bool StartsWith(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// The server program and every line it prints, read as they come so that its
// pipe never fills.
class ServerProgram {
 public:
  ~ServerProgram() {
    server_.Terminate();
    if (reader_.joinable()) reader_.join();
  }
  bool Start(const std::vector<std::string>& options) {
    if (!server_.StartTable(GAME_SERVER_PROGRAM, GAME_SERVER_TABLE, options)) return false;
    reader_ = std::thread([this] {
      for (std::string line = server_.ReadLine(); !line.empty(); line = server_.ReadLine()) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        changed_.notify_all();
      }
    });
    return true;
  }
  int Port() const { return server_.Port(); }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::vector<std::string> LinesStarting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (StartsWith(l, prefix)) out.push_back(l);
    return out;
  }
  // Waits for a line starting with `prefix` at or after line `from`; its index, or -1.
  int WaitFor(const std::string& prefix, int seconds, size_t from = 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    int at = -1;
    changed_.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (size_t i = from; i < lines_.size(); ++i)
        if (StartsWith(lines_[i], prefix)) return at = static_cast<int>(i), true;
      return false;
    });
    return at;
  }
  // Waits until the lines so far satisfy `enough`; the server prints a line
  // before it sends, but the pipe may still hold it when the client has the message.
  bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& enough, int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return enough(lines_); });
  }
  std::string Dump() const {
    std::string all;
    for (const std::string& l : Lines()) all += l.substr(0, 200) + "\n";
    return all;
  }

 private:
  game_server::GameServerProcess server_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// The real table, which writes down every seat's tiles when the hand's result
// has laid them open, before trustee play resets the table for the next hand.
class WatchedTable : public MahjongVariantTable {
 public:
  std::vector<std::string> laidOpen;  // by chair: every tile id in the seat's hand places, sorted

  void OnGameResult(const void* body, size_t length) override {
    inResult_ = true;
    MahjongVariantTable::OnGameResult(body, length);
    if (inResult_) TakeLaidOpen();
    inResult_ = false;
  }
  void ResetForNextHand() override {
    if (inResult_) TakeLaidOpen();
    inResult_ = false;
    MahjongVariantTable::ResetForNextHand();
  }
  void RestoreTable() override;
  // What the table shows of one seat (a view position), each list sorted.
  struct SeatView {
    std::string discards;  // the pool and the large tile in the centre
    std::string melds;
    std::string flowers;
    int standing = 0;
    int shown = -1;  // the large tile in the centre, -1 for none
  };
  SeatView Seat(int seat) {
    std::vector<int> discards, melds, flowers;
    int standing = 0;
    for (const TileRecord& r : Places().discards[seat])
      if (r.bUsed) discards.push_back(r.nFace);
    if (Places().shown[seat].bUsed) discards.push_back(Places().shown[seat].nFace);
    const int records = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
    for (int i = 0; i < records; ++i) {
      const TileRecord& r = Places().hands[seat][i];
      if (r.bUsed && !r.bStand) melds.push_back(r.nFace);
      if (r.bUsed && r.bStand) ++standing;
    }
    const int flowerCount = std::clamp(GetFlowerCount(), 0, kFlowerPlaces);
    for (int i = 0; i < flowerCount; ++i)
      if (Places().flowers[seat][i].bUsed) flowers.push_back(Places().flowers[seat][i].nFace);
    for (auto* list : {&discards, &melds, &flowers}) std::sort(list->begin(), list->end());
    return SeatView{Listed(discards), Listed(melds), Listed(flowers), standing,
                    Places().shown[seat].bUsed ? Places().shown[seat].nFace : -1};
  }
  // The local seat's standing tiles (the drawn place among them), sorted.
  std::string OwnHand() {
    std::vector<int> faces;
    const int size = std::clamp(GetHandSize(), 0, kHandPlaces);
    for (int i = 0; i < size; ++i) {
      const TileRecord& r = Places().hands[kLocalSeat][i];
      if (r.bUsed && r.bStand) faces.push_back(r.nFace);
    }
    std::sort(faces.begin(), faces.end());
    return Listed(faces);
  }
  // The table as its restore left it, before the client played on from there.
  struct Restored {
    bool taken = false;
    std::string ownHand;
    SeatView seats[4];
  } restored;

 private:
  void TakeLaidOpen() {
    laidOpen.assign(4, "");
    for (int chair = 0; chair < 4; ++chair) {
      const int seat = ChairToSeat(chair);
      if (seat < 0) continue;
      std::set<int> faces;
      const int records = std::clamp(GetHandRecordCount(), 0, kHandPlaces);
      for (int i = 0; i < records; ++i) {
        const TileRecord& r = Places().hands[seat][i];
        if (r.bUsed && r.nFace != FACE_HIDDEN) faces.insert(r.nFace);
      }
      laidOpen[chair] = Listed(std::vector<int>(faces.begin(), faces.end()));
    }
  }
  bool inResult_ = false;
};

void WatchedTable::RestoreTable() {
  MahjongVariantTable::RestoreTable();
  restored.taken = true;
  restored.ownHand = OwnHand();
  for (int seat = 0; seat < 4; ++seat) restored.seats[seat] = Seat(seat);
}

// One notification as the client took it: the requests it had begun before
// and after handling it, and its own hand afterwards.
struct Taken {
  int id = 0;
  int requestsBefore = 0;
  int requestsAfter = 0;
  std::string hand;
};

// Server messages take the client's own road: the socket's worker, the
// communication thread, the main frame.
class ClientRoad : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    ASSERT_TRUE(HaveAssets()) << "the client would end at its first picture";
    UseAssets();
    app.commThreadClass = RUNTIME_CLASS(CGameCommThread);
    ASSERT_TRUE(app.StartCommThread());
    app.connection.SetNotifyThread(app.GetCommThread()->m_nThreadID);
  }
  void TearDown() override {
    onServerMessage = nullptr;
    app.connection.Disconnect();
    app.StopCommThread();
    DropServerMessages();
    TableHarness::TearDown();
  }
  // Messages still queued for the frame or the thread are freed unread.
  void DropServerMessages() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_VEK_MESSAGE, WM_VEK_MESSAGE, PM_REMOVE))
      FreeRelayedPacket(msg.wParam, msg.lParam);
  }
};

class TableEndToEnd : public ClientRoad {
 protected:
  void SetUp() override {
    ClientRoad::SetUp();
    if (HasFatalFailure()) return;
    WriteIni(std::string(kClassicSkin) + "[AI]\nbn_Robot=1\n");
    KeepRealClock();
    app.quickCatch = TRUE;  // the client's own default: it draws at once when nobody may claim
    onServerMessage = [this](int id, bool taken) { Follow(id, taken); };
  }

  ::testing::AssertionResult StartServer(bool echo) {
    // The quick clocks, but a claim window the client's robot (which acts on
    // every second one-second tick) always answers inside.
    std::vector<std::string> options = {"--quick",  "--claim-seconds", "3",           "--hands",
                                        "1",        "--seed",          "424242",      "--hand-lines"};
    if (echo) options.push_back("--echo");
    if (!server_.Start(options)) return ::testing::AssertionFailure() << "the server program did not start";
    return ::testing::AssertionSuccess();
  }

  // Connects, enters and starts `table` in its pane, as the client's start-up does.
  ::testing::AssertionResult Enter(WatchedTable* table) {
    app.connection.requests = 0;  // the server counts the messages of each connection
    taken_.clear();
    watched_ = table;
    ::testing::AssertionResult joined = Join(server_.Port());
    if (!joined) return joined << server_.Dump();
    return StartTable(table);
  }

  // The client's message loop on the real clock until `done` or the deadline.
  bool RunUntil(const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      MSG msg;
      while (!done() && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
    }
    return true;
  }

  // Around every server message the main frame takes: the requests begun,
  // and the client's own hand once the table has taken it.
  void Follow(int id, bool taken) {
    if (id == VEK_EVENT_CLOSED || id == VEK_EVENT_ERROR) {
      closed_ = closed_ || taken;
      return;
    }
    if (!taken) {
      pending_ = Taken{id, app.connection.requests, 0, ""};
      return;
    }
    pending_.requestsAfter = app.connection.requests;
    pending_.hand = watched_ ? watched_->OwnHand() : "";
    taken_.push_back(pending_);
  }

  bool Took(int id) const {
    return std::any_of(taken_.begin(), taken_.end(), [id](const Taken& t) { return t.id == id; });
  }

  // The server's hand lines of the connection `connection` (0 the first).
  static std::vector<std::string> HandLines(const std::vector<std::string>& lines, int connection) {
    std::vector<std::string> out;
    int seen = -1;
    for (const std::string& l : lines) {
      if (l == "client connected") ++seen;
      if (seen == connection && StartsWith(l, "client hand ")) out.push_back(l);
    }
    return out;
  }

  // After each notification the client's own hand is the server's, whenever
  // the server sent it with every request of the client already handled and
  // the client sent none while handling it (a time-out makes the client move
  // inside the handler).
  void ExpectHandsFollowTheServer(int connection) {
    const auto all = [&](const std::vector<std::string>& lines) {
      return HandLines(lines, connection).size() >= taken_.size();
    };
    server_.WaitUntil(all, 60);
    const std::vector<std::string> lines = HandLines(server_.Lines(), connection);
    ASSERT_GE(lines.size(), taken_.size()) << "the client took notifications the server did not send\n"
                                           << server_.Dump();
    int compared = 0, skipped = 0;
    std::string differences;
    for (size_t k = 0; k < taken_.size(); ++k) {
      const Taken& t = taken_[k];
      ASSERT_EQ(std::to_string(t.id), Field(lines[k], "id="))
          << "notification " << k << " came in another order\n" << server_.Dump();
      const int seen = std::stoi(Field(lines[k], "seen="));
      if (t.requestsBefore != seen || t.requestsAfter != seen) {
        ++skipped;
        continue;
      }
      // The result lays the hands open and trustee play resets the table: no standing hand is left.
      if (t.id == GAME_RESULT || t.id == GAME_SCORES) continue;
      if (t.hand != Field(lines[k], "tiles="))
        differences += "notification " + std::to_string(k) + ": the client holds " + t.hand + "\n  " + lines[k] + "\n";
      ++compared;
    }
    EXPECT_EQ(differences, "") << server_.Dump();
    // The check has to bite: most notifications find both sides settled.
    EXPECT_GT(compared, 3 * skipped) << "compared " << compared << ", skipped " << skipped;
  }

  // The stored result and the hands laid open are the server's.
  void ExpectTheServersResult() {
    server_.WaitFor("end hand chair=3 ", 60);
    const std::vector<std::string> ends = server_.LinesStarting("hand 1 end ");
    ASSERT_EQ(ends.size(), 1u) << server_.Dump();
    const auto* r = reinterpret_cast<const GameResultRecord*>(app.info.GetResultRecord());
    char flags[16];
    std::snprintf(flags, sizeof flags, "%#x", static_cast<unsigned>(r->nResultFlags));
    EXPECT_EQ(Field(ends[0], "flags="), r->nResultFlags ? std::string(flags) : "0");
    EXPECT_EQ(Field(ends[0], "winner="), std::to_string(r->nFirstWinner));
    auto four = [](const int32_t* v) { return Listed({v[0], v[1], v[2], v[3]}); };
    EXPECT_EQ(Field(ends[0], "points="), four(r->nPointChange));
    EXPECT_EQ(Field(ends[0], "silver="), four(r->nMoneyChange));
    EXPECT_EQ(Field(ends[0], "fees="), four(r->nFee));

    ASSERT_EQ(watched_->laidOpen.size(), 4u) << "the result laid no hand open";
    for (int chair = 0; chair < 4; ++chair) {
      const std::vector<std::string> line = server_.LinesStarting("end hand chair=" + std::to_string(chair) + " ");
      ASSERT_EQ(line.size(), 1u);
      std::set<int> tiles;
      for (const char* key : {"tiles=", "melds="}) {
        const std::string list = Field(line[0], key);
        for (size_t at = 0; at < list.size();) {
          const size_t comma = list.find(',', at);
          tiles.insert(std::stoi(list.substr(at, comma - at)));
          at = comma == std::string::npos ? list.size() : comma + 1;
        }
      }
      EXPECT_EQ(watched_->laidOpen[chair], Listed(std::vector<int>(tiles.begin(), tiles.end()))) << "chair " << chair;
    }
  }

  void ExpectNoRefusal() { EXPECT_TRUE(server_.LinesStarting("refuse").empty()) << server_.Dump(); }

  void PlayOneHand(bool echo) {
    ASSERT_TRUE(StartServer(echo));
    ASSERT_TRUE(Enter(&first_));
    const bool ended = RunUntil([&] { return Took(GAME_SCORES) || closed_; }, kHandSeconds);
    ASSERT_TRUE(ended) << "no result in time\n" << server_.Dump();
    ASSERT_TRUE(Took(GAME_RESULT)) << server_.Dump();
    ExpectNoRefusal();
    ExpectHandsFollowTheServer(0);
    ExpectTheServersResult();
    // Trustee play shows no settlement and asks for the next hand at once.
    const int end = server_.WaitFor("hand 1 end", 60);
    EXPECT_GE(server_.WaitFor("recv id=201160 GAME_START", 60, static_cast<size_t>(end)), 0) << server_.Dump();
  }

  // The restored table shows what the enter reply's image holds, seat by
  // seat, as the restore left it: the client may have played on since.
  void ExpectTheImage(const EnterGameReply& image) {
    ASSERT_TRUE(watched_->restored.taken) << "the table restored nothing";
    const int me = app.GetChairNo();
    std::vector<int> own(image.nOwnHand, image.nOwnHand + std::clamp(image.nHandCounts[me], 0, kOwnHandSize));
    std::sort(own.begin(), own.end());
    EXPECT_EQ(watched_->restored.ownHand, Listed(own));
    auto sorted = [](const int32_t* tiles, int count) {
      std::vector<int> v;
      for (int i = 0; i < std::clamp(count, 0, kListTilesPerSeat); ++i) v.push_back(tiles[i]);
      std::sort(v.begin(), v.end());
      return Listed(v);
    };
    // Between a discard and the next draw the turn chair is the seat that
    // draws next, and the one before it in play shows its last discard large.
    const bool claims = (image.head.nState & 0x100) == 0;
    const int discarder = (image.head.nTurnSeat + 1) % 4;
    for (int chair = 0; chair < 4; ++chair) {
      SCOPED_TRACE("chair " + std::to_string(chair));
      const int count = image.body.discards.nCounts[chair];
      const int lastDiscard =
          count > 0 && count <= kListTilesPerSeat ? image.body.discards.nTiles[chair][count - 1] : -1;
      std::vector<int> melds;
      for (const MJMeldList& list : image.body.meldLists)
        for (int m = 0; m < std::clamp(list.nCounts[chair], 0, kMeldsPerSeat); ++m)
          for (int t : list.melds[chair][m].nTiles)
            if (t >= 0) melds.push_back(t);
      std::sort(melds.begin(), melds.end());
      melds.erase(std::unique(melds.begin(), melds.end()), melds.end());
      const int view = watched_->ChairToSeat(chair);
      ASSERT_TRUE(view >= 0 && view < 4);
      const WatchedTable::SeatView& seat = watched_->restored.seats[view];
      EXPECT_EQ(seat.discards, sorted(image.body.discards.nTiles[chair], image.body.discards.nCounts[chair]));
      EXPECT_EQ(seat.flowers, sorted(image.body.flowers.nTiles[chair], image.body.flowers.nCounts[chair]));
      EXPECT_EQ(seat.melds, Listed(melds));
      EXPECT_EQ(seat.standing, image.nHandCounts[chair]);
      EXPECT_EQ(seat.shown, claims && chair == discarder ? lastDiscard : -1);
    }
  }

  ServerProgram server_;
  WatchedTable* watched_ = nullptr;
  std::vector<Taken> taken_;
  Taken pending_;
  bool closed_ = false;
  WatchedTable first_;  // the tables outlive the frame whose pane runs them
  WatchedTable second_;
};

TEST_F(TableEndToEnd, TrusteePlayFollowsTheServerThroughAHand) { PlayOneHand(false); }

// The server echoes the client's own moves: the client shows each once, so
// the same checks hold.
TEST_F(TableEndToEnd, TrusteePlayFollowsTheServerWithEchoedMoves) { PlayOneHand(true); }

// The connection drops after the client's second discard; the server plays
// on. Once the robots have brought the turn back to the empty chair the client
// enters again: the enter reply carries the running hand, the table shows it,
// and the client plays the hand to its end.
TEST_F(TableEndToEnd, AClientComingBackMidHandRestoresTheTableAndPlaysOn) {
  ASSERT_TRUE(StartServer(false));
  ASSERT_TRUE(Enter(&first_));
  ASSERT_TRUE(RunUntil([&] { return server_.LinesStarting("move chair=0 discard").size() >= 2; }, kHandSeconds))
      << server_.Dump();
  ExpectHandsFollowTheServer(0);
  app.connection.Disconnect();
  DropServerMessages();
  EndTable();
  const int gone = server_.WaitFor("client gone", 60);
  ASSERT_GE(gone, 0) << server_.Dump();
  // Chair 1 plays just before chair 0: after its discard the server waits for the client.
  ASSERT_GE(server_.WaitFor("move chair=1 discard", 60, static_cast<size_t>(gone)), 0) << server_.Dump();
  ASSERT_LT(server_.WaitFor("hand 1 end", 0), 0) << "the hand ended while the client was away";

  ASSERT_TRUE(Enter(&second_));
  EXPECT_TRUE(app.info.IsRoundRunning());
  EXPECT_TRUE(app.IsPlaying()) << "a seated player at a running hand";
  ExpectTheImage(app.info.GetTableImage());
  ASSERT_TRUE(RunUntil([&] { return Took(GAME_SCORES) || closed_; }, kHandSeconds)) << server_.Dump();
  EXPECT_GE(server_.WaitFor("notice chair=0 kind=1", 60), 0) << "the restore tells the table the client is back";
  ExpectNoRefusal();
  ExpectHandsFollowTheServer(1);
  ExpectTheServersResult();
}

// ---- a short scripted hand on the manual clock ------------------------------------------

// The real client at chair 0 against a scripted server: the player presses
// start, rests the mouse on the system bar, lets his clock run out once (the
// client discards for him) and the server ends the hand. What he sees is read
// from the engine's scene and the pane's pixels.
class ScriptedHand : public ClientRoad {
 protected:
  void SetUp() override {
    ClientRoad::SetUp();
    if (HasFatalFailure()) return;
    WriteIni(kClassicSkin);
    onServerMessage = [this](int, bool taken) { taken_ += taken ? 1 : 0; };
  }
  // Waits (in real time: the messages come over the socket) until the main
  // frame has taken `target` server messages in all.
  bool TakeServerMessages(int target) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (taken_ < target && std::chrono::steady_clock::now() < deadline) {
      platform::testing::RunUntilIdle();
      if (taken_ < target) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return taken_ >= target;
  }
  // Manual time in steps of 100 ms until `done`, at most `ms`.
  bool TimeUntil(const std::function<bool()>& done, DWORD ms) {
    for (DWORD t = 0; t < ms && !done(); t += 100) Time(100);
    return done();
  }
  // The top edge of a sprite in world pixels.
  static int Top(const Entity* e) { return e->GetY() - e->GetHeight() / 2; }
  static int Bottom(const Entity* e) { return e->GetY() - e->GetHeight() / 2 + e->GetHeight(); }
  MahjongVariantTable table;
  int taken_ = 0;
};

// Chair 0 is banker and on turn with 14 tiles; its clock has 5 seconds.
const std::string kEnterAndStart =
    "expect GAME_CHECK_VERSION len=0\n"
    "reply MJ_RESULT_OK record=version\n"
    "expect GAME_ENTER len=208 reply=1\n"
    "reply GAME_ENTER_OK\n"
    "expect GAME_START len=32 i0=1001 i3=0 reply=0\n"
    "send GAME_STARTED record=start banker=0 turn=0 state=0x101 turnseconds=5 handcounts=14,13,13,13 "
    "hand=0,1,2,3,4,5,42,51,80,89,76,77,36,110\n";

const std::string kShortHand = kEnterAndStart +
    // The clock ran out: the client discards for the player.
    "expect MJ_DISCARD len=108 reply=1 i0=1001 i25=1 !timeout=20000\n"
    "reply MJ_RESULT_OK\n"
    "send GAME_RESULT record=result flags=2\n"
    "expect close\n";

TEST_F(ScriptedHand, TipMarginAndThePanelAfterATimeOut) {
  const char* names[4] = {"玩家", "东风机器人", "南风机器人", "西风机器人"};
  for (int chair = 0; chair < 4; ++chair) std::strcpy(app.Seated()[chair].szUserName, names[chair]);
  ASSERT_TRUE(Serve(kShortHand));
  ASSERT_TRUE(StartTable(&table));
  World& world = table.GetSceneWorld();

  // Start, pressed on the pane.
  Control* start = world.GetControl(table.GetStartButtonId());
  ASSERT_TRUE(start && start->entity && start->entity->IsVisible());
  ClickAt(start->entity->GetLayer(), start->entity->GetX(), start->entity->GetY());
  ASSERT_TRUE(TakeServerMessages(1)) << ServerDump();  // GAME_STARTED
  ASSERT_TRUE(table.IsHandRunning());
  ASSERT_TRUE(TimeUntil([&] { return table.Clock().bEnabled != 0; }, 15000)) << "the opening never ended";

  // The margin: the top seat's tiles start 44 pixels down (the 40-pixel
  // system bar and 4), the own hand ends above the system bar, every seat's
  // label lies inside the world.
  BUTTONFRAME* bar = table.GetSystemBar();
  ASSERT_NE(bar, nullptr);
  Entity* barPlane = bar->GetEntity();
  ASSERT_TRUE(barPlane->IsVisible());
  ASSERT_EQ(bar->GetHeight(), 40);
  int topTiles = 0, ownTiles = 0;
  for (const TileRecord& r : table.Places().hands[1])
    if (Entity* e = r.bUsed ? table.RecordSprite(r) : nullptr) {
      EXPECT_EQ(Top(e), 44);
      ++topTiles;
    }
  for (const TileRecord& r : table.Places().hands[3])
    if (Entity* e = r.bUsed ? table.RecordSprite(r) : nullptr) {
      EXPECT_LE(Bottom(e), Top(barPlane)) << "the system bar covers the own tile " << r.nFace;
      ++ownTiles;
    }
  EXPECT_EQ(topTiles, 13);
  EXPECT_EQ(ownTiles, 14);
  for (int seat = 0; seat < 4; ++seat) {
    Entity* label = table.GetEntity(table.GetSeatLabelId(seat));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->GetX() > 0 && label->GetX() < table.GetWorldWidth() && label->GetY() > 0 &&
                label->GetY() < table.GetWorldHeight())
        << "seat " << seat << "'s label at " << label->GetX() << "," << label->GetY();
  }
  // Nothing is offered on this first turn: the operation bar shows no empty board.
  for (int n = 1; n <= 5; ++n) {
    Control* button = table.GetOperateButton(n);
    EXPECT_FALSE(button && button->entity && button->entity->IsVisible()) << "button " << n;
  }
  EXPECT_FALSE(table.GetOperateBar()->GetEntity()->IsVisible()) << "an empty operation board";

  // A window manager's title bar takes 24 pixels off the running pane: the
  // world follows, and every seat's name and tiles stay whole on the pane.
  CRect first;
  Pane()->GetClientRect(&first);
  Pane()->MoveWindow(-1, -1, first.Width() - 2, first.Height() - 24 - 2);
  Frames(2);
  CRect client;
  Pane()->GetClientRect(&client);
  ASSERT_EQ(client.Height(), first.Height() - 24);
  EXPECT_EQ(table.GetWorldHeight(), client.Height());
  for (int seat = 0; seat < 4; ++seat) {
    const CRect name = PaneRect(LabelNameBox(seat));
    ASSERT_FALSE(name.IsRectEmpty()) << "seat " << seat;
    EXPECT_TRUE((name & client) == name) << "seat " << seat << "'s name cut by the pane's edge";
    EXPECT_GT(NamePixels(name & client), 20) << "seat " << seat << "'s name on the pane";
  }
  for (const TileRecord& r : table.Places().hands[1])
    if (Entity* e = r.bUsed ? table.RecordSprite(r) : nullptr) {
      EXPECT_GE(PaneRect(EntityBox(e)).top, 0) << "a top tile cut";
    }
  EXPECT_TRUE(SaveShot("scripted_hand_title_bar"));

  // The tip: the mouse rests on the trustee button of the system bar.
  Control* trustee = world.GetControl(table.GetToolButtonId(3));
  ASSERT_TRUE(trustee && trustee->entity && trustee->entity->IsVisible());
  Entity* tip = table.GetTipPlane();
  ASSERT_NE(tip, nullptr);
  const int layer = tip->GetLayer(), x = trustee->entity->GetX(), y = trustee->entity->GetY();
  const int tipY = y - tip->GetHeight() / 2;
  const uint32_t before = WorldPixel(layer, x + tip->GetWidth() / 4, tipY);
  MouseAt(trustee->entity->GetLayer(), x, y);
  Time(800);
  EXPECT_TRUE(tip->IsVisible());
  EXPECT_EQ(tip->GetX(), x);
  EXPECT_EQ(tip->GetY(), tipY);
  EXPECT_NE(WorldPixel(layer, x + tip->GetWidth() / 4, tipY), before) << "the tip's board on the pane";
  MouseAt(layer, table.GetWorldWidth() / 2, table.GetWorldHeight() / 2);
  Time(300);
  EXPECT_FALSE(tip->IsVisible());

  // A point of the table cloth that the settlement panel will cover, near its
  // top-left corner.
  Entity* panel = table.GetSettlementPanel();
  ASSERT_NE(panel, nullptr);
  const int cx = table.GetWorldWidth() / 2, cy = table.GetWorldHeight() / 2;
  const POINT corner{cx - 250, cy - 170};
  const uint32_t cloth = WorldPixel(panel->GetLayer(), corner.x, corner.y);

  // The clock runs out once: the client discards for the player, who is one
  // step nearer trustee play but still plays himself.
  ASSERT_TRUE(TimeUntil([&] { return table.GetTrusteeState() == 1; }, 8000)) << ServerDump();
  EXPECT_FALSE(table.IsTrusteeMarkShown());

  // The result: the settlement panel, and no start pressed by itself.
  ASSERT_TRUE(TakeServerMessages(2)) << ServerDump();  // GAME_RESULT
  Frames(2);
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_EQ(panel->GetX(), cx);
  EXPECT_NE(WorldPixel(panel->GetLayer(), corner.x, corner.y), cloth) << "the panel's picture on the pane";
  app.connection.Disconnect();
  ASSERT_TRUE(Server().WaitFinished(30000)) << ServerDump();
  EXPECT_FALSE(Server().Failed()) << "a second start or another request reached the server\n" << ServerDump();
}

// ---- a held claim in the hand after a peng of the same tile --------------------------------

// One hand at chair 0 up to a peng of tile 23 from chair 3 (the right seat):
// the player throws 121, chair 3 draws and throws 23; the server answers the
// peng with `answer`. It never echoes the mover's own melds.
std::string PengOf23(const std::string& answer) {
  return "expect GAME_START len=32 i0=1001 i3=0 reply=0\n"
         "send GAME_STARTED record=start banker=0 turn=0 state=0x101 turnseconds=30 "
         "claimtimeout=10 handcounts=14,13,13,13 hand=0,5,14,45,46,57,58,69,70,81,93,110,121,130\n"
         "expect MJ_DISCARD len=108 reply=1 i26=121\n"
         "reply MJ_RESULT_OK\n"
         "send MJ_TILE_DRAWN i0=3 i1=-1 i2=60\n"
         "send MJ_TILE_DISCARDED i1=3 i6=1,0,0,0 i21=23\n"
         "expect MJ_PENG_CALL len=64 i4=3 i5=23 reply=0\n"
         "expect MJ_PENG len=64 reply=1 i4=3 i5=23 i6=5 i7=14\n"
         "reply " + answer + "\n";
}

// Hand 1 pengs at once and ends drawn; in hand 2 the server holds the same
// peng and completes it itself. That completion is hand 2's meld, not the
// echo of hand 1's: it is laid out and the claimed tile leaves the centre.
const std::string kHeldPengNextHand = "expect GAME_CHECK_VERSION len=0\n"
                                      "reply MJ_RESULT_OK record=version\n"
                                      "expect GAME_ENTER len=208 reply=1\n"
                                      "reply GAME_ENTER_OK\n" +
                                      PengOf23("MJ_RESULT_OK") + "send GAME_RESULT record=result flags=2\n" +
                                      PengOf23("MJ_RESULT_WAIT") +
                                      "send MJ_PENG_MADE i0=1001,7,3,0,3,23,5,14,-1 size=64\n"
                                      "expect close\n";

class HeldPengNextHand : public ScriptedHand {
 protected:
  void Click(Entity* e) { ClickAt(e->GetLayer(), e->GetX(), e->GetY()); }
  Entity* Shown(UINT id) {
    Control* c = id ? table.GetSceneWorld().GetControl(id) : nullptr;
    return c && c->entity && c->entity->IsVisible() ? c->entity : nullptr;
  }
  // Start pressed, the opening played, 121 thrown; chair 3's draw and 23 taken.
  void PlayToTheDiscardOf23(int takenBefore) {
    Entity* start = Shown(table.GetStartButtonId());
    ASSERT_NE(start, nullptr);
    Click(start);
    ASSERT_TRUE(TakeServerMessages(takenBefore + 1)) << ServerDump();  // GAME_STARTED
    ASSERT_TRUE(TimeUntil([&] { return table.Clock().bEnabled != 0; }, 15000)) << "the opening never ended";
    Time(3000);  // the opening's sort
    int at = -1;
    for (int i = 0; i < kHandPlaces; ++i)
      if (table.Places().hands[kLocalSeat][i].bUsed && table.Places().hands[kLocalSeat][i].nFace == 121) at = i;
    ASSERT_GE(at, 0);
    ASSERT_EQ(table.DoDiscard(at), 1);
    ASSERT_TRUE(TakeServerMessages(takenBefore + 3)) << ServerDump();
    Frames(2);
  }
  std::vector<int> PengFaces() {
    std::vector<int> faces;
    for (const TileRecord& r : table.Places().hands[kLocalSeat])
      if (r.bUsed && r.nMeld == TileMeld::MELD_PENG) faces.push_back(r.nFace);
    std::sort(faces.begin(), faces.end());
    return faces;
  }
};

TEST_F(HeldPengNextHand, TheServersCompletionIsLaidOut) {
  ASSERT_TRUE(Serve(kHeldPengNextHand));
  ASSERT_TRUE(StartTable(&table));
  const int right = table.ChairToSeat(3);
  ASSERT_EQ(right, 2);
  const std::vector<int> pung{5, 14, 23};

  // Hand 1: the peng button, answered yes at once.
  PlayToTheDiscardOf23(0);
  if (HasFatalFailure()) return;
  Entity* peng = Shown(table.GetOperateButton(OperateButton::PENG)->id);
  ASSERT_NE(peng, nullptr);
  Click(peng);
  EXPECT_EQ(PengFaces(), pung);
  EXPECT_EQ(table.Places().shown[right].bUsed, 0);

  // The drawn result; the player confirms it.
  ASSERT_TRUE(TakeServerMessages(4)) << ServerDump();
  Frames(2);
  Entity* ok = Shown(table.GetSettlementButton()->id);
  ASSERT_NE(ok, nullptr);
  Click(ok);

  // Hand 2: the same peng held; the server completes it.
  PlayToTheDiscardOf23(4);
  if (HasFatalFailure()) return;
  ASSERT_EQ(table.Places().shown[right].bUsed, 1);
  Entity* tile = table.RecordSprite(table.Places().shown[right]);
  ASSERT_TRUE(tile && tile->IsVisible());
  const POINT centre{tile->GetX(), tile->GetY()};
  const uint32_t face = WorldPixel(tile->GetLayer(), centre.x, centre.y);
  EXPECT_TRUE(PengFaces().empty()) << "hand 1's pung went with its hand";
  peng = Shown(table.GetOperateButton(OperateButton::PENG)->id);
  ASSERT_NE(peng, nullptr);
  Click(peng);
  ASSERT_TRUE(TakeServerMessages(8)) << ServerDump();  // MJ_PENG_MADE
  Time(1500);  // the clock's hand turns to the player
  EXPECT_TRUE(SaveShot("held_peng_next_hand"));
  EXPECT_EQ(PengFaces(), pung) << "the server's completion is laid out";
  EXPECT_EQ(table.Places().shown[right].bUsed, 0);
  EXPECT_FALSE(tile->IsVisible()) << "the claimed tile stays in the centre";
  EXPECT_NE(WorldPixel(tile->GetLayer(), centre.x, centre.y), face);
  EXPECT_EQ(table.Clock().nPending, OP_NONE);
  EXPECT_EQ(table.QX_GetPointTo(), 2 * kLocalSeat);
  app.connection.Disconnect();
  ASSERT_TRUE(Server().WaitFinished(30000)) << ServerDump();
  EXPECT_FALSE(Server().Failed()) << ServerDump();
}

// ---- the fatal resource box ------------------------------------------------------------------------

// The engine's fatal resource box over a started table, with the box's own
// modal loop: the game start the server sends meanwhile takes the client's
// road (the socket's worker, the communication thread, the main frame's
// dispatch) inside that loop.
class FatalBox : public ClientRoad {
 protected:
  void SetUp() override {
    ClientRoad::SetUp();
    if (HasFatalFailure()) return;
    WriteIni(kClassicSkin);
  }
  void TearDown() override {
    // A halted pane leaves the engine's release to the process's end.
    const bool halted = app.IsGameHalted();
    EndTable();
    if (halted) table.Shutdown();
    ClientRoad::TearDown();
  }
  // Asks for the start, then opens the box as the resource manager's fatal
  // exit does (halting its host first, when `halt`); the player closes it
  // once the frame has taken the game start. False when the box did not
  // open or the frame took nothing.
  bool StartBehindTheBox(bool halt) {
    EngineHost* host = ResourceManager::GetInstance()->GetHost();
    if (host == nullptr) return false;
    if (halt) host->HaltForFatalExit();
    CString err;
    if (!app.connection.SendStart(&err)) return false;
    std::vector<int> taken;
    onServerMessage = [&taken](int id, bool done) {
      if (!done) return;
      taken.push_back(id);
      platform::testing::KeyDown(0x1B);  // the player closes the box
      platform::testing::KeyUp(0x1B);
    };
    boxAnswer_ = 0;  // shown, with its loop: no answer from the test
    const size_t shown = boxes_.size();
    // Only a key ends the box's loop: a start that never comes closes it too, late, and fails.
    testwatch::Watchdog late(std::chrono::seconds(60), [] {
      platform::testing::KeyDown(0x1B);
      platform::testing::KeyUp(0x1B);
    });
    const int answer = MessageBoxA(host->GetMainWindow(), "资源:x.png未能正确的载入,请重新下载游戏!", nullptr, MB_OK);
    late.Disarm();
    onServerMessage = nullptr;
    if (late.Fired()) ADD_FAILURE() << "the frame took no game start within 60 s; the box was closed for it";
    return answer == IDOK && !late.Fired() && boxes_.size() == shown + 1 && taken == std::vector<int>{GAME_STARTED};
  }
  MahjongVariantTable table;
};

const std::string kStartBehindTheBox = kEnterAndStart + "expect close\n";

TEST_F(FatalBox, AGameStartBehindTheBoxNeverReachesTheHaltedTable) {
  ASSERT_TRUE(Serve(kStartBehindTheBox));
  ASSERT_TRUE(StartTable(&table));
  ASSERT_TRUE(StartBehindTheBox(true)) << ServerDump();
  EXPECT_FALSE(table.IsHandRunning());
}

TEST_F(FatalBox, WithoutTheHaltTheSameGameStartReachesTheTable) {
  ASSERT_TRUE(Serve(kStartBehindTheBox));
  ASSERT_TRUE(StartTable(&table));
  ASSERT_TRUE(StartBehindTheBox(false)) << ServerDump();
  EXPECT_TRUE(table.IsHandRunning());
}

}  // namespace
}  // namespace table_harness
