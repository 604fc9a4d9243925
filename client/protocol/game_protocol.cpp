/*
 * Describes the protocol as constant tables and answers lookups and size questions from them.
 * Result codes are found by a linear scan, messages by a binary search that relies on the
 * catalogue's id order, which is asserted at compile time. Bodies of varying length are measured
 * from a count stored inside them, read through IntAt once the length is known to cover it.
 * IsNotificationLongEnough joins the catalogue minimum with such a count, while ScoreEntryCount
 * and OwnHandCount cut a count down to what fits. The functions share only constant data, so they
 * need no order of calls.
 */
#include "client/protocol/game_protocol.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "rules/records.h"

// A const array at namespace scope has internal linkage by default; the extern declarations in the
// header give this one, the greeting and the key external linkage, so the include must stay.
const char kSendFailedText[] = "请求发送失败。";
const char kGreeting[] = "Jkatd! Cufdbkcupikp.";
// sizeof counts the NUL: 20 characters and the terminator make 21. Text and kGreetingLength have
// to change together.
static_assert(sizeof(kGreeting) == kGreetingLength);

// The declared size rejects a longer list, but a shorter one would compile with its missing bytes
// set to zero.
const BYTE kPacketCipherKey[16] = {0x5e, 0x2c, 0x7a, 0x91, 0xd4, 0x0f, 0x38, 0xb6,
                                  0xe1, 0xa9, 0x5c, 0x0d, 0x27, 0xf4, 0x83, 0x6b};

