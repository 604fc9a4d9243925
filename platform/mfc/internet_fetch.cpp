// Downloads on libcurl's easy interface: one handle per download, so any
// thread may fetch without sharing state.
#include "platform/mfc/internet_fetch.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

#include "platform/mfc/internet.h"

namespace platform::web {
namespace {

// Guards g_timeouts, which a download's thread reads while another may replace it.
std::mutex g_timeoutsLock;
FetchTimeouts g_timeouts;

using Clock = std::chrono::steady_clock;

// State of one transfer, shared by Fetch and the two libcurl callbacks through a plain pointer.
// The three flags record why the transfer was stopped on this side, which libcurl's own result
// code cannot tell.
struct Transfer {
  const FetchLimits* limits;
  const FetchCancel* cancel;
  std::string body;
  bool tooLarge = false;
  bool stalled = false;
  bool cancelled = false;
  long stallMs = 0;
  // Starts at creation, so the wait for the first byte counts towards the stall limit as well.
  Clock::time_point lastByte = Clock::now();
  curl_off_t lastNow = 0;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Checked before appending, so the body never exceeds the limit. With maxBytes 100 and 90 bytes
  // held, a piece of 10 is taken and one of 11 ends the transfer.
  if (t->body.size() + n > t->limits->maxBytes) {
    t->tooLarge = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  t->body.append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<Transfer*>(user);
  if (t->cancel && t->cancel->Cancelled()) {
    t->cancelled = true;
    // A nonzero return makes libcurl abort the transfer.
    return 1;
  }
  auto now = Clock::now();
  // Bytes in both directions count as life, so a change in their sum restarts the stall clock.
  // With stallMs 30000 the transfer ends at the first call more than 30 seconds after the last
  // change seen.
  if (downloaded + uploaded != t->lastNow) {
    t->lastNow = downloaded + uploaded;
    t->lastByte = now;
  } else if (std::chrono::duration_cast<std::chrono::milliseconds>(now - t->lastByte).count() > t->stallMs) {
    t->stalled = true;
    return 1;
  }
  return 0;
}

DWORD ErrorOf(CURLcode code, const Transfer& t) {
  // The flags come before the code: a stop made by a callback reaches here as a write error or an
  // abort, which the switch would turn into ERROR_INTERNET_INTERNAL_ERROR.
  if (t.tooLarge) return ERROR_INTERNET_CONNECTION_ABORTED;
  if (t.cancelled) return ERROR_INTERNET_OPERATION_CANCELLED;
  if (t.stalled) return ERROR_INTERNET_TIMEOUT;
  switch (code) {
    case CURLE_OK: return 0;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

}  // namespace

void StartInternet() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until it has finished, so none goes on with
  // libcurl half started.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void FetchCancel::Cancel() {
  // Set before the lock is taken. A download that registers later sees the flag at the top of Run,
  // and one already registered is woken below, so neither order misses the cancel.
  m_cancelled = true;
  std::lock_guard<std::mutex> lock(m_lock);
  // The lock is held over the wakeup because ~Download clears m_running under it before freeing
  // the handle.
  if (m_running) curl_multi_wakeup(static_cast<CURLM*>(m_running));
}

// One transfer on its own multi handle, so that a cancel from another thread
// wakes its wait at once.
class Download {
 public:
  // The easy handle is borrowed: Fetch makes it and frees it after this object is gone. A failed
  // curl_multi_init is kept as null and reported by Run.
  Download(CURL* easy, FetchCancel* cancel) : m_easy(easy), m_multi(curl_multi_init()), m_cancel(cancel) {
    if (m_multi) curl_multi_add_handle(m_multi, m_easy);
    if (m_cancel) {
      std::lock_guard<std::mutex> lock(m_cancel->m_lock);
      m_cancel->m_running = m_multi;
    }
  }
  ~Download() {
    if (m_cancel) {
      std::lock_guard<std::mutex> lock(m_cancel->m_lock);
      // Unregistered before the cleanup below, or a cancel from another thread could wake a freed
      // handle.
      m_cancel->m_running = nullptr;
    }
    if (m_multi) {
      curl_multi_remove_handle(m_multi, m_easy);
      curl_multi_cleanup(m_multi);
    }
  }
  // The transfer's own result, or a failure of the multi interface; *cancelled when given up.
  CURLcode Run(bool* cancelled) {
    if (!m_multi) return CURLE_OUT_OF_MEMORY;
    for (;;) {
      // Tested on each round, before any work, so a switch that was already used ends the download
      // without connecting.
      if (m_cancel && m_cancel->Cancelled()) {
        *cancelled = true;
        return CURLE_ABORTED_BY_CALLBACK;
      }
      int running = 0;
      if (curl_multi_perform(m_multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
      // No running transfer means the only one has ended, and its result waits in the message
      // queue.
      if (running == 0) {
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(m_multi, &left)) {
          if (m->msg == CURLMSG_DONE && m->easy_handle == m_easy) return m->data.result;
        }
        return CURLE_FAILED_INIT;
      }
      // The progress callback, and with it the stall check, runs at least once a second.
      if (curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr) != CURLM_OK) return CURLE_FAILED_INIT;
    }
  }

 private:
  CURL* m_easy;
  CURLM* m_multi;
  FetchCancel* m_cancel;
};

FetchTimeouts GetFetchTimeouts() {
  std::lock_guard<std::mutex> lock(g_timeoutsLock);
  return g_timeouts;
}

FetchResult Fetch(const std::string& url, const FetchLimits& limits, FetchCancel* cancel) {
  FetchResult result;
  // curl reads any scheme it was built with (file, ftp ...); only the web is ours to open.
  auto lower = url.substr(0, 8);
  for (auto& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
    result.error = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    return result;
  }
  StartInternet();
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = ERROR_INTERNET_INTERNAL_ERROR;
    return result;
  }
  FetchTimeouts timeouts = GetFetchTimeouts();
  // Filled by position, so the order of the fields in Transfer matters here. It must outlive the
  // download, since libcurl keeps its address.
  Transfer t{&limits, cancel, {}, false, false, false, timeouts.stallMs};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
  // several threads download.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A download given up or ended leaves a name lookup that still runs to its
  // thread instead of waiting for the resolver, which may take minutes.
  curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects need their own limit: the scheme test above sees only the first address.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Without this libcurl folds "/../" and "/./" before it sends the path.
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, limits.pathAsIs ? 1L : 0L);
  // Local addresses never go through the environment's proxy.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeouts.totalMs);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  // Progress calls are off by default; without them neither a stall nor the cancel check in
  // OnProgress would run.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  CURLcode code;
  {
    // The inner scope takes the easy handle off its multi handle before the queries and the
    // cleanup below.
    Download download(curl, cancel);
    code = download.Run(&t.cancelled);
  }
  result.error = ErrorOf(code, t);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  char* type = nullptr;
  // The text belongs to the handle, so it is copied before curl_easy_cleanup frees it. The same
  // holds for the address.
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) result.contentType = type;
  char* final = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &final) == CURLE_OK && final) result.finalUrl = final;
  curl_easy_cleanup(curl);
  // A failed download returns no partial body, though status, type and address may be set.
  if (result.error == 0) result.body = std::move(t.body);
  return result;
}

}  // namespace platform::web

namespace platform::testing {
void SetFetchTimeouts(const web::FetchTimeouts& timeouts) {
  std::lock_guard<std::mutex> lock(web::g_timeoutsLock);
  web::g_timeouts = timeouts;
}
}  // namespace platform::testing
