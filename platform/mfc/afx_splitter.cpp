// CSplitterWnd: static splitters, the row/column rule, pane placement in
// one batch and the drawing of borders, bars and intersections.
#include <algorithm>

#include "platform/mfc/afx_frame.h"
#include "platform/mfc/afx_state.h"

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
  ON_WM_SIZE()
  ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

constexpr int kMaxPanes = 16;  // per row and per column: ids are row * 16 + col

}  // namespace

// One pass from first to last, with `left` as the room still free. Size 300, gap 7 and two ideals
// of 100 before the last entry give 100, 100 and 86: 300 - 107 - 107 = 86.
void AfxLayoutRowCol(AfxRowColLayoutEntry* entries, int count, int size, int gap) {
  if (!entries || count <= 0) return;
  // A lone entry fills the whole size whatever its ideal and minimum; a negative size, from a
  // window smaller than its borders, becomes 0.
  if (count == 1) {
    entries[0].nCurSize = std::max(size, 0);
    return;
  }
  int left = size;
  for (int i = 0; i < count; ++i) {
    AfxRowColLayoutEntry& e = entries[i];
    // The gap is subtracted even when the entry used up the room, so `left` can be negative here:
    // 5 left, 5 taken and a gap of 7 leave -7.
    if (left <= 0) {
      e.nCurSize = 0;  // no room left
      continue;
    }
    int want;
    if (i == count - 1) {
      want = left;
    } else {
      want = e.nIdealSize < e.nMinSize ? 0 : e.nIdealSize;
      if (want > left) want = left;
    }
    // The first entry has no predecessor to take its space, so it stays even below its minimum.
    // For the others, with 13 left and a minimum of 20, the previous entry grows by 15 and `left`
    // = 0 hides all that follow.
    if (want < e.nMinSize && i != 0) {
      // Too small to show: hidden, and its space goes to the previous entry.
      e.nCurSize = 0;
      entries[i - 1].nCurSize += left + 2;
      left = 0;
      continue;
    }
    e.nCurSize = want;
    left -= want + gap;
  }
}

// ---- creation ----------------------------------------------------------------------

CSplitterWnd::CSplitterWnd() = default;

CSplitterWnd::~CSplitterWnd() = default;

BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID) {
  if (m_hWnd || !pParentWnd || nRows < 1 || nCols < 1 || nRows > kMaxPanes || nCols > kMaxPanes) return FALSE;
  m_nMaxRows = m_nRows = nRows;
  m_nMaxCols = m_nCols = nCols;
  // Both arrays are sized before the window is made, because creation can already send WM_SIZE and
  // the layout indexes them by row and column.
  m_pRowInfo.assign(static_cast<size_t>(nRows), CRowColInfo{0, 0, 0});
  m_pColInfo.assign(static_cast<size_t>(nCols), CRowColInfo{0, 0, 0});
  LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                    reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
  // Made empty, so the parent's first placement is a change that lays the panes out.
  if (!CreateEx(0, cls, nullptr, (dwStyle | WS_CHILD) & ~WS_BORDER, CRect(0, 0, 0, 0), pParentWnd, nID)) {
    // Zero counts make the range checks of the other methods refuse any cell, and CreateStatic can
    // be tried again.
    m_nRows = m_nCols = m_nMaxRows = m_nMaxCols = 0;
    m_pRowInfo.clear();
    m_pColInfo.clear();
    return FALSE;
  }
  return TRUE;
}

BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) {
  if (!m_hWnd || row < 0 || col < 0 || row >= m_nRows || col >= m_nCols) return FALSE;
  // The cast of the created object below is unchecked, so the class has to be proved a CWnd first.
  if (!pViewClass || !pViewClass->IsDerivedFrom(RUNTIME_CLASS(CWnd))) return FALSE;
  const int id = IdFromRowCol(row, col);
  if (::GetDlgItem(m_hWnd, id)) return FALSE;  // the cell is taken
  // The sizes belong to the whole column and row, so the last view created in a column decides its
  // width. They take effect at the next RecalcLayout, which is not called here.
  m_pColInfo[static_cast<size_t>(col)].nIdealSize = sizeInit.cx;
  m_pRowInfo[static_cast<size_t>(row)].nIdealSize = sizeInit.cy;
  auto* pane = static_cast<CWnd*>(pViewClass->CreateObject());
  if (!pane) return FALSE;
  // Borderless, whatever the class would choose: the pane's window rectangle is its cell.
  // A view that fails has deleted itself (PostNcDestroy).
  return pane->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(CPoint(0, 0), sizeInit), this,
                      static_cast<UINT>(id), pContext);
}

// ---- rows, columns and panes ------------------------------------------------------

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const {
  if (row < 0 || row >= m_nRows) {
    cyCur = cyMin = 0;
    return;
  }
  cyCur = m_pRowInfo[static_cast<size_t>(row)].nCurSize;
  cyMin = m_pRowInfo[static_cast<size_t>(row)].nMinSize;
}

