// Single-line edits: GBK text edited a whole character at a time (a lead
// byte typed waits for its trail byte), a selection, a byte limit, read-only
// mode, and EN_UPDATE/EN_CHANGE after every change of the text.
#include <algorithm>

#include "platform/kernel/gbk.h"
#include "platform/user/controls/common.h"
#include "platform/user/input.h"

namespace platform::controls {
namespace {

constexpr int kMargin = 2;
constexpr size_t kDefaultLimit = 30000;
// The limit that EM_LIMITTEXT with 0 selects.
constexpr size_t kNoLimit = 0x7FFFFFFE;

// Cut, copy and paste stay within the process: there is no system clipboard.
std::string& Clipboard() {
  // One string shared by all edits, so text cut in one can be pasted into another.
  static std::string c;
  return c;
}

// The text lives here and is mirrored to the window text by Changed. anchor and caret are byte
// offsets that must stay on character boundaries; the selection is the bytes between them, and
// there is none when they are equal. anchor stays put while a selection is extended, caret moves.
// scroll is the number of pixels hidden at the left.
struct Edit : ControlState {
  std::string text;
  size_t anchor = 0, caret = 0;
  // Counted in bytes, so a GBK character uses up two.
  size_t limit = kDefaultLimit;
  int scroll = 0;
  bool focused = false;
  bool modified = false;
  bool dragging = false;
  // Until WM_CREATE has run, a WM_SETTEXT changes the text without notifying the parent.
  bool created = false;
  unsigned char lead = 0;  // a typed lead byte waiting for its trail byte
  HWND combo{};            // the combo box this is the edit line of

  size_t SelMin() const { return std::min(anchor, caret); }
  size_t SelMax() const { return std::max(anchor, caret); }
  static bool ReadOnly(HWND h) { return (StyleOf(h) & ES_READONLY) != 0; }

  int WidthTo(HWND h, size_t pos) {
    return Measure(h, [&](HDC dc) { return TextWidth(dc, std::string_view(text).substr(0, pos)); });
  }

  // The character boundary nearest to client x.
  size_t PosAt(HWND h, int x) {
    // Measures the text up to each boundary and keeps the closest. The comparison is strict, so a
    // tie goes to the earlier one: with characters 10 pixels wide and no scroll, x = 7 gives
    // target 5 and stays at 0, while x = 9 gives target 7 and picks the boundary after the first
    // character.
    return Measure(h, [&](HDC dc) {
      int target = x - kMargin + scroll;
      size_t best = 0;
      int bestDist = std::abs(target);
      for (size_t p = 0; p < text.size();) {
        p += CharLen(text, p);
        int d = std::abs(TextWidth(dc, std::string_view(text).substr(0, p)) - target);
        if (d < bestDist) {
          bestDist = d;
          best = p;
        }
      }
      return best;
    });
  }

  void KeepCaretVisible(HWND h) {
    RECT c;
    GetClientRect(h, &c);
    int avail = std::max(1, static_cast<int>(c.right) - 2 * kMargin);
    int cx = WidthTo(h, caret);
    int total = WidthTo(h, text.size());
    // A caret past the right edge is brought in with a quarter of the width to spare. With avail
    // 100 and the caret at 130, scroll becomes 55, so typing on does not scroll at each character.
    if (cx - scroll > avail) scroll = cx - avail + avail / 4;
    if (cx < scroll) scroll = std::max(0, cx - avail / 4);
    // Takes back scroll that would leave empty space after the text, keeping one pixel for the
    // caret at the end. If the text in the example above ends at 130, 55 is reduced to 31; a text
    // that fits returns to 0.
    if (total - scroll < avail) scroll = std::max(0, total - avail + 1);
    if (scroll > cx) scroll = cx;
  }

  void Refresh(HWND h) {
    KeepCaretVisible(h);
    InvalidateRect(h, nullptr, TRUE);
  }

  // The text changed: mirror it as the window text, then tell the parent.
  void Changed(HWND h, bool notify = true) {
    modified = true;
    // Calls DefWindowProcA directly, since a WM_SETTEXT sent to the window would come back through
    // Handle and reset caret and scroll. The mirror is updated before the parent hears of the
    // change.
    DefWindowProcA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (notify) NotifyCommand(h, EN_UPDATE);
    Refresh(h);
    if (notify) NotifyCommand(h, EN_CHANGE);
  }

