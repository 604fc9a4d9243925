/*
 * Takes the game client from the lobby's command line to a connected server and back down again.
 * InitInstance parses the start parameters into members, starts the communication thread and then
 * connects; each step relies on the ones before it, and a failure ends the start. The thread lives
 * in one file-level pointer: wait texts are posted to it, and ExitInstance joins it last. Later
 * the lobby's table snapshot fills the room, table and player records, which the lookups at the
 * end read by user id or by index. The lobby hears back through window messages sent with a time
 * limit.
 */
#include "client/app/game_app_base.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/app/client_utils.h"
#include "client/app/rich_edit_loader.h"
#include "client/skin/skin_config.h"
#include "net/vek_log.h"
#include "net/vek_socket.h"
#include "net/vek_util.h"
#include "platform/mfc/afxsock.h"

namespace {

// The running communication thread; null when none runs.
CWinThread* g_pCommThread = nullptr;

// Leading digits as atoi reads them, held to the int range.
int ReadInt(const char* text) {
  // strtol stops at the range of long, which can be wider than int, so the two tests below hold
  // the result: "3000000000" gives 2147483647. Text without leading digits gives 0.
  long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The step through uint32_t keeps a negative number from being sign-extended to 64 bits: -65520
// becomes the handle 0xFFFF0010, not one with its upper half set.
HWND HandleFromInt(int value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(value))); }

// The copy takes its length from FieldLength, which is told the array size, and so does not count
// on a terminator inside the field.
CString FieldText(const char* field, size_t size) { return CString(field, static_cast<int>(FieldLength(field, size))); }

// Gives "name[nick]", or the bare name when the record has no nickname.
CString FullName(const GamePlayerRecord& r) {
  CString name = FieldText(r.szUserName, sizeof r.szUserName);
  CString nick = FieldText(r.szNickName, sizeof r.szNickName);
  if (nick.IsEmpty()) return name;
  CString full;
  full.Format("%s[%s]", name.GetString(), nick.GetString());
  return full;
}

}  // namespace

CGameAppBase::CGameAppBase(const char* appKey, int versionMajor, int versionMinor, int defaultPort)
    : m_nVersionMajor(versionMajor),
      m_nVersionMinor(versionMinor),
      m_nDefaultPort(defaultPort),
      m_strAppKey(appKey) {
  // A width of exactly 800 pixels still counts as small.
  m_bSmallScreen = ::GetSystemMetrics(SM_CXSCREEN) <= 800 ? 1 : 0;
  // Both lists start empty, with room for four images and growth by one. LoadFaceIcons fills them
  // once a snapshot has named the players.
  m_faceLarge.Create(32, 32, ILC_COLORDDB | ILC_MASK, 4, 1);
  m_faceSmall.Create(16, 16, ILC_COLORDDB | ILC_MASK, 4, 1);
}

CGameAppBase::~CGameAppBase() = default;

CGameAppBase* GetGameAppBase() { return dynamic_cast<CGameAppBase*>(AfxGetApp()); }

// ---------------------------------------------------------------------------
// Start-up and shutdown

BOOL CGameAppBase::InitInstance() {
  // The log opens first because every later step reports its failure there.
  VekLogInit("Game", 0x000A001D);
  if (CSkinConfig* skin = GetSkinConfig()) skin->LoadSkinPath();
  if (!ParseLobbyCommandLine()) return FALSE;
  VekLogPrintf("start: game %d user %d table %d chair %d server %s:%d", m_nGameID, m_nUserID, m_nTableNo,
               m_nChairNo, m_szServerHost, m_nServerPort);
  AfxEnableControlContainer();
  Enable3dControls();
  // The socket window class and the socket library must be ready before ConnectServer opens a
  // connection.
  CVekSocket::RegisterWindowClass();
  if (!AfxSocketInit()) {
    AfxMessageBox("Windows通信端口初始化失败。", MB_ICONHAND);
    return FALSE;
  }
  CRichEditLoader::LoadRichEdit20();  // its result is not checked
  // The thread has to run before the connect: ConnectServer posts its progress texts to it and
  // hands its id to the connection.
  if (!StartCommThread()) return FALSE;
  return ConnectServer();
}

