// Sprite files and palettes: every packing method over every pixel layout,
// the run-length code's forms, the header's flags, and files that do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/render/image_info.h"
#include "engine/render/palette.h"
#include "image/picture.h"
#include "tests/engine/pps_writer.h"

namespace {

using ppsw::Bytes;

// One combination that the first test walks through. The method picks only how Pack stores the
// planes; Expected ignores it, because every method that decodes must give the same pixels.
struct Layout {
  int method;
  bool indexed;
  bool alpha;
};

std::string Name(const Layout& l) {
  return "method " + std::to_string(l.method) + (l.indexed ? " indexed" : " colour") + (l.alpha ? " alpha" : "");
}

// Three rows of five make 15 pixels, enough for a run and a literal in each plane while sizes stay
// easy to count: 15, 30 or 60 bytes per decoded frame.
constexpr uint16_t kW = 5, kH = 3;
constexpr size_t kN = kW * kH;

// Frame f's planes: runs and literals, and in colour frames one magenta pixel.
Bytes IndexPlane(int f) {
  Bytes p(kN);
  // Six equal indexes give the packer a run. After that 7 steps by 3 modulo 4, so neighbours
  // differ and become a literal: frame 0 goes 1,1,1,1,1,1,2,1,0,3 and so on. Values stay below 4,
  // the palette size the test sets.
  for (size_t i = 0; i < kN; ++i) p[i] = static_cast<uint8_t>(i < 6 ? f + 1 : (i * 7 + f) % 4);
  return p;
}
Bytes ColourPlane(int f) {
  Bytes p;
  // Five equal pixels form a run and the other ten differ from their neighbours, so Rle emits both
  // kinds of code. The frame number enters one channel, which makes a mix-up of frames visible.
  for (size_t i = 0; i < kN; ++i) {
    if (i == 9) {
      p.insert(p.end(), {0xFF, 0x00, 0xFF});  // blue, green, red: the default key
    } else if (i < 5) {
      p.insert(p.end(), {static_cast<uint8_t>(10 + f), 20, 30});
    } else {
      p.insert(p.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3 + f), static_cast<uint8_t>(200 - i)});
    }
  }
  return p;
}
Bytes AlphaPlane(int f) {
  Bytes p(kN);
  // The largest value is 14 * 16 + 1 = 225, so nothing wraps in a byte. The four zeros at the
  // start are the only run.
  for (size_t i = 0; i < kN; ++i) p[i] = static_cast<uint8_t>(i < 4 ? 0 : i * 16 + f);
  return p;
}

// What the record must hold for frame f, and the raw frame method 1 copies.
Bytes Expected(const Layout& l, int f, Bytes* raw) {
  Bytes out;
  const Bytes idx = IndexPlane(f), col = ColourPlane(f), a = AlphaPlane(f);
  // Weaves the separate planes into the record's pixel order: the index alone, index then alpha,
  // or blue, green, red, alpha. Colour pixels take four bytes even when the file has no alpha
  // plane.
  for (size_t i = 0; i < kN; ++i) {
    if (l.indexed) {
      out.push_back(idx[i]);
      if (l.alpha) out.push_back(a[i]);
    } else {
      out.insert(out.end(), col.begin() + i * 3, col.begin() + i * 3 + 3);
      // Keyed colour sprites without alpha: the key colour is transparent.
      out.push_back(l.alpha ? a[i] : (i == 9 ? 0 : 255));
    }
  }
  *raw = out;
  // Byte 39 is the alpha of pixel 9, the key-coloured one. The raw frame says 255 there while the
  // expected output says 0, so method 1 passes only if ParsePps applies the key itself after
  // copying.
  if (!l.indexed && !l.alpha) (*raw)[9 * 4 + 3] = 255;
  return out;
}

