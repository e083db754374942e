// The virtual input registry: named axes and buttons fed by the keyboard, the mouse, HUD buttons
// and the touch controls, plus direct key and mouse queries. One per client world.
//
//   VirtualInput input(&log, assets.inputBindings());  // data/input/bindings.json
//   // devices (render module), any time between frames:
//   input.SetKey(KeyCode::Space, true);
//   input.AddMouseDelta({12, -3});             // pixels, y up
//   // the world, once at the start of each frame:
//   input.BeginFrame(time.deltaTime);
//   // readers, anywhere in that frame (fixed steps included):
//   if (input.GetButtonDown("Jump")) ...       // true all frame long
//   float h = input.GetAxis("Horizontal");     // smoothed -1..1
//   // HUD controls:
//   input.RegisterAxis("Horizontal");  input.SetAxis("Horizontal", 0.7f);
//   input.RegisterButton("Fire");      input.SetButton("Fire", true);
//
// Keys, mouse buttons and buttons are sampled by BeginFrame: what a device or a HUD control writes
// is seen from the next BeginFrame on, and a press and release both between two frames still
// reads as one frame held with its down edge, then an up edge on the frame after. SetAxis is seen
// at once (it is a level, not an edge).
//
// A virtual axis and the devices feeding the same name: whichever moved last wins (see
// docs/controls.md). A button is held while its HUD source or any of its keys is held.
// Which keys feed which name is data (InputBindings.h): a world's input gets the bindings of its
// data folder (data/input/bindings.json); one made without any knows only registered names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/input/InputBindings.h"
#include "platform/input/KeyCode.h"

namespace gb {

class Logger;

class VirtualInput {
 public:
  // Keyboard axes move towards their key target at this rate and fall back at gravity (1/s).
  static constexpr float kAxisSensitivity = 3.0f;
  static constexpr float kAxisGravity = 3.0f;

  // Unknown names are logged once each on log (may be null).
  explicit VirtualInput(Logger* log = nullptr, const InputBindings& bindings = {});

  // Replaces the key and mouse bindings; registered virtual axes and buttons stay registered.
  void SetBindings(const InputBindings& bindings);

  // --- Devices: raw state, written any time between frames.
  void SetKey(KeyCode key, bool down);
  void AddMouseDelta(Vector2 pixels);     // x right, y up
  void SetMousePosition(Vector2 pixels);  // from the bottom-left corner, y up
  void SetMouseWheel(float notches);      // replaces the wheel movement since the last frame
  void AddMouseWheel(float notches);      // adds to it (one call per wheel event)
  // Releases every key and mouse button, e.g. when the window loses focus.
  void ReleaseAll();
  // While a text field has the keyboard (UiSystem turns this on and off with the focus), typed
  // keys belong to the text: every keyboard key (not the mouse buttons) reads as up to every
  // reader, named buttons and axes included. A key held when the capture starts, or pressed
  // during it, stays withheld until it is released, so the Enter or Escape that ends an edit
  // never reaches the game as a press afterwards.
  void SetTextCapture(bool on);
  bool textCapture() const { return textCapture_; }

  // Samples everything for the frame that starts now; deltaTime (s) drives the axis smoothing.
  void BeginFrame(float deltaTime);

  // --- Direct queries (as sampled by the last BeginFrame).
  bool GetKey(KeyCode key) const;
  bool GetKeyDown(KeyCode key) const;
  bool GetKeyUp(KeyCode key) const;
  // 0 left, 1 right, 2 middle, 3 and 4 extra; false for anything else.
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  Vector2 mousePosition() const { return framePosition; }  // pixels, bottom-left origin
  Vector2 mouseDelta() const { return frameDelta; }        // pixels moved since the last frame
  float mouseScrollDelta() const { return frameWheel; }    // wheel notches since the last frame
  bool anyKey() const;                                     // any key or mouse button held
  bool anyKeyDown() const;                                 // any went down this frame

