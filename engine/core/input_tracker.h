// The one input tracker: it keeps the input state (what is under the mouse,
// which buttons and key are down, where the mouse is), hit-tests the scene
// and turns every change into input events, sent to the root input control
// and to the control of the entity concerned. Entities and controls are held
// by id and looked up at each use, so one destroyed under the mouse is never
// touched.
#pragma once

#include "engine/core/engine_object.h"

class Control;

// Button flags of the input state.
enum : UINT {
  IS_LEFT = 0x10,
  IS_RIGHT = 0x20,
  IS_MIDDLE = 0x80000,
  IS_UNREPORTED_MOVE = 0x1000,  // a move not yet reported to an entity
  IS_HOVER_REPORTED = 0x10000,
};
constexpr UINT kKeyHeldFlag = 0x10000000;  // in the key flags once a key counts as held
constexpr UINT kArrowCursor = 32512;

class InputTracker : public EngineObject {
 public:
  // Chooses the system arrow.
  InputTracker();
  // Zeroes the input state.
  void OnInit() override;

  // Buttons act at the last moved-to position; their x, y are not used.
  virtual void OnMouseMove(INT x, INT y, UINT flags);
  virtual void OnLButtonDown(INT x, INT y, UINT flags);
  virtual void OnLButtonUp(INT x, INT y, UINT flags);
  virtual void OnRButtonDown(INT x, INT y, UINT flags);
  virtual void OnRButtonUp(INT x, INT y, UINT flags);
  virtual void OnMButtonDown(INT x, INT y, UINT flags);
  virtual void OnMButtonUp(INT x, INT y, UINT flags);
  virtual void OnWheel(INT x, INT y, SHORT delta, UINT flags);
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
  // The 100 ms poll while the mouse is inside the pane.
  virtual void OnTick(UINT timerId);
  // The mouse left the pane.
  virtual void OnLeave();
  // Re-tests the hover at the last position unless a drag is under way.
  virtual void RefreshHover();
  virtual void SetSystemCursor(UINT cursorId);
  virtual void SetCursorResource(const char* name);
  // SetCursor with the chosen cursor (the host's cursor message).
  virtual void ApplyCursor();
  virtual void SetHoverDelay(INT ms) { hoverDelay_ = ms; }

  const InputState& GetState() const { return state_; }
  INT GetHoverDelay() const { return hoverDelay_; }
  HCURSOR GetChosenCursor() const { return cursorChosen_ ? cursor_ : nullptr; }

 private:
  void Move(INT x, INT y, bool dragEntity);
  void LeftUp();
  void Apply();
  void RightUp();
  void Refresh();
  void ForgetHover();
  Control* HoveredControl();
  void PostToRoot(UINT code);
  // Whether the control's slot for the event existed and its message went.
  bool PostToEntity(Control* control, UINT code);
  bool Post(const Control* control, UINT code);

  InputState state_;
  INT hoverDelay_ = 1500;
  INT holdThreshold_ = 500;  // double clicks and held keys
  HCURSOR cursor_ = nullptr;
  BOOL cursorChosen_ = FALSE;
  INT hoverTime_ = 0;
  INT sinceLeftPress_ = 5000;
  INT keyHoldTime_ = 0;
};
