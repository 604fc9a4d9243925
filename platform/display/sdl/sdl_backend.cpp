#include "platform/display/sdl/sdl_backend.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display/sdl/x11_link.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/gbk.h"
#include "platform/user/input.h"
#include "platform/user/internal.h"
#include "platform/user/user.h"
#include "platform/user/window_system.h"

namespace platform::display {
namespace {

SDL_SystemCursor SdlCursorOf(CursorShape s) {
  switch (s) {
    case CursorShape::Arrow: return SDL_SYSTEM_CURSOR_ARROW;
    case CursorShape::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    case CursorShape::Cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorShape::UpArrow: return SDL_SYSTEM_CURSOR_ARROW;
    case CursorShape::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorShape::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorShape::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorShape::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorShape::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorShape::No: return SDL_SYSTEM_CURSOR_NO;
    case CursorShape::Hand: return SDL_SYSTEM_CURSOR_HAND;
    case CursorShape::AppStarting: return SDL_SYSTEM_CURSOR_WAITARROW;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Union(const RECT& a, const RECT& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// The printable keys whose character arrives separately as SDL text input.
bool MakesText(SDL_Keycode key, Uint16 mod) {
  if (mod & (KMOD_CTRL | KMOD_ALT)) return false;
  if (key >= 0x20 && key < 0x7F) return true;
  switch (key) {
    case SDLK_KP_0: case SDLK_KP_1: case SDLK_KP_2: case SDLK_KP_3: case SDLK_KP_4:
    case SDLK_KP_5: case SDLK_KP_6: case SDLK_KP_7: case SDLK_KP_8: case SDLK_KP_9:
    case SDLK_KP_PERIOD: case SDLK_KP_DIVIDE: case SDLK_KP_MULTIPLY: case SDLK_KP_MINUS: case SDLK_KP_PLUS:
      return true;
    default: return false;
  }
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
bool Unframed(const RECT& borders) { return !borders.left && !borders.top && !borders.right && !borders.bottom; }

bool ParseScreen(const char* v, int* w, int* h) {
  char end = 0;
  return v && std::sscanf(v, "%dx%d%c", w, h, &end) == 2 && *w > 0 && *h > 0 && *w <= 32767 && *h <= 32767;
}

SdlBackend* g_sdl = nullptr;

// A window system may tell a frame's size only some time after the window
// showed, with no event of the window's; it is asked for so long.
constexpr Uint32 kBordersAskedMs = 3000;
// While the pointer is outside our windows its place is looked at this often.
constexpr int kFollowOutsideMs = 50;
// After the display was lost, the time the program has to close itself
// before its threads are told to quit.
constexpr auto kLostGrace = std::chrono::seconds(10);

std::atomic<SdlBackend*> g_losing{nullptr};

void DisplayWentAway() {
  if (SdlBackend* b = g_losing.load()) b->NoteLoss();
}

}  // namespace

BYTE VirtualKeyOf(SDL_Keycode key, SDL_Scancode scan) {
  if (key >= 'a' && key <= 'z') return static_cast<BYTE>(key - 'a' + 'A');
  if (key >= '0' && key <= '9') return static_cast<BYTE>(key);
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<BYTE>(VK_F1 + (key - SDLK_F1));
  switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    default: break;
  }
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<BYTE>(VK_NUMPAD1 + (key - SDLK_KP_1));
  if (key == SDLK_KP_0) return VK_NUMPAD0;
  // Punctuation by its place on the keyboard, as the US layout names it.
  switch (scan) {
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    default: return 0;
  }
}

SdlBackend* Sdl() { return g_sdl && &Current() == g_sdl ? g_sdl : nullptr; }

SdlBackend* SdlBackend::Start() {
  // Never deleted, like the rest of the layer: windows end after main returns.
  auto* b = new SdlBackend();
  b->wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (b->wakeFd_ < 0) {
    delete b;
    return nullptr;
  }
  std::promise<bool> started;
  std::future<bool> ok = started.get_future();
  b->thread_ = std::thread([b, &started] {
    pthread_setname_np(pthread_self(), "mj-display");  // found by name in pidstat, perf and the tests
    b->Run(&started);
    SDL_TLSCleanup();  // SDL's per-thread data (its error text) of a thread SDL did not start
    b->ended_.store(true);
  });
  if (!ok.get()) {
    b->thread_.join();
    ::close(b->wakeFd_);
    delete b;
    return nullptr;
  }
  g_sdl = b;
  // An exit() that does not come through the program's end stops the thread
  // before the handlers registered earlier (libraries' among them) run.
  std::atexit([] {
    if (g_sdl) g_sdl->Stop();
  });
  return b;
}

void SdlBackend::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopRequested_) return;
    stopped_ = true;
    stopRequested_ = true;
    queue_.clear();
    pendingPresents_.clear();
  }
  cv_.notify_all();
  Wake();
  if (!thread_.joinable()) return;
  // After a loss the thread stays inside Xlib, waiting, touching nothing; an
  // exit() on the display thread itself is ending it anyway.
  if (lost_.load() || thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

// Called inside Xlib, on the thread that met the dead connection. SDL's
// connections are the display thread's alone; SDL cannot go on from there
// (it would read what Xlib no longer gives), so that thread never returns:
// it closes the program's windows and then only waits for the process to end.
void SdlBackend::NoteLoss() {
  if (std::this_thread::get_id() != thread_.get_id()) return;  // not SDL's: Xlib's own way
  if (!lost_.exchange(true)) std::fprintf(stderr, "display: the X display was lost; closing\n");
  AfterLoss();
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [] { return false; });
}

void SdlBackend::Run(std::promise<bool>* started) {
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");       // no implicit capture
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");  // a click on an inactive window is a click
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C and SIGTERM keep ending the program
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The program composes every frame itself and presents small rectangles: a
  // GL texture behind the window surface would re-upload the whole window at
  // each present (software GL where there is no GPU driver).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "display: SDL video: %s\n", SDL_GetError());
    started->set_value(false);
    return;
  }
  wakeEvent_ = SDL_RegisterEvents(1);
  SDL_Rect bounds{0, 0, 1024, 768}, usable{0, 0, 1024, 768};
  if (SDL_GetDisplayBounds(0, &bounds) != 0) bounds = SDL_Rect{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = bounds;
  {
    std::lock_guard<std::mutex> lock(mu_);
    origin_ = POINT{bounds.x, bounds.y};
    int w = 0, h = 0;
    if (ParseScreen(std::getenv("MJ_SCREEN"), &w, &h)) {
      screen_ = RECT{0, 0, w, h};
      work_ = screen_;
    } else {
      screen_ = RECT{0, 0, bounds.w, bounds.h};
      work_ = RECT{usable.x - bounds.x, usable.y - bounds.y, usable.x - bounds.x + usable.w,
                   usable.y - bounds.y + usable.h};
    }
    platform::SetVirtualScreenSize(screen_.right, screen_.bottom);
  }
  g_losing.store(this);
  x11::CatchDisplayLoss(DisplayWentAway);
  SDL_StartTextInput();
  started->set_value(true);
  while (Waiting(PollInterval())) {
    RunQueued();
    FollowOutside();
    // A window manager may tell a frame's size some time after the window
    // showed or changed state (maximised windows lose their borders), with
    // no event of the window's: asked for a while.
    const Uint32 now = SDL_GetTicks();
    for (auto& [top, w] : wins_)
      if (now - w.stateAt < kBordersAskedMs)
        if (LearnBorders(top, w)) Report(top, w);
    Pump();  // what the work made SDL read, before the wait looks at the connection
  }
  // The windows go from the screen; SDL itself stays as it is until the
  // process ends (its sound side may still be in use).
  for (auto& [top, w] : wins_)
    if (w.sdl) SDL_DestroyWindow(w.sdl);
  wins_.clear();
}

// Handles every event SDL has or can read without waiting.
void SdlBackend::Pump() {
  SDL_Event e;
  while (!lost_.load() && SDL_PollEvent(&e)) HandleEvent(e);
}

// One sleep of the display thread, until work is queued, the X connection has
// something to read, or `timeoutMs` passed (-1: no time-out). On X11 the wait
// is on the connection itself, so no other thread ever writes to it (waking
// SDL's own wait would). Other drivers wait in SDL and are woken through it.
// False once the thread is to end.
bool SdlBackend::Waiting(int timeoutMs) {
  bool sdlWindow = false;
  for (auto& [top, w] : wins_) sdlWindow = sdlWindow || w.sdl;
  {
    // Work queued already: its wake may have been taken with other events.
    std::lock_guard<std::mutex> lock(mu_);
    if (wakePending_ || stopRequested_) timeoutMs = 0;
  }
  if (sdlWindow && xFd_ < 0) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeoutMs)) {
      HandleEvent(e);
      Pump();
    }
  } else {
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {xFd_, POLLIN, 0}};
    ::poll(fds, xFd_ >= 0 ? 2 : 1, timeoutMs);
    uint64_t n;
    while (::read(wakeFd_, &n, sizeof n) > 0) {
    }
    if (xFd_ >= 0) Pump();
  }
  std::lock_guard<std::mutex> lock(mu_);
  return !stopRequested_ && !lost_.load();
}

