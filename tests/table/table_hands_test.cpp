// The table's tile sprite and control pools, the seat areas with the centre
// and information panel, the drawn joker's mark, a new pane size, the hand
// display and the hand upkeep: on the real table in its engine pane with the
// asset tree's pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/protocol/game_protocol.h"
#include "engine/core/engine_log.h"
#include "engine/core/engine_memory.h"
#include "engine/core/kinds.h"
#include "engine/core/seams.h"
#include "engine/render/image_info.h"
#include "engine/script/resource_manager.h"
#include "platform/gdi/testing.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/path_map.h"
#include "platform/user/testing.h"
#include "rules/tiles.h"
#include "tests/platform/gdi/text_util.h"
#include "tests/table/table_harness.h"
#include "tests/common/watchdog.h"
#include "tools/asset_builder/patch.h"

namespace table_harness {
namespace {

// The screen class and the looker-on flag are decided by the application
// when it starts; the tests switch them on the harness's application.
struct AppAccess : CGameApp {
  static constexpr int CGameAppBase::*kSmall = &AppAccess::m_bSmallScreen;
  static constexpr int CGameAppBase::*kLookOn = &AppAccess::m_bLookOn;
};

enum { OP_NONE = 0, OP_PENG = 1, OP_KONG = 2, OP_CHI = 3, OP_HU = 4 };

// The real table with the clock, the discard rectangles and the handlers of
// other pieces standing still, and what reaches those handlers recorded.
class HandTable : public MahjongVariantTable {
 public:
  int pointTo = 6;
  int pending = OP_NONE;
  // The variant plays without jokers; tests of the joker paths switch them on.
  DWORD ruleFlags = MahjongVariantTable::GetRuleFlags();
  RECT discard[4]{};
  std::vector<std::string> calls;
  std::vector<std::pair<int, DWORD>> dealt;  // view position and tick of each seat's reveal
  std::vector<DWORD> openings;
  std::vector<std::vector<int>> placed;  // kind, view position, message ints 3..8

  DWORD GetRuleFlags() override { return ruleFlags; }
  int QX_GetPointTo() override { return pointTo; }
  int GetPendingOperation() override { return pending; }
  // The clock box as the turn clock places it: 10 inside the centre panel.
  void GetClockRect(RECT* out) override {
    RECT c{};
    GetCentrePanelRect(&c);
    *out = RECT{c.left + 10, c.top + 27, c.left + 75, c.top + 92};
  }
  void GetDiscardAreaRect(int seat, RECT* out) override { *out = discard[seat & 3]; }
  void ShowSeatHand(UINT_PTR parameter) override {
    dealt.emplace_back(*reinterpret_cast<const int*>(parameter), GetTickCount());
    MahjongVariantTable::ShowSeatHand(parameter);
  }
  void ShowOpeningFlowers() override { openings.push_back(GetTickCount()); }
  void OnTileClick(TileRecord* r, TileEntity*) override { Rec("click", r); }
  void OnChiTileClick(TileRecord* r, TileEntity*) override { Rec("chi", r); }
  void OnKongTileClick(TileRecord* r, TileEntity*) override { Rec("kong", r); }
  void OnTileDragStart(TileRecord* r, TileEntity*) override { Rec("drag start", r); }
  void OnTileDragMove(TileRecord* r, TileEntity*) override { Rec("drag move", r); }
  void OnTileDragDrop(TileRecord* r, TileEntity*) override { Rec("drag drop", r); }
  void PlacePeng(int s, const void* m) override { Place(1, s, m); }
  void PlaceChi(int s, const void* m) override { Place(2, s, m); }
  void PlaceExposedKong(int s, const void* m) override { Place(3, s, m); }
  void PlaceAddedKong(int s, const void* m) override { Place(4, s, m); }
  void PlaceConcealedKong(int s, const void* m) override { Place(5, s, m); }
  void PlayWaveResource(UINT id, UINT flags) override {
    calls.push_back("wave " + std::to_string(id) + "/" + std::to_string(flags));
  }
  // A draw answered here instead of by the server, when one is set.
  std::vector<int> drawAnswer;
  std::vector<POINT> drawEnds;  // where the spare sprite stood at each end of a draw's display
  BOOL RequestDraw(int* answer) override {
    if (drawAnswer.empty()) return MahjongVariantTable::RequestDraw(answer);
    std::copy(drawAnswer.begin(), drawAnswer.end(), answer);
    return TRUE;
  }
  int discardReply = -1;  // -1 asks the server
  int RequestDiscardEx(int tile) override {
    return discardReply < 0 ? MahjongVariantTable::RequestDiscardEx(tile) : discardReply;
  }
  void FinishDrawDisplay() override {
    Entity* spare = GetSpareTile();
    drawEnds.push_back(spare ? POINT{spare->GetX(), spare->GetY()} : POINT{-1, -1});
    MahjongVariantTable::FinishDrawDisplay();
  }

  TileEntity& Entry(const TileRecord* r) { return TileEntities()[r->nObject]; }

