/*
 * Exercises TrackPopupMenu as a modal call: a hook runs once the popup shows and either answers
 * with a command id or injects mouse and key input for the menu's own loop to handle. The fixture
 * supplies a 400 x 300 owner window at the screen's origin, and a recorder shows which messages
 * reach it. Tests that need a later moment, after a repaint or a sub-menu opening, set a timer and
 * move the manual clock, so the rest of the script runs from inside the menu loop. Results are
 * read from the return value, the recorded messages and the pixels or rectangles of the popup
 * while it is still up.
 */
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/controls.h"
#include "platform/user/menu_testing.h"
#include "tests/common/surface_colour.h"
#include "tests/platform/user/input_fixture.h"

namespace {

namespace t = platform::testing;

struct Popup : inp::Fixture {
  HWND owner{};
  void SetUp() override {
    inp::Fixture::SetUp();
    owner = Top(0, 0, 400, 300);
    SetForegroundWindow(owner);
    Settle();
  }
  void TearDown() override {
    // Some tests leave a hook set that answers at once; without this it would also answer the
    // menus of the next test.
    t::SetPopupMenuHook(nullptr);
    inp::Fixture::TearDown();
  }
  // Tracks the menu with `script` run once it shows (input it injects drives the menu).
  BOOL Track(HMENU m, UINT flags, int x, int y, std::function<void(HWND)> script) {
    // The script is copied into the hook. Returning -1 gives no answer, so the menu stays open and
    // its loop takes the input the script injected; 0 or more would end it with that answer.
    t::SetPopupMenuHook([script](HWND popup, HMENU) {
      script(popup);
      return -1;
    });
    // Blocks until the menu ends, so the script runs inside this call and anything it captures by
    // reference from the test is still alive.
    BOOL r = TrackPopupMenu(m, flags, x, y, 0, owner, nullptr);
    t::SetPopupMenuHook(nullptr);
    return r;
  }
};

// Level 0 is the tracked menu and level 1 its open sub-menu. Positions count separators, so they
// differ from command ids. The point is in screen coordinates; a failed lookup is reported but
// does not stop the caller.
POINT Center(int level, int position) {
  RECT r{};
  EXPECT_TRUE(t::PopupMenuItemRect(level, position, &r)) << level << "/" << position;
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void Press(BYTE vk) {
  t::KeyDown(vk);
  t::KeyUp(vk);
}

// one, a separator, two, three (grayed), &Four.
HMENU SampleMenu() {
  // Ids 1, 2, 3, 4 sit at positions 0, 2, 3, 4 because the separator takes position 1. The caller
  // destroys the menu.
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, 1, "one");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, 2, "two");
  AppendMenuA(m, MF_STRING | MF_GRAYED, 3, "three");
  AppendMenuA(m, MF_STRING, 4, "&Four\tF4");
  return m;
}

TEST_F(Popup, ScriptedAnswersChooseAsAClickWould) {
  HMENU m = SampleMenu();
  struct Case {
    int answer;
    BOOL expected;
  };
  // An enabled id comes back as given. The grayed item 3, the cancelling 0 and the id 99, which no
  // item has, all give 0.
  for (Case c : {Case{2, 2}, Case{3, 0}, Case{0, 0}, Case{99, 0}}) {
    t::SetPopupMenuHook([&](HWND, HMENU) { return c.answer; });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 10, 10, 0, owner, nullptr), c.expected) << c.answer;
  }
  // Without TPM_RETURNCMD the choice is posted to the owner as a menu command.
  t::SetPopupMenuHook([](HWND, HMENU) { return 4; });
  EXPECT_EQ(TrackPopupMenu(m, 0, 10, 10, 0, owner, nullptr), TRUE);
  // The command is posted, not sent, so the owner sees nothing until the queue is run below.
  EXPECT_EQ(rec::Count(owner, WM_COMMAND), 0);
  t::RunUntilIdle();
  auto cmd = rec::Last(owner, WM_COMMAND);
  ASSERT_TRUE(cmd);
  // A zero high word and a zero lParam mark the command as coming from a menu rather than an
  // accelerator or a control.
  EXPECT_EQ(cmd->wParam, MAKEWPARAM(4, 0));
  EXPECT_EQ(cmd->lParam, 0);
  DestroyMenu(m);
}

