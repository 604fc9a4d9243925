// What crosses between the lobby and the client: records, message numbers,
// WM_COPYDATA kinds and the payload cipher. Little-endian int32 and GBK text
// fields, NUL-terminated within the field when short of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"

// One seated player or looker-on as the lobby describes him.
struct GamePlayerRecord {
  int32_t nUserID;        // 0 marks an empty slot
  int32_t nFlags;         // 0x1000: a special user
  int32_t reserved2[3];
  char szUserName[32];    // bytes 20-51
  char szNickName[16];    // bytes 52-67
  int32_t nVoiceKind;     // int 17
  int32_t nFaceID;        // int 18
  int32_t reserved19;
  int32_t nSilver;        // int 20
  int32_t nLevel;         // int 21
  char szLevelTitle[16];  // bytes 88-103
  int32_t nScore;         // int 26
  int32_t nExperience;    // int 27
  int32_t nBroken;        // int 28
  int32_t nNetSpeed;      // int 29
  int32_t nWins;          // int 30
  int32_t nLosses;        // int 31
  int32_t nDraws;         // int 32
  int32_t reserved33[3];
  int32_t nChairNo;       // int 36: for a looker-on the chair he watches
  int32_t nLookOn;        // int 37
  int32_t reserved38[2];
  int32_t nFriend;        // int 40
  int32_t nUnwelcome;     // int 41
  int32_t nKnown;         // int 42
  int32_t reserved43[5];
  char szWatchedName[128];  // bytes 192-319: written by the client, never sent
};
static_assert(sizeof(GamePlayerRecord) == 320);
static_assert(offsetof(GamePlayerRecord, szUserName) == 20);
static_assert(offsetof(GamePlayerRecord, szNickName) == 52);
static_assert(offsetof(GamePlayerRecord, nVoiceKind) == 68);
static_assert(offsetof(GamePlayerRecord, nSilver) == 80);
static_assert(offsetof(GamePlayerRecord, szLevelTitle) == 88);
static_assert(offsetof(GamePlayerRecord, nScore) == 104);
static_assert(offsetof(GamePlayerRecord, nDraws) == 128);
static_assert(offsetof(GamePlayerRecord, nChairNo) == 144);
static_assert(offsetof(GamePlayerRecord, nLookOn) == 148);
static_assert(offsetof(GamePlayerRecord, nFriend) == 160);
static_assert(offsetof(GamePlayerRecord, nKnown) == 168);
static_assert(offsetof(GamePlayerRecord, szWatchedName) == 192);

// The room the table belongs to.
struct GameRoomRecord {
  int32_t reserved0[3];
  int32_t nNoticeID;      // int 3
  int32_t nOptions;       // int 4
  char szAreaName[64];    // bytes 20-83
  char szAdvertHost[64];  // bytes 84-147
  char szNoticeHost[64];  // bytes 148-211
  char szRoomName[68];    // bytes 212-279
  int32_t nNoticePeriod;  // int 70, seconds
  int32_t reserved71[2];
  int32_t nInt73;
  int32_t nInt74;
  int32_t reserved75;
  int32_t nInt76;
  int32_t nInt77;
  int32_t nInt78;
  int32_t nInt79;
  int32_t reserved80[31];
};
static_assert(sizeof(GameRoomRecord) == 444);
static_assert(offsetof(GameRoomRecord, szAreaName) == 20);
static_assert(offsetof(GameRoomRecord, szAdvertHost) == 84);
static_assert(offsetof(GameRoomRecord, szNoticeHost) == 148);
static_assert(offsetof(GameRoomRecord, szRoomName) == 212);
static_assert(offsetof(GameRoomRecord, nNoticePeriod) == 280);
static_assert(offsetof(GameRoomRecord, nInt73) == 292);
static_assert(offsetof(GameRoomRecord, nInt76) == 304);
static_assert(offsetof(GameRoomRecord, nInt79) == 316);

constexpr int ROOM_OPTION_SILVER_FIRST = 0x4;
constexpr int ROOM_OPTION_QUIT_LOCKED = 0x4000;

struct GameTableRecord {
  int32_t reserved0[2];
  int32_t nPlayerCount;  // int 2: n seated records follow
  int32_t nLookOnCount;  // int 3: m looker-on records after them
  int32_t reserved4[40];
};
static_assert(sizeof(GameTableRecord) == 176);
static_assert(offsetof(GameTableRecord, nPlayerCount) == 8);

// The table snapshot: room, table, n seated and m looker-on records.
constexpr size_t SNAPSHOT_ROOM_OFFSET = 0;
constexpr size_t SNAPSHOT_TABLE_OFFSET = 444;
constexpr size_t SNAPSHOT_PLAYERS_OFFSET = 620;
constexpr int MAX_SEATED_RECORDS = 8;
constexpr int MAX_LOOKON_RECORDS = 64;
struct LobbyTableSnapshot {
  GameRoomRecord room;
  GameTableRecord table;
  // GamePlayerRecord players[n + m] follow
};
static_assert(sizeof(LobbyTableSnapshot) == SNAPSHOT_PLAYERS_OFFSET);

struct LobbyPlayerExit {
  int32_t nHallWnd;
  int32_t nUserID;
  int32_t nTableNo;
  int32_t nChairNo;
};
static_assert(sizeof(LobbyPlayerExit) == 16);

// Sent to the lobby, not encrypted.
struct LobbyStatusBlock {
  int32_t nGameWnd;
  int32_t nUserID;
  int32_t nTableNo;
  int32_t nChairNo;
  int32_t nNeedMajor;
  int32_t nLookOn;
  int32_t nClockID;
  int32_t nGameID;
  int32_t nNeedMinor;
  int32_t reserved[38];
};
static_assert(sizeof(LobbyStatusBlock) == 188);
static_assert(offsetof(LobbyStatusBlock, nNeedMinor) == 32);

// WM_COPYDATA kinds (dwData).
constexpr ULONG_PTR COPYDATA_TABLE_SNAPSHOT = 1;
constexpr ULONG_PTR COPYDATA_GAME_STATUS = 2;
constexpr ULONG_PTR COPYDATA_LOOKON_ENTER = 4;
constexpr ULONG_PTR COPYDATA_GAME_STATUS_LOST = 5;  // sent while the disconnect clock id is non-zero
constexpr ULONG_PTR COPYDATA_PLAYER_EXIT = 6;
constexpr ULONG_PTR COPYDATA_SHOW_PLAYER = 7;

// Plain messages to the lobby window.
constexpr UINT WM_HALL_GAMEWND = 0x9105;
constexpr UINT WM_HALL_USERNOTIFY = 0x9107;
constexpr UINT WM_PLAYER_DETAILS = 0x9108;
// Private messages of the main frame that the lobby link uses.
constexpr UINT WM_VIEW_INIT = 0x8164;
constexpr UINT WM_SHOW_PLAYER = 0x822D;
constexpr UINT NOTICE_TIMER_ID = 2;
constexpr UINT LOBBY_SEND_TIMEOUT_MS = 5000;

// The lobby link key (AES-128).
extern const BYTE LOBBY_LINK_KEY[16];

// Encrypts a record as the lobby sends it: zero padding to the next multiple
// of 16, one whole block more when the length already is one.
std::vector<BYTE> EncryptLobbyPayload(const void* record, size_t length);

// Decrypts a whole payload into dst (length bytes). FALSE, with dst zeroed,
// unless the length is a positive multiple of 16 and the cipher ran.
BOOL DecryptLobbyData(int length, void* dst, const void* src);

// The bytes of a text field up to its NUL or its end.
size_t FieldLength(const char* field, size_t size);
