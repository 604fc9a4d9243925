// Where the seats' areas, the centre panel and the flower rows lie on the
// world, and the scene parts placed around them: the information panel, the
// wind marks and the seat labels with their marks.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/app/game_app.h"
#include "client/seats/game_info.h"
#include "client/seats/table_players.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/render/text_renderer.h"
#include "table/mahjong_table_game.h"

namespace {

constexpr COLORREF kClear = 0xFF00FF;
constexpr int kLabelWidth = 200, kLabelHeight = 50;
constexpr int kMarkSide = 30;
constexpr int kWindW = 59, kWindH = 61;

bool ValidSeat(int seat) { return seat >= 0 && seat < kTableSeats; }
// Never negative, unlike %.
int Mod4(int v) { return ((v % 4) + 4) % 4; }

}  // namespace

// The long side of an area, along the row of tiles; for seats 0 and 2 it becomes the rectangle's
// height. A hand of 13 gives (13 + 2) x 26 + 10 = 400, while seat 3 counts its hand in large
// tiles. A bad seat gives 0.
int MahjongTableGame::GetSeatAreaWidth(int seat) {
  if (seat >= 0 && seat <= 2) return (GetHandSize() + 2) * 26 + 10;
  if (seat == 3) return GetHandSize() * m_metrics.largeW + 12;
  return 0;
}

int MahjongTableGame::GetSeatAreaHeight(int seat) {
  if (seat >= 0 && seat <= 2) return 26 + 23;
  if (seat == 3) return m_metrics.largeH + 10;
  return 0;
}

void MahjongTableGame::GetSeatAreaRect(int seat, RECT* out) {
  if (!out || !ValidSeat(seat)) return;
  const int wd = GetWorldWidth(), ht = GetWorldHeight();
  const int aw = GetSeatAreaWidth(seat), ah = GetSeatAreaHeight(seat);
  CGameAppBase* app = GetGameAppBase();
  const bool small = app && app->IsSmallScreen();
  const int m = small ? 10 : GetSystemBarHeight() + 4;
  const int g = small ? 16 : 10;
  RECT r{};
  if (seat == 0 || seat == 2) {
    if (seat == 0) {
      r.left = m;
      r.right = m + ah;
    } else {
      r.right = wd - m;
      r.left = r.right - ah;
    }
    // The side areas are centred, then raised by g and the centre panel's lift: 10 + 30 = 40
    // pixels on a large screen, 16 + 10 = 26 on a small one. The top and bottom areas hang from
    // their edges and take no lift.
    r.top = ht / 2 - aw / 2 - g - GetCentreLift();
    r.bottom = r.top + aw;
  } else {
    r.left = wd / 2 - aw / 2;
    r.right = r.left + aw;
    if (seat == 1) {
      r.top = m;
      r.bottom = m + ah;
    } else {
      r.bottom = ht - m;
      r.top = r.bottom - ah;
    }
  }
  *out = r;
}

void MahjongTableGame::GetCentrePanelRect(RECT* out) {
  if (!out) return;
  out->left = GetWorldWidth() / 2 - GetCentrePanelWidth() / 2;
  out->top = GetWorldHeight() / 2 - GetCentrePanelHeight() / 2 - GetCentreLift();
  out->right = out->left + GetCentrePanelWidth();
  out->bottom = out->top + GetCentrePanelHeight();
}

// ---- both tables: what follows from the areas and the centre panel ----

bool MahjongTableBase::SmallScreen() {
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsSmallScreen();
}

int MahjongTableBase::GetCentreLift() { return SmallScreen() ? 10 : 30; }

void MahjongTableBase::GetDiceRect(RECT* out) {
  if (!out) return;
  RECT c{};
  GetCentrePanelRect(&c);
  *out = RECT{c.left, c.top + 11, c.left + 212, c.top + 11 + 99};
}

// Takes what the clock leaves of the centre panel, with the gap on the clock's left repeated on
// its right: a centre panel from 100 and a clock from 120 to 180 give a left edge of 180 + 20 =
// 200.
void MahjongTableBase::GetInfoPanelRect(RECT* out) {
  if (!out) return;
  RECT c{}, k{};
  GetCentrePanelRect(&c);
  GetClockRect(&k);
  *out = RECT{k.right + (k.left - c.left), c.top, c.right, c.bottom};
}

