// A small writer of the engine's sprite (.pps) and palette (".quad") files for
// tests, fuzz seeds and benchmarks: frames packed by any method from the
// planes they decode to, and the header fields set or overridden freely.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ppsw {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline Bytes Zlib(const Bytes& raw) {
  uLongf n = compressBound(raw.size());
  Bytes out(n);
  compress(out.data(), &n, raw.data(), raw.size());
  out.resize(n);
  return out;
}

// The engine's run-length code: runs of three units or more as runs, the rest
// as literals, long forms above 63 units.
inline void PutCode(Bytes& out, bool literal, size_t n) {
  const int kind = literal ? 1 : 0;
  if (n < 64) {
    out.push_back(static_cast<uint8_t>((n << 2) | kind));
  } else {
    out.push_back(static_cast<uint8_t>(((n % 64) << 2) | kind | 2));
    out.push_back(static_cast<uint8_t>(n / 64));
  }
}
inline Bytes Rle(const Bytes& raw, size_t unit) {
  constexpr size_t kMax = 255 * 64 + 63;
  Bytes out;
  const size_t units = raw.size() / unit;
  auto same = [&](size_t a, size_t b) {
    for (size_t k = 0; k < unit; ++k)
      if (raw[a * unit + k] != raw[b * unit + k]) return false;
    return true;
  };
  size_t i = 0, literalStart = 0;
  auto flush = [&](size_t end) {
    while (literalStart < end) {
      size_t n = std::min(end - literalStart, kMax);
      PutCode(out, true, n);
      out.insert(out.end(), raw.begin() + literalStart * unit, raw.begin() + (literalStart + n) * unit);
      literalStart += n;
    }
  };
  while (i < units) {
    size_t run = 1;
    while (i + run < units && run < kMax && same(i, i + run)) ++run;
    if (run >= 3) {
      flush(i);
      PutCode(out, false, run);
      out.insert(out.end(), raw.begin() + i * unit, raw.begin() + (i + 1) * unit);
      i += run;
      literalStart = i;
    } else {
      i += run;
    }
  }
  flush(units);
  return out;
}

struct Frame {
  uint32_t flags = 0;  // 1 indexed, 4 alpha plane, 32 zlib part A (method 6)
  uint32_t delay = 0;
  Bytes partA, partB;
  uint32_t decodedSize = 0;
};

// A frame packed by `method` from its planes: indexes (1 byte) or colours
// (3 bytes) per pixel, and an alpha plane when `alpha` is not empty. Method 1
// takes `raw`, the decoded frame itself.
inline Frame Pack(int method, bool indexed, const Bytes& plane, const Bytes& alpha, uint32_t decodedSize,
                  uint32_t delay = 0, bool zlibA = true, const Bytes& raw = {}) {
  Frame f;
  f.flags = (indexed ? 1u : 0u) | (alpha.empty() ? 0u : 4u);
  f.delay = delay;
  f.decodedSize = decodedSize;
  const size_t unit = indexed ? 1 : 3;
  switch (method) {
    case 1:
      f.partA = raw;
      break;
    case 3:
      f.partA = Rle(plane, unit);
      if (!alpha.empty()) f.partB = Rle(alpha, 1);
      break;
    case 4:
      f.partA = Rle(plane, unit);
      if (!alpha.empty()) f.partB = Zlib(alpha);
      break;
    case 5:
      f.partA = Zlib(plane);
      if (!alpha.empty()) f.partB = Zlib(alpha);
      break;
    case 6:
      if (zlibA) f.flags |= 32;
      f.partA = zlibA ? Zlib(plane) : Rle(plane, unit);
      if (!alpha.empty()) f.partB = Zlib(alpha);
      break;
    default:
      break;
  }
  return f;
}

struct Sprite {
  int method = 5;
  uint32_t flags = 0;
  uint16_t width = 1, height = 1;
  uint32_t colorKey = 0xFF00FF;
  std::optional<uint32_t> totalSize;  // default: the frames' decoded sizes
  uint16_t paletteCount = 0;
  Bytes palette;          // red, green, blue per entry (flag 4)
  std::string paletteName;  // flag 2: written into 32 bytes
  Bytes rawName;          // flag 2: these bytes instead, as they are
  std::vector<Frame> frames;
  uint32_t hotSpot = 0;   // written with flag 32
  std::optional<uint16_t> frameCount;
};

inline Bytes Write(const Sprite& s) {
  Bytes b = {'p', 'p', 's', static_cast<uint8_t>(s.method)};
  Put32(b, s.flags);
  Put16(b, s.frameCount ? *s.frameCount : static_cast<uint32_t>(s.frames.size()));
  Put16(b, s.width);
  Put16(b, s.height);
  Put16(b, 0);
  Put32(b, s.colorKey);
  uint32_t total = 0;
  for (const Frame& f : s.frames) total += f.decodedSize;
  Put32(b, s.totalSize ? *s.totalSize : total);
  Put32(b, 0);
  Put16(b, s.paletteCount);
  Put16(b, 0);
  if (s.flags & 2) {
    Bytes name = s.rawName;
    if (name.empty()) {
      name.assign(32, 0);
      for (size_t i = 0; i < s.paletteName.size() && i < 32; ++i) name[i] = static_cast<uint8_t>(s.paletteName[i]);
    }
    b.insert(b.end(), name.begin(), name.end());
  } else if (s.flags & 4) {
    b.insert(b.end(), s.palette.begin(), s.palette.end());
  }
  for (const Frame& f : s.frames) {
    Put32(b, f.flags);
    Put32(b, f.delay);
    Put32(b, static_cast<uint32_t>(f.partA.size()));
    Put32(b, static_cast<uint32_t>(f.partB.size()));
    Put32(b, f.decodedSize);
    b.insert(b.end(), f.partA.begin(), f.partA.end());
    b.insert(b.end(), f.partB.begin(), f.partB.end());
  }
  if (s.flags & 32) Put32(b, s.hotSpot);
  return b;
}

// A ".quad" file: the name in 32 bytes, the count as stored, the entries.
inline Bytes Quad(const std::string& name, uint16_t count, const Bytes& entries) {
  Bytes b(32, 0);
  for (size_t i = 0; i < name.size() && i < 32; ++i) b[i] = static_cast<uint8_t>(name[i]);
  Put16(b, count);
  b.insert(b.end(), entries.begin(), entries.end());
  return b;
}

}  // namespace ppsw
