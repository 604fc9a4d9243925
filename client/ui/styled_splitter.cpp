/*
 * Narrows the framework's splitter metrics and paints borders, bars and boxes according to
 * m_nStyle. The framework works out the rectangles and calls OnDrawSplitter for them; in the
 * bitmap styles BarBitmap picks a picture by the bar's shape and TileAnchored repeats it. The
 * bitmaps are borrowed and stay selected in a temporary memory DC only for the copy.
 */
#include "client/ui/styled_splitter.h"

#include <algorithm>

namespace {

// A null or dead handle gives 0 × 0, which callers take as nothing to draw.
CSize BitmapSize(HBITMAP bitmap) {
  BITMAP bm{};
  if (!bitmap || !::GetObject(bitmap, sizeof bm, &bm)) return CSize(0, 0);
  return CSize(bm.bmWidth, bm.bmHeight);
}

}  // namespace

CStyledSplitterWnd::CStyledSplitterWnd() : m_crBar(::GetSysColor(COLOR_BTNSHADOW)) {
  m_cxSplitter = m_cySplitter = 5;
  m_cxSplitterGap = m_cySplitterGap = 5;
  m_cxBorderShare = m_cyBorderShare = 0;
  m_cxBorder = m_cyBorder = 1;
}

// The framework's layout already works from the values set above, so a pane
// with a client edge overhangs its cell by the 1-pixel border.
BOOL CStyledSplitterWnd::PreCreateWindow(CREATESTRUCT& cs) {
  cs.style |= WS_CLIPCHILDREN;  // only the bars are the splitter's to paint
  return CSplitterWnd::PreCreateWindow(cs);
}

void CStyledSplitterWnd::RecalcLayout() { CSplitterWnd::RecalcLayout(); }

void CStyledSplitterWnd::TileAnchored(CDC* dc, HBITMAP bitmap, const CRect& rect) {
  const CSize size = BitmapSize(bitmap);
  if (size.cx <= 0 || size.cy <= 0 || rect.IsRectEmpty()) return;
  CDC mem;
  if (!mem.CreateCompatibleDC(dc)) return;
  HGDIOBJ old = ::SelectObject(mem.m_hDC, bitmap);
  // Tiles start on multiples of the bitmap size; each copy is clipped to rect.
  const int x0 = rect.left - ((rect.left % size.cx) + size.cx) % size.cx;
  // The second modulo keeps the offset from going negative: with tiles 8 high, top = -3 gives
  // offset 5 and y0 = -8, and top = 13 gives offset 5 and y0 = 8.
  const int y0 = rect.top - ((rect.top % size.cy) + size.cy) % size.cy;
  for (int y = y0; y < rect.bottom; y += size.cy)
    for (int x = x0; x < rect.right; x += size.cx) {
      const int l = std::max<int>(x, rect.left), t = std::max<int>(y, rect.top);
      const int r = std::min<int>(x + size.cx, rect.right), b = std::min<int>(y + size.cy, rect.bottom);
      dc->BitBlt(l, t, r - l, b - t, &mem, l - x, t - y, SRCCOPY);
    }
  ::SelectObject(mem.m_hDC, old);
}

void CStyledSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) {
  if (!pDC) {
    // The framework passes a null DC to have the area invalidated rather than painted, which the
    // base class handles.
    CSplitterWnd::OnDrawSplitter(pDC, nType, rect);
    return;
  }
  switch (m_nStyle) {
    case kFramework:
      if (nType == splitBorder)
        pDC->Draw3dRect(&rect, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
      else
        CSplitterWnd::OnDrawSplitter(pDC, nType, rect);
      return;
    case kFlat:
      if (nType == splitBorder) {
        pDC->Draw3dRect(&rect, ::GetSysColor(COLOR_GRAYTEXT), ::GetSysColor(COLOR_BTNHIGHLIGHT));
        return;
      }
      CSplitterWnd::OnDrawSplitter(pDC, nType, rect);
      // The fill comes after the framework's drawing, which would otherwise cover it.
      if (nType == splitBar) pDC->FillSolidRect(&rect, m_crBar);
      return;
    default:
      if (nType == splitBorder) return;
      CSplitterWnd::OnDrawSplitter(pDC, nType, rect);
      if (nType != splitBar) return;
      // Without a bitmap for this direction nothing is tiled, and the framework's bar drawn just
      // before stays visible.
      TileAnchored(pDC, BarBitmap(rect), rect);
      if (m_nStyle == kBitmapMark) {
        const CSize mark = BitmapSize(m_hMark);
        if (mark.cx > 0 && mark.cy > 0) {
          CDC mem;
          if (!mem.CreateCompatibleDC(pDC)) return;
          HGDIOBJ old = ::SelectObject(mem.m_hDC, m_hMark);
          pDC->BitBlt(rect.left, rect.top, mark.cx, mark.cy, &mem, 0, 0, SRCCOPY);
          ::SelectObject(mem.m_hDC, old);
        }
      }
  }
}
