// The result of a hand: the settlement panel's layout as a pure function, and
// on the table harness the result through the dispatch, the panel and its
// 确定, trustee mode, the drag, the ready icons and the reset's gates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/control.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/core/widgets.h"
#include "engine/core/world.h"
#include "platform/gdi/testing.h"
#include "table/settlement.h"
#include "tests/client/app/app_doubles.h"
#include "tests/table/table_doubles.h"
#include "tests/platform/gdi/text_util.h"
#include "tests/table/table_harness.h"
#include "tests/common/watchdog.h"

namespace {

// ---- the layout ----

struct Fixture {
  GameResultRecord record{};
  SeatResultRecord seats[4]{};
  settlement::People people;

  Fixture() {
    record.nPayingSeat = -1;
    record.nFirstWinner = -1;
    record.nWinningTile = -1;
    const char names[] = "平胡|大胡|七对|豪华七对|天胡|地胡|抢杠胡|杠开||||||||||||||||||||||||";
    std::memcpy(record.szFanNames, names, sizeof names);
    for (int c = 0; c < 4; ++c) people.names[c].Format("P%d", c);
  }
  // Column c's texts as "y text", in drawing order.
  std::vector<std::string> Column(int c) const {
    std::vector<std::string> out;
    for (const settlement::Text& t : settlement::Layout(record, seats, people))
      if (t.x == 27 + 130 * c) out.push_back(std::to_string(t.y) + " " + t.text.GetString());
    return out;
  }
};

using Lines = std::vector<std::string>;

TEST(SettlementLayout, ADrawnHandShowsReadyAndDrawnMarksKongsAndChangesOnly) {
  Fixture f;
  f.record.nResultFlags = 2;
  f.record.nBanker = 2;
  f.record.nReserved2[1] = 1;  // word 177: chair 1's hand was ready
  f.seats[1].nFans[0] = 2;     // not a winner: no fan line
  f.seats[1].nFanTotal = 2;
  f.seats[3].nExposedKongPoints = 3;
  f.seats[3].nAddedKongPoints = -3;
  f.seats[3].nConcealedKongPoints = 6;
  f.record.nPointChange[3] = -12;
  f.record.nMoneyChange[3] = 40;
  EXPECT_EQ(f.Column(0), (Lines{"120 P0", "135 流局", "295 0分", "315 0两"}));
  EXPECT_EQ(f.Column(1), (Lines{"120 P1", "135 听牌", "295 0分", "315 0两"}));
  EXPECT_EQ(f.Column(2), (Lines{"120 P2(庄)", "135 流局", "295 0分", "315 0两"}));
  EXPECT_EQ(f.Column(3),
            (Lines{"120 P3", "135 流局", "245 明杠 3分", "260 补杠 -3分", "275 暗杠 6分", "295 -12分", "315 40两"}));
}

TEST(SettlementLayout, ASelfDrawnWinListsFansAndTotalWithoutALiableMark) {
  Fixture f;
  f.record.nResultFlags = 0x2000000;
  f.record.nWinner[2] = 1;
  f.seats[2].nFans[1] = 4;
  f.seats[2].nFans[7] = -2;
  f.seats[2].nFanTotal = 24;
  EXPECT_EQ(f.Column(2), (Lines{"120 P2", "135 自摸", "150 大胡 4分", "165 杠开 ×2", "180 总计 24分", "295 0分",
                                "315 0两"}));
  for (int c : {0, 1, 3}) EXPECT_EQ(f.Column(c).size(), 3u) << "no mark for chair " << c;
}

TEST(SettlementLayout, ADiscardWinMarksTheDiscarderAndTheLiableUser) {
  struct Case {
    int liable;
    Lines column0, column1, column3;
  };
  const Case cases[] = {
      {-1, {"120 P0", "135 胡", "150 抢杠胡 ×3", "295 0分", "315 0两"}, {"120 P1", "295 0分", "315 0两"},
       {"120 P3", "135 承包", "295 0分", "315 0两"}},
      // Word 174's user sits at chair 1; a liable winner's mark gives way too.
      {1, {"120 P0", "135 胡", "150 抢杠胡 ×3", "295 0分", "315 0两"}, {"120 P1", "135 承包", "295 0分", "315 0两"},
       {"120 P3", "135 承包", "295 0分", "315 0两"}},
      {0, {"120 P0", "135 承包", "150 抢杠胡 ×3", "295 0分", "315 0两"}, {"120 P1", "295 0分", "315 0两"},
       {"120 P3", "135 承包", "295 0分", "315 0两"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.liable);
    Fixture f;
    f.record.nResultFlags = 0x1000000;
    f.record.nBanker = 2;
    f.record.nWinner[0] = 1;
    f.record.nPayingSeat = 3;
    f.seats[0].nFans[6] = -3;  // a factor alone: the total stays 0 and is not drawn
    f.people.liableChair = c.liable;
    EXPECT_EQ(f.Column(0), c.column0);
    EXPECT_EQ(f.Column(1), c.column1);
    EXPECT_EQ(f.Column(3), c.column3);
  }
}

// Four columns whatever the seat count; the own column coloured unless looking on.
TEST(SettlementLayout, FourColumnsAndTheOwnColour) {
  Fixture f;
  f.record.nSeatCount = 3;
  f.people.ownColumn = 1;
  const auto texts = settlement::Layout(f.record, f.seats, f.people);
  ASSERT_EQ(texts.size(), 12u);
  for (size_t i = 0; i < texts.size(); ++i) {
    const int column = static_cast<int>(i / 3);
    EXPECT_EQ(texts[i].x, 27 + 130 * column);
    EXPECT_EQ(texts[i].colour, column == 1 ? 0xFF8000u : 0xFFFFFFu) << i;
  }
  f.people.ownColumn = -1;
  for (const settlement::Text& t : settlement::Layout(f.record, f.seats, f.people)) EXPECT_EQ(t.colour, 0xFFFFFFu);
}

// The server's text may fill all 256 bytes with more than 32 names and no NUL.
TEST(SettlementLayout, FanNamesStayInsideTheRecord) {
  GameResultRecord r{};
  std::string names;
  for (int i = 0; i < 40; ++i) names += "F" + std::to_string(i) + "|";
  names.resize(sizeof r.szFanNames + 8, 'x');
  std::memcpy(r.szFanNames, names.data(), sizeof r.szFanNames);
  EXPECT_STREQ(settlement::FanName(r, 0), "F0");
  EXPECT_STREQ(settlement::FanName(r, 31), "F31");
  EXPECT_STREQ(settlement::FanName(r, 32), "");
  EXPECT_STREQ(settlement::FanName(r, -1), "");
  // Few names filling the field: the last one ends with the field, not with
  // the words after it.
  std::memset(r.szFanNames, 'x', sizeof r.szFanNames);
  std::memcpy(r.szFanNames, "A|B|", 4);
  r.nWord404 = 0x41414141;
  EXPECT_EQ(std::string(settlement::FanName(r, 2)), std::string(sizeof r.szFanNames - 4, 'x'));
  // A short text: the missing names are empty.
  std::memset(r.szFanNames, 0, sizeof r.szFanNames);
  std::memcpy(r.szFanNames, "平胡|大胡", sizeof "平胡|大胡");
  EXPECT_STREQ(settlement::FanName(r, 1), "大胡");
  EXPECT_STREQ(settlement::FanName(r, 2), "");
  GameResultRecord winner{};
  std::memcpy(winner.szFanNames, names.data(), sizeof winner.szFanNames);
  winner.nWinner[0] = 1;
  winner.nPayingSeat = -1;
  SeatResultRecord seats[4]{};
  seats[0].nFans[31] = 5;
  seats[0].nFans[30] = -2147483647 - 1;  // its absolute value still prints
  settlement::People people;
  const auto texts = settlement::Layout(winner, seats, people);
  EXPECT_STREQ(texts[2].text, "F30 ×2147483648");
  EXPECT_STREQ(texts[3].text, "F31 5分");
}

// ---- on the table harness ----

std::string Listed(const int* list) {
  std::string s;
  for (int i = 0; i < 32 && list[i] != -1; ++i) s += (s.empty() ? "" : ",") + std::to_string(list[i]);
  return s;
}

class ResultTable : public table_test::RecordingTable {
 public:
  int drawnSeat = -1;
  void ShowWinEffect(int s) override { Rec("ShowWinEffect", s); }
  void RemoveFromTileList(int* list, int tile) override {
    Rec("RemoveFromTileList", tile);
    for (int i = 0; i < 32; ++i)
      if (list[i] == tile) {
        for (int j = i; j < 31; ++j) list[j] = list[j + 1];
        list[31] = -1;
        break;
      }
  }
  void LayDownHand(int s, const int* list) override { Rec("LayDownHand " + std::to_string(s) + " " + Listed(list)); }
  void LayDownHandWithDrawn(int s, const int* list) override {
    Rec("LayDownHandWithDrawn " + std::to_string(s) + " " + Listed(list));
  }
  void LayWinningTile(int s, int tile) override { Rec("LayWinningTile " + std::to_string(s) + " " + std::to_string(tile)); }
  int HasDrawnTile(int s) override { return s == drawnSeat; }
  void PlayNamedSound(int s, const char* name) override { Rec("PlayNamedSound " + std::to_string(s) + " " + name); }
  void HideOperateBar(int v) override { Rec("HideOperateBar", v); }
  void ClearSelectionMarks() override { Rec("ClearSelectionMarks"); }
  void ShowBars(int v) override { Rec("ShowBars", v); }
  INT OnOtherControl(UINT id, UINT_PTR p, UINT t) override { return MahjongVariantTable::OnOtherControl(id, p, t); }
  void SetHandRunningFlag(int v) { m_bHandRunning = v; }

  // Everything from the first call that starts with `prefix`.
  std::vector<std::string> From(const std::string& prefix) const {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(prefix, 0) == 0) return std::vector<std::string>(calls.begin() + i, calls.end());
    return {};
  }
  bool Has(const std::string& call) const {
    for (const std::string& c : calls)
      if (c == call) return true;
    return false;
  }

 protected:
  // The panel's, the button's and the icons' pictures are real; the rest are ids only.
  UINT LoadTablePicture(const char* file, const char* name, COLORREF key) override {
    const UINT fake = RecordingTable::LoadTablePicture(file, name, key);
    for (const char* real : {"准备图标", "确定", "结算"})
      if (std::strcmp(name, real) == 0) return MahjongVariantTable::LoadTablePicture(file, name, key);
    return fake;
  }
};

const char kIdleEnter[] =
    "expect GAME_CHECK_VERSION len=0\n"
    "reply MJ_RESULT_OK record=version\n"
    "expect GAME_ENTER len=208 reply=1\n"
    "reply GAME_ENTER_OK record=enter state=0\n";

class SettlementPanel : public table_harness::TableHarness {
 protected:
  void TearDown() override {
    app.m_pMainWnd = nullptr;
    TableHarness::TearDown();
  }
  // The table started in its pane, then the server's notifications: `before`
  // (`extra` messages) and the result with the body tokens `result`; the
  // trustee mark shown first when `trusteeMark`.
  ::testing::AssertionResult Start(const std::string& before, const std::string& result, int extra = 0,
                                   bool trusteeMark = false) {
    if (auto assets = HaveAssets(); !assets) return assets;
    UseAssets();
    WriteIni(table_harness::kClassicSkin);
    auto started = StartTable(&table);
    if (!started) return started;
    auto served = Serve(std::string(kIdleEnter) + before + "send GAME_RESULT record=result " + result + "\nwait 50\n");
    if (!served) return served;
    if (trusteeMark) ShowTrusteeMark(true);
    return PumpUntil(1 + extra) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << ServerDump();
  }
  void ShowTrusteeMark(bool shown) { table.ShowEntity(table.GetTrusteeMark(), shown ? TRUE : FALSE); }
  // The centre's information panel and the clock's face, as a hand shows them.
  void ShowCentre() {
    table.ShowEntity(table.GetEntity(table.GetInfoPanelId()), TRUE);
    table.ShowEntity(table.GetClockRoot(), TRUE);
  }
  bool CentreShown() {
    return table.GetEntity(table.GetInfoPanelId())->IsVisible() || table.GetClockRoot()->IsVisible();
  }
  Entity* ButtonEntity() {
    Control* button = table.GetSettlementButton();
    return button ? button->entity : nullptr;
  }

