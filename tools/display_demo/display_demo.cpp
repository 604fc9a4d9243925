// Opens a real window through the display layer: GBK text, shapes, icons
// plain and disabled, an image list, a rich edit (coloured runs, a link, a
// picture), a mark at every click, and with --html a page in an HTML view.
//   display_demo [--seconds N] [--auto-click] [--html URL]
// MJ_DISPLAY=sdl|headless chooses the backend (SDL when a display is named).
// --auto-click sends three clicks through SDL's own event queue, so a
// screenshot shows input taken the real way; --seconds ends the demo.
// --html adds a web page below (an HTML view; links are followed and printed).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/display/sdl/sdl_backend.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/mfc/htmlview.h"
#include "platform/user/richedit.h"
#include "platform/user/richole.h"
#include "platform/user/user.h"

namespace {

// State shared by main, Proc and Paint. main fills in the fonts and the image list before it
// creates the window, because Paint and AddRichEdit use them; Proc adds the clicks and Paint reads
// them.
struct Demo {
  std::vector<POINT> clicks;
  HIMAGELIST faces = nullptr;
  HFONT big = nullptr, small = nullptr;
};
Demo g;

// The length is in bytes, not characters, which is what TextOutA takes for double-byte text.
void Text(HDC dc, int x, int y, const char* gbk) { TextOutA(dc, x, y, gbk, static_cast<int>(std::strlen(gbk))); }

// Redraws the whole client area from g each time, keeping nothing between calls. BeginPaint and
// EndPaint must enclose the drawing: they validate the window, and without them WM_PAINT would
// keep coming.
void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  HBRUSH face = CreateSolidBrush(RGB(0xF4, 0xEE, 0xDC));
  FillRect(dc, &client, face);
  DeleteObject(face);

  // Title and lines of text.
  SetBkMode(dc, TRANSPARENT);
  // The first font is kept, to be put back before EndPaint; the switch to the small font below
  // need not save anything.
  HGDIOBJ oldFont = SelectObject(dc, g.big);
  SetTextColor(dc, RGB(0x90, 0x10, 0x10));
  Text(dc, 20, 14, "四人麻将 显示演示");
  SelectObject(dc, g.small);
  SetTextColor(dc, RGB(0, 0, 0));
  Text(dc, 20, 52, "宋体文字：东南西北 中发白 一万 九筒 三条");
  char line[128];
  std::snprintf(line, sizeof line, "点击窗口任意处留下标记，已点击 %d 次。", static_cast<int>(g.clicks.size()));
  Text(dc, 20, 74, line);
  RECT box{20, 96, 300, 140};
  // -1 lets DrawTextA find the end of the string; the text wraps within the box's 280 pixels.
  DrawTextA(dc, "DrawText 自动换行：这一段文字会在矩形的边界处断开成两行。", -1, &box, DT_LEFT | DT_WORDBREAK);

  // Shapes.
  HBRUSH green = CreateSolidBrush(RGB(0x20, 0x80, 0x40));
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0x10, 0x30, 0x80));
  HGDIOBJ oldBrush = SelectObject(dc, green);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  Rectangle(dc, 330, 20, 420, 80);
  Ellipse(dc, 340, 90, 440, 150);
  MoveToEx(dc, 320, 160, nullptr);
  LineTo(dc, 460, 160);
  // The old brush and pen go back first, since a GDI object must not be deleted while it is
  // selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(green);
  DeleteObject(pen);
  RECT edge{20, 150, 300, 152};
  DrawEdge(dc, &edge, EDGE_ETCHED, BF_TOP);

  // Icons: the system's four, then the same disabled, then the image list's.
  Text(dc, 20, 160, "图标：");
  const LPCSTR ids[] = {IDI_ASTERISK, IDI_HAND, IDI_EXCLAMATION, IDI_QUESTION};
  for (int i = 0; i < 4; ++i) {
    HICON icon = LoadIconA(nullptr, ids[i]);
    DrawIconEx(dc, 70 + i * 40, 160, icon, 0, 0, 0, nullptr, DI_NORMAL);
    // The same icon again, 40 pixels lower; DSS_DISABLED makes the greyed look, so no second
    // picture is needed.
    DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 70 + i * 40, 200, 0, 0,
               DST_ICON | DSS_DISABLED);
  }
  for (int i = 0; i < ImageList_GetImageCount(g.faces); ++i)
    ImageList_Draw(g.faces, i, dc, 250 + i * 20, 168, ILD_TRANSPARENT);
  // The program's own icons from its built-in resources.
  for (int i = 0; i < 3; ++i) {
    // The program's own module makes the number a resource of this program; the null module above
    // means the system's icons.
    HICON own = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(i == 0 ? 128 : i == 1 ? 151 : 152));
    DrawIcon(dc, 240 + i * 36, 200, own);
    DestroyIcon(own);
  }

  // A red mark at every click.
  HBRUSH red = CreateSolidBrush(RGB(0xD0, 0x10, 0x10));
  oldBrush = SelectObject(dc, red);
  // Without a pen the marks have no outline.
  oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  // The box leaves out its right and bottom edges, so -6 and +7 centre it on the click: x = 360
  // gives 354 to 367.
  for (POINT p : g.clicks) Ellipse(dc, p.x - 6, p.y - 6, p.x + 7, p.y + 7);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(red);
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

