// The rich edit: its runs after editing, positions around objects, links,
// address detection, wrapping, scrolling, bad input, the COM-shaped road a
// bitmap takes into it, and its MFC wrapper.
#include <cstring>
#include <functional>

#include "platform/gdi/testing.h"
#include "platform/kernel/clock.h"
#include "platform/mfc/afxwin.h"
#include "platform/user/controls/richtext.h"
#include "tests/platform/controls/fixture.h"

namespace {

namespace t = platform::testing;
namespace rich = platform::controls::rich;
using ctl::Log;

constexpr int kId = 1005;

struct RichEdit : ctl::Fixture {
  HWND re{};
  HFONT font{};
  void SetUp() override {
    ctl::Fixture::SetUp();
    t::UseBoxGlyphs(true);
    font = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
  }
  void TearDown() override {
    ctl::Fixture::TearDown();
    DeleteObject(font);
    t::UseBoxGlyphs(false);
  }
  HWND MakeRich(DWORD style = DWORD{WS_VSCROLL} | ES_MULTILINE, int w = 200, int h = 120, const char* cls = "RICHEDIT") {
    re = Make(cls, "", style, 10, 10, w, h, kId);
    SendMessageA(re, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    Settle();
    return re;
  }
  LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) { return SendMessageA(re, m, w, l); }
  LONG Length() { return static_cast<LONG>(Send(WM_GETTEXTLENGTH)); }
  void Sel(LONG a, LONG b) {
    CHARRANGE r{a, b};
    Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  }
  CHARRANGE GetSel() {
    CHARRANGE r{};
    Send(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  void Replace(const char* s) { Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(s)); }
  std::string SelText() {
    std::string buf(static_cast<size_t>(Length()) + 1, '\0');
    LRESULT n = Send(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buf.data()));
    buf.resize(static_cast<size_t>(n));
    return buf;
  }
  BOOL Format(WPARAM scope, DWORD mask, DWORD effects, LONG height = 0, COLORREF color = 0, const char* face = nullptr) {
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = mask;
    cf.dwEffects = effects;
    cf.yHeight = height;
    cf.crTextColor = color;
    if (face) std::strncpy(cf.szFaceName, face, sizeof cf.szFaceName - 1);
    return static_cast<BOOL>(Send(EM_SETCHARFORMAT, scope, reinterpret_cast<LPARAM>(&cf)));
  }
  // What the chat display does for one piece: append, select it, format it, hide the selection.
  void Append(const char* text, DWORD effects = 0, COLORREF color = 0, LONG height = 180) {
    LONG old = Length();
    Sel(old, old);
    Replace(text);
    Sel(old, Length());
    Format(SCF_SELECTION, CFM_SIZE | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_LINK, effects, height,
           color);
    Send(EM_HIDESELECTION, TRUE);
  }
  // "text|effects" per run, breaks as "\r".
  std::vector<std::string> Runs() {
    std::vector<std::string> out;
    for (const t::RichRun& r : t::RichEditRuns(re))
      out.push_back((r.object ? std::string("[obj]") : r.text) + "|" + std::to_string(r.format.dwEffects & 0xFF));
    return out;
  }
  // Client rectangle of the control in the parent's client coordinates.
  int Ink(RECT r, uint32_t rgb) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if ((t::ClientPixel(re, x, y) & 0xFFFFFF) == rgb) ++n;
    return n;
  }
};

HBITMAP SolidBitmap(int w, int h, COLORREF c) {
  HDC screen = GetDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  RECT r{0, 0, w, h};
  platform::FillSolidRect(dc, &r, c);
  SelectObject(dc, old);
  DeleteDC(dc);
  return b;
}

