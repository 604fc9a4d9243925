// The GDI table's mouse: the pane hands its messages here, and the local hand
// is hit-tested and reordered by its records.
#include <algorithm>

#include "client/app/game_app.h"
#include "client/seats/game_info.h"
#include "rules/logic_utils.h"
#include "table/mahjong_table_base.h"

namespace {

// Hovering lifts one tile of the local hand, a right-button drag moves the lifted tile to another
// place, and a left click discards it or picks tiles for a chow or kong. A drag lives in
// m_dragState: the right press saves the source record and its face, moves shift the record's nX,
// and a release or a pointer leaving the hand area ends in DropHandTile, which reorders the
// records. A press grabs nothing unless the tile is already raised. Record 0 is treated as the
// right end of the hand, the last standing record as the left end.
constexpr int kCellW = 42;
constexpr int kHitH = 70;  // the tile's 60 plus the 10 it rises when lifted
constexpr UINT kHoverSound = 29100;
constexpr int kOpNone = 0, kOpKong = 2, kOpChi = 3;

bool LooksOn() {
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsLookOn();
}

}  // namespace

int MahjongTableBase::HitTestLocalHand(int x, int y) {
  if (!IsGdiTable()) return -1;
  RECT area{};
  GetSeatAreaRect(3, &area);
  if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) return -1;
  return HitTestLocalRecord(x - area.left, y - area.top);
}

// Coordinates are relative to the seat area. Laid and dimmed tiles cannot be hit, and where hit
// boxes overlap the lowest index wins.
int MahjongTableBase::HitTestLocalRecord(int x, int y) {
  if (!IsGdiTable()) return -1;
  const TileRecord* hand = m_places.hands[3];
  for (int i = 0; i < V1HandRecordLimit(); ++i) {
    const TileRecord& r = hand[i];
    if (!r.bUsed || !r.bStand || r.bDimmed == 1) continue;
    if (x >= r.nX && x < r.nX + kCellW && y >= r.nY && y < r.nY + kHitH) return i;
  }
  return -1;
}

// Clamped so that loops over the hand size stay inside the kHandPlaces records.
int MahjongTableBase::V1HandSizeLimit() { return std::clamp(GetHandSize(), 0, kHandPlaces); }

int MahjongTableBase::GetSelectedIndex(int seat) {
  if (!IsGdiTable()) return -1;
  if (seat < 0 || seat >= kTableSeats) return -1;
  for (int i = 0; i < V1HandSizeLimit(); ++i)
    if (m_places.hands[seat][i].bRaised && m_places.hands[seat][i].bUsed) return i;
  return -1;
}

// An index of -1 just lowers the tiles. Only flags change here, so the caller has to lay out the
// seat afterwards.
void MahjongTableBase::SelectOnly(int seat, int index) {
  if (!IsGdiTable()) return;
  if (seat < 0 || seat >= kTableSeats) return;
  for (int i = 0; i < V1HandSizeLimit(); ++i) m_places.hands[seat][i].bRaised = 0;
  if (index >= 0 && index < kHandPlaces) m_places.hands[seat][index].bRaised = 1;
}

// Both tables' drag ends: the columns of the large faces, a release and the
// clock's end at the cursor.
int MahjongTableBase::HitTestLocalColumn(int x, int y) {
  RECT area{};
  GetSeatAreaRect(3, &area);
  const int width = GetLargeTileSize().cx;
  // Only y is checked against the area, as the columns themselves bound x. Dimmed tiles count
  // here, unlike in HitTestLocalRecord, so they can serve as drop places.
  if (y < 0 || y >= area.bottom - area.top) return -1;
  for (int i = 0; i < V1HandRecordLimit(); ++i) {
    const TileRecord& r = m_places.hands[3][i];
    if (r.bUsed && r.bStand && x >= r.nX && x < r.nX + width) return i;
  }
  return -1;
}