int MahjongTableBase::GetMeldRowY(int seat) {
  if (seat == 1) return 11;
  if (seat == 3) return (GetSeatAreaHeight(3) - 11 - 25) / 2;
  return 0;
}

int MahjongTableBase::GetMeldColumnX(int seat) { return seat == 2 ? GetSeatAreaHeight(2) - 33 : 0; }

// Also empties the flower places: the memset drops every bUsed flag, so CountFlowers gives 0 until
// flowers are put down again. The positions are offsets inside the area, not points on the world.
void MahjongTableBase::InitFlowerArea() {
  std::memset(m_places.flowers, 0, sizeof m_places.flowers);
  const int count = std::clamp(GetFlowerCount(), 0, kFlowerPlaces);
  const int last = count - 1;
  for (int i = 0; i < count; ++i) {
    TileRecord* f[4] = {&m_places.flowers[0][i], &m_places.flowers[1][i], &m_places.flowers[2][i],
                        &m_places.flowers[3][i]};
    // Seats 0 and 3 fill from the top or left, seats 1 and 2 from the far end: with 8 places, seat
    // 1's first flower lies at 26 x 7 = 182 and its last at 0. The signs on nZ differ for that
    // reason, so that it grows downwards in both columns and rightwards in both rows.
    f[0]->nY = 21 * i, f[0]->nZ = 1000 + i;
    f[1]->nX = 26 * (last - i), f[1]->nZ = 1000 - i;
    f[2]->nY = 21 * (last - i), f[2]->nZ = 1000 - i;
    f[3]->nX = 26 * i, f[3]->nZ = 1000 + i;
    for (int v = 0; v < 4; ++v) f[v]->nSeat = v;
  }
}

int MahjongTableBase::CountFlowers(int seat) {
  if (!ValidSeat(seat)) return 0;
  const int count = std::clamp(GetFlowerCount(), 0, kFlowerPlaces);
  int n = 0;
  for (int i = 0; i < count; ++i) n += m_places.flowers[seat][i].bUsed ? 1 : 0;
  return n;
}

// The area for the full number of flowers, however many are down; GetFlowerAreaRect cuts it to
// those in use.
void MahjongTableBase::GetFlowerAreaOrigin(int seat, RECT* out) {
  if (!out || !ValidSeat(seat)) return;
  RECT s{}, d{}, r{};
  GetSeatAreaRect(seat, &s);
  const int f = GetFlowerCount();
  const bool small = SmallScreen();
  switch (seat) {
    case 0:
      r.left = s.right, r.right = s.right + 33;
      if (small) GetDiscardAreaRect(1, &d);
      r.top = !small ? s.top : GetChairCount() == 4 ? d.top : s.top + 21;
      // Each flower advances 21 and the last one needs 11 more: 8 flowers take 21 x 8 + 11 = 179.
      r.bottom = r.top + 21 * f + 11;
      break;
    case 1:
      if (small) GetDiscardAreaRect(2, &d);
      r.right = small ? d.right : s.right, r.left = r.right - 26 * f;
      r.top = s.bottom, r.bottom = r.top + 11 + 25;
      break;
    case 2:
      r.left = s.left - 33, r.right = s.left;
      if (small) GetDiscardAreaRect(3, &d);
      r.bottom = small ? d.bottom : s.bottom, r.top = r.bottom - 21 * f - 11;
      break;
    default:
      if (small) GetDiscardAreaRect(0, &d);
      r.left = small ? d.left : s.left, r.right = r.left + 26 * f;
      r.bottom = s.top, r.top = r.bottom - 11 - 25;
      break;
  }
  *out = r;
}

