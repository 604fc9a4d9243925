/*
 * Builds WAV files byte by byte and checks what ParseWav makes of them. Small writers for numbers
 * and tags feed the format and chunk builders, whose results are joined into one RIFF file;
 * optional arguments falsify single length or alignment fields without touching the bytes around
 * them. One table holds files that must parse and the values expected from them, another holds
 * broken or unsupported files with the exact error. The last test sends parsed sounds through the
 * writers of the library and back through the parser.
 */
#include "platform/winmm/wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::sound::ParseWav;
using platform::sound::Wav;
using platform::sound::WavError;
using Bytes = std::vector<uint8_t>;

// WAV numbers are little-endian: 0xFFFE goes out as FE FF. Bits above the lower 16 are dropped.
void Put16(Bytes& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
// Lowest byte first, so 8000 (0x1F40) becomes 40 1F 00 00.
void Put32(Bytes& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
// Copies exactly four characters without the terminator, which is why the format tag has to be
// written "fmt " with its blank.
void Tag(Bytes& v, const char* t) { v.insert(v.end(), t, t + 4); }

// A negative override means the true body length. The parameter is 64 bits wide so that 0xFFFFFFFF
// can be written as a length and still be told from the default.
Bytes Chunk(const char* id, const Bytes& body, int64_t lenOverride = -1) {
  Bytes v;
  Tag(v, id);
  Put32(v, lenOverride >= 0 ? static_cast<uint32_t>(lenOverride) : static_cast<uint32_t>(body.size()));
  v.insert(v.end(), body.begin(), body.end());
  // RIFF chunks start at even offsets. The pad byte is not counted in the length: a body of 7
  // bytes has length 7 but takes 8 + 7 + 1 = 16 bytes in the file.
  if (body.size() & 1) v.push_back(0);
  return v;
}

// The 16 bytes of a plain format chunk body. The block alignment is derived unless given.
Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int blockAlign = -1) {
  Bytes v;
  Put16(v, tag);
  Put16(v, channels);
  Put32(v, rate);
  // 16-bit stereo gives 2 * 2 = 4. The division drops fractions, so 4-bit samples would give 0,
  // and such cases pass an alignment of their own.
  uint32_t align = blockAlign >= 0 ? static_cast<uint32_t>(blockAlign) : channels * (bits / 8u);
  // Bytes per second: 44100 * 4 = 176400 for 16-bit stereo.
  Put32(v, rate * align);
  Put16(v, align);
  Put16(v, bits);
  return v;
}

// WAVE_FORMAT_EXTENSIBLE with the sub-format whose first word is `sub`.
Bytes FmtExtensible(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t validBits, uint32_t sub) {
  Bytes v = Fmt(0xFFFE, channels, rate, bits);
  // The number of bytes that follow this field: 2 for the valid bits, 4 for the channel mask, 4
  // for the first word of the sub-format and 12 for its tail. The whole body is 40 bytes.
  Put16(v, 22);
  Put16(v, validBits);
  // The speaker mask: front left and right for stereo, front centre otherwise.
  Put32(v, channels == 2 ? 3 : 4);
  Put32(v, sub);
  const uint8_t tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  v.insert(v.end(), tail, tail + 12);
  return v;
}

// The delta falsifies the length field alone, so the header can claim more or less than the file
// really holds.
Bytes Riff(const std::vector<Bytes>& chunks, int64_t sizeDelta = 0) {
  Bytes body;
  // Part of the body because the RIFF length counts this tag, but not the 8 bytes before it.
  Tag(body, "WAVE");
  for (auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes v;
  Tag(v, "RIFF");
  Put32(v, static_cast<uint32_t>(static_cast<int64_t>(body.size()) + sizeDelta));
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

Bytes Samples(size_t n) {
  Bytes v(n);
  // Starts at 0 and changes from byte to byte, so a parser that points at the wrong offset is
  // noticed where a constant filler would hide it.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7);
  return v;
}

TEST(Wav, ReadsPcmLayouts) {
  // Lengths follow from whole frames. 1000 bytes of 8-bit mono at 8000 Hz last 125 ms. In the
  // partial-frame case 15 bytes at 4 per frame leave 3 frames, or 12 bytes, and their 0.07 ms are
  // rounded up to 1.
  struct Case {
    const char* name;
    Bytes file;
    uint16_t channels, bits;
    uint32_t rate;
    size_t pcmBytes;
    uint32_t durationMs;
  } cases[] = {
      {"8-bit mono", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", Samples(1000))}), 1, 8, 8000, 1000, 125},
      {"16-bit stereo", Riff({Chunk("fmt ", Fmt(1, 2, 44100, 16)), Chunk("data", Samples(4410 * 4))}), 2, 16,
       44100, 4410 * 4, 100},
      {"8-bit stereo, odd rate", Riff({Chunk("fmt ", Fmt(1, 2, 11025, 8)), Chunk("data", Samples(2 * 11025))}), 2,
       8, 11025, 2 * 11025, 1000},
      // Unknown chunks (one of odd length, so padded) before and between.
      {"extra chunks", Riff({Chunk("LIST", Samples(7)), Chunk("fmt ", Fmt(1, 1, 22050, 16)), Chunk("fact", Samples(4)),
                             Chunk("data", Samples(441 * 2))}),
       1, 16, 22050, 441 * 2, 20},
      {"data before fmt", Riff({Chunk("data", Samples(800)), Chunk("fmt ", Fmt(1, 1, 8000, 8))}), 1, 8, 8000, 800,
       100},
      {"fmt with cbSize", Riff({Chunk("fmt ", [] { Bytes f = Fmt(1, 1, 8000, 16); Put16(f, 0); return f; }()),
                                Chunk("data", Samples(16))}),
       1, 16, 8000, 16, 1},
      {"extensible PCM", Riff({Chunk("fmt ", FmtExtensible(2, 48000, 16, 16, 1)), Chunk("data", Samples(48 * 4))}), 2,
       16, 48000, 48 * 4, 1},
      // A partial last frame is dropped; a short sound rounds its length up.
      {"partial frame", Riff({Chunk("fmt ", Fmt(1, 2, 44100, 16)), Chunk("data", Samples(4 * 3 + 3))}), 2, 16, 44100,
       12, 1},
      {"no samples", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", {})}), 1, 8, 8000, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Wav w;
    // Fatal, since the fields compared below mean nothing after a failed parse.
    ASSERT_EQ(ParseWav(c.file.data(), c.file.size(), &w), WavError::None);
    EXPECT_EQ(w.channels, c.channels);
    EXPECT_EQ(w.bits, c.bits);
    EXPECT_EQ(w.rate, c.rate);
    EXPECT_EQ(w.pcmBytes, c.pcmBytes);
    EXPECT_EQ(w.DurationMs(), c.durationMs);
    // The sound without samples has no first byte to look at.
    if (c.pcmBytes) {
      EXPECT_EQ(w.pcm[0], 0);  // points at the first sample
    }
  }
}

TEST(Wav, TrailingBytesAfterTheRiffChunkAreIgnored) {
  Bytes f = Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", Samples(80))});
  // The RIFF length, not the file size, marks the end of the sound. Bytes after it must not be
  // taken for another chunk.
  f.insert(f.end(), 100, 0xEE);
  Wav w;
  ASSERT_EQ(ParseWav(f.data(), f.size(), &w), WavError::None);
  EXPECT_EQ(w.pcmBytes, 80u);
}

TEST(Wav, RefusesMalformedAndOtherEncodings) {
  const Bytes fmt = Chunk("fmt ", Fmt(1, 1, 8000, 8));
  const Bytes data = Chunk("data", Samples(64));
  // 108 bytes: 8 of RIFF header, the "WAVE" tag, 24 for the format chunk and 72 for the data
  // chunk. The cut and patched cases are made from copies of it.
  Bytes good = Riff({fmt, data});
  auto cut = [](Bytes b, size_t n) {
    b.resize(n);
    return b;
  };
  // Patches a copy in place without changing its size. The text must fit at that offset; its
  // terminator is not written.
  auto with = [](Bytes b, size_t at, const char* bytes) {
    std::memcpy(b.data() + at, bytes, std::strlen(bytes));
    return b;
  };
  struct Case {
    const char* name;
    Bytes file;
    // BeyondData means the RIFF length reaches past the bytes given, Truncated that something
    // inside does not fit within the RIFF length. For the case shorter than "WAVE", the length 100
    // is lowered by 24 + 72 + 2 to 2, less than the tag's 4 bytes.
    WavError want;
  } cases[] = {
      {"empty", {}, WavError::NotRiff},
      {"header cut", cut(good, 11), WavError::NotRiff},
      {"RIFX", with(good, 0, "RIFX"), WavError::NotRiff},
      {"not WAVE", with(good, 8, "AVI "), WavError::NotRiff},
      {"RIFF length beyond the file", Riff({fmt, data}, +1), WavError::BeyondData},
      {"file cut inside the data", cut(good, good.size() - 10), WavError::BeyondData},
      {"RIFF length shorter than WAVE", Riff({fmt, data}, -static_cast<int64_t>(fmt.size() + data.size() + 2)),
       WavError::Truncated},
      {"chunk header cut by the RIFF length", Riff({fmt, Bytes{'J', 'U', 'N', 'K'}}), WavError::Truncated},
      {"fmt length beyond the chunk", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 8), 200), data}), WavError::Truncated},
      {"data length beyond the chunk", Riff({fmt, Chunk("data", Samples(64), 65)}), WavError::Truncated},
      {"data length all ones", Riff({fmt, Chunk("data", Samples(64), 0xFFFFFFFF)}), WavError::Truncated},
      {"fmt too short", Riff({Chunk("fmt ", cut(Fmt(1, 1, 8000, 8), 14)), data}), WavError::NoFormat},
      {"no fmt", Riff({data}), WavError::NoFormat},
      {"no data", Riff({fmt}), WavError::NoData},
      {"ADPCM", Riff({Chunk("fmt ", Fmt(2, 1, 8000, 4, 256)), data}), WavError::NotPcm},
      {"float", Riff({Chunk("fmt ", Fmt(3, 1, 8000, 32)), data}), WavError::NotPcm},
      {"mu-law", Riff({Chunk("fmt ", Fmt(7, 1, 8000, 8)), data}), WavError::NotPcm},
      {"extensible float", Riff({Chunk("fmt ", FmtExtensible(2, 48000, 32, 32, 3)), data}), WavError::NotPcm},
      {"extensible cut", Riff({Chunk("fmt ", cut(FmtExtensible(2, 48000, 16, 16, 1), 30)), data}), WavError::NotPcm},
      {"extensible padded samples", Riff({Chunk("fmt ", FmtExtensible(1, 48000, 16, 12, 1)), data}), WavError::BadBits},
      {"zero channels", Riff({Chunk("fmt ", Fmt(1, 0, 8000, 8, 1)), data}), WavError::BadChannels},
      {"six channels", Riff({Chunk("fmt ", Fmt(1, 6, 8000, 8)), data}), WavError::BadChannels},
      {"24-bit", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 24)), data}), WavError::BadBits},
      {"zero bits", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 0, 1)), data}), WavError::BadBits},
      {"zero rate", Riff({Chunk("fmt ", Fmt(1, 1, 0, 8)), data}), WavError::BadRate},
      {"block align", Riff({Chunk("fmt ", Fmt(1, 2, 8000, 16, 2)), data}), WavError::BadBlockAlign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An exact-size copy, so the sanitizer sees any read past the end.
    Bytes exact(c.file);
    Wav w;
    EXPECT_EQ(ParseWav(exact.data(), exact.size(), &w), c.want);
    // A refused file must not leave a pointer to samples behind.
    EXPECT_EQ(w.pcm, nullptr);
  }
}

