/*
 * Holds a ball's radius, calls ShapeChanged after each set without checking the value, and
 * describes the shape to physics with its unscaled radius.
 */
#include "platform/physics/SphereCollider.h"

#include <nlohmann/json.hpp>

namespace gb {

void SphereCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}

ColliderShapeDesc SphereCollider::Describe() const {
  ColliderShapeDesc d;
  d.kind = ColliderShapeDesc::Kind::Sphere;
  d.radius = radius_;
  return d;
}

void SphereCollider::Reflect(TypeBuilder<SphereCollider>& t) {
  t.Property("radius", &SphereCollider::radius, &SphereCollider::SetRadius);
}

}  // namespace gb
