// Buttons: push and default push buttons, check boxes, radio buttons, group
// boxes and owner-drawn buttons, pressed by a captured click released inside
// or by the space bar.
#include <algorithm>

#include "platform/user/controls/common.h"

namespace platform::controls {
namespace {

// Turns mouse, keyboard and BM_ messages into a check value, a pressed look and a BN_CLICKED
// notice. The input handlers in Handle note in press which device began a press, SetPushed draws
// the change, and a completed press ends in Clicked, which updates the automatic types before it
// notifies the parent. Paint and Redraw both go through Draw, which picks its routine from the
// type bits of the current window style, so a type changed by BM_SETSTYLE shows at the next
// drawing. Losing the capture or the focus ends a press without a click.
enum class Press { None, Mouse, Key };

// press and pushed are separate on purpose: during a mouse press pushed follows the pointer in and
// out of the client area while press stays Mouse, and BM_SETSTATE can set pushed with no press at
// all.
struct Button : ControlState {
  // Holds 0, 1 or 2 (unchecked, checked, indeterminate); the modulo step in Clicked relies on
  // these values.
  UINT check = BST_UNCHECKED;
  bool pushed = false;   // drawn pressed
  bool focused = false;
  Press press = Press::None;
  bool mouseInside = false;

  // The types are numbers, not flags: BS_AUTOCHECKBOX is 3, which also contains the bits of
  // BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2). Compare the result with ==, not with a bit test.
  static DWORD Type(HWND h) { return StyleOf(h) & BS_TYPEMASK; }
  static bool IsCheckType(DWORD t) {
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE || t == BS_RADIOBUTTON ||
           t == BS_AUTORADIOBUTTON;
  }
  static bool TakesClicks(DWORD t) { return t != BS_GROUPBOX; }

  UINT OwnerState(HWND h) const {
    UINT st = 0;
    if (pushed) st |= ODS_SELECTED;
    if (focused) st |= ODS_FOCUS;
    if (!IsWindowEnabled(h)) st |= ODS_DISABLED;
    if (check == BST_CHECKED) st |= ODS_CHECKED;
    return st;
  }

  // SendMessageA returns after the parent has handled WM_DRAWITEM, so the structure can live on
  // the stack and dc stays valid for the parent's drawing. With no parent nothing is drawn.
  void OwnerDraw(HWND h, HDC dc, UINT action) {
    HWND parent = GetParent(h);
    if (!parent) return;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(ControlId(h));
    dis.itemAction = action;
    dis.itemState = OwnerState(h);
    dis.hwndItem = h;
    dis.hDC = dc;
    GetClientRect(h, &dis.rcItem);
    SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
  }

