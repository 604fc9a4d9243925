// TrackPopupMenu: a popup window per open level, laid out from the menu's
// items (owner-drawn ones measured by the owner), driven by a nested modal
// loop that takes every input while the menu shows.
#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/gdi/gdi.h"
#include "platform/user/controls.h"
#include "platform/user/menu_internal.h"
#include "platform/user/menu_testing.h"
#include "platform/user/modal.h"

namespace platform::user::menus {
namespace {

// TrackPopupMenu puts a Tracker on its own stack, publishes it through tTracker and lets Track run
// until a command is chosen or the menu is given up. A level passes through Snapshot, Measure and
// Layout, in that order, before Show makes its window, because the window's size comes from the
// layout. Input enters at OnInput, moves the selection through Select, opens and closes levels
// through OpenSub and CloseFrom, and ends in Finish, which just records the result. Refresh serves
// as the loop's done test and rebuilds a level whose menu changed its generation. Levels work on
// copies of the items, so the menu lock is not held while the owner handles a message.
constexpr char kPopupClass[] = "MJ Popup Menu";
constexpr int kBorder = 3;        // frame and padding around the items
constexpr int kCheckColumn = 20;  // check marks and bitmaps, left of the label
constexpr int kArrowColumn = 16;  // the sub-menu arrow, right of the label
constexpr int kAccelGap = 16;     // between a label and its accelerator text
constexpr int kSeparatorHeight = 9;

// One open menu. items, rects and selectionChanged share one index; Layout rebuilds the last two,
// so it must follow each new Snapshot.
struct Level {
  HMENU menu{};
  HWND wnd{};
  std::vector<Item> items;
  std::vector<RECT> rects;  // client coordinates
  // Set by InvalidateItem and cleared by PaintLevel: the next paint of that item reports
  // ODA_SELECT instead of ODA_DRAWENTIRE.
  std::vector<bool> selectionChanged;
  // The menu's generation when items was copied. A difference tells Refresh to rebuild the level
  // and tells Measure not to write a size back.
  uint64_t generation = 0;
  // Index into items, -1 for none.
  int selected = -1;
  SIZE size{};
};

// levels[0] is the root menu, and levels[k + 1] is the sub-menu of the item selected in levels[k].
// Changing a selection therefore means closing what lies deeper first.
struct Tracker {
  HWND owner{};
  UINT flags = 0;
  std::vector<Level> levels;
  bool done = false;
  // 0 stands for "nothing chosen".
  UINT chosen = 0;
  // Created in Track and deleted by TrackPopupMenu once the windows are gone.
  HFONT font{};
  bool moved = false;    // the pointer moved since the menu opened
  bool pressed = false;  // a button went down since the menu opened
  // Screen position of the pointer when the menu opened; a WM_MOUSEMOVE reporting this same place
  // does not count as movement.
  POINT openPos{};
};

// The popup windows carry no pointer to their state, so PopupProc finds it here. Being per thread,
// it also limits each thread to one menu at a time.
thread_local Tracker* tTracker = nullptr;

// Allocated and not freed, so it stays usable while static objects are destroyed at exit. It
// guards the function object in Hook().
std::mutex& HookMu() {
  static std::mutex* mu = new std::mutex;
  return *mu;
}
platform::testing::PopupMenuHook& Hook() {
  static auto* hook = new platform::testing::PopupMenuHook;
  return *hook;
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The static initialiser runs once for the process, and its result is kept: a failed registration
// is not tried again.
bool RegisterPopupClass() {
  static bool ok = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PopupProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kPopupClass;
    return RegisterClassA(&wc) != 0;
  }();
  return ok;
}

// The label before the first tab and the accelerator after the last one.
std::u16string LabelOf(const std::u16string& text) { return text.substr(0, text.find(u'\t')); }
// "Open\tCtrl+O" gives "Ctrl+O". A tab at the very end gives an empty string, as substr accepts a
// start equal to the length.
std::u16string AccelOf(const std::u16string& text) {
  size_t tab = text.rfind(u'\t');
  return tab == std::u16string::npos ? std::u16string() : text.substr(tab + 1);
}

// Measures with whatever font is selected into dc, so the caller selects the menu font first.
// DT_CALCRECT fills in r without drawing.
SIZE TextSize(HDC dc, const std::u16string& s) {
  if (s.empty()) return SIZE{0, 0};
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &r, DT_CALCRECT | DT_SINGLELINE);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Copies the menu's items; false when the menu is gone.
bool Snapshot(Level& level) {
  std::lock_guard<std::mutex> lock(T().mu);
  Menu* m = Find(level.menu);
  if (!m) return false;
  level.items = m->items;
  level.generation = m->generation;
  return true;
}

// Owner-drawn items not yet measured ask the owner, once; the size is kept in the menu.
void Measure(Tracker& t, Level& level) {
  for (size_t i = 0; i < level.items.size(); ++i) {
    Item& it = level.items[i];
    if (!(it.type & MF_OWNERDRAW) || it.measured) continue;
    // The height starts at the standard menu height and the width at 0, which is what an owner
    // that ignores the message leaves in place.
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, static_cast<UINT>(GetSystemMetrics(SM_CYMENU)), it.data};
    SetMeasuringMenu(level.menu);
    SendMessageA(t.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
    SetMeasuringMenu(nullptr);
    it.measured = true;
    // The limit is applied while the values are still unsigned: an owner's -1 reads as a huge UINT
    // and becomes 4096, not a negative size.
    it.size = SIZE{static_cast<LONG>(std::min<UINT>(mis.itemWidth, 4096)),
                   static_cast<LONG>(std::min<UINT>(mis.itemHeight, 4096))};
    // Taken after the owner has answered. The mutex is not recursive, so holding it across
    // SendMessageA would deadlock if the handler came back to code that locks it.
    std::lock_guard<std::mutex> lock(T().mu);
    Menu* m = Find(level.menu);
    // The handler may have changed or destroyed the menu. Index i is sure to mean the same item
    // just while the generation is unchanged.
    if (m && m->generation == level.generation && i < m->items.size()) {
      m->items[i].measured = true;
      m->items[i].size = it.size;
    }
  }
}

// Stacks the items from kBorder down and gives them all the width of the widest. Heights 19, 9 and
// 19 give rows 3..22, 22..31 and 31..50, and a window 53 high. Owner-drawn items must have been
// through Measure.
void Layout(Tracker& t, Level& level) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, t.font);
  int width = 0;
  std::vector<int> heights;
  for (const Item& it : level.items) {
    SIZE s{0, 0};
    // Tested first, so an owner-drawn separator gets the owner's size and not kSeparatorHeight.
    if (it.type & MF_OWNERDRAW) {
      s = it.size;
    } else if (it.IsSeparator()) {
      s = SIZE{0, kSeparatorHeight};
    } else if (it.type & MF_BITMAP) {
      BITMAP bm{};
      if (it.bitmap && GetObjectA(it.bitmap, sizeof bm, &bm)) s = SIZE{bm.bmWidth, bm.bmHeight};
      s.cx += kCheckColumn + kArrowColumn;
    } else {
      SIZE label = TextSize(dc, LabelOf(it.text));
      std::u16string accel = AccelOf(it.text);
      SIZE acc = TextSize(dc, accel);
      // A label 60 wide with an accelerator 40 wide takes 20 + 60 + 16 + 40 + 16 = 152; without
      // the accelerator it takes 96.
      s.cx = kCheckColumn + label.cx + (accel.empty() ? 0 : kAccelGap + acc.cx) + kArrowColumn;
      s.cy = std::max<LONG>(GetSystemMetrics(SM_CYMENU), std::max(label.cy, acc.cy) + 4);
    }
    width = std::max<int>(width, s.cx);
    heights.push_back(s.cy);
  }
  SelectObject(dc, oldFont);
  ReleaseDC(nullptr, dc);
  level.rects.clear();
  int y = kBorder;
  for (int h : heights) {
    level.rects.push_back(RECT{kBorder, y, kBorder + width, y + h});
    y += h;
  }
  level.selectionChanged.assign(level.items.size(), false);
  // A rebuilt menu may be shorter than before; an index past its end would break the later
  // look-ups in items and rects.
  if (level.selected >= static_cast<int>(level.items.size())) level.selected = -1;
  level.size = SIZE{width + 2 * kBorder, y + kBorder};
}

