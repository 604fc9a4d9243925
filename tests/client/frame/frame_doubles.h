// Recording doubles of the frame's panes: every call becomes a line of one shared log.
#pragma once

#include <string>
#include <vector>

#include "client/frame/frame_links.h"

namespace client_test {

using Log = std::vector<std::string>;

// Stands in for the frame's chat, player list and table panes, so a test can compare whole call
// sequences as text. Doubles given the same Log interleave their lines in call order, which shows
// what ran before what across panes. Lines start with "chat", "list" or "pane"; raw message bodies
// are ignored, while ids and text are kept.
class LogChat : public ChatPaneLink {
 public:
  explicit LogChat(Log* log) : log_(log) {}
  void NoteChatLine(const void*, size_t) override { log_->push_back("chat OnChatLine"); }
  void NoteCallLine(const void*, size_t) override { log_->push_back("chat OnCallLine"); }
  void NoteWatcherLeave(GamePlayerRecord* r) override {
    // Reads the record, so r must not be null; user 600 gives "chat OnWatcherLeave 600".
    log_->push_back("chat OnWatcherLeave " + std::to_string(r->nUserID));
  }
  void NoteRoundInfo() override { log_->push_back("chat ShowRoundInfo"); }
  void NoteRoundResult(const void*, size_t) override { log_->push_back("chat ShowRoundResult"); }
  void NotePlayerStarted(const void*, size_t) override { log_->push_back("chat ShowPlayerStarted"); }
  void NoteLookPermission(const void*, size_t) override { log_->push_back("chat ShowLookPermission"); }
  // The text is logged unaltered and must not be null.
  void NoteSystemText(const char* t) override { log_->push_back(std::string("chat AppendSystemText ") + t); }
  void NoteWatcherEnter(GamePlayerRecord* r) override {
    log_->push_back("chat OnWatcherEnter " + std::to_string(r->nUserID));
  }
  // Not owned: the Log must outlive this object.
  Log* log_;
};

class LogList : public PlayerListLink {
 public:
  explicit LogList(Log* log) : log_(log) {}
  void NotePlayers(const void*, size_t) override { log_->push_back("list UpdatePlayers"); }
  void NoteResults(const void*, size_t) override { log_->push_back("list UpdateResults"); }
  void NotePlayerLeave(GamePlayerRecord* r) override {
    log_->push_back("list OnPlayerLeave " + std::to_string(r->nUserID));
  }
  void NoteAskLook(int id) override { log_->push_back("list ShowAskLook " + std::to_string(id)); }
  void NotePlayerEnter(GamePlayerRecord* r) override {
    log_->push_back("list OnPlayerEnter " + std::to_string(r->nUserID));
  }
  Log* log_;
};

class LogPane : public MJTablePaneLink {
 public:
  explicit LogPane(Log* log) : log_(log) {}
  void ResetTable() override { log_->push_back("pane ResetTable"); }
  void RestartClock() override { log_->push_back("pane RestartClock"); }
  void OnHandFinished() override { log_->push_back("pane OnHandFinished"); }
  // Logs nothing, so a query never disturbs an exact log comparison.
  UINT GetClockID() override { return clock; }
  // Set by the test: 12 with a seated player makes the lost-connection box name the place, 0 gives
  // the plain text.
  UINT clock = 0;
  Log* log_;
};

}  // namespace client_test