TEST_F(Popup, ClicksAndKeysChooseOrCancel) {
  HMENU m = SampleMenu();
  struct Case {
    const char* name;
    UINT flags;
    std::function<void()> script;
    BOOL expected;
  };
  // Takes a position, not an id: click(2) hits "two" and click(0) hits "one", whose id is 1.
  auto click = [](int pos, inp::Button b = inp::Button::Left) {
    POINT p = Center(0, pos);
    t::MouseMove(p.x, p.y);
    t::Click(p.x, p.y, b);
  };
  // With no item selected, the first Down selects "one" and the second passes position 1 to reach
  // "two"; Up goes straight to "Four". The outside click at (390, 290) is still over the owner, so
  // a click passed through would land there. Without TPM_RETURNCMD a cancelled menu still returns
  // TRUE, as the value then tells success, not the choice.
  std::vector<Case> cases = {
      {"click", TPM_RETURNCMD, [&] { click(2); }, 2},
      {"click outside", TPM_RETURNCMD, [] { t::Click(390, 290); }, 0},
      {"escape", TPM_RETURNCMD, [] { Press(VK_ESCAPE); }, 0},
      {"down skips the separator", TPM_RETURNCMD, [] { Press(VK_DOWN), Press(VK_DOWN), Press(VK_RETURN); }, 2},
      {"up wraps to the last", TPM_RETURNCMD, [] { Press(VK_UP), Press(VK_RETURN); }, 4},
      {"grayed stays open", TPM_RETURNCMD, [&] { click(3), Press(VK_RETURN), Press(VK_ESCAPE); }, 0},
      {"right button ignored", TPM_RETURNCMD, [&] { click(0, inp::Button::Right), Press(VK_ESCAPE); }, 0},
      {"right button allowed", TPM_RETURNCMD | TPM_RIGHTBUTTON, [&] { click(0, inp::Button::Right); }, 1},
      {"mnemonic", TPM_RETURNCMD, [] { t::Type("f"); }, 4},
      {"alt closes", TPM_RETURNCMD, [] { Press(VK_MENU); }, 0},
      {"cancel without returncmd", 0, [] { Press(VK_ESCAPE); }, TRUE},
  };
  for (const Case& c : cases) {
    rec::Clear();
    EXPECT_EQ(Track(m, c.flags, 50, 50, [&](HWND) { c.script(); }), c.expected) << c.name;
    EXPECT_EQ(t::PopupMenuWindow(0), nullptr) << c.name;
    // Nothing the menu took reached the owner or the window under the pointer.
    for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP, WM_KEYDOWN, WM_CHAR})
      EXPECT_EQ(rec::Count(owner, msg), 0) << c.name << " " << msg;
    // Lets a posted command arrive before the count: a choice returned through TPM_RETURNCMD must
    // not be posted as well, and a cancelled menu posts nothing.
    t::RunUntilIdle();
    EXPECT_EQ(rec::Count(owner, WM_COMMAND), 0) << c.name;
  }
  // Tracking leaves the menu itself alone, which is why one handle serves all the cases.
  EXPECT_TRUE(IsMenu(m));
  DestroyMenu(m);
}

TEST_F(Popup, TheReleaseOfTheOpeningClickChoosesNothing) {
  HMENU m = SampleMenu();
  // The right button went down over the owner where the first item will show.
  t::MouseMove(60, 60);
  t::MouseDown(60, 60, inp::Button::Right);
  Settle();
  // TPM_RIGHTBUTTON lets a right click choose, so a release at (60, 60) taken for a click would
  // return 1. The 0 shows that the release was ignored and Escape ended the menu.
  EXPECT_EQ(Track(m, TPM_RETURNCMD | TPM_RIGHTBUTTON, 50, 50,
                  [](HWND) {
                    t::MouseUp(60, 60, inp::Button::Right);
                    Press(VK_ESCAPE);
                  }),
            0);
  DestroyMenu(m);
}

