/*
 * Turns a .pps file image into an ImageInfo and manages the memory that record owns. ParsePps
 * reads the fixed header, then ParseBody walks the rest with one running position: palette or
 * palette name, each frame's header with its parts A and B, then the hot spot. DecodePpsFrame
 * unpacks a frame into its slot in one pixel buffer shared by all frames, going through separate
 * planes when colour or alpha has to be merged. A fault found in the body travels up to ParsePps
 * as a Refusal.
 */
#include "engine/render/image_info.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "image/picture.h"

// ---- the record -------------------------------------------------------------------

ImageInfo& ImageInfo::operator=(ImageInfo&& other) noexcept {
  // Freeing first would destroy the very buffers about to be copied.
  if (this == &other) return *this;
  FreeImageInfo(*this);
  std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(ImageInfo));
  // Leaves null pointers and no flags behind, so the other's destructor frees nothing.
  std::memset(static_cast<void*>(&other), 0, sizeof(ImageInfo));
  return *this;
}

ImageInfo::~ImageInfo() { FreeImageInfo(*this); }

bool ImageIsPalettised(UINT flags) { return (flags & (IMAGE_GLOBAL_PALETTE | IMAGE_OWN_PALETTE)) != 0; }

UINT ImageBytesPerPixel(UINT flags) {
  // Colour pixels take four bytes even without IMAGE_ALPHA, since the merge then fills the fourth
  // with 255.
  if (!ImageIsPalettised(flags)) return 4;
  return (flags & IMAGE_ALPHA) ? 2 : 1;
}

void FreeImageInfo(ImageInfo& info) {
  delete[] info.delays;
  // A global palette's entries belong to the palette.
  if ((info.flags & IMAGE_OWN_PALETTE) && !(info.flags & IMAGE_GLOBAL_PALETTE)) delete[] info.palette;
  delete[] info.pixels;
  std::memset(static_cast<void*>(&info), 0, sizeof(ImageInfo));
}

// ---- run-length code and planes ---------------------------------------------------

namespace {

inline UINT Read16(const BYTE* p) { return p[0] | (p[1] << 8); }
inline UINT Read32(const BYTE* p) {
  return static_cast<UINT>(p[0]) | (static_cast<UINT>(p[1]) << 8) | (static_cast<UINT>(p[2]) << 16) |
         (static_cast<UINT>(p[3]) << 24);
}

// A code byte holds a literal bit, a long-count bit and a six-bit count of units. 0x0D is a
// literal of 3 units; 0x0C repeats the next unit 3 times; 0x0E followed by 1 repeats it 3 + 64 =
// 67 times. A stream that ends before the capacity is reached still succeeds and leaves the rest
// of dst untouched.
template <size_t Unit>
bool DecodeRunLength(const BYTE* src, BYTE* dst, size_t srcSize, size_t capacity) {
  size_t in = 0, out = 0;
  while (in < srcSize) {
    const BYTE c = src[in++];
    size_t n = c >> 2;
    if (c & 2) {  // long forms: a second count byte
      if (in >= srcSize) return false;
      n += static_cast<size_t>(src[in++]) * 64;
    }
    const bool literal = (c & 1) != 0;
    const size_t take = literal ? n * Unit : Unit;
    if (take > srcSize - in || n * Unit > capacity - out) return false;
    if (literal) {
      std::memcpy(dst + out, src + in, n * Unit);
    } else if (Unit == 1) {
      std::memset(dst + out, src[in], n);
    } else {
      for (size_t i = 0; i < n; ++i) std::memcpy(dst + out + i * Unit, src + in, Unit);
    }
    in += take;
    out += n * Unit;
  }
  return true;
}

// An inflate that fails leaves the plane as far as it was written.
void Inflate(const BYTE* src, size_t srcSize, BYTE* dst, size_t capacity) {
  if (!srcSize || !capacity) return;
  uLongf length = capacity;
  uncompress(dst, &length, src, static_cast<uLong>(srcSize));
}

}  // namespace

