/*
 * Replaces the system drawing of a button with its own. PreSubclassWindow notes the original
 * button type and switches the window to owner-draw; from then on the mouse, focus and check
 * handlers only change state flags and invalidate. DrawItem reads the state and paints background,
 * border, icon and caption in that order. Since the owner-draw style hides the default and check
 * types from Windows, the button answers those messages from its own members.
 */
#include "client/ui/image_button.h"

#include <algorithm>

namespace {

int R(COLORREF c) { return static_cast<int>(c & 0xFF); }
int G(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
int B(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

}  // namespace

IMPLEMENT_DYNAMIC(CImageButton, CButton)

BEGIN_MESSAGE_MAP(CImageButton, CButton)
  ON_WM_KILLFOCUS()
  ON_WM_MOUSEMOVE()
  ON_WM_SYSCOLORCHANGE()
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
  ON_WM_ACTIVATE()
  ON_WM_ENABLE()
  ON_WM_CANCELMODE()
  ON_WM_GETDLGCODE()
  ON_WM_CTLCOLOR_REFLECT()
  ON_MESSAGE(BM_SETSTYLE, OnSetStyle)
  ON_WM_MOUSELEAVE()
  ON_MESSAGE(BM_SETCHECK, OnSetCheck)
  ON_MESSAGE(BM_GETCHECK, OnGetCheck)
END_MESSAGE_MAP()

CImageButton::CImageButton() { SetDefaultColors(FALSE); }

CImageButton::~CImageButton() {
  FreeIcons();
  if (m_tooltip.m_hWnd != nullptr) m_tooltip.DestroyWindow();
}

void CImageButton::FreeIcons() {
  for (IconEntry& e : m_icons) {
    if (e.hIcon != nullptr) ::DestroyIcon(e.hIcon);
    // Clearing the entry keeps a later call from destroying the same handle twice.
    e = IconEntry{};
  }
}

// ---------------------------------------------------------------------------
// Settings

DWORD CImageButton::SetIcon(UINT iconId, UINT secondIconId) {
  HINSTANCE module = AfxGetResourceHandle();
  HICON first = static_cast<HICON>(::LoadImageA(module, MAKEINTRESOURCEA(iconId), IMAGE_ICON, 0, 0, 0));
  HICON second = nullptr;
  // An id of -2 asks for a grey copy of the first icon, and 0 means no second icon.
  if (secondIconId == static_cast<UINT>(-2))
    second = kGrayIcon;
  else if (secondIconId != 0)
    second = static_cast<HICON>(::LoadImageA(module, MAKEINTRESOURCEA(secondIconId), IMAGE_ICON, 0, 0, 0));
  return SetIcon(first, second);
}

// Takes over the icons it stores and destroys them later in FreeIcons. The old ones go first, so
// the caller must not pass a handle the button already holds. A null first icon just clears both
// entries, whatever the second is. Returns 0, or 1 with both entries empty if a handle can't be
// read.
DWORD CImageButton::SetIcon(HICON icon, HICON secondIcon) {
  FreeIcons();
  auto store = [](IconEntry& e, HICON h) {
    ICONINFO info = {};
    if (!::GetIconInfo(h, &info)) return false;
    e.hIcon = h;
    // The hotspot of an icon lies at its centre, so twice its position is the size: 16 gives 32.
    // GetIconInfo hands out copies of both bitmaps, which have to be deleted here.
    e.width = static_cast<int>(info.xHotspot * 2);
    e.height = static_cast<int>(info.yHotspot * 2);
    ::DeleteObject(info.hbmMask);
    ::DeleteObject(info.hbmColor);
    return true;
  };
  if (icon != nullptr) {
    if (!store(m_icons[0], icon)) {
      FreeIcons();
      Repaint(TRUE);
      return 1;
    }
    // If no grey copy can be made, second is null and the first icon serves for every state.
    HICON second = secondIcon == kGrayIcon ? CreateGrayscaleIcon(icon) : secondIcon;
    if (second != nullptr && !store(m_icons[1], second)) {
      FreeIcons();
      Repaint(TRUE);
      return 1;
    }
  }
  Repaint(TRUE);
  return 0;
}

// Redraws the colour bitmap in grey and joins it with the unchanged mask into a new icon, which
// the caller owns. The source icon is left as it is.
HICON CImageButton::CreateGrayscaleIcon(HICON icon) {
  ICONINFO info = {};
  if (icon == nullptr || !::GetIconInfo(icon, &info)) return nullptr;
  BITMAP bm = {};
  ::GetObjectA(info.hbmColor, sizeof bm, &bm);
  HDC screen = ::GetDC(nullptr);
  HDC src = ::CreateCompatibleDC(screen);
  HDC dst = ::CreateCompatibleDC(screen);
  HBITMAP grey = ::CreateCompatibleBitmap(screen, bm.bmWidth, bm.bmHeight);
  HGDIOBJ oldSrc = ::SelectObject(src, info.hbmColor);
  HGDIOBJ oldDst = ::SelectObject(dst, grey);
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x) {
      COLORREF c = ::GetPixel(src, x, y);
      // Black stays black, which the transparent parts of an icon need. Other pixels get their
      // weighted brightness: RGB(200, 100, 50) gives 124 in all three channels.
      if (c != 0) {
        int g = static_cast<int>(0.299 * R(c) + 0.587 * G(c) + 0.114 * B(c));
        c = RGB(g, g, g);
      }
      ::SetPixel(dst, x, y, c);
    }
  ::SelectObject(src, oldSrc);
  ::SelectObject(dst, oldDst);
  ::DeleteDC(src);
  ::DeleteDC(dst);
  ::ReleaseDC(nullptr, screen);
  ::DeleteObject(info.hbmColor);
  info.hbmColor = grey;
  // CreateIconIndirect copies the bitmaps, so both can be deleted afterwards. The grey one had to
  // be out of its device context before this call.
  HICON result = ::CreateIconIndirect(&info);
  ::DeleteObject(info.hbmMask);
  ::DeleteObject(grey);
  return result;
}

// The style selects how far icon and caption move while pressed: 0 is one pixel right and down, 1
// is two pixels down. An unknown style leaves the offset unchanged.
DWORD CImageButton::SetPressedStyle(int style, BOOL repaint) {
  switch (style) {
    case 0: m_ptPressedOffset = {1, 1}; break;
    case 1: m_ptPressedOffset = {0, 2}; break;
    default: return kInvalidPressedStyle;
  }
  Repaint(repaint);
  return kOk;
}

// On a button that is no check box the call is ignored but still returns kOk.
DWORD CImageButton::SetCheck(int check, BOOL repaint) {
  if (m_bIsCheckBox) {
    m_nCheck = check != 0 ? 1 : 0;
    Repaint(repaint);
  }
  return kOk;
}

DWORD CImageButton::SetDefaultColors(BOOL repaint) {
  m_crColors[kBkIn] = m_crColors[kBkOut] = m_crColors[kBkFocus] = ::GetSysColor(COLOR_BTNFACE);
  m_crColors[kFgIn] = m_crColors[kFgOut] = m_crColors[kFgFocus] = ::GetSysColor(COLOR_BTNTEXT);
  Repaint(repaint);
  return kOk;
}

DWORD CImageButton::SetColor(BYTE index, COLORREF color, BOOL repaint) {
  if (index >= kMaxColors) return kInvalidIndex;
  m_crColors[index] = color;
  Repaint(repaint);
  return kOk;
}

// Lightens or darkens one colour by the same amount in each channel, so the differences between
// the channels stay. The amount is cut to what the tightest channel can take: RGB(250, 100, 100)
// with shade 20 moves by 5 to RGB(255, 105, 105). A channel already at 255 therefore blocks any
// lightening.
DWORD CImageButton::OffsetColor(BYTE index, short shade, BOOL repaint) {
  if (index >= kMaxColors) return kInvalidIndex;
  if (shade < -255 || shade > 255) return kBadParam;
  COLORREF c = m_crColors[index];
  int ch[3] = {R(c), G(c), B(c)};
  int amount = shade;
  if (shade > 0) {
    for (int v : ch) amount = std::min(amount, std::min(255, v + shade) - v);
  } else if (shade < 0) {
    // Both values are negative here, so max picks the smaller move: RGB(10, 100, 100) with -30
    // becomes RGB(0, 90, 90).
    for (int v : ch) amount = std::max(amount, std::max(0, v + shade) - v);
  }
  auto move = [amount](int v) { return static_cast<BYTE>((v + amount) & 0xFF); };
  m_crColors[index] = RGB(move(ch[0]), move(ch[1]), move(ch[2]));
  Repaint(repaint);
  return kOk;
}

// Creates the tooltip on first need, which requires the button's window to exist. It stays
// inactive until SetTooltipText gives it a text.
void CImageButton::InitToolTip() {
  if (m_tooltip.m_hWnd != nullptr) return;
  m_tooltip.Create(this);
  m_tooltip.Activate(FALSE);
  // Setting a maximum width also lets the tip break its text into several lines.
  m_tooltip.SetMaxTipWidth(400);
}

void CImageButton::SetTooltipText(const char* text, BOOL activate) {
  if (text == nullptr) return;
  InitToolTip();
  // The tool is added once, under id 1; later calls only replace its text.
  if (m_tooltip.GetToolCount() == 0) {
    CRect rc;
    GetClientRect(&rc);
    m_tooltip.AddTool(this, text, &rc, 1);
  }
  m_tooltip.UpdateTipText(text, this, 1);
  m_tooltip.Activate(activate);
}

// ---------------------------------------------------------------------------
// Window

void CImageButton::PreSubclassWindow() {
  // The type has to be read before ModifyStyle overwrites it with BS_OWNERDRAW.
  UINT type = GetStyle() & 0x1F;
  m_nTypeStyle = static_cast<int>(type);
  if (type & 0x02) m_bIsCheckBox = TRUE;
  if (type == BS_DEFPUSHBUTTON) {
    // Owner-draw and default push button are values of the same style field and can't be set
    // together, so the default mark lives on in this flag.
    m_bIsDefault = TRUE;
    m_nTypeStyle = BS_PUSHBUTTON;
  }
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW, SWP_FRAMECHANGED);
  CButton::PreSubclassWindow();
}

