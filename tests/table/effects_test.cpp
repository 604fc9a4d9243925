// The table's voices and sounds: claim names, tile numbers, each seat's
// voice folder, the quiet option and the sound layer's flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/render/renderer.h"
#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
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
  ASSERT_TRUE(HaveAssets());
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
  ASSERT_TRUE(HaveAssets());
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

namespace table_test {
namespace {

// ---- the skin switch ------------------------------------------------------------

class SkinSwitch : public TableFixture {};

TEST_F(SkinSwitch, TheNextStyleWithANameOfItsOwn) {
  struct Case {
    const char* styles[3];
    int from, to;
  };
  const Case cases[] = {
      {{"Alpha", "Alpha", "Alpha"}, 0, 0},  // all equal: nothing happens
      {{"Alpha", "", "Beta"}, 0, 2},        // an empty name is skipped
      {{"Alpha", "Alpha", "Beta"}, 0, 2},   // so is the current name
      {{"Alpha", "Beta", "Gamma"}, 2, 0},   // round from the last
      {{"Alpha", "Beta", "Beta"}, 1, 0},
      {{"", "Alpha", ""}, 1, 1},            // neither of the two tries qualifies
      {{"Alpha", "Beta", "Gamma"}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.styles[0]) + "," + c.styles[1] + "," + c.styles[2] + " from " + std::to_string(c.from));
    WriteIni(std::string("[SKIN]\nStyle0=") + c.styles[0] + "\nStyle1=" + c.styles[1] + "\nStyle2=" + c.styles[2] +
             "\nDefault=" + std::to_string(c.from) + "\n");
    RecordingTable t;
    t.OnLoadResources();
    const size_t loaded = t.pictures.size();
    t.MahjongTableGame::OnCmdSkin();  // the double only records the command
    EXPECT_EQ(t.GetSkinIndex(), c.to);
    EXPECT_STREQ(t.GetCurrentStyle(), c.styles[c.to][0] ? c.styles[c.to] : "");
    const bool switched = c.from != c.to;
    EXPECT_EQ(t.pictures.size() > loaded, switched);
    if (switched) {
      EXPECT_EQ(t.pictures.back().folder, Win(std::string("bin/skins/") + c.styles[c.to] + "/"));
      EXPECT_EQ(t.GetSoundFolder(), Win(std::string("bin/sound/") + c.styles[c.to] + "/"));
      EXPECT_NE(std::find(t.calls.begin(), t.calls.end(), "RedrawTable 100"), t.calls.end());
    }
  }
}

}  // namespace
}  // namespace table_test

namespace table_harness {
namespace {

using platform::sound::testing::MciRecord;

class RealSkinSwitch : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    ASSERT_TRUE(HaveAssets());
    UseAssets();
    WriteIni("[SKIN]\nStyle0=Classic\nStyle1=Jade\nStyle2=Classic\nDefault=0\n");
  }
  static std::vector<std::string> Mci() {
    std::vector<std::string> out;
    for (const MciRecord& r : platform::sound::testing::MciCommands()) out.push_back(r.command);
    return out;
  }
  MahjongVariantTable real;
};

// A sprite made before the switch names its picture by id and draws the new
// style's picture; so does the cloth behind it.
TEST_F(RealSkinSwitch, LiveSpritesAndTheClothDrawTheNewStyle) {
  ASSERT_TRUE(StartIdle(&real));
  const PictureRef face = real.GetPictureFrameRect(real.GetSkinPicture(PIC_LARGE), 0);
  ASSERT_GT(face.width, 0);
  const int w0 = face.width / 47;
  Entity* tile = real.CreatePictureEntity(2, 400, 200, face.pictureId, 0, 0, w0, face.height, 0, 0xFF00FF);
  ASSERT_NE(tile, nullptr);
  real.ShowEntity(tile, TRUE);
  tile->Commit();
  Frames(2);
  // The tile as drawn (the styles differ in the edges of the faces).
  auto tileRow = [&] {
    std::vector<uint32_t> pixels;
    for (int y = 200 - face.height / 2; y < 200 + face.height / 2; ++y)
      for (int x = 400 - w0 / 2; x < 400 + w0 / 2; ++x) pixels.push_back(PanePixel(x, y) & 0xFFFFFF);
    return pixels;
  };
  const uint32_t clothBefore = PanePixel(60, 300);
  const std::vector<uint32_t> tileBefore = tileRow();
  real.OnCmdSkin();
  EXPECT_EQ(real.GetSkinIndex(), 1);
  Frames(2);
  EXPECT_NE(PanePixel(60, 300), clothBefore);
  EXPECT_TRUE(tileRow() != tileBefore);
  // And back: the third name equals the first, so two steps reach it.
  real.OnCmdSkin();
  EXPECT_EQ(real.GetSkinIndex(), 2);
  Frames(2);
  EXPECT_EQ(PanePixel(60, 300), clothBefore);
  EXPECT_TRUE(tileRow() == tileBefore);
}

