/*
 * Judges an open window by the pixels of its surface and by where simulated clicks land. Check
 * lets painting finish, then reads the top-level surface once, and that one image serves the area,
 * control and list picture checks; the clicks come last. Rectangles travel in screen coordinates
 * and are shifted to the surface inside FlatIn. CheckMenu applies the same pixel test to popup
 * menus, and WithModal gets a probe running inside a modal loop that would otherwise block the
 * test.
 */
#include "tests/client/sweep/sweep_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/gdi/icon.h"
#include "platform/gdi/testing.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/thread.h"
#include "platform/mfc/afxwin.h"
#include "platform/user/dialog.h"
#include "platform/user/controls.h"
#include "platform/user/menu.h"
#include "platform/user/menu_testing.h"
#include "platform/user/richedit.h"
#include "platform/user/testing.h"
#include "tests/client/ui/ui_test_util.h"
#include "tests/common/shots.h"

namespace sweep {
namespace {

using platform::testing::PixelImage;

enum class Kind { Button, Static, Edit, Combo, List, Header, Rich, Other };

// Tells the control type by its class procedure, not its class name, so a class built on a
// standard one with the same procedure is recognised too. GetClassLongPtr reads the class, not the
// window, so the answer stays right while PressRecorder has replaced a window's own procedure.
Kind KindOf(HWND h) {
  static const std::vector<std::pair<Kind, WNDPROC>> procs = [] {
    std::vector<std::pair<Kind, WNDPROC>> v;
    const std::pair<Kind, const char*> names[] = {
        {Kind::Button, WC_BUTTONA}, {Kind::Static, WC_STATICA},   {Kind::Edit, WC_EDITA},
        {Kind::Combo, WC_COMBOBOXA}, {Kind::List, WC_LISTVIEWA}, {Kind::Header, WC_HEADERA},
        {Kind::Rich, RICHEDIT_CLASSA}};
    for (const auto& [kind, name] : names) {
      WNDCLASSA wc{};
      // The table is filled on the first call and kept: a class not registered by then has no
      // entry, and its windows come out as Other.
      if (GetClassInfoA(nullptr, name, &wc)) v.emplace_back(kind, wc.lpfnWndProc);
    }
    return v;
  }();
  const auto proc = reinterpret_cast<WNDPROC>(GetClassLongPtrA(h, GCLP_WNDPROC));
  for (const auto& [kind, p] : procs)
    if (p == proc) return kind;
  return Kind::Other;
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Button: return "button";
    case Kind::Static: return "static";
    case Kind::Edit: return "edit";
    case Kind::Combo: return "combo";
    case Kind::List: return "list";
    case Kind::Header: return "header";
    case Kind::Rich: return "rich edit";
    case Kind::Other: return "window";
  }
  return "?";
}

bool HasInk(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c != ' ' && c != '\r' && c != '\n' && c != '\t'; });
}

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE)); }

// A child window, placed in its parent (a popup with the child bit, as the
// face picker is, stands on its own).
bool IsChildWindow(HWND h) { return (Style(h) & (WS_CHILD | WS_POPUP)) == WS_CHILD; }

HWND TopOf(HWND h) {
  while (h && IsChildWindow(h)) h = GetParent(h);
  return h;
}

std::string Describe(HWND h) {
  if (h == nullptr) return "nothing";
  return std::string(KindName(KindOf(h))) + " " + std::to_string(GetDlgCtrlID(h)) + " \"" + Text(h) + "\"";
}

RECT ScreenRect() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

bool WhollyOnScreen(const RECT& r) {
  const RECT screen = ScreenRect();
  RECT inside;
  // The overlap equals r just when nothing of r sticks out: on an 800 by 600 screen, (700, 0, 900,
  // 100) is cut to (700, 0, 800, 100) and fails.
  IntersectRect(&inside, &r, &screen);
  return EqualRect(&inside, &r) != FALSE;
}

