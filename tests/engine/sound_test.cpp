// The sound player on the platform's recording sink, and its sound-library
// branch against a recording fake of the library's entry points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/sound_library.h"
#include "engine/render/sound_player.h"
#include "engine/script/resource_manager.h"
#include "platform/kernel/clock.h"
#include "platform/winmm/resources.h"
#include "platform/winmm/testing.h"
#include "platform/winmm/wav.h"
#include "platform/winmm/winmm.h"
#include "tests/platform/winmm/fixtures.h"

namespace {

namespace snd = platform::sound;
using Record = snd::testing::EffectRecord;

// The MCI command strings in the order they were sent since the last Reset, which SetUp calls, so
// a test can compare the whole history.
std::vector<std::string> Commands() {
  std::vector<std::string> out;
  for (const auto& m : snd::testing::MciCommands()) out.push_back(m.command);
  return out;
}

class EngineSound : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing plays without the
    // recording sink.
    ASSERT_TRUE(snd::testing::UseRecordingSink());
    snd::testing::Reset();
    // With a manual clock, music and effects end only when a test advances the time.
    platform::clock::SetManual(0);
    dir_.MakeDir("Sound");
    ASSERT_TRUE(dir_.Write("Sound/default.mp3", winmm_test::SilentMp3(38)));  // 992 ms
    ASSERT_TRUE(dir_.Write("Sound/other.mp3", winmm_test::SilentMp3(10)));
    ASSERT_TRUE(dir_.Write("Sound/click.wav", snd::MakeToneWav(8000, 1, 8, 100)));
    // The trailing backslash matters: the player puts this prefix directly in front of a file
    // name.
    prefix_ = dir_.Win("Sound") + "\\";
    player_.SetDirectory(prefix_.c_str());
  }
  void TearDown() override {
    snd::testing::Reset();
    platform::clock::SetReal();
  }
  winmm_test::TempDir dir_;
  std::string prefix_;
  SoundLibrary library_;
  // Declared after library_ because it holds that object's address. Members are destroyed in
  // reverse order, so the player goes first.
  SoundPlayer player_{&library_};
};

TEST_F(EngineSound, MusicCommands) {
  player_.PlayMusic();  // nothing open
  player_.CloseMusic();
  EXPECT_TRUE(Commands().empty());

  const std::string a = prefix_ + "default.mp3", b = prefix_ + "other.mp3";
  player_.OpenMusic("default.mp3");
  EXPECT_EQ(player_.GetMusicPath(), a);
  player_.PlayMusic();
  player_.OpenMusic("other.mp3");  // closes the first
  player_.SeekMusicStart();
  player_.CloseMusic();
  // Each open is followed by one query for the length. The second file is sought but not played,
  // so no play command appears for it.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"open " + a, "status " + a + " length", "play " + a, "close " + a,
                                                 "open " + b, "status " + b + " length", "seek " + b + " to start",
                                                 "close " + b}));
  EXPECT_FALSE(player_.IsOpen());
  EXPECT_FALSE(player_.IsPlaying());
  EXPECT_FALSE(player_.IsLooping());
}

TEST_F(EngineSound, LoopMusicAsksEveryHundredAndFirstCallAndRestartsOnlyWhenStopped) {
  const std::string a = prefix_ + "default.mp3";
  player_.OpenMusic("default.mp3");
  player_.LoopMusic();  // not playing: nothing
  player_.PlayMusic();
  // The idle call before PlayMusic neither sent anything nor shortened the wait: a full hundred
  // silent calls still follow.
  size_t base = Commands().size();
  for (int i = 0; i < 100; ++i) player_.LoopMusic();
  EXPECT_EQ(Commands().size(), base);
  player_.LoopMusic();  // the 101st: still playing
  EXPECT_EQ(Commands(), (std::vector<std::string>{"open " + a, "status " + a + " length", "play " + a,
                                                 "status " + a + " mode"}));
  // The answer to the last status query stays readable here, and it decides whether the music is
  // restarted.
  EXPECT_STREQ(player_.GetAnswer(), "playing");

  // 2000 ms is well past the 992 ms of default.mp3. The player does not notice until its next
  // query, which is again a hundred silent calls away.
  platform::clock::Advance(2000);  // the music has ended
  for (int i = 0; i < 100; ++i) player_.LoopMusic();
  EXPECT_EQ(Commands().size(), base + 1);
  player_.LoopMusic();
  std::vector<std::string> c = Commands();
  // One earlier query plus the new query, the seek and the play make base + 4. ASSERT guards the
  // indexing below.
  ASSERT_EQ(c.size(), base + 4);
  EXPECT_EQ(c[base + 1], "status " + a + " mode");
  EXPECT_EQ(c[base + 2], "seek " + a + " to start");
  EXPECT_EQ(c[base + 3], "play " + a);
  EXPECT_TRUE(player_.IsPlaying());
}

