/*
 * Turns mouse, key and poll calls into messages posted through the slots of the World's controls.
 * An event goes to the root input control first and then to the control of the hovered entity, or
 * to the focus or key target. Move is the centre: it stores the position, hit-tests the scene and
 * swaps the hovered entity with leave and enter events, and Refresh runs it again at the last
 * position. A left or middle press captures the hovered entity, and while a capture stands
 * PostToEntity sends nothing if the hover is elsewhere.
 */
#include "engine/core/input_tracker.h"

#include "engine/core/control.h"
#include "engine/core/engine_memory.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"
#include "engine/script/resource_manager.h"
#include "platform/user/user.h"

namespace {
constexpr INT kLongAgo = 5000;       // time since the last left press after any move
constexpr INT kCounterCap = 1 << 30;  // the poll counters stop here instead of wrapping
constexpr INT kFarAway = -10000;      // where the mouse goes when it leaves the pane

// Counting stops once the cap is passed: the last step goes from 1073741800 to 1073741900, which
// still fits an INT.
void Advance(INT& counter) {
  if (counter < kCounterCap) counter += 100;
}
}  // namespace

InputTracker::InputTracker() {
  cursor_ = LoadCursorA(nullptr, MAKEINTRESOURCEA(kArrowCursor));
  cursorChosen_ = TRUE;
}

void InputTracker::OnInit() { state_ = InputState{}; }

// ---- sending -----------------------------------------------------------------------

bool InputTracker::Post(const Control* control, UINT code) {
  const ControlSlot* slot = control ? control->GetSlot(code) : nullptr;
  World* world = GetWorld();
  if (!slot || !world) return false;
  // Copied out first: delivering may delete the control and its slots.
  EngineMessage m{slot->message, slot->parameter, slot->target};
  // A slot without a parameter of its own gets the input state as it stands now, so state_ must be
  // up to date before an event is posted.
  if (!m.parameter) m.parameter = NewMessageCopy(state_);
  world->PostMessage(m, 0);
  return true;
}

void InputTracker::PostToRoot(UINT code) {
  if (World* world = GetWorld()) Post(world->GetControl(world->GetRootInputControl()), code);
}

bool InputTracker::PostToEntity(Control* control, UINT code) {
  // The test looks at the hover and not at the control passed in, so it holds back wheel and key
  // events too. Move reads the false result as "this drag was not taken".
  if (state_.capturedEntity && state_.hoveredEntity != state_.capturedEntity) return false;
  return Post(control, code);
}

Control* InputTracker::HoveredControl() {
  // The control of an entity destroyed under the mouse hears nothing more.
  World* world = GetWorld();
  if (!world || !state_.hoveredEntity || !world->GetEntity(state_.hoveredEntity)) return nullptr;
  return world->GetControl(state_.hoveredControl);
}

void InputTracker::ForgetHover() {
  hoverTime_ = 0;
  state_.buttons &= ~IS_HOVER_REPORTED;
  state_.hoveredEntity = 0;
  state_.hoveredControl = 0;
}

// ---- the mouse ---------------------------------------------------------------------

void InputTracker::OnMouseMove(INT x, INT y, UINT) { Move(x, y, true); }

