// CHtmlView: navigation on the UI thread, downloads on one worker thread per
// view, layout and painting with litehtml. A download's answer comes back as
// a posted message; answers of an earlier page are dropped.
#include "platform/mfc/htmlview.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/kernel/gbk.h"
#include "platform/mfc/htmlview_render.h"
#include "platform/mfc/htmlview_testing.h"
#include "platform/mfc/internet_fetch.h"
#include "platform/user/scrollbar.h"

namespace platform::html {
namespace {

constexpr UINT kMsgFetched = 0xC0C1;  // lParam: Done*, owned by the receiver
constexpr size_t kMaxPage = 4 << 20;
constexpr int kWheelStep = 40;
constexpr int kLineStep = 20;  // an arrow of the bar
constexpr int kMaxDepth = 400;          // litehtml recurses per level (and slows down with the square)
constexpr int kMaxImages = 256;         // pictures asked for per page
constexpr int64_t kMaxPixels = 1 << 25;  // decoded per page

struct Job {
  bool image = false;
  std::string url;  // UTF-8, as sent
  std::string key;  // a picture's address as the page names it (resolved, not escaped)
  int generation = 0;
  std::shared_ptr<web::FetchCancel> cancel;
};

struct Done {
  Job job;
  web::FetchResult result;
};

// The download thread of one view, started by the view's first download on
// the UI thread and joined when the view goes; the caller cancels the
// download that runs first, so the join is short.
class Worker {
 public:
  ~Worker() { Stop(); }
  void Add(HWND hwnd, Job job) {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    if (m_shared->stop) return;
    if (!m_thread.joinable()) {
      web::StartInternet();  // here, before the thread that downloads exists
      m_thread = std::thread([s = m_shared, hwnd] { Run(s, hwnd); });
    }
    m_shared->jobs.push_back(std::move(job));
    m_shared->wake.notify_one();
  }
  // Answers posted but never handled (the window went first) are freed here.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_shared->lock);
      m_shared->stop = true;
      m_shared->jobs.clear();
      for (Done* d : m_shared->posted) delete d;
      m_shared->posted.clear();
      m_shared->wake.notify_one();
    }
    if (m_thread.joinable()) m_thread.join();
  }
  // The window takes an answer over; false for one that Stop already freed.
  bool Claim(Done* done) {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    return m_shared->posted.erase(done) == 1;
  }

