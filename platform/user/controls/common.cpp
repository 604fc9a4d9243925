/*
 * Runs a control's messages against a heap-allocated state object and gives the controls their
 * common ground: default message answers, notifications and colour requests to the parent, GBK
 * stepping and drawing helpers. RunControl creates the state at WM_NCCREATE, hands messages to its
 * Handle, and frees it once the window is gone and no call is still inside it. Handle passes what
 * it does not treat itself to Default, which paints through the state's own Paint.
 * AddStandardClasses ties this together: it reserves the extra window bytes in which StateOf finds
 * the state.
 */
#include "platform/user/controls/common.h"

#include <algorithm>
#include <vector>

#include "platform/kernel/gbk.h"
#include "platform/user/internal.h"
#include "platform/user/richedit.h"

namespace platform::controls {

ImageHooks DefaultImageHooks();  // image_hooks.cpp

namespace {
// Built on the first call, so the hooks are ready whichever caller comes first; SetImageHooks then
// overwrites this one copy as a whole.
ImageHooks& Hooks() {
  static ImageHooks h = DefaultImageHooks();
  return h;
}
}  // namespace

void SetImageHooks(const ImageHooks& hooks) { Hooks() = hooks; }
const ImageHooks& GetImageHooks() { return Hooks(); }

ControlState* StateOf(HWND h) { return reinterpret_cast<ControlState*>(GetWindowLongPtrA(h, 0)); }

// Before WM_NCCREATE and after WM_NCDESTROY the slot is empty, and messages go straight to
// DefWindowProcA. In between, depth counts the Handle calls running on this state, nested ones
// included.
LRESULT RunControl(ControlState* (*make)(), HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    if (!StateOf(h)) SetWindowLongPtrA(h, 0, reinterpret_cast<LONG_PTR>(make()));
  }
  ControlState* s = StateOf(h);
  if (!s) return DefWindowProcA(h, m, w, l);
  s->depth++;
  LRESULT r = s->Handle(h, m, w, l);
  s->depth--;
  if (m == WM_NCDESTROY) {
    SetWindowLongPtrA(h, 0, 0);
    s->dead = true;
  }
  // The outermost call deletes. If a parent destroys the control while answering its notification,
  // the nested WM_NCDESTROY brings depth from 2 back to 1 and only marks the state dead; the
  // interrupted handler finishes on live memory, depth reaches 0 and the state goes.
  if (s->dead && s->depth == 0) delete s;
  return r;
}

LRESULT ControlState::PaintMessage(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) Paint(h, dc);
  EndPaint(h, &ps);
  return 0;
}

LRESULT ControlState::Default(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_PAINT: return PaintMessage(h);
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      font = reinterpret_cast<HFONT>(w);
      if (l) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font);
    default: return DefWindowProcA(h, m, w, l);
  }
}

LRESULT ControlState::DefaultAndRedraw(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT r = DefWindowProcA(h, m, w, l);
  InvalidateRect(h, nullptr, TRUE);
  return r;
}

int ControlState::FontHeight(HWND h) const {
  int lh = Measure(h, [](HDC dc) { return LineHeight(dc); });
  // LineHeight never returns less than 1, so 0 can only be Measure's empty result when there was
  // no DC.
  return lh > 0 ? lh : 16;
}

bool InClient(HWND h, LPARAM l) {
  RECT c;
  GetClientRect(h, &c);
  POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  return PtInRect(&c, p) != FALSE;
}

int ControlId(HWND h) { return static_cast<int>(GetWindowLongPtrA(h, GWLP_ID)); }
DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)); }

void NotifyCommand(HWND h, UINT code) {
  HWND parent = GetParent(h);
  if (!parent) return;
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ControlId(h)), static_cast<WORD>(code)),
               reinterpret_cast<LPARAM>(h));
}

