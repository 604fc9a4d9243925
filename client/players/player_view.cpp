/*
 * Shows the table's players and watchers as list rows and offers a context menu for them. Each row
 * carries the user id as its item data, and updates find their row by that id because row numbers
 * shift when someone leaves. The level, score and silver columns change places with a room option,
 * so code that touches them asks ValueColumns first. Opening the menu stores the chosen user in
 * m_nSelectedUser, from which the menu commands then work. The mahjong pane adds the permission
 * for a watcher to see the hand, sent over the connection and remembered in m_permitted.
 */
#include "client/players/player_view.h"

#include <cstring>
#include <vector>

#include "client/app/client_utils.h"
#include "client/app/game_app.h"
#include "client/connection/mj_game_connection.h"
#include "client/protocol/game_protocol.h"
#include "client/ui/ask_look_dlg.h"
#include "platform/kernel/profile.h"
#include "rules/logic_utils.h"
#include "strings/string_helpers.h"

namespace {

CGameApp* App() { return dynamic_cast<CGameApp*>(AfxGetApp()); }

// A fixed-size text field that may lack its terminator.
CString Bounded(const char* text, size_t size) { return CString(text, static_cast<int>(strnlen(text, size))); }

CString Number(int value) {
  CString s;
  s.Format("%d", value);
  return s;
}

// Each column is a heading and a width. The order here must match ValueColumns, or values land
// under the wrong heading.
constexpr const char* kSilverFirstSpec = " 用户名|100|昵称|50|银子|80|级别|50|积分|60|旁观对象|100|";
constexpr const char* kLevelFirstSpec = " 用户名|100|昵称|50|级别|50|积分|80|银子|60|旁观对象|100|";
constexpr int kColumns = 6;
// The watched player's column is last in both layouts, so its index can be fixed.
constexpr int kWatchedColumn = 5;

}  // namespace

// ---------------------------------------------------------------------------
// The list control

void CColumnListCtrl::ClearSelection() {
  for (int i = 0; i < GetItemCount(); ++i) SetItemState(i, 0, LVIS_SELECTED);
}

// Gives the first row with this value, or -1. The pane stores user ids there, which makes this its
// way from a user to a row.
int CColumnListCtrl::FindItemByData(DWORD_PTR value) const {
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetItemData(i) == value) return i;
  return -1;
}

void CColumnListCtrl::DeleteAllColumns() {
  CHeaderCtrl* header = GetHeaderCtrl();
  int count = header ? header->GetItemCount() : 0;
  // Runs from the right, because deleting a column moves the ones after it down by one.
  for (int i = count - 1; i >= 0; --i) DeleteColumn(i);
}

void CColumnListCtrl::SetColumns(int count, int fields, const char* layout) {
  DeleteAllColumns();
  // The old columns are already gone here, so a bad layout leaves the list without any.
  if (count <= 0 || (fields != 2 && fields != 3) || !layout) return;
  // SplitString needs a writable buffer, so the layout is copied together with its terminator.
  std::vector<char> text(layout, layout + std::strlen(layout) + 1);
  std::vector<char*> tokens(static_cast<size_t>(count * fields), nullptr);
  const int got = SplitString(text.data(), tokens.data(), count * fields, nullptr);
  // Stops at the first incomplete column: with two fields and five tokens, columns 0 and 1 are
  // made and the lone fifth token is ignored.
  for (int i = 0; i < count && (i + 1) * fields <= got; ++i) {
    char** t = &tokens[static_cast<size_t>(i * fields)];
    const int format = fields == 3 ? std::atoi(t[2]) : LVCFMT_LEFT;
    InsertColumn(i, t[0], format, std::atoi(t[1]));
  }
}

void CColumnListCtrl::PreSubclassWindow() {
  CListCtrl::PreSubclassWindow();
  HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  // There may be no header yet, and one that is already subclassed must not be subclassed twice.
  if (header && !m_header.m_hWnd) m_header.SubclassWindow(header);
}

