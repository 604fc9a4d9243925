/*
 * Keeps the data behind each entity kind and works on it: pictures, timed frame sequences, pixel
 * canvases, particles, clones and lists. An entity owns one EntityKindData record, made at the
 * first Create or Set call, and the wrappers reach its descriptor through DescriptorOf, which
 * gives null for another kind or before creation. A later Create frees the descriptor and puts a
 * new one in the same record, so a descriptor pointer must not be kept across it. ReleaseKindData
 * frees both at the end. SequencePick and the particle Update take the time from their caller and
 * move their data forward by it.
 */
#include "engine/core/kinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/engine_log.h"
#include "engine/core/engine_memory.h"
#include "engine/core/seams.h"
#include "engine/render/blitters.h"
#include "engine/render/image_info.h"
#include "engine/render/renderer.h"
#include "engine/render/text_renderer.h"
#include "platform/kernel/crt.h"

namespace {

constexpr INT kMaxCanvasSide = 0xFFFF;

void FreeParticleList(ParticleData& pd) {
  for (Particle* p = pd.first; p;) {
    Particle* next = p->next;
    delete p;
    p = next;
  }
  // The list is left empty and usable, since SetEmission and SetEmitter clear it and the system
  // then goes on with the same data.
  pd.first = pd.last = nullptr;
  pd.liveCount = 0;
}

// Frees what a kind data record's descriptor holds, and the descriptor.
void FreeDescriptor(EntityKindData& kd) {
  if (!kd.descriptor) return;
  // The descriptor is an untyped pointer, so kd.kind alone decides what it is deleted as and must
  // match what was stored.
  switch (kd.kind) {
    case BIT_SINGLE:
      delete static_cast<PictureData*>(kd.descriptor);
      break;
    case BIT_SEQUENCE: {
      auto* sd = static_cast<SequenceData*>(kd.descriptor);
      // The flag hands over the head alone: sequences chained to it through next are not freed
      // here.
      if (sd->flags & SEQ_OWNED) FreeFrameSequence(sd->head);
      delete sd;
      break;
    }
    case BIT_CANVAS: {
      auto* cd = static_cast<CanvasData*>(kd.descriptor);
      // A size other than 0 also marks the pixels as the canvas's own; with 0 they are left alone.
      if (cd->size) delete[] cd->pixels;
      delete cd;
      break;
    }
    case BIT_PARTICLE: {
      auto* pd = static_cast<ParticleData*>(kd.descriptor);
      FreeParticleList(*pd);
      delete[] pd->sprite;
      ReleaseMessageBlock(pd->spawnBlock);
      delete pd;
      break;
    }
    case BIT_CLONE:
      delete static_cast<CloneData*>(kd.descriptor);
      break;
    case BIT_LIST: {
      auto* ld = static_cast<ListData*>(kd.descriptor);
      for (INT i = 0; i < ld->count; ++i)
        if (ld->entries[i].release) ld->entries[i].release(ld->entries[i].data);
      delete[] ld->entries;
      delete ld;
      break;
    }
    case BIT_POINTS: {
      auto* pb = static_cast<PointBlock*>(kd.descriptor);
      delete[] pb->points;
      delete pb;
      break;
    }
    default:
      break;
  }
  // Makes DescriptorOf give null until the next descriptor is in place.
  kd.descriptor = nullptr;
  kd.ownedSize = 0;
}

// The entity's own kind data record, made on first use. The record stays for
// the entity's life: a render layer keeps its address, so re-creating a kind
// only swaps the descriptor.
EntityKindData* OwnRecord(Entity& e) {
  auto* kd = static_cast<EntityKindData*>(e.GetKindData());
  // Kind data that the entity holds but does not own is not freed, only replaced by a record of
  // its own.
  if (kd && e.OwnsKindData()) return kd;
  kd = new EntityKindData;
  kd->kind = e.GetKind();
  e.SetKindData(kd, TRUE);
  return kd;
}

template <class D>
D* DescriptorOf(const Entity& e, UINT kind) {
  EntityKindData* kd = GetKindDataOf(e, kind);
  return kd ? static_cast<D*>(kd->descriptor) : nullptr;
}

// A picture part as 32-bit pixels (blue, green, red, alpha); key-coloured
// palette entries become clear.
std::vector<BYTE> CopyPart32(const ImageInfo& image, INT sx, INT sy, INT w, INT h) {
  std::vector<BYTE> out(static_cast<size_t>(w) * h * 4);
  const UINT bpp = ImageBytesPerPixel(image.flags);
  for (INT y = 0; y < h; ++y)
    for (INT x = 0; x < w; ++x) {
      // There is no bounds check here: the caller must have cut the part to the picture and
      // checked the size of its data, as ParticleEntity::Create does.
      const BYTE* p = image.pixels + (static_cast<size_t>(sy + y) * image.width + sx + x) * bpp;
      BYTE* d = &out[(static_cast<size_t>(y) * w + x) * 4];
      if (bpp == 4) {
        std::memcpy(d, p, 4);
        continue;
      }
      // Palette entries are three bytes, red first, while the output is blue first: index 2 reads
      // bytes 6 to 8 and writes them in the order 8, 7, 6. Without a palette the byte serves as a
      // grey level.
      const BYTE* rgb = image.palette ? image.palette + p[0] * 3 : nullptr;
      d[0] = rgb ? rgb[2] : p[0], d[1] = rgb ? rgb[1] : p[0], d[2] = rgb ? rgb[0] : p[0];
      // Two-byte pixels bring their alpha in the second byte; the others are opaque unless they
      // equal the colour key.
      d[3] = bpp == 2 ? p[1] : (p[0] == image.colorKey ? 0 : 255);
    }
  return out;
}

}  // namespace

