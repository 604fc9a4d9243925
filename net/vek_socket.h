// One TCP connection to the game server. A worker thread owns a hidden "Vek
// Socket Window" that receives the socket's WSAAsyncSelect notices, frames and
// joins the packets and posts every server message to the owner (a window or a
// thread) as WM_VEK_MESSAGE; the caller's thread sends requests and, when a
// reply is asked for, blocks until it comes or the time-out passes. While it
// waits, the caller reads the socket in the worker's stead (the reply then
// wakes one thread, not two), posting every other message just as the worker
// would.
//
// The window class must be registered (RegisterWindowClass) before Open or
// Attach. The owner calls Close before the object goes; the destructor closes
// what is still open, but a derived class that overrides a worker step must
// Close in its own destructor.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "net/vek_buffer.h"
#include "net/vek_codec.h"
#include "net/vek_types.h"
#include "net/vek_wire.h"
#include "platform/kernel/sync.h"
#include "platform/types.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock.h"

constexpr UINT WM_VEK_SOCKET_EVENT = 11025;  // the WSAAsyncSelect notice
constexpr UINT WM_VEK_THREAD_READY = 11026;  // thread message: the worker is listening
inline constexpr char VEK_SOCKET_WINDOW_CLASS[] = "Vek Socket Window";

// The process-wide connection counter: 1 for the first connection.
int VekNextConnectionId();

class CVekSocket {
 public:
  CVekSocket(const BYTE* key, int keyBits, int cipherFlags, int compressFlags, int crcFlag);
  virtual ~CVekSocket();
  CVekSocket(const CVekSocket&) = delete;
  CVekSocket& operator=(const CVekSocket&) = delete;

  // Connects (at most connectSeconds), sends the greeting unless in handshake
  // mode, starts the worker. In handshake mode nothing is sent and the server's
  // first bytes (discarded) must arrive within handshakeMs; when they do not,
  // FALSE is returned with the connection left open.
  virtual BOOL Open(const char* host, int port, int connectSeconds, HWND ownerWindow, DWORD ownerThread,
                    int handshakeMode, const void* greeting, int greetingLength, DWORD handshakeMs);
  // Wakes and joins the worker, closes the socket and returns to the state of
  // construction (ids and serials start at 1 again). Ends any wait of
  // SendRequest at once.
  virtual void Close();
  // As Open for a socket that is already connected. The connection owns the
  // handle from then on: Close closes it, so whoever gave it must forget it.
  virtual BOOL Attach(SOCKET s, HWND ownerWindow, DWORD ownerThread, int handshakeMode, const void* greeting,
                      int greetingLength, DWORD handshakeMs);
  // Sends the request; with the envelope's reply flag waits up to timeoutMs for
  // the reply to this very request and copies it into *reply (the caller frees
  // its body). FALSE with *timedOut 0: not encoded or not written (or the peer
  // is gone); FALSE with *timedOut 1: no reply in time, Close during the wait,
  // or a close or an error the connection reported meanwhile. Flags 0 take the
  // connection's own. Requests that wait are answered one at a time: a second
  // one waits for the first within its own time-out.
  virtual BOOL SendRequest(VekEnvelope* envelope, const VekMessage* request, VekMessage* reply, int* timedOut,
                           DWORD timeoutMs, int cipherFlags, int compressFlags, int crcFlag);
  virtual SOCKET GetSocket();
  virtual int GetConnectionId();
  virtual int SetConnectionId(int id);  // the previous id
  // The socket is connected and the peer has not closed or reset it.
  virtual BOOL IsAlive();
  virtual BOOL SetCodec(const BYTE* key, int keyBits, int cipherFlags, int compressFlags);

  static BOOL RegisterWindowClass();
  static BOOL UnregisterWindowClass();

 protected:
  virtual BOOL ConnectSocket(const char* host, int port, int seconds);
  virtual BOOL BindSocket(const char* host, int port);
  virtual HWND CreateNotifyWindow();
  virtual BOOL WaitThreadReady(DWORD threadId);
  virtual unsigned ThreadMain();
  virtual BOOL CheckPacket(const BYTE* packet, int32_t L);
  virtual BOOL OnPacket(const VekPacketView& packet);
  virtual BOOL DeliverMessage(const BYTE* joined, DWORD n);
  virtual BOOL CompleteResponse(const BYTE* joined, DWORD n);
  virtual BOOL NotifyError();
  virtual BOOL NotifyClosed();
  virtual BOOL OnRead();
  virtual BOOL OnWrite();
  // *messageId receives the id the pieces went out with (0 when none did).
  virtual BOOL SendMessagePieces(const CVekBuffer& pieces, BOOL replyExpected, int crcFlag, int* messageId);
  // Appends one packet to `out`; the pieces of a message leave in one write,
  // so the last ones never wait for the first ones' acknowledgement.
  virtual BOOL SendPacket(const BYTE* data, DWORD n, const VekPacketHeader& header, int crcFlag, CVekBuffer& out);
  virtual BOOL SendRaw(const void* data, DWORD n);
  virtual DWORD Receive(CVekPacketReader& reader);
  virtual DWORD SendAll(CVekBuffer& buffer);
  virtual void SetPendingRequest(int messageId);
  virtual void GetPendingRequest(int* messageId, int* pieces);
  virtual BOOL AppendPiece(CVekBuffer& buffer, const VekPacketView& packet);
  virtual BOOL WaitResponse(DWORD ms);
  virtual BOOL SignalHandshake();

