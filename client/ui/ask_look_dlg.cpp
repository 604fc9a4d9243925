/*
 * Fills the popup when it opens and turns the first click on either link into one posted message.
 * SetAskerID must be called before the window is made, because OnInitDialog uses the id for both
 * the picture and the name. Both bitmaps are held by members, so they last as long as the dialog
 * object that shows them.
 */
#include "client/ui/ask_look_dlg.h"

#include "client/app/client_utils.h"
#include "client/app/game_app.h"
#include "platform/gdi/icon.h"
#include "platform/user/resources.h"

BEGIN_MESSAGE_MAP(CAskLookDlg, CSlidePopupDlg)
  ON_COMMAND(CAskLookDlg::kAgreeId, OnAgree)
  ON_COMMAND(CAskLookDlg::kRefuseId, OnRefuse)
END_MESSAGE_MAP()

CAskLookDlg::CAskLookDlg(CWnd* owner) : m_hOwner(owner ? owner->GetSafeHwnd() : nullptr) {
  m_bmpDefault.Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(kDefaultPortrait)));
}

void CAskLookDlg::DoDataExchange(CDataExchange* pDX) {
  CSlidePopupDlg::DoDataExchange(pDX);
  DDX_Control(pDX, kNameId, m_name);
  DDX_Control(pDX, kAgreeId, m_agree);
  DDX_Control(pDX, kRefuseId, m_refuse);
}

BOOL CAskLookDlg::OnInitDialog() {
  CSlidePopupDlg::OnInitDialog();
  auto* app = dynamic_cast<CGameAppBase*>(AfxGetApp());
  HBITMAP portrait = GetDefaultPortrait();
  if (app) {
    CString path;
    // A face id of 12 gives "12_0.bmp". No separator is added, so the portrait folder must already
    // end in one.
    path.Format("%s%d_0.bmp", app->GetPortraitDir().GetString(), app->GetUserFaceID(m_nAskerID));
    HANDLE own = ::LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    // When the file is missing or unreadable, the default bitmap chosen above stays in place.
    if (own) {
      m_bmpPortrait.Attach(static_cast<HBITMAP>(own));
      portrait = static_cast<HBITMAP>(own);
    }
  }
  SendDlgItemMessage(kPortraitId, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(portrait));
  m_agree.SetColours(0, 0, 0xFFFFFF);
  m_refuse.SetColours(0, 0, 0xFFFFFF);
  m_name.SetColours(0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
  m_name.SetLinkCursor(nullptr);
  if (app) m_name.SetWindowText(app->GetUserName(m_nAskerID));
  return TRUE;
}

void CAskLookDlg::Answer(BOOL allow) {
  // A second click while sinking must not answer twice.
  if (m_bAnswered) return;
  m_bAnswered = true;
  ::ReleaseCapture();
  PlaySoundResource(29010);
  SinkNow();
  if (m_hOwner && ::IsWindow(m_hOwner))
    ::PostMessageA(m_hOwner, WM_LOOK_PERMIT, static_cast<WPARAM>(m_nAskerID), allow ? 1 : 0);
}
