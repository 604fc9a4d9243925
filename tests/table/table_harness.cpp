/*
 * Runs a real table inside a test: a scripted game server is served on a local port, the client
 * signs in to it, and a frame with the table pane is built around the engine. Signing in comes
 * before StartTable, because StartTable normally switches to the manual clock. After that, Pump
 * and PumpUntil hand server messages to the app, while Frames and Time run the engine forward. The
 * remaining helpers turn world positions into pane pixels, so a test can click on the table and
 * read back what was drawn. TearDown undoes all this in a fixed order.
 */
#include "tests/table/table_harness.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/ui/comm_thread.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/render/kind_data.h"
#include "engine/render/renderer.h"
#include "net/vek_socket.h"
#include "platform/gdi/testing.h"
#include "platform/kernel/clock.h"
#include "platform/user/testing.h"
#include "platform/winmm/testing.h"
#include "tests/common/shots.h"

namespace table_harness {

namespace fs = std::filesystem;

// Relayed packets are posted to the thread named here, so Pump has to run on the thread that ran
// SetUp. The default identity is a player on chair 0; a test that needs another calls Identity
// again.
void TableHarness::SetUp() {
  AppFixture::SetUp();
  platform::sound::testing::UseRecordingSink();
  platform::sound::testing::Reset();
  CVekSocket::RegisterWindowClass();
  app.connection.SetupCipher();
  app.connection.SetNotifyThread(::GetCurrentThreadId());
  Identity(0, false);
}

LRESULT HarnessFrame::WindowProc(UINT msg, WPARAM w, LPARAM l) {
  if (msg != WM_VEK_MESSAGE || !onServerMessage || !*onServerMessage || !l)
    return CGameFrameWnd::WindowProc(msg, w, l);
  // The id is copied before the base handler runs, so the second callback does not read the
  // message again. The callback's flag is false before handling and true after it.
  const int id = reinterpret_cast<const VekMessage*>(l)->header.nId;
  (*onServerMessage)(id, false);
  const LRESULT result = CGameFrameWnd::WindowProc(msg, w, l);
  (*onServerMessage)(id, true);
  return result;
}

// The table goes first, then the connection, then the server, so that nothing new arrives during
// the last Pump. That pump can still dispatch, which is why app.table is cleared only after it.
void TableHarness::TearDown() {
  EndTable();
  app.connection.Disconnect();
  if (server_) server_->Stop();
  Pump();  // frees what arrived after the test stopped reading
  app.table = nullptr;
  CVekSocket::UnregisterWindowClass();
  platform::clock::SetReal();
  AppFixture::TearDown();
}

// The chair goes both into the command line and into the seat record at that index, so it must be
// a valid seat. If parsing fails, the assertion returns before the record is written.
void TableHarness::Identity(int chair, bool lookOn) {
  CommandLine("12|127.0.0.1|" + std::to_string(kRoom) + "|0|0|" + std::to_string(kUser) + "|" +
              std::to_string(kTableNo) + "|" + std::to_string(chair) + "|" + (lookOn ? "1" : "0"));
  ASSERT_TRUE(app.ParseLobbyCommandLine());
  GamePlayerRecord& own = app.Seated()[chair];
  own.nUserID = kUser;
  own.nChairNo = chair;
  own.nLookOn = lookOn;
}

// A file that cannot be opened yields an empty string, not an error. Binary mode keeps the line
// endings as they are on disk.
std::string TableHarness::Script(const std::string& name) {
  std::ifstream in(std::string(GAME_SERVER_SCRIPTS) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

::testing::AssertionResult TableHarness::Serve(const std::string& script) {
  // A test may serve a second script; the earlier server is stopped before it is replaced.
  if (server_) server_->Stop();
  server_ = std::make_unique<game_server::GameServer>();
  std::string error;
  if (!server_->Load(script, &error)) return ::testing::AssertionFailure() << "script: " << error;
  if (!server_->Start()) return ::testing::AssertionFailure() << "the server did not start";
  return Join(server_->Port());
}

::testing::AssertionResult TableHarness::Join(int port) {
  // Pump drops packets while this is false. It is set before connecting, so messages from the
  // handshake count too, even when a later step fails.
  joined_ = true;
  int proxyFailed = 0;
  if (!app.connection.Connect("", "127.0.0.1", port, &proxyFailed))
    return ::testing::AssertionFailure() << "no connection\n" << ServerDump();
  CString err;
  int major = 0, minor = 0;
  if (!app.connection.CheckVersion(&err, &major, &minor))
    return ::testing::AssertionFailure() << "version check: " << err.GetString() << "\n" << ServerDump();
  if (!app.connection.EnterGame(&err))
    return ::testing::AssertionFailure() << "enter: " << err.GetString() << "\n" << ServerDump();
  return ::testing::AssertionSuccess();
}

namespace {
fs::path GameAssets() { return fs::path(MJ_ASSETS_DIR) / "game"; }
}  // namespace

::testing::AssertionResult TableHarness::StartIdle(MahjongVariantTable* table) {
  ::testing::AssertionResult served = Serve(Script("enter_idle_image.txt"));
  // The join has to succeed before the table is built, since StartTable may stop the real clock.
  if (!served) return served;
  return StartTable(table);
}

::testing::AssertionResult TableHarness::StartClassic(MahjongVariantTable* table) {
  UseAssets();
  WriteIni(kClassicSkin);
  return StartIdle(table);
}

::testing::AssertionResult TableHarness::HaveAssets() {
  const fs::path common = GameAssets() / "skins" / "Common";
  if (fs::is_directory(common)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the asset tree is missing (" << common.string()
                                       << "): build the assets target";
}

// The pictures and sounds are shared; the ini file stays the test's own.
void TableHarness::UseAssets() {
  // The error code keeps a failed link from throwing. Where file names ignore case, "sound" and
  // "Sound" name the same link, and the second attempt simply fails.
  std::error_code ec;
  for (const char* folder : {"skins", "sound", "Sound"}) {
    const fs::path from = GameAssets() / folder;
    if (fs::exists(from)) fs::create_directory_symlink(from, Path(std::string("bin/") + folder), ec);
  }
}

// May run more than once: the frame and the lobby window are each destroyed only if they still
// exist.
void TableHarness::EndTable() {
  if (frame_) {
    frame_->DestroyWindow();  // the pane shuts the engine down first
    frame_ = nullptr;
    platform::testing::RunUntilIdle();
  }
  // The main frame's end posts the quit; left queued, it would stop the next
  // test of this process from dispatching anything.
  MSG quit;
  while (::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  app.m_pMainWnd = nullptr;
  if (lobby_.m_hWnd) lobby_.DestroyWindow();
}

::testing::AssertionResult TableHarness::StartTable(MahjongVariantTable* table, CSize cell) {
  table_ = table;
  // The table stays the caller's; only the pointer is stored here and in the app.
  app.table = table;
  // The engine runs on the manual clock; the socket is done with by now.
  if (!realClock_) platform::clock::SetManual(1000000);
  app.SetSeatCount(4);
  lobby_.CreateEx(0, AfxRegisterWndClass(0), "lobby", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  app.SetHallWindow(lobby_.GetSafeHwnd());
  frame_ = new HarnessFrame;
  frame_->onServerMessage = &onServerMessage;
  // The frame holds the whole pane, so that its pixels can be read.
  const CRect frameRect(0, 0, std::max(1024, static_cast<int>(cell.cx) + 2),
                        std::max(768, static_cast<int>(cell.cy) + 2));
  // The frame is at least 1024 by 768, and otherwise two pixels larger than the cell each way: a
  // 1280 by 960 cell gives 1282 by 962.
  if (!frame_->Create(nullptr, "table", WS_POPUP | WS_VISIBLE, frameRect))
    return ::testing::AssertionFailure() << "no frame";
  app.m_pMainWnd = frame_;
  auto* pane = new CMJGameTableView2;
  if (!pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(CPoint(0, 0), cell), frame_, AFX_IDW_PANE_FIRST,
                    nullptr))
    return ::testing::AssertionFailure() << "no table pane";
  frame_->pane = pane;
  // The engine must be attached before WM_VIEW_INIT is sent, because that message starts it;
  // IsReady below confirms that it did.
  if (!pane->AttachEngine(table)) return ::testing::AssertionFailure() << "the engine was not attached";
  pane->SendMessage(WM_VIEW_INIT);
  platform::testing::RunUntilIdle();
  if (!table->IsReady()) return ::testing::AssertionFailure() << "the pane did not start the engine";
  return ::testing::AssertionSuccess();
}

// Handles the packets already queued and returns how many belonged to the current connection.
// Packets from an earlier connection are released without being counted.
int TableHarness::Pump() {
  int count = 0;
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, WM_VEK_MESSAGE, WM_VEK_MESSAGE, PM_REMOVE)) {
    // A null window peeks window messages as well as thread messages; only the latter carry
    // relayed packets here.
    if (msg.hwnd != nullptr) continue;
    auto* envelope = reinterpret_cast<VekEnvelope*>(msg.wParam);
    auto* message = reinterpret_cast<VekMessage*>(msg.lParam);
    if (envelope && message && envelope->nConnectionId == app.connection.GetConnectionId() && joined_) {
      const int id = message->header.nId;
      const size_t length = message->nBodyLength > 0 ? static_cast<size_t>(message->nBodyLength) : 0;
      // Closing and error events are not dispatched but still count, so PumpUntil can wait for
      // them.
      if (id != VEK_EVENT_CLOSED && id != VEK_EVENT_ERROR)
        app.notify.Dispatch(id, message->pBody, message->pBody ? length : 0);
      ++count;
    }
    FreeRelayedPacket(msg.wParam, msg.lParam);
  }
  dispatched_ += count;
  return count;
}

// The target is relative to what was handled before: with 5 dispatched and a count of 2 it waits
// for 7, and one Pump may overshoot it. The timeout starts afresh at each wait, so it limits the
// gap between posted messages, not the total time.
bool TableHarness::PumpUntil(int count, DWORD timeoutMs) {
  const int target = dispatched_ + count;
  while (dispatched_ < target) {
    Pump();
    if (dispatched_ >= target) break;
    if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs, QS_POSTMESSAGE) == WAIT_TIMEOUT) return false;
  }
  return true;
}

void TableHarness::Frames(int count) {
  const DWORD interval = table_ ? table_->GetFrameInterval() : 30;
  platform::testing::RunFor(interval * static_cast<DWORD>(count));
}

void TableHarness::Time(DWORD ms) { platform::testing::RunFor(ms); }

TileRecord* TableHarness::Record(int kind, int seat, int index) {
  return table_ ? table_->GetTileRecord(kind, seat, index) : nullptr;
}

bool TableHarness::SpriteOf(const TileRecord* record, BoundSprite* out) {
  // Index 0 means no sprite, so valid indexes run from 1 to kTileEntities - 1. On false, the
  // output is left untouched.
  if (!table_ || !record || record->nObject <= 0 || record->nObject >= kTileEntities) return false;
  Entity* entity = table_->TileEntities()[record->nObject].entity;
  if (!entity || entity->GetKind() != BIT_SINGLE || !entity->GetKindData()) return false;
  const PictureData* picture = PictureEntity(*entity).Data();
  if (!picture) return false;
  out->entityId = entity->GetId();
  out->picture = picture->pictureId;
  out->source = RECT{picture->sourceX, picture->sourceY, picture->sourceX + picture->width,
                     picture->sourceY + picture->height};
  out->centre = POINT{entity->GetX(), entity->GetY()};
  return true;
}

// Pane client coordinates to the frame's surface, which holds the whole window.
uint32_t TableHarness::PanePixel(int x, int y) {
  if (!Pane()) return 0;
  POINT p{x, y};
  ::ClientToScreen(Pane()->m_hWnd, &p);
  // The surface starts at the window's corner, so screen positions are taken relative to it:
  // screen x 105 in a window at 100 reads column 5.
  RECT window{};
  ::GetWindowRect(frame_->m_hWnd, &window);
  return platform::testing::PixelAt(frame_->m_hWnd, p.x - window.left, p.y - window.top);
}

// Converts in two steps: the renderer maps world to logical screen, then the result is scaled to
// device size. With a logical width of 1024 and a device width of 512, logical x 300 becomes 150.
// A zero logical size skips the scaling.
POINT TableHarness::PaneOf(int layer, int wx, int wy) {
  if (!table_ || !table_->GetRenderer()) return POINT{wx, wy};
  RECT r{wx, wy, wx + 1, wy + 1};
  table_->GetRenderer()->WorldRectToScreen(layer, r);
  const int lw = table_->GetLogicalWidth(), dw = table_->GetDeviceWidth();
  const int lh = table_->GetLogicalHeight(), dh = table_->GetDeviceHeight();
  return POINT{lw ? r.left * dw / lw : r.left, lh ? r.top * dh / lh : r.top};
}

uint32_t TableHarness::WorldPixel(int layer, int wx, int wy) {
  const POINT p = PaneOf(layer, wx, wy);
  return PanePixel(p.x, p.y);
}

// Shifts by the camera only, without layer or device scaling: with half width 512 and camera x
// 600, world x 700 lands at 612.
CRect TableHarness::PaneRect(const RECT& world) {
  if (!table_) return CRect(world);
  const ViewInfo v = table_->GetView();
  CRect r(world);
  r.OffsetRect(v.halfWidth - v.cameraX, v.halfHeight - v.cameraY);
  return r;
}

RECT TableHarness::EntityBox(const Entity* e) {
  // A quarter turn swaps width and height; 0 and 180 degrees do not.
  const bool turned = std::lround(e->GetAngle()) % 180 != 0;
  const int w = turned ? e->GetHeight() : e->GetWidth(), h = turned ? e->GetWidth() : e->GetHeight();
  // The far edge is the near edge plus the full size, so odd sizes lose no pixel: width 31 at x
  // 100 spans 85 to 116.
  return RECT{e->GetX() - w / 2, e->GetY() - h / 2, e->GetX() - w / 2 + w, e->GetY() - h / 2 + h};
}

int TableHarness::CanvasInk(Entity* canvas, const RECT& area, const std::function<bool(DWORD)>& match, RECT* box) {
  CanvasEntity pixels(*canvas);
  // Starts inside out, so the first match sets all four sides and no match leaves right below
  // left. Unlike the area, the box includes its right and bottom pixels.
  RECT b{area.right, area.bottom, area.left - 1, area.top - 1};
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (match(pixels.GetPixel(x, y))) {
        ++n;
        b = RECT{std::min<LONG>(b.left, x), std::min<LONG>(b.top, y), std::max<LONG>(b.right, x),
                 std::max<LONG>(b.bottom, y)};
      }
  if (box) *box = b;
  return n;
}

RECT TableHarness::LabelNameBox(int seat) {
  Entity* label = table_ ? table_->GetEntity(table_->GetSeatLabelId(seat)) : nullptr;
  if (!label || label->GetKind() != BIT_CANVAS) return RECT{};
  const int w = label->GetWidth(), h = label->GetHeight();
  RECT ink;
  // White, or a ready player's yellow.
  if (!CanvasInk(label, RECT{0, 0, w, h}, [](DWORD p) { return (p & 0xFFFF00) == 0xFFFF00; }, &ink)) return RECT{};
  // Offsets from the label's centre; a turned label swaps them (the name is
  // centred along the label, so either turn gives one box).
  const int dx0 = ink.left - w / 2, dx1 = ink.right + 1 - w / 2, dy0 = ink.top - h / 2, dy1 = ink.bottom + 1 - h / 2;
  const int cx = label->GetX(), cy = label->GetY();
  if (std::lround(label->GetAngle()) % 180 == 0) return RECT{cx + dx0, cy + dy0, cx + dx1, cy + dy1};
  // The longer half is used on both sides. With centre (100, 200), dx from -20 to 18 and dy from
  // -6 to 4, the box is 96, 180, 106, 220.
  const int along = std::max(-dx0, dx1);
  return RECT{cx - dy1, cy - along, cx - dy0, cy + along};
}

// Counts white and yellow pixels on the pane, allowing a small colour error: the low byte must be
// near 255 or near 0, so 0xFFFF80 is not counted.
int TableHarness::NamePixels(const CRect& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const uint32_t p = PanePixel(x, y);
      n += ((p >> 8) & 0xFF) >= 0xF8 && ((p >> 16) & 0xFF) >= 0xF8 && ((p & 0xFF) >= 0xF8 || (p & 0xFF) <= 0x08);
    }
  return n;
}

void TableHarness::MouseAt(int layer, int wx, int wy) {
  const POINT p = PaneOf(layer, wx, wy);
  platform::testing::InjectInput(Pane()->GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  Frames(2);
}

void TableHarness::ClickAt(int layer, int wx, int wy) {
  const POINT p = PaneOf(layer, wx, wy);
  // Each message gets its own frame, so the engine can see the move, the press and the release
  // separately.
  for (UINT msg : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}) {
    platform::testing::InjectInput(Pane()->GetSafeHwnd(), msg, msg == WM_LBUTTONDOWN ? WPARAM{MK_LBUTTON} : WPARAM{0},
                                   MAKELPARAM(p.x, p.y));
    Frames(1);
  }
  Frames(2);
}

std::vector<std::string> TableHarness::ChatLines() const {
  return frame_ ? frame_->chat.lines : std::vector<std::string>{};
}

bool TableHarness::SaveShot(const std::string& name) { return frame_ && shots::Save(frame_->m_hWnd, name); }

std::vector<std::string> TableHarness::ServerLog() const {
  return server_ ? server_->Log() : std::vector<std::string>{};
}

std::string TableHarness::ServerDump() const {
  std::string all;
  // Long log lines are cut to 240 characters to keep failure messages readable.
  for (const std::string& line : ServerLog()) all += line.substr(0, 240) + "\n";
  return all;
}

}  // namespace table_harness