bool DecodeRle8(const BYTE* source, BYTE* destination, size_t sourceSize, size_t capacity) {
  return DecodeRunLength<1>(source, destination, sourceSize, capacity);
}

bool DecodeRle24(const BYTE* source, BYTE* destination, size_t sourceSize, size_t capacity) {
  return DecodeRunLength<3>(source, destination, sourceSize, capacity);
}

bool DecodeRle(const BYTE* source, BYTE* destination, size_t sourceSize, size_t capacity, UINT frameFlags) {
  if (frameFlags & PPS_FRAME_ZLIB) {
    Inflate(source, sourceSize, destination, capacity);
    return true;
  }
  if (frameFlags & PPS_FRAME_INDEXED) return DecodeRle8(source, destination, sourceSize, capacity);
  return DecodeRle24(source, destination, sourceSize, capacity);
}

void MergeAlphaPlane(const BYTE* plane, const BYTE* alpha, BYTE* out, size_t pixels, int bits) {
  if (bits == 32) {
    for (size_t i = 0; i < pixels; ++i, plane += 3, out += 4) {
      out[0] = plane[0];
      out[1] = plane[1];
      out[2] = plane[2];
      out[3] = alpha ? alpha[i] : 255;
    }
  } else {
    for (size_t i = 0; i < pixels; ++i, out += 2) {
      out[0] = plane[i];
      out[1] = alpha ? alpha[i] : 255;
    }
  }
}

namespace {

// Part A by the method: byte units for indexed frames, three-byte otherwise.
bool DecodePartA(int method, const BYTE* src, size_t size, BYTE* dst, size_t capacity, UINT frameFlags) {
  switch (method) {
    case 3:
    case 4:
      // The mask drops PPS_FRAME_ZLIB, so only method 6 lets a frame choose zlib for its part A.
      return DecodeRle(src, dst, size, capacity, frameFlags & PPS_FRAME_INDEXED);
    case 5:
      Inflate(src, size, dst, capacity);
      return true;
    case 6:
      return DecodeRle(src, dst, size, capacity, frameFlags);
    default:
      return true;
  }
}

// Part B is run-length code in method 3 alone; methods 4 to 6 inflate it, whatever the frame's
// flags say.
bool DecodePartB(int method, const BYTE* src, size_t size, BYTE* dst, size_t capacity) {
  if (method == 3) return DecodeRle8(src, dst, size, capacity);
  Inflate(src, size, dst, capacity);
  return true;
}

}  // namespace

bool DecodePpsFrame(const BYTE* partA, BYTE* out, const PpsHeader& file, const PpsFrameHeader& frame) {
  const int method = file.method;
  const size_t n = static_cast<size_t>(file.width) * file.height;
  const BYTE* partB = partA + frame.sizeA;
  // Method 1 stores finished pixels, so part A is copied as it is and the frame flags are not
  // consulted.
  if (method == 1) {
    std::memcpy(out, partA, frame.decodedSize);
    return true;
  }
  if (method < 3 || method > 6) return true;  // nothing is decoded

  const bool indexed = frame.flags & PPS_FRAME_INDEXED;
  const bool alpha = frame.flags & PPS_FRAME_ALPHA;
  if (indexed && !alpha) return DecodePartA(method, partA, frame.sizeA, out, frame.decodedSize, frame.flags);

  const size_t planeBytes = indexed ? n : n * 3;
  // A 10 x 4 colour frame with alpha needs 120 + 40 bytes here and merges into 160. The planes
  // start zeroed, so bytes that a short stream misses come out as 0.
  std::vector<BYTE> planes(planeBytes + (alpha ? n : 0));
  BYTE* plane = planes.data();
  BYTE* alphaPlane = alpha ? plane + planeBytes : nullptr;
  if (!DecodePartA(method, partA, frame.sizeA, plane, planeBytes, frame.flags)) return false;
  if (alpha && !DecodePartB(method, partB, frame.sizeB, alphaPlane, n)) return false;
  MergeAlphaPlane(plane, alphaPlane, out, n, indexed ? 8 : 32);
  return true;
}

