// One HTTP(S) download on libcurl, shared by the internet session and the
// HTML view: bounded in size and time, cancellable, safe on any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "platform/types.h"

namespace platform::web {

struct FetchLimits {
  size_t maxBytes = 1 << 20;  // a larger body is an error, not a cut text
  bool pathAsIs = false;      // send "//" and "/../" exactly as written
};

struct FetchResult {
  DWORD error = 0;        // 0, or an ERROR_INTERNET_* code (internet.h)
  long status = 0;        // the HTTP status of the last answer (errors have bodies too)
  std::string body;       // the bytes of the answer, at most maxBytes
  std::string contentType;
  std::string finalUrl;   // after redirects
};

// Starts libcurl, and the TLS library under it, for the whole process. Its
// start is not safe beside other threads, and a thread still inside it when
// the process ends races the TLS library's exit: the UI thread calls this
// before any download thread exists. Fetch calls it too, for programs that
// never did.
void StartInternet();

class Download;

// Gives a download up from another thread: Cancel ends a Fetch that runs, at
// once, and every later Fetch with this switch.
class FetchCancel {
 public:
  void Cancel();
  bool Cancelled() const { return m_cancelled.load(); }

 private:
  friend class Download;
  std::atomic<bool> m_cancelled{false};
  std::mutex m_lock;
  void* m_running = nullptr;  // the running download's libcurl multi handle
};

// Blocks until the answer is whole, the limits are hit or `cancel` is used.
FetchResult Fetch(const std::string& url, const FetchLimits& limits, FetchCancel* cancel = nullptr);

// The time limits every download obeys (milliseconds).
struct FetchTimeouts {
  long connectMs = 21000;  // as a socket connect
  long stallMs = 30000;    // no byte for this long ends the download
  long totalMs = 120000;   // whole download, also against a server that trickles
};
FetchTimeouts GetFetchTimeouts();

}  // namespace platform::web

namespace platform::testing {
// Replaces the time limits of every later download (tests of slow servers).
void SetFetchTimeouts(const web::FetchTimeouts& timeouts);
}  // namespace platform::testing