int SdlBackend::PollInterval() {
  int ms = -1;
  const Uint32 now = SDL_GetTicks();
  for (auto& [top, w] : wins_)
    if (w.sdl && w.visible && w.decorated && now - w.stateAt < kBordersAskedMs)
      ms = kFollowOutsideMs;
  bool shown = false;
  for (auto& [top, w] : wins_) shown = shown || (w.sdl && w.visible);
  if (shown && !pointerWindow_ && !captured_) ms = kFollowOutsideMs;
  return ms;
}

// The display is gone: its windows are closed as the window system's close
// button would close them; whatever a player can no longer answer (a question
// the close asks) is ended by telling the windows' threads to quit.
void SdlBackend::AfterLoss() {
  std::deque<std::function<void()>> dropped;  // destroyed outside the lock: a Call waiting on one ends
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopped_ = true;
    dropped.swap(queue_);
    pendingPresents_.clear();
  }
  dropped.clear();
  std::vector<HWND> closing;
  for (auto& [top, w] : wins_)
    if (w.sdl && w.decorated && !w.owner) closing.push_back(top);
  wins_.clear();  // SDL keeps its windows: nothing of it may run on the dead connection
  for (HWND top : closing) PostMessageA(top, WM_CLOSE, 0, 0);
  {
    std::unique_lock<std::mutex> lock(mu_);
    if (cv_.wait_for(lock, kLostGrace, [&] { return stopRequested_; })) return;
  }
  for (HWND top : closing) {
    DWORD thread = GetWindowThreadProcessId(top, nullptr);
    if (thread && IsWindow(top)) PostThreadMessageA(thread, WM_QUIT, 0, 0);
  }
}

