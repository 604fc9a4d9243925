// The mahjong client's application object: the owner of the framework's
// long-lived objects, the table game among them, and of the three [GAMESET]
// settings.
#pragma once

#include "client/app/game_app.h"
#include "client/connection/mj_game_connection.h"
#include "client/dialogs/player_info_dlg.h"
#include "client/frame/notify_handler.h"
#include "client/seats/game_info.h"
#include "client/seats/table_players.h"
#include "client/skin/skin_config.h"
#include "client/ui/comm_thread.h"
#include "client/ui/game_msg_box.h"
#include "table/mahjong_variant_table.h"

class CMJGameApp : public CGameApp {
 public:
  CMJGameApp();

  BOOL InitInstance() override;
  int ExitInstance() override;

  GameServerLink* GetConnection() override { return &m_connection; }
  BOOL IsQuickCatch() override { return m_nQuickCatch != 0 ? 1 : 0; }
  BOOL IsSilence() override { return m_nSilence; }
  BOOL IsRejectKanPaiAsk() override { return m_nRejectKanPaiAsk; }
  void ShowSettingsDialog() override;
  // The player details dialog, made once beside the player list, then moved
  // and refilled on every request.
  void ShowPlayerDetails(GamePlayerRecord* record) override;
  // The details dialog while its window exists, else null.
  CPlayerInfoDlg* GetPlayerInfoDlg() const;
  CSkinConfig* GetSkinConfig() override { return &m_skin; }
  void* GetGameOptions() override { return m_gameInfo.GetOptionRecord(); }
  CMJAppTablePlayers* GetTablePlayers() override { return &m_tablePlayers; }
  CMJAppGameInfo* GetGameInfo() override { return &m_gameInfo; }
  CGameNotifyHandler* GetNotifyHandler() override { return &m_notify; }

  void LoadGameSet();
  void SaveGameSet();

  int m_nSilence = 0;
  int m_nRejectKanPaiAsk = 0;
  int m_nQuickCatch = 0;
  CMJAppConnection m_connection;

  CMJSkinConfig m_skin;
  CMJAppGameInfo m_gameInfo;
  CMJAppTablePlayers m_tablePlayers;
  // The table game lives as long as the application; the table pane attaches it.
  MahjongVariantTable m_game;

 protected:
  CRuntimeClass* GetCommThreadClass() override { return RUNTIME_CLASS(CGameCommThread); }
  TableGame* GetTableGame() override { return &m_game; }
  MessageBoxLink* GetMessageBoxes() override { return &m_boxes; }
  BOOL GetFrameClasses(CRuntimeClass** doc, CRuntimeClass** frame, CRuntimeClass** view) override;

 private:
  CGameMessageBoxes m_boxes;
  CMJAppNotifyHandler m_notify;
  // The dialog deletes itself when its window goes with the main window; its
  // window says whether the object is still there.
  CPlayerInfoDlg* m_pPlayerInfoDlg = nullptr;
  HWND m_hPlayerInfoDlg = nullptr;
};
