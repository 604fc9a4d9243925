// The game message box: the style table, the countdown and what it presses,
// the keys, the texts and the application's operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/ui/game_msg_box.h"
#include "platform/kernel/clock.h"
#include "platform/user/menu.h"
#include "platform/user/testing.h"
#include "platform/winmm/testing.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"

namespace client_test {
namespace {

// Runs the countdown message box for real, under a manual clock, and checks its styles, time-out,
// keys, texts and sound. DoModal blocks the test, so the probing happens inside the run: a derived
// box calls a hook once its controls exist, logs the countdown text and moves the clock so that
// the next tick falls due. Hooks copy what they see into locals of the test, which are checked
// after the run. Where the application creates the box itself, a helper window moves the clock
// through a message posted beforehand.
std::string ItemText(CWnd* dlg, int id) {
  CString s;
  dlg->GetDlgItemText(id, s);
  return s.GetString();
}

// A box that lets the test look in after its start and moves the manual
// clock one second on after every countdown tick, so it runs to its end.
class ProbedBox : public CGameMsgBox {
 public:
  std::function<void(ProbedBox*)> atInit;
  std::vector<std::string> shown;  // the countdown's text after each tick
  // With false the clock stands still, so no countdown tick falls due and the hook has to bring
  // about the end of the run.
  bool tick = true;

