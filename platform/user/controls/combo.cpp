// Drop-down combo boxes: an edit line (a child Edit, id 1001) and a button
// that drops a list of strings below the box (above it when the usable area
// ends too soon below), with a vertical bar when the box's style asked for one
// and the rows do not fit. The text is the edit line's.
#include <algorithm>
#include <vector>

#include "platform/user/controls/common.h"
#include "platform/user/scrollbar.h"

namespace platform::controls {
namespace {

// Two windows work on one Combo object: the box holds the items, the selection and the drop state,
// and the dropped ComboList finds that object through the box handle in its GWLP_USERDATA. Keys
// reach the box as kMsgComboEditKey and picks from the list as kMsgComboListPick; both lead to
// Select, which copies the row's text into the edit line, and to ShowDrop. The selection cur
// changes on a pick, while hot is just the highlight and starts from cur at each drop. The list
// window is created at the first drop, then hidden and reused until WM_DESTROY.
constexpr int kArrowWidth = 16;

struct Item {
  std::string text;
  LPARAM data = 0;
};

struct Combo : ControlState {
  HWND edit{};
  HWND list{};
  std::vector<Item> items;
  // Row of the selection, or -1 for none. Inserting and deleting items shift it so that it stays
  // on the same item.
  int cur = -1;
  int hot = -1;   // the highlighted row of the dropped list
  int top = 0;    // the dropped list's first row shown
  int fieldHeight = 20;
  // What remains of the height given at creation once the field has taken its part; it limits the
  // height of the dropped list.
  int dropHeight = 0;
  bool dropped = false;
  bool listBar = false;  // the style asked for WS_VSCROLL: the dropped list's

  int ItemHeight(HWND h) const { return FontHeight(h) + 2; }

  void Layout(HWND h) {
    RECT c;
    GetClientRect(h, &c);
    // Leaves a one pixel border all round and the arrow's 16 pixels on the right: a client 120
    // wide gives an edit line of 120 - 2 - 16 = 102. The lower bound of 0 covers a box smaller
    // than that.
    if (edit) MoveWindow(edit, 1, 1, std::max(0, static_cast<int>(c.right) - 2 - kArrowWidth), std::max(0, static_cast<int>(c.bottom) - 2), TRUE);
  }

  std::string EditText() { return edit ? TextOf(edit) : std::string(); }
  void SetEditText(HWND h, const std::string& s) {
    if (!edit) return;
    SetWindowTextA(edit, s.c_str());
    SendMessageA(edit, EM_SETSEL, 0, -1);
    // Keeps a copy as the box's own window text. Calling DefWindowProcA directly goes round this
    // class's WM_SETTEXT, which would write to the edit line a second time.
    DefWindowProcA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }

  int Rows() const { return static_cast<int>(items.size()); }

  // Rows the dropped list shows whole (one at least), and its last first row.
  int PageRows(HWND h) const {
    // Stays zero until the list window exists, which gives a page of one row. A client 100 high
    // with rows of 18 holds 5 whole rows; the cut sixth is not counted.
    RECT c{};
    if (list) GetClientRect(list, &c);
    return std::max(1, static_cast<int>(c.bottom) / ItemHeight(h));
  }
  // With 20 rows and a page of 5 the last first row is 15; a list that fits gives 0.
  int MaxTop(HWND h) const { return std::max(0, Rows() - PageRows(h)); }

  // The list's bar shows while the rows do not all fit; its page is the rows
  // shown. The bar takes width only, so the rows shown stay as they were.
  void SyncBar(HWND h) {
    if (!list) return;
    platform::user::ShowScrollBarOf(list, SB_VERT, listBar && Rows() > PageRows(h));
    // Deleting items can leave top too far down: with a page of 5, going from 20 rows to 19 lowers
    // the limit from 15 to 14.
    top = std::clamp(top, 0, MaxTop(h));
    platform::user::SetScrollBar(list, SB_VERT, 0, std::max(0, Rows() - 1), PageRows(h), top);
  }
  void ScrollListTo(HWND h, int row) {
    row = std::clamp(row, 0, MaxTop(h));
    // No move, no repaint: scrolling on at either end costs nothing.
    if (row == top) return;
    top = row;
    platform::user::SetScrollBar(list, SB_VERT, 0, std::max(0, Rows() - 1), PageRows(h), top);
    InvalidateRect(list, nullptr, TRUE);
  }
  void ScrollList(HWND h, WPARAM w) {
    int to;
    // to has a value to use just when ScrollTarget returns true. ScrollListTo then clamps it and
    // moves the bar.
    if (platform::user::ScrollTarget(list, SB_VERT, w, top, 1, PageRows(h), Rows(), &to)) ScrollListTo(h, to);
  }
  // Keys move the highlight; the list follows it.
  void ShowHot(HWND h) {
    if (hot < 0) return;
    // Scrolls no further than needed: a row above becomes the first shown, a row below the last.
    // With top 2 and a page of 5, row 7 gives 7 - 5 + 1 = 3.
    if (hot < top) ScrollListTo(h, hot);
    else if (hot >= top + PageRows(h)) ScrollListTo(h, hot - PageRows(h) + 1);
  }
  void ListChanged(HWND h) {
    // A closed list needs no update, since ShowDrop works out bar and position again when it
    // opens.
    if (!dropped) return;
    SyncBar(h);
    InvalidateRect(list, nullptr, TRUE);
  }

