// The menu table shared by the menu calls and the popup tracker. One
// process-wide mutex guards it; it is never held while a message is sent.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/user/menu.h"

namespace platform::user::menus {

struct Item {
  UINT type = 0;   // MF_BITMAP, MF_OWNERDRAW, MF_SEPARATOR, breaks, MFT_RADIOCHECK
  UINT state = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_HILITE, MF_DEFAULT
  UINT id = 0;
  HMENU sub = nullptr;  // popup items
  std::u16string text;
  ULONG_PTR data = 0;        // the owner's value for owner-drawn items
  HBITMAP bitmap = nullptr;  // MF_BITMAP items
  HBITMAP checkedMark = nullptr;
  HBITMAP uncheckedMark = nullptr;
  bool measured = false;  // owner-drawn size asked for
  SIZE size{};

  bool IsSeparator() const { return (type & MF_SEPARATOR) != 0; }
  bool IsPopup() const { return sub != nullptr; }
  bool Selectable() const { return !IsSeparator() && !(state & (MF_GRAYED | MF_DISABLED)); }
};

struct Menu {
  HMENU handle{};
  bool popup = false;
  std::vector<Item> items;
  uint64_t generation = 0;  // bumped on every change
};

struct Table {
  std::mutex mu;
  std::unordered_map<uintptr_t, std::shared_ptr<Menu>> menus;
  uint32_t next = 0;
  std::unordered_map<HWND, HMENU> windowMenus;
  std::unordered_map<HWND, HMENU> systemMenus;
};

Table& T();  // built on first use, never torn down
Menu* Find(HMENU menu);  // lock held; null for a destroyed or unknown handle

// Sets the menu measured by a WM_MEASUREITEM about to be sent on this thread (NULL after).
void SetMeasuringMenu(HMENU menu);

}  // namespace platform::user::menus
