/*
 * Plays hands of mahjong at a four-seat table for one optional client and robots in the other
 * chairs. The rule model behind m_logic holds tiles, turn and claims; the code here checks who may
 * move, passes requests to the model, logs moves and sends notices. Client bodies enter through
 * OnClientMessage and robots build bodies of the same layout, so moves of both kinds run through
 * Handle. Tick drives the rest: it starts hands, applies held claims, lets robots act and watches
 * the client's deadline, then returns how long the caller may sleep.
 */
#include "tools/game_server/table_game.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <set>

#include "client/protocol/game_protocol.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/gbk.h"
#include "rules/claims.h"
#include "rules/logic_utils.h"
#include "rules/mj_variant_logic.h"
#include "tools/game_server/format.h"

namespace game_server {

namespace {

constexpr uint64_t kGraceMs = 2000;  // after a time-out notice, before the server moves for the client
constexpr uint64_t kNever = ~0ull;
// The variant's values (as the table game constructs it), but for the rule
// word's deposit game and the clock seconds, which the settings give.
constexpr DWORD kVariantRules = 0x80003300;

// Writes the ints in the machine's own byte order. The empty case is kept from memcpy because
// data() may be null then.
std::vector<uint8_t> IntsToBytes(const std::vector<int>& ints) {
  std::vector<uint8_t> out(ints.size() * 4);
  if (!ints.empty()) std::memcpy(out.data(), ints.data(), out.size());
  return out;
}

// The record's memory is the message body, so T must be a plain struct without pointers whose
// layout equals the protocol's.
template <typename T>
std::vector<uint8_t> RecordBytes(const T& record) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(p, p + sizeof record);
}

// The logic's request record from a protocol body: the body's ints in place
// (their layouts agree), every int past the body -1.
std::vector<int> RequestOf(const std::vector<uint8_t>& body) {
  std::vector<int> r(kRequestInts, -1);
  // Only whole ints are taken, and no more than the record holds: a body of 10 bytes gives two
  // ints, and the rest stay -1.
  const size_t n = std::min<size_t>(body.size() / 4, kRequestInts);
  if (n > 0) std::memcpy(r.data(), body.data(), n * 4);
  return r;
}

const char* NameOf(int id) {
  const char* name = GameMessageName(id);
  return name ? name : "?";
}

// A wait is no refusal: the request is kept in m_held and RunHeldClaims may still carry it out.
bool IsRefusal(int code) { return code != MJ_RESULT_OK && code != MJ_RESULT_WAIT; }

}  // namespace

TableGame::TableGame(const TableConfig& config, const TableSettings& settings, Send send, Log log)
    : m_config(config), m_settings(settings), m_send(std::move(send)), m_log(std::move(log)) {
  // A zero seed is replaced by the time and stored back, because StartHand derives the seed of
  // each hand from this setting.
  if (m_settings.seed == 0) m_settings.seed = static_cast<unsigned>(std::time(nullptr));
  m_rng.seed(m_settings.seed);
  // The seconds are clamped before the model is built, since it gets them in its constructor and
  // the deadlines here must use the same values.
  m_settings.discardSeconds = std::clamp(m_settings.discardSeconds, 1, 600);
  m_settings.claimSeconds = std::clamp(m_settings.claimSeconds, 1, 600);
  m_logic = std::make_unique<CMJVariantLogic>(
      m_config.table, -1, 1, kTableSeats, kVariantRules, 0, 3, 136, 4, 32, 0, 49, 10, 49, nullptr,
      m_settings.discardSeconds, 0x7fffffff, 2, 400, 0, 100, m_settings.claimSeconds, 100, 0x1017, 0,
      MJVariantTileSuit, MJVariantTileRank, IsFlowerCode, IsHonourCode, IsJokerCode, DefaultSubstituteCode);
  for (int chair = 0; chair < kTableSeats; ++chair) {
    auto* p = new TablePlayer;
    p->nUserId = m_config.seats[chair].user;
    p->nDeposit = m_config.seats[chair].deposit;
    p->nScore = m_config.seats[chair].score;
    m_logic->AddPlayer(p, chair);
    m_logic->SeatPlayer(chair, p->nUserId);
    // A deposit game of a free stake: silver moves with the points.
    m_logic->m_dwSeatOptions[chair] = 4 | 2;
  }
  // A seated client's first hand waits for it to enter (and, without auto-start, to ask).
  if (m_config.clientChair < 0) ScheduleHand(Now() + m_settings.openingPauseMs);
}

TableGame::~TableGame() = default;

uint64_t TableGame::Now() const { return platform::clock::NowMs(); }

// 0 means no hand is scheduled, so a start at the clock's first millisecond is taken as the next.
void TableGame::ScheduleHand(uint64_t at) { m_nextHandAt = std::max<uint64_t>(at, 1); }

void TableGame::Line(const std::string& text) const {
  if (m_log) m_log(text);
}

// Gives each robot a new time to look at the table after something has changed. An earlier due
// time is overwritten, so a robot that was about to act thinks again from now; a negative thinkMs
// counts as none.
void TableGame::Touch() {
  const uint64_t at = PlayNow() + static_cast<uint64_t>(std::max(0, m_settings.thinkMs));
  for (int chair = 0; chair < kTableSeats; ++chair)
    if (IsRobot(chair)) m_robotDue[chair] = at;
}

// The mover is the chair whose move this is. Callers pass -1 when a client in a chair must get the
// message although it caused it, as with its own chat line.
void TableGame::Notify(int id, const std::vector<uint8_t>& body, int mover, bool automatic) {
  if (!ClientOnline()) return;
  // The mover has shown his own move already, unless the server made it for him.
  if (mover == m_config.clientChair && !automatic && !m_settings.echo) return;
  ToClient(id, body);
}

void TableGame::ToClient(int id, const std::vector<uint8_t>& body) {
  // The hand is logged as it stands when the message leaves, with the number of client messages
  // handled so far, so that the log ties each hand to a point in the exchange.
  if (m_settings.handLines && m_config.clientChair >= 0)
    Line(Format("client hand id=%d seen=%d tiles=", id, m_clientMessages) + HandText(m_config.clientChair));
  m_send(id, false, 0, body);
}

// Gives the chair's tiles in ascending order, so two texts can be compared whatever order the
// model keeps. The text is empty when no hand runs, which is why EndHand must log hands before it
// clears m_running.
std::string TableGame::HandText(int chair) const {
  int hand[64];
  const int n = m_running ? m_logic->GetOwnHand(chair, hand, 64) : 0;
  std::sort(hand, hand + std::max(n, 0));
  std::string text;
  for (int i = 0; i < n; ++i) text += (i ? "," : "") + std::to_string(hand[i]);
  return text;
}

std::string TableGame::MeldText(int chair) const {
  // The set also sorts the tiles, and negative entries are left out below.
  std::set<int> tiles;  // an added kong's tiles may stand in two lists
  for (const MeldArray& list : m_logic->m_melds[chair])
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
      for (int t : list[i].nTiles)
        if (t >= 0) tiles.insert(t);
  std::string text;
  for (int t : tiles) text += (text.empty() ? "" : ",") + std::to_string(t);
  return text;
}

void TableGame::Reply(int id, int messageId, const std::vector<uint8_t>& body) {
  // The request's message id goes back with the answer; ToClient passes 0 because a notification
  // answers nothing.
  if (ClientOnline()) m_send(id, true, messageId, body);
}

// ---- the client's side ---------------------------------------------------------------------------

void TableGame::ClientConnected() {
  m_clientPresent = true;
  // A connection is not yet a seat at the table: this flag turns true when GAME_ENTER is accepted.
  // The message count starts again with each connection.
  m_clientEntered = false;
  m_clientMessages = 0;
  Line("client connected");
}

void TableGame::ClientGone() {
  // The hand runs on without the client. m_clientDueAt is left alone, so a turn that has begun
  // still times out and the server can then move for the chair.
  m_clientPresent = false;
  m_clientEntered = false;
  Line("client gone");
}