// The part of a window the player sees: inside every parent's client area,
// the top-level window and the screen.
RECT VisibleRect(HWND h, HWND top) {
  RECT r;
  GetWindowRect(h, &r);
  // Each step cuts the rectangle by the parent's client area, so a control scrolled or placed
  // outside an ancestor ends up empty, and an empty rectangle stays empty through the later cuts.
  for (HWND cur = h; IsChildWindow(cur) && cur != top;) {
    HWND parent = GetParent(cur);
    if (parent == nullptr) break;
    RECT c;
    GetClientRect(parent, &c);
    POINT o{0, 0};
    ClientToScreen(parent, &o);
    OffsetRect(&c, o.x, o.y);
    IntersectRect(&r, &r, &c);
    cur = parent;
  }
  RECT t;
  GetWindowRect(top, &t);
  IntersectRect(&r, &r, &t);
  const RECT screen = ScreenRect();
  IntersectRect(&r, &r, &screen);
  return r;
}

// Reads a top-level window's surface and writes it as the picture `name` in
// the folder of the screen's size; false when it has no surface.
bool Shoot(HWND top, const std::string& name, PixelImage* image) {
  auto surface = platform::testing::WindowSurface(top);
  if (!surface || !platform::testing::ReadSurfacePixels(*surface, image)) return false;
  const std::string screen =
      std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" + std::to_string(GetSystemMetrics(SM_CYSCREEN));
  EXPECT_TRUE(shots::SaveImage(*image, screen + "/" + name)) << name;
  return true;
}

std::string Hex(COLORREF c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

// Returns an empty string when the rectangle shows some variety, otherwise words for the failure
// message. The rectangle comes in screen coordinates: with the window at (20, 20), a label at (30,
// 30) is read from (10, 10) on the surface.
std::string FlatIn(const PixelImage& image, HWND top, RECT screen) {
  RECT t;
  GetWindowRect(top, &t);
  OffsetRect(&screen, -t.left, -t.top);
  const RECT all{0, 0, image.width, image.height};
  RECT r;
  // Past this line the rectangle holds at least one pixel, so reading the first colour is in
  // bounds and count ends above zero.
  if (!IntersectRect(&r, &screen, &all)) return "not on its window's surface";
  const COLORREF first = image.At(r.left, r.top);
  bool one = true;
  size_t black = 0, count = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const COLORREF c = image.At(x, y);
      one = one && c == first;
      black += c == 0;
      ++count;
    }
  if (one) return std::string("one flat colour ") + Hex(first) + (first == 0 ? " (black)" : "");
  // Nine tenths in whole numbers: a 100 by 20 label has 2000 pixels, and 1800 black ones give
  // 18000 against 18000, which is reported. This catches black boxes with a few stray pixels.
  if (black * 10 >= count * 9) return "almost all black";
  return "";
}

// What the control shows besides its background: text, a picture, rows.
bool HasContent(HWND h, Kind kind, const Window& w) {
  // The caller's ids come before the kind, because panes and custom windows are Other, which by
  // itself claims no content.
  if (w.pictures.count(GetDlgCtrlID(h))) return true;
  switch (kind) {
    case Kind::Button: return (Style(h) & BS_TYPEMASK) == BS_OWNERDRAW || HasInk(Text(h));
    case Kind::Static: {
      const DWORD type = Style(h) & SS_TYPEMASK;
      if (type == SS_ICON) return SendMessageA(h, STM_GETICON, 0, 0) != 0;
      if (type == SS_BITMAP) return SendMessageA(h, STM_GETIMAGE, kStaticImageBitmap, 0) != 0;
      return HasInk(Text(h));
    }
    case Kind::Edit: return HasInk(Text(h));
    case Kind::Combo: return true;  // the arrow at least
    case Kind::List: return SendMessageA(h, LVM_GETITEMCOUNT, 0, 0) > 0;
    case Kind::Header: return SendMessageA(h, HDM_GETITEMCOUNT, 0, 0) > 0;
    case Kind::Rich: return GetWindowTextLengthA(h) > 0;
    case Kind::Other: return false;
  }
  return false;
}

// Names the kinds a click at the centre should reach. A static without SS_NOTIFY and a group box
// let the mouse through to what lies beneath, so testing them would report a neighbour.
bool TakesClicks(HWND h, Kind kind) {
  switch (kind) {
    case Kind::Button: return (Style(h) & BS_TYPEMASK) != BS_GROUPBOX;
    case Kind::Static: return (Style(h) & SS_NOTIFY) != 0;
    case Kind::Edit:
    case Kind::Combo:
    case Kind::List:
    case Kind::Rich: return true;
    default: return false;
  }
}