// Keeps painting apart from input: a click only records its point and asks for a repaint, and the
// drawing follows with the next WM_PAINT.
LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: Paint(hwnd); return 0;
    case WM_LBUTTONDOWN:
      // These macros keep the sign of the coordinates, which LOWORD and HIWORD would lose.
      g.clicks.push_back(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // FALSE skips erasing, as Paint fills the whole client area anyway.
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    // The window class names no cursor, so the arrow is set here; TRUE ends the handling of the
    // message.
    case WM_SETCURSOR: SetCursor(LoadCursorA(nullptr, IDC_ARROW)); return TRUE;
    // The timer set for --seconds ends the demo by the same path as closing the window: WM_DESTROY
    // follows and posts the quit message.
    case WM_TIMER: DestroyWindow(hwnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Prints every navigation, clicked links included, and lets it happen.
class DemoHtmlView : public CHtmlView {
 public:
  // Flushed at once, so a reader of a pipe sees each address as it is visited.
  void OnBeforeNavigate2(LPCTSTR url, DWORD, LPCTSTR, CByteArray&, LPCTSTR, BOOL* cancel) override {
    std::printf("navigate %s\n", url);
    std::fflush(stdout);
    *cancel = FALSE;
  }
};

// Three clicks through SDL's queue, as a person would make them.
void AutoClick(HWND hwnd) {
  // Null when another backend is in use; the demo then goes on without the clicks.
  platform::display::SdlBackend* sdl = platform::display::Sdl();
  if (!sdl) {
    std::fprintf(stderr, "display_demo: --auto-click needs the SDL display\n");
    return;
  }
  // SDL events name their window by SDL's own id, not by HWND.
  Uint32 id = sdl->WindowIdOf(hwnd);
  const int at[3][2] = {{360, 230}, {400, 250}, {440, 230}};
  for (const auto& p : at)
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.windowID = id;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = p[0];
      e.button.y = p[1];
      // SDL copies the event into its queue, so the local one may go; the clicks are handled
      // later, not inside this call.
      SDL_PushEvent(&e);
    }
}

// Carries one bitmap to the rich edit, the way the chat display's emoticons go.
struct BitmapData final : IDataObject {
  // Starts at 1, the reference of whoever made the object; AppendPicture gives it up at its end.
  ULONG refs = 1;
  HBITMAP bitmap;
  // Takes over the bitmap: the last Release deletes it, so the caller must not.
  explicit BitmapData(HBITMAP b) : bitmap(b) {}
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDataObject)) return E_NOINTERFACE;
    *out = this;
    // The pointer handed out carries its own reference, which the receiver must release.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // The object deletes itself at zero, so it must come from new, and no member may be read after
    // that; hence the plain 0.
    if (--refs) return refs;
    DeleteObject(bitmap);
    delete this;
    return 0;
  }
  // Hands out a bitmap whatever format is asked for. It is a duplicate, so the receiver can free
  // its medium while this object still owns the original.
  HRESULT GetData(FORMATETC*, STGMEDIUM* m) override {
    *m = STGMEDIUM{};
    m->tymed = TYMED_GDI;
    m->hBitmap = static_cast<HBITMAP>(OleDuplicateData(bitmap, CF_BITMAP, 0));
    return m->hBitmap ? S_OK : E_HANDLE;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

// Adds text at the end and formats just that part: the length before and after gives the range.
// With 10 characters there and 4 added, 10 to 14 is selected and formatted.
void Append(HWND re, const char* text, DWORD effects, COLORREF color, LONG twips) {
  LONG old = static_cast<LONG>(SendMessageA(re, WM_GETTEXTLENGTH, 0, 0));
  // An empty selection at the end makes the replacement below an insertion.
  SendMessageA(re, EM_SETSEL, static_cast<WPARAM>(old), old);
  SendMessageA(re, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
  SendMessageA(re, EM_SETSEL, static_cast<WPARAM>(old), SendMessageA(re, WM_GETTEXTLENGTH, 0, 0));
  CHARFORMATA cf{};
  cf.cbSize = sizeof cf;
  // Bold and link are in the mask even when effects is 0, so new text does not inherit them from
  // the text before it.
  cf.dwMask = CFM_SIZE | CFM_COLOR | CFM_BOLD | CFM_LINK;
  cf.dwEffects = effects;
  // Twips are twentieths of a point: 210 is 10.5 points.
  cf.yHeight = twips;
  cf.crTextColor = color;
  SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  SendMessageA(re, EM_HIDESELECTION, TRUE, 0);
}

// A small picture put in at the end of the text through the OLE shapes.
void AppendPicture(HWND re) {
  HDC screen = GetDC(nullptr);
  // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and would give a
  // bitmap without colours.
  HBITMAP b = CreateCompatibleBitmap(screen, 20, 20);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  RECT all{0, 0, 20, 20};
  platform::FillSolidRect(dc, &all, RGB(0xFF, 0xD0, 0x20));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Ellipse(dc, 3, 3, 17, 17);
  SelectObject(dc, oldBrush);
  // The bitmap must leave the DC before it is handed on, as it cannot be selected elsewhere
  // meanwhile.
  SelectObject(dc, old);
  DeleteDC(dc);

  LONG end = static_cast<LONG>(SendMessageA(re, WM_GETTEXTLENGTH, 0, 0));
  SendMessageA(re, EM_SETSEL, static_cast<WPARAM>(end), end);
  IRichEditOle* ole = nullptr;
  SendMessageA(re, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
  // From here on data owns the bitmap, on the failing paths too.
  auto* data = new BitmapData(b);
  IOleClientSite* site = nullptr;
  ILockBytes* bytes = nullptr;
  IStorage* storage = nullptr;
  IOleObject* object = nullptr;
  FORMATETC fmt{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  // Each step needs the result of the one before; the first failure stops the chain and leaves the
  // later pointers null. TRUE lets the lock bytes free their memory with their last reference.
  if (ole && ole->GetClientSite(&site) == S_OK && CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes) == S_OK &&
      StgCreateDocfileOnILockBytes(bytes, STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE, 0, &storage) == S_OK &&
      OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_FORMAT, &fmt, site, storage,
                              reinterpret_cast<void**>(&object)) == S_OK) {
    REOBJECT reo{};
    reo.cbStruct = sizeof reo;
    object->GetUserClassID(&reo.clsid);
    // Puts the picture at the selection, which was set to the end of the text above.
    reo.cp = REO_CP_SELECTION;
    reo.dvaspect = DVASPECT_CONTENT;
    reo.poleobj = object;
    reo.pstg = storage;
    reo.polesite = site;
    ole->InsertObject(&reo);
  }
  // Gives up this function's references whether or not the insertion took place, skipping those
  // never obtained.
  for (IUnknown* u : std::initializer_list<IUnknown*>{object, storage, bytes, site, ole})
    if (u) u->Release();
  data->Release();
}

void AddRichEdit(HWND parent) {
  // ES_READONLY stops the user's typing but not EM_REPLACESEL, so Append still works.
  HWND re = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 20,
                            250, 440, 130, parent, nullptr, nullptr, nullptr);
  SendMessageA(re, WM_SETFONT, reinterpret_cast<WPARAM>(g.small), FALSE);
  SendMessageA(re, EM_SETEVENTMASK, 0, ENM_LINK);
  // Turned on before any text goes in, so that addresses are found as they are added.
  SendMessageA(re, EM_AUTOURLDETECT, TRUE, 0);
  Append(re, " 欢迎来到", 0, 0, 210);
  Append(re, "四人麻将", CFE_BOLD, RGB(0x5C, 0x83, 0xA3), 210);
  Append(re, " 您的位置： 一区 第3桌\r\n", 0, 0, 210);
  Append(re, " 东风：", 0, RGB(0x80, 0x80, 0x80), 210);
  Append(re, "我说红色大字！", CFE_BOLD, RGB(0xFF, 0, 0), 300);
  AppendPicture(re);
  Append(re, "\r\n 公告见 http://example.invalid/notice 或点", 0, RGB(0, 0x80, 0), 210);
  // Not an address, so detection would pass it by; CFE_LINK makes it a link by hand.
  Append(re, "这里", CFE_LINK, RGB(0, 0, 0xFF), 210);
  Append(re, "。\r\n", 0, 0, 210);
  for (int i = 1; i <= 4; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, " 第%d行：滚动条随文字增长。\r\n", i);
    Append(re, line, 0, RGB(0x40, 0x40, 0x40), 210);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 0;
  bool autoClick = false;
  const char* html = nullptr;
  const char* usage =
      "usage: display_demo [--seconds N] [--auto-click] [--html URL]\n"
      "  --seconds N    close after N seconds (0 or none: when the window is closed)\n"
      "  --auto-click   send three clicks through the display's own input (SDL only)\n"
      "  --html URL     show the page at URL in an HTML view below the demo\n"
      "  --help         this text\n";
  for (int i = 1; i < argc; ++i) {
    char* end = nullptr;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      long v = std::strtol(argv[++i], &end, 10);
      // Refuses trailing characters ("5x"), an empty value, negatives and more than a day. The
      // limit also keeps the milliseconds for SetTimer, at most 86400000, within a UINT.
      if (*end || end == argv[i] || v < 0 || v > 24 * 3600) {
        std::fprintf(stderr, "display_demo: bad --seconds %s (try --help)\n", argv[i]);
        return 2;
      }
      seconds = static_cast<int>(v);
    } else if (std::strcmp(argv[i], "--auto-click") == 0) {
      autoClick = true;
    } else if (std::strcmp(argv[i], "--html") == 0 && i + 1 < argc) {
      html = argv[++i];
    } else {
      // Also reached when --seconds or --html comes last without its value.
      std::fprintf(stderr, "display_demo: unknown argument %s (try --help)\n", argv[i]);
      return 2;
    }
  }
  std::printf("display backend: %s\n", platform::display::Current().Name());
  std::fflush(stdout);  // a reader of a pipe learns at once that the display is up

  // A negative height asks for the character height in pixels, without the internal leading.
  g.big = CreateFontA(-24, 0, 0, 0, 700, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
  g.small = CreateFontA(-14, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
  g.faces = ImageList_Create(16, 16, ILC_COLORDDB | ILC_MASK, 4, 1);
  // Three icons give the indexes 0 to 2 that Paint walks through.
  for (LPCSTR id : {IDI_ASTERISK, IDI_HAND, IDI_QUESTION}) ImageList_AddIcon(g.faces, LoadIconA(nullptr, id));

  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "DisplayDemo";
  RegisterClassA(&wc);
  // With --html the window is 300 pixels taller, and the page takes the strip from y = 400 that
  // the demo's drawing leaves free.
  HWND hwnd = CreateWindowExA(0, "DisplayDemo", "显示演示", WS_OVERLAPPEDWINDOW, 40, 40, 480, html ? 700 : 400, nullptr,
                              nullptr, nullptr, nullptr);
  if (!hwnd) {
    std::fprintf(stderr, "display_demo: no window\n");
    return 1;
  }
  AddRichEdit(hwnd);
  if (html) {
    // The view deletes itself when the window goes.
    auto* view = new DemoHtmlView;
    if (view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 400, 480, 700}, CWnd::FromHandle(hwnd), 1))
      view->Navigate(html);
  }
  ShowWindow(hwnd, SW_SHOW);
  // Paints now instead of waiting for the message loop.
  UpdateWindow(hwnd);
  if (seconds > 0) SetTimer(hwnd, 1, static_cast<UINT>(seconds) * 1000, nullptr);
  if (autoClick) AutoClick(hwnd);

  MSG m;
  // Ends on 0, the quit message, and also on -1, an error, which a plain truth test would take for
  // a message.
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  std::printf("%d clicks\n", static_cast<int>(g.clicks.size()));
  return 0;
}
