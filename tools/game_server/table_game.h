// The game server's table mode: one table of four chairs, one of them the
// client's (or none), the others robots inside the server. Hands run on the
// variant's rule model: it deals, builds the records, and every request, the
// client's and the robots' alike, passes its validator, wait test and applier.
// The table is driven from outside: messages from the client, and Tick, which
// runs whatever is due on the process clock (a manual clock in tests).
//
// Log lines, for assertions:
//   hand <n> start banker=<chair> seed=<seed>
//   move chair=<c> <what> tile=<t> [...]
//   refuse chair=<c> id=<id> <name> code=<code> why=<text>
//   timeout chair=<c> <what> | auto chair=<c> <what> | idle report chair=<c>
//   hand <n> end flags=<hex> winner=<chair> points=<p0>,<p1>,<p2>,<p3> silver=<...> fees=<...>
// and with handLines, for comparing a client's table with the server's:
//   client hand id=<notification> seen=<client messages handled> tiles=<t,...>
//     before every notification to the client: the client chair's concealed tiles, sorted
//   end hand chair=<c> tiles=<t,...> melds=<t,...>   every chair's tiles as the hand ends
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tools/game_server/table_file.h"

class CMJVariantLogic;

namespace game_server {

struct TableSettings {
  int discardSeconds = 15;  // a seat's time to discard (start record word 18)
  int claimSeconds = 8;     // the claim time-out (start record word 39)
  int openingPauseMs = 3000;  // between a hand's result and the next start
  int thinkMs = 700;        // a robot's delay before it acts
  // The client's opening at a hand's start (dice, deal, flowers: about 4 s,
  // up to 7 s with two throws and flowers everywhere): the banker's turn and
  // the robots wait for it, as the client takes no move before it is over.
  int dealMs = 7000;
  int hands = 0;            // hands to play, 0: no limit
  unsigned seed = 0;        // 0: from the time
  bool echo = false;        // send the mover the notifications of his own moves
  bool autoStart = false;   // start hands without the client's start request
  int stake = 1;            // silver per point
  int fixedFee = 2;         // silver each seat pays per hand
  bool handLines = false;   // log the hands (see above)
};

// One hand's end as the tests read it.
struct HandResult {
  int resultFlags = 0;
  int winner = -1;
  int points[kTableSeats] = {};
  int silver[kTableSeats] = {};
  int fees[kTableSeats] = {};
  int moves = 0;
};

class TableGame {
 public:
  // id, whether it is a reply, the message id it answers (0 for notifications), body.
  using Send = std::function<void(int id, bool reply, int messageId, const std::vector<uint8_t>& body)>;
  using Log = std::function<void(const std::string&)>;

  TableGame(const TableConfig& config, const TableSettings& settings, Send send, Log log);
  ~TableGame();
  TableGame(const TableGame&) = delete;
  TableGame& operator=(const TableGame&) = delete;

  // The client's connection came or went. A client that has not entered on its
  // connection is played for by time-outs; one at the table is sent its
  // time-out and moves itself, or is moved for once it reports the table idle.
  void ClientConnected();
  void ClientGone();
  bool ClientPresent() const { return m_clientPresent; }
  // One message from the client; a reply goes out through Send when one is expected.
  void OnClientMessage(int id, int messageId, bool replyExpected, const std::vector<uint8_t>& body);
  // Runs what is due now; milliseconds until the next step is due, -1 when nothing waits.
  int Tick();

  bool HandRunning() const { return m_running; }
  bool Finished() const { return m_settings.hands > 0 && static_cast<int>(m_results.size()) >= m_settings.hands; }
  const std::vector<HandResult>& Results() const { return m_results; }
  int RobotRefusals() const { return m_robotRefusals; }
  const CMJVariantLogic& Logic() const { return *m_logic; }

 private:
  struct Held {
    int id = 0;
    std::vector<int> request;
  };

