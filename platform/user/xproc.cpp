// The handle block of this process, its listener, and the calls that reach
// windows of other processes.
#include "platform/user/xproc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/user/internal.h"

namespace platform::user {

// What a sender in another process is owed for one send; answers "no window"
// by itself when the message is dropped unhandled.
struct RemoteReply {
  // Owned here once Dispatch sets it; the destructor closes it, so nothing else may.
  int fd = -1;
  // Backs cds.lpData, so it must not be resized or moved from while the handler may still read the
  // bytes.
  std::vector<uint8_t> payload;
  COPYDATASTRUCT cds{};
  bool answered = false;

  // Leaves the connection open; closing is left to the destructor, so the handler can go on
  // running after its answer has gone out.
  void Send(uint32_t status, LRESULT result) {
    xproc::Reply r{xproc::kMagic, status, static_cast<int64_t>(result)};
    // A tiny answer on a fresh connection: it fits the socket buffer, never blocks.
    (void)!::send(fd, &r, sizeof r, MSG_NOSIGNAL | MSG_DONTWAIT);
    answered = true;
  }
  // Runs when the last owner of the message record lets go, on whatever thread that is. A record
  // discarded before its handler ran therefore still gives the sender an answer instead of leaving
  // it waiting.
  ~RemoteReply() {
    if (!answered) Send(xproc::kNoWindow, 0);
    ::close(fd);
  }
};

// The first answer wins: a later call does nothing, because the connection carries just one Reply.
void AnswerRemote(RemoteReply& reply, LRESULT result) {
  if (!reply.answered) reply.Send(xproc::kDone, result);
}

}  // namespace platform::user

