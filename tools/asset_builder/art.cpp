// Every picture that is not a tile: dice, clock, buttons, bars, boards, the
// table cloth, the framework skin's backgrounds and the lobby's faces.
#include <cmath>
#include <cstdint>
#include <string>

#include "tools/asset_builder/inventory.h"
#include "tools/asset_builder/tiles.h"

namespace assets {
namespace {

constexpr const char* kFont = "宋体";
constexpr COLORREF kCream = RGB(255, 246, 214);
constexpr COLORREF kDark = RGB(40, 36, 30);

// A fixed sequence of small numbers: the same pictures on every run.
uint32_t Mix(uint32_t a, uint32_t b) {
  // Unsigned overflow wraps by definition, so the same two inputs give the same 32 bits
  // everywhere. Callers draw several values from one result by shifting it by different amounts
  // before taking a remainder.
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  return h ^ (h >> 12);
}

// The right and bottom edges are exclusive, hence the -1 in the corner code. The corners are cut
// after the fill and frame, because they overwrite both with the key colour: three pixels in the
// outermost row, then two, then one, so six per corner. The key must be the one the canvas is
// encoded with, or the cut corners show up as coloured specks.
void RoundBox(Canvas& c, int l, int t, int r, int b, COLORREF fill, COLORREF outline, COLORREF key) {
  c.Fill(l, t, r, b, fill);
  c.Frame(l, t, r, b, outline);
  for (int k = 0; k < 3; ++k) {
    const int n = 3 - k;
    for (int i = 0; i < n; ++i) {
      c.Set(l + i, t + k, key), c.Set(r - 1 - i, t + k, key);
      c.Set(l + i, b - 1 - k, key), c.Set(r - 1 - i, b - 1 - k, key);
    }
  }
}

// Value indexes kPips directly, so it must lie in 0 to 6, and zero leaves a blank face. Each pair
// is a column and row on a 3 by 3 grid.
void DieFace(Canvas& c, int l, int t, int side, int value, COLORREF body, COLORREF pip, COLORREF key) {
  RoundBox(c, l, t, l + side, t + side, body, kDark, key);
  static const int kPips[7][6][2] = {{},
                                     {{1, 1}},
                                     {{0, 0}, {2, 2}},
                                     {{0, 0}, {1, 1}, {2, 2}},
                                     {{0, 0}, {2, 0}, {0, 2}, {2, 2}},
                                     {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}},
                                     {{0, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}}};
  // With a side of 56, a cell is 18 pixels and a pip 9 wide, so the pip in column 1 is centred 27
  // pixels from the left edge. The lower limit of 3 keeps pips visible on small dice. A lone pip
  // ignores the pip argument and is always red.
  const int cell = side / 3, d = std::max(3, cell / 2);
  for (int i = 0; i < value; ++i) {
    const int cx = l + cell * kPips[value][i][0] + cell / 2, cy = t + cell * kPips[value][i][1] + cell / 2;
    c.Disc(cx - d / 2, cy - d / 2, cx - d / 2 + d, cy - d / 2 + d, value == 1 ? RGB(200, 20, 30) : pip,
           value == 1 ? RGB(200, 20, 30) : pip);
  }
}

// Arguments 1 to 6 are the faces of the first die and 7 to 12 those of the second, which gets a
// yellow body. For example, 8 gives (8 - 1) % 6 + 1 = 2 on the second die.
Canvas Dice(const Asset& a) {
  const int face = (a.arg - 1) % 6 + 1;
  const bool second = a.arg > 6;
  const COLORREF body = second ? RGB(250, 214, 120) : RGB(250, 250, 244), pip = second ? RGB(90, 40, 10) : kDark;
  Canvas c(a.width, a.height, a.key);
  for (int f = 0; f < a.frames; ++f) {
    const int x0 = f * a.cellWidth;
    const bool last = f == a.frames - 1;
    // One hash per die and frame supplies size, offset and face for the tumbling frames. Sides run
    // from 40 to 53, horizontal shifts from -12 to 12 and vertical ones from -10 to 10. In a 106
    // by 99 cell even the largest die at its furthest shift stays inside, so nothing spills into
    // the neighbouring frame. The last frame drops the randomness and rests centred at side 56 on
    // the requested face.
    const uint32_t h = Mix(static_cast<uint32_t>(a.arg), static_cast<uint32_t>(f));
    const int side = last ? 56 : 40 + static_cast<int>(h % 14);
    const int dx = last ? 0 : static_cast<int>((h >> 8) % 25) - 12;
    const int dy = last ? 0 : static_cast<int>((h >> 16) % 21) - 10;
    const int value = last ? face : static_cast<int>((h >> 4) % 6) + 1;
    DieFace(c, x0 + (a.cellWidth - side) / 2 + dx, (a.cellHeight - side) / 2 + dy, side, value, body, pip, a.key);
  }
  return c;
}

// The cream disc is inset by 5 pixels over a full-size one, and what remains of the lower disc
// forms the rim.
Canvas ClockFace(const Asset& a) {
  Canvas c(a.width, a.height, a.key);
  const COLORREF rim = a.arg == 1 ? RGB(40, 70, 140) : RGB(150, 100, 30);
  c.Disc(0, 0, a.width, a.height, rim, kDark);
  c.Disc(5, 5, a.width - 5, a.height - 5, kCream, rim);
  // Stepping by two picks the four straight directions out of the eight that ClockHand draws, with
  // the same angle formula, so the marks agree with the hand's cells. Because y grows downward, k
  // = 2 gives 270 degrees, a sine of -1 and therefore a mark 24 pixels above the centre.
  for (int k = 0; k < 8; k += 2) {
    const double ang = (180 + 45 * k) * M_PI / 180;
    const int cx = a.width / 2 + static_cast<int>(std::lround(std::cos(ang) * 24));
    const int cy = a.height / 2 + static_cast<int>(std::lround(std::sin(ang) * 24));
    c.Fill(cx - 2, cy - 2, cx + 2, cy + 2, kDark);
  }
  return c;
}

// Cell k points toward direction k: 0 left, 2 up, 4 right, 6 down.
Canvas ClockHand(const Asset& a) {
  // The eight directions are 45 degrees apart, clockwise from left. For k = 1 in a 56-pixel cell
  // both offsets are 22 * -0.707, rounded to -16, so the tip lies at (12, 12), up and to the left
  // of the centre (28, 28).
  Canvas c(a.width, a.height, a.key);
  for (int k = 0; k < a.frames; ++k) {
    const int cx = k * a.cellWidth + a.cellWidth / 2, cy = a.cellHeight / 2;
    const double ang = (180 + 45 * k) * M_PI / 180;
    const int ex = cx + static_cast<int>(std::lround(std::cos(ang) * 22));
    const int ey = cy + static_cast<int>(std::lround(std::sin(ang) * 22));
    c.Line(cx, cy, ex, ey, 3, RGB(180, 30, 30));
    c.Disc(ex - 3, ey - 3, ex + 4, ey + 4, RGB(180, 30, 30), RGB(180, 30, 30));
    // The hub comes last so that it covers the blunt start of the line.
    c.Disc(cx - 4, cy - 4, cx + 5, cy + 5, kDark, kDark);
  }
  return c;
}

Canvas Digits(const Asset& a) {
  Canvas c(a.width, a.height, a.key);
  for (int d = 0; d < a.frames; ++d) {
    // Text reads up to the terminating zero, so the single digit needs its second element. Adding
    // d to '0' yields digits only up to nine, which limits a strip to ten frames.
    const char text[2] = {static_cast<char>('0' + d), 0};
    c.Text(text, d * a.cellWidth, 0, (d + 1) * a.cellWidth, a.cellHeight, kFont, 16, RGB(255, 226, 96), 700);
  }
  return c;
}

// The glyph array has no length check, so it needs at least as many entries as the row has frames.
// Discs keep a one-pixel margin to stay apart from their neighbours, and the character height
// follows the cell: 30 pixels give 30 * 11 / 20 = 16.
Canvas Cells(const Asset& a, const char* const* glyphs, COLORREF fill, COLORREF ink) {
  Canvas c(a.width, a.height, a.key);
  for (int k = 0; k < a.frames; ++k) {
    const int l = k * a.cellWidth;
    c.Disc(l + 1, 1, l + a.cellWidth - 1, a.cellHeight - 1, fill, kDark);
    c.Text(glyphs[k], l, 0, l + a.cellWidth, a.cellHeight, kFont, a.cellHeight * 11 / 20, ink, 700);
  }
  return c;
}

// The state indexes the four fills and must be 0 to 3: normal, hovered, pressed, disabled. Pressed
// moves the caption box one pixel right and down while the button body stays put; disabled greys
// both body and caption.
Canvas Button(const Asset& a, int state) {
  static const COLORREF fills[4] = {RGB(176, 60, 40), RGB(214, 92, 60), RGB(130, 40, 26), RGB(130, 130, 130)};
  Canvas c(a.width, a.height, a.key);
  RoundBox(c, 0, 0, a.width, a.height, fills[state], kDark, a.key);
  const int push = state == 2 ? 1 : 0;
  c.Text(a.text.c_str(), push, push, a.width + push, a.height + push, kFont, a.height / 2,
         state == 3 ? RGB(210, 210, 210) : RGB(255, 240, 200), 700);
  return c;
}

Canvas Label(const Asset& a) {
  Canvas c(a.width, a.height, a.key);
  if (a.arg == 1) {  // the win picture: a red disc
    c.Disc(0, 0, a.width, a.height, RGB(200, 30, 30), RGB(120, 10, 10));
    c.Text(a.text.c_str(), 0, 0, a.width, a.height, "楷体_GB2312", a.height * 2 / 3, RGB(255, 220, 90), 700);
    return c;
  }
  // Argument 2 selects the pale board, 3 the green one, and other values except 1, handled above,
  // the blue one. Caption height is three fifths of the box but at most 24: a height of 32 gives
  // 19, while 48 would give 28 and is capped.
  const COLORREF fill = a.arg == 2 ? RGB(252, 244, 200) : a.arg == 3 ? RGB(40, 140, 70) : RGB(60, 60, 140);
  RoundBox(c, 0, 0, a.width, a.height, fill, kDark, a.key);
  if (!a.text.empty())
    c.Text(a.text.c_str(), 0, 0, a.width, a.height, kFont, std::min(a.height * 3 / 5, 24), RGB(255, 244, 200), 700);
  return c;
}

Canvas Arrow(const Asset& a) {
  Canvas c(a.width, a.height, a.key);
  for (int y = 0; y < a.height; ++y) {
    // Rows grow from the left edge to full width at the middle and shrink again, which makes a
    // triangle pointing right. At 16 by 40, row 10 reaches 10 * 16 / 20 = 8 pixels and row 20 all
    // 16. The height must be at least 2, since half of it is the divisor.
    const int half = a.height / 2, reach = (half - std::abs(y - half)) * a.width / half;
    if (reach > 0) c.Fill(0, y, reach, y + 1, RGB(240, 200, 60));
  }
  return c;
}

Canvas Hand(const Asset& a) {
  Canvas c(a.width, a.height, a.key);
  const COLORREF skin = RGB(250, 214, 170), line = RGB(120, 80, 50);
  c.Fill(a.width / 2 - 4, 0, a.width / 2 + 4, a.height / 2, skin);
  c.Frame(a.width / 2 - 4, 0, a.width / 2 + 4, a.height / 2, line);
  // The palm overlaps the finger's lower end and is drawn after it, hiding the finger's bottom
  // outline.
  c.Disc(4, a.height / 3, a.width - 4, a.height - 2, skin, line);
  return c;
}

// A disc with a two-pixel cross over it makes the spark. Colours repeat after five cells, and the
// cross stops one pixel short of the cell border.
Canvas Particles(const Asset& a) {
  static const COLORREF colours[] = {RGB(255, 220, 60), RGB(255, 120, 40), RGB(120, 220, 255), RGB(200, 120, 255),
                                     RGB(255, 250, 220)};
  Canvas c(a.width, a.height, a.key);
  for (int k = 0; k < a.frames; ++k) {
    const int l = k * a.cellWidth;
    c.Disc(l + 4, 4, l + a.cellWidth - 4, a.cellHeight - 4, colours[k % 5], colours[k % 5]);
    c.Fill(l + a.cellWidth / 2 - 1, 1, l + a.cellWidth / 2 + 1, a.cellHeight - 1, colours[k % 5]);
    c.Fill(l + 1, a.cellHeight / 2 - 1, l + a.cellWidth - 1, a.cellHeight / 2 + 1, colours[k % 5]);
  }
  return c;
}

// The argument packs bar and piece: the tens choose the bar and the units the left, middle or
// right piece. Thus 12 is the right end of the system bar.
Canvas BarPiece(const Asset& a) {
  const bool system = a.arg >= 10;
  const int piece = a.arg % 10;
  const COLORREF fill = system ? RGB(60, 52, 44) : RGB(112, 70, 36), edge = RGB(210, 170, 90);
  Canvas c(a.width, a.height, a.key);
  c.Fill(0, 0, a.width, a.height, fill);
  c.Fill(0, 0, a.width, 2, edge);
  c.Fill(0, a.height - 2, a.width, a.height, edge);
  // Only the end pieces get a vertical edge and key-coloured corners. The middle piece varies in
  // no column, so copies of it can stand side by side without a seam, and it contains no key
  // pixel, which IsSolid relies on.
  if (piece == 0) {
    c.Fill(0, 0, 2, a.height, edge);
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 4 - k; ++i) c.Set(i, k, a.key), c.Set(i, a.height - 1 - k, a.key);
  }
  if (piece == 2) {
    c.Fill(a.width - 2, 0, a.width, a.height, edge);
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 4 - k; ++i) c.Set(a.width - 1 - i, k, a.key), c.Set(a.width - 1 - i, a.height - 1 - k, a.key);
  }
  return c;
}

