// WheelCollider: a suspended raycast wheel of the rigid body of its nearest ancestor (the car
// body). All wheels of one body form one vehicle.
//
//   wheel->SetMotorTorque(800);        // N·m, positive drives forward (+z of the wheel entity)
//   wheel->SetSteerAngle(20);          // degrees, positive turns right
//   Vector3 p; Quaternion q; wheel->GetWorldPose(p, q);   // for the wheel's visual
//
// The suspension runs from `center` (fully compressed) down the wheel entity's -y axis for
// suspensionDistance; the spring force is zero at full extension. The axle is the wheel entity's
// x axis. The wheel has no rotational inertia of its own: `mass` is accepted but not simulated.
// Motor and brake torque act together: the brake first cancels drive torque, and what is left of
// it holds the wheel.
#pragma once

#include "platform/engine/Component.h"
#include "platform/physics/PhysicsTypes.h"

namespace gb {

class Physics;
namespace physics_detail {
struct WheelRecord;
class Engine;
}  // namespace physics_detail

class WheelCollider : public Component {
  GB_COMPONENT(WheelCollider, Component)
 public:
  ~WheelCollider() override;

  float radius() const { return radius_; }  // m
  void SetRadius(float r) { radius_ = Mathf::Max(r, 0.01f); }
  float suspensionDistance() const { return suspensionDistance_; }  // m of travel
  void SetSuspensionDistance(float d) { suspensionDistance_ = Mathf::Max(d, 0.0f); }
  float spring() const { return spring_; }  // N/m
  void SetSpring(float s) { spring_ = Mathf::Max(s, 0.0f); }
  float damper() const { return damper_; }  // N·s/m
  void SetDamper(float d) { damper_ = Mathf::Max(d, 0.0f); }
  float mass() const { return mass_; }  // kg
  void SetMass(float m) { mass_ = Mathf::Max(m, 0.0001f); }
  // Tyre grip: the largest friction force is friction * the load on the wheel.
  float friction() const { return friction_; }
  void SetFriction(float f) { friction_ = Mathf::Max(f, 0.0f); }
  Vector3 center() const { return center_; }  // local to the wheel's entity
  void SetCenter(Vector3 c) { center_ = c; }

  float motorTorque() const { return motorTorque_; }  // N·m
  void SetMotorTorque(float t) { motorTorque_ = t; }
  float brakeTorque() const { return brakeTorque_; }  // N·m, >= 0
  void SetBrakeTorque(float t) { brakeTorque_ = Mathf::Max(t, 0.0f); }
  float steerAngle() const { return steerAngle_; }  // degrees about the wheel's up axis
  void SetSteerAngle(float degrees) { steerAngle_ = degrees; }

  float rpm() const;  // revolutions per minute, positive rolling forward
  bool isGrounded() const;
  // Wheel centre (with the suspension) and rotation (with steer and spin) in world space; the
  // wheel entity's own pose when not simulated.
  void GetWorldPose(Vector3& position, Quaternion& rotation) const;
  Rigidbody* attachedRigidbody() const;

  static void Reflect(TypeBuilder<WheelCollider>& t);

 private:
  friend class physics_detail::Engine;
  // Physics calls these as the world tells it the component was enabled or disabled.
  void Register(Physics* physics);
  void Unregister();

  Physics* physics_ = nullptr;
  physics_detail::WheelRecord* record_ = nullptr;
  float radius_ = 0.5f;
  float suspensionDistance_ = 0.3f;
  float spring_ = 35000;
  float damper_ = 4500;
  float mass_ = 20;
  float friction_ = 1;
  Vector3 center_;
  float motorTorque_ = 0;
  float brakeTorque_ = 0;
  float steerAngle_ = 0;
};

}  // namespace gb
