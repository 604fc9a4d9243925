#include "platform/winmm/backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::sound {
namespace {

std::mutex& ChoiceMutex() {
  static std::mutex* mu = new std::mutex();
  return *mu;
}

Backend* g_backend = nullptr;  // set once under ChoiceMutex, never freed (sounds may end after exit)

Backend* ChooseLocked(const char* want) {
  if (g_backend) return g_backend;
  std::unique_ptr<Backend> b;
  if (want && std::strcmp(want, "sink") == 0) {
    b = MakeSink();
  } else if (want && std::strcmp(want, "dummy") == 0) {
    b = MakeMixer("dummy");
  } else {
    b = MakeMixer(nullptr);
    if (!b) b = MakeMixer("dummy");
  }
  if (!b) {
    std::fprintf(stderr, "winmm: no SDL_mixer output, sounds are only recorded\n");
    b = MakeSink();
  }
  g_backend = b.release();
  return g_backend;
}

}  // namespace

Backend& ActiveBackend() {
  std::lock_guard<std::mutex> lock(ChoiceMutex());
  return *ChooseLocked(std::getenv("MJ_SOUND"));
}

BackendKind ActiveBackendKind() { return ActiveBackend().Kind(); }

namespace testing {

bool UseRecordingSink() {
  std::lock_guard<std::mutex> lock(ChoiceMutex());
  return ChooseLocked("sink")->Kind() == BackendKind::Sink;
}

bool UseDummyDevice() {
  std::lock_guard<std::mutex> lock(ChoiceMutex());
  return ChooseLocked("dummy")->Kind() == BackendKind::Mixer;
}

void Reset() {
  ResetEffectChannel();
  CloseAllMciDevices();
  ActiveBackend().Forget();
}

}  // namespace testing
}  // namespace platform::sound
