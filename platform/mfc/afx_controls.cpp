/*
 * Wraps the common controls as thin classes over window messages. The Create calls pass a window
 * class name to CWnd, and the other methods mostly pack their arguments into the control's record,
 * send one message and unpack the reply. The items, texts and selection live in the control, not
 * in these objects; the list's header view is the one piece of state kept here. Strings and
 * records are passed by pointer to locals or caller memory, so they need to last only for the
 * call.
 */
#include "platform/mfc/afx_controls.h"

#include <vector>

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

// ---- buttons, statics, edits, combo boxes ---------------------------------------

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(WC_BUTTONA, lpszCaption, dwStyle, rect, pParentWnd, nID);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Owner drawing arrives here as a notification from the parent and is turned into the virtual
// DrawItem. It counts as handled even when DrawItem is not overridden, in which case nothing is
// painted.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(WC_STATICA, lpszText, dwStyle, rect, pParentWnd, nID);
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(WC_EDITA, "", dwStyle, rect, pParentWnd, nID);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
  // The control writes both positions through pointers; the packed return value of EM_GETSEL has
  // only 16 bits for each.
  DWORD a = 0, b = 0;
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  nStartChar = static_cast<int>(a);
  nEndChar = static_cast<int>(b);
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
  SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
  // Must follow EM_SETSEL, since it scrolls to where the caret is at that moment.
  if (!bNoScroll) SendMessage(EM_SCROLLCARET);
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(WC_COMBOBOXA, "", dwStyle, rect, pParentWnd, nID);
}

// A negative length, as for a bad index, leaves the string empty. Otherwise the text is written
// straight into the string's own buffer: a length of 5 gives room for 5 bytes and the NUL.
void CComboBox::GetLBText(int nIndex, CString& rString) const {
  int n = GetLBTextLen(nIndex);
  if (n < 0) {
    rString.Empty();
    return;
  }
  char* buf = rString.GetBufferSetLength(n);
  GetLBText(nIndex, buf);
  // The length is already known, so the buffer is not scanned for a NUL.
  rString.ReleaseBuffer(n);
}

// ---- list views and their header -------------------------------------------------

void CHeaderCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(WC_LISTVIEWA, "", dwStyle, rect, pParentWnd, nID);
}

// Prefers the program's own CHeaderCtrl object when one is attached to the header window.
// Otherwise the result points into this list, so it must not be deleted or used after the list is
// gone.
CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  if (!h) return nullptr;
  if (auto* mine = dynamic_cast<CHeaderCtrl*>(FromHandlePermanent(h))) return mine;
  // Temporaries of the handle map are plain CWnds; the list keeps a view of
  // its header's class that is in no map, so it never owns the window.
  m_headerView.m_hWnd = h;
  return &m_headerView;
}

// Members are destroyed after this body, so the view's destructor finds no handle and leaves the
// header window alone.
CListCtrl::~CListCtrl() { m_headerView.m_hWnd = nullptr; }

// For nWidth and nSubItem, -1 means not given: the mask bit stays clear and the control ignores
// the field. A width of 0 is therefore a real width.
int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMN c{};
  c.mask = LVCF_TEXT | LVCF_FMT;
  c.fmt = nFormat;
  c.pszText = const_cast<LPSTR>(lpszColumnHeading);
  if (nWidth != -1) {
    c.mask |= LVCF_WIDTH;
    c.cx = nWidth;
  }
  if (nSubItem != -1) {
    c.mask |= LVCF_SUBITEM;
    c.iSubItem = nSubItem;
  }
  return InsertColumn(nCol, &c);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
  LVITEM it{};
  it.mask = LVIF_TEXT;
  it.iItem = nItem;
  it.pszText = const_cast<LPSTR>(lpszItem);
  return InsertItem(&it);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
  LVITEM it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE;
  it.iItem = nItem;
  it.pszText = const_cast<LPSTR>(lpszItem);
  it.iImage = nImage;
  return InsertItem(&it);
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
  LVITEM it{};
  it.iSubItem = nSubItem;
  it.pszText = const_cast<LPSTR>(lpszText);
  // The row travels in wParam; the record carries just the column and the text.
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&it)));
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const {
  LVITEM it{};
  it.iSubItem = nSubItem;
  it.pszText = lpszText;
  it.cchTextMax = nLen;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  // Grow until the text fits: the control cuts it to the buffer, a byte
  // short when the last character would not fit whole.
  std::vector<char> buf(256);
  // A count of size - 2 or more may mean a cut text, so with 256 bytes up to 253 is accepted and
  // 254 leads to a retry with 1024. The size grows fourfold up to 1048576 bytes, where whatever
  // fits is returned, so the loop ends.
  for (;;) {
    int n = GetItemText(nItem, nSubItem, buf.data(), static_cast<int>(buf.size()));
    if (n < static_cast<int>(buf.size()) - 2 || buf.size() >= (1u << 20)) return CString(buf.data());
    buf.resize(buf.size() * 4);
  }
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
  LVITEM it{};
  it.mask = LVIF_PARAM;
  it.iItem = nItem;
  it.lParam = static_cast<LPARAM>(dwData);
  return SetItem(&it);
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  LVITEM it{};
  it.mask = LVIF_PARAM;
  it.iItem = nItem;
  // 0 means either a failed query or an item whose data is 0; callers that store 0 cannot tell
  // them apart.
  return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  LVITEM it{};
  it.state = nState;
  // Just the bits set in nMask change: a state of 0 with LVIS_SELECTED in the mask deselects the
  // item.
  it.stateMask = nMask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&it)));
}

