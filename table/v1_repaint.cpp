// The GDI table's repaints of one area straight into the pane: the area's
// background and whatever lies on it are painted again and copied over.
#include "client/app/app_links.h"
#include "table/mahjong_table_base.h"

namespace {

bool ValidSeat(int seat) { return seat >= 0 && seat < kTableSeats; }

// Rectangles that only share an edge do not overlap, and an empty one overlaps nothing, so an area
// without extent drops out of the paint loops below.
bool Overlap(const RECT& a, const RECT& b) {
  RECT both{};
  return ::IntersectRect(&both, &a, &b) != FALSE;
}

}  // namespace

// The pane paints itself first; the area is then drawn again from a buffer
// of the pane's size, so only the area on screen changes.
void MahjongTableBase::V1RepaintWith(const RECT& r, void (*paint)(MahjongTableBase*, CDC*, void*), void* context) {
  if (!IsGdiTable() || r.right <= r.left || r.bottom <= r.top) return;
  CWnd* pane = V1Pane();
  HWND window = pane ? pane->GetSafeHwnd() : nullptr;
  if (!window) return;
  ::InvalidateRect(window, &r, FALSE);
  ::UpdateWindow(window);
  HDC screen = ::GetDC(window);
  if (!screen) return;
  // The buffer spans the whole table, so the painters keep their table coordinates and the copy
  // uses the same left and top for source and target.
  const int w = GetTableWidth(), h = GetTableHeight();
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = mem && w > 0 && h > 0 ? ::CreateCompatibleBitmap(screen, w, h) : nullptr;
  if (bitmap) {
    // The old bitmap is kept because GDI does not delete a bitmap that is still selected into a
    // DC.
    HGDIOBJ old = ::SelectObject(mem, bitmap);
    CDC dc;
    dc.Attach(mem);
    if (auto* link = dynamic_cast<TablePaneLink*>(pane)) link->DrawBackground(&dc, &r);
    // The painter runs before this method returns, so context may point at the caller's locals, as
    // the lambdas below that capture by reference need.
    paint(this, &dc, context);
    // The CDC only borrows the memory DC: without the detach its destructor would delete mem,
    // which is released by hand below.
    dc.Detach();
    ::BitBlt(screen, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, r.left, r.top, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteObject(bitmap);
  }
  if (mem) ::DeleteDC(mem);
  ::ReleaseDC(window, screen);
}

// The seats beside this one that reach into its area go under it; the local
// hand stays on top of any seat it overlaps.
void MahjongTableBase::LayoutSeat(int seat) {
  if (!IsGdiTable() || !ValidSeat(seat)) return;
  RECT area{};
  GetSeatAreaRect(seat, &area);
  // A side left at -1 fails ValidSeat in the loop and is skipped.
  int sides[2] = {-1, -1};
  GetSideSeats(seat, &sides[0], &sides[1]);
  V1Repaint(area, [&](CDC* dc) {
    bool localBelow = false;
    for (int s : sides) {
      if (!ValidSeat(s)) continue;
      RECT other{};
      GetSeatAreaRect(s, &other);
      if (!Overlap(area, other)) continue;
      V1PaintSeatTiles(dc, s);
      // Seat 3 painted here can be covered by this seat's own tiles, so the flag has it painted
      // once more at the end.
      localBelow = localBelow || s == 3;
    }
    V1PaintSeatTiles(dc, seat);
    // Seat 1's area can reach into the discard pool of seat 2; that pool is painted after the
    // seat's tiles and so lies over them.
    if (seat == 1) {
      RECT pool{};
      GetDiscardAreaRect(2, &pool);
      if (Overlap(area, pool)) V1PaintDiscards(dc, 2);
    }
    if (seat != 3 && localBelow) V1PaintSeatTiles(dc, 3);
  });
}

void MahjongTableBase::DrawShownTile(int seat) {
  if (!IsGdiTable() || !ValidSeat(seat)) return;
  RECT r{};
  GetShownTileRect(seat, &r);
  V1Repaint(r, [&](CDC* dc) {
    // Every pool and flower row the rectangle touches is restored first, since the background has
    // wiped them there; the shown tile comes last, on top.
    for (int v = 0; v < kTableSeats; ++v) {
      RECT pool{}, flowers{};
      GetDiscardAreaRect(v, &pool);
      if (Overlap(r, pool)) V1PaintDiscards(dc, v);
      GetFlowerAreaRect(v, &flowers);
      if (Overlap(r, flowers)) V1PaintFlowers(dc, v);
    }
    PaintShownTile(dc, seat);
  });
}

void MahjongTableBase::DrawDiscards(int seat) {
  if (!IsGdiTable() || !ValidSeat(seat)) return;
  RECT r{};
  GetDiscardAreaRect(seat, &r);
  V1Repaint(r, [&](CDC* dc) {
    for (int v = 0; v < kTableSeats; ++v) {
      RECT pool{}, flowers{};
      GetDiscardAreaRect(v, &pool);
      // The seat's own pool is left out here and painted after the loop, so it covers neighbouring
      // pools and flowers.
      if (v != seat && Overlap(r, pool)) V1PaintDiscards(dc, v);
      GetFlowerAreaRect(v, &flowers);
      if (Overlap(r, flowers)) V1PaintFlowers(dc, v);
    }
    V1PaintDiscards(dc, seat);
  });
}

void MahjongTableBase::DrawFlowers(int seat) {
  if (!IsGdiTable() || !ValidSeat(seat)) return;
  RECT r{};
  GetFlowerAreaRect(seat, &r);
  V1Repaint(r, [&](CDC* dc) {
    for (int v = 0; v < kTableSeats; ++v) {
      RECT pool{};
      GetDiscardAreaRect(v, &pool);
      if (Overlap(r, pool)) V1PaintDiscards(dc, v);
    }
    V1PaintFlowers(dc, seat);
  });
}

void MahjongTableBase::DrawWall() {
  if (!IsGdiTable()) return;
  RECT all{};
  for (int s = 0; s < 4; ++s) {
    RECT side{};
    GetWallSideRect(s, &side);
    if (side.right <= side.left || side.bottom <= side.top) continue;
    // The first side with an extent is copied and later ones widen it: {0,0,22,100} and
    // {50,0,200,26} give {0,0,200,100}.
    if (all.right <= all.left) all = side;
    else ::UnionRect(&all, &all, &side);
  }
  V1Repaint(all, [this](CDC* dc) { PaintWall(dc); });
}

void MahjongTableBase::DrawInfoPanel() {
  if (!IsGdiTable()) return;
  RECT r{};
  GetInfoPanelRect(&r);
  V1Repaint(r, [this](CDC* dc) { PaintInfoPanel(dc); });
}

void MahjongTableBase::DrawTurnClock() {
  if (!IsGdiTable()) return;
  RECT box{};
  GetClockRect(&box);
  // Only the corner of the clock's rectangle is used; the repainted box is a square of
  // GetClockSize.
  box.right = box.left + GetClockSize();
  box.bottom = box.top + GetClockSize();
  V1Repaint(box, [this](CDC* dc) { PaintTurnClock(dc); });
}
