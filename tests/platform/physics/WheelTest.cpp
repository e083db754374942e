/*
 * Builds a four-wheeled car in the physics world and checks its suspension, motor, brakes,
 * steering and wheel ground contact. Every test calls BuildCar first, because the car, body and
 * wheel pointers are null until then. Drive leaves its inputs on the wheels, so they act through
 * the following Step calls until Drive is called again.
 */
#include <cmath>

#include "PhysicsFixture.h"

namespace gb::test {
namespace {

class WheelTest : public PhysicsTest {
 protected:
  static constexpr float kRadius = 0.35f;  // m

  // A 1200 kg car on four wheels facing +z, settled on the ground.
  void BuildCar() {
    Ground();
    car = world.CreateEntity("Car");
    // Starts about 3 cm above the rest height of 0.35 + 0.3 - 0.084 = 0.566 m, so the car has only
    // a short drop to settle.
    car->transform().SetPosition({0, 0.6f, 0});
    body = car->AddComponent<Rigidbody>();
    body->SetMass(1200);
    body->SetCenterOfMass({0, 0.1f, 0});
    auto* hull = car->AddComponent<BoxCollider>();
    hull->SetSize({1.8f, 0.5f, 4});
    // The underside is 0.35 - 0.25 = 0.1 m above the car's origin, which keeps the hull clear of
    // the ground so that the wheels carry the weight.
    hull->SetCenter({0, 0.35f, 0});
    const char* names[] = {"FL", "FR", "RL", "RR"};
    // The order matters: Drive steers indices 0 and 1, and the tests take 0 and 1 as front, 2 and
    // 3 as rear.
    const Vector3 spots[] = {
        {-0.8f, 0, 1.4f}, {0.8f, 0, 1.4f}, {-0.8f, 0, -1.4f}, {0.8f, 0, -1.4f}};
    for (int i = 0; i < 4; ++i) {
      Entity* w = world.CreateEntity(names[i], car);
      w->transform().SetLocalPosition(spots[i]);
      wheels[i] = w->AddComponent<WheelCollider>();
      wheels[i]->SetRadius(kRadius);
      wheels[i]->SetSuspensionDistance(0.3f);
    }
    Step(50);
  }
  // Drives and brakes all four wheels but steers only the front pair. An omitted brake or steer is
  // reset to zero, not kept from the last call.
  void Drive(float torque, float brake = 0, float steer = 0) {
    for (WheelCollider* w : wheels) {
      w->SetMotorTorque(torque);
      w->SetBrakeTorque(brake);
    }
    wheels[0]->SetSteerAngle(steer);
    wheels[1]->SetSteerAngle(steer);
  }
  // Measured in the car's own frame, so it stays signed along the nose after a turn and is
  // negative in reverse.
  float ForwardSpeed() const {
    return car->transform().InverseTransformDirection(body->velocity()).z;
  }