BOOL CColumnListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = reinterpret_cast<NMHEADERA*>(lParam);
  // The code is tested before iItem, since only header notifications have that field. The range
  // test then protects the index into m_locked.
  if (hdr && hdr->hdr.code == HDN_BEGINTRACK && hdr->iItem >= 0 && hdr->iItem < kMaxColumns && m_locked[hdr->iItem]) {
    if (pResult) *pResult = TRUE;  // a locked column keeps its width
    return TRUE;
  }
  return CListCtrl::OnNotify(wParam, lParam, pResult);
}

// ---------------------------------------------------------------------------
// The pane

IMPLEMENT_DYNCREATE(CGamePlayerView, CGameFormView)

BEGIN_MESSAGE_MAP(CGamePlayerView, CGameFormView)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_MESSAGE(WM_VIEW_INIT, OnViewInit)
  ON_NOTIFY(NM_CUSTOMDRAW, CGamePlayerView::kListId, OnCustomDraw)
  ON_NOTIFY(NM_CLICK, CGamePlayerView::kListId, OnClick)
  ON_NOTIFY(NM_DBLCLK, CGamePlayerView::kListId, OnDblClick)
  ON_WM_CONTEXTMENU()
  ON_COMMAND(CGamePlayerView::kCmdChatName, OnChatName)
  ON_COMMAND(CGamePlayerView::kCmdDetails, OnDetails)
  ON_COMMAND(CGamePlayerView::kCmdCall, OnCallPlayer)
END_MESSAGE_MAP()

int CGamePlayerView::OnCreate(LPCREATESTRUCT lpcs) {
  // Returning -1 makes window creation fail, here and when the list cannot be made. The list
  // starts with no size and gets its place from OnSize.
  if (CGameFormView::OnCreate(lpcs) == -1) return -1;
  if (!m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(0, 0, 0, 0), this, kListId))
    return -1;
  m_list.AddExtendedStyle(LVS_EX_FULLROWSELECT);
  LOGFONT lf = {};
  ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  m_fontNormal.CreateFontIndirect(&lf);
  // The bold font differs from the normal one only in weight, so a row in bold keeps the same face
  // and height.
  lf.lfWeight = FW_BOLD;
  m_fontBold.CreateFontIndirect(&lf);
  return 0;
}

void CGamePlayerView::OnSize(UINT nType, int cx, int cy) {
  CGameFormView::OnSize(nType, cx, cy);
  // A size message can come before OnCreate has made the list.
  if (m_list.m_hWnd) m_list.MoveWindow(0, 0, cx, cy);
}

BOOL CGamePlayerView::IsSilverColumnFirst() {
  CGameApp* app = App();
  // Bit 0x4 of the room options puts silver first; without an application the level comes first.
  return app && (app->GetRoomOptions() & 0x4) != 0;
}

void CGamePlayerView::ValueColumns(int* level, int* score, int* silver) {
  // With silver first, silver, level and score are columns 2, 3 and 4. Otherwise level, score and
  // silver take those places.
  const bool silverFirst = IsSilverColumnFirst();
  *silver = silverFirst ? 2 : 4;
  *level = silverFirst ? 3 : 2;
  *score = silverFirst ? 4 : 3;
}

void CGamePlayerView::SetColumns() {
  m_list.SetColumns(kColumns, 2, IsSilverColumnFirst() ? kSilverFirstSpec : kLevelFirstSpec);
  m_bRelationColors = FALSE;
}

LRESULT CGamePlayerView::OnViewInit(WPARAM, LPARAM) {
  // The list is filled from nothing: columns, then the removal of old rows, then seated players
  // ahead of watchers. Running it again therefore makes no duplicates.
  SetColumns();
  m_list.DeleteAllItems();
  CGameApp* app = App();
  if (!app) return 0;
  m_list.SetImageList(app->IsSmallScreen() ? &app->GetSmallFaces() : &app->GetLargeFaces(), LVSIL_SMALL);
  for (int i = 0; i < MAX_SEATED_RECORDS; ++i) AddPlayer(app->GetSeatedRecord(i));
  for (int i = 0; i < MAX_LOOKON_RECORDS; ++i) AddPlayer(app->GetLookOnRecord(i));
  return 0;
}

