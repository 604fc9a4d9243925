// The engine host table pane with the real engine on the headless display and
// the manual clock: attach and start, the frame and poll timers, input and its
// gate, sizes, painting the engine's frame, shutdown; and the live mahjong
// pane's narrower message map and its clock.
#include <gtest/gtest.h>

#include <map>

#include "client/panes/engine_table_view.h"
#include "engine/core/engine_memory.h"
#include "engine/core/entity.h"
#include "engine/render/drawing_renderer.h"
#include "engine/render/kind_data.h"
#include "engine/script/resource_manager.h"
#include "platform/mfc/afxwin.h"
#include "tests/client/panes/table_pane_fixture.h"

namespace client_test {
namespace {

using platform::testing::RunFor;
using platform::testing::RunUntilIdle;

class EnginePane : public TablePaneTest {
 protected:
  // A started engine in a pane of the given class.
  template <class Pane = CZRGameTableView>
  Pane* Started(EngineSystem* hosted = nullptr) {
    Pane* pane = Make<Pane>();
    if (!pane || !pane->AttachEngine(hosted ? hosted : &engine)) return nullptr;
    pane->SendMessage(WM_VIEW_INIT);
    RunUntilIdle();
    return pane;
  }
  std::vector<std::string>& Tracked() { return seams.tracker->calls; }
  size_t Ticks(UINT_PTR id) {
    return std::count(Tracked().begin(), Tracked().end(), "Tick " + std::to_string(id));
  }

  HostedEngine engine;
};

TEST_F(EnginePane, AttachThenOneStartWithItsTwoTimers) {
  auto* pane = Make<CZRGameTableView>();
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->AttachEngine(&engine));
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"OnAttach", "OnConfigure", "OnAttached"}));
  ASSERT_NE(engine.GetInputTracker(), nullptr) << "Init ran";
  EXPECT_EQ(engine.GetFrameInterval(), 30u);

  // Before the view-init: input is dropped, a size is kept but not passed
  // on, and every timer is the game's.
  Input(pane->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 6));
  Input(pane->m_hWnd, WM_KEYDOWN, 0x41, MAKELPARAM(1, 0x1E));
  Input(pane->m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
  pane->MoveWindow(10, 10, 300, 200);
  pane->SendMessage(WM_TIMER, 19840323);
  EXPECT_TRUE(Tracked().empty());
  EXPECT_EQ(engine.Count("OnSize"), 0u);
  EXPECT_EQ(engine.Count("OnTimer 19840323"), 1u);
  EXPECT_EQ(pane->GetViewWidth(), 302);

  engine.calls.clear();
  pane->SendMessage(WM_VIEW_INIT);
  RunUntilIdle();
  EXPECT_EQ(engine.calls,
            (std::vector<std::string>{"OnScreenReady", "OnLoadResources", "OnInitGameData", "OnStart"}));
  EXPECT_EQ(pane->GetFrameTimerID(), 19840323u);
  EXPECT_EQ(pane->GetPollTimerID(), 19840324u);
  EXPECT_EQ(engine.GetDeviceWidth(), 302);
  EXPECT_EQ(engine.GetDeviceHeight(), 202);

  // A later snapshot sends the view-init again: nothing starts twice.
  pane->SendMessage(WM_VIEW_INIT);
  RunFor(100);
  EXPECT_EQ(engine.Count("OnStart"), 1u);
  EXPECT_EQ(pane->GetFrameTimerID(), 19840323u);
  EXPECT_EQ(ResourceManager::GetInstance()->NewUniqueId(), 19840325u) << "no further ids were drawn";
}

TEST_F(EnginePane, ARefusedAttachStopsAtOnAttach) {
  engine.attach = FALSE;
  auto* pane = Make<CZRGameTableView>();
  ASSERT_NE(pane, nullptr);
  EXPECT_FALSE(pane->AttachEngine(&engine));
  EXPECT_EQ(engine.calls, std::vector<std::string>{"OnAttach"});
  EXPECT_EQ(pane->GetEngine(), &engine) << "the engine stays stored";
}

TEST_F(EnginePane, WithoutAnEngineEveryHandlerIsQuiet) {
  auto* pane = Make<CMJGameTableView2>();
  ASSERT_NE(pane, nullptr);
  pane->SendMessage(WM_VIEW_INIT);
  pane->SendMessage(WM_TIMER, 5);
  Input(pane->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 6));
  pane->MoveWindow(10, 10, 300, 200);
  pane->Invalidate();
  RunFor(200);
  EXPECT_EQ(pane->GetFrameTimerID(), 0u);
  pane->DestroyWindow();
}

