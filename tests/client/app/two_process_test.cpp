// Two real processes: the fake lobby starts the client, which names its
// window and reports its status; the lobby sends a player's exit and the
// client's handler ends the game.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/user/spawn.h"

namespace {

// The index of the first line starting with `prefix`, or -1.
int Find(const std::vector<std::string>& lines, const std::string& prefix) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

TEST(TwoProcesses, LobbyStartsTheClientWhichReportsAndHandlesAPlayerExit) {
  spawn::Child lobby = spawn::Start(LOBBY_PATH,
                                    {"--client", LINK_CHILD_PATH, "--user", "55", "--table", "2", "--chair", "1",
                                     "--port", "8000", "--exit-on-status", "--seconds", "60"},
                                    {"MJ_DISPLAY=headless"});
  ASSERT_GT(lobby.pid, 0);
  std::vector<std::string> lines;
  for (std::string line = lobby.Line(30000); !line.empty(); line = lobby.Line(30000)) {
    lines.push_back(line);
    if (line.rfind("client ended", 0) == 0 || line == "time is up") break;
  }
  EXPECT_EQ(lobby.Wait(10000), 0);
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  SCOPED_TRACE(all);

  int start = Find(lines, "start \"7|127.0.0.1|3|");
  int connect = Find(lines, "child: connect 127.0.0.1:8000");
  int gamewnd = Find(lines, "recv gamewnd wnd=");
  int snapshot = Find(lines, "send snapshot kind=1 bytes=1904 delivered");
  int enter = Find(lines, "child: enter");
  int view = Find(lines, "child: view init players=4");
  int status = Find(lines, "recv status kind=2 wnd=");
  int exitSent = Find(lines, "send exit kind=6 bytes=32 delivered");
  int leave = Find(lines, "child: leave 1000 0");
  int reset = Find(lines, "child: reset table");
  int handler = Find(lines, "child: player exit user=1000 chair=0");
  int ended = Find(lines, "client ended");
  for (int at : {start, connect, gamewnd, snapshot, enter, view, status, exitSent, leave, reset, handler, ended})
    ASSERT_GE(at, 0);
  EXPECT_LT(start, connect);
  EXPECT_LT(gamewnd, snapshot);
  EXPECT_LT(enter, view);
  EXPECT_LT(view, status);
  EXPECT_LT(status, exitSent);
  EXPECT_LT(leave, reset);
  EXPECT_LT(reset, handler);
  EXPECT_LT(handler, ended);
  EXPECT_NE(lines[status].find(" user=55 table=2 chair=1 need=0.0 lookon=0 clock=0 game=7"), std::string::npos);
  // the status names the window that named itself to the lobby
  std::string wnd = lines[gamewnd].substr(std::string("recv gamewnd wnd=").size());
  wnd = wnd.substr(0, wnd.find(' '));
  EXPECT_NE(lines[status].find("wnd=" + wnd + " "), std::string::npos);
  EXPECT_GE(Find(lines, "child: disconnect"), 0) << "exit disconnects";
}

}  // namespace
