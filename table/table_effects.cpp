// The table's own effects: the system bar sliding in and out, the tip over
// its buttons, the burst at a winner's seat, and the messages that finish a
// moved tile's work.
#include "client/app/game_app.h"
#include "engine/core/engine_memory.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "table/mahjong_table_game.h"

namespace {
constexpr UINT kNoTint = 0xFF00FF;
constexpr UINT kBarSlideEnd = 210039;
constexpr INT kSlideSpeed = 50, kSlideInterval = 30;
constexpr int kWinParticles = 5;
constexpr COLORREF kTipText = 0xFF0000;
}  // namespace

// The mouse tests are the other way round from the message names: entering
// the tucked bar brings it out whole, leaving it tucks it away again.
INT MahjongTableGame::OnEffectMessage(UINT id, UINT_PTR /*parameter*/) {
  World& world = GetSceneWorld();
  Entity* bar = m_pSystemBar ? m_pSystemBar->GetEntity() : nullptr;
  switch (id) {
    case kBarSlideEnd:
      if (bar && bar->IsVisible()) {
        const INT second = m_systemBarFrames.size() > 1 ? m_systemBarFrames[1].width : 0;
        if (Entity* arrow = world.GetEntity(m_nBarArrow)) {
          MoveEntityTo(arrow, second / 2, bar->GetY());
          ShowEntity(arrow, TRUE);
        }
      }
      return 1;
    case 210048:
      if (bar && IsMouseOverEntity(bar) && !m_bSystemBarHidden) HideSystemBar();
      return 1;
    case 210049:
      if (bar && !IsMouseOverEntity(bar) && m_bSystemBarHidden) ShowSystemBar();
      return 1;
    case 210052:
      if (Entity* tip = GetTipPlane()) ShowEntity(tip, FALSE);
      return 0;
    default:
      return -1;
  }
}

// Small screen: slides out to show only the middle piece's width, posting
// the slide's end; large: the bar re-tests the hover where the mouse is.
void MahjongTableGame::ShowSystemBar() {
  if (!m_pSystemBar) return;
  m_bSystemBarHidden = 1;
  Entity* bar = m_pSystemBar->GetEntity();
  if (SmallScreen()) {
    if (bar) {
      CancelActions(bar->GetId(), 3, 1);
      const INT second = m_systemBarFrames.size() > 1 ? m_systemBarFrames[1].width : 0;
      MoveToSpeed(bar, 0, second - m_pSystemBar->GetWidth() / 2, bar->GetY(), kSlideSpeed, kSlideInterval,
                  kBarSlideEnd, 0, 0);
    }
  } else {
    InputState state;
    const POINT mouse = GetMousePos();
    state.mouseX = mouse.x;
    state.mouseY = mouse.y;
    m_pSystemBar->CheckHover(state);
  }
  m_bSystemBarHidden = 0;
}

void MahjongTableGame::HideSystemBar() {
  if (!m_pSystemBar) return;
  Entity* bar = m_pSystemBar->GetEntity();
  if (SmallScreen()) {
    if (bar) {
      CancelActions(bar->GetId(), 3, 1);
      MoveToSpeed(bar, 0, m_pSystemBar->GetWidth() / 2, bar->GetY(), kSlideSpeed, kSlideInterval, 0, 0, 0);
    }
    if (Entity* arrow = GetSceneWorld().GetEntity(m_nBarArrow)) ShowEntity(arrow, FALSE);
  } else {
    FadeButtonFrame(m_pSystemBar, 0.1, 1.0);
  }
  m_bSystemBarHidden = 1;
}

// The parameter is the hovered button's user value, a text.
void MahjongTableGame::ShowTip(UINT_PTR parameter) {
  Entity* tip = GetTipPlane();
  const char* text = reinterpret_cast<const char*>(parameter);
  if (!tip) return;
  const PictureRef board = GetPictureFrameRect(m_commonPictures[PIC_NOTE], 0);
  tip->SetAlpha(0.0);
  ShowEntity(tip, TRUE);
  const POINT mouse = GetMousePos();
  MoveEntityTo(tip, mouse.x, mouse.y - board.height / 2);
  tip->Commit();
  DrawPlaneTopLeft(tip->GetId(), 0, 0, board.width, board.height, board.pictureId, 0, 1.0, 0.0);
  SetTextColor(kTipText);
  // A plane writes in its own style, not the shared renderer's: the colour must be the plane's.
  CanvasEntity(*tip).SetTextColor(kTipText);
  if (text) WritePlane(tip->GetId(), board.width / 4, board.height / 4, text, nullptr);
  FadeTo(tip, 0.15, 0.8, 0, 0, 0, 0, FALSE, 0);
}

// Everything made here goes at the next flush of the removal queue.
void MahjongTableGame::ShowWinEffect(int seat) {
  POINT p{};
  GetDirectionMarkPos(seat, &p);
  const PictureRef hu = GetPictureFrameRect(m_commonPictures[PIC_HU], 0);
  if (Entity* picture = CreatePictureEntity(2, p.x, p.y, hu.pictureId, hu.sourceX, hu.sourceY, hu.width, hu.height,
                                            0, kNoTint)) {
    QueueEntityRemoval(picture->GetId());
    picture->SetZ(5000);
    ShowEntity(picture, TRUE);
    ResizeTo(picture, 1, 1, hu.width, hu.height, 3, 3, 0, 0, 0, 0, 0);
  }
  for (int i = 0; i < kWinParticles; ++i) {
    Entity* burst = CreateParticleEntity(2, p.x, p.y, m_commonPictures[PIC_PARTICLE], 20 * i, 0, 20, 20, 0,
                                         RisingParticleSpawn, RisingParticleUpdate, 0);
    if (!burst) continue;
    auto* params = static_cast<RisingParticleParams*>(NewMessageBlock(sizeof(RisingParticleParams)));
    if (params) *params = RisingParticleParams{p.x, p.y, 30, 4, 0};
    ParticleEntity(*burst).SetEmission(100, 10, params);
    burst->SetZ(burst->GetZ() + 5001);
    ShowEntity(burst, TRUE);
    burst->Commit();
    StartParticles(burst, 0, 0, 0, FALSE);
    QueueEntityRemoval(burst->GetId());
  }
  PlayWaveResource(29107, 0x11);
}
