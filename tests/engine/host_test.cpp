/*
 * Runs an engine inside a HostPane on a manual clock and checks what reaches the game, the
 * renderer, the input tracker and the screen. Game notes the calls made to it, while the seams put
 * recording parts in place of the real ones. The Host fixture owns both game and pane: most tests
 * call Run to attach and start, then move time with RunFor, inject input or post to the world's
 * queue, and compare the records. Settings read during the attach, such as the renderer factory
 * and the fixed size, must be in place before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/core/engine_log.h"
#include "engine/core/kinds.h"
#include "engine/render/drawing_renderer.h"
#include "engine/render/text_renderer.h"
#include "engine/script/resource_manager.h"
#include "engine/script/script_interpreter.h"
#include "platform/kernel/path_map.h"
#include "platform/user/messages.h"
#include "platform/user/msgbox.h"
#include "platform/user/testing.h"
#include "tests/common/trace_file.h"
#include "tests/engine/fixtures.h"
#include "tests/engine/noting_engine.h"
#include "tests/engine/pictures.h"
#include "tools/engine_host/engine_host.h"

namespace {

using engine_host::HostPane;
using enginetest::BlockCounter;
using platform::testing::InjectInput;
using platform::testing::PixelAt;
using platform::testing::RunFor;
using platform::testing::RunUntilIdle;

// Posted to the world's queue by the modal tests; OnGameMessage answers each by opening a nested
// loop.
constexpr UINT kModalMessage = 500;
constexpr UINT kMessageBoxMessage = 501;
constexpr UINT_PTR kEscapeTimer = 777;

// A game that writes down what the engine and the host call.
struct Game : enginetest::NotingEngine {
  std::vector<UINT> gameMessages;
  // OnGameMessage returns this for each message. For message 210001 an answer of 0 leaves the
  // parameter with the game and 1 has it released.
  INT gameAnswer = 0;
  bool fixedSize = false;
  bool inModal = false;
  // Counts the OnUpdate calls that arrive while a handler is inside a nested loop. The modal tests
  // expect it to stay 0.
  int updatesInModal = 0;
  int boxAnswer = 0;
  // Atomic because the clock thread of the message box test polls it while the main thread sets
  // it.
  std::atomic<bool> boxClosed{false};

  // Called during AttachEngine, so fixedSize has an effect only when it is set before the attach.
  void OnConfigure() override {
    NotingEngine::OnConfigure();
    if (fixedSize) SetLogicalSize(320, 240, TRUE);
  }
  void OnTimer(UINT_PTR id) override {
    NotingEngine::OnTimer(id);
    if (id == kEscapeTimer) {  // the user closes the box
      platform::testing::KeyDown(0x1B);
      platform::testing::KeyUp(0x1B);
    }
  }
  void OnUpdate() override {
    NotingEngine::OnUpdate();
    if (inModal) ++updatesInModal;
  }
  void ShowMessageBox(MessageBoxRecord* record) override {
    Note(std::string("MessageBox ") + record->text);
    EngineSystem::ShowMessageBox(record);
  }
  INT OnGameMessage(EngineMessage m) override {
    gameMessages.push_back(m.id);
    if (m.id == kModalMessage) {
      // A modal box: its loop keeps dispatching the pane's timers.
      inModal = true;
      // 200 ms of the manual clock bring twenty 10 ms ticks to the pane while the handler has not
      // yet returned.
      RunFor(200);
      inModal = false;
    } else if (m.id == kMessageBoxMessage) {
      HWND pane = GetHost()->GetMainWindow();
      // MessageBoxA blocks here, so Escape has to come from a timer on the pane that the box's own
      // loop dispatches to OnTimer.
      SetTimer(pane, kEscapeTimer, 200, nullptr);
      inModal = true;
      boxAnswer = MessageBoxA(pane, "您的网络出现了异常，请重新登录大厅。", nullptr, MB_OK);
      inModal = false;
      // Set only after the box has returned; this ends the loop of the thread that moves the
      // clock.
      boxClosed = true;
      KillTimer(pane, kEscapeTimer);
    }
    return gameAnswer;
  }
  // Compares whole strings, so "MessageBox " counts only boxes with an empty text.
  size_t Count(const std::string& s) const { return std::count(calls.begin(), calls.end(), s); }
};

// Draws the left half red and the right half blue, to see stretching; a
// failing one paints its target green and then reports the failure.
struct HalvesRenderer : RecordingRenderer {
  bool fail = false;
  // The failing path paints before it returns -1, so a host that showed the failed frame anyway
  // would show green. It also skips the recording base class, and the call is then not noted.
  INT RenderFrame(DWORD now, HDC target) override {
    ViewInfo v = GetView();
    if (fail) {
      RECT all{0, 0, v.screenWidth, v.screenHeight};
      HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
      FillRect(target, &all, green);
      DeleteObject(green);
      return -1;
    }
    // Runs first so that the frame is recorded; the two halves are then painted over whatever it
    // drew.
    RecordingRenderer::RenderFrame(now, target);
    RECT left{0, 0, v.screenWidth / 2, v.screenHeight}, right{v.screenWidth / 2, 0, v.screenWidth, v.screenHeight};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(target, &left, red);
    FillRect(target, &right, blue);
    DeleteObject(red);
    DeleteObject(blue);
    return 0;
  }
};

// Takes a path as the engine names it and maps it to the real one. Binary mode keeps the bytes as
// written, and a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& gbkPath) {
  std::ifstream f(platform::MapPath(gbkPath), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Fixture that holds one game and one pane. The two switches are set in the constructors of
// derived fixtures, because SetUp reads them and runs after construction.
struct Host : ::testing::Test {
  enginetest::SeamCapture seams;
  SYSTEMTIME day{2031, 1, 0, 2, 10, 0, 0, 0};
  bool halves = false;   // the renderer draws two halves
  bool drawing = false;  // the real renderer
  std::unique_ptr<Game> game;
  std::unique_ptr<HostPane> pane;

  void SetUp() override {
    if (drawing) engine::GetSeams().renderer = [] { return std::unique_ptr<Renderer>(new DrawingRenderer()); };
    if (halves) {
      engine::GetSeams().renderer = [this] {
        auto r = std::make_unique<HalvesRenderer>();
        // Keeps a borrowed pointer for R() while ownership goes to the caller of the factory.
        seams.renderer = r.get();
        return std::unique_ptr<Renderer>(std::move(r));
      };
    }
    game = std::make_unique<Game>();
    // From here time passes only when a test moves it, which makes exact tick and frame counts
    // possible.
    platform::clock::SetManual(100000, day);
    platform::testing::SetScreenSize(1024, 768);
    // The resource manager is one instance for the whole process, so ids from an earlier test
    // would still be there.
    ResourceManager::GetInstance()->ClearUniqueIds();
  }
  // The pane goes first, while the game it is attached to still exists. The messages left over
  // then run, and only after that is the game destroyed and the real clock restored.
  void TearDown() override {
    pane.reset();
    RunUntilIdle();
    game.reset();
    platform::clock::SetReal();
  }
  HWND Hwnd() { return pane->Window(); }
  // R() and Tracked() follow pointers that the seams captured, so they need an engine that has
  // been attached.
  RecordingRenderer& R() { return *seams.renderer; }
  std::vector<std::string>& Tracked() { return seams.tracker->calls; }
  // A started engine in a 640 × 480 pane at (100, 50).
  void Run(bool fixed = false) {
    // Has to come before AttachEngine, whose OnConfigure call reads it.
    game->fixedSize = fixed;
    pane = std::make_unique<HostPane>(100, 50, 640, 480);
    ASSERT_TRUE(pane->AttachEngine(game.get()));
    pane->Start();
    RunUntilIdle();
  }
  // Returns only when the queue is idle, so a test can check the result on its next line.
  void Input(UINT msg, WPARAM w, LPARAM l) {
    InjectInput(Hwnd(), msg, w, l);
    RunUntilIdle();
  }
};

// Follows one engine through attach, start, a few frames and the destruction of its window,
// checking at each stage which hooks ran and in what order.
TEST_F(Host, ContractFromAttachToRelease) {
  // Only this test logs; its day is its own, so parallel runs never share the file.
  SYSTEMTIME logDay{2031, 2, 0, 3, 10, 0, 0, 0};
  platform::clock::SetManual(100000, logDay);
  const std::string logPath = platform::MapPath(EngineLogPath(logDay));
  // Removes the log of an earlier run, whose lines would otherwise satisfy the searches below.
  std::remove(logPath.c_str());
  ResourceManager* rm = ResourceManager::GetInstance();
  // Taken before the attach and compared as a difference, since the manager outlives this test.
  // The count must rise by one and return to this value at the end.
  INT users = rm->GetUserCount();
  game->SetLogOn(TRUE);
  pane = std::make_unique<HostPane>(100, 50, 640, 480);
  ASSERT_TRUE(pane->AttachEngine(game.get()));
  EXPECT_EQ(game->calls, (std::vector<std::string>{"OnAttach", "OnConfigure", "OnAttached"}));
  EXPECT_EQ(game->GetScrollStep(), 5);
  EXPECT_EQ(game->GetFrameInterval(), 30u);
  EXPECT_EQ(game->GetSceneWorld().GetFrameInterval(), 30u);
  EXPECT_EQ(game->GetInputTracker(), seams.tracker);
  EXPECT_EQ(R().quality, 1);
  EXPECT_EQ(R().backgroundMode, 4);
  ASSERT_NE(rm->GetInterpreter(), nullptr);
  EXPECT_EQ(rm->GetInterpreter()->GetBuiltinGroups(), 7);
  EXPECT_EQ(rm->GetUserCount(), users + 1);
  ASSERT_NE(rm->GetTextRenderer(), nullptr);
  TextStyle text = rm->GetTextRenderer()->GetStyle();
  EXPECT_STREQ(text.face, "宋体");
  EXPECT_EQ(text.height, 20);
  EXPECT_EQ(text.weight, 400);
  EXPECT_TRUE(text.wrap);

  // Input and sizes before the start reach nothing.
  Input(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  Input(WM_KEYDOWN, 0x41, 1);
  EXPECT_TRUE(Tracked().empty());
  EXPECT_FALSE(game->IsReady());

  // Cleared so that the next list holds only what Start causes.
  game->calls.clear();
  pane->Start();
  RunUntilIdle();
  EXPECT_EQ(game->calls,
            (std::vector<std::string>{"OnScreenReady", "OnLoadResources", "OnInitGameData", "OnStart"}));
  EXPECT_EQ(pane->FrameTimerId(), 19840323u);
  EXPECT_EQ(pane->PollTimerId(), 19840324u);
  EXPECT_TRUE(game->IsReady());
  EXPECT_EQ(game->GetDeviceWidth(), 640);
  EXPECT_EQ(game->GetLogicalHeight(), 480);
  ASSERT_GE(R().calls.size(), 3u);
  EXPECT_EQ(R().calls[0], "Create 640x480");
  EXPECT_EQ(R().calls[1], "InvalidateRect 0,0,640,480");
  EXPECT_EQ(R().calls[2], "RenderFrame 0");
  EXPECT_EQ(PixelAt(Hwnd(), 320, 240), 0x2080C0u);  // the first frame, painted by the start

  RunFor(100);
  EXPECT_GT(game->updates, 0);
  // The one extra frame is the one drawn by the start, which came without an OnUpdate.
  EXPECT_EQ(R().frames, 1 + game->updates);

  game->calls.clear();
  // Destroys the window and not the pane or the game, so the effects of the shutdown can still be
  // read from both.
  DestroyWindow(Hwnd());
  EXPECT_EQ(game->calls, (std::vector<std::string>{"OnShutdown"}));
  EXPECT_EQ(game->GetSceneWorld().GetControlCount(), 0u);
  EXPECT_EQ(game->GetInputTracker(), nullptr);
  EXPECT_EQ(rm->GetInterpreter(), nullptr);
  EXPECT_EQ(rm->GetUserCount(), users);
  std::string log = ReadAll(EngineLogPath(logDay));
  std::remove(logPath.c_str());
  // find gives npos, the largest size_t, for a missing line. The chain of comparisons fails when
  // a, b or c is missing, but c < npos holds, so d needs its own check.
  size_t a = log.find("Sorvane系统初始化开始..."), b = log.find("Sorvane初始化屏幕..."),
         c = log.find("Sorvane图形引擎初始化完毕...!"), d = log.find("Sorvane系统清理完毕...!");
  EXPECT_NE(a, std::string::npos);
  EXPECT_TRUE(a < b && b < c && c < d && d != std::string::npos) << log;
}

TEST_F(Host, EveryTickPumpsOnlyDueTicksDraw) {
  Run();
  int loops = seams.sound->loopChecks, frames = R().frames;
  RunFor(300);  // the 1 ms timer ticks every 10 ms; frames every 30 ms
  // 300 ms hold 30 ticks of 10 ms, each of which pumps, and 10 frames of 30 ms.
  EXPECT_EQ(seams.sound->loopChecks - loops, 30);
  EXPECT_EQ(R().frames - frames, 10);
  EXPECT_EQ(game->updates, 10);

  RunFor(10);  // 30 ms after the last frame: due
  EXPECT_EQ(game->updates, 11);
  game->GetSceneWorld().PostToQueue(1000, 0);
  // The last frame came at 310 ms after the start of the count and this tick is at 320, so no
  // frame is due before 340.
  RunFor(10);
  EXPECT_EQ(game->gameMessages, std::vector<UINT>{1000});  // handled on a tick that drew nothing
  EXPECT_EQ(game->updates, 11);

  // A frame the renderer had nothing for is not counted as drawn.
  R().renderResult = -1;
  RunFor(20);
  EXPECT_EQ(game->updates, 12);
  // The update at 340 ms ran, but the renderer's answer of -1 keeps the frame out of this count:
  // 12 updates, 11 frames.
  EXPECT_EQ(R().frames - frames, 11);
  EXPECT_FALSE(game->EndFrame());
}

// The benchmarks time the client's frames from these records: one a due frame.
TEST_F(Host, WithATraceFileEachDueFrameIsRecorded) {
  tracefile::Scratch trace("engine_host_frames");
  Run();
  // Starting may record spans of its own, so only the growth from here on is compared with the 300
  // / 30 = 10 due frames.
  const size_t before = trace.Spans("frame").size();
  RunFor(300);
  const auto frames = trace.Spans("frame");
  ASSERT_EQ(frames.size() - before, 10u);
  for (const auto& f : frames) EXPECT_LE(f.start, f.end);
}

// The logical size equals the pane's 640 x 480, so no stretching is needed and mouse points pass
// unchanged.
TEST_F(Host, SameSizePaneShowsTheCompositionBuffer) {
  Run();
  RunFor(40);
  EXPECT_EQ(game->GetFinishedFrame(), EngineSystem::FrameBuffer::Composition);
  EXPECT_EQ(PixelAt(Hwnd(), 0, 0), 0x2080C0u);
  EXPECT_EQ(PixelAt(Hwnd(), 639, 479), 0x2080C0u);
  Input(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 50));
  EXPECT_EQ(Tracked().back(), "MouseMove 100,50 flags 1");

  game->SetShowFps(TRUE);  // the debug overlay copies the frame first
  RunFor(40);
  EXPECT_EQ(game->GetFinishedFrame(), EngineSystem::FrameBuffer::Overlay);
  EXPECT_EQ(PixelAt(Hwnd(), 5, 5), 0x2080C0u);
}

struct HostHalves : Host {
  // The flag must be set in the constructor, since Host::SetUp installs the renderer factory from
  // it.
  HostHalves() { halves = true; }
};

TEST_F(HostHalves, StretchedPaneScalesFramesAndTheMouse) {
  Run(true);
  EXPECT_EQ(R().calls[0], "Create 320x240");
  RunFor(40);
  EXPECT_EQ(game->GetFinishedFrame(), EngineSystem::FrameBuffer::Device);
  EXPECT_EQ(PixelAt(Hwnd(), 0, 0), 0xFF0000u);
  // The halves meet at x = 320. Device 315 maps to logical 157, left of the middle at 160, and 325
  // maps to 162, right of it; the few pixels of distance keep the check off the seam itself.
  EXPECT_EQ(PixelAt(Hwnd(), 315, 400), 0xFF0000u);
  EXPECT_EQ(PixelAt(Hwnd(), 325, 10), 0x0000FFu);
  EXPECT_EQ(PixelAt(Hwnd(), 639, 479), 0x0000FFu);
  Input(WM_MOUSEMOVE, 0, MAKELPARAM(101, 51));
  EXPECT_EQ(Tracked().back(), "MouseMove 50,25 flags 0");  // 320 × 101 / 640, truncated
  Input(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(101, 51));
  EXPECT_EQ(Tracked().back(), "LButtonDown 101,51 flags 1");  // buttons pass their point unscaled

  // With a fixed logical size a resize rebuilds only the device buffer.
  SetWindowPos(Hwnd(), nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
  RunUntilIdle();
  EXPECT_EQ(game->GetDeviceWidth(), 800);
  EXPECT_EQ(game->GetLogicalWidth(), 320);
  EXPECT_EQ(game->Count("OnSize"), 1u);
  RunFor(40);
  // This point lies outside the old 640 x 480 area, so it is blue only if the frame is stretched
  // over the new size.
  EXPECT_EQ(PixelAt(Hwnd(), 795, 595), 0x0000FFu);
}

// Covers two ways a frame is finished, stretched into the device buffer and copied into the
// overlay. In both, a failed render must leave the finished buffer and the screen as they were.
TEST_F(HostHalves, AFailedRenderKeepsThePreviousFrame) {
  struct Case {
    bool fixed, overlay;
    EngineSystem::FrameBuffer finished;
  } cases[] = {{true, false, EngineSystem::FrameBuffer::Device}, {false, true, EngineSystem::FrameBuffer::Overlay}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixed);
    // The pane of the previous case is still attached to the old game and must go before that game
    // is replaced.
    pane.reset();
    game = std::make_unique<Game>();
    Run(c.fixed);
    // The cast holds because this fixture's factory makes nothing but HalvesRenderer.
    auto& r = static_cast<HalvesRenderer&>(R());
    game->SetShowFps(c.overlay);
    RunFor(40);
    ASSERT_EQ(game->GetFinishedFrame(), c.finished);
    ASSERT_EQ(PixelAt(Hwnd(), 5, 400), 0xFF0000u);
    r.fail = true;
    RunFor(100);
    EXPECT_EQ(game->GetFinishedFrame(), c.finished);
    EXPECT_EQ(PixelAt(Hwnd(), 5, 400), 0xFF0000u);  // not the failed frame's green
    EXPECT_EQ(PixelAt(Hwnd(), 635, 475), 0x0000FFu);
  }
}

struct HostDrawing : Host {
  HostDrawing() { drawing = true; }
};

// Gives a particle a life far longer than the test, so that the live count is not lowered by
// particles running out.
void Still(Particle* p, void*) { p->life = 1000000; }
INT Kept(Particle*, void*) { return 1; }

TEST_F(HostDrawing, AnEmitterReleasesAtItsRateAfterIdleFrames) {
  auto sprite = enginetest::Picture32(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFF), IMAGE_ALPHA);
  // Serves the sprite under picture id 9 and nothing for other ids.
  engine::GetSeams().pictures = [&](UINT id) -> const ImageInfo* { return id == 9 ? sprite.get() : nullptr; };
  Run();
  RunFor(10000);  // ten idle seconds: frames, and no timed action to move the clock
  World& w = game->GetSceneWorld();
  EXPECT_FALSE(w.HasPendingActions());
  // The world's clock must keep up with the tick count through idle frames, to within one 30 ms
  // interval. If it stayed behind, the emitter's first step would span the ten idle seconds and
  // release its particles in one burst.
  EXPECT_LE(GetTickCount() - w.GetNow(), 30u);
  Entity* e = game->CreateParticleEntity(2, 100, 100, 9, 0, 0, 2, 2, 0, Still, Kept, 0);
  ASSERT_NE(e, nullptr);
  ParticleEntity(*e).SetEmission(20, 100, nullptr);
  game->ShowEntity(e, TRUE);
  ASSERT_NE(game->StartParticles(e, 0, 0, 0, FALSE), 0u);
  RunFor(40);
  EXPECT_LE(ParticleEntity(*e).Data()->liveCount, 1);  // not all twenty at once
  RunFor(960);
  const INT live = ParticleEntity(*e).Data()->liveCount;
  // At one release per 100 ms, at most ten fit in the 40 + 960 ms. The lower bound leaves room for
  // releases that wait for the next frame.
  EXPECT_GE(live, 6);
  EXPECT_LE(live, 10);
  game->CancelActions(e->GetId(), 3, 1);
  RunFor(40);
}

TEST_F(Host, NothingIsDrawnWhileTheMainWindowIsHidden) {
  Run();
  HostPane main(0, 0, 50, 50);
  ShowWindow(main.Window(), SW_HIDE);
  pane->SetMainWindow(main.Window());
  // Counted after the window is hidden, so frames drawn by the start do not matter.
  int frames = R().frames, loops = seams.sound->loopChecks;
  RunFor(100);
  EXPECT_EQ(R().frames, frames);
  EXPECT_GT(game->updates, 0);  // the frame step still runs, only drawing is skipped
  EXPECT_GT(seams.sound->loopChecks, loops);
  ShowWindow(main.Window(), SW_SHOW);
  // One frame interval is enough for a frame to fall due once the window is shown.
  RunFor(30);
  EXPECT_GT(R().frames, frames);
}

TEST_F(Host, ResizeFollowsThePaneAndZeroSizesAreSkipped) {
  Run();
  // Cleared so that the first recorded call is the one made by the resize.
  R().calls.clear();
  SetWindowPos(Hwnd(), nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
  RunUntilIdle();
  EXPECT_EQ(game->GetDeviceWidth(), 800);
  EXPECT_EQ(game->GetLogicalWidth(), 800);
  EXPECT_EQ(game->GetLogicalHeight(), 600);
  // Without a fixed logical size the composition and overlay buffers are made
  // again at the new size, and one frame is drawn into them at once.
  ASSERT_GE(R().calls.size(), 2u);
  EXPECT_EQ(R().calls[0], "InvalidateRect 0,0,800,600");
  // Only the start of the text is compared, because the rest holds the frame's time.
  EXPECT_EQ(R().calls[1].rfind("RenderFrame ", 0), 0u);
  for (auto which : {EngineSystem::FrameBuffer::Composition, EngineSystem::FrameBuffer::Overlay,
                     EngineSystem::FrameBuffer::Device}) {
    BITMAP bm{};
    // Reads the size from the bitmap selected into each DC, which shows that the buffer itself was
    // made again and not just a stored size changed.
    ASSERT_TRUE(GetObject(GetCurrentObject(game->GetBufferDC(which), OBJ_BITMAP), sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, 800);
    EXPECT_EQ(bm.bmHeight, 600);
  }
  RunFor(40);
  EXPECT_EQ(game->GetFinishedFrame(), EngineSystem::FrameBuffer::Composition);  // not stretched
  SendMessageA(Hwnd(), WM_SIZE, SIZE_MINIMIZED, 0);  // a minimised pane: 0 × 0
  EXPECT_EQ(game->GetDeviceWidth(), 800);
  EXPECT_EQ(game->Count("OnSize"), 1u);
  Input(WM_MOUSEMOVE, 0, MAKELPARAM(7, 8));
  EXPECT_EQ(Tracked().back(), "MouseMove 7,8 flags 0");
  game->OnResize(nullptr, 0, 0);  // the engine itself also refuses it
  EXPECT_EQ(game->GetLogicalWidth(), 800);
}

TEST_F(Host, EveryInputReachesTheEngineOnce) {
  Run();
  Tracked().clear();
  Input(WM_KEYDOWN, 0x41, MAKELPARAM(1, 0x1E));
  // The high word 0xC01E is scan code 0x1E with the two top bits set, as a key release carries
  // them.
  Input(WM_KEYUP, 0x41, MAKELPARAM(1, 0xC01E));
  Input(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 4));
  Input(WM_RBUTTONUP, 0, MAKELPARAM(3, 4));
  Input(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(3, 4));
  Input(WM_MBUTTONUP, 0, MAKELPARAM(3, 4));
  Input(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 4));
  Input(WM_LBUTTONUP, 0, MAKELPARAM(3, 4));
  // The tracker gets pane coordinates: 110 - 100 = 10 and 60 - 50 = 10. The cast to WORD keeps the
  // bit pattern of -120, which reads back as a negative delta.
  Input(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(110, 60));  // screen point
  // Comparing the whole list catches a message that arrives twice as well as one that is lost. The
  // double click is expected as a plain LButtonDown.
  EXPECT_EQ(Tracked(), (std::vector<std::string>{
                           "KeyDown 65 x1", "KeyUp 65 x1", "RButtonDown 3,4 flags 2", "RButtonUp 3,4 flags 0",
                           "MButtonDown 3,4 flags 16", "MButtonUp 3,4 flags 0", "LButtonDown 3,4 flags 1",
                           "LButtonUp 3,4 flags 0", "Wheel 10,10 delta -120 flags 0"}));
  Input(WM_SETCURSOR, 0, 0);
  EXPECT_EQ(Tracked().back(), "ApplyCursor");
}

TEST_F(Host, ASecondViewInitStartsNothing) {
  Run();
  UINT_PTR frame = pane->FrameTimerId();
  pane->Start();
  RunUntilIdle();
  EXPECT_EQ(pane->FrameTimerId(), frame);
  // An unchanged timer id alone would not show a second start, as the id is a fixed number; the
  // single OnStart does.
  EXPECT_EQ(game->Count("OnStart"), 1u);
}

TEST_F(Host, PollReportsEnterHoverAndLeave) {
  Run();
  platform::testing::MouseMove(300, 200);  // inside the pane at (100, 50)
  RunFor(100);
  EXPECT_EQ(game->Count("OnMouseEnter"), 1u);
  int ticks = static_cast<int>(std::count(Tracked().begin(), Tracked().end(), "Tick 19840324"));
  // 19840324 is the poll timer. One tick after 100 ms and four after 400 ms mean that it polls
  // every 100 ms.
  EXPECT_EQ(ticks, 1);
  RunFor(300);
  EXPECT_EQ(game->Count("OnMouseEnter"), 1u);
  EXPECT_EQ(std::count(Tracked().begin(), Tracked().end(), "Tick 19840324"), 4);
  // The pane ends at (740, 530) on the screen, so this point is outside it.
  platform::testing::MouseMove(900, 700);
  RunFor(200);
  EXPECT_EQ(game->Count("OnMouseLeave"), 1u);
  // The 200 ms have room for two polls, yet Leave is the last entry: no ticks follow once the
  // cursor has gone.
  EXPECT_EQ(Tracked().back(), "Leave");

  // A timer that is not one of the host's own goes on to OnTimer; at 1000 ms it fires once in the
  // time run here.
  SetTimer(Hwnd(), 10000, 1000, nullptr);  // the table clock reaches the game
  RunFor(1000);
  EXPECT_EQ(game->Count("OnTimer 10000"), 1u);
}

TEST_F(Host, AModalLoopInAHandlerRunsNoNestedFrames) {
  Run();
  game->GetSceneWorld().PostToQueue(kModalMessage, 0);
  game->GetSceneWorld().PostToQueue(1001, 0);
  // One tick is enough to drain both messages, as the first handler runs its 200 ms inside that
  // tick.
  RunFor(10);
  EXPECT_EQ(game->updatesInModal, 0);  // 20 frame ticks came while the box was open
  EXPECT_EQ(game->gameMessages, (std::vector<UINT>{kModalMessage, 1001}));
  int before = game->updates;
  RunFor(60);
  EXPECT_GT(game->updates, before);  // frames run again once it closed
}

TEST_F(Host, AMessageBoxInAHandlerRunsNoNestedFrames) {
  Run();
  DWORD t0 = GetTickCount();
  game->GetSceneWorld().PostToQueue(kMessageBoxMessage, 0);
  // The box's own loop waits for the manual clock: move it from beside
  // while the box is up. Only while: a clock moved after the box closed keeps
  // the frame timer due faster than a slow build draws, and the run never idles.
  std::thread clock([&] {
    // The bound uses the steady clock because the manual one is moved by this very thread.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!game->boxClosed) {
      if (std::chrono::steady_clock::now() > bound) {
        // The main thread is stuck in the box's loop: nothing else can report.
        std::fprintf(stderr, "the box was still open after 60 s: Escape did not answer it\n");
        std::abort();
      }
      platform::clock::Advance(10);
      std::this_thread::yield();
    }
  });
  // Delivers the message and does not return until the box has been answered by the Escape timer.
  RunFor(10);
  // Joined before the checks, because the thread reads the game and moves the clock that they
  // depend on.
  clock.join();
  EXPECT_EQ(game->boxAnswer, IDOK);
  EXPECT_GE(GetTickCount() - t0, 200u);  // the box's loop ran the timers meanwhile
  EXPECT_EQ(game->updatesInModal, 0);
  int before = game->updates;
  RunFor(60);
  EXPECT_GT(game->updates, before);
}

// Chain posts a new message from inside its handler. A drain that took only the messages present
// when it began would leave 1200 in the queue after the single PumpMessages call.
TEST_F(Host, MessagesPostedWhileDrainingGoInTheSameDrain) {
  Run();
  struct Chain : enginetest::Owner {
    INT OnMessage(EngineMessage* m) override {
      GetWorld()->PostToQueue(1200, 0);  // untargeted: for the game
      return Owner::OnMessage(m);
    }
  };
  World& w = game->GetSceneWorld();
  auto* chain = RegisterEngineObject(w, std::make_unique<Chain>());
  w.PostMessageTo(chain->GetControlId(), 1100, 0, 1);  // targeted, queued
  game->PumpMessages();
  EXPECT_EQ(game->gameMessages, std::vector<UINT>{1200});
  EXPECT_EQ(w.GetQueueLength(), 0u);
}

// Posts each system callback with a counted block and checks whether the block was released
// exactly once or left alone.
TEST_F(Host, SystemCallbacksReleaseTheirParametersOnce) {
  Run();
  BlockCounter blocks;
  game->gameAnswer = 0;
  std::map<UINT, int> expected;
  for (UINT id = 31; id <= 97; ++id) {
    if (id >= 93 && id <= 95) continue;  // their parameters are objects, below
    // These eight ids leave their parameter to the receiver, so no release is expected; the other
    // ids of the loop expect one.
    bool kept = (id >= 66 && id <= 68) || id == 84 || id == 85 || id == 91 || id == 92 || id == 97;
    expected[id] = kept ? 0 : 1;
  }
  expected[210001] = 1;
  std::map<UINT, UINT_PTR> params;
  for (auto& [id, n] : expected) {
    // Each block has room for an InputState, so a callback that reads its parameter as one stays
    // inside the block.
    params[id] = reinterpret_cast<UINT_PTR>(NewMessageBlock(sizeof(InputState)));
    game->GetSceneWorld().PostToQueue(id, params[id]);
  }
  game->PumpMessages();
  for (auto& [id, n] : expected) {
    if (id != 210001) {
      EXPECT_EQ(blocks.Count(params[id]), n) << "callback " << id;
    }
  }
  EXPECT_EQ(blocks.Count(params[210001]), 0);  // the game answered 0 and keeps it
  // The same message with the other answer: now the block must be released.
  game->gameAnswer = 1;
  UINT_PTR p = reinterpret_cast<UINT_PTR>(NewMessageBlock(4));
  game->GetSceneWorld().PostToQueue(210001, p);
  game->PumpMessages();
  EXPECT_EQ(blocks.Count(p), 1);
  // The blocks that were left alone are the test's to release.
  for (auto& [id, n] : expected)
    if (n == 0) ReleaseMessageParameter(params[id]);
  EXPECT_EQ(std::count(game->gameMessages.begin(), game->gameMessages.end(), 97u), 1);
  EXPECT_EQ(game->Count("MessageBox "), 1u);  // 88 with an empty text
  EXPECT_EQ(pane->chatLines, (std::vector<std::string>{"MousePoint:(0,0)\r\n", "GetObject:0\r\n"}));
}

TEST_F(Host, CallbacksOnObjectsEntitiesAndControls) {
  Run();
  World& w = game->GetSceneWorld();
  Entity* e = w.CreateEntity(BIT_NONE, 0, 10, 10, 20, 20, 0, 1, TRUE, 1.0);
  // The ids are saved now, because after the deletions the pointers may no longer be read and
  // serve only as posted addresses.
  UINT eid = e->GetId();
  Control* c = w.NewControl();
  UINT cid = c->id;
  int deletions = 0;
  auto* object = new enginetest::Owner();
  object->deletions = &deletions;
  RegisterEngineObject(w, std::unique_ptr<enginetest::Owner>(object));
  w.PostToQueue(94, reinterpret_cast<UINT_PTR>(e));
  w.PostToQueue(95, reinterpret_cast<UINT_PTR>(c));
  w.PostToQueue(93, reinterpret_cast<UINT_PTR>(object));
  game->PumpMessages();
  EXPECT_EQ(w.GetEntity(eid), nullptr);
  EXPECT_EQ(w.GetControl(cid), nullptr);
  EXPECT_EQ(deletions, 1);
  // The same addresses again name nothing: nothing is read through them.
  w.PostToQueue(94, reinterpret_cast<UINT_PTR>(e));
  w.PostToQueue(95, reinterpret_cast<UINT_PTR>(c));
  w.PostToQueue(93, reinterpret_cast<UINT_PTR>(object));
  game->PumpMessages();
  EXPECT_EQ(deletions, 1);
}

TEST_F(Host, EdgeScrollAndMoveToPoint) {
  Run();
  World& w = game->GetSceneWorld();
  Entity* e = w.CreateEntity(BIT_NONE, 0, 10, 10, 20, 20, 0, 1, TRUE, 1.0);
  // Puts the entity into the renderer, so that its handle finds an entry to check at the end.
  e->AddToLayer(w.GetRenderer(), 3);
  Control* c = w.ApplyControl(e->GetId(), 0);
  InputState s;
  s.hoveredControl = c->id;
  // Within 10 pixels of an edge of the 640 x 480 view: the cursor is put back
  // and the camera moves by the scroll step; the bottom edge puts it at H.
  struct Edge {
    INT x, y;
    POINT cursor;  // in the view; (-1, -1): not moved
    std::vector<std::string> scrolls;
  } edges[] = {
      {640, 200, {630, 200}, {"ScrollCamera 5,0"}},
      {631, 200, {630, 200}, {"ScrollCamera 5,0"}},
      {630, 200, {-1, -1}, {}},
      {641, 200, {-1, -1}, {}},
      {0, 200, {10, 200}, {"ScrollCamera -5,0"}},
      {9, 200, {10, 200}, {"ScrollCamera -5,0"}},
      {-1, 200, {-1, -1}, {}},
      {300, 0, {300, 10}, {"ScrollCamera 0,-5"}},
      {300, 9, {300, 10}, {"ScrollCamera 0,-5"}},
      {300, 480, {300, 480}, {"ScrollCamera 0,5"}},
      {300, 471, {300, 480}, {"ScrollCamera 0,5"}},
      {300, 470, {-1, -1}, {}},
      {3, 475, {3, 480}, {"ScrollCamera -5,0", "ScrollCamera 0,5"}},  // a corner: both
      {320, 240, {-1, -1}, {}},
  };
  for (const Edge& edge : edges) {
    SCOPED_TRACE(testing::Message() << edge.x << "," << edge.y);
    // A position no case expects, so a cursor that was not moved is recognised by still being at
    // (7, 7).
    SetCursorPos(7, 7);
    R().calls.clear();
    s.mouseX = edge.x;
    s.mouseY = edge.y;
    // Each post gets its own copy, since the receiver of the message deals with its parameter and
    // s is changed for the next case.
    w.PostToQueue(86, NewMessageCopy(s));
    game->PumpMessages();
    POINT cursor;
    GetCursorPos(&cursor);
    // Turns the expected view point into a screen point by adding the pane's origin: (630, 200)
    // becomes (730, 250).
    const POINT want = edge.cursor.x < 0 ? POINT{7, 7} : POINT{100 + edge.cursor.x, 50 + edge.cursor.y};
    EXPECT_EQ(cursor.x, want.x);
    EXPECT_EQ(cursor.y, want.y);
    EXPECT_EQ(R().calls, edge.scrolls);
  }

  s.hoveredControl = 9999;  // no hovered control: no scrolling
  size_t n = R().calls.size();
  w.PostToQueue(86, NewMessageCopy(s));
  game->PumpMessages();
  EXPECT_EQ(R().calls.size(), n);

  s.hoveredControl = c->id;
  s.mouseX = 33;
  s.mouseY = 44;
  w.PostToQueue(83, NewMessageCopy(s));
  game->PumpMessages();
  EXPECT_EQ(e->GetX(), 33);
  // The renderer's entry must move along with the entity, not just the entity's own coordinates.
  EXPECT_EQ(R().entries[e->GetRenderHandle()].geometry.y, 44);
}

TEST_F(Host, DefaultBehavioursOfControls) {
  Run();
  World& w = game->GetSceneWorld();
  std::vector<std::string> log;
  Entity* e = w.CreateEntity(BIT_NONE, 0, 10, 10, 20, 20, 0, 1, TRUE, 1.0);
  e->AddToLayer(w.GetRenderer(), 3);
  Control* c = w.ApplyControl(e->GetId(), 0);
  Control* target = w.NewControl();
  auto* owner = new enginetest::Owner();
  owner->log = &log;
  w.RegisterObject(owner);
  target->owner = owner;
  // A click on c should send message 777 with parameter 5 to the target, whose owner writes it to
  // the log as "777:5".
  c->SetSlot(kCommandSlot, 777, target->id, 5);
  InputState s;
  s.hoveredControl = c->id;
  s.dx = 4;
  s.dy = -2;
  struct Case {
    UINT id;
    double alpha;
  } cases[] = {{SC_LDOWN, 0.3}, {SC_LEAVE, 0.8}, {SC_ENTER, 1.0}, {SC_LDOWN, 0.3}, {SC_LUP, 1.0}};
  for (const Case& k : cases) {
    w.PostToQueue(k.id, NewMessageCopy(s));
    game->PumpMessages();
    EXPECT_DOUBLE_EQ(R().entries[e->GetRenderHandle()].alpha, k.alpha) << k.id;
  }
  w.PostToQueue(SC_LDRAG, NewMessageCopy(s));
  w.PostToQueue(SC_CLICK, NewMessageCopy(s));
  w.PostToQueue(SC_CLICK, 0);  // no input state: nothing, and nothing read
  game->PumpMessages();
  // The drag adds dx to the entity's position: 10 + 4 = 14.
  EXPECT_EQ(R().entries[e->GetRenderHandle()].geometry.x, 14);
  EXPECT_EQ(log, std::vector<std::string>{"777:5"});

  game->SetMouseMessage(30, 5, 0);  // refused
  game->SetMouseMessage(IE_CLICK, 600, 0);
  // SetMouseMessage is expected to fill the slot of the root input control, so the result is read
  // there.
  Control* root = w.GetControl(w.GetRootInputControl());
  ASSERT_NE(root->GetSlot(IE_CLICK), nullptr);
  EXPECT_EQ(root->GetSlot(IE_CLICK)->message, 600u);
}

// The sum is divided by 100 from the first call on, with absent times counting as zero. The
// hundred sevens then push out the older values, which leaves 700 / 100 = 7.
TEST_F(Host, FrameTimeIsTheMeanOfTheLastHundred) {
  HostPane p(0, 0, 10, 10);
  EXPECT_EQ(p.AverageFrameTime(50), 0);  // 50 / 100
  for (int i = 0; i < 98; ++i) p.AverageFrameTime(10);
  EXPECT_EQ(p.AverageFrameTime(10), 10);  // 50 + 99 × 10 = 1040
  for (int i = 0; i < 100; ++i) p.AverageFrameTime(7);
  EXPECT_EQ(p.AverageFrameTime(7), 7);
}

TEST_F(Host, ARefusedAttachStopsAtOnAttach) {
  // Makes OnAttach refuse, after which OnConfigure and OnAttached must not be called and no input
  // tracker may exist.
  game->attach = FALSE;
  pane = std::make_unique<HostPane>(0, 0, 100, 100);
  EXPECT_FALSE(pane->AttachEngine(game.get()));
  EXPECT_EQ(game->calls, std::vector<std::string>{"OnAttach"});
  Input(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));  // not started: dropped
  EXPECT_EQ(game->GetInputTracker(), nullptr);
}

}  // namespace
