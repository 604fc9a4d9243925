// The image button and the link label: colour arithmetic, style bits, the
// hover and leave sequence, double clicks, pixels of the button's states,
// the link's highlight, capture and cursor.
#include <gtest/gtest.h>

#include <vector>

#include "client/ui/hyper_link.h"
#include "client/ui/image_button.h"
#include "platform/gdi/testing.h"
#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
#include "tests/client/ui/ui_test_util.h"
#include "tests/common/shots.h"

namespace client_test {
namespace {

// Drives the image button and the link label through live windows and synthetic input. The fixture
// stops the clock, opens a plain popup and parks the pointer away from it; a test then subclasses
// a child control, moves or clicks the mouse and pumps the queue. Results are read from three
// places: the commands the parent recorded, the control's own getters, and the pixels of the
// parent window. Pumping has to come between an input and its check, because hovering, leaving and
// painting are finished by messages. The colour table and the greyscale copy need no control
// window and call the class directly.
constexpr int kButtonId = 1813;
constexpr int kLinkId = 1017;

// The parent: counts its controls' commands.
class Parent : public CWnd {
 public:
  std::vector<int> commands;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // Only the low word, the control id, is kept. The notification code in the high word is
    // dropped, so whatever a control reports through WM_COMMAND adds one entry.
    commands.push_back(LOWORD(wParam));
    return CWnd::OnCommand(wParam, lParam);
  }
};

class CountingButton : public CImageButton {
 public:
  int paints = 0;
  // Counts real draws rather than requests: several invalidations that are merged into one paint
  // count as one.
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override {
    ++paints;
    CImageButton::DrawItem(lpDIS);
  }
};

class CountingLink : public CHyperLink {
 public:
  int captureLosses = 0;

 protected:
  // This map is searched before that of CHyperLink, and the base is not called, so the message
  // ends here.
  afx_msg LRESULT OnCaptureChanged(WPARAM, LPARAM) {
    ++captureLosses;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CountingLink, CHyperLink)
  ON_MESSAGE(WM_CAPTURECHANGED, OnCaptureChanged)
END_MESSAGE_MAP()

// Dispatches as the program's loop does: pre-translation first.
void Pump(HWND top) {
  MSG m;
  // The bound of 10000 keeps a control that goes on posting messages from hanging the test.
  for (int i = 0; i < 10000 && ::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (m.message == WM_QUIT) break;
    // A message taken by pre-translation must not be dispatched as well, or it would be handled
    // twice.
    if (CWnd::WalkPreTranslateTree(top, &m)) continue;
    ::TranslateMessage(&m);
    ::DispatchMessageA(&m);
  }
  platform::testing::RunUntilIdle();
}

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a manual clock two clicks in a row carry the same time, and delays run out only when a
    // test moves the time on.
    platform::clock::SetManual(300000);
    LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, nullptr, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    // A popup without border or caption has its client area at the window's corner, so client (0,
    // 0) is screen (100, 100). Screen() depends on this position.
    ASSERT_TRUE(parent_.CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
    // Parks the pointer outside the parent, so no control is hovered at its creation and the first
    // MoveTo onto it is a real entry.
    platform::testing::MouseMove(0, 0);
    Pump(parent_.m_hWnd);
  }
  void TearDown() override {
    parent_.DestroyWindow();
    platform::testing::RunUntilIdle();
    // The glyph mode and the clock are global to the process, so both are put back for the tests
    // that follow.
    platform::testing::UseBoxGlyphs(false);
    platform::clock::SetReal();
  }
  // A "Button" of the given style at (20, 20) 60 x 40, subclassed by `button`.
  void MakeButton(CImageButton& button, DWORD style, const char* caption = "") {
    // The system control is created first and attached afterwards, so the button has to take its
    // type from the style of an existing window. For a child window the menu argument carries the
    // control id.
    HWND h = ::CreateWindowExA(0, "Button", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 20, 20, 60, 40,
                               parent_.m_hWnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(kButtonId)), nullptr,
                               nullptr);
    // The ASSERT macros need a function that returns void, so this helper returns nothing and
    // fills in the caller's object.
    ASSERT_TRUE(button.SubclassWindow(h));
    Pump(parent_.m_hWnd);
  }
  // Screen point of a parent client point.
  static POINT Screen(int x, int y) { return POINT{100 + x, 100 + y}; }
  // Takes parent client coordinates: (40, 30) becomes screen (140, 130), which lies inside the
  // button made by MakeButton, spanning 20 to 80 by 20 to 60.
  void MoveTo(int x, int y) {
    POINT p = Screen(x, y);
    platform::testing::MouseMove(p.x, p.y);
    Pump(parent_.m_hWnd);
  }
  void ClickAt(int x, int y) {
    POINT p = Screen(x, y);
    platform::testing::Click(p.x, p.y);
    Pump(parent_.m_hWnd);
  }
  // The value has red in the high byte, as 0xRRGGBB, the reverse of a COLORREF. Expected colours
  // therefore go through SurfaceColor or are written as literals in this order.
  uint32_t Px(int x, int y) { return platform::testing::PixelAt(parent_.m_hWnd, x, y); }

