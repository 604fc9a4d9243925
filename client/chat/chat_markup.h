// Chat markup: GBK text cut into pieces at every "<", each piece optionally
// opened by a tag "<...>" whose keys (s= c= f= e= z=) format that piece only.
#pragma once

#include <string_view>
#include <vector>

#include "platform/types.h"

struct ChatPiece {
  std::string_view tag;   // "<" .. ">" inclusive; empty for an untagged piece
  std::string_view text;  // what is shown (an untagged piece's "<" included)
};

// The pieces in order; empty pieces are kept so callers see the same cuts.
std::vector<ChatPiece> SplitChatMarkup(std::string_view markup);

enum : DWORD { kChatUnderline = 4, kChatBold = 1, kChatItalic = 2, kChatLink = 0x20 };
constexpr LONG kChatDefaultSize = 180;
constexpr COLORREF kChatDefaultColor = 0;
constexpr const char* kChatDefaultFace = "宋体";

struct ChatTag {
  LONG size = kChatDefaultSize;  // twips, capped at the maximum
  COLORREF color = kChatDefaultColor;
  char face[32] = {};  // at most 31 bytes, cut at a character boundary
  DWORD effects = 0;   // kChat* bits
  bool hasEmoticon = false;
  int emoticon = 0;
};

// Reads a tag's keys; the "l" letter counts only when links are allowed.
ChatTag ParseChatTagKeys(std::string_view tag, LONG maxSize, bool linksEnabled);