RECT ScreenBounds() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// Keeps [pos, pos + len) on [lo, hi); `flip` is where it goes when it runs past hi.
LONG Fit(LONG pos, LONG len, LONG lo, LONG hi, LONG flip) {
  // With the range 0..1000, length 200 at position 900 would end at 1100, so the flip position is
  // taken, and that is clamped in turn.
  if (pos + len > hi) pos = flip;
  // The lower bound wins: length 1200 on 0..1000 gives min(pos, -200), then 0, so an oversized
  // menu shows its beginning.
  return std::max(lo, std::min(pos, hi - len));
}

UINT DrawState(const Item& it, bool selected) {
  UINT s = 0;
  if (selected) s |= ODS_SELECTED;
  if (it.state & MF_GRAYED) s |= ODS_GRAYED;
  if (it.state & MF_DISABLED) s |= ODS_DISABLED;
  if (it.state & MF_CHECKED) s |= ODS_CHECKED;
  if (it.state & MF_DEFAULT) s |= ODS_DEFAULT;
  return s;
}

void FillColor(HDC dc, const RECT& r, int color) { FillRect(dc, &r, GetSysColorBrush(color)); }

// A check mark of seven 3-pixel strokes, or the item's own check-mark bitmap.
void DrawCheck(HDC dc, const RECT& column, HBITMAP mark, COLORREF color) {
  int cx = (column.left + column.right) / 2, cy = (column.top + column.bottom) / 2;
  if (mark) {
    BITMAP bm{};
    if (!GetObjectA(mark, sizeof bm, &bm)) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, mark);
    BitBlt(dc, cx - bm.bmWidth / 2, cy - bm.bmHeight / 2, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    // The bitmap belongs to the menu item, so it is selected out again before the memory DC goes.
    SelectObject(mem, old);
    DeleteDC(mem);
    return;
  }
  // Top offset of each one-pixel column, every one three pixels high. Column 0 covers cy - 1 to cy
  // + 2, the low point is column 2, and column 6 ends highest, from cy - 3 to cy.
  static constexpr int kStart[7] = {2, 3, 4, 3, 2, 1, 0};
  HBRUSH brush = CreateSolidBrush(color);
  for (int i = 0; i < 7; ++i) {
    RECT r{cx - 3 + i, cy - 3 + kStart[i], cx - 2 + i, cy + kStart[i]};
    FillRect(dc, &r, brush);
  }
  DeleteObject(brush);
}

