/*
 * Runs the chat pane: it sends typed lines and emoticons, and turns notifications from the game
 * into lines of markup for the display. Whatever the source, a line is built as markup and passed
 * to Append, whose synchronous message ends in the display's AddText. Lines and emoticons share
 * one send timer. The controls are set up in OnInitialUpdate and laid out by Place, which copes
 * with controls that do not exist yet. The mahjong pane adds a banner, round information, results
 * and permission lines on the same path.
 */
#include "client/chat/chat_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/app/client_utils.h"
#include "client/app/game_app.h"
#include "client/connection/game_connection.h"
#include "client/seats/game_info.h"
#include "platform/kernel/clock.h"
#include "rules/logic_utils.h"
#include "strings/string_helpers.h"

namespace {

// Null when the running application is of another type, so callers test the result.
CGameApp* App() { return dynamic_cast<CGameApp*>(AfxGetApp()); }

// Reads the 4-byte word at an index, so index 4 means bytes 16 to 19. The copy avoids any
// alignment demand on the body; the caller must know that the body is long enough.
int Word(const void* body, int index) {
  int32_t v;
  std::memcpy(&v, static_cast<const char*>(body) + 4 * index, sizeof v);
  return v;
}

CString FullName(int userId) {
  CGameApp* app = App();
  return app ? app->GetUserFullName(userId) : CString();
}

BOOL IsSpecial(int userId) {
  CGameApp* app = App();
  return app ? app->IsSpecialUser(userId) : FALSE;
}

}  // namespace

IMPLEMENT_DYNAMIC(CGameChatView, CGameFormView)

BEGIN_MESSAGE_MAP(CGameChatView, CGameFormView)
  ON_MESSAGE(WM_CHAT_CLEAR, OnChatClear)
  ON_MESSAGE(WM_CHAT_FACE, OnChatFace)
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_COMMAND(IDOK, OnOK)
  ON_MESSAGE(WM_CHAT_APPEND, OnChatAppend)
  ON_MESSAGE(WM_CHAT_SETINPUT, OnChatSetInput)
  ON_COMMAND(2, OnFaceButton)
  ON_WM_CREATE()
  ON_MESSAGE(WM_CHAT_LINK, OnChatLink)
  ON_MESSAGE(WM_VIEW_INIT, OnViewInit)
END_MESSAGE_MAP()

CGameChatView::~CGameChatView() { m_font.DeleteObject(); }

void CGameChatView::DoDataExchange(CDataExchange* pDX) {
  CGameFormView::DoDataExchange(pDX);
  // Ties m_display to the dialog template's control with this id; the display is not created in
  // code as the input and the button are.
  DDX_Control(pDX, static_cast<int>(m_nDisplayID), m_display);
}

void CGameChatView::OnInitialUpdate() {
  // Comes first because the display calls below need the control that DoDataExchange attaches.
  CGameFormView::OnInitialUpdate();
  CreateChatFont();
  // Made before the input, since Place takes an existing input window as the sign that the button
  // exists too.
  CreateFaceButton();
  CreateInput();
  m_picker.SetNotifyWnd(this);
  m_display.SetReadOnly(TRUE);
  // A limit of 300 and links off are the pane's normal state, to which AppendSystemText returns.
  m_display.SetMaxFontSize(300);
  m_display.SetChatFont();
  m_display.SetLinksEnabled(FALSE);
  m_input.SetFont(&m_font);
  m_faceButton.SetFont(&m_font);
  m_input.SetFocus();
  CGameApp* app = App();
  CString dir;
  // The hall folder must end with a separator: "D:\Hall\" gives "D:\Hall\Share\Image\face\". With
  // no application the path is relative.
  dir.Format("%sShare\\Image\\face\\", app ? app->GetHallDir().GetString() : "");
  SetFaceDir(dir);
}

void CGameChatView::CreateChatFont() {
  LOGFONT lf{};
  ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  m_font.DeleteObject();
  m_font.CreateFontIndirect(&lf);
}

void CGameChatView::CreateInput() {
  // Created without WS_VISIBLE: the input first appears when Place or OnViewInit shows it.
  m_input.Create(WS_CHILD | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_NOINTEGRALHEIGHT, CRect(0, 0, 0, 200),
                 this, 1);
}

void CGameChatView::CreateFaceButton() {
  // Id 2 is what the message map routes to OnFaceButton. The empty rectangle is filled in by
  // Place.
  m_faceButton.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 2);
}

void CGameChatView::SetFaceButtonImage(UINT iconId) { m_faceButton.SetIcon(iconId, 0); }

// Display and picker get the same folder, so the number picked and the picture shown in a line
// match.
void CGameChatView::SetFaceDir(const char* directory) {
  m_display.SetFaceDir(directory);
  m_picker.SetFaceDir(directory);
}

