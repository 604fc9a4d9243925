// Per-thread message queues: posting, sending within and across threads,
// retrieval in the order sent, posted, input, quit, paint, timer.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/kernel/clock.h"
#include "platform/kernel/poll_set.h"
#include "platform/kernel/sync.h"
#include "platform/user/internal.h"
#include "platform/user/socket_hooks.h"

namespace platform::user {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Far more than any sane backlog; beyond it posting fails instead of
// exhausting memory while a thread hangs.
constexpr size_t kMaxPosted = size_t{1} << 20;

constexpr unsigned kStreamSpinUs = 50;

KeyTranslator gTranslator = TranslateKeyMessage;

void EndThread(const std::shared_ptr<ThreadQueue>& q);

// Ends the thread's part in the layer when the thread ends.
struct ThreadHolder {
  std::shared_ptr<ThreadQueue> q;
  ~ThreadHolder() {
    if (q) EndThread(q);
  }
};

ThreadHolder& Holder() {
  thread_local ThreadHolder holder;
  return holder;
}

void EndThread(const std::shared_ptr<ThreadQueue>& q) {
  // At process exit the main thread's windows are left alone, as on Windows:
  // nothing may run against objects that static destruction is taking down.
  bool mainThread = static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
  while (!mainThread) {
    HWND next = nullptr;
    {
      Lock lk(S().mu);
      for (Window* w : q->windows)
        if (!w->destroying && (!w->parent || w->parent->queue != q)) {
          next = w->hwnd;
          break;
        }
    }
    if (!next) break;
    DestroyWindow(next);
  }
  Lock lk(S().mu);
  std::deque<std::shared_ptr<SentMessage>> sent;
  {
    QueueLock ql(q->mu);
    q->alive = false;
    sent.swap(q->sent);
    q->posted.Clear();
    q->input.clear();
  }
  for (auto& rec : sent) {
    rec->done = true;
    rec->result = 0;
    if (rec->sender) WakeQueueThread(*rec->sender);
  }
  sent.clear();  // a remote sender is told the window is gone
  q->focus = nullptr;
  q->timers.clear();
  auto it = S().queues.find(q->tid);
  if (it != S().queues.end() && it->second == q) S().queues.erase(it);
}

bool InRange(UINT m, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (m >= lo && m <= hi); }

bool MatchWindow(HWND filter, HWND h) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return h == nullptr;
  if (h == filter) return true;
  Window* f = Find(filter);
  Window* w = Find(h);
  return f && w && IsDescendant(f, w);
}

// Under q.mu (and S().mu when there is a window filter).
bool TakePosted(PostedList& posted, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  if (!posted.tally().AnyIn(lo, hi)) return false;
  for (size_t i = 0; i < posted.size(); ++i) {
    const MSG& m = posted[i];
    if (!InRange(m.message, lo, hi) || !MatchWindow(filter, m.hwnd)) continue;
    *out = m;
    if (remove) posted.Erase(i);
    return true;
  }
  return false;
}

// A key or character routed before the thread took its activation goes to
// the focus the thread has now (state lock held); the untranslated key it was
// remembered as follows it.
void SendOnToFocus(ThreadQueue& q, InputMsg& in) {
  MSG& m = in.msg;
  Window* f = Find(q.focus);
  const bool focused = f && !f->closed;
  const HWND to = focused ? f->hwnd : m.hwnd;
  const bool sys = in.systemKey || !focused;
  UINT msg = m.message;
  if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) msg = sys ? WM_SYSKEYDOWN : WM_KEYDOWN;
  if (msg == WM_KEYUP || msg == WM_SYSKEYUP) msg = sys ? WM_SYSKEYUP : WM_KEYUP;
  for (KeyChar& kc : q.keyChars)
    if (kc.key.hwnd == m.hwnd && kc.key.message == m.message && kc.key.wParam == m.wParam &&
        kc.key.lParam == m.lParam && kc.key.time == m.time) {
      kc.key.hwnd = to;
      kc.key.message = msg;
    }
  m.hwnd = to;
  m.message = msg;
  in.toFocus = false;
}