void ReleaseKindData(void* data, BOOL) {
  auto* kd = static_cast<EntityKindData*>(data);
  if (!kd) return;
  FreeDescriptor(*kd);
  delete kd;
}

KindRelease KindReleaseFor(UINT kind) { return kind == BIT_NONE ? nullptr : &ReleaseKindData; }

// Gives the record only if the kind agrees, the entity owns it and a descriptor is set. The
// unchecked cast in DescriptorOf rests on this.
EntityKindData* GetKindDataOf(const Entity& entity, UINT kind) {
  if (entity.GetKind() != kind || !entity.OwnsKindData()) return nullptr;
  auto* kd = static_cast<EntityKindData*>(entity.GetKindData());
  return kd && kd->descriptor ? kd : nullptr;
}

PicturePart FramePart(UINT pictureId, INT frame) {
  const ImageInfo* image = engine::FindPicture(pictureId);
  if (!image || image->frameCount == 0) return PicturePart{};
  // The second modulo brings negative frames into range: with 4 frames, -1 gives (-1 + 4) % 4 = 3.
  // Frames lie one below the other, so frame 3 starts at row 3 * height.
  const INT f = ((frame % image->frameCount) + image->frameCount) % image->frameCount;
  return PicturePart{pictureId, 0, f * image->height, image->width, image->height};
}

// ---- pictures ------------------------------------------------------------------------

PictureData* PictureEntity::Data() const { return DescriptorOf<PictureData>(e_, BIT_SINGLE); }

const ImageInfo* PictureEntity::Image() const {
  const PictureData* pd = Data();
  return pd ? engine::FindPicture(pd->pictureId) : nullptr;
}

void PictureEntity::SetPicture(UINT pictureId, INT sourceX, INT sourceY, INT width, INT height, UINT tint) {
  if (e_.GetKind() != BIT_SINGLE) return;
  EntityKindData* kd = OwnRecord(e_);
  if (!kd->descriptor) {
    kd->descriptor = new PictureData;
    kd->ownedSize = 32;
  }
  *static_cast<PictureData*>(kd->descriptor) = PictureData{pictureId, sourceX, sourceY, width, height, tint, 0};
  // The record repeats the picture, size and tint of the descriptor, so both must be written
  // together. Nothing is committed here, unlike in SetFrame.
  kd->pictureId = pictureId;
  kd->width = width, kd->height = height;
  kd->word = tint;
}

// Gives 0 for a frame out of range or a picture without delays, so callers can add up delays
// without checks of their own.
UINT PictureEntity::Delay(INT frame) const {
  const ImageInfo* image = Image();
  if (!image || !(image->flags & IMAGE_DELAYS) || !image->delays || frame < 0 || frame >= image->frameCount) return 0;
  return image->delays[frame];
}

INT PictureEntity::GetFrame() const {
  const PictureData* pd = Data();
  return pd ? pd->frame : 0;
}

INT PictureEntity::GetFrameCount() const {
  const ImageInfo* image = Image();
  return image ? image->frameCount : 0;
}

UINT PictureEntity::SetFrame(INT frame) {
  PictureData* pd = Data();
  const ImageInfo* image = Image();
  if (!pd || !image || image->frameCount == 0) return 0;
  // Only the low 16 bits count, so -1 is taken as 65535: with 5 frames that is frame 0.
  const INT f = (frame & 0xFFFF) % image->frameCount;
  pd->frame = f;
  pd->sourceX = 0;
  pd->sourceY = image->height * f;
  e_.Commit();
  return Delay(f);
}

UINT PictureEntity::NextFrame() {
  PictureData* pd = Data();
  const ImageInfo* image = Image();
  if (!pd || !image || image->frameCount == 0) return 0;
  const INT f = (pd->frame + 1) % image->frameCount;
  pd->frame = f;
  pd->sourceX = 0;
  pd->sourceY = image->height * f;
  // A picture out of view or hidden still moves to its next frame, only without the commit, and
  // the caller gets the new delay either way.
  if (e_.IsInView() && e_.IsVisible()) e_.Commit();
  return Delay(f);
}

UINT PictureEntity::GetTotalTime() const {
  const INT count = GetFrameCount();
  if (count < 2) return 0;
  UINT total = 0;
  for (INT i = 0; i < count; ++i) total += Delay(i);
  return total;
}