BOOL CImageButton::PreTranslateMessage(MSG* pMsg) {
  InitToolTip();
  m_tooltip.RelayEvent(pMsg);
  // A quick second click arrives as a double click; as a plain press it counts as a click of its
  // own, so a check box toggles on both.
  if (pMsg->message == WM_LBUTTONDBLCLK) pMsg->message = WM_LBUTTONDOWN;
  return CButton::PreTranslateMessage(pMsg);
}

// Common end of the highlight for all the handlers that can end it. It repaints only on a real
// change, so repeated calls cost nothing.
void CImageButton::CancelHover() {
  if (m_bIsFlat && m_bMouseOnButton) {
    m_bMouseOnButton = FALSE;
    Invalidate();
  }
}

void CImageButton::OnMouseMove(UINT nFlags, CPoint point) {
  CButton::OnMouseMove(nFlags, point);
  if (!m_bIsFlat) return;
  POINT screen = point;
  ClientToScreen(&screen);
  // A pressed button holds the mouse capture and gets moves from outside its area too, so the
  // window under the pointer has to be looked up.
  HWND under = ::WindowFromPoint(screen);
  // A drag with the left button down does not light the button up, nor does coming back after
  // having left it while pressed.
  if ((nFlags & MK_LBUTTON) && !m_bMouseOnButton) return;
  if (under == m_hWnd) {
    if (!m_bAlwaysTrack && ::GetActiveWindow() == nullptr) return;
    if (m_bMouseOnButton) return;
    m_bMouseOnButton = TRUE;
    Invalidate();
    // Leave tracking ends with each WM_MOUSELEAVE, so it is requested anew whenever a highlight
    // starts.
    TRACKMOUSEEVENT tme = {};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = m_hWnd;
    ::TrackMouseEvent(&tme);
  } else {
    CancelHover();
  }
}

