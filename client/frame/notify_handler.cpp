/*
 * Routes one server message at a time from its numeric id to a handler, which passes the news on
 * to the app, the chat pane, the player list, the table pane or the table game. Dispatch checks
 * the body's length first, so the handlers read fixed int positions without checking again. The
 * mahjong level tries its own ids before it falls back to the base switch, and because the
 * handlers are virtual that base switch still reaches the overrides. No state is kept here: the
 * app and window links are looked up at each use, and a step whose link is null is skipped.
 */
#include "client/frame/notify_handler.h"

#include <cstring>

#include "client/app/game_app.h"
#include "client/frame/frame_links.h"
#include "client/protocol/game_protocol.h"
#include "client/seats/game_info.h"
#include "client/seats/table_players.h"
#include "net/vek_log.h"
#include "platform/user/msgbox.h"
#include "rules/logic_utils.h"

namespace {

// The casts give null both when the object does not exist yet or any more and when it is of
// another type, so callers test the result instead of assuming a running app.
CGameApp* App() { return dynamic_cast<CGameApp*>(AfxGetApp()); }
// A cross-cast from the main window to the pane interface; the four pane and game lookups below
// inherit its null result or the app's.
GameFramePanes* Frame() { return dynamic_cast<GameFramePanes*>(AfxGetMainWnd()); }
ChatPaneLink* Chat() { return Frame() ? Frame()->GetChatPane() : nullptr; }
PlayerListLink* Players() { return Frame() ? Frame()->GetPlayerList() : nullptr; }
MJTablePaneLink* TablePane() { return Frame() ? Frame()->GetTablePaneOps() : nullptr; }
TableGame* Game() { return App() ? App()->GetGame() : nullptr; }

// The body's int at index; the dispatch checked the length before.
int32_t IntAt(const void* body, int index) {
  // Copied rather than read through an int pointer, because the body has no promised alignment.
  // The index counts ints, not bytes: index 3 reads bytes 12 to 15.
  int32_t v;
  std::memcpy(&v, static_cast<const char*>(body) + 4 * index, 4);
  return v;
}

void ShowBox(const char* text, int seconds, UINT style) {
  // Without an app or its message boxes the text goes to the log, so the message is not lost while
  // the program starts or shuts down.
  MessageBoxLink* boxes = App() ? App()->GetMessageBoxes() : nullptr;
  if (boxes)
    boxes->ShowConfirmBox(text, seconds, style);
  else
    VekLogPrintf("notify: %s", text);
}

void CloseMainWindow() {
  // Posted, not sent: the handler that asks for the close returns before the window starts to go
  // down.
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
}

// Chairs a notification names are taken only inside the table's records.
bool ValidChair(int chair) { return chair >= 0 && chair < MAX_SEATED_RECORDS; }

}  // namespace

// ---- CGameNotifyHandler
// ------------------------------------------------------------------------

BOOL CGameNotifyHandler::Accept(int id, const void* body, size_t length) {
  if (IsNotificationLongEnough(id, body, length)) return TRUE;
  VekLogPrintf("notify: refused notification %d with a body of %zu bytes", id, length);
  return FALSE;
}

BOOL CGameNotifyHandler::Dispatch(int id, const void* body, size_t length) {
  // This check must stay ahead of the switch, since the handlers call IntAt at fixed positions and
  // have no length test of their own.
  if (!Accept(id, body, length)) return FALSE;
  switch (id) {
    case GAME_SCORES: OnScoresChanged(body, length); break;
    case GAME_ABORTED: OnGameAborted(body, length); break;
    case GAME_CHAT: OnChat(body, length); break;
    case GAME_CALL_PLAYER: OnCallPlayer(body, length); break;
    case GAME_HALL_FORWARD: OnHallForward(body, length); break;
    case GAME_LOOKON_LEFT: OnLookOnLeft(body, length); break;
    case GAME_SILVER_SHORT: OnSilverShort(body, length); break;
    default: VekLogPrintf("notify: no handler for notification %d", id); break;
  }
  return TRUE;
}