  Parent parent_;
};

TEST(ImageButtonColors, SetAndOffsetTable) {
  // The shade is cut until no channel leaves 0 to 255, and the same cut shade is added to all
  // three, which keeps their differences. With 250 in each channel a shade of 10 shrinks to 5 and
  // gives 255. A shade beyond 255 either way is refused with 5 and the colour stays.
  struct Case {
    BYTE index;
    COLORREF start;
    short shade;
    DWORD result;
    COLORREF after;
  } cases[] = {
      {0, RGB(255, 255, 255), -255, 0, RGB(0, 0, 0)},
      {2, RGB(200, 100, 50), 100, 0, RGB(255, 155, 105)},   // the smallest allowance, 55, for all three
      {2, RGB(200, 100, 50), -100, 0, RGB(150, 50, 0)},     // the allowance closest to zero, -50
      {3, RGB(250, 250, 250), 10, 0, RGB(255, 255, 255)},
      {4, RGB(10, 20, 30), 0, 0, RGB(10, 20, 30)},
      {5, RGB(0, 0, 0), 255, 0, RGB(255, 255, 255)},
      {1, RGB(1, 2, 3), 256, 5, RGB(1, 2, 3)},              // shade out of range
      {1, RGB(1, 2, 3), -256, 5, RGB(1, 2, 3)},
  };
  for (const auto& c : cases) {
    // Makes one number per row: index 2 with shade -100 is traced as 1900, with shade 100 as 2100.
    SCOPED_TRACE(static_cast<int>(c.index) * 1000 + c.shade);
    // A new button for each row, so no colour carries over. It has no window, which shows that
    // colours can be set and read before subclassing.
    CImageButton b;
    EXPECT_EQ(b.SetColor(c.index, c.start, FALSE), 0u);
    EXPECT_EQ(b.OffsetColor(c.index, c.shade, FALSE), c.result);
    EXPECT_EQ(b.GetColor(c.index), c.after);
  }
  CImageButton b;
  COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(b.GetColor(CImageButton::kBkOut), face);
  EXPECT_EQ(b.GetColor(CImageButton::kFgIn), ::GetSysColor(COLOR_BTNTEXT));
  // Indexes 0 to 5 are accepted in the table above; 6 is the first one refused, with 3 from both
  // setters.
  EXPECT_EQ(b.SetColor(6, RGB(1, 1, 1), FALSE), 3u);
  EXPECT_EQ(b.OffsetColor(6, 10, FALSE), 3u);
  EXPECT_EQ(b.SetPressedStyle(2, FALSE), 6u);
  EXPECT_EQ(b.SetPressedStyle(1, FALSE), 0u);
}