  // Replaces the selection with s, cut to the limit at a character boundary
  // (`whole`: refused unless all of s fits). False when nothing was inserted.
  bool Replace(HWND h, std::string s, bool whole) {
    size_t a = SelMin(), b = SelMax();
    // Room is what the limit leaves once the selection is gone: limit 10, 8 bytes of text and 3
    // selected give 5. The comparison comes first because the text may already exceed a limit
    // lowered later, and the unsigned subtraction would wrap.
    size_t room = limit > text.size() - (b - a) ? limit - (text.size() - (b - a)) : 0;
    if (s.size() > room) {
      NotifyCommand(h, EN_MAXTEXT);
      if (whole) return false;
      // Cutting at a boundary keeps half a character out of the text: three double-byte characters
      // into room 5 become 4 bytes.
      s.resize(FloorBoundary(s, room));
    }
    // Nothing to insert and nothing selected means no change and no notifications. An empty s with
    // a selection goes on and deletes it, which is how the delete, cut and clear paths use this
    // method.
    if (s.empty() && a == b) return false;
    text.replace(a, b - a, s);
    caret = anchor = a + s.size();
    Changed(h);
    return true;
  }

  // pos must already be a character boundary; it is not checked here. Without extend the anchor
  // follows and any selection is dropped.
  void MoveCaret(HWND h, size_t pos, bool extend) {
    caret = pos;
    if (!extend) anchor = pos;
    Refresh(h);
  }

  // Grows from pos in both directions until a blank or an end of the text. In "ab cd", position 4
  // selects 3 to 5, and so does position 5 at the very end. On a blank it only places the caret.
  void SelectWordAt(HWND h, size_t pos) {
    auto blank = [&](size_t i) { return text[i] == ' ' || text[i] == '\t'; };
    size_t a = FloorBoundary(text, pos), b = a;
    if (a < text.size() && blank(a)) return MoveCaret(h, a, false);
    while (a > 0 && !blank(PrevBoundary(text, a))) a = PrevBoundary(text, a);
    while (b < text.size() && !blank(b)) b = NextBoundary(text, b);
    anchor = a;
    caret = b;
    Refresh(h);
  }

