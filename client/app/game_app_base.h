// The application object's base level: start parameters from the lobby, the
// room, table and player records, the communication thread, the connect
// sequence, the lobby link and the queries every part of the client asks.
#pragma once

#include "client/app/app_links.h"
#include "client/app/lobby_records.h"
#include "platform/mfc/afx_imagelist.h"
#include "platform/mfc/afxtempl.h"
#include "platform/mfc/afxwin.h"

class CGameNotifyHandler;
class CSkinConfig;

// Thread messages of the communication thread.
constexpr UINT WM_COMM_QUIT = 0x903C;
constexpr UINT WM_COMM_SETWND = 0x903D;
constexpr UINT WM_COMM_WAITTEXT = 0x9051;
// Chat text for the chat pane (wParam: the text, kept by the sender).
constexpr UINT WM_CHAT_APPEND = 0x81C8;
// A web page was opened (wParam: the UrlJob, freed by the receiver).
constexpr UINT WM_URL_OPENED = 0x9056;

constexpr int DEFAULT_SERVER_PORT = 21336;
// The maker's home page; the rules and skin pages hang below it.
constexpr const char* HOME_PAGE_URL = "http://localhost/";

// One request of the web-page opener.
struct UrlJob {
  HWND hWnd;
  char szURL[260];
};

// The opener thread's last act: posts the job to its window, or frees it when
// there is none or that window takes no more jobs. TRUE when posted.
BOOL PostUrlJob(UrlJob* job);
// A window that goes takes no more jobs (later ones are freed by their
// threads); it frees those already posted to it. Called in its WM_DESTROY.
void StopUrlJobs(HWND window);

class CGameAppBase : public CWinApp {
 public:
  CGameAppBase(const char* appKey, int versionMajor, int versionMinor, int defaultPort);
  ~CGameAppBase() override;

  // ---- virtual operations, in slot order
  virtual UINT GetTableTimerID();
  virtual CGameNotifyHandler* GetNotifyHandler() { return nullptr; }
  virtual CSkinConfig* GetSkinConfig() { return nullptr; }
  virtual GameServerLink* GetConnection() { return nullptr; }
  virtual BOOL IsQuickCatch() { return 0; }
  virtual void* GetGameOptions() { return nullptr; }
  virtual void PlayGameSound(UINT /*resourceId*/, UINT /*flags*/) {}
  virtual BOOL IsSilence() { return 0; }
  virtual BOOL RestartGame();
  virtual void StartGameHall();
  virtual void LeaveGame();
  virtual BOOL RunNewInstance(const char* argument);

  BOOL InitInstance() override;
  int ExitInstance() override;
  // Destroys the main window when one is left.
  void DestroyMainWindow();

  // ---- start-up pieces
  BOOL ConnectServer();
  BOOL StartCommThread();
  void StopCommThread();
  // The running communication thread, null when none runs.
  static CWinThread* GetCommThread();
  void Disconnect();

  // ---- lobby link
  BOOL ParseLobbyCommandLine();
  // The snapshot's bytes as received; refused when its counts exceed the
  // arrays or the bytes it holds.
  BOOL LoadTableSnapshot(const void* snapshot, size_t length);
  void AttachNotifyWindow(HWND window);
  void NotifyLobby(HWND window);

  // ---- wait dialog texts (to the communication thread; nothing without one)
  static void ShowWaitText(const char* text, BOOL show);
  static void ShowWaitTextTimed(const char* text, int seconds);

  // ---- the game message box (client/ui): IDOK or IDCANCEL; *seconds gets the time left
  static int ShowGameMessageBox(const char* text, const char* okText, const char* cancelText, int* seconds,
                                UINT style);
  static int ShowConfirmBox(const char* text, int seconds, UINT style);

  // ---- start parameters and versions
  int GetGameID() const { return m_nGameID; }
  CString GetServerHost() const;
  int GetRoomID() const { return m_nRoomID; }
  HWND GetHallWnd() const { return m_hHallWnd; }
  int GetUserID() const { return m_nUserID; }
  int GetTableNo() const { return m_nTableNo; }
  int GetChairNo() const { return m_nChairNo; }
  BOOL IsLookOn() const { return m_bLookOn; }
  BOOL IsPlaying() const { return m_bPlaying; }
  void SetPlaying(BOOL playing) { m_bPlaying = playing; }
  int GetServerPort() const { return m_nServerPort; }
  CString GetTitle() const;
  int GetVersionMajor() const { return m_nVersionMajor; }
  int GetVersionMinor() const { return m_nVersionMinor; }
  BOOL IsSmallScreen() const { return m_bSmallScreen; }
  BOOL IsStandalone() const { return FALSE; }
  int GetKeptValue() const { return m_nKeptValue; }

