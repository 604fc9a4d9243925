// What an entity shows, by kind: thin views over an Entity and the kind data
// it owns (entities live by value in the World, so a kind adds no fields and
// nothing casts an Entity to a kind). Each kind's creation builds its kind
// data and marks the entity as its owner; ReleaseKindData frees it with the
// entity. Pictures are named by id and looked up at each use.
#pragma once

#include "engine/core/entity.h"
#include "engine/render/kind_data.h"

struct ImageInfo;
class TextRenderer;

// The release function every drawable kind's entity is built with.
void ReleaseKindData(void* data, BOOL owned);
KindRelease KindReleaseFor(UINT kind);

// The entity's kind data when it is of `kind` and has one, else null.
EntityKindData* GetKindDataOf(const Entity& entity, UINT kind);

// A part of a picture by id (all zeros when the picture is missing).
struct PicturePart {
  UINT pictureId = 0;
  INT sourceX = 0, sourceY = 0;
  INT width = 0, height = 0;
};
// Frame `frame` (modulo the frame count) of a picture.
PicturePart FramePart(UINT pictureId, INT frame);

class PictureEntity {
 public:
  explicit PictureEntity(Entity& entity) : e_(entity) {}
  void SetPicture(UINT pictureId, INT sourceX, INT sourceY, INT width, INT height, UINT tint);
  // Each returns the shown frame's delay (0 without a delay table).
  UINT SetFrame(INT frame);
  UINT NextFrame();
  // The frame that is on at `t` ms into the loop; 0 when that frame already shows.
  UINT SetFrameByTime(DWORD t);
  INT GetFrame() const;
  INT GetFrameCount() const;
  UINT GetFrameDelay() const;
  UINT GetTotalTime() const;
  UINT GetTimeBetween(INT from, INT to) const;
  void SetBackColor(UINT tint);
  UINT GetBackColor() const;
  PictureData* Data() const;
  // The picture as registered now (null when gone).
  const ImageInfo* Image() const;

 private:
  UINT Delay(INT frame) const;
  Entity& e_;
};

// Advances a sequence to `now`: 1 a frame is selected, 0 none, 2 paused, or
// the chain's end result (1 or 4096 with flag 64).
INT SequencePick(SequenceData& state, DWORD now);
// Fills `count` entries cut from one horizontal strip of a picture.
void InitFrameSequence(FrameSequence& sequence, INT count, UINT pictureId, INT frameWidth, INT frameHeight,
                       UINT duration);
// Frees a sequence made with new, with its entry array.
void FreeFrameSequence(FrameSequence* sequence);

class SequenceEntity {
 public:
  explicit SequenceEntity(Entity& entity) : e_(entity) {}
  INT Create(FrameSequence* sequence, double speed, UINT flags);
  INT SetSequence(FrameSequence* sequence, double speed, UINT flags);
  void Play();
  BOOL IsPlaying() const;
  INT Tick(DWORD now);
  SequenceData* Data() const;

 private:
  Entity& e_;
};

// A 0x00BBGGRR colour as a pixel 0xAARRGGBB: opaque, or clear for the key.
DWORD ColorToPixel(COLORREF color, UINT key);

class CanvasEntity {
 public:
  explicit CanvasEntity(Entity& entity) : e_(entity) {}
  void Create(INT width, INT height, INT ignored, COLORREF fill);
  void Clear();
  void SetPixel(INT x, INT y, COLORREF color);
  DWORD GetPixel(INT x, INT y) const;  // 0 outside
  void DrawBorder(COLORREF color);
  void ReplaceColor(COLORREF from, COLORREF to);
  void SetFillColor(COLORREF color);
  void ApplyColorKey();
  // Through the canvas's renderer, or `renderer` when given, or a temporary
  // one; the renderer's own style is put back afterwards.
  void DrawText(INT x, INT y, const char* text, TextRenderer* renderer = nullptr);
  void FitText(const char* text);
  // The picture part centred at (x, y), drawn width x height (0: the canvas's).
  void DrawPicture(INT x, INT y, const PicturePart& picture, INT width, INT height, double angle, double alpha,
                   UINT tint);
  void Resize(INT width, INT height);
  void SetTextRenderer(TextRenderer* renderer, BOOL copyStyle);
  void SetTextColor(COLORREF color);
  void SetFont(INT height, INT weight, const char* face);
  void SetTint(UINT tint);
  BYTE* GetPixels() const;
  CanvasData* Data() const;

 private:
  Entity& e_;
};

// The default emitter pair and the rising one the table game uses.
void DefaultParticleSpawn(Particle* particle, void* block);
INT DefaultParticleUpdate(Particle* particle, void* block);
struct RisingParticleParams {
  INT spreadX = 10, spreadY = 10, life = 100, speed = 10, acceleration = 1;
};
void RisingParticleSpawn(Particle* particle, void* block);
INT RisingParticleUpdate(Particle* particle, void* block);

class ParticleEntity {
 public:
  explicit ParticleEntity(Entity& entity) : e_(entity) {}
  void Create(UINT pictureId, INT sourceX, INT sourceY, INT width, INT height);
  // `block` (a NewMessageBlock block or null) becomes the entity's.
  void SetEmission(INT count, INT period, void* block);
  void SetEmitter(ParticleSpawn spawn, ParticleUpdate update);
  void SetRunning(BOOL on);
  // now 0: the renderer's frame time.
  void Update(DWORD now);
  ParticleData* Data() const;

 private:
  DWORD Clock() const;
  void FreeParticles();
  Entity& e_;
};

// Before a particle entity goes: the screen area its particles were last
// drawn in is redrawn, since they may lie outside the entity's own box.
void ForgetParticleArea(Entity& entity);

class CloneEntity {
 public:
  explicit CloneEntity(Entity& entity) : e_(entity) {}
  // Refused (FALSE) for a null source or one that is a clone itself.
  BOOL SetClone(Entity* source, BOOL copyGeometry);

 private:
  Entity& e_;
};

class ListEntity {
 public:
  explicit ListEntity(Entity& entity) : e_(entity) {}
  // Copies the entries; with freeSource 1 the array (made with new[]) is deleted.
  void Create(ListEntry* entries, INT count, INT freeSource);
  ListData* Data() const;

 private:
  Entity& e_;
};
