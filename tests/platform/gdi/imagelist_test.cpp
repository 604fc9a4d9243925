// Image lists: pictures cut from bitmaps with a mask colour or a mask bitmap,
// icons added and extracted, removal, transparent and opaque drawing, and the
// framework's CImageList, also before main.
#include <gtest/gtest.h>

#include "platform/mfc/afxwin.h"
#include "tests/platform/gdi/gdi_test_util.h"

namespace {

using gditest::Art;
using gditest::MemDc;

constexpr COLORREF kBg = RGB(0, 128, 0);
constexpr COLORREF kTeal = RGB(0, 128, 128);  // 0x808000
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
const std::map<COLORREF, char> kLegend = {{kBg, '.'}, {kRed, 'R'}, {kBlue, 'B'}, {kWhite, 'W'}, {kTeal, 'T'},
                                          {0, '#'}};

// A 32-bit bitmap of rows of legend letters.
HBITMAP Picture(const std::vector<std::string>& rows) {
  std::map<char, uint32_t> px = {{'R', 0xFF0000}, {'B', 0x0000FF}, {'W', 0xFFFFFF}, {'T', 0x008080}, {'#', 0}};
  int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
  std::vector<uint32_t> bits;
  for (const auto& r : rows)
    for (char c : r) bits.push_back(px[c]);
  HBITMAP bm = CreateBitmap(w, h, 1, 32, nullptr);
  SetBitmapBits(bm, static_cast<DWORD>(bits.size() * 4), bits.data());
  return bm;
}

std::string Draw(HIMAGELIST list, int index, int w, int h, UINT style = ILD_TRANSPARENT) {
  MemDc m(w, h, kBg);
  if (!ImageList_Draw(list, index, m.dc, 0, 0, style)) return "not drawn";
  return Art(m.dc, RECT{0, 0, w, h}, kLegend);
}

// Made during static initialisation, as the application object does.
HIMAGELIST g_early = ImageList_Create(16, 15, ILC_COLORDDB | ILC_MASK, 4, 1);
CImageList g_earlyWrapped;
const BOOL g_earlyMade = g_earlyWrapped.Create(32, 32, ILC_COLORDDB | ILC_MASK, 4, 1);

TEST(GdiImageList, UsableBeforeMain) {
  ASSERT_NE(g_early, nullptr);
  ASSERT_TRUE(g_earlyMade);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(g_early, &cx, &cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 15);
  const int before = g_earlyWrapped.GetImageCount();  // a repeat finds the earlier run's
  EXPECT_EQ(g_earlyWrapped.Add(LoadIconA(nullptr, IDI_ASTERISK)), before);
}

TEST(GdiImageList, MaskColourBecomesTransparent) {
  // Two 3 x 2 pictures in one strip; each mask colour the program uses (teal faces, white emoticons, the menu face).
  for (COLORREF key : {kTeal, kWhite, GetSysColor(COLOR_3DFACE)}) {
    SCOPED_TRACE(key);
    HIMAGELIST list = ImageList_Create(3, 2, ILC_COLORDDB | ILC_MASK, 1, 1);
    HBITMAP strip = Picture({"RTBBTR", "TRTWRR"});
    if (key != kTeal) {
      // Paint the teal pixels in this key colour instead.
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, strip);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
          if (GetPixel(dc, x, y) == kTeal) SetPixel(dc, x, y, key);
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    EXPECT_EQ(ImageList_AddMasked(list, strip, key), 0);
    DeleteObject(strip);  // the list keeps its own pixels
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    const std::string white = key == kWhite ? "." : "W";
    EXPECT_EQ(Draw(list, 0, 3, 2), "R.B\n.R.\n");
    EXPECT_EQ(Draw(list, 1, 3, 2), "B.R\n" + white + "RR\n");
    EXPECT_EQ(Draw(list, 0, 3, 2, ILD_NORMAL), "R.B\n.R.\n");  // no background colour: transparent too
    EXPECT_EQ(Draw(list, 2, 3, 2), "not drawn");
    EXPECT_EQ(Draw(list, -1, 3, 2), "not drawn");
    ImageList_Destroy(list);
  }
}

TEST(GdiImageList, MaskBitmapsBackgroundsAndUnmaskedLists) {
  HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR24 | ILC_MASK, 1, 1);
  HBITMAP image = Picture({"RB", "BR"});
  const uint8_t maskBits[4] = {0x40, 0, 0x80, 0};  // transparent: (1, 0) and (0, 1)
  HBITMAP mask = CreateBitmap(2, 2, 1, 1, maskBits);
  EXPECT_EQ(ImageList_Add(list, image, mask), 0);
  EXPECT_EQ(Draw(list, 0, 2, 2), "R.\n.R\n");
  // With a background colour, ILD_NORMAL fills the transparent pixels with it.
  EXPECT_EQ(ImageList_SetBkColor(list, kWhite), CLR_NONE);
  EXPECT_EQ(Draw(list, 0, 2, 2, ILD_NORMAL), "RW\nWR\n");
  EXPECT_EQ(Draw(list, 0, 2, 2, ILD_TRANSPARENT), "R.\n.R\n");
  ImageList_Destroy(list);

