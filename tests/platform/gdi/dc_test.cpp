// Device contexts: window targets, memory DCs, saved states, origins, clipping.
#include <gtest/gtest.h>

#include "tests/platform/gdi/gdi_test_util.h"

namespace {

using gditest::Art;
using gditest::MemDc;
using gditest::TargetDc;

// Draws through device contexts and compares the pixels with text pictures, or queries the state
// the calls leave behind. TargetDc draws on a surface at an origin and inside a clip, while MemDc
// draws on a bitmap of its own; Fill is the common drawing step for both. SurfaceArt reads the
// surface directly, but Art reads through the DC, so tests that moved an origin or set a clip undo
// that before calling it. Objects are deselected before they are deleted, since a DC or one of its
// saved states can still hold them.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
const std::map<COLORREF, char> kLegend = {{0, '.'}, {kRed, 'R'}, {kBlue, 'B'}, {0xFFFFFF, 'W'}};

void Fill(HDC dc, RECT r, COLORREF c) {
  // FillRect takes the brush as an argument, so it is never selected into the DC and can be
  // deleted straight away.
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Surface pixels as text, like Art but read from the surface itself.
std::string SurfaceArt(const TargetDc& t) {
  std::string s;
  for (int y = 0; y < t.surface->height; ++y) {
    for (int x = 0; x < t.surface->width; ++x) {
      auto it = kLegend.find(t.At(x, y));
      // A colour outside the legend shows as '?', which no expected picture contains, so a stray
      // colour fails the comparison.
      s += it == kLegend.end() ? '?' : it->second;
    }
    s += '\n';
  }
  return s;
}

TEST(GdiDc, TargetDcDrawsAtItsOriginInsideItsClipAndMarksDirty) {
  // A child window at (2, 1) of a 8 x 5 surface whose visible part ends at x 6.
  TargetDc t(8, 5, POINT{2, 1}, RECT{2, 1, 6, 4});
  Fill(t.dc, RECT{-5, -5, 50, 50}, kRed);
  EXPECT_EQ(SurfaceArt(t),
            "........\n"
            "..RRRR..\n"
            "..RRRR..\n"
            "..RRRR..\n"
            "........\n");
  // The dirty box is the area really painted, not the much larger rectangle that was asked for.
  EXPECT_EQ(t.surface->dirty.left, 2);
  EXPECT_EQ(t.surface->dirty.top, 1);
  EXPECT_EQ(t.surface->dirty.right, 6);
  EXPECT_EQ(t.surface->dirty.bottom, 4);
  // DC coordinates start at the origin.
  EXPECT_EQ(GetPixel(t.dc, 0, 0), kRed);
  // Logical x 4 is surface x 6, the first column past the clip.
  EXPECT_EQ(GetPixel(t.dc, 4, 0), CLR_INVALID);
  RECT box;
  EXPECT_EQ(GetClipBox(t.dc, &box), SIMPLEREGION);
  // The clip less the origin: (2-2, 1-1) to (6-2, 4-1).
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 4);
  EXPECT_EQ(box.bottom, 3);
  // A target DC is released, not deleted.
  EXPECT_FALSE(DeleteDC(t.dc));
}

TEST(GdiDc, PaintDcClipBoxIsTheUpdateBox) {
  auto surface = std::make_shared<platform::Surface>();
  surface->Resize(20, 20);
  platform::DrawTarget t;
  t.surface = surface;
  t.origin = POINT{5, 5};
  t.clip.Union(RECT{6, 6, 8, 8});
  t.clip.Union(RECT{10, 12, 13, 14});
  HDC dc = platform::CreateDcForTarget(t);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  // The two pieces span (6, 6) to (13, 14) on the surface; less the origin (5, 5) that is (1, 1)
  // to (8, 9).
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.top, 1);
  EXPECT_EQ(box.right, 8);
  EXPECT_EQ(box.bottom, 9);
  EXPECT_TRUE(platform::ReleaseTargetDc(dc));
  // The first release ended the handle, so a second one must report failure.
  EXPECT_FALSE(platform::ReleaseTargetDc(dc));
  platform::DrawTarget none;
  // A target without a surface gets no DC.
  EXPECT_EQ(platform::CreateDcForTarget(none), nullptr);
}

