/*
 * Keeps a capsule's dimensions and passes them on unscaled through Describe. Each setter, which
 * the reflected properties also use, stores its value before calling ShapeChanged.
 */
#include "platform/physics/CapsuleCollider.h"

#include <nlohmann/json.hpp>

namespace gb {

void CapsuleCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  height_ = height;
  ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
  // Clamped because the direction serves as an axis index: 5 is stored as 2, -1 as 0.
  direction_ = Mathf::Clamp(axis, 0, 2);
  ShapeChanged();
}

ColliderShapeDesc CapsuleCollider::Describe() const {
  ColliderShapeDesc d;
  d.kind = ColliderShapeDesc::Kind::Capsule;
  d.radius = radius_;
  d.height = height_;
  d.direction = direction_;
  return d;
}

void CapsuleCollider::Reflect(TypeBuilder<CapsuleCollider>& t) {
  t.Property("radius", &CapsuleCollider::radius, &CapsuleCollider::SetRadius)
      .Property("height", &CapsuleCollider::height, &CapsuleCollider::SetHeight)
      .Property("direction", &CapsuleCollider::direction, &CapsuleCollider::SetDirection);
}

}  // namespace gb