 protected:
  BOOL OnInitDialog() override {
    // The base goes first: it fills the controls that the log and the hook read. The clock moves
    // last, after the hook has seen the untouched start.
    CGameMsgBox::OnInitDialog();
    shown.push_back(ItemText(this, kCountdownId));
    if (atInit) atInit(this);
    if (tick) platform::clock::Advance(1000);
    return TRUE;
  }
  afx_msg void OnTimer(UINT_PTR id) {
    // On the last tick the base ends the dialog, but the window still exists until the modal loop
    // returns, so the text can be read once more.
    CGameMsgBox::OnTimer(id);
    shown.push_back(ItemText(this, kCountdownId));
    if (tick) platform::clock::Advance(1000);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ProbedBox, CGameMsgBox)
  ON_WM_TIMER()
END_MESSAGE_MAP()

class MsgBox : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    platform::clock::SetManual(50000);
    platform::sound::testing::UseRecordingSink();
    platform::sound::testing::Reset();
  }
  void TearDown() override {
    // Messages still waiting are handled while the clock is manual and the recording sink is in
    // use.
    platform::testing::RunUntilIdle();
    platform::sound::testing::Reset();
    platform::clock::SetReal();
    AppFixture::TearDown();
  }
};

TEST_F(MsgBox, StyleTable) {
  // Styles are matched as whole combinations, not bit by bit: MB_ICONQUESTION shows its icon only
  // together with MB_OKCANCEL, and alone it shows none yet leaves Cancel enabled.
  struct Case {
    UINT style;
    LPCSTR icon;
    BOOL cancelEnabled;
  } cases[] = {
      {0, IDI_ASTERISK, FALSE},
      {MB_ICONHAND, IDI_HAND, FALSE},
      {MB_ICONEXCLAMATION, IDI_EXCLAMATION, FALSE},
      {MB_OKCANCEL | MB_ICONASTERISK, IDI_ASTERISK, TRUE},
      {MB_OKCANCEL | MB_ICONQUESTION, IDI_QUESTION, TRUE},
      {MB_OKCANCEL, nullptr, TRUE},
      {MB_ICONQUESTION, nullptr, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    ProbedBox box;
    box.SetStyle(c.style);
    box.tick = false;
    HICON icon = nullptr;
    // Neither TRUE nor FALSE, so the comparison fails if the hook did not run.
    BOOL cancel = -1;
    UINT close = 0;
    box.atInit = [&](ProbedBox* b) {
      icon = reinterpret_cast<HICON>(b->SendDlgItemMessage(CGameMsgBox::kIconId, STM_GETICON, 0, 0));
      cancel = b->GetDlgItem(IDCANCEL)->IsWindowEnabled();
      close = ::GetMenuState(b->GetSystemMenu(FALSE)->m_hMenu, SC_CLOSE, MF_BYCOMMAND);
      b->EndDialog(IDOK);
    };
    EXPECT_EQ(box.DoModal(), IDOK);
    // Loading a stock icon again returns the same shared handle, so handles can be compared
    // directly.
    EXPECT_EQ(icon, c.icon ? ::LoadIconA(nullptr, c.icon) : nullptr);
    EXPECT_EQ(cancel, c.cancelEnabled);
    EXPECT_EQ((close & MF_GRAYED) != 0, !c.cancelEnabled) << "the Close command is gray with OK alone";
  }
}

TEST_F(MsgBox, CountdownShowsTheSecondsAndPressesAtTheEnd) {
  // Five seconds log "5" at the start, then "4" to "1" on four ticks. The fifth brings the count
  // to 0, leaves the text at "1" and presses the button, hence six entries. A start of 0 goes to
  // -1 on its first tick, which is also the end.
  struct Case {
    int seconds;
    UINT style;
    INT_PTR result;
    std::vector<std::string> shown;
    int left;
  } cases[] = {
      // a question times out to Cancel, a notice to OK; 0 is never shown
      {5, MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL, {"5", "4", "3", "2", "1", "1"}, 0},
      {5, MB_ICONHAND, IDOK, {"5", "4", "3", "2", "1", "1"}, 0},
      {1, MB_OKCANCEL | MB_ICONASTERISK, IDCANCEL, {"1", "1"}, 0},
      // a box given no time presses at its first tick
      {0, MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL, {"0", "0"}, -1},
      {-3, 0, IDOK, {"-3", "-3"}, -4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    ProbedBox box;
    box.SetSeconds(c.seconds);
    box.SetStyle(c.style);
    EXPECT_EQ(box.DoModal(), c.result);
    EXPECT_EQ(box.shown, c.shown);
    EXPECT_EQ(box.GetSeconds(), c.left);
  }
}

TEST_F(MsgBox, EnterAndSpaceAnswerOkWhateverHasTheFocus) {
  struct Case {
    WPARAM key;
    int focus;
    INT_PTR result;
  } cases[] = {
      {VK_SPACE, IDCANCEL, IDOK},
      {VK_RETURN, IDCANCEL, IDOK},
      {VK_SPACE, IDOK, IDOK},
      {VK_ESCAPE, IDOK, IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ProbedBox box;
    box.SetStyle(MB_OKCANCEL | MB_ICONQUESTION);
    box.tick = false;
    box.atInit = [&](ProbedBox* b) {
      CWnd* target = b->GetDlgItem(c.focus);
      b->GotoDlgCtrl(target);
      // The keys are queued, not handled here; the modal loop takes them after the start is
      // complete. The key-up value sets the bits for a key that was down and is being released.
      platform::testing::InjectInput(target->m_hWnd, WM_KEYDOWN, c.key, 1);
      platform::testing::InjectInput(target->m_hWnd, WM_KEYUP, c.key, 0xC0000001);
    };
    EXPECT_EQ(box.DoModal(), c.result);
    // 10 is what a box starts with when SetSeconds is not called.
    EXPECT_EQ(box.GetSeconds(), 10) << "answered before any tick";
  }
}

TEST_F(MsgBox, TextsTitleAndSound) {
  struct Case {
    const char* ok;
    const char* cancel;
    std::string okShown, cancelShown;
  } cases[] = {
      {"", "", "确定", "取消"},  // empty texts keep the template's captions
      {"离开", "留下", "离开", "留下"},
      {nullptr, "不", "确定", "不"},
  };
  TestApp app;
  CommandLine("7|h|3|1234|0|55|2|1|0|1|四川麻将|8000");
  // The box takes its title from the game name in this command line, so parsing must come before
  // the first run.
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  for (const auto& c : cases) {
    // Clears the record for each row, so the single effect found below belongs to this run.
    platform::sound::testing::Reset();
    ProbedBox box;
    box.tick = false;
    box.SetText("游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？");
    box.SetButtonTexts(c.ok, c.cancel);
    std::string ok, cancel, text, title;
    box.atInit = [&](ProbedBox* b) {
      ok = ItemText(b, IDOK);
      cancel = ItemText(b, IDCANCEL);
      text = ItemText(b, CGameMsgBox::kMessageId);
      CString t;
      b->GetWindowText(t);
      title = t.GetString();
      b->EndDialog(IDCANCEL);
    };
    EXPECT_EQ(box.DoModal(), IDCANCEL);
    EXPECT_EQ(ok, c.okShown);
    EXPECT_EQ(cancel, c.cancelShown);
    EXPECT_EQ(text, "游戏还没有结束，现在退出要扣你分，还要扣你银子。确定退出吗？");
    EXPECT_EQ(title, "四川麻将");
    auto effects = platform::sound::testing::Effects();
    // Must stop the test when the list is empty, because the next line reads its first entry.
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].kind, platform::sound::testing::EffectRecord::Played);
  }
}

// The application's operations run the box itself; a message posted before
// the run moves the clock once the box's countdown is set.
class ClockMover : public CWnd {
 public:
  ClockMover() { CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr); }
  // Posts instead of acting at once, since the call that runs the box blocks its caller; the box's
  // own modal loop then delivers the message.
  void MoveLater(int times) {
    left_ = times;
    PostMessage(WM_APP);
  }

 protected:
  afx_msg LRESULT OnMove(WPARAM, LPARAM) {
    platform::clock::Advance(1000);
    // Posts itself again rather than looping, so other messages can be handled between two
    // seconds.
    if (--left_ > 0) PostMessage(WM_APP);
    return 0;
  }
  DECLARE_MESSAGE_MAP()

 private:
  int left_ = 0;
};
BEGIN_MESSAGE_MAP(ClockMover, CWnd)
  ON_MESSAGE(WM_APP, OnMove)
END_MESSAGE_MAP()

TEST_F(MsgBox, ShowGameMessageBoxWritesBackTheSecondsLeft) {
  ClockMover mover;
  // Goes in as the time allowed and comes back as the time left: 1 becomes 0 after the single
  // tick.
  int seconds = 1;
  mover.MoveLater(1);
  EXPECT_EQ(CGameAppBase::ShowGameMessageBox("您的网络出现了异常，请重新登录大厅。", "确定", "取消", &seconds,
                                             MB_OKCANCEL | MB_ICONASTERISK),
            IDCANCEL);
  EXPECT_EQ(seconds, 0);

  mover.MoveLater(1);
  CGameMessageBoxes boxes;
  EXPECT_EQ(boxes.ShowConfirmBox("与服务器的连接断开了。", 1, MB_ICONHAND), IDOK);
  mover.DestroyWindow();
}

// The box's owner goes away while the box runs (the frame closed under it):
// the run ends without an answer of OK and nothing is touched afterwards.
TEST_F(MsgBox, OwnerDestroyedDuringTheRun) {
  CWnd* owner = new CWnd;
  ASSERT_TRUE(owner->CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
  ProbedBox box;
  box.m_pParentWnd = owner;
  box.tick = false;
  // Posted, so the owner closes from within the modal loop and not in the middle of the box's
  // start. The default handling of WM_CLOSE destroys the owner, and the system destroys the
  // windows it owns with it.
  box.atInit = [&](ProbedBox*) { owner->PostMessage(WM_CLOSE); };
  EXPECT_NE(box.DoModal(), IDOK);
  EXPECT_EQ(box.m_hWnd, nullptr);
  EXPECT_EQ(box.GetSeconds(), 10);
  // The owner's window is already gone; only the C++ object is left to free.
  delete owner;
}

}  // namespace
}  // namespace client_test
