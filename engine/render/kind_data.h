// What an entity shows, as the renderer reads it: the kind data record and
// the descriptors of the drawable kinds. The kinds fill them; the renderer
// and the layers only read them. Pictures are named by id and looked up at
// each use, so a re-registered picture never leaves a stale pointer here.
#pragma once

#include "engine/render/text_renderer.h"
#include "platform/types.h"

struct EntityKindData {
  UINT kind = 0;        // an EntityKind code
  UINT pictureId = 0;   // 0 = none
  UINT ownedSize = 0;   // nonzero: the release function frees the descriptor
  INT width = 0, height = 0;
  void* descriptor = nullptr;
  UINT word = 0;        // 2 for particles and lists, the tint for pictures
};

struct PictureData {  // BIT_SINGLE
  UINT pictureId = 0;
  INT sourceX = 0, sourceY = 0;  // sourceY = frame x frame height
  INT width = 0, height = 0;
  UINT tint = 0xFF00FF;
  INT frame = 0;
};

// One part of a frame sequence: a picture part shown for `duration` ms.
struct FrameEntry {
  UINT pictureId = 0;
  INT sourceX = 0, sourceY = 0;
  UINT duration = 0;
};

// A timed run of picture parts; sequences chain through `next`. The game
// builds and owns it (new; entries new[]) unless sequence flag 16 hands it
// to the entity.
struct FrameSequence {
  INT frameWidth = 0, frameHeight = 0;
  FrameEntry* entries = nullptr;
  INT count = 0;
  UINT total = 0;  // ms, summed by SetSequence
  FrameSequence* next = nullptr;
};

// Sequence flags.
enum : UINT {
  SEQ_PLAYING = 1,
  SEQ_RENDERER_ADVANCES = 2,
  SEQ_LOOP_LAST = 8,
  SEQ_OWNED = 16,
  SEQ_END_4096 = 32,
  SEQ_END_SELECTED = 64,
};

struct SequenceData {  // BIT_SEQUENCE
  BOOL shown = FALSE;
  FrameSequence* current = nullptr;
  FrameSequence* head = nullptr;  // the one handed over: what flag 16 frees
  DWORD startTime = 0;
  INT entryIndex = 0;
  DWORD entryTime = 0;
  UINT pictureId = 0;  // the selected part; 0 = nothing selected
  INT sourceX = 0, sourceY = 0, frameWidth = 0, frameHeight = 0;
  double speed = 1.0;
  UINT flags = 0;  // SEQ_*
};

struct CanvasData {  // BIT_CANVAS
  INT width = 0, height = 0;
  BYTE* pixels = nullptr;  // blue, green, red, alpha
  UINT size = 0;           // nonzero: owned
  COLORREF fill = 0;
  UINT colorKey = 0xFF00FF;
  UINT tint = 0xFF00FF;
  TextRenderer* text = nullptr;  // not owned; null: a temporary one draws
  TextStyle style;
};

struct CloneData {  // BIT_CLONE
  UINT handle = 0;
  INT layer = 0;
};

struct Particle {
  INT offsetX = 0, offsetY = 0;
  INT originX = 0, originY = 0;
  double angle = 0.0;
  double alpha = 1.0;
  INT life = 0;
  INT speedX = 0, speedY = 0;
  INT value = 0;
  Particle* next = nullptr;
};

// Fills a new zeroed particle (its origin is relative to the entity's centre).
using ParticleSpawn = void (*)(Particle* particle, void* block);
// Moves a particle one step; 0 removes it.
using ParticleUpdate = INT (*)(Particle* particle, void* block);

struct ParticleData {  // BIT_PARTICLE
  INT spriteWidth = 0, spriteHeight = 0;
  INT liveCount = 0;
  BYTE* sprite = nullptr;  // 32-bit copy of the picture part
  Particle* first = nullptr;
  Particle* last = nullptr;
  void* spawnBlock = nullptr;  // a NewMessageBlock block, owned
  ParticleSpawn spawn = nullptr;
  ParticleUpdate update = nullptr;
  bool running = false, stopRequested = false;
  INT toEmit = 0;
  DWORD period = 0, lastEmission = 0;
  INT layer = 0;
  UINT pictureFlags = 0;  // 8 = per-pixel alpha
  // The screen area the particles covered when last invalidated, so the
  // next change wipes where they were as well as where they are.
  RECT lastArea{0, 0, 0, 0};
};

// BIT_LIST: each entry's release is called with its data when the entity goes.
struct ListEntry {
  UINT word1 = 0;
  void* data = nullptr;
  UINT word2 = 0;
  void (*release)(void* data) = nullptr;
};
struct ListData {
  ListEntry* entries = nullptr;
  INT count = 0;
};

// BIT_POINTS: the renderer's own format; nothing in the engine makes one.
struct PlotPoint {
  INT x = 0, y = 0;
  DWORD argb = 0;  // alpha in the top byte
};
struct PointBlock {
  INT count = 0;
  PlotPoint* points = nullptr;
};