// Outside our windows SDL reports no motion, yet the layer must see the
// pointer go (leave tracking, the hover poll of GetCursorPos): while no
// window of ours holds the pointer, its place on the desktop is followed.
void SdlBackend::FollowOutside() {
  if (pointerWindow_ || captured_ || wins_.empty()) return;
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  POINT o;
  {
    std::lock_guard<std::mutex> lock(mu_);
    o = origin_;
  }
  POINT p{gx - o.x, gy - o.y};
  if (followed_ && p.x == pointer_.x && p.y == pointer_.y) return;
  followed_ = true;
  pointer_ = p;
  input::MovePointer(p.x, p.y);
}

void SdlBackend::Post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopped_) return;
    queue_.push_back(std::move(fn));
  }
  Kick();
}

void SdlBackend::Kick() {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopped_) return;
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) Wake();
}

void SdlBackend::Call(std::function<void()> fn) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> f = done->get_future();
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopped_) return;  // nothing answers any more
    queue_.push_back([&fn, done] {
      fn();
      done->set_value();
    });
  }
  Kick();
  f.wait();  // a stop or a lost display drops the work: the promise breaks and the wait ends
}

void SdlBackend::Wake() {
  const uint64_t one = 1;
  ssize_t r = ::write(wakeFd_, &one, sizeof one);
  (void)r;  // full: a wake is on its way anyway
  // A thread waiting inside SDL (a driver other than X11) is woken through it.
  if (!x11_.load() && !lost_.load()) {
    SDL_Event e{};
    e.type = wakeEvent_;
    SDL_PushEvent(&e);
  }
}

void SdlBackend::RunQueued() {
  std::deque<std::function<void()>> work;
  std::map<HWND, RECT> presents;
  {
    std::lock_guard<std::mutex> lock(mu_);
    work.swap(queue_);
    presents.swap(pendingPresents_);
    wakePending_ = false;
  }
  // Work first: a window is made or moved before what it shows is copied.
  for (auto& fn : work) {
    if (lost_.load()) return;
    fn();
  }
  for (auto& [top, r] : presents) PresentNow(top, r);
}