TEST(Wav, CanonicalCopyAndToneReadBack) {
  // An odd-length chunk and an extensible format, neither of which should survive in the canonical
  // copy.
  Bytes odd = Riff({Chunk("LIST", Samples(3)), Chunk("fmt ", FmtExtensible(2, 32000, 16, 16, 1)),
                    Chunk("data", Samples(32 * 4))});
  Wav w;
  ASSERT_EQ(ParseWav(odd.data(), odd.size(), &w), WavError::None);
  Bytes canon = platform::sound::CanonicalWav(w);
  // 12 bytes of RIFF header, 24 for a plain format chunk and 8 for the data header, then 32 frames
  // of 4 bytes. The source was 208 bytes long, this copy is 172.
  EXPECT_EQ(canon.size(), 44u + 32 * 4);
  Wav back;
  ASSERT_EQ(ParseWav(canon.data(), canon.size(), &back), WavError::None);
  EXPECT_EQ(back.rate, 32000u);
  EXPECT_EQ(back.channels, 2);
  EXPECT_EQ(Bytes(back.pcm, back.pcm + back.pcmBytes), Samples(32 * 4));

  Bytes tone = platform::sound::MakeToneWav(8000, 1, 8, 250);
  ASSERT_EQ(ParseWav(tone.data(), tone.size(), &back), WavError::None);
  // 8000 frames per second for a quarter of a second.
  EXPECT_EQ(back.Frames(), 2000u);
  EXPECT_EQ(back.DurationMs(), 250u);
}

}  // namespace
