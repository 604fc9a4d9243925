// The engine system's developer tools: console commands, the debug overlay,
// the engine's own message box, and the widget makers it offers the game.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/engine_system.h"
#include "engine/core/kinds.h"
#include "engine/core/widgets.h"
#include "engine/render/renderer.h"
#include "engine/render/text_renderer.h"
#include "engine/script/resource_manager.h"
#include "engine/script/script_interpreter.h"
#include "platform/user/user.h"

namespace {
constexpr COLORREF kBoxColor = RGB(105, 192, 63);
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr UINT kButtonLink = LINK_OWNED | LINK_POS | LINK_SHOW | LINK_ALPHA | LINK_COMMIT;  // 0x2F
}  // namespace

// ---- console ----------------------------------------------------------------------

INT EngineSystem::OnConsoleCommand(const char* text) {
  if (!text) return 0;
  // The whole text must match, case included: "/logon " with a trailing space is no command and
  // falls through to 0.
  auto is = [text](const char* command) { return std::strcmp(text, command) == 0; };
  if (is("/showsystem")) {
    ShowSystemStats();
  } else if (is("/logon")) {
    SetLogOn(TRUE);
  } else if (is("/logoff")) {
    SetLogOn(FALSE);
  } else if (is("/showfps")) {
    SetShowFps(TRUE);
  } else if (is("/hidefps")) {
    SetShowFps(FALSE);
  } else if (is("/invalidate need")) {
    SetInvalidateMode(FALSE);
  } else if (is("/invalidate fullscreen")) {
    SetInvalidateMode(TRUE);
  } else if (is("/show invalidatearea")) {
    SetShowInvalidArea(TRUE);
  } else if (is("/hide invalidatearea")) {
    SetShowInvalidArea(FALSE);
  } else if (is("/endgame")) {
    // The quit message is posted, not sent, so this call returns before the main window's thread
    // takes it from its queue. Without a host or a main window the command does nothing, yet still
    // answers 1.
    if (EngineHost* host = GetHost())
      if (HWND main = host->GetMainWindow()) ::PostMessageA(main, WM_QUIT, 0, 0);
  } else if (is("/showgameset")) {
    ShowScreenSettings();
  } else if (is("/velvetfox")) {
    OnHiddenCommand();
  } else {
    // 0 tells the caller that the text was no console command, as a null text does.
    return 0;
  }
  return 1;
}

void EngineSystem::ShowSystemStats() {
  World& w = GetSceneWorld();
  ResourceManager* rm = ResourceManager::GetInstance();
  ScriptInterpreter* interpreter = rm->GetInterpreter();
  // Paired by index with kLabels below: both hold 11 entries, and a new count needs its label at
  // the same position. The last two read 0 when there is no interpreter.
  const long long counts[] = {
      static_cast<long long>(w.GetEntityCount()),
      static_cast<long long>(w.GetControlCount()),
      static_cast<long long>(w.GetActiveActionCount() + w.GetPendingActionCount()),
      static_cast<long long>(rm->GetResourceCount()),
      static_cast<long long>(rm->GetPaletteCount()),
      static_cast<long long>(w.GetObjectCount()),
      static_cast<long long>(rm->GetMemResCount()),
      static_cast<long long>(w.GetQueueLength()),
      static_cast<long long>(rm->GetSampleCount()),
      interpreter ? interpreter->GetLoadedScriptCount() : 0,
      interpreter ? interpreter->GetRunningScriptCount() : 0,
  };
  static const char* const kLabels[] = {"实体", "控件", "动画申请", "资源", "调色板", "核心类",
                                        "系统内存", "消息", "音效", "加载脚本", "运行脚本"};
  std::string text = "<rightmargin=20;leftmargin=20>";
  char line[160];
  for (size_t i = 0; i < std::size(counts); ++i) {
    // The markup takes colours as decimal COLORREF values: 255 is red for the number, and 16777215
    // returns to white for what follows.
    std::snprintf(line, sizeof line, " %s：<color=%d>%lld<color=%d;break>", kLabels[i], 255, counts[i],
                  static_cast<INT>(kWhite));
    text += line;
  }
  MessageBoxText(text.c_str(), MB_BOX_OK, 1000, -1000, -1000, 100, 80, 0, 0, 0);
}

