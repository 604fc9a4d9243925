/*
 * Turns input messages into visible changes, sounds and posted commands for objects that own one
 * control bound to one entity. OnInit points the control's slots back at the widget, and Create
 * makes and binds the entity; until then the entity operations do nothing. Those operations look
 * the entity up, change it, commit it and, where the hover may be affected, compare the mouse with
 * its rectangle. Button shows its state by switching picture frames. AdvancedButton keeps its
 * settings in one state record, from which Refresh redraws the canvas, and shows its state through
 * the entity's alpha.
 */
#include "engine/core/widgets.h"

#include <algorithm>
#include <cstring>

#include "engine/core/control.h"
#include "engine/core/engine_memory.h"
#include "engine/core/engine_util.h"
#include "engine/core/kinds.h"
#include "engine/core/world.h"
#include "engine/render/fit_text.h"
#include "engine/render/sound_player.h"
#include "engine/script/resource_manager.h"

// Walks whole characters, since a GBK trail byte cannot be recognised by looking at it alone. A
// byte from 0x81 to 0xFE takes the next byte with it, unless that is the terminator. For the bytes
// B0 A1 B0 A1 and a max of 3, the first pair gives 2, the second would give 4, and the result is
// 2. Null gives 0.
size_t GbkPrefixLength(const char* text, size_t max) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) {
    const BYTE b = static_cast<BYTE>(text[n]);
    const size_t step = (b >= 0x81 && b <= 0xFE && text[n + 1]) ? 2 : 1;
    if (n + step > max) break;
    n += step;
  }
  return n;
}

namespace {

// The mouse strictly inside the entity's rectangle, turned with it.
bool MouseOver(const InputState& s, const Entity& e) {
  const POINT p = RotatePoint(s.mouseX, s.mouseY, e.GetX(), e.GetY(), e.GetAngle(), 1);
  const INT hw = (e.GetWidth() + 1) / 2, hh = (e.GetHeight() + 1) / 2;
  return e.GetX() - hw < p.x && p.x < e.GetX() + hw && e.GetY() - hh < p.y && p.y < e.GetY() + hh;
}

// Valid only for messages whose parameter points to an InputState; callers test the result for
// null before reading it.
const InputState* StateOf(const EngineMessage* m) { return reinterpret_cast<const InputState*>(m->parameter); }

}  // namespace

// ---- Widget ---------------------------------------------------------------------------

Entity* Widget::GetEntity() const {
  Control* c = GetControl();
  return c && c->entityId && GetWorld() ? GetWorld()->GetEntity(c->entityId) : nullptr;
}

// Goes through the entity and not the id stored in the control, so the result is 0 once the world
// no longer finds the entity.
UINT Widget::GetEntityId() const {
  Entity* e = GetEntity();
  return e ? e->GetId() : 0;
}

BOOL Widget::Bind(Entity* entity) {
  if (!GetWorld() || !GetControl()) return FALSE;
  return GetWorld()->BindControl(GetControlId(), entity, CF_DELETE_DESTROYS_ENTITY | CF_ENTITY_DELETES_CONTROL);
}

// The entity must not be null. The commit comes first, so the hover is tested with the change
// already in force.
void Widget::Done(Entity* e, bool hover) {
  e->Commit();
  if (hover) UpdateHover();
}

// Declares the local `e` and returns from the calling method when there is no entity. It expands
// to two statements and a bare return, so it fits only at the top level of a void method, not as
// the body of an if.
#define WIDGET_ENTITY_OR_RETURN \
  Entity* e = GetEntity();      \
  if (!e) return

