// The end of a hand on the table: hands laid open, the winner marked, the
// settlement panel with its 确定 button, the ready icons, and the way back
// to waiting for the next hand.
#include <algorithm>
#include <memory>

#include "client/app/game_app.h"
#include "client/seats/game_info.h"
#include "client/seats/table_players.h"
#include "engine/core/control.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/core/widgets.h"
#include "engine/core/world.h"
#include "table/mahjong_variant_table.h"
#include "table/settlement.h"

namespace {

constexpr UINT kConfirmMessage = 210062;
constexpr UINT kPanelDragMessage = 210063;
constexpr UINT kResultSound = 29106;
constexpr UINT kPressSound = 29010;
constexpr UINT kEnterSound = 29011;
constexpr int kOffScreen = -100000;
constexpr int kButtonBelowCentre = 167;

const GameResultRecord* StoredResult(CMJAppGameInfo* info) {
  return info ? reinterpret_cast<const GameResultRecord*>(info->GetResultRecord()) : nullptr;
}

}  // namespace

// ---- MahjongTableGame ----

// Reads the game information's copy, which the framework stored with the
// message's length; the raw body is never read here.
void MahjongTableGame::OnGameResult(const void* /*body*/, size_t /*length*/) {
  CMJAppGameInfo* info = GetGameInfo();
  const GameResultRecord* result = StoredResult(info);
  if (!result) return;
  // Only a hand nobody won sounds here; the variant's OnGameResult plays the winner's sound.
  if (result->nWinnerCount == 0) PlayWaveResource(kResultSound, 0);
  // An earlier result's win effects go now: only a new hand takes them away,
  // and results that come without one would pile them up.
  FlushEntityRemovals();
  HideOperateBar(0);
  ClearSelectionMarks();
  const int chairs = std::min(GetSeatCount(), 4);
  for (int chair = 0; chair < chairs; ++chair) {
    const int seat = ChairToSeat(chair);
    if (seat < 0) continue;
    int list[32];
    std::fill(std::begin(list), std::end(list), -1);
    ClearTileList(list);
    info->GetSeatRow(chair, list);
    const bool won = result->nWinner[chair] > 0;
    if (won) {
      ShowWinEffect(seat);
    }
    LayResultHand(seat, list, won, info->IsResultFlag2000000(), result->nWinningTile);
  }
  // ResetForNextHand gives up while a hand is running, so this has to be cleared before the
  // variant's OnGameResult can call it.
  ClearHandRunning();
}

// ---- MahjongVariantTable ----

void MahjongVariantTable::CreateSceneParts() {
  MahjongTableGame::CreateSceneParts();
  SetSkinFolder("Common");
  m_nReadyPicture = LoadTablePicture("准备.pps", "准备图标", 0xFF00FF);
  const PictureRef ready = GetPictureFrameRect(m_nReadyPicture, 0);
  const int chairs = std::min(GetSeatCount(), 4);
  for (int chair = 0; chair < chairs; ++chair) {
    const POINT at = ReadyIconPos(chair);
    Entity* icon =
        CreatePictureEntity(2, at.x, at.y, m_nReadyPicture, ready.sourceX, ready.sourceY, 76, 32, 0, 0xFF00FF);
    if (!icon) continue;
    icon->ChangeZ(31);
    icon->SetSize(76, 32);
    icon->Commit();
    m_readyIcons[chair] = icon->GetId();
  }
  // The panel waits off screen until DrawSettlement moves it in.
  if (Entity* panel = CreatePlane(4, kOffScreen, kOffScreen, settlement::kPanelWidth, settlement::kPanelHeight,
                                  0xFF00FF, 0)) {
    panel->SetZ(10);
    panel->Commit();
    m_nSettlementPanel = panel->GetId();
    SetControlMessage(ApplyControl(panel->GetId(), 0), IE_LDRAG, kPanelDragMessage);
  }
  // Loaded under the name 确定 before CreateButton asks for the picture by that name.
  LoadTablePicture("确定.pps", "确定", 0xFF00FF);
  if (Button* button = CreateButton("确定", kConfirmMessage, "", 0)) {
    m_nSettlementButton = button->GetControlId();
    // Replaces the 100000 set by CreateButton: one above the panel's 10, so the button stays on
    // top of it.
    button->SetZ(11);
  }
}

