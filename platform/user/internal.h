// State shared by the window, queue, timer and paint code of the user layer.
// One process-wide mutex guards it, but for each queue's messages, which have
// a lock of their own; neither is held while a window procedure runs, so after
// any unlock a window is found again by its handle.
#pragma once

#include <pthread.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"
#include "platform/kernel/error.h"
#include "platform/kernel/poll_set.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"
#include "platform/user/user.h"

namespace platform::user {

// The layer's locks are held for a few instructions at a time, by a queue's
// thread and a poster at once; spinning briefly before sleeping spares both
// sides a futex call per message in a burst.
class BriefMutex {
 public:
  BriefMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&mu_, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  ~BriefMutex() { pthread_mutex_destroy(&mu_); }
  BriefMutex(const BriefMutex&) = delete;
  BriefMutex& operator=(const BriefMutex&) = delete;
  void lock() { pthread_mutex_lock(&mu_); }
  bool try_lock() { return pthread_mutex_trylock(&mu_) == 0; }
  void unlock() { pthread_mutex_unlock(&mu_); }

 private:
  pthread_mutex_t mu_;
};
using Lock = std::unique_lock<BriefMutex>;
using QueueLock = std::lock_guard<BriefMutex>;
struct ThreadQueue;

// The layer's own messages (above 0xC000, never seen by window procedures).
enum : UINT {
  kMsgDestroyRequest = 0xC001,  // destroy this window on its own thread
  kMsgSystemPlaced = 0xC002,    // the window system moved or resized this window (window_system.h)
};

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance{};
  HICON icon{};
  HCURSOR cursor{};
  HBRUSH brush{};
  std::string menuName;
  int windows = 0;            // live windows of the class
  bool focusOnClick = false;  // a left press focuses its windows (views, edits, combos, buttons)
  bool (*passesMouse)(DWORD style) = nullptr;  // its windows of such a style are not hit (group boxes)
};

// The parts of a scroll bar, from its start (top, left) to its end.
enum ScrollPart : int { kPartNone, kPartLineUp, kPartPageUp, kPartThumb, kPartPageDown, kPartLineDown };

// One of a window's own scroll bars (SB_HORZ, SB_VERT), shown while the
// window's style has WS_HSCROLL / WS_VSCROLL; a new window's range is 0-100.
struct ScrollBar {
  int min = 0, max = 100, page = 0, pos = 0;
  int pressed = 0;  // the part held down (ScrollPart), drawn pushed in
};

struct Window {
  HWND hwnd{};
  std::shared_ptr<WindowClass> cls;
  std::shared_ptr<ThreadQueue> queue;  // the owning thread's
  Window* parent = nullptr;            // child windows only
  Window* owner = nullptr;             // top-level windows only
  std::vector<Window*> children;       // z-order, top first
  DWORD style = 0;
  DWORD exStyle = 0;
  WNDPROC proc = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HINSTANCE instance{};
  std::vector<uint8_t> extra;
  std::string text;
  RECT rect{};         // parent's client coordinates (child) or screen (top-level)
  RECT restoreRect{};  // the rectangle before maximising
  RECT restoreFrame{};  // the window system's frame in it (a maximised window's may differ)
  RECT fitInsets{};    // the decorations the maximised rectangle left room for
  // A captioned top-level window: the frame and title bar the window system
  // draws around it, inside its window rectangle and outside its surface.
  RECT frame{};
  struct {
    bool pending = false;
    bool placed = false;  // `rect` holds a placement
    RECT rect{};
    UINT kind = 0;        // a size kind it set (SIZE_MAXIMIZED ...), 0 for none
    uint32_t serial = 0;
  } systemPlaced;  // the window system's latest report, not yet taken (window_system.h)
  HWND lastFocus{};  // top-level windows: what had the focus when it last lost the activation
  bool destroying = false;
  bool closed = false;  // past WM_DESTROY: posts fail, nothing is queued
  Region update;        // client coordinates, always within the visible part
  bool erase = false;
  bool frameDirty = false;                 // the frame and scroll bars need drawing
  ScrollBar bars[2];                       // by SB_HORZ, SB_VERT
  bool closeGrayed = false;                // the system menu's Close is grayed (SC_CLOSE ignored)
  std::shared_ptr<platform::Surface> surface;  // top-level windows only
};

// The answer owed to a sender in another process (xproc.cpp); it answers
// "no window" by itself when dropped unanswered.
struct RemoteReply;
void AnswerRemote(RemoteReply& reply, LRESULT result);

// A message sent from another thread, waiting for (or past) its handling.
struct SentMessage {
  HWND hwnd{};
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<ThreadQueue> sender;  // null for notifications nobody waits for
  std::shared_ptr<RemoteReply> remote;  // a sender in another process
};

