// The slide popup's animation on the manual clock and the look-request
// popup's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/ui/ask_look_dlg.h"
#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
#include "tests/client/app/app_doubles.h"

namespace client_test {
namespace {

// Records the answers posted to it.
class AnswerSink : public CWnd {
 public:
  std::vector<std::pair<WPARAM, LPARAM>> answers;
  // The answers are posted to a window, so the sink has a real one from construction until its
  // destructor.
  AnswerSink() { CreateEx(0, AfxRegisterWndClass(0), "sink", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr); }
  ~AnswerSink() override { DestroyWindow(); }

 protected:
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    // The first value is the asker's id, the second 1 for agreed or 0 for refused. The message
    // still goes on to CWnd afterwards.
    if (m == WM_LOOK_PERMIT) answers.emplace_back(w, l);
    return CWnd::WindowProc(m, w, l);
  }
};

class Popups : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::SetManual(100000);
    platform::testing::SetScreenSize(1024, 768);
    // The work area ends 30 pixels above the screen's bottom, so a popup placed by the screen
    // height instead would miss the expected 738.
    platform::testing::SetWorkArea(RECT{0, 0, 1024, 738});
  }
  void TearDown() override {
    // Let every popup sink and go.
    platform::testing::RunFor(60000);
    // Each test must leave no popup behind. A derived fixture's members are still alive here, so
    // its popups sink while their owner and application exist.
    EXPECT_EQ(CSlidePopupDlg::OpenCount(), 0);
    platform::clock::SetReal();
  }
  static CRect WindowRect(HWND h) {
    CRect r;
    ::GetWindowRect(h, &r);
    return r;
  }
  // One move interval is one step of the animation, so n steps are n intervals of manual time.
  static void Steps(int n) { platform::testing::RunFor(n * CSlidePopupDlg::kMoveInterval); }
};

TEST_F(Popups, RisesInTwentyFourStepsStaysAndSinks) {
  auto* popup = new CSlidePopupDlg;
  popup->SetSize(160, 120);
  popup->SetStayTime(1);
  ASSERT_TRUE(popup->Create(CAskLookDlg::kTemplate, nullptr, nullptr));
  // The handle is kept because the popup deletes itself at the end. After that only the handle may
  // be asked about, not the pointer.
  HWND h = popup->m_hWnd;
  EXPECT_EQ(CSlidePopupDlg::OpenCount(), 1);
  EXPECT_FALSE(::IsWindowVisible(h)) << "nothing shows before the first step";
  Steps(1);
  // 120 pixels in 24 steps are 5 a step, so the top is at 738 - 5 = 733. The right edge, 974,
  // stands 50 pixels in from the work area's.
  EXPECT_EQ(WindowRect(h), CRect(814, 733, 974, 738));
  Steps(22);
  // 23 steps so far: 23 * 5 = 115.
  EXPECT_EQ(WindowRect(h).Height(), 115);
  Steps(1);
  EXPECT_EQ(WindowRect(h), CRect(814, 618, 974, 738)) << "full height after 24 steps";
  Steps(10);
  EXPECT_EQ(WindowRect(h).Height(), 120) << "staying";
  // The rest of the one-second stay, less the ten intervals already spent in it. The next step is
  // the first one down.
  platform::testing::RunFor(1000 - 10 * CSlidePopupDlg::kMoveInterval);
  Steps(1);
  EXPECT_EQ(WindowRect(h).Height(), 115) << "sinking after the stay";
  // The 115 pixels left take 23 steps of 5, and the window is destroyed when they are used up.
  Steps(23);
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(CSlidePopupDlg::OpenCount(), 0);
}