TEST(GdiDc, MemoryToWindowCopyThroughCompatibleBitmap) {
  TargetDc t(6, 4, POINT{1, 1}, RECT{0, 0, 6, 4});
  HDC mem = CreateCompatibleDC(t.dc);
  HBITMAP bm = CreateCompatibleBitmap(t.dc, 3, 2);
  HGDIOBJ old = SelectObject(mem, bm);
  Fill(mem, RECT{0, 0, 3, 2}, kBlue);
  SetPixel(mem, 2, 1, kRed);
  // With the origin at (1, 1), destination (1, 0) is surface (2, 1), so the red source pixel (2,
  // 1) lands at surface (4, 2).
  EXPECT_TRUE(BitBlt(t.dc, 1, 0, 3, 2, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(SurfaceArt(t),
            "......\n"
            "..BBB.\n"
            "..BBR.\n"
            "......\n");
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
}

TEST(GdiDc, SaveAndRestoreKeepEveryAttribute) {
  MemDc m(6, 6);
  HBRUSH red = CreateSolidBrush(kRed);
  HPEN pen = CreatePen(PS_SOLID, 1, kBlue);
  SetBkColor(m.dc, kBlue);
  SetTextColor(m.dc, kRed);
  SetBkMode(m.dc, TRANSPARENT);
  HGDIOBJ oldBrush = SelectObject(m.dc, red);
  // Level 1 holds the red brush and the colours and mode set above, but still the default pen,
  // origins and clip.
  int one = SaveDC(m.dc);
  EXPECT_EQ(one, 1);

  HGDIOBJ oldPen = SelectObject(m.dc, pen);
  SetBkColor(m.dc, 0x010203);
  SetTextColor(m.dc, 0x040506);
  SetBkMode(m.dc, OPAQUE);
  SetViewportOrgEx(m.dc, 3, 3, nullptr);
  IntersectClipRect(m.dc, 0, 0, 1, 1);
  MoveToEx(m.dc, 2, 2, nullptr);
  SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
  int two = SaveDC(m.dc);
  EXPECT_EQ(two, 2);
  SelectObject(m.dc, GetStockObject(WHITE_BRUSH));

  // Back to level 1 in one step (dropping level 2).
  EXPECT_TRUE(RestoreDC(m.dc, one));
  // Restoring level 1 also discarded the level above it, so its number is no longer valid.
  EXPECT_FALSE(RestoreDC(m.dc, two));
  EXPECT_EQ(GetCurrentObject(m.dc, OBJ_BRUSH), red);
  EXPECT_EQ(GetCurrentObject(m.dc, OBJ_PEN), oldPen);
  // The setters return the previous value, which is how the restored state is read here; each call
  // also overwrites it.
  EXPECT_EQ(SetBkColor(m.dc, 0), kBlue);
  EXPECT_EQ(SetTextColor(m.dc, 0), kRed);
  EXPECT_EQ(SetBkMode(m.dc, OPAQUE), TRANSPARENT);
  POINT p;
  SetViewportOrgEx(m.dc, 0, 0, &p);
  EXPECT_EQ(p.x, 0);
  MoveToEx(m.dc, 0, 0, &p);
  EXPECT_EQ(p.x, 0);
  RECT box;
  EXPECT_EQ(GetClipBox(m.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 6);  // the clip rectangle went with level 2

  EXPECT_FALSE(RestoreDC(m.dc, -1));  // nothing saved any more
  EXPECT_FALSE(RestoreDC(m.dc, 0));
  // With two levels saved, 3 and -3 both point outside the stack. -2 counts back from the top to
  // the first level and drops both, so level 1 is gone afterwards.
  SaveDC(m.dc);
  SaveDC(m.dc);
  EXPECT_FALSE(RestoreDC(m.dc, 3));
  EXPECT_FALSE(RestoreDC(m.dc, -3));
  EXPECT_TRUE(RestoreDC(m.dc, -2));
  EXPECT_FALSE(RestoreDC(m.dc, 1));

  // The restore selected the red brush again, so it has to be swapped out before it can be
  // deleted. The pen is already out of the DC.
  SelectObject(m.dc, oldBrush);
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_TRUE(DeleteObject(pen));
}

TEST(GdiDc, SavedBitmapComesBackSelected) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP a = CreateBitmap(3, 3, 1, 32, nullptr), b = CreateBitmap(5, 5, 1, 32, nullptr);
  HGDIOBJ def = SelectObject(dc, a);
  SaveDC(dc);
  EXPECT_EQ(SelectObject(dc, b), a);
  // The bitmap is no longer the current one, but the saved state still refers to it and must be
  // able to bring it back.
  EXPECT_FALSE(DeleteObject(a));
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, a), nullptr);  // still held by the saved state
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), a);
  // The restore took this bitmap out of the DC, so deleting it now succeeds.
  EXPECT_TRUE(DeleteObject(b));
  SelectObject(dc, def);
  EXPECT_TRUE(DeleteObject(a));
  DeleteDC(dc);
  DeleteDC(other);
}

