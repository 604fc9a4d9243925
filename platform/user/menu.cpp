// Menu handles and their items, the template loader, window menus and the system menu.
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/gdi/text.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "platform/user/dialog.h"
#include "platform/user/menu_internal.h"

namespace platform::user::menus {

namespace {

// NewMenu adds 1 to kHandleSpan to this base, so handles run from 0x7F000001 to 0x7FFFFFFF and are
// never null.
constexpr uintptr_t kHandleBase = 0x7F000000;  // handles stay below 2^31
constexpr uint32_t kHandleSpan = 0x00FFFFFF;
// Bounds the recursion of the template reader, the command search and the cycle check alike.
constexpr int kMaxTemplateDepth = 32;
// Flags outside these two masks, such as MF_BYPOSITION and MF_POPUP, steer a call but are not
// stored in the item.
constexpr UINT kTypeBits = MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK |
                           MFT_RADIOCHECK | MF_RIGHTJUSTIFY;
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;

// Per thread, so a menu being measured on one thread is not visible to another.
thread_local HMENU tMeasuring = nullptr;

std::u16string Widen(LPCSTR s) { return s ? platform::GbkToUtf16(s) : std::u16string(); }
std::string Narrow(const std::u16string& s) { return platform::Utf16ToGbk(s); }

// Hands out handles in rotation, so a freed value is not reused until the counter comes round
// again. That makes a stale handle likely to be rejected instead of naming a new menu.
HMENU NewMenu(bool popup) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  // The bound ends the search when every value is taken. The counter wraps from kHandleSpan back
  // to 1.
  for (uint32_t tries = 0; tries < kHandleSpan; ++tries) {
    t.next = t.next % kHandleSpan + 1;
    uintptr_t value = kHandleBase + t.next;
    if (t.menus.count(value)) continue;
    auto m = std::make_shared<Menu>();
    m->handle = reinterpret_cast<HMENU>(value);
    m->popup = popup;
    t.menus.emplace(value, m);
    return m->handle;
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

// Where an item lives: the menu holding it and its index there.
struct Place {
  Menu* menu = nullptr;
  size_t index = 0;
};

// Depth first, a popup's items before the items after it; popups themselves hold no command.
bool FindCommand(Menu* m, UINT id, Place* out, int depth) {
  if (depth > kMaxTemplateDepth) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (it.IsPopup()) {
      // A submenu may have been destroyed while its parent still lists it. Find then gives null
      // and the search moves on.
      if (Menu* sub = Find(it.sub))
        if (FindCommand(sub, id, out, depth + 1)) return true;
    } else if (it.id == id) {
      *out = Place{m, i};
      return true;
    }
  }
  return false;
}

// Lock held. Sets the error when there is no such menu or item.
std::optional<Place> Locate(HMENU menu, UINT position, UINT flags) {
  Menu* m = Find(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return std::nullopt;
  }
  if (flags & MF_BYPOSITION) {
    if (position >= m->items.size()) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return std::nullopt;
    }
    return Place{m, position};
  }
  Place p;
  if (!FindCommand(m, position, &p, 0)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return std::nullopt;
  }
  return p;
}

// True when `target` is `from` or lies below it.
bool Reaches(Menu* from, const Menu* target, int depth) {
  if (from == target) return true;
  if (depth > kMaxTemplateDepth) return true;  // too deep to tell: refuse as if a cycle
  for (const Item& it : from->items)
    if (it.IsPopup())
      if (Menu* sub = Find(it.sub))
        if (Reaches(sub, target, depth + 1)) return true;
  return false;
}

// The item an Append/Insert/Modify call describes (lock held); false with the error set.
bool MakeItem(Menu* into, UINT flags, UINT_PTR id, const void* item, std::u16string text, Item* out) {
  Item it;
  it.type = flags & kTypeBits;
  it.state = flags & kStateBits;
  if (flags & MF_POPUP) {
    HMENU sub = reinterpret_cast<HMENU>(id);
    Menu* s = Find(sub);
    if (!s) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return false;
    }
    if (Reaches(s, into, 0)) {  // a menu inside itself would never end
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    it.sub = sub;
    // Handles stay below 2^31, so the cast to UINT loses nothing.
    it.id = static_cast<UINT>(id);
  } else {
    it.id = static_cast<UINT>(id);
  }
  // The separator test comes first, so a separator never keeps text or a bitmap, whatever other
  // flags came with it.
  if (it.type & MF_SEPARATOR) {
    it.state &= ~MF_HILITE;
    if (it.type & MF_OWNERDRAW) it.data = reinterpret_cast<ULONG_PTR>(item);
  } else if (it.type & MF_OWNERDRAW) {
    it.data = reinterpret_cast<ULONG_PTR>(item);
  } else if (it.type & MF_BITMAP) {
    it.bitmap = reinterpret_cast<HBITMAP>(const_cast<void*>(item));
  } else {
    it.text = std::move(text);
  }
  *out = std::move(it);
  return true;
}

// Shared by the append and insert calls. Without append, a position past the end is clamped, so 9
// in a menu of three items inserts at 3, while a command id inserts before the matching item,
// possibly inside a submenu.
BOOL Add(HMENU menu, UINT position, UINT flags, UINT_PTR id, const void* item, std::u16string text, bool append) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  Menu* m = Find(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  Menu* into = m;
  size_t at = m->items.size();
  if (!append) {
    if (flags & MF_BYPOSITION) {
      at = std::min<size_t>(position, m->items.size());
    } else {
      Place p;
      if (!FindCommand(m, position, &p, 0)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
      }
      into = p.menu;
      at = p.index;
    }
  }
  Item it;
  // Checks for cycles against into, the menu that really receives the item, which may lie below
  // the one named by the caller.
  if (!MakeItem(into, flags, id, item, std::move(text), &it)) return FALSE;
  into->items.insert(into->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
  // Marks the menu as changed, as the other edits in this code do. The count belongs to the menu
  // holding the item, not to its parents.
  ++into->generation;
  return TRUE;
}

// Replaces the item as a whole: state not named in flags is cleared, and only the two check mark
// bitmaps carry over.
BOOL Modify(HMENU menu, UINT position, UINT flags, UINT_PTR id, const void* item, std::u16string text) {
  HMENU dropped = nullptr;
  {
    Table& t = T();
    std::lock_guard<std::mutex> lock(t.mu);
    auto p = Locate(menu, position, flags);
    if (!p) return FALSE;
    Item it;
    if (!MakeItem(p->menu, flags, id, item, std::move(text), &it)) return FALSE;
    Item& old = p->menu->items[p->index];
    it.checkedMark = old.checkedMark;
    it.uncheckedMark = old.uncheckedMark;
    // A submenu that is no longer referred to here is destroyed, but one passed in again must
    // survive.
    if (old.sub && old.sub != it.sub) dropped = old.sub;
    old = std::move(it);
    ++p->menu->generation;
  }
  // DestroyMenu takes the same mutex, which is not recursive, so calling it inside the block would
  // deadlock.
  if (dropped) DestroyMenu(dropped);
  return TRUE;
}

// With destroySub false the submenu lives on and its handle stays usable, which is how RemoveMenu
// differs from DeleteMenu. The command search skips popup items, so a popup can be taken out only
// by position.
BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroySub) {
  HMENU sub = nullptr;
  {
    Table& t = T();
    std::lock_guard<std::mutex> lock(t.mu);
    auto p = Locate(menu, position, flags);
    if (!p) return FALSE;
    sub = p->menu->items[p->index].sub;
    p->menu->items.erase(p->menu->items.begin() + static_cast<std::ptrdiff_t>(p->index));
    ++p->menu->generation;
  }
  if (destroySub && sub) DestroyMenu(sub);
  return TRUE;
}

// ---- the standard template ----------------------------------------------------

class TemplateReader {
 public:
  explicit TemplateReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Reads a little-endian word: bytes 34 12 give 0x1234. When fewer than two bytes remain it fails
  // and does not move.
  bool Word(WORD* out) {
    if (bytes_.size() - pos_ < 2) return false;
    *out = static_cast<WORD>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  // Reads UTF-16 units up to a zero word, which is consumed but not stored. Data that ends before
  // the zero is a failure.
  bool String(std::u16string* out) {
    out->clear();
    for (;;) {
      WORD c;
      if (!Word(&c)) return false;
      if (c == 0) return true;
      out->push_back(static_cast<char16_t>(c));
    }
  }
  bool Skip(size_t n) {
    if (bytes_.size() - pos_ < n) return false;
    pos_ += n;
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// One level of items up to and including the one flagged MF_END.
bool ReadLevel(TemplateReader& r, HMENU menu, int depth) {
  if (depth > kMaxTemplateDepth) return false;
  for (;;) {
    WORD option;
    if (!r.Word(&option)) return false;
    // MF_END has the same bit value as MF_HILITE, so leaving it in would make the last item of
    // each level highlighted.
    UINT flags = option & ~static_cast<UINT>(MF_END | MF_POPUP);
    std::u16string text;
    if (option & MF_POPUP) {
      if (!r.String(&text)) return false;
      HMENU sub = CreatePopupMenu();
      if (!sub) return false;
      if (!ReadLevel(r, sub, depth + 1) ||
          !AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str())) {
        // The submenu is not attached yet, so destroying the parent would not reach it. After a
        // successful append the parent's destruction covers it.
        DestroyMenu(sub);
        return false;
      }
    } else {
      WORD id;
      if (!r.Word(&id) || !r.String(&text)) return false;
      // The resource compiler writes a separator as an empty item with command 0.
      if (id == 0 && text.empty() && !(flags & (MF_OWNERDRAW | MF_BITMAP))) flags |= MF_SEPARATOR;
      // The template carries only text, so there is no bitmap or caller data for these types to
      // point to, and the item becomes a text item. This must follow the separator test, which
      // still needs to see the bits.
      if (flags & (MF_OWNERDRAW | MF_BITMAP)) flags &= ~static_cast<UINT>(MF_OWNERDRAW | MF_BITMAP);
      if (!AppendMenuW(menu, flags, id, text.c_str())) return false;
    }
    // Tests option because MF_END was already stripped from flags.
    if (option & MF_END) return true;
  }
}

}  // namespace

// Allocated once and never deleted, so code that runs during program exit can still use the table.
Table& T() {
  static Table* t = new Table();
  return *t;
}

// Does not lock: the caller must hold the table mutex and may use the pointer only that long. A
// null or destroyed handle gives null without setting an error.
Menu* Find(HMENU menu) {
  auto it = T().menus.find(reinterpret_cast<uintptr_t>(menu));
  return it == T().menus.end() ? nullptr : it->second.get();
}

void SetMeasuringMenu(HMENU menu) { tMeasuring = menu; }

}  // namespace platform::user::menus

using namespace platform::user::menus;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

// Takes the menu out of the table under the lock, then destroys its submenus after releasing it,
// since each of those calls locks again. Items in other menus and window entries that name this
// handle are not cleared, so users of stored handles look them up again.
BOOL DestroyMenu(HMENU menu) {
  std::shared_ptr<Menu> gone;
  {
    Table& t = T();
    std::lock_guard<std::mutex> lock(t.mu);
    auto it = t.menus.find(reinterpret_cast<uintptr_t>(menu));
    if (it == t.menus.end()) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    // Keeps the item list alive after the table entry is gone, for the loop below.
    gone = it->second;
    t.menus.erase(it);
  }
  // The IsMenu test passes over submenus that were already destroyed, which would otherwise set an
  // error during a successful call.
  for (const Item& it : gone->items)
    if (it.sub && IsMenu(it.sub)) DestroyMenu(it.sub);
  return TRUE;
}

// Takes the lock itself; code that already holds it must call Find instead.
BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(T().mu);
  return Find(menu) != nullptr;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR item) {
  // For these types the item argument is not a string, so it must not be read as one. Add still
  // receives the raw pointer.
  bool text = !(flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP));
  return Add(menu, 0, flags, id, item, text ? Widen(item) : std::u16string(), true);
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR item) {
  // A null string cannot be used to construct a u16string, so it is ruled out here; the narrow
  // version leaves that to Widen.
  bool text = !(flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP)) && item;
  return Add(menu, 0, flags, id, item, text ? std::u16string(item) : std::u16string(), true);
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item) {
  bool text = !(flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP));
  // Position -1 means the end only together with MF_BYPOSITION. Without that flag it is searched
  // for as a command id.
  bool append = (flags & MF_BYPOSITION) && position == static_cast<UINT>(-1);
  return Add(menu, position, flags, id, item, text ? Widen(item) : std::u16string(), append);
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR item) {
  bool text = !(flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP)) && item;
  bool append = (flags & MF_BYPOSITION) && position == static_cast<UINT>(-1);
  return Add(menu, position, flags, id, item, text ? std::u16string(item) : std::u16string(), append);
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR item) {
  bool text = !(flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP));
  return Modify(menu, position, flags, id, item, text ? Widen(item) : std::u16string());
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR item) {
  bool text = !(flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP)) && item;
  return Modify(menu, position, flags, id, item, text ? std::u16string(item) : std::u16string());
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> lock(T().mu);
  Menu* m = Find(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(m->items.size());
}