void CGameAppBase::DestroyMainWindow() {
  // The window may already be gone while the pointer remains, hence the IsWindow test. Clearing
  // the pointer afterwards makes a second call do nothing.
  if (m_pMainWnd && ::IsWindow(m_pMainWnd->GetSafeHwnd())) m_pMainWnd->DestroyWindow();
  m_pMainWnd = nullptr;
}

// The framework also comes here after InitInstance returned FALSE, so each step must cope with a
// start that stopped halfway, such as no main window or no communication thread.
int CGameAppBase::ExitInstance() {
  // A main window the loop left behind (the lobby watchdog ends the loop
  // without closing it) goes before anything its panes use.
  DestroyMainWindow();
  if (CSkinConfig* skin = GetSkinConfig()) skin->UnloadSkin();
  // The socket's worker must be gone before the log it writes to.
  Disconnect();
  // An exception while the log closes is swallowed so that the window class and the thread are
  // still dealt with.
  try {
    VekLogTerm();
  } catch (...) {
  }
  CVekSocket::UnregisterWindowClass();
  StopCommThread();
  return CWinApp::ExitInstance();
}

BOOL CGameAppBase::StartCommThread() {
  CRuntimeClass* cls = GetCommThreadClass();
  // Created suspended so that m_bAutoDelete can be cleared before the thread runs. A running
  // thread that ended at once would otherwise delete its own object, and StopCommThread would wait
  // on freed memory.
  CWinThread* thread = cls ? AfxBeginThread(cls, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED) : nullptr;
  if (thread == nullptr) {
    VekLogWrite("start: the communication thread cannot be started");
    AfxMessageBox("通讯线程创建失败。", MB_ICONHAND);
    return FALSE;
  }
  // Joined and deleted by StopCommThread alone.
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  g_pCommThread = thread;
  return TRUE;
}

void CGameAppBase::StopCommThread() {
  CWinThread* thread = g_pCommThread;
  if (thread == nullptr) return;
  // Cleared before the wait, so that anything asking for the thread from here on finds none and
  // posts nothing to a thread that is ending.
  g_pCommThread = nullptr;
  ::PostThreadMessageA(thread->m_nThreadID, WM_COMM_QUIT, 0, 0);
  // The first wait only decides whether the delay is logged; the second has no limit. The object
  // is deleted after the thread has ended, since its handle is needed for waiting.
  if (::WaitForSingleObject(thread->m_hThread, 1000) == WAIT_TIMEOUT) {
    // A thread cannot be cut short safely; it is waited for instead.
    VekLogWrite("exit: the communication thread did not end within 1000 ms");
    ::WaitForSingleObject(thread->m_hThread, INFINITE);
  }
  delete thread;
}

CWinThread* CGameAppBase::GetCommThread() { return g_pCommThread; }

// The text is copied because the post returns before the thread reads it. Once posted, the copy
// belongs to the receiver, which must free it with delete[]. A FALSE show or a null text posts a
// null pointer instead.
void CGameAppBase::ShowWaitText(const char* text, BOOL show) {
  CWinThread* thread = g_pCommThread;
  if (thread == nullptr) return;
  char* copy = nullptr;
  if (show && text != nullptr) {
    size_t len = std::strlen(text);
    // The trailing parentheses zero the buffer, so the copied bytes are already terminated.
    copy = new char[len + 2]();
    std::memcpy(copy, text, len);
  }
  // A failed post leaves the copy here, and it is freed; for a null copy delete[] does nothing.
  if (!::PostThreadMessageA(thread->m_nThreadID, WM_COMM_WAITTEXT, reinterpret_cast<WPARAM>(copy), 0)) delete[] copy;
}

// Hands the copy over as ShowWaitText does, with the seconds in lParam, where ShowWaitText sends
// 0. A null text posts nothing at all here.
void CGameAppBase::ShowWaitTextTimed(const char* text, int seconds) {
  CWinThread* thread = g_pCommThread;
  if (thread == nullptr || text == nullptr) return;
  size_t len = std::strlen(text);
  char* copy = new char[len + 2]();
  std::memcpy(copy, text, len);
  if (!::PostThreadMessageA(thread->m_nThreadID, WM_COMM_WAITTEXT, reinterpret_cast<WPARAM>(copy), seconds))
    delete[] copy;
}