void Widget::MoveBy(INT dx, INT dy) {
  WIDGET_ENTITY_OR_RETURN;
  e->MoveBy(dx, dy);
  Done(e, true);
}
void Widget::SetPos(INT x, INT y) {
  WIDGET_ENTITY_OR_RETURN;
  e->SetPos(x, y);
  Done(e, true);
}
void Widget::SetZ(INT z) {
  WIDGET_ENTITY_OR_RETURN;
  e->SetZ(z);
  Done(e, true);
}
void Widget::SetSize(INT width, INT height) {
  WIDGET_ENTITY_OR_RETURN;
  e->SetSize(width, height);
  Done(e, true);
}
void Widget::SetScale(double sx, double sy) {
  WIDGET_ENTITY_OR_RETURN;
  e->ScaleBy(sx, sy);
  Done(e, true);
}
void Widget::SetAlpha(double alpha) {
  WIDGET_ENTITY_OR_RETURN;
  e->SetAlpha(alpha);
  // No hover test is needed: UpdateHover looks at visibility and the rectangle, not at the alpha.
  Done(e, false);
}
void Widget::SetFlags(UINT flags) {
  WIDGET_ENTITY_OR_RETURN;
  e->SetFlags(flags);
  Done(e, true);
}
void Widget::SetClipRect(const RECT& clip) {
  WIDGET_ENTITY_OR_RETURN;
  e->SetClipRect(clip);
  // The hover test uses the whole rectangle and ignores the clip, so a new clip cannot change its
  // outcome.
  Done(e, false);
}
void Widget::RotateBy(double angle) {
  WIDGET_ENTITY_OR_RETURN;
  e->RotateBy(angle);
  Done(e, true);
}
void Widget::SetAngle(double angle) {
  WIDGET_ENTITY_OR_RETURN;
  e->SetAngle(angle);
  Done(e, true);
}
void Widget::RotateAboutPoint(INT x, INT y, double angle) {
  WIDGET_ENTITY_OR_RETURN;
  e->RotateAboutPoint(x, y, angle);
  Done(e, true);
}
void Widget::Show() {
  WIDGET_ENTITY_OR_RETURN;
  e->Show();
  Done(e, true);
}
void Widget::Hide() {
  WIDGET_ENTITY_OR_RETURN;
  e->Hide();
  Done(e, true);
}
void Widget::Enable(BOOL on) {
  WIDGET_ENTITY_OR_RETURN;
  Control* c = GetControl();
  // The owner may answer 69/70 by redrawing: look the entity up again after.
  c->Enable(on);
  if ((e = GetEntity()) != nullptr) Done(e, true);
}

#undef WIDGET_ENTITY_OR_RETURN

// The focus changes at once, while the hover test is left to the queue. Unlike UpdateHover, this
// posts 84 without first looking at where the mouse is.
void Widget::SetCapture() {
  if (!GetEntity()) return;
  GetWorld()->SetFocus(GetControlId());
  GetWorld()->PostToQueue(84, 0);
}
void Widget::ReleaseCapture() {
  if (!GetEntity()) return;
  GetWorld()->KillFocus(GetControlId());
  GetWorld()->PostToQueue(84, 0);
}
void Widget::TakeKeys() {
  if (GetWorld() && GetControl()) GetWorld()->SetKeyTarget(GetControlId());
}
void Widget::DropKeys() {
  if (GetWorld() && GetControl()) GetWorld()->SetKeyTarget(0);
}
void Widget::AttachTo(UINT parentControlId) {
  if (GetWorld() && GetControl()) GetWorld()->AddChildControl(parentControlId, GetControlId());
}
void Widget::AttachToControl(Control* parent) {
  if (GetWorld() && GetControl()) GetWorld()->AddChildControl(parent, GetControl());
}

void Widget::SetControlSlot(UINT code, UINT message, UINT_PTR parameter) {
  Control* c = GetControl();
  if (!c || code >= kControlSlotCount) return;
  // Message 0 stands for the code itself, which is how Subscribe makes an event reach OnMessage
  // under its own number.
  c->SetSlot(code, message ? message : code, GetControlId(), parameter);
}

void Widget::Subscribe(std::initializer_list<UINT> codes) {
  for (UINT code : codes) SetControlSlot(code, 0, 0);
}

// Posts only on a mismatch: the hovered entity is hidden or no longer under the mouse, or a
// visible one is under the mouse without being hovered. Stacking is not considered, so an entity
// lying under the hovered one posts on each call. Entities that are not interactive are left out.
void Widget::UpdateHover() {
  Entity* e = GetEntity();
  if (!e || !e->IsInteractive()) return;
  const InputState s = GetMouseState();
  const bool inside = MouseOver(s, *e);
  if (s.hoveredEntity == e->GetId()) {
    if (!e->IsVisible() || !inside) GetWorld()->PostToQueue(84, 0);
  } else if (e->IsVisible() && inside) {
    GetWorld()->PostToQueue(84, 0);
  }
}

