// The skin stand-in: one current skin.ini, a bitmap cache per skin folder
// that lives as long as the process (the client keeps the handles it got).
#include "platform/skin/skin.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/skin/testing.h"

namespace {

// The functions that touch this state take lock first; Record relies on its caller holding it, as
// the mutex is not recursive.
struct SkinState {
  std::mutex lock;
  std::string iniPath;  // as given (GBK, any separators); empty: no skin
  // Folder (upper-cased) → bitmap name (upper-cased) → handle, NULL included.
  std::map<std::string, std::map<std::string, HBITMAP>> bitmaps;
  std::vector<platform::testing::SkinCall> calls;
};

SkinState& State() {
  static SkinState* state = new SkinState;  // never torn down: handed-out bitmaps stay valid
  return *state;
}

// At 4096 entries the oldest 2048 go before the new one is added, leaving 2049. Dropping half at
// once spares a shift of the whole vector on each later call.
void Record(SkinState& s, const char* name, const char* text, HWND hwnd, intptr_t value) {
  // A paint records a call, so only the latest calls are kept.
  if (s.calls.size() >= 4096) s.calls.erase(s.calls.begin(), s.calls.begin() + 2048);
  s.calls.push_back({name, text ? text : "", hwnd, value});
}

std::string Upper(std::string s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (platform::IsGbkLead(c)) {
      // Skips both bytes of a GBK pair, since a trail byte can lie in 0x61..0x7A and changing it
      // would make another character. A lead byte at the very end just ends the loop.
      ++i;  // a trail byte may look like a letter
    } else if (c >= 'a' && c <= 'z') {
      s[i] = static_cast<char>(c - 32);
    }
  }
  return s;
}

// Keeps the separator, so a file name can be appended directly: "skins/blue/skin.ini" gives
// "skins/blue/". A path without one gives an empty folder.
std::string FolderOf(const std::string& iniPath) {
  size_t cut = iniPath.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : iniPath.substr(0, cut + 1);
}

bool IsFile(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL Select(const char* ordinal, LPCSTR path, int flags) {
  SkinState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // Recorded before the checks, so a refused path shows up in the log too.
  Record(s, ordinal, path, nullptr, flags);
  if (!path || !*path || !IsFile(path)) return FALSE;
  s.iniPath = path;
  return TRUE;
}

BOOL RecordOnly(const char* name, HWND hwnd, intptr_t value) {
  SkinState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  Record(s, name, nullptr, hwnd, value);
  return TRUE;
}

HBITMAP LoadSkinBitmap(const std::string& iniPath, const std::string& folder, const char* name) {
  char file[1024] = {};
  GetPrivateProfileStringA("BitmapResource", name, "", file, sizeof file, iniPath.c_str());
  // With folder "skins/blue/" and name "ok", an entry ok=b1.bmp gives "skins/blue/b1.bmp"; a
  // missing or empty entry gives "skins/blue/ok.bmp".
  std::string path = folder + (file[0] ? std::string(file) : std::string(name) + ".bmp");
  if (!IsFile(path.c_str())) return nullptr;
  return static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}

}  // namespace

extern "C" {

BOOL qxSkinOrdinal2() {
  SkinState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  Record(s, "2", nullptr, nullptr, 0);
  // The bitmaps map is left alone: the client may still hold its handles, and choosing the same
  // folder again reuses them.
  s.iniPath.clear();
  return TRUE;
}

BOOL qxSkinOrdinal3(LPCSTR skinIniPath, int flags) { return Select("3", skinIniPath, flags); }
BOOL qxSkinOrdinal5(LPCSTR skinIniPath, int flags) { return Select("5", skinIniPath, flags); }
BOOL qxSkinOrdinal12(HWND hwnd, int flags) { return RecordOnly("12", hwnd, flags); }
BOOL qxSkinOrdinal37(HWND hwnd, int flags) { return RecordOnly("37", hwnd, flags); }
BOOL qxSkinOrdinal39(HWND hwnd) { return RecordOnly("39", hwnd, 0); }
BOOL qxSkinSetDialogEraseBkgnd(HWND hwnd, BOOL erase) { return RecordOnly("SetDialogEraseBkgnd", hwnd, erase); }
BOOL qxSkinSetBackgroundDC(HWND hwnd, HDC dc) {
  return RecordOnly("SetBackgroundDC", hwnd, reinterpret_cast<intptr_t>(dc));
}

HBITMAP qxSkinGetBitmapRes(LPCSTR name) {
  SkinState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  Record(s, "GetBitmapRes", name, nullptr, 0);
  if (!name || !*name || s.iniPath.empty()) return nullptr;
  std::string folder = FolderOf(s.iniPath);
  auto& cache = s.bitmaps[Upper(folder)];
  // The null goes in before loading, so a failed load is remembered too and the disk is not tried
  // again for that name. Upper makes names that differ in ASCII case share one entry.
  auto [it, added] = cache.try_emplace(Upper(name), nullptr);
  if (added) it->second = LoadSkinBitmap(s.iniPath, folder, name);
  return it->second;
}

}  // extern "C"

namespace platform::testing {

std::vector<SkinCall> SkinCalls() {
  SkinState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // Returned by value, so the caller can walk the list after the lock is released while new calls
  // arrive.
  return s.calls;
}

void ClearSkinCalls() {
  SkinState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.calls.clear();
}

std::string CurrentSkinIni() {
  SkinState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.iniPath;
}

}  // namespace platform::testing