 private:
  void Rec(const char* what, const TileRecord* r) {
    const int index = r ? static_cast<int>(r - &Places().hands[0][0]) : -1;
    calls.push_back(std::string(what) + " " + std::to_string(index / kHandPlaces) + "/" +
                    std::to_string(index % kHandPlaces));
  }
  void Place(int kind, int seat, const void* message) {
    const int* m = static_cast<const int*>(message);
    placed.push_back({kind, seat, m[3], m[4], m[5], m[6], m[7], m[8]});
  }
};

// ---- the frame table ---------------------------------------------------------------

TEST(TileFrames, EveryRangeOfIdsAndTheOnesOutside) {
  MahjongVariantTable table;
  const std::pair<int, int> cases[] = {{0, 0},      {8, 8},     {35, 8},    {36, 9},     {71, 17},   {107, 26},
                                       {108, 27},   {135, 33},  {136, 34},  {143, 41},   {144, 42},  {147, 45},
                                       {148, 46},   {151, 46},  {152, 0},   {199, 0},    {200, 46},  {201, 0},
                                       {-1, 0},     {-200, 0}};
  for (auto [tile, frame] : cases) EXPECT_EQ(table.GetTileFrame(tile), frame) << "tile " << tile;
}

// ---- the table in its pane -----------------------------------------------------------

class Hands : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    ASSERT_TRUE(HaveAssets());
  }
  // The table started at an idle table; `small` chooses the screen class.
  // `pane` is the pane's client size; 1024 x 768 is the world the rectangles are told for.
  void Start(bool small = false, int seats = 4, CSize pane = CSize(1024, 768)) {
    app.*AppAccess::kSmall = small ? 1 : 0;
    ASSERT_TRUE(Serve(Script("enter_idle_image.txt")));
    Options()[34] = Options()[35] = -1;  // no jokers unless a test names them
    UseAssets();
    // The pane reaches a pixel past its cell on every side.
    ASSERT_TRUE(StartTable(&table, CSize(pane.cx - 2, pane.cy - 2)));
    table.GetSeatMap()->m_nSeatCount = seats;
  }
  int* Options() { return app.info.GetOptionRecord(); }
  void SetBankerView(int view) {
    for (int chair = 0; chair < 4; ++chair)
      if (table.ChairToSeat(chair) == view) Options()[11] = chair;
  }
  void LookOn(bool on) { app.*AppAccess::kLookOn = on ? 1 : 0; }
  TileRecord& Hand(int seat, int index) { return table.Places().hands[seat][index]; }
  // Puts faces into a seat's hand from record 1 (and record 0 with `drawn`).
  void Deal(int seat, const std::vector<int>& faces, bool drawn = false) {
    int i = drawn ? 0 : 1;
    for (int face : faces) {
      Hand(seat, i).nFace = face;
      Hand(seat, i).bUsed = 1;
      ++i;
    }
  }
  Entity* Sprite(const TileRecord& r) {
    return r.nObject > 0 && r.nObject < kTileEntities ? table.TileEntities()[r.nObject].entity : nullptr;
  }
  Control* ControlOf(const TileRecord& r) {
    const TileEntity& e = table.TileEntities()[r.nObject];
    return table.GetSceneWorld().GetControl(table.GetTileControlId(e.controlId));
  }
  UINT Slot(const TileRecord& r, UINT code) {
    Control* c = ControlOf(r);
    const ControlSlot* slot = c ? c->GetSlot(code) : nullptr;
    return slot ? slot->message : 0;
  }
  RECT Area(int seat) {
    RECT r{};
    table.GetSeatAreaRect(seat, &r);
    return r;
  }
  // The engine log of a day of this test's own, so parallel runs never share it.
  void LogTo(const SYSTEMTIME& day) {
    platform::clock::SetManual(platform::clock::NowMs(), day);
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    logPath_ = platform::MapPath(EngineLogPath(now));
    // The engine keeps the program folder of the process's first test, which
    // that test's end removed.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(logPath_).parent_path(), ec);
    std::remove(logPath_.c_str());
    table.SetLogOn(TRUE);
  }
  std::string LogText() const {
    std::ifstream in(logPath_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  HandTable table;

 private:
  std::string logPath_;
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Str(const RECT& r) {
  return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "}";
}

// ---- seat areas and the centre ---------------------------------------------------------

struct AreaCase {
  bool small;
  RECT seat[4];
  RECT centre, dice;
  int localW, localH;
};

void CheckAreas(HandTable& table, const AreaCase& c) {
  ASSERT_EQ(table.GetWorldWidth(), 1024);
  ASSERT_EQ(table.GetWorldHeight(), 768);
  for (int p = 0; p < 4; ++p) {
    RECT r{};
    table.GetSeatAreaRect(p, &r);
    EXPECT_TRUE(SameRect(r, c.seat[p])) << "view " << p << " " << Str(r);
  }
  EXPECT_EQ(table.GetSeatAreaWidth(3), c.localW);
  EXPECT_EQ(table.GetSeatAreaHeight(3), c.localH);
  EXPECT_EQ(table.GetSeatAreaWidth(0), 426);
  EXPECT_EQ(table.GetSeatAreaHeight(2), 49);
  EXPECT_EQ(table.GetSeatAreaWidth(4), 0);
  EXPECT_EQ(table.GetSeatAreaHeight(-1), 0);
  RECT untouched{1, 2, 3, 4};
  table.GetSeatAreaRect(4, &untouched);
  EXPECT_TRUE(SameRect(untouched, RECT{1, 2, 3, 4}));
  RECT centre{}, dice{};
  table.GetCentrePanelRect(&centre);
  table.GetDiceRect(&dice);
  EXPECT_TRUE(SameRect(centre, c.centre)) << Str(centre);
  EXPECT_TRUE(SameRect(dice, c.dice)) << Str(dice);
  EXPECT_EQ(table.GetMeldRowY(1), 11);
  EXPECT_EQ(table.GetMeldRowY(3), (c.localH - 36) / 2);
  EXPECT_EQ(table.GetMeldRowY(0), 0);
  EXPECT_EQ(table.GetMeldColumnX(2), 16);
  EXPECT_EQ(table.GetMeldColumnX(0), 0);
}

// A full redraw leaves the cloth scaled in the background cache as it was;
// after a skin load it is scaled anew. The cloth's pixels are painted over
// in place to see which of the two the pane shows.
TEST_F(Hands, AFullRedrawScalesTheClothOnlyAfterASkinLoad) {
  Start();
  Frames(2);
  const CPoint bare(300, 330);  // cloth, no sprite over it at an idle table
  const uint32_t cloth = PanePixel(bare.x, bare.y);
  auto paintCloth = [&] {
    const ImageInfo* image = engine::FindPicture(ResourceManager::GetInstance()->FindImageId("桌面"));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(ImageBytesPerPixel(image->flags), 4u);
    auto* p = reinterpret_cast<uint32_t*>(image->pixels);
    std::fill(p, p + image->dataSize / 4, 0xFFFF0000u);
  };
  auto redraw = [&] {
    table.RedrawTable(100);
    table.InvalidateScreen();
    Frames(1);
    return PanePixel(bare.x, bare.y);
  };
  paintCloth();
  EXPECT_EQ(redraw(), cloth) << "the unchanged cloth was scaled again";
  table.LoadSkin(table.GetCurrentStyle());
  paintCloth();
  EXPECT_EQ(redraw() & 0xFFFFFF, 0xFF0000u) << "the loaded cloth was not scaled";
}

// The large screen's margin is the system bar's height (40 in the classic
// skin) and 4, so the bar at the bottom stays clear of the local hand.
TEST_F(Hands, SeatAreasOnALargeScreen) {
  Start(false);
  ASSERT_EQ(table.GetSystemBar()->GetHeight(), 40);
  EXPECT_EQ(table.GetSystemBarHeight(), 40);
  CheckAreas(table, AreaCase{false,
                             {{44, 131, 93, 557}, {299, 44, 725, 93}, {931, 131, 980, 557}, {128, 637, 896, 724}},
                             {406, 294, 618, 414},
                             {406, 305, 618, 404},
                             768,
                             87});
  EXPECT_EQ(table.Metrics().largeW, 54);
  EXPECT_EQ(table.GetRaisedTileY(), 637 + 38);
  EXPECT_EQ(table.GetRestingTileY(), 637 + 48);
  // Flower rows: beside the side areas, below the top one, above the local one.
  table.InitFlowerArea();
  const RECT origins[4] = {{93, 131, 126, 310}, {517, 93, 725, 129}, {898, 378, 931, 557}, {128, 601, 336, 637}};
  for (int p = 0; p < 4; ++p) {
    RECT o{};
    table.GetFlowerAreaOrigin(p, &o);
    EXPECT_TRUE(SameRect(o, origins[p])) << "view " << p << " " << Str(o);
  }
}

TEST_F(Hands, SeatAreasOnASmallScreen) {
  Start(true);
  CheckAreas(table, AreaCase{true,
                             {{10, 145, 59, 571}, {299, 10, 725, 59}, {965, 145, 1014, 571}, {212, 688, 812, 758}},
                             {406, 314, 618, 434},
                             {406, 325, 618, 424},
                             600,
                             70});
  EXPECT_EQ(table.Metrics().largeW, 42);
  EXPECT_EQ(table.Metrics().largeH, 60);
  // The small screen's flower rows lean on the discard rectangles.
  for (int p = 0; p < 4; ++p) table.discard[p] = RECT{100 + p, 200 + p, 300 + p, 400 + p};
  RECT o{};
  table.GetFlowerAreaOrigin(0, &o);
  EXPECT_TRUE(SameRect(o, RECT{59, 201, 92, 201 + 168 + 11})) << Str(o);
  table.GetSeatMap()->m_nChairCount = 3;
  table.GetFlowerAreaOrigin(0, &o);
  EXPECT_EQ(o.top, 145 + 21) << "three chairs";
  table.GetFlowerAreaOrigin(1, &o);
  EXPECT_TRUE(SameRect(o, RECT{302 - 208, 59, 302, 95})) << Str(o);
  table.GetFlowerAreaOrigin(2, &o);
  EXPECT_TRUE(SameRect(o, RECT{932, 403 - 179, 965, 403})) << Str(o);
  table.GetFlowerAreaOrigin(3, &o);
  EXPECT_TRUE(SameRect(o, RECT{100, 652, 308, 688})) << Str(o);
}

TEST_F(Hands, FlowerPlacesRunTowardsEachSeatsLeftAndTheirUsedPart) {
  Start();
  table.InitFlowerArea();
  const auto& f = table.Places().flowers;
  struct Case {
    int view, index, x, y, z;
  };
  const Case cases[] = {{0, 0, 0, 0, 1000},  {0, 7, 0, 147, 1007}, {1, 0, 182, 0, 1000}, {1, 7, 0, 0, 993},
                        {2, 0, 0, 147, 1000}, {2, 7, 0, 0, 993},   {3, 0, 0, 0, 1000},   {3, 7, 182, 0, 1007}};
  for (const Case& c : cases) {
    const TileRecord& r = f[c.view][c.index];
    EXPECT_EQ(r.nX, c.x) << c.view << "/" << c.index;
    EXPECT_EQ(r.nY, c.y) << c.view << "/" << c.index;
    EXPECT_EQ(r.nZ, c.z) << c.view << "/" << c.index;
    EXPECT_EQ(r.nSeat, c.view);
  }
  EXPECT_EQ(f[0][8].nZ, 0) << "only the variant's eight places are laid out";
  table.Places().flowers[1][0].bUsed = table.Places().flowers[1][1].bUsed = 1;
  table.Places().flowers[1][9].bUsed = 1;  // past the eight: not counted
  EXPECT_EQ(table.CountFlowers(1), 2);
  RECT o{}, used{};
  table.GetFlowerAreaOrigin(1, &o);
  table.GetFlowerAreaRect(1, &used);
  EXPECT_TRUE(SameRect(used, RECT{o.left + 26 * 6, o.top, o.right, o.bottom})) << Str(used);
  table.GetFlowerAreaOrigin(0, &o);
  table.GetFlowerAreaRect(0, &used);
  EXPECT_EQ(used.bottom, o.top + 11) << "no flowers: only the edge";
}

// ---- information panel, wind marks and labels -------------------------------------------

TEST_F(Hands, TheInformationPanelStartsBesideTheClock) {
  Start();
  RECT centre{};
  table.GetCentrePanelRect(&centre);
  RECT info{};
  table.GetInfoPanelRect(&info);
  EXPECT_TRUE(SameRect(info, RECT{centre.left + 85, centre.top, centre.right, centre.bottom})) << Str(info);

  // The panel was made before the clock box was known; its stake text is
  // drawn into it and it is centred on the rectangle.
  SetBankerView(3);
  Options()[21] = 0;
  Options()[10] = 25;
  Options()[9] = 7;
  table.DrawInfoPanel();
  Entity* panel = table.GetEntity(table.GetInfoPanelId());
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_EQ(panel->GetX(), info.left + (info.right - info.left) / 2 + 1);
  EXPECT_EQ(panel->GetY(), info.top + (info.bottom - info.top) / 2 + 1);
  auto pixels = [&] {
    CanvasData* cd = CanvasEntity(*panel).Data();
    return std::vector<BYTE>(cd->pixels, cd->pixels + cd->width * cd->height * 4);
  };
  auto yellowRightOf = [&](int x0) {
    CanvasData* cd = CanvasEntity(*panel).Data();
    int n = 0;
    for (int y = 0; y < cd->height; ++y)
      for (int x = x0; x < cd->width; ++x)
        if ((CanvasEntity(*panel).GetPixel(x, y) & 0xFFFFFF) == 0xFFFF00) ++n;
    return n;
  };
  const std::vector<BYTE> points = pixels();
  EXPECT_GT(yellowRightOf(46), 0) << "the stake is written in yellow";
  Options()[21] = 1;
  table.DrawInfoPanel();
  EXPECT_NE(pixels(), points) << "word 21 shows word 9 in 两";
  Options()[21] = 0;
  table.DrawInfoPanel();
  EXPECT_EQ(pixels(), points);
  EXPECT_EQ(table.GetLabelMarks(3)[0], 1) << "the banker mark on the banker's label";
}

TEST_F(Hands, WindMarksStandByTheBankerAndFollowTheTurn) {
  Start();
  // 东 beside the banker, then 南, 西 and 北 in the turn order.
  for (int banker = 0; banker < 4; ++banker) {
    SCOPED_TRACE("banker at view " + std::to_string(banker));
    SetBankerView(banker);
    table.PlaceDirectionMarks();
    int seat = banker;
    for (int k = 0; k < 4; ++k) {
      POINT expected{};
      table.GetDirectionMarkPos(seat, &expected);
      Entity* mark = table.GetEntity(table.GetWindMarkId(k));
      ASSERT_NE(mark, nullptr);
      EXPECT_EQ(mark->GetX(), expected.x) << "mark " << k;
      EXPECT_EQ(mark->GetY(), expected.y) << "mark " << k;
      EXPECT_TRUE(mark->IsVisible());
      seat = table.GetNextTurnSeat(seat);
    }
  }
  SetBankerView(3);
  table.PlaceDirectionMarks();
  const RECT local = Area(3), top = Area(1), left = Area(0), right = Area(2);
  const POINT at[4] = {{512, local.top - 35}, {right.left - 35, 344}, {512, top.bottom + 35}, {left.right + 35, 344}};
  for (int k = 0; k < 4; ++k) {
    Entity* mark = table.GetEntity(table.GetWindMarkId(k));
    EXPECT_EQ(mark->GetX(), at[k].x) << k;
    EXPECT_EQ(mark->GetY(), at[k].y) << k;
  }
}

TEST_F(Hands, LabelMarksPackInOrderAndTheBankerComesLast) {
  Start();
  int* marks = const_cast<int*>(table.GetLabelMarks(2));
  std::fill(marks, marks + 10, 0);
  marks[3] = 5;
  marks[6] = 7;
  table.SetLabelMark(2, 1);
  EXPECT_EQ(std::vector<int>(marks, marks + 10), (std::vector<int>{5, 7, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(table.RedrawLabelMarks(2), 3);
  Entity* label = table.GetEntity(table.GetSeatLabelId(2));
  ASSERT_NE(label, nullptr);
  Entity* third = label->GetChild(2);
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(third->IsVisible());
  EXPECT_EQ(PictureEntity(*third).Data()->pictureId, table.GetCommonPicture(PIC_BUFF));
  EXPECT_FALSE(label->GetChild(3)->IsVisible());
  // A mark the table does not have is not shown; ten marks keep the tenth slot for the newest.
  for (int k = 0; k < 10; ++k) marks[k] = k == 4 ? 99 : 3;
  EXPECT_EQ(table.RedrawLabelMarks(2), 9);
  EXPECT_FALSE(label->GetChild(4)->IsVisible());
  table.ClearHandMarks();
  EXPECT_EQ(table.RedrawLabelMarks(2), 0);
}

// The label's centre: inside the area's inner edge on a small screen,
// outside the outer edge otherwise, which the system bar's margin keeps
// inside the world.
TEST_F(Hands, SeatLabelsSitBesideTheAreas) {
  Start();
  const POINT large[4] = {{44 - 25, 344}, {512, 44 - 25}, {980 + 25, 344}, {512, 724 + 25}};
  for (int p = 0; p < 4; ++p) {
    table.DrawInfoText(p);
    Entity* label = table.GetEntity(table.GetSeatLabelId(p));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetX(), large[p].x) << p;
    EXPECT_EQ(label->GetY(), large[p].y) << p;
    EXPECT_TRUE(label->IsVisible());
    EXPECT_TRUE(label->GetX() > 0 && label->GetX() < 1024 && label->GetY() > 0 && label->GetY() < 768) << p;
  }
  EXPECT_DOUBLE_EQ(table.GetEntity(table.GetSeatLabelId(0))->GetAngle(), 270.0);
  EXPECT_DOUBLE_EQ(table.GetEntity(table.GetSeatLabelId(2))->GetAngle(), 90.0);
}

TEST_F(Hands, SeatLabelsSitInsideTheAreasOnASmallScreen) {
  Start(true);
  const POINT small[4] = {{59 + 5, 358}, {512, 59 + 5}, {965 - 5, 358}, {512, 688 - 5}};
  for (int p = 0; p < 4; ++p) {
    table.DrawInfoText(p);
    Entity* label = table.GetEntity(table.GetSeatLabelId(p));
    EXPECT_EQ(label->GetX(), small[p].x) << p;
    EXPECT_EQ(label->GetY(), small[p].y) << p;
  }
}

// F5.36: a player's name is drawn with the engine's tags; a raised size and
// a long GBK name stay inside the 200 x 50 label.
TEST_F(Hands, ANameWithTagsStaysInsideItsLabel) {
  Start();
  SeatPlate& plate = app.players.Plate(1);
  auto name = [&](const std::string& text) {
    ASSERT_LT(text.size(), sizeof plate.szUserName);
    std::memset(plate.szUserName, 0, sizeof plate.szUserName);
    std::memcpy(plate.szUserName, text.data(), text.size());
  };
  Entity* label = table.GetEntity(table.GetSeatLabelId(1));
  ASSERT_NE(label, nullptr);
  auto count = [&](uint32_t colour) {
    int n = 0;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 200; ++x) n += (CanvasEntity(*label).GetPixel(x, y) & 0xFFFFFF) == colour;
    return n;
  };
  name("玩家");
  plate.bReady = TRUE;
  table.DrawInfoText(1);
  EXPECT_GT(count(0xFFFF00), 0) << "a ready player's name is yellow";
  plate.bReady = FALSE;
  table.DrawInfoText(1);
  EXPECT_EQ(count(0xFFFF00), 0);
  EXPECT_GT(count(0xFFFFFF), 0) << "the others' are white";
  name("<size=99>长长的名字测试字");  // 31 bytes with the tag
  table.DrawInfoText(1);
  CanvasData* cd = CanvasEntity(*label).Data();
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->width, 200);
  EXPECT_EQ(cd->height, 50);
  // A name filling the whole field, without a terminating zero.
  std::memset(plate.szUserName, 'W', sizeof plate.szUserName);
  table.DrawInfoText(1);
  EXPECT_EQ(cd->width, 200);
}

// F5.44: chair 1's name moves the line's start past its label while the rows
// step upwards. The table's start draws every seat's label (OnStart, then
// RedrawTable(100)) and ends: that label shown and empty, as the text's lines
// give, and the next seat's name drawn as usual after it.
TEST_F(Hands, ANameThatMovesTheLineStartLetsTheTableStart) {
  // Without the stop the label's text never returns: fail with the name instead of hanging.
  testwatch::HangGuard guard("Hands.ANameThatMovesTheLineStartLetsTheTableStart, chair 1 named "
                             "<rowspace=-99>a<leftmargin=999>");
  gditest::BoxGlyphs boxes;  // every glyph its whole cell
  std::strcpy(app.Seated()[1].szUserName, "<rowspace=-99>a<leftmargin=999>");
  std::strcpy(app.Seated()[2].szUserName, "玩家");
  Start();
  const int trap = table.ChairToSeat(1), plain = table.ChairToSeat(2);
  ASSERT_GE(trap, 0);
  ASSERT_GE(plain, 0);
  auto ink = [&](int seat, RECT* box) {
    return CanvasInk(table.GetEntity(table.GetSeatLabelId(seat)), RECT{0, 0, 200, 50},
                     [](DWORD p) { return (p & 0xFFFFFF) == 0xFFFFFF; }, box);
  };
  const int s = table.GetTextStyle().height;
  ASSERT_GT(s, 0);
  EXPECT_EQ(table.GetTextStyle().rowSpace, 0) << "the stopped text gave its style back";
  RECT box{};
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "redrawn" : "started");
    EXPECT_TRUE(table.GetEntity(table.GetSeatLabelId(trap))->IsVisible());
    EXPECT_EQ(ink(trap, &box), 0);
    // 玩家 centred: four bytes at 100 - (s * 4 / 2) / 2, 25 - s / 2.
    EXPECT_EQ(ink(plain, &box), 2 * s * s);
    EXPECT_EQ(box.left, 100 - s);
    EXPECT_EQ(box.top, 25 - s / 2);
    EXPECT_EQ(box.right, 100 + s - 1);
    table.RedrawTable(100);
  }
  // The pane as the player sees it, in the real faces.
  platform::testing::UseBoxGlyphs(false);
  table.RedrawTable(100);
  Frames(2);
  EXPECT_TRUE(SaveShot("seat_label_hostile_name"));
}

// ---- the local draw's flight ---------------------------------------------------------

// The drawn tile flies in large on the spare sprite from 10 px up and left of
// the drawn place's centre; the display ends only once it has arrived.
TEST_F(Hands, TheLocalDrawFliesTheSpareSpriteBeforeItsDisplayEnds) {
  Start();
  Deal(3, {1, 2, 3, 10, 11, 12, 19, 20, 21, 28, 29, 30, 100});
  table.LayoutSeat(3);
  Entity* spare = table.GetSpareTile();
  ASSERT_NE(spare, nullptr);
  ASSERT_EQ(table.GetSpareTileSprite(), spare);
  table.ShowEntity(spare, FALSE);
  Frames(2);
  table.Places().wall[41].bUsed = 1;
  table.drawAnswer = {0, 5, 41, 0, 0, 0, 0, 0};

  ASSERT_EQ(table.DoDraw(), 1);
  const TileRecord& drawn = Hand(3, 0);
  EXPECT_EQ(drawn.nFace, 5);
  const TileMetrics& m = table.Metrics();
  const RECT area = Area(3);
  const int cx = area.left + drawn.nX + m.largeW / 2, cy = area.top + drawn.nY + m.largeH / 2;
  EXPECT_TRUE(spare->IsVisible());
  EXPECT_EQ(spare->GetX(), cx - 10);
  EXPECT_EQ(spare->GetY(), cy - 10);
  const PictureData* pd = PictureEntity(*spare).Data();
  ASSERT_NE(pd, nullptr);
  EXPECT_EQ(pd->pictureId, table.GetSkinPicture(PIC_LARGE));
  EXPECT_EQ(pd->sourceX, table.GetTileFrame(5) * m.largeW);
  EXPECT_EQ(pd->width, m.largeW);
  EXPECT_EQ(pd->height, m.largeH);

  Frames(1);
  EXPECT_TRUE(table.drawEnds.empty()) << "the display ends only after the flight";
  EXPECT_NE(spare->GetX(), cx);
  Frames(30);
  ASSERT_EQ(table.drawEnds.size(), 1u);
  EXPECT_EQ(table.drawEnds[0].x, cx);
  EXPECT_EQ(table.drawEnds[0].y, cy);
  EXPECT_FALSE(spare->IsVisible()) << "hidden once the drawn place is laid out";

  // A discard shows its tile large on the place it left until the shown place is drawn.
  int index = -1;
  for (int i = 1; i < kHandPlaces; ++i)
    if (Hand(3, i).bUsed && Hand(3, i).bStand && Hand(3, i).nFace == 100) index = i;
  ASSERT_GE(index, 0);
  const int px = area.left + Hand(3, index).nX + m.largeW / 2, py = area.top + Hand(3, index).nY + m.largeH / 2;
  table.discardReply = MJ_RESULT_OK;
  ASSERT_EQ(table.DoDiscard(index), 1);
  EXPECT_TRUE(spare->IsVisible());
  EXPECT_EQ(spare->GetX(), px);
  EXPECT_EQ(spare->GetY(), py);
  EXPECT_EQ(spare->GetZ(), 1800);
  EXPECT_EQ(PictureEntity(*spare).Data()->sourceX, table.GetTileFrame(100) * m.largeW);
  Frames(3);
  EXPECT_FALSE(spare->IsVisible());
  EXPECT_EQ(table.Places().shown[3].nFace, 100);
}

// A drawn joker: once the flight has ended, the drawn place's own sprite
// shows the joker picture for a second; then the place is bound afresh and
// its tile returns, with the local joker mark.
TEST_F(Hands, ADrawnJokerShowsTheJokerPictureForASecond) {
  Start();
  table.ruleFlags |= RULE_JOKERS;
  Options()[34] = 20;  // the joker tile
  Deal(3, {1, 2, 3, 10, 11, 12, 19, 21, 28, 29, 30, 100, 101});
  table.LayoutSeat(3);
  table.Places().wall[41].bUsed = 1;
  table.drawAnswer = {0, 20, 41, 0, 0, 0, 0, 0};
  ASSERT_EQ(table.DoDraw(), 1);
  for (int i = 0; i < 30 && table.drawEnds.empty(); ++i) Frames(1);
  ASSERT_EQ(table.drawEnds.size(), 1u) << "the flight ended";
  TileRecord& drawn = Hand(3, 0);
  EXPECT_EQ(drawn.bNewTile, 1);
  Entity* sprite = Sprite(drawn);
  ASSERT_NE(sprite, nullptr);
  const PictureData* pd = PictureEntity(*sprite).Data();
  ASSERT_NE(pd, nullptr);
  EXPECT_EQ(pd->pictureId, table.GetSkinPicture(PIC_JOKER));
  EXPECT_EQ(pd->sourceX, 0) << "the joker picture's frame 0";
  EXPECT_TRUE(sprite->IsVisible());
  Frames(1);
  const POINT centre{sprite->GetX(), sprite->GetY()};
  const uint32_t joker = WorldPixel(sprite->GetLayer(), centre.x, centre.y);
  EXPECT_TRUE(SaveShot("drawn_joker"));

  Time(900);
  EXPECT_EQ(PictureEntity(*Sprite(drawn)).Data()->pictureId, table.GetSkinPicture(PIC_JOKER)) << "within the second";
  Time(200);
  Frames(2);
  Entity* after = Sprite(drawn);
  ASSERT_NE(after, nullptr) << "laid out again";
  EXPECT_TRUE(after->IsVisible());
  pd = PictureEntity(*after).Data();
  EXPECT_EQ(pd->pictureId, table.GetSkinPicture(PIC_LARGE));
  EXPECT_EQ(pd->sourceX, table.GetTileFrame(20) * table.Metrics().largeW);
  EXPECT_EQ(PictureEntity(*after).GetBackColor(), 0x120AF5u) << "the local joker mark";
  EXPECT_EQ(after->GetX(), centre.x);
  EXPECT_EQ(after->GetY(), centre.y);
  EXPECT_NE(WorldPixel(after->GetLayer(), centre.x, centre.y), joker);
  EXPECT_TRUE(SaveShot("drawn_joker_after"));
}

// Without a sprite on the drawn place only the new-tile mark is set: no
// sprite of the pool takes the joker picture.
TEST_F(Hands, AJokerOnAnUnboundDrawnPlaceOnlyMarksItNew) {
  Start();
  Deal(3, {1, 2, 3});
  table.LayoutSeat(3);
  TileRecord& drawn = Hand(3, 0);
  ASSERT_EQ(drawn.nObject, 0);
  table.ShowJokerDrawn();
  EXPECT_EQ(drawn.bNewTile, 1);
  for (int second = 0; second < 2; ++second) {
    for (int i = 0; i < kTileEntities; ++i) {
      const PictureData* pd = PictureEntity(*table.TileEntities()[i].entity).Data();
      EXPECT_NE(pd ? pd->pictureId : 0u, table.GetSkinPicture(PIC_JOKER)) << "entry " << i;
    }
    Time(1200);
  }
}

// ---- pools and binding ------------------------------------------------------------------

// Unbinding one record: its sprite goes plain and hidden, its control is
// released (a click there reaches nothing), and the next layout binds it
// again; a record without an entry of the pool is only cleared.
TEST_F(Hands, UnbindingARecordReleasesItsSpriteAndItsControl) {
  Start();
  table.ruleFlags |= RULE_JOKERS;
  Options()[34] = 20;  // the joker tile: its local sprite is tinted and faded
  Deal(3, {30, 5, 20, 7}, true);  // a drawn tile: a click on the hand discards
  table.LayoutSeat(3);
  Frames(2);
  TileRecord& r = Hand(3, 2);
  const int id = r.nObject;
  ASSERT_GT(id, 0);
  Entity* sprite = Sprite(r);
  ASSERT_EQ(PictureEntity(*sprite).GetBackColor(), 0x120AF5u);
  ASSERT_LT(sprite->GetAlpha(), 1.0);
  const UINT control = table.GetTileControlId(table.Entry(&r).controlId);
  ASSERT_NE(control, 0u);
  const POINT at{sprite->GetX(), sprite->GetY()};
  const int layer = sprite->GetLayer();
  const auto clicks = [&] {
    std::vector<std::string> out;
    for (const std::string& c : table.calls)
      if (c.rfind("click", 0) == 0) out.push_back(c);
    table.calls.clear();
    return out;
  };
  ClickAt(layer, at.x, at.y);
  ASSERT_EQ(clicks(), (std::vector<std::string>{"click 3/2"}));

  table.UnbindRecordEntity(&r);
  EXPECT_EQ(r.nObject, 0);
  const TileEntity& e = table.TileEntities()[id];
  EXPECT_EQ(e.kind, 0);
  EXPECT_EQ(e.face, FACE_HIDDEN);
  EXPECT_EQ(e.controlId, 0);
  EXPECT_FALSE(sprite->IsVisible());
  EXPECT_EQ(PictureEntity(*sprite).GetBackColor(), 0xFF00FFu);
  EXPECT_DOUBLE_EQ(sprite->GetAlpha(), 1.0);
  EXPECT_EQ(table.GetSceneWorld().GetControl(control)->entityId, 0u) << "the control is free";
  EXPECT_NE(Hand(3, 1).nObject, 0) << "its neighbours keep their sprites";
  ClickAt(layer, at.x, at.y);
  EXPECT_TRUE(clicks().empty()) << "a released control takes no click";

  table.LayoutSeat(3);
  Frames(2);
  ASSERT_NE(r.nObject, 0);
  EXPECT_TRUE(Sprite(r)->IsVisible());
  ClickAt(layer, at.x, at.y);
  EXPECT_EQ(clicks(), (std::vector<std::string>{"click 3/2"}));

  // No entry: nothing of the pool changes.
  std::vector<int> kinds;
  for (int i = 0; i < kTileEntities; ++i) kinds.push_back(table.TileEntities()[i].kind);
  for (int bad : {0, -1, kTileEntities, 100000}) {
    TileRecord loose{};
    loose.nObject = bad;
    table.UnbindRecordEntity(&loose);
    EXPECT_EQ(loose.nObject, 0) << bad;
  }
  table.UnbindRecordEntity(nullptr);
  for (int i = 0; i < kTileEntities; ++i) EXPECT_EQ(table.TileEntities()[i].kind, kinds[i]) << i;
}

TEST_F(Hands, PoolsAreMadeOnceWithTheHiddenFace) {
  Start();
  TileEntity* pool = table.TileEntities();
  const UINT large = table.GetSkinPicture(PIC_LARGE);
  // The idle table's start may already bind a few (the wall); the rest keep
  // the blank face they were made with.
  int unbound = 0;
  for (int i = 0; i < kTileEntities; ++i) {
    ASSERT_NE(pool[i].entity, nullptr) << i;
    EXPECT_EQ(pool[i].entity->GetLayer(), 2);
    const PictureData* pd = PictureEntity(*pool[i].entity).Data();
    ASSERT_NE(pd, nullptr);
    if (pool[i].kind != 0) continue;
    ++unbound;
    EXPECT_EQ(pd->pictureId, large);
    EXPECT_EQ(pd->sourceX, 46 * 54) << "the blank face";
  }
  EXPECT_GT(unbound, kTileEntities / 2);
  ASSERT_NE(table.GetSpareTile(), nullptr);
  EXPECT_NE(table.GetSpareTileEvent(), 0u);
  for (int slot = 1; slot <= kTileControls; ++slot) {
    Control* c = table.GetSceneWorld().GetControl(table.GetTileControlId(slot));
    ASSERT_NE(c, nullptr) << slot;
    EXPECT_EQ(c->entityId, 0u);
  }
  EXPECT_EQ(table.GetTileControlId(0), 0u);
  EXPECT_EQ(table.GetTileControlId(32), 0u);
}

// Each copied field changed alone releases the sprite, so the next layout
// binds a fresh one; a moved place alone does not.
TEST_F(Hands, SyncReleasesTheSpritesOfChangedRecords) {
  Start();
  struct Case {
    const char* field;
    void (*change)(TileRecord&);
    bool released;
  };
  const Case cases[] = {
      {"nShow", [](TileRecord& r) { r.nShow = SHOW_EDGE; }, true},
      {"nDir", [](TileRecord& r) { r.nDir = 2; }, true},
      {"nFace", [](TileRecord& r) { r.nFace = 40; }, true},
      {"bDimmed", [](TileRecord& r) { r.bDimmed = 1; }, true},
      {"nSeat", [](TileRecord& r) { r.nSeat = 2; }, true},
      {"bRaised", [](TileRecord& r) { r.bRaised = 1; }, true},
      {"bUsed", [](TileRecord& r) { r.bUsed = 0; }, true},
      {"nMeld", [](TileRecord& r) { r.nMeld = TileMeld::MELD_PENG; }, true},
      {"nX", [](TileRecord& r) { r.nX += 7; }, false},
      {"nZ", [](TileRecord& r) { r.nZ += 7; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    table.ResetTable();
    Deal(3, {5, 6, 7});
    table.LayoutSeat(3);
    TileRecord& r = Hand(3, 2);
    const int bound = r.nObject;
    ASSERT_NE(bound, 0);
    const int x = Sprite(r)->GetX();
    c.change(r);
    table.SyncTileEntities();
    if (c.released) {
      EXPECT_EQ(r.nObject, 0);
      EXPECT_EQ(table.TileEntities()[bound].kind, 0);
      EXPECT_EQ(table.TileEntities()[bound].face, FACE_HIDDEN);
      EXPECT_FALSE(table.TileEntities()[bound].entity->IsVisible());
    } else {
      EXPECT_EQ(r.nObject, bound);
      table.LayoutSeat(3);
      EXPECT_EQ(r.nObject, bound);
      EXPECT_EQ(Sprite(r)->GetX(), x) << "a bound sprite stays where it was drawn";
    }
    EXPECT_NE(Hand(3, 1).nObject, 0) << "its neighbours keep their sprites";
  }
}

TEST_F(Hands, ARecordLaidDownChangesItsSpritesKindAndBack) {
  Start();
  Deal(3, {5, 6, 7});
  table.LayoutSeat(3);
  TileRecord& r = Hand(3, 1);
  EXPECT_EQ(table.Entry(&r).kind, AREA_HAND);
  EXPECT_NE(table.Entry(&r).controlId, 0);
  r.bStand = 0;
  r.nDir = 1;
  table.LayoutSeat(3);
  ASSERT_NE(r.nObject, 0);
  EXPECT_EQ(table.Entry(&r).kind, AREA_LAID);
  EXPECT_EQ(table.Entry(&r).controlId, 0) << "laid tiles are not clickable";
  EXPECT_EQ(PictureEntity(*Sprite(r)).Data()->pictureId, table.GetSkinPicture(PIC_MIDDLE3));
  r.bStand = 1;
  table.LayoutSeat(3);
  EXPECT_EQ(table.Entry(&r).kind, AREA_HAND);
  EXPECT_EQ(PictureEntity(*Sprite(r)).Data()->pictureId, table.GetSkinPicture(PIC_LARGE));
  // Running the layout again changes nothing.
  const int id = r.nObject;
  const POINT at{Sprite(r)->GetX(), Sprite(r)->GetY()};
  table.LayoutSeat(3);
  EXPECT_EQ(r.nObject, id);
  EXPECT_EQ(Sprite(r)->GetX(), at.x);
  EXPECT_EQ(Sprite(r)->GetY(), at.y);
}

TEST_F(Hands, AnEmptyPoolLeavesTheRecordUnboundAndLogs) {
  Start();
  LogTo(SYSTEMTIME{2041, 3, 0, 11, 8, 0, 0, 0});
  // Every entry bound to a wall place that does not change.
  TileEntity* pool = table.TileEntities();
  const int wall = table.GetWallSize();
  for (int i = 0; i < wall; ++i) {
    table.Places().wall[i] = TileRecord{};
    table.Places().wall[i].bUsed = 1;
  }
  for (int i = 1; i < kTileEntities; ++i) {
    Entity* keep = pool[i].entity;
    pool[i] = TileEntity{keep, AREA_WALL, 0, 0, i % wall, 0, 0, 0, 0, 0, 0};
  }
  EXPECT_EQ(table.RequestTileEntity(), 0);
  Deal(1, {3});
  table.LayoutSeat(1);
  EXPECT_EQ(Hand(1, 1).nObject, 0);
  EXPECT_EQ(pool[0].kind, 0) << "entry 0 is never handed out";
  EXPECT_NE(LogText().find("实体请求错误，已无空闲实体!"), std::string::npos) << LogText();
  // One freed entry is handed out again.
  pool[200].kind = 0;
  EXPECT_EQ(table.RequestTileEntity(), 200);
}

// With every control serving something the local tiles are drawn but not
// clickable; the controls come back when the tiles go.
TEST_F(Hands, TheThirtySecondControlIsNotThere) {
  Start();
  LogTo(SYSTEMTIME{2041, 3, 0, 12, 8, 0, 0, 0});
  World& world = table.GetSceneWorld();
  std::vector<UINT> held;
  for (int slot = 1; slot <= kTileControls; ++slot) {
    Entity* holder = world.CreateEntity(BIT_NONE, 0, -50, -50, 1, 1, 0.0, 1, FALSE, 1.0);
    ASSERT_TRUE(table.BindControl(table.GetTileControlId(slot), holder, 0));
    held.push_back(table.GetTileControlId(slot));
  }
  EXPECT_EQ(table.RequestTileControl(), 0);
  Deal(3, {1, 2});
  table.LayoutSeat(3);
  ASSERT_NE(Hand(3, 1).nObject, 0);
  EXPECT_EQ(table.Entry(&Hand(3, 1)).controlId, 0);
  EXPECT_TRUE(Sprite(Hand(3, 1))->IsVisible());
  EXPECT_NE(LogText().find("控件请求错误，已无空闲实体!"), std::string::npos);
  table.UnbindControl(held[30]);
  EXPECT_EQ(table.RequestTileControl(), 31);
}

TEST_F(Hands, TwoEntriesOfOneRecordAreLoggedAndBothKept) {
  Start();
  LogTo(SYSTEMTIME{2041, 3, 0, 13, 8, 0, 0, 0});
  Deal(2, {9});
  table.LayoutSeat(2);
  TileRecord& r = Hand(2, 1);
  const int first = r.nObject;
  ASSERT_NE(first, 0);
  TileEntity* pool = table.TileEntities();
  const int second = table.RequestTileEntity();
  Entity* keep = pool[second].entity;
  pool[second] = pool[first];
  pool[second].entity = keep;
  table.SyncTileEntities();
  EXPECT_EQ(r.nObject, first);
  EXPECT_NE(pool[first].kind, 0);
  EXPECT_NE(pool[second].kind, 0);
  const std::string line = "麻将实体绑定错误，一个重复的可用绑定:mj->nObject:" + std::to_string(first) +
                           ",i:" + std::to_string(second);
  EXPECT_NE(LogText().find(line), std::string::npos) << LogText();
  // Released, the copy leaves the record with its own sprite.
  r.nFace = 10;
  table.SyncTileEntities();
  EXPECT_EQ(pool[first].kind, 0);
  EXPECT_EQ(pool[second].kind, 0);
  EXPECT_EQ(r.nObject, 0);
}

// F6.13: the click slot is written on every refresh; F6.14: every choice
// message is answered 1, so its input state copy is released.
TEST_F(Hands, TheClickSlotFollowsTheClockAndThePendingOperation) {
  Start();
  struct Case {
    bool lookOn;
    int pointTo, op;
    bool drawn;
    UINT click, enter, rdown;
  };
  const Case cases[] = {
      {false, 6, OP_NONE, true, 210016, 210011, 210017},  {false, 6, OP_NONE, false, 0, 210011, 210017},
      {false, 6, OP_CHI, false, 210015, 210011, 210017},  {false, 6, OP_PENG, true, 210013, 210011, 210017},
      {false, 6, OP_KONG, false, 210014, 210011, 210017}, {false, 6, OP_HU, true, 0, 210011, 210017},
      {false, 4, OP_CHI, true, 0, 210011, 210017},        {false, 0, OP_NONE, true, 0, 210011, 210017},
      {true, 6, OP_NONE, true, 0, 210009, 0},             {true, 6, OP_CHI, true, 0, 210009, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lookOn ? "looking on" : "playing") + " clock " + std::to_string(c.pointTo) +
                 " op " + std::to_string(c.op) + (c.drawn ? " drawn" : ""));
    LookOn(false);
    table.ResetTable();
    // The controls come out of an earlier mode that set every slot.
    table.pointTo = 6;
    table.pending = OP_CHI;
    Deal(3, {1, 2, 3}, c.drawn);
    table.LayoutSeat(3);
    LookOn(c.lookOn);
    table.pointTo = c.pointTo;
    table.pending = c.op;
    table.SetTileControl(&table.Entry(&Hand(3, 1)));
    EXPECT_EQ(Slot(Hand(3, 1), IE_CLICK), c.click);
    EXPECT_EQ(Slot(Hand(3, 1), IE_ENTER), c.enter);
    EXPECT_EQ(Slot(Hand(3, 1), IE_RDOWN), c.rdown);
  }
  // A chow choice cancelled without a drawn tile leaves no chow click behind.
  LookOn(false);
  table.ResetTable();
  table.pending = OP_CHI;
  Deal(3, {1, 2, 3});
  table.LayoutSeat(3);
  EXPECT_EQ(Slot(Hand(3, 2), IE_CLICK), 210015u);
  table.pending = OP_NONE;
  table.RefreshTileControls();
  EXPECT_EQ(Slot(Hand(3, 2), IE_CLICK), 0u);
  EXPECT_EQ(Slot(Hand(3, 3), IE_CLICK), 0u);
}

TEST_F(Hands, ChoiceMessagesReachTheHandlersOfTheHoveredTile) {
  Start();
  Deal(3, {1, 2, 3}, true);
  table.LayoutSeat(3);
  TileRecord& r = Hand(3, 2);
  Control* control = ControlOf(r);
  ASSERT_NE(control, nullptr);
  InputState state;
  state.hoveredControl = control->id;
  state.hoveredEntity = control->entityId;
  const UINT_PTR p = reinterpret_cast<UINT_PTR>(&state);
  const std::pair<UINT, const char*> cases[] = {{210016, "click 3/2"},      {210015, "chi 3/2"},
                                                {210014, "kong 3/2"},       {210017, "drag start 3/2"},
                                                {210018, "drag move 3/2"},  {210019, "drag drop 3/2"}};
  for (auto [id, call] : cases) {
    table.calls.clear();
    EXPECT_EQ(table.OnGameMessage(EngineMessage{id, p, 0}), 1) << id;
    EXPECT_EQ(table.calls, std::vector<std::string>{call});
  }
  for (UINT id : {210008u, 210013u, 210020u}) {
    table.calls.clear();
    EXPECT_EQ(table.OnGameMessage(EngineMessage{id, p, 0}), 1) << id;
    EXPECT_TRUE(table.calls.empty()) << id;
  }
  // Hover lifts an unraised tile to the raised height and leaving puts it back.
  Entity* sprite = Sprite(r);
  const int x = sprite->GetX();
  ASSERT_EQ(sprite->GetY(), table.GetRestingTileY());
  table.calls.clear();
  EXPECT_EQ(table.OnGameMessage(EngineMessage{210011, p, 0}), 1);
  EXPECT_EQ(sprite->GetY(), table.GetRaisedTileY());
  EXPECT_EQ(sprite->GetX(), x);
  EXPECT_EQ(table.OnGameMessage(EngineMessage{210012, p, 0}), 1);
  EXPECT_EQ(sprite->GetY(), table.GetRestingTileY());
  EXPECT_EQ(table.calls, (std::vector<std::string>{"wave 29100/17", "wave 29100/17"}));
  // A dimmed tile does not lift.
  table.TileEntities()[r.nObject].dimmed = 1;
  table.OnGameMessage(EngineMessage{210011, p, 0});
  EXPECT_EQ(sprite->GetY(), table.GetRestingTileY());
  table.TileEntities()[r.nObject].dimmed = 0;
  // A looker-on's hover fades the tile.
  table.OnGameMessage(EngineMessage{210009, p, 0});
  EXPECT_DOUBLE_EQ(sprite->GetAlpha(), 0.8);
  table.OnGameMessage(EngineMessage{210010, p, 0});
  EXPECT_DOUBLE_EQ(sprite->GetAlpha(), 1.0);
  // Without a control, or a control that serves no tile: answered, nothing done.
  table.calls.clear();
  InputState none;
  EXPECT_EQ(table.OnGameMessage(EngineMessage{210016, reinterpret_cast<UINT_PTR>(&none), 0}), 1);
  EXPECT_EQ(table.OnGameMessage(EngineMessage{210016, 0, 0}), 1);
  EXPECT_TRUE(table.calls.empty());
}

// The engine's scene goes at shutdown; a late notification's drawing finds
// no sprite and binds nothing.
TEST_F(Hands, AfterShutdownTheTableDrawsNothing) {
  Start();
  Deal(3, {1, 2, 3});
  table.LayoutSeat(3);
  ASSERT_NE(Hand(3, 1).nObject, 0);
  ASSERT_NE(table.GetSystemBar(), nullptr) << "the large screen's margin asks the bar";
  table.Shutdown();
  EXPECT_EQ(Hand(3, 1).nObject, 0);
  EXPECT_EQ(table.GetSystemBar(), nullptr);
  EXPECT_EQ(table.GetOperateBar(), nullptr);
  Deal(1, {4});
  Hand(3, 2).nFace = 9;
  for (int p = 0; p < 4; ++p) {
    table.LayoutSeat(p);
    table.DrawInfoText(p);
  }
  table.DrawInfoPanel();
  table.SetLabelMark(2, 1);
  table.ResetTable();
  Deal(3, {5});
  table.LayoutSeat(3);
  EXPECT_EQ(Hand(3, 1).nObject, 0);
  EXPECT_EQ(Hand(1, 1).nObject, 0);
  EXPECT_EQ(table.GetEntity(table.GetSeatLabelId(2)), nullptr);
}

// The frame closes, its pane ending the engine and every bar with it; the table
// outlives it, and a late layout on the large screen reads no bar.
TEST_F(Hands, AClosedFrameLeavesTheTableNoBar) {
  Start();
  Deal(3, {1, 2, 3});
  ASSERT_NE(table.GetSystemBar(), nullptr);
  EndTable();
  EXPECT_EQ(table.GetSystemBar(), nullptr);
  EXPECT_EQ(table.GetOperateBar(), nullptr);
  for (int p = 0; p < 4; ++p) table.LayoutSeat(p);
  EXPECT_EQ(Area(1).top, 4) << "no bar, no bar's height";
}

// ---- a new pane size ---------------------------------------------------------------------

// A shorter pane: the bottom of the world stays at the bottom of the screen,
// so the local hand and the system bar stay in view, drawn and clickable.
TEST_F(Hands, AShorterPaneKeepsTheWorldsBottomInView) {
  Start();
  Deal(3, {30, 5, 20, 7}, true);  // a drawn tile: a click on the hand discards
  table.LayoutSeat(3);
  Frames(2);
  ASSERT_EQ(table.GetView().screenHeight, 768);
  // How far the bars and the start button stand above the pane's bottom.
  const auto rises = [&] {
    CRect c;
    Pane()->GetClientRect(&c);
    std::vector<int> out;
    for (Entity* e : {table.GetSystemBar()->GetEntity(), table.GetOperateBar()->GetEntity(),
                      table.GetSceneWorld().GetControl(table.GetStartButtonId())->entity})
      out.push_back(c.bottom - PaneOf(e->GetLayer(), e->GetX(), e->GetY()).y);
    return out;
  };
  const std::vector<int> before = rises();
  Pane()->MoveWindow(-1, -1, 1024, 500);
  Frames(2);
  CRect client;
  Pane()->GetClientRect(&client);
  const ViewInfo v = table.GetView();
  ASSERT_EQ(v.screenHeight, client.Height());
  EXPECT_EQ(v.cameraY, v.worldHeight - v.screenHeight / 2);
  EXPECT_TRUE(SaveShot("shorter_pane"));

  const TileRecord& r = Hand(3, 1);
  Entity* tile = Sprite(r);
  ASSERT_NE(tile, nullptr);
  const POINT p = PaneOf(tile->GetLayer(), tile->GetX(), tile->GetY());
  ASSERT_TRUE(client.PtInRect(CPoint(p.x, p.y + tile->GetHeight() / 2 - 1))) << p.x << "," << p.y;
  const uint32_t pixel = PanePixel(p.x - 1, p.y - 1);
  EXPECT_EQ(assets::FrameOfPatch(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF)),
            table.GetTileFrame(5));
  table.calls.clear();
  ClickAt(tile->GetLayer(), tile->GetX(), tile->GetY());
  EXPECT_NE(std::find(table.calls.begin(), table.calls.end(), "click 3/1"), table.calls.end());

  // The bars and the start button keep their rise above the bottom; the
  // start button's is a seventh of the screen's height.
  const std::vector<int> after = rises();
  EXPECT_EQ(after[0], before[0]) << "the system bar";
  EXPECT_EQ(after[1], before[1]) << "the operation bar";
  EXPECT_EQ(after[2], client.Height() - client.Height() * 6 / 7) << "the start button";
  EXPECT_NE(after[2], before[2]);
}

// The table pane's client size as the main frame gives it at each screen
// size, bare and under a window manager whose title bar (and border) came
// after the pane had started.
struct PaneSizes {
  const char* name;
  bool small;
  CSize bare, titled;
};
void PrintTo(const PaneSizes& p, std::ostream* os) { *os << p.name; }
constexpr PaneSizes kFramePanes[] = {{"Screen1280x1024", false, {997, 1024}, {997, 1004}},
                                     {"Screen1024x768", false, {798, 768}, {798, 743}},
                                     {"Screen800x600", true, {614, 600}, {614, 580}}};

class PaneLayout : public Hands, public ::testing::WithParamInterface<PaneSizes> {
 protected:
  // A hand running: names, hands, the information panel and a banker mark
  // on every label; the start button pressed and gone.
  void SetTable() {
    table.ShowControl(table.GetSceneWorld().GetControl(table.GetStartButtonId()), FALSE);
    const char* names[4] = {"东风机器人", "南风机器人", "西风机器人", "玩家"};
    for (int p = 0; p < 4; ++p) {
      SeatPlate& plate = app.players.Plate(p);
      std::memset(plate.szUserName, 0, sizeof plate.szUserName);
      std::strcpy(plate.szUserName, names[p]);
    }
    for (int p = 0; p < 3; ++p) Deal(p, std::vector<int>(13, 200));
    Deal(3, {1, 5, 9, 36, 40, 44, 72, 76, 80, 108, 112, 116, 120, 124}, true);
    SetBankerView(3);
    table.DrawInfoPanel();
    for (int p = 0; p < 3; ++p) table.SetLabelMark(p, 1);
    table.RedrawTable(100);
    Frames(2);
  }
  CRect Client() {
    CRect c;
    Pane()->GetClientRect(&c);
    return c;
  }
  // The pane's window to a client size, as the frame's splitter places it.
  void SizePane(CSize client) { Pane()->MoveWindow(-1, -1, client.cx - 2, client.cy - 2); }
  static bool Inside(const CRect& r, const CRect& in) {
    return r.left >= in.left && r.top >= in.top && r.right <= in.right && r.bottom <= in.bottom;
  }
  static bool Meet(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }
};

// A window manager's title bar takes 20-25 pixels off a pane that has
// already started: the world takes the pane's new size, so every seat's
// tiles, name and marks stay on it, whole.
TEST_P(PaneLayout, ATitleBarTakenOffThePaneKeepsTheWholeTableOnIt) {
  const PaneSizes& c = GetParam();
  Start(c.small, 4, c.bare);
  ASSERT_EQ(Client().Size(), c.bare);
  SetTable();
  SizePane(c.titled);
  Frames(2);
  const CRect client = Client();
  ASSERT_EQ(client.Size(), c.titled);
  EXPECT_EQ(table.GetWorldWidth(), client.Width());
  EXPECT_EQ(table.GetWorldHeight(), client.Height());
  EXPECT_TRUE(SaveShot(std::string("title_bar_") + c.name));

  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    const CRect name = PaneRect(LabelNameBox(p));
    ASSERT_FALSE(name.IsRectEmpty());
    EXPECT_TRUE(Inside(name, client)) << "the name at " << Str(name);
    EXPECT_GT(NamePixels(name & client), 20) << "the name drawn on the pane";
    for (const TileRecord& r : table.Places().hands[p]) {
      if (Entity* e = r.bUsed ? Sprite(r) : nullptr) {
        EXPECT_TRUE(Inside(PaneRect(EntityBox(e)), client)) << Str(EntityBox(e));
      }
    }
    Entity* wind = table.GetEntity(table.GetWindMarkId(p));
    ASSERT_TRUE(wind && wind->IsVisible());
    EXPECT_TRUE(Inside(PaneRect(EntityBox(wind)), client)) << "wind mark " << Str(EntityBox(wind));
  }
  RECT centre{};
  table.GetCentrePanelRect(&centre);
  Entity* trustee = table.GetTrusteeMark();
  EXPECT_EQ(trustee->GetX(), (centre.left + centre.right) / 2) << "the trustee mark stays on the centre";
  EXPECT_EQ(trustee->GetY(), (centre.top + centre.bottom) / 2);
  for (int chair = 0; chair < 4; ++chair) {
    POINT wind{};
    table.GetDirectionMarkPos(table.ChairToSeat(chair), &wind);
    EXPECT_EQ(table.GetReadyIcon(chair)->GetY(), wind.y) << "chair " << chair << "'s ready icon by its wind mark";
  }
  RECT panel{};
  table.GetInfoPanelRect(&panel);
  EXPECT_EQ(table.GetEntity(table.GetInfoPanelId())->GetY(), panel.top + (panel.bottom - panel.top) / 2 + 1);
}

