// The game protocol between the client and the game server: message ids,
// reply codes with their texts, request time-outs and the body layouts as far
// as either side builds or reads them. Linked by the client and by the test
// game server, so both speak from one catalogue.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

static_assert(std::endian::native == std::endian::little, "protocol bodies are little-endian int32");

// ---- message ids ------------------------------------------------------------------------------

enum GameMessageId : int {
  // Generic table requests (201160, 201200 and 201210 also travel as notifications).
  GAME_ENTER = 200110,
  GAME_CHECK_VERSION = 201001,
  GAME_LEAVE = 201120,
  GAME_ASK_LEAVE = 201130,
  GAME_REFRESH_DATA = 201140,
  GAME_START = 201160,
  GAME_SEND_VALUE = 201180,
  GAME_CALL_PLAYER = 201200,
  GAME_CHAT = 201210,

  // Generic notifications.
  GAME_ABORTED = 211000,
  GAME_LOOKON_LEFT = 211020,
  GAME_HALL_FORWARD = 211025,
  GAME_SCORES = 211030,
  GAME_STARTED = 211040,
  GAME_RESULT = 211080,
  GAME_SILVER_SHORT = 211110,

  // Mahjong requests.
  MJ_KANPAI_ASK = 221050,  // also the notification to the asked player
  MJ_KANPAI_ANSWER = 221052,
  MJ_DISCARD = 221080,
  MJ_DRAW = 229000,
  MJ_PASS = 229005,
  MJ_PENG_CALL = 229010,
  MJ_KONG_CALL = 229015,
  MJ_CHI_CALL = 229020,
  MJ_PENG = 229025,
  MJ_CHI = 229030,
  MJ_EXPOSED_KONG = 229045,
  MJ_CONCEALED_KONG = 229047,
  MJ_ADDED_KONG = 229049,
  MJ_FLOWER_REPLACE = 229060,
  MJ_HU = 229080,          // also the move-log id of an answered win
  MJ_IDLE_REPORT = 229405,  // also the notification that makes the client leave
  MJ_GAME_NOTICE = 229500,  // request and notification
  MJ_SIGNAL = 229505,

  // Mahjong notifications.
  MJ_KANPAI_RESULT = 221160,
  MJ_TILE_DISCARDED = 221170,
  MJ_OWN_HAND = 221200,
  MJ_TILE_DRAWN = 229160,
  MJ_TURN_TIMEOUT = 229165,
  MJ_PENG_CALLED = 229170,
  MJ_CHI_CALLED = 229175,
  MJ_KONG_CALLED = 229180,
  MJ_PENG_MADE = 229185,
  MJ_CHI_MADE = 229190,
  MJ_EXPOSED_KONG_MADE = 229195,
  MJ_CONCEALED_KONG_MADE = 229197,
  MJ_ADDED_KONG_MADE = 229199,
  MJ_FLOWER_REPLACED = 229210,
};

// ---- reply codes ------------------------------------------------------------------------------

enum GameResultCode : int {
  MJ_RESULT_OK = 10,  // success of a mahjong request and of GAME_REFRESH_DATA
  RESULT_OBJECT_NOT_EXIST = 1000,
  RESULT_OBJECT_EXIST = 1001,
  RESULT_OPERATE_FAILED = 1010,
  RESULT_TIMEOUT = 1030,        // local: the wait ran out
  RESULT_NOT_CONNECTED = 1031,  // local: the connection was not alive before sending
  RESULT_UNSUPPORTED = 10000,
  MJ_RESULT_REFUSED = 10100,  // local: a chosen discard that failed or got no reply
  GAME_ENTER_OK = 200500,
  RESULT_AUTH_FAILED = 210008,
  RESULT_GAME_NOT_READY = 210010,
  RESULT_NO_LOOKON_SEAT = 210020,
  RESULT_GAME_NOT_OVER = 210030,  // leaving now counts against the player
  MJ_RESULT_WAIT = 210050,        // a claim held until the claim window ends
  RESULT_ENTER_FAILED = 210060,
  RESULT_ENTER_FAILED_2 = 210070,
  MJ_RESULT_DRAW_REFUSED = 229101,
  MJ_RESULT_DISCARD_REFUSED = 229450,
};

// The text of a code, or null for a code that has none (the caller's error
// text then stays as it was).
const char* ResultText(int code);
// The name of a code ("GAME_ENTER_OK"), or null; and the code of a name.
const char* ResultCodeName(int code);
BOOL FindResultCode(const char* name, int* code);
// The text of a request that could not be sent; it comes with no code.
extern const char kSendFailedText[];

// Seconds a waited request waits for its reply.
int GetRequestTimeout(int id);

// "Jkatd! Cufdbkcupikp." with its NUL: the first bytes of every connection,
// framed as [21][21 bytes].
extern const char kGreeting[];
constexpr int kGreetingLength = 21;