void Widget::PlaySoundId(UINT id) {
  if (!id || !GetWorld()) return;
  if (SoundPlayer* sound = GetWorld()->GetSoundPlayer()) sound->PlayEffectId(id, "sound");
}

// ---- Button ---------------------------------------------------------------------------

void Button::OnInit() { Subscribe({IE_ENTER, IE_LEAVE, IE_LDOWN, IE_LUP, IE_CLICK}); }

BOOL Button::Create(const char* pictureName, UINT message, UINT_PTR parameter, UINT target) {
  if (!GetWorld() || !GetControl()) return FALSE;
  const PictureRef r = GetPictureFrameRectByName(pictureName, 0);
  if (!r.pictureId) return FALSE;  // no picture of that name: no button to show
  Entity* picture =
      CreatePictureEntityEx(kTopLayer, -100000, -100000, r.pictureId, r.sourceX, r.sourceY, r.width, r.height, 0,
                            0, 0xFF00FF);
  if (!picture) return FALSE;
  // The command and the binding are set before the text plane is made, so a missing plane still
  // leaves a working button.
  pictureEntityId_ = picture->GetId();
  command_ = WidgetCommand{message, parameter, target};
  Bind(picture);
  // Failure here does not fail Create: textPlaneId_ keeps its value, 0 on a first call, so users
  // of GetTextPlaneId must allow for 0.
  if (Entity* plane = CreatePlane(kTopLayer, -100000, -100000, picture->GetWidth(), picture->GetHeight(), 0xFF00FF, 0)) {
    textPlaneId_ = plane->GetId();
    picture->AddChild(plane, LINK_OWNED | LINK_POS | LINK_SHOW | LINK_ALPHA | LINK_COMMIT | LINK_SIZE | LINK_CLIP);
  }
  picture->Commit();
  return TRUE;
}

void Button::SetStateImage(INT state) {
  Entity* e = GetEntity();
  // Only a BIT_SINGLE entity is treated as a picture with frames; before Create there is no entity
  // and the call does nothing.
  if (!e || e->GetKind() != BIT_SINGLE) return;
  PictureEntity(*e).SetFrame(state);
  e->Commit();
}

void Button::SetSounds(const ScriptValue& press, const ScriptValue& enter, const ScriptValue& leave) {
  pressSound_ = press;
  enterSound_ = enter;
  leaveSound_ = leave;
}

void Button::PlaySound(const ScriptValue& value) {
  if (value.Length() == 0 || !GetWorld()) return;
  SoundPlayer* sound = GetWorld()->GetSoundPlayer();
  if (!sound) return;
  // The type is inferred on a copy, because the caller's value is const and has to keep its own
  // type.
  ScriptValue v = value;
  if (v.GetType() == TypeDefault) v.InferType();
  switch (v.GetType()) {
    case TypeInteger:
    case TypeDecimal:
    case TypeHandle:
      sound->PlayEffectId(static_cast<UINT>(v.ToInt()), "sound");
      break;
    case TypeString:
      sound->PlayEffectName(v.c_str());
      break;
    default:  // a boolean names no sound
      break;
  }
}

void Button::PostCommand() {
  if (GetWorld()) GetWorld()->PostMessage(EngineMessage{command_.id, command_.parameter, command_.target}, 0);
}

