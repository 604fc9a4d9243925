// The effect channel on the recording sink, timed by the manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/module.h"
#include "platform/winmm/resources.h"
#include "platform/winmm/testing.h"
#include "platform/winmm/wav.h"
#include "platform/winmm/winmm.h"
#include "tests/platform/winmm/fixtures.h"

namespace {

namespace snd = platform::sound;
using Record = snd::testing::EffectRecord;

// Resource ids of the generated WAVs and their lengths.
constexpr uintptr_t kLong = 29000;   // 500 ms
constexpr uintptr_t kShort = 29001;  // 300 ms

// Sink, resource table, finder and clock are global to the process, so both ends of a test put
// them in a known state. A test starts at clock 0 with no finder installed, no records and two
// mono 8000 Hz sounds registered: 500 ms of 8-bit and 300 ms of 16-bit.
class EffectChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on without
    // the recording sink.
    ASSERT_TRUE(snd::testing::UseRecordingSink());
    snd::testing::Reset();
    // An installed finder takes the place of the registered table, so it has to be gone before the
    // sounds registered below can be found.
    snd::SetResourceFinder({});
    snd::ClearRegisteredResources();
    snd::RegisterResource("sound", kLong, snd::MakeToneWav(8000, 1, 8, 500));
    snd::RegisterResource("sound", kShort, snd::MakeToneWav(8000, 1, 16, 300));
    platform::clock::SetManual(0);
  }
  void TearDown() override {
    snd::testing::Reset();
    snd::SetResourceFinder({});
    snd::ClearRegisteredResources();
    // Tests outside this fixture may rely on time that passes by itself.
    platform::clock::SetReal();
  }

  // The resource's bytes, as LockResource would give them.
  static LPCSTR Bytes(uintptr_t id) {
    // The pointer alone goes to the player, without the size, just as with the Win32 call. The
    // player has to work out for itself where the block ends.
    return reinterpret_cast<LPCSTR>(snd::FindResourceBytes("sound", id).data);
  }

  // One line per record: kind, length, start, and how it ended.
  static std::string Summary() {
    // Records are joined by single blanks in the order they were made. A 500 ms sound started at 0
    // and cut at 100 by a 300 ms one gives "P500@0/cut100 P300@100".
    std::string s;
    for (const Record& r : snd::testing::Effects()) {
      if (!s.empty()) s += ' ';
      switch (r.kind) {
        case Record::Played: s += "P" + std::to_string(r.durationMs); break;
        case Record::Dropped: s += "D"; break;
        case Record::Stopped: s += "S"; break;
        case Record::Refused: s += "R"; break;
      }
      s += "@" + std::to_string(r.atMs);
      if (r.blocked) s += "/sync";
      // Zero stands for a sound that was not cut short, so a cut at clock 0 would not show here.
      // The cases below cut at 100.
      if (r.endedAtMs) s += "/cut" + std::to_string(r.endedAtMs);
    }
    return s;
  }
};

