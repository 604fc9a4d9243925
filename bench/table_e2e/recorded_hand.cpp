/*
 * Runs the game server's table in this process and collects the notifications it sends. The manual
 * clock jumps by the wait each tick returns, so the time-outs of a hand cost no real waiting. That
 * clock is process-wide and goes back to real time after the table is destroyed.
 */
#include "bench/table_e2e/recorded_hand.h"

#include "client/protocol/game_protocol.h"
#include "platform/kernel/clock.h"
#include "tools/game_server/table_file.h"
#include "tools/game_server/table_game.h"

namespace benche2e {

bool RecordHand(const std::string& tableFile, unsigned seed, std::vector<Notice>* out, std::string* error) {
  game_server::TableConfig config;
  if (!game_server::LoadTableFile(tableFile, &config, error)) return false;
  game_server::TableSettings settings;
  settings.seed = seed;
  settings.hands = 1;
  settings.autoStart = true;
  settings.discardSeconds = 2;  // the quick clocks
  settings.claimSeconds = 1;
  settings.openingPauseMs = 0;
  settings.thinkMs = 100;
  out->clear();
  std::vector<std::string> refusals;
  platform::clock::SetManual(1000000);
  {
    game_server::TableGame game(
        config, settings,
        [out](int id, bool reply, int, const std::vector<uint8_t>& body) {
          // Replies are left out, so an answer to the enter request below is not in the recording.
          if (!reply) out->push_back({id, body});
        },
        [&refusals](const std::string& line) {
          if (line.rfind("refuse", 0) == 0) refusals.push_back(line);
        });
    game.ClientConnected();
    // The table deals only once its client is at the table.
    if (config.clientChair >= 0) {
      EnterGameRequest enter{};
      enter.nUserId = config.seats[config.clientChair].user;
      enter.nChairNo = config.clientChair;
      const auto* p = reinterpret_cast<const uint8_t*>(&enter);
      game.OnClientMessage(GAME_ENTER, 1, true, std::vector<uint8_t>(p, p + sizeof enter));
    }
    bool dealt = false;
    // The cap stops a table that makes no progress; the hand is then reported as not ended.
    for (int step = 0; step < 100000 && !game.Finished(); ++step) {
      const int wait = game.Tick();
      if (!dealt && game.HandRunning()) {
        // No client answers here: on a connection that has not entered, the
        // table moves for the client's chair by its time-outs.
        dealt = true;
        game.ClientGone();
        game.ClientConnected();
      }
      // A negative wait must not reach the unsigned cast below, which would make it a huge jump.
      if (game.Finished() || wait < 0) break;
      platform::clock::Advance(static_cast<uint64_t>(wait));
    }
    if (!game.Finished()) *error = "the hand did not end";
    else if (!refusals.empty()) *error = refusals.front();
  }
  platform::clock::SetReal();
  // Success means an empty error, so the caller must pass in an empty string: old text would turn
  // a finished hand into a failure.
  return error->empty();
}

}  // namespace benche2e
