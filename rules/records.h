// The table records exchanged with the game server: the option head, the
// reply to entering a table, the start and the result of a hand, and the meld
// record they are made of. Flat little-endian int32 layouts; readers check
// every length and count against the message, texts are read within their fields.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "rules/tiles.h"

static_assert(std::endian::native == std::endian::little, "wire records are little-endian int32");

constexpr int kRecordSeats = 4;        // seats of the mahjong records
constexpr int kMeldsPerSeat = 6;       // melds per seat and list
constexpr int kListTilesPerSeat = 36;  // discards or flowers per seat
constexpr int kOwnHandSize = 32;       // places of a hand list
constexpr int kFanCount = 32;

// One meld: tile ids (-1 for an empty place), the seat the claimed tile came
// from, two reserved ints. An empty record reads -1 in ints 0-4.
struct MJMeldRecord {
  int32_t nTiles[4];
  int32_t nFromSeat;
  int32_t nReserved[2];
};
static_assert(sizeof(MJMeldRecord) == 28);

// The 49-int head of the enter reply, the start record and the table image.
struct GameOptionRecord {
  char szGameId[32];         // int 0-7: the hand's id text
  int32_t nRound;            // 8: hand counter of the table
  int32_t nStake;            // 9: money per point
  int32_t nBaseRate;         // 10: base rate of the match
  int32_t nBanker;           // 11
  int32_t nBankerStreak;     // 12
  int32_t nTurnSeat;         // 13: -1 for nobody
  int32_t nState;            // 14: table state word
  int32_t nBankerWinFlag;    // 15: CLAIM_WIN when the banker may win at once
  int32_t nDealSeat;         // 16
  int32_t nFirstSeat;        // 17
  int32_t nTurnSeconds;      // 18
  int32_t nTableOption3;     // 19
  int32_t nTableOption2;     // 20
  int32_t nDepositGame;      // 21
  int32_t nAllOption4000;    // 22
  int32_t nDice[4];          // 23-26
  int32_t nStartFlag;        // 27
  int32_t nChowAllowed;      // 28
  int32_t nClientOption[3];  // 29-31
  int32_t nWallStart;        // 32
  int32_t nJokerIndicator;   // 33: wall index, -1 without jokers
  int32_t nJokerTile1;       // 34
  int32_t nJokerTile2;       // 35
  int32_t nIndicatorTile;    // 36
  int32_t nTailDrawn;        // 37: tiles drawn from the back of the wall
  int32_t nNextFrontIndex;   // 38
  int32_t nClaimTimeout;     // 39: seconds
  int32_t nWord40;           // 40: the constant 2
  int32_t nReserved[8];      // 41-48
};
static_assert(sizeof(GameOptionRecord) == 196);
static_assert(offsetof(GameOptionRecord, nRound) == 4 * 8);
static_assert(offsetof(GameOptionRecord, nBanker) == 4 * 11);
static_assert(offsetof(GameOptionRecord, nState) == 4 * 14);
static_assert(offsetof(GameOptionRecord, nTurnSeconds) == 4 * 18);
static_assert(offsetof(GameOptionRecord, nDepositGame) == 4 * 21);
static_assert(offsetof(GameOptionRecord, nDice) == 4 * 23);
static_assert(offsetof(GameOptionRecord, nStartFlag) == 4 * 27);
static_assert(offsetof(GameOptionRecord, nChowAllowed) == 4 * 28);
static_assert(offsetof(GameOptionRecord, nClientOption) == 4 * 29);
static_assert(offsetof(GameOptionRecord, nWallStart) == 4 * 32);
static_assert(offsetof(GameOptionRecord, nJokerIndicator) == 4 * 33);
static_assert(offsetof(GameOptionRecord, nIndicatorTile) == 4 * 36);
static_assert(offsetof(GameOptionRecord, nTailDrawn) == 4 * 37);
static_assert(offsetof(GameOptionRecord, nClaimTimeout) == 4 * 39);
static_assert(offsetof(GameOptionRecord, nWord40) == 4 * 40);

// One of the five meld lists of the table body: 6 melds per seat, then the
// per-seat counts.
struct MJMeldList {
  MJMeldRecord melds[kRecordSeats][kMeldsPerSeat];
  int32_t nCounts[kRecordSeats];
};
static_assert(sizeof(MJMeldList) == 4 * 172);

