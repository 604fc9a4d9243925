/*
 * Derives a machine id, plays WAV resources, draws masked and tiled bitmaps, and turns silver
 * amounts and colour text into titles and COLORREFs. The functions share nothing in memory; what
 * lasts between runs is zemu.ini, which supplies the lobby path and a fallback machine id.
 */
#include "client/app/client_utils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/vek_util.h"
#include "platform/kernel/resource.h"
#include "platform/winmm/winmm.h"

namespace {

constexpr size_t kMachineIdChars = 31;
constexpr size_t kAdapterBytes = 128;

// a mod b for a positive b, never negative.
int Mod(int a, int b) {
  // The % operator keeps the sign of a: -3 % 8 is -3, corrected here to 5.
  int r = a % b;
  return r < 0 ? r + b : r;
}

// The player gets a pointer into the module's resource, not a copy, so with SND_ASYNC the module
// must stay loaded until the sound ends.
void PlayResource(WORD id, UINT flags) {
  HMODULE module = AfxGetResourceHandle();
  HRSRC res = ::FindResourceA(module, MAKEINTRESOURCEA(id), "sound");
  HGLOBAL data = res ? ::LoadResource(module, res) : nullptr;
  const void* bytes = data ? ::LockResource(data) : nullptr;
  // A missing sound plays nothing, which also stops the one playing.
  ::sndPlaySoundA(static_cast<LPCSTR>(bytes), flags);
}

}  // namespace

CString GetZemuIniPath() {
  char dir[1024] = {};
  UINT len = ::GetSystemDirectoryA(dir, sizeof dir);
  // A buffer that is too small returns the size needed, so a length of 1024 or more is a failure,
  // as 0 is.
  if (len == 0 || len >= sizeof dir) return CString();
  CString path;
  path.Format("%s\\zemu.ini", dir);
  return path;
}

// Tries the adapters, then the stored UniqueID, then a random id, which is written back so that a
// later run without adapters reads the same one.
void GetMachineID(char* out) {
  out[0] = '\0';
  CString ini = GetZemuIniPath();
  BYTE addresses[kAdapterBytes] = {};
  if (ListMacAddresses(addresses, sizeof addresses) > 0) {
    std::string hex;
    // The whole zero-filled buffer is converted, not only the part the adapters filled, so the
    // fixed-length copy has enough text.
    VekBytesToHex(addresses, sizeof addresses, hex);
    std::memcpy(out, hex.data(), kMachineIdChars);
    out[kMachineIdChars] = '\0';
  } else {
    ::GetPrivateProfileStringA("SYSTEM", "UniqueID", "", out, kMachineIdChars + 1, ini);
  }
  TrimSpaces(out);
  if (out[0] == '\0' && VekMakeRandomId(out)) ::WritePrivateProfileStringA("SYSTEM", "UniqueID", out, ini);
}

CString GetLobbyExePath() {
  char path[260] = {};
  ::GetPrivateProfileStringA("SYSTEM", "ExePath", "", path, sizeof path, GetZemuIniPath());
  return CString(path);
}

void PlaySoundResource(WORD id) { PlayResource(id, SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_NOSTOP); }

void PlaySoundResourceEx(WORD id, UINT flags) { PlayResource(id, flags | SND_NODEFAULT | SND_MEMORY); }

