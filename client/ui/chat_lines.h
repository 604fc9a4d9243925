// What the player list writes into the chat pane: call and look-permission lines, from a
// ten-int record (words 0, 4 and 5 are read). The mahjong chat pane implements it.
#pragma once

class PlayerListChatLines {
 public:
  virtual ~PlayerListChatLines() = default;
  virtual void CallLine(const int* record) = 0;
  virtual void LookPermissionLine(const int* record) = 0;
};