// Discards or flowers: 36 tile ids per seat, then the per-seat counts.
struct MJTileList {
  int32_t nTiles[kRecordSeats][kListTilesPerSeat];
  int32_t nCounts[kRecordSeats];
};
static_assert(sizeof(MJTileList) == 4 * 148);

enum MeldListKind : int {
  MELD_LIST_PUNG = 0,
  MELD_LIST_CHOW = 1,
  MELD_LIST_EXPOSED_KONG = 2,
  MELD_LIST_CONCEALED_KONG = 3,
  MELD_LIST_ADDED_KONG = 4,
  MELD_LIST_KINDS = 5,
};

// The table body after the head of the enter reply.
struct MJTableBody {
  MJMeldList meldLists[MELD_LIST_KINDS];  // pungs, chows, exposed, concealed, added kongs
  MJTileList discards;
  MJTileList flowers;
};
static_assert(sizeof(MJTableBody) == 4624);
static_assert(offsetof(MJTableBody, meldLists[MELD_LIST_CHOW]) == 4 * 172);
static_assert(offsetof(MJTableBody, meldLists[MELD_LIST_EXPOSED_KONG]) == 4 * 344);
static_assert(offsetof(MJTableBody, meldLists[MELD_LIST_CONCEALED_KONG]) == 4 * 516);
static_assert(offsetof(MJTableBody, meldLists[MELD_LIST_ADDED_KONG]) == 4 * 688);
static_assert(offsetof(MJTableBody, discards) == 4 * 860);
static_assert(offsetof(MJTableBody, flowers) == 4 * 1008);

// Reply to entering a table, and the client's image of the table.
struct EnterGameReply {
  GameOptionRecord head;
  MJTableBody body;
  int32_t nReserved1[8];
  int32_t nHandCounts[kRecordSeats];
  int32_t nOwnHand[kOwnHandSize];
  int32_t nReserved2[4];
};
constexpr size_t kEnterGameReplySize = 5012;
static_assert(sizeof(EnterGameReply) == kEnterGameReplySize);
static_assert(offsetof(EnterGameReply, body) == 196);
static_assert(offsetof(EnterGameReply, body.meldLists[MELD_LIST_PUNG].nCounts) == 868);
static_assert(offsetof(EnterGameReply, body.meldLists[MELD_LIST_CHOW]) == 884);
static_assert(offsetof(EnterGameReply, body.meldLists[MELD_LIST_ADDED_KONG].nCounts) == 3620);
static_assert(offsetof(EnterGameReply, body.discards) == 3636);
static_assert(offsetof(EnterGameReply, body.discards.nCounts) == 4212);
static_assert(offsetof(EnterGameReply, body.flowers) == 4228);
static_assert(offsetof(EnterGameReply, body.flowers.nCounts) == 4804);
static_assert(offsetof(EnterGameReply, nReserved1) == 4820);
static_assert(offsetof(EnterGameReply, nHandCounts) == 4852);
static_assert(offsetof(EnterGameReply, nOwnHand) == 4868);
static_assert(offsetof(EnterGameReply, nReserved2) == 4996);

// The start of a hand.
struct GameStartRecord {
  GameOptionRecord head;
  int32_t nHandCounts[kRecordSeats];
  int32_t nOwnHand[kOwnHandSize];
  MJTileList flowers;
  int32_t nReserved[4];
};
constexpr size_t kGameStartRecordSize = 948;
// The client reads only the first 233 ints of a start record.
constexpr size_t kGameStartReadSize = 932;
static_assert(sizeof(GameStartRecord) == kGameStartRecordSize);
static_assert(offsetof(GameStartRecord, nHandCounts) == 196);
static_assert(offsetof(GameStartRecord, nOwnHand) == 212);
static_assert(offsetof(GameStartRecord, flowers) == 340);
static_assert(offsetof(GameStartRecord, flowers.nCounts) == 916);
static_assert(offsetof(GameStartRecord, nReserved) == kGameStartReadSize);

// Result flags in int 0 of the result record.
constexpr int RESULT_FLAG_DRAWN = 0x2;
constexpr int RESULT_FLAG_WIN_ON_DISCARD = 0x1000000;
constexpr int RESULT_FLAG_SELF_DRAWN = 0x2000000;
constexpr int RESULT_FLAG_ROB_KONG = 0x4000000;
constexpr int RESULT_FLAG_MULTI_WINNERS = 0x10000000;