TEST_F(EngineSound, EffectsOnWinmm) {
  // The engine's buttons ask for type "sound"; the table's type is matched ignoring case.
  snd::ClearRegisteredResources();
  snd::RegisterResource("SOUND", 29000, snd::MakeToneWav(8000, 1, 8, 200));
  const std::string wav = prefix_ + "click.wav";
  player_.PlayEffectFile(wav.c_str());
  // The flags checked below include SND_NOSTOP, with which a call fails while another sound plays,
  // so the clock is moved on to let the first effect end.
  platform::clock::Advance(500);
  player_.PlayEffectName("click.wav");  // the bare name, not under the prefix: missing
  player_.PlayEffectId(29000, "sound");
  platform::clock::Advance(1000);
  player_.PlayEffectFile((prefix_ + "nothing.wav").c_str());
  auto e = snd::testing::Effects();
  // Refused calls are recorded too, so the missing files count among the four.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].call, "sndPlaySoundA");
  EXPECT_EQ(e[0].source, wav);
  // SND_FILENAME, SND_NOSTOP and SND_ASYNC together: the name is taken as a file, a sound in
  // progress is not cut off, and the call returns at once.
  EXPECT_EQ(e[0].flags, 0x20011u);
  EXPECT_EQ(e[0].kind, Record::Played);
  EXPECT_EQ(e[1].source, "click.wav");
  EXPECT_EQ(e[1].flags, 0x20011u);
  EXPECT_EQ(e[1].kind, Record::Refused);
  EXPECT_EQ(e[2].call, "PlaySoundA");
  EXPECT_EQ(e[2].source, "resource:29000");
  // SND_RESOURCE, which is 0x40004, with the same SND_NOSTOP and SND_ASYNC bits.
  EXPECT_EQ(e[2].flags, 0x40015u);
  EXPECT_EQ(e[2].kind, Record::Played);
  EXPECT_EQ(e[3].kind, Record::Refused);  // a missing file is silent
  snd::ClearRegisteredResources();
}

// ---- the sound library through its table -------------------------------------------

struct FakeLibrary {
  // The members are static because the table holds plain function pointers, which carry no object.
  // They outlive a test, so the fixture resets them.
  static std::vector<std::string> calls;
  // Handles start at 1 because 0 is what a failed load returns.
  static DWORD nextSample;
  static bool failLoads;
  static std::string Text(const char* f) { return f ? f : "(null)"; }
  static BOOL Init(INT d, DWORD f, DWORD fl, HWND, const void*) {
    calls.push_back("Init " + std::to_string(d) + " " + std::to_string(f) + " " + std::to_string(fl));
    return TRUE;
  }
  static BOOL Start() { return calls.push_back("Start"), TRUE; }
  static BOOL Stop() { return calls.push_back("Stop"), TRUE; }
  static BOOL Free() { return calls.push_back("Free"), TRUE; }
  static DWORD SampleLoad(BOOL mem, const void* file, uint64_t off, DWORD len, DWORD max, DWORD flags) {
    // A load from memory logs its length in place of the address, which would change from run to
    // run.
    std::string what = mem ? "memory " + std::to_string(len) : Text(static_cast<const char*>(file));
    calls.push_back("SampleLoad " + what + " " + std::to_string(off) + " " + std::to_string(max) + " " +
                    std::to_string(flags));
    // A failed load uses up no number, so the successful ones stay consecutive: in the rules test
    // tick gets 1 and voice gets 2, despite two failures between them.
    return failLoads ? 0 : nextSample++;
  }
  // Not logged, so the exact lists of calls at shutdown show nothing of samples being freed.
  static BOOL SampleFree(DWORD) { return TRUE; }
  static DWORD SamplePlayEx(DWORD s, DWORD start, INT freq, INT vol, INT pan, BOOL loop) {
    calls.push_back("SamplePlayEx " + std::to_string(s) + " " + std::to_string(start) + " " + std::to_string(freq) +
                    " " + std::to_string(vol) + " " + std::to_string(pan) + " " + std::to_string(loop));
    return 1;
  }
  static DWORD SampleGetChannel(DWORD s, BOOL onlyNew) {
    calls.push_back("SampleGetChannel " + std::to_string(s) + " " + std::to_string(onlyNew));
    // The offset ties a channel to its sample in the log: ChannelPlay 1001 belongs to sample 1.
    return s + 1000;
  }
  static BOOL ChannelPlay(DWORD ch, BOOL restart) {
    calls.push_back("ChannelPlay " + std::to_string(ch) + " " + std::to_string(restart));
    return TRUE;
  }
  static SoundLibraryApi Table(bool old) {
    SoundLibraryApi api;
    // An arbitrary non-null handle. The tests only compare it with what InitBass returns.
    api.module = reinterpret_cast<HMODULE>(0x5000);
    api.Init = Init;
    api.Start = Start;
    api.Stop = Stop;
    api.Free = Free;
    api.SampleLoad = SampleLoad;
    api.SampleFree = SampleFree;
    // The one difference between the two tables. With this entry a sample plays through
    // SamplePlayEx in one call; without it, through SampleGetChannel and then ChannelPlay.
    if (old) api.SamplePlayEx = SamplePlayEx;
    api.SampleGetChannel = SampleGetChannel;
    api.ChannelPlay = ChannelPlay;
    return api;
  }
};
std::vector<std::string> FakeLibrary::calls;
DWORD FakeLibrary::nextSample = 1;
bool FakeLibrary::failLoads = false;

