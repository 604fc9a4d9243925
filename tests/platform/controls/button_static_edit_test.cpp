// Buttons, statics and edits driven by device input and by their messages,
// with what their parent hears.
#include "platform/gdi/gdi.h"
#include "tests/platform/controls/fixture.h"
#include "tests/common/surface_colour.h"

namespace {

using ctl::Commands;
using ctl::Heard;
using ctl::Log;
namespace t = platform::testing;

using Button = ctl::Fixture;
using Static = ctl::Fixture;
using Edit = ctl::Fixture;

// This is the whole record a click must leave. Tests compare it field by field with what the
// parent logged, so a wrong control id or another notification code fails as surely as a missing
// click.
const Heard Clicked(int id) { return {WM_COMMAND, id, BN_CLICKED}; }

TEST_F(Button, APressReleasedInsideOrTheSpaceBarClicks) {
  HWND b = Make(WC_BUTTONA, "OK", BS_PUSHBUTTON, 10, 10, 80, 24, 7);
  Settle();

  Click(20, 20);
  EXPECT_EQ(Commands(), std::vector<Heard>{Clicked(7)});
  EXPECT_EQ(GetFocus(), b) << "a click focuses a push button";
  EXPECT_EQ(GetCapture(), nullptr);

  // Pressed, dragged off and released outside: no click; back inside before release: a click.
  Log().clear();
  // The press, the move and the release are sent one at a time with the queue drained after each,
  // because the pushed state and the capture must be read between them.
  t::MouseDown(X(20), Y(20));
  t::RunUntilIdle();
  // BM_GETSTATE also reports the check and the focus. The press has focused the button, so the
  // pushed bit has to be masked out before comparing.
  EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
  EXPECT_EQ(GetCapture(), b);
  // The button ends at x 90 and y 34, so this point is well outside. The button still learns of
  // the move because it holds the capture.
  t::MouseMove(X(200), Y(200));
  t::RunUntilIdle();
  EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0u) << "drawn raised while the pointer is outside";
  t::MouseUp(X(200), Y(200));
  t::RunUntilIdle();
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(GetCapture(), nullptr);

  // The button kept the focus from the earlier press, which is why the key reaches it without
  // another SetFocus.
  Press(VK_SPACE);
  EXPECT_EQ(Commands(), std::vector<Heard>{Clicked(7)});
  Log().clear();
  Press(VK_RETURN);  // only the dialog manager turns Enter into a command
  EXPECT_TRUE(Commands().empty());

  EnableWindow(b, FALSE);
  Click(20, 20);
  // A mouse click and BM_CLICK reach a button by different routes, so the disabled state has to be
  // checked on both.
  SendMessageA(b, BM_CLICK, 0, 0);
  EXPECT_TRUE(Commands().empty()) << "a disabled button takes no clicks";
}

TEST_F(Button, ADoubleClickIsTwoClicks) {
  Make(WC_BUTTONA, "x", BS_PUSHBUTTON, 10, 10, 80, 24, 3);
  Settle();
  Click(20, 20);
  Click(20, 20);  // within the double-click time: WM_LBUTTONDBLCLK
  // The second press arrives as a double-click message rather than a button-down, yet it must
  // still be heard as a plain BN_CLICKED.
  EXPECT_EQ(Commands(), (std::vector<Heard>{Clicked(3), Clicked(3)}));
}