// IsWindowEnabled looks at one window's own flag, while a disabled parent cuts its children off
// from the mouse, so the parents up to and including top are asked too.
bool EnabledUpTo(HWND h, HWND top) {
  for (HWND cur = h; cur; cur = IsChildWindow(cur) ? GetParent(cur) : nullptr) {
    if (!IsWindowEnabled(cur)) return false;
    if (cur == top) break;
  }
  return true;
}

// Gathers the visible descendants depth first, a parent before its children and siblings from the
// top of the z-order down; the starting window is left out. A hidden window is skipped with its
// whole subtree.
void Collect(HWND parent, std::vector<HWND>* out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    out->push_back(c);
    Collect(c, out);
  }
}

// Every press and release of the left button on the windows it watches is
// noted and kept from them: the check learns where a click lands without the
// click ending the window it checks.
struct PressRecorder {
  static std::map<HWND, WNDPROC>& Saved() {
    static std::map<HWND, WNDPROC> saved;
    return saved;
  }
  static HWND& Pressed() {
    static HWND pressed = nullptr;
    return pressed;
  }
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto it = Saved().find(h);
    if (it == Saved().end()) return DefWindowProcA(h, m, wp, lp);
    // Copied before the erase below, which ends the iterator's life while the old procedure must
    // still see WM_NCDESTROY.
    const WNDPROC old = it->second;
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) {
      if (Pressed() == nullptr) Pressed() = h;
      return 0;
    }
    if (m == WM_LBUTTONUP) return 0;
    // WM_NCDESTROY is the last message a window gets; dropping the entry here keeps the destructor
    // away from a dead handle that may be reused.
    if (m == WM_NCDESTROY) Saved().erase(it);
    return CallWindowProcA(old, h, m, wp, lp);
  }
  explicit PressRecorder(const std::vector<HWND>& windows) {
    const DWORD self = GetCurrentThreadId();
    for (HWND h : windows) {
      // Proc uses the map without a lock, so windows of other threads are left alone. A window
      // already in the map is skipped as well: saving its current procedure would save Proc, which
      // would then call itself without end.
      if (GetWindowThreadProcessId(h, nullptr) != self || Saved().count(h)) continue;
      Saved()[h] = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(h, GWLP_WNDPROC));
      SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
      mine_.push_back(h);
    }
  }
  ~PressRecorder() {
    for (HWND h : mine_) {
      auto it = Saved().find(h);
      if (it == Saved().end()) continue;
      if (IsWindow(h) && GetWindowLongPtrA(h, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Proc))
        SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second));
      Saved().erase(it);
    }
  }
  std::vector<HWND> mine_;
};

// Each row's face, where the row has one in the list's small pictures.
void CheckListFaces(const Window& w, HWND list, RECT seen, const PixelImage& image) {
  auto* faces = reinterpret_cast<HIMAGELIST>(SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  if (faces == nullptr) return;
  const int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) continue;
    // A negative index means the row has no picture of its own, and one past the end of the image
    // list names none.
    if (item.iImage < 0 || item.iImage >= ImageList_GetImageCount(faces)) continue;
    // LVM_GETITEMRECT reads which part is wanted from the left field, then overwrites the
    // rectangle with client coordinates.
    RECT icon{LVIR_ICON, 0, 0, 0};
    if (!SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&icon))) continue;
    POINT o{0, 0};
    ClientToScreen(list, &o);
    OffsetRect(&icon, o.x, o.y);
    IntersectRect(&icon, &icon, &seen);
    if (IsRectEmpty(&icon)) continue;
    const std::string flat = FlatIn(image, w.top, icon);
    EXPECT_EQ(flat, "") << w.name << ": " << Describe(list) << " row " << row << "'s picture shows " << flat;
  }
}

void CheckControls(const Window& w, HWND root, const PixelImage& image) {
  std::vector<HWND> controls;
  Collect(root, &controls);
  for (HWND h : controls) {
    const Kind kind = KindOf(h);
    const RECT seen = VisibleRect(h, w.top);
    // A control clipped away entirely is not judged at all, so mustEnable applies just to what the
    // player can see.
    if (IsRectEmpty(&seen)) continue;
    if (HasContent(h, kind, w)) {
      const std::string flat = FlatIn(image, w.top, seen);
      EXPECT_EQ(flat, "") << w.name << ": " << Describe(h) << " shows " << flat;
    }
    if (kind == Kind::List) CheckListFaces(w, h, seen, image);
    if (w.mustEnable.count(GetDlgCtrlID(h))) {
      EXPECT_TRUE(EnabledUpTo(h, w.top)) << w.name << ": " << Describe(h) << " is shown but cannot be pressed";
    }
  }
}