// The banker mark follows the name on its line, turned with the label: whole
// on the pane, clear of the name and of its seat's tiles, beside every seat
// and in both screen classes.
TEST_P(PaneLayout, ABankerMarkStandsAfterTheNameOnThePane) {
  const PaneSizes& c = GetParam();
  Start(c.small, 4, c.bare);
  SetTable();
  const CRect client = Client();
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    Entity* label = table.GetEntity(table.GetSeatLabelId(p));
    Entity* mark = label->GetChild(0);
    ASSERT_TRUE(mark && mark->IsVisible());
    const RECT box = EntityBox(mark), name = LabelNameBox(p);
    EXPECT_TRUE(Inside(PaneRect(box), client)) << "the mark at " << Str(box);
    EXPECT_FALSE(Meet(box, name)) << "the mark " << Str(box) << " over the name " << Str(name);
    // On the name's line: its centre on the label's middle across the name.
    if (std::lround(label->GetAngle()) % 180 == 0) {
      EXPECT_EQ(mark->GetY(), label->GetY());
    } else {
      EXPECT_EQ(mark->GetX(), label->GetX());
    }
    for (const TileRecord& r : table.Places().hands[p]) {
      if (Entity* e = r.bUsed ? Sprite(r) : nullptr) {
        EXPECT_FALSE(Meet(box, EntityBox(e))) << "over a tile " << Str(EntityBox(e));
      }
    }
    EXPECT_EQ(PictureEntity(*mark).Data()->pictureId, table.GetCommonPicture(PIC_BUFF));
    EXPECT_DOUBLE_EQ(mark->GetAngle(), label->GetAngle());
  }
  EXPECT_TRUE(SaveShot(std::string("banker_marks_") + c.name));
}