void DrawArrow(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  int x = r.right - kArrowColumn / 2 - 2, cy = (r.top + r.bottom) / 2;
  // Columns of height 7, 5, 3 and 1 around cy form a triangle pointing right.
  for (int k = 0; k < 4; ++k) {
    RECT s{x + k, cy - 3 + k, x + k + 1, cy + 4 - k};
    FillRect(dc, &s, brush);
  }
  DeleteObject(brush);
}

void DrawOwnItem(Tracker& t, HDC dc, const Item& it, const RECT& rc, bool selected) {
  if (it.IsSeparator()) {
    FillColor(dc, rc, COLOR_MENU);
    RECT line{rc.left + 1, (rc.top + rc.bottom) / 2 - 1, rc.right - 1, (rc.top + rc.bottom) / 2 + 1};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    return;
  }
  FillColor(dc, rc, selected ? COLOR_HIGHLIGHT : COLOR_MENU);
  // Grayed wins over selected: such an item still gets the highlight background, but keeps the
  // gray text.
  COLORREF text = GetSysColor((it.state & MF_GRAYED) ? COLOR_GRAYTEXT
                              : selected           ? COLOR_HIGHLIGHTTEXT
                                                   : COLOR_MENUTEXT);
  RECT column{rc.left, rc.top, rc.left + kCheckColumn, rc.bottom};
  // A checked item without a bitmap of its own gets the drawn mark; an unchecked one shows
  // something here just when it has a bitmap for that state.
  if (it.state & MF_CHECKED)
    DrawCheck(dc, column, it.checkedMark, text);
  else if (it.uncheckedMark)
    DrawCheck(dc, column, it.uncheckedMark, text);
  if (it.type & MF_BITMAP) {
    BITMAP bm{};
    if (it.bitmap && GetObjectA(it.bitmap, sizeof bm, &bm)) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, it.bitmap);
      BitBlt(dc, rc.left + kCheckColumn, rc.top, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
    }
  } else {
    HGDIOBJ oldFont = SelectObject(dc, t.font);
    SetTextColor(dc, text);
    SetBkMode(dc, TRANSPARENT);
    RECT tr{rc.left + kCheckColumn, rc.top, rc.right - kArrowColumn, rc.bottom};
    std::u16string label = LabelOf(it.text), accel = AccelOf(it.text);
    if (!label.empty())
      DrawTextW(dc, label.c_str(), static_cast<int>(label.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (!accel.empty())
      DrawTextW(dc, accel.c_str(), static_cast<int>(accel.size()), &tr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
  }
  if (it.IsPopup()) DrawArrow(dc, rc, text);
}

// Repaints the background and frame, then the items touching the update rectangle. Items outside
// it keep their selectionChanged flag for a later paint.
void PaintLevel(Tracker& t, Level& level) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(level.wnd, &ps);
  if (!dc) return;
  RECT client{0, 0, level.size.cx, level.size.cy};
  FillColor(dc, client, COLOR_MENU);
  FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
  for (size_t i = 0; i < level.items.size() && i < level.rects.size(); ++i) {
    RECT overlap;
    if (!IntersectRect(&overlap, &level.rects[i], &ps.rcPaint)) continue;
    const Item& it = level.items[i];
    bool selected = static_cast<int>(i) == level.selected;
    UINT action = level.selectionChanged[i] ? ODA_SELECT : ODA_DRAWENTIRE;
    level.selectionChanged[i] = false;
    // Paired with RestoreDC below: it undoes the clip rectangle and whatever the owner's handler
    // selected into the DC, so the next item starts from the same state.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, level.rects[i].left, level.rects[i].top, level.rects[i].right, level.rects[i].bottom);
    if (it.type & MF_OWNERDRAW) {
      // For ODT_MENU the window field of the structure carries the menu handle, hence the cast.
      DRAWITEMSTRUCT dis{ODT_MENU,      0,  it.id, action, DrawState(it, selected), reinterpret_cast<HWND>(level.menu),
                         dc,            level.rects[i], it.data};
      SendMessageA(t.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    } else {
      DrawOwnItem(t, dc, it, level.rects[i], selected);
    }
    RestoreDC(dc, saved);
  }
  EndPaint(level.wnd, &ps);
}

// Finds nothing while CreateWindowExA is still running, since Show stores wnd after it returns;
// messages sent during creation go to DefWindowProcA.
Level* LevelOf(HWND hwnd) {
  if (!tTracker) return nullptr;
  for (Level& l : tTracker->levels)
    if (l.wnd == hwnd) return &l;
  return nullptr;
}

// Closes nothing itself. The modal loop sees done at its next test, and TrackPopupMenu then
// removes the windows.
void Finish(Tracker& t, UINT chosen) {
  t.done = true;
  t.chosen = chosen;
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // A click on the menu must not take the activation away from the owner's window.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    // PaintLevel fills the whole client area, so erasing first would just add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
      if (Level* l = LevelOf(hwnd)) {
        PaintLevel(*tTracker, *l);
        return 0;
      }
      break;
    // lParam is the window gaining the capture; passing it between levels is no reason to close.
    // The done test keeps a recorded choice from being replaced by 0.
    case WM_CAPTURECHANGED:
      // Someone else took the pointer: the menu gives up, as a click outside would.
      if (tTracker && !tTracker->done && !LevelOf(reinterpret_cast<HWND>(lParam))) Finish(*tTracker, 0);
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Accepts -1 and other indices out of range, so Select can pass the old and the new selection
// without checking them.
void InvalidateItem(Level& level, int i) {
  if (i < 0 || static_cast<size_t>(i) >= level.rects.size()) return;
  level.selectionChanged[static_cast<size_t>(i)] = true;
  InvalidateRect(level.wnd, &level.rects[static_cast<size_t>(i)], FALSE);
}

// The second condition keeps the root open even when first is 0; the root's window is destroyed by
// TrackPopupMenu.
void CloseFrom(Tracker& t, size_t first) {
  while (t.levels.size() > first && t.levels.size() > 1) {
    HWND w = t.levels.back().wnd;
    // Removed before its window is destroyed, so LevelOf no longer finds the level for messages
    // sent during the destruction.
    t.levels.pop_back();
    DestroyWindow(w);
  }
}

// Makes the level's window at the given screen place; false when it cannot be shown.
bool Show(Tracker& t, Level& level, POINT at) {
  level.wnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupClass, "", WS_POPUP, at.x, at.y, level.size.cx,
                              level.size.cy, t.owner, nullptr, nullptr, nullptr);
  if (!level.wnd) return false;
  ShowWindow(level.wnd, SW_SHOWNOACTIVATE);
  // Paints at once. The level must already be in t.levels, or PopupProc would not find it for this
  // WM_PAINT.
  UpdateWindow(level.wnd);
  return true;
}

// Opens the sub-menu of the selected item of level `li` beside it.
bool OpenSub(Tracker& t, size_t li) {
  if (li + 1 < t.levels.size()) return true;  // already open
  Level& parent = t.levels[li];
  if (parent.selected < 0) return false;
  const Item& it = parent.items[static_cast<size_t>(parent.selected)];
  if (!it.IsPopup() || (it.state & (MF_GRAYED | MF_DISABLED))) return false;
  Level sub;
  sub.menu = it.sub;
  if (!Snapshot(sub) || sub.items.empty()) return false;
  // sub is not yet in t.levels while the owner answers, so a Refresh or paint in the meantime does
  // not see a half-built level.
  Measure(t, sub);
  Layout(t, sub);
  if (t.done || li >= t.levels.size()) return false;  // the owner ended it while measuring
  RECT wr;
  GetWindowRect(t.levels[li].wnd, &wr);
  const RECT& ir = t.levels[li].rects[static_cast<size_t>(t.levels[li].selected)];
  RECT screen = ScreenBounds();
  // The sub-menu overlaps the parent's edge by kBorder. With a parent at 700..950, a width of 120
  // and a screen 1000 wide, 947 + 120 runs over, so it goes left to 700 - 120 + 3 = 583.
  // Vertically its first item lines up with the parent's item, moved up when the bottom would run
  // over.
  POINT at{Fit(wr.right - kBorder, sub.size.cx, screen.left, screen.right, wr.left - sub.size.cx + kBorder),
           Fit(wr.top + ir.top - kBorder, sub.size.cy, screen.top, screen.bottom, screen.bottom - sub.size.cy)};
  // The vector may reallocate here, so parent, it and ir must not be used from this point on.
  t.levels.push_back(std::move(sub));
  if (!Show(t, t.levels.back(), at)) {
    t.levels.pop_back();
    return false;
  }
  return true;
}

// Makes i the selection of level li, -1 clearing it. Selecting the same item again leaves its open
// sub-menu alone, so moving the pointer within one item does not reopen it.
void Select(Tracker& t, size_t li, int i, bool openSub) {
  if (li >= t.levels.size()) return;
  Level& level = t.levels[li];
  if (level.selected != i) {
    // The deeper levels belong to the old selection and must go before it changes.
    CloseFrom(t, li + 1);
    InvalidateItem(level, level.selected);
    level.selected = i;
    InvalidateItem(level, i);
  }
  if (openSub && i >= 0) OpenSub(t, li);
}

// Skips separators alone: a grayed item can be selected, though not chosen.
void SelectFirst(Tracker& t, size_t li) {
  Level& level = t.levels[li];
  for (size_t i = 0; i < level.items.size(); ++i)
    if (!level.items[i].IsSeparator()) return Select(t, li, static_cast<int>(i), false);
}

// Up or down in the deepest level, past separators, round the ends.
void Step(Tracker& t, int dir) {
  size_t li = t.levels.size() - 1;
  Level& level = t.levels[li];
  int n = static_cast<int>(level.items.size());
  if (n == 0) return;
  // With no selection it starts just outside the list: down goes from -1 to 0, up from n to n - 1.
  int i = level.selected < 0 ? (dir > 0 ? -1 : n) : level.selected;
  for (int k = 0; k < n; ++k) {
    // Adding n keeps the remainder from being negative: with 5 items, going up from 0 gives (-1 +
    // 5) % 5 = 4. The loop bound ends the search in a menu made of separators.
    i = ((i + dir) % n + n) % n;
    if (!level.items[static_cast<size_t>(i)].IsSeparator()) return Select(t, li, i, false);
  }
}

// Enter, a click or a mnemonic on item i of level li.
void Activate(Tracker& t, size_t li, int i) {
  const Item& it = t.levels[li].items[static_cast<size_t>(i)];
  if (it.IsPopup()) {
    Select(t, li, i, false);
    if (OpenSub(t, li)) SelectFirst(t, li + 1);
  } else if (it.Selectable()) {
    Finish(t, it.id);
  }
}

// The level and item under a screen point; level -1 when outside every level.
std::pair<int, int> HitTest(Tracker& t, POINT p) {
  // Deepest first, because a sub-menu lies over its parent's edge and must win there.
  for (size_t li = t.levels.size(); li-- > 0;) {
    Level& level = t.levels[li];
    RECT wr;
    if (!GetWindowRect(level.wnd, &wr) || !PtInRect(&wr, p)) continue;
    // Takes the window's corner as the client origin, which holds while the popup style has no
    // border or caption; the visible frame is painted inside the client area.
    POINT c{p.x - wr.left, p.y - wr.top};
    for (size_t i = 0; i < level.rects.size(); ++i)
      if (PtInRect(&level.rects[i], c)) return {static_cast<int>(li), static_cast<int>(i)};
    return {static_cast<int>(li), -1};
  }
  return {-1, -1};
}

// Returns the letter after the first single '&', with a to z raised to capitals, or 0 without one.
// "&&" is a literal ampersand, so "Cut && &Paste" gives P.
char16_t Mnemonic(const std::u16string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    char16_t c = text[i + 1];
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  }
  return 0;
}

void OnChar(Tracker& t, WPARAM ch) {
  char16_t c = static_cast<char16_t>(ch & 0xFF);
  if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  size_t li = t.levels.size() - 1;
  Level& level = t.levels[li];
  std::vector<int> matches;
  for (size_t i = 0; i < level.items.size(); ++i)
    if (!level.items[i].IsSeparator() && Mnemonic(level.items[i].text) == c) matches.push_back(static_cast<int>(i));
  // A unique match acts like a click; several matches just move the selection from one to the
  // next.
  if (matches.size() == 1) return Activate(t, li, matches[0]);
  if (matches.empty()) return;
  // matches is in ascending order, as upper_bound needs. For items 1, 4 and 6, a selection of 4
  // goes to 6, 6 wraps to 1, and -1 goes to 1.
  auto next = std::upper_bound(matches.begin(), matches.end(), level.selected);
  Select(t, li, next == matches.end() ? matches.front() : *next, false);
}

void OnKey(Tracker& t, WPARAM vk) {
  size_t li = t.levels.size() - 1;
  Level& level = t.levels[li];
  switch (vk) {
    // li is the deepest level, so Escape goes back one sub-menu at a time and ends the menu at the
    // root.
    case VK_ESCAPE:
      if (li > 0)
        CloseFrom(t, li);
      else
        Finish(t, 0);
      break;
    case VK_UP: Step(t, -1); break;
    case VK_DOWN: Step(t, +1); break;
    case VK_RIGHT:
      if (OpenSub(t, li)) SelectFirst(t, li + 1);
      break;
    case VK_LEFT:
      if (li > 0) CloseFrom(t, li);
      break;
    case VK_RETURN:
      if (level.selected >= 0) Activate(t, li, level.selected);
      break;
    case VK_MENU:
    case VK_F10: Finish(t, 0); break;
    default: break;
  }
}

// Double-click messages count too, since the second press of a quick pair arrives as one of them.
bool IsPress(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK ||
         m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
}

void OnMouse(Tracker& t, const MSG& m) {
  // Left before the conversion below: a wheel message carries screen coordinates, not client ones.
  if (m.message == WM_MOUSEWHEEL) return;
  POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
  ClientToScreen(m.hwnd, &p);
  auto [li, i] = HitTest(t, p);
  if (m.message == WM_MOUSEMOVE) {
    if (p.x != t.openPos.x || p.y != t.openPos.y) t.moved = true;
    if (li >= 0 && i >= 0) {
      Select(t, static_cast<size_t>(li), i, true);
    } else if (li < 0) {
      // Outside all levels a plain item loses its highlight, while an item with a sub-menu keeps
      // it.
      size_t deepest = t.levels.size() - 1;
      Level& level = t.levels[deepest];
      if (level.selected >= 0 && !level.items[static_cast<size_t>(level.selected)].IsPopup())
        Select(t, deepest, -1, false);
    }
    return;
  }
  if (IsPress(m.message)) {
    t.pressed = true;
    if (li < 0)
      Finish(t, 0);  // a click outside closes the menu and goes nowhere else
    else if (i >= 0)
      Select(t, static_cast<size_t>(li), i, true);
    return;
  }
  // The left button's release always counts; the right one's needs TPM_RIGHTBUTTON.
  bool release = m.message == WM_LBUTTONUP || (m.message == WM_RBUTTONUP && (t.flags & TPM_RIGHTBUTTON));
  // The release of the click that opened the menu chooses nothing.
  if (!release || !(t.moved || t.pressed) || li < 0 || i < 0) return;
  const Item& it = t.levels[static_cast<size_t>(li)].items[static_cast<size_t>(i)];
  if (!it.IsPopup() && it.Selectable()) Finish(t, it.id);
}

bool OnInput(Tracker& t, MSG& m) {
  // Input still arriving after the end is swallowed, so it can't replace the recorded choice.
  if (t.done) return true;
  if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
    OnMouse(t, m);
  } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
    OnKey(t, m.wParam);
  } else if (m.message == WM_CHAR) {
    OnChar(t, m.wParam);
  }
  return true;  // nothing reaches other windows while the menu shows
}

