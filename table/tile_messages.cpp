// The table's messages to itself that finish work later: clock steps, the
// mouse leaving the table, a right release anywhere and the end of the sort's
// pointing hand.
#include "engine/core/entity.h"
#include "table/mahjong_table_game.h"

INT MahjongTableGame::OnTileControl(UINT id, UINT_PTR parameter) {
  switch (id) {
    case 210038:
      // The path stays with the clock's action, which frees it.
      QX_Moveing(parameter);
      return 0;
    case 210050:
      SetCursor(32512);
      return 1;
    case 210053:
      OnTableRightRelease(parameter);
      return 1;
    case 210051:
      ShowTip(parameter);
      return 0;
    case 210054:
      FinishDrawDisplay();
      return 1;
    case 210055:
      FinishDiscardDisplay();
      return 1;
    case 210056:
      OnSortHandArrived();
      return 1;
    case 210058:
      FinishJokerDisplay();
      return 0;
    default: {
      const INT result = OnEffectMessage(id, parameter);
      return result < 0 ? 1 : result;
    }
  }
}
