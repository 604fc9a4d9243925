// The engine drawing in a window: a background, a sprite travelling a lap of
// chained moves with a trail of sparks, and a text button, all made in code,
// animated by timed actions and drawn by the engine's renderer.
//   engine_demo [--seconds N] [--auto-click]   (MJ_DISPLAY=sdl|headless chooses the backend)
// The button is an engine text button whose click opens the engine's message
// box; --auto-click clicks it and then the box's OK through SDL's own event
// queue, so a screenshot shows input taken the real way.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/core/engine_memory.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/core/seams.h"
#include "engine/core/widgets.h"
#include "engine/core/world.h"
#include "engine/render/drawing_renderer.h"
#include "engine/render/kind_data.h"
#include "platform/display/display.h"
#include "platform/display/sdl/sdl_backend.h"
#include "platform/kernel/clock.h"
#include "platform/user/user.h"
#include "tools/engine_host/engine_host.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr UINT kBackground = 1, kBall = 2, kSpark = 4;

std::unique_ptr<ImageInfo> NewPicture(int w, int h, UINT flags) {
  auto p = std::make_unique<ImageInfo>();
  p->width = static_cast<WORD>(w);
  p->height = static_cast<WORD>(h);
  p->frameCount = 1;
  p->flags = flags;
  p->dataSize = static_cast<UINT>(w * h * 4);
  p->pixels = new BYTE[p->dataSize]();
  return p;
}

uint32_t* Pixels(ImageInfo& p) { return reinterpret_cast<uint32_t*>(p.pixels); }

// A blue-green gradient with a light grid: the table cloth.
std::unique_ptr<ImageInfo> MakeBackground() {
  auto p = NewPicture(kWidth, kHeight, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t g = 60 + y * 100 / kHeight, b = 40 + x * 80 / kWidth;
      if (x % 40 == 0 || y % 40 == 0) g += 30, b += 30;
      Pixels(*p)[y * kWidth + x] = 0xFF000000u | 0x10u << 16 | g << 8 | b;
    }
  return p;
}

// A shaded ball with a soft edge (per-pixel alpha).
std::unique_ptr<ImageInfo> MakeBall(int d) {
  auto p = NewPicture(d, d, IMAGE_ALPHA);
  const double r = d / 2.0;
  for (int y = 0; y < d; ++y)
    for (int x = 0; x < d; ++x) {
      const double dist = std::hypot(x + 0.5 - r, y + 0.5 - r);
      if (dist >= r) continue;
      const double edge = std::min(1.0, (r - dist) / 2.0);
      const double light = 1.0 - std::hypot(x - r * 0.6, y - r * 0.6) / (d * 1.2);
      const uint32_t a = static_cast<uint32_t>(edge * 255);
      const uint32_t red = static_cast<uint32_t>(230 * light + 25), green = static_cast<uint32_t>(120 * light);
      Pixels(*p)[y * d + x] = a << 24 | red << 16 | green << 8 | 30;
    }
  return p;
}

// A small bright spark for the trail (per-pixel alpha, soft edge).
std::unique_ptr<ImageInfo> MakeSpark(int d) {
  auto p = NewPicture(d, d, IMAGE_ALPHA);
  const double r = d / 2.0;
  for (int y = 0; y < d; ++y)
    for (int x = 0; x < d; ++x) {
      const double dist = std::hypot(x + 0.5 - r, y + 0.5 - r);
      if (dist >= r) continue;
      const uint32_t a = static_cast<uint32_t>(255 * (1.0 - dist / r));
      Pixels(*p)[y * d + x] = a << 24 | 0xFFE060u;
    }
  return p;
}

std::map<UINT, std::unique_ptr<ImageInfo>> g_pictures;

constexpr UINT kLegDone = 1001, kLapDone = 1002;
constexpr POINT kWaypoints[] = {{560, 90}, {560, 390}, {320, 240}, {80, 390}, {80, 90}};