TEST_F(RealSkinSwitch, MusicOnOffAndAcrossASkinSwitchAndARestart) {
  ASSERT_TRUE(StartIdle(&real));
  platform::sound::testing::Reset();
  const std::string classic = Win("bin/sound/Classic/") + "default.mp3";
  const std::string jade = Win("bin/sound/Jade/") + "default.mp3";
  real.OnCmdMusic();
  EXPECT_EQ(real.GetMusicFlag(), 1);
  EXPECT_EQ(Mci(), (std::vector<std::string>{"open " + classic, "status " + classic + " length", "play " + classic}));
  // The switch carries the music to the new style's folder.
  platform::sound::testing::Reset();
  real.OnCmdSkin();
  EXPECT_EQ(Mci(), (std::vector<std::string>{"close " + classic, "open " + jade, "status " + jade + " length",
                                             "play " + jade}));
  EXPECT_EQ(real.GetMusicFlag(), 1);
  real.OnShutdown();
  {
    MahjongVariantTable next;
    next.OnLoadResources();
    EXPECT_EQ(next.GetMusicFlag(), 1) << "on at the next start";
  }
  platform::sound::testing::Reset();
  real.OnCmdMusic();
  EXPECT_EQ(real.GetMusicFlag(), 0);
  EXPECT_EQ(Mci(), (std::vector<std::string>{"close " + jade}));
  real.OnShutdown();
  MahjongVariantTable next;
  next.OnLoadResources();
  EXPECT_EQ(next.GetMusicFlag(), 0) << "off stays off";
  // Off: a switch leaves the music alone.
  platform::sound::testing::Reset();
  real.OnCmdSkin();
  EXPECT_TRUE(Mci().empty());
}

}  // namespace
}  // namespace table_harness

namespace table_harness {
namespace {

// The bars as the bar buttons' piece makes them: five 40 × 40 operation
// buttons (pass, hu, kong, peng, chi), five 30 × 30 system buttons.
class BarTable : public MahjongVariantTable {
 public:
  UINT op[5] = {}, sys[5] = {};
  RECT areas[4] = {{0, 100, 60, 600}, {100, 0, 700, 60}, {900, 100, 1000, 600}, {100, 640, 900, 768}};
  void GetSeatAreaRect(int p, RECT* out) override { *out = areas[p & 3]; }
  void CreateOperateBar() override {
    m_pOperateBar = CreateButtonFrame(5, BarPictures(0));
    m_pSystemBar = CreateButtonFrame(6, BarPictures(1));
    for (int i = 0; i < 5; ++i) {
      op[i] = Button(40);
      sys[i] = Button(30);
      m_pOperateBar->OnButton(i, GetSceneWorld().GetControl(op[i]));
      m_pSystemBar->OnButton(i, GetSceneWorld().GetControl(sys[i]));
    }
    m_nChiButton = op[4];
  }
  void ShowSystemBar() override { calls.push_back("ShowSystemBar"); }
  void HideSystemBar() override { calls.push_back("HideSystemBar"); }
  std::vector<std::string> calls;
  UINT SlotButton(BUTTONFRAME* bar, int slot) {
    Control* c = bar->GetButton(slot);
    return c ? c->id : 0;
  }
  void SetHidden(int hidden) { m_bSystemBarHidden = hidden; }