TEST_F(Popups, SecondPopupStandsFurtherLeftAndSinkNowWhileRising) {
  auto* first = new CSlidePopupDlg;
  ASSERT_TRUE(first->Create(CAskLookDlg::kTemplate, nullptr, nullptr));
  auto* second = new CSlidePopupDlg;
  ASSERT_TRUE(second->Create(CAskLookDlg::kTemplate, nullptr, nullptr));
  HWND a = first->m_hWnd, b = second->m_hWnd;
  EXPECT_EQ(CSlidePopupDlg::OpenCount(), 2);
  Steps(10);
  // Both popups are up at once, the second shifted 10 pixels to the left of the first.
  EXPECT_EQ(WindowRect(a).right - WindowRect(b).right, 10);
  EXPECT_EQ(WindowRect(b).Height(), 50);
  // Called at a height of 50, well before the top. The next step gives 45 and not a jump to full
  // height, while the first popup rises on to 55.
  second->SinkNow();
  Steps(1);
  EXPECT_EQ(WindowRect(b).Height(), 45) << "sinks from where it was";
  EXPECT_EQ(WindowRect(a).Height(), 55);
  // 45 pixels at 5 a step: nine steps and the second window is gone, with the first still counted.
  Steps(9);
  EXPECT_FALSE(::IsWindow(b));
  EXPECT_EQ(CSlidePopupDlg::OpenCount(), 1);
}

TEST_F(Popups, ForegroundStaysWithItsWindow) {
  CWnd fg;
  ASSERT_TRUE(fg.CreateEx(0, AfxRegisterWndClass(0), "fg", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
  fg.SetForegroundWindow();
  auto* popup = new CSlidePopupDlg;
  ASSERT_TRUE(popup->Create(CAskLookDlg::kTemplate, fg.m_hWnd, nullptr));
  HWND h = popup->m_hWnd;
  // The window passed to Create becomes neither parent nor owner, since GetParent would return the
  // owner of a popup window as well.
  EXPECT_EQ(::GetParent(h), nullptr);
  Steps(30);
  EXPECT_TRUE(::IsWindowVisible(h));
  EXPECT_EQ(::GetForegroundWindow(), fg.m_hWnd);
  EXPECT_NE(::GetActiveWindow(), h);
  // The popup runs its course before the foreground window is destroyed.
  platform::testing::RunFor(60000);
  fg.DestroyWindow();
}

class LookPopup : public Popups {
 protected:
  void SetUp() override {
    Popups::SetUp();
    // The popup is only given the asker's id. Its name comes from the looker's record with the
    // same id, 77.
    GamePlayerRecord& looker = app_.Lookers()[0];
    looker.nUserID = 77;
    std::strcpy(looker.szUserName, "旁观者");
    looker.nFaceID = 9999;  // no such portrait file
    looker.nLookOn = 1;
  }
  CAskLookDlg* Make(int stay) {
    auto* dlg = new CAskLookDlg(&sink_);
    dlg->SetAskerID(77);
    dlg->SetUpperColor(0x808000);
    dlg->SetSize(160, 80);
    dlg->SetStayTime(stay);
    // On failure the popup has already deleted itself, so there is nothing to free and the pointer
    // must not be used.
    return dlg->Create(CAskLookDlg::kTemplate, nullptr, nullptr) ? dlg : nullptr;
  }
  TestApp app_;
  AnswerSink sink_;
};

TEST_F(LookPopup, NameAndDefaultPortrait) {
  CAskLookDlg* dlg = Make(30);
  ASSERT_NE(dlg, nullptr);
  CString name;
  dlg->GetDlgItem(CAskLookDlg::kNameId)->GetWindowText(name);
  EXPECT_STREQ(name.GetString(), "旁观者");
  ASSERT_NE(dlg->GetDefaultPortrait(), nullptr);
  // Portrait 9999 cannot be loaded, so the picture control must show the default one.
  EXPECT_EQ(reinterpret_cast<HBITMAP>(dlg->SendDlgItemMessage(CAskLookDlg::kPortraitId, STM_GETIMAGE, IMAGE_BITMAP)),
            dlg->GetDefaultPortrait());
  // Risen: the upper colour at the bottom, blending to the lower (white) at the top.
  HWND h = dlg->m_hWnd;
  // 80 pixels at 5 a step need 16 steps, so 20 bring the popup to its full height.
  Steps(20);
  ::UpdateWindow(h);
  // A COLORREF holds blue in its high byte and the surface holds red there, so the 0x808000 given
  // to SetUpperColor reads back as 0x008080.
  EXPECT_EQ(platform::testing::PixelAt(h, 158, 79), 0x008080u);
  // Row 45 still has the plain upper colour, so the blend lies above it.
  EXPECT_EQ(platform::testing::PixelAt(h, 158, 45), 0x008080u);
  // Only the low byte, blue, is compared. It is 0x80 in the upper colour and close to 0xFF where
  // the blend nears white.
  EXPECT_GT(platform::testing::PixelAt(h, 158, 0) & 0xFF, 0xF0u);
}

TEST_F(LookPopup, TimeOutPostsNothing) {
  CAskLookDlg* dlg = Make(1);
  ASSERT_NE(dlg, nullptr);
  HWND h = dlg->m_hWnd;
  // Five seconds cover the rise, the one-second stay and the sinking.
  platform::testing::RunFor(5000);
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_TRUE(sink_.answers.empty());
}

TEST_F(LookPopup, EachLinkPostsOneAnswer) {
  for (LPARAM allow : {1, 0}) {
    // The sink serves both rounds, so the first answer must not count in the second.
    sink_.answers.clear();
    CAskLookDlg* dlg = Make(30);
    ASSERT_NE(dlg, nullptr);
    Steps(5);
    const int id = allow ? CAskLookDlg::kAgreeId : CAskLookDlg::kRefuseId;
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, STN_CLICKED), 0);
    // The second click comes while the popup still exists and must add no answer.
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, STN_CLICKED), 0);
    platform::testing::RunUntilIdle();
    ASSERT_EQ(sink_.answers.size(), 1u);
    EXPECT_EQ(sink_.answers[0], (std::pair<WPARAM, LPARAM>(77, allow)));
    EXPECT_FALSE(dlg->IsRising()) << "sinking at once";
    // Time for the popup to sink away, which must not post another answer either.
    platform::testing::RunFor(2000);
    EXPECT_EQ(sink_.answers.size(), 1u);
  }
}

