// Picture loading through the image library: flags, colour key, alpha,
// palettes, row order, frames and their delays, as the record holds them.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/picture_loader.h"
#include "image/picture.h"
#include "tests/engine/picture_files.h"
#include "tests/engine/row_roads.h"

namespace {

using picfiles::Bytes;

// A record as the resource manager hands it to the loader.
struct Fresh : ImageInfo {
  Fresh() {
    resourceId = 5;
    colorKey = kDefaultColorKey;
    flags = IMAGE_KEYED;
  }
};

// Blue, green, red, alpha of pixel (x, y) of frame f.
Bytes Bgra(const ImageInfo& info, int x, int y, int f = 0) {
  const BYTE* p = info.pixels + ((static_cast<size_t>(f) * info.height + y) * info.width + x) * 4;
  return Bytes(p, p + 4);
}

TEST(EnginePictureLoader, ColourBmpKeyedByMagenta) {
  struct Case {
    const char* what;
    std::vector<uint32_t> px;  // top-down 0xRRGGBB
    UINT flags;
  };
  const Case cases[] = {
      {"no magenta: nothing is keyed", {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x000000}, 0},
      {"magenta pixels are transparent", {0xFF00FF, 0x405060, 0x708090, 0xA0B0C0, 0xFF00FF, 0x000000}, IMAGE_KEYED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fx::Bmp bmp;
    bmp.width = 3;
    bmp.height = 2;
    bmp.px = c.px;
    const Bytes file = fx::Encode(bmp);
    Fresh info;
    ASSERT_EQ(PictureLoader().LoadMemory(file.data(), file.size(), ".bmp", info), 1);
    EXPECT_EQ(info.resourceId, 5u);
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_EQ(info.colorKey, kDefaultColorKey);
    EXPECT_EQ(info.frameCount, 1);
    EXPECT_EQ(info.dataSize, 3u * 2 * 4);
    EXPECT_EQ(info.palette, nullptr);
    for (int i = 0; i < 6; ++i) {
      const uint32_t rgb = c.px[i];
      const uint8_t alpha = rgb == 0xFF00FF ? 0 : 255;
      EXPECT_EQ(Bgra(info, i % 3, i / 3), (Bytes{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                                                 static_cast<uint8_t>(rgb >> 16), alpha}))
          << i;  // top row first
    }
  }
}

// The row steps of colour pictures, on each processor road.
class EnginePictureLoaderRows : public enginetest::RowRoads {};
INSTANTIATE_TEST_SUITE_P(Roads, EnginePictureLoaderRows,
                         ::testing::Values(engine::RowRoad::Plain, engine::RowRoad::Sse2, engine::RowRoad::Avx2,
                                           engine::RowRoad::Avx512Vbmi),
                         enginetest::RowRoadName);

TEST_P(EnginePictureLoaderRows, ColourRowsOfEveryWidthKeepEachPixelAndCountTheKey) {
  // Widths around the steps of the row copies (4 and 8 pixels, reads ending
  // inside the row), magenta and its near misses at every place, files stored
  // bottom-up and top-down.
  for (bool topDown : {false, true})
  for (int width : {1, 5, 6, 7, 9, 10, 11, 13, 17, 18, 26, 33, 64}) {
    SCOPED_TRACE(std::to_string(width) + (topDown ? " top-down" : ""));
    fx::Bmp bmp;
    bmp.width = width;
    bmp.height = 3;
    bmp.topDown = topDown;
    uint32_t seed = static_cast<uint32_t>(width);
    for (int i = 0; i < width * 3; ++i) {
      seed = seed * 1103515245 + 12345;
      const uint32_t near[] = {0xFF00FF, 0xFE00FF, 0xFF01FF, 0xFF00FE, (seed >> 8) & 0xFFFFFF};
      bmp.px.push_back(near[(seed >> 28) % 5]);
    }
    const Bytes file = fx::Encode(bmp);
    Fresh info;
    ASSERT_EQ(PictureLoader().LoadMemory(file.data(), file.size(), ".bmp", info), 1);
    size_t keyed = 0;
    for (int i = 0; i < width * 3; ++i) {
      const uint32_t rgb = bmp.px[static_cast<size_t>(i)];
      keyed += rgb == 0xFF00FF;
      ASSERT_EQ(Bgra(info, i % width, i / width), (Bytes{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                                                         static_cast<uint8_t>(rgb >> 16),
                                                         static_cast<uint8_t>(rgb == 0xFF00FF ? 0 : 255)}))
          << i;
    }
    EXPECT_EQ(info.flags, keyed ? UINT{IMAGE_KEYED} : 0u);
  }
}

// RGBA PNG samples of 0xAARRGGBB pixels.
Bytes RgbaSamples(const std::vector<uint32_t>& px) {
  Bytes out;
  for (uint32_t v : px)
    out.insert(out.end(), {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
                           static_cast<uint8_t>(v >> 24)});
  return out;
}

TEST_P(EnginePictureLoaderRows, AlphaRowsOfEveryWidthKeepEachPixel) {
  // Pixels with alpha, around the steps of the row copies: 32-bit BMP files in
  // both stored row orders, read from their rows, and RGBA PNG files, whose
  // colour rows and alpha plane from the library merge into each pixel.
  struct Form {
    const char* name;
    bool png, topDown;
  };
  for (const Form& form : {Form{"bmp", false, false}, Form{"top-down bmp", false, true}, Form{"png", true, false}})
  for (int width : {1, 5, 6, 7, 9, 10, 11, 13, 17, 18, 33}) {
    SCOPED_TRACE(std::to_string(width) + " " + form.name);
    std::vector<uint32_t> px;
    uint32_t seed = static_cast<uint32_t>(width) + 100;
    for (int i = 0; i < width * 3; ++i) {
      seed = seed * 1103515245 + 12345;
      px.push_back(seed ^ (seed << 9));  // 0xAARRGGBB
    }
    px[0] |= 0xFF000000;  // some alpha is never zero: kept as the file holds it
    px.back() = 0x00FF00FF;  // magenta, keyed only by its alpha
    Bytes file;
    if (form.png) {
      picfiles::Png png;
      png.width = width;
      png.height = 3;
      png.samples = RgbaSamples(px);
      file = picfiles::WritePng(png);
    } else {
      fx::Bmp bmp;
      bmp.width = width;
      bmp.height = 3;
      bmp.bpp = 32;
      bmp.topDown = form.topDown;
      bmp.px = px;
      file = fx::Encode(bmp);
    }
    Fresh info;
    ASSERT_EQ(PictureLoader().LoadMemory(file.data(), file.size(), form.png ? ".png" : ".bmp", info), 1);
    EXPECT_EQ(info.flags, UINT{IMAGE_KEYED | IMAGE_ALPHA});
    for (int i = 0; i < width * 3; ++i) {
      const uint32_t v = px[static_cast<size_t>(i)];
      ASSERT_EQ(Bgra(info, i % width, i / width), (Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                                         static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)}))
          << i;
    }
  }
}