TEST(GdiDc, ViewportAndWindowOriginsMoveDrawing) {
  MemDc m(8, 4);
  POINT old;
  // The off-screen menu DC: window origin at the item's top-left.
  EXPECT_TRUE(SetWindowOrgEx(m.dc, 10, 20, &old));
  EXPECT_EQ(old.x, 0);
  // Device = logical - window + viewport, so (10, 20) lands at (0, 0).
  Fill(m.dc, RECT{10, 20, 12, 21}, kRed);
  EXPECT_TRUE(SetViewportOrgEx(m.dc, 4, 0, nullptr));
  // The viewport now adds 4 to x: (10, 21) lands at (4, 1).
  Fill(m.dc, RECT{10, 21, 11, 22}, kBlue);
  EXPECT_TRUE(OffsetViewportOrgEx(m.dc, 1, 1, &old));
  EXPECT_EQ(old.x, 4);
  EXPECT_EQ(old.y, 0);
  // The offset adds to the viewport, making it (5, 1), so the same logical point now lands at (5,
  // 2).
  SetPixel(m.dc, 10, 21, 0xFFFFFF);
  EXPECT_EQ(GetPixel(m.dc, 10, 21), 0xFFFFFFu);
  RECT box;
  GetClipBox(m.dc, &box);
  // For the device corner (0, 0) this gives x 0 - 5 + 10 = 5 and y 0 - 1 + 20 = 19.
  EXPECT_EQ(box.left, 5);  // logical = device - viewport + window
  EXPECT_EQ(box.top, 19);
  SetWindowOrgEx(m.dc, 0, 0, nullptr);
  SetViewportOrgEx(m.dc, 0, 0, nullptr);
  EXPECT_EQ(Art(m.dc, RECT{0, 0, 8, 4}, kLegend),
            "RR......\n"
            "....B...\n"
            ".....W..\n"
            "........\n");
  EXPECT_EQ(SetMapMode(m.dc, MM_TEXT), MM_TEXT);
  EXPECT_EQ(SetMapMode(m.dc, 2), 0);
}

TEST(GdiDc, ModesAndCapabilities) {
  MemDc m(1, 1);
  TargetDc t(2, 2, POINT{0, 0}, RECT{0, 0, 2, 2});
  for (HDC dc : {m.dc, t.dc}) {
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1024);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 768);
  }
  // The screen size is shared, so DCs that already exist report the new one as well.
  platform::SetVirtualScreenSize(1280, 1024);
  EXPECT_EQ(GetDeviceCaps(t.dc, HORZRES), 1280);
  EXPECT_EQ(GetDeviceCaps(m.dc, VERTRES), 1024);
  // Put back because the loop above, like any later reader of the shared size, expects 1024 x 768.
  platform::SetVirtualScreenSize(1024, 768);

  EXPECT_EQ(SetGraphicsMode(m.dc, GM_ADVANCED), GM_COMPATIBLE);
  // An unknown mode is answered with 0, where a successful call returns the previous mode.
  EXPECT_EQ(SetGraphicsMode(m.dc, 7), 0);
  EXPECT_EQ(SetStretchBltMode(m.dc, HALFTONE), BLACKONWHITE);
  EXPECT_EQ(SetStretchBltMode(m.dc, COLORONCOLOR), HALFTONE);
  EXPECT_EQ(SetStretchBltMode(m.dc, 0), 0);
  // Nonzero to begin with, so reading 0 shows that the call filled it in.
  POINT old{9, 9};
  EXPECT_TRUE(SetBrushOrgEx(m.dc, 0, 0, &old));
  EXPECT_EQ(old.x, 0);
  EXPECT_EQ(SetBkMode(m.dc, 5), 0);
  // The top byte is dropped: the next call hands back 0x123456.
  EXPECT_EQ(SetBkColor(m.dc, 0xFF123456), 0xFFFFFFu);
  EXPECT_EQ(SetBkColor(m.dc, 0), 0x123456u);
}

