// The table's buttons and the commands behind them: start, the claims, pass,
// ask to see a hand, sort and trustee. The robot presses the same commands.
#include <algorithm>

#include "client/app/game_app.h"
#include "client/connection/mj_game_connection.h"
#include "client/frame/notify_handler.h"
#include "client/seats/game_info.h"
#include "engine/core/actions.h"
#include "engine/core/control.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/render/kind_data.h"
#include "table/mahjong_table_game.h"

namespace {

constexpr int kLocal = 3;
// The local player is seat 3 in tile and layout calls but 6 in the direction QX_GetPointTo
// reports, so the two constants are not interchangeable.
constexpr int kLocalDirection = 6;
constexpr UINT kNoTint = 0xFF00FF;
constexpr int kOperateSide = 40;
constexpr int kSystemSide = 30;
// Cells 0 to 4 of the operate strip are the normal button faces; this one is shared by kong and
// chi while a choice runs.
constexpr int kCancelCell = 5;
constexpr UINT_PTR kKanPaiTimer = 7;
constexpr COLORREF kSystemColour = 255, kSystemTextColour = 0x4B967D, kKanPaiColour = 0x2C5858;

bool LookingOn() {
  CGameAppBase* app = GetGameAppBase();
  return app && app->IsLookOn();
}

void Chat(const CString& line) { AppendChatText(line); }

}  // namespace

// ---- buttons -------------------------------------------------------------------------------

void MahjongTableGame::GetBarButtonFrame(PictureRef* out, UINT controlId) {
  if (!out) return;
  *out = PictureRef{};
  // The output is already emptied above, so an unknown control id leaves the caller an empty
  // frame.
  int picture = -1, x = 0, side = 0;
  switch (controlId) {
    // The cells follow the strip's order, not the order of the ids: 210023 sits in the third cell,
    // at x = 2 * 40 = 80.
    case 210024: picture = m_skinPictures[PIC_OPERATE_BUTTONS], x = 0, side = kOperateSide; break;
    case 210025: picture = m_skinPictures[PIC_OPERATE_BUTTONS], x = kOperateSide, side = kOperateSide; break;
    case 210023: picture = m_skinPictures[PIC_OPERATE_BUTTONS], x = 2 * kOperateSide, side = kOperateSide; break;
    case 210026: picture = m_skinPictures[PIC_OPERATE_BUTTONS], x = 3 * kOperateSide, side = kOperateSide; break;
    case 210027: picture = m_skinPictures[PIC_OPERATE_BUTTONS], x = 4 * kOperateSide, side = kOperateSide; break;
    // The system buttons come from another picture with 30-pixel cells and begin at its third
    // cell, x = 60.
    case 210028: picture = m_commonPictures[PIC_BUFF], x = 2 * kSystemSide, side = kSystemSide; break;
    case 210029: picture = m_commonPictures[PIC_BUFF], x = 3 * kSystemSide, side = kSystemSide; break;
    case 210030: picture = m_commonPictures[PIC_BUFF], x = 4 * kSystemSide, side = kSystemSide; break;
    case 210031: picture = m_commonPictures[PIC_BUFF], x = 5 * kSystemSide, side = kSystemSide; break;
    default: return;
  }
  *out = GetPictureFrameRect(static_cast<UINT>(picture), 0);
  // Keeps the picture id from the frame lookup but narrows the rectangle to the one square cell
  // chosen above.
  out->sourceX = x;
  out->sourceY = 0;
  out->width = side;
  out->height = side;
}

