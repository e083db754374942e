// The car on its wheels, from the templates: the drive step's torque by drive train and speed
// limit, steering of the front wheels only, the brake on all four, the reverse limit, the wheel
// visuals, the engine pitch through the gears, and what each car template carries.
#include <gtest/gtest.h>

#include "VehicleTestWorld.h"
#include "game/sandbox/IsInsideObject.h"
#include "game/util/FindObject.h"
#include "game/vehicles/CarControlCS.h"
#include "game/vehicles/CarMusic.h"
#include "game/vehicles/VehicleCameraControl.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/VirtualInput.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/physics/Rigidbody.h"

namespace gb::vehicle_test {
namespace {

using game::CarControlCS;
using game::DriveType;

struct CarRig {
  Entity* car = nullptr;
  CarControlCS* control = nullptr;
  WheelCollider* FL() const { return control->wheels.wheelFL.Get(); }
  WheelCollider* FR() const { return control->wheels.wheelFR.Get(); }
  WheelCollider* RL() const { return control->wheels.wheelRL.Get(); }
  WheelCollider* RR() const { return control->wheels.wheelRR.Get(); }
};

CarRig MakeCar(VehicleTestWorld& w, const char* name = "Hatchback") {
  w.Floor();
  CarRig r;
  r.car = w.world().Instantiate(name, {0, 0.8f, 0}, Quaternion::identity);
  r.control = r.car->GetComponent<CarControlCS>();
  w.Frames(25);  // settles on its springs
  return r;
}

TEST(CarTemplates, CarryTheSeatTheWheelsTheCameraAndTheExitPoints) {
  for (const char* name : {"Hatchback", "Pickup"}) {
    VehicleTestWorld w;
    CarRig r = MakeCar(w, name);
    ASSERT_TRUE(r.control) << name;
    EXPECT_TRUE(r.car->CompareTag("Car"));
    EXPECT_EQ(r.car->GetComponent<NetworkIdentity>()->ownershipOption, OwnershipOption::Request);
    for (WheelCollider* wheel : {r.FL(), r.FR(), r.RL(), r.RR()}) {
      ASSERT_TRUE(wheel) << name;
      EXPECT_TRUE(wheel->isGrounded()) << name;
    }
    for (const Handle<Entity>* tyre : {&r.control->tires.wheelFL, &r.control->tires.wheelFR,
                                       &r.control->tires.wheelRL, &r.control->tires.wheelRR})
      EXPECT_TRUE(tyre->Get()) << name;
    Entity* camera = game::FindObject::Find(r.car, "Car Camera");
    ASSERT_TRUE(camera);
    EXPECT_FALSE(camera->activeSelf());  // nobody drives it
    EXPECT_EQ(camera->GetComponent<game::VehicleCameraControl>()->playerCar.Get(), r.car);
    for (const char* point : {"Respawn", "BackUpRespawn"}) {
      Entity* e = game::FindObject::Find(r.car, point);
      ASSERT_TRUE(e) << point;
      EXPECT_TRUE(e->GetComponent<game::IsInsideObject>()) << point;
      EXPECT_FALSE(e->GetComponent<game::IsInsideObject>()->InsideObject) << name << point;
    }
    EXPECT_FALSE(r.control->canDrive);
    EXPECT_FALSE(r.control->occupied);
    // Nobody drives: engine and radio are silent.
    EXPECT_FLOAT_EQ(r.car->GetComponent<AudioSource>()->volume, 0);
    Entity* radio = game::FindObject::Find(r.car, "Radio");
    ASSERT_TRUE(radio && radio->GetComponent<game::CarMusic>());
    EXPECT_FLOAT_EQ(radio->GetComponent<AudioSource>()->volume, 0);
  }
}

TEST(CarDrive, GivesTheThrottleTorqueToTheWheelsOfTheDriveTrain) {
  const struct {
    DriveType train;
    bool fl, fr, rl, rr;
  } cases[] = {{DriveType::RWD, false, false, true, true},
               {DriveType::FWD, true, true, false, false},
               {DriveType::AWD, true, true, true, true}};
  for (const auto& c : cases) {
    VehicleTestWorld w;
    CarRig r = MakeCar(w);
    for (WheelCollider* wheel : {r.FL(), r.FR(), r.RL(), r.RR()}) wheel->SetMotorTorque(7);
    r.control->DriveTrain = c.train;
    r.control->maxTorque = 800;
    r.control->canDrive = true;
    w.world().input().SetAxis("Vertical", 0.5f);
    w.Frames(1);
    // Driven wheels get 0.5 x 800; the others keep what they had.
    EXPECT_FLOAT_EQ(r.FL()->motorTorque(), c.fl ? 400.0f : 7.0f);
    EXPECT_FLOAT_EQ(r.FR()->motorTorque(), c.fr ? 400.0f : 7.0f);
    EXPECT_FLOAT_EQ(r.RL()->motorTorque(), c.rl ? 400.0f : 7.0f);
    EXPECT_FLOAT_EQ(r.RR()->motorTorque(), c.rr ? 400.0f : 7.0f);
  }
}

TEST(CarDrive, CoastsAtTheSpeedLimitWhileSteeringAndBrakeStillAct) {
  VehicleTestWorld w;
  CarRig r = MakeCar(w);
  r.control->canDrive = true;
  r.control->maxSpeed = 10;
  r.control->currentSpeed = 10;  // measured by the last step: at the limit
  w.world().input().SetAxis("Vertical", 1);
  w.world().input().SetAxis("Horizontal", -0.5f);
  w.world().input().SetButton("Jump", true);
  w.Frames(1);
  EXPECT_FLOAT_EQ(r.FL()->motorTorque(), 0);
  EXPECT_FLOAT_EQ(r.FL()->steerAngle(), -0.5f * r.control->maxSteer);
  EXPECT_FLOAT_EQ(r.FR()->steerAngle(), -0.5f * r.control->maxSteer);
  EXPECT_FLOAT_EQ(r.RL()->steerAngle(), 0);
  EXPECT_FLOAT_EQ(r.RR()->steerAngle(), 0);
  for (WheelCollider* wheel : {r.FL(), r.FR(), r.RL(), r.RR()})
    EXPECT_FLOAT_EQ(wheel->brakeTorque(), r.control->handBrakeTorque);
  // Released: every brake lets go.
  w.world().input().SetButton("Jump", false);
  w.Frames(2);
  for (WheelCollider* wheel : {r.FL(), r.FR(), r.RL(), r.RR()})
    EXPECT_FLOAT_EQ(wheel->brakeTorque(), 0);
}

TEST(CarDrive, RunsForwardOnThrottleAndBackwardsUnderTheReverseLimit) {
  VehicleTestWorld w;
  CarRig r = MakeCar(w);
  r.control->canDrive = true;
  w.world().input().SetAxis("Vertical", 1);
  w.Frames(100);
  const Vector3 v = r.car->GetComponent<Rigidbody>()->velocity();
  EXPECT_GT(r.car->transform().position().z, 3);
  EXPECT_GT(r.control->localCurrentSpeed.z, 3);
  EXPECT_NEAR(r.control->currentSpeed, v.magnitude() * 2.2369363f, 0.5f);
  EXPECT_FALSE(r.control->reversing);
  // Brake to a stand, then throttle back.
  w.world().input().SetAxis("Vertical", 0);
  w.world().input().SetButton("Jump", true);
  w.Frames(150);
  EXPECT_LT(r.control->currentSpeed, 0.5f);
  w.world().input().SetButton("Jump", false);
  w.world().input().SetAxis("Vertical", -1);
  r.control->maxReverseSpeed = 8;
  w.Frames(150);
  EXPECT_TRUE(r.control->reversing);
  EXPECT_LT(r.control->localCurrentSpeed.z, -1);
  // The reverse limit holds it near 8 mph (the gate opens and shuts around it).
  EXPECT_LT(r.control->currentSpeed, 8 + 1.5f);
}

TEST(CarDrive, NotDrivenItReadsNoInputButItsWheelVisualsFollowTheColliders) {
  VehicleTestWorld w;
  CarRig r = MakeCar(w);
  w.world().input().SetAxis("Vertical", 1);
  w.Frames(20);
  EXPECT_FLOAT_EQ(r.FL()->motorTorque(), 0);
  EXPECT_NEAR(r.car->transform().position().z, 0, 0.05f);
  r.FL()->SetSteerAngle(20);
  w.Frames(1);
  Vector3 p;
  Quaternion q;
  r.FL()->GetWorldPose(p, q);
  Entity* tyre = r.control->tires.wheelFL.Get();
  EXPECT_NEAR(Quaternion::Angle(tyre->transform().rotation(), q), 0, 0.01f);
  EXPECT_NEAR(tyre->transform().eulerAngles().y, 20, 0.5f);
}

TEST(CarEngine, PitchFollowsTheSpeedThroughTheGears) {
  const struct {
    float speed;
    float pitch;
    int gear;
  } cases[] = {
      // Below the first threshold the engine idles up from 0.3.
      {5, 0.3f + 5.0f / 10 * 0.7f, 0},
      // Between 10 and 20: (15 - 0) / (20 - 0) + (0 + 1) x 0.3.
      {15, 15.0f / 20 + 0.3f, 0},
      // Past 20 the second step: (25 - 20) / (40 - 20) + (0 + 1) x 0.3, then gear 1.
      {25, 5.0f / 20 + 0.3f, 1},
      // Past the last entry: the top gear stretches half as far again.
      {45, (45.0f - 40) / 20 + 0.6f, 2},
  };
  for (const auto& c : cases) {
    VehicleTestWorld w;
    CarRig r = MakeCar(w);
    r.control->GearRatio = {10, 20, 40};
    r.control->gear = 0;
    r.control->currentSpeed = c.speed;
    r.control->EngineAudio();
    EXPECT_NEAR(r.car->GetComponent<AudioSource>()->pitch, c.pitch, 1e-4f) << c.speed;
    EXPECT_EQ(r.control->gear, c.gear) << c.speed;
  }
}

}  // namespace
}  // namespace gb::vehicle_test
