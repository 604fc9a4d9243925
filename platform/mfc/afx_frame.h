// Frame windows and their control bars: the top-level window that a document
// template makes, lays out its bars and its client pane, and routes commands
// to the active view. Views, documents and templates are in afx_view.h,
// static splitters in afx_splitter.h, form views and dialog bars in
// afx_formview.h; all are included at the end.
#pragma once

#include "platform/mfc/afxwin.h"

class CView;
class CDocument;
class CDocTemplate;
class CFrameWnd;
class CMenu;

// Child ids the frame layout knows: bars are laid out first, then the pane
// with AFX_IDW_PANE_FIRST takes what is left. A splitter's panes count up
// from AFX_IDW_PANE_FIRST (16 per row).
constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
constexpr UINT AFX_IDW_CONTROLBAR_LAST = 0xE8FF;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDW_DIALOGBAR = 0xE805;
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
constexpr UINT AFX_IDW_PANE_LAST = 0xE9FF;

// The frame's title is "document - application" while this style is set.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

// Views are made without a border: a pane's window rectangle is its client rectangle.
constexpr DWORD AFX_WS_DEFAULT_VIEW = WS_CHILD | WS_VISIBLE;

// Sent by the frame to every window inside it when its first document is
// ready; a view answers with OnInitialUpdate. One of the layer's own numbers.
constexpr UINT WM_INITIALUPDATE = 0xC0B0;

// Control bar styles (CBRS_...): where the bar docks and how it behaves.
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
constexpr DWORD CBRS_BORDER_TOP = 0x0200;
constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT;
constexpr DWORD CBRS_RIGHT = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT;

// What the frame needs to make its client area: the document the new views
// show and the class of the view to make.
struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

// A bar docked at one edge of its frame (CBRS_ALIGN_...). The frame asks
// each visible bar for its size and gives it a strip of that thickness along
// its edge, in creation order, before the client pane gets the rest.
class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)

 public:
  CControlBar() = default;

  // The bar's size along (bHorz: a top or bottom bar) and across its edge;
  // bStretch asks it to span the frame. The base: m_sizeDefault.
  virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD dwStyle) { m_dwStyle = dwStyle; }
  // The frame the bar docks in.
  CFrameWnd* GetDockingFrame() const;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  // Commands of the bar's controls go to its frame (views and the application follow).
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  DWORD m_dwStyle = 0;
  CSize m_sizeDefault;

 protected:
  // Bars are members of their frame: nothing to delete.
  void PostNcDestroy() override {}

  DECLARE_MESSAGE_MAP()
};

// The top-level window of a document: made hidden by its template
// (LoadFrame), it lays out its bars and client pane on every size change but
// a minimisation, hands the focus and commands to its active view, and closes
// its document when the user closes it. Frames live on the heap and delete
// themselves when their window is gone.
class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)

 public:
  CFrameWnd() = default;
  ~CFrameWnd() override;

  // Place of a frame that does not say where it goes (the system's choice).
  static const CRect rectDefault;

  using CWnd::Create;
  // A top-level frame (no WS_CHILD) of that style; the creation context
  // reaches OnCreateClient. lpszMenuName is not used: frames show no menu bar.
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
              const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
              DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
  // The frame a template makes: hidden, titled with the first part of string
  // nIDResource, or the application's name when that is empty, with menu
  // nIDResource as its menu bar when the program has one.
  // On failure the frame object is gone.
  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);

  // Shows the frame: -1 shows a hidden frame normally and restores a minimised one.
  virtual void ActivateFrame(int nCmdShow = -1);
  // Bars first, then the client pane; never while minimised (sizes are kept).
  virtual void RecalcLayout(BOOL bNotify = TRUE);
  // Picks the first view as the active one; with bMakeVisible every window
  // inside gets WM_INITIALUPDATE and the frame is shown (with the
  // application's show command when it is the main window).
  virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
  // With FWS_ADDTOTITLE: "document - title"; otherwise the title is left alone.
  virtual void OnUpdateFrameTitle(BOOL bAddToTitle);

  CView* GetActiveView() const { return m_pViewActive; }
  // Makes pViewNew active and gives it the focus.
  void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
  // The active view's document.
  virtual CDocument* GetActiveDocument();
  // A view of the context's class as child nID; null when it cannot be made.
  CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);

  const CString& GetTitle() const { return m_strTitle; }
  void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle; }

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  // The active view (and its document), then the frame, then the application.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  CString m_strTitle;

 protected:
  // Makes the context's view, if it names one, as the client pane.
  virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
  int OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext);
  // The bars with ids in [nIDFirst, nIDLast] along their edges, then child nIDLeftOver in the rest.
  void RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver);
  void PostNcDestroy() override;

  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnSetFocus(CWnd* pOldWnd);

  CView* m_pViewActive = nullptr;
  UINT m_nIDHelp = 0;
  // The menu LoadFrame gave the frame; destroyed with the frame also after SetMenu(NULL) took it off.
  HMENU m_hMenuDefault = nullptr;
  BOOL m_bInRecalcLayout = FALSE;

  DECLARE_MESSAGE_MAP()
};

// Field `index` of string resource nIDResource, whose fields are separated by
// line feeds ("title\ndocument name\n..."); empty when missing.
CString AfxExtractDocString(UINT nIDResource, int index);

// The frame a window sits in: the nearest ancestor that is a CFrameWnd, or null.
CFrameWnd* AfxGetParentFrame(const CWnd* pWnd);

#include "platform/mfc/afx_splitter.h"
#include "platform/mfc/afx_view.h"
#include "platform/mfc/afx_formview.h"
