// Server notifications handed to the client's dispatch with a real table in
// the engine's pane on the headless display; an input is a run of records
// (fuzz/common/notify_fuzz.h). The table's pictures are plain bitmaps the target writes
// once into a folder of its own, so no asset tree is needed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "client/protocol/game_protocol.h"
#include "fuzz/common/notify_fuzz.h"
#include "platform/kernel/fakes.h"
#include "platform/user/testing.h"
#include "table/mahjong_variant_table.h"
#include "tests/common/table_client.h"

namespace {

namespace fs = std::filesystem;

// Requests the table sends find no server: they fail at once.
class FuzzConnection : public CMJAppConnection {
 public:
  int GetRequestTimeout(int) override { return 0; }
  int GetConnectTimeout() override { return 0; }
};

using FuzzApp = table_client::App<FuzzConnection>;

// Picture sizes of the classic skin where the table cuts a picture into
// frames; every other picture is a small square.
const std::map<std::string, std::pair<int, int>>& Sizes() {
  static const std::map<std::string, std::pair<int, int>> sizes = {
      {"TableCloth0.bmp", {744, 710}}, {"clock.bmp", {65, 65}},          {"clock_hand.bmp", {448, 56}},
      {"mj_back0.bmp", {33, 36}},      {"mj_back1.bmp", {26, 36}},       {"mj_joker.bmp", {54, 77}},
      {"mj_large1024.bmp", {2538, 77}}, {"mj_large800.bmp", {1974, 60}}, {"mj_middle0.bmp", {1551, 32}},
      {"mj_middle1.bmp", {1222, 36}},  {"mj_middle2.bmp", {1551, 32}},   {"mj_middle3.bmp", {1222, 36}},
      {"mj_side0.bmp", {19, 49}},      {"mj_side1.bmp", {26, 37}},       {"mj_side2.bmp", {19, 49}},
      {"mj_small0.bmp", {1034, 23}},   {"mj_small1.bmp", {799, 26}},     {"mj_smallback0.bmp", {22, 23}},
      {"mj_smallback1.bmp", {17, 26}}, {"clock_digit.bmp", {80, 17}},    {"hu.bmp", {96, 96}},
  };
  return sizes;
}

void Put32(std::vector<char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A grey 24-bit bitmap, bottom-up, rows padded to four bytes.
void WriteBitmap(const fs::path& path, int w, int h) {
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  std::vector<char> out = {'B', 'M'};
  Put32(out, 54 + row * h);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, w);
  Put32(out, h);
  Put32(out, 1 | (24 << 16));
  Put32(out, 0);
  Put32(out, row * h);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  out.resize(out.size() + row * h, static_cast<char>(0x80));
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

std::string Windows(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

class FuzzTable : public MahjongVariantTable {
 public:
  explicit FuzzTable(fs::path folder) : folder_(std::move(folder)) {}

 protected:
  // Every picture the table asks for becomes a bitmap of its own name (a
  // numbered one: some are .pps pictures, and file names carry GBK bytes).
  UINT LoadTablePicture(const char* file, const char* name, COLORREF key) override {
    auto it = Sizes().find(file ? file : "");
    const auto size = it != Sizes().end() ? it->second : std::pair<int, int>{64, 64};
    const fs::path path = folder_ / ("p" + std::to_string(count_++) + ".bmp");
    if (!fs::exists(path)) WriteBitmap(path, size.first, size.second);
    return LoadPicture(Windows(path.string()).c_str(), TRUE, name, key, FALSE);
  }

 private:
  fs::path folder_;
  int count_ = 0;
};

struct Harness {
  FuzzApp app;
  FuzzTable* table = nullptr;
  CWnd lobby;
  std::vector<int> notifications;
};

fs::path& Root() {
  static fs::path root;
  return root;
}

// One table for the whole run: a table shut down and made again does not
// come back the same within one process, and the program makes one.
Harness* Start() {
  char tmpl[] = "/tmp/fuzz_table_notify_XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  const fs::path root = Root() = tmpl;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(Root(), ec);
  });
  fs::create_directories(root / "bin");
  fs::create_directories(root / "pictures");
  std::ofstream(root / "bin" / "Kelo.ini") << "[SKIN]\nStyle0=Classic\nDefault=0\n";
  platform::fakes::SetModulePath((root / "bin" / "mjclient").string());

  auto* h = new Harness;
  FuzzApp& app = h->app;
  if (!table_client::ReadLobbyCommandLine(app)) std::abort();
  app.Seated()[0].nUserID = 1001;
  app.Seated()[0].nChairNo = 0;
  h->table = new FuzzTable(root / "pictures");
  if (!table_client::OpenTable(app, h->lobby, new table_client::Frame, h->table)) std::abort();

  h->notifications = fuzz_notify::NotificationIds();
  return h;
}

Harness& TheHarness() {
  static Harness* harness = Start();
  return *harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = TheHarness();
  fuzz_notify::ForEachRecord(data, size, h.notifications, [&h](int id, const void* body, size_t length) {
    h.app.notify.Dispatch(id, body, length);
    platform::testing::RunFor(h.table->GetFrameInterval());
  });
  return 0;
}