// In a blit from the monochrome mask, 1 bits take the target's background colour and 0 bits its
// text colour, hence the colour changes before each one. A key pixel ends as (dst AND white) OR
// black = dst, an opaque one as (dst AND black) OR src = src. The colours set on dst stay set.
void BltTransparent(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, COLORREF key) {
  HBITMAP colour = ::CreateCompatibleBitmap(dst, w, h);
  HBITMAP mask = ::CreateBitmap(w, h, 1, 1, nullptr);
  HDC colourDC = ::CreateCompatibleDC(dst);
  HDC maskDC = ::CreateCompatibleDC(dst);
  HGDIOBJ oldColour = ::SelectObject(colourDC, colour);
  HGDIOBJ oldMask = ::SelectObject(maskDC, mask);

  ::BitBlt(colourDC, 0, 0, w, h, src, xSrc, ySrc, SRCCOPY);
  // Key pixels become 1 in the mask, all others 0.
  ::SetBkColor(colourDC, key);
  ::BitBlt(maskDC, 0, 0, w, h, colourDC, 0, 0, SRCCOPY);
  // Key pixels of the copy turn black.
  ::SetBkColor(colourDC, RGB(0, 0, 0));
  ::SetTextColor(colourDC, RGB(255, 255, 255));
  ::BitBlt(colourDC, 0, 0, w, h, maskDC, 0, 0, SRCAND);
  // Opaque pixels of the destination turn black, key pixels stay; then the copy goes over them.
  ::SetBkColor(dst, RGB(255, 255, 255));
  ::SetTextColor(dst, RGB(0, 0, 0));
  ::BitBlt(dst, x, y, w, h, maskDC, 0, 0, SRCAND);
  ::BitBlt(dst, x, y, w, h, colourDC, 0, 0, SRCPAINT);

  ::SelectObject(colourDC, oldColour);
  ::SelectObject(maskDC, oldMask);
  ::DeleteDC(colourDC);
  ::DeleteDC(maskDC);
  ::DeleteObject(colour);
  ::DeleteObject(mask);
}

void TileBitmap(CDC* dc, const RECT* rect, HBITMAP bitmap, COLORREF fallback) {
  BITMAP info = {};
  if (bitmap == nullptr || ::GetObjectA(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
    dc->FillSolidRect(rect, fallback);
    return;
  }
  HDC mem = ::CreateCompatibleDC(dc->GetSafeHdc());
  HGDIOBJ old = ::SelectObject(mem, bitmap);
  const int w = info.bmWidth;
  const int h = info.bmHeight;
  for (int py = rect->top; py < rect->bottom;) {
    int sy = Mod(py, h);
    // The first piece may start inside the bitmap: at py 100 with height 64, sy is 36 and 28 rows
    // are copied, after which py is 128 and sy 0.
    int ch = std::min(h - sy, static_cast<int>(rect->bottom) - py);
    for (int px = rect->left; px < rect->right;) {
      int sx = Mod(px, w);
      int cw = std::min(w - sx, static_cast<int>(rect->right) - px);
      ::BitBlt(dc->GetSafeHdc(), px, py, cw, ch, mem, sx, sy, SRCCOPY);
      px += cw;
    }
    py += ch;
  }
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

void GetWealthTitle(int silver, char* out) {
  static const char* const kTitles[] = {
      "世界首富", "超级大富豪", "超级富豪", "大富豪", "富豪",   "董事长", "副董事长",
      "董事",     "总裁",       "副总裁",   "总经理", "副总经理", "经理",   "副经理",
      "主管",     "副主管",     "正式工",   "合同工", "临时工"};
  const char* title = silver < 0 ? "负债" : "待业";
  // Each title needs twice the silver of the one below, from 100 << 0 up to 100 << 18
  // (26,214,400). With 250, k stops at 1 (200) and picks kTitles[17]; 0 to 99 matches none and
  // keeps the default.
  for (int k = 18; k >= 0; --k) {
    if (silver >= (100 << k)) {
      title = kTitles[18 - k];
      break;
    }
  }
  std::strcpy(out, title);
}

COLORREF ParseRgbText(const char* text, COLORREF fallback) {
  if (text == nullptr || text[0] == '\0') return fallback;
  std::string buf(text);
  auto next = [&buf]() {
    size_t blank = buf.find(' ');
    if (blank == std::string::npos) return;  // a missing blank leaves the text as it was
    buf.erase(0, blank + 1);
    TrimSpaces(buf.data());
    buf.resize(std::strlen(buf.c_str()));
  };
  int red = std::atoi(buf.c_str());
  next();
  int green = std::atoi(buf.c_str());
  next();
  int blue = std::atoi(buf.c_str());
  // Red is the low byte. "10 20" gives 10, 20, 20, as the last step finds no blank; only the low 8
  // bits count, so 256 becomes 0.
  return static_cast<COLORREF>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}
