// A mahjong table logic for the tests: the variant's construction values, a
// wall in id order, tiles handed to seats directly, requests built by name,
// and the state record as bytes to see that a refused move changed nothing.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "hand_fixture.h"
#include "platform/kernel/clock.h"
#include "rules/logic_utils.h"
#include "mj_requests.h"
#include "rules/mj_table_logic.h"

namespace mjtest {

using handtest::Tile;

// Level 2 with the variant's values; `scored` gives every win the value 1 as
// a variant would, so that wins are found.
class TestTable : public CMJTableLogic {
 public:
  explicit TestTable(DWORD flags = 0, int winMask = 0x1017, int specialMask = 0, int totalTiles = 136)
      : CMJTableLogic(-1, -1, 1, 4, flags, 0, 3, totalTiles, 4, 32, 0, 49, 10, 49, nullptr, 20, 0x7fffffff, 2, 400, 0,
                      100, 10, 100, winMask, specialMask, TileSuit, TileRank, IsFlowerCode, IsHonourCode, IsJokerCode,
                      DefaultSubstituteCode) {}
  int ScorePatterns(int seat, int tile, HandDecomposition& detail, int options) override {
    const int value = CMJTableLogic::ScorePatterns(seat, tile, detail, options);
    return scored ? 1 : value;
  }
  bool scored = false;
};

struct MJTable : ::testing::Test {
  void SetUp() override { platform::clock::SetManual(100000); }
  void TearDown() override {
    platform::clock::SetReal();
    InstallTileCodingHooks(DefaultTileCodingHooks());
  }

  // A wall of the tile set in id order; nothing dealt.
  static void IdWall(CMJTableLogic& t) {
    CDWordArray permutation;
    for (int id = 0; id < t.m_nTotalTiles; ++id) permutation.Add(static_cast<DWORD>(id));
    t.BuildWall(permutation);
    t.m_nBanker = 0;
    t.SetState(TABLE_STATE_PLAYING | MJ_STATE_TURN);
    t.SetTurnSeat(0);
  }

  static void Give(CMJTableLogic& t, int seat, std::initializer_list<int> tiles) {
    for (int tile : tiles) {
      const int index = t.WallIndexOfTile(tile);
      ASSERT_GE(index, 0) << tile;
      ASSERT_EQ(t.m_wall[index].nState, WALL_IN_WALL) << tile;
      t.m_wall[index].nState = WALL_IN_HAND;
      t.m_wall[index].nOwner = seat;
      t.IncCount(seat, index);
    }
  }

  // The seat discards a tile it holds; the table opens the claim phase.
  static void Discard(CMJTableLogic& t, int seat, int tile) {
    std::vector<int> tiles(64, -1);
    tiles[0] = tile;
    ASSERT_TRUE(t.DiscardTiles(seat, tiles.data())) << seat << " " << tile;
    t.EnterClaimPhase();
  }

  static std::vector<char> Snapshot(CMJTableLogic& t) {
    std::vector<char> bytes(kTableStateLevel2Size);
    EXPECT_EQ(t.BuildStateRecord(bytes.data(), static_cast<int>(bytes.size()), 0, FALSE),
              static_cast<int>(kTableStateLevel2Size));
    return bytes;
  }
};

}  // namespace mjtest
