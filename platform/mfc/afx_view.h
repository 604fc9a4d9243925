// Views, documents and the single-document template: what
// ProcessShellCommand(FileNew) builds through CWinApp::AddDocTemplate.
// Included by afx_frame.h.
#pragma once

#include <vector>

#include "platform/mfc/afx_frame.h"

// A child window that shows a document. Views live on the heap and delete
// themselves when their window is gone, leaving their document; a press on
// a view asks WM_MOUSEACTIVATE, whose answer (OnMouseActivate) makes it its
// frame's active view and focuses it.
class CView : public CWnd {
  DECLARE_DYNAMIC(CView)

 public:
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  CFrameWnd* GetParentFrame() const { return AfxGetParentFrame(this); }

  // Drawing of the view's content on every paint.
  virtual void OnDraw(CDC* pDC) = 0;
  // Once, when the frame's first document is ready (WM_INITIALUPDATE): OnUpdate.
  virtual void OnInitialUpdate();
  // The document changed: the base redraws the whole view.
  virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
  virtual void OnPrepareDC(CDC* pDC);
  // The frame made this view active (bActivate) or another one.
  virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);

  // A border asked for becomes the client edge.
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  // A view being destroyed leaves its frame without an active view, before
  // any handler of its own runs.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The view's map, then its document's.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

 protected:
  CView() = default;
  void PostNcDestroy() override;

  // Joins the context's document.
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnPaint();
  // Activates the view in its frame (which focuses it) unless the click does not activate.
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
  // The focus (a click on the view) makes it the frame's active view.
  afx_msg void OnSetFocus(CWnd* pOldWnd);
  afx_msg LRESULT OnInitialUpdateMessage(WPARAM wParam, LPARAM lParam);

  CDocument* m_pDocument = nullptr;

 private:
  friend class CDocument;

  // Makes this view its frame's active one, or refocuses it when it is already.
  void ActivateInFrame();

  DECLARE_MESSAGE_MAP()
};

// A view with a logical size larger than its window. Scroll bars are not
// drawn by this layer, so the view keeps its origin at (0, 0); the sizes are
// kept for their readers.
class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)

 public:
  static const SIZE sizeDefault;

  // MM_TEXT only; other mapping modes keep the previous values.
  void SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage = sizeDefault,
                      const SIZE& sizeLine = sizeDefault);
  CSize GetTotalSize() const { return m_totalLog; }
  CPoint GetScrollPosition() const { return CPoint(0, 0); }
  void GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const;

  void OnPrepareDC(CDC* pDC) override;

 protected:
  CScrollView() = default;

  int m_nMapMode = 0;  // 0 until SetScrollSizes
  CSize m_totalLog;
  CSize m_pageDev;
  CSize m_lineDev;

  DECLARE_MESSAGE_MAP()
};

// The data a template's frame shows through its views. Documents live on the
// heap; with m_bAutoDelete (the default) a document closes and deletes
// itself when its last view goes.
class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)

 public:
  CDocument() = default;
  ~CDocument() override;

  const CString& GetTitle() const { return m_strTitle; }
  // Also renews the title of the frames that show the document.
  virtual void SetTitle(LPCTSTR lpszTitle);
  const CString& GetPathName() const { return m_strPathName; }
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }

  void AddView(CView* pView);
  // When the last view goes and m_bAutoDelete is set the document closes.
  void RemoveView(CView* pView);
  POSITION GetFirstViewPosition() const;
  CView* GetNextView(POSITION& rPosition) const;
  // OnUpdate of every view but pSender.
  void UpdateAllViews(CView* pSender, LPARAM lHint = 0L, CObject* pHint = nullptr);

  // A fresh, unmodified document: DeleteContents, then the flag cleared.
  virtual BOOL OnNewDocument();
  // Destroys the frames of its views, then DeleteContents and, with
  // m_bAutoDelete, deletes the document.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  virtual void OnChangedViewList();
  // Nothing is ever saved: TRUE lets the document be reused or closed.
  virtual BOOL SaveModified() { return TRUE; }
  virtual void UpdateFrameCounts();

  BOOL m_bAutoDelete = TRUE;

 protected:
  friend class CDocTemplate;

  CString m_strTitle;
  CString m_strPathName;
  CDocTemplate* m_pDocTemplate = nullptr;
  BOOL m_bModified = FALSE;
  std::vector<CView*> m_viewList;
  BOOL m_bClosing = FALSE;
};

// Makes documents with their frame and views from three run-time classes.
// New documents are titled with the second part of string nIDResource, or
// "Untitled" when it has none (the client's string 128 is empty).
class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)

 public:
  ~CDocTemplate() override;

  // A new document (lpszPathName must be null: nothing is opened from a file).
  virtual CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
  virtual POSITION GetFirstDocPosition() const = 0;
  virtual CDocument* GetNextDoc(POSITION& rPos) const = 0;
  virtual void AddDocument(CDocument* pDoc);
  virtual void RemoveDocument(CDocument* pDoc);

  virtual CDocument* CreateNewDocument();
  // The template's frame for pDoc (LoadFrame with the context); null when it
  // cannot be made, the frame object then gone.
  virtual CFrameWnd* CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther);
  virtual void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
  virtual void SetDefaultTitle(CDocument* pDocument);

  UINT GetResourceId() const { return m_nIDResource; }

 protected:
  CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass, CRuntimeClass* pViewClass);

  UINT m_nIDResource;
  CRuntimeClass* m_pDocClass;
  CRuntimeClass* m_pFrameClass;
  CRuntimeClass* m_pViewClass;
};

// One document at a time: a second FileNew reuses the document and its frame.
class CSingleDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CSingleDocTemplate)

 public:
  CSingleDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                     CRuntimeClass* pViewClass);
  ~CSingleDocTemplate() override;

  CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
  POSITION GetFirstDocPosition() const override;
  CDocument* GetNextDoc(POSITION& rPos) const override;
  void AddDocument(CDocument* pDoc) override;
  void RemoveDocument(CDocument* pDoc) override;

 protected:
  CDocument* m_pOnlyDoc = nullptr;
};