  void ShowDrop(HWND h, bool show) {
    if (show == dropped) return;
    if (show) {
      // Sent before the rows are counted, so a parent that fills the list in its CBN_DROPDOWN
      // handler gets a list of the right height.
      NotifyCommand(h, CBN_DROPDOWN);
      RECT wr;
      GetWindowRect(h, &wr);
      int ih = ItemHeight(h);
      // High enough for the rows plus a 2 pixel border, but no higher than dropHeight. With rows
      // of 18 and dropHeight 100, three rows give 56 and ten give 100. An empty list gives 2,
      // which the next line raises to one row.
      int height = std::min(std::max(dropHeight, ih + 2), Rows() * ih + 2);
      RECT at = DropRect(wr, std::max(height, ih + 2), ih + 2);
      height = at.bottom - at.top;
      if (!list) {
        // The list is a popup owned by the top-level window, so it is not clipped to the box's
        // parent and stays above its owner.
        HWND owner = GetAncestorTop(h);
        list = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kComboListClass, "", WS_POPUP | WS_BORDER,
                               at.left, at.top, at.right - at.left, height, owner, nullptr, nullptr, nullptr);
        if (!list) return;
        // The link by which ComboOf finds the box; the list's painting and mouse handling depend
        // on it.
        SetWindowLongPtrA(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(h));
      }
      hot = cur;
      // The size is set while the list is still hidden, because SyncBar below counts the rows that
      // fit from its client area.
      SetWindowPos(list, HWND_TOPMOST, at.left, at.top, at.right - at.left, height, SWP_NOACTIVATE);
      // Tries to show the selection as the first row; SyncBar pulls this back when too few rows
      // follow it.
      top = std::max(cur, 0);
      SyncBar(h);
      // Shown without activation, so the keyboard focus stays with the edit line.
      SetWindowPos(list, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
      dropped = true;
      SetCapture(list);
      InvalidateRect(list, nullptr, TRUE);
    } else {
      // Cleared before ReleaseCapture: the list answers the lost capture with a request to close
      // while dropped is still set, which would enter this function again.
      dropped = false;
      if (list) {
        if (GetCapture() == list) ReleaseCapture();
        ShowWindow(list, SW_HIDE);
      }
      NotifyCommand(h, CBN_CLOSEUP);
    }
    InvalidateRect(h, nullptr, TRUE);
  }

  // Where the dropped list goes: below the box, or above it when it does not
  // fit below and there is more room above; cut to the room on that side.
  static RECT DropRect(const RECT& box, int height, int minHeight) {
    RECT area;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    const int below = area.bottom - box.bottom, above = box.top - area.top;
    // Stays below when the list fits there or when above offers no more room. With 20 pixels
    // below, 700 above and a height of 100, it opens upwards and ends at the box's top edge.
    if (height <= below || below >= above) {
      // One row is kept even where the room is smaller, so the list may then pass the edge of the
      // area.
      height = std::max(minHeight, std::min(height, below));
      return RECT{box.left, box.bottom, box.right, box.bottom + height};
    }
    height = std::max(minHeight, std::min(height, above));
    return RECT{box.left, box.top - height, box.right, box.top};
  }

  static HWND GetAncestorTop(HWND h) {
    HWND t = h;
    // Climbs while the window is a child and stops at the first that is not, or at one without a
    // parent.
    while (GetWindowLongPtrA(t, GWL_STYLE) & WS_CHILD) {
      HWND p = GetParent(t);
      if (!p) break;
      t = p;
    }
    return t;
  }

