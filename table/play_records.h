// The records of play the table keeps beside its tile places: the turn
// clock, the claim options of the last discard and the move log.
#pragma once

#include <cstddef>
#include <cstdint>

// Pending claim operations of the local player.
enum PendingOperation : int32_t { OP_NONE = 0, OP_PENG = 1, OP_KONG = 2, OP_CHI = 3, OP_HU = 4 };

struct TurnClock {
  int32_t bEnabled;
  int32_t bCountdownSound;
  int32_t nSecondsLeft;
  int32_t bDigitsShown;
  int32_t nPointTo;  // direction 0-7, even at rest; seat p has 2p
  int32_t nFrame;
  int32_t nHandX, nHandY;
  int32_t nDigitsX, nDigitsY;
  int32_t nPending;  // PendingOperation
  int32_t bClaimWindow;
};
static_assert(sizeof(TurnClock) == 12 * 4);
static_assert(offsetof(TurnClock, nPending) == 10 * 4);

// Record numbers of the claim-option table; the same numbers name the
// operation-bar buttons.
enum ClaimRecord : int { CLAIM_REC_PENG = 1, CLAIM_REC_KONG = 2, CLAIM_REC_CHI = 3, CLAIM_REC_HU = 4, CLAIM_REC_PASS = 5 };
constexpr int kClaimRecords = 9;
constexpr int kClaimCandidates = 32;

struct ClaimOption {
  int32_t nChair;  // server chair of the seat whose tile may be taken
  int32_t nTile;
  int32_t nCount;  // candidates that are not -1
  int32_t candidates[kClaimCandidates];
  int32_t bAllowed;
  int32_t nReserved37;
  int32_t nContested;
  int32_t nChowTime;
  int32_t nRobKind;  // hu record: the kind of the kong that may be robbed
  int32_t nReserved[9];
};
static_assert(sizeof(ClaimOption) == 49 * 4);
static_assert(offsetof(ClaimOption, bAllowed) == 35 * 4);
static_assert(offsetof(ClaimOption, nRobKind) == 39 * 4);

constexpr int kMoveLogInts = 16;

// One answered move of the local player, as the connection handed it back.
struct QueuedServerMessage {
  int32_t nSequence;  // 1 for a hand's first entry
  int32_t nId;
  int32_t body[kMoveLogInts];  // zero past the bytes that were sent
};
static_assert(sizeof(QueuedServerMessage) == 18 * 4);