  // Without ILC_MASK nothing is transparent.
  HIMAGELIST plain = ImageList_Create(2, 2, ILC_COLOR24, 1, 1);
  EXPECT_EQ(ImageList_AddMasked(plain, image, kBlue), 0);
  EXPECT_EQ(Draw(plain, 0, 2, 2), "RB\nBR\n");
  ImageList_Destroy(plain);

  // A bitmap narrower than one picture adds nothing; a dead list takes nothing.
  HIMAGELIST wide = ImageList_Create(3, 2, ILC_MASK, 1, 1);
  EXPECT_EQ(ImageList_AddMasked(wide, image, kBlue), -1);
  EXPECT_EQ(ImageList_GetImageCount(wide), 0);
  ImageList_Destroy(wide);
  EXPECT_EQ(ImageList_AddMasked(wide, image, kBlue), -1);
  EXPECT_FALSE(ImageList_Destroy(wide));
  DeleteObject(image);
  DeleteObject(mask);
  EXPECT_EQ(ImageList_Create(0, 16, ILC_MASK, 1, 1), nullptr);
}

// The faces path: an icon into a 32 x 32 list, taken out and put into a 16 x 16 one.
TEST(GdiImageList, IconsInAndOutAcrossSizes) {
  HIMAGELIST large = ImageList_Create(32, 32, ILC_COLORDDB | ILC_MASK, 4, 1);
  HIMAGELIST small = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 4, 1);
  HICON info = LoadIconA(nullptr, IDI_ASTERISK);
  ASSERT_EQ(ImageList_AddIcon(large, info), 0);
  HICON out = ImageList_GetIcon(large, 0, 0);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(ImageList_AddIcon(small, out), 0);
  DestroyIcon(out);

  MemDc big(32, 32, kBg), direct(32, 32, kBg), little(16, 16, kBg);
  ImageList_Draw(large, 0, big.dc, 0, 0, ILD_TRANSPARENT);
  DrawIcon(direct.dc, 0, 0, info);
  EXPECT_EQ(Art(big.dc, RECT{0, 0, 32, 32}, kLegend), Art(direct.dc, RECT{0, 0, 32, 32}, kLegend));
  ImageList_Draw(small, 0, little.dc, 0, 0, ILD_TRANSPARENT);
  // Every second pixel of the large picture.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(little.At(x, y), big.At(2 * x + 1, 2 * y + 1)) << x << "," << y;

  // Replacing, removing one (the rest move up) and removing all.
  ASSERT_EQ(ImageList_AddIcon(large, LoadIconA(nullptr, IDI_HAND)), 1);
  ASSERT_EQ(ImageList_AddIcon(large, LoadIconA(nullptr, IDI_QUESTION)), 2);
  MemDc hand(32, 32, kBg), afterRemove(32, 32, kBg);
  ImageList_Draw(large, 1, hand.dc, 0, 0, ILD_TRANSPARENT);
  EXPECT_TRUE(ImageList_Remove(large, 0));
  EXPECT_EQ(ImageList_GetImageCount(large), 2);
  ImageList_Draw(large, 0, afterRemove.dc, 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(Art(hand.dc, RECT{0, 0, 32, 32}, kLegend), Art(afterRemove.dc, RECT{0, 0, 32, 32}, kLegend));
  EXPECT_FALSE(ImageList_Remove(large, 5));
  EXPECT_EQ(ImageList_ReplaceIcon(large, 1, info), 1);
  EXPECT_EQ(ImageList_ReplaceIcon(large, 7, info), -1);
  EXPECT_EQ(ImageList_GetIcon(large, 9, 0), nullptr);
  EXPECT_TRUE(ImageList_Remove(large, -1));
  EXPECT_EQ(ImageList_GetImageCount(large), 0);
  ImageList_Destroy(large);
  ImageList_Destroy(small);
}

TEST(GdiImageList, FrameworkWrapper) {
  HIMAGELIST held = nullptr;
  {
    CImageList list;
    ASSERT_TRUE(list.Create(2, 2, ILC_COLOR24 | ILC_MASK, 50, 1));
    EXPECT_FALSE(list.Create(2, 2, ILC_MASK, 1, 1));  // already holds one
    CBitmap bm;
    bm.Attach(Picture({"RWWB", "WRBW"}));
    EXPECT_EQ(list.Add(&bm, kWhite), 0);
    EXPECT_EQ(list.GetImageCount(), 2);
    HICON icon = list.ExtractIcon(1);
    EXPECT_EQ(list.Add(icon), 2);
    DestroyIcon(icon);

    MemDc m(2, 2, kBg);
    CDC* dc = CDC::FromHandle(m.dc);
    EXPECT_TRUE(list.Draw(dc, 2, CPoint(0, 0), ILD_TRANSPARENT));
    EXPECT_EQ(Art(m.dc, RECT{0, 0, 2, 2}, kLegend), ".B\nB.\n");
    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.GetImageCount(), 2);
    held = list.GetSafeHandle();
  }
  EXPECT_EQ(ImageList_GetImageCount(held), 0);  // destroyed with the wrapper
  EXPECT_FALSE(ImageList_Destroy(held));
}

}  // namespace
