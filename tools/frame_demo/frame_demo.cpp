// Opens the client's main frame layout in a window: a single-document
// template whose frame splits into the table pane and a column of four
// panes (operate bar, advert, player list, chat), sized from the screen as
// the client sizes them, with its zero-size dialog bar. Arguments: [--seconds N] closes the frame after N
// seconds; [--bmp file] writes what the screen shows once the panes are
// drawn (useful on the headless display); --help lists them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "tools/frame_demo/client_layout.h"

namespace {

int g_closeAfterSeconds = 0;
CString g_bmpPath;

constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT_PTR kSnapshotTimer = 2;

// The client's splitter, its bars painted in the shadow colour.
class DemoSplitter : public client_layout::LayoutSplitter {
 public:
  void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) override {
    if (pDC && nType == splitBorder) return;  // the panes cover their borders
    CSplitterWnd::OnDrawSplitter(pDC, nType, rect);
    if (pDC && nType == splitBar) pDC->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNSHADOW));
  }
};

// A pane in one colour with its name in the middle; it reaches 1 pixel
// beyond its cell on every side, as the client's panes do.
class DemoPane : public CView {
 public:
  DemoPane(COLORREF colour, const char* name) : m_colour(colour), m_name(name) {}
  void OnDraw(CDC* pDC) override {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, m_colour);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(RGB(255, 255, 255));
    CString text;
    text.Format("%s  %d x %d", m_name, r.Width(), r.Height());
    pDC->DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnWindowPosChanging(WINDOWPOS* wp) {
    CView::OnWindowPosChanging(wp);
    client_layout::ReachBeyondCell(wp);
  }
  afx_msg void OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    Invalidate(FALSE);
  }

 private:
  COLORREF m_colour;
  const char* m_name;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DemoPane, CView)
  ON_WM_ERASEBKGND()
  ON_WM_WINDOWPOSCHANGING()
  ON_WM_SIZE()
END_MESSAGE_MAP()

#define DEMO_PANE(name, colour, label)                \
  class name : public DemoPane {                      \
    DECLARE_DYNCREATE(name)                           \
   public:                                            \
    name() : DemoPane(colour, label) {}               \
  };                                                  \
  IMPLEMENT_DYNCREATE(name, DemoPane)
DEMO_PANE(TablePane, RGB(0, 96, 48), "牌桌")
DEMO_PANE(AdvertPane, RGB(32, 64, 128), "广告")
DEMO_PANE(PlayerPane, RGB(64, 32, 96), "玩家列表")
DEMO_PANE(ChatPane, RGB(96, 32, 32), "聊天")

// The operate bar: the buttons of template 139 in a form view, laid out in a row.
class OperatePane : public CFormView {
  DECLARE_DYNCREATE(OperatePane)

