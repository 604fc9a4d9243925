// The object model: stock objects, selection, deletion and stale handles.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/gdi/gdi_test_util.h"

namespace {

using gditest::MemDc;
using gditest::TargetDc;

// The record starts zeroed and GetObjectA reports how many bytes it wrote, so a bad handle fails
// the check here and callers then compare against zeros rather than leftovers.
BITMAP Info(HGDIOBJ bm) {
  BITMAP b{};
  EXPECT_EQ(GetObjectA(bm, sizeof b, &b), static_cast<int>(sizeof b));
  return b;
}

// Stock objects belong to the system: asking twice gives the same handle, and deleting one reports
// success while the handle stays usable.
TEST(GdiObjects, StockObjectsAreSharedAndSurviveDeletion) {
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
  EXPECT_EQ(GetStockObject(HOLLOW_BRUSH), GetStockObject(NULL_BRUSH));
  for (int i : {BLACK_BRUSH, NULL_BRUSH, BLACK_PEN, NULL_PEN}) EXPECT_NE(GetStockObject(i), nullptr) << i;
  // Indexes below and above the stock range give null rather than some other object.
  EXPECT_EQ(GetStockObject(-1), nullptr);
  EXPECT_EQ(GetStockObject(99), nullptr);

  EXPECT_TRUE(DeleteObject(white));  // harmless for stock objects
  MemDc m(2, 1);
  // The brush is selected and painted with after its DeleteObject call, so the white pixel below
  // shows that the handle still works.
  HGDIOBJ old = SelectObject(m.dc, white);
  RECT r{0, 0, 2, 1};
  EXPECT_TRUE(FillRect(m.dc, &r, static_cast<HBRUSH>(white)));
  EXPECT_EQ(m.At(1, 0), 0xFFFFFFu);
  SelectObject(m.dc, old);
}

// Walks a memory DC through its life: the defaults it is born with, SelectObject handing back what
// it displaced, and the rule that an object must be out of the DC before it can be deleted.
TEST(GdiObjects, NewDcHoldsDefaultsAndSelectReturnsPrevious) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  // A new memory DC holds a 1 x 1 monochrome bitmap. Its handle is kept because bm can only be
  // deselected by selecting another bitmap in its place.
  HGDIOBJ defBitmap = GetCurrentObject(dc, OBJ_BITMAP);
  BITMAP b = Info(defBitmap);
  EXPECT_EQ(b.bmWidth, 1);
  EXPECT_EQ(b.bmHeight, 1);
  EXPECT_EQ(b.bmBitsPixel, 1);

  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  // The DC still holds its 1-bit default here, so this bitmap is monochrome too; only its handle
  // matters to the checks below.
  HBITMAP bm = CreateCompatibleBitmap(dc, 4, 4);
  EXPECT_EQ(SelectObject(dc, red), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, bm), defBitmap);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), bm);
  EXPECT_EQ(SelectObject(dc, red), red);  // reselecting returns itself

  // Selected objects cannot be deleted; once deselected they can.
  EXPECT_FALSE(DeleteObject(red));
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(bm));
  // Selecting the defaults again releases all three objects, which is what lets the same
  // DeleteObject calls succeed now.
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, defBitmap);
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_FALSE(DeleteObject(bm));  // already gone
  EXPECT_TRUE(DeleteDC(dc));
}

// Unlike pens and brushes, a bitmap is the drawing surface itself, so a second DC is refused until
// the first lets go of it.
TEST(GdiObjects, BitmapLivesInOneDcAtATime) {
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(2, 2, 1, 32, nullptr);
  HGDIOBJ oldA = SelectObject(a, bm);
  ASSERT_NE(oldA, nullptr);
  // Null is the failure result here, as a memory DC always has a previous bitmap to return.
  EXPECT_EQ(SelectObject(b, bm), nullptr);
  SelectObject(a, oldA);
  // The same call now succeeds because a took its own bitmap back one line earlier.
  HGDIOBJ oldB = SelectObject(b, bm);
  EXPECT_NE(oldB, nullptr);
  SelectObject(b, oldB);
  // A bitmap cannot go into a window DC.
  TargetDc t(4, 4, POINT{0, 0}, RECT{0, 0, 4, 4});
  EXPECT_EQ(SelectObject(t.dc, bm), nullptr);
  // Deleting a DC leaves its objects to their owners.
  SelectObject(a, bm);
  // The bitmap is still selected when its DC goes. Deleting the DC must drop that hold, or the
  // DeleteObject that follows would be refused.
  EXPECT_TRUE(DeleteDC(a));
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_TRUE(DeleteDC(b));
}

