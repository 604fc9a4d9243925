/*
 * Serves bitmaps, strings and dialog templates from the program's built-in resources. Bitmaps are
 * found through the resource calls, checked and turned into new GDI bitmaps, while strings and
 * dialogs are searched for by id in the tables under platform::res. A failed lookup is reported
 * through the last error. Tests can add strings of their own, kept in a map that one mutex guards.
 */
#include "platform/user/resources.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/icon_internal.h"
#include "platform/kernel/gbk.h"
#include "platform/kernel/resource_table.h"
#include "platform/user/dialog.h"
#include "platform/user/testing.h"

namespace {

// Assembles little-endian bytes one at a time, so p needs no alignment; shifting as unsigned keeps
// a high top byte from overflowing a signed int.
int32_t Read32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
  HRSRC r = FindResourceA(instance, name, RT_BITMAP);
  if (!r) return nullptr;
  const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(instance, r)));
  const size_t size = SizeofResource(instance, r);
  // A packed DIB of our own making: check it all the same before trusting its sizes.
  if (!p || size < 40 || Read32(p) != 40) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const int32_t w = Read32(p + 4), h = Read32(p + 8);
  const uint16_t bpp = Read16(p + 14);
  // Palette bitmaps (toolbar strips are 16-colour) go through the DIB reader.
  if (bpp == 1 || bpp == 4 || bpp == 8) {
    HBITMAP bmp = platform::gdi::BitmapFromPackedDib(p, size);
    if (!bmp) SetLastError(ERROR_INVALID_DATA);
    return bmp;
  }
  // A negative height means rows stored top-down. Bounding both signs keeps the negation and the
  // size product below from overflowing.
  if (w <= 0 || w > 4096 || h == 0 || h > 4096 || h < -4096 || (bpp != 24 && bpp != 32) || Read32(p + 16) != 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, giving 103 / 32 = 3 words, or 12
  // bytes.
  const size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  const size_t bytes = stride * static_cast<size_t>(h < 0 ? -h : h);
  if (size < 40 + bytes) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  BITMAPINFO info{};
  // The height keeps its sign, so the section has the same row order as the resource and one plain
  // copy fills it.
  std::memcpy(&info.bmiHeader, p, sizeof(BITMAPINFOHEADER));
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) return nullptr;
  std::memcpy(bits, p + 40, bytes);
  return bmp;
}

namespace {

std::mutex g_testStringsLock;
std::map<UINT, std::string>& TestStrings() {
  static auto* strings = new std::map<UINT, std::string>;
  return *strings;
}

int CopyString(const char* text, LPSTR buffer, int size) {
  // Needs size of at least 1: one byte is kept for the terminator.
  const size_t n = platform::GbkPrefixLength(text, static_cast<size_t>(size - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace

void platform::testing::SetTestString(UINT id, const char* gbk) {
  std::lock_guard<std::mutex> lock(g_testStringsLock);
  if (gbk)
    TestStrings()[id] = gbk;
  else
    TestStrings().erase(id);
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  if (!platform::ModuleHoldsResources(instance)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  // Built-in strings win; a test string is seen only under an id the table lacks.
  for (const auto& s : platform::res::Strings())
    if (s.id == id) return CopyString(s.text, buffer, size);
  {
    // Held through the copy, since SetTestString could otherwise erase or replace the text
    // meanwhile.
    std::lock_guard<std::mutex> lock(g_testStringsLock);
    auto it = TestStrings().find(id);
    if (it != TestStrings().end()) return CopyString(it->second.c_str(), buffer, size);
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return 0;
}

namespace platform {

const DialogTemplate* FindDialogTemplate(HINSTANCE module, LPCSTR name) {
  if (!ModuleHoldsResources(module)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  ResourceKey k = ResourceKeyOf(name);
  // A key with number 0 matches no template and ends as not found.
  if (k.number)
    for (const DialogTemplate& t : res::Dialogs())
      if (t.id == k.number) return &t;
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

}  // namespace platform
