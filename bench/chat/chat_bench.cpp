// A burst of 200 chat lines into the chat display, written as the pane
// writes them (coloured name, reset, an emoticon), against the same lines
// without markup: the tags and pictures may cost at most twice the plain
// text. Each iteration starts from an empty display.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/net/ratios.h"
#include "client/chat/chat_rich_edit.h"

namespace {

constexpr int kLines = 200;

// A folder holding a 20 x 20 24-bit white bitmap as emoticon 1, removed with the object.
class FaceFolder {
 public:
  FaceFolder() {
    char tmpl[] = "/tmp/mj_bench_chat_XXXXXX";
    if (!mkdtemp(tmpl)) return;
    path_ = tmpl;
    std::vector<unsigned char> b(54 + 60 * 20, 0xFF);
    auto put = [&](size_t at, unsigned v) {
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    std::fill(b.begin(), b.begin() + 54, 0);
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<unsigned>(b.size()));
    put(10, 54);
    put(14, 40);
    put(18, 20);
    put(22, 20);
    b[26] = 1;
    b[28] = 24;
    if (FILE* f = std::fopen((path_ + "/1.bmp").c_str(), "wb")) {
      std::fwrite(b.data(), 1, b.size(), f);
      std::fclose(f);
    }
  }
  ~FaceFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  FaceFolder(const FaceFolder&) = delete;
  FaceFolder& operator=(const FaceFolder&) = delete;
  // With a trailing separator; empty when the folder could not be made.
  std::string Dir() const { return path_.empty() ? std::string() : path_ + "/"; }

 private:
  std::string path_;
};

const FaceFolder* g_faces = nullptr;  // main's, while the benchmarks run

void Burst(benchmark::State& state, bool tagged) {
  if (g_faces == nullptr || g_faces->Dir().empty()) {
    state.SkipWithError("no emoticon folder");
    return;
  }
  CWnd top;
  top.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 220, nullptr, nullptr);
  CChatRichEdit display;
  display.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, CRect(0, 0, 300, 200), &top, 1005);
  display.SetChatFont();
  display.SetMaxFontSize(300);
  display.SetFaceDir(g_faces->Dir().c_str());
  std::vector<CString> lines;
  for (int i = 0; i < kLines; ++i) {
    CString line;
    if (tagged)
      line.Format(" 玩家%d说: <c=8421440>今天手气不错，再来一圈？<><z=1>\n", i);
    else
      line.Format(" 玩家%d说: 今天手气不错，再来一圈？\n", i);
    lines.push_back(line);
  }
  for (auto _ : state) {
    display.SetWindowText("");
    for (const CString& line : lines) display.AddText(line);
    display.UpdateWindow();
  }
  benchmark::DoNotOptimize(display.GetTextLength());
  top.DestroyWindow();
}

void BM_ChatBurstTagged(benchmark::State& state) { Burst(state, true); }
void BM_ChatBurstPlain(benchmark::State& state) { Burst(state, false); }
BENCHMARK(BM_ChatBurstTagged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChatBurstPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  const FaceFolder faces;
  g_faces = &faces;
  const int result = benchratio::RunAndPrint([](const benchratio::Figures& t) {
    benchratio::PrintLoneRatio("200 chat lines with tags and emoticons / the same lines plain",
                               t("BM_ChatBurstTagged/real_time"), t("BM_ChatBurstPlain/real_time"), "<= 2");
  });
  g_faces = nullptr;
  return result;
}
