// The GDI table's painting: fonts, the skin's named bitmaps and the whole-table
// paint the version-1 pane asks for.
#include <cstdio>
#include <cstring>

#include "client/app/client_utils.h"
#include "client/app/game_app_base.h"
#include "client/seats/game_info.h"
#include "platform/skin/skin.h"
#include "table/mahjong_table_base.h"

namespace {

// Painting draws on two prepared sets: fonts made by InitPaintObjects and bitmap handles that
// LoadTableBitmaps takes from the skin by name. PaintTable then goes from back to front: info
// panel, wall, each seat in turn, clock. The pieces painted here go through V1Blit, which copies
// one cell out of a bitmap strip and draws nothing if the bitmap is missing. Positions come from
// the tile and clock records, so those must be laid out before a paint.
constexpr int kLargeW = 42, kLargeH = 60;
constexpr int kRaise = 10;

// The order here is the slot order in m_v1Bitmaps, so a name cannot be moved without moving its
// index too.
const char* const kBitmapNames[] = {
    "CLOCK",     "CLOCK_HAND", "CLOCK_DIGIT", "MJ_SMALLBACK0", "MJ_SMALLBACK1", "MJ_BACK0",   "MJ_BACK1",
    "MJ_LARGE1", "MJ_LARGE2",  "MJ_MIDDLE0",  "MJ_MIDDLE1",    "MJ_MIDDLE2",    "MJ_MIDDLE3", "MJ_SIDE0",
    "MJ_SIDE1",  "MJ_SIDE2",   "MJ_SMALL0",   "MJ_SMALL1",     "MJ_JOKER",      "MJ_HU"};
// 20 names plus 12 dice must fill the slots exactly; adding a name without raising kV1Bitmaps
// fails the build.
static_assert(sizeof(kBitmapNames) / sizeof(kBitmapNames[0]) + 12 == MahjongTableBase::kV1Bitmaps);

}  // namespace

void MahjongTableBase::InitPaintObjects() {
  LOGFONT lf{};
  ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  // A negative height asks for 16 units of character height, without the internal leading.
  lf.lfHeight = -16;
  lf.lfWeight = 400;
  // Escapement of each font in member order; the downward one clips by its angle.
  const LONG escapement[kV1Fonts] = {2700, 0, 900, 0};
  for (int i = 0; i < kV1Fonts; ++i) {
    LOGFONT f = lf;
    // Escapement is in tenths of a degree, so 2700 turns the text by 270 degrees.
    f.lfEscapement = escapement[i];
    if (i == 0) f.lfClipPrecision = CLIP_LH_ANGLES;
    // Frees the font of an earlier call, so this can run more than once without leaking.
    m_v1Fonts[i].DeleteObject();
    m_v1Fonts[i].CreateFontIndirect(&f);
  }
}

// The skin owns the bitmaps; a name the skin lacks leaves its slot null.
void MahjongTableBase::LoadTableBitmaps() {
  int slot = 0;
  for (const char* name : kBitmapNames) m_v1Bitmaps[slot++] = qxSkinGetBitmapRes(name);
  // The slot counter runs on from the names, so DICE1 goes to slot 20 and DICE12 to slot 31.
  for (int d = 1; d <= 12; ++d) {
    char name[16];
    std::snprintf(name, sizeof(name), "DICE%d", d);
    m_v1Bitmaps[slot++] = qxSkinGetBitmapRes(name);
  }
}

void MahjongTableBase::LoadTableResources() {
  if (!IsGdiTable()) return;
  LoadTableBitmaps();
  OnLoadResources();
}

// The slots hold handles owned by the skin, so they are fetched anew when the skin changes.
void MahjongTableBase::OnSkinChanged() {
  if (!IsGdiTable()) return;
  LoadTableResources();
  OnLoadResources();
}

