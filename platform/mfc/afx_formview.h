// Form views and dialog bars: child windows made from the program's dialog
// templates, with the dialog manager's keys. Included by afx_frame.h.
#pragma once

#include "platform/mfc/afx_frame.h"
#include "platform/user/dialog.h"

// A view that is a child dialog of its template: the template's controls in
// a borderless pane, Enter, Escape and Tab handled by the dialog manager
// before the message is dispatched.
class CFormView : public CScrollView {
  DECLARE_DYNAMIC(CFormView)

 public:
  // The child dialog as window nID of pParentWnd at rect; the template's
  // caption, frame and popup styles are dropped. FALSE when the template is
  // unknown or a control cannot be made: the view object is then gone.
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
              UINT nID, CCreateContext* pContext = nullptr) override;
  // The controls get their data (UpdateData(FALSE)), then the view's update.
  void OnInitialUpdate() override;
  // The view's own handling, then the dialog keys of the form's controls.
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // The dialog and its controls paint themselves.
  void OnDraw(CDC*) override {}

  LPCTSTR m_lpszTemplateName = nullptr;

 protected:
  explicit CFormView(UINT nIDTemplate) : m_lpszTemplateName(MAKEINTRESOURCEA(nIDTemplate)) {}
  explicit CFormView(LPCTSTR lpszTemplateName) : m_lpszTemplateName(lpszTemplateName) {}

  DECLARE_MESSAGE_MAP()
};

// A control bar made from a dialog template: docked along its frame's edge
// (CBRS_TOP ...) with the template's size; commands of its controls go to
// the frame. Bars are members of their frame.
class CDialogBar : public CControlBar {
  DECLARE_DYNAMIC(CDialogBar)

 public:
  CDialogBar() = default;

  using CControlBar::Create;
  // The bar as visible child nID of pParentWnd; nStyle holds the CBRS_
  // styles. FALSE when the template is unknown or cannot be made.
  virtual BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);
  virtual BOOL Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID);
  // The template's size; stretched bars span their edge.
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;

 protected:
  DECLARE_MESSAGE_MAP()
};
