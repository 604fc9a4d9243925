// One window holding one of each control, drawn: each shows its text.
#include "platform/kernel/clock.h"
#include "tests/platform/controls/fixture.h"

namespace {

namespace t = platform::testing;

using Screenshot = ctl::Fixture;

// Pixels of the text colour inside the rectangle (parent client coordinates).
int Ink(HWND top, RECT r, uint32_t rgb = 0) {
  // The right and bottom edges are exclusive, so an empty rectangle counts 0. The mask drops the
  // top byte, leaving only the colour to compare.
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if ((t::PixelAt(top, x, y) & 0xFFFFFF) == rgb) ++n;
  return n;
}

// Goes through screen coordinates, because GetWindowRect reports those while Ink reads pixels
// relative to `top`.
RECT RectIn(HWND top, HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(top, &a);
  ScreenToClient(top, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

TEST_F(Screenshot, EveryControlShowsItsText) {
  platform::clock::SetManual(platform::clock::NowMs());
  HFONT font = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
  // Hands the window back so that it can wrap Make. The control only borrows the font, which must
  // outlive it.
  auto withFont = [&](HWND h) {
    SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return h;
  };
  HWND button = withFont(Make(WC_BUTTONA, "确定", BS_PUSHBUTTON, 10, 10, 80, 24, 1));
  HWND check = withFont(Make(WC_BUTTONA, "不接受看牌请求", BS_AUTOCHECKBOX, 100, 10, 150, 20, 2));
  HWND group = withFont(Make(WC_BUTTONA, "打牌设置", BS_GROUPBOX, 260, 5, 130, 60, 3));
  HWND label = withFont(Make(WC_STATICA, "游戏还没有结束", SS_LEFT, 10, 45, 120, 20, 4));
  HWND edit = withFont(Make(WC_EDITA, "聊天", WS_BORDER, 10, 75, 150, 22, 5));
  HWND combo = withFont(Make(WC_COMBOBOXA, "", CBS_DROPDOWN | CBS_AUTOHSCROLL, 170, 75, 150, 150, 6));
  SetWindowTextA(combo, "你好");
  HWND list = withFont(Make(WC_LISTVIEWA, "", LVS_REPORT, 10, 110, 300, 100, 7));
  // The mask names the fields that count; the zeroed rest puts the text in row 0, column 0.
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 100;
  col.pszText = const_cast<char*>("用户名");
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
  LVITEMA it{};
  it.mask = LVIF_TEXT;
  it.pszText = const_cast<char*>("玩家甲");
  SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
  HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, top, nullptr, nullptr, nullptr);
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = button;
  ti.uId = 1;
  ti.rect = RECT{0, 0, 80, 24};
  ti.lpszText = const_cast<char*>("提示");
  SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  // Pending paints must run before any pixel is read.
  t::RunUntilIdle();

  // The button face and the box background are the system colours; each caption inks black pixels.
  EXPECT_EQ(Pixel(12, 20) & 0xFFFFFF, 0xECE9D8u) << "button face";
  struct Expect {
    const char* what;
    HWND h;
    int minInk;
  };
  const Expect expects[] = {
      {"button", button, 20}, {"check box", check, 40}, {"group box", group, 20}, {"static", label, 40},
      {"edit", edit, 15},     {"combo", combo, 15},     {"list view", list, 40},
  };
  for (const Expect& e : expects) EXPECT_GE(Ink(top, RectIn(top, e.h)), e.minInk) << e.what;
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  EXPECT_GE(Ink(top, RectIn(top, header)), 15) << "the column title";

  // Parent point (30, 20) less the button's origin (10, 10) gives the (20, 10) relayed below,
  // which lies inside the tool's rectangle.
  t::MouseMove(X(30), Y(20));
  t::RunUntilIdle();
  MSG m{button, WM_MOUSEMOVE, 0, MAKELPARAM(20, 10), 0, {}};
  SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  t::RunFor(600);
  ASSERT_TRUE(IsWindowVisible(tip));
  RECT tr;
  GetClientRect(tip, &tr);
  EXPECT_GE(Ink(tip, tr), 20) << "the tooltip's text (and frame)";
  // COLORREF keeps red in the low byte and the pixels keep it in the high one, so the outer bytes
  // swap: 0xE1FFFF becomes 0xFFFFE1.
  COLORREF bk = GetSysColor(COLOR_INFOBK);
  uint32_t rgb = ((bk & 0xFF) << 16) | (bk & 0xFF00) | ((bk >> 16) & 0xFF);
  // One pixel in from the top right corner, to miss the frame.
  EXPECT_EQ(t::PixelAt(tip, tr.right - 2, 1) & 0xFFFFFF, rgb) << "the info background";

  // The windows go first, since the controls use the font until they are destroyed.
  DestroyWindow(top);
  DeleteObject(font);
  platform::clock::SetReal();
}

}  // namespace
