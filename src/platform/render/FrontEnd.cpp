#include "platform/render/FrontEnd.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>

#include "platform/engine/World.h"
#include "platform/input/KeyCode.h"
#include "platform/render/ImGuiBackend.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/ui/UiSystem.h"

namespace gb {

namespace {

struct ScancodeKey {
  SDL_Scancode scancode;
  KeyCode key;
};

// By physical position (scancode), so WASD stays WASD on any keyboard layout.
const ScancodeKey kKeys[] = {
    {SDL_SCANCODE_A, KeyCode::A},
    {SDL_SCANCODE_B, KeyCode::B},
    {SDL_SCANCODE_C, KeyCode::C},
    {SDL_SCANCODE_D, KeyCode::D},
    {SDL_SCANCODE_E, KeyCode::E},
    {SDL_SCANCODE_F, KeyCode::F},
    {SDL_SCANCODE_G, KeyCode::G},
    {SDL_SCANCODE_H, KeyCode::H},
    {SDL_SCANCODE_I, KeyCode::I},
    {SDL_SCANCODE_J, KeyCode::J},
    {SDL_SCANCODE_K, KeyCode::K},
    {SDL_SCANCODE_L, KeyCode::L},
    {SDL_SCANCODE_M, KeyCode::M},
    {SDL_SCANCODE_N, KeyCode::N},
    {SDL_SCANCODE_O, KeyCode::O},
    {SDL_SCANCODE_P, KeyCode::P},
    {SDL_SCANCODE_Q, KeyCode::Q},
    {SDL_SCANCODE_R, KeyCode::R},
    {SDL_SCANCODE_S, KeyCode::S},
    {SDL_SCANCODE_T, KeyCode::T},
    {SDL_SCANCODE_U, KeyCode::U},
    {SDL_SCANCODE_V, KeyCode::V},
    {SDL_SCANCODE_W, KeyCode::W},
    {SDL_SCANCODE_X, KeyCode::X},
    {SDL_SCANCODE_Y, KeyCode::Y},
    {SDL_SCANCODE_Z, KeyCode::Z},
    {SDL_SCANCODE_0, KeyCode::Alpha0},
    {SDL_SCANCODE_1, KeyCode::Alpha1},
    {SDL_SCANCODE_2, KeyCode::Alpha2},
    {SDL_SCANCODE_3, KeyCode::Alpha3},
    {SDL_SCANCODE_4, KeyCode::Alpha4},
    {SDL_SCANCODE_5, KeyCode::Alpha5},
    {SDL_SCANCODE_6, KeyCode::Alpha6},
    {SDL_SCANCODE_7, KeyCode::Alpha7},
    {SDL_SCANCODE_8, KeyCode::Alpha8},
    {SDL_SCANCODE_9, KeyCode::Alpha9},
    {SDL_SCANCODE_SPACE, KeyCode::Space},
    {SDL_SCANCODE_RETURN, KeyCode::Return},
    {SDL_SCANCODE_ESCAPE, KeyCode::Escape},
    {SDL_SCANCODE_TAB, KeyCode::Tab},
    {SDL_SCANCODE_BACKSPACE, KeyCode::Backspace},
    {SDL_SCANCODE_DELETE, KeyCode::Delete},
    {SDL_SCANCODE_INSERT, KeyCode::Insert},
    {SDL_SCANCODE_HOME, KeyCode::Home},
    {SDL_SCANCODE_END, KeyCode::End},
    {SDL_SCANCODE_PAGEUP, KeyCode::PageUp},
    {SDL_SCANCODE_PAGEDOWN, KeyCode::PageDown},
    {SDL_SCANCODE_LSHIFT, KeyCode::LeftShift},
    {SDL_SCANCODE_RSHIFT, KeyCode::RightShift},
    {SDL_SCANCODE_LCTRL, KeyCode::LeftControl},
    {SDL_SCANCODE_RCTRL, KeyCode::RightControl},
    {SDL_SCANCODE_LALT, KeyCode::LeftAlt},
    {SDL_SCANCODE_RALT, KeyCode::RightAlt},
    {SDL_SCANCODE_UP, KeyCode::UpArrow},
    {SDL_SCANCODE_DOWN, KeyCode::DownArrow},
    {SDL_SCANCODE_LEFT, KeyCode::LeftArrow},
    {SDL_SCANCODE_RIGHT, KeyCode::RightArrow},
    {SDL_SCANCODE_F1, KeyCode::F1},
    {SDL_SCANCODE_F2, KeyCode::F2},
    {SDL_SCANCODE_F3, KeyCode::F3},
    {SDL_SCANCODE_F4, KeyCode::F4},
    {SDL_SCANCODE_F5, KeyCode::F5},
    {SDL_SCANCODE_F6, KeyCode::F6},
    {SDL_SCANCODE_F7, KeyCode::F7},
    {SDL_SCANCODE_F8, KeyCode::F8},
    {SDL_SCANCODE_F9, KeyCode::F9},
    {SDL_SCANCODE_F10, KeyCode::F10},
    {SDL_SCANCODE_F11, KeyCode::F11},
    {SDL_SCANCODE_F12, KeyCode::F12},
    {SDL_SCANCODE_EQUALS, KeyCode::Equals},
    {SDL_SCANCODE_MINUS, KeyCode::Minus},
    {SDL_SCANCODE_COMMA, KeyCode::Comma},
    {SDL_SCANCODE_PERIOD, KeyCode::Period},
    {SDL_SCANCODE_SLASH, KeyCode::Slash},
    {SDL_SCANCODE_BACKSLASH, KeyCode::Backslash},
    {SDL_SCANCODE_SEMICOLON, KeyCode::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, KeyCode::Quote},
    {SDL_SCANCODE_GRAVE, KeyCode::BackQuote},
    {SDL_SCANCODE_LEFTBRACKET, KeyCode::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, KeyCode::RightBracket},
    {SDL_SCANCODE_KP_0, KeyCode::Keypad0},
    {SDL_SCANCODE_KP_1, KeyCode::Keypad1},
    {SDL_SCANCODE_KP_2, KeyCode::Keypad2},
    {SDL_SCANCODE_KP_3, KeyCode::Keypad3},
    {SDL_SCANCODE_KP_4, KeyCode::Keypad4},
    {SDL_SCANCODE_KP_5, KeyCode::Keypad5},
    {SDL_SCANCODE_KP_6, KeyCode::Keypad6},
    {SDL_SCANCODE_KP_7, KeyCode::Keypad7},
    {SDL_SCANCODE_KP_8, KeyCode::Keypad8},
    {SDL_SCANCODE_KP_9, KeyCode::Keypad9},
    {SDL_SCANCODE_KP_PLUS, KeyCode::KeypadPlus},
    {SDL_SCANCODE_KP_MINUS, KeyCode::KeypadMinus},
    {SDL_SCANCODE_KP_ENTER, KeyCode::KeypadEnter},
};

KeyCode MouseKey(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return KeyCode::Mouse0;
    case SDL_BUTTON_RIGHT:
      return KeyCode::Mouse1;
    case SDL_BUTTON_MIDDLE:
      return KeyCode::Mouse2;
    case SDL_BUTTON_X1:
      return KeyCode::Mouse3;
    case SDL_BUTTON_X2:
      return KeyCode::Mouse4;
    default:
      return KeyCode::None;
  }
}

// Mouse buttons as UI pointers: left -1, right -2, middle -3 (see PointerHandler.h).
int MousePointer(int index) {
  // Counting down from the left button keeps mouse pointers negative, clear of finger pointers,
  // which count up from 0.
  return kMouseLeftPointer - index;
}

// Gives the slot in mouseDown_ and the button number for the UI. The side buttons get -1, so they
// reach the game as keys but never the UI.
int MouseIndex(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

// Scans the table in order; a key that is not listed gives None, which HandleEvent does not pass
// to the game.
KeyCode FrontEnd::KeyFromScancode(int scancode) {
  for (const ScancodeKey& k : kKeys)
    if (k.scancode == scancode) return k.key;
  return KeyCode::None;
}

FrontEnd::FrontEnd(Window& window, World& world) : window_(window), world_(world) {
  world_.SetFrontEnd(this);
}

FrontEnd::~FrontEnd() {
  if (world_.tryFrontEnd() == this) world_.SetFrontEnd(nullptr);
  if (cursorLocked_) SDL_SetRelativeMouseMode(SDL_FALSE);
}

bool FrontEnd::quitRequested() const {
  // shotTaken_ is set after a failed screenshot too, so a run that waits for one ends either way.
  return quit_ || shotTaken_ || world_.application().quitRequested();
}

void FrontEnd::ScheduleScreenshot(std::filesystem::path path, int frames) {
  shotPath_ = std::move(path);
  // Counts calls to Present: 3 takes the shot during the third one, and zero or less is raised to
  // 1 so that the next call takes it.
  shotFrames_ = frames < 1 ? 1 : frames;
  shotTaken_ = shotOk_ = false;
}

void FrontEnd::Present() {
  // The frame is read back before it is shown (the back buffer is undefined after the swap).
  if (shotFrames_ > 0 && --shotFrames_ == 0) {
    std::string error;
    Renderer* r = world_.tryRenderer();
    shotOk_ = r && r->SaveScreenshot(shotPath_, &error);
    if (shotOk_)
      world_.log().Info("screenshot saved to {}", shotPath_.string());
    else
      world_.log().Error("screenshot {} failed: {}", shotPath_.string(), r ? error : "no renderer");
    shotTaken_ = true;
    shotFrames_ = -1;
  }
  Renderer* renderer = world_.tryRenderer();
  if (renderer && !renderer->presentNeeded()) {
    renderer->SetPresentMilliseconds(0);  // the window shows this frame already
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  window_.Present();
  if (Renderer* r = renderer)
    r->SetPresentMilliseconds(
        std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count());
}

void FrontEnd::SetCursorLocked(bool locked) {
  if (SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE) == 0) cursorLocked_ = locked;
  // A held cursor points at nothing; the next motion of a free one says where it is.
  if (cursorLocked_) TellImGuiPointer(false);
}

// SDL gives mouse positions in window units with y down. With a pixel scale of 2 and a height of
// 1440, (100, 50) becomes (200, 1340).
Vector2 FrontEnd::WindowToPixels(float x, float y) const {
  const float s = window_.pixelScale();
  return {x * s, static_cast<float>(window_.height()) - y * s};
}

// Decided at the pointer's own position against the overlay as last drawn, not from ImGui's
// hover of the last frame: that lags behind the events, and it counts the field editor (a window
// ImGui lays over our own input field) as ImGui's, which swallowed the first click after typing.
bool FrontEnd::OverlayTakesPointer(Vector2 pixels) const {
  Renderer* r = world_.tryRenderer();
  return r && r->imguiContext() &&
         r->OverlayTakesPointer({pixels.x, static_cast<float>(window_.height()) - pixels.y});
}

// Typed text goes to ImGui while its field editor edits the field the UI has focused now (a
// press earlier in this pump may have moved the focus on), or while one of the overlay's own
// text boxes is active and no press elsewhere in this pump has ended it; else to the UI model
// (so what is typed in the frame before the editor takes a new field lands in that field).
bool FrontEnd::ImGuiOwnsText() const {
  Renderer* r = world_.tryRenderer();
  if (!r || !r->imguiContext()) return false;
  if (const InputField* edited = r->textEditorField()) {
    UiSystem* ui = world_.tryUi();
    return ui && ui->focused() == edited;
  }
  return r->OverlayEditsText() && !pressedOutsideOverlay_;
}

void FrontEnd::TellImGuiPointer(bool inside) {
  if (Renderer* r = world_.tryRenderer())
    r->SetImGuiPointer({mouse_.x, static_cast<float>(window_.height()) - mouse_.y}, inside);
}

// Maps SDL's arbitrary finger ids to small pointer ids, which are indexes into fingers_. A known
// finger keeps its index; a new one takes the first free slot (-1) or extends the list. If fingers
// 0 and 1 are down and 0 lifts, the next touch becomes 0 while the other stays 1. Without create,
// an unknown finger gives -1.
int FrontEnd::FingerId(int64_t sdlFinger, bool create) {
  for (size_t i = 0; i < fingers_.size(); ++i)
    if (fingers_[i] == sdlFinger) return static_cast<int>(i);
  if (!create) return -1;
  for (size_t i = 0; i < fingers_.size(); ++i)
    if (fingers_[i] == -1) {
      fingers_[i] = sdlFinger;
      return static_cast<int>(i);
    }
  fingers_.push_back(sdlFinger);
  return static_cast<int>(fingers_.size() - 1);
}

// Frees the slot without erasing it, since erasing would shift the ids of fingers still down.
void FrontEnd::ReleaseFinger(int64_t sdlFinger) {
  for (auto& f : fingers_)
    if (f == sdlFinger) f = -1;
}

void FrontEnd::PumpEvents() {
  imguiGotKeys_ = false;
  imguiKeysDown_.clear();
  pressedOutsideOverlay_ = false;
  // The frame a scheduled screenshot reads back must be drawn, not left as the one shown.
  if (shotFrames_ == 1)
    if (Renderer* r = world_.tryRenderer()) r->RequestRedraw();
  SDL_PumpEvents();
  SDL_Event e;
  for (bool first = true; SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
       first = false) {
    if (!first && WaitsForNextFrame(&e)) break;  // stays at the head of the queue
    SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    HandleEvent(&e);
  }
}

bool FrontEnd::WaitsForNextFrame(const void* sdlEvent) const {
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  switch (e.type) {
    case SDL_KEYUP:
      return std::find(imguiKeysDown_.begin(), imguiKeysDown_.end(),
                       static_cast<int>(e.key.keysym.scancode)) != imguiKeysDown_.end();
    case SDL_MOUSEBUTTONDOWN:
    case SDL_FINGERDOWN:
      return imguiGotKeys_;
    default:
      return false;
  }
}

void FrontEnd::HandleEvent(const void* sdlEvent) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  VirtualInput& input = world_.input();
  UiSystem* ui = world_.tryUi();
  Renderer* renderer = world_.tryRenderer();
  ImGuiContext* imgui = renderer ? static_cast<ImGuiContext*>(renderer->imguiContext()) : nullptr;
  if (imgui) ImGui::SetCurrentContext(imgui);
  // Typed text goes to exactly one editor: ImGui's (the field editor or an overlay box) when it
  // holds the keyboard, else the UI model's focused field. ImGui sees every other event.
  const bool imguiText = ImGuiOwnsText();
  if (imgui && (e.type != SDL_TEXTINPUT || imguiText)) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      // The modifiers as of this key: SDL's current ones may already be past it (Ctrl+A sent
      // in one burst), and ImGui takes the current ones.
      ImGuiIO& io = ImGui::GetIO();
      const Uint16 mod = e.key.keysym.mod;
      io.KeyShift = (mod & KMOD_SHIFT) != 0;
      io.KeyCtrl = (mod & KMOD_CTRL) != 0;
      io.KeyAlt = (mod & KMOD_ALT) != 0;
      io.KeySuper = (mod & KMOD_GUI) != 0;
    }
    if (imguiText && (e.type == SDL_TEXTINPUT || e.type == SDL_KEYDOWN)) {
      imguiGotKeys_ = true;
      const int code = e.type == SDL_KEYDOWN ? static_cast<int>(e.key.keysym.scancode) : -1;
      if (code >= 0 &&
          std::find(imguiKeysDown_.begin(), imguiKeysDown_.end(), code) == imguiKeysDown_.end())
        imguiKeysDown_.push_back(code);
    }
  }

  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      world_.application().Quit();
      break;
    case SDL_WINDOWEVENT:
      // Whatever the window system did to the window (shown, exposed, resized), draw it anew.
      if (renderer) renderer->RequestRedraw();
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        input.ReleaseAll();
        if (ui) {
          for (int i = 0; i < 3; ++i)
            if (mouseDown_[i]) ui->PointerCancel(MousePointer(i));
          for (size_t i = 0; i < fingers_.size(); ++i)
            if (fingers_[i] != -1) ui->PointerCancel(static_cast<int>(i));
        }
        mouseDown_[0] = mouseDown_[1] = mouseDown_[2] = false;
        overlayDown_[0] = overlayDown_[1] = overlayDown_[2] = false;
        fingers_.clear();
      } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
        TellImGuiPointer(false);
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && ui) {
        ui->SetScreenSize(static_cast<float>(window_.width()),
                          static_cast<float>(window_.height()));
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      const KeyCode key = KeyFromScancode(e.key.keysym.scancode);
      if (down && !e.key.repeat) {
        if (key == KeyCode::F1 && renderer) renderer->ToggleOverlay();
        if (key == KeyCode::F11) window_.ToggleFullscreen();
        if (key == KeyCode::F12 && renderer) {
          const std::time_t now = std::time(nullptr);
          char name[64];
          std::strftime(name, sizeof(name), "gravbox-%Y%m%d-%H%M%S.png", std::localtime(&now));
          renderer->RequestScreenshot(screenshotDir / name);
        }
        if (key == KeyCode::Escape && cursorLocked_) SetCursorLocked(false);
      }
      // While text is being edited the keys belong to the text, not to the game.
      if ((imguiText || (ui && ui->focused())) && key != KeyCode::Escape) {
        if (ui && ui->focused() && down && !imguiText) ui->EditKey(key);
        if (!down) input.SetKey(key, false);
        break;
      }
      // Escape ends an edit without submitting; the input withholds it from the game (a text
      // field had the keyboard when it went down), so it does not also open a menu.
      if (key != KeyCode::None) input.SetKey(key, down);
      if (down && !e.key.repeat && key == KeyCode::Escape && ui && ui->focused()) ui->EditKey(key);
      break;
    }
    case SDL_TEXTINPUT:
      // ImGui's editor takes the text itself when it edits; otherwise the model gets it.
      if (ui && ui->focused() && !imguiText) ui->TextInput(e.text.text);
      break;
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      // The mouse turns the view only while the game holds the cursor; a free cursor is for
      // pointing at the HUD (and may merely pass over this window).
      if (cursorLocked_) {
        const float s = window_.pixelScale();
        input.AddMouseDelta(
            {static_cast<float>(e.motion.xrel) * s, -static_cast<float>(e.motion.yrel) * s});
        break;
      }
      mouse_ = WindowToPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      TellImGuiPointer(true);
      input.SetMousePosition(mouse_);
      // Moves reach the UI unless they are the overlay's: over it, or dragging what it took. A
      // press the UI holds (a slider, the joystick) keeps its moves over the overlay too.
      const bool overlayHeld = overlayDown_[0] || overlayDown_[1] || overlayDown_[2];
      const bool uiHeld = mouseDown_[0] || mouseDown_[1] || mouseDown_[2];
      if (ui && !overlayHeld && (uiHeld || !OverlayTakesPointer(mouse_))) {
        ui->PointerMove(kMouseLeftPointer, mouse_);
        for (int i = 1; i < 3; ++i)
          if (mouseDown_[i]) ui->PointerMove(MousePointer(i), mouse_);
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      const int index = MouseIndex(e.button.button);
      if (!cursorLocked_) {
        mouse_ = WindowToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        TellImGuiPointer(true);
      }
      // A press on the overlay is the overlay's, and so is its release; every other press goes
      // to the UI (and the game), whatever ImGui hovered last frame. A held cursor is the game's.
      if (down && !cursorLocked_ && OverlayTakesPointer(mouse_)) {
        if (index >= 0) overlayDown_[index] = true;
        break;
      }
      if (!down && index >= 0 && overlayDown_[index]) {
        overlayDown_[index] = false;
        break;
      }
      if (down) pressedOutsideOverlay_ = true;
      input.SetMousePosition(mouse_);
      input.SetKey(MouseKey(e.button.button), down);
      if (ui && index >= 0 && !cursorLocked_) {
        if (down) {
          ui->PointerDown(MousePointer(index), mouse_, index);
          mouseDown_[index] = true;
        } else if (mouseDown_[index]) {
          ui->PointerUp(MousePointer(index), mouse_, index);
          mouseDown_[index] = false;
        }
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID || (!cursorLocked_ && OverlayTakesPointer(mouse_)))
        break;
      const float y = static_cast<float>(e.wheel.y) *
                      (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f);
      input.AddMouseWheel(y);
      if (ui && !cursorLocked_) ui->Scroll(mouse_, {static_cast<float>(e.wheel.x), y});
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (!ui) break;
      // Finger positions are 0..1 of the window; the UI wants drawable pixels, y up.
      const Vector2 pos(e.tfinger.x * static_cast<float>(window_.width()),
                        (1.0f - e.tfinger.y) * static_cast<float>(window_.height()));
      const int64_t finger = static_cast<int64_t>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        pressedOutsideOverlay_ = true;
        ui->PointerDown(FingerId(finger, true), pos, 0);
      } else if (e.type == SDL_FINGERMOTION) {
        const int id = FingerId(finger, false);
        if (id >= 0) ui->PointerMove(id, pos);
      } else {
        const int id = FingerId(finger, false);
        if (id >= 0) ui->PointerUp(id, pos, 0);
        ReleaseFinger(finger);
      }
      break;
    }
    default:
      break;
  }
}

bool FrontEnd::IsWebLink(std::string_view url) {
  auto startsWithNoCase = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  size_t hostStart = 0;
  if (startsWithNoCase("https://")) {
    hostStart = 8;
  } else if (startsWithNoCase("http://")) {
    hostStart = 7;
  } else {
    return false;
  }
  if (url.size() <= hostStart) return false;
  const char first = url[hostStart];
  if (first == '/' || first == '?' || first == '#' || first == ':' || first == '@') return false;
  for (const char c : url) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '<' || c == '>' ||
        c == '`')
      return false;
  }
  return true;
}

bool FrontEnd::OpenUrl(std::string_view url) {
  if (!IsWebLink(url)) {
    world_.log().Warn("FrontEnd: refused to open a link that is not a web address");
    return false;
  }
  const std::string link(url);
  if (SDL_OpenURL(link.c_str()) != 0) {
    world_.log().Warn("FrontEnd: could not open the link: {}", SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace gb
