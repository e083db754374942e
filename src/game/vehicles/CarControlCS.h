// A car on four wheel colliders. On the driving client (the seat's canDrive) each physics step
// sets the centre of mass, drives the wheels chosen by DriveTrain up to the speed limit from the
// "Vertical" axis, steers the front wheels from "Horizontal", brakes all four while "Jump" is
// held (the HUD's "Break" button presses it) and measures the speed, which also sets the engine
// sound's pitch through the gears. On every client the wheel visuals turn with the colliders,
// and the tyre dust (`dust`, a looping ParticleSystem under the rear axle) blows while the car
// brakes hard: on the driving client while the brake is held above `dustSpeed`, on every copy
// while the car slows by more than `dustDeceleration` above that speed.
// The seat (enter and leave buttons, occupancy, hand-over) is VehicleSeat's.
//
//   {"type": "CarControlCS", "wheels": {...}, "tires": {...}, "DriveTrain": "RWD",
//    "centerOfGravity": [0, -0.4, 0.1], "maxTorque": 1200, "GearRatio": [15, 30, 50, 80]}
#pragma once

#include <vector>

#include "game/vehicles/CarWheels.h"
#include "game/vehicles/VehicleSeat.h"
#include "platform/render/ParticleSystem.h"

namespace gb::game {

enum class DriveType : int32_t { RWD = 0, FWD = 1, AWD = 2 };

class CarControlCS : public VehicleSeat {
  GB_COMPONENT(CarControlCS, VehicleSeat)
 public:
  static constexpr float kMilesPerHourPerMetre = 2.2369363f;  // m/s to mph

  WC wheels;
  WT tires;
  std::vector<Handle<WheelCollider>> extraWheels;
  std::vector<Handle<Entity>> extraWheelObjects;
  DriveType DriveTrain = DriveType::RWD;
  Vector3 centerOfGravity;
  float maxTorque = 1000;
  float maxReverseSpeed = 50;
  float handBrakeTorque = 500;
  float maxSteer = 25;
  bool mobileInput = true;  // virtual input (HUD and bindings); false: raw keys
  std::vector<float> GearRatio;
  bool reversing = false;
  float currentSpeed = 0;
  float maxSpeed = 150;
  int gear = 0;
  Vector3 localCurrentSpeed;
  Handle<ParticleSystem> dust;
  float dustSpeed = 3;         // m/s, slower cars raise no dust
  float dustDeceleration = 6;  // m/s^2 a copy must slow by to show dust
  bool dusting = false;        // the tyre dust blows now

  const VehicleSeatKind& kind() const override { return VehicleSeatKind::Car(); }

  void GetInCar() { GetIn(); }
  void GetOutCar() { GetOut(); }

  void Start() override;
  void FixedUpdate() override;
  // Again after the frame's steps, so the picture shows the wheels of the latest step; a copy
  // that another client drives rolls and steers its wheels from how the car moved.
  void LateUpdate() override;
  // The engine's pitch from the speed and the gear.
  void EngineAudio();

  static void Reflect(TypeBuilder<CarControlCS>& t);

 protected:
  void OnGotIn() override;
  void OnGotOut() override;

 private:
  void Drive(float throttle, float steer, bool brake);
  void TurnWheelVisuals();
  void RollCopyWheels(float dt);
  bool Simulated() const;
  // A copy's wheels: the roll angle (degrees) and the last pose seen.
  float copyRoll_ = 0;
  Vector3 copyLastPosition_;
  Quaternion copyLastRotation_;
  bool copyHavePose_ = false;
  float copySpeed_ = 0;  // m/s along forward, smoothed
  void SetDust(bool on);
  float Axis(const char* name) const;
  bool Brake() const;
  void SetAudioVolume(float volume);
  int DriverActorForFields() const { return driverActor; }
  void SetDriverActor(int actor) { driverActor = actor; }
};

}  // namespace gb::game