// Prepares proxy, cipher and notify thread before Connect, then checks the version. Both failure
// paths keep their message on show for a while by blocking in Wait, then tell the lobby with a
// null window that no game window came up.
BOOL CGameAppBase::ConnectServer() {
  ShowWaitText("正在连接游戏服务器......", TRUE);
  GameServerLink* conn = GetConnection();
  int proxyFailed = 0;
  BOOL connected = FALSE;
  if (conn != nullptr) {
    conn->LoadProxySettings(GetHallIniPath());
    conn->SetupCipher();
    conn->SetNotifyThread(g_pCommThread ? g_pCommThread->m_nThreadID : 0);
    connected = conn->Connect("", m_szServerHost, m_nServerPort, &proxyFailed);
  } else {
    VekLogWrite("start: there is no game server connection");
  }
  if (!connected) {
    CString err;
    // proxyFailed can be 1 only after Connect has run, so conn is not null in this branch.
    if (proxyFailed == 1)
      err.Format("无法连接代理服务器【%s】，请检查设置是否正确。", conn->GetProxyHost().GetString());
    else
      err = "无法连接游戏服务器，请稍后再试。";
    VekLogPrintf("start: %s", err.GetString());
    ShowWaitText(err, TRUE);
    Wait(2000);
    NotifyLobby(nullptr);
    return FALSE;
  }
  CString err;
  // The required version goes straight into the members, from which NotifyLobby below copies it
  // into the block for the lobby.
  if (!conn->CheckVersion(&err, &m_nNeedMajor, &m_nNeedMinor)) {
    VekLogPrintf("start: %s", err.GetString());
    ShowWaitText(err, TRUE);
    Wait(3000);
    NotifyLobby(nullptr);
    return FALSE;
  }
  ShowWaitText(nullptr, FALSE);
  return TRUE;
}

void CGameAppBase::Disconnect() {
  if (GameServerLink* conn = GetConnection()) conn->Disconnect();
}

// ---------------------------------------------------------------------------
// Lobby link

BOOL CGameAppBase::ParseLobbyCommandLine() {
  // Fields 0 to 8 are required, 10 (title) and 11 (port) are optional, and 9 is not read.
  // RestartGame writes the same order, so the two must change together.
  const char* cmd = ::GetCommandLineA();
  // The split gets this writable copy, not the process's own command line. The field pointers must
  // not be used once the copy is gone.
  std::string line = cmd ? cmd : "";
  // A lone quote is not a quoted line.
  if (line.size() >= 2 && line[0] == '"') line = line.substr(1, line.size() - 2);
  char* fields[30] = {};
  char* rest = nullptr;
  int count = SplitString(line.data(), fields, 30, &rest);
  if (count < 9) {
    VekLogPrintf("start: the command line has %d fields, not started by the lobby", count);
    if (AfxMessageBox("该程序必须从游戏大厅中启动,是否启动游戏大厅？", MB_YESNO | MB_ICONINFORMATION) == IDYES)
      StartGameHall();
    return FALSE;
  }
  // Comparing with >= keeps room for the terminator: the 32-byte array takes at most 31
  // characters. The strcpy below depends on this test.
  if (std::strlen(fields[1]) >= sizeof m_szServerHost) {
    VekLogPrintf("start: refused a server host of %zu bytes", std::strlen(fields[1]));
    return FALSE;
  }
  m_nGameID = ReadInt(fields[0]);
  std::strcpy(m_szServerHost, fields[1]);
  m_nRoomID = ReadInt(fields[2]);
  m_hHallWnd = HandleFromInt(ReadInt(fields[3]));
  m_nKeptValue = ReadInt(fields[4]);
  m_nUserID = ReadInt(fields[5]);
  m_nTableNo = ReadInt(fields[6]);
  m_nChairNo = ReadInt(fields[7]);
  m_bLookOn = ReadInt(fields[8]);
  m_bPlaying = 0;
  if (count > 10) {
    size_t len = std::strlen(fields[10]);
    // The limit of 127 leaves the last of the 128 bytes for the terminator written below.
    size_t keep = VekGbkCut(fields[10], len, sizeof m_szTitle - 1);
    if (keep < len) VekLogPrintf("start: window title cut from %zu to %zu bytes", len, keep);
    std::memcpy(m_szTitle, fields[10], keep);
    m_szTitle[keep] = '\0';
  }
  if (count > 11) m_nServerPort = ReadInt(fields[11]);
  // A port that is absent, zero or not a number falls back to the one given to the constructor.
  if (m_nServerPort == 0) m_nServerPort = m_nDefaultPort;
  return TRUE;
}