  ResultTable table;
  client_test::TestMainFrame frame;
};

// Local chair 0: chair 1 sits left (0), chair 2 on top (1), chair 3 right (2).
// Chair 2 wins on chair 1's discard; its row holds the winning tile 40.
const char kDiscardWin[] =
    "flags=0x3000000 winner=0,0,1,0 paying=1 firstwinner=2 tile=40 winners=1 i276=10,11,12,40 i502=2 i534=2";

TEST_F(SettlementPanel, AResultLaysHandsOpenMarksTheWinnerAndCentresThePanel) {
  ASSERT_TRUE(HaveAssets());
  table.drawnSeat = 2;
  std::strcpy(app.Seated()[0].szUserName, "东风");
  std::strcpy(app.Seated()[1].szUserName, "南风");
  ASSERT_TRUE(Start("", kDiscardWin));
  EXPECT_EQ(table.From("HideOperateBar"),
            (std::vector<std::string>{"HideOperateBar 0", "ClearSelectionMarks", "LayDownHand 3 ", "LayoutSeat 3",
                                      "LayDownHand 0 ", "LayoutSeat 0", "ShowWinEffect 1", "RemoveFromTileList 40",
                                      "LayDownHand 1 10,11,12", "LayWinningTile 1 40", "LayoutSeat 1",
                                      "LayDownHandWithDrawn 2 ", "LayoutSeat 2", "PlayNamedSound 1 hu1"}));
  EXPECT_FALSE(table.Has("Wave 29106/0")) << "a hand with a winner plays no result sound";
  EXPECT_EQ(table.IsHandRunning(), 0);
  Entity* panel = table.GetSettlementPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_EQ(panel->GetX(), table.GetWorldWidth() / 2);
  EXPECT_EQ(panel->GetY(), table.GetWorldHeight() / 2);
  ASSERT_NE(ButtonEntity(), nullptr);
  EXPECT_TRUE(ButtonEntity()->IsVisible());
  EXPECT_EQ(ButtonEntity()->GetY(), table.GetWorldHeight() / 2 + 167);
  // The own name in the own colour on the canvas; the next column's is not.
  auto ownInk = [&](int left) {
    int n = 0;
    for (int y = 120; y < 134; ++y)
      for (int x = left; x < left + 60; ++x) n += CanvasEntity(*panel).GetPixel(x, y) == ColorToPixel(0xFF8000, 0xFF00FF);
    return n;
  };
  EXPECT_GT(ownInk(27), 10);
  EXPECT_EQ(ownInk(157), 0);
  // On the pane: the panel's picture covers its centre, the table cloth
  // shows just outside its left edge.
  const uint32_t before = PanePixel(panel->GetGeometry().screenX, panel->GetGeometry().screenY);
  Frames(2);
  const EntityGeometry g = panel->GetGeometry();
  EXPECT_NE(PanePixel(g.screenX, g.screenY - 60), before);
  EXPECT_NE(PanePixel(g.screenX - 200, g.screenY - 60), PanePixel(g.screenX - 300, g.screenY - 60));
}

// F5.44: names whose tags move the line's start past the panel while the
// rows do not move down. The panel is drawn and shown; each name keeps the
// lines drawn before the one that the restart cannot fill.
TEST_F(SettlementPanel, NamesThatMoveTheLineStartEndThePanel) {
  ASSERT_TRUE(HaveAssets());
  testwatch::HangGuard guard("SettlementPanel.NamesThatMoveTheLineStartEndThePanel");
  gditest::BoxGlyphs boxes;  // every glyph its whole cell
  // The own column: a, then lines of height 0 (32 bytes, the whole field).
  std::memcpy(app.Seated()[0].szUserName, "a<size=0;break>a<leftmargin=999>", 32);
  // The seat label's name: no line of it can be drawn.
  std::strcpy(app.Seated()[1].szUserName, "<rowspace=-99>a<leftmargin=999>");
  ASSERT_TRUE(Start("", "flags=2 banker=3"));
  Entity* panel = table.GetSettlementPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->IsVisible());
  // The name rows (y 118-134) of columns 0 and 1.
  auto nameRow = [&](int column) {
    std::vector<DWORD> px;
    for (int y = 118; y < 135; ++y)
      for (int x = 27 + 130 * column; x < 157 + 130 * column; ++x) px.push_back(CanvasEntity(*panel).GetPixel(x, y));
    return px;
  };
  // Orange: a's cell (6 x 12 at 27, 120) and nothing else.
  const std::vector<DWORD> own = nameRow(0);
  const DWORD orange = ColorToPixel(0xFF8000, 0xFF00FF);
  RECT lit;
  EXPECT_EQ(CanvasInk(panel, RECT{27, 118, 157, 135}, [&](DWORD p) { return p == orange; }, &lit), 72);
  EXPECT_EQ(lit.left, 27);
  EXPECT_EQ(lit.right, 32);
  EXPECT_EQ(lit.top, 120);
  EXPECT_EQ(lit.bottom, 131);
  // Column 1 shows the panel's picture only, as with no name at all.
  const std::vector<DWORD> trap = nameRow(1);
  std::memset(app.Seated()[1].szUserName, 0, sizeof app.Seated()[1].szUserName);
  table.DrawSettlement(*reinterpret_cast<const GameResultRecord*>(app.info.GetResultRecord()));
  EXPECT_TRUE(nameRow(1) == trap);
  EXPECT_TRUE(nameRow(0) == own);
  // The pane as the player sees it, in the real faces.
  platform::testing::UseBoxGlyphs(false);
  std::strcpy(app.Seated()[1].szUserName, "<rowspace=-99>a<leftmargin=999>");
  table.DrawSettlement(*reinterpret_cast<const GameResultRecord*>(app.info.GetResultRecord()));
  Frames(2);
  EXPECT_TRUE(SaveShot("settlement_hostile_names"));
}