void CGamePlayerView::AddPlayer(GamePlayerRecord* r) {
  // A record with no user id or an empty name is an unused slot.
  if (!r || r->nUserID == 0 || r->szUserName[0] == '\0') return;
  int level, score, silver;
  ValueColumns(&level, &score, &silver);
  const int at = m_list.GetItemCount();
  // The row number doubles as the image index, so the third row added (2) shows face 2. InsertItem
  // returns the row really used, and the texts go there.
  const int row = m_list.InsertItem(at, Bounded(r->szUserName, sizeof r->szUserName), at);
  if (row < 0) return;
  m_list.SetItemText(row, 1, Bounded(r->szNickName, sizeof r->szNickName));
  m_list.SetItemText(row, level, Bounded(r->szLevelTitle, sizeof r->szLevelTitle));
  m_list.SetItemText(row, score, Number(r->nScore));
  m_list.SetItemText(row, silver, Number(r->nSilver));
  m_list.SetItemData(row, static_cast<DWORD_PTR>(r->nUserID));
  // A watcher has the chair number of the player being watched, whose name fills the last column.
  if (r->nLookOn)
    if (CGameApp* app = App()) m_list.SetItemText(row, kWatchedColumn, app->GetPlayerName(r->nChairNo));
}

void CGamePlayerView::OnPlayerLeave(GamePlayerRecord* r) {
  if (!r) return;
  // The row and the permission are both found by the user id, so they must be removed before the
  // record is cleared. Someone who comes back has to be given permission again.
  const int row = m_list.FindItemByData(static_cast<DWORD_PTR>(r->nUserID));
  if (row >= 0) m_list.DeleteItem(row);
  m_permitted.RemoveKey(r->nUserID);
  std::memset(r, 0, sizeof *r);
}

void CGamePlayerView::UpdateResults(const GameResultRecord* result) {
  CGameApp* app = App();
  if (!result || !app) return;
  int level, score, silver;
  ValueColumns(&level, &score, &silver);
  // At most eight seats are read, whatever count the result gives; a zero or negative count
  // updates nothing.
  const int seats = std::min(result->nSeatCount, 8);
  for (int i = 0; i < seats; ++i) {
    GamePlayerRecord* r = app->GetSeatedRecord(i);
    if (!r || r->nUserID == 0) continue;
    const CString title = Bounded(result->szLevelTitle[i], sizeof result->szLevelTitle[i]);
    std::memset(r->szLevelTitle, 0, sizeof r->szLevelTitle);
    // The field is zeroed first and at most its size less one is copied, so the title stays
    // terminated even when it is cut.
    std::memcpy(r->szLevelTitle, title.GetString(), std::min<size_t>(title.GetLength(), sizeof r->szLevelTitle - 1));
    r->nLevel = result->nLevelAfter[i];
    // The sum is made in 64 bits so that it cannot overflow before ClampToInt gets it: 2147483600
    // + 100 is already past the largest int, 2147483647.
    r->nScore = ClampToInt(int64_t{result->nScoreBefore[i]} + result->nPointChange[i]);
    r->nSilver = ClampToInt(int64_t{result->nDeposit[i]} + result->nMoneyChange[i]);
    // The row is the seat's player's, wherever it stands now.
    const int row = m_list.FindItemByData(static_cast<DWORD_PTR>(r->nUserID));
    // The record has been updated by now even when the player has no row.
    if (row < 0) continue;
    m_list.SetItemText(row, level, Bounded(r->szLevelTitle, sizeof r->szLevelTitle));
    m_list.SetItemText(row, score, Number(r->nScore));
    m_list.SetItemText(row, silver, Number(r->nSilver));
  }
}