// An input message; routed ones came from the device through the router and
// get WM_MOUSEACTIVATE, WM_SETCURSOR and click focus when they are retrieved.
struct InputMsg {
  MSG msg{};
  bool routed = false;
  // A key or typed character routed while the thread's focus lay outside the
  // active window (an activation whose WM_ACTIVATE the thread has not handled
  // yet): it goes to the thread's focus as of its retrieval. `systemKey`: a
  // system key by itself (Alt, F10), not only for want of a focus.
  bool toFocus = false;
  bool systemKey = false;
};

struct Timer {
  HWND hwnd{};
  UINT_PTR id = 0;
  UINT period = 0;
  uint64_t due = 0;  // on the process clock
  TIMERPROC proc = nullptr;
};

// The character a routed key message makes when translated, fixed when the
// key was pressed (the modifiers may have changed by the time it is translated).
struct KeyChar {
  MSG key{};
  UINT charMsg = 0;  // WM_CHAR, WM_SYSCHAR, or 0 for none
  BYTE ch = 0;
};

// How many posted messages of each number wait, so that a retrieval filtered
// by number passes over a queue holding none of its range without scanning it.
class MessageTally {
 public:
  void Add(UINT m);
  void Remove(UINT m);
  bool AnyIn(UINT lo, UINT hi) const;  // 0, 0: any
  void Clear() { counts_.clear(); }

 private:
  std::vector<std::pair<UINT, size_t>> counts_;  // a queue holds few different numbers
};

// The posted messages in order, with their tally: a ring that grows, so a
// steady stream reuses its slots rather than allocating on the posting thread
// and freeing on the retrieving one.
class PostedList {
 public:
  size_t size() const { return count_; }
  const MSG& operator[](size_t i) const { return ring_[Slot(i)]; }
  const MessageTally& tally() const { return tally_; }
  void Push(const MSG& m);
  void Erase(size_t i);
  // Drops every message `drop` holds for, keeping the others' order.
  void RemoveIf(const std::function<bool(const MSG&)>& drop);
  void Clear();

 private:
  size_t Slot(size_t i) const { return (head_ + i) & (ring_.size() - 1); }
  MSG& At(size_t i) { return ring_[Slot(i)]; }
  void Emptied();
  std::vector<MSG> ring_;  // a power of two long, or empty
  size_t head_ = 0;
  size_t count_ = 0;
  MessageTally tally_;
};

// A thread's queue. Its own lock `mu` guards the message lists, `alive` and
// the quit request, so posting to one thread and retrieving on another meet
// only there; it is taken after S().mu when both are held, and nothing is
// locked or called while it is held. Everything else is under S().mu.
struct ThreadQueue {
  DWORD tid = 0;
  BriefMutex mu;
  bool alive = true;  // changed under both locks: either one reads it
  std::deque<std::shared_ptr<SentMessage>> sent;
  PostedList posted;
  std::deque<InputMsg> input;
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::vector<Window*> windows;    // creation order, so parents come before children
  std::atomic<bool> news{false};   // something arrived since the thread last looked
  DWORD lastMessageTime = 0;       // the thread's own
  bool streaming = false;          // took a posted message since it last waited; the thread's own
  UINT_PTR nextThreadTimerId = 1;
  HWND focus{};  // the thread's keyboard focus
  std::deque<KeyChar> keyChars;  // of routed key messages not yet translated
  std::bitset<256> keysSeen;     // the keys as the thread's retrieved key messages left them
  // The sockets whose notices go to the thread's windows, watched by its
  // queue waits; made when the first one registers, never replaced.
  std::shared_ptr<platform::PollSet> polls;
  std::atomic<platform::PollSet*> pollsSeen{nullptr};  // the same, for the thread without the lock
  std::chrono::steady_clock::time_point socketsLooked;  // last made their notices; the thread's own
};

// The pointer as the device left it, and what the layer tracks of it.
struct PointerState {
  POINT pos{0, 0};  // screen, within the screen
  std::atomic<uint64_t> posSeen{0};  // the same, packed, for readers without the lock
  bool buttons[3]{};  // left, right, middle held
  HWND capture{};
  HWND tracking{};  // TME_LEAVE requested
  struct {
    HWND hwnd{};
    int button = -1;  // none
    uint64_t time = 0;
    POINT pos{};
  } lastPress;  // the press a double click would complete
};

// A press on a scroll bar held down: the bar's window holds the capture, and
// the pointer's messages drive the bar until the release.
struct ScrollTracking {
  HWND hwnd{};
  int bar = 0;        // SB_HORZ or SB_VERT
  int part = 0;       // ScrollPart pressed
  int grab = 0;       // dragging the thumb: the press's offset within it
  int trackPos = 0;   // dragging the thumb: the position it has reached
  bool keepCapture = false;  // the window held the capture before the press: it keeps it after
};