 private:
  UINT Button(int side) {
    Entity* e = CreatePlane(4, -100, -100, side, side, 0x123456, 0);
    Control* c = NewControl();
    BindControl(c->id, e, 0);
    return c->id;
  }
};

class BarLayout : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    ASSERT_TRUE(HaveAssets());
    UseAssets();
  }
  ::testing::AssertionResult Start(bool lookOn, bool small) {
    Identity(0, lookOn);
    if (small) app.SetSmallScreen(TRUE);
    return StartIdle(&table);
  }
  void CheckPlacement(bool small);
  POINT Centre(BUTTONFRAME* bar) {
    Entity* e = bar->GetEntity();
    return POINT{e->GetX(), e->GetY()};
  }
  BarTable table;
};

TEST_F(BarLayout, OptionWord28AddsChiAsTheFifthSlotKeepingTheOrder) {
  ASSERT_TRUE(Start(false, false));
  BUTTONFRAME* bar = table.GetOperateBar();
  int* options = app.info.GetOptionRecord();
  for (int word : {0, 1, 0, 1}) {
    SCOPED_TRACE(word);
    options[28] = word;
    table.LayoutBars();
    ASSERT_EQ(bar->GetSlotCount(), word ? 5 : 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(table.SlotButton(bar, i), table.op[i]) << i;
    if (word) {
      EXPECT_EQ(table.SlotButton(bar, 4), table.op[4]);
    }
  }
}

// Both screen classes: the operation bar left of the right seat's area and
// above the local one; the system bar whole at the bottom left, or tucked to
// its middle piece with the enter and leave messages on a small screen.
void BarLayout::CheckPlacement(bool small) {
  ASSERT_TRUE(Start(false, small));
  table.calls.clear();
  table.LayoutBars();
  EXPECT_EQ(table.calls, (std::vector<std::string>{"ShowSystemBar"}));
  const INT w = table.GetScreenWidth(), h = table.GetScreenHeight(), worldH = table.GetWorldHeight();
  BUTTONFRAME* op = table.GetOperateBar();
  BUTTONFRAME* sys = table.GetSystemBar();
  const POINT o = Centre(op);
  EXPECT_EQ(o.x, w - op->GetWidth() / 2 - 100 - 20);
  EXPECT_EQ(o.y, h - (worldH - 640) - 20 - 10);
  const POINT s = Centre(sys);
  Control* frame = table.GetSceneWorld().GetControl(sys->GetControlId());
  ASSERT_NE(frame, nullptr);
  if (small) {
    const INT middle = table.GetSystemBarFrames()[2].width;
    EXPECT_EQ(s.x, middle - sys->GetWidth() / 2);
    EXPECT_EQ(s.y, h - sys->GetHeight() / 2 - (worldH - 640));
    EXPECT_EQ(frame->slots[IE_ENTER].message, 210048u);
    EXPECT_EQ(frame->slots[IE_LEAVE].message, 210049u);
    EXPECT_EQ(frame->slots[IE_ENTER].target, 0u) << "to the game";
  } else {
    EXPECT_EQ(s.x, sys->GetWidth() / 2 + 30);
    EXPECT_EQ(s.y, h - 15 - 4);
    EXPECT_EQ(sys->GetFrameFlags() & 3u, 3u);
    EXPECT_EQ(frame->slots[IE_ENTER].target, frame->id) << "to the bar itself";
  }
  table.SetHidden(1);
  table.calls.clear();
  table.LayoutBars();
  EXPECT_EQ(table.calls, (std::vector<std::string>{"HideSystemBar"})) << "the slide state follows its flag";
}

TEST_F(BarLayout, ALargeScreenPlacesTheBars) { CheckPlacement(false); }
TEST_F(BarLayout, ASmallScreenTucksTheSystemBar) { CheckPlacement(true); }

TEST_F(BarLayout, ALookerOnGetsNoSystemBarAndShowsNoBars) {
  ASSERT_TRUE(Start(true, false));
  BUTTONFRAME* sys = table.GetSystemBar();
  const POINT before = Centre(sys);
  table.calls.clear();
  table.LayoutBars();
  EXPECT_TRUE(table.calls.empty());
  EXPECT_EQ(Centre(sys).x, before.x);
  EXPECT_EQ(Centre(sys).y, before.y);
  EXPECT_NE(Centre(table.GetOperateBar()).x, -100) << "the operation bar is placed all the same";
  table.ShowBars(1);
  EXPECT_FALSE(table.GetOperateBar()->GetEntity()->IsVisible());
  EXPECT_FALSE(sys->GetEntity()->IsVisible());
  EXPECT_FALSE(table.GetSceneWorld().GetEntity(table.GetSceneWorld().GetControl(table.op[0])->entityId)->IsVisible());
}

// The operation bar shows what is offered: its board comes with an offered
// button only, and its other buttons stay hidden.
TEST_F(BarLayout, APlayerShowsAndHidesBothBarsWithTheirButtons) {
  ASSERT_TRUE(Start(false, false));
  World& world = table.GetSceneWorld();
  auto buttonShown = [&](UINT id) { return world.GetEntity(world.GetControl(id)->entityId)->IsVisible() != 0; };
  for (UINT id : table.op) table.ShowControl(world.GetControl(id), FALSE);
  table.ShowBars(1);
  EXPECT_FALSE(table.GetOperateBar()->GetEntity()->IsVisible()) << "nothing offered";
  EXPECT_TRUE(table.GetSystemBar()->GetEntity()->IsVisible());
  EXPECT_TRUE(buttonShown(table.sys[4]));
  table.ShowControl(world.GetControl(table.op[2]), TRUE);  // kong offered
  table.ShowBars(1);
  EXPECT_TRUE(table.GetOperateBar()->GetEntity()->IsVisible());
  EXPECT_TRUE(buttonShown(table.op[2]));
  EXPECT_FALSE(buttonShown(table.op[0])) << "pass was not offered";
  table.ShowBars(0);
  EXPECT_FALSE(table.GetOperateBar()->GetEntity()->IsVisible());
  EXPECT_FALSE(buttonShown(table.op[2]));
  EXPECT_FALSE(buttonShown(table.sys[0]));
}

}  // namespace
}  // namespace table_harness