// The operation bar's board shows only under an offered button: with
// nothing offered the own seat's name and wind mark lie open, also on the
// small screen, where the board stands over them.
TEST_P(PaneLayout, TheOperationBoardShowsOnlyUnderAnOfferedButton) {
  const PaneSizes& c = GetParam();
  Start(c.small, 4, c.titled);
  SetTable();
  BUTTONFRAME* bar = table.GetOperateBar();
  ASSERT_NE(bar, nullptr);
  Entity* board = bar->GetEntity();
  // Play begins: every button hidden, the bars shown.
  table.HideOperateBar(0);
  table.ShowBars(1);
  Frames(2);
  EXPECT_FALSE(board->IsVisible());
  for (int i = 0; i < bar->GetSlotCount(); ++i) {
    if (Control* b = bar->GetButton(i)) {
      EXPECT_FALSE(b->entity->IsVisible()) << "slot " << i;
    }
  }
  EXPECT_TRUE(table.GetSystemBar()->GetEntity()->IsVisible());
  // The board's left cap, on the pane (the bars lie on the screen's layer).
  const POINT cap{board->GetX() - bar->GetWidth() / 2 + 4, board->GetY()};
  const uint32_t cloth = PanePixel(cap.x, cap.y);
  const CRect name = PaneRect(LabelNameBox(3));
  const int open = NamePixels(name);
  EXPECT_GT(open, 20);

  // Pass and peng offered: the board with those two, the others hidden.
  table.ShowOperateButton(5, 1);
  table.ShowOperateButton(1, 1);
  Frames(2);
  EXPECT_TRUE(board->IsVisible());
  EXPECT_NE(PanePixel(cap.x, cap.y), cloth) << "the board on the pane";
  EXPECT_TRUE(SaveShot(std::string("operation_board_offered_") + c.name));
  for (int n = 1; n <= 5; ++n) {
    Control* b = table.GetOperateButton(n);
    if (b && b->entity) {
      EXPECT_EQ(b->entity->IsVisible(), n == 1 || n == 5) << "button " << n;
    }
  }
  // The bars shown again (a skin switch) keep what is offered.
  table.ShowBars(1);
  EXPECT_TRUE(board->IsVisible());
  EXPECT_FALSE(table.GetOperateButton(4)->entity->IsVisible()) << "hu was not offered";
  if (c.small) {
    EXPECT_LT(NamePixels(name), open) << "the board lies over the name while it offers";
  }

  // Passed: the board goes with its buttons.
  table.HideOperateBar(0);
  Frames(2);
  EXPECT_FALSE(board->IsVisible());
  EXPECT_EQ(PanePixel(cap.x, cap.y), cloth);
  EXPECT_EQ(NamePixels(name), open) << "the own name lies open again";
  EXPECT_TRUE(SaveShot(std::string("operation_board_") + c.name));

  // The bars hidden hide the board too; a looker-on never sees it.
  table.ShowOperateButton(4, 1);
  table.ShowBars(0);
  EXPECT_FALSE(board->IsVisible());
  LookOn(true);
  table.ShowOperateButton(4, 1);
  EXPECT_FALSE(board->IsVisible());
}

