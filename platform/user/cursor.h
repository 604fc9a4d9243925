// Cursor looks and the process-wide wait cursor behind the framework's
// BeginWaitCursor/EndWaitCursor/CWaitCursor. The display backend asks here what
// a cursor handle looks like.
#pragma once

#include "platform/types.h"

namespace platform {

enum class CursorShape {
  Arrow,
  IBeam,
  Wait,
  Cross,
  UpArrow,
  SizeNWSE,
  SizeNESW,
  SizeWE,
  SizeNS,
  SizeAll,
  No,
  Hand,
  AppStarting,
};

// The look of a cursor handle; false for a handle that names no cursor.
bool CursorShapeOf(HCURSOR cursor, CursorShape* shape);

// One count for the whole process, raised and lowered from any thread. Above
// 0 the wait cursor shows over every window at once, whatever SetCursor says
// and even while the thread that raised it blocks; at 0 the cursor of the
// last SetCursor comes back. Lowering below 0 stays at 0.
void BeginWaitCursor();
void EndWaitCursor();
int WaitCursorCount();

// What the display shows now (NULL: hidden).
HCURSOR ShownCursor();

}  // namespace platform
