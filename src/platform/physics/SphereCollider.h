// SphereCollider: a ball of `radius` (m) around `center`; scaled by the largest scale axis.
#pragma once

#include "platform/physics/Collider.h"

namespace gb {

class SphereCollider : public Collider {
  GB_COMPONENT(SphereCollider, Collider)
 public:
  float radius() const { return radius_; }  // m, before scale
  void SetRadius(float radius);
  ColliderShapeDesc Describe() const override;
  static void Reflect(TypeBuilder<SphereCollider>& t);

 private:
  float radius_ = 0.5f;
};

}  // namespace gb