 private:
  struct Shared {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::unordered_set<Done*> posted;  // answers in the window's queue
    bool stop = false;
  };
  static void Run(std::shared_ptr<Shared> s, HWND hwnd) {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(s->lock);
        s->wake.wait(lock, [&] { return s->stop || !s->jobs.empty(); });
        if (s->stop) return;
        job = std::move(s->jobs.front());
        s->jobs.pop_front();
      }
      auto* done = new Done{job, {}};
      if (job.cancel->Cancelled()) {
        done->result.error = 1;  // not fetched: the page it belongs to is gone
      } else {
        web::FetchLimits limits;
        limits.maxBytes = job.image ? kMaxPictureBytes : kMaxPage;
        done->result = web::Fetch(job.url, limits, job.cancel.get());
      }
      std::lock_guard<std::mutex> lock(s->lock);
      if (s->stop) {
        delete done;
        return;
      }
      s->posted.insert(done);
      if (!PostMessageA(hwnd, kMsgFetched, 0, reinterpret_cast<LPARAM>(done))) {
        s->posted.erase(done);
        delete done;
      }
    }
  }

  std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
  std::thread m_thread;
};

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Bytes a URL may not carry as they are: blanks, controls and non-ASCII.
std::string EscapeUrl(const std::string& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

// Everything of a view behind its window.
struct ViewState {
  explicit ViewState(CHtmlView* v)
      : view(v),
        painter(Painter::Host{[this](const std::string& url) { RequestImage(url); },
                              [this](const std::string& url) { clicked = url; },
                              [this] {
                                RECT r{};
                                if (view->m_hWnd) GetClientRect(view->m_hWnd, &r);
                                return r;
                              }}) {
    context.load_master_stylesheet(DefaultStyleSheet());
  }
  ~ViewState() {
    Shutdown();
    document.reset();  // its fonts go through the painter
  }

  static const ViewState& Of(const CHtmlView* v) { return *v->m_state; }

  void Shutdown() {
    if (cancel) cancel->Cancel();
    worker.Stop();
  }

  // Every navigation, asked for or clicked.
  void Navigate(const std::string& gbkUrl, DWORD flags, const std::string& target, CByteArray& post,
                const std::string& headers) {
    BOOL cancelIt = FALSE;
    HWND hwnd = view->m_hWnd;
    view->OnBeforeNavigate2(gbkUrl.c_str(), flags, target.c_str(), post, headers.c_str(), &cancelIt);
    if (cancelIt || !hwnd || !IsWindow(hwnd)) return;
    record.navigations.push_back(gbkUrl);
    if (cancel) cancel->Cancel();
    cancel = std::make_shared<web::FetchCancel>();
    ++generation;
    std::string url = EscapeUrl(GbkToUtf8(gbkUrl));
    if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) {
      ++record.pending;
      worker.Add(hwnd, {false, url, url, generation, cancel});
    } else {
      Show("", url);  // about:blank and what cannot be fetched: a blank page
    }
  }

  void RequestImage(const std::string& url) {
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return;
    if (++images > kMaxImages) return;
    ++record.pending;
    worker.Add(view->m_hWnd, {true, EscapeUrl(url), url, generation, cancel});
  }

  void OnFetched(Done* done) {
    if (!worker.Claim(done)) return;
    std::unique_ptr<Done> own(done);
    --record.pending;
    if (done->job.generation != generation) return;
    const web::FetchResult& r = done->result;
    if (done->job.image) {
      ++record.imagesArrived;
      Image image;
      // A picture larger than what is left of the page's budget is never decoded.
      if (r.error == 0) image.bitmap = DecodeImage(r.body, kMaxPixels - pixels, &image.width, &image.height);
      pixels += static_cast<int64_t>(image.width) * image.height;
      painter.SetImage(done->job.key, image);
      Layout();
    } else {
      // An error status still shows the server's page; no answer at all shows nothing.
      const std::string& url = r.finalUrl.empty() ? done->job.url : r.finalUrl;
      Show(r.error ? std::string() : PageToUtf8(r.body, r.contentType), url);
    }
  }

  void Show(const std::string& html, const std::string& url) {
    document.reset();
    painter.Reset(url);
    record.location = Utf8ToGbk(url);
    scrollY = 0;
    images = 0;
    pixels = 0;
    document = litehtml::document::createFromUTF8(NestingDepth(html) > kMaxDepth ? "" : html.c_str(), &painter,
                                                  &context);
    ++record.pagesShown;
    Layout();
  }

  // A page taller than the view is laid out beside a vertical bar. Whether it
  // needs one is judged at the width without the bar, so laying out again
  // gives the same answer; the bar's WM_SIZE comes back here and is ignored.
  void Layout() {
    if (laying) return;
    laying = true;
    HWND h = view->m_hWnd;
    RECT r{};
    GetClientRect(h, &r);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    const int full = r.right + ((GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL) ? bar : 0);
    bool tall = false;
    if (document) {
      document->render(std::max(full, 1));
      tall = document->height() > r.bottom && full > bar;
      if (tall) document->render(full - bar);
      record.documentHeight = document->height();
    } else {
      record.documentHeight = 0;
    }
    platform::user::ShowScrollBarOf(h, SB_VERT, tall);
    laying = false;
    Scroll(0);
    InvalidateRect(h, nullptr, FALSE);
  }

  void Scroll(int dy) { ScrollTo(scrollY + dy); }
  void ScrollTo(int y) {
    HWND h = view->m_hWnd;
    RECT r{};
    GetClientRect(h, &r);
    int most = std::max(0, record.documentHeight - static_cast<int>(r.bottom));
    y = std::clamp(y, 0, most);
    if (y != scrollY) InvalidateRect(h, nullptr, FALSE);
    scrollY = y;
    record.scrollY = y;
    if (GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL)
      platform::user::SetScrollBar(h, SB_VERT, 0, std::max(0, record.documentHeight - 1), r.bottom, y);
  }

  void ScrollBy(WPARAM w) {
    RECT r{};
    GetClientRect(view->m_hWnd, &r);
    const int page = std::max(1, static_cast<int>(r.bottom) - kLineStep);  // a line of the last page stays
    int to;
    if (platform::user::ScrollTarget(view->m_hWnd, SB_VERT, w, scrollY, kLineStep, page, record.documentHeight, &to))
      ScrollTo(to);
  }

  void Paint(HDC dc) {
    RECT r{};
    GetClientRect(view->m_hWnd, &r);
    FillSolidRect(dc, &r, RGB(255, 255, 255));
    if (!document) return;
    litehtml::position clip(0, 0, r.right, r.bottom);
    painter.SetDC(dc);
    int saved = SaveDC(dc);
    document->draw(reinterpret_cast<litehtml::uint_ptr>(dc), 0, -scrollY, &clip);
    RestoreDC(dc, saved);
    painter.SetDC(nullptr);
  }

  // Pointer messages in client coordinates; a click on a link navigates after litehtml is done with it.
  void Mouse(UINT message, int x, int y) {
    if (!document) return;
    litehtml::position::vector boxes;
    bool changed = false;
    clicked.clear();
    if (message == WM_MOUSEMOVE) changed = document->on_mouse_over(x, y + scrollY, x, y, boxes);
    if (message == WM_LBUTTONDOWN) changed = document->on_lbutton_down(x, y + scrollY, x, y, boxes);
    if (message == WM_LBUTTONUP) changed = document->on_lbutton_up(x, y + scrollY, x, y, boxes);
    if (changed) InvalidateRect(view->m_hWnd, nullptr, FALSE);
    if (!clicked.empty()) {
      std::string url = Utf8ToGbk(clicked);
      clicked.clear();
      CByteArray none;
      Navigate(url, 0, "", none, "");
    }
  }

  CHtmlView* view;
  litehtml::context context;
  Painter painter;
  litehtml::document::ptr document;
  Worker worker;
  int generation = 0;
  std::shared_ptr<web::FetchCancel> cancel;
  int scrollY = 0;
  bool laying = false;
  int images = 0;      // asked for on this page
  int64_t pixels = 0;  // decoded on this page
  std::string clicked;  // set by litehtml during a button release
  platform::testing::HtmlViewRecord record;
};

