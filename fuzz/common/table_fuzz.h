// Shared pieces of the fuzz targets that run a real table in the engine's
// pane on the headless display: a program folder of the target's own, the
// table whose pictures are plain bitmaps written once into it (so no asset
// tree is needed), and a connection whose waited requests take their replies
// from the input.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/protocol/game_protocol.h"
#include "net/vek_wire.h"
#include "platform/kernel/fakes.h"
#include "table/mahjong_variant_table.h"
#include "tests/common/table_client.h"

namespace fuzz_table {

namespace fs = std::filesystem;

// Picture sizes of the classic skin where the table cuts a picture into
// frames; every other picture is a small square.
inline const std::map<std::string, std::pair<int, int>>& Sizes() {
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

inline void Put32(std::vector<char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A grey 24-bit bitmap, bottom-up, rows padded to four bytes.
inline void WriteBitmap(const fs::path& path, int w, int h) {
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

inline std::string Windows(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

class Table : public MahjongVariantTable {
 public:
  explicit Table(fs::path folder) : folder_(std::move(folder)) {}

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

// A program folder under /tmp, gone when the process ends: bin/ with the
// classic skin's Kelo.ini (and `moreIni`) as the module's folder, and
// pictures/ for the table's bitmaps, which it returns.
inline fs::path MakeProgramFolder(const char* prefix, const char* moreIni = "") {
  static fs::path root;
  std::string name = std::string("/tmp/") + prefix + "_XXXXXX";
  if (!mkdtemp(name.data())) std::abort();
  root = name;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(root, ec);
  });
  fs::create_directories(root / "bin");
  fs::create_directories(root / "pictures");
  std::ofstream(root / "bin" / "Kelo.ini") << "[SKIN]\nStyle0=Classic\nDefault=0\n" << moreIni;
  platform::fakes::SetModulePath((root / "bin" / "mjclient").string());
  return root / "pictures";
}

inline void PutText(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::strncpy(field, text, size - 1);
}

// Four seated players (the own user 1001 at chair 0) and two lookers-on.
inline void SeatPlayers(CGameAppBase& app, GamePlayerRecord* seated) {
  const char* names[4] = {"东家", "南家", "西家", "北家"};
  for (int chair = 0; chair < 4; ++chair) {
    GamePlayerRecord& r = seated[chair];
    r.nUserID = 1001 + chair;
    r.nChairNo = chair;
    r.nSilver = 1000;
    PutText(r.szUserName, sizeof r.szUserName, names[chair]);
    PutText(r.szNickName, sizeof r.szNickName, "昵称");
    PutText(r.szLevelTitle, sizeof r.szLevelTitle, "新手");
  }
  for (int i = 0; i < 2; ++i) {
    GamePlayerRecord* r = app.GetLookOnRecord(i);
    r->nUserID = 2001 + i;
    r->nChairNo = i;
    r->nLookOn = 1;
    PutText(r->szUserName, sizeof r->szUserName, i ? "看客" : "观众");
  }
}

// Reply codes the client tells apart; a code that is none of them picks one
// by its value, so a mutated code still means something.
inline int ReplyCode(int32_t code) {
  static const int32_t kCodes[] = {
      MJ_RESULT_OK,        RESULT_OBJECT_NOT_EXIST, RESULT_OBJECT_EXIST,   RESULT_OPERATE_FAILED,
      RESULT_TIMEOUT,      RESULT_NOT_CONNECTED,    RESULT_UNSUPPORTED,    MJ_RESULT_REFUSED,
      GAME_ENTER_OK,       RESULT_AUTH_FAILED,      RESULT_GAME_NOT_READY, RESULT_NO_LOOKON_SEAT,
      RESULT_GAME_NOT_OVER, MJ_RESULT_WAIT,         RESULT_ENTER_FAILED,   RESULT_ENTER_FAILED_2,
      MJ_RESULT_DRAW_REFUSED, MJ_RESULT_DISCARD_REFUSED};
  if (ResultCodeName(code) != nullptr) return code;
  return kCodes[static_cast<uint32_t>(code) % (sizeof kCodes / sizeof kCodes[0])];
}

// The application's connection with the socket's exchange answered from a
// queue the input fills: a waited request takes the oldest reply, or times
// out when there is none; an unwaited one is sent. Disconnect ends the
// connection until the next input reopens it.
class ReplyConnection : public CMJAppConnection {
 public:
  struct Reply {
    int code = 0;
    std::vector<BYTE> body;
  };
  std::deque<Reply> replies;
  bool alive = true;
  int requests = 0;

  int GetRequestTimeout(int) override { return 0; }
  int GetConnectTimeout() override { return 0; }
  BOOL IsAlive() override { return alive ? TRUE : FALSE; }
  void Disconnect() override {
    alive = false;
    CMJAppConnection::Disconnect();
  }
  BOOL SendRequest(VekEnvelope* envelope, const VekMessage*, VekMessage* reply, int* timedOut, DWORD, int, int,
                   int) override {
    ++requests;
    if (timedOut) *timedOut = 0;
    if (!envelope || !envelope->nReplyExpected) return TRUE;
    if (replies.empty()) {
      if (timedOut) *timedOut = 1;
      return FALSE;
    }
    const Reply r = std::move(replies.front());
    replies.pop_front();
    VekMessage m{};
    m.header.nId = r.code;
    m.nBodyLength = static_cast<int32_t>(r.body.size());
    m.pBody = r.body.empty() ? nullptr : const_cast<BYTE*>(r.body.data());
    return reply ? VekCopyMessage(reply, &m) : TRUE;
  }
};

// The application of the table targets, with the look-on switch the lobby's
// command line sets.
template <class Connection>
class App : public table_client::App<Connection> {
 public:
  void SetLookOn(BOOL on) { this->m_bLookOn = on; }
};

template <class Connection>
struct Harness {
  App<Connection> app;
  Table* table = nullptr;
  CWnd lobby;
  HWND frame = nullptr;
  std::vector<int> notifications;

  // The frame drops the closes the program asks for; a main window destroyed
  // any other way takes the table's engine with it, and the rest of the run
  // would feed a dead table: that is a path this harness must learn.
  void CheckFrame() const {
    if (::IsWindow(frame)) return;
    std::fprintf(stderr, "the main window was destroyed: the table's engine is gone\n");
    std::abort();
  }
};

// One table for the whole run: a table shut down and made again does not
// come back the same within one process, and the program makes one.
template <class Connection>
Harness<Connection>* Start(const char* name) {
  const fs::path pictures = MakeProgramFolder(name);
  auto* h = new Harness<Connection>;
  auto& app = h->app;
  if (!table_client::ReadLobbyCommandLine(app)) std::abort();
  app.Seated()[0].nUserID = 1001;
  app.Seated()[0].nChairNo = 0;
  h->table = new Table(pictures);
  app.SetGameVersion(h->table->GetVersion());  // as start-up does
  auto* frame = new table_client::Frame;
  if (!table_client::OpenTable(app, h->lobby, frame, h->table)) std::abort();
  h->frame = frame->GetSafeHwnd();
  return h;
}

}  // namespace fuzz_table
