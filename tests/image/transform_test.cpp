/*
 * Applies flips, mirrors, quarter turns and negatives to small pictures and checks where each
 * pixel, alpha value and selected spot ends up. Numbered makes pictures whose pixels can be told
 * apart, and the results are compared either with a coordinate formula or, through Values, with
 * the state before a pair of opposite steps. Rows count from the bottom here, so y = 0 is the
 * lowest row. The first flag of Flip and Mirror carries the selection along and the second the
 * alpha plane; the quarter turns take no such flags.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/picture.h"

namespace {

// A picture of w × h with a distinct value per pixel (index, or colour at 24 bits)
// and an alpha plane holding the same numbering.
CPicture Numbered(long w, long h, WORD bpp) {
  CPicture pic(w, h, bpp, CPICTURE_FORMAT_BMP);
  // A 24-bit picture has no palette, so the loop does not run for it. Elsewhere the last colour
  // value is the entry number itself, so two entries never share a colour and comparing colours
  // also compares indices.
  for (long i = 0; i < (bpp == 24 ? 0 : 1 << bpp); i++)
    pic.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i * 7), static_cast<BYTE>(i * 13), static_cast<BYTE>(i));
  pic.AlphaCreate();
  for (long y = 0; y < h; y++)
    for (long x = 0; x < w; x++) {
      long n = y * w + x;
      // The number is split over blue and green, which keeps it distinct beyond 255.
      if (bpp == 24) pic.SetPixelColor(x, y, RGBQUAD{static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), 1, 0});
      else pic.SetPixelIndex(x, y, static_cast<BYTE>(n % (1 << bpp)));
      // Indices repeat at low depths, at 1 bit already after two pixels. The alpha value n * 3
      // modulo 256 does not repeat within 256 pixels, so it still tells such pixels apart.
      pic.AlphaSet(x, y, static_cast<BYTE>(n * 3));
    }
  return pic;
}

// Pixel values and alpha, rows from the bottom, as one list.
std::vector<long> Values(const CPicture& pic) {
  std::vector<long> v;
  for (long y = 0; y < static_cast<long>(pic.GetHeight()); y++)
    for (long x = 0; x < static_cast<long>(pic.GetWidth()); x++) {
      RGBQUAD c = pic.GetPixelColor(x, y, false);
      // An indexed picture gives its raw index, so a change confined to the indices is seen even
      // where colours would match; true colour is packed into one number.
      v.push_back(pic.IsIndexed() ? pic.GetPixelIndex(x, y) : c.rgbBlue | (c.rgbGreen << 8) | (c.rgbRed << 16));
      v.push_back(pic.AlphaGet(x, y));
    }
  return v;
}

TEST(Transform, FlipMirrorAndRotateMapEveryPixel) {
  const long w = 13, h = 5;  // odd sizes, and widths that are not whole bytes at 1 and 4 bits
  enum Op { kFlip, kMirror, kLeft, kRight };
  for (WORD bpp : {1, 4, 8, 24}) {
    for (Op op : {kFlip, kMirror, kLeft, kRight}) {
      CPicture src = Numbered(w, h, bpp);
      // The operations work in place, so a copy is changed and src stays as the reference.
      CPicture pic(src);
      bool ok = op == kFlip ? pic.Flip(false, true) : op == kMirror ? pic.Mirror(false, true)
              : op == kLeft ? pic.RotateLeft() : pic.RotateRight();
      ASSERT_TRUE(ok);
      const bool turned = op == kLeft || op == kRight;
      ASSERT_EQ(pic.GetWidth(), static_cast<DWORD>(turned ? h : w));
      ASSERT_EQ(pic.GetHeight(), static_cast<DWORD>(turned ? w : h));
      for (long y = 0; y < static_cast<long>(pic.GetHeight()); y++)
        for (long x = 0; x < static_cast<long>(pic.GetWidth()); x++) {
          // Works backwards from a pixel of the result to the source pixel that must be there.
          long sx = x, sy = y;
          switch (op) {
            case kFlip: sy = h - 1 - y; break;
            case kMirror: sx = w - 1 - x; break;
            // For the 13 x 5 source, result (0, 0) comes from (0, 4): the top left corner moves to
            // the bottom left.
            case kLeft: sx = y; sy = h - 1 - x; break;
            // Here result (0, 0) comes from (12, 0): the bottom right corner moves to the bottom
            // left.
            case kRight: sx = w - 1 - y; sy = x; break;
          }
          std::string at = "bpp " + std::to_string(bpp) + " op " + std::to_string(op) + " at " +
                           std::to_string(x) + "," + std::to_string(y);
          RGBQUAD a = pic.GetPixelColor(x, y, false), b = src.GetPixelColor(sx, sy, false);
          ASSERT_EQ(a.rgbRed, b.rgbRed) << at;
          ASSERT_EQ(a.rgbGreen, b.rgbGreen) << at;
          ASSERT_EQ(a.rgbBlue, b.rgbBlue) << at;
          ASSERT_EQ(pic.AlphaGet(x, y), src.AlphaGet(sx, sy)) << at;
        }
    }
  }
}

// Each pair must give back exactly the values it started from. A step that did nothing would pass
// too, so this relies on the test above for the direction of each move.
TEST(Transform, InversePairsRestoreThePicture) {
  for (WORD bpp : {1, 4, 8, 24}) {
    // At 1 bit per pixel these widths use part of a byte, exactly one byte, one byte and a bit,
    // and eight bytes and six bits.
    for (long w : {1L, 8L, 9L, 70L}) {
      CPicture pic = Numbered(w, 3, bpp);
      const std::vector<long> before = Values(pic);
      ASSERT_TRUE(pic.RotateLeft());
      ASSERT_TRUE(pic.RotateRight());
      EXPECT_EQ(Values(pic), before) << bpp << " " << w;
      ASSERT_TRUE(pic.Flip(false, true));
      ASSERT_TRUE(pic.Flip(false, true));
      EXPECT_EQ(Values(pic), before) << bpp << " " << w;
      ASSERT_TRUE(pic.Mirror(false, true));
      ASSERT_TRUE(pic.Mirror(false, true));
      EXPECT_EQ(Values(pic), before) << bpp << " " << w;
    }
  }
}

TEST(Transform, SmallCases) {
  // Right turn of (A, B): A on the top row.
  CPicture two(2, 1, 8);
  // A stands left of B in the single row. After the turn the picture is 1 wide and 2 high, and the
  // top row is y = 1.
  two.SetPixelIndex(0, 0, 'A');
  two.SetPixelIndex(1, 0, 'B');
  ASSERT_TRUE(two.RotateRight());
  EXPECT_EQ(two.GetWidth(), 1u);
  EXPECT_EQ(two.GetPixelIndex(0, 1), 'A');
  EXPECT_EQ(two.GetPixelIndex(0, 0), 'B');
  // Flip of three rows keeps the middle one; without alpha asked the plane stays.
  CPicture three(1, 3, 8);
  for (long y = 0; y < 3; y++) three.SetPixelIndex(0, y, static_cast<BYTE>(y));
  three.AlphaCreate();
  three.AlphaSet(0, 0, 5);
  // Both flags are off, so the pixel rows change places while the alpha value 5 remains at row 0.
  ASSERT_TRUE(three.Flip(false, false));
  EXPECT_EQ(three.GetPixelIndex(0, 0), 2);
  EXPECT_EQ(three.GetPixelIndex(0, 1), 1);
  EXPECT_EQ(three.AlphaGet(0, 0), 5);
  // Nothing to work on.
  CPicture empty;
  // A picture without pixels makes each operation return false.
  EXPECT_FALSE(empty.Flip());
  EXPECT_FALSE(empty.Mirror());
  EXPECT_FALSE(empty.RotateLeft());
  EXPECT_FALSE(empty.Negative());
}

// Given a target, RotateLeft puts the result there and leaves its own picture alone. Pixel (0, 0)
// of the target is the source's top left pixel, (0, 1) in a picture 2 high.
TEST(Transform, RotateIntoAnotherImageKeepsTheSource) {
  CPicture src = Numbered(5, 2, 8);
  CPicture dst;
  ASSERT_TRUE(src.RotateLeft(&dst));
  EXPECT_EQ(src.GetWidth(), 5u);
  EXPECT_EQ(dst.GetWidth(), 2u);
  EXPECT_EQ(dst.GetPixelIndex(0, 0), src.GetPixelIndex(0, 1));
}

// The selection box has to be recomputed after each step. Its left and bottom edges are inclusive
// while right and top are one past the last selected pixel, so (1, 0) and (2, 1) give 1 to 3 and 0
// to 2.
TEST(Transform, SelectionFollowsTheImage) {
  CPicture pic(6, 4, 8);
  ASSERT_TRUE(pic.SelectionCreate());
  pic.SelectionSet(1, 0, 255);
  pic.SelectionSet(2, 1, 255);
  RECT box;
  pic.SelectionGetBox(box);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.right, 3);
  EXPECT_EQ(box.bottom, 0);
  EXPECT_EQ(box.top, 2);
  // Four rows turn y into 3 - y, so the points become (1, 3) and (2, 2).
  ASSERT_TRUE(pic.Flip(true, false));
  EXPECT_TRUE(pic.SelectionIsInside(1, 3));
  EXPECT_FALSE(pic.SelectionIsInside(1, 0));
  pic.SelectionGetBox(box);
  EXPECT_EQ(box.bottom, 2);
  EXPECT_EQ(box.top, 4);
  // Six columns turn x into 5 - x, so the points are now (4, 3) and (3, 2).
  ASSERT_TRUE(pic.Mirror(true, false));
  EXPECT_TRUE(pic.SelectionIsInside(4, 3));
  pic.SelectionGetBox(box);
  EXPECT_EQ(box.left, 3);
  EXPECT_EQ(box.right, 5);
  ASSERT_TRUE(pic.RotateRight());  // 4 × 6 now
  EXPECT_TRUE(pic.SelectionIsInside(3, 1));  // source (4, 3): x = 3, y = 6 - 1 - 4
  pic.SelectionGetBox(box);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 4);
  EXPECT_EQ(box.bottom, 1);
  EXPECT_EQ(box.top, 3);
}

TEST(Transform, Negative) {
  // A two-colour palette that is not (i, i, i): the palette is inverted.
  CPicture bw(3, 1, 1);
  bw.SetPaletteColor(0, 0, 0, 0);
  bw.SetPaletteColor(1, 255, 255, 255);
  bw.SetPixelIndex(1, 0, 1);
  // Entry 1 is 255 and not 1, so this is not the plain grey ramp. The colours are swapped and the
  // index of the pixel stays 1.
  ASSERT_TRUE(bw.Negative());
  EXPECT_EQ(bw.GetPaletteColor(0).rgbRed, 255);
  EXPECT_EQ(bw.GetPaletteColor(1).rgbRed, 0);
  EXPECT_EQ(bw.GetPixelIndex(1, 0), 1);
  // A grey palette keeps its palette and inverts the indices.
  CPicture grey(2, 1, 8);
  grey.SetGrayPalette();
  grey.SetPixelIndex(0, 0, 10);
  // On the grey ramp index and brightness are the same number, so 10 becomes 255 - 10 = 245 and
  // entry 10 must still be 10.
  ASSERT_TRUE(grey.Negative());
  EXPECT_EQ(grey.GetPixelIndex(0, 0), 245);
  EXPECT_EQ(grey.GetPaletteColor(10).rgbRed, 10);
  // True colour: the pixels and the transparent colour, only inside a selection when there is one.
  CPicture rgb(2, 1, 24);
  rgb.SetPixelColor(0, 0, RGBQUAD{1, 2, 3, 0});
  rgb.SetPixelColor(1, 0, RGBQUAD{1, 2, 3, 0});
  rgb.SetTransColor(RGBQUAD{0, 0, 0, 0});
  rgb.SelectionCreate();
  // A selection value of 1 is enough to select a pixel. Only this pixel is inverted, 1 to 254 in
  // blue, but the transparent colour is inverted all the same.
  rgb.SelectionSet(1, 0, 1);
  ASSERT_TRUE(rgb.Negative());
  EXPECT_EQ(rgb.GetPixelColor(0, 0).rgbBlue, 1);
  EXPECT_EQ(rgb.GetPixelColor(1, 0).rgbBlue, 254);
  EXPECT_EQ(rgb.GetTransColor().rgbRed, 255);
}

}  // namespace
