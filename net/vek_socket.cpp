#include "net/vek_socket.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "net/vek_sockutil.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/kernel/thread.h"

namespace {

volatile LONG g_nConnectionCounter = 0;

constexpr DWORD kWriteWaitMs = 1000;
constexpr DWORD kThreadPollMs = 100;
constexpr int kThreadPostTries = 51;
// One notice reads at most this much; the socket layer notifies again for
// what is left, so a peer that never stops cannot hold the worker.
constexpr DWORD kReadChunk = 64 * 1024;
constexpr DWORD kReadBudget = 1024 * 1024;

using Clock = std::chrono::steady_clock;

LRESULT CALLBACK VekSocketWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void FreeDelivered(VekEnvelope* envelope, VekMessage* message) {
  delete envelope;
  if (message) {
    VekFreeMessageBody(message);
    delete message;
  }
}

Clock::time_point DeadlineAfter(DWORD ms) {
  if (ms == INFINITE) return Clock::time_point::max();
  return Clock::now() + std::chrono::milliseconds(ms);
}

int32_t ReadInt(const BYTE* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

int VekNextConnectionId() { return InterlockedIncrement(&g_nConnectionCounter); }

CVekSocket::CVekSocket(const BYTE* key, int keyBits, int cipherFlags, int compressFlags, int crcFlag)
    : m_pKey(key), m_nKeyBits(keyBits), m_nCipherFlags(cipherFlags), m_nCompressFlags(compressFlags),
      m_nCrcFlag(crcFlag) {
  InitializeCriticalSection(&m_requestLock);
}

CVekSocket::~CVekSocket() {
  // An owner that forgot Close must not leave the worker on freed members.
  CVekSocket::Close();
  DeleteCriticalSection(&m_requestLock);
}

BOOL CVekSocket::RegisterWindowClass() {
  WNDCLASSA wc{};
  wc.style = 0;
  wc.lpfnWndProc = VekSocketWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = VEK_SOCKET_WINDOW_CLASS;
  return RegisterClassA(&wc) != 0;
}

BOOL CVekSocket::UnregisterWindowClass() { return UnregisterClassA(VEK_SOCKET_WINDOW_CLASS, GetModuleHandleA(nullptr)); }

// ---- opening and closing ---------------------------------------------------------

BOOL CVekSocket::Open(const char* host, int port, int connectSeconds, HWND ownerWindow, DWORD ownerThread,
                      int handshakeMode, const void* greeting, int greetingLength, DWORD handshakeMs) {
  Close();
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return FALSE;
  m_socket = s;
  SetConnectionId(VekNextConnectionId());
  m_hOwnerWindow = ownerWindow;
  m_dwOwnerThread = ownerThread;
  m_nHandshakeMode = handshakeMode;
  if (!CreateEvents()) return FALSE;
  if (!ConnectSocket(host, port, connectSeconds)) {
    Close();
    return FALSE;
  }
  return Launch(greeting, greetingLength, handshakeMs);
}

BOOL CVekSocket::Attach(SOCKET s, HWND ownerWindow, DWORD ownerThread, int handshakeMode, const void* greeting,
                        int greetingLength, DWORD handshakeMs) {
  Close();
  if (s == INVALID_SOCKET || s == 0) return FALSE;
  m_socket = s;
  SetConnectionId(VekNextConnectionId());
  m_hOwnerWindow = ownerWindow;
  m_dwOwnerThread = ownerThread;
  m_nHandshakeMode = handshakeMode;
  if (!CreateEvents()) return FALSE;
  return Launch(greeting, greetingLength, handshakeMs);
}

BOOL CVekSocket::CreateEvents() {
  m_hQuitEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_hWriteEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Attach waits for the worker as Open does, so a worker that cannot listen
  // fails the call instead of leaving a deaf connection.
  m_hReadyEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (m_hQuitEvent && m_hWriteEvent && m_hReadyEvent) return TRUE;
  Close();
  return FALSE;
}

// The greeting, the worker and, in handshake mode, the server's first bytes.
BOOL CVekSocket::Launch(const void* greeting, int greetingLength, DWORD handshakeMs) {
  const int handshakeMode = m_nHandshakeMode;
  if (!handshakeMode) {
    if (greetingLength < 0 || (!greeting && greetingLength > 0) ||
        !SendRaw(greeting, static_cast<DWORD>(greetingLength))) {
      Close();
      return FALSE;
    }
  }
  m_bHandshakePending = handshakeMode != 0;
  unsigned threadId = 0;
  const uintptr_t thread = _beginthreadex(nullptr, 0, &CVekSocket::ThreadEntry, this, 0, &threadId);
  if (!thread) {
    Close();
    return FALSE;
  }
  m_hThread = reinterpret_cast<HANDLE>(thread);
  m_dwThreadId = threadId;
  if (!WaitThreadReady(threadId)) {
    Close();
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(m_usersLock);
    m_bUsable = true;
  }
  if (!handshakeMode) return TRUE;
  return WaitResponse(handshakeMs);
}

unsigned CVekSocket::ThreadEntry(void* self) { return static_cast<CVekSocket*>(self)->ThreadMain(); }

BOOL CVekSocket::WaitThreadReady(DWORD threadId) {
  // The worker's queue exists only once it has started; post until it takes
  // the message, then wait for the worker to say it listens.
  const HANDLE stop[2] = {m_hQuitEvent, m_hThread};
  const DWORD nStop = m_hThread ? 2 : 1;
  for (int tries = 1;; ++tries) {
    if (PostThreadMessageA(threadId, WM_VEK_THREAD_READY, 0, 0)) break;
    if (tries >= kThreadPostTries) return FALSE;
    // Quit, or a worker that ended without a queue.
    if (WaitForMultipleObjects(nStop, stop, FALSE, kThreadPollMs) != WAIT_TIMEOUT) return FALSE;
  }
  if (!m_hReadyEvent) return TRUE;
  const HANDLE ready[3] = {m_hReadyEvent, m_hQuitEvent, m_hThread};
  const DWORD r = WaitForMultipleObjects(m_hThread ? 3 : 2, ready, FALSE, kThreadPollMs);
  // A slow worker is given the benefit of the doubt; one that ended is not.
  return r == WAIT_OBJECT_0 || r == WAIT_TIMEOUT;
}

void CVekSocket::Close() {
  {
    std::lock_guard<std::mutex> lock(m_usersLock);
    m_bUsable = false;
  }
  if (m_hQuitEvent) SetEvent(m_hQuitEvent);
  {
    std::lock_guard<std::mutex> lock(m_replyLock);
    m_bReplyQuit = true;
  }
  m_replyCond.notify_all();
  {
    std::lock_guard<std::mutex> lock(m_callLock);
    m_bCallsStopped = true;
  }
  m_callFree.notify_all();
  {
    // The quit event ends every wait of a caller at once.
    std::unique_lock<std::mutex> lock(m_usersLock);
    m_usersDone.wait(lock, [this] { return m_nUsers == 0; });
  }
  {
    std::lock_guard<std::mutex> lock(m_callLock);
    m_bCallsStopped = false;
  }
  if (HWND window = m_hWindow.load()) PostMessageA(window, WM_QUIT, 0, 0);
  if (m_hThread) {
    // The worker watches the quit event as well, so it ends even when the
    // post found no queue; join it before anything it uses goes.
    if (GetCurrentThreadId() != m_dwThreadId) WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_dwThreadId = 0;
  }
  const SOCKET s = m_socket.exchange(INVALID_SOCKET);
  if (s != INVALID_SOCKET) closesocket(s);
  SetConnectionId(0);
  for (HANDLE* h : {&m_hQuitEvent, &m_hWriteEvent, &m_hReadyEvent}) {
    if (*h) CloseHandle(*h);
    *h = nullptr;
  }
  ResetState();
}

void CVekSocket::ResetState() {
  {
    std::lock_guard<std::mutex> lock(m_replyLock);
    VekFreeMessageBody(&m_pendingReply);
    m_pendingReply = VekMessage{};
    m_nReplyId = 0;
    m_bResponse = false;
    m_bReplyQuit = false;
    m_nFaults = 0;
    m_bPeerGone = false;
  }
  m_reader.Reset();
  m_joiner.Reset();
  SetPendingRequest(0);
  InterlockedExchange(&m_nMessageCounter, 0);
  InterlockedExchange(&m_nPieceCounter, 0);
  m_nBytesReceived = 0;
  m_dwLastReceived = 0;
  m_nReads = 0;
  m_bHandshakePending = FALSE;
  m_bCallerReads = false;
  m_bListening = false;
  m_hOwnerWindow = nullptr;
  m_dwOwnerThread = 0;
  m_nHandshakeMode = 0;
}

BOOL CVekSocket::EnterUse() {
  std::lock_guard<std::mutex> lock(m_usersLock);
  if (!m_bUsable) return FALSE;
  ++m_nUsers;
  return TRUE;
}

void CVekSocket::LeaveUse() {
  std::lock_guard<std::mutex> lock(m_usersLock);
  if (--m_nUsers == 0) m_usersDone.notify_all();
}

BOOL CVekSocket::ConnectSocket(const char* host, int port, int seconds) {
  sockaddr_in addr;
  // A host that does not resolve must not become address 0.
  if (!VekResolveAddress(host, port, &addr)) return FALSE;
  const SOCKET s = m_socket;
  // Non-blocking, so that the time-out bounds the connect itself.
  u_long mode = 1;
  if (ioctlsocket(s, FIONBIO, &mode) != 0) return FALSE;
  if (connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) return FALSE;
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    const TIMEVAL timeout{std::max(seconds, 0), 0};
    if (select(0, nullptr, &writable, &failed, &timeout) <= 0 || !FD_ISSET(s, &writable)) return FALSE;
    int error = 0;
    int length = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 || error != 0)
      return FALSE;
  }
  mode = 0;
  return ioctlsocket(s, FIONBIO, &mode) == 0;
}

