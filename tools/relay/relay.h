// A TCP relay on loopback between a client and a server: it passes the bytes
// both ways, and on cue holds every byte (a network gone silent: a dropped
// Wi-Fi, a dead NAT entry, a hung server), passes them on again, or ends the
// client's connection with a close (FIN) or a reset (RST). Plain POSIX
// sockets and one thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tcp_relay {

class Relay {
 public:
  Relay() = default;
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Listens on 127.0.0.1 at a free port; every client that connects is
  // joined to a new connection to 127.0.0.1:upstreamPort.
  bool Start(uint16_t upstreamPort);
  uint16_t Port() const { return m_port; }
  void Stop();

  // From now on nothing passes either way and nothing is closed: what comes
  // is kept, and counted.
  void GoSilent();
  // What was kept goes on, in order, and bytes pass again.
  void Resume();
  // Ends every client connection with a FIN, or with a RST, and its server
  // side with it.
  void CloseClients();
  void ResetClients();

  // Bytes the clients sent since the last GoSilent, kept.
  size_t HeldFromClients();

 private:
  struct Pair {
    int client = -1;
    int server = -1;
    std::string toServer, toClient;  // read, not yet written
    bool clientEnded = false, serverEnded = false;
  };
  enum class Cue { None, Close, Reset };

  void Run();
  void Wake();
  void Accept();
  bool Pump(Pair& p);  // false: the pair is over
  void EndPair(Pair& p, bool reset);

  std::mutex m_lock;
  bool m_silent = false;
  bool m_stop = false;
  Cue m_cue = Cue::None;
  size_t m_heldFromClients = 0;

  int m_listener = -1;
  int m_wake = -1;  // eventfd
  uint16_t m_port = 0;
  uint16_t m_upstream = 0;
  std::vector<Pair> m_pairs;  // the relay thread's own
  std::thread m_thread;
};

}  // namespace tcp_relay
