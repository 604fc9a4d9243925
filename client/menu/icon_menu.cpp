/*
 * Builds menus whose items are drawn by the program, with a picture beside the text, and keeps a
 * record per item that the system menu carries as item data. AddItem makes the records for both
 * the public calls and the template loader; MeasureItem and DrawItem get them back from the system
 * through that item data. A menu owns its records, their image lists and the submenu objects it
 * loaded, while destroying the top system menu takes the nested system menus with it. Records and
 * system items must therefore be added and removed together. Drawing picks a flat or a classic
 * style from the desktop's colours.
 */
#include "client/menu/icon_menu.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "platform/kernel/resource.h"
#include "platform/user/resources.h"

namespace {

// The grey for disabled text, used by the flat style and by unselected items of the classic style.
constexpr COLORREF kDisabledText = 0x808080;

std::u16string Widen(const char* text) {
  if (text == nullptr) return {};
  // With a length of -1 the count includes the terminator: "Open" gives 5, and the resize below
  // cuts the string back to 4. Null text and a failed conversion both give an empty string.
  int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// Returns a new array that the caller must release with delete[]. Null becomes an empty string, so
// a record's text can be read without a null test.
WCHAR* CopyText(const WCHAR* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  auto* out = new WCHAR[n + 1];
  if (n) std::memcpy(out, text, n * sizeof(WCHAR));
  out[n] = 0;
  return out;
}

// Counts in WCHAR units and takes null as length 0.
size_t TextLength(const WCHAR* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// The system menu font; a null handle when it cannot be made.
HFONT MenuFont(int weight) {
  // Zeroed first, so that a failed query leaves a blank font description rather than random
  // values. The caller deletes the font; a weight of 0 keeps the system's own weight.
  NONCLIENTMETRICSA ncm = {};
  ncm.cbSize = sizeof ncm;
  ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  if (weight) ncm.lfMenuFont.lfWeight = weight;
  return ::CreateFontIndirectA(&ncm.lfMenuFont);
}

// True for families 1 and 3, the ones WindowsFamily gives for major version 4 or later.
BOOL NewShell() {
  int family = WindowsFamily();
  return family == 1 || family == 3;
}

// The colour a menu's face has: the button face on new shells.
COLORREF MenuFace() { return ::GetSysColor(NewShell() ? COLOR_3DFACE : COLOR_MENU); }

COLORREF Blend(COLORREF c, double f) {
  // Moves a channel towards 255 by the fraction f and truncates: with f = 0.7, 0 becomes 178 and
  // 100 becomes 208, while 255 stays 255.
  auto ch = [f](int v) { return static_cast<int>(v + (255 - v) * f); };
  return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

void Frame(CDC* dc, const RECT& r, COLORREF colour) {
  CBrush brush(colour);
  dc->FrameRect(&r, &brush);
}

// Assembled byte by byte in little-endian order, so the pointer needs no alignment; the caller
// must have checked that the bytes exist.
uint16_t Word16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Word32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The bytes of the program's resource (type, id), or null.
const uint8_t* ResourceBytes(LPCSTR type, int id, size_t* size) {
  // The returned pointer belongs to the loaded module and is not freed. The size is 0 when the
  // resource is not found.
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(id), type);
  HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
  *size = found ? ::SizeofResource(module, found) : 0;
  return loaded ? static_cast<const uint8_t*>(::LockResource(loaded)) : nullptr;
}

}  // namespace

// Turns a command into its position in the toolbar's picture strip, or -1 when the toolbar is
// missing, malformed or lacks the command.
int ToolbarImageIndex(int toolbarId, UINT command) {
  size_t size = 0;
  const uint8_t* p = ResourceBytes(RT_TOOLBAR, toolbarId, &size);
  if (p == nullptr || size < 8 || Word16(p) != 1) return -1;
  // The item count claimed by the resource is capped by what fits after the 8-byte head: 20 bytes
  // hold at most 6 items, whatever the head says.
  const size_t count = std::min<size_t>(Word16(p + 6), (size - 8) / 2);
  int image = 0;
  for (size_t i = 0; i < count; ++i) {
    const UINT item = Word16(p + 8 + 2 * i);
    if (item == command) return image;
    // With the items 100, 0, 101 the command 101 is the third item but gets picture 1.
    if (item != 0) ++image;  // a separator has no picture
  }
  return -1;
}

// Loads a 16-colour button bitmap in the desktop's colours. The caller owns the returned handle,
// which is null when the resource is missing or its sizes do not add up.
HBITMAP LoadButtonBitmap(int bitmapId) {
  size_t size = 0;
  const uint8_t* p = ResourceBytes(RT_BITMAP, bitmapId, &size);
  if (p == nullptr || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  const uint32_t headerSize = Word32(p);
  // Only uncompressed 4-bit bitmaps with the plain header are recoloured here; other formats are
  // loaded by the system with their colours as they are.
  if (headerSize != sizeof(BITMAPINFOHEADER) || Word16(p + 14) != 4 || Word32(p + 16) != BI_RGB)
    return ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(bitmapId));
  // A colour count of 0 in the header means the full 16 entries for a 4-bit bitmap.
  const size_t colours = std::min<uint32_t>(Word32(p + 32) ? Word32(p + 32) : 16, 16);
  const size_t bitsAt = headerSize + 4 * colours;
  const auto width = static_cast<int32_t>(Word32(p + 4)), height = static_cast<int32_t>(Word32(p + 8));
  // A negative height marks a bitmap stored top-down and is accepted. The limits also make it
  // possible to negate the height below without overflow.
  if (width <= 0 || height == 0 || height < -32767 || height > 32767) return nullptr;
  // Rows are padded to whole 32-bit units: 17 pixels need 68 bits, which round up to 3 units or 12
  // bytes.
  const size_t stride = ((static_cast<size_t>(width) * 4 + 31) / 32) * 4;
  // Dividing the remaining bytes by the row size, instead of multiplying rows by row size, keeps a
  // huge height or width from wrapping the test.
  if (size < bitsAt || (size - bitsAt) / stride < static_cast<size_t>(height < 0 ? -height : height)) return nullptr;
  // The standard button colours become the desktop's: black the button text,
  // dark grey the shadow, light grey the face, white the highlight.
  static const struct {
    uint32_t rgb;
    int sysColour;
  } kMap[] = {{0x000000, COLOR_BTNTEXT}, {0x808080, COLOR_BTNSHADOW}, {0xC0C0C0, COLOR_BTNFACE},
              {0xFFFFFF, COLOR_BTNHIGHLIGHT}};
  // The header and colour table are copied because resource memory is not to be written; the
  // pixels are still read from the resource.
  std::vector<uint8_t> info(p, p + bitsAt);
  for (size_t i = 0; i < colours; ++i) {
    uint8_t* q = info.data() + headerSize + 4 * i;
    // Table entries are stored blue, green, red, so they are turned round to compare with kMap and
    // written back in the same stored order.
    const uint32_t rgb = static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[0];
    for (const auto& m : kMap) {
      if (m.rgb != rgb) continue;
      const COLORREF c = ::GetSysColor(m.sysColour);
      q[0] = GetBValue(c);
      q[1] = GetGValue(c);
      q[2] = GetRValue(c);
      // Stops at the first match, so an entry just replaced is not compared again with its new
      // colour.
      break;
    }
  }
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(info.data());
  return ::CreateDIBitmap(nullptr, header, CBM_INIT, p + bitsAt, reinterpret_cast<const BITMAPINFO*>(info.data()),
                          DIB_RGB_COLORS);
}

int WindowsFamily() {
  DWORD v = ::GetVersion();
  BOOL major4 = (v & 0xFF) >= 4;
  // GetVersion sets the top bit outside the NT line. That gives 1 or 0 there and 3 or 2 on NT, the
  // higher number of each pair being major version 4 or later.
  if (v & 0x80000000u) return major4 ? 1 : 0;
  return major4 ? 3 : 2;
}

// ---------------------------------------------------------------------------
// COffscreenDC

COffscreenDC::COffscreenDC(CDC* dc, const RECT* rect) : m_pDC(dc), m_rect(*rect), m_bMemDC(!dc->IsPrinting()) {
  // On screen, drawing goes to a memory bitmap the size of the rectangle; when printing, this
  // object merely borrows the printer's handles.
  if (m_bMemDC) {
    CreateCompatibleDC(dc);
    m_bitmap.CreateCompatibleBitmap(dc, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
    m_oldBitmap = SelectObject(&m_bitmap);
    // Shifts the origin so that callers draw with the same coordinates as on the real context: the
    // rectangle's top left corner lands on the bitmap's pixel 0,0.
    SetWindowOrg(m_rect.left, m_rect.top);
  } else {
    m_hDC = dc->m_hDC;
    m_hAttribDC = dc->m_hAttribDC;
  }
}

COffscreenDC::~COffscreenDC() {
  if (m_bMemDC) {
    // The finished picture reaches the target only here, so nothing shows until this object is
    // destroyed, and the target context must live longer than this one.
    m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, this, m_rect.left,
                  m_rect.top, SRCCOPY);
    // The bitmap has to be out of the context before either of them is destroyed.
    SelectObject(m_oldBitmap);
  } else {
    m_hDC = m_hAttribDC = nullptr;  // the printer's context is not ours
  }
}

// ---------------------------------------------------------------------------
// Building

CIconMenu::~CIconMenu() { DestroyMenu(); }

// Frees all that a record owns. The caller must first take it out of m_items, or clear the list
// afterwards, and must not let the system menu use it again.
void CIconMenu::FreeRecord(IconMenuItem* item) {
  if (item == nullptr) return;
  delete[] item->text;
  delete item->pImageList;
  delete item;
}

void CIconMenu::FreeContents() {
  for (CIconMenu* sub : m_subMenus) {
    // The system menu below this one goes with it; the object only lets go.
    sub->FreeContents();
    // Letting go of the handle before the delete matters: the submenu's destructor calls
    // DestroyMenu, which would otherwise destroy a system menu still hanging in its parent.
    sub->Detach();
    delete sub;
  }
  m_subMenus.clear();
  for (IconMenuItem* item : m_items) FreeRecord(item);
  m_items.clear();
  m_popups.clear();
}

BOOL CIconMenu::DestroyMenu() {
  // Also usable on an empty menu: the lists are cleared and FALSE says there was no system menu to
  // destroy.
  FreeContents();
  return m_hMenu ? CMenu::DestroyMenu() : FALSE;
}

// Popups are found by their menu handle, which AddItem stores as the record's id. Separators share
// the id 0, so this cannot tell them apart.
IconMenuItem* CIconMenu::FindRecord(UINT_PTR id) {
  for (IconMenuItem* item : m_items)
    if (item->nID == id) return item;
  return nullptr;
}

// Searches depth first and returns the menu object that directly holds the command, with the index
// inside that menu. Position is written only on success.
CIconMenu* CIconMenu::FindCommand(UINT id, int* position) {
  int n = ::GetMenuItemCount(m_hMenu);
  for (int i = 0; i < n; ++i) {
    HMENU sub = ::GetSubMenu(m_hMenu, i);
    if (sub == nullptr) {
      if (::GetMenuItemID(m_hMenu, i) == id) {
        *position = i;
        return this;
      }
      continue;
    }
    // Only popups with a CIconMenu object of their own can be searched; a bare system popup is
    // passed over.
    if (auto* menu = dynamic_cast<CIconMenu*>(CMenu::FromHandlePermanent(sub)))
      if (CIconMenu* found = menu->FindCommand(id, position)) return found;
  }
  return nullptr;
}

// Walks like FindCommand but gathers every place, because one command may stand in several menus.
void CIconMenu::CollectCommand(UINT id, std::vector<std::pair<CIconMenu*, int>>& out) {
  int n = ::GetMenuItemCount(m_hMenu);
  for (int i = 0; i < n; ++i) {
    HMENU sub = ::GetSubMenu(m_hMenu, i);
    if (sub == nullptr) {
      if (::GetMenuItemID(m_hMenu, i) == id) out.emplace_back(this, i);
    } else if (auto* menu = dynamic_cast<CIconMenu*>(CMenu::FromHandlePermanent(sub))) {
      menu->CollectCommand(id, out);
    }
  }
}

BOOL CIconMenu::AddItem(BOOL insert, UINT position, UINT flags, UINT_PTR id, const WCHAR* text, int iconId) {
  // An id of 0 makes a separator whatever the flags say; only the by-position bit survives from
  // them.
  if (id == 0)
    flags = MF_SEPARATOR | MF_OWNERDRAW | (flags & MF_BYPOSITION);
  else
    flags |= MF_OWNERDRAW;
  CIconMenu* target = this;
  // Without MF_BYPOSITION the position is a command id. It is resolved to an index, and the target
  // may become a submenu, so the code below uses target and not this menu.
  if (insert && !(flags & MF_BYPOSITION)) {
    int at = -1;
    target = FindCommand(position, &at);
    if (target == nullptr) return FALSE;
    position = static_cast<UINT>(at);
    flags |= MF_BYPOSITION;
  }
  // A position of -1 or one past the end turns the insert into an append. With 3 items, position 7
  // becomes 3, which keeps the record list in step as well.
  if (!insert || position == static_cast<UINT>(-1) ||
      static_cast<int>(position) >= ::GetMenuItemCount(target->m_hMenu)) {
    insert = FALSE;
    position = static_cast<UINT>(::GetMenuItemCount(target->m_hMenu));
  }
  auto* item = new IconMenuItem;
  item->text = CopyText(text);
  item->nIconId = iconId;
  if (iconId >= 0) {
    // The toolbar of the same id gives the command's picture in its strip;
    // without one the strip's first picture is taken.
    item->nImageIndex = std::max(0, ToolbarImageIndex(iconId, static_cast<UINT>(id)));
    // Each record gets its own image list holding the whole button strip, and nImageIndex selects
    // the command's picture in it. If any step fails, the item stays usable without a picture.
    item->pImageList = new CImageList;
    CBitmap bitmap;
    if (!item->pImageList->Create(m_nIconX, m_nIconY, ILC_COLORDDB | ILC_MASK, 1, 1) ||
        !bitmap.Attach(LoadButtonBitmap(iconId)) || item->pImageList->Add(&bitmap, ::GetSysColor(COLOR_3DFACE)) < 0) {
      delete item->pImageList;
      item->pImageList = nullptr;
      item->nImageIndex = item->nIconId = -1;
    }
  }
  item->nFlags = flags;
  item->nID = id;
  // The record's address takes the place of the text as owner-draw data. From here the system
  // hands it back on measuring and drawing, so it must stay alive as long as the item does.
  BOOL ok = insert
                ? ::InsertMenuW(target->m_hMenu, position, flags | MF_BYPOSITION, id, reinterpret_cast<LPCWSTR>(item))
                : ::AppendMenuW(target->m_hMenu, flags & ~MF_BYPOSITION, id, reinterpret_cast<LPCWSTR>(item));
  if (!ok) {
    // The system did not take the item and the record is in no list yet, so it has to be freed
    // here.
    FreeRecord(item);
    return FALSE;
  }
  // The record goes to the item's own position, capped to the list's end in case the system menu
  // has more items than there are records.
  size_t at = std::min<size_t>(position, target->m_items.size());
  target->m_items.insert(target->m_items.begin() + static_cast<std::ptrdiff_t>(at), item);
  if (flags & MF_POPUP) {
    auto& popups = target->m_popups;
    popups.insert(popups.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(position, popups.size())),
                  reinterpret_cast<HMENU>(id));
  }
  return TRUE;
}

BOOL CIconMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text, int iconId) {
  std::u16string wide = Widen(text);
  // The by-position bit is dropped, since an append has no position to interpret.
  return AddItem(FALSE, static_cast<UINT>(-1), flags & ~MF_BYPOSITION, id, wide.c_str(), iconId);
}