void TableGame::OnClientMessage(int id, int messageId, bool replyExpected, const std::vector<uint8_t>& body) {
  Tick();  // what was due before this message happens first
  ++m_clientMessages;
  const GameMessageInfo* info = FindGameMessage(id);
  // Messages that are no moves take the generic path, which does not ask for a running hand.
  // Unknown ids go there too and get RESULT_UNSUPPORTED.
  if (!info || id < MJ_KANPAI_ASK || id == MJ_KANPAI_ASK || id == MJ_KANPAI_ANSWER || id == MJ_IDLE_REPORT ||
      id == MJ_GAME_NOTICE || id == MJ_SIGNAL) {
    HandleGeneric(id, messageId, replyExpected, body);
    return;
  }
  const int chair = m_config.clientChair;
  std::vector<uint8_t> reply;
  std::string why;
  int code = MJ_RESULT_REFUSED;
  // A discard's length depends on the tile count inside the body, so it is worked out from the
  // body; the other moves have a fixed length in the message table. The body must match exactly.
  const int wanted = id == MJ_DISCARD ? DiscardRequestBytes(body.data(), body.size()) : info->requestBytes;
  if (chair < 0) {
    why = "no client chair";
  } else if (wanted <= 0 || body.size() != static_cast<size_t>(wanted)) {
    why = "body of " + std::to_string(body.size()) + " bytes";
  } else {
    const std::vector<int> head = RequestOf(body);
    // The automatic draw and discard name the chair played for in ints 0 and 3; the sender is in ints 5-7.
    const bool automatic = (id == MJ_DRAW || id == MJ_DISCARD) && head[3] != chair && head[6] == chair &&
                           head[7] == m_config.seats[chair].user && head[3] >= 0 && head[3] < kTableSeats &&
                           head[0] == m_config.seats[head[3]].user;
    // A client in chair 0 that plays for chair 2 sends chair 2 and its user in ints 3 and 0, and
    // chair 0 with its own user in ints 6 and 7. That form has passed its own test, so only an
    // ordinary request must name the client in ints 0 and 3.
    if (!automatic && (head[0] != m_config.seats[chair].user || head[3] != chair)) {
      why = "not the client's user or chair";
    } else if (automatic) {
      // The client may play for another chair only once the model says that chair's turn has run
      // out; otherwise Handle is not called.
      code = m_logic->TurnTimedOut(head[3], nullptr) ? Handle(head[3], id, body, true, &reply, &why) : MJ_RESULT_REFUSED;
      // Handle's refusals set why, so an empty text means that the time-out test refused.
      if (why.empty() && code == MJ_RESULT_REFUSED) why = "the turn has not timed out";
    } else {
      code = Handle(chair, id, body, false, &reply, &why);
    }
  }
  if (IsRefusal(code)) {
    // The handlers share one general refusal code, but the client expects a discard's refusal
    // under a code of its own. A refused draw already carries its own code and is left as it is.
    if (id == MJ_DISCARD && code == MJ_RESULT_REFUSED) code = MJ_RESULT_DISCARD_REFUSED;
    Line(Format("refuse chair=%d id=%d %s code=%d why=", chair, id, NameOf(id), code) + why);
    reply.clear();
  }
  if (replyExpected) Reply(code, messageId, reply);
}

void TableGame::HandleGeneric(int id, int messageId, bool replyExpected, const std::vector<uint8_t>& body) {
  const int chair = m_config.clientChair;
  int code = RESULT_UNSUPPORTED;
  std::vector<uint8_t> reply;
  switch (id) {
    case GAME_CHECK_VERSION: {
      const GameVersionReply v{kProtocolMajor, kProtocolMinor, {}};
      code = MJ_RESULT_OK;
      reply = RecordBytes(v);
      // The version reply's id is not read; the body is.
      break;
    }
    case GAME_ENTER: {
      // The record stays zero when the size is wrong. The same size test then refuses the request,
      // so no field of a short body is used.
      EnterGameRequest r{};
      if (body.size() == sizeof r) std::memcpy(&r, body.data(), sizeof r);
      if (chair < 0 || body.size() != sizeof r || r.nUserId != m_config.seats[chair].user || r.nChairNo != chair ||
          r.nLookOn != 0) {
        code = RESULT_ENTER_FAILED;
        break;
      }
      code = GAME_ENTER_OK;
      m_clientEntered = true;
      // The client's quick draw is its seat value's bit 1: the start record's word 27 tells every client.
      m_logic->m_nSeatValue[chair] = (m_logic->m_nSeatValue[chair] & ~1) | (r.nQuickCatch ? 1 : 0);
      // An idle table answers with nothing; a running hand with its image for the client.
      if (m_running) {
        reply = TableImage(chair);
        RestartClientClock();
      } else if (m_settings.autoStart && m_nextHandAt == 0 && !Finished()) {
        // A hand that is already scheduled keeps its time, so entering again does not push it
        // back.
        ScheduleHand(Now());
      }
      break;
    }
    case GAME_ASK_LEAVE:
      code = m_running ? RESULT_GAME_NOT_OVER : MJ_RESULT_OK;
      break;
    case GAME_REFRESH_DATA:
      code = MJ_RESULT_OK;
      // Without a client chair there is no view to build, so the answer is a zeroed body of the
      // full size.
      reply = chair >= 0 ? TableImage(chair) : std::vector<uint8_t>(kEnterGameReplySize, 0);
      break;
    case GAME_LEAVE:
      code = MJ_RESULT_OK;
      Line("client leaves");
      break;
    case GAME_START:
      code = MJ_RESULT_OK;
      // Each hand the client plays it asks for; the next waits for its next start.
      if (!m_running) {
        // The mover is -1, so the client gets its own start back as a notice. While a hand runs
        // the request is answered OK and does nothing more, and a repeated start does not move the
        // scheduled time.
        Notify(GAME_START, body, -1, false);
        if (m_nextHandAt == 0) ScheduleHand(Now());
      }
      break;
    case GAME_CHAT:
      code = MJ_RESULT_OK;
      Notify(GAME_CHAT, body, -1, false);
      break;
    case MJ_IDLE_REPORT:
      code = MJ_RESULT_OK;
      Line(Format("idle report chair=%d", chair));
      // A report means the table looks stuck to the client: a move that is overdue happens now.
      if (m_clientDueAt != 0 && Now() >= m_clientDueAt) AutoMove(chair);
      break;
    case MJ_GAME_NOTICE:
      code = MJ_RESULT_OK;
      // Int 4 ends at byte 20; a shorter body is logged as kind 0.
      Line(Format("notice chair=%d kind=%d", chair, body.size() >= 20 ? RequestOf(body)[4] : 0));
      break;
    default:
      break;
  }
  if (code == RESULT_UNSUPPORTED || code == RESULT_ENTER_FAILED) {
    Line(Format("refuse chair=%d id=%d %s code=%d why=not handled here", chair, id, NameOf(id), code));
  }
  if (replyExpected) Reply(code, messageId, reply);
  // The chat lines come after the answer, so the client knows it has entered before the robots
  // speak. A client that enters again hears them again.
  if (id == GAME_ENTER && code == GAME_ENTER_OK) RobotsSay();
}

// The table file's chat lines, as each robot would send them, forwarded to the client.
void TableGame::RobotsSay() {
  for (const TableSay& say : m_config.says) {
    GameChatRequest chat{};
    chat.head = {m_config.seats[say.chair].user, m_config.room, m_config.table, say.chair};
    SetChatText(chat, platform::Utf8ToGbk(say.text).c_str());
    // ParseTableFile refuses say lines for the client's own chair, so Notify does not hold this
    // back as the client's own move.
    Notify(GAME_CHAT, RecordBytes(chat), say.chair, false);
  }
}