HWND SdlBackend::WindowOfId(Uint32 id) {
  for (auto& [h, w] : wins_)
    if (w.sdl && SDL_GetWindowID(w.sdl) == id) return h;
  return nullptr;
}

POINT SdlBackend::ToScreen(HWND top, int x, int y) {
  auto it = wins_.find(top);
  if (it == wins_.end()) return POINT{x, y};
  return POINT{it->second.actual.left + x, it->second.actual.top + y};
}

void SdlBackend::EnsureWindow(HWND top, Win& w) {
  if (w.sdl || !w.surface) return;
  int width = 1, height = 1;
  {
    std::lock_guard<std::recursive_mutex> sl(w.surface->lock);
    width = std::max(1, w.surface->width);
    height = std::max(1, w.surface->height);
  }
  LONG_PTR style = GetWindowLongPtrA(top, GWL_STYLE), ex = GetWindowLongPtrA(top, GWL_EXSTYLE);
  Uint32 flags = SDL_WINDOW_HIDDEN;
  w.decorated = (style & WS_CAPTION) == WS_CAPTION;
  if (!w.decorated) flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
  // A sizing frame or a maximise box: the window system may resize and maximise it.
  if (w.decorated && (style & (WS_THICKFRAME | WS_MAXIMIZEBOX))) flags |= SDL_WINDOW_RESIZABLE;
  if (ex & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  POINT o;
  RECT frame{0, 0, 0, 0};
  {
    std::lock_guard<std::mutex> lock(mu_);
    o = origin_;
    if (w.decorated) frame = lastBorders_;
  }
  std::string title;
  {
    // Read here, not asked with WM_GETTEXT: the owning thread may be blocked.
    user::Lock lk(user::S().mu);
    if (user::Window* uw = user::Find(top)) {
      title = uw->text;
      w.owner = uw->owner ? uw->owner->hwnd : nullptr;
    }
  }
  // A window manager puts a new window's frame where the window was asked
  // for: asked that much higher and to the left, its inside lands in place.
  w.sdl = SDL_CreateWindow(GbkToUtf8(title).c_str(), o.x + w.placed.left - frame.left, o.y + w.placed.top - frame.top,
                           width, height, flags);
  if (!w.sdl) std::fprintf(stderr, "display: SDL window: %s\n", SDL_GetError());
  w.actual = RECT{w.placed.left, w.placed.top, w.placed.left + width, w.placed.top + height};
  if (!w.sdl) return;
  if (xFd_ < 0 && !x11Tried_) {
    x11Tried_ = true;
    xFd_ = x11::WatchConnection(w.sdl);
    x11_.store(xFd_ >= 0);
  }
  w.xid = x11::WindowOf(w.sdl);
  MakeTransient(w);
  for (auto& [h, other] : wins_)
    if (other.owner == top) MakeTransient(other);
}

// An owned window belongs to its owner's window: the window system keeps it
// above the owner (and modal dialogs with it) and treats both as one.
void SdlBackend::MakeTransient(Win& w) {
  if (w.transient || !w.sdl || !w.owner) return;
  auto it = wins_.find(w.owner);
  if (it == wins_.end() || !it->second.sdl) return;
  if (SDL_SetWindowModalFor(w.sdl, it->second.sdl) == 0) w.transient = true;
}

// The window system's keyboard focus to a window of ours; raised too when it
// must be seen (a modal dialog over the owner the player clicked).
void SdlBackend::GiveFocus(HWND top, bool raise) {
  auto it = wins_.find(top);
  if (it == wins_.end() || !it->second.sdl || !it->second.visible) return;
  if (raise) SDL_RaiseWindow(it->second.sdl);
  // SDL's account lags behind activations made in quick succession (it may
  // still name this window after the focus went to another): X11 asks the server.
  const bool has = x11_.load() ? x11::FocusedWindow(it->second.sdl) == it->second.xid
                               : SDL_GetKeyboardFocus() == it->second.sdl;
  if (!has) SDL_SetWindowInputFocus(it->second.sdl);
}

// The window system gave one of our windows the keyboard focus (a click on
// its frame, alt-tab, a window shown): the layer activates it, or another one
// (the enabled dialog of a disabled owner; the active window again for a popup
// that does not activate), which then gets the focus back.
void SdlBackend::SystemFocused(HWND top) {
  if (x11_.load()) {
    // SDL tells focus changes late and, several at once, in no fixed order:
    // the server says which window has the focus now.
    const unsigned long focus = x11::FocusedWindow(wins_[top].sdl);
    top = nullptr;
    for (auto& [h, w] : wins_)
      if (w.xid && w.xid == focus) top = h;
    if (!top) return;  // another program's window, or none
  }
  HWND active = user::ActivatedBySystem(top);
  if (!active || active == top) return;
  GiveFocus(active, !IsWindowEnabled(top));
}

// The frame's thickness as the window system now tells it; true when that
// changed (a maximised window then fits itself again).
bool SdlBackend::LearnBorders(HWND top, Win& w) {
  if (!w.sdl || !w.decorated || !w.visible) return false;
  RECT now{0, 0, 0, 0};
  // SDL reads the frame once; a window manager changes it with the window's state.
  if (!x11_.load() || !x11::FrameExtents(w.sdl, &now)) {
    int t = 0, l = 0, b = 0, r = 0;
    if (SDL_GetWindowBordersSize(w.sdl, &t, &l, &b, &r) != 0) return false;
    now = RECT{l, t, r, b};
  }
  if (w.bordersKnown && EqualRect(&now, &w.borders)) return false;
  w.bordersKnown = true;
  w.borders = now;
  // The guess for a window not yet framed: a maximised window's frame is often
  // thinner, and one the window manager maximised is not known as such here yet.
  // (The X round trip last, and only for a frame that could be learnt.)
  const bool learn = !Unframed(now) && !w.askedMax && !(SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_MAXIMIZED) &&
                     !(x11_.load() && x11::Maximized(w.sdl));
  std::lock_guard<std::mutex> lock(mu_);
  borders_[top] = now;
  if (learn) lastBorders_ = now;
  return true;
}

// Tells the layer where the window really is; never with the backend's lock held.
void SdlBackend::Report(HWND top, const Win& w) { user::PlacedBySystem(top, w.actual, w.serial); }

// The window system moved or resized the window (or confirmed a request).
void SdlBackend::SystemMoved(HWND top, Win& w, const SDL_WindowEvent& e) {
  if (e.event == SDL_WINDOWEVENT_MOVED) {
    POINT o;
    {
      std::lock_guard<std::mutex> lock(mu_);
      o = origin_;
    }
    OffsetRect(&w.actual, e.data1 - o.x - w.actual.left, e.data2 - o.y - w.actual.top);
  } else {
    w.actual.right = w.actual.left + std::max(1, static_cast<int>(e.data1));
    w.actual.bottom = w.actual.top + std::max(1, static_cast<int>(e.data2));
    PresentNow(top, RECT{0, 0, 32767, 32767});
    w.stateAt = SDL_GetTicks();  // a window manager may change the frame after the size
  }
  bool framed = LearnBorders(top, w);
  if (framed || !EqualRect(&w.actual, &w.placed)) Report(top, w);
}

// Only the copy-out holds the surface lock: drawing threads wait for a row
// copy, not for the format conversion and the upload.
void SdlBackend::PresentNow(HWND top, RECT r) {
  auto it = wins_.find(top);
  if (it == wins_.end() || !it->second.sdl || !it->second.surface) return;
  Win& w = it->second;
  Surface& s = *w.surface;
  // Asked before the surface's lock is taken: it may talk to the X server, and
  // a lost display keeps this thread inside Xlib for good, which must not hold
  // the lock the program's painting takes.
  SDL_Surface* ws = SDL_GetWindowSurface(w.sdl);
  if (!ws) return;
  int n = 0, h = 0;
  {
    std::lock_guard<std::recursive_mutex> sl(s.lock);
    if (s.width <= 0 || s.height <= 0) return;
    // The window's size is the window system's to keep: what does not fit is not shown.
    if (ws->w != w.shownSize.cx || ws->h != w.shownSize.cy) {
      r = RECT{0, 0, s.width, s.height};  // the window's surface is new
      w.shownSize = SIZE{ws->w, ws->h};
    }
    RECT bounds{0, 0, std::min(s.width, ws->w), std::min(s.height, ws->h)};
    if (!IntersectRect(&r, &r, &bounds)) return;
    n = r.right - r.left;
    h = r.bottom - r.top;
    w.staging.resize(static_cast<size_t>(n) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      std::memcpy(w.staging.data() + static_cast<size_t>(y) * n, s.Row(r.top + y) + r.left, static_cast<size_t>(n) * 4);
  }
  if (SDL_MUSTLOCK(ws)) SDL_LockSurface(ws);
  const int bpp = ws->format->BytesPerPixel;
  SDL_ConvertPixels(n, h, SDL_PIXELFORMAT_RGB888, w.staging.data(), n * 4, ws->format->format,
                    static_cast<uint8_t*>(ws->pixels) + r.top * ws->pitch + r.left * bpp, ws->pitch);
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  SDL_Rect sr{r.left, r.top, n, h};
  SDL_UpdateWindowSurfaceRects(w.sdl, &sr, 1);
  w.lastUpload = r;
}

void SdlBackend::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      HWND top = WindowOfId(e.window.windowID);
      if (!top) return;
      Win& w = wins_[top];
      if (e.window.event == SDL_WINDOWEVENT_MAXIMIZED || e.window.event == SDL_WINDOWEVENT_MINIMIZED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED)
        w.stateAt = SDL_GetTicks();
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        PostMessageA(top, WM_CLOSE, 0, 0);
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        SystemFocused(top);
      } else if (e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
        // Only the window system's own changes come as events: SDL's calls
        // change its state at once.
        w.askedMax = true;
        user::ShownBySystem(top, SIZE_MAXIMIZED, w.serial);
      } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
        user::ShownBySystem(top, SIZE_MINIMIZED, w.serial);
      } else if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
        w.askedMax = (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_MAXIMIZED) != 0;
        user::ShownBySystem(top, w.askedMax ? SIZE_MAXIMIZED : SIZE_RESTORED, w.serial);
      } else if (e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        SystemMoved(top, w, e.window);
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        PresentNow(top, RECT{0, 0, 32767, 32767});
      } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
        if (pointerWindow_ == top) pointerWindow_ = nullptr;
        FollowOutside();
      }
      return;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;
      HWND top = WindowOfId(e.motion.windowID);
      if (!top) return;
      pointerWindow_ = top;
      followed_ = false;
      pointer_ = ToScreen(top, e.motion.x, e.motion.y);
      input::MovePointer(pointer_.x, pointer_.y);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return;
      input::Button b;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: b = input::Button::Left; break;
        case SDL_BUTTON_RIGHT: b = input::Button::Right; break;
        case SDL_BUTTON_MIDDLE: b = input::Button::Middle; break;
        default: return;
      }
      HWND top = WindowOfId(e.button.windowID);
      if (!top) return;
      pointerWindow_ = top;
      pointer_ = ToScreen(top, e.button.x, e.button.y);
      // Double clicks are the layer's to make, from the timing of presses.
      if (e.type == SDL_MOUSEBUTTONDOWN) input::PressButton(b, pointer_.x, pointer_.y);
      else input::ReleaseButton(b, pointer_.x, pointer_.y);
      return;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID || e.wheel.y == 0) return;
      int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      input::TurnWheel(notches * 120, pointer_.x, pointer_.y);
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      BYTE vk = VirtualKeyOf(e.key.keysym.sym, e.key.keysym.scancode);
      if (!vk) return;
      // A key comes to the window the window system activated: the layer's
      // activation follows it before the key is routed.
      if (e.type == SDL_KEYDOWN)
        if (HWND top = WindowOfId(e.key.windowID)) SystemFocused(top);
      if (e.type == SDL_KEYDOWN) input::PressKey(vk, MakesText(e.key.keysym.sym, e.key.keysym.mod));
      else input::ReleaseKey(vk);
      return;
    }
    case SDL_TEXTINPUT: {
      std::string gbk = Utf8ToGbk(e.text.text);
      if (!gbk.empty()) input::TypeText(gbk);
      return;
    }
    default: return;  // the wake event only ends the wait
  }
}