TEST(EnginePps, EveryMethodDecodesEveryLayout) {
  for (int method = 1; method <= 6; ++method)
    for (bool indexed : {false, true})
      for (bool alpha : {false, true}) {
        const Layout l{method, indexed, alpha};
        SCOPED_TRACE(Name(l));
        ppsw::Sprite s;
        s.method = method;
        s.width = kW;
        s.height = kH;
        // Flag 16 asks for delays and 32 for the hot spot. Flag 1, the key, is set only for colour
        // without alpha, giving 49; indexed with alpha gives 60. Indexed files leave flag 1 off,
        // so pixels of index 3 come back unchanged.
        s.flags = 16 | 32 | (alpha ? 8 : 0) | (indexed ? 4 : (alpha ? 0 : 1));
        if (indexed) {
          s.paletteCount = 4;
          s.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
          s.colorKey = 3;
        }
        s.hotSpot = 0x00070003;
        const uint32_t frameBytes = kN * (indexed ? (alpha ? 2 : 1) : 4);
        Bytes want;
        for (int f = 0; f < 2; ++f) {
          Bytes raw;
          Bytes expected = Expected(l, f, &raw);
          want.insert(want.end(), expected.begin(), expected.end());
          // The delays come out as 40 and 70. The f == 0 argument matters only to method 6, where
          // the first frame's part A is zlib and the second's is run-length code, so one file
          // holds both forms. Only method 1 reads raw.
          s.frames.push_back(ppsw::Pack(method, indexed, indexed ? IndexPlane(f) : ColourPlane(f),
                                        alpha ? AlphaPlane(f) : Bytes{}, frameBytes, 40 + 30 * f, f == 0, raw));
        }
        // Pack has no case for method 2 and leaves both parts empty, yet the frames still state
        // their full decoded size. The file must load with that size and zeroed pixels.
        if (method == 2) want.assign(want.size(), 0);  // nothing is decoded
        const Bytes file = ppsw::Write(s);

        ImageInfo info;
        // Set before parsing to show that a successful load fills the record without touching the
        // caller's id.
        info.resourceId = 77;
        ASSERT_EQ(ParsePps(file.data(), file.size(), info), 2 * frameBytes);
        EXPECT_EQ(info.resourceId, 77u);
        EXPECT_EQ(info.width, kW);
        EXPECT_EQ(info.height, kH);
        EXPECT_EQ(info.frameCount, 2);
        EXPECT_EQ(info.flags, s.flags);
        EXPECT_EQ(info.dataSize, 2 * frameBytes);
        EXPECT_EQ(Bytes(info.pixels, info.pixels + info.dataSize), want);
        ASSERT_NE(info.delays, nullptr);
        EXPECT_EQ(info.delays[0], 40u);
        EXPECT_EQ(info.delays[1], 70u);
        EXPECT_EQ(info.hotSpot[0], 7);  // the high half first
        EXPECT_EQ(info.hotSpot[1], 3);
        if (indexed) {
          EXPECT_EQ(info.paletteCount, 4);
          EXPECT_EQ(Bytes(info.palette, info.palette + 12), s.palette);
          EXPECT_EQ(info.palette[255 * 3], 0);  // room for every index byte
        }
      }
}

TEST(EnginePps, OneRunCodeMakesOneColourPixel) {
  ppsw::Sprite s;
  s.method = 3;
  // 0x04 is 1 << 2 with both low bits clear: a run of one unit. The unit is three bytes in a
  // colour frame, and the fourth output byte is the opaque alpha that ParsePps adds.
  s.frames.push_back(ppsw::Frame{0, 0, {0x04, 1, 2, 3}, {}, 4});
  const Bytes file = ppsw::Write(s);
  ImageInfo info;
  ASSERT_EQ(ParsePps(file.data(), file.size(), info), 4u);
  EXPECT_EQ(Bytes(info.pixels, info.pixels + 4), (Bytes{1, 2, 3, 255}));
}