// Makes the picture entity first and then attaches a control to it. Null comes back if either step
// fails, so callers store the id only after testing the result.
Control* MahjongTableGame::CreatePictureButton(int x, int y, const PictureRef* frame, UINT command, COLORREF tint) {
  if (!frame) return nullptr;
  Entity* e = CreatePictureEntity(4, x, y, frame->pictureId, frame->sourceX, frame->sourceY, frame->width,
                                  frame->height, 0, tint);
  if (!e) return nullptr;
  e->SetAlpha(0.8);
  e->Commit();
  Control* c = ApplyControl(e->GetId(), CF_DELETE_DESTROYS_ENTITY | CF_ENTITY_DELETES_CONTROL);
  if (!c) return nullptr;
  c->Enable(TRUE);
  // Entering has a message of its own, while the other four events use the default behaviour.
  // EnableOperateButton repeats this wiring when it enables a button, so a change here belongs
  // there too.
  SetControlMessage(c, IE_ENTER, 210034);
  for (UINT code : {IE_LEAVE, IE_LDOWN, IE_LUP, IE_CLICK}) SetControlMessageOffset(c, code, kDefaultBehaviourBase);
  // The command sits in a slot apart from the mouse events. EnableOperateButton rewrites only
  // those events, so the command survives disabling and enabling.
  SetControlMessage(c, kCommandSlot, command);
  return c;
}

void MahjongTableGame::EnableOperateButton(UINT controlId, BOOL enable) {
  Control* c = GetSceneWorld().GetControl(controlId);
  Entity* e = c ? GetEntity(c->entityId) : nullptr;
  if (!e) return;
  if (enable) {
    e->SetAlpha(0.8);
    BT_SetBackColor(c, 0xFF);
    SetControlMessage(c, IE_ENTER, 210034);
    for (UINT code : {IE_LEAVE, IE_LDOWN, IE_LUP, IE_CLICK}) SetControlMessageOffset(c, code, kDefaultBehaviourBase);
  } else {
    e->SetAlpha(0.3);
    BT_SetBackColor(c, kNoTint);
    // Zeroing all five events makes the button inert while it stays on the table, dimmed to 0.3.
    for (UINT code : {IE_ENTER, IE_LEAVE, IE_LDOWN, IE_LUP, IE_CLICK}) SetControlMessage(c, code, 0);
  }
  e->Commit();
}

Control* MahjongTableGame::GetOperateButton(int button) {
  // The range test relies on PENG being the lowest and PASS the highest button value. A stored id
  // of 0 means there is no control to look up.
  if (button < OperateButton::PENG || button > OperateButton::PASS) return nullptr;
  return m_operateButtons[button] ? GetSceneWorld().GetControl(m_operateButtons[button]) : nullptr;
}

// The kong and chi buttons show their cancel cell while a choice runs.
void MahjongTableGame::SetOperateButtonCancelled(int button, BOOL cancelled) {
  Control* c = GetOperateButton(button);
  Entity* e = c ? GetEntity(c->entityId) : nullptr;
  PictureData* picture = e ? PictureEntity(*e).Data() : nullptr;
  if (!picture) return;
  // Written for kong and chi only: any other button would be given the kong face, cell 1, when
  // restored.
  const int normal = button == OperateButton::CHI ? 2 : 1;
  const int cell = cancelled ? kCancelCell : normal;
  // The cell is turned into an offset by the current picture width: at 40 pixels the cancel face
  // starts at 200 and the normal chi face at 80.
  PictureEntity(*e).SetPicture(picture->pictureId, cell * picture->width, picture->sourceY, picture->width,
                               picture->height, picture->tint);
  e->Commit();
}

// Builds the buttons, bar frames and arrow, with the buttons and arrow at (-100, -100) until
// something places them. Ids are kept instead of pointers, and users look the object up again, so
// one that has gone shows up as null.
void MahjongTableGame::CreateOperateBar() {
  const PictureRef start = GetPictureFrameRect(m_commonPictures[PIC_START], 0);
  const PictureRef kanPai = GetPictureFrameRect(m_commonPictures[PIC_ASK_KANPAI], 0);
  if (Control* c = CreatePictureButton(-100, -100, &start, 210021, 0)) m_nStartButton = c->id;
  if (Control* c = CreatePictureButton(-100, -100, &kanPai, 210022, 0)) m_nKanPaiButton = c->id;
  const struct {
    int button;
    UINT command;
  } operate[] = {{OperateButton::PENG, 210024}, {OperateButton::KONG, 210025}, {OperateButton::CHI, 210023},
                 {OperateButton::HU, 210026},   {OperateButton::PASS, 210027}};
  for (const auto& o : operate) {
    PictureRef frame{};
    GetBarButtonFrame(&frame, o.command);
    if (Control* c = CreatePictureButton(-100, -100, &frame, o.command, kNoTint)) m_operateButtons[o.button] = c->id;
  }
  CreateBarFrames();
  const PictureRef arrow = GetPictureFrameRect(m_commonPictures[PIC_BAR_ARROW], 0);
  if (Entity* e = CreatePictureEntity(4, -100, -100, arrow.pictureId, arrow.sourceX, arrow.sourceY, arrow.width,
                                      arrow.height, 0, kNoTint)) {
    e->ChangeZ(100);
    m_barArrow = e->GetId();
    m_nBarArrow = m_barArrow;
  }
}

