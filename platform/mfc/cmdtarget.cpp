/*
 * Routes a command or notification to the handler named in a class's message map. OnCmdMsg splits
 * its code into message and notification code, FindMessageEntry walks from the object's own map
 * through its bases, and the entry's signature tag decides how the stored pointer is cast and
 * called. CCmdTarget's own map is empty and has no base, so an unmatched search ends there.
 */
#include "platform/mfc/afxwin.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// The first match wins, so an entry in a derived map hides one in its base. nLastID is inclusive:
// an entry for 100 to 109 takes 109 but not 110.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMsg, UINT nCode, UINT nID) {
  // A map naming itself as its base would loop: each map is visited once along the chain.
  for (const AFX_MSGMAP* map = pMap; map;) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nSig != AfxSig_end; ++e)
      if (e->nMessage == nMsg && e->nCode == nCode && nID >= e->nID && nID <= e->nLastID) return e;
    const AFX_MSGMAP* base = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr;
    if (base == map) break;
    map = base;
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  UINT packed = static_cast<UINT>(nCode);
  // CWnd::OnNotify packs WM_NOTIFY into the high word; a plain command leaves it zero.
  UINT nMsg = HIWORD(packed);
  UINT code = LOWORD(packed);
  if (nMsg == 0) nMsg = WM_COMMAND;
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), nMsg, code, nID);
  if (!e) return FALSE;
  // With pHandlerInfo the caller only learns who would handle the command; the handler is not run.
  if (pHandlerInfo) {
    pHandlerInfo->pTarget = this;
    pHandlerInfo->pmf = e->pfn;
    return TRUE;
  }
  switch (e->nSig) {
    case AfxSig_cmd:
      (this->*e->pfn)();
      return TRUE;
    case AfxSig_cmd_ex:
      return (this->*AfxFromPmsg<BOOL (CCmdTarget::*)()>(e->pfn))();
    case AfxSig_cmd_range:
      (this->*AfxFromPmsg<void (CCmdTarget::*)(UINT)>(e->pfn))(nID);
      return TRUE;
    case AfxSig_notify:
    case AfxSig_notify_ex: {
      auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
      LRESULT ignored = 0;
      NMHDR* hdr = notify ? notify->pNMHDR : nullptr;
      LRESULT* result = notify && notify->pResult ? notify->pResult : &ignored;
      if (e->nSig == AfxSig_notify) {
        (this->*AfxFromPmsg<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(e->pfn))(hdr, result);
        return TRUE;
      }
      return (this->*AfxFromPmsg<BOOL (CCmdTarget::*)(NMHDR*, LRESULT*)>(e->pfn))(hdr, result);
    }
    default:
      return FALSE;  // an entry of another kind under a command's key
  }
}