// The fixed part of the result of a hand; one SeatResultRecord per seat follows it.
struct GameResultRecord {
  // Level 0: the table.
  int32_t nResultFlags;           // 0
  int32_t nResultHooks;           // 1
  int32_t nSeatCount;             // 2
  int32_t nRound;                 // 3
  int32_t nBanker;                // 4
  int32_t nTeam[8];               // 5-12
  int32_t nBankerKeepsBank;       // 13
  int32_t nHandScore[8];          // 14-21: points of this hand, summing to 0
  int32_t nSeatValue[8];          // 22-29
  int32_t nSeatMultiplier[8];     // 30-37
  int32_t nBaseRate;              // 38
  int32_t nStake;                 // 39
  int32_t nScoreBefore[8];        // 40-47
  int32_t nDeposit[8];            // 48-55
  int32_t nRateByMultiplier[8];   // 56-63: base rate x multiplier
  int32_t nStakeByMultiplier[8];  // 64-71: multiplier x stake
  int32_t nPointChange[8];        // 72-79
  int32_t nMoneyChange[8];        // 80-87
  int32_t nFee[8];                // 88-95
  int32_t nLevelAfter[8];         // 96-103
  char szLevelTitle[8][16];       // 104-135
  int32_t nStartParamStake;       // 136
  int32_t nReserved0[3];          // 137-139
  int32_t nReserved1[5];          // 140-144: level 1
  // Level 2: melds and winners.
  int32_t nExposedKongs[4];   // 145-148
  int32_t nConcealedKongs[4]; // 149-152
  int32_t nAddedKongs[4];     // 153-156
  int32_t nFlowers[4];        // 157-160
  int32_t nWinValue[4];       // 161-164: > 0 marks a winner
  int32_t nWinner[4];         // 165-168
  int32_t nPayingSeat;        // 169: -1 for none
  int32_t nFirstWinner;       // 170: -1 for none
  int32_t nWinningTile;       // 171: -1 for none
  int32_t nBankerStreak;      // 172
  int32_t nNextBanker;        // 173
  int32_t nLiableUserId;      // 174: 0 for nobody
  int32_t nWinnerCount;       // 175
  int32_t nReserved2[5];      // 176-180
  int32_t nSeatRecordCount;   // 181: SeatResultRecords that follow
  int32_t nReserved3[26];     // 182-207
  // Level 3: the variant.
  int32_t nHandCounts[4];     // 208-211
  int32_t nHands[4][32];      // 212-339
  char szFanNames[256];       // 340-403
  int32_t nWord404;           // 404
  int32_t nReserved4[8];      // 405-412
};
constexpr size_t kGameResultFixedSize = 1652;
constexpr size_t kSeatResultSize = 172;
static_assert(sizeof(GameResultRecord) == kGameResultFixedSize);
static_assert(offsetof(GameResultRecord, nBankerKeepsBank) == 4 * 13);
static_assert(offsetof(GameResultRecord, nBaseRate) == 4 * 38);
static_assert(offsetof(GameResultRecord, nScoreBefore) == 4 * 40);
static_assert(offsetof(GameResultRecord, nPointChange) == 4 * 72);
static_assert(offsetof(GameResultRecord, nLevelAfter) == 4 * 96);
static_assert(offsetof(GameResultRecord, szLevelTitle) == 4 * 104);
static_assert(offsetof(GameResultRecord, nStartParamStake) == 4 * 136);
static_assert(offsetof(GameResultRecord, nExposedKongs) == 4 * 145);
static_assert(offsetof(GameResultRecord, nWinValue) == 4 * 161);
static_assert(offsetof(GameResultRecord, nWinner) == 4 * 165);
static_assert(offsetof(GameResultRecord, nPayingSeat) == 4 * 169);
static_assert(offsetof(GameResultRecord, nFirstWinner) == 4 * 170);
static_assert(offsetof(GameResultRecord, nLiableUserId) == 4 * 174);
static_assert(offsetof(GameResultRecord, nWinnerCount) == 4 * 175);
static_assert(offsetof(GameResultRecord, nSeatRecordCount) == 4 * 181);
static_assert(offsetof(GameResultRecord, nHandCounts) == 832);
static_assert(offsetof(GameResultRecord, nHands) == 848);
static_assert(offsetof(GameResultRecord, szFanNames) == 1360);
static_assert(offsetof(GameResultRecord, nWord404) == 1616);
static_assert(offsetof(GameResultRecord, nReserved4) == 1620);