namespace {

// The browser object the view hands out: Navigate's arguments unpacked.
class Browser final : public IWebBrowser2 {
 public:
  explicit Browser(ViewState* state) : m_state(state) {}
  void Detach() { m_state = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                     VARIANT* Headers) override {
    if (!m_state) return E_FAIL;
    if (!URL) return E_INVALIDARG;
    DWORD flags = 0;
    if (const VARIANT* v = Deref(Flags); v && (v->vt == VT_I4 || v->vt == VT_UI4)) flags = static_cast<DWORD>(v->lVal);
    CByteArray post;
    if (const VARIANT* v = Deref(PostData); v && v->vt == (VT_ARRAY | VT_UI1) && v->parray) {
      void* data = nullptr;
      ULONG n = v->parray->rgsabound[0].cElements;
      if (SUCCEEDED(SafeArrayAccessData(v->parray, &data))) {
        post.SetSize(n);
        if (n) std::memcpy(post.GetData(), data, n);
        SafeArrayUnaccessData(v->parray);
      }
    }
    m_state->Navigate(Text(URL), flags, TextOf(TargetFrameName), post, TextOf(Headers));
    return S_OK;
  }

 private:
  ~Browser() = default;
  static const VARIANT* Deref(const VARIANT* v) {
    if (v && v->vt == (VT_BYREF | VT_VARIANT)) return v->pvarVal;
    return v;
  }
  static std::string Text(BSTR s) { return s ? Utf16ToGbk(std::u16string_view(s, SysStringLen(s))) : std::string(); }
  static std::string TextOf(const VARIANT* v) {
    v = Deref(v);
    return v && v->vt == VT_BSTR ? Text(v->bstrVal) : std::string();
  }

  ViewState* m_state;
  ULONG m_refs = 1;
};

}  // namespace
}  // namespace platform::html

IMPLEMENT_DYNCREATE(CHtmlView, CView)
BEGIN_MESSAGE_MAP(CHtmlView, CView)
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

