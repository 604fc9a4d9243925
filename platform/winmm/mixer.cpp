// SDL2_mixer output: effects on mixer channel 0, music on the mixer's one
// music stream. The same opening serves the sink's music probe (dummy driver).
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/winmm/backend.h"
#include "platform/winmm/winmm.h"

namespace platform::sound {
namespace {

constexpr int kEffectChannel = 0;
// A hand plays a few short effects hundreds of times and a voice per move, the
// voices a few hundred kilobytes each once converted and seldom the same twice
// running: the bounds keep the effects and the last few voices, not every voice.
constexpr size_t kKeptEffects = 32;
constexpr size_t kKeptBytes = 2u << 20;

struct AudioState {
  std::mutex mu;
  bool open = false;
};

AudioState& Audio() {
  static AudioState* a = new AudioState();
  return *a;
}

// Opens SDL audio and the mixer on `driver` (nullptr: SDL's own choice).
bool OpenAudioLocked(const char* driver) {
  if (Audio().open) return true;
  if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
  bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (ok && Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ok = false;
  }
  if (!ok) {
    if (driver) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return false;
  }
  Mix_Init(MIX_INIT_MP3);
  Audio().open = true;
  return true;
}

uint32_t SecondsToMs(double s) {
  if (!(s > 0)) return 0;
  double ms = std::floor(s * 1000.0 + 0.5);
  return ms >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(ms);
}

class Mixer final : public Backend {
 public:
  BackendKind Kind() const override { return BackendKind::Mixer; }

  bool StartEffect(const Wav& wav, uint64_t play) override {
    Mix_Chunk* next = wav.Frames() > 0 ? Converted(wav) : nullptr;
    if (wav.Frames() > 0 && !next) return false;
    Mix_HaltChannel(kEffectChannel);
    KeepWithin(next);
    play_ = play;
    if (next && Mix_PlayChannel(kEffectChannel, next, 0) < 0) {
      std::fprintf(stderr, "winmm: SDL_mixer cannot play: %s\n", Mix_GetError());
      return false;
    }
    return true;
  }

  uint64_t Conversions() override { return conversions_.load(); }

  void StopEffect() override { Mix_HaltChannel(kEffectChannel); }

  // The records start anew, and so do the kept sounds: what one test played
  // must not decide what the next converts.
  void Forget() override {
    StopEffect();
    for (Kept& k : kept_) Mix_FreeChunk(k.chunk);
    kept_.clear();
  }

  bool EffectSounding(uint64_t play) override {
    return play == play_.load() && Mix_Playing(kEffectChannel) != 0;
  }

