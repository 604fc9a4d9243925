// Records the engine's parts pass among themselves: messages, control slots,
// entity geometry, the input state, and the numbers they carry.
#pragma once

#include "platform/types.h"

// One engine message. The parameter is pointer-sized: it often carries a heap
// block made by NewMessageBlock, which the receiver may ask to release.
struct EngineMessage {
  UINT id = 0;             // 0 = no message
  UINT_PTR parameter = 0;  // a value, or a block from NewMessageBlock
  UINT target = 0;         // control id; 0 = the system or the game
};

// What a control sends for one input event (slot index = InputEvent code).
struct ControlSlot {
  UINT message = 0;        // 0 = empty slot
  UINT_PTR parameter = 0;  // 0 = a copy of the input state
  UINT target = 0;         // 0 = queued for the system or the game
};

enum InputEvent : UINT {
  IE_NONE = 0,
  IE_MOVE = 1,
  IE_ENTER = 2,
  IE_LEAVE = 3,
  IE_LDOWN = 4,
  IE_LUP = 5,
  IE_RDOWN = 6,
  IE_RUP = 7,
  IE_CLICK = 8,
  IE_DBLCLICK = 9,
  IE_LDRAG = 10,
  IE_RDRAG = 11,
  IE_HOVER = 12,
  IE_HOVEREND = 13,
  IE_WHEELUP = 17,
  IE_WHEELDOWN = 18,
  IE_MDOWN = 19,
  IE_MUP = 20,
  IE_KEYHOLD = 21,
  IE_KEYDOWN = 22,
  IE_KEYUP = 23,
};
constexpr UINT kControlSlotCount = 30;
constexpr UINT kCommandSlot = 25;  // the game's command message of a clickable control

// Messages owners receive besides the input event codes.
enum : UINT {
  EM_DRAGGED = 10,
  EM_REFRESH = 14,
  EM_FOCUS_GAINED = 15,
  EM_FOCUS_LOST = 16,
  EM_DISABLED = 69,
  EM_ENABLED = 70,
};

// Untargeted ids in this range are system callbacks; 35 + code is a control's
// default behaviour for that input event.
constexpr UINT kFirstSystemCallback = 31;
constexpr UINT kLastSystemCallback = 96;
constexpr UINT kDefaultBehaviourBase = 35;
enum : UINT {
  SC_ENTER = 37,
  SC_LEAVE = 38,
  SC_LDOWN = 39,
  SC_LUP = 40,
  SC_CLICK = 43,
  SC_LDRAG = 45,
};

// Control flags.
enum : UINT {
  CF_DELETE_DESTROYS_ENTITY = 16,
  CF_OWNS_BUFFER = 32,
  CF_ENTITY_DELETES_CONTROL = 128,
};

// Child link flags: which of the parent's changes a child follows.
enum : UINT {
  LINK_OWNED = 1,
  LINK_POS = 2,
  LINK_SHOW = 4,
  LINK_ALPHA = 8,
  LINK_INPUT = 16,
  LINK_COMMIT = 32,
  LINK_SIZE = 64,
  LINK_KEYED = 0x100,
  LINK_REMEMBER = 0x1000,
  LINK_WASSHOWN = 0x2000,
  LINK_CLIP = 0x4000,
};

// Draw flags of a geometry, read by the render layers.
enum : UINT {
  DF_HIT_BY_PIXEL = 2,
  DF_CLIP = 16,
  DF_IN_VIEW = 0x10000000,
};

// The part of an entity the renderer reads, in this order.
struct EntityGeometry {
  double angle = 0.0;  // degrees
  INT screenX = 0, screenY = 0;
  INT x = 0, y = 0;  // centre, world coordinates
  INT z = 0;
  INT width = 0, height = 0;
  INT halfDiagonal = 0;
  UINT drawFlags = 0;
  RECT clip{0, 0, 0, 0};
};

// The input tracker's state, copied whole into events whose slot has no parameter.
struct InputState {
  UINT hoveredEntity = 0;
  UINT hitEntity = 0;
  UINT capturedEntity = 0;
  UINT hoveredControl = 0;
  UINT buttons = 0;
  INT mouseX = 0, mouseY = 0;
  INT dx = 0, dy = 0;
  EntityGeometry hoveredGeometry;
  UINT keyFlags = 0;
  UINT keyDown = 0;
  UINT keyUp = 0;
  UINT repeat = 0;
};

// The eight numbers of the renderer's view, in this order.
struct ViewInfo {
  INT halfWidth = 0, halfHeight = 0;
  INT screenWidth = 0, screenHeight = 0;
  INT cameraX = 0, cameraY = 0;
  INT worldWidth = 0, worldHeight = 0;
};

constexpr int kLayerCount = 5;
constexpr int kTopLayer = 4;
