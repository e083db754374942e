/*
 * Connects a wheel component to the physics engine and reads its simulated state back. Register
 * stores the Physics pointer and adds the wheel to the engine; Unregister and the destructor take
 * it out again. In between, the getters read the engine's figures through record_, and each has a
 * fallback for when that pointer is null.
 */
#include "platform/physics/WheelCollider.h"

#include <nlohmann/json.hpp>

#include "platform/physics/PhysicsEngine.h"

namespace gb {

using namespace physics_detail;

WheelCollider::~WheelCollider() {
  // physics_ is null before Register and after Unregister, so only a wheel that is still
  // registered is removed here.
  if (physics_) physics_->engine_->RemoveWheel(*this);
}

void WheelCollider::Register(Physics* physics) {
  physics_ = physics;
  physics->engine_->AddWheel(*this);
}

void WheelCollider::Unregister() {
  if (physics_) physics_->engine_->RemoveWheel(*this);
  // Cleared after the removal, so the destructor does not remove the wheel a second time.
  physics_ = nullptr;
}

float WheelCollider::rpm() const {
  return record_ ? record_->rpm : 0;
}
bool WheelCollider::isGrounded() const {
  return record_ && record_->grounded;
}

void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
  if (record_ && record_->posed) {
    position = record_->posePosition;
    rotation = record_->poseRotation;
    return;
  }
  // Fallback pose: the fully compressed centre, turned by the steer angle about the entity's own
  // up axis, with no suspension travel or spin.
  position = transform().TransformPoint(center_);
  rotation = transform().rotation() * Quaternion::AngleAxis(steerAngle_, Vector3::up);
}

Rigidbody* WheelCollider::attachedRigidbody() const {
  return record_ && record_->body ? record_->body->component : nullptr;
}

void WheelCollider::Reflect(TypeBuilder<WheelCollider>& t) {
  t.Property("radius", &WheelCollider::radius, &WheelCollider::SetRadius)
      .Property("suspensionDistance", &WheelCollider::suspensionDistance,
                &WheelCollider::SetSuspensionDistance)
      .Property("spring", &WheelCollider::spring, &WheelCollider::SetSpring)
      .Property("damper", &WheelCollider::damper, &WheelCollider::SetDamper)
      .Property("mass", &WheelCollider::mass, &WheelCollider::SetMass)
      .Property("friction", &WheelCollider::friction, &WheelCollider::SetFriction)
      .Property("center", &WheelCollider::center, &WheelCollider::SetCenter)
      .Property("motorTorque", &WheelCollider::motorTorque, &WheelCollider::SetMotorTorque)
      .Property("brakeTorque", &WheelCollider::brakeTorque, &WheelCollider::SetBrakeTorque)
      .Property("steerAngle", &WheelCollider::steerAngle, &WheelCollider::SetSteerAngle);
}

}  // namespace gb