TEST_F(RichEdit, RunsAfterATableOfOperations) {
  MakeRich();
  struct Step {
    const char* what;
    std::function<void(RichEdit&)> op;
    std::vector<std::string> runs;
    LONG length;
  };
  const Step steps[] = {
      {"insert", [](RichEdit& f) { f.Replace("abcdef"); }, {"abcdef|0"}, 6},
      {"bold inside splits the run",
       [](RichEdit& f) {
         f.Sel(2, 4);
         f.Format(SCF_SELECTION, CFM_BOLD, CFE_BOLD);
       },
       {"ab|0", "cd|1", "ef|0"}, 6},
      {"replace across the runs takes the first character's format",
       [](RichEdit& f) {
         f.Sel(1, 3);
         f.Replace("XY");
       },
       {"aXY|0", "d|1", "ef|0"}, 6},
      {"a line break makes a paragraph",
       [](RichEdit& f) {
         f.Sel(6, 6);
         f.Replace("\r\n中文");
       },
       {"aXY|0", "d|1", "ef|0", "\r|0", "中文|0"}, 11},
      {"the same format again merges",
       [](RichEdit& f) {
         f.Sel(0, 11);
         f.Format(SCF_SELECTION, CFM_BOLD, 0);
       },
       {"aXYdef|0", "\r|0", "中文|0"}, 11},
      {"a position inside a double-byte character means its start",
       [](RichEdit& f) {
         f.Sel(8, 10);  // 8 is the trail byte of 中
         f.Format(SCF_SELECTION, CFM_ITALIC, CFE_ITALIC);
       },
       {"aXYdef|0", "\r|0", "中|2", "文|0"}, 11},
      {"clear after select all",
       [](RichEdit& f) {
         f.Sel(0, -1);
         f.Send(WM_CLEAR);
       },
       {}, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.op(*this);
    EXPECT_EQ(Runs(), s.runs);
    EXPECT_EQ(Length(), s.length);
  }
  // Read-only refuses WM_CLEAR but not EM_REPLACESEL (the display appends while read-only).
  Replace("x");
  Send(EM_SETREADONLY, TRUE);
  Sel(0, -1);
  Send(WM_CLEAR);
  EXPECT_EQ(Length(), 1);
  Sel(1, 1);
  Replace("y");
  EXPECT_EQ(Length(), 2);
}

TEST_F(RichEdit, TextAndFormatsReadBack) {
  MakeRich();
  Append("红", 0, RGB(255, 0, 0), 300);
  Append("粗体\n", CFE_BOLD, RGB(0, 0, 255));
  CHARFORMATA cf{};
  cf.cbSize = sizeof cf;
  Sel(0, 2);
  EXPECT_EQ(Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)) & CFM_SIZE, CFM_SIZE);
  EXPECT_EQ(cf.yHeight, 300);
  EXPECT_EQ(cf.crTextColor, RGB(255, 0, 0));
  EXPECT_EQ(cf.dwEffects & CFE_AUTOCOLOR, 0u);
  // Mixed selection: size and colour differ, so their mask bits go.
  Sel(0, 6);
  DWORD mask = static_cast<DWORD>(Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
  EXPECT_EQ(mask & (CFM_SIZE | CFM_COLOR | CFM_BOLD), 0u);
  EXPECT_EQ(mask & CFM_FACE, static_cast<DWORD>(CFM_FACE));
  // The default format comes from WM_SETFONT: -12 pixels is 180 twips.
  Send(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
  EXPECT_EQ(cf.yHeight, 180);
  EXPECT_STREQ(cf.szFaceName, "宋体");
  EXPECT_EQ(cf.bCharSet, 134);
  EXPECT_EQ(Length(), 7);
  char buf[32];
  EXPECT_EQ(GetWindowTextA(re, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "红粗体\r");
  EXPECT_EQ(Send(EM_GETLINECOUNT), 2);
}

// A minimal data object carrying one bitmap, as the chat display writes it.
struct BitmapData final : IDataObject {
  ULONG refs = 1;
  STGMEDIUM medium{};
  static inline int alive = 0;
  BitmapData(HBITMAP b) {
    medium.tymed = TYMED_GDI;
    medium.hBitmap = b;
    ++alive;
  }
  ~BitmapData() { --alive; }
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    if (--refs) return refs;
    ReleaseStgMedium(&medium);
    delete this;
    return 0;
  }
  HRESULT GetData(FORMATETC*, STGMEDIUM* out) override {
    HANDLE copy = OleDuplicateData(medium.hBitmap, CF_BITMAP, 0);
    if (!copy) return E_HANDLE;
    *out = STGMEDIUM{};
    out->tymed = TYMED_GDI;
    out->hBitmap = static_cast<HBITMAP>(copy);
    return S_OK;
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

// The picture's road into the control, step by step as the chat display takes it.
HRESULT InsertBitmap(IRichEditOle* ole, HBITMAP bitmap) {
  auto* data = new BitmapData(bitmap);
  IOleClientSite* site = nullptr;
  if (ole->GetClientSite(&site) != S_OK) return E_FAIL;
  ILockBytes* bytes = nullptr;
  EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
  IStorage* storage = nullptr;
  EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE, 0, &storage), S_OK);
  FORMATETC fmt{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  IOleObject* object = nullptr;
  EXPECT_EQ(OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_FORMAT, &fmt, site, storage,
                                    reinterpret_cast<void**>(&object)),
            S_OK);
  EXPECT_EQ(OleSetContainedObject(object, TRUE), S_OK);
  REOBJECT reo{};
  reo.cbStruct = sizeof reo;
  EXPECT_EQ(object->GetUserClassID(&reo.clsid), S_OK);
  reo.cp = REO_CP_SELECTION;
  reo.dvaspect = DVASPECT_CONTENT;
  reo.poleobj = object;
  reo.pstg = storage;
  reo.polesite = site;
  HRESULT hr = ole->InsertObject(&reo);
  object->Release();
  site->Release();
  storage->Release();
  bytes->Release();
  data->Release();
  return hr;
}

TEST_F(RichEdit, APictureReplacesTheSelectionAndCountsOnePosition) {
  MakeRich();
  Append("ab中c");
  IRichEditOle* ole = nullptr;
  ASSERT_TRUE(Send(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole)));
  Sel(2, 4);  // 中
  ASSERT_EQ(InsertBitmap(ole, SolidBitmap(10, 8, RGB(0, 200, 0))), S_OK);
  EXPECT_EQ(BitmapData::alive, 0) << "the data object and its bitmap are gone";
  EXPECT_EQ(Runs(), (std::vector<std::string>{"ab|0", "[obj]|0", "c|0"}));
  EXPECT_EQ(Length(), 4);
  EXPECT_EQ(GetSel().cpMin, 3);
  EXPECT_EQ(GetSel().cpMax, 3);
  EXPECT_EQ(ole->GetObjectCount(), 1);

  // Positions around it: one each side, selecting it gives one placeholder.
  struct Case {
    LONG a, b;
    const char* text;
  };
  const Case cases[] = {{0, -1, "ab?c"}, {2, 3, "?"}, {1, 4, "b?c"}, {3, 4, "c"}, {2, 2, ""}};
  for (const Case& c : cases) {
    Sel(c.a, c.b);
    EXPECT_EQ(SelText(), c.text) << c.a << ".." << c.b;
  }
  // Drawn at its size, its bottom on the baseline.
  Send(EM_SETSEL, 4, 4);
  UpdateWindow(re);
  EXPECT_EQ(Ink(RECT{0, 0, 60, 30}, 0x00C800), 80);

  // Another at an empty selection goes between, a third at an explicit position.
  Sel(1, 1);
  ASSERT_EQ(InsertBitmap(ole, SolidBitmap(4, 4, 0)), S_OK);
  EXPECT_EQ(Runs(), (std::vector<std::string>{"a|0", "[obj]|0", "b|0", "[obj]|0", "c|0"}));
  EXPECT_EQ(ole->GetObjectCount(), 2);
  // A destroyed control's interface fails calmly.
  DestroyWindow(re);
  IOleClientSite* site = nullptr;
  EXPECT_EQ(ole->GetClientSite(&site), E_FAIL);
  EXPECT_EQ(site, nullptr);
  REOBJECT reo{};
  reo.cbStruct = sizeof reo;
  EXPECT_EQ(ole->InsertObject(&reo), E_FAIL);
  ole->Release();
}

