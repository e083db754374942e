// BoxCollider: a box of edge lengths `size` (m) around `center`.
#pragma once

#include "platform/physics/Collider.h"

namespace gb {

class BoxCollider : public Collider {
  GB_COMPONENT(BoxCollider, Collider)
 public:
  Vector3 size() const { return size_; }  // m, before scale
  void SetSize(Vector3 size);
  ColliderShapeDesc Describe() const override;
  static void Reflect(TypeBuilder<BoxCollider>& t);

 private:
  Vector3 size_ = Vector3::one;
};

}  // namespace gb
