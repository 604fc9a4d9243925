// TGA files written here, decoded by us and, where it reads them, by stb_image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/picture.h"
#include "tests/image/fixtures.h"

namespace {

using fx::Bytes;

struct Tga {
  int type = 2, depth = 24, width = 1, height = 1;
  int descriptor = 0;  // bit 4 right to left, bit 5 top to bottom
  int cmapBits = 0;
  std::vector<uint32_t> cmap;  // 0xAARRGGBB, or the raw 16-bit word
  std::vector<uint32_t> px;    // top-down: an index, a grey level, 0xAARRGGBB or the raw 16-bit word
  std::string id;
};

void PutValue(Bytes& b, uint32_t v, int bits) {
  switch ((bits + 7) / 8) {
    case 1: b.push_back(static_cast<uint8_t>(v)); break;
    case 2: fx::Put16(b, v & 0xFFFF); break;
    case 3: b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)}); break;
    default: fx::Put32(b, v); break;
  }
}

// Pixels in file order: rows bottom-up unless bit 5, columns right to left with bit 4.
std::vector<uint32_t> FileOrder(const Tga& t) {
  std::vector<uint32_t> out;
  for (int fy = 0; fy < t.height; fy++) {
    const int y = (t.descriptor & 0x20) ? fy : t.height - 1 - fy;
    for (int fx = 0; fx < t.width; fx++) {
      const int x = (t.descriptor & 0x10) ? t.width - 1 - fx : fx;
      out.push_back(t.px[static_cast<size_t>(y) * t.width + x]);
    }
  }
  return out;
}

// Run-length packets over the whole pixel stream, so that they cross row ends.
Bytes RlePackets(const std::vector<uint32_t>& v, int bits) {
  Bytes out;
  size_t i = 0;
  while (i < v.size()) {
    size_t run = 1;
    while (i + run < v.size() && run < 128 && v[i + run] == v[i]) run++;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      PutValue(out, v[i], bits);
      i += run;
      continue;
    }
    size_t n = 1;
    while (i + n < v.size() && n < 128 && !(i + n + 1 < v.size() && v[i + n] == v[i + n + 1])) n++;
    out.push_back(static_cast<uint8_t>(n - 1));
    for (size_t k = 0; k < n; k++) PutValue(out, v[i + k], bits);
    i += n;
  }
  return out;
}

Bytes Header(const Tga& t) {
  Bytes b;
  b.push_back(static_cast<uint8_t>(t.id.size()));
  b.push_back(t.cmap.empty() ? 0 : 1);
  b.push_back(static_cast<uint8_t>(t.type));
  fx::Put16(b, 0);
  fx::Put16(b, static_cast<uint32_t>(t.cmap.size()));
  b.push_back(static_cast<uint8_t>(t.cmapBits));
  fx::Put16(b, 0);
  fx::Put16(b, 0);
  fx::Put16(b, t.width);
  fx::Put16(b, t.height);
  b.push_back(static_cast<uint8_t>(t.depth));
  b.push_back(static_cast<uint8_t>(t.descriptor));
  b.insert(b.end(), t.id.begin(), t.id.end());
  for (uint32_t e : t.cmap) PutValue(b, e, t.cmapBits);
  return b;
}

Bytes Encode(const Tga& t) {
  Bytes b = Header(t);
  const std::vector<uint32_t> v = FileOrder(t);
  if (t.type >= 9) {
    Bytes p = RlePackets(v, t.depth);
    b.insert(b.end(), p.begin(), p.end());
  } else {
    for (uint32_t x : v) PutValue(b, x, t.depth);
  }
  return b;
}

CPicture Decode(const Bytes& b, DWORD type = CPICTURE_FORMAT_TGA) {
  return CPicture(b.data(), static_cast<DWORD>(b.size()), type);
}

uint32_t Next(uint32_t& s) {
  s = s * 1103515245u + 12345u;
  return s >> 8;
}

