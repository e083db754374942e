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
#include <string_view>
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

  // Reads the pending events, in order. Dear ImGui (1.86) reads keys and mouse buttons once per
  // frame, so an event that would undo or overtake what ImGui's text editing has not yet seen
  // waits in SDL's queue for the next frame, with everything behind it: the release of a key
  // pressed for ImGui in this pump (else a quick Enter or Backspace is never seen), and a press
  // after keys or text that went to ImGui (else the click ends the edit before the last
  // characters land). Each pump handles at least one event.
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

  // Opens a web link in the device's browser. Only http:// and https:// links with a host and
  // no spaces or control characters are passed on (to the system's own URL handler, never a
  // shell); anything else is refused. True when the system took it.
  bool OpenUrl(std::string_view url);
  static bool IsWebLink(std::string_view url);

  // The SDL scancode's key (None for keys the game does not know); exposed for tests.
  static KeyCode KeyFromScancode(int scancode);

  // Handles one SDL_Event (given as a pointer to it); PumpEvents calls this for each.
  void HandleEvent(const void* sdlEvent);
  // Whether PumpEvents leaves this event (an SDL_Event*) for the next frame.
  bool WaitsForNextFrame(const void* sdlEvent) const;

 private:
  int FingerId(int64_t sdlFinger, bool create);
  void ReleaseFinger(int64_t sdlFinger);
  Vector2 WindowToPixels(float x, float y) const;  // window units, top-left -> bottom-left px
  bool OverlayTakesPointer(Vector2 pixels) const;  // pixels from the bottom-left
  bool ImGuiOwnsText() const;
  void TellImGuiPointer(bool inside);

  Window& window_;
  World& world_;
  bool quit_ = false;
  bool cursorLocked_ = false;
  bool mouseDown_[3] = {false, false, false};
  bool overlayDown_[3] = {false, false, false};  // presses the overlay took
  // This pump's hand-over to ImGui's text editing, which it sees at the next frame.
  bool imguiGotKeys_ = false;
  std::vector<int> imguiKeysDown_;  // scancodes pressed for ImGui in this pump
  bool pressedOutsideOverlay_ = false;
  Vector2 mouse_;
  std::vector<int64_t> fingers_;  // index = our pointer id; -1 free
  std::filesystem::path shotPath_;
  int shotFrames_ = -1;  // frames left before the scheduled screenshot; -1 none
  bool shotTaken_ = false, shotOk_ = false;
};

}  // namespace gb
