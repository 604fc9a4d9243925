// The SDL2_mixer backend on SDL's dummy driver, which consumes samples in real
// time: the same channel and MCI rules with real mixing behind them. Only
// lower bounds of time are checked; upper ones are generous time-outs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/winmm/resources.h"
#include "platform/winmm/testing.h"
#include "platform/winmm/wav.h"
#include "platform/winmm/winmm.h"
#include "tests/common/trace_file.h"
#include "tests/platform/winmm/fixtures.h"

namespace {

namespace snd = platform::sound;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class Mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(snd::testing::UseDummyDevice());
    ASSERT_EQ(snd::ActiveBackendKind(), snd::BackendKind::Mixer);
    snd::testing::Reset();
    long_ = snd::MakeToneWav(22050, 2, 16, 3000);
    short_ = snd::MakeToneWav(8000, 1, 8, 300);
  }
  void TearDown() override { snd::testing::Reset(); }

  LPCSTR Long() const { return reinterpret_cast<LPCSTR>(long_.data()); }
  LPCSTR Short() const { return reinterpret_cast<LPCSTR>(short_.data()); }

  std::vector<uint8_t> long_, short_;
};

TEST_F(Mixer, ChannelRulesWithRealMixing) {
  ASSERT_EQ(sndPlaySoundA(Long(), 0x17), TRUE);
  EXPECT_EQ(sndPlaySoundA(Short(), 0x17), FALSE);  // dropped: the long one sounds
  EXPECT_EQ(sndPlaySoundA(nullptr, 0), TRUE);      // stopped
  EXPECT_EQ(sndPlaySoundA(Short(), 0x17), TRUE);   // nothing sounds any more
}

// The benchmarks leave the time a synchronous sound holds its caller out of
// the client's frame times, by its record.
TEST_F(Mixer, SynchronousPlayLastsTheSound) {
  tracefile::Scratch trace("winmm_sync");
  auto t0 = Clock::now();
  ASSERT_EQ(sndPlaySoundA(Short(), SND_MEMORY | SND_NODEFAULT), TRUE);
  EXPECT_GE(Clock::now() - t0, milliseconds(250));
  const auto held = trace.Spans("sync-sound");
  ASSERT_EQ(held.size(), 1u);
  EXPECT_GE(held[0].end - held[0].start, 250000u);
  // It ran to its end: a NOSTOP sound plays at once.
  EXPECT_EQ(sndPlaySoundA(Short(), 0x17), TRUE);
  EXPECT_EQ(trace.Spans("sync-sound").size(), 1u);  // an asynchronous play holds nobody
}

TEST_F(Mixer, SynchronousPlayEndsWhenCut) {
  Clock::duration took{};
  std::atomic<bool> started{false}, done{false};
  std::thread waiter([&] {
    started = true;
    auto t0 = Clock::now();
    sndPlaySoundA(Long(), SND_MEMORY | SND_NODEFAULT);
    took = Clock::now() - t0;
    done = true;
  });
  while (!started) std::this_thread::yield();
  // Stops until the waiter returns, so a sound that starts late is cut too.
  auto until = Clock::now() + std::chrono::seconds(10);
  while (!done && Clock::now() < until) {
    EXPECT_EQ(sndPlaySoundA(nullptr, 0), TRUE);
    std::this_thread::sleep_for(milliseconds(10));
  }
  waiter.join();
  EXPECT_LT(took, milliseconds(2500));  // the 3-second sound was not waited out
}

// A sound played again keeps its converted form only while its samples are
// the same: other bytes at the same address, or another block where a freed
// one was, are converted anew. A synchronous replay of a kept sound still lasts it.
TEST_F(Mixer, AConvertedSoundIsKeptWhileItsSamplesAreUnchanged) {
  auto conversions = [] { return snd::testing::EffectConversions(); };
  std::vector<uint8_t> tone = snd::MakeToneWav(8000, 1, 16, 200, 300.0);
  auto play = [&](const std::vector<uint8_t>& wav, UINT flags = SND_MEMORY | SND_ASYNC | SND_NODEFAULT) {
    return sndPlaySoundA(reinterpret_cast<LPCSTR>(wav.data()), flags);
  };
  const uint64_t start = conversions();
  ASSERT_EQ(play(tone), TRUE);
  EXPECT_EQ(conversions(), start + 1);
  ASSERT_EQ(play(tone), TRUE);
  ASSERT_EQ(play(tone), TRUE);
  EXPECT_EQ(conversions(), start + 1);

  tone[44 + 100] ^= 0x55;  // one sample changed in place
  ASSERT_EQ(play(tone), TRUE);
  EXPECT_EQ(conversions(), start + 2);

  // Freed, and a block of the same size with other samples made (often at the same address).
  const std::vector<uint8_t> copy = tone;
  tone = {};
  std::vector<uint8_t> other = snd::MakeToneWav(8000, 1, 16, 200, 500.0);
  ASSERT_EQ(play(other), TRUE);
  EXPECT_EQ(conversions(), start + 3);
  ASSERT_EQ(play(copy), TRUE);  // the same samples elsewhere: still kept
  EXPECT_EQ(conversions(), start + 3);

  // The same samples at another rate are another sound.
  std::vector<uint8_t> faster = copy;
  const uint32_t rate = 16000, byteRate = 32000;
  std::memcpy(&faster[24], &rate, 4);
  std::memcpy(&faster[28], &byteRate, 4);
  ASSERT_EQ(play(faster), TRUE);
  EXPECT_EQ(conversions(), start + 4);

  const std::vector<uint8_t> beep = snd::MakeToneWav(8000, 1, 8, 300, 700.0);
  const auto t0 = Clock::now();
  ASSERT_EQ(play(beep, SND_MEMORY | SND_NODEFAULT), TRUE);
  ASSERT_EQ(play(beep, SND_MEMORY | SND_NODEFAULT), TRUE);
  EXPECT_GE(Clock::now() - t0, milliseconds(2 * 250));
  EXPECT_EQ(conversions(), start + 5);
}

