// A static text that looks and behaves like a web link: coloured text, a
// hand cursor, a highlight while the mouse is over it and a tooltip. Its
// click goes to the parent as the static's command.
#pragma once

#include "platform/mfc/afxwin.h"

class CHyperLink : public CStatic {
  DECLARE_DYNAMIC(CHyperLink)

 public:
  CHyperLink();
  ~CHyperLink() override;

  void SetColours(COLORREF link, COLORREF visited, COLORREF hover);
  // Null: the label has no cursor of its own (the window below decides). The
  // label's own copy of the hand goes when another cursor takes its place.
  void SetLinkCursor(HCURSOR cursor);
  HCURSOR GetLinkCursor() const { return m_hLinkCursor; }
  void SetURL(const char* url) { m_strURL = url ? url : ""; }
  const CString& GetURL() const { return m_strURL; }
  BOOL IsOver() const { return m_bOverControl; }
  COLORREF GetLinkColour() const { return m_crLinkColour; }
  COLORREF GetHoverColour() const { return m_crHoverColour; }

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  void PreSubclassWindow() override;
  void SetDefaultCursor();
  void Redraw();

  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
  afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  COLORREF m_crLinkColour = 0xEE0000;
  COLORREF m_crVisitedColour = 0x8B1A55;
  COLORREF m_crHoverColour;
  BOOL m_bOverControl = FALSE;
  BOOL m_bVisited = FALSE;
  BOOL m_bUnderline = FALSE;
  CString m_strURL;
  CFont m_font;
  HCURSOR m_hLinkCursor = nullptr;
  BOOL m_bOwnCursor = FALSE;
  CToolTipCtrl m_tooltip;

 protected:
  // Nothing in the client sets it: labels keep their template size.
  BOOL m_bAdjustToFit = FALSE;
};
