// Speed of one robot decision: the discard choice on a 14-tile hand at a full
// table (three other seats with melds and discards), beside one win test of
// the rule model on the same hand.
#include <benchmark/benchmark.h>

#include "rules/hand.h"
#include "rules/tiles.h"
#include "table/mahjong_variant_table.h"

namespace {

int Id(int code, int copy) {
  for (int id = 0; id <= kMaxTileId; ++id)
    if (TileCode(id, 0) == code && copy-- == 0) return id;
  return -1;
}

// The drawn tile first, then 13 standing tiles: formed melds, a pair and two lone tiles.
constexpr int kHand[14] = {9, 1, 2, 3, 14, 14, 14, 31, 31, 26, 27, 28, 19, 5};

class BenchTable : public MahjongVariantTable {
 public:
  BenchTable() {
    LoadAIWeights();
    int copies[64] = {};
    auto next = [&](int code) { return Id(code, copies[code]++ % 4); };
    TileAreas& p = Places();
    for (int i = 0; i < 14; ++i) {
      TileRecord& r = p.hands[3][i];
      r.nFace = next(kHand[i]);
      r.bUsed = r.bStand = 1;
    }
    // Other seats: a pung and a chow laid, ten standing and ten discards face up.
    static constexpr int kMelds[3][6] = {{33, 33, 33, 21, 22, 23}, {16, 16, 16, 6, 7, 8}, {35, 35, 35, 11, 12, 13}};
    static constexpr int kDiscards[10] = {32, 34, 36, 37, 4, 18, 24, 29, 15, 17};
    for (int seat = 0; seat < 3; ++seat) {
      for (int k = 0; k < 6; ++k) {
        TileRecord& r = p.hands[seat][14 - 4 * (k / 3) + k % 3];
        r.nFace = next(kMelds[seat][k]);
        r.bUsed = 1;
        r.nMeld = k < 3 ? TileMeld::MELD_PENG : TileMeld::MELD_CHI;
      }
      for (int k = 1; k <= 7; ++k) {
        p.hands[seat][k].nFace = FACE_HIDDEN;
        p.hands[seat][k].bUsed = p.hands[seat][k].bStand = 1;
      }
      for (int k = 0; k < 10; ++k) {
        TileRecord& r = p.discards[seat][k];
        r.nFace = Id(kDiscards[(k + seat) % 10], seat);
        r.bUsed = 1;
        r.nShow = SHOW_FACE;
      }
    }
  }
};

void BM_RobotChooseDiscard(benchmark::State& st) {
  BenchTable table;
  int sum = 0;
  for (auto _ : st) sum += table.ChooseDiscard();
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RobotChooseDiscard);

void BM_WinTestOfTheSameHand(benchmark::State& st) {
  TileCountArray counts = {};
  for (int i = 1; i < 14; ++i) ++counts[kHand[i]];
  const TileId tile = Id(kHand[0], 0);
  HandDecomposition d;
  int wins = 0;
  for (auto _ : st) {
    wins += CheckWin(counts, tile, -1, -1, 0, 0, d, WIN_SELF_DRAWN);
    benchmark::DoNotOptimize(d);
  }
  benchmark::DoNotOptimize(wins);
}
BENCHMARK(BM_WinTestOfTheSameHand);

}  // namespace

BENCHMARK_MAIN();