// Pixels from a few values, so that runs happen, with some noise between them.
Tga Random(int type, int depth, int cmapBits, int descriptor, uint32_t seed) {
  Tga t;
  t.type = type;
  t.depth = depth;
  t.width = 13;
  t.height = 7;
  t.descriptor = descriptor;
  const bool mapped = type == 1 || type == 9;
  if (mapped) {
    t.cmapBits = cmapBits;
    for (int i = 0; i < 40; i++) {
      uint32_t e = Next(seed);
      t.cmap.push_back(cmapBits == 16 || cmapBits == 15 ? (e & 0x7FFF) : (e | 0xFF000000u));
    }
  }
  uint32_t mask = depth == 8 ? (mapped ? 0 : 0xFF) : depth <= 16 ? 0x7FFF : depth == 24 ? 0xFFFFFF : 0xFFFFFFFF;
  uint32_t few[4];
  for (uint32_t& f : few) f = mapped ? Next(seed) % 40 : Next(seed) & mask;
  for (int i = 0; i < t.width * t.height; i++)
    t.px.push_back(Next(seed) % 3 ? few[(i / 5) % 4] : mapped ? Next(seed) % 40 : Next(seed) & mask);
  return t;
}

// Five significant bits a channel: stb_image widens them differently.
fx::Rgba Top5(fx::Rgba r) {
  for (size_t i = 0; i < r.px.size(); i++)
    if (i % 4 != 3) r.px[i] &= 0xF8;
  return r;
}

TEST(Tga, EveryTypeAndDepthMatchesStbImage) {
  struct Case {
    int type, depth, cmapBits;
  } cases[] = {
      {1, 8, 24}, {1, 8, 32}, {1, 8, 16}, {1, 8, 15}, {2, 15, 0}, {2, 16, 0}, {2, 24, 0}, {2, 32, 0},
      {3, 8, 0},  {9, 8, 24}, {9, 8, 16}, {9, 8, 32}, {10, 16, 0}, {10, 24, 0}, {10, 32, 0}, {11, 8, 0},
  };
  uint32_t seed = 3;
  for (const Case& c : cases)
    for (int descriptor : {0x00, 0x20, 0x08}) {
      const std::string name = "type " + std::to_string(c.type) + " depth " + std::to_string(c.depth) + " map " +
                               std::to_string(c.cmapBits) + " descriptor " + std::to_string(descriptor);
      Tga t = Random(c.type, c.depth, c.cmapBits, descriptor, seed++);
      Bytes file = Encode(t);
      auto ref = fx::Stb(file);
      ASSERT_TRUE(ref.has_value()) << name;
      CPicture pic = Decode(file);
      ASSERT_TRUE(pic.IsValid()) << name << ": " << pic.GetLastError();
      EXPECT_EQ(pic.GetType(), CPICTURE_FORMAT_TGA);
      EXPECT_EQ(pic.GetBpp(), c.depth == 8 ? 8 : 24) << name;
      EXPECT_EQ(pic.AlphaIsValid(), c.depth == 32) << name;
      const bool five = c.depth <= 16 && c.type != 3 && c.type != 11 && (c.depth != 8 || c.cmapBits <= 16);
      if (five) EXPECT_EQ(fx::Diff(Top5(fx::FromPicture(pic)), Top5(*ref)), "") << name;
      else EXPECT_EQ(fx::Diff(fx::FromPicture(pic), *ref), "") << name;
    }
}

RGBQUAD At(const CPicture& pic, int x, int yFromTop) {
  return pic.GetPixelColor(x, static_cast<long>(pic.GetHeight()) - 1 - yFromTop, true);
}

