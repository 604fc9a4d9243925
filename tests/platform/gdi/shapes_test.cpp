// Shapes: fills, frames, rectangles, ellipses, lines, pixels and 3-D edges.
#include <gtest/gtest.h>

#include "tests/platform/gdi/gdi_test_util.h"

namespace {

using gditest::Art;
using gditest::MemDc;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
const std::map<COLORREF, char> kLegend = {{kWhite, '.'}, {0, '#'}, {kRed, 'R'}};

// Selects a brush and a pen for one scope. It owns the ones it creates and remembers those it
// displaced, so the DC is left as it was found.
struct Tools {
  HDC dc;
  HGDIOBJ oldBrush, oldPen;
  HBRUSH brush = nullptr;
  HPEN pen = nullptr;
  // A null colour means the stock null object.
  Tools(HDC d, const COLORREF* brushColor, const COLORREF* penColor) : dc(d) {
    brush = brushColor ? CreateSolidBrush(*brushColor) : nullptr;
    pen = penColor ? CreatePen(PS_SOLID, 1, *penColor) : nullptr;
    oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
    oldPen = SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN));
  }
  ~Tools() {
    // The old objects go back first, because DeleteObject refuses anything still selected. Stock
    // null objects were never stored in brush or pen, so they are not deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    if (brush) DeleteObject(brush);
    if (pen) DeleteObject(pen);
  }
};

