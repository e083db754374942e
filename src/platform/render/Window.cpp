/*
 * Opens an SDL window with a GL context and wraps its size, fullscreen, vsync and buffer swap.
 * Create starts SDL video if needed, tries desktop GL and then GL ES, makes the context current
 * and only then reads the version strings and sets vsync, because those calls act on the current
 * context. A failure returns null with the reasons collected so far, and the destructor releases
 * whatever had been created. The fullscreen and vsync flags follow what SDL accepted rather than
 * what was asked for.
 */
#include "platform/render/Window.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

namespace gb {

namespace {

// SDL video is started once per process and stays up: tests and the app may open and close
// several windows, and SDL_Quit in between would also stop audio and events others use.
bool StartVideo(std::string* error) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // Asks X11 window managers to leave the desktop compositor running while the window is open.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // fingers arrive as fingers only
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // and the mouse as the mouse only
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (error) *error = std::string("SDL video: ") + SDL_GetError();
    return false;
  }
  return true;
}

void SetContextAttributes(bool gles) {
  // Clears what an earlier attempt set. The attributes are read when the window and context are
  // created, so this function has to run before both.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
}

}  // namespace

std::unique_ptr<Window> Window::Create(const WindowOptions& options, std::string* error) {
  if (!StartVideo(error)) return nullptr;
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<Window> w(new Window());
  std::string why;
  // Desktop GL 3.3 core first; ES 3.0 is what phones (and some desktops) offer instead.
  for (bool gles : {false, true}) {
    SetContextAttributes(gles);
    // Every attempt gets a new window, since the GL attributes also decide the pixel format the
    // window is created with.
    SDL_Window* sdl =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         options.width, options.height, flags);
    if (!sdl) {
      why += std::string(gles ? " ES 3.0 window: " : "GL 3.3 window: ") + SDL_GetError() + ";";
      continue;
    }
    SDL_GLContext ctx = SDL_GL_CreateContext(sdl);
    if (!ctx) {
      why +=
          std::string(gles ? " ES 3.0 context: " : "GL 3.3 core context: ") + SDL_GetError() + ";";
      // Without this the failed desktop attempt would leave a second window open beside the ES
      // one.
      SDL_DestroyWindow(sdl);
      continue;
    }
    w->window_ = sdl;
    w->context_ = ctx;
    w->gles_ = gles;
    break;
  }
  if (!w->window_) {
    if (error) *error = "no OpenGL context:" + why;
    return nullptr;
  }
  w->fullscreen_ = options.fullscreen;
  w->MakeCurrent();
  // Epoxy encodes the version as ten times major plus minor, so 3.3 reads as 33 and ES 3.0 as 30.
  const int version = epoxy_gl_version();
  if (version < 30) {
    if (error) *error = "OpenGL " + std::to_string(version) + " is too old (need 3.3 or ES 3.0)";
    // Dropping the unique_ptr here runs the destructor, which frees the context and the window.
    return nullptr;
  }
  w->glVersion_ = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  w->glRenderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  w->SetVSync(options.vsync);
  return w;
}

Window::~Window() {
  // The context goes before the window it draws to.
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
}

void Window::MakeCurrent() {
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
}

int Window::width() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
  return w;
}

int Window::height() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
  return h;
}

float Window::pixelScale() const {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(static_cast<SDL_Window*>(window_), &ww, &wh);
  // 2560 drawable pixels over 1280 window units give 2. A width of 0 yields 1 instead of a
  // division by zero.
  return ww > 0 ? static_cast<float>(width()) / ww : 1.0f;
}

void Window::SetSize(int width, int height) {
  SDL_SetWindowSize(static_cast<SDL_Window*>(window_), width, height);
}

void Window::SetFullscreen(bool on) {
  // SDL returns 0 on success. After a refusal the flag keeps its old value, so ToggleFullscreen
  // requests the same mode again.
  if (SDL_SetWindowFullscreen(static_cast<SDL_Window*>(window_),
                              on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
    fullscreen_ = on;
}

void Window::SetVSync(bool on) {
  // Adaptive vsync first (tears instead of halving the rate when a frame is late).
  if (on && SDL_GL_SetSwapInterval(-1) == 0) {
    vsync_ = true;
    return;
  }
  // If SDL refuses, the flag takes the opposite of the request: a failed switch to on is reported
  // as off.
  vsync_ = SDL_GL_SetSwapInterval(on ? 1 : 0) == 0 ? on : !on;
}

void Window::SetTitle(const std::string& title) {
  SDL_SetWindowTitle(static_cast<SDL_Window*>(window_), title.c_str());
}

void Window::Present() {
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

}  // namespace gb