std::shared_ptr<Surface> SdlBackend::CreateSurface(HWND top, int width, int height) {
  auto s = std::make_shared<Surface>();
  s->Resize(width, height);
  {
    std::lock_guard<std::mutex> lock(mu_);
    surfaces_[top] = s;
  }
  Post([this, top, s] { wins_[top].surface = s; });
  return s;
}

void SdlBackend::DestroySurface(HWND top) {
  ForgetRequests(top);
  Post([this, top] {
    auto it = wins_.find(top);
    if (it == wins_.end()) return;
    if (it->second.sdl) SDL_DestroyWindow(it->second.sdl);
    if (pointerWindow_ == top) pointerWindow_ = nullptr;
    wins_.erase(it);
    std::lock_guard<std::mutex> lock(mu_);
    borders_.erase(top);
  });
  std::lock_guard<std::mutex> lock(mu_);
  pendingPresents_.erase(top);
  surfaces_.erase(top);
}

void SdlBackend::PlaceWindow(HWND top, const RECT& screen, bool visible) {
  const uint32_t serial = NoteRequest(top, screen);
  Post([this, top, screen, visible, serial] {
    auto it = wins_.find(top);
    if (it == wins_.end()) return;
    Win& w = it->second;
    w.placed = screen;
    w.serial = serial;
    if (visible) EnsureWindow(top, w);
    if (!w.sdl) return;
    POINT o;
    {
      std::lock_guard<std::mutex> lock(mu_);
      o = origin_;
    }
    // Only what differs from where the window system has it is asked for, so
    // the layer taking on the window system's own placement asks for nothing.
    bool settled = false;  // the window system placed it while SDL waited for the move
    if (screen.left != w.actual.left || screen.top != w.actual.top) {
      SDL_SetWindowPosition(w.sdl, o.x + screen.left, o.y + screen.top);
      // SDL waits a moment for the move and keeps where the window system put
      // it, and then drops the move event that would say so: ask it.
      int x = o.x + screen.left, y = o.y + screen.top;
      SDL_GetWindowPosition(w.sdl, &x, &y);
      OffsetRect(&w.actual, x - o.x - w.actual.left, y - o.y - w.actual.top);
      settled = w.actual.left != screen.left || w.actual.top != screen.top;
    }
    if (Width(screen) > 0 && Height(screen) > 0 &&
        (Width(screen) != Width(w.actual) || Height(screen) != Height(w.actual))) {
      SDL_SetWindowSize(w.sdl, Width(screen), Height(screen));
      w.actual = screen;
    }
    if (visible && !w.visible) {
      SDL_ShowWindow(w.sdl);
      w.visible = true;
      w.stateAt = SDL_GetTicks();
      PresentNow(top, RECT{0, 0, 32767, 32767});
      if (LearnBorders(top, w)) Report(top, w);
    } else if (!visible && w.visible) {
      SDL_HideWindow(w.sdl);
    }
    w.visible = visible;
    if (visible) FollowSizeKind(top, w);
    if (settled) Report(top, w);
  });
}

