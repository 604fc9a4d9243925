// A table for the claim and meld tests: the hand upkeep it reads is written
// out here as the table keeps it, the buttons and display steps are recorded.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "rules/tiles.h"
#include "tests/table/table_doubles.h"

namespace claims_test {

// Tile id of a suited face's copy (0-3), -1 for none.
inline int Id(int suit, int rank, int copy = 0) {
  const int code = MakeTileCode(suit, rank);
  for (int id = 0; id <= kMaxTileId; ++id)
    if (TileCode(id, 0) == code && copy-- == 0) return id;
  return -1;
}

class ClaimTable : public table_test::RecordingTable {
 public:
  DWORD ruleFlags = 0;
  std::set<int> jokers;
  int handKnown[4] = {0, 0, 0, 1};
  int handRecords = 18;

  DWORD GetRuleFlags() override { return ruleFlags; }
  int GetHandRecordCount() override { return handRecords; }
  int IsJoker(int tile) override { return jokers.count(tile) ? 1 : 0; }
  void ShowOperateButton(int button, int show) override {
    Rec("Button " + std::to_string(button) + "=" + std::to_string(show));
  }
  int IsHandKnown(int seat) override { return seat >= 0 && seat < 4 ? handKnown[seat] : 0; }
  int GetStandingFaces(int seat, int* out) override {
    std::fill(out, out + 32, -1);
    int n = 0;
    for (int i = 0; i < GetHandSize(); ++i) {
      const TileRecord& r = Places().hands[seat][i];
      if (r.bUsed && r.bStand) out[n++] = r.nFace;
    }
    return n;
  }
  int TileSortKey(int tile) override { return TileCode(tile, 0); }
  // Takes the last standing record holding the tile out, closing the run.
  void RemoveHandTile(int seat, int tile) override {
    TileRecord* h = Places().hands[seat];
    int at = -1;
    for (int i = 0; i < GetHandSize(); ++i)
      if (h[i].bUsed && h[i].bStand && h[i].nFace == tile) at = i;
    if (at < 0) return;
    const int last = GetLastStandingIndex(seat);
    for (int i = at; i < last; ++i) h[i].nFace = h[i + 1].nFace;
    h[last].bUsed = h[last].bStand = 0;
  }
  void GetOtherCopies(int tile, int* out) override {
    int n = 0;
    for (int id = 0; id <= kMaxTileId && n < 3; ++id)
      if (id != tile && TileCode(id, 0) == TileCode(tile, 0)) out[n++] = id;
  }
  int FindHandTile(int seat, int tile) override {
    int found = -1;
    for (int i = 0; i < GetHandRecordCount(); ++i)
      if (Places().hands[seat][i].bUsed && Places().hands[seat][i].nFace == tile) found = i;
    return found;
  }
  void SetHandTiles(int seat, const int* list) override {
    int n = 0;
    while (n < 32 && list[n] != -1) ++n;
    Rec("SetHandTiles " + std::to_string(seat) + " " + std::to_string(n) + " last " + std::to_string(list[n - 1]));
  }
  // The turn clock's record keeps the pending operation.
  int GetPendingOperation() override { return Clock().nPending; }
  void SetPendingOperation(int op) override { Clock().nPending = op; }
  void QX_MoveClockHand(int from, int to) override { Rec("Clock " + std::to_string(from) + ">" + std::to_string(to)); }
  int GetMeldRowY(int seat) override { return seat == 1 ? 5 : seat == 3 ? 12 : 0; }
  int GetMeldColumnX(int seat) override { return seat == 2 ? 9 : 0; }
  int GetSeatAreaWidth(int seat) override { return seat == 1 || seat == 3 ? 600 : 426; }
  int GetSeatAreaHeight(int /*seat*/) override { return 49; }

  // Local hand: record 0 the drawn tile (-1: none), then the standing tiles.
  void Hand(int seat, int drawn, std::initializer_list<int> standing) {
    TileRecord* h = Places().hands[seat];
    for (int i = 0; i < kHandPlaces; ++i) h[i] = TileRecord{};
    if (drawn >= 0) Stand(seat, 0, drawn);
    int i = 1;
    for (int t : standing) Stand(seat, i++, t);
  }
  void Stand(int seat, int index, int tile) {
    TileRecord& r = Places().hands[seat][index];
    r = TileRecord{};
    r.nFace = tile;
    r.bUsed = r.bStand = 1;
    r.nSeat = seat;
  }
  TileRecord& At(int seat, int index) { return Places().hands[seat][index]; }
  ClaimOption& Option(int n) { return *GetClaimOption(n); }
};

// The application, game information and seat object around a claim table,
// with all option words cleared and no jokers. Four seats with chair 0 local:
// chair 1 at view 0, 2 at view 1, 3 at view 2.
class ClaimFixture : public table_test::TableFixtureOf<ClaimTable> {
 protected:
  void SetUp() override {
    TableFixtureOf::SetUp();
    for (int i = 0; i < 40; ++i) info.GetOptionRecord()[i] = 0;
    info.GetOptionRecord()[34] = info.GetOptionRecord()[35] = -1;
  }
};

}  // namespace claims_test
