// The GDI table's answers to the server's notices: the end of a hand, the
// turn time-out and the end of a local operation.
#include <algorithm>
#include <iterator>

#include "client/app/game_app.h"
#include "client/seats/game_info.h"
#include "rules/records.h"
#include "table/mahjong_table_base.h"

namespace {

constexpr UINT kResultSound = 29106;
constexpr int kOpNone = 0;

bool LooksOn() {
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsLookOn();
}

}  // namespace

// Read from the game information's stored copy, never from the raw body. The
// result sound plays to its end before the hands are laid open.
void MahjongTableBase::OnGameResult(const void* /*body*/, size_t /*length*/) {
  CMJAppGameInfo* info = GetGameInfo();
  const auto* result = info ? reinterpret_cast<const GameResultRecord*>(info->GetResultRecord()) : nullptr;
  if (!result) return;
  PlayWaveResource(kResultSound, 0);
  HideOperateBar(0);
  ClearSelectionMarks();
  const int chairs = std::min(GetSeatCount(), 4);
  for (int chair = 0; chair < chairs; ++chair) {
    const int seat = ChairToSeat(chair);
    if (seat < 0 || seat >= kTableSeats) continue;
    int list[32];
    std::fill(std::begin(list), std::end(list), -1);
    info->GetSeatRow(chair, list);
    const bool won = result->nWinner[chair] > 0;
    if (won) {
      m_places.shown[seat].bUsed = 1;
      m_places.shown[seat].bWinMark = 1;
      DrawShownTile(seat);
    }
    LayResultHand(seat, list, won, info->IsResultFlag2000000(), result->nWinningTile);
  }
}

void MahjongTableBase::OnTurnTimeout(const void* /*body*/, size_t /*length*/) {
  KillTurnTimers();
  if (LooksOn() || QX_GetPointTo() != 6 || GetClockSeconds() <= 0 || !m_places.shown[0].bUsed) return;
  SetPendingOperation(kOpNone);
  SetClockSeconds(0);
  OnClockExpired();
}

// The hu button stays until the next discard decides the buttons again.
void MahjongTableBase::EndLocalOperation() {
  for (int button : {1, 2, 3, 5}) ShowOperateButton(button, 0);
  SetPendingOperation(kOpNone);
  ClearSelectionMarks();
  LayoutSeat(3);
}