TEST_F(Button, CheckStatesByType) {
  struct Case {
    DWORD type;
    WPARAM set;
    LRESULT afterSet;
    LRESULT afterClick;  // BM_GETCHECK after one click
  };
  // Each row is traced through one fresh button: set a check, read it back, click, read again.
  // BS_AUTO3STATE steps unchecked, checked, indeterminate, so a click after BST_CHECKED gives
  // BST_INDETERMINATE.
  const Case cases[] = {
      {BS_PUSHBUTTON, BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED},  // push buttons have no check
      {BS_CHECKBOX, BST_CHECKED, BST_CHECKED, BST_CHECKED},        // the parent checks it itself
      {BS_AUTOCHECKBOX, BST_CHECKED, BST_CHECKED, BST_UNCHECKED},
      {BS_AUTOCHECKBOX, BST_INDETERMINATE, BST_CHECKED, BST_UNCHECKED},  // two states only
      {BS_AUTO3STATE, BST_CHECKED, BST_CHECKED, BST_INDETERMINATE},
      {BS_AUTORADIOBUTTON, BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED},
      {BS_OWNERDRAW, BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED},
  };
  // Ids count up from 101, so a notification left over from an earlier case cannot pass for this
  // button's own.
  int id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " set " << c.set);
    HWND b = Make(WC_BUTTONA, "box", c.type, 10, 50, 120, 20, ++id);
    Settle();
    SendMessageA(b, BM_SETCHECK, c.set, 0);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), c.afterSet);
    Click(15, 60);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), c.afterClick);
    EXPECT_EQ(Commands(), std::vector<Heard>{Clicked(id)}) << "one BN_CLICKED, after the check changed";
    DestroyWindow(b);  // the next case's button is another window: no double click
  }
}

TEST_F(Button, OwnerDrawnButtonsAreAskedToDrawOnEveryChange) {
  HWND b = Make(WC_BUTTONA, "", BS_OWNERDRAW, 10, 10, 40, 40, 9);
  t::RunUntilIdle();
  ASSERT_FALSE(Commands(WM_DRAWITEM).empty()) << "the first paint";
  // For WM_DRAWITEM the code field holds the ODS_ state bits. Zero means not pressed, not focused
  // and not disabled.
  EXPECT_EQ(Commands(WM_DRAWITEM).back().code, 0u);
  Log().clear();

  t::MouseDown(X(20), Y(20));
  t::RunUntilIdle();
  // Taking the focus and going down may each ask for a drawing, so the tests look at the last
  // request only: it is the one that decides what stays on screen.
  auto draws = Commands(WM_DRAWITEM);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().code, UINT{ODS_SELECTED | ODS_FOCUS});
  Log().clear();
  t::MouseUp(X(20), Y(20));
  t::RunUntilIdle();
  draws = Commands(WM_DRAWITEM);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().code, UINT{ODS_FOCUS});
  EXPECT_EQ(Commands(), std::vector<Heard>{Clicked(9)});

  Log().clear();
  // The focus moves away first. Otherwise ODS_FOCUS could remain in the state, and the exact
  // comparison with ODS_DISABLED below would fail.
  SetFocus(top);
  EnableWindow(b, FALSE);
  t::RunUntilIdle();
  draws = Commands(WM_DRAWITEM);
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().code, UINT{ODS_DISABLED});

  // BM_SETSTYLE changes the type only; other style bits stay.
  SetWindowLongPtrA(b, GWL_STYLE, GetWindowLongPtrA(b, GWL_STYLE) | BS_MULTILINE);
  // The type sits in the low four bits under BS_TYPEMASK, and BS_MULTILINE lies above them.
  // Replacing the whole style word instead of those bits would also lose WS_CHILD, which is
  // checked below.
  SendMessageA(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  DWORD style = static_cast<DWORD>(GetWindowLongPtrA(b, GWL_STYLE));
  EXPECT_EQ(style & BS_TYPEMASK, DWORD{BS_DEFPUSHBUTTON});
  EXPECT_TRUE(style & BS_MULTILINE);
  EXPECT_TRUE(style & WS_CHILD);
  // The dialog code must follow the new type: a dialog manager uses it to find the default button.
  EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), LRESULT{DLGC_BUTTON | DLGC_DEFPUSHBUTTON});
}

TEST_F(Button, TheParentsBrushAndTextColourPaintACheckBox) {
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
  // This is a reference to state shared with the parent's window procedure, which answers colour
  // requests with it. It is set before the button exists so that the first paint already uses it,
  // and must go back to null before the test ends.
  ctl::CtlColorBrush() = green;
  Make(WC_BUTTONA, "", BS_AUTOCHECKBOX, 10, 10, 100, 20, 4);
  t::RunUntilIdle();
  // The caption is empty and this point is far right of the check square, so only background shows
  // here. Pixels read as 0xRRGGBB, so a green of 200 is 0x00C800.
  EXPECT_EQ(Pixel(90, 15) & 0xFFFFFF, 0x00C800u);
  ctl::CtlColorBrush() = nullptr;
  // The windows go before the brush, so that no paint can use a deleted handle.
  DestroyWindow(top);
  DeleteObject(green);
}