TEST(Tga, PacketsCrossRowEnds) {
  // A run of 128 starting 10 pixels before the end of a 130-pixel row: 10 at its
  // end, 118 at the start of the next one.
  Tga t;
  t.type = 10;
  t.width = 130;
  t.height = 2;
  Bytes file = Header(t);
  file.push_back(119);  // 120 literal pixels
  for (int i = 0; i < 120; i++) PutValue(file, 0x010101u * i, 24);
  file.push_back(0xFF);  // run of 128
  PutValue(file, 0xABCDEF, 24);
  file.push_back(11);  // 12 literal pixels end the picture
  for (int i = 0; i < 12; i++) PutValue(file, 0x000100u * i, 24);
  CPicture pic = Decode(file);
  ASSERT_TRUE(pic.IsValid()) << pic.GetLastError();
  // File rows go bottom-up: the first is the picture's bottom row.
  for (int x = 0; x < 130; x++) {
    const RGBQUAD bottom = pic.GetPixelColor(x, 0, false), top = pic.GetPixelColor(x, 1, false);
    const uint32_t b = bottom.rgbRed << 16 | bottom.rgbGreen << 8 | bottom.rgbBlue;
    const uint32_t u = top.rgbRed << 16 | top.rgbGreen << 8 | top.rgbBlue;
    EXPECT_EQ(b, x < 120 ? 0x010101u * x : 0xABCDEFu) << x;
    EXPECT_EQ(u, x < 118 ? 0xABCDEFu : 0x000100u * (x - 118)) << x;
  }
  auto ref = fx::Stb(file);
  ASSERT_TRUE(ref.has_value());
  EXPECT_EQ(fx::Diff(fx::FromPicture(pic), *ref), "");

  // A literal packet of 8 over a 5-pixel row goes on with 3 in the next; a run
  // of 40 over 8-bit rows of 5 fills whole rows.
  Tga g;
  g.type = 11;
  g.depth = 8;
  g.width = 5;
  g.height = 10;
  Bytes grey = Header(g);
  grey.push_back(7);
  for (int i = 1; i <= 8; i++) grey.push_back(static_cast<uint8_t>(i * 10));
  grey.insert(grey.end(), {0x80 | 39, 7, 0x80 | 1, 9});
  CPicture gp = Decode(grey);
  ASSERT_TRUE(gp.IsValid()) << gp.GetLastError();
  for (int i = 0; i < 50; i++) {
    const int want = i < 8 ? (i + 1) * 10 : i < 48 ? 7 : 9;
    EXPECT_EQ(gp.GetPixelIndex(i % 5, i / 5), want) << i;
  }
  EXPECT_EQ(gp.GetPaletteColor(200).rgbRed, 200);  // grey palette
}

TEST(Tga, OrientationBitsMoveColoursAndAlphaTogether) {
  Tga t;
  t.type = 2;
  t.depth = 32;
  t.width = 4;
  t.height = 3;
  uint32_t seed = 11;
  for (int i = 0; i < 12; i++) t.px.push_back(Next(seed) | (static_cast<uint32_t>(i * 20 + 1) << 24));
  for (int type : {2, 10})
    for (int descriptor : {0x00, 0x10, 0x20, 0x30}) {
      t.type = type;
      t.descriptor = descriptor;
      CPicture pic = Decode(Encode(t));
      ASSERT_TRUE(pic.IsValid());
      for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) {
          const uint32_t v = t.px[y * 4 + x];
          const RGBQUAD c = At(pic, x, y);
          EXPECT_EQ(c.rgbBlue, v & 0xFF) << descriptor << " " << x << "," << y;
          EXPECT_EQ(c.rgbRed, (v >> 16) & 0xFF);
          EXPECT_EQ(c.rgbReserved, v >> 24) << descriptor << " " << x << "," << y;
        }
    }
}

TEST(Tga, SixteenBitValues) {
  struct Case {
    uint32_t word;
    BYTE r, g, b;
  } cases[] = {{0x7FFF, 248, 248, 248}, {0x001F, 0, 0, 248}, {0x03E0, 0, 248, 0}, {0x7C00, 248, 0, 0}, {0xFFFF, 248, 248, 248}};
  for (const Case& c : cases) {
    // As pixels, raw and run-length, and as 16-bit colour map entries.
    for (int form = 0; form < 3; form++) {
      Tga t;
      t.width = 2;
      if (form < 2) {
        t.type = form == 0 ? 2 : 10;
        t.depth = 16;
        t.px = {c.word, c.word};
      } else {
        t.type = 1;
        t.depth = 8;
        t.cmapBits = 16;
        t.cmap = {0, 0, c.word};
        t.px = {2, 2};
      }
      CPicture pic = Decode(Encode(t));
      ASSERT_TRUE(pic.IsValid());
      const RGBQUAD q = pic.GetPixelColor(1, 0, false);
      EXPECT_EQ(q.rgbRed, c.r) << std::hex << c.word << " form " << form;
      EXPECT_EQ(q.rgbGreen, c.g) << std::hex << c.word << " form " << form;
      EXPECT_EQ(q.rgbBlue, c.b) << std::hex << c.word << " form " << form;
    }
  }
}

TEST(Tga, MapEntriesAtTheirDeclaredSize) {
  // 32-bit entries: read as 3 bytes they would shift every colour after the first.
  Tga t;
  t.type = 1;
  t.depth = 8;
  t.width = 3;
  t.cmapBits = 32;
  t.cmap = {0xFF112233, 0x80445566, 0x00778899};
  t.px = {0, 1, 2};
  t.id = "an identification field";
  CPicture pic = Decode(Encode(t));
  ASSERT_TRUE(pic.IsValid());
  EXPECT_EQ(pic.GetPixelColor(1, 0, false).rgbRed, 0x44);
  EXPECT_EQ(pic.GetPixelColor(2, 0, false).rgbBlue, 0x99);
  // And the pixels behind the map are where they should be.
  t.px = {2, 0, 1};
  CPicture again = Decode(Encode(t));
  EXPECT_EQ(again.GetPixelIndex(0, 0), 2);
}