BOOL CIconMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, const char* text, int iconId) {
  std::u16string wide = Widen(text);
  return AddItem(TRUE, position, flags, id, wide.c_str(), iconId);
}

// Packs the number into the name form, so both overloads share the resource lookup.
BOOL CIconMenu::LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCEA(id)); }

BOOL CIconMenu::LoadMenu(LPCSTR name) {
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC found = ::FindResourceA(module, name, RT_MENU);
  HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  if (bytes == nullptr) return FALSE;
  return LoadMenuIndirect(bytes, ::SizeofResource(module, found));
}

BOOL CIconMenu::LoadMenuIndirect(const void* bytes, size_t size) {
  // The old contents go before the new template is read, so after a failed load the menu is empty
  // rather than unchanged.
  DestroyMenu();
  if (bytes == nullptr || !Attach(::CreateMenu())) return FALSE;
  if (!LoadFromTemplate(static_cast<const BYTE*>(bytes), size)) {
    // Cleans up whatever part was built before the template turned out to be broken.
    DestroyMenu();
    return FALSE;
  }
  return TRUE;
}

// Reads the standard menu template without recursion: levels holds the chain of open menus, and
// each item goes to the innermost one. It returns FALSE when the data ends too early, leaving the
// clean-up to LoadMenuIndirect.
BOOL CIconMenu::LoadFromTemplate(const BYTE* bytes, size_t size) {
  auto word = [&](size_t& at, WORD& out) {
    // Each read goes through this test, so a cut-off template ends the load instead of running
    // past the buffer.
    if (at + 2 > size) return false;
    out = static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
    at += 2;
    return true;
  };
  size_t at = 0;
  WORD version = 0, offset = 0;
  if (!word(at, version) || !word(at, offset)) return FALSE;
  // The second word is the number of extra header bytes to skip before the first item.
  at += offset;
  struct Level {
    CIconMenu* menu;
    // Keeps a popup's own end mark until the popup is closed, because the popup's items come
    // between that mark and the end of the parent.
    bool endsParent;
  };
  std::vector<Level> levels = {{this, false}};
  while (!levels.empty()) {
    WORD flags = 0, id = 0;
    if (!word(at, flags)) return FALSE;
    // Popup entries carry no id word; reading one would swallow the first character of the label.
    if (!(flags & MF_POPUP) && !word(at, id)) return FALSE;
    std::u16string label;
    for (WORD c = 1;;) {
      if (!word(at, c)) return FALSE;
      if (c == 0) break;
      label.push_back(static_cast<char16_t>(c));
    }
    bool end = (flags & MF_END) != 0;
    UINT itemFlags = flags & ~MF_END;
    CIconMenu* current = levels.back().menu;
    if (itemFlags & MF_POPUP) {
      auto* sub = new CIconMenu;
      if (!sub->Attach(::CreatePopupMenu())) {
        delete sub;
        return FALSE;
      }
      // Owned by the parent before the item is added, so that the object is freed with the parent
      // if AddItem fails.
      current->m_subMenus.push_back(sub);
      if (!current->AddItem(FALSE, 0, itemFlags, reinterpret_cast<UINT_PTR>(sub->m_hMenu), label.c_str(), -1))
        return FALSE;
      levels.push_back({sub, end});
      continue;
    }
    if (!current->AddItem(FALSE, 0, itemFlags, id, label.c_str(), -1)) return FALSE;
    // One end mark can close several levels. If File is the last popup on the bar and Exit the
    // last item in File, Exit closes File and File's stored mark then closes the bar, which
    // empties the list and ends the loop.
    while (end && !levels.empty()) {
      Level closed = levels.back();
      levels.pop_back();
      // Padding waits until the menu is complete, since the widest label is not known earlier.
      closed.menu->PadAccelerators();
      end = closed.endsParent;
    }
  }
  // Only popups are owner-drawn: the bar's own items become plain again.
  int n = ::GetMenuItemCount(m_hMenu);
  for (int i = 0; i < n; ++i) {
    // Record i belongs to system item i here, because the load appended both in the same order.
    IconMenuItem* item = m_items[static_cast<size_t>(i)];
    UINT popup = item->nFlags & MF_POPUP;
    ::ModifyMenuW(m_hMenu, static_cast<UINT>(i), MF_BYPOSITION | MF_STRING | popup, item->nID, item->text);
  }
  return TRUE;
}

