// The aeroplane's flight model. Every physics step the input component (AeroplaneUserControl)
// calls Move with the pilot's roll, pitch, yaw and throttle: released controls level the
// aircraft, the throttle winds towards its input, the body's drag follows the speed (and the air
// brakes, or 2 while parked), the velocity turns towards the nose, and thrust, lift (growing
// with forward speed, gone at m_ZeroLiftSpeed) and the control torques act on the body.
//
// A new aeroplane has its engine held off (m_Immobilized): the throttle stays at 0 until Reset.
// GetInAndOutPlane parks and unparks it, toggles the engine and the air brakes.
#pragma once

#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/engine/Reflection.h"

namespace gb {
class Rigidbody;
}

namespace gb::game {

class AeroplaneController : public Component {
  GB_COMPONENT(AeroplaneController, Component)
 public:
  static constexpr float kParkedDrag = 2;
  static constexpr float kWheelTorque = 0.18f;     // so that the wheels roll freely
  static constexpr float kAltitudeProbeDrop = 10;  // the altitude ray starts this far below

  float m_MaxEnginePower = 20;
  float m_Lift = 0.002f;
  float m_ZeroLiftSpeed = 300;
  float m_RollEffect = 1;
  float m_PitchEffect = 1;
  float m_YawEffect = 0.2f;
  float m_BankedTurnEffect = 0.5f;
  float m_AerodynamicEffect = 0.02f;
  float m_AutoTurnPitch = 0.5f;
  float m_AutoRollLevel = 0.2f;
  float m_AutoPitchLevel = 0.2f;
  float m_AirBrakesEffect = 18;
  float m_ThrottleChangeSpeed = 0.3f;
  float m_DragIncreaseFactor = 0.001f;

  float Altitude = 0;
  float Throttle = 0;
  bool AirBrakes = false;  // as last passed by the input; stored only
  bool myBreaks = false;   // the air brakes are on
  float ForwardSpeed = 0;
  float EnginePower = 0;
  float RollAngle = 0, PitchAngle = 0;  // radians
  float RollInput = 0, PitchInput = 0, YawInput = 0, ThrottleInput = 0;
  bool parked = true;
  float m_OriginalDrag = 0, m_OriginalAngularDrag = 0;
  float m_AeroFactor = 0;
  bool m_Immobilized = true;
  float m_BankedTurnAmount = 0;
  Handle<Rigidbody> m_Rigidbody;

  float MaxEnginePower() const { return m_MaxEnginePower; }

  // The lift at a forward speed: speed² × m_Lift, fading linearly to nothing at
  // m_ZeroLiftSpeed, times how well velocity and nose agree (m_AeroFactor).
  float LiftAt(float forwardSpeed, float aeroFactor) const;

  // One flight step.
  void Move(float roll, float pitch, float yaw, float throttle, bool airBrakes);
  void Immobilize() { m_Immobilized = true; }
  void Reset() { m_Immobilized = false; }
  void Breaking() { myBreaks = true; }
  void NotBreaking() { myBreaks = false; }

  void Start() override;

  static void Reflect(TypeBuilder<AeroplaneController>& t);

 private:
  void ComputeAngles();
  void AutoLevel();
  void ComputeDrag(Rigidbody& body);
  void AlignVelocity(Rigidbody& body, float dt);
  void ApplyForces(Rigidbody& body);
  void ApplyTorque(Rigidbody& body);
  void ComputeAltitude();
};

}  // namespace gb::game
