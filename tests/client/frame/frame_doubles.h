// Recording doubles of the frame's panes: every call becomes a line of one shared log.
#pragma once

#include <string>
#include <vector>

#include "client/frame/frame_links.h"

namespace client_test {

using Log = std::vector<std::string>;

class LogChat : public ChatPaneLink {
 public:
  explicit LogChat(Log* log) : log_(log) {}
  void OnChatLine(const void*, size_t) override { log_->push_back("chat OnChatLine"); }
  void OnCallLine(const void*, size_t) override { log_->push_back("chat OnCallLine"); }
  void OnWatcherLeave(GamePlayerRecord* r) override {
    log_->push_back("chat OnWatcherLeave " + std::to_string(r->nUserID));
  }
  void ShowRoundInfo() override { log_->push_back("chat ShowRoundInfo"); }
  void ShowRoundResult(const void*, size_t) override { log_->push_back("chat ShowRoundResult"); }
  void ShowPlayerStarted(const void*, size_t) override { log_->push_back("chat ShowPlayerStarted"); }
  void ShowLookPermission(const void*, size_t) override { log_->push_back("chat ShowLookPermission"); }
  void AppendSystemText(const char* t) override { log_->push_back(std::string("chat AppendSystemText ") + t); }
  void OnWatcherEnter(GamePlayerRecord* r) override {
    log_->push_back("chat OnWatcherEnter " + std::to_string(r->nUserID));
  }
  Log* log_;
};

class LogList : public PlayerListLink {
 public:
  explicit LogList(Log* log) : log_(log) {}
  void UpdatePlayers(const void*, size_t) override { log_->push_back("list UpdatePlayers"); }
  void UpdateResults(const void*, size_t) override { log_->push_back("list UpdateResults"); }
  void OnPlayerLeave(GamePlayerRecord* r) override {
    log_->push_back("list OnPlayerLeave " + std::to_string(r->nUserID));
  }
  void ShowAskLook(int id) override { log_->push_back("list ShowAskLook " + std::to_string(id)); }
  void OnPlayerEnter(GamePlayerRecord* r) override {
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
  UINT GetClockID() override { return clock; }
  UINT clock = 0;
  Log* log_;
};

}  // namespace client_test
