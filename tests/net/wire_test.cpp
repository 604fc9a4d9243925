/*
 * Runs messages through the wire code in both directions, in memory and without a socket. Send
 * turns a body into encoded layers, cuts them into pieces of up to 4000 bytes and frames those as
 * packets. Receive feeds such bytes to a packet reader, passes its packets to a joiner and decodes
 * the joined list into an envelope and a message. Other tests build single packets or joined lists
 * by hand, to damage one field or to stop between two stages. They write the byte offsets of the
 * frame and layer headers as plain numbers, so a change of layout has to be made here too.
 */
#include "net/vek_wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/vek_log.h"
#include "tests/net/hex.h"

namespace {

using Bytes = std::vector<BYTE>;

// Shared by the sending and receiving helpers. The golden packet below was computed with these
// bytes, so changing one breaks that test.
const BYTE kPacketKey[16] = {0x5e, 0x2c, 0x7a, 0x91, 0xd4, 0x0f, 0x38, 0xb6,
                             0xe1, 0xa9, 0x5c, 0x0d, 0x27, 0xf4, 0x83, 0x6b};

// Copies the bytes out, so the result outlives a local buffer, as Send needs. The size is tested
// first so that an empty buffer's pointer is not used.
Bytes Held(const CVekBuffer& b) { return b.GetSize() ? Bytes(b.GetData(), b.GetData() + b.GetSize()) : Bytes(); }

// Writes four bytes in the machine's own order, at offsets that need not be aligned. There is no
// bounds check: off + 4 must lie within b.
void PutInt(Bytes& b, size_t off, int32_t v) { std::memcpy(b.data() + off, &v, 4); }

struct Received {
  std::unique_ptr<VekEnvelope> envelope;
  std::unique_ptr<VekMessage> message;
  // The message owns a separate body block, which deleting the message alone would leak. This
  // destructor body runs before the unique_ptr members delete the two structs, so the message is
  // still valid here.
  ~Received() {
    if (message) VekFreeMessageBody(message.get());
  }
};

// The whole sending path as the connection runs it: serialise, encode, cut,
// frame with CRC.
Bytes Send(int id, const Bytes& body, int cipher, int compress, int messageId = 1, int serial = 1,
           int* packets = nullptr) {
  VekMessage m{};
  m.header.nId = id;
  m.nBodyLength = static_cast<int32_t>(body.size());
  m.pBody = body.empty() ? nullptr : const_cast<BYTE*>(body.data());
  CVekBuffer encoded, pieces, wire;
  // EXPECT and not ASSERT, because the fatal gtest macros return without a value and do not
  // compile in a function that returns Bytes.
  EXPECT_TRUE(VekEncodeMessage(&m, kPacketKey, 128, cipher, compress, encoded));
  EXPECT_TRUE(VekChunkBuffer(encoded.GetData(), encoded.GetSize(), pieces));
  int count = 0;
  EXPECT_TRUE(VekBuildPackets(pieces, messageId, serial, TRUE, TRUE, wire, &count));
  if (packets) *packets = count;
  return Held(wire);
}

// The whole receiving path: frame, join, decode. Feeds the bytes in slices of
// `step` to exercise reassembly across reads.
bool Receive(const Bytes& wire, Received* out, size_t step = 1 << 20) {
  CVekPacketReader reader;
  CVekMessageJoiner joiner;
  for (size_t pos = 0; pos < wire.size(); pos += step) {
    reader.Append(wire.data() + pos, static_cast<DWORD>(std::min(step, wire.size() - pos)));
    VekPacketView v;
    VekReadStatus st;
    // One slice can complete several packets, so the reader is drained before the next slice goes
    // in. NeedMore ends the inner loop and reading goes on; an error ends the whole run.
    while ((st = reader.Next(&v)) == VekReadStatus::Packet) {
      if (joiner.Add(v, 77, 5) == VekJoinStatus::Complete) {
        VekEnvelope* e = nullptr;
        VekMessage* m = nullptr;
        // The arguments are the same whichever layers Send switched on, so the decoder has to
        // learn them from the bytes. It must run before Reset, since it reads the joiner's own
        // buffer.
        bool ok = VekDecodeMessage(joiner.Joined().GetData(), joiner.Joined().GetSize(), kPacketKey, 128, 0, 0, &e, &m);
        joiner.Reset();
        out->envelope.reset(e);
        out->message.reset(m);
        return ok;
      }
    }
    if (st == VekReadStatus::Error) return false;
  }
  return false;
}

TEST(Wire, Greeting) {
  CVekBuffer b;
  // 21 counts the 20 characters and the terminating zero. The raw form is a 4-byte length and the
  // bytes: 0x15 is 21, and 4 + 21 gives 25.
  ASSERT_TRUE(VekBuildRaw("Jkatd! Cufdbkcupikp.", 21, b));
  EXPECT_EQ(ToHex(Held(b)), "15000000" + ToHex(reinterpret_cast<const BYTE*>("Jkatd! Cufdbkcupikp."), 21));
  EXPECT_EQ(b.GetSize(), 25u);
}

// The first request of a connection, GAME_CHECK_VERSION (201001) without a
// body, as message 1 with serial 1: computed independently with Python's zlib
// and an AES library.
TEST(Wire, GoldenVersionCheckPacket) {
  // The leading 0x8c is 140, the length L: 56 + 84 data bytes. Those 84 are a 20-byte layer header
  // and 64 encrypted bytes. The header holds both sizes, 0x30 = 48 before encryption (20 of inner
  // layer header, 28 of message head) and 0x40 = 64 after it.
  const std::string golden =
      "8c0000000100000001000000010000001f54830a000000000000000001000000"
      "0100000001000000000000000100000000000000000000005400000000010000"
      "30000000000000000000000040000000057f9e4471cbdd438487580304d05981"
      "a6010078646fe7307971e018aa43f9df4df27a0bcd7d0098ddd9ecbc2fb6833b"
      "4df27a0bcd7d0098ddd9ecbc2fb6833b";
  int packets = 0;
  Bytes wire = Send(201001, {}, VEK_CODEC_ENCRYPT, 0, 1, 1, &packets);
  EXPECT_EQ(packets, 1);
  EXPECT_EQ(wire.size(), 144u);  // 84 data bytes behind the 60 of the frame
  EXPECT_EQ(ToHex(wire), golden);

  Received r;
  // Decodes the golden bytes and not Send's output, so an error made alike in both directions
  // cannot hide.
  ASSERT_TRUE(Receive(FromHex(golden), &r));
  EXPECT_EQ(r.message->header.nId, 201001);
  EXPECT_EQ(r.message->nBodyLength, 0);
  EXPECT_EQ(r.message->pBody, nullptr);
  // 77 and 5 are not on the wire: they are what Receive hands to the joiner, which puts them into
  // the envelope.
  EXPECT_EQ(r.envelope->nSocket, 77);
  EXPECT_EQ(r.envelope->nMessageId, 1);
  EXPECT_EQ(r.envelope->nReplyExpected, 1);
  EXPECT_EQ(r.envelope->nConnectionId, 5);
}

// Encoded messages of 4000, 4001 and 8000 bytes (both layers off: 68 bytes of
// layers and message head) travel in one, two and two packets.
TEST(Wire, PieceBoundaries) {
  struct {
    size_t body;
    std::vector<int> n;
  } cases[] = {{3932, {4000}}, {3933, {4000, 1}}, {7932, {4000, 4000}}, {1, {69}}};
  for (auto& c : cases) {
    Bytes body(c.body);
    // The pattern repeats every 256 bytes and 4000 is no multiple of 256, so pieces joined in the
    // wrong order or at a wrong offset show up in the comparison.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<BYTE>(i * 7);
    int packets = 0;
    Bytes wire = Send(42, body, 0, 0, 9, 100, &packets);
    ASSERT_EQ(packets, static_cast<int>(c.n.size())) << c.body;
    size_t off = 0;
    for (size_t i = 0; i < c.n.size(); ++i) {
      int32_t L, serial, index, last, n;
      // Offsets count from the packet's start, its length field included. L does not count its own
      // four bytes, so the next packet begins 4 + L further on: 4060 bytes for a full piece.
      std::memcpy(&L, &wire[off], 4);
      std::memcpy(&serial, &wire[off + 8], 4);
      std::memcpy(&index, &wire[off + 32], 4);
      std::memcpy(&last, &wire[off + 36], 4);
      std::memcpy(&n, &wire[off + 56], 4);
      EXPECT_EQ(n, c.n[i]);
      EXPECT_EQ(L, 56 + c.n[i]);
      EXPECT_EQ(serial, 100 + static_cast<int>(i));
      EXPECT_EQ(index, static_cast<int>(i) + 1);
      EXPECT_EQ(last, i + 1 == c.n.size() ? 1 : 0);
      off += 4 + static_cast<size_t>(L);
    }
    EXPECT_EQ(off, wire.size());
    Received r;
    // With slices of 333 bytes a full packet of 4060 arrives over 13 reads.
    ASSERT_TRUE(Receive(wire, &r, 333));
    ASSERT_EQ(r.message->nBodyLength, static_cast<int32_t>(c.body));
    EXPECT_EQ(std::memcmp(r.message->pBody, body.data(), body.size()), 0);
    EXPECT_EQ(r.envelope->nMessageId, 9);
  }
}

TEST(Wire, RoundTripsThroughEveryLayerChoice) {
  const int layers[][2] = {{0, 0}, {VEK_CODEC_ENCRYPT, 0}, {0, VEK_CODEC_COMPRESS},
                           {VEK_CODEC_ENCRYPT, VEK_CODEC_COMPRESS}};
  std::mt19937 rng(5);
  for (auto& l : layers) {
    for (size_t size : {0u, 1u, 5012u, 23456u}) {
      Bytes body(size);
      // About two bytes in three are 'x', which gives the compressor something to shrink while the
      // rest stays irregular. The fixed seed makes each run use the same bodies. Uncompressed,
      // 23456 + 68 bytes need six packets.
      for (auto& b : body) b = static_cast<BYTE>(rng() % 3 ? 'x' : rng());
      Received r;
      ASSERT_TRUE(Receive(Send(211040, body, l[0], l[1]), &r, 1000)) << l[0] << "/" << l[1] << " " << size;
      EXPECT_EQ(r.message->header.nId, 211040);
      ASSERT_EQ(r.message->nBodyLength, static_cast<int32_t>(size));
      // An empty body comes back as a null pointer, which memcmp must not be given even for zero
      // bytes.
      if (size) {
        EXPECT_EQ(std::memcmp(r.message->pBody, body.data(), size), 0);
      }
    }
  }
}

// A packet built by hand: [L][header][n][data].
Bytes Packet(int type, int id, int index, int last, const Bytes& data, bool crc = true) {
  // Fields go in as given, without a range check, so a test can frame a type or index that the
  // checker must refuse. With the CRC on, the stored value matches the odd header and the refusal
  // has to come from the field itself.
  VekPacketHeader h{};
  h.nType = type;
  h.nSerial = 1;
  h.nMessageId = id;
  h.nPieceIndex = index;
  h.nLastPiece = last;
  CVekBuffer b;
  VekBuildPacket(h, data.data(), static_cast<DWORD>(data.size()), crc ? TRUE : FALSE, b);
  return Held(b);
}

// Each damaged packet is refused by the checker, which reads only the bytes it
// is given (exact-size copies, so a read past them trips the sanitizer), and
// the reader reports a framing error and drops what it held.
TEST(Wire, MalformedPacketsAreRefused) {
  // 70 bytes in all: L is 66 at offset 0, the data length 10 at offset 56, the data from offset
  // 60.
  const Bytes good = Packet(1, 3, 1, 1, Bytes(10, 0xAB));
  auto with = [&](size_t off, int32_t v) {
    Bytes b = good;
    PutInt(b, off, v);
    return b;
  };
  // Changes a single bit, which a CRC is certain to detect. Offset 60 is the first data byte, 8
  // the serial and 16 the stored CRC.
  auto flipped = [&](size_t off) {
    Bytes b = good;
    b[off] ^= 1;
    return b;
  };
  struct {
    const char* what;
    Bytes packet;
  } cases[] = {
      {"length 0", with(0, 0)},
      {"negative length", with(0, -60)},
      {"huge length", with(0, 0x7FFFFFFF)},
      {"length 24, shorter than a header", with(0, 24)},
      {"length 56, no data", with(0, 56)},
      {"length 4057", with(0, 4057)},
      {"data length above L", with(56, 11)},
      {"data length below L", with(56, 9)},
      {"negative data length", with(56, -1)},
      {"bad CRC: data", flipped(60)},
      {"bad CRC: header", flipped(8)},
      {"bad CRC: stored value", flipped(16)},
      {"type 0", Packet(0, 3, 1, 1, Bytes(10))},
      {"type 3", Packet(3, 3, 1, 1, Bytes(10))},
      {"message id 0", Packet(1, 0, 1, 1, Bytes(10))},
      {"negative message id", Packet(1, -2, 1, 1, Bytes(10))},
      {"piece index 0", Packet(1, 3, 0, 1, Bytes(10))},
  };
  for (auto& c : cases) {
    int32_t L;
    std::memcpy(&L, c.packet.data(), 4);
    Bytes body(c.packet.begin() + 4, c.packet.end());
    // The checker is called directly only if the claimed length fits the 66 bytes behind the
    // length field. Negative and oversized claims go to the reader alone, which sees the length
    // first.
    if (L >= 0 && static_cast<size_t>(L) <= body.size()) {
      body.resize(static_cast<size_t>(L));
      EXPECT_FALSE(VekCheckPacket(body.data(), L, nullptr)) << c.what;
    }
    CVekPacketReader reader;
    reader.Append(c.packet.data(), static_cast<DWORD>(c.packet.size()));
    // A good packet follows the damaged one in the same buffer. After a framing error the reader
    // cannot tell where the next packet starts, so this one is dropped too and Pending is 0.
    reader.Append(good.data(), static_cast<DWORD>(good.size()));
    VekPacketView v;
    EXPECT_EQ(reader.Next(&v), VekReadStatus::Error) << c.what;
    EXPECT_EQ(reader.Pending(), 0u) << c.what;
    // The stream resumes with what arrives after the error.
    reader.Append(good.data(), static_cast<DWORD>(good.size()));
    EXPECT_EQ(reader.Next(&v), VekReadStatus::Packet) << c.what;
  }
}

TEST(Wire, ReaderWaitsForWholePackets) {
  Bytes a = Packet(1, 3, 1, 0, Bytes(100, 1)), b = Packet(1, 3, 2, 1, Bytes(4000, 2));
  Bytes wire = a;
  wire.insert(wire.end(), b.begin(), b.end());
  CVekPacketReader reader;
  VekPacketView v;
  // Three bytes do not even complete the length field, so the reader cannot know the packet's size
  // yet.
  reader.Append(wire.data(), 3);
  EXPECT_EQ(reader.Next(&v), VekReadStatus::NeedMore);
  reader.Append(wire.data() + 3, static_cast<DWORD>(a.size()));  // a and 3 bytes of b
  ASSERT_EQ(reader.Next(&v), VekReadStatus::Packet);
  EXPECT_EQ(v.nData, 100u);
  EXPECT_EQ(v.pData[99], 1);
  EXPECT_EQ(reader.Next(&v), VekReadStatus::NeedMore);
  EXPECT_EQ(reader.Pending(), 3u);
  reader.Append(wire.data() + 3 + a.size(), static_cast<DWORD>(b.size() - 3));
  ASSERT_EQ(reader.Next(&v), VekReadStatus::Packet);
  EXPECT_EQ(v.nData, 4000u);
  EXPECT_EQ(v.header.nPieceIndex, 2);
  EXPECT_EQ(reader.Next(&v), VekReadStatus::NeedMore);
  EXPECT_EQ(reader.Pending(), 0u);
}

TEST(Wire, PacketWithoutCrcFlagIsAcceptedUnchecked) {
  Bytes p = Packet(1, 3, 1, 1, Bytes(10, 1), false);
  PutInt(p, 16, 0x12345678);  // any value in the CRC field
  CVekPacketReader reader;
  reader.Append(p.data(), static_cast<DWORD>(p.size()));
  VekPacketView v;
  EXPECT_EQ(reader.Next(&v), VekReadStatus::Packet);
}

// A piece of another message while one is being joined drops both: the
// second message's later pieces are ignored because none of them is piece 1.
TEST(Wire, JoinerDropsInterleavedMessages) {
  // Does the reader's part for one packet. The view points into p, so the packet must outlive it.
  auto view = [](const Bytes& p) {
    VekPacketView v;
    int32_t L;
    std::memcpy(&L, p.data(), 4);
    EXPECT_TRUE(VekCheckPacket(p.data() + 4, L, &v.header));
    v.nLength = L;
    v.pData = p.data() + 60;
    v.nData = static_cast<DWORD>(L - 56);
    return v;
  };
  Bytes a1 = Packet(1, 5, 1, 0, {1}), a2 = Packet(1, 5, 2, 1, {2});
  Bytes b1 = Packet(1, 6, 1, 0, {3}), b2 = Packet(1, 6, 2, 1, {4});
  CVekMessageJoiner j;
  EXPECT_EQ(j.Add(view(a2), 0, 0), VekJoinStatus::Ignored);  // idle: only piece 1 starts
  EXPECT_EQ(j.Add(view(a1), 0, 0), VekJoinStatus::Joined);
  // Piece 1 of message 6 ends the join of message 5 but does not start its own. The joiner is idle
  // afterwards, which shows as message id 0.
  EXPECT_EQ(j.Add(view(b1), 0, 0), VekJoinStatus::Ignored);
  EXPECT_EQ(j.MessageId(), 0);
  EXPECT_EQ(j.Add(view(a2), 0, 0), VekJoinStatus::Ignored);
  EXPECT_EQ(j.Add(view(b2), 0, 0), VekJoinStatus::Ignored);

  EXPECT_EQ(j.Add(view(a1), 0, 0), VekJoinStatus::Joined);
  EXPECT_EQ(j.Add(view(a1), 0, 0), VekJoinStatus::Ignored);  // a repeated index breaks the join too
  // Accepted as a new start, which proves that the repeated piece left the joiner idle and did not
  // restart message 5.
  EXPECT_EQ(j.Add(view(b1), 0, 0), VekJoinStatus::Joined);
  EXPECT_EQ(j.Add(view(b2), 0, 0), VekJoinStatus::Complete);
  // envelope, then [1][3] and [1][4]
  EXPECT_EQ(j.Joined().GetSize(), 24u + 5u + 5u);
}

// Pieces beyond the bound of a joined message end the join with an overflow
// instead of growing without limit.
TEST(Wire, JoinerCapsTheJoinedSize) {
  Bytes p = Packet(1, 8, 1, 0, Bytes(VEK_MAX_PIECE, 9));
  VekPacketView v;
  ASSERT_TRUE(VekCheckPacket(p.data() + 4, 4056, &v.header));
  v.nLength = 4056;
  v.pData = p.data() + 60;
  v.nData = VEK_MAX_PIECE;
  CVekMessageJoiner j;
  VekJoinStatus st = VekJoinStatus::Joined;
  int pieces = 0;
  while (st == VekJoinStatus::Joined && pieces < 5000) {
    // The packet was checked once. Only the index in the view moves on, as the joiner looks at the
    // view and wants consecutive pieces. The bound of 5000 ends the loop if no overflow is ever
    // reported.
    v.header.nPieceIndex = ++pieces;
    st = j.Add(v, 0, 0);
  }
  EXPECT_EQ(st, VekJoinStatus::Overflow);
  // A full piece takes 4004 bytes in the joined list, its 4-byte length included. The division
  // gives the number that fits, and the piece after that is refused.
  EXPECT_EQ(pieces, static_cast<int>(VEK_MAX_MESSAGE_BYTES / (VEK_MAX_PIECE + 4)) + 1);
  EXPECT_EQ(j.MessageId(), 0);
}

// Joined pieces and decoded runs that cannot hold what they claim are refused.
TEST(Wire, MalformedJoinedMessagesAreRefused) {
  // The join errors are logged: not to a file here, and the log's options back afterwards.
  struct QuietLog {
    QuietLog() { VekLogInit(nullptr, VEK_LOG_CRLF); }
    // Done in a destructor so that the options also come back when an ASSERT leaves the test
    // early.
    ~QuietLog() { VekLogInit(nullptr, VEK_LOG_DEFAULT_OPTIONS); }
  } quiet;
  auto joined = [](const Bytes& pieceList) {
    Bytes b(24, 0);
    b.insert(b.end(), pieceList.begin(), pieceList.end());
    return b;
  };
  // len is the length the piece claims, independent of the bytes that follow, so the two can
  // disagree.
  auto piece = [](const Bytes& data, int32_t len) {
    Bytes b(4);
    PutInt(b, 0, len);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  // A plain message (both layers off) of the given run.
  auto plain = [&](const Bytes& run, int32_t innerStored, int32_t outerStored) {
    // Two 20-byte layer headers, the outer at 0 and the inner at 20. Each has its unpacked length
    // at +4 and its stored length at +16. For a run of 31 bytes the inner lengths are 31 and the
    // outer ones 51, as the outer layer also carries the inner header.
    Bytes layers(40, 0);
    PutInt(layers, 4, static_cast<int32_t>(run.size() + 20));
    PutInt(layers, 16, outerStored);
    PutInt(layers, 24, static_cast<int32_t>(run.size()));
    PutInt(layers, 36, innerStored);
    layers.insert(layers.end(), run.begin(), run.end());
    return joined(piece(layers, static_cast<int32_t>(layers.size())));
  };
  // A 28-byte head with the id at 4 and the claimed body length at 24, then bodyBytes zero bytes.
  // Claim and content are set apart from each other.
  auto message = [](int32_t bodyLength, size_t bodyBytes) {
    Bytes m(28 + bodyBytes, 0);
    PutInt(m, 4, 1234);
    PutInt(m, 24, bodyLength);
    return m;
  };
  Bytes okRun = message(3, 3);
  struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"shorter than an envelope", Bytes(23, 0)},
      {"piece length above 4000", joined(piece(Bytes(4001, 0), 4001))},
      {"negative piece length", joined(piece({1, 2}, -2))},
      {"piece length beyond the list", joined(piece({1, 2}, 3))},
      {"trailing bytes after the last piece",
       [&] {
         Bytes b = plain(okRun, 31, 51);
         // Two bytes are too few for another 4-byte piece length, so the list cannot end cleanly.
         b.push_back(0);
         b.push_back(0);
         return b;
       }()},
      {"no layer at all", joined(piece({}, 0))},
      {"truncated outer layer", joined(piece(Bytes(12, 0), 12))},
      {"truncated inner layer", joined(piece(Bytes(30, 0), 30))},
      {"decoded run shorter than the message head", plain(Bytes(27, 0), 27, 47)},
      {"negative body length", plain(message(-1, 3), 31, 51)},
      {"body length beyond the run", plain(message(4, 3), 31, 51)},
      {"huge body length", plain(message(0x7FFFFFFF, 3), 31, 51)},
  };
  for (auto& c : cases) {
    // Non-null markers, never to be dereferenced or freed: finding null afterwards proves that the
    // decoder clears both outputs when it fails.
    VekEnvelope* e = reinterpret_cast<VekEnvelope*>(1);
    VekMessage* m = reinterpret_cast<VekMessage*>(1);
    EXPECT_FALSE(VekDecodeMessage(c.data.data(), static_cast<DWORD>(c.data.size()), kPacketKey, 128, 0, 0, &e, &m))
        << c.what;
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(m, nullptr);
  }
  // The counterpart to the refusals: the same helpers with matching lengths give a message that
  // decodes, so the cases above fail for their altered part and not for the way they are built.
  Bytes ok = plain(okRun, 31, 51);
  VekEnvelope* e = nullptr;
  VekMessage* m = nullptr;
  ASSERT_TRUE(VekDecodeMessage(ok.data(), static_cast<DWORD>(ok.size()), kPacketKey, 128, 0, 0, &e, &m));
  EXPECT_EQ(m->header.nId, 1234);
  EXPECT_EQ(m->nBodyLength, 3);
  VekFreeMessageBody(m);
  delete m;
  delete e;
}