// The rule model's image, but for the claim window: the model keeps the
// discarder on turn until the next seat draws, while a client restoring the
// table takes the turn chair for the seat that draws next (the one before it
// shows its last discard large, and the claim time counts toward it).
std::vector<uint8_t> TableGame::TableImage(int chair) {
  std::vector<uint8_t> image(kEnterGameReplySize, 0);
  CMJVariantLogic& t = *m_logic;
  t.BuildEnterGameReply(image.data(), static_cast<int>(image.size()), chair, FALSE);
  // Only the copy in the image changes. If chair 1 has just discarded, the model still has 1 on
  // turn and the image shows NextSeat(1).
  if ((t.m_dwState & MJ_STATE_CLAIM) && !(t.m_dwState & MJ_STATE_TURN) && t.m_nTurnSeat >= 0) {
    const int32_t next = t.NextSeat(t.m_nTurnSeat);
    std::memcpy(image.data() + offsetof(EnterGameReply, head.nTurnSeat), &next, sizeof next);
  }
  return image;
}

// ---- requests of any chair ---------------------------------------------------------------------

int TableGame::Handle(int chair, int id, const std::vector<uint8_t>& body, bool automatic, std::vector<uint8_t>* reply,
                      std::string* why) {
  if (!m_running) {
    *why = "no hand is running";
    // Drawing and replacing a flower have a refusal code of their own, here as in their handlers.
    return id == MJ_DRAW || id == MJ_FLOWER_REPLACE ? MJ_RESULT_DRAW_REFUSED : MJ_RESULT_REFUSED;
  }
  std::vector<int> r = RequestOf(body);
  // The chair that OnClientMessage or RobotRequest vouches for replaces whatever the body holds in
  // this place. The record is a copy, so the handlers may fill in or correct further fields.
  r[REQ_SEAT] = chair;
  switch (id) {
    case MJ_DRAW: return HandleDraw(chair, automatic, reply, why);
    case MJ_DISCARD: return HandleDiscard(chair, r, automatic, why);
    case MJ_PASS: return HandlePass(chair, why);
    case MJ_PENG_CALL: return HandlePengCall(chair, r, why);
    case MJ_PENG: return HandlePeng(chair, r, reply, why);
    case MJ_KONG_CALL: return HandleKongCall(chair, r, reply, why);
    case MJ_EXPOSED_KONG:
    case MJ_CONCEALED_KONG:
    case MJ_ADDED_KONG: return HandleKong(chair, id, r, reply, why);
    case MJ_HU: return HandleHu(chair, r, why);
    case MJ_FLOWER_REPLACE: return HandleFlower(chair, r, reply, why);
    case MJ_CHI_CALL:
    case MJ_CHI: *why = "the variant has no chows"; return MJ_RESULT_REFUSED;
    default: *why = "not a move"; return MJ_RESULT_REFUSED;
  }
}

// A draw is allowed in two cases: the seat after the discarder draws once the claim window is
// over, which also closes the claims, or the seat on turn draws because m_mustDraw says it still
// owes one. On success the seat must discard, win or make a kong next.
int TableGame::HandleDraw(int chair, bool automatic, std::vector<uint8_t>* reply, std::string* why) {
  CMJVariantLogic& t = *m_logic;
  const bool claimPhase = (t.m_dwState & MJ_STATE_CLAIM) != 0;
  if (claimPhase) {
    const int discarder = t.m_nTurnSeat;
    if (chair != t.NextSeat(discarder)) {
      *why = "not the next seat";
      return MJ_RESULT_DRAW_REFUSED;
    }
    if (!t.ClaimWindowOver(chair)) {
      *why = "claims are still open";
      return MJ_RESULT_DRAW_REFUSED;
    }
    // The draw gives up what is left of the old discard's claims. Each seat is passed and its held
    // request dropped before the phase changes, so that no late pung or kong can take a tile from
    // a past turn.
    for (int s = 0; s < kTableSeats; ++s) {
      t.PassClaim(s);
      m_kongCalled[s] = false;
      m_held[s] = Held{};
    }
    t.ToTurnPhase();
    t.PassTurn();
    // The model's turn has moved by now; this marks the draw as owed, and the mark is cleared once
    // a tile is taken.
    TurnTo(chair, true);
  } else if (chair != t.m_nTurnSeat || !m_mustDraw[chair]) {
    *why = "not this seat's draw";
    return MJ_RESULT_DRAW_REFUSED;
  }
  int index = -1;
  // DrawTile gives a place in the wall, not a tile. When that place is the indicator's, the loop
  // steps over it and asks again, and a negative place ends the loop because nothing is left.
  for (;;) {
    index = t.DrawTile(chair);
    if (index < 0 || index != t.m_nJokerIndicator) break;
    t.SkipFrontTile();  // the face-up indicator is never drawn
  }
  if (index < 0) {
    // An empty wall ends the hand drawn; the answer carries no tile.
    Line(Format("move chair=%d draw tile=-1 wall=empty", chair));
    *reply = DrawAnswer(chair, -1, -1);
    // The result goes out from inside EndHand, so the client gets it before OnClientMessage sends
    // the answer to this draw.
    EndHand(0);
    return MJ_RESULT_OK;
  }
  const int tile = t.WallTileAt(index);
  m_mustDraw[chair] = false;
  m_lastDrawn[chair] = tile;
  // The seat's discard time counts from the tile it has just received, not from the start of the
  // turn.
  t.RestartTurnClock();
  ++m_moves;
  Line(Format("move chair=%d draw tile=%d wall=%d%s", chair, tile, index, automatic ? " auto" : ""));
  *reply = DrawAnswer(chair, tile, index);
  // Others learn only that a tile was drawn, and from where.
  const MJTileDrawnNotice hidden{chair, -1, index};
  const MJTileDrawnNotice shown{chair, tile, index};
  // The open form matters when the server drew for the client or echo is on; in other cases Notify
  // keeps the client's own draw back.
  Notify(MJ_TILE_DRAWN, RecordBytes(chair == m_config.clientChair ? shown : hidden), chair, automatic);
  TurnTo(chair, false);
  return MJ_RESULT_OK;
}

int TableGame::HandleDiscard(int chair, std::vector<int>& r, bool automatic, std::string* why) {
  CMJVariantLogic& t = *m_logic;
  if (chair != t.m_nTurnSeat || !(t.m_dwState & MJ_STATE_TURN) || m_mustDraw[chair]) {
    *why = "not this seat's discard";
    return MJ_RESULT_REFUSED;
  }
  // A request that names no tile is treated like an automatic one: the model picks the tile, and
  // its record replaces the request, so the code below reads the chosen tile from the same place.
  if (automatic || r[REQ_DISCARD_COUNT] == 0) {
    std::vector<int> a(kRequestInts, -1);
    a[REQ_SEAT] = chair;
    t.AutoMoveRequest(a.data());
    r = a;
  } else if (r[REQ_DISCARD_COUNT] != 1) {
    *why = "a discard is one tile";
    return MJ_RESULT_REFUSED;
  }
  // A seat that has called a kong must finish it before it discards. AutoMove clears this flag
  // first, or its discard would be refused here.
  if (m_kongCalled[chair]) {
    *why = "a kong call awaits its kong";
    return MJ_RESULT_REFUSED;
  }
  if (!t.DiscardTiles(chair, r.data() + REQ_DISCARD_TILES)) {
    *why = "the seat does not hold that tile";
    return MJ_RESULT_REFUSED;
  }
  t.EnterClaimPhase();
  const int tile = r[REQ_DISCARD_TILES];
  m_lastDrawn[chair] = -1;
  // Requests held for an earlier tile must not be applied to this one.
  for (Held& h : m_held) h = Held{};
  ++m_moves;
  Line(Format("move chair=%d discard tile=%d%s", chair, tile, automatic ? " auto" : ""));
  MJTileDiscardedNotice n{};
  n.nChair = chair;
  n.nTile = tile;
  for (int s = 0; s < kTableSeats; ++s) {
    // A seat with nothing to claim gets 0. Any other gets its pung, kong and win bits plus the
    // pass bit, so a mask with only the pung bit goes out as pung and pass.
    const int mask = t.m_nClaimMask[s];
    n.nClaimWords[s] = s == chair || mask == 0 ? 0 : (mask & (CLAIM_WORD_PENG | CLAIM_WORD_KONG | CLAIM_WORD_HU)) |
                                                         CLAIM_WORD_PASS;
  }
  Notify(MJ_TILE_DISCARDED, RecordBytes(n), chair, automatic);
  // The client's part now: a claim, or the draw once claims are over.
  const int next = t.NextSeat(chair);
  m_clientWarned = false;
  // The client next in line may have to sit out the claims before it draws and discards: with 10
  // claim and 20 discard seconds it is due 30 seconds from now. In any other chair it has no
  // deadline yet, and 0 says so.
  m_clientDueAt = next == m_config.clientChair
                      ? Now() + 1000ull * static_cast<uint64_t>(m_settings.claimSeconds + m_settings.discardSeconds)
                      : 0;
  Touch();
  return MJ_RESULT_OK;
}

