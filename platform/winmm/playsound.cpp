// sndPlaySoundA and PlaySoundA: the rules of the one effect channel, the same
// for every backend.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/module.h"
#include "platform/kernel/path_map.h"
#include "platform/kernel/trace.h"
#include "platform/winmm/backend.h"
#include "platform/winmm/resources.h"
#include "platform/winmm/winmm.h"

namespace platform::sound {
namespace {

constexpr DWORD kResourceBit = 0x40000;
constexpr size_t kMaxWavBytes = 64u << 20;  // far above any effect; refuses absurd files

struct Channel {
  std::mutex mu;
  // Counted up before use, so the first play is 1 and 0 can mean none. A failed start uses up its
  // number.
  uint64_t plays = 0;    // numbers handed to the backend
  // Stays set after a sound ran out by itself, so it must be checked with EffectSounding.
  uint64_t current = 0;  // the play that may still sound, 0 none
};

Channel& TheChannel() {
  static Channel* c = new Channel();
  return *c;
}

// `data` points into `owned` for a file and at bytes held elsewhere otherwise. Moving a Source
// keeps the vector's buffer, so `data` stays good; a copy would still point into the first one.
struct Source {
  std::string name;  // for the records and the log
  bool found = false;
  std::vector<uint8_t> owned;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

bool ReadFileBytes(const char* gbkPath, std::vector<uint8_t>* out) {
  FILE* f = platform::OpenFile(gbkPath, "rb");
  if (!f) return false;
  uint8_t buf[65536];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n == 0) break;
    // Tested before the append, so `out` never grows beyond the bound. After a failure it may hold
    // part of the file; only the result tells.
    if (out->size() + n > kMaxWavBytes) {
      ok = false;
      break;
    }
    out->insert(out->end(), buf, buf + n);
  }
  // fread returns 0 at the end and on an error alike; this tells them apart.
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  return ok;
}

Source Locate(LPCSTR sound, HMODULE module, DWORD flags) {
  Source s;
  // Tested before SND_MEMORY because Windows' SND_RESOURCE includes that bit; the other order
  // would read a resource number as an address.
  if (flags & kResourceBit) {
    uintptr_t id = reinterpret_cast<uintptr_t>(sound);
    s.name = "resource:" + std::to_string(id);
    if (!IS_INTRESOURCE(sound)) return s;  // resources are numbered
    // The program holds every sound; NULL stands for it too.
    if (module && KindOfModule(module) != ModuleKind::Program) return s;
    ResourceBytes r = FindResourceBytes("sound", id);
    if (!r) r = FindResourceBytes("WAVE", id);
    s.found = static_cast<bool>(r);
    s.data = r.data;
    s.size = r.size;
  } else if (flags & SND_MEMORY) {
    s.name = "memory";
    auto p = reinterpret_cast<const uint8_t*>(sound);
    ResourceBytes r = ResourceBlockAt(p);
    s.found = true;
    s.data = p;
    if (r) {
      s.size = r.size;
    } else if (std::memcmp(p, "RIFF", 4) == 0) {
      // A block of unknown extent: it can only be as long as it says.
      uint64_t n = 8 + (static_cast<uint64_t>(p[4]) | (static_cast<uint64_t>(p[5]) << 8) |
                        (static_cast<uint64_t>(p[6]) << 16) | (static_cast<uint64_t>(p[7]) << 24));
      // Size bytes 24 08 00 00 (hex) are 2084, plus the 8 header bytes 2092. The sum is made in 64
      // bits, as FFFFFFFF plus 8 would wrap to 7 in 32.
      s.size = static_cast<size_t>(n > kMaxWavBytes ? kMaxWavBytes : n);
    } else {
      s.size = 4;  // enough for the parser to say what it is not
    }
  } else {
    s.name = sound;
    s.found = ReadFileBytes(sound, &s.owned);
    s.data = s.owned.data();
    s.size = s.owned.size();
  }
  return s;
}

// Ends the play that may still sound; the caller holds the channel lock.
void StopCurrentLocked(Channel& ch, Backend& b, uint64_t atMs) {
  if (!ch.current) return;
  // Asked before StopEffect, after which nothing sounds. A sound that already ran out gets no end
  // time, so its record still says it ran to its end.
  if (b.EffectSounding(ch.current)) b.NoteStop(ch.current, atMs);
  b.StopEffect();
  ch.current = 0;
}

BOOL Play(const char* call, LPCSTR sound, HMODULE module, DWORD flags) {
  Backend& b = ActiveBackend();
  Channel& ch = TheChannel();
  testing::EffectRecord rec;
  rec.call = call;
  rec.flags = flags;

  // A null sound only stops: the flags are recorded but not acted on, and the result is TRUE even
  // when nothing was sounding.
  if (!sound) {
    std::lock_guard<std::mutex> lock(ch.mu);
    rec.kind = testing::EffectRecord::Stopped;
    rec.atMs = clock::NowMs();
    rec.result = TRUE;
    StopCurrentLocked(ch, b, rec.atMs);
    b.Note(rec);
    return TRUE;
  }

  // Reading and parsing happen before the channel lock is taken, so a slow file does not hold up
  // other callers.
  Source src = Locate(sound, module, flags);
  rec.source = src.name;
  Wav wav;
  WavError err = src.found ? ParseWav(src.data, src.size, &wav) : WavError::None;
  if (err != WavError::None)
    std::fprintf(stderr, "winmm: %s is refused: %s\n", src.name.c_str(), WavErrorText(err));

  uint64_t play;
  {
    std::lock_guard<std::mutex> lock(ch.mu);
    rec.atMs = clock::NowMs();
    // Comes before the source is judged: while a sound plays, even a missing file is recorded as
    // dropped, not refused.
    if ((flags & SND_NOSTOP) && ch.current && b.EffectSounding(ch.current)) {
      rec.kind = testing::EffectRecord::Dropped;
      b.Note(rec);
      return FALSE;
    }
    // A missing or refused source still ends the earlier sound.
    StopCurrentLocked(ch, b, rec.atMs);
    // Set in advance for both failure returns below; a successful start overwrites it.
    rec.kind = testing::EffectRecord::Refused;
    if (!src.found || err != WavError::None) {
      b.Note(rec);
      return FALSE;
    }
    play = ++ch.plays;
    if (!b.StartEffect(wav, play)) {
      b.Note(rec);
      return FALSE;
    }
    ch.current = play;
    rec.kind = testing::EffectRecord::Played;
    rec.play = play;
    rec.durationMs = wav.DurationMs();
    rec.channels = wav.channels;
    rec.bits = wav.bits;
    rec.rate = wav.rate;
    rec.blocked = !(flags & SND_ASYNC);
    rec.result = TRUE;
    b.Note(rec);
  }
  if (!(flags & SND_ASYNC)) {
    const uint64_t traced = trace::On() ? trace::NowUs() : 0;
    // Waits without the channel lock, so another thread can stop or replace the sound. Either ends
    // this wait, because the backend compares the play number.
    b.WaitEffect(play, wav.DurationMs());
    if (traced) trace::Span("sync-sound", traced, trace::NowUs());
  }
  return TRUE;
}

}  // namespace

// The play counter is not reset, so a number from before is not used again.
void ResetEffectChannel() {
  Channel& ch = TheChannel();
  std::lock_guard<std::mutex> lock(ch.mu);
  StopCurrentLocked(ch, ActiveBackend(), clock::NowMs());
}

}  // namespace platform::sound

BOOL sndPlaySoundA(LPCSTR sound, UINT flags) {
  return platform::sound::Play("sndPlaySoundA", sound, nullptr, flags);
}

BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags) {
  return platform::sound::Play("PlaySoundA", sound, module, flags);
}
