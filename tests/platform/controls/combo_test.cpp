// Drop-down combo boxes: the edit line, the list, and what the parent hears.
#include "tests/platform/controls/fixture.h"
#include "tests/common/shots.h"
#include "tests/common/surface_colour.h"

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


// A list of more rows than fit. With the chat input's style (WS_VSCROLL) and
// 200 pixels asked for, the field takes 22 and the list 178: a 1-pixel frame
// round 176 pixels of rows 18 high, so 9 rows show whole; the bar is the 16
// pixels at the right, its track 144 pixels between the arrows and its thumb
// 9/30 of that, 43 pixels. Coordinates below are the list window's.
struct LongList : Combo {
  static constexpr int kRows = 30, kShown = 9, kRowH = 18;
  static constexpr int kBarX = 1 + 182 + 8;  // the bar's middle
  HWND list{};
  RECT lr{};
  int shown = 0;

  void Drop(DWORD style, int rows) {
    box = CreateWindowExA(0, WC_COMBOBOXA, "", style | WS_VISIBLE, 10, 10, 200, 200, top,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(1)), nullptr, nullptr);
    ASSERT_TRUE(box);
    for (int i = 0; i < rows; ++i) {
      std::string s = "row " + std::to_string(i);
      SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    }
    RECT r;
    GetWindowRect(box, &r);
    t::Click(r.right - 5, r.top + 5);  // the arrow
    t::RunUntilIdle();
    ASSERT_TRUE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
    list = WindowFromPoint(POINT{r.left + 10, r.bottom + 3});
    ASSERT_NE(list, top);
    ASSERT_NE(list, box);
    GetWindowRect(list, &lr);
    shown = std::min(rows, kShown);
    Log().clear();
  }
  // The pixels of the k-th row shown, left of the bar.
  std::vector<uint32_t> Band(int k) {
    std::vector<uint32_t> out;
    for (int y = 1 + k * kRowH; y < 1 + (k + 1) * kRowH; ++y)
      for (int x = 1; x < 1 + 182; ++x) out.push_back(t::PixelAt(list, x, y) & 0xFFFFFF);
    return out;
  }
  std::vector<std::vector<uint32_t>> Bands() {
    std::vector<std::vector<uint32_t>> out;
    for (int k = 0; k < shown; ++k) out.push_back(Band(k));
    return out;
  }
  // Where the thumb shows: the first pixel below the up arrow that is not
  // track (the thumb's top edge is lit in the track's own colour).
  int ThumbTop() {
    const uint32_t track = surface::SysColour(COLOR_3DLIGHT);
    for (int y = 17; y < 161; ++y)
      if ((t::PixelAt(list, kBarX, y) & 0xFFFFFF) != track) return y;
    return -1;
  }
  // The thumb at a first row shown: 101 pixels of room over 21 positions,
  // below the edge.
  static int ThumbAt(int first) { return 17 + 101 * first / 21 + 1; }
  void ClickList(int x, int y) {
    t::Click(lr.left + x, lr.top + y);
    t::RunUntilIdle();
  }
  // The pointer right of the list, where it highlights no row.
  void Wheel(int delta) {
    platform::input::TurnWheel(delta, lr.right + 5, lr.top + 50);
    t::RunUntilIdle();
  }
  bool StillOpen() {
    return SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0) && IsWindowVisible(list) && GetCapture() == list &&
           Count(CBN_SELCHANGE) == 0 && Count(CBN_CLOSEUP) == 0 && Text().empty();
  }
};