struct KeyboardState {
  std::bitset<256> down;
  bool capsLock = false;
};

struct State {
  BriefMutex mu;
  std::vector<std::shared_ptr<Window>> slots;  // by handle index
  std::deque<uint32_t> freeSlots;
  std::vector<Window*> topLevel;  // z-order, top first; topmost windows lead
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  Window* desktop = nullptr;
  HWND foreground{};
  PointerState pointer;
  ScrollTracking scrolling;
  KeyboardState keys;
};

State& S();  // built on first use, never torn down
// Registers the standard controls' classes into a new state (controls/common.cpp).
void AddStandardClasses(State& s);

// ---- threads and queues (queue.cpp) ----------------------------------------
using Deadline = std::optional<std::chrono::steady_clock::time_point>;
// The one place a queue blocks: until `ready` holds (checked without the state
// lock, again after every WakeQueueThread), the deadline passes or one of the
// kernel objects is signalled. Meanwhile the thread makes the notices of the
// sockets it watches. Returns the kernel wait's result.
DWORD WaitQueue(DWORD count, const HANDLE* handles, Deadline deadline, const std::function<bool()>& ready);
void WakeQueueThread(const ThreadQueue& q);
// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> EnsureQueue(Lock& lk);
// Marks new work for a queue and wakes its thread.
void Wake(ThreadQueue& q);
// Whether a message sent from another thread waits (any lock or none held).
bool SentWaiting(ThreadQueue& q);
// Handles every message sent to this thread from elsewhere; true if any ran.
bool HandleSends(Lock& lk, ThreadQueue& q);
// Answers and drops what waits for a window that is going away.
void PurgeWindow(ThreadQueue& q, HWND hwnd);
// Queues a message for another thread without waiting for its handling.
void SendNotify(Lock& lk, Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
// Puts an input message into the queue of the window's thread.
BOOL PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The same under the lock, for routed device input (time: the layer clock's).
bool QueueInput(Lock& lk, Window* w, const MSG& m, bool routed);
bool QueueInput(Lock& lk, Window* w, const InputMsg& m);
// Posts from a thread that may have no queue (the router, the listener).
BOOL PostFromOutside(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool IsInputMessage(UINT msg);
// The character part of TranslateMessage (keyboard.cpp by default).
using KeyTranslator = BOOL (*)(const MSG*);
void SetKeyTranslator(KeyTranslator fn);
BOOL TranslateKeyMessage(const MSG* msg);
// Marks a sent record answered and wakes whoever waits for it.
void Complete(SentMessage& rec, LRESULT result);

// ---- windows (window.cpp) ----------------------------------------------------
Window* Find(HWND hwnd);  // lock held; null for destroyed or unknown handles
// The one place window handles are made: block × 65536 + index, below 2^31.
HWND AllocWindowHandle(const std::shared_ptr<Window>& w);
void FreeWindowHandle(HWND hwnd);
bool IsTop(const Window* w);
Window* TopOf(Window* w);
bool IsVisible(const Window* w);  // this window and every ancestor shown
bool IsDescendant(const Window* ancestor, const Window* w);
int Border(const Window* w);
// The frame a window of these styles has: 1 for WS_BORDER or a client edge,
// none for a top-level caption.
int FrameWidth(DWORD style, DWORD exStyle, bool top);
// The window system's frame around a top-level window (zero unless captioned).
RECT SystemFrame(const Window* w);
// The non-client area's width at each side: the window system's frame, the
// layer's own, and the scroll bars at the right and the bottom.
RECT NonClientInsets(const Window* w);
// Whether the layer draws a non-client part (a frame or scroll bars).
bool HasNonClient(const Window* w);
// A top-level window's surface holds its window rectangle less the window
// system's frame: where it lies on the screen.
RECT SurfaceScreenRect(const Window* top);
POINT SurfaceOrigin(const Window* top);
POINT WindowOrigin(const Window* w);  // screen
POINT ClientOrigin(const Window* w);  // screen
SIZE ClientSize(const Window* w);
SIZE WindowSize(const Window* w);
RECT ScreenRectOf(const Window* w);  // the window rectangle on the screen
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);  // lock not held
// The same with the procedure already read under the lock.
LRESULT CallFoundProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- input (mouse.cpp, keyboard.cpp, focus.cpp) --------------------------------
POINT CursorPos();  // lock held
POINT CursorPosSeen();  // no lock needed
// Runs on the retrieving thread before a routed mouse message is returned:
// activation by click, WM_SETCURSOR, click focus. False: the message was eaten.
bool PrepareRoutedMouse(const MSG& m);
// Forgets capture, leave tracking and press history of a window going away (lock held).
void ForgetPointerWindow(HWND hwnd);
// Windows moved, showed, hid or went away: a tracked window may have been left.
void PointerLayoutChanged();  // lock not held
// Before a window is hidden or destroyed: a focus inside it moves to its parent
// (or nowhere for a top-level window). Lock not held.
void MoveFocusOutOf(HWND hwnd);
// Where keys, typed text and the wheel go (lock held): the foreground thread's
// focus, else the foreground window itself (`sys`: as system keys). `later`
// (may be null) is set when the focus lies outside the foreground window, so
// that the message is sent on to the thread's focus when it is retrieved.
Window* KeyboardTarget(bool* sys, bool* later = nullptr);
// A message to a window on its own thread: called at once there, queued for
// its thread from anywhere else (no waiting). Lock not held.
void NotifyWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Activation moved from `oldTop` to `newTop`: a thread losing it loses its focus.
void ActivationMoved(HWND oldTop, HWND newTop);  // lock not held
// Makes a top-level window the foreground with the given WM_ACTIVATE state;
// the display is told unless the window system made the activation itself.
BOOL ActivateTop(HWND hwnd, UINT state, bool bySystem = false);
// The window to activate when `gone` (the active window) hides or goes: its
// nearest shown owner, else the topmost shown, enabled captioned window that
// it does not own; null for none (lock held).
Window* NextActive(Window* gone);
// After the active window hid or went: activates `next` (from NextActive)
// unless something else was activated meanwhile. Lock not held.
void ActivateNext(HWND next);
// What a top-level window's default activation focuses: the control that had
// the focus when it lost the activation, while it can still take it, else the
// window itself. Lock not held.
HWND FocusOnActivation(HWND top);
// Takes on the window system's latest placement of a top-level window (its thread, lock not held).
void TakeSystemPlacement(HWND hwnd);
// A child or its parent chain up to the screen, as the router sees it.
Window* InputTargetAt(POINT screen);  // lock held; null over nothing or a disabled window
// The topmost shown child of w whose window rectangle holds the screen point,
// passing over windows the mouse goes through and, with `enabledOnly`,
// disabled ones (lock held).
Window* ChildAt(Window* w, POINT screen, bool enabledOnly);
RECT ClientScreenRect(const Window* w);

// ---- windows of other processes (xproc.cpp) -------------------------------------
// This process's handle block (1..32767), reserved on first use.
uint32_t HandleBlock();
// A handle of another process's block (no local lookup answers for it).
bool IsRemoteHandle(HWND hwnd);
BOOL RemoteIsWindow(HWND hwnd);
BOOL RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// False when the window is gone, the message may not cross or time ran out
// (ERROR_TIMEOUT). Handles sends to `self` meanwhile unless `block`.
bool RemoteSend(const std::shared_ptr<ThreadQueue>& self, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                Deadline deadline, bool block, LRESULT* result);

// ---- timers (timer.cpp) ------------------------------------------------------
uint64_t ClockNow();
// The earliest due time of the queue's timers, if any.
std::optional<uint64_t> NextTimerDue(const ThreadQueue& q);
void DropTimers(ThreadQueue& q, HWND hwnd);
void EnsureClockListener();

// ---- painting (paint.cpp) ----------------------------------------------------
// The part of the window's client area (client coordinates) that shows on its surface.
Region VisibleClientRegion(Window* w, bool clipChildren);
// Adds to the update region (client coordinates), clipped to what shows.
void AddUpdate(Window* w, const Region& r, bool erase);
void InvalidateTree(Window* w, bool erase);
// After a child moved, showed or hid: repaint what its old and new places uncover.
void InvalidateExposed(Window* parent, const RECT& parentClientRect);
void ClearUpdates(Window* w);  // the window and its descendants
Window* FindPaintWindow(ThreadQueue& q, HWND filter);

// ---- a window's own scroll bars (scrollbar.cpp) ------------------------------------
inline constexpr int kScrollBarSize = 16;  // SM_CXVSCROLL, SM_CYHSCROLL; arrows are square
// Paints the shown scroll bars (and the corner between them) into the
// window's top-level surface, within `clip` (surface coordinates). Lock held.
void DrawScrollBars(Window* w, Surface& surface, const Region& clip);
// HTVSCROLL or HTHSCROLL for a screen point on a shown bar, else HTNOWHERE. Lock held.
int ScrollBarHit(const Window* w, POINT screen);
// A routed mouse message a scroll bar takes (a press on it, and everything
// until its release): true when the bar used it and the window sees nothing.
// `hit` is the point's hit code in the window. Lock not held.
bool ScrollBarTakesMouse(const MSG& m, int hit);

}  // namespace platform::user
