#include "net/aes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/hex.h"

namespace {

// Both engines run every case; the hardware one only where the processor has it.
std::vector<AesEngine> Engines() {
  std::vector<AesEngine> e{AesEngine::Table};
  if (CAesCipher::HardwareAvailable()) e.push_back(AesEngine::Hardware);
  return e;
}

const char* Name(AesEngine e) { return e == AesEngine::Table ? "table" : "hardware"; }

TEST(Aes, Fips197Vectors) {
  struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (AesEngine engine : Engines()) {
    for (auto& c : cases) {
      CAesCipher aes;
      ASSERT_TRUE(aes.SelectEngine(engine));
      auto key = FromHex(c.key);
      ASSERT_TRUE(aes.SetKey(key.data(), static_cast<int>(key.size() * 8)));
      auto plain = FromHex(c.plain);
      unsigned char out[16], back[16];
      aes.EncryptBlock(plain.data(), out);
      EXPECT_EQ(ToHex(out, 16), c.cipher) << Name(engine) << " key " << c.key;
      aes.DecryptBlock(out, back);
      EXPECT_EQ(ToHex(back, 16), c.plain) << Name(engine) << " key " << c.key;
    }
  }
}

TEST(Aes, RejectsBadKeys) {
  CAesCipher aes;
  unsigned char key[32] = {};
  EXPECT_FALSE(aes.SetKey(key, 0));
  EXPECT_FALSE(aes.SetKey(key, 64));
  EXPECT_FALSE(aes.SetKey(nullptr, 128));
  unsigned char out[32];
  DWORD n = 0;
  EXPECT_FALSE(aes.Encrypt(key, 16, out, &n));  // never keyed
  EXPECT_TRUE(aes.SetKey(key, 128));
  EXPECT_TRUE(aes.Encrypt(key, 16, out, &n));
  EXPECT_FALSE(aes.SetKey(key, 100));
  EXPECT_FALSE(aes.Encrypt(key, 16, out, &n));  // a failed SetKey leaves it unusable
}

// The padded ECB framing: every length grows to the next block boundary, and
// whole-block inputs get a block of encrypted zeros.
TEST(Aes, EcbLengths) {
  struct {
    DWORD in, enc, dec;
  } cases[] = {{0, 16, 0}, {1, 16, 16}, {15, 16, 16}, {16, 32, 16}, {17, 32, 32}, {48, 64, 48}};
  CAesCipher aes;
  for (auto& c : cases) {
    DWORD n = 1234;
    EXPECT_TRUE(aes.Encrypt(nullptr, c.in, nullptr, &n));
    EXPECT_EQ(n, c.enc) << c.in;
    EXPECT_TRUE(aes.Decrypt(nullptr, c.in, nullptr, &n));
    EXPECT_EQ(n, c.dec) << c.in;
  }
  EXPECT_FALSE(aes.Encrypt(nullptr, 0xFFFFFFF8u, nullptr, nullptr));
}

// OpenSSL's ECB over the same zero-padded bytes is the oracle, for random keys
// of every size and random lengths, through both engines.
TEST(Aes, MatchesOpenSslOnRandomInput) {
  std::mt19937 rng(2026);
  for (AesEngine engine : Engines()) {
    for (int round = 0; round < 60; ++round) {
      int bits = 128 + 64 * (round % 3);
      std::vector<unsigned char> key(bits / 8);
      for (auto& b : key) b = static_cast<unsigned char>(rng());
      size_t len = rng() % 700;
      std::vector<unsigned char> plain(len);
      for (auto& b : plain) b = static_cast<unsigned char>(rng());

      CAesCipher aes;
      ASSERT_TRUE(aes.SelectEngine(engine));
      ASSERT_TRUE(aes.SetKey(key.data(), bits));
      DWORD n = 0;
      ASSERT_TRUE(aes.Encrypt(plain.data(), static_cast<DWORD>(len), nullptr, &n));
      std::vector<unsigned char> ours(n);
      ASSERT_TRUE(aes.Encrypt(plain.data(), static_cast<DWORD>(len), ours.data(), &n));

      std::vector<unsigned char> padded(plain);
      padded.resize(n, 0);
      std::vector<unsigned char> theirs(n);
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      const EVP_CIPHER* kind = bits == 128 ? EVP_aes_128_ecb() : bits == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
      ASSERT_EQ(EVP_EncryptInit_ex(ctx, kind, nullptr, key.data(), nullptr), 1);
      EVP_CIPHER_CTX_set_padding(ctx, 0);
      int outl = 0;
      ASSERT_EQ(EVP_EncryptUpdate(ctx, theirs.data(), &outl, padded.data(), static_cast<int>(n)), 1);
      EVP_CIPHER_CTX_free(ctx);
      ASSERT_EQ(ToHex(ours), ToHex(theirs)) << Name(engine) << " bits " << bits << " len " << len;

      std::vector<unsigned char> back(n);
      DWORD m = 0;
      ASSERT_TRUE(aes.Decrypt(ours.data(), n, back.data(), &m));
      ASSERT_EQ(m, n);
      EXPECT_EQ(ToHex(back), ToHex(padded));
    }
  }
}

// A ciphertext with a partial tail is decrypted into exactly its rounded-up
// length; the guard bytes behind it stay untouched.
TEST(Aes, DecryptWritesOnlyItsLength) {
  CAesCipher aes;
  unsigned char key[16] = {1, 2, 3};
  ASSERT_TRUE(aes.SetKey(key, 128));
  unsigned char in[40] = {};
  std::vector<unsigned char> out(48 + 8, 0xAA);
  DWORD n = 0;
  ASSERT_TRUE(aes.Decrypt(in, 33, out.data(), &n));
  EXPECT_EQ(n, 48u);
  for (size_t i = 48; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAA);
  std::fill(out.begin(), out.end(), 0xAA);
  ASSERT_TRUE(aes.Decrypt(in, 32, out.data(), &n));
  EXPECT_EQ(n, 32u);
  EXPECT_EQ(out[32], 0xAA);
}

}  // namespace

