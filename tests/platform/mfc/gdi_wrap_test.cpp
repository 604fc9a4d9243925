// The GDI wrappers: selection handing back the replaced object's wrapper,
// FillSolidRect and Draw3dRect, the window DCs, and who deletes what.
#include "tests/platform/mfc/mfc_test_util.h"

using platform::mfc::testing::TemporaryWrapperCount;

namespace {

using GdiWrappers = mfctest::Fixture;

// A memory DC with a 32-bit bitmap selected.
struct Canvas {
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
  Canvas(int w, int h) {
    // Both objects are made compatible with the screen: a new memory DC holds a 1 x 1 monochrome
    // bitmap, so a bitmap compatible with that would have no colours.
    CClientDC screen(nullptr);
    dc.CreateCompatibleDC(&screen);
    bitmap.CreateCompatibleBitmap(&screen, w, h);
    old = dc.SelectObject(&bitmap);
  }
  // Members go in reverse order, the bitmap before the DC, so it has to be selected out first: a
  // bitmap still held by a DC cannot be deleted properly.
  ~Canvas() { dc.SelectObject(old); }
};

TEST_F(GdiWrappers, SelectObjectHandsBackTheReplacedObjectsWrapper) {
  Canvas c(8, 8);
  ASSERT_NE(c.old, nullptr);
  CDC fresh;
  ASSERT_TRUE(fresh.CreateCompatibleDC(nullptr));
  EXPECT_EQ(c.old->m_hObject, fresh.GetCurrentBitmap()->m_hObject) << "the default bitmap of a fresh memory DC";
  CPen red(PS_SOLID, 1, RGB(255, 0, 0)), blue(PS_SOLID, 1, RGB(0, 0, 255));
  CPen* first = c.dc.SelectObject(&red);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, &red);
  EXPECT_EQ(c.dc.SelectObject(&blue), &red) << "an attached wrapper comes back as itself";
  // Also frees both pens from the DC, which outlives them.
  EXPECT_EQ(c.dc.SelectObject(first), &blue);
  EXPECT_EQ(c.dc.GetCurrentBitmap(), &c.bitmap);

  CBrush green(RGB(0, 255, 0));
  CBrush* oldBrush = c.dc.SelectObject(&green);
  EXPECT_EQ(c.dc.SelectObject(oldBrush), &green);

  CRgn clip;
  ASSERT_TRUE(clip.CreateRectRgn(0, 0, 4, 4));
  // A region selects differently from the other objects: the result is the region's complexity,
  // and the DC keeps a copy, so nothing has to be selected back.
  EXPECT_EQ(c.dc.SelectObject(&clip), SIMPLEREGION);
  CRect box;
  EXPECT_EQ(c.dc.GetClipBox(&box), SIMPLEREGION);
  EXPECT_EQ(box, CRect(0, 0, 4, 4));
  EXPECT_GT(TemporaryWrapperCount(), 0u);  // the default pen, brush and bitmap
}

TEST_F(GdiWrappers, FillSolidRectAndDraw3dRect) {
  Canvas c(6, 5);
  c.dc.FillSolidRect(CRect(0, 0, 6, 5), RGB(1, 2, 3));
  // SetBkColor returns the colour it replaces, which is how the one left by the fill is read.
  EXPECT_EQ(c.dc.SetBkColor(0), RGB(1, 2, 3)) << "FillSolidRect sets the background colour";
  c.dc.FillSolidRect(1, 1, 2, 2, RGB(9, 9, 9));
  // Two pixels from 1 cover 1 and 2, so (3, 3) is the first diagonal pixel outside.
  EXPECT_EQ(c.dc.GetPixel(2, 2), RGB(9, 9, 9));
  EXPECT_EQ(c.dc.GetPixel(3, 3), RGB(1, 2, 3));

  const COLORREF T = RGB(200, 0, 0), B = RGB(0, 0, 200), _ = RGB(1, 2, 3);
  c.dc.FillSolidRect(CRect(0, 0, 6, 5), _);
  // Width 5 and height 4 put the right edge at x = 4 and the bottom at y = 3. The corners (4, 0)
  // and (0, 3) belong to the second colour, and the inside is left alone.
  c.dc.Draw3dRect(CRect(0, 0, 5, 4), T, B);
  const COLORREF expected[5][6] = {
      {T, T, T, T, B, _},
      {T, _, _, _, B, _},
      {T, _, _, _, B, _},
      {B, B, B, B, B, _},
      {_, _, _, _, _, _},
  };
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(c.dc.GetPixel(x, y), expected[y][x]) << x << "," << y;
}