// The numeric flags combine SND_ASYNC 1, SND_NODEFAULT 2, SND_MEMORY 4 and SND_NOSTOP 0x10. So 6
// is a synchronous play from memory, and 0x17 is an asynchronous one that gives way to a sound
// already playing.
TEST_F(EffectChannel, OneChannelRules) {
  struct Step {
    uint64_t advance;  // before the call
    uintptr_t sound;   // resource id, 0 = NULL, 1 = a missing file
    DWORD flags;
    BOOL result;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* records;
    // The sum of the advances plus the length of the synchronous plays. The NOSTOP case ends at
    // 100 + 399 = 499, the last millisecond of the 500 ms sound, where the channel is still busy;
    // at 500 it is free. The case that cuts at 100 and then blocks for 300 ms ends at 400.
    uint64_t clockAfter;
  } cases[] = {
      {"a new sound cuts the one that plays",
       {{0, kLong, SND_ASYNC | 6, TRUE}, {100, kShort, SND_ASYNC | 6, TRUE}}, "P500@0/cut100 P300@100", 100},
      {"NOSTOP is dropped while a sound plays",
       {{0, kLong, 0x17, TRUE}, {100, kShort, 0x17, FALSE}, {399, kShort, 0x17, FALSE}}, "P500@0 D@100 D@499", 499},
      {"NOSTOP plays once the sound ended",
       {{0, kLong, 0x17, TRUE}, {500, kShort, 0x17, TRUE}}, "P500@0 P300@500", 500},
      {"a NULL sound stops, then NOSTOP plays",
       {{0, kLong, 0x17, TRUE}, {100, 0, SND_ASYNC | 6, TRUE}, {10, kShort, 0x17, TRUE}}, "P500@0/cut100 S@100 P300@110",
       110},
      {"a NULL sound with nothing playing", {{0, 0, 0x17, TRUE}}, "S@0", 0},
      {"synchronous after asynchronous cuts and blocks",
       {{0, kLong, SND_ASYNC | 6, TRUE}, {100, kShort, 6, TRUE}}, "P500@0/cut100 P300@100/sync", 400},
      {"synchronous with NOSTOP is dropped without blocking",
       {{0, kLong, SND_ASYNC | 6, TRUE}, {100, kShort, SND_NOSTOP | 6, FALSE}}, "P500@0 D@100", 100},
      {"asynchronous after synchronous: the first ran to its end",
       {{0, kShort, 6, TRUE}, {0, kLong, 0x17, TRUE}}, "P300@0/sync P500@300", 300},
      {"a missing file plays nothing and still stops the sound",
       {{0, kLong, 0x17, TRUE}, {100, 1, SND_FILENAME | SND_ASYNC, FALSE}, {0, kShort, 0x17, TRUE}},
       "P500@0/cut100 R@100 P300@100", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture. Without this a sound still playing from the case before would
    // be cut by, or would drop, the first step of this one.
    snd::testing::Reset();
    platform::clock::SetManual(0);
    for (const Step& s : c.steps) {
      platform::clock::Advance(s.advance);
      // The missing file needs SND_FILENAME in the step's flags, since a path and a memory block
      // arrive through the same pointer type.
      LPCSTR sound = s.sound == 0 ? nullptr : s.sound == 1 ? "/nonexistent/peng1.wav" : Bytes(s.sound);
      EXPECT_EQ(sndPlaySoundA(sound, s.flags), s.result);
    }
    // Read after the last step, because a later call can still change an earlier record: the cut
    // is noted on the sound that was playing.
    EXPECT_EQ(Summary(), c.records);
    EXPECT_EQ(platform::clock::NowMs(), c.clockAfter);
  }
}

TEST_F(EffectChannel, SynchronousPlayBlocksForTheLengthOfTheWav) {
  // 22050 Hz stereo 16-bit, 750 ms: the caller returns 750 ms later on the layer clock.
  snd::RegisterResource("sound", 29102, snd::MakeToneWav(22050, 2, 16, 750));
  // A start other than 0 shows that the record holds the clock's time and not the time since the
  // fixture was set up.
  platform::clock::SetManual(5000);
  // Without SND_ASYNC the call is synchronous. On the manual clock it moves the time forward
  // itself, from 5000 to 5750, so the test does not really wait.
  EXPECT_EQ(sndPlaySoundA(Bytes(29102), SND_NODEFAULT | SND_MEMORY), TRUE);
  EXPECT_EQ(GetTickCount(), 5750u);
  auto effects = snd::testing::Effects();
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_TRUE(effects[0].blocked);
  EXPECT_EQ(effects[0].atMs, 5000u);
  EXPECT_EQ(effects[0].durationMs, 750u);
  EXPECT_EQ(effects[0].rate, 22050u);
  EXPECT_EQ(effects[0].channels, 2);
  EXPECT_EQ(effects[0].bits, 16);
  EXPECT_EQ(effects[0].call, "sndPlaySoundA");
  // SND_NODEFAULT 2 + SND_MEMORY 4, recorded just as the caller passed them.
  EXPECT_EQ(effects[0].flags, 6u);

  // Asynchronous: the clock stands still.
  EXPECT_EQ(sndPlaySoundA(Bytes(29102), SND_ASYNC | SND_NODEFAULT | SND_MEMORY), TRUE);
  EXPECT_EQ(GetTickCount(), 5750u);
}

TEST_F(EffectChannel, SynchronousPlayEndsWhenAnotherThreadStopsIt) {
  // The manual clock would jump over a synchronous play at once and leave no wait to interrupt, so
  // this test needs real time.
  platform::clock::SetReal();
  // A minute of sound: whatever the load, the stop comes long before its end.
  snd::RegisterResource("sound", 29106, snd::MakeToneWav(8000, 1, 8, 60000));
  // Written by the waiter and read after the join, which orders the two accesses; no atomic is
  // needed.
  std::chrono::steady_clock::duration took{};
  std::thread waiter([&] {
    auto t0 = std::chrono::steady_clock::now();
    sndPlaySoundA(Bytes(29106), SND_MEMORY | SND_NODEFAULT);
    took = std::chrono::steady_clock::now() - t0;
  });
  // The record of the play is the sign that the other thread has started it. A stop sent earlier
  // would find nothing to end, and the waiter would then sit through the full minute.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (snd::testing::Effects().empty() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // Not an ASSERT: leaving the function here would destroy a thread that is still joinable, which
  // terminates the program.
  EXPECT_FALSE(snd::testing::Effects().empty()) << "the sound did not start within 30 s";
  EXPECT_EQ(sndPlaySoundA(nullptr, 0), TRUE);
  waiter.join();
  // The measured time can include the 30 s allowed for the start, plus some slack, and still stays
  // well below the 60 s the sound would last undisturbed.
  EXPECT_LT(took, std::chrono::seconds(40));
  auto effects = snd::testing::Effects();
  // The play and the stop, in that order. The play is marked as blocking and carries the time it
  // was cut.
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_TRUE(effects[0].blocked);
  EXPECT_NE(effects[0].endedAtMs, 0u);
}

TEST_F(EffectChannel, ResourcesById) {
  // Types match ignoring case; "WAVE" is looked at after "sound".
  snd::RegisterResource("SOUND", 29010, snd::MakeToneWav(8000, 1, 8, 40));
  // Found on the second look, since no "sound" resource has this id. The "bitmap" below is a valid
  // WAV of a type that is not looked at, so its id has to be refused.
  snd::RegisterResource("Wave", 29011, snd::MakeToneWav(8000, 1, 8, 60));
  snd::RegisterResource("bitmap", 29012, snd::MakeToneWav(8000, 1, 8, 80));
  HMODULE program = GetModuleHandleA(nullptr);
  struct Case {
    uintptr_t id;
    BOOL result;
    uint32_t durationMs;
  } cases[] = {{29010, TRUE, 40}, {29011, TRUE, 60}, {29012, FALSE, 0}, {29999, FALSE, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The call below uses SND_NOSTOP, so a sound left over from the case before would drop it and
    // spoil the result.
    snd::testing::Reset();
    EXPECT_EQ(PlaySoundA(MAKEINTRESOURCE(c.id), program, SND_RESOURCE | SND_NOSTOP | SND_ASYNC), c.result);
    auto effects = snd::testing::Effects();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].kind, c.result ? Record::Played : Record::Refused);
    // The source names the id even when nothing was found, so a refused call can still be
    // identified from its record.
    EXPECT_EQ(effects[0].source, "resource:" + std::to_string(c.id));
    EXPECT_EQ(effects[0].durationMs, c.durationMs);
    EXPECT_EQ(effects[0].call, "PlaySoundA");
  }
  // A name instead of an id is no resource of the program; other modules hold
  // no sounds; NULL stands for the program.
  EXPECT_EQ(PlaySoundA("29010", program, SND_RESOURCE | SND_ASYNC), FALSE);
  HMODULE richEdit = LoadLibraryA("RICHED20.DLL");
  ASSERT_NE(richEdit, nullptr);
  // The same id has just played from the program's module, so it is the module handle that makes
  // this call fail.
  EXPECT_EQ(PlaySoundA(MAKEINTRESOURCE(29010), richEdit, SND_RESOURCE | SND_ASYNC), FALSE);
  FreeLibrary(richEdit);
  EXPECT_EQ(PlaySoundA(MAKEINTRESOURCE(29010), nullptr, SND_RESOURCE | SND_ASYNC), TRUE);
}