TEST_F(Controls, SubclassingAndSetStyleBits) {
  CImageButton def;
  MakeButton(def, BS_DEFPUSHBUTTON, "碰");
  EXPECT_TRUE(def.IsDefault());
  EXPECT_FALSE(def.IsCheckBox());
  // Subclassing replaces the type bits by BS_OWNERDRAW, so the style can no longer tell a default
  // button or a check box. IsDefault and IsCheckBox have to answer from what the button
  // remembered.
  EXPECT_EQ(def.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  EXPECT_TRUE(def.SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON);
  struct Step {
    WPARAM style;
    BOOL isDefault;
  } steps[] = {
      {BS_PUSHBUTTON, FALSE},
      {BS_DEFPUSHBUTTON, TRUE},
      {BS_AUTOCHECKBOX, TRUE},   // other types leave the default flag
      {0x14, TRUE},              // type 4: the flag stays; bits 0x04 and 0x10 are dropped
      {0x10, FALSE},             // type 0
      {BS_DEFPUSHBUTTON | 0x10, TRUE},
  };
  // The steps act on one button and build on each other: BS_AUTOCHECKBOX expects TRUE only because
  // the step before it set the flag. Reordering the rows changes the expected values.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.style);
    def.SendMessage(BM_SETSTYLE, s.style, FALSE);
    EXPECT_EQ(def.IsDefault(), s.isDefault);
    EXPECT_EQ(def.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW)) << "stays owner-drawn";
    LRESULT code = def.SendMessage(WM_GETDLGCODE);
    // The dialog manager reads these two flags to move the default button, so exactly one of them
    // has to be reported after each change.
    EXPECT_EQ((code & DLGC_DEFPUSHBUTTON) != 0, s.isDefault != FALSE);
    EXPECT_EQ((code & DLGC_UNDEFPUSHBUTTON) != 0, s.isDefault == FALSE);
  }
  def.DestroyWindow();

  CImageButton check;
  MakeButton(check, BS_AUTOCHECKBOX, "吃");
  EXPECT_TRUE(check.IsCheckBox());
  EXPECT_FALSE(check.IsDefault());
  struct CheckStep {
    WPARAM value;
    LRESULT got;
  } checks[] = {{BST_CHECKED, 1}, {BST_UNCHECKED, 0}, {BST_INDETERMINATE, 1}, {7, 0}};
  // The state is only 0 or 1: BST_INDETERMINATE reads back as 1, and the unknown value 7 as 0.
  for (const auto& c : checks) {
    check.SendMessage(BM_SETCHECK, c.value);
    EXPECT_EQ(check.SendMessage(BM_GETCHECK), c.got) << c.value;
  }
  // The direct call treats values differently from BM_SETCHECK: 5 counts as checked. The last step
  // left the state at 0, so the 1 read next comes from this call.
  EXPECT_EQ(check.SetCheck(5, FALSE), 0u);
  EXPECT_EQ(check.GetCheck(), 1);
}

TEST_F(Controls, HoverRepaintsOnceAndLeavingCancelsOnce) {
  CountingButton b;
  MakeButton(b, BS_PUSHBUTTON, "胡");
  // Creation has already painted the button, so the count starts again here.
  b.paints = 0;
  MoveTo(40, 30);
  EXPECT_TRUE(b.IsHovered());
  EXPECT_EQ(b.paints, 1);
  MoveTo(45, 35);
  MoveTo(50, 40);
  EXPECT_EQ(b.paints, 1) << "already hovered";
  MoveTo(150, 150);  // off the button: its leave tracking ends the hover
  EXPECT_FALSE(b.IsHovered());
  EXPECT_EQ(b.paints, 2);
  // A second move outside must not cancel again, or the button would repaint for nothing.
  MoveTo(160, 150);
  EXPECT_EQ(b.paints, 2);
  // Coming back hovers again, and a hidden button loses it too.
  MoveTo(40, 30);
  EXPECT_EQ(b.paints, 3);
  // The pointer is still over the button, so this ends the hover without any leave message.
  b.SendMessage(WM_CANCELMODE);
  Pump(parent_.m_hWnd);
  EXPECT_FALSE(b.IsHovered());
}

