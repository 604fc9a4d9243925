// The local player's moves as requests to the game server, and the move log
// the connection feeds with the answered ones. A request never changes the
// table: its caller shows the move when the result says it was accepted.
#include <algorithm>
#include <cstring>

#include "client/app/client_utils.h"
#include "client/app/game_app_base.h"
#include "client/connection/mj_game_connection.h"
#include "client/protocol/game_protocol.h"
#include "table/mahjong_table_game.h"

namespace {

// Ints of the bodies, as the connection sends them.
constexpr int kClaimInts = 16, kHuInts = 12, kPassInts = 10, kFlowerInts = 11, kDrawInts = 24, kDiscardInts = 90;
// Ints 26 to 89 form the tile list of a chosen discard: the first takes the tile and the rest stay
// -1.
constexpr int kDiscardTileInt = 26;

// Looked up anew for each request. The result is null without an app, and also when the app's
// connection is of another class, so callers test it before sending.
CMJGameConnection* Connection() {
  CGameAppBase* app = GetGameAppBase();
  return app ? dynamic_cast<CMJGameConnection*>(app->GetConnection()) : nullptr;
}

// User id, room id, table number and chair number.
void FillHeader(int32_t* body) {
  // Without an app the ints keep what the caller put there, so each body is zeroed before this
  // runs. Int 4 is left to the caller.
  if (CGameAppBase* app = GetGameAppBase()) {
    body[0] = app->GetUserID();
    body[1] = app->GetRoomID();
    body[2] = app->GetTableNo();
    body[3] = app->GetChairNo();
  }
}

// Ints 5-7: the sender's own table number, chair number and user id.
void FillSender(int32_t* body) {
  if (CGameAppBase* app = GetGameAppBase()) {
    body[5] = app->GetTableNo();
    body[6] = app->GetChairNo();
    body[7] = app->GetUserID();
  }
}

// The chair and tile of an option record, then `count` of its candidates from int 6.
void FillFromOption(int32_t* body, const ClaimOption& option, int count) {
  body[4] = option.nChair;
  body[5] = option.nTile;
  // A count of 0 writes only the chair and tile, leaving ints 6 and up for the caller to fill.
  for (int i = 0; i < count; ++i) body[6 + i] = option.candidates[i];
}

// The caller's buffer must hold 16 ints; null means no copy is wanted. The requests copy before
// they send, so the caller has the body whatever the outcome.
void CopyBody(int* out, const int32_t* body) {
  if (out) std::memcpy(out, body, kClaimInts * sizeof(int32_t));
}

// A waited claim that got no reply: the connection's own codes.
bool NoReply(int code) { return code == RESULT_TIMEOUT || code == RESULT_NOT_CONNECTED; }

}  // namespace

// ---- the move log ----

void MahjongTableBase::QueueServerMessage(int id, const void* body, size_t length) {
  // The seven kinds of move below are logged in order of arrival and not acted on here. Any other
  // message is handled at once, so it can overtake moves still waiting in the log.
  switch (id) {
    case MJ_TILE_DISCARDED:
    case MJ_HU:
    case MJ_PENG_MADE:
    case MJ_CHI_MADE:
    case MJ_EXPOSED_KONG_MADE:
    case MJ_CONCEALED_KONG_MADE:
    case MJ_ADDED_KONG_MADE: {
      // Zeroed first, so the part of the entry that a short body doesn't reach reads as 0.
      QueuedServerMessage entry{};
      // Incremented before use: the first move after ClearMoveLog has number 1.
      entry.nSequence = ++m_nMoveSequence;
      entry.nId = id;
      // Only what was sent is copied: a hu body has 48 bytes, not 64.
      if (body) std::memcpy(entry.body, body, std::min(length, sizeof entry.body));
      m_moveLog.push_back(entry);
      return;
    }
    default:
      OnServerMessage(id, body);
  }
}

// BeginHand calls this before it resets the table, so moves logged for the last hand are dropped
// and the numbering starts again.
void MahjongTableBase::ClearMoveLog() {
  m_moveLog.clear();
  m_nMoveSequence = 0;
}

