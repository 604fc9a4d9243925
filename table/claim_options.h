// The claim-option table: what the local player may do with a tile another
// seat discarded or declared, one record per operation-bar button.
#pragma once

#include <cstdint>

constexpr int kClaimOptions = 9;  // records 1..5 used, 0 and 6..8 stay zero
constexpr int kClaimCandidates = 32;

struct ClaimOption {
  int32_t chair;  // server chair of the seat whose tile may be taken
  int32_t tile;
  int32_t count;  // candidates that are not -1
  int32_t candidates[kClaimCandidates];
  int32_t allowed;
  int32_t reserved37;
  int32_t contested;
  int32_t chowTime;  // the GDI table only
  int32_t robKind;   // hu record: kind of the kong that may be robbed
  int32_t reserved[9];
};
static_assert(sizeof(ClaimOption) == 49 * 4);
