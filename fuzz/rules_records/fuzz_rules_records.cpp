// Server bodies of any length and content through every table-record reader,
// then the fields the table game reads through the bounded views and the claim
// finders it feeds with the server's hand list.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rules/claims.h"
#include "rules/records.h"

namespace {

void UseImage(const EnterGameReply& image) {
  (void)GameIdText(image.head);
  for (int kind = 0; kind < MELD_LIST_KINDS; ++kind) {
    for (int seat = -1; seat <= kRecordSeats; ++seat) {
      const int n = MeldCount(image.body.meldLists[kind], seat);
      for (int k = 0; k <= n; ++k) {
        if (const MJMeldRecord* meld = MeldAt(image.body.meldLists[kind], seat, k)) (void)meld->nTiles[3];
      }
    }
  }
  for (int seat = -1; seat <= kRecordSeats; ++seat) {
    (void)ListTileCount(image.body.discards, seat);
    (void)ListTileCount(image.body.flowers, seat);
  }
  // The hand list, jokers and a discard as the server sent them.
  const DWORD flags = static_cast<DWORD>(image.head.nState);
  const TileId j1 = image.head.nJokerTile1, j2 = image.head.nJokerTile2;
  const TileId discard = image.head.nIndicatorTile;
  TileId out[kHandListSize];
  FindPungTiles(image.nOwnHand, kHandListSize, discard, j1, j2, flags, out);
  FindKongTiles(image.nOwnHand, kHandListSize, discard, j1, j2, flags, out);
  FindChowPairs(image.nOwnHand, kHandListSize, discard, j1, j2, flags, out, kHandListSize);
  FindConcealedKongTiles(image.nOwnHand, kHandListSize, j1, j2, flags, out);
  TileCountArray counts = {};
  CountTiles(image.nOwnHand, kHandListSize, counts, flags);
  CanTakeFlower(counts, discard, j1, j2, flags);
  (void)IsJokerTile(discard, j1, j2, flags);
  (void)IsSubstituteTile(discard, j1, j2, flags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterGameReply image;
  InitEnterGameReply(image);
  ReadEnterGameReply(data, size, image);
  UseImage(image);

  GameStartRecord start;
  if (ReadGameStartRecord(data, size, start)) {
    ApplyGameStartRecord(start, image);
    UseImage(image);
  }

  GameResult result;
  if (ReadGameResult(data, size, result)) {
    if (result.nSeatsRead < 0 || result.nSeatsRead > kRecordSeats) __builtin_trap();
    (void)FanNamesText(result.record);
    for (int i = -1; i <= kFanCount; ++i) (void)FanNameField(result.record, i);
    for (int seat = -1; seat <= 8; ++seat) (void)LevelTitleText(result.record, seat);
    for (int s = 0; s < ResultSeatCount(result.record); ++s) (void)result.record.nHands[s][31];
  }
  return 0;
}
