// The table pane's window and the timer ids the turn timeout arms and the
// pane's timer handler answers: both sides must agree on them.
#pragma once

#include "table/mahjong_table_base.h"

namespace pane_timers {

inline constexpr UINT_PTR kAutoDrawTimer = 10;
inline constexpr UINT_PTR kAutoDiscardTimer = 11;

// Null while the table has no pane.
inline HWND PaneWindow() {
  CWnd* view = GetTableView();
  return view ? view->GetSafeHwnd() : nullptr;
}

}  // namespace pane_timers