namespace table_harness {
namespace {

// The bars of BarTable with the real slides and the table's own overlays
// (the tip plane among them), a spare tile sprite and the arrow; the seat
// steps the messages reach are recorded.
class EffectTable : public BarTable {
 public:
  UINT spare = 0;
  POINT markPos{300, 300};
  void CreateOverlays() override {
    MahjongTableGame::CreateOverlays();
    spare = CreatePlane(2, 200, 200, 40, 60, 0x336699, 0)->GetId();
    const PictureRef arrow = GetPictureFrameRect(m_commonPictures[PIC_BAR_ARROW], 0);
    m_nBarArrow =
        CreatePictureEntity(4, -100, -100, arrow.pictureId, 0, 0, arrow.width, arrow.height, 0, 0xFF00FF)->GetId();
  }
  Entity* GetSpareTileSprite() override { return GetSceneWorld().GetEntity(spare); }
  void ShowSystemBar() override { MahjongTableGame::ShowSystemBar(); }
  void HideSystemBar() override { MahjongTableGame::HideSystemBar(); }
  void GetDirectionMarkPos(int, POINT* out) override { *out = markPos; }
  void LayoutSeat(int seat) override { calls.push_back("LayoutSeat " + std::to_string(seat)); }
  void DrawShownTile(int seat) override { calls.push_back("DrawShownTile " + std::to_string(seat)); }
  void PlayTileSound(int seat, int tile) override {
    calls.push_back("TileSound " + std::to_string(seat) + " " + std::to_string(tile));
  }
  void ShowJokerDrawn() override { calls.push_back("ShowJokerDrawn"); }
  void UnbindRecordEntity(TileRecord* r) override {
    calls.push_back(r == &Places().hands[3][0] ? "Unbind drawn place" : "Unbind other");
  }
  int IsJoker(int tile) override { return tile == 40; }
  UINT ArrowId() const { return m_nBarArrow; }
};

class TableEffects : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    ASSERT_TRUE(HaveAssets());
    UseAssets();
  }
  ::testing::AssertionResult Start(bool small) {
    if (small) app.SetSmallScreen(TRUE);
    return StartIdle(&table);
  }
  Entity* Bar() { return table.GetSystemBar()->GetEntity(); }
  EffectTable table;
};

