// Plays generated effects and a music file through the sound layer, on the
// audio device when there is one:
//   sound_demo [music file]      (MJ_SOUND=dummy or sink to choose the backend)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/winmm/resources.h"
#include "platform/winmm/testing.h"
#include "platform/winmm/wav.h"
#include "platform/winmm/winmm.h"

namespace {

namespace snd = platform::sound;

// A few notes of a scale, as one WAV.
std::vector<uint8_t> Melody() {
  // Eight notes of 250 ms each come to about two seconds, joined without gaps into a single mono
  // 16-bit WAV at 22050 Hz.
  const double notes[] = {523.25, 587.33, 659.25, 698.46, 783.99, 698.46, 659.25, 587.33};
  std::vector<uint8_t> pcm;
  snd::Wav w;
  for (double hz : notes) {
    std::vector<uint8_t> one = snd::MakeToneWav(22050, 1, 16, 250, hz);
    snd::ParseWav(one.data(), one.size(), &w);
    pcm.insert(pcm.end(), w.pcm, w.pcm + w.pcmBytes);
  }
  // w still carries the format of the last note parsed; with just its samples exchanged it
  // describes the whole melody, which holds because all notes share one rate, width and channel
  // count.
  w.pcm = pcm.data();
  w.pcmBytes = pcm.size();
  return snd::CanonicalWav(w);
}

// The size 260 is fixed here, so answer must point to at least that many bytes; main reads the
// length back from it after the status command.
void Mci(const std::string& cmd, char* answer) {
  MCIERROR err = mciSendStringA(cmd.c_str(), answer, 260, nullptr);
  std::printf("  %-60s -> %u \"%s\"\n", cmd.c_str(), err, answer);
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: sound_demo [music file]\n"
      "  plays generated effects, then the music file (a generated melody without one)\n"
      "  MJ_SOUND=dummy or MJ_SOUND=sink chooses the backend\n"
      "  --help   this text\n";
  // Help is tested first, or the check below would refuse it for its leading dash.
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "sound_demo: unknown argument %s (try --help)\n", argv[argc > 2 ? 2 : 1]);
    return 2;
  }
  std::printf("backend: %s\n", snd::ActiveBackendKind() == snd::BackendKind::Mixer ? "SDL2_mixer" : "recording sink");

  std::vector<uint8_t> beep = snd::MakeToneWav(44100, 2, 16, 600, 440.0);
  std::vector<uint8_t> click = snd::MakeToneWav(8000, 1, 8, 120, 880.0);
  snd::RegisterResource("sound", 29010, click);

  std::printf("a 440 Hz tone, synchronous (returns after 600 ms)\n");
  uint32_t t0 = GetTickCount();
  BOOL ok = sndPlaySoundA(reinterpret_cast<LPCSTR>(beep.data()), SND_MEMORY | SND_NODEFAULT);
  std::printf("  -> %d after %u ms\n", ok, GetTickCount() - t0);

  std::printf("the tone again, asynchronous; a no-stop click while it plays is dropped\n");
  // With SND_MEMORY the pointer is the sound itself, and an asynchronous one may be read while it
  // plays, so beep has to stay alive and unchanged; it lasts until main returns.
  ok = sndPlaySoundA(reinterpret_cast<LPCSTR>(beep.data()), SND_ASYNC | SND_MEMORY | SND_NODEFAULT);
  std::printf("  tone -> %d\n", ok);
  ok = PlaySoundA(MAKEINTRESOURCE(29010), nullptr, SND_RESOURCE | SND_NOSTOP | SND_ASYNC);
  std::printf("  click (resource 29010, no-stop) -> %d\n", ok);
  // 700 ms outlasts the 600 ms tone, so the same no-stop click now finds nothing playing.
  Sleep(700);
  ok = PlaySoundA(MAKEINTRESOURCE(29010), nullptr, SND_RESOURCE | SND_NOSTOP | SND_ASYNC);
  std::printf("  click after the tone -> %d\n", ok);
  Sleep(200);

  std::string music;
  if (argc > 1) {
    music = argv[1];
  } else {
    music = "/tmp/mj_sound_demo_melody.wav";
    std::vector<uint8_t> melody = Melody();
    FILE* f = std::fopen(music.c_str(), "wb");
    if (!f || std::fwrite(melody.data(), 1, melody.size(), f) != melody.size()) {
      std::fprintf(stderr, "cannot write %s\n", music.c_str());
      return 1;
    }
    std::fclose(f);
  }
  std::printf("music through MCI: %s\n", music.c_str());
  char answer[260] = "";
  Mci("open " + music, answer);
  Mci("status " + music + " length", answer);
  // An answer that is no number gives 0, which leaves the loop below its extra 5000 ms.
  uint32_t length = static_cast<uint32_t>(std::strtoul(answer, nullptr, 10));
  Mci("play " + music, answer);
  t0 = GetTickCount();
  for (;;) {
    mciSendStringA(("status " + music + " mode").c_str(), answer, sizeof answer, nullptr);
    // Music that stays in playing mode can't hold the demo for good: a 2000 ms file is given up
    // after 7000 ms. The unsigned difference stays right when the tick count wraps.
    if (std::string(answer) != "playing" || GetTickCount() - t0 > length + 5000) break;
    Sleep(100);
  }
  std::printf("  ended after %u ms (mode \"%s\")\n", GetTickCount() - t0, answer);
  Mci("close " + music, answer);
  return 0;
}