BOOL CGameAppBase::LoadTableSnapshot(const void* snapshot, size_t length) {
  // Everything before the player records must be present, or the room and table copies would read
  // past the end.
  if (snapshot == nullptr || length < SNAPSHOT_PLAYERS_OFFSET) {
    VekLogPrintf("lobby: refused a table snapshot of %zu bytes", length);
    return FALSE;
  }
  const auto* bytes = static_cast<const BYTE*>(snapshot);
  // Read into a local first, so that a snapshot refused for its counts leaves the members as they
  // were.
  GameTableRecord table;
  std::memcpy(&table, bytes + SNAPSHOT_TABLE_OFFSET, sizeof table);
  int n = table.nPlayerCount;
  int m = table.nLookOnCount;
  // Each count is bounded before the two are added, so the sum can neither be negative nor
  // overflow. With 3 players and 2 lookers-on the snapshot must hold five records behind the
  // offset; extra bytes are accepted.
  if (n < 0 || n > MAX_SEATED_RECORDS || m < 0 || m > MAX_LOOKON_RECORDS ||
      SNAPSHOT_PLAYERS_OFFSET + sizeof(GamePlayerRecord) * static_cast<size_t>(n + m) > length) {
    VekLogPrintf("lobby: refused a table snapshot of %zu bytes announcing %d players and %d lookers-on", length, n, m);
    return FALSE;
  }
  // The members change from here on. The checks below read them, so a FALSE from those checks
  // still leaves the new records in place.
  std::memcpy(&m_room, bytes + SNAPSHOT_ROOM_OFFSET, sizeof m_room);
  m_table = table;
  const BYTE* records = bytes + SNAPSHOT_PLAYERS_OFFSET;
  std::memcpy(m_players, records, sizeof(GamePlayerRecord) * n);
  std::memcpy(m_lookers, records + sizeof(GamePlayerRecord) * n, sizeof(GamePlayerRecord) * m);
  // Seated record i must carry chair i; this is what lets the index-based getters be used with a
  // chair number.
  for (int i = 0; i < n; ++i) {
    if (m_players[i].nChairNo != i) {
      VekLogPrintf("lobby: seated record %d carries chair %d", i, m_players[i].nChairNo);
      return FALSE;
    }
  }
  GamePlayerRecord* own = FindUser(m_nUserID);
  if (own == nullptr) {
    VekLogPrintf("lobby: the snapshot holds no record of user %d", m_nUserID);
    return FALSE;
  }
  // The user's own record must agree with the command line. The looker-on flags are compared as
  // true or false, because two different non-zero values mean the same.
  if ((own->nLookOn != 0) != (m_bLookOn != 0) || own->nChairNo != m_nChairNo) {
    VekLogPrintf("lobby: the own record says chair %d looker-on %d", own->nChairNo, own->nLookOn);
    return FALSE;
  }
  // Comes last because it reads the player count and the face ids just stored.
  LoadFaceIcons();
  return TRUE;
}

// Gives the window to both the communication thread and the lobby. The lobby gets a send with a
// time limit, so that a lobby that hangs cannot hold the game for good.
void CGameAppBase::AttachNotifyWindow(HWND window) {
  if (g_pCommThread != nullptr)
    ::PostThreadMessageA(g_pCommThread->m_nThreadID, WM_COMM_SETWND, reinterpret_cast<WPARAM>(window), 0);
  if (::IsWindow(m_hHallWnd)) {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(m_hHallWnd, WM_HALL_GAMEWND, reinterpret_cast<WPARAM>(window), m_nTableNo, SMTO_NORMAL,
                          LOBBY_SEND_TIMEOUT_MS, &result);
  }
}