// Returns -1 for a popup as well as for a bad menu or position, and sets no error in any of these
// cases.
UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::mutex> lock(T().mu);
  Menu* m = Find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const Item& it = m->items[static_cast<size_t>(position)];
  return it.IsPopup() ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::mutex> lock(T().mu);
  Menu* m = Find(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].sub;
}

// For a popup the item count goes in the second byte, capped at 255, and the flags in the low
// byte: a grayed popup with three items gives 0x311. Other items return all their type and state
// bits.
UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
  std::lock_guard<std::mutex> lock(T().mu);
  auto p = Locate(menu, id, flags);
  if (!p) return static_cast<UINT>(-1);
  const Item& it = p->menu->items[p->index];
  UINT f = it.type | it.state;
  if (it.IsPopup()) {
    Menu* sub = Find(it.sub);
    UINT count = sub ? static_cast<UINT>(std::min<size_t>(sub->items.size(), 0xFF)) : 0;
    return (count << 8) | ((f | MF_POPUP) & 0xFF);
  }
  return f;
}

// Copies the text under the lock and writes to the caller's buffer after it. Without a buffer it
// returns the full length; with one it returns the units copied, so "Open" with size 4 becomes
// "Ope" and returns 3.
int GetMenuStringW(HMENU menu, UINT id, LPWSTR buffer, int size, UINT flags) {
  std::u16string text;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    auto p = Locate(menu, id, flags);
    if (!p) return 0;
    text = p->menu->items[p->index].text;
  }
  if (!buffer || size <= 0) return static_cast<int>(text.size());
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = u'\0';
  return static_cast<int>(n);
}

