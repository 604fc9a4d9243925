// The server under test and a bare client connected to it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "client/protocol/game_protocol.h"
#include "tests/tools/game_server/wire_client.h"
#include "tools/game_server/game_server.h"

namespace game_server_test {

inline std::string ReadScript(const std::string& name) {
  std::ifstream in(std::string(GAME_SERVER_SCRIPTS) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The identity the scripts expect: user 1001 at chair 0 of table 3 in room 7.
constexpr int kUser = 1001;
constexpr int kRoom = 7;
constexpr int kTable = 3;
constexpr int kChair = 0;

inline GameRequestHeader Header() { return {kUser, kRoom, kTable, kChair}; }

inline std::vector<uint8_t> EnterBody() {
  EnterGameRequest r{};
  r.nUserId = kUser;
  r.nGameId = 12;
  r.nRoomId = kRoom;
  r.nTableNo = kTable;
  r.nChairNo = kChair;
  std::memcpy(r.szMachineId, "00-1A-2B-3C-4D-5E", 18);
  return Bytes(r);
}

inline std::vector<uint8_t> HeaderBody(int v4 = 0) {
  GameHeaderRequest r{};
  r.head = Header();
  r.nValue[0] = v4;
  return Bytes(r);
}

inline std::vector<uint8_t> LeaveBody() {
  LeaveGameRequest r{};
  r.nUserId = kUser;
  r.nRoomId = kRoom;
  r.nTableNo = kTable;
  r.nChairNo = kChair;
  r.nOwnTableNo = kTable;
  r.nOwnChairNo = kChair;
  r.nOwnUserId = kUser;
  return Bytes(r);
}

inline std::vector<uint8_t> DrawBody() {
  MJDrawRequest r{};
  r.head = Header();
  r.nSenderTableNo = kTable;
  r.nSenderChairNo = kChair;
  r.nSenderUserId = kUser;
  return Bytes(r);
}

// The discard of one tile, cut to the length its count gives.
inline std::vector<uint8_t> DiscardBody(int tile) {
  MJDiscardRequest r{};
  r.head = Header();
  r.nSenderTableNo = kTable;
  r.nSenderChairNo = kChair;
  r.nSenderUserId = kUser;
  r.nChosen = 1;
  r.nTileCount = 1;
  r.nTiles[0] = tile;
  std::vector<uint8_t> body = Bytes(r);
  body.resize(DiscardRequestBytes(body.data(), body.size()));
  return body;
}

// The peng hand_chair0.txt waits for: chair 3's 98 with our 80 and 89.
inline std::vector<uint8_t> PengBody() {
  MJClaimRequest r{};
  r.head = Header();
  r.nChair = 3;
  r.nTile = 98;
  r.nTiles[0] = 80;
  r.nTiles[1] = 89;
  r.nTiles[2] = -1;
  return Bytes(r);
}

// Loads `script` into `s` and starts it.
inline ::testing::AssertionResult Started(game_server::GameServer& s, const std::string& script) {
  std::string error;
  if (!s.Load(script, &error)) return ::testing::AssertionFailure() << "script refused: " << error;
  if (!s.Start()) return ::testing::AssertionFailure() << "the server did not start";
  return ::testing::AssertionSuccess();
}

// Connects `c` to the server at `port` and sends the greeting.
inline ::testing::AssertionResult Greeted(WireClient& c, int port) {
  if (!c.Connect(port)) return ::testing::AssertionFailure() << "no connection to port " << port;
  if (!c.SendGreeting()) return ::testing::AssertionFailure() << "the greeting was not sent";
  return ::testing::AssertionSuccess();
}

class ServerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    client.Close();
    server.Stop();
  }

  // Loads the script, starts the server and connects with the greeting.
  void Begin(const std::string& script) {
    ASSERT_TRUE(Started(server, script));
    ASSERT_TRUE(Greeted(client, server.Port()));
    ASSERT_TRUE(server.WaitForLine("greeting ok", 5000));
  }

  std::string Dump() const {
    std::string all;
    for (const std::string& l : server.Log()) all += l.substr(0, 200) + "\n";
    return all;
  }

  void ExpectScriptPassed() {
    ASSERT_TRUE(server.WaitFinished(5000)) << Dump();
    EXPECT_FALSE(server.Failed()) << Dump();
  }

  game_server::GameServer server;
  WireClient client;
};

}  // namespace game_server_test
