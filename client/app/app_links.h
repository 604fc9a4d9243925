// The operations that start-up, shutdown and the lobby link call on pieces
// the application owns but does not define: the game server connection and
// the main frame with its panes. Each piece implements
// its link; until it does, the getters return null and the caller fails or
// skips as the missing object requires.
#pragma once

#include "platform/mfc/afx.h"
#include "platform/types.h"

class CDC;
class CWnd;

// The game server connection, as the application and the lobby link use it.
class GameServerLink {
 public:
  virtual ~GameServerLink() = default;
  virtual void LoadProxySettings(const char* hallIniPath) = 0;
  virtual void SetupCipher() = 0;
  virtual void SetNotifyThread(DWORD threadId) = 0;
  // *proxyFailed becomes 1 when the proxy could not be reached.
  virtual BOOL Connect(const char* name, const char* host, int port, int* proxyFailed) = 0;
  virtual CString GetProxyHost() = 0;
  virtual BOOL CheckVersion(CString* err, int* needMajor, int* needMinor) = 0;
  virtual BOOL EnterGame(CString* err) = 0;
  virtual BOOL LeaveGame(int userId, int chair) = 0;
  virtual void Disconnect() = 0;
  // GAME_REFRESH_DATA: the table image again, on the same connection.
  virtual BOOL RefreshGameData() = 0;
  // The id of the current connection; messages of an earlier one carry another.
  virtual int GetConnectionId() { return 0; }
  // TRUE when leaving now costs the player (the server says the game is not over).
  virtual BOOL AskLeave() { return FALSE; }
};

// The table pane as the seat plates draw on it.
class TablePaneLink {
 public:
  virtual ~TablePaneLink() = default;
  virtual CWnd* GetPaneWindow() = 0;
  virtual int GetViewWidth() = 0;
  virtual int GetViewHeight() = 0;
  virtual void DrawBackground(CDC* dc, const RECT* area) = 0;
};

// The main frame as the application asks it about its panes.
class MainFrameLink {
 public:
  virtual ~MainFrameLink() = default;
  // The table pane's clock timer id, 0 without a table pane.
  virtual UINT GetTableTimerID() = 0;
  // The table pane's ResetTable and Refresh, when there is a table pane.
  virtual void ResetTablePane() = 0;
  virtual void RefreshTablePane() = 0;
  // The chat pane's window, null without one.
  virtual HWND GetChatWindow() = 0;
  // The table pane; null without one.
  virtual TablePaneLink* GetTablePane() { return nullptr; }
  // Fetch the notice at once (the chat pane asks when the table is entered).
  virtual void RefreshNotice() {}
  // The process ends behind the engine's fatal box: notice downloads are
  // given up and none starts again, so none runs into the exit.
  virtual void StopNotices() {}
};

// The game's own message box (a countdown, the texts "确定" and "取消").
class MessageBoxLink {
 public:
  virtual ~MessageBoxLink() = default;
  virtual int ShowConfirmBox(const char* text, int seconds, UINT style) = 0;
};
