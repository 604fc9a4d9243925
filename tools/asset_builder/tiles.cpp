// Tile pictures: faces with readable characters and pips, backs and edges.
#include "tools/asset_builder/tiles.h"

#include <algorithm>
#include <string>

#include "tools/asset_builder/patch.h"

namespace assets {
namespace {

constexpr COLORREF kIvory = RGB(246, 242, 228);
constexpr COLORREF kBorder = RGB(150, 148, 136);
constexpr COLORREF kInk = RGB(24, 36, 110);
constexpr COLORREF kRed = RGB(190, 24, 24);
constexpr COLORREF kGreen = RGB(24, 124, 56);
constexpr COLORREF kBlue = RGB(34, 86, 168);
constexpr const char* kTileFont = "楷体_GB2312";

const char* const kNumerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};
const char* const kHonours[] = {"东", "南", "西", "北", "中", "發", "白"};
const char* const kFlowers[] = {"春", "夏", "秋", "冬", "梅", "兰", "竹", "菊", "琴", "棋", "书", "画"};

// Pip centres of n pips on a 3 x 3 grid, in thirds (0-2) of the face.
struct Pip {
  int col, row;
};
// n indexes the table directly and must lie in 0-9; the layouts are static, so the returned
// reference stays valid.
const std::vector<Pip>& PipLayout(int n) {
  static const std::vector<Pip> layouts[10] = {
      {},
      {{1, 1}},
      {{1, 0}, {1, 2}},
      {{0, 0}, {1, 1}, {2, 2}},
      {{0, 0}, {2, 0}, {0, 2}, {2, 2}},
      {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}},
      {{0, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}},
      {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}},
      {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}},
      {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}},
  };
  return layouts[n];
}

// Draws n pips inside a margin of m. Division rounds down, so spare pixels stay at the right and
// bottom: a width of 26 with m = 2 leaves 22, giving columns 7 wide over x = 2 to 22.
void Pips(Canvas& c, int n, bool sticks, int m) {
  const int w = c.Width() - 2 * m, h = c.Height() - 2 * m;
  const int cw = std::max(1, w / 3), ch = std::max(1, h / 3);
  int k = 0;
  for (const Pip& p : PipLayout(n)) {
    const int l = m + p.col * cw, t = m + p.row * ch;
    // A single stick is red and the others green; discs cycle blue, green, red in layout order.
    const COLORREF colour = sticks ? (n == 1 ? kRed : kGreen) : (k % 3 == 0 ? kBlue : k % 3 == 1 ? kGreen : kRed);
    if (sticks) {
      const int sw = std::max(1, cw / 3);
      c.Fill(l + (cw - sw) / 2, t + 1, l + (cw - sw) / 2 + sw, t + ch - 1, colour);
    } else {
      c.Disc(l, t, l + cw, t + ch, colour, colour);
      // The ivory hole takes the middle third, and is left out on narrow cells where it would be
      // under two pixels wide.
      if (cw >= 6) c.Disc(l + cw / 3, t + ch / 3, l + cw - cw / 3, t + ch - ch / 3, kIvory, kIvory);
    }
    ++k;
  }
}

