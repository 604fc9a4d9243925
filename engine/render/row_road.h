// Which processor road the picture loader's row steps and the blitter's blend
// take: the widest this processor runs, unless a test caps it lower so that
// every road is tested on any machine.
#pragma once

namespace engine {

// Wider roads include the narrower ones.
enum class RowRoad : int { Plain = 0, Sse2 = 1, Avx2 = 2, Avx512Vbmi = 3 };

// The widest road this processor runs (AVX-512 VBMI also needs F, BW and BMI2).
RowRoad MachineRowRoad();
// The road taken now: the machine's, or a test's cap when that is lower.
RowRoad CurrentRowRoad();
// "plain", "sse2", "avx2", "avx512vbmi".
const char* RowRoadName(RowRoad road);

}  // namespace engine

namespace engine::testing {
// Caps the road for every later row (RowRoad::Avx512Vbmi lifts the cap).
void CapRowRoad(RowRoad road);
}  // namespace engine::testing
