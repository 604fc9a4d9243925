// The client side of the proxy tests: a proxy socket that records what the
// negotiation reports and collects what arrives once the tunnel stands.
#pragma once

#include <string>

#include "net/proxy_socket.h"
#include "platform/user/user.h"
#include "tests/platform/winsock/pump.h"

namespace proxytest {

using testpump::PumpUntil;

class Recorder : public CProxyConnectSocket {
 public:
  int failedOp = -1;
  bool listenFinished = false;
  ULONG listenAddress = 0;
  int listenPort = 0;
  bool accepted = false;
  int sends = 0;
  std::string received;
  // Ends a running ConnectWithTimeout at once when the negotiation fails.
  bool quitOnFailure = true;

  void OnProxyOperationFailed(int op) override {
    failedOp = op;
    if (quitOnFailure) PostQuitMessage(0);
  }
  void OnListenFinished(ULONG address, int port) override {
    listenFinished = true;
    listenAddress = address;
    listenPort = port;
  }
  void OnAccept(int) override { accepted = true; }
  void OnSend(int e) override {
    ++sends;
    CProxyConnectSocket::OnSend(e);
  }
  void OnReceive(int e) override {
    CProxyConnectSocket::OnReceive(e);
    if (GetProxyOperation() != PROXYOP_NONE || m_hSocket == INVALID_SOCKET) return;
    char buf[4096];
    int n = Receive(buf, sizeof buf);
    if (n > 0) received.append(buf, static_cast<size_t>(n));
  }
};

// A plain socket that collects what arrives.
class Collector : public CAsyncSocket {
 public:
  std::string received;
  void OnReceive(int) override {
    char buf[4096];
    int n = Receive(buf, sizeof buf);
    if (n > 0) received.append(buf, static_cast<size_t>(n));
  }
};

// Sends `text` and waits until it came back.
template <class S>
bool EchoesBack(S& socket, const std::string& text, int ms = 5000) {
  socket.received.clear();
  if (socket.Send(text.data(), static_cast<int>(text.size())) != static_cast<int>(text.size())) return false;
  PumpUntil([&] { return socket.received.size() >= text.size(); }, ms);
  return socket.received == text;
}

}  // namespace proxytest