// ---- requests in slot order ----

BOOL MahjongTableBase::RequestFlowerReplace(int tile, int* reply) {
  int32_t body[kFlowerInts] = {};
  FillHeader(body);
  body[4] = tile;
  CString err;
  CMJGameConnection* c = Connection();
  return c && c->SendFlowerReplace(&err, body, reply) ? 1 : 0;
}

// Builds both forms of the discard. A chosen one names the local player in the header and carries
// a tile; an automatic one names the next chair's player, ignores the tile argument and leaves the
// tile list at 0. The buffer needs kDiscardInts ints but no initialising, as it is cleared here.
void MahjongTableBase::BuildDiscardBody(int32_t* body, int tile, bool chosen) {
  std::fill(body, body + kDiscardInts, 0);
  FillHeader(body);
  if (!chosen) {
    // Sent for the player at view position 0, whose clock ran out.
    const int chair = GetNextChair(LocalChair());
    CGameAppBase* app = GetGameAppBase();
    // Replaces the user id and chair that FillHeader just wrote, so this must come after it.
    // FillSender still names the local player as the one who sends.
    body[0] = app ? app->GetPlayerUserID(chair) : 0;
    body[3] = chair;
  }
  body[4] = chosen ? 0 : 1;
  FillSender(body);
  char machine[kMachineIdBytes] = {};
  GetMachineID(machine);  // fetched anew for every discard
  // Ends the text even if the id fills the whole buffer.
  machine[kMachineIdBytes - 1] = '\0';
  std::memcpy(body + 8, machine, sizeof machine);
  body[20] = chosen ? 1 : 0;
  body[25] = chosen ? 1 : 0;
  if (chosen) {
    // The fill must come before the tile is stored, or it would wipe it. A discard of tile 5 gives
    // int 26 = 5 and ints 27 to 89 = -1.
    std::fill(body + kDiscardTileInt, body + kDiscardInts, -1);
    body[kDiscardTileInt] = tile;
  }
}

BOOL MahjongTableBase::RequestDiscard(int tile) {
  int32_t body[kDiscardInts];
  BuildDiscardBody(body, tile, true);
  CString err;
  CMJGameConnection* c = Connection();
  return c && c->SendDiscard(&err, body) ? 1 : 0;
}

BOOL MahjongTableBase::RequestChi(const int* pair, int* body) { return SendChiRequest(pair, body) == MJ_RESULT_OK; }

// Answers 1 whether or not anything was sent; the outcome of the call is not reported.
BOOL MahjongTableBase::RequestChiCall() {
  int32_t body[kClaimInts] = {};
  FillHeader(body);
  FillFromOption(body, m_claimOptions[CLAIM_REC_CHI], 2);
  // Only two tiles go along, so the third place is marked empty with -1; 0 would read as a tile,
  // since tile ids start at 0.
  body[8] = -1;
  CString err;
  if (CMJGameConnection* c = Connection()) c->SendChiCall(&err, body);
  return 1;
}

BOOL MahjongTableBase::RequestKongCall(int* reply) {
  int32_t body[kClaimInts] = {};
  FillHeader(body);
  FillFromOption(body, m_claimOptions[CLAIM_REC_KONG], 3);
  // Int 9 tells the two kong calls apart: 1 here, 2 in RequestAddedKongCall.
  body[9] = 1;
  CString err;
  CMJGameConnection* c = Connection();
  return c && c->SendKongCall(&err, body, reply) ? 1 : 0;
}

BOOL MahjongTableBase::RequestAddedKongCall(const int* tiles, int* reply) {
  int32_t body[kClaimInts] = {};
  FillHeader(body);
  FillFromOption(body, m_claimOptions[CLAIM_REC_KONG], 0);
  // The caller's three tiles are used instead of the option's candidates; with a null list ints 6
  // to 8 stay 0.
  for (int i = 0; i < 3 && tiles; ++i) body[6 + i] = tiles[i];
  body[9] = 2;
  CString err;
  CMJGameConnection* c = Connection();
  return c && c->SendKongCall(&err, body, reply) ? 1 : 0;
}

