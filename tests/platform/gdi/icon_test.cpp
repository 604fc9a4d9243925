// Icons: made from bitmaps, read back, copied, destroyed, drawn plain, scaled
// and disabled; the system's own icons.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/module.h"
#include "platform/user/user.h"
#include "tests/platform/gdi/gdi_test_util.h"
#include "tests/platform/gdi/icon_testing.h"

namespace {

using gditest::Art;
using gditest::MemDc;

constexpr COLORREF kBg = RGB(0, 128, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kInverted = RGB(255, 127, 255);  // kBg XOR white

// A 3 x 2 icon: row 0 red, transparent (black), blue; row 1 transparent with
// white colour (inverts the screen), red, red.
HICON MakeIcon() {
  const uint32_t color[6] = {0xFF0000, 0x000000, 0x0000FF, 0xFFFFFF, 0xFF0000, 0xFF0000};
  const uint8_t mask[4] = {0x40, 0, 0x80, 0};
  return gditest::IconFromBits(3, 2, color, mask);
}

const std::map<COLORREF, char> kLegend = {{kBg, '.'}, {kRed, 'R'}, {kBlue, 'B'}, {kWhite, 'W'}, {0, '#'},
                                          {kInverted, 'x'}};

TEST(GdiIcon, DrawsThroughItsMask) {
  HICON icon = MakeIcon();
  ASSERT_NE(icon, nullptr);
  MemDc m(5, 4, kBg);
  EXPECT_TRUE(DrawIconEx(m.dc, 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(Art(m.dc, RECT{0, 0, 5, 4}, kLegend),
            ".....\n"
            ".R.B.\n"
            ".xRR.\n"
            ".....\n");
  // Only the image, or only the mask (white where transparent).
  m.Fill(kBg);
  EXPECT_TRUE(DrawIconEx(m.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_IMAGE));
  EXPECT_TRUE(DrawIconEx(m.dc, 0, 2, icon, 0, 0, 0, nullptr, DI_MASK));
  EXPECT_EQ(Art(m.dc, RECT{0, 0, 3, 4}, kLegend),
            "R#B\n"
            "WRR\n"
            "#W#\n"
            "W##\n");
  // Scaled to twice the size, nearest pixel.
  MemDc big(6, 4, kBg);
  EXPECT_TRUE(DrawIconEx(big.dc, 0, 0, icon, 6, 4, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(Art(big.dc, RECT{0, 0, 6, 4}, kLegend),
            "RR..BB\n"
            "RR..BB\n"
            "xxRRRR\n"
            "xxRRRR\n");
  // A flicker-free brush fills the icon's box first.
  HBRUSH blue = CreateSolidBrush(kBlue);
  m.Fill(kBg);
  EXPECT_TRUE(DrawIconEx(m.dc, 1, 1, icon, 0, 0, 0, blue, DI_NORMAL));
  EXPECT_EQ(m.At(2, 1), kBlue);
  EXPECT_EQ(m.At(1, 1), kRed);
  EXPECT_EQ(m.At(0, 0), kBg);
  DeleteObject(blue);
  EXPECT_TRUE(DestroyIcon(icon));
}

TEST(GdiIcon, InfoIsACopyWithTheHotSpotAtHalfSize) {
  HICON icon = MakeIcon();
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  EXPECT_TRUE(ii.fIcon);
  EXPECT_EQ(ii.xHotspot, 1u);
  EXPECT_EQ(ii.yHotspot, 1u);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(ii.hbmColor, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 3);
  EXPECT_EQ(bm.bmHeight, 2);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  ASSERT_EQ(GetObjectA(ii.hbmMask, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1);

  // A new icon from the copies draws the same; changing the copies changes neither.
  HICON again = CreateIconIndirect(&ii);
  ASSERT_NE(again, nullptr);
  const uint32_t black[6] = {};
  SetBitmapBits(ii.hbmColor, sizeof black, black);
  MemDc a(3, 2, kBg), b(3, 2, kBg);
  DrawIconEx(a.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  DrawIconEx(b.dc, 0, 0, again, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(Art(a.dc, RECT{0, 0, 3, 2}, kLegend), Art(b.dc, RECT{0, 0, 3, 2}, kLegend));
  EXPECT_EQ(a.At(0, 0), kRed);
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);

  // A copy outlives the original; a destroyed icon no longer draws.
  HICON copy = CopyIcon(icon);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, icon);
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(DrawIconEx(a.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_FALSE(GetIconInfo(icon, &ii));
  a.Fill(kBg);
  EXPECT_TRUE(DrawIcon(a.dc, 0, 0, copy));
  EXPECT_EQ(a.At(2, 0), kBlue);
  DestroyIcon(copy);
  DestroyIcon(again);
}

TEST(GdiIcon, CreateRefusesMissingOrShortMasks) {
  HBITMAP c = CreateBitmap(4, 4, 1, 32, nullptr);
  HBITMAP small = CreateBitmap(2, 2, 1, 1, nullptr);
  ICONINFO noMask{TRUE, 0, 0, nullptr, c};
  ICONINFO shortMask{TRUE, 0, 0, small, c};
  EXPECT_EQ(CreateIconIndirect(&noMask), nullptr);
  EXPECT_EQ(CreateIconIndirect(&shortMask), nullptr);
  EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);
  // A monochrome icon: the AND rows above the XOR rows.
  const uint8_t bits[] = {0x80, 0, 0x00, 0, 0x00, 0, 0x40, 0};  // 2 x 4: AND 10/00, XOR 00/01
  HBITMAP mono = CreateBitmap(2, 4, 1, 1, bits);
  ICONINFO monoInfo{TRUE, 0, 0, mono, nullptr};
  HICON icon = CreateIconIndirect(&monoInfo);
  ASSERT_NE(icon, nullptr);
  MemDc m(2, 2, kBg);
  DrawIcon(m.dc, 0, 0, icon);
  EXPECT_EQ(Art(m.dc, RECT{0, 0, 2, 2}, kLegend), ".#\n#W\n");
  DestroyIcon(icon);
  DeleteObject(c);
  DeleteObject(small);
  DeleteObject(mono);
}

// Disabled: the dark opaque pixels embossed, in the shadow colour with a
// highlight one pixel right and down; light and transparent pixels leave the screen.
TEST(GdiIcon, DisabledStateIsEmbossedGrey) {
  const uint32_t color[9] = {0x000000, 0xFFFFFF, 0, 0, 0x202020, 0, 0, 0, 0};
  HBITMAP c = CreateBitmap(3, 3, 1, 32, nullptr);
  SetBitmapBits(c, sizeof color, color);
  const uint8_t mask[6] = {0x20, 0, 0xB0, 0, 0xE0, 0};  // opaque: (0,0), (1,0), (1,1)
  HBITMAP mb = CreateBitmap(3, 3, 1, 1, mask);
  ICONINFO ii{TRUE, 0, 0, mb, c};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  std::map<COLORREF, char> legend = {{kBg, '.'}, {shadow, 's'}, {light, 'h'}};
  MemDc m(5, 5, kBg);
  EXPECT_TRUE(DrawStateA(m.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 1, 1, 0, 0,
                         DST_ICON | DSS_DISABLED));
  EXPECT_EQ(Art(m.dc, RECT{0, 0, 5, 5}, legend),
            ".....\n"
            ".s...\n"
            "..s..\n"
            "...h.\n"
            ".....\n");
  // The normal state is the plain icon.
  m.Fill(kBg);
  EXPECT_TRUE(DrawState(m.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 0, 0, 0, 0, DST_ICON));
  EXPECT_EQ(m.At(1, 0), kWhite);
  EXPECT_EQ(m.At(1, 1), RGB(0x20, 0x20, 0x20));
  EXPECT_EQ(m.At(2, 2), kBg);
  // Only icons are drawn by state.
  EXPECT_FALSE(DrawStateA(m.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(c), 0, 0, 0, 0, 0, DST_BITMAP));
  DestroyIcon(icon);
  DeleteObject(c);
  DeleteObject(mb);
}

TEST(GdiIcon, SystemIconsAreSharedPictures) {
  const LPCSTR ids[] = {IDI_ASTERISK, IDI_HAND, IDI_EXCLAMATION, IDI_QUESTION, IDI_APPLICATION};
  std::vector<std::string> looks;
  for (LPCSTR id : ids) {
    HICON icon = LoadIconA(nullptr, id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconA(nullptr, id), icon);  // shared
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    EXPECT_EQ(ii.xHotspot, 16u);
    EXPECT_EQ(ii.yHotspot, 16u);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    EXPECT_TRUE(DestroyIcon(icon));  // shared icons stay
    MemDc m(32, 32, kBg);
    ASSERT_TRUE(DrawIcon(m.dc, 0, 0, icon));
    EXPECT_EQ(m.At(0, 31), kBg) << "corners are transparent";
    EXPECT_NE(m.At(16, 16), kBg);
    std::string s;
    for (int y = 0; y < 32; y += 2)
      for (int x = 0; x < 32; x += 2) s += std::to_string(m.At(x, y)) + ",";
    looks.push_back(s);
  }
  for (size_t i = 0; i < looks.size(); ++i)
    for (size_t j = i + 1; j < looks.size(); ++j) EXPECT_NE(looks[i], looks[j]) << i << " and " << j;
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(LoadIconA(nullptr, "name"), nullptr);
}

int IconSize(HICON icon) {
  ICONINFO ii{};
  if (!GetIconInfo(icon, &ii)) return 0;
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
  return static_cast<int>(ii.xHotspot) * 2;
}

// How many pixels of the icon drawn over two backgrounds differ between them
// (the transparent ones) and how many do not.
std::pair<int, int> ClearAndSolid(HICON icon, int size) {
  MemDc a(size, size, kBg), b(size, size, kRed);
  DrawIcon(a.dc, 0, 0, icon);
  DrawIcon(b.dc, 0, 0, icon);
  int clear = 0, solid = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) (a.At(x, y) == b.At(x, y) ? solid : clear)++;
  return {clear, solid};
}

// The program's own icon groups: a 32 x 32 and a 16 x 16 image each.
TEST(GdiIcon, ProgramIconsFromTheBuiltInResources) {
  HMODULE program = GetModuleHandleA(nullptr);
  for (int id : {128, 151, 152}) {
    SCOPED_TRACE(id);
    HICON big = LoadIconA(program, MAKEINTRESOURCEA(id));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(IconSize(big), 32);
    auto [clear, solid] = ClearAndSolid(big, 32);
    EXPECT_GT(solid, 0);
    EXPECT_GT(clear, 0) << "the AND mask is read";
    HICON natural = static_cast<HICON>(LoadImageA(program, MAKEINTRESOURCEA(id), IMAGE_ICON, 0, 0, 0));
    EXPECT_EQ(IconSize(natural), 32);
    HICON small = static_cast<HICON>(LoadImageA(program, MAKEINTRESOURCEA(id), IMAGE_ICON, 16, 16, 0));
    EXPECT_EQ(IconSize(small), 16);
    HICON twenty = static_cast<HICON>(LoadImageA(program, MAKEINTRESOURCEA(id), IMAGE_ICON, 20, 20, 0));
    EXPECT_EQ(IconSize(twenty), 20);
    // One shared icon however often it is loaded, as callers never destroy
    // it: destroying it anyway leaves it whole.
    HICON again = LoadIconA(program, MAKEINTRESOURCEA(id));
    EXPECT_EQ(again, big);
    EXPECT_TRUE(DestroyIcon(big));
    EXPECT_EQ(ClearAndSolid(again, 32), std::make_pair(clear, solid));
    for (HICON h : {natural, small, twenty}) DestroyIcon(h);
  }
  EXPECT_EQ(LoadIconA(program, MAKEINTRESOURCEA(999)), nullptr);
  EXPECT_EQ(LoadImageA(program, MAKEINTRESOURCEA(999), IMAGE_ICON, 0, 0, 0), nullptr);
  // The default portrait, as a bitmap and scaled.
  HBITMAP portrait = static_cast<HBITMAP>(LoadImageA(program, MAKEINTRESOURCEA(162), IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(portrait, nullptr);
  BITMAP bm{};
  GetObjectA(portrait, sizeof bm, &bm);
  HBITMAP half =
      static_cast<HBITMAP>(LoadImageA(program, MAKEINTRESOURCEA(162), IMAGE_BITMAP, bm.bmWidth / 2, 10, 0));
  BITMAP hb{};
  ASSERT_EQ(GetObjectA(half, sizeof hb, &hb), static_cast<int>(sizeof hb));
  EXPECT_EQ(hb.bmWidth, bm.bmWidth / 2);
  EXPECT_EQ(hb.bmHeight, 10);
  DeleteObject(portrait);
  DeleteObject(half);
}

// The cursor half of CopyIcon keeps working beside icons.
TEST(GdiIcon, CopyIconOfACursorStaysACursor) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HICON copy = CopyIcon(arrow);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(DrawIcon(nullptr, 0, 0, copy));
  EXPECT_TRUE(DestroyIcon(copy));
  EXPECT_EQ(CopyIcon(nullptr), nullptr);
}

}  // namespace