INSTANTIATE_TEST_SUITE_P(FramePanes, PaneLayout, ::testing::ValuesIn(kFramePanes),
                         [](const ::testing::TestParamInfo<PaneSizes>& info) { return std::string(info.param.name); });

// ---- the hand display --------------------------------------------------------------------

TEST_F(Hands, TheInitialLayoutOfEveryViewPosition) {
  Start();
  struct Case {
    int view, index, x, y, show, z;
  };
  const Case cases[] = {
      {0, 0, 0, 377, SHOW_EDGE, 2400},   {0, 1, 0, 339, SHOW_EDGE, 2399},  {0, 13, 0, 27, SHOW_EDGE, 2387},
      {1, 0, 0, 0, SHOW_EDGE, 2400},     {1, 1, 36, 0, SHOW_EDGE, 2401},   {1, 13, 348, 0, SHOW_EDGE, 2413},
      {2, 0, 30, 0, SHOW_EDGE, 2400},    {2, 1, 30, 38, SHOW_EDGE, 2401},  {3, 0, 714, 10, SHOW_FACE, 2800},
      {3, 1, 648, 10, SHOW_FACE, 2799},  {3, 13, 0, 10, SHOW_FACE, 2787},
  };
  for (const Case& c : cases) {
    const TileRecord& r = Hand(c.view, c.index);
    SCOPED_TRACE(std::to_string(c.view) + "/" + std::to_string(c.index));
    EXPECT_EQ(r.nX, c.x);
    EXPECT_EQ(r.nY, c.y);
    EXPECT_EQ(r.nShow, c.show);
    EXPECT_EQ(r.nZ, c.z);
    EXPECT_EQ(r.nFace, FACE_HIDDEN);
    EXPECT_EQ(r.bStand, 1);
    EXPECT_EQ(r.bUsed, 0);
    EXPECT_EQ(r.nSeat, c.view);
  }
  EXPECT_EQ(Hand(3, 14).nZ, 2786) << "meld places get their order";
  EXPECT_EQ(Hand(3, 14).bStand, 0);
  EXPECT_EQ(Hand(3, 18).nZ, 0) << "past the record count nothing is set";
  // The drawn tile sits 12 pixels further right than the regular step.
  EXPECT_EQ(Hand(3, 0).nX - Hand(3, 1).nX, 54 + 12);
}