class DemoGame : public EngineSystem {
 public:
  void OnStart() override {
    auto* renderer = dynamic_cast<DrawingRenderer*>(GetSceneWorld().GetRenderer());
    if (renderer) renderer->SetBackgroundImage(kBackground, 0, 0, kWidth, kHeight, 1);
    ball_ = CreatePictureEntity(2, 80, 90, kBall, 0, 0, 0, 0, 0, 0xFF00FF);
    trail_ = CreateParticleEntity(2, 80, 90, kSpark, 0, 0, 10, 10, 0, RisingParticleSpawn, RisingParticleUpdate, 0);
    if (!ball_ || !trail_) return;
    ball_->SetZ(2);
    // The emitter follows the ball; it covers the screen so it is never culled.
    trail_->SetSize(kWidth, kHeight);
    ball_->AddChild(trail_, LINK_POS);
    for (Entity* e : {ball_, trail_}) ShowNow(e);
    auto* params = static_cast<RisingParticleParams*>(NewMessageBlock(sizeof(RisingParticleParams)));
    if (params) *params = RisingParticleParams{12, 12, 25, 2, 1};
    ParticleEntity(*trail_).SetEmission(1000000, 15, params);
    StartParticles(trail_, 0, 0, 0, FALSE);
    StartLap();
  }
  INT OnGameMessage(EngineMessage m) override {
    if (m.id == kLegDone) ++legs;
    if (m.id == kLapDone) StartLap();
    return 0;
  }
  int legs = 0, laps = 0;
  INT Particles() const { return trail_ ? ParticleEntity(*trail_).Data()->liveCount : 0; }

 private:
  static void ShowNow(Entity* e) {
    e->Show();
    e->Commit();
  }
  // One Event holds the lap: each move starts when the one before it ends.
  void StartLap() {
    ++laps;
    const UINT event = NewEvent();
    for (const POINT& p : kWaypoints) MoveToSpeed(ball_, event, p.x, p.y, 10, 0, kLegDone, 0, 0);
    MessageAction(0, kLapDone, 0, 0, event);
  }
  Entity* ball_ = nullptr;
  Entity* trail_ = nullptr;
};

// The demo with an engine text button: brighter under the mouse, dim while
// pressed; its click opens the engine's message box with an OK button, whose
// click closes the box again.
class ButtonDemoGame : public DemoGame {
 public:
  static constexpr UINT kClicked = 2001, kBoxClosed = 2002;
  static constexpr POINT kPlace = {kWidth - 100, kHeight - 50};

  void OnStart() override {
    DemoGame::OnStart();
    button_ = RegisterEngineObject(GetSceneWorld(), std::make_unique<AdvancedButton>());
    if (!button_->Create(kClicked, kPlace.x, kPlace.y, 140, 44, TRUE)) return;
    button_->SetBackground(RGB(176, 96, 32), FALSE);
    button_->SetBorderColor(RGB(240, 208, 112), FALSE);
    button_->SetTextColor(RGB(255, 255, 255), FALSE);
    button_->SetCaption("打开消息框", TRUE);
    SetHoverDelay(600);
  }
  INT OnGameMessage(EngineMessage m) override {
    if (m.id == kClicked) {
      ++clicks;
      std::printf("button clicked (%d): message box opened\n", clicks);
      MessageBoxText("<color=65535>引擎消息框</color><break>点击确定关闭", MB_BOX_OK, 1000, -1000, -1000, 100, 80,
                     kBoxClosed, 0, 0);
    } else if (m.id == kBoxClosed) {
      ++closed;
      std::printf("message box closed by OK (%d)\n", closed);
    } else {
      return DemoGame::OnGameMessage(m);
    }
    std::fflush(stdout);
    return 1;
  }
  void ShowMessageBox(MessageBoxRecord* record) override {
    EngineSystem::ShowMessageBox(record);
    box_ = record->entityId;
  }
  POINT ButtonPlace() { return kPlace; }
  // The OK button of the open box (the button's place while none is open).
  POINT OkPlace() {
    Entity* box = GetEntity(box_);
    Entity* ok = box && box->GetChildCount() > 0 ? box->GetChild(0) : nullptr;
    return ok ? POINT{ok->GetX(), ok->GetY()} : kPlace;
  }
  int clicks = 0, closed = 0;

