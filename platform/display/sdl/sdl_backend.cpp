#include "platform/display/sdl/sdl_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  // Never torn down, like the rest of the layer: windows end after main returns.
  auto* b = new SdlBackend();
  std::promise<bool> started;
  std::future<bool> ok = started.get_future();
  std::thread([b, &started] { b->Run(&started); }).detach();
  if (!ok.get()) {
    // The thread has ended; its object goes with it.
    delete b;
    return nullptr;
  }
  g_sdl = b;
  return b;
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
  SDL_StartTextInput();
  started->set_value(true);
  for (;;) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 50)) {
      HandleEvent(e);
      while (SDL_PollEvent(&e)) HandleEvent(e);
    }
    RunQueued();
    FollowOutside();
    // A window manager may tell a frame's size only after the window showed,
    // with no event of the window's: asked until it is told. Later changes
    // come with a move or a resize.
    for (auto& [top, w] : wins_)
      if (!w.bordersKnown || Unframed(w.borders))
        if (LearnBorders(top, w)) Report(top, w);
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
    queue_.push_back(std::move(fn));
  }
  Kick();
}

void SdlBackend::Kick() {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    wake = !wakePending_;
    wakePending_ = true;
  }
  if (wake) Wake();
}

void SdlBackend::Call(std::function<void()> fn) {
  std::promise<void> done;
  std::future<void> f = done.get_future();
  Post([&] {
    fn();
    done.set_value();
  });
  f.wait();
}

void SdlBackend::Wake() {
  SDL_Event e{};
  e.type = wakeEvent_;
  SDL_PushEvent(&e);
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
  for (auto& fn : work) fn();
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
    if (user::Window* uw = user::Find(top)) title = uw->text;
  }
  // A window manager puts a new window's frame where the window was asked
  // for: asked that much higher and to the left, its inside lands in place.
  w.sdl = SDL_CreateWindow(GbkToUtf8(title).c_str(), o.x + w.placed.left - frame.left, o.y + w.placed.top - frame.top,
                           width, height, flags);
  if (!w.sdl) std::fprintf(stderr, "display: SDL window: %s\n", SDL_GetError());
  w.actual = RECT{w.placed.left, w.placed.top, w.placed.left + width, w.placed.top + height};
}

// The frame's thickness as the window system now tells it; true when that
// changed (a maximised window then fits itself again).
bool SdlBackend::LearnBorders(HWND top, Win& w) {
  if (!w.sdl || !w.decorated || !w.visible) return false;
  int t = 0, l = 0, b = 0, r = 0;
  if (SDL_GetWindowBordersSize(w.sdl, &t, &l, &b, &r) != 0) return false;
  RECT now{l, t, r, b};
  if (w.bordersKnown && EqualRect(&now, &w.borders)) return false;
  w.bordersKnown = true;
  w.borders = now;
  std::lock_guard<std::mutex> lock(mu_);
  borders_[top] = now;
  if (!Unframed(now)) lastBorders_ = now;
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
  SDL_Surface* ws = nullptr;
  int n = 0, h = 0;
  {
    std::lock_guard<std::recursive_mutex> sl(s.lock);
    if (s.width <= 0 || s.height <= 0) return;
    // The window's size is the window system's to keep: what does not fit is not shown.
    ws = SDL_GetWindowSurface(w.sdl);
    if (!ws) return;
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
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        PostMessageA(top, WM_CLOSE, 0, 0);
      } else if (e.window.event == SDL_WINDOWEVENT_MOVED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        SystemMoved(top, wins_[top], e.window);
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
    if (screen.left != w.actual.left || screen.top != w.actual.top) {
      SDL_SetWindowPosition(w.sdl, o.x + screen.left, o.y + screen.top);
      OffsetRect(&w.actual, screen.left - w.actual.left, screen.top - w.actual.top);
    }
    if (Width(screen) > 0 && Height(screen) > 0 &&
        (Width(screen) != Width(w.actual) || Height(screen) != Height(w.actual))) {
      SDL_SetWindowSize(w.sdl, Width(screen), Height(screen));
      w.actual = screen;
    }
    if (visible && !w.visible) {
      SDL_ShowWindow(w.sdl);
      w.visible = true;
      PresentNow(top, RECT{0, 0, 32767, 32767});
      if (LearnBorders(top, w)) Report(top, w);
    } else if (!visible && w.visible) {
      SDL_HideWindow(w.sdl);
    }
    w.visible = visible;
  });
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

void SdlBackend::WithWindow(HWND top, const std::function<void(SDL_Window*)>& fn) {
  Call([&] {
    auto it = wins_.find(top);
    fn(it != wins_.end() ? it->second.sdl : nullptr);
  });
}

}  // namespace platform::display