  // Enabled text takes the colour the caller left in dc. Disabled text is drawn twice, a light
  // copy one pixel right and down and then the grey one over it, which looks engraved; the grey
  // stays set in dc afterwards.
  void DrawCaption(HWND h, HDC dc, RECT r, UINT format) {
    std::string text = TextOf(h);
    if (text.empty()) return;
    int oldMode = SetBkMode(dc, TRANSPARENT);
    if (!IsWindowEnabled(h)) {
      RECT e = r;
      OffsetRect(&e, 1, 1);
      SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
      DrawTextA(dc, text.c_str(), -1, &e, format);
      SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    DrawTextA(dc, text.c_str(), -1, &r, format);
    SetBkMode(dc, oldMode);
  }

  static UINT TextFormat(DWORD style, UINT horizontalDefault) {
    UINT f = DT_SINGLELINE | DT_VCENTER;
    // Replaces both flags, since DT_VCENTER works just with DT_SINGLELINE; wrapped text starts at
    // the top of its rectangle.
    if (style & BS_MULTILINE) f = DT_WORDBREAK;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so this mask gives four cases. With neither bit
    // set the caller's default holds: centred for push buttons, left for check boxes and radio
    // buttons.
    switch (style & BS_CENTER) {
      case BS_LEFT: f |= DT_LEFT; break;
      case BS_RIGHT: f |= DT_RIGHT; break;
      case BS_CENTER: f |= DT_CENTER; break;
      default: f |= horizontalDefault; break;
    }
    return f;
  }

  void DrawPush(HWND h, HDC dc, const RECT& client, bool isDefault) {
    HBRUSH face = AskColors(h, dc, WM_CTLCOLORBTN, COLOR_BTNFACE, COLOR_BTNTEXT);
    (void)face;  // push buttons keep the system face; the parent picks the text colour
    FillColor(dc, client, GetSysColor(COLOR_BTNFACE));
    RECT r = client;
    // The dark outline uses up one pixel on each side, so the raised frame moves inwards to stay
    // visible within it.
    if (isDefault || focused) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
      InflateRect(&r, -1, -1);
    }
    DrawButtonFrame(dc, r, pushed);
    RECT text = client;
    InflateRect(&text, -4, -2);
    // The caption moves with the pressed frame, one pixel right and down.
    if (pushed) OffsetRect(&text, 1, 1);
    DrawCaption(h, dc, text, TextFormat(StyleOf(h), DT_CENTER));
    if (focused) {
      RECT f = client;
      InflateRect(&f, -4, -4);
      DottedFrame(dc, f, GetSysColor(COLOR_BTNTEXT));
    }
  }

  void DrawCheck(HWND h, HDC dc, const RECT& client, bool radio) {
    HBRUSH bk = AskColors(h, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE, COLOR_BTNTEXT);
    FillRect(dc, &client, bk);
    const int box = 13;
    // Centres the 13 pixel box in the height: a client 20 high gives (20 - 13) / 2 = 3 pixels
    // above it.
    int top = client.top + (client.bottom - client.top - box) / 2;
    bool leftText = (StyleOf(h) & BS_LEFTTEXT) != 0;
    int left = leftText ? client.right - box : client.left;
    RECT b{left, top, left + box, top + box};
    COLORREF ink = GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    if (radio) {
      HBRUSH fill = CreateSolidBrush(GetSysColor(pushed ? COLOR_BTNFACE : COLOR_WINDOW));
      HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
      HGDIOBJ ob = SelectObject(dc, fill), op = SelectObject(dc, pen);
      Ellipse(dc, b.left, b.top, b.right, b.bottom);
      // The old brush and pen go back first, because an object must not be deleted while it is
      // selected into a device context.
      SelectObject(dc, ob);
      SelectObject(dc, op);
      DeleteObject(fill);
      DeleteObject(pen);
      if (check == BST_CHECKED) {
        // Four pixels off each side of 13 leave a 5 by 5 dot.
        RECT dot{b.left + 4, b.top + 4, b.right - 4, b.bottom - 4};
        FillColor(dc, dot, ink);
      }
    } else {
      FillColor(dc, b, GetSysColor(pushed ? COLOR_BTNFACE : COLOR_WINDOW));
      FrameRect(dc, &b, GetSysColorBrush(COLOR_BTNSHADOW));
      if (check == BST_CHECKED || check == BST_INDETERMINATE) {
        // A tick: two strokes three pixels thick.
        COLORREF c = check == BST_INDETERMINATE ? GetSysColor(COLOR_GRAYTEXT) : ink;
        for (int t = 0; t < 3; ++t) {
          // The short stroke runs from (3,5) down to (5,7) inside the box, the long one from there
          // up to (9,3). The outer loop repeats both one pixel lower each time, so the lowest
          // pixel is at row 9.
          for (int i = 0; i < 3; ++i) SetPixel(dc, b.left + 3 + i, b.top + 5 + i + t, c);
          for (int i = 0; i < 5; ++i) SetPixel(dc, b.left + 5 + i, b.top + 7 - i + t, c);
        }
      }
    }
    // The caption gives up 17 pixels on the box's side: 13 for the box and 4 for the gap.
    RECT text = client;
    if (leftText)
      text.right -= box + 4;
    else
      text.left += box + 4;
    const UINT format = TextFormat(StyleOf(h), DT_LEFT);
    // SetTextColor returns the previous colour, so setting 0 and putting the result back reads it.
    // This has to come before DrawCaption, which leaves grey in dc for a disabled button.
    const COLORREF textInk = SetTextColor(dc, 0);  // the colour the parent chose
    SetTextColor(dc, textInk);
    DrawCaption(h, dc, text, format);
    if (focused) {
      // Around the caption itself, one pixel out, not across the empty rest of the line.
      const std::string caption = TextOf(h);
      if (caption.empty()) return;
      RECT f = CaptionBox(dc, caption, text, format);
      InflateRect(&f, 1, 1);
      // Growing by one pixel can pass the client edge, as with left-hand text on a full line; the
      // cut keeps the dots inside.
      IntersectRect(&f, &f, &client);
      DottedFrame(dc, f, textInk);
    }
  }