// The point's column is taken one pixel left of the dragged tile's own left
// edge, so the tile never finds itself.
int MahjongTableBase::OnTableRButtonUp(UINT /*keys*/, int x, int y) {
  // Set only by a move with the button held, so a right click without movement drops nothing.
  if (m_dragState[kDragging]) {
    RECT area{};
    GetSeatAreaRect(3, &area);
    // With area.left 20, a grab offset of 6 and the pointer at 152, the dragged tile's left edge
    // is at 126 and column 125 is tested.
    DropHandTile(HitTestLocalColumn(x - m_dragState[kGrabOffset] - area.left - 1, y - area.top));
    m_dragState[kDragging] = 0;
    m_dragState[kDropDone] = 1;
  }
  ::ReleaseCapture();
  return 0;
}

void MahjongTableBase::EndDragAtCursor() {
  if (!m_dragState[kDragging]) return;
  POINT p{};
  ::GetCursorPos(&p);
  if (CWnd* view = GetTableView()) ::ScreenToClient(view->GetSafeHwnd(), &p);
  // The cursor position starts in screen coordinates and must become pane and then table
  // coordinates before the release handler can use it.
  p = PanePointToTable(p);
  OnTableRButtonUp(0, p.x, p.y);
}

// DropHandTile ends here even when nothing moved. Clearing the source keeps later moves with the
// button still down from dragging again before the next right press.
void MahjongTableBase::V1EndDrop() {
  LayoutSeat(3);
  PlayWaveResource(kHoverSound, 0x11);
  m_dragState[kDragging] = 0;
  m_dragState[kDragSource] = -1;
}

void MahjongTableBase::DropHandTile(int target) {
  if (!IsGdiTable()) return;
  TileRecord* hand = m_places.hands[3];
  const int limit = V1HandRecordLimit();
  const int source = m_dragState[kDragSource];
  const bool sourceValid = source >= 0 && source < limit;
  // No column was hit. If the dragged tile's left edge lies left of the last standing tile, at
  // most 42 pixels outside the area, the tile goes to the left end. This needs the dragged nX, so
  // it must run before nX is restored below.
  if (target == -1 && sourceValid) {
    const int last = GetLastStandingIndex(3);
    if (last >= 0 && last < limit) {
      const int x = hand[source].nX;
      if (x >= -kCellW && x < hand[last].nX) target = last + 1;
    }
  }
  // Place 0 is open only while a drawn tile stands there; otherwise the rightmost target is record
  // 1.
  if (target == 0 && !(hand[0].bStand && HasDrawnTile(3))) target = 1;
  if (sourceValid) {
    hand[source].nX = m_dragState[kDragX];
    hand[source].bDragged = 0;
    hand[source].bRaised = 0;
  }
  // A drop from no record or onto a place beyond the hand moves nothing.
  if (!sourceValid || target == source || target < 0 || target > limit) return V1EndDrop();
  int landing = target;
  // Source 5 and target 2: records 4, 3 and 2 move to 5, 4 and 3, and the tile lands in 2.
  // Counting down reads each record before it is overwritten.
  if (source > target) {
    for (int i = source; i > target; --i) V1CopyTileMarks(hand[i], hand[i - 1]);
  } else {
    // Source 2 and target 6: records 3, 4 and 5 move to 2, 3 and 4, and the tile lands in 5 beside
    // the untouched record 6. A target equal to limit therefore still lands inside the hand, at
    // limit - 1.
    for (int i = source; i < target - 1; ++i) V1CopyTileMarks(hand[i], hand[i + 1]);
    landing = target - 1;
  }
  // The shift may have overwritten the source record, so the face and new mark come from the copy
  // saved at the right press.
  hand[landing].nFace = m_dragState[kDragFace];
  hand[landing].bNewTile = m_dragState[kDragNewMark];
  hand[landing].bDimmed = 0;
  V1EndDrop();
}

// Position, use and standing flags stay with the place; only the tile's face and marks travel, so
// a reorder keeps the row's shape.
void MahjongTableBase::V1CopyTileMarks(TileRecord& to, const TileRecord& from) {
  to.nFace = from.nFace;
  to.bDimmed = from.bDimmed;
  to.bNewTile = from.bNewTile;
}

