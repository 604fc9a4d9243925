// A table of version 1: the GDI table's bodies over MahjongTableBase, with the
// steps of other table pieces recorded and the seat geometry fixed.
#pragma once

#include <string>
#include <vector>

#include "table/mahjong_table_base.h"

namespace table_v1_test {

// Bottom seat area: 14 large tiles plus 12, 70 high.
constexpr RECT kLocalArea{100, 500, 100 + 14 * 42 + 12, 570};
constexpr RECT kShownRect{300, 200, 342, 260};

class V1Table : public MahjongTableBase {
 public:
  std::vector<std::string> calls;
  int jokerFace = -1;  // the one tile IsJoker answers for
  int pointTo = 6;
  int pending = 0;

  void Rec(const std::string& s) { calls.push_back(s); }
  void Rec(const std::string& s, long long v) { calls.push_back(s + " " + std::to_string(v)); }
  TileRecord* Hand(int view) { return Places().hands[view]; }
  int* Drag() { return m_dragState; }
  void SetSeatCount(int n) { m_seats.m_nSeatCount = n; }
  void SetVersion(int v) { m_nTableVersion = v; }

  // Geometry of the seat areas.
  void GetSeatAreaRect(int position, RECT* out) override { *out = position == 3 ? kLocalArea : RECT{}; }
  void GetShownTileRect(int /*seat*/, RECT* out) override { *out = kShownRect; }
  void GetClockRect(RECT* out) override { *out = RECT{600, 400, 665, 465}; }
  int GetSeatAreaWidth(int seat) override { return seat == 3 ? 600 : 400; }
  int GetSeatAreaHeight(int /*seat*/) override { return 49; }
  int GetMeldRowY(int seat) override { return seat == 3 ? 10 : 4; }
  int GetMeldColumnX(int /*seat*/) override { return 3; }

  // Tiles: four copies share a key and a picture frame.
  int TileSortKey(int tile) override { return tile / 4; }
  int GetTileFrame(int tile) override { return tile / 4; }
  int IsJoker(int tile) override { return tile == jokerFace; }
  int IsFlower(int tile) override { return tile >= 136; }
  void GetOtherCopies(int tile, int* out) override {
    for (int i = 0, c = tile / 4 * 4; c < tile / 4 * 4 + 4; ++c)
      if (c != tile) out[i++] = c;
  }
  int FindHandTile(int seat, int tile) override {
    for (int i = 0; i < 18; ++i)
      if (Hand(seat)[i].bUsed && Hand(seat)[i].nFace == tile) return i;
    return -1;
  }

  // The shared hand writers, reduced to what the end of a hand needs.
  int SetHandFacesFrom1(int seat, const int* list) override { return Fill(seat, 1, list); }
  int SetHandFacesFrom0(int seat, const int* list) override { return Fill(seat, 0, list); }
  int Fill(int seat, int from, const int* list) {
    int n = 0;
    while (n < 32 && list[n] != -1 && from + n < 18) Hand(seat)[from + n].nFace = list[n], ++n;
    return n;
  }

  // Steps of other pieces, recorded.
  void TakeAddedKongTile(int seat, const void* /*message*/) override { Rec("TakeAddedKongTile", seat); }
  void SortHand(TileRecord* /*first*/, int from, int to) override {
    Rec("SortHand " + std::to_string(from) + ".." + std::to_string(to));
  }
  void LayoutSeat(int seat) override { Rec("LayoutSeat", seat); }
  void PlayWaveResource(UINT id, UINT flags) override { Rec("Wave " + std::to_string(id) + "/" + std::to_string(flags)); }
  int DoDiscard(int index) override { return Rec("DoDiscard", index), 1; }
  int DoReplaceFlower(int index) override { return Rec("DoReplaceFlower", index), 1; }
  int DoConcealedKong(int tile) override { return Rec("DoConcealedKong", tile), 1; }
  int DoAddedKong(int tile) override { return Rec("DoAddedKong", tile), 1; }
  int DoChi() override { return Rec("DoChi"), 1; }
  int QX_GetPointTo() override { return pointTo; }
  int GetPendingOperation() override { return pending; }

  // Painters of the other areas, recorded for the whole-table order.
  void PaintInfoPanel(CDC*) override { Rec("Info"); }
  void PaintWall(CDC*) override { Rec("Wall"); }
  void PaintSeatTiles0(CDC*) override { Rec("Tiles0"); }
  void PaintSeatTiles1(CDC*) override { Rec("Tiles1"); }
  void PaintSeatTiles2(CDC*) override { Rec("Tiles2"); }
  void PaintDiscards0(CDC*) override { Rec("Discards0"); }
  void PaintDiscards1(CDC*) override { Rec("Discards1"); }
  void PaintDiscards2(CDC*) override { Rec("Discards2"); }
  void PaintDiscards3(CDC*) override { Rec("Discards3"); }
  void PaintFlowers0(CDC*) override { Rec("Flowers0"); }
  void PaintFlowers1(CDC*) override { Rec("Flowers1"); }
  void PaintFlowers2(CDC*) override { Rec("Flowers2"); }
  void PaintFlowers3(CDC*) override { Rec("Flowers3"); }
  void PaintTurnClock(CDC*) override { Rec("Clock"); }
};

// A standing local tile at column x.
inline void Stand(TileRecord& r, int face, int x) {
  r = TileRecord{};
  r.nFace = face;
  r.nX = x;
  r.bUsed = 1;
  r.bStand = 1;
  r.nShow = SHOW_FACE;
}

}  // namespace table_v1_test