// Shrinks the full area from the end that fills last, so the used places must be the first n of
// their row. With f = 8 and n = 3, seat 1's left edge moves right by 26 x 5 = 130. Without flowers
// a row has no width, but a column is still 11 high.
void MahjongTableBase::GetFlowerAreaRect(int seat, RECT* out) {
  if (!out || !ValidSeat(seat)) return;
  RECT o{};
  GetFlowerAreaOrigin(seat, &o);
  const int f = GetFlowerCount(), n = CountFlowers(seat);
  switch (seat) {
    case 0: *out = RECT{o.left, o.top, o.right, o.top + 21 * n + 11}; break;
    case 1: *out = RECT{o.left + 26 * (f - n), o.top, o.right, o.bottom}; break;
    case 2: *out = RECT{o.left, o.top + 21 * (f - n), o.right, o.bottom}; break;
    default: *out = RECT{o.left, o.top, o.left + 26 * n, o.bottom}; break;
  }
}

// ---- scene parts ----

void MahjongTableGame::CreateInfoPanel() {
  RECT r{};
  GetInfoPanelRect(&r);
  Entity* panel = CreatePlane(2, -100, -100, r.right - r.left, r.bottom - r.top, kClear, 0);
  m_infoPanel = panel ? panel->GetId() : 0;
  if (panel) panel->SetZ(100);
}

void MahjongTableGame::CreateDirectionMarks() {
  for (LabelMark& m : m_labelMarks) m = LabelMark{};
  // Mark numbers index this table. Entry 0 stays blank because RedrawLabelMarks reads 0 as an
  // empty slot, so the banker's mark is number 1, the number DrawInfoPanel sets.
  m_labelMarks[1] = LabelMark{1, "庄家", m_commonPictures[PIC_BUFF], 0, 0, kMarkSide, kMarkSide};
  for (int k = 0; k < 4; ++k) {
    Entity* mark = CreatePictureEntity(2, -100, -100, m_commonPictures[PIC_WINDS], kWindW * k, 0, kWindW, kWindH, 0,
                                       kClear);
    m_windMarks[k] = mark ? mark->GetId() : 0;
    if (!mark) continue;
    mark->SetZ(30);
    mark->SetAlpha(0.7);
  }
}

void MahjongTableGame::CreateSeatLabels() {
  static constexpr double kTurn[4] = {270, 0, 90, 0};
  for (int p = 0; p < kTableSeats; ++p) {
    SeatLabel& label = m_labels[p];
    label = SeatLabel{};
    Entity* plane = CreatePlane(2, -100, -100, kLabelWidth, kLabelHeight, kClear, 0);
    if (!plane) continue;
    plane->SetZ(2000);
    label.plane = plane->GetId();
    for (int k = 0; k < 10; ++k) {
      Entity* mark = CreatePictureEntity(2, -100, -100, m_commonPictures[PIC_BUFF], 0, 0, kMarkSide, kMarkSide, 0,
                                         kClear);
      if (!mark) continue;
      mark->SetZ(2001);
      label.markSprites[k] = mark->GetId();
      // The link carries position and commits but not the angle, which is why PlaceMarksAfterName
      // turns each mark itself.
      AddChildEntity(label.plane, mark->GetId(), LINK_POS | LINK_COMMIT);
      PlaceLabelMark(k, plane->GetX(), plane->GetY(), mark);
    }
    plane->SetAngle(kTurn[p]);
  }
}

void MahjongTableGame::PlaceLabelMark(int slot, int x, int y, Entity* sprite) {
  if (!sprite) return;
  sprite->SetSize(kMarkSide, kMarkSide);
  sprite->SetPos(x + (slot == 0 ? 30 : 60), y + 25);
}

// The new mark goes into the last slot and RedrawLabelMarks moves it up behind the others, so
// marks keep the order in which they were set. With all ten slots taken it replaces the last one.
void MahjongTableGame::SetLabelMark(int seat, int mark) {
  if (!ValidSeat(seat)) return;
  m_labels[seat].marks[9] = mark;
  RedrawLabelMarks(seat);
}