namespace platform::xproc {
namespace {

using user::Lock;
using user::S;
using user::Window;
using SteadyClock = std::chrono::steady_clock;

// A handle divided by this gives its block, the remainder its index: 0x00030005 is index 5 of
// block 3.
constexpr uint32_t kHandlesPerBlock = 65536;
// Keeps the highest handle at 32767 x 65536 + 65535 = 0x7FFFFFFF, so every handle fits the 32-bit
// hwnd field of a frame.
constexpr uint32_t kLastBlock = 32767;
constexpr size_t kMaxIncoming = 256;
// Counted from the accept, not from the last byte, so a peer that trickles bytes does not extend
// it.
constexpr auto kFrameTime = std::chrono::seconds(5);       // to deliver a whole frame
constexpr auto kAnswerTime = std::chrono::milliseconds(1000);  // for posts and IsWindow

std::atomic<int> gDropped{0};

void Drop(const char* why, int pid) {
  ++gDropped;
  std::fprintf(stderr, "user: dropped a cross-process frame from pid %d: %s\n", pid, why);
}

// A send of ours waiting for its answer.
struct Pending {
  // Set before the handoff to the listener and not changed afterwards, so it needs no lock.
  DWORD tid = 0;
  bool done = false;  // the rest under the state lock
  bool ok = false;
  LRESULT result = 0;
  // Set by the waiter at its deadline; tells the listener to close the connection and forget the
  // send.
  bool abandoned = false;
};

// A connection whose request frame is still arriving. The listener thread alone touches it, and
// owns `fd` until Dispatch takes it over.
struct Incoming {
  int fd;
  int pid;
  std::vector<uint8_t> buf;
  SteadyClock::time_point started;
};

// A send whose request is already written in full. The listener owns `fd` and collects the reply
// into `reply`, `got` bytes so far, while `pending` is shared with the waiting thread.
struct Outgoing {
  int fd;
  std::shared_ptr<Pending> pending;
  Reply reply{};
  size_t got = 0;
};

struct Listener {
  std::once_flag once;
  // 0 until Start has run; a nonzero value also tells other threads that the descriptors below are
  // set.
  std::atomic<uint32_t> block{0};
  int listenFd = -1;
  int wakeFd = -1;
  std::mutex mu;  // guards `handoff`
  std::vector<Outgoing> handoff;
};

Listener& L() {
  static Listener* l = new Listener();  // never torn down: handles are looked at after exit
  return *l;
}

sockaddr_un AddressOf(uint32_t block, socklen_t* len) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::string name = BlockSocketName(block);
  // Abstract names are delimited by length, not by a NUL, so the length must count exactly the
  // bytes used: for "mj.hwnd.7" that is 2 for the family, 1 for the leading NUL and 9 for the
  // name, 12 in all. Passing the whole structure size would name a different socket.
  std::memcpy(a.sun_path + 1, name.data(), name.size());  // abstract: leading NUL
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return a;
}

// Call it after the change the listener should see. The eventfd counter remembers the wake, so one
// that comes while the listener is busy makes its next poll return at once.
void WakeListener() {
  uint64_t one = 1;
  (void)!::write(L().wakeFd, &one, sizeof one);
}

// The calling thread's wait for the listener's answer, handling sends to it meanwhile.
bool WaitPending(const std::shared_ptr<user::ThreadQueue>& self, const std::shared_ptr<Pending>& p,
                 user::Deadline deadline, bool block, LRESULT* result) {
  Lock lk(S().mu);
  for (;;) {
    // Without `block`, sends from others are handled here while waiting; two threads sending to
    // each other would otherwise both wait forever.
    if (!block) user::HandleSends(lk, *self);
    // Looked at before the deadline, so an answer that has already arrived counts even when time
    // is up.
    if (p->done) break;
    if (deadline && SteadyClock::now() >= *deadline) {
      // The descriptor belongs to the listener by now, so this thread only marks the send and
      // wakes it to do the closing.
      p->abandoned = true;
      lk.unlock();
      WakeListener();
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    lk.unlock();
    // The lock is let go first because the condition takes it itself, and the listener needs it to
    // store the answer.
    user::WaitQueue(0, nullptr, deadline, [&] {
      Lock l(S().mu);
      return p->done || (!block && user::SentWaiting(*self));
    });
    lk.lock();
  }
  *result = p->result;
  if (!p->ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return p->ok;
}

// ---- the listener ----------------------------------------------------------------

bool SameUser(int fd, int* pid) {
  // The kernel supplies these credentials for the connected socket, so they do not depend on
  // anything the peer writes into its frame.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  *pid = cred.pid;
  return cred.uid == ::getuid();
}

void Answer(int fd, uint32_t status, LRESULT result) {
  Reply r{kMagic, status, static_cast<int64_t>(result)};
  (void)!::send(fd, &r, sizeof r, MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

// Checks a whole header; null when it is sound, else why not.
const char* CheckHeader(const RequestHeader& h) {
  if (h.magic != kMagic) return "bad magic";
  if (h.version != kVersion) return "unknown version";
  if (h.kind < kIsWindow || h.kind > kSend) return "unknown kind";
  if (h.reserved != 0) return "reserved field set";
  // A block can pass to a new process once its owner has gone; the number must match the block
  // this process holds now.
  if (h.hwnd / kHandlesPerBlock != L().block.load()) return "window of another block";
  // Comes before ReadIncoming grows its buffer by cbData, which limits one connection to 48 bytes
  // plus 4 MiB.
  if (h.cbData > kMaxPayload) return "payload too large";
  // An IsWindow question carries no message, so its msg field never entitles it to a payload.
  bool copy = h.kind != kIsWindow && h.msg == WM_COPYDATA;
  if (!copy && (h.cbData || h.dwData)) return "data on a message other than WM_COPYDATA";
  if (copy && h.lParam) return "WM_COPYDATA with a pointer";
  return nullptr;
}

// A whole frame arrived: answer it or hand it to the window's thread, which answers.
void Dispatch(const RequestHeader& h, std::vector<uint8_t> payload, int fd, int pid) {
  // Takes over `fd`: the direct answers close it through Answer, and a send passes it to a
  // RemoteReply that closes it later.
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(h.hwnd));
  if (h.kind == kIsWindow) {
    Lock lk(S().mu);
    Window* w = user::Find(hwnd);
    bool live = w && !w->closed && w != S().desktop;
    // Released before answering, so the state lock is not held across socket calls.
    lk.unlock();
    Answer(fd, live ? kDone : kNoWindow, live);
    return;
  }
  // A posted WM_COPYDATA is refused because nobody would keep its bytes until the handler ran; a
  // send keeps them in its reply.
  if (!CrossesProcesses(h.msg) || (h.kind == kPost && h.msg == WM_COPYDATA)) {
    Drop(h.msg == WM_COPYDATA ? "WM_COPYDATA posted" : "message may not cross processes", pid);
    Answer(fd, kRefused, 0);
    return;
  }
  if (h.kind == kPost) {
    BOOL ok = user::PostFromOutside(hwnd, h.msg, static_cast<WPARAM>(h.wParam), static_cast<LPARAM>(h.lParam));
    Answer(fd, ok ? kDone : kNoWindow, ok);
    return;
  }
  // Shared ownership keeps descriptor, bytes and COPYDATASTRUCT together for as long as the
  // message record lives.
  auto reply = std::make_shared<user::RemoteReply>();
  reply->fd = fd;
  reply->payload = std::move(payload);
  auto rec = std::make_shared<user::SentMessage>();
  rec->hwnd = hwnd;
  rec->msg = h.msg;
  rec->wParam = static_cast<WPARAM>(h.wParam);
  rec->lParam = static_cast<LPARAM>(h.lParam);
  if (h.msg == WM_COPYDATA) {
    reply->cds.dwData = static_cast<ULONG_PTR>(h.dwData);
    reply->cds.cbData = h.cbData;
    // Taken after the payload moved into the reply, where it stays put; an empty payload gives a
    // null pointer.
    reply->cds.lpData = h.cbData ? reply->payload.data() : nullptr;
    // The sender's lParam is 0 here; the handler gets the address of the copy inside the reply,
    // which stays valid when the shared pointer is moved.
    rec->lParam = reinterpret_cast<LPARAM>(&reply->cds);
  }
  rec->remote = std::move(reply);
  Lock lk(S().mu);
  Window* w = user::Find(hwnd);
  // On this return the lock goes first and the record after it, as locals die in reverse order, so
  // the answer is sent outside the lock.
  if (!w || w->closed || w == S().desktop || !w->queue->alive) return;  // the reply answers "no window"
  {
    // The queue lock is taken inside the state lock; taking them the other way round elsewhere
    // could deadlock.
    user::QueueLock ql(w->queue->mu);
    w->queue->sent.push_back(std::move(rec));
  }
  user::Wake(*w->queue);
}

// Reads what an incoming connection has; true when it is finished with (handed on or dropped).
bool ReadIncoming(Incoming& in) {
  // Asks for exactly the bytes still missing: first the 48 of the header, then cbData more. A
  // WM_COPYDATA of 10 bytes needs 48, then 58. Partial data stays in `buf` between calls.
  for (;;) {
    size_t need = sizeof(RequestHeader);
    if (in.buf.size() >= need) {
      RequestHeader h;
      std::memcpy(&h, in.buf.data(), sizeof h);
      if (const char* bad = CheckHeader(h)) {
        Drop(bad, in.pid);
        ::close(in.fd);
        return true;
      }
      need += h.cbData;
      if (in.buf.size() == need) {
        std::vector<uint8_t> payload(in.buf.begin() + sizeof h, in.buf.end());
        Dispatch(h, std::move(payload), in.fd, in.pid);
        return true;
      }
    }
    size_t old = in.buf.size();
    in.buf.resize(need);
    ssize_t n = ::recv(in.fd, in.buf.data() + old, need - old, MSG_DONTWAIT);
    if (n > 0) {
      // recv may give less than asked, so the buffer shrinks back to what really came; its size is
      // the count of received bytes.
      in.buf.resize(old + static_cast<size_t>(n));
      continue;
    }
    in.buf.resize(old);
    // Nothing more for now: the caller keeps the connection and applies the time limit.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    Drop(old ? "connection closed inside a frame" : "connection closed before a frame", in.pid);
    ::close(in.fd);
    return true;
  }
}

// Reads an answer to one of our sends; true when it is finished with.
bool ReadOutgoing(Outgoing& out) {
  // The reply is filled in place, and `got` lets a reply split over several reads continue on the
  // next call.
  auto* bytes = reinterpret_cast<uint8_t*>(&out.reply);
  for (;;) {
    if (out.got == sizeof out.reply) break;
    ssize_t n = ::recv(out.fd, bytes + out.got, sizeof out.reply - out.got, MSG_DONTWAIT);
    if (n > 0) {
      out.got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    break;  // the peer went away without a whole answer
  }
  // A short or foreign reply counts as failure, which WaitPending reports as an invalid window
  // handle.
  bool whole = out.got == sizeof out.reply && out.reply.magic == kMagic;
  {
    // The waiter reads these fields under the same lock, so it sees either none of them or the
    // complete result; the wake follows once `done` is set.
    Lock lk(S().mu);
    out.pending->done = true;
    out.pending->ok = whole && out.reply.status == kDone;
    out.pending->result = out.pending->ok ? static_cast<LRESULT>(out.reply.result) : 0;
    platform::WakeThread(out.pending->tid);
  }
  ::close(out.fd);
  return true;
}

void Accept(std::vector<Incoming>& incoming) {
  for (;;) {
    // The listening socket is non-blocking, so the loop takes the whole backlog and ends when
    // accept4 finds nothing more.
    int fd = ::accept4(L().listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    int pid = 0;
    if (!SameUser(fd, &pid)) {
      Drop("another user's process", pid);
      ::close(fd);
    } else if (incoming.size() >= kMaxIncoming) {
      Drop("too many connections", pid);
      ::close(fd);
    } else {
      incoming.push_back(Incoming{fd, pid, {}, SteadyClock::now()});
    }
  }
}

// The body of the listener thread. Each round adopts new sends, discards abandoned ones, polls,
// then serves requests, replies and new connections in that order. It runs no window procedure
// itself, so a stuck window does not hold up answers to posts and IsWindow.
void Listen() {
  Listener& l = L();
  std::vector<Incoming> incoming;
  std::vector<Outgoing> outgoing;
  std::vector<pollfd> fds;
  for (;;) {
    {
      // This lock is released before the state lock is taken below, so the two are never held
      // together here.
      std::lock_guard<std::mutex> g(l.mu);
      for (auto& o : l.handoff) outgoing.push_back(std::move(o));
      l.handoff.clear();
    }
    {
      // Sends whose waiters gave up: their answers are no longer wanted.
      Lock lk(S().mu);
      for (auto it = outgoing.begin(); it != outgoing.end();) {
        if (it->pending->abandoned) {
          ::close(it->fd);
          it = outgoing.erase(it);
        } else {
          ++it;
        }
      }
    }
    fds.clear();
    fds.push_back(pollfd{l.wakeFd, POLLIN, 0});
    // Without a listening socket the descriptor is -1, which poll skips with revents 0; the entry
    // stays so that the indices after it hold.
    fds.push_back(pollfd{l.listenFd, static_cast<short>(l.listenFd >= 0 ? POLLIN : 0), 0});
    for (auto& in : incoming) fds.push_back(pollfd{in.fd, POLLIN, 0});
    for (auto& out : outgoing) fds.push_back(pollfd{out.fd, POLLIN, 0});
    // Waits without limit unless a frame is incomplete; then it wakes every 500 ms, so that a
    // silent peer still runs into kFrameTime.
    if (::poll(fds.data(), fds.size(), incoming.empty() ? -1 : 500) < 0 && errno != EINTR) {
      std::fprintf(stderr, "user: the cross-process listener cannot poll: %s\n", std::strerror(errno));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (fds[0].revents) {
      // One read resets the counter however many wakes piled up; the next round takes everything
      // handed over by then.
      uint64_t n;
      (void)!::read(l.wakeFd, &n, sizeof n);
    }
    // Entries 0 and 1 are the wake and listening descriptors; incoming and then outgoing follow in
    // the order they were pushed, so both loops must walk the lists unchanged.
    size_t at = 2;
    std::vector<Incoming> keepIn;
    auto now = SteadyClock::now();
    for (auto& in : incoming) {
      short ev = fds[at++].revents;
      if (ev && ReadIncoming(in)) continue;
      if (now - in.started > kFrameTime) {
        Drop("no whole frame in time", in.pid);
        ::close(in.fd);
        continue;
      }
      keepIn.push_back(std::move(in));
    }
    incoming.swap(keepIn);
    std::vector<Outgoing> keepOut;
    for (auto& out : outgoing) {
      short ev = fds[at++].revents;
      // No time limit here: how long to wait is the sender's choice, carried out through
      // `abandoned`.
      if (ev && ReadOutgoing(out)) continue;
      keepOut.push_back(std::move(out));
    }
    outgoing.swap(keepOut);
    // Comes last because it appends to `incoming`: a connection added before the loops would have
    // no poll entry and shift the indices.
    if (fds[1].revents) Accept(incoming);
  }
}

// Run once, through HandleBlock.
void Start() {
  Listener& l = L();
  auto seed = static_cast<uint64_t>(::getpid()) * 2654435761u ^
              static_cast<uint64_t>(SteadyClock::now().time_since_epoch().count());
  // The remainder is 0..32766, so adding 1 gives a valid block; differing starting points spare
  // processes a long search through taken blocks.
  uint32_t first = static_cast<uint32_t>(seed % kLastBlock) + 1;
  uint32_t block = BindFreeBlock(first, &l.listenFd);
  if (!block) {
    // No socket at all: windows still work within the process.
    std::fprintf(stderr, "user: no window handle block could be bound: %s\n", std::strerror(errno));
    // The number still serves for local handles, and listenFd stays -1, so no other process can
    // connect.
    block = first;
  }
  l.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Stored after both descriptors, since a thread that sees a nonzero block skips Start and may
  // use them at once.
  l.block.store(block);
  std::thread(Listen).detach();
}

// ---- the calling side ----------------------------------------------------------------

bool TimeLeft(user::Deadline d) { return !d || SteadyClock::now() < *d; }

// Gives the ready events, or 0 when the time ran out or poll failed. With no deadline it waits
// indefinitely. The remaining time is rounded up, so 0.3 ms waits 1 ms rather than spinning on 0,
// and a past deadline just checks once.
int WaitFor(int fd, short events, user::Deadline d) {
  pollfd p{fd, events, 0};
  int ms = -1;
  if (d) ms = static_cast<int>(std::max<int64_t>(
             0, std::chrono::ceil<std::chrono::milliseconds>(*d - SteadyClock::now()).count()));
  int r;
  do r = ::poll(&p, 1, ms);
  while (r < 0 && errno == EINTR);
  return r > 0 ? p.revents : 0;
}

// A connection to the block's listener, or -1 when no live process holds it.
int Connect(uint32_t block, user::Deadline d) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  socklen_t len;
  sockaddr_un a = AddressOf(block, &len);
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0) return fd;
    if (errno == EINTR) continue;
    if (errno == EAGAIN && TimeLeft(d)) {  // its backlog is full: a busy peer, not a dead one
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    ::close(fd);
    return -1;
  }
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes, user::Deadline d) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return; otherwise SIGPIPE could end
    // the process.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && TimeLeft(d) && WaitFor(fd, POLLOUT, d)) continue;
    return false;
  }
  return true;
}

std::vector<uint8_t> Frame(Kind kind, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                           const COPYDATASTRUCT* cds) {
  RequestHeader h{kMagic, kVersion, kind, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)), msg,
                  static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam), 0, 0, 0};
  if (cds) {
    // The pointer means nothing in the other process, and CheckHeader refuses a WM_COPYDATA that
    // carries one.
    h.lParam = 0;
    h.dwData = cds->dwData;
    h.cbData = cds->cbData;
  }
  std::vector<uint8_t> out(sizeof h + h.cbData);
  std::memcpy(out.data(), &h, sizeof h);
  // With no bytes lpData may be null, which memcpy must not be given.
  if (h.cbData) std::memcpy(out.data() + sizeof h, cds->lpData, h.cbData);
  return out;
}

