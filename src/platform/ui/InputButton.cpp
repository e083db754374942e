#include "platform/ui/InputButton.h"

#include <algorithm>

#include "platform/engine/World.h"

namespace gb {

void InputButton::OnEnable() {
  // HUD-only names are not in the key bindings; they need a registration to exist. Never
  // unregistered here: another control may share the name.
  VirtualInput& input = world().input();
  if (!buttonName.empty() && !input.IsButtonKnown(buttonName)) input.RegisterButton(buttonName);
}

void InputButton::OnPointerDown(const PointerEvent& e) {
  if (std::find(pressing_.begin(), pressing_.end(), e.pointerId) != pressing_.end()) return;
  pressing_.push_back(e.pointerId);
  if (pressing_.size() == 1 && !buttonName.empty()) {
    heldName_ = buttonName;
    world().input().SetButton(heldName_, true);
  }
}

void InputButton::OnPointerUp(const PointerEvent& e) {
  auto it = std::find(pressing_.begin(), pressing_.end(), e.pointerId);
  if (it == pressing_.end()) return;
  pressing_.erase(it);
  if (pressing_.empty() && !heldName_.empty()) {
    world().input().SetButton(heldName_, false);
    heldName_.clear();
  }
}

void InputButton::OnDisable() {
  pressing_.clear();
  if (!heldName_.empty()) {
    world().input().SetButton(heldName_, false);
    heldName_.clear();
  }
}

}  // namespace gb
