// CapsuleCollider: a capsule `height` (m) end to end along `direction` (0 x, 1 y, 2 z) with caps
// of `radius` (m). Resizing it at run time keeps the body's velocity (crouching characters).
#pragma once

#include "platform/physics/Collider.h"

namespace gb {

class CapsuleCollider : public Collider {
  GB_COMPONENT(CapsuleCollider, Collider)
 public:
  float radius() const { return radius_; }  // m
  void SetRadius(float radius);
  float height() const { return height_; }  // m, including both caps
  void SetHeight(float height);
  int direction() const { return direction_; }
  void SetDirection(int axis);  // 0, 1 or 2
  ColliderShapeDesc Describe() const override;
  static void Reflect(TypeBuilder<CapsuleCollider>& t);

 private:
  float radius_ = 0.5f;
  float height_ = 2;
  int direction_ = 1;
};

}  // namespace gb