LRESULT NotifyParent(HWND h, NMHDR* hdr, UINT code) {
  HWND parent = GetParent(h);
  hdr->hwndFrom = h;
  hdr->idFrom = static_cast<UINT_PTR>(ControlId(h));
  hdr->code = code;
  // Without a parent the answer is 0, which callers such as the header's ChangeWidth read as
  // consent.
  if (!parent) return 0;
  return SendMessageA(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

HBRUSH AskColors(HWND h, HDC dc, UINT msg, int defaultBk, int defaultText) {
  SetTextColor(dc, GetSysColor(defaultText));
  SetBkColor(dc, GetSysColor(defaultBk));
  SetBkMode(dc, OPAQUE);
  HWND parent = GetParent(h);
  HBRUSH b = nullptr;
  if (parent) b = reinterpret_cast<HBRUSH>(SendMessageA(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  return b ? b : GetSysColorBrush(defaultBk);
}

std::string TextOf(HWND h) {
  int n = GetWindowTextLengthA(h);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowTextA(h, s.data(), n + 1);
  // The length is only used to size the buffer; the count really copied decides the result, which
  // also drops the spare zero byte.
  s.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return s;
}

int TextWidth(HDC dc, std::string_view s) {
  if (s.empty()) return 0;
  SIZE sz{};
  GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &sz);
  return sz.cx;
}

int LineHeight(HDC dc) {
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  return tm.tmHeight > 0 ? tm.tmHeight : 12;
}

bool IsTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

size_t CharLen(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  if (IsGbkLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) return 2;
  return 1;
}

size_t FloorBoundary(std::string_view s, size_t i) { return platform::GbkPrefixLength(s, i); }

// Walks from the start because a byte alone does not tell its role: a trail byte may look like a
// letter or a lead byte. With one ASCII letter and one two-byte character, i = 3 gives 1, i = 1
// gives 0, and i = 0 stays 0.
size_t PrevBoundary(std::string_view s, size_t i) {
  size_t p = 0, prev = 0;
  while (p < s.size() && p < i) {
    prev = p;
    p += CharLen(s, p);
  }
  return prev;
}

size_t NextBoundary(std::string_view s, size_t i) {
  size_t p = FloorBoundary(s, i);
  // The step is at least 1 and is capped at the size, so at the end of the text the result is the
  // size itself.
  return std::min(s.size(), p + std::max<size_t>(1, CharLen(s, p)));
}

size_t CopyOut(std::string_view s, char* out, size_t room) {
  if (!out || room == 0) return 0;
  // One byte is kept for the zero. Two double-byte characters into room 4 leave 3 usable bytes,
  // which are cut back to 2.
  size_t n = FloorBoundary(s, std::min(s.size(), room - 1));
  std::copy_n(s.data(), n, out);
  out[n] = '\0';
  return n;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size();) {
    // Stepping by a's characters is enough: everything before i has already matched, so b has its
    // character boundaries in the same places.
    size_t n = CharLen(a, i);
    if (n == 2) {
      if (a.compare(i, 2, b, i, 2) != 0) return false;
    } else if (fold(a[i]) != fold(b[i])) {
      return false;
    }
    i += n;
  }
  return true;
}

void FillColor(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void DrawButtonFrame(HDC dc, RECT r, bool pressed) {
  if (pressed) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
    InflateRect(&r, -1, -1);
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    return;
  }
  DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

}  // namespace platform::controls

namespace platform::user {

// The controls' classes exist from the first use of the window layer, so a
// window created by class name (dialog templates, MFC wrappers) finds them.
void AddStandardClasses(State& s) {
  using namespace platform::controls;
  struct Def {
    const char* name;
    WNDPROC proc;
    UINT style;
    LPCSTR cursor;
    bool focusOnClick;
  };
  const Def defs[] = {
      {WC_BUTTONA, ButtonWndProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW, true},
      {WC_STATICA, StaticWndProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW, false},
      {WC_EDITA, EditWndProc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM, true},
      {WC_COMBOBOXA, ComboWndProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW, true},
      {kComboListClass, ComboListWndProc, CS_SAVEBITS, IDC_ARROW, false},
      {WC_LISTVIEWA, ListViewWndProc, CS_DBLCLKS, IDC_ARROW, true},
      {WC_HEADERA, HeaderWndProc, CS_DBLCLKS, IDC_ARROW, false},
      {TOOLTIPS_CLASSA, TooltipWndProc, CS_SAVEBITS, IDC_ARROW, false},
      {RICHEDIT_CLASSA, RichEditWndProc, CS_DBLCLKS, IDC_IBEAM, true},
      {RICHEDIT_CLASS10A, RichEditWndProc, CS_DBLCLKS, IDC_IBEAM, true},
  };
  for (const Def& d : defs) {
    auto c = std::make_shared<WindowClass>();
    c->name = d.name;
    c->atom = s.nextAtom++;
    c->style = d.style | CS_GLOBALCLASS;
    c->proc = d.proc;
    // Room for the state pointer at offset 0, which StateOf and RunControl read and write.
    c->wndExtra = sizeof(void*);
    c->cursor = LoadCursorA(nullptr, d.cursor);
    c->focusOnClick = d.focusOnClick;
    if (d.proc == ButtonWndProc) c->passesMouse = ButtonPassesMouse;
    s.classes.push_back(c);
  }
}

}  // namespace platform::user