bool TakeInput(ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove, bool* routed) {
  auto& input = q.input;
  for (auto it = input.begin(); it != input.end(); ++it) {
    if (it->toFocus) SendOnToFocus(q, *it);
    const MSG& m = it->msg;
    if (!InRange(m.message, lo, hi) || !MatchWindow(filter, m.hwnd)) continue;
    *out = m;
    *routed = it->routed;
    if (remove) input.erase(it);
    return true;
  }
  return false;
}

bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

// Finds the next message for the calling thread after handling pending sends.
// `routed`: a device mouse message that still needs its preparation.
bool Retrieve(Lock& lk, ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove, bool* routed) {
  q.news = false;
  HandleSends(lk, q);
  *routed = false;
  bool found = false, quit = false;
  int quitCode = 0;
  {
    QueueLock ql(q.mu);
    found = TakePosted(q.posted, out, filter, lo, hi, remove);
    if (found && remove) q.streaming = true;
    found = found || TakeInput(q, out, filter, lo, hi, remove, routed);
    if (!found && q.quit && InRange(WM_QUIT, lo, hi)) {
      quit = true;
      quitCode = q.quitCode;
      if (remove) q.quit = false;
    }
  }
  if (quit) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0, GetTickCount(), CursorPos()};
    found = true;
  }
  if (!found && InRange(WM_PAINT, lo, hi)) {
    if (Window* w = FindPaintWindow(q, filter)) {
      *out = MSG{w->hwnd, WM_PAINT, 0, 0, GetTickCount(), CursorPos()};
      found = true;
    }
  }
  if (!found && InRange(WM_TIMER, lo, hi) && !q.timers.empty()) {
    uint64_t now = ClockNow();
    Timer* best = nullptr;
    for (Timer& t : q.timers)
      if (t.due <= now && MatchWindow(filter, t.hwnd) && (!best || t.due < best->due)) best = &t;
    if (best) {
      *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now),
                 CursorPos()};
      if (remove) {
        // One message per due timer; the next comes a period later, never in a burst.
        best->due += best->period;
        if (best->due <= now) best->due = now + best->period;
      }
      found = true;
    }
  }
  if (found && remove) {
    q.lastMessageTime = out->time;
    UINT m = out->message;
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) q.keysSeen.set(out->wParam & 0xFF);
    if (m == WM_KEYUP || m == WM_SYSKEYUP) q.keysSeen.reset(out->wParam & 0xFF);
  }
  if (!remove || out->message < WM_MOUSEFIRST || out->message > WM_MOUSELAST) *routed = false;
  return found;
}

// Lets the thread make the notices of its sockets without waiting, at most
// every millisecond: a thread that only peeks, or always finds something,
// still sees them. (Its waits watch the sockets anyway.)
PollSet* SocketsToLookAt(ThreadQueue& q) {
  PollSet* polls = q.pollsSeen.load();
  if (!polls || !polls->Busy()) return nullptr;
  const auto now = SteadyClock::now();
  if (now - q.socketsLooked < std::chrono::milliseconds(1)) return nullptr;
  q.socketsLooked = now;
  return polls;
}

void LookAtSockets(Lock& lk, ThreadQueue& q) {
  if (PollSet* polls = SocketsToLookAt(q)) {
    lk.unlock();
    polls->Wait(-1, 0);
    lk.lock();
  }
}

// The common retrieval without the state lock: no window filter, nothing
// sent, a posted message in range first in line. Anything else (and key
// messages, which update the thread's key state) takes the full way.
bool RetrievePostedFast(ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  if (filter) return false;
  if (PollSet* polls = SocketsToLookAt(q)) polls->Wait(-1, 0);
  QueueLock ql(q.mu);
  if (!q.sent.empty() || !q.posted.tally().AnyIn(lo, hi)) return false;
  for (size_t i = 0; i < q.posted.size(); ++i) {
    const MSG& m = q.posted[i];
    if (!InRange(m.message, lo, hi)) continue;
    if (IsKeyMessage(m.message)) return false;
    q.news = false;
    *out = m;
    if (remove) {
      q.posted.Erase(i);
      q.lastMessageTime = out->time;
      q.streaming = true;
    }
    return true;
  }
  return false;
}