void CGamePlayerView::UpdatePlayers(const void* body, size_t length) {
  CGameApp* app = App();
  if (!body || !app) return;
  int level, score, silver;
  ValueColumns(&level, &score, &silver);
  // The message only says whose rows to refresh. The values shown come from the application's
  // records, so those must be up to date before this call.
  const int n = ScoreEntryCount(body, length);
  const auto* bytes = static_cast<const char*>(body);
  for (int i = 0; i < n; ++i) {
    GameScoreEntry entry;
    // Entries start at byte 20, so entry 2 lies at 20 + 2 * sizeof entry. Copying avoids reading
    // through a pointer that may be misaligned.
    std::memcpy(&entry, bytes + 20 + static_cast<size_t>(i) * sizeof entry, sizeof entry);
    GamePlayerRecord* r = app->FindUser(entry.nUserId);
    if (!r) continue;
    const int row = m_list.FindItemByData(static_cast<DWORD_PTR>(r->nUserID));
    if (row < 0) continue;
    m_list.SetItemText(row, level, Bounded(r->szLevelTitle, sizeof r->szLevelTitle));
    m_list.SetItemText(row, score, Number(r->nScore));
    m_list.SetItemText(row, silver, Number(r->nSilver));
  }
}

HWND CGamePlayerView::GetChatWindow() {
  auto* frame = dynamic_cast<MainFrameLink*>(AfxGetMainWnd());
  return frame ? frame->GetChatWindow() : nullptr;
}

PlayerListChatLines* CGamePlayerView::GetChatLines() {
  HWND chat = GetChatWindow();
  // FromHandlePermanent finds only windows that already have a lasting MFC object. The cast then
  // gives null if that object offers no chat lines.
  return chat ? dynamic_cast<PlayerListChatLines*>(CWnd::FromHandlePermanent(chat)) : nullptr;
}

CMJGameConnection* CGamePlayerView::GetConnection() { return GetMJConnection(); }

void CGamePlayerView::SendChatInput(const CString& text) {
  // SendMessage returns only after the chat has handled the text, so the pointer stays valid for
  // the whole call; a posted message would not ensure that.
  if (HWND chat = GetChatWindow())
    ::SendMessage(chat, WM_CHAT_SETINPUT, reinterpret_cast<WPARAM>(text.GetString()), 0);
}

void CGamePlayerView::OwnHead(int* record) {
  // The caller must supply at least ten ints. The first four identify the own user, room, table
  // and chair; the rest stay zero for the caller to fill.
  std::memset(record, 0, 10 * sizeof(int));
  if (CGameApp* app = App()) {
    record[0] = app->GetUserID();
    record[1] = app->GetRoomID();
    record[2] = app->GetTableNo();
    record[3] = app->GetChairNo();
  }
}

void CGamePlayerView::OnPlayerClick(int row) {
  CString text;
  text.Format("%s,", m_list.GetItemText(row, 0).GetString());
  SendChatInput(text);
}

void CGamePlayerView::OnPlayerDblClick(int row) {
  CGameApp* app = App();
  if (!app || row < 0) return;
  // The posted message holds only a window handle and a user id, so nothing has to outlive this
  // call.
  CWnd* main = AfxGetMainWnd();
  ::PostMessage(app->GetHallWnd(), WM_PLAYER_DETAILS, reinterpret_cast<WPARAM>(main ? main->m_hWnd : nullptr),
                static_cast<LPARAM>(m_list.GetItemData(row)));
}

