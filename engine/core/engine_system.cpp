/*
 * Takes a game from start-up to shutdown around one World. Init registers the input tracker and
 * the interpreter, and InitScreen then makes the buffers, without which RenderFrame returns early.
 * A frame is drawn into the composition buffer, may pass through the debug overlay, and is
 * stretched into the device buffer when the sizes differ; finished_ names the last stage reached
 * and PresentFrame copies from it. Input goes to the tracker, while PumpMessages hands queued
 * messages to the scene, the system callbacks or the game. Shutdown clears the scene before the
 * resources are released.
 */
#include "engine/core/engine_system.h"

#include <cstdio>

#include "engine/core/engine_log.h"
#include "engine/core/engine_memory.h"
#include "engine/core/input_tracker.h"
#include "engine/core/seams.h"
#include "engine/core/sound_player.h"
#include "engine/render/renderer.h"
#include "engine/render/text_renderer.h"
#include "engine/script/resource_manager.h"
#include "engine/script/script_interpreter.h"
#include "platform/user/user.h"

EngineSystem::EngineSystem() = default;

EngineSystem::~EngineSystem() {
  if (host_) SetHost(nullptr);
  FreeBuffer(composition_);
  FreeBuffer(device_);
  // GDI does not delete a pen that is selected into a DC, so the old pen goes back first, then the
  // buffer is freed and the pen deleted last.
  if (overlay_.dc && overlayOldPen_) SelectObject(overlay_.dc, overlayOldPen_);
  FreeBuffer(overlay_);
  if (overlayPen_) DeleteObject(overlayPen_);
}

void EngineSystem::OnConfigure() {
  logicalWidth_ = logicalHeight_ = deviceWidth_ = deviceHeight_ = windowLeft_ = windowTop_ = 0;
  scrollStep_ = 5;
  fixedLogicalSize_ = FALSE;
}

// With `fixed` set, InitScreen and OnResize keep this size and RenderFrame stretches it to the
// window. Without it InitScreen overwrites the size with the window's.
void EngineSystem::SetLogicalSize(INT width, INT height, BOOL fixed) {
  logicalWidth_ = width;
  logicalHeight_ = height;
  fixedLogicalSize_ = fixed;
}

void EngineSystem::Log(const char* text) {
  if (logOn_) WriteLog("%s", text ? text : "");
}

// ---- start-up ----------------------------------------------------------------------

void EngineSystem::SetHost(EngineHost* host) {
  // Detaching clears the manager's host only if it is still this engine's, so a host set by
  // someone else stays. host_ is assigned last because the comparison needs its old value.
  ResourceManager* rm = ResourceManager::GetInstance();
  if (host)
    rm->SetHost(host);
  else if (rm->GetHost() == host_)
    rm->SetHost(nullptr);
  host_ = host;
}

void EngineSystem::Init() {
  Log("Sorvane系统初始化开始...");
  // Comes first so that inherited operations, which return early without a world, work from here
  // on.
  SetWorld(&scene_);
  InputTracker* tracker = RegisterEngineObject(scene_, engine::GetSeams().inputTracker());
  // The tracker's control becomes the root input control, the one whose slots SetMouseMessage
  // fills.
  scene_.SetRootInputControl(tracker->GetControlId());
  CreateInterpreter();
  // 30 ms a frame is about 33 frames a second.
  SetFrameInterval(30);
  scene_.GetRenderer()->SetQuality(1);
  scene_.GetRenderer()->SetBackgroundMode(4);
  pendingRemovals_.clear();
  InitDefaultFont();
  ResourceManager::GetInstance()->AddUser();
  showFrameTime_ = FALSE;
}

// The interpreter is registered in the scene while the resource manager is given a pointer to it,
// so Shutdown and Teardown clear that pointer before the scene goes.
void EngineSystem::CreateInterpreter() {
  ScriptInterpreter* interpreter = RegisterEngineObject(scene_, engine::GetSeams().interpreter());
  ResourceManager::GetInstance()->SetInterpreter(interpreter);
  interpreter->EnablePlaneFunctions();
  interpreter->EnableEntityFunctions();
  interpreter->EnableResourceFunctions();
}