// A saved state counts as a use of the brush. After SaveDC the DC switches back to the old brush,
// so only the saved level 1 still refers to br, and that alone must block deletion.
TEST(GdiObjects, ObjectInSavedStateCannotBeDeleted) {
  MemDc m(2, 2);
  HBRUSH br = CreateSolidBrush(RGB(1, 2, 3));
  HGDIOBJ old = SelectObject(m.dc, br);
  int level = SaveDC(m.dc);
  EXPECT_EQ(level, 1);
  SelectObject(m.dc, old);
  EXPECT_FALSE(DeleteObject(br));  // RestoreDC would bring it back
  // Minus one means the most recent saved state. Restoring also discards that level, so after the
  // next deselection nothing holds the brush.
  EXPECT_TRUE(RestoreDC(m.dc, -1));
  EXPECT_EQ(GetCurrentObject(m.dc, OBJ_BRUSH), br);
  SelectObject(m.dc, old);
  EXPECT_TRUE(DeleteObject(br));
}

// The new bitmap copies the depth of the bitmap selected in the DC, not of the screen: a fresh
// memory DC gives 1 bit, a colour one 32. If either dimension is zero, the result is a 1 x 1
// monochrome bitmap whatever the DC.
TEST(GdiObjects, CompatibleBitmapTakesTheDcFormat) {
  TargetDc t(8, 8, POINT{0, 0}, RECT{0, 0, 8, 8});
  HDC fresh = CreateCompatibleDC(nullptr);
  MemDc colour(2, 2);
  struct Case {
    const char* name;
    HDC dc;
    int w, h;
    int bits, wantW, wantH;
  } cases[] = {
      {"window DC", t.dc, 5, 3, 32, 5, 3},
      {"fresh memory DC", fresh, 5, 3, 1, 5, 3},
      {"colour memory DC", colour.dc, 5, 3, 32, 5, 3},
      {"zero size", t.dc, 0, 0, 1, 1, 1},
      {"zero height", colour.dc, 7, 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    HBITMAP bm = CreateCompatibleBitmap(c.dc, c.w, c.h);
    ASSERT_NE(bm, nullptr) << c.name;
    BITMAP b = Info(bm);
    EXPECT_EQ(b.bmBitsPixel, c.bits) << c.name;
    EXPECT_EQ(b.bmWidth, c.wantW) << c.name;
    EXPECT_EQ(b.bmHeight, c.wantH) << c.name;
    EXPECT_EQ(b.bmPlanes, 1) << c.name;
    // A 32-bit row takes 4 bytes a pixel, so width 5 gives 20. Monochrome rows are padded to 16
    // bits, so widths 5 and 1 both give 2.
    EXPECT_EQ(b.bmWidthBytes, c.bits == 32 ? c.wantW * 4 : 2) << c.name;
    // The bits pointer is filled in only for DIB sections, which these are not.
    EXPECT_EQ(b.bmBits, nullptr) << c.name;
    DeleteObject(bm);
  }
  // Absurd sizes fail cleanly.
  EXPECT_EQ(CreateCompatibleBitmap(t.dc, -1, 5), nullptr);
  // At 4 bytes a pixel this would need 40,000,000,000 bytes, more than a 32-bit size can hold.
  EXPECT_EQ(CreateCompatibleBitmap(t.dc, 100000, 100000), nullptr);
  // This one would take only 1,600,000 bytes, so it is the width itself that is refused, not the
  // total.
  EXPECT_EQ(CreateCompatibleBitmap(t.dc, 40000, 10), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 4, 4), nullptr);
  DeleteDC(fresh);
}

