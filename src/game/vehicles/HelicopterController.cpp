/*
 * Turns the pilot's keys into forces on the helicopter's body, once per physics step. FixedUpdate
 * lets the seat do its work, then reads the keys and hands them to Step, which updates engine
 * force, forward input, lift, thrust and tilt in that order. Engine force, hMove and hTilt carry
 * over between steps, so a key changes them gradually. SetEngineForce keeps the sound's pitch tied
 * to the force, so changes should go through it.
 */
#include "game/vehicles/HelicopterController.h"

#include "platform/engine/Json.h"

#include <algorithm>
#include <cmath>

#include "game/sandbox/IsInsideObject.h"
#include "game/util/FindObject.h"
#include "game/vehicles/ControlPanel.h"
#include "game/vehicles/HeliRotorController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Entity.h"
#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/Rigidbody.h"

namespace gb::game {

// Only the pitch is limited, not the stored force: 20 gives pitch 0.5, while 48 and above give
// 1.2. Step is what stops the down key from taking the force below 0.
void HelicopterController::SetEngineForce(float value) {
  if (AudioSource* sound = HelicopterSound.Get())
    sound->pitch = std::clamp(value * kPitchPerForce, 0.0f, kMaxPitch);
  engineForce_ = value;
}

float HelicopterController::LiftAt(float engineForce, float mass, float height,
                                   float effectiveHeight) {
  // A zero or negative effective height counts as fully faded, which avoids the division and gives
  // no lift. With force 20 at height 25 of 100, t is 0.25 and the lift is 15 per unit of mass.
  const float t = effectiveHeight > 0 ? std::clamp(height / effectiveHeight, 0.0f, 1.0f) : 1.0f;
  return engineForce * (1 - t) * mass;
}

void HelicopterController::Start() {
  GroundCheck = FindObject::Find(&entity(), "GroundCheck");
}

HelicopterController::Keys HelicopterController::ReadKeys() const {
  const VirtualInput& input = world().input();
  const float v = input.GetAxisRaw("Vertical");
  const float h = input.GetAxisRaw("Horizontal");
  Keys k;
  k.up = ControlPanel::up || input.GetButton("FlyUp");
  k.down = ControlPanel::down || input.GetButton("FlyDown");
  // An axis counts as a key only beyond half its travel, so small stick movements do nothing.
  k.forward = ControlPanel::forward || v > 0.5f;
  k.back = ControlPanel::back || v < -0.5f;
  k.right = ControlPanel::right || h > 0.5f;
  k.left = ControlPanel::left || h < -0.5f;
  return k;
}

void HelicopterController::OnGotIn() {
  for (HeliRotorController* r : {MainRotorController.Get(), SubRotorController.Get()})
    if (r) r->canDrive = true;
  if (AudioSource* sound = HelicopterSound.Get()) sound->volume = kFlownVolume;
  if (Rigidbody* body = HelicopterModel.Get()) body->SetConstraints(RigidbodyConstraints::None);
}

void HelicopterController::OnGotOut() {
  for (HeliRotorController* r : {MainRotorController.Get(), SubRotorController.Get()}) {
    if (!r) continue;
    r->canDrive = false;
    // Step no longer runs once nobody drives, so the last speed would otherwise remain stored in
    // the rotor.
    r->SetRotarSpeed(0);
  }
  if (AudioSource* sound = HelicopterSound.Get()) sound->volume = 0;
  // Runs through the setter so that the pitch drops to 0 along with the force.
  SetEngineForce(0);
  if (Rigidbody* body = HelicopterModel.Get())
    body->SetConstraints(RigidbodyConstraints::FreezeRotationX |
                         RigidbodyConstraints::FreezeRotationZ);
}

void HelicopterController::FixedUpdate() {
  VehicleSeat::FixedUpdate();
  if (!canDrive) return;
  Step(ReadKeys(), world().time().fixedDeltaTime);
}

// Public and fed with explicit keys and step length, so it can be driven without input devices.
// The early returns on the ground come after the engine force has changed, so up and down still
// take effect there.
void HelicopterController::Step(const Keys& keys, float dt) {
  Rigidbody* body = HelicopterModel.Get();
  if (!body) return;
  if (Entity* probe = GroundCheck.Get())
    if (auto* inside = probe->GetComponent<IsInsideObject>()) IsOnGround = inside->InsideObject;

  // The rotors follow the force as it was before this step's keys.
  if (HeliRotorController* main = MainRotorController.Get())
    main->SetRotarSpeed(EngineForce() * kMainRotorFactor);
  if (HeliRotorController* tail = SubRotorController.Get())
    tail->SetRotarSpeed(EngineForce() * kSubRotorFactor);

  // The forward input winds back towards 0 unless forward or back is held.
  float d = hMove.y > 0 ? -dt : (hMove.y < 0 ? dt : 0);
  // The change is per step and not scaled by dt, so the rate depends on the physics step length.
  // With both keys held the force falls by 0.02 a step.
  if (keys.up) SetEngineForce(EngineForce() + kEngineUpStep);
  if (keys.down) {
    SetEngineForce(EngineForce() - kEngineDownStep);
    if (EngineForce() < 0) SetEngineForce(0);
  }
  const float mass = body->mass();
  // Turning weakens as forward input grows: with the default 1.3 the torque is 1.3 * mass at rest
  // and 0.3 * mass at full input. Scaling by mass makes heavier bodies need no retuning.
  const float turn = (turnForcePercent - std::fabs(hMove.y)) * mass;
  if (keys.forward) {
    if (IsOnGround) return;
    d = dt;
  }
  // Checked after forward, so back wins when both are held.
  if (keys.back) {
    if (IsOnGround) return;
    d = -dt;
  }
  if (keys.right) {
    if (IsOnGround) return;
    body->AddRelativeTorque({0, turn, 0});
  }
  if (keys.left) {
    if (IsOnGround) return;
    body->AddRelativeTorque({0, -turn, 0});
  }
  // The input moves by dt per step, so going from 0 to full takes about one second of holding the
  // key.
  hMove.y = std::clamp(hMove.y + d, -1.0f, 1.0f);

  Transform& t = body->entity().transform();
  const float lift = LiftAt(EngineForce(), mass, t.position().y, EffectiveHeight);
  body->AddRelativeForce({0, lift, 0});
  // Negative input is cut to 0 here: back tilts the nose the other way but gives no reverse
  // thrust.
  body->AddRelativeForce({0, 0, std::max(0.0f, hMove.y * ForwardForce * mass)});

  // Eases the pitch towards its target; capping the factor at 1 prevents overshoot on a long step.
  // At full input with dt 0.02, the first step goes from 0 to 0.4 of the 20 degrees.
  hTilt.y += (hMove.y * ForwardTiltForce - hTilt.y) * std::min(dt, 1.0f);
  // Yaw is read back from the transform so the turning torque's result survives, while roll is
  // forced to 0.
  t.SetLocalEulerAngles({hTilt.y, t.localEulerAngles().y, 0});
}

void HelicopterController::Reflect(TypeBuilder<HelicopterController>& t) {
  t.Field("heliOccupied", SeatField<HelicopterController>(&VehicleSeat::occupied))
      .Property("playerInHeli", &HelicopterController::DriverActorForFields,
                &HelicopterController::SetDriverActor)
      .Field("HelicopterSound", &HelicopterController::HelicopterSound)
      .Field("HelicopterModel", &HelicopterController::HelicopterModel)
      .Field("MainRotorController", &HelicopterController::MainRotorController)
      .Field("SubRotorController", &HelicopterController::SubRotorController)
      .Field("ForwardForce", &HelicopterController::ForwardForce)
      .Field("ForwardTiltForce", &HelicopterController::ForwardTiltForce)
      .Field("EffectiveHeight", &HelicopterController::EffectiveHeight)
      .Field("turnForcePercent", &HelicopterController::turnForcePercent)
      .Field("GroundCheck", &HelicopterController::GroundCheck)
      .Field("hMove", &HelicopterController::hMove)
      .Field("hTilt", &HelicopterController::hTilt)
      .Field("IsOnGround", &HelicopterController::IsOnGround)
      .Property("EngineForce", &HelicopterController::EngineForce,
                &HelicopterController::SetEngineForce)
      .Op("GetInHeli", &HelicopterController::GetInHeli)
      .Op("GetOutHeli", &HelicopterController::GetOutHeli);
}

}  // namespace gb::game