void EngineSystem::InitDefaultFont() {
  TextRenderer* text = ResourceManager::GetInstance()->GetTextRenderer();
  text->SetFont(20, 400, "宋体", FALSE, FALSE);
  // The style is read, changed and written back so that its other fields keep their values.
  TextStyle style = text->GetStyle();
  style.wrap = TRUE;
  text->SetStyle(style);
}

// The interval is kept twice: here for GetFrameInterval and in the World, which paces actions with
// it. Set it through this method to keep the two equal.
void EngineSystem::SetFrameInterval(DWORD ms) {
  frameInterval_ = ms;
  scene_.SetFrameInterval(ms);
}

// ---- buffers -----------------------------------------------------------------------

void EngineSystem::MakeBuffer(Buffer& b, HDC dc, INT width, INT height) {
  FreeBuffer(b);
  b.dc = CreateCompatibleDC(dc);
  // Made compatible with the caller's DC, not with b.dc: a new memory DC holds a 1x1 monochrome
  // bitmap, and a bitmap matched to that would be monochrome too.
  b.bitmap = CreateCompatibleBitmap(dc, width, height);
  b.oldBitmap = SelectObject(b.dc, b.bitmap);
}

void EngineSystem::FreeBuffer(Buffer& b) {
  // A bitmap must leave its DC before it can be deleted. The reset at the end makes a second call
  // on the same buffer do nothing.
  if (b.dc && b.oldBitmap) SelectObject(b.dc, b.oldBitmap);
  if (b.bitmap) DeleteObject(b.bitmap);
  if (b.dc) DeleteDC(b.dc);
  b = Buffer{};
}

void EngineSystem::BuildLogicalBuffers(HDC dc) {
  // The pen has to leave the overlay DC before MakeBuffer frees it. The pen itself is created once
  // and reused by each rebuild.
  if (overlay_.dc && overlayOldPen_) SelectObject(overlay_.dc, overlayOldPen_);
  overlayOldPen_ = nullptr;
  MakeBuffer(composition_, dc, logicalWidth_, logicalHeight_);
  MakeBuffer(overlay_, dc, logicalWidth_, logicalHeight_);
  if (!overlayPen_) overlayPen_ = CreatePen(PS_SOLID, 1, RGB(39, 254, 45));
  SetBkMode(overlay_.dc, TRANSPARENT);
  ::SetTextColor(overlay_.dc, RGB(255, 0, 0));
  overlayOldPen_ = SelectObject(overlay_.dc, overlayPen_);
  Renderer* r = scene_.GetRenderer();
  r->InvalidateRect(0, 0, deviceWidth_, deviceHeight_);
  // Draws at once, so the new composition buffer has a picture before the next frame step, and
  // finished_ then points to it.
  r->RenderFrame(scene_.GetNow(), composition_.dc);
  finished_ = FrameBuffer::Composition;
}

void EngineSystem::BuildDeviceBuffer(HDC dc) {
  MakeBuffer(device_, dc, deviceWidth_, deviceHeight_);
  SetStretchBltMode(device_.dc, HALFTONE);
  // Windows requires the brush origin to be set again after HALFTONE is chosen, or brushes may be
  // misaligned.
  SetBrushOrgEx(device_.dc, 0, 0, nullptr);
}

HDC EngineSystem::GetBufferDC(FrameBuffer which) const {
  switch (which) {
    case FrameBuffer::Composition:
      return composition_.dc;
    case FrameBuffer::Overlay:
      return overlay_.dc;
    case FrameBuffer::Device:
      return device_.dc;
    default:
      return nullptr;
  }
}