void CGameChatView::SetMaxFontSize(int twips) { m_display.SetMaxFontSize(twips); }

void CGameChatView::EnableLinks(BOOL enable) {
  m_display.SetLinksEnabled(enable);
  // The mask bit is added and not taken away again, so links already in the display can still
  // report clicks after links are turned off.
  m_display.SetEventMask(m_display.GetEventMask() | ENM_LINK);
  m_display.EnableAutoUrl(enable);
}

void CGameChatView::SetLayout(int mode) {
  m_nLayout = mode;
  CRect rc;
  GetClientRect(&rc);
  // A new mode takes effect at once, without waiting for a size change.
  Place(rc.Width(), rc.Height());
}

void CGameChatView::OnSize(UINT nType, int cx, int cy) {
  CGameFormView::OnSize(nType, cx, cy);
  Place(cx, cy);
}

// A size message can arrive before the controls exist, hence the window checks. For a 300 by 200
// pane in mode 1 the display gets 300 by 180, the input 280 by 20 at (0, 180) and the button 20 by
// 20 at (280, 180). Mode 0 gives the input the full width and shrinks the button to nothing; other
// modes leave both where they are.
void CGameChatView::Place(int cx, int cy) {
  if (m_display.GetSafeHwnd()) m_display.MoveWindow(0, 0, cx, cy - 20);
  bool input = m_input.GetSafeHwnd() != nullptr;
  if (input) {
    m_input.ShowWindow(SW_HIDE);
    m_faceButton.ShowWindow(SW_HIDE);
  }
  if (m_nLayout == 1) {
    if (input) m_input.MoveWindow(0, cy - 20, cx - 20, 20);
    if (m_faceButton.GetSafeHwnd()) m_faceButton.MoveWindow(cx - 20, cy - 20, 20, 20);
  } else if (m_nLayout == 0) {
    if (input) m_input.MoveWindow(0, cy - 20, cx, 20);
    if (m_faceButton.GetSafeHwnd()) m_faceButton.MoveWindow(cx, cy, 0, 0);
  }
  if (input) {
    m_input.ShowWindow(SW_SHOW);
    m_faceButton.ShowWindow(SW_SHOW);
  }
}

CString CGameChatView::ColorPrefix(int userId) {
  // The size of 300 equals the display's normal limit. Other users get a colour alone,
  // "<c=8421440>".
  if (IsSpecial(userId)) return "<c=255,e=b,s=300>";
  CString prefix;
  prefix.Format("<c=%d>", static_cast<int>(kChatColor));
  return prefix;
}

// The message must be sent, not posted: callers pass pointers into local strings, which have to
// live until the display has taken the text.
void CGameChatView::Append(const char* markup) { SendMessage(WM_CHAT_APPEND, reinterpret_cast<WPARAM>(markup)); }

void CGameChatView::SendChatText(const char* text) {
  CGameApp* app = App();
  // Without an application or a connection of this type, nothing is sent.
  if (auto* conn = dynamic_cast<CGameConnection*>(app ? app->GetConnection() : nullptr)) conn->SendChat(text);
}

BOOL CGameChatView::MaySend() const {
  // Zero means nothing has been sent yet. The unsigned difference holds when the tick count wraps:
  // from 0xFFFFFF00 to 0x700 is 0x800, or 2048 ms, which passes the 2000 ms limit.
  return m_dwLastSend == 0 || ::GetTickCount() - m_dwLastSend >= kSendInterval;
}

void CGameChatView::SendInput() {
  char text[kInputBytes + 1] = {};
  // Takes up to 61 bytes of the input and the terminator.
  m_input.GetWindowText(text, sizeof text);
  // A line refused for coming too soon stays in the input, so the user can send it again.
  if (text[0] == '\0' || !MaySend()) return;
  SendChatText(text);
  CGameApp* app = App();
  CString line;
  // The sender's own line is written here straight away. The empty tag before the line end closes
  // the prefix's format.
  line.Format(" 我说: %s%s<>\r\n", ColorPrefix(app ? app->GetUserID() : 0).GetString(), text);
  Append(line);
  m_input.SetWindowText("");
  m_input.AddString(text);
  // SendFace tests the same time, so a line also holds back an emoticon for the interval, and the
  // other way round.
  m_dwLastSend = ::GetTickCount();
}

void CGameChatView::SendFace(int faceNumber) {
  if (!MaySend()) return;
  CString text, line;
  // The empty tag carries no text, and such a piece moves the display's selection to the end; the
  // emoticon, which goes in at the selection, then follows the words before it.
  text.Format("<><z=%d>", faceNumber);
  SendChatText(text);
  line.Format(" 我说：%s\n", text.GetString());
  Append(line);
  m_dwLastSend = ::GetTickCount();
}

