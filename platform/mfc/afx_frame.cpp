// CFrameWnd and CControlBar: frame creation, bar and client layout, the
// active view, command routing and closing with the document.
#include <algorithm>
#include <vector>

#include "platform/mfc/afx_frame.h"
#include "platform/mfc/afx_state.h"
#include "platform/user/resources.h"

// Bars get run-time type information only, enough for the IsKindOf test in RepositionBars; frames
// can also be made by class through CreateObject.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

namespace {

// The class of frames and views: double clicks, redrawn on size, window colour behind.
LPCTSTR FrameOrViewClass() {
  // A system colour given in place of a brush is its index plus one, so that index 0 is not taken
  // for a null brush.
  return AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorA(nullptr, IDC_ARROW),
                             reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1)));
}

// Adds a move to the batch only when the child is not there already.
HDWP DeferMove(HDWP batch, HWND child, const CRect& r) {
  // A null batch stays null: once a deferral has failed, the remaining moves are dropped and the
  // caller skips EndDeferWindowPos.
  if (!batch || platform::mfc::RectInParent(child) == r) return batch;
  return ::DeferWindowPos(batch, child, nullptr, r.left, r.top, r.Width(), r.Height(),
                          SWP_NOACTIVATE | SWP_NOZORDER);
}

// The first view with the id among the descendants, nearest first.
CView* FindPaneView(HWND parent, UINT nID) {
  // Breadth first: each round looks at all children of one level and collects them as the parents
  // of the next.
  std::vector<HWND> level{parent};
  while (!level.empty()) {
    std::vector<HWND> next;
    for (HWND h : level)
      for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        CWnd* w = CWnd::FromHandlePermanent(c);
        // Id and class must both match. A child that has the id but is no CView is not returned;
        // its own children are searched in the next round.
        if (w && static_cast<UINT>(::GetDlgCtrlID(c)) == nID && w->IsKindOf(RUNTIME_CLASS(CView)))
          return static_cast<CView*>(w);
        next.push_back(c);
      }
    level.swap(next);
  }
  return nullptr;
}

// Sends the message to every window inside parent, each before its own children.
void SendToDescendants(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
  // The children are listed before anything is sent, because a handler may create, destroy or
  // reorder windows and so upset a walk along the live sibling chain.
  std::vector<HWND> children;
  for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  for (HWND c : children) {
    // An earlier sibling's handler may have destroyed this one.
    if (!::IsWindow(c)) continue;
    ::SendMessageA(c, message, wParam, lParam);
    // Descending after the send also reaches children that the window made while handling the
    // message.
    SendToDescendants(c, message, wParam, lParam);
  }
}

}  // namespace

namespace platform::mfc {

CRect RectInParent(HWND child) {
  // The rectangle comes in screen coordinates and is mapped as two points into the parent's client
  // area. With the parent's client origin at screen (100, 200), a child at (110, 220) gets left 10
  // and top 20.
  CRect r;
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<LPPOINT>(&r), 2);
  return r;
}

// The parent's answer to WM_COMMAND is taken as the handled flag; without a parent the command
// counts as not handled.
BOOL CommandToParent(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  HWND parent = ::GetParent(hWnd);
  return parent ? static_cast<BOOL>(::SendMessageA(parent, WM_COMMAND, wParam, lParam)) : FALSE;
}

}  // namespace platform::mfc

CString AfxExtractDocString(UINT nIDResource, int index) {
  char text[512];
  // The result is the length without the terminator, 0 when the string is missing. Text beyond 511
  // characters is cut off.
  const int n = ::LoadStringA(AfxGetResourceHandle(), nIDResource, text, sizeof text);
  CString full(text, n > 0 ? n : 0);
  // Each pass moves start just behind the next line feed. For "Title\nDoc\nExt" and index 1, the
  // feed at 5 puts start at 6, the next feed is at 9, and Mid(6, 3) gives "Doc". Too few fields
  // end in an empty string.
  int start = 0;
  for (int i = 0; i < index; ++i) {
    start = full.Find('\n', start);
    if (start < 0) return CString();
    ++start;
  }
  const int end = full.Find('\n', start);
  // The last field has no line feed behind it and runs to the end of the string.
  return end < 0 ? full.Mid(start) : full.Mid(start, end - start);
}