TEST_F(EnginePane, TheFrameTimerPumpsEveryTickAndDrawsOnlyWhenDue) {
  ASSERT_NE(Started(), nullptr);
  const int pumps = seams.sound->loopChecks;
  RunFor(300);  // the 1 ms timer ticks every 10 ms; frames are 30 ms apart
  EXPECT_EQ(seams.sound->loopChecks - pumps, 30);
  EXPECT_EQ(engine.updates, 10);
  RunFor(10);
  EXPECT_EQ(engine.updates, 11);
  // A queue message is handled on the next tick, which draws nothing.
  engine.GetSceneWorld().PostToQueue(1000, 0);
  RunFor(10);
  EXPECT_EQ(engine.GetSceneWorld().GetQueueLength(), 0u);
  EXPECT_EQ(engine.updates, 11);
}

// The timer procedure's path (clock modes other than 1) steps the same frame.
TEST_F(EnginePane, TheTimerProcedurePathPumpsAndDrawsADueFrame) {
  auto* pane = Started();
  ASSERT_NE(pane, nullptr);
  const int pumps = seams.sound->loopChecks;
  pane->Tick();  // the first frame after the start is due at once
  EXPECT_EQ(seams.sound->loopChecks, pumps + 1);
  EXPECT_EQ(engine.updates, 1);
  pane->Tick();
  EXPECT_EQ(engine.updates, 1) << "the next one is 30 ms away";
  platform::clock::Advance(30);
  CZRGameTableView::TimerProc(pane->m_hWnd, WM_TIMER, 1, 0);
  EXPECT_EQ(engine.updates, 2);
  EXPECT_EQ(seams.sound->loopChecks, pumps + 3);
}

TEST_F(EnginePane, TheFrameTimeIsTheMeanOfTheLastHundredFrames) {
  auto* pane = Started();
  ASSERT_NE(pane, nullptr);
  engine.updateCost = 4;  // each drawn frame now takes 4 ms
  RunFor(50 * 40);
  EXPECT_GE(engine.updates, 50);
  EXPECT_EQ(engine.GetFrameTime(), engine.updates * 4 / 100) << "unwritten entries count 0";
  RunFor(100 * 40);
  EXPECT_EQ(engine.GetFrameTime(), 4);

  // The ring itself: 100 entries, the oldest overwritten, a truncated mean.
  CZRGameTableView ring;
  EXPECT_EQ(ring.AverageFrameTime(150), 1);
  for (int i = 0; i < 98; ++i) ring.AverageFrameTime(10);
  EXPECT_EQ(ring.AverageFrameTime(10), 11);  // 150 + 99 × 10 = 1140
  EXPECT_EQ(ring.AverageFrameTime(10), 10);  // the 150 is gone
}

TEST_F(EnginePane, ThePollReportsEnterOnceHoverEveryTickAndLeaveOnce) {
  auto* pane = Started();
  ASSERT_NE(pane, nullptr);
  const UINT_PTR poll = pane->GetPollTimerID();
  platform::testing::MouseMove(200, 150);  // inside the pane
  RunFor(100);
  EXPECT_EQ(engine.Count("OnMouseEnter"), 1u);
  EXPECT_EQ(Ticks(poll), 1u);
  RunFor(300);
  EXPECT_EQ(engine.Count("OnMouseEnter"), 1u);
  EXPECT_EQ(Ticks(poll), 4u);

  // Out and back in between two ticks: no leave and enter pair.
  platform::testing::MouseMove(480, 380);
  platform::testing::MouseMove(200, 150);
  RunFor(100);
  EXPECT_EQ(engine.Count("OnMouseLeave"), 0u);
  EXPECT_EQ(engine.Count("OnMouseEnter"), 1u);

  platform::testing::MouseMove(480, 380);
  RunFor(300);
  EXPECT_EQ(engine.Count("OnMouseLeave"), 1u);
  EXPECT_EQ(Tracked().back(), "Leave");
  EXPECT_EQ(Ticks(poll), 5u);
}

TEST_F(EnginePane, AFrameInvalidatesOnlyTheEnginesScreenWithoutErasing) {
  auto* pane = Started();
  ASSERT_NE(pane, nullptr);
  // The engine's screen is made smaller than the pane, as a size message
  // that the window never got would leave it.
  pane->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 80));
  EXPECT_EQ(engine.GetDeviceWidth(), 120);
  pane->ValidateRect(nullptr);
  platform::clock::Advance(40);  // a frame is due; the tick is sent, so nothing paints meanwhile
  pane->SendMessage(WM_TIMER, pane->GetFrameTimerID());
  EXPECT_EQ(engine.updates, 1);
  CRect dirty;
  ASSERT_TRUE(::GetUpdateRect(pane->m_hWnd, &dirty, FALSE));
  EXPECT_EQ(dirty, CRect(0, 0, 120, 80));
}

