// A rich edit driven by any sequence of its messages with any arguments:
// it must stay consistent (text length, selection within the text) and
// never read or write out of bounds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/user/richedit.h"
#include "platform/user/richole.h"
#include "platform/user/user.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Once the input runs out, Byte gives zeros, so a step begun on the last bytes still completes
// with defined arguments.
struct Reader {
  const uint8_t* p;
  size_t n;
  bool Empty() const { return n == 0; }
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  // Takes the high byte first: 00 00 01 02 gives 258, and four FF bytes give -1.
  LONG Long() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<LONG>(v);
  }
  std::string Text() {
    // std::min holds n by reference, so the limit is what remains after the length byte is taken:
    // a length of 200 with 5 bytes left gives 5.
    size_t len = std::min<size_t>(Byte(), n);
    std::string s(reinterpret_cast<const char*>(p), len);
    p += len;
    n -= len;
    return s;
  }
};

// Both windows are made once and serve every input; top is initialised first because it is the
// parent of re.
HWND Control() {
  static HWND top = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 240, 160, nullptr, nullptr, nullptr,
                                    nullptr);
  static HWND re = CreateWindowExA(0, "RICHEDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, 0, 0, 200, 120,
                                   top, nullptr, nullptr, nullptr);
  return re;
}

// The selection is a picture of a few pixels, through the OLE shapes.
void Picture(HWND re, int w, int h) {
  IRichEditOle* ole = nullptr;
  SendMessageA(re, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
  Check(ole != nullptr);
  HBITMAP b = CreateBitmap(w, h, 1, 1, nullptr);
  // Lives on the stack, so the reference counts are fixed numbers and Release frees nothing. Only
  // GetData supplies anything.
  struct Data final : IDataObject {
    HBITMAP bitmap;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetData(FORMATETC*, STGMEDIUM* m) override {
      *m = STGMEDIUM{};
      m->tymed = TYMED_GDI;
      // The receiver of the medium frees its bitmap, so it gets a duplicate; the original stays
      // with Picture, which deletes it below.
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
  } data;
  data.bitmap = b;
  IOleObject* object = nullptr;
  if (OleCreateStaticFromData(&data, IID_IOleObject, OLERENDER_FORMAT, nullptr, nullptr, nullptr,
                              reinterpret_cast<void**>(&object)) == S_OK) {
    REOBJECT reo{};
    reo.cbStruct = sizeof reo;
    // Inserts at the current selection, wherever earlier steps left it, instead of at a fixed
    // position.
    reo.cp = REO_CP_SELECTION;
    reo.poleobj = object;
    Check(ole->InsertObject(&reo) == S_OK);
    object->Release();
  }
  if (b) DeleteObject(b);
  ole->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HWND re = Control();
  SendMessageA(re, EM_SETREADONLY, FALSE, 0);
  // The control still holds the last input's text. 0 to -1 selects all of it, which WM_CLEAR then
  // deletes, so the selection has to come first.
  SendMessageA(re, EM_SETSEL, 0, -1);
  SendMessageA(re, WM_CLEAR, 0, 0);
  Reader in{data, size};
  // The cap bounds the time spent on a long input, as a step may use as little as one byte.
  for (int steps = 0; !in.Empty() && steps < 200; ++steps) {
    switch (in.Byte() % 12) {
      case 0: {
        std::string t = in.Text();
        SendMessageA(re, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(t.c_str()));
        break;
      }
      case 1: {
        // Braces evaluate left to right, so the first value is cpMin. The range may be negative,
        // reversed or far past the text.
        CHARRANGE r{in.Long(), in.Long()};
        SendMessageA(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
        break;
      }
      case 2: {
        CHARFORMATA cf{};
        uint8_t raw[sizeof cf];
        for (uint8_t& b : raw) b = in.Byte();
        std::memcpy(&cf, raw, sizeof cf);
        // An odd size is replaced by the true one, so many inputs get past a size check; even
        // values go through as they came.
        if (cf.cbSize & 1) cf.cbSize = sizeof cf;
        SendMessageA(re, EM_SETCHARFORMAT, in.Byte() % 5, reinterpret_cast<LPARAM>(&cf));
        break;
      }
      case 3: SendMessageA(re, WM_CLEAR, 0, 0); break;
      case 4: SendMessageA(re, EM_AUTOURLDETECT, in.Byte() & 1, 0); break;
      // Going through uint32_t stops sign extension: -1 becomes 0xFFFFFFFF, with the scroll code
      // in its low word and the position in its high word.
      case 5: SendMessageA(re, WM_VSCROLL, static_cast<WPARAM>(static_cast<uint32_t>(in.Long())), 0); break;
      case 6: SendMessageA(re, EM_LINESCROLL, 0, in.Long()); break;
      // Paints what earlier steps invalidated, then marks the whole control for a later paint.
      case 7: UpdateWindow(re), InvalidateRect(re, nullptr, TRUE); break;
      case 8: {
        SendMessageA(re, EM_SETEVENTMASK, 0, ENM_LINK);
        LPARAM at = MAKELPARAM(static_cast<WORD>(in.Long()), static_cast<WORD>(in.Long()));
        // Press, move and release share one point, making a click without a drag; the mask above
        // asks for link notifications.
        SendMessageA(re, WM_LBUTTONDOWN, 0, at);
        SendMessageA(re, WM_MOUSEMOVE, MK_LBUTTON, at);
        SendMessageA(re, WM_LBUTTONUP, 0, at);
        break;
      }
      case 9: Picture(re, 1 + in.Byte() % 40, 1 + in.Byte() % 40); break;
      case 10: SendMessageA(re, WM_CHAR, in.Byte(), 0); break;
      case 11: {
        // Widths run from 1 to 511 and heights from 1 to 256, so the control never gets a zero
        // side.
        int w = 1 + in.Byte() * 2, h = 1 + in.Byte();
        MoveWindow(re, 0, 0, w, h, TRUE);
        break;
      }
    }
    // These checks follow every step, so a failure points to the message just sent.
    LONG len = static_cast<LONG>(SendMessageA(re, WM_GETTEXTLENGTH, 0, 0));
    std::string text(static_cast<size_t>(len) + 1, '\0');
    Check(GetWindowTextA(re, text.data(), len + 1) == len);
    CHARRANGE sel{};
    SendMessageA(re, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&sel));
    // Whatever range was asked for, the reported one must be ordered and inside the text. This
    // also has to hold before the subtraction below sizes a buffer.
    Check(0 <= sel.cpMin && sel.cpMin <= sel.cpMax && sel.cpMax <= len);
    std::string picked(static_cast<size_t>(sel.cpMax - sel.cpMin) + 1, '\0');
    // EM_GETSELTEXT is told no buffer size, so the buffer must already fit the selection and its
    // NUL.
    Check(SendMessageA(re, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(picked.data())) == sel.cpMax - sel.cpMin);
    // Even an empty text counts as one line.
    Check(SendMessageA(re, EM_GETLINECOUNT, 0, 0) >= 1);
  }
  return 0;
}
