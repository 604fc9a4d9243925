/*
 * Chooses what plays the process's sounds, once, and hands the same backend to every later caller.
 * The choice weighs the requested name, a headless display and signs of a sound output, then falls
 * back until something works, with the recording sink as last resort. The first caller decides,
 * test helpers included, so a test must make its choice before anything plays.
 */
#include "platform/winmm/backend.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::sound {
namespace {

// Allocated and never freed, so it can still be locked while static objects are being destroyed.
std::mutex& ChoiceMutex() {
  static std::mutex* mu = new std::mutex();
  return *mu;
}

Backend* g_backend = nullptr;  // set once under ChoiceMutex, never freed (sounds may end after exit)

bool Named(const char* s) { return s != nullptr && *s != '\0'; }

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Asked for by name (`./dev run --headless`); a display that is merely absent keeps the sound device.
bool HeadlessAskedFor() {
  const char* display = std::getenv("MJ_DISPLAY");
  return display != nullptr && std::strcmp(display, "headless") == 0;
}

// The caller holds ChoiceMutex. Once a backend exists `want` is ignored.
Backend* ChooseLocked(const char* want) {
  if (g_backend) return g_backend;
  std::unique_ptr<Backend> b;
  const char* driver = ChooseDriver(want, HeadlessAskedFor(),
                                    SoundOutputPresent(std::getenv("SDL_AUDIODRIVER"), std::getenv("PULSE_SERVER"),
                                                       std::getenv("XDG_RUNTIME_DIR"), "/dev/snd"));
  if (driver && std::strcmp(driver, "sink") == 0) {
    b = MakeSink();
  } else {
    b = MakeMixer(driver);
    // Tried only after SDL's own device failed; a failed "dummy" goes straight to the sink.
    if (!b && driver == nullptr) b = MakeMixer("dummy");
  }
  if (!b) {
    std::fprintf(stderr, "winmm: no SDL_mixer output, sounds are only recorded\n");
    b = MakeSink();
  }
  g_backend = b.release();
  return g_backend;
}

}  // namespace

// A requested sink wins even over a headless display; an unknown name counts as no request.
const char* ChooseDriver(const char* want, bool headless, bool outputPresent) {
  if (want && std::strcmp(want, "sink") == 0) return "sink";
  if ((want && std::strcmp(want, "dummy") == 0) || headless || !outputPresent) return "dummy";
  return nullptr;
}

bool SoundOutputPresent(const char* sdlDriver, const char* pulseServer, const char* runtimeDir,
                        const std::string& devSnd) {
  if (Named(sdlDriver) || Named(pulseServer)) return true;
  if (Named(runtimeDir) &&
      (Exists(std::string(runtimeDir) + "/pulse/native") || Exists(std::string(runtimeDir) + "/pipewire-0")))
    return true;
  // ALSA names playback devices pcmC<card>D<device>p.
  DIR* dir = ::opendir(devSnd.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // pcmC0D0p matches; pcmC0D0c, a capture device, does not.
    if (name.rfind("pcmC", 0) == 0 && name.size() > 5 && name.back() == 'p') found = true;
  }
  ::closedir(dir);
  return found;
}

Backend& ActiveBackend() {
  std::lock_guard<std::mutex> lock(ChoiceMutex());
  return *ChooseLocked(std::getenv("MJ_SOUND"));
}

BackendKind ActiveBackendKind() { return ActiveBackend().Kind(); }

namespace testing {

bool UseRecordingSink() {
  std::lock_guard<std::mutex> lock(ChoiceMutex());
  // False when an earlier call already settled on the mixer.
  return ChooseLocked("sink")->Kind() == BackendKind::Sink;
}

bool UseDummyDevice() {
  std::lock_guard<std::mutex> lock(ChoiceMutex());
  return ChooseLocked("dummy")->Kind() == BackendKind::Mixer;
}

void Reset() {
  ResetEffectChannel();
  CloseAllMciDevices();
  // Last, so that whatever the two steps above noted is forgotten too.
  ActiveBackend().Forget();
}

}  // namespace testing
}  // namespace platform::sound
