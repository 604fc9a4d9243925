// A web page in a child window: CHtmlView with the browser's Navigate.
// Pages and their images are fetched on a worker thread (HTTP and HTTPS),
// laid out by litehtml and drawn through this layer's GDI and fonts. Every
// navigation, a clicked link included, first goes to OnBeforeNavigate2,
// whose TRUE cancels it. No scripts run; style sheets come only from the
// page itself; post data and headers are not sent.
#pragma once

#include <memory>

#include "platform/mfc/afx_frame.h"
#include "platform/mfc/afxtempl.h"
#include "platform/mfc/htmlview_variant.h"

// The part of the browser interface the view offers. Navigate takes the
// address, flags (VT_I4), target frame and headers (VT_BSTR) and post data
// (VT_ARRAY | VT_UI1), any of them VT_EMPTY or null; it returns at once.
struct IWebBrowser2 : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                             VARIANT* Headers) = 0;

 protected:
  ~IWebBrowser2() = default;
};

namespace platform::html {
struct ViewState;
}

class CHtmlView : public CView {
  DECLARE_DYNCREATE(CHtmlView)

 public:
  CHtmlView();
  ~CHtmlView() override;

  // The view's window; the browser exists from here on.
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
              UINT nID, CCreateContext* pContext = nullptr) override;
  // Through the browser's Navigate.
  void Navigate(LPCTSTR URL, DWORD dwFlags = 0, LPCTSTR lpszTargetFrameName = nullptr, LPCTSTR lpszHeaders = nullptr,
                LPVOID lpvPostData = nullptr, DWORD dwPostDataLen = 0);

  // Before every navigation; *pbCancel = TRUE keeps the current page.
  virtual void OnBeforeNavigate2(LPCTSTR lpszURL, DWORD nFlags, LPCTSTR lpszTargetFrameName, CByteArray& baPostedData,
                                 LPCTSTR lpszHeaders, BOOL* pbCancel);

  // The page, or white while there is none.
  void OnDraw(CDC* pDC) override;

 protected:
  // Page arrivals, layout on resizing, the pointer over links, clicks and the wheel. A press
  // focuses the view (the wheel then scrolls it) but does not make it its frame's active view:
  // only WM_MOUSEACTIVATE does, through CView::OnMouseActivate.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnSetFocus(CWnd* pOldWnd);

  IWebBrowser2* m_pBrowserApp = nullptr;

 private:
  friend struct platform::html::ViewState;
  std::unique_ptr<platform::html::ViewState> m_state;

  DECLARE_MESSAGE_MAP()
};