void EngineSystem::InitScreen(HDC dc, INT width, INT height) {
  Log("Sorvane初始化屏幕...");
  deviceWidth_ = width;
  deviceHeight_ = height;
  if (fixedLogicalSize_) {
    // A zero size is only logged and start-up goes on with it.
    if (logicalWidth_ == 0 || logicalHeight_ == 0) Log("警告，0值初始化逻辑屏幕!");
  } else {
    logicalWidth_ = width;
    logicalHeight_ = height;
  }
  scene_.GetRenderer()->Create(dc, logicalWidth_, logicalHeight_);
  BuildLogicalBuffers(dc);
  BuildDeviceBuffer(dc);
  // Set once the buffers exist: until then PresentFrame copies nothing.
  ready_ = TRUE;
  Log("Sorvane图形引擎初始化完毕...!");
}

void EngineSystem::OnResize(HDC dc, INT width, INT height) {
  if (width <= 0 || height <= 0) return;  // a minimised pane keeps its buffers
  deviceWidth_ = width;
  deviceHeight_ = height;
  BuildDeviceBuffer(dc);
  // A fixed logical size needs only the new device buffer. Otherwise the logical size follows the
  // window and its two buffers are rebuilt as well.
  if (fixedLogicalSize_) return;
  logicalWidth_ = width;
  logicalHeight_ = height;
  BuildLogicalBuffers(dc);
}

// ---- frames ------------------------------------------------------------------------

void EngineSystem::RenderFrame() {
  // A hidden or missing main window skips the frame, but an engine with no host attached still
  // draws.
  if (host_) {
    HWND main = host_->GetMainWindow();
    if (!main || !IsWindowVisible(main)) return;
  }
  if (!composition_.dc) return;
  // On a negative result finished_ is left alone, so PresentFrame goes on using the buffer it
  // named before.
  if (scene_.GetRenderer()->RenderFrame(scene_.GetNow(), composition_.dc) < 0) return;
  finished_ = FrameBuffer::Composition;
  if (DrawDebugOverlay()) finished_ = FrameBuffer::Overlay;
  // For example, an 800x600 scene in a 1024x768 window is stretched from whichever buffer was
  // finished last. Equal sizes skip this copy.
  if (deviceWidth_ != logicalWidth_ || deviceHeight_ != logicalHeight_) {
    StretchBlt(device_.dc, 0, 0, deviceWidth_, deviceHeight_, GetBufferDC(finished_), 0, 0, logicalWidth_,
               logicalHeight_, SRCCOPY);
    finished_ = FrameBuffer::Device;
  }
}

BOOL EngineSystem::EndFrame() {
  Renderer* r = scene_.GetRenderer();
  // The flag is consumed: after one TRUE the result is FALSE until the renderer marks another
  // frame as drawn.
  if (!r->IsFrameDrawn()) return FALSE;
  r->ClearFrameDrawn();
  return TRUE;
}

INT EngineSystem::PresentFrame(HDC dc) {
  HDC source = GetBufferDC(finished_);
  // A plain copy is enough, as RenderFrame has already stretched the picture when the sizes
  // differ.
  if (ready_ && source) BitBlt(dc, 0, 0, deviceWidth_, deviceHeight_, source, 0, 0, SRCCOPY);
  return 0;
}

// Each true result needs a matching EndFrameStep, or all later steps are refused.
bool EngineSystem::BeginFrameStep() {
  if (inFrameStep_) return false;
  inFrameStep_ = true;
  return true;
}

// ---- messages ----------------------------------------------------------------------

void EngineSystem::PumpMessages() {
  if (pumping_) return;
  pumping_ = true;
  for (;;) {
    EngineMessage m = scene_.PopMessage();
    // An id of 0 ends the drain, so 0 cannot serve as a real message id here.
    if (m.id == 0) break;
    if (m.target) {
      // A message with a target is passed to the scene and its parameter is not released here.
      scene_.PostMessage(m, 0);
    } else if (m.id >= kFirstSystemCallback && m.id <= kLastSystemCallback) {
      // The handler's result decides about the parameter: nonzero releases it, 0 leaves it. A new
      // callback must return 0 if its parameter is a plain number or still in use.
      if (OnSystemCallback(m)) ReleaseMessageParameter(m.parameter);
    } else if (OnGameMessage(m)) {
      ReleaseMessageParameter(m.parameter);
    }
  }
  if (SoundPlayer* sound = scene_.GetSoundPlayer()) sound->LoopMusic();
  pumping_ = false;
}

