// Statics: text, an icon or a bitmap at its natural size, frames and
// rectangles; with SS_NOTIFY a press inside sends STN_CLICKED.
#include "platform/user/controls/common.h"

namespace platform::controls {
namespace {

// Holds at most one image: setting an icon or a bitmap through Handle clears the other, then
// FitToImage resizes the window and a repaint is asked for. Paint deals with frames, rectangles
// and owner-drawn statics first and draws text only when neither handle is set. The handles are
// borrowed; nothing here deletes them.
struct Static : ControlState {
  HICON icon{};
  HBITMAP bitmap{};

  SIZE ImageSize() const {
    SIZE s{0, 0};
    // The bitmap is asked first, the same order as in DrawImage. A failed GetObjectA, a missing
    // hook or no image leaves 0 by 0, which FitToImage takes as nothing to fit.
    if (bitmap) {
      BITMAP bm{};
      if (GetObjectA(bitmap, sizeof bm, &bm)) s = SIZE{bm.bmWidth, bm.bmHeight};
    } else if (icon && GetImageHooks().iconSize) {
      GetImageHooks().iconSize(icon, &s);
    }
    return s;
  }

  // Images show at their natural size: the control takes it unless it centres the image.
  void FitToImage(HWND h) {
    if (StyleOf(h) & SS_CENTERIMAGE) return;
    SIZE s = ImageSize();
    // SWP_NOMOVE makes the two position zeros count for nothing, so the top left corner stays put.
    if (s.cx > 0 && s.cy > 0) SetWindowPos(h, nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void DrawImage(HWND h, HDC dc, const RECT& client) {
    SIZE s = ImageSize();
    int x = 0, y = 0;
    if (StyleOf(h) & SS_CENTERIMAGE) {
      // A client width of 100 and an image 32 wide give x = 34; an image 120 wide gives -10, so it
      // is cut evenly on both sides.
      x = (client.right - s.cx) / 2;
      y = (client.bottom - s.cy) / 2;
    }
    if (bitmap) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, bitmap);
      // SelectObject gives null when the bitmap cannot go into this DC, for instance while another
      // DC holds it; then nothing is drawn. Otherwise the old bitmap goes back before DeleteDC, so
      // that ours is not left selected.
      if (old) {
        BitBlt(dc, x, y, s.cx, s.cy, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
      }
      DeleteDC(mem);
    } else if (icon && GetImageHooks().drawIcon) {
      GetImageHooks().drawIcon(dc, x, y, icon);
    }
  }

  void Paint(HWND h, HDC dc) override {
    RECT client;
    GetClientRect(h, &client);
    DWORD style = StyleOf(h);
    // The type is a number in the low bits, not a set of flags, so it is compared whole, while
    // SS_CENTERIMAGE and SS_NOPREFIX are tested as bits.
    DWORD type = style & SS_TYPEMASK;
    FontScope fs(dc, font);
    switch (type) {
      case SS_BLACKRECT: FillColor(dc, client, GetSysColor(COLOR_3DDKSHADOW)); return;
      case SS_GRAYRECT: FillColor(dc, client, GetSysColor(COLOR_BTNSHADOW)); return;
      case SS_WHITERECT: FillColor(dc, client, GetSysColor(COLOR_BTNHIGHLIGHT)); return;
      case SS_BLACKFRAME: FrameRect(dc, &client, GetSysColorBrush(COLOR_3DDKSHADOW)); return;
      case SS_GRAYFRAME: FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW)); return;
      case SS_WHITEFRAME: FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); return;
      case SS_ETCHEDHORZ: DrawEdge(dc, &client, EDGE_ETCHED, BF_TOP); return;
      case SS_ETCHEDVERT: DrawEdge(dc, &client, EDGE_ETCHED, BF_LEFT); return;
      case SS_ETCHEDFRAME: DrawEdge(dc, &client, EDGE_ETCHED, BF_RECT); return;
      case SS_OWNERDRAW: {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(ControlId(h));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = IsWindowEnabled(h) ? 0u : UINT{ODS_DISABLED};
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = client;
        // SendMessageA returns only after the parent has handled the message, so the structure may
        // live on the stack.
        if (HWND p = GetParent(h)) SendMessageA(p, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
      }
      default: break;
    }
    HBRUSH bk = AskColors(h, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE, COLOR_WINDOWTEXT);
    FillRect(dc, &client, bk);  // the hollow brush leaves what lies below
    if (icon || bitmap) {
      DrawImage(h, dc, client);
      return;
    }
    std::string text = TextOf(h);
    if (text.empty()) return;
    UINT f = DT_WORDBREAK;
    if (type == SS_CENTER) f |= DT_CENTER;
    if (type == SS_RIGHT) f |= DT_RIGHT;
    // This assigns rather than adds, which drops DT_WORDBREAK; flags that must survive are added
    // after it.
    if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) f = DT_SINGLELINE;
    // DT_VCENTER works only together with DT_SINGLELINE, so centred text gives up wrapping.
    if (style & SS_CENTERIMAGE) f = (f & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    if (style & SS_NOPREFIX) f |= DT_NOPREFIX;
    // Comes after AskColors, so that grey replaces a text colour the parent set while answering
    // WM_CTLCOLORSTATIC.
    if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextA(dc, text.c_str(), -1, &client, f);
  }

  LRESULT Handle(HWND h, UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_SETTEXT:
      case WM_ENABLE: return DefaultAndRedraw(h, m, w, l);
      case WM_GETDLGCODE: return DLGC_STATIC;
      case STM_SETICON: {
        HICON old = icon;
        icon = reinterpret_cast<HICON>(w);
        bitmap = nullptr;
        FitToImage(h);
        InvalidateRect(h, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
      }
      case STM_GETICON: return reinterpret_cast<LRESULT>(icon);
      case STM_SETIMAGE: {
        LRESULT old;
        // The answer is the former handle of the kind being set. A bitmap set over an icon returns
        // null and drops the icon, so its owner must have kept that handle to free it.
        if (w == kStaticImageBitmap) {
          old = reinterpret_cast<LRESULT>(bitmap);
          bitmap = reinterpret_cast<HBITMAP>(l);
          icon = nullptr;
        } else if (w == kStaticImageIcon) {
          old = reinterpret_cast<LRESULT>(icon);
          icon = reinterpret_cast<HICON>(l);
          bitmap = nullptr;
        } else {
          return 0;
        }
        FitToImage(h);
        InvalidateRect(h, nullptr, TRUE);
        return old;
      }
      case STM_GETIMAGE:
        if (w == kStaticImageBitmap) return reinterpret_cast<LRESULT>(bitmap);
        if (w == kStaticImageIcon) return reinterpret_cast<LRESULT>(icon);
        return 0;
      case WM_LBUTTONDOWN:
        if ((StyleOf(h) & SS_NOTIFY) && InClient(h, l)) NotifyCommand(h, STN_CLICKED);
        return 0;
      case WM_LBUTTONDBLCLK:
        if ((StyleOf(h) & SS_NOTIFY) && InClient(h, l)) NotifyCommand(h, STN_DBLCLK);
        return 0;
      default: return Default(h, m, w, l);
    }
  }
};

}  // namespace

LRESULT CALLBACK StaticWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<Static>(h, m, w, l); }

}  // namespace platform::controls