  // Statistics of the reads (under m_readLock).
  int BytesReceived() const { return m_nBytesReceived; }
  int Reads() const { return m_nReads; }

 private:
  BOOL CreateEvents();
  BOOL Launch(const void* greeting, int greetingLength, DWORD handshakeMs);
  BOOL PostToOwner(VekEnvelope* envelope, VekMessage* message);
  BOOL NotifyEvent(int eventId);
  // The peer closed or reset the connection (an error notice of the socket, or its close).
  void MarkPeerGone();
  bool PeerGone();
  // The waiting caller reads the socket itself until its reply is in, Close
  // begins, the deadline passes or reading brings nothing more.
  void ReadForReply(int messageId, std::chrono::steady_clock::time_point deadline);
  // `faults`: the faults reported before the request went out; a later one ends the wait.
  BOOL WaitForReply(int messageId, int faults, std::chrono::steady_clock::time_point deadline, VekMessage* reply);
  void CancelPendingRequest(int messageId);
  void SignalResponse();
  void ResetState();
  struct CodecSettings {
    const BYTE* key;
    int keyBits, cipherFlags, compressFlags, crcFlag;
  };
  CodecSettings Codec();
  // Entry of a caller into the open connection; FALSE once Close has begun.
  BOOL EnterUse();
  void LeaveUse();
  // The turn of a waited request; false at the deadline or when Close begins.
  bool AcquireCall(std::chrono::steady_clock::time_point deadline);
  void ReleaseCall();
  static unsigned ThreadEntry(void* self);

  std::atomic<SOCKET> m_socket{INVALID_SOCKET};
  volatile LONG m_nConnectionId = 0;
  std::mutex m_codecLock;  // SetCodec may run beside the worker
  const BYTE* m_pKey;
  int m_nKeyBits;
  int m_nCipherFlags;
  int m_nCompressFlags;
  const int m_nCrcFlag;
  // One zlib stream per direction: the reader decodes; callers take turns to encode.
  std::mutex m_sendStreamsLock;
  CVekCompressor m_sendStreams;
  CVekCompressor m_receiveStreams;
  int m_nHandshakeMode = 0;
  HWND m_hOwnerWindow = nullptr;
  DWORD m_dwOwnerThread = 0;
  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  HANDLE m_hQuitEvent = nullptr;
  HANDLE m_hWriteEvent = nullptr;
  std::atomic<HWND> m_hWindow{nullptr};
  HANDLE m_hReadyEvent = nullptr;

  // The reply handed from the worker to the waiting caller. A lock and a
  // condition of the object's own stand for the response event, so the hand-
  // over does not queue behind the layer's other waits.
  std::mutex m_replyLock;
  std::condition_variable m_replyCond;
  VekMessage m_pendingReply{};
  int m_nReplyId = 0;        // message id of the request m_pendingReply answers
  bool m_bResponse = false;  // the response event: a reply (or the handshake) came
  bool m_bReplyQuit = false; // Close is under way: every wait for a reply ends
  // A close or an error the connection reported ends the waits under way;
  // once the peer closed or reset, no reply can come and none is waited for.
  int m_nFaults = 0;
  bool m_bPeerGone = false;

  // Reading and everything below it (framing, joining, decoding, posting in
  // order) belong to whoever holds m_readLock: the worker on its notices, or a
  // caller that reads for its reply (m_bCallerReads, while the worker keeps
  // off the socket).
  std::mutex m_readLock;
  bool m_bCallerReads = false;
  CVekPacketReader m_reader;
  CVekMessageJoiner m_joiner;
  std::vector<BYTE> m_readChunk;
  BOOL m_bHandshakePending = FALSE;
  std::atomic<bool> m_bListening{false};  // the worker's registration is made: the socket never blocks

  CRITICAL_SECTION m_requestLock;
  CVekBuffer m_replyBuffer;
  int m_nPendingRequest = 0;
  int m_nReplyPieces = 0;

  volatile LONG m_nMessageCounter = 0;
  volatile LONG m_nPieceCounter = 0;
  int m_nBytesReceived = 0;
  int m_nReads = 0;
  DWORD m_dwLastReceived = 0;  // by the latest OnRead; under m_readLock

  // Caller threads: one message on the wire at a time, one waited request at a
  // time; Close waits for the callers it woke before it frees what they use.
  std::mutex m_writeLock;
  std::mutex m_callLock;
  std::condition_variable m_callFree;
  bool m_bCallBusy = false;
  bool m_bCallsStopped = false;  // Close is under way: queued callers give up
  std::mutex m_usersLock;
  std::condition_variable m_usersDone;
  int m_nUsers = 0;
  bool m_bUsable = false;  // open and not closing
};