int TableGame::HandlePass(int chair, std::string* why) {
  CMJVariantLogic& t = *m_logic;
  if (t.m_dwState & (MJ_STATE_ROB_CLAIMED | MJ_STATE_ROB_OWN)) {
    // In a robbing window the pass is written straight into the model's claim state. If the kong
    // is held, the next Tick tests it again with this seat answered.
    t.m_nClaimMask[chair] = 0;
    t.m_bAnswered[chair] = 1;
  } else if (!(t.m_dwState & MJ_STATE_CLAIM)) {
    *why = "no discard to pass on";
    return MJ_RESULT_REFUSED;
  } else {
    t.PassClaim(chair);
  }
  Line(Format("move chair=%d pass", chair));
  // Robots look again because this may have been the answer the next seat was waiting for before
  // it could draw.
  Touch();
  return MJ_RESULT_OK;
}

int TableGame::HandlePengCall(int chair, const std::vector<int>& r, std::string* why) {
  // The call is only an announcement: it is checked and shown to the client, but the tiles do not
  // move until MJ_PENG arrives.
  if (!m_logic->ValidatePung(r.data())) {
    *why = "no pung to call";
    return MJ_RESULT_REFUSED;
  }
  std::vector<int> n(16, 0);
  std::copy_n(r.begin(), 9, n.begin());
  Notify(MJ_PENG_CALLED, IntsToBytes(n), chair, false);
  return MJ_RESULT_OK;
}

int TableGame::HandlePeng(int chair, const std::vector<int>& r, std::vector<uint8_t>* reply, std::string* why) {
  CMJVariantLogic& t = *m_logic;
  if (!t.ValidatePung(r.data())) {
    *why = "the pung does not validate";
    return MJ_RESULT_REFUSED;
  }
  // Another seat may still have a better claim on this discard. The whole request is kept, because
  // RunHeldClaims validates it again and applies it without a new message from the seat.
  if (t.MustWaitPung(r.data())) {
    m_held[chair] = Held{MJ_PENG, r};
    Line(Format("move chair=%d peng wait tile=%d", chair, r[REQ_TILE]));
    return MJ_RESULT_WAIT;
  }
  MakePeng(chair, r, reply);
  return MJ_RESULT_OK;
}

// Carries out a pung that is valid and need not wait. HandlePeng passes the requester's reply;
// RunHeldClaims passes null, since that seat was already answered with a wait.
void TableGame::MakePeng(int chair, const std::vector<int>& r, std::vector<uint8_t>* reply) {
  CMJVariantLogic& t = *m_logic;
  t.ApplyPung(r.data());
  // One claim takes the discard, so requests held by the other seats lapse.
  for (Held& h : m_held) h = Held{};
  ++m_moves;
  Line(Format("move chair=%d peng tile=%d from=%d", chair, r[REQ_TILE], r[REQ_SOURCE]));
  // The made-meld body: the claim request's layout, the claimer's chair in int 3.
  std::vector<int> n(16, 0);
  std::copy_n(r.begin(), 4, n.begin());
  n[3] = chair;
  n[4] = r[REQ_SOURCE];
  n[5] = r[REQ_TILE];
  n[6] = r[REQ_HAND];
  n[7] = r[REQ_HAND + 1];
  n[8] = -1;
  if (reply) *reply = IntsToBytes(n);
  // With no reply to carry the meld, the notice counts as automatic, so a client whose own held
  // pung goes through hears of it as well.
  Notify(MJ_PENG_MADE, IntsToBytes(n), chair, reply == nullptr);
  // The claimed tile stands in for a draw, so the seat goes straight to its discard.
  TurnTo(chair, false);
}

int TableGame::HandleKongCall(int chair, std::vector<int>& r, std::vector<uint8_t>* reply, std::string* why) {
  CMJVariantLogic& t = *m_logic;
  // A call for a kong from the discard is checked as an exposed kong and one from the hand as an
  // added kong, with the caller as its own source. Any other kind is refused.
  const int kind = r[REQ_KONG_KIND];
  if (kind == KONG_FROM_HAND) r[REQ_SOURCE] = chair;
  const bool valid = kind == KONG_FROM_DISCARD ? t.ValidateKong(r.data()) && t.ValidateExposedKong(r.data())
                     : kind == KONG_FROM_HAND  ? t.ValidateKong(r.data()) && t.ValidateAddedKong(r.data())
                                               : false;
  if (!valid) {
    *why = "no kong to call";
    return MJ_RESULT_REFUSED;
  }
  t.DeclareKong(r.data());
  int out[8] = {};
  t.ListRobbers(r.data(), out);
  // The flag blocks the seat's discard and its robot's turn until the kong is made, dropped or
  // overtaken by the next draw.
  m_kongCalled[chair] = true;
  MJKongCalledNotice n{};
  n.nChair = chair;
  n.nFromChair = r[REQ_SOURCE];
  n.nTile = r[REQ_TILE];
  n.nKind = kind;
  // Seat s has its word at out[4 + s], so seat 2 reads out[6]. The notice offers only a win or a
  // pass, because a called kong can be robbed but not claimed in another way.
  for (int s = 0; s < kTableSeats; ++s) n.nClaimWords[s] = out[4 + s] & CLAIM_WORD_HU ? CLAIM_WORD_HU | CLAIM_WORD_PASS : 0;
  *reply = RecordBytes(n);
  // The client reads an answer of fixed length, so the notice's bytes are brought to that size
  // with zeros at the end.
  reply->resize(kKongCallAnswerBytes, 0);
  Line(Format("move chair=%d kong call kind=%d tile=%d", chair, kind, r[REQ_TILE]));
  Notify(MJ_KONG_CALLED, RecordBytes(n), chair, false);
  Touch();
  return MJ_RESULT_OK;
}

int TableGame::HandleKong(int chair, int id, std::vector<int>& r, std::vector<uint8_t>* reply, std::string* why) {
  CMJVariantLogic& t = *m_logic;
  // A concealed kong is made at once: it is neither declared nor held, so no robbing window opens
  // for it.
  if (id == MJ_CONCEALED_KONG) {
    r[REQ_SOURCE] = chair;
    r[REQ_KONG_KIND] = KONG_FROM_HAND;
    if (!t.ValidateConcealedKong(r.data())) {
      *why = "the concealed kong does not validate";
      return MJ_RESULT_REFUSED;
    }
    return MakeKong(chair, id, r, reply, why);
  }
  const bool exposed = id == MJ_EXPOSED_KONG;
  r[REQ_KONG_KIND] = exposed ? KONG_FROM_DISCARD : KONG_FROM_HAND;
  if (!exposed) r[REQ_SOURCE] = chair;
  if (!t.ValidateKong(r.data()) || !(exposed ? t.ValidateExposedKong(r.data()) : t.ValidateAddedKong(r.data()))) {
    *why = "the kong does not validate";
    return MJ_RESULT_REFUSED;
  }
  // A kong that was not called is declared now, so that others may still rob it.
  if (t.m_nPendingKongSeat != chair || t.m_nPendingKongTile != r[REQ_TILE]) {
    // When MJ_KONG_CALL has already declared the same seat and tile, this is skipped, so one kong
    // is not declared twice.
    t.DeclareKong(r.data());
    m_kongCalled[chair] = true;
  }
  // An exposed kong waits on rival claims to the discard, an added one on seats that may rob it.
  // In both cases the request is kept for RunHeldClaims.
  if (exposed ? t.MustWaitKong(r.data()) : t.MustWaitRobbing(r.data())) {
    m_held[chair] = Held{id, r};
    Line(Format("move chair=%d kong wait tile=%d", chair, r[REQ_TILE]));
    return MJ_RESULT_WAIT;
  }
  return MakeKong(chair, id, r, reply, why);
}