// ---- the file ------------------------------------------------------------------------

namespace {

// Carries a string literal from ParseBody to ParsePps, so `why` stays valid after the catch and
// nobody frees it.
struct Refusal {
  const char* why;
};

// Bytes per pixel a frame's own flags decode to.
UINT FrameBytesPerPixel(UINT frameFlags) {
  if (!(frameFlags & PPS_FRAME_INDEXED)) return 4;
  return (frameFlags & PPS_FRAME_ALPHA) ? 2 : 1;
}

PpsHeader ReadHeader(const BYTE* p) {
  PpsHeader h;
  h.method = p[3];
  h.flags = Read32(p + 4);
  h.frameCount = static_cast<WORD>(Read16(p + 8));
  h.width = static_cast<WORD>(Read16(p + 10));
  h.height = static_cast<WORD>(Read16(p + 12));
  h.colorKey = Read32(p + 16);
  h.totalSize = Read32(p + 20);
  h.paletteCount = static_cast<WORD>(Read16(p + 28));
  return h;
}

// Key-coloured pixels of a keyed colour sprite without alpha become
// transparent, so every blitter can rely on alpha alone.
void ClearKeyedAlpha(BYTE* pixels, size_t count, UINT key) {
  // The key has red lowest while a pixel starts with blue: key 0x0000FF matches the bytes 0, 0,
  // 255.
  const BYTE r = key & 0xFF, g = (key >> 8) & 0xFF, b = (key >> 16) & 0xFF;
  for (size_t i = 0; i < count; ++i, pixels += 4)
    if (pixels[0] == b && pixels[1] == g && pixels[2] == r) pixels[3] = 0;
}

// Palette or name, then the frames and the hot spot; throws a Refusal.
void ParseBody(const BYTE* file, size_t size, const PpsHeader& h, ImageInfo& info) {
  size_t pos = kPpsHeaderSize;
  if (h.flags & IMAGE_GLOBAL_PALETTE) {
    if (size - pos < sizeof info.paletteName) throw Refusal{"调色板名称超出文件"};
    std::memcpy(info.paletteName, file + pos, sizeof info.paletteName);
    info.paletteName[sizeof info.paletteName - 1] = '\0';
    pos += sizeof info.paletteName;
    info.flags &= ~IMAGE_OWN_PALETTE;  // the name wins over own entries
    // No index byte can equal 256, so no index is taken as transparent.
    if (!(h.flags & IMAGE_KEYED)) info.colorKey = kNoTransparentIndex;
  } else if (h.flags & IMAGE_OWN_PALETTE) {
    const size_t bytes = static_cast<size_t>(h.paletteCount) * 3;
    if (size - pos < bytes) throw Refusal{"调色板超出文件"};
    // A palette of 16 entries copies 48 bytes into 768; the other entries stay black.
    info.palette = new (std::nothrow) BYTE[std::max<size_t>(bytes, 256 * 3)]();
    if (!info.palette) throw Refusal{"内存不足"};
    std::memcpy(info.palette, file + pos, bytes);
    pos += bytes;
  }

  const size_t frameBytes = static_cast<size_t>(h.width) * h.height * ImageBytesPerPixel(info.flags);
  if (h.frameCount == 0 || frameBytes == 0) throw Refusal{"没有帧"};
  // Four 32 x 32 colour frames need 4 x 4096 = 16384 bytes. A larger total is accepted, and the
  // surplus stays zero.
  if (static_cast<size_t>(h.totalSize) < frameBytes * h.frameCount) throw Refusal{"总尺寸不足"};
  if (h.totalSize > CPictureMemoryLimit()) throw Refusal{"总尺寸过大"};
  if (h.flags & IMAGE_DELAYS) info.delays = new (std::nothrow) UINT[h.frameCount]();
  info.pixels = new (std::nothrow) BYTE[h.totalSize]();
  if (!info.pixels || ((h.flags & IMAGE_DELAYS) && !info.delays)) throw Refusal{"内存不足"};

  BYTE* out = info.pixels;
  for (UINT f = 0; f < h.frameCount; ++f, out += frameBytes) {
    if (size - pos < kPpsFrameHeaderSize) throw Refusal{"帧头超出文件"};
    const BYTE* p = file + pos;
    PpsFrameHeader fh{Read32(p), Read32(p + 4), Read32(p + 8), Read32(p + 12), Read32(p + 16)};
    pos += kPpsFrameHeaderSize;
    if (static_cast<size_t>(fh.sizeA) + fh.sizeB > size - pos) throw Refusal{"帧数据超出文件"};
    if (fh.decodedSize != frameBytes) throw Refusal{"帧尺寸不符"};
    // Method 1 copies decodedSize bytes out of part A, so the part must hold that many.
    if (h.method == 1 && fh.sizeA < fh.decodedSize) throw Refusal{"帧数据不足"};
    // The decoder sizes its output by the frame's flags, but the slot is sized by the picture's: a
    // colour frame would write 4 bytes per pixel where a plain indexed picture has room for 1.
    if (h.method >= 3 && h.method <= 6 && FrameBytesPerPixel(fh.flags) != ImageBytesPerPixel(info.flags))
      throw Refusal{"帧格式不符"};
    if (!DecodePpsFrame(file + pos, out, h, fh)) throw Refusal{"游程数据越界"};
    if (info.delays) info.delays[f] = fh.delay;
    // Follows the stored sizes, whatever the decoder consumed, so the next frame header is found
    // either way.
    pos += static_cast<size_t>(fh.sizeA) + fh.sizeB;
  }
  if (h.flags & IMAGE_HOT_SPOT) {
    if (size - pos < 4) throw Refusal{"热点超出文件"};
    const UINT hot = Read32(file + pos);
    // The high half comes first: 0x000A0014 gives {10, 20}.
    info.hotSpot[0] = static_cast<WORD>(hot >> 16);
    info.hotSpot[1] = static_cast<WORD>(hot & 0xFFFF);
  }
  if (!ImageIsPalettised(info.flags) && (info.flags & IMAGE_KEYED) && !(info.flags & IMAGE_ALPHA))
    ClearKeyedAlpha(info.pixels, static_cast<size_t>(h.frameCount) * h.width * h.height, info.colorKey);
}

}  // namespace