TEST_F(Hands, SmallScreenLocalTilesAreNarrower) {
  Start(true);
  EXPECT_EQ(Hand(3, 0).nX, 600 - 42);
  EXPECT_EQ(Hand(3, 13).nX, 0);
  Deal(3, {4});
  table.LayoutSeat(3);
  Entity* sprite = Sprite(Hand(3, 1));
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->GetWidth(), 42);
  EXPECT_EQ(sprite->GetHeight(), 60);
  EXPECT_EQ(PictureEntity(*sprite).Data()->sourceX, 4 * 42);
}

// View x standing/laid x show x direction: picture, frame, size and centre.
TEST_F(Hands, TheSpriteOfEveryKindOfHandPlace) {
  Start();
  struct Case {
    int view;
    bool stand;
    int show, dir, picture, w, h;
    bool face;
  };
  const Case cases[] = {
      {0, true, SHOW_EDGE, 0, PIC_SIDE0, 19, 49, false},  {0, true, SHOW_FACE, 0, PIC_MIDDLE0, 33, 32, true},
      {0, false, SHOW_BACK, 2, PIC_BACK0, 33, 32, false}, {0, false, SHOW_FACE, 2, PIC_MIDDLE0, 33, 32, true},
      {0, false, SHOW_FACE, 1, PIC_MIDDLE3, 26, 36, true}, {0, false, SHOW_FACE, 3, PIC_MIDDLE1, 26, 36, true},
      {1, true, SHOW_EDGE, 0, PIC_SIDE1, 26, 37, false},  {1, true, SHOW_FACE, 0, PIC_MIDDLE1, 26, 36, true},
      {1, false, SHOW_BACK, 3, PIC_BACK0, 26, 36, false}, {1, false, SHOW_FACE, 3, PIC_MIDDLE1, 26, 36, true},
      {1, false, SHOW_FACE, 2, PIC_MIDDLE0, 33, 32, true}, {1, false, SHOW_FACE, 0, PIC_MIDDLE2, 33, 32, true},
      {2, true, SHOW_EDGE, 0, PIC_SIDE2, 19, 49, false},  {2, true, SHOW_FACE, 0, PIC_MIDDLE2, 33, 32, true},
      {2, false, SHOW_BACK, 0, PIC_BACK0, 33, 32, false}, {2, false, SHOW_FACE, 0, PIC_MIDDLE2, 33, 32, true},
      {2, false, SHOW_FACE, 1, PIC_MIDDLE3, 26, 36, true}, {2, false, SHOW_FACE, 3, PIC_MIDDLE1, 26, 36, true},
      {3, true, SHOW_EDGE, 0, PIC_LARGE, 54, 77, true},   {3, true, SHOW_FACE, 0, PIC_LARGE, 54, 77, true},
      {3, false, SHOW_BACK, 2, PIC_BACK1, 26, 36, false}, {3, false, SHOW_FACE, 0, PIC_MIDDLE2, 33, 32, true},
      {3, false, SHOW_FACE, 1, PIC_MIDDLE3, 26, 36, true}, {3, false, SHOW_FACE, 2, PIC_MIDDLE0, 33, 32, true},
  };
  const int face = 40;  // frame 13
  for (const Case& c : cases) {
    SCOPED_TRACE("view " + std::to_string(c.view) + (c.stand ? " standing" : " laid") + " show " +
                 std::to_string(c.show) + " dir " + std::to_string(c.dir));
    table.ResetTable();
    TileRecord& r = Hand(c.view, 5);
    r.nFace = face;
    r.bUsed = 1;
    r.bStand = c.stand ? 1 : 0;
    r.nShow = c.show;
    r.nDir = c.dir;
    table.LayoutSeat(c.view);
    Entity* sprite = Sprite(r);
    ASSERT_NE(sprite, nullptr);
    const PictureData* pd = PictureEntity(*sprite).Data();
    EXPECT_EQ(pd->pictureId, table.GetSkinPicture(c.picture));
    EXPECT_EQ(pd->sourceX, c.face ? 13 * c.w : 0);
    EXPECT_EQ(pd->sourceY, 0);
    EXPECT_EQ(pd->width, c.w);
    EXPECT_EQ(pd->height, c.h);
    EXPECT_EQ(sprite->GetWidth(), c.w);
    EXPECT_EQ(sprite->GetHeight(), c.h);
    const RECT area = Area(c.view);
    EXPECT_EQ(sprite->GetX(), area.left + r.nX + c.w / 2);
    EXPECT_EQ(sprite->GetY(), area.top + r.nY + c.h / 2);
    EXPECT_EQ(sprite->GetZ(), r.nZ);
    EXPECT_TRUE(sprite->IsVisible());
    EXPECT_EQ(table.Entry(&r).kind, c.stand ? AREA_HAND : AREA_LAID);
    EXPECT_EQ(table.Entry(&r).index, 5);
    EXPECT_EQ(table.Entry(&r).seat, c.view);
  }
}