// Owner-drawn items: every one measured once, before anything is drawn; drawn on every paint.
TEST_F(Popup, OwnerDrawnItemsAreMeasuredOnceAndDrawnThroughTheOwner) {
  HMENU m = CreatePopupMenu();
  // Only the addresses matter: each one is an item's data and must come back unchanged in the
  // measure and draw messages.
  int records[3] = {};
  AppendMenuA(m, MF_OWNERDRAW, 11, reinterpret_cast<LPCSTR>(&records[0]));
  AppendMenuA(m, MF_OWNERDRAW | MF_SEPARATOR, 0, reinterpret_cast<LPCSTR>(&records[1]));
  AppendMenuA(m, MF_OWNERDRAW | MF_CHECKED | MF_GRAYED, 13, reinterpret_cast<LPCSTR>(&records[2]));
  struct Seen {
    UINT msg, id, state, action;
    ULONG_PTR data;
    RECT rect;
  };
  std::vector<Seen> seen;
  bool menuKnown = true;
  BOOL ownerEnabledWhileShown = TRUE;
  rec::SetHook([&](HWND h, UINT msg, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (h != owner) return std::nullopt;
    if (msg == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      // MEASUREITEMSTRUCT has no field for the menu, so its handle is asked for separately;
      // DRAWITEMSTRUCT carries it in hwndItem.
      menuKnown = menuKnown && mis->CtlType == ODT_MENU && platform::user::MeasuringMenu() == m;
      // Nothing but measurements has been recorded yet, so the size is 0, 1, 2 and the widths are
      // 60, 70, 80. The widest, 80, is what every drawn rectangle must span.
      mis->itemWidth = 60 + 10 * static_cast<UINT>(seen.size());
      mis->itemHeight = 20;
      seen.push_back({msg, mis->itemID, 0, 0, mis->itemData, {}});
      return TRUE;
    }
    if (msg == WM_TIMER) {
      // A timer repeats until killed, so it is stopped before anything else.
      KillTimer(owner, 1);
      ownerEnabledWhileShown = IsWindowEnabled(owner);
      Press(VK_ESCAPE);
      return 0;
    }
    if (msg == WM_DRAWITEM) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      menuKnown = menuKnown && dis->CtlType == ODT_MENU && dis->hwndItem == reinterpret_cast<HWND>(m);
      seen.push_back({msg, dis->itemID, dis->itemState, dis->itemAction, dis->itemData, dis->rcItem});
      return TRUE;
    }
    return std::nullopt;
  });
  std::vector<Seen> firstShow;
  EXPECT_EQ(Track(m, TPM_RETURNCMD, 100, 100,
                  [&](HWND) {
                    // The popup has been painted once by the time the script runs, so this copy
                    // holds the three measurements and three drawings made before any input.
                    firstShow = seen;
                    POINT p = Center(0, 0);
                    t::MouseMove(p.x, p.y);
                    SetTimer(owner, 1, 10, nullptr);  // due after the repaint the move causes
                    // Passes the timer's 10 ms. Input is retrieved before paints and timers after
                    // them, so an Escape injected here would close the menu before the hovered
                    // item was redrawn.
                    platform::clock::Advance(20);
                  }),
            0);
  // Must stop the test on failure: the loop below indexes up to 5, and the later messages are
  // taken from the seventh on.
  ASSERT_EQ(firstShow.size(), 6u);
  EXPECT_FALSE(ownerEnabledWhileShown);  // disabled as by every modal loop, enabled again after
  EXPECT_TRUE(IsWindowEnabled(owner));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(firstShow[i].msg, static_cast<UINT>(WM_MEASUREITEM));
    EXPECT_EQ(firstShow[i].data, reinterpret_cast<ULONG_PTR>(&records[i]));
    EXPECT_EQ(firstShow[3 + i].msg, static_cast<UINT>(WM_DRAWITEM));
    EXPECT_EQ(firstShow[3 + i].data, reinterpret_cast<ULONG_PTR>(&records[i]));
    EXPECT_EQ(firstShow[3 + i].action, ODA_DRAWENTIRE);
    // Every item spans the widest measured width; heights as measured.
    EXPECT_EQ(firstShow[3 + i].rect.right - firstShow[3 + i].rect.left, 80);
    EXPECT_EQ(firstShow[3 + i].rect.bottom - firstShow[3 + i].rect.top, 20);
  }
  EXPECT_EQ(firstShow[3].id, 11u);
  EXPECT_EQ(firstShow[5].state, ODS_CHECKED | ODS_GRAYED);
  EXPECT_TRUE(menuKnown);
  // Hovering the first item repaints it selected; nothing is measured again.
  std::vector<Seen> later(seen.begin() + 6, seen.end());
  ASSERT_FALSE(later.empty());
  for (const Seen& s : later) EXPECT_EQ(s.msg, static_cast<UINT>(WM_DRAWITEM));
  EXPECT_EQ(later.front().id, 11u);
  // The state is exactly selected, and the action says that only the selection changed, unlike the
  // full drawing of the first paint.
  EXPECT_EQ(later.front().state, static_cast<UINT>(ODS_SELECTED));
  EXPECT_EQ(later.front().action, static_cast<UINT>(ODA_SELECT));

  // Shown again, the items keep their sizes: no second measuring.
  seen.clear();
  t::SetPopupMenuHook([](HWND, HMENU) { return 0; });
  TrackPopupMenu(m, TPM_RETURNCMD, 100, 100, 0, owner, nullptr);
  for (const Seen& s : seen) EXPECT_EQ(s.msg, static_cast<UINT>(WM_DRAWITEM));
  // One drawing per item; measuring again would make six messages.
  EXPECT_EQ(seen.size(), 3u);
  DestroyMenu(m);
}

