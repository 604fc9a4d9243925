// CView, CScrollView, CDocument and the document templates, with the
// application's template list behind ProcessShellCommand(FileNew).
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/mfc/afx_frame.h"

IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_MOUSEACTIVATE()
  ON_WM_SETFOCUS()
  ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CScrollView, CView)
END_MESSAGE_MAP()

const SIZE CScrollView::sizeDefault = {0, 0};

namespace {

POSITION PositionOf(size_t index) { return reinterpret_cast<POSITION>(static_cast<uintptr_t>(index + 1)); }
size_t IndexOf(POSITION pos) { return static_cast<size_t>(reinterpret_cast<uintptr_t>(pos)) - 1; }

// The application's templates, in the order they were added; deleted at exit.
struct TemplateList {
  std::vector<CDocTemplate*> items;
  // Emptied first: a template's documents may look the list up while they close.
  void DeleteAll() {
    auto copy = std::move(items);
    items.clear();
    for (CDocTemplate* t : copy) delete t;
  }
  ~TemplateList() { DeleteAll(); }
};
TemplateList& Templates() {
  static TemplateList list;
  return list;
}

// FileNew opens a new document of the first template.
void NewDocumentOfFirstTemplate(CWinApp*) {
  auto& list = Templates().items;
  if (!list.empty()) list.front()->OpenDocumentFile(nullptr);
}

}  // namespace

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
  if (!pTemplate) return;
  Templates().items.push_back(pTemplate);
  AfxSetFileNewHandler(&NewDocumentOfFirstTemplate);
}

namespace platform::mfc::testing {
void DeleteDocTemplates() { Templates().DeleteAll(); }
}  // namespace platform::mfc::testing

// ---- views ----------------------------------------------------------------------

CView::~CView() {
  if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) {
    // A click focuses a view only through its activation (OnMouseActivate).
    static LPCTSTR viewClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                                   reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1)));
    cs.lpszClass = viewClass;
  }
  if (cs.style & WS_BORDER) {
    cs.style &= ~static_cast<LONG>(WS_BORDER);
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
  }
  return CWnd::PreCreateWindow(cs);
}

void CView::PostNcDestroy() { delete this; }

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
  auto* context = static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams);
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnPaint() {
  CPaintDC dc(this);
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

void CView::OnPrepareDC(CDC*) {}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView* pSender, LPARAM, CObject*) {
  if (pSender != this) Invalidate(TRUE);
}

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*) {
  if (bActivate && pActivateView == this && ::IsWindow(m_hWnd)) {
    HWND focus = ::GetFocus();
    if (focus != m_hWnd && !::IsChild(m_hWnd, focus)) SetFocus();
  }
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
  OnInitialUpdate();
  return 0;
}

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    // Before any handler, so a derived OnDestroy cannot skip it: the frame must not keep a view that goes.
    if (CFrameWnd* frame = GetParentFrame())
      if (frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

void CView::ActivateInFrame() {
  if (CFrameWnd* frame = GetParentFrame()) {
    if (frame->GetActiveView() != this)
      frame->SetActiveView(this);
    else
      OnActivateView(TRUE, this, this);  // focuses the view unless the focus is inside it
  }
}

void CView::OnSetFocus(CWnd* pOldWnd) {
  CWnd::OnSetFocus(pOldWnd);
  // A view that gets the focus (a click) becomes its frame's active view.
  if (CFrameWnd* frame = GetParentFrame())
    if (frame->GetActiveView() != this) frame->SetActiveView(this);
}

int CView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
  int result = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
  if (result != MA_NOACTIVATE && result != MA_NOACTIVATEANDEAT) ActivateInFrame();
  return result;
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- scroll views ---------------------------------------------------------------

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine) {
  if (nMapMode != MM_TEXT || sizeTotal.cx < 0 || sizeTotal.cy < 0) {
    std::fprintf(stderr, "mfc: scroll sizes other than MM_TEXT are refused\n");
    return;
  }
  m_nMapMode = nMapMode;
  m_totalLog = sizeTotal;
  // Defaults as the framework has them: a tenth of the total per page, a tenth of a page per line.
  m_pageDev = sizePage.cx || sizePage.cy ? CSize(sizePage) : CSize(sizeTotal.cx / 10, sizeTotal.cy / 10);
  m_lineDev = sizeLine.cx || sizeLine.cy ? CSize(sizeLine) : CSize(m_pageDev.cx / 10, m_pageDev.cy / 10);
}

void CScrollView::GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const {
  nMapMode = m_nMapMode;
  sizeTotal = m_totalLog;
  sizePage = m_pageDev;
  sizeLine = m_lineDev;
}

void CScrollView::OnPrepareDC(CDC* pDC) {
  if (pDC) {
    pDC->SetMapMode(MM_TEXT);
    pDC->SetViewportOrg(0, 0);
  }
  CView::OnPrepareDC(pDC);
}

// ---- documents --------------------------------------------------------------

CDocument::~CDocument() {
  // Views that outlive their document forget it.
  for (CView* v : m_viewList) v->m_pDocument = nullptr;
  m_viewList.clear();
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle) {
  m_strTitle = lpszTitle;
  UpdateFrameCounts();
  // Once per frame, however many of its panes show the document.
  std::vector<CFrameWnd*> done;
  for (CView* v : m_viewList) {
    CFrameWnd* frame = v->GetParentFrame();
    if (!frame || std::find(done.begin(), done.end(), frame) != done.end()) continue;
    done.push_back(frame);
    frame->OnUpdateFrameTitle(TRUE);
  }
}