class EngineSoundLibrary : public EngineSound {
 protected:
  void SetUp() override {
    EngineSound::SetUp();
    FakeLibrary::calls.clear();
    FakeLibrary::nextSample = 1;
    FakeLibrary::failLoads = false;
  }
  void TearDown() override {
    // The table is a member of the fixture, so the pointer to it is withdrawn before the fixture
    // goes away.
    engine::testing::SetSoundLibrary(nullptr);
    EngineSound::TearDown();
  }
  void Start(bool old) {
    api_ = FakeLibrary::Table(old);
    // Must come before InitBass, which picks up the table and returns its module. The ASSERTs here
    // leave this helper only; the calling test would go on.
    engine::testing::SetSoundLibrary(&api_);
    ASSERT_EQ(player_.InitBass(), api_.module);
    ASSERT_TRUE(player_.UsesBass());
  }
  SoundLibraryApi api_;
};

TEST_F(EngineSoundLibrary, AbsentLibraryLeavesWinmm) {
  EXPECT_EQ(player_.InitBass(), nullptr);
  EXPECT_FALSE(player_.UsesBass());
  EXPECT_EQ(library_.GetSoundFlags(), 0u);
  EXPECT_EQ(library_.FindSample("x"), 0u);
  // With no library the effect still sounds, through WINMM.
  player_.PlayEffectFile((prefix_ + "click.wav").c_str());
  EXPECT_EQ(snd::testing::Effects().size(), 1u);
}

TEST_F(EngineSoundLibrary, OldInterfacePlaysCachedSamples) {
  Start(true);
  EXPECT_EQ(library_.GetSoundFlags(), 3u);
  // Here a bare name is looked up under the player's directory, whereas the WINMM path passes it
  // on as it stands.
  player_.PlayEffectName("click.wav");
  player_.PlayEffectName("click.wav");  // from the cache
  const std::string path = prefix_ + "click.wav";
  EXPECT_EQ(FakeLibrary::calls,
            (std::vector<std::string>{"Init -1 44100 0", "Start", "SampleLoad " + path + " 0 3 131072",
                                      "SamplePlayEx 1 0 -1 50 -101 -1", "SamplePlayEx 1 0 -1 50 -101 -1"}));
  EXPECT_EQ(library_.GetSampleCount(), 1u);
  // The cache is keyed by the full path, so the name and the path of one file share a sample.
  EXPECT_EQ(library_.FindSample(path.c_str()), 1u);
  EXPECT_TRUE(snd::testing::Effects().empty());  // nothing through WINMM

  // From here effects go to WINMM again, even for a sample that is still in the cache.
  player_.DisableBass();
  player_.PlayEffectFile(path.c_str());
  EXPECT_EQ(snd::testing::Effects().size(), 1u);
}

