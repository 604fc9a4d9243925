// The recording sink: nothing is heard. A sound lasts its length on the layer
// clock, so tests on the manual clock decide when it ends; every call is kept.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/kernel/clock.h"
#include "platform/winmm/backend.h"

namespace platform::sound {
namespace {

// What the music handles point to in this backend; LoadMusic creates it and FreeMusic deletes it.
struct SinkMusic {
  std::string path;
  uint32_t lengthMs;
};

// Holds no samples, only times: an effect is its number and its end, music its start, offset and
// length. Whether something sounds is worked out from the clock at each call. One mutex guards all
// the fields, and the methods ending in Locked expect it to be held.
class Sink final : public Backend {
 public:
  BackendKind Kind() const override { return BackendKind::Sink; }

  bool StartEffect(const Wav& wav, uint64_t play) override {
    std::lock_guard<std::mutex> lock(mu_);
    play_ = play;
    stopped_ = false;
    // Started at 5000 with 300 ms, a sound ends at 5300: it sounds at 5299 and no longer at 5300.
    end_ = clock::NowMs() + wav.DurationMs();
    // Wakes a caller waiting for the earlier play, which sees the new number and returns.
    cv_.notify_all();
    return true;
  }

  void StopEffect() override {
    std::lock_guard<std::mutex> lock(mu_);
    stopped_ = true;
    cv_.notify_all();
  }

  bool EffectSounding(uint64_t play) override {
    std::lock_guard<std::mutex> lock(mu_);
    return SoundingLocked(play);
  }

  // The duration is not needed, as StartEffect has fixed the end. Each pass tests everything
  // again, since a stop or a new play may come while the lock is released.
  void WaitEffect(uint64_t play, uint32_t) override {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      uint64_t now = clock::NowMs();
      if (play != play_ || stopped_ || now >= end_) return;
      uint64_t left = end_ - now;
      if (clock::IsManual()) {
        // As Sleep does on a manual clock: the wait moves the clock on.
        lock.unlock();
        // Moves exactly to the end of this play; with the lock released, other threads can use the
        // sink meanwhile.
        clock::Advance(left);
        lock.lock();
        continue;
      }
      // The 20 ms cap makes the loop read the layer clock again even when nobody notifies: 50 ms
      // left are waited as about 20, 20 and 10.
      cv_.wait_for(lock, std::chrono::milliseconds(std::min<uint64_t>(left, 20)));
    }
  }

  uint32_t LoadMusic(const std::string& path, void** music, uint32_t* lengthMs) override {
    // The file is really opened, through SDL_mixer's dummy driver, to learn its length; on an
    // error no handle is made.
    uint32_t err = ProbeMusic(path, lengthMs);
    if (err) return err;
    *music = new SinkMusic{path, *lengthMs};
    return 0;
  }

  void FreeMusic(void* music) override {
    std::lock_guard<std::mutex> lock(mu_);
    // Cleared before the delete, or new music allocated at the same address could pass for the one
    // playing.
    if (music_ == music) music_ = nullptr;
    delete static_cast<SinkMusic*>(music);
  }

  bool StartMusic(void* music, uint32_t fromMs, uint32_t lengthMs) override {
    std::lock_guard<std::mutex> lock(mu_);
    music_ = music;
    musicStart_ = clock::NowMs();
    // A start beyond the end is held at the length, so such music does not sound at all.
    musicFrom_ = std::min(fromMs, lengthMs);
    musicLength_ = lengthMs;
    return true;
  }

  void HaltMusic() override {
    std::lock_guard<std::mutex> lock(mu_);
    music_ = nullptr;
  }

  bool MusicSounding(void* music) override {
    std::lock_guard<std::mutex> lock(mu_);
    return music && music == music_ && MusicPosLocked() < musicLength_;
  }

  uint32_t MusicPositionMs(void* music) override {
    std::lock_guard<std::mutex> lock(mu_);
    return music && music == music_ ? MusicPosLocked() : 0;
  }

  void Note(const testing::EffectRecord& r) override {
    std::lock_guard<std::mutex> lock(mu_);
    effects_.push_back(r);
  }

  // Finds nothing when Forget has dropped the record in the meantime.
  void NoteStop(uint64_t play, uint64_t atMs) override {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& r : effects_)
      if (r.kind == testing::EffectRecord::Played && r.play == play) r.endedAtMs = atMs;
  }

  void NoteMci(const testing::MciRecord& r) override {
    std::lock_guard<std::mutex> lock(mu_);
    mci_.push_back(r);
  }

  std::vector<testing::EffectRecord> EffectLog() override {
    std::lock_guard<std::mutex> lock(mu_);
    return effects_;
  }

  std::vector<testing::MciRecord> MciLog() override {
    std::lock_guard<std::mutex> lock(mu_);
    return mci_;
  }

  // Drops the records only; an effect or music in progress goes on.
  void Forget() override {
    std::lock_guard<std::mutex> lock(mu_);
    effects_.clear();
    mci_.clear();
  }

 private:
  bool SoundingLocked(uint64_t play) const { return play == play_ && !stopped_ && clock::NowMs() < end_; }

  uint32_t MusicPosLocked() const {
    uint64_t now = clock::NowMs();
    // From 30000, started at 1000, the position at 6000 is 35000. A clock set back before the
    // start counts as no time passed instead of wrapping, and the next line holds the result at
    // the length.
    uint64_t pos = musicFrom_ + (now > musicStart_ ? now - musicStart_ : 0);
    return static_cast<uint32_t>(std::min<uint64_t>(pos, musicLength_));
  }

  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t play_ = 0;
  bool stopped_ = true;
  uint64_t end_ = 0;

  void* music_ = nullptr;
  uint64_t musicStart_ = 0;
  uint32_t musicFrom_ = 0;
  uint32_t musicLength_ = 0;

  std::vector<testing::EffectRecord> effects_;
  std::vector<testing::MciRecord> mci_;
};

}  // namespace

std::unique_ptr<Backend> MakeSink() { return std::make_unique<Sink>(); }

namespace testing {

std::vector<EffectRecord> Effects() { return ActiveBackend().EffectLog(); }
uint64_t EffectConversions() { return ActiveBackend().Conversions(); }
std::vector<MciRecord> MciCommands() { return ActiveBackend().MciLog(); }

}  // namespace testing
}  // namespace platform::sound
