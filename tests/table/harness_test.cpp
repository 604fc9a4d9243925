// The harness itself, on the table game object: the running hand's enter
// reply through the real connection, a notification through the dispatch,
// and the table started in its engine pane on the manual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "engine/core/kinds.h"
#include "engine/render/kind_data.h"
#include "platform/winmm/winmm.h"
#include "tests/platform/bmp_file.h"
#include "tests/table/table_doubles.h"
#include "tests/table/table_harness.h"

namespace table_harness {
namespace {

class EventTable : public table_test::RecordingTable {
 public:
  void OnTileDiscarded(const void*, size_t) override { Rec("OnTileDiscarded"); }
};

class TableHarnessTest : public TableHarness {
 protected:
  EventTable table;
};

std::string EnterScript(const std::string& replyExtras) {
  return "expect GAME_CHECK_VERSION len=0\n"
         "reply MJ_RESULT_OK record=version\n"
         "expect GAME_ENTER len=208 reply=1\n"
         "reply GAME_ENTER_OK record=enter " +
         replyExtras + "\n";
}

TEST_F(TableHarnessTest, TheRunningHandsDiscardsComeBackAtTheirPositions) {
  Identity(1, false);
  ASSERT_TRUE(Serve(Script("enter_running.txt")));
  app.table = &table;
  EXPECT_TRUE(app.info.IsRoundRunning());
  EXPECT_TRUE(app.IsPlaying()) << "seated at a running hand";
  table.RestoreDiscards();
  // Chair 1 is local: chair 2 sits left, 3 on top, 0 right.
  const auto& d = table.Places().discards;
  EXPECT_EQ(d[3][0].nFace, 64);
  EXPECT_EQ(d[3][1].nFace, 65);
  EXPECT_EQ(d[0][0].nFace, 100);
  EXPECT_EQ(d[1][0].nFace, 20);
  EXPECT_EQ(table.LastDiscardIndex(1), 0);
  EXPECT_EQ(d[2][0].nFace, 30);
  EXPECT_EQ(table.LastDiscardIndex(2), 1);
}

TEST_F(TableHarnessTest, ACountOf200WithoutAnEndTakesOnlyTheChairsOwnPlaces) {
  std::string ids;
  for (int j = 0; j < 36; ++j) ids += (j ? "," : "") + std::to_string(j);
  // Chair 0's list (int 909 of the reply) full, its count 200; chair 1 keeps 64, 65.
  ASSERT_TRUE(Serve(EnterScript("i909=" + ids + " discardcounts=200")));
  app.table = &table;
  table.RestoreDiscards();
  EXPECT_EQ(table.LastDiscardIndex(3), 35);
  EXPECT_EQ(table.Places().discards[3][35].nFace, 35);
  EXPECT_EQ(table.LastDiscardIndex(0), 1) << "chair 1's list is not read into chair 0";
  EXPECT_EQ(table.Places().discards[0][1].nFace, 65);
}

TEST_F(TableHarnessTest, NotificationsReachTheTableThroughTheDispatch) {
  ASSERT_TRUE(Serve(Script("enter_running.txt") + "send MJ_TILE_DISCARDED i1=2 i21=36\nwait 50\n"));
  app.table = &table;
  ASSERT_TRUE(PumpUntil(1)) << ServerDump();
  EXPECT_EQ(table.calls, (std::vector<std::string>{"OnTileDiscarded"}));
  // The server writes its line after the send returns, so the client may be first.
  EXPECT_TRUE(Server().WaitForLine("sent notify 221170", 5000)) << ServerDump();
}

TEST_F(TableHarnessTest, TheTableStartsInItsPaneAndRunsFrames) {
  WriteIni(kClassicSkin);
  ASSERT_TRUE(Serve(Script("enter_running.txt")));
  ASSERT_TRUE(StartTable(&table));
  EXPECT_FALSE(table.pictures.empty());
  // Seated at a running hand: the table was restored and drawn whole.
  auto has = [&](const std::string& call) {
    for (const std::string& c : table.calls)
      if (c == call) return true;
    return false;
  };
  EXPECT_TRUE(has("RestoreTable"));
  EXPECT_TRUE(has("RedrawTable 100"));
  EXPECT_FALSE(has("ShowStartButton"));
  EXPECT_EQ(table.IsHandRunning(), 1);
  const size_t before = table.calls.size();
  Frames(3);
  EXPECT_EQ(table.calls.size(), before) << "frames alone change nothing on the table";
  (void)PanePixel(10, 10);  // the pane's surface is there to read
  BoundSprite sprite;
  EXPECT_FALSE(SpriteOf(Record(AREA_HAND, 3, 1), &sprite)) << "no sprite is bound before the pools exist";
  EXPECT_TRUE(ChatLines().empty());
}

class RealTableHarnessBase : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    ASSERT_TRUE(HaveAssets());
  }
  MahjongVariantTable real;
};