// Retrieves as Retrieve does and prepares a routed mouse message, retrieving
// again when its preparation ate it.
bool RetrievePrepared(Lock& lk, ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  LookAtSockets(lk, q);
  for (;;) {
    bool routed = false;
    if (!Retrieve(lk, q, out, filter, lo, hi, remove, &routed)) return false;
    if (!routed) return true;
    lk.unlock();
    bool keep = PrepareRoutedMouse(*out);
    lk.lock();
    if (keep) return true;
  }
}

// The next due time among the timers a retrieval with this filter takes.
std::optional<uint64_t> NextTimerDueFor(const ThreadQueue& q, HWND filter, UINT lo, UINT hi) {
  if (!InRange(WM_TIMER, lo, hi)) return std::nullopt;
  std::optional<uint64_t> best;
  for (const Timer& t : q.timers)
    if (MatchWindow(filter, t.hwnd) && (!best || t.due < *best)) best = t.due;
  return best;
}

// How long the thread may sleep before a timer falls due: until the clock
// reads the due time, so that a 10 ms timer's ticks stay 10 ms apart.
Deadline UntilDue(std::optional<uint64_t> due) {
  if (platform::clock::IsManual()) return std::nullopt;  // the clock's listener wakes us
  if (!due) return std::nullopt;
  return platform::clock::RealTimeOf(*due);
}
Deadline TimerDeadline(const ThreadQueue& q) { return UntilDue(NextTimerDue(q)); }

Deadline Earlier(Deadline a, Deadline b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// A timer the filtered retrieval would take is due; others' timers do not wake it.
bool DueTimer(const ThreadQueue& q, HWND filter, UINT lo, UINT hi) {
  auto due = NextTimerDueFor(q, filter, lo, hi);
  return due && *due <= ClockNow();
}

bool MessageReady(ThreadQueue& q, DWORD mask) {
  if ((mask & (QS_POSTMESSAGE | QS_SENDMESSAGE | QS_INPUT | QS_PAINT)) && (q.news || SentWaiting(q))) return true;
  if (mask & QS_TIMER) {
    auto due = NextTimerDue(q);
    if (due && *due <= ClockNow()) return true;
  }
  return false;
}

// Queues a send to another thread and waits for its answer, handling sends
// to this thread meanwhile. False when the target ended or time ran out.
bool SendAcross(Lock& lk, const std::shared_ptr<ThreadQueue>& self, Window* w, UINT msg, WPARAM wParam,
                LPARAM lParam, Deadline deadline, bool block, LRESULT* result) {
  auto target = w->queue;
  if (!target->alive) return false;
  auto rec = std::make_shared<SentMessage>();
  rec->hwnd = w->hwnd;
  rec->msg = msg;
  rec->wParam = wParam;
  rec->lParam = lParam;
  rec->sender = self;
  {
    QueueLock ql(target->mu);
    target->sent.push_back(rec);
  }
  Wake(*target);
  while (!rec->done) {
    if (!block) HandleSends(lk, *self);
    if (rec->done || !target->alive) break;
    if (deadline && SteadyClock::now() >= *deadline) {
      QueueLock ql(target->mu);
      auto& pending = target->sent;
      pending.erase(std::remove(pending.begin(), pending.end(), rec), pending.end());
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    lk.unlock();
    WaitQueue(0, nullptr, deadline, [&] {
      Lock l(S().mu);
      return rec->done || !target->alive || (!block && SentWaiting(*self));
    });
    lk.lock();
  }
  *result = rec->result;
  return rec->done;
}

}  // namespace

DWORD WaitQueue(DWORD count, const HANDLE* handles, Deadline deadline, const std::function<bool()>& ready) {
  const SteadyClock::time_point* until = deadline ? &*deadline : nullptr;
  ThreadQueue* q = Holder().q.get();
  PollSet* polls = q ? q->pollsSeen.load() : nullptr;
  // A thread taking a stream of posts looks a little longer before it sleeps:
  // the next post usually follows within microseconds, and a sleep costs the
  // poster a system call to wake it and this thread a pass through the
  // scheduler. A thread with sockets to watch goes straight to its wait.
  unsigned spinUs = 0;
  if (q && q->streaming) {
    q->streaming = false;
    if (!polls) spinUs = kStreamSpinUs;
  }
  if (q && !polls) {
    // A set made meanwhile ends this wait: the caller waits again, in it.
    return platform::WaitForObjectsUntil(
        count, handles, until, [&] { return q->pollsSeen.load() != nullptr || ready(); }, nullptr, spinUs);
  }
  DWORD r = platform::WaitForObjectsUntil(count, handles, until, ready, polls, spinUs);
  q->socketsLooked = SteadyClock::now();
  return r;
}

std::shared_ptr<PollSet> PollSetOfWindow(HWND hwnd) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w || w->closed || w == S().desktop || !w->queue || !w->queue->alive) return nullptr;
  ThreadQueue& q = *w->queue;
  if (!q.polls) {
    q.polls = std::make_shared<PollSet>(q.tid);
    q.pollsSeen.store(q.polls.get());
    if (q.tid != GetCurrentThreadId()) WakeQueueThread(q);
  }
  return q.polls;
}

