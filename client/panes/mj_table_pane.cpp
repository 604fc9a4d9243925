/*
 * Looks up the table objects through the application, giving null when it is missing or of another
 * class, and sets up claim buttons and fonts for both panes.
 */
#include "client/panes/mj_table_pane.h"

#include "client/ui/image_button.h"

namespace mj_table_pane {

CGameApp* App() { return dynamic_cast<CGameApp*>(AfxGetApp()); }

TableGame* Game() { return App() ? App()->GetGame() : nullptr; }

CMJAppTablePlayers* TablePlayers() { return App() ? App()->GetTablePlayers() : nullptr; }

CMJAppGameInfo* GameInfo() { return App() ? App()->GetGameInfo() : nullptr; }

void EnableClaimButton(CImageButton* button, BOOL enable) {
  if (button == nullptr || button->m_hWnd == nullptr) return;
  if (!enable) {
    button->SetDefaultColors();
    button->EnableWindow(FALSE);
    return;
  }
  // Colours are set before the button is enabled.
  for (BYTE index : {BYTE{2}, BYTE{0}, BYTE{4}}) button->SetColor(index, RGB(214, 0, 0), FALSE);
  button->EnableWindow(TRUE);
}

void CreateFonts(CFont& label, CFont& large) {
  // A CFont can take a new font only once its old one is released, so repeated calls work.
  label.DeleteObject();
  large.DeleteObject();
  label.CreateFont(-16, 0, 0, 0, 700, FALSE, FALSE, FALSE, GB2312_CHARSET, 3, 2, 1, 2, "楷体_GB2312");
  large.CreateFont(40, 24, 0, 0, 700, FALSE, FALSE, FALSE, GB2312_CHARSET, 3, 2, 1, 2, "System");
}

}  // namespace mj_table_pane
