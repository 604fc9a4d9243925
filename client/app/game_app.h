// The application's game level: object getters, the seat-map setters, the
// table version and the creation of the main frame.
#pragma once

#include "client/app/game_app_base.h"
#include "client/app/seat_map.h"
#include "client/app/table_game.h"

class CMJAppTablePlayers;
class CMJAppGameInfo;

class CGameApp : public CGameAppBase {
 public:
  CGameApp(const char* appKey, int versionMajor, int versionMinor, int defaultPort)
      : CGameAppBase(appKey, versionMajor, versionMinor, defaultPort) {}

  void PlayGameSound(UINT resourceId, UINT flags) override;

  // The table game; null once it was halted. Every call the framework makes
  // into the game fetches it here.
  TableGame* GetGame() { return m_bGameHalted ? nullptr : GetTableGame(); }
  // The engine's fatal box is open and the process ends behind it: its loop
  // still dispatches server messages, lobby data and the frame's timers, and
  // none of them may run the game any more. For good.
  void HaltGame() { m_bGameHalted = true; }
  bool IsGameHalted() const { return m_bGameHalted; }

  // ---- virtual operations behind the base's, in slot order
  virtual CMJAppTablePlayers* GetTablePlayers() { return nullptr; }
  virtual CMJAppGameInfo* GetGameInfo() { return nullptr; }
  // Recovery after a failed game request: refresh the table image, or give up.
  // One at a time, and none once the connection was given up.
  virtual void OnNetworkError();
  virtual BOOL CreateMainFrame();
  virtual void ShowPlayerDetails(GamePlayerRecord* /*record*/) {}
  virtual BOOL IsRejectKanPaiAsk() { return 0; }
  virtual void ShowSettingsDialog() {}
  virtual void SetSeatCount(int count);
  virtual void SetChairCount(int count);
  virtual void SetSeatMode(int mode);
  virtual void SetGameVersion(int version);

  BOOL InitInstance() override;
  int ExitInstance() override { return CGameAppBase::ExitInstance(); }

  int GetGameVersion() const { return m_nGameVersion; }

  // Where the game stands with its server connection: in use; being
  // recovered (the refreshes, then the box of a failed recovery); or given up
  // for good (a failed recovery, or the connection lost). Table requests go
  // out only while it is in use.
  enum class NetworkState { Online, Recovering, Lost };
  NetworkState GetNetworkState() const { return m_networkState; }
  // The frame saw the connection end: no recovery starts after it.
  void MarkNetworkLost() { m_networkState = NetworkState::Lost; }
  // The game message box; null while its piece is missing (the question is then only logged).
  virtual MessageBoxLink* GetMessageBoxes() { return nullptr; }

 protected:
  // The main frame's document, frame and view classes; FALSE while the
  // frame's piece is missing, and the frame cannot be made.
  virtual BOOL GetFrameClasses(CRuntimeClass** doc, CRuntimeClass** frame, CRuntimeClass** view);
  // The table game the application owns, halted or not; callers use GetGame.
  virtual TableGame* GetTableGame() { return nullptr; }

  int m_nGameVersion = 1;
  bool m_bGameHalted = false;
  NetworkState m_networkState = NetworkState::Online;
};