void CHtmlView::OnSetFocus(CWnd* pOldWnd) { CWnd::OnSetFocus(pOldWnd); }

CHtmlView::CHtmlView() : m_state(std::make_unique<platform::html::ViewState>(this)) {
  m_pBrowserApp = new platform::html::Browser(m_state.get());
}

CHtmlView::~CHtmlView() {
  static_cast<platform::html::Browser*>(m_pBrowserApp)->Detach();
  m_pBrowserApp->Release();
  m_pBrowserApp = nullptr;
}

BOOL CHtmlView::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
  return CView::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
}

void CHtmlView::Navigate(LPCTSTR URL, DWORD dwFlags, LPCTSTR lpszTargetFrameName, LPCTSTR lpszHeaders,
                         LPVOID lpvPostData, DWORD dwPostDataLen) {
  std::u16string url = platform::GbkToUtf16(URL ? URL : "");
  BSTR bstrURL = SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
  VARIANT flags, target, post, headers;
  VariantInit(&flags);
  VariantInit(&target);
  VariantInit(&post);
  VariantInit(&headers);
  flags.vt = VT_I4;
  flags.lVal = static_cast<LONG>(dwFlags);
  if (lpszTargetFrameName) {
    std::u16string t = platform::GbkToUtf16(lpszTargetFrameName);
    target.vt = VT_BSTR;
    target.bstrVal = SysAllocStringLen(t.data(), static_cast<UINT>(t.size()));
  }
  if (lpszHeaders) {
    std::u16string h = platform::GbkToUtf16(lpszHeaders);
    headers.vt = VT_BSTR;
    headers.bstrVal = SysAllocStringLen(h.data(), static_cast<UINT>(h.size()));
  }
  if (lpvPostData && dwPostDataLen) {
    if (SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, dwPostDataLen)) {
      std::memcpy(sa->pvData, lpvPostData, dwPostDataLen);
      post.vt = VT_ARRAY | VT_UI1;
      post.parray = sa;
    }
  }
  m_pBrowserApp->Navigate(bstrURL, &flags, &target, &post, &headers);
  VariantClear(&flags);
  VariantClear(&target);
  VariantClear(&post);
  VariantClear(&headers);
  SysFreeString(bstrURL);
}

void CHtmlView::OnBeforeNavigate2(LPCTSTR, DWORD, LPCTSTR, CByteArray&, LPCTSTR, BOOL* pbCancel) {
  if (pbCancel) *pbCancel = FALSE;
}

void CHtmlView::OnDraw(CDC* pDC) { m_state->Paint(pDC->GetSafeHdc()); }

LRESULT CHtmlView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case platform::html::kMsgFetched:
      m_state->OnFetched(reinterpret_cast<platform::html::Done*>(lParam));
      return 0;
    case WM_DESTROY: m_state->Shutdown(); break;
    case WM_SIZE: {
      LRESULT result = CView::WindowProc(message, wParam, lParam);
      m_state->Layout();
      return result;
    }
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Presses activate a web view only through WM_MOUSEACTIVATE (CView::OnMouseActivate), so a
      // control that answers it with the plain default never becomes its frame's active view.
      return CWnd::WindowProc(message, wParam, lParam);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      HWND hwnd = m_hWnd;
      LRESULT result = message == WM_LBUTTONDOWN ? CWnd::WindowProc(message, wParam, lParam)
                                                 : CView::WindowProc(message, wParam, lParam);
      if (IsWindow(hwnd) && CWnd::FromHandlePermanent(hwnd) == this)
        m_state->Mouse(message, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return result;
    }
    case WM_VSCROLL: m_state->ScrollBy(wParam); return 0;
    case WM_MOUSEWHEEL:
      m_state->Scroll(-static_cast<SHORT>(HIWORD(wParam)) / WHEEL_DELTA * platform::html::kWheelStep);
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT && m_state->painter.cursor() == "pointer") {
        ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    default: break;
  }
  return CView::WindowProc(message, wParam, lParam);
}

namespace platform::testing {
HtmlViewRecord HtmlViewState(const CHtmlView* view) { return html::ViewState::Of(view).record; }
}  // namespace platform::testing