namespace {

// The codec decrypts over the layer head in front of the ciphertext: a
// destination that overlaps the source from below gives the same bytes.
TEST(Aes, DestinationBelowSource) {
  for (AesEngine engine : Engines()) {
    for (DWORD len : {16u, 33u, 160u, 4000u}) {
      CAesCipher aes;
      ASSERT_TRUE(aes.SelectEngine(engine));
      unsigned char key[16] = {9, 8, 7};
      ASSERT_TRUE(aes.SetKey(key, 128));
      std::vector<unsigned char> src(len);
      for (DWORD i = 0; i < len; ++i) src[i] = static_cast<unsigned char>(i * 13);
      for (int dir = 0; dir < 2; ++dir) {
        DWORD n = 0;
        std::vector<unsigned char> want(len + 16);
        dir ? aes.Decrypt(src.data(), len, want.data(), &n) : aes.Encrypt(src.data(), len, want.data(), &n);
        want.resize(n);
        std::vector<unsigned char> buf(20 + len);
        std::copy(src.begin(), src.end(), buf.begin() + 20);
        DWORD m = 0;
        dir ? aes.Decrypt(buf.data() + 20, len, buf.data(), &m) : aes.Encrypt(buf.data() + 20, len, buf.data(), &m);
        ASSERT_EQ(m, n);
        EXPECT_EQ(ToHex(buf.data(), m), ToHex(want)) << Name(engine) << " len " << len << " dir " << dir;
      }
    }
  }
}

}  // namespace

namespace {

// The first keys of a process are set on several threads at once (the UI
// thread sends while a socket thread receives); the shared tables are whole
// for every one of them.
TEST(Aes, FirstUseOnManyThreads) {
  const auto key = FromHex("000102030405060708090a0b0c0d0e0f");
  const auto plain = FromHex("00112233445566778899aabbccddeeff");
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] {
      CAesCipher aes;
      aes.SelectEngine(AesEngine::Table);
      aes.SetKey(key.data(), 128);
      unsigned char out[16];
      aes.EncryptBlock(plain.data(), out);
      got[i] = ToHex(out, 16);
    });
  }
  for (auto& t : threads) t.join();
  for (auto& g : got) EXPECT_EQ(g, "69c4e0d86a7b0430d8cdb78070b4c55a");
}

}  // namespace