int GetMenuStringA(HMENU menu, UINT id, LPSTR buffer, int size, UINT flags) {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    auto p = Locate(menu, id, flags);
    if (!p) return 0;
    text = Narrow(p->menu->items[p->index].text);
  }
  if (!buffer || size <= 0) return static_cast<int>(text.size());
  // Lengths here count GBK bytes, not characters. The prefix has to fit in size - 1 to leave room
  // for the terminator.
  const size_t i = platform::GbkPrefixLength(text, static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), i);
  buffer[i] = '\0';
  return static_cast<int>(i);
}

// check carries both the lookup mode and the new state. Returns the earlier MF_CHECKED bit, or -1
// when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
  std::lock_guard<std::mutex> lock(T().mu);
  auto p = Locate(menu, id, check);
  if (!p) return static_cast<DWORD>(-1);
  Item& it = p->menu->items[p->index];
  DWORD before = it.state & MF_CHECKED;
  it.state = (it.state & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
  ++p->menu->generation;
  return before;
}

BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
  UINT before;
  HWND closeOf = nullptr;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    auto p = Locate(menu, id, enable);
    if (!p) return -1;
    Item& it = p->menu->items[p->index];
    before = it.state & (MF_GRAYED | MF_DISABLED);
    it.state = (it.state & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    ++p->menu->generation;
    // Compares the menu that holds the item, so the window is found even if the caller passed a
    // parent menu. The handle is only noted here and acted on after the lock is released.
    if (it.id == SC_CLOSE && !it.IsPopup())
      for (const auto& [hwnd, sys] : T().systemMenus)
        if (Find(sys) == p->menu) closeOf = hwnd;
  }
  // The system menu's Close is the window's close command.
  if (closeOf) platform::SetCloseCommandEnabled(closeOf, !(enable & (MF_GRAYED | MF_DISABLED)));
  return static_cast<BOOL>(before);
}

