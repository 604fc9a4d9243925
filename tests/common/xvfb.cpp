/*
 * Runs a private X server and an optional window manager as child processes, and drives them over
 * an Xlib connection that belongs to the test. Starting the server learns its display number
 * through a pipe and opens that connection, which the window, focus and pixel queries need; keys
 * and clicks go through a separate xdotool child per call. A process-wide error handler recognises
 * the test's connections, so a query about a window that has just gone yields an empty answer.
 * Shutting down closes the connection before the server is killed, because Xlib by default ends
 * the process when a display is lost.
 */
#include "tests/common/xvfb.h"

// Before Xlib: its macros would meet the layer's names.
#include "platform/display/x11/screen_grab.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace xvfb {
namespace {

using Clock = std::chrono::steady_clock;

Display* D(void* p) { return static_cast<Display*>(p); }

// Starts a program with DISPLAY (when given) in front of this environment;
// its output goes to `out` (-1: /dev/null).
pid_t Spawn(const std::vector<std::string>& argv, const std::string& display, int out, int keep = -1) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (out >= 0)
    posix_spawn_file_actions_adddup2(&fa, out, 1);
  else
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  (void)keep;  // inherited as it is (not close-on-exec)
  // The child's DISPLAY is the one passed in or none at all; the one the tests themselves run
  // under is dropped, so a child cannot land on that screen.
  std::vector<std::string> vars;
  if (!display.empty()) vars.push_back("DISPLAY=" + display);
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) vars.emplace_back(*e);
  std::vector<char*> envp, args;
  // Pointers are taken only once vars is complete: a push_back that reallocates would move the
  // strings and leave earlier pointers dangling.
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = argv;
  for (std::string& s : a) args.push_back(s.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  // Callers check the sign of the result before they signal or wait, since kill(-1, ...) would go
  // to every process this user may signal.
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// The child's exit status once it ends (its pidfd turns readable then), or -1
// when it was killed after `seconds`.
int Reap(pid_t pid, int seconds) {
  int status = 0;
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    // The wait sleeps in poll until the child ends or the time is up; a signal that interrupts it
    // starts the wait again with the full time.
    while (poll(&p, 1, seconds * 1000) < 0 && errno == EINTR) {
    }
    close(fd);
  }
  // With WNOHANG a result of 0 means the child is still running after the wait. It is then killed,
  // and the second waitpid blocks so that no zombie stays behind.
  pid_t r = waitpid(pid, &status, WNOHANG);
  if (r == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  // A child ended by a signal has no exit status and also gives -1.
  return r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Property(Display* d, XWindow w, const char* name, Atom type, std::vector<unsigned char>* data, int* format) {
  // With True the atom is not created: if no client has ever used the name, no window can carry
  // the property.
  Atom a = XInternAtom(d, name, True);
  if (a == 0) return false;
  Atom actual = 0;
  int fmt = 0;
  unsigned long n = 0, after = 0;
  unsigned char* p = nullptr;
  // The length counts 32-bit units, so at most 16 KiB of a property are read. A window that has
  // gone makes the call fail, which reads as a missing property.
  if (XGetWindowProperty(d, w, a, 0, 4096, False, type, &actual, &fmt, &n, &after, &p) != Success || !p) return false;
  // Xlib hands out format 32 items as longs, 8 bytes each on a 64-bit system, so the byte count
  // must use sizeof(long) and not 4.
  const size_t unit = fmt == 32 ? sizeof(long) : fmt == 16 ? 2 : 1;
  data->assign(p, p + n * unit);
  *format = fmt;
  XFree(p);
  return actual != 0;
}

bool Cardinal(Display* d, XWindow w, const char* name, Atom type, unsigned long* value) {
  std::vector<unsigned char> data;
  int fmt = 0;
  // The size check matters because a property of another type than the one asked for comes back
  // with no items.
  if (!Property(d, w, name, type, &data, &fmt) || fmt != 32 || data.size() < sizeof(long)) return false;
  long v;
  std::memcpy(&v, data.data(), sizeof v);
  *value = static_cast<unsigned long>(v);
  return true;
}

bool HasPid(Display* d, XWindow w) {
  unsigned long pid = 0;
  return Cardinal(d, w, "_NET_WM_PID", XA_CARDINAL, &pid);
}

// The program's window at or below `w`: the one naming its process, else a managed one.
XWindow ClientOf(Display* d, XWindow w, int depth = 0) {
  std::vector<unsigned char> data;
  int fmt = 0;
  // WM_STATE is put on managed clients by the window manager, so it finds programs that do not
  // publish their process id.
  if (HasPid(d, w) || Property(d, w, "WM_STATE", AnyPropertyType, &data, &fmt)) return w;
  // Bounds the search to five levels below the starting window: depth 4 still looks at its
  // children, depth 5 does not.
  if (depth > 4) return 0;
  XWindow root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  XWindow found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = ClientOf(d, kids[i], depth + 1);
  if (kids) XFree(kids);
  return found;
}

std::string Title(Display* d, XWindow w) {
  std::vector<unsigned char> data;
  int fmt = 0;
  // The UTF-8 title is preferred; WM_NAME is the fallback for programs that set just the old
  // property.
  if (Property(d, w, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False), &data, &fmt) && fmt == 8)
    return std::string(data.begin(), data.end());
  if (Property(d, w, "WM_NAME", XA_STRING, &data, &fmt) && fmt == 8) return std::string(data.begin(), data.end());
  return {};
}

// The test's own connections. A window of another client may go between two
// requests about it (BadWindow): on these connections that is an empty
// answer, not Xlib's exit(); errors on any other connection go the way they
// went before.
std::mutex g_ownMu;
std::vector<::Display*> g_own;
XErrorHandler g_before = nullptr;

int Tolerant(::Display* d, XErrorEvent* e) {
  {
    // The lock ends with this block, so the earlier handler runs without it and may itself lead
    // back here.
    std::lock_guard<std::mutex> lock(g_ownMu);
    if (std::find(g_own.begin(), g_own.end(), d) != g_own.end()) return 0;
  }
  return g_before ? g_before(d, e) : 0;
}

void Own(::Display* d, bool own) {
  std::lock_guard<std::mutex> lock(g_ownMu);
  // Installed once, on the first call. A second XSetErrorHandler would return Tolerant itself as
  // the earlier handler, and a foreign error would then recurse without end.
  static const bool installed = [] {
    g_before = XSetErrorHandler(Tolerant);
    return true;
  }();
  (void)installed;
  if (own)
    g_own.push_back(d);
  else
    g_own.erase(std::remove(g_own.begin(), g_own.end(), d), g_own.end());
}

}  // namespace

