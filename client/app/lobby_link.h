// The main frame's side of the lobby link: the WM_COPYDATA blocks the lobby
// sends, checked, decrypted and handed to each kind's handler. The frame
// derives from it and supplies what only the frame knows.
#pragma once

#include "client/app/game_app_base.h"
#include "client/app/lobby_records.h"

class CLobbyLinkHandler {
 public:
  virtual ~CLobbyLinkHandler() = default;

  // Decrypts and handles kinds 1, 4, 6 and 7; returns FALSE for every other
  // kind and for a payload refused (with a log line). The frame then ends in
  // its default window procedure either way.
  BOOL HandleCopyData(const COPYDATASTRUCT* data);

  void OnTableSnapshot(const void* snapshot, size_t length);
  void OnLookOnEnter(const GamePlayerRecord& record);
  void OnPlayerExitCopy(const LobbyPlayerExit& exit);
  void OnShowPlayerCopy(GamePlayerRecord& record);

 protected:
  virtual CGameAppBase* LinkApp() = 0;
  virtual HWND LinkWindow() = 0;
  // Set while a player's exit shall end the game.
  virtual BOOL IsCloseOnPlayerExit() = 0;
  // The player list pane and, when there is one, the chat pane.
  virtual void NotifyWatcherEnter(const GamePlayerRecord& record) = 0;
  virtual void ResetTablePane() = 0;
  // The frame's message and its delayed close.
  virtual void OnPlayerExit(const LobbyPlayerExit& exit) = 0;
  virtual void Wait(DWORD ms) { ::Sleep(ms); }
};

// The notice timer's period for a room's setting in seconds: 0 for none, at most a day.
UINT NoticePeriodMs(int seconds);
