/*
 * Runs the servers the proxy tests talk to: threads inside the test process for the echo server
 * and the scripted proxy, child processes for the real proxies. The threads wait in short slices
 * and look at a stop flag between them, so a destructor can set the flag, join and only then close
 * the listener. A real server gets a fresh folder and a free port, is started with both filled
 * into its arguments and configuration, and counts as running once a connection to the port
 * succeeds. Stopping it ends the process and then deletes the folder, so its logs must be read
 * before that.
 */
#include "servers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <linux/sockios.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/platform/winsock/peer.h"

// POSIX leaves this declaration to the program; it is passed on so that a server inherits the
// environment of the tests.
extern char** environ;

namespace proxytest {
namespace {

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The probe is a real connection, closed at once, so a server sees at least one client that sends
// nothing before the test's own.
bool Accepts(uint16_t port) {
  int fd = peer::Connect(port);
  if (fd < 0) return false;
  peer::Close(fd);
  return true;
}

// The path of a program on PATH or in the system folders; empty when absent.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  // The system folders come after PATH because daemons often live in an sbin folder that an
  // ordinary user's PATH leaves out.
  std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin:/usr/local/sbin:/usr/local/bin";
  std::istringstream in(dirs);
  for (std::string dir; std::getline(in, dir, ':');) {
    // An unset PATH puts a colon first and so yields an empty entry; it is skipped and not taken
    // as the current folder.
    if (dir.empty()) continue;
    std::string full = dir + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
  }
  return "";
}

// The descriptor of this process at the other end of connection `fd`: the
// client under test, which runs in the test's own process; -1 when none is.
int LocalPeerOf(int fd) {
  sockaddr_in far{};
  socklen_t farLength = sizeof far;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&far), &farLength) != 0) return -1;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (dirent* e = readdir(dir)) {
    const int other = std::atoi(e->d_name);
    // The folder also lists "." and "..", which atoi turns into 0, so the digit check keeps them
    // from being taken for descriptor 0.
    if (e->d_name[0] < '0' || e->d_name[0] > '9' || other == fd) continue;
    sockaddr_in near{};
    socklen_t nearLength = sizeof near;
    if (getsockname(other, reinterpret_cast<sockaddr*>(&near), &nearLength) == 0 && nearLength == sizeof near &&
        near.sin_family == AF_INET && near.sin_port == far.sin_port && near.sin_addr.s_addr == far.sin_addr.s_addr) {
      found = other;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Returns once the client has taken every byte sent on `fd` so far: its end
// acknowledged them and holds none unread (or after 10 s, or when either end
// has gone), so the next piece reaches it in a read of its own.
void AwaitTaken(int fd, int client) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (client >= 0 && std::chrono::steady_clock::now() < until) {
    int unacknowledged = 0, unread = 0;
    // The order matters. Once nothing is unacknowledged, all bytes have reached the client's
    // receive queue, so a zero from FIONREAD then means they were read. Asked the other way round,
    // bytes could arrive between the two calls and be missed.
    if (ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || ioctl(client, FIONREAD, &unread) != 0) return;
    if (unacknowledged == 0 && unread == 0) return;
    std::this_thread::yield();
  }
}

}  // namespace

// Binding finds the port and closing releases it again, so another process can take it before the
// caller does; ServerProcess::Start retries for that reason.
uint16_t FreePort() {
  uint16_t port = 0;
  int fd = peer::BindRefusing(&port);
  peer::Close(fd);
  return port;
}

std::string CurrentUserName() {
  passwd* pw = getpwuid(geteuid());
  // A user id without a password entry, as in some containers, falls back to "root".
  return pw ? pw->pw_name : "root";
}

// ---- echo ------------------------------------------------------------------------