  // An index out of range changes nothing. Selection and text are set before CBN_SELCHANGE goes
  // out, so the parent reads the new values in its handler.
  void Select(HWND h, int i, bool notify) {
    if (i < 0 || i >= Rows()) return;
    cur = i;
    SetEditText(h, items[static_cast<size_t>(i)].text);
    if (notify) NotifyCommand(h, CBN_SELCHANGE);
  }

  // Returns TRUE when the key was used here. Enter and Escape count just while the list is down;
  // otherwise FALSE leaves them unused.
  LRESULT EditKey(HWND h, WPARAM vk) {
    switch (vk) {
      case VK_F4: ShowDrop(h, !dropped); return TRUE;
      case VK_DOWN:
      case VK_UP: {
        int step = vk == VK_DOWN ? 1 : -1;
        if (dropped) {
          // Moves the highlight alone; the selection waits for Enter. With no highlight (-1) both
          // arrows land on row 0, and an empty list is clamped to 0 as well.
          hot = std::clamp(hot + step, 0, std::max(0, Rows() - 1));
          ShowHot(h);
          InvalidateRect(list, nullptr, TRUE);
        } else if (Rows() > 0) {
          // With the list closed an arrow selects at once. The first press with no selection takes
          // row 0, and at either end nothing changes, so no notice is sent.
          int next = cur < 0 ? 0 : std::clamp(cur + step, 0, Rows() - 1);
          if (next != cur) Select(h, next, true);
        }
        return TRUE;
      }
      case VK_RETURN:
        if (!dropped) return FALSE;
        // Picks before closing, so the parent gets CBN_SELCHANGE ahead of CBN_CLOSEUP.
        if (hot >= 0) Select(h, hot, true);
        ShowDrop(h, false);
        return TRUE;
      case VK_ESCAPE:
        if (!dropped) return FALSE;
        ShowDrop(h, false);
        return TRUE;
      default: return FALSE;
    }
  }

  void Paint(HWND h, HDC dc) override {
    RECT c;
    GetClientRect(h, &c);
    HBRUSH bk = AskColors(h, dc, WM_CTLCOLOREDIT, COLOR_WINDOW, COLOR_WINDOWTEXT);
    FillRect(dc, &c, bk);
    FrameRect(dc, &c, GetSysColorBrush(COLOR_BTNSHADOW));
    // In a client 120 wide the arrow button runs from 103 to 119, beside the edit line and inside
    // the border.
    RECT b{c.right - 1 - kArrowWidth, c.top + 1, c.right - 1, c.bottom - 1};
    if (b.right <= b.left || b.bottom <= b.top) return;
    FillColor(dc, b, GetSysColor(COLOR_BTNFACE));
    DrawButtonFrame(dc, b, dropped);
    // The arrow: a small downward triangle in the button's middle.
    COLORREF ink = GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    // While the list is down the arrow moves one pixel right and down with the pressed frame.
    int cx = (b.left + b.right) / 2 + (dropped ? 1 : 0), cy = (b.top + b.bottom) / 2 - 1 + (dropped ? 1 : 0);
    // Four rows of 7, 5, 3 and 1 pixels.
    for (int row = 0; row < 4; ++row)
      for (int x = cx - 3 + row; x <= cx + 3 - row; ++x) SetPixel(dc, x, cy + row - 1, ink);
  }