// The record a BMP should give, worked out from the library's own decode the
// way the loader reads any picture: top-down rows, then the alpha plane, or
// alpha 0 where the colour is the key and the key flag only when it was met.
struct Record {
  UINT flags = 0;
  WORD width = 0, height = 0;
  Bytes pixels;
};
Record FromLibrary(const Bytes& file, UINT key) {
  CPicture pic(file.data(), static_cast<DWORD>(file.size()), CPICTURE_FORMAT_BMP);
  Record r;
  r.width = static_cast<WORD>(pic.GetWidth());
  r.height = static_cast<WORD>(pic.GetHeight());
  const bool alpha = pic.AlphaIsValid();
  bool keyed = false;
  for (long y = 0; y < r.height; ++y)
    for (long x = 0; x < r.width; ++x) {
      const long from = r.height - 1 - y;
      const RGBQUAD q = pic.GetPixelColor(x, from, false);
      const bool hit = (q.rgbRed | (q.rgbGreen << 8) | (q.rgbBlue << 16)) == static_cast<int>(key & 0xFFFFFF);
      keyed = keyed || hit;
      r.pixels.insert(r.pixels.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed,
                                       alpha ? pic.AlphaGet(x, from) : static_cast<BYTE>(hit ? 0 : 255)});
    }
  r.flags = alpha ? IMAGE_KEYED | IMAGE_ALPHA : keyed ? IMAGE_KEYED : 0;
  return r;
}

