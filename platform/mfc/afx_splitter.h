// Static splitter windows: a grid of panes (views or nested splitters) with
// bars between them, laid out from each row's and column's ideal and
// minimum sizes. Derived classes tune the protected layout values and may
// draw every element themselves (OnDrawSplitter). Included by afx_frame.h.
#pragma once

#include <vector>

#include "platform/mfc/afx_frame.h"

// The row/column rule over `size` pixels: every entry but the last takes its
// ideal size (0 below its minimum), the last the rest; an entry that no
// longer fits is shrunk, or hidden below its minimum (its space then goes to
// the previous entry, plus 2 pixels); `gap` pixels are left between entries
// while there is room. Fills each nCurSize.
struct AfxRowColLayoutEntry {
  int nMinSize;
  int nIdealSize;
  int nCurSize;
};
void AfxLayoutRowCol(AfxRowColLayoutEntry* entries, int count, int size, int gap);

class CSplitterWnd : public CWnd {
  DECLARE_DYNAMIC(CSplitterWnd)

 public:
  // The elements OnDrawSplitter is asked to draw.
  enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };

  CSplitterWnd();
  ~CSplitterWnd() override;

  // A splitter of nRows × nCols panes (each 1..16) as child nID of
  // pParentWnd; inside another splitter nID is that splitter's
  // IdFromRowCol of the cell it fills.
  virtual BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle = WS_CHILD | WS_VISIBLE,
                            UINT nID = AFX_IDW_PANE_FIRST);
  // A borderless view of pViewClass in the cell; sizeInit becomes the
  // column's ideal width and the row's ideal height. FALSE when the cell is
  // taken or the view cannot be made (the view object is then gone).
  virtual BOOL CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);

  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nCols; }
  void GetRowInfo(int row, int& cyCur, int& cyMin) const;
  void SetRowInfo(int row, int cyIdeal, int cyMin);
  void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
  void SetColumnInfo(int col, int cxIdeal, int cxMin);

  // The window in the cell, null when it holds none.
  CWnd* GetPane(int row, int col) const;
  BOOL IsChildPane(CWnd* pWnd, int* pRow, int* pCol);
  int IdFromRowCol(int row, int col) const;

  // Lays the panes out over the inside rectangle, moves those whose place
  // changed in one batch and redraws the bars.
  virtual void RecalcLayout();
  // Draws one element; a null DC asks for it to be invalidated instead.
  // The base draws a border as a sunken one-pixel line and fills the
  // others with the button face colour.
  virtual void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect);

 protected:
  typedef AfxRowColLayoutEntry CRowColInfo;

  // The client rectangle less the client border.
  virtual void GetInsideRect(CRect& rect) const;
  // Every border, bar and intersection through OnDrawSplitter (null DC: invalidated).
  void DrawAllSplitBars(CDC* pDC);
  // The cells' rectangles in client coordinates: pane (row, col) at [row * cols + col].
  std::vector<CRect> CellRects() const;

  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnPaint();
  // Commands and notifications of the panes' controls go on to the parent.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  // Layout values in pixels, set by derived constructors: bar thickness,
  // gap between panes, part of a pane's border under a bar, client border.
  int m_cxSplitter = 7, m_cySplitter = 7;
  int m_cxSplitterGap = 7, m_cySplitterGap = 7;
  int m_cxBorderShare = 1, m_cyBorderShare = 1;
  int m_cxBorder = 2, m_cyBorder = 2;

  int m_nMaxRows = 0, m_nMaxCols = 0;
  int m_nRows = 0, m_nCols = 0;
  std::vector<CRowColInfo> m_pColInfo;
  std::vector<CRowColInfo> m_pRowInfo;

  DECLARE_MESSAGE_MAP()
};
