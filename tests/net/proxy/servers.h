// The far side of the proxy tests, on plain POSIX sockets and processes: an
// echo server, a scripted fake proxy, and real proxy servers started from
// generated configurations on free loopback ports. No Windows names here.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace proxytest {

// A port on 127.0.0.1 that was free a moment ago.
uint16_t FreePort();

// Echoes every connection's bytes back until stopped.
class EchoServer {
 public:
  EchoServer();
  ~EchoServer();
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One exchange of a scripted proxy: read exactly `expect` bytes, then send
// the chunks (each once the client has read the one before), then hang up when `close`.
struct Step {
  size_t expect = 0;
  std::vector<std::string> chunks;
  bool close = false;
};

// Takes one connection and plays the script; after it, echoes what comes
// until the client or the destructor ends the connection.
class FakeProxy {
 public:
  explicit FakeProxy(std::vector<Step> script);
  ~FakeProxy();
  uint16_t port() const { return port_; }
  // Everything the client sent during the script; waits for the script's end.
  std::string Received();

 private:
  void Run();

  int listener_ = -1;
  uint16_t port_ = 0;
  std::vector<Step> script_;
  std::string received_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> scriptDone_{false};
  std::thread thread_;
};

// A real server process: its configuration and log live in a fresh
// temporary folder; the constructor waits until the port accepts.
class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess();
  // argv[0] is the program's path; "{dir}" in arguments and in `config`
  // becomes the temporary folder, "{port}" the chosen port. FALSE with a
  // reason in error() when it cannot be started or never listens.
  bool Start(const std::vector<std::string>& argv, const std::string& configName, const std::string& config);
  void Stop();
  uint16_t port() const { return port_; }
  const std::string& error() const { return error_; }
  std::string Log() const;

 private:
  bool StartOnce(const std::vector<std::string>& argv, const std::string& configName, const std::string& config);

  pid_t pid_ = -1;
  uint16_t port_ = 0;
  std::string dir_;
  std::string error_;
};

// The name of the user the tests run as.
std::string CurrentUserName();

// dante as a SOCKS proxy for loopback clients, without authentication; with `bind`, BIND too.
bool StartDante(ServerProcess& server, bool bind);

// tinyproxy as an HTTP CONNECT proxy on loopback with Basic authentication for each user and password
// pair of `basicAuth` ("user password" lines).
bool StartTinyproxy(ServerProcess& server, const std::vector<std::string>& basicAuth);

}  // namespace proxytest