  // Where DrawCaption puts `text` inside `r` with `format`.
  static RECT CaptionBox(HDC dc, const std::string& text, const RECT& r, UINT format) {
    // DT_CALCRECT measures without drawing. It adjusts the right edge for a single line and the
    // bottom for wrapped text, so the rectangle starts with the full width and no height.
    RECT m{r.left, r.top, r.right, r.top};
    DrawTextA(dc, text.c_str(), -1, &m, format | DT_CALCRECT);
    // A single line can measure wider than the space it is drawn in, so the width is capped. Text
    // 40 wide, right-aligned in 17 to 117, gives a box from 77 to 117.
    const int width = std::min<int>(m.right - m.left, r.right - r.left);
    const int height = m.bottom - m.top;
    RECT box;
    if (format & DT_CENTER)
      box.left = r.left + (r.right - r.left - width) / 2;
    else if (format & DT_RIGHT)
      box.left = r.right - width;
    else
      box.left = r.left;
    box.right = box.left + width;
    box.top = (format & DT_SINGLELINE) && (format & DT_VCENTER) ? r.top + (r.bottom - r.top - height) / 2 : r.top;
    box.bottom = box.top + height;
    return box;
  }

  // Every other pixel of the rectangle's edge, as a keyboard focus shows on that system.
  static void DottedFrame(HDC dc, const RECT& r, COLORREF ink) {
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    auto dot = [&](int x, int y) {
      // Testing the sum of x and y keeps the alternation going round the corners.
      if (((x + y) & 1) == 0) SetPixel(dc, x, y, ink);
    };
    for (int x = r.left; x < r.right; ++x) {
      dot(x, r.top);
      dot(x, r.bottom - 1);
    }
    // Starts and ends one row in, as the loop above has already dealt with the corners.
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
      dot(r.left, y);
      dot(r.right - 1, y);
    }
  }

  void DrawGroup(HWND h, HDC dc, const RECT& client) {
    HBRUSH bk = AskColors(h, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE, COLOR_BTNTEXT);
    std::string text = TextOf(h);
    int lh = LineHeight(dc);
    RECT frame = client;
    // Half a line down, the etched line runs through the middle of the caption: a line height of
    // 16 moves it by 8.
    frame.top += lh / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      RECT t{client.left + 8, client.top, client.left + 8 + TextWidth(dc, text) + 4, client.top + lh};
      // Wipes the etched line behind the caption, so it must follow DrawEdge. The 4 extra pixels
      // leave 2 on either side of the text.
      FillRect(dc, &t, bk);
      t.left += 2;
      DrawCaption(h, dc, t, DT_LEFT | DT_SINGLELINE);
    }
  }

  void Paint(HWND h, HDC dc) override { Draw(h, dc, ODA_DRAWENTIRE); }

