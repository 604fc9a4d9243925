// The main frame's static splitters: thin bars and borders, painted in one
// of four styles, the skinned one tiling the skin's bar bitmaps.
#pragma once

#include "platform/mfc/afxwin.h"

class CStyledSplitterWnd : public CSplitterWnd {
 public:
  enum Style { kFramework = 0, kFlat = 1, kBitmap = 2, kBitmapMark = 3 };

  CStyledSplitterWnd();

  void SetStyle(int style) { m_nStyle = style; }
  int GetStyle() const { return m_nStyle; }
  // Bitmaps stay the skin library's: never freed here.
  void SetBitmaps(HBITMAP vertical, HBITMAP horizontal) {
    m_hVertical = vertical;
    m_hHorizontal = horizontal;
  }
  void SetMarkBitmap(HBITMAP mark) { m_hMark = mark; }
  // The bitmap a bar of this size is tiled with: vertical unless wider than high.
  HBITMAP BarBitmap(const CRect& bar) const { return bar.Width() <= bar.Height() ? m_hVertical : m_hHorizontal; }

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void RecalcLayout() override;
  void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) override;

  // Tiles `bitmap` over rect on a grid anchored at the DC's origin, so
  // neighbouring bars continue one pattern. Nothing without a bitmap.
  static void TileAnchored(CDC* dc, HBITMAP bitmap, const CRect& rect);

 protected:
  int m_nStyle = kFramework;
  COLORREF m_crBar;
  HBITMAP m_hVertical = nullptr;
  HBITMAP m_hHorizontal = nullptr;
  HBITMAP m_hMark = nullptr;
};