// After every message: the owner or a menu may have gone, items may have changed.
void Refresh(Tracker& t) {
  if (t.done) return;
  if (!IsWindow(t.owner)) return Finish(t, 0);
  for (size_t li = 0; li < t.levels.size(); ++li) {
    Level& level = t.levels[li];
    uint64_t gen;
    {
      // Held for this block alone: Snapshot and Measure below lock the same mutex.
      std::lock_guard<std::mutex> lock(T().mu);
      Menu* m = Find(level.menu);
      if (!m) return Finish(t, 0);
      gen = m->generation;
    }
    if (gen == level.generation) continue;
    // Deeper levels were opened from items that may no longer exist or may have moved.
    CloseFrom(t, li + 1);
    if (!Snapshot(level)) return Finish(t, 0);
    Measure(t, level);
    Layout(t, level);
    if (t.done) return;
    SetWindowPos(level.wnd, nullptr, 0, 0, level.size.cx, level.size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(level.wnd, nullptr, FALSE);
  }
}

// The item with the command anywhere below the level, as a click would take it.
UINT ScriptedChoice(HMENU menu, UINT id) {
  std::lock_guard<std::mutex> lock(T().mu);
  Menu* m = Find(menu);
  if (!m || id == 0) return 0;
  struct Search {
    static const Item* Run(Menu* m, UINT id, int depth) {
      // The depth limit ends the recursion if a menu contains itself through its sub-menus.
      if (depth > 32) return nullptr;
      for (const Item& it : m->items) {
        if (it.IsPopup()) {
          // A user could not open this sub-menu, so its commands do not count as reachable.
          if (it.state & (MF_GRAYED | MF_DISABLED)) continue;
          if (Menu* sub = Find(it.sub))
            if (const Item* found = Run(sub, id, depth + 1)) return found;
        } else if (it.id == id && it.Selectable()) {
          return &it;
        }
      }
      return nullptr;
    }
  };
  return Search::Run(m, id, 0) ? id : 0;
}

// The chosen command (0 for none); nothing when the menu could not be shown.
std::optional<UINT> Track(Tracker& t, HMENU menu, UINT flags, int x, int y) {
  Level root;
  root.menu = menu;
  if (!Snapshot(root)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return std::nullopt;
  }
  if (root.items.empty()) return 0u;
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  t.font = CreateFontIndirectA(&ncm.lfMenuFont);
  Measure(t, root);
  Layout(t, root);
  // The owner may have been destroyed while handling WM_MEASUREITEM.
  if (!IsWindow(t.owner)) return 0u;
  RECT screen = ScreenBounds();
  LONG w = root.size.cx, h = root.size.cy;
  // For x = 500 and a width of 150 the left edge is 350 right-aligned, 425 centred and 500
  // otherwise.
  LONG left = (flags & TPM_RIGHTALIGN) ? x - w : (flags & TPM_CENTERALIGN) ? x - w / 2 : x;
  LONG top = (flags & TPM_BOTTOMALIGN) ? y - h : (flags & TPM_VCENTERALIGN) ? y - h / 2 : y;
  POINT at{Fit(left, w, screen.left, screen.right, x - w), Fit(top, h, screen.top, screen.bottom, y - h)};
  t.levels.push_back(std::move(root));
  if (!Show(t, t.levels.front(), at)) return std::nullopt;
  HWND popup = t.levels.front().wnd;
  GetCursorPos(&t.openPos);
  // Brings mouse input to the popup even when the pointer is outside it, which is how a click
  // elsewhere can close the menu.
  SetCapture(popup);

  platform::testing::PopupMenuHook hook;
  {
    // The hook is copied under the lock and called without it, so it may call SetPopupMenuHook
    // itself.
    std::lock_guard<std::mutex> lock(HookMu());
    hook = Hook();
  }
  // A negative result runs the real loop; 0 or more is taken as a command id and ends the menu
  // without input.
  int scripted = hook ? hook(popup, menu) : -1;
  if (scripted >= 0) {
    Finish(t, ScriptedChoice(menu, static_cast<UINT>(scripted)));
  } else if (!t.done) {
    platform::ModalLoop loop;
    loop.modal = popup;
    loop.owner = t.owner;
    loop.done = [&t] {
      Refresh(t);
      return t.done;
    };
    loop.input = [&t](MSG& m) { return OnInput(t, m); };
    // A loop that ended for another reason than done discards the choice.
    if (platform::RunModalLoop(loop) != platform::ModalEnd::Done) t.chosen = 0;
  }
  return t.chosen;
}

}  // namespace
}  // namespace platform::user::menus