TEST_F(Button, AGroupBoxDrawsItsFrameAndCaptionAndClicksGoThroughIt) {
  // Made in template order: the group box first, so it lies above the boxes it holds.
  HWND group = Make(WC_BUTTONA, "打牌设置", BS_GROUPBOX, 10, 10, 300, 110, 20);
  HWND boxes[3];
  // The boxes start at y 30, 60 and 90 with ids 21, 22 and 23. All lie inside the group box, which
  // spans x 10 to 309 and y 10 to 119.
  for (int i = 0; i < 3; ++i) boxes[i] = Make(WC_BUTTONA, "保持安静", BS_AUTOCHECKBOX, 20, 30 + 30 * i, 200, 20, 21 + i);
  Settle();
  EXPECT_EQ(Pixel(10, 60) & 0xFFFFFF, surface::SysColour(COLOR_BTNSHADOW)) << "the frame's left edge";
  EXPECT_TRUE(AnyPixel(RECT{18, 10, 100, 22}, 0x000000)) << "the caption";
  // The boxes end at x 220, so x 280 is inside the frame but clear of them.
  EXPECT_EQ(Pixel(280, 60) & 0xFFFFFF, 0xFFFFFFu) << "inside, the parent's white: no fill";
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const int cy = 40 + 30 * i;  // the box's middle row
    EXPECT_EQ(Pixel(20, cy) & 0xFFFFFF, surface::SysColour(COLOR_BTNSHADOW)) << "the check box's square";
    EXPECT_EQ(Pixel(26, cy - 4) & 0xFFFFFF, 0xFFFFFFu) << "empty";
    // The check square takes the 13 pixels from x 20 to 32. Starting at 37 keeps its outline and
    // tick from being counted as caption ink.
    EXPECT_TRUE(AnyPixel(RECT{37, cy - 8, 120, cy + 8}, 0x000000)) << "its caption";
    // WindowFromPoint takes screen coordinates, so the fixture's coordinates go through X and Y
    // first.
    POINT centre{X(120), Y(cy)};
    EXPECT_EQ(WindowFromPoint(centre), boxes[i]);
    Click(120, cy);
    EXPECT_EQ(SendMessageA(boxes[i], BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(Commands(), std::vector<Heard>{Clicked(21 + i)});
    EXPECT_EQ(Pixel(26, cy - 1) & 0xFFFFFF, 0x000000u) << "the tick shows";
    // The next pass compares the whole command list with a single click, so this one must not stay
    // in the log.
    Log().clear();
  }
  POINT inside{X(280), Y(60)};
  EXPECT_EQ(WindowFromPoint(inside), top) << "the group box itself is not hit";
  (void)group;
}

// A focused check box or radio button shows a dotted frame just around its
// caption, wherever the style puts the caption, never across the empty rest
// of the line, and never outside the control.
TEST_F(Button, TheFocusFrameSurroundsTheCaption) {
  // The first four rows leave spare width round the caption, so the frame's fit can be measured.
  // In the 60-pixel row the caption is cut off, and only the bounds and the dots are checked.
  const struct {
    const char* name;
    DWORD style;
    int width;
  } rows[] = {
      {"left", BS_AUTOCHECKBOX, 200},
      {"right", BS_AUTOCHECKBOX | BS_RIGHT, 200},
      {"centred", BS_AUTOCHECKBOX | BS_CENTER, 200},
      {"text left of a radio", BS_AUTORADIOBUTTON | BS_LEFTTEXT, 200},
      {"caption wider than the box", BS_AUTOCHECKBOX, 60},
  };
  const int x0 = 20, y0 = 30, height = 24;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    HWND b = Make(WC_BUTTONA, "保持安静", r.style, x0, y0, r.width, height, 30);
    // The control must be unfocused for the first picture. Then the only thing that changes before
    // the second one is the focus, and every differing pixel belongs to its frame.
    SetFocus(top);
    Settle();
    std::vector<uint32_t> before;
    for (int y = y0; y < y0 + height; ++y)
      for (int x = x0; x < x0 + r.width; ++x) before.push_back(Pixel(x, y) & 0xFFFFFF);
    SetFocus(b);
    Settle();
    // Both boxes start inside out, so the first pixel passed to grow sets all four sides. Their
    // right and bottom are inclusive, unlike those of an ordinary RECT, and a right side still at
    // -1 means that nothing was found.
    RECT ink{10000, 10000, -1, -1}, frame{10000, 10000, -1, -1};
    auto grow = [](RECT& box, int x, int y) {
      box = RECT{std::min<int>(box.left, x), std::min<int>(box.top, y), std::max<int>(box.right, x),
                 std::max<int>(box.bottom, y)};
    };
    std::vector<POINT> changed;
    // This index walks the earlier picture in the same row-by-row order in which it was stored, so
    // both loops must keep the same bounds.
    size_t i = 0;
    for (int y = y0; y < y0 + height; ++y)
      for (int x = x0; x < x0 + r.width; ++x, ++i) {
        // The 13-pixel check square is left out of the ink. With BS_LEFTTEXT it is at the right,
        // from x 207 for a width of 200; otherwise it covers x 20 to 32.
        const bool square = (r.style & BS_LEFTTEXT) ? x >= x0 + r.width - 13 : x < x0 + 13;
        // Ink is taken from the unfocused picture, so the frame's own dots cannot widen the
        // caption's box.
        if (before[i] == 0x000000 && !square) grow(ink, x, y);
        if ((Pixel(x, y) & 0xFFFFFF) != before[i]) {
          grow(frame, x, y);
          changed.push_back(POINT{x, y});
        }
      }
    ASSERT_GE(ink.right, 0) << "the caption shows";
    ASSERT_FALSE(changed.empty()) << "the focus shows";
    EXPECT_GE(frame.left, x0);
    EXPECT_LT(frame.right, x0 + r.width);
    EXPECT_GE(frame.top, y0);
    EXPECT_LT(frame.bottom, y0 + height);
    if (r.width > 100) {
      // Around the caption, a pixel or two out from its ink (or at the control's edge).
      EXPECT_TRUE(frame.left < ink.left || frame.left == x0) << frame.left << " " << ink.left;
      EXPECT_TRUE(frame.right > ink.right || frame.right == x0 + r.width - 1) << frame.right << " " << ink.right;
      EXPECT_LT(frame.top, ink.top);
      EXPECT_GT(frame.bottom, ink.bottom);
      // Eight pixels more than the ink allows about four on each side. A frame round the whole
      // 200-pixel line would fail here.
      EXPECT_LE(frame.right - frame.left, ink.right - ink.left + 8);
      EXPECT_LE(frame.bottom - frame.top, ink.bottom - ink.top + 8);
    }
    // Dotted: no two neighbours along its top edge are both drawn.
    int neighbours = 0;
    // Counts the changed pixels on the frame's top row whose right neighbour also changed. A solid
    // line would give many such pairs, a dotted one gives none.
    for (const POINT& p : changed)
      neighbours += p.y == frame.top && std::any_of(changed.begin(), changed.end(), [&](const POINT& q) {
                      return q.y == p.y && q.x == p.x + 1;
                    });
    EXPECT_EQ(neighbours, 0);
    DestroyWindow(b);
    Settle();
  }
}