TEST_F(EnginePane, AnEmptySizeKeepsTheLastAndNeverReachesTheEngine) {
  auto* pane = Started();
  ASSERT_NE(pane, nullptr);
  pane->MoveWindow(10, 10, 200, 100);
  EXPECT_EQ(engine.GetDeviceWidth(), 202);
  EXPECT_EQ(engine.Count("OnSize"), 1u);
  for (LPARAM size : {MAKELPARAM(0, 0), MAKELPARAM(0, 50), MAKELPARAM(70, 0)}) {
    pane->SendMessage(WM_SIZE, SIZE_MINIMIZED, size);
    EXPECT_EQ(engine.GetDeviceWidth(), 202);
    EXPECT_EQ(engine.GetDeviceHeight(), 102);
    EXPECT_EQ(pane->GetViewWidth(), 202);
  }
  EXPECT_EQ(engine.Count("OnSize"), 1u);
  Input(pane->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(7, 8));
  EXPECT_EQ(Tracked().back(), "MouseMove 7,8 flags 0");
}

// The live pane's map leaves the wheel, the middle buttons and the double
// click out; the engine host's base map forwards them.
TEST_F(EnginePane, TheLivePaneForwardsFewerKindsThanItsBase) {
  struct Case {
    UINT msg;
    WPARAM w;
    const char* base;  // what the tracker gets from the base pane
    bool live;         // whether the live pane forwards it too
  } cases[] = {
      {WM_MOUSEMOVE, MK_SHIFT, "MouseMove 3,4 flags 4", true},
      {WM_LBUTTONDOWN, MK_LBUTTON, "LButtonDown 3,4 flags 1", true},
      {WM_LBUTTONUP, 0, "LButtonUp 3,4 flags 0", true},
      {WM_RBUTTONDOWN, MK_RBUTTON, "RButtonDown 3,4 flags 2", true},
      {WM_RBUTTONUP, 0, "RButtonUp 3,4 flags 0", true},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, "LButtonDown 3,4 flags 1", false},
      {WM_MBUTTONDOWN, MK_MBUTTON, "MButtonDown 3,4 flags 16", false},
      {WM_MBUTTONUP, 0, "MButtonUp 3,4 flags 0", false},
  };
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "live pane" : "base pane");
    HostedEngine hosted;
    ResourceManager::GetInstance()->ClearUniqueIds();
    CZRGameTableView* pane = live ? Started<CMJGameTableView2>(&hosted) : Started<CZRGameTableView>(&hosted);
    ASSERT_NE(pane, nullptr);
    for (const Case& c : cases) {
      Tracked().clear();
      Input(pane->m_hWnd, c.msg, c.w, MAKELPARAM(3, 4));
      if (!live || c.live)
        EXPECT_EQ(Tracked(), std::vector<std::string>{c.base}) << c.msg;
      else
        EXPECT_TRUE(Tracked().empty()) << c.msg;
    }
    // The wheel carries a screen point: (12, 13) is the pane's (3, 4).
    Tracked().clear();
    Input(pane->m_hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(12, 13));
    EXPECT_EQ(Tracked(), live ? std::vector<std::string>{}
                              : std::vector<std::string>{"Wheel 3,4 delta -120 flags 0"});
    Tracked().clear();
    pane->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(pane->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(Tracked(), std::vector<std::string>{"ApplyCursor"});
    pane->DestroyWindow();
  }
}

// Pumps this thread's messages through a CWinThread's PumpMessage, as Run does.
void Pump(CWinThread& loop) {
  MSG peek;
  while (PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) loop.PumpMessage();
}

TEST_F(EnginePane, AKeyReachesTheEngineOnceWhereverTheFocusIsInThePane) {
  auto* pane = Started<CMJGameTableView2>();
  ASSERT_NE(pane, nullptr);
  CWinThread loop;
  loop.m_pMainWnd = &top;
  CWnd child;
  ASSERT_TRUE(child.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, 300, 200, 20, 20, pane->m_hWnd,
                             nullptr));
  for (CWnd* focus : {static_cast<CWnd*>(pane), &child}) {
    Tracked().clear();
    focus->SetFocus();
    platform::testing::KeyDown('A');
    platform::testing::KeyUp('A');
    Pump(loop);
    EXPECT_EQ(std::count(Tracked().begin(), Tracked().end(), "KeyDown 65 x1"), 1) << (focus == pane);
    EXPECT_EQ(std::count(Tracked().begin(), Tracked().end(), "KeyUp 65 x1"), 1) << (focus == pane);
  }
  loop.m_pMainWnd = nullptr;
}

