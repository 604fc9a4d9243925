// Speed of the network library's hot paths, each beside its peer in the same
// run; the ratios are printed after the table.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/aes.h"
#include "net/crc32.h"
#include "net/vek_codec.h"
#include "net/vek_wire.h"
#include "ratios.h"

namespace {

using Bytes = std::vector<BYTE>;

const BYTE kKey[16] = {0x5e, 0x2c, 0x7a, 0x91, 0xd4, 0x0f, 0x38, 0xb6,
                       0xe1, 0xa9, 0x5c, 0x0d, 0x27, 0xf4, 0x83, 0x6b};

// The same n gives the same bytes on each call, since the generator starts from a fixed value, so
// ours and the peer work on equal data.
Bytes Data(size_t n) {
  Bytes b(n);
  uint32_t x = 12345;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    // About four bytes in five fall in 0 to 15 and the rest are spread over the whole byte. The
    // first x is 0xD3DC167E: 0xD3DC % 5 is 1, so the byte is 0xD3 % 16 = 3.
    v = static_cast<BYTE>((x >> 16) % 5 ? (x >> 24) % 16 : x >> 8);  // table-like, somewhat compressible
  }
  return b;
}

// Bytes shaped like the protocol's records: int32 fields, most of them zero or
// small, some large, and stretches of text.
Bytes Record(size_t n) {
  Bytes b(n, 0);
  uint32_t x = 777;
  for (size_t i = 0; i + 4 <= n; i += 4) {
    x = x * 1103515245u + 12345u;
    uint32_t r = x >> 8, v = 0;
    // The last decimal digit of r picks the kind: 0 to 5 leave zero, 6 to 8 give a small value up
    // to 199, and 9 the full 32 bits.
    if (r % 10 >= 6) v = r % 10 == 9 ? x : (r >> 4) % 200;
    // About one field in 97 starts a stretch of 32 letters instead, cut short at the end of the
    // buffer. r has 24 bits, so from k = 24 on the shift gives 0 and the letter is a.
    if (r % 97 == 0) {
      for (size_t k = 0; k < 32 && i + k < n; ++k) b[i + k] = static_cast<BYTE>('a' + (r >> k) % 26);
      // 28 here and the loop's own 4 step over the 32 bytes just written, so the next field
      // doesn't overwrite the text.
      i += 28;
      continue;
    }
    std::memcpy(&b[i], &v, 4);
  }
  return b;
}

// ---- CRC-32 over a 4000-byte piece ------------------------------------------

void BM_Crc32_Ours(benchmark::State& st) {
  Bytes d = Data(4000);
  for (auto _ : st) {
    CCrc32 crc;  // as the socket does: one on the stack per packet
    benchmark::DoNotOptimize(crc.Compute(d.data(), d.size()));
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 4000);
}
BENCHMARK(BM_Crc32_Ours);

void BM_Crc32_OursTable(benchmark::State& st) {
  Bytes d = Data(4000);
  // The register starts as all ones and is inverted at the end, two steps that zlib's crc32 does
  // inside, so both runs compute the whole checksum.
  for (auto _ : st) benchmark::DoNotOptimize(~vek_crc::UpdateTable(0xFFFFFFFFu, d.data(), d.size()));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 4000);
}
BENCHMARK(BM_Crc32_OursTable);

void BM_Crc32_Zlib(benchmark::State& st) {
  Bytes d = Data(4000);
  for (auto _ : st) benchmark::DoNotOptimize(crc32(0L, d.data(), 4000));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 4000);
}
BENCHMARK(BM_Crc32_Zlib);

// ---- AES-128 encode and decode of 4 KiB --------------------------------------

