// The operations the effect channel and the MCI devices need from whatever
// makes the sound: SDL2_mixer on a device (or on SDL's dummy driver), or the
// recording sink of the tests. Chosen once, at first use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/winmm/testing.h"
#include "platform/winmm/wav.h"

namespace platform::sound {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual BackendKind Kind() const = 0;

  // The effect channel. Calls are serialised by the caller, except Wait.
  // `play` numbers each start; a later start or Stop ends the earlier one.
  virtual bool StartEffect(const Wav& wav, uint64_t play) = 0;
  virtual void StopEffect() = 0;
  virtual bool EffectSounding(uint64_t play) = 0;
  // Effects converted for the device so far (testing::EffectConversions).
  virtual uint64_t Conversions() { return 0; }
  // Blocks until `play` (of `durationMs`) has ended or was stopped.
  virtual void WaitEffect(uint64_t play, uint32_t durationMs) = 0;

  // One music stream; calls are serialised by the caller. Load checks the file
  // (a Linux path) and gives its length; 0 or an MCI error code.
  virtual uint32_t LoadMusic(const std::string& path, void** music, uint32_t* lengthMs) = 0;
  virtual void FreeMusic(void* music) = 0;
  virtual bool StartMusic(void* music, uint32_t fromMs, uint32_t lengthMs) = 0;
  virtual void HaltMusic() = 0;
  virtual bool MusicSounding(void* music) = 0;
  virtual uint32_t MusicPositionMs(void* music) = 0;

  // What happened, for the recording sink; the others forget it.
  virtual void Note(const testing::EffectRecord&) {}
  virtual void NoteStop(uint64_t /*play*/, uint64_t /*atMs*/) {}
  virtual void NoteMci(const testing::MciRecord&) {}
  virtual std::vector<testing::EffectRecord> EffectLog() { return {}; }
  virtual std::vector<testing::MciRecord> MciLog() { return {}; }
  virtual void Forget() {}
};

// The backend in use, chosen at the first call: MJ_SOUND=sink forces the
// recording sink, MJ_SOUND=dummy SDL's dummy driver, and so do MJ_DISPLAY=headless
// and a machine with no sound output; otherwise the default audio device, then
// the dummy driver, then (SDL_mixer unusable) the sink.
Backend& ActiveBackend();

// The choice above: "sink", "dummy", or nullptr for SDL's own device.
const char* ChooseDriver(const char* want, bool headless, bool outputPresent);

// Whether SDL could find something to play on: a driver the user named, a
// sound server's socket, or an ALSA playback device under `devSnd`. Asking SDL
// instead makes ALSA print its complaints on a machine without a card.
bool SoundOutputPresent(const char* sdlDriver, const char* pulseServer, const char* runtimeDir,
                        const std::string& devSnd);

std::unique_ptr<Backend> MakeSink();
// SDL2_mixer on `driver` (nullptr: SDL's choice); nullptr when it cannot open.
std::unique_ptr<Backend> MakeMixer(const char* driver);

// Back to silence: the channel stopped, every MCI device closed (testing::Reset).
void ResetEffectChannel();
void CloseAllMciDevices();

// Music length through SDL2_mixer on the dummy driver (opened once, lazily),
// so the sink answers "status … length" as a device would. 0 or an MCI error.
uint32_t ProbeMusic(const std::string& path, uint32_t* lengthMs);

}  // namespace platform::sound
