// Test API of the sound layer: choose the recording sink and read what it
// heard. The sink needs no audio device; its sounds last their length on the
// layer clock (platform/kernel/clock.h), so a manual clock ends them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::sound {

enum class BackendKind { Sink, Mixer };

// Chooses the backend when none was chosen yet; the kind in use.
BackendKind ActiveBackendKind();

}  // namespace platform::sound

namespace platform::sound::testing {

// Makes the sink the backend unless another was chosen already; true when the sink is in use.
bool UseRecordingSink();
// Makes SDL2_mixer on SDL's dummy driver the backend unless another was chosen; true when it is in use.
bool UseDummyDevice();

struct EffectRecord {
  enum Kind {
    Played,   // started; `blocked` when the caller waited for its end
    Dropped,  // SND_NOSTOP while a sound played
    Stopped,  // a NULL sound
    Refused,  // missing, unreadable or not a PCM WAV
  };
  Kind kind = Played;
  std::string call;    // "sndPlaySoundA" or "PlaySoundA"
  std::string source;  // the GBK file name, "resource:<id>", "memory" or "" (NULL)
  DWORD flags = 0;
  uint64_t atMs = 0;   // layer clock at the call
  uint64_t play = 0;   // number of the start (Played)
  uint32_t durationMs = 0;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  bool blocked = false;
  uint64_t endedAtMs = 0;  // when a later sound or a stop cut it (0: ran to its end)
  BOOL result = FALSE;
};

struct MciRecord {
  std::string command;
  std::string answer;
  DWORD result = 0;
  uint64_t atMs = 0;
};

std::vector<EffectRecord> Effects();
// Effects SDL2_mixer converted to the device's format since it opened; a
// sound played again with unchanged samples is not converted again. 0 on the sink.
uint64_t EffectConversions();
std::vector<MciRecord> MciCommands();
// Stops the effect, closes every MCI device and forgets the records.
void Reset();

}  // namespace platform::sound::testing