// Lengthens the labels in front of the tab with blanks until they are about equally wide. The
// measuring is passed in, so the rule does not depend on a device context.
void PadAcceleratorLabels(std::vector<std::u16string>& texts,
                          const std::function<int(const std::u16string&)>& measure) {
  int widest = 0;
  // Labels without a tab count for the width too, and one blank is added as a gap. If each
  // character is 1 wide, "Open" and "Save as" give 8, so "Open" gets four blanks and "Save as"
  // one.
  for (const std::u16string& text : texts) widest = std::max(widest, measure(text.substr(0, text.find(u'\t')) + u" "));
  // A blank that takes no room cannot pad; none is counted past the widest label's width.
  if (measure(u" ") <= 0) return;
  for (std::u16string& text : texts) {
    const size_t tab = text.find(u'\t');
    if (tab == std::u16string::npos) continue;
    std::u16string label = text.substr(0, tab);
    // Stops when the label is wide enough; the count is a second limit in case the measured width
    // does not grow as blanks are added.
    for (int added = 0; added < widest && measure(label) < widest; ++added) label += u' ';
    text = label + text.substr(tab);
  }
}

void CIconMenu::PadAccelerators() {
  HWND main = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
  HDC dc = ::GetDC(main);
  HFONT font = MenuFont(0);
  HGDIOBJ old = ::SelectObject(dc, font);
  std::vector<std::u16string> texts;
  // The texts are copied with one entry per record, so index i below refers to the same item in
  // both lists.
  for (IconMenuItem* item : m_items) texts.emplace_back(item->text, TextLength(item->text));
  PadAcceleratorLabels(texts, [dc](const std::u16string& s) {
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
    return static_cast<int>(size.cx);
  });
  for (size_t i = 0; i < m_items.size(); ++i) {
    IconMenuItem* item = m_items[i];
    // Unchanged labels keep their buffer; only a padded one is replaced, and its old text is freed
    // first.
    if (texts[i] == std::u16string(item->text, TextLength(item->text))) continue;
    delete[] item->text;
    item->text = CopyText(texts[i].c_str());
  }
  ::SelectObject(dc, old);
  ::DeleteObject(font);
  ::ReleaseDC(main, dc);
}

