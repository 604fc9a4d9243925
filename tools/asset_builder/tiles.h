// Tile pictures: face strips (every cell with its frame patch), backs,
// edge-on tiles and marked tiles; every cell has its four corners cut to the
// key.
#pragma once

#include "tools/asset_builder/canvas.h"
#include "tools/asset_builder/inventory.h"

namespace assets {

struct TileStyle {
  COLORREF back, backDark;
};
const TileStyle& StyleOf(int style);

// The pixels cut to the key at a cell's corners.
bool InCorner(int x, int y, int cellWidth, int cellHeight);

Canvas FaceStrip(const TileShape& s, int frames, COLORREF key, const TileStyle& style);
Canvas TileBack(const TileShape& s, COLORREF key, const TileStyle& style);
Canvas TileBackTwo(COLORREF key, const TileStyle& style);
Canvas TileSide(int view, int w, int h, COLORREF key, const TileStyle& style);
Canvas MarkedTile(const char* glyph, int w, int h, COLORREF key, COLORREF colour);

}  // namespace assets
