// Sampling, edges, axis smoothing and the "moved last wins" merge of virtual and device input.
#include "platform/input/VirtualInput.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/Log.h"

namespace gb {

namespace {

// Folds codes outside the table onto slot 0. SetKey refuses that slot, so a query with a bad code
// reads an entry that stays up and needs no bounds check of its own.
int Index(KeyCode key) {
  const int i = static_cast<int>(key);
  return i > 0 && i < kKeyCount ? i : 0;  // 0 (None) is never pressed
}

bool IsMouseKey(KeyCode key) {
  const int i = static_cast<int>(key);
  return i >= static_cast<int>(KeyCode::Mouse0) && i <= static_cast<int>(KeyCode::Mouse0) + 4;
}

KeyCode MouseKey(int button) {
  return button >= 0 && button <= 4
             ? static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button)
             : KeyCode::None;
}

}  // namespace

// Turns the raw writes since the last frame into this frame's state. A press and release between
// two frames leaves raw false but pressedSince true: this call gives held and down, the next one
// gives up. A release and new press between two frames gives down again without an up, because
// held never dropped.
void VirtualInput::Edge::Sample() {
  const bool was = held;
  // A tap that came and went since the last frame still holds for this one frame.
  held = seen();
  down = held && (!was || pressedSince);
  // A key that becomes withheld while held also lands here, so its readers get an up edge when the
  // text capture takes it.
  up = was && !held;
  pressedSince = false;
  // Has to follow the use of seen() above: a key typed and released within one frame must still be
  // hidden for that frame before the mark is dropped.
  if (!raw) withheld = false;  // released: the next press is the game's again
}

VirtualInput::VirtualInput(Logger* logger, const InputBindings& bindings) : log(logger) {
  SetBindings(bindings);
}

// Entries are never erased, only unbound, so virtual registrations and their values survive. An
// entry left with neither a binding nor a registration reads as unknown. If a name occurs twice in
// the bindings, the later one replaces the earlier.
void VirtualInput::SetBindings(const InputBindings& bindings) {
  bindings_ = bindings;
  for (Axis& axis : axes) axis.binding.reset();
  for (Button& button : buttons) button.binding.reset();
  for (const InputAxisBinding& b : bindings.axes) {
    Axis* axis = FindAxis(b.name);
    if (!axis) {
      // Growing the vector can move its elements, so the pointer is looked up anew for each
      // binding and not kept.
      axis = &axes.emplace_back();
      axis->name = b.name;
    }
    axis->binding = b;
  }
  for (const InputButtonBinding& b : bindings.buttons) {
    Button* button = FindButton(b.name);
    if (!button) {
      button = &buttons.emplace_back();
      button->name = b.name;
    }
    button->binding = b;
  }
}

// ---------------------------------------------------------------------------------------------
// Devices

void VirtualInput::SetKey(KeyCode key, bool down) {
  const int i = Index(key);
  if (i == 0) return;
  Edge& e = keys[i];
  // Only a change from up to down counts. Repeated down writes for a key that is already held give
  // no further down edges.
  if (down && !e.raw) e.pressedSince = true;
  if (down && textCapture_ && !IsMouseKey(key)) e.withheld = true;
  e.raw = down;
}

void VirtualInput::SetTextCapture(bool on) {
  textCapture_ = on;
  if (!on) return;
  // Includes presses not sampled yet, which would otherwise reach the game on the next frame.
  // Turning the capture off clears no marks; Edge::Sample drops each one once its key is up.
  for (int i = 1; i < kKeyCount; ++i) {
    Edge& e = keys[i];
    if ((e.raw || e.pressedSince) && !IsMouseKey(static_cast<KeyCode>(i))) e.withheld = true;
  }
}

void VirtualInput::AddMouseDelta(Vector2 pixels) {
  pendingDelta += pixels;
}
void VirtualInput::SetMousePosition(Vector2 pixels) {
  pendingPosition = pixels;
}
void VirtualInput::SetMouseWheel(float notches) {
  pendingWheel = notches;
}
void VirtualInput::AddMouseWheel(float notches) {
  pendingWheel += notches;
}

// Clears only the raw state. A press not sampled yet still reads as held for one frame, the up
// edges come from the following samples, and HUD buttons keep their state.
void VirtualInput::ReleaseAll() {
  for (Edge& e : keys) e.raw = false;
}

// ---------------------------------------------------------------------------------------------
// Frame sampling

void VirtualInput::BeginFrame(float deltaTime) {
  // Movement and wheel are sums, so they are zeroed once taken and each write counts in one frame
  // only. The position is a level and stays until it is next written.
  frameDelta = pendingDelta;
  pendingDelta = Vector2::zero;
  framePosition = pendingPosition;
  frameWheel = pendingWheel;
  pendingWheel = 0;
  // Buttons read the keys' pressedSince flags, so they go before the keys are sampled.
  for (Button& button : buttons) UpdateButton(button);
  // Keys go before the axes, because UpdateDeviceAxis reads the held flags sampled here.
  for (Edge& e : keys) e.Sample();
  for (Axis& axis : axes) UpdateDeviceAxis(axis, deltaTime);
}