// The canvas starts in the base colour rather than the key, so the whole picture is opaque. The
// two nested frames are painted after the weave, or its lines would run through the border.
Canvas Cloth(const Asset& a) {
  const COLORREF base = a.arg == 1 ? RGB(28, 56, 96) : RGB(22, 92, 52);
  Canvas c(a.width, a.height, base);
  const COLORREF weave = a.arg == 1 ? RGB(34, 64, 108) : RGB(28, 102, 60);
  for (int y = 0; y < a.height; y += 4) c.Fill(0, y, a.width, y + 1, weave);
  for (int x = 0; x < a.width; x += 4) c.Fill(x, 0, x + 1, a.height, weave);
  c.Frame(0, 0, a.width, a.height, RGB(90, 60, 30));
  c.Frame(1, 1, a.width - 1, a.height - 1, RGB(120, 84, 40));
  return c;
}

// The argument indexes the fills and must be 0 to 2. Each row is darkened by y % 8, giving soft
// bands that repeat every eight rows: for the first fill, row 9 has red 196 - 1 = 195. The
// smallest channel is 120, so the subtraction cannot go below zero.
Canvas Plain(const Asset& a) {
  static const COLORREF fills[] = {RGB(196, 208, 222), RGB(120, 132, 150), RGB(232, 236, 244)};
  Canvas c(a.width, a.height, fills[a.arg]);
  for (int y = 0; y < a.height; ++y)
    c.Fill(0, y, a.width, y + 1, RGB(GetRValue(fills[a.arg]) - y % 8, GetGValue(fills[a.arg]) - y % 8,
                                    GetBValue(fills[a.arg]) - y % 8));
  if (a.arg == 2) c.Frame(0, 0, a.width, a.height, RGB(90, 100, 120));
  return c;
}