void WakeQueueThread(const ThreadQueue& q) { platform::WakeThread(q.tid); }

std::shared_ptr<ThreadQueue> EnsureQueue(Lock&) {
  ThreadHolder& h = Holder();
  if (!h.q) {
    h.q = std::make_shared<ThreadQueue>();
    h.q->tid = GetCurrentThreadId();
    S().queues[h.q->tid] = h.q;
    EnsureClockListener();
  }
  return h.q;
}

void Wake(ThreadQueue& q) {
  q.news = true;
  if (q.tid != GetCurrentThreadId()) WakeQueueThread(q);
}

bool SentWaiting(ThreadQueue& q) {
  QueueLock ql(q.mu);
  return !q.sent.empty();
}

bool HandleSends(Lock& lk, ThreadQueue& q) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> rec;
    {
      QueueLock ql(q.mu);
      if (q.sent.empty()) break;
      rec = q.sent.front();
      q.sent.pop_front();
    }
    any = true;
    lk.unlock();
    LRESULT r = CallProc(rec->hwnd, rec->msg, rec->wParam, rec->lParam);
    lk.lock();
    Complete(*rec, r);
  }
  return any;
}

void Complete(SentMessage& rec, LRESULT result) {
  rec.result = result;
  rec.done = true;
  if (rec.sender) WakeQueueThread(*rec.sender);
  if (rec.remote) AnswerRemote(*rec.remote, result);
}

void PurgeWindow(ThreadQueue& q, HWND hwnd) {
  std::vector<std::shared_ptr<SentMessage>> dropped;
  {
    QueueLock ql(q.mu);
    q.posted.RemoveIf([&](const MSG& m) { return m.hwnd == hwnd; });
    q.input.erase(std::remove_if(q.input.begin(), q.input.end(), [&](const InputMsg& m) { return m.msg.hwnd == hwnd; }),
                  q.input.end());
    for (auto it = q.sent.begin(); it != q.sent.end();) {
      if ((*it)->hwnd != hwnd) {
        ++it;
        continue;
      }
      dropped.push_back(*it);
      it = q.sent.erase(it);
    }
  }
  for (auto& rec : dropped) {
    rec->done = true;
    rec->result = 0;
    if (rec->sender) WakeQueueThread(*rec->sender);
  }
  dropped.clear();  // a remote sender is told the window is gone
}

void SendNotify(Lock&, Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!w->queue->alive) return;
  auto rec = std::make_shared<SentMessage>();
  rec->hwnd = w->hwnd;
  rec->msg = msg;
  rec->wParam = wParam;
  rec->lParam = lParam;
  {
    QueueLock ql(w->queue->mu);
    w->queue->sent.push_back(rec);
  }
  Wake(*w->queue);
}

