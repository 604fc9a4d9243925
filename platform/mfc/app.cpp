// CWinApp, its command line and the program's start.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/kernel/resource.h"
#include "platform/mfc/afx_state.h"
#include "platform/mfc/internet_fetch.h"
#include "platform/user/resources.h"

using platform::mfc::Core;

// Starts a CWinApp program, turns its command line into a shell command and shuts it down with an
// exit code. The first application object constructed registers itself in a file-level pointer,
// which the free functions read. AfxWinMain needs that object to exist already; it has AfxWinInit
// fill in the handles, then calls InitApplication, InitInstance and Run in that order.
// ParseCommandLine and ProcessShellCommand are not called from this sequence, so application code
// must call them, parsing first.
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

namespace {

CWinApp* g_app = nullptr;  // constant-initialised: set by the first application constructed
AFX_FILENEW_HANDLER g_fileNew = nullptr;

// Blanks separate parameters; double quotes group blanks into one and are dropped.
std::vector<std::string> SplitCommandLine(const char* text) {
  // Splits /p "my file.txt" into /p and my file.txt. An unclosed quote runs to the end of the
  // text, and null gives no parameters.
  std::vector<std::string> out;
  if (!text) return out;
  std::string cur;
  bool inQuotes = false, have = false;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    if (c == '"') {
      inQuotes = !inQuotes;
      // A quote alone counts as a parameter, so "" yields an empty string instead of vanishing.
      have = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (have) out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) out.push_back(cur);
  return out;
}

}  // namespace

// ---- the command line ------------------------------------------------------

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) {
  if (bFlag) {
    CString flag(pszParam);
    if (flag.CompareNoCase("Embedding") == 0) {
      m_bRunEmbedded = TRUE;
      m_bShowSplash = FALSE;
    } else if (flag.CompareNoCase("Automation") == 0) {
      m_bRunAutomated = TRUE;
      m_bShowSplash = FALSE;
    } else if (flag.CompareNoCase("nologo") == 0) {
      m_bShowSplash = FALSE;
    } else if (flag.CompareNoCase("p") == 0) {
      m_nShellCommand = FilePrint;
    } else if (flag.CompareNoCase("Register") == 0 || flag.CompareNoCase("Regserver") == 0) {
      m_nShellCommand = AppRegister;
    } else if (flag.CompareNoCase("Unregister") == 0 || flag.CompareNoCase("Unregserver") == 0) {
      m_nShellCommand = AppUnregister;
    }
  } else if (m_strFileName.IsEmpty()) {
    m_strFileName = pszParam;
  }
  // Decided only at the last parameter, so flags after the file name still count: a.txt /nologo
  // becomes FileOpen, while /p a.txt stays FilePrint.
  if (bLast && m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
}

// ---- the application -----------------------------------------------------------

CWinApp::CWinApp(LPCTSTR lpszAppName) : m_pszAppName(lpszAppName) {
  if (g_app)
    std::fprintf(stderr, "mfc: a second application object is ignored\n");
  else
    g_app = this;
  m_bAutoDelete = FALSE;  // a global, never deleted by the layer
  m_nThreadID = ::GetCurrentThreadId();
  auto& core = Core();
  // Fills the slot only when empty; AfxWinInit later overwrites it with the registered
  // application.
  if (!core.thread) core.thread = this;
}

CWinApp::~CWinApp() {
  // The test keeps an ignored second object from unregistering the first when it is destroyed.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitApplication() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  // The posted WM_QUIT lets the message loop end instead of waiting forever.
  if (!m_pMainWnd) ::PostQuitMessage(0);  // nothing to run for
  return CWinThread::Run();
}

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

void CWinApp::SetCurrentHandles() {
  char path[MAX_PATH] = "";
  ::GetModuleFileNameA(nullptr, path, sizeof path);
  CString name(path);
  // With no backslash ReverseFind gives -1, so Mid(0) keeps the whole name. C:\Apps\demo.exe
  // becomes demo.exe, then demo; a dot in first position is not taken as an extension.
  name = name.Mid(name.ReverseFind('\\') + 1);
  if (int dot = name.ReverseFind('.'); dot > 0) name = name.Left(dot);
  m_strExeName = name;
  m_pszExeName = m_strExeName;
  // A name given to the constructor wins, then the title string resource, then the executable's
  // name.
  if (m_pszAppName) return;
  char title[256];
  m_strAppName = ::LoadStringA(AfxGetResourceHandle(), AFX_IDS_APP_TITLE, title, sizeof title) > 0 ? CString(title)
                                                                                                     : m_strExeName;
  m_pszAppName = m_strAppName;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
  std::vector<std::string> params = SplitCommandLine(m_lpCmdLine ? m_lpCmdLine : ::GetCommandLineA());
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& p = params[i];
    // A lone / or - is too short to be a flag and is passed on as a plain parameter.
    const bool flag = p.size() > 1 && (p[0] == '/' || p[0] == '-');
    rCmdInfo.ParseParam(flag ? p.c_str() + 1 : p.c_str(), flag, i + 1 == params.size());
  }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
  switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      // The message map gets the first chance; OnFileNew runs only if nothing handled the command.
      // Success is judged by whether a main window exists afterwards.
      if (!OnCmdMsg(ID_FILE_NEW, 0, nullptr, nullptr)) OnFileNew();
      return m_pMainWnd ? TRUE : FALSE;
    case CCommandLineInfo::FileNothing:
      return TRUE;
    default:
      return FALSE;  // documents are not opened or printed from the command line
  }
}

void CWinApp::OnFileNew() {
  if (g_fileNew) g_fileNew(this);
}

// ---- free functions ----------------------------------------------------------

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetInstanceHandle() {
  // Falls back to the executable's module until AfxWinInit has stored a handle.
  return g_app && g_app->m_hInstance ? g_app->m_hInstance : ::GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle() { return ::GetModuleHandleA(nullptr); }

void AfxEnableControlContainer() {}

void AfxSetFileNewHandler(AFX_FILENEW_HANDLER pfn) { g_fileNew = pfn; }

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow) {
  CWinApp* app = AfxGetApp();
  if (!app) return FALSE;
  app->m_hInstance = hInstance;
  app->m_hPrevInstance = hPrevInstance;
  app->m_lpCmdLine = lpCmdLine;
  app->m_nCmdShow = nCmdShow;
  app->m_nThreadID = ::GetCurrentThreadId();
  // Needs the application object only, but must precede InitInstance so that code there can use
  // the names.
  app->SetCurrentHandles();
  Core().thread = app;
  MSG msg;
  ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the main thread's queue
  platform::UseBuiltInResourcesForSound();
  // Downloads run on worker threads (notices, the advert page): libcurl starts here, before any of them.
  platform::web::StartInternet();
  return TRUE;
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow) {
  CWinApp* app = AfxGetApp();
  if (!app) {
    std::fprintf(stderr, "mfc: the program has no application object\n");
    return -1;
  }
  if (!AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow) || !app->InitApplication()) return -1;
  int code;
  if (!app->InitInstance()) {
    // InitInstance may fail after creating its window, so that is destroyed before ExitInstance
    // supplies the exit code.
    if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    code = app->ExitInstance();
  } else {
    code = app->Run();
  }
  platform::mfc::FreeTemps();
  return code;
}
