// Engine objects that own one control bound to one entity and answer its
// input events: the picture button, the text button drawn on a canvas (and
// the message box's variant of it) and the bar that holds buttons on a frame
// picture. Entities and controls are kept by id and looked up at each use.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_object.h"
#include "engine/script/script_value.h"

class Entity;

// The length of the longest prefix of `text` that has at most `max` bytes and
// does not end inside a double-byte GBK character.
size_t GbkPrefixLength(const char* text, size_t max);

// The command message a widget posts when it is clicked.
struct WidgetCommand {
  UINT id = 0;
  UINT_PTR parameter = 0;
  UINT target = 0;
};

class Widget : public EngineObject {
 public:
  // Each acts on the bound entity and commits it; those marked in the source
  // also re-test the hover. A widget without control or entity does nothing.
  virtual BOOL Bind(Entity* entity);
  virtual void MoveBy(INT dx, INT dy);
  virtual void SetPos(INT x, INT y);
  virtual void SetZ(INT z);
  virtual void SetSize(INT width, INT height);
  virtual void SetScale(double sx, double sy);
  virtual void SetAlpha(double alpha);
  virtual void SetFlags(UINT flags);
  virtual void SetClipRect(const RECT& clip);
  virtual void RotateBy(double angle);
  virtual void SetAngle(double angle);
  virtual void RotateAboutPoint(INT x, INT y, double angle);
  virtual void Show();
  virtual void Hide();
  virtual void Enable(BOOL on);
  virtual void SetCapture();
  virtual void ReleaseCapture();
  virtual void TakeKeys();
  virtual void DropKeys();
  virtual void AttachTo(UINT parentControlId);
  virtual void AttachToControl(Control* parent);
  // Codes below 30: the slot sends `message` (the code itself when 0) to this
  // widget's own control.
  virtual void SetControlSlot(UINT code, UINT message, UINT_PTR parameter);
  // Queues SystemCallback 84 when the hover no longer matches the entity.
  virtual void UpdateHover();

  // The bound entity (null when unbound or gone).
  Entity* GetEntity() const;
  UINT GetEntityId() const;

 protected:
  // Subscribes the input events with this widget's control as the target.
  void Subscribe(std::initializer_list<UINT> codes);
  // Commits the entity and, when asked, re-tests the hover.
  void Done(Entity* e, bool hover);
  void PlaySoundId(UINT id);
};

// A picture whose frames show its states: 0 normal, 1 hovered, 2 pressed, 3 disabled.
class Button : public Widget {
 public:
  void OnInit() override;
  INT OnMessage(EngineMessage* message) override;
  // The picture entity on layer 4, far off screen, with a text plane of its
  // size as an owned child. FALSE, and nothing made, when no picture of that
  // name is registered.
  virtual BOOL Create(const char* pictureName, UINT message, UINT_PTR parameter, UINT target);
  virtual void SetStateImage(INT state);

  void SetSounds(const ScriptValue& press, const ScriptValue& enter, const ScriptValue& leave);
  const ScriptValue& GetTag() const { return tag_; }
  void SetTag(const char* text) { tag_ = ScriptValue(text, TypeString); }
  void SetHotKey(UINT key) { hotKey_ = key; }
  // A number plays that sound resource, text the sound file of that name;
  // empty and boolean values play nothing.
  void PlaySound(const ScriptValue& value);
  UINT GetTextPlaneId() const { return textPlaneId_; }
  const WidgetCommand& GetCommand() const { return command_; }

 private:
  void PostCommand();
  UINT textPlaneId_ = 0;
  UINT pictureEntityId_ = 0;
  ScriptValue enterSound_, leaveSound_, pressSound_, tag_;
  WidgetCommand command_;
  UINT hotKey_ = 0;
  std::vector<BYTE> block_;
};

// Advanced button states.
enum : UINT { ABS_HOVERED = 1, ABS_NORMAL = 2, ABS_PRESSED = 4 };
// Advanced button styles.
enum : INT { ABS_STYLE_PLAIN = 0, ABS_STYLE_FILLED = 2, ABS_STYLE_PICTURE = 3 };
// Advanced button messages besides the input events.
enum : UINT {
  ABM_SET_CAPTION = 71,  // parameter: GBK text
  ABM_GET_STATE = 72,    // parameter: AdvancedButtonState*
  ABM_SET_STATE = 73,    // parameter: const AdvancedButtonState*
  ABM_GET_BLOCK = 75,    // parameter: ButtonBlock* (the caller's buffer)
  ABM_SET_BLOCK = 76,    // parameter: const ButtonBlock*
};

// What messages 72 and 73 copy: the button's settings, without its canvas
// or its owned block.
struct AdvancedButtonState {
  INT style = ABS_STYLE_PLAIN;
  char caption[256] = {};
  INT textX = 0, textY = 0;
  UINT tint = 0;
  UINT backgroundColor = 0xFF00FF;
  UINT borderColor = 0xFF00FF;
  PictureRef picture;
  double pictureAlpha = 1.0;
  double pictureAngle = 0.0;
  UINT state = ABS_HOVERED | ABS_NORMAL;
  UINT hotKey = 0;
  WidgetCommand command;
  UINT enterSound = 0, pressSound = 0, leaveSound = 0;
  UINT_PTR userValue = 0;
};

