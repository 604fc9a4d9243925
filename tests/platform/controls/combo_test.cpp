// Drop-down combo boxes: the edit line, the list, and what the parent hears.
#include "tests/platform/controls/fixture.h"

namespace {

using ctl::Heard;
using ctl::Log;
namespace t = platform::testing;

struct Combo : ctl::Fixture {
  HWND box{};
  void MakeBox() {
    // The chat input's style: child, vertical scroll, drop-down, auto scroll, no integral height.
    box = CreateWindowExA(0, WC_COMBOBOXA, "", 0x40200442 | WS_VISIBLE, 10, 10, 200, 200, top,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(1)), nullptr, nullptr);
    ASSERT_TRUE(box);
    for (const char* s : {"one", "two", "two", "三"}) SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    Settle();
  }
  std::string Text() {
    char buf[128];
    GetWindowTextA(box, buf, sizeof buf);
    return buf;
  }
  int Count(UINT code) { return static_cast<int>(std::count(Log().begin(), Log().end(), Heard{WM_COMMAND, 1, code})); }
};

// Letters match in either case, but a Chinese character whose second byte
// happens to be a letter is a different character from its "other case".
TEST_F(Combo, FindingFoldsTheCaseOfLettersOnly) {
  MakeBox();
  for (const char* s : {"\xB0\x61", "\xB0\x41", "Ab\xB0\x61"}) SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  struct Case {
    UINT msg;
    const char* find;
    LRESULT want;
  } cases[] = {
      {CB_FINDSTRINGEXACT, "\xB0\x41", 5},
      {CB_FINDSTRINGEXACT, "\xB0\x61", 4},
      {CB_FINDSTRINGEXACT, "aB\xB0\x61", 6},
      {CB_FINDSTRINGEXACT, "aB\xB0\x41", CB_ERR},
      {CB_FINDSTRING, "\xB0\x41", 5},
      {CB_FINDSTRING, "AB", 6},
      {CB_FINDSTRING, "ab\xB0\x41", CB_ERR},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SendMessageA(box, c.msg, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(c.find)), c.want) << c.find;
}

