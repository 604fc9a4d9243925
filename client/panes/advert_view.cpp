/*
 * Shows web pages inside a form pane, with the browser control taking the place of a static in the
 * dialog template. The pane's initial update creates that control, and a WM_VIEW_INIT message then
 * carries the address to load, so the message has to arrive after the update. The address is a
 * heap buffer that belongs to the message: OnViewInit frees it on arrival, and OnDestroy frees
 * those still queued.
 */
#include "client/panes/advert_view.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>

#include "client/app/lobby_records.h"
#include "platform/kernel/gbk.h"

namespace {

constexpr UINT kPlaceholder = 135;

// A BSTR of the GBK text; an empty one for null.
BSTR ToBstr(const char* text) {
  // The explicit length makes even an empty string a real BSTR. The caller owns the result and
  // must free it, directly or through the VARIANT that holds it.
  std::u16string wide = platform::GbkToUtf16(text ? text : "");
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace

IMPLEMENT_DYNCREATE(CFixHtmlView, CHtmlView)
BEGIN_MESSAGE_MAP(CFixHtmlView, CHtmlView)
END_MESSAGE_MAP()

void CFixHtmlView::Navigate(const char* url, DWORD flags, const char* targetFrame, const char* headers,
                            const char* postData, DWORD postLength) {
  if (m_pBrowserApp == nullptr) return;
  BSTR address = ToBstr(url);
  VARIANT vFlags, vTarget, vPost, vHeaders;
  VariantInit(&vFlags);
  VariantInit(&vTarget);
  VariantInit(&vPost);
  VariantInit(&vHeaders);
  if (postData != nullptr) {
    // A given length lets the data contain NUL bytes. With length 0, "a=1" is sent as three bytes,
    // without its terminator.
    ULONG length = postLength != 0 ? postLength : static_cast<ULONG>(std::strlen(postData));
    if (SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, length)) {
      if (length != 0) std::memcpy(bytes->pvData, postData, length);
      vPost.vt = VT_ARRAY | VT_UI1;
      vPost.parray = bytes;
    }
  }
  vHeaders.vt = VT_BSTR;
  vHeaders.bstrVal = ToBstr(headers);
  vTarget.vt = VT_BSTR;
  vTarget.bstrVal = ToBstr(targetFrame);
  vFlags.vt = VT_I4;
  vFlags.lVal = static_cast<LONG>(flags);
  m_pBrowserApp->Navigate(address, &vFlags, &vTarget, &vPost, &vHeaders);
  // Clearing frees the two strings and the byte array that the variants own. The address is a bare
  // BSTR, so it needs its own call.
  VariantClear(&vFlags);
  VariantClear(&vTarget);
  VariantClear(&vPost);
  VariantClear(&vHeaders);
  SysFreeString(address);
}

IMPLEMENT_DYNCREATE(CHtmlCtrl, CFixHtmlView)
BEGIN_MESSAGE_MAP(CHtmlCtrl, CFixHtmlView)
  ON_WM_DESTROY()
  ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

BOOL CHtmlCtrl::CreateFromStatic(UINT id, CWnd* parent) {
  CWnd placeholder;
  if (!placeholder.SubclassDlgItem(id, parent)) return FALSE;
  CRect rect;
  // The rectangle has to be read while the placeholder still exists, and is turned into parent
  // coordinates because a child window is placed by them.
  placeholder.GetWindowRect(&rect);
  parent->ScreenToClient(&rect);
  placeholder.DestroyWindow();
  return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, id, nullptr);
}

void CHtmlCtrl::OnBeforeNavigate2(LPCTSTR lpszURL, DWORD, LPCTSTR, CByteArray&, LPCTSTR, BOOL* pbCancel) {
  // The prefix matches in any case: "APP:help" passes "help" on, and cancelling leaves the current
  // page in place.
  if (lpszURL != nullptr && strncasecmp(lpszURL, "app:", 4) == 0) {
    OnAppCmd(lpszURL + 4);
    *pbCancel = TRUE;
  }
}

// Only the window goes: a control has no document or frame to tell.
void CHtmlCtrl::OnDestroy() { CWnd::OnDestroy(); }

// The plain window answer, so a click never makes the control its frame's active view.
int CHtmlCtrl::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
  return CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
}

IMPLEMENT_DYNCREATE(CAdvertView, CGameFormView)
BEGIN_MESSAGE_MAP(CAdvertView, CGameFormView)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_VIEW_INIT, OnViewInit)
END_MESSAGE_MAP()

int CAdvertView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  return CGameFormView::OnCreate(lpCreateStruct) == -1 ? -1 : 0;
}

void CAdvertView::OnInitialUpdate() {
  CGameFormView::OnInitialUpdate();
  m_html.CreateFromStatic(kPlaceholder, this);
}

void CAdvertView::OnSize(UINT nType, int cx, int cy) {
  CGameFormView::OnSize(nType, cx, cy);
  // WM_SIZE already arrives while the pane is being created, before the control exists. Later
  // sizes stretch the control over the whole pane, whatever the placeholder's size was.
  if (m_html.GetSafeHwnd() != nullptr) m_html.MoveWindow(0, 0, cx, cy);
}

void CAdvertView::OnDestroy() {
  // An address posted here and not yet taken: the layer drops the message.
  MSG msg;
  while (::PeekMessageA(&msg, m_hWnd, WM_VIEW_INIT, WM_VIEW_INIT, PM_REMOVE))
    delete[] reinterpret_cast<char*>(msg.wParam);
  CGameFormView::OnDestroy();
}

LRESULT CAdvertView::OnViewInit(WPARAM wParam, LPARAM) {
  // Ownership is taken first, so each way out frees the buffer; the CString keeps its own copy for
  // the navigation.
  std::unique_ptr<char[]> buffer(reinterpret_cast<char*>(wParam));
  if (!buffer) return 0;
  CString url = buffer.get();
  buffer.reset();
  m_html.Navigate(url);
  return 0;
}