Server::~Server() {
  if (display_) {
    // Closing still syncs with the server and can deliver late errors, so the connection is taken
    // off the tolerated list only afterwards.
    XCloseDisplay(D(display_));
    Own(D(display_), false);
  }
  display_ = nullptr;
  // The window manager goes before the server it is connected to.
  if (wm_ > 0) {
    kill(wm_, SIGTERM);
    Reap(wm_, 10);
  }
  if (xvfb_ > 0) {
    kill(xvfb_, SIGTERM);
    Reap(xvfb_, 10);
  }
}

bool Server::Start(const std::string& screen, std::string* error) {
  int fds[2];
  if (pipe(fds) != 0) {
    *error = "no pipe";
    return false;
  }
  // Xvfb picks a free display itself and writes its number to the pipe.
  xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                 "-noreset"},
                "", -1, fds[1]);
  // With the parent's write end closed, an Xvfb that dies early gives end of file, and the loop
  // below stops at once instead of running its thirty seconds.
  close(fds[1]);
  if (xvfb_ < 0) {
    close(fds[0]);
    *error = "Xvfb did not start";
    return false;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (number.find('\n') == std::string::npos && Clock::now() < until) {
    // The short poll lets the loop look at the deadline again while nothing arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    number += c;
  }
  close(fds[0]);
  // On this failure xvfb_ stays set, so the destructor still ends the process.
  if (number.find('\n') == std::string::npos) {
    *error = "Xvfb " + screen + " named no display";
    return false;
  }
  // The pipe delivers the number and a newline, for example "99\n", which becomes ":99".
  name_ = ":" + std::to_string(std::atoi(number.c_str()));
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) {
    *error = "cannot open " + name_;
    return false;
  }
  Own(D(display_), true);
  return true;
}

bool Server::StartWindowManager(std::string* error) {
  if (!display_) {
    *error = "no X server";
    return false;
  }
  wm_ = Spawn({"openbox", "--sm-disable"}, name_, -1);
  if (wm_ < 0) {
    *error = "openbox did not start";
    return false;
  }
  // Ready once it names itself on the root window.
  ::Display* d = D(display_);
  // The root property names a check window that must name itself in turn. A leftover property
  // pointing to a window that has gone therefore does not count as a running window manager.
  const bool up = Until([&] {
    unsigned long check = 0, self = 0;
    return Cardinal(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &check) &&
           Cardinal(d, check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &self) && self == check;
  });
  if (!up) *error = "openbox did not take " + name_;
  return up;
}

bool Server::Start(int width, int height, bool windowManager, std::string* error) {
  return Start(std::to_string(width) + "x" + std::to_string(height) + "x24", error) &&
         (!windowManager || StartWindowManager(error));
}

void Server::Kill() {
  if (display_) {  // the test's own connection must not meet the loss
    XCloseDisplay(D(display_));
    Own(D(display_), false);
  }
  display_ = nullptr;
  if (xvfb_ > 0) {
    kill(xvfb_, SIGKILL);
    Reap(xvfb_, 10);
    // Forgetting the reaped pid keeps the destructor from signalling a number the system may have
    // given to another process.
    xvfb_ = -1;
  }
  if (wm_ > 0) {
    Reap(wm_, 10);  // it ends with its display
    wm_ = -1;
  }
}