// ---- commands ------------------------------------------------------------------------------

// Not waited: only a send that fails ends the game window.
void MahjongTableGame::OnCmdStart() {
  CGameAppBase* app = GetGameAppBase();
  if (!app || app->IsLookOn()) return;
  auto* connection = dynamic_cast<CGameConnection*>(app->GetConnection());
  CString err;
  if (!connection || !connection->SendStart(&err)) {
    CWnd* main = AfxGetMainWnd();
    ::MessageBoxA(main ? main->GetSafeHwnd() : nullptr, err, app->m_pszAppName, MB_OK | MB_ICONINFORMATION);
    // Posted rather than sent, so this handler returns before the window starts to close.
    if (main) ::PostMessageA(main->GetSafeHwnd(), WM_CLOSE, 0, 0);
    return;
  }
  PlayWaveResource(29010, 5);
  if (Control* c = GetSceneWorld().GetControl(m_nStartButton)) ShowControl(c, FALSE);
  // The local player's own ready record, user, room, table and chair followed by four zeros, is
  // handed straight to the notify handler once the send has succeeded.
  const int32_t request[8] = {app->GetUserID(), app->GetRoomID(), app->GetTableNo(), app->GetChairNo(), 0, 0, 0, 0};
  if (auto* notify = dynamic_cast<CMJGameNotifyHandler*>(app->GetNotifyHandler()))
    notify->OnPlayerReady(request, sizeof request);
  // Trustee mode switched on before the start stays in force; a value left over without a visible
  // mark is cleared.
  if (!IsTrusteeMarkShown()) m_nTrustee = 0;
  m_nRobotSteps = 0;
}

// The code selects the sound: 0 for peng, 2 for a kong on the own turn, 4 for an exposed kong, 8
// for chi and 10 for hu.
void MahjongTableGame::PlayClaimVoice(int code) {
  const CString name = ClaimSoundName(code);
  PlayNamedSound(kLocal, name);
}

void MahjongTableGame::OnCmdPeng() {
  if (LookingOn()) return;
  PlayClaimVoice(0);
  HideOperateBar(0);
  RequestPengCall();
  DoPeng();
}

void MahjongTableGame::OnCmdKong() {
  if (LookingOn()) return;
  // With a drawn tile on the local turn, the player must still pick which tiles form the kong. The
  // first press therefore only dims the other tiles and leaves OP_KONG pending, and the second
  // press undoes that; neither sends a request. In other cases the claim is requested at once.
  if (QX_GetPointTo() == kLocalDirection && HasDrawnTile(kLocal)) {
    // The cancel face on the button is the toggle's state, so it must change together with the
    // pending operation and the tile marks.
    if (!IsOperateButtonCancelled(OperateButton::KONG)) {
      PlayClaimVoice(2);
      DimAllButKongCandidates();
      LayoutSeat(kLocal);
      SetPendingOperation(PendingOp::OP_KONG);
      SetOperateButtonCancelled(OperateButton::KONG, TRUE);
    } else {
      ClearSelectionMarks();
      LayoutSeat(kLocal);
      SetPendingOperation(PendingOp::OP_NONE);
      SetOperateButtonCancelled(OperateButton::KONG, FALSE);
    }
    return;
  }
  PlayClaimVoice(4);
  HideOperateBar(0);
  int reply[12] = {};
  // The meld is carried out only when the request returns nonzero.
  if (RequestKongCall(reply)) DoExposedKong();
}