  void Draw(HWND h, HDC dc, UINT action) {
    RECT client;
    GetClientRect(h, &client);
    FontScope fs(dc, font);
    switch (Type(h)) {
      case BS_OWNERDRAW: OwnerDraw(h, dc, action); break;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE: DrawCheck(h, dc, client, false); break;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON: DrawCheck(h, dc, client, true); break;
      case BS_GROUPBOX: DrawGroup(h, dc, client); break;
      case BS_DEFPUSHBUTTON: DrawPush(h, dc, client, true); break;
      default: DrawPush(h, dc, client, false); break;
    }
  }

  // A change of look is drawn at once, as the owner of an owner-drawn button expects.
  void Redraw(HWND h, UINT action) {
    // A hidden button keeps its changed state and shows it when it is next painted.
    if (!IsWindowVisible(h)) return;
    HDC dc = GetDC(h);
    if (!dc) return;
    Draw(h, dc, action);
    ReleaseDC(h, dc);
  }

  void SetPushed(HWND h, bool on) {
    // Mouse moves call this repeatedly with the same value; the test keeps them from redrawing the
    // button.
    if (pushed == on) return;
    pushed = on;
    Redraw(h, ODA_SELECT);
  }

  // The new check value is stored and drawn before the parent is told, so a parent that asks
  // BM_GETCHECK in its BN_CLICKED handler gets the new one. The non-automatic types just notify
  // and leave the value to the parent.
  void Clicked(HWND h) {
    DWORD t = Type(h);
    if (t == BS_AUTOCHECKBOX) {
      check = check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      Redraw(h, ODA_DRAWENTIRE);
    } else if (t == BS_AUTO3STATE) {
      // Steps 0, 1, 2 and back to 0.
      check = (check + 1) % 3;
      Redraw(h, ODA_DRAWENTIRE);
    } else if (t == BS_AUTORADIOBUTTON && check != BST_CHECKED) {
      check = BST_CHECKED;
      Redraw(h, ODA_DRAWENTIRE);
    }
    NotifyCommand(h, BN_CLICKED);
  }