// ---------------------------------------------------------------------------
// Changing items

BOOL CIconMenu::ModifyItemIcon(const char* text, UINT id, CImageList* list, int index) {
  std::vector<std::pair<CIconMenu*, int>> places;
  // All places are collected before the first change, so the search does not run over a menu being
  // altered.
  CollectCommand(id, places);
  std::u16string wide = Widen(text);
  BOOL ok = TRUE;
  for (auto [menu, pos] : places) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    ::GetMenuItemInfoW(menu->m_hMenu, static_cast<UINT>(pos), TRUE, &info);
    auto* item = reinterpret_cast<IconMenuItem*>(info.dwItemData);
    // The item data is used only if it is one of this menu's records. A plain item may carry
    // something else there, and it gets a new record instead.
    if (std::find(menu->m_items.begin(), menu->m_items.end(), item) == menu->m_items.end()) {
      item = new IconMenuItem;
      item->text = CopyText(u"");
      menu->m_items.push_back(item);
    }
    if (text) {
      delete[] item->text;
      item->text = CopyText(wide.c_str());
    }
    delete item->pImageList;
    item->pImageList = nullptr;
    item->nImageIndex = item->nIconId = -1;
    if (list != nullptr && index >= 0 && index < list->GetImageCount()) {
      int cx = 0, cy = 0;
      ::ImageList_GetIconSize(list->GetSafeHandle(), &cx, &cy);
      // Every place receives its own one-picture list, because each record deletes its list by
      // itself and a shared one would be freed twice.
      auto* copy = new CImageList;
      HICON icon = list->ExtractIcon(index);
      if (copy->Create(cx, cy, ILC_COLORDDB | ILC_MASK, 1, 1) && icon != nullptr && copy->Add(icon) >= 0) {
        item->pImageList = copy;
        item->nImageIndex = item->nIconId = 0;
      } else {
        delete copy;
      }
      // The image list keeps its own copy of the icon, so the extracted one is released whether or
      // not the add worked.
      if (icon) ::DestroyIcon(icon);
    }
    item->nID = id;
    item->nFlags = MF_OWNERDRAW;
    ok = ::ModifyMenuW(menu->m_hMenu, static_cast<UINT>(pos), MF_BYPOSITION | MF_OWNERDRAW, id,
                       reinterpret_cast<LPCWSTR>(item)) &&
         ok;
  }
  return ok && !places.empty();
}