namespace {

// Both pointers refer to string literals, so what the lookups hand out stays valid for the whole
// run and must not be freed.
struct CodeInfo {
  int code;
  const char* name;
  const char* text;  // null: the code has no text
};

// Row order is free, since the lookups scan from the top. ResultText gives null both for a row
// without text and for an unlisted code; ResultCodeName tells the two apart. The two enter
// failures share one text, so a text does not identify its code.
const CodeInfo kResultCodes[] = {
    {MJ_RESULT_OK, "MJ_RESULT_OK", nullptr},
    {RESULT_OBJECT_NOT_EXIST, "RESULT_OBJECT_NOT_EXIST", "对象不存在。"},
    {RESULT_OBJECT_EXIST, "RESULT_OBJECT_EXIST", "对象已存在。"},
    {RESULT_OPERATE_FAILED, "RESULT_OPERATE_FAILED", "请求处理失败。"},
    {RESULT_TIMEOUT, "RESULT_TIMEOUT", "请求处理超时。"},
    {RESULT_NOT_CONNECTED, "RESULT_NOT_CONNECTED", "与服务器连接已经断开。"},
    {RESULT_UNSUPPORTED, "RESULT_UNSUPPORTED", "不支持的请求。"},
    {MJ_RESULT_REFUSED, "MJ_RESULT_REFUSED", nullptr},
    {GAME_ENTER_OK, "GAME_ENTER_OK", nullptr},
    {RESULT_AUTH_FAILED, "RESULT_AUTH_FAILED", "用户认证失败。"},
    {RESULT_GAME_NOT_READY, "RESULT_GAME_NOT_READY", "游戏还没有准备好,请稍候再旁观。"},
    {RESULT_NO_LOOKON_SEAT, "RESULT_NO_LOOKON_SEAT", "没有空余的旁观位置。"},
    {RESULT_GAME_NOT_OVER, "RESULT_GAME_NOT_OVER", nullptr},
    {MJ_RESULT_WAIT, "MJ_RESULT_WAIT", nullptr},
    {RESULT_ENTER_FAILED, "RESULT_ENTER_FAILED", "进入游戏失败，请重新开始。"},
    {RESULT_ENTER_FAILED_2, "RESULT_ENTER_FAILED_2", "进入游戏失败，请重新开始。"},
    {MJ_RESULT_DRAW_REFUSED, "MJ_RESULT_DRAW_REFUSED", nullptr},
    {MJ_RESULT_DISCARD_REFUSED, "MJ_RESULT_DISCARD_REFUSED", nullptr},
};

// Short names for the kind column below. A B row fills both sizes: GAME_CHAT is sent with 128
// bytes but accepted as a notification from 48, where its text begins. The -1 of MJ_DISCARD means
// the size has to come from DiscardRequestBytes.
constexpr MessageKind R = MessageKind::Request;
constexpr MessageKind N = MessageKind::Notification;
constexpr MessageKind B = MessageKind::Both;

// Notification minimums are the furthest field each handler reads; records
// and counted lists are checked again by their own readers.
constexpr GameMessageInfo kMessages[] = {
    {GAME_ENTER, "GAME_ENTER", R, sizeof(EnterGameRequest), TRUE, 0, 0},
    {GAME_CHECK_VERSION, "GAME_CHECK_VERSION", R, 0, TRUE, 0, 0},
    {GAME_LEAVE, "GAME_LEAVE", R, sizeof(LeaveGameRequest), FALSE, 0, 0},
    {GAME_ASK_LEAVE, "GAME_ASK_LEAVE", R, sizeof(GameHeaderRequest), TRUE, 0, 0},
    {GAME_REFRESH_DATA, "GAME_REFRESH_DATA", R, sizeof(GameHeaderRequest), TRUE, 0, 0},
    {GAME_START, "GAME_START", B, sizeof(GameHeaderRequest), FALSE, 0, 16},
    {GAME_SEND_VALUE, "GAME_SEND_VALUE", R, sizeof(GameSendValueRequest), FALSE, 0, 0},
    {GAME_CALL_PLAYER, "GAME_CALL_PLAYER", B, sizeof(GameCallPlayerRequest), FALSE, 0, 20},
    {GAME_CHAT, "GAME_CHAT", B, sizeof(GameChatRequest), FALSE, 0, offsetof(GameChatRequest, szText)},
    {GAME_ABORTED, "GAME_ABORTED", N, 0, FALSE, 0, sizeof(GameAbortedNotice)},
    {GAME_LOOKON_LEFT, "GAME_LOOKON_LEFT", N, 0, FALSE, 0, 4},
    {GAME_HALL_FORWARD, "GAME_HALL_FORWARD", N, 0, FALSE, 0, 4},
    {GAME_SCORES, "GAME_SCORES", N, 0, FALSE, 0, kScoresHeadBytes},
    {GAME_STARTED, "GAME_STARTED", N, 0, FALSE, 0, kGameStartReadSize},
    {GAME_RESULT, "GAME_RESULT", N, 0, FALSE, 0, kGameResultFixedSize},
    {GAME_SILVER_SHORT, "GAME_SILVER_SHORT", N, 0, FALSE, 0, 4},
    {MJ_KANPAI_ASK, "MJ_KANPAI_ASK", B, sizeof(GameHeaderRequest), FALSE, 0, 4},
    {MJ_KANPAI_ANSWER, "MJ_KANPAI_ANSWER", R, sizeof(MJKanPaiAnswer), FALSE, 0, 0},
    {MJ_DISCARD, "MJ_DISCARD", R, -1, TRUE, MJ_TILE_DISCARDED, 0},
    {MJ_KANPAI_RESULT, "MJ_KANPAI_RESULT", N, 0, FALSE, 0, 24},
    {MJ_TILE_DISCARDED, "MJ_TILE_DISCARDED", N, 0, FALSE, 0, sizeof(MJTileDiscardedNotice)},
    {MJ_OWN_HAND, "MJ_OWN_HAND", N, 0, FALSE, 0, offsetof(MJOwnHandNotice, nTiles)},
    {MJ_DRAW, "MJ_DRAW", R, sizeof(MJDrawRequest), TRUE, MJ_TILE_DRAWN, 0},
    {MJ_PASS, "MJ_PASS", R, sizeof(MJPassRequest), FALSE, 0, 0},
    {MJ_PENG_CALL, "MJ_PENG_CALL", R, sizeof(MJClaimRequest), FALSE, 0, 0},
    {MJ_KONG_CALL, "MJ_KONG_CALL", R, sizeof(MJClaimRequest), TRUE, 0, 0},
    {MJ_CHI_CALL, "MJ_CHI_CALL", R, sizeof(MJClaimRequest), FALSE, 0, 0},
    {MJ_PENG, "MJ_PENG", R, sizeof(MJClaimRequest), TRUE, MJ_PENG_MADE, 0},
    {MJ_CHI, "MJ_CHI", R, sizeof(MJClaimRequest), TRUE, MJ_CHI_MADE, 0},
    {MJ_EXPOSED_KONG, "MJ_EXPOSED_KONG", R, sizeof(MJClaimRequest), TRUE, 0, 0},
    {MJ_CONCEALED_KONG, "MJ_CONCEALED_KONG", R, sizeof(MJClaimRequest), TRUE, 0, 0},
    {MJ_ADDED_KONG, "MJ_ADDED_KONG", R, sizeof(MJClaimRequest), TRUE, 0, 0},
    {MJ_FLOWER_REPLACE, "MJ_FLOWER_REPLACE", R, sizeof(MJFlowerReplaceRequest), TRUE, MJ_FLOWER_REPLACED, 0},
    {MJ_HU, "MJ_HU", R, sizeof(MJHuRequest), TRUE, MJ_HU, 0},
    {MJ_TILE_DRAWN, "MJ_TILE_DRAWN", N, 0, FALSE, 0, sizeof(MJTileDrawnNotice)},
    {MJ_TURN_TIMEOUT, "MJ_TURN_TIMEOUT", N, 0, FALSE, 0, 0},
    {MJ_PENG_CALLED, "MJ_PENG_CALLED", N, 0, FALSE, 0, 16},
    {MJ_CHI_CALLED, "MJ_CHI_CALLED", N, 0, FALSE, 0, 16},
    {MJ_KONG_CALLED, "MJ_KONG_CALLED", N, 0, FALSE, 0, sizeof(MJKongCalledNotice)},
    {MJ_PENG_MADE, "MJ_PENG_MADE", N, 0, FALSE, 0, 32},  // ints 3-7
    {MJ_CHI_MADE, "MJ_CHI_MADE", N, 0, FALSE, 0, 32},
    {MJ_EXPOSED_KONG_MADE, "MJ_EXPOSED_KONG_MADE", N, 0, FALSE, 0, offsetof(MJClaimRequest, nReserved2)},
    {MJ_CONCEALED_KONG_MADE, "MJ_CONCEALED_KONG_MADE", N, 0, FALSE, 0, offsetof(MJClaimRequest, nReserved2)},
    {MJ_ADDED_KONG_MADE, "MJ_ADDED_KONG_MADE", N, 0, FALSE, 0, offsetof(MJClaimRequest, nReserved2)},
    {MJ_FLOWER_REPLACED, "MJ_FLOWER_REPLACED", N, 0, FALSE, 0, sizeof(MJFlowerReplacedNotice)},
    {MJ_IDLE_REPORT, "MJ_IDLE_REPORT", B, sizeof(GameHeaderRequest), TRUE, 0, 0},
    {MJ_GAME_NOTICE, "MJ_GAME_NOTICE", B, sizeof(GameHeaderRequest), FALSE, 0, 20},
    {MJ_SIGNAL, "MJ_SIGNAL", R, sizeof(GameHeaderRequest), FALSE, 0, 0},
};

// Using >= refuses equal ids as well as descending ones, so a duplicate entry also stops the
// build. A new row goes in at its place by id.
constexpr bool SortedById() {
  for (size_t i = 1; i < std::size(kMessages); ++i)
    if (kMessages[i - 1].id >= kMessages[i].id) return false;
  return true;
}
static_assert(SortedById(), "the catalogue is kept in id order for the lookup");

// The index counts ints, not bytes. memcpy lets the body start at any alignment; nothing is
// checked here, so the caller must first make sure that 4 * index + 4 bytes exist.
int32_t IntAt(const void* body, size_t index) {
  int32_t v;
  std::memcpy(&v, static_cast<const BYTE*>(body) + 4 * index, 4);
  return v;
}

}  // namespace