class PaneDeathTest : public TableHarness {
 protected:
  // A process of its own: a forked child keeps the blocks of threads earlier
  // tests started but not the threads, and the leak check reports them.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TableHarness::SetUp();
  }
  MahjongVariantTable real;
};

// In its pane, without pictures: the box stands over the main frame and the
// program ends with code 0, as the client does.
TEST_F(PaneDeathTest, AMissingPictureEndsTheClientOverItsMainFrame) {
  EXPECT_EXIT(
      {
        platform::testing::SetMessageBoxHook([this](const platform::testing::MessageBoxCall& call) {
          const bool named = std::string(call.text).find("dice1.bmp未能正确的载入,请重新下载游戏!") != std::string::npos;
          const bool overFrame = Frame() && call.owner == Frame()->GetSafeHwnd();
          std::fprintf(stderr, "box %s %s\n", named ? "names dice1.bmp" : "other", overFrame ? "over the frame" : "elsewhere");
          return IDOK;
        });
        (void)StartTable(&real);
        std::fprintf(stderr, "still running\n");
      },
      ::testing::ExitedWithCode(0), "box names dice1.bmp over the frame\n$");
}

// Only the table cloth is a real picture, written where the skin folder says.
class ClothTable : public EventTable {
 public:
  std::function<void(const std::string& folder)> writeCloth;

 protected:
  UINT LoadTablePicture(const char* file, const char* name, COLORREF key) override {
    if (std::string(name) != "桌面") return EventTable::LoadTablePicture(file, name, key);
    writeCloth(GetSkinFolder());
    return MahjongVariantTable::LoadTablePicture(file, name, key);
  }
};