void InputTracker::Move(INT x, INT y, bool dragEntity) {
  World* world = GetWorld();
  if (!world) return;
  InputState& s = state_;
  if (x != s.mouseX || y != s.mouseY) {
    // Any change of position spoils a pending double click, since 5000 is above holdThreshold_ and
    // the next press counts as a first one.
    sinceLeftPress_ = kLongAgo;
    s.buttons |= IS_UNREPORTED_MOVE;
  }
  // A refresh at an unchanged position gives a delta of 0, 0, yet the root still gets IE_MOVE.
  s.dx = x - s.mouseX;
  s.dy = y - s.mouseY;
  s.mouseX = x;
  s.mouseY = y;

  PostToRoot(IE_MOVE);
  if (s.buttons & IS_LEFT) PostToRoot(IE_LDRAG);
  if (s.buttons & IS_RIGHT) PostToRoot(IE_RDRAG);
  if (s.buttons & IS_HOVER_REPORTED) PostToRoot(IE_HOVEREND);

  // A drag stays with the entity it began on, however fast the mouse goes.
  if (dragEntity && (s.buttons & IS_UNREPORTED_MOVE)) {
    // The hit test is skipped only when the entity's control has a slot for the drag event.
    // Without one the move goes on below, and the hover can change with the button held.
    if ((s.buttons & IS_RIGHT) && PostToEntity(HoveredControl(), IE_RDRAG)) {
      s.buttons &= ~IS_UNREPORTED_MOVE;
      return;
    }
    if ((s.buttons & IS_LEFT) && PostToEntity(HoveredControl(), IE_LDRAG)) {
      s.buttons &= ~IS_UNREPORTED_MOVE;
      return;
    }
  }

  const UINT hit = world->GetRenderer()->HitTest(x, y);
  s.hitEntity = hit;
  if (s.hoveredEntity) {
    // An entity that is hit but gone from the World takes the leave path; HoveredControl then
    // gives null, so only the root hears of it.
    if (hit == s.hoveredEntity && world->GetEntity(hit)) {
      PostToEntity(HoveredControl(), IE_MOVE);
      s.buttons &= ~IS_UNREPORTED_MOVE;
      return;
    }
    PostToRoot(IE_LEAVE);
    PostToEntity(HoveredControl(), IE_LEAVE);
    if (s.buttons & IS_HOVER_REPORTED) PostToEntity(HoveredControl(), IE_HOVEREND);
    ForgetHover();
  }

  Entity* e = hit ? world->GetEntity(hit) : nullptr;
  // Over empty space the unreported-move flag stays set, so the next entity entered gets IE_MOVE
  // after IE_ENTER.
  if (!e) return;
  // Filled in before IE_ENTER is posted, because HoveredControl reads these fields and the message
  // may carry them.
  s.hoveredEntity = hit;
  s.hoveredControl = e->GetControlId();
  s.hoveredGeometry = e->GetGeometry();
  PostToEntity(HoveredControl(), IE_ENTER);
  if (s.buttons & IS_UNREPORTED_MOVE) PostToEntity(HoveredControl(), IE_MOVE);
  s.buttons &= ~IS_UNREPORTED_MOVE;
}

void InputTracker::OnLButtonDown(INT, INT, UINT) {
  InputState& s = state_;
  s.buttons = (s.buttons | IS_LEFT) & ~IS_HOVER_REPORTED;
  // The counter starts at 0 on a press and grows by 100 a poll, so with a threshold of 500 a
  // second press after four polls is a double click and after five it is not.
  const bool twice = sinceLeftPress_ < holdThreshold_;
  if (twice) {
    sinceLeftPress_ = kLongAgo;
    World* world = GetWorld();
    Control* root = world ? world->GetControl(world->GetRootInputControl()) : nullptr;
    // A root without a slot for the double click gets a plain press in its place.
    PostToRoot(root && root->GetSlot(IE_DBLCLICK) ? IE_DBLCLICK : IE_LDOWN);
  } else {
    PostToRoot(IE_LDOWN);
  }
  if (!HoveredControl()) return;
  // If the entity's control does not take the double click, the press goes on as a plain one and
  // restarts the counter.
  if (twice && PostToEntity(HoveredControl(), IE_DBLCLICK)) return;
  sinceLeftPress_ = 0;
  if (!(s.buttons & IS_UNREPORTED_MOVE)) {
    PostToEntity(HoveredControl(), IE_LDOWN);
    s.capturedEntity = s.hoveredEntity;
  }
}

void InputTracker::OnLButtonUp(INT, INT, UINT) { LeftUp(); }

void InputTracker::LeftUp() {
  InputState& s = state_;
  s.buttons &= ~(IS_LEFT | IS_HOVER_REPORTED);
  PostToRoot(IE_LUP);
  PostToRoot(IE_CLICK);
  if (s.hoveredEntity != s.capturedEntity) {
    // Released away from where it was pressed: no click for either entity.
    ForgetHover();
    // The capture must be gone before Refresh, or PostToEntity would hold back the enter event of
    // the entity now under the mouse.
    s.capturedEntity = 0;
    Refresh();
    return;
  }
  s.capturedEntity = 0;
  PostToEntity(HoveredControl(), IE_LUP);
  PostToEntity(HoveredControl(), IE_CLICK);
}

void InputTracker::OnRButtonDown(INT, INT, UINT) {
  state_.buttons = (state_.buttons | IS_RIGHT) & ~IS_HOVER_REPORTED;
  PostToRoot(IE_RDOWN);
  if (!(state_.buttons & IS_UNREPORTED_MOVE)) PostToEntity(HoveredControl(), IE_RDOWN);
}

void InputTracker::OnRButtonUp(INT, INT, UINT) { RightUp(); }

void InputTracker::RightUp() {
  state_.buttons &= ~(IS_RIGHT | IS_HOVER_REPORTED);
  PostToRoot(IE_RUP);
  PostToEntity(HoveredControl(), IE_RUP);
}