CFrameWnd* AfxGetParentFrame(const CWnd* pWnd) {
  if (!pWnd) return nullptr;
  // The walk starts at the parent, so a frame is never its own parent frame. For an owned popup
  // GetParent gives the owner, and the search goes on from there.
  for (HWND h = ::GetParent(pWnd->m_hWnd); h; h = ::GetParent(h)) {
    CWnd* w = CWnd::FromHandlePermanent(h);
    if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(w);
  }
  return nullptr;
}

// ---- control bars ----------------------------------------------------------------

CSize CControlBar::CalcFixedLayout(BOOL, BOOL) { return m_sizeDefault; }

CFrameWnd* CControlBar::GetDockingFrame() const { return AfxGetParentFrame(this); }

BOOL CControlBar::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW),
                                       reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
  return CWnd::PreCreateWindow(cs);
}

BOOL CControlBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The parent is asked only when the bar's own handling returns 0, so a command the bar takes is
  // not handled twice.
  return CWnd::OnCommand(wParam, lParam) || platform::mfc::CommandToParent(m_hWnd, wParam, lParam);
}

// ---- creation --------------------------------------------------------------------

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = FrameOrViewClass();
  return CWnd::PreCreateWindow(cs);
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR, DWORD dwExStyle, CCreateContext* pContext) {
  m_strTitle = lpszWindowName;
  // CW_USEDEFAULT is the lowest int, so computing 0 - CW_USEDEFAULT for rectDefault would
  // overflow; it is passed on as the size instead. Only rect.left decides this. An ordinary rect
  // from 10 to 110 gives a width of 100.
  const int cx = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.right - rect.left;
  const int cy = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.bottom - rect.top;
  // With WS_CHILD masked out, the handle of pParentWnd makes that window the owner, not a parent.
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle & ~WS_CHILD, rect.left, rect.top, cx, cy,
                  pParentWnd ? pParentWnd->m_hWnd : nullptr, nullptr, pContext);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  m_nIDHelp = nIDResource;
  // The title is the first part of the resource's string; without one, the application's name.
  CString title = AfxExtractDocString(nIDResource, 0);
  CWinApp* app = AfxGetApp();
  if (title.IsEmpty() && app && app->m_pszAppName) title = app->m_pszAppName;
  // OnCreate, the client view and the first layout all run inside this call. After a failure no
  // member may be touched, as the object has deleted itself.
  if (!Create(nullptr, title, dwDefaultStyle, rectDefault, pParentWnd, nullptr, 0, pContext)) return FALSE;
  // A missing menu resource is no failure: the frame then stays without a menu bar and
  // m_hMenuDefault stays null.
  if (HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource))) {
    m_hMenuDefault = menu;
    ::SetMenu(m_hWnd, menu);
  }
  return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  // This is the pContext that Create was given; it may be null, which OnCreateClient accepts.
  auto* context = static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams);
  return OnCreateHelper(lpCreateStruct, context);
}

int CFrameWnd::OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  // The client view must exist before RecalcLayout, since CreateView makes it with an empty
  // rectangle. Returning -1 makes the window creation fail.
  if (!OnCreateClient(lpcs, pContext)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  // A frame without a context or view class is valid and simply has no client pane; only a named
  // view that cannot be made fails the creation.
  if (pContext && pContext->m_pNewViewClass) return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
  // The class check is what makes the cast of the new object to CWnd valid.
  if (!pContext || !pContext->m_pNewViewClass || !pContext->m_pNewViewClass->IsDerivedFrom(RUNTIME_CLASS(CWnd)))
    return nullptr;
  auto* view = static_cast<CWnd*>(pContext->m_pNewViewClass->CreateObject());
  if (!view) return nullptr;
  // A failed view has deleted itself (PostNcDestroy).
  if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, nID, pContext)) return nullptr;
  return view;
}

