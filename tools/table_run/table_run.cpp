/*
 * Sets up the folders for the client and the fake lobby, runs the game server, an optional advert
 * server and the lobby as child processes, and brings them to an end. A started Program has two
 * threads, one that splits the child's output into lines and one that waits for its exit; both
 * write under a mutex and wake callers through one condition variable. Run steers by those lines:
 * it reads the server's port from one, hands it to the lobby, and learns the client's process id
 * and status from the lobby's.
 */
#include "tools/table_run/table_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

extern char** environ;

namespace table_run {

namespace fs = std::filesystem;

namespace {

fs::path GameDir(const Options& o) {
  return o.programDir.empty() ? fs::path(o.buildDir) / "assets" / "game" : fs::path(o.programDir);
}

fs::path LobbyFolder(const Options& o) {
  return o.lobbyDir.empty() ? fs::path(o.buildDir) / "assets" / "lobby" : fs::path(o.lobbyDir);
}

// The tree's folders `names` linked into `dir`, unless `dir` is the tree's own folder.
bool LinkTree(const fs::path& tree, const fs::path& dir, std::initializer_list<const char*> names, std::string* error) {
  std::error_code ec;
  if (fs::equivalent(dir, tree, ec)) return true;
  for (const char* name : names) {
    const fs::path link = dir / name;
    // symlink_status looks at the link itself, so one whose target is gone counts as present too
    // and is left alone.
    if (fs::exists(fs::symlink_status(link, ec))) continue;
    fs::create_directory_symlink(tree / name, link, ec);
    if (ec) {
      *error = "cannot link " + link.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// A hard link keeps a program beside its files; a copy where links cannot cross.
bool PlaceProgram(const fs::path& program, const fs::path& dir, std::string* error) {
  std::error_code ec;
  const fs::path placed = dir / program.filename();
  // The old entry goes first, because a hard link can't be made over an existing name. An error
  // here is not reported by itself; ec ends up with the result of the last step, the link or the
  // copy.
  fs::remove(placed, ec);
  fs::create_hard_link(program, placed, ec);
  if (ec) fs::copy_file(program, placed, fs::copy_options::overwrite_existing, ec);
  if (ec) *error = "cannot place " + program.filename().string() + " in " + dir.string() + ": " + ec.message();
  return !ec;
}

// [SYSTEM] ExePath set to `path`, the file's other lines kept (the client keeps its machine id there).
void SetLobbyPath(const fs::path& zemu, const std::string& path) {
  std::ifstream in(zemu, std::ios::binary);
  // An old "[SYSTEM]", "ExePath=/a", "Id=7" becomes "[SYSTEM]", "ExePath=/b", "Id=7" for the path
  // /b. A file that doesn't exist reads as empty and ends up with just the section and the path.
  std::string text, line;
  bool set = false;
  while (std::getline(in, line)) {
    // Stripped here since each kept line gets its CR LF back below; left in, it would double and
    // keep "[SYSTEM]" from matching.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("ExePath=", 0) == 0) continue;
    text += line + "\r\n";
    if (line == "[SYSTEM]" && !set) {
      text += "ExePath=" + path + "\r\n";
      set = true;
    }
  }
  if (!set) text += "[SYSTEM]\r\nExePath=" + path + "\r\n";
  in.close();
  std::ofstream(zemu, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

bool PlaceClient(const Options& o, std::string* error) {
  const fs::path build = fs::absolute(o.buildDir);
  const fs::path game = fs::absolute(GameDir(o));
  const fs::path lobby = fs::absolute(LobbyFolder(o));
  const fs::path tree = build / "assets";
  std::error_code ec;
  fs::create_directories(game / "system", ec);
  fs::create_directories(lobby / "temp", ec);
  if (!fs::is_directory(tree / "game" / "skins") || !fs::is_directory(tree / "lobby" / "Share")) {
    *error = "no asset tree in " + tree.string() + " (build the assets target)";
    return false;
  }
  if (!LinkTree(tree / "game", game, {"skins", "sound"}, error) || !LinkTree(tree / "lobby", lobby, {"Share"}, error) ||
      !PlaceProgram(build / "mjclient" / "mjclient", game, error) ||
      !PlaceProgram(build / "tools" / "lobby" / "lobby", lobby, error))
    return false;
  SetLobbyPath(game / "system" / "zemu.ini", (lobby / "lobby").string());
  if (!o.kelo.empty()) std::ofstream(game / "Kelo.ini", std::ios::binary) << o.kelo;
  return true;
}

// ---- Program -------------------------------------------------------------------------------------

Program::~Program() {
  // For a program that never started this all falls through: m_pid is -1, no thread is joinable
  // and no descriptor is stored.
  Terminate();
  // Wait also gives -1 for a program that a signal ended, so m_ended is asked before the kill.
  if (Wait(Clock::now() + std::chrono::seconds(10)) < 0) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pid > 0 && !m_ended) ::kill(m_pid, SIGKILL);  // it ignored the polite end
  }
  if (m_waiter.joinable()) m_waiter.join();
  // A grandchild may hold the output open: the reader is told to stop.
  if (m_stop >= 0 && ::eventfd_write(m_stop, 1) != 0) std::perror("table_run: eventfd");
  if (m_reader.joinable()) m_reader.join();
  if (m_stop >= 0) ::close(m_stop);
  if (m_in >= 0) ::close(m_in);
}

bool Program::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool withInput) {
  int out[2], in[2] = {-1, -1};
  // Close-on-exec keeps these ends out of other children; one that inherited the write end would
  // hold back the end of this output. The dup2 copies made for 0, 1 and 2 don't carry the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  if (withInput && ::pipe2(in, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  if (withInput) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  std::vector<std::string> vars = env;
  for (char** e = environ; *e; ++e) vars.emplace_back(*e);  // the earlier entry of a name wins
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  const int r = ::posix_spawn(&m_pid, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // The child has its own copies. With the parent's write end closed, the reader sees the end of
  // output when the last writer is gone.
  if (withInput) ::close(in[0]);
  if (r != 0) {
    m_pid = -1;
    ::close(out[0]);
    if (withInput) ::close(in[1]);
    return false;
  }
  m_in = in[1];
  const int fd = out[0];
  m_stop = ::eventfd(0, EFD_CLOEXEC);
  m_reader = std::thread([this, fd] {
    // Keeps an unfinished line between reads: after "ab", a newline and "cd", the line ab is
    // stored and cd waits for its own newline.
    std::string pending;
    char buf[4096];
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents & POLLIN) break;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buf, static_cast<size_t>(n));
      std::lock_guard<std::mutex> lock(m_mutex);
      for (size_t nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
        m_lines.push_back(pending.substr(0, nl));
        if (m_echo) std::printf("%s\n", m_lines.back().c_str());
        pending.erase(0, nl + 1);
      }
      if (m_echo) std::fflush(stdout);
      m_changed.notify_all();
    }
    ::close(fd);
    std::lock_guard<std::mutex> lock(m_mutex);
    // A last line without a newline still counts. It is stored under the same lock that sets
    // m_outputEnded, so a waiter told of the end can find it.
    if (!pending.empty()) m_lines.push_back(pending);
    m_outputEnded = true;
    m_changed.notify_all();
  });
  const pid_t pid = m_pid;
  m_waiter = std::thread([this, pid] {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_ended = true;
    m_changed.notify_all();
  });
  return true;
}

bool Program::WaitForLine(const std::string& prefix, Clock::time_point until, size_t* from, std::string* line) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The scan starts with lines already stored, so one printed before the call is found too. *from
  // changes just on a match, and a caller that wants the next match passes that index plus one.
  size_t next = from ? *from : 0;
  for (;;) {
    for (; next < m_lines.size(); ++next) {
      if (m_lines[next].rfind(prefix, 0) != 0) continue;
      if (from) *from = next;
      if (line) *line = m_lines[next];
      return true;
    }
    if (m_outputEnded) return false;
    // A deadline already past makes this a look at the stored lines, which callers use by passing
    // Clock::now(). Lines that came in just as the time ran out are scanned once more.
    if (m_changed.wait_until(lock, until) == std::cv_status::timeout && next >= m_lines.size()) return false;
  }
}

int Program::Wait(Clock::time_point until) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_pid < 0) return -1;
  // The condition is tested before the clock, so an ended program gives its status even when until
  // is past. As -1 has several meanings, Ended() tells a running program from a killed one.
  return m_changed.wait_until(lock, until, [this] { return m_ended; }) ? m_status : -1;
}

