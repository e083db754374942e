/*
 * Every size change, including one made through the reflected property, ends in ShapeChanged;
 * Describe passes on the edge lengths without applying scale.
 */
#include "platform/physics/BoxCollider.h"

#include <nlohmann/json.hpp>

namespace gb {

void BoxCollider::SetSize(Vector3 size) {
  size_ = size;
  ShapeChanged();
}

ColliderShapeDesc BoxCollider::Describe() const {
  ColliderShapeDesc d;
  d.kind = ColliderShapeDesc::Kind::Box;
  d.size = size_;
  return d;
}

void BoxCollider::Reflect(TypeBuilder<BoxCollider>& t) {
  t.Property("size", &BoxCollider::size, &BoxCollider::SetSize);
}

}  // namespace gb