void CDocument::AddView(CView* pView) {
  if (!pView || pView->m_pDocument) return;
  m_viewList.push_back(pView);
  pView->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* pView) {
  auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
  if (it == m_viewList.end()) return;
  m_viewList.erase(it);
  pView->m_pDocument = nullptr;
  OnChangedViewList();
}

POSITION CDocument::GetFirstViewPosition() const { return m_viewList.empty() ? nullptr : PositionOf(0); }

CView* CDocument::GetNextView(POSITION& rPosition) const {
  size_t i = IndexOf(rPosition);
  if (!rPosition || i >= m_viewList.size()) {
    rPosition = nullptr;
    return nullptr;
  }
  rPosition = i + 1 < m_viewList.size() ? PositionOf(i + 1) : nullptr;
  return m_viewList[i];
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
  auto views = m_viewList;  // a view may go while it updates
  for (CView* v : views)
    if (v != pSender && std::find(m_viewList.begin(), m_viewList.end(), v) != m_viewList.end())
      v->OnUpdate(pSender, lHint, pHint);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnChangedViewList() {
  // The last view gone: nothing shows the document any more.
  if (m_viewList.empty() && m_bAutoDelete && !m_bClosing) OnCloseDocument();
}

void CDocument::OnCloseDocument() {
  if (m_bClosing) return;
  m_bClosing = TRUE;
  // Each destroyed frame takes its views, which leave this list.
  while (!m_viewList.empty()) {
    CView* v = m_viewList.front();
    CFrameWnd* frame = v->GetParentFrame();
    if (frame)
      frame->DestroyWindow();
    else
      v->DestroyWindow();
    if (!m_viewList.empty() && m_viewList.front() == v) RemoveView(v);  // a view without a window
  }
  DeleteContents();
  m_bClosing = FALSE;
  if (m_bAutoDelete) delete this;
}

void CDocument::UpdateFrameCounts() {}

// ---- templates ----------------------------------------------------------------

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {}

CDocTemplate::~CDocTemplate() = default;

void CDocTemplate::AddDocument(CDocument* pDoc) {
  if (pDoc) pDoc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* pDoc) {
  if (pDoc && pDoc->m_pDocTemplate == this) pDoc->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (!m_pDocClass || !m_pDocClass->IsDerivedFrom(RUNTIME_CLASS(CDocument))) return nullptr;
  auto* doc = static_cast<CDocument*>(m_pDocClass->CreateObject());
  if (doc) AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) {
  if (!m_pFrameClass || !m_pFrameClass->IsDerivedFrom(RUNTIME_CLASS(CFrameWnd))) return nullptr;
  CCreateContext context;
  context.m_pCurrentFrame = pOther;
  context.m_pCurrentDoc = pDoc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  auto* frame = static_cast<CFrameWnd*>(m_pFrameClass->CreateObject());
  if (!frame) return nullptr;
  // A frame that fails to load has deleted itself.
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) return nullptr;
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
  if (pFrame) pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* pDocument) {
  if (!pDocument) return;
  CString name = AfxExtractDocString(m_nIDResource, 1);
  pDocument->SetTitle(name.IsEmpty() ? CString("Untitled") : name);
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                                       CRuntimeClass* pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
  // A document left open at exit goes with its template.
  if (CDocument* doc = m_pOnlyDoc) {
    m_pOnlyDoc = nullptr;
    doc->m_bAutoDelete = TRUE;
    doc->OnCloseDocument();
  }
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc) {
  if (!pDoc || m_pOnlyDoc) return;
  CDocTemplate::AddDocument(pDoc);
  m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc) {
  if (pDoc != m_pOnlyDoc) return;
  CDocTemplate::RemoveDocument(pDoc);
  m_pOnlyDoc = nullptr;
}

POSITION CSingleDocTemplate::GetFirstDocPosition() const { return m_pOnlyDoc ? PositionOf(0) : nullptr; }

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const {
  CDocument* doc = rPos ? m_pOnlyDoc : nullptr;
  rPos = nullptr;
  return doc;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible) {
  if (lpszPathName && *lpszPathName) return nullptr;  // documents are never read from files
  CDocument* doc = m_pOnlyDoc;
  CFrameWnd* frame = nullptr;
  bool created = false;
  if (doc) {
    // The one document is reused with the frame that shows it.
    if (!doc->SaveModified()) return nullptr;
    POSITION pos = doc->GetFirstViewPosition();
    if (CView* v = doc->GetNextView(pos)) frame = v->GetParentFrame();
  } else {
    doc = CreateNewDocument();
    if (!doc) return nullptr;
    created = true;
  }
  if (!frame) {
    // The frame takes the document into its views; without any view the
    // document stays the template's until the next FileNew or exit.
    const BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE;  // not closed by a failed frame's views
    frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
      if (created) {
        RemoveDocument(doc);
        delete doc;
      }
      return nullptr;
    }
  }
  SetDefaultTitle(doc);
  if (!doc->OnNewDocument()) {
    if (created) {
      doc->m_bAutoDelete = FALSE;
      frame->DestroyWindow();
      RemoveDocument(doc);
      delete doc;
    }
    return nullptr;
  }
  CWinThread* thread = AfxGetThread();
  if (created && thread && !thread->m_pMainWnd) thread->m_pMainWnd = frame;
  InitialUpdateFrame(frame, doc, bMakeVisible);
  return doc;
}
