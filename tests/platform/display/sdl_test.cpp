// The SDL display under SDL's dummy video driver: windows appear as SDL
// windows showing their surfaces, SDL input reaches the window's own thread
// (also while another thread blocks), window close becomes WM_CLOSE, and
// cursors follow the layer.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/display/sdl/sdl_backend.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/thread.h"
#include "platform/user/cursor.h"
#include "platform/user/testing.h"
#include "platform/user/user.h"

namespace {

// Before any window exists: this process shows its windows through SDL.
const int kEnv = [] {
  setenv("MJ_DISPLAY", "sdl", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("MJ_SCREEN", "800x600", 1);
  return 0;
}();

using platform::display::SdlBackend;

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<Seen> g_seen;
COLORREF g_paint = RGB(255, 0, 0);

bool Recorded(UINT msg) {
  return msg == WM_MOVE || msg == WM_SIZE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_RBUTTONDOWN ||
         msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR || msg == WM_CLOSE || msg == WM_MOUSEMOVE ||
         msg == WM_MOUSEWHEEL || msg == WM_MOUSELEAVE;
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Recorded(msg)) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_seen.push_back(Seen{hwnd, msg, wParam, lParam, GetCurrentThreadId()});
    g_cv.notify_all();
  }
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      COLORREF c;
      {
        std::lock_guard<std::mutex> lock(g_mu);
        c = g_paint;
      }
      RECT r;
      GetClientRect(hwnd, &r);
      HBRUSH b = CreateSolidBrush(c);
      FillRect(dc, &r, b);
      DeleteObject(b);
      RECT inner{4, 4, 12, 10};
      HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
      FillRect(dc, &inner, blue);
      DeleteObject(blue);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // Each click repaints in the next colour.
      {
        std::lock_guard<std::mutex> lock(g_mu);
        g_paint = RGB(0, 200, 0);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_MOUSEMOVE: {
      TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd, 0};
      TrackMouseEvent(&t);
      return 0;
    }
    case WM_CLOSE: return 0;  // recorded; the test ends the window itself
    case WM_USER + 1: ShowWindow(hwnd, SW_HIDE); return 0;
    case WM_USER + 2: DestroyWindow(hwnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

const char* ClassName() {
  static bool done = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "SdlTest";
    return RegisterClassA(&wc) != 0;
  }();
  return done ? "SdlTest" : nullptr;
}

// A top-level window on a thread of its own, running that thread's loop.
class WindowThread {
 public:
  WindowThread(int x, int y, int w, int h) {
    std::promise<std::pair<HWND, DWORD>> made;
    auto f = made.get_future();
    thread_ = std::thread([&made, x, y, w, h] {
      HWND hwnd = CreateWindowExA(0, ClassName(), "t标题", WS_POPUP, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
      ShowWindow(hwnd, SW_SHOW);
      SetFocus(hwnd);
      UpdateWindow(hwnd);
      made.set_value({hwnd, GetCurrentThreadId()});
      MSG m;
      while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
    });
    auto made2 = f.get();
    hwnd_ = made2.first;
    tid_ = made2.second;
  }
  ~WindowThread() {
    // Ended on its own thread, whose loop then stops.
    if (!PostMessageA(hwnd_, WM_USER + 2, 0, 0)) PostThreadMessageA(tid_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }
  DWORD tid() const { return tid_; }

 private:
  std::thread thread_;
  HWND hwnd_ = nullptr;
  DWORD tid_ = 0;
};

SdlBackend& Backend() {
  SdlBackend* b = platform::display::Sdl();
  if (!b) throw std::runtime_error("the SDL backend did not start");
  return *b;
}

// Waits (real time) until `pred` holds over what was seen.
bool WaitSeen(const std::function<bool(const std::vector<Seen>&)>& pred) {
  std::unique_lock<std::mutex> lock(g_mu);
  return g_cv.wait_for(lock, std::chrono::seconds(10), [&] { return pred(g_seen); });
}

// Whether `hwnd` heard `msg` (with that lParam, when one is given).
bool Has(const std::vector<Seen>& v, HWND hwnd, UINT msg, std::optional<LPARAM> l = std::nullopt) {
  for (const Seen& s : v)
    if (s.hwnd == hwnd && s.msg == msg && (!l || s.lParam == *l)) return true;
  return false;
}

// Polls until what SDL shows of the window equals its surface (or time runs out).
bool ShowsItsSurface(HWND hwnd, uint32_t* sample = nullptr) {
  for (int i = 0; i < 200; ++i) {
    int w = 0, h = 0;
    std::vector<uint32_t> shown;
    auto s = platform::testing::WindowSurface(hwnd);
    if (s && Backend().ReadShown(hwnd, &w, &h, &shown)) {
      std::lock_guard<std::recursive_mutex> sl(s->lock);
      bool same = w == s->width && h == s->height;
      for (size_t k = 0; same && k < shown.size(); ++k) same = shown[k] == (s->pixels[k] & 0x00FFFFFF);
      if (same) {
        if (sample) *sample = shown[static_cast<size_t>(w) + 1];
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

SDL_Event Button(Uint32 type, Uint32 window, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.windowID = window;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  return e;
}

TEST(DisplayChoice, ForcedOrByTheEnvironment) {
  using platform::display::BackendKind;
  using platform::display::ChooseBackend;
  struct Case {
    const char *forced, *x11, *wayland;
    BackendKind want;
  } cases[] = {
      {nullptr, nullptr, nullptr, BackendKind::Headless}, {nullptr, ":0", nullptr, BackendKind::Sdl},
      {nullptr, nullptr, "wayland-0", BackendKind::Sdl},  {nullptr, "", "", BackendKind::Headless},
      {"headless", ":0", nullptr, BackendKind::Headless}, {"sdl", nullptr, nullptr, BackendKind::Sdl},
      {"bogus", nullptr, nullptr, BackendKind::Headless}, {"bogus", ":1", nullptr, BackendKind::Sdl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.forced ? c.forced : "-") << " " << (c.x11 ? c.x11 : "-"));
    EXPECT_EQ(ChooseBackend(c.forced, c.x11, c.wayland), c.want);
  }
}

TEST(DisplaySdl, AWindowShowsItsSurface) {
  ASSERT_STREQ(platform::display::Current().Name(), "sdl");
  RECT screen = platform::display::Current().ScreenRect();
  EXPECT_EQ(screen.right, 800);  // MJ_SCREEN still sets the screen
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_paint = RGB(255, 0, 0);
  }
  WindowThread t(100, 50, 40, 30);
  ASSERT_NE(t.hwnd(), nullptr);
  EXPECT_NE(Backend().WindowIdOf(t.hwnd()), 0u);
  EXPECT_TRUE(Backend().WindowVisible(t.hwnd()));
  uint32_t sample = 0;
  ASSERT_TRUE(ShowsItsSurface(t.hwnd(), &sample));
  EXPECT_EQ(sample, 0xFF0000u);  // (1, 1) of the red fill

  // A change drawn outside painting reaches the screen too: only that area is sent.
  HDC dc = GetDC(t.hwnd());
  SetPixel(dc, 30, 20, RGB(1, 2, 3));
  ReleaseDC(t.hwnd(), dc);
  PostMessageA(t.hwnd(), WM_NULL, 0, 0);  // the window's loop presents what changed
  ASSERT_TRUE(ShowsItsSurface(t.hwnd()));
  int w = 0, h = 0;
  std::vector<uint32_t> shown;
  ASSERT_TRUE(Backend().ReadShown(t.hwnd(), &w, &h, &shown));
  EXPECT_EQ(shown[static_cast<size_t>(20) * w + 30], 0x010203u);
  RECT up = Backend().LastUpload(t.hwnd());
  EXPECT_EQ(up.left, 30);
  EXPECT_EQ(up.top, 20);
  EXPECT_EQ(up.right, 31);
  EXPECT_EQ(up.bottom, 21);
  EXPECT_EQ(Backend().TitleOf(t.hwnd()), "t\xE6\xA0\x87\xE9\xA2\x98");  // the GBK text in UTF-8
  // A later text is the title too (the program titles its frame once shown).
  SetWindowTextA(t.hwnd(), "麻将桌");
  for (int i = 0; i < 200 && Backend().TitleOf(t.hwnd()) != "\xE9\xBA\xBB\xE5\xB0\x86\xE6\xA1\x8C"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Backend().TitleOf(t.hwnd()), "\xE9\xBA\xBB\xE5\xB0\x86\xE6\xA1\x8C");

  // Hidden, the SDL window goes away from the screen.
  PostMessageA(t.hwnd(), WM_USER + 1, 0, 0);
  for (int i = 0; i < 200 && Backend().WindowVisible(t.hwnd()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(Backend().WindowVisible(t.hwnd()));
}

// The UI thread blocks; a click on the other thread's window reaches that
// thread at client coordinates, which repaints and shows the new colour.
TEST(DisplaySdl, InputReachesTheOwningThreadWhileAnotherBlocks) {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_seen.clear();
    g_paint = RGB(255, 0, 0);
  }
  HWND ui = CreateWindowExA(0, ClassName(), "ui", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                            nullptr);
  ASSERT_NE(ui, nullptr);
  WindowThread wait(300, 200, 40, 30);
  Uint32 id = Backend().WindowIdOf(wait.hwnd());
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(ShowsItsSurface(wait.hwnd()));

  // This thread now blocks without pumping its queue.
  Push(Button(SDL_MOUSEBUTTONDOWN, id, 7, 9));
  Push(Button(SDL_MOUSEBUTTONUP, id, 7, 9));
  ASSERT_TRUE(WaitSeen([&](const std::vector<Seen>& v) { return Has(v, wait.hwnd(), WM_LBUTTONUP); }));
  {
    std::lock_guard<std::mutex> lock(g_mu);
    for (const Seen& s : g_seen) {
      if (s.msg != WM_LBUTTONDOWN) continue;
      EXPECT_EQ(s.hwnd, wait.hwnd());
      EXPECT_EQ(s.thread, wait.tid());
      EXPECT_EQ(GET_X_LPARAM(s.lParam), 7);
      EXPECT_EQ(GET_Y_LPARAM(s.lParam), 9);
    }
    EXPECT_FALSE(Has(g_seen, ui, WM_LBUTTONDOWN));
  }
  uint32_t sample = 0;
  for (int i = 0; i < 100 && sample != 0x00C800u; ++i) {
    ASSERT_TRUE(ShowsItsSurface(wait.hwnd(), &sample));
    if (sample != 0x00C800u) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(sample, 0x00C800u);
  DestroyWindow(ui);
}

TEST(DisplaySdl, KeysTextWheelLeaveAndClose) {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_seen.clear();
  }
  WindowThread t(200, 300, 40, 30);
  Uint32 id = Backend().WindowIdOf(t.hwnd());
  ASSERT_NE(id, 0u);

  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.windowID = id;
  down.key.state = SDL_PRESSED;
  down.key.keysym.sym = SDLK_a;
  down.key.keysym.scancode = SDL_SCANCODE_A;
  SDL_Event up = down;
  up.type = SDL_KEYUP;
  up.key.state = SDL_RELEASED;
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = id;
  std::strcpy(text.text.text, "a\xE4\xB8\xAD");  // "a中" in UTF-8
  Push(down);
  Push(text);
  Push(up);
  ASSERT_TRUE(WaitSeen([&](const std::vector<Seen>& v) { return Has(v, t.hwnd(), WM_KEYUP); }));
  {
    std::lock_guard<std::mutex> lock(g_mu);
    std::vector<std::pair<UINT, WPARAM>> keys;
    for (const Seen& s : g_seen)
      if (s.msg == WM_KEYDOWN || s.msg == WM_KEYUP || s.msg == WM_CHAR) {
        keys.emplace_back(s.msg, s.wParam);
        EXPECT_EQ(s.thread, t.tid());
      }
    // The key's own character comes from the text, once; the GBK bytes lead first.
    std::vector<std::pair<UINT, WPARAM>> want = {
        {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_CHAR, 0xD6}, {WM_CHAR, 0xD0}, {WM_KEYUP, 'A'}};
    EXPECT_EQ(keys, want);
  }

  // The wheel goes to the focus window at the pointer's screen point.
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.windowID = id;
  move.motion.x = 5;
  move.motion.y = 6;
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = id;
  wheel.wheel.y = -1;
  Push(move);
  Push(wheel);
  ASSERT_TRUE(WaitSeen([&](const std::vector<Seen>& v) { return Has(v, t.hwnd(), WM_MOUSEWHEEL); }));
  {
    std::lock_guard<std::mutex> lock(g_mu);
    for (const Seen& s : g_seen) {
      if (s.msg == WM_MOUSEWHEEL) {
        EXPECT_EQ(static_cast<SHORT>(HIWORD(s.wParam)), -120);
        EXPECT_EQ(GET_X_LPARAM(s.lParam), 205);
        EXPECT_EQ(GET_Y_LPARAM(s.lParam), 306);
      }
      if (s.msg == WM_MOUSEMOVE) {
        EXPECT_EQ(GET_X_LPARAM(s.lParam), 5);
        EXPECT_EQ(GET_Y_LPARAM(s.lParam), 6);
      }
    }
  }

  // The pointer leaves for the desktop: SDL says no more than that, and the
  // layer still learns that it left.
  SDL_Event leave{};
  leave.type = SDL_WINDOWEVENT;
  leave.window.windowID = id;
  leave.window.event = SDL_WINDOWEVENT_LEAVE;
  Push(leave);
  ASSERT_TRUE(WaitSeen([&](const std::vector<Seen>& v) { return Has(v, t.hwnd(), WM_MOUSELEAVE); }));

  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = id;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(close);
  ASSERT_TRUE(WaitSeen([&](const std::vector<Seen>& v) { return Has(v, t.hwnd(), WM_CLOSE); }));
}

// The window manager moves the window (SDL tells where its inside now is) and
// resizes it: the window hears both on its own thread, the pointer over it is
// mapped from where it really is, and the new size is kept, not undone.
TEST(DisplaySdl, MovesAndResizesByTheWindowSystemReachTheWindow) {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_seen.clear();
  }
  WindowThread t(100, 50, 40, 30);
  Uint32 id = Backend().WindowIdOf(t.hwnd());
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(ShowsItsSurface(t.hwnd()));

  SDL_Event moved{};
  moved.type = SDL_WINDOWEVENT;
  moved.window.windowID = id;
  moved.window.event = SDL_WINDOWEVENT_MOVED;
  moved.window.data1 = 130;
  moved.window.data2 = 70;
  Push(moved);
  ASSERT_TRUE(WaitSeen([&](const std::vector<Seen>& v) { return Has(v, t.hwnd(), WM_MOVE, MAKELPARAM(130, 70)); }));
  RECT r;
  GetWindowRect(t.hwnd(), &r);
  EXPECT_EQ(r.left, 130);
  EXPECT_EQ(r.top, 70);
  EXPECT_EQ(r.right, 170);

  Push(Button(SDL_MOUSEBUTTONDOWN, id, 7, 9));
  Push(Button(SDL_MOUSEBUTTONUP, id, 7, 9));
  ASSERT_TRUE(WaitSeen([&](const std::vector<Seen>& v) { return Has(v, t.hwnd(), WM_LBUTTONUP); }));
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 137) << "where the pointer really is";
  EXPECT_EQ(p.y, 79);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    EXPECT_TRUE(Has(g_seen, t.hwnd(), WM_LBUTTONDOWN, MAKELPARAM(7, 9)));
  }

  Backend().WithWindow(t.hwnd(), [](SDL_Window* w) {
    ASSERT_NE(w, nullptr);
    SDL_SetWindowSize(w, 60, 50);
  });
  ASSERT_TRUE(WaitSeen([&](const std::vector<Seen>& v) { return Has(v, t.hwnd(), WM_SIZE, MAKELPARAM(60, 50)); }));
  ASSERT_TRUE(ShowsItsSurface(t.hwnd())) << "the surface at the new size, shown whole";
  int w = 0, h = 0;
  Backend().WithWindow(t.hwnd(), [&](SDL_Window* win) { SDL_GetWindowSize(win, &w, &h); });
  EXPECT_EQ(w, 60) << "the window system's size is kept";
  EXPECT_EQ(h, 50);
}

TEST(DisplaySdl, CursorsFollowTheLayer) {
  platform::CursorShape shape;
  SetCursor(LoadCursorA(nullptr, IDC_HAND));
  ASSERT_TRUE(Backend().ShownCursorShape(&shape));
  EXPECT_EQ(shape, platform::CursorShape::Hand);
  platform::BeginWaitCursor();
  ASSERT_TRUE(Backend().ShownCursorShape(&shape));
  EXPECT_EQ(shape, platform::CursorShape::Wait);
  platform::EndWaitCursor();
  ASSERT_TRUE(Backend().ShownCursorShape(&shape));
  EXPECT_EQ(shape, platform::CursorShape::Hand);
  SetCursor(nullptr);
  EXPECT_FALSE(Backend().ShownCursorShape(&shape));
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  ASSERT_TRUE(Backend().ShownCursorShape(&shape));
  EXPECT_EQ(shape, platform::CursorShape::Arrow);
}

// A program showing SDL windows still ends on Ctrl+C: SDL takes no signals.
TEST(DisplaySdl, AnInterruptStillEndsTheProgram) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  char* argv[] = {const_cast<char*>(DISPLAY_DEMO_PATH), const_cast<char*>("--seconds"), const_cast<char*>("30"),
                  nullptr};
  char* envp[] = {const_cast<char*>("MJ_DISPLAY=sdl"), const_cast<char*>("SDL_VIDEODRIVER=dummy"), nullptr};
  // The child starts with SIGINT at its default, whatever this process inherited.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t def, none;
  sigemptyset(&def);
  sigaddset(&def, SIGINT);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &def);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, DISPLAY_DEMO_PATH, &fa, &attr, argv, envp), 0);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(out[1]);
  // The demo names its backend once SDL is up (and would have taken the signal then).
  std::string said;
  char c;
  while (said.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) said += c;
  close(out[0]);
  EXPECT_EQ(said, "display backend: sdl\n");
  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 1500 && done == 0; ++i) {  // 30 s
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the program went on after SIGINT";
  }
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// Returning from main runs the exit handlers: the display thread has ended
// before those registered ahead of it (libraries', a program's own) run.
TEST(DisplaySdl, TheDisplayThreadEndsBeforeTheExitHandlers) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  char* argv[] = {const_cast<char*>(EXIT_PROBE_PATH), nullptr};
  char* envp[] = {const_cast<char*>("MJ_DISPLAY=sdl"), const_cast<char*>("SDL_VIDEODRIVER=dummy"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, EXIT_PROBE_PATH, &fa, nullptr, argv, envp), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  std::string said;
  char c;
  while (read(out[0], &c, 1) == 1) said += c;
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_EQ(said, "display thread stopped\n");
}