// D25 through the real connection: only a seated player at a running hand
// counts as playing, so an idle table's image still offers the start button.
TEST_F(TableHarnessTest, StartUpFollowsTheEnterReply) {
  struct Case {
    const char* script;
    bool lookOn;
    std::vector<std::string> decisions;
  };
  const Case cases[] = {
      {"enter_running.txt", false, {"RestoreTable", "RedrawTable 100"}},
      {"enter_idle_image.txt", false, {"ShowStartButton", "RedrawTable 100"}},
      {"enter_empty.txt", false, {"ShowStartButton", "RedrawTable 100"}},
      {"enter_running.txt", true, {"RestoreTable", "ShowKanPaiButton", "RedrawTable 100"}},
      {"enter_idle_image.txt", true, {"ShowKanPaiButton", "RedrawTable 100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + (c.lookOn ? " looking on" : " seated"));
    Identity(0, c.lookOn);
    ASSERT_TRUE(Serve(Script(c.script)));
    app.table = &table;
    table.calls.clear();
    table.OnStart();
    std::vector<std::string> decisions;
    for (const std::string& call : table.calls)
      if (call == "RestoreTable" || call.rfind("Show", 0) == 0 || call.rfind("RedrawTable", 0) == 0)
        decisions.push_back(call);
    EXPECT_EQ(decisions, c.decisions);
    app.connection.Disconnect();
  }
}

TEST_F(TableHarnessTest, RestoreAsksForTheGameNoticeUnlessLookingOn) {
  ASSERT_TRUE(Serve(Script("enter_running.txt") + "expect MJ_GAME_NOTICE len=32 i0=1001 i4=1 reply=0\n"));
  app.table = &table;
  table.RestoreTable();
  ASSERT_TRUE(Server().WaitFinished(5000)) << ServerDump();
  EXPECT_FALSE(Server().Failed()) << ServerDump();
  app.connection.Disconnect();

  Identity(0, true);
  ASSERT_TRUE(Serve(Script("enter_running.txt") + "expect close\n"));
  table.RestoreTable();
  app.connection.Disconnect();
  ASSERT_TRUE(Server().WaitFinished(5000)) << ServerDump();
  EXPECT_FALSE(Server().Failed()) << "a looker-on sends nothing\n" << ServerDump();
}

// Tile sprites of the pool entries are committed by the redraw of their kind,
// only among the first wall-size entries; hiding them all hides every sprite.
TEST_F(TableHarnessTest, RedrawCommitsTheSpritesOfItsKind) {
  ASSERT_TRUE(StartIdle(&table));
  World& world = table.GetSceneWorld();
  struct Entry {
    int index, kind;
  };
  const Entry entries[] = {{1, AREA_DISCARDS}, {2, AREA_HAND}, {135, AREA_DISCARDS}, {136, AREA_DISCARDS}};
  for (const Entry& e : entries) {
    Entity* sprite = world.CreateEntity(BIT_NONE, 0, 10, 10, 20, 20, 0.0, 1, TRUE, 1.0);
    ASSERT_NE(sprite, nullptr);
    sprite->AddToLayer(world.GetRenderer(), 2);
    table.TileEntities()[e.index].entity = sprite;
    table.TileEntities()[e.index].kind = e.kind;
    sprite->SetPos(40, 40);
  }
  auto dirty = [&](int index) { return table.TileEntities()[index].entity->IsDirty() != 0; };
  table.RedrawTable(AREA_DISCARDS);
  EXPECT_FALSE(dirty(1));
  EXPECT_TRUE(dirty(2)) << "another kind";
  EXPECT_FALSE(dirty(135));
  EXPECT_TRUE(dirty(136)) << "past the wall size";
  table.RedrawTable(100);
  EXPECT_FALSE(dirty(2));
  table.HideAllTileEntities();
  for (const Entry& e : entries) {
    EXPECT_FALSE(table.TileEntities()[e.index].entity->IsVisible());
    EXPECT_EQ(table.TileEntities()[e.index].kind, 0);
  }
}

TEST_F(TableHarnessTest, HoveringAPictureButtonLightsItAndSoundsOnce) {
  ASSERT_TRUE(StartIdle(&table));
  World& world = table.GetSceneWorld();
  Entity* button = world.CreateEntity(BIT_NONE, 0, 50, 50, 40, 40, 0.0, 1, TRUE, 0.8);
  ASSERT_NE(button, nullptr);
  InputState state;
  state.hoveredEntity = button->GetId();
  table.calls.clear();
  EXPECT_EQ(table.OnGameMessage(EngineMessage{210034, reinterpret_cast<UINT_PTR>(&state), 0}), 1);
  EXPECT_DOUBLE_EQ(button->GetAlpha(), 1.0);
  EXPECT_EQ(table.calls, (std::vector<std::string>{"Wave 29011/1"}));
  EXPECT_EQ(table.OnGameMessage(EngineMessage{210034, 0, 0}), 1) << "no input state: only the sound";
}

TEST_F(TableHarnessTest, TheSpriteBoundToARecord) {
  ASSERT_TRUE(StartIdle(&table));
  Entity* sprite = table.GetSceneWorld().CreateEntity(BIT_SINGLE, 0, 120, 80, 26, 36, 0.0, 1, TRUE, 1.0);
  ASSERT_NE(sprite, nullptr);
  PictureEntity(*sprite).SetPicture(77, 52, 36, 26, 36, 0xFF00FF);  // the kind data as the engine builds it
  table.TileEntities()[7].entity = sprite;
  TileRecord* record = Record(AREA_DISCARDS, 2, 5);
  ASSERT_NE(record, nullptr);
  BoundSprite bound;
  EXPECT_FALSE(SpriteOf(record, &bound)) << "not bound yet";
  record->nObject = 7;
  ASSERT_TRUE(SpriteOf(record, &bound));
  EXPECT_EQ(bound.entityId, sprite->GetId());
  EXPECT_EQ(bound.picture, 77u);
  EXPECT_EQ(bound.source.left, 52);
  EXPECT_EQ(bound.source.top, 36);
  EXPECT_EQ(bound.source.right, 78);
  EXPECT_EQ(bound.source.bottom, 72);
  EXPECT_EQ(bound.centre.x, 120);
  EXPECT_EQ(bound.centre.y, 80);
  record->nObject = kTileEntities;
  EXPECT_FALSE(SpriteOf(record, &bound)) << "an id outside the pool";
}

// The real table's sound goes through the application to the layer's sink;
// chat lines reach the frame's chat window.
TEST_F(RealTableHarnessBase, SoundsAndChatLinesReachTheirReaders) {
  UseAssets();
  ASSERT_TRUE(StartIdle(&real));
  platform::sound::testing::Reset();
  EXPECT_EQ(real.OnGameMessage(EngineMessage{210034, 0, 0}), 1);
  const auto sounds = Sounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].source, "memory");
  EXPECT_EQ(sounds[0].flags & SND_ASYNC, static_cast<DWORD>(SND_ASYNC));
  Pane()->AppendChatText("<c=255>系统\r\n");
  ASSERT_EQ(ChatLines().size(), 1u);
  EXPECT_EQ(ChatLines()[0], "<c=255>系统\r\n");
}