UINT PictureEntity::SetFrameByTime(DWORD t) {
  const INT count = GetFrameCount();
  const UINT total = GetTotalTime();
  // Without delays there is no time to choose a frame by.
  if (count < 2 || total == 0) return 0;
  // The time wraps at the total. With delays 100, 50 and 200, t = 470 becomes 120; the running
  // sums are 100 and 150, and 150 is the first above 120, so frame 1 is chosen. A t of exactly 100
  // also falls in frame 1.
  t %= total;
  INT frame = count - 1;
  UINT sum = 0;
  for (INT i = 0; i < count; ++i) {
    sum += Delay(i);
    if (sum > t) {
      frame = i;
      break;
    }
  }
  // No commit if the frame is already set, so a result of 0 does not mean failure.
  if (frame == GetFrame()) return 0;
  return SetFrame(frame);
}

UINT PictureEntity::GetFrameDelay() const {
  const ImageInfo* image = Image();
  // A picture without delays reports 100 here, not the 0 that Delay and SetFrame give.
  if (!image || !(image->flags & IMAGE_DELAYS) || !image->delays) return 100;
  return Delay(GetFrame());
}

UINT PictureEntity::GetTimeBetween(INT from, INT to) const {
  const INT count = GetFrameCount();
  if (count < 2 || to >= count || from == to) return 0;
  UINT sum = 0;
  // Adds the delays from `from` up to but not including `to`, without wrapping: with delays 100,
  // 50 and 200, 0 to 2 gives 150, and 2 to 0 gives 0.
  for (INT i = std::max(from, 0); i < to; ++i) sum += Delay(i);
  return sum;
}

void PictureEntity::SetBackColor(UINT tint) {
  if (PictureData* pd = Data()) {
    pd->tint = tint;
    // The cast holds because Data() has just found the descriptor inside this record.
    static_cast<EntityKindData*>(e_.GetKindData())->word = tint;
  }
}

UINT PictureEntity::GetBackColor() const {
  const PictureData* pd = Data();
  return pd ? pd->tint : 0;
}

// ---- frame sequences ---------------------------------------------------------------

void InitFrameSequence(FrameSequence& s, INT count, UINT pictureId, INT frameWidth, INT frameHeight,
                       UINT duration) {
  s.frameWidth = frameWidth;
  s.frameHeight = frameHeight;
  // The old array is deleted first, so on entry entries must be null or come from new[].
  delete[] s.entries;
  s.entries = nullptr;
  s.count = std::max(count, 0);
  s.total = 0;
  s.next = nullptr;
  if (s.count == 0) return;
  s.entries = new FrameEntry[static_cast<size_t>(s.count)];
  // Frames lie side by side: a width of 32 gives source columns 0, 32, 64 and so on. The total
  // stays 0 here; SetSequence sums the durations of the sequence it is given.
  for (INT i = 0; i < s.count; ++i) s.entries[i] = FrameEntry{pictureId, frameWidth * i, 0, duration};
}

void FreeFrameSequence(FrameSequence* s) {
  if (!s) return;
  delete[] s->entries;
  delete s;
}

// Moves the sequence on to `now` and copies the entry due into s. A result of 1 comes with a
// chosen entry, 2 means paused with the earlier choice kept, and 0 means no entry was chosen. At
// the end of a chain with SEQ_END_SELECTED the result is 1 or 4096, again with the earlier choice
// kept.
INT SequencePick(SequenceData& s, DWORD now) {
  // A start of 0 means not started yet, so the first pick sets the start to its own time.
  if (s.startTime == 0) s.startTime = now;
  if (!(s.flags & SEQ_PLAYING)) {
    // While paused, the start moves along with the clock. At speed 1, play therefore resumes at
    // the beginning of the current entry, however long the pause was.
    s.startTime = now - s.entryTime;
    return 2;
  }
  if (s.speed == 0.0) return 0;
  // Unsigned: a start just before the tick count wraps is still in the past.
  int64_t t = static_cast<int64_t>(static_cast<double>(now - s.startTime) * s.speed);
  FrameSequence* cur = s.current;
  if (cur && t >= static_cast<int64_t>(cur->total)) {
    // Taken once, from the sequence current now, for every step of the chain.
    const DWORD step = static_cast<DWORD>(static_cast<int64_t>(cur->total / s.speed));
    do {
      s.startTime += step;
      t -= cur->total;
      s.entryIndex = 0;
      s.entryTime = 0;
      FrameSequence* next = cur->next;
      if (!next) {
        if (s.flags & SEQ_LOOP_LAST) {
          // A loop of no length would never end: no time-based change.
          if (cur->total == 0) return 0;
          next = cur;
        } else {
          s.shown = FALSE;
          s.flags &= ~SEQ_PLAYING;
          if (!(s.flags & SEQ_END_SELECTED)) return 0;
          s.entryIndex = 0;
          s.entryTime = 0;
          s.startTime = 0;
          return (s.flags & SEQ_END_4096) ? 4096 : 1;
        }
      }
      cur = next;
      s.current = cur;
    } while (t > static_cast<int64_t>(cur->total));
  }
  if (!cur || s.entryIndex >= cur->count || s.entryIndex < 0) {
    s.shown = FALSE;
    return 0;
  }
  // Goes on from the entry of the last pick, with entryTime as its start. With three durations of
  // 100 and t = 250, entryTime goes 0, 100, 200 and stops at index 2, since 300 is above 250.
  while (static_cast<int64_t>(s.entryTime) + cur->entries[s.entryIndex].duration <= t) {
    s.entryTime += cur->entries[s.entryIndex].duration;
    if (++s.entryIndex >= cur->count) {
      s.shown = FALSE;
      return 0;
    }
  }
  const FrameEntry& e = cur->entries[s.entryIndex];
  s.pictureId = e.pictureId;
  s.sourceX = e.sourceX;
  s.sourceY = e.sourceY;
  s.frameWidth = cur->frameWidth;
  s.frameHeight = cur->frameHeight;
  return 1;
}

