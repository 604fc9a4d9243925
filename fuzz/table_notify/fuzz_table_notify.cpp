// Server notifications handed to the client's dispatch with a real table in
// the engine's pane on the headless display (fuzz/common/table_fuzz.h); an
// input is a run of records (fuzz/common/notify_fuzz.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/common/notify_fuzz.h"
#include "fuzz/common/table_fuzz.h"
#include "platform/user/testing.h"

namespace {

// Requests the table sends find no server: they fail at once.
class FuzzConnection : public CMJAppConnection {
 public:
  int GetRequestTimeout(int) override { return 0; }
  int GetConnectTimeout() override { return 0; }
};

using Harness = fuzz_table::Harness<FuzzConnection>;

Harness& TheHarness() {
  static Harness* harness = [] {
    Harness* h = fuzz_table::Start<FuzzConnection>("fuzz_table_notify");
    h->notifications = fuzz_notify::NotificationIds();
    return h;
  }();
  return *harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Harness& h = TheHarness();
  fuzz_notify::ForEachRecord(data, size, h.notifications, [&h](int id, const void* body, size_t length) {
    h.app.notify.Dispatch(id, body, length);
    platform::testing::RunFor(h.table->GetFrameInterval());
    h.CheckFrame();
  });
  return 0;
}