// The panel's picture draws rules of its own across the columns; none may run
// through a row of 12-pixel text: the names (120), the marks (135), the fan
// lines (from 150, 15 apart), the kongs (245, 260, 275) and the changes (295, 315).
TEST_F(SettlementPanel, ThePicturesRulesKeepOutOfTheTextRows) {
  if (!HaveAssets()) GTEST_SKIP() << "the asset tree was not built";
  ASSERT_TRUE(Start("", "flags=2"));
  Entity* panel = table.GetSettlementPanel();
  ASSERT_NE(panel, nullptr);
  CanvasEntity canvas(*panel);
  // The picture's body colour: the commonest pixel of a row free of text and rules.
  std::map<DWORD, int> counts;
  for (int x = 20; x < 546; ++x) ++counts[canvas.GetPixel(x, 100)];
  const DWORD body = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                       return a.second < b.second;
                     })->first;
  // A rule: a row that one colour other than the body's spans nearly across.
  std::vector<int> rules;
  for (int y = 0; y < panel->GetHeight(); ++y) {
    std::map<DWORD, int> row;
    for (int x = 20; x < 546; ++x) ++row[canvas.GetPixel(x, y)];
    for (const auto& [pixel, n] : row)
      if (pixel != body && n > 480) rules.push_back(y);
  }
  ASSERT_GE(rules.size(), 2u) << "the picture has rules to keep apart";
  std::vector<int> rows = {120, 135, 245, 260, 275, 295, 315};
  for (int y = 150; y < 245; y += 15) rows.push_back(y);
  for (int rule : rules)
    for (int row : rows) EXPECT_FALSE(rule >= row && rule < row + 12) << "a rule at y " << rule << " crosses the row at " << row;
}