TEST_F(TableEffects, TheMessagesResultsAndSteps) {
  ASSERT_TRUE(Start(false));
  table.Places().hands[3][0].nFace = 40;
  table.Places().hands[3][0].bUsed = 1;
  table.Places().shown[3].nFace = 77;
  struct Case {
    UINT id;
    INT result;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {210039, 1, {}},
      {210048, 1, {}},
      {210049, 1, {}},
      {210050, 1, {}},
      {210052, 0, {}},
      {210054, 1, {"LayoutSeat 3", "ShowJokerDrawn"}},
      {210055, 1, {"DrawShownTile 3", "TileSound 3 77", "LayoutSeat 3"}},
      {210058, 0, {"Unbind drawn place", "LayoutSeat 3"}},
      {210040, 1, {}},
      {210057, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    table.calls.clear();
    Entity* spare = table.GetSpareTileSprite();
    table.ShowEntity(spare, TRUE);
    EXPECT_EQ(table.OnGameMessage(EngineMessage{c.id, 0, 0}), c.result);
    EXPECT_EQ(table.calls, c.calls);
    EXPECT_EQ(spare->IsVisible() == 0, c.id == 210054 || c.id == 210055) << "the spare sprite is hidden";
  }
  table.Places().hands[3][0].nFace = 41;
  table.calls.clear();
  table.OnGameMessage(EngineMessage{210054, 0, 0});
  EXPECT_EQ(table.calls, (std::vector<std::string>{"LayoutSeat 3"})) << "no joker drawn";
}

// On a small screen the tucked bar comes out whole when the mouse enters it
// and tucks away when the mouse leaves; its arrow shows once it is tucked.
TEST_F(TableEffects, TheSmallScreensSystemBarSlidesOnEnterAndLeave) {
  ASSERT_TRUE(Start(true));
  table.ShowBars(1);
  table.LayoutBars();
  Frames(40);
  const INT width = table.GetSystemBar()->GetWidth();
  const INT second = table.GetSystemBarFrames()[1].width;
  const INT tucked = second - width / 2;
  ASSERT_EQ(Bar()->GetX(), tucked);
  EXPECT_EQ(table.IsSystemBarHidden(), 0);
  Entity* arrow = table.GetSceneWorld().GetEntity(table.ArrowId());
  ASSERT_NE(arrow, nullptr);
  EXPECT_TRUE(arrow->IsVisible()) << "the slide's end shows the arrow";
  EXPECT_EQ(arrow->GetX(), second / 2);
  EXPECT_EQ(arrow->GetY(), Bar()->GetY());

  MouseAt(Bar()->GetLayer(), tucked + width / 2 - 3, Bar()->GetY());
  Frames(40);
  EXPECT_EQ(Bar()->GetX(), width / 2) << "out whole";
  EXPECT_EQ(table.IsSystemBarHidden(), 1);
  EXPECT_FALSE(arrow->IsVisible());

  MouseAt(Bar()->GetLayer(), width + 200, Bar()->GetY() - 200);
  Frames(40);
  EXPECT_EQ(Bar()->GetX(), tucked) << "tucked away";
  EXPECT_EQ(table.IsSystemBarHidden(), 0);
  EXPECT_TRUE(arrow->IsVisible());
  // While shown, a second leave does nothing; while out, neither does an enter.
  table.OnGameMessage(EngineMessage{210049, 0, 0});
  Frames(5);
  EXPECT_EQ(Bar()->GetX(), tucked);
}

// The table's own tip plane: the board picture and the text drawn into it
// where the mouse is, on the pane once faded in.
TEST_F(TableEffects, ATipShowsTheTextAndHides) {
  ASSERT_TRUE(Start(false));
  Entity* tip = table.GetTipPlane();
  ASSERT_NE(tip, nullptr);
  MouseAt(tip->GetLayer(), 500, 400);
  const int centreY = 400 - tip->GetHeight() / 2;
  const uint32_t cloth = WorldPixel(tip->GetLayer(), 500, centreY);
  // The board alone first: what the text then changes is the text's ink.
  static const char kNone[] = "";
  EXPECT_EQ(table.OnGameMessage(EngineMessage{210051, reinterpret_cast<UINT_PTR>(kNone), 0}), 0);
  auto pixels = [&] {
    std::vector<DWORD> all;
    for (int y = 0; y < tip->GetHeight(); ++y)
      for (int x = 0; x < tip->GetWidth(); ++x) all.push_back(CanvasEntity(*tip).GetPixel(x, y));
    return all;
  };
  const std::vector<DWORD> board = pixels();
  static const char kText[] = "换肤";
  EXPECT_EQ(table.OnGameMessage(EngineMessage{210051, reinterpret_cast<UINT_PTR>(kText), 0}), 0);
  EXPECT_TRUE(tip->IsVisible());
  EXPECT_EQ(tip->GetX(), 500);
  EXPECT_EQ(tip->GetY(), centreY);
  const std::vector<DWORD> written = pixels();
  ASSERT_EQ(written.size(), board.size());
  int blue = 0, other = 0;
  for (size_t i = 0; i < written.size(); ++i)
    if (written[i] != board[i]) (written[i] == ColorToPixel(0xFF0000, 0xFF00FF) ? blue : other) += 1;
  EXPECT_GT(blue, 40) << "the text is drawn in blue";
  EXPECT_EQ(other, 0) << "text pixels of another colour";
  Frames(20);
  EXPECT_NEAR(tip->GetAlpha(), 0.8, 1e-9) << "faded in";
  EXPECT_NE(WorldPixel(tip->GetLayer(), 500, centreY), cloth) << "the board covers the table";
  EXPECT_EQ(table.OnGameMessage(EngineMessage{210052, 0, 0}), 0);
  EXPECT_FALSE(tip->IsVisible());
}

TEST_F(TableEffects, TwoWinEffectsLeaveNothingOnceRemovalsAreFlushed) {
  ASSERT_TRUE(Start(false));
  World& world = table.GetSceneWorld();
  const size_t before = world.GetEntityCount();
  platform::sound::testing::Reset();
  table.ShowWinEffect(0);
  table.markPos = POINT{500, 200};
  table.ShowWinEffect(2);
  EXPECT_EQ(world.GetEntityCount(), before + 12) << "a picture and five emitters each";
  Frames(10);
  const auto sounds = Sounds();
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].flags & 0x11u, 0x11u);
  EXPECT_EQ(sounds[1].kind, EffectRecord::Dropped) << "the second burst's sound does not cut the first";
  table.FlushEntityRemovals();
  Frames(2);
  EXPECT_EQ(world.GetEntityCount(), before);
}

}  // namespace
}  // namespace table_harness