void CGameNotifyHandler::OnScoresChanged(const void* body, size_t length) {
  // Without an app the loop does not run at all, but the player list below is still told.
  CGameApp* app = App();
  const int n = ScoreEntryCount(body, length);
  for (int i = 0; app && i < n; ++i) {
    GameScoreEntry e;
    // Entries lie back to back after the head, so entry i starts at kScoresHeadBytes + i *
    // sizeof(e). The copy gives an aligned local to read from.
    std::memcpy(&e, static_cast<const char*>(body) + kScoresHeadBytes + sizeof(e) * i, sizeof(e));
    GamePlayerRecord* rec = app->FindUser(e.nUserId);
    // An entry for a user the app has no record of is skipped; the remaining entries still count.
    if (!rec) continue;
    rec->nSilver = e.nSilver;
    rec->nScore = e.nScore;
    rec->nLevel = e.nPlayerInt21;
    // The title field is half the entry's level text: cut, always terminated.
    const size_t len = strnlen(e.szLevel, std::min(sizeof(e.szLevel), sizeof(rec->szLevelTitle) - 1));
    // Clearing the whole field first removes the tail of a longer old title and supplies the
    // terminator, as len is at most one less than the field's size.
    std::memset(rec->szLevelTitle, 0, sizeof(rec->szLevelTitle));
    std::memcpy(rec->szLevelTitle, e.szLevel, len);
  }
  // Told last, when the records already hold the new silver, score and level.
  if (PlayerListLink* list = Players()) list->NotePlayers(body, length);
}

void CGameNotifyHandler::OnGameAborted(const void*, size_t) {
  if (GameFramePanes* frame = Frame()) frame->ClearCloseOnPlayerExit();
  if (MJTablePaneLink* pane = TablePane()) pane->ResetTable();
  CGameAppBase::ShowWaitText(nullptr, FALSE);
  if (CGameApp* app = App()) app->Disconnect();
}

void CGameNotifyHandler::OnChat(const void* body, size_t length) {
  if (ChatPaneLink* chat = Chat()) chat->NoteChatLine(body, length);
}

void CGameNotifyHandler::OnCallPlayer(const void* body, size_t length) {
  if (ChatPaneLink* chat = Chat()) chat->NoteCallLine(body, length);
  CGameApp* app = App();
  // Int 4 is the user being called. Everyone gets the chat line, but the sound plays only when
  // that user is the local one.
  if (app && IntAt(body, 4) == app->GetUserID()) app->PlayGameSound(29012, 1);
}

void CGameNotifyHandler::OnHallForward(const void* body, size_t) {
  CGameApp* app = App();
  CWnd* main = AfxGetMainWnd();
  // The hall is a separate window, so it gets this program's main window handle and the body's
  // first int packed into the two message parameters. A missing main window is sent as a null
  // handle.
  if (app && app->GetHallWnd())
    ::PostMessage(app->GetHallWnd(), WM_HALL_USERNOTIFY, reinterpret_cast<WPARAM>(main ? main->GetSafeHwnd() : nullptr),
                  IntAt(body, 0));
}

void CGameNotifyHandler::OnLookOnLeft(const void* body, size_t) {
  CGameApp* app = App();
  GamePlayerRecord* rec = app ? app->FindUser(IntAt(body, 0)) : nullptr;
  // An unknown user ends the handler here, as both calls below need the record.
  if (!rec) return;
  if (ChatPaneLink* chat = Chat()) chat->NoteWatcherLeave(rec);
  if (PlayerListLink* list = Players()) list->NotePlayerLeave(rec);
}

void CGameNotifyHandler::OnSilverShort(const void* body, size_t) {
  CGameApp* app = App();
  CString text;
  // The name comes from the user id in int 0; without an app the sentence is built with an empty
  // name.
  text.Format("%s的银子不够了，这一桌游戏结束。", app ? (LPCSTR)app->GetUserName(IntAt(body, 0)) : "");
  ShowBox(text, 5, 0);
  // The close is requested only after ShowBox has returned.
  CloseMainWindow();
}

// ---- CMJGameNotifyHandler
// ----------------------------------------------------------------------