  // The version the server asked for (filled by the version check).
  int GetNeedMajor() const { return m_nNeedMajor; }
  int GetNeedMinor() const { return m_nNeedMinor; }
  // The table pane's clock id when the connection was lost, 0 otherwise.
  UINT GetDisconnectClockID() const { return m_nDisconnectClock; }
  void SetDisconnectClockID(UINT id) { m_nDisconnectClock = id; }
  BOOL IsFallbackChat() const { return m_bFallbackChat; }
  void SetFallbackChat(BOOL on) { m_bFallbackChat = on; }

  // ---- room and table records
  const GameRoomRecord& GetRoom() const { return m_room; }
  const GameTableRecord& GetTable() const { return m_table; }
  int GetNoticeID() const { return m_room.nNoticeID; }
  int GetRoomOptions() const { return m_room.nOptions; }
  BOOL IsQuitLocked() const { return (m_room.nOptions & ROOM_OPTION_QUIT_LOCKED) != 0; }
  CString GetAreaName() const;
  CString GetNoticeHost() const;
  CString GetRoomName() const;
  int GetRoomInt73() const { return m_room.nInt73; }
  int GetRoomInt74() const { return m_room.nInt74; }
  int GetRoomInt76() const { return m_room.nInt76; }
  int GetRoomInt78() const { return m_room.nInt78; }
  int GetRoomInt79() const { return m_room.nInt79; }
  int GetPlayerCount() const { return m_table.nPlayerCount; }

  // ---- player records (seated first, then lookers-on; id 0 is never found)
  GamePlayerRecord* FindUser(int userId);
  BOOL IsLookOnUser(int userId);
  BOOL IsFriend(int userId);
  BOOL IsUnwelcome(int userId);
  BOOL IsKnown(int userId);
  BOOL IsSpecialUser(int userId);
  int GetUserFaceID(int userId);
  int GetUserChairNo(int userId);
  CString GetUserName(int userId);
  CString GetUserFullName(int userId);
  int GetPlayerUserID(int index) const;
  CString GetPlayerName(int index) const;
  CString GetPlayerFullName(int index) const;
  GamePlayerRecord* GetSeatedRecord(int index) { return index >= 0 && index < MAX_SEATED_RECORDS ? &m_players[index] : nullptr; }
  GamePlayerRecord* GetLookOnRecord(int index) { return index >= 0 && index < MAX_LOOKON_RECORDS ? &m_lookers[index] : nullptr; }

  // ---- paths (a directory ends with a backslash) and web addresses
  static CString GetExeDir();
  CString GetAppName() const { return m_strAppKey; }
  CString GetIniPath() const;
  CString GetSkinPath() const;
  CString GetTempDir() const;
  CString GetHallDir() const;
  CString GetHallIniPath() const;
  CString GetUserDataFile() const;
  CString GetPortraitDir() const;
  CString GetRulesURL() const;
  CString GetSkinURL() const;
  CString GetAdvertURL() const;

  // ---- other operations
  void LoadFaceIcons();
  CImageList& GetLargeFaces() { return m_faceLarge; }
  CImageList& GetSmallFaces() { return m_faceSmall; }
  // FALSE (nothing opened) for an address that is not http or https or does not fit.
  BOOL OpenURL(const char* url);
  void ListSoundFiles(CStringList* zeroList, CStringList* oneList);

 protected:
  // The communication thread's run-time class, whose code lives elsewhere
  // (null: it cannot be started).
  virtual CRuntimeClass* GetCommThreadClass() { return nullptr; }
  // Blocks the calling thread; tests replace it.
  virtual void Wait(DWORD ms) { ::Sleep(ms); }

  int m_bSmallScreen = 0;
  int m_nNeedMajor = 0;
  int m_nNeedMinor = 0;
  int m_nVersionMajor;
  int m_nVersionMinor;
  int m_nDefaultPort;
  CString m_strAppKey;
  UINT m_nDisconnectClock = 0;
  int m_bFallbackChat = 0;

  int m_nGameID = 0;
  char m_szServerHost[32] = {};
  int m_nRoomID = 0;
  HWND m_hHallWnd = nullptr;
  int m_nKeptValue = 0;
  int m_nUserID = 0;
  int m_nTableNo = -1;
  int m_nChairNo = -1;
  int m_bLookOn = 0;
  int m_bPlaying = 0;
  int m_nServerPort = 0;
  char m_szTitle[128] = {};

  GameRoomRecord m_room = {};
  GameTableRecord m_table = {};
  GamePlayerRecord m_players[MAX_SEATED_RECORDS] = {};
  GamePlayerRecord m_lookers[MAX_LOOKON_RECORDS] = {};

  CImageList m_faceLarge;
  CImageList m_faceSmall;
};

// The running application as the framework's base level (null before it exists).
CGameAppBase* GetGameAppBase();

// Appends a chat markup line to the chat pane; nothing without one.
void AppendChatText(const char* text);