// Does nothing when no tile is lifted, so repeated moves outside the hand do not repeat the sound.
void MahjongTableBase::V1LowerLifted() {
  const int lifted = GetSelectedIndex(3);
  if (lifted < 0) return;
  m_places.hands[3][lifted].bRaised = 0;
  LayoutSeat(3);
  PlayWaveResource(kHoverSound, 0x11);
}

// The drop column for a pointer outside the hand with the right button held.
void MahjongTableBase::V1DropOutside(int x, const RECT& area) {
  // The first drop clears the source, so further moves outside stop here.
  if (m_dragState[kDragSource] < 0) return;
  const int last = GetLastStandingIndex(3);
  if (last < 0 || last >= V1HandRecordLimit()) return;
  const TileRecord* hand = m_places.hands[3];
  // Left of the last standing tile means the left end, and right of the area means the right end.
  // Otherwise the pointer is above or below the hand and the dragged tile's column decides.
  if (x <= area.left + hand[last].nX) return DropHandTile(last + 1);
  if (x >= area.right) return DropHandTile(0);
  const int column = x - m_dragState[kGrabOffset] - area.left - 1;
  for (int i = 0; i < V1HandRecordLimit(); ++i)
    if (hand[i].bUsed && hand[i].bStand && column >= hand[i].nX && column <= hand[i].nX + kCellW)
      return DropHandTile(i);
  DropHandTile(-1);
}

void MahjongTableBase::OnTableMouseMove(UINT keys, int x, int y) {
  V1MouseMove(keys, x, y);
}

// Returns 1 when the pointer is over a hand tile without the right button, else 0.
int MahjongTableBase::V1MouseMove(UINT keys, int x, int y) {
  if (!IsGdiTable()) return 0;
  if (LooksOn() || GetPendingOperation() != kOpNone) return 0;
  // Set again only by a completed drag step below, so a move outside the hand or without the
  // button cancels the drag.
  m_dragState[kDragging] = 0;
  RECT area{};
  GetSeatAreaRect(3, &area);
  const bool inside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
  const bool rightHeld = (keys & MK_RBUTTON) != 0;
  if (!inside && !rightHeld) {
    V1LowerLifted();
    return 0;
  }
  if (!inside) {
    V1DropOutside(x, area);
    return 0;
  }
  if (!rightHeld) {
    const int i = HitTestLocalHand(x, y);
    if (i < 0) {
      V1LowerLifted();
      return 0;
    }
    if (m_places.hands[3][i].bRaised) return 1;
    // Swallows one hover after a release, so the tile then under the pointer is not lifted at
    // once.
    if (m_dragState[kDropDone]) {
      m_dragState[kDropDone] = 0;
      return 1;
    }
    SelectOnly(3, i);
    LayoutSeat(3);
    PlayWaveResource(kHoverSound, 0x11);
    return 1;
  }
  const int source = m_dragState[kDragSource];
  if (source < 0 || source >= V1HandRecordLimit()) return 0;
  // Subtracting the grab offset keeps the grabbed point of the tile under the pointer.
  m_places.hands[3][source].nX = x - m_dragState[kGrabOffset] - area.left;
  m_places.hands[3][source].bDragged = 1;
  LayoutSeat(3);
  m_dragState[kDragging] = 1;
  if (CWnd* pane = GetTableView()) pane->SetCapture();
  return 0;
}

// A grabbed tile keeps the mouse for the pane until the button comes up.
void MahjongTableBase::OnTableRButtonDown(UINT /*keys*/, int x, int y) {
  if (V1RButtonDown(x, y) != 2) return;
  if (CWnd* pane = GetTableView()) pane->SetCapture();
}

int MahjongTableBase::V1RButtonDown(int x, int y) {
  if (!IsGdiTable()) return 0;
  if (LooksOn() || GetPendingOperation() != kOpNone) return 0;
  // Cleared before the hit test, so a press that misses cannot leave an older source for the move
  // handler.
  m_dragState[kDragSource] = -1;
  const int i = HitTestLocalHand(x, y);
  if (i < 0 || m_places.hands[3][i].bRaised != 1) return 0;
  RECT area{};
  GetSeatAreaRect(3, &area);
  const TileRecord& r = m_places.hands[3][i];
  m_dragState[kDragFace] = r.nFace;
  m_dragState[kDragNewMark] = r.bNewTile;
  m_dragState[kDragSource] = i;
  // Saved before dragging changes nX; DropHandTile puts it back.
  m_dragState[kDragX] = r.nX;
  m_dragState[kDragY] = r.nY;
  m_dragState[kGrabOffset] = x - area.left - r.nX;
  return 2;
}

