// Starting a helper program of the tests with extra environment and reading
// its standard output line by line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace spawn {

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard output
  int in = -1;   // its standard input, when started with one
  std::string pending;

  // The next line of output, or "" after `ms` or at its end.
  std::string Line(int ms = 20000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (auto nl = pending.find('\n'); nl != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char buf[256];
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return "";
      pending.append(buf, static_cast<size_t>(n));
    }
  }

  // Waits for the end (killing it after `ms`); its exit status, or -1 when killed.
  int Wait(int ms = 20000) {
    if (pid < 0) return -1;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        status = -1;
        break;
      }
      usleep(2000);
    }
    pid = -1;
    if (out >= 0) close(out);
    if (in >= 0) close(in);
    out = in = -1;
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Writes one line to the child's input (started with one).
  bool Say(const std::string& line) {
    const std::string text = line + "\n";
    return in >= 0 && write(in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  void Kill() {
    if (pid < 0) return;
    kill(pid, SIGKILL);
    Wait();
  }
};

// `env`: NAME=value entries on top of this process's environment, less its MJ_
// settings. `withInput`: the child reads a pipe the test writes (Say).
inline Child Start(const std::string& path, std::vector<std::string> args, std::vector<std::string> env = {},
                   bool withInput = false) {
  int fds[2], ins[2] = {-1, -1};
  Child c;
  if (pipe(fds) != 0) return c;
  if (withInput && pipe(ins) != 0) return c;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  if (withInput) {
    posix_spawn_file_actions_adddup2(&fa, ins[0], 0);
    posix_spawn_file_actions_addclose(&fa, ins[1]);
  }
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("MJ_", 0) != 0) env.emplace_back(*e);  // the project's settings come only as given
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (posix_spawn(&c.pid, path.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  c.out = fds[0];
  if (withInput) {
    close(ins[0]);
    fcntl(ins[1], F_SETFD, FD_CLOEXEC);
    c.in = ins[1];
  }
  return c;
}

}  // namespace spawn