// The window system learns when the layer maximises or restores a window, so
// that its own maximise and restore (buttons, a title double-click) start from
// the state the player sees. Geometry is asked for all the same: without a
// window manager nobody else would give it.
void SdlBackend::FollowSizeKind(HWND top, Win& w) {
  if (!w.sdl || !w.decorated || !(SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_RESIZABLE)) return;
  const LONG_PTR style = GetWindowLongPtrA(top, GWL_STYLE);
  const bool maximised = (style & WS_MAXIMIZE) && !(style & WS_MINIMIZE);
  if (style & WS_MINIMIZE) return;  // a program's minimise keeps the window on the screen
  if (maximised == w.askedMax) return;
  w.askedMax = maximised;
  w.stateAt = SDL_GetTicks();  // its frame may change with the state
  if (maximised)
    SDL_MaximizeWindow(w.sdl);
  else
    SDL_RestoreWindow(w.sdl);
}

void SdlBackend::Retitle(HWND top) {
  Post([this, top] {
    auto it = wins_.find(top);
    if (it == wins_.end() || !it->second.sdl) return;  // a window made later takes its text then
    std::string title;
    {
      // Read here, not asked with WM_GETTEXT: the owning thread may be blocked.
      user::Lock lk(user::S().mu);
      if (user::Window* uw = user::Find(top)) title = uw->text;
    }
    SDL_SetWindowTitle(it->second.sdl, GbkToUtf8(title).c_str());
  });
}