// One seat's line of the result, from its win detail.
struct SeatResultRecord {
  int32_t nSeat;                  // 0
  int32_t nWinPattern;            // 1: win kind and pattern bits
  int32_t nWaitShape;             // 2
  int32_t nFans[kFanCount];       // 3-34: fan 0 to fan 31
  int32_t nFanTotal;              // 35
  int32_t nExposedKongPoints;     // 36: exposed kongs x 3
  int32_t nAddedKongPoints;       // 37: added kongs x 3
  int32_t nConcealedKongPoints;   // 38: concealed kongs x 6
  int32_t nReserved[4];           // 39-42
};
static_assert(sizeof(SeatResultRecord) == kSeatResultSize);
static_assert(offsetof(SeatResultRecord, nFans) == 4 * 3);
static_assert(offsetof(SeatResultRecord, nFanTotal) == 4 * 35);
static_assert(offsetof(SeatResultRecord, nConcealedKongPoints) == 4 * 38);

// A result as the client keeps it: the fixed part and up to four seat lines.
struct GameResult {
  GameResultRecord record;
  SeatResultRecord seats[kRecordSeats];
  int nSeatsRead;  // seat lines taken from the message
};

// The fan names, 16 bytes each, by fan number; the variant names the first 8.
extern const char kFanNameTable[kFanCount][16];

// Fan numbers of the variant and the value each puts in its fan slot: a
// positive value is added to the fan total, a negative value -n multiplies it by n.
enum FanNumber : int {
  FAN_PLAIN_WIN = 0,
  FAN_BIG_WIN = 1,
  FAN_SEVEN_PAIRS = 2,
  FAN_LUXURY_SEVEN_PAIRS = 3,
  FAN_HEAVENLY_HAND = 4,
  FAN_EARTHLY_HAND = 5,
  FAN_ROBBING_KONG = 6,
  FAN_KONG_REPLACEMENT = 7,
  FAN_VARIANT_COUNT = 8,
};
extern const int kFanValueTable[kFanCount];  // 0 past the variant's 8 fans

// Fan total of the 32 slots: positive values added in slot order, each
// negative value -n multiplying the running total by n.
int FanSlotTotal(const int32_t (&fans)[kFanCount]);

// ---- table state snapshot ------------------------------------------------------------------

// A full snapshot of the table built for one seat; each level of the rule
// model writes its own section after the one below. Nothing sends or reads it.
constexpr int kStateSeats = 8;  // per-seat arrays of the lower levels