TEST_F(SettlementPanel, ADrawnHandPlaysTheResultSound) {
  ASSERT_TRUE(HaveAssets());
  ASSERT_TRUE(Start("", "flags=2"));
  EXPECT_TRUE(table.Has("Wave 29106/0"));
  EXPECT_FALSE(table.Has("ShowWinEffect 1"));
  for (const std::string& c : table.calls) EXPECT_EQ(c.rfind("PlayNamedSound", 0), std::string::npos) << c;
  EXPECT_TRUE(table.GetSettlementPanel()->IsVisible());
}

TEST_F(SettlementPanel, ConfirmHidesThePanelAndResets) {
  ASSERT_TRUE(HaveAssets());
  ASSERT_TRUE(Start("", kDiscardWin));
  app.m_pMainWnd = &frame;
  ShowCentre();
  table.calls.clear();
  table.PostMessage(210062, 0, 0, 0);
  Frames(1);
  EXPECT_FALSE(table.GetSettlementPanel()->IsVisible());
  EXPECT_FALSE(ButtonEntity()->IsVisible());
  EXPECT_FALSE(CentreShown()) << "the last hand's stake and clock go with the panel";
  EXPECT_TRUE(table.Has("ResetTable"));
  EXPECT_TRUE(table.Has("ShowStartButton"));
  EXPECT_FALSE(table.Has("OnCmdStart"));
}