// Takes a popup out with all it holds. The order matters: its items go first, then its record,
// then the link in the system menu, and last the popup itself.
void CIconMenu::RemovePopupAt(UINT position, HMENU popup) {
  m_popups.erase(std::remove(m_popups.begin(), m_popups.end(), popup), m_popups.end());
  auto* sub = dynamic_cast<CIconMenu*>(CMenu::FromHandlePermanent(popup));
  if (sub)
    for (int i = ::GetMenuItemCount(popup) - 1; i >= 0; --i) sub->RemoveMenu(static_cast<UINT>(i), MF_BYPOSITION);
  IconMenuItem* item = FindRecord(reinterpret_cast<UINT_PTR>(popup));
  m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
  FreeRecord(item);
  ::RemoveMenu(m_hMenu, position, MF_BYPOSITION);
  auto owned = std::find(m_subMenus.begin(), m_subMenus.end(), sub);
  // A loaded submenu belongs to this menu and its destructor destroys the popup, which RemoveMenu
  // has only unhooked. A bare popup is destroyed directly, and one wrapped by somebody else's
  // object is left to its owner.
  if (owned != m_subMenus.end()) {
    m_subMenus.erase(owned);
    delete sub;
  } else if (sub == nullptr) {
    ::DestroyMenu(popup);
  }
}

BOOL CIconMenu::RemoveMenu(UINT position, UINT flags) {
  if (!(flags & MF_BYPOSITION)) {
    int at = -1;
    // The command may sit in a submenu; the holder then repeats the call by position, so that the
    // record is freed by the menu that owns it.
    CIconMenu* holder = FindCommand(position, &at);
    if (holder == nullptr) return ::RemoveMenu(m_hMenu, position, flags);
    return holder->RemoveMenu(static_cast<UINT>(at), MF_BYPOSITION);
  }
  UINT state = ::GetMenuState(m_hMenu, position, MF_BYPOSITION);
  // No item at that position; nothing has been changed yet.
  if (state == static_cast<UINT>(-1)) return FALSE;
  if (HMENU popup = ::GetSubMenu(m_hMenu, static_cast<int>(position))) {
    RemovePopupAt(position, popup);
    return TRUE;
  }
  MENUITEMINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA | MIIM_ID;
  ::GetMenuItemInfoW(m_hMenu, position, TRUE, &info);
  auto* item = reinterpret_cast<IconMenuItem*>(info.dwItemData);
  if (std::find(m_items.begin(), m_items.end(), item) == m_items.end())
    item = (state & MF_SEPARATOR) ? nullptr : FindRecord(info.wID);
  if (item) {
    m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
    FreeRecord(item);
  }
  return ::RemoveMenu(m_hMenu, position, MF_BYPOSITION);
}