void CImageButton::OnMouseLeave() { CancelHover(); }

void CImageButton::OnKillFocus(CWnd* pNewWnd) {
  CButton::OnKillFocus(pNewWnd);
  CancelHover();
}

void CImageButton::OnCancelMode() {
  CButton::OnCancelMode();
  CancelHover();
}

void CImageButton::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  CButton::OnActivate(nState, pWndOther, bMinimized);
  if (nState == WA_INACTIVE) CancelHover();
}

void CImageButton::OnEnable(BOOL bEnable) {
  CButton::OnEnable(bEnable);
  // A disabled window takes no keyboard input, so the focus moves on. The search can come round to
  // this button when there is no other tab stop; then the parent gets the focus.
  if (!bEnable) {
    CWnd* parent = GetParent();
    if (parent != nullptr) {
      CWnd* next = parent->GetNextDlgTabItem(this);
      if (next != nullptr && next != this)
        next->SetFocus();
      else
        parent->SetFocus();
    }
    CancelHover();
  }
}

void CImageButton::OnSysColorChange() {
  CButton::OnSysColorChange();
  m_dcBk.DeleteDC();
  m_bmpBk.DeleteObject();
  // This resets all six colours, so colours set through SetColor or OffsetColor have to be set
  // again after a system colour change.
  SetDefaultColors(TRUE);
}

