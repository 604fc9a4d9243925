// The seeds of the engine's fuzz targets, made by the tests' own writers: the
// test fails when a seed is missing or differs from what the writers make now;
// MJ_WRITE_FUZZ_SEEDS=1 writes them anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "engine/render/image_info.h"
#include "engine/render/palette.h"
#include "engine/render/picture_loader.h"
#include "tests/engine/picture_files.h"
#include "tests/common/fuzz_seeds.h"

namespace {

using picfiles::Bytes;

// Puts one byte in front of a picture's bytes. MatchTheWriters uses it as the index into
// kExtensions and gives the loader the bytes after it, so the numbers passed here must follow that
// table: 1 stands for .bmp and 4 for .ico.
Bytes Prefixed(uint8_t extension, const Bytes& file) {
  Bytes b = {extension};
  b.insert(b.end(), file.begin(), file.end());
  return b;
}

// Each key is a path under the seed directory, and its part before the slash also picks the reader
// in MatchTheWriters. A new directory needs its own branch there, or its seeds go to the picture
// loader.
std::map<std::string, Bytes> Seeds() {
  std::map<std::string, Bytes> s;
  // Six pixels for the 3 x 2 sprites, three bytes each. The first three are equal and the rest
  // differ, so both a run and single pixels occur.
  const Bytes colour = {10, 20, 30, 10, 20, 30, 10, 20, 30, 255, 0, 255, 1, 2, 3, 4, 5, 6};
  const Bytes alpha = {0, 0, 128, 255, 255, 7};
  const Bytes indexes = {1, 1, 1, 1, 2, 3};
  for (int method : {1, 3, 4, 5, 6}) {
    ppsw::Sprite c;
    c.method = method;
    c.width = 3;
    c.height = 2;
    c.flags = 8 | 16 | 32;
    Bytes raw;
    // Interleaves the same pixels, each colour triple followed by its alpha byte, which makes 6 x
    // 4 = 24 bytes.
    for (size_t i = 0; i < 6; ++i) raw.insert(raw.end(), {colour[i * 3], colour[i * 3 + 1], colour[i * 3 + 2], alpha[i]});
    // Both frames hold the same pixels and differ only in the flag that is true for the first.
    for (int f = 0; f < 2; ++f) c.frames.push_back(ppsw::Pack(method, false, colour, alpha, 24, 40, f == 0, raw));
    c.hotSpot = 0x00020001;
    s["engine_pps/colour_alpha_m" + std::to_string(method) + ".pps"] = ppsw::Write(c);

    ppsw::Sprite p;
    p.method = method;
    p.width = 3;
    p.height = 2;
    p.flags = 4 | 1;
    p.colorKey = 1;
    p.paletteCount = 4;
    p.palette = {0, 0, 0, 255, 0, 255, 9, 9, 9, 200, 100, 0};
    // Here a pixel is one palette index; the highest is 3, the last of the four entries.
    p.frames.push_back(ppsw::Pack(method, true, indexes, {}, 6, 0, false, indexes));
    s["engine_pps/indexed_m" + std::to_string(method) + ".pps"] = ppsw::Write(p);
  }
  ppsw::Sprite keyed;
  keyed.method = 6;
  keyed.width = 3;
  keyed.height = 2;
  keyed.flags = 1;
  keyed.frames.push_back(ppsw::Pack(6, false, colour, {}, 24, 0, false));
  s["engine_pps/keyed_rle.pps"] = ppsw::Write(keyed);
  ppsw::Sprite global;
  global.flags = 2 | 8;
  global.paletteName = "table";
  global.paletteCount = 4;
  global.width = 3;
  global.height = 2;
  global.frames.push_back(ppsw::Pack(5, true, indexes, alpha, 12));
  s["engine_pps/global_palette.pps"] = ppsw::Write(global);

  s["engine_palette/sky.quad"] = ppsw::Quad("sky", 4, {0, 0, 0, 255, 0, 255, 1, 2, 3, 250, 250, 250});
  Bytes many;
  // The cast keeps the low byte, so the values wrap: i = 37 gives 259, stored as 3. The 300
  // entries are more than a one-byte index can reach.
  for (int i = 0; i < 300 * 3; ++i) many.push_back(static_cast<uint8_t>(i * 7));
  s["engine_palette/long.quad"] = ppsw::Quad("long", 300, many);

  fx::Bmp bmp;
  bmp.width = 3;
  bmp.height = 2;
  bmp.px = {0xFF00FF, 0x102030, 0x000000, 0x405060, 0xFF00FF, 0x708090};
  s["engine_picture_loader/rgb24.bmp"] = Prefixed(1, fx::Encode(bmp));
  fx::Bmp pal = bmp;
  pal.bpp = 4;
  for (int i = 0; i < 16; ++i) pal.palette.push_back(RGBQUAD{static_cast<BYTE>(i * 16), 0, static_cast<BYTE>(i), 0});
  // Replaces entry 2 with magenta, which the pixels below use twice. RGBQUAD starts with blue, so
  // 255, 0, 255 reads the same either way.
  pal.palette[2] = RGBQUAD{255, 0, 255, 0};
  pal.px = {0, 1, 2, 3, 2, 15};
  s["engine_picture_loader/pal4.bmp"] = Prefixed(1, fx::Encode(pal));
  fx::Gif gif;
  gif.width = 2;
  gif.height = 2;
  gif.global = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (uint8_t f = 0; f < 3; ++f) {
    // The last frame uses the indexes 2, 3, 0, 2, still inside the four global colours. Only the
    // middle frame names a transparent index, 0.
    fx::GifFrame frame = fx::Frame(0, 0, 2, 2, {f, static_cast<uint8_t>(f + 1), 0, f});
    frame.gce = true;
    frame.delay = 5 + f;
    frame.trans = f == 1 ? 0 : -1;
    gif.frames.push_back(frame);
  }
  s["engine_picture_loader/animated.gif"] = Prefixed(0, fx::Encode(gif));
  s["engine_picture_loader/rgba.png"] = Prefixed(2, picfiles::RgbaPng(3, 2, 1));
  picfiles::Png trns;
  trns.width = 2;
  trns.colorType = PNG_COLOR_TYPE_RGB;
  // The second pixel equals the transparent colour set below and the first does not.
  trns.samples = {0, 0, 0, 10, 20, 30};
  trns.trnsColor = true;
  trns.trns.red = 10, trns.trns.green = 20, trns.trns.blue = 30;
  s["engine_picture_loader/rgb_trns.png"] = Prefixed(2, picfiles::WritePng(trns));
  // An empty entry stands between the two pictures.
  s["engine_picture_loader/two.ico"] =
      Prefixed(4, picfiles::WriteIcoOfPngs({picfiles::RgbaPng(2, 2, 1), {}, picfiles::RgbaPng(2, 2, 9)}, 2, 2));
  return s;
}

TEST(EngineFuzzSeeds, MatchTheWriters) {
  const std::filesystem::path root = ENGINE_FUZZ_SEED_DIR;
  const std::map<std::string, Bytes> seeds = Seeds();
  test_seeds::CheckSeeds(root, seeds);
  // Every seed is a file its reader takes.
  for (const auto& [name, bytes] : seeds) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (name.rfind("engine_pps/", 0) == 0) {
      ImageInfo info;
      EXPECT_NE(ParsePps(bytes.data(), bytes.size(), info), 0u) << name;
    } else if (name.rfind("engine_palette/", 0) == 0) {
      EXPECT_TRUE(Palette().Load(bytes.data(), bytes.size())) << name;
    } else {
      static const char* const kExtensions[] = {".gif", ".bmp", ".png", ".jpg", ".ico"};
      ImageInfo info;
      // Skips the prefix byte, which is not part of the picture.
      EXPECT_EQ(PictureLoader().LoadMemory(bytes.data() + 1, bytes.size() - 1, kExtensions[bytes[0]], info), 1);
      EXPECT_GT(info.width, 0) << name;
    }
  }
}

}  // namespace