  LRESULT Handle(HWND h, UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
        DWORD style = StyleOf(h);
        // Scroll styles are meant for the dropped list: the box itself shows no bars.
        listBar = (style & WS_VSCROLL) != 0;
        // Runs after listBar has noted the request, because it removes the bits from the box's
        // style.
        if (style & (WS_VSCROLL | WS_HSCROLL))
          SetWindowLongPtrA(h, GWL_STYLE, static_cast<LONG_PTR>(style & ~DWORD{WS_VSCROLL | WS_HSCROLL}));
        DWORD es = WS_CHILD | WS_VISIBLE;
        if (style & CBS_AUTOHSCROLL) es |= ES_AUTOHSCROLL;
        edit = CreateWindowExA(0, WC_EDITA, cs && cs->lpszName ? cs->lpszName : "", es, 0, 0, 0, 0, h,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(kComboEditId)), nullptr, nullptr);
        // Returning -1 from WM_CREATE makes the creation of the box fail.
        if (!edit) return -1;
        SendMessageA(edit, kMsgEditSetCombo, 0, reinterpret_cast<LPARAM>(h));
        // The height asked for includes the dropped list; the box keeps the field's.
        int total = cs ? cs->cy : 0;
        // A total height of 120 with rows of 18 gives a field of 22 and leaves 98 for the list. A
        // total below 22 becomes the field's height and leaves 0.
        fieldHeight = std::min(std::max(total, 0), ItemHeight(h) + 4);
        dropHeight = std::max(0, total - fieldHeight);
        SetWindowPos(h, nullptr, 0, 0, cs ? cs->cx : 0, fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Called explicitly, because SetWindowPos sends no WM_SIZE when the size does not change.
        Layout(h);
        return 0;
      }
      case WM_DESTROY:
        // The list belongs to the top-level window, not to the box, so it would outlive the box if
        // it were not destroyed here.
        if (list) DestroyWindow(list);
        list = nullptr;
        dropped = false;
        return 0;
      case WM_SIZE: Layout(h); return 0;
      case WM_SETFONT: {
        LRESULT r = Default(h, m, w, l);
        if (edit) SendMessageA(edit, WM_SETFONT, w, l);
        return r;
      }
      case WM_SETTEXT:
        if (edit) SendMessageA(edit, WM_SETTEXT, 0, l);
        DefWindowProcA(h, m, w, l);
        return TRUE;
      case WM_GETTEXT:
      // Text is read from the edit line, which holds what the user has typed.
      case WM_GETTEXTLENGTH: return edit ? SendMessageA(edit, m, w, l) : DefWindowProcA(h, m, w, l);
      case WM_SETFOCUS:
        // The box passes the focus on, so typing goes to the edit line.
        if (edit) SetFocus(edit);
        return 0;
      case WM_ENABLE:
        if (edit) EnableWindow(edit, w != 0);
        return DefaultAndRedraw(h, m, w, l);
      case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
      case WM_COMMAND:
        // The second test matters when there is no edit line: a menu command carries a zero l,
        // which would equal a null handle.
        if (reinterpret_cast<HWND>(l) == edit && edit) {
          switch (HIWORD(w)) {
            case EN_CHANGE: {
              std::string t = EditText();
              // Brings the box's own text up to date with the typing before the parent hears of
              // it.
              DefWindowProcA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
              NotifyCommand(h, CBN_EDITCHANGE);
              break;
            }
            case EN_UPDATE: NotifyCommand(h, CBN_EDITUPDATE); break;
            case EN_SETFOCUS: NotifyCommand(h, CBN_SETFOCUS); break;
            case EN_KILLFOCUS:
              // The list closes when the focus leaves, and its CBN_CLOSEUP comes before
              // CBN_KILLFOCUS.
              if (dropped) ShowDrop(h, false);
              NotifyCommand(h, CBN_KILLFOCUS);
              break;
            default: break;
          }
        }
        return 0;
      case kMsgComboEditKey: return EditKey(h, w);
      case WM_MOUSEWHEEL:
        // The wheel comes by the focused edit line; while dropped it is the list's.
        if (dropped && list) return SendMessageA(list, m, w, l);
        return Default(h, m, w, l);
      case kMsgComboListPick:
        // The list sends -1 to close without a choice; the cast to int restores the sign.
        if (static_cast<int>(w) >= 0) Select(h, static_cast<int>(w), true);
        ShowDrop(h, false);
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (edit && GetFocus() != edit) SetFocus(edit);
        ShowDrop(h, !dropped);
        return 0;
      case CB_ADDSTRING:
      case CB_INSERTSTRING: {
        std::string s = l ? reinterpret_cast<const char*>(l) : "";
        size_t at = items.size();
        // An index of -1 appends. An insert by index ignores CBS_SORT and may equal the count, but
        // not pass it.
        if (m == CB_INSERTSTRING && static_cast<int>(w) >= 0) {
          if (static_cast<size_t>(w) > items.size()) return CB_ERR;
          at = static_cast<size_t>(w);
        } else if (m == CB_ADDSTRING && (StyleOf(h) & CBS_SORT)) {
          // Puts equal strings after those already there, so they keep the order of adding. The
          // search needs the items to be in order and compares with case, unlike the find
          // messages.
          at = static_cast<size_t>(std::upper_bound(items.begin(), items.end(), s, [](const std::string& a, const Item& b) {
                                     return a < b.text;
                                   }) - items.begin());
        }
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), Item{s, 0});
        // An insertion at or before the selection pushes it down: with cur 3, inserting at 1 makes
        // it 4.
        if (cur >= static_cast<int>(at)) ++cur;
        ListChanged(h);
        return static_cast<LRESULT>(at);
      }
      case CB_DELETESTRING: {
        int i = static_cast<int>(w);
        if (i < 0 || i >= Rows()) return CB_ERR;
        items.erase(items.begin() + i);
        // Deleting the selected row leaves no selection; deleting one before it moves the index up
        // by one.
        if (cur == i) cur = -1;
        else if (cur > i) --cur;
        ListChanged(h);
        return Rows();
      }
      case CB_RESETCONTENT:
        items.clear();
        cur = hot = -1;
        top = 0;
        ListChanged(h);
        return 0;
      case CB_GETCOUNT: return Rows();
      case CB_GETCURSEL: return cur;
      case CB_SETCURSEL: {
        int i = static_cast<int>(w);
        // Passing -1 is the way to clear the selection, and it answers CB_ERR just as a bad index
        // does.
        if (i < 0 || i >= Rows()) {
          cur = -1;
          SetEditText(h, "");
          return CB_ERR;
        }
        // A selection made by the program sends no CBN_SELCHANGE.
        Select(h, i, false);
        return i;
      }
      case CB_GETLBTEXTLEN: {
        int i = static_cast<int>(w);
        return i < 0 || i >= Rows() ? CB_ERR : static_cast<LRESULT>(items[static_cast<size_t>(i)].text.size());
      }
      case CB_GETLBTEXT: {
        int i = static_cast<int>(w);
        if (i < 0 || i >= Rows() || !l) return CB_ERR;
        const std::string& s = items[static_cast<size_t>(i)].text;
        // The caller's buffer needs one byte more than CB_GETLBTEXTLEN reports, for the closing
        // zero.
        std::copy(s.begin(), s.end(), reinterpret_cast<char*>(l));
        reinterpret_cast<char*>(l)[s.size()] = '\0';
        return static_cast<LRESULT>(s.size());
      }
      case CB_GETITEMDATA: {
        int i = static_cast<int>(w);
        // Stored data of -1 cannot be told from CB_ERR.
        return i < 0 || i >= Rows() ? CB_ERR : items[static_cast<size_t>(i)].data;
      }
      case CB_SETITEMDATA: {
        int i = static_cast<int>(w);
        if (i < 0 || i >= Rows()) return CB_ERR;
        items[static_cast<size_t>(i)].data = l;
        return 0;
      }
      case CB_FINDSTRING:
      case CB_FINDSTRINGEXACT: {
        std::string_view s = l ? reinterpret_cast<const char*>(l) : "";
        int n = Rows();
        int start = static_cast<int>(w);
        if (start < -1 || start >= n) start = -1;
        for (int k = 1; k <= n; ++k) {
          // Starts after the given row and wraps, ending on that row itself: with 4 rows and start
          // 2 the order is 3, 0, 1, 2. A start of -1 begins at row 0, and an empty list skips the
          // loop, so there is no division by zero.
          int i = (start + k) % n;
          std::string_view t = items[static_cast<size_t>(i)].text;
          if (m == CB_FINDSTRING ? t.size() >= s.size() && EqualNoCase(t.substr(0, s.size()), s) : EqualNoCase(t, s))
            return i;
        }
        return CB_ERR;
      }
      case CB_LIMITTEXT:
        if (edit) SendMessageA(edit, EM_LIMITTEXT, w, 0);
        return TRUE;
      case CB_GETEDITSEL: return edit ? SendMessageA(edit, EM_GETSEL, w, l) : CB_ERR;
      case CB_SETEDITSEL: {
        if (!edit) return CB_ERR;
        // The halves are read as signed 16-bit values, so 0xFFFF becomes -1: start 0 with end -1
        // selects the whole text.
        int a = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(l))), b = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(l)));
        SendMessageA(edit, EM_SETSEL, static_cast<WPARAM>(a), b);
        return TRUE;
      }
      case CB_SHOWDROPDOWN: ShowDrop(h, w != 0); return TRUE;
      case CB_GETDROPPEDSTATE: return dropped;
      case CB_GETDROPPEDCONTROLRECT: {
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r) return CB_ERR;
        GetWindowRect(h, r);
        // Worked out from the box and dropHeight, so it has an answer while the list is closed
        // too.
        r->bottom += dropHeight;
        return TRUE;
      }
      default: return Default(h, m, w, l);
    }
  }
};