Canvas Settlement(const Asset& a) {
  Canvas c(a.width, a.height, a.key);
  RoundBox(c, 0, 0, a.width, a.height, a.arg == 1 ? RGB(30, 50, 90) : RGB(60, 40, 24), RGB(220, 180, 90), a.key);
  // The divider sits just under the title's box, which ends at 34.
  c.Fill(8, 36, a.width - 8, 37, RGB(220, 180, 90));
  c.Text(a.text.c_str(), 0, 4, a.width, 34, kFont, 22, RGB(255, 226, 120), 700);
  // Rules only in the gaps between the rows the table writes (12-pixel text at
  // 120 and 135, fan lines from 150, kongs from 245, changes at 295 and 315).
  for (int y : {112, 148, 290, 334}) c.Fill(12, y, a.width - 12, y + 1, RGB(150, 120, 70));
  return c;
}

Canvas BankerMarks(const Asset& a) {
  Canvas c(a.width, a.height, a.key);
  for (int k = 0; k < a.frames; ++k) {
    const int l = k * a.cellWidth;
    // Green rises by 20 per cell, so the four marks run from 40 to 100 and differ slightly in
    // shade.
    c.Disc(l + 1, 1, l + a.cellWidth - 1, a.cellHeight - 1, RGB(200, 40 + k * 20, 30), kDark);
    c.Text("庄", l, 0, l + a.cellWidth, a.cellHeight, kFont, 14, RGB(255, 240, 180), 700);
  }
  return c;
}

