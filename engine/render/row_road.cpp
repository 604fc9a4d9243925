/*
 * Asks the processor once which road it can run and answers later queries with the lower of that
 * and a cap that tests may set.
 */
#include "engine/render/row_road.h"

#include <algorithm>
#include <atomic>

namespace engine {
namespace {

std::atomic<int> g_cap{static_cast<int>(RowRoad::Avx512Vbmi)};

RowRoad Detect() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Tested from the widest down, since the first match is returned; SSE2 is settled when
  // compiling.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2"))
    return RowRoad::Avx512Vbmi;
  if (__builtin_cpu_supports("avx2")) return RowRoad::Avx2;
#endif
#if defined(__SSE2__)
  return RowRoad::Sse2;
#else
  return RowRoad::Plain;
#endif
}

}  // namespace

RowRoad MachineRowRoad() {
  static const RowRoad road = Detect();
  return road;
}

RowRoad CurrentRowRoad() {
  // The enumerators rise with width, so the smaller value is the narrower road.
  return std::min(MachineRowRoad(), static_cast<RowRoad>(g_cap.load(std::memory_order_relaxed)));
}

const char* RowRoadName(RowRoad road) {
  switch (road) {
    case RowRoad::Plain: return "plain";
    case RowRoad::Sse2: return "sse2";
    case RowRoad::Avx2: return "avx2";
    case RowRoad::Avx512Vbmi: return "avx512vbmi";
  }
  return "?";
}

}  // namespace engine

namespace engine::testing {
void CapRowRoad(RowRoad road) { g_cap.store(static_cast<int>(road), std::memory_order_relaxed); }
}  // namespace engine::testing
