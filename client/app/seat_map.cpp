/*
 * Converts between chair numbers and screen positions counted from the own chair, using modulo
 * arithmetic on a seat count of 3 or 4. Going up from the own chair, the positions run 3, 0, 1, 2
 * with four seats and 3, 0, 2 with three. View sizes come from the main frame's table pane, and
 * sounds go to the application.
 */
#include "client/app/seat_map.h"

#include <cstdint>

#include "client/app/game_app_base.h"

namespace {

// Never negative, as the seat arithmetic wants; 0 for an empty divisor. Wide,
// as a chair from the lobby or the server may be any int.
int Mod(int64_t v, int d) { return d > 0 ? static_cast<int>(((v % d) + d) % d) : 0; }

// Tables of 3 and 4 seats; any other count maps nothing.
bool ValidSeatCount(int n) { return n == 3 || n == 4; }

TablePaneLink* TablePane() {
  // The cast gives null when there is no main window or it is of another type, and the size
  // getters then return 0.
  auto* frame = dynamic_cast<MainFrameLink*>(AfxGetMainWnd());
  return frame ? frame->GetTablePane() : nullptr;
}

}  // namespace

int CSeatMap::GetOwnChair() {
  CGameAppBase* app = GetGameAppBase();
  return app ? app->GetChairNo() : 0;
}

int CSeatMap::GetNextChair(int chair) {
  return ValidSeatCount(m_nSeatCount) ? Mod(int64_t{chair} + 1, m_nSeatCount) : -1;
}
int CSeatMap::GetPrevChair(int chair) {
  // Chair 0 of 4 gives (4 + 0 - 1) mod 4 = 3.
  return ValidSeatCount(m_nSeatCount) ? Mod(int64_t{m_nSeatCount} + chair - 1, m_nSeatCount) : -1;
}
int CSeatMap::GetOppositeChair(int chair) { return Mod(int64_t{chair} + 2, 4); }
int CSeatMap::GetOppositePosition(int value) { return Mod(int64_t{value} + 2, 4); }

int CSeatMap::ChairToPosition(int chair) {
  int own = GetOwnChair();
  // Before the lobby named a chair, or for "none", there is no position.
  if (chair < 0 || own < 0 || !ValidSeatCount(m_nSeatCount)) return -1;
  if (chair == own) return 3;
  if (chair == GetNextChair(own)) return 0;
  if (chair == GetPrevChair(own)) return 2;
  // Tested last because with three seats the opposite can coincide with a neighbour: for own chair
  // 0 it is 2, already matched above as the previous chair.
  if (chair == GetOppositeChair(own)) return 1;
  return -1;
}

int CSeatMap::PositionToChair(int position) {
  int own = GetOwnChair();
  switch (position) {
    case 3:
      return own;
    case 0:
      return GetNextChair(own);
    case 1:
      return GetOppositeChair(own);
    case 2:
      return GetPrevChair(own);
    default:
      return -1;
  }
}

int CSeatMap::NextPosition(int position) {
  // With three seats the top stays empty, so the step from left goes straight to right.
  if (m_nSeatCount == 3 && position == 0) return 2;
  return Mod(int64_t{position} + 1, 4);
}

int CSeatMap::PrevPosition(int position) {
  if (m_nSeatCount == 3 && position == 2) return 0;
  // Adding 3 is one step back modulo 4: position 0 gives 3.
  return Mod(int64_t{position} + 3, 4);
}

void CSeatMap::GetNeighbourPositions(int position, int* a, int* b) {
  static constexpr int kFour[4][2] = {{1, 3}, {0, 2}, {1, 3}, {0, 2}};
  // Left and right are neighbours here, since nobody sits between them at the top.
  static constexpr int kThree[4][2] = {{2, 3}, {0, 2}, {0, 3}, {0, 2}};
  if (!ValidSeatCount(m_nSeatCount)) {
    *a = *b = -1;
    return;
  }
  // A bad position leaves *a and *b as the caller set them, unlike a bad seat count, which writes
  // -1.
  if (position < 0 || position > 3) return;
  const auto& row = m_nSeatCount == 3 ? kThree[position] : kFour[position];
  *a = row[0];
  *b = row[1];
}

void CSeatMap::GetOtherPositions(int position, int* a, int* b) {
  // For each position but the own one, the remaining two of 0, 1 and 2.
  static constexpr int kOthers[3][2] = {{2, 1}, {0, 2}, {0, 1}};
  if (position < 0 || position > 2) return;
  *a = kOthers[position][0];
  *b = kOthers[position][1];
}

int CSeatMap::GetTableWidth() {
  TablePaneLink* pane = TablePane();
  return pane ? pane->GetViewWidth() : 0;
}

int CSeatMap::GetTableHeight() {
  TablePaneLink* pane = TablePane();
  return pane ? pane->GetViewHeight() : 0;
}

void CSeatMap::PlayWaveResource(UINT id, UINT flags) {
  if (CGameAppBase* app = GetGameAppBase()) app->PlayGameSound(id, flags);
}
