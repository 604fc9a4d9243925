// The engine's top object and the base of a game: it owns the scene, the
// three off-screen buffers a frame passes through and the debug switches.
// It has no loop of its own: a host window attaches it, drives its frame
// cycle from a 1 ms timer and forwards input, size and paint.
#pragma once

#include <vector>

#include "engine/core/engine_host.h"
#include "engine/core/engine_object.h"
#include "engine/core/world.h"
#include "platform/gdi/gdi.h"

class TextRenderer;
class AdvancedButton;
class BUTTONFRAME;
struct ButtonFramePictures;

// What MessageBoxText hands to ShowMessageBox.
struct MessageBoxRecord {
  UINT type = 0;  // 1 an OK button, 8 also a Cancel button; 0 none
  char text[1024] = {};
  UINT okMessage = 0;
  UINT cancelMessage = 0;
  UINT target = 0;  // control id of both messages
  INT width = 0, height = 0;
  UINT entityId = 0;  // the box's canvas
  UINT duration = 0;
};
enum : UINT { MB_BOX_OK = 1, MB_BOX_CANCEL = 8 };

class EngineSystem : public EngineObject {
 public:
  EngineSystem();
  ~EngineSystem() override;
  EngineSystem(const EngineSystem&) = delete;
  EngineSystem& operator=(const EngineSystem&) = delete;

  // ---- the game's and the host's virtual operations ----
  virtual BOOL OnAttach() { return TRUE; }
  virtual void OnConfigure();
  virtual void OnAttached() {}
  virtual void OnScreenReady() {}
  virtual void OnLoadResources() {}
  virtual void OnInitGameData() {}
  virtual void OnStart() {}
  virtual void OnTimer(UINT_PTR /*timerId*/) {}
  // Untargeted queue messages outside the system callbacks; nonzero releases
  // the parameter.
  virtual INT OnGameMessage(EngineMessage /*message*/) { return 0; }
  virtual void OnShutdown() {}
  virtual void OnSize() {}
  virtual void OnUpdate() {}
  virtual void InitDefaultFont();
  // Fills and decorates the box canvas the record names.
  virtual void ShowMessageBox(MessageBoxRecord* record);
  // 1 when the text is one of the console commands (compared whole, case-sensitive).
  virtual INT OnConsoleCommand(const char* text);
  virtual void OnMouseLeave();
  virtual void OnMouseEnter() {}
  virtual void OnResize(HDC dc, INT width, INT height);
  virtual void OnDrawOverlay() {}
  virtual void OnHiddenCommand() {}
  virtual INT OnCallback91(UINT_PTR /*parameter*/) { return 0; }
  virtual INT OnCallback92() { return 0; }
  virtual void CreateInterpreter();
  virtual BOOL EndFrame();
  virtual void OnMouseMove(UINT flags, INT x, INT y);
  virtual void OnMouseWheel(UINT flags, SHORT delta, INT x, INT y);
  virtual void OnMButtonUp(UINT flags, INT x, INT y);
  virtual void OnMButtonDown(UINT flags, INT x, INT y);
  virtual void OnLButtonUp(UINT flags, INT x, INT y);
  virtual void OnLButtonDown(UINT flags, INT x, INT y);
  virtual void OnRButtonUp(UINT flags, INT x, INT y);
  virtual void OnRButtonDown(UINT flags, INT x, INT y);
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
  virtual void OnHoverTick(UINT_PTR timerId);