Canvas Face(const Asset& a) {
  Canvas c(a.width, a.height, a.key);
  // Positions are multiples of an eighth, multiplied before halving to keep precision. At 20
  // pixels u is 2, so the eyes start at x = 5 and x = 10 on row 6. The head disc uses the width
  // for both directions and so expects a square picture.
  const int w = a.width, u = w / 8;  // eighths of the face
  const uint32_t h = Mix(static_cast<uint32_t>(a.arg), 7);
  // Blue stays between 40 and 99, so the skin can never equal the white key of the emoticon rows
  // and become transparent.
  const COLORREF skin = RGB(250, 200 + h % 40, 40 + (h >> 8) % 60);
  c.Disc(0, 0, w, w, skin, RGB(150, 100, 20));
  const int eye = 1 + static_cast<int>((h >> 4) % 3);
  c.Fill(5 * u / 2, 3 * u, 5 * u / 2 + eye, 3 * u + eye, kDark);
  c.Fill(5 * u, 3 * u, 5 * u + eye, 3 * u + eye, kDark);
  const int mouth = static_cast<int>((h >> 12) % 4);
  if (mouth == 0) c.Fill(3 * u, 11 * u / 2, 5 * u, 11 * u / 2 + 1, kDark);
  if (mouth == 1) c.Disc(3 * u, 5 * u, 5 * u, 13 * u / 2, RGB(180, 40, 40), kDark);
  // With y growing downward, a middle point lower than the ends makes a smile here, and the
  // reverse makes the frown of mouth 3.
  if (mouth == 2) c.Line(5 * u / 2, 5 * u, 4 * u, 6 * u, 1, kDark), c.Line(4 * u, 6 * u, 11 * u / 2, 5 * u, 1, kDark);
  if (mouth == 3) c.Line(5 * u / 2, 6 * u, 4 * u, 5 * u, 1, kDark), c.Line(4 * u, 5 * u, 11 * u / 2, 6 * u, 1, kDark);
  return c;
}