// The packet cipher key (AES-128) of the game connection.
extern const BYTE kPacketCipherKey[16];
constexpr int kPacketCipherBits = 128;

// The client's protocol version, checked against the server's reply.
constexpr int kProtocolMajor = 1;
constexpr int kProtocolMinor = 2;

// ---- catalogue --------------------------------------------------------------------------------

enum class MessageKind { Request, Notification, Both };

struct GameMessageInfo {
  int id;
  const char* name;
  MessageKind kind;
  int requestBytes;  // body bytes of the request as sent; -1 when it varies (discard), 0 without body
  BOOL waits;        // the sender blocks for a reply (the automatic draw and discard do not)
  int queueId;       // id under which an answered request is handed to the table's move log, 0 for none
  int minNotifyBytes;  // bytes a notification handler reads at least; 0 when it reads none
};

// The entry of an id, or null for an id outside the protocol.
const GameMessageInfo* FindGameMessage(int id);
// Every entry, in id order.
const GameMessageInfo* GameMessages(size_t* count);
// The name of an id ("GAME_ENTER"), or null.
const char* GameMessageName(int id);

// ---- request bodies ---------------------------------------------------------------------------

// The head of every request body but the enter and leave bodies.
struct GameRequestHeader {
  int32_t nUserId;
  int32_t nRoomId;
  int32_t nTableNo;
  int32_t nChairNo;  // own chair; a looker-on's watched chair
};
static_assert(sizeof(GameRequestHeader) == 16);
static_assert(offsetof(GameRequestHeader, nChairNo) == 12);

// GAME_ASK_LEAVE, GAME_REFRESH_DATA, GAME_START, MJ_KANPAI_ASK, MJ_IDLE_REPORT,
// MJ_SIGNAL and MJ_GAME_NOTICE (int 4 the notice kind).
struct GameHeaderRequest {
  GameRequestHeader head;
  int32_t nValue[4];  // ints 4-7
};
static_assert(sizeof(GameHeaderRequest) == 32);

struct GameSendValueRequest {
  GameRequestHeader head;
  int32_t nValue;
  int32_t nReserved[4];
};
static_assert(sizeof(GameSendValueRequest) == 36);

struct GameCallPlayerRequest {
  GameRequestHeader head;
  int32_t nCalledUserId;
  int32_t nCalledChair;  // -1 when he sits nowhere
  int32_t nReserved[4];
};
static_assert(sizeof(GameCallPlayerRequest) == 40);
static_assert(offsetof(GameCallPlayerRequest, nCalledChair) == 20);

constexpr int kMachineIdBytes = 32;
constexpr int kChatTextMax = 61;  // bytes of chat text before its NUL

struct GameChatRequest {
  GameRequestHeader head;
  char szMachineId[kMachineIdBytes];  // bytes 16-47
  char szText[80];                    // bytes 48-127
};
static_assert(sizeof(GameChatRequest) == 128);
static_assert(offsetof(GameChatRequest, szMachineId) == 16);
static_assert(offsetof(GameChatRequest, szText) == 48);
// The chat text cut to its first 61 bytes (a GBK character may be split, as
// the server expects) and its NUL; the rest of the field zero.
void SetChatText(GameChatRequest& request, const char* text);
// The machine id text, at most 31 bytes and a NUL, into a 32-byte field.
void SetMachineIdText(char (&field)[kMachineIdBytes], const char* text);

struct EnterGameRequest {
  int32_t nUserId;       // player record int 0
  int32_t nPlayerFlags;  // player record int 1
  int32_t nGameId;
  int32_t nRoomId;
  int32_t nTableNo;
  int32_t nChairNo;
  char szMachineId[kMachineIdBytes];  // 24-55
  int32_t nLookOn;                    // 56
  int32_t nScore;                     // 60: player record int 26
  int32_t nSilver;                    // 64: player record int 20
  int32_t nPlayerInt21;               // 68
  int32_t nQuickCatch;                // 72
  int32_t nRoomOptions;               // 76: room record int 4
  int32_t nRoomInt74;                 // 80
  int32_t nRoomInt73;                 // 84
  int32_t nRoomInt76;                 // 88
  int32_t nRoomInt77;                 // 92
  int32_t nRoomInt78;                 // 96
  int32_t nRoomInt79;                 // 100
  int32_t nReserved[26];              // 104-207
};
static_assert(sizeof(EnterGameRequest) == 208);
static_assert(offsetof(EnterGameRequest, szMachineId) == 24);
static_assert(offsetof(EnterGameRequest, nLookOn) == 56);
static_assert(offsetof(EnterGameRequest, nScore) == 60);
static_assert(offsetof(EnterGameRequest, nQuickCatch) == 72);
static_assert(offsetof(EnterGameRequest, nRoomOptions) == 76);
static_assert(offsetof(EnterGameRequest, nRoomInt74) == 80);
static_assert(offsetof(EnterGameRequest, nRoomInt79) == 100);
static_assert(offsetof(EnterGameRequest, nReserved) == 104);