// Merges the bound keys, the wheel and the HUD source into one state. Since the keys are not
// sampled yet, seen() gives the value their held flag is about to take.
void VirtualInput::UpdateButton(Button& button) {
  const bool was = button.held;
  bool held = false, fresh = false;
  if (button.binding) {
    for (KeyCode key : button.binding->keys) {
      const Edge& e = keys[Index(key)];
      held |= e.seen();
      fresh |= e.pressedSince && !e.withheld;
    }
    if (button.binding->wheel && frameWheel != 0.0f)
      held = fresh = true;  // a tap per turning frame
  }
  button.hud.Sample();
  held |= button.hud.held;
  fresh |= button.hud.down;
  button.held = held;
  // A fresh press counts even if another source already holds the button: with two bound keys,
  // pressing the second while the first is down gives a new down edge. The up edge waits until the
  // last source lets go.
  button.down = held && (!was || fresh);
  button.up = was && !held;
}

// Computes the smoothed and the raw device value and stamps each one when it changes. With a key
// held and a deltaTime of 0.1 s, the smoothed value goes 0, 0.3, 0.6, 0.9, 1.
void VirtualInput::UpdateDeviceAxis(Axis& axis, float deltaTime) {
  if (!axis.binding) return;
  float value = axis.deviceValue, raw;
  if (axis.binding->mouseAxis >= 0) {
    const bool y = axis.binding->mouseAxis == 1;
    const float pixels = y ? (invertMouseY ? -frameDelta.y : frameDelta.y) : frameDelta.x;
    // Already a per-frame distance, so it is neither smoothed, clamped nor scaled by deltaTime: 12
    // pixels at the default 0.1 give 1.2.
    value = raw = pixels * mouseSensitivity * mouseSensitivityScale;
  } else {
    bool positive = false, negative = false;
    for (KeyCode key : axis.binding->positive) positive |= keys[Index(key)].held;
    for (KeyCode key : axis.binding->negative) negative |= keys[Index(key)].held;
    // Opposite keys held together cancel to 0, and the value then falls back at the gravity rate.
    raw = (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f);
    if (raw != 0.0f) {
      // From 0.6 with the opposite key pressed, a 0.1 s frame gives -0.3 and not 0.3.
      if (value != 0.0f && (value > 0.0f) != (raw > 0.0f)) value = 0.0f;  // snap on reversal
      value = Mathf::MoveTowards(value, raw, kAxisSensitivity * deltaTime);
    } else {
      value = Mathf::MoveTowards(value, 0.0f, kAxisGravity * deltaTime);
    }
  }
  // Each smoothing step counts as a move, the fall back to 0 included. A key held steadily at full
  // value stops stamping, so a later virtual change can take the axis over.
  if (value != axis.deviceValue) {
    axis.deviceValue = value;
    axis.deviceMoved = ++changeClock;
  }
  // Has its own stamp because the raw value jumps at once while the smoothed one is still moving;
  // GetAxisRaw compares against this one.
  if (raw != axis.deviceRaw) {
    axis.deviceRaw = raw;
    axis.deviceRawMoved = ++changeClock;
  }
}

// ---------------------------------------------------------------------------------------------
// Direct queries

bool VirtualInput::GetKey(KeyCode key) const {
  return keys[Index(key)].held;
}
bool VirtualInput::GetKeyDown(KeyCode key) const {
  return keys[Index(key)].down;
}
bool VirtualInput::GetKeyUp(KeyCode key) const {
  return keys[Index(key)].up;
}
bool VirtualInput::GetMouseButton(int button) const {
  return GetKey(MouseKey(button));
}
bool VirtualInput::GetMouseButtonDown(int button) const {
  return GetKeyDown(MouseKey(button));
}
bool VirtualInput::GetMouseButtonUp(int button) const {
  return GetKeyUp(MouseKey(button));
}

bool VirtualInput::anyKey() const {
  return std::any_of(keys.begin(), keys.end(), [](const Edge& e) { return e.held; });
}

bool VirtualInput::anyKeyDown() const {
  return std::any_of(keys.begin(), keys.end(), [](const Edge& e) { return e.down; });
}

// ---------------------------------------------------------------------------------------------
// Named axes and buttons