void CGameChatView::AppendSystemText(const char* markup) {
  // The wider limit and the links apply to this text alone. That works because Append returns
  // after the display has handled the line; the normal values are then set, whatever was in force
  // before.
  SetMaxFontSize(3000);
  EnableLinks(TRUE);
  Append(markup);
  EnableLinks(FALSE);
  SetMaxFontSize(300);
}

void CGameChatView::OnWatcherEnter(const GamePlayerRecord* record) {
  // Special users come and go without a line.
  if (record == nullptr || IsSpecial(record->nUserID)) return;
  CString line;
  line.Format(" <c=%d>%s进入旁观 \n", static_cast<int>(kWatcherColor), FullName(record->nUserID).GetString());
  Append(line);
}

void CGameChatView::OnWatcherLeave(const GamePlayerRecord* record) {
  if (record == nullptr || IsSpecial(record->nUserID)) return;
  CString line;
  line.Format(" <c=%d>%s退出旁观 \n", static_cast<int>(kWatcherColor), FullName(record->nUserID).GetString());
  Append(line);
}

void CGameChatView::OnChatLine(const void* body, size_t length) {
  // The sender's id needs the first 4 bytes; a shorter body gives no line.
  if (body == nullptr || length < 4) return;
  int sender = Word(body, 0);
  // Remote text: read within its field and the body, terminated or not.
  const size_t room = length > kChatTextAt ? std::min(length - kChatTextAt, kChatTextBytes) : 0;
  const char* field = static_cast<const char*>(body) + kChatTextAt;
  CString text(field, static_cast<int>(room ? strnlen(field, room) : 0));
  CString line;
  line.Format(" %s说: %s%s\n", FullName(sender).GetString(), ColorPrefix(sender).GetString(), text.GetString());
  Append(line);
}

void CGameChatView::OnCallLine(const void* body) {
  CString line;
  // Needs at least 20 bytes, as the called user's id is in bytes 16 to 19.
  line.Format(" %s呼叫 <c=%d>%s\n", FullName(Word(body, 0)).GetString(), static_cast<int>(kCalledColor),
              FullName(Word(body, 4)).GetString());
  Append(line);
}

void CGameChatView::LoadPhrases(const char* path) {
  CStdioFile file;
  // A missing file leaves the input's list as it is.
  if (path == nullptr || !file.Open(path, CFile::modeRead | CFile::typeText)) return;
  char line[1024] = {};
  while (file.ReadString(line, sizeof line) != nullptr) {
    // The line without its end; then only blanks are trimmed, tabs stay.
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    m_input.AddString(TrimSpaces(line));
    std::memset(line, 0, sizeof line);
  }
  file.Close();
}

BOOL CGameChatView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr->idFrom == m_nDisplayID && hdr->code == EN_LINK) {
    auto* link = reinterpret_cast<ENLINK*>(lParam);
    if (link->msg == WM_LBUTTONDOWN) {
      CHARRANGE saved;
      // The link's text is read by selecting it, so the user's selection, which is also where the
      // next emoticon goes, is saved and put back.
      m_display.GetSel(saved);
      CHARRANGE range = link->chrg;
      m_display.SetSel(range);
      CString text = m_display.GetSelText();
      m_display.SetSel(saved);
      // Sent synchronously, so the local text outlives its use in OnChatLink.
      SendMessage(WM_CHAT_LINK, reinterpret_cast<WPARAM>(text.GetString()));
      *pResult = 1;
      return TRUE;
    }
    if (link->msg == WM_LBUTTONUP) *pResult = 1;
  }
  return CGameFormView::OnNotify(wParam, lParam, pResult);
}

void CGameChatView::OnFaceButton() {
  // The picker is made on first use, as its creation loads the pictures; later clicks show the
  // same window again.
  if (m_picker.GetSafeHwnd() == nullptr) {
    CWaitCursor wait;
    m_picker.CreateEx(0, AfxRegisterWndClass(0, nullptr, nullptr, nullptr), "", 0xC0880000, 0, 0, 0, 0, m_hWnd,
                      nullptr);
  }
  if (m_picker.GetSafeHwnd() == nullptr) return;
  int w = 0, h = 0;
  // Asked after creation, because the height depends on the number of faces loaded then.
  m_picker.GetSize(&w, &h);
  CRect button;
  m_faceButton.GetWindowRect(&button);
  // The picker sits above the button with right edges in line: a button with right 500 and top 400
  // and a picker of 200 by 100 give position (300, 300).
  m_picker.SetWindowPos(nullptr, button.right - w, button.top - h, w, h, SWP_NOZORDER);
  m_picker.ShowWindow(SW_SHOW);
}