// Two owner-drawn items of 100 x 20: the popup is 106 x 46 with its frame.
TEST_F(Popup, AlignmentFlagsAndTheScreenEdgesPlaceThePopup) {
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_OWNERDRAW, 1, nullptr);
  AppendMenuA(m, MF_OWNERDRAW, 2, nullptr);
  rec::SetHook([&](HWND h, UINT msg, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (h != owner || msg != WM_MEASUREITEM) return std::nullopt;
    reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemWidth = 100;
    reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 20;
    return TRUE;
  });
  struct Case {
    UINT flags;
    int x, y;
    RECT expected;
  };
  // Worked from 106 x 46 on a 1024 x 768 screen. Centred on (300, 100), the corner is 300 - 53 =
  // 247 and 100 - 23 = 77. At x = 1000 the right edge would be 1106, so the popup ends at 1000
  // instead and starts at 894. At (2000, 2000) flipping is not enough, and it is pushed back to
  // 1024 - 106 = 918 and 768 - 46 = 722.
  for (Case c : {Case{0, 100, 100, {100, 100, 206, 146}},
                 Case{TPM_RIGHTALIGN, 300, 100, {194, 100, 300, 146}},
                 Case{TPM_CENTERALIGN | TPM_VCENTERALIGN, 300, 100, {247, 77, 353, 123}},
                 Case{TPM_BOTTOMALIGN, 100, 300, {100, 254, 206, 300}},
                 Case{0, 1000, 100, {894, 100, 1000, 146}},     // flips left at the right edge
                 Case{0, 100, 750, {100, 704, 206, 750}},       // and up at the bottom
                 Case{TPM_RIGHTALIGN, 50, 100, {0, 100, 106, 146}},  // never off the left edge
                 Case{0, 2000, 2000, {918, 722, 1024, 768}}}) {
    RECT shown{};
    Track(m, TPM_RETURNCMD | c.flags, c.x, c.y, [&](HWND popup) {
      // Read while the popup is up, since its window is gone once Track returns.
      GetWindowRect(popup, &shown);
      Press(VK_ESCAPE);
    });
    EXPECT_EQ(shown.left, c.expected.left) << c.flags << " " << c.x;
    EXPECT_EQ(shown.top, c.expected.top) << c.flags << " " << c.y;
    EXPECT_EQ(shown.right, c.expected.right) << c.flags << " " << c.x;
    EXPECT_EQ(shown.bottom, c.expected.bottom) << c.flags << " " << c.y;
  }
  DestroyMenu(m);
}