INT Button::OnMessage(EngineMessage* m) {
  switch (m->id) {
    case IE_ENTER:
      PlaySound(enterSound_);
      SetStateImage(1);
      break;
    case IE_LEAVE:
      PlaySound(leaveSound_);
      SetStateImage(0);
      break;
    case IE_LDOWN:
      PlaySound(pressSound_);
      SetStateImage(2);
      break;
    case IE_LUP:
      SetStateImage(1);
      break;
    case IE_CLICK:
      PostCommand();
      break;
    // OnInit does not subscribe this code or IE_KEYDOWN, so a button is dragged or answers its hot
    // key only when those messages are routed to it separately. Dragging puts the entity's
    // position right at the mouse.
    case IE_LDRAG:
      if (const InputState* s = StateOf(m)) SetPos(s->mouseX, s->mouseY);
      break;
    case IE_KEYDOWN: {
      const InputState* s = StateOf(m);
      Control* c = GetControl();
      Entity* e = GetEntity();
      // A hot key of 0 means none. The key posts the same command as a click, but only while the
      // control is clickable and the entity visible, and it leaves the picture frame alone.
      if (s && c && e && hotKey_ && s->keyDown == hotKey_ && c->IsClickable() && e->IsVisible()) {
        PlaySound(pressSound_);
        PostCommand();
      }
      break;
    }
    case EM_DISABLED:
      SetStateImage(3);
      break;
    case EM_ENABLED:
      SetStateImage(0);
      break;
    default:
      break;
  }
  return 1;
}

// ---- AdvancedButton -------------------------------------------------------------------

void AdvancedButton::OnInit() { Subscribe({IE_ENTER, IE_LEAVE, IE_LDOWN, IE_LUP, IE_CLICK}); }

// Takes the tint from the state record, so a colour set before Create is kept. Fill, border and
// caption reach the canvas only through Refresh.
BOOL AdvancedButton::Create(UINT message, INT x, INT y, INT width, INT height, BOOL visible) {
  if (!GetWorld() || !GetControl()) return FALSE;
  Entity* canvas = CreatePlane(kTopLayer, x, y, width, height, 0xFF00FF, 0);
  if (!canvas) return FALSE;
  CanvasEntity(*canvas).SetTint(s_.tint);
  canvas->SetAlpha(0.8);
  if (visible) canvas->Show();
  Bind(canvas);
  // Only the id is replaced; a parameter and target given earlier through SetCommand stay.
  s_.command.id = message;
  canvas->Commit();
  return TRUE;
}

// At most 255 bytes go into the 256-byte array, which leaves room for the terminator. With 254
// single bytes followed by a double-byte character, 254 are kept. Null or empty text clears the
// caption, and the copy is skipped because its source may be null.
void AdvancedButton::StoreCaption(const char* text) {
  const size_t n = GbkPrefixLength(text, kCaptionBytes);
  if (n) std::memcpy(s_.caption, text, n);
  s_.caption[n] = '\0';
}

void AdvancedButton::SetText(INT x, INT y, const char* text, BOOL redraw) {
  StoreCaption(text);
  s_.textX = x;
  s_.textY = y;
  if (redraw) Refresh();
}

void AdvancedButton::SetCaption(const char* text, INT marginX, INT marginY, INT fixedHeight, BOOL redraw) {
  StoreCaption(text);
  Entity* e = GetEntity();
  CanvasData* cd = e ? CanvasEntity(*e).Data() : nullptr;
  if (cd) {
    // The fitting gets its own string, and what it leaves there is stored again as the caption.
    // Without a canvas the caption is still stored, but the text position stays as it was.
    std::string label = s_.caption;
    const POINT at = FitTextInBox(cd->width, cd->height, label, cd->style, marginX, marginY, fixedHeight);
    StoreCaption(label.c_str());
    s_.textX = at.x;
    s_.textY = at.y;
  }
  if (redraw) Refresh();
}

void AdvancedButton::SetTextColor(COLORREF color, BOOL redraw) {
  // The text colour lives in the canvas and not in s_, so it has no effect before Create and is
  // not part of what ABM_GET_STATE copies.
  if (Entity* e = GetEntity()) CanvasEntity(*e).SetTextColor(color);
  if (redraw) Refresh();
}

void AdvancedButton::SetBackColor(UINT tint) {
  s_.tint = tint;
  if (Entity* e = GetEntity()) CanvasEntity(*e).SetTint(tint);
}

void AdvancedButton::SetBackground(COLORREF color, BOOL redraw) {
  s_.backgroundColor = color;
  // Fill and picture share one style field, so whichever was set last is drawn; the border is
  // independent of both.
  s_.style = ABS_STYLE_FILLED;
  if (redraw) Refresh();
}