void MahjongTableGame::OnCmdChi() {
  // Chi is accepted only while the pointer is on the local player, and works as a toggle like the
  // kong choice above.
  if (LookingOn() || QX_GetPointTo() != kLocalDirection) return;
  if (!IsOperateButtonCancelled(OperateButton::CHI)) {
    PlayClaimVoice(8);
    ShowOperateButton(OperateButton::KONG, 0);
    ShowOperateButton(OperateButton::PASS, 0);
    // The request is made on the first press, before the player has picked the chow tiles; OP_CHI
    // then stays pending for that choice.
    RequestChiCall();
    DimAllButChowCandidates();
    LayoutSeat(kLocal);
    SetPendingOperation(PendingOp::OP_CHI);
    SetOperateButtonCancelled(OperateButton::CHI, TRUE);
  } else {
    ShowOperateButton(OperateButton::PASS, 1);
    ClearSelectionMarks();
    LayoutSeat(kLocal);
    SetPendingOperation(PendingOp::OP_NONE);
    SetOperateButtonCancelled(OperateButton::CHI, FALSE);
  }
}

void MahjongTableGame::OnCmdHu() { DoHu(); }

// Returns TRUE when the win went through as far as the reply tells, and FALSE when it was refused,
// deferred or not allowed. A looker-on gets FALSE before any sound or change to the bar.
BOOL MahjongTableGame::DoHu() {
  if (LookingOn()) return FALSE;
  PlayClaimVoice(10);
  HideOperateBar(0);
  const ClaimOption* hu = GetClaimOption(CLAIM_REC_HU);
  if (!hu || !hu->bAllowed) return FALSE;
  // A drawn tile in the local hand means the win is self-drawn; without one it claims another
  // player's tile.
  const int reply = HasDrawnTile(kLocal) ? RequestSelfDrawnHu() : RequestHu();
  // This reply leaves the win open: the claim is marked deferred with OP_HU pending, and FALSE
  // tells the caller that it is not finished.
  if (reply == 210050) {
    m_bDeferredClaim = 1;
    SetPendingOperation(PendingOp::OP_HU);
    LayoutSeat(kLocal);
    return FALSE;
  }
  // Only 10100 counts as failure at this point, so a reply of 0 also yields TRUE.
  return reply != 10100;
}

void MahjongTableGame::OnCmdPass() {
  if (LookingOn()) return;
  HideOperateBar(0);
  RequestPass();
}

// A looker-on asks the watched player once per 15 s to show his hand.
void MahjongTableGame::OnCmdKanPai() {
  CGameAppBase* app = GetGameAppBase();
  CGameInfo* info = GetGameInfo();
  // The request makes sense only for a looker-on, during a running round, while the watched hand
  // is still hidden; otherwise the press is ignored without a message.
  if (!app || !app->IsLookOn() || IsHandKnown(kLocal) || !info || !info->IsRoundRunning()) return;
  PlayWaveResource(29010, 5);
  if (CWnd* view = GetTableView()) ::SetTimer(view->GetSafeHwnd(), kKanPaiTimer, 15000, nullptr);
  // The disabled click together with the 15000 ms timer enforces the waiting time. This method
  // only starts the wait and does not enable the button again.
  if (Control* button = GetSceneWorld().GetControl(m_nKanPaiButton)) EnableControlClick(button, FALSE);
  if (auto* connection = dynamic_cast<CMJGameConnection*>(app->GetConnection())) connection->AskKanPai();
  CString line;
  line.Format(" <c=%d>请求%s给我看牌\r\n", static_cast<int>(kKanPaiColour),
              (LPCSTR)app->GetPlayerFullName(app->GetChairNo()));
  Chat(line);
}

