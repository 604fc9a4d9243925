// The pixel sizes of the table's tile pictures. They are fixed numbers, the
// same for every style, set when a skin is loaded; only the large faces
// depend on the screen class. A skin's pictures must match them.
#pragma once

struct TileMetrics {
  int largeW = 54, largeH = 77;  // 正面大图: shown tiles and the local standing tiles
  int wall[5] = {13, 22, 17, 16, 10};
  // Laid tiles per view position: step along the row or column, width or
  // depth across it, edge.
  int laid[4][3] = {{21, 33, 11}, {26, 25, 11}, {21, 33, 11}, {26, 25, 11}};
  // Other players' standing tiles seen edge-on, views 0-2.
  int edge[3][3] = {{26, 23, 19}, {26, 25, 12}, {26, 23, 19}};
  int operateButton = 40;
  int systemButton = 30;

  static TileMetrics For(bool smallScreen) {
    TileMetrics m;
    if (smallScreen) {
      m.largeW = 42;
      m.largeH = 60;
    }
    return m;
  }
};
