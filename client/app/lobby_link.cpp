/*
 * Receives the lobby's WM_COPYDATA blocks. HandleCopyData checks a block's kind and size, decrypts
 * it into a local buffer and passes it to the handler for that kind. The handlers reach the
 * application and the frame's window through virtual methods, and act by calling the game server
 * connection or by sending messages to that window.
 */
#include "client/app/lobby_link.h"

#include <cstring>
#include <vector>

#include "net/vek_log.h"

namespace {

constexpr int kMaxNoticeSeconds = 24 * 60 * 60;

// The fewest decrypted bytes a kind's handler reads.
size_t RecordSize(ULONG_PTR kind) {
  switch (kind) {
    case COPYDATA_TABLE_SNAPSHOT: return SNAPSHOT_PLAYERS_OFFSET;
    case COPYDATA_LOOKON_ENTER:
    case COPYDATA_SHOW_PLAYER: return sizeof(GamePlayerRecord);
    case COPYDATA_PLAYER_EXIT: return sizeof(LobbyPlayerExit);
    // Zero also stands for a kind not handled here; HandleCopyData then returns FALSE without a
    // log line.
    default: return 0;
  }
}

}  // namespace

UINT NoticePeriodMs(int seconds) {
  if (seconds <= 0) return 0;
  // Capping before the multiplication keeps the result in range: 86400 seconds become 86400000 ms.
  if (seconds > kMaxNoticeSeconds) seconds = kMaxNoticeSeconds;
  return static_cast<UINT>(seconds) * 1000u;
}

BOOL CLobbyLinkHandler::HandleCopyData(const COPYDATASTRUCT* data) {
  if (data == nullptr) return FALSE;
  size_t need = RecordSize(data->dwData);
  if (need == 0) return FALSE;
  // Decryption keeps the length, so the size can be tested beforehand. A 320-byte player record
  // passes as 320 bytes or as 336 with a padding block; a snapshot needs 620, so its smallest
  // payload is 624.
  if (data->lpData == nullptr || data->cbData < need || data->cbData % 16 != 0) {
    VekLogPrintf("lobby: refused kind %lu of %u bytes", static_cast<unsigned long>(data->dwData), data->cbData);
    return FALSE;
  }
  std::vector<BYTE> plain(data->cbData);
  if (!DecryptLobbyData(static_cast<int>(data->cbData), plain.data(), data->lpData)) {
    VekLogPrintf("lobby: kind %lu of %u bytes does not decrypt", static_cast<unsigned long>(data->dwData),
                 data->cbData);
    return FALSE;
  }
  switch (data->dwData) {
    case COPYDATA_TABLE_SNAPSHOT:
      OnTableSnapshot(plain.data(), plain.size());
      break;
    case COPYDATA_LOOKON_ENTER: {
      GamePlayerRecord record;
      std::memcpy(&record, plain.data(), sizeof record);
      OnLookOnEnter(record);
      break;
    }
    case COPYDATA_PLAYER_EXIT: {
      LobbyPlayerExit exit;
      std::memcpy(&exit, plain.data(), sizeof exit);
      OnPlayerExitCopy(exit);
      break;
    }
    case COPYDATA_SHOW_PLAYER:
      // The record is handed over in place. Its handler uses SendMessageA, which returns only once
      // the window has dealt with it, so plain outlives the pointer; a posted message would not
      // allow that.
      OnShowPlayerCopy(*reinterpret_cast<GamePlayerRecord*>(plain.data()));
      break;
  }
  // TRUE means decrypted and dispatched, not that the handler succeeded.
  return TRUE;
}

void CLobbyLinkHandler::OnTableSnapshot(const void* snapshot, size_t length) {
  CGameAppBase* app = LinkApp();
  BOOL ok = app->LoadTableSnapshot(snapshot, length);
  CString err;
  if (ok) {
    // The notice timer runs only for a snapshot taken and a period set.
    if (UINT period = NoticePeriodMs(app->GetRoom().nNoticePeriod)) ::SetTimer(LinkWindow(), NOTICE_TIMER_ID, period, nullptr);
    GameServerLink* conn = app->GetConnection();
    if (conn == nullptr) VekLogWrite("lobby: there is no game server connection to enter the game");
    ok = conn != nullptr && conn->EnterGame(&err);
  }
  if (ok) {
    ::PostMessageA(LinkWindow(), WM_VIEW_INIT, 0, 0);
    return;
  }
  CGameAppBase::ShowWaitText(err, TRUE);
  // The close is posted only after this wait, so the text stays up for two seconds.
  Wait(2000);
  ::PostMessageA(LinkWindow(), WM_CLOSE, 0, 0);
}

void CLobbyLinkHandler::OnLookOnEnter(const GamePlayerRecord& record) {
  CGameAppBase* app = LinkApp();
  for (int i = 0; i < MAX_LOOKON_RECORDS; ++i) {
    GamePlayerRecord* slot = app->GetLookOnRecord(i);
    if (slot->nUserID != 0) continue;
    *slot = record;
    // The stored slot is passed, not the parameter, which is a local of HandleCopyData and ends
    // with its case.
    NotifyWatcherEnter(*slot);
    return;
  }
  VekLogPrintf("lobby: no free looker-on slot for user %d", record.nUserID);
}

void CLobbyLinkHandler::OnPlayerExitCopy(const LobbyPlayerExit& exit) {
  CGameAppBase* app = LinkApp();
  if (!IsCloseOnPlayerExit()) return;
  // The block must name this table and this hall window. The record carries the handle as 32 bits,
  // so the window's own handle is cut to the same width before comparing.
  if (exit.nTableNo != app->GetTableNo() ||
      exit.nHallWnd != static_cast<int32_t>(reinterpret_cast<uintptr_t>(app->GetHallWnd())))
    return;
  // A looker-on's client sends no LeaveGame. Otherwise the user and chair come from the block, and
  // without a connection the step is skipped.
  if (!app->IsLookOn()) {
    if (GameServerLink* conn = app->GetConnection()) conn->LeaveGame(exit.nUserID, exit.nChairNo);
  }
  ResetTablePane();
  OnPlayerExit(exit);
}

void CLobbyLinkHandler::OnShowPlayerCopy(GamePlayerRecord& record) {
  ::SendMessageA(LinkWindow(), WM_SHOW_PLAYER, reinterpret_cast<WPARAM>(&record), 0);
}
