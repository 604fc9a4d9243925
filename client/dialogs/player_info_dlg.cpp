/*
 * Shows one player's details and portrait in a dialog. Fill keeps a copy of the record, loads the
 * face and writes the texts into the controls, so the window must exist before it is called.
 * OnEraseBkgnd paints the white ground and the face, and OnCtlColor keeps the labels from covering
 * them. Closing only hides the window; the object deletes itself once the window is destroyed and
 * so must be created with new.
 */
#include "client/dialogs/player_info_dlg.h"

#include <cstdint>
#include <cstring>

#include "client/app/client_utils.h"
#include "client/app/game_app_base.h"
#include "net/vek_util.h"
#include "platform/skin/skin.h"

namespace {

constexpr int kCloseLink = 1034;
constexpr int kRefreshLink = 1035;
// A COLORREF is laid out as 0x00BBGGRR, so this is blue 128, green 128, red 0. Portrait pixels of
// this colour become transparent.
constexpr COLORREF kFaceMaskColour = 0x808000;
constexpr int kDefaultFaceIcon = 151;
constexpr WORD kClickSound = 29010;

// Lobby texts need not end within their field.
template <size_t N>
CString FieldText(const char (&field)[N]) {
  return CString(field, static_cast<int>(strnlen(field, N)));
}

CString Number(int value) {
  CString s;
  s.Format("%d", value);
  return s;
}

CString Percent(double value) {
  CString s;
  s.Format("%.2f%%", value);
  return s;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPlayerInfoDlg, CDialog)
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
  ON_STN_CLICKED(kCloseLink, OnCloseLink)
  ON_STN_CLICKED(kRefreshLink, OnRefreshLink)
END_MESSAGE_MAP()

CPlayerInfoDlg::CPlayerInfoDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CPlayerInfoDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, kRefreshLink, m_refreshLink);
  DDX_Control(pDX, kCloseLink, m_closeLink);
}

BOOL CPlayerInfoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  qxSkinSetDialogEraseBkgnd(m_hWnd, TRUE);
  m_faces.Create(32, 32, ILC_COLORDDB | ILC_MASK, 1, 1);
  return TRUE;
}

void CPlayerInfoDlg::Fill(const GamePlayerRecord* record) {
  if (record == nullptr) return;
  // The copy outlives the caller's record: OnRefreshLink takes the user id from it later.
  m_record = *record;
  const GamePlayerRecord& r = m_record;
  LoadFace(r.nFaceID);
  char title[16] = {};
  GetWealthTitle(r.nSilver, title);
  CString silver;
  silver.Format("%d两", r.nSilver);
  // Widening the first operand makes the whole sum 64-bit, so three large counts cannot overflow.
  // With 3 wins, 1 loss, no draws and 1 broken game, games is 4 and the rates read 25.00% broken
  // and 75.00% won.
  const int64_t games = int64_t{r.nWins} + r.nLosses + r.nDraws;
  // No games yet: nothing broken off, nothing lost.
  CString breakRate = games == 0 ? CString("0.00%") : Percent(static_cast<double>(r.nBroken) / games * 100.0);
  CString winRate = games == 0 ? CString("100%") : Percent(static_cast<double>(r.nWins) / games * 100.0);
  struct Field {
    int id;
    CString text;
  } fields[] = {
      {1040, FieldText(r.szUserName)},  {1042, FieldText(r.szNickName)},  {1043, CString(title)},
      {1044, silver},                   {1047, FieldText(r.szLevelTitle)}, {1049, Number(r.nScore)},
      {1045, Number(r.nExperience)},    {1048, breakRate},                {1046, Number(r.nNetSpeed)},
      {1050, Number(r.nWins)},          {1051, Number(r.nLosses)},        {1052, Number(r.nDraws)},
      {1053, winRate},                  {1054, r.nFriend ? "是" : ""},    {1055, r.nUnwelcome ? "是" : ""},
      {1056, FieldText(r.szWatchedName)},
  };
  for (const Field& f : fields) SetDlgItemText(f.id, f.text);
}

void CPlayerInfoDlg::LoadFace(int faceId) {
  if (m_faces.GetSafeHandle() == nullptr) m_faces.Create(32, 32, ILC_COLORDDB | ILC_MASK, 1, 1);
  // The list holds one face at a time. Removing the old one first puts the new one at index 0, the
  // index DrawFace uses.
  if (m_faces.GetImageCount() > 0) m_faces.Remove(0);
  CString path;
  CGameAppBase* app = GetGameAppBase();
  // No separator is added, so the portrait directory must end with its own. Face 12 gives 12_0.bmp
  // in that directory.
  path.Format("%s%d_0.bmp", app ? app->GetPortraitDir().GetString() : "", faceId);
  if (VekFileExists(path, FALSE)) {
    if (HANDLE h = ::LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)) {
      CBitmap bmp;
      // The CBitmap now owns the handle and deletes it on leaving the block; the image list has
      // its own copy of the pixels by then.
      bmp.Attach(static_cast<HBITMAP>(h));
      if (m_faces.Add(&bmp, kFaceMaskColour) >= 0) return;
    }
  }
  // Reached when the file is missing, does not load or is not taken by the list, so each of these
  // cases shows the default icon.
  m_faces.Add(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kDefaultFaceIcon)));
}

void CPlayerInfoDlg::DrawFace(CDC* dc) {
  if (m_faces.GetImageCount() > 0) m_faces.Draw(dc, 0, CPoint(10, 4), ILD_NORMAL);
}

BOOL CPlayerInfoDlg::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, 0xFFFFFF);
  // Must follow the fill, which would paint over the face. Returning TRUE then tells Windows that
  // the background is done.
  DrawFace(dc);
  return TRUE;
}

HBRUSH CPlayerInfoDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
  // The framework's answer first: it hands the message back to a link label,
  // which sets its own text colour; the hollow brush then keeps the face.
  HBRUSH brush = CDialog::OnCtlColor(dc, wnd, kind);
  if (kind == CTLCOLOR_STATIC) {
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
  }
  return brush;
}

void CPlayerInfoDlg::OnCloseLink() {
  ::ReleaseCapture();
  PlaySoundResource(kClickSound);
  ShowWindow(SW_HIDE);
}

// Asks the hall window for the details of the player last shown. The message is posted, so the
// click returns without waiting for it to be handled.
void CPlayerInfoDlg::OnRefreshLink() {
  ::ReleaseCapture();
  PlaySoundResource(kClickSound);
  CGameAppBase* app = GetGameAppBase();
  if (app == nullptr || app->GetHallWnd() == nullptr) return;
  CWnd* main = AfxGetMainWnd();
  ::PostMessageA(app->GetHallWnd(), WM_PLAYER_DETAILS, reinterpret_cast<WPARAM>(main ? main->GetSafeHwnd() : nullptr),
                 static_cast<LPARAM>(m_record.nUserID));
}

// Hides instead of calling CDialog::OnCancel, so the window stays usable for the next Fill.
void CPlayerInfoDlg::OnCancel() { ShowWindow(SW_HIDE); }

// MFC calls this last in a window's life, so the object can go here; no pointer to it may be used
// after the window is destroyed.
void CPlayerInfoDlg::PostNcDestroy() { delete this; }
