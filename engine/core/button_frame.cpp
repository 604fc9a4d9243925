// The bar that holds buttons on a frame picture: a base plane with a left
// cap, a right cap and one middle piece per slot; the buttons sit on the
// middle pieces and follow the plane.
#include <cstdlib>

#include "engine/core/control.h"
#include "engine/core/engine_log.h"
#include "engine/core/engine_util.h"
#include "engine/core/kinds.h"
#include "engine/core/widgets.h"
#include "engine/core/world.h"

namespace {
constexpr UINT kPieceLink = LINK_OWNED | LINK_POS | LINK_SHOW | LINK_ALPHA | LINK_COMMIT | LINK_SIZE;  // 111

bool HasPictureOrCanvas(const Entity* e) {
  return e && (e->GetKind() == BIT_SINGLE || e->GetKind() == BIT_CANVAS);
}
}  // namespace

// Create reads the slot count from slots_ and passes flags_ to Layout, so both are set before it
// runs. Without pictures the slots exist but have no pieces until SetButtonCount supplies some.
void BUTTONFRAME::Init(INT count, const ButtonFramePictures* pictures, UINT flags) {
  World* w = GetWorld();
  if (!w || !GetControl()) return;
  Entity* plane = w->CreateEntity(BIT_NONE, 0, 0, 0, 0, 0, 0.0, 1, FALSE, 1.0);
  if (!plane) return;
  plane->AddToLayer(w->GetRenderer(), kTopLayer);
  Bind(plane);
  slots_.assign(static_cast<size_t>(std::max(count, 0)), Slot{});
  flags_ = flags;
  created_ = TRUE;
  if (pictures) Create(pictures);
}

void BUTTONFRAME::DestroyPieces() {
  for (UINT id : pieces_) GetWorld()->DestroyEntity(id);
  pieces_.clear();
}

void BUTTONFRAME::Create(const ButtonFramePictures* pictures) {
  Entity* plane = Plane();
  if (!plane || !pictures || !pictures->pictures) return;
  // Only the pointer is kept, for SetButtonCount to compare and rebuild from, so the caller's
  // structure must outlive its use here.
  pictures_ = pictures;
  const PictureRef& left = pictures->pictures[0];
  const PictureRef& right = pictures->pictures[1];
  const PictureRef& middle = pictures->pictures[2];
  const INT n = GetSlotCount();
  // Three slots with a middle 40 wide and caps of 10 and 12 give 3 * 40 + 12 + 10 = 142; the
  // height comes from the left cap alone.
  plane->SetSize(n * middle.width + right.width + left.width, left.height);
  DestroyPieces();
  auto make = [&](const PictureRef& r) {
    Entity* piece = CreatePictureEntity(kTopLayer, plane->GetX(), plane->GetY(), r.pictureId, r.sourceX,
                                        r.sourceY, r.width, r.height, 0, 0xFF00FF);
    if (!piece) return;
    piece->SetZ(plane->GetZ() + 1);
    plane->AddChild(piece, kPieceLink);
    pieces_.push_back(piece->GetId());
  };
  // The order matters: Layout expects the caps at indices 0 and 1 and the middle piece of slot i
  // at i + 2.
  make(left);
  make(right);
  for (INT i = 0; i < n; ++i) make(middle);
  Layout(flags_);
}

// Works from left to right with x as the running edge, which put advances; the right cap has index
// 1 but goes last. Slot offsets are stored relative to the plane's centre, so Place can follow a
// moved plane without a new layout.
void BUTTONFRAME::Layout(UINT) {
  Entity* plane = Plane();
  World* w = GetWorld();
  if (!plane || !w) return;
  INT x = plane->GetLeft();
  auto put = [&](UINT id) -> INT {
    Entity* piece = w->GetEntity(id);
    if (!piece) return plane->GetX();
    // Positions are centres: a piece 40 wide with its left edge at 100 gets 100 + 20 = 120, and
    // the next one starts at 140.
    const INT centre = x + (piece->GetWidth() + 1) / 2;
    piece->SetPos(centre, plane->GetY());
    piece->Commit();
    x += piece->GetWidth();
    return centre;
  };
  if (!pieces_.empty()) put(pieces_[0]);
  for (size_t i = 0; i < slots_.size() && i + 2 < pieces_.size(); ++i) {
    slots_[i].dx = put(pieces_[i + 2]) - plane->GetX();
    slots_[i].dy = 0;
  }
  if (pieces_.size() > 1) put(pieces_[1]);
  Place();
}