// Both marks are replaced together, so passing null for one clears it.
BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked) {
  std::lock_guard<std::mutex> lock(T().mu);
  auto p = Locate(menu, position, flags);
  if (!p) return FALSE;
  Item& it = p->menu->items[p->index];
  it.uncheckedMark = unchecked;
  it.checkedMark = checked;
  ++p->menu->generation;
  return TRUE;
}

namespace {

// Serves both the narrow and the wide call. The last argument is never read; it only selects the
// character type.
template <class Info, class Char>
BOOL GetItemInfo(HMENU menu, UINT item, BOOL byPosition, Info* info, Char*) {
  // Two structure sizes are accepted: the full one and the shorter form that ends before hbmpItem.
  // For the short form that field lies outside the caller's memory, so it is written further down
  // only for the full size.
  if (!info || (info->cbSize != sizeof(Info) && info->cbSize != offsetof(Info, hbmpItem))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Item it;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    auto p = Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!p) return FALSE;
    // Works on a copy, so filling in the caller's structure needs no lock.
    it = p->menu->items[p->index];
  }
  UINT mask = info->fMask;
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it.type & ~static_cast<UINT>(MF_POPUP);
  if (mask & MIIM_STATE) info->fState = it.state;
  if (mask & MIIM_ID) info->wID = it.id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (mask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it.checkedMark;
    info->hbmpUnchecked = it.uncheckedMark;
  }
  if (mask & MIIM_DATA) info->dwItemData = it.data;
  if (mask & MIIM_BITMAP && info->cbSize == sizeof(Info)) info->hbmpItem = it.bitmap;
  // MIIM_STRING asks for text outright, while the older MIIM_TYPE implies it only for items whose
  // type is plain text.
  bool wantsText = (mask & MIIM_STRING) || ((mask & MIIM_TYPE) && !(it.type & (MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR)));
  if (wantsText) {
    std::basic_string<Char> text;
    if constexpr (sizeof(Char) == 1)
      text = Narrow(it.text);
    else
      text = it.text;
    // cch goes in as the buffer size and comes out as the length without the terminator: a size of
    // 10 with "Open" returns 4. Callers must set it again before the next query, and after asking
    // for the length alone they need cch + 1 characters.
    if (info->dwTypeData && info->cch > 0) {
      size_t n = std::min<size_t>(text.size(), info->cch - 1);
      std::copy_n(text.data(), n, info->dwTypeData);
      info->dwTypeData[n] = 0;
      info->cch = static_cast<UINT>(n);
    } else {
      info->cch = static_cast<UINT>(text.size());
    }
  }
  return TRUE;
}

}  // namespace

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info) {
  return GetItemInfo(menu, item, byPosition, info, static_cast<char*>(nullptr));
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
  return GetItemInfo(menu, item, byPosition, info, static_cast<WCHAR*>(nullptr));
}

