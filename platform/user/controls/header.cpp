// The column header of list views: titled items side by side, resized by
// dragging a divider unless the parent refuses HDN_BEGINTRACK.
#include <algorithm>
#include <vector>

#include "platform/user/controls/common.h"

namespace platform::controls {
namespace {

constexpr int kGrip = 4;  // how far from a divider a press still takes it
// The CtlType an owner-drawn item carries in its WM_DRAWITEM.
constexpr UINT kOdtHeader = 100;

// The initial values stand for whatever an inserted item's mask leaves out.
struct HeaderItem {
  std::string text;
  int width = 0;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM lParam = 0;
};

// Items lie edge to edge from x = 0 in vector order, and positions are summed from the widths on
// demand, so a changed width moves all later items without further bookkeeping. tracking and
// pressed are item indexes, -1 when idle, and belong to a mouse press that holds the capture.
struct Header : ControlState {
  std::vector<HeaderItem> items;
  int tracking = -1;  // the item whose divider is dragged
  int pressed = -1;   // the item pressed for a click

  int Count() const { return static_cast<int>(items.size()); }
  int Left(int i) const {
    int x = 0;
    for (int k = 0; k < i; ++k) x += items[static_cast<size_t>(k)].width;
    return x;
  }
  // i must be a valid index; callers check it first.
  RECT ItemRect(HWND h, int i) const {
    RECT c;
    GetClientRect(h, &c);
    int l = Left(i);
    return RECT{l, 0, l + items[static_cast<size_t>(i)].width, c.bottom};
  }
  // The item whose right divider lies under x, else -1.
  int DividerAt(int x) const {
    // Searches from the right so that a column of width 0 can be dragged open again: with widths
    // 50 and 0 both dividers lie at 50, and the second item is the one returned.
    for (int i = Count() - 1; i >= 0; --i) {
      int r = Left(i) + items[static_cast<size_t>(i)].width;
      if (x >= r - kGrip && x <= r + kGrip) return i;
    }
    return -1;
  }
  // The right edge belongs to the next item: with widths 50 and 30, x = 50 is item 1. An item of
  // width 0 is never hit.
  int ItemAt(int x) const {
    for (int i = 0; i < Count(); ++i)
      if (x >= Left(i) && x < Left(i) + items[static_cast<size_t>(i)].width) return i;
    return -1;
  }

  LRESULT Notify(HWND h, UINT code, int item, HDITEMA* pitem) {
    NMHEADERA nm{};
    nm.iItem = item;
    nm.pitem = pitem;
    return NotifyParent(h, &nm.hdr, code);
  }

  // A width change the parent may refuse (HDN_ITEMCHANGING), then announced.
  void ChangeWidth(HWND h, int i, int width) {
    HDITEMA hd{};
    hd.mask = HDI_WIDTH;
    hd.cxy = std::max(0, width);
    // Drag moves that leave the width as it was send no notifications and cause no redraw.
    if (hd.cxy == items[static_cast<size_t>(i)].width) return;
    if (Notify(h, HDN_ITEMCHANGING, i, &hd)) return;
    // Stores the width from hd, not the argument, so a value the parent wrote there while
    // answering takes effect.
    items[static_cast<size_t>(i)].width = hd.cxy;
    InvalidateRect(h, nullptr, TRUE);
    Notify(h, HDN_ITEMCHANGED, i, &hd);
  }

