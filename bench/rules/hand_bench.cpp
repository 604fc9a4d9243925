// Speed of the hand search: joker-free 14-tile hands beside the test's
// table-driven reference decomposer, and hands with four jokers in two pools.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/net/ratios.h"
#include "rules/hand.h"
#include "bench/rules/prepared_hands.h"
#include "tests/rules/random_hands.h"
#include "tests/rules/reference_hand.h"

namespace {

using benchhands::Prepared;

const std::vector<Prepared>& Hands() {
  static const std::vector<Prepared> hands = benchhands::Make(7, 4096);
  return hands;
}

void BM_CheckWin_JokerFree14(benchmark::State& st) {
  const auto& hands = Hands();
  const DWORD mask = static_cast<DWORD>(st.range(0));
  HandDecomposition d;
  size_t i = 0;
  int wins = 0;
  for (auto _ : st) {
    const Prepared& p = hands[i++ & 4095];
    wins += CheckWin(p.hand.counts, p.tile, -1, -1, 0, mask, d, WIN_SELF_DRAWN);
    benchmark::DoNotOptimize(d);
  }
  benchmark::DoNotOptimize(wins);
  st.counters["per_second"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
// Without whole-hand patterns, and with all five recognised.
BENCHMARK(BM_CheckWin_JokerFree14)->Arg(0)->Arg(PATTERN_ALL);

// The reference answers win or no win for the same hands, the tile added the same way.
void BM_Reference_JokerFree14(benchmark::State& st) {
  static const reference::Decomposer ref;
  const auto& hands = Hands();
  size_t i = 0;
  int wins = 0;
  for (auto _ : st) {
    const Prepared& p = hands[i++ & 4095];
    TileCountArray whole;
    std::memcpy(whole, p.hand.counts, sizeof(whole));
    ++whole[p.hand.tileCode];
    wins += ref.Wins(whole, false, false);
    benchmark::DoNotOptimize(whole);
  }
  benchmark::DoNotOptimize(wins);
  st.counters["per_second"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Reference_JokerFree14);

// Four jokers: two of face 35 (pool 1), two of face 36 (pool 2), nine natural
// tiles and the tile: fourteen. Every iteration must give the expected answer.
void FourJokers(benchmark::State& st, std::initializer_list<int> naturals, int tileCode, bool wins) {
  TileCountArray counts = {};
  for (int code : naturals) ++counts[code];
  counts[35] = 2;
  counts[36] = 2;
  const TileId tile = TileIdFromCode(tileCode, 0) + (tileCode > 30 ? 7 : 9) * counts[tileCode];
  HandDecomposition d;
  int64_t won = 0;
  for (auto _ : st) {
    won += CheckWin(counts, tile, TileIdFromCode(35, 0), TileIdFromCode(36, 0), RULE_JOKERS, 0, d, WIN_SELF_DRAWN) != 0;
    benchmark::DoNotOptimize(d);
  }
  if (won != (wins ? static_cast<int64_t>(st.iterations()) : 0)) st.SkipWithError("the hand's answer changed");
  st.counters["wins"] = static_cast<double>(won) / static_cast<double>(std::max<int64_t>(1, st.iterations()));
}
// Scattered tiles that no split completes: the whole search runs.
void BM_CheckWin_FourJokersTwoPools_NoWin(benchmark::State& st) {
  FourJokers(st, {1, 4, 7, 12, 15, 18, 23, 26, 29}, 33, false);
}
BENCHMARK(BM_CheckWin_FourJokersTwoPools_NoWin)->Unit(benchmark::kMicrosecond);
// 1-J-3, 5-J-7, 12-13-J, 23-23-J and the pair of 31 completed by the tile.
void BM_CheckWin_FourJokersTwoPools_Win(benchmark::State& st) {
  FourJokers(st, {1, 3, 5, 7, 12, 13, 23, 23, 31}, 31, true);
}
BENCHMARK(BM_CheckWin_FourJokersTwoPools_Win)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    std::printf("\nJoker-free 14-tile hands per second: CheckWin %.0f (target >= 2000000), with every pattern %.0f, "
                "reference %.0f\n",
                t.Rate("BM_CheckWin_JokerFree14/0"), t.Rate("BM_CheckWin_JokerFree14/16777456"),
                t.Rate("BM_Reference_JokerFree14"));
    std::printf("Four jokers in two pools, no win: %.2f us, win: %.2f us (target <= 50 us)\n",
                t("BM_CheckWin_FourJokersTwoPools_NoWin"), t("BM_CheckWin_FourJokersTwoPools_Win"));
  });
}