bool Program::Ended() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pid < 0 || m_ended;
}

void Program::Say(const std::string& line) {
  const std::string text = line + "\n";
  if (m_in >= 0 && ::write(m_in, text.data(), text.size()) < 0) std::perror("table_run: write");
}

void Program::Terminate() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pid > 0 && !m_ended) ::kill(m_pid, SIGTERM);  // not yet reaped: the id is still its own
}

std::vector<std::string> Program::Lines() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lines;
}

// ---- VirtualDisplay ------------------------------------------------------------------------------

bool VirtualDisplay::Start(int width, int height, std::string* error) {
  const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
  // -displayfd: Xvfb takes the first free number and writes it once it listens.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  if (!m_server.Start({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {},
                      false)) {
    *error = "cannot start /usr/bin/Xvfb";
    return false;
  }
  // from comes back as the index of the line found and the loop's step moves past it. Standard
  // error shares the pipe, so lines that aren't all digits are skipped; "99" makes the name ":99".
  for (size_t from = 0; m_name.empty(); ++from) {
    std::string line;
    if (!m_server.WaitForLine("", until, &from, &line)) {
      *error = "Xvfb named no display";
      for (const std::string& l : m_server.Lines()) *error += "\n" + l;
      return false;
    }
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) m_name = ":" + line;
  }
  std::error_code ec;
  if (fs::exists("/usr/bin/openbox", ec))
    m_managed = m_manager.Start({"/usr/bin/openbox", "--sm-disable"}, {"DISPLAY=" + m_name}, false);
  return true;
}