void SdlBackend::Activate(HWND top) {
  Post([this, top] { GiveFocus(top, true); });
}

void SdlBackend::Present(HWND top, const RECT& changed) {
  std::shared_ptr<Surface> s;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = surfaces_.find(top);
    if (it == surfaces_.end()) return;
    s = it->second;
    RECT& p = pendingPresents_[top];
    p = Union(p, changed);
  }
  {
    // Handed to the display thread: the surface starts clean for the next change.
    std::lock_guard<std::recursive_mutex> sl(s->lock);
    s->dirty = RECT{0, 0, 0, 0};
  }
  Kick();
}

void SdlBackend::SetCursor(HCURSOR cursor) {
  // Called with the cursor table locked: the look is asked on the display thread.
  Post([this, cursor] {
    CursorShape shape;
    if (!cursor || !CursorShapeOf(cursor, &shape)) {
      SDL_ShowCursor(SDL_DISABLE);
      cursorShown_ = false;
      return;
    }
    int i = static_cast<int>(shape);
    if (!cursors_[i]) cursors_[i] = SDL_CreateSystemCursor(SdlCursorOf(shape));
    if (cursors_[i]) SDL_SetCursor(cursors_[i]);
    SDL_ShowCursor(SDL_ENABLE);
    cursorShown_ = true;
    shape_ = shape;
  });
}

