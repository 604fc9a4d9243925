// Host names and dotted addresses for the socket layer.
#include "platform/winsock/socket_core.h"

#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace platform::wsock {
namespace {

// How long a name lookup may take before it counts as failed.
constexpr auto kResolveLimit = std::chrono::seconds(5);

// Shared by the caller of Resolve and its lookup thread; mu guards the fields below. Each side
// holds a shared_ptr, so the job lives until the slower one is finished.
struct LookupJob {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  int code = 0;
  std::vector<uint32_t> addresses;
};

int CodeFromGai(int rc) {
  switch (rc) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    default: return WSANO_RECOVERY;
  }
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// Parses one part of a dotted address: decimal, octal (leading 0) or
// hexadecimal (0x); advances `p`.
bool ParsePart(const char*& p, uint64_t* value) {
  int base = 10;
  // The leading 0 stays unread unless an x follows, so a lone "0" parses as an octal zero.
  if (*p == '0') {
    base = 8;
    if (p[1] == 'x' || p[1] == 'X') {
      base = 16;
      p += 2;
      if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    }
  }
  // Refuses an empty part, as in "1..2" or after a trailing dot.
  if (!std::isdigit(static_cast<unsigned char>(*p)) && base != 16) return false;
  uint64_t v = 0;
  for (;; ++p) {
    int d;
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && std::isxdigit(c)) {
      d = std::tolower(c) - 'a' + 10;
    } else {
      break;
    }
    // Refuses 8 and 9 in an octal part: "08" is no number here.
    if (d >= base) return false;
    v = v * base + d;
    // Checked after each digit, so v cannot overflow 64 bits however long the text is.
    if (v > 0xFFFFFFFFu) return false;
  }
  *value = v;
  return true;
}

}  // namespace

// Tries a dotted address first, then the reserved names, and only then starts a lookup thread.
// Addresses are in network byte order; the result is 0 or a WinSock code.
int Resolve(const char* host, std::vector<uint32_t>* addresses) {
  addresses->clear();
  if (!host) return WSAEFAULT;
  uint32_t ip;
  if (ParseDotted(host, &ip)) {
    addresses->push_back(ip);
    return 0;
  }
  std::string name(host);
  // An empty name means this machine.
  if (name.empty()) {
    char self[256] = {};
    if (gethostname(self, sizeof self - 1) != 0) return WSANO_RECOVERY;
    name = self;
  }
  // Reserved for names that never resolve; no lookup needed.
  if (name.size() > 253 || EndsWithNoCase(name, ".invalid") || strcasecmp(name.c_str(), "invalid") == 0) {
    return WSAHOST_NOT_FOUND;
  }
  auto job = std::make_shared<LookupJob>();
  // Captures copies of the pointer and the name, because the thread may still run after Resolve
  // has returned and the caller's string is gone.
  auto lookup = [job, name] {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(name.c_str(), nullptr, &hints, &list);
    std::vector<uint32_t> found;
    for (addrinfo* a = list; rc == 0 && a; a = a->ai_next) {
      if (a->ai_family != AF_INET) continue;
      uint32_t v = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
      // Drops duplicates but keeps the system's order.
      if (std::find(found.begin(), found.end(), v) == found.end()) found.push_back(v);
    }
    if (list) freeaddrinfo(list);
    // Locked only after the slow lookup; holding it during getaddrinfo would keep the caller from
    // waking at its limit.
    std::lock_guard<std::mutex> lock(job->mu);
    job->code = rc != 0 ? CodeFromGai(rc) : (found.empty() ? WSANO_DATA : 0);
    job->addresses = std::move(found);
    job->done = true;
    job->cv.notify_all();
  };
  try {
    std::thread(lookup).detach();
  } catch (const std::system_error&) {
    return WSANO_RECOVERY;
  }
  // The predicate covers a lookup that finished before the wait began, as well as spurious
  // wake-ups.
  std::unique_lock<std::mutex> lock(job->mu);
  // A lookup that outlives the limit finishes on its own thread and is dropped.
  if (!job->cv.wait_for(lock, kResolveLimit, [&] { return job->done; })) return WSATRY_AGAIN;
  *addresses = job->addresses;
  return job->code;
}

bool ParseDotted(const char* text, uint32_t* address) {
  if (!text || !*text) return false;
  uint64_t parts[4];
  int count = 0;
  const char* p = text;
  for (;;) {
    // The count is tested first, so a fifth part is refused before it could be stored past the
    // array.
    if (count == 4 || !ParsePart(p, &parts[count])) return false;
    ++count;
    if (*p == '\0') break;
    if (*p != '.') return false;
    ++p;
  }
  uint64_t v;
  switch (count) {
    // ParsePart has already limited a single part to 32 bits.
    case 1: v = parts[0]; break;
    case 2:
      if (parts[0] > 0xFF || parts[1] > 0xFFFFFF) return false;
      v = parts[0] << 24 | parts[1];
      break;
    case 3:
      if (parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0xFFFF) return false;
      v = parts[0] << 24 | parts[1] << 16 | parts[2];
      break;
    default:
      for (int i = 0; i < 4; ++i) {
        if (parts[i] > 0xFF) return false;
      }
      v = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
      break;
  }
  *address = htonl(static_cast<uint32_t>(v));
  return true;
}

}  // namespace platform::wsock
