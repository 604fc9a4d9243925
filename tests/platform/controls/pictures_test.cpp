// The pictures of statics and list views come from real icons and image lists.
#include "platform/gdi/gdi.h"
#include "tests/platform/controls/fixture.h"
#include "tests/platform/gdi/icon_testing.h"

namespace {

namespace t = platform::testing;

// Each test sends a picture to a control placed at a known offset in the top window, lets it
// paint, then checks pixels in that window's coordinates.
struct Pictures : ctl::Fixture {};

// An 8 x 6 icon, red with its top-left 2 x 2 corner transparent.
HICON RedIcon() {
  std::vector<uint32_t> color(48, 0xFF0000);
  // Colour is zeroed under the mask because a masked pixel is combined with the background, so
  // leftover red would tint it.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) color[y * 8 + x] = 0;
  // One bit per pixel, each row padded to 16 bits: 6 rows x 2 bytes = 12. 0xC0 is 11000000, the
  // two leftmost pixels of rows 0 and 1.
  const uint8_t mask[12] = {0xC0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return gditest::IconFromBits(8, 6, color.data(), mask);
}

TEST_F(Pictures, AStaticShowsAnIconWithItsMask) {
  HWND pic = Make(WC_STATICA, "", SS_ICON, 20, 20, 100, 100, 13);
  HICON icon = RedIcon();
  SendMessageA(pic, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  RECT r;
  GetClientRect(pic, &r);
  // The control was made 100 x 100, so this size shows that setting the icon shrank it.
  EXPECT_EQ(r.right, 8);
  EXPECT_EQ(r.bottom, 6);
  t::RunUntilIdle();
  // The icon's last pixel: 20 + 7 across, 20 + 5 down.
  EXPECT_EQ(Pixel(27, 25) & 0xFFFFFF, 0xFF0000u);
  EXPECT_NE(Pixel(20, 20) & 0xFFFFFF, 0xFF0000u) << "the transparent corner shows the background";
  DestroyWindow(top);
  DestroyIcon(icon);
}

TEST_F(Pictures, AListViewDrawsItsImageList) {
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 1, 1);
  ASSERT_EQ(ImageList_AddIcon(list, LoadIconA(nullptr, IDI_ASTERISK)), 0);  // scaled from 32 x 32
  HWND lv = Make(WC_LISTVIEWA, "", LVS_REPORT, 10, 10, 200, 100, 1);
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.pszText = const_cast<char*>("name");
  col.cx = 150;
  SendMessageA(lv, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
  SendMessageA(lv, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(list));
  LVITEMA it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE;
  it.pszText = const_cast<char*>("p0");
  it.iImage = 0;
  SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
  it.iItem = 1;
  it.iImage = 5;  // no such image: nothing drawn
  SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
  Settle();
  RECT row0{0, 0, 0, 0}, row1{0, 0, 0, 0};
  // The message reads the wanted part from left, then overwrites the whole rectangle.
  row0.left = LVIR_BOUNDS;
  SendMessageA(lv, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row0));
  row1.left = LVIR_BOUNDS;
  SendMessageA(lv, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row1));
  EXPECT_GE(row0.bottom - row0.top, 17) << "rows are as high as the images";
  // Item rectangles are relative to the list view, which sits at (10, 10).
  OffsetRect(&row0, 10, 10);
  OffsetRect(&row1, 10, 10);
  EXPECT_TRUE(AnyPixel(row0, 0x2050D0)) << "the icon's blue disc";
  // Row 1 has the same text, so the blue in row 0 can only come from its image.
  EXPECT_FALSE(AnyPixel(row1, 0x2050D0));
  DestroyWindow(top);
  ImageList_Destroy(list);
}

}  // namespace
