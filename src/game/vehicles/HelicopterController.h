// Arcade helicopter flight on the pilot's client. Up and down change an engine force; lift is
// that force times the body's mass, fading to nothing at EffectiveHeight; forward and back build
// a movement input that pitches the nose and pushes the body along it; the turn keys twist it
// about its own vertical axis. On the ground the directional keys do nothing at all (the step
// ends before lift), so the helicopter cannot lift off while one is held. The rotors spin with
// the engine force and the engine sound's pitch follows it.
//
// The keys are the six ControlPanel flags (the HUD's "Heli Controls") or, on a keyboard, the
// buttons "FlyUp" / "FlyDown" and the axes "Vertical" (forward / back) and "Horizontal" (turn).
//
// It is the helicopter's seat too (VehicleSeat: "HeliKeys", "Leave Heli", "Heli Camera"). It flies
// only while canDrive is set, on the driving client from getting in to getting out; the pose
// reaches the other clients through the vehicle's TransformSync.
#pragma once

#include "game/vehicles/VehicleSeat.h"
#include "platform/core/Math.h"

namespace gb {
class AudioSource;
class Rigidbody;
}  // namespace gb

namespace gb::game {

class HeliRotorController;

class HelicopterController : public VehicleSeat {
  GB_COMPONENT(HelicopterController, VehicleSeat)
 public:
  static constexpr float kEngineUpStep = 0.1f;     // per step while up is held
  static constexpr float kEngineDownStep = 0.12f;  // per step while down is held
  static constexpr float kMainRotorFactor = 80;    // rotor degrees/s per unit of engine force
  static constexpr float kSubRotorFactor = 40;
  static constexpr float kPitchPerForce = 1.0f / 40;  // sound pitch per unit of engine force
  static constexpr float kMaxPitch = 1.2f;

  Handle<AudioSource> HelicopterSound;
  Handle<Rigidbody> HelicopterModel;
  Handle<HeliRotorController> MainRotorController;
  Handle<HeliRotorController> SubRotorController;
  float ForwardForce = 10;      // thrust per unit of forward input and unit of mass
  float ForwardTiltForce = 20;  // degrees of pitch at full forward input
  float EffectiveHeight = 100;  // world height where the lift has faded to nothing
  float turnForcePercent = 1.3f;
  Handle<Entity> GroundCheck;  // the descendant "GroundCheck", found at start
  Vector2 hMove;               // y: forward input, -1..1
  Vector2 hTilt;               // y: current pitch, degrees
  bool IsOnGround = true;
  static constexpr float kFlownVolume = 0.7f;  // of the engine sound while flown

  const VehicleSeatKind& kind() const override { return VehicleSeatKind::Heli(); }
  void GetInHeli() { GetIn(); }
  void GetOutHeli() { GetOut(); }

  float EngineForce() const { return engineForce_; }
  // Sets the force and the engine sound's pitch (force / 40, at most 1.2).
  void SetEngineForce(float value);

  // The keys of this step: the HUD panel's flags, or the keyboard.
  struct Keys {
    bool up = false, down = false, forward = false, back = false, left = false, right = false;
  };
  Keys ReadKeys() const;
  // One driven step with the given keys and step length (what FixedUpdate runs).
  void Step(const Keys& keys, float dt);
  // The lift along the body's up axis for an engine force at a world height.
  static float LiftAt(float engineForce, float mass, float height, float effectiveHeight);

  void Start() override;
  void FixedUpdate() override;

  static void Reflect(TypeBuilder<HelicopterController>& t);

 protected:
  // Getting in: the rotors may spin, the sound plays, the body turns freely. Getting out: all
  // still and silent, the engine force back to 0, the body kept upright (yaw stays free).
  void OnGotIn() override;
  void OnGotOut() override;

 private:
  int DriverActorForFields() const { return driverActor; }
  void SetDriverActor(int actor) { driverActor = actor; }
  float engineForce_ = 0;
};

}  // namespace gb::game
