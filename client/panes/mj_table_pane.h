// What the two mahjong table panes share: the turn clock's timer id, the
// claim button's colours, the two fonts and the application's table objects.
#pragma once

#include "client/app/game_app.h"
#include "platform/mfc/afxwin.h"

class CImageButton;
class CMJAppGameInfo;

namespace mj_table_pane {

// The mahjong panes' turn clock (the pane base's own id is 1000).
constexpr UINT_PTR kClockTimer = 10000;
// The look request's answer time-out, set on the GDI pane.
constexpr UINT_PTR kLookTimer = 7;

CGameApp* App();
TableGame* Game();
CMJAppTablePlayers* TablePlayers();
CMJAppGameInfo* GameInfo();

// Disabled: the default colours; enabled: red in colours 2, 0 and 4.
void EnableClaimButton(CImageButton* button, BOOL enable);
// The label font "楷体_GB2312" and the large font "System".
void CreateFonts(CFont& label, CFont& large);

}  // namespace mj_table_pane
