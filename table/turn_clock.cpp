// The turn clock: whose turn it is and the seconds left, a hand that turns to
// the seat in 100 ms steps queued on one event, and two digit sprites.
#include <algorithm>
#include <cstdlib>

#include "client/seats/game_info.h"
#include "client/ui/game_views.h"
#include "engine/core/actions.h"
#include "engine/core/engine_log.h"
#include "engine/core/engine_memory.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "rules/logic_utils.h"
#include "table/mahjong_table_game.h"

namespace {

constexpr int kPathEntries = 10;
constexpr UINT kClockStepMessage = 210038;
constexpr DWORD kClockStepMs = 100;
constexpr int kHandCell = 56;
constexpr int kDigitWidth = 8, kDigitHeight = 17;
constexpr UINT kNoTint = 0xFF00FF;
constexpr UINT kClockLinks = LINK_POS | LINK_SHOW | LINK_ALPHA | LINK_COMMIT;  // 0x2E
constexpr int kLocalDirection = 6;

// A countdown whose completion never posts: with no steps left the plain
// countdown would post the path once more, after the action has freed it.
INT ClockHandStep(Entity* target, ActionHeader* h, World* world, DWORD now) {
  if (h->Int(AW_VALUE) <= 0) {
    h->Set(AW_MESSAGE, 0);
    return 1;
  }
  return ActCountdown(target, h, world, now);
}

}  // namespace

// ---- both tables: the clock's record and its box ----

int MahjongTableBase::IsCountdownSoundOn() { return m_clock.bCountdownSound; }
int MahjongTableBase::IsClaimWindowOpen() { return m_clock.bClaimWindow; }
int MahjongTableBase::GetClockSeconds() { return m_clock.nSecondsLeft; }
void MahjongTableBase::SetClockSeconds(int seconds) { m_clock.nSecondsLeft = seconds; }
void MahjongTableBase::DecClockSeconds() { AddClockSeconds(-1); }
void MahjongTableBase::AddClockSeconds(int seconds) {
  m_clock.nSecondsLeft = ClampToInt(int64_t{m_clock.nSecondsLeft} + seconds);
}
int MahjongTableBase::GetPendingOperation() { return m_clock.nPending; }
int MahjongTableBase::GetClockSize() { return kClockSize; }

// Disabled, no pending operation, the claim window closed; the GDI table
// paints the hand and the digits at these offsets in the box.
void MahjongTableBase::InitTurnClock() {
  m_clock = TurnClock{};
  m_clock.nHandX = 4;
  m_clock.nHandY = 4;
  m_clock.nDigitsX = 24;
  m_clock.nDigitsY = 25;
}

void MahjongTableBase::GetClockRect(RECT* out) {
  if (!out) return;
  RECT panel{};
  GetCentrePanelRect(&panel);
  out->left = panel.left + 10;
  const int size = GetClockSize();
  out->top = panel.top + (panel.bottom - panel.top - size) / 2;
  out->right = out->left + size;
  out->bottom = out->top + size;
}

// ---- the engine table's clock ----

void MahjongTableGame::SetCountdownSound(int on) { m_clock.bCountdownSound = on; }
void MahjongTableGame::StorePendingOperation(int operation) { m_clock.nPending = operation; }

void MahjongTableGame::SetPendingOperation(int operation) {
  if (operation == m_clock.nPending) return;
  m_clock.nPending = operation;
  RefreshTileControls();
}

int MahjongTableGame::QX_GetPointTo() {
  if (m_clock.nPointTo % 2 != 0) Log("Error:QX_GetPointTo():nPointTo%2==1");
  return m_clock.nPointTo;
}

void MahjongTableGame::SetClockDirection(int direction) {
  m_clock.nPointTo = direction;
  m_clock.nFrame = direction;
}

// A turn chair that names no seat is logged and the hand keeps its direction;
// the clock still counts.
void MahjongTableGame::StartTurnClock() {
  CGameInfo* info = GetGameInfo();
  int seat = 0;
  if (info && !SeatOfChair("计时钟", info->GetTurnChair(), &seat)) seat = m_clock.nPointTo / 2;
  const int seconds = !info ? 0 : info->IsStateBit100() ? info->GetWord18() : info->GetClaimTimeout();
  m_clock.nPointTo = 2 * seat;
  m_clock.nFrame = 2 * seat;
  m_clock.bEnabled = 1;
  m_clock.bCountdownSound = 1;
  if (m_clock.nPointTo == kLocalDirection) RefreshTileControls();
  m_clock.nSecondsLeft = seconds;
  m_clock.bDigitsShown = 1;
  if (auto* view = dynamic_cast<CGameTableView*>(GetTableView())) view->StartClock();
}