// The button itself: hover and press play the table's sounds, leaving plays
// nothing (its leave sound is a boolean), its picture shows the state, and a
// click reaches the same message.
TEST_F(SettlementPanel, TheButtonSoundsItsStatesAndItsClickConfirms) {
  ASSERT_TRUE(HaveAssets());
  ASSERT_TRUE(Start("", kDiscardWin));
  app.m_pMainWnd = &frame;
  Control* button = table.GetSettlementButton();
  ASSERT_NE(button, nullptr);
  ASSERT_NE(dynamic_cast<Button*>(button->owner), nullptr);
  EXPECT_EQ(ButtonEntity()->GetZ(), 11);
  EXPECT_EQ(table.GetSettlementPanel()->GetZ(), 10);
  struct Step {
    UINT event;
    const char* sound;  // the resource played, null for none
    int frame;
  };
  for (const Step& step : {Step{IE_ENTER, "resource:29011", 1}, Step{IE_LEAVE, nullptr, 0},
                           Step{IE_LDOWN, "resource:29010", 2}, Step{IE_LUP, nullptr, 1}}) {
    platform::sound::testing::Reset();
    table.GetSceneWorld().PostMessageTo(button->id, step.event, 0, 0);
    Frames(1);
    const std::vector<platform::sound::testing::EffectRecord> sounds = Sounds();
    if (step.sound) {
      ASSERT_EQ(sounds.size(), 1u) << step.event;
      EXPECT_EQ(sounds[0].source, step.sound);
    } else {
      EXPECT_TRUE(sounds.empty()) << step.event << " played " << sounds[0].source;
    }
    EXPECT_EQ(PictureEntity(*ButtonEntity()).GetFrame(), step.frame) << step.event;
  }
  table.calls.clear();
  table.GetSceneWorld().PostMessageTo(button->id, IE_CLICK, 0, 0);
  Frames(2);
  EXPECT_FALSE(table.GetSettlementPanel()->IsVisible());
  EXPECT_FALSE(ButtonEntity()->IsVisible());
  EXPECT_TRUE(table.Has("ResetTable"));
  EXPECT_TRUE(table.Has("ShowStartButton"));
}