  // Requests of any chair: the result code; *reply receives the reply body.
  int Handle(int chair, int id, const std::vector<uint8_t>& body, bool automatic, std::vector<uint8_t>* reply,
             std::string* why);
  int HandleDraw(int chair, bool automatic, std::vector<uint8_t>* reply, std::string* why);
  int HandleDiscard(int chair, std::vector<int>& r, bool automatic, std::string* why);
  int HandlePengCall(int chair, const std::vector<int>& r, std::string* why);
  int HandlePeng(int chair, const std::vector<int>& r, std::vector<uint8_t>* reply, std::string* why);
  int HandleKongCall(int chair, std::vector<int>& r, std::vector<uint8_t>* reply, std::string* why);
  int HandleKong(int chair, int id, std::vector<int>& r, std::vector<uint8_t>* reply, std::string* why);
  int HandleHu(int chair, const std::vector<int>& r, std::string* why);
  int HandleFlower(int chair, const std::vector<int>& r, std::vector<uint8_t>* reply, std::string* why);
  int HandlePass(int chair, std::string* why);
  void HandleGeneric(int id, int messageId, bool replyExpected, const std::vector<uint8_t>& body);
  std::vector<uint8_t> TableImage(int chair);  // the enter and refresh replies' image
  void RobotsSay();

  // Completes a kong after its wait: applies it, draws the replacement, tells the table.
  int MakeKong(int chair, int id, const std::vector<int>& r, std::vector<uint8_t>* reply, std::string* why);
  void MakePeng(int chair, const std::vector<int>& r, std::vector<uint8_t>* reply);
  // Held claims whose window has closed are run again, the best first.
  void RunHeldClaims();

  void StartHand();
  void ScheduleHand(uint64_t at);
  void EndHand(int winners);
  void TurnTo(int chair, bool mustDraw);
  int TurnAfterReplacement(int chair, int tile);
  std::vector<uint8_t> DrawAnswer(int chair, int tile, int wallPlace) const;
  int SelfClaimFlags(int chair, int tile) const;
  void Notify(int id, const std::vector<uint8_t>& body, int mover, bool automatic);
  // Every notification to the client goes through here.
  void ToClient(int id, const std::vector<uint8_t>& body);
  std::string HandText(int chair) const;  // the chair's concealed tiles, sorted, comma-separated
  std::string MeldText(int chair) const;  // the tiles of its melds, the same way
  void Reply(int id, int messageId, const std::vector<uint8_t>& body);
  void Touch();  // the table changed: robots look again after their think delay

  // Robots and time-outs.
  void RobotAct(int chair);
  void RobotTurn(int chair);
  void RobotClaim(int chair);
  bool RobotRequest(int chair, int id, const std::vector<int>& r);
  int RobotDiscardChoice(int chair);
  void ClientTimeouts();
  void RestartClientClock();
  void AutoMove(int chair);

  bool IsRobot(int chair) const { return chair != m_config.clientChair; }
  bool ClientOnline() const { return m_config.clientChair >= 0 && m_clientPresent; }
  // Connected and entered: the client shows the table and plays its chair itself.
  bool AtTable() const { return ClientOnline() && m_clientEntered; }
  // A hand is scheduled and may start: a seated client has to be at the table for it.
  bool HandDue() const { return m_nextHandAt != 0 && !Finished() && (m_config.clientChair < 0 || AtTable()); }
  void Line(const std::string& text) const;
  uint64_t Now() const;
  uint64_t PlayNow() const { return std::max(Now(), m_playFrom); }  // no move counts before the opening ends

  TableConfig m_config;
  TableSettings m_settings;
  Send m_send;
  Log m_log;
  std::unique_ptr<CMJVariantLogic> m_logic;
  std::mt19937 m_rng;

  bool m_clientPresent = false;
  bool m_clientEntered = false;  // entered on its current connection
  int m_clientMessages = 0;  // handled since the client connected
  bool m_running = false;
  uint64_t m_nextHandAt = 0;  // 0: not scheduled
  uint64_t m_playFrom = 0;    // the client's opening ends then
  int m_handNo = 0;
  int m_moves = 0;

  bool m_mustDraw[kTableSeats] = {};
  int m_lastDrawn[kTableSeats] = {-1, -1, -1, -1};
  Held m_held[kTableSeats];
  bool m_kongCalled[kTableSeats] = {};  // a kong call awaits its kong
  uint64_t m_robotDue[kTableSeats] = {};  // 0: nothing to look at
  uint64_t m_clientDueAt = 0;        // the client's move is due by then (0: none)
  bool m_clientWarned = false;       // the turn time-out was sent

  std::vector<HandResult> m_results;
  int m_robotRefusals = 0;
};

}  // namespace game_server
