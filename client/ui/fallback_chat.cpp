#include "client/ui/fallback_chat.h"

IMPLEMENT_DYNCREATE(CMJChatView2, CGameFormView)

BEGIN_MESSAGE_MAP(CMJChatView2, CGameFormView)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CMJChatView2::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, 0xFFFFFF);
  return TRUE;
}

IMPLEMENT_DYNCREATE(CGameDoc, CDocument)
IMPLEMENT_DYNCREATE(CGameView, CView)