// The scene world takes ownership on registration, so callers hold a plain pointer and must not
// delete it. When Create fails the button is removed with Destroy and the caller gets null.
Button* MahjongVariantTable::CreateButton(const char* picture, UINT message, const char* tooltip, UINT drawFlags) {
  Button* button = RegisterEngineObject(GetSceneWorld(), std::make_unique<Button>());
  if (!button->Create(picture, message, 0, 0)) {
    button->Destroy();
    return nullptr;
  }
  // The leave sound is a boolean on purpose: it names no sound, so leaving is silent.
  button->SetSounds(ScriptValue(INT(kPressSound)), ScriptValue(INT(kEnterSound)), ScriptValue(false));
  if (Entity* entity = button->GetEntity()) entity->SetFlags(drawFlags);
  if (tooltip && *tooltip) {
    button->SetTag(tooltip);
    // The slots keep an address, not the text, so it comes from the button's own tag rather than
    // the caller's tooltip. The tag must not change while the slots use it.
    const auto tag = reinterpret_cast<UINT_PTR>(button->GetTag().c_str());
    button->GetControl()->SetSlot(IE_HOVER, 91, 0, tag);
    button->GetControl()->SetSlot(IE_HOVEREND, 92, 0, tag);
  }
  button->SetZ(100000);
  return button;
}

// Shares the spot of the seat's wind mark. A chair without a seat gives a point off the table,
// through GetDirectionMarkPos.
POINT MahjongVariantTable::ReadyIconPos(int chair) {
  POINT at{};
  GetDirectionMarkPos(ChairToSeat(chair), &at);
  return at;
}

void MahjongVariantTable::PlaceCentreParts() {
  // The seat areas decide where the icons sit, so they are placed again together with the other
  // centre parts.
  MahjongTableGame::PlaceCentreParts();
  for (int chair = 0; chair < 4; ++chair)
    if (Entity* icon = GetReadyIcon(chair)) {
      const POINT at = ReadyIconPos(chair);
      MoveEntityTo(icon, at.x, at.y);
    }
}

// Null for a chair outside 0 to 3 or an icon that was never made, so callers need no range check
// of their own.
Entity* MahjongVariantTable::GetReadyIcon(int chair) {
  return chair >= 0 && chair < 4 && m_readyIcons[chair] ? GetEntity(m_readyIcons[chair]) : nullptr;
}

// The chair comes from a server notification: one outside the seats is ignored.
void MahjongVariantTable::ShowReadyIcon(int chair) {
  Entity* icon = GetReadyIcon(chair);
  if (!icon) return;
  ShowEntity(icon, TRUE);
  InvalidateScreen();
}

void MahjongVariantTable::HideReadyIcons() {
  for (int chair = 0; chair < 4; ++chair)
    if (Entity* icon = GetReadyIcon(chair)) ShowEntity(icon, FALSE);
}

void MahjongVariantTable::OnGameResult(const void* body, size_t length) {
  // Comes first because it lays out the hands and clears the running flag that ResetForNextHand
  // tests.
  MahjongTableGame::OnGameResult(body, length);
  CMJAppGameInfo* info = GetGameInfo();
  const GameResultRecord* result = StoredResult(info);
  if (!result) return;
  const int winner = info->GetResultWord170();
  if (winner != -1) {
    const int seat = ChairToSeat(winner);
    if (seat >= 0) PlayNamedSound(seat, "hu1");
  }
  // With the trustee mark shown the panel is skipped and the next hand is prepared at once.
  if (IsTrusteeMarkShown())
    ResetForNextHand();
  else
    DrawSettlement(*result);
}