// The tip shows under the pointer; moving onto it leaves the button once.
TEST_F(Controls, MovingOntoTheTooltipCancelsTheHoverOnce) {
  CountingButton b;
  MakeButton(b, BS_PUSHBUTTON, "碰");
  b.SetTooltipText("碰牌");
  MoveTo(40, 30);
  // Gives the tip time to appear; the ASSERT below stops the test if it has not, since its
  // rectangle would mean nothing.
  platform::testing::RunFor(600);
  Pump(parent_.m_hWnd);
  HWND tip = b.GetToolTip().m_hWnd;
  ASSERT_TRUE(::IsWindowVisible(tip));
  EXPECT_TRUE(b.IsHovered());
  b.paints = 0;
  RECT tr;
  ::GetWindowRect(tip, &tr);
  // GetWindowRect gives screen coordinates, so the move is made directly; MoveTo would add the
  // parent's 100 once more.
  platform::testing::MouseMove((tr.left + tr.right) / 2, (tr.top + tr.bottom) / 2);
  Pump(parent_.m_hWnd);
  platform::testing::RunFor(200);
  Pump(parent_.m_hWnd);
  EXPECT_FALSE(b.IsHovered());
  EXPECT_EQ(b.paints, 1);
  // Leaving the tip for the bare parent must not cancel a hover that is already over.
  MoveTo(200, 150);
  EXPECT_EQ(b.paints, 1);
}

TEST_F(Controls, DoubleClickIsTwoPresses) {
  CImageButton push;
  MakeButton(push, BS_PUSHBUTTON, "过");
  ClickAt(40, 30);
  ClickAt(40, 30);  // the same moment and place: a double click
  // The system turns the second press into a double-click message; the button must still treat it
  // as a press, or only one command would arrive.
  EXPECT_EQ(parent_.commands, (std::vector<int>{kButtonId, kButtonId}));
  EXPECT_EQ(::GetFocus(), push.m_hWnd) << "a click focuses the button";
  push.DestroyWindow();

  parent_.commands.clear();
  // Puts the next click well past the double-click time, so it is not paired with the clicks on
  // the first button.
  platform::clock::Advance(2000);
  CImageButton check;
  // Windows leaves the toggling of a plain BS_CHECKBOX to its parent. Here the parent only records
  // commands, so the changes come from the button.
  MakeButton(check, BS_CHECKBOX, "吃");
  ClickAt(40, 30);
  EXPECT_EQ(check.GetCheck(), 1);
  ClickAt(40, 30);
  EXPECT_EQ(check.GetCheck(), 0) << "each press toggles";
  EXPECT_EQ(parent_.commands.size(), 2u);
}

// The bounding box of the button's pixels that differ from `bk`.
CRect InkBox(HWND top, const RECT& r, uint32_t bk) {
  // Starts inside out, so the first differing pixel sets all four sides. Right and bottom are
  // exclusive: a lone pixel at (30, 25) gives (30, 25, 31, 26). Without any differing pixel the
  // box stays inside out.
  CRect box(r.right, r.bottom, r.left, r.top);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (platform::testing::PixelAt(top, x, y) != bk) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  return box;
}