// A post or a question to the peer's listener, which answers at once. A peer
// that does not answer in time is alive but stuck: its window is taken to exist.
BOOL AskListener(Kind kind, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  uint32_t block = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd) / kHandlesPerBlock);
  // One deadline covers connecting, writing and reading together.
  auto deadline = SteadyClock::now() + kAnswerTime;
  int fd = Connect(block, deadline);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool ok = WriteAll(fd, Frame(kind, hwnd, msg, wParam, lParam, nullptr), deadline);
  Reply r{};
  size_t got = 0;
  while (ok && got < sizeof r) {
    if (!(WaitFor(fd, POLLIN, deadline) & (POLLIN | POLLHUP | POLLERR))) {
      ::close(fd);
      return TRUE;  // stuck, not gone
    }
    ssize_t n = ::recv(fd, reinterpret_cast<uint8_t*>(&r) + got, sizeof r - got, MSG_DONTWAIT);
    if (n > 0)
      got += static_cast<size_t>(n);
    else if (!(n < 0 && (errno == EAGAIN || errno == EINTR)))
      ok = false;
  }
  ::close(fd);
  if (!ok || r.magic != kMagic || r.status != kDone) {
    SetLastError(r.status == kRefused ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

bool CrossesProcesses(UINT msg) {
  // Registered messages begin at 0xC000, which is why the range stops short of it.
  return msg == WM_NULL || msg == WM_CLOSE || msg == WM_COMMAND || msg == WM_COPYDATA ||
         (msg >= WM_USER && msg < 0xC000);
}

std::string BlockSocketName(uint32_t block) { return "mj.hwnd." + std::to_string(block); }

uint32_t BindFreeBlock(uint32_t first, int* fd) {
  if (first < 1 || first > kLastBlock) first = 1;
  for (uint32_t i = 0; i < kLastBlock; ++i) {
    // Counts from 0 for the remainder and back to 1 for the block: from 32767 the next is 32767 %
    // 32767 + 1 = 1, so block 0 never comes up.
    uint32_t block = (first - 1 + i) % kLastBlock + 1;
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    socklen_t len;
    sockaddr_un a = AddressOf(block, &len);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(s, 64) == 0) {
      *fd = s;
      return block;
    }
    // Kept because close may overwrite errno, which both the test below and the caller's message
    // need.
    int err = errno;
    ::close(s);
    // A taken name moves on to the next block; other errors end the search.
    if (err != EADDRINUSE) {
      errno = err;
      return 0;
    }
  }
  errno = EADDRINUSE;
  return 0;
}

int DroppedFrames() { return gDropped.load(); }

}  // namespace platform::xproc

