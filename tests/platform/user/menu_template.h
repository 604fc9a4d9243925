// Writes standard binary menu templates for the tests: the header, then per
// item its flag word, its command (not for popups) and its UTF-16 label.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/user/menu.h"

namespace menutpl {

struct Builder {
  std::vector<uint8_t> bytes{0, 0, 0, 0};  // version 0, items right after the header

  void Word(uint16_t w) {
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  void Label(const std::u16string& s) {
    for (char16_t c : s) Word(static_cast<uint16_t>(c));
    Word(0);
  }
  void Item(UINT flags, uint16_t id, const std::u16string& text) {
    Word(static_cast<uint16_t>(flags));
    Word(id);
    Label(text);
  }
  void Popup(UINT flags, const std::u16string& text) {
    Word(static_cast<uint16_t>(flags | MF_POPUP));
    Label(text);
  }
};

}  // namespace menutpl