void AdvancedButton::SetBorderColor(COLORREF color, BOOL redraw) {
  s_.borderColor = color;
  if (redraw) Refresh();
}

void AdvancedButton::SetPicture(const PictureRef& picture, double angle, double alpha, BOOL redraw) {
  s_.picture = picture;
  s_.picture.pixels = nullptr;  // looked up by id when drawn
  s_.pictureAngle = angle;
  s_.pictureAlpha = alpha;
  s_.style = ABS_STYLE_PICTURE;
  if (redraw) Refresh();
}

void AdvancedButton::SetSounds(UINT press, UINT enter, UINT leave) {
  s_.pressSound = press;
  s_.enterSound = enter;
  s_.leaveSound = leave;
}

// Changes the entity's alpha without redrawing the canvas, so state changes in OnMessage need no
// Refresh.
void AdvancedButton::SetCanvasAlpha(double alpha) {
  if (Entity* e = GetEntity()) {
    e->SetAlpha(alpha);
    e->Commit();
  }
}

void AdvancedButton::SetNormalAlpha() { SetCanvasAlpha(0.8); }

// Rebuilds the canvas from s_ in painting order: clear, background, border, caption. Each step
// covers what lies below it, so the caption has to come last. Without a canvas or its pixels
// nothing happens, and the settings wait for a later call.
void AdvancedButton::Refresh() {
  Entity* e = GetEntity();
  CanvasData* cd = e ? CanvasEntity(*e).Data() : nullptr;
  if (!cd || !cd->pixels) return;
  CanvasEntity canvas(*e);
  canvas.SetTint(s_.tint);
  canvas.Clear();
  if (s_.style == ABS_STYLE_FILLED) {
    DWORD* p = reinterpret_cast<DWORD*>(cd->pixels);
    // One DWORD per pixel, with rows directly after each other. The cast widens the product before
    // it can overflow an INT, as 50000 x 50000 would.
    std::fill(p, p + static_cast<size_t>(cd->width) * cd->height, ColorToPixel(s_.backgroundColor, cd->colorKey));
  } else if (s_.style == ABS_STYLE_PICTURE) {
    const PicturePart part{s_.picture.pictureId, s_.picture.sourceX, s_.picture.sourceY, s_.picture.width,
                           s_.picture.height};
    canvas.DrawPicture((cd->width + 1) / 2, (cd->height + 1) / 2, part, cd->width, cd->height, s_.pictureAngle,
                       s_.pictureAlpha, 0xFF00FF);
  }
  // 0xFF00FF, the default, means no border.
  if (s_.borderColor != 0xFF00FF) canvas.DrawBorder(s_.borderColor);
  Control* c = GetControl();
  if (!e->IsVisible()) {
    s_.state = ABS_NORMAL;
    e->SetAlpha(c && c->IsClickable() ? 0.8 : 0.3);
  } else if (s_.state & ABS_PRESSED) {
    e->SetAlpha(0.3);
  } else if (s_.state & ABS_HOVERED) {
    e->SetAlpha(1.0);
  } else if (s_.state & ABS_NORMAL) {
    e->SetAlpha(0.8);
  }
  if (s_.caption[0]) canvas.DrawText(s_.textX, s_.textY, s_.caption);
  e->Commit();
}

void AdvancedButton::PostCommand() {
  if (GetWorld()) GetWorld()->PostMessage(EngineMessage{s_.command.id, s_.command.parameter, s_.command.target}, 0);
}