int MahjongTableBase::V1CountRaised() {
  int n = 0;
  for (int i = 0; i < V1HandSizeLimit(); ++i) n += m_places.hands[3][i].bRaised != 0;
  return n;
}

void MahjongTableBase::OnTableLButtonDown(UINT /*keys*/, int x, int y) {
  if (!IsGdiTable()) return;
  CMJAppGameInfo* info = GetGameInfo();
  // Tested before the onlooker check, so onlookers can zoom the indicator too. Timer 3 ends the
  // zoom in OnTimer after one second.
  if (info && info->HasIndicatorTile()) {
    RECT r{};
    GetIndicatorTileRect(&r);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
      if (CWnd* pane = GetTableView()) pane->SetTimer(3, 1000, nullptr);
      ShowIndicatorZoom(1);
      return;
    }
  }
  if (LooksOn()) return;
  if (m_dragState[kDragging]) return EndDragAtCursor();
  const int i = HitTestLocalHand(x, y);
  if (i < 0 || QX_GetPointTo() != 6) return;
  TileRecord& r = m_places.hands[3][i];
  switch (GetPendingOperation()) {
    // A chow takes two hand tiles, so the second raised one completes the choice. Clicking a
    // raised tile again takes it back.
    case kOpChi:
      r.bRaised = !r.bRaised;
      LayoutSeat(3);
      if (V1CountRaised() == 2) V1ChiChosen();
      return;
    case kOpKong:
      r.bRaised = !r.bRaised;
      LayoutSeat(3);
      if (V1CountRaised() == 1) V1KongChosen(i);
      return;
    case kOpNone:
      // Without an open choice a click acts only on the lifted tile, and only while a drawn tile
      // is held; a flower is replaced instead of discarded.
      if (!HasDrawnTile(3) || !r.bRaised) return;
      if (IsFlower(r.nFace)) DoReplaceFlower(i);
      else DoDiscard(i);
      return;
    default:
      return;
  }
}

void MahjongTableBase::V1KongChosen(int index) {
  const int face = m_places.hands[3][index].nFace;
  int copies[3] = {-1, -1, -1};
  GetOtherCopies(face, copies);
  // The meld of another copy tells the kongs apart: 0 gives a concealed kong, a peng an added one.
  // Any other meld, or no copy in the hand, does nothing.
  const int j = FindHandTile(3, copies[0]);
  if (j < 0 || j >= kHandPlaces) return;
  const int meld = m_places.hands[3][j].nMeld;
  if (meld == 0) DoConcealedKong(face);
  else if (meld == TileMeld::MELD_PENG) DoAddedKong(face);
}

// A contested chow waits out the claim time counted from when the choice
// began; any other chow is made at once.
void MahjongTableBase::V1ChiChosen() {
  CMJAppGameInfo* info = GetGameInfo();
  const ClaimOption& chi = m_claimOptions[CLAIM_REC_CHI];
  const long long timeout = info ? info->GetClaimTimeout() : 0;
  // With a timeout of 10, nChowTime 2 and the clock at 8, used is 4 and the clock is set to the
  // remaining 6. Used 10 leaves 0 and expires the clock at once; used 12 is past the timeout and
  // makes the chow directly. The sums use long long so they cannot overflow an int.
  const long long used = timeout + chi.nChowTime - static_cast<long long>(GetClockSeconds());
  if (!chi.nContested || used > timeout) {
    DoChi();
    return;
  }
  const long long left = timeout - used;
  if (left > 0) {
    SetClockSeconds(ClampToInt(left));
    return;
  }
  SetClockSeconds(0);
  OnClockExpired();
}