void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin) {
  // Invalid values leave the old ones in place. Valid ones change only the wishes; nCurSize
  // follows at the next RecalcLayout.
  if (row < 0 || row >= m_nRows || cyIdeal < 0 || cyMin < 0) return;
  m_pRowInfo[static_cast<size_t>(row)].nIdealSize = cyIdeal;
  m_pRowInfo[static_cast<size_t>(row)].nMinSize = cyMin;
}

void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const {
  if (col < 0 || col >= m_nCols) {
    cxCur = cxMin = 0;
    return;
  }
  cxCur = m_pColInfo[static_cast<size_t>(col)].nCurSize;
  cxMin = m_pColInfo[static_cast<size_t>(col)].nMinSize;
}

void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin) {
  if (col < 0 || col >= m_nCols || cxIdeal < 0 || cxMin < 0) return;
  m_pColInfo[static_cast<size_t>(col)].nIdealSize = cxIdeal;
  m_pColInfo[static_cast<size_t>(col)].nMinSize = cxMin;
}

int CSplitterWnd::IdFromRowCol(int row, int col) const {
  // Row 1, column 2 is 18 past the first pane id. Columns stay below 16, so no two cells share an
  // id; IsChildPane reverses this sum.
  return static_cast<int>(AFX_IDW_PANE_FIRST) + row * kMaxPanes + col;
}

CWnd* CSplitterWnd::GetPane(int row, int col) const {
  if (!m_hWnd || row < 0 || col < 0 || row >= m_nRows || col >= m_nCols) return nullptr;
  return FromHandle(::GetDlgItem(m_hWnd, IdFromRowCol(row, col)));
}

BOOL CSplitterWnd::IsChildPane(CWnd* pWnd, int* pRow, int* pCol) {
  // Only direct children count: a control inside a pane is not a pane.
  if (!pWnd || !m_hWnd || ::GetParent(pWnd->m_hWnd) != m_hWnd) return FALSE;
  const int id = ::GetDlgCtrlID(pWnd->m_hWnd) - static_cast<int>(AFX_IDW_PANE_FIRST);
  const int row = id / kMaxPanes, col = id % kMaxPanes;
  // The sign needs its own test: division truncates toward zero, so -1 would give row 0, column -1
  // and pass both upper bounds.
  if (id < 0 || row >= m_nRows || col >= m_nCols) return FALSE;
  if (pRow) *pRow = row;
  if (pCol) *pCol = col;
  return TRUE;
}

// ---- layout ------------------------------------------------------------------------

void CSplitterWnd::GetInsideRect(CRect& rect) const {
  ::GetClientRect(m_hWnd, &rect);
  // A client area smaller than the borders gives a negative size (0 wide with borders of 2 gives
  // -4), which the layout rule turns into entries of 0.
  rect.DeflateRect(m_cxBorder, m_cyBorder);
}

// Reads the current sizes, so the layout rule must have run since the last change. With a border
// of 2, a gap of 7 and columns of 100 and 193, the cells span x 2..102 and 109..302.
std::vector<CRect> CSplitterWnd::CellRects() const {
  CRect inside;
  GetInsideRect(inside);
  std::vector<CRect> cells;
  cells.reserve(static_cast<size_t>(m_nRows * m_nCols));
  int y = inside.top;
  for (int row = 0; row < m_nRows; ++row) {
    const int cy = m_pRowInfo[static_cast<size_t>(row)].nCurSize;
    int x = inside.left;
    for (int col = 0; col < m_nCols; ++col) {
      const int cx = m_pColInfo[static_cast<size_t>(col)].nCurSize;
      cells.emplace_back(x, y, x + cx, y + cy);
      x += cx + m_cxSplitterGap;
    }
    y += cy + m_cySplitterGap;
  }
  return cells;
}