const char* ResultText(int code) {
  for (const CodeInfo& c : kResultCodes)
    if (c.code == code) return c.text;
  return nullptr;
}

const char* ResultCodeName(int code) {
  for (const CodeInfo& c : kResultCodes)
    if (c.code == code) return c.name;
  return nullptr;
}

// A null name matches nothing, and code may be null when only existence matters. On FALSE, *code
// keeps its old value.
BOOL FindResultCode(const char* name, int* code) {
  for (const CodeInfo& c : kResultCodes)
    if (name && std::strcmp(c.name, name) == 0) {
      if (code) *code = c.code;
      return TRUE;
    }
  return FALSE;
}

// Ids without a special case get 10 seconds, including ones whose catalogue entry does not wait.
int GetRequestTimeout(int id) {
  if (id == GAME_CHECK_VERSION) return 15;
  if (id == GAME_ASK_LEAVE) return 5;
  return 10;
}

const GameMessageInfo* FindGameMessage(int id) {
  const auto* end = std::end(kMessages);
  const auto* it = std::lower_bound(std::begin(kMessages), end, id,
                                    [](const GameMessageInfo& m, int v) { return m.id < v; });
  // lower_bound stops at the first id not below the one sought, so equality must still be tested:
  // 201150 lands on GAME_START (201160) and yields null. The end test comes first because an id
  // above the last entry leaves nothing to dereference.
  return it != end && it->id == id ? it : nullptr;
}