// Slots hold control ids that are looked up afresh on each call, and a slot whose control has gone
// is emptied here. Returns how many buttons were positioned.
INT BUTTONFRAME::Place() {
  Entity* plane = Plane();
  World* w = GetWorld();
  if (!plane || !w) return 0;
  INT placed = 0;
  for (Slot& slot : slots_) {
    Control* c = w->GetControl(slot.controlId);
    if (!c) {
      slot.controlId = 0;
      continue;
    }
    Entity* e = w->GetEntity(c->entityId);
    if (!e) continue;
    e->SetPos(plane->GetX() + slot.dx, plane->GetY() + slot.dy);
    // A slot width or height of 0 leaves the button its own size.
    if (slot.width && slot.height && (slot.width != e->GetWidth() || slot.height != e->GetHeight()))
      e->SetSize(slot.width, slot.height);
    e->Commit();
    ++placed;
    c->Deliver(EM_REFRESH, 0);
  }
  return placed;
}

void BUTTONFRAME::OnButton(INT slot, Control* control) {
  if (slot < 0 || slot >= GetSlotCount()) {
    WriteLog("BUTTONFRAME::OnButton()错误,一个越界的请求");
    return;
  }
  Entity* plane = Plane();
  World* w = GetWorld();
  if (!plane || !w || !control) return;
  Slot& s = slots_[static_cast<size_t>(slot)];
  // Putting the same control in again only repositions it. A different control already in the slot
  // stays linked to the plane unless OffButton ran first.
  if (control->id != s.controlId) {
    s.controlId = control->id;
    if (Entity* e = w->GetEntity(control->entityId)) {
      e->SetZ(plane->GetZ() + 2);
      plane->AddChild(e, kPieceLink);
    }
  }
  Place();
}

// Cuts the link to the plane and empties the slot, but the control lives on and is returned; null
// when the slot held none.
Control* BUTTONFRAME::OffButton(INT slot) {
  if (slot < 0 || slot >= GetSlotCount()) {
    WriteLog("BUTTONFRAME::OffButton()错误,一个越界的请求");
    return nullptr;
  }
  World* w = GetWorld();
  Slot& s = slots_[static_cast<size_t>(slot)];
  Control* c = w ? w->GetControl(s.controlId) : nullptr;
  if (c)
    if (Entity* plane = Plane()) plane->RemoveChild(c->entityId);
  s.controlId = 0;
  Place();
  return c;
}

Control* BUTTONFRAME::GetButton(INT slot) {
  if (slot < 0 || slot >= GetSlotCount()) {
    WriteLog("BUTTONFRAME::GetButton错误,一个越界的请求");
    return nullptr;
  }
  Slot& s = slots_[static_cast<size_t>(slot)];
  Control* c = GetWorld() ? GetWorld()->GetControl(s.controlId) : nullptr;
  if (!c) s.controlId = 0;
  return c;
}

void BUTTONFRAME::SetSlot(UINT code, UINT message, UINT target) {
  Control* c = GetControl();
  if (!created_ || !c) {
    WriteLog("按键框控件设定错误，框体尚未初始化");
    return;
  }
  c->SetSlot(code, message, target, 0);
}

INT BUTTONFRAME::SetButtonCount(INT count, const ButtonFramePictures* pictures, INT mode) {
  const INT n = GetSlotCount();
  // Pictures are compared by address, so a structure changed in place counts as unchanged. -1
  // reports that nothing was done.
  if ((count == -1 || count == n) && (!pictures || pictures == pictures_)) return -1;
  if (!Plane()) return 0;
  // Ids are collected and the buttons detached before slots_ is reset, which would lose them. Gaps
  // close: buttons from slots 0 and 2 return in slots 0 and 1.
  std::vector<UINT> buttons;
  for (INT i = 0; i < n; ++i)
    if (Control* c = GetButton(i)) {
      buttons.push_back(c->id);
      OffButton(i);
    }
  const INT newCount = count < 0 ? n : count;
  slots_.assign(static_cast<size_t>(newCount), Slot{});
  if (pictures)
    Create(pictures);
  else if (pictures_)
    Create(pictures_);
  INT beyond = 0;
  for (size_t i = 0; i < buttons.size(); ++i) {
    Control* c = GetWorld()->GetControl(buttons[i]);
    if (!c) continue;
    if (static_cast<INT>(i) < newCount) {
      OnButton(static_cast<INT>(i), c);
    } else {
      // Five buttons and a new count of 3 make this 2; in modes other than 1 the extra controls
      // live on, detached.
      ++beyond;
      if (mode == 1) GetWorld()->DeleteControl(buttons[i]);
    }
  }
  Place();
  return beyond;
}

