// A ray in world space, and the ray through a camera's viewport point.
//
//   Ray ray = CameraViewportRay(cam.position(), cam.rotation(), 60, 16.0f / 9, {0.5f, 0.5f});
//   if (auto hit = physics.Raycast(ray, 1000)) ...
#pragma once

#include "platform/core/Math.h"

namespace gb {

struct Ray {
  Vector3 origin;     // m, world
  Vector3 direction;  // unit
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// The ray from a perspective camera through a viewport point (0..1 on each axis, origin at the
// bottom-left corner, (0.5, 0.5) the centre). The camera looks along rotation * forward;
// verticalFovDegrees is its full vertical field of view and aspect its width / height. The ray
// starts on the near plane (nearClip metres in front of the camera; 0 starts at the camera).
Ray CameraViewportRay(Vector3 cameraPosition, Quaternion cameraRotation, float verticalFovDegrees,
                      float aspect, Vector2 viewportPoint, float nearClip = 0);

}  // namespace gb