void MahjongVariantTable::DrawSettlement(const GameResultRecord& record) {
  Entity* panel = GetSettlementPanel();
  auto* app = dynamic_cast<CGameApp*>(GetGameAppBase());
  CMJAppGameInfo* info = GetGameInfo();
  if (!panel || !app || !info) return;
  CanvasEntity canvas(*panel);
  // The canvas keeps what was drawn on it, so the last hand's texts have to go first.
  canvas.Clear();
  const PictureRef back = GetPictureFrameRect(GetSettlementPicture(), 0);
  if (back.width > 0 && back.height > 0)
    DrawPlaneTopLeft(m_nSettlementPanel, 0, 0, back.width, back.height, GetSettlementPicture(), 0, 1.0, 0.0);
  canvas.SetFont(12, 400, "宋体");
  settlement::People people;
  for (int c = 0; c < 4; ++c) people.names[c] = app->GetPlayerName(c);
  // -1 matches no column, so a looker-on sees all four in the common colour.
  people.ownColumn = app->IsLookOn() ? -1 : app->GetChairNo();
  people.liableChair = record.nLiableUserId != 0 ? app->GetUserChairNo(record.nLiableUserId) : -1;
  SeatResultRecord seats[4];
  for (int c = 0; c < 4; ++c) seats[c] = info->GetSeatResult(c);
  for (const settlement::Text& text : settlement::Layout(record, seats, people)) {
    canvas.SetTextColor(text.colour);
    canvas.DrawText(text.x, text.y, text.text);
  }
  // Each result brings the panel back to the middle, wherever it was dragged. The button lies 167
  // below the centre of a panel 383 high, about 24 above its lower edge.
  const int cx = GetWorldWidth() / 2, cy = GetWorldHeight() / 2;
  MoveEntityTo(panel, cx, cy);
  ShowEntity(panel, TRUE);
  if (Control* button = GetSettlementButton()) {
    if (button->entity) {
      MoveEntityTo(button->entity, cx, cy + kButtonBelowCentre);
      ShowEntity(button->entity, TRUE);
    }
  }
}

void MahjongVariantTable::ResetForNextHand() {
  auto* app = dynamic_cast<CGameApp*>(GetGameAppBase());
  // Nothing is changed while a table timer or a hand is running, or without the application or its
  // main window.
  if (!app || !AfxGetMainWnd() || app->GetTableTimerID() != 0 || IsHandRunning()) return;
  if (CMJAppGameInfo* info = GetGameInfo()) info->SetState(0);
  ResetTable();
  if (CMJAppTablePlayers* players = app->GetTablePlayers()) {
    players->SetAllBanker(FALSE);
    players->SetAllReady(FALSE);
  }
  HideInfoPanel();
  HideClockFace();
  RedrawTable(100);
  // A looker-on gets the cleared table but no bars and no start button.
  if (app->IsLookOn()) return;
  ShowBars(0);
  ShowStartButton();
  // With the trustee mark shown the start is given without a click.
  if (IsTrusteeMarkShown()) OnCmdStart();
}

INT MahjongVariantTable::OnOtherControl(UINT id, UINT_PTR parameter, UINT /*target*/) {
  Control* button = GetSettlementButton();
  Entity* buttonEntity = button ? button->entity : nullptr;
  Entity* panel = GetSettlementPanel();
  if (id == kConfirmMessage) {
    // Hidden before the reset, which may return early; the panel closes either way.
    if (buttonEntity) ShowEntity(buttonEntity, FALSE);
    if (panel) ShowEntity(panel, FALSE);
    ResetForNextHand();
  } else if (id == kPanelDragMessage) {
    const auto* state = reinterpret_cast<const InputState*>(parameter);
    // Drags are dropped while the panel is hidden or an action is still running on it.
    if (state && panel && panel->IsVisible() && !GetSceneWorld().HasActionOnEntity(panel->GetId())) {
      MoveEntityBy(panel, state->dx, state->dy);
      // The button is an entity of its own and has to follow by the same step.
      if (buttonEntity) MoveEntityBy(buttonEntity, state->dx, state->dy);
    }
  }
  return 1;
}