int TableGame::MakeKong(int chair, int id, const std::vector<int>& r, std::vector<uint8_t>* reply, std::string* why) {
  CMJVariantLogic& t = *m_logic;
  if (id == MJ_EXPOSED_KONG) t.ApplyExposedKong(r.data());
  else if (id == MJ_ADDED_KONG) t.ApplyAddedKong(r.data());
  else t.ApplyConcealedKong(r.data());
  m_kongCalled[chair] = false;
  for (Held& h : m_held) h = Held{};
  ++m_moves;
  // The meld is applied before its replacement is drawn. A negative tile means the wall is empty,
  // and its place is then -1 too.
  const int tile = t.DrawReplacement(chair);
  const int place = tile >= 0 ? t.WallIndexOfTile(tile) : -1;
  Line(Format("move chair=%d %s tile=%d replacement=%d", chair,
              id == MJ_EXPOSED_KONG ? "exposed kong" : id == MJ_ADDED_KONG ? "added kong" : "concealed kong",
              r[REQ_TILE], tile));
  std::vector<int> n(16, 0);
  std::copy_n(r.begin(), 4, n.begin());
  n[3] = chair;
  n[4] = r[REQ_SOURCE];
  n[5] = r[REQ_TILE];
  n[6] = r[REQ_HAND];
  n[7] = r[REQ_HAND + 1];
  n[8] = r[REQ_HAND + 2];
  n[9] = r[REQ_KONG_KIND];
  // The notice tells only where in the wall the replacement came from; the tile itself goes into
  // the requester's answer.
  n[11] = place;
  const int made = id == MJ_EXPOSED_KONG ? MJ_EXPOSED_KONG_MADE
                   : id == MJ_ADDED_KONG ? MJ_ADDED_KONG_MADE
                                         : MJ_CONCEALED_KONG_MADE;
  if (reply) *reply = DrawAnswer(chair, tile, place);
  Notify(made, IntsToBytes(n), chair, reply == nullptr);
  // This is a remark and not a refusal, as the code stays MJ_RESULT_OK and the hand ends drawn.
  // The caller must pass a real string even when reply is null.
  if (tile < 0) *why = "the wall is empty";
  return TurnAfterReplacement(chair, tile);
}

// A kong's or flower's replacement: the same seat plays on; an empty wall ends the hand.
int TableGame::TurnAfterReplacement(int chair, int tile) {
  if (tile < 0) {
    EndHand(0);
    return MJ_RESULT_OK;
  }
  m_lastDrawn[chair] = tile;
  TurnTo(chair, false);
  return MJ_RESULT_OK;
}

int TableGame::HandleHu(int chair, const std::vector<int>& r, std::string* why) {
  CMJVariantLogic& t = *m_logic;
  if (!t.ValidateWin(r.data())) {
    *why = "not a winning hand";
    return MJ_RESULT_REFUSED;
  }
  // One win can have several winners, and their number goes on to EndHand. With none the request
  // is refused and the hand runs on.
  const int winners = t.ApplyWin(r.data());
  if (winners <= 0) {
    *why = "nobody wins";
    return MJ_RESULT_REFUSED;
  }
  ++m_moves;
  Line(Format("move chair=%d hu kind=%d tile=%d", chair, r[REQ_WIN_KIND], r[REQ_TILE]));
  EndHand(winners);
  return MJ_RESULT_OK;
}

int TableGame::HandleFlower(int chair, const std::vector<int>& r, std::vector<uint8_t>* reply, std::string* why) {
  CMJVariantLogic& t = *m_logic;
  if (!t.ValidateFlower(r.data())) {
    *why = "not a flower of this seat's hand";
    return MJ_RESULT_DRAW_REFUSED;
  }
  // The flower leaves the hand and its replacement arrives in one call; a negative result means
  // the wall had none left, and TurnAfterReplacement then ends the hand.
  const int tile = t.ReplaceFlower(chair, r[REQ_FLOWER]);
  const int place = tile >= 0 ? t.WallIndexOfTile(tile) : -1;
  ++m_moves;
  Line(Format("move chair=%d flower tile=%d replacement=%d", chair, r[REQ_FLOWER], tile));
  *reply = DrawAnswer(chair, tile, place);
  // Unlike the notice of a draw, this one names the new tile as well as its place.
  const MJFlowerReplacedNotice n{{m_config.seats[chair].user, m_config.room, m_config.table, chair},
                                 r[REQ_FLOWER], tile, place};
  Notify(MJ_FLOWER_REPLACED, RecordBytes(n), chair, false);
  return TurnAfterReplacement(chair, tile);
}

void TableGame::RunHeldClaims() {
  CMJVariantLogic& t = *m_logic;
  // The best held claim first: win beats kong beats pung, and the nearest seat after the discarder.
  int order[kTableSeats] = {0, 1, 2, 3};
  std::sort(std::begin(order), std::end(order), [&](int a, int b) { return t.m_nHeldClaim[a] > t.m_nHeldClaim[b]; });
  for (int chair : order) {
    // This has to be a copy: MakePeng and MakeKong clear all of m_held and go on reading the
    // request they were given.
    const Held held = m_held[chair];
    if (held.id == 0) continue;
    const int* r = held.request.data();
    const bool valid = held.id == MJ_PENG          ? t.ValidatePung(r)
                       : held.id == MJ_EXPOSED_KONG ? t.ValidateExposedKong(r)
                                                    : t.ValidateAddedKong(r);
    // The table may have changed since the request was held. Dropping it also clears the kong
    // call, so the seat is free to move again.
    if (!valid) {
      m_held[chair] = Held{};
      m_kongCalled[chair] = false;
      Line(Format("move chair=%d held claim dropped", chair));
      continue;
    }
    // Still waiting for a better claim or a robber that has not answered.
    const bool wait = held.id == MJ_PENG          ? t.MustWaitPung(r)
                      : held.id == MJ_EXPOSED_KONG ? t.MustWaitKong(r)
                                                   : t.MustWaitRobbing(r);
    // The loop stops instead of trying the next chair, since a weaker claim must not overtake a
    // better one that still waits.
    if (wait) return;
    m_held[chair] = Held{};
    std::string why;
    if (held.id == MJ_PENG) MakePeng(chair, held.request, nullptr);
    else MakeKong(chair, held.id, held.request, nullptr, &why);
    Touch();
    return;  // the first applied claim ends the discard's claims
  }
}

// ---- the hand ------------------------------------------------------------------------------------

void TableGame::StartHand() {
  CMJVariantLogic& t = *m_logic;
  // Each hand has its own seed that can be worked out again: with seed 5 the first hand uses 5 and
  // the third 5 + 2 * 7919 = 15843. m_handNo grows only after a successful start, so a failed one
  // does not use up a seed.
  const unsigned seed = m_settings.seed + 7919u * static_cast<unsigned>(m_handNo);
  SeedRandom(seed);
  int failed = -1;
  const int started = t.StartGame(&failed, 1, 0, 0, 0, 0, 0, 1, m_settings.fixedFee, 0, 0);
  // After a failed start nothing is scheduled, so the table does not retry in a loop; the next
  // hand needs a new enter or start request.
  if (started != 1) {
    Line(Format("hand cannot start: code %d seat %d", started, failed));
    m_nextHandAt = 0;
    return;
  }
  t.m_nStake = m_settings.stake;
  ++m_handNo;
  m_running = true;
  m_moves = 0;
  for (int s = 0; s < kTableSeats; ++s) {
    m_mustDraw[s] = false;
    m_lastDrawn[s] = -1;
    m_held[s] = Held{};
    m_kongCalled[s] = false;
  }
  Line(Format("hand %d start banker=%d seed=%u", m_handNo, t.m_nBanker, seed));
  // With a client online, play starts dealMs later to leave time for the deal. The value is set
  // before TurnTo works out the first deadlines with PlayNow.
  m_playFrom = ClientOnline() ? Now() + static_cast<uint64_t>(std::max(0, m_settings.dealMs)) : 0;
  if (ClientOnline()) {
    std::vector<uint8_t> start(kGameStartRecordSize, 0);
    t.BuildGameStartRecord(start.data(), static_cast<int>(start.size()), m_config.clientChair, FALSE);
    ToClient(GAME_STARTED, start);
  }
  // The banker opens with a discard, so no draw is owed.
  TurnTo(t.m_nBanker, false);
}