void CGameChatView::OnOK() { SendInput(); }

LRESULT CGameChatView::OnChatFace(WPARAM w, LPARAM) {
  SendFace(static_cast<int>(w));
  return 0;
}

LRESULT CGameChatView::OnChatClear(WPARAM, LPARAM) {
  // Clear acts like a user's edit, which a read-only control refuses, so the state is lifted for
  // the moment.
  m_display.SetReadOnly(FALSE);
  m_display.SetSel(0, -1);
  m_display.Clear();
  m_display.SetReadOnly(TRUE);
  return 0;
}

LRESULT CGameChatView::OnChatAppend(WPARAM w, LPARAM) {
  // A null pointer is ignored, so callers of Append may pass on a text that is missing.
  if (w != 0) m_display.AddText(reinterpret_cast<const char*>(w));
  return 0;
}

LRESULT CGameChatView::OnChatSetInput(WPARAM w, LPARAM) {
  m_input.SetWindowText(w ? reinterpret_cast<const char*>(w) : "");
  return 0;
}

LRESULT CGameChatView::OnChatLink(WPARAM w, LPARAM) {
  CGameApp* app = App();
  if (app != nullptr && w != 0) app->OpenURL(reinterpret_cast<const char*>(w));
  return 0;
}

int CGameChatView::OnCreate(LPCREATESTRUCT cs) { return CGameFormView::OnCreate(cs) == -1 ? -1 : 0; }

BOOL CGameChatView::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  TileBitmap(pDC, &rc, nullptr, 0xFFFFFF);
  // TRUE tells Windows that the background is already painted.
  return TRUE;
}

LRESULT CGameChatView::OnViewInit(WPARAM, LPARAM) {
  m_input.ShowWindow(SW_SHOW);
  CGameApp* app = App();
  if (app != nullptr) {
    CString line;
    // Tables count from 0 inside and from 1 on screen, so table 0 shows as 1. The addition is done
    // in 64 bits, so the largest int does not overflow before it is clamped.
    line.Format(" 欢迎来到<s=180,c=%d,e=b>%s\n<> 您的位置： %s 第%d桌\r\n", static_cast<int>(kWelcomeColor),
                app->GetAreaName().GetString(), app->GetRoomName().GetString(), ClampToInt(int64_t{app->GetTableNo()} + 1));
    Append(line);
  }
  if (auto* frame = dynamic_cast<MainFrameLink*>(AfxGetMainWnd())) frame->RefreshNotice();
  return 0;
}

// ---- the mahjong pane ---------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMJGameChatView, CGameChatView)

BEGIN_MESSAGE_MAP(CMJGameChatView, CGameChatView)
  ON_MESSAGE(WM_VIEW_INIT, OnMJViewInit)
END_MESSAGE_MAP()

namespace {
CMJAppGameInfo* Info() {
  CGameApp* app = App();
  return app ? app->GetGameInfo() : nullptr;
}
}  // namespace

void CMJGameChatView::OnInitialUpdate() {
  // The base creates the button that the icon is then set on.
  CGameChatView::OnInitialUpdate();
  SetFaceButtonImage(kFaceIcon);
}

LRESULT CMJGameChatView::OnMJViewInit(WPARAM w, LPARAM l) {
  // This class's map entry takes the message before the base's, so the base handler is called by
  // hand; its welcome line comes first, then the banner, then a running round's information.
  OnViewInit(w, l);
  if (CMJAppGameInfo* info = Info()) {
    Append(info->GetBannerText());
    if (info->IsRoundRunning()) ShowRoundInfo();
  }
  return 0;
}

void CMJGameChatView::ShowRoundInfo() {
  if (CMJAppGameInfo* info = Info()) Append(info->GetRoundLine());
}

void CMJGameChatView::ShowRoundResult(const void*) {
  if (CMJAppGameInfo* info = Info()) Append(info->GetResultLine());
}

void CMJGameChatView::ShowPlayerStarted(const void* body) {
  CString line;
  line.Format("<c=%d> %s 已经开始\r\n", static_cast<int>(kStartedColor), FullName(Word(body, 0)).GetString());
  Append(line);
}

void CMJGameChatView::ShowLookPermission(const void* reply) {
  CGameApp* app = App();
  if (app == nullptr) return;
  CString line;
  // Reads words 0, 4 and 5, so the reply must hold 24 bytes. A verdict of 1 gives "允许", 0 gives
  // "禁止".
  line.Format(" <c=%d>%s%s%s看牌 \r\n", static_cast<int>(kWatcherColor), app->GetUserName(Word(reply, 0)).GetString(),
              Word(reply, 5) ? "允许" : "禁止", app->GetUserName(Word(reply, 4)).GetString());
  Append(line);
}