  void TypeByte(HWND h, unsigned char c) {
    DWORD style = StyleOf(h);
    // A pending lead byte is settled before the style filters, because its trail byte may be an
    // ASCII letter that ES_UPPERCASE or ES_LOWERCASE would change into another character. If c
    // cannot be a trail byte, the lead is dropped and c is treated as a character of its own.
    if (lead) {
      unsigned char l = lead;
      lead = 0;
      if (IsTrailByte(c)) {
        Replace(h, std::string{static_cast<char>(l), static_cast<char>(c)}, true);
        return;
      }
    }
    if (IsGbkLead(c)) {
      lead = c;
      return;
    }
    if ((style & ES_NUMBER) && (c < '0' || c > '9')) return;
    if ((style & ES_UPPERCASE) && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if ((style & ES_LOWERCASE) && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    Replace(h, std::string(1, static_cast<char>(c)), true);
  }

  void OnChar(HWND h, unsigned char c) {
    switch (c) {
      case 0x03: Clipboard() = text.substr(SelMin(), SelMax() - SelMin()); return;  // Ctrl+C
      case 0x16: if (!ReadOnly(h)) Replace(h, Clipboard(), false); return;  // Ctrl+V
      // A read-only edit still copies the selection but keeps its text.
      case 0x18:  // Ctrl+X
        Clipboard() = text.substr(SelMin(), SelMax() - SelMin());
        if (!ReadOnly(h)) Replace(h, "", false);
        return;
      case 0x08:
        // Otherwise the next byte typed would be joined to a lead byte from before the deletion.
        lead = 0;
        if (ReadOnly(h)) return;
        if (anchor == caret) {
          if (caret == 0) return;
          // With no selection, the character before the caret is selected first, so both bytes of
          // a GBK character go together. VK_DELETE does the same with the character after it.
          anchor = PrevBoundary(text, caret);
        }
        Replace(h, "", false);
        return;
      default: break;
    }
    // Trail bytes start at 0x40 and leave out 0x7F, so this filter never swallows the second half
    // of a character.
    if (c < 0x20 || c == 0x7F || ReadOnly(h)) return;
    TypeByte(h, c);
  }

  // True means the key is used up, even when nothing changed, as for VK_DELETE in a read-only
  // edit; on false the caller passes it to DefWindowProcA.
  bool OnKeyDown(HWND h, WPARAM vk) {
    bool shift = platform::input::IsKeyDownAsSeen(VK_SHIFT);
    switch (vk) {
      case VK_LEFT:
        // Without shift, an arrow key first collapses the selection to its edge on that side and
        // does not step further.
        if (!shift && anchor != caret) return MoveCaret(h, SelMin(), false), true;
        MoveCaret(h, PrevBoundary(text, caret), shift);
        return true;
      case VK_RIGHT:
        if (!shift && anchor != caret) return MoveCaret(h, SelMax(), false), true;
        MoveCaret(h, caret < text.size() ? NextBoundary(text, caret) : caret, shift);
        return true;
      case VK_HOME: MoveCaret(h, 0, shift); return true;
      case VK_END: MoveCaret(h, text.size(), shift); return true;
      case VK_DELETE:
        if (ReadOnly(h)) return true;
        if (anchor == caret) {
          if (caret >= text.size()) return true;
          anchor = NextBoundary(text, caret);
        }
        Replace(h, "", false);
        return true;
      default: return false;
    }
  }

  void Paint(HWND h, HDC dc) override {
    RECT client;
    GetClientRect(h, &client);
    FontScope fs(dc, font);
    bool grey = ReadOnly(h) || !IsWindowEnabled(h);
    HBRUSH bk = grey ? AskColors(h, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE, COLOR_WINDOWTEXT)
                     : AskColors(h, dc, WM_CTLCOLOREDIT, COLOR_WINDOW, COLOR_WINDOWTEXT);
    FillRect(dc, &client, bk);
    // Set after AskColors, so a disabled edit is grey whatever text colour the parent chose.
    if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    int lh = LineHeight(dc);
    int y = std::max(0, static_cast<int>(client.bottom - lh) / 2);
    int x0 = kMargin - scroll;
    std::string_view t(text);
    bool showSel = (focused || (StyleOf(h) & ES_NOHIDESEL)) && anchor != caret;
    // The text is drawn in three runs: before, inside and after the selection. With no selection
    // to show, both ends are the text's end, so the first run draws everything and the others are
    // empty.
    size_t a = showSel ? SelMin() : t.size(), b = showSel ? SelMax() : t.size();
    int oldMode = SetBkMode(dc, TRANSPARENT);
    auto run = [&](size_t from, size_t to) {
      int x = x0 + TextWidth(dc, t.substr(0, from));
      if (to > from) TextOutA(dc, x, y, t.data() + from, static_cast<int>(to - from));
    };
    run(0, a);
    if (b > a) {
      int xa = x0 + TextWidth(dc, t.substr(0, a)), xb = x0 + TextWidth(dc, t.substr(0, b));
      FillColor(dc, RECT{xa, y, xb, y + lh}, GetSysColor(COLOR_HIGHLIGHT));
      COLORREF old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      run(a, b);
      SetTextColor(dc, old);
    }
    run(b, t.size());
    SetBkMode(dc, oldMode);
    if (focused && !ReadOnly(h)) {
      int cx = x0 + TextWidth(dc, t.substr(0, caret));
      // SetTextColor returns the previous colour, so setting and restoring it reads the colour in
      // force, possibly the parent's, for the one-pixel caret.
      COLORREF tc = SetTextColor(dc, 0);
      SetTextColor(dc, tc);
      HBRUSH ink = CreateSolidBrush(tc);
      RECT cr{cx, y, cx + 1, y + lh};
      FillRect(dc, &cr, ink);
      DeleteObject(ink);
    }
  }

  LRESULT Handle(HWND h, UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
        // Assigned directly, not through Changed, so the initial text sends no notification and
        // does not count as a modification.
        text = cs && cs->lpszName ? cs->lpszName : "";
        created = true;
        return 0;
      }
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        // Another font changes the widths, so the scroll is worked out again, which the shared
        // Default would not do.
        if (l) Refresh(h);
        return 0;
      case WM_SETTEXT:
        text = l ? reinterpret_cast<const char*>(l) : "";
        anchor = caret = 0;
        scroll = 0;
        lead = 0;
        Changed(h, created);
        // Changed has just set the flag; text put in by the program clears it again.
        modified = false;
        return TRUE;
      case WM_GETTEXT: return static_cast<LRESULT>(CopyOut(text, reinterpret_cast<char*>(l), static_cast<size_t>(w)));
      case WM_GETTEXTLENGTH: return static_cast<LRESULT>(text.size());
      case WM_SIZE: KeepCaretVisible(h); return 0;
      case WM_ENABLE: return DefaultAndRedraw(h, m, w, l);
      case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      case EM_GETSEL: {
        DWORD a = static_cast<DWORD>(SelMin()), b = static_cast<DWORD>(SelMax());
        if (w) *reinterpret_cast<DWORD*>(w) = a;
        if (l) *reinterpret_cast<DWORD*>(l) = b;
        // The return value has 16 bits for each end, so larger offsets show as 65535; the two
        // pointers receive them in full.
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min<DWORD>(a, 0xFFFF)),
                                             static_cast<WORD>(std::min<DWORD>(b, 0xFFFF))));
      }
      case EM_SETSEL: {
        int s = static_cast<int>(w), e = static_cast<int>(l);
        if (s < 0) {
          anchor = caret;
        } else {
          // A negative end means the end of the text, so 0 and -1 select everything. Other values
          // are capped at the size and moved back to a boundary: in a letter followed by a
          // two-byte character, 2 becomes 1.
          auto clamp = [&](int v) { return FloorBoundary(text, v < 0 ? text.size() : std::min<size_t>(v, text.size())); };
          anchor = clamp(s);
          caret = clamp(e);
        }
        Refresh(h);
        return 0;
      }
      // Read-only is not checked here, so a program can still insert text into an edit the user
      // cannot change.
      case EM_REPLACESEL: Replace(h, l ? reinterpret_cast<const char*>(l) : "", false); return 0;
      // A lower limit does not shorten text already there; it only bounds later insertions through
      // Replace.
      case EM_LIMITTEXT: limit = w ? static_cast<size_t>(w) : kNoLimit; return 0;
      case EM_GETLIMITTEXT: return static_cast<LRESULT>(limit);
      case EM_SETREADONLY: {
        DWORD st = StyleOf(h);
        st = w ? (st | ES_READONLY) : (st & ~static_cast<DWORD>(ES_READONLY));
        SetWindowLongPtrA(h, GWL_STYLE, static_cast<LONG_PTR>(static_cast<LONG>(st)));
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      case EM_GETLINECOUNT: return 1;
      case EM_GETMODIFY: return modified;
      case EM_SETMODIFY: modified = w != 0; return 0;
      case EM_SCROLLCARET: Refresh(h); return TRUE;
      case WM_CLEAR:
        if (!ReadOnly(h)) Replace(h, "", false);
        return 0;
      case WM_CUT: OnChar(h, 0x18); return 0;
      case WM_COPY: OnChar(h, 0x03); return 0;
      case WM_PASTE: OnChar(h, 0x16); return 0;
      case WM_CHAR: OnChar(h, static_cast<unsigned char>(w)); return 0;
      case kMsgEditSetCombo: combo = reinterpret_cast<HWND>(l); return 0;
      case WM_KEYDOWN:
        // The combo sees the key first, and one it uses does not also move the caret.
        if (combo && SendMessageA(combo, kMsgComboEditKey, w, 0)) return 0;
        if (OnKeyDown(h, w)) return 0;
        return DefWindowProcA(h, m, w, l);
      case WM_SETFOCUS:
        focused = true;
        InvalidateRect(h, nullptr, TRUE);
        NotifyCommand(h, EN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        focused = false;
        lead = 0;
        InvalidateRect(h, nullptr, TRUE);
        NotifyCommand(h, EN_KILLFOCUS);
        return 0;
      case WM_LBUTTONDOWN: {
        if (GetFocus() != h) SetFocus(h);
        size_t p = PosAt(h, GET_X_LPARAM(l));
        MoveCaret(h, p, (w & MK_SHIFT) != 0);
        dragging = true;
        // Capture keeps the mouse moves coming when the drag leaves the window, so the selection
        // can go on growing.
        SetCapture(h);
        return 0;
      }
      case WM_LBUTTONDBLCLK: SelectWordAt(h, PosAt(h, GET_X_LPARAM(l))); return 0;
      case WM_MOUSEMOVE:
        if (dragging && GetCapture() == h) MoveCaret(h, PosAt(h, GET_X_LPARAM(l)), true);
        return 0;
      case WM_LBUTTONUP:
        if (dragging) {
          dragging = false;
          if (GetCapture() == h) ReleaseCapture();
        }
        return 0;
      case WM_CAPTURECHANGED: dragging = false; return 0;
      default: return Default(h, m, w, l);
    }
  }
};

}  // namespace

LRESULT CALLBACK EditWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<Edit>(h, m, w, l); }

}  // namespace platform::controls