// A position is the item index plus one, so that item 0 becomes 1 and differs from null, which
// means no selection.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  int i = GetNextItem(-1, LVNI_SELECTED);
  return i < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(i) + 1);
}

// Returns the item pos stands for and moves pos to the next selected one. With items 2 and 5
// selected, pos 3 returns 2 and becomes 6, then returns 5 and becomes null. pos must not be null
// on entry. It holds a plain index, so inserting or deleting rows during the walk makes it point
// to another item.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  int i = static_cast<int>(reinterpret_cast<intptr_t>(pos)) - 1;
  int next = GetNextItem(i, LVNI_SELECTED);
  pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<intptr_t>(next) + 1);
  return i;
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  LVHITTESTINFO info{};
  info.pt = pt;
  int i = HitTest(&info);
  if (pFlags) *pFlags = info.flags;
  return i;
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
  if (!lpRect) return FALSE;
  // The message reads the wanted part from left and then overwrites the rectangle with its answer.
  lpRect->left = static_cast<LONG>(nCode);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const {
  RECT r{};
  // On input top carries the column and left the area. The local record keeps these codes out of
  // ref, which changes only on success.
  r.top = iSubItem;
  r.left = nArea;
  BOOL ok = static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(iItem), reinterpret_cast<LPARAM>(&r)));
  if (ok) ref = r;
  return ok;
}

// ---- tooltips ------------------------------------------------------------------------

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  HWND owner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
  // The parent's handle makes it the owner of this popup, and a null parent gives a tooltip
  // without one.
  return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | dwStyle, 0, 0, 0, 0, owner, nullptr);
}

namespace {
// Common start of the tool records: the size the control checks, the window (null when there is
// none) and the id. Everything else is zero, so callers fill in just what their message needs.
TOOLINFOA ToolOf(CWnd* pWnd, UINT_PTR id) {
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = pWnd ? pWnd->GetSafeHwnd() : nullptr;
  ti.uId = id;
  return ti;
}
}  // namespace

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  TOOLINFOA ti = ToolOf(pWnd, nIDTool);
  // A given rectangle wins: the tool is then that area of the window and keeps nIDTool as its id.
  if (lpRectTool) {
    ti.rect = *lpRectTool;
  } else if (pWnd) {
    // No rectangle: the whole window is the tool.
    ti.uFlags |= TTF_IDISHWND;
    // With TTF_IDISHWND the control takes uId as a window handle, so nIDTool is not used in this
    // case.
    ti.uId = reinterpret_cast<UINT_PTR>(pWnd->GetSafeHwnd());
  }
  ti.lpszText = const_cast<LPSTR>(lpszText);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
  TOOLINFOA ti = ToolOf(pWnd, nIDTool);
  SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
  TOOLINFOA ti = ToolOf(pWnd, nIDTool);
  ti.lpszText = const_cast<LPSTR>(lpszText);
  SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect) {
  TOOLINFOA ti = ToolOf(pWnd, nIDTool);
  // A null rectangle sends an all-zero one, which leaves the tool no area.
  if (lpRect) ti.rect = *lpRect;
  SendMessage(TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&ti));
}