// The upright face of a frame, without its corners cut.
Canvas UprightFace(int frame, int w, int h) {
  // Frames run 0-8 numerals, 9-17 discs, 18-26 sticks, 27-33 honours and 34-45 flowers; frame 46
  // matches no branch and stays blank inside its border.
  Canvas c(w, h, kIvory);
  const int m = std::max(1, w / 10);
  // Two characters are stacked, so the size is bounded by half the inner height: a 26 x 25 face
  // has m = 2 and gets min(22, 10) = 10.
  const int glyph = std::max(6, std::min(w - 2 * m, (h - 2 * m) / 2));
  if (frame < 9) {
    c.Text(kNumerals[frame], 0, m, w, h / 2, kTileFont, glyph, kInk, 700);
    c.Text("万", 0, h / 2, w, h - m, kTileFont, glyph, kRed, 700);
  } else if (frame < 18) {
    // Maps frames 9-17 to 1-9 pips.
    Pips(c, frame - 8, false, m);
  } else if (frame < 27) {
    Pips(c, frame - 17, true, m);
  } else if (frame < 34) {
    const int k = frame - 27;
    const int big = std::max(6, std::min(w - 2 * m, h - 2 * m));
    // Frame 33 is two nested blue outlines instead of a character, so the last entry of kHonours
    // is not drawn.
    if (k == 6) {
      c.Frame(m + 1, m + 1, w - m - 1, h - m - 1, kBlue);
      c.Frame(m + 2, m + 2, w - m - 2, h - m - 2, kBlue);
    } else {
      c.Text(kHonours[k], 0, 0, w, h, kTileFont, big, k == 4 ? kRed : k == 5 ? kGreen : kInk, 700);
    }
  } else if (frame < 46) {
    const int k = frame - 34;
    c.Text(kFlowers[k], 0, 0, w, h, kTileFont, std::max(6, std::min(w - 2 * m, h - 2 * m)),
           k < 8 ? RGB(128, 40, 140) : RGB(140, 80, 20), 700);
  }
  c.Frame(0, 0, w, h, kBorder);
  return c;
}

// Cuts the four corners of the cell at (x, y) to the key.
void CutCorners(Canvas& c, int x, int y, int w, int h, COLORREF key) {
  // Each corner loses three pixels: the corner itself and its neighbour along each side. InCorner
  // describes the same set, so the two must change together.
  const int xs[2] = {x, x + w - 1}, ys[2] = {y, y + h - 1};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      const int dx = i ? -1 : 1, dy = j ? -1 : 1;
      c.Set(xs[i], ys[j], key);
      c.Set(xs[i] + dx, ys[j], key);
      c.Set(xs[i], ys[j] + dy, key);
    }
}

// Face (or back) area turned, standing on its edge strip.
Canvas Compose(const Canvas& upright, const TileShape& s, COLORREF edge) {
  // An odd number of turns swaps width and height, so the cell is sized from the turned face: 21 x
  // 33 turned once with an edge of 11 gives 33 x 32.
  Canvas face = upright.Turned(s.turns);
  Canvas cell(face.Width(), face.Height() + s.edge, edge);
  cell.Paste(face, 0, 0);
  // A border line on the strip's first row separates face from edge.
  if (s.edge) cell.Fill(0, face.Height(), face.Width(), face.Height() + 1, kBorder);
  return cell;
}

}  // namespace

const TileStyle& StyleOf(int style) {
  static const TileStyle styles[] = {{RGB(36, 120, 72), RGB(20, 96, 52)}, {RGB(40, 82, 150), RGB(26, 60, 120)}};
  // Any style other than 1 falls back to the first.
  return styles[style == 1 ? 1 : 0];
}

bool InCorner(int x, int y, int w, int h) {
  // Distances to the nearest side: (1, 0) sums to 1 and is in the corner, (1, 1) sums to 2 and is
  // not. Points outside the cell give a negative distance and return false.
  const int dx = std::min(x, w - 1 - x), dy = std::min(y, h - 1 - y);
  return dx >= 0 && dy >= 0 && dx + dy <= 1;
}

Canvas FaceStrip(const TileShape& s, int frames, COLORREF key, const TileStyle& style) {
  // A throwaway cell gives the size after turning and adding the edge; its colours don't matter.
  Canvas probe = Compose(Canvas(s.faceWidth, s.faceHeight, 0), s, 0);
  const int cw = probe.Width(), ch = probe.Height();
  Canvas strip(cw * frames, ch, key);
  for (int f = 0; f < frames; ++f) {
    Canvas cell = Compose(UprightFace(f, s.faceWidth, s.faceHeight), s, style.back);
    // Dimming must precede the patch, because FrameOfPatch matches exact colours and a darkened
    // patch would no longer decode.
    if (s.dimmed) cell.Blend(RGB(0, 0, 0), 96, key);
    // A cell 33 wide gets a patch of side 2, covering columns 15 and 16.
    const int side = PatchSide(cw);
    cell.Fill(cw / 2 - side / 2, ch / 2 - side / 2, cw / 2 - side / 2 + side, ch / 2 - side / 2 + side,
              PatchColour(f));
    // Cut last on the finished cell, so the corner pixels hold exactly the key colour.
    CutCorners(cell, 0, 0, cw, ch, key);
    strip.Paste(cell, f * cw, 0);
  }
  return strip;
}

