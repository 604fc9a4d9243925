// The SDL2 display: one display thread owns SDL. Every visible top-level
// window is an SDL window showing its surface; only changed areas are copied
// and updated. SDL input becomes the layer's device input (platform/user/
// input.h), which posts the messages to the owning window's thread, so a
// window of another thread keeps working while the UI thread blocks. Every
// call from the window layer only queues work for the display thread and
// returns: the display thread never waits for a window thread.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/display.h"
#include "platform/user/cursor.h"

namespace platform::display {

class SdlBackend : public Backend {
 public:
  // Starts the display thread; null when SDL's video cannot start.
  static SdlBackend* Start();

  const char* Name() const override { return "sdl"; }
  std::shared_ptr<Surface> CreateSurface(HWND top, int width, int height) override;
  void DestroySurface(HWND top) override;
  void PlaceWindow(HWND top, const RECT& screen, bool visible) override;
  void Present(HWND top, const RECT& changed) override;
  void PumpInput() override {}  // the display thread turns input into messages itself
  void Wake() override;
  void SetCursor(HCURSOR cursor) override;
  void CapturePointer(bool on) override;
  void WarpPointer(POINT screen) override;
  RECT ScreenRect() override;
  RECT WorkArea() override;
  RECT Decorations(HWND top) override;
  // X11 only (platform/display/sdl/sdl_screen.cpp).
  bool ReadScreen(const RECT& screen, Surface* into) override;

  // For tests and tools; each waits for the display thread to finish what
  // was queued before it. Never call them on the display thread.
  void Sync();
  // The SDL window id of a top-level window, 0 while it has none.
  Uint32 WindowIdOf(HWND top);
  bool WindowVisible(HWND top);
  // What the SDL window shows now, as 0x00RRGGBB, rows top-down.
  bool ReadShown(HWND top, int* width, int* height, std::vector<uint32_t>* pixels);
  // The surface area last copied to the SDL window.
  RECT LastUpload(HWND top);
  // The SDL window's title (UTF-8): the window text at its first show.
  std::string TitleOf(HWND top);
  // The system cursor shown (false while hidden).
  bool ShownCursorShape(CursorShape* shape);
  bool MouseCaptured();
  // Runs `fn` on the display thread with the window's SDL window (null while
  // it has none): what a window manager would do to it.
  void WithWindow(HWND top, const std::function<void(SDL_Window*)>& fn);

 private:
  SdlBackend() = default;
  struct Win {
    std::shared_ptr<Surface> surface;
    SDL_Window* sdl = nullptr;
    RECT placed{0, 0, 0, 0};  // screen rectangle as the layer sees it
    uint32_t serial = 0;      // the layer's geometry requests applied (Backend::RequestSerial)
    RECT actual{0, 0, 0, 0};  // where the window system has it: asked for, or as it last said
    bool visible = false;
    bool decorated = false;     // the window system frames it (a captioned window)
    bool bordersKnown = false;
    RECT borders{0, 0, 0, 0};   // its frame's thickness, side by side
    SIZE shownSize{0, 0};       // the window surface's size at the last copy
    RECT lastUpload{0, 0, 0, 0};  // surface area last copied to the screen
    std::vector<uint32_t> staging;  // the changed area, copied out of the surface under its lock
  };

  void Run(std::promise<bool>* started);
  void Post(std::function<void()> fn);
  void Kick();  // wakes the display thread unless a wake is on its way
  void Call(std::function<void()> fn);
  void HandleEvent(const SDL_Event& e);
  void RunQueued();
  void PresentNow(HWND top, RECT r);
  void EnsureWindow(HWND top, Win& w);
  HWND WindowOfId(Uint32 id);
  POINT ToScreen(HWND top, int x, int y);
  void FollowOutside();
  void SystemMoved(HWND top, Win& w, const SDL_WindowEvent& e);
  bool LearnBorders(HWND top, Win& w);
  void Report(HWND top, const Win& w);

  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  std::map<HWND, RECT> pendingPresents_;
  std::map<HWND, std::shared_ptr<Surface>> surfaces_;
  RECT screen_{0, 0, 1024, 768};
  RECT work_{0, 0, 1024, 768};
  POINT origin_{0, 0};  // where the layer's screen (0, 0) lies on SDL's display
  std::map<HWND, RECT> borders_;   // the decorations each framed window has
  RECT lastBorders_{0, 0, 0, 0};   // the latest seen, the guess for a window not yet framed
  Uint32 wakeEvent_ = 0;
  bool wakePending_ = false;

  // The display thread's own.
  std::map<HWND, Win> wins_;
  SDL_Cursor* cursors_[16] = {};
  bool cursorShown_ = true;
  CursorShape shape_ = CursorShape::Arrow;
  bool captured_ = false;
  POINT pointer_{0, 0};
  HWND pointerWindow_ = nullptr;  // the window SDL last reported the pointer in
  bool followed_ = false;          // pointer_ came from the desktop-wide position
};

// The SDL backend when it is the one in use, else null.
SdlBackend* Sdl();

// SDL key codes to Windows virtual-key codes (0: a key the layer has no code for).
BYTE VirtualKeyOf(SDL_Keycode key, SDL_Scancode scan);

}  // namespace platform::display