void AesOurs(benchmark::State& st, AesEngine engine) {
  Bytes d = Data(4096), enc(4096 + 16), dec(4096 + 16);
  CAesCipher aes;
  // Without the instructions the run is marked as skipped and has to return before the loop.
  if (!aes.SelectEngine(engine)) {
    st.SkipWithError("no AES instructions");
    return;
  }
  aes.SetKey(kKey, 128);
  for (auto _ : st) {
    DWORD n = 0, m = 0;
    aes.Encrypt(d.data(), 4096, enc.data(), &n);
    aes.Decrypt(enc.data(), n, dec.data(), &m);
    benchmark::DoNotOptimize(dec.data());
  }
  // Twice 4096, because each pass encrypts and decrypts the data; the OpenSSL run counts the same
  // way.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 4096 * 2);
}
void BM_Aes128_OursHardware(benchmark::State& st) { AesOurs(st, AesEngine::Hardware); }
void BM_Aes128_OursTable(benchmark::State& st) { AesOurs(st, AesEngine::Table); }
BENCHMARK(BM_Aes128_OursHardware);
BENCHMARK(BM_Aes128_OursTable);

void BM_Aes128_OpenSsl(benchmark::State& st) {
  Bytes d = Data(4096), enc(4096 + 16), dec(4096 + 16);
  EVP_CIPHER_CTX* e = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* x = EVP_CIPHER_CTX_new();
  // ECB carries nothing from one block to the next, so contexts keyed once serve all passes
  // without a new init.
  EVP_EncryptInit_ex(e, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
  EVP_DecryptInit_ex(x, EVP_aes_128_ecb(), nullptr, kKey, nullptr);
  // With padding on, EVP_DecryptUpdate would hold back the last block until a final call. With it
  // off, 4096 bytes are 256 whole blocks and come out complete from one update.
  EVP_CIPHER_CTX_set_padding(e, 0);
  EVP_CIPHER_CTX_set_padding(x, 0);
  for (auto _ : st) {
    int n = 0, m = 0;
    EVP_EncryptUpdate(e, enc.data(), &n, d.data(), 4096);
    EVP_DecryptUpdate(x, dec.data(), &m, enc.data(), n);
    benchmark::DoNotOptimize(dec.data());
  }
  EVP_CIPHER_CTX_free(e);
  EVP_CIPHER_CTX_free(x);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 4096 * 2);
}
BENCHMARK(BM_Aes128_OpenSsl);

// ---- whole message of a 5012-byte reply --------------------------------------
// The whole path beside its three parts run alone: the codec (serialising and
// the layers), the framing (cutting into pieces and packets, or reading and
// joining them) and the CRC of the packets.

constexpr size_t kReply = 5012;

// The message points into body and owns nothing: body must outlive it and must not be resized
// while the message is in use.
VekMessage Reply(Bytes& body) {
  VekMessage m{};
  m.header.nId = 10;
  m.nBodyLength = static_cast<int32_t>(body.size());
  m.pBody = body.data();
  return m;
}

Bytes Held(const CVekBuffer& b) { return Bytes(b.GetData(), b.GetData() + b.GetSize()); }

Bytes EncodedReply() {
  Bytes body = Data(kReply);
  VekMessage m = Reply(body);
  CVekBuffer encoded;
  VekEncodeMessage(&m, kKey, 128, VEK_CODEC_ENCRYPT, 0, encoded);
  return Held(encoded);
}

Bytes WireReply(BOOL withCrc) {
  Bytes encoded = EncodedReply();
  CVekBuffer pieces, wire;
  VekChunkBuffer(encoded.data(), static_cast<DWORD>(encoded.size()), pieces);
  int count = 0;
  VekBuildPackets(pieces, 1, 1, TRUE, withCrc, wire, &count);
  return Held(wire);
}

