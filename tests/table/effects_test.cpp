// The table's voices and sounds: claim names, tile numbers, each seat's
// voice folder, the quiet option and the sound layer's flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/winmm/testing.h"
#include "platform/winmm/winmm.h"
#include "tests/table/table_doubles.h"
#include "tests/table/table_harness.h"

namespace table_harness {
namespace {

using platform::sound::testing::EffectRecord;

// Plays the WAV resources for real; only the substitute test is the table's own.
class SoundTable : public MahjongVariantTable {
 public:
  int substitute = 9999;  // none
  int IsSubstitute(int tile) override { return tile == substitute; }
};

class VoicedPlayers : public client_test::RecordingTablePlayers {
 public:
  void SetVoice(int seat, const CString& folder) { m_voice[seat] = folder; }
};

class TableSounds : public TableHarness {
 protected:
  SoundTable table;
};

TEST(ClaimSounds, NamesOfEveryCode) {
  SoundTable table;
  const char* const names[] = {"peng0", "peng1", "gang0", "gang1", "gang0", "gang2", "gang0",
                               "gang2", "chi0",  "chi1",  "hu0",   "hu1",   "hua0",  "hua1"};
  for (int code = 0; code < 14; ++code) EXPECT_STREQ(table.ClaimSoundName(code), names[code]) << code;
  for (int code : {-1, 14, 1000}) EXPECT_STREQ(table.ClaimSoundName(code), "") << code;
}

TEST_F(TableSounds, TileNumbersAndTheSubstitute) {
  app.table = &table;
  struct Case {
    int tile, number;
  };
  const Case cases[] = {{0, 1},    {8, 9},     {9, 1},     {40, 15},   {71, 19},   {72, 21},   {108, 31},
                        {114, 37}, {135, 37},  {136, 41},  {143, 48},  {144, 51},  {151, 58},  {152, -10},
                        {199, -10}, {200, -10}, {-1, -10}};
  for (const Case& c : cases) EXPECT_EQ(table.GetTileSoundNumber(c.tile), c.number) << c.tile;
  // A substitute speaks as the joker unless option word 31 says otherwise.
  int* options = app.info.GetOptionRecord();
  options[34] = 40;
  table.substitute = 134;
  EXPECT_EQ(table.GetTileSoundNumber(134), 15);
  options[31] = 1;
  EXPECT_EQ(table.GetTileSoundNumber(134), 36);
}

// The discard notification plays the laid tile (synchronous: it blocks for
// its length on the layer clock), then the seat's own voice of the tile.
TEST_F(TableSounds, ASeatsDiscardSpeaksFromItsOwnFolder) {
  if (!HaveAssets()) GTEST_SKIP() << "the asset tree is not built";
  UseAssets();
  ASSERT_TRUE(Serve(Script("enter_running.txt")));
  app.table = &table;
  app.players.m_seedSource = [] { return 7u; };
  app.players.LoadPlayers();
  platform::clock::SetManual(5000);
  platform::sound::testing::Reset();
  int32_t body[22] = {};
  body[1] = 3;  // chair 3 with local chair 0: view position 2
  body[21] = 40;
  table.OnTileDiscarded(body, sizeof body);
  const std::vector<EffectRecord> sounds = Sounds();
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].kind, EffectRecord::Played);
  EXPECT_EQ(sounds[0].flags & (SND_ASYNC | SND_NOSTOP), 0u) << "flags 0: the caller waits";
  EXPECT_TRUE(sounds[0].blocked);
  EXPECT_GT(sounds[0].durationMs, 0u);
  EXPECT_EQ(sounds[1].atMs, sounds[0].atMs + sounds[0].durationMs);
  const std::string folder = app.players.VoiceFolder(2).GetString();
  EXPECT_EQ(sounds[1].kind, EffectRecord::Played) << "the asset tree has the file";
  EXPECT_EQ(sounds[1].source, folder + "15.wav");
  EXPECT_EQ(sounds[1].call, "sndPlaySoundA");
  EXPECT_EQ(sounds[1].flags, static_cast<DWORD>(SND_FILENAME | SND_NOSTOP | SND_ASYNC));
}