// Sets this layer's side of a turn: whether the chair owes a draw, a fresh client deadline or
// none, and new robot times. It does not touch the model's turn seat, which the caller must have
// moved already.
void TableGame::TurnTo(int chair, bool mustDraw) {
  m_mustDraw[chair] = mustDraw;
  m_clientWarned = false;
  m_clientDueAt = chair == m_config.clientChair ? PlayNow() + 1000ull * m_settings.discardSeconds : 0;
  Touch();
}

// Settles the hand in a fixed order: result flags, result message, the players' totals, the
// messages to the client, then the model's own EndHand. A win count of 0 means a drawn hand.
void TableGame::EndHand(int winners) {
  CMJVariantLogic& t = *m_logic;
  if (winners > 0) t.SetResultFlags();
  else t.m_nSettleMode = RESULT_FLAG_DRAWN;
  t.SetStateBits(MJ_STATE_OVER);
  // The message is built even when no client is online, because the record that updates the
  // players and m_results is read back from it.
  std::vector<uint8_t> message(GameResultMessageSize(kTableSeats), 0);
  t.BuildResultMessage(message.data(), message.size());
  GameResult result{};
  ReadGameResult(message.data(), message.size(), result);
  const GameResultRecord& r = result.record;
  // The players are updated before the score list is filled from them, so the client sees the
  // totals after this hand.
  t.ApplyResultToPlayers(r);
  HandResult h;
  h.resultFlags = r.nResultFlags;
  h.winner = r.nFirstWinner;
  h.moves = m_moves;
  for (int s = 0; s < kTableSeats; ++s) {
    h.points[s] = r.nPointChange[s];
    h.silver[s] = r.nMoneyChange[s];
    h.fees[s] = r.nFee[s];
  }
  m_results.push_back(h);
  Line(Format("hand %d end flags=%#x winner=%d points=%d,%d,%d,%d silver=%d,%d,%d,%d fees=%d,%d,%d,%d", m_handNo,
              h.resultFlags, h.winner, h.points[0], h.points[1], h.points[2], h.points[3], h.silver[0], h.silver[1],
              h.silver[2], h.silver[3], h.fees[0], h.fees[1], h.fees[2], h.fees[3]));
  // This must come while m_running is still true, or HandText would return nothing.
  if (m_settings.handLines)
    for (int s = 0; s < kTableSeats; ++s)
      Line(Format("end hand chair=%d tiles=", s) + HandText(s) + " melds=" + MeldText(s));
  if (ClientOnline()) {
    ToClient(GAME_RESULT, message);
    // The body is a head that begins with the number of entries, then one entry per chair; chair s
    // starts at kScoresHeadBytes + s * sizeof e.
    std::vector<uint8_t> scores(kScoresHeadBytes + sizeof(GameScoreEntry) * kTableSeats, 0);
    const int32_t count = kTableSeats;
    std::memcpy(scores.data(), &count, 4);
    for (int s = 0; s < kTableSeats; ++s) {
      GameScoreEntry e{};
      const TablePlayer* p = t.m_pSeatPlayer[s];
      e.nUserId = p->nUserId;
      e.nScore = p->nScore;
      e.nSilver = p->nDeposit;
      e.nPlayerInt21 = r.nLevelAfter[s];
      std::memcpy(scores.data() + kScoresHeadBytes + sizeof e * s, &e, sizeof e);
    }
    ToClient(GAME_SCORES, scores);
  }
  // The model takes the same result as ints, so the bytes are copied into an aligned vector.
  std::vector<int> ints(message.size() / 4);
  std::memcpy(ints.data(), message.data(), ints.size() * 4);
  t.EndHand(ints.data(), 0);
  m_running = false;
  m_clientDueAt = 0;
  for (uint64_t& due : m_robotDue) due = 0;
  // A table of robots goes on by itself. With a client chair the next hand follows only under
  // autoStart; otherwise m_nextHandAt stays 0 until the client asks with GAME_START.
  const bool more = !Finished() && (m_config.clientChair < 0 || m_settings.autoStart);
  m_nextHandAt = 0;
  if (more) ScheduleHand(Now() + static_cast<uint64_t>(std::max(0, m_settings.openingPauseMs)));
}

std::vector<uint8_t> TableGame::DrawAnswer(int chair, int tile, int wallPlace) const {
  // Without a tile there is nothing to win or kong with, so the flags are 0 and the hand is not
  // examined.
  const MJDrawAnswer a{chair, tile, wallPlace, tile >= 0 ? SelfClaimFlags(chair, tile) : 0, {}};
  return RecordBytes(a);
}

// What the seat may do with the tile just received: win (8), kong (2).
int TableGame::SelfClaimFlags(int chair, int tile) const {
  CMJVariantLogic& t = *m_logic;
  int flags = 0;
  if (t.CanWinSelfDrawn(chair, chair, tile)) flags |= CLAIM_WORD_HU;
  int hand[64];
  const int n = t.GetOwnHand(chair, hand, 64);
  int four[64];
  // A fourth place that is filled means all four tiles are in the hand; a find that leaves it
  // negative does not count.
  if (FindConcealedKongTiles(hand, n, t.m_nJokerTile, t.m_nJokerTile2, t.m_dwRuleFlags, four) && four[3] >= 0) {
    flags |= CLAIM_WORD_KONG;
  }
  return flags;
}

// ---- time --------------------------------------------------------------------------------------

int TableGame::Tick() {
  const uint64_t now = Now();
  if (!m_running) {
    if (HandDue() && now >= m_nextHandAt) {
      // Cleared before the start, so that a time which has been used cannot start a second hand.
      m_nextHandAt = 0;
      StartHand();
    }
  } else {
    bool held = false;
    for (const Held& h : m_held) held = held || h.id != 0;
    if (held) RunHeldClaims();
    for (int chair = 0; chair < kTableSeats && m_running; ++chair) {
      if (IsRobot(chair) && m_robotDue[chair] != 0 && now >= m_robotDue[chair]) {
        // Cleared before the robot acts, because its move may set a new time through Touch or the
        // short wait in RobotClaim, and that one must stay.
        m_robotDue[chair] = 0;
        RobotAct(chair);
      }
    }
    if (m_running) ClientTimeouts();
  }
  // The next step: a robot's turn to look, the client's due time, a claim window, the next hand.
  uint64_t next = kNever;
  if (!m_running) {
    if (HandDue()) next = m_nextHandAt;
  } else {
    for (uint64_t due : m_robotDue)
      if (due != 0) next = std::min(next, due);
    // A warned client at the table moves by itself: only its going or its idle report are awaited.
    if (m_clientDueAt != 0 && !(m_clientWarned && AtTable()))
      next = std::min(next, m_clientWarned ? m_clientDueAt + kGraceMs : m_clientDueAt);
    const CMJVariantLogic& t = *m_logic;
    if (t.m_dwState & (MJ_STATE_CLAIM | MJ_STATE_ROB_CLAIMED | MJ_STATE_ROB_OWN)) {
      next = std::min(next, Now() + 250);  // claim windows close by time
    }
  }
  if (next == kNever) return -1;
  const uint64_t t2 = Now();
  // The wait is capped at a minute: a step 90 seconds away returns 60000, and the next call works
  // out the rest.
  return next <= t2 ? 0 : static_cast<int>(std::min<uint64_t>(next - t2, 60000));
}

