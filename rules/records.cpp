/*
 * Builds and reads the fixed-layout mahjong records passed between server and client. Builders
 * fill a record in memory, starting from empty places marked -1 and counts of 0; the append
 * functions then grow each per-seat list through its count. Readers copy message bytes into the
 * same structs after bounding the length, but leave most counts as received, so the view functions
 * at the end clamp them before indexing. A table image is filled by ReadEnterGameReply and later
 * refreshed for a new hand through ReadGameStartRecord and ApplyGameStartRecord.
 */
#include "rules/records.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/kernel/gbk.h"
#include "rules/field_text.h"
#include "rules/logic_utils.h"

// Indexed by fan number. Entries without an initializer are zero-filled, so they read as empty
// names.
const char kFanNameTable[kFanCount][16] = {
    "平胡", "大胡", "七对", "豪华七对", "天胡", "地胡", "抢杠胡", "杠开",
};

const int kFanValueTable[kFanCount] = {2, 4, 8, 16, 20, 20, -3, -2};

// Slot order matters, because a multiplier scales only what was added before it. With 2 in slot 0,
// 8 in slot 2 and -2 in slot 7, the total runs 2, 10, 20. A multiplier met while the total is
// still 0 leaves it 0.
int FanSlotTotal(const int32_t (&fans)[kFanCount]) {
  int64_t total = 0;
  for (int32_t value : fans) {
    // Widening before the negation matters: -INT32_MIN does not fit in 32 bits.
    if (value > 0) total += value;
    else if (value < 0) total *= -static_cast<int64_t>(value);
    // Clamping after every slot keeps the next product below 2^62, so the 64-bit total cannot
    // overflow.
    total = std::clamp<int64_t>(total, INT32_MIN, INT32_MAX);
  }
  return static_cast<int>(total);
}

namespace {

bool ValidSeat(int seat) { return seat >= 0 && seat < kRecordSeats; }

int Clamp(int value, int high) { return value < 0 ? 0 : (value > high ? high : value); }

void ClearTileList(MJTileList& list) {
  for (auto& seat : list.nTiles) FillMinusOne(seat, kListTilesPerSeat);
  std::fill(std::begin(list.nCounts), std::end(list.nCounts), 0);
}

}  // namespace

size_t GameResultMessageSize(int seatCount) {
  if (seatCount < 0) return 0;
  // Four seat lines give 1652 + 4 * 172 = 2340 bytes.
  return kGameResultFixedSize + kSeatResultSize * static_cast<size_t>(seatCount);
}

// ---- builders -----------------------------------------------------------------------------

void ClearMeldRecord(MJMeldRecord& meld) {
  FillFourMinusOne(meld.nTiles);
  meld.nFromSeat = -1;
  meld.nReserved[0] = meld.nReserved[1] = 0;
}

void ClearTableBody(MJTableBody& body) {
  for (MJMeldList& list : body.meldLists) {
    for (auto& seat : list.melds) {
      for (MJMeldRecord& meld : seat) ClearMeldRecord(meld);
    }
    std::fill(std::begin(list.nCounts), std::end(list.nCounts), 0);
  }
  ClearTileList(body.discards);
  ClearTileList(body.flowers);
}

BOOL AppendMeld(MJMeldList& list, int seat, const MJMeldRecord& meld) {
  if (!ValidSeat(seat)) return FALSE;
  const int count = list.nCounts[seat];
  // The count may have come straight from a message through ReadEnterGameReply, so a negative one
  // is refused too; it would index before the seat's row.
  if (count < 0 || count >= kMeldsPerSeat) return FALSE;
  list.melds[seat][count] = meld;
  list.nCounts[seat] = count + 1;
  return TRUE;
}

BOOL AppendListTile(MJTileList& list, int seat, TileId tile) {
  if (!ValidSeat(seat)) return FALSE;
  const int count = list.nCounts[seat];
  if (count < 0 || count >= kListTilesPerSeat) return FALSE;
  list.nTiles[seat][count] = tile;
  list.nCounts[seat] = count + 1;
  return TRUE;
}