bool IsInputMessage(UINT msg) {
  return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
}

BOOL PostInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Lock lk(S().mu);
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  return QueueInput(lk, w, MSG{hwnd, msg, wParam, lParam, GetTickCount(), CursorPos()}, false) ? TRUE : FALSE;
}

bool QueueInput(Lock& lk, Window* w, const MSG& m, bool routed) {
  InputMsg in;
  in.msg = m;
  in.routed = routed;
  return QueueInput(lk, w, in);
}

bool QueueInput(Lock&, Window* w, const InputMsg& in) {
  if (w->closed || !w->queue->alive) return false;
  {
    QueueLock ql(w->queue->mu);
    auto& input = w->queue->input;
    const MSG& m = in.msg;
    // Moves not yet retrieved collapse into the latest one, as on Windows, so a
    // busy thread sees where the pointer is rather than every step it took.
    if (m.message == WM_MOUSEMOVE && !input.empty() && input.back().msg.message == WM_MOUSEMOVE &&
        input.back().msg.hwnd == m.hwnd && input.back().routed == in.routed)
      input.back().msg = m;
    else
      input.push_back(in);
  }
  Wake(*w->queue);
  return true;
}

enum class Posting { Queued, Full, Ended };

// Queues a posted message. `wake`: the thread to wake once the caller has let
// go of the state lock (0: none), so the posting thread never makes that system
// call while the receiver may want the lock.
static Posting PushPosted(ThreadQueue& q, const MSG& m, DWORD* wake) {
  *wake = 0;
  {
    QueueLock ql(q.mu);
    if (!q.alive) return Posting::Ended;
    if (q.posted.size() >= kMaxPosted) return Posting::Full;
    q.posted.Push(m);
  }
  // One wake-up until the thread looks at its queue again: every wait that
  // cares about posts sees `news` first, so a busy receiver costs no more.
  if (!q.news.exchange(true) && q.tid != GetCurrentThreadId()) *wake = q.tid;
  return Posting::Queued;
}

static void WakeAfterPost(DWORD tid) {
  if (tid) platform::WakeThread(tid);
}

// Posts to a window of this process; the error to report, or 0. `caller`: the
// posting thread gets a queue first, as any queue call of its own does.
static DWORD PostToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool caller) {
  DWORD wake = 0;
  {
    Lock lk(S().mu);
    if (caller) EnsureQueue(lk);
    Window* w = Find(hwnd);
    if (!w || w->closed || w == S().desktop || !w->queue || !w->queue->alive) return ERROR_INVALID_WINDOW_HANDLE;
    if (PushPosted(*w->queue, MSG{hwnd, msg, wParam, lParam, GetTickCount(), CursorPos()}, &wake) != Posting::Queued)
      return ERROR_NOT_ENOUGH_QUOTA;
  }
  WakeAfterPost(wake);
  return 0;
}

BOOL PostFromOutside(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostToWindow(hwnd, msg, wParam, lParam, false) == 0 ? TRUE : FALSE;
}

void PostedList::Push(const MSG& m) {
  if (count_ == ring_.size()) {
    std::vector<MSG> bigger(ring_.empty() ? 16 : ring_.size() * 2);
    for (size_t i = 0; i < count_; ++i) bigger[i] = At(i);
    ring_.swap(bigger);
    head_ = 0;
  }
  At(count_++) = m;
  tally_.Add(m.message);
}

void PostedList::Erase(size_t i) {
  tally_.Remove(At(i).message);
  // Whichever side is shorter moves up one place.
  if (i < count_ / 2) {
    for (size_t k = i; k > 0; --k) At(k) = At(k - 1);
    head_ = (head_ + 1) & (ring_.size() - 1);
  } else {
    for (size_t k = i; k + 1 < count_; ++k) At(k) = At(k + 1);
  }
  --count_;
  Emptied();
}

void PostedList::RemoveIf(const std::function<bool(const MSG&)>& drop) {
  size_t kept = 0;
  for (size_t i = 0; i < count_; ++i) {
    if (drop(At(i))) {
      tally_.Remove(At(i).message);
      continue;
    }
    if (kept != i) At(kept) = At(i);
    ++kept;
  }
  count_ = kept;
  Emptied();
}