void BM_MessageEncode_Whole(benchmark::State& st) {
  Bytes body = Data(kReply);
  VekMessage m = Reply(body);
  for (auto _ : st) {
    // New buffers each pass, so the cost of filling them from empty is in the figure, as it is in
    // the codec and framing parts.
    CVekBuffer encoded, pieces, wire;
    VekEncodeMessage(&m, kKey, 128, VEK_CODEC_ENCRYPT, 0, encoded);
    VekChunkBuffer(encoded.GetData(), encoded.GetSize(), pieces);
    int count = 0;
    VekBuildPackets(pieces, 1, 1, TRUE, TRUE, wire, &count);
    benchmark::DoNotOptimize(wire.GetData());
  }
}
BENCHMARK(BM_MessageEncode_Whole);

void BM_MessageEncodePart_Codec(benchmark::State& st) {
  Bytes body = Data(kReply);
  VekMessage m = Reply(body);
  for (auto _ : st) {
    CVekBuffer encoded;
    VekEncodeMessage(&m, kKey, 128, VEK_CODEC_ENCRYPT, 0, encoded);
    benchmark::DoNotOptimize(encoded.GetData());
  }
}
BENCHMARK(BM_MessageEncodePart_Codec);

void BM_MessageEncodePart_Framing(benchmark::State& st) {
  Bytes encoded = EncodedReply();
  for (auto _ : st) {
    CVekBuffer pieces, wire;
    VekChunkBuffer(encoded.data(), static_cast<DWORD>(encoded.size()), pieces);
    int count = 0;
    // No CRC here: BM_MessagePart_Crc times it and main adds the two, so it would otherwise count
    // twice.
    VekBuildPackets(pieces, 1, 1, TRUE, FALSE, wire, &count);
    benchmark::DoNotOptimize(wire.GetData());
  }
}
BENCHMARK(BM_MessageEncodePart_Framing);

void BM_MessagePart_Crc(benchmark::State& st) {
  Bytes wire = WireReply(FALSE);
  for (auto _ : st) {
    for (size_t off = 0; off < wire.size();) {
      // The leading length leaves out its own 4 bytes: L = 100 means a packet of 104, and the next
      // starts 104 further on. The walk relies on wire holding whole packets, as WireReply builds
      // them.
      int32_t L;
      std::memcpy(&L, &wire[off], 4);
      CCrc32 crc;
      benchmark::DoNotOptimize(crc.Compute(&wire[off], static_cast<size_t>(L) + 4));
      off += static_cast<size_t>(L) + 4;
    }
  }
}
BENCHMARK(BM_MessagePart_Crc);

void BM_MessageDecode_Whole(benchmark::State& st) {
  Bytes wire = WireReply(TRUE);
  for (auto _ : st) {
    // Both gather state as packets arrive, so each pass starts with new ones.
    CVekPacketReader reader;
    CVekMessageJoiner joiner;
    reader.Append(wire.data(), static_cast<DWORD>(wire.size()));
    VekPacketView v;
    while (reader.Next(&v) == VekReadStatus::Packet) {
      if (joiner.Add(v, 3, 1) == VekJoinStatus::Complete) {
        VekEnvelope* e = nullptr;
        VekMessage* m = nullptr;
        VekDecodeMessage(joiner.Joined().GetData(), joiner.Joined().GetSize(), kKey, 128, 0, 0, &e, &m);
        benchmark::DoNotOptimize(m->pBody);
        // The body goes first, while m still holds the pointer to it; then the message and the
        // envelope, which the caller owns after the decode.
        VekFreeMessageBody(m);
        delete m;
        delete e;
      }
    }
  }
}
BENCHMARK(BM_MessageDecode_Whole);

// Reading packets without a CRC and joining their pieces back into one run.
void BM_MessageDecodePart_Framing(benchmark::State& st) {
  Bytes wire = WireReply(FALSE);
  for (auto _ : st) {
    CVekPacketReader reader;
    CVekMessageJoiner joiner;
    reader.Append(wire.data(), static_cast<DWORD>(wire.size()));
    VekPacketView v;
    while (reader.Next(&v) == VekReadStatus::Packet) {
      if (joiner.Add(v, 3, 1) == VekJoinStatus::Complete) {
        CVekBuffer run;
        // Unchunking starts 24 bytes into the joined data, and the same 24 come off the length, so
        // the two numbers must change together.
        VekUnchunkBuffer(joiner.Joined().GetData(24), joiner.Joined().GetSize() - 24, run);
        benchmark::DoNotOptimize(run.GetData());
      }
    }
  }
}
BENCHMARK(BM_MessageDecodePart_Framing);

