// List views in report mode: columns under a header, rows of texts with an
// image from the small image list and item data, focused and selected
// states, hit tests, scrolling (scroll bars when rows or columns do not fit,
// the wheel, keys, a row brought into view), and custom draw per row and per
// sub-item. Every view style is drawn as a report.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/user/controls/common.h"
#include "platform/user/input.h"
#include "platform/user/scrollbar.h"

namespace platform::controls {
namespace {

constexpr int kHeaderId = 0;
// Left inset of the text in every column but the first; half of it is kept free at the right edge.
constexpr int kTextMargin = 6;
constexpr int kColumnStep = 16;  // pixels a line of horizontal scrolling moves

// A column shows the row text numbered subItem, which need not match the column's position. With
// subItem 3 at position 0, the first column draws texts[3].
struct Column {
  int fmt = LVCFMT_LEFT;
  int width = 0;
  int subItem = 0;
};

// One row. Its texts are numbered by sub-item, not by column position, so inserting or deleting a
// column leaves them alone, and there may be fewer texts than columns.
struct Row {
  std::vector<std::string> texts;  // by sub-item
  // Below zero means no picture; the icon's place is still kept free when there is a small image
  // list.
  int image = -1;
  LPARAM param = 0;
  // Holds only LVIS_SELECTED and LVIS_FOCUSED: the messages that write it mask off everything
  // else.
  UINT state = 0;
  // A missing sub-item reads as empty. The shared static string lets the result be a reference in
  // that case too; a reference into texts lasts only until the row changes.
  const std::string& Text(int sub) const {
    static const std::string empty;
    return sub >= 0 && static_cast<size_t>(sub) < texts.size() ? texts[static_cast<size_t>(sub)] : empty;
  }
  // Needs sub >= 0, which the callers check. The vector grows as required: with one text, setting
  // sub-item 3 makes four, and 1 and 2 stay empty. A null pointer stores an empty text.
  void SetText(int sub, const char* s) {
    if (texts.size() <= static_cast<size_t>(sub)) texts.resize(static_cast<size_t>(sub) + 1);
    texts[static_cast<size_t>(sub)] = s ? s : "";
  }
};

// Without WM_SETFONT a list view and its header show the icon-title font,
// not the system font of a new DC.
HFONT NewIconTitleFont() {
  LOGFONTA lf{};
  // A negative height asks for characters 12 units high, not for a cell of that height. The caller
  // owns the font and has to delete it.
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = GB2312_CHARSET;
  std::strcpy(lf.lfFaceName, "宋体");
  return CreateFontIndirectA(&lf);
}

// The state of one list view and its message handler. Messages change columns, rows, top or left,
// then call Repaint, or Reshaped when what fits may differ; Paint draws from these fields alone.
// Column i and item i of the header must stay the same column, so the messages that insert, delete
// or resize one update both. NotifyParent runs the parent's code, which can send messages back and
// change the rows in the middle of a method.
struct ListView : ControlState {
  ~ListView() override {
    // Only the font made here is deleted; a font from WM_SETFONT and the image lists stay with
    // whoever supplied them.
    if (ownFont) DeleteObject(ownFont);
  }
  HFONT ownFont{};  // drawn with until a font is given
  // WM_GETFONT answers with this, so it is null while ownFont is in use.
  HFONT given{};
  HWND header{};
  std::vector<Column> columns;
  std::vector<Row> rows;
  HIMAGELIST small{}, normal{}, stateList{};
  DWORD exStyle = 0;
  // Kept between 0 and MaxTop: ScrollTo clamps it, and SyncBars lowers it when fewer rows remain
  // or more of them fit.
  int top = 0;   // the first row shown
  int left = 0;  // pixels of the columns scrolled out at the left
  bool syncing = false;  // showing or hiding a bar, whose WM_SIZE comes back here
  bool focused = false;
  bool afterDblClk = false;  // the release ending a double click sends no NM_CLICK
  // Set by a press in the list, so that a release whose press went elsewhere sends no NM_CLICK.
  bool leftDown = false;

  int Count() const { return static_cast<int>(rows.size()); }
  bool Valid(int i) const { return i >= 0 && i < Count(); }

  // Reads the real height of the header window, so after a font change it is right only once
  // Layout has run.
  int HeaderHeight(HWND h) const {
    if (!header || (StyleOf(h) & LVS_NOCOLUMNHEADER)) return 0;
    RECT r;
    GetWindowRect(header, &r);
    return r.bottom - r.top;
  }
  // Stays 0 by 0 without a small image list or a size hook; rows are then as high as the font
  // needs.
  SIZE ImageSize() const {
    SIZE s{0, 0};
    if (small && GetImageHooks().imageSize) GetImageHooks().imageSize(small, &s);
    return s;
  }
  int rowHeight = 0;  // 0: to be measured (the font or the image list changed)
  // Measured once and kept until rowHeight is set to 0. A font height of 12 and 16-pixel images
  // give max(14, 17) = 17. The one pixel added to the image height keeps the result above zero
  // without images, which matters because other methods divide by it.
  int RowHeight(HWND h) {
    if (rowHeight <= 0) rowHeight = std::max(FontHeight(h) + 2, static_cast<int>(ImageSize().cy) + 1);
    return rowHeight;
  }
  // Counts whole rows only: 200 pixels of client area, an 18-pixel header and 17-pixel rows give
  // 182 / 17 = 10. It can be 0 in a small window, so code that pages or scrolls by it raises it to
  // 1.
  int PerPage(HWND h) {
    RECT c;
    GetClientRect(h, &c);
    return std::max(0, (static_cast<int>(c.bottom) - HeaderHeight(h)) / RowHeight(h));
  }
  // The sum of the widths before column c, without scrolling. c may equal the number of columns,
  // which gives the total: widths 50 and 80 make ColumnLeft(2) 130.
  int ColumnLeft(int c) const {
    int x = 0;
    for (int k = 0; k < c; ++k) x += columns[static_cast<size_t>(k)].width;
    return x;
  }
  int TotalWidth() const { return ColumnLeft(static_cast<int>(columns.size())); }