void SdlBackend::CapturePointer(bool on) {
  Post([this, on] {
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
    captured_ = on;
  });
}

void SdlBackend::WarpPointer(POINT screen) {
  Post([this, screen] {
    POINT o;
    {
      std::lock_guard<std::mutex> lock(mu_);
      o = origin_;
    }
    SDL_WarpMouseGlobal(o.x + screen.x, o.y + screen.y);
    pointer_ = screen;
  });
}

RECT SdlBackend::ScreenRect() {
  std::lock_guard<std::mutex> lock(mu_);
  return screen_;
}

RECT SdlBackend::WorkArea() {
  std::lock_guard<std::mutex> lock(mu_);
  return work_;
}

RECT SdlBackend::Decorations(HWND top) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = borders_.find(top);
  return it != borders_.end() ? it->second : lastBorders_;
}

void SdlBackend::Sync() { Call([] {}); }

Uint32 SdlBackend::WindowIdOf(HWND top) {
  Uint32 id = 0;
  Call([&] {
    auto it = wins_.find(top);
    if (it != wins_.end() && it->second.sdl) id = SDL_GetWindowID(it->second.sdl);
  });
  return id;
}

bool SdlBackend::WindowVisible(HWND top) {
  bool shown = false;
  Call([&] {
    auto it = wins_.find(top);
    shown = it != wins_.end() && it->second.sdl && (SDL_GetWindowFlags(it->second.sdl) & SDL_WINDOW_SHOWN);
  });
  return shown;
}

bool SdlBackend::ReadShown(HWND top, int* width, int* height, std::vector<uint32_t>* pixels) {
  bool ok = false;
  Call([&] {
    auto it = wins_.find(top);
    if (it == wins_.end() || !it->second.sdl) return;
    SDL_Surface* ws = SDL_GetWindowSurface(it->second.sdl);
    if (!ws) return;
    *width = ws->w;
    *height = ws->h;
    pixels->assign(static_cast<size_t>(ws->w) * ws->h, 0);
    if (SDL_MUSTLOCK(ws)) SDL_LockSurface(ws);
    ok = SDL_ConvertPixels(ws->w, ws->h, ws->format->format, ws->pixels, ws->pitch, SDL_PIXELFORMAT_RGB888,
                           pixels->data(), ws->w * 4) == 0;
    if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
    for (uint32_t& p : *pixels) p &= 0x00FFFFFF;
  });
  return ok;
}

RECT SdlBackend::LastUpload(HWND top) {
  RECT r{0, 0, 0, 0};
  Call([&] {
    auto it = wins_.find(top);
    if (it != wins_.end()) r = it->second.lastUpload;
  });
  return r;
}

std::string SdlBackend::TitleOf(HWND top) {
  std::string t;
  Call([&] {
    auto it = wins_.find(top);
    if (it != wins_.end() && it->second.sdl) t = SDL_GetWindowTitle(it->second.sdl);
  });
  return t;
}

bool SdlBackend::ShownCursorShape(CursorShape* shape) {
  bool shown = false;
  Call([&] {
    shown = cursorShown_;
    *shape = shape_;
  });
  return shown;
}

bool SdlBackend::MouseCaptured() {
  bool c = false;
  Call([&] { c = captured_; });
  return c;
}

HWND SdlBackend::KeyboardFocus() {
  HWND h = nullptr;
  Call([&] {
    if (SDL_Window* f = SDL_GetKeyboardFocus()) h = WindowOfId(SDL_GetWindowID(f));
  });
  return h;
}

void SdlBackend::WithWindow(HWND top, const std::function<void(SDL_Window*)>& fn) {
  Call([&] {
    auto it = wins_.find(top);
    fn(it != wins_.end() ? it->second.sdl : nullptr);
  });
}

}  // namespace platform::display