// The layers reversed and the message taken out into its own records.
void BM_MessageDecodePart_Codec(benchmark::State& st) {
  Bytes encoded = EncodedReply();
  for (auto _ : st) {
    CVekBuffer b;
    // Process works in place, so the encoded bytes have to be copied in anew each pass; that copy
    // is timed too.
    b.Append(encoded.data(), static_cast<DWORD>(encoded.size()));
    CVekPacketCodec codec(kKey, 128, 0, 0);
    codec.Process(b, VEK_CODEC_DECODE);
    auto* m = new VekMessage;
    // The first 28 bytes fill the front of the message, among them nBodyLength, which sizes the
    // allocation below, so the order matters. For this reply the body is the 5012 bytes from
    // offset 28 up to 5040.
    std::memcpy(m, b.GetData(), 28);
    m->pBody = new BYTE[m->nBodyLength];
    std::memcpy(m->pBody, b.GetData(28), static_cast<size_t>(m->nBodyLength));
    benchmark::DoNotOptimize(m->pBody);
    VekFreeMessageBody(m);
    delete m;
  }
}
BENCHMARK(BM_MessageDecodePart_Codec);

// ---- compression layer beside zlib on the same bytes -------------------------

void BM_CompressLayer_Ours(benchmark::State& st) {
  Bytes d = Record(static_cast<size_t>(st.range(0)));
  CVekPacketCodec codec(kKey, 128, 0, VEK_CODEC_COMPRESS);
  CVekBuffer b;
  for (auto _ : st) {
    // The buffer still holds the last pass's bytes, so it is emptied first; otherwise the input
    // would grow each time.
    b.Reset();
    b.Append(d.data(), static_cast<DWORD>(d.size()));
    codec.CompressStep(b, VEK_CODEC_ENCODE);
    codec.CompressStep(b, VEK_CODEC_DECODE);
    benchmark::DoNotOptimize(b.GetData());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}
// The argument becomes part of the name, and main looks the runs up as /5012 and /65536.
BENCHMARK(BM_CompressLayer_Ours)->Arg(5012)->Arg(65536);

void BM_CompressLayer_Zlib(benchmark::State& st) {
  const size_t n = static_cast<size_t>(st.range(0));
  // compressBound is meant for a stream finished in one go; the 64 extra bytes leave room for what
  // a sync flush adds.
  Bytes d = Record(n), packed(compressBound(static_cast<uLong>(n)) + 64), back(n);
  z_stream z{}, u{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  inflateInit(&u);
  for (auto _ : st) {
    // Resetting keeps the memory deflateInit allocated, so setup isn't timed. It also starts a new
    // stream with its own header, hence the matching inflateReset.
    deflateReset(&z);
    z.next_in = d.data();
    z.avail_in = static_cast<uInt>(n);
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    // A sync flush pushes out all the input up to a byte boundary but leaves the stream open, so
    // the inflate side can restore the n bytes without a stream end.
    deflate(&z, Z_SYNC_FLUSH);
    const uInt packedLen = static_cast<uInt>(packed.size()) - z.avail_out;
    inflateReset(&u);
    u.next_in = packed.data();
    u.avail_in = packedLen;
    u.next_out = back.data();
    u.avail_out = static_cast<uInt>(n);
    inflate(&u, Z_SYNC_FLUSH);
    benchmark::DoNotOptimize(back.data());
  }
  deflateEnd(&z);
  inflateEnd(&u);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * st.range(0));
}
BENCHMARK(BM_CompressLayer_Zlib)->Arg(5012)->Arg(65536);

// A compressed message's encode: the connection's kept streams beside a reused zlib stream.
void BM_CompressEncode_Ours(benchmark::State& st) {
  Bytes body = Record(kReply);
  VekMessage m = Reply(body);
  // streams and encoded live across the passes, so what they hold can be reused, like the z_stream
  // on the zlib side.
  CVekCompressor streams;
  CVekBuffer encoded;
  for (auto _ : st) {
    VekEncodeMessage(&m, kKey, 128, 0, VEK_CODEC_COMPRESS, encoded, &streams);
    benchmark::DoNotOptimize(encoded.GetData());
  }
}
BENCHMARK(BM_CompressEncode_Ours);

void BM_CompressEncode_Zlib(benchmark::State& st) {
  Bytes body = Record(kReply);
  VekMessage m = Reply(body);
  CVekBuffer serialised;
  VekSerializeMessage(&m, serialised);  // the bytes the codec compresses
  Bytes d = Held(serialised), packed(compressBound(static_cast<uLong>(d.size())) + 64);
  const size_t n = d.size();
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  for (auto _ : st) {
    deflateReset(&z);
    z.next_in = d.data();
    z.avail_in = static_cast<uInt>(n);
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_SYNC_FLUSH);
    benchmark::DoNotOptimize(packed.data());
  }
  deflateEnd(&z);
}
BENCHMARK(BM_CompressEncode_Zlib);

}  // namespace

