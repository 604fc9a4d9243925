// Speed of the variant's win search (one tile and every tile a hand could
// win on) and of whole self-played hands.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/kernel/clock.h"
#include "rules/mj_variant_logic.h"
#include "bench/rules/prepared_hands.h"
#include "tests/rules/random_hands.h"
#include "tests/rules/selfplay.h"

namespace {

using benchhands::Prepared;

const std::vector<Prepared>& Hands() {
  static const std::vector<Prepared> hands = benchhands::Make(11, 1024);
  return hands;
}

// 14-tile hands, about half of them winning, won on a discard.
void BM_VariantEnumerateWins(benchmark::State& st) {
  auto t = mjtest::NewVariant(0);
  t->m_nDrawCount[1] = 3;
  const auto& hands = Hands();
  size_t i = 0;
  int total = 0;
  for (auto _ : st) {
    const Prepared& p = hands[i++ & 1023];
    std::memcpy(t->m_nHandCounts[1], p.hand.counts, sizeof(TileCountArray));
    HandDecomposition d{};
    total += t->EnumerateWins(1, p.tile, d, WIN_ON_DISCARD);
    benchmark::DoNotOptimize(d);
  }
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_VariantEnumerateWins)->Unit(benchmark::kMicrosecond);

// A hand waiting on two faces: every tile code is tried.
void BM_BestPossibleWin(benchmark::State& st) {
  auto t = mjtest::NewVariant(0);
  t->m_nDrawCount[1] = 3;
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 11, 22, 23}) ++t->m_nHandCounts[1][code];
  int best = 0;
  for (auto _ : st) {
    HandDecomposition d{};
    best += t->BestPossibleWin(1, d);
    benchmark::DoNotOptimize(d);
  }
  benchmark::DoNotOptimize(best);
}
BENCHMARK(BM_BestPossibleWin)->Unit(benchmark::kMicrosecond);

// Whole hands under the variant's rule word, seeded one after another.
void BM_SelfPlayHands(benchmark::State& st) {
  platform::clock::SetManual(100000);
  unsigned seed = 1;
  int moves = 0;
  for (auto _ : st) {
    SeedRandom(seed);
    auto t = mjtest::NewVariant(0x80003300);
    int failed = -1;
    t->StartGame(&failed, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    mjtest::Player p(*t, seed, seed % 2 == 0);
    p.Play();
    moves += p.moves;
    ++seed;
  }
  benchmark::DoNotOptimize(moves);
  st.counters["hands_per_second"] =
      benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate);
  platform::clock::SetReal();
}
BENCHMARK(BM_SelfPlayHands)->Unit(benchmark::kMillisecond);

}  // namespace