void PostedList::Clear() {
  count_ = 0;
  tally_.Clear();
  Emptied();
}

// The ring a backlog grew is given back once it is empty; a usual one stays.
void PostedList::Emptied() {
  if (count_ > 0) return;
  head_ = 0;
  if (ring_.size() > 4096) std::vector<MSG>().swap(ring_);
}

void MessageTally::Add(UINT m) {
  for (auto& [number, count] : counts_)
    if (number == m) {
      ++count;
      return;
    }
  counts_.emplace_back(m, 1);
}

void MessageTally::Remove(UINT m) {
  for (auto it = counts_.begin(); it != counts_.end(); ++it)
    if (it->first == m) {
      if (--it->second == 0) counts_.erase(it);
      return;
    }
}

bool MessageTally::AnyIn(UINT lo, UINT hi) const {
  for (const auto& [number, count] : counts_)
    if (InRange(number, lo, hi)) return true;
  return false;
}

void SetKeyTranslator(KeyTranslator fn) {
  Lock lk(S().mu);
  gTranslator = fn;
}

}  // namespace platform::user

using namespace platform::user;

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    // Its data lives only as long as a send; a post could not keep it.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!hwnd) return PostThreadMessageA(GetCurrentThreadId(), msg, wParam, lParam);
  if (IsRemoteHandle(hwnd)) return RemotePost(hwnd, msg, wParam, lParam);
  if (DWORD error = PostToWindow(hwnd, msg, wParam, lParam, true)) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The queue this thread last posted to by id: a stream of posts to one
  // thread skips the state lock while that queue takes posts.
  thread_local std::shared_ptr<ThreadQueue> last;
  DWORD wake = 0;
  if (last && last->tid == threadId) {
    switch (PushPosted(*last, MSG{nullptr, msg, wParam, lParam, GetTickCount(), CursorPosSeen()}, &wake)) {
      case Posting::Queued:
        WakeAfterPost(wake);
        return TRUE;
      case Posting::Full:
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
      case Posting::Ended:
        last.reset();  // the id may name a new thread now
        break;
    }
  }
  {
    Lock lk(S().mu);
    EnsureQueue(lk);
    auto it = S().queues.find(threadId);
    if (it == S().queues.end() || !it->second->alive) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    if (PushPosted(*it->second, MSG{nullptr, msg, wParam, lParam, GetTickCount(), CursorPos()}, &wake) !=
        Posting::Queued) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return FALSE;
    }
    last = it->second;
  }
  WakeAfterPost(wake);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  Lock lk(S().mu);
  auto q = EnsureQueue(lk);
  QueueLock ql(q->mu);
  q->quit = true;
  q->quitCode = exitCode;
  q->news = true;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Lock lk(S().mu);
  // A message to a window of this thread is a call: one look-up under the
  // lock, no counted reference to the queue.
  ThreadQueue* own = Holder().q.get();
  if (own && !IsRemoteHandle(hwnd)) {
    Window* w = Find(hwnd);
    if (w && w != S().desktop && w->queue.get() == own) {
      WNDPROC proc = w->proc;
      lk.unlock();
      return CallFoundProc(proc, hwnd, msg, wParam, lParam);
    }
  }
  auto self = EnsureQueue(lk);
  if (IsRemoteHandle(hwnd)) {
    lk.unlock();
    LRESULT r = 0;
    RemoteSend(self, hwnd, msg, wParam, lParam, std::nullopt, false, &r);
    return r;
  }
  Window* w = Find(hwnd);
  if (!w || w == S().desktop) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->queue == self) {
    lk.unlock();
    return CallProc(hwnd, msg, wParam, lParam);
  }
  LRESULT r = 0;
  SendAcross(lk, self, w, msg, wParam, lParam, std::nullopt, false, &r);
  return r;
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            PDWORD_PTR result) {
  if (result) *result = 0;
  Lock lk(S().mu);
  auto self = EnsureQueue(lk);
  if (IsRemoteHandle(hwnd)) {
    lk.unlock();
    LRESULT r = 0;
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    if (!RemoteSend(self, hwnd, msg, wParam, lParam, deadline, (flags & SMTO_BLOCK) != 0, &r)) return 0;
    if (result) *result = static_cast<DWORD_PTR>(r);
    return 1;
  }
  Window* w = Find(hwnd);
  if (!w || w == S().desktop) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LRESULT r = 0;
  if (w->queue == self) {
    lk.unlock();
    r = CallProc(hwnd, msg, wParam, lParam);
  } else {
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    if (!SendAcross(lk, self, w, msg, wParam, lParam, deadline, (flags & SMTO_BLOCK) != 0, &r)) return 0;
  }
  if (result) *result = static_cast<DWORD_PTR>(r);
  return 1;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  if (ThreadQueue* own = Holder().q.get(); own && RetrievePostedFast(*own, msg, hwnd, filterMin, filterMax, true))
    return msg->message == WM_QUIT ? FALSE : TRUE;
  Lock lk(S().mu);
  auto q = EnsureQueue(lk);
  if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !Find(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  while (!RetrievePrepared(lk, *q, msg, hwnd, filterMin, filterMax, true)) {
    Deadline d = UntilDue(NextTimerDueFor(*q, hwnd, filterMin, filterMax));
    lk.unlock();
    WaitQueue(0, nullptr, d, [&] {
      if (q->news || SentWaiting(*q)) return true;
      if (!InRange(WM_TIMER, filterMin, filterMax)) return false;
      Lock l(S().mu);
      return DueTimer(*q, hwnd, filterMin, filterMax);
    });
    lk.lock();
  }
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  if (ThreadQueue* own = Holder().q.get(); own && RetrievePostedFast(*own, msg, hwnd, filterMin, filterMax, remove))
    return TRUE;
  Lock lk(S().mu);
  auto q = EnsureQueue(lk);
  return RetrievePrepared(lk, *q, msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_KEYUP &&
      msg->message != WM_SYSKEYUP)
    return FALSE;
  KeyTranslator fn;
  {
    Lock lk(S().mu);
    fn = gTranslator;
  }
  return fn ? fn(msg) : TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  {
    Lock lk(S().mu);
    Window* w = Find(msg->hwnd);
    if (!w || w->queue->tid != GetCurrentThreadId()) return 0;
  }
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD wakeMask) {
  if (waitAll) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return WAIT_FAILED;
  }
  if (count > 0) {
    // Objects already signalled come first.
    DWORD r = platform::WaitForObjectsOr(count, handles, 0, nullptr);
    if (r != WAIT_TIMEOUT) return r;
  }
  // Posts that came meanwhile answer without the state lock a poster may want.
  if (ThreadQueue* own = Holder().q.get(); own && (wakeMask & QS_POSTMESSAGE) && own->news && !SentWaiting(*own))
    return WAIT_OBJECT_0 + count;
  Lock lk(S().mu);
  auto q = EnsureQueue(lk);
  Deadline deadline;
  if (ms != INFINITE) deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if ((wakeMask & QS_SENDMESSAGE) && HandleSends(lk, *q)) return WAIT_OBJECT_0 + count;
    if (MessageReady(*q, wakeMask)) return WAIT_OBJECT_0 + count;
    if (deadline && SteadyClock::now() >= *deadline) return WAIT_TIMEOUT;
    Deadline d = Earlier(deadline, (wakeMask & QS_TIMER) ? TimerDeadline(*q) : std::nullopt);
    lk.unlock();
    DWORD r = WaitQueue(count, handles, d, [&] {
      Lock l(S().mu);
      return SentWaiting(*q) || MessageReady(*q, wakeMask);
    });
    lk.lock();
    if (r == WAIT_FAILED || r < WAIT_OBJECT_0 + count) return r;
  }
}

DWORD GetMessageTime() {
  Lock lk(S().mu);
  return EnsureQueue(lk)->lastMessageTime;
}