void TableGame::ClientTimeouts() {
  const int chair = m_config.clientChair;
  if (chair < 0 || m_clientDueAt == 0) return;
  const uint64_t now = Now();
  // The time-out has two stages. A client due at 20000 ms is warned then, and if it is away the
  // server moves for it at 22000, after kGraceMs. The return below keeps the warning and the move
  // out of the same call.
  if (!m_clientWarned && now >= m_clientDueAt) {
    m_clientWarned = true;
    Line(Format("timeout chair=%d", chair));
    // The client's clock runs out with it: it draws or discards by itself.
    if (ClientOnline()) ToClient(MJ_TURN_TIMEOUT, {});
    return;
  }
  // Played for only while away: a client at the table takes its time-out itself, and the
  // server moving first would refuse the move the client is already making.
  if (m_clientWarned && !AtTable() && now >= m_clientDueAt + kGraceMs) AutoMove(chair);
}

// A client back at the table restores it with a full clock: the server's counts from now, too.
void TableGame::RestartClientClock() {
  const CMJVariantLogic& t = *m_logic;
  const int chair = m_config.clientChair;
  m_clientWarned = false;
  // The same sums as in HandleDiscard and TurnTo: with 10 claim and 20 discard seconds the seat
  // after the discarder gets 30 seconds, a seat on its own turn 20. Otherwise the client has
  // nothing to do and no deadline.
  if ((t.m_dwState & MJ_STATE_CLAIM) && t.NextSeat(t.m_nTurnSeat) == chair)
    m_clientDueAt = Now() + 1000ull * static_cast<uint64_t>(m_settings.claimSeconds + m_settings.discardSeconds);
  else if ((t.m_dwState & MJ_STATE_TURN) && t.m_nTurnSeat == chair)
    m_clientDueAt = PlayNow() + 1000ull * static_cast<uint64_t>(m_settings.discardSeconds);
  else
    m_clientDueAt = 0;
}

// The server moves for a chair that did not: its draw once claims are over, or its discard.
void TableGame::AutoMove(int chair) {
  CMJVariantLogic& t = *m_logic;
  std::vector<uint8_t> reply;
  std::string why;
  int code = MJ_RESULT_REFUSED;
  // While claims are open only the next seat can be moved, and only when the window is over. If it
  // is not, the code stays a refusal and the retry below applies.
  if (t.m_dwState & MJ_STATE_CLAIM) {
    if (chair == t.NextSeat(t.m_nTurnSeat) && t.ClaimWindowOver(chair)) code = HandleDraw(chair, true, &reply, &why);
  } else if (chair == t.m_nTurnSeat && m_mustDraw[chair]) {
    code = HandleDraw(chair, true, &reply, &why);
  } else if (chair == t.m_nTurnSeat && (t.m_dwState & MJ_STATE_TURN)) {
    // An unfinished kong call would make HandleDiscard refuse. The request stays empty because an
    // automatic discard lets the model choose the tile.
    m_kongCalled[chair] = false;
    std::vector<int> r(kRequestInts, -1);
    code = HandleDiscard(chair, r, true, &why);
  } else {
    m_clientDueAt = 0;  // nothing is the client's to do
    return;
  }
  Line(Format("auto chair=%d code=%d", chair, code));
  if (code != MJ_RESULT_OK && m_running) {
    // A move that worked has set its own deadline through TurnTo or HandleDiscard. After a refusal
    // the client stays warned and due now, so ClientTimeouts tries again 2000 ms later instead of
    // on each Tick.
    m_clientWarned = true;
    m_clientDueAt = Now();  // try again a grace later
  }
}

// ---- robots ------------------------------------------------------------------------------------

bool TableGame::RobotRequest(int chair, int id, const std::vector<int>& r) {
  // A robot's ints become a body of the protocol's length, and Handle decodes it like a client's.
  // Ints cut off here read as -1 there, so a field beyond the message's length has no effect. The
  // result is true for a wait too, as the request is then held.
  std::vector<uint8_t> body = IntsToBytes(r);
  const GameMessageInfo* info = FindGameMessage(id);
  if (id == MJ_DISCARD) body.resize(DiscardRequestBytes(1));
  else if (info && info->requestBytes > 0) body.resize(static_cast<size_t>(info->requestBytes));
  std::vector<uint8_t> reply;
  std::string why;
  const int code = Handle(chair, id, body, false, &reply, &why);
  if (IsRefusal(code)) {
    ++m_robotRefusals;
    Line(Format("refuse chair=%d id=%d %s code=%d why=", chair, id, NameOf(id), code) + why);
    return false;
  }
  return true;
}

void TableGame::RobotAct(int chair) {
  const CMJVariantLogic& t = *m_logic;
  if (t.m_dwState & MJ_STATE_OVER) return;
  // The robbing window is tested before the claim and turn states, because a pending kong stops
  // normal play until the other seats have answered.
  if (t.m_dwState & (MJ_STATE_ROB_CLAIMED | MJ_STATE_ROB_OWN)) {
    // Somebody's kong may be robbed: a robot that can rob does, the others pass.
    if (t.m_nPendingKongSeat == chair) return;
    if (m_held[chair].id != 0) return;
    const int tile = t.m_nPendingKongTile;
    std::vector<int> rob(kRequestInts, -1);
    rob[REQ_SEAT] = chair;
    rob[REQ_SOURCE] = t.m_nPendingKongSource;
    rob[REQ_TILE] = tile;
    rob[REQ_WIN_KIND] = WIN_ROB_KONG;
    rob[REQ_ROB_KIND] = (t.m_dwState & MJ_STATE_ROB_CLAIMED) ? ROB_CLAIMED_KONG : ROB_OWN_KONG;
    if (!t.m_bAnswered[chair] && m_logic->ValidateWin(rob.data())) {
      // The win is validated before the user id is filled in; the id completes the head of the
      // request that is sent.
      rob[0] = m_config.seats[chair].user;
      RobotRequest(chair, MJ_HU, rob);
      return;
    }
    if (!t.m_bAnswered[chair]) {
      // A pass needs no fields of its own here, since Handle writes the chair into the request.
      std::vector<int> pass(10, 0);
      RobotRequest(chair, MJ_PASS, pass);
    }
    return;
  }
  if (t.m_dwState & MJ_STATE_CLAIM) {
    RobotClaim(chair);
    return;
  }
  if (chair == t.m_nTurnSeat && (t.m_dwState & MJ_STATE_TURN)) RobotTurn(chair);
}