  LRESULT Handle(HWND h, UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_SETTEXT:
      case WM_ENABLE: return DefaultAndRedraw(h, m, w, l);
      case WM_GETDLGCODE:
        switch (Type(h)) {
          case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
          case BS_PUSHBUTTON:
          case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
          case BS_RADIOBUTTON:
          case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
          case BS_GROUPBOX: return DLGC_STATIC;
          default: return DLGC_BUTTON;
        }
      // A type without a check mark reports unchecked, though BM_SETCHECK stores a value for it;
      // an owner-drawn button passes that value on as ODS_CHECKED.
      case BM_GETCHECK: return IsCheckType(Type(h)) ? check : BST_UNCHECKED;
      case BM_SETCHECK: {
        UINT v = static_cast<UINT>(w);
        DWORD t = Type(h);
        // Indeterminate sent to a two-state type counts as checked, so 2 becomes 1; a value above
        // 2, such as 7, becomes 0 on the next line.
        if (v == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) v = BST_CHECKED;
        if (v > BST_INDETERMINATE) v = BST_UNCHECKED;
        if (v != check) {
          check = v;
          if (IsCheckType(t) || t == BS_OWNERDRAW) Redraw(h, ODA_DRAWENTIRE);
        }
        return 0;
      }
      // The parts use separate bits: checked (1), pushed (4) and focused (8) give 13.
      case BM_GETSTATE: return check | (pushed ? UINT{BST_PUSHED} : 0u) | (focused ? UINT{BST_FOCUS} : 0u);
      case BM_SETSTATE: SetPushed(h, w != 0); return 0;
      case BM_SETSTYLE: {
        DWORD style = StyleOf(h);
        // Takes just the type bits from w and keeps the rest of the style, so flags such as
        // BS_NOTIFY cannot be changed this way.
        DWORD nw = (style & ~BS_TYPEMASK) | (static_cast<DWORD>(w) & BS_TYPEMASK);
        SetWindowLongPtrA(h, GWL_STYLE, static_cast<LONG_PTR>(static_cast<LONG>(nw)));
        if (l) InvalidateRect(h, nullptr, TRUE);
        return 0;
      }
      case BM_CLICK:
        // Goes straight to Clicked, with no pressed look and no change of focus or capture.
        if (IsWindowEnabled(h) && TakesClicks(Type(h))) Clicked(h);
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        // A double click is a second press.
        if (!TakesClicks(Type(h))) return 0;
        if (GetFocus() != h) SetFocus(h);
        // The capture brings later moves and the release here even when the pointer has left the
        // window.
        SetCapture(h);
        press = Press::Mouse;
        mouseInside = true;
        SetPushed(h, true);
        return 0;
      case WM_MOUSEMOVE:
        if (press == Press::Mouse && GetCapture() == h) {
          // Dragging out shows the button raised but keeps the press, so dragging back in presses
          // it again.
          mouseInside = InClient(h, l);
          SetPushed(h, mouseInside);
        }
        return 0;
      case WM_LBUTTONUP:
        if (press == Press::Mouse) {
          bool inside = InClient(h, l);
          // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler
          // would otherwise treat this release as a cancelled press. Clicked comes last, as the
          // parent may run long code in it, and by then the button is up again.
          press = Press::None;
          ReleaseCapture();
          SetPushed(h, false);
          if (inside) Clicked(h);
        }
        return 0;
      case WM_CAPTURECHANGED:
        // l names the window that gains the capture. The press is dropped without a click.
        if (press == Press::Mouse && reinterpret_cast<HWND>(l) != h) {
          press = Press::None;
          SetPushed(h, false);
        }
        return 0;
      case WM_KEYDOWN:
        // Requiring Press::None ignores the repeats of a held key, and a space typed during a
        // mouse press.
        if (w == VK_SPACE && press == Press::None && TakesClicks(Type(h))) {
          press = Press::Key;
          SetPushed(h, true);
          return 0;
        }
        return DefWindowProcA(h, m, w, l);
      case WM_KEYUP:
        // The click needs the key to have gone down here too: a space pressed in another window
        // and released here does nothing.
        if (w == VK_SPACE && press == Press::Key) {
          press = Press::None;
          SetPushed(h, false);
          Clicked(h);
          return 0;
        }
        return DefWindowProcA(h, m, w, l);
      case WM_SETFOCUS:
        focused = true;
        Redraw(h, ODA_FOCUS);
        if (StyleOf(h) & BS_NOTIFY) NotifyCommand(h, BN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        focused = false;
        // A held space ends here, so its later release does not click.
        if (press == Press::Key) press = Press::None;
        if (press == Press::Mouse && GetCapture() == h) {
          press = Press::None;
          ReleaseCapture();
        }
        // Set directly and not through SetPushed, so that the one Redraw below shows both the lost
        // focus and the raised look.
        pushed = false;
        Redraw(h, ODA_FOCUS);
        if (StyleOf(h) & BS_NOTIFY) NotifyCommand(h, BN_KILLFOCUS);
        return 0;
      case WM_CANCELMODE:
        if (press != Press::None) {
          // For a mouse press the WM_CAPTURECHANGED sent from this call already clears press and
          // pushed; the two lines after it then change nothing and serve presses made by key.
          if (GetCapture() == h) ReleaseCapture();
          press = Press::None;
          SetPushed(h, false);
        }
        return 0;
      default: return Default(h, m, w, l);
    }
  }
};

}  // namespace

LRESULT CALLBACK ButtonWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<Button>(h, m, w, l); }

// Names the same type that TakesClicks refuses; keep the two in step.
bool ButtonPassesMouse(DWORD style) { return (style & BS_TYPEMASK) == BS_GROUPBOX; }

}  // namespace platform::controls