void CheckClicks(const Window& w, HWND root) {
  // The visible windows of the whole top are watched, not just those under root, so a click that
  // misses its control is still named and kept from the program's own handlers.
  std::vector<HWND> all{w.top};
  Collect(w.top, &all);
  std::vector<HWND> controls;
  Collect(root, &controls);
  PressRecorder recorder(all);
  const RECT screen = ScreenRect();
  for (HWND h : controls) {
    // The windows were listed before the first click, and the pumping in ClickAt may since have
    // hidden or destroyed one.
    if (!IsWindow(h) || !IsWindowVisible(h)) continue;
    const Kind kind = KindOf(h);
    if (!TakesClicks(h, kind) || !EnabledUpTo(h, w.top)) continue;
    const RECT seen = VisibleRect(h, w.top);
    if (IsRectEmpty(&seen)) continue;
    // The middle of the visible part, not of the control: if 100 pixels from x = 0 are cut to 40,
    // the click goes to x = 20.
    const POINT at{(seen.left + seen.right) / 2, (seen.top + seen.bottom) / 2};
    if (!PtInRect(&screen, at)) {
      ADD_FAILURE() << w.name << ": " << Describe(h) << " lies off the screen";
      continue;
    }
    PressRecorder::Pressed() = nullptr;
    ClickAt(at);
    const HWND got = PressRecorder::Pressed();
    const HWND under = WindowFromPoint(at);
    // A child counts as the control, as with the edit field inside a combo box. If no watched
    // window noted a press, the message names the window found under the point.
    EXPECT_TRUE(got == h || (got && IsChild(h, got)))
        << w.name << ": a click at the centre of " << Describe(h) << " (" << at.x << ", " << at.y << ") reached "
        << (got ? Describe(got) : Describe(under) + " of \"" + Text(TopOf(under)) + "\"");
  }
}

}  // namespace

std::string Text(HWND h) {
  char buf[256] = {};
  GetWindowTextA(h, buf, sizeof buf);
  return buf;
}

void Settle(HWND top) {
  if (GetWindowThreadProcessId(top, nullptr) == GetCurrentThreadId()) {
    platform::testing::RunUntilIdle();
    return;
  }
  // Another thread paints when it has nothing else to do, and a paint under
  // way has already taken its region: no region waits, and a message sent
  // after that (answered only between two handlers) finds none either.
  auto pending = [top] {
    std::vector<HWND> all{top};
    Collect(top, &all);
    return std::any_of(all.begin(), all.end(), [](HWND h) { return GetUpdateRect(h, nullptr, FALSE) != FALSE; });
  };
  client_test::WaitUntil([&] {
    SendMessageA(top, WM_NULL, 0, 0);
    if (pending()) return false;
    SendMessageA(top, WM_NULL, 0, 0);
    return !pending();
  });
}