// A running hand comes back whole when the table starts at it: the areas the
// image names are filled after the reset emptied them, and the local hand is
// sorted once restored, its drawn tile among it when the local player is on
// turn. A reset then empties every area again.
class RestoredHand : public RealTableHarnessBase {
 protected:
  void Restore(const std::string& extras) {
    UseAssets();
    WriteIni(kClassicSkin);
    ASSERT_TRUE(Serve(EnterScript(extras)));
    ASSERT_TRUE(StartTable(&real));
    ASSERT_EQ(real.IsHandRunning(), 1);
  }
  std::vector<int> LocalFaces(int from) {
    std::vector<int> faces;
    for (int i = from; i < kHandPlaces && real.Places().hands[3][i].bUsed; ++i)
      faces.push_back(real.Places().hands[3][i].nFace);
    return faces;
  }
  void ExpectTheImagesDiscards() {
    // Chair 0 is local; chair 1 sits left, 3 right.
    const auto& d = real.Places().discards;
    EXPECT_EQ(d[3][0].nFace, 30);
    EXPECT_EQ(d[3][1].nFace, 31);
    EXPECT_EQ(d[0][1].nFace, 65);
    EXPECT_EQ(d[2][0].nFace, 20);
  }
};

TEST_F(RestoredHand, AnotherChairOnTurn) {
  Restore("");  // chair 3 on turn
  ExpectTheImagesDiscards();
  EXPECT_EQ(real.Places().hands[3][0].bUsed, 0) << "no drawn tile";
  EXPECT_EQ(LocalFaces(1), (std::vector<int>{80, 89, 77, 76, 42, 51, 36, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(real.QX_GetPointTo(), 4);

  real.ResetTable();
  const TileAreas& a = real.Places();
  for (int seat = 0; seat < kTableSeats; ++seat) {
    SCOPED_TRACE(seat);
    for (const TileRecord& r : a.hands[seat]) EXPECT_EQ(r.bUsed, 0);
    for (const TileRecord& r : a.discards[seat]) EXPECT_EQ(r.bUsed, 0);
    for (const TileRecord& r : a.flowers[seat]) EXPECT_EQ(r.bUsed, 0);
    EXPECT_EQ(a.shown[seat].bUsed, 0);
  }
  for (int i = 0; i < real.GetWallSize(); ++i) {
    EXPECT_EQ(a.wall[i].bUsed, 1) << i;
    EXPECT_EQ(a.wall[i].nShow, SHOW_BACK) << i;
  }
  for (int i = 0; i < kTileEntities; ++i) EXPECT_EQ(real.TileEntities()[i].face, FACE_HIDDEN) << i;
}

TEST_F(RestoredHand, TheLocalPlayerOnTurnWithADrawnTile) {
  Restore("state=0x101 turn=0 handcounts=14 hand=0,1,2,3,4,5,42,51,80,89,76,77,36,99");
  ExpectTheImagesDiscards();
  EXPECT_EQ(real.Places().hands[3][0].bUsed, 1);
  EXPECT_EQ(LocalFaces(0), (std::vector<int>{80, 89, 77, 76, 99, 42, 51, 36, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(real.QX_GetPointTo(), 6);
}

class RealTableHarness : public TableHarness {
 protected:
  MahjongVariantTable real;
};

// Every picture the table names is in the asset tree, in both styles.
TEST_F(RealTableHarness, TheRealTableLoadsTheAssetTreeAndStarts) {
  ASSERT_TRUE(HaveAssets());
  UseAssets();
  for (const char* style : {"Classic", "Jade"}) {
    SCOPED_TRACE(style);
    WriteIni(std::string("[SKIN]\nStyle0=") + style + "\nDefault=0\n");
    MahjongVariantTable table;
    table.OnLoadResources();
    EXPECT_STREQ(table.GetCurrentStyle(), style);
    for (int i = 0; i < PIC_SKIN_COUNT; ++i) EXPECT_NE(table.GetSkinPicture(i), 0u) << i;
    // The bars' frame sets: frame 0 of the left, right and main pictures.
    const int order[2][3] = {{PIC_OPBAR_LEFT, PIC_OPBAR_RIGHT, PIC_OPBAR_MAIN},
                             {PIC_SYSBAR_LEFT, PIC_SYSBAR_RIGHT, PIC_SYSBAR_MAIN}};
    const std::vector<PictureRef>* sets[2] = {&table.GetOperateBarFrames(), &table.GetSystemBarFrames()};
    for (int bar = 0; bar < 2; ++bar) {
      ASSERT_EQ(sets[bar]->size(), 3u);
      for (int k = 0; k < 3; ++k) {
        const PictureRef& frame = (*sets[bar])[k];
        EXPECT_EQ(frame.pictureId, table.GetSkinPicture(order[bar][k]));
        EXPECT_GT(frame.width, 0);
        EXPECT_EQ(frame.sourceY, 0);
        EXPECT_NE(frame.pixels, nullptr);
      }
    }
  }
  WriteIni(kClassicSkin);
  ASSERT_TRUE(Serve(Script("enter_running.txt")));
  ASSERT_TRUE(StartTable(&real));
  Frames(2);
  EXPECT_EQ(real.IsHandRunning(), 1);
}

class ClothHarness : public TableHarness {
 protected:
  ClothTable cloth;  // outlives the pane, which the harness ends first
};

TEST_F(ClothHarness, TheTableClothIsTheBackgroundOfThePane) {
  constexpr uint32_t kLeft = 0x336699, kRight = 0x996633;
  cloth.writeCloth = [this](const std::string&) {
    Write("bin/skins/Classic/TableCloth0.bmp",
          test_bmp::Bmp24(744, 710, [](int x, int) { return x < 372 ? kLeft : kRight; }));
  };
  ASSERT_TRUE(Serve(Script("enter_running.txt")));
  ASSERT_TRUE(StartTable(&cloth));
  Frames(3);
  EXPECT_EQ(PanePixel(100, 300) & 0xFFFFFF, kLeft);
  EXPECT_EQ(PanePixel(600, 300) & 0xFFFFFF, kRight);
}

}  // namespace
}  // namespace table_harness