EchoServer::EchoServer() {
  // Listening starts before the thread does, so port() is valid and clients can connect as soon as
  // the constructor returns.
  listener_ = peer::Listen(&port_);
  thread_ = std::thread([this] {
    std::vector<std::thread> sessions;
    while (!stop_) {
      int fd = peer::Accept(listener_, 100);
      if (fd < 0) continue;
      // The descriptor is captured by value because each pass of the accept loop has its own.
      sessions.emplace_back([this, fd] {
        char buf[4096];
        while (!stop_) {
          pollfd p{fd, POLLIN, 0};
          if (poll(&p, 1, 100) != 1) continue;
          ssize_t n = recv(fd, buf, sizeof buf, 0);
          if (n <= 0 || !peer::SendAll(fd, buf, static_cast<size_t>(n))) break;
        }
        peer::Close(fd);
      });
    }
    // The sessions read stop_ through this object, so they must all end before the accept thread
    // does and the destructor goes on.
    for (auto& t : sessions) t.join();
  });
}

EchoServer::~EchoServer() {
  stop_ = true;
  thread_.join();
  peer::Close(listener_);
}

// ---- fake proxy ------------------------------------------------------------------------

FakeProxy::FakeProxy(std::vector<Step> script) : script_(std::move(script)) {
  listener_ = peer::Listen(&port_);
  thread_ = std::thread([this] { Run(); });
}

FakeProxy::~FakeProxy() {
  stop_ = true;
  thread_.join();
  peer::Close(listener_);
}

// Plays the script on the first connection and then echoes like EchoServer. received_ is written
// only here, and only before scriptDone_ is set.
void FakeProxy::Run() {
  int fd = -1;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fd < 0 && !stop_ && std::chrono::steady_clock::now() < give_up) fd = peer::Accept(listener_, 100);
  if (fd < 0) {
    // Set even when no client came, so that Received() returns an empty text instead of waiting
    // out its limit.
    scriptDone_ = true;
    return;
  }
  bool open = true;
  const int client = LocalPeerOf(fd);
  for (const Step& step : script_) {
    // A step with expect 0 reads nothing and sends straight away.
    if (step.expect) {
      std::string got = peer::Read(fd, step.expect, 3000);
      received_ += got;
      // Too few bytes end the script, but what did arrive is already in received_ for the test to
      // look at.
      if (got.size() < step.expect) break;
    }
    for (size_t i = 0; i < step.chunks.size(); ++i) {
      // Waiting only between chunks splits one answer over several reads: with "ab" and "c", the
      // "c" leaves once the client has taken "ab".
      if (i) AwaitTaken(fd, client);
      peer::SendText(fd, step.chunks[i]);
    }
    if (step.close) {
      peer::Close(fd);
      // Keeps the descriptor from being closed a second time below, when its number may already
      // belong to another socket of this process.
      open = false;
      break;
    }
  }
  // This atomic store comes after the last write to received_, so a thread that sees it true can
  // read the string without a lock.
  scriptDone_ = true;
  char buf[4096];
  while (open && !stop_) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) != 1) continue;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0 || !peer::SendAll(fd, buf, static_cast<size_t>(n))) break;
  }
  if (open) peer::Close(fd);
}

std::string FakeProxy::Received() {
  // The script's own reads give up after 3 s and its accept after 10 s.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!scriptDone_ && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  if (!scriptDone_) return "(the scripted proxy is still running after 60 s)";
  return received_;
}

// ---- server processes ---------------------------------------------------------------

ServerProcess::~ServerProcess() { Stop(); }

bool ServerProcess::Start(const std::vector<std::string>& argv, const std::string& configName,
                          const std::string& config) {
  // The free port may be taken by a parallel test before the server binds it.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (StartOnce(argv, configName, config)) return true;
    // Another port does not help when the program is missing. The check relies on the wording of
    // the message set in StartOnce, so the two must change together.
    if (error_.find("not installed") != std::string::npos) return false;
    // Removes the folder of the failed attempt, since the next one overwrites dir_ with a new one.
    Stop();
  }
  return false;
}

