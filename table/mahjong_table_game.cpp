#include "table/mahjong_table_game.h"

#include <algorithm>
#include <iterator>

#include "client/app/game_app.h"
#include "client/seats/game_info.h"
#include "client/seats/table_players.h"
#include "engine/core/entity.h"
#include "engine/render/drawing_renderer.h"
#include "engine/render/sound_player.h"

MahjongTableGame::MahjongTableGame() {
  m_nAutoDrawTimer = 0;
  m_nAutoDiscardTimer = 0;
  m_nTableVersion = 2;
}

void MahjongTableGame::OnInitGameData() {
  SetInvalidateMode(0);
  Log("游戏数据初始化开始");
  if (auto* renderer = dynamic_cast<DrawingRenderer*>(GetSceneWorld().GetRenderer()))
    if (renderer->SetBackgroundImage(m_skinPictures[PIC_TABLE_CLOTH], 0, 0, 744, 710, 1))
      m_clothScaledAt = SIZE{GetView().screenWidth, GetView().screenHeight};
  CreateOperateBar();
  CreateTileEntityPool();
  CreateTileControlPool();
  CreateClockParts();
  CreateInfoPanel();
  CreateDirectionMarks();
  CreateSeatLabels();
  CreateDice();
  SetupTableInput();
  CreateOverlays();
  LoadAIWeights();
  ClearHandRunning();
  ResetTable();
  CreateSceneParts();
  LayoutBars();
  if (SoundPlayer* sound = GetSceneWorld().GetSoundPlayer()) sound->InitBass();
  Log("游戏数据初始化完毕");
}

void MahjongTableGame::OnStart() {
  Log("游戏开始!...");
  auto* app = dynamic_cast<CGameApp*>(GetGameAppBase());
  CMJAppTablePlayers* players = app ? app->GetTablePlayers() : nullptr;
  if (players) players->LoadPlayers();
  const BOOL lookOn = app && app->IsLookOn();
  const BOOL playing = app && app->IsPlaying();
  CGameInfo* info = GetGameInfo();
  if ((playing || lookOn) && info && info->IsRoundRunning()) {
    RestoreTable();
    if (players) players->RefreshPlates();
  }
  if (!playing && !lookOn) {
    ShowStartButton();
    if (m_bRobot) {
      OnCmdStart();
      OnCmdTrustee();
    }
  }
  if (lookOn) ShowKanPaiButton();
  RedrawTable(100);
  if (m_bMusic) OnCmdMusic();
}

void MahjongTableGame::OnShutdown() {
  FreeDiceFrames();
  ForgetTileSprites();
  // The World deletes the bars next; the table outlives its pane and may still
  // lay out seats for late notifications.
  m_pOperateBar = nullptr;
  m_pSystemBar = nullptr;
  CGameAppBase* app = GetGameAppBase();
  if (!app) return;
  const CString ini = app->GetIniPath();
  CString value;
  value.Format("%d", m_nSkinIndex);
  ::WritePrivateProfileStringA("SKIN", "Default", value, ini);
  value.Format("%d", m_bMusic);
  ::WritePrivateProfileStringA("GAMESET", "Music", value, ini);
}

// The world takes the pane's new size, so the whole table stays in view: a
// window manager hands the maximised frame a title bar only after the pane has
// started, and a world kept at the first size lost its top (the top seat's
// tiles and label) above the pane. The world's bottom stays at the screen's.
void MahjongTableGame::OnSize() {
  ViewInfo view = GetView();
  if (auto* renderer = dynamic_cast<DrawingRenderer*>(GetSceneWorld().GetRenderer())) {
    renderer->SetWorldSize(view.screenWidth, view.screenHeight);
    view = GetView();
  }
  SetCamera(view.cameraX, view.worldHeight - view.screenHeight / 2);
  LayoutBars();
  PlaceCentreParts();
  UnbindAllTileEntities();
  RedrawTable(100);
  InvalidateScreen();
}

// What stands still around the centre once made: the trustee mark, and the
// information panel and wind marks while a hand shows them.
void MahjongTableGame::PlaceCentreParts() {
  RECT c{};
  GetCentrePanelRect(&c);
  if (Entity* mark = GetEntity(m_trusteeMark)) MoveEntityTo(mark, (c.left + c.right) / 2, (c.top + c.bottom) / 2);
  Entity* panel = GetEntity(m_infoPanel);
  if (!panel || !panel->IsVisible()) return;
  MoveInfoPanel(panel);
  panel->Commit();
  PlaceDirectionMarks();
}

void MahjongTableGame::ResetTable() {
  FlushEntityRemovals();
  HideAllTileEntities();
  ResetRecords();
}

void MahjongTableGame::HideAllTileEntities() {
  for (int i = 0; i < kTileEntities; ++i) {
    TileEntity& e = m_tileEntities[i];
    if (e.kind != 0)
      if (TileRecord* r = GetTileRecord(e.kind, e.seat, e.index)) r->nObject = 0;
    ReleaseTileControl(e);
    Entity* entity = e.entity;
    e = TileEntity{};
    e.entity = entity;
    e.face = FACE_HIDDEN;
    if (entity) {
      entity->Hide();
      entity->Commit();
    }
  }
}