// The pixel a BMP file stores last (its rows run bottom-up unless top-down).
uint32_t& LastStored(fx::Bmp& b) { return b.px[b.topDown ? b.px.size() - 1 : static_cast<size_t>(b.width) - 1]; }

TEST_P(EnginePictureLoaderRows, BmpRowsReadFromTheFileMatchTheLibrarysDecode) {
  // Plain 24- and 32-bit files are read from their rows without the library;
  // every one must give what the library's decode gives: widths around the
  // 16-pixel steps and their masked ends, row padding, both row orders, keys
  // at the ends of rows, alpha found late or never. Files the library fills
  // in or reads otherwise (short, no data offset, longer headers, bit fields)
  // must come out as the library has them too.
  struct Case {
    const char* what;
    int width, height, bpp;
    bool topDown = false;
    void (*edit)(fx::Bmp&) = nullptr;
    void (*damage)(Bytes&) = nullptr;
  };
  const Case cases[] = {
      {"1 pixel", 1, 1, 24},
      {"2 wide", 2, 3, 24},
      {"15 wide", 15, 2, 24, true},
      {"16 wide", 16, 3, 24},
      {"21 wide", 21, 2, 24},
      {"22 wide", 22, 3, 24, true},
      {"23 wide", 23, 2, 24},
      {"37 wide", 37, 4, 24},
      {"38 wide, top-down", 38, 3, 24, true},
      {"a colour table before the rows", 9, 3, 24, false,
       [](fx::Bmp& b) { b.palette.assign(4, RGBQUAD{1, 2, 3, 0}); }},
      {"the last row cut short", 7, 3, 24, false, nullptr, [](Bytes& f) { f.resize(f.size() - 10); }},
      {"no data offset", 5, 2, 24, false, [](fx::Bmp& b) { b.zeroOffset = true; }},
      {"a data offset past the end", 5, 2, 24, false, nullptr, [](Bytes& f) { f[10] = 0xF0, f[11] = 0xFF; }},
      {"a V5 header", 6, 2, 24, true, [](fx::Bmp& b) { b.headerSize = 124; }},
      {"32 bits", 21, 3, 32},
      {"32 bits, top-down", 38, 2, 32, true},
      {"32 bits, no alpha anywhere", 17, 3, 32, false,
       [](fx::Bmp& b) { for (uint32_t& v : b.px) v &= 0xFFFFFF; }},
      {"32 bits, alpha only in the file's last pixel", 23, 3, 32, false,
       [](fx::Bmp& b) {
         for (uint32_t& v : b.px) v &= 0xFFFFFF;
         LastStored(b) |= 0x01000000;
       }},
      {"32 bits, top-down, alpha only in the file's last pixel", 5, 4, 32, true,
       [](fx::Bmp& b) {
         for (uint32_t& v : b.px) v &= 0xFFFFFF;
         LastStored(b) |= 0x80000000;
       }},
      {"32 bits, the last row cut short", 9, 3, 32, false, nullptr, [](Bytes& f) { f.resize(f.size() - 9); }},
      {"32 bits in bit fields", 9, 2, 32, false,
       [](fx::Bmp& b) {
         b.compression = BI_BITFIELDS;
         b.masks[0] = 0xFF0000, b.masks[1] = 0xFF00, b.masks[2] = 0xFF;
       }},
  };
  for (const Case& c : cases)
    // Orange is 0xFF8000 as the file writes it; black is what lies past a row's end.
    for (UINT key : {kDefaultColorKey, 0x0080FFu, 0u}) {
      SCOPED_TRACE(std::string(c.what) + ", key " + std::to_string(key));
      fx::Bmp bmp;
      bmp.width = c.width;
      bmp.height = c.height;
      bmp.bpp = c.bpp;
      bmp.topDown = c.topDown;
      uint32_t seed = static_cast<uint32_t>(c.width * 31 + c.height);
      for (int i = 0; i < c.width * c.height; ++i) {
        seed = seed * 1103515245 + 12345;
        // The key, its byte-swapped twin and near misses, most at the ends of rows.
        const uint32_t some[] = {0xFF00FF, 0xFF8000, 0x0080FF, 0xFE00FF, 0xFF8001, seed >> 8};
        const bool end = i % c.width == 0 || i % c.width == c.width - 1;
        const uint32_t rgb = some[(seed >> 27) % (end ? 3 : 6)];
        bmp.px.push_back(c.bpp == 32 ? rgb | (seed & 0xFF000000) : rgb);
      }
      if (c.edit) c.edit(bmp);
      Bytes file = fx::Encode(bmp);
      if (c.damage) c.damage(file);
      const Record want = FromLibrary(file, key);
      Fresh info;
      info.colorKey = key;
      ASSERT_EQ(PictureLoader().LoadMemory(file.data(), file.size(), ".bmp", info), 1);
      EXPECT_EQ(info.width, want.width);
      EXPECT_EQ(info.height, want.height);
      EXPECT_EQ(info.flags, want.flags);
      EXPECT_EQ(info.colorKey, key);
      EXPECT_EQ(info.frameCount, 1);
      ASSERT_EQ(info.dataSize, want.pixels.size());
      for (size_t i = 0; i < want.pixels.size(); i += 4)
        ASSERT_EQ(Bytes(info.pixels + i, info.pixels + i + 4), Bytes(&want.pixels[i], &want.pixels[i] + 4))
            << "pixel " << i / 4 % want.width << ", " << i / 4 / want.width;
    }
}

