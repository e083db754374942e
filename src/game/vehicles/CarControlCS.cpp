/*
 * Drives the car by physics where it is simulated and imitates it where it is only a copy;
 * Simulated picks the path. On the driving client FixedUpdate sends the inputs through Drive, then
 * measures the speed that the gears, the dust and the next step's torque limit go by. On a copy,
 * LateUpdate works out wheel roll, steering and dust from the change in pose alone, replacing what
 * the colliders gave the four main wheels.
 */
#include "game/vehicles/CarControlCS.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/engine/World.h"
#include "platform/input/VirtualInput.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Rigidbody.h"

namespace gb::game {

// The DriveTrain names stand in the order of DriveType's values, so a new drive type needs its
// name at the matching place.
void CarControlCS::Reflect(TypeBuilder<CarControlCS>& t) {
  t.Field("carOccupied", SeatField<CarControlCS>(&VehicleSeat::occupied))
      .Property("playerInCar", &CarControlCS::DriverActorForFields, &CarControlCS::SetDriverActor)
      .Field("wheels", &CarControlCS::wheels)
      .Field("tires", &CarControlCS::tires)
      .Field("extraWheels", &CarControlCS::extraWheels)
      .Field("extraWheelObjects", &CarControlCS::extraWheelObjects)
      .Enum("DriveTrain", &CarControlCS::DriveTrain, {"RWD", "FWD", "AWD"})
      .Field("centerOfGravity", &CarControlCS::centerOfGravity)
      .Field("maxTorque", &CarControlCS::maxTorque)
      .Field("maxReverseSpeed", &CarControlCS::maxReverseSpeed)
      .Field("handBrakeTorque", &CarControlCS::handBrakeTorque)
      .Field("maxSteer", &CarControlCS::maxSteer)
      .Field("mobileInput", &CarControlCS::mobileInput)
      .Field("GearRatio", &CarControlCS::GearRatio)
      .Field("reversing", &CarControlCS::reversing)
      .Field("currentSpeed", &CarControlCS::currentSpeed)
      .Field("maxSpeed", &CarControlCS::maxSpeed)
      .Field("gear", &CarControlCS::gear)
      .Field("localCurrentSpeed", &CarControlCS::localCurrentSpeed)
      .Field("dust", &CarControlCS::dust)
      .Field("dustSpeed", &CarControlCS::dustSpeed)
      .Field("dustDeceleration", &CarControlCS::dustDeceleration)
      .Field("dusting", &CarControlCS::dusting)
      .Op("GetInCar", &CarControlCS::GetInCar)
      .Op("GetOutCar", &CarControlCS::GetOutCar);
}

void CarControlCS::Start() {
  canDrive = false;
  SetAudioVolume(0);
}

void CarControlCS::SetAudioVolume(float volume) {
  if (AudioSource* source = entity().GetComponent<AudioSource>()) source->volume = volume;
}

void CarControlCS::OnGotIn() {
  SetAudioVolume(1);
}

void CarControlCS::OnGotOut() {
  SetAudioVolume(0);
}

// With raw keys the result is -1, 0 or 1, both directions at once give 0, and any name but
// "Vertical" reads the left and right keys.
float CarControlCS::Axis(const char* name) const {
  VirtualInput& input = world().input();
  if (mobileInput) return input.GetAxis(name);
  const bool vertical = std::string_view(name) == "Vertical";
  const bool plus = input.GetKey(vertical ? KeyCode::W : KeyCode::D) ||
                    input.GetKey(vertical ? KeyCode::UpArrow : KeyCode::RightArrow);
  const bool minus = input.GetKey(vertical ? KeyCode::S : KeyCode::A) ||
                     input.GetKey(vertical ? KeyCode::DownArrow : KeyCode::LeftArrow);
  return (plus ? 1.0f : 0.0f) - (minus ? 1.0f : 0.0f);
}

bool CarControlCS::Brake() const {
  VirtualInput& input = world().input();
  return mobileInput ? input.GetButton("Jump") : input.GetKey(KeyCode::Space);
}

void CarControlCS::FixedUpdate() {
  VehicleSeat::FixedUpdate();
  Rigidbody* body = entity().GetComponent<Rigidbody>();
  if (canDrive && body) {
    if ((body->centerOfMass() - centerOfGravity).sqrMagnitude() > 1e-8f)
      body->SetCenterOfMass(centerOfGravity);
    // Runs before the speed is measured, so the limit and the reverse test inside use the figures
    // of the step before.
    Drive(Axis("Vertical"), Axis("Horizontal"), Brake());
    const Vector3 v = body->velocity();
    currentSpeed = v.magnitude() * kMilesPerHourPerMetre;
    localCurrentSpeed = entity().transform().InverseTransformDirection(v);
    // The driver's character is gone while driving, so the engine follows the car's own speed.
    EngineAudio();
    SetDust(Brake() && v.magnitude() > dustSpeed);
  } else if (Simulated()) {
    // A copy is left out here, since RollCopyWheels decides its dust and the two would keep
    // switching it against each other.
    SetDust(false);
  }
  TurnWheelVisuals();
}

void CarControlCS::Drive(float throttle, float steer, bool brake) {
  const float limit = reversing ? maxReverseSpeed : maxSpeed;
  const float gate = currentSpeed < limit ? 1.0f : 0.0f;
  const float torque = gate * maxTorque * throttle;
  WheelCollider* reference = nullptr;
  auto drive = [torque](const Handle<WheelCollider>& w) {
    if (WheelCollider* c = w.Get()) c->SetMotorTorque(torque);
  };
  // Each driven wheel gets the whole torque, not a share: at 1000 and full throttle RWD puts down
  // 2000 in all, AWD 4000.
  switch (DriveTrain) {
    case DriveType::RWD:
      drive(wheels.wheelRR);
      drive(wheels.wheelRL);
      reference = wheels.wheelRL.Get();
      break;
    case DriveType::FWD:
      drive(wheels.wheelFL);
      drive(wheels.wheelFR);
      reference = wheels.wheelFL.Get();
      break;
    case DriveType::AWD:
      drive(wheels.wheelFL);
      drive(wheels.wheelFR);
      drive(wheels.wheelRL);
      drive(wheels.wheelRR);
      reference = wheels.wheelRL.Get();
      break;
  }
  // The 0.1 margin keeps a slight roll backwards from counting, and a wheel turning forward at 10
  // rpm or more keeps the car out of reverse. Without a reference wheel the last answer stands.
  if (reference) reversing = localCurrentSpeed.z < -0.1f && reference->rpm() < 10;
  for (const Handle<WheelCollider>* w : {&wheels.wheelFL, &wheels.wheelFR})
    if (WheelCollider* c = w->Get()) c->SetSteerAngle(maxSteer * steer);
  const float brakeTorque = brake ? handBrakeTorque : 0.0f;
  for (const Handle<WheelCollider>* w :
       {&wheels.wheelFL, &wheels.wheelFR, &wheels.wheelRL, &wheels.wheelRR})
    if (WheelCollider* c = w->Get()) c->SetBrakeTorque(brakeTorque);
}

void CarControlCS::SetDust(bool on) {
  dusting = on;
  ParticleSystem* ps = dust.Get();
  if (!ps || ps->isPlaying() == on) return;
  if (on)
    ps->Play();
  else
    ps->Stop();
}

bool CarControlCS::Simulated() const {
  const NetworkIdentity* id = entity().GetComponent<NetworkIdentity>();
  return !id || id->viewId() == 0 || id->isMine();
}

void CarControlCS::LateUpdate() {
  if (Simulated()) {
    // Forgets the copy's pose, so if another client takes over, the first frame records a fresh
    // one instead of measuring a jump from an old place.
    copyHavePose_ = false;
    TurnWheelVisuals();
  } else {
    RollCopyWheels(world().time().deltaTime);
  }
}

void CarControlCS::RollCopyWheels(float dt) {
  const Transform& t = entity().transform();
  const Vector3 position = t.position();
  const Quaternion rotation = t.rotation();
  // The first frame has nothing to compare with, and a zero dt would be divided by below; both
  // just note the pose.
  if (!copyHavePose_ || dt <= 0) {
    copyLastPosition_ = position;
    copyLastRotation_ = rotation;
    copyHavePose_ = true;
    copySpeed_ = 0;
    return;
  }
  WheelCollider* front = wheels.wheelFL.Get();
  WheelCollider* rear = wheels.wheelRL.Get();
  const float radius = front ? front->radius() : 0.35f;
  const float travel = Vector3::Dot(position - copyLastPosition_, t.forward());
  // Distance over radius is an angle in radians: 0.35 m on a 0.35 m wheel is 57.3 degrees.
  // Backward travel is negative and rolls the wheel back.
  copyRoll_ = Mathf::Repeat(copyRoll_ + travel / radius * Mathf::Rad2Deg, 360);
  // Steer from the turn rate: a bicycle's front wheel turned by atan(wheelbase x rate / speed).
  float steer = 0;
  const float speed = travel / dt;
  // Hard braking seen from the motion alone: the forward speed falling fast while still quick.
  // The speed is smoothed over a few frames so the pose stream's steps do not flicker it.
  const float previous = copySpeed_;
  // At dt 0.02 a fifth of the gap closes: from 20 with a raw speed of 18 it becomes 19.6, a
  // slowing of 20 m/s^2, above the default 6. The cap of 1 keeps long frames from overshooting.
  copySpeed_ += (speed - copySpeed_) * std::min(1.0f, dt * 10);
  const float slowing = (std::fabs(previous) - std::fabs(copySpeed_)) / dt;
  SetDust(std::fabs(copySpeed_) > dustSpeed && slowing > dustDeceleration);
  if (front && rear && std::fabs(speed) > 0.5f) {
    const float wheelbase =
        Vector3::Distance(front->transform().position(), rear->transform().position());
    // DeltaAngle takes the short way round: from 359 to 1 degree is 2, not -358.
    float turn = Mathf::DeltaAngle((copyLastRotation_.eulerAngles()).y, rotation.eulerAngles().y);
    turn = turn * Mathf::Deg2Rad / dt;
    // With 2.5 m between the axles, 0.5 rad/s at 10 m/s gives atan(0.125), about 7 degrees. In
    // reverse the negative speed flips the sign.
    steer = std::atan(wheelbase * turn / speed) * Mathf::Rad2Deg;
    steer = std::clamp(steer, -maxSteer, maxSteer);
  }
  copyLastPosition_ = position;
  copyLastRotation_ = rotation;
  const Quaternion roll = Quaternion::Euler(copyRoll_, 0, 0);
  // Roll applies first, in the wheel's own frame, then steer; swapped, the steering axis would
  // turn with the wheel.
  const Quaternion steered = rotation * Quaternion::Euler(0, steer, 0) * roll;
  const Quaternion straight = rotation * roll;
  if (Entity* v = tires.wheelFL.Get()) v->transform().SetRotation(steered);
  if (Entity* v = tires.wheelFR.Get()) v->transform().SetRotation(steered);
  if (Entity* v = tires.wheelRL.Get()) v->transform().SetRotation(straight);
  if (Entity* v = tires.wheelRR.Get()) v->transform().SetRotation(straight);
}

void CarControlCS::TurnWheelVisuals() {
  const std::pair<const Handle<WheelCollider>*, const Handle<Entity>*> pairs[] = {
      {&wheels.wheelFL, &tires.wheelFL},
      {&wheels.wheelFR, &tires.wheelFR},
      {&wheels.wheelRL, &tires.wheelRL},
      {&wheels.wheelRR, &tires.wheelRR}};
  for (const auto& [collider, visual] : pairs) {
    WheelCollider* c = collider->Get();
    Entity* v = visual->Get();
    if (!c || !v) continue;
    Vector3 p;
    Quaternion q;
    c->GetWorldPose(p, q);
    // Rotation only: these four visuals keep their place on the body, while the extra wheels below
    // take the collider's position too.
    v->transform().SetRotation(q);
  }
  const size_t n = std::min(extraWheels.size(), extraWheelObjects.size());
  for (size_t i = 0; i < n; ++i) {
    WheelCollider* c = extraWheels[i].Get();
    Entity* v = extraWheelObjects[i].Get();
    if (!c || !v) continue;
    Vector3 p;
    Quaternion q;
    c->GetWorldPose(p, q);
    v->transform().SetPosition(p);
    v->transform().SetRotation(q);
  }
}

// GearRatio holds ascending speeds in mph, and the last threshold reached decides. With 15, 30,
// 50, 80 at 40 mph, the second pass gives 10 / 20 + 0.3 = 0.8 and then sets gear to 1; the pitch
// uses gear as the pass before left it.
void CarControlCS::EngineAudio() {
  AudioSource* source = entity().GetComponent<AudioSource>();
  if (!source || GearRatio.empty()) return;
  // Past the last threshold the pitch keeps climbing in the top gear, capped by the source.
  for (size_t i = 0; i < GearRatio.size() && GearRatio[i] <= currentSpeed; ++i) {
    const float lower = i == 0 ? 0.0f : GearRatio[i];
    const float upper = i + 1 < GearRatio.size() ? GearRatio[i + 1] : GearRatio[i] * 1.5f;
    // Two equal thresholds would divide by zero; the pitch keeps its earlier value instead.
    if (upper > lower)
      source->pitch = std::min(
          3.0f, (currentSpeed - lower) / (upper - lower) + static_cast<float>(gear + 1) * 0.3f);
    gear = static_cast<int>(i);
  }
  if (currentSpeed < (GearRatio.empty() ? 0 : GearRatio[0])) {
    gear = 0;
    // Climbs from 0.3 at rest towards 1: at 7.5 of 15 mph it is 0.65. A first threshold of 0 never
    // gets here, as the speed is not negative.
    source->pitch = 0.3f + currentSpeed / GearRatio[0] * 0.7f;
  }
}

}  // namespace gb::game