TEST_F(RichEdit, TheShimRefusesBadArguments) {
  ILockBytes* bytes = nullptr;
  EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, nullptr), E_POINTER);
  IStorage* storage = nullptr;
  EXPECT_EQ(StgCreateDocfileOnILockBytes(nullptr, 0x1012, 0, &storage), E_INVALIDARG);
  EXPECT_EQ(storage, nullptr);
  IOleObject* object = nullptr;
  EXPECT_EQ(OleCreateStaticFromData(nullptr, IID_IOleObject, OLERENDER_FORMAT, nullptr, nullptr, nullptr,
                                    reinterpret_cast<void**>(&object)),
            E_INVALIDARG);
  // A data object whose bitmap is no bitmap: GetData fails with E_HANDLE, passed on.
  auto* bad = new BitmapData(nullptr);
  FORMATETC fmt{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  EXPECT_EQ(OleCreateStaticFromData(bad, IID_IOleObject, OLERENDER_FORMAT, &fmt, nullptr, nullptr,
                                    reinterpret_cast<void**>(&object)),
            E_HANDLE);
  FORMATETC text{1, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  EXPECT_EQ(OleCreateStaticFromData(bad, IID_IOleObject, OLERENDER_FORMAT, &text, nullptr, nullptr,
                                    reinterpret_cast<void**>(&object)),
            DV_E_FORMATETC);
  bad->Release();
  EXPECT_EQ(OleDuplicateData(nullptr, CF_BITMAP, 0), nullptr);
  EXPECT_EQ(OleSetContainedObject(nullptr, TRUE), E_INVALIDARG);
  ReleaseStgMedium(nullptr);
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
  EXPECT_EQ(bytes->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)), E_NOINTERFACE);
  bytes->Release();
  // An object that is not one of our static pictures is refused by the control.
  MakeRich();
  IRichEditOle* ole = nullptr;
  Send(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
  REOBJECT reo{};
  reo.cbStruct = sizeof reo;
  EXPECT_EQ(ole->InsertObject(&reo), E_INVALIDARG);
  EXPECT_EQ(ole->InsertObject(nullptr), E_INVALIDARG);
  EXPECT_EQ(Length(), 0);
  ole->Release();
  EXPECT_FALSE(Send(EM_GETOLEINTERFACE, 0, 0));
}

