// How the sound layer picks its output before anything plays: a machine with
// nothing to play on gets SDL's silent driver, so ALSA never gets to complain.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/winmm/backend.h"
#include "tests/platform/winmm/fixtures.h"

namespace {

namespace snd = platform::sound;

// A null expected driver means the choice is left to SDL. The rows also fix precedence: a headless
// run gets "dummy" even with an output present, while "sink" is kept when headless with no output.
TEST(SoundChoice, DriverFromWishDisplayAndOutput) {
  struct Case {
    const char* want;
    bool headless, output;
    const char* driver;  // nullptr: SDL's own device
  } cases[] = {
      {nullptr, false, true, nullptr},
      {"", false, true, nullptr},
      {"loud", false, true, nullptr},  // an unknown wish is no wish
      {nullptr, false, false, "dummy"},
      {nullptr, true, true, "dummy"},
      {"dummy", false, true, "dummy"},
      {"sink", false, true, "sink"},
      {"sink", true, false, "sink"},  // the tests' sink wins over everything
  };
  for (const Case& c : cases) {
    // The std::string wrapper makes + join text rather than add pointers, and a null wish is
    // swapped for "(none)" because a std::string cannot be built from null.
    SCOPED_TRACE(std::string(c.want ? c.want : "(none)") + (c.headless ? " headless" : "") +
                 (c.output ? " output" : ""));
    const char* driver = snd::ChooseDriver(c.want, c.headless, c.output);
    if (c.driver == nullptr)
      EXPECT_EQ(driver, nullptr);
    else
      EXPECT_STREQ(driver, c.driver);
  }
}

// The folders are passed in as arguments, so the rows describe made-up machines built from
// one-byte plain files.
TEST(SoundChoice, OutputFromServersAndAlsaDevices) {
  winmm_test::TempDir dir;
  const std::string root = dir.Path();
  // MakeDir makes one level and ignores failure, so "run" must come before "run/pulse"; a missing
  // folder shows up in the Write asserts below.
  for (const char* d : {"snd", "capture", "run", "run/pulse", "pw"}) dir.MakeDir(d);
  ASSERT_TRUE(dir.Write("snd/controlC0", {0}));
  ASSERT_TRUE(dir.Write("snd/pcmC0D0p", {0}));
  // Both sound folders hold controlC0, so only the pcm name, ending in p or c, separates the true
  // row from the false ones.
  ASSERT_TRUE(dir.Write("capture/controlC0", {0}));
  ASSERT_TRUE(dir.Write("capture/pcmC0D0c", {0}));  // a microphone plays nothing
  ASSERT_TRUE(dir.Write("run/pulse/native", {0}));
  ASSERT_TRUE(dir.Write("pw/pipewire-0", {0}));
  struct Case {
    const char* name;
    const char* sdlDriver;
    const char* pulseServer;
    // Owned strings, since root + "/none" is a temporary that a plain pointer would outlive.
    std::string runtimeDir, devSnd;
    bool present;
  } cases[] = {
      {"nothing at all", nullptr, nullptr, "", root + "/none", false},
      {"capture device only", nullptr, nullptr, root + "/capture", root + "/capture", false},
      {"empty variables", "", "", root + "/capture", root + "/capture", false},
      {"ALSA playback device", nullptr, nullptr, "", root + "/snd", true},
      {"PulseAudio socket", nullptr, nullptr, root + "/run", root + "/none", true},
      {"PipeWire socket", nullptr, nullptr, root + "/pw", root + "/none", true},
      {"PULSE_SERVER", nullptr, "tcp:host", "", root + "/none", true},
      {"SDL_AUDIODRIVER", "alsa", nullptr, "", root + "/none", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty runtimeDir is passed as null, so the "empty variables" row tests empty text only
    // for the first two arguments.
    EXPECT_EQ(snd::SoundOutputPresent(c.sdlDriver, c.pulseServer, c.runtimeDir.empty() ? nullptr : c.runtimeDir.c_str(),
                                      c.devSnd),
              c.present);
  }
}

}  // namespace