// A test picture drawn by the real renderer reaches the pane's surface.
TEST_F(EnginePane, ThePaneShowsTheEnginesFrame) {
  static std::map<UINT, std::unique_ptr<ImageInfo>> pictures;
  auto sprite = std::make_unique<ImageInfo>();
  sprite->width = 40;
  sprite->height = 30;
  sprite->frameCount = 1;
  sprite->dataSize = 40 * 30 * 4;
  sprite->pixels = new BYTE[sprite->dataSize];
  for (UINT i = 0; i < 40 * 30; ++i) reinterpret_cast<uint32_t*>(sprite->pixels)[i] = 0xFF20C040u;
  pictures[7] = std::move(sprite);
  engine::GetSeams().pictures = [](UINT id) -> const ImageInfo* {
    auto it = pictures.find(id);
    return it == pictures.end() ? nullptr : it->second.get();
  };
  engine::GetSeams().renderer = [] { return std::make_unique<DrawingRenderer>(); };
  struct SpriteGame : HostedEngine {
    void OnStart() override {
      Entity* e = CreatePictureEntity(2, 100, 80, 7, 0, 0, 40, 30, 0, 0xFF00FF);
      e->Show();
      e->Commit();
    }
  } game;
  auto* pane = Make<CMJGameTableView2>();
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(pane->AttachEngine(&game));
  pane->SendMessage(WM_VIEW_INIT);
  RunFor(40);
  // The pane's client starts at (9, 9) of the top window.
  EXPECT_EQ(Pixel(9 + 100, 9 + 80), 0x20C040u);
  EXPECT_EQ(Pixel(9 + 300, 9 + 250), 0x000000u) << "the empty scene is black";
  pane->DestroyWindow();
  engine::ResetSeams();
  pictures.clear();
}

TEST_F(EnginePane, DestroyingThePaneShutsTheEngineDown) {
  auto* pane = Started<CMJGameTableView2>();
  ASSERT_NE(pane, nullptr);
  engine.calls.clear();
  pane->DestroyWindow();
  EXPECT_EQ(engine.calls, std::vector<std::string>{"OnShutdown"});
  EXPECT_EQ(engine.GetInputTracker(), nullptr);
  EXPECT_EQ(engine.GetHost(), nullptr) << "the engine forgets its host";
  RunFor(100);
  EXPECT_EQ(engine.updates, 0);
}

// The engine's two needs of its host: chat lines go to the main frame's chat
// pane, and nothing is drawn while the main window is hidden.
TEST_F(EnginePane, TheEngineReachesTheClientThroughThePane) {
  auto* pane = Started<CMJGameTableView2>();
  ASSERT_NE(pane, nullptr);
  TestMainFrame main;  // hidden
  ChatWindow chat;
  main.chat = chat.m_hWnd;
  app.m_pMainWnd = &main;
  InputState state;
  state.mouseX = 12;
  state.mouseY = 34;
  engine.GetSceneWorld().PostToQueue(82, NewMessageCopy(state));  // the debug point
  engine.PumpMessages();
  EXPECT_EQ(chat.lines, (std::vector<std::string>{"MousePoint:(12,34)\r\n", "GetObject:0\r\n"}));
  RunFor(40);
  EXPECT_GT(engine.updates, 0);
  EXPECT_EQ(engine.GetFinishedFrame(), EngineSystem::FrameBuffer::Composition);
  const int frames = engine.updates;
  pane->ValidateRect(nullptr);
  HDC dc = engine.GetBufferDC(EngineSystem::FrameBuffer::Composition);
  ::SetPixel(dc, 0, 0, RGB(1, 2, 3));
  engine.InvalidateScreen();  // a frame drawn now would paint over it
  RunFor(100);
  EXPECT_GT(engine.updates, frames);
  EXPECT_EQ(::GetPixel(dc, 0, 0), RGB(1, 2, 3)) << "no frame was drawn";
  main.ShowWindow(SW_SHOW);
  RunFor(40);
  EXPECT_EQ(::GetPixel(dc, 0, 0), RGB(0, 0, 0));
  app.m_pMainWnd = nullptr;
  pane->DestroyWindow();
}