TEST_F(TableSounds, AVoiceOrA0x11SoundIsDroppedWhileASoundPlays) {
  if (!HaveAssets()) GTEST_SKIP() << "the asset tree is not built";
  UseAssets();
  app.table = &table;
  app.players.m_seedSource = [] { return 3u; };
  app.players.LoadPlayers();
  platform::clock::SetManual(5000);
  platform::sound::testing::Reset();
  table.PlayWaveResource(29106, 1);
  table.PlayNamedSound(1, table.ClaimSoundName(1));
  table.PlayWaveResource(29104, 0x11);
  table.PlayWaveResource(29103, 1);  // without SND_NOSTOP: cuts the result
  const std::vector<EffectRecord> sounds = Sounds();
  ASSERT_EQ(sounds.size(), 4u);
  EXPECT_EQ(sounds[0].kind, EffectRecord::Played);
  EXPECT_EQ(sounds[1].kind, EffectRecord::Dropped);
  EXPECT_EQ(sounds[1].source, std::string(app.players.VoiceFolder(1).GetString()) + "peng1.wav");
  EXPECT_EQ(sounds[2].kind, EffectRecord::Dropped);
  EXPECT_EQ(sounds[3].kind, EffectRecord::Played);
}

// The table with a voice folder a test names for every seat.
class TableVoices : public client_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    platform::sound::testing::UseRecordingSink();
    platform::sound::testing::Reset();
    app.info = &info;
    app.players = &players;
    app.game = &table;
    for (int p = 0; p < 4; ++p) players.SetVoice(p, CString(Win("bin/sound/0a/").c_str()));
  }
  static std::vector<EffectRecord> Sounds() { return platform::sound::testing::Effects(); }

  table_test::TableApp app;
  CMJAppGameInfo info;
  VoicedPlayers players;
  SoundTable table;
};

// The option is asked at every call, so switching it mid-hand takes at once;
// it silences voices and WAV resources alike.
TEST_F(TableVoices, TheQuietOptionSilencesBothKinds) {
  app.silent = TRUE;
  table.PlayTileSound(0, 8);
  table.PlayNamedSound(1, "hu0");
  table.PlayWaveResource(29010, 5);
  EXPECT_TRUE(Sounds().empty());
  app.silent = FALSE;
  table.PlayWaveResource(29010, 5);
  table.PlayNamedSound(1, "hu0");
  const std::vector<EffectRecord> sounds = Sounds();
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].source, "memory");
  EXPECT_EQ(sounds[1].source, Win("bin/sound/0a/") + "hu0.wav");
}

// A program folder deeper than Windows' 260 bytes: the voice path reaches
// the player whole, file name and all.
TEST_F(TableVoices, AVoicePathPastTwoHundredSixtyBytesIsKeptWhole) {
  std::string deep = Win("bin/sound/");
  while (deep.size() < 400) deep += "a-folder-of-voices\\";
  players.SetVoice(2, CString(deep.c_str()));
  table.PlayTileSound(2, 135);
  table.PlayNamedSound(2, table.ClaimSoundName(13));
  const std::vector<EffectRecord> sounds = Sounds();
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].source, deep + "37.wav");
  EXPECT_EQ(sounds[1].source, deep + "hua1.wav");
  EXPECT_EQ(sounds[0].kind, EffectRecord::Refused) << "a missing file plays nothing";
}

// The GDI table plays the same names with the system's file playing.
TEST_F(TableVoices, TheGdiTablePlaysTheSameFilesItself) {
  MahjongTableBase gdi;
  gdi.PlayTileSound(1, 144);
  const std::vector<EffectRecord> sounds = Sounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].call, "PlaySoundA");
  EXPECT_EQ(sounds[0].source, Win("bin/sound/0a/") + "51.wav");
  EXPECT_EQ(sounds[0].flags, static_cast<DWORD>(SND_FILENAME | SND_ASYNC));
}

}  // namespace
}  // namespace table_harness