void InputTracker::OnMButtonDown(INT, INT, UINT) {
  state_.buttons = (state_.buttons | IS_MIDDLE) & ~IS_HOVER_REPORTED;
  PostToRoot(IE_MDOWN);
  if (HoveredControl() && !(state_.buttons & IS_UNREPORTED_MOVE)) {
    PostToEntity(HoveredControl(), IE_MDOWN);
    state_.capturedEntity = state_.hoveredEntity;
  }
}

void InputTracker::OnMButtonUp(INT, INT, UINT) {
  state_.buttons &= ~(IS_MIDDLE | IS_HOVER_REPORTED);
  PostToRoot(IE_MUP);
  PostToEntity(HoveredControl(), IE_MUP);
}

void InputTracker::OnWheel(INT, INT, SHORT delta, UINT) {
  if (delta == 0) return;
  const UINT code = delta > 0 ? IE_WHEELUP : IE_WHEELDOWN;
  PostToRoot(code);
  // The wheel goes to the focused control, not to the one under the mouse.
  if (World* world = GetWorld()) PostToEntity(world->GetControl(world->GetFocusControl()), code);
}

// ---- keys and the poll -------------------------------------------------------------

void InputTracker::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  state_.keyFlags = flags;
  state_.keyDown = key;
  // A key stands in only one of keyDown and keyUp: a press takes it out of keyUp, a release out of
  // keyDown.
  if (state_.keyUp == key) state_.keyUp = 0;
  state_.repeat = repeat;
  PostToRoot(IE_KEYDOWN);
  if (World* world = GetWorld()) PostToEntity(world->GetControl(world->GetKeyTarget()), IE_KEYDOWN);
  keyHoldTime_ = 0;
}

void InputTracker::OnKeyUp(UINT key, UINT, UINT flags) {
  state_.keyFlags = flags;
  state_.keyUp = key;
  if (state_.keyDown == key) state_.keyDown = 0;
  PostToRoot(IE_KEYUP);
  if (World* world = GetWorld()) PostToEntity(world->GetControl(world->GetKeyTarget()), IE_KEYUP);
  keyHoldTime_ = 0;
}

void InputTracker::OnTick(UINT) {
  World* world = GetWorld();
  if (!world) return;
  Advance(sinceLeftPress_);
  if (state_.hoveredEntity && world->GetEntity(state_.hoveredEntity)) {
    Advance(hoverTime_);
    // With the default delay of 1500 the hover is reported at the 16th poll, when the time is
    // 1600, and the flag keeps it from being repeated. IE_KEYHOLD below has no such flag and is
    // posted at each poll from 600 on.
    if (hoverTime_ > hoverDelay_ && !(state_.buttons & IS_HOVER_REPORTED)) {
      state_.buttons |= IS_HOVER_REPORTED;
      PostToRoot(IE_HOVER);
      PostToEntity(HoveredControl(), IE_HOVER);
    }
  }
  if (state_.keyDown) {
    Advance(keyHoldTime_);
    if (keyHoldTime_ > holdThreshold_) {
      state_.keyFlags |= kKeyHeldFlag;
      PostToRoot(IE_KEYHOLD);
      PostToEntity(world->GetControl(world->GetKeyTarget()), IE_KEYHOLD);
    }
  }
}

void InputTracker::RefreshHover() { Refresh(); }

void InputTracker::Refresh() {
  // A held middle button does not count as a drag here and lets the refresh through.
  if (!(state_.buttons & (IS_LEFT | IS_RIGHT))) Move(state_.mouseX, state_.mouseY, true);
}

void InputTracker::OnLeave() {
  // The mouse leaves first and the held buttons are released afterwards, far
  // from any entity: a press that left the pane never clicks what it began on.
  const UINT held = state_.buttons;
  // With dragEntity false the drag branches are passed over; otherwise an entity that takes drag
  // events would keep the hover, and the release below would click it.
  Move(kFarAway, kFarAway, false);
  if (held & IS_RIGHT) RightUp();
  if (held & IS_LEFT) LeftUp();
}

// ---- cursors -----------------------------------------------------------------------

void InputTracker::SetSystemCursor(UINT cursorId) {
  cursor_ = LoadCursorA(nullptr, MAKEINTRESOURCEA(cursorId));
  cursorChosen_ = TRUE;
  Apply();
}

void InputTracker::SetCursorResource(const char* name) {
  HCURSOR c = name ? ResourceManager::GetInstance()->FindCursor(name) : nullptr;
  // A null or unknown name leaves the cursor chosen before in place.
  if (!c) return;
  cursor_ = c;
  cursorChosen_ = TRUE;
  Apply();
}

void InputTracker::ApplyCursor() { Apply(); }

void InputTracker::Apply() {
  if (cursorChosen_) ::SetCursor(cursor_);
}
