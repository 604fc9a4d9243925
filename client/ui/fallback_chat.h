// The plain white pane that stands in for the chat pane when that cannot be
// made, and the empty document and view of the document template.
#pragma once

#include "client/ui/game_views.h"

class CMJChatView2 : public CGameFormView {
  DECLARE_DYNCREATE(CMJChatView2)

 public:
  enum { IDD = 138 };
  CMJChatView2() : CGameFormView(IDD) {}

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()
};

class CGameDoc : public CDocument {
  DECLARE_DYNCREATE(CGameDoc)

 public:
  BOOL IsModified() override { return m_bModified; }
  void SetModifiedFlag(BOOL bModified = TRUE) override { m_bModified = bModified; }
};

class CGameView : public CView {
  DECLARE_DYNCREATE(CGameView)

 public:
  void OnDraw(CDC*) override {}
};