// Closes the gaps before showing: nine zeros and a 1 become a 1 and nine zeros, so the mark
// appears in slot 0. The packed list is stored back, which leaves slot 9 free for the next
// SetLabelMark unless all ten are set. Returns the number of marks shown.
int MahjongTableGame::RedrawLabelMarks(int seat) {
  if (!ValidSeat(seat)) return 0;
  SeatLabel& label = m_labels[seat];
  int packed[10] = {};
  int n = 0;
  for (int m : label.marks)
    if (m > 0) packed[n++] = m;
  std::copy(std::begin(packed), std::end(packed), label.marks);
  int shown = 0;
  for (int k = 0; k < 10; ++k) {
    Entity* sprite = GetEntity(label.markSprites[k]);
    if (!sprite) continue;
    const int m = label.marks[k];
    // A mark outside the table has no entry to show.
    if (m > 0 && m < kLabelMarks) {
      const LabelMark& entry = m_labelMarks[m];
      if (sprite->GetKind() == BIT_SINGLE)
        PictureEntity(*sprite).SetPicture(entry.picture, entry.x, entry.y, entry.width, entry.height, kClear);
      sprite->Show();
      ++shown;
    } else {
      sprite->Hide();
    }
    sprite->Commit();
  }
  return shown;
}

void MahjongTableGame::ClearHandMarks() {
  for (int p = 0; p < kTableSeats; ++p) {
    std::fill(std::begin(m_labels[p].marks), std::end(m_labels[p].marks), 0);
    RedrawLabelMarks(p);
  }
}

// The point 35 pixels from the middle of the edge that faces the table's centre. A bad seat falls
// to the default with a zeroed rectangle and gives (0, -35), off the table.
void MahjongTableGame::GetDirectionMarkPos(int seat, POINT* out) {
  if (!out) return;
  RECT s{};
  GetSeatAreaRect(seat, &s);
  const int midX = s.left + (s.right - s.left) / 2, midY = s.top + (s.bottom - s.top) / 2;
  switch (seat) {
    case 0: *out = POINT{s.right + 35, midY}; break;
    case 1: *out = POINT{midX, s.bottom + 35}; break;
    case 2: *out = POINT{s.left - 35, midY}; break;
    default: *out = POINT{midX, s.top - 35}; break;
  }
}

void MahjongTableGame::PlaceDirectionMarks() {
  CGameInfo* info = GetGameInfo();
  const int banker = info ? ChairToSeat(info->GetBanker()) : -1;
  if (!ValidSeat(banker)) {
    Log("风位标记错误，庄家座位无效");
    return;
  }
  for (int k = 0; k < 4; ++k) {
    Entity* mark = GetEntity(m_windMarks[k]);
    if (!mark) continue;
    POINT at{};
    // Wind k goes k turns after the banker, and the turn runs towards lower seats: a banker at
    // seat 1 puts the four winds at seats 1, 0, 3 and 2. Plain % would turn 1 - 2 into -1, which
    // is no seat.
    GetDirectionMarkPos(Mod4(banker - k), &at);
    MoveEntityTo(mark, at.x, at.y);
    ShowEntity(mark, TRUE);
  }
}

void MahjongTableGame::DrawInfoPanel() {
  PlaceDirectionMarks();
  CGameInfo* info = GetGameInfo();
  const int banker = info ? ChairToSeat(info->GetBanker()) : -1;
  // Done before the panel is looked up, so the banker is marked even when the panel does not
  // exist.
  if (ValidSeat(banker)) SetLabelMark(banker, 1);
  SetTextFont(16, 400, "宋体");
  SetTextColor(0xFFFF);
  Entity* panel = GetEntity(m_infoPanel);
  if (!panel || panel->GetKind() != BIT_CANVAS) return;
  CanvasEntity canvas(*panel);
  canvas.Clear();
  DrawPlane(m_infoPanel, 30, 50, kMarkSide, kMarkSide, m_commonPictures[PIC_BUFF], 0, 1.0, 0.0);
  char text[64];
  if (info && info->GetWord21() != 0)
    std::snprintf(text, sizeof text, " %d 两", info->GetWord9());
  else
    std::snprintf(text, sizeof text, " %d 分", info ? info->GetWord10() : 0);
  // The canvas draws in its own style: it takes the one just chosen.
  const TextStyle style = GetTextStyle();
  canvas.SetFont(style.height, style.weight, style.face);
  canvas.SetTextColor(style.color);
  WritePlane(m_infoPanel, 45, 50, text, nullptr);
  MoveInfoPanel(panel);
  ShowEntity(panel, TRUE);
}