INT EngineSystem::OnSystemCallback(EngineMessage message) {
  const UINT id = message.id;
  const UINT_PTR p = message.parameter;
  // This reading of the parameter holds only for some ids. 67 carries a control id, 85 and 88
  // text, and 93 to 95 object pointers, so `state` must not be read outside the cases that expect
  // it.
  const InputState* state = reinterpret_cast<const InputState*>(p);
  if (id >= kDefaultBehaviourBase && id <= 65) return DefaultBehaviour(id, p);
  switch (id) {
    case 67:
      // The frame travels as its control id, looked up now.
      EnableFrameButtons(static_cast<UINT>(p));
      return 0;
    case 66:
    case 68:
      return 0;
    case 81:
    case 87:
      return 1;
    case 82: {
      if (!state) return 1;
      char line[96];
      std::snprintf(line, sizeof line, "MousePoint:(%d,%d)\r\n", state->mouseX, state->mouseY);
      if (host_) host_->AppendChatText(line);
      std::snprintf(line, sizeof line, "GetObject:%u\r\n", state->hoveredControl);
      if (host_) host_->AppendChatText(line);
      return 1;
    }
    case 83: {
      Control* c = state ? scene_.GetControl(state->hoveredControl) : nullptr;
      Entity* e = c ? scene_.GetEntity(c->entityId) : nullptr;
      if (e) {
        // The mouse is in screen coordinates while SetPos is given a world position, hence the
        // conversion.
        POINT w = e->ScreenToWorld(state->mouseX, state->mouseY);
        e->SetPos(w.x, w.y);
        e->Commit();
      }
      return 1;
    }
    case 84:
      if (InputTracker* t = GetInputTracker()) t->RefreshHover();
      return 0;
    case 85:
      // The name is not released afterwards, so it must stay valid until the message is handled.
      // The text of 88 is released, because that case returns 1.
      if (p) SetCursorByName(reinterpret_cast<const char*>(p));
      return 0;
    case 86:
      if (state && scene_.GetControl(state->hoveredControl)) EdgeScroll(*state);
      return 1;
    case 88:
      if (p) MessageBoxText(reinterpret_cast<const char*>(p), MB_BOX_OK, 1000, -1000, -1000, 100, 80, 0, 0, 0);
      return 1;
    case 91:
      return OnCallback91(p);
    case 92:
      return OnCallback92();
    case 93: {
      auto* object = reinterpret_cast<EngineObject*>(p);
      // The pointer is checked against the scene's registered objects before it is used, and the
      // engine never destroys itself this way.
      if (object && object != this && scene_.HasObject(object)) object->Destroy();
      return 0;
    }
    case 94:
      // Pointers are looked up among the live ones before they are read.
      if (UINT eid = scene_.FindEntityId(reinterpret_cast<const Entity*>(p))) scene_.DestroyEntity(eid);
      return 0;
    case 95:
      if (UINT cid = scene_.FindControlId(reinterpret_cast<const Control*>(p))) scene_.DeleteControl(cid);
      return 0;
    default: {
      char line[96];
      std::snprintf(line, sizeof line, "警告：一个未响应的系统回调命令:%u", id);
      Log(line);
      return 1;
    }
  }
}

INT EngineSystem::DefaultBehaviour(UINT id, UINT_PTR parameter) {
  // The input state copy is released whatever happens (result 1).
  const InputState* state = reinterpret_cast<const InputState*>(parameter);
  Control* c = state ? scene_.GetControl(state->hoveredControl) : nullptr;
  Entity* e = c ? scene_.GetEntity(c->entityId) : nullptr;
  // The entity is looked up when the message is handled, so one that has gone since is skipped. A
  // non-null `e` also proves `state` non-null, which the drag case relies on.
  if (!e) return 1;
  switch (id) {
    case SC_ENTER:
    case SC_LUP:
      e->SetAlpha(1.0);
      e->Commit();
      break;
    case SC_LEAVE:
      e->SetAlpha(0.8);
      e->Commit();
      break;
    case SC_LDOWN:
      e->SetAlpha(0.3);
      e->Commit();
      break;
    case SC_CLICK:
      // A click posts the message stored in the control's command slot. Without that slot it does
      // nothing.
      if (const ControlSlot* slot = c->GetSlot(kCommandSlot))
        scene_.PostMessage(EngineMessage{slot->message, slot->parameter, slot->target}, 0);
      break;
    case SC_LDRAG:
      e->MoveBy(state->dx, state->dy);
      e->Commit();
      break;
    default:
      break;
  }
  return 1;
}

