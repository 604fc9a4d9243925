// Doubles for the table game's unit tests: an application whose identity and
// player state a test sets, and a variant table that records the steps other
// pieces of the table fill in, and the pictures it would load.
#pragma once

#include <string>
#include <vector>

#include "client/seats/game_info.h"
#include "table/mahjong_variant_table.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"

namespace table_test {

// Lets a test drive the real table code and read back, as strings in call order, which steps it
// took. The fixture joins the parts: its SetUp points the application at the game information, the
// players and the table, after which a test sets state through the plain setters and calls the
// table. Some of the table's overrides only log and replace the real step; others log and then run
// it. Picture loads go to a list of their own, and both lists keep growing for as long as the
// table lives.
class TableApp : public client_test::TestApp {
 public:
  void SetChair(int chair) { m_nChairNo = chair; }
  void SetLookOn(BOOL on) { m_bLookOn = on; }
  void SetSmallScreen(BOOL small) { m_bSmallScreen = small; }
};

struct LoadedPicture {
  // Strings of their own, so an entry stays readable after the caller's character buffers are
  // gone.
  std::string file, name;
  COLORREF key;
  std::string folder;  // the skin folder it was loaded from
};

class RecordingTable : public MahjongVariantTable {
 public:
  // Nothing here empties this list, so a test interested in a single step has to clear it first.
  std::vector<std::string> calls;
  std::vector<LoadedPicture> pictures;

  void Rec(const std::string& call) { calls.push_back(call); }
  // Name and number are joined by one space: LayoutSeat(2) is logged as "LayoutSeat 2".
  void Rec(const std::string& call, long long value) { calls.push_back(call + " " + std::to_string(value)); }
  // This and the next three setters write the field directly, so no command handler runs and
  // nothing is logged.
  void SetTrustee(int state) { m_nTrustee = state; }
  void SetRobot(int on) { m_bRobot = on; }
  void SetMusic(int on) { m_bMusic = on; }
  void SetSkinIndex(int index) { m_nSkinIndex = index; }

  // Steps of other pieces.
  void InitWall() override { Rec("InitWall"); }
  void SetWallInUse(int v) override { Rec("SetWallInUse", v); }
  void RebuildWall() override { Rec("RebuildWall"); }
  void DrawWall() override { Rec("DrawWall"); }
  void InitHandArea() override { Rec("InitHandArea"); }
  void LayoutSeat(int s) override { Rec("LayoutSeat", s); }
  // Nothing is sorted. The hand counts as local only if the pointer is the very start of hands[3],
  // so sorting places 1 to 13 there gives "SortHand local 1..13".
  void SortHand(TileRecord* first, int from, int to) override {
    Rec("SortHand " + std::string(first == Places().hands[3] ? "local " : "other ") + std::to_string(from) + ".." +
        std::to_string(to));
  }
  void RestoreMelds() override { Rec("RestoreMelds"); }
  void RestoreOwnHand() override { Rec("RestoreOwnHand"); }
  void InitFlowerArea() override { Rec("InitFlowerArea"); }
  void RestoreFlowers() override { Rec("RestoreFlowers"); }
  void DrawFlowers(int s) override { Rec("DrawFlowers", s); }
  void DrawDiscards(int s) override { Rec("DrawDiscards", s); }
  void DrawShownTile(int s) override { Rec("DrawShownTile", s); }
  void DrawInfoPanel() override { Rec("DrawInfoPanel"); }
  void DrawInfoText(int s) override { Rec("DrawInfoText", s); }
  void InitTurnClock() override { Rec("InitTurnClock"); }
  void StartTurnClock() override { Rec("StartTurnClock"); }
  void DrawTurnClock() override { Rec("DrawTurnClock"); }
  void KillTurnTimers() override { Rec("KillTurnTimers"); }
  void PrepareTurnControls() override { Rec("PrepareTurnControls"); }
  void LayoutBars() override { Rec("LayoutBars"); }
  void ClearHandMarks() override { Rec("ClearHandMarks"); }
  // The entry is written before the base runs, here and in the overrides below that call it, so
  // steps the base reaches through virtual calls are listed after their caller.
  void HideAllTileEntities() override {
    Rec("HideAllTileEntities");
    MahjongVariantTable::HideAllTileEntities();
  }
  void InitDiscardArea() override {
    Rec("InitDiscardArea");
    MahjongVariantTable::InitDiscardArea();
  }
  void InitShownArea() override {
    Rec("InitShownArea");
    MahjongVariantTable::InitShownArea();
  }
  void RestoreDiscards() override {
    Rec("RestoreDiscards");
    MahjongVariantTable::RestoreDiscards();
  }
  void RestoreShownTile() override {
    Rec("RestoreShownTile");
    MahjongVariantTable::RestoreShownTile();
  }
  void ResetTable() override {
    Rec("ResetTable");
    MahjongVariantTable::ResetTable();
  }
  void RestoreTable() override {
    Rec("RestoreTable");
    MahjongVariantTable::RestoreTable();
  }
  void RedrawTable(int kind) override {
    Rec("RedrawTable", kind);
    MahjongVariantTable::RedrawTable(kind);
  }

