// CMenu: the handle map, menus built and loaded through the wrapper, popup
// menus whose owner-drawn items reach the right CMenu through the owner, and
// commands reaching the owner's message map.
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/user/menu_testing.h"
#include "tests/platform/mfc/mfc_test_util.h"

using mfctest::Log;
using mfctest::Note;

namespace {

namespace t = platform::testing;

// A menu that draws every item itself, as the client's icon menu does.
class CDrawnMenu : public CMenu {
 public:
  explicit CDrawnMenu(std::string name) : name_(std::move(name)) {}
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
    Note(name_ + ":measure:" + std::to_string(mis->itemID));
    mis->itemWidth = 80;
    mis->itemHeight = 18;
  }
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    std::string state = (dis->itemState & ODS_SELECTED) ? ":selected" : "";
    Note(name_ + ":draw:" + std::to_string(dis->itemID) + state);
  }

 private:
  std::string name_;
};

class COwnerWnd : public CWnd {
 public:
  afx_msg void OnChoose() { Note("command:7"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COwnerWnd, CWnd)
  ON_COMMAND(7, OnChoose)
END_MESSAGE_MAP()

// A control that draws itself when its parent is asked to draw it.
class CDrawnControl : public CWnd {
 protected:
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
    if (message == WM_DRAWITEM) {
      Note("control:draw");
      return TRUE;
    }
    if (message == WM_MEASUREITEM) {
      Note("control:measure");
      return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
  }
};

class Menus : public mfctest::Fixture {
 protected:
  void SetUp() override {
    mfctest::Fixture::SetUp();
    platform::clock::SetManual(100000);
    ASSERT_TRUE(owner.CreateEx(0, mfctest::OurClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    owner.SetForegroundWindow();
    t::RunUntilIdle();
  }
  void TearDown() override {
    t::SetPopupMenuHook(nullptr);
    if (owner.m_hWnd) owner.DestroyWindow();
    mfctest::Fixture::TearDown();
    platform::clock::SetReal();
  }
  COwnerWnd owner;
};

void Press(BYTE vk) {
  t::KeyDown(vk);
  t::KeyUp(vk);
}

TEST_F(Menus, AttachedMenusAreFoundAndDestroyedWithTheirWrapper) {
  HMENU h;
  {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    h = menu.m_hMenu;
    EXPECT_EQ(CMenu::FromHandle(h), &menu);
    EXPECT_EQ(CMenu::FromHandlePermanent(h), &menu);
    EXPECT_FALSE(menu.CreateMenu());  // one menu per wrapper
    CMenu other;
    EXPECT_FALSE(other.Attach(h));    // one wrapper per menu
    EXPECT_TRUE(menu.AppendMenu(MF_STRING, 1, "一"));
    EXPECT_EQ(menu.GetMenuItemCount(), 1u);
  }
  EXPECT_FALSE(IsMenu(h));

  CMenu kept;
  kept.CreateMenu();
  HMENU k = kept.Detach();
  EXPECT_EQ(CMenu::FromHandlePermanent(k), nullptr);
  EXPECT_TRUE(IsMenu(k));
  ::DestroyMenu(k);
}

TEST_F(Menus, LoadedMenusGiveTemporarySubMenusFreedWhenIdle) {
  CMenu menu;
  EXPECT_FALSE(menu.LoadMenu(999));
  ASSERT_TRUE(menu.LoadMenu(131));
  size_t before = platform::mfc::testing::TemporaryWrapperCount();
  CMenu* popup = menu.GetSubMenu(0);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(CMenu::FromHandlePermanent(popup->m_hMenu), nullptr);
  EXPECT_EQ(platform::mfc::testing::TemporaryWrapperCount(), before + 1);
  CString text;
  EXPECT_EQ(popup->GetMenuString(32781, text, MF_BYCOMMAND), 11);
  EXPECT_EQ(text, CString("更多皮肤..."));
  EXPECT_EQ(menu.GetSubMenu(0), popup);  // the same temporary while the thread is busy
  EXPECT_EQ(menu.GetSubMenu(1), nullptr);
  HMENU sub = popup->m_hMenu;
  CWinThread idle;
  idle.OnIdle(1);
  EXPECT_EQ(platform::mfc::testing::TemporaryWrapperCount(), 0u);
  EXPECT_TRUE(IsMenu(sub));  // a temporary never destroys what it wraps
}

// The owner window handles nothing itself: its default handlers send each
// owner-drawn item to the CMenu that holds it, the sub-menu's items to the sub-menu's object.
TEST_F(Menus, OwnerDrawnItemsReachTheirOwnCMenuThroughTheOwner) {
  CDrawnMenu top("top"), sub("sub");
  ASSERT_TRUE(top.CreatePopupMenu());
  ASSERT_TRUE(sub.CreatePopupMenu());
  sub.AppendMenu(MF_OWNERDRAW, 21, reinterpret_cast<LPCTSTR>(&sub));
  top.AppendMenu(MF_OWNERDRAW, 11, reinterpret_cast<LPCTSTR>(&top));
  top.AppendMenu(MF_OWNERDRAW | MF_POPUP, reinterpret_cast<UINT_PTR>(sub.m_hMenu), reinterpret_cast<LPCTSTR>(&top));
  t::SetPopupMenuHook([](HWND, HMENU) {
    Note("shown");
    Press(VK_DOWN);   // 11 selected
    Press(VK_DOWN);   // the popup
    Press(VK_RIGHT);  // opens, 21 selected
    // Chosen from a timer, which comes after the selection was painted.
    ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      ::KillTimer(nullptr, id);
      Press(VK_RETURN);
    });
    platform::clock::Advance(20);
    return -1;
  });
  EXPECT_EQ(top.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 21);
  std::vector<std::string> log = Log();
  std::vector<std::string> expectStart = {"top:measure:11", "top:measure:" + std::to_string(static_cast<UINT>(
                                                                 reinterpret_cast<uintptr_t>(sub.m_hMenu))),
                                          "top:draw:11", "top:draw:" + std::to_string(static_cast<UINT>(
                                                                  reinterpret_cast<uintptr_t>(sub.m_hMenu))),
                                          "shown"};
  ASSERT_GE(log.size(), expectStart.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 5), expectStart);
  auto has = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) != log.end(); };
  // The popup item stays selected while its sub-menu shows.
  EXPECT_TRUE(has("top:draw:" + std::to_string(static_cast<UINT>(reinterpret_cast<uintptr_t>(sub.m_hMenu))) +
                  ":selected"));
  EXPECT_TRUE(has("sub:measure:21"));
  EXPECT_TRUE(has("sub:draw:21:selected"));
  EXPECT_FALSE(has("top:measure:21"));
}