// Presses on the bar scroll the rows and neither pick one nor close the list,
// which keeps the capture: a click on a row still picks it.
TEST_F(LongList, ItsBarScrollsTheRowsByArrowTrackAndThumb) {
  Drop(0x40200442, kRows);
  EXPECT_NE(GetWindowLongPtrA(list, GWL_STYLE) & WS_VSCROLL, 0);
  RECT c;
  GetClientRect(list, &c);
  EXPECT_EQ(c.right, 200 - 2 - 16) << "the rows keep the width left of the bar";
  EXPECT_EQ(t::PixelAt(list, kBarX, 4) & 0xFFFFFF, surface::SysColour(COLOR_BTNFACE)) << "the up arrow";
  EXPECT_EQ(ThumbTop(), ThumbAt(0));
  EXPECT_NE(t::PixelAt(list, kBarX, 17 + 42) & 0xFFFFFF, surface::SysColour(COLOR_3DLIGHT)) << "the thumb is the page's share";
  EXPECT_EQ(t::PixelAt(list, kBarX, 17 + 43) & 0xFFFFFF, surface::SysColour(COLOR_3DLIGHT));
  shots::SaveScreen("combo_list_bar_top");
  const auto first = Bands();
  ASSERT_NE(first[0], first[1]);

  ClickList(kBarX, 178 - 1 - 8);  // the down arrow
  EXPECT_TRUE(StillOpen());
  auto now = Bands();
  for (int k = 0; k + 1 < kShown; ++k) EXPECT_EQ(now[k], first[k + 1]) << "a row up: shown row " << k;
  EXPECT_NE(now[kShown - 1], first[kShown - 1]);
  EXPECT_EQ(ThumbTop(), ThumbAt(1));

  ClickList(kBarX, 140);  // the track below the thumb: a page down
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(ThumbTop(), ThumbAt(1 + kShown));
  ClickList(kBarX, 4);  // the up arrow, twice: the page was 9 rows
  ClickList(kBarX, 4);
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(Band(0), first[8]);
  ClickList(kBarX, 20);  // the track above the thumb: back at the top
  EXPECT_EQ(Bands(), first);
  EXPECT_EQ(ThumbTop(), ThumbAt(0));

  // The thumb dragged far below the bar: the last page.
  t::MouseDown(lr.left + kBarX, lr.top + 30);
  t::RunUntilIdle();
  t::MouseMove(lr.left + kBarX, lr.top + 90);
  t::RunUntilIdle();
  EXPECT_EQ(ThumbTop(), ThumbAt(12)) << "the thumb follows the pointer, 60 of its 101 pixels of room";
  t::MouseMove(lr.left + kBarX, lr.top + 400);
  t::RunUntilIdle();
  t::MouseUp(lr.left + kBarX, lr.top + 400);
  t::RunUntilIdle();
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(ThumbTop(), ThumbAt(21));
  EXPECT_EQ(t::PixelAt(list, kBarX, 160 - 4) & 0xFFFFFF, surface::SysColour(COLOR_BTNFACE)) << "the thumb at the track's end";
  shots::SaveScreen("combo_list_bar_end");

  ClickList(50, 1 + (kShown - 1) * kRowH + 9);  // the last row shown
  EXPECT_FALSE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Text(), "row 29");
  EXPECT_EQ(Count(CBN_SELCHANGE), 1);
}

// The wheel and the keys scroll the list too, and the thumb goes with them;
// after the bar's presses a press elsewhere still closes the list.
TEST_F(LongList, TheWheelAndKeysMoveTheThumb) {
  Drop(0x40200442, kRows);
  const auto first = Bands();
  Wheel(-WHEEL_DELTA);  // three rows a notch
  EXPECT_EQ(Band(0), first[3]);
  EXPECT_EQ(ThumbTop(), ThumbAt(3));
  Wheel(10 * WHEEL_DELTA);
  EXPECT_EQ(Bands(), first) << "not above the first row";
  Wheel(-20 * WHEEL_DELTA);
  EXPECT_EQ(ThumbTop(), ThumbAt(21)) << "nor below the last page";

  // The highlight stepped past the rows shown brings the list along.
  for (int i = 0; i < 9; ++i) Press(VK_DOWN);  // rows 0 .. 8
  EXPECT_EQ(ThumbTop(), ThumbAt(0)) << "back up to the highlight";
  for (int i = 0; i < 10; ++i) Press(VK_DOWN);
  EXPECT_EQ(ThumbTop(), ThumbAt(10)) << "down to the row after the page";
  EXPECT_TRUE(StillOpen());
  ClickList(kBarX, 4);
  EXPECT_TRUE(StillOpen());
  Press(VK_RETURN);
  EXPECT_EQ(Text(), "row 18");

  // Dropped again, a press on the bar and then one elsewhere.
  Click(200 + 10 - 5, 15);
  ASSERT_TRUE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
  ClickList(kBarX, 178 - 1 - 8);
  EXPECT_TRUE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
  Click(300, 250);
  EXPECT_FALSE(SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Text(), "row 18");
}

// No bar where the rows fit, nor without WS_VSCROLL (the wheel still scrolls
// that list); rows added to a dropped list bring the bar.
TEST_F(LongList, NoBarWhereTheRowsFitOrTheStyleAsksForNone) {
  struct Case {
    const char* what;
    DWORD style;
    int rows;
  } cases[] = {{"rows that fit", 0x40200442, 4}, {"no WS_VSCROLL", 0x40000442, kRows}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Drop(k.style, k.rows);
    EXPECT_EQ(GetWindowLongPtrA(list, GWL_STYLE) & WS_VSCROLL, 0);
    RECT c;
    GetClientRect(list, &c);
    EXPECT_EQ(c.right, 200 - 2);
    EXPECT_EQ(t::PixelAt(list, kBarX, 4) & 0xFFFFFF, 0xFFFFFFu) << "rows' white where a bar would be";
    const auto first = Bands();
    Wheel(-WHEEL_DELTA);
    if (k.rows > kShown)
      EXPECT_EQ(Band(0), first[3]);
    else
      EXPECT_EQ(Bands(), first) << "nothing to scroll";
    SendMessageA(box, CB_SHOWDROPDOWN, FALSE, 0);
    DestroyWindow(box);
    t::RunUntilIdle();
  }

  Drop(0x40200442, 4);
  for (int i = 4; i < kRows; ++i) SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("more"));
  t::RunUntilIdle();
  EXPECT_NE(GetWindowLongPtrA(list, GWL_STYLE) & WS_VSCROLL, 0);
  EXPECT_EQ(t::PixelAt(list, kBarX, 4) & 0xFFFFFF, surface::SysColour(COLOR_BTNFACE)) << "the up arrow";
}

}  // namespace