  // Writes only the fields the caller's mask asks for. A negative cchTextMax counts as 0, and
  // CopyOut then writes nothing.
  void Fill(HDITEMA* out, const HeaderItem& it) {
    if (out->mask & HDI_WIDTH) out->cxy = it.width;
    if (out->mask & HDI_FORMAT) out->fmt = it.fmt;
    if (out->mask & HDI_LPARAM) out->lParam = it.lParam;
    if (out->mask & HDI_TEXT) CopyOut(it.text, out->pszText, static_cast<size_t>(std::max(0, out->cchTextMax)));
  }
  // Fields outside the mask keep their values, which lets insertion and HDM_SETITEMA share this.
  // Negative widths become 0 and a null text becomes empty.
  static void Take(HeaderItem& it, const HDITEMA* in) {
    if (in->mask & HDI_WIDTH) it.width = std::max(0, in->cxy);
    if (in->mask & HDI_FORMAT) it.fmt = in->fmt;
    if (in->mask & HDI_LPARAM) it.lParam = in->lParam;
    if (in->mask & HDI_TEXT) it.text = in->pszText ? in->pszText : "";
  }

  void Paint(HWND h, HDC dc) override {
    RECT c;
    GetClientRect(h, &c);
    FillColor(dc, c, GetSysColor(COLOR_BTNFACE));
    FontScope fs(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < Count(); ++i) {
      const HeaderItem& it = items[static_cast<size_t>(i)];
      RECT r = ItemRect(h, i);
      // The parent draws such an item completely, told by itemState whether it is pressed and
      // given the item's lParam as itemData. Without a parent only the background filled above
      // remains.
      if (it.fmt & HDF_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = kOdtHeader;
        dis.CtlID = static_cast<UINT>(ControlId(h));
        dis.itemID = static_cast<UINT>(i);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = i == pressed ? UINT{ODS_SELECTED} : 0u;
        dis.hwndItem = h;
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = static_cast<ULONG_PTR>(it.lParam);
        if (HWND p = GetParent(h)) SendMessageA(p, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        continue;
      }
      DrawButtonFrame(dc, r, i == pressed);
      RECT t = r;
      InflateRect(&t, -6, 0);
      UINT f = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
      if ((it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) f |= DT_CENTER;
      if ((it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) f |= DT_RIGHT;
      // After 6 pixels are taken off each side, a column 12 pixels wide or less has no room left
      // and shows only its frame.
      if (t.right > t.left) DrawTextA(dc, it.text.c_str(), -1, &t, f);
    }
  }

  LRESULT Handle(HWND h, UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case HDM_GETITEMCOUNT: return Count();
      case HDM_INSERTITEMA: {
        auto* in = reinterpret_cast<const HDITEMA*>(l);
        if (!in) return -1;
        // An index past the end appends and a negative one inserts at the front; the index really
        // used is returned.
        int at = std::clamp(static_cast<int>(w), 0, Count());
        HeaderItem it;
        Take(it, in);
        items.insert(items.begin() + at, it);
        InvalidateRect(h, nullptr, TRUE);
        return at;
      }
      case HDM_DELETEITEM: {
        int i = static_cast<int>(w);
        if (i < 0 || i >= Count()) return FALSE;
        items.erase(items.begin() + i);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      case HDM_GETITEMA:
      case HDM_SETITEMA: {
        int i = static_cast<int>(w);
        auto* p = reinterpret_cast<HDITEMA*>(l);
        if (i < 0 || i >= Count() || !p) return FALSE;
        if (m == HDM_GETITEMA) {
          Fill(p, items[static_cast<size_t>(i)]);
        } else {
          Take(items[static_cast<size_t>(i)], p);
          InvalidateRect(h, nullptr, TRUE);
        }
        return TRUE;
      }
      case HDM_GETITEMRECT: {
        int i = static_cast<int>(w);
        auto* r = reinterpret_cast<RECT*>(l);
        if (i < 0 || i >= Count() || !r) return FALSE;
        *r = ItemRect(h, i);
        return TRUE;
      }
      case HDM_HITTEST: {
        auto* info = reinterpret_cast<HDHITTESTINFO*>(l);
        if (!info) return -1;
        int d = DividerAt(info->pt.x);
        // The divider is tried first because its grip overlaps the items on both sides. With
        // widths 50 and 30, x = 52 lies over item 1 but reports the divider of item 0.
        info->iItem = d >= 0 ? d : ItemAt(info->pt.x);
        info->flags = d >= 0 ? HHT_ONDIVIDER : info->iItem >= 0 ? HHT_ONHEADER : HHT_NOWHERE;
        return info->iItem;
      }
      case WM_SETCURSOR:
        if (LOWORD(static_cast<uintptr_t>(l)) == HTCLIENT) {
          // WM_SETCURSOR carries no position, so the cursor is asked for its own. While a drag is
          // on, the resize shape stays even when the mouse is away from the divider.
          POINT p;
          GetCursorPos(&p);
          ScreenToClient(h, &p);
          if (tracking >= 0 || DividerAt(p.x) >= 0) {
            SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
            return TRUE;
          }
        }
        return DefWindowProcA(h, m, w, l);
      case WM_LBUTTONDOWN:
      // The class has CS_DBLCLKS, so the second press of a quick pair arrives as this message;
      // treated as a plain press, it still starts a drag or a click.
      case WM_LBUTTONDBLCLK: {
        int x = GET_X_LPARAM(l);
        int d = DividerAt(x);
        if (d >= 0) {
          HDITEMA hd{};
          hd.mask = HDI_WIDTH;
          hd.cxy = items[static_cast<size_t>(d)].width;
          if (Notify(h, HDN_BEGINTRACK, d, &hd)) return 0;  // refused: the column keeps its width
          // Set only once the parent has agreed, so after a refusal the mouse moves that follow
          // change nothing.
          tracking = d;
          SetCapture(h);
          return 0;
        }
        pressed = ItemAt(x);
        if (pressed >= 0) {
          SetCapture(h);
          InvalidateRect(h, nullptr, TRUE);
        }
        return 0;
      }
      case WM_MOUSEMOVE:
        // The upper bound matters because items can be deleted during a drag, leaving the index
        // past the end.
        if (tracking >= 0 && tracking < Count()) {
          HDITEMA hd{};
          hd.mask = HDI_WIDTH;
          // The width runs from the item's left edge to the mouse: with the edge at 50, x = 130
          // gives 80 and x = 40 gives 0. The parent sees it in HDN_TRACK before ChangeWidth
          // applies it.
          hd.cxy = std::max(0, GET_X_LPARAM(l) - Left(tracking));
          Notify(h, HDN_TRACK, tracking, &hd);
          ChangeWidth(h, tracking, hd.cxy);
        }
        return 0;
      case WM_LBUTTONUP:
        if (tracking >= 0) {
          // The index is copied and tracking cleared first, because ReleaseCapture sends
          // WM_CAPTURECHANGED, whose case resets both indexes. The click branch below does the
          // same with pressed.
          int i = tracking;
          tracking = -1;
          ReleaseCapture();
          if (i < Count()) {
            HDITEMA hd{};
            hd.mask = HDI_WIDTH;
            hd.cxy = items[static_cast<size_t>(i)].width;
            Notify(h, HDN_ENDTRACK, i, &hd);
          }
        } else if (pressed >= 0) {
          int i = pressed;
          pressed = -1;
          ReleaseCapture();
          InvalidateRect(h, nullptr, TRUE);
          // A click counts only if the button comes up over the item it went down on; pressing and
          // sliding off cancels it.
          if (ItemAt(GET_X_LPARAM(l)) == i) Notify(h, HDN_ITEMCLICK, i, nullptr);
        }
        return 0;
      case WM_CAPTURECHANGED:
        // lParam is the window gaining the capture. If another takes it in the middle of a drag or
        // press, both are abandoned without HDN_ENDTRACK or HDN_ITEMCLICK, and a width already
        // dragged stays.
        if (reinterpret_cast<HWND>(l) != h) {
          tracking = -1;
          if (pressed >= 0) InvalidateRect(h, nullptr, TRUE);
          pressed = -1;
        }
        return 0;
      default: return Default(h, m, w, l);
    }
  }
};

}  // namespace

LRESULT CALLBACK HeaderWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<Header>(h, m, w, l); }

}  // namespace platform::controls