  void WaitEffect(uint64_t play, uint32_t durationMs) override {
    // Polled: a finish callback would run on the audio thread under the mixer's lock.
    // The bound keeps a stalled device from holding the caller for ever.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(durationMs + 2000ull);
    while (EffectSounding(play) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  uint32_t LoadMusic(const std::string& path, void** music, uint32_t* lengthMs) override {
    Mix_Music* m = Mix_LoadMUS(path.c_str());
    if (!m) {
      std::fprintf(stderr, "winmm: cannot open music %s: %s\n", path.c_str(), Mix_GetError());
      return MCIERR_INVALID_FILE;
    }
    *lengthMs = SecondsToMs(Mix_MusicDuration(m));
    *music = m;
    return 0;
  }

  void FreeMusic(void* music) override {
    if (!music) return;
    if (music_ == music) HaltMusic();
    Mix_FreeMusic(static_cast<Mix_Music*>(music));
  }

  bool StartMusic(void* music, uint32_t fromMs, uint32_t) override {
    Mix_HaltMusic();
    auto* m = static_cast<Mix_Music*>(music);
    int rc = fromMs > 0 ? Mix_FadeInMusicPos(m, 0, 0, fromMs / 1000.0) : Mix_PlayMusic(m, 0);
    if (rc != 0) {
      std::fprintf(stderr, "winmm: cannot play music: %s\n", Mix_GetError());
      music_ = nullptr;
      return false;
    }
    music_ = music;
    return true;
  }

  void HaltMusic() override {
    Mix_HaltMusic();
    music_ = nullptr;
  }

  bool MusicSounding(void* music) override { return music && music == music_ && Mix_PlayingMusic() != 0; }

  uint32_t MusicPositionMs(void* music) override {
    return music ? SecondsToMs(Mix_GetMusicPosition(static_cast<Mix_Music*>(music))) : 0;
  }

 private:
  // A converted effect and the samples it came from, which prove a later
  // source unchanged: the same bytes play the kept chunk, whatever their address.
  struct Kept {
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> converted;  // the chunk's samples: the chunk borrows them
    Mix_Chunk* chunk = nullptr;
    uint64_t used = 0;
    size_t Bytes() const { return pcm.size() + converted.size(); }
  };

  // The device's form of the samples, kept or converted now; null when SDL refuses them.
  Mix_Chunk* Converted(const Wav& wav) {
    for (Kept& k : kept_)
      if (k.channels == wav.channels && k.bits == wav.bits && k.rate == wav.rate && k.pcm.size() == wav.pcmBytes &&
          std::memcmp(k.pcm.data(), wav.pcm, wav.pcmBytes) == 0) {
        k.used = ++uses_;
        return k.chunk;
      }
    // SDL gets a clean copy of the samples and converts them to the device's format.
    std::vector<uint8_t> bytes = CanonicalWav(wav);
    Mix_Chunk* loaded = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    if (!loaded) {
      std::fprintf(stderr, "winmm: SDL_mixer refused a WAV: %s\n", Mix_GetError());
      return nullptr;
    }
    ++conversions_;
    Kept k;
    k.channels = wav.channels, k.bits = wav.bits, k.rate = wav.rate;
    k.pcm.assign(wav.pcm, wav.pcm + wav.pcmBytes);
    // The conversion's buffer is several times the samples it ends with: a
    // kept chunk holds only those.
    k.converted.assign(loaded->abuf, loaded->abuf + loaded->alen);
    Mix_FreeChunk(loaded);
    k.chunk = Mix_QuickLoad_RAW(k.converted.data(), static_cast<Uint32>(k.converted.size()));
    if (!k.chunk) {
      std::fprintf(stderr, "winmm: SDL_mixer refused a chunk: %s\n", Mix_GetError());
      return nullptr;
    }
    k.used = ++uses_;
    kept_.push_back(std::move(k));
    return kept_.back().chunk;
  }

  // Frees the least recently played chunks beyond the bounds, never `playing`;
  // the channel is halted, so no other chunk is in the mixer's hands.
  void KeepWithin(const Mix_Chunk* playing) {
    for (;;) {
      size_t bytes = 0;
      for (const Kept& k : kept_) bytes += k.Bytes();
      if (kept_.size() <= kKeptEffects && bytes <= kKeptBytes) return;
      auto oldest = kept_.end();
      for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->chunk != playing && (oldest == kept_.end() || it->used < oldest->used)) oldest = it;
      if (oldest == kept_.end()) return;
      Mix_FreeChunk(oldest->chunk);
      kept_.erase(oldest);
    }
  }

  std::vector<Kept> kept_;
  uint64_t uses_ = 0;
  std::atomic<uint64_t> conversions_{0};
  std::atomic<uint64_t> play_{0};
  void* music_ = nullptr;
};

}  // namespace

std::unique_ptr<Backend> MakeMixer(const char* driver) {
  std::lock_guard<std::mutex> lock(Audio().mu);
  if (!OpenAudioLocked(driver)) return nullptr;
  return std::make_unique<Mixer>();
}

uint32_t ProbeMusic(const std::string& path, uint32_t* lengthMs) {
  std::lock_guard<std::mutex> lock(Audio().mu);
  if (!OpenAudioLocked("dummy")) return MCIERR_HARDWARE;
  Mix_Music* m = Mix_LoadMUS(path.c_str());
  if (!m) {
    std::fprintf(stderr, "winmm: cannot open music %s: %s\n", path.c_str(), Mix_GetError());
    return MCIERR_INVALID_FILE;
  }
  *lengthMs = SecondsToMs(Mix_MusicDuration(m));
  Mix_FreeMusic(m);
  return 0;
}

}  // namespace platform::sound
