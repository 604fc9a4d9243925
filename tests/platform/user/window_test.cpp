/*
 * Exercises window classes, creation, destruction, geometry, showing and default message handling,
 * and checks that the plain Win32 names are the same functions as their A forms. Windows of the
 * class "Rec" send their messages through rec::Proc, which puts them in a shared log and then asks
 * the hook a test may have set; the tests compare that log, return values and last errors with
 * fixed expectations. Log and hook are global, so tests clear the log where earlier messages would
 * get in the way, and the fixture drops the hook before it destroys the windows listed in made.
 * The name checks need no window and fail at compile time.
 */
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

#include "platform/gdi/gdi.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/text.h"
#include "platform/kernel/error.h"
#include "platform/kernel/file.h"
#include "platform/kernel/module.h"
#include "platform/kernel/process.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/resource.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/sysinfo.h"
#include "platform/kernel/thread.h"
#include "platform/user/dialog.h"
#include "platform/user/menu.h"
#include "platform/user/msgbox.h"
#include "platform/user/resources.h"
#include "platform/winmm/winmm.h"
#include "tests/platform/user/recorder.h"

namespace {

using rec::Fixture;
// Passed as the keep list to Msgs and Seq, so the order checks see creation, placement, showing
// and destruction but no painting, text or cursor traffic. A message added here also appears in
// each comparison that uses the list, and their expected sequences must grow with it.
const std::vector<UINT> kLife = {WM_NCCREATE, WM_CREATE,   WM_SIZE,     WM_MOVE,     WM_SHOWWINDOW,
                                 WM_ACTIVATE, WM_DESTROY,  WM_NCDESTROY, WM_WINDOWPOSCHANGING,
                                 WM_WINDOWPOSCHANGED};

using Classes = Fixture;
using Creation = Fixture;
using Destruction = Fixture;
using Windows = Fixture;
using Geometry = Fixture;
using Show = Fixture;
using DefProc = Fixture;

// Unlike rec::Proc this writes nothing to the log and asks no hook, so tests using it must judge
// by return values and window state.
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Takes one class through its life in an order that matters: register, refuse a duplicate, look
// up, refuse removal while a window exists, then remove. The last step shows that the name is
// really gone by failing to create a window with it.
TEST_F(Classes, RegisterLookUpAndUnregister) {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "Vek Socket Window";
  // A small integer in place of a brush handle means a system colour index plus one, so 6 is
  // colour index 5. GetClassInfoA must hand the same value back, not a brush made from it.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(6));
  ASSERT_NE(RegisterClassA(&wc), 0);
  wc.lpszClassName = "VEK SOCKET WINDOW";  // names compare without case
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  // Starts zeroed and is looked up in a third spelling, so the values found below can only have
  // come from the registered class.
  WNDCLASSA got{};
  ASSERT_TRUE(GetClassInfoA(nullptr, "vek socket window", &got));
  EXPECT_EQ(got.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(6)));
  EXPECT_EQ(got.style, static_cast<UINT>(CS_DBLCLKS));

