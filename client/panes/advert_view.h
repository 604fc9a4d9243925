// The advert pane: a form view whose placeholder static becomes an HTML
// control; the frame posts the page's address with WM_VIEW_INIT. Links to
// "app:" addresses stay inside the control.
#pragma once

#include "client/ui/game_views.h"
#include "platform/mfc/htmlview.h"

// An HTML view whose Navigate hands the browser every argument it was given.
class CFixHtmlView : public CHtmlView {
  DECLARE_DYNCREATE(CFixHtmlView)

 public:
  CFixHtmlView() = default;
  // Post data of length 0 counts up to its NUL. Nothing happens before the view has a window.
  void Navigate(const char* url, DWORD flags = 0, const char* targetFrame = nullptr, const char* headers = nullptr,
                const char* postData = nullptr, DWORD postLength = 0);

 protected:
  DECLARE_MESSAGE_MAP()
};

// The HTML view as a child control that its owner keeps by value.
class CHtmlCtrl : public CFixHtmlView {
  DECLARE_DYNCREATE(CHtmlCtrl)

 public:
  CHtmlCtrl() = default;
  // Takes the place and id of the parent's control id; FALSE when there is none.
  BOOL CreateFromStatic(UINT id, CWnd* parent);
  // "app:" links end here with the text after the prefix; this client has no such commands.
  virtual void OnAppCmd(const char* /*command*/) {}

  void OnBeforeNavigate2(LPCTSTR lpszURL, DWORD nFlags, LPCTSTR lpszTargetFrameName, CByteArray& baPostedData,
                         LPCTSTR lpszHeaders, BOOL* pbCancel) override;

 protected:
  // A member of its owner: never deleted by the framework.
  void PostNcDestroy() override {}
  afx_msg void OnDestroy();
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);

  DECLARE_MESSAGE_MAP()
};

class CAdvertView : public CGameFormView {
  DECLARE_DYNCREATE(CAdvertView)

 public:
  enum { IDD = 132 };
  CAdvertView() : CGameFormView(IDD) {}

  void OnInitialUpdate() override;
  CHtmlCtrl& GetHtmlCtrl() { return m_html; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnDestroy();
  // wParam: the address in a buffer of new[], which this pane frees.
  afx_msg LRESULT OnViewInit(WPARAM wParam, LPARAM lParam);

  CHtmlCtrl m_html;

  DECLARE_MESSAGE_MAP()
};