TEST(EnginePictureLoader, PalettisedBmpMatchesTheKeyOnlyExactly) {
  struct Case {
    const char* what;
    int bpp;
    int magentaEntry;  // -1: none
    UINT flags, key;
  };
  const Case cases[] = {
      {"16 colours without magenta", 4, -1, IMAGE_OWN_PALETTE, 0xFF00FE},
      {"256 colours with magenta at 5", 8, 5, IMAGE_OWN_PALETTE | IMAGE_KEYED, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fx::Bmp bmp;
    bmp.width = 4;
    bmp.height = 2;
    bmp.bpp = c.bpp;
    const int entries = 1 << c.bpp;
    for (int i = 0; i < entries; ++i)
      bmp.palette.push_back(RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0});
    if (c.magentaEntry >= 0) bmp.palette[c.magentaEntry] = RGBQUAD{255, 0, 255, 0};
    bmp.palette[3] = RGBQUAD{250, 5, 250, 0};  // near magenta, not equal
    bmp.px = {0, 1, 2, 3, 5, 5, 7, 8};
    const Bytes file = fx::Encode(bmp);
    Fresh info;
    ASSERT_EQ(PictureLoader().LoadMemory(file.data(), file.size(), ".bmp", info), 1);
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_EQ(info.colorKey, c.key);
    ASSERT_EQ(info.paletteCount, entries);
    EXPECT_EQ(Bytes(info.palette + 9, info.palette + 12), (Bytes{250, 5, 250}));  // red, green, blue
    EXPECT_EQ(Bytes(info.pixels, info.pixels + info.dataSize), (Bytes{0, 1, 2, 3, 5, 5, 7, 8}));
  }
}

