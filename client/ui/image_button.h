// The client's owner-drawn flat push button: an icon and its caption on a
// background whose colour follows the state, a highlight while the mouse is
// over it, a tooltip and an optional check state.
#pragma once

#include "platform/mfc/afxwin.h"

class CImageButton : public CButton {
  DECLARE_DYNAMIC(CImageButton)

 public:
  enum ColorIndex {
    kBkIn = 0,    // background while hovered or pressed
    kFgIn = 1,    // text while hovered or pressed
    kBkOut = 2,   // background at rest
    kFgOut = 3,   // text at rest
    kBkFocus = 4, // background while focused
    kFgFocus = 5,
    kMaxColors = 6,
  };
  enum Result : DWORD { kOk = 0, kInvalidIndex = 3, kBadParam = 5, kInvalidPressedStyle = 6 };
  // The second icon's value that asks for a grey copy of the first.
  static inline const HICON kGrayIcon = reinterpret_cast<HICON>(static_cast<intptr_t>(-2));

  CImageButton();
  ~CImageButton() override;

  DWORD SetIcon(UINT iconId, UINT secondIconId);
  DWORD SetIcon(HICON icon, HICON secondIcon);
  static HICON CreateGrayscaleIcon(HICON icon);
  DWORD SetPressedStyle(int style, BOOL repaint = TRUE);
  DWORD SetCheck(int check, BOOL repaint = TRUE);
  int GetCheck() const { return m_nCheck; }
  DWORD SetDefaultColors(BOOL repaint = TRUE);
  DWORD SetColor(BYTE index, COLORREF color, BOOL repaint = TRUE);
  DWORD OffsetColor(BYTE index, short shade, BOOL repaint = TRUE);
  COLORREF GetColor(BYTE index) const { return index < kMaxColors ? m_crColors[index] : 0; }
  void SetTooltipText(const char* text, BOOL activate = TRUE);

  BOOL IsHovered() const { return m_bMouseOnButton; }
  BOOL IsDefault() const { return m_bIsDefault; }
  BOOL IsCheckBox() const { return m_bIsCheckBox; }
  HICON GetIconHandle(int entry) const { return m_icons[entry].hIcon; }
  CToolTipCtrl& GetToolTip() { return m_tooltip; }

  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  void PreSubclassWindow() override;

  virtual DWORD OnDrawBackground(CDC* dc, const RECT* rect);
  virtual DWORD OnDrawBorder(CDC*, const RECT*) { return 0; }
  virtual void DrawTheIcon(CDC* dc, BOOL hasCaption, const RECT* item, RECT* caption, BOOL pressed, BOOL disabled);
  virtual void DrawTheBitmap(CDC*, BOOL, const RECT*, RECT*, BOOL, BOOL) {}
  virtual void DrawTheText(CDC* dc, const char* caption, const RECT* item, RECT* captionRect, BOOL pressed,
                           BOOL disabled);

  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnSysColorChange();
  afx_msg BOOL OnClicked();
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg void OnEnable(BOOL bEnable);
  afx_msg void OnCancelMode();
  afx_msg UINT OnGetDlgCode();
  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
  afx_msg LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
  afx_msg void OnMouseLeave();
  afx_msg LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  struct IconEntry {
    HICON hIcon = nullptr;
    int width = 0;
    int height = 0;
  };

  void CancelHover();
  void FreeIcons();
  void InitToolTip();
  void Repaint(BOOL repaint) {
    if (repaint && m_hWnd != nullptr) Invalidate();
  }
  void PrepareImageRect(BOOL hasCaption, const RECT* item, RECT* caption, BOOL pressed, int w, int h, RECT* image);

  int m_nImageMarginX = 3;
  int m_nImageMarginY = 3;
  POINT m_ptPressedOffset{1, 1};
  BOOL m_bIsFlat = TRUE;
  BOOL m_bMouseOnButton = FALSE;
  BOOL m_bIsPressed = FALSE;
  BOOL m_bIsFocused = FALSE;
  BOOL m_bIsDisabled = FALSE;
  BOOL m_bIsDefault = FALSE;
  BOOL m_bIsCheckBox = FALSE;
  int m_nAlign = 0;
  COLORREF m_crColors[kMaxColors] = {};
  CToolTipCtrl m_tooltip;
  CDC m_dcBk;
  CBitmap m_bmpBk;
  BOOL m_bAlwaysTrack = TRUE;
  int m_nCheck = 0;
  int m_nTypeStyle = 0;
  IconEntry m_icons[2];

 protected:
  // With the flat look neither a border nor a focus rectangle is drawn.
  BOOL m_bDrawBorder = TRUE;
  BOOL m_bDrawFlatFocus = FALSE;
};
