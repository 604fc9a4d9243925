#include "table/mahjong_variant_table.h"

#include "rules/mj_variant_logic.h"

// The rules object is built only for its lasting effect: its construction
// installs the variant's tile coding, which every tile function uses after.
MahjongVariantTable::MahjongVariantTable() {
  CMJVariantLogic logic(-1, -1, 1, 4, 0x80003300, 0, 3, 136, 4, 32, 0, 49, 10, 49, nullptr, 20, 0x7fffffff, 2, 400,
                        0, 100, 10, 100, 4119, 0, MJVariantTileSuit, MJVariantTileRank, IsFlowerCode, IsHonourCode,
                        IsJokerCode, DefaultSubstituteCode);
}

void MahjongVariantTable::LoadSkin(const char* style) {
  MahjongTableGame::LoadSkin(style);
  m_skinPictures[PIC_SETTLEMENT] = LoadTablePicture("结算.pps", "结算", 0xFF00FF);
}
