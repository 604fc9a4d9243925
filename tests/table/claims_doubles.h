// A table for the claim and meld tests: the hand upkeep is the table's own
// (only the list writer is recorded); the buttons and display steps are recorded.
#pragma once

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
  int handRecords = 18;

  DWORD GetRuleFlags() override { return ruleFlags; }
  int GetHandRecordCount() override { return handRecords; }
  int IsJoker(int tile) override { return jokers.count(tile) ? 1 : 0; }
  void ShowOperateButton(int button, int show) override {
    Rec("Button " + std::to_string(button) + "=" + std::to_string(show));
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