// ---- templates and resources ---------------------------------------------------------

namespace platform::user {

// The header is a version word, which must be 0, and the number of bytes to skip before the first
// item. With an offset of 4 the items start at byte 8.
HMENU LoadMenuFromTemplate(std::span<const uint8_t> bytes) {
  TemplateReader r(bytes);
  WORD version, offset;
  if (!r.Word(&version) || !r.Word(&offset) || version != 0 || !r.Skip(offset)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HMENU menu = CreateMenu();
  if (!menu) return nullptr;
  if (!ReadLevel(r, menu, 0)) {
    // Also takes down the submenus attached so far. The error is set afterwards because the
    // destruction may change it.
    DestroyMenu(menu);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return menu;
}

// Null unless SetMeasuringMenu has set a menu on this same thread.
HMENU MeasuringMenu() { return tMeasuring; }

}  // namespace platform::user

HMENU LoadMenuIndirectA(const void* menuTemplate) {
  if (!menuTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The call carries no length: a well-formed template ends at its last MF_END.
  constexpr size_t kMaxTemplate = 1 << 16;
  return platform::user::LoadMenuFromTemplate(
      std::span<const uint8_t>(static_cast<const uint8_t*>(menuTemplate), kMaxTemplate));
}

// The resource size limits the reader, so a template cut short fails instead of being read past
// its end. A failure in finding, loading or locking the resource returns null before any menu is
// created.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
  HRSRC found = FindResourceA(instance, name, RT_MENU);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(instance, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return nullptr;
  return platform::user::LoadMenuFromTemplate(
      std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), SizeofResource(instance, found)));
}

// ---- window menus ------------------------------------------------------------------------

namespace {

// WS_POPUP wins when a window has both styles, so only a child without it is turned away. The
// desktop window does not count.
bool IsTopLevel(HWND hwnd) {
  if (!IsWindow(hwnd) || hwnd == GetDesktopWindow()) return false;
  return !(GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) || (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_POPUP);
}

// Must be called without the table lock, since each call below takes it. Item ids are the SC_
// commands, which lets EnableMenuItem recognise Close.
HMENU MakeSystemMenu() {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  AppendMenuA(m, MF_STRING, SC_RESTORE, "还原(&R)");
  AppendMenuA(m, MF_STRING, SC_MOVE, "移动(&M)");
  AppendMenuA(m, MF_STRING, SC_SIZE, "大小(&S)");
  AppendMenuA(m, MF_STRING, SC_MINIMIZE, "最小化(&N)");
  AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "最大化(&X)");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, SC_CLOSE, "关闭(&C)\tAlt+F4");
  return m;
}

}  // namespace

