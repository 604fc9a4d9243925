// Where the bars stand: the start and ask-to-see buttons, the operation bar
// beside the local hand (with chi as its fifth slot when the game has chow)
// and the system bar at the bottom left, tucked half away on a small screen.
#include <vector>

#include "client/app/game_app.h"
#include "client/seats/game_info.h"
#include "engine/core/entity.h"
#include "engine/core/widgets.h"
#include "table/mahjong_table_game.h"

namespace {
constexpr UINT kSystemBarEnter = 210048, kSystemBarLeave = 210049;
constexpr UINT kOwnControlFlags = BF_HOVER_FADE | BF_REENABLE_ON_REFRESH;

bool LookOn() {
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsLookOn();
}
}  // namespace

// A fresh set object each time, so a bar handed it sees new pictures and
// rebuilds; the previous one stays valid until the bar lets go of it.
// A skin switch refills the frames in place, so it asks for a new set.
const ButtonFramePictures* MahjongTableGame::BarPictures(int bar, bool renew) {
  const std::vector<PictureRef>& frames = bar == 0 ? m_operateBarFrames : m_systemBarFrames;
  ButtonFramePictures* sets = m_barPictures[bar];
  ButtonFramePictures* current = &sets[m_barPictureSet[bar]];
  if (!renew && current->pictures == frames.data()) return current;
  m_barPictureSet[bar] ^= 1;
  current = &sets[m_barPictureSet[bar]];
  current->pictures = frames.data();
  return current;
}

// The operation bar shows what is offered: its buttons keep their own state
// and its board follows them.
void MahjongTableGame::ShowBars(int show) {
  if (LookOn()) show = 0;
  for (BUTTONFRAME* bar : {m_pOperateBar, m_pSystemBar}) {
    if (!bar) continue;
    if (show && bar == m_pOperateBar) {
      SyncOperateBoard();
      continue;
    }
    ShowEntity(bar->GetEntity(), show ? TRUE : FALSE);
    for (INT i = 0; i < bar->GetSlotCount(); ++i)
      if (Control* button = bar->GetButton(i)) ShowEntity(GetSceneWorld().GetEntity(button->entityId), show ? TRUE : FALSE);
  }
}

// An empty board would lie over the own seat's wind mark and name on a small
// screen while nothing is offered: it shows only under a shown button.
void MahjongTableGame::SyncOperateBoard() {
  BUTTONFRAME* bar = m_pOperateBar;
  Entity* board = bar ? bar->GetEntity() : nullptr;
  if (!board) return;
  World& world = GetSceneWorld();
  std::vector<Entity*> hidden;
  bool offered = false;
  for (INT i = 0; i < bar->GetSlotCount(); ++i) {
    Control* button = bar->GetButton(i);
    Entity* e = button ? world.GetEntity(button->entityId) : nullptr;
    if (!e) continue;
    if (e->IsVisible())
      offered = true;
    else
      hidden.push_back(e);
  }
  if (!offered || LookOn()) {
    ShowEntity(board, FALSE);
    return;
  }
  // Showing the board shows every button on it; those not offered go again.
  ShowEntity(board, TRUE);
  for (Entity* e : hidden) ShowEntity(e, FALSE);
}

void MahjongTableGame::LayoutBars() {
  const INT w = GetScreenWidth(), h = GetScreenHeight();
  World& world = GetSceneWorld();
  if (Control* start = world.GetControl(m_nStartButton)) MoveControl(start, w / 2, h * 6 / 7);
  if (Control* kanpai = world.GetControl(m_nKanPaiButton)) MoveControl(kanpai, 40, h - 16);

  if (m_pOperateBar) {
    CMJAppGameInfo* info = GetGameInfo();
    const bool chow = info && info->GetWord28();
    m_pOperateBar->SetButtonCount(chow ? 5 : 4, BarPictures(0), 0);
    if (chow) m_pOperateBar->OnButton(4, world.GetControl(m_nChiButton));
  }
  if (m_pSystemBar && !LookOn()) {
    LayoutSystemBar(h);
    if (m_bSystemBarHidden)
      HideSystemBar();
    else
      ShowSystemBar();
  }
  if (m_pOperateBar) {
    RECT r2{}, r3{};
    GetSeatAreaRect(2, &r2);
    GetSeatAreaRect(3, &r3);
    const INT below = GetWorldHeight() - r3.top, b = GetOperateButtonSide();
    MoveEntityTo(m_pOperateBar->GetEntity(), w - m_pOperateBar->GetWidth() / 2 - (r2.right - r2.left) - b / 2,
                 h - below - b / 2 - 10);
  }
}

// On a small screen the bar shows only its middle piece's width until the
// mouse comes (the enter and leave messages slide it); elsewhere it stands
// whole and fades its buttons on hover itself.
void MahjongTableGame::LayoutSystemBar(INT h) {
  BUTTONFRAME* bar = m_pSystemBar;
  if (SmallScreen()) {
    RECT r3{};
    GetSeatAreaRect(3, &r3);
    const INT below = GetWorldHeight() - r3.top;
    const INT middle = m_systemBarFrames.size() > 2 ? m_systemBarFrames[2].width : 0;
    MoveEntityTo(bar->GetEntity(), middle - bar->GetWidth() / 2, h - bar->GetHeight() / 2 - below);
    bar->SetSlot(IE_ENTER, kSystemBarEnter, 0);
    bar->SetSlot(IE_LEAVE, kSystemBarLeave, 0);
    return;
  }
  MoveEntityTo(bar->GetEntity(), bar->GetWidth() / 2 + 30, h - GetSystemButtonSide() / 2 - 4);
  const UINT own = bar->GetControlId();
  bar->SetSlot(IE_ENTER, IE_ENTER, own);
  bar->SetSlot(IE_LEAVE, IE_LEAVE, own);
  bar->SetFlags(kOwnControlFlags);
}

void MahjongTableGame::RebuildBars() {
  if (m_pOperateBar) m_pOperateBar->SetButtonCount(-1, BarPictures(0, true), 0);
  if (m_pSystemBar) m_pSystemBar->SetButtonCount(-1, BarPictures(1, true), 0);
  ShowBars(1);
}