TEST_F(Controls, PixelsOfTheFourStates) {
  const COLORREF rest = RGB(200, 0, 0), hover = RGB(0, 200, 0), focus = RGB(0, 0, 200);
  CImageButton b;
  // The empty caption leaves the icon as the only ink, so InkBox measures the icon alone.
  MakeButton(b, BS_PUSHBUTTON, "");
  b.SetColor(CImageButton::kBkOut, rest, FALSE);
  b.SetColor(CImageButton::kBkIn, hover, FALSE);
  b.SetColor(CImageButton::kBkFocus, focus, FALSE);
  // The stock icon is shared by the system and must not be destroyed, so the button receives a
  // copy.
  b.SetIcon(::CopyIcon(::LoadIconA(nullptr, IDI_QUESTION)), nullptr);
  Pump(parent_.m_hWnd);
  RECT r = shots::ControlOnTop(parent_.m_hWnd, b.m_hWnd);

  // At rest: the icon centred (32 x 32 in 60 x 40) on the rest colour.
  EXPECT_EQ(Px(r.left + 1, r.top + 1), SurfaceColor(rest));
  CRect atRest = InkBox(parent_.m_hWnd, r, SurfaceColor(rest));
  // Centring gives (60 - 32) / 2 = 14 and (40 - 32) / 2 = 4, hence 14 to 46 across and 4 to 36
  // down. The checks are bounds because transparent edges can make the visible ink smaller.
  EXPECT_GE(atRest.left, r.left + 14);
  EXPECT_LE(atRest.right, r.left + 46);
  EXPECT_GE(atRest.top, r.top + 4);
  EXPECT_LE(atRest.bottom, r.top + 36);

  MoveTo(30, 25);  // hovered
  EXPECT_EQ(Px(r.left + 1, r.top + 1), SurfaceColor(hover));
  EXPECT_EQ(InkBox(parent_.m_hWnd, r, SurfaceColor(hover)), atRest);

  // Sets the pressed look without a click, so no command is sent. The pointer is still on the
  // button, so the hover colour stays behind the icon.
  b.SendMessage(BM_SETSTATE, TRUE);  // pressed: the icon moves by the press offset
  Pump(parent_.m_hWnd);
  EXPECT_EQ(Px(r.left + 1, r.top + 1), SurfaceColor(hover));
  CRect pressed = InkBox(parent_.m_hWnd, r, SurfaceColor(hover));
  EXPECT_EQ(pressed.left, atRest.left + 1);
  EXPECT_EQ(pressed.top, atRest.top + 1);
  b.SendMessage(BM_SETSTATE, FALSE);
  // The pointer has to leave first, as the focus colour is checked for a button that is not
  // hovered.
  MoveTo(200, 150);

  b.SetFocus();  // focused, not hovered
  Pump(parent_.m_hWnd);
  EXPECT_EQ(Px(r.left + 1, r.top + 1), SurfaceColor(focus));

  b.EnableWindow(FALSE);  // disabled: the focus moves on, the icon is drawn grey and embossed
  Pump(parent_.m_hWnd);
  EXPECT_NE(::GetFocus(), b.m_hWnd);
  EXPECT_EQ(Px(r.left + 1, r.top + 1), SurfaceColor(rest));
  const uint32_t shadow = SurfaceColor(::GetSysColor(COLOR_BTNSHADOW));
  const uint32_t light = SurfaceColor(::GetSysColor(COLOR_BTNHIGHLIGHT));
  int shadowPixels = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      uint32_t p = Px(x, y);
      EXPECT_TRUE(p == SurfaceColor(rest) || p == shadow || p == light) << x << "," << y;
      shadowPixels += p == shadow;
    }
  // A face without any icon would pass the colour check in the loop; this count proves that the
  // embossed shape was drawn.
  EXPECT_GT(shadowPixels, 20);
}

TEST_F(Controls, GreyIconAtRestAndCaptionTextColours) {
  platform::testing::UseBoxGlyphs(true);
  CImageButton b;
  MakeButton(b, BS_PUSHBUTTON, "碰");
  // White in both states has equal channels, so the background adds nothing to the coloured pixels
  // counted below.
  b.SetColor(CImageButton::kBkOut, RGB(255, 255, 255), FALSE);
  b.SetColor(CImageButton::kBkIn, RGB(255, 255, 255), FALSE);
  b.SetColor(CImageButton::kFgOut, RGB(0, 0, 255), FALSE);
  b.SetColor(CImageButton::kFgIn, RGB(255, 0, 255), FALSE);
  HICON red = ::CopyIcon(::LoadIconA(nullptr, IDI_HAND));
  ASSERT_EQ(b.SetIcon(red, CImageButton::kGrayIcon), 0u);
  // Handle 1 holds the grey copy drawn at rest, while the coloured icon is drawn on hover.
  ASSERT_NE(b.GetIconHandle(1), nullptr);
  Pump(parent_.m_hWnd);
  RECT r = shots::ControlOnTop(parent_.m_hWnd, b.m_hWnd);
  auto count = [&](uint32_t colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += Px(x, y) == colour;
    return n;
  };
  // Counts coloured pixels, in spite of its name: those whose red and blue differ. White, black
  // and greys give no hit, while the caption's 0x0000FF does. Green is not compared.
  auto greyish = [&] {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        uint32_t p = Px(x, y);
        n += (p >> 16) != (p & 0xFF);
      }
    return n;
  };
  // At rest: the grey copy (every icon pixel has equal channels) and the caption in the rest colour.
  EXPECT_EQ(greyish(), count(0x0000FF)) << "only the caption is coloured";
  EXPECT_GT(count(0x0000FF), 0);
  MoveTo(40, 30);  // hovered: the coloured icon, the caption in the hover colour
  EXPECT_EQ(count(0x0000FF), 0);
  EXPECT_GT(count(0xFF00FF), 0);
  // The hover caption, 0xFF00FF, has equal red and blue and is not counted, so these pixels come
  // from the coloured icon.
  EXPECT_GT(greyish(), 0);
}

