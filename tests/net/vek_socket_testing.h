// The owner's side of a CVekSocket in tests: taking what the socket posts to
// the owning thread, freeing it as a receiver must, and one request with its
// reply. Body is std::string or std::vector<uint8_t>, whichever a test reads
// more easily.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "net/vek_socket.h"
#include "platform/kernel/thread.h"
#include "tests/platform/winsock/pump.h"

namespace vektest {

template <class Body>
struct Delivery {
  HWND hwnd = nullptr;
  VekEnvelope envelope{};
  int id = 0;
  int bodyLength = -1;
  bool nullBody = false;
  Body body;
};

// Takes the next WM_VEK_MESSAGE of this thread and frees both blocks.
template <class Body>
bool NextDelivered(Delivery<Body>* d, int timeoutMs = 3000) {
  MSG m;
  if (!testpump::TakeMessage(&m, WM_VEK_MESSAGE, WM_VEK_MESSAGE, timeoutMs)) return false;
  auto* envelope = reinterpret_cast<VekEnvelope*>(m.wParam);
  auto* message = reinterpret_cast<VekMessage*>(m.lParam);
  d->hwnd = m.hwnd;
  d->envelope = *envelope;
  d->id = message->header.nId;
  d->bodyLength = message->nBodyLength;
  d->nullBody = message->pBody == nullptr;
  d->body.assign(message->pBody, message->pBody + message->nBodyLength);
  VekFreeMessageBody(message);
  delete message;
  delete envelope;
  return true;
}

// Frees whatever deliveries are still queued for this thread.
inline void DropDeliveries() {
  Delivery<std::string> d;
  while (NextDelivered(&d, 0)) {
  }
}

template <class Body>
struct Exchange {
  BOOL ok = FALSE;
  int timedOut = -1;
  int id = 0;
  Body body;
  bool nullBody = false;
  long long ms = 0;
};

// One SendRequest on the socket's own connection; `wait` asks for the reply.
template <class Body>
Exchange<Body> Request(CVekSocket& s, int id, Body body, bool wait, DWORD timeoutMs) {
  using Clock = std::chrono::steady_clock;
  VekEnvelope envelope{static_cast<int32_t>(s.GetSocket()), 0, wait ? 1 : 0, 0, {0, 0}};
  VekMessage request{};
  request.header.nId = id;
  request.nBodyLength = static_cast<int32_t>(body.size());
  request.pBody = body.empty() ? nullptr : reinterpret_cast<BYTE*>(body.data());
  VekMessage reply{};
  Exchange<Body> e;
  const auto start = Clock::now();
  e.ok = s.SendRequest(&envelope, &request, &reply, &e.timedOut, timeoutMs, 0, 0, 1);
  e.ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  e.id = reply.header.nId;
  e.nullBody = reply.pBody == nullptr;
  if (reply.pBody) e.body.assign(reply.pBody, reply.pBody + reply.nBodyLength);
  VekFreeMessageBody(&reply);
  return e;
}

// Registers the socket's window class for the suite and gives the test's
// thread the queue the socket delivers to.
template <class Base = ::testing::Test>
class OwnerTest : public Base {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(CVekSocket::RegisterWindowClass()); }
  static void TearDownTestSuite() { CVekSocket::UnregisterWindowClass(); }

  void SetUp() override {
    Base::SetUp();
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // the owner's queue
    owner_ = GetCurrentThreadId();
  }

  DWORD owner_ = 0;
};

}  // namespace vektest