TEST(Wire, CopyAndFreeMessage) {
  BYTE body[5] = {1, 2, 3, 4, 5};
  VekMessage src{};
  src.header.nId = 7;
  src.nBodyLength = 5;
  src.pBody = body;
  VekMessage dst{};
  ASSERT_TRUE(VekCopyMessage(&dst, &src));
  EXPECT_EQ(dst.header.nId, 7);
  // The copy must have a block of its own, since src points to an array on the stack that must not
  // be freed.
  ASSERT_NE(dst.pBody, body);
  EXPECT_EQ(std::memcmp(dst.pBody, body, 5), 0);
  // Freeing also clears the pointer and the length, so dst holds nothing when it is used as a
  // target again below.
  VekFreeMessageBody(&dst);
  EXPECT_EQ(dst.pBody, nullptr);
  EXPECT_EQ(dst.nBodyLength, 0);
  src.nBodyLength = -1;
  EXPECT_FALSE(VekCopyMessage(&dst, &src));
  src.nBodyLength = 0;
  src.pBody = nullptr;
  ASSERT_TRUE(VekCopyMessage(&dst, &src));
  EXPECT_EQ(dst.pBody, nullptr);
}

TEST(Wire, SerialisedEmptyBodyIsFourZeroBytes) {
  VekMessage m{};
  m.header.nId = 201001;
  CVekBuffer b;
  ASSERT_TRUE(VekSerializeMessage(&m, b));
  // 201001 is 0x31129, stored low byte first as 29 11 03 00 at offset 4. The body length is the
  // last four of the 28 bytes.
  EXPECT_EQ(ToHex(Held(b)), "00000000" "29110300" "0000000000000000000000000000000000000000");
  m.nBodyLength = 3;  // a length without a body
  EXPECT_FALSE(VekSerializeMessage(&m, b));
}

}  // namespace
