// The game window: an SDL2 window with an OpenGL 3.3 core context (or OpenGL ES 3.0 where that is
// all the device has), resizable, with a fullscreen toggle and a vsync switch.
//
//   std::string error;
//   auto window = Window::Create({.title = "Gravbox", .width = 1280, .height = 720}, &error);
//   if (!window) { log.Error("no window: {}", error); ... }   // run headless instead
//   ... draw ...
//   window->Present();
//
// Sizes are in drawable pixels (what GL renders to), which differ from window units on HiDPI
// screens. No window at all is the headless mode: the app simply does not create one.
#pragma once

#include <memory>
#include <string>

namespace gb {

struct WindowOptions {
  std::string title = "Gravbox";
  int width = 1280, height = 720;  // window units
  bool fullscreen = false;         // desktop-sized borderless fullscreen
  bool vsync = true;
  bool resizable = true;
  bool hidden = false;  // created but not shown (tools); tests use a shown window under Xvfb
};

class Window {
 public:
  // Null with a reason in *error when SDL video or a GL 3.3 / ES 3.0 context cannot start.
  static std::unique_ptr<Window> Create(const WindowOptions& options, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int width() const;   // drawable pixels
  int height() const;  // drawable pixels
  // Drawable pixels per window unit (1 except on HiDPI screens); SDL mouse and finger events
  // come in window units.
  float pixelScale() const;
  void SetSize(int width, int height);  // window units

  bool fullscreen() const { return fullscreen_; }
  void SetFullscreen(bool on);
  void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
  bool vsync() const { return vsync_; }
  void SetVSync(bool on);
  void SetTitle(const std::string& title);

  // True for an OpenGL ES context; shaders then take the "#version 300 es" line.
  bool isGles() const { return gles_; }
  const std::string& glVersion() const { return glVersion_; }
  const std::string& glRenderer() const { return glRenderer_; }

  // Shows the frame drawn since the last Present.
  void Present();

  // The SDL_Window* and SDL_GLContext, for the render module's own files only.
  void* sdlWindow() const { return window_; }
  void* glContext() const { return context_; }
  void MakeCurrent();

 private:
  Window() = default;
  void* window_ = nullptr;
  void* context_ = nullptr;
  bool fullscreen_ = false;
  bool vsync_ = true;
  bool gles_ = false;
  std::string glVersion_, glRenderer_;
};

}  // namespace gb