TEST(EnginePictureLoader, PngAlphaAndDeclaredTransparency) {
  // RGBA: the file's alpha.
  Bytes file = picfiles::RgbaPng(2, 2, 1);
  Fresh rgba;
  ASSERT_EQ(PictureLoader().LoadMemory(file.data(), file.size(), ".png", rgba), 1);
  EXPECT_EQ(rgba.flags, IMAGE_KEYED | IMAGE_ALPHA);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Bgra(rgba, i % 2, i / 2),
              (Bytes{static_cast<uint8_t>(3 * i), static_cast<uint8_t>(2 * i + 1), static_cast<uint8_t>(i),
                     static_cast<uint8_t>(255 - 10 * i)}));

  // RGB: pure black (and white) stays opaque unless the file declares a colour.
  picfiles::Png p;
  p.width = 3;
  p.colorType = PNG_COLOR_TYPE_RGB;
  p.samples = {0, 0, 0, 10, 20, 30, 255, 255, 255};
  file = picfiles::WritePng(p);
  Fresh plain;
  ASSERT_EQ(PictureLoader().LoadMemory(file.data(), file.size(), ".png", plain), 1);
  EXPECT_EQ(plain.flags, 0u);
  EXPECT_EQ(plain.colorKey, kDefaultColorKey);
  EXPECT_EQ(Bgra(plain, 0, 0), (Bytes{0, 0, 0, 255}));
  EXPECT_EQ(Bgra(plain, 2, 0), (Bytes{255, 255, 255, 255}));

  p.trnsColor = true;
  p.trns.red = 10, p.trns.green = 20, p.trns.blue = 30;
  file = picfiles::WritePng(p);
  Fresh keyed;
  ASSERT_EQ(PictureLoader().LoadMemory(file.data(), file.size(), ".png", keyed), 1);
  EXPECT_EQ(keyed.flags, IMAGE_KEYED);
  EXPECT_EQ(keyed.colorKey, 0x1E140Au);
  EXPECT_EQ(Bgra(keyed, 1, 0), (Bytes{30, 20, 10, 0}));
  EXPECT_EQ(Bgra(keyed, 0, 0), (Bytes{0, 0, 0, 255}));
}

fx::Gif ThreeFrameGif() {
  fx::Gif g;
  g.width = 2;
  g.height = 2;
  g.global = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const int delays[] = {5, 7, 9};
  for (uint8_t f = 0; f < 3; ++f) {
    fx::GifFrame frame = fx::Frame(0, 0, 2, 2, {f, static_cast<uint8_t>(f + 1), 0, f});
    frame.gce = true;
    frame.delay = delays[f];
    g.frames.push_back(frame);
  }
  return g;
}

TEST(EnginePictureLoader, AnimatedGifStacksItsFramesFirstToLast) {
  const Bytes file = fx::Encode(ThreeFrameGif());
  Fresh info;
  ASSERT_EQ(PictureLoader().LoadMemory(file.data(), file.size(), ".gif", info), 1);
  EXPECT_EQ(info.frameCount, 3);
  EXPECT_EQ(info.flags, IMAGE_OWN_PALETTE | IMAGE_DELAYS);  // no transparent index, nothing keyed
  EXPECT_EQ(info.colorKey, 0xFFFFFFFFu);
  ASSERT_NE(info.delays, nullptr);
  EXPECT_EQ(info.delays[0], 100u);
  EXPECT_EQ(info.delays[1], 70u);
  EXPECT_EQ(info.delays[2], 90u);
  ASSERT_EQ(info.dataSize, 12u);
  // Frame 0 first, each frame's rows top-down.
  EXPECT_EQ(Bytes(info.pixels, info.pixels + 12), (Bytes{0, 1, 0, 0, 1, 2, 0, 1, 2, 3, 0, 2}));
  EXPECT_EQ(Bytes(info.palette + 3, info.palette + 6), (Bytes{255, 0, 0}));
}