TEST_F(Combo, StringsAndTextThroughTheEditLine) {
  MakeBox();
  RECT r;
  GetWindowRect(box, &r);
  EXPECT_LT(r.bottom - r.top, 40) << "the box keeps its field's height; the rest is the list's";
  EXPECT_EQ(SendMessageA(box, CB_GETCOUNT, 0, 0), 4) << "repeats are added again";
  char buf[16];
  EXPECT_EQ(SendMessageA(box, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(buf)), 2);
  EXPECT_STREQ(buf, "三");
  EXPECT_EQ(SendMessageA(box, CB_GETLBTEXT, 4, reinterpret_cast<LPARAM>(buf)), CB_ERR);
  EXPECT_EQ(SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("TWO")), 1);
  EXPECT_EQ(SendMessageA(box, CB_FINDSTRINGEXACT, 1, reinterpret_cast<LPARAM>("two")), 2);

  HWND edit = GetDlgItem(box, kComboEditId);
  ASSERT_TRUE(edit);
  SetWindowTextA(box, "hello");
  char line[16];
  GetWindowTextA(edit, line, sizeof line);
  EXPECT_STREQ(line, "hello");
  EXPECT_EQ(Text(), "hello");
  EXPECT_EQ(SendMessageA(box, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(Text(), "two");
  EXPECT_EQ(Count(CBN_SELCHANGE), 0) << "the program's choice is not announced";
  EXPECT_EQ(SendMessageA(box, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(Text(), "");

  SendMessageA(box, CB_LIMITTEXT, 3, 0);
  Click(20, 15);
  EXPECT_EQ(GetFocus(), edit);
  Log().clear();
  Type("abcd");
  EXPECT_EQ(Text(), "abc");
  EXPECT_EQ(Count(CBN_EDITCHANGE), 3);
  EXPECT_EQ(Count(CBN_SELCHANGE), 0);
}

TEST_F(Combo, TheListDropsAndAPickFillsTheLine) {
  MakeBox();
  RECT r;
  GetWindowRect(box, &r);
  Click(r.right - kLeft - 5, 15);  // the arrow
  EXPECT_TRUE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Count(CBN_DROPDOWN), 1);
  RECT dropped;
  SendMessageA(box, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_GT(dropped.bottom - dropped.top, 100);

  // Rows start just below the box; the second row is "two".
  HWND list = WindowFromPoint(POINT{r.left + 10, r.bottom + 3});
  ASSERT_NE(list, top);
  RECT lr;
  GetWindowRect(list, &lr);
  Log().clear();
  // Rows are as high as the font's line plus 2 (the system font: 16 + 2); the list has a 1-pixel frame.
  t::Click(lr.left + 10, lr.top + 1 + 18 + 5);
  t::RunUntilIdle();
  EXPECT_FALSE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindowVisible(list));
  EXPECT_EQ(SendMessageA(box, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Text(), "two");
  EXPECT_EQ(Count(CBN_SELCHANGE), 1);
  EXPECT_EQ(Count(CBN_CLOSEUP), 1);

  // A press elsewhere closes the list without a choice.
  Click(r.right - kLeft - 5, 15);
  ASSERT_TRUE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
  Log().clear();
  Click(300, 250);
  EXPECT_FALSE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Count(CBN_SELCHANGE), 0);
  EXPECT_EQ(Text(), "two");
}

// A box at the bottom of the screen: the list would leave the screen below,
// so it opens above the box, inside the screen, and still picks by click.
TEST_F(Combo, AtTheScreensBottomTheListOpensAbove) {
  struct Case {
    const char* what;
    int parentTop;  // the parent is 40 high; the box sits 10 below its top
    bool above;
  } cases[] = {{"room below", 600, false},
               {"at the bottom", 768 - 40, true},
               {"just fits below", 768 - 74 - 10 - 22, false}};  // a field 22 high, a list of 4 rows 74 high
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MoveWindow(top, kLeft, c.parentTop, 400, 40, TRUE);
    MakeBox();
    RECT r;
    GetWindowRect(box, &r);
    t::Click(r.right - 5, r.top + 5);  // the arrow
    t::RunUntilIdle();
    ASSERT_TRUE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
    HWND list = WindowFromPoint(POINT{r.left + 10, c.above ? r.top - 3 : r.bottom + 3});
    ASSERT_NE(list, top);
    ASSERT_NE(list, box);
    RECT lr;
    GetWindowRect(list, &lr);
    EXPECT_EQ(c.above ? lr.bottom : lr.top, c.above ? r.top : r.bottom);
    EXPECT_GE(lr.top, 0);
    EXPECT_LE(lr.bottom, 768);
    EXPECT_EQ(lr.bottom - lr.top, 4 * 18 + 2) << "every row shows";
    // What shows: a white list with the rows' ink.
    EXPECT_EQ(t::PixelAt(list, lr.right - lr.left - 3, 3), 0xFFFFFFu);
    bool ink = false;
    for (int x = 3; x < 40 && !ink; ++x)
      for (int y = 1 + 18 + 2; y < 1 + 2 * 18 - 2 && !ink; ++y) ink = t::PixelAt(list, x, y) == 0;
    EXPECT_TRUE(ink) << "the second row's text";
    Log().clear();
    t::Click(lr.left + 10, lr.top + 1 + 18 + 5);  // the second row
    t::RunUntilIdle();
    EXPECT_FALSE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(Text(), "two");
    EXPECT_EQ(Count(CBN_SELCHANGE), 1);
    DestroyWindow(box);
  }
}

// A list that fits on neither side takes the side with more room, cut to it.
TEST_F(Combo, AListTooLongForEitherSideIsCutToTheRoomItHas) {
  t::SetWorkArea(RECT{0, 0, 1024, 738});  // a panel below
  MoveWindow(top, kLeft, 690, 400, 40, TRUE);
  box = CreateWindowExA(0, WC_COMBOBOXA, "", 0x40200442 | WS_VISIBLE, 10, 10, 200, 1000, top,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(1)), nullptr, nullptr);
  ASSERT_TRUE(box);
  for (int i = 0; i < 60; ++i) SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("more"));
  RECT r;
  GetWindowRect(box, &r);
  SendMessageA(box, CB_SHOWDROPDOWN, TRUE, 0);
  t::RunUntilIdle();
  HWND list = WindowFromPoint(POINT{r.left + 10, r.top - 3});
  ASSERT_NE(list, top);
  RECT lr;
  GetWindowRect(list, &lr);
  EXPECT_EQ(lr.bottom, r.top);
  EXPECT_EQ(lr.top, 0) << "cut to the room above";
  SendMessageA(box, CB_SHOWDROPDOWN, FALSE, 0);
  t::SetScreenSize(1024, 768);
}

TEST_F(Combo, ArrowKeysInTheLineStepThroughTheList) {
  MakeBox();
  SetFocus(GetDlgItem(box, kComboEditId));
  Settle();
  Press(VK_DOWN);
  EXPECT_EQ(Text(), "one");
  Press(VK_DOWN);
  Press(VK_DOWN);
  Press(VK_DOWN);
  Press(VK_DOWN);
  EXPECT_EQ(Text(), "三") << "stays on the last";
  Press(VK_UP);
  EXPECT_EQ(Text(), "two");
  EXPECT_EQ(Count(CBN_SELCHANGE), 5) << "none at the end of the list";
  Press(VK_F4);
  EXPECT_TRUE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
  Press(VK_ESCAPE);
  EXPECT_FALSE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Text(), "two");
}

}  // namespace
