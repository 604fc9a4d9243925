// The table mode's handling of the client's messages: a table with the client
// at chair 0 and three robots on the manual clock takes a run of messages of
// any id and body, the clock moving between them.
//
// Input: records of [int32 id][u8 flags][u8 clock steps][u16 length][length bytes];
// flags bit 0: a reply is expected; bit 1: ints 0-3 become the client's header.
// The clock moves by 100 ms per step before each message.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "tools/game_server/table_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::clock::SetManual(1000000);
  game_server::TableConfig config;
  config.clientChair = 0;
  for (int chair = 0; chair < game_server::kTableSeats; ++chair) {
    config.seats[chair].user = 1001 + chair;
    config.seats[chair].deposit = 1000000;
  }
  game_server::TableSettings settings;
  settings.seed = 7;
  settings.discardSeconds = 2;
  settings.claimSeconds = 1;
  settings.openingPauseMs = 0;
  settings.thinkMs = 0;
  settings.dealMs = 0;
  size_t sent = 0;
  game_server::TableGame table(
      config, settings, [&](int, bool, int, const std::vector<uint8_t>& body) { sent += body.size(); },
      [](const std::string&) {});
  table.ClientConnected();
  size_t at = 0;
  int messageId = 0;
  for (int records = 0; records < 64 && size - at >= 8; ++records) {
    int32_t id;
    std::memcpy(&id, data + at, 4);
    const uint8_t flags = data[at + 4];
    const uint8_t steps = data[at + 5];
    uint16_t length;
    std::memcpy(&length, data + at + 6, 2);
    at += 8;
    const size_t n = length < size - at ? length : size - at;
    std::vector<uint8_t> body(data + at, data + at + n);
    at += n;
    if ((flags & 2) && body.size() >= 16) {
      const int32_t head[4] = {1001, 7, 3, 0};
      std::memcpy(body.data(), head, sizeof head);
    }
    platform::clock::Advance(100ull * steps);
    table.Tick();
    table.OnClientMessage(id, ++messageId, (flags & 1) != 0, body);
  }
  platform::clock::SetReal();
  return 0;
}