// Level 0: the seats, the hand counters, the turn and the money side.
struct TableStateLevel0 {
  int32_t nBaseStake;             // 0
  int32_t nScoreUnit;             // 1
  int32_t nSeatCount;             // 2
  int32_t nRuleFlags;             // 3
  int32_t nCounterLimit;          // 4
  int32_t nSeatValue[8];          // 5-12
  int32_t nSeatOptions[8];        // 13-20
  int32_t nFreeStake;             // 21
  int32_t nDepositGame;           // 22
  int32_t nAllOption4000;         // 23
  int32_t nStartParam;            // 24
  int32_t nBaseDeposit;           // 25
  int32_t nFeePerHundred;         // 26
  int32_t nMaxLoss;               // 27
  int32_t nLossPercent;           // 28
  int32_t nWord29;                // 29: 0
  int32_t nHandNo;                // 30
  int32_t nRound;                 // 31: game counter
  int32_t nBanker;                // 32
  int32_t nTeam[8];               // 33-40
  int32_t nDice[4];               // 41-44
  int32_t nState;                 // 45
  int32_t nTurnSeat;              // 46
  int32_t nTurnTime[8];           // 47-54: thinking milliseconds per seat
  int32_t nSeatArray3[8];         // 55-62
  int32_t nSeatArray4[8];         // 63-70
  int32_t nSeatOptions3[8];       // 71-78
  int32_t nBaseRate;              // 79
  int32_t nStake;                 // 80
  int32_t nSettleMode;            // 81
  int32_t nValueArray[8];         // 82-89
  int32_t nSeatMultiplier[8];     // 90-97
  int32_t nSeatCounter[8];        // 98-105
  int32_t nCurrentTurnMs;         // 106: 0 with no turn or no tick
  int32_t nLastResult;            // 107
  int32_t nAnyOptions2Bit1;       // 108
  int32_t nReserved[2];           // 109-110
};
constexpr size_t kTableStateLevel0Size = 444;
static_assert(sizeof(TableStateLevel0) == kTableStateLevel0Size);
static_assert(offsetof(TableStateLevel0, nSeatValue) == 4 * 5);
static_assert(offsetof(TableStateLevel0, nSeatOptions) == 4 * 13);
static_assert(offsetof(TableStateLevel0, nFreeStake) == 4 * 21);
static_assert(offsetof(TableStateLevel0, nStartParam) == 4 * 24);
static_assert(offsetof(TableStateLevel0, nWord29) == 4 * 29);
static_assert(offsetof(TableStateLevel0, nHandNo) == 4 * 30);
static_assert(offsetof(TableStateLevel0, nTeam) == 4 * 33);
static_assert(offsetof(TableStateLevel0, nDice) == 4 * 41);
static_assert(offsetof(TableStateLevel0, nState) == 4 * 45);
static_assert(offsetof(TableStateLevel0, nTurnTime) == 4 * 47);
static_assert(offsetof(TableStateLevel0, nSeatArray3) == 4 * 55);
static_assert(offsetof(TableStateLevel0, nSeatArray4) == 4 * 63);
static_assert(offsetof(TableStateLevel0, nSeatOptions3) == 4 * 71);
static_assert(offsetof(TableStateLevel0, nBaseRate) == 4 * 79);
static_assert(offsetof(TableStateLevel0, nValueArray) == 4 * 82);
static_assert(offsetof(TableStateLevel0, nSeatMultiplier) == 4 * 90);
static_assert(offsetof(TableStateLevel0, nSeatCounter) == 4 * 98);
static_assert(offsetof(TableStateLevel0, nCurrentTurnMs) == 4 * 106);
static_assert(offsetof(TableStateLevel0, nAnyOptions2Bit1) == 4 * 108);

constexpr int kStateHandList = 64;   // entries of a hand list and a count table
constexpr int kStateListSize = 32;   // set-aside tiles, bids
constexpr int kStateBidInts = 7;     // seat, pass flag, value, four more

// Level 1: the tile set, the wall position, the hands and the bidding.
struct TableStateLevel1 {
  int32_t nTotalTiles;                             // 111
  int32_t nCopiesPerCode;                          // 112
  int32_t nMaxHandTiles;                           // 113
  int32_t nSetAsideTiles;                          // 114
  int32_t nCodeLimit;                              // 115
  int32_t nCountStride;                            // 116
  int32_t nCodeLimit2;                             // 117
  int32_t nOptionTable[16];                        // 118-133
  int32_t nTurnSeconds;                            // 134
  int32_t nTableOption3;                           // 135
  int32_t nTableOption2;                           // 136
  int32_t nBidHigh;                                // 137
  int32_t nBidLow;                                 // 138
  int32_t nDefaultBid;                             // 139
  int32_t nDealSeat;                               // 140
  int32_t nFirstActor;                             // 141
  int32_t nSetAside[kStateListSize];               // 142-173: the banker's record only
  int32_t nHands[kStateSeats][kStateHandList];     // 174-685: -1 but the own hand
  int32_t nBidCount;                               // 686
  int32_t nBids[kStateListSize][kStateBidInts];    // 687-910
  int32_t nBestBid;                                // 911
  int32_t nWallStart;                              // 912
  int32_t nJokerIndicator;                         // 913
  int32_t nJokerTile;                              // 914
  int32_t nPointsTaken;                            // 915
  int32_t nCounts2[kStateSeats][kStateHandList];   // 916-1427
  int32_t nSeatValues[kStateSeats];                // 1428-1435
  int32_t nLastInt;                                // 1436
  int32_t nReserved[4];                            // 1437-1440
};
constexpr size_t kTableStateLevel1Size = 5764;  // levels 0 and 1
static_assert(sizeof(TableStateLevel0) + sizeof(TableStateLevel1) == kTableStateLevel1Size);
static_assert(offsetof(TableStateLevel1, nOptionTable) == 4 * (118 - 111));
static_assert(offsetof(TableStateLevel1, nTurnSeconds) == 4 * (134 - 111));
static_assert(offsetof(TableStateLevel1, nDealSeat) == 4 * (140 - 111));
static_assert(offsetof(TableStateLevel1, nSetAside) == 4 * (142 - 111));
static_assert(offsetof(TableStateLevel1, nHands) == 4 * (174 - 111));
static_assert(offsetof(TableStateLevel1, nBidCount) == 4 * (686 - 111));
static_assert(offsetof(TableStateLevel1, nBids) == 4 * (687 - 111));
static_assert(offsetof(TableStateLevel1, nBestBid) == 4 * (911 - 111));
static_assert(offsetof(TableStateLevel1, nPointsTaken) == 4 * (915 - 111));
static_assert(offsetof(TableStateLevel1, nCounts2) == 4 * (916 - 111));
static_assert(offsetof(TableStateLevel1, nSeatValues) == 4 * (1428 - 111));
static_assert(offsetof(TableStateLevel1, nLastInt) == 4 * (1436 - 111));

