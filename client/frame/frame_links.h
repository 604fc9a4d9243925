// The main frame's panes as the notification dispatch and the frame itself
// drive them. Each pane implements its link; the frame's getters return null
// for a pane that is absent (a chat pane that fell back, or one not built).
#pragma once

#include <cstddef>

#include "client/app/lobby_records.h"
#include "platform/types.h"

// The chat pane. Bodies are the notification's bytes with their received
// length.
class ChatPaneLink {
 public:
  virtual ~ChatPaneLink() = default;
  virtual void NoteChatLine(const void* body, size_t length) = 0;
  virtual void NoteCallLine(const void* body, size_t length) = 0;
  virtual void NoteWatcherLeave(GamePlayerRecord* record) = 0;
  virtual void NoteRoundInfo() = 0;
  virtual void NoteRoundResult(const void* body, size_t length) = 0;
  virtual void NotePlayerStarted(const void* body, size_t length) = 0;
  virtual void NoteLookPermission(const void* body, size_t length) = 0;
  virtual void NoteSystemText(const char* text) = 0;
  virtual void NoteWatcherEnter(GamePlayerRecord* record) = 0;
};

// The player list.
class PlayerListLink {
 public:
  virtual ~PlayerListLink() = default;
  virtual void NotePlayers(const void* body, size_t length) = 0;
  virtual void NoteResults(const void* body, size_t length) = 0;
  virtual void NotePlayerLeave(GamePlayerRecord* record) = 0;
  virtual void NoteAskLook(int userId) = 0;
  virtual void NotePlayerEnter(GamePlayerRecord* record) = 0;
};

// The operations both mahjong table panes share beyond the pane base.
class MJTablePaneLink {
 public:
  virtual ~MJTablePaneLink() = default;
  virtual void ResetTable() = 0;
  virtual void RestartClock() = 0;
  virtual void OnHandFinished() = 0;
  // The turn clock's timer id, 0 while it does not run.
  virtual UINT GetClockID() { return 0; }
};

// The main frame as the dispatch reaches it (the main window implements it).
class GameFramePanes {
 public:
  virtual ~GameFramePanes() = default;
  virtual ChatPaneLink* GetChatPane() = 0;
  virtual PlayerListLink* GetPlayerList() = 0;
  virtual MJTablePaneLink* GetTablePaneOps() = 0;
  // The game-aborted notification: a player's exit no longer closes the client.
  virtual void ClearCloseOnPlayerExit() = 0;
};