// Only records the link between window and menu. A null menu removes it, and the menu that was set
// before is not destroyed.
BOOL SetMenu(HWND hwnd, HMENU menu) {
  if (!IsTopLevel(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(T().mu);
  // The handle is checked and stored under one lock, so the menu cannot be destroyed in between.
  if (menu && !Find(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (menu)
    T().windowMenus[hwnd] = menu;
  else
    T().windowMenus.erase(hwnd);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  if (!IsTopLevel(hwnd)) return nullptr;
  std::lock_guard<std::mutex> lock(T().mu);
  auto it = T().windowMenus.find(hwnd);
  return it == T().windowMenus.end() ? nullptr : it->second;
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Creates the menu on first request and returns the same handle afterwards. With revert it is
// discarded and null returned, and the next plain call builds a fresh one.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsTopLevel(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HMENU old = nullptr;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    auto it = T().systemMenus.find(hwnd);
    if (it != T().systemMenus.end()) {
      // The program may have destroyed the menu itself. Such a handle is treated like a revert,
      // and a new menu is made below.
      if (!revert && Find(it->second)) return it->second;
      old = it->second;
      T().systemMenus.erase(it);
    }
  }
  if (old) {
    DestroyMenu(old);
    // The replacement menu starts with Close enabled, so the window's close command has to be
    // brought back in line.
    platform::SetCloseCommandEnabled(hwnd, true);
  }
  if (revert) return nullptr;
  HMENU m = MakeSystemMenu();
  if (!m) return nullptr;
  std::lock_guard<std::mutex> lock(T().mu);
  auto [it, added] = T().systemMenus.emplace(hwnd, m);
  if (!added) {  // another thread made one meanwhile: keep that one
    // Erased directly because the lock is held and DestroyMenu would take it again. A new system
    // menu has no submenus to clean up.
    T().menus.erase(reinterpret_cast<uintptr_t>(m));
    return it->second;
  }
  return m;
}

namespace platform::user {

// Unlinks the window from both maps under the lock and destroys the menus after it. Once this has
// run, GetSystemMenu cannot hand out the old handle for this window.
void ReleaseWindowMenus(HWND hwnd) {
  HMENU bar = nullptr, sys = nullptr;
  {
    std::lock_guard<std::mutex> lock(T().mu);
    if (auto it = T().windowMenus.find(hwnd); it != T().windowMenus.end()) {
      bar = it->second;
      T().windowMenus.erase(it);
    }
    if (auto it = T().systemMenus.find(hwnd); it != T().systemMenus.end()) {
      sys = it->second;
      T().systemMenus.erase(it);
    }
  }
  // A menu the program already destroyed is passed over.
  if (bar && IsMenu(bar)) DestroyMenu(bar);
  if (sys && IsMenu(sys)) DestroyMenu(sys);
}

}  // namespace platform::user