TEST_F(EngineSoundLibrary, NewInterfaceAndTheSampleRules) {
  Start(false);
  EXPECT_EQ(library_.GetSoundFlags(), 1u);
  // Stands in for the store of records: it fills bytes and returns true, or returns false for a
  // name it does not have. The eight bytes it hands out appear below as "memory 8".
  library_.readRecord = [](const char* name, std::string* bytes) {
    FakeLibrary::calls.push_back(std::string("record ") + name);
    if (std::string(name) != "tick.sound") return false;
    *bytes = "RIFF....";
    return true;
  };
  // Drops the Init and Start entries that Start has just caused.
  FakeLibrary::calls.clear();
  player_.PlayEffectFile("/x/tick");          // no extension: the record "tick.sound"
  player_.PlayEffectFile("/x/notes.txt");     // other extensions: nothing
  player_.PlayEffectFile("/x/gone");          // no record: nothing
  FakeLibrary::failLoads = true;
  player_.PlayEffectFile("/x/bad.ogg");       // not cached, tried again
  player_.PlayEffectFile("/x/bad.ogg");
  FakeLibrary::failLoads = false;
  player_.PlayEffectFile("/x/voice.sound");   // the file first
  // /x/notes.txt leaves no trace at all. The record lookups use the bare file name plus ".sound",
  // without the directory, and voice.sound is loaded as a file with no record asked for.
  EXPECT_EQ(FakeLibrary::calls,
            (std::vector<std::string>{"record tick.sound", "SampleLoad memory 8 0 3 131072", "SampleGetChannel 1 0",
                                      "ChannelPlay 1001 1", "record gone.sound", "SampleLoad /x/bad.ogg 0 3 131072",
                                      "SampleLoad /x/bad.ogg 0 3 131072", "SampleLoad /x/voice.sound 0 3 131072",
                                      "SampleGetChannel 2 0", "ChannelPlay 1002 1"}));
  // Just tick and voice are cached. The failed bad.ogg is not, which is why it was loaded twice.
  EXPECT_EQ(library_.GetSampleCount(), 2u);
  EXPECT_TRUE(snd::testing::Effects().empty());
}

TEST_F(EngineSoundLibrary, ResourceEffectsAndShutdown) {
  Start(false);
  FakeLibrary::calls.clear();
  player_.PlayEffectId(29000, "sound");
  player_.PlayEffectId(29000, "sound");
  player_.PlayEffectId(1, "sound");  // no such resource
  // One load and two channel calls for the first effect, two channel calls for the cached second,
  // and nothing for the unknown id.
  ASSERT_EQ(FakeLibrary::calls.size(), 5u);
  EXPECT_EQ(FakeLibrary::calls[0].rfind("SampleLoad memory ", 0), 0u);
  EXPECT_EQ(FakeLibrary::calls[3], "SampleGetChannel 1 0");
  // A resource has no path, so its cache key is built from the id and the type.
  EXPECT_EQ(library_.FindSample("系统音效29000sound.sound"), 1u);

  FakeLibrary::calls.clear();
  // Stops before it frees, empties the sample cache and clears the started flag.
  library_.ShutdownBass();
  EXPECT_EQ(FakeLibrary::calls, (std::vector<std::string>{"Stop", "Free"}));
  EXPECT_EQ(library_.GetSampleCount(), 0u);
  EXPECT_EQ(library_.GetSoundFlags() & SOUND_LIBRARY_STARTED, 0u);
}

TEST_F(EngineSoundLibrary, TheResourceManagerShutsTheLibraryDownWithItsLastUser) {
  api_ = FakeLibrary::Table(true);
  engine::testing::SetSoundLibrary(&api_);
  ResourceManager* rm = ResourceManager::GetInstance();
  // Start is not used here because it would initialise player_ with the fixture's own library_
  // instead of this shared one.
  SoundPlayer shared;  // the manager's library
  ASSERT_NE(shared.InitBass(), nullptr);
  EXPECT_EQ(rm->GetSoundFlags(), 3u);
  // A name without extension is the registry's ".sound" record, read whole.
  const std::string wav = dir_.Win("Sound/click.wav");
  ASSERT_NE(rm->RegisterFile(wav.c_str(), "tick", ".sound", FALSE, FALSE), 0u);
  FakeLibrary::calls.clear();
  // The directory in front of a backslash is dropped as well, so this asks for the record
  // "tick.sound".
  shared.PlayEffectFile("voices\\tick");
  ASSERT_EQ(FakeLibrary::calls.size(), 2u);
  // The length must equal the complete wav, which shows that the record was not cut short.
  EXPECT_EQ(FakeLibrary::calls[0], "SampleLoad memory " + std::to_string(snd::MakeToneWav(8000, 1, 8, 100).size()) +
                                       " 0 3 131072");
  EXPECT_EQ(rm->GetSampleCount(), 1u);
  FakeLibrary::calls.clear();
  // Adds a user so that the following ReleaseAll has a last one to release; that release is what
  // shuts the library down.
  rm->AddUser();
  rm->ReleaseAll();
  EXPECT_EQ(FakeLibrary::calls, (std::vector<std::string>{"Stop", "Free"}));
  EXPECT_EQ(rm->GetSoundLibrary().GetSoundFlags() & SOUND_LIBRARY_STARTED, 0u);
  EXPECT_EQ(rm->GetSampleCount(), 0u);
}

}  // namespace