// Scaling the cloth costs more than the rest of a full redraw.
void MahjongTableGame::RefreshCloth() {
  const ViewInfo view = GetView();
  if (m_clothScaledAt.cx == view.screenWidth && m_clothScaledAt.cy == view.screenHeight) return;
  RefreshBackground();
  m_clothScaledAt = SIZE{view.screenWidth, view.screenHeight};
}

void MahjongTableGame::RedrawTable(int kind) {
  const bool all = kind == 100;
  if (all) RefreshCloth();
  const int chairs = GetSeatCount();
  auto eachSeat = [&](void (MahjongTableGame::*pass)(int)) {
    for (int chair = 0; chair < chairs; ++chair) {
      const int seat = ChairToSeat(chair);
      if (seat >= 0) (this->*pass)(seat);
    }
  };
  if (all || kind == AREA_WALL) DrawWall();
  if (all || kind == AREA_HAND) eachSeat(&MahjongTableGame::LayoutSeat);
  if (all || kind == AREA_DISCARDS) eachSeat(&MahjongTableGame::DrawDiscards);
  if (all || kind == AREA_FLOWERS) eachSeat(&MahjongTableGame::DrawFlowers);
  if (all || kind == AREA_SHOWN) eachSeat(&MahjongTableGame::DrawShownTile);
  if (all) {
    DrawTurnClock();
    eachSeat(&MahjongTableGame::DrawInfoText);
  }
  CommitTileSprites(kind);
}

void MahjongTableGame::CommitTileSprites(int kind) {
  const int count = std::min(GetWallSize(), kTileEntities);
  for (int i = 0; i < count; ++i) {
    TileEntity& e = m_tileEntities[i];
    if (e.entity && e.kind != 0 && (kind == 100 || e.kind == kind)) e.entity->Commit();
  }
}

INT MahjongTableGame::OnGameMessage(EngineMessage m) {
  if (m.id >= kTileMessageFirst && m.id <= kTileMessageLast) return OnTileControl(m.id, m.parameter);
  if (m.id >= kBarFirst && m.id <= kBarLast) return OnBarCommand(m.id, m.parameter, m.target);
  if (m.id >= kSystemStepFirst && m.id <= kSystemStepLast) return OnSystemControl(m.id, m.parameter, m.target);
  if (m.id >= kChoiceFirst && m.id <= kChoiceLast) return OnChoiceControl(m.id, m.parameter, m.target);
  return OnOtherControl(m.id, m.parameter, m.target);
}

INT MahjongTableGame::OnSystemControl(UINT id, UINT_PTR parameter, UINT /*target*/) {
  if (IsStaleOpeningStep(id, parameter)) return 1;
  switch (id) {
    case 210002:
      OnDiceDone();
      break;
    case 210003:
      ShowSeatHand(parameter);
      break;
    case 210004:
      ShowOpeningFlowers();
      break;
    case 210005:
      OnOpeningFlowers(parameter);
      break;
    case 210006:
      OnOpeningDone();
      break;
    default:
      break;
  }
  return 1;
}

// The hover message carries the input state of the entered button.
INT MahjongTableGame::OnBarCommand(UINT id, UINT_PTR parameter, UINT /*target*/) {
  if (id == 210034) {
    PlayWaveResource(29011, 1);
    const auto* state = reinterpret_cast<const InputState*>(parameter);
    if (Entity* button = state ? GetSceneWorld().GetEntity(state->hoveredEntity) : nullptr) {
      button->SetAlpha(1.0);
      button->Commit();
    }
    return 1;
  }
  // By id from 210021; 210034 (hover) is handled above.
  static void (MahjongTableGame::*const kCommands[])() = {
      &MahjongTableGame::OnCmdStart,   &MahjongTableGame::OnCmdKanPai,  &MahjongTableGame::OnCmdChi,
      &MahjongTableGame::OnCmdPeng,    &MahjongTableGame::OnCmdKong,    &MahjongTableGame::OnCmdHu,
      &MahjongTableGame::OnCmdPass,    &MahjongTableGame::OnCmdMusic,   &MahjongTableGame::OnCmdSkin,
      &MahjongTableGame::OnCmdSort,    &MahjongTableGame::OnCmdTrustee, &MahjongTableGame::OnCmdTrustee,
      &MahjongTableGame::OnCmdTrustee, nullptr,                         &MahjongTableGame::OnCmdScreenshot};
  // An id of the range that names no command does nothing, not even end trustee play.
  const UINT at = id - kBarFirst;
  if (at >= std::size(kCommands) || !kCommands[at]) return 1;
  m_nTrustee = 0;
  (this->*kCommands[at])();
  return 1;
}

void MahjongTableGame::ShowStartButton() { ShowBarControl(m_nStartButton); }
void MahjongTableGame::ShowKanPaiButton() { ShowBarControl(m_nKanPaiButton); }

// No bars yet (id 0): nothing to show, and nothing to log.
void MahjongTableGame::ShowBarControl(UINT controlId) {
  if (controlId) ShowControl(GetSceneWorld().GetControl(controlId), TRUE);
}