BOOL CMJGameNotifyHandler::Dispatch(int id, const void* body, size_t length) {
  // Checked before the switch because the cases below call their handlers directly, without
  // passing through the base Dispatch.
  if (!Accept(id, body, length)) return FALSE;
  switch (id) {
    case GAME_STARTED: OnGameStarted(body, length); break;
    case GAME_RESULT: OnGameResult(body, length); break;
    case GAME_START: OnPlayerReady(body, length); break;
    case MJ_TILE_DISCARDED: OnTileDiscarded(body, length); break;
    case MJ_TILE_DRAWN: OnTileDrawn(body, length); break;
    case MJ_KANPAI_ASK: OnKanPaiAsk(body, length); break;
    case MJ_KANPAI_RESULT: OnKanPaiReply(body, length); break;
    case MJ_OWN_HAND: OnOwnHand(body, length); break;
    case MJ_TURN_TIMEOUT: OnTurnTimeout(body, length); break;
    case MJ_PENG_CALLED: OnPengCalled(body, length); break;
    case MJ_PENG_MADE: OnPengMade(body, length); break;
    case MJ_CHI_CALLED: OnChiCalled(body, length); break;
    case MJ_CHI_MADE: OnChiMade(body, length); break;
    case MJ_KONG_CALLED: OnKongCalled(body, length); break;
    // Three kinds of kong share one handler; the id travels along so that the game can still tell
    // them apart.
    case MJ_EXPOSED_KONG_MADE:
    case MJ_CONCEALED_KONG_MADE:
    case MJ_ADDED_KONG_MADE: OnKongMade(id, body, length); break;
    case MJ_FLOWER_REPLACED: OnFlowerReplaced(body, length); break;
    case MJ_IDLE_REPORT: OnIdleKick(body, length); break;
    case MJ_GAME_NOTICE: OnGameNotice(body, length); break;
    // Ids not listed above go to the base, which checks the body a second time. Its switch calls
    // virtual handlers, so GAME_ABORTED and GAME_SCORES still arrive at this level's overrides.
    default: return CGameNotifyHandler::Dispatch(id, body, length);
  }
  return TRUE;
}

void CMJGameNotifyHandler::OnScoresChanged(const void* body, size_t length) {
  CGameNotifyHandler::OnScoresChanged(body, length);
}

void CMJGameNotifyHandler::OnGameAborted(const void* body, size_t length) {
  // The base goes first: the table is reset and the connection dropped before the box appears.
  CGameNotifyHandler::OnGameAborted(body, length);
  CWnd* main = AfxGetMainWnd();
  if (main) main->SetForegroundWindow();
  CGameApp* app = App();
  const CString name = app ? app->GetPlayerFullName(IntAt(body, 1)) : CString();
  CString text;
  // A non-zero int 2 selects the forced-exit text with its penalty. The amounts are negated for
  // display, so -200 in int 6 reads as 200; widening to 64 bits first keeps the negation of the
  // smallest int from overflowing.
  if (IntAt(body, 2) != 0)
    text.Format("%s 已经强行退出，游戏结束。(扣除%d两,%d分)", (LPCSTR)name, ClampToInt(-int64_t{IntAt(body, 6)}),
                ClampToInt(-int64_t{IntAt(body, 5)}));
  else
    text.Format("%s 已经离开，游戏结束。", (LPCSTR)name);
  // With no main window there is nothing to close, and the box is left out too.
  if (!main) return;
  ShowBox(text, 10, 0x41);
  CloseMainWindow();
}

void CMJGameNotifyHandler::OnGameStarted(const void* body, size_t length) {
  CGameApp* app = App();
  // The start record is loaded before the others are told, because the chat, the plates and the
  // game are called without the body.
  if (CMJAppGameInfo* info = app ? app->GetGameInfo() : nullptr) info->LoadStartRecord(body, length);
  if (ChatPaneLink* chat = Chat()) chat->NoteRoundInfo();
  if (CTablePlayers* plates = app ? app->GetTablePlayers() : nullptr) plates->OnGameStarted();
  if (TableGame* game = Game()) game->OnGameStart();
}

void CMJGameNotifyHandler::OnGameResult(const void* body, size_t length) {
  CGameApp* app = App();
  if (CMJAppGameInfo* info = app ? app->GetGameInfo() : nullptr) info->LoadResultRecord(body, length);
  if (PlayerListLink* list = Players()) list->NoteResults(body, length);
  if (ChatPaneLink* chat = Chat()) chat->NoteRoundResult(body, length);
  // The table pane is reset before the game receives the result, so whatever the game puts on the
  // table for it is not wiped by the reset.
  if (MJTablePaneLink* pane = TablePane()) pane->ResetTable();
  if (TableGame* game = Game()) game->OnGameResult(body, length);
  CWnd* main = AfxGetMainWnd();
  // The window is looked up again after the game has handled the result, and the pane hears of the
  // finished hand last.
  if (main && main->GetSafeHwnd())
    if (MJTablePaneLink* pane = TablePane()) pane->OnHandFinished();
}