// Level 2: claims, kongs, locks and the table body.
struct TableStateLevel2 {
  int32_t nClaimTimeout;              // 5764: seconds
  int32_t nRuleParam23;               // 5768
  int32_t nWinPatternMask;            // 5772
  int32_t nSpecialPatternMask;        // 5776
  int32_t nReserved1[2];              // 5780-5787
  int32_t nStartFlag;                 // 5788
  int32_t nBankerStreak;              // 5792
  int32_t nJokerTile2;                // 5796
  int32_t nFrontDrawn;                // 5800
  int32_t nTailDrawn;                 // 5804
  int32_t nNextFrontIndex;            // 5808
  int32_t nClaimMask[kRecordSeats];   // 5812-5827
  int32_t nClaimState[kRecordSeats];  // 5828-5843
  int32_t nPendingKongTile;           // 5844: -1 when no kong can be robbed
  int32_t nPendingKongSeat;           // 5848
  int32_t nPendingKongSource;         // 5852
  int32_t nJokersDiscarded[kRecordSeats];  // 5856-5871
  int32_t nLockedSeat;                // 5872: -1 none
  int32_t nLockCount;                 // 5876
  int32_t nReplacementDraws;          // 5880
  int32_t nPungCounts[kRecordSeats][kRecordSeats];         // 5884: [from seat][claiming seat]
  int32_t nChowCounts[kRecordSeats][kRecordSeats];         // 5948
  int32_t nExposedKongCounts[kRecordSeats][kRecordSeats];  // 6012
  MJTableBody body;                   // 6076-10699
  int32_t nReserved2[4];              // 10700-10715
};

struct TableStateRecord {
  TableStateLevel0 level0;
  TableStateLevel1 level1;
  TableStateLevel2 level2;
};
constexpr size_t kTableStateLevel2Size = 10716;  // levels 2 and 3
static_assert(sizeof(TableStateRecord) == kTableStateLevel2Size);
static_assert(offsetof(TableStateRecord, level1) == kTableStateLevel0Size);
static_assert(offsetof(TableStateRecord, level2) == kTableStateLevel1Size);
static_assert(offsetof(TableStateRecord, level2.nStartFlag) == 5788);
static_assert(offsetof(TableStateRecord, level2.nBankerStreak) == 5792);
static_assert(offsetof(TableStateRecord, level2.nNextFrontIndex) == 5808);
static_assert(offsetof(TableStateRecord, level2.nClaimMask) == 5812);
static_assert(offsetof(TableStateRecord, level2.nClaimState) == 5828);
static_assert(offsetof(TableStateRecord, level2.nPendingKongTile) == 5844);
static_assert(offsetof(TableStateRecord, level2.nJokersDiscarded) == 5856);
static_assert(offsetof(TableStateRecord, level2.nLockedSeat) == 5872);
static_assert(offsetof(TableStateRecord, level2.nReplacementDraws) == 5880);
static_assert(offsetof(TableStateRecord, level2.nPungCounts) == 5884);
static_assert(offsetof(TableStateRecord, level2.nChowCounts) == 5948);
static_assert(offsetof(TableStateRecord, level2.nExposedKongCounts) == 6012);
static_assert(offsetof(TableStateRecord, level2.body) == 6076);
static_assert(offsetof(TableStateRecord, level2.body.flowers.nCounts) == 10700 - 16);
static_assert(offsetof(TableStateRecord, level2.nReserved2) == 10700);

