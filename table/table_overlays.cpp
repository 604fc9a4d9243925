// What lies over the table: the trustee mark, the system bar's tip plane and
// the pointing hand the sort command sends across the local hand.
#include "engine/core/actions.h"
#include "engine/core/engine_memory.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "table/mahjong_table_game.h"

namespace {
constexpr UINT kNoTint = 0xFF00FF;
constexpr UINT kParticleLinks = LINK_POS | LINK_COMMIT;  // 0x22
}  // namespace

void MahjongTableGame::SetupTableInput() {
  if (Control* root = GetSceneWorld().GetControl(GetSceneWorld().GetRootInputControl())) {
    SetControlMessage(root, IE_LEAVE, 210050);
    // A drag released over a gap between tiles ends too.
    SetControlMessage(root, IE_RUP, 210053);
  }
  SetHoverDelay(500);
}

void MahjongTableGame::CreateOverlays() {
  // The trustee mark: the picture drawn into a plane centred on the centre
  // panel, recoloured by an action that starts paused.
  const PictureRef mark = GetPictureFrameRect(m_commonPictures[PIC_TRUSTEE], 0);
  RECT panel{};
  GetCentrePanelRect(&panel);
  if (Entity* plane = CreatePlane(2, (panel.left + panel.right) / 2, (panel.top + panel.bottom) / 2, mark.width,
                                  mark.height, kNoTint, 0)) {
    plane->SetZ(5010);
    m_trusteeMark = plane->GetId();
    DrawPlaneTopLeft(m_trusteeMark, 0, 0, mark.width, mark.height, mark.pictureId, 0, 1.0, 0.0);
    m_trusteeMarkAction = ApplyTrusteeMarkAction(TRUE);
  }

  // The tip plane, above the system bar.
  const PictureRef note = GetPictureFrameRect(m_commonPictures[PIC_NOTE], 0);
  if (Entity* tip = CreatePlane(4, -100, -100, note.width, note.height, kNoTint, 0)) {
    tip->SetZ(SystemBarZ() + 50);
    m_tipPlane = tip->GetId();
  }

  // The pointing hand and the five emitters that trail it.
  const PictureRef hand = GetPictureFrameRect(m_commonPictures[PIC_HAND], 0);
  Entity* pointer = CreatePictureEntity(2, -100, -100, hand.pictureId, hand.sourceX, hand.sourceY, hand.width,
                                        hand.height, 0, kNoTint);
  if (!pointer) return;
  pointer->SetZ(3000);
  pointer->Commit();
  m_pointingHand = pointer->GetId();
  m_pointingHandEvent = NewEvent();
  const SIZE tile = GetLargeTileSize();
  for (UINT& id : m_handParticles) {
    Entity* p = CreateParticleEntity(2, -100, -100, m_commonPictures[PIC_PARTICLE], 80, 0, 20, 20, 0,
                                     RisingParticleSpawn, RisingParticleUpdate, 0);
    if (!p) continue;
    p->SetZ(2990);
    AddChild(pointer, p, kParticleLinks);
    auto* params = static_cast<RisingParticleParams*>(NewMessageBlock(sizeof(RisingParticleParams)));
    if (params) *params = RisingParticleParams{tile.cx, tile.cy, 30, 4, 0};
    ParticleEntity(*p).SetEmission(0, 0, params);
    ShowEntity(p, TRUE);
    id = p->GetId();
  }
}

BOOL MahjongTableGame::IsTrusteeMarkShown() {
  Entity* mark = GetTrusteeMark();
  return mark && mark->IsVisible() ? TRUE : FALSE;
}

// Looked up by id: after a shutdown the sprites are gone and nothing is hidden.
void MahjongTableGame::HideInfoPanel() {
  if (Entity* panel = GetEntity(m_infoPanel)) ShowEntity(panel, FALSE);
}

void MahjongTableGame::HideClockFace() {
  if (Entity* clock = GetClockRoot()) ShowEntity(clock, FALSE);
}

UINT MahjongTableGame::ApplyTrusteeMarkAction(BOOL paused) {
  ActionHeader header = MakeActionHeader(100, 0, 0, 0);
  header.Set(7, 255);
  header.Set(8, 0);
  header.Set(9, 0);
  return Apply(m_trusteeMark, header, TrusteeMarkRecolourTick, 0, 0, paused ? 1 : 0, 2);
}

void MahjongTableGame::OnSortHandArrived() {
  TileRecord* hand = m_places.hands[3];
  SortHand(hand, hand[0].bUsed ? 0 : 1, GetLastStandingIndex(3));
  LayoutSeat(3);
  if (Entity* pointer = GetPointingHand()) FadeTo(pointer, -0.05, 0.0, m_pointingHandEvent, 0, 0, 0, FALSE, 0);
}