TEST_F(GdiWrappers, WrappersDeleteWhatTheyMadeAndTemporariesNothing) {
  HPEN pen;
  HDC memory;
  {
    CPen p(PS_SOLID, 1, 0);
    // The raw handles outlive the block, so they can be probed once the wrappers are gone.
    pen = p;
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    memory = dc;
    EXPECT_EQ(CDC::FromHandle(memory), &dc);
    EXPECT_EQ(CGdiObject::FromHandle(pen), &p);
    EXPECT_EQ(CPen::FromHandle(pen), &p);
  }
  EXPECT_FALSE(DeleteObject(pen)) << "the pen went with its wrapper";
  EXPECT_EQ(SaveDC(memory), 0) << "the DC went with its wrapper";

  // Made by plain API calls, these handles have no owning wrapper, so FromHandle has to supply
  // temporary ones.
  HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
  HDC dc = CreateCompatibleDC(nullptr);
  CBrush* b = CBrush::FromHandle(brush);
  EXPECT_EQ(CBrush::FromHandle(brush), b) << "one temporary per handle";
  EXPECT_NE(static_cast<CGdiObject*>(b), CGdiObject::FromHandle(brush)) << "and per class";
  CDC* d = CDC::FromHandle(dc);
  EXPECT_EQ(b->m_hObject, brush);
  EXPECT_EQ(d->m_hDC, dc);
  // The idle pass deletes the temporaries. From here b and d dangle, so only the raw handles are
  // used.
  CWinThread().OnIdle(1);
  EXPECT_EQ(TemporaryWrapperCount(), 0u);
  EXPECT_NE(SaveDC(dc), 0) << "a temporary never deletes its DC";
  EXPECT_TRUE(DeleteObject(brush)) << "nor its object";
  DeleteDC(dc);

  // Detach hands the object back to the caller.
  CBrush keep(RGB(1, 1, 1));
  // After this the wrapper's destructor has nothing to delete, and looking the handle up yields a
  // temporary instead of keep.
  HGDIOBJ kept = keep.Detach();
  EXPECT_EQ(CGdiObject::FromHandle(kept)->m_hObject, kept);
  EXPECT_NE(CGdiObject::FromHandle(kept), &keep);
  EXPECT_TRUE(DeleteObject(kept));
}

TEST_F(GdiWrappers, FontsAndText) {
  CFont font;
  ASSERT_TRUE(font.CreateFont(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS,
                              DRAFT_QUALITY, VARIABLE_PITCH, "宋体"));
  LOGFONT lf{};
  ASSERT_GT(font.GetLogFont(&lf), 0);
  EXPECT_EQ(lf.lfHeight, -12);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_STREQ(lf.lfFaceName, "宋体");

  Canvas c(60, 20);
  CFont* old = c.dc.SelectObject(&font);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->m_hObject, GetStockObject(SYSTEM_FONT)) << "a new DC holds the system font";
  // Single-byte characters advance half the height, double-byte ones all of it.
  EXPECT_EQ(c.dc.GetTextExtent("ab麻", 4), CSize(24, 12));
  EXPECT_EQ(c.dc.GetTextExtent(CString("麻将")), CSize(24, 12));
  CRect r(0, 0, 100, 0);
  // DT_CALCRECT draws nothing; it shrinks the rectangle to the text, here two characters of 6, and
  // the call returns the height.
  EXPECT_EQ(c.dc.DrawText(CString("ab"), &r, DT_CALCRECT | DT_SINGLELINE), 12);
  EXPECT_EQ(r, CRect(0, 0, 12, 12));
  TEXTMETRIC tm{};
  ASSERT_TRUE(c.dc.GetTextMetrics(&tm));
  EXPECT_EQ(tm.tmHeight, 12);

  // A white ground and transparent text leave the glyph as the only source of black pixels to
  // count.
  c.dc.FillSolidRect(CRect(0, 0, 60, 20), RGB(255, 255, 255));
  c.dc.SetBkMode(TRANSPARENT);
  c.dc.SetTextColor(RGB(0, 0, 0));
  ASSERT_TRUE(c.dc.TextOut(0, 0, CString("麻")));
  int ink = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x)
      if (c.dc.GetPixel(x, y) == RGB(0, 0, 0)) {
        ++ink;
        EXPECT_TRUE(x < 12 && y < 12) << "ink outside the cell at " << x << "," << y;
      }
  // Without this the loop would also pass if no text had been drawn.
  EXPECT_GT(ink, 0);
  EXPECT_EQ(c.dc.SelectObject(old), &font);
}