void CGamePlayerView::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(pNMHDR);
  *pResult = CDRF_DODEFAULT;
  // The list asks in stages: the control's answer requests item notifications, the item's answer
  // requests subitem ones, and only there are font and colours set. The first two returns are what
  // make the third stage arrive.
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: *pResult = CDRF_NOTIFYITEMDRAW; return;
    case CDDS_ITEMPREPAINT: *pResult = CDRF_NOTIFYSUBITEMDRAW; return;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      CGameApp* app = App();
      const int row = static_cast<int>(cd->nmcd.dwItemSpec);
      const int user = static_cast<int>(m_list.GetItemData(row));
      // The own row is drawn in bold; CDRF_NEWFONT below tells the list that the font was changed.
      if (app && user == app->GetUserID()) ::SelectObject(cd->nmcd.hdc, m_fontBold.GetSafeHandle());
      // The first match wins, so a friend who is also known gets the friend colour. With no match
      // the background stays as it was.
      if (app && m_bRelationColors) {
        if (app->IsFriend(user))
          cd->clrTextBk = m_crFriend;
        else if (app->IsKnown(user))
          cd->clrTextBk = m_crKnown;
        else if (app->IsUnwelcome(user))
          cd->clrTextBk = m_crUnwelcome;
      }
      *pResult = CDRF_NEWFONT;
      return;
    }
    default: return;
  }
}

void CGamePlayerView::OnClick(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  auto* act = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR);
  // A click on the empty part of the list has item -1 and is ignored.
  if (act->iItem < 0) return;
  const int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
  if (row >= 0) OnPlayerClick(row);
}

void CGamePlayerView::OnDblClick(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  auto* act = reinterpret_cast<NMITEMACTIVATE*>(pNMHDR);
  if (act->iItem < 0) return;
  const int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
  if (row < 0) return;
  m_nSelectedRow = row;
  OnPlayerDblClick(row);
}

CMenu* CGamePlayerView::PrepareContextMenu(CIconMenu& menu, int row) {
  CGameApp* app = App();
  // The row is checked before the menu is loaded, and null tells the caller to show nothing.
  if (!app || row < 0 || row >= m_list.GetItemCount() || !menu.LoadMenu(kMenuId)) return nullptr;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return nullptr;
  // The id is kept, not just the row, since rows may move before a command is handled.
  m_nSelectedUser = static_cast<int>(m_list.GetItemData(row));
  // Lets OnPrepareMenu reach the menu being built, which need not be m_menu; it is set back to
  // m_menu afterwards.
  m_pPreparing = &menu;
  // The row's face, as a 16 x 16 picture for the menu.
  m_menuFace.DeleteImageList();
  int faceIndex = -1;
  CImageList& faces = app->GetLargeFaces();
  // The face is taken by row number, as AddPlayer assigned it. The image list keeps its own copy
  // of the picture, so the extracted icon is destroyed at once.
  if (faces.GetSafeHandle() && row < faces.GetImageCount() && m_menuFace.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1))
    if (HICON icon = faces.ExtractIcon(row)) {
      faceIndex = m_menuFace.Add(icon);
      ::DestroyIcon(icon);
    }
  const CString fullName = app->GetUserFullName(m_nSelectedUser);
  if (faceIndex >= 0)
    menu.ModifyItemIcon(fullName, kCmdChatName, &m_menuFace, faceIndex);
  else
    menu.SetItemText(kCmdChatName, fullName, MF_BYCOMMAND);
  int level, score, silver;
  ValueColumns(&level, &score, &silver);
  CString texts[3];
  texts[0].Format("级别：%s", m_list.GetItemText(row, level).GetString());
  texts[1].Format("积分：%s分", m_list.GetItemText(row, score).GetString());
  texts[2].Format("银子：%s两", m_list.GetItemText(row, silver).GetString());
  // Ordered as the columns: with silver first it leads.
  const int order[3] = {IsSilverColumnFirst() ? 2 : 0, IsSilverColumnFirst() ? 0 : 1, IsSilverColumnFirst() ? 1 : 2};
  // The three value entries have consecutive ids from kCmdLevel. With silver first the order is 2,
  // 0, 1: silver, level, score.
  for (int i = 0; i < 3; ++i) menu.SetItemText(kCmdLevel + i, texts[order[i]], MF_BYCOMMAND);
  // A call is possible only from a seated player to another user who is not a watcher.
  const bool callable = m_nSelectedUser != app->GetUserID() && !app->IsLookOn() && !app->IsLookOnUser(m_nSelectedUser);
  popup->EnableMenuItem(kCmdCall, MF_BYCOMMAND | (callable ? MF_ENABLED : MF_GRAYED));
  menu.SetBoldItem(kCmdDetails);
  // Runs after the common entries are set, so a derived pane can adjust the finished menu.
  OnPrepareMenu(popup, row);
  m_pPreparing = &m_menu;
  return popup;
}