Canvas Portrait(const Asset& a) {
  Canvas c(a.width, a.height, a.key);
  // The second input differs from the one in Face, so equal numbers do not share a hash between
  // the two sets.
  const uint32_t h = Mix(static_cast<uint32_t>(a.arg), 11);
  const COLORREF cloth = RGB(60 + h % 160, 60 + (h >> 8) % 160, 60 + (h >> 16) % 120);
  // The coordinates are fixed for a 32 by 32 picture. The shoulder disc extends to 44, so the
  // bottom edge crops it, and the hair band follows the head because it overpaints its top.
  c.Disc(4, 20, 28, 44, cloth, kDark);
  c.Disc(9, 3, 23, 19, RGB(246, 206, 170), RGB(120, 80, 50));
  c.Fill(9, 3, 23, 7, RGB(40 + (h >> 4) % 60, 30, 20));
  return c;
}

Canvas Joker(const Asset& a) {
  return MarkedTile(a.text.c_str(), a.width, a.height, a.key, a.arg == 1 ? RGB(40, 80, 170) : RGB(200, 140, 20));
}

}  // namespace

// Returns one canvas for ordinary rows, with a strip's cells side by side in it, and one canvas
// per frame for ButtonStates. An art value without a case yields an empty list, which WriteAsset
// turns into an error.
std::vector<Canvas> Draw(const Asset& a) {
  std::vector<Canvas> out;
  // This lookup runs for every row, including those whose argument is a die, bar piece or emoticon
  // number, so StyleOf has to cope with values that are not styles.
  const TileStyle& style = StyleOf(a.arg);
  static const char* const kWinds[] = {"东", "南", "西", "北"};
  static const char* const kBuff[] = {"庄", "听", "乐", "肤", "排", "托"};
  static const char* const kOps[] = {"碰", "杠", "吃", "胡", "过", "消"};
  switch (a.art) {
    case Art::FaceStrip: out.push_back(FaceStrip(a.shape, a.frames, a.key, style)); break;
    case Art::TileBack: out.push_back(TileBack(a.shape, a.key, style)); break;
    case Art::TileBackTwo: out.push_back(TileBackTwo(a.key, style)); break;
    // For example, 12 splits into view 2 and style 1.
    case Art::TileSide:  // arg: view + 10 x style
      out.push_back(TileSide(a.arg % 10, a.width, a.height, a.key, StyleOf(a.arg / 10)));
      break;
    case Art::Joker: out.push_back(Joker(a)); break;
    case Art::WinTile: out.push_back(MarkedTile(a.text.c_str(), a.width, a.height, a.key, RGB(200, 30, 30))); break;
    case Art::Dice: out.push_back(Dice(a)); break;
    case Art::Clock: out.push_back(ClockFace(a)); break;
    case Art::ClockHand: out.push_back(ClockHand(a)); break;
    case Art::Digits: out.push_back(Digits(a)); break;
    case Art::Winds: out.push_back(Cells(a, kWinds, RGB(250, 236, 190), RGB(30, 40, 120))); break;
    case Art::Buff: out.push_back(Cells(a, kBuff, RGB(70, 110, 170), RGB(255, 244, 200))); break;
    case Art::Button: out.push_back(Button(a, 0)); break;
    case Art::ButtonStates:
      for (int s = 0; s < a.frames; ++s) out.push_back(Button(a, s));
      break;
    case Art::OpButtons: out.push_back(Cells(a, kOps, RGB(196, 60, 36), RGB(255, 240, 190))); break;
    case Art::Label: out.push_back(Label(a)); break;
    case Art::Arrow: out.push_back(Arrow(a)); break;
    case Art::Hand: out.push_back(Hand(a)); break;
    case Art::Particles: out.push_back(Particles(a)); break;
    case Art::BarPiece: out.push_back(BarPiece(a)); break;
    case Art::Cloth: out.push_back(Cloth(a)); break;
    case Art::Settlement: out.push_back(Settlement(a)); break;
    case Art::Plain: out.push_back(Plain(a)); break;
    case Art::BankerMarks: out.push_back(BankerMarks(a)); break;
    case Art::Face: out.push_back(Face(a)); break;
    case Art::Portrait: out.push_back(Portrait(a)); break;
  }
  return out;
}

}  // namespace assets