// A focused push button's keyboard frame is dotted in the text colour, inside
// its raised edge; without the focus the face is plain there.
TEST_F(Button, APushButtonsFocusFrameIsDotted) {
  const int x0 = 20, y0 = 30, w = 120, h = 30;
  HWND b = Make(WC_BUTTONA, "确定", BS_PUSHBUTTON, x0, y0, w, h, 31);
  const uint32_t face = surface::SysColour(COLOR_BTNFACE);
  const uint32_t text = surface::SysColour(COLOR_BTNTEXT);
  auto edgeRow = [&] {  // the frame's top edge, left of the caption
    std::vector<uint32_t> row;
    // Reads 24 pixels, x 26 to 49, four rows below the button's top. The short caption is centred
    // in 120 pixels and does not reach that far left.
    for (int x = x0 + 6; x < x0 + 30; ++x) row.push_back(Pixel(x, y0 + 4) & 0xFFFFFF);
    return row;
  };
  SetFocus(top);
  Settle();
  for (uint32_t p : edgeRow()) EXPECT_EQ(p, face);
  SetFocus(b);
  Settle();
  const std::vector<uint32_t> row = edgeRow();
  // Two allowed colours and no equal neighbours together force face and text to alternate. The
  // bound stops one short so that row[i + 1] exists.
  for (size_t i = 0; i + 1 < row.size(); ++i) {
    EXPECT_TRUE(row[i] == face || row[i] == text) << i;
    EXPECT_NE(row[i], row[i + 1]) << "dots, not a line, at " << i;
  }
}