TEST(EnginePictureLoader, OneFrameGifKeepsItsTransparentIndex) {
  fx::Gif g = ThreeFrameGif();
  g.frames.resize(1);
  g.frames[0].trans = 1;
  const Bytes file = fx::Encode(g);
  Fresh info;
  ASSERT_EQ(PictureLoader().LoadMemory(file.data(), file.size(), ".gif", info), 1);
  EXPECT_EQ(info.frameCount, 1);
  EXPECT_EQ(info.flags, IMAGE_KEYED | IMAGE_OWN_PALETTE | IMAGE_DELAYS);
  EXPECT_EQ(info.colorKey, 1u);
  ASSERT_NE(info.delays, nullptr);  // the table its flag announces
  EXPECT_EQ(info.delays[0], 100u);
}

TEST(EnginePictureLoader, IconFramesEndWhereTheLibrarysFramesEnd) {
  const Bytes a = picfiles::RgbaPng(2, 2, 1), b = picfiles::RgbaPng(2, 2, 50);
  struct Case {
    const char* what;
    std::vector<Bytes> images;
    int frames;
  };
  const Case cases[] = {
      {"two images", {a, b}, 2},
      {"the second image broken", {a, {}, b}, 1},
      {"the last image broken", {a, b, {}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = picfiles::WriteIcoOfPngs(c.images, 2, 2);
    Fresh info;
    ASSERT_EQ(PictureLoader().LoadMemory(file.data(), file.size(), ".ico", info), 1);
    ASSERT_EQ(info.frameCount, c.frames);
    EXPECT_EQ(info.dataSize, 16u * c.frames);
    EXPECT_EQ(Bgra(info, 1, 0, 0), (Bytes{3, 3, 1, 245}));  // image a's pixel 1
    if (c.frames == 2) {
      EXPECT_EQ(Bgra(info, 1, 0, 1), (Bytes{3, 52, 1, 245}));
    }
  }
}

TEST(EnginePictureLoader, RefusedAndUndecodable) {
  const Bytes file = picfiles::RgbaPng(2, 2, 1);
  struct Case {
    const char* extension;
    int result;
  };
  const Case cases[] = {{".PNG", 0}, {".pps", 0}, {".txt", 0}, {"", 0}, {".jpg", 1}, {".pcx", 1}};
  for (const Case& c : cases) {
    Fresh info;
    EXPECT_EQ(PictureLoader().LoadMemory(file.data(), file.size(), c.extension, info), c.result) << c.extension;
    // A picture the library cannot decode as that type loads empty.
    EXPECT_EQ(info.width * info.height, 0) << c.extension;
    EXPECT_EQ(info.resourceId, 5u) << c.extension;
  }
  Fresh info;
  EXPECT_EQ(PictureLoader().LoadFile("", ".png", info), 0);
  EXPECT_EQ(PictureLoader().LoadFile(nullptr, ".png", info), 0);
}

// A small file whose two frames would each be a screen just inside the
// library's limit: the record could never hold them, so the first look at
// its size and frames refuses it before any canvas is taken.
TEST(EnginePictureLoader, AnAnimationTooLargeForTheRecordIsRefusedAtOnce) {
  fx::Gif g;
  g.width = 16384;
  g.height = 16383;
  for (int i = 0; i < 4; i++) g.global.push_back(PicRGB{static_cast<BYTE>(60 * i), 0, 0});
  for (int i = 0; i < 2; i++) g.frames.push_back(fx::Frame(i, 0, 1, 1, {static_cast<uint8_t>(i)}));
  const Bytes file = fx::Encode(g);
  ASSERT_LT(file.size(), 1000u);
  Fresh info;
  EXPECT_EQ(PictureLoader().LoadMemory(file.data(), file.size(), ".gif", info), 0);
  EXPECT_EQ(info.pixels, nullptr);
}

}  // namespace