void CIconMenu::SetBoldItem(UINT id) {
  // An id of 0 means no bold item. The value is passed on to the loaded submenus because each menu
  // draws its items with its own copy.
  m_nBoldID = id;
  for (CIconMenu* sub : m_subMenus) sub->SetBoldItem(id);
}

BOOL CIconMenu::SetItemText(UINT idOrPosition, const char* text, UINT flags) {
  CIconMenu* holder = this;
  int position = static_cast<int>(idOrPosition);
  if (!(flags & MF_BYPOSITION)) {
    holder = FindCommand(idOrPosition, &position);
    if (holder == nullptr) return FALSE;
  } else if (position < 0 || position >= ::GetMenuItemCount(m_hMenu)) {
    return FALSE;
  }
  // From here position is an index in holder, whichever way the item was named, and the record is
  // fetched from the system item at that place.
  MENUITEMINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA;
  ::GetMenuItemInfoW(holder->m_hMenu, static_cast<UINT>(position), TRUE, &info);
  auto* item = reinterpret_cast<IconMenuItem*>(info.dwItemData);
  // An item without a record of this menu has no owner-drawn text to change, so the call reports
  // failure.
  if (std::find(holder->m_items.begin(), holder->m_items.end(), item) == holder->m_items.end()) return FALSE;
  std::u16string wide = Widen(text);
  delete[] item->text;
  item->text = CopyText(wide.c_str());
  return TRUE;
}

// ---------------------------------------------------------------------------
// Measuring and drawing

void CIconMenu::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  auto* item = reinterpret_cast<IconMenuItem*>(mis->itemData);
  if (item == nullptr) return;
  int menuHeight = ::GetSystemMetrics(SM_CYMENU);
  if (item->nFlags & MF_SEPARATOR) {
    mis->itemWidth = 0;
    // Separators take half the height of a normal menu line and claim no width.
    mis->itemHeight = static_cast<UINT>(menuHeight / 2);
    return;
  }
  HWND main = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : nullptr;
  HDC dc = ::GetDC(main);
  HFONT font = MenuFont(0);
  HGDIOBJ old = NewShell() ? ::SelectObject(dc, font) : nullptr;
  SIZE size = {};
  ::GetTextExtentPoint32W(dc, item->text, static_cast<int>(TextLength(item->text)), &size);
  if (old) ::SelectObject(dc, old);
  ::DeleteObject(font);
  ::ReleaseDC(main, dc);
  // Leaves room beside the text for the picture column and for the inset of the shortcut text:
  // with 16-pixel icons that is 33 pixels more than the text.
  mis->itemWidth = static_cast<UINT>(size.cx + 2 * m_nIconX + 1);
  // At least the icon plus 4 pixels for its frame, so a 16-pixel icon needs 20 even where the
  // system's menu line is lower.
  mis->itemHeight = static_cast<UINT>(std::max(menuHeight, m_nIconY + 4));
}

BOOL CIconMenu::IsFlatStyle(HDC dc) {
  // Palette displays get the classic style, as the flat one relies on blended colours.
  if (::GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) return FALSE;
  // On old shells MenuFace returns the menu colour itself, so the comparison fails and the classic
  // style is used there.
  return MenuFace() != ::GetSysColor(COLOR_MENU);
}

void CIconMenu::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (dis == nullptr || dis->itemData == 0) return;
  if (IsFlatStyle(dis->hDC))
    DrawFlat(dis);
  else
    DrawClassic(dis);
}

// Draws a 6-pixel dot for a radio item, otherwise a tick. markDx moves the mark sideways within
// the box, as the two styles place it differently.
void CIconMenu::DrawCheck(CDC* dc, const RECT& box, BOOL radio, int markDx) {
  COLORREF ink = ::GetSysColor(COLOR_MENUTEXT);
  if (radio) {
    CBrush brush(ink);
    CPen pen(PS_SOLID, 1, ink);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen* oldPen = dc->SelectObject(&pen);
    int x = box.left + markDx, y = box.top + 4;
    dc->Ellipse(x, y, x + 6, y + 6);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    return;
  }
  static constexpr int kStrokeTop[7] = {2, 3, 4, 3, 2, 1, 0};
  int x = box.left + markDx, y = box.top + 4;
  // The tick is seven columns, each one pixel wide and three high. The table's offsets run 2, 3, 4
  // downwards and then back up to 0, forming the short and the long stroke.
  for (int i = 0; i < 7; ++i) dc->FillSolidRect(x + i, y + kStrokeTop[i], 1, 3, ink);
}