bool ServerProcess::StartOnce(const std::vector<std::string>& argvIn, const std::string& configName,
                              const std::string& config) {
  std::vector<std::string> argv = argvIn;
  argv[0] = FindProgram(argv[0]);
  if (argv[0].empty()) {
    error_ = argvIn[0] + " is not installed";
    return false;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mj-proxy-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer with a
  // closing NUL.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    error_ = "no temporary folder";
    return false;
  }
  dir_ = buf.data();
  port_ = FreePort();
  const std::string port = std::to_string(port_);
  if (!configName.empty()) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the server starts.
    std::ofstream(dir_ + "/" + configName) << ReplaceAll(ReplaceAll(config, "{dir}", dir_), "{port}", port);
  }
  std::vector<std::string> args;
  for (const auto& a : argv) args.push_back(ReplaceAll(ReplaceAll(a, "{dir}", dir_), "{port}", port));
  std::vector<char*> cargs;
  // These pointers lead into the strings of args, which is complete by now and must stay unchanged
  // until posix_spawn returns.
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = dir_ + "/output.log";
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the opening of descriptor 1, so that errors go to the same file. Its name ends in
  // .log, which is how Log() finds it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int rc = posix_spawn(&pid_, cargs[0], &actions, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    error_ = "cannot start " + args[0];
    return false;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (Accepts(port_)) return true;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has collected the process, so its id may be reused; -1 keeps Stop() from
      // signalling it.
      pid_ = -1;
      error_ = args[0] + " ended at start:\n" + Log();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The log is copied into the message before Stop() deletes the folder.
  error_ = args[0] + " never listened:\n" + Log();
  Stop();
  return false;
}

// Asks the process to end, forces it after 5 seconds, then removes the folder. Resetting pid_ and
// dir_ makes a further call do nothing, so the destructor can follow an explicit Stop().
void ServerProcess::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        // SIGKILL cannot be ignored, so this wait may block; it also collects the process, which
        // would otherwise remain as a zombie.
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }
  if (!dir_.empty()) {
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        // rmdir removes only an empty folder, so the files go first.
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) unlink((dir_ + "/" + e->d_name).c_str());
      }
      closedir(d);
    }
    rmdir(dir_.c_str());
    dir_.clear();
  }
}

std::string ServerProcess::Log() const {
  std::ostringstream all;
  if (DIR* d = opendir(dir_.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // Takes names with at least one character before ".log", so the server's own log and
      // output.log are both included.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0)
        all << "--- " << name << "\n" << std::ifstream(dir_ + "/" + name).rdbuf();
    }
    closedir(d);
  }
  return all.str();
}

bool StartDante(ServerProcess& server, bool bind) {
  const std::string user = CurrentUserName();
  // Both user entries name whoever runs the tests, so no privileges are needed.
  std::string config =
      "logoutput: {dir}/danted.log\n"
      "internal: 127.0.0.1 port = {port}\n"
      "external: 127.0.0.1\n"
      "clientmethod: none\n"
      "socksmethod: none\n"
      "user.privileged: " + user + "\n"
      "user.unprivileged: " + user + "\n"
      "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n";
  // BIND needs a second rule: bindreply covers the connection coming in from the peer, whose
  // address may be any.
  config += bind ? "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect bind }\n"
                   "socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 command: bindreply }\n"
                 : "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect }\n";
  // The name after -f must match the configuration name passed along. Without -D dante stays in
  // the foreground, so the process started is the one Stop() ends.
  return server.Start({"danted", "-f", "{dir}/danted.conf", "-p", "{dir}/danted.pid", "-N", "1"}, "danted.conf", config);
}

bool StartTinyproxy(ServerProcess& server, const std::vector<std::string>& basicAuth) {
  std::string config =
      "Port {port}\n"
      "Listen 127.0.0.1\n"
      "Timeout 30\n"
      "LogFile \"{dir}/tinyproxy.log\"\n"
      "LogLevel Info\n"
      "PidFile \"{dir}/tinyproxy.pid\"\n"
      "MaxClients 20\n";
  for (const std::string& pair : basicAuth) config += "BasicAuth " + pair + "\n";
  // The -d option keeps tinyproxy in the foreground, so that the process id stays the server's
  // own.
  return server.Start({"tinyproxy", "-d", "-c", "{dir}/tinyproxy.conf"}, "tinyproxy.conf", config);
}

}  // namespace proxytest
