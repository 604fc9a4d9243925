// The screenshot on a real X desktop (Xvfb, with openbox and bare, at
// 800 x 600 and 1920 x 1080): the picture holds what the screen shows, the
// root's own background and another program's window beside ours. Each
// desktop runs the program side in a child process of this test, so the
// server outlives the SDL display that the child keeps until its exit.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"
#include "table/screenshot.h"
#include "tests/common/shots.h"
#include "tests/common/x11_window.h"
#include "tests/common/xvfb.h"
#include "tests/table/jpeg_decode.h"

// Tests a screen capture end to end by running one executable as two processes. For each case,
// HoldsWhatTheScreenShows starts an X server, paints the root and a foreign window, and has
// RunChild start the same binary filtered to ChildOnTheServer. The expected colours and the
// picture name travel in MJ_X11_SHOT; without that variable the child test skips. The child waits
// until the desktop shows its own window, then compares desktop pixels and the decoded JPEG with
// those colours. Its exit status and captured output carry the verdict back.
extern char** environ;

namespace {

constexpr COLORREF kOurs = RGB(0x30, 0x50, 0xD0);
constexpr RECT kOurWindow{300, 200, 540, 360};
// Must stay clear of kOurWindow and of the point 20 pixels in from the bottom right corner, since
// each of the three is sampled for a different colour. Here x ends at 200 and ours starts at 300.
constexpr RECT kOtherWindow{40, 40, 200, 160};

LRESULT CALLBACK Paint(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  HBRUSH b = CreateSolidBrush(kOurs);
  FillRect(dc, &r, b);
  DeleteObject(b);
  EndPaint(hwnd, &ps);
  return 0;
}

// Compares the three channels separately and ignores the top byte. With tolerance 6, 0x3650D0
// matches 0x3050D0 but 0x3750D0 does not. The casts to int keep the difference signed.
bool Near(uint32_t got, uint32_t want, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF)) > tolerance)
      return false;
  return true;
}

// A COLORREF holds red in its low byte, so kOurs is 0xD05030 and comes out as 0x3050D0.
uint32_t Rgb(COLORREF c) { return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c); }

// The desktop DC's pixel as 0xRRGGBB.
uint32_t DesktopPixel(int x, int y) {
  HDC dc = GetDC(nullptr);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(nullptr, dc);
  return Rgb(c);
}