namespace platform::user {

uint32_t HandleBlock() {
  xproc::Listener& l = xproc::L();
  uint32_t b = l.block.load(std::memory_order_acquire);
  // The usual path, without call_once; the first callers go through it and wait until Start has
  // chosen a block.
  if (b) return b;
  std::call_once(l.once, xproc::Start);
  return l.block.load(std::memory_order_acquire);
}

bool IsRemoteHandle(HWND hwnd) {
  uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
  // Block 0 and values above 0x7FFFFFFF belong to no process, so they count as local.
  if (v < xproc::kHandlesPerBlock || v > (uintptr_t{xproc::kLastBlock} + 1) * xproc::kHandlesPerBlock - 1)
    return false;  // no block names it: a local lookup fails it
  return v / xproc::kHandlesPerBlock != HandleBlock();
}

BOOL RemoteIsWindow(HWND hwnd) { return xproc::AskListener(xproc::kIsWindow, hwnd, WM_NULL, 0, 0); }

BOOL RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!xproc::CrossesProcesses(msg) || msg == WM_COPYDATA) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return xproc::AskListener(xproc::kPost, hwnd, msg, wParam, lParam);
}

bool RemoteSend(const std::shared_ptr<ThreadQueue>& self, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                Deadline deadline, bool block, LRESULT* result) {
  *result = 0;
  const COPYDATASTRUCT* cds = nullptr;
  if (msg == WM_COPYDATA) {
    cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // Checked here so that Frame can copy cbData bytes without looking again.
    if (!cds || cds->cbData > xproc::kMaxPayload || (cds->cbData && !cds->lpData)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
  } else if (!xproc::CrossesProcesses(msg)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // its pointers would mean nothing there
    return false;
  }
  // Connects, writes the request on this thread, then leaves the reply to the listener so that
  // this thread can handle sends meanwhile. Connecting and writing do not handle them yet.
  uint32_t target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd) / xproc::kHandlesPerBlock);
  int fd = xproc::Connect(target, deadline);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (!xproc::WriteAll(fd, xproc::Frame(xproc::kSend, hwnd, msg, wParam, lParam, cds), deadline)) {
    ::close(fd);
    SetLastError(xproc::TimeLeft(deadline) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TIMEOUT);
    return false;
  }
  auto pending = std::make_shared<xproc::Pending>();
  pending->tid = self->tid;
  {
    std::lock_guard<std::mutex> g(xproc::L().mu);
    // From here the listener owns `fd`; this thread must not close it, even on a timeout.
    xproc::L().handoff.push_back(xproc::Outgoing{fd, pending, {}, 0});
  }
  xproc::WakeListener();
  return xproc::WaitPending(self, pending, deadline, block, result);
}

}  // namespace platform::user