void CGameAppBase::NotifyLobby(HWND window) {
  LobbyStatusBlock block = {};
  // Window handles carry 32 significant bits even in a 64-bit process, so the narrowing loses
  // nothing.
  block.nGameWnd = static_cast<int32_t>(reinterpret_cast<uintptr_t>(window));
  block.nUserID = m_nUserID;
  block.nTableNo = m_nTableNo;
  block.nChairNo = m_nChairNo;
  block.nNeedMajor = m_nNeedMajor;
  block.nLookOn = m_bLookOn;
  block.nClockID = static_cast<int32_t>(m_nDisconnectClock);
  block.nGameID = m_nGameID;
  block.nNeedMinor = m_nNeedMinor;
  if (!::IsWindow(m_hHallWnd)) return;
  // WM_COPYDATA has to be sent, not posted: the block lives on this stack and is gone after the
  // return. A disconnect clock other than 0 selects the "lost" kind of message.
  COPYDATASTRUCT cds;
  cds.dwData = m_nDisconnectClock != 0 ? COPYDATA_GAME_STATUS_LOST : COPYDATA_GAME_STATUS;
  cds.cbData = sizeof block;
  cds.lpData = &block;
  DWORD_PTR result = 0;
  ::SendMessageTimeoutA(m_hHallWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&cds),
                        SMTO_NORMAL, LOBBY_SEND_TIMEOUT_MS, &result);
}

// ---------------------------------------------------------------------------
// Hooks of the class family

UINT CGameAppBase::GetTableTimerID() {
  // The cast gives null both without a main window and for one that is not a MainFrameLink; the id
  // is then 0.
  auto* frame = dynamic_cast<MainFrameLink*>(AfxGetMainWnd());
  return frame ? frame->GetTableTimerID() : 0;
}