TEST(GdiObjects, CreateBitmapFormats) {
  // Twenty pixels are 20 bits, which round up to two 16-bit words, hence the 4 bytes expected
  // below.
  HBITMAP mono = CreateBitmap(20, 3, 1, 1, nullptr);
  BITMAP b = Info(mono);
  EXPECT_EQ(b.bmBitsPixel, 1);
  EXPECT_EQ(b.bmWidthBytes, 4);  // rows padded to 16 bits
  DeleteObject(mono);

  // Pixels are stored as 0x00RRGGBB, row by row from the top, while a COLORREF has red in the low
  // byte. So px[1] = 0x00445566 is read at (1, 0) as RGB(0x44, 0x55, 0x66), and px[2] begins the
  // second row.
  const uint32_t px[4] = {0x00112233, 0x00445566, 0x00778899, 0x00AABBCC};
  HBITMAP colour = CreateBitmap(2, 2, 1, 32, px);
  b = Info(colour);
  EXPECT_EQ(b.bmBitsPixel, 32);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, colour);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0x44, 0x55, 0x66));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0x77, 0x88, 0x99));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(colour);

  // Two planes, and then 8 bits a pixel, are formats this layer turns down.
  EXPECT_EQ(CreateBitmap(4, 4, 2, 1, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr);
}