void TableGame::RobotClaim(int chair) {
  CMJVariantLogic& t = *m_logic;
  const int discarder = t.m_nTurnSeat;
  // The discarder cannot claim its own tile, and a robot whose claim is held has nothing to add
  // until RunHeldClaims settles it.
  if (chair == discarder || m_held[chair].id != 0) return;
  const int mask = t.m_nClaimMask[chair];
  const int next = t.NextSeat(discarder);
  const CDWordArray& list = t.m_discards[discarder];
  // The claimed tile is the last one in the discarder's list, or -1 when the list is empty.
  const int tile = list.GetSize() > 0 ? static_cast<int>(list[list.GetSize() - 1]) : -1;
  const int user = m_config.seats[chair].user;
  if (mask != 0 && !t.m_bAnswered[chair]) {
    int hand[64];
    const int n = t.GetOwnHand(chair, hand, 64);
    int out[64];
    // A weighted choice of its own: a kong nine times in ten, a pung three in four, else pass.
    std::uniform_int_distribution<int> percent(0, 99);
    // One roll serves both choices. At 80 the robot takes a kong if it can, but no pung, as 80 is
    // not below 75; at 92 it passes on either.
    const int roll = percent(m_rng);
    if ((mask & CLAIM_KONG) && roll < 90 &&
        FindKongTiles(hand, n, tile, t.m_nJokerTile, t.m_nJokerTile2, t.m_dwRuleFlags, out)) {
      std::vector<int> k(16, 0);
      k[0] = user;
      k[REQ_SOURCE] = discarder;
      k[REQ_TILE] = tile;
      k[REQ_HAND] = out[0];
      k[REQ_HAND + 1] = out[1];
      k[REQ_HAND + 2] = out[2];
      k[REQ_KONG_KIND] = KONG_FROM_DISCARD;
      // The call is announced first, and the kong follows only if the call was accepted. The kong
      // may come back as a wait and then stays in m_held.
      if (RobotRequest(chair, MJ_KONG_CALL, k)) RobotRequest(chair, MJ_EXPOSED_KONG, k);
      return;
    }
    if ((mask & CLAIM_PUNG) && roll < 75 &&
        FindPungTiles(hand, n, tile, t.m_nJokerTile, t.m_nJokerTile2, t.m_dwRuleFlags, out)) {
      std::vector<int> p(16, 0);
      p[0] = user;
      p[REQ_SOURCE] = discarder;
      p[REQ_TILE] = tile;
      p[REQ_HAND] = out[0];
      p[REQ_HAND + 1] = out[1];
      p[REQ_HAND + 2] = -1;
      if (RobotRequest(chair, MJ_PENG_CALL, p)) RobotRequest(chair, MJ_PENG, p);
      return;
    }
    std::vector<int> pass(10, 0);
    pass[0] = user;
    pass[4] = discarder;
    pass[5] = tile;
    RobotRequest(chair, MJ_PASS, pass);
    if (!m_running) return;
  }
  // This also runs right after the robot's own pass, so the next seat can draw in the same call if
  // the window is already over.
  if (chair == next && (t.m_dwState & MJ_STATE_CLAIM)) {
    if (t.ClaimWindowOver(chair)) {
      std::vector<int> d(24, 0);
      d[0] = user;
      d[6] = chair;
      RobotRequest(chair, MJ_DRAW, d);
    } else {
      m_robotDue[chair] = Now() + 200;  // look again once the others have answered or time is up
    }
  }
}

// Sends at most one move, looking in this order: an owed draw, a win, an added kong, a concealed
// kong, a discard. A handler that succeeds sets new times through Touch, so a robot that draws now
// discards on a later look.
void TableGame::RobotTurn(int chair) {
  CMJVariantLogic& t = *m_logic;
  const int user = m_config.seats[chair].user;
  if (m_kongCalled[chair] || m_held[chair].id != 0) return;  // its kong waits for the robbing window
  if (m_mustDraw[chair]) {
    std::vector<int> d(24, 0);
    d[0] = user;
    d[6] = chair;
    RobotRequest(chair, MJ_DRAW, d);
    return;
  }
  int hand[64];
  const int n = t.GetOwnHand(chair, hand, 64);
  if (n <= 0) return;
  // The banker's first turn and a turn won by a pung have no drawn tile, so the last tile of the
  // hand is tested as the winning one.
  const int drawn = m_lastDrawn[chair] >= 0 ? m_lastDrawn[chair] : hand[n - 1];
  if (t.CanWinSelfDrawn(chair, chair, drawn)) {
    std::vector<int> w(12, 0);
    w[0] = user;
    w[REQ_SOURCE] = chair;
    w[REQ_TILE] = drawn;
    w[REQ_WIN_KIND] = WIN_SELF_DRAWN;
    RobotRequest(chair, MJ_HU, w);
    return;
  }
  // A kong of its own tiles: added to a pung first, else concealed.
  for (INT_PTR i = 0; i < t.m_melds[chair][MELD_LIST_PUNG].GetSize(); ++i) {
    const MJMeldRecord& p = t.m_melds[chair][MELD_LIST_PUNG][i];
    // A pung whose tile is already marked as part of a kong, made or claimed, must not be extended
    // again.
    if (t.StateOf(p.nTiles[0]) == WALL_KONG || t.StateOf(p.nTiles[0]) == WALL_KONG_CLAIMED) continue;
    for (int k = 0; k < n; ++k) {
      if (!t.IsSameCode(p.nTiles[0], hand[k])) continue;
      std::vector<int> a(16, 0);
      a[0] = user;
      a[REQ_SOURCE] = chair;
      a[REQ_TILE] = hand[k];
      a[REQ_HAND] = p.nTiles[0];
      a[REQ_HAND + 1] = p.nTiles[1];
      a[REQ_HAND + 2] = p.nTiles[2];
      a[REQ_KONG_KIND] = KONG_FROM_HAND;
      // HandleKong finds the same seat and tile pending from the call and does not declare the
      // kong a second time.
      if (RobotRequest(chair, MJ_KONG_CALL, a)) RobotRequest(chair, MJ_ADDED_KONG, a);
      return;
    }
  }
  int four[64];
  if (FindConcealedKongTiles(hand, n, t.m_nJokerTile, t.m_nJokerTile2, t.m_dwRuleFlags, four) && four[3] >= 0) {
    std::vector<int> c(16, 0);
    c[0] = user;
    c[REQ_SOURCE] = chair;
    // The fourth tile goes in as the kong's tile and the other three as its hand tiles. No call
    // comes first, because HandleKong makes a concealed kong directly.
    c[REQ_TILE] = four[3];
    c[REQ_HAND] = four[0];
    c[REQ_HAND + 1] = four[1];
    c[REQ_HAND + 2] = four[2];
    RobotRequest(chair, MJ_CONCEALED_KONG, c);
    return;
  }
  std::vector<int> d(kRequestInts, -1);
  // The head is zeroed up to the tile list, whose places stay -1 except the first, which gets the
  // chosen tile.
  std::fill(d.begin(), d.begin() + REQ_DISCARD_TILES, 0);
  d[0] = user;
  d[6] = chair;
  d[REQ_DISCARD_FLAG] = 1;
  d[REQ_DISCARD_COUNT] = 1;
  d[REQ_DISCARD_TILES] = RobotDiscardChoice(chair);
  RobotRequest(chair, MJ_DISCARD, d);
}

// The tile worth least to the hand: lone honours first, then lone suit tiles
// (ends before middles); pairs, triples and tiles with neighbours are kept.
int TableGame::RobotDiscardChoice(int chair) {
  const CMJVariantLogic& t = *m_logic;
  int hand[64];
  const int n = t.GetOwnHand(chair, hand, 64);
  int counts[64] = {};
  for (int i = 0; i < n; ++i) {
    const int code = TileCode(hand[i], 0);
    if (code > 0 && code < 64) ++counts[code];
  }
  // The start value lies far below the scores reached here, so the first tile is always taken as
  // best; an empty hand returns -1.
  int best = -1, bestScore = -1000;
  for (int i = 0; i < n; ++i) {
    const int code = TileCode(hand[i], 0);
    // A tile whose code does not fit the table cannot be scored and is discarded at once.
    if (code <= 0 || code >= 64) return hand[i];
    int score = 0;
    // A pair costs 40 and a triple 60, far more than the bonuses below can win back, so sets stay
    // in the hand. A lone honour ends at +10.
    if (counts[code] >= 2) score -= 20 * counts[code];
    if (code > 30) {
      score += 10;  // an honour makes no run
    } else {
      const int rank = code % 10;
      for (int d = -2; d <= 2; ++d) {
        const int near = code + d;
        // The neighbour must stay in the same suit: for code 18 the rank is 8, so only codes 11 to
        // 19 count and 20 does not. Code 15 beside 16 and 17 loses 6 and 3, which makes -9, while
        // a lone 19 ends at +2.
        if (d != 0 && near > code - rank && near < code - rank + 10 && counts[near] > 0) score -= d == 1 || d == -1 ? 6 : 3;
      }
      if (rank == 1 || rank == 9) score += 2;
    }
    // Adds 0 or 1 from the seeded generator, so equal tiles do not always fall to the first in the
    // hand, yet a run with the same seed and the same moves can be repeated.
    score += std::uniform_int_distribution<int>(0, 1)(m_rng);  // seeded ties
    if (score > bestScore) {
      bestScore = score;
      best = hand[i];
    }
  }
  return best;
}

}  // namespace game_server
