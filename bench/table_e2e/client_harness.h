// The client's pieces around its table in one process, for the benchmarks:
// the connection, game information, seats and notification dispatch of the
// program, its main frame with the engine's table pane on the headless
// display and the manual clock, and the asset tree's pictures. Sounds are off
// and the frame does not close.
#pragma once

#include <filesystem>
#include <string>

#include "table/mahjong_variant_table.h"
#include "tests/common/table_client.h"

namespace benche2e {

// The replay has no server behind it: what the client asks (its own draws and
// discards when its clock runs out) fails at once and is only counted.
class BenchConnection : public CMJAppConnection {
 public:
  int GetRequestTimeout(int) override { return 0; }
  int GetConnectTimeout() override { return 5; }
};

class BenchApp : public table_client::App<BenchConnection> {
 public:
  int failedRequests = 0;
  void OnNetworkError() override { ++failedRequests; }
};

// The table with the engine's render steps in reach.
class BenchTable : public MahjongVariantTable {
 public:
  // Everything drawn anew and finished, as a frame with the whole screen dirty.
  void RenderWhole() {
    InvalidateScreen();
    RenderFrame();
    EndFrame();
  }
  // Tiles in the local player's hand places (the local seat is drawn at the bottom, view 3).
  int LocalHandTiles() {
    int n = 0;
    for (int i = 0; i < GetHandRecordCount(); ++i)
      if (const TileRecord* r = GetTileRecord(2, 3, i)) n += r->bUsed ? 1 : 0;
    return n;
  }
  int BoundSprites() {
    int n = 0;
    for (int i = 1; i < kTileEntities; ++i) n += TileEntities()[i].kind != 0 ? 1 : 0;
    return n;
  }
};

class Client {
 public:
  // Ready() tells whether the table started (the asset tree is needed).
  Client();
  ~Client();
  bool Ready() const { return m_ready; }
  // One server message into the dispatch, as the frame hands it on.
  void Take(int id, const void* body, size_t length);
  // Engine frames on the manual clock.
  void Frames(int count);
  // The engine's render of the whole screen and its present to the pane, as a
  // frame step ends, without the step's messages, updates and timers.
  void RenderAndPresent();
  DWORD FrameInterval();
  BenchApp app;
  BenchTable table;

 private:
  std::filesystem::path m_root;
  CWnd m_lobby;
  table_client::Frame* m_frame = nullptr;
  bool m_ready = false;
};

}  // namespace benche2e