TEST_F(Static, NotifyStyleSendsClicks) {
  Make(WC_STATICA, "plain", SS_LEFT, 10, 10, 60, 20, 11);
  HWND link = Make(WC_STATICA, "link", SS_LEFT | SS_NOTIFY, 10, 40, 60, 20, 12);
  Settle();
  // This lands on the static without SS_NOTIFY, which must stay silent; the click at y 45 lands on
  // the one with it.
  Click(20, 15);
  EXPECT_TRUE(Commands().empty());
  EXPECT_NE(GetFocus(), link);
  Click(20, 45);
  EXPECT_EQ(Commands(), (std::vector<Heard>{{WM_COMMAND, 12, STN_CLICKED}}));
  EXPECT_NE(GetFocus(), link) << "statics never take the focus";
}

TEST_F(Static, TheHollowBrushKeepsWhatLiesBelow) {
  HWND plain = Make(WC_STATICA, "文字", SS_LEFT, 10, 10, 80, 20, 14);
  t::RunUntilIdle();
  // The two characters end well before x 70, so this pixel is the static's background and not its
  // text.
  EXPECT_EQ(Pixel(70, 25) & 0xFFFFFF, 0xECE9D8u) << "by default the dialog face";
  DestroyWindow(plain);
  t::RunUntilIdle();  // the parent repaints its white where the static was
  // NULL_BRUSH paints nothing, so whatever the parent drew remains under the text. It is a stock
  // object and needs no DeleteObject.
  ctl::CtlColorBrush() = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  Make(WC_STATICA, "文字", SS_LEFT, 10, 10, 80, 20, 15);
  t::RunUntilIdle();
  EXPECT_EQ(Pixel(70, 25) & 0xFFFFFF, 0xFFFFFFu) << "the parent's pixels stay";
  EXPECT_TRUE(AnyPixel(RECT{10, 10, 40, 30}, 0x000000)) << "the text is drawn";
  ctl::CtlColorBrush() = nullptr;
}

TEST_F(Static, AHollowLabelMadeBeforeItsParentPaintsShowsTheParent) {
  // As a dialog makes its controls: all of them first, then the dialog shows.
  HWND parent = CreateWindowExA(0, ctl::ParentClass(), "", WS_POPUP, X(0), Y(0), 200, 60, top, nullptr, nullptr,
                                nullptr);
  ctl::CtlColorBrush() = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  Make(WC_STATICA, "文字", SS_LEFT, 10, 10, 80, 20, 16, parent);
  // The label already exists when the parent is first shown, so this one pass has to paint the
  // parent's white before the label's text goes over it.
  ShowWindow(parent, SW_SHOWNOACTIVATE);
  t::RunUntilIdle();
  EXPECT_EQ(t::PixelAt(parent, 70, 25) & 0xFFFFFF, 0xFFFFFFu) << "the parent's white";
  // The area counted is 30 by 20, or 600 pixels. More than 10 black ones means that text was
  // drawn, and fewer than 300 rules out a background filled with black.
  int ink = 0;
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 40; ++x) ink += (t::PixelAt(parent, x, y) & 0xFFFFFF) == 0;
  EXPECT_GT(ink, 10) << "the text";
  EXPECT_LT(ink, 300) << "not a black box";
  ctl::CtlColorBrush() = nullptr;
  DestroyWindow(parent);
}