// The program's side, on the server its parent started: MJ_X11_SHOT is
// "<root 0xRRGGBB> <other window 0xRRGGBB> <picture name>".
TEST(ScreenshotX11, ChildOnTheServer) {
  const char* spec = std::getenv("MJ_X11_SHOT");
  if (!spec) GTEST_SKIP() << "run by HoldsWhatTheScreenShows, on an X server of its own";
  unsigned root = 0, other = 0;
  char name[64] = {};
  // The width 63 leaves room for the terminating NUL in name.
  ASSERT_EQ(std::sscanf(spec, "%x %x %63s", &root, &other, name), 3) << spec;
  WNDCLASSA wc{};
  wc.lpfnWndProc = Paint;
  wc.lpszClassName = "ScreenshotX11";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND ours = CreateWindowExA(0, "ScreenshotX11", "", WS_POPUP | WS_VISIBLE, kOurWindow.left, kOurWindow.top,
                              kOurWindow.right - kOurWindow.left, kOurWindow.bottom - kOurWindow.top, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(ours, nullptr);
  // Our window reaches the screen on the display thread, in the server's time.
  RECT placed;
  // Sampling uses the rectangle the window really has, not the one asked for. At the requested
  // place mid is (420, 280).
  GetWindowRect(ours, &placed);
  const POINT mid{(placed.left + placed.right) / 2, (placed.top + placed.bottom) / 2};
  bool shown = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Messages must be dispatched while waiting, because Paint runs from this loop.
  while (!shown && std::chrono::steady_clock::now() < until) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    shown = DesktopPixel(mid.x, mid.y) == Rgb(kOurs);
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(shown) << "our window never showed on the screen: " << std::hex << DesktopPixel(mid.x, mid.y);
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  const POINT otherMid{(kOtherWindow.left + kOtherWindow.right) / 2, (kOtherWindow.top + kOtherWindow.bottom) / 2};
  // At 800 x 600 this is (780, 580), outside both windows.
  const POINT bare{w - 20, h - 20};
  EXPECT_EQ(DesktopPixel(otherMid.x, otherMid.y), other) << "another program's window";
  EXPECT_EQ(DesktopPixel(bare.x, bare.y), root) << "the root's background";
  EXPECT_TRUE(shots::SaveScreen(std::string(name) + "/x11_desktop"));

  // The command's capture, read back.
  char dir[] = "/tmp/mj_x11_shot_XXXXXX";
  // mkdtemp writes the final name over the X's, so dir has to be a writable array.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/shot.jpg";
  ASSERT_TRUE(screenshot::CaptureScreenToJpeg(path.c_str(), 75));
  jpegtest::Decoded d;
  // The result is kept until the directory is removed, because a failing ASSERT_TRUE returns at
  // once.
  const bool decoded = jpegtest::Decode(path, &d);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(d.width, w);
  ASSERT_EQ(d.height, h);
  const auto at = [&](POINT p) {
    // Rows are packed, three bytes a pixel, red first. At width 800, otherMid (120, 100) starts at
    // byte (100 * 800 + 120) * 3 = 240360.
    const BYTE* q = &d.rgb[(static_cast<size_t>(p.y) * d.width + p.x) * 3];
    return static_cast<uint32_t>(q[0]) << 16 | q[1] << 8 | q[2];
  };
  // JPEG is lossy, so the picture gets a tolerance where the desktop pixels above had to match
  // exactly.
  EXPECT_TRUE(Near(at(otherMid), other, 6)) << std::hex << at(otherMid) << " for " << other;
  EXPECT_TRUE(Near(at(bare), root, 6)) << std::hex << at(bare) << " for " << root;
  EXPECT_TRUE(Near(at(mid), Rgb(kOurs), 6)) << std::hex << at(mid);
}

// Runs this program's child test with `env` added; its output and status.
bool RunChild(const std::vector<std::string>& env, std::string* output, int* status) {
  // Returns false only if the pipe or the spawn fails. A child that timed out still gives true,
  // and the caller learns of it from status and output.
  std::vector<std::string> all;
  for (char** e = environ; *e; ++e) {
    const std::string var(*e);
    bool replaced = false;
    for (const std::string& mine : env) replaced = replaced || var.substr(0, var.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
    // The child is one run of one case: a repeat or shuffle asked of this run is not its own.
    const bool ours = var.rfind("MJ_SCREEN=", 0) == 0 || var.rfind("MJ_WORKAREA=", 0) == 0 || var.rfind("GTEST_", 0) == 0;
    if (!replaced && !ours) all.push_back(var);
  }
  all.insert(all.end(), env.begin(), env.end());
  std::vector<char*> envp;
  // These pointers reach into the strings of all, which must not change before the spawn.
  for (std::string& s : all) envp.push_back(s.data());
  envp.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=ScreenshotX11.ChildOnTheServer";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, self.c_str(), &fa, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&fa);
  // The parent's copy of the write end must go, or read would not see end of file after the child
  // exits.
  close(out[1]);
  if (!spawned) {
    close(out[0]);
    return false;
  }
  // The child has 90 seconds, sanitizers and a busy machine included.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  char buf[4096];
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    // The time left is worked out anew each round, so steady output does not extend the deadline.
    if (left <= 0 || poll(&p, 1, left) <= 0) {
      kill(pid, SIGKILL);
      *output += "\n(the child did not end within 90 seconds)";
      break;
    }
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    output->append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  // Reaps the child; after SIGKILL the status fails the caller's WIFEXITED check.
  waitpid(pid, status, 0);
  return true;
}

TEST(ScreenshotX11, HoldsWhatTheScreenShows) {
  struct Case {
    const char* screen;
    bool windowManager;
    const char* name;
  };
  const Case cases[] = {{"800x600x24", true, "x11_800x600"},
                        {"1920x1080x24", true, "x11_1920x1080"},
                        {"800x600x24", false, "x11_bare"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xvfb::Server x;
    std::string error;
    ASSERT_TRUE(x.Start(c.screen, &error)) << error;
    if (c.windowManager) {
      ASSERT_TRUE(x.StartWindowManager(&error)) << error;
    }
    // Declared after x, so it is destroyed while the server still exists.
    x11test::OtherProgram other(x.Display());
    ASSERT_TRUE(other.Connected());
    uint32_t root = 0, window = 0;
    ASSERT_TRUE(other.PaintRoot(0x205A28, &root));
    ASSERT_TRUE(other.Window(kOtherWindow.left, kOtherWindow.top, kOtherWindow.right - kOtherWindow.left,
                             kOtherWindow.bottom - kOtherWindow.top, 0xC87828, &window));
    // The child is told the values handed back in root and window, not the colours asked for.
    char spec[96];
    std::snprintf(spec, sizeof spec, "MJ_X11_SHOT=%06x %06x %s", root, window, c.name);
    std::string output;
    int status = 0;
    ASSERT_TRUE(RunChild({"DISPLAY=" + x.Display(), "MJ_DISPLAY=sdl", "SDL_VIDEODRIVER=x11", spec}, &output, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // Exit status 0 is not enough: a skipped test also exits with 0, but does not count as passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  }
}

}  // namespace