void EngineSystem::ShowScreenSettings() {
  char text[512];
  const INT white = static_cast<INT>(kWhite);
  // Each of the five values takes three arguments: red, the number, then white. A width of 800
  // reads "/c(255)800/c(16777215)/n".
  std::snprintf(text, sizeof text,
                "屏幕逻辑宽度:/c(%d)%d/c(%d)/n 屏幕逻辑高度:/c(%d)%d/c(%d)/n\t屏幕设备宽度:/c(%d)%d/c(%d)/n "
                "屏幕设备高度:/c(%d)%d/c(%d)/n 鼠标移动速度:/c(%d)%d/c(%d)/n",
                255, GetLogicalWidth(), white, 255, GetLogicalHeight(), white, 255, GetDeviceWidth(), white, 255,
                GetDeviceHeight(), white, 255, GetScrollStep(), white);
  MessageBoxText(text, MB_BOX_OK, 1000, -1000, -1000, 100, 80, 0, 0, 0);
}

// ---- debug overlay ------------------------------------------------------------------

INT EngineSystem::DrawDebugOverlay() {
  // Returns 1 when the overlay was drawn, 0 when both tools are off or a buffer is absent, so the
  // caller can tell whether the overlay holds a frame.
  if (!showFrameTime_ && !showDirtyAreas_) return 0;
  HDC overlay = GetBufferDC(FrameBuffer::Overlay), composition = GetBufferDC(FrameBuffer::Composition);
  if (!overlay || !composition) return 0;
  // The frame is copied first and the tools draw on the copy, which keeps their marks out of the
  // composition buffer.
  BitBlt(overlay, 0, 0, logicalWidth_, logicalHeight_, composition, 0, 0, SRCCOPY);
  OnDrawOverlay();
  if (showFrameTime_) {
    char text[32];
    // The longest int gives 15 characters, so the text fits and n is exactly the length TextOutA
    // needs.
    const int n = std::snprintf(text, sizeof text, "FCT:%d", frameTime_);
    TextOutA(overlay, 0, 0, text, n);
  }
  if (showDirtyAreas_) {
    // With the null brush Rectangle draws just the outline and leaves the picture inside visible.
    // The old brush is put back afterwards because the DC is shared.
    HGDIOBJ oldBrush = SelectObject(overlay, GetStockObject(NULL_BRUSH));
    for (const RECT& r : GetSceneWorld().GetRenderer()->GetDirtyRects())
      Rectangle(overlay, r.left, r.top, r.right, r.bottom);
    SelectObject(overlay, oldBrush);
  }
  return 1;
}

// ---- message box --------------------------------------------------------------------

UINT EngineSystem::MessageBoxText(const char* text, UINT type, UINT duration, INT x, INT y, INT width, INT height,
                                  UINT okMessage, UINT cancelMessage, UINT target) {
  auto record = std::make_unique<MessageBoxRecord>();
  record->type = type;
  // Keeps one byte free for the terminator and cuts between GBK characters. The copy writes no
  // terminator itself, so it relies on the new record's text being zeroed.
  const size_t n = GbkPrefixLength(text, sizeof record->text - 1);
  if (n) std::memcpy(record->text, text, n);
  record->okMessage = okMessage;
  record->cancelMessage = cancelMessage;
  record->target = target;
  record->width = width;
  record->height = height;
  record->duration = duration;
  // -1000 stands for the middle of the screen, tested for each axis on its own, so it cannot be
  // used as a real coordinate.
  if (x == -1000) x = GetScreenWidth() / 2;
  if (y == -1000) y = GetScreenHeight() / 2;
  Entity* box = CreatePlane(kTopLayer, x, y, width, height, 0xFF00FF, 0);
  if (!box) return 0;
  // The id is kept because the pointer may be stale after ShowMessageBox; the box is looked up
  // again by this id.
  const UINT boxId = box->GetId();
  record->entityId = boxId;
  // The record is freed right after this call, so an implementation must copy whatever it needs
  // later.
  ShowMessageBox(record.get());
  record.reset();
  // A game's ShowMessageBox may have taken the box along.
  if (!(box = GetEntity(boxId))) return 0;
  box->SetAlpha(0.1);
  ShowEntity(box, TRUE);
  // Alpha change per fade step, slower for longer durations: 500 gives -0.1, 2000 gives -0.05,
  // 10000 and above give -0.01.
  const double step = duration < 1000 ? -0.1 : duration <= 10000 ? -100.0 / duration : -0.01;
  if (type != 0) {
    FadeTo(box, 0.1, 1.0, 0, 0, 0, 0, FALSE, 0);
    // The fade-out waits, paused, for a button to close the box.
    const UINT out = FadeTo(box, step, 0.0, 0, 0, 0, 0, TRUE, 0);
    PauseActions(out, out);
    // A fixed nonzero value, not an action id: callers cannot use it to cancel or pause the fade
    // of a box with a type.
    return 999999;
  }
  // Both fades are chained on one event, so the fade-out starts after the fade-in. It destroys the
  // box at its end, and its action id is what the caller gets.
  const UINT event = NewEvent();
  FadeTo(box, 0.1, 1.0, event, 0, 0, 0, FALSE, 0);
  return FadeTo(box, step, 0.0, event, 0, 0, 0, TRUE, 0);
}