 public:
  OperatePane() : CFormView(139) {}

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(96, 64, 32));
    return TRUE;
  }
  afx_msg void OnWindowPosChanging(WINDOWPOS* wp) {
    CFormView::OnWindowPosChanging(wp);
    client_layout::ReachBeyondCell(wp);
  }
  afx_msg void OnSize(UINT nType, int cx, int cy) {
    CFormView::OnSize(nType, cx, cy);
    const int w = cx / 4;
    for (int i = 0; i < 4; ++i)
      if (CWnd* b = GetDlgItem(1001 + i)) b->MoveWindow(i * w + 2, 4, w - 4, cy - 8);
  }
  afx_msg void OnButton(UINT id) {
    CString text;
    text.Format("按钮 %u", id);
    GetParentFrame()->SetWindowText(text);
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(OperatePane, CFormView)
BEGIN_MESSAGE_MAP(OperatePane, CFormView)
  ON_WM_ERASEBKGND()
  ON_WM_WINDOWPOSCHANGING()
  ON_WM_SIZE()
  ON_COMMAND_RANGE(1001, 1004, OnButton)
END_MESSAGE_MAP()

class DemoDoc : public CDocument {
  DECLARE_DYNCREATE(DemoDoc)
};
IMPLEMENT_DYNCREATE(DemoDoc, CDocument)

class DemoView : public CView {
  DECLARE_DYNCREATE(DemoView)

 public:
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(DemoView, CView)

// Writes the screen as a 24-bit BMP.
bool WriteScreenBmp(const char* path) {
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  const int stride = (w * 3 + 3) & ~3;
  std::vector<BYTE> pixels(static_cast<size_t>(stride) * static_cast<size_t>(h));
  const int lines = ::GetDIBits(mem, bmp, 0, static_cast<UINT>(h), pixels.data(), &info, DIB_RGB_COLORS);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  if (lines != h) return false;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
  CFile f;
  if (!f.Open(path, CFile::modeCreate | CFile::modeWrite)) return false;
  bool ok = f.Write(&file, sizeof file) && f.Write(&info.bmiHeader, sizeof(BITMAPINFOHEADER)) &&
            f.Write(pixels.data(), static_cast<UINT>(pixels.size()));
  f.Close();
  return ok;
}

// The client's frame: topmost while it is made, a 1 x 2 splitter holding a 4 x 1 one.
class DemoFrame : public client_layout::LayoutFrame {
  DECLARE_DYNCREATE(DemoFrame)

 protected:
  CDialogBar m_bar;
  DemoSplitter m_main, m_right;

  BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* ctx) override {
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    const bool small = cx <= 800;
    const int table = cx * 14 / 18 - (small ? 10 : 0);
    const int players = small ? 4 * 16 + 56 : 4 * 32 + 72;
    const client_layout::Panes panes{RUNTIME_CLASS(TablePane),  RUNTIME_CLASS(OperatePane),
                                     RUNTIME_CLASS(AdvertPane), RUNTIME_CLASS(PlayerPane),
                                     RUNTIME_CLASS(ChatPane),   nullptr,
                                     {table, 36, cy / 6, players}};
    return CreatePanes(m_main, m_right, panes, ctx);
  }
  afx_msg int OnCreate(LPCREATESTRUCT lpcs) {
    if (LayoutFrame::OnCreate(lpcs) == -1) return -1;
    if (!m_bar.Create(this, 141, CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY, 141)) return -1;
    SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (g_closeAfterSeconds > 0) SetTimer(kCloseTimer, static_cast<UINT>(g_closeAfterSeconds) * 1000, nullptr);
    if (!g_bmpPath.IsEmpty()) SetTimer(kSnapshotTimer, 200, nullptr);
    return 0;
  }
  afx_msg void OnTimer(UINT_PTR id) {
    KillTimer(id);
    if (id == kCloseTimer) PostMessage(WM_CLOSE);
    if (id == kSnapshotTimer) {
      if (WriteScreenBmp(g_bmpPath))
        std::printf("frame_demo: screen written to %s\n", g_bmpPath.GetString());
      else
        std::fprintf(stderr, "frame_demo: cannot write %s\n", g_bmpPath.GetString());
    }
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(DemoFrame, client_layout::LayoutFrame)
BEGIN_MESSAGE_MAP(DemoFrame, client_layout::LayoutFrame)
  ON_WM_CREATE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

constexpr char kUsage[] =
    "usage: frame_demo [--seconds N] [--bmp FILE]\n"
    "  --seconds N   close the frame after N seconds (0 or none: when it is closed)\n"
    "  --bmp FILE    write what the screen shows once the panes are drawn\n"
    "  --help        this text\n";

class DemoApp : public CWinApp {
 public:
  DemoApp() : CWinApp("frame_demo") {}
  int ExitInstance() override { return m_exitCode >= 0 ? m_exitCode : CWinApp::ExitInstance(); }

  // The words of the command line; false with m_exitCode set when the program must end.
  bool ParseArguments() {
    std::vector<CString> words;
    for (const char* p = m_lpCmdLine ? m_lpCmdLine : ""; *p;) {
      while (*p == ' ') ++p;
      const char* start = p;
      while (*p && *p != ' ') ++p;
      if (p > start) words.emplace_back(start, static_cast<int>(p - start));
    }
    for (size_t i = 0; i < words.size(); ++i) {
      const CString& w = words[i];
      char* end = nullptr;
      if (w == "--help" || w == "-h") {
        std::fputs(kUsage, stdout);
        m_exitCode = 0;
        return false;
      } else if (w == "--seconds" && i + 1 < words.size()) {
        // Up to a day: the timer counts milliseconds in 32 bits.
        const long v = std::strtol(words[++i], &end, 10);
        if (*end || end == words[i].GetString() || v < 0 || v > 24 * 3600) {
          std::fprintf(stderr, "frame_demo: bad --seconds %s (try --help)\n", words[i].GetString());
          m_exitCode = 2;
          return false;
        }
        g_closeAfterSeconds = static_cast<int>(v);
      } else if (w == "--bmp" && i + 1 < words.size()) {
        g_bmpPath = words[++i];
      } else {
        std::fprintf(stderr, "frame_demo: unknown argument %s (try --help)\n", w.GetString());
        m_exitCode = 2;
        return false;
      }
    }
    return true;
  }

  int m_exitCode = -1;  // set when the arguments end the program

  BOOL InitInstance() override {
    if (!ParseArguments()) return FALSE;
    AddDocTemplate(new CSingleDocTemplate(128, RUNTIME_CLASS(DemoDoc), RUNTIME_CLASS(DemoFrame),
                                          RUNTIME_CLASS(DemoView)));
    CCommandLineInfo cmd;
    cmd.m_nShellCommand = CCommandLineInfo::FileNew;
    m_nCmdShow = SW_SHOWMAXIMIZED;
    if (!ProcessShellCommand(cmd)) return FALSE;
    m_pMainWnd->SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_pMainWnd->UpdateWindow();
    m_pMainWnd->SetForegroundWindow();
    m_pMainWnd->SetWindowText("麻将");
    return TRUE;
  }
};

DemoApp theApp;

}  // namespace