  // In client coordinates, with both scroll positions taken off. With top 3, an 18-pixel header
  // and 17-pixel rows, row 5 runs from 18 + 2 * 17 = 52 to 69. The index is not checked, and a row
  // above top gets a place above the header's lower edge.
  RECT RowRect(HWND h, int i) {
    int rh = RowHeight(h);
    int y = HeaderHeight(h) + (i - top) * rh;
    return RECT{-left, y, std::max(TotalWidth(), 0) - left, y + rh};
  }
  // Two pixels in from the row's left edge and as wide as the images, whether or not this row has
  // one, so the labels line up. Without an image list it has no width.
  RECT IconRect(HWND h, int i) {
    RECT r = RowRect(h, i);
    SIZE s = ImageSize();
    r.left = 2 - left;
    r.right = r.left + std::max(0, static_cast<int>(s.cx));
    return r;
  }
  // With 16-pixel images and no scrolling the icon spans 2 to 18 and the label starts at 20;
  // without images it starts at 2. It ends with the first column, and a column too narrow for it
  // gives an empty rectangle, never a reversed one.
  RECT LabelRect(HWND h, int i) {
    RECT r = RowRect(h, i);
    RECT ic = IconRect(h, i);
    r.left = ic.right + (ic.right > ic.left ? 2 : 0);
    r.right = columns.empty() ? r.left : std::max(r.left, static_cast<LONG>(columns[0].width - left));
    return r;
  }
  // c is a column position and must be valid. For column 0 this is the whole cell, icon included.
  RECT SubItemRect(HWND h, int i, int c) {
    RECT r = RowRect(h, i);
    r.left = ColumnLeft(c) - left;
    r.right = r.left + columns[static_cast<size_t>(c)].width;
    return r;
  }

  // Returns the row under info->pt, or -1, and says in flags what was hit. iSubItem is filled in
  // as soon as a row and column are found, even if the point then misses icon and label;
  // LVM_SUBITEMHITTEST depends on that.
  int HitTest(HWND h, LVHITTESTINFO* info) {
    info->iItem = -1;
    info->iSubItem = 0;
    info->flags = 0;
    RECT c;
    GetClientRect(h, &c);
    POINT p = info->pt;
    if (p.y < 0) info->flags |= LVHT_ABOVE;
    if (p.y >= c.bottom) info->flags |= LVHT_BELOW;
    if (p.x < 0) info->flags |= LVHT_TOLEFT;
    if (p.x >= c.right) info->flags |= LVHT_TORIGHT;
    // The outside flags can combine, as with a point both above and to the left; no row is looked
    // for then.
    if (info->flags) return -1;
    int hh = HeaderHeight(h);
    if (p.y < hh) {
      info->flags = LVHT_NOWHERE;
      return -1;
    }
    // With top 3, an 18-pixel header and 17-pixel rows, y = 60 gives 3 + 42 / 17 = row 5.
    int i = top + (p.y - hh) / RowHeight(h);
    int x = p.x + left;  // along the columns
    if (!Valid(i) || x >= TotalWidth()) {
      info->flags = LVHT_NOWHERE;
      return -1;
    }
    // Each column owns its left edge but not its right one, so a point on a border belongs to one
    // column and a column of width 0 is never hit.
    for (size_t k = 0; k < columns.size(); ++k)
      if (x >= ColumnLeft(static_cast<int>(k)) && x < ColumnLeft(static_cast<int>(k) + 1)) info->iSubItem = static_cast<int>(k);
    RECT ic = IconRect(h, i), lb = LabelRect(h, i);
    // The icon is tested first because with full-row selection every other point of the row counts
    // as the label.
    if (ic.right > ic.left && PtInRect(&ic, p)) {
      info->flags = LVHT_ONITEMICON;
    } else if (PtInRect(&lb, p) || (exStyle & LVS_EX_FULLROWSELECT)) {
      info->flags = LVHT_ONITEMLABEL;
    } else {
      info->flags = LVHT_NOWHERE;
      return -1;
    }
    info->iItem = i;
    return i;
  }

  void Repaint(HWND h) { InvalidateRect(h, nullptr, TRUE); }
  // Rows or columns changed: drawn again, and the bars follow what now fits.
  void Reshaped(HWND h) {
    Repaint(h);
    SyncBars(h);
  }