// GAME_LEAVE: the one body whose ints 0 and 3 need not be the own values.
struct LeaveGameRequest {
  int32_t nUserId;  // the player who leaves
  int32_t nRoomId;
  int32_t nTableNo;
  int32_t nChairNo;  // his chair
  int32_t nOtherUser;  // 1 when nUserId is not the own user id
  int32_t nOwnTableNo;
  int32_t nOwnChairNo;
  int32_t nOwnUserId;
  char szMachineId[kMachineIdBytes];  // 32-63
  int32_t nReserved[8];
};
static_assert(sizeof(LeaveGameRequest) == 96);
static_assert(offsetof(LeaveGameRequest, nOtherUser) == 16);
static_assert(offsetof(LeaveGameRequest, nOwnUserId) == 28);
static_assert(offsetof(LeaveGameRequest, szMachineId) == 32);

// MJ_DRAW (also the automatic draw: its head names the player drawn for).
struct MJDrawRequest {
  GameRequestHeader head;
  int32_t nAuto;  // 4: 0
  int32_t nSenderTableNo;
  int32_t nSenderChairNo;
  int32_t nSenderUserId;
  int32_t nReserved[16];
};
static_assert(sizeof(MJDrawRequest) == 96);
static_assert(offsetof(MJDrawRequest, nSenderTableNo) == 20);
static_assert(offsetof(MJDrawRequest, nSenderUserId) == 28);

constexpr int kDiscardFixedBytes = 104;
constexpr int kDiscardMaxTiles = 64;

// MJ_DISCARD: 104 fixed bytes, then int 25's count of tiles; only
// DiscardRequestBytes of it are sent.
struct MJDiscardRequest {
  GameRequestHeader head;
  int32_t nAuto;  // 4: 1 for the automatic discard
  int32_t nSenderTableNo;
  int32_t nSenderChairNo;
  int32_t nSenderUserId;
  char szMachineId[kMachineIdBytes];  // 32-63, ints 8-15
  int32_t nReserved1[4];              // 16-19
  int32_t nChosen;                    // 20: 1 for a discard the player chose
  int32_t nReserved2[4];              // 21-24
  int32_t nTileCount;                 // 25
  int32_t nTiles[kDiscardMaxTiles];   // 26-89
};
static_assert(sizeof(MJDiscardRequest) == 360);
static_assert(offsetof(MJDiscardRequest, szMachineId) == 32);
static_assert(offsetof(MJDiscardRequest, nChosen) == 80);
static_assert(offsetof(MJDiscardRequest, nTileCount) == 100);
static_assert(offsetof(MJDiscardRequest, nTiles) == kDiscardFixedBytes);

// Bytes of a discard body with that tile count; the count is held to 0..64,
// so no body claims more tiles than it can carry.
int DiscardRequestBytes(int tileCount);
// The same, from int 25 of a body of the given length; 0 when the body is
// shorter than its fixed part.
int DiscardRequestBytes(const void* body, size_t length);

// Peng, chi and kong requests and calls; also the layout of the made-meld notifications.
struct MJClaimRequest {
  GameRequestHeader head;
  int32_t nChair;     // 4: the seat whose tile is taken (own chair for own kongs)
  int32_t nTile;      // 5
  int32_t nTiles[3];  // 6-8: candidates or the chosen hand tiles
  int32_t nKind;      // 9: kong call kind (1 on a discard, 2 added)
  int32_t nReserved;  // 10
  int32_t nWallPlace; // 11: made kongs: wall place of the replacement tile
  int32_t nReserved2[4];
};
static_assert(sizeof(MJClaimRequest) == 64);
static_assert(offsetof(MJClaimRequest, nTile) == 20);
static_assert(offsetof(MJClaimRequest, nKind) == 36);
static_assert(offsetof(MJClaimRequest, nWallPlace) == 44);

enum : int {
  HU_ON_DISCARD = 1,
  HU_SELF_DRAWN = 2,
  HU_ROB_KONG = 4,
};

struct MJHuRequest {
  GameRequestHeader head;
  int32_t nFromChair;  // 4: the seat the winning tile comes from
  int32_t nTile;       // 5
  int32_t nKind;       // 6: HU_*
  int32_t nRobKind;    // 7: with HU_ROB_KONG the kong call's kind
  int32_t nReserved[4];
};
static_assert(sizeof(MJHuRequest) == 48);
static_assert(offsetof(MJHuRequest, nKind) == 24);

struct MJPassRequest {
  GameRequestHeader head;
  int32_t nChair;
  int32_t nTile;
  int32_t nReserved[4];
};
static_assert(sizeof(MJPassRequest) == 40);