POINT Centre(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void Pump() {
  MSG m;
  // The limit ends the loop when handling messages keeps making new ones, as a window that never
  // validates its paint region does.
  for (int n = 0; n < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
    if (m.message == WM_QUIT) {
      // The quit message was taken off the queue here, so it is posted again for the outer loop it
      // is meant for.
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    CWinThread* thread = AfxGetThread();
    if (thread && thread->PreTranslateMessage(&m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

void ClickAt(POINT p) {
  platform::testing::MouseMove(p.x, p.y);
  Pump();
  // A player's clicks lie further apart than a double click.
  platform::clock::Advance(600);
  Pump();
  platform::testing::Click(p.x, p.y);
  Pump();
}

namespace {

// On the screen, and not under another window where it shows.
void CheckPlace(const Window& w) {
  RECT r;
  GetWindowRect(w.top, &r);
  EXPECT_TRUE(WhollyOnScreen(r)) << w.name << " reaches past the screen: (" << r.left << ", " << r.top << ", "
                                      << r.right << ", " << r.bottom << ")";
  const HWND over = TopOf(WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
  EXPECT_EQ(over, w.top) << w.name << " lies under " << Describe(over) << " \"" << Text(over) << "\"";
}

// What the window draws on itself: its icons, or all of it.
void CheckAreas(const Window& w, const PixelImage& image) {
  std::vector<RECT> areas = w.areas;
  if (w.content) {
    RECT c;
    GetClientRect(w.top, &c);
    areas.push_back(c);
  }
  for (RECT a : areas) {
    POINT o{0, 0};
    ClientToScreen(w.top, &o);
    OffsetRect(&a, o.x, o.y);
    const std::string flat = FlatIn(image, w.top, a);
    EXPECT_EQ(flat, "") << w.name << ": its own drawing at (" << a.left << ", " << a.top << ", " << a.right << ", "
                        << a.bottom << ") shows " << flat;
  }
}

}  // namespace

void Check(const Window& w) {
  SCOPED_TRACE(w.name);
  ASSERT_TRUE(IsWindow(w.top)) << w.name << " is not open";
  EXPECT_TRUE(IsWindowVisible(w.top)) << w.name << " is not shown";
  Settle(w.top);
  CheckPlace(w);
  PixelImage image;
  ASSERT_TRUE(Shoot(w.top, w.name, &image)) << w.name << ": no surface";
  CheckAreas(w, image);
  const HWND root = w.root ? w.root : w.top;
  CheckControls(w, root, image);
  if (w.clicks) CheckClicks(w, root);
}

void CheckMenu(const std::string& name, HWND popup, HMENU menu) {
  SCOPED_TRACE(name);
  ASSERT_TRUE(IsWindow(popup)) << name << " is not open";
  PixelImage image;
  ASSERT_TRUE(Shoot(popup, name, &image)) << name << ": no surface";
  RECT r;
  GetWindowRect(popup, &r);
  EXPECT_TRUE(WhollyOnScreen(r)) << name << " reaches past the screen";
  const int count = GetMenuItemCount(menu);
  EXPECT_GT(count, 0) << name;
  for (int pos = 0; pos < count; ++pos) {
    if (GetMenuState(menu, static_cast<UINT>(pos), MF_BYPOSITION) & MF_SEPARATOR) continue;
    RECT item{};
    ASSERT_TRUE(platform::testing::PopupMenuItemRect(0, pos, &item)) << name << " item " << pos;
    const std::string flat = FlatIn(image, popup, item);
    EXPECT_EQ(flat, "") << name << ": item " << pos << " (command " << GetMenuItemID(menu, pos) << ") shows " << flat;
  }
}

void WithModal(const std::function<void()>& open, const std::function<void(HWND)>& probe) {
  // The timer callback takes no pointer of ours, so the probe is reached through statics; a
  // WithModal inside a probe would overwrite them.
  static const std::function<void(HWND)>* current = nullptr;
  static bool ran = false;
  current = &probe;
  ran = false;
  struct Tick {
    static void CALLBACK Proc(HWND, UINT, UINT_PTR id, DWORD) {
      // SetTimer repeats, and the probe pumps messages itself, so the timer must be gone before
      // the probe or it would start again inside it.
      KillTimer(nullptr, id);
      // The modal window holds the focus (one of its controls, or itself).
      HWND modal = TopOf(GetFocus());
      if (modal == nullptr) modal = GetActiveWindow();
      ran = true;
      if (current == nullptr) return;
      ASSERT_NE(modal, nullptr) << "no modal window is up";
      platform::testing::RunUntilIdle();
      (*current)(modal);
      platform::testing::RunUntilIdle();
      if (IsWindow(modal) && IsWindowVisible(modal)) {
        ADD_FAILURE() << "the probe did not end the modal window " << Describe(modal);
        EndDialog(modal, IDCANCEL);
      }
    }
  };
  SetTimer(nullptr, 0, 10, &Tick::Proc);
  // The timer is due before the window exists; it fires once the modal loop inside open dispatches
  // messages.
  platform::clock::Advance(10);
  open();
  platform::testing::RunUntilIdle();
  EXPECT_TRUE(ran) << "the modal window's loop never came to its idle time";
  current = nullptr;
}

}  // namespace sweep