// Lays out and paints the box for a record whose entity already exists, then adds its buttons. The
// text is fitted first, because the canvas size, the box size and the button positions all follow
// from it. A missing entity or one without canvas data is left alone.
void EngineSystem::ShowMessageBox(MessageBoxRecord* record) {
  Entity* box = record ? GetEntity(record->entityId) : nullptr;
  if (!box || !GetKindDataOf(*box, BIT_CANVAS)) return;
  CanvasEntity canvas(*box);
  // A random z from 10000 to 19999, so the order among several open boxes is not fixed.
  box->SetZ(10000 + std::rand() % 10000);
  TextRenderer* shared = GetTextRenderer();
  canvas.SetTextRenderer(shared, TRUE);
  canvas.FitText(record->text);
  const INT line = shared ? shared->GetStyle().height : 20;
  const bool buttons = (record->type & MB_BOX_OK) != 0;
  CanvasData* cd = canvas.Data();
  // Room for the button row. With a line height of 20 and text fitted to 100, the canvas becomes
  // 140 high and the entity 160.
  if (buttons) canvas.Resize(cd->width, cd->height + 2 * line);
  // A line taller than its canvas, which is drawn stretched to it.
  box->SetSize(cd->width, cd->height + line);
  canvas.SetFillColor(kBoxColor);
  canvas.SetTextColor(kWhite);
  canvas.DrawText(0, 0, record->text);
  canvas.DrawBorder(0);
  box->Commit();

  Control* drag = ApplyControl(box->GetId(), CF_DELETE_DESTROYS_ENTITY | CF_ENTITY_DELETES_CONTROL);
  if (drag) drag->SetSlot(IE_LDRAG, SC_LDRAG, 0, 0);
  if (!buttons) return;

  // With a line height of 20 the buttons are 60 by 40, placed 20 above the box's bottom edge.
  const INT bw = 3 * line, bh = 2 * line;
  const INT by = box->GetBottom() - line;
  const bool cancel = (record->type & MB_BOX_CANCEL) != 0;
  struct Which {
    UINT message;
    const char* caption;
    INT x;
  };
  std::vector<Which> made;
  // Two buttons sit at one third and two thirds of the box's width; a single one takes the box's
  // own x.
  if (cancel) {
    made.push_back({record->okMessage, "确定", box->GetLeft() + box->GetWidth() / 3});
    made.push_back({record->cancelMessage, "取消", box->GetLeft() + box->GetWidth() * 2 / 3});
  } else {
    made.push_back({record->okMessage, "确定", box->GetX()});
  }
  for (const Which& w : made) {
    AdvancedButton* b = NewAdvancedButton(w.message, record->target, w.x, by, bw, bh, box->IsVisible());
    // A button that could not be made is skipped and the remaining one is still added.
    if (!b) continue;
    b->SetBackground(kWhite, FALSE);
    b->SetBorderColor(0, FALSE);
    b->SetCaption(w.caption, TRUE);
    // The cast holds because NewAdvancedButton creates a MessageBoxButton; changing the type made
    // there breaks this line.
    static_cast<MessageBoxButton*>(b)->SetReleaseOnClick(TRUE);
    if (Entity* e = b->GetEntity()) {
      // One above the box, which keeps the button in front of it.
      e->SetZ(box->GetZ() + 1);
      box->AddChild(e, kButtonLink);
      e->Commit();
    }
  }
}

