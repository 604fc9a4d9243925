// The table image of the server's enter and refresh replies, into the running
// table as the program takes it: the enter reply through the connection's
// enter and the table's restore when a hand is under way, the refresh through
// the application's recovery after a lost request; then the table draws.
// Byte 0: bit 0 the enter reply (else the refresh), bit 1 the user looks on,
// bit 2 the reply's code is byte 1's pick instead of the success code; the
// rest is the reply's body.
#include <cstddef>
#include <cstdint>

#include "fuzz/common/table_fuzz.h"
#include "platform/user/testing.h"

namespace {

using Harness = fuzz_table::Harness<fuzz_table::ReplyConnection>;

Harness& TheHarness() {
  static Harness* harness = fuzz_table::Start<fuzz_table::ReplyConnection>("fuzz_table_restore");
  return *harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Harness& h = TheHarness();
  auto& app = h.app;
  auto& conn = app.connection;
  conn.alive = true;
  conn.replies.clear();
  app.SetLookOn(data[0] & 2);
  const bool enter = data[0] & 1;
  fuzz_table::ReplyConnection::Reply reply;
  reply.code = (data[0] & 4) ? fuzz_table::ReplyCode(data[1]) : enter ? GAME_ENTER_OK : MJ_RESULT_OK;
  reply.body.assign(data + 2, data + size);
  conn.replies.push_back(reply);
  if (enter) {
    // Entering while a hand is under way: the table's start restores it.
    CString err;
    CMJAppGameInfo* info = app.GetGameInfo();
    if (conn.EnterGame(&err) && (app.IsPlaying() || app.IsLookOn()) && info->IsRoundRunning()) {
      h.table->RestoreTable();
      app.players.RefreshPlates();
    }
  } else {
    app.OnNetworkError();
  }
  platform::testing::RunFor(3 * h.table->GetFrameInterval());
  h.CheckFrame();
  return 0;
}