TEST_F(SettlementPanel, TrusteeModeSkipsThePanelAndStartsAgain) {
  ASSERT_TRUE(HaveAssets());
  table.SetTrustee(3);
  app.m_pMainWnd = &frame;
  ASSERT_TRUE(Start("", kDiscardWin, 0, true));
  EXPECT_FALSE(table.GetSettlementPanel()->IsVisible());
  std::vector<std::string> top;
  for (const std::string& call : table.From("PlayNamedSound"))
    if (call.rfind("PlayNamedSound", 0) == 0 || call == "ResetTable" || call == "ShowBars 0" ||
        call == "ShowStartButton" || call == "OnCmdStart")
      top.push_back(call);
  EXPECT_EQ(top, (std::vector<std::string>{"PlayNamedSound 1 hu1", "ResetTable", "ShowBars 0", "ShowStartButton",
                                           "OnCmdStart"}));
}

// One or two expiries count towards trustee play, but until the third shows
// the mark the player still plays himself: he sees the panel.
TEST_F(SettlementPanel, ExpiriesShortOfTrusteePlayStillShowThePanel) {
  ASSERT_TRUE(HaveAssets());
  table.SetTrustee(1);
  app.m_pMainWnd = &frame;
  ASSERT_TRUE(Start("", kDiscardWin));
  for (int expiries : {1, 2}) {
    SCOPED_TRACE(expiries);
    if (expiries == 2) {
      table.SetTrustee(2);
      table.ShowEntity(table.GetSettlementPanel(), FALSE);
      table.calls.clear();
      table.OnGameResult(app.info.GetResultRecord(), sizeof(GameResultRecord));
    }
    EXPECT_TRUE(table.GetSettlementPanel()->IsVisible());
    EXPECT_TRUE(ButtonEntity()->IsVisible());
    const std::vector<std::string> result = table.From("HideOperateBar");
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(std::count(result.begin(), result.end(), "ResetTable"), 0);
    EXPECT_FALSE(table.Has("OnCmdStart"));
  }
}