void CIconMenu::DrawDisabledPicture(CDC* dc, IconMenuItem* item, int x, int y, COLORREF background) {
  int w = m_nIconX, h = m_nIconY;
  CDC mem;
  mem.CreateCompatibleDC(dc);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(dc, w, h);
  CBitmap* old = mem.SelectObject(&bitmap);
  RECT cell = {0, 0, w, h};
  // The picture is drawn over a known colour, so that its transparent parts can be recognised when
  // the pixels are read back.
  mem.FillSolidRect(&cell, ::GetSysColor(COLOR_MENU));
  item->pImageList->Draw(&mem, item->nImageIndex, CPoint(0, 0), ILD_TRANSPARENT);
  COLORREF face = ::GetSysColor(COLOR_3DFACE), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  COLORREF menu = ::GetSysColor(COLOR_MENU);
  std::vector<bool> ink(static_cast<size_t>(w * h));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      COLORREF c = mem.GetPixel(i, j) & 0xFFFFFF;
      // Whatever is not a background or highlight colour counts as ink, and only ink appears in
      // the embossed picture.
      ink[static_cast<size_t>(j * w + i)] = c != face && c != light && c != menu;
    }
  mem.SelectObject(old);
  dc->FillSolidRect(x, y, w, h, background);
  // The light copy goes first, shifted one pixel right and down, and the shadow copy then covers
  // it at the true place; the reverse order would spoil the dark shape.
  for (auto [dx, colour] : {std::pair{1, light}, std::pair{0, ::GetSysColor(COLOR_BTNSHADOW)}})
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (ink[static_cast<size_t>(j * w + i)]) dc->SetPixel(x + i + dx, y + j + dx, colour);
}