TEST_F(Hands, ABadStandingTileEndsTheLayoutPass) {
  Start();
  LogTo(SYSTEMTIME{2041, 3, 0, 14, 8, 0, 0, 0});
  Deal(1, {1, 2, 3});
  Hand(1, 2).nShow = SHOW_BACK;
  table.LayoutSeat(1);
  EXPECT_NE(Hand(1, 1).nObject, 0);
  EXPECT_EQ(Hand(1, 2).nObject, 0);
  EXPECT_EQ(Hand(1, 3).nObject, 0) << "later records stay without sprites";
  EXPECT_NE(LogText().find("错误的游戏数据，1号位手上的麻将nFace不能为0"), std::string::npos);
  Deal(2, {1});
  Hand(2, 1).nShow = 7;
  table.LayoutSeat(2);
  EXPECT_EQ(Hand(2, 1).nObject, 0);
  EXPECT_NE(LogText().find("错误的游戏数据，0号位手上的麻将nFace不能为0"), std::string::npos);
}

// A dimmed local tile is darkened even when it is a joker; the blank face
// shows frame 46.
TEST_F(Hands, LocalMarksForDimmedTilesAndJokers) {
  Start();
  table.ruleFlags |= RULE_JOKERS;
  Options()[34] = 20;  // the joker tile
  Deal(3, {20, 20, 7, FACE_HIDDEN});
  Hand(3, 2).bDimmed = 1;
  table.LayoutSeat(3);
  const struct {
    int index;
    COLORREF back;
    double alpha;
  } cases[] = {{1, 0x120AF5, 0.7}, {2, 0, 0.6}, {3, 0xFF00FF, 1.0}, {4, 0xFF00FF, 1.0}};
  for (const auto& c : cases) {
    Entity* sprite = Sprite(Hand(3, c.index));
    ASSERT_NE(sprite, nullptr) << c.index;
    EXPECT_EQ(PictureEntity(*sprite).GetBackColor(), c.back) << c.index;
    EXPECT_DOUBLE_EQ(sprite->GetAlpha(), c.alpha) << c.index;
  }
  EXPECT_EQ(PictureEntity(*Sprite(Hand(3, 4))).Data()->sourceX, 46 * 54);
  // Released, the sprite is plain again for the next record.
  Hand(3, 1).bUsed = 0;
  const int id = Hand(3, 1).nObject;
  table.SyncTileEntities();
  EXPECT_EQ(PictureEntity(*table.TileEntities()[id].entity).GetBackColor(), 0xFF00FFu);
  EXPECT_DOUBLE_EQ(table.TileEntities()[id].entity->GetAlpha(), 1.0);
}

TEST_F(Hands, AnEmptySeatGetsNoSpriteButItsControlsAreRefreshed) {
  Start();
  Deal(3, {1, 2}, true);
  table.pending = OP_CHI;
  table.LayoutSeat(3);
  const int before = std::count_if(table.TileEntities(), table.TileEntities() + kTileEntities,
                                   [](const TileEntity& e) { return e.kind != 0; });
  table.pending = OP_NONE;
  table.LayoutSeat(1);
  EXPECT_EQ(std::count_if(table.TileEntities(), table.TileEntities() + kTileEntities,
                          [](const TileEntity& e) { return e.kind != 0; }),
            before);
  EXPECT_EQ(Slot(Hand(3, 1), IE_CLICK), 210015u) << "only the local layout refreshes";
  table.LayoutSeat(3);
  EXPECT_EQ(Slot(Hand(3, 1), IE_CLICK), 210016u);
}

// The banker's hand first, then against the turn order, one every half
// second, each with the discard sound; then the opening flowers.
TEST_F(Hands, TheDealRevealsTheHandsOneByOne) {
  struct Case {
    int seats, banker;
    std::vector<int> order;
  };
  const Case cases[] = {{4, 3, {3, 0, 1, 2}}, {4, 0, {0, 1, 2, 3}}, {4, 1, {1, 2, 3, 0}},
                        {4, 2, {2, 3, 0, 1}}, {3, 3, {3, 0, 2}},    {3, 0, {0, 2, 3}},
                        {3, 2, {2, 3, 0}}};
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seats) + " seats, banker at view " + std::to_string(c.banker));
    table.GetSeatMap()->m_nSeatCount = c.seats;
    table.ResetTable();
    SetBankerView(c.banker);
    table.dealt.clear();
    table.openings.clear();
    table.calls.clear();
    const DWORD start = GetTickCount();
    table.DealHands();
    for (int p = 0; p < 4; ++p) {
      const bool dealt = std::find(c.order.begin(), c.order.end(), p) != c.order.end();
      EXPECT_EQ(Hand(p, 1).bUsed, dealt ? 1 : 0) << p;
      EXPECT_EQ(Hand(p, 13).bUsed, dealt ? 1 : 0) << p;
      EXPECT_EQ(Hand(p, 0).bUsed, p == c.banker ? 1 : 0) << "only the banker starts with a drawn tile";
    }
    Time(static_cast<DWORD>(c.seats) * 500 + 200);
    ASSERT_EQ(table.dealt.size(), c.order.size());
    for (size_t k = 0; k < c.order.size(); ++k) {
      EXPECT_EQ(table.dealt[k].first, c.order[k]) << k;
      const DWORD at = table.dealt[k].second - start;
      EXPECT_GE(at, k * 500) << k;
      EXPECT_LT(at, k * 500 + 100) << k;
    }
    ASSERT_EQ(table.openings.size(), 1u);
    EXPECT_GE(table.openings[0] - start, c.order.size() * 500);
    EXPECT_EQ(std::count(table.calls.begin(), table.calls.end(), "wave 29103/1"),
              static_cast<long>(c.order.size()));
    for (int p : c.order) EXPECT_NE(Hand(p, 1).nObject, 0) << "view " << p << " shown";
  }
}

// The deal of a start record on the pane: one pixel at the centre of every
// local tile carries the asset's patch of that tile's frame.
TEST_F(Hands, DealtLocalTilesShowTheirFacesOnThePane) {
  Start();
  SetBankerView(3);
  int list[32];
  std::fill(list, list + 32, -1);
  const int faces[14] = {0, 10, 20, 40, 50, 80, 100, 108, 115, 130, 136, 144, 147, 35};
  std::copy(faces, faces + 14, list);
  table.ResetTable();
  Hand(3, 0).bUsed = 1;  // the banker's drawn place
  table.SetHandTiles(3, list);
  table.DealHands();
  Time(2200);
  Frames(2);
  for (int i = 0; i < 14; ++i) {
    const TileRecord& r = Hand(3, i);
    ASSERT_EQ(r.nFace, faces[i]);
    Entity* sprite = Sprite(r);
    ASSERT_NE(sprite, nullptr) << i;
    const uint32_t pixel = PanePixel(sprite->GetX(), sprite->GetY());
    const COLORREF colour = RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    EXPECT_EQ(assets::FrameOfPatch(colour), table.GetTileFrame(faces[i]))
        << "record " << i << " face " << faces[i] << " pixel " << std::hex << pixel;
  }
}

// ---- hand upkeep ----------------------------------------------------------------------------

class Upkeep : public TableHarness {
 protected:
  void SetUp() override {
    TableHarness::SetUp();
    app.table = &table;
    Options()[34] = Options()[35] = -1;
    table.InitHandArea();
  }
  int* Options() { return app.info.GetOptionRecord(); }
  TileRecord* Local() { return table.Places().hands[3]; }
  // The local hand read left to right (record 13 down to 1, then 0).
  std::vector<int> LeftToRight(int from, int to) {
    std::vector<int> faces;
    for (int i = to; i >= from; --i) faces.push_back(Local()[i].nFace);
    return faces;
  }
  void Put(const std::vector<int>& faces, int from) {
    for (size_t k = 0; k < faces.size(); ++k) {
      Local()[from + k].nFace = faces[k];
      Local()[from + k].bUsed = 1;
    }
  }
  HandTable table;
};

// F6.18: a stable sort by key; jokers first from the left, the one met last
// leftmost; no face is lost however many share a key.
TEST_F(Upkeep, SortingTheLocalHand) {
  struct Case {
    const char* name;
    int joker, word30, word31;
    std::vector<int> faces;  // records 1.. in order
    std::vector<int> leftToRight;
  };
  const Case cases[] = {
      {"suits, honours and flowers", -1, 0, 0, {137, 108, 72, 45, 0, 9, 36, 110, 80, 1}, {9, 0, 1, 36, 45, 72, 80, 108, 110, 137}},
      {"two jokers", 130, 0, 0, {130, 5, 56, 123, 3}, {123, 130, 3, 5, 56}},
      {"jokers by face with word 30", 130, 1, 0, {130, 5, 56, 123, 3}, {3, 5, 56, 123, 130}},
      {"fourteen hidden faces", -1, 0, 0, std::vector<int>(13, FACE_HIDDEN), std::vector<int>(13, FACE_HIDDEN)},
      {"five of one key", -1, 0, 0, {200, 3, 200, 200, 1, 200, 200}, {200, 200, 200, 200, 200, 1, 3}},
  };
  table.ruleFlags |= RULE_JOKERS;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table.InitHandArea();
    Options()[34] = c.joker;
    Options()[30] = c.word30;
    Options()[31] = c.word31;
    Put(c.faces, 1);
    const int last = static_cast<int>(c.faces.size());
    table.SortHand(Local(), 1, last);
    EXPECT_EQ(LeftToRight(1, last), c.leftToRight);
  }
  // Fourteen hidden faces including the drawn place keep all fourteen.
  table.InitHandArea();
  Put(std::vector<int>(14, FACE_HIDDEN), 0);
  table.SortHand(Local(), 0, 13);
  EXPECT_EQ(LeftToRight(0, 13), std::vector<int>(14, FACE_HIDDEN));
  // Only faces move: the other fields stay with their places.
  table.InitHandArea();
  Put({5, 1}, 1);
  Local()[1].bDimmed = 1;
  table.SortHand(Local(), 1, 2);
  EXPECT_EQ(Local()[1].nFace, 5);
  EXPECT_EQ(Local()[2].nFace, 1);
  EXPECT_EQ(Local()[1].bDimmed, 1);
  table.SortHand(Local(), 3, -1);  // an empty range
  table.SortHand(Local(), -5, 40);  // clamped to the places
}