TEST(Tga, Failures) {
  Tga ok;
  ok.width = 3;
  ok.height = 2;
  ok.px.assign(6, 0x123456);
  const Bytes good = Encode(ok);
  auto patched = [&](size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  struct Case {
    const char* name;
    Bytes file;
    const char* error;
  } cases[] = {
      {"short header", Bytes(good.begin(), good.begin() + 17), "Not a TGA"},
      {"type 4", patched(2, 4), "Unknown TGA image type"},
      {"type 0", patched(2, 0), "Unknown TGA image type"},
      {"width 0", [&] { Bytes b = patched(12, 0); b[13] = 0; return b; }(), "bad TGA header"},
      {"depth 12", patched(16, 12), "bad TGA header"},
      {"map of 257", [&] { Bytes b = patched(5, 1); b[6] = 1; return b; }(), "bad TGA header"},
      {"no pixels", Bytes(good.begin(), good.begin() + 18), "corrupted TGA"},
      {"one row short", Bytes(good.begin(), good.end() - 9), "corrupted TGA"},
  };
  for (const Case& c : cases) {
    CPicture pic = Decode(c.file);
    EXPECT_FALSE(pic.IsValid()) << c.name;
    EXPECT_STREQ(pic.GetLastError(), c.error) << c.name;
  }
  // A file ending inside its last row is only short: the rest stays black.
  CPicture part = Decode(Bytes(good.begin(), good.end() - 2));
  ASSERT_TRUE(part.IsValid());
  EXPECT_EQ(part.GetPixelColor(2, 1, false).rgbRed, 0);
  EXPECT_EQ(part.GetPixelColor(1, 1, false).rgbRed, 0x12);

  // 65535 × 65535 at 24 bits: 12 GiB the size limit refuses before anything is allocated.
  Bytes huge = good;
  for (size_t i : {12, 13, 14, 15}) huge[i] = 0xFF;
  CPicture big = Decode(huge);
  EXPECT_FALSE(big.IsValid());
  EXPECT_STREQ(big.GetLastError(), "TGA Create failed");

  CPicture dims;
  dims.SetEscape(-1);
  ASSERT_TRUE(dims.Decode(good.data(), 18, CPICTURE_FORMAT_TGA));
  EXPECT_EQ(dims.GetWidth(), 3u);
  EXPECT_EQ(dims.GetHeight(), 2u);
  EXPECT_STREQ(dims.GetLastError(), "");

  CPicture any = Decode(good, CPICTURE_FORMAT_UNKNOWN);
  ASSERT_TRUE(any.IsValid());
  EXPECT_EQ(any.GetType(), CPICTURE_FORMAT_TGA);
}

TEST(Tga, CutOrChangedAnywhere) {
  auto decode = [](const Bytes& b) {
    CPicture pic;
    const bool ok = pic.Decode(b.empty() ? nullptr : b.data(), static_cast<DWORD>(b.size()), CPICTURE_FORMAT_TGA);
    return ok == pic.IsValid();
  };
  for (const Tga& t : {Random(10, 32, 0, 0x20, 1), Random(9, 8, 16, 0x10, 2), Random(2, 16, 0, 0, 3)}) {
    const Bytes file = Encode(t);
    for (size_t n = 0; n <= file.size(); n++) {
      Bytes cut(file.begin(), file.begin() + n);
      cut.shrink_to_fit();  // so that ASan sees a read past the cut
      EXPECT_TRUE(decode(cut)) << "cut at " << n;
    }
    // Sizes stay small: a header byte reaches at most 65535 × 255.
    for (size_t i = 0; i < file.size(); i++)
      for (uint8_t v : {uint8_t{0}, uint8_t{0x7F}, uint8_t{0xFF}, static_cast<uint8_t>(file[i] ^ 0x80)}) {
        Bytes changed = file;
        changed[i] = v;
        EXPECT_TRUE(decode(changed)) << "byte " << i << " = " << int{v};
      }
  }
}

}  // namespace