// ---- Run -----------------------------------------------------------------------------------------

Run::~Run() {
  // StopClient works from the lobby's lines. The three signals go out before the members'
  // destructors wait, so the programs can end side by side.
  StopClient();
  m_lobby.Terminate();
  m_advert.Terminate();
  m_server.Terminate();
}

std::string Run::ProgramDir() const { return fs::absolute(GameDir(m_options)).string(); }

std::string Run::LobbyDir() const { return fs::absolute(LobbyFolder(m_options)).string(); }

bool Run::Start(const Options& o, std::string* error) {
  m_options = o;
  if (!PlaceClient(o, error)) return false;
  const fs::path build = fs::absolute(o.buildDir);
  const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
  std::vector<std::string> server = {(build / "tools" / "game_server" / "game_server").string(), "--table",
                                     o.tableFile, "--hands", std::to_string(o.hands)};
  if (o.quick) server.push_back("--quick");
  if (o.autoStart) server.push_back("--auto-start");
  server.insert(server.end(), o.serverArgs.begin(), o.serverArgs.end());
  std::string listen;
  if (!m_server.Start(server, {}, false) || !m_server.WaitForLine("listen 127.0.0.1:", until, nullptr, &listen)) {
    *error = "the game server did not start";
    for (const std::string& l : m_server.Lines()) *error += "\n" + l;
    return false;
  }
  m_port = std::atoi(listen.c_str() + std::string("listen 127.0.0.1:").size());

  // This address stays when no advert folder is given or its server doesn't come up; neither fails
  // the run.
  std::string advert = "127.0.0.1:80";
  std::string serving;
  if (!o.advertDir.empty() &&
      m_advert.Start({"/usr/bin/env", "python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                      o.advertDir, "0"},
                     {}, false) &&
      m_advert.WaitForLine("Serving HTTP on 127.0.0.1 port ", until, nullptr, &serving))
    advert = "127.0.0.1:" + std::to_string(std::atoi(serving.c_str() + std::string("Serving HTTP on 127.0.0.1 port ").size()));

  std::error_code ec;
  // Logs of earlier runs go before the client starts, or ClientLog would join them to this run's.
  for (const auto& entry : fs::directory_iterator(GameDir(o), ec))
    if (entry.path().filename().string().rfind("Game", 0) == 0 && entry.path().extension() == ".log")
      fs::remove(entry.path(), ec);
  std::vector<std::string> env = o.env;
  // These entries go ahead of the inherited environment in Program::Start and so win over a
  // DISPLAY set there. Headless comes before a named display; with neither, nothing is added.
  if (o.headless) {
    env.push_back("MJ_DISPLAY=headless");
  } else if (!o.display.empty()) {
    env.push_back("DISPLAY=" + o.display);
    env.push_back("MJ_DISPLAY=sdl");
  }
  m_lobby.m_echo = o.echo;
  // route runs once the server has named its port, so a relay can be joined to it: for a server on
  // 40001 it may return 40002, and the lobby is given that for the client. Zero or less means
  // failure.
  const int clientPort = o.route ? o.route(m_port) : m_port;
  if (clientPort <= 0) {
    *error = "no route to the game server";
    return false;
  }
  if (!m_lobby.Start({LobbyDir() + "/lobby", "--client", ProgramDir() + "/mjclient",
                      "--port", std::to_string(clientPort), "--advert", advert, "--table-file", o.tableFile, "--seconds",
                      std::to_string(o.seconds)},
                     env, true)) {
    *error = "the lobby did not start";
    return false;
  }
  return true;
}

pid_t Run::ClientPid(Clock::time_point until) {
  std::string line;
  if (!m_lobby.WaitForLine("client pid=", until, nullptr, &line)) return -1;
  return static_cast<pid_t>(std::atoi(line.c_str() + std::string("client pid=").size()));
}

// A client the lobby neither saw end nor stopped would hold the lobby's output open.
void Run::StopClient() {
  const Clock::time_point now = Clock::now();
  // Either line means the lobby has dealt with the client, whose id may since belong to another
  // process.
  if (m_lobby.WaitForLine("client ended", now) || m_lobby.WaitForLine("stopping the client", now)) return;
  const pid_t client = ClientPid(now);
  if (client > 0) ::kill(client, SIGKILL);
}

Outcome Run::Finish(Clock::duration grace, Clock::time_point until) {
  Outcome out;
  if (m_options.hands > 0) {
    // The hands wait for the client at the table: a client that ended before
    // them (its lobby with it) leaves a server that is stopped then.
    while (!m_server.Ended() && !m_lobby.Ended() && Clock::now() < until)
      m_server.Wait(std::min(until, Clock::now() + std::chrono::milliseconds(200)));
    if (!m_server.Ended()) m_server.Terminate();
    out.server = m_server.Wait(until);
    // Wait gives -1 for a lobby ended by a signal as well, so quit is sent just to one that still
    // runs.
    if (m_lobby.Wait(std::min(until, Clock::now() + grace)) < 0 && !m_lobby.Ended()) m_lobby.Say("quit");
    out.lobby = m_lobby.Wait(until);
  } else {
    // Without a hand count the server would wait for the client's return: it is
    // stopped once the lobby has ended.
    out.lobby = m_lobby.Wait(until);
    m_server.Terminate();
    out.server = m_server.Wait(until);
  }
  std::string ended;
  // "client ended status=3" gives 3; without such a line client stays -1.
  if (m_lobby.WaitForLine("client ended status=", Clock::now(), nullptr, &ended))
    out.client = std::atoi(ended.c_str() + std::string("client ended status=").size());
  StopClient();
  m_lobby.Terminate();
  m_server.Terminate();
  m_advert.Terminate();
  m_advert.Wait(until);
  return out;
}

std::string ClientLog(const std::string& programDir) {
  std::vector<fs::path> logs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(programDir, ec))
    if (entry.path().filename().string().rfind("Game", 0) == 0 && entry.path().extension() == ".log")
      logs.push_back(entry.path());
  // Directory order is unspecified, so the names decide the order of joining; Game10.log sorts
  // before Game2.log. A folder that can't be opened gives an empty text.
  std::sort(logs.begin(), logs.end());
  std::string all;
  for (const fs::path& p : logs) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

}  // namespace table_run