// Paints its client area through CPaintDC; its erase goes through a temporary CDC.
class CPaintingWnd : public CWnd {
 public:
  int paints = 0;
  RECT paintBox{};

 protected:
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    ++paints;
    // Copied out because the paint DC, and its paint structure, end with this handler.
    paintBox = dc.m_ps.rcPaint;
    EXPECT_EQ(CDC::FromHandle(dc.m_hDC), &dc);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, RGB(0x10, 0x20, 0x30));
  }
  // TRUE reports the background as erased, leaving all the painting to OnPaint.
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPaintingWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TEST_F(GdiWrappers, PaintAndClientDCs) {
  CPaintingWnd w;
  ASSERT_TRUE(w.CreateEx(0, mfctest::OurClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 10, nullptr, nullptr));
  w.UpdateWindow();
  EXPECT_EQ(w.paints, 1);
  EXPECT_EQ(CRect(w.paintBox), CRect(0, 0, 20, 10));
  // PixelAt gives red in the high byte, while a COLORREF has it in the low one: RGB(0x10, 0x20,
  // 0x30) is 0x302010 but reads here as 0x102030.
  EXPECT_EQ(platform::testing::PixelAt(w.m_hWnd, 19, 9), 0x102030u);
  w.UpdateWindow();
  EXPECT_EQ(w.paints, 1) << "validated by EndPaint";

  {
    CClientDC dc(&w);
    dc.FillSolidRect(5, 5, 2, 2, RGB(0xFF, 0, 0));
    CPaintingWnd* same = &w;
    // A second DC on the same window sees what the first drew. Unlike CClientDC, it must be
    // released by hand.
    CDC* pdc = same->GetDC();
    EXPECT_EQ(pdc->GetPixel(5, 5), RGB(0xFF, 0, 0));
    same->ReleaseDC(pdc);
  }
  EXPECT_EQ(platform::testing::PixelAt(w.m_hWnd, 6, 6), 0xFF0000u);

  // Blits between wrappers.
  Canvas c(20, 10);
  CClientDC source(&w);
  ASSERT_TRUE(c.dc.BitBlt(0, 0, 20, 10, &source, 0, 0, SRCCOPY));
  EXPECT_EQ(c.dc.GetPixel(5, 5), RGB(0xFF, 0, 0));
  EXPECT_EQ(c.dc.GetPixel(0, 0), RGB(0x10, 0x20, 0x30));
  Canvas big(40, 20);
  ASSERT_TRUE(big.dc.StretchBlt(0, 0, 40, 20, &c.dc, 0, 0, 20, 10, SRCCOPY));
  // At double size, target pixel 11 comes from source pixel 11 / 2 = 5, inside the red square;
  // (39, 19) comes from (19, 9), outside it.
  EXPECT_EQ(big.dc.GetPixel(11, 11), RGB(0xFF, 0, 0));
  EXPECT_EQ(big.dc.GetPixel(39, 19), RGB(0x10, 0x20, 0x30));

  int saved = c.dc.SaveDC();
  c.dc.SetTextColor(RGB(7, 7, 7));
  EXPECT_TRUE(c.dc.RestoreDC(saved));
  // The setter returns the previous colour: black, the default, shows that RGB(7, 7, 7) was
  // undone.
  EXPECT_EQ(c.dc.SetTextColor(0), RGB(0, 0, 0));
}

}  // namespace
