#include "platform/core/Ray.h"

#include <cmath>

namespace gb {

Ray CameraViewportRay(Vector3 cameraPosition, Quaternion cameraRotation, float verticalFovDegrees,
                      float aspect, Vector2 viewportPoint, float nearClip) {
  const float tanHalf = std::tan(verticalFovDegrees * 0.5f * Mathf::Deg2Rad);
  // The point on the plane one metre in front of the camera, in the camera's axes.
  const Vector3 local((viewportPoint.x * 2 - 1) * tanHalf * aspect,
                      (viewportPoint.y * 2 - 1) * tanHalf, 1);
  Ray ray;
  ray.direction = (cameraRotation * local).normalized();
  ray.origin = cameraPosition + cameraRotation * (local * nearClip);
  return ray;
}

}  // namespace gb
