// An application whose chair, seat records and screen flag a test sets, with
// the seat objects and a table game that answers seat areas.
#pragma once

#include <cstring>
#include <string>

#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"

namespace client_test {

class SeatsApp : public TestApp {
 public:
  void SetChair(int chair) { m_nChairNo = chair; }
  void SetSmallScreen(BOOL small) { m_bSmallScreen = small; }
  void Seat(int chair, int userId, const char* name, int voiceKind) {
    GamePlayerRecord& r = Seated()[chair];
    r.nUserID = userId;
    r.nChairNo = chair;
    r.nVoiceKind = voiceKind;
    std::memset(r.szUserName, 0, sizeof r.szUserName);
    std::memcpy(r.szUserName, name, std::min(std::strlen(name), sizeof r.szUserName));
  }
};

// Seat areas a test sets per position.
class AreaTableGame : public RecordingTableGame {
 public:
  RECT areas[4] = {};
  void GetSeatAreaRect(int position, RECT* out) override {
    if (position >= 0 && position < 4) *out = areas[position];
  }
};

struct SeatsFixture : AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    app.game = &game;
    app.info = &info;
    app.players = &players;
  }
  SeatsApp app;
  AreaTableGame game;
  CMJAppGameInfo info;
  CMJAppTablePlayers players;
};

}  // namespace client_test