UINT ParsePps(const BYTE* file, size_t size, ImageInfo& info, const char** why) {
  if (why) *why = "";
  if (!file || size < 3 || std::memcmp(file, "pps", 3) != 0) {
    if (why) *why = "文件标识错误";
    return 0;
  }
  if (size < kPpsHeaderSize) {
    if (why) *why = "文件头不完整";
    return 0;
  }
  const PpsHeader h = ReadHeader(file);
  // Filled in place of info, so a refusal leaves the caller's picture intact and this record's
  // destructor frees whatever ParseBody had allocated.
  ImageInfo parsed;
  // The move below replaces every field, so the id has to be carried over.
  parsed.resourceId = info.resourceId;
  parsed.width = h.width;
  parsed.height = h.height;
  parsed.frameCount = h.frameCount;
  parsed.colorKey = h.colorKey;
  parsed.dataSize = h.totalSize;
  // Must be set before ParseBody, which sizes the buffers by these flags; the clean-up also reads
  // them to decide who owns the palette.
  parsed.flags = h.flags;
  parsed.paletteCount = h.paletteCount;
  try {
    ParseBody(file, size, h, parsed);
  } catch (const Refusal& r) {
    if (why) *why = r.why;
    return 0;
  }
  info = std::move(parsed);
  // Cannot be 0 here, as ParseBody refuses a picture without pixels.
  return info.dataSize;
}