const GameMessageInfo* GameMessages(size_t* count) {
  if (count) *count = std::size(kMessages);
  return kMessages;
}

const char* GameMessageName(int id) {
  const GameMessageInfo* m = FindGameMessage(id);
  return m ? m->name : nullptr;
}

// Clearing all 80 bytes first leaves at least 19 zeros after the longest copy of 61, so the text
// is always terminated. The source must not be the field itself, which is wiped before copying.
// Null gives an empty text.
void SetChatText(GameChatRequest& request, const char* text) {
  std::memset(request.szText, 0, sizeof request.szText);
  if (text) std::memcpy(request.szText, text, strnlen(text, kChatTextMax));
}

void SetMachineIdText(char (&field)[kMachineIdBytes], const char* text) {
  std::memset(field, 0, sizeof field);
  if (text) std::memcpy(field, text, strnlen(text, kMachineIdBytes - 1));
}

// Three tiles give 104 + 4 * 3 = 116 bytes; 64 or more give 360, the full size of
// MJDiscardRequest.
int DiscardRequestBytes(int tileCount) {
  return kDiscardFixedBytes + 4 * std::clamp(tileCount, 0, kDiscardMaxTiles);
}

int DiscardRequestBytes(const void* body, size_t length) {
  if (!body || length < kDiscardFixedBytes) return 0;
  // The result is the size the count claims, not limited by length: a 104-byte body with a count
  // of 3 still yields 116, for the caller to compare.
  return DiscardRequestBytes(IntAt(body, offsetof(MJDiscardRequest, nTileCount) / 4));
}

int ScoreEntryCount(const void* body, size_t length) {
  if (!body || length < kScoresHeadBytes) return 0;
  const int32_t n = IntAt(body, 0);
  // Negative counts must leave here, because the cast to size_t below would turn them into huge
  // ones.
  if (n <= 0) return 0;
  // Division drops a partly received entry: 130 bytes leave 110 after the head, room for two
  // entries of 52, so a count of 5 returns 2.
  const size_t fit = (length - kScoresHeadBytes) / sizeof(GameScoreEntry);
  return static_cast<int>(std::min(static_cast<size_t>(n), fit));
}

int OwnHandCount(const void* body, size_t length) {
  if (!body || length < offsetof(MJOwnHandNotice, nTiles)) return 0;
  const int32_t n = IntAt(body, 2);
  const size_t fit = (length - offsetof(MJOwnHandNotice, nTiles)) / 4;
  // A 40-byte body has room for (40 - 12) / 4 = 7 tiles, so a count of 14 returns 7. The upper
  // bound cannot fall below zero, as clamp requires.
  return static_cast<int>(std::clamp<int64_t>(n, 0, std::min<int64_t>(kOwnHandMax, static_cast<int64_t>(fit))));
}

// Own-hand bodies are checked only for their 12-byte head; their reader bounds the count with
// OwnHandCount.
BOOL IsNotificationLongEnough(int id, const void* body, size_t length) {
  const GameMessageInfo* m = FindGameMessage(id);
  if (!m || m->kind == MessageKind::Request) return TRUE;
  // A minimum of 0 lets even a null body pass, as for MJ_TURN_TIMEOUT.
  if (m->minNotifyBytes > 0 && (!body || length < static_cast<size_t>(m->minNotifyBytes))) return FALSE;
  if (id == GAME_SCORES) {
    const int32_t n = IntAt(body, 0);
    // Stricter than ScoreEntryCount: a count of 2 needs 20 + 2 * 52 = 124 bytes, and a shorter
    // body is refused whole instead of being cut. The product is taken in 64 bits because a large
    // count would overflow an int.
    return n >= 0 &&
           static_cast<int64_t>(length) >= kScoresHeadBytes + static_cast<int64_t>(sizeof(GameScoreEntry)) * n;
  }
  if (id == GAME_RESULT) {
    const int32_t n = IntAt(body, offsetof(GameResultRecord, nSeatRecordCount) / 4);
    // The count is held to 0..kRecordSeats before sizing, so an excessive one demands only the
    // bytes of a full record and a negative one those of none.
    return length >= GameResultMessageSize(std::clamp(n, 0, kRecordSeats));
  }
  return TRUE;
}