TEST_F(SettlementPanel, TheDragMovesPanelAndButtonUnlessAnActionRuns) {
  ASSERT_TRUE(HaveAssets());
  ASSERT_TRUE(Start("", kDiscardWin));
  Entity* panel = table.GetSettlementPanel();
  const int x = panel->GetX(), y = panel->GetY(), by = ButtonEntity()->GetY();
  InputState drag{};
  drag.dx = 15;
  drag.dy = -7;
  EXPECT_EQ(table.OnOtherControl(210063, reinterpret_cast<UINT_PTR>(&drag), 0), 1);
  EXPECT_EQ(panel->GetX(), x + 15);
  EXPECT_EQ(panel->GetY(), y - 7);
  EXPECT_EQ(ButtonEntity()->GetY(), by - 7);
  // A move action on the panel: the drag does nothing.
  table.MoveToSpeed(panel, 0, x + 300, y, 1, 100000, 0, 0, 0);
  ASSERT_TRUE(table.GetSceneWorld().HasActionOnEntity(panel->GetId()));
  const int ax = panel->GetX();
  table.OnOtherControl(210063, reinterpret_cast<UINT_PTR>(&drag), 0);
  EXPECT_EQ(panel->GetX(), ax);
  EXPECT_EQ(ButtonEntity()->GetY(), by - 7);
  // Nor a hidden panel, nor a message without its input state.
  table.OnOtherControl(210062, 0, 0);
  EXPECT_EQ(table.OnOtherControl(210063, 0, 0), 1);
  EXPECT_EQ(table.OnOtherControl(210099, 0, 0), 1);
}

TEST_F(SettlementPanel, ReadyIconsIgnoreChairsOutsideTheSeats) {
  ASSERT_TRUE(HaveAssets());
  // Chair 2's notification arrives through the dispatch before the result.
  ASSERT_TRUE(Start("send GAME_START i3=2\n", "flags=2", 1));
  for (int chair = 0; chair < 4; ++chair) {
    ASSERT_NE(table.GetReadyIcon(chair), nullptr);
    EXPECT_EQ(table.GetReadyIcon(chair)->IsVisible(), chair == 2) << chair;
    EXPECT_EQ(table.GetReadyIcon(chair)->GetWidth(), 76);
    EXPECT_EQ(table.GetReadyIcon(chair)->GetHeight(), 32);
  }
  for (int chair : {-1, 4, 99}) table.ShowReadyIcon(chair);
  for (int chair = 0; chair < 4; ++chair) EXPECT_EQ(table.GetReadyIcon(chair)->IsVisible(), chair == 2) << chair;
  table.HideReadyIcons();
  for (int chair = 0; chair < 4; ++chair) EXPECT_FALSE(table.GetReadyIcon(chair)->IsVisible());
}

// The reset waits for the main window, a stopped pane clock and the end of
// the hand; a looker-on gets no bars and no start button; only the trustee
// mark, not the expiry count, presses start again.
TEST_F(SettlementPanel, TheResetsGates) {
  ASSERT_TRUE(HaveAssets());
  ASSERT_TRUE(Start("", "flags=2"));
  struct Case {
    bool main;
    UINT clock;
    int running;
    bool lookOn;
    int trustee;
    bool mark;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> reset = {"ResetTable", "RedrawTable 100"};
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> all = reset;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const Case cases[] = {
      {false, 0, 0, false, 0, false, {}},
      {true, 10001, 0, false, 0, false, {}},
      {true, 0, 1, false, 0, false, {}},
      {true, 0, 0, false, 0, false, with({"ShowBars 0", "ShowStartButton"})},
      {true, 0, 0, true, 0, false, reset},
      {true, 0, 0, false, 3, true, with({"ShowBars 0", "ShowStartButton", "OnCmdStart"})},
      {true, 0, 0, false, 2, false, with({"ShowBars 0", "ShowStartButton"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.main << " " << c.clock << " " << c.running << " " << c.lookOn << " "
                                    << c.trustee);
    Identity(0, c.lookOn);
    app.info.SetState(1);
    app.m_pMainWnd = c.main ? &frame : nullptr;
    frame.clockId = c.clock;
    table.SetHandRunningFlag(c.running);
    table.SetTrustee(c.trustee);
    ShowTrusteeMark(c.mark);
    ShowCentre();
    table.calls.clear();
    table.ResetForNextHand();
    std::vector<std::string> top;
    for (const std::string& call : table.calls)
      if (call == "ResetTable" || call == "RedrawTable 100" || call == "ShowBars 0" || call == "ShowStartButton" ||
          call == "OnCmdStart")
        top.push_back(call);
    EXPECT_EQ(top, c.calls);
    EXPECT_EQ(app.info.GetState(), c.calls.empty() ? 1 : 0);
    EXPECT_EQ(CentreShown(), c.calls.empty()) << "the information panel and the clock's face";
  }
}

}  // namespace