 private:
  AdvancedButton* button_ = nullptr;
  UINT box_ = 0;
};

// One SDL event at a point of the pane: a move there, a left press or release.
void PushAt(HWND hwnd, Uint32 type, POINT at) {
  platform::display::SdlBackend* sdl = platform::display::Sdl();
  if (!sdl) return;
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.windowID = sdl->WindowIdOf(hwnd);
    e.motion.x = at.x;
    e.motion.y = at.y;
  } else {
    e.button.windowID = sdl->WindowIdOf(hwnd);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = at.x;
    e.button.y = at.y;
  }
  SDL_PushEvent(&e);
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage =
      "usage: engine_demo [--seconds N] [--auto-click]\n"
      "  the engine in a window: a sprite moved by chained actions with a spark trail\n"
      "  --seconds N    close after N seconds (default 10)\n"
      "  --auto-click   click the button, then the message box's OK, through SDL's input\n"
      "  --help         this text\n"
      "  MJ_DISPLAY=sdl|headless chooses the display\n";
  int seconds = 10;
  bool autoClick = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 10);
      if (!end || *end || v <= 0 || v > 3600) {
        std::fprintf(stderr, "engine_demo: bad --seconds %s (try --help)\n", argv[i]);
        return 2;
      }
      seconds = static_cast<int>(v);
    } else if (std::strcmp(argv[i], "--auto-click") == 0) {
      autoClick = true;
    } else {
      std::fprintf(stderr, "engine_demo: unknown argument %s (try --help)\n", argv[i]);
      return 2;
    }
  }
  std::printf("display backend: %s\n", platform::display::Current().Name());
  std::fflush(stdout);

  g_pictures[kBackground] = MakeBackground();
  g_pictures[kBall] = MakeBall(48);
  g_pictures[kSpark] = MakeSpark(10);
  engine::GetSeams().pictures = [](UINT id) -> const ImageInfo* {
    auto it = g_pictures.find(id);
    return it == g_pictures.end() ? nullptr : it->second.get();
  };
  int legs = 0, laps = 0, particles = 0;
  {
    auto game = std::make_unique<ButtonDemoGame>();
    engine_host::HostPane pane(60, 60, kWidth, kHeight);
    if (!pane.AttachEngine(game.get())) {
      std::fprintf(stderr, "engine_demo: the engine did not attach\n");
      return 1;
    }
    ShowWindow(pane.Window(), SW_SHOW);
    pane.Start();
    const DWORD begin = GetTickCount();
    const DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
    // The visit: in at 1 s, pressed at 2 s, released at 2.5 s (the box
    // opens); then to the box's OK at 6 s, pressed and released (it closes).
    const DWORD at[] = {1000, 2000, 2500, 6000, 6500, 7000};
    const Uint32 what[] = {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                           SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP};
    size_t next = autoClick ? 0 : std::size(at);
    if (autoClick && !platform::display::Sdl()) std::fprintf(stderr, "engine_demo: --auto-click needs SDL\n");
    MSG m;
    while (static_cast<int>(end - GetTickCount()) > 0 && IsWindow(pane.Window())) {
      if (next < std::size(at) && GetTickCount() - begin >= at[next])
        PushAt(pane.Window(), what[next], next < 3 ? game->ButtonPlace() : game->OkPlace()), ++next;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      Sleep(1);
    }
    legs = game->legs, laps = game->laps, particles = game->Particles();
  }
  engine::ResetSeams();
  std::printf("%d legs of %d laps moved, %d sparks alive at the end\n", legs, laps, particles);
  return 0;
}
