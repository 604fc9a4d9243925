// A table of robots with the real client, as processes: the game server in
// table mode, a loopback web server for the advert page and the fake lobby,
// which starts the client. `./dev run`, the process tests and the client's
// benchmarks start and end them the same way.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace table_run {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string buildDir;    // build/<kind>: the programs and the asset tree
  std::string tableFile;   // read by the server and the lobby alike
  std::string programDir;  // the client's folder; empty: the asset tree's game folder
  std::string lobbyDir;    // the lobby's folder; empty: the asset tree's lobby folder
  std::string advertDir;   // the advert page's folder; empty: no advert server
  std::string kelo;        // Kelo.ini's text, written when not empty
  bool headless = false;
  std::string display;     // an X display for the lobby and the client (SDL), e.g. a VirtualDisplay's
  bool quick = true;       // the server's quick clocks
  bool autoStart = true;   // hands start by themselves, not at the client's start
  int hands = 0;           // the server ends after them (0: when the client closes)
  int seconds = 0;         // the lobby's bound (0: none)
  bool echo = false;       // the lobby's lines also go to standard output as they come
  std::vector<std::string> serverArgs;  // more for the server, e.g. --seed N
  std::vector<std::string> env;         // more environment ("NAME=value") for the lobby and its client
  // The port the lobby names to the client, given the server's (a relay in
  // between, say); unset: the server's own.
  std::function<int(int serverPort)> route;
};

// Puts the client into its folder beside the asset tree's pictures and sounds,
// the fake lobby into the lobby folder beside the emoticons and portraits, and
// names that lobby program in the system folder's zemu.ini, as a lobby does:
// the client finds the lobby's files (GameHall.ini, Share\, temp\) beside it.
bool PlaceClient(const Options& o, std::string* error);

// A started program: its output's lines and its end, both waited for.
class Program {
 public:
  ~Program();
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool withInput);
  // The first line from index *from on that starts with prefix; its index goes
  // to *from. False at `until` or when the output ended without it.
  bool WaitForLine(const std::string& prefix, Clock::time_point until, size_t* from = nullptr,
                   std::string* line = nullptr);
  // The exit status, -1 when killed by a signal or still running at `until`.
  int Wait(Clock::time_point until);
  bool Ended();
  void Say(const std::string& line);
  void Terminate();  // SIGTERM, when still running
  std::vector<std::string> Lines();
  pid_t Pid() const { return m_pid; }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;
  bool m_outputEnded = false;
  bool m_ended = false;
  int m_status = -1;
  pid_t m_pid = -1;
  int m_in = -1;
  int m_stop = -1;  // an eventfd that ends the reader
  bool m_echo = false;
  std::thread m_reader, m_waiter;
  friend class Run;
};

// An X server of its own for a run with a display, as a player's desktop
// without a GPU: Xvfb on a display number it finds free, and the openbox
// window manager when installed. Both end with the object.
class VirtualDisplay {
 public:
  // False with the reason when Xvfb did not start.
  bool Start(int width, int height, std::string* error);
  // ":N" once started.
  const std::string& Name() const { return m_name; }
  bool Managed() const { return m_managed; }

 private:
  Program m_server, m_manager;
  std::string m_name;
  bool m_managed = false;
};

struct Outcome {
  int server = -1;
  int lobby = -1;
  int client = -1;  // from the lobby's "client ended status=N"; -1 when it was stopped
};

class Run {
 public:
  ~Run();
  // Places the client, starts the server and reads its port, the advert
  // server and the lobby. False with the reason when one did not start.
  bool Start(const Options& o, std::string* error);
  // The client's process id, once the lobby has started it; -1 until `until`.
  pid_t ClientPid(Clock::time_point until);
  // The three ends: the server's (after its hands), then the client's and the
  // lobby's. A client still running `grace` after the server is stopped
  // through the lobby; whatever still runs at `until` is ended. Without a hand
  // count, or when the client ends before the hands are played (they wait for
  // it), the lobby's end comes first and the server is stopped then (its
  // status says nothing).
  Outcome Finish(Clock::duration grace, Clock::time_point until);
  int Port() const { return m_port; }
  Program& Server() { return m_server; }
  Program& Lobby() { return m_lobby; }
  const Options& Settings() const { return m_options; }
  std::string ProgramDir() const;
  std::string LobbyDir() const;

 private:
  void StopClient();

  Options m_options;
  Program m_server, m_advert, m_lobby;
  int m_port = 0;
};

// The client's log files of its folder, joined (GBK, as written).
std::string ClientLog(const std::string& programDir);

}  // namespace table_run