void CGameAppBase::StartGameHall() {
  CString path = GetLobbyExePath();
  char empty[1] = "";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi = {};
  // Only the launch matters here. Closing both handles at once does not end the started lobby.
  if (::CreateProcessA(path, empty, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
  }
}

namespace {

BOOL StartSelf(const CString& commandLine) {
  std::string path(4096, '\0');
  DWORD len = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A length equal to the buffer size means the path was cut, and a cut path must not be started.
  if (len == 0 || len >= path.size()) return FALSE;
  path.resize(len);
  // CreateProcessA takes a modifiable command line, hence the copy.
  std::string cmd(commandLine.GetString());
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWMAXIMIZED;
  PROCESS_INFORMATION pi = {};
  BOOL ok = ::CreateProcessA(path.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  if (ok) {
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
  }
  return ok;
}

}  // namespace

// Starts a second process with this one's parameters and does not end the current one. Field 8 is
// written as 0, so the new process starts as a player even if this one was looking on.
BOOL CGameAppBase::RestartGame() {
  m_bPlaying = 1;
  m_bLookOn = 0;
  CString cmd;
  // The lobby handle goes out as a signed number and HandleFromInt restores it: 0xFFFF0010 is
  // written as -65520. The outer quotes are stripped again by ParseLobbyCommandLine.
  cmd.Format("\"%d|%s|%d|%d|%d|%d|%d|%d|%d|%d|%s|%d\"", m_nGameID, m_szServerHost, m_nRoomID,
             static_cast<int>(reinterpret_cast<uintptr_t>(m_hHallWnd)), m_nKeptValue, m_nUserID, m_nTableNo,
             m_nChairNo, 0, 1, m_szTitle, m_nServerPort);
  return StartSelf(cmd);
}

// Unlike RestartGame, the command line here is the program path followed by the caller's argument,
// without the lobby fields.
BOOL CGameAppBase::RunNewInstance(const char* argument) {
  m_bPlaying = 1;
  m_bLookOn = 0;
  std::string path(4096, '\0');
  DWORD len = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (len == 0 || len >= path.size()) return FALSE;
  path.resize(len);
  CString cmd;
  cmd.Format("%s %s", path.c_str(), argument ? argument : "");
  return StartSelf(cmd);
}

// The leave request needs the connection, so Disconnect must stay last.
void CGameAppBase::LeaveGame() {
  if (GameServerLink* conn = GetConnection()) conn->LeaveGame(m_nUserID, m_nChairNo);
  if (auto* frame = dynamic_cast<MainFrameLink*>(AfxGetMainWnd())) frame->ResetTablePane();
  Disconnect();
}

// ---------------------------------------------------------------------------
// Records

CString CGameAppBase::GetServerHost() const { return FieldText(m_szServerHost, sizeof m_szServerHost); }
CString CGameAppBase::GetTitle() const { return FieldText(m_szTitle, sizeof m_szTitle); }
CString CGameAppBase::GetAreaName() const { return FieldText(m_room.szAreaName, sizeof m_room.szAreaName); }
CString CGameAppBase::GetNoticeHost() const { return FieldText(m_room.szNoticeHost, sizeof m_room.szNoticeHost); }
CString CGameAppBase::GetRoomName() const { return FieldText(m_room.szRoomName, sizeof m_room.szRoomName); }

// Searches the whole arrays, not just the announced counts. The pointer leads into the member
// arrays, so a later snapshot changes what it shows.
GamePlayerRecord* CGameAppBase::FindUser(int userId) {
  if (userId == 0) return nullptr;  // 0 marks an empty slot, never a user
  for (auto& r : m_players)
    if (r.nUserID == userId) return &r;
  for (auto& r : m_lookers)
    if (r.nUserID == userId) return &r;
  return nullptr;
}

BOOL CGameAppBase::IsLookOnUser(int userId) {
  GamePlayerRecord* r = FindUser(userId);
  // Decided by which array holds the record, not by its nLookOn field. A user found in both counts
  // as seated, because FindUser searches the seats first.
  return r != nullptr && r >= m_lookers && r < m_lookers + MAX_LOOKON_RECORDS;
}

// Returns the record's value as it stands, so test it for non-zero rather than comparing it with
// TRUE. Unknown users give 0.
BOOL CGameAppBase::IsFriend(int userId) {
  GamePlayerRecord* r = FindUser(userId);
  return r ? r->nFriend : 0;
}

BOOL CGameAppBase::IsUnwelcome(int userId) {
  GamePlayerRecord* r = FindUser(userId);
  return r ? r->nUnwelcome : 0;
}

BOOL CGameAppBase::IsKnown(int userId) {
  GamePlayerRecord* r = FindUser(userId);
  return r ? r->nKnown : 0;
}

BOOL CGameAppBase::IsSpecialUser(int userId) {
  // Needed here as well: the loop below compares ids itself, and id 0 would match an empty slot.
  if (userId == 0) return FALSE;
  for (auto& r : m_lookers)  // a looker-on record decides over a seated one
    if (r.nUserID == userId) return (r.nFlags & 0x1000) != 0;
  GamePlayerRecord* r = FindUser(userId);
  return r ? (r->nFlags & 0x1000) != 0 : FALSE;
}

int CGameAppBase::GetUserFaceID(int userId) {
  GamePlayerRecord* r = FindUser(userId);
  return r ? r->nFaceID : 0;
}

int CGameAppBase::GetUserChairNo(int userId) {
  GamePlayerRecord* r = FindUser(userId);
  // Chair 0 is a real chair, so an unknown user gives -1.
  return r ? r->nChairNo : -1;
}

CString CGameAppBase::GetUserName(int userId) {
  GamePlayerRecord* r = FindUser(userId);
  return r ? FieldText(r->szUserName, sizeof r->szUserName) : CString();
}

CString CGameAppBase::GetUserFullName(int userId) {
  GamePlayerRecord* r = FindUser(userId);
  return r ? FullName(*r) : CString();
}

// The index is held to the array, not to the player count; an empty slot and an index out of range
// both give 0.
int CGameAppBase::GetPlayerUserID(int index) const {
  return index >= 0 && index < MAX_SEATED_RECORDS ? m_players[index].nUserID : 0;
}

CString CGameAppBase::GetPlayerName(int index) const {
  if (index < 0 || index >= MAX_SEATED_RECORDS) return CString();
  return FieldText(m_players[index].szUserName, sizeof m_players[index].szUserName);
}

CString CGameAppBase::GetPlayerFullName(int index) const {
  if (index < 0 || index >= MAX_SEATED_RECORDS) return CString();
  return FullName(m_players[index]);
}