void CGamePlayerView::TrackMenu(CMenu* popup, CPoint screen) {
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CGamePlayerView::OnContextMenu(CWnd*, CPoint point) {
  if (!m_list.m_hWnd) return;
  int row = -1;
  // A point of (-1, -1) means the menu was opened from the keyboard. It then appears at the middle
  // of the selected row's icon: a position of (4, 40) with a 16 x 16 icon gives (12, 48), before
  // conversion to screen coordinates.
  if (point.x == -1 && point.y == -1) {
    row = m_nSelectedRow;
    if (row < 0 || row >= m_list.GetItemCount()) return;
    CRect icon;
    m_list.GetItemRect(row, &icon, LVIR_ICON);
    CPoint at;
    m_list.GetItemPosition(row, &at);
    point = CPoint(at.x + icon.Width() / 2, at.y + icon.Height() / 2);
    m_list.ClientToScreen(&point);
  } else {
    CRect window;
    m_list.GetWindowRect(&window);
    // A click outside the list clears the selection and opens no menu.
    if (!window.PtInRect(point)) {
      m_list.ClearSelection();
      return;
    }
    CPoint local = point;
    m_list.ScreenToClient(&local);
    UINT flags = 0;
    row = m_list.HitTest(local, &flags);
    if ((m_list.GetStyle() & LVS_TYPEMASK) == LVS_REPORT) {
      CRect header;
      if (CHeaderCtrl* h = m_list.GetHeaderCtrl()) h->GetWindowRect(&header);
      // The header covers the top of the list's client area, so a click at a height within it is
      // not meant for a row.
      if (local.y < header.Height() || row < 0) return;
    } else if (row < 0 || !(m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)) {
      return;
    }
  }
  m_nSelectedRow = row;
  if (CMenu* popup = PrepareContextMenu(m_menu, row)) TrackMenu(popup, point);
  // Destroyed after each use, because LoadMenu needs a menu object with no menu attached.
  m_menu.DestroyMenu();
}

void CGamePlayerView::OnChatName() {
  CGameApp* app = App();
  if (!app) return;
  CString text;
  text.Format("%s,", app->GetUserFullName(m_nSelectedUser).GetString());
  SendChatInput(text);
}

void CGamePlayerView::OnDetails() {
  CGameApp* app = App();
  if (!app) return;
  CWnd* main = AfxGetMainWnd();
  ::PostMessage(app->GetHallWnd(), WM_PLAYER_DETAILS, reinterpret_cast<WPARAM>(main ? main->m_hWnd : nullptr),
                static_cast<LPARAM>(m_nSelectedUser));
}

void CGamePlayerView::OnCallPlayer() {
  CGameApp* app = App();
  if (!app) return;
  if (CMJGameConnection* conn = GetConnection()) conn->CallPlayer(m_nSelectedUser);
  if (PlayerListChatLines* chat = GetChatLines()) {
    int record[10];
    // The head is filled first because it clears all ten slots; the called user's id and chair
    // then go into slots 4 and 5.
    OwnHead(record);
    record[4] = m_nSelectedUser;
    record[5] = app->GetUserChairNo(m_nSelectedUser);
    chat->CallLine(record);
  }
}

BOOL CGamePlayerView::IsPermitted(int userId) const {
  int value = 0;
  // Only the presence of the key counts; the stored value is ignored.
  return m_permitted.Lookup(userId, value);
}

// The relation colours are read although no switch turns them on.
void CGamePlayerView::OnInitialUpdate() {
  CGameFormView::OnInitialUpdate();
  CGameApp* app = App();
  if (!app) return;
  const CString file = app->GetUserDataFile();
  // Each number is the fallback used when the file has no such entry.
  m_crFriend = ::GetPrivateProfileInt("PLAYER", "FriendColor", 0x808040, file);
  m_crKnown = ::GetPrivateProfileInt("PLAYER", "KnowColor", 0xA3835C, file);
  m_crUnwelcome = ::GetPrivateProfileInt("PLAYER", "UnwelcomeColor", 0x303030, file);
}

HWND CGamePlayerView::ShowAskLook(int askerUserId) {
  PlaySoundResource(29015);
  auto* dlg = new CAskLookDlg(this);
  // The dialog's settings are made before Create, so they are in place while its window is built.
  // A null result means that no window was made.
  dlg->SetAskerID(askerUserId);
  dlg->SetUpperColor(0x808000);
  dlg->SetLowerColor(0x808000);
  dlg->SetSize(160, 80);
  dlg->SetStayTime(30);
  CWnd* fg = CWnd::GetForegroundWindow();
  if (!dlg->Create(CAskLookDlg::kTemplate, fg ? fg->m_hWnd : nullptr, AfxGetMainWnd())) return nullptr;
  return dlg->m_hWnd;
}

// ---------------------------------------------------------------------------
// The mahjong pane

IMPLEMENT_DYNCREATE(CMJGamePlayerView, CGamePlayerView)

BEGIN_MESSAGE_MAP(CMJGamePlayerView, CGamePlayerView)
  ON_MESSAGE(WM_LOOK_PERMIT, OnLookPermit)
  ON_COMMAND(CGamePlayerView::kCmdLook, OnLookToggle)
END_MESSAGE_MAP()

void CMJGamePlayerView::OnPrepareMenu(CMenu* popup, int row) {
  CGameApp* app = App();
  const int user = static_cast<int>(m_list.GetItemData(row));
  GamePlayerRecord* r = app ? app->FindUser(user) : nullptr;
  // The entry concerns only a watcher at the own chair, and only when the own user is not watching
  // too.
  const bool watchesMe = r && app->IsLookOnUser(user) && !app->IsLookOn() && r->nChairNo == app->GetChairNo();
  if (!watchesMe) {
    popup->EnableMenuItem(kCmdLook, MF_BYCOMMAND | MF_GRAYED);
    return;
  }
  popup->EnableMenuItem(kCmdLook, MF_BYCOMMAND | MF_ENABLED);
  CString text;
  // The text names what a click will do, so a user with permission gets the wording that forbids.
  text.Format(IsPermitted(user) ? "禁止%s看牌" : "允许%s看牌", m_list.GetItemText(row, 0).GetString());
  m_pPreparing->SetItemText(kCmdLook, text, MF_BYCOMMAND);
}

void CMJGamePlayerView::OnLookToggle() {
  // The user may have left since the menu was opened, and then nothing is sent.
  if (m_list.FindItemByData(static_cast<DWORD_PTR>(m_nSelectedUser)) < 0) return;
  // Sends the opposite of the present state through the same message that OnLookPermit handles, so
  // granting and withdrawing share one path.
  SendMessage(WM_LOOK_PERMIT, static_cast<WPARAM>(m_nSelectedUser), IsPermitted(m_nSelectedUser) ? 0 : 1);
}

LRESULT CMJGamePlayerView::OnLookPermit(WPARAM wParam, LPARAM lParam) {
  const int user = static_cast<int>(wParam);
  const BOOL allow = lParam != 0;
  CMJGameConnection* conn = GetConnection();
  // The permission is recorded only after the answer was sent successfully. On failure the map and
  // the chat stay unchanged, and the menu goes on showing the old state.
  if (!conn || !conn->AnswerKanPai(user, allow)) return 0;
  if (allow)
    m_permitted.SetAt(user, user);
  else
    m_permitted.RemoveKey(user);
  if (PlayerListChatLines* chat = GetChatLines()) {
    int record[10];
    OwnHead(record);
    record[4] = user;
    record[5] = allow ? 1 : 0;  // the chat line reads the verdict where the server's reply has it
    chat->LookPermissionLine(record);
  }
  return 0;
}