INT BUTTONFRAME::GetWidth() const {
  Entity* plane = Plane();
  return plane ? plane->GetWidth() : 0;
}

INT BUTTONFRAME::GetHeight() const {
  Entity* plane = Plane();
  return plane ? plane->GetHeight() : 0;
}

std::vector<UINT> BUTTONFRAME::ButtonsWithPictures() {
  std::vector<UINT> out;
  World* w = GetWorld();
  if (!w) return out;
  for (const Slot& slot : slots_) {
    Control* c = w->GetControl(slot.controlId);
    if (c && HasPictureOrCanvas(w->GetEntity(c->entityId))) out.push_back(c->id);
  }
  return out;
}

void BUTTONFRAME::Fade(double step, double target) {
  Entity* plane = Plane();
  if (!plane) return;
  // An older fade left running would go on changing the same alpha.
  CancelActions(plane->GetId(), 3, 1);
  if (step > 0) {
    // The fade in names EM_REFRESH and this control, and on that message OnMessage enables the
    // buttons under BF_REENABLE_ON_REFRESH; the fade out names no message.
    FadeTo(plane, step, target, 0, 0, EM_REFRESH, 0, FALSE, GetControlId());
    return;
  }
  for (UINT id : ButtonsWithPictures()) {
    Control* c = GetWorld()->GetControl(id);
    Entity* e = c ? GetWorld()->GetEntity(c->entityId) : nullptr;
    if (!e) continue;
    if (e->GetKind() == BIT_SINGLE) {
      PictureEntity(*e).SetBackColor(0xFF00FF);
    } else {
      CanvasEntity(*e).SetTint(0xFF00FF);
    }
    e->Commit();
    c->Enable(FALSE);
  }
  FadeTo(plane, step, target, 0, 0, 0, 0, FALSE, 0);
}

void BUTTONFRAME::EnableButtons(BOOL on) {
  // Enabling works only while hovering and disabling only when not, so a refresh that arrives
  // after the mouse has left enables nothing.
  if (on ? !hover_ : hover_) return;
  for (UINT id : ButtonsWithPictures()) {
    if (Control* c = GetWorld()->GetControl(id)) c->Enable(on);
    // The second lookup covers a control that disappeared during Enable.
    if (Control* c = GetWorld()->GetControl(id)) c->Deliver(EM_REFRESH, 0);
  }
}

BOOL BUTTONFRAME::InsidePlane(const InputState& s) const {
  Entity* plane = Plane();
  if (!plane) return FALSE;
  // Turning the mouse point about the plane's centre lets a rotated plane be tested as an upright
  // rectangle. Edges are outside: a plane 100 wide centred at x = 200 takes 151 to 249.
  const POINT p = RotatePoint(s.mouseX, s.mouseY, plane->GetX(), plane->GetY(), plane->GetAngle(), 1);
  const INT hw = (plane->GetWidth() + 1) / 2, hh = (plane->GetHeight() + 1) / 2;
  return plane->GetX() - hw < p.x && p.x < plane->GetX() + hw && plane->GetY() - hh < p.y &&
         p.y < plane->GetY() + hh;
}

INT BUTTONFRAME::CheckEnter(const InputState& state) {
  if (InsidePlane(state) && !hover_) {
    hover_ = TRUE;
    Fade(0.1, 1.0);
  }
  return 1;
}

INT BUTTONFRAME::CheckHover(const InputState& state) {
  // A leave counts only when the mouse is off the plane, so moving onto a button that lies on it
  // fades nothing.
  if (!InsidePlane(state) && hover_) {
    hover_ = FALSE;
    // hover_ has to be cleared before this call, or EnableButtons would ignore it.
    EnableButtons(FALSE);
    Fade(-0.1, 0.0);
  }
  return 1;
}

INT BUTTONFRAME::OnMessage(EngineMessage* m) {
  // The parameter is read as an InputState only for enter and leave; a refresh can carry 0.
  const auto* state = reinterpret_cast<const InputState*>(m->parameter);
  switch (m->id) {
    case IE_ENTER:
      if ((flags_ & BF_HOVER_FADE) && state) return CheckEnter(*state);
      break;
    case IE_LEAVE:
      if ((flags_ & BF_HOVER_FADE) && state) return CheckHover(*state);
      break;
    case EM_REFRESH:
      if (flags_ & BF_REENABLE_ON_REFRESH) EnableButtons(TRUE);
      break;
    default:
      break;
  }
  return 1;
}
