// The engine's small free functions: paths and files, GBK text, the three
// resource-name hashes, picture type names, the geometry of the layers and
// a few memory routines.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_types.h"

// ---- paths and files ----------------------------------------------------------
// The executable's folder with its trailing backslash.
std::string GetExeDir();
// The executable's folder followed by `name`.
std::string ExePath(const char* name);
// 1 when ExePath(name) names an existing file or folder.
BOOL FileExists(const char* name);
// The whole file and a terminating zero, or null (logged when it cannot be
// opened). '/' in the path is read as '\'; the caller's text is not changed.
std::unique_ptr<char[]> ReadWholeFile(const char* path, DWORD* size);

// ---- text -------------------------------------------------------------------------
// A-Z to a-z in place; double-byte GBK characters stay as they are.
void ToLowerGbk(char* text);
// The extension with its dot ("" when none).
std::string GetExtension(const char* path);
// The file name without folder and extension.
std::string GetFileNamePart(const char* path);
// From the first double quote (kept) up to the last one (dropped), or the
// whole text when it holds fewer than two.
std::string QuotedPart(const char* text);
// Appends the comma-separated parts (empty ones too; a last one only when not
// empty) and returns how many there are now in the list's new part.
int SplitCommaList(const char* text, std::vector<std::string>& list);
int ToInt(const char* text);

// ---- resource-name hashes ---------------------------------------------------------
UINT HashName(const char* text);
UINT HashNameShiftXor(const char* text);
UINT HashNameMul31(const char* text);
// The picture file type whose HashName is `hash`, or "".
const char* GetPictureTypeName(UINT hash);

// ---- geometry ---------------------------------------------------------------------
// ⌊√(((h+1) div 2)² + ((w+1) div 2)²) + 0.5⌋, 0 unless both sides are at least 1.
INT HalfDiagonal(INT width, INT height);
// Rounds half away from zero.
INT RoundAway(double v);
// The screen rectangle a geometry covers (the half diagonal is stored when missing).
RECT GeometryBounds(EntityGeometry& g);
// The point turned about the centre by `angle` degrees: direction 0 counter-
// clockwise on the screen (as entities turn), 1 the other way.
POINT RotatePoint(INT x, INT y, INT cx, INT cy, double angle, int direction);
// The point turned back against an entity's rotation, unrounded.
std::pair<double, double> RotatePointInverse(double x, double y, double cx, double cy, double angle);
// 1 when the segments cross (the point written when asked), 2 when they touch
// or overlap without crossing, 0 when they do not meet.
int SegmentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                      double* outX = nullptr, double* outY = nullptr);

// ---- memory -----------------------------------------------------------------------
// A new zeroed block of count + extra elements (twice count when extra is 0,
// one at least) holding the old block's `count` elements; the old block
// (std::malloc'd, may be null) is freed and `count` becomes the new element
// count. Null when the size does not fit or memory runs out: the old block
// and the count then stay as they were.
void* GrowArray(void* block, size_t elementSize, UINT* count, UINT extra);
// The same with tracked blocks of ResourceManager::NewMemRes, the old one
// freed with FreeMemRes.
void* GrowMemRes(void* block, size_t elementSize, UINT* count, UINT extra);

// Blocks of raw memory chained from a first one, all freed together. Each
// block's data follows its three header values and starts with its free
// size (size - 8) and 0.
class BlockPool {
 public:
  struct Block {
    UINT size;    // bytes of data
    BYTE* data;   // right after this header
    Block* next;  // null when made
  };
  static constexpr UINT kDefaultSize = 0xFFFFFFFFu;

  BlockPool() = default;
  ~BlockPool() { Free(); }
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // Frees what the pool holds, sets both default sizes to
  // (element size + 8) x count and makes the first block. FALSE when that
  // size does not fit 32 bits or the block cannot be made.
  BOOL Init(UINT elementSize, UINT count);
  // A new zeroed block of `size` data bytes (kDefaultSize: the current default;
  // 8 at least), counted and chained after the last one; null when memory
  // runs out.
  Block* MakeBlock(UINT size = kDefaultSize);
  // Releases the first block and every block reached through the next links.
  void Free();

  UINT GetInitialBlockSize() const { return initialSize_; }
  UINT GetDefaultBlockSize() const { return defaultSize_; }
  UINT GetBlockCount() const { return count_; }
  Block* GetFirstBlock() const { return first_; }

 private:
  UINT initialSize_ = 0, defaultSize_ = 0, count_ = 0;
  Block* first_ = nullptr;
  Block* last_ = nullptr;
};