// An owner's absurd answer cannot make a popup larger than the screen or wrap its size negative.
TEST_F(Popup, HugeMeasuredSizesStayOnTheScreen) {
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_OWNERDRAW, 1, nullptr);
  rec::SetHook([&](HWND h, UINT msg, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (h != owner || msg != WM_MEASUREITEM) return std::nullopt;
    // As signed 32-bit values this width is -1 and the height below is the most negative number,
    // so a plain conversion would give a negative size.
    reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemWidth = 0xFFFFFFFFu;
    reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 0x80000000u;
    return TRUE;
  });
  RECT shown{};
  Track(m, TPM_RETURNCMD, 100, 100, [&](HWND popup) {
    GetWindowRect(popup, &shown);
    Press(VK_ESCAPE);
  });
  // At this size the right and bottom limits cannot be met, so the left and top edges win and the
  // popup starts at the origin.
  EXPECT_EQ(shown.left, 0);
  EXPECT_EQ(shown.top, 0);
  // Each measured dimension is cut to 4096, and the frame adds its 6.
  EXPECT_EQ(shown.right - shown.left, 4096 + 6);
  EXPECT_EQ(shown.bottom - shown.top, 4096 + 6);
  DestroyMenu(m);
}

TEST_F(Popup, SubMenusOpenOnHoverAndKeysAndCloseOneLevelAtATime) {
  HMENU m = SampleMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 21, "twenty-one");
  AppendMenuA(sub, MF_STRING, 22, "twenty-two");
  AppendMenuA(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "more");  // position 5
  EXPECT_EQ(Track(m, TPM_RETURNCMD, 50, 50,
                  [](HWND) {
                    POINT p = Center(0, 5);
                    t::MouseMove(p.x, p.y);
                    // The sub-menu opens as the move is handled; its items are clicked from a timer.
                    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
                      // A timer without a window gets an id of its own choosing, so the callback
                      // stops it by the id it is handed.
                      KillTimer(nullptr, id);
                      ASSERT_NE(t::PopupMenuWindow(1), nullptr);
                      // Level 1, position 1 is "twenty-two", id 22.
                      POINT q = Center(1, 1);
                      t::MouseMove(q.x, q.y);
                      t::Click(q.x, q.y);
                    });
                    platform::clock::Advance(20);
                  }),
            22);
  // Right opens and Left or Escape close only the sub-menu; the parent stays.
  EXPECT_EQ(Track(m, TPM_RETURNCMD, 50, 50,
                  [](HWND) {
                    Press(VK_UP);     // "more"
                    Press(VK_RIGHT);  // open, first item selected
                    // If Escape or the Left below closed the whole menu, tracking would end with 0
                    // instead of reaching 22.
                    Press(VK_ESCAPE);
                    Press(VK_RIGHT);
                    Press(VK_LEFT);
                    Press(VK_RETURN);  // opens again from the parent
                    // Return opened the sub-menu with its first item selected, so one Down moves
                    // to "twenty-two".
                    Press(VK_DOWN);
                    Press(VK_RETURN);
                  }),
            22);
  // A grayed popup does not open.
  EnableMenuItem(m, 5, MF_BYPOSITION | MF_GRAYED);
  EXPECT_EQ(Track(m, TPM_RETURNCMD, 50, 50,
                  [](HWND) {
                    // The selection can rest on the grayed "more". Right leaves it closed, Down
                    // wraps to "one", and Return gives 1; an open sub-menu would have given 22.
                    Press(VK_UP);
                    Press(VK_RIGHT);
                    Press(VK_DOWN);  // would move inside an open sub-menu
                    Press(VK_RETURN);
                  }),
            1);
  // Destroys the attached sub-menu too, so it is not destroyed separately.
  DestroyMenu(m);
}

TEST_F(Popup, EndsWithNothingWhenTheMenuOrOwnerGoesOrTheThreadQuits) {
  HMENU m = SampleMenu();
  // The posted WM_USER is dispatched by the menu's own loop, so each action happens while the
  // popup is up; wParam picks which one.
  rec::SetHook([&](HWND h, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (h == owner && msg == WM_USER) {
      if (w == 1) DestroyMenu(m);
      if (w == 2) DestroyWindow(owner);
      if (w == 3) PostQuitMessage(7);
      return 0;
    }
    return std::nullopt;
  });
  // The order matters: quitting leaves both menu and owner usable, the menu goes next, and the
  // owner last because every Track needs it.
  EXPECT_EQ(Track(m, TPM_RETURNCMD, 50, 50, [&](HWND) { PostMessageA(owner, WM_USER, 3, 0); }), 0);
  MSG quit;
  // Also takes the quit message off the queue, so it cannot end the next menu.
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // posted again for the outer loop
  EXPECT_EQ(quit.wParam, 7u);

  EXPECT_EQ(Track(m, TPM_RETURNCMD, 50, 50, [&](HWND) { PostMessageA(owner, WM_USER, 1, 0); }), 0);
  EXPECT_FALSE(IsMenu(m));
  HMENU n = SampleMenu();
  // Flags are 0, so TRUE reports that the menu was tracked even though its owner was destroyed
  // meanwhile.
  EXPECT_EQ(Track(n, 0, 50, 50, [&](HWND) { PostMessageA(owner, WM_USER, 2, 0); }), TRUE);
  EXPECT_FALSE(IsWindow(owner));
  EXPECT_EQ(t::PopupMenuWindow(0), nullptr);
  DestroyMenu(n);
}