// The popup belongs to itself: a Create that fails has ended it.
TEST_F(LookPopup, AFailedCreateEndsThePopup) {
  // Counts living objects in an int outside them, which can still be read once the popup is gone.
  struct Counted : CAskLookDlg {
    explicit Counted(CWnd* owner, int* alive) : CAskLookDlg(owner), alive_(alive) { ++*alive_; }
    ~Counted() override { --*alive_; }
    int* alive_;
  };
  int alive = 0;
  auto* dlg = new Counted(&sink_, &alive);
  ASSERT_EQ(alive, 1);
  EXPECT_FALSE(dlg->Create(9999, nullptr, nullptr)) << "no such template";
  // Nothing here deletes the popup, so a count of 0 shows that the failed Create did.
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(CSlidePopupDlg::OpenCount(), 0);
}

// The answer goes to the owner's window only while it exists: the pane may
// have gone, object and all, while the popup was up.
TEST_F(LookPopup, AnOwnerThatWentGetsNoAnswer) {
  // On the heap, so that it can go before the popup does.
  auto* owner = new AnswerSink;
  auto* dlg = new CAskLookDlg(owner);
  dlg->SetAskerID(77);
  ASSERT_TRUE(dlg->Create(CAskLookDlg::kTemplate, nullptr, nullptr));
  Steps(5);
  delete owner;  // its window goes with it
  // The owner pointer given to the popup is dangling by now, so the click must be handled without
  // going through it.
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(CAskLookDlg::kAgreeId, STN_CLICKED), 0);
  platform::testing::RunFor(3000);
  EXPECT_EQ(CSlidePopupDlg::OpenCount(), 0) << "sunk and gone all the same";
}

}  // namespace
}  // namespace client_test