void CMJGameNotifyHandler::OnPlayerReady(const void* body, size_t length) {
  const int chair = IntAt(body, 3);
  // The chair comes from the network and is passed on as a seat number, so an out-of-range one is
  // logged and dropped before the chat or the plates see it.
  if (!ValidChair(chair)) {
    VekLogPrintf("notify: refused a ready player at chair %d", chair);
    return;
  }
  if (ChatPaneLink* chat = Chat()) chat->NotePlayerStarted(body, length);
  CGameApp* app = App();
  if (CTablePlayers* plates = app ? app->GetTablePlayers() : nullptr) plates->MarkReady(chair);
}

void CMJGameNotifyHandler::OnTileDiscarded(const void* body, size_t length) {
  if (MJTablePaneLink* pane = TablePane()) pane->RestartClock();
  if (TableGame* game = Game()) game->OnTileDiscarded(body, length);
}

void CMJGameNotifyHandler::OnKanPaiAsk(const void* body, size_t) {
  CGameApp* app = App();
  const int asker = IntAt(body, 0);
  // A request is dropped silently, with no answer sent from here, when the user rejects such
  // requests in general or has this asker marked unwelcome.
  if (!app || app->IsRejectKanPaiAsk() || app->IsUnwelcome(asker)) return;
  if (PlayerListLink* list = Players()) list->NoteAskLook(asker);
}

void CMJGameNotifyHandler::OnKanPaiReply(const void* body, size_t length) {
  if (TableGame* game = Game()) game->OnKanPaiReply(body, length);
  if (ChatPaneLink* chat = Chat()) chat->NoteLookPermission(body, length);
}

void CMJGameNotifyHandler::OnIdleKick(const void*, size_t) {
  CWnd* main = AfxGetMainWnd();
  if (CGameApp* app = App()) app->NotifyLobby(main ? main->GetSafeHwnd() : nullptr);
  ::MessageBox(nullptr, "网络连接中断，请重新登录大厅", "", MB_OK);
  // The message box runs its own message loop, during which the main window may have been closed,
  // so the pointer is fetched again instead of reusing the one from before the box.
  if ((main = AfxGetMainWnd()) != nullptr) main->DestroyWindow();
}

void CMJGameNotifyHandler::OnTileDrawn(const void* body, size_t length) {
  // This handler and those after it hand the body unchanged to the table game; with no game the
  // notification has no effect.
  if (TableGame* game = Game()) game->OnTileDrawn(body, length);
}
void CMJGameNotifyHandler::OnOwnHand(const void* body, size_t length) {
  if (TableGame* game = Game()) game->OnOwnHand(body, length);
}
void CMJGameNotifyHandler::OnTurnTimeout(const void* body, size_t length) {
  if (TableGame* game = Game()) game->OnTurnTimeout(body, length);
}
void CMJGameNotifyHandler::OnPengCalled(const void* body, size_t length) {
  if (TableGame* game = Game()) game->OnPengCalled(body, length);
}
void CMJGameNotifyHandler::OnPengMade(const void* body, size_t length) {
  if (TableGame* game = Game()) game->OnPengMade(body, length);
}
void CMJGameNotifyHandler::OnChiCalled(const void* body, size_t length) {
  if (TableGame* game = Game()) game->OnChiCalled(body, length);
}
void CMJGameNotifyHandler::OnChiMade(const void* body, size_t length) {
  if (TableGame* game = Game()) game->OnChiMade(body, length);
}
void CMJGameNotifyHandler::OnKongCalled(const void* body, size_t length) {
  if (TableGame* game = Game()) game->OnKongCalled(body, length);
}
void CMJGameNotifyHandler::OnKongMade(int id, const void* body, size_t length) {
  if (TableGame* game = Game()) game->OnKongMade(id, body, length);
}
void CMJGameNotifyHandler::OnFlowerReplaced(const void* body, size_t length) {
  if (TableGame* game = Game()) game->OnFlowerReplaced(body, length);
}
void CMJGameNotifyHandler::OnGameNotice(const void* body, size_t length) {
  if (TableGame* game = Game()) game->OnGameNotice(body, length);
}

// ---- CMJAppNotifyHandler
// -----------------------------------------------------------------------

BOOL CMJAppNotifyHandler::Dispatch(int id, const void* body, size_t length) {
  return CMJGameNotifyHandler::Dispatch(id, body, length);
}

void CMJAppNotifyHandler::OnPlayerReady(const void* body, size_t length) {
  CMJGameNotifyHandler::OnPlayerReady(body, length);
  const int chair = IntAt(body, 3);
  // The base handler returns nothing, so its refusal cannot be seen from here and the chair is
  // tested again. The refusal itself was already logged there.
  if (!ValidChair(chair)) return;
  if (TableGame* game = Game()) game->ShowReadyIcon(chair);
}