VirtualInput::Axis* VirtualInput::FindAxis(std::string_view name) {
  for (Axis& a : axes) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

const VirtualInput::Axis* VirtualInput::FindAxis(std::string_view name) const {
  // The non-const overload only searches, so casting const away here modifies nothing.
  return const_cast<VirtualInput*>(this)->FindAxis(name);
}

VirtualInput::Button* VirtualInput::FindButton(std::string_view name) {
  for (Button& b : buttons) {
    if (b.name == name) return &b;
  }
  return nullptr;
}

const VirtualInput::Button* VirtualInput::FindButton(std::string_view name) const {
  return const_cast<VirtualInput*>(this)->FindButton(name);
}

void VirtualInput::WarnUnknown(const char* kind, std::string_view name) const {
  // Kinds are the two literals "axis" and "button", so their first letter tells them apart.
  for (const std::string& w : warned) {
    if (w[0] == kind[0] && std::string_view(w).substr(1) == name) return;
  }
  // Stored as "aFire" or "bFire", so one name can be reported once as an axis and once as a
  // button. It is remembered even when there is no log.
  warned.push_back(kind[0] + std::string(name));
  if (log) log->Warn("input {} \"{}\" is not set up", kind, name);
}

bool VirtualInput::IsAxisKnown(std::string_view name) const {
  const Axis* a = FindAxis(name);
  // Finding an entry is not enough, since entries outlive their binding and registration.
  return a && (a->binding || a->registered);
}

bool VirtualInput::IsButtonKnown(std::string_view name) const {
  const Button* b = FindButton(name);
  return b && (b->binding || b->registered);
}

float VirtualInput::GetAxis(std::string_view name) const {
  const Axis* a = FindAxis(name);
  if (!a || !(a->binding || a->registered)) {
    WarnUnknown("axis", name);
    return 0.0f;
  }
  // Stamps come from one shared clock, so the larger one is the later move. The comparison is
  // strict: a freshly registered axis has stamp 0 and leaves the device in charge until its value
  // first changes.
  if (a->registered && a->virtualMoved > a->deviceMoved) return a->virtualValue;
  return a->deviceValue;
}

float VirtualInput::GetAxisRaw(std::string_view name) const {
  const Axis* a = FindAxis(name);
  if (!a || !(a->binding || a->registered)) {
    WarnUnknown("axis", name);
    return 0.0f;
  }
  if (a->registered && a->virtualMoved > a->deviceRawMoved) return a->virtualValue;
  return a->deviceRaw;
}

bool VirtualInput::GetButton(std::string_view name) const {
  const Button* b = FindButton(name);
  if (!b || !(b->binding || b->registered)) {
    WarnUnknown("button", name);
    return false;
  }
  return b->held;
}

bool VirtualInput::GetButtonDown(std::string_view name) const {
  const Button* b = FindButton(name);
  if (!b || !(b->binding || b->registered)) {
    WarnUnknown("button", name);
    return false;
  }
  return b->down;
}

bool VirtualInput::GetButtonUp(std::string_view name) const {
  const Button* b = FindButton(name);
  if (!b || !(b->binding || b->registered)) {
    WarnUnknown("button", name);
    return false;
  }
  return b->up;
}

// ---------------------------------------------------------------------------------------------
// Virtual sources

void VirtualInput::RegisterAxis(std::string_view name) {
  Axis* a = FindAxis(name);
  if (!a) {
    axes.push_back(Axis{});
    a = &axes.back();
    a->name = std::string(name);
  }
  a->registered = true;
  a->virtualValue = 0.0f;
  // Stamp 0 hands the name back to the device, even if the earlier registration had moved last.
  a->virtualMoved = 0;
}

void VirtualInput::UnregisterAxis(std::string_view name) {
  if (Axis* a = FindAxis(name)) {
    a->registered = false;
    a->virtualValue = 0.0f;
    a->virtualMoved = 0;
  }
}

bool VirtualInput::IsAxisRegistered(std::string_view name) const {
  const Axis* a = FindAxis(name);
  return a && a->registered;
}

void VirtualInput::SetAxis(std::string_view name, float value) {
  Axis* a = FindAxis(name);
  if (!a || !(a->binding || a->registered)) {
    WarnUnknown("axis", name);
    return;
  }
  // NaN compares unequal even to itself, so without this each write of it would count as a new
  // move.
  if (!std::isfinite(value)) value = 0.0f;
  if (!a->registered) {
    a->registered = true;
    a->virtualValue = 0.0f;
    a->virtualMoved = 0;
  }
  // Writing the same value again is no move: a HUD stick that writes 0 every frame does not take
  // the axis from the keyboard.
  if (value != a->virtualValue) {
    a->virtualValue = value;
    a->virtualMoved = ++changeClock;
  }
}

void VirtualInput::RegisterButton(std::string_view name) {
  Button* b = FindButton(name);
  if (!b) {
    buttons.push_back(Button{});
    b = &buttons.back();
    b->name = std::string(name);
  }
  b->registered = true;
  // Drops a press left by an earlier registration. hud.held is left alone, so the next sample
  // still sees the change from held to up.
  b->hud.raw = false;
  b->hud.pressedSince = false;
}

void VirtualInput::UnregisterButton(std::string_view name) {
  if (Button* b = FindButton(name)) {
    b->registered = false;
    b->hud.raw = false;  // a released HUD source: the up edge comes on the next frame
    b->hud.pressedSince = false;
  }
}

bool VirtualInput::IsButtonRegistered(std::string_view name) const {
  const Button* b = FindButton(name);
  return b && b->registered;
}

void VirtualInput::SetButton(std::string_view name, bool down) {
  Button* b = FindButton(name);
  if (!b || !(b->binding || b->registered)) {
    WarnUnknown("button", name);
    return;
  }
  b->registered = true;
  // Same rule as in SetKey: a press and release before the next BeginFrame still reads as one held
  // frame.
  if (down && !b->hud.raw) b->hud.pressedSince = true;
  b->hud.raw = down;
}

}  // namespace gb