// Every call given a null, deleted or wrong-kind handle fails without harm.
TEST(GdiObjects, StaleAndNullHandlesFailCleanly) {
  // The asserts make sure each handle really was alive and is now dead before the checks rely on
  // it.
  HDC dead = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(DeleteDC(dead));
  HBRUSH deadBrush = CreateSolidBrush(0);
  ASSERT_TRUE(DeleteObject(deadBrush));
  HBITMAP deadBitmap = CreateBitmap(2, 2, 1, 32, nullptr);
  ASSERT_TRUE(DeleteObject(deadBitmap));
  MemDc live(4, 4);
  RECT r{0, 0, 2, 2};

  // Null, a deleted DC, a deleted brush posing as a DC, and a number that was never a handle.
  for (HDC dc : {static_cast<HDC>(nullptr), dead, reinterpret_cast<HDC>(deadBrush), reinterpret_cast<HDC>(0x1234)}) {
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(SaveDC(dc), 0);
    EXPECT_FALSE(RestoreDC(dc, -1));
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 0);
    // Colour calls fail with CLR_INVALID instead of 0, because 0 is black and a valid answer.
    EXPECT_EQ(SetBkColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
    EXPECT_FALSE(SetViewportOrgEx(dc, 1, 1, nullptr));
    EXPECT_EQ(CreateCompatibleBitmap(dc, 2, 2), nullptr);
    if (dc) {
      EXPECT_EQ(CreateCompatibleDC(dc), nullptr);  // NULL means the screen
    }
    EXPECT_FALSE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_FALSE(BitBlt(dc, 0, 0, 2, 2, live.dc, 0, 0, SRCCOPY));
    // The bad handle is now the source, so a live destination must not be enough for the copy to
    // go ahead.
    EXPECT_FALSE(BitBlt(live.dc, 0, 0, 2, 2, dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(StretchBlt(live.dc, 0, 0, 2, 2, dc, 0, 0, 1, 1, SRCCOPY));
    EXPECT_FALSE(Rectangle(dc, 0, 0, 2, 2));
    EXPECT_FALSE(LineTo(dc, 1, 1));
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(dc, 0, 0, 0), CLR_INVALID);
    EXPECT_EQ(GetClipBox(dc, &r), ERROR);
    EXPECT_EQ(SelectClipRgn(dc, nullptr), ERROR);
    EXPECT_FALSE(platform::ReleaseTargetDc(dc));
  }
  // Objects: a stale brush paints nothing, a stale bitmap is not selected.
  EXPECT_FALSE(FillRect(live.dc, &r, deadBrush));
  EXPECT_EQ(SelectObject(live.dc, deadBitmap), nullptr);
  EXPECT_EQ(SelectObject(live.dc, nullptr), nullptr);
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_FALSE(DeleteObject(live.dc));  // DCs go through DeleteDC
  // The result is the number of bytes copied. Sixteen is the size of r and also of a 2 x 2 picture
  // at 32 bits, so only the dead handle can be the cause of the 0.
  EXPECT_EQ(SetBitmapBits(deadBitmap, 16, &r), 0);
  EXPECT_EQ(SelectClipRgn(live.dc, reinterpret_cast<HRGN>(deadBrush)), ERROR);

  // GetObject leaves the record untouched for bad handles.
  BITMAP b;
  // The pattern makes any write visible, including one that merely zeroes the record.
  std::memset(&b, 0x5A, sizeof b);
  BITMAP before = b;
  EXPECT_EQ(GetObjectA(nullptr, sizeof b, &b), 0);
  EXPECT_EQ(GetObjectA(deadBitmap, sizeof b, &b), 0);
  // A buffer one byte too short is refused whole instead of being partly filled.
  EXPECT_EQ(GetObjectA(live.bm, sizeof b - 1, &b), 0);
  EXPECT_EQ(std::memcmp(&b, &before, sizeof b), 0);
  // With no buffer, the call returns the size the caller has to provide.
  EXPECT_EQ(GetObjectA(live.bm, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
}

// The colours are COLORREF values, blue in the high byte: 0xD8E9EC is red EC, green E9, blue D8.
// Each one is checked three ways: as a value, through its brush, and through the index posing as a
// brush.
TEST(GdiObjects, SysColorsAndTheirBrushes) {
  struct {
    int index;
    COLORREF color;
  } table[] = {
      {COLOR_3DFACE, 0xD8E9EC},      {COLOR_BTNTEXT, 0},           {COLOR_MENUTEXT, 0},
      {COLOR_WINDOWTEXT, 0},         {COLOR_BTNSHADOW, 0x99A8AC},  {COLOR_GRAYTEXT, 0x99A8AC},
      {COLOR_BTNHIGHLIGHT, 0xFFFFFF}, {COLOR_MENU, 0xFFFFFF},      {COLOR_WINDOW, 0xFFFFFF},
      {COLOR_HIGHLIGHTTEXT, 0xFFFFFF}, {COLOR_3DLIGHT, 0xE2EFF1},  {COLOR_3DDKSHADOW, 0x646F71},
      {COLOR_HIGHLIGHT, 0xC56A31},
  };
  MemDc m(1, 1);
  RECT r{0, 0, 1, 1};
  for (auto& t : table) {
    EXPECT_EQ(GetSysColor(t.index), t.color) << t.index;
    HBRUSH b = GetSysColorBrush(t.index);
    EXPECT_EQ(GetSysColorBrush(t.index), b);
    EXPECT_TRUE(DeleteObject(b));  // a no-op
    // This colour is not in the table, so a fill that did nothing cannot pass.
    m.Fill(0x123456);
    FillRect(m.dc, &r, b);
    EXPECT_EQ(m.At(0, 0), t.color) << t.index;
    // A class brush given as colour index + 1 fills the same.
    m.Fill(0x123456);
    // The added 1 keeps colour index 0 from looking like a null brush handle.
    EXPECT_TRUE(FillRect(m.dc, &r, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(t.index + 1))));
    EXPECT_EQ(m.At(0, 0), t.color) << t.index;
  }
  EXPECT_NE(GetSysColor(COLOR_3DFACE), GetSysColor(COLOR_MENU));
  // Indexes on either side of the valid range have no brush.
  EXPECT_EQ(GetSysColorBrush(-1), nullptr);
  EXPECT_EQ(GetSysColorBrush(31), nullptr);
}

}  // namespace