// Every pixel that is not pure black becomes its grey; the mask is kept.
TEST(ImageButtonIcons, GrayscaleCopy) {
  HDC screen = ::GetDC(nullptr);
  // Made from the screen's context, because a bitmap compatible with a new memory context would be
  // monochrome.
  HBITMAP colour = ::CreateCompatibleBitmap(screen, 4, 2);
  HBITMAP mask = ::CreateBitmap(4, 2, 1, 1, nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(mem, colour);
  const COLORREF in[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 0), RGB(10, 20, 30)};
  for (int x = 0; x < 4; ++x) {
    ::SetPixel(mem, x, 0, in[x]);
    ::SetPixel(mem, x, 1, in[x]);
  }
  ::SelectObject(mem, mask);
  // In an icon mask black is opaque and white transparent. CreateBitmap got no initial bits, so
  // every pixel is written.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) ::SetPixel(mem, x, y, RGB(0, 0, 0));
  ::SetPixel(mem, 3, 1, RGB(255, 255, 255));  // one transparent pixel
  ::SelectObject(mem, old);
  // Both bitmaps are out of the memory context by now, and the icon gets copies of them, which is
  // why the originals are deleted separately at the end.
  ICONINFO info{TRUE, 2, 1, mask, colour};
  HICON icon = ::CreateIconIndirect(&info);
  ASSERT_NE(icon, nullptr);
  HICON grey = CImageButton::CreateGrayscaleIcon(icon);
  ASSERT_NE(grey, nullptr);
  ICONINFO out = {};
  // GetIconInfo creates new bitmaps that belong to the caller, so these two are deleted as well.
  ASSERT_TRUE(::GetIconInfo(grey, &out));
  ::SelectObject(mem, out.hbmColor);
  // 0.299 R + 0.587 G + 0.114 B, truncated
  const COLORREF want[4] = {RGB(76, 76, 76), RGB(149, 149, 149), RGB(0, 0, 0), RGB(18, 18, 18)};
  // Pure green shows the truncation: 0.587 * 255 = 149.685 gives 149. For (10, 20, 30) the sum
  // 2.99 + 11.74 + 3.42 = 18.15 gives 18.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(::GetPixel(mem, x, 0), want[x]) << x;
  ::SelectObject(mem, out.hbmMask);
  EXPECT_EQ(::GetPixel(mem, 3, 1), RGB(255, 255, 255));
  EXPECT_EQ(::GetPixel(mem, 0, 0), RGB(0, 0, 0));
  ::SelectObject(mem, old);
  ::DeleteObject(out.hbmColor);
  ::DeleteObject(out.hbmMask);
  ::DestroyIcon(grey);
  ::DestroyIcon(icon);
  ::DeleteObject(colour);
  ::DeleteObject(mask);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);

  // From the program's icons, as the chat pane asks: the emoticon icon and a grey copy.
  CImageButton b;
  EXPECT_EQ(b.SetIcon(152, static_cast<UINT>(-2)), 0u);
  EXPECT_NE(b.GetIconHandle(0), nullptr);
  EXPECT_NE(b.GetIconHandle(1), nullptr);
  // The cast selects the overload that takes handles, not the one for resource ids. A null icon is
  // accepted and empties the slot.
  EXPECT_EQ(b.SetIcon(static_cast<HICON>(nullptr), nullptr), 0u);
  EXPECT_EQ(b.GetIconHandle(0), nullptr);
}