LRESULT LinkAnswer = 0;
CHARRANGE LastLink{};
UINT LastLinkMsg = 0;

TEST_F(RichEdit, AClickOnALinkSendsItsRange) {
  platform::clock::SetManual(platform::clock::NowMs());
  MakeRich();
  ctl::NotifyAnswer() = [](NMHDR* hdr) -> LRESULT {
    if (hdr->code != EN_LINK) return 0;
    auto* link = reinterpret_cast<ENLINK*>(hdr);
    if (link->msg == WM_LBUTTONDOWN) {
      LastLink = link->chrg;
      LastLinkMsg = link->msg;
      return LinkAnswer;
    }
    return 0;
  };
  Append("看 ");
  Append("链接", CFE_LINK);
  Append("之后");
  Sel(0, 0);
  UpdateWindow(re);
  // Box glyphs: 宋体 12 pixels, a double-byte character 12 wide, a blank 6; the margin is 1.
  int linkX = 1 + 12 + 6 + 2;  // the left half of 链
  auto Click = [&](int x, int y) {
    ctl::Fixture::Click(x, y);
    platform::clock::Advance(1000);  // single clicks, never a double click
  };
  Click(10 + linkX, 10 + 5);
  EXPECT_TRUE(ctl::Commands(WM_NOTIFY).empty()) << "no EN_LINK without ENM_LINK in the event mask";
  EXPECT_EQ(GetSel().cpMin, 3) << "the click placed the caret";

  EXPECT_EQ(Send(EM_SETEVENTMASK, 0, ENM_LINK), 0);
  EXPECT_EQ(Send(EM_GETEVENTMASK), ENM_LINK);
  Sel(0, 0);
  LinkAnswer = 1;
  Click(10 + linkX, 10 + 5);
  EXPECT_EQ(LastLinkMsg, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(LastLink.cpMin, 3);
  EXPECT_EQ(LastLink.cpMax, 7);
  EXPECT_EQ(GetSel().cpMax, 0) << "a handled EN_LINK keeps the click from the control";
  // Outside the link: no notice.
  LastLinkMsg = 0;
  Click(10 + 3, 10 + 5);
  EXPECT_EQ(LastLinkMsg, 0u);
  // The parent may pass: the control then takes the click.
  LinkAnswer = 0;
  Click(10 + linkX, 10 + 5);
  EXPECT_EQ(LastLinkMsg, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_GT(GetSel().cpMin, 0);
  platform::clock::SetReal();
}

TEST_F(RichEdit, AddressesGetTheLinkEffectAsTheyAreAppended) {
  MakeRich(DWORD{WS_VSCROLL} | ES_MULTILINE, 600, 200);
  struct Case {
    const char* text;
    std::vector<std::string> links;
  };
  const Case cases[] = {
      {"见 http://a.example/x?y=1 吧", {"http://a.example/x?y=1"}},
      {"HTTPS://b.example/p.", {"HTTPS://b.example/p"}},
      {"去www.c.example看看", {"www.c.example"}},
      {"http:// 空地址 www.", {}},
      {"xwww.d.example 不是", {}},
      {"<http://e.example>", {"http://e.example"}},
      {"两个 http://f.example 和 www.g.example", {"http://f.example", "www.g.example"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Sel(0, -1);
    Send(WM_CLEAR);
    Send(EM_AUTOURLDETECT, TRUE);
    Append(c.text, 0, RGB(0, 0, 128));  // the format sent after the append does not undo the link
    std::vector<std::string> links;
    for (const t::RichRun& r : t::RichEditRuns(re))
      if (r.format.dwEffects & CFE_LINK) links.push_back(r.text);
    EXPECT_EQ(links, c.links);
  }
  // Detection off: addresses appended stay plain, those already linked stay links.
  Send(EM_AUTOURLDETECT, FALSE);
  Append(" http://h.example");
  int links = 0;
  for (const t::RichRun& r : t::RichEditRuns(re)) links += (r.format.dwEffects & CFE_LINK) ? 1 : 0;
  EXPECT_EQ(links, 2);
  // An address appended in two pieces is one link.
  Sel(0, -1);
  Send(WM_CLEAR);
  Send(EM_AUTOURLDETECT, TRUE);
  Append("http://i.exa");
  Append("mple/z 完");
  std::vector<std::string> got;
  for (const t::RichRun& r : t::RichEditRuns(re))
    if (r.autoLink) got.push_back(r.text);
  EXPECT_EQ(got, (std::vector<std::string>{"http://i.example/z"}));
}

TEST_F(RichEdit, ALongGbkLineWrapsBetweenCharacters) {
  // 100 pixels wide, no scroll bar: 98 for text after the margins.
  MakeRich(ES_MULTILINE, 100, 200);
  std::string line;
  for (int i = 0; i < 20; ++i) line += "麻将";
  Append(("a" + line).c_str());  // one byte first, so a cut at an even width would split a character
  LRESULT lines = Send(EM_GETLINECOUNT);
  EXPECT_EQ(lines, 6) << "41 characters at 12 pixels, 8 to a line (1 + 7 on the first)";
  for (LRESULT i = 0; i < lines; ++i) {
    LONG start = static_cast<LONG>(Send(EM_LINEINDEX, static_cast<WPARAM>(i)));
    EXPECT_EQ(start % 2, i == 0 ? 0 : 1) << "line " << i << " starts on a character";
  }
  EXPECT_EQ(Send(EM_LINEINDEX, 1), 15);
  // Words of single-byte text break at blanks; a word longer than the line breaks anywhere.
  Sel(0, -1);
  Send(WM_CLEAR);
  Append("aaaa bbbb cccc dddd eeee ffffffffffffffffffffffffffffff");
  EXPECT_EQ(Send(EM_LINEINDEX, 1), 15) << "98 pixels hold 16 half-width characters: 'aaaa bbbb cccc ' fits";
  EXPECT_GE(Send(EM_GETLINECOUNT), 4);
}

TEST_F(RichEdit, ScrollingToTheBottomShowsTheLastLine) {
  MakeRich(DWORD{WS_VSCROLL} | ES_MULTILINE, 200, 100);
  for (int i = 0; i < 40; ++i) Append("第一行\r\n", 0, RGB(0, 0, 255));
  Append("最后一行", 0, RGB(255, 0, 0));
  UpdateWindow(re);
  RECT text{0, 0, 180, 100};
  EXPECT_EQ(Ink(text, 0xFF0000), 0) << "the last line is out of view";
  EXPECT_GT(Ink(text, 0x0000FF), 0);
  EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), 0);

  Send(WM_VSCROLL, SB_BOTTOM);
  UpdateWindow(re);
  EXPECT_EQ(Ink(RECT{0, 80, 180, 100}, 0xFF0000), 4 * 12 * 12) << "four whole red cells at the bottom";
  EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), (41 * 12 - 100) / 12) << "the top line partly shown";

  // The scroll bar is drawn: a thumb near the bottom of the track.
  EXPECT_NE(t::ClientPixel(re, 190, 50) & 0xFFFFFF, 0xFFFFFFu);
  Send(EM_LINESCROLL, 0, -100);
  EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), 0) << "scrolling clamps at the top";
  Send(EM_LINESCROLL, 0, 3);
  EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), 3);
  Send(WM_VSCROLL, SB_TOP);
  EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), 0);
  // A click on the lower arrow scrolls a line, the wheel three a notch.
  Click(10 + 195, 10 + 95);
  EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), 1);
  SetFocus(re);
  t::Wheel(-120, X(60), Y(60));
  t::RunUntilIdle();
  EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), 4);
  // Dragging the thumb to the bottom of the track shows the end.
  Send(WM_VSCROLL, SB_TOP);
  UpdateWindow(re);
  t::MouseDown(X(10 + 192), Y(10 + 18));
  t::RunUntilIdle();
  t::MouseMove(X(10 + 192), Y(10 + 200));
  t::RunUntilIdle();
  t::MouseUp(X(10 + 192), Y(10 + 200));
  t::RunUntilIdle();
  EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), (41 * 12 - 100) / 12);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(RichEdit, HiddenAndShownSelection) {
  MakeRich(ES_MULTILINE | ES_NOHIDESEL, 200, 60);
  Append("选中");
  Sel(0, 4);
  Send(EM_HIDESELECTION, FALSE);
  UpdateWindow(re);
  // Box glyphs fill their cells: selected text is drawn in the highlight text colour (white).
  EXPECT_EQ(Ink(RECT{0, 0, 40, 20}, 0), 0);
  Send(EM_HIDESELECTION, TRUE);
  UpdateWindow(re);
  EXPECT_EQ(Ink(RECT{0, 0, 40, 20}, 0), 2 * 12 * 12);
  // Moved while hidden, shown again: only the new range is highlighted.
  Sel(2, 4);
  UpdateWindow(re);
  EXPECT_EQ(Ink(RECT{0, 0, 40, 20}, 0), 2 * 12 * 12);
  Send(EM_HIDESELECTION, FALSE);
  UpdateWindow(re);
  EXPECT_EQ(Ink(RECT{0, 0, 13, 20}, 0), 12 * 12);
  EXPECT_EQ(Ink(RECT{13, 0, 40, 20}, 0), 0);
}