TEST_F(Menus, AChoiceWithoutReturnCmdIsACommandOfTheOwner) {
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 7, "seven");
  menu.AppendMenu(MF_STRING, 8, "eight");
  t::SetPopupMenuHook([](HWND, HMENU) { return 7; });
  EXPECT_TRUE(menu.TrackPopupMenu(TPM_RIGHTALIGN | TPM_RIGHTBUTTON, 200, 10, &owner));
  EXPECT_TRUE(Log().empty());  // posted: handled by the owner's loop
  t::RunUntilIdle();
  EXPECT_EQ(Log(), std::vector<std::string>{"command:7"});
}

TEST_F(Menus, TheSystemMenuThroughTheWindowDisablesClose) {
  CMenu* sys = owner.GetSystemMenu(FALSE);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(sys->EnableMenuItem(SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(MF_ENABLED));
  owner.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
  EXPECT_TRUE(::IsWindow(owner.m_hWnd));
  EXPECT_EQ(owner.GetMenu(), nullptr);
  CMenu bar;
  bar.CreateMenu();
  EXPECT_TRUE(owner.SetMenu(&bar));
  EXPECT_EQ(owner.GetMenu(), &bar);
  EXPECT_TRUE(owner.SetMenu(nullptr));  // the frame takes its template menu off this way
  EXPECT_TRUE(IsMenu(bar.m_hMenu));
}

TEST_F(Menus, ControlItemsGoToTheControlItself) {
  CDrawnControl control;
  ASSERT_TRUE(control.Create(mfctest::OurClass(), "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 20, 20), &owner, 55));
  DRAWITEMSTRUCT dis{ODT_BUTTON, 55, 0, ODA_DRAWENTIRE, 0, control.m_hWnd, nullptr, {0, 0, 20, 20}, 0};
  EXPECT_EQ(owner.SendMessage(WM_DRAWITEM, 55, reinterpret_cast<LPARAM>(&dis)), TRUE);
  MEASUREITEMSTRUCT mis{ODT_LISTBOX, 55, 0, 0, 0, 0};
  owner.SendMessage(WM_MEASUREITEM, 55, reinterpret_cast<LPARAM>(&mis));
  EXPECT_EQ(Log(), (std::vector<std::string>{"control:draw", "control:measure"}));
}

}  // namespace