TEST_F(Controls, TooltipHoldsOneTool) {
  CImageButton b;
  MakeButton(b, BS_PUSHBUTTON, "豆");
  b.SetTooltipText(nullptr);
  EXPECT_EQ(b.GetToolTip().GetToolCount(), 0) << "no text, no tool";
  b.SetTooltipText("杠牌");
  // A second text replaces the first on the same tool, so the count stays at 1.
  b.SetTooltipText("再杠");
  EXPECT_EQ(b.GetToolTip().GetToolCount(), 1);
}

TEST_F(Controls, LinkHighlightsWithTheMouseCapturedInBetween) {
  platform::testing::UseBoxGlyphs(true);
  HWND h = ::CreateWindowExA(0, "Static", "同意", WS_CHILD | WS_VISIBLE, 20, 20, 60, 20, parent_.m_hWnd,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(kLinkId)), nullptr, nullptr);
  CountingLink link;
  ASSERT_TRUE(link.SubclassWindow(h));
  // Only the third colour differs, so red pixels can come from nothing but the highlight.
  link.SetColours(RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 0, 0));
  Pump(parent_.m_hWnd);
  // The window was created without SS_NOTIFY, so subclassing added it. Without this style a static
  // control lets the mouse through and reports no clicks to its parent.
  EXPECT_TRUE(link.GetStyle() & SS_NOTIFY);
  // With no address set, the caption serves as the URL.
  EXPECT_EQ(link.GetURL(), CString("同意"));
  RECT r = shots::ControlOnTop(parent_.m_hWnd, h);
  auto inked = [&](uint32_t colour) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (Px(x, y) == colour) return true;
    return false;
  };
  EXPECT_TRUE(inked(0x000000));
  EXPECT_FALSE(inked(0xFF0000));

  MoveTo(30, 25);
  EXPECT_TRUE(link.IsOver());
  EXPECT_EQ(::GetCapture(), h);
  EXPECT_TRUE(inked(0xFF0000));
  EXPECT_FALSE(inked(0x000000));
  MoveTo(40, 28);
  EXPECT_EQ(::GetCapture(), h);
  // The point is outside the label, which sees this move only because it holds the capture. It
  // then drops the highlight and releases the capture, once.
  MoveTo(200, 150);  // the capture brings the move outside
  EXPECT_FALSE(link.IsOver());
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(link.captureLosses, 1);
  EXPECT_TRUE(inked(0x000000));
  MoveTo(210, 150);
  EXPECT_EQ(link.captureLosses, 1);

  ClickAt(30, 25);
  EXPECT_EQ(parent_.commands, (std::vector<int>{kLinkId})) << "the click reaches the parent";
}

TEST_F(Controls, LinkCursor) {
  HWND h = ::CreateWindowExA(0, "Static", "拒绝", WS_CHILD | WS_VISIBLE, 20, 20, 60, 20, parent_.m_hWnd,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(kLinkId)), nullptr, nullptr);
  CHyperLink link;
  ASSERT_TRUE(link.SubclassWindow(h));
  ASSERT_NE(link.GetLinkCursor(), nullptr) << "the help program's hand";
  // The low word is the hit-test code and the high word the mouse message, as the system packs
  // them for WM_SETCURSOR.
  LPARAM hit = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
  // TRUE ends the system's search for a cursor. The arrow was set just before, so finding the hand
  // afterwards proves that the label changed it.
  EXPECT_TRUE(link.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(h), hit));
  EXPECT_EQ(::GetCursor(), link.GetLinkCursor());
  ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
  // The label's copy of the hand goes with it: it cannot be destroyed again.
  const HCURSOR copy = link.GetLinkCursor();
  link.SetLinkCursor(nullptr);
  EXPECT_FALSE(::DestroyCursor(copy));
  ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
  // Without a cursor of its own the label returns FALSE and leaves the arrow in place.
  EXPECT_FALSE(link.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(h), hit)) << "the window below decides";
  EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, IDC_ARROW));
}

}  // namespace
}  // namespace client_test
