// Server chairs to screen positions and the walks in turn order. The local
// player always sits at position 3; the turn passes counterclockwise.
#include "client/app/game_app.h"
#include "client/frame/game_frame.h"
#include "table/mahjong_table_base.h"

int MahjongTableBase::LocalChair() {
  CGameAppBase* app = GetGameAppBase();
  return app ? app->GetChairNo() : 0;
}

// The table's seat map does the arithmetic, so the table and the name plates
// never disagree about where a chair sits. The turn passes towards lower
// positions, the map's steps towards higher ones.
int MahjongTableBase::GetNextChair(int chair) { return m_seats.GetNextChair(chair); }
int MahjongTableBase::GetPrevChair(int chair) { return m_seats.GetPrevChair(chair); }
int MahjongTableBase::GetOppositeChair(int chair) { return m_seats.GetOppositeChair(chair); }
int MahjongTableBase::GetOppositeSeat(int position) { return m_seats.GetOppositePosition(position); }
int MahjongTableBase::ChairToSeat(int chair) { return m_seats.ChairToPosition(chair); }
int MahjongTableBase::SeatToChair(int position) { return m_seats.PositionToChair(position); }
int MahjongTableBase::GetNextTurnSeat(int position) { return m_seats.PrevPosition(position); }
int MahjongTableBase::GetPrevTurnSeat(int position) { return m_seats.NextPosition(position); }

void MahjongTableBase::GetSideSeats(int position, int* first, int* second) {
  m_seats.GetNeighbourPositions(position, first, second);
}

void MahjongTableBase::GetOtherSeats(int position, int* first, int* second) {
  m_seats.GetOtherPositions(position, first, second);
}

int MahjongTableBase::GetTableWidth() { return m_seats.GetTableWidth(); }
int MahjongTableBase::GetTableHeight() { return m_seats.GetTableHeight(); }

void MahjongTableBase::PlayWaveResource(UINT id, UINT flags) { m_seats.PlayWaveResource(id, flags); }

// The table runs inside this pane, so its callers take the answer as it is.
CWnd* GetTableView() {
  CWinThread* thread = AfxGetThread();
  CWnd* main = thread ? thread->GetMainWnd() : nullptr;
  auto* frame = dynamic_cast<CGameFrameWnd*>(main);
  return frame ? frame->GetTableView() : nullptr;
}