int Server::Xdotool(const std::vector<std::string>& args, std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = Spawn(argv, name_, fds[1]);
  // The read loop ends at end of file, which cannot come while this process holds a write end too.
  // Output is read before Reap, so a child with much to say does not block on a full pipe.
  close(fds[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while (pid > 0 && (n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (out) *out = text;
  return pid > 0 ? Reap(pid, 20) : -1;
}

bool Server::Grab(platform::testing::PixelImage* image) {
  ::Display* d = D(display_);
  if (!d) return false;
  XSync(d, False);
  const RECT all{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
  platform::Surface screen;
  return platform::display::x11::ReadRoot(name_.c_str(), all, &screen) &&
         platform::testing::ReadSurfacePixels(screen, image);
}

std::vector<TopWindow> Server::Windows() {
  std::vector<TopWindow> out;
  ::Display* d = D(display_);
  if (!d) return out;
  XSync(d, False);
  XWindow root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  // XQueryTree lists children from the bottom of the stack to the top, which gives the result its
  // order. Under a window manager these are mostly frames.
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes fa;
    if (!XGetWindowAttributes(d, kids[i], &fa) || fa.map_state != IsViewable) continue;
    TopWindow t;
    t.frame = kids[i];
    t.client = ClientOf(d, kids[i]);
    // A window with no marked client inside, such as a helper window of the window manager, is
    // left out.
    if (!t.client) continue;
    t.viewable = true;
    // The position is that of the border's outer corner, while width and height exclude the
    // border: x 10, width 200 and border 1 give a right edge of 212.
    t.outer = RECT{fa.x, fa.y, fa.x + fa.width + 2 * fa.border_width, fa.y + fa.height + 2 * fa.border_width};
    XWindowAttributes ca;
    int x = 0, y = 0;
    XWindow child = 0;
    // The client's own x and y are relative to its frame, so its origin is translated to the root.
    // If it vanishes in between, inside stays empty.
    if (XGetWindowAttributes(d, t.client, &ca) &&
        XTranslateCoordinates(d, t.client, DefaultRootWindow(d), 0, 0, &x, &y, &child))
      t.inside = RECT{x, y, x + ca.width, y + ca.height};
    unsigned long pid = 0;
    if (Cardinal(d, t.client, "_NET_WM_PID", XA_CARDINAL, &pid)) t.pid = static_cast<pid_t>(pid);
    t.title = Title(d, t.client);
    out.push_back(t);
  }
  if (kids) XFree(kids);
  return out;
}

XWindow Server::Focus() {
  ::Display* d = D(display_);
  if (!d) return 0;
  XWindow w = 0;
  int revert = 0;
  XGetInputFocus(d, &w, &revert);
  if (w == None || w == PointerRoot) return 0;
  // The focus may sit on an inner window, so this climbs towards the root to the first window with
  // a process id or a title. If none has either, the focused window itself is returned.
  for (XWindow cur = w; cur && cur != DefaultRootWindow(d);) {
    if (HasPid(d, cur) || !Title(d, cur).empty()) return cur;
    XWindow root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, cur, &root, &parent, &kids, &n)) break;
    if (kids) XFree(kids);
    cur = parent;
  }
  return w;
}

XWindow Server::WaitFor(const std::function<bool(const TopWindow&)>& found, int seconds) {
  XWindow w = 0;
  Until(
      [&] {
        // Windows() lists the bottom of the stack first, so of several matches the lowest wins.
        for (const TopWindow& t : Windows())
          if (found(t)) {
            w = t.client;
            return true;
          }
        return false;
      },
      seconds);
  return w;
}

bool Server::Until(const std::function<bool()>& done, int seconds) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // The condition is tested before the deadline, so it is asked at least once, even with 0
    // seconds.
    if (done()) return true;
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

XWindow Server::OtherProgramWindow(const std::string& title) {
  ::Display* d = D(display_);
  if (!d) return 0;
  XWindow w = XCreateSimpleWindow(d, DefaultRootWindow(d), 600, 400, 200, 100, 0, 0, 0x808080);
  XStoreName(d, w, title.c_str());
  XWMHints hints{};
  // The input hint tells the window manager that this window takes the keyboard, so switching to
  // it moves the focus.
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(d, w, &hints);
  XSelectInput(d, w, KeyPressMask);
  XMapRaised(d, w);
  // The server has the request now, but a window manager maps the window in its own time; a caller
  // that needs it on screen must wait for it.
  XSync(d, False);
  return w;
}

bool AskAboutAGoneWindow(SDL_Window* sdlWindow) {
  SDL_SysWMinfo info;
  // SDL refuses to fill the structure unless the caller's version is set first.
  SDL_VERSION(&info.version);
  if (!sdlWindow || !SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Display* d = info.info.x11.display;
  // Creating and destroying the window on the same connection guarantees that its id is already
  // invalid when the question arrives.
  const ::Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(d, gone);
  int x = 0, y = 0;
  ::Window child = 0;
  // This request waits for its reply, so the BadWindow error reaches the installed handler before
  // the function returns. The connection is not on the tolerated list, so Tolerant passes it on.
  XTranslateCoordinates(d, gone, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XSync(d, False);
  return true;
}

}  // namespace xvfb
