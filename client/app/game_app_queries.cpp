// Paths, web addresses, face images, the web-page opener and the sound folders.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "client/app/client_utils.h"
#include "client/app/game_app_base.h"
#include "net/vek_log.h"
#include "net/vek_util.h"

namespace {

// Portrait pixels of this colour become transparent in the image list. COLORREF keeps blue in the
// high byte and red in the low one.
constexpr COLORREF kFaceMaskColour = 0x808000;  // teal: red 0, green 128, blue 128
constexpr int kDefaultFaceIcon = 151;
constexpr size_t kWaitUrlChars = 32;

// A value longer than 259 bytes is cut to fit the buffer.
CString ReadIniText(const char* section, const char* key, const CString& ini) {
  char buf[260] = {};
  ::GetPrivateProfileStringA(section, key, "", buf, sizeof buf, ini);
  return CString(buf);
}

BOOL IsWebAddress(const char* url) {
  return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
}

// A post and a window's end exclude each other: a job is either posted before
// the window takes its queued jobs, or not posted at all. Never destroyed: an
// opener thread nobody waits for may still post while the program exits.
struct UrlPosts {
  std::mutex lock;
  std::vector<HWND> stopped;
};
UrlPosts& Posts() {
  static UrlPosts* posts = new UrlPosts;
  return *posts;
}

// The thread owns the job until PostUrlJob takes it; nothing may touch the job after that call.
DWORD WINAPI OpenUrlThread(LPVOID param) {
  auto* job = static_cast<UrlJob*>(param);
  ::ShellExecuteA(nullptr, nullptr, "iexplore", job->szURL, nullptr, SW_SHOWNORMAL);
  PostUrlJob(job);
  return 0;
}

}  // namespace

// Takes the job over whatever the result: it is either queued for the window or already deleted,
// so the caller must not use it again.
BOOL PostUrlJob(UrlJob* job) {
  if (job == nullptr) return FALSE;
  {
    // The lock covers the test and the post together. Released in between, StopUrlJobs could empty
    // the queue first and the job posted afterwards would never be freed.
    std::lock_guard<std::mutex> lock(Posts().lock);
    const std::vector<HWND>& gone = Posts().stopped;
    const bool stopped = std::find(gone.begin(), gone.end(), job->hWnd) != gone.end();
    if (job->hWnd != nullptr && !stopped &&
        ::PostMessageA(job->hWnd, WM_URL_OPENED, reinterpret_cast<WPARAM>(job), 0))
      return TRUE;
  }
  delete job;
  return FALSE;
}

void StopUrlJobs(HWND window) {
  if (window == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(Posts().lock);
    // Windows already gone refuse posts by themselves.
    std::erase_if(Posts().stopped, [](HWND h) { return !::IsWindow(h); });
    // Marking comes before emptying the queue: once the window is listed no further job can be
    // posted to it, so the loop below finds the last of them. The entry stays until a later call
    // sees that the window is gone.
    Posts().stopped.push_back(window);
  }
  // PeekMessage sees only messages for windows of the calling thread, so this must run on the
  // thread that owns the window.
  MSG msg;
  while (::PeekMessageA(&msg, window, WM_URL_OPENED, WM_URL_OPENED, PM_REMOVE))
    delete reinterpret_cast<UrlJob*>(msg.wParam);
}

CString CGameAppBase::GetExeDir() {
  CString dir;
  VekGetModuleDir(dir);
  return dir;
}

CString CGameAppBase::GetIniPath() const {
  CString path;
  path.Format("%s%s.ini", GetExeDir().GetString(), m_strAppKey.GetString());
  return path;
}

CString CGameAppBase::GetSkinPath() const { return ReadIniText("SKIN", "Path", GetIniPath()); }

// Tries to create the directory on each call; that it already exists is the normal case, so the
// result is ignored.
CString CGameAppBase::GetTempDir() const {
  CString dir;
  dir.Format("%stemp\\", GetExeDir().GetString());
  ::CreateDirectoryA(dir, nullptr);
  return dir;
}

CString CGameAppBase::GetHallDir() const {
  CString dir;
  VekSplitPath(GetLobbyExePath(), VEK_PATH_DRIVE | VEK_PATH_DIR, dir);
  return dir;
}

CString CGameAppBase::GetHallIniPath() const {
  CString path;
  path.Format("%s%s.ini", GetHallDir().GetString(), "GameHall");
  return path;
}

// Lies below the lobby's directory, not in the game's own GetTempDir, and the folder is not
// created here.
CString CGameAppBase::GetUserDataFile() const {
  CString path;
  path.Format("%stemp\\%d.dat", GetHallDir().GetString(), m_nUserID);
  return path;
}

CString CGameAppBase::GetPortraitDir() const {
  CString dir;
  dir.Format("%sShare\\Image\\portrait\\", GetHallDir().GetString());
  return dir;
}

CString CGameAppBase::GetRulesURL() const {
  CString url;
  url.Format("%srules/%s.html", HOME_PAGE_URL, m_strAppKey.GetString());
  return url;
}

CString CGameAppBase::GetSkinURL() const {
  CString url;
  url.Format("%sskin/%s/", HOME_PAGE_URL, m_strAppKey.GetString());
  return url;
}

