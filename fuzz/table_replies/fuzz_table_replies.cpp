// The server's replies to the client's own requests, with a real table in
// the engine's pane behind them (fuzz/common/table_fuzz.h): the table's draws,
// discards, claims and kongs, the version check, the enter and the refresh
// of the recovery a lost request starts, each answered by the next reply the
// input queued (or timing out when none is left). An input is a run of
// records as the notification targets read them (fuzz/common/notify_fuzz.h),
// where three ids outside the protocol stand for the rest:
//   1  queue a reply: the body's int 0 is its code, the rest its body;
//   2  a player's move: byte 0 picks it, byte 1 a hand place to click;
//   3  time passes: the body's 16-bit ms.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/common/notify_fuzz.h"
#include "fuzz/common/table_fuzz.h"
#include "platform/user/testing.h"

namespace {

using Harness = fuzz_table::Harness<fuzz_table::ReplyConnection>;

constexpr int kQueueReply = 1, kMove = 2, kTime = 3;
constexpr int kLocal = 3;
constexpr DWORD kMostMs = 5000;

Harness& TheHarness() {
  static Harness* harness = [] {
    Harness* h = fuzz_table::Start<fuzz_table::ReplyConnection>("fuzz_table_replies");
    h->notifications = fuzz_notify::NotificationIds();
    return h;
  }();
  return *harness;
}

// A click on a place of the local hand, as the engine hands it to the table:
// the sprite bound to the place's record.
void ClickHandPlace(MahjongVariantTable& table, int place) {
  TileRecord* record = &table.Places().hands[kLocal][place % kHandPlaces];
  if (record->nObject <= 0 || record->nObject >= kTileEntities) return;
  table.OnTileClick(record, &table.TileEntities()[record->nObject]);
}

void Move(Harness& h, const uint8_t* body, size_t length) {
  if (length == 0) return;
  MahjongVariantTable& table = *h.table;
  auto& app = h.app;
  CString err;
  int major = 0, minor = 0;
  switch (body[0] % 15) {
    case 0: table.OnCmdStart(); break;
    case 1: table.OnCmdPeng(); break;
    case 2: table.OnCmdKong(); break;
    case 3: table.OnCmdChi(); break;
    case 4: table.OnCmdHu(); break;
    case 5: table.OnCmdPass(); break;
    case 6: table.OnCmdTrustee(); break;
    case 7: table.OnCmdKanPai(); break;
    case 8: table.OnCmdSort(); break;
    case 9: ClickHandPlace(table, length > 1 ? body[1] : 0); break;
    // Start-up's requests and the recovery, answered from the queue too.
    case 10: app.connection.CheckVersion(&err, &major, &minor); break;
    case 11: app.connection.EnterGame(&err); break;
    case 12: app.OnNetworkError(); break;
    case 13: app.SetLookOn(!app.IsLookOn()); break;
    case 14: app.connection.AskLeave(); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = TheHarness();
  auto& conn = h.app.connection;
  conn.alive = true;
  conn.replies.clear();
  h.app.SetLookOn(FALSE);
  const DWORD frame = h.table->GetFrameInterval();
  fuzz_notify::ForEachRawRecord(data, size, [&](int id, const uint8_t* body, size_t length) {
    switch (id) {
      case kQueueReply: {
        fuzz_table::ReplyConnection::Reply r;
        r.code = fuzz_table::ReplyCode(length >= 4 ? static_cast<int32_t>(fuzz_notify::Read(body, 4)) : 0);
        if (length > 4) r.body.assign(body + 4, body + length);
        conn.replies.push_back(std::move(r));
        return;
      }
      case kMove:
        Move(h, body, length);
        break;
      case kTime: {
        const DWORD ms = length >= 2 ? fuzz_notify::Read(body, 2) : frame;
        platform::testing::RunFor(ms < kMostMs ? ms : kMostMs);
        return;
      }
      default:
        fuzz_notify::HandOver(fuzz_notify::CatalogueId(id, h.notifications), body, length,
                              [&h](int notification, const void* copy, size_t n) {
                                h.app.notify.Dispatch(notification, copy, n);
                              });
        break;
    }
    platform::testing::RunFor(frame);
    h.CheckFrame();
  });
  return 0;
}
