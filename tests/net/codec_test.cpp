/*
 * Checks the layered message format from both sides, comparing what CVekPacketCodec makes with
 * layers put together by hand, with zlib's own results or with the data it started from. Encoding
 * wraps the data in a compression layer and that in a cipher layer, each with a 20-byte head;
 * decoding takes them off in reverse. Process runs both steps in place on one CVekBuffer, while
 * CompressStep and CipherStep are called alone where a single layer matters. Damaged input must be
 * refused.
 */
#include "net/vek_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/aes.h"
#include "tests/net/hex.h"

namespace {

// The codecs and AesEncrypt share this key, so a test can work out the expected ciphertext without
// the codec.
const BYTE kKey[16] = {0x5e, 0x2c, 0x7a, 0x91, 0xd4, 0x0f, 0x38, 0xb6,
                       0xe1, 0xa9, 0x5c, 0x0d, 0x27, 0xf4, 0x83, 0x6b};

using Bytes = std::vector<BYTE>;

Bytes Held(const CVekBuffer& b) { return b.GetSize() ? Bytes(b.GetData(), b.GetData() + b.GetSize()) : Bytes(); }

// Reset drops old contents and gives even an empty message some storage. The append is skipped for
// no bytes, as an empty vector's data pointer may be null.
void Fill(CVekBuffer& b, const Bytes& bytes) {
  b.Reset();
  if (!bytes.empty()) b.Append(bytes.data(), static_cast<DWORD>(bytes.size()));
}

int32_t IntAt(const Bytes& b, size_t off) {
  int32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

// Builds one layer by hand: flags at offset 0, input length at 4, stored length at 16, zeros
// between, then the payload. The lengths are taken as given and not from rest, which lets the
// malformed cases lie about them.
Bytes Layer(int32_t flags, int32_t input, int32_t stored, const Bytes& rest) {
  Bytes out(20, 0);
  std::memcpy(out.data(), &flags, 4);
  std::memcpy(out.data() + 4, &input, 4);
  std::memcpy(out.data() + 16, &stored, 4);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// The same seed gives the same bytes on every run. About six bytes in seven are one of four
// letters, so larger inputs shrink under zlib.
Bytes Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<BYTE>(rng() % 7 == 0 ? rng() : 'a' + rng() % 4);  // compressible
  return b;
}

Bytes AesEncrypt(const Bytes& plain) {
  CAesCipher aes;
  aes.SetKey(kKey, 128);
  DWORD n = 0;
  // With no output buffer the call only reports the padded length, which sizes the vector for the
  // second call.
  aes.Encrypt(plain.data(), static_cast<DWORD>(plain.size()), nullptr, &n);
  Bytes out(n);
  aes.Encrypt(plain.data(), static_cast<DWORD>(plain.size()), out.data(), &n);
  return out;
}

// What the client sends: compression off, encryption on. The cipher layer
// carries the encrypted compression layer, which carries the data unchanged.
TEST(Codec, ClientLayout) {
  Bytes data = Random(28, 1);
  CVekBuffer b;
  Fill(b, data);
  CVekPacketCodec codec(kKey, 128, VEK_CODEC_ENCRYPT, 0);
  ASSERT_TRUE(codec.Process(b, VEK_CODEC_ENCODE));
  // The inner layer is 20 + 28 = 48 bytes, so the outer head carries 48 as input length and the
  // padded 64 as stored length.
  Bytes inner = Layer(0, 28, 28, data);
  EXPECT_EQ(ToHex(Held(b)), ToHex(Layer(0x100, 48, 64, AesEncrypt(inner))));
  EXPECT_EQ(b.GetSize(), 84u);  // 48 bytes in three blocks plus a block of zeros, and 20 in front
}

// Every combination of layers and a range of sizes comes back unchanged, and
// the decoder follows the headers whatever its own settings are.
TEST(Codec, RoundTrips) {
  const int layers[][2] = {{0, 0}, {VEK_CODEC_ENCRYPT, 0}, {0, VEK_CODEC_COMPRESS},
                           {VEK_CODEC_ENCRYPT, VEK_CODEC_COMPRESS}};
  const size_t sizes[] = {1, 15, 16, 17, 28, 4000, 5040, 40000, 70001};
  for (auto& l : layers) {
    for (size_t n : sizes) {
      Bytes data = Random(n, static_cast<unsigned>(n));
      CVekBuffer b;
      Fill(b, data);
      CVekPacketCodec enc(kKey, 128, l[0], l[1]);
      ASSERT_TRUE(enc.Process(b, VEK_CODEC_ENCODE));
      Bytes wire = Held(b);
      // The outer head tells only of encryption; the compression flag sits in the inner head, so
      // l[0] alone is expected here.
      EXPECT_EQ(IntAt(wire, 0), l[0]);
      CVekPacketCodec dec(kKey, 128, 0, 0);
      ASSERT_TRUE(dec.Process(b, VEK_CODEC_DECODE)) << l[0] << "/" << l[1] << " n=" << n;
      EXPECT_TRUE(Held(b) == data) << l[0] << "/" << l[1] << " n=" << n;
      if (l[1] && n >= 4000) {
        EXPECT_LT(wire.size(), n);  // the compression layer really compressed
      }
    }
  }
}

// Streams kept across messages write the bytes a fresh stream writes, and a
// corrupt message leaves nothing behind for the next one.
TEST(Codec, ReusedStreamsMatchFreshOnes) {
  // One compressor serves all five messages. The sizes go up and down, so state left by a long
  // message would show in the short one after it.
  CVekCompressor streams;
  const size_t sizes[] = {5012, 17, 70001, 5012, 1};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    Bytes data = Random(sizes[i], static_cast<unsigned>(100 + i));
    CVekBuffer fresh, reused;
    Fill(fresh, data);
    Fill(reused, data);
    ASSERT_TRUE(CVekPacketCodec(kKey, 128, 0, VEK_CODEC_COMPRESS).CompressStep(fresh, VEK_CODEC_ENCODE));
    CVekPacketCodec codec(kKey, 128, 0, VEK_CODEC_COMPRESS, &streams);
    ASSERT_TRUE(codec.CompressStep(reused, VEK_CODEC_ENCODE));
    EXPECT_EQ(ToHex(Held(reused)), ToHex(Held(fresh))) << "message " << i;
    // The stored length 7 matches the seven bytes behind the head, so the refusal comes from the
    // bytes themselves. Decoding this between the encoding and decoding of a good message makes
    // the shared streams recover at once.
    Bytes garbage = Layer(VEK_CODEC_COMPRESS, 9, 7, {0x78, 0x9c, 0xff, 0xff, 0xff, 0x00, 0x12});
    CVekBuffer bad;
    Fill(bad, garbage);
    EXPECT_FALSE(codec.CompressStep(bad, VEK_CODEC_DECODE));
    ASSERT_TRUE(codec.CompressStep(reused, VEK_CODEC_DECODE)) << "message " << i;
    EXPECT_TRUE(Held(reused) == data) << "message " << i;
  }
}

TEST(Codec, CompressedLayerIsReadableByZlib) {
  Bytes data = Random(100000, 9);
  BYTE* out = nullptr;
  DWORD outLen = 0;
  ASSERT_TRUE(VekCompress(data.data(), static_cast<DWORD>(data.size()), &out, &outLen));
  std::unique_ptr<BYTE[]> owned(out);
  // Sixteen spare bytes leave room for surplus output, which total_out would then show.
  Bytes back(data.size() + 16);
  z_stream zs{};
  ASSERT_EQ(inflateInit(&zs), Z_OK);
  zs.next_in = out;
  zs.avail_in = outLen;
  zs.next_out = back.data();
  zs.avail_out = static_cast<uInt>(back.size());
  EXPECT_EQ(inflate(&zs, Z_SYNC_FLUSH), Z_OK);  // sync-flushed, never finished
  EXPECT_EQ(zs.total_out, data.size());
  inflateEnd(&zs);
  back.resize(data.size());
  EXPECT_TRUE(back == data);
}

// A stream that ends with a final block keeps the output of its last call.
TEST(Codec, UncompressKeepsTheTailOfAFinishedStream) {
  Bytes data = Random(50000, 3);
  uLongf len = compressBound(static_cast<uLong>(data.size()));
  Bytes packed(len);
  ASSERT_EQ(compress(packed.data(), &len, data.data(), static_cast<uLong>(data.size())), Z_OK);
  BYTE* out = nullptr;
  DWORD outLen = 0;
  ASSERT_TRUE(VekUncompress(packed.data(), static_cast<DWORD>(len), &out, &outLen));
  std::unique_ptr<BYTE[]> owned(out);
  ASSERT_EQ(outLen, data.size());
  EXPECT_EQ(std::memcmp(out, data.data(), outLen), 0);
}

TEST(Codec, UncompressRefusesBombsAndGarbage) {
  // One byte over the limit is enough. The zeros pack into a small input, so it is the unpacked
  // size that gets it refused.
  Bytes zeros(VEK_MAX_MESSAGE_BYTES + 1, 0);
  uLongf len = compressBound(static_cast<uLong>(zeros.size()));
  Bytes packed(len);
  ASSERT_EQ(compress(packed.data(), &len, zeros.data(), static_cast<uLong>(zeros.size())), Z_OK);
  BYTE* out = nullptr;
  DWORD outLen = 0;
  EXPECT_FALSE(VekUncompress(packed.data(), static_cast<DWORD>(len), &out, &outLen));
  EXPECT_EQ(out, nullptr);

  Bytes garbage = {0x78, 0x9c, 0xff, 0xff, 0xff, 0x00, 0x12};
  EXPECT_FALSE(VekUncompress(garbage.data(), static_cast<DWORD>(garbage.size()), &out, &outLen));
  EXPECT_FALSE(VekUncompress(garbage.data(), 0, &out, &outLen));
}

TEST(Codec, EmptyInputStaysUncompressed) {
  BYTE* out = nullptr;
  DWORD outLen = 0;
  EXPECT_FALSE(VekCompress(reinterpret_cast<const BYTE*>(""), 0, &out, &outLen));
  CVekBuffer b;
  b.Reset();
  CVekPacketCodec codec(kKey, 128, 0, VEK_CODEC_COMPRESS);
  // VekCompress refuses zero bytes, yet the step succeeds by storing them plain: the result is a
  // bare 20-byte head with flags and both lengths 0.
  ASSERT_TRUE(codec.CompressStep(b, VEK_CODEC_ENCODE));
  EXPECT_EQ(ToHex(Held(b)), ToHex(Layer(0, 0, 0, {})));
}

TEST(Codec, CipherApplyFlags) {
  CVekCipher cipher;
  Bytes plain = Random(32, 4), enc(48), dec(48);
  DWORD n = 0;
  // The flags join the cipher bit 0x100 with a direction, 1 to encrypt and 2 to decrypt. Further
  // down, 0x002 and 0x100 each lack one half and are refused.
  ASSERT_TRUE(cipher.Apply(kKey, 128, plain.data(), 32, enc.data(), &n, 0x101));
  EXPECT_EQ(n, 48u);
  ASSERT_TRUE(cipher.Apply(kKey, 128, enc.data(), 48, dec.data(), &n, 0x102));
  EXPECT_EQ(n, 48u);
  // Decrypting gives back all 48 bytes, padding included, so only the first 32 are compared. In a
  // layer, the input length field tells where the data ends.
  EXPECT_EQ(std::memcmp(dec.data(), plain.data(), 32), 0);
  EXPECT_FALSE(cipher.Apply(kKey, 128, enc.data(), 48, dec.data(), &n, 0x002));
  EXPECT_FALSE(cipher.Apply(kKey, 128, enc.data(), 48, dec.data(), &n, 0x100));
  EXPECT_FALSE(cipher.Apply(kKey, 0, enc.data(), 48, dec.data(), &n, 0x102));  // no key yet
  EXPECT_FALSE(cipher.Apply(nullptr, 128, enc.data(), 48, dec.data(), &n, 0x102));
}

// Damaged layers are refused; the decoder never reads past what it holds.
TEST(Codec, MalformedLayersAreRefused) {
  // This layer is 24 bytes, so an honest outer head says input 24, stored 32. Each case that
  // carries the ciphertext changes just one of these lengths or the flags.
  Bytes inner = Layer(0, 4, 4, {1, 2, 3, 4});
  Bytes cipher = AesEncrypt(inner);  // 32 bytes
  const int32_t c = static_cast<int32_t>(cipher.size());
  struct {
    const char* what;
    Bytes wire;
  } cases[] = {
      {"empty", {}},
      {"short cipher head", Bytes(19, 0)},
      {"stored length above the bytes", Layer(0x100, 24, c + 1, cipher)},
      {"stored length below the bytes", Layer(0x100, 24, c - 1, cipher)},
      {"negative stored length", Layer(0x100, 24, -1, cipher)},
      {"input length above the bytes", Layer(0x100, c + 1, c, cipher)},
      {"negative input length", Layer(0x100, -16, c, cipher)},
      {"huge input length", Layer(0x100, 0x7FFFFFFF, c, cipher)},
      {"cipher flags without the cipher bit", Layer(0x400, 24, c, cipher)},
      {"decrypted data shorter than a layer", Layer(0x100, 10, c, cipher)},
      {"plain cipher layer, short inner layer", Layer(0, 5, 5, {1, 2, 3, 4, 5})},
      {"compressed layer, wrong stored length", Layer(0, 26, 26, Layer(0x400, 4, 7, {1, 2, 3, 4, 5, 6}))},
      {"compressed layer, negative stored length", Layer(0, 26, 26, Layer(0x400, 4, -6, {1, 2, 3, 4, 5, 6}))},
      {"compressed layer, garbage", Layer(0, 26, 26, Layer(0x400, 4, 6, {1, 2, 3, 4, 5, 6}))},
      {"compressed layer, flags without the zlib bit", Layer(0, 26, 26, Layer(0x100, 4, 6, {1, 2, 3, 4, 5, 6}))},
  };
  for (auto& k : cases) {
    CVekBuffer b;
    Fill(b, k.wire);
    CVekPacketCodec codec(kKey, 128, VEK_CODEC_ENCRYPT, 0);
    EXPECT_FALSE(codec.Process(b, VEK_CODEC_DECODE)) << k.what;
  }
  // The untampered original decodes.
  CVekBuffer b;
  Fill(b, Layer(0x100, 24, c, cipher));
  CVekPacketCodec codec(kKey, 128, 0, 0);
  ASSERT_TRUE(codec.Process(b, VEK_CODEC_DECODE));
  EXPECT_EQ(ToHex(Held(b)), "01020304");
}

TEST(Codec, BadDirections) {
  CVekBuffer b;
  Fill(b, {1, 2, 3});
  CVekPacketCodec codec(kKey, 128, VEK_CODEC_ENCRYPT, 0);
  EXPECT_FALSE(codec.Process(b, 0));
  EXPECT_FALSE(codec.Process(b, 3));
  EXPECT_FALSE(codec.CipherStep(b, 4));
  CVekCompressor z;
  BYTE* out = nullptr;
  DWORD n = 0;
  // 0x400 names zlib without a direction and 0x001 a direction without zlib; both are refused.
  EXPECT_FALSE(z.Apply(b.GetData(), 3, &out, &n, 0x400));
  EXPECT_FALSE(z.Apply(b.GetData(), 3, &out, &n, 0x001));
}

}  // namespace