TEST_F(Upkeep, SortKeysAndTheSubstituteTile) {
  EXPECT_EQ(table.TileSortKey(0), 1);
  EXPECT_EQ(table.TileSortKey(44), 19);
  EXPECT_EQ(table.TileSortKey(115), 31);
  EXPECT_EQ(table.TileSortKey(137), 42);
  EXPECT_EQ(table.TileSortKey(145), 52);
  EXPECT_EQ(table.CompareSortKeys(1, 2), 1);
  EXPECT_EQ(table.CompareSortKeys(2, 1), -1);
  EXPECT_EQ(table.CompareSortKeys(2, 2), 0);
  // The white dragon stands in for the joker's face while word 31 is 0.
  Options()[34] = 40;
  const int white = 114;  // code 37
  ASSERT_EQ(TileCode(white, table.GetRuleFlags()), 37);
  ASSERT_TRUE(IsSubstituteTile(white, 40, -1, table.GetRuleFlags()));
  Options()[31] = 0;
  EXPECT_EQ(table.TileSortKey(white), table.TileSortKey(40));
  Options()[31] = 1;
  EXPECT_EQ(table.TileSortKey(white), 3 * 10 + 7);
}

TEST_F(Upkeep, SettingHandTilesStaysInsideTheHand) {
  // Thirty-two tiles from record 1 of view 2 end at record 31; the next
  // seat's places stay as they were.
  int list[32];
  for (int k = 0; k < 32; ++k) list[k] = k;
  table.Places().hands[3][0].nFace = 77;
  table.SetHandTiles(2, list);
  EXPECT_EQ(table.Places().hands[2][31].nFace, 30);
  EXPECT_EQ(table.Places().hands[3][0].nFace, 77);
  EXPECT_EQ(table.Places().hands[3][0].bUsed, 0);
  // With a drawn tile the list starts at record 0; -1 entries clear the
  // place they land on without moving on.
  table.InitHandArea();
  Local()[0].bUsed = 1;
  for (int i = 1; i < 6; ++i) Local()[i].bUsed = 1;
  std::fill(list, list + 32, -1);
  list[0] = 8;
  list[1] = 9;
  table.SetHandTiles(3, list);
  EXPECT_EQ(Local()[0].nFace, 8);
  EXPECT_EQ(Local()[1].nFace, 9);
  EXPECT_EQ(Local()[2].bUsed, 0) << "right after the last tile";
  EXPECT_EQ(Local()[3].bUsed, 1) << "later places are left as they were";
  // Ids the table cannot show are not written.
  table.InitHandArea();
  list[0] = 500;
  list[1] = -7;
  list[2] = 4;
  table.SetHandTiles(3, list);
  EXPECT_EQ(Local()[1].nFace, 4);
}

TEST_F(Upkeep, TakingATileOutOfTheStandingHand) {
  auto fresh = [&] {
    table.InitHandArea();
    Put({11, 12, 13, 14}, 1);
  };
  fresh();
  table.RemoveHandTile(3, 99);
  EXPECT_EQ(LeftToRight(1, 4), (std::vector<int>{14, 13, 12, 11})) << "a tile the hand lacks changes nothing";
  fresh();
  Local()[2].bRaised = 1;
  Local()[3].bDimmed = 1;
  table.RemoveHandTile(3, 12);
  EXPECT_EQ(Local()[1].nFace, 11);
  EXPECT_EQ(Local()[2].nFace, 13);
  EXPECT_EQ(Local()[2].bDimmed, 1) << "the dim mark moves with its face";
  EXPECT_EQ(Local()[2].bRaised, 0);
  EXPECT_EQ(Local()[3].nFace, 14);
  EXPECT_EQ(Local()[4].bUsed, 0);
  EXPECT_EQ(Local()[4].bStand, 0);
  // The drawn tile goes without shifting the others.
  fresh();
  Local()[0].nFace = 30;
  Local()[0].bUsed = 1;
  table.RemoveHandTile(3, 30);
  EXPECT_EQ(Local()[0].bUsed, 0);
  EXPECT_EQ(LeftToRight(1, 4), (std::vector<int>{14, 13, 12, 11}));
  EXPECT_EQ(table.FindHandTile(3, 13), 3);
  EXPECT_EQ(table.FindHandTile(3, 30), -1);
  EXPECT_EQ(table.FindHandTile(7, 13), -1);
}

TEST_F(Upkeep, LookupsAndTileLists) {
  Put({11, 12, 13}, 1);
  EXPECT_EQ(table.IsHandKnown(3), 1);
  EXPECT_EQ(table.IsHandKnown(1), 0);
  EXPECT_EQ(table.GetLastStandingIndex(3), 3);
  Local()[2].bRaised = 1;
  Local()[3].bRaised = 1;
  int selected[14];
  EXPECT_EQ(table.GetSelectedLocalFaces(selected), 2);
  EXPECT_EQ(selected[0], 12);
  EXPECT_EQ(selected[1], 13);
  EXPECT_EQ(table.HasDimmedLocalTile(), 0);
  Local()[1].bDimmed = 1;
  EXPECT_EQ(table.HasDimmedLocalTile(), 1);
  int list[32];
  EXPECT_EQ(table.GetStandingFaces(3, list), 3);
  EXPECT_EQ(list[3], -1);
  EXPECT_EQ(table.CountTileList(list), 3);
  list[5] = 12;
  table.RemoveFromTileList(list, 12);
  EXPECT_EQ(table.CountTileList(list), 2);
  table.ClearTileList(list);
  EXPECT_EQ(table.CountTileList(list), 0);
  EXPECT_EQ(table.GetLocalFacesExcept(list, 0, 12), 2);
  EXPECT_EQ(list[0], 11);
  EXPECT_EQ(list[1], 13);
  int counts[64] = {};
  EXPECT_EQ(table.CountStandingLocalHand(counts), 3);
  EXPECT_EQ(counts[TileCode(12, 0)], 1);
  struct Copies {
    int tile;
    std::vector<int> all, others;
  };
  const Copies copies[] = {{13, {4, 13, 22, 31}, {4, 22, 31}},
                           {40, {40, 49, 58, 67}, {49, 58, 67}},
                           {115, {108, 115, 122, 129}, {108, 122, 129}},
                           // No copies: a flower, the hidden face, ids outside the tiles.
                           {140, {-1, -1, -1, -1}, {-1, -1, -1}},
                           {FACE_HIDDEN, {-1, -1, -1, -1}, {-1, -1, -1}},
                           {-1, {-1, -1, -1, -1}, {-1, -1, -1}},
                           {152, {-1, -1, -1, -1}, {-1, -1, -1}}};
  for (const Copies& c : copies) {
    int all[4];
    // Callers pass three ints: a fourth is never written.
    int others[4] = {7, 7, 7, 7};
    table.GetTileCopies(c.tile, all);
    table.GetOtherCopies(c.tile, others);
    EXPECT_EQ(std::vector<int>(all, all + 4), c.all) << c.tile;
    EXPECT_EQ(std::vector<int>(others, others + 3), c.others) << c.tile;
    EXPECT_EQ(others[3], 7) << c.tile;
  }
}

// F6.02: the restore reads the enter reply's counts clamped (32 tiles, 36
// flowers, 6 melds per chair) and refuses ids the table cannot show.
TEST_F(Upkeep, RestoresFromAnImageWithOversizedCounts) {
  EnterGameReply& image = app.info.GetTableImage();
  int* data = app.info.GetTableData();
  image.nHandCounts[0] = 50;
  for (int k = 0; k < 32; ++k) image.nOwnHand[k] = k;
  Options()[14] = 0x100 | 1;
  Options()[13] = 2;  // chair 2 (view 1) is on turn with a drawn tile
  table.RestoreOwnHand();
  EXPECT_EQ(Local()[0].bUsed, 0);
  EXPECT_EQ(table.Places().hands[1][0].bUsed, 1);
  EXPECT_EQ(Local()[1].nFace, 0);
  EXPECT_EQ(Local()[31].nFace, 30) << "31 places from record 1";
  EXPECT_EQ(table.Places().discards[0][0].bUsed, 0) << "nothing past the hand";

  // Flowers: chair 1 (view 0) claims 200 with a full list and no end.
  for (int j = 0; j < 36; ++j) data[0xFC0 / 4 + 36 + j] = 136 + j % 16;
  data[0x1200 / 4 + 1] = 200;
  data[0xFC0 / 4] = 140;  // chair 0: one flower, then a bad id
  data[0xFC0 / 4 + 1] = 400;
  data[0x1200 / 4] = 5;
  table.InitFlowerArea();
  table.RestoreFlowers();
  EXPECT_EQ(table.Places().flowers[0][35].bUsed, 1);
  EXPECT_EQ(table.Places().flowers[0][35].nFace, 136 + 35 % 16);
  EXPECT_EQ(table.Places().flowers[1][0].bUsed, 0) << "chair 1's flowers are not read into view 1";
  EXPECT_EQ(table.Places().flowers[3][0].nFace, 140);
  EXPECT_EQ(table.Places().flowers[3][1].bUsed, 0) << "a bad id ends the list";

  // Melds: chair 3 (view 2) claims nine pungs; chair 0 one with a bad tile.
  for (int m = 0; m < 6; ++m) {
    int* meld = data + 0x000 / 4 + (3 * 6 + m) * 7;
    meld[0] = 4 * m, meld[1] = 4 * m + 9, meld[2] = 4 * m + 18, meld[3] = -1, meld[4] = 1;
  }
  data[0x2A0 / 4 + 3] = 9;
  int* bad = data + 0x000 / 4;
  bad[0] = 3, bad[1] = 12, bad[2] = 999;
  data[0x2A0 / 4] = 1;
  int* kong = data + 0x560 / 4 + (1 * 6) * 7;  // chair 1's exposed kong
  kong[0] = 5, kong[1] = 14, kong[2] = 23, kong[3] = 32, kong[4] = 2;
  data[0x800 / 4 + 1] = 1;
  data[0x550 / 4 + 2] = -4;  // a negative chi count
  table.RestoreMelds();
  ASSERT_EQ(table.placed.size(), 7u);
  for (int m = 0; m < 6; ++m)
    EXPECT_EQ(table.placed[m], (std::vector<int>{1, 2, 3, 1, 4 * m + 18, 4 * m, 4 * m + 9, -1})) << m;
  EXPECT_EQ(table.placed[6], (std::vector<int>{3, 0, 1, 2, 32, 5, 14, 23}));
  EXPECT_EQ(table.Places().hands[0][13].bStand, 1);
  EXPECT_EQ(table.Places().hands[0][13].bUsed, 1);
}

TEST_F(Upkeep, ALookerOnsRestoredHandIsBlank) {
  app.*AppAccess::kLookOn = 1;
  app.info.GetTableImage().nHandCounts[0] = 13;
  for (int k = 0; k < 32; ++k) app.info.GetTableImage().nOwnHand[k] = k;
  table.RestoreOwnHand();
  for (int i = 1; i <= 13; ++i) {
    EXPECT_EQ(Local()[i].nFace, FACE_HIDDEN) << i;
    EXPECT_EQ(Local()[i].bUsed, 1) << i;
  }
  EXPECT_EQ(Local()[14].bUsed, 0);
  table.RestoreMelds();
  EXPECT_EQ(Local()[0].nFace, FACE_HIDDEN);
  EXPECT_EQ(table.GetTileFrame(Local()[1].nFace), 46);
}

}  // namespace
}  // namespace table_harness