SequenceData* SequenceEntity::Data() const { return DescriptorOf<SequenceData>(e_, BIT_SEQUENCE); }

INT SequenceEntity::Create(FrameSequence* sequence, double speed, UINT flags) {
  if (e_.GetKind() != BIT_SEQUENCE) return 0;
  EntityKindData* kd = OwnRecord(e_);
  FreeDescriptor(*kd);
  kd->descriptor = new SequenceData;
  kd->ownedSize = sizeof(SequenceData);
  kd->pictureId = sequence && sequence->count > 0 && sequence->entries ? sequence->entries[0].pictureId : 0;
  // SetSequence finds the descriptor through Data(), so it must be in the record by now. A null
  // sequence leaves the new descriptor empty.
  SetSequence(sequence, speed, flags);
  return 999999;
}

INT SequenceEntity::SetSequence(FrameSequence* sequence, double speed, UINT flags) {
  SequenceData* sd = Data();
  if (!sequence || !sd) return 999999;
  UINT total = 0;
  for (INT i = 0; sequence->entries && i < sequence->count; ++i) total += sequence->entries[i].duration;
  sequence->total = total;
  auto* kd = static_cast<EntityKindData*>(e_.GetKindData());
  kd->pictureId = sequence->count > 0 && sequence->entries ? sequence->entries[0].pictureId : 0;
  kd->width = sequence->frameWidth, kd->height = sequence->frameHeight;
  // A sequence handed over earlier goes when another one replaces it.
  if ((sd->flags & SEQ_OWNED) && sd->head != sequence) FreeFrameSequence(sd->head);
  // The flags tested above are those of the earlier call, so they may be overwritten only now.
  // Setting the same sequence again does not free it.
  sd->current = sd->head = sequence;
  sd->speed = speed;
  sd->flags = flags;
  // With 0 the next SequencePick takes its own time as the start, so the time between this call
  // and the first tick is not counted.
  sd->startTime = 0;
  sd->entryIndex = 0;
  sd->entryTime = 0;
  sd->pictureId = 0;
  sd->shown = TRUE;
  return 999999;
}

void SequenceEntity::Play() {
  if (SequenceData* sd = Data()) sd->flags |= SEQ_PLAYING;
}

BOOL SequenceEntity::IsPlaying() const {
  const SequenceData* sd = Data();
  return sd && (sd->flags & SEQ_PLAYING) ? TRUE : FALSE;
}

INT SequenceEntity::Tick(DWORD now) {
  SequenceData* sd = Data();
  return sd ? SequencePick(*sd, now) : 0;
}

// ---- canvases ---------------------------------------------------------------------------