void EngineSystem::EdgeScroll(const InputState& state) {
  Renderer* r = scene_.GetRenderer();
  ViewInfo view = r->GetView();
  const INT w = view.screenWidth, h = view.screenHeight, x = state.mouseX, y = state.mouseY;
  // With a width of 800 and x at 795 the cursor is put back to 790 and the camera moves by one
  // scroll step. 790 lies outside the strip, so the next scroll needs another push. The window
  // offsets are added because SetCursorPos takes screen coordinates.
  if (w - 10 < x && x <= w) {
    ::SetCursorPos(windowLeft_ + w - 10, windowTop_ + y);
    r->ScrollCamera(scrollStep_, 0);
  }
  if (0 <= x && x < 10) {
    ::SetCursorPos(windowLeft_ + 10, windowTop_ + y);
    r->ScrollCamera(-scrollStep_, 0);
  }
  if (0 <= y && y < 10) {
    ::SetCursorPos(windowLeft_ + x, windowTop_ + 10);
    r->ScrollCamera(0, -scrollStep_);
  }
  if (h - 10 < y && y <= h) {
    ::SetCursorPos(windowLeft_ + x, windowTop_ + h);
    r->ScrollCamera(0, scrollStep_);
  }
}

void EngineSystem::FlushEntityRemovals() {
  std::vector<UINT> ids;
  // The list is swapped out first, so an id queued during the loop waits for the next flush and
  // cannot disturb the iteration.
  ids.swap(pendingRemovals_);
  for (UINT id : ids) {
    Entity* e = scene_.GetEntity(id);
    // Each id is looked up afresh, so an entity that is already gone is passed over.
    if (!e) continue;
    CancelActions(id, 3, 1);
    // An entity on no layer takes no action: it goes at once instead of never.
    if (!FinalAction(e, 0, 0, 0, 0)) scene_.DestroyEntity(id);
  }
}

// ---- input -------------------------------------------------------------------------

void EngineSystem::OnMouseMove(UINT flags, INT x, INT y) {
  // Window coordinates become logical ones: with 800 logical and 1600 device pixels, x 400 becomes
  // 200. Multiplying before dividing keeps the precision, and the test for a positive size
  // prevents a division by zero.
  if (logicalWidth_ != deviceWidth_ && deviceWidth_ > 0) x = logicalWidth_ * x / deviceWidth_;
  if (logicalHeight_ != deviceHeight_ && deviceHeight_ > 0) y = logicalHeight_ * y / deviceHeight_;
  if (InputTracker* t = GetInputTracker()) t->OnMouseMove(x, y, flags);
}

// The tracker takes the position first and the flags last, the reverse of the order used here.
// This holds for the button handlers below too.
void EngineSystem::OnMouseWheel(UINT flags, SHORT delta, INT x, INT y) {
  if (InputTracker* t = GetInputTracker()) t->OnWheel(x, y, delta, flags);
}

void EngineSystem::OnMButtonUp(UINT flags, INT x, INT y) {
  if (InputTracker* t = GetInputTracker()) t->OnMButtonUp(x, y, flags);
}

void EngineSystem::OnMButtonDown(UINT flags, INT x, INT y) {
  if (InputTracker* t = GetInputTracker()) t->OnMButtonDown(x, y, flags);
}

void EngineSystem::OnLButtonUp(UINT flags, INT x, INT y) {
  if (InputTracker* t = GetInputTracker()) t->OnLButtonUp(x, y, flags);
}