void MahjongTableGame::MoveInfoPanel(Entity* panel) {
  RECT r{};
  GetInfoPanelRect(&r);
  panel->SetPos(r.left + (r.right - r.left) / 2 + 1, r.top + (r.bottom - r.top) / 2 + 1);
}

void MahjongTableGame::DrawInfoText(int seat) {
  if (!ValidSeat(seat)) return;
  Entity* label = GetEntity(m_labels[seat].plane);
  if (!label || label->GetKind() != BIT_CANVAS) return;
  CanvasEntity canvas(*label);
  canvas.Clear();
  auto* app = dynamic_cast<CGameApp*>(GetGameAppBase());
  CMJAppTablePlayers* players = app ? app->GetTablePlayers() : nullptr;
  // One byte longer than the plate's field and zeroed, so a name that fills the field without a
  // NUL still ends.
  char name[sizeof SeatPlate::szUserName + 1] = {};
  COLORREF colour = 0xFFFFFF;
  if (players) {
    const SeatPlate& plate = players->Plate(seat);
    std::memcpy(name, plate.szUserName, strnlen(plate.szUserName, sizeof plate.szUserName));
    if (plate.bReady) colour = 0xFFFF;
  }
  const TextStyle style = GetTextStyle();
  const int s = style.height;
  const int n = static_cast<int>(std::strlen(name));
  canvas.SetFont(style.height, style.weight, style.face);
  canvas.SetTextColor(colour);
  // Centres the name by an estimate of half the font height per byte: at height 16 a name of 6
  // bytes is taken as 48 wide and starts at 100 - 24 = 76.
  WritePlane(label->GetId(), kLabelWidth / 2 - (s * n / 2) / 2, kLabelHeight / 2 - s / 2, name, nullptr);
  RECT r{};
  GetSeatAreaRect(seat, &r);
  const int midX = r.left + (r.right - r.left) / 2, midY = r.top + (r.bottom - r.top) / 2;
  const bool small = app && app->IsSmallScreen();
  POINT at{};
  // A small screen puts the label 5 pixels from the area towards the centre, a large one 25 pixels
  // beyond its outer edge.
  switch (seat) {
    case 0: at = small ? POINT{r.right + 5, midY} : POINT{r.left - 25, midY}; break;
    case 1: at = small ? POINT{midX, r.bottom + 5} : POINT{midX, r.top - 25}; break;
    case 2: at = small ? POINT{r.left - 5, midY} : POINT{r.right + 25, midY}; break;
    default: at = small ? POINT{midX, r.top - 5} : POINT{midX, r.bottom + 25}; break;
  }
  label->SetPos(at.x, at.y);
  // Must follow SetPos, because the marks are placed from the label's current position. The cap
  // keeps the half width of a long name at 100.
  PlaceMarksAfterName(seat, std::min(s * n / 2, kLabelWidth) / 2);
  RedrawLabelMarks(seat);
  ShowEntity(label, TRUE);
}

// The marks follow the name on its line, turned with the label. Below the
// label's middle, where they were made, half of each mark lay off the table
// beside an outer edge on a large screen and over the seat's own tiles on a
// small one.
void MahjongTableGame::PlaceMarksAfterName(int seat, int nameHalfWidth) {
  Entity* label = GetEntity(m_labels[seat].plane);
  if (!label) return;
  // The middle of the first mark: a gap of 2 and half a mark after the name, but at least 30. A
  // half width of 24 gives 24 + 2 + 15 = 41, one of 10 gives 30.
  const int first = std::max(30, nameHalfWidth + 2 + kMarkSide / 2);
  for (int k = 0; k < 10; ++k) {
    Entity* sprite = GetEntity(m_labels[seat].markSprites[k]);
    if (!sprite) continue;
    // Each call starts level on the label's unturned line, so repeated draws give the same place
    // instead of adding one turn to another.
    sprite->SetAngle(0);
    sprite->SetPos(label->GetX() + (k == 0 ? first : first + kMarkSide), label->GetY());
    sprite->RotateAboutPoint(label->GetX(), label->GetY(), label->GetAngle());
    sprite->Commit();
  }
}