// An address in the game's ini file wins over the one built from the room record's host and the
// game id.
CString CGameAppBase::GetAdvertURL() const {
  char buf[260] = {};
  ::GetPrivateProfileStringA("ADVERT", "WWW3", "", buf, sizeof buf, GetIniPath());
  // Trimmed before the test so that a value of blanks counts as none.
  TrimSpaces(buf);
  if (buf[0] != '\0') return CString(buf);
  CString host(m_room.szAdvertHost, static_cast<int>(FieldLength(m_room.szAdvertHost, sizeof m_room.szAdvertHost)));
  CString url;
  url.Format("http://%s/advert/window/%d/zr.htm", host.GetString(), m_nGameID);
  return url;
}

void CGameAppBase::LoadFaceIcons() {
  // A later snapshot replaces the faces; rows of the player list index them.
  while (m_faceLarge.GetImageCount() > 0) m_faceLarge.Remove(0);
  while (m_faceSmall.GetImageCount() > 0) m_faceSmall.Remove(0);
  // The count comes from the table record; the clamp keeps the loop inside m_players.
  int count = GetPlayerCount();
  if (count > MAX_SEATED_RECORDS) count = MAX_SEATED_RECORDS;
  CString dir = GetPortraitDir();
  for (int i = 0; i < count; ++i) {
    CString path;
    // Face 12 is looked up as "12_0.bmp" in the lobby's portrait folder.
    path.Format("%s%d_0.bmp", dir.GetString(), m_players[i].nFaceID);
    BOOL added = FALSE;
    if (VekFileExists(path, FALSE)) {
      HANDLE h = ::LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
      if (h != nullptr) {
        // The CBitmap owns the handle from Attach on and deletes the bitmap at the end of the
        // block; the image list keeps its own copy.
        CBitmap bmp;
        bmp.Attach(static_cast<HBITMAP>(h));
        added = m_faceLarge.Add(&bmp, kFaceMaskColour) >= 0;
      }
    }
    // A missing or unreadable portrait gets the default icon, so that image i still belongs to
    // player i.
    if (!added) m_faceLarge.Add(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kDefaultFaceIcon)));
    // The small face is made from the large one just added. ExtractIcon creates a new icon, which
    // has to be destroyed here after the second list has copied it.
    HICON icon = m_faceLarge.ExtractIcon(m_faceLarge.GetImageCount() - 1);
    m_faceSmall.Add(icon);
    if (icon != nullptr) ::DestroyIcon(icon);
  }
}

// TRUE means only that the opener thread was started; whether a browser came up is not reported.
BOOL CGameAppBase::OpenURL(const char* url) {
  // Addresses come from other players' chat too: web pages only, whole.
  if (url == nullptr || !IsWebAddress(url) || std::strlen(url) >= sizeof(UrlJob::szURL)) {
    VekLogPrintf("refused to open an address of %zu bytes", url ? std::strlen(url) : 0);
    return FALSE;
  }
  CWaitCursor wait;
  size_t len = std::strlen(url);
  // Only the wait text is shortened; the job below gets the full address.
  std::string shown(url, VekGbkCut(url, len, kWaitUrlChars));
  CString text;
  text.Format("正在打开%s...", shown.c_str());
  ShowWaitTextTimed(text, 20);
  // The braces zero the job, and the length test above leaves at least one byte free, so the
  // copied address is terminated.
  auto* job = new UrlJob{};
  std::memcpy(job->szURL, url, len);
  // Read here on the calling thread, so the opener thread needs only the plain handle. Without a
  // window the job is freed when the thread is done.
  job->hWnd = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
  HANDLE thread = ::CreateThread(nullptr, 0, OpenUrlThread, job, 0, nullptr);
  if (thread == nullptr) {
    delete job;
    return FALSE;
  }
  ::CloseHandle(thread);
  return TRUE;
}

// Collects the names of folders below Sound, not of files: "0abc" goes to zeroList, "1abc" to
// oneList, other first characters to neither. Names are added behind what the lists already hold,
// and a null list is skipped.
void CGameAppBase::ListSoundFiles(CStringList* zeroList, CStringList* oneList) {
  CString pattern;
  pattern.Format("%sSound\\*.*", GetExeDir().GetString());
  WIN32_FIND_DATAA found;
  HANDLE h = ::FindFirstFileA(pattern, &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
    if (found.cFileName[0] == '0' && zeroList) zeroList->AddTail(found.cFileName);
    if (found.cFileName[0] == '1' && oneList) oneList->AddTail(found.cFileName);
  } while (::FindNextFileA(h, &found));
  ::FindClose(h);
}

// Sent rather than posted, so the caller's text only has to last until this returns.
void AppendChatText(const char* text) {
  CWnd* main = AfxGetMainWnd();
  auto* frame = dynamic_cast<MainFrameLink*>(main);
  HWND chat = frame ? frame->GetChatWindow() : nullptr;
  if (chat != nullptr) ::SendMessageA(chat, WM_CHAT_APPEND, reinterpret_cast<WPARAM>(text), 0);
}