// The four messages that copy state or block return 0, all others return 1. Hovered and normal
// replace each other: from 3, entering gives (3 | 1) & ~2 = 1, and leaving then gives (1 | 2) & ~1
// = 2.
INT AdvancedButton::OnMessage(EngineMessage* m) {
  switch (m->id) {
    case IE_ENTER:
      s_.state = (s_.state | ABS_HOVERED) & ~ABS_NORMAL;
      PlaySoundId(s_.enterSound);
      SetCanvasAlpha(1.0);
      break;
    case IE_LEAVE:
      s_.state = (s_.state | ABS_NORMAL) & ~ABS_HOVERED;
      PlaySoundId(s_.leaveSound);
      SetCanvasAlpha(0.8);
      break;
    case IE_LDOWN:
      s_.state |= ABS_PRESSED;
      PlaySoundId(s_.pressSound);
      SetCanvasAlpha(0.3);
      break;
    case IE_LUP:
      s_.state = ABS_NORMAL;
      SetCanvasAlpha(1.0);
      break;
    case EM_DISABLED:
      // Disabling borrows the pressed bit, so a Refresh of the visible button keeps the alpha of
      // 0.3.
      s_.state |= ABS_PRESSED;
      SetCanvasAlpha(0.3);
      break;
    case EM_ENABLED:
      s_.state &= ~ABS_PRESSED;
      SetCanvasAlpha(0.8);
      break;
    case IE_CLICK:
      PostCommand();
      break;
    case IE_LDRAG:
      if (const InputState* s = StateOf(m)) SetPos(s->mouseX, s->mouseY);
      break;
    case EM_REFRESH:
      Refresh();
      break;
    case IE_KEYDOWN: {
      const InputState* s = StateOf(m);
      Control* c = GetControl();
      Entity* e = GetEntity();
      if (s && c && e && s_.hotKey && s->keyDown == s_.hotKey && c->IsClickable() && e->IsVisible()) {
        PlaySoundId(s_.pressSound);
        PostCommand();
      }
      break;
    }
    case ABM_SET_CAPTION:
      SetCaption(reinterpret_cast<const char*>(m->parameter), TRUE);
      break;
    case ABM_GET_STATE:
      if (auto* out = reinterpret_cast<AdvancedButtonState*>(m->parameter)) *out = s_;
      return 0;
    case ABM_SET_STATE:
      if (const auto* in = reinterpret_cast<const AdvancedButtonState*>(m->parameter)) {
        // Replaces all settings at once but draws nothing; the canvas follows at the next Refresh.
        s_ = *in;
        // The terminator is forced first, so the scan on the next line cannot run past the array.
        s_.caption[sizeof s_.caption - 1] = '\0';
        s_.caption[GbkPrefixLength(s_.caption, kCaptionBytes)] = '\0';
        s_.picture.pixels = nullptr;
      }
      return 0;
    case ABM_GET_BLOCK:
      if (auto* out = reinterpret_cast<ButtonBlock*>(m->parameter)) {
        // Copies the smaller of the two sizes: a 10-byte block and a 4-byte buffer give 4 bytes
        // and a size of 4. A null buffer gives size 0, not the length that would be needed.
        const size_t n = out->data ? std::min(out->size, block_.size()) : 0;
        if (n) std::memcpy(out->data, block_.data(), n);
        out->size = n;
      }
      return 0;
    case ABM_SET_BLOCK:
      if (const auto* in = reinterpret_cast<const ButtonBlock*>(m->parameter)) {
        // The bytes are copied, so the caller keeps its buffer. Null data empties the block
        // whatever the size says.
        if (in->data)
          block_.assign(in->data, in->data + in->size);
        else
          block_.clear();
      }
      return 0;
    default:
      break;
  }
  return 1;
}

// ---- the message box's button ---------------------------------------------------------

INT MessageBoxButton::OnMessage(EngineMessage* m) {
  if (m->id != IE_CLICK) return AdvancedButton::OnMessage(m);
  // The base class posts the command first, since it reads members that are gone once the entity
  // is destroyed.
  AdvancedButton::OnMessage(m);
  World* world = GetWorld();
  Entity* canvas = GetEntity();
  if (!world || !canvas) return 1;
  Entity* parent = canvas->GetParent();
  // With release on click the parent is destroyed, provided there is one; otherwise just the
  // button's own canvas goes. The id and the world pointer are held in locals for the call below.
  const UINT doomed = releaseOnClick_ && parent ? parent->GetId() : canvas->GetId();
  // This object goes with the entity: nothing of it is touched afterwards.
  world->DestroyEntity(doomed);
  return 1;
}