void MahjongTableGame::OnCmdSort() {
  // Sorting is refused while the hand animation is busy, and while a claim choice is pending or
  // tiles are dimmed, since the player is then choosing among the tiles as they lie.
  if (IsChainBusy(m_pointingHandEvent) || GetPendingOperation() != PendingOp::OP_NONE || HasDimmedLocalTile()) return;
  Entity* hand = GetPointingHand();
  const int last = GetLastStandingIndex(kLocal);
  const TileRecord* lastPlace = GetTileRecord(AREA_HAND, kLocal, last);
  const TileRecord* first = GetTileRecord(AREA_HAND, kLocal, 0);
  PlayWaveResource(29108, 0x11);
  if (!hand || !lastPlace || !first) return;
  RECT area{};
  GetSeatAreaRect(kLocal, &area);
  const SIZE tile = GetLargeTileSize();
  hand->SetSize(3 * tile.cx, tile.cy);
  hand->SetAlpha(1.0);
  ShowEntity(hand, TRUE);
  // The hand starts one tile width to the right of the last standing tile and a quarter tile down,
  // ready to sweep left across the row.
  MoveEntityTo(hand, area.left + lastPlace->nX + tile.cx, area.top + lastPlace->nY + tile.cy / 4);
  for (UINT id : m_handParticles)
    if (Entity* p = GetEntity(id)) {
      // The emission grows with the length of the hand: a last index of 12 gives 48.
      ParticleEntity(*p).SetEmission(4 * last, 10, nullptr);
      StartParticles(p, 0, 0, 0, FALSE);
    }
  // The target keeps the starting height, so the sweep to the first tile is purely horizontal. No
  // tile record changes in this method; message 210056 is passed along with the move.
  MoveTo(hand, m_pointingHandEvent, area.left + first->nX, area.top + lastPlace->nY + tile.cy / 4, 3, 0, 0, 0.3,
         static_cast<INT>(GetSceneWorld().GetFrameInterval()), 210056, 0, 0, FALSE);
}

void MahjongTableGame::OnCmdTrustee() {
  if (LookingOn()) return;
  // The visibility of the mark decides which way the toggle goes. Without a mark entity the
  // command does nothing.
  Entity* mark = GetTrusteeMark();
  Control* button = m_trusteeButton ? GetSceneWorld().GetControl(m_trusteeButton) : nullptr;
  CString line;
  if (mark && !IsTrusteeMarkShown()) {
    ShowEntity(mark, TRUE);
    // An action not yet activated (trustee from the very start) cannot be
    // resumed: a running one takes its place.
    if (!GetSceneWorld().ResumeAction(m_trusteeMarkAction)) {
      // Remaining actions on the mark are cancelled first so that the new one does not run beside
      // them.
      CancelActions(m_trusteeMark, 3, 1);
      m_trusteeMarkAction = ApplyTrusteeMarkAction(FALSE);
    }
    line.Format("<c=%d>[系统]<c=%d>游戏已进入系统托管状态，点击鼠标左键解除!\r\n", static_cast<int>(kSystemColour),
                static_cast<int>(kSystemTextColour));
    Chat(line);
    m_nTrustee = 3;
    // The button's own click is removed because a left click anywhere now ends trustee mode
    // through the mouse message set below; keeping both could answer one click twice.
    if (button) SetControlMessage(button, IE_CLICK, 0);
    SetMouseMessage(IE_CLICK, 210032, 0);
    SetMouseMessage(IE_RDOWN, 210033, 0);
  } else if (mark) {
    ShowEntity(mark, FALSE);
    // Paused rather than cancelled, so that ResumeAction can pick the same action up the next
    // time.
    PauseActions(m_trusteeMarkAction, 0);
    line.Format("<c=%d>[系统]<c=%d>系统托管终止!\r\n", static_cast<int>(kSystemColour),
                static_cast<int>(kSystemTextColour));
    Chat(line);
    m_nTrustee = 0;
    // Clears the table-wide clicks so that normal play no longer triggers the trustee messages;
    // the button then gets its own click back.
    SetMouseMessage(IE_CLICK, 0, 0);
    SetMouseMessage(IE_RDOWN, 0, 0);
    // A widget's click goes back to the widget, which posts its command.
    if (auto* widget = button ? dynamic_cast<Widget*>(button->owner) : nullptr)
      widget->SetControlSlot(IE_CLICK, 0, 0);
    else if (button)
      SetControlMessage(button, IE_CLICK, 210031);
  }
}