void CFrameWnd::PostNcDestroy() { delete this; }

// ---- layout ----------------------------------------------------------------------

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // Minimised, the client area is 0 x 0: laying out would squash every pane.
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::RecalcLayout(BOOL) {
  // Moving children can send messages that ask for a layout again; the flag turns such nested
  // calls into no-ops.
  if (m_bInRecalcLayout || !m_hWnd || ::IsIconic(m_hWnd)) return;
  m_bInRecalcLayout = TRUE;
  RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, AFX_IDW_PANE_FIRST);
  m_bInRecalcLayout = FALSE;
}

void CFrameWnd::RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver) {
  // What the bars have not yet taken. In an 800 x 600 client area, a top bar 30 high leaves (0,
  // 30, 800, 600); a left bar 100 wide then gets (0, 30, 100, 600) and the pane gets (100, 30,
  // 800, 600).
  CRect rest;
  ::GetClientRect(m_hWnd, &rest);
  std::vector<std::pair<HWND, CRect>> moves;
  // New children join the bottom of the z-order: bars dock in creation order.
  std::vector<HWND> children;
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  for (HWND c : children) {
    const UINT id = static_cast<UINT>(::GetDlgCtrlID(c));
    // IsWindowVisible is also false for a child of a hidden frame, so a layout before the frame is
    // shown gives its bars no space.
    if (id < nIDFirst || id > nIDLast || !::IsWindowVisible(c)) continue;
    CWnd* w = FromHandlePermanent(c);
    if (!w || !w->IsKindOf(RUNTIME_CLASS(CControlBar))) continue;
    auto* bar = static_cast<CControlBar*>(w);
    const DWORD align = bar->m_dwStyle & CBRS_ALIGN_ANY;
    const BOOL horz = (align & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0;
    CSize size = bar->CalcFixedLayout(TRUE, horz);
    CRect r = rest;
    if (align & CBRS_ALIGN_TOP) {
      // The thickness is limited to what is left, so a bar too large for a small frame cannot push
      // rest past its opposite edge.
      r.bottom = r.top + std::min<int>(size.cy, rest.Height());
      rest.top = r.bottom;
    } else if (align & CBRS_ALIGN_BOTTOM) {
      r.top = r.bottom - std::min<int>(size.cy, rest.Height());
      rest.bottom = r.top;
    } else if (align & CBRS_ALIGN_LEFT) {
      r.right = r.left + std::min<int>(size.cx, rest.Width());
      rest.left = r.right;
    } else if (align & CBRS_ALIGN_RIGHT) {
      r.left = r.right - std::min<int>(size.cx, rest.Width());
      rest.right = r.left;
    } else {
      continue;  // a floating bar keeps its place
    }
    moves.emplace_back(c, r);
  }
  // The pane comes last because only now is rest final. It is found by id alone and need not be a
  // view.
  if (HWND pane = ::GetDlgItem(m_hWnd, static_cast<int>(nIDLeftOver))) moves.emplace_back(pane, rest);
  HDWP batch = ::BeginDeferWindowPos(static_cast<int>(moves.size()));
  for (auto& [h, r] : moves) batch = DeferMove(batch, h, r);
  if (batch) ::EndDeferWindowPos(batch);
}

// ---- showing and the first update -----------------------------------------------

void CFrameWnd::ActivateFrame(int nCmdShow) {
  // A frame that is already visible and not minimised keeps -1, and is then neither shown again
  // nor raised.
  if (nCmdShow == -1) {
    if (!IsWindowVisible())
      nCmdShow = SW_SHOWNORMAL;
    else if (IsIconic())
      nCmdShow = SW_RESTORE;
  }
  if (nCmdShow != -1) {
    ShowWindow(nCmdShow);
    BringWindowToTop();
  }
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
  // Stays null when the frame already had an active view, so the activation below is reported only
  // for a view picked here.
  CView* view = nullptr;
  if (!m_pViewActive) {
    view = FindPaneView(m_hWnd, AFX_IDW_PANE_FIRST);
    // The notice is held back with FALSE; OnActivateView follows once the frame is shown and laid
    // out.
    if (view) SetActiveView(view, FALSE);
  }
  if (bMakeVisible) {
    // Sent before the frame is shown, so the views have done their first update when they appear.
    SendToDescendants(m_hWnd, WM_INITIALUPDATE, 0, 0);
    int nCmdShow = -1;
    CWinThread* thread = AfxGetThread();
    CWinApp* app = AfxGetApp();
    if (thread && thread->m_pMainWnd == this && app && static_cast<CWinThread*>(app) == thread) {
      nCmdShow = app->m_nCmdShow;
      app->m_nCmdShow = -1;  // only the first frame takes the program's show command
    }
    ActivateFrame(nCmdShow);
    // Needed after showing: only now do the bars count as visible and get their strips, which
    // earlier layouts left to the pane.
    RecalcLayout();
    if (view) view->OnActivateView(TRUE, view, view);
  }
  if (pDoc) pDoc->UpdateFrameCounts();
  OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  if (!bAddToTitle || !(GetStyle() & FWS_ADDTOTITLE)) return;
  CDocument* doc = GetActiveDocument();
  // A document titled "Plan" in a frame titled "App" gives "Plan - App". If either part is empty,
  // the other stands alone without the dash.
  CString text = doc ? doc->GetTitle() : CString();
  if (!m_strTitle.IsEmpty()) {
    if (!text.IsEmpty()) text += " - ";
    text += m_strTitle;
  }
  SetWindowText(text);
}

// ---- the active view and command routing --------------------------------------

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
  CView* old = m_pViewActive;
  if (pViewNew != old) {
    // Set before the notices go out, so a handler that asks for GetActiveView gets the new view.
    m_pViewActive = pViewNew;
    if (old && bNotify) old->OnActivateView(FALSE, pViewNew, old);
    if (pViewNew && bNotify) pViewNew->OnActivateView(TRUE, pViewNew, old);
  }
  // A control inside the view keeps the focus it has.
  if (pViewNew && ::IsWindow(pViewNew->m_hWnd)) {
    // This also runs when the view was already active, so calling again brings the focus back into
    // it.
    HWND focus = ::GetFocus();
    if (focus != pViewNew->m_hWnd && !::IsChild(pViewNew->m_hWnd, focus)) pViewNew->SetFocus();
  }
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The first taker ends the search, so a view can handle a command in place of the frame or the
  // application.
  if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFrameWnd::OnSetFocus(CWnd* pOldWnd) {
  if (m_pViewActive && ::IsWindow(m_pViewActive->m_hWnd))
    m_pViewActive->SetFocus();
  else
    CWnd::OnSetFocus(pOldWnd);
}

// ---- closing ----------------------------------------------------------------------

void CFrameWnd::OnClose() {
  // The frame of a document's only view set closes the document, which destroys the frame.
  CDocument* doc = GetActiveDocument();
  // Documents without m_bAutoDelete are not closed here; only the frame's window goes.
  if (doc && doc->m_bAutoDelete) {
    bool onlyFrame = true;
    for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
      CView* v = doc->GetNextView(pos);
      // One view in another frame is enough to keep the document open.
      if (v && v->GetParentFrame() != this) onlyFrame = false;
    }
    if (onlyFrame) {
      doc->OnCloseDocument();
      // The frame may have deleted itself by now, so nothing of it may be used.
      return;
    }
  }
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  m_pViewActive = nullptr;  // the views go with the frame
  // The window destroys the menu it holds; one taken off (SetMenu(NULL)) is the frame's to destroy.
  if (m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault) ::DestroyMenu(m_hMenuDefault);
  m_hMenuDefault = nullptr;
  CWnd::OnDestroy();
}
