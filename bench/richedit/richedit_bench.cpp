// Appending a formatted chat line to a rich edit holding 100 lines of
// history and one holding 10,000: the cost must not grow with the history.
// Each iteration appends the line as the chat display does (pieces put at
// the end, selected, formatted, the selection hidden, scrolled to the
// bottom and painted), then removes it again, so both sides keep their size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/net/ratios.h"
#include "platform/gdi/gdi.h"
#include "platform/user/richedit.h"
#include "platform/user/user.h"

namespace {

struct Chat {
  HWND top{}, re{};
  HFONT font{};
  explicit Chat(int lines) {
    top = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 220, nullptr, nullptr, nullptr, nullptr);
    re = CreateWindowExA(0, "RICHEDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 0, 300,
                         200, top, nullptr, nullptr, nullptr);
    font = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, 134, 0, 0, 0, 0, "宋体");
    SendMessageA(re, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    for (int i = 0; i < lines; ++i) Line(i);
  }
  ~Chat() {
    DestroyWindow(top);
    DeleteObject(font);
  }
  LONG Length() { return static_cast<LONG>(SendMessageA(re, WM_GETTEXTLENGTH, 0, 0)); }
  void Piece(const char* text, DWORD effects, COLORREF color, LONG twips) {
    LONG old = Length();
    SendMessageA(re, EM_SETSEL, static_cast<WPARAM>(old), old);
    SendMessageA(re, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
    CHARRANGE r{old, Length()};
    SendMessageA(re, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_LINK;
    cf.dwEffects = effects;
    cf.yHeight = twips;
    cf.crTextColor = color;
    cf.bCharSet = 134;
    std::strcpy(cf.szFaceName, "宋体");
    SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    SendMessageA(re, EM_HIDESELECTION, TRUE, 0);
  }
  void Line(int i) {
    char name[32];
    std::snprintf(name, sizeof name, " 玩家%d说: ", i);
    SendMessageA(re, EM_GETLINECOUNT, 0, 0);
    Piece(name, 0, 0, 180);
    Piece("今天手气不错，再来一圈？看看 http://example.invalid/a 吧\r\n", CFE_BOLD, RGB(255, 0, 0), 300);
    SendMessageA(re, EM_GETLINECOUNT, 0, 0);
    SendMessageA(re, WM_VSCROLL, SB_BOTTOM, 0);
    UpdateWindow(re);
  }
};

void BM_AppendChatLine(benchmark::State& state) {
  Chat chat(static_cast<int>(state.range(0)));
  SendMessageA(chat.re, EM_SETREADONLY, FALSE, 0);
  for (auto _ : state) {
    LONG before = chat.Length();
    chat.Line(0);
    SendMessageA(chat.re, EM_SETSEL, static_cast<WPARAM>(before), -1);
    SendMessageA(chat.re, WM_CLEAR, 0, 0);
  }
  benchmark::DoNotOptimize(chat.Length());
}
BENCHMARK(BM_AppendChatLine)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    benchratio::PrintLoneRatio("appending a chat line at 10000 lines of history / at 100",
                               t("BM_AppendChatLine/10000/real_time"), t("BM_AppendChatLine/100/real_time"), "<= 1.5");
  });
}