BOOL CImageButton::OnClicked() {
  SetFocus();
  if (m_bIsCheckBox) {
    // An owner-draw button does not toggle by itself. The reflected click runs before the parent's
    // command handler, which therefore already reads the new state.
    m_nCheck = m_nCheck ? 0 : 1;
    Invalidate();
  }
  return FALSE;  // the parent handles the command too
}

UINT CImageButton::OnGetDlgCode() {
  // The dialog finds its default button, the one for Enter, by these codes. Both bits are cleared
  // first so that exactly one is reported.
  UINT code = CButton::OnGetDlgCode() & ~static_cast<UINT>(DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
  return code | (m_bIsDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

HBRUSH CImageButton::CtlColor(CDC*, UINT) { return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH)); }

// Dialogs send BM_SETSTYLE to move the default mark as the focus changes. The mark is kept in the
// flag, and the type passed on stays owner-draw: 0 and 1 both become 0xB. Otherwise Windows would
// take the drawing back.
LRESULT CImageButton::OnSetStyle(WPARAM wParam, LPARAM lParam) {
  UINT type = static_cast<UINT>(wParam) & BS_TYPEMASK;
  if (type == BS_DEFPUSHBUTTON)
    m_bIsDefault = TRUE;
  else if (type == BS_PUSHBUTTON)
    m_bIsDefault = FALSE;
  return DefWindowProc(BM_SETSTYLE, (wParam & ~static_cast<WPARAM>(0x14)) | BS_OWNERDRAW, lParam);
}

LRESULT CImageButton::OnSetCheck(WPARAM wParam, LPARAM) {
  // The indeterminate state counts as checked, so BM_GETCHECK answers only 0 or 1.
  m_nCheck = (wParam == BST_CHECKED || wParam == BST_INDETERMINATE) ? 1 : 0;
  Invalidate();
  return 0;
}

LRESULT CImageButton::OnGetCheck(WPARAM, LPARAM) { return m_nCheck; }

// ---------------------------------------------------------------------------
// Painting

void CImageButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CDC* dc = CDC::FromHandle(lpDIS->hDC);
  BOOL selected = (lpDIS->itemState & ODS_SELECTED) != 0;
  // A checked box is painted as pressed even when no mouse button is down.
  m_bIsPressed = m_bIsCheckBox ? (selected || m_nCheck != 0) : selected;
  m_bIsFocused = (lpDIS->itemState & ODS_FOCUS) != 0;
  m_bIsDisabled = (lpDIS->itemState & ODS_DISABLED) != 0;
  CRect item(lpDIS->rcItem);
  dc->SetBkMode(TRANSPARENT);
  OnDrawBackground(dc, &item);
  if (!m_bIsFlat) OnDrawBorder(dc, &item);
  CString caption;
  GetWindowText(caption);
  CRect captionRect = item;
  // The icon comes before the text because drawing it also cuts its space out of captionRect.
  if (m_icons[0].hIcon != nullptr)
    DrawTheIcon(dc, !caption.IsEmpty(), &item, &captionRect, m_bIsPressed, m_bIsDisabled);
  if (!caption.IsEmpty()) DrawTheText(dc, caption, &item, &captionRect, m_bIsPressed, m_bIsDisabled);
}

DWORD CImageButton::OnDrawBackground(CDC* dc, const RECT* rect) {
  COLORREF c = m_crColors[kBkOut];
  // Hover and press win over focus, so a focused button still shows the highlight.
  if (m_bMouseOnButton || m_bIsPressed)
    c = m_crColors[kBkIn];
  else if (m_bIsFocused)
    c = m_crColors[kBkFocus];
  dc->FillSolidRect(rect, c);
  return 0;
}