TEST_F(Static, ImagesShowAtTheirNaturalSize) {
  HWND pic = Make(WC_STATICA, "", SS_BITMAP, 20, 20, 100, 100, 13);
  HDC screen = GetDC(nullptr);
  // The bitmap is made from the screen's DC because a new memory DC starts with a monochrome
  // bitmap, and one compatible with that would lose the red.
  HBITMAP bmp = CreateCompatibleBitmap(screen, 8, 6);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, 8, 6};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(mem, &all, red);
  // The bitmap has to be out of the memory DC before the control uses it, since a bitmap can be
  // selected into only one DC at a time.
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);

  // The result is the previous image, which is none here.
  EXPECT_EQ(SendMessageA(pic, STM_SETIMAGE, kStaticImageBitmap, reinterpret_cast<LPARAM>(bmp)), 0);
  EXPECT_EQ(SendMessageA(pic, STM_GETIMAGE, kStaticImageBitmap, 0), reinterpret_cast<LRESULT>(bmp));
  RECT r;
  GetClientRect(pic, &r);
  // The control was made 100 by 100 and must shrink to the bitmap's 8 by 6.
  EXPECT_EQ(r.right, 8);
  EXPECT_EQ(r.bottom, 6);
  t::RunUntilIdle();
  EXPECT_EQ(Pixel(20, 20) & 0xFFFFFF, 0xFF0000u);
  // The picture covers x 20 to 27 and y 20 to 25. This is its last pixel, and x 28 is the first
  // one outside.
  EXPECT_EQ(Pixel(27, 25) & 0xFFFFFF, 0xFF0000u);
  EXPECT_NE(Pixel(28, 20) & 0xFFFFFF, 0xFF0000u);
  // Replacing the image hands back the previous one (the caller owns it).
  EXPECT_EQ(SendMessageA(pic, STM_SETIMAGE, kStaticImageBitmap, 0), reinterpret_cast<LRESULT>(bmp));
  DestroyWindow(top);
  DeleteObject(bmp);
  DeleteObject(red);
}

// ---- edits ----------------------------------------------------------------------