TEST(GdiShapes, FillAndFrame) {
  MemDc m(5, 4, kWhite);
  HBRUSH red = CreateSolidBrush(kRed);
  // Right and bottom edges are exclusive, so fill covers columns 1 and 2 of rows 1 and 2. If
  // inverted were put in order it would also redden column 3, which the expected picture shows
  // white.
  RECT fill{1, 1, 3, 3}, inverted{4, 3, 2, 1}, frame{0, 0, 5, 4};
  EXPECT_TRUE(FillRect(m.dc, &fill, red));
  EXPECT_TRUE(FillRect(m.dc, &inverted, red));  // an inverted rectangle is empty
  EXPECT_TRUE(FrameRect(m.dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  // A null brush succeeds but paints nothing; the frame and the red block must survive it.
  EXPECT_TRUE(FillRect(m.dc, &frame, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
  EXPECT_FALSE(FillRect(m.dc, nullptr, red));
  EXPECT_EQ(Art(m.dc, RECT{0, 0, 5, 4}, kLegend),
            "#####\n"
            "#RR.#\n"
            "#RR.#\n"
            "#####\n");
  DeleteObject(red);
}

TEST(GdiShapes, RectangleOutlineAndInterior) {
  const COLORREF red = kRed, black = 0;
  struct Case {
    const char* name;
    const COLORREF* brush;
    const COLORREF* pen;
    const char* art;
  } cases[] = {
      {"pen and brush", &red, &black, "......\n.####.\n.#RR#.\n.####.\n......\n"},
      {"null pen: one pixel smaller", &red, nullptr, "......\n.RRR..\n.RRR..\n......\n......\n"},
      {"null brush: outline only", nullptr, &black, "......\n.####.\n.#..#.\n.####.\n......\n"},
  };
  for (const Case& c : cases) {
    // Declared before the tools, so it is destroyed after them and the DC still exists when they
    // deselect.
    MemDc m(6, 5, kWhite);
    Tools t(m.dc, c.brush, c.pen);
    // With a pen the figure spans columns 1 to 4 and rows 1 to 3. With the null pen it loses its
    // last column and row, leaving columns 1 to 3 and rows 1 and 2.
    EXPECT_TRUE(Rectangle(m.dc, 1, 1, 5, 4)) << c.name;
    EXPECT_EQ(Art(m.dc, RECT{0, 0, 6, 5}, kLegend), c.art) << c.name;
  }
  // Corners given in either order draw the same.
  MemDc m(6, 5, kWhite);
  Tools t(m.dc, &red, &black);
  Rectangle(m.dc, 5, 4, 1, 1);
  EXPECT_EQ(Art(m.dc, RECT{0, 0, 6, 5}, kLegend), cases[0].art);
}

TEST(GdiShapes, EllipseFillsItsBox) {
  const COLORREF red = kRed, black = 0;
  {
    // The menu's radio dot: a filled 6 x 6 circle.
    MemDc m(6, 6, kWhite);
    Tools t(m.dc, &black, &black);
    EXPECT_TRUE(Ellipse(m.dc, 0, 0, 6, 6));
    EXPECT_EQ(Art(m.dc, RECT{0, 0, 6, 6}, kLegend),
              ".####.\n"
              "######\n"
              "######\n"
              "######\n"
              "######\n"
              ".####.\n");
  }
  {
    MemDc m(5, 5, kWhite);
    Tools t(m.dc, &red, &black);
    EXPECT_TRUE(Ellipse(m.dc, 0, 0, 5, 5));
    EXPECT_EQ(Art(m.dc, RECT{0, 0, 5, 5}, kLegend),
              ".###.\n"
              "#RRR#\n"
              "#RRR#\n"
              "#RRR#\n"
              ".###.\n");
  }
  {
    // An empty box draws nothing; clipping cuts the figure.
    MemDc m(5, 5, kWhite);
    Tools t(m.dc, &red, &black);
    // The box has no width, so the call succeeds without leaving a mark.
    EXPECT_TRUE(Ellipse(m.dc, 2, 2, 2, 4));
    // Only rows 0 and 1 stay open, so the ellipse should lose its lower three rows.
    IntersectClipRect(m.dc, 0, 0, 5, 2);
    EXPECT_TRUE(Ellipse(m.dc, 0, 0, 5, 5));
    // The clip is lifted before reading back, so the white lower rows show what was drawn and not
    // what could be read.
    SelectClipRgn(m.dc, nullptr);
    EXPECT_EQ(Art(m.dc, RECT{0, 0, 5, 5}, kLegend), ".###.\n#RRR#\n.....\n.....\n.....\n");
  }
}

// Each line stops one pixel short of its end, yet the current position moves to that end, so
// joined lines neither skip nor repeat a pixel.
TEST(GdiShapes, LinesLeaveOutTheirLastPoint) {
  MemDc m(6, 5, kWhite);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(m.dc, red);
  // Starts away from the origin, so the zero read below must have come from MoveToEx, which
  // reports the previous position.
  POINT p{9, 9};
  EXPECT_TRUE(MoveToEx(m.dc, 0, 0, &p));
  EXPECT_EQ(p.x, 0);
  EXPECT_TRUE(LineTo(m.dc, 4, 0));  // (0, 0) .. (3, 0)
  EXPECT_TRUE(LineTo(m.dc, 4, 3));  // from the current position: (4, 0) .. (4, 2)
  MoveToEx(m.dc, 0, 4, &p);
  // The last line ended at (4, 3): that is the position, though the pixel itself stayed white.
  EXPECT_EQ(p.x, 4);
  EXPECT_EQ(p.y, 3);
  // Draws (0, 4), (1, 3) and (2, 2), leaving out (3, 1).
  LineTo(m.dc, 3, 1);  // a shallow diagonal
  SelectObject(m.dc, GetStockObject(NULL_PEN));
  LineTo(m.dc, 5, 4);  // moves without drawing
  SelectObject(m.dc, GetStockObject(BLACK_PEN));
  // Starts where the null pen left the position, at (5, 4), and runs up to (5, 1); (5, 0) stays
  // white.
  LineTo(m.dc, 5, 0);
  EXPECT_EQ(Art(m.dc, RECT{0, 0, 6, 5}, kLegend),
            "RRRRR.\n"
            "....R#\n"
            "..R.R#\n"
            ".R...#\n"
            "R....#\n");
  // Very long lines are walked only where they can show.
  MoveToEx(m.dc, -2000000000, 2, nullptr);
  // The span is 4,000,000,000 pixels, more than a signed 32-bit difference can hold. The black pen
  // is still selected, so both ends of the visible row must read 0.
  EXPECT_TRUE(LineTo(m.dc, 2000000000, 2));
  EXPECT_EQ(GetPixel(m.dc, 0, 2), 0u);
  EXPECT_EQ(GetPixel(m.dc, 5, 2), 0u);
  SelectObject(m.dc, old);
  DeleteObject(red);
  EXPECT_EQ(CreatePen(2, 1, 0), nullptr);  // only solid and null pens
}

TEST(GdiShapes, PixelsAndSolidFill) {
  MemDc m(3, 2, kWhite);
  // SetPixel returns the colour it stored: the low 24 bits of 0xFF0000FF are 0x0000FF, which is
  // red.
  EXPECT_EQ(SetPixel(m.dc, 1, 1, 0xFF0000FF), kRed);  // the high byte is dropped
  EXPECT_EQ(GetPixel(m.dc, 1, 1), kRed);
  // Column 3 is the first one outside a bitmap 3 pixels wide.
  EXPECT_EQ(SetPixel(m.dc, 3, 0, kRed), CLR_INVALID);
  EXPECT_EQ(GetPixel(m.dc, -1, 0), CLR_INVALID);
  RECT r{0, 0, 2, 1};
  platform::FillSolidRect(m.dc, &r, RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(m.dc, 1, 0), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(m.dc, 2, 0), kWhite);
  // SetBkColor returns the colour it replaces, which reveals what FillSolidRect left behind.
  EXPECT_EQ(SetBkColor(m.dc, kWhite), RGB(1, 2, 3));  // it also sets the background colour
}

TEST(GdiShapes, Edges) {
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  // Zero stands for pixels the edge did not touch, as the bitmaps here start out black.
  const std::map<COLORREF, char> legend = {{0, '.'}, {shadow, 'S'}, {light, 'H'}, {GetSysColor(COLOR_3DFACE), 'F'},
                                           {GetSysColor(COLOR_3DLIGHT), 'L'}, {GetSysColor(COLOR_3DDKSHADOW), 'D'}};
  struct Case {
    const char* name;
    RECT rect;
    UINT edge, flags;
    const char* art;
  } cases[] = {
      {"etched top line", {0, 1, 5, 3}, EDGE_ETCHED, BF_TOP, ".....\nSSSSS\nHHHHH\n.....\n"},
      {"sunken outer frame", {0, 0, 4, 3}, BDR_SUNKENOUTER, BF_RECT, "SSSH.\nS..H.\nHHHH.\n.....\n"},
      {"etched frame", {0, 0, 5, 4}, EDGE_ETCHED, BF_RECT, "SSSSH\nSHHSH\nSSSSH\nHHHHH\n"},
      {"raised frame", {0, 0, 5, 4}, EDGE_RAISED, BF_RECT, "LLLLD\nLHHSD\nLSSSD\nDDDDD\n"},
      {"sunken top-left with middle", {0, 0, 5, 4}, EDGE_SUNKEN, BF_LEFT | BF_TOP | BF_MIDDLE,
       "SSSSS\nSDDDD\nSDFFF\nSDFFF\n"},
  };
  // Where sides meet, the right and bottom colours win: in the sunken frame, row 0 ends in H and
  // row 2 is H from its first column. Without BF_MIDDLE the inside is left alone.
  for (const Case& c : cases) {
    MemDc m(5, 4);
    RECT r = c.rect;
    EXPECT_TRUE(DrawEdge(m.dc, &r, c.edge, c.flags)) << c.name;
    EXPECT_EQ(Art(m.dc, RECT{0, 0, 5, 4}, legend), c.art) << c.name;
    EXPECT_EQ(r.left, c.rect.left) << c.name;  // unchanged without BF_ADJUST
  }
  MemDc m(6, 5);
  RECT r{0, 0, 6, 5};
  // An etched edge is two pixels thick on each side, so BF_ADJUST shrinks 0, 0, 6, 5 to the inner
  // 2, 2, 4, 3.
  EXPECT_TRUE(DrawEdge(m.dc, &r, EDGE_ETCHED, BF_RECT | BF_ADJUST));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(r.bottom, 3);
  EXPECT_FALSE(DrawEdge(m.dc, nullptr, EDGE_ETCHED, BF_RECT));
}

}  // namespace
