// Server-to-client messages whose bytes are made here with zlib and
// OpenSSL's AES directly, field by field after the wire format, and never
// through the library: the connection must read what another implementation
// of the same format writes, not only what its own encoder makes.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "net/vek_socket.h"
#include "vek_peer.h"
#include "vek_socket_testing.h"

namespace {

constexpr int kPiece = 4000;  // data bytes of a packet at most

std::string Le32(uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  return std::string(b, 4);
}

// Six header ints (the id second), the body length, the body.
std::string Serialise(int id, const std::string& body) {
  std::string s = Le32(0) + Le32(static_cast<uint32_t>(id)) + Le32(0) + Le32(0) + Le32(0) + Le32(0);
  return s + Le32(static_cast<uint32_t>(body.size())) + body;
}

// zlib, either as a stream that is never finished (sync flushes only) or as
// one whole finished stream.
std::string Deflate(const std::string& in, bool finish) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
  std::string out(deflateBound(&z, in.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH), finish ? Z_STREAM_END : Z_OK);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// AES-128 ECB over the input and a zero-filled last block; whole inputs too
// get one block more.
std::string AesEcb(const std::string& in) {
  std::string padded = in;
  padded.resize(in.size() - in.size() % 16 + 16, '\0');
  std::string out(padded.size(), '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, vekpeer::kKey, nullptr), 1);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EXPECT_EQ(EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                              reinterpret_cast<const unsigned char*>(padded.data()), static_cast<int>(padded.size())),
            1);
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

// A codec layer: flags, input length, two zero ints, stored length, stored bytes.
std::string Layer(uint32_t flags, size_t inputLength, const std::string& stored) {
  return Le32(flags) + Le32(static_cast<uint32_t>(inputLength)) + Le32(0) + Le32(0) +
         Le32(static_cast<uint32_t>(stored.size())) + stored;
}

// Compressed, then encrypted, then cut into packet data.
std::vector<std::string> Pieces(int id, const std::string& body, bool finish) {
  const std::string message = Serialise(id, body);
  const std::string compressed = Layer(0x400, message.size(), Deflate(message, finish));
  const std::string encrypted = Layer(0x100, compressed.size(), AesEcb(compressed));
  std::vector<std::string> out;
  for (size_t at = 0; at < encrypted.size(); at += kPiece) out.push_back(encrypted.substr(at, kPiece));
  return out;
}

// [L][52-byte header][n][data], the CRC-32 over all of it taken while the
// CRC flag and field are 0.
std::string Packet(int type, int serial, int messageId, int index, bool last, const std::string& data) {
  std::string header = Le32(static_cast<uint32_t>(type)) + Le32(static_cast<uint32_t>(serial)) + Le32(0) + Le32(0) +
                       Le32(0) + Le32(0) + Le32(static_cast<uint32_t>(messageId)) +
                       Le32(static_cast<uint32_t>(index)) + Le32(last ? 1 : 0) + Le32(0) + Le32(0) + Le32(0) +
                       Le32(0);
  EXPECT_EQ(header.size(), 52u);
  std::string packet = Le32(static_cast<uint32_t>(56 + data.size())) + header +
                       Le32(static_cast<uint32_t>(data.size())) + data;
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(packet.data()),
                          static_cast<uInt>(packet.size()));
  std::memcpy(&packet[4 + 8], Le32(1).data(), 4);
  std::memcpy(&packet[4 + 12], Le32(static_cast<uint32_t>(crc)).data(), 4);
  return packet;
}

std::string Noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

class ServerBytes : public vektest::OwnerTest<> {
 protected:
  void TearDown() override {
    sock_.Close();
    vektest::DropDeliveries();
  }
  void Connect() {
    ASSERT_NE(server_.Port(), 0);
    ASSERT_TRUE(sock_.Open("127.0.0.1", server_.Port(), 5, nullptr, owner_, 0, "Jkatd! Cufdbkcupikp.", 21, 1000));
    ASSERT_TRUE(server_.Accept());
    ASSERT_EQ(server_.Read(25).size(), 25u);
  }

  vekpeer::Server server_;
  CVekSocket sock_{vekpeer::kKey, vekpeer::kKeyBits, VEK_CODEC_ENCRYPT, 0, 1};
};

TEST_F(ServerBytes, ThreePieceNotificationCompressedAndEncrypted) {
  Connect();
  // Noise does not compress: the encoded message stays above two pieces.
  const std::string body = Noise(10000, 3);
  const std::vector<std::string> pieces = Pieces(211030, body, false);
  ASSERT_EQ(pieces.size(), 3u);
  std::string wire;
  for (int i = 0; i < 3; ++i) wire += Packet(1, i + 1, 77, i + 1, i == 2, pieces[static_cast<size_t>(i)]);
  ASSERT_TRUE(server_.Send(wire));

  vektest::Delivery<std::string> d;
  ASSERT_TRUE(vektest::NextDelivered(&d));
  EXPECT_EQ(d.id, 211030);
  EXPECT_EQ(d.bodyLength, 10000);
  EXPECT_TRUE(d.body == body);
  EXPECT_EQ(d.envelope.nMessageId, 77);
  EXPECT_EQ(d.envelope.nConnectionId, sock_.GetConnectionId());
}

TEST_F(ServerBytes, ThreePieceReplyOfTypeTwo) {
  Connect();
  auto waited = std::async(std::launch::async, [this] {
    return vektest::Request(sock_, 201140, std::string(32, '\0'), true, 5000);
  });
  VekPacketHeader request{};
  std::string data;
  ASSERT_TRUE(server_.ReadPacket(&request, &data));
  ASSERT_EQ(request.nReplyExpected, 1);
  ASSERT_EQ(request.nLastPiece, 1);

  // The reply's id is its code; a whole finished zlib stream this time.
  const std::string body = Noise(9500, 8);
  const std::vector<std::string> pieces = Pieces(10, body, true);
  ASSERT_EQ(pieces.size(), 3u);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(server_.Send(Packet(2, i + 1, request.nMessageId, i + 1, i == 2, pieces[static_cast<size_t>(i)])));
  const vektest::Exchange<std::string> o = waited.get();
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(o.timedOut, 0);
  EXPECT_EQ(o.id, 10);
  EXPECT_TRUE(o.body == body);
}

}  // namespace
