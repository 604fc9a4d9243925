// Server chairs to screen positions and the walks in turn order. The local
// player always sits at position 3; the turn passes counterclockwise.
#include "client/app/game_app.h"
#include "client/frame/game_frame.h"
#include "table/mahjong_table_base.h"

namespace {

// Never negative, as the seat arithmetic wants. Wide, as a chair from the
// lobby or the server may be any int.
int Mod(int64_t v, int d) { return static_cast<int>(((v % d) + d) % d); }

}  // namespace

int MahjongTableBase::LocalChair() {
  CGameAppBase* app = GetGameAppBase();
  return app ? app->GetChairNo() : 0;
}

// Counts other than 3 and 4 are refused, so nothing divides by zero.
int MahjongTableBase::GetNextChair(int chair) {
  return ValidSeatCount() ? Mod(int64_t{chair} + 1, m_seats.m_nSeatCount) : -1;
}

int MahjongTableBase::GetPrevChair(int chair) {
  return ValidSeatCount() ? Mod(int64_t{m_seats.m_nSeatCount} + chair - 1, m_seats.m_nSeatCount) : -1;
}

int MahjongTableBase::GetOppositeChair(int chair) { return Mod(int64_t{chair} + 2, 4); }
int MahjongTableBase::GetOppositeSeat(int position) { return Mod(int64_t{position} + 2, 4); }

int MahjongTableBase::ChairToSeat(int chair) {
  const int m = LocalChair();
  // Before the lobby named a chair, or for "none", there is no position.
  if (chair < 0 || m < 0 || !ValidSeatCount()) return -1;
  if (chair == m) return 3;
  if (chair == GetNextChair(m)) return 0;
  if (chair == GetPrevChair(m)) return 2;
  if (chair == GetOppositeChair(m)) return 1;
  return -1;
}

int MahjongTableBase::SeatToChair(int position) {
  const int m = LocalChair();
  switch (position) {
    case 3:
      return m;
    case 0:
      return GetNextChair(m);
    case 1:
      return GetOppositeChair(m);
    case 2:
      return GetPrevChair(m);
    default:
      return -1;
  }
}

// A three-seat table skips the empty top position.
int MahjongTableBase::GetNextTurnSeat(int position) {
  if (m_seats.m_nSeatCount == 3 && position == 2) return 0;
  return Mod(int64_t{position} + 3, 4);
}

int MahjongTableBase::GetPrevTurnSeat(int position) {
  if (m_seats.m_nSeatCount == 3 && position == 0) return 2;
  return Mod(int64_t{position} + 1, 4);
}

void MahjongTableBase::GetSideSeats(int position, int* first, int* second) {
  static constexpr int kFour[4][2] = {{1, 3}, {0, 2}, {1, 3}, {0, 2}};
  static constexpr int kThree[4][2] = {{2, 3}, {0, 2}, {0, 3}, {0, 2}};
  if (!ValidSeatCount()) {
    *first = *second = -1;
    return;
  }
  if (position < 0 || position > 3) return;
  const auto& row = m_seats.m_nSeatCount == 3 ? kThree[position] : kFour[position];
  *first = row[0];
  *second = row[1];
}

void MahjongTableBase::GetOtherSeats(int position, int* first, int* second) {
  static constexpr int kOthers[3][2] = {{2, 1}, {0, 2}, {0, 1}};
  if (position < 0 || position > 2) return;
  *first = kOthers[position][0];
  *second = kOthers[position][1];
}

int MahjongTableBase::GetTableWidth() { return m_seats.GetTableWidth(); }
int MahjongTableBase::GetTableHeight() { return m_seats.GetTableHeight(); }

void MahjongTableBase::PlayWaveResource(UINT id, UINT flags) {
  if (CGameAppBase* app = GetGameAppBase()) app->PlayGameSound(id, flags);
}

// The table runs inside this pane, so its callers take the answer as it is.
CWnd* GetTableView() {
  CWinThread* thread = AfxGetThread();
  CWnd* main = thread ? thread->GetMainWnd() : nullptr;
  auto* frame = dynamic_cast<CGameFrameWnd*>(main);
  return frame ? frame->GetTableView() : nullptr;
}