using namespace platform::user::menus;

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (tTracker) {
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  if (!RegisterPopupClass()) return FALSE;
  Tracker t;
  t.owner = owner;
  t.flags = flags;
  tTracker = &t;
  std::optional<UINT> chosen = Track(t, menu, flags, x, y);
  // Set before the windows go, so the WM_CAPTURECHANGED from ReleaseCapture does not call Finish.
  t.done = true;
  for (size_t i = t.levels.size(); i-- > 0;)
    if (t.levels[i].wnd && IsWindow(t.levels[i].wnd)) {
      if (GetCapture() == t.levels[i].wnd) ReleaseCapture();
      DestroyWindow(t.levels[i].wnd);
    }
  // Cleared after the windows are destroyed, since PopupProc still consults it until then.
  tTracker = nullptr;
  if (t.font) DeleteObject(t.font);
  if (!chosen) return FALSE;
  // The command is the return value here, 0 meaning none, and no WM_COMMAND is posted.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(*chosen);
  // Posted, not sent, so the owner handles the command after the menu has closed and this call can
  // return first. The id is cut to 16 bits.
  if (*chosen) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(*chosen), 0), 0);
  return TRUE;
}

namespace platform::testing {

void SetPopupMenuHook(PopupMenuHook hook) {
  std::lock_guard<std::mutex> lock(HookMu());
  Hook() = std::move(hook);
}

// Reads the calling thread's tracker, so it works on the thread showing the menu, for instance
// from the hook.
BOOL PopupMenuItemRect(int level, int position, RECT* screen) {
  if (!tTracker || level < 0 || static_cast<size_t>(level) >= tTracker->levels.size() || !screen) return FALSE;
  Level& l = tTracker->levels[static_cast<size_t>(level)];
  if (position < 0 || static_cast<size_t>(position) >= l.rects.size()) return FALSE;
  RECT wr;
  if (!GetWindowRect(l.wnd, &wr)) return FALSE;
  *screen = l.rects[static_cast<size_t>(position)];
  OffsetRect(screen, wr.left, wr.top);
  return TRUE;
}

HWND PopupMenuWindow(int level) {
  if (!tTracker || level < 0 || static_cast<size_t>(level) >= tTracker->levels.size()) return nullptr;
  return tTracker->levels[static_cast<size_t>(level)].wnd;
}

// -1 means either that there is no such level or that nothing is selected in it.
int PopupMenuSelection(int level) {
  if (!tTracker || level < 0 || static_cast<size_t>(level) >= tTracker->levels.size()) return -1;
  return tTracker->levels[static_cast<size_t>(level)].selected;
}

}  // namespace platform::testing