int MahjongTableBase::RequestSelfDrawnHu() {
  int32_t body[kHuInts] = {};
  FillHeader(body);
  // The claim is on the player's own tile, so the chair is the local one and not the option's, as
  // it is in RequestHu.
  body[4] = LocalChair();
  body[5] = m_claimOptions[CLAIM_REC_HU].nTile;
  body[6] = HU_SELF_DRAWN;
  CString err;
  CMJGameConnection* c = Connection();
  return c ? c->SendHu(&err, body) : 0;
}

int MahjongTableBase::RequestHu() {
  const ClaimOption& option = m_claimOptions[CLAIM_REC_HU];
  int32_t body[kHuInts] = {};
  FillHeader(body);
  FillFromOption(body, option, 0);
  // A nonzero kind means the tile is taken from another's kong, and the kind goes along in int 7.
  // For a hu on a discard int 7 stays 0.
  if (option.nRobKind != 0) {
    body[6] = HU_ROB_KONG;
    body[7] = option.nRobKind;
  } else {
    body[6] = HU_ON_DISCARD;
  }
  CString err;
  CMJGameConnection* c = Connection();
  return c ? c->SendHu(&err, body) : 0;
}

BOOL MahjongTableBase::RequestPass() {
  int32_t body[kPassInts] = {};
  FillHeader(body);
  FillFromOption(body, m_claimOptions[CLAIM_REC_PASS], 0);
  CString err;
  if (CMJGameConnection* c = Connection()) c->SendPass(&err, body);
  return 1;
}

// Returns the reply's code, with a time-out or a lost connection turned into 0, the same answer as
// when there is no connection at all. The copy is filled in each of these cases.
int MahjongTableBase::RequestPeng(int* copy) {
  int32_t body[kClaimInts] = {};
  FillHeader(body);
  FillFromOption(body, m_claimOptions[CLAIM_REC_PENG], 2);
  body[8] = -1;
  CopyBody(copy, body);
  CString err;
  int code = 0;
  CMJGameConnection* c = Connection();
  if (!c) return 0;
  c->SendPeng(&err, &code, body);
  return NoReply(code) ? 0 : code;
}

BOOL MahjongTableBase::RequestExposedKong(int* body, int* reply) {
  return SendExposedKongRequest(body, reply) == MJ_RESULT_OK;
}

BOOL MahjongTableBase::RequestConcealedKong(int tile, int* copy, int* reply) {
  int32_t body[kClaimInts] = {};
  FillHeader(body);
  body[4] = LocalChair();
  body[5] = tile;
  // The kong's tile goes in int 5 and the other copies of it from int 6 on, worked out from the
  // tile itself and not from a claim option.
  int others[kOtherCopies];
  GetOtherCopies(tile, others);
  for (int i = 0; i < kOtherCopies; ++i) body[6 + i] = others[i];
  CopyBody(copy, body);
  CString err;
  int code = 0;
  CMJGameConnection* c = Connection();
  return c && c->SendKong(&err, MJ_CONCEALED_KONG, body, reply, &code) ? 1 : 0;
}

BOOL MahjongTableBase::RequestAddedKong(const int* tiles, int* body, int* reply) {
  return SendAddedKongRequest(tiles, body, reply) == MJ_RESULT_OK;
}

// Sends the same ints as RequestPeng, but reads no code back and always answers 1.
BOOL MahjongTableBase::RequestPengCall() {
  int32_t body[kClaimInts] = {};
  FillHeader(body);
  FillFromOption(body, m_claimOptions[CLAIM_REC_PENG], 2);
  body[8] = -1;
  CString err;
  if (CMJGameConnection* c = Connection()) c->SendPengCall(&err, body);
  return 1;
}

BOOL MahjongTableBase::RequestDraw(int* reply) {
  int32_t body[kDrawInts] = {};
  FillHeader(body);
  FillSender(body);
  CString err;
  CMJGameConnection* c = Connection();
  return c && c->SendDraw(&err, body, reply) ? 1 : 0;
}

