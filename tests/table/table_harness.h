// The table game's test harness: the real client pieces around a table game
// (the game server connection, the game information, the seat object and the
// notification dispatch) with the scripted game server on loopback, the
// engine's host pane on the headless display and the manual clock, and a
// Kelo.ini of the test's own. What a test reads: records, the sprite bound to
// a record, pane pixels, the sounds played, chat lines and the server's log.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/app/game_app.h"
#include "client/connection/mj_game_connection.h"
#include "client/frame/notify_handler.h"
#include "client/seats/game_info.h"
#include "client/seats/table_players.h"
#include "platform/winmm/testing.h"
#include "table/mahjong_variant_table.h"
#include "tests/common/table_client.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"
#include "client/frame/game_frame.h"
#include "client/panes/engine_table_view.h"
#include "tools/game_server/game_server.h"

namespace table_harness {

constexpr int kUser = 1001;
constexpr int kRoom = 7;
constexpr int kTableNo = 3;
// A Kelo.ini whose only skin style is the classic one.
constexpr char kClassicSkin[] = "[SKIN]\nStyle0=Classic\nDefault=0\n";

// Requests answered at once by the scripted server; a missing answer fails
// in seconds instead of the real ten, and a request a test leaves unanswered
// on purpose (quickTimeoutId) fails at once.
class HarnessConnection : public CMJAppConnection {
 public:
  int quickTimeoutId = 0;
  int requests = 0;  // exchanges begun on any connection, waited or not
  int GetRequestTimeout(int id) override { return id == quickTimeoutId ? 0 : 5; }
  BOOL DoRequest(CString* err, int id, int* length, const void* body, int* replyId, void** replyBody,
                 BOOL wait) override {
    ++requests;
    return CMJAppConnection::DoRequest(err, id, length, body, replyId, replyBody, wait);
  }
  int GetConnectTimeout() override { return 5; }
};

class HarnessApp : public table_client::App<HarnessConnection> {
 public:
  BOOL silent = FALSE;
  BOOL IsSilence() override { return silent; }
  BOOL quickCatch = FALSE;  // the [GAMESET] QuickCatch the client's own application reads
  BOOL IsQuickCatch() override { return quickCatch; }
  void SetLookOn(BOOL on) { m_bLookOn = on; }
  void SetSmallScreen(BOOL small) { m_bSmallScreen = small; }
  // The communication thread StartCommThread makes; none unless a test sets it.
  CRuntimeClass* commThreadClass = nullptr;

 protected:
  CRuntimeClass* GetCommThreadClass() override { return commThreadClass; }
};

// The main frame around the table pane: the framework's frame with its
// table view and a chat window; the other panes stay away.
class HarnessFrame : public CGameFrameWnd {
 public:
  CMJGameTableView2* pane = nullptr;  // a child window, deleted with it
  client_test::ChatWindow chat;
  // Told before (false) and after (true) the frame takes each server message.
  std::function<void(int id, bool taken)>* onServerMessage = nullptr;
  CWnd* GetTableView() override { return pane; }
  HWND GetChatWindow() override { return chat.GetSafeHwnd(); }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override;
};

// The sprite a record is bound to, as the renderer would draw it.
struct BoundSprite {
  UINT entityId = 0;
  UINT picture = 0;
  RECT source{};
  POINT centre{};
};

class TableHarness : public client_test::AppFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // ---- before the game starts ----
  // The lobby's command line for user 1001 at table 3 of room 7.
  void Identity(int chair, bool lookOn);
  void WriteIni(const std::string& text) { Write("bin/Kelo.ini", text); }
  // Runs the script text (not a file), connects to it, checks the version
  // and enters the table, as start-up does; the script must answer both.
  ::testing::AssertionResult Serve(const std::string& script);
  // A script of the server's folder, read as text.
  static std::string Script(const std::string& name);
  // Connects to a server already listening on the port (a program, say),
  // checks the version and enters the table, as start-up does.
  ::testing::AssertionResult Join(int port);