// The path is the countdown's owned block and also its messages' parameter:
// the step handler answers 0 and the action frees it once, when it ends.
void MahjongTableGame::QX_MoveClockHand(int from, int to) {
  m_clock.nPointTo = to;
  if (from == kLocalDirection || to == kLocalDirection) RefreshTileControls();
  if (from == to) return;
  if (to % 2 != 0) Log("QX_MoveClockHand()ERROR,nEnd%2==1");
  auto* path = static_cast<int*>(NewMessageBlock(kPathEntries * sizeof(int)));
  if (!path) return;
  std::fill(path, path + kPathEntries, -1);
  int steps = 0;
  const int distance = std::abs(to - from);
  if (distance == 4) {
    for (int k = 1; k <= 4; ++k) path[steps++] = ((from - k) % 8 + 8) % 8;
  } else if (distance == 6) {
    path[steps++] = 7;
    path[steps++] = to;
  } else if (distance == 2) {
    path[steps++] = to > from ? from + 1 : from - 1;
    path[steps++] = to;
  }
  ActionHeader header = MakeActionHeader(kClockStepMs, kClockStepMessage, reinterpret_cast<UINT_PTR>(path), 0);
  header.Set(AW_VALUE, steps);
  header.Set(AW_BLOCK, reinterpret_cast<INT_PTR>(path));
  header.Set(AW_BLOCK_OWNED, 1);
  if (!ApplyChained(m_clockHand, header, ClockHandStep, m_clockEvent, 0, 0, 2)) ReleaseMessageBlock(path);
}

void MahjongTableGame::QX_Moveing(UINT_PTR parameter) {
  auto* path = reinterpret_cast<int*>(parameter);
  if (!path) {
    Log("一个错误的数据QX_Moveing");
    return;
  }
  for (int i = 0; i < kPathEntries; ++i) {
    if (path[i] < 0 || path[i] > 8) continue;
    m_clock.nFrame = path[i] % 8;
    path[i] = -1;
    DrawTurnClock();
    return;
  }
}

// Seconds outside 0-99 would pick cells past the strip's ends.
void MahjongTableGame::DrawTurnClock() {
  Entity* root = GetEntity(m_clockRoot);
  if (!m_clock.bEnabled) {
    if (root) ShowEntity(root, FALSE);
    return;
  }
  RECT box{};
  GetClockRect(&box);
  const int frame = std::clamp(m_clock.nFrame, 0, 7);
  const int seconds = std::clamp(m_clock.nSecondsLeft, 0, 99);
  const int tens = seconds / 10, ones = seconds - 10 * tens;
  if (Entity* hand = GetEntity(m_clockHand))
    PictureEntity(*hand).SetPicture(m_skinPictures[PIC_CLOCK_HAND], frame * kHandCell, 0, kHandCell, kHandCell,
                                    kNoTint);
  const UINT digits = m_commonPictures[PIC_CLOCK_DIGITS];
  if (Entity* e = GetEntity(m_clockTens))
    PictureEntity(*e).SetPicture(digits, tens * kDigitWidth, 0, kDigitWidth, kDigitHeight, kNoTint);
  if (Entity* e = GetEntity(m_clockOnes))
    PictureEntity(*e).SetPicture(digits, ones * kDigitWidth, 0, kDigitWidth, kDigitHeight, kNoTint);
  if (!root) return;
  MoveEntityTo(root, box.left + root->GetWidth() / 2 + 1, box.top + root->GetHeight() / 2 + 1);
  ShowEntity(root, TRUE);
}

void MahjongTableGame::CreateClockParts() {
  Entity* root = CreatePictureEntity(2, -500, -500, m_skinPictures[PIC_CLOCK], 0, 0, kClockSize, kClockSize, 0, kNoTint);
  Entity* hand =
      CreatePictureEntity(2, -500, -500, m_skinPictures[PIC_CLOCK_HAND], 0, 0, kHandCell, kHandCell, 0, kNoTint);
  const UINT digits = m_commonPictures[PIC_CLOCK_DIGITS];
  Entity* tens = CreatePictureEntity(2, -504, -500, digits, 0, 0, kDigitWidth, kDigitHeight, 0, kNoTint);
  Entity* ones = CreatePictureEntity(2, -496, -500, digits, 0, 0, kDigitWidth, kDigitHeight, 0, kNoTint);
  m_clockEvent = NewEvent();
  if (!root || !hand || !tens || !ones) {
    WriteLog("%s", "计时钟创建失败");
    return;
  }
  // z before the links: a linked child follows its parent's z changes.
  root->SetZ(5000);
  hand->SetZ(5001);
  tens->SetZ(5002);
  ones->SetZ(5002);
  m_clockRoot = root->GetId();
  m_clockHand = hand->GetId();
  m_clockTens = tens->GetId();
  m_clockOnes = ones->GetId();
  for (UINT child : {m_clockHand, m_clockTens, m_clockOnes}) AddChildEntity(m_clockRoot, child, kClockLinks);
}
