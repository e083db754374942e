// When a camera rig moves after its target.
#pragma once

namespace gb::game {

enum class UpdateType {
  Auto = 0,         // in the physics step when the target has a dynamic body, else late
  FixedUpdate = 1,  // every physics step
  LateUpdate = 2,   // after all per-frame updates
};

}  // namespace gb::game