TEST_F(EffectChannel, InstalledFinderReplacesTheRegisteredTable) {
  // Static, so that the bytes outlive the test body: the finder hands out a pointer into this
  // vector, and the channel is not reset before TearDown.
  static const std::vector<uint8_t> wav = snd::MakeToneWav(8000, 1, 8, 90);
  std::vector<std::string> asked;
  snd::SetResourceFinder({[&](std::string_view type, uintptr_t id) {
                            asked.push_back(std::string(type) + ":" + std::to_string(id));
                            // Answers for "WAVE" alone, which forces the search past the first
                            // type.
                            return id == 7 && type == "WAVE" ? snd::ResourceBytes{wav.data(), wav.size()}
                                                             : snd::ResourceBytes{};
                          },
                          nullptr});
  EXPECT_EQ(PlaySoundA(MAKEINTRESOURCE(7), nullptr, SND_RESOURCE | SND_ASYNC), TRUE);
  // One question per type, "sound" before "WAVE".
  EXPECT_EQ(asked, (std::vector<std::string>{"sound:7", "WAVE:7"}));
  // The fixture registered this id, yet the installed finder does not know it. The table is not
  // used as a fallback.
  EXPECT_EQ(PlaySoundA(MAKEINTRESOURCE(kLong), nullptr, SND_RESOURCE | SND_ASYNC), FALSE);
}