DWORD ColorToPixel(COLORREF color, UINT key) {
  // A COLORREF has red in its low byte, a canvas pixel has blue there: RGB(1, 2, 3) is 0x030201
  // and becomes 0xFF010203, or 0x00010203 if it is the key colour.
  const DWORD rgb = (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
  return color == key ? rgb : 0xFF000000u | rgb;
}

CanvasData* CanvasEntity::Data() const { return DescriptorOf<CanvasData>(e_, BIT_CANVAS); }

BYTE* CanvasEntity::GetPixels() const {
  const CanvasData* cd = Data();
  return cd ? cd->pixels : nullptr;
}

void CanvasEntity::Create(INT width, INT height, INT, COLORREF fill) {
  if (e_.GetKind() != BIT_CANVAS) return;
  // Checked before anything is freed, so a bad size leaves an existing canvas as it was.
  if (width <= 0 || height <= 0 || width > kMaxCanvasSide || height > kMaxCanvasSide) return;
  EntityKindData* kd = OwnRecord(e_);
  FreeDescriptor(*kd);
  auto* cd = new CanvasData;
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  cd->width = width, cd->height = height;
  cd->pixels = new BYTE[bytes];
  cd->size = static_cast<UINT>(bytes);
  cd->fill = fill;
  std::strcpy(cd->style.face, "宋体");
  cd->style.color = 0;
  cd->style.height = height / 2;
  cd->style.weight = 400;
  cd->style.wrap = 1;
  kd->descriptor = cd;
  kd->ownedSize = sizeof(CanvasData);
  kd->width = width, kd->height = height;
  e_.SetSize(width, height);
  // The new array holds no defined pixels until this call, which needs the descriptor already in
  // the record.
  Clear();
}

void CanvasEntity::Clear() {
  CanvasData* cd = Data();
  if (!cd || !cd->pixels) return;
  DWORD* p = reinterpret_cast<DWORD*>(cd->pixels);
  // A fill in the key colour gives plain 0, where ColorToPixel would keep the colour bits under an
  // alpha of 0.
  const DWORD v = cd->fill == cd->colorKey ? 0u : ColorToPixel(cd->fill, cd->colorKey);
  std::fill(p, p + static_cast<size_t>(cd->width) * cd->height, v);
}

void CanvasEntity::SetPixel(INT x, INT y, COLORREF color) {
  CanvasData* cd = Data();
  if (!cd || !cd->pixels || x < 0 || y < 0 || x >= cd->width || y >= cd->height) return;
  reinterpret_cast<DWORD*>(cd->pixels)[static_cast<size_t>(y) * cd->width + x] = ColorToPixel(color, cd->colorKey);
}

DWORD CanvasEntity::GetPixel(INT x, INT y) const {
  const CanvasData* cd = Data();
  if (!cd || !cd->pixels || x < 0 || y < 0 || x >= cd->width || y >= cd->height) return 0;
  return reinterpret_cast<const DWORD*>(cd->pixels)[static_cast<size_t>(y) * cd->width + x];
}

void CanvasEntity::DrawBorder(COLORREF color) {
  const CanvasData* cd = Data();
  if (!cd) return;
  for (INT x = 0; x < cd->width; ++x) SetPixel(x, 0, color), SetPixel(x, cd->height - 1, color);
  for (INT y = 0; y < cd->height; ++y) SetPixel(0, y, color), SetPixel(cd->width - 1, y, color);
}

void CanvasEntity::ReplaceColor(COLORREF from, COLORREF to) {
  CanvasData* cd = Data();
  if (!cd || !cd->pixels) return;
  // Whole pixels are compared, alpha included: an opaque `from` does not match pixels of the same
  // colour that are partly clear.
  const DWORD a = ColorToPixel(from, cd->colorKey), b = ColorToPixel(to, cd->colorKey);
  DWORD* p = reinterpret_cast<DWORD*>(cd->pixels);
  std::replace(p, p + static_cast<size_t>(cd->width) * cd->height, a, b);
}

void CanvasEntity::SetFillColor(COLORREF color) {
  if (CanvasData* cd = Data()) {
    cd->fill = color;
    // A new fill colour wipes out whatever was drawn before.
    Clear();
  }
}

// Gives pixels of the key colour an alpha of 0, whatever alpha they had, then commits the entity.
// DrawText, FitText and DrawPicture end with it, so anything drawn in the key colour turns clear.
void CanvasEntity::ApplyColorKey() {
  CanvasData* cd = Data();
  if (!cd || !cd->pixels) return;
  const DWORD key = ColorToPixel(cd->colorKey, cd->colorKey);  // 0x00RRGGBB
  DWORD* p = reinterpret_cast<DWORD*>(cd->pixels);
  for (size_t i = 0, n = static_cast<size_t>(cd->width) * cd->height; i < n; ++i)
    if ((p[i] & 0xFFFFFF) == key) p[i] &= 0xFFFFFF;
  e_.Commit();
}

namespace {
// Runs `use` with the renderer in the canvas's style, restoring its own after.
template <class F>
void WithCanvasStyle(const CanvasData& cd, TextRenderer* renderer, F use) {
  std::unique_ptr<TextRenderer> temporary;
  // The caller's renderer comes first, then the canvas's own, then a temporary one that lives
  // until this function returns. If none can be had, `use` is not run.
  if (!renderer) renderer = cd.text;
  if (!renderer) {
    temporary = engine::GetSeams().textRenderer();
    renderer = temporary.get();
  }
  if (!renderer) return;
  const TextStyle saved = renderer->GetStyle();
  renderer->SetStyle(cd.style);
  use(*renderer);
  renderer->SetStyle(saved);
}
}  // namespace

void CanvasEntity::DrawText(INT x, INT y, const char* text, TextRenderer* renderer) {
  CanvasData* cd = Data();
  if (!cd || !cd->pixels || !text) return;
  WithCanvasStyle(*cd, renderer, [&](TextRenderer& r) {
    r.DrawText(reinterpret_cast<DWORD*>(cd->pixels), cd->width, cd->height, x, y, text);
  });
  ApplyColorKey();
}

void CanvasEntity::FitText(const char* text) {
  CanvasData* cd = Data();
  if (!cd || !text) return;
  SIZE size{0, 0};
  // Without a renderer the size stays 0, 0, which Resize refuses, so the canvas keeps its size.
  // The text is only measured, not drawn.
  WithCanvasStyle(*cd, nullptr, [&](TextRenderer& r) { size = r.MeasureText(0, 0, text); });
  Resize(size.cx, size.cy);
  ApplyColorKey();
}

void CanvasEntity::DrawPicture(INT x, INT y, const PicturePart& picture, INT width, INT height, double angle,
                               double alpha, UINT tint) {
  CanvasData* cd = Data();
  const ImageInfo* image = engine::FindPicture(picture.pictureId);
  if (!cd || !cd->pixels || !image) return;
  // A width or height of 0 stands for that of the whole canvas.
  if (width == 0) width = cd->width;
  if (height == 0) height = cd->height;
  // x and y name the centre: a width of 5 at x = 10 starts at 10 - 3 = 7. The edges serve only to
  // skip a picture that lies off the canvas.
  const INT left = x - (width + 1) / 2, top = y - (height + 1) / 2;
  if (left + width <= 0 || top + height <= 0 || left >= cd->width || top >= cd->height) return;
  PixelBuffer target{cd->pixels, cd->width, cd->height, 4};
  EntityGeometry g;
  // The canvas plays the part of the screen, so the world and screen positions are the same.
  g.x = g.screenX = x;
  g.y = g.screenY = y;
  g.width = width, g.height = height;
  g.angle = angle;
  BlitImage(target, g, *image, picture.sourceX, picture.sourceY, picture.width, picture.height, alpha, tint);
  ApplyColorKey();
}

void CanvasEntity::Resize(INT width, INT height) {
  CanvasData* cd = Data();
  if (!cd || !cd->pixels || width <= 0 || height <= 0 || width > kMaxCanvasSide || height > kMaxCanvasSide) return;
  if (width == cd->width && height == cd->height) return;
  // Scaled into a separate buffer, because the old pixels are the source; if nothing comes back,
  // the canvas stays untouched.
  std::vector<BYTE> scaled =
      ScaleImage32(cd->pixels, cd->width, cd->height, 0, 0, cd->width, cd->height, width, height);
  if (scaled.empty()) return;
  BYTE* fresh = new BYTE[scaled.size()];
  std::memcpy(fresh, scaled.data(), scaled.size());
  if (cd->size) delete[] cd->pixels;
  cd->pixels = fresh;
  cd->size = static_cast<UINT>(scaled.size());
  cd->width = width, cd->height = height;
  // The record repeats the canvas size and has to follow it.
  auto* kd = static_cast<EntityKindData*>(e_.GetKindData());
  kd->width = width, kd->height = height;
}

void CanvasEntity::SetTextRenderer(TextRenderer* renderer, BOOL copyStyle) {
  CanvasData* cd = Data();
  if (!cd) return;
  // The pointer is kept and used by later text calls, so the renderer must live until it is
  // replaced here.
  cd->text = renderer;
  if (copyStyle && renderer) cd->style = renderer->GetStyle();
}

void CanvasEntity::SetTextColor(COLORREF color) {
  if (CanvasData* cd = Data()) cd->style.color = color;
}

void CanvasEntity::SetFont(INT height, INT weight, const char* face) {
  CanvasData* cd = Data();
  if (!cd) return;
  cd->style.height = height;
  cd->style.weight = weight;
  // A null face keeps the old face but still takes the new height and weight.
  if (!face) return;
  // 31 bytes at most, cut at a character boundary.
  size_t n = 0;
  while (face[n]) {
    // A byte above 0x80 with another after it counts as one two-byte character. If 30 bytes are
    // taken and such a character follows, 32 is over the limit of 31 and it is left out whole.
    const size_t step = (static_cast<BYTE>(face[n]) > 0x80 && face[n + 1]) ? 2 : 1;
    if (n + step > sizeof cd->style.face - 1) break;
    n += step;
  }
  std::memcpy(cd->style.face, face, n);
  cd->style.face[n] = '\0';
}

void CanvasEntity::SetTint(UINT tint) {
  if (CanvasData* cd = Data()) cd->tint = tint;
}

// ---- particles --------------------------------------------------------------------------

void DefaultParticleSpawn(Particle* p, void*) {
  p->alpha = 1.0;
  p->life = 100;
  // Both speeds lie between -5 and 4, so particles spread to all sides.
  p->speedX = rand() % 10 - 5;
  p->speedY = rand() % 10 - 5;
  p->value = rand() % 20;
}

INT DefaultParticleUpdate(Particle* p, void*) {
  p->offsetX += p->speedX;
  p->offsetY += p->speedY;
  // The life before the decrement counts: 100 gives an alpha of 1.0 at the first update, and the
  // update that finds 1 returns 0, so a default particle lasts 100 updates.
  const INT old = p->life--;
  p->alpha = old / 100.0;
  // A particle born without life goes at once instead of living for ever.
  return old <= 1 ? 0 : 1;
}

// The rising particles keep their speed in speedX and their acceleration in speedY.
void RisingParticleSpawn(Particle* p, void* block) {
  // The block is read as RisingParticleParams without a check, so SetEmission must have been given
  // such a block; null means the defaults.
  const RisingParticleParams params = block ? *static_cast<const RisingParticleParams*>(block) : RisingParticleParams{};
  // Gives 1 up to the set life; std::max keeps the modulo from dividing by zero.
  p->life = rand() % std::max(params.life, 1) + 1;
  // A spread of 10 places particles from -5 to 4 around the entity; a spread of 0 or less leaves
  // the origin alone.
  if (params.spreadX > 0) p->originX = rand() % params.spreadX - params.spreadX / 2;
  if (params.spreadY > 0) p->originY = rand() % params.spreadY - params.spreadY / 2;
  if (params.speed > 0) p->speedX = rand() % params.speed + 1;
  if (params.acceleration > 0) p->speedY = rand() % params.acceleration + 1;
  p->alpha = 1.0;
}

INT RisingParticleUpdate(Particle* p, void* block) {
  const INT life = block ? std::max(static_cast<const RisingParticleParams*>(block)->life, 1) : 100;
  // The speed grows before it is applied: speed 2 with acceleration 1 puts the offset at -3, -7,
  // then -12, and a smaller y is higher up.
  p->speedX += p->speedY;
  p->offsetY -= p->speedX;
  const INT old = p->life--;
  // Measured against the longest life, not the particle's own: one born with 30 of 100 starts at
  // an alpha of 0.3.
  p->alpha = static_cast<double>(old) / life;
  return old <= 1 ? 0 : 1;
}

ParticleData* ParticleEntity::Data() const { return DescriptorOf<ParticleData>(e_, BIT_PARTICLE); }

DWORD ParticleEntity::Clock() const {
  Renderer* r = e_.GetRenderer();
  // On a layer this is the renderer's frame time, the same clock Update takes when it is called
  // with 0.
  return r && e_.IsOnLayer() ? r->GetFrameTime() : GetCachedEngineTime();
}

void ParticleEntity::FreeParticles() {
  if (ParticleData* pd = Data()) FreeParticleList(*pd);
}

void ParticleEntity::Create(UINT pictureId, INT sourceX, INT sourceY, INT width, INT height) {
  if (e_.GetKind() != BIT_PARTICLE) return;
  EntityKindData* kd = OwnRecord(e_);
  FreeDescriptor(*kd);
  auto* pd = new ParticleData;
  if (const ImageInfo* image = engine::FindPicture(pictureId); image && image->pixels) {
    // The frames lie one below the other, so the part may reach over all of them. It is cut to the
    // picture, and the data size is checked before CopyPart32 reads. If no usable part is left,
    // the particle data is still made, but no sprite is copied.
    const INT rows = image->height * std::max<INT>(image->frameCount, 1);
    const INT sx = std::max(sourceX, 0), sy = std::max(sourceY, 0);
    const INT w = std::min(width, image->width - sx), h = std::min(height, rows - sy);
    const size_t need = static_cast<size_t>(rows) * image->width * ImageBytesPerPixel(image->flags);
    if (w > 0 && h > 0 && need <= image->dataSize) {
      std::vector<BYTE> part = CopyPart32(*image, sx, sy, w, h);
      pd->sprite = new BYTE[part.size()];
      std::memcpy(pd->sprite, part.data(), part.size());
      pd->spriteWidth = w, pd->spriteHeight = h;
    }
    pd->pictureFlags = image->flags;
  }
  pd->spawn = DefaultParticleSpawn;
  pd->update = DefaultParticleUpdate;
  pd->period = 10000;
  pd->layer = e_.GetLayer();
  kd->descriptor = pd;
  kd->ownedSize = sizeof(ParticleData);
  kd->pictureId = pictureId;
  kd->width = pd->spriteWidth, kd->height = pd->spriteHeight;
  kd->word = 2;
}

void ParticleEntity::SetEmission(INT count, INT period, void* block) {
  ParticleData* pd = Data();
  if (!pd) {
    // The block belongs to this call from the start, so it is released even when there is no
    // particle data to keep it.
    ReleaseMessageBlock(block);
    return;
  }
  pd->toEmit = count;
  // The period ends up above 0 in any case, as Update divides by it.
  pd->period = period > 0 ? static_cast<DWORD>(period) : 1000000;
  FreeParticleList(*pd);
  // A null block keeps the old one, and passing the block already held must not release it.
  if (block && block != pd->spawnBlock) {
    ReleaseMessageBlock(pd->spawnBlock);
    pd->spawnBlock = block;
  }
}

void ParticleEntity::SetEmitter(ParticleSpawn spawn, ParticleUpdate update) {
  ParticleData* pd = Data();
  if (!pd) return;
  pd->spawn = spawn;
  pd->update = update;
  FreeParticleList(*pd);
  pd->running = pd->stopRequested = false;
  // A count set earlier is lost here, so SetEmission has to come after SetEmitter.
  pd->toEmit = 0;
  pd->lastEmission = Clock();
}

void ParticleEntity::SetRunning(BOOL on) {
  ParticleData* pd = Data();
  if (!pd) return;
  pd->running = on != FALSE;
  // Time that passed before this call does not count towards the next emission.
  pd->lastEmission = Clock();
}

void ParticleEntity::Update(DWORD now) {
  ParticleData* pd = Data();
  if (!pd) return;
  Renderer* renderer = e_.GetRenderer();
  if (now == 0) now = renderer ? renderer->GetFrameTime() : GetCachedEngineTime();
  // The difference is unsigned, so it stays right when the tick count wraps.
  const DWORD elapsed = now - pd->lastEmission;
  if (elapsed > pd->period) {
    pd->lastEmission = now;
    // One particle for each full period, as far as toEmit lasts: a period of 50 with 170 ms
    // elapsed gives 3. The 20 ms left over are dropped, since lastEmission is already `now`.
    for (DWORD n = elapsed / pd->period; n > 0 && pd->toEmit > 0; --n) {
      auto* p = new Particle;
      if (pd->spawn) pd->spawn(p, pd->spawnBlock);
      // The spawn function places the particle relative to the entity. The entity's position is
      // added once, so particles already out do not follow when it moves.
      p->originX += e_.GetX();
      p->originY += e_.GetY();
      p->next = nullptr;
      (pd->last ? pd->last->next : pd->first) = p;
      pd->last = p;
      ++pd->liveCount;
      --pd->toEmit;
    }
  }
  pd->layer = e_.GetLayer();
  LONG left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  Particle* before = nullptr;
  auto take = [&](const Particle* p) {
    const LONG px = p->originX + p->offsetX, py = p->originY + p->offsetY;
    // The first point sets all four sides; starting from 0, 0 would stretch the area to the
    // world's origin.
    if (!any) left = right = px, top = bottom = py;
    left = std::min(left, px), right = std::max(right, px);
    top = std::min(top, py), bottom = std::max(bottom, py);
    any = true;
  };
  for (Particle* p = pd->first; p;) {
    take(p);
    Particle* next = p->next;
    const INT keep = pd->update ? pd->update(p, pd->spawnBlock) : 1;
    // Where it is drawn next counts too, not only where it was.
    if (keep) take(p);
    if (!keep) {
      (before ? before->next : pd->first) = next;
      if (pd->last == p) pd->last = before;
      delete p;
      --pd->liveCount;
    } else {
      before = p;
    }
    p = next;
  }
  // Particles are emitted and moved without a layer too; only the redraw needs one.
  if (!renderer || !e_.IsOnLayer()) return;
  RECT area{0, 0, 0, 0};
  bool visible = false;
  if (pd->first) {
    // Half the sprite is rounded up, and 1 is added because right and bottom lie outside a RECT: a
    // width of 5 at x = 100 covers 97 up to 104.
    const LONG hw = (pd->spriteWidth + 1) / 2, hh = (pd->spriteHeight + 1) / 2;
    area = RECT{left - hw, top - hh, right + hw + 1, bottom + hh + 1};
    visible = renderer->WorldRectToScreen(pd->layer, area) != FALSE;
  }
  // Where the particles were is redrawn too, or their last pictures would stay.
  const RECT& was = pd->lastArea;
  if (was.right > was.left && was.bottom > was.top) renderer->InvalidateRect(was.left, was.top, was.right, was.bottom);
  // `was` refers to this same field, so it may be emptied only after the old area has been
  // invalidated.
  pd->lastArea = RECT{0, 0, 0, 0};
  if (visible) {
    renderer->InvalidateRect(area.left, area.top, area.right, area.bottom);
    renderer->InvalidateEntity(pd->layer, e_.GetRenderHandle());
    pd->lastArea = area;
  }
}

void ForgetParticleArea(Entity& e) {
  ParticleData* pd = ParticleEntity(e).Data();
  Renderer* renderer = e.GetRenderer();
  // Does nothing off a layer, so it has to run before the entity leaves its layer, or the last
  // drawn area is neither invalidated nor forgotten.
  if (!pd || !renderer || !e.IsOnLayer()) return;
  const RECT& was = pd->lastArea;
  if (was.right > was.left && was.bottom > was.top) renderer->InvalidateRect(was.left, was.top, was.right, was.bottom);
  pd->lastArea = RECT{0, 0, 0, 0};
}

// ---- clones and lists ------------------------------------------------------------------

BOOL CloneEntity::SetClone(Entity* source, BOOL copyGeometry) {
  // A clone cannot be the source of another clone, so no chain or ring of clones can form.
  if (!source || source->GetKind() == BIT_CLONE || e_.GetKind() != BIT_CLONE) return FALSE;
  EntityKindData* kd = OwnRecord(e_);
  if (!kd->descriptor) {
    kd->descriptor = new CloneData;
    kd->ownedSize = sizeof(CloneData);
  }
  auto* cd = static_cast<CloneData*>(kd->descriptor);
  // Handle and layer are copied as they are now; if the source gets others later, SetClone must be
  // called again.
  cd->handle = source->GetRenderHandle();
  cd->layer = source->GetLayer();
  if (copyGeometry) {
    // Size, angle and alpha are taken over, but not the position.
    e_.SetSize(source->GetWidth(), source->GetHeight());
    e_.SetAngle(source->GetAngle());
    e_.SetAlpha(source->GetAlpha());
    e_.Commit();
  }
  return TRUE;
}

ListData* ListEntity::Data() const { return DescriptorOf<ListData>(e_, BIT_LIST); }

void ListEntity::Create(ListEntry* entries, INT count, INT freeSource) {
  if (e_.GetKind() != BIT_LIST) return;
  EntityKindData* kd = OwnRecord(e_);
  FreeDescriptor(*kd);
  auto* ld = new ListData;
  if (entries && count > 0) {
    ld->entries = new ListEntry[static_cast<size_t>(count)];
    // The copies carry the data and release pointers, so the list frees the entries' data later.
    // The source must not be the array of the list being replaced, which FreeDescriptor has just
    // deleted.
    std::copy(entries, entries + count, ld->entries);
    ld->count = count;
  }
  // With 1 the caller gives up the array as well, which must then come from new[]; with other
  // values the array stays the caller's.
  if (freeSource == 1) delete[] entries;
  kd->descriptor = ld;
  kd->ownedSize = sizeof(ListData);
  kd->word = 2;
}