Canvas TileBack(const TileShape& s, COLORREF key, const TileStyle& style) {
  Canvas back(s.faceWidth, s.faceHeight, style.back);
  back.Frame(0, 0, s.faceWidth, s.faceHeight, style.backDark);
  back.Frame(2, 2, s.faceWidth - 2, s.faceHeight - 2, style.backDark);
  // The edge is ivory here, whereas FaceStrip gives its cells an edge in the back colour: the
  // strip shows the tile's opposite side.
  Canvas cell = Compose(back, s, kIvory);
  CutCorners(cell, 0, 0, cell.Width(), cell.Height(), key);
  return cell;
}

Canvas TileBackTwo(COLORREF key, const TileStyle& style) {
  // 26 x 36 and 33 x 32 from the top-left: the union of two backs, its five
  // outer corners cut (the inner corner belongs to both cells' bodies).
  Canvas tall = TileBack({26, 25, 0, 11}, key, style);
  Canvas wide = TileBack({21, 33, 1, 11}, key, style);
  Canvas c(33, 36, key);
  c.Paste(tall, 0, 0);
  // Key pixels of the wide back are skipped; copying its cut lower-left corner would punch a hole
  // in the tall back's body. In turn, the wide back fills the tall one's cut upper-right corner.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 33; ++x)
      if (wide.Get(x, y) != key) c.Set(x, y, wide.Get(x, y));
  // Each row is a corner pixel followed by the x and y steps pointing inward from it.
  const int corners[5][4] = {{0, 0, 1, 1}, {32, 0, -1, 1}, {32, 31, -1, -1}, {25, 35, -1, -1}, {0, 35, 1, -1}};
  for (const auto& k : corners) {
    c.Set(k[0], k[1], key);
    c.Set(k[0] + k[2], k[1], key);
    c.Set(k[0], k[1] + k[3], key);
  }
  return c;
}

// view picks the side that gets the ivory band: 0 right, 1 bottom, 2 left; other values get none.
// The bands stop one pixel short of the outline, which stays visible.
Canvas TileSide(int view, int w, int h, COLORREF key, const TileStyle& style) {
  Canvas c(w, h, style.back);
  c.Frame(0, 0, w, h, style.backDark);
  // The face side looks toward the table's centre.
  if (view == 0) c.Fill(w - 6, 1, w - 1, h - 1, kIvory);
  if (view == 2) c.Fill(1, 1, 6, h - 1, kIvory);
  if (view == 1) c.Fill(1, h - 8, w - 1, h - 1, kIvory);
  CutCorners(c, 0, 0, w, h, key);
  return c;
}

Canvas MarkedTile(const char* glyph, int w, int h, COLORREF key, COLORREF colour) {
  Canvas c(w, h, kIvory);
  c.Frame(0, 0, w, h, kBorder);
  // The disc is about three quarters of the width in both directions, and the glyph is given the
  // same rows to sit on it. At 40 x 60 it spans x 5 to 35 and y 15 to 45.
  c.Disc(w / 8, h / 4, w - w / 8, h / 4 + (w - w / 4), colour, colour);
  c.Text(glyph, 0, h / 4, w, h / 4 + (w - w / 4), "宋体", w / 2, RGB(255, 248, 200), 700);
  CutCorners(c, 0, 0, w, h, key);
  return c;
}

}  // namespace assets