BOOL MahjongTableBase::RequestAutoDraw() {
  int32_t body[kDrawInts] = {};
  FillHeader(body);
  // Drawn for the player at view position 0, sent by the local one.
  const int chair = GetNextChair(LocalChair());
  CGameAppBase* app = GetGameAppBase();
  // Overrides the local user id from FillHeader, as BuildDiscardBody does for an automatic
  // discard; ints 5 to 7 keep the local player as sender.
  body[0] = app ? app->GetPlayerUserID(chair) : 0;
  body[3] = chair;
  FillSender(body);
  CString err;
  if (CMJGameConnection* c = Connection()) c->SendAutoDraw(&err, body);
  return 1;
}

BOOL MahjongTableBase::RequestAutoDiscard() {
  int32_t body[kDiscardInts];
  BuildDiscardBody(body, -1, false);
  CString err;
  if (CMJGameConnection* c = Connection()) c->SendAutoDiscard(&err, body);
  return 1;
}

// ---- the requests answering the reply's code ----

int MahjongTableGame::RequestDiscardEx(int tile) {
  int32_t body[kDiscardInts];
  BuildDiscardBody(body, tile, true);
  CString err;
  CMJGameConnection* c = Connection();
  // With no connection the answer is a refusal, so a caller that waits for acceptance does not
  // show the move.
  return c ? c->SendDiscardEx(&err, body) : MJ_RESULT_REFUSED;
}

// Shared by RequestExposedKong, which reduces the code to yes or no, and RequestExposedKongEx,
// which passes it on. The code stays 0 if there is no connection; unlike in RequestPeng, the
// time-out codes are not folded into 0.
int MahjongTableBase::SendExposedKongRequest(int* copy, int* reply) {
  int32_t body[kClaimInts] = {};
  FillHeader(body);
  FillFromOption(body, m_claimOptions[CLAIM_REC_KONG], 3);
  CopyBody(copy, body);
  CString err;
  int code = 0;
  if (CMJGameConnection* c = Connection()) c->SendKong(&err, MJ_EXPOSED_KONG, body, reply, &code);
  return code;
}

int MahjongTableBase::SendAddedKongRequest(const int* tiles, int* copy, int* reply) {
  int32_t body[kClaimInts] = {};
  FillHeader(body);
  body[4] = LocalChair();
  // Only the tile comes from the kong option; the chair is the local one and the other three tiles
  // come from the caller.
  body[5] = m_claimOptions[CLAIM_REC_KONG].nTile;
  for (int i = 0; i < 3 && tiles; ++i) body[6 + i] = tiles[i];
  CopyBody(copy, body);
  CString err;
  int code = 0;
  if (CMJGameConnection* c = Connection()) c->SendKong(&err, MJ_ADDED_KONG, body, reply, &code);
  return code;
}

int MahjongTableBase::SendChiRequest(const int* pair, int* copy) {
  int32_t body[kClaimInts] = {};
  FillHeader(body);
  FillFromOption(body, m_claimOptions[CLAIM_REC_CHI], 0);
  // The pair is the caller's choice and stands in for the option's own candidates, which a count
  // of 0 kept out above.
  for (int i = 0; i < 2 && pair; ++i) body[6 + i] = pair[i];
  body[8] = -1;
  CopyBody(copy, body);
  CString err;
  int code = 0;
  if (CMJGameConnection* c = Connection()) c->SendChi(&err, body, &code);
  return code;
}

// Gives the caller the code itself, so it can tell a missing reply from a refusal.
int MahjongTableGame::RequestExposedKongEx(int* body, int* reply) { return SendExposedKongRequest(body, reply); }

int MahjongTableGame::RequestAddedKongEx(const int* tiles, int* body, int* reply) {
  return SendAddedKongRequest(tiles, body, reply);
}

int MahjongTableGame::RequestChiEx(const int* pair, int* body) { return SendChiRequest(pair, body); }