  // ---- scene operations that keep the mouse hover right ----
  Entity* GetEntity(UINT id) { return scene_.GetEntity(id); }
  Control* NewControl() { return scene_.NewControl(); }
  Control* ApplyControl(UINT entityId, UINT flags) { return scene_.ApplyControl(entityId, flags); }
  BOOL BindControl(UINT controlId, Entity* entity, UINT flags) { return scene_.BindControl(controlId, entity, flags); }
  BOOL UnbindControl(UINT controlId) { return scene_.UnbindControl(controlId); }
  INT AddChildEntity(UINT parentId, UINT childId, UINT linkFlags) {
    return scene_.AddChildEntity(parentId, childId, linkFlags);
  }
  INT AddChild(Entity* parent, Entity* child, UINT linkFlags) { return scene_.AddChild(parent, child, linkFlags); }
  // Shows or hides and commits; the tracker re-tests the hover when an
  // interactive entity appears under the mouse or the hovered one goes.
  void ShowEntity(Entity* entity, BOOL show);
  // Move and commit; 1 when the entity is the hovered one afterwards. An
  // interactive entity moved away from the mouse makes the tracker re-test.
  BOOL MoveEntityTo(Entity* entity, INT x, INT y);
  BOOL MoveEntityBy(Entity* entity, INT dx, INT dy);
  // The mouse strictly inside the entity's rectangle, turned with it.
  BOOL IsMouseOverEntity(const Entity* entity);
  void ShowControl(Control* control, BOOL show);
  BOOL MoveControl(Control* control, INT x, INT y);
  // The tint of a picture entity's control.
  void BT_SetBackColor(Control* control, COLORREF color);
  // On: the control answers press, release and click with the default
  // behaviours and its entity brightens by 0.2; off: those slots cleared and
  // it dims by 0.2. Alpha stays within [0, 1].
  void EnableControlClick(Control* control, BOOL on);
  UINT SetControlMessage(Control* control, UINT code, UINT message);
  UINT SetControlMessageOffset(Control* control, UINT code, UINT base);

  // ---- the host contract ----
  // Also the host the resource manager's fatal exit stops and shows over.
  void SetHost(EngineHost* host);
  EngineHost* GetHost() const { return host_; }
  void Init();
  void InitScreen(HDC dc, INT width, INT height);
  void Shutdown();
  // The explicit end for the program's exit: the scene, its objects and the
  // sound player go before process-wide objects do.
  void Teardown();
  // Drains the queue, also what handlers post meanwhile. A nested call (a
  // modal loop inside a handler) returns at once.
  void PumpMessages();
  // A host's frame step: false while one is running further up the stack, so
  // a modal loop opened by a handler does not run frames inside it.
  bool BeginFrameStep();
  void EndFrameStep() { inFrameStep_ = false; }
  INT OnSystemCallback(EngineMessage message);
  BOOL IsFrameDue() { return scene_.IsFrameDue(); }
  void RenderFrame();
  INT PresentFrame(HDC dc);
  RECT GetScreenRect() const { return RECT{0, 0, deviceWidth_, deviceHeight_}; }
  void SetFrameInterval(DWORD ms);
  // One line to the engine log while logging is on (the text is not a format).
  void Log(const char* text);
  InputTracker* GetInputTracker() { return scene_.GetInputTracker(); }
  void QueueEntityRemoval(UINT entityId) { pendingRemovals_.push_back(entityId); }
  void FlushEntityRemovals();
  void SetShowFps(BOOL on) { showFrameTime_ = on; }
  void SetShowInvalidArea(BOOL on) { showDirtyAreas_ = on; }
  void SetInvalidateMode(BOOL on);
  void InvalidateScreen();
  void RefreshBackground();
  POINT GetMousePos();
  void SetMouseMessage(UINT code, UINT message, UINT target);
  void SetHoverDelay(INT ms);

  // ---- console, debug overlay, message box and widgets ----
  // 999999 for a box with buttons, else the id of its fade-out action; x or
  // y of -1000 centres the box on that axis. Texts keep 1023 bytes.
  UINT MessageBoxText(const char* text, UINT type, UINT duration, INT x, INT y, INT width, INT height,
                      UINT okMessage, UINT cancelMessage, UINT target);
  void ShowSystemStats();
  void ShowScreenSettings();
  // 1 when the overlay was drawn into the overlay buffer.
  INT DrawDebugOverlay();
  BOOL IsShowingFps() const { return showFrameTime_; }
  BOOL IsShowingInvalidArea() const { return showDirtyAreas_; }
  // The message box's button: registered, its canvas on layer 4 bound with flags 144.
  AdvancedButton* NewAdvancedButton(UINT message, UINT target, INT x, INT y, INT width, INT height,
                                    BOOL visible);
  BUTTONFRAME* CreateButtonFrame(INT count, const ButtonFramePictures* pictures);
  // SystemCallback 67: the frame named by its control id gets its picture
  // buttons back (tint 0, enabled, their leave slot posted).
  void EnableFrameButtons(UINT frameControlId);
  void FadeButtonFrame(BUTTONFRAME* frame, double step, double target);