void MahjongTableBase::V1Blit(CDC* dc, int bitmap, int x, int y, int w, int h, int sx, int sy, COLORREF key) {
  HBITMAP source = V1BitmapHandle(bitmap);
  if (!dc || !dc->m_hDC || !source) return;
  HDC mem = ::CreateCompatibleDC(dc->m_hDC);
  if (!mem) return;
  // The old bitmap must be selected back before the memory DC is deleted, or the skin's bitmap
  // would still be in use by it.
  HGDIOBJ old = ::SelectObject(mem, source);
  BltTransparent(dc->m_hDC, x, y, w, h, mem, sx, sy, key);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

void MahjongTableBase::PaintTable(CDC* dc) {
  if (!IsGdiTable()) return;
  PaintInfoPanel(dc);
  PaintWall(dc);
  for (int view = 0; view < kTableSeats; ++view) {
    // With three seats, view 1 has no player and is left out.
    if (view == 1 && GetSeatCount() == 3) continue;
    V1PaintSeat(dc, view);
  }
  PaintTurnClock(dc);
}

void MahjongTableBase::V1PaintSeat(CDC* dc, int view) {
  switch (view) {
    case 0: PaintSeatTiles0(dc); PaintDiscards0(dc); PaintShownTile(dc, 0); PaintFlowers0(dc); break;
    case 1: PaintSeatTiles1(dc); PaintDiscards1(dc); PaintShownTile(dc, 1); PaintFlowers1(dc); break;
    case 2: PaintSeatTiles2(dc); PaintDiscards2(dc); PaintShownTile(dc, 2); PaintFlowers2(dc); break;
    default: PaintSeatTiles3(dc); PaintDiscards3(dc); PaintShownTile(dc, 3); PaintFlowers3(dc); break;
  }
}

// The record's nX and nY are offsets from the seat's shown-tile rectangle. A win mark replaces the
// face, so nFace does not matter then. Otherwise the face is cut from the strip by frame: frame 5
// starts at source x 210.
void MahjongTableBase::PaintShownTile(CDC* dc, int seat) {
  if (!IsGdiTable()) return;
  if (seat < 0 || seat >= kTableSeats) return;
  const TileRecord& place = m_places.shown[seat];
  if (!place.bUsed) return;
  RECT r{};
  GetShownTileRect(seat, &r);
  const int x = r.left + place.nX, y = r.top + place.nY;
  if (place.bWinMark) V1Blit(dc, V1_HU, x, y, kLargeW, kLargeH, 0, 0);
  else V1Blit(dc, V1_LARGE1, x, y, kLargeW, kLargeH, kLargeW * GetTileFrame(place.nFace), 0);
}

// The local hand: standing tiles as large faces, laid ones as the other
// seats' are, the dragged tile last.
void MahjongTableBase::PaintSeatTiles3(CDC* dc) {
  if (!IsGdiTable()) return;
  RECT area{};
  GetSeatAreaRect(3, &area);
  const TileRecord* hand = m_places.hands[3];
  int dragged = -1;
  // Runs from the highest index down, so where tiles overlap the lower index lies on top.
  for (int i = V1HandRecordLimit() - 1; i >= 0; --i) {
    const TileRecord& r = hand[i];
    if (r.bUsed != 1) continue;
    if (!r.bStand) {
      V1PaintLaid(dc, 3, area, r);
      continue;
    }
    // Held back until the loop is done, so that the dragged tile covers its neighbours.
    if (r.bDragged && r.bRaised) {
      dragged = i;
      continue;
    }
    V1PaintStanding(dc, area, r);
  }
  if (dragged >= 0) V1PaintStanding(dc, area, hand[dragged]);
}

void MahjongTableBase::V1PaintStanding(CDC* dc, const RECT& area, const TileRecord& r) {
  // nY is the top of a raised tile and a lowered one is drawn 10 pixels further down. The hit box
  // of 70 pixels starting at nY covers both positions.
  const int x = area.left + r.nX, y = area.top + r.nY + (r.bRaised ? 0 : kRaise);
  // The new mark wins over dimming and hides the face behind the joker picture.
  if (r.bNewTile) return V1Blit(dc, V1_JOKER, x, y, kLargeW, kLargeH, 0, 0);
  V1Blit(dc, r.bDimmed ? V1_LARGE2 : V1_LARGE1, x, y, kLargeW, kLargeH, kLargeW * GetTileFrame(r.nFace), 0);
}

// While a hand runs: the banker, then the stake in the game's unit.
void MahjongTableBase::PaintInfoPanel(CDC* dc) {
  if (!IsGdiTable()) return;
  CMJAppGameInfo* info = GetGameInfo();
  if (!dc || !dc->m_hDC || !m_bHandRunning || !info) return;
  RECT r{};
  GetInfoPanelRect(&r);
  // The text starts a third of the way down: a panel from 30 to 120 puts the first line at 60 and
  // the second at 80.
  const int y = r.top + (r.bottom - r.top) / 3;
  CGameAppBase* app = GetGameAppBase();
  CString banker = app ? app->GetPlayerName(info->GetBanker()) : CString();
  CString first, second;
  first.Format("庄:%s", (LPCSTR)banker);
  const CString unit = info->GetFanUnit();
  // GetWord21 chooses both the amount and its unit: GetWord9 in 两 when it is set, GetWord10 in 分
  // when it is not.
  if (info->GetWord21()) second.Format("%s:%d 两", (LPCSTR)unit, info->GetWord9());
  else second.Format("%s:%d 分", (LPCSTR)unit, info->GetWord10());
  const COLORREF oldColour = ::SetTextColor(dc->m_hDC, RGB(255, 255, 0));
  const int oldMode = ::SetBkMode(dc->m_hDC, TRANSPARENT);
  // Font 3 has escapement 0, so the lines run level. Font, background mode and colour are put back
  // below, because the later painters share this DC.
  HGDIOBJ oldFont = ::SelectObject(dc->m_hDC, m_v1Fonts[3].m_hObject);
  ::TextOutA(dc->m_hDC, r.left, y, first, first.GetLength());
  ::TextOutA(dc->m_hDC, r.left, y + 20, second, second.GetLength());
  ::SelectObject(dc->m_hDC, oldFont);
  ::SetBkMode(dc->m_hDC, oldMode);
  ::SetTextColor(dc->m_hDC, oldColour);
}

// The clock's dial, its hand's cell and, when shown, two digits of the
// seconds (none below 0); the clock's record decides what is passed.
void MahjongTableBase::V1PaintClockFace(CDC* dc, const RECT& box, const V1ClockFace& face) {
  constexpr COLORREF kClockKey = 0x00FF00;
  V1Blit(dc, V1_CLOCK, box.left, box.top, 65, 65, 0, 0, kClockKey);
  // The strip holds one cell of 56 pixels for each direction, so direction 6 is cut from source x
  // 336.
  V1Blit(dc, V1_CLOCK_HAND, box.left + face.handX, box.top + face.handY, 56, 56, face.pointTo * 56, 0, kClockKey);
  if (!face.digitsShown) return;
  char digits[16];
  // Padding to two digits gives the loop below both characters it reads: 5 becomes "05", cut from
  // source x 0 and 40 and drawn 9 pixels apart.
  std::snprintf(digits, sizeof digits, "%02d", face.seconds < 0 ? 0 : face.seconds);
  for (int i = 0; i < 2; ++i)
    V1Blit(dc, V1_CLOCK_DIGIT, box.left + face.digitsX + 9 * i, box.top + face.digitsY, 8, 17, (digits[i] - '0') * 8, 0,
           kClockKey);
}

void MahjongTableBase::PaintTurnClock(CDC* dc) {
  if (!IsGdiTable() || !m_clock.bEnabled) return;
  RECT box{};
  GetClockRect(&box);
  // The clock's record is copied into a plain face, so V1PaintClockFace depends only on its
  // arguments and not on m_clock.
  V1ClockFace face;
  face.pointTo = m_clock.nPointTo;
  face.seconds = m_clock.nSecondsLeft;
  face.digitsShown = m_clock.bDigitsShown;
  face.handX = m_clock.nHandX;
  face.handY = m_clock.nHandY;
  face.digitsX = m_clock.nDigitsX;
  face.digitsY = m_clock.nDigitsY;
  V1PaintClockFace(dc, box, face);
}
