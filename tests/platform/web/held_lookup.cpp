/*
 * Interposes getaddrinfo so that lookups of one chosen name block while others are forwarded. The
 * test's thread and the resolver threads meet in one State under its mutex: the name is the gate,
 * the waiting count tells how many stand behind it. Call Hold before the lookup starts.
 */
#include "tests/platform/web/held_lookup.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace heldlookup {
namespace {

struct State {
  std::mutex lock;
  // Lookups, AwaitWaiting and Release wait here for different conditions, hence notify_all.
  std::condition_variable changed;
  std::string name;
  int waiting = 0;
};

// Never destroyed: a resolver thread may still leave it while the program ends.
State& Shared() {
  static State* state = new State;
  return *state;
}

}  // namespace

void Hold(const std::string& name) {
  for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(proxy);
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.lock);
  s.name = name;
}

bool AwaitWaiting() {
  State& s = Shared();
  std::unique_lock<std::mutex> lock(s.lock);
  return s.changed.wait_for(lock, std::chrono::seconds(20), [&] { return s.waiting > 0; });
}

bool Waiting() {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.waiting > 0;
}

void Release() {
  State& s = Shared();
  std::unique_lock<std::mutex> lock(s.lock);
  s.name.clear();
  s.changed.notify_all();
  s.changed.wait(lock, [&] { return s.waiting == 0; });
}

}  // namespace heldlookup

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
  using heldlookup::State;
  State& s = heldlookup::Shared();
  {
    std::unique_lock<std::mutex> lock(s.lock);
    if (node && !s.name.empty() && s.name == node) {
      ++s.waiting;
      s.changed.notify_all();
      // Ends once Release clears the name or Hold sets another; the mutex is free meanwhile, so
      // several lookups can wait.
      s.changed.wait_for(lock, std::chrono::seconds(30), [&] { return s.name != node; });
      --s.waiting;
      s.changed.notify_all();
      return EAI_NONAME;
    }
  }
  using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  // RTLD_NEXT finds the definition after this one, where a plain call would recurse. The lock is
  // already dropped.
  static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return real ? real(node, service, hints, res) : EAI_SYSTEM;
}
