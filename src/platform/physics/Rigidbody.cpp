/*
 * Holds a body's physical settings and turns game calls into changes on its Bullet body. A
 * non-null record_ means the body is being simulated: velocities are then read from and written to
 * Bullet directly, while forces are summed in the record's pending values and moves are left there
 * as targets for the step. Without a record, settings and velocities stay in the component's own
 * fields, forces are dropped and moves go straight to the transform. Getters that rest on computed
 * mass data flush a dirty record before they read it.
 */
#include "platform/physics/Rigidbody.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/physics/PhysicsEngine.h"

namespace gb {

using namespace physics_detail;

namespace {

const std::pair<const char*, RigidbodyConstraints> kConstraintNames[] = {
    {"None", RigidbodyConstraints::None},
    {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
    {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
    {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
    {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
    {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
    {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
    {"FreezePosition", RigidbodyConstraints::FreezePosition},
    {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
    {"FreezeAll", RigidbodyConstraints::FreezeAll},
};

// Accepts bits or one exact, case-sensitive name. A list inside a list, or a number such as 2.0,
// ends in the last throw.
RigidbodyConstraints ParseConstraint(const Json& j) {
  if (j.is_number_integer()) {
    const int v = j.get<int>();
    // 126 is the sum of the six axis bits, 2 to 64. So 80 (X and Z rotation) passes and 0 means
    // None, while 1, 3 or 128 carry a bit outside the mask and throw.
    if (v < 0 || (v & ~126) != 0) throw std::invalid_argument("constraint bits must be within 126");
    return static_cast<RigidbodyConstraints>(v);
  }
  if (j.is_string()) {
    for (const auto& [name, value] : kConstraintNames)
      if (j.get<std::string>() == name) return value;
    throw std::invalid_argument("unknown constraint '" + j.get<std::string>() + "'");
  }
  throw std::invalid_argument("expected a constraint name, a list of them, or their bits");
}

}  // namespace

Rigidbody::~Rigidbody() {
  if (physics_) physics_->engine_->RemoveBody(*this);
}

void Rigidbody::Register(Physics* physics) {
  physics_ = physics;
  physics->engine_->AddBody(*this);
}

// physics_ is cleared only after RemoveBody, which is reached through it. The null then keeps the
// destructor from removing the same body again.
void Rigidbody::Unregister() {
  if (physics_) physics_->engine_->RemoveBody(*this);
  physics_ = nullptr;
}

// A mass must be a positive number of kg: a zero, negative or non-finite one is refused (the
// body keeps its mass) rather than turned into something that silently floats or explodes.
void Rigidbody::SetMass(float kg) {
  // Written as !(kg > 0) so that NaN, which fails every comparison, is refused too.
  if (!(kg > 0) || !std::isfinite(kg)) {
    world().log().Warn("Rigidbody on '{}': mass {} kg refused, keeping {} kg",
                       EntityPath(&entity()), kg, mass_);
    return;
  }
  // Tiny positive masses are raised to 1e-7 kg, which keeps a division by the mass finite.
  mass_ = Mathf::Max(kg, 1e-7f);
  if (record_ && !record_->dirty) physics_->engine_->ApplyMassAndFlags(*record_);
}

void Rigidbody::SetMassFromData(float kg) {
  if (!(kg > 0)) throw std::invalid_argument("mass must be more than 0 kg");
  SetMass(kg);
}

// Negative values become 0, so the damping divisor 1 + drag * dt never falls below 1 and drag
// cannot speed a body up.
void Rigidbody::SetDrag(float perSecond) {
  drag_ = Mathf::Max(perSecond, 0.0f);
}
void Rigidbody::SetAngularDrag(float perSecond) {
  angularDrag_ = Mathf::Max(perSecond, 0.0f);
}
void Rigidbody::SetMaxAngularVelocity(float radPerSecond) {
  maxAngularVelocity_ = Mathf::Max(radPerSecond, 0.0f);
}

void Rigidbody::SetUseGravity(bool use) {
  // A sleeping body would otherwise hang where it is when gravity comes back. Turning gravity off
  // wakes nothing.
  if (use && !useGravity_) WakeUp();
  useGravity_ = use;
}

// A real change in either direction stops the body and drops its queued forces; setting the
// current value again returns early and keeps both.
void Rigidbody::SetIsKinematic(bool kinematic) {
  if (kinematic == isKinematic_) return;
  isKinematic_ = kinematic;
  velocity_ = angularVelocity_ = Vector3::zero;
  if (!record_) return;
  record_->kinematic = kinematic;
  record_->body->setLinearVelocity(btVector3(0, 0, 0));
  record_->body->setAngularVelocity(btVector3(0, 0, 0));
  record_->pending = {};
  // Re-added to the world: which pairs the broadphase keeps depends on it.
  physics_->engine_->BodyShapeChanged(*record_);
}

void Rigidbody::SetConstraints(RigidbodyConstraints c) {
  // Masking here keeps stray bits out of constraints_, so the number ConstraintsJson writes is
  // always one that ParseConstraint takes back.
  constraints_ = c & RigidbodyConstraints::FreezeAll;
  if (record_ && !record_->dirty) physics_->engine_->ApplyMassAndFlags(*record_);
}

Json Rigidbody::ConstraintsJson() const {
  return static_cast<int>(constraints_);
}

// A list is OR-ed together: FreezeRotationX and FreezeRotationZ give 16 | 64 = 80, and an empty
// list gives None. Everything is parsed before SetConstraints runs, so a bad entry throws with the
// old constraints still in place.
void Rigidbody::SetConstraintsJson(Json value) {
  RigidbodyConstraints c = RigidbodyConstraints::None;
  if (value.is_array()) {
    for (const Json& item : value) c = c | ParseConstraint(item);
  } else {
    c = ParseConstraint(value);
  }
  SetConstraints(c);
}

Vector3 Rigidbody::velocity() const {
  return record_ ? FromBt(record_->body->getLinearVelocity()) : velocity_;
}

void Rigidbody::SetVelocity(Vector3 v) {
  if (isKinematic_) return;
  if (!record_) {
    velocity_ = v;
    return;
  }
  record_->body->setLinearVelocity(ToBt(v));
  // Bullet does not move a sleeping body, so a new velocity has to wake it to have an effect.
  record_->body->activate(true);
}

Vector3 Rigidbody::angularVelocity() const {
  return record_ ? FromBt(record_->body->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
  if (isKinematic_) return;
  if (!record_) {
    angularVelocity_ = w;
    return;
  }
  record_->body->setAngularVelocity(ToBt(w));
  record_->body->activate(true);
}

Vector3 Rigidbody::centerOfMass() const {
  if (centerOfMassSet_ || !record_) return centerOfMass_;
  if (record_->dirty) physics_->engine_->Flush();
  const Vector3 s = transform().lossyScale();
  // The automatic centre has the scale in it, so it is divided out to get local coordinates: 1 m
  // at scale 2 reads as 0.5. An axis scaled to 0 gives 0 instead of a division by zero.
  auto d = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
  return {d(record_->autoCom.x, s.x), d(record_->autoCom.y, s.y), d(record_->autoCom.z, s.z)};
}

void Rigidbody::SetCenterOfMass(Vector3 local) {
  centerOfMass_ = local;
  // A flag of its own, because (0, 0, 0) is a valid chosen centre and must differ from "not set".
  centerOfMassSet_ = true;
  if (record_) physics_->engine_->BodyShapeChanged(*record_);
}

void Rigidbody::ResetCenterOfMass() {
  centerOfMassSet_ = false;
  centerOfMass_ = Vector3::zero;
  if (record_) physics_->engine_->BodyShapeChanged(*record_);
}

Vector3 Rigidbody::worldCenterOfMass() const {
  if (!record_) return transform().TransformPoint(centerOfMass_);
  if (record_->dirty) physics_->engine_->Flush();
  // The record's com is already scaled, so only rotation and position are applied; the unsimulated
  // branch needs TransformPoint for its local value.
  return transform().position() + transform().rotation() * record_->com;
}

Vector3 Rigidbody::inertiaTensor() const {
  if (!record_) return Vector3::zero;
  if (record_->dirty) physics_->engine_->Flush();
  return record_->inertiaPerKg * mass_;
}

bool Rigidbody::IsSleeping() const {
  return record_ && !isKinematic_ && !record_->body->isActive();
}

void Rigidbody::WakeUp() {
  if (record_) record_->body->activate(true);
}

void Rigidbody::Sleep() {
  if (!record_ || isKinematic_) return;
  btRigidBody* rb = record_->body.get();
  rb->setLinearVelocity(btVector3(0, 0, 0));
  rb->setAngularVelocity(btVector3(0, 0, 0));
  // Pushes queued before the call are dropped, so they cannot move the body after it was put to
  // rest.
  record_->pending = {};
  rb->setActivationState(ISLAND_SLEEPING);  // vehicles (never deactivating) stay awake
}

// Calls add up per mode until the step: Force calls of 3 N and 4 N along one axis leave 7 N. The
// modes have separate sums because time and mass enter each differently. Calls on an unsimulated
// or kinematic body are lost, not kept for later.
void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  if (!record_ || isKinematic_) return;
  BodyRecord::Pending& p = record_->pending;
  switch (mode) {
    case ForceMode::Force:
      p.force += force;
      break;
    case ForceMode::Acceleration:
      p.acceleration += force;
      break;
    case ForceMode::Impulse:
      p.impulse += force;
      break;
    case ForceMode::VelocityChange:
      p.velocityChange += force;
      break;
  }
  p.any = true;
  record_->body->activate(true);
}

void Rigidbody::AddRelativeForce(Vector3 localForce, ForceMode mode) {
  // Turned to world axes now, so a rotation between this call and the step does not redirect the
  // push.
  AddForce(transform().TransformDirection(localForce), mode);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
  if (!record_ || isKinematic_) return;
  BodyRecord::Pending& p = record_->pending;
  switch (mode) {
    case ForceMode::Force:
      p.torque += torque;
      break;
    case ForceMode::Acceleration:
      p.angularAcceleration += torque;
      break;
    case ForceMode::Impulse:
      p.angularImpulse += torque;
      break;
    case ForceMode::VelocityChange:
      p.angularVelocityChange += torque;
      break;
  }
  p.any = true;
  record_->body->activate(true);
}

void Rigidbody::AddRelativeTorque(Vector3 localTorque, ForceMode mode) {
  AddTorque(transform().TransformDirection(localTorque), mode);
}

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode) {
  if (!record_ || isKinematic_) return;
  AddForce(force, mode);
  // For example, 10 N along z applied 2 m along x from the centre of mass adds a torque of (0,
  // -20, 0) N·m.
  AddTorque(Vector3::Cross(position - worldCenterOfMass(), force), mode);
}

void Rigidbody::AddExplosionForce(float force, Vector3 position, float radius,
                                  float upwardsModifier, ForceMode mode) {
  if (!record_ || isKinematic_) return;
  if (record_->dirty) physics_->engine_->Flush();
  const Vector3 com = worldCenterOfMass();
  // Pushed at its collider point nearest to the blast, so an off-centre blast also spins it.
  Vector3 nearest = com;
  float best = std::numeric_limits<float>::infinity();
  for (const ColliderRecord* c : record_->children) {
    const Vector3 p = c->component->ClosestPoint(position);
    const float d = (p - position).sqrMagnitude();
    if (d < best) {
      best = d;
      nearest = p;
    }
  }
  // best holds a squared distance, hence the root. With no colliders it is still infinite, so the
  // centre of mass stands in for the nearest point.
  const float distance =
      std::sqrt(record_->children.empty() ? (com - position).sqrMagnitude() : best);
  if (radius > 0 && distance >= radius) return;
  // Only the direction uses the lowered centre; range and fall-off are measured from the real
  // position.
  const Vector3 centre = position - Vector3::up * upwardsModifier;
  Vector3 dir = nearest - centre;
  // A blast on the nearest point itself gives no direction to normalize, so the centre of mass is
  // tried next, then straight up.
  if (dir.sqrMagnitude() < 1e-12f) dir = com - centre;
  if (dir.sqrMagnitude() < 1e-12f) dir = Vector3::up;
  // With force 100, radius 10 and distance 4, the factor is 0.6 and the push is 60. A radius of 0
  // or less gives the full force at any distance.
  const float falloff = radius > 0 ? 1 - distance / radius : 1;
  AddForceAtPosition(dir.normalized() * (force * falloff), nearest, mode);
}

void Rigidbody::MovePosition(Vector3 position) {
  if (!record_) {
    transform().SetPosition(position);
    return;
  }
  // Only a target is stored, so a later call before the step replaces an earlier one and the
  // transform does not change yet.
  record_->hasMovePosition = true;
  record_->movePosition = position;
}

void Rigidbody::MoveRotation(Quaternion rotation) {
  if (!record_) {
    transform().SetRotation(rotation);
    return;
  }
  record_->hasMoveRotation = true;
  record_->moveRotation = rotation.normalized();
}

Vector3 Rigidbody::GetPointVelocity(Vector3 worldPoint) const {
  // Adds the spin's share, w x r: at 2 rad/s about y, a point 3 m along x from the centre of mass
  // gains (0, 0, -6) m/s.
  return velocity() + Vector3::Cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

void Rigidbody::Reflect(TypeBuilder<Rigidbody>& t) {
  // Properties go through the setters so that data gets the same clamping and waking as code. Mass
  // uses the throwing setter, so zero, negative or NaN in data is an error, not a warning.
  // Interpolation is bound straight to its field, so its names must stay in the enum's order.
  t.Property("mass", &Rigidbody::mass, &Rigidbody::SetMassFromData)
      .Property("drag", &Rigidbody::drag, &Rigidbody::SetDrag)
      .Property("angularDrag", &Rigidbody::angularDrag, &Rigidbody::SetAngularDrag)
      .Property("useGravity", &Rigidbody::useGravity, &Rigidbody::SetUseGravity)
      .Property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::SetIsKinematic)
      .Property("constraints", &Rigidbody::ConstraintsJson, &Rigidbody::SetConstraintsJson)
      .Enum("interpolation", &Rigidbody::interpolation_, {"None", "Interpolate"})
      .Property("maxAngularVelocity", &Rigidbody::maxAngularVelocity,
                &Rigidbody::SetMaxAngularVelocity)
      .Property("centerOfMass", &Rigidbody::centerOfMass, &Rigidbody::SetCenterOfMass)
      .Property("velocity", &Rigidbody::velocity, &Rigidbody::SetVelocity)
      .Property("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::SetAngularVelocity)
      .Op("WakeUp", &Rigidbody::WakeUp)
      .Op("Sleep", &Rigidbody::Sleep)
      .Op("ResetCenterOfMass", &Rigidbody::ResetCenterOfMass);
}

}  // namespace gb