// Clipping at every edge: a fill of the whole DC through a clip rectangle
// touching each side, and a clip region of two pieces.
TEST(GdiDc, ClipRectanglesAtEveryEdge) {
  struct Case {
    RECT clip;
    const char* art;
  } cases[] = {
      {{0, 0, 2, 5}, "RR...\nRR...\nRR...\n"},
      {{3, 0, 9, 9}, "...RR\n...RR\n...RR\n"},
      {{-4, -4, 9, 1}, "RRRRR\n.....\n.....\n"},
      {{1, 2, 4, 8}, ".....\n.....\n.RRR.\n"},
      {{2, 1, 2, 3}, ".....\n.....\n.....\n"},
  };
  for (const Case& c : cases) {
    MemDc m(5, 3);
    int kind = IntersectClipRect(m.dc, c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
    // Only the case with x from 2 to 2 is empty. Clips reaching past the bitmap are still one
    // rectangle.
    EXPECT_EQ(kind, c.clip.left == c.clip.right ? NULLREGION : SIMPLEREGION);
    Fill(m.dc, RECT{-10, -10, 10, 10}, kRed);
    // Without this, Art could not read the pixels outside the clip.
    SelectClipRgn(m.dc, nullptr);
    EXPECT_EQ(Art(m.dc, RECT{0, 0, 5, 3}, kLegend), c.art);
  }

  MemDc m(5, 3);
  HRGN rgn = CreateRectRgn(0, 0, 2, 1);
  EXPECT_EQ(SelectClipRgn(m.dc, rgn), SIMPLEREGION);
  DeleteObject(rgn);  // the DC keeps its own copy
  // Intersecting narrows the region already set: (0, 0, 2, 1) with (1, 0, 5, 5) leaves the single
  // pixel (1, 0).
  EXPECT_EQ(IntersectClipRect(m.dc, 1, 0, 5, 5), SIMPLEREGION);
  Fill(m.dc, RECT{0, 0, 5, 3}, kRed);
  EXPECT_EQ(GetPixel(m.dc, 0, 0), CLR_INVALID);  // outside the clip
  EXPECT_EQ(SetPixel(m.dc, 3, 2, kBlue), CLR_INVALID);
  RECT box;
  EXPECT_EQ(GetClipBox(m.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.right, 2);
  EXPECT_EQ(box.bottom, 1);
  // A region selected through SelectObject clips as well.
  HRGN empty = CreateRectRgn(3, 3, 3, 3);
  // For a region, SelectObject returns the kind of the resulting clip instead of the previous
  // object.
  EXPECT_EQ(reinterpret_cast<intptr_t>(SelectObject(m.dc, empty)), NULLREGION);
  EXPECT_EQ(GetClipBox(m.dc, &box), NULLREGION);
  EXPECT_EQ(box.right, 0);
  // Nothing may be drawn through an empty clip, so the picture below must show the one red pixel
  // and no blue.
  Fill(m.dc, RECT{0, 0, 5, 3}, kBlue);
  DeleteObject(empty);
  SelectClipRgn(m.dc, nullptr);
  EXPECT_EQ(Art(m.dc, RECT{0, 0, 5, 3}, kLegend), ".R...\n.....\n.....\n");
}

TEST(GdiDc, ClipRegionIsInDeviceCoordinatesAndFollowsTheTarget) {
  TargetDc t(6, 4, POINT{1, 1}, RECT{1, 1, 6, 4});
  HRGN rgn = CreateRectRgn(0, 0, 2, 2);
  SelectClipRgn(t.dc, rgn);
  DeleteObject(rgn);
  SetViewportOrgEx(t.dc, 1, 0, nullptr);  // moves drawing, not the clip
  // The viewport shifts the fill to start at device x 0, while the region stays at device (0, 0)
  // to (2, 2). With the target's origin that is surface columns 1 and 2; a clip that moved along
  // would have given columns 2 and 3.
  Fill(t.dc, RECT{-1, 0, 5, 5}, kRed);
  EXPECT_EQ(SurfaceArt(t),
            "......\n"
            ".RR...\n"
            ".RR...\n"
            "......\n");
}

}  // namespace
