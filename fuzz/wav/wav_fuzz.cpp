// WAV bytes from files and resources: the reader must refuse cleanly, and
// what it accepts must survive its canonical copy unchanged.
#include <cstdlib>
#include <cstring>

#include "platform/winmm/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::sound;
  Wav wav;
  if (ParseWav(data, size, &wav) != WavError::None) return 0;
  if (wav.pcm < data || wav.pcm + wav.pcmBytes > data + size) std::abort();
  std::vector<uint8_t> copy = CanonicalWav(wav);
  Wav back;
  if (ParseWav(copy.data(), copy.size(), &back) != WavError::None) std::abort();
  if (back.channels != wav.channels || back.rate != wav.rate || back.bits != wav.bits ||
      back.pcmBytes != wav.pcmBytes || std::memcmp(back.pcm, wav.pcm, wav.pcmBytes) != 0)
    std::abort();
  return 0;
}