// A sized buffer for messages 75 and 76. 75 copies at most `size` bytes of
// the owned block into `data` and sets `size` to the bytes copied; 76 makes
// the owned block a copy of the `size` bytes at `data`.
struct ButtonBlock {
  BYTE* data = nullptr;
  size_t size = 0;
};

class AdvancedButton : public Widget {
 public:
  static constexpr size_t kCaptionBytes = 255;

  void OnInit() override;
  INT OnMessage(EngineMessage* message) override;
  virtual void SetNormalAlpha();
  virtual void OnCustom() {}

  // A canvas of the size on layer 4 at (x, y); FALSE when it cannot be made.
  BOOL Create(UINT message, INT x, INT y, INT width, INT height, BOOL visible);
  // The caption (255 bytes at most) drawn at (x, y).
  void SetText(INT x, INT y, const char* text, BOOL redraw);
  // The caption fitted into the canvas (FitTextInBox): margins and a fixed
  // height of 0 are chosen by the fitting.
  void SetCaption(const char* text, INT marginX, INT marginY, INT fixedHeight, BOOL redraw);
  void SetCaption(const char* text, BOOL redraw) { SetCaption(text, 0, 0, 0, redraw); }
  void SetTextColor(COLORREF color, BOOL redraw);
  void SetBackColor(UINT tint);
  void SetBackground(COLORREF color, BOOL redraw);
  void SetBorderColor(COLORREF color, BOOL redraw);
  void SetPicture(const PictureRef& picture, double angle, double alpha, BOOL redraw);
  void SetUserValue(UINT_PTR value) { s_.userValue = value; }
  UINT_PTR GetUserValue() const { return s_.userValue; }
  void SetHotKey(UINT key) { s_.hotKey = key; }
  void SetSounds(UINT press, UINT enter, UINT leave);
  void SetCommand(const WidgetCommand& command) { s_.command = command; }
  void Refresh();

  const AdvancedButtonState& GetState() const { return s_; }
  const char* GetCaption() const { return s_.caption; }
  const std::vector<BYTE>& GetBlock() const { return block_; }

 protected:
  void PostCommand();
  void StoreCaption(const char* text);
  void SetCanvasAlpha(double alpha);
  AdvancedButtonState s_;
  std::vector<BYTE> block_;
};

// The message box's button: a click also destroys its canvas, or the box it
// belongs to when release on click is set.
class MessageBoxButton : public AdvancedButton {
 public:
  INT OnMessage(EngineMessage* message) override;
  void SetReleaseOnClick(BOOL on) { releaseOnClick_ = on; }
  BOOL GetReleaseOnClick() const { return releaseOnClick_; }

 private:
  BOOL releaseOnClick_ = FALSE;
};

// A frame's pictures: the first word points to three: left cap, right cap,
// middle piece.
struct ButtonFramePictures {
  const PictureRef* pictures = nullptr;
};

// Frame flags.
enum : UINT { BF_HOVER_FADE = 1, BF_REENABLE_ON_REFRESH = 2 };

class BUTTONFRAME : public Widget {
 public:
  struct Slot {
    INT dx = 0, dy = 0;  // from the plane's centre
    INT width = 0, height = 0;  // 0: the button keeps its size
    UINT controlId = 0;
  };

  INT OnMessage(EngineMessage* message) override;
  // Base plane, N empty slots; with pictures, Create.
  void Init(INT count, const ButtonFramePictures* pictures, UINT flags);
  virtual void Create(const ButtonFramePictures* pictures);
  virtual void Layout(UINT flags);
  // The number of buttons placed.
  virtual INT Place();
  virtual void OnButton(INT slot, Control* control);
  virtual Control* OffButton(INT slot);

  // ORs frame flags in (the entity's draw flags are not a frame's business).
  void SetFlags(UINT flags) override { flags_ |= flags; }
  UINT GetFrameFlags() const { return flags_; }
  void SetSlot(UINT code, UINT message, UINT target);
  Control* GetButton(INT slot);
  // The buttons that no longer fit, or -1 when nothing changes.
  INT SetButtonCount(INT count, const ButtonFramePictures* pictures, INT mode);
  INT GetWidth() const;
  INT GetHeight() const;
  void Fade(double step, double target);
  void EnableButtons(BOOL on);
  INT CheckEnter(const InputState& state);
  INT CheckHover(const InputState& state);

  INT GetSlotCount() const { return static_cast<INT>(slots_.size()); }
  const Slot& GetSlotRecord(INT i) const { return slots_[static_cast<size_t>(i)]; }
  BOOL IsHovered() const { return hover_; }
  BOOL IsCreated() const { return created_; }
  // The control ids of the buttons with a picture or canvas entity.
  std::vector<UINT> ButtonsWithPictures();

 private:
  Entity* Plane() const { return GetEntity(); }
  BOOL InsidePlane(const InputState& state) const;
  void DestroyPieces();
  std::vector<Slot> slots_;
  std::vector<UINT> pieces_;  // left cap, right cap, middle pieces
  BOOL created_ = FALSE;
  UINT flags_ = 0;
  const ButtonFramePictures* pictures_ = nullptr;
  BOOL hover_ = FALSE;
};