// ---- sizes ------------------------------------------------------------------------------

// Bytes of a result message with that many seat lines (0 for a negative count).
size_t GameResultMessageSize(int seatCount);

// ---- builders -----------------------------------------------------------------------------

void ClearMeldRecord(MJMeldRecord& meld);  // -1 in ints 0-4, 0 in 5-6
// Every meld record empty, every tile place -1, every count 0.
void ClearTableBody(MJTableBody& body);
// FALSE for a seat outside 0..3 or a full list; nothing is written then.
BOOL AppendMeld(MJMeldList& list, int seat, const MJMeldRecord& meld);
BOOL AppendListTile(MJTileList& list, int seat, TileId tile);

// The hand-id text, at most 31 bytes and a NUL.
void SetGameIdText(GameOptionRecord& head, std::string_view text);
// Ints 28-31 from the rule word: chows allowed and the three client options.
void SetRuleWords(GameOptionRecord& head, DWORD ruleFlags);
// Up to 32 tile ids, the rest -1; all -1 when hidden from the receiver.
void SetOwnHand(int32_t (&out)[kOwnHandSize], const TileId* hand, int n, BOOL hide);

// A zero-filled enter reply with an empty table body and an empty own hand.
void InitEnterGameReply(EnterGameReply& reply);
// A start record carrying the same fields as the table image.
void MakeGameStartRecord(const EnterGameReply& image, GameStartRecord& start);

// A seat's level title, at most 15 bytes and a NUL; FALSE for a seat outside 0..7.
BOOL SetLevelTitle(GameResultRecord& record, int seat, std::string_view text);
// The fan-name text: the 32 names in order separated by '|', within its 256 bytes.
void SetFanNameText(GameResultRecord& record);
// Writes the record and its seat lines into buffer, with int 181 set to
// seatCount; the bytes written, or 0 when they do not fit or the count is
// outside 0..4.
size_t WriteGameResult(void* buffer, size_t size, const GameResultRecord& record, const SeatResultRecord* seats,
                       int seatCount);

// ---- readers -------------------------------------------------------------------------------

// Copies an enter or refresh reply over the table image, at most the image's
// size; a shorter reply leaves the rest of the image as it was. Returns the
// bytes copied (0 for an empty reply: nothing changes).
size_t ReadEnterGameReply(const void* data, size_t length, EnterGameReply& image);
// FALSE, and out untouched, when the message is shorter than the 932 bytes
// that are read; the reserved tail is copied when present, else zero.
BOOL ReadGameStartRecord(const void* data, size_t length, GameStartRecord& out);
// Moves a start record into the table image: head, hand counts, own hand,
// flower lists and counts; melds and discards keep what they held.
void ApplyGameStartRecord(const GameStartRecord& start, EnterGameReply& image);
// FALSE, and out untouched, when the fixed part or the seat lines that are
// kept are not all inside the message. A count from int 181 of 0 or less keeps
// no seat line, one above 4 keeps the first 4.
BOOL ReadGameResult(const void* data, size_t length, GameResult& out);

// ---- bounded views ----------------------------------------------------------------------------

std::string GameIdText(const GameOptionRecord& head);
std::string LevelTitleText(const GameResultRecord& record, int seat);  // empty outside 0..7
std::string FanNamesText(const GameResultRecord& record);
// The index-th '|'-separated field of the fan-name text; empty when missing.
std::string FanNameField(const GameResultRecord& record, int index);

// Counts of a list clamped to what it can hold (0 for a seat outside 0..3),
// and the meld at (seat, k) or null outside the valid entries.
int MeldCount(const MJMeldList& list, int seat);
int ListTileCount(const MJTileList& list, int seat);
const MJMeldRecord* MeldAt(const MJMeldList& list, int seat, int k);
// The seat count of a result clamped to the seats the records hold (0..4).
int ResultSeatCount(const GameResultRecord& record);