struct MJFlowerReplaceRequest {
  GameRequestHeader head;
  int32_t nFlowerTile;
  int32_t nReserved[6];
};
static_assert(sizeof(MJFlowerReplaceRequest) == 44);

struct MJKanPaiAnswer {
  GameRequestHeader head;
  int32_t nAskingUserId;  // 4
  int32_t nAllow;         // 5: 1 allow, 0 refuse
  int32_t nReserved[4];
};
static_assert(sizeof(MJKanPaiAnswer) == 40);

// ---- reply bodies -----------------------------------------------------------------------------

struct GameVersionReply {
  int32_t nMajor;
  int32_t nMinor;
  int32_t nReserved[5];
};
static_assert(sizeof(GameVersionReply) == 28);

// Answer of the draw, flower replacement and kong requests.
struct MJDrawAnswer {
  int32_t nChair;
  int32_t nTile;        // 1: the tile received, -1 for none
  int32_t nWallPlace;   // 2
  int32_t nClaimFlags;  // 3: ClaimFlags for the next step
  int32_t nReserved[4];
};
static_assert(sizeof(MJDrawAnswer) == 32);
constexpr int kKongCallAnswerBytes = 48;

// ---- notification bodies ----------------------------------------------------------------------

// Claim flag word of a chair in the discard and kong-call notifications.
enum : int {
  CLAIM_WORD_PENG = 1,
  CLAIM_WORD_KONG = 2,
  CLAIM_WORD_CHI = 4,
  CLAIM_WORD_HU = 8,
  CLAIM_WORD_PASS = 32,
};

struct GameAbortedNotice {
  int32_t nReserved0;
  int32_t nChair;  // 1: the player who left
  int32_t nForced;
  int32_t nReserved3[2];
  int32_t nScoreChange;   // 5
  int32_t nSilverChange;  // 6
};
static_assert(sizeof(GameAbortedNotice) == 28);

constexpr int kScoresHeadBytes = 20;
struct GameScoreEntry {
  int32_t nUserId;
  int32_t nReserved;
  int32_t nScore;
  int32_t nSilver;
  int32_t nPlayerInt21;
  char szLevel[32];  // 20-51
};
static_assert(sizeof(GameScoreEntry) == 52);
static_assert(offsetof(GameScoreEntry, szLevel) == 20);
// Entries of a GAME_SCORES body that lie wholly inside it: its count, bounded
// by the length (0 for a negative count or a body shorter than its head).
int ScoreEntryCount(const void* body, size_t length);

struct MJTileDrawnNotice {
  int32_t nChair;
  int32_t nTile;
  int32_t nWallPlace;
};
static_assert(sizeof(MJTileDrawnNotice) == 12);

struct MJTileDiscardedNotice {
  int32_t nReserved0;
  int32_t nChair;  // 1
  int32_t nReserved2[4];
  int32_t nClaimWords[4];  // 6-9: per chair
  int32_t nReserved10[11];
  int32_t nTile;  // 21
};
static_assert(sizeof(MJTileDiscardedNotice) == 88);
static_assert(offsetof(MJTileDiscardedNotice, nClaimWords) == 24);
static_assert(offsetof(MJTileDiscardedNotice, nTile) == 84);

struct MJFlowerReplacedNotice {
  GameRequestHeader head;  // chair in int 3
  int32_t nFlowerTile;     // 4
  int32_t nNewTile;        // 5: -1 for none
  int32_t nWallPlace;      // 6
};
static_assert(sizeof(MJFlowerReplacedNotice) == 28);

struct MJKongCalledNotice {
  int32_t nChair;       // 0: the caller
  int32_t nFromChair;   // 1
  int32_t nTile;        // 2
  int32_t nKind;        // 3: 1 on a discard, 2 added
  int32_t nClaimWords[4];  // 4-7
};
static_assert(sizeof(MJKongCalledNotice) == 32);

constexpr int kOwnHandMax = 32;
struct MJOwnHandNotice {
  int32_t nReserved;
  int32_t nChair;
  int32_t nCount;
  int32_t nTiles[kOwnHandMax];
};
static_assert(sizeof(MJOwnHandNotice) == 140);
// The tiles an own-hand body carries: its count held to 0..32 and to the
// ints the body holds.
int OwnHandCount(const void* body, size_t length);

enum : int {
  GAME_NOTICE_CAME_BACK = 1,
  GAME_NOTICE_LEFT = 2,
  GAME_NOTICE_FOLLOW_BANKER = 6,
};

// ---- body checks ------------------------------------------------------------------------------

// FALSE when a notification body is shorter than the fields its handler
// reads (records, counts and all); ids outside the table pass, as they are
// ignored anyway.
BOOL IsNotificationLongEnough(int id, const void* body, size_t length);