  Entity* car = nullptr;
  Rigidbody* body = nullptr;
  WheelCollider* wheels[4] = {};
};

TEST_F(WheelTest, CarRestsOnItsSuspension) {
  BuildCar();
  for (WheelCollider* w : wheels) {
    EXPECT_TRUE(w->isGrounded());
    EXPECT_EQ(w->attachedRigidbody(), body);
  }
  // Each wheel carries a quarter of 1200 kg on a 35000 N/m spring: 0.084 m compressed.
  Vector3 p;
  Quaternion q;
  wheels[0]->GetWorldPose(p, q);
  EXPECT_NEAR(p.y, kRadius, 0.02f) << "the wheel centre sits a radius above the ground";
  EXPECT_NEAR(car->transform().position().y, kRadius + 0.3f - 0.084f, 0.02f);
  ExpectNear(body->velocity(), Vector3::zero, 0.01f, "at rest between steps too");
}

TEST_F(WheelTest, MotorTorqueAcceleratesWithPositiveRpmAndBrakesStopIt) {
  BuildCar();
  Drive(600);
  Step(150);
  const float speed = ForwardSpeed();
  EXPECT_GT(speed, 5) << "3 s of 4 x 600 N·m";
  EXPECT_GT(car->transform().position().z, 5);
  EXPECT_NEAR(car->transform().position().x, 0, 0.1f) << "straight ahead";
  for (WheelCollider* w : wheels) {
    // Speed over circumference gives turns per second: 5 m/s / 2.2 m is 2.27, or about 136 rpm.
    const float rolling = speed / (2 * Mathf::PI * kRadius) * 60;
    EXPECT_NEAR(w->rpm(), rolling, 0.05f * rolling) << "rolls with the car, forward positive";
  }

  Drive(0, 3000);
  Step(150);
  EXPECT_LT(std::fabs(ForwardSpeed()), 0.2f) << "held by the brakes";
  EXPECT_LT(std::fabs(wheels[2]->rpm()), 5);

  Drive(600, 3000);  // brake stronger than the motor: still held
  Step(50);
  EXPECT_LT(std::fabs(ForwardSpeed()), 0.2f);
}

TEST_F(WheelTest, ReverseTorqueRollsBackwardWithNegativeRpm) {
  BuildCar();
  Drive(-400);
  Step(100);
  EXPECT_LT(ForwardSpeed(), -2);
  // 50 rpm is about 1.8 m/s at this radius, just under the 2 m/s required above.
  EXPECT_LT(wheels[2]->rpm(), -50);
}

TEST_F(WheelTest, SteerAngleTurnsTheCarAndTheWheelPose) {
  BuildCar();
  Drive(400, 0, 20);
  Step(150);
  const float yaw = Vector3::SignedAngle(Vector3::forward, car->transform().forward(), Vector3::up);
  EXPECT_GT(yaw, 20) << "positive steer turns right";
  EXPECT_GT(car->transform().position().x, 1);

  Vector3 p;
  Quaternion q;
  wheels[0]->GetWorldPose(p, q);
  // Comparing the axle with the car's right axis cancels the car's own yaw.
  const float steer =
      Vector3::SignedAngle(car->transform().right(), q * Vector3::right, car->transform().up());
  EXPECT_NEAR(steer, 20, 1) << "the pose carries the steer (spin turns about the axle)";
  wheels[2]->GetWorldPose(p, q);
  EXPECT_NEAR(
      Vector3::SignedAngle(car->transform().right(), q * Vector3::right, car->transform().up()), 0,
      1)
      << "rear wheels do not steer";
}

// A kinematic step moved under the front wheels by code just before a step, with no query in
// between: the wheels' rays of that very step stand on it (their centres a step's height up),
// the rear ones still on the ground.
TEST_F(WheelTest, WheelRaysSeeABodyMovedUnderThemJustBeforeTheStep) {
  BuildCar();
  Entity* block = Box("Block", {0, 0, 50}, {3, 0.2f, 1}, 1, false);
  Body(block)->SetIsKinematic(true);
  Step(5);
  Vector3 p;
  Quaternion q;
  wheels[0]->GetWorldPose(p, q);
  EXPECT_NEAR(p.y, kRadius, 0.02f) << "on the ground";
  // Spans x -1.5 to 1.5 and z 0.9 to 1.9: under both front wheels at z 1.4, clear of the rear
  // ones.
  block->transform().SetPosition({0, 0, 1.4f});  // top 0.1 m above the ground
  // A single step, since a second would hide rays that lagged one step behind the move.
  Step();
  for (int i = 0; i < 4; ++i) {
    wheels[i]->GetWorldPose(p, q);
    EXPECT_TRUE(wheels[i]->isGrounded()) << i;
    EXPECT_NEAR(p.y, kRadius + (i < 2 ? 0.1f : 0.0f), 0.02f)
        << (i < 2 ? "front on the block" : "rear on the ground") << " " << i;
  }
}

}  // namespace
}  // namespace gb::test