void SetGameIdText(GameOptionRecord& head, std::string_view text) {
  CopyFieldText(head.szGameId, sizeof(head.szGameId), text);
}

void SetRuleWords(GameOptionRecord& head, DWORD ruleFlags) {
  // The sense is inverted here: the rule bit forbids chows, while the record's word allows them.
  head.nChowAllowed = (ruleFlags & RULE_NO_CHOW) ? 0 : 1;
  head.nClientOption[0] = (ruleFlags & RULE_CLIENT_OPTION_1) ? 1 : 0;
  head.nClientOption[1] = (ruleFlags & RULE_CLIENT_OPTION_2) ? 1 : 0;
  head.nClientOption[2] = (ruleFlags & RULE_CLIENT_OPTION_3) ? 1 : 0;
}

void SetOwnHand(int32_t (&out)[kOwnHandSize], const TileId* hand, int n, BOOL hide) {
  // Filling first means that a hidden, null or short hand leaves -1 in each place not copied.
  FillMinusOne(out, kOwnHandSize);
  if (hide || !hand) return;
  const int count = Clamp(n, kOwnHandSize);
  std::copy(hand, hand + count, out);
}

void InitEnterGameReply(EnterGameReply& reply) {
  // The zero fill has to come first, since it would wipe the -1 markers written by the two calls
  // below.
  std::memset(&reply, 0, sizeof(reply));
  ClearTableBody(reply.body);
  FillMinusOne(reply.nOwnHand, kOwnHandSize);
}

void MakeGameStartRecord(const EnterGameReply& image, GameStartRecord& start) {
  std::memset(&start, 0, sizeof(start));
  start.head = image.head;
  std::copy(std::begin(image.nHandCounts), std::end(image.nHandCounts), start.nHandCounts);
  std::copy(std::begin(image.nOwnHand), std::end(image.nOwnHand), start.nOwnHand);
  start.flowers = image.body.flowers;
}

BOOL SetLevelTitle(GameResultRecord& record, int seat, std::string_view text) {
  // Titles have eight slots, so the four-seat ValidSeat check does not fit here.
  if (seat < 0 || seat >= 8) return FALSE;
  CopyFieldText(record.szLevelTitle[seat], sizeof(record.szLevelTitle[seat]), text);
  return TRUE;
}

void SetFanNameText(GameResultRecord& record) {
  std::string text;
  for (int fan = 0; fan < kFanCount; ++fan) {
    // Empty names still get their separator, so the text has 31 of them and a field's position
    // stays equal to its fan number for FanNameField.
    if (fan > 0) text += '|';
    text += ReadFieldText(kFanNameTable[fan], sizeof(kFanNameTable[fan]));
  }
  CopyFieldText(record.szFanNames, sizeof(record.szFanNames), text);
}

size_t WriteGameResult(void* buffer, size_t size, const GameResultRecord& record, const SeatResultRecord* seats,
                       int seatCount) {
  if (!buffer || seatCount < 0 || seatCount > kRecordSeats || (seatCount > 0 && !seats)) return 0;
  const size_t need = GameResultMessageSize(seatCount);
  if (size < need) return 0;
  // Works on a copy so that the count sent matches the seat lines written, whatever the caller's
  // const record holds.
  GameResultRecord head = record;
  head.nSeatRecordCount = seatCount;
  auto* out = static_cast<unsigned char*>(buffer);
  std::memcpy(out, &head, sizeof(head));
  if (seatCount > 0) std::memcpy(out + kGameResultFixedSize, seats, kSeatResultSize * seatCount);
  return need;
}

// ---- readers -------------------------------------------------------------------------------

size_t ReadEnterGameReply(const void* data, size_t length, EnterGameReply& image) {
  if (!data) return 0;
  const size_t n = std::min(length, sizeof(EnterGameReply));
  std::memcpy(&image, data, n);
  return n;
}