TEST(EnginePps, RunLengthCodes) {
  // In a code byte, bit 0 marks a literal, bit 1 a long form and the upper six bits the count; a
  // long form adds its next byte times 64. So 0xFE, 0xFF is a run of 63 + 255 * 64 = 16383, and
  // 0x09 a literal of two. The unit is in bytes and chooses the decoder, and capacity is the
  // plane's size in bytes, not units.
  struct Case {
    const char* what;
    Bytes code;
    size_t unit, capacity;
    bool ok;
    size_t written;  // units
    uint8_t first;
  };
  // 0x03 sets the literal and long bits with a low count of 0, and the next byte adds 1 * 64. This
  // is the smallest count that needs the long form.
  const Bytes literal64 = [] {
    Bytes b = {0x03, 0x01};
    for (int i = 0; i < 64; ++i) b.push_back(static_cast<uint8_t>(i));
    return b;
  }();
  const Case cases[] = {
      {"long run of 64", {0x02, 0x01, 7}, 1, 100, true, 64, 7},
      {"longest run", {0xFE, 0xFF, 9}, 1, 16383, true, 16383, 9},
      {"longest run, one short of room", {0xFE, 0xFF, 9}, 1, 16382, false, 0, 0},
      {"count 0 writes nothing", {0x00, 5, 0x08, 6}, 1, 2, true, 2, 6},
      {"short literal", {0x09, 4, 5}, 1, 2, true, 2, 4},
      {"long literal", literal64, 1, 64, true, 64, 0},
      {"literal past the part", {0x09, 4}, 1, 10, false, 0, 0},
      {"long form without its count byte", {0x02}, 1, 10, false, 0, 0},
      {"run without its unit", {0x04}, 1, 10, false, 0, 0},
      {"three-byte run", {0x0C, 1, 2, 3}, 3, 9, true, 3, 1},
      {"three-byte literal", {0x05, 1, 2, 3}, 3, 3, true, 1, 1},
      {"three-byte run past the plane", {0x0C, 1, 2, 3}, 3, 8, false, 0, 0},
      {"three-byte unit cut", {0x04, 1, 2}, 3, 9, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Eight filler bytes follow the plane, so a write past its end changes out[capacity] instead
    // of unrelated memory. The same filler inside the plane shows where decoding stopped.
    Bytes out(c.capacity + 8, 0xEE);
    const bool ok = c.unit == 1 ? DecodeRle8(c.code.data(), out.data(), c.code.size(), c.capacity)
                                : DecodeRle24(c.code.data(), out.data(), c.code.size(), c.capacity);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(out[c.capacity], 0xEE);  // nothing past the plane
    if (c.ok) {
      EXPECT_EQ(out[0], c.first);
      // The last byte written must differ from the filler and the one after it must still be
      // filler. For the run of 64 these are out[63] and out[64]. No code in the table contains
      // 0xEE, or this would mislead.
      EXPECT_NE(out[c.written * c.unit - 1], 0xEE);
      if (c.written * c.unit < c.capacity) {
        EXPECT_EQ(out[c.written * c.unit], 0xEE);
      }
    }
  }
  // The table compares only the first byte's value. The literal counts upwards, so 63 at the end
  // shows that its bytes were copied and not the first one repeated.
  Bytes out(64);
  for (int i = 0; i < 64; ++i) out[i] = 0;
  ASSERT_TRUE(DecodeRle8(literal64.data(), out.data(), literal64.size(), 64));
  EXPECT_EQ(out[63], 63);
}

TEST(EnginePps, GlobalPaletteNameAndKeys) {
  // The key 256 lies outside the range of an index byte, so no pixel can match it. The record's
  // flags differ from the file's when a name and flag 4 come together: 2 | 4 must be stored as 2.
  struct Case {
    uint32_t flags;
    uint32_t headerKey;
    uint32_t key;
    uint32_t recordFlags;
  };
  const Case cases[] = {
      {2 | 4, 5, 256, 2},      // the name wins; no entries follow it
      {2, 5, 256, 2},          // no flag 1: no transparent index
      {2 | 1, 5, 5, 2 | 1},    // keyed: the header's index
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ppsw::Sprite s;
    s.method = 5;
    s.flags = c.flags;
    s.colorKey = c.headerKey;
    // Write emits no entries when a name is present, so the 200 is only a header value. A parser
    // that skipped 600 bytes for it would look for the frame in the wrong place.
    s.paletteCount = 200;
    s.paletteName = "table";
    s.width = 2;
    s.frames.push_back(ppsw::Pack(5, true, {1, 2}, {}, 2));
    const Bytes file = ppsw::Write(s);
    ImageInfo info;
    ASSERT_EQ(ParsePps(file.data(), file.size(), info), 2u);
    EXPECT_STREQ(info.paletteName, "table");
    EXPECT_EQ(info.palette, nullptr);  // resolved by the resource manager
    EXPECT_EQ(info.colorKey, c.key);
    EXPECT_EQ(info.flags, c.recordFlags);
    EXPECT_EQ(info.pixels[1], 2);
  }
  // A name that fills its 32 bytes is cut to 31 and terminated.
  ppsw::Sprite s;
  s.flags = 2;
  s.rawName.assign(32, 'A');
  s.frames.push_back(ppsw::Pack(5, true, {1}, {}, 1));
  const Bytes file = ppsw::Write(s);
  ImageInfo info;
  ASSERT_EQ(ParsePps(file.data(), file.size(), info), 1u);
  EXPECT_EQ(std::string(info.paletteName), std::string(31, 'A'));
}

TEST(EnginePps, FramesFollowEachOtherAsRows) {
  ppsw::Sprite s;
  s.method = 4;
  s.width = 2;
  s.height = 2;
  s.flags = 4;
  s.paletteCount = 1;
  s.palette = {1, 2, 3};
  // Each frame is filled with its own number, two rows of two pixels. Rows 0 and 1 must then hold
  // 0, rows 2 and 3 hold 1, and rows 4 and 5 hold 2, which is the row / 2 checked below.
  for (uint8_t f = 0; f < 3; ++f) s.frames.push_back(ppsw::Pack(4, true, Bytes(4, f), {}, 4));
  const Bytes file = ppsw::Write(s);
  ImageInfo info;
  ASSERT_EQ(ParsePps(file.data(), file.size(), info), 12u);
  EXPECT_EQ(info.delays, nullptr);  // no flag 16
  for (int row = 0; row < 6; ++row) EXPECT_EQ(info.pixels[row * 2], row / 2) << row;
}

// A valid two-frame colour sprite with alpha, delays and a hot spot.
ppsw::Sprite ValidSprite() {
  ppsw::Sprite s;
  s.method = 6;
  s.width = kW;
  s.height = kH;
  s.flags = 8 | 16 | 32;
  // The f == 1 argument makes the first frame's part A run-length code and the second's zlib, the
  // reverse of the first test. Cases that change the method must also replace part A, since it is
  // already packed for method 6.
  for (int f = 0; f < 2; ++f) s.frames.push_back(ppsw::Pack(6, false, ColourPlane(f), AlphaPlane(f), kN * 4, 10, f == 1));
  return s;
}

TEST(EnginePps, FilesThatDoNotFitAreRefusedWhole) {
  // Steps run in the order edit, Write, cut, patch. An edit changes fields and lets Write build a
  // consistent file around them, while cut and patch damage the finished bytes. Either function
  // may be null.
  struct Case {
    const char* what;
    void (*edit)(ppsw::Sprite&);
    size_t cut = 0;  // bytes dropped from the end
    void (*patch)(Bytes&) = nullptr;
  };
  // Edits to a frame's decoded size also pin totalSize, so that the sum in the header does not
  // change with it: a frame of 64 bytes still comes with a total of 120. Where flag 32 is cleared,
  // part B ends the file and the cut lands in it; with the flag on, cutting four bytes removes
  // exactly the hot spot.
  const Case cases[] = {
      {"wrong magic", nullptr, 0, [](Bytes& b) { b[1] = 'q'; }},
      {"header cut", nullptr, 0, [](Bytes& b) { b.resize(20); }},
      {"no frames", [](ppsw::Sprite& s) { s.frames.clear(); s.totalSize = 0; }},
      {"zero width", [](ppsw::Sprite& s) { s.width = 0; }},
      {"total below the frames", [](ppsw::Sprite& s) { s.totalSize = kN * 4 * 2 - 1; }},
      {"total above the memory limit",
       [](ppsw::Sprite& s) { s.totalSize = static_cast<uint32_t>(CPictureMemoryLimit() + 1); }},
      {"more frames than written", [](ppsw::Sprite& s) { s.frameCount = 3; s.totalSize = kN * 4 * 3; }},
      {"frame size above the frame", [](ppsw::Sprite& s) { s.frames[1].decodedSize += 4; s.totalSize = kN * 8; }},
      {"frame size below the frame", [](ppsw::Sprite& s) { s.frames[0].decodedSize -= 4; s.totalSize = kN * 8; }},
      {"indexed frame in a colour file", [](ppsw::Sprite& s) { s.frames[0].flags |= 1; }},
      {"colour frame in an indexed file",
       [](ppsw::Sprite& s) { s.flags |= 4; s.paletteCount = 0; }},
      {"part B past the file", [](ppsw::Sprite& s) { s.frames[1].partB.pop_back(); s.flags &= ~32u; }, 5},
      {"hot spot missing", nullptr, 4},
      {"palette past the file",
       [](ppsw::Sprite& s) {
         s = ppsw::Sprite{};
         s.flags = 4;
         s.paletteCount = 3;
         // Three entries need nine bytes after the 32-byte header, and the patch keeps eight.
         s.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9};
         s.frames.push_back(ppsw::Pack(5, true, {0}, {}, 1));
       },
       0, [](Bytes& b) { b.resize(32 + 8); }},
      {"name past the file",
       [](ppsw::Sprite& s) {
         s = ppsw::Sprite{};
         s.flags = 2;
         // A name takes 32 bytes in the file however short it is, so keeping 31 of them is one too
         // few.
         s.paletteName = "x";
         s.frames.push_back(ppsw::Pack(5, true, {0}, {}, 1));
       },
       0, [](Bytes& b) { b.resize(32 + 31); }},
      {"method 1 part shorter than the frame",
       [](ppsw::Sprite& s) {
         s.method = 1;
         // Method 1 copies part A as the frame, and 59 bytes cannot fill 60.
         for (auto& f : s.frames) f.partA = Bytes(kN * 4 - 1, 0), f.partB.clear();
       }},
      {"run-length part overrunning its plane",
       [](ppsw::Sprite& s) {
         s.method = 3;
         // The code is a run of 16383 colours, 49149 bytes for a plane of 45.
         for (auto& f : s.frames) f.partA = {0xFE, 0xFF, 1, 2, 3}, f.partB = {};
       }},
      {"run-length part ending inside a code",
       [](ppsw::Sprite& s) {
         s.method = 4;
         // A literal of two colours needs six bytes and only three follow. Clearing flag 32 drops
         // the zlib mark that Pack put on the second frame, as its part A is now run-length code.
         for (auto& f : s.frames) f.partA = {0x09, 1, 2, 3}, f.flags &= ~32u;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ppsw::Sprite s = ValidSprite();
    if (c.edit) c.edit(s);
    Bytes file = ppsw::Write(s);
    file.resize(file.size() - c.cut);
    if (c.patch) c.patch(file);
    ImageInfo info;
    info.resourceId = 9;
    // A marker value: a refused file must leave the record alone, even when the header itself was
    // readable and the fault lies in the last frame.
    info.width = 123;
    const char* why = nullptr;
    EXPECT_EQ(ParsePps(file.data(), file.size(), info, &why), 0u);
    EXPECT_NE(why, nullptr);
    EXPECT_EQ(info.width, 123);  // left as it was
    EXPECT_EQ(info.pixels, nullptr);
  }
}

TEST(EnginePps, EveryCutOfAValidFileIsRefused) {
  const Bytes file = ppsw::Write(ValidSprite());
  ImageInfo whole;
  // The uncut file has to load first; otherwise the refusals below could come from something other
  // than the cut.
  ASSERT_EQ(ParsePps(file.data(), file.size(), whole), kN * 8);
  // The hot spot is the last field, so even a file short by one byte, with all its frames
  // complete, must be refused.
  for (size_t n = 0; n < file.size(); ++n) {
    ImageInfo info;
    EXPECT_EQ(ParsePps(file.data(), n, info), 0u) << n;
  }
}

// ---- palettes ----------------------------------------------------------------------

Bytes Entries(std::initializer_list<int> rgb) {
  Bytes b;
  for (int v : rgb) b.push_back(static_cast<uint8_t>(v));
  return b;
}

TEST(EnginePalette, QuadFilesAreCutToWhatFits) {
  struct Case {
    const char* what;
    Bytes file;
    bool loads;
    UINT count;
  };
  Bytes entries300;
  for (int i = 0; i < 300 * 3; ++i) entries300.push_back(static_cast<uint8_t>(i));
  // Entries start at byte 34, after 32 name bytes and a two-byte count. Seven bytes of entries
  // hold two whole ones, so a stored count of 5 becomes 2 and the odd byte is dropped. A 33-byte
  // file lacks half its count and fails, while 34 bytes load as an empty palette.
  const Case cases[] = {
      {"two entries", ppsw::Quad("sky", 2, Entries({1, 2, 3, 4, 5, 6})), true, 2},
      {"count above 256", ppsw::Quad("big", 300, entries300), true, 256},
      {"count past the file", ppsw::Quad("short", 5, Entries({1, 2, 3, 4, 5, 6, 7})), true, 2},
      {"header only", ppsw::Quad("none", 0, {}), true, 0},
      {"header cut", Bytes(33, 'a'), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Palette p;
    const Bytes before = Entries({9, 9, 9});
    // Gives the palette known contents, so that a failed Load can be seen to keep the old count
    // and name.
    p.Set(before.data(), 1, "before");
    EXPECT_EQ(p.Load(c.file.data(), c.file.size()), c.loads);
    EXPECT_EQ(p.GetCount(), c.loads ? c.count : 1u);
    if (c.loads && c.count) {
      // Compares the last byte of the last entry kept, which would differ if the entries were read
      // from a wrong offset.
      EXPECT_EQ(p.GetEntries()[c.count * 3 - 1], c.file[34 + c.count * 3 - 1]);
    }
    if (!c.loads) {
      EXPECT_STREQ(p.GetName(), "before");
    }
  }
  Palette p;
  EXPECT_FALSE(p.Load(nullptr, 100));
  Bytes unterminated = ppsw::Quad("", 1, Entries({1, 2, 3}));
  // Fills all 32 name bytes and leaves no terminator, but stops short of the count, so the file
  // stays loadable and the name must be cut to 31.
  std::memset(unterminated.data(), 'N', 32);
  ASSERT_TRUE(p.Load(unterminated.data(), unterminated.size()));
  EXPECT_EQ(std::string(p.GetName()), std::string(31, 'N'));
}

TEST(EnginePalette, SetKeepsAtMost256EntriesAnd31NameBytes) {
  Bytes entries(300 * 3, 7);
  Palette p;
  // The temporary string is gone once this statement ends, so the name check below also needs Set
  // to have kept its own copy.
  p.Set(entries.data(), 300, std::string(40, 'x').c_str());
  EXPECT_EQ(p.GetCount(), 256u);
  EXPECT_EQ(std::string(p.GetName()), std::string(31, 'x'));
}

TEST(EnginePalette, FindNearest) {
  Palette p;
  const Bytes entries = Entries({0, 0, 0, 200, 10, 10, 50, 60, 70, 1, 1, 1, 100, 100, 100, 50, 60, 70});
  p.Set(entries.data(), 6, "p");
  struct Case {
    COLORREF color;
    UINT index;
  };
  // Distance is the sum of the cubed channel differences. For (2, 2, 2), entry 3 scores 3 and
  // entry 0 scores 24; for (190, 12, 9), entry 1 scores 1000 + 8 + 1 = 1009.
  const Case cases[] = {
      {RGB(50, 60, 70), 2},     // entries 2 and 5 are equal: the first exact one
      {RGB(0, 0, 0), 0},
      {RGB(2, 2, 2), 3},        // nearest by cubes
      {RGB(190, 12, 9), 1},
      {RGB(200, 200, 200), 0},  // 100 off in every channel: 3 000 000, not below the start
  };
  for (const Case& c : cases) EXPECT_EQ(p.FindNearest(c.color), c.index) << std::hex << c.color;
  Palette empty;
  // An empty palette also answers 0, so a caller cannot tell from the result alone whether entry 0
  // matched or nothing did.
  EXPECT_EQ(empty.FindNearest(RGB(1, 2, 3)), 0u);
}

}  // namespace