TEST_F(Popup, OnePopupPerThreadAndBadArgumentsFail) {
  HMENU m = SampleMenu();
  // Starts as TRUE so that FALSE afterwards proves the nested call ran and failed.
  BOOL inner = TRUE;
  DWORD error = 0;
  t::SetPopupMenuHook([&](HWND, HMENU) {
    inner = TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner, nullptr);
    // Saved at once, before the outer call goes on and can change the thread's last error.
    error = GetLastError();
    return 0;
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
  EXPECT_FALSE(inner);
  EXPECT_EQ(error, ERROR_POPUP_ALREADY_ACTIVE);
  t::SetPopupMenuHook(nullptr);
  SetLastError(0);
  EXPECT_FALSE(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, reinterpret_cast<HWND>(0x1234), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  HMENU empty = CreatePopupMenu();
  // No input is injected here, so an empty menu has to return by itself instead of waiting.
  EXPECT_EQ(TrackPopupMenu(empty, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
  DestroyMenu(empty);
  // Destroyed before its last use on purpose: the call below needs a stale handle. With flags 0 a
  // cancelled menu returns TRUE, so FALSE can only mean failure.
  DestroyMenu(m);
  SetLastError(0);
  EXPECT_FALSE(TrackPopupMenu(m, 0, 0, 0, 0, owner, nullptr));  // a failure, not a cancelled menu
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
}

// Items the layer draws itself: the hovered one is filled with the highlight colour.
TEST_F(Popup, TheHoveredItemIsDrawnHighlighted) {
  HMENU m = SampleMenu();
  uint32_t before = 0, after = 0, separatorRow = 0;
  Track(m, TPM_RETURNCMD, 50, 50, [&](HWND popup) {
    RECT r;
    t::PopupMenuItemRect(0, 2, &r);
    // Item rectangles are in screen coordinates and the popup's corner is at (50, 50), so 50 is
    // subtracted to get window coordinates. The pixel lies 2 in from the top right corner, where
    // the item's fill shows.
    before = t::PixelAt(popup, r.right - 50 - 2, r.top - 50 + 2);
    POINT p = Center(0, 2);
    t::MouseMove(p.x, p.y);
    SetTimer(owner, 5, 10, nullptr);  // due after the repaint the move causes
    platform::clock::Advance(20);
    // The popup handle and rectangle are captured by value because the hook runs after this script
    // has returned. The timer is already due, but its message is dispatched only when the menu
    // loop resumes, so a hook set now still sees it.
    rec::SetHook([&, popup, r](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (msg == WM_TIMER && h == owner) {
        after = t::PixelAt(popup, r.right - 50 - 2, r.top - 50 + 2);
        KillTimer(owner, 5);
        Press(VK_ESCAPE);
      }
      return std::nullopt;
    });
    RECT sep;
    t::PopupMenuItemRect(0, 1, &sep);
    // Samples one row above the middle of the separator and 4 pixels in from its left. The check
    // asks only for a colour other than the background, not for a particular shade.
    separatorRow = t::PixelAt(popup, sep.left - 50 + 4, (sep.top + sep.bottom) / 2 - 50 - 1);
  });
  EXPECT_EQ(before, surface::SysColour(COLOR_MENU));
  EXPECT_EQ(after, surface::SysColour(COLOR_HIGHLIGHT));
  EXPECT_NE(separatorRow, surface::SysColour(COLOR_MENU));  // the etched line
  DestroyMenu(m);
}

}  // namespace
