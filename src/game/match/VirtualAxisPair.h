// The two virtual axes an on-screen control owns while it is enabled (the joystick's
// "Horizontal"/"Vertical", the touch pad's "Mouse X"/"Mouse Y").
#pragma once

#include <string>

#include "platform/core/Math.h"
#include "platform/input/VirtualInput.h"

namespace gb::game {

class VirtualAxisPair {
 public:
  // Registering replaces whatever axis was registered under either name before.
  void Register(VirtualInput& input, const std::string& horizontal, const std::string& vertical) {
    horizontal_ = horizontal;
    vertical_ = vertical;
    input.RegisterAxis(horizontal_);
    input.RegisterAxis(vertical_);
  }
  void Unregister(VirtualInput& input) {
    if (!registered()) return;
    input.UnregisterAxis(horizontal_);
    input.UnregisterAxis(vertical_);
    horizontal_.clear();
    vertical_.clear();
  }
  // Writes v.x and v.y; nothing while unregistered (the axes are not ours then).
  void Write(VirtualInput& input, Vector2 v) const {
    if (!registered()) return;
    input.SetAxis(horizontal_, v.x);
    input.SetAxis(vertical_, v.y);
  }
  bool registered() const { return !horizontal_.empty(); }

 private:
  std::string horizontal_, vertical_;
};

}  // namespace gb::game