void EngineSystem::OnLButtonDown(UINT flags, INT x, INT y) {
  if (InputTracker* t = GetInputTracker()) t->OnLButtonDown(x, y, flags);
}

void EngineSystem::OnRButtonUp(UINT flags, INT x, INT y) {
  if (InputTracker* t = GetInputTracker()) t->OnRButtonUp(x, y, flags);
}

void EngineSystem::OnRButtonDown(UINT flags, INT x, INT y) {
  if (InputTracker* t = GetInputTracker()) t->OnRButtonDown(x, y, flags);
}

void EngineSystem::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (InputTracker* t = GetInputTracker()) t->OnKeyDown(key, repeat, flags);
}

void EngineSystem::OnKeyUp(UINT key, UINT repeat, UINT flags) {
  if (InputTracker* t = GetInputTracker()) t->OnKeyUp(key, repeat, flags);
}

void EngineSystem::OnHoverTick(UINT_PTR timerId) {
  if (InputTracker* t = GetInputTracker()) t->OnTick(static_cast<UINT>(timerId));
}

void EngineSystem::OnMouseLeave() {
  if (InputTracker* t = GetInputTracker()) t->OnLeave();
}

POINT EngineSystem::GetMousePos() {
  InputTracker* t = GetInputTracker();
  // Without a tracker the answer is (0, 0), which cannot be told from a real position in the
  // corner.
  return t ? POINT{t->GetState().mouseX, t->GetState().mouseY} : POINT{0, 0};
}

void EngineSystem::SetMouseMessage(UINT code, UINT message, UINT target) {
  // `code` is a slot index, so a value past the last slot is logged and dropped. The message goes
  // on the root input control with parameter 0.
  if (code >= kControlSlotCount) {
    Log("鼠标控件设置错误，不合理的状态值");
    return;
  }
  if (Control* root = scene_.GetControl(scene_.GetRootInputControl())) root->SetSlot(code, message, target, 0);
}

void EngineSystem::SetHoverDelay(INT ms) {
  if (InputTracker* t = GetInputTracker()) t->SetHoverDelay(ms);
}

void EngineSystem::SetInvalidateMode(BOOL on) { scene_.GetRenderer()->SetInvalidateFullscreen(on); }

void EngineSystem::InvalidateScreen() { scene_.GetRenderer()->InvalidateRect(0, 0, logicalWidth_, logicalHeight_); }

void EngineSystem::RefreshBackground() { scene_.GetRenderer()->RefreshBackgroundCache(); }

// ---- the end -----------------------------------------------------------------------

void EngineSystem::Shutdown() {
  // The game's hook runs first, while the scene and the resources still exist.
  OnShutdown();
  if (host_) host_->StopTimers();
  ResourceManager* rm = ResourceManager::GetInstance();
  // The interpreter goes with the World's controls: the manager forgets it.
  if (rm->GetInterpreter() && scene_.HasObject(rm->GetInterpreter())) rm->SetInterpreter(nullptr);
  // The scene is emptied before ReleaseAll, so its entities are gone when the resources they draw
  // from are released.
  scene_.Clear();
  rm->ReleaseAll();
  if (overlay_.dc && overlayOldPen_) SelectObject(overlay_.dc, overlayOldPen_);
  overlayOldPen_ = nullptr;
  FreeBuffer(composition_);
  FreeBuffer(overlay_);
  // The device buffer is kept, so a last frame finished there can still be painted. A frame in
  // either freed buffer is forgotten, and PresentFrame then copies nothing.
  if (finished_ != FrameBuffer::Device) finished_ = FrameBuffer::None;
  Log("Sorvane系统清理完毕...!");
}

void EngineSystem::Teardown() {
  ResourceManager* rm = ResourceManager::GetInstance();
  // The same rule as in Shutdown, repeated because Teardown may run without it. The GDI buffers
  // are left to the destructor.
  if (rm->GetInterpreter() && scene_.HasObject(rm->GetInterpreter())) rm->SetInterpreter(nullptr);
  scene_.Teardown();
}