// Places the icon and takes its space from the caption; without a caption the icon is centred. In
// the default layout a 16 pixel icon in a 100 by 24 button at the origin starts at (3, 4), and the
// caption begins at 19.
void CImageButton::PrepareImageRect(BOOL hasCaption, const RECT* item, RECT* caption, BOOL pressed, int w, int h,
                                    RECT* image) {
  int itemW = item->right - item->left;
  int itemH = item->bottom - item->top;
  *image = *item;
  switch (m_nAlign) {
    case 1:  // icon above the caption
      image->left += (itemW - w) / 2;
      if (hasCaption) {
        image->top += m_nImageMarginY;
        caption->top += h + m_nImageMarginY;
      } else {
        image->top += (itemH - h) / 2;
      }
      break;
    case 2:  // icon at the right
      if (hasCaption) {
        image->left = item->right - w - m_nImageMarginX;
        caption->right = image->left - m_nImageMarginX;
      } else {
        image->left += (itemW - w) / 2;
      }
      image->top += (itemH - h) / 2;
      break;
    default:
      if (hasCaption) {
        image->left += m_nImageMarginX;
        caption->left += w + m_nImageMarginX;
      } else {
        image->left += (itemW - w) / 2;
      }
      image->top += (itemH - h) / 2;
      break;
  }
  // Only the image moves here; DrawTheText adds the same offset to the caption. A check box stays
  // in place, since its pressed look can last.
  if (pressed && !m_bIsCheckBox) OffsetRect(image, m_ptPressedOffset.x, m_ptPressedOffset.y);
  image->right = image->left + w;
  image->bottom = image->top + h;
}

void CImageButton::DrawTheIcon(CDC* dc, BOOL hasCaption, const RECT* item, RECT* caption, BOOL pressed,
                               BOOL disabled) {
  // The second icon shows only at rest. Hover ends the rest of a push button, but not of a check
  // box, where only press or check counts.
  BOOL atRest = m_bIsCheckBox ? (!pressed && m_nCheck == 0) : (!pressed && !m_bMouseOnButton);
  int entry = (m_icons[1].hIcon != nullptr && atRest) ? 1 : 0;
  const IconEntry& e = m_icons[entry];
  RECT image;
  PrepareImageRect(hasCaption, item, caption, pressed, e.width, e.height, &image);
  dc->DrawState(CPoint(image.left, image.top), CSize(e.width, e.height), e.hIcon,
                disabled ? DSS_DISABLED : DSS_NORMAL, static_cast<HBRUSH>(nullptr));
}

void CImageButton::DrawTheText(CDC* dc, const char* caption, const RECT* item, RECT* captionRect, BOOL pressed,
                               BOOL disabled) {
  (void)item;
  if (pressed && !m_bIsCheckBox) OffsetRect(captionRect, m_ptPressedOffset.x, m_ptPressedOffset.y);
  CRect centre = *captionRect;
  // This call only measures. DrawText can't centre wrapped text vertically, so the measured
  // rectangle is centred by hand.
  dc->DrawText(caption, -1, &centre, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
  centre.OffsetRect((captionRect->right - captionRect->left - centre.Width()) / 2,
                    (captionRect->bottom - captionRect->top - centre.Height()) / 2);
  dc->SetBkMode(TRANSPARENT);
  if (disabled) {
    // The light copy one pixel lower right must be drawn first, as the shadow-coloured text on top
    // gives the engraved look.
    centre.OffsetRect(1, 1);
    dc->SetTextColor(::GetSysColor(COLOR_BTNHIGHLIGHT));
    dc->DrawText(caption, -1, &centre, DT_WORDBREAK | DT_CENTER);
    centre.OffsetRect(-1, -1);
    dc->SetTextColor(::GetSysColor(COLOR_BTNSHADOW));
    dc->DrawText(caption, -1, &centre, DT_WORDBREAK | DT_CENTER);
    return;
  }
  dc->SetTextColor((m_bMouseOnButton || pressed) ? m_crColors[kFgIn] : m_crColors[kFgOut]);
  dc->DrawText(caption, -1, &centre, DT_WORDBREAK | DT_CENTER);
}