  HWND h = CreateWindowExA(0, "Vek Socket Window", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  EXPECT_EQ(GetClassLongPtrA(h, GCL_STYLE), static_cast<ULONG_PTR>(CS_DBLCLKS));
  // A class with a live window can't be removed. The window has to be destroyed first, after which
  // the same call succeeds.
  EXPECT_FALSE(UnregisterClassA("Vek Socket Window", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassA("Vek Socket Window", nullptr));
  EXPECT_FALSE(CreateWindowExA(0, "Vek Socket Window", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

// Checks which messages creation sends and in what order. Visibility adds WM_SHOWWINDOW after the
// size and move, and a visible top-level window is activated as well, while a visible child is
// not. The parent is hidden, and its own messages don't disturb the result because Msgs filters by
// handle.
TEST_F(Creation, MessageOrder) {
  HWND parent = Top(0, 0, 300, 300, WS_POPUP);
  struct Case {
    const char* what;
    DWORD style;
    bool child;
    std::vector<UINT> expected;
  } cases[] = {
      {"hidden popup", WS_POPUP, false, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}},
      {"visible popup", WS_POPUP | WS_VISIBLE, false,
       {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATE}},
      {"visible child", WS_CHILD | WS_VISIBLE, true, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND h = rec::Create(c.style, 5, 6, 40, 30, c.child ? parent : nullptr);
    // Listed before the assertion so that TearDown destroys the window even if a check ends the
    // test early. A null handle in the list does no harm, since TearDown asks IsWindow first.
    made.push_back(h);
    ASSERT_TRUE(h);
    EXPECT_EQ(rec::Msgs(h, kLife), c.expected);
    auto size = rec::Last(h, WM_SIZE);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->wParam, static_cast<WPARAM>(SIZE_RESTORED));
    // The low word is the client width and the high word the height, so 40 by 30 arrives as 30 *
    // 65536 + 40 = 1966120. WM_MOVE packs x and y the same way, relative to the parent for the
    // child and to the screen for the popups.
    EXPECT_EQ(size->lParam, MAKELPARAM(40, 30));
    EXPECT_EQ(rec::Last(h, WM_MOVE)->lParam, MAKELPARAM(5, 6));
    auto cs = rec::Last(h, WM_CREATE);
    EXPECT_NE(cs->lParam, 0);  // the CREATESTRUCT
  }
}

// A procedure can refuse creation at two points, and the cleanup differs. Returning -1 from
// WM_CREATE brings both WM_DESTROY and WM_NCDESTROY; returning FALSE from WM_NCCREATE brings
// WM_NCDESTROY alone.
TEST_F(Creation, RefusedByTheProcedure) {
  rec::SetHook([](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    // The hook sees all messages, and lParam points to a CREATESTRUCTA just for the two creation
    // messages. The cast itself reads nothing; the message test must stay first in both conditions
    // so that cs is not followed for other messages.
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
    if (m == WM_NCCREATE && cs->lpszName && std::string(cs->lpszName) == "no-nc") return FALSE;
    if (m == WM_CREATE && cs->lpszName && std::string(cs->lpszName) == "no-create") return -1;
    return std::nullopt;
  });
  HWND h = CreateWindowExA(0, rec::Class(), "no-create", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(h);
  auto seq = rec::Seq(kLife);
  ASSERT_EQ(seq.size(), 4u);
  // The caller gets null back, so the handle has to be taken from the log. The first entry belongs
  // to the refused window because the fixture emptied the log and this test made no window before
  // it.
  HWND made1 = seq[0].first;
  EXPECT_EQ(rec::Msgs(made1, kLife), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(made1));

  rec::Clear();
  EXPECT_FALSE(CreateWindowExA(0, rec::Class(), "no-nc", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
  seq = rec::Seq(kLife);
  // Two entries prove that neither WM_CREATE nor WM_DESTROY was sent after the refusal.
  ASSERT_EQ(seq.size(), 2u);
  EXPECT_EQ(rec::Msgs(seq[0].first, kLife), (std::vector<UINT>{WM_NCCREATE, WM_NCDESTROY}));
}

// Shows how the style decides what the parent argument means: a parent for a plain child, an owner
// for a popup. The owner is raised to the top-level ancestor, so passing child gives top. WS_POPUP
// wins when both styles are set.
TEST_F(Creation, ParentOwnerAndCoordinates) {
  HWND top = Top(100, 50, 400, 300, WS_POPUP | WS_VISIBLE);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top);
  struct Case {
    const char* what;
    DWORD style;
    HWND parent;
    HWND expectParent;
    // Window rectangle in screen coordinates. For the real child it adds up as top at 100,50,
    // child at 10,10 inside it and the new window at 10,10 inside that, giving 120,70; with a size
    // of 20 the far corner is 140,90. Top-level windows take 10,10 as it stands.
    RECT expectScreen;
  } cases[] = {
      {"child in its parent's client coordinates", WS_CHILD, child, child, {120, 70, 140, 90}},
      {"popup owned by the top-level ancestor", WS_POPUP, child, top, {10, 10, 30, 30}},
      {"popup-child is a popup on the screen", WS_POPUP | WS_CHILD, child, top, {10, 10, 30, 30}},
      {"child style without a parent is top-level", WS_CHILD, nullptr, nullptr, {10, 10, 30, 30}},
      {"the desktop as parent makes a top-level window", WS_CHILD, GetDesktopWindow(), nullptr, {10, 10, 30, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND h = rec::Create(c.style, 10, 10, 20, 20, c.parent);
    made.push_back(h);
    ASSERT_TRUE(h);
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    // Handles stay below 2^31, so one squeezed through a signed 32-bit integer and widened again
    // keeps its value without sign extension.
    EXPECT_LT(v, uintptr_t{1} << 31);
    EXPECT_EQ(GetParent(h), c.expectParent);
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_TRUE(EqualRect(&r, &c.expectScreen)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    // IsChild follows the chain of parents and not ownership: the popups owned by top are not its
    // children, although GetParent names top for them.
    EXPECT_EQ(IsChild(top, h), c.expectParent == child ? TRUE : FALSE);
  }
}

// Fixes the order in which a tree goes down. WM_DESTROY runs from parent to child; then the owned
// popup is destroyed completely; then WM_NCDESTROY runs from the deepest child back up to top. So
// a parent hears WM_DESTROY while its children still exist, and WM_NCDESTROY after they are gone.
TEST_F(Destruction, OrderAndAfterwards) {
  HWND top = Top(0, 0, 300, 300);
  HWND c1 = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top);
  HWND g = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, c1);
  HWND c2 = rec::Create(WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, top);
  HWND owned = rec::Create(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, c2);
  ASSERT_EQ(GetParent(owned), top);
  // The timer and the posted message are left pending on purpose. No messages are pumped before
  // the destruction, so the end of the test can show that neither is delivered afterwards.
  SetTimer(top, 5, 100, nullptr);
  ASSERT_TRUE(PostMessageA(c1, WM_USER + 1, 0, 0));
  rec::Clear();

  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> expected = {
      {top, WM_DESTROY},      {c1, WM_DESTROY},      {g, WM_DESTROY},        {c2, WM_DESTROY},
      {owned, WM_DESTROY},    {owned, WM_NCDESTROY}, {g, WM_NCDESTROY},      {c1, WM_NCDESTROY},
      {c2, WM_NCDESTROY},     {top, WM_NCDESTROY},
  };
  EXPECT_EQ(rec::Seq({WM_DESTROY, WM_NCDESTROY}), expected);

  // A dead handle has to fail cleanly in the calls that take one: posting reports the invalid
  // handle, sending returns 0 and no timer can be set.
  for (HWND h : {top, c1, g, c2, owned}) {
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
    EXPECT_FALSE(SetTimer(h, 1, 10, nullptr));
  }
  rec::Clear();
  // 500 ms would be five periods of the 100 ms timer, so a surviving timer would show up in the
  // log.
  platform::testing::RunFor(500);  // the posted message and the timer died with their windows
  EXPECT_TRUE(rec::Log().empty());
}

// Destroying the owner must also destroy a popup that belongs to another thread, and the popup's
// procedure must run on that thread. The hook is called from both threads, which is why popup and
// destroyedOn are atomic.
TEST_F(Destruction, AnOwnedPopupOnAnotherThreadGoesOnItsThread) {
  HWND owner = Top();
  std::atomic<HWND> popup{nullptr};
  std::atomic<DWORD> destroyedOn{0};
  DWORD mainTid = GetCurrentThreadId();
  rec::SetHook([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (h == popup && m == WM_DESTROY) destroyedOn = GetCurrentThreadId();
    // PostQuitMessage acts on the thread that calls it. Posted from the popup's last message, it
    // ends that thread's GetMessageA loop; were the message handled on the main thread, the loop
    // would go on and the join would not return.
    if (h == popup && m == WM_NCDESTROY) PostQuitMessage(0);
    return std::nullopt;
  });
  std::thread t([&] {
    // Until Create returns, popup is still null, so the messages sent during creation match
    // neither condition in the hook.
    popup = rec::Create(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, owner);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  });
  while (!popup) std::this_thread::yield();
  EXPECT_EQ(GetParent(popup), owner);
  DestroyWindow(owner);
  t.join();  // the popup's thread destroyed it and left its loop
  EXPECT_FALSE(IsWindow(popup));
  // A nonzero id proves that the hook saw WM_DESTROY at all; without this check the comparison
  // with mainTid would pass even if the message had never come.
  EXPECT_NE(destroyedOn, 0u);
  EXPECT_NE(destroyedOn, mainTid);
}

// Being in the same process is not enough: the call from the second thread returns FALSE and
// leaves the window as it was. The join makes sure the attempt is over before IsWindow is asked.
TEST_F(Destruction, OnlyTheOwningThreadDestroys) {
  HWND h = Top();
  std::thread t([&] { EXPECT_FALSE(DestroyWindow(h)); });
  t.join();
  EXPECT_TRUE(IsWindow(h));
}

// The thread returns without destroying its windows, running a message loop or taking its posted
// message. Its end has to send both windows their last messages and invalidate the thread id. The
// plain variables need no lock because the main thread reads them after the join.
TEST_F(Destruction, AnEndingThreadTakesItsWindows) {
  HWND h = nullptr, child = nullptr;
  DWORD tid = 0;
  std::thread t([&] {
    h = rec::Create(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    child = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, h);
    tid = GetCurrentThreadId();
    EXPECT_TRUE(PostThreadMessageA(tid, WM_USER, 0, 0));
  });
  t.join();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(IsWindow(child));
  // The log still answers for a handle that no longer exists, since entries are matched by value.
  EXPECT_EQ(rec::Msgs(h, {WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(rec::Count(child, WM_NCDESTROY), 1);
  EXPECT_FALSE(PostThreadMessageA(tid, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

// Answers one message itself and forwards the rest to the procedure kept in the window's user
// data. That slot must hold the old procedure before a forwarded message arrives, so the installer
// stores it right after the swap.
LRESULT CALLBACK Subclass(HWND h, UINT m, WPARAM w, LPARAM l) {
  auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(h, GWLP_USERDATA));
  if (m == WM_USER + 7) return 77;
  return CallWindowProcA(old, h, m, w, l);
}

TEST_F(Windows, SubclassingLongsItemsAndText) {
  HWND top = Top(0, 0, 100, 100, WS_POPUP);
  // For a child window the menu parameter of CreateWindowExA carries the control id, which is what
  // GetDlgItem and GetDlgCtrlID work with.
  HWND item = rec::Create(WS_CHILD, 0, 0, 10, 10, top, 1046);
  EXPECT_EQ(GetDlgItem(top, 1046), item);
  EXPECT_EQ(GetDlgItem(top, 1047), nullptr);
  EXPECT_EQ(GetDlgCtrlID(item), 1046);

  LONG_PTR old = SetWindowLongPtrA(item, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass));
  // The swap returns the procedure it replaced. It is compared with rec::Proc itself, so the value
  // must be the plain function pointer.
  EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(rec::Proc));
  SetWindowLongPtrA(item, GWLP_USERDATA, old);
  EXPECT_EQ(SendMessageA(item, WM_USER + 7, 0, 0), 77);  // the new procedure answers
  SendMessageA(item, WM_USER + 8, 0, 0);                  // and passes the rest on
  // One logged entry shows that the forwarded message reached rec::Proc. The one Subclass answered
  // never got there and counts 0.
  EXPECT_EQ(rec::Count(item, WM_USER + 8), 1);
  EXPECT_EQ(rec::Count(item, WM_USER + 7), 0);

  EXPECT_EQ(GetWindowLongPtrA(item, GWL_STYLE) & WS_CHILD, static_cast<LONG_PTR>(WS_CHILD));
  // Zero is also a valid stored value, so the last error is what tells a refused index from an
  // empty slot.
  EXPECT_EQ(GetWindowLongPtrA(item, 0), 0);  // no extra bytes
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);

  ASSERT_TRUE(SetWindowTextA(top, "麻将"));
  char buf[16];
  // Lengths count bytes, not characters: the two characters take two bytes each, which makes 4.
  EXPECT_EQ(GetWindowTextLengthA(top), 4);
  EXPECT_EQ(GetWindowTextA(top, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "麻将");
  // A size of 3 leaves room for 2 bytes and the terminator, here exactly the first character.
  EXPECT_EQ(GetWindowTextA(top, buf, 3), 2);  // cut to size - 1 and terminated
  EXPECT_EQ(std::string(buf), std::string("麻将").substr(0, 2));

  // Another thread asks the window's own thread (WM_GETTEXT), so a procedure
  // that keeps its text itself answers.
  std::atomic<DWORD> answeredOn{0};
  rec::SetHook([&](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    // Other windows and messages go on to the default procedure. The hook's captured locals are
    // used from the main thread when it answers, so the hook is removed once the other thread has
    // been joined.
    if (h != top || (m != WM_GETTEXT && m != WM_GETTEXTLENGTH)) return std::nullopt;
    answeredOn = GetCurrentThreadId();
    if (m == WM_GETTEXTLENGTH) return 2;
    // For WM_GETTEXT wParam is the size of the buffer, terminator included. The text takes 2 of
    // the 16 bytes and strncpy fills the rest with zeros, so the result is terminated.
    std::strncpy(reinterpret_cast<char*>(l), "活", w);
    return 2;
  });
  std::string fromOther;
  int lengthFromOther = 0;
  std::atomic<bool> done{false};
  std::thread t([&] {
    char b[16];
    lengthFromOther = GetWindowTextLengthA(top);
    GetWindowTextA(top, b, sizeof b);
    fromOther = b;
    done = true;
  });
  // The other thread's calls wait until this thread answers them, so joining at once would leave
  // both waiting for each other. The loop waits for messages in slices of 100 ms, looks at done
  // after each, and gives up after 30 seconds.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < until)
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
  t.join();
  rec::SetHook(nullptr);
  EXPECT_EQ(fromOther, "活");
  EXPECT_EQ(lengthFromOther, 2);
  // The answer has to come from the main thread, which owns the window, although the question was
  // asked on the other one.
  EXPECT_EQ(answeredOn, GetCurrentThreadId());
}

// Checks that window rectangle, client rectangle, coordinate mapping and AdjustWindowRectEx agree
// on the thickness of a child's frame. If one of them changes, the others have to follow.
TEST_F(Geometry, FramesAndMapping) {
  HWND top = Top(300, 200, 400, 300, WS_POPUP | WS_VISIBLE | WS_CAPTION);
  RECT r;
  GetClientRect(top, &r);
  EXPECT_EQ(r.right, 400);  // a caption's frame belongs to the real window system
  struct Case {
    const char* what;
    DWORD style, ex;
    int frame;
  } cases[] = {{"plain", 0, 0, 0}, {"border", WS_BORDER, 0, 1}, {"client edge", 0, WS_EX_CLIENTEDGE, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND h = rec::Create(WS_CHILD | WS_VISIBLE | c.style, 10, 20, 100, 50, top, 0, c.ex);
    GetWindowRect(h, &r);
    // The parent's client origin is its window origin, 300,200, because the caption takes no room.
    // Adding 10,20 gives 310,220, and the size of 100 by 50 gives 410,270. The frame lies inside
    // this rectangle, so the rectangle is the same in all cases.
    RECT expected{310, 220, 410, 270};
    EXPECT_TRUE(EqualRect(&r, &expected));
    GetClientRect(h, &r);
    // A frame of 1 costs a pixel on both sides, leaving 98 by 48 with the client origin at
    // 311,221. The client edge counts as one pixel here too.
    EXPECT_EQ(r.right, 100 - 2 * c.frame);
    EXPECT_EQ(r.bottom, 50 - 2 * c.frame);
    POINT p{0, 0};
    ClientToScreen(h, &p);
    EXPECT_EQ(p.x, 310 + c.frame);
    EXPECT_EQ(p.y, 220 + c.frame);
    ScreenToClient(h, &p);
    EXPECT_EQ(p.x, 0);
    RECT adj{0, 0, 10, 10};
    AdjustWindowRectEx(&adj, WS_CHILD | c.style, FALSE, c.ex);
    // The opposite direction: a client width of 10 needs a window width of 12 when the frame is 1.
    EXPECT_EQ(adj.right - adj.left, 10 + 2 * c.frame);
    DestroyWindow(h);
  }
}

// Top-level popups with WS_BORDER (the face picker, lists, tool tips) draw a
// frame of their own; captioned windows leave theirs to the window system.
TEST_F(Geometry, TopLevelBorderPopupsHaveAFrame) {
  // WS_CAPTION contains the WS_BORDER bit, so the last case makes sure that the bit alone does not
  // earn a captioned window a drawn frame.
  struct Case {
    const char* what;
    DWORD style;
    int frame;
  } cases[] = {{"popup", WS_POPUP, 0},
               {"border popup", WS_POPUP | WS_BORDER, 1},
               {"face picker", 0xC0880000, 1},
               {"caption", WS_POPUP | WS_CAPTION, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND h = Top(300, 200, 60, 40, c.style | WS_VISIBLE);
    RECT r;
    GetWindowRect(h, &r);
    RECT expected{300, 200, 360, 240};
    EXPECT_TRUE(EqualRect(&r, &expected));
    GetClientRect(h, &r);
    EXPECT_EQ(r.right, 60 - 2 * c.frame);
    EXPECT_EQ(r.bottom, 40 - 2 * c.frame);
    POINT p{0, 0};
    ClientToScreen(h, &p);
    EXPECT_EQ(p.x, 300 + c.frame);
    EXPECT_EQ(p.y, 200 + c.frame);
    // 58 by 38 is the client size of a framed 60 by 40 window, so adjusting it has to lead back to
    // a width of 60. Without a frame it stays 58.
    RECT adj{0, 0, 58, 38};
    AdjustWindowRectEx(&adj, c.style, FALSE, 0);
    EXPECT_EQ(adj.right - adj.left, 58 + 2 * c.frame);

    // The frame is on the surface, the client area fills inside it.
    HDC dc = GetDC(h);
    // The rectangle is as large as the whole window but starts at the client origin, so with a
    // frame it reaches past the client area. Drawing is clipped there, and the corner pixels 0,0
    // and 59,39 stay black; without a frame the same fill turns them white.
    RECT all{0, 0, 60, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(h, dc);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(platform::testing::PixelAt(h, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(platform::testing::PixelAt(h, 0, 0), c.frame ? 0x000000u : 0xFFFFFFu);
    EXPECT_EQ(platform::testing::PixelAt(h, 59, 39), c.frame ? 0x000000u : 0xFFFFFFu);
  }
}

// The search goes down to the deepest visible window under the point and falls back to the desktop
// where no window lies.
TEST_F(Geometry, WindowFromPointFindsTheDeepestVisible) {
  HWND top = Top(100, 100, 300, 300);
  HWND a = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top);
  HWND inner = rec::Create(WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, a);
  // Covers 160,160 to 200,200 on the screen. The probe at 160,160 falls inside it and still finds
  // a, because an invisible window is passed over.
  HWND hidden = rec::Create(WS_CHILD, 50, 50, 40, 40, a);
  struct Case {
    POINT pt;
    HWND expected;
  } cases[] = {{{116, 116}, inner}, {{140, 140}, a}, {{160, 160}, a}, {{350, 350}, top}, {{10, 10}, GetDesktopWindow()}};
  for (const Case& c : cases) EXPECT_EQ(WindowFromPoint(c.pt), c.expected) << c.pt.x << "," << c.pt.y;
  (void)hidden;
}

// WM_WINDOWPOSCHANGING comes before the change and may edit it; WM_WINDOWPOSCHANGED reports what
// was done. WM_MOVE and WM_SIZE follow from the default handling of the second message, so the
// hook must let that one through.
TEST_F(Geometry, PositionChangesTheHandlerMayAlter) {
  HWND top = Top(0, 0, 300, 300);
  HWND pane = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  WINDOWPOS changedPos{};
  rec::SetHook([&](HWND h, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    // Copies the structure, since the pointer is good just while the message is being handled.
    if (h == pane && m == WM_WINDOWPOSCHANGED) changedPos = *reinterpret_cast<WINDOWPOS*>(l);
    if (h == pane && m == WM_WINDOWPOSCHANGING) {
      auto* wp = reinterpret_cast<WINDOWPOS*>(l);
      // Requests that don't move the window are left alone, which lets the size-only step below
      // arrive at exactly 30 by 30.
      if (!(wp->flags & SWP_NOMOVE)) {  // grow one pixel each side
        wp->x -= 1;
        wp->y -= 1;
        wp->cx += 2;
        wp->cy += 2;
      }
      // Keeps this message from the default procedure. It is still in the log, because rec::Proc
      // records before it asks the hook.
      return 0;
    }
    return std::nullopt;
  });
  rec::Clear();
  // Asked for 20,20 and 100 by 60; the hook makes it 19,19 and 102 by 62, the numbers the later
  // checks expect.
  ASSERT_TRUE(MoveWindow(pane, 20, 20, 100, 60, TRUE));
  EXPECT_EQ(rec::Msgs(pane, kLife),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  EXPECT_EQ(rec::Last(pane, WM_SIZE)->lParam, MAKELPARAM(102, 62));
  EXPECT_EQ(rec::Last(pane, WM_MOVE)->lParam, MAKELPARAM(19, 19));
  // WM_WINDOWPOSCHANGED reports the place taken, the handler's change included.
  EXPECT_EQ(changedPos.x, 19);
  EXPECT_EQ(changedPos.cx, 102);
  EXPECT_EQ(changedPos.flags & (SWP_NOMOVE | SWP_NOSIZE), 0u);

  rec::Clear();
  RECT r;
  GetWindowRect(pane, &r);
  // Asks for the place the window already has. Not even WM_WINDOWPOSCHANGING is sent, so the hook
  // gets no chance to grow the window again.
  ASSERT_TRUE(SetWindowPos(pane, nullptr, 19, 19, 102, 62, SWP_NOZORDER));
  EXPECT_TRUE(rec::Msgs(pane).empty());  // nothing when nothing changes
  ASSERT_TRUE(SetWindowPos(pane, nullptr, 0, 0, 30, 30, SWP_NOZORDER | SWP_NOMOVE));
  EXPECT_EQ(rec::Msgs(pane, kLife), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}));
  // The flags report which part stayed the same: the position was kept, the size was not.
  EXPECT_EQ(changedPos.flags & (SWP_NOMOVE | SWP_NOSIZE), static_cast<UINT>(SWP_NOMOVE));

  rec::Clear();  // showing, maximising and minimising place the window too
  ShowWindow(pane, SW_SHOWMAXIMIZED);
  EXPECT_EQ(rec::Msgs(pane, {WM_WINDOWPOSCHANGED, WM_SIZE}), (std::vector<UINT>{WM_WINDOWPOSCHANGED, WM_SIZE}));
  rec::Clear();
  ShowWindow(pane, SW_MINIMIZE);
  EXPECT_EQ(rec::Msgs(pane, {WM_WINDOWPOSCHANGED, WM_SIZE}), (std::vector<UINT>{WM_WINDOWPOSCHANGED, WM_SIZE}));
}

// A batch collects changes and applies them together in EndDeferWindowPos. Window a keeps its
// origin 0,0 and gets no WM_MOVE, while b goes from 0 to 100 and gets one.
TEST_F(Geometry, DeferredBatch) {
  HWND top = Top(0, 0, 300, 300);
  HWND a = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  HWND b = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  rec::Clear();
  HDWP d = BeginDeferWindowPos(2);
  ASSERT_TRUE(d);
  // The handle returned replaces the old one and is what the next call must be given.
  d = DeferWindowPos(d, a, nullptr, 0, 0, 100, 300, SWP_NOZORDER);
  d = DeferWindowPos(d, b, nullptr, 100, 0, 200, 300, SWP_NOZORDER);
  ASSERT_TRUE(d);
  EXPECT_TRUE(rec::Log().empty());  // nothing moves before the batch ends
  ASSERT_TRUE(EndDeferWindowPos(d));
  EXPECT_EQ(rec::Msgs(a, kLife), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}));
  EXPECT_EQ(rec::Msgs(b, kLife),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  RECT r;
  GetWindowRect(b, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right, 300);

  HDWP bad = BeginDeferWindowPos(1);
  // An unknown window makes the call return null, so this batch has no handle to end.
  EXPECT_EQ(DeferWindowPos(bad, reinterpret_cast<HWND>(uintptr_t{12345}), nullptr, 0, 0, 1, 1, 0), nullptr);
}

// All three windows cover the same square, so WindowFromPoint at 50,50 names whichever is highest
// in the stacking order. SWP_NOMOVE and SWP_NOSIZE make the zero coordinates and sizes count for
// nothing, and SWP_NOACTIVATE keeps activation out of the result.
TEST_F(Geometry, TopmostStaysAbove) {
  HWND a = Top(0, 0, 100, 100);
  HWND b = Top(0, 0, 100, 100);
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), b);  // the newest is on top
  SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), a);
  EXPECT_TRUE(GetWindowLongPtrA(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  HWND c = Top(0, 0, 100, 100);
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), a);  // a new window goes below the topmost ones
  // Bringing c to the foreground raises it among the ordinary windows but not past the topmost
  // one.
  SetForegroundWindow(c);
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), a);
  SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_FALSE(GetWindowLongPtrA(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // Now that a is an ordinary window again, a plain HWND_TOP is enough to put c above it.
  SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(WindowFromPoint(POINT{50, 50}), c);
}

// The rows form one sequence: each starts from the state the previous one left, so they can't be
// reordered or run alone. A window minimised while maximised comes back maximised on the first
// SW_RESTORE and takes its normal size on the second.
TEST_F(Show, StatesInTurn) {
  platform::testing::SetWorkArea(RECT{0, 0, 1024, 738});
  HWND other = Top(0, 0, 50, 50);
  HWND h = Top(40, 30, 200, 100, WS_POPUP);
  struct Step {
    int cmd;
    // What ShowWindow returns is whether the window was visible before the call, not whether the
    // call worked. Minimised counts as visible, so the restore after it returns TRUE.
    BOOL returns;
    BOOL visible, iconic, zoomed;
    // Empty when the step must send no WM_SIZE, as when showing or hiding leaves the size alone.
    std::optional<UINT> sizeKind;
    LPARAM size;
    RECT client;
    // SW_SHOWNOACTIVATE leaves the foreground with other. Hiding the foreground window leaves none
    // at all, although other is still visible.
    HWND foreground;
  } steps[] = {
      {SW_SHOWNOACTIVATE, FALSE, TRUE, FALSE, FALSE, std::nullopt, 0, {0, 0, 200, 100}, other},
      {SW_SHOWMAXIMIZED, TRUE, TRUE, FALSE, TRUE, SIZE_MAXIMIZED, MAKELPARAM(1024, 738), {0, 0, 1024, 738}, h},
      {SW_MINIMIZE, TRUE, TRUE, TRUE, FALSE, SIZE_MINIMIZED, 0, {0, 0, 0, 0}, h},
      {SW_RESTORE, TRUE, TRUE, FALSE, TRUE, SIZE_MAXIMIZED, MAKELPARAM(1024, 738), {0, 0, 1024, 738}, h},
      {SW_RESTORE, TRUE, TRUE, FALSE, FALSE, SIZE_RESTORED, MAKELPARAM(200, 100), {0, 0, 200, 100}, h},
      {SW_HIDE, TRUE, FALSE, FALSE, FALSE, std::nullopt, 0, {0, 0, 200, 100}, nullptr},
      {SW_SHOW, FALSE, TRUE, FALSE, FALSE, std::nullopt, 0, {0, 0, 200, 100}, h},
  };
  SetForegroundWindow(other);
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    rec::Clear();
    EXPECT_EQ(ShowWindow(h, s.cmd), s.returns);
    EXPECT_EQ(IsWindowVisible(h), s.visible);  // a minimised window is still visible
    EXPECT_EQ(IsIconic(h), s.iconic);
    EXPECT_EQ(IsZoomed(h), s.zoomed);
    auto size = rec::Last(h, WM_SIZE);
    EXPECT_EQ(size.has_value(), s.sizeKind.has_value());
    // The check above doesn't stop the test, so both values are tested here before they are read.
    if (size && s.sizeKind) {
      EXPECT_EQ(size->wParam, *s.sizeKind);
      EXPECT_EQ(size->lParam, s.size);
    }
    RECT r;
    GetClientRect(h, &r);
    EXPECT_TRUE(EqualRect(&r, &s.client));
    EXPECT_EQ(GetForegroundWindow(), s.foreground);
  }
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 40);  // restored to where it was
  // The work area was changed for this test, and the fixture's TearDown has no call for the
  // screen, so the test sets the screen size itself at its end.
  platform::testing::SetScreenSize(1024, 768);
}

// Four calls, two changes: the log is not cleared in between, so the final count of 2 is one
// message for showing and one for hiding. The repeated hide returns FALSE because the window was
// hidden already.
TEST_F(Show, ShowWindowMessagesOnlyOnChange) {
  HWND h = Top(0, 0, 10, 10, WS_POPUP);
  rec::Clear();
  ShowWindow(h, SW_SHOW);
  ShowWindow(h, SW_SHOW);
  EXPECT_EQ(rec::Count(h, WM_SHOWWINDOW), 1);
  EXPECT_EQ(rec::Last(h, WM_SHOWWINDOW)->wParam, static_cast<WPARAM>(TRUE));
  ShowWindow(h, SW_HIDE);
  EXPECT_EQ(ShowWindow(h, SW_HIDE), FALSE);
  EXPECT_EQ(rec::Count(h, WM_SHOWWINDOW), 2);
  EXPECT_EQ(rec::Last(h, WM_SHOWWINDOW)->wParam, static_cast<WPARAM>(FALSE));
}

// Activation and enabling report changes to the window's procedure. The two WM_ACTIVATE messages
// name the window on the other side in lParam: b hears that a takes over, a hears that b gave way.
TEST_F(Show, EnableAndActivate) {
  HWND a = Top(0, 0, 10, 10);
  // Created hidden so that a keeps the foreground until b is shown, which then activates b.
  HWND b = Top(0, 0, 10, 10, WS_POPUP);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, a);
  EXPECT_EQ(GetForegroundWindow(), a);
  ShowWindow(b, SW_SHOW);
  rec::Clear();
  SetForegroundWindow(child);  // activation goes to the top-level window
  EXPECT_EQ(GetForegroundWindow(), a);
  auto off = rec::Last(b, WM_ACTIVATE);
  auto on = rec::Last(a, WM_ACTIVATE);
  ASSERT_TRUE(off && on);
  EXPECT_EQ(off->wParam, static_cast<WPARAM>(WA_INACTIVE));
  EXPECT_EQ(off->lParam, reinterpret_cast<LPARAM>(a));
  EXPECT_EQ(on->wParam, static_cast<WPARAM>(WA_ACTIVE));
  EXPECT_EQ(on->lParam, reinterpret_cast<LPARAM>(b));

  rec::Clear();
  // EnableWindow returns whether the window was disabled before the call, so the first call gives
  // FALSE and the repeat gives TRUE. The repeat changes nothing and sends no second WM_ENABLE.
  EXPECT_FALSE(EnableWindow(a, FALSE));  // it was enabled
  EXPECT_TRUE(EnableWindow(a, FALSE));
  EXPECT_FALSE(IsWindowEnabled(a));
  EXPECT_EQ(rec::Msgs(a, {WM_ENABLE}), std::vector<UINT>{WM_ENABLE});
  EXPECT_EQ(rec::Last(a, WM_ENABLE)->wParam, static_cast<WPARAM>(FALSE));
  EXPECT_TRUE(EnableWindow(a, TRUE));
  EXPECT_EQ(rec::Last(a, WM_ENABLE)->wParam, static_cast<WPARAM>(TRUE));
}

// No hook is set, so the results come from DefWindowProcA: it turns a right-button release into
// WM_CONTEXTMENU, passes that on to the parent, sets the class cursor and destroys a window on
// WM_CLOSE.
TEST_F(DefProc, CloseContextMenuAndCursor) {
  HWND top = Top(100, 100, 200, 200);
  HWND child = rec::Create(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top);
  rec::Clear();
  SendMessageA(child, WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
  auto menu = rec::Last(child, WM_CONTEXTMENU);
  ASSERT_TRUE(menu);
  // The child's client origin is 100 + 10 = 110 both ways, so the client point 5,6 becomes 115,116
  // on the screen.
  EXPECT_EQ(GET_X_LPARAM(menu->lParam), 115);  // screen coordinates
  EXPECT_EQ(GET_Y_LPARAM(menu->lParam), 116);
  auto passed = rec::Last(top, WM_CONTEXTMENU);  // unhandled: the parent's turn
  ASSERT_TRUE(passed);
  // wParam still names the child that was clicked after the message has moved up to the parent.
  EXPECT_EQ(passed->wParam, reinterpret_cast<WPARAM>(child));
  // The menu key has no mouse position, which both coordinates being -1 express. A handler must
  // recognise that pair before using it as a point.
  SendMessageA(child, WM_KEYUP, VK_APPS, 0);
  EXPECT_EQ(GET_X_LPARAM(rec::Last(child, WM_CONTEXTMENU)->lParam), -1);
  EXPECT_EQ(GET_Y_LPARAM(rec::Last(child, WM_CONTEXTMENU)->lParam), -1);

  WNDCLASSA wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "WithCursor";
  wc.hCursor = reinterpret_cast<HCURSOR>(uintptr_t{0x7F00});
  RegisterClassA(&wc);
  HWND cur = CreateWindowExA(0, "WithCursor", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
  // Clears the current cursor first, so that finding the class cursor afterwards proves that
  // WM_SETCURSOR set it.
  SetCursor(nullptr);
  // The low word says which part of the window was hit and the high word which mouse message
  // caused the question.
  EXPECT_TRUE(SendMessageA(cur, WM_SETCURSOR, reinterpret_cast<WPARAM>(cur), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(GetCursor(), wc.hCursor);
  DestroyWindow(cur);
  UnregisterClassA("WithCursor", nullptr);

  // The default answer to WM_CLOSE destroys the window. Its handle stays in made, where TearDown
  // skips it after asking IsWindow.
  SendMessageA(top, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(top));
}

// Client code calls the plain names: each is a real function (no macro) with
// the `…A` form's signature, and the same behaviour.
#define SAME_AS_A(name)                                                   \
  static_assert(std::is_same_v<decltype(&name), decltype(&name##A)>, #name)
#ifdef SendMessage
#error "SendMessage must not be a macro"
#endif
// Compares signatures at compile time. Taking the address needs a single function of that name, so
// an overload or a function-like macro fails to build. A macro that merely renamed the plain form
// to the A form would pass, which is why SendMessage has its own check above.
SAME_AS_A(RegisterClass);
SAME_AS_A(UnregisterClass);
SAME_AS_A(GetClassInfo);
SAME_AS_A(GetClassLongPtr);
SAME_AS_A(CreateWindowEx);
// The Windows SDK has CreateWindow as a macro over the Ex form. Here both spellings must be
// functions, or their addresses could not be taken.
SAME_AS_A(CreateWindow);
SAME_AS_A(GetWindowLongPtr);
SAME_AS_A(SetWindowLongPtr);
SAME_AS_A(GetWindowLong);
SAME_AS_A(SetWindowLong);
SAME_AS_A(CallWindowProc);
SAME_AS_A(DefWindowProc);
SAME_AS_A(SetWindowText);
SAME_AS_A(GetWindowText);
SAME_AS_A(GetWindowTextLength);
SAME_AS_A(SystemParametersInfo);
SAME_AS_A(PostMessage);
SAME_AS_A(PostThreadMessage);
SAME_AS_A(SendMessage);
SAME_AS_A(SendMessageTimeout);
SAME_AS_A(GetMessage);
SAME_AS_A(PeekMessage);
SAME_AS_A(DispatchMessage);
SAME_AS_A(LoadCursor);
SAME_AS_A(AppendMenu);
SAME_AS_A(InsertMenu);
SAME_AS_A(ModifyMenu);
SAME_AS_A(GetMenuString);
SAME_AS_A(GetMenuItemInfo);
SAME_AS_A(LoadMenu);
SAME_AS_A(CreateDialog);
SAME_AS_A(CreateDialogParam);
SAME_AS_A(DialogBoxParam);
SAME_AS_A(DefDlgProc);
SAME_AS_A(IsDialogMessage);
SAME_AS_A(SetDlgItemText);
SAME_AS_A(GetDlgItemText);
SAME_AS_A(SendDlgItemMessage);
SAME_AS_A(MessageBox);
SAME_AS_A(LoadString);
SAME_AS_A(LoadBitmap);
#undef SAME_AS_A

// Uses the plain names from registration to removal. PlainProc logs nothing, so results are read
// from return values, the text and the message fetched.
TEST_F(Windows, PlainNamesReachTheSameCalls) {
  WNDCLASS wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "Plain";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND h = CreateWindowEx(0, "Plain", "甲乙", WS_POPUP, 1, 2, 30, 40, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  char text[16] = {};
  // Four bytes for the two characters of the title, as with the A form.
  EXPECT_EQ(GetWindowTextLength(h), 4);
  EXPECT_TRUE(SetWindowText(h, "丙"));
  EXPECT_EQ(GetWindowText(h, text, sizeof text), 2);
  EXPECT_STREQ(text, "丙");
  // The default procedure answers the message with the same length that GetWindowText just
  // returned.
  EXPECT_EQ(SendMessage(h, WM_GETTEXTLENGTH, 0, 0), 2);
  SetWindowLongPtr(h, GWLP_USERDATA, 77);
  EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 77);

  ASSERT_TRUE(PostMessage(h, WM_USER + 5, 6, 7));
  MSG msg{};
  // Looks without removing, so the GetMessage after it finds the message at once. With the message
  // taken here, that call would have nothing left to wait for and would block.
  EXPECT_TRUE(PeekMessage(&msg, h, WM_USER + 5, WM_USER + 5, PM_NOREMOVE));
  ASSERT_EQ(GetMessage(&msg, h, WM_USER + 5, WM_USER + 5), TRUE);
  EXPECT_EQ(msg.wParam, 6u);
  EXPECT_EQ(DispatchMessage(&msg), 0);  // DefWindowProc's answer
  // Must come before UnregisterClass, which fails while a window of the class exists.
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClass("Plain", nullptr));
}


}  // namespace

// Each plain name is its `…A` function itself, not a second function beside it.
static_assert(&AppendMenu == &AppendMenuA);
// Comparing addresses is stricter than comparing signatures: a separate wrapper with the same
// parameters would pass above and fail here. The list also takes in file, process, profile,
// drawing and sound calls, which is what many of the included headers are for. It is kept in ASCII
// order, with names in lower case last.
static_assert(&CallWindowProc == &CallWindowProcA);
static_assert(&CreateDialog == &CreateDialogA);
static_assert(&CreateDialogParam == &CreateDialogParamA);
static_assert(&CreateDirectory == &CreateDirectoryA);
static_assert(&CreateEvent == &CreateEventA);
static_assert(&CreateFile == &CreateFileA);
static_assert(&CreateFont == &CreateFontA);
static_assert(&CreateFontIndirect == &CreateFontIndirectA);
static_assert(&CreateProcess == &CreateProcessA);
static_assert(&CreateWindow == &CreateWindowA);
static_assert(&CreateWindowEx == &CreateWindowExA);
static_assert(&DefDlgProc == &DefDlgProcA);
static_assert(&DefWindowProc == &DefWindowProcA);
static_assert(&DeleteFile == &DeleteFileA);
static_assert(&DialogBoxParam == &DialogBoxParamA);
static_assert(&DispatchMessage == &DispatchMessageA);
static_assert(&DrawState == &DrawStateA);
static_assert(&DrawText == &DrawTextA);
static_assert(&FindFirstFile == &FindFirstFileA);
static_assert(&FindNextFile == &FindNextFileA);
static_assert(&FindResource == &FindResourceA);
static_assert(&FormatMessage == &FormatMessageA);
static_assert(&GetClassInfo == &GetClassInfoA);
static_assert(&GetClassLongPtr == &GetClassLongPtrA);
static_assert(&GetCommandLine == &GetCommandLineA);
static_assert(&GetCurrentDirectory == &GetCurrentDirectoryA);
static_assert(&GetDlgItemText == &GetDlgItemTextA);
static_assert(&GetFileAttributes == &GetFileAttributesA);
static_assert(&GetMenuItemInfo == &GetMenuItemInfoA);
static_assert(&GetMenuString == &GetMenuStringA);
static_assert(&GetMessage == &GetMessageA);
static_assert(&GetModuleFileName == &GetModuleFileNameA);
static_assert(&GetModuleHandle == &GetModuleHandleA);
static_assert(&GetObject == &GetObjectA);
static_assert(&GetPrivateProfileInt == &GetPrivateProfileIntA);
static_assert(&GetPrivateProfileString == &GetPrivateProfileStringA);
static_assert(&GetShortPathName == &GetShortPathNameA);
static_assert(&GetSystemDirectory == &GetSystemDirectoryA);
static_assert(&GetTextExtentPoint32 == &GetTextExtentPoint32A);
static_assert(&GetTextMetrics == &GetTextMetricsA);
static_assert(&GetVersionEx == &GetVersionExA);
static_assert(&GetWindowLong == &GetWindowLongA);
static_assert(&GetWindowLongPtr == &GetWindowLongPtrA);
static_assert(&GetWindowText == &GetWindowTextA);
static_assert(&GetWindowTextLength == &GetWindowTextLengthA);
static_assert(&GetWindowsDirectory == &GetWindowsDirectoryA);
static_assert(&InsertMenu == &InsertMenuA);
static_assert(&IsDialogMessage == &IsDialogMessageA);
static_assert(&LoadBitmap == &LoadBitmapA);
static_assert(&LoadCursor == &LoadCursorA);
static_assert(&LoadIcon == &LoadIconA);
static_assert(&LoadImage == &LoadImageA);
static_assert(&LoadLibrary == &LoadLibraryA);
static_assert(&LoadMenu == &LoadMenuA);
static_assert(&LoadMenuIndirect == &LoadMenuIndirectA);
static_assert(&LoadString == &LoadStringA);
// MAKEINTRESOURCE is a macro in the Windows SDK. This line needs it to be a function, since a
// macro has no address.
static_assert(&MAKEINTRESOURCE == &MAKEINTRESOURCEA);
static_assert(&MessageBox == &MessageBoxA);
static_assert(&ModifyMenu == &ModifyMenuA);
static_assert(&PeekMessage == &PeekMessageA);
static_assert(&PlaySound == &PlaySoundA);
static_assert(&PostMessage == &PostMessageA);
static_assert(&PostThreadMessage == &PostThreadMessageA);
static_assert(&RegisterClass == &RegisterClassA);
static_assert(&SendDlgItemMessage == &SendDlgItemMessageA);
static_assert(&SendMessage == &SendMessageA);
static_assert(&SendMessageTimeout == &SendMessageTimeoutA);
static_assert(&SetDlgItemText == &SetDlgItemTextA);
static_assert(&SetWindowLong == &SetWindowLongA);
static_assert(&SetWindowLongPtr == &SetWindowLongPtrA);
static_assert(&SetWindowText == &SetWindowTextA);
static_assert(&ShellExecute == &ShellExecuteA);
static_assert(&SystemParametersInfo == &SystemParametersInfoA);
static_assert(&TextOut == &TextOutA);
static_assert(&UnregisterClass == &UnregisterClassA);
static_assert(&WritePrivateProfileString == &WritePrivateProfileStringA);
static_assert(&mciSendString == &mciSendStringA);
static_assert(&sndPlaySound == &sndPlaySoundA);