  // ---- the table in its engine pane ----
  // Makes the main frame with the client's engine table pane, attaches the
  // table and starts it (load, init, start) on the headless display. A real
  // table needs UseAssets first: without pictures it ends the process at the
  // first one, as the client does.
  // The pane's cell is `cell` (the pane reaches a pixel past it on every side).
  ::testing::AssertionResult StartTable(MahjongVariantTable* table, CSize cell = CSize(1024, 768));
  // Serves the idle table's script and starts `table` on it.
  ::testing::AssertionResult StartIdle(MahjongVariantTable* table);
  // Links the asset tree, writes the classic skin and starts an idle table.
  ::testing::AssertionResult StartClassic(MahjongVariantTable* table);
  // The asset tree the `assets` target builds; a failure names where it was looked for.
  static ::testing::AssertionResult HaveAssets();
  // StartTable leaves the process clock real: timers, the turn clock and the
  // robot run in real time (the table's end-to-end runs against a server).
  void KeepRealClock() { realClock_ = true; }
  // Links the asset tree's skin and sound folders into the program folder;
  // they are shared, so a test that uses them writes nothing below them.
  void UseAssets();
  // Closes the main frame (the pane shuts the engine down first), as the
  // client's end does; a new StartTable may follow.
  void EndTable();
  CMJGameTableView2* Pane() { return frame_ ? frame_->pane : nullptr; }
  HarnessFrame* Frame() { return frame_; }

  // ---- running ----
  // Dispatches every server message that has arrived; returns how many.
  int Pump();
  // Waits until `count` server messages were dispatched (ms of real waiting
  // for the socket's messages: a bound for one that never comes).
  bool PumpUntil(int count, DWORD timeoutMs = 30000);
  // Engine frames (the 30 ms frame interval each) or time on the manual clock.
  void Frames(int count);
  void Time(DWORD ms);

  // ---- reading ----
  TileRecord* Record(int kind, int seat, int index);
  // The sprite of the TileEntity named in the record, or nothing.
  bool SpriteOf(const TileRecord* record, BoundSprite* out);
  uint32_t PanePixel(int x, int y);
  // A world point of render layer `layer` as a client point of the pane, its
  // pixel there, and the mouse moved or clicked there through the pane.
  POINT PaneOf(int layer, int wx, int wy);
  uint32_t WorldPixel(int layer, int wx, int wy);
  // A world rectangle of layers 0-2 on the pane, also where it lies outside.
  CRect PaneRect(const RECT& world);
  // An entity's world rectangle, turned by a quarter when its angle is.
  static RECT EntityBox(const Entity* e);
  // The pixels of a canvas entity's `area` that `match`, and the box around
  // them (`right` and `bottom` inclusive; `right` below `left` when none).
  static int CanvasInk(Entity* canvas, const RECT& area, const std::function<bool(DWORD)>& match, RECT* box);
  // The world rectangle of the name on a seat's label: its white (or a
  // ready player's yellow) pixels on the label's canvas, turned with the
  // label; empty when none.
  RECT LabelNameBox(int seat);
  // The pane's pixels of a name's white or yellow (as the blend leaves them) in a rectangle.
  int NamePixels(const CRect& pane);
  void MouseAt(int layer, int wx, int wy);
  void ClickAt(int layer, int wx, int wy);
  // Sounds played through the layer's recording sink, oldest first.
  std::vector<platform::sound::testing::EffectRecord> Sounds() const { return platform::sound::testing::Effects(); }
  // Lines the engine and the table wrote to the chat.
  std::vector<std::string> ChatLines() const;
  std::vector<std::string> ServerLog() const;
  // The main frame's pixels as <build>/shots/<name>.png, for a person to look at.
  bool SaveShot(const std::string& name);
  std::string ServerDump() const;
  game_server::GameServer& Server() { return *server_; }

  HarnessApp app;
  // Server messages the main frame takes (those the communication thread
  // hands it), before and after each.
  std::function<void(int id, bool taken)> onServerMessage;

 private:
  std::unique_ptr<game_server::GameServer> server_;
  HarnessFrame* frame_ = nullptr;  // deletes itself when destroyed
  CWnd lobby_;                     // stands for the lobby, so the frame's watchdog stays calm
  MahjongVariantTable* table_ = nullptr;
  int dispatched_ = 0;
  bool joined_ = false;  // a connection was made: its messages are dispatched
  bool realClock_ = false;
};

// The harness with the asset tree linked and the classic skin written; a
// test is skipped when the tree was not built.
class ClassicTableHarness : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    ASSERT_TRUE(HaveAssets());
    UseAssets();
    WriteIni(kClassicSkin);
  }
};

}  // namespace table_harness