void CIconMenu::DrawCommon(CDC* dc, LPDRAWITEMSTRUCT dis, IconMenuItem* item, BOOL flat, COLORREF textColour,
                           BOOL selected) {
  const RECT& rc = dis->rcItem;
  HFONT font = MenuFont(item->nID == m_nBoldID && m_nBoldID != 0 ? 700 : 0);
  HGDIOBJ oldFont = ::SelectObject(dc->GetSafeHdc(), font);
  // Centres the icon with its 4-pixel margin: in a 24-pixel line a 16-pixel icon gets 2. Lines
  // that are too low give 0 instead of a negative offset.
  int dy = std::max(0, (static_cast<int>(rc.bottom - rc.top) - m_nIconY - 4) / 2);
  BOOL disabled = (dis->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  if (item->pImageList != nullptr && item->nImageIndex >= 0) {
    int x = rc.left + (flat ? 3 : 2), y = rc.top + dy + 2;
    if (disabled)
      DrawDisabledPicture(dc, item, rc.left + 2, y, selected && !flat ? ::GetSysColor(COLOR_HIGHLIGHT) : MenuFace());
    else
      item->pImageList->Draw(dc, item->nImageIndex, CPoint(x, y), ILD_TRANSPARENT);
  }
  std::u16string text(item->text, TextLength(item->text));
  size_t tab = text.find(u'\t');
  size_t lastTab = text.rfind(u'\t');
  // The label starts 9 pixels after the icon's width, clear of the picture cell in both styles.
  RECT tr = {rc.left + m_nIconX + 9, rc.top - 1, rc.right, rc.bottom - 1};
  dc->SetBkMode(TRANSPARENT);
  auto draw = [&](COLORREF colour, int shift) {
    dc->SetTextColor(colour);
    RECT r = tr;
    ::OffsetRect(&r, shift, shift);
    // The label ends at the first tab and the shortcut starts after the last one; without a tab
    // the whole text is the label and no shortcut is drawn.
    std::u16string label = text.substr(0, tab);
    ::DrawTextW(dc->GetSafeHdc(), label.c_str(), static_cast<int>(label.size()), &r,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (lastTab != std::u16string::npos) {
      std::u16string accel = text.substr(lastTab + 1);
      r.right -= m_nIconX;
      ::DrawTextW(dc->GetSafeHdc(), accel.c_str(), static_cast<int>(accel.size()), &r,
                  DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
  };
  // A light copy one pixel lower and to the right, drawn before the text itself, makes disabled
  // text look engraved. It is left out on a selected line.
  if (disabled && !flat && !selected) draw(::GetSysColor(COLOR_BTNHIGHLIGHT), 1);
  draw(textColour, 0);
  ::SelectObject(dc->GetSafeHdc(), oldFont);
  ::DeleteObject(font);
}

void CIconMenu::DrawClassic(LPDRAWITEMSTRUCT dis) {
  auto* item = reinterpret_cast<IconMenuItem*>(dis->itemData);
  CDC* dc = CDC::FromHandle(dis->hDC);
  RECT rc = dis->rcItem;
  COLORREF back = MenuFace();
  if (item->nFlags & MF_SEPARATOR) {
    dc->FillSolidRect(&rc, back);
    RECT line = rc;
    line.top += (rc.bottom - rc.top) / 2;
    dc->DrawEdge(&line, EDGE_ETCHED, BF_TOP);
    return;
  }
  BOOL selected = (dis->itemState & ODS_SELECTED) != 0;
  BOOL checked = (dis->itemState & ODS_CHECKED) != 0;
  BOOL disabled = (dis->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  BOOL picture = item->pImageList != nullptr && item->nImageIndex >= 0;
  int dy = std::max(0, (static_cast<int>(rc.bottom - rc.top) - m_nIconY - 4) / 2);
  RECT cell = {rc.left, rc.top + dy, rc.left + m_nIconX + 4, rc.top + dy + m_nIconY + 4};
  COLORREF textColour;
  if (selected) {
    RECT fill = rc;
    // The highlight starts after the picture cell, so that the cell can show its own raised or
    // sunken edge.
    if (picture || checked) fill.left = rc.left + m_nIconX + 5;
    dc->FillSolidRect(&fill, ::GetSysColor(COLOR_HIGHLIGHT));
    textColour = disabled ? back : ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else {
    dc->FillSolidRect(&rc, back);
    Frame(dc, rc, back);
    textColour = disabled ? kDisabledText : ::GetSysColor(COLOR_MENUTEXT);
  }
  BOOL newShell = NewShell();
  if (newShell && checked) {
    if (!selected) dc->FillSolidRect(&cell, ::GetSysColor(COLOR_3DLIGHT));
    // Shadow at the top left and highlight at the bottom right make the cell look pressed in; the
    // next branch swaps the two colours, so a selected picture looks raised.
    dc->Draw3dRect(&cell, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
  } else if (newShell && selected && !disabled && picture) {
    dc->Draw3dRect(&cell, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
  } else if (!selected || picture) {
    dc->FillSolidRect(&cell, back);
    Frame(dc, cell, back);
  }
  if (checked && !picture) {
    RECT box = {rc.left + 1, rc.top + dy + 2, rc.left + m_nIconX + 1, rc.top + dy + m_nIconY + 2};
    dc->FillSolidRect(&box, selected || !newShell ? ::GetSysColor(COLOR_MENU) : ::GetSysColor(COLOR_3DLIGHT));
    if (newShell) dc->DrawEdge(&box, BDR_SUNKENOUTER, BF_RECT);
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_CHECKMARKS;
    ::GetMenuItemInfoA(m_hMenu, dis->itemID, FALSE, &info);
    // A check mark bitmap set on the item is taken as the sign of a radio item, which gets a dot
    // instead of a tick.
    BOOL radio = info.hbmpChecked != nullptr;
    DrawCheck(dc, box, radio, radio ? 5 : 4);
  }
  DrawCommon(dc, dis, item, FALSE, textColour, selected);
}

void CIconMenu::DrawFlat(LPDRAWITEMSTRUCT dis) {
  auto* item = reinterpret_cast<IconMenuItem*>(dis->itemData);
  CDC* target = CDC::FromHandle(dis->hDC);
  const RECT rc = dis->rcItem;
  COLORREF column = MenuFace();
  COLORREF itemColour = ::GetSysColor(COLOR_MENU);
  COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  RECT col = {rc.left, rc.top, rc.left + m_nIconX + 5, rc.bottom};
  if (item->nFlags & MF_SEPARATOR) {
    target->FillSolidRect(&rc, itemColour);
    target->FillSolidRect(&col, column);
    Frame(target, col, column);
    RECT line = {col.right + 4, rc.top + (rc.bottom - rc.top) / 2, rc.right, rc.bottom};
    target->DrawEdge(&line, EDGE_ETCHED, BF_TOP);
    return;
  }
  BOOL disabled = (dis->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  // Unlike the classic style, a disabled item does not count as selected here, so it is drawn
  // without a highlight.
  BOOL selected = (dis->itemState & ODS_SELECTED) != 0 && !disabled;
  BOOL checked = (dis->itemState & ODS_CHECKED) != 0;
  BOOL picture = item->pImageList != nullptr && item->nImageIndex >= 0;
  int dy = std::max(0, (static_cast<int>(rc.bottom - rc.top) - m_nIconY - 4) / 2);
  // A disabled item is drawn off-screen and copied in one piece.
  COffscreenDC* off = disabled ? new COffscreenDC(target, &rc) : nullptr;
  CDC* dc = off ? off : target;
  if (selected) {
    dc->FillSolidRect(&rc, Blend(highlight, 0.7));
    Frame(dc, rc, highlight);
  } else {
    RECT rest = {col.right, rc.top, rc.right, rc.bottom};
    dc->FillSolidRect(&col, column);
    dc->FillSolidRect(&rest, itemColour);
    Frame(dc, rc, itemColour);
    // The frame just drawn in the item colour ran over the column's outer edge, so the column is
    // filled once more.
    dc->FillSolidRect(&col, column);
  }
  // A selected line is already tinted as a whole, so the lighter cell behind a checked picture is
  // drawn only when the line is not selected.
  if (checked && picture && !selected) {
    RECT cell = {rc.left + 1, rc.top, rc.left + m_nIconX + 4, rc.bottom - 1};
    dc->FillSolidRect(&cell, Blend(highlight, 0.85));
    Frame(dc, cell, highlight);
  }
  if (checked && !picture) {
    RECT box = {rc.left + 2, rc.top + dy + 2, rc.left + m_nIconX + 2, rc.top + dy + m_nIconY + 3};
    dc->FillSolidRect(&box, Blend(highlight, 0.85));
    Frame(dc, box, highlight);
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_CHECKMARKS;
    ::GetMenuItemInfoA(m_hMenu, dis->itemID, FALSE, &info);
    BOOL radio = info.hbmpChecked != nullptr;
    DrawCheck(dc, box, radio, 5);
  }
  DrawCommon(dc, dis, item, TRUE, disabled ? kDisabledText : ::GetSysColor(COLOR_MENUTEXT), selected);
  // Destroying the off-screen context copies the finished line to the menu, so this has to come
  // after the last drawing call; for other items the pointer is null and nothing happens.
  delete off;
}