struct EditProbe {
  HWND h;
  // Copies at most 255 bytes and the terminator, so longer texts would come back cut.
  std::string Text() const {
    char buf[256];
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
  }
  std::pair<DWORD, DWORD> Sel() const {
    DWORD a = 0, b = 0;
    // The bounds are read through the two pointers because the message's return value has only 16
    // bits for each. Positions are byte offsets, not character counts.
    SendMessageA(h, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }
};

// Counts from the last time the log was cleared, not from the last call, so successive checks in
// one test see a running total.
int Changes(int id) {
  int n = 0;
  for (const Heard& h : Log())
    if (h.msg == WM_COMMAND && h.id == id && h.code == EN_CHANGE) ++n;
  return n;
}

TEST_F(Edit, TypingEditsWholeDoubleByteCharacters) {
  EditProbe e{Make(WC_EDITA, "", ES_AUTOHSCROLL, 10, 10, 200, 22, 21)};
  SetFocus(e.h);
  Settle();
  Type("中a文");
  EXPECT_EQ(e.Text(), "中a文");
  EXPECT_EQ(Changes(21), 3) << "one change per character, not per byte";
  // Two bytes, one byte and two bytes put the caret at offset 5.
  EXPECT_EQ(e.Sel(), (std::pair<DWORD, DWORD>{5, 5}));

  Press(VK_LEFT);
  EXPECT_EQ(e.Sel(), (std::pair<DWORD, DWORD>{3, 3})) << "left steps over both bytes";
  // Shift is held across the arrow key so that the selection grows from 3 back to 2. It must be
  // released before typing goes on.
  t::KeyDown(VK_SHIFT);
  Press(VK_LEFT);
  t::KeyUp(VK_SHIFT);
  EXPECT_EQ(e.Sel(), (std::pair<DWORD, DWORD>{2, 3}));
  // With a selection, backspace removes just the selected "a" and leaves the caret at 2, between
  // the two characters. The next backspace therefore takes the first one whole.
  Type("\b");
  EXPECT_EQ(e.Text(), "中文");
  Type("\b");
  EXPECT_EQ(e.Text(), "文") << "backspace removes the whole character";
  Press(VK_DELETE);
  EXPECT_EQ(e.Text(), "");
}

TEST_F(Edit, ALeadByteWithoutItsTrailIsDropped) {
  EditProbe e{Make(WC_EDITA, "", 0, 10, 10, 200, 22, 22)};
  SetFocus(e.h);
  Settle();
  Type(std::string("\xD6", 1));
  EXPECT_EQ(e.Text(), "") << "a lead byte alone waits";
  // The digit is 0x31, below the range of trail bytes, so it cannot complete the character and is
  // entered by itself.
  Type("1");
  EXPECT_EQ(e.Text(), "1") << "a byte that cannot trail drops the waiting lead";
  Type(std::string("\xD6", 1));
  SetFocus(top);
  SetFocus(e.h);
  // Had the lead survived the change of focus, this byte would have completed it as a character.
  // Instead it starts a new wait, which the "2" then ends.
  Type(std::string("\xD0", 1));
  Type("2");
  EXPECT_EQ(e.Text(), "12") << "losing the focus forgets the lead";
}

TEST_F(Edit, TheLimitRefusesWhatDoesNotFit) {
  EditProbe e{Make(WC_EDITA, "", 0, 10, 10, 200, 22, 23)};
  SendMessageA(e.h, EM_LIMITTEXT, 4, 0);
  EXPECT_EQ(SendMessageA(e.h, EM_GETLIMITTEXT, 0, 0), 4);
  SetFocus(e.h);
  Settle();
  // The limit counts bytes: three are in, and the last character needs two more, making 5 against
  // a limit of 4. It is refused whole, with one EN_MAXTEXT rather than one for each byte.
  Type("abc中");
  EXPECT_EQ(e.Text(), "abc") << "a two-byte character never goes in half";
  auto maxText = std::count(Log().begin(), Log().end(), Heard{WM_COMMAND, 23, EN_MAXTEXT});
  EXPECT_EQ(maxText, 1);
  // EM_REPLACESEL cuts at a character boundary; WM_SETTEXT is not limited.
  SendMessageA(e.h, EM_SETSEL, 0, -1);
  // Everything is selected, so the old text leaves room for all 4 bytes. The new text has 5, and
  // cutting at 4 would split the last character, so 3 go in.
  SendMessageA(e.h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("a中文"));
  EXPECT_EQ(e.Text(), "a中");
  SetWindowTextA(e.h, "longer than four");
  EXPECT_EQ(e.Text(), "longer than four");
  SendMessageA(e.h, EM_LIMITTEXT, 0, 0);
  EXPECT_GT(SendMessageA(e.h, EM_GETLIMITTEXT, 0, 0), 0x10000) << "0 lifts the limit";
}

TEST_F(Edit, SelectionMessages) {
  EditProbe e{Make(WC_EDITA, "中文abc", 0, 10, 10, 200, 22, 24)};
  Settle();
  struct Case {
    int start, end;
    DWORD a, b;
  };
  // The text is 7 bytes long with characters starting at 0, 2, 4, 5 and 6. For {1, 3} both ends
  // fall inside a character and move back, to 0 and 2.
  const Case cases[] = {
      {0, -1, 0, 7},  // all
      {1, 3, 0, 2},   // inside a character: back to its start
      {5, 2, 2, 5},   // reported low to high
      {9, 20, 7, 7},  // clamped to the text
  };
  for (const Case& c : cases) {
    SendMessageA(e.h, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
    EXPECT_EQ(e.Sel(), (std::pair<DWORD, DWORD>{c.a, c.b})) << c.start << "," << c.end;
  }
  SendMessageA(e.h, EM_SETSEL, 2, 4);
  SendMessageA(e.h, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(e.Sel(), (std::pair<DWORD, DWORD>{4, 4})) << "-1 drops the selection at the caret";
  // The return value packs the start into the low word and the end into the high word.
  EXPECT_EQ(SendMessageA(e.h, EM_GETSEL, 0, 0), MAKELONG(4, 4));
  SendMessageA(e.h, EM_SETSEL, 0, 2);
  SendMessageA(e.h, WM_CLEAR, 0, 0);
  EXPECT_EQ(e.Text(), "文abc");
}

TEST_F(Edit, ReadOnlyRefusesTypingButNotTheProgram) {
  EditProbe e{Make(WC_EDITA, "abc", 0, 10, 10, 200, 22, 25)};
  EXPECT_TRUE(SendMessageA(e.h, EM_SETREADONLY, TRUE, 0));
  EXPECT_TRUE(GetWindowLongPtrA(e.h, GWL_STYLE) & ES_READONLY);
  SetFocus(e.h);
  Settle();
  Type("x\b");
  Press(VK_DELETE);
  EXPECT_EQ(e.Text(), "abc");
  EXPECT_EQ(Changes(25), 0);
  // The caret goes to the end so that the replacement, with nothing selected, appends the "d".
  SendMessageA(e.h, EM_SETSEL, 3, 3);
  SendMessageA(e.h, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("d"));
  EXPECT_EQ(e.Text(), "abcd");
  EXPECT_EQ(Changes(25), 1);
  SetWindowTextA(e.h, "new");
  EXPECT_EQ(Changes(25), 2) << "setting the text is a change too";
  EXPECT_EQ(e.Sel(), (std::pair<DWORD, DWORD>{0, 0}));
}

TEST_F(Edit, AClickPutsTheCaretBetweenCharacters) {
  EditProbe e{Make(WC_EDITA, "", 0, 10, 10, 300, 22, 26)};
  HFONT f = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
  SendMessageA(e.h, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
  SetWindowTextA(e.h, "中文中文");  // 12 pixels a character
  Settle();
  // The text starts 2 pixels inside the edit, so this is x 40, 4 pixels into the third character.
  // That is nearer its left edge, and the caret goes to byte 4.
  Click(10 + 2 + 12 * 2 + 4, 20);  // a third into the third character
  EXPECT_EQ(GetFocus(), e.h);
  EXPECT_EQ(e.Sel(), (std::pair<DWORD, DWORD>{4, 4}));
  // This is x 45, 9 pixels into the same 12-pixel character and nearer its right edge, so the
  // caret goes after it, to byte 6.
  Click(10 + 2 + 12 * 3 - 3, 20);
  EXPECT_EQ(e.Sel().first, 6u);
  // The edit still uses the font, so the windows are destroyed before it is deleted.
  DestroyWindow(top);
  DeleteObject(f);
}

}  // namespace

namespace {

using Edit2 = ctl::Fixture;

// The chat input reads at most 61 bytes of its line: a character is never cut in half.
TEST_F(Edit2, AShortBufferNeverEndsInHalfACharacter) {
  std::string line;
  for (int i = 0; i < 31; ++i) line += "中";
  HWND e = Make(WC_EDITA, line.c_str(), 0, 10, 10, 200, 22, 27);
  char buf[62];
  // The line has 62 bytes and the buffer holds 61 and a terminator. Byte 61 would be the first
  // half of the last character, so the copy stops at 60.
  EXPECT_EQ(GetWindowTextA(e, buf, sizeof buf), 60);
  EXPECT_EQ(std::string(buf), line.substr(0, 60));
  SetWindowTextA(e, ("a" + line).c_str());
  // One single-byte letter in front shifts the boundaries: 1 and 30 times 2 make 61, so the buffer
  // now fills exactly with whole characters.
  EXPECT_EQ(GetWindowTextA(e, buf, sizeof buf), 61);
}

}  // namespace