  // Commands and message handlers.
  void OnCmdStart() override { Rec("OnCmdStart"); }
  void OnCmdKanPai() override { Rec("OnCmdKanPai"); }
  void OnCmdChi() override { Rec("OnCmdChi"); }
  void OnCmdPeng() override { Rec("OnCmdPeng"); }
  void OnCmdKong() override { Rec("OnCmdKong"); }
  void OnCmdHu() override { Rec("OnCmdHu"); }
  void OnCmdPass() override { Rec("OnCmdPass"); }
  void OnCmdMusic() override { Rec("OnCmdMusic"); }
  void OnCmdSkin() override { Rec("OnCmdSkin"); }
  void OnCmdSort() override { Rec("OnCmdSort"); }
  void OnCmdTrustee() override { Rec("OnCmdTrustee"); }
  void OnCmdScreenshot() override { Rec("OnCmdScreenshot"); }
  void OnDiceDone() override { Rec("OnDiceDone"); }
  // The parameter is logged as a bare number and not followed as a pointer, so a test may pass any
  // value.
  void ShowSeatHand(UINT_PTR p) override { Rec("ShowSeatHand", static_cast<long long>(p)); }
  void ShowOpeningFlowers() override { Rec("ShowOpeningFlowers"); }
  void OnOpeningFlowers(UINT_PTR p) override { Rec("OnOpeningFlowers", static_cast<long long>(p)); }
  void OnOpeningDone() override { Rec("OnOpeningDone"); }
  // Only the id is kept. The fixed answer 1 lets a test see that the handler's result is passed
  // on.
  INT OnChoiceControl(UINT id, UINT_PTR, UINT) override {
    Rec("OnChoiceControl", id);
    return 1;
  }
  INT OnTileControl(UINT id, UINT_PTR) override {
    Rec("OnTileControl", id);
    return 1;
  }
  INT OnOtherControl(UINT id, UINT_PTR, UINT) override {
    Rec("OnOtherControl", id);
    return 1;
  }
  // Both numbers share one entry: id 29100 with flags 17 becomes "Wave 29100/17".
  void PlayWaveResource(UINT id, UINT flags) override { Rec("Wave " + std::to_string(id) + "/" + std::to_string(flags)); }

 protected:
  // The returned id is the picture's position counted from 1, so id n belongs to pictures[n - 1]
  // and 0 is never returned. The folder is read at each load, so entries from before and after a
  // skin change can be told apart.
  UINT LoadTablePicture(const char* file, const char* name, COLORREF key) override {
    pictures.push_back(LoadedPicture{file, name, key, GetSkinFolder()});
    return static_cast<UINT>(pictures.size());
  }
  void ShowStartButton() override { Rec("ShowStartButton"); }
  void ShowKanPaiButton() override { Rec("ShowKanPaiButton"); }
};

// A program folder of its own, the application, its game information and
// seat object, and a table of the test's kind with a local chair.
template <class Table>
class TableFixtureOf : public client_test::AppFixture {
 protected:
  // A fixture that overrides this must call it before using the table through the application.
  void SetUp() override {
    AppFixture::SetUp();
    app.info = &info;
    app.players = &players;
    app.game = &table;
    app.SetChair(0);
  }
  // The game's ini file beside the program.
  void WriteIni(const std::string& text) { Write("bin/Kelo.ini", text); }

  // Constructed before the members it points to; it holds only their addresses, while the fixture
  // owns them.
  TableApp app;
  CMJAppGameInfo info;
  client_test::RecordingTablePlayers players;
  Table table;
};
using TableFixture = TableFixtureOf<RecordingTable>;

}  // namespace table_test
