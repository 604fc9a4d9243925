// The communication thread: relayed server messages, the wait dialog's
// texts, auto-hide, skin and painting while the UI thread blocks; the busy
// bar's ramp.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "client/ui/comm_thread.h"
#include "mjclient/mj_game_app.h"
#include "net/vek_types.h"
#include "platform/kernel/clock.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"
#include "tests/client/ui/ui_test_util.h"
#include "tests/common/shots.h"

namespace client_test {
namespace {

// A window of the test thread that keeps every WM_VEK_MESSAGE it gets.
class PacketSink : public CWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> got;
  PacketSink() { CreateEx(0, AfxRegisterWndClass(0), "sink", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }
  ~PacketSink() override {
    for (auto& p : got) FreeRelayedPacket(p.first, p.second);
  }
  // Dispatches the thread's messages until `count` packets came.
  void WaitFor(size_t count) {
    MSG m;
    while (got.size() < count && ::GetMessageA(&m, nullptr, 0, 0) > 0) ::DispatchMessageA(&m);
  }

 protected:
  afx_msg LRESULT OnPacket(WPARAM w, LPARAM l) {
    got.emplace_back(w, l);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(PacketSink, CWnd)
  ON_MESSAGE(WM_VEK_MESSAGE, OnPacket)
END_MESSAGE_MAP()

std::pair<WPARAM, LPARAM> NewPacket(int id) {
  auto* env = new VekEnvelope{};
  env->nMessageId = id;
  auto* msg = new VekMessage{};
  msg->header.nId = id;
  msg->nBodyLength = 3;
  msg->pBody = new BYTE[3]{1, 2, 3};
  return {reinterpret_cast<WPARAM>(env), reinterpret_cast<LPARAM>(msg)};
}

std::string WindowText(HWND h) {
  char buf[256] = {};
  ::GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

class CommThread : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    platform::clock::SetManual(100000);
  }
  void TearDown() override {
    app_.StopCommThread();
    platform::clock::SetReal();
    AppFixture::TearDown();
  }
  // Starts the thread; the wait dialog's handles once its windows exist.
  void Start() {
    app_.commClass = RUNTIME_CLASS(CGameCommThread);
    ASSERT_TRUE(app_.StartCommThread());
    thread_ = dynamic_cast<CGameCommThread*>(CGameAppBase::GetCommThread());
    ASSERT_NE(thread_, nullptr);
    ASSERT_TRUE(thread_->WaitUntilReady(20000));
    dlg_ = thread_->GetWaitDlg().m_hWnd;
    ASSERT_TRUE(::IsWindow(dlg_));
    text_ = ::GetDlgItem(dlg_, CCommWaitDlg::kTextId);
    bar_ = ::GetDlgItem(dlg_, CCommWaitDlg::kBarId);
  }
  void Post(UINT msg, std::pair<WPARAM, LPARAM> p) {
    ASSERT_TRUE(::PostThreadMessageA(thread_->m_nThreadID, msg, p.first, p.second));
  }
  bool Visible() const { return ::IsWindowVisible(dlg_) != FALSE; }
  // Returns once the thread finished the message it is handling (a sent
  // message is taken only between handlers).
  void Settle() const { ::SendMessageA(dlg_, WM_NULL, 0, 0); }
  // Every band of the bar shows the colours of `ramp`, rotated by `shift` bands.
  bool BarShows(const CColorRampStatic& ramp, int shift) const {
    RECT r = shots::ControlOnTop(dlg_, bar_);
    int w = (r.right - r.left) / CColorRampStatic::kBands;
    int y = (r.top + r.bottom) / 2;
    for (int i = 0; i < CColorRampStatic::kBands; ++i) {
      int from = (i - shift + CColorRampStatic::kBands) % CColorRampStatic::kBands;
      if (platform::testing::PixelAt(dlg_, r.left + i * w + w / 2, y) != SurfaceColor(ramp.GetBandColor(from)))
        return false;
    }
    return true;
  }

  TestApp app_;
  CGameCommThread* thread_ = nullptr;
  HWND dlg_ = nullptr, text_ = nullptr, bar_ = nullptr;
};

TEST_F(CommThread, PacketsReachTheTargetWithTheSamePointers) {
  Start();
  PacketSink sink;
  app_.AttachNotifyWindow(sink.m_hWnd);
  auto a = NewPacket(7), b = NewPacket(8);
  Post(WM_VEK_MESSAGE, a);
  Post(WM_VEK_MESSAGE, b);
  sink.WaitFor(2);
  ASSERT_EQ(sink.got.size(), 2u);
  EXPECT_EQ(sink.got[0], a);
  EXPECT_EQ(sink.got[1], b);
  EXPECT_EQ(reinterpret_cast<VekMessage*>(sink.got[1].second)->pBody[2], 3);
}

// Packets nobody can take are freed by the thread: before a target is named,
// after the target is gone, and after the target was taken back. The leak
// checker of the sanitizer build fails the test when one is lost.
TEST_F(CommThread, PacketsWithoutATargetAreFreed) {
  Start();
  Post(WM_VEK_MESSAGE, NewPacket(1));
  {
    PacketSink gone;
    app_.AttachNotifyWindow(gone.m_hWnd);
    gone.DestroyWindow();
    Post(WM_VEK_MESSAGE, NewPacket(2));
  }
  PacketSink sink;
  app_.AttachNotifyWindow(sink.m_hWnd);
  Post(WM_VEK_MESSAGE, NewPacket(3));
  sink.WaitFor(1);
  ASSERT_EQ(sink.got.size(), 1u);
  EXPECT_EQ(reinterpret_cast<VekMessage*>(sink.got[0].second)->header.nId, 3);
  app_.AttachNotifyWindow(nullptr);
  for (int i = 0; i < 20; ++i) Post(WM_VEK_MESSAGE, NewPacket(10 + i));
  CGameAppBase::ShowWaitText("仍在队列中", TRUE);
  app_.StopCommThread();
  EXPECT_FALSE(::IsWindow(dlg_)) << "the thread's windows go with it";
  EXPECT_EQ(CGameAppBase::GetCommThread(), nullptr);
}

TEST_F(CommThread, TimedTextHidesItselfAndALaterTextDoesNotCancelIt) {
  Start();
  CGameAppBase::ShowWaitTextTimed("您的网络出现了异常", 3);
  ASSERT_TRUE(WaitUntil([&] { return Visible(); }));
  Settle();  // the auto-hide timer is set after the dialog shows
  EXPECT_EQ(WindowText(text_), "您的网络出现了异常");
  platform::clock::Advance(2999);
  EXPECT_TRUE(Visible());
  // A text without seconds keeps the running auto-hide.
  CGameAppBase::ShowWaitText("正在连接游戏服务器......", TRUE);
  ASSERT_TRUE(WaitUntil([&] { return WindowText(text_) == "正在连接游戏服务器......"; }));
  platform::clock::Advance(1);
  EXPECT_TRUE(WaitUntil([&] { return !Visible(); }));

  // Without seconds the dialog stays until it is asked to hide.
  CGameAppBase::ShowWaitText("请稍候", TRUE);
  ASSERT_TRUE(WaitUntil([&] { return Visible(); }));
  Settle();
  platform::clock::Advance(60000);
  Settle();
  EXPECT_TRUE(Visible());
  CGameAppBase::ShowWaitText(nullptr, FALSE);
  EXPECT_TRUE(WaitUntil([&] { return !Visible(); }));
  CGameAppBase::ShowWaitText(nullptr, FALSE);  // hiding a hidden dialog changes nothing
  Settle();
  EXPECT_FALSE(Visible());
}

// The dialog alone on the test thread: which seconds hide it and when; Enter
// and Escape never close it.
TEST(WaitDialog, AutoHideSecondsTable) {
  struct Case {
    int seconds;
    uint64_t hiddenAfterMs;  // 0: never
  } cases[] = {{3, 3000}, {1, 1000}, {0, 0}, {-5, 0}, {0x7FFFFFFF, 2147483000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    platform::clock::SetManual(1000);
    CCommWaitDlg dlg;
    ASSERT_TRUE(dlg.Create(CCommWaitDlg::IDD, nullptr));
    dlg.ShowText("正在进入游戏......", c.seconds);
    platform::testing::RunUntilIdle();
    EXPECT_TRUE(dlg.IsWindowVisible());
    dlg.SendMessage(WM_COMMAND, IDOK);
    dlg.SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_TRUE(dlg.IsWindowVisible());
    uint64_t until = c.hiddenAfterMs ? c.hiddenAfterMs : 5000000000ull;
    platform::clock::Advance(until - 1);
    platform::testing::RunUntilIdle();
    EXPECT_TRUE(dlg.IsWindowVisible());
    platform::clock::Advance(c.hiddenAfterMs ? 1 : 1000000000);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(dlg.IsWindowVisible(), c.hiddenAfterMs == 0);
    dlg.DestroyWindow();
    platform::clock::SetReal();
  }
}

// The UI thread blocks (as in a waited request); another thread releases it
// only after it saw the bar painted and then moved on by one band.
TEST_F(CommThread, BarPaintsAndRunsWhileTheUiThreadIsBlocked) {
  Start();
  CColorRampStatic ramp;
  ramp.SetColors(0x1A462E, 0x429473);  // no skin: the fallback colours
  HANDLE release = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  bool painted = false, moved = false;
  std::thread watcher([&] {
    painted = WaitUntil([&] { return Visible() && BarShows(ramp, 0); });
    if (painted) {
      platform::clock::Advance(CCommWaitDlg::kBarStepMs);
      moved = WaitUntil([&] { return BarShows(ramp, 1); });
    }
    ::SetEvent(release);
  });
  CGameAppBase::ShowWaitText("正在连接游戏服务器......", TRUE);
  EXPECT_EQ(::WaitForSingleObject(release, INFINITE), WAIT_OBJECT_0);
  watcher.join();
  ::CloseHandle(release);
  EXPECT_TRUE(painted);
  EXPECT_TRUE(moved);
  // No skin picture: the button-face colour behind the text.
  EXPECT_EQ(platform::testing::PixelAt(dlg_, 1, 1), SurfaceColor(::GetSysColor(COLOR_BTNFACE)));
}

// The text static was made before the dialog first painted, and asks for the
// hollow brush: each text, the connect text and a failure after it, shows
// over the dialog's face, never on a black bar.
TEST_F(CommThread, TextsShowOverTheDialogsFace) {
  Start();
  const uint32_t face = SurfaceColor(::GetSysColor(COLOR_BTNFACE));
  std::vector<uint32_t> before;
  auto pixels = [&] {
    std::vector<uint32_t> v;
    RECT r = shots::ControlOnTop(dlg_, text_);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) v.push_back(platform::testing::PixelAt(dlg_, x, y));
    return v;
  };
  struct Step {
    const char* text;
    const char* shot;
  } steps[] = {{"正在连接游戏服务器......", "wait_dialog"}, {"无法连接游戏服务器，请稍后再试。", "wait_dialog_failure"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.shot);
    CGameAppBase::ShowWaitText(s.text, TRUE);
    shots::Label l;
    EXPECT_TRUE(WaitUntil([&] {
      l = shots::Count(dlg_, text_, face);
      return Visible() && shots::Shows(l, true) && pixels() != before;
    })) << l;
    Settle();
    shots::Save(dlg_, s.shot);
    before = pixels();
  }
}

TEST_F(CommThread, SkinPictureAndBarColoursFollowTheSkin) {
  // The game ini names the first skin; the frame later sends another, whose
  // folder lies deeper than 260 bytes.
  const std::string deep = "bin/skins/" + std::string(100, 'b') + "/" + std::string(100, 'c') + "/" + std::string(100, 'd');
  Write("bin/skins/a/skin.ini", "[CommColors]\r\nWaitBarfg=255 0 0\r\nWaitBarbg=255 255 255\r\n");
  Write(deep + "/skin.ini",
        "[BitmapResource]\r\nCommDlgBK=wait.bmp\r\n[CommColors]\r\nWaitBarfg=0 0 255\r\nWaitBarbg=255 255 255\r\n");
  WriteSolidBmp(Path(deep + "/wait.bmp"), 8, 4, RGB(10, 200, 30));
  Write("bin/Kelo.ini", "[SKIN]\r\nPath=" + Win("bin/skins/a/skin.ini") + "\r\n");
  Start();
  CColorRampStatic red, blue;
  red.SetColors(RGB(255, 0, 0), RGB(255, 255, 255));
  blue.SetColors(RGB(0, 0, 255), RGB(255, 255, 255));
  EXPECT_EQ(blue.GetBandColor(2), RGB(85, 85, 255));

  CGameAppBase::ShowWaitText("一", TRUE);
  EXPECT_TRUE(WaitUntil([&] { return Visible() && BarShows(red, 0); }));
  EXPECT_EQ(platform::testing::PixelAt(dlg_, 1, 1), SurfaceColor(::GetSysColor(COLOR_BTNFACE)));

  CGameAppBase::ShowWaitText(nullptr, FALSE);
  ASSERT_TRUE(WaitUntil([&] { return !Visible(); }));
  std::string b = Win(deep + "/skin.ini");
  ASSERT_GT(b.size(), 300u);
  char* path = new char[b.size() + 1];
  std::memcpy(path, b.c_str(), b.size() + 1);
  ::SendMessageA(dlg_, WM_WAIT_SETSKIN, reinterpret_cast<WPARAM>(path), 0);
  CGameAppBase::ShowWaitText("二", TRUE);
  EXPECT_TRUE(WaitUntil([&] { return Visible() && BarShows(blue, 0); }));
  // The picture is stretched over the whole dialog.
  RECT rc;
  ::GetClientRect(dlg_, &rc);
  EXPECT_EQ(platform::testing::PixelAt(dlg_, 1, 1), 0x0AC81Eu);
  EXPECT_EQ(platform::testing::PixelAt(dlg_, rc.right - 2, rc.bottom - 2), 0x0AC81Eu);
}

// The program's application starts this thread, so start-up goes on to connect.
TEST_F(CommThread, TheProgramStartsThisThread) {
  CMJGameApp app;
  ASSERT_TRUE(app.StartCommThread());
  auto* thread = dynamic_cast<CGameCommThread*>(CGameAppBase::GetCommThread());
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(thread->WaitUntilReady(20000));
  EXPECT_TRUE(boxes_.empty());
  app.StopCommThread();
  EXPECT_EQ(CGameAppBase::GetCommThread(), nullptr);
}

TEST(ColorRamp, BandsOfTheRampTable) {
  struct Case {
    COLORREF peak, end;
    COLORREF bands[6];
  } cases[] = {
      // blue to white: steps -85, -85, 0
      {RGB(0, 0, 255), RGB(255, 255, 255),
       {RGB(255, 255, 255), RGB(170, 170, 255), RGB(85, 85, 255), RGB(0, 0, 255), RGB(85, 85, 255),
        RGB(170, 170, 255)}},
      // steps truncate toward zero; band 0 stops at the end colour, never past it
      {RGB(100, 10, 0), RGB(0, 0, 0),
       {RGB(1, 1, 0), RGB(34, 4, 0), RGB(67, 7, 0), RGB(100, 10, 0), RGB(67, 7, 0), RGB(34, 4, 0)}},
      {RGB(0, 0, 0), RGB(10, 250, 4),
       {RGB(9, 249, 3), RGB(6, 166, 2), RGB(3, 83, 1), RGB(0, 0, 0), RGB(3, 83, 1), RGB(6, 166, 2)}},
      {RGB(9, 9, 9), RGB(9, 9, 9), {RGB(9, 9, 9), RGB(9, 9, 9), RGB(9, 9, 9), RGB(9, 9, 9), RGB(9, 9, 9), RGB(9, 9, 9)}},
  };
  for (const auto& c : cases) {
    CColorRampStatic ramp;
    ramp.SetColors(c.peak, c.end);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ramp.GetBandColor(i), c.bands[i]) << "band " << i;
  }
}

// A bar on a test window: band widths, the end colour behind, six ticks round.
TEST(ColorRamp, BandWidthsAndTicks) {
  platform::clock::SetManual(5000);
  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 120, 30, nullptr, nullptr));
  CColorRampStatic bar;
  ASSERT_TRUE(bar.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 10), &top, 1008));
  bar.SetColors(RGB(0, 0, 255), RGB(255, 255, 255));
  bar.Draw();
  auto band = [&](int x) { return platform::testing::PixelAt(top.m_hWnd, x, 5); };
  // 100 / 6: bands of 16 pixels, the last one 20.
  for (int i = 0; i < 6; ++i) {
    COLORREF want = bar.GetBandColor(i);
    EXPECT_EQ(band(i * 16), SurfaceColor(want)) << i;
    EXPECT_EQ(band(i == 5 ? 99 : i * 16 + 15), SurfaceColor(want)) << i;
  }
  COLORREF start[6];
  for (int i = 0; i < 6; ++i) start[i] = bar.GetBandColor(i);
  bar.Start(200);
  for (int tick = 1; tick <= 6; ++tick) {
    platform::testing::RunFor(200);
    EXPECT_EQ(bar.GetBandColor(tick % 6), start[0]) << "tick " << tick;
    EXPECT_EQ(band(80), SurfaceColor(bar.GetBandColor(5)));
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bar.GetBandColor(i), start[i]);
  bar.Stop();
  platform::testing::RunFor(1000);
  EXPECT_EQ(bar.GetBandColor(0), start[0]) << "stopped";
  top.DestroyWindow();
  platform::clock::SetReal();
}

}  // namespace
}  // namespace client_test