TEST_F(RichEdit, AShrunkDocumentIsShownFromWhereItNowEnds) {
  MakeRich(DWORD{WS_VSCROLL} | ES_MULTILINE, 200, 100);
  for (int i = 0; i < 40; ++i) Append("第一行\r\n", 0, RGB(0, 0, 255));
  Send(WM_VSCROLL, SB_BOTTOM);
  UpdateWindow(re);
  ASSERT_GT(Send(EM_GETFIRSTVISIBLELINE), 0);
  // Everything replaced by one short red line in a burst of changes, then drawn.
  Sel(0, -1);
  Replace("");
  Append("短", 0, RGB(255, 0, 0));
  EXPECT_EQ(Send(EM_GETFIRSTVISIBLELINE), 0);
  UpdateWindow(re);
  EXPECT_EQ(Ink(RECT{0, 0, 180, 100}, 0xFF0000), 12 * 12);
  EXPECT_EQ(Ink(RECT{0, 0, 180, 100}, 0x0000FF), 0);
}

TEST_F(RichEdit, BadInputIsClamped) {
  MakeRich();
  Append("abc");
  struct Case {
    LONG height;
    const char* face;
    BYTE charset;
    LONG wantHeight;
    const char* wantFace;
    BYTE wantCharset;
  };
  const Case cases[] = {
      {1000000, "黑体", 134, rich::kMaxTwips, "黑体", 134},
      {0, "", 0, rich::kMinTwips, "黑体", 0},  // an empty face keeps the one before
      {-40, "宋体", 99, rich::kMinTwips, "宋体", 134},
  };
  for (const Case& c : cases) {
    Sel(0, 3);
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_SIZE | CFM_FACE | CFM_CHARSET;
    cf.yHeight = c.height;
    cf.bCharSet = c.charset;
    std::strncpy(cf.szFaceName, c.face, sizeof cf.szFaceName - 1);
    EXPECT_TRUE(Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
    t::RichRun r = t::RichEditRuns(re).at(0);
    EXPECT_EQ(r.format.yHeight, c.wantHeight);
    EXPECT_STREQ(r.format.szFaceName, c.wantFace);
    EXPECT_EQ(r.format.bCharSet, c.wantCharset);
    UpdateWindow(re);  // drawn without trouble
  }
  // A face name without its terminator, a short record, null pointers.
  CHARFORMATA cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_FACE;
  std::memset(cf.szFaceName, 'F', sizeof cf.szFaceName);
  EXPECT_TRUE(Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
  EXPECT_EQ(std::strlen(t::RichEditRuns(re).at(0).format.szFaceName), 31u);
  cf.cbSize = 20;
  EXPECT_FALSE(Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
  EXPECT_FALSE(Send(EM_SETCHARFORMAT, SCF_SELECTION, 0));
  EXPECT_FALSE(Send(EM_GETCHARFORMAT, SCF_SELECTION, 0));
  Sel(3, 3);
  Send(EM_REPLACESEL, 0, 0);
  Send(EM_EXSETSEL, 0, 0);
  Send(EM_EXGETSEL, 0, 0);
  // Positions outside the text are clamped to it.
  const CHARRANGE ranges[] = {{-5, 2}, {2, 1000}, {1000, 2000}, {5, -1}};
  const CHARRANGE want[] = {{0, 0}, {2, 3}, {3, 3}, {3, 3}};  // cpMin -1..: no selection, caret kept
  for (size_t i = 0; i < std::size(ranges); ++i) {
    Sel(0, 0);
    Sel(ranges[i].cpMin, ranges[i].cpMax);
    CHARRANGE got = GetSel();
    EXPECT_EQ(got.cpMin, want[i].cpMin) << i;
    EXPECT_EQ(got.cpMax, want[i].cpMax) << i;
  }
  // A lead byte without its trail byte is no character.
  Sel(3, 3);
  Replace("\xD6");
  Replace("\xD0\n");
  EXPECT_EQ(Length(), 6);
  Sel(3, 5);
  EXPECT_EQ(SelText(), "??");
  // Faces and sizes from remote text, each a font of its own: drawn without running out.
  for (int i = 0; i < 200; ++i) {
    std::string face = "face" + std::to_string(i);
    Append("字", 0, 0, 100 + i * 10);
    LONG end = Length();
    Sel(end - 2, end);
    Format(SCF_SELECTION, CFM_FACE, 0, 0, 0, face.c_str());
  }
  UpdateWindow(re);
  EXPECT_EQ(t::RichEditRuns(re).back().format.yHeight, 100 + 199 * 10);
  Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 60000));
  Send(EM_LINESCROLL, 0, 0x7FFFFFFF);
  Send(EM_LINEINDEX, 1000000);
  EXPECT_EQ(Send(EM_LINEINDEX, 1000000), -1);
}

TEST_F(RichEdit, TypingEditsWholeCharactersAndAnEmptySelectionKeepsItsFormat) {
  MakeRich();
  SetFocus(re);
  Type("中a");
  EXPECT_EQ(Length(), 3);
  Press(VK_BACK);
  Press(VK_BACK);
  EXPECT_EQ(Length(), 0) << "the second backspace took the double-byte character whole";
  Type("xy");
  Sel(0, 0);
  Press(VK_DELETE);
  EXPECT_EQ(Runs(), std::vector<std::string>{"y|0"});
  // A format set on the empty selection is the next insertion's there, and only there.
  Sel(1, 1);
  Format(SCF_SELECTION, CFM_BOLD, CFE_BOLD);
  Replace("B");
  Sel(0, 0);
  Format(SCF_SELECTION, CFM_ITALIC, CFE_ITALIC);
  Sel(2, 2);
  Replace("n");
  EXPECT_EQ(Runs(), (std::vector<std::string>{"y|0", "Bn|1"}));
  Send(EM_SETREADONLY, TRUE);
  Type("z");
  Press(VK_BACK);
  EXPECT_EQ(Length(), 3) << "read-only takes no typing";
}

TEST_F(RichEdit, ColouredRunsAreDrawnInTheirColours) {
  MakeRich(ES_MULTILINE, 300, 60);
  Append("红", 0, RGB(255, 0, 0));
  Append("绿", 0, RGB(0, 128, 0), 300);
  UpdateWindow(re);
  // 180 twips = 12 pixels, 300 twips = 20 pixels: one full cell each.
  EXPECT_EQ(Ink(RECT{0, 0, 100, 40}, 0xFF0000), 12 * 12);
  EXPECT_EQ(Ink(RECT{0, 0, 100, 40}, 0x008000), 20 * 20);
  // Both on one baseline: the small cell ends where the large one does.
  int redBottom = 0, greenBottom = 0;
  for (int y = 0; y < 40; ++y) {
    if ((t::ClientPixel(re, 5, y) & 0xFFFFFF) == 0xFF0000) redBottom = y;
    if ((t::ClientPixel(re, 20, y) & 0xFFFFFF) == 0x008000) greenBottom = y;
  }
  EXPECT_NEAR(redBottom, greenBottom, 2);
}

TEST_F(RichEdit, TheWrapperAndTheOleException) {
  CWnd parent;
  parent.Attach(top);
  CRichEditCtrl ctrl;
  ASSERT_TRUE(ctrl.Create(DWORD{WS_CHILD | WS_VISIBLE} | ES_MULTILINE, CRect(0, 0, 200, 100), &parent, 77));
  ctrl.ReplaceSel("hello world");
  ctrl.SetSel(6, -1);
  EXPECT_STREQ(static_cast<LPCSTR>(ctrl.GetSelText()), "world");
  long a = 0, b = 0;
  ctrl.GetSel(a, b);
  EXPECT_EQ(a, 6);
  EXPECT_EQ(b, 11);
  CHARFORMAT cf{};
  cf.dwMask = CFM_BOLD;
  cf.dwEffects = CFE_BOLD;
  EXPECT_TRUE(ctrl.SetSelectionCharFormat(cf));
  CHARFORMAT got{};
  ctrl.GetSelectionCharFormat(got);
  EXPECT_EQ(got.dwEffects & CFE_BOLD, static_cast<DWORD>(CFE_BOLD));
  EXPECT_EQ(ctrl.SetEventMask(ENM_LINK), 0u);
  EXPECT_EQ(ctrl.GetLineCount(), 1);
  IRichEditOle* ole = ctrl.GetIRichEditOle();
  ASSERT_NE(ole, nullptr);
  ole->Release();
  EXPECT_TRUE(AfxInitRichEdit());
  try {
    AfxThrowOleException(E_OUTOFMEMORY);
    ADD_FAILURE();
  } catch (COleException* e) {
    EXPECT_EQ(e->m_sc, E_OUTOFMEMORY);
    e->Delete();
  }
  ctrl.DestroyWindow();
  parent.Detach();
}

// ---- the document alone ------------------------------------------------------------

// Every character one cell of 10 × 12 (ascent 10); counts what it measures.
struct CountingMeasurer : rich::Measurer {
  int measured = 0;
  Metrics FontMetrics(const rich::Format&) override { return {12, 10}; }
  int CharWidth(const rich::Format&, std::string_view) override {
    ++measured;
    return 10;
  }
};

TEST(RichDocument, AppendingLaysOutOnlyTheNewParagraph) {
  rich::Document doc;
  CountingMeasurer m;
  doc.SetWidth(1000);
  rich::Format f;
  for (int i = 0; i < 1000; ++i) doc.Replace(doc.Length(), doc.Length(), "line of text\n", f);
  EXPECT_EQ(doc.LineCount(m), 1001);
  m.measured = 0;
  doc.Replace(doc.Length(), doc.Length(), "new one\n", f);
  EXPECT_EQ(doc.LineCount(m), 1002);
  EXPECT_EQ(m.measured, 7) << "only the appended characters were measured";
  EXPECT_EQ(doc.Height(m), 1002 * 12);
  // A change of width lays everything out again.
  doc.SetWidth(50);
  EXPECT_EQ(doc.LineCount(m), 1000 * 3 + 2 + 1);
}

}  // namespace
