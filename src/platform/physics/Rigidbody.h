// Rigidbody: puts its entity (and the colliders on it and on its children) under physics.
//
//   auto* rb = entity->AddComponent<Rigidbody>();
//   rb->SetMass(2);                                   // kg
//   rb->AddForce({0, 0, 10}, ForceMode::Impulse);     // N·s
//   rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
//
// The entity's transform follows the body after every physics step; moving the transform from
// code teleports the body (a kinematic body moved this way pushes dynamic ones). Velocities are
// those of the centre of mass, in world axes.
#pragma once

#include "platform/engine/Component.h"
#include "platform/physics/PhysicsTypes.h"

namespace gb {

class Physics;
namespace physics_detail {
struct BodyRecord;
class Engine;
}  // namespace physics_detail

// Bits that lock motion along or about world axes.
enum class RigidbodyConstraints : uint32_t {
  None = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezePosition = 14,
  FreezeRotation = 112,
  FreezeAll = 126
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) {
  return static_cast<RigidbodyConstraints>(~static_cast<uint32_t>(a) & 126u);
}
constexpr bool HasAny(RigidbodyConstraints set, RigidbodyConstraints bits) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(bits)) != 0;
}

enum class RigidbodyInterpolation {
  None,        // draw the pose of the latest physics step
  Interpolate  // draw a pose blended between the last two steps (Physics::InterpolatedPose)
};

class Rigidbody : public Component {
  GB_COMPONENT(Rigidbody, Component)
 public:
  ~Rigidbody() override;

  float mass() const { return mass_; }  // kg
  void SetMass(float kg);               // > 0; anything else is refused with a warning
  // Per-step damping: v <- v / (1 + drag * dt), in 1/s. Any value >= 0 works (no clamp at 1).
  float drag() const { return drag_; }
  void SetDrag(float perSecond);
  float angularDrag() const { return angularDrag_; }  // 1/s, same rule for the spin
  void SetAngularDrag(float perSecond);
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool use);
  // Kinematic: moved only through its transform (or MovePosition), pushes dynamic bodies,
  // ignores forces and velocity writes.
  bool isKinematic() const { return isKinematic_; }
  void SetIsKinematic(bool kinematic);
  RigidbodyConstraints constraints() const { return constraints_; }
  void SetConstraints(RigidbodyConstraints c);
  RigidbodyInterpolation interpolation() const { return interpolation_; }
  void SetInterpolation(RigidbodyInterpolation i) { interpolation_ = i; }
  float maxAngularVelocity() const { return maxAngularVelocity_; }  // rad/s
  void SetMaxAngularVelocity(float radPerSecond);

  Vector3 velocity() const;  // m/s
  void SetVelocity(Vector3 metresPerSecond);
  Vector3 angularVelocity() const;  // rad/s about world axes
  void SetAngularVelocity(Vector3 radPerSecond);

  // Centre of mass in the entity's local coordinates (scale applies, like a collider's
  // center). Worked out from the colliders' volumes until set; setting it keeps the visible pose
  // and the inertia tensor.
  Vector3 centerOfMass() const;
  void SetCenterOfMass(Vector3 local);
  void ResetCenterOfMass();           // back to the colliders' centroid
  Vector3 worldCenterOfMass() const;  // m
  Vector3 inertiaTensor() const;      // kg·m², diagonal in the entity's axes

  bool IsSleeping() const;
  void WakeUp();
  void Sleep();  // stops it until something touches, pushes or wakes it

  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(Vector3 localForce, ForceMode mode = ForceMode::Force);
  void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(Vector3 localTorque, ForceMode mode = ForceMode::Force);
  // A force at a world point: the push plus the torque (point - worldCenterOfMass) x force.
  void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode::Force);
  // A push away from position applied at the body's nearest collider point (so it also spins),
  // force * (1 - distance / radius), nothing at or beyond the radius (radius 0: no fall-off).
  // upwardsModifier (m) lowers the centre used for the direction, lifting what it pushes.
  void AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);
  // Moves the body to a pose during the next physics step (kinematic: sweeping, pushing).
  void MovePosition(Vector3 position);
  void MoveRotation(Quaternion rotation);
  Vector3 GetPointVelocity(Vector3 worldPoint) const;  // m/s of the body's material there

  static void Reflect(TypeBuilder<Rigidbody>& t);

 private:
  friend class physics_detail::Engine;
  // Physics calls these as the world tells it the component was enabled or disabled.
  void Register(Physics* physics);
  void Unregister();

  Physics* physics_ = nullptr;
  physics_detail::BodyRecord* record_ = nullptr;
  float mass_ = 1;
  float drag_ = 0;
  float angularDrag_ = 0.05f;
  float maxAngularVelocity_ = 7;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
  RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
  Vector3 centerOfMass_;
  bool centerOfMassSet_ = false;
  Vector3 velocity_;         // kept while not simulated
  Vector3 angularVelocity_;  // kept while not simulated

  void SetMassFromData(float kg);  // throws on a mass SetMass would refuse
  Json ConstraintsJson() const;
  void SetConstraintsJson(Json value);
};

}  // namespace gb
