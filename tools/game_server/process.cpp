/*
 * Runs the server program as a child process with its stdout on a pipe. Spawn starts it, StartWith
 * adds the wait for the port, and ReadLine takes the output line by line. A positive m_pid means a
 * child that has not been waited for yet; the pipe stays open after the child's end, so its last
 * lines can still be read.
 */
#include "tools/game_server/process.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace game_server {

GameServerProcess::~GameServerProcess() {
  Terminate();
  if (m_out) std::fclose(m_out);
}

bool GameServerProcess::Spawn(const std::string& program, const std::vector<std::string>& args) {
  if (m_pid > 0) return false;
  int fds[2];
  // Close-on-exec keeps the child from inheriting the pipe's own descriptors; the copy that dup2
  // makes as descriptor 1 does not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<std::string> all = args;
  all.insert(all.begin(), program);
  std::vector<char*> argv;
  // The pointers lead into the strings of all, which must not change until the spawn is done.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int r = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (r != 0) {
    m_pid = -1;
    ::close(fds[0]);
    return false;
  }
  m_out = ::fdopen(fds[0], "r");
  return m_out != nullptr;
}

bool GameServerProcess::Start(const std::string& program, const std::string& script,
                              const std::vector<std::string>& more) {
  return StartWith(program, {"--script", script}, more);
}

bool GameServerProcess::StartTable(const std::string& program, const std::string& table,
                                   const std::vector<std::string>& more) {
  return StartWith(program, {"--table", table}, more);
}

bool GameServerProcess::StartWith(const std::string& program, std::vector<std::string> args,
                                  const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  if (!Spawn(program, args)) return false;
  // Blocks until the first line or the end of output. A program that exits early yields an empty
  // line, so the scan fails.
  const std::string first = ReadLine();
  return std::sscanf(first.c_str(), "listen 127.0.0.1:%d", &m_port) == 1 && m_port > 0;
}

std::string GameServerProcess::ReadLine() {
  std::string line;
  if (!m_out) return line;
  for (int c = std::fgetc(m_out); c != EOF && c != '\n'; c = std::fgetc(m_out)) line.push_back(static_cast<char>(c));
  return line;
}

int GameServerProcess::Wait() {
  if (m_pid <= 0) return -1;
  int status = 0;
  while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Forgets the pid once it is reaped, since the system may give it to another process that
  // Terminate would then signal.
  m_pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void GameServerProcess::Terminate() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  Wait();
}

}  // namespace game_server
