// The program's sounds (type "sound"): short tones standing in until the
// asset builder makes the real ones. 16-bit mono PCM at 22050 Hz, each id its
// own pitch, with a fade at both ends so they do not click.
#include <cmath>
#include <cstdint>
#include <vector>

#include "resources/built_in.h"

namespace platform::res {
namespace {

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::vector<uint8_t> Tone(double hz, int ms) {
  constexpr uint32_t kRate = 22050;
  const uint32_t frames = kRate * static_cast<uint32_t>(ms) / 1000;
  const uint32_t dataBytes = frames * 2;
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  Put(out, 36 + dataBytes, 4);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put(out, 16, 4);
  Put(out, 1, 2);  // PCM
  Put(out, 1, 2);  // mono
  Put(out, kRate, 4);
  Put(out, kRate * 2, 4);
  Put(out, 2, 2);
  Put(out, 16, 2);
  PutTag(out, "data");
  Put(out, dataBytes, 4);
  const double fade = kRate * 0.01;
  for (uint32_t i = 0; i < frames; ++i) {
    double env = std::fmin(1.0, std::fmin(i / fade, (frames - i) / fade));
    double v = std::sin(2.0 * M_PI * hz * i / kRate) * env * 0.3;
    Put(out, static_cast<uint32_t>(static_cast<int16_t>(v * 32767)) & 0xFFFF, 2);
  }
  return out;
}

}  // namespace

void AddSounds(TableBuilder& t) {
  // 29000-29015: the table's effects; 29100-29108: the game's events.
  for (int i = 0; i <= 15; ++i) t.Add("sound", static_cast<uintptr_t>(29000 + i), Tone(440.0 * std::pow(2.0, i / 12.0), 120));
  for (int i = 0; i <= 8; ++i) t.Add("sound", static_cast<uintptr_t>(29100 + i), Tone(330.0 * std::pow(2.0, i / 12.0), 180));
}

}  // namespace platform::res
