// The game server as a child process, for tests that want the real program:
// started with a script or a table, its port read from the first line it prints.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace game_server {

class GameServerProcess {
 public:
  GameServerProcess() = default;
  ~GameServerProcess();  // ends the program (SIGTERM) when it still runs
  GameServerProcess(const GameServerProcess&) = delete;
  GameServerProcess& operator=(const GameServerProcess&) = delete;

  // Starts the program with the arguments; stdout comes back through ReadLine.
  bool Spawn(const std::string& program, const std::vector<std::string>& args);
  // Spawn with --script, then waits for the "listen" line; false when the
  // program did not get that far.
  bool Start(const std::string& program, const std::string& script, const std::vector<std::string>& more = {});
  // The same with --table: the table mode on the table file.
  bool StartTable(const std::string& program, const std::string& table, const std::vector<std::string>& more = {});
  int Port() const { return m_port; }
  // The next line the program printed, without its newline; empty at the end.
  std::string ReadLine();
  // Waits for the program's end: its exit status, -1 when it was killed.
  int Wait();
  void Terminate();

 private:
  bool StartWith(const std::string& program, std::vector<std::string> args, const std::vector<std::string>& more);

  pid_t m_pid = -1;
  FILE* m_out = nullptr;
  int m_port = 0;
};

}  // namespace game_server
