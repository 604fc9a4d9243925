// Runs a test once per processor road of the engine's row loops, capping the
// road for its run; a road this processor lacks is skipped, saying so.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/render/row_road.h"

namespace enginetest {

class RowRoads : public ::testing::TestWithParam<engine::RowRoad> {
 protected:
  void SetUp() override {
    if (GetParam() > engine::MachineRowRoad())
      GTEST_SKIP() << "this processor has no " << engine::RowRoadName(GetParam()) << " road";
    engine::testing::CapRowRoad(GetParam());
    ASSERT_EQ(engine::CurrentRowRoad(), GetParam());
  }
  void TearDown() override { engine::testing::CapRowRoad(engine::RowRoad::Avx512Vbmi); }
};

inline std::string RowRoadName(const ::testing::TestParamInfo<engine::RowRoad>& info) {
  return engine::RowRoadName(info.param);
}

}  // namespace enginetest