BOOL CVekSocket::BindSocket(const char* host, int port) {
  sockaddr_in addr;
  if (!VekResolveAddress(host, port, &addr)) return FALSE;
  return bind(m_socket.load(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

// ---- the worker --------------------------------------------------------------------

HWND CVekSocket::CreateNotifyWindow() {
  return CreateWindowExA(0, VEK_SOCKET_WINDOW_CLASS, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

unsigned CVekSocket::ThreadMain() {
  const HWND window = CreateNotifyWindow();
  if (!window) return 0;
  m_hWindow = window;
  if (WSAAsyncSelect(m_socket, window, WM_VEK_SOCKET_EVENT, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
    DestroyWindow(window);
    m_hWindow = nullptr;
    return 0;
  }
  m_bListening = true;
  for (bool quit = false; !quit;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &m_hQuitEvent, FALSE, INFINITE, QS_ALLINPUT);
    if (r != WAIT_OBJECT_0 + 1) break;  // quit, or a wait that failed
    MSG msg;
    while (!quit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
      } else if (msg.message == WM_VEK_THREAD_READY && !msg.hwnd) {
        SetEvent(m_hReadyEvent);
      } else if (msg.message == WM_VEK_SOCKET_EVENT && msg.hwnd == window) {
        if (!platform::IsSocketNoticeCurrent(msg.wParam, msg.lParam)) continue;
        const WORD event = WSAGETSELECTEVENT(msg.lParam);
        if (event == FD_WRITE && WSAGETSELECTERROR(msg.lParam) == 0) {
          OnWrite();
          continue;
        }
        // After whatever a reading caller is posting, so the owner gets it all in order.
        std::lock_guard<std::mutex> lock(m_readLock);
        if (WSAGETSELECTERROR(msg.lParam) != 0) {
          MarkPeerGone();
          NotifyError();
        } else if (event == FD_READ) {
          // A notice from before a caller began to read: the caller reads it now.
          if (!m_bCallerReads && !OnRead()) NotifyError();
        } else if (event == FD_CLOSE) {
          // Whatever the peer sent before it closed still counts.
          u_long left = 0;
          if (!m_bCallerReads && ioctlsocket(m_socket, FIONREAD, &left) == 0 && left > 0 && !OnRead())
            NotifyError();
          MarkPeerGone();
          NotifyClosed();
        }
      } else {
        DispatchMessageA(&msg);
      }
    }
  }
  m_bListening = false;
  DestroyWindow(window);
  m_hWindow = nullptr;
  return 0;
}

DWORD CVekSocket::Receive(CVekPacketReader& reader) {
  if (m_readChunk.empty()) m_readChunk.resize(kReadChunk);
  DWORD total = 0;
  // The socket never blocks here (it is registered): recv takes what is there,
  // with no FIONREAD before it. A short read means nothing is left; bytes that
  // come later bring a notice of their own.
  while (total < kReadBudget) {
    const int want = static_cast<int>(std::min(kReadChunk, kReadBudget - total));
    const int got = recv(m_socket, reinterpret_cast<char*>(m_readChunk.data()), want, 0);
    if (got <= 0) break;
    if (reader.Append(m_readChunk.data(), static_cast<DWORD>(got)) != static_cast<DWORD>(got)) break;
    total += static_cast<DWORD>(got);
    if (got < want) break;
  }
  return total;
}

BOOL CVekSocket::OnRead() {
  ++m_nReads;
  m_dwLastReceived = Receive(m_reader);
  // A statistic: it wraps rather than overflows.
  m_nBytesReceived = static_cast<int>(static_cast<unsigned>(m_nBytesReceived) + m_dwLastReceived);
  if (m_bHandshakePending) {
    // Only the server's first bytes are the handshake; later reads are packets.
    m_bHandshakePending = FALSE;
    if (SignalHandshake()) {
      m_reader.Reset();
      return TRUE;
    }
  }
  BOOL ok = TRUE;
  for (;;) {
    VekPacketView packet;
    const VekReadStatus status = m_reader.Next(&packet);
    if (status == VekReadStatus::NeedMore) break;
    // The reader dropped everything it held: a bad length or header leaves
    // nothing that could be framed again.
    if (status == VekReadStatus::Error) return FALSE;
    // A piece out of order costs its own message only; the packets after it
    // are still handled now rather than when the peer next sends.
    if (!OnPacket(packet)) ok = FALSE;
  }
  return ok;
}

BOOL CVekSocket::OnWrite() {
  SetEvent(m_hWriteEvent);
  return TRUE;
}

BOOL CVekSocket::CheckPacket(const BYTE* packet, int32_t L) { return VekCheckPacket(packet, L, nullptr); }

BOOL CVekSocket::OnPacket(const VekPacketView& packet) {
  const VekPacketHeader& h = packet.header;
  if ((h.nType != VEK_PACKET_MESSAGE && h.nType != VEK_PACKET_RESPONSE) || h.nMessageId <= 0 || h.nPieceIndex <= 0)
    return FALSE;
  if (h.nType == VEK_PACKET_MESSAGE) {
    switch (m_joiner.Add(packet, static_cast<int32_t>(m_socket.load()), GetConnectionId())) {
      case VekJoinStatus::Ignored:
      case VekJoinStatus::Joined:
        return TRUE;
      case VekJoinStatus::Overflow:
        return FALSE;
      case VekJoinStatus::Complete:
        DeliverMessage(m_joiner.Joined().GetData(), m_joiner.Joined().GetSize());
        m_joiner.Reset();
        return TRUE;
    }
    return TRUE;
  }
  int pending = 0;
  int pieces = 0;
  GetPendingRequest(&pending, &pieces);
  if (pending == 0) return FALSE;
  if (h.nMessageId < pending) return TRUE;  // a late reply to an earlier request
  if (h.nMessageId > pending || h.nPieceIndex > pieces + 1) {
    CancelPendingRequest(pending);
    return FALSE;
  }
  if (h.nPieceIndex <= pieces) return TRUE;  // a duplicate
  BOOL appended = FALSE;
  BOOL last = FALSE;
  CVekBuffer joined;
  EnterCriticalSection(&m_requestLock);
  // A caller may have replaced the pending request since it was read.
  if (m_nPendingRequest == pending && m_nReplyPieces == pieces) {
    appended = AppendPiece(m_replyBuffer, packet);
    if (appended) {
      ++m_nReplyPieces;
      if (h.nLastPiece) {
        // Decoded outside the lock: CompleteResponse takes the reply lock.
        joined.Swap(m_replyBuffer);
        last = TRUE;
      }
    }
  } else {
    appended = TRUE;  // not ours any more: ignored
  }
  LeaveCriticalSection(&m_requestLock);
  if (!appended) {
    CancelPendingRequest(pending);  // the reply outgrew the bound
    return FALSE;
  }
  if (last) CompleteResponse(joined.GetData(), joined.GetSize());
  return TRUE;
}

BOOL CVekSocket::AppendPiece(CVekBuffer& buffer, const VekPacketView& packet) {
  return VekAppendPiece(buffer, packet.header, packet.pData, packet.nData, static_cast<int32_t>(m_socket.load()),
                        GetConnectionId());
}

BOOL CVekSocket::DeliverMessage(const BYTE* joined, DWORD n) {
  const CodecSettings c = Codec();
  VekEnvelope* envelope = nullptr;
  VekMessage* message = nullptr;
  if (!VekDecodeMessage(joined, n, c.key, c.keyBits, c.cipherFlags, c.compressFlags, &envelope, &message,
                        &m_receiveStreams))
    return FALSE;
  PostToOwner(envelope, message);
  return TRUE;
}

BOOL CVekSocket::CompleteResponse(const BYTE* joined, DWORD n) {
  const int replyTo = n >= sizeof(VekEnvelope) ? ReadInt(joined + offsetof(VekEnvelope, nMessageId)) : 0;
  const CodecSettings c = Codec();
  VekEnvelope* envelope = nullptr;
  VekMessage* message = nullptr;
  if (!VekDecodeMessage(joined, n, c.key, c.keyBits, c.cipherFlags, c.compressFlags, &envelope, &message,
                        &m_receiveStreams)) {
    // Nothing can complete this request any more; its sender times out.
    CancelPendingRequest(replyTo);
    return FALSE;
  }
  delete envelope;
  {
    std::lock_guard<std::mutex> lock(m_replyLock);
    VekFreeMessageBody(&m_pendingReply);
    m_pendingReply = *message;  // the body changes hands
    m_nReplyId = replyTo;
  }
  delete message;
  CancelPendingRequest(replyTo);
  SignalResponse();
  return TRUE;
}

BOOL CVekSocket::PostToOwner(VekEnvelope* envelope, VekMessage* message) {
  BOOL posted = FALSE;
  const WPARAM w = reinterpret_cast<WPARAM>(envelope);
  const LPARAM l = reinterpret_cast<LPARAM>(message);
  if (m_hOwnerWindow)
    posted = PostMessageA(m_hOwnerWindow, WM_VEK_MESSAGE, w, l);
  else if (m_dwOwnerThread)
    posted = PostThreadMessageA(m_dwOwnerThread, WM_VEK_MESSAGE, w, l);
  if (!posted) FreeDelivered(envelope, message);
  return posted;
}

BOOL CVekSocket::NotifyEvent(int eventId) {
  {
    // A request waiting for its reply hears of it first: the owner cannot
    // take the event while its thread is blocked in that very wait.
    std::lock_guard<std::mutex> lock(m_replyLock);
    ++m_nFaults;
  }
  m_replyCond.notify_all();
  if (!m_hOwnerWindow && !m_dwOwnerThread) return TRUE;
  auto* envelope = new (std::nothrow) VekEnvelope{};
  auto* message = new (std::nothrow) VekMessage{};
  if (!envelope || !message) {
    FreeDelivered(envelope, message);
    return TRUE;
  }
  envelope->nSocket = static_cast<int32_t>(m_socket.load());
  envelope->nConnectionId = GetConnectionId();
  message->header.nId = eventId;
  PostToOwner(envelope, message);
  return TRUE;
}

void CVekSocket::MarkPeerGone() {
  std::lock_guard<std::mutex> lock(m_replyLock);
  m_bPeerGone = true;
}

bool CVekSocket::PeerGone() {
  std::lock_guard<std::mutex> lock(m_replyLock);
  return m_bPeerGone;
}

BOOL CVekSocket::NotifyError() { return NotifyEvent(VEK_EVENT_ERROR); }

BOOL CVekSocket::NotifyClosed() { return NotifyEvent(VEK_EVENT_CLOSED); }

// ---- the caller's side -------------------------------------------------------------

BOOL CVekSocket::SendRequest(VekEnvelope* envelope, const VekMessage* request, VekMessage* reply, int* timedOut,
                             DWORD timeoutMs, int cipherFlags, int compressFlags, int crcFlag) {
  if (timedOut) *timedOut = 0;
  const auto deadline = DeadlineAfter(timeoutMs);
  if (!EnterUse()) return FALSE;
  struct Use {
    CVekSocket* self;
    ~Use() { self->LeaveUse(); }
  } use{this};
  if (PeerGone()) return FALSE;

  const CodecSettings c = Codec();
  CVekBuffer encoded;
  {
    std::lock_guard<std::mutex> lock(m_sendStreamsLock);
    if (!VekEncodeMessage(request, c.key, c.keyBits, cipherFlags ? cipherFlags : c.cipherFlags,
                          compressFlags ? compressFlags : c.compressFlags, encoded, &m_sendStreams))
      return FALSE;
  }
  CVekBuffer pieces;
  if (!VekChunkBuffer(encoded.GetData(), encoded.GetSize(), pieces)) return FALSE;

  int messageId = 0;
  if (!envelope || !envelope->nReplyExpected) return SendMessagePieces(pieces, FALSE, crcFlag, &messageId);

  // One waited request at a time: the server answers the pending one only.
  if (!AcquireCall(deadline)) {
    if (timedOut) *timedOut = 1;
    return FALSE;
  }
  struct Turn {
    CVekSocket* self;
    ~Turn() { self->ReleaseCall(); }
  } turn{this};
  int faults = 0;
  {
    std::lock_guard<std::mutex> lock(m_replyLock);
    m_bResponse = false;
    faults = m_nFaults;
  }
  if (!SendMessagePieces(pieces, TRUE, crcFlag, &messageId)) return FALSE;
  ReadForReply(messageId, deadline);
  if (!WaitForReply(messageId, faults, deadline, reply)) {
    if (timedOut) *timedOut = 1;
    return FALSE;
  }
  return TRUE;
}

namespace {

// A deadline of time_point::max() waits for ever; wait_until would overflow on it.
template <class Pred>
bool WaitUntil(std::condition_variable& cond, std::unique_lock<std::mutex>& lock,
               std::chrono::steady_clock::time_point deadline, Pred pred) {
  if (deadline == std::chrono::steady_clock::time_point::max()) {
    cond.wait(lock, pred);
    return true;
  }
  return cond.wait_until(lock, deadline, pred);
}

}  // namespace

bool CVekSocket::AcquireCall(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(m_callLock);
  auto free = [this] { return !m_bCallBusy || m_bCallsStopped; };
  if (!WaitUntil(m_callFree, lock, deadline, free)) return false;
  if (m_bCallsStopped) return false;
  m_bCallBusy = true;
  return true;
}

void CVekSocket::ReleaseCall() {
  {
    std::lock_guard<std::mutex> lock(m_callLock);
    m_bCallBusy = false;
  }
  m_callFree.notify_one();
}

// A reply handed over by the worker wakes two threads (the worker on the data,
// then the caller); read by the caller it wakes one. While the caller reads,
// the socket layer holds the worker's read notices back and the worker leaves
// alone a notice it already had, so the two never read at once; OnRead does
// here exactly what it does on the worker, so every other message is posted
// in stream order. Claimed only after the request went out: while a request
// is written the worker keeps reading, so a peer that floods us while its own
// reading waits cannot stall both ends.
void CVekSocket::ReadForReply(int messageId, Clock::time_point deadline) {
  if (!m_bListening.load()) return;  // not registered yet: the socket may still block
  const SOCKET s = m_socket;
  if (!platform::BeginReadingSocket(s)) return;
  {
    std::lock_guard<std::mutex> lock(m_readLock);  // after any read of the worker under way
    m_bCallerReads = true;
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_replyLock);
      if (m_bReplyQuit || m_nReplyId == messageId) break;
    }
    DWORD ms = INFINITE;
    if (deadline != Clock::time_point::max()) {
      const auto left = deadline - Clock::now();
      ms = left <= Clock::duration::zero()
               ? 0
               : static_cast<DWORD>(std::min<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(),
                                                      INFINITE - 1));
    }
    // Close sets the quit event before it waits for its callers.
    if (platform::WaitForSocketOrObjects(s, 1, &m_hQuitEvent, ms) != WAIT_OBJECT_0 + 1) break;
    std::lock_guard<std::mutex> lock(m_readLock);
    m_dwLastReceived = 0;
    if (!OnRead()) {
      // The reader dropped what it held: this reply may be gone with it.
      NotifyError();
      break;
    }
    // Readable with nothing to read: the end of the stream or a reset, which
    // the worker reports; the reply can only come from the worker now, if at all.
    if (m_dwLastReceived == 0) break;
  }
  {
    std::lock_guard<std::mutex> lock(m_readLock);
    m_bCallerReads = false;
  }
  // Data left unread brings the worker a notice.
  platform::EndReadingSocket(s);
}

BOOL CVekSocket::WaitForReply(int messageId, int faults, Clock::time_point deadline, VekMessage* reply) {
  std::unique_lock<std::mutex> lock(m_replyLock);
  // Only the reply to this request; a late one to an earlier request stays
  // where it is until replaced. A reply read before the peer's close still counts.
  auto done = [&] { return m_bReplyQuit || m_nReplyId == messageId || m_bPeerGone || m_nFaults != faults; };
  if (!WaitUntil(m_replyCond, lock, deadline, done)) return FALSE;
  if (m_nReplyId != messageId) return FALSE;  // Close, or the connection failed
  m_bResponse = false;
  const BOOL copied = reply ? VekCopyMessage(reply, &m_pendingReply) : TRUE;
  VekFreeMessageBody(&m_pendingReply);
  m_nReplyId = 0;
  return copied;
}

BOOL CVekSocket::SendMessagePieces(const CVekBuffer& pieces, BOOL replyExpected, int crcFlag, int* messageId) {
  if (messageId) *messageId = 0;
  const SOCKET s = m_socket;
  if (s == INVALID_SOCKET || s == 0 || !VekIsSocketAlive(s)) return FALSE;
  // The pieces of one message must not mix with another's on the wire.
  std::lock_guard<std::mutex> lock(m_writeLock);
  VekPacketHeader header{};
  header.nType = VEK_PACKET_MESSAGE;
  header.nReplyExpected = replyExpected ? 1 : 0;
  header.nMessageId = InterlockedIncrement(&m_nMessageCounter);
  if (messageId) *messageId = header.nMessageId;
  // Recorded before the first piece leaves, so no reply can come before it.
  if (replyExpected) SetPendingRequest(header.nMessageId);
  CVekBuffer out;
  out.Reserve(pieces.GetSize() + (pieces.GetSize() / VEK_MAX_PIECE + 1) * 56);
  const BOOL built = VekForEachPiece(pieces, [&](const BYTE* data, DWORD n, int index, bool last) {
    header.nSerial = InterlockedIncrement(&m_nPieceCounter);
    header.nPieceIndex = index;
    header.nLastPiece = last ? 1 : 0;
    return SendPacket(data, n, header, crcFlag, out);
  });
  if (!built) return FALSE;
  const DWORD size = out.GetSize();
  return size == 0 || SendAll(out) == size;
}

BOOL CVekSocket::SendPacket(const BYTE* data, DWORD n, const VekPacketHeader& header, int crcFlag, CVekBuffer& out) {
  // The connection's own flag never changes after construction: no lock per piece.
  return VekBuildPacket(header, data, n, crcFlag == 1 || m_nCrcFlag, out);
}

BOOL CVekSocket::SendRaw(const void* data, DWORD n) {
  const SOCKET s = m_socket;
  if (s == INVALID_SOCKET || s == 0 || !VekIsSocketAlive(s)) return FALSE;
  CVekBuffer raw;
  if (!VekBuildRaw(data, n, raw)) return FALSE;
  return SendAll(raw) == n + 4;
}

DWORD CVekSocket::SendAll(CVekBuffer& buffer) {
  const SOCKET s = m_socket;
  const DWORD size = buffer.GetSize();
  DWORD sent = 0;
  while (sent < size) {
    const int chunk = static_cast<int>(std::min<DWORD>(size - sent, 0x40000000u));
    const int r = send(s, reinterpret_cast<const char*>(buffer.GetData(sent)), chunk, 0);
    if (r > 0) {
      sent += static_cast<DWORD>(r);
      continue;
    }
    if (r == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
      const HANDLE events[2] = {m_hQuitEvent, m_hWriteEvent};
      if (WaitForMultipleObjects(2, events, FALSE, kWriteWaitMs) == WAIT_OBJECT_0 + 1) continue;
    }
    break;
  }
  buffer.Consume(sent);
  return sent;
}

void CVekSocket::SetPendingRequest(int messageId) {
  EnterCriticalSection(&m_requestLock);
  m_replyBuffer.Reset();
  m_nPendingRequest = messageId;
  m_nReplyPieces = 0;
  LeaveCriticalSection(&m_requestLock);
}

// Clears the pending request only while it is still `messageId`, so a newer
// request recorded meanwhile by a caller is left alone.
void CVekSocket::CancelPendingRequest(int messageId) {
  EnterCriticalSection(&m_requestLock);
  if (m_nPendingRequest == messageId) {
    m_replyBuffer.Reset();
    m_nPendingRequest = 0;
    m_nReplyPieces = 0;
  }
  LeaveCriticalSection(&m_requestLock);
}

void CVekSocket::GetPendingRequest(int* messageId, int* pieces) {
  EnterCriticalSection(&m_requestLock);
  if (messageId) *messageId = m_nPendingRequest;
  if (pieces) *pieces = m_nReplyPieces;
  LeaveCriticalSection(&m_requestLock);
}

BOOL CVekSocket::WaitResponse(DWORD ms) {
  const auto deadline = DeadlineAfter(ms);
  std::unique_lock<std::mutex> lock(m_replyLock);
  auto signalled = [this] { return m_bResponse || m_bReplyQuit; };
  if (!WaitUntil(m_replyCond, lock, deadline, signalled)) return FALSE;
  if (!m_bResponse) return FALSE;
  m_bResponse = false;
  return TRUE;
}

void CVekSocket::SignalResponse() {
  {
    std::lock_guard<std::mutex> lock(m_replyLock);
    m_bResponse = true;
  }
  m_replyCond.notify_all();
}

BOOL CVekSocket::SignalHandshake() {
  if (!m_nHandshakeMode) return FALSE;
  SignalResponse();
  return TRUE;
}

// ---- state -------------------------------------------------------------------------

SOCKET CVekSocket::GetSocket() { return m_socket; }

int CVekSocket::GetConnectionId() { return InterlockedCompareExchange(&m_nConnectionId, 0, 0); }

int CVekSocket::SetConnectionId(int id) { return InterlockedExchange(&m_nConnectionId, id); }

BOOL CVekSocket::IsAlive() { return !PeerGone() && VekIsSocketAlive(m_socket); }

BOOL CVekSocket::SetCodec(const BYTE* key, int keyBits, int cipherFlags, int compressFlags) {
  std::lock_guard<std::mutex> lock(m_codecLock);
  m_pKey = key;
  m_nKeyBits = keyBits;
  m_nCipherFlags = cipherFlags;
  m_nCompressFlags = compressFlags;
  return TRUE;
}

CVekSocket::CodecSettings CVekSocket::Codec() {
  std::lock_guard<std::mutex> lock(m_codecLock);
  return CodecSettings{m_pKey, m_nKeyBits, m_nCipherFlags, m_nCompressFlags, m_nCrcFlag};
}
