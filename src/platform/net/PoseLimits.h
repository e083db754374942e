// What counts as a usable pose where poses enter from the network (spawn requests, pose
// streams) or leave for it: finite, and no coordinate beyond kMaxPoseCoordinate metres from the
// origin. A map is a few hundred metres across; anything a million metres out (or a velocity of
// a million m/s) is a fault of the sender, and taking it in would send physics and
// extrapolation to infinity. A refused pose is refused for its entity alone.
#pragma once

#include <cmath>

#include "platform/core/Math.h"

namespace gb {

inline constexpr float kMaxPoseCoordinate = 1e6f;  // m (and m/s for velocities)

inline bool PoseUsable(Vector3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
         std::fabs(v.x) <= kMaxPoseCoordinate && std::fabs(v.y) <= kMaxPoseCoordinate &&
         std::fabs(v.z) <= kMaxPoseCoordinate;
}

// A rotation is usable when it is finite and close enough to unit length to normalise.
inline bool PoseUsable(Quaternion q) {
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
    return false;
  const double n = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
  return n > 0.25 && n < 4;
}

}  // namespace gb