int main(int argc, char** argv) {
  benchratio::Initialize(argc, argv);
  return benchratio::RunAndPrint([](const benchratio::Figures& t) {
    using benchratio::PrintRatio;
    benchratio::PrintRatiosHeading();
    PrintRatio("CRC-32, 4000-byte piece / zlib crc32", t("BM_Crc32_Ours"), t("BM_Crc32_Zlib"), "<= 1.3");
    PrintRatio("CRC-32 table path / zlib crc32", t("BM_Crc32_OursTable"), t("BM_Crc32_Zlib"), "report");
    PrintRatio("AES-128 4 KiB enc+dec, AES-NI / OpenSSL EVP ECB", t("BM_Aes128_OursHardware"),
               t("BM_Aes128_OpenSsl"), "<= 1.5");
    PrintRatio("AES-128 4 KiB enc+dec, table / OpenSSL EVP ECB", t("BM_Aes128_OursTable"), t("BM_Aes128_OpenSsl"),
               "report");
    // Encode and decode handle the same reply cut into the same packets, so one CRC figure goes
    // into both sums.
    const double crc = t("BM_MessagePart_Crc");
    // The whole path against the sum of its parts: 20 against 12 + 5 + 1 would be about 1.11,
    // within the 1.3 given. A figure well above 1 points to work that none of the parts shows.
    PrintRatio("5012-byte reply encode / (codec + framing + CRC)", t("BM_MessageEncode_Whole"),
               t("BM_MessageEncodePart_Codec") + t("BM_MessageEncodePart_Framing") + crc, "<= 1.3");
    PrintRatio("5012-byte reply decode / (framing + CRC + codec)", t("BM_MessageDecode_Whole"),
               t("BM_MessageDecodePart_Framing") + crc + t("BM_MessageDecodePart_Codec"), "<= 1.3");
    PrintRatio("compressed 5012-byte message encode / zlib reused stream", t("BM_CompressEncode_Ours"),
               t("BM_CompressEncode_Zlib"), "<= 1.2");
    PrintRatio("compression layer 5012 B / zlib deflate+inflate", t("BM_CompressLayer_Ours/5012"),
               t("BM_CompressLayer_Zlib/5012"), "<= 1.2");
    PrintRatio("compression layer 64 KiB / zlib deflate+inflate", t("BM_CompressLayer_Ours/65536"),
               t("BM_CompressLayer_Zlib/65536"), "<= 1.2");
  });
}