TEST(DisplaySdl, VirtualKeys) {
  using platform::display::VirtualKeyOf;
  struct Case {
    SDL_Keycode key;
    SDL_Scancode scan;
    BYTE vk;
  } cases[] = {
      {SDLK_z, SDL_SCANCODE_Z, 'Z'},          {SDLK_5, SDL_SCANCODE_5, '5'},
      {SDLK_F12, SDL_SCANCODE_F12, VK_F12},   {SDLK_RETURN, SDL_SCANCODE_RETURN, VK_RETURN},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, VK_RETURN}, {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, VK_SHIFT},
      {SDLK_LCTRL, SDL_SCANCODE_LCTRL, VK_CONTROL}, {SDLK_RALT, SDL_SCANCODE_RALT, VK_MENU},
      {SDLK_KP_7, SDL_SCANCODE_KP_7, VK_NUMPAD7}, {SDLK_KP_0, SDL_SCANCODE_KP_0, VK_NUMPAD0},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, VK_ESCAPE}, {SDLK_LEFT, SDL_SCANCODE_LEFT, VK_LEFT},
      {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, VK_OEM_1}, {SDLK_SLASH, SDL_SCANCODE_SLASH, VK_OEM_2},
      {SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyOf(c.key, c.scan), c.vk) << SDL_GetKeyName(c.key);
}

}  // namespace
