/*
 * Turns RIFF WAVE bytes into a Wav view and writes such a view back out behind a fixed 44-byte
 * header. ParseWav walks the chunks and hands the fmt body to ReadFormat, which admits only PCM of
 * one or two channels at 8 or 16 bits. No samples are copied while parsing, so the input bytes
 * must outlive the view. MakeToneWav computes samples and passes them through CanonicalWav, which
 * returns a buffer of its own.
 */
#include "platform/winmm/wav.h"

#include <cmath>
#include <cstring>

namespace platform::sound {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The tail shared by every sub-format identifier; PCM's starts 01 00 00 00.
constexpr uint8_t kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

// Writes to out only after every check has passed. The caller must guarantee that len bytes are
// readable at p.
WavError ReadFormat(const uint8_t* p, uint32_t len, Wav* out) {
  if (len < 16) return WavError::NoFormat;
  uint16_t tag = Le16(p);
  uint16_t channels = Le16(p + 2);
  uint32_t rate = Le32(p + 4);
  uint16_t blockAlign = Le16(p + 12);
  uint16_t bits = Le16(p + 14);
  if (tag == kFormatExtensible) {
    // cbSize, valid bits, channel mask, then the 16-byte sub-format.
    if (len < 40 || Le16(p + 16) < 22) return WavError::NotPcm;
    // 16 bytes of basic format, then 2 + 2 + 4 for the extension fields, put the sub-format at 24;
    // it ends at 40.
    const uint8_t* sub = p + 24;
    if (Le32(sub) != kFormatPcm || std::memcmp(sub + 4, kSubFormatTail, sizeof kSubFormatTail) != 0)
      return WavError::NotPcm;
    if (Le16(p + 18) != bits) return WavError::BadBits;  // padded containers are not plain PCM
  } else if (tag != kFormatPcm) {
    return WavError::NotPcm;
  }
  if (channels != 1 && channels != 2) return WavError::BadChannels;
  if (bits != 8 && bits != 16) return WavError::BadBits;
  if (rate == 0) return WavError::BadRate;
  // Stereo at 16 bits needs 2 * (16 / 8) = 4. The byte rate at offset 8 is not read, so a wrong
  // one refuses nothing.
  if (blockAlign != channels * (bits / 8)) return WavError::BadBlockAlign;
  out->channels = channels;
  out->rate = rate;
  out->bits = bits;
  return WavError::None;
}

}  // namespace

const char* WavErrorText(WavError e) {
  switch (e) {
    case WavError::None: return "ok";
    case WavError::NotRiff: return "not a RIFF WAVE file";
    case WavError::Truncated: return "a chunk runs past the end of the RIFF chunk";
    case WavError::BeyondData: return "the RIFF length runs past the data";
    case WavError::NoFormat: return "no usable fmt chunk";
    case WavError::NoData: return "no data chunk";
    case WavError::NotPcm: return "not PCM";
    case WavError::BadChannels: return "channels other than 1 or 2";
    case WavError::BadBits: return "sample size other than 8 or 16 bits";
    case WavError::BadRate: return "sample rate 0";
    case WavError::BadBlockAlign: return "block align does not match the format";
  }
  return "?";
}

uint32_t Wav::DurationMs() const {
  if (rate == 0) return 0;
  // Adding rate - 1 rounds up: 44101 frames at 44100 Hz give 1001 ms, not 1000.
  uint64_t ms = (Frames() * 1000 + rate - 1) / rate;
  return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

WavError ParseWav(const uint8_t* data, size_t size, Wav* out) {
  *out = Wav{};
  if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return WavError::NotRiff;
  // Summed in 64 bits, since a length near 0xFFFFFFFF would wrap in 32. Bytes after riffEnd are
  // ignored.
  uint64_t riffEnd = 8 + static_cast<uint64_t>(Le32(data + 4));
  if (riffEnd > size) return WavError::BeyondData;
  if (riffEnd < 12) return WavError::Truncated;  // shorter than its own "WAVE"

  Wav wav;
  bool haveFormat = false, haveData = false;
  uint64_t pos = 12;
  // The two chunks may come in either order. The walk stops once both are found, so later chunks
  // are not checked.
  while (pos < riffEnd && !(haveFormat && haveData)) {
    if (riffEnd - pos < 8) return WavError::Truncated;
    const uint8_t* chunk = data + pos;
    uint32_t len = Le32(chunk + 4);
    uint64_t body = pos + 8;
    // Compared by subtraction; the check above guarantees that body is not past riffEnd.
    if (len > riffEnd - body) return WavError::Truncated;
    if (!haveFormat && std::memcmp(chunk, "fmt ", 4) == 0) {
      WavError e = ReadFormat(data + body, len, &wav);
      if (e != WavError::None) return e;
      haveFormat = true;
    } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
      wav.pcm = data + body;
      wav.pcmBytes = len;
      haveData = true;
    }
    // A 5-byte body at 20 puts the next chunk at 26. If the last pad byte is absent, pos lands one
    // past riffEnd and the loop condition ends the walk.
    pos = body + len + (len & 1);  // chunks are padded to even sizes
  }
  if (!haveFormat) return WavError::NoFormat;
  if (!haveData) return WavError::NoData;
  // ReadFormat has ruled out a frame size of 0. With 4-byte frames, 10 bytes become 8.
  wav.pcmBytes -= wav.pcmBytes % wav.FrameBytes();
  *out = wav;
  return WavError::None;
}

std::vector<uint8_t> CanonicalWav(const Wav& wav) {
  std::vector<uint8_t> v;
  uint32_t dataBytes = static_cast<uint32_t>(wav.pcmBytes);
  v.reserve(44 + dataBytes);
  PutTag(v, "RIFF");
  // 36 is "WAVE" (4), the fmt chunk (8 + 16) and the data chunk's header (8).
  Put32(v, 36 + dataBytes);
  PutTag(v, "WAVE");
  PutTag(v, "fmt ");
  Put32(v, 16);
  Put16(v, kFormatPcm);
  Put16(v, wav.channels);
  Put32(v, wav.rate);
  Put32(v, wav.rate * static_cast<uint32_t>(wav.FrameBytes()));
  Put16(v, static_cast<uint16_t>(wav.FrameBytes()));
  Put16(v, wav.bits);
  PutTag(v, "data");
  Put32(v, dataBytes);
  v.insert(v.end(), wav.pcm, wav.pcm + dataBytes);
  return v;
}

std::vector<uint8_t> MakeToneWav(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t ms, double hz) {
  std::vector<uint8_t> pcm;
  uint64_t frames = static_cast<uint64_t>(rate) * ms / 1000;
  for (uint64_t i = 0; i < frames; ++i) {
    double s = hz > 0 ? 0.3 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate) : 0.0;
    for (uint16_t c = 0; c < channels; ++c) {
      if (bits == 8) {
        // 8-bit samples are unsigned around 128, 16-bit ones signed around 0. The 0.3 amplitude
        // keeps the peaks near 38 and 9830 from the centre.
        pcm.push_back(static_cast<uint8_t>(128 + std::lround(s * 127)));
      } else {
        Put16(pcm, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767))));
      }
    }
  }
  // This view borrows the local pcm, which works because CanonicalWav copies the samples before
  // returning.
  Wav wav;
  wav.channels = channels;
  wav.rate = rate;
  wav.bits = bits;
  wav.pcm = pcm.data();
  wav.pcmBytes = pcm.size();
  return CanonicalWav(wav);
}

}  // namespace platform::sound