TEST_F(EffectChannel, MemoryWavIsBoundedByItsResource) {
  // The RIFF header claims 1000 bytes more than the resource holds: refused,
  // never read past the block (the sanitizer watches).
  std::vector<uint8_t> lying = snd::MakeToneWav(8000, 1, 8, 10);
  // An honest RIFF length is the file size less the 8 bytes of tag and length field.
  uint32_t riff = static_cast<uint32_t>(lying.size() - 8 + 1000);
  // The length field is bytes 4 to 7 of the file, lowest byte first.
  for (int i = 0; i < 4; ++i) lying[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  snd::RegisterResource("sound", 29013, lying);
  // The call gets a bare pointer, so the size to check the header against has to come from the
  // resource that the pointer belongs to.
  EXPECT_EQ(sndPlaySoundA(Bytes(29013), 0x17), FALSE);
  auto effects = snd::testing::Effects();
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].kind, Record::Refused);
}

TEST_F(EffectChannel, FilesThroughThePathMapper) {
  winmm_test::TempDir dir;
  dir.MakeDir("Sound");
  dir.MakeDir("Sound/0man");
  ASSERT_TRUE(dir.Write("Sound/0man/peng1.wav", snd::MakeToneWav(11025, 1, 16, 200)));
  std::vector<uint8_t> adpcm = snd::MakeToneWav(8000, 1, 8, 100);
  // The 12 bytes of RIFF header and the 8 of the chunk header put the format tag at offset 20. PCM
  // is 1; overwriting the low byte with 2 makes the file claim ADPCM while the rest stays well
  // formed.
  adpcm[20] = 2;  // the format tag
  ASSERT_TRUE(dir.Write("Sound/0man/gang1.wav", adpcm));
  // A complete header with an empty data chunk. It counts as played with length 0, unlike a file
  // that is missing or in another encoding.
  ASSERT_TRUE(dir.Write("Sound/0man/empty.wav", snd::MakeToneWav(8000, 1, 8, 0)));

  struct Case {
    std::string path;
    BOOL result;
    Record::Kind kind;
    uint32_t durationMs;
  } cases[] = {
      {dir.Win("sound/0MAN/PENG1.WAV"), TRUE, Record::Played, 200},    // listed "Sound\", played "sound\"
      {dir.Win("Sound//0man\\peng1.wav"), TRUE, Record::Played, 200},  // doubled separators
      {dir.Win("Sound/0man/gang1.wav"), FALSE, Record::Refused, 0},    // not PCM
      {dir.Win("Sound/0man/empty.wav"), TRUE, Record::Played, 0},      // no samples: over at once
      {dir.Win("Sound/0man/hu1.wav"), FALSE, Record::Refused, 0},
      {"FALSE", FALSE, Record::Refused, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    snd::testing::Reset();
    // The paths differ from the files on disk in case and in separators, so a play proves that the
    // mapper resolved them. "FALSE" is taken as the name of a file that does not exist.
    EXPECT_EQ(sndPlaySoundA(c.path.c_str(), SND_FILENAME | SND_NOSTOP | SND_ASYNC), c.result);
    auto effects = snd::testing::Effects();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].kind, c.kind);
    // The record keeps the path as the caller wrote it, not the one it was mapped to.
    EXPECT_EQ(effects[0].source, c.path);
    EXPECT_EQ(effects[0].durationMs, c.durationMs);
  }
}

}  // namespace