void CSplitterWnd::RecalcLayout() {
  if (!m_hWnd || m_nRows == 0 || m_nCols == 0) return;
  CRect inside;
  GetInsideRect(inside);
  AfxLayoutRowCol(m_pColInfo.data(), m_nCols, inside.Width(), m_cxSplitterGap);
  AfxLayoutRowCol(m_pRowInfo.data(), m_nRows, inside.Height(), m_cySplitterGap);
  const std::vector<CRect> cells = CellRects();
  // The count is only a starting capacity, 10 for a 2 by 2 grid; DeferWindowPos may return a
  // different handle, which has to replace this one.
  HDWP batch = ::BeginDeferWindowPos((m_nCols + 1) * (m_nRows + 1) + 1);
  for (int row = 0; row < m_nRows; ++row)
    for (int col = 0; col < m_nCols; ++col) {
      HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(row, col));
      if (!pane) continue;
      CRect r = cells[static_cast<size_t>(row * m_nCols + col)];
      if (r.Width() <= 0 || r.Height() <= 0) {
        // Both sides collapse even if only one was 0, and the inflation below is skipped, as it
        // would give the pane a visible size again.
        r.right = r.left, r.bottom = r.top;  // a hidden entry: no room
      } else {
        // A pane with a client edge, or a nested splitter, covers the border around its cell.
        CWnd* w = FromHandlePermanent(pane);
        const bool splitter = w && w->IsKindOf(RUNTIME_CLASS(CSplitterWnd));
        // With borders of 2, a cell at 2..102 becomes a window at 0..104.
        if (splitter || (::GetWindowLongPtrA(pane, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) r.InflateRect(m_cxBorder, m_cyBorder);
      }
      // The comparison comes after the inflation, so a pane already in place is left out of the
      // batch.
      if (batch && platform::mfc::RectInParent(pane) != r)
        batch = ::DeferWindowPos(batch, pane, nullptr, r.left, r.top, r.Width(), r.Height(),
                                 SWP_NOACTIVATE | SWP_NOZORDER);
    }
  // A failed DeferWindowPos returns null and abandons the batch, so it must not be ended then.
  if (batch) ::EndDeferWindowPos(batch);
  // Without a DC this only invalidates; the drawing follows in OnPaint.
  DrawAllSplitBars(nullptr);
}

void CSplitterWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // A minimized window has no useful client area, and laying out over it would collapse the panes.
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

// ---- drawing ----------------------------------------------------------------------

void CSplitterWnd::DrawAllSplitBars(CDC* pDC) {
  if (!m_hWnd || m_nRows == 0 || m_nCols == 0) return;
  CRect client;
  ::GetClientRect(m_hWnd, &client);
  const std::vector<CRect> cells = CellRects();
  // Borders around the panes that show.
  for (const CRect& cell : cells) {
    if (cell.Width() <= 0 || cell.Height() <= 0) continue;
    CRect border = cell;
    border.InflateRect(m_cxBorder, m_cyBorder);
    OnDrawSplitter(pDC, splitBorder, border);
  }
  // Bars across the whole splitter, centred in the gaps after each column and row but the last.
  std::vector<CRect> vertical, horizontal;
  for (int col = 0; col + 1 < m_nCols; ++col) {
    const int gapLeft = cells[static_cast<size_t>(col)].right;
    // With the default values and a column ending at 102, the bar runs from 101 to 110: the 7
    // pixel gap plus one pixel of border share on each side.
    CRect bar(gapLeft + (m_cxSplitterGap - m_cxSplitter) / 2 - m_cxBorderShare, client.top, 0, client.bottom);
    bar.right = bar.left + m_cxSplitter + 2 * m_cxBorderShare;
    vertical.push_back(bar);
    OnDrawSplitter(pDC, splitBar, bar);
  }
  for (int row = 0; row + 1 < m_nRows; ++row) {
    // The row's first cell is enough, as the cells of a row share one bottom edge.
    const int gapTop = cells[static_cast<size_t>(row * m_nCols)].bottom;
    CRect bar(client.left, gapTop + (m_cySplitterGap - m_cySplitter) / 2 - m_cyBorderShare, client.right, 0);
    bar.bottom = bar.top + m_cySplitter + 2 * m_cyBorderShare;
    horizontal.push_back(bar);
    OnDrawSplitter(pDC, splitBar, bar);
  }
  for (const CRect& v : vertical)
    for (const CRect& h : horizontal) {
      CRect both;
      // Intersections come last so that they cover the bars drawn before them; three columns and
      // two rows give two.
      if (both.IntersectRect(&v, &h)) OnDrawSplitter(pDC, splitIntersection, both);
    }
}

// Overrides are also called with a null pDC, from RecalcLayout, and have to handle it before
// drawing.
void CSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) {
  if (!pDC) {
    ::InvalidateRect(m_hWnd, &rect, TRUE);
    return;
  }
  if (nType == splitBorder) {
    // Shadow on the top and left with highlight on the bottom and right makes the pane look
    // sunken.
    pDC->Draw3dRect(&rect, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    return;
  }
  pDC->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
}

void CSplitterWnd::OnPaint() {
  CPaintDC dc(this);
  // Uses the sizes of the last layout; painting never recomputes them.
  DrawAllSplitBars(&dc);
}

// ---- routing --------------------------------------------------------------------------

BOOL CSplitterWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The splitter's own handlers come first; the parent is asked only if they return FALSE.
  return CWnd::OnCommand(wParam, lParam) || platform::mfc::CommandToParent(m_hWnd, wParam, lParam);
}

BOOL CSplitterWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (CWnd::OnNotify(wParam, lParam, pResult)) return TRUE;
  HWND parent = ::GetParent(m_hWnd);
  if (!parent) return FALSE;
  LRESULT r = ::SendMessageA(parent, WM_NOTIFY, wParam, lParam);
  if (pResult) *pResult = r;
  // Once the parent has been asked, the notification counts as handled even if its answer is 0;
  // that answer travels in pResult.
  return TRUE;
}
