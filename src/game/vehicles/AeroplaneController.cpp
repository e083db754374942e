/*
 * Turns the pilot's inputs into drag, velocity, rotation, force and torque on one rigid body, a
 * step at a time. The private steps pass results to each other through members, so their order in
 * Move counts: the angles feed the self-levelling, ForwardSpeed scales nearly all that follows,
 * and AlignVelocity leaves m_AeroFactor for lift and torque. Start has to find the body and record
 * its drag first; without a body Move returns and changes nothing.
 */
#include "game/vehicles/AeroplaneController.h"

#include "platform/engine/Json.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"

namespace gb::game {

// The drag values read here are the baseline for ComputeDrag, which overwrites the body's own on
// each step. The engine starts held off, whatever the field said before.
void AeroplaneController::Start() {
  myBreaks = false;
  m_Immobilized = true;
  if (Rigidbody* body = entity().GetComponent<Rigidbody>()) {
    m_Rigidbody = body;
    m_OriginalDrag = body->drag();
    m_OriginalAngularDrag = body->angularDrag();
  }
  std::vector<WheelCollider*> wheels;
  for (Entity* child : entity().children()) {
    wheels.clear();
    child->GetComponentsInChildren(wheels, true);
    for (WheelCollider* w : wheels) w->SetMotorTorque(kWheelTorque);
  }
}

void AeroplaneController::Move(float roll, float pitch, float yaw, float throttle, bool airBrakes) {
  Rigidbody* body = m_Rigidbody.Get();
  if (!body) return;
  RollInput = std::clamp(roll, -1.0f, 1.0f);
  PitchInput = std::clamp(pitch, -1.0f, 1.0f);
  YawInput = std::clamp(yaw, -1.0f, 1.0f);
  ThrottleInput = std::clamp(throttle, -1.0f, 1.0f);
  AirBrakes = airBrakes;
  const float dt = world().time().fixedDeltaTime;

  ComputeAngles();
  AutoLevel();

  const Transform& t = entity().transform();
  // Sliding backwards counts as 0, so lift, angular drag and control torque vanish then.
  ForwardSpeed = std::max(0.0f, t.InverseTransformDirection(body->velocity()).z);

  // Overrides the pilot, so a held-off engine winds down rather than cutting out: at a change
  // speed of 0.3 this takes off 0.15 a second, and full throttle needs about 6.7 seconds to reach
  // 0.
  if (m_Immobilized) ThrottleInput = -0.5f;
  Throttle = std::clamp(Throttle + ThrottleInput * dt * m_ThrottleChangeSpeed, 0.0f, 1.0f);
  EnginePower = Throttle * m_MaxEnginePower;

  ComputeDrag(*body);
  AlignVelocity(*body, dt);
  ApplyForces(*body);
  ApplyTorque(*body);
  ComputeAltitude();
}

// Measures the horizon in the aircraft's own axes, which sets the signs: nose up by 30 degrees
// gives a local y of -0.5 and z of 0.87, so PitchAngle is about -0.52. The right wing down by 30
// degrees gives RollAngle +0.52.
void AeroplaneController::ComputeAngles() {
  const Transform& t = entity().transform();
  Vector3 flatForward = t.forward();
  flatForward.y = 0;
  // A nose pointing straight up or down has no heading to normalise; the angles of the step before
  // stay in use.
  if (flatForward.sqrMagnitude() <= 0) return;
  flatForward = flatForward.normalized();
  const Vector3 localFlatForward = t.InverseTransformDirection(flatForward);
  PitchAngle = std::atan2(localFlatForward.y, localFlatForward.z);
  const Vector3 flatRight = Vector3::Cross(Vector3::up, flatForward);
  const Vector3 localFlatRight = t.InverseTransformDirection(flatRight);
  RollAngle = std::atan2(localFlatRight.y, localFlatRight.x);
}

void AeroplaneController::AutoLevel() {
  m_BankedTurnAmount = std::sin(RollAngle);
  // Exactly 0 means the control is let go. Banked by 0.52 with a level nose, RollInput becomes
  // about -0.1 and PitchInput -0.125 (sine 0.5, squared, times 0.5), the latter the same for
  // either side because of the square.
  if (RollInput == 0) RollInput = -RollAngle * m_AutoRollLevel;
  if (PitchInput == 0)
    PitchInput = -PitchAngle * m_AutoPitchLevel -
                 std::fabs(m_BankedTurnAmount * m_BankedTurnAmount * m_AutoTurnPitch);
}

void AeroplaneController::ComputeDrag(Rigidbody& body) {
  const float speed = body.velocity().magnitude();
  if (parked) {
    body.SetDrag(kParkedDrag);
  } else {
    // Built on the drag recorded in Start, not the body's present one, or the increase would pile
    // up step by step. At speed 50 an original drag of 0.1 becomes 0.15, or 2.7 with the brakes
    // on.
    const float extra = speed * m_DragIncreaseFactor;
    body.SetDrag(myBreaks ? (m_OriginalDrag + extra) * m_AirBrakesEffect : m_OriginalDrag + extra);
  }
  body.SetAngularDrag(m_OriginalAngularDrag * ForwardSpeed);
}

void AeroplaneController::AlignVelocity(Rigidbody& body, float dt) {
  const Vector3 velocity = body.velocity();
  if (velocity.magnitude() <= 0) return;
  Transform& t = entity().transform();
  // The squared cosine between nose and motion: 1 in straight flight, 0.25 at 60 degrees off, 0
  // sideways.
  const float dot = Vector3::Dot(t.forward(), velocity.normalized());
  m_AeroFactor = dot * dot;
  // At forward speed 50, factor 1 and a step of 0.02 s the blend is 0.02, so 2 percent of the
  // sideways drift goes each step.
  const Vector3 newVelocity = Vector3::Lerp(velocity, t.forward() * ForwardSpeed,
                                            m_AeroFactor * ForwardSpeed * m_AerodynamicEffect * dt);
  body.SetVelocity(newVelocity);
  if (newVelocity.sqrMagnitude() > 0) {
    const Quaternion look = Quaternion::LookRotation(newVelocity, t.up());
    t.SetRotation(Quaternion::Slerp(t.rotation(), look, m_AerodynamicEffect * dt));
  }
}

void AeroplaneController::ApplyForces(Rigidbody& body) {
  const Transform& t = entity().transform();
  Vector3 force = t.forward() * EnginePower;
  // Lift stands at right angles to both motion and wings, upward in level flight; it stays zero
  // while the body is still.
  Vector3 liftDirection = Vector3::Cross(body.velocity(), t.right());
  if (liftDirection.sqrMagnitude() > 0) liftDirection = liftDirection.normalized();
  force += liftDirection * LiftAt(ForwardSpeed, m_AeroFactor);
  body.AddForce(force);
}

float AeroplaneController::LiftAt(float forwardSpeed, float aeroFactor) const {
  // The bounds run from high to low, so the factor falls as speed grows: at 100 with the defaults
  // it is 0.67, and the lift 10000 x 0.002 x 0.67, about 13.3, when aeroFactor is 1.
  const float zeroLiftFactor = Mathf::InverseLerp(m_ZeroLiftSpeed, 0, forwardSpeed);
  return forwardSpeed * forwardSpeed * m_Lift * zeroLiftFactor * aeroFactor;
}

void AeroplaneController::ApplyTorque(Rigidbody& body) {
  const Transform& t = entity().transform();
  const Vector3 torque =
      t.right() * (PitchInput * m_PitchEffect) + t.up() * (YawInput * m_YawEffect) -
      t.forward() * (RollInput * m_RollEffect) + t.up() * (m_BankedTurnAmount * m_BankedTurnEffect);
  // This scaling leaves the controls dead at a standstill, and with them the turn that a bank
  // brings by itself.
  body.AddTorque(torque * (ForwardSpeed * m_AeroFactor));
}

void AeroplaneController::ComputeAltitude() {
  const Vector3 p = entity().transform().position();
  Physics* physics = world().tryPhysics();
  // The stretch skipped below the origin is added back: a hit at 25 means an altitude of 35. With
  // no physics or no hit, the world height stands in.
  const Vector3 from = p + Vector3::down * kAltitudeProbeDrop;
  if (physics)
    if (auto hit = physics->Raycast(from, Vector3::down, Mathf::Infinity, kAllLayers,
                                    QueryTriggers::Ignore)) {
      Altitude = hit->distance + kAltitudeProbeDrop;
      return;
    }
  Altitude = p.y;
}

void AeroplaneController::Reflect(TypeBuilder<AeroplaneController>& t) {
  t.Field("m_MaxEnginePower", &AeroplaneController::m_MaxEnginePower)
      .Field("m_Lift", &AeroplaneController::m_Lift)
      .Field("m_ZeroLiftSpeed", &AeroplaneController::m_ZeroLiftSpeed)
      .Field("m_RollEffect", &AeroplaneController::m_RollEffect)
      .Field("m_PitchEffect", &AeroplaneController::m_PitchEffect)
      .Field("m_YawEffect", &AeroplaneController::m_YawEffect)
      .Field("m_BankedTurnEffect", &AeroplaneController::m_BankedTurnEffect)
      .Field("m_AerodynamicEffect", &AeroplaneController::m_AerodynamicEffect)
      .Field("m_AutoTurnPitch", &AeroplaneController::m_AutoTurnPitch)
      .Field("m_AutoRollLevel", &AeroplaneController::m_AutoRollLevel)
      .Field("m_AutoPitchLevel", &AeroplaneController::m_AutoPitchLevel)
      .Field("m_AirBrakesEffect", &AeroplaneController::m_AirBrakesEffect)
      .Field("m_ThrottleChangeSpeed", &AeroplaneController::m_ThrottleChangeSpeed)
      .Field("m_DragIncreaseFactor", &AeroplaneController::m_DragIncreaseFactor)
      .Field("Altitude", &AeroplaneController::Altitude)
      .Field("Throttle", &AeroplaneController::Throttle)
      .Field("AirBrakes", &AeroplaneController::AirBrakes)
      .Field("myBreaks", &AeroplaneController::myBreaks)
      .Field("ForwardSpeed", &AeroplaneController::ForwardSpeed)
      .Field("EnginePower", &AeroplaneController::EnginePower)
      .Field("RollAngle", &AeroplaneController::RollAngle)
      .Field("PitchAngle", &AeroplaneController::PitchAngle)
      .Field("parked", &AeroplaneController::parked)
      .Field("m_Immobilized", &AeroplaneController::m_Immobilized)
      .Field("m_AeroFactor", &AeroplaneController::m_AeroFactor)
      .Op("Immobilize", &AeroplaneController::Immobilize)
      .Op("Reset", &AeroplaneController::Reset)
      .Op("Breaking", &AeroplaneController::Breaking)
      .Op("NotBreaking", &AeroplaneController::NotBreaking);
}

}  // namespace gb::game