TEST_F(EnginePane, TheLivePanesClockReachesTheEngineAndRestartsAFullSecondLater) {
  auto* pane = Started<CMJGameTableView2>();
  ASSERT_NE(pane, nullptr);
  pane->RestartClock();  // no clock running: nothing starts
  EXPECT_EQ(pane->GetClockID(), 0u);
  pane->StartClock();
  EXPECT_EQ(pane->GetClockID(), 10000u);
  RunFor(1000);
  EXPECT_EQ(engine.Count("OnTimer 10000"), 1u);
  RunFor(600);
  pane->RestartClock();
  RunFor(900);
  EXPECT_EQ(engine.Count("OnTimer 10000"), 1u);
  RunFor(100);
  EXPECT_EQ(engine.Count("OnTimer 10000"), 2u);
  pane->ResetTable();
  EXPECT_EQ(pane->GetClockID(), 0u);
  RunFor(2000);
  EXPECT_EQ(engine.Count("OnTimer 10000"), 2u);
}

// What the resource manager's fatal exit asks of the pane before its box
// opens (the box and the exit are tested with the engine's own host).
TEST_F(EnginePane, TheLivePaneHaltedForTheFatalBoxPassesNothingOn) {
  auto* pane = Started<CMJGameTableView2>();
  ASSERT_NE(pane, nullptr);
  pane->StartClock();
  pane->SetTimer(4, 1000, nullptr);  // a game timer of the table's own
  RunFor(1000);
  ASSERT_EQ(engine.Count("OnTimer 10000"), 1u);
  ASSERT_EQ(engine.Count("OnTimer 4"), 1u);
  pane->OnHandFinished();
  ASSERT_EQ(game.calls, std::vector<std::string>{"ResetAfterHandFinished"});
  engine.calls.clear();
  Tracked().clear();
  game.calls.clear();
  const int updates = engine.updates;
  ResourceManager::GetInstance()->GetHost()->HaltForFatalExit();
  RunFor(3000);
  Input(pane->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 6));
  Input(pane->m_hWnd, WM_KEYDOWN, 0x41, MAKELPARAM(1, 0x1E));
  pane->MoveWindow(0, 0, 320, 240);
  RunFor(100);
  EXPECT_TRUE(engine.calls.empty());
  EXPECT_TRUE(Tracked().empty());
  EXPECT_EQ(engine.updates, updates);
  // Nor does the pane's own road into the table game, which the frame's
  // dispatch also takes (the result, the layout, the skin).
  EXPECT_TRUE(app.IsGameHalted());
  pane->OnHandFinished();
  pane->LayoutControls(10, 10);
  pane->LoadSkinBitmaps();
  EXPECT_TRUE(game.calls.empty());
  // Every timer of the pane went: none is left to kill.
  for (UINT_PTR id : {UINT_PTR{10000}, UINT_PTR{4}, pane->GetFrameTimerID(), pane->GetPollTimerID()})
    EXPECT_FALSE(::KillTimer(pane->m_hWnd, id)) << id;
  // Not even the game's shutdown runs behind the box.
  pane->DestroyWindow();
  EXPECT_EQ(engine.Count("OnShutdown"), 0u);
  engine.Shutdown();  // what the process's end would have released
}

TEST_F(EnginePane, TheLivePanesTableGameOperations) {
  auto* pane = Make<CMJGameTableView2>();
  ASSERT_NE(pane, nullptr);
  pane->OnHandFinished();
  pane->LayoutControls(10, 10);
  pane->OnViewDestroyed();
  pane->LoadSkinBitmaps();
  EXPECT_EQ(game.calls, (std::vector<std::string>{"ResetAfterHandFinished", "UpdatePlayerLabels", "OnViewDestroyed",
                                                  "OnSkinChanged"}));
  EXPECT_EQ(players.calls, std::vector<std::string>{"LoadBankerMark"});
  pane->CreateFonts();
  LOGFONTA label{}, large{};
  ASSERT_TRUE(pane->GetLabelFont().GetLogFont(&label));
  ASSERT_TRUE(pane->GetLargeFont().GetLogFont(&large));
  EXPECT_EQ(label.lfHeight, -16);
  EXPECT_EQ(label.lfWeight, 700);
  EXPECT_EQ(label.lfCharSet, 134);
  EXPECT_STREQ(label.lfFaceName, "楷体_GB2312");
  EXPECT_EQ(large.lfHeight, 40);
  EXPECT_EQ(large.lfWidth, 24);
  EXPECT_STREQ(large.lfFaceName, "System");
}

}  // namespace
}  // namespace client_test