// Many distinct sounds go through the kept set's bounds: the oldest are let
// go, never the one that plays, and a let-go sound plays again once converted anew.
TEST_F(Mixer, KeptSoundsStayBounded) {
  std::vector<std::vector<uint8_t>> sounds;
  for (int i = 0; i < 40; ++i) sounds.push_back(snd::MakeToneWav(22050, 2, 16, 400, 200.0 + 10 * i));
  const uint64_t start = snd::testing::EffectConversions();
  for (const auto& s : sounds) ASSERT_EQ(sndPlaySoundA(reinterpret_cast<LPCSTR>(s.data()), SND_MEMORY | SND_ASYNC), TRUE);
  EXPECT_EQ(snd::testing::EffectConversions(), start + 40);
  ASSERT_EQ(sndPlaySoundA(reinterpret_cast<LPCSTR>(sounds.back().data()), SND_MEMORY | SND_ASYNC), TRUE);
  EXPECT_EQ(snd::testing::EffectConversions(), start + 40);  // the newest is kept
  ASSERT_EQ(sndPlaySoundA(reinterpret_cast<LPCSTR>(sounds.front().data()), SND_MEMORY | SND_ASYNC), TRUE);
  EXPECT_EQ(snd::testing::EffectConversions(), start + 41);  // the oldest was let go
  EXPECT_EQ(sndPlaySoundA(reinterpret_cast<LPCSTR>(short_.data()), 0x17), FALSE);  // and it sounds
}

TEST_F(Mixer, MalformedWavIsRefused) {
  std::vector<uint8_t> bad = short_;
  bad[22] = 0;  // zero channels
  EXPECT_EQ(sndPlaySoundA(reinterpret_cast<LPCSTR>(bad.data()), 0x17), FALSE);
  snd::RegisterResource("sound", 29100, short_);
  EXPECT_EQ(PlaySoundA(MAKEINTRESOURCE(29100), nullptr, SND_RESOURCE | SND_ASYNC), TRUE);
  snd::ClearRegisteredResources();
}

TEST_F(Mixer, MusicPlaysToItsEnd) {
  winmm_test::TempDir dir;
  ASSERT_TRUE(dir.Write("music one.wav", snd::MakeToneWav(22050, 2, 16, 400)));
  ASSERT_TRUE(dir.Write("default.mp3", winmm_test::SilentMp3(38)));
  std::string wav = dir.Win("music one.wav"), mp3 = dir.Win("default.mp3");
  char answer[260];

  ASSERT_EQ(mciSendStringA(("open " + mp3).c_str(), answer, sizeof answer, nullptr), 0u);
  ASSERT_EQ(mciSendStringA(("status " + mp3 + " length").c_str(), answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "993");

  ASSERT_EQ(mciSendStringA(("open " + wav).c_str(), answer, sizeof answer, nullptr), 0u);
  ASSERT_EQ(mciSendStringA(("status " + wav + " length").c_str(), answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "400");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto t0 = Clock::now();
    ASSERT_EQ(mciSendStringA(("play " + wav).c_str(), answer, sizeof answer, nullptr), 0u);
    ASSERT_EQ(mciSendStringA(("status " + wav + " mode").c_str(), answer, sizeof answer, nullptr), 0u);
    EXPECT_STREQ(answer, "playing");
    while (Clock::now() - t0 < std::chrono::seconds(10)) {
      mciSendStringA(("status " + wav + " mode").c_str(), answer, sizeof answer, nullptr);
      if (std::string(answer) != "playing") break;
      std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_STREQ(answer, "stopped");
    EXPECT_GE(Clock::now() - t0, milliseconds(350));
    ASSERT_EQ(mciSendStringA(("seek " + wav + " to start").c_str(), answer, sizeof answer, nullptr), 0u);
  }
  // A seek stops a playing device.
  ASSERT_EQ(mciSendStringA(("play " + mp3).c_str(), answer, sizeof answer, nullptr), 0u);
  ASSERT_EQ(mciSendStringA(("seek " + mp3 + " to start").c_str(), answer, sizeof answer, nullptr), 0u);
  ASSERT_EQ(mciSendStringA(("status " + mp3 + " mode").c_str(), answer, sizeof answer, nullptr), 0u);
  EXPECT_STREQ(answer, "stopped");
  EXPECT_EQ(mciSendStringA(("close " + wav).c_str(), answer, sizeof answer, nullptr), 0u);
  EXPECT_EQ(mciSendStringA(("close " + mp3).c_str(), answer, sizeof answer, nullptr), 0u);
}

}  // namespace
