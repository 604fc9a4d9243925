// The seed corpora of the network fuzz targets are made by the encoder. This
// test rebuilds them and compares with the committed files, so they follow
// any change of the format; MJ_WRITE_FUZZ_SEEDS=1 writes them anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "net/vek_codec.h"
#include "net/vek_wire.h"
#include "tests/common/fuzz_seeds.h"

namespace {

using Bytes = std::vector<BYTE>;

// Messages are encrypted with this key and lobby records with kLobbyKey. Changing either one
// changes the encrypted seeds, which then no longer match the committed files.
const BYTE kPacketKey[16] = {0x5e, 0x2c, 0x7a, 0x91, 0xd4, 0x0f, 0x38, 0xb6,
                             0xe1, 0xa9, 0x5c, 0x0d, 0x27, 0xf4, 0x83, 0x6b};
const BYTE kLobbyKey[16] = {0xa9, 0x1f, 0x03, 0xc7, 0xd2, 0xe8, 0x5b, 0x46,
                            0xf0, 0x13, 0x7e, 0xc9, 0xb5, 0x8d, 0x2a, 0x64};

Bytes Held(const CVekBuffer& b) { return b.GetSize() ? Bytes(b.GetData(), b.GetData() + b.GetSize()) : Bytes(); }

// Fills a body from the index alone, so the seeds come out the same on every run. Every thirteenth
// byte is 0 and the others are i / 7 cut to a byte: byte 26 is 0, byte 27 is 3.
Bytes Body(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>(i % 13 ? i / 7 : 0);
  return b;
}

// Encodes one message and cuts it into the piece list that both Wire and Joined start from. The
// result leaves through a parameter because ASSERT_TRUE needs a function returning void; a failure
// ends only this function, and its caller carries on.
void Pieces(int id, const Bytes& body, int cipher, int compress, CVekBuffer& pieces) {
  VekMessage m{};
  m.header.nId = id;
  m.nBodyLength = static_cast<int32_t>(body.size());
  m.pBody = body.empty() ? nullptr : const_cast<BYTE*>(body.data());
  CVekBuffer encoded;
  ASSERT_TRUE(VekEncodeMessage(&m, kPacketKey, 128, cipher, compress, encoded));
  ASSERT_TRUE(VekChunkBuffer(encoded.GetData(), encoded.GetSize(), pieces));
}

Bytes Wire(int id, const Bytes& body, int cipher, int compress, int messageId, int type = VEK_PACKET_MESSAGE) {
  CVekBuffer pieces, wire;
  Pieces(id, body, cipher, compress, pieces);
  int count = 0;
  EXPECT_TRUE(VekBuildPackets(pieces, messageId, messageId, TRUE, TRUE, wire, &count));
  if (type == VEK_PACKET_MESSAGE) return Held(wire);
  // A reply: the same packets as type 2, with their CRC made again.
  CVekBuffer reply;
  // A packet is a 4-byte length L, a 56-byte header and L - 56 bytes of payload. With 1000 payload
  // bytes L is 1056, and the next packet starts 1060 bytes further on.
  for (DWORD off = 0; off < wire.GetSize();) {
    int32_t L;
    std::memcpy(&L, wire.GetData(off), 4);
    VekPacketHeader h;
    std::memcpy(&h, wire.GetData(off + 4), sizeof h);
    h.nType = type;
    EXPECT_TRUE(VekBuildPacket(h, wire.GetData(off + 60), static_cast<DWORD>(L - 56), TRUE, reply));
    off += static_cast<DWORD>(L) + 4;
  }
  return Held(reply);
}

// Puts an envelope straight in front of the piece list, with no packet headers, which is the form
// VekDecodeMessage takes.
Bytes Joined(int id, const Bytes& body, int cipher, int compress) {
  CVekBuffer pieces;
  Pieces(id, body, cipher, compress, pieces);
  VekEnvelope e{3, 1, 1, 1, {0, 0}};
  Bytes out(reinterpret_cast<BYTE*>(&e), reinterpret_cast<BYTE*>(&e) + sizeof e);
  Bytes list = Held(pieces);
  out.insert(out.end(), list.begin(), list.end());
  return out;
}

Bytes LobbyBlock(size_t recordSize) {
  Bytes record = Body(recordSize);
  CVekCipher cipher;
  DWORD n = 0;
  // The first call only asks for the length. A record of whole blocks gains one more, so 16 bytes
  // become 32 and 320 become 336.
  cipher.Apply(kLobbyKey, 128, record.data(), static_cast<DWORD>(record.size()), nullptr, &n, 0x101);
  Bytes out(n);
  cipher.Apply(kLobbyKey, 128, record.data(), static_cast<DWORD>(record.size()), out.data(), &n, 0x101);
  return out;
}

std::map<std::string, Bytes> Seeds() {
  std::map<std::string, Bytes> s;
  // The socket target: a byte of how the stream ends (0 open, 1 closed,
  // 2 reset) and of read sizes, then what the server sends; the client's
  // waited requests go out as messages 1, 2, ...
  const auto stream = [](BYTE end, std::initializer_list<Bytes> parts) {
    // The braces make a vector that holds the one byte end; parentheses would make a vector of end
    // zero bytes.
    Bytes out{end};
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const auto reply = [](int messageId, size_t length) {
    return Wire(10, Body(length), VEK_CODEC_ENCRYPT, 0, messageId, VEK_PACKET_RESPONSE);
  };
  s["net_packet/version_check.bin"] = stream(0x10, {reply(1, 8)});
  s["net_packet/three_pieces.bin"] =
      stream(0x24, {Wire(211040, Body(9000), VEK_CODEC_ENCRYPT, 0, 2), reply(1, 12), reply(2, 9000)});
  s["net_packet/both_layers.bin"] =
      stream(0x31, {Wire(211080, Body(6000), VEK_CODEC_ENCRYPT, VEK_CODEC_COMPRESS, 3), reply(1, 40)});
  // Message 1 is answered twice here, and the reply to 3 comes before the reply to 2, so the
  // stream holds both a duplicate and a wrong order.
  s["net_packet/reply.bin"] = stream(0x08, {reply(1, 5012), reply(1, 30), reply(3, 16), reply(2, 16)});
  s["net_packet/reset.bin"] = stream(0x02, {Wire(201001, {}, VEK_CODEC_ENCRYPT, 0, 1), reply(1, 20)});
  s["net_message/empty_body.bin"] = Joined(201001, {}, VEK_CODEC_ENCRYPT, 0);
  s["net_message/enter_reply.bin"] = Joined(200500, Body(5012), VEK_CODEC_ENCRYPT, 0);
  s["net_message/compressed.bin"] = Joined(211080, Body(3000), VEK_CODEC_ENCRYPT, VEK_CODEC_COMPRESS);
  s["net_message/plain.bin"] = Joined(211030, Body(72), 0, 0);
  s["net_lobby/player_exit.bin"] = LobbyBlock(16);
  s["net_lobby/player_record.bin"] = LobbyBlock(320);
  return s;
}

TEST(FuzzSeeds, MatchTheEncoder) {
  const std::filesystem::path root = NET_FUZZ_SEED_DIR;
  test_seeds::CheckSeeds(root, Seeds());
}

}  // namespace