namespace table_harness {
namespace {

// The switch refills the frame sets in place; the bars still take the new
// set and rebuild, keeping their buttons in order.
TEST_F(BarLayout, ASkinSwitchRebuildsBothBarsWithTheirButtons) {
  WriteIni("[SKIN]\nStyle0=Classic\nStyle1=Jade\nDefault=0\n");
  ASSERT_TRUE(Start(false, false));
  app.info.GetOptionRecord()[28] = 1;
  table.LayoutBars();
  table.ShowControl(table.GetSceneWorld().GetControl(table.op[0]), TRUE);  // an offer open over the switch
  BUTTONFRAME* op = table.GetOperateBar();
  // Entities made after this probe are the rebuilt bars' frame pieces.
  const UINT nextEntity = table.GetSceneWorld().CreateEntity(BIT_NONE, 0, 0, 0, 1, 1, 0.0, 1, FALSE, 1.0)->GetId();
  table.OnCmdSkin();
  EXPECT_EQ(table.GetSkinIndex(), 1);
  bool newer = false;
  for (UINT id = nextEntity + 1; id < nextEntity + 64; ++id) newer = newer || table.GetSceneWorld().GetEntity(id);
  EXPECT_TRUE(newer);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(table.SlotButton(op, i), table.op[i]) << i;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(table.SlotButton(table.GetSystemBar(), i), table.sys[i]) << i;
  EXPECT_TRUE(op->GetEntity()->IsVisible()) << "shown with the offer";
  EXPECT_TRUE(table.GetSystemBar()->GetEntity()->IsVisible());
}

}  // namespace
}  // namespace table_harness
