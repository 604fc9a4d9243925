// What the table pane tests share: an application with a recording table
// game, a black top window the pane sits in, an engine that records what its
// host calls, and the engine's seams kept so the tests see the input tracker
// and the sound player's pump count.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/core/input_tracker.h"
#include "tests/engine/input_recorder.h"
#include "tests/engine/noting_engine.h"
#include "engine/core/seams.h"
#include "engine/core/sound_player.h"
#include "engine/script/resource_manager.h"
#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
#include "tests/client/app/app_doubles.h"

namespace client_test {

// An engine that writes down what its host calls.
struct HostedEngine : enginetest::NotingEngine {
  DWORD updateCost = 0;  // ms each OnUpdate takes on the manual clock
  size_t Count(const std::string& s) const { return std::count(calls.begin(), calls.end(), s); }
  void OnUpdate() override {
    NotingEngine::OnUpdate();
    if (updateCost) platform::clock::Advance(updateCost);
  }
};

// Keeps the tracker and the sound player the next engine is built with; the
// renderer stays the real one unless a test sets its own.
struct EngineSeams {
  RecordingInputTracker* tracker = nullptr;
  RecordingSoundPlayer* sound = nullptr;
  EngineSeams() {
    engine::GetSeams().inputTracker = [this] {
      auto t = std::make_unique<RecordingInputTracker>();
      tracker = t.get();
      return std::unique_ptr<InputTracker>(std::move(t));
    };
    engine::GetSeams().soundPlayer = [this] {
      auto s = std::make_unique<RecordingSoundPlayer>();
      sound = s.get();
      return std::unique_ptr<SoundPlayer>(std::move(s));
    };
  }
  ~EngineSeams() { engine::ResetSeams(); }
};

// Seat plates that record the panes' calls.
class PanePlayers : public CMJAppTablePlayers {
 public:
  std::vector<std::string> calls;
  void LoadPlayers() override { calls.push_back("LoadPlayers"); }
  void RefreshPlates() override { calls.push_back("RefreshPlates"); }
  void DrawAllPlates(CDC*) override { calls.push_back("DrawAllPlates"); }
  void SetAllReady(BOOL on) override { calls.push_back("SetAllReady " + std::to_string(on)); }
  void SetAllBanker(BOOL on) override { calls.push_back("SetAllBanker " + std::to_string(on)); }
  void LoadBankerMark() override { calls.push_back("LoadBankerMark"); }
};

class TablePaneApp : public TestApp {
 public:
  std::vector<std::string> sounds;
  void PlayGameSound(UINT id, UINT flags) override {
    sounds.push_back(std::to_string(id) + " " + std::to_string(flags));
  }
  void Seat(int chair, BOOL lookOn, BOOL playing) {
    m_nChairNo = chair;
    m_bLookOn = lookOn;
    m_bPlaying = playing;
  }
};

class TablePaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::SetManual(100000);
    platform::testing::SetScreenSize(1024, 768);
    ResourceManager::GetInstance()->ClearUniqueIds();
    app.game = &game;
    app.players = &players;
    LPCTSTR cls = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ASSERT_TRUE(top.CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr));
  }
  void TearDown() override {
    if (top.m_hWnd) top.DestroyWindow();
    platform::testing::RunUntilIdle();
    platform::clock::SetReal();
  }
  // The pane in the cell (10, 10)-(410, 310): its client is 402 × 302 at (9, 9) of the top window.
  template <class Pane>
  Pane* Make() {
    auto* pane = new Pane;
    if (!pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 410, 310), &top, AFX_IDW_PANE_FIRST,
                      nullptr))
      return nullptr;
    return pane;
  }
  void Input(HWND to, UINT msg, WPARAM w, LPARAM l) {
    platform::testing::InjectInput(to, msg, w, l);
    platform::testing::RunUntilIdle();
  }
  uint32_t Pixel(int x, int y) { return platform::testing::PixelAt(top.m_hWnd, x, y); }

  EngineSeams seams;
  TablePaneApp app;
  RecordingTableGame game;
  PanePlayers players;
  CWnd top;
};

}  // namespace client_test