// The dropped list: the combo's rows, the hot one highlighted; it holds the
// capture while shown, so a press anywhere else closes it (its own bar's
// presses are the bar's, and leave it the capture).
struct ComboList : ControlState {
  static HWND ComboOf(HWND h) { return reinterpret_cast<HWND>(GetWindowLongPtrA(h, GWLP_USERDATA)); }
  // Gives null when the handle or its state is not a combo's; the callers test for that before
  // using it.
  static Combo* StateOfCombo(HWND c) { return c ? dynamic_cast<Combo*>(StateOf(c)) : nullptr; }

  // Has three kinds of result: a row index, -1 for the blank space under the last row, and -2 for
  // a point outside the client area. With top 3 and rows of 18, y = 40 gives 3 + 2 = 5.
  int RowAt(HWND h, Combo& c, LPARAM l) {
    RECT r;
    GetClientRect(h, &r);
    POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    if (!PtInRect(&r, p)) return -2;
    int ih = c.ItemHeight(ComboOf(h));
    int row = c.top + p.y / ih;
    return row < c.Rows() ? row : -1;
  }

  void Paint(HWND h, HDC dc) override {
    HWND combo = ComboOf(h);
    Combo* c = StateOfCombo(combo);
    if (!c) return;
    RECT r;
    GetClientRect(h, &r);
    FillColor(dc, r, GetSysColor(COLOR_WINDOW));
    FontScope fs(dc, c->font);
    int ih = c->ItemHeight(combo);
    SetBkMode(dc, TRANSPARENT);
    // Goes on until the bottom edge is reached, so a last row that fits in part is drawn too,
    // though PageRows does not count it.
    for (int i = c->top, y = 0; i < c->Rows() && y < r.bottom; ++i, y += ih) {
      RECT row{0, y, r.right, y + ih};
      bool hot = i == c->hot;
      if (hot) FillColor(dc, row, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      row.left += 2;
      DrawTextA(dc, c->items[static_cast<size_t>(i)].text.c_str(), -1, &row,
                DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
  }

  // The list keeps no font of its own: the combo's draws it.
  LRESULT Handle(HWND h, UINT m, WPARAM w, LPARAM l) override {
    HWND combo = ComboOf(h);
    Combo* c = StateOfCombo(combo);
    switch (m) {
      // A click must not activate the list: the edit line would lose the focus, and that closes
      // the list.
      case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
      // Paint fills the whole client area, so erasing first would just add flicker.
      case WM_ERASEBKGND: return 1;
      case WM_PAINT: return PaintMessage(h);
      case WM_MOUSEMOVE:
        if (c) {
          int row = RowAt(h, *c, l);
          // The capture also brings moves from outside the list; those and moves over blank space
          // leave the highlight where it was.
          if (row >= 0 && row != c->hot) {
            c->hot = row;
            InvalidateRect(h, nullptr, TRUE);
          }
        }
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        // A press outside the list closes it without a choice.
        if (c && RowAt(h, *c, l) == -2) SendMessageA(combo, kMsgComboListPick, static_cast<WPARAM>(-1), 0);
        return 0;
      // The choice is made on release, so one can press, drag to a row and let go. A release
      // outside the rows is ignored, which keeps the list open after the click that dropped it.
      case WM_LBUTTONUP:
        if (c) {
          int row = RowAt(h, *c, l);
          if (row >= 0) SendMessageA(combo, kMsgComboListPick, static_cast<WPARAM>(row), 0);
        }
        return 0;
      case WM_MOUSEWHEEL:
        // One notch forward (120) moves three rows up. The whole-number division turns less than a
        // notch into no movement, and ScrollListTo clamps the result.
        if (c) c->ScrollListTo(combo, c->top - GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA * 3);
        return 0;
      case WM_VSCROLL:
        if (c) c->ScrollList(combo, w);
        return 0;
      case WM_CAPTURECHANGED:
        // Losing the capture to another window (a menu, a dialog) closes the list.
        if (c && c->dropped && reinterpret_cast<HWND>(l) != h) SendMessageA(combo, kMsgComboListPick, static_cast<WPARAM>(-1), 0);
        return 0;
      default: return DefWindowProcA(h, m, w, l);
    }
  }
};

}  // namespace

LRESULT CALLBACK ComboWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<Combo>(h, m, w, l); }
LRESULT CALLBACK ComboListWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<ComboList>(h, m, w, l); }

}  // namespace platform::controls