BOOL ReadGameStartRecord(const void* data, size_t length, GameStartRecord& out) {
  if (!data || length < kGameStartReadSize) return FALSE;
  // For a 932-byte message this leaves the last 16 bytes, the reserved tail, at zero.
  std::memset(&out, 0, sizeof(out));
  std::memcpy(&out, data, std::min(length, sizeof(GameStartRecord)));
  return TRUE;
}

// Flowers are overwritten here, so a caller that wants an empty table must run ClearTableBody
// before this call, not after it.
void ApplyGameStartRecord(const GameStartRecord& start, EnterGameReply& image) {
  image.head = start.head;
  std::copy(std::begin(start.nHandCounts), std::end(start.nHandCounts), image.nHandCounts);
  std::copy(std::begin(start.nOwnHand), std::end(start.nOwnHand), image.nOwnHand);
  image.body.flowers = start.flowers;
}

BOOL ReadGameResult(const void* data, size_t length, GameResult& out) {
  if (!data || length < kGameResultFixedSize) return FALSE;
  const auto* bytes = static_cast<const unsigned char*>(data);
  int32_t announced = 0;
  // Copied bytewise because the message buffer need not be aligned for int32_t.
  std::memcpy(&announced, bytes + offsetof(GameResultRecord, nSeatRecordCount), sizeof(announced));
  const int kept = Clamp(announced, kRecordSeats);
  // Checked against the clamped count: an announced 6 keeps 4 lines and needs 2340 bytes, an
  // announced -1 needs only 1652.
  if (length < GameResultMessageSize(kept)) return FALSE;

  std::memset(&out, 0, sizeof(out));
  std::memcpy(&out.record, bytes, kGameResultFixedSize);
  if (kept > 0) std::memcpy(out.seats, bytes + kGameResultFixedSize, kSeatResultSize * kept);
  // The record still holds the announced count, so loops over seats must use this one.
  out.nSeatsRead = kept;
  return TRUE;
}

// ---- bounded views ----------------------------------------------------------------------------

std::string GameIdText(const GameOptionRecord& head) { return ReadFieldText(head.szGameId, sizeof(head.szGameId)); }

std::string LevelTitleText(const GameResultRecord& record, int seat) {
  if (seat < 0 || seat >= 8) return std::string();
  return ReadFieldText(record.szLevelTitle[seat], sizeof(record.szLevelTitle[seat]));
}

std::string FanNamesText(const GameResultRecord& record) {
  return ReadFieldText(record.szFanNames, sizeof(record.szFanNames));
}

// For "A|B|C" and index 1, the first separator moves to field 1, B is collected, and the second
// separator returns it.
std::string FanNameField(const GameResultRecord& record, int index) {
  if (index < 0) return std::string();
  const std::string text = FanNamesText(record);
  // '|' is also a valid second byte of a GBK character: step over whole characters.
  int field = 0;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A lead byte that ends the text has no partner and is handled below as a single byte.
    if (platform::IsGbkLead(c) && i + 1 < text.size()) {
      if (field == index) current.append(text, i, 2);
      ++i;
      continue;
    }
    if (c == '|') {
      if (field == index) return current;
      ++field;
      continue;
    }
    if (field == index) current += static_cast<char>(c);
  }
  // The last field has no separator after it, so it is returned here; an index past it gives an
  // empty string.
  return field == index ? current : std::string();
}

int MeldCount(const MJMeldList& list, int seat) {
  return ValidSeat(seat) ? Clamp(list.nCounts[seat], kMeldsPerSeat) : 0;
}

int ListTileCount(const MJTileList& list, int seat) {
  return ValidSeat(seat) ? Clamp(list.nCounts[seat], kListTilesPerSeat) : 0;
}

const MJMeldRecord* MeldAt(const MJMeldList& list, int seat, int k) {
  // MeldCount is 0 for an invalid seat, so this one test also guards the seat index. The pointer
  // returned refers into the list and shows later changes to it.
  if (k < 0 || k >= MeldCount(list, seat)) return nullptr;
  return &list.melds[seat][k];
}

int ResultSeatCount(const GameResultRecord& record) { return Clamp(record.nSeatCount, kRecordSeats); }