  // Sets the row's state bits under mask and tells the parent about a change.
  void SetState(HWND h, int i, UINT state, UINT mask) {
    Row& r = rows[static_cast<size_t>(i)];
    UINT old = r.state;
    // Bits outside mask keep their old value: a focused row (1) given state 2 under mask 2 becomes
    // 3, and under mask 3 becomes 2.
    UINT nw = (old & ~mask) | (state & mask);
    // Setting what is already set is silent, so callers may repeat a state without extra
    // LVN_ITEMCHANGED.
    if (nw == old) return;
    r.state = nw;
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uNewState = nw;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = r.param;
    // Sent last, with everything copied into nm beforehand: the parent may change the rows while
    // answering, and r could then refer to a row that is gone.
    NotifyParent(h, &nm.hdr, LVN_ITEMCHANGED);
  }
  // State changes that keep the focus on one row, and one selection in single-select lists.
  void ApplyState(HWND h, int i, UINT state, UINT mask) {
    // The other rows lose the focus first, so the parent hears of the loss before the gain and
    // does not find two focused rows in between.
    if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
      for (int k = 0; k < Count(); ++k)
        if (k != i && (rows[static_cast<size_t>(k)].state & LVIS_FOCUSED)) SetState(h, k, 0, LVIS_FOCUSED);
    if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (StyleOf(h) & LVS_SINGLESEL))
      for (int k = 0; k < Count(); ++k)
        if (k != i && (rows[static_cast<size_t>(k)].state & LVIS_SELECTED)) SetState(h, k, 0, LVIS_SELECTED);
    SetState(h, i, state, mask);
    Repaint(h);
  }
  // Leaves row i as the only selected one and focuses it. An invalid i, such as the -1 that Press
  // passes for empty space, only clears the selection and leaves the focus where it was.
  void SelectOnly(HWND h, int i) {
    for (int k = 0; k < Count(); ++k)
      if (k != i && (rows[static_cast<size_t>(k)].state & LVIS_SELECTED)) SetState(h, k, 0, LVIS_SELECTED);
    if (Valid(i)) ApplyState(h, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    Repaint(h);
  }
  // -1 when no row has the focus; the arrow keys count on that value.
  int Focused() const {
    for (int k = 0; k < Count(); ++k)
      if (rows[static_cast<size_t>(k)].state & LVIS_FOCUSED) return k;
    return -1;
  }

  // Scrolls no further than needed and returns false only for an invalid row. With partialOk, a
  // row whose top edge is above the client area's bottom is left as it is.
  bool EnsureVisible(HWND h, int i, bool partialOk) {
    if (!Valid(i)) return false;
    int per = std::max(1, PerPage(h));
    if (i < top) {
      top = i;
    } else if (i >= top + per) {
      RECT c;
      GetClientRect(h, &c);
      RECT r = RowRect(h, i);
      // Makes row i the last whole row: with 10 rows a page, row 12 gives top 3, showing 3 to 12.
      if (!(partialOk && r.top < c.bottom)) top = i - per + 1;
    } else {
      return true;
    }
    Reshaped(h);
    return true;
  }
  // The top that puts the last row at the bottom of the page: 25 rows at 10 a page give 15. 0 when
  // all rows fit.
  int MaxTop(HWND h) { return std::max(0, Count() - std::max(1, PerPage(h))); }
  int MaxLeft(HWND h) {
    RECT c;
    GetClientRect(h, &c);
    return std::max(0, TotalWidth() - static_cast<int>(c.right));
  }
  // Calls SyncBars even when top stays the same. LVM_DELETEITEM relies on this: it passes the
  // current top to have it clamped and the bars fitted to the new row count.
  void ScrollTo(HWND h, int t) {
    t = std::clamp(t, 0, MaxTop(h));
    if (t != top) {
      top = t;
      Repaint(h);
    }
    SyncBars(h);
  }
  // The columns and the header with them.
  void ScrollXTo(HWND h, int x) {
    x = std::clamp(x, 0, MaxLeft(h));
    if (x != left) {
      left = x;
      // The header is a window of its own, so it has to be moved to stay above its columns.
      Layout(h);
      Repaint(h);
    }
    SyncBars(h);
  }

  // Shows a bar where the rows or the columns do not fit, hides it where they
  // do, and gives each its range, page and position. What fits is measured
  // on the window without bars, so asking again gives the same answer.
  void SyncBars(HWND h) {
    // Showing or hiding a bar resizes the client area, and the WM_SIZE this sends calls SyncBars
    // again; the inner call must do nothing.
    if (syncing) return;
    syncing = true;
    DWORD st = StyleOf(h);
    RECT c;
    GetClientRect(h, &c);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // Adds back what visible bars take: a client width of 183 beside a 17-pixel bar counts as 200.
    int width = c.right + ((st & WS_VSCROLL) ? bar : 0), height = c.bottom + ((st & WS_HSCROLL) ? bar : 0);
    int rh = RowHeight(h), hh = HeaderHeight(h), total = TotalWidth();
    auto rowsFit = [&](int ht) { return Count() <= std::max(0, ht - hh) / rh; };
    bool vertical = !rowsFit(height), horizontal = total > width;
    // A bar takes room from the other direction. At width 200 with columns of 190 no horizontal
    // bar is needed, but a 17-pixel vertical bar leaves 183, and then it is. The next line does
    // the same for the height. One check each way is enough, since a bar once needed stays needed.
    if (vertical && !horizontal) horizontal = total > width - bar;
    if (horizontal && !vertical) vertical = !rowsFit(height - bar);
    platform::user::ShowScrollBarOf(h, SB_VERT, vertical);
    platform::user::ShowScrollBarOf(h, SB_HORZ, horizontal);
    syncing = false;
    // What the new client area leaves to scroll.
    int t = std::min(top, MaxTop(h)), x = std::min(left, MaxLeft(h));
    // Positions are only lowered here, when rows or columns went away or the window grew. Layout
    // is needed because left also places the header.
    if (t != top || x != left) {
      top = t;
      left = x;
      Layout(h);
      Repaint(h);
    }
    // Read again because the bars may have changed the client area since the first time.
    GetClientRect(h, &c);
    // Ranges end at the last row and the last pixel, so 25 rows run from 0 to 24.
    platform::user::SetScrollBar(h, SB_VERT, 0, Count() - 1, PerPage(h), top);
    platform::user::SetScrollBar(h, SB_HORZ, 0, total - 1, c.right, left);
  }
  void Scroll(HWND h, bool vertical, WPARAM w) {
    RECT c;
    GetClientRect(h, &c);
    int to;
    // The target is used only when ScrollTarget returns true. Rows scroll by one a line, columns
    // by kColumnStep pixels, and both by what is visible a page.
    if (vertical && platform::user::ScrollTarget(h, SB_VERT, w, top, 1, std::max(1, PerPage(h)), Count(), &to))
      ScrollTo(h, to);
    if (!vertical && platform::user::ScrollTarget(h, SB_HORZ, w, left, kColumnStep,
                                                  std::max(1, static_cast<int>(c.right)), TotalWidth(), &to))
      ScrollXTo(h, to);
  }

  // Builds the data of the click notifications from a mouse message. Off the rows iItem is -1 and
  // lParam stays 0, and the notification is still sent.
  NMITEMACTIVATE Activate(HWND h, LPARAM l, WPARAM keys) {
    NMITEMACTIVATE nm{};
    LVHITTESTINFO info{};
    info.pt = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    nm.iItem = HitTest(h, &info);
    nm.iSubItem = info.iSubItem;
    nm.ptAction = info.pt;
    nm.uKeyFlags = static_cast<UINT>(keys);
    if (Valid(nm.iItem)) nm.lParam = rows[static_cast<size_t>(nm.iItem)].param;
    return nm;
  }

  // The press: the row under it becomes focused (and selected); elsewhere the selection goes.
  int Press(HWND h, LPARAM l, WPARAM keys, bool right) {
    if (GetFocus() != h) SetFocus(h);
    LVHITTESTINFO info{};
    info.pt = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    int i = HitTest(h, &info);
    // Ctrl means adding to a selection, so it is ignored where only one row may be selected.
    bool ctrl = (keys & MK_CONTROL) && !(StyleOf(h) & LVS_SINGLESEL);
    if (!Valid(i)) {
      // A right press or a Ctrl press on empty space leaves the selection alone.
      if (!ctrl && !right) SelectOnly(h, -1);
      return i;
    }
    // A right press on a selected row moves only the focus, so a menu opened by it can act on the
    // whole selection.
    if (right && (rows[static_cast<size_t>(i)].state & LVIS_SELECTED)) {
      ApplyState(h, i, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (ctrl) {
      // Flips the selection of this row and focuses it: state 0 becomes 3 (selected and focused),
      // state 3 becomes 1 (focused only). Other rows stay selected.
      ApplyState(h, i, (rows[static_cast<size_t>(i)].state ^ LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    } else {
      SelectOnly(h, i);
    }
    return i;
  }

  // Targets past either end stop at the first or last row, so the key cases need no range checks
  // of their own. Does nothing in an empty list.
  void KeyMove(HWND h, int to) {
    if (Count() == 0) return;
    to = std::clamp(to, 0, Count() - 1);
    SelectOnly(h, to);
    EnsureVisible(h, to, false);
  }

  // ---- painting ----

  LRESULT CustomDraw(HWND h, NMLVCUSTOMDRAW& cd, DWORD stage) {
    cd.nmcd.dwDrawStage = stage;
    return NotifyParent(h, &cd.nmcd.hdr, NM_CUSTOMDRAW);
  }

  // Draws one cell with the colours in cd, which the parent may have changed. Highlight colours
  // replace them in a selected row, in the first column or, with full-row selection, in all
  // columns.
  void DrawSubItem(HWND h, HDC dc, int i, int c, const NMLVCUSTOMDRAW& cd, bool selected) {
    const Row& row = rows[static_cast<size_t>(i)];
    const Column& col = columns[static_cast<size_t>(c)];
    RECT r = SubItemRect(h, i, c);
    bool fullRow = (exStyle & LVS_EX_FULLROWSELECT) != 0;
    bool lit = selected && (c == 0 || fullRow);
    COLORREF bk = cd.clrTextBk, fg = cd.clrText;
    if (lit) {
      // A selection that shows without the focus is drawn in the button colour, so it can be told
      // from the active one.
      bk = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
      fg = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    }
    RECT text = r;
    if (c == 0) {
      RECT lb = LabelRect(h, i);
      RECT fill = r;
      // Without full-row selection the fill starts at the label, which leaves the icon on the
      // window colour.
      fill.left = fullRow ? r.left : lb.left;
      // CLR_NONE and CLR_DEFAULT are not colours to fill with; the background Paint has drawn
      // shows through.
      if (bk != CLR_NONE && bk != CLR_DEFAULT) FillColor(dc, fill, bk);
      // The picture over the row's background, selected or not.
      RECT ic = IconRect(h, i);
      if (small && row.image >= 0 && GetImageHooks().drawImage) {
        SIZE s = ImageSize();
        // Centres the image: in a 25-pixel row a 16-pixel image starts (25 - 16) / 2 = 4 pixels
        // down.
        int y = ic.top + (ic.bottom - ic.top - s.cy) / 2;
        GetImageHooks().drawImage(small, row.image, dc, ic.left, y);
      }
      text.left = lb.left + 2;
    } else {
      if (bk != CLR_NONE && bk != CLR_DEFAULT) FillColor(dc, r, bk);
      text.left += kTextMargin;
    }
    text.right -= kTextMargin / 2;
    // A column too narrow for its margins keeps its background and image but gets no text.
    if (text.right <= text.left) return;
    UINT f = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if ((col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT) f |= DT_RIGHT;
    if ((col.fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER) f |= DT_CENTER;
    SetTextColor(dc, fg == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : fg);
    SetBkMode(dc, TRANSPARENT);
    // Looked up by the column's subItem, not by its position c.
    const std::string& s = row.Text(col.subItem);
    if (!s.empty()) DrawTextA(dc, s.c_str(), -1, &text, f);
  }

  // whole is the parent's answer to the prepaint of the list. Row stages are sent only if it asked
  // for them there, and sub-item stages only if it asked in its answer for the row.
  void DrawRow(HWND h, HDC dc, int i, LRESULT whole) {
    const Row& row = rows[static_cast<size_t>(i)];
    bool selected = (row.state & LVIS_SELECTED) && (focused || (StyleOf(h) & LVS_SHOWSELALWAYS));
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = RowRect(h, i);
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
    // The parent is told about the selection even when it is not drawn, but about the focus only
    // while the list has it.
    cd.nmcd.uItemState = ((row.state & LVIS_SELECTED) ? UINT{CDIS_SELECTED} : 0u) |
                         ((row.state & LVIS_FOCUSED) && focused ? UINT{CDIS_FOCUS} : 0u);
    cd.nmcd.lItemlParam = row.param;
    cd.clrText = GetSysColor(COLOR_WINDOWTEXT);
    cd.clrTextBk = GetSysColor(COLOR_WINDOW);
    // The parent may select fonts into dc. This one is put back on both ways out, so that the next
    // row starts with the list's font.
    HGDIOBJ base = GetCurrentObject(dc, OBJ_FONT);
    LRESULT item = CDRF_DODEFAULT;
    if (whole & CDRF_NOTIFYITEMDRAW) item = CustomDraw(h, cd, CDDS_ITEMPREPAINT);
    if (item & CDRF_SKIPDEFAULT) {
      SelectObject(dc, base);
      return;
    }
    // The row's font: the one the parent selected when it said so.
    HGDIOBJ rowFont = (item & CDRF_NEWFONT) ? GetCurrentObject(dc, OBJ_FONT) : base;
    // Copied after the parent's answer for the row, so its row colours are the starting point of
    // every cell.
    NMLVCUSTOMDRAW rowColours = cd;
    for (size_t c = 0; c < columns.size(); ++c) {
      SelectObject(dc, rowFont);
      // A fresh copy for each cell: colours the parent sets for one sub-item do not carry over to
      // the next.
      NMLVCUSTOMDRAW sub = rowColours;
      sub.iSubItem = static_cast<int>(c);
      sub.nmcd.rc = SubItemRect(h, i, static_cast<int>(c));
      LRESULT r = CDRF_DODEFAULT;
      if (item & CDRF_NOTIFYSUBITEMDRAW) r = CustomDraw(h, sub, CDDS_ITEMPREPAINT | CDDS_SUBITEM);
      if (r & CDRF_SKIPDEFAULT) continue;
      // A font the parent selected counts only if it also returned CDRF_NEWFONT; otherwise the
      // row's font is selected again.
      if (!(r & CDRF_NEWFONT)) SelectObject(dc, rowFont);
      DrawSubItem(h, dc, i, static_cast<int>(c), sub, selected);
    }
    SelectObject(dc, base);
    // Drawn after the cells, whose fills would cover the frame.
    if ((row.state & LVIS_FOCUSED) && focused) {
      RECT fr = (exStyle & LVS_EX_FULLROWSELECT) ? RowRect(h, i) : LabelRect(h, i);
      FrameRect(dc, &fr, GetSysColorBrush(COLOR_BTNSHADOW));
    }
    if (item & CDRF_NOTIFYPOSTPAINT) CustomDraw(h, cd, CDDS_ITEMPOSTPAINT);
  }

  void Paint(HWND h, HDC dc) override {
    RECT c;
    GetClientRect(h, &c);
    FillColor(dc, c, GetSysColor(COLOR_WINDOW));
    FontScope fs(dc, font);
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = c;
    LRESULT whole = CustomDraw(h, cd, CDDS_PREPAINT);
    if (!(whole & CDRF_SKIPDEFAULT)) {
      // One more than the whole rows, for the row cut off at the bottom.
      int per = PerPage(h) + 1;
      for (int i = top; i < Count() && i < top + per; ++i) DrawRow(h, dc, i, whole);
      if (exStyle & LVS_EX_GRIDLINES) {
        HBRUSH grid = GetSysColorBrush(COLOR_BTNFACE);
        // Vertical lines only, in the last pixel of each column: widths 50 and 80 put them at x =
        // 49 and 129 before scrolling. They come after the rows, whose fills would cover them, and
        // run down to the bottom of the client area.
        for (size_t k = 1; k <= columns.size(); ++k) {
          RECT v{ColumnLeft(static_cast<int>(k)) - 1 - left, HeaderHeight(h), ColumnLeft(static_cast<int>(k)) - left, c.bottom};
          FillRect(dc, &v, grid);
        }
      }
    }
    if (whole & CDRF_NOTIFYPOSTPAINT) CustomDraw(h, cd, CDDS_POSTPAINT);
  }

  void Layout(HWND h) {
    if (!header) return;
    RECT c;
    GetClientRect(h, &c);
    int hh = (StyleOf(h) & LVS_NOCOLUMNHEADER) ? 0 : FontHeight(h) + 6;
    // Shifted left by the scroll position and widened by as much, so its right end stays at the
    // client edge: with left 30 and a client width of 200 it runs from -30 and is 230 wide.
    MoveWindow(header, -left, 0, c.right + left, hh, TRUE);
    if (hh == 0) ShowWindow(header, SW_HIDE);
  }

  // For widths set through the list. If the header reports the change back, the WM_NOTIFY case
  // stores the same number again.
  void SyncHeaderWidth(int c) {
    HDITEMA hd{};
    hd.mask = HDI_WIDTH;
    hd.cxy = columns[static_cast<size_t>(c)].width;
    SendMessageA(header, HDM_SETITEMA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&hd));
  }

  LRESULT Handle(HWND h, UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_CREATE:
        header = CreateWindowExA(0, WC_HEADERA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, h,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(kHeaderId)), nullptr, nullptr);
        // -1 from WM_CREATE makes the creation of the window fail.
        if (!header) return -1;
        ownFont = NewIconTitleFont();
        // Has to be set before Layout, which takes the header's height from FontHeight.
        font = ownFont;
        SendMessageA(header, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        Layout(h);
        SyncBars(h);
        return 0;
      case WM_SIZE:
        // Layout goes before SyncBars, since what fits is worked out from the header's present
        // height.
        Layout(h);
        SyncBars(h);
        return 0;
      case WM_VSCROLL:
      case WM_HSCROLL: Scroll(h, m == WM_VSCROLL, w); return 0;
      case WM_GETFONT: return reinterpret_cast<LRESULT>(given);
      case WM_SETFONT:
        given = reinterpret_cast<HFONT>(w);
        // A null font brings back the list's own one.
        font = given ? given : ownFont;
        // Forces the rows to be measured with the new font before SyncBars counts how many fit.
        rowHeight = 0;
        if (header) SendMessageA(header, WM_SETFONT, reinterpret_cast<WPARAM>(font), l);
        Layout(h);
        SyncBars(h);
        if (l) Repaint(h);
        return 0;
      // Keeps a dialog from taking the arrow keys to move between its controls.
      case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_SETFOCUS:
        focused = true;
        Repaint(h);
        return 0;
      case WM_KILLFOCUS:
        focused = false;
        Repaint(h);
        return 0;
      case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        // Only the header's notifications are handled and passed on.
        if (!hdr || hdr->hwndFrom != header) return 0;
        if (hdr->code == HDN_ITEMCHANGED) {
          auto* nm = reinterpret_cast<NMHEADERA*>(l);
          if (nm->pitem && (nm->pitem->mask & HDI_WIDTH) && nm->iItem >= 0 &&
              static_cast<size_t>(nm->iItem) < columns.size()) {
            // The header has already changed its item, so the width is only copied here and not
            // sent back.
            columns[static_cast<size_t>(nm->iItem)].width = nm->pitem->cxy;
            Reshaped(h);
          }
        }
        // The list's parent hears its header too, and may refuse what the header asks.
        HWND parent = GetParent(h);
        return parent ? SendMessageA(parent, WM_NOTIFY, w, l) : 0;
      }
      case WM_LBUTTONDOWN: {
        leftDown = true;
        afterDblClk = false;
        Press(h, l, w, false);
        return 0;
      }
      case WM_LBUTTONDBLCLK: {
        Press(h, l, w, false);
        NMITEMACTIVATE nm = Activate(h, l, w);
        // Both flags are set before the parent is told: if it runs a message loop while answering,
        // the release that arrives there already finds them.
        afterDblClk = true;
        leftDown = true;
        NotifyParent(h, &nm.hdr, NM_DBLCLK);
        return 0;
      }
      case WM_LBUTTONUP:
        if (leftDown && !afterDblClk) {
          NMITEMACTIVATE nm = Activate(h, l, w);
          NotifyParent(h, &nm.hdr, NM_CLICK);
        }
        leftDown = false;
        afterDblClk = false;
        return 0;
      case WM_RBUTTONDOWN: Press(h, l, w, true); return 0;
      case WM_RBUTTONUP: {
        NMITEMACTIVATE nm = Activate(h, l, w);
        NotifyParent(h, &nm.hdr, NM_RCLICK);
        return DefWindowProcA(h, m, w, l);  // then WM_CONTEXTMENU, which reaches the parent
      }
      // Three rows for each wheel step: a delta of 120 lowers top by 3, one of -240 raises it by
      // 6. ScrollTo keeps the result in range.
      case WM_MOUSEWHEEL: ScrollTo(h, top - GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA * 3); return 0;
      case WM_KEYDOWN: {
        struct {
          // Must stay first, because the parent gets the address of hdr and reads the rest from
          // there.
          NMHDR hdr;
          WORD wVKey;
          UINT flags;
        } kd{};
        kd.wVKey = static_cast<WORD>(w);
        NotifyParent(h, &kd.hdr, LVN_KEYDOWN);
        // Read after the notification, as the parent may have changed the rows or the focus while
        // answering.
        int f = Focused();
        int per = std::max(1, PerPage(h));
        switch (w) {
          // With no focused row f is -1, so this goes to row 0.
          case VK_DOWN: KeyMove(h, f + 1); return 0;
          case VK_UP: KeyMove(h, f < 0 ? 0 : f - 1); return 0;
          case VK_HOME: KeyMove(h, 0); return 0;
          case VK_END: KeyMove(h, Count() - 1); return 0;
          // One less than a page, so that a row stays in view: with 10 rows a page, row 9 goes to
          // 18, top becomes 9 and the old row is now the first.
          case VK_NEXT: KeyMove(h, f + per - 1); return 0;
          case VK_PRIOR: KeyMove(h, f - per + 1); return 0;
          case VK_LEFT: ScrollXTo(h, left - kColumnStep); return 0;
          case VK_RIGHT: ScrollXTo(h, left + kColumnStep); return 0;
          case VK_SPACE:
            // Only ever selects; in a list with multiple selection the other selected rows stay
            // so.
            if (Valid(f)) ApplyState(h, f, LVIS_SELECTED, LVIS_SELECTED);
            return 0;
          default: return DefWindowProcA(h, m, w, l);
        }
      }
      // ---- columns ----
      case LVM_INSERTCOLUMNA: {
        auto* in = reinterpret_cast<const LVCOLUMNA*>(l);
        if (!in) return -1;
        // An index past the end appends the column.
        int at = std::clamp(static_cast<int>(w), 0, static_cast<int>(columns.size()));
        Column col;
        if (in->mask & LVCF_FMT) col.fmt = in->fmt;
        if (in->mask & LVCF_WIDTH) col.width = std::max(0, in->cx);
        // Without LVCF_SUBITEM the column shows the text numbered like the position it is inserted
        // at.
        col.subItem = (in->mask & LVCF_SUBITEM) ? in->iSubItem : at;
        columns.insert(columns.begin() + at, col);
        HDITEMA hd{};
        hd.mask = HDI_WIDTH | HDI_FORMAT | HDI_TEXT;
        hd.cxy = col.width;
        hd.fmt = (col.fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING;
        hd.pszText = (in->mask & LVCF_TEXT) ? in->pszText : nullptr;
        // Inserted at the same index as in columns, so the two stay in step.
        SendMessageA(header, HDM_INSERTITEMA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&hd));
        Reshaped(h);
        return at;
      }
      case LVM_DELETECOLUMN: {
        int c = static_cast<int>(w);
        if (c < 0 || static_cast<size_t>(c) >= columns.size()) return FALSE;
        // Only the column goes. The rows keep their texts, and the remaining columns keep their
        // subItem.
        columns.erase(columns.begin() + c);
        SendMessageA(header, HDM_DELETEITEM, w, 0);
        Reshaped(h);
        return TRUE;
      }
      case LVM_GETCOLUMNWIDTH: {
        int c = static_cast<int>(w);
        return c < 0 || static_cast<size_t>(c) >= columns.size() ? 0 : columns[static_cast<size_t>(c)].width;
      }
      case LVM_SETCOLUMNWIDTH: {
        int c = static_cast<int>(w);
        if (c < 0 || static_cast<size_t>(c) >= columns.size()) return FALSE;
        // The low word is read as a signed number, so 0xFFFF counts as -1 and is stored as 0.
        columns[static_cast<size_t>(c)].width = std::max(0, static_cast<int>(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(l)))));
        SyncHeaderWidth(c);
        Reshaped(h);
        return TRUE;
      }
      case LVM_GETCOLUMNA:
      case LVM_SETCOLUMNA: {
        int c = static_cast<int>(w);
        auto* p = reinterpret_cast<LVCOLUMNA*>(l);
        if (c < 0 || static_cast<size_t>(c) >= columns.size() || !p) return FALSE;
        Column& col = columns[static_cast<size_t>(c)];
        HDITEMA hd{};
        if (m == LVM_GETCOLUMNA) {
          if (p->mask & LVCF_FMT) p->fmt = col.fmt;
          if (p->mask & LVCF_WIDTH) p->cx = col.width;
          if (p->mask & LVCF_SUBITEM) p->iSubItem = col.subItem;
          if (p->mask & LVCF_TEXT) {
            // Titles are kept by the header alone, so they are fetched from there straight into
            // the caller's buffer.
            hd.mask = HDI_TEXT;
            hd.pszText = p->pszText;
            hd.cchTextMax = p->cchTextMax;
            SendMessageA(header, HDM_GETITEMA, w, reinterpret_cast<LPARAM>(&hd));
          }
          return TRUE;
        }
        if (p->mask & LVCF_FMT) col.fmt = p->fmt;
        if (p->mask & LVCF_WIDTH) col.width = std::max(0, p->cx);
        if (p->mask & LVCF_SUBITEM) col.subItem = p->iSubItem;
        hd.mask = HDI_WIDTH | HDI_FORMAT;
        hd.cxy = col.width;
        hd.fmt = (col.fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING;
        if (p->mask & LVCF_TEXT) {
          // The title is sent only when the caller gives one; without HDI_TEXT the header leaves
          // it as it is.
          hd.mask |= HDI_TEXT;
          hd.pszText = p->pszText;
        }
        SendMessageA(header, HDM_SETITEMA, w, reinterpret_cast<LPARAM>(&hd));
        Reshaped(h);
        return TRUE;
      }
      case LVM_GETHEADER: return reinterpret_cast<LRESULT>(header);
      // ---- rows ----
      case LVM_INSERTITEMA: {
        auto* in = reinterpret_cast<const LVITEMA*>(l);
        // Only whole rows are inserted; the texts of further sub-items are set afterwards.
        if (!in || in->iSubItem != 0) return -1;
        int at = std::clamp(in->iItem, 0, Count());
        Row r;
        r.texts.resize(1);
        if ((in->mask & LVIF_TEXT) && in->pszText) r.texts[0] = in->pszText;
        if (in->mask & LVIF_IMAGE) r.image = in->iImage;
        if (in->mask & LVIF_PARAM) r.param = in->lParam;
        // A bit counts only when it is in both state and stateMask.
        if (in->mask & LVIF_STATE) r.state = in->state & in->stateMask & (LVIS_SELECTED | LVIS_FOCUSED);
        rows.insert(rows.begin() + at, r);
        // The new row takes the focus from the others directly in their state, so no
        // LVN_ITEMCHANGED is sent for it.
        if (r.state & LVIS_FOCUSED)
          for (int k = 0; k < Count(); ++k)
            if (k != at) rows[static_cast<size_t>(k)].state &= ~static_cast<UINT>(LVIS_FOCUSED);
        Reshaped(h);
        return at;
      }
      case LVM_SETITEMA:
      case LVM_GETITEMA: {
        auto* p = reinterpret_cast<LVITEMA*>(l);
        if (!p || !Valid(p->iItem) || p->iSubItem < 0) return FALSE;
        Row& r = rows[static_cast<size_t>(p->iItem)];
        if (m == LVM_GETITEMA) {
          if (p->mask & LVIF_TEXT) CopyOut(r.Text(p->iSubItem), p->pszText, static_cast<size_t>(std::max(0, p->cchTextMax)));
          // Image, item data and state belong to the row and are returned for any sub-item, but
          // the set message changes them only through sub-item 0.
          if (p->mask & LVIF_IMAGE) p->iImage = r.image;
          if (p->mask & LVIF_PARAM) p->lParam = r.param;
          if (p->mask & LVIF_STATE) p->state = r.state & p->stateMask;
          return TRUE;
        }
        if (p->mask & LVIF_TEXT) r.SetText(p->iSubItem, p->pszText);
        if (p->iSubItem == 0) {
          if (p->mask & LVIF_IMAGE) r.image = p->iImage;
          if (p->mask & LVIF_PARAM) r.param = p->lParam;
          if (p->mask & LVIF_STATE) ApplyState(h, p->iItem, p->state, p->stateMask & (LVIS_SELECTED | LVIS_FOCUSED));
        }
        Repaint(h);
        return TRUE;
      }
      case LVM_SETITEMTEXTA:
      case LVM_GETITEMTEXTA: {
        int i = static_cast<int>(w);
        auto* p = reinterpret_cast<LVITEMA*>(l);
        if (!p || !Valid(i) || p->iSubItem < 0) return m == LVM_GETITEMTEXTA ? 0 : FALSE;
        Row& r = rows[static_cast<size_t>(i)];
        if (m == LVM_GETITEMTEXTA) return static_cast<LRESULT>(CopyOut(r.Text(p->iSubItem), p->pszText, static_cast<size_t>(std::max(0, p->cchTextMax))));
        r.SetText(p->iSubItem, p->pszText);
        Repaint(h);
        return TRUE;
      }
      case LVM_SETITEMSTATE: {
        auto* p = reinterpret_cast<const LVITEMA*>(l);
        if (!p) return FALSE;
        UINT mask = p->stateMask & (LVIS_SELECTED | LVIS_FOCUSED);
        int i = static_cast<int>(w);
        if (i == -1) {
          // -1 stands for all rows. The focus bit is taken out of the mask because only one row
          // may have the focus.
          for (int k = 0; k < Count(); ++k) SetState(h, k, p->state, mask & ~static_cast<UINT>(LVIS_FOCUSED));
          Repaint(h);
          return TRUE;
        }
        if (!Valid(i)) return FALSE;
        ApplyState(h, i, p->state, mask);
        return TRUE;
      }
      case LVM_GETITEMSTATE: {
        int i = static_cast<int>(w);
        return Valid(i) ? static_cast<LRESULT>(rows[static_cast<size_t>(i)].state & static_cast<UINT>(l)) : 0;
      }
      case LVM_GETNEXTITEM: {
        UINT flags = LOWORD(static_cast<uintptr_t>(l));
        // Without either flag want is 0, which every row matches, so the answer is simply the
        // neighbouring row.
        UINT want = ((flags & LVNI_SELECTED) ? UINT{LVIS_SELECTED} : 0u) | ((flags & LVNI_FOCUSED) ? UINT{LVIS_FOCUSED} : 0u);
        int step = (flags & LVNI_ABOVE) ? -1 : 1;
        // The search leaves out the row given: -1 starts at row 0, and with LVNI_ABOVE 5 starts at
        // row 4.
        for (int i = static_cast<int>(w) + step; i >= 0 && i < Count(); i += step)
          if ((rows[static_cast<size_t>(i)].state & want) == want) return i;
        return -1;
      }
      case LVM_GETSELECTEDCOUNT: {
        int n = 0;
        for (const Row& r : rows)
          if (r.state & LVIS_SELECTED) ++n;
        return n;
      }
      case LVM_DELETEITEM: {
        int i = static_cast<int>(w);
        if (!Valid(i)) return FALSE;
        NMLISTVIEW nm{};
        nm.iItem = i;
        nm.lParam = rows[static_cast<size_t>(i)].param;
        // Sent while the row still exists, so the parent can release what the item data refers to.
        NotifyParent(h, &nm.hdr, LVN_DELETEITEM);
        if (!Valid(i)) return FALSE;  // the parent emptied the list while answering
        rows.erase(rows.begin() + i);
        ScrollTo(h, top);
        Repaint(h);
        return TRUE;
      }
      case LVM_DELETEALLITEMS: {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        // A nonzero answer means the parent does not want to hear of each row, and the loop is
        // skipped.
        if (!NotifyParent(h, &nm.hdr, LVN_DELETEALLITEMS)) {
          for (int i = 0; i < Count(); ++i) {
            NMLISTVIEW one{};
            one.iItem = i;
            one.lParam = rows[static_cast<size_t>(i)].param;
            NotifyParent(h, &one.hdr, LVN_DELETEITEM);
          }
        }
        rows.clear();
        top = 0;
        Reshaped(h);
        return TRUE;
      }
      case LVM_GETITEMCOUNT: return Count();
      case LVM_FINDITEMA: {
        auto* f = reinterpret_cast<const LVFINDINFOA*>(l);
        if (!f) return -1;
        // Starts after the row given, so -1 searches the whole list.
        for (int i = std::max(0, static_cast<int>(w) + 1); i < Count(); ++i) {
          const Row& r = rows[static_cast<size_t>(i)];
          if ((f->flags & LVFI_PARAM) && r.param == f->lParam) return i;
          // Compares the whole text of sub-item 0; part of it is not enough.
          if ((f->flags & LVFI_STRING) && f->psz && EqualNoCase(r.Text(0), f->psz)) return i;
        }
        return -1;
      }
      case LVM_GETITEMRECT: {
        int i = static_cast<int>(w);
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r || !Valid(i)) return FALSE;
        // The caller puts the kind of rectangle wanted in r->left, which the result then
        // overwrites.
        switch (r->left) {
          case LVIR_ICON: *r = IconRect(h, i); break;
          case LVIR_LABEL: *r = LabelRect(h, i); break;
          case LVIR_SELECTBOUNDS:
            if (exStyle & LVS_EX_FULLROWSELECT) {
              *r = RowRect(h, i);
            } else {
              RECT ic = IconRect(h, i);
              *r = LabelRect(h, i);
              r->left = ic.left;
            }
            break;
          default: *r = RowRect(h, i); break;
        }
        return TRUE;
      }
      case LVM_GETSUBITEMRECT: {
        int i = static_cast<int>(w);
        auto* r = reinterpret_cast<RECT*>(l);
        if (!r || !Valid(i) || r->top < 0 || static_cast<size_t>(r->top) >= columns.size()) return FALSE;
        // Both inputs come in the rectangle, so they are copied out before the result is written
        // over them. sub is used as a column position.
        int sub = r->top, code = r->left;
        if (sub == 0 && code == LVIR_ICON) *r = IconRect(h, i);
        else if (sub == 0 && code == LVIR_LABEL) *r = LabelRect(h, i);
        else *r = SubItemRect(h, i, sub);
        return TRUE;
      }
      case LVM_GETITEMPOSITION: {
        int i = static_cast<int>(w);
        auto* p = reinterpret_cast<POINT*>(l);
        if (!p || !Valid(i)) return FALSE;
        // The position is the row's upper left corner with scrolling taken off, so x is -left.
        RECT r = RowRect(h, i);
        *p = POINT{r.left, r.top};
        return TRUE;
      }
      case LVM_HITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(l);
        return info ? HitTest(h, info) : -1;
      }
      case LVM_SUBITEMHITTEST: {
        auto* info = reinterpret_cast<LVHITTESTINFO*>(l);
        if (!info) return -1;
        int i = HitTest(h, info);
        // Without full-row selection HitTest answers LVHT_NOWHERE for a point in column 2, but has
        // already set iSubItem to 2; only the row is missing. The same flag also covers the header
        // and the space past the rows or columns, which the checks below leave out.
        if (i < 0 && (info->flags & LVHT_NOWHERE)) {
          // Sub-items count too: a point on any column of a row.
          int hh = HeaderHeight(h);
          int row = info->pt.y >= hh ? top + (info->pt.y - hh) / RowHeight(h) : -1;
          if (Valid(row) && info->pt.x + left < TotalWidth()) {
            info->iItem = i = row;
            info->flags = LVHT_ONITEMLABEL;
          }
        }
        return i;
      }
      case LVM_ENSUREVISIBLE: return EnsureVisible(h, static_cast<int>(w), l != 0);
      case LVM_GETTOPINDEX: return top;
      case LVM_GETCOUNTPERPAGE: return PerPage(h);
      case LVM_SETIMAGELIST:
      case LVM_GETIMAGELIST: {
        // The small list sets the row height and supplies the pictures; the other two are just
        // kept and handed back.
        HIMAGELIST* slot = w == static_cast<WPARAM>(LVSIL_SMALL) ? &small : w == static_cast<WPARAM>(LVSIL_NORMAL) ? &normal
                         : w == static_cast<WPARAM>(LVSIL_STATE)  ? &stateList
                                                                  : nullptr;
        if (!slot) return 0;
        HIMAGELIST old = *slot;
        if (m == LVM_SETIMAGELIST) {
          *slot = reinterpret_cast<HIMAGELIST>(l);
          rowHeight = 0;
          Reshaped(h);
        }
        // The previous list goes back to the caller, who stays responsible for it; nothing here
        // destroys one.
        return reinterpret_cast<LRESULT>(old);
      }
      case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = exStyle;
        // A mask of 0 stands for all bits, so the new style replaces the old one; otherwise only
        // the bits in the mask change.
        DWORD mask = w ? static_cast<DWORD>(w) : 0xFFFFFFFFu;
        exStyle = (exStyle & ~mask) | (static_cast<DWORD>(l) & mask);
        Repaint(h);
        return static_cast<LRESULT>(old);
      }
      case LVM_GETEXTENDEDLISTVIEWSTYLE: return static_cast<LRESULT>(exStyle);
      default: return Default(h, m, w, l);
    }
  }
};

}  // namespace

LRESULT CALLBACK ListViewWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ControlProc<ListView>(h, m, w, l); }

}  // namespace platform::controls
