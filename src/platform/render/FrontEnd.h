// FrontEnd: runs a window for one world. It turns SDL's events into the world's input (keys,
// mouse buttons, mouse motion and wheel into VirtualInput; the mouse and every touch finger into
// UiSystem pointer events, several fingers at once; typed text into the focused input field) and
// handles the developer keys: F1 overlay, F11 fullscreen, F12 screenshot, Escape unlocks the
// cursor. It is the world's service, so game code can lock the cursor.
//
//   FrontEnd front(*window, world);
//   while (!front.quitRequested()) {
//     front.PumpEvents();      // input for the frame about to run
//     world.Tick(dt);          // the Renderer draws in OnRender
//     front.Present();
//   }
//   world.frontEnd().SetCursorLocked(true);   // mouse look
//
// Pointer ids: the mouse is -1 (left button), -2 (right), -3 (middle); each finger gets the
// lowest free id from 0 while it touches. Positions are drawable pixels from the bottom-left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/core/Math.h"

namespace gb {

class Window;
class World;
enum class KeyCode : uint8_t;

class FrontEnd {
 public:
  FrontEnd(Window& window, World& world);
  ~FrontEnd();
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  // Reads every pending event.
  void PumpEvents();
  void Present();
  // The window was closed (or the world's application asked to quit).
  bool quitRequested() const;

  // Relative mouse mode: the cursor hides and mouse motion only turns the view.
  void SetCursorLocked(bool locked);
  bool cursorLocked() const { return cursorLocked_; }

  // Where F12 saves gravbox-YYYYMMDD-HHMMSS.png.
  std::filesystem::path screenshotDir = ".";

  // For --screenshot FILE --frames N: after the Nth presented frame the image is written to path
  // and quitRequested() turns true. screenshotResult() then tells whether writing worked.
  void ScheduleScreenshot(std::filesystem::path path, int frames);
  bool screenshotTaken() const { return shotTaken_; }
  bool screenshotResult() const { return shotOk_; }

  // The SDL scancode's key (None for keys the game does not know); exposed for tests.
  static KeyCode KeyFromScancode(int scancode);

  // Handles one SDL_Event (given as a pointer to it); PumpEvents calls this for each.
  void HandleEvent(const void* sdlEvent);

 private:
  int FingerId(int64_t sdlFinger, bool create);
  void ReleaseFinger(int64_t sdlFinger);
  Vector2 WindowToPixels(float x, float y) const;  // window units, top-left -> bottom-left px
  bool ImGuiWantsMouse() const;
  bool ImGuiWantsText() const;

  Window& window_;
  World& world_;
  bool quit_ = false;
  bool cursorLocked_ = false;
  bool mouseDown_[3] = {false, false, false};
  Vector2 mouse_;
  std::vector<int64_t> fingers_;  // index = our pointer id; -1 free
  std::filesystem::path shotPath_;
  int shotFrames_ = -1;  // frames left before the scheduled screenshot; -1 none
  bool shotTaken_ = false, shotOk_ = false;
};

}  // namespace gb