  // ---- canvases by entity id ----
  // Text into a canvas's pixels through `renderer` (null: the shared one);
  // 999999, or 0 when the canvas does not exist.
  INT WritePlane(UINT canvasId, INT x, INT y, const char* text, TextRenderer* renderer);
  // Frame `frame` of a picture blitted untinted into a canvas, centred at (x, y).
  INT DrawPlane(UINT canvasId, INT x, INT y, INT width, INT height, UINT pictureId, INT frame, double alpha,
                double angle);
  INT DrawPlaneTopLeft(UINT canvasId, INT left, INT top, INT width, INT height, UINT pictureId, INT frame,
                       double alpha, double angle);

  // ---- fields the host reads and writes ----
  World& GetSceneWorld() { return scene_; }
  BOOL IsReady() const { return ready_; }
  void SetWindowPos(INT left, INT top) {
    windowLeft_ = left;
    windowTop_ = top;
  }
  void SetFrameTime(INT ms) { frameTime_ = ms; }
  INT GetFrameTime() const { return frameTime_; }
  INT GetDeviceWidth() const { return deviceWidth_; }
  INT GetDeviceHeight() const { return deviceHeight_; }
  INT GetLogicalWidth() const { return logicalWidth_; }
  INT GetLogicalHeight() const { return logicalHeight_; }
  void SetLogicalSize(INT width, INT height, BOOL fixed);
  INT GetScrollStep() const { return scrollStep_; }
  void SetLogOn(BOOL on) { logOn_ = on; }
  BOOL IsLogOn() const { return logOn_; }
  DWORD GetFrameInterval() const { return frameInterval_; }

  // Which buffer PresentFrame copies (tests look at it).
  enum class FrameBuffer { None, Composition, Overlay, Device };
  FrameBuffer GetFinishedFrame() const { return finished_; }
  HDC GetBufferDC(FrameBuffer which) const;

 private:
  struct Buffer {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
  };
  void BuildLogicalBuffers(HDC dc);
  void BuildDeviceBuffer(HDC dc);
  static void MakeBuffer(Buffer& b, HDC dc, INT width, INT height);
  static void FreeBuffer(Buffer& b);
  INT DefaultBehaviour(UINT id, UINT_PTR parameter);
  void RefreshHover();
  BOOL MovedEntity(Entity* entity);
  void EdgeScroll(const InputState& state);

  INT scrollStep_ = 0;
  BOOL fixedLogicalSize_ = FALSE;
  INT logicalWidth_ = 0, logicalHeight_ = 0;
  INT deviceWidth_ = 0, deviceHeight_ = 0;
  INT windowLeft_ = 0, windowTop_ = 0;
  INT frameTime_ = 0;
  World scene_;
  Buffer composition_, overlay_, device_;
  HPEN overlayPen_ = nullptr;
  HGDIOBJ overlayOldPen_ = nullptr;
  FrameBuffer finished_ = FrameBuffer::None;
  DWORD frameInterval_ = 0;
  BOOL showFrameTime_ = FALSE;
  BOOL ready_ = FALSE;
  BOOL logOn_ = FALSE;
  BOOL showDirtyAreas_ = FALSE;
  std::vector<UINT> pendingRemovals_;
  EngineHost* host_ = nullptr;
  bool pumping_ = false;
  bool inFrameStep_ = false;
};
