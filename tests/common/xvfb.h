// An X server of the test's own (Xvfb) on a display number the server picks
// itself, with a window manager (openbox) when asked; both stop with the
// object. Every wait is bounded and reports what it waited for.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace xvfb {

class Server {
 public:
  Server() = default;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() {
    Stop(wm_);
    Stop(server_);
  }

  // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH. False, with `error` set, when the
  // server does not come up within ten seconds.
  bool Start(const std::string& screen, std::string* error) {
    int ready[2];
    if (pipe(ready) != 0) return Fail(error, "pipe");
    const std::string fd = std::to_string(ready[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, ready[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    server_ = Spawn("/usr/bin/Xvfb", args, environ, &fa);
    posix_spawn_file_actions_destroy(&fa);
    close(ready[1]);
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server_ > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{ready[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(ready[0], &c, 1) != 1) break;
      number += c;
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) return Fail(error, "Xvfb " + screen + " did not report a display");
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  // Starts openbox on the server and waits until it manages the screen.
  bool StartWindowManager(std::string* error) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    env.push_back("DISPLAY=" + display_);
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    wm_ = Spawn("/usr/bin/openbox", {"openbox", "--sm-disable"}, envp.data(), &fa);
    posix_spawn_file_actions_destroy(&fa);
    if (wm_ <= 0) return Fail(error, "openbox did not start");
    // A window manager owns the selection WM_S<screen> once it manages.
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    bool managed = false;
    if (!xcb_connection_has_error(c)) {
      xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 5, "WM_S0"), nullptr);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (atom && !managed && std::chrono::steady_clock::now() < until) {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        managed = owner && owner->owner != XCB_NONE;
        std::free(owner);
        if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      std::free(atom);
    }
    xcb_disconnect(c);
    return managed || Fail(error, "openbox did not manage " + display_ + " within ten seconds");
  }

  const std::string& Display() const { return display_; }

 private:
  static pid_t Spawn(const char* path, std::vector<std::string> args, char* const* envp,
                     const posix_spawn_file_actions_t* fa) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, path, fa, nullptr, argv.data(), envp) == 0 ? pid : -1;
  }
  static void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 250 && done == 0; ++i) {
      done = waitpid(pid, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    pid = -1;
  }
  static bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
  }

  pid_t server_ = -1, wm_ = -1;
  std::string display_;
};

}  // namespace xvfb
