// RIFF WAV reading for the effect channel: PCM, 8 or 16 bits, one or two
// channels, any rate. Everything else is refused with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::sound {

enum class WavError {
  None,
  NotRiff,         // no "RIFF" … "WAVE" header
  Truncated,       // a chunk header or body runs past the RIFF chunk
  BeyondData,      // the RIFF length runs past the bytes there are
  NoFormat,        // no "fmt " chunk, or one shorter than 16 bytes
  NoData,          // no "data" chunk
  NotPcm,          // another encoding
  BadChannels,     // not 1 or 2
  BadBits,         // not 8 or 16
  BadRate,         // 0
  BadBlockAlign,   // block align is not channels × bytes per sample
};

const char* WavErrorText(WavError e);

struct Wav {
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  const uint8_t* pcm = nullptr;  // into the parsed bytes; whole frames only
  size_t pcmBytes = 0;

  size_t FrameBytes() const { return static_cast<size_t>(channels) * (bits / 8); }
  uint64_t Frames() const { return FrameBytes() ? pcmBytes / FrameBytes() : 0; }
  // Rounded up, so a wait for the sound never ends before it does.
  uint32_t DurationMs() const;
};

// Reads `size` bytes at `data`; `out` points into them. Every length is
// checked against the bytes given; a partial last frame is dropped.
WavError ParseWav(const uint8_t* data, size_t size, Wav* out);

// The samples of `wav` as a plain 44-byte-header PCM WAV.
std::vector<uint8_t> CanonicalWav(const Wav& wav);

// A WAV of `ms` milliseconds of a sine tone (or silence with hz 0), for tests and demos.
std::vector<uint8_t> MakeToneWav(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t ms, double hz = 440.0);

}  // namespace platform::sound