// ---- widgets ------------------------------------------------------------------------

AdvancedButton* EngineSystem::NewAdvancedButton(UINT message, UINT target, INT x, INT y, INT width, INT height,
                                                BOOL visible) {
  MessageBoxButton* b = RegisterEngineObject(GetSceneWorld(), std::make_unique<MessageBoxButton>());
  Entity* canvas = b->CreatePlane(kTopLayer, x, y, width, height, 0xFF00FF, 0);
  if (!canvas) {
    // The World already owns the button after registration, so it is removed through Destroy and
    // not deleted here.
    b->Destroy();
    return nullptr;
  }
  CanvasEntity(*canvas).SetTint(0);
  if (visible) canvas->Show();
  canvas->SetAlpha(0.8);
  b->Bind(canvas);
  b->SetCommand(WidgetCommand{message, 0, target});
  canvas->Commit();
  return b;
}

BUTTONFRAME* EngineSystem::CreateButtonFrame(INT count, const ButtonFramePictures* pictures) {
  BUTTONFRAME* frame = RegisterEngineObject(GetSceneWorld(), std::make_unique<BUTTONFRAME>());
  frame->Init(count, pictures, 0);
  return frame;
}

void EngineSystem::EnableFrameButtons(UINT frameControlId) {
  World& w = GetSceneWorld();
  Control* c = w.GetControl(frameControlId);
  // An id whose control belongs to some other kind of object gives null here and the call does
  // nothing.
  auto* frame = c ? dynamic_cast<BUTTONFRAME*>(c->owner) : nullptr;
  if (!frame) return;
  for (UINT id : frame->ButtonsWithPictures()) {
    Control* button = w.GetControl(id);
    Entity* e = button ? w.GetEntity(button->entityId) : nullptr;
    if (!e || e->GetKind() != BIT_SINGLE) continue;
    BT_SetBackColor(button, 0);
    button->Enable(TRUE);
    // Enable runs the owner's message handler, which may delete the control, so it is looked up
    // again before its leave slot is used. The slot is read after enabling, since GetSlot answers
    // null for a disabled control.
    if ((button = w.GetControl(id)) != nullptr) PostSlotMessage(button->GetSlot(IE_LEAVE), 0);
  }
}

void EngineSystem::FadeButtonFrame(BUTTONFRAME* frame, double step, double target) {
  // The pointer is checked against the World's objects before it is used, so a frame that has been
  // removed is ignored.
  if (!frame || !GetSceneWorld().HasObject(frame)) return;
  Entity* plane = frame->GetEntity();
  if (!plane) return;
  CancelActions(plane->GetId(), 3, 1);
  // A positive step fades in and sends message 67 at the end, with the frame's control id as its
  // parameter. The buttons are not enabled here; EnableFrameButtons takes such an id.
  if (step > 0) {
    FadeTo(plane, step, target, 0, 0, 67, frame->GetControlId(), FALSE, 0);
    return;
  }
  World& w = GetSceneWorld();
  // For a zero or negative step the buttons are disabled before the fade starts, so their slots
  // give no messages while the frame disappears.
  for (UINT id : frame->ButtonsWithPictures()) {
    Control* button = w.GetControl(id);
    Entity* e = button ? w.GetEntity(button->entityId) : nullptr;
    if (!e || e->GetKind() != BIT_SINGLE) continue;
    BT_SetBackColor(button, 0xFF00FF);
    button->Enable(FALSE);
  }
  FadeTo(plane, step, target, 0, 0, 0, 0, FALSE, 0);
}