  // --- Named axes and buttons. Unknown names give 0 / false (logged once).
  // Keyboard axes smoothed (sensitivity and gravity 3/s, snapping through 0 on reversal); mouse
  // axes are the frame's delta times mouseSensitivity; a winning virtual axis gives its value.
  float GetAxis(std::string_view name) const;
  // -1, 0 or 1 for keyboard axes; mouse and virtual axes as GetAxis.
  float GetAxisRaw(std::string_view name) const;
  bool GetButton(std::string_view name) const;
  bool GetButtonDown(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;
  bool IsAxisKnown(std::string_view name) const;
  bool IsButtonKnown(std::string_view name) const;

  // --- Virtual sources, for HUD controls and scripts.
  // Registers the virtual axis name, replacing any earlier registration (its value resets to 0
  // and it counts as not moved). Works for the bound names and for new ones.
  void RegisterAxis(std::string_view name);
  void UnregisterAxis(std::string_view name);
  bool IsAxisRegistered(std::string_view name) const;
  // Writes the virtual axis; a bound name is registered on first write. Non-finite values read
  // as 0. Unknown unregistered names are ignored (logged once).
  void SetAxis(std::string_view name, float value);
  void RegisterButton(std::string_view name);
  void UnregisterButton(std::string_view name);
  bool IsButtonRegistered(std::string_view name) const;
  // Holds or releases the virtual button; a bound name is registered on first use.
  void SetButton(std::string_view name, bool down);
  void PressButton(std::string_view name) { SetButton(name, true); }
  void ReleaseButton(std::string_view name) { SetButton(name, false); }

  float mouseSensitivity = 0.1f;  // axis units per pixel for "Mouse X" and "Mouse Y"
  // The player's preferences for the mouse alone (touch pads and scripts write their axes as
  // they are): a factor on mouseSensitivity, and "Mouse Y" upside down (mouse up looks down).
  float mouseSensitivityScale = 1.0f;
  bool invertMouseY = false;

  // The key and mouse bindings in use (what the controls page lists).
  const InputBindings& bindings() const { return bindings_; }

 private:
  struct Edge {
    bool raw = false;                             // as the device last wrote it
    bool pressedSince = false;                    // went down since the last BeginFrame
    bool held = false, down = false, up = false;  // sampled for this frame
    bool withheld = false;                        // taken by a text field until released
    void Sample();
    bool seen() const { return (raw || pressedSince) && !withheld; }  // for the frame to come
  };
  struct Axis {
    std::string name;
    std::optional<InputAxisBinding> binding;  // none for HUD-only axes
    bool registered = false;
    float virtualValue = 0;
    uint64_t virtualMoved = 0;  // change clock at the last new virtual value; 0: never moved
    float deviceValue = 0, deviceRaw = 0;
    uint64_t deviceMoved = 0, deviceRawMoved = 0;
  };
  struct Button {
    std::string name;
    std::optional<InputButtonBinding> binding;  // none for HUD-only buttons
    bool registered = false;
    Edge hud;
    bool held = false, down = false, up = false;
  };

  Axis* FindAxis(std::string_view name);
  const Axis* FindAxis(std::string_view name) const;
  Button* FindButton(std::string_view name);
  const Button* FindButton(std::string_view name) const;
  void WarnUnknown(const char* kind, std::string_view name) const;
  void UpdateDeviceAxis(Axis& axis, float deltaTime);
  void UpdateButton(Button& button);

  Logger* log;
  InputBindings bindings_;
  std::array<Edge, kKeyCount> keys{};
  std::vector<Axis> axes;
  std::vector<Button> buttons;
  Vector2 pendingDelta, frameDelta, pendingPosition, framePosition;
  float pendingWheel = 0, frameWheel = 0;
  uint64_t changeClock = 0;
  bool textCapture_ = false;
  // Unknown names already logged, each prefixed by its kind's first letter (a or b).
  mutable std::vector<std::string> warned;
};

}  // namespace gb
