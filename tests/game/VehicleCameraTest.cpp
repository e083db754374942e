// The chase camera: where it settles behind a vehicle, the field of view with speed, swinging to
// the front of a vehicle rolling backwards, the shorter arc past 180 degrees, no target, and
// level geometry between the vehicle and the camera.
#include <gtest/gtest.h>

#include <cmath>

#include "VehicleTestWorld.h"
#include "game/vehicles/VehicleCameraControl.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"

namespace gb::vehicle_test {
namespace {

using game::VehicleCameraControl;

struct ChaseRig {
  Entity* target = nullptr;
  Rigidbody* body = nullptr;
  VehicleCameraControl* cam = nullptr;
};

// A floating target body at `at`, turned by yaw, and a camera chasing it.
ChaseRig MakeRig(VehicleTestWorld& w, Vector3 at, float yaw) {
  w.physics().SetGravity(Vector3::zero);
  ChaseRig r;
  r.target = w.world().CreateEntity("Car");
  r.target->transform().SetPosition(at);
  r.target->transform().SetRotation(Quaternion::Euler(0, yaw, 0));
  r.body = r.target->AddComponent<Rigidbody>();
  Entity* camera = w.world().CreateEntity("Chase");
  camera->AddComponent<Camera>();
  r.cam = camera->AddComponent<VehicleCameraControl>();
  r.cam->playerCar = r.target;
  w.Frames(1);  // Start finds the body
  return r;
}

float Yaw(const Entity* e) {
  return e->transform().eulerAngles().y;
}

TEST(VehicleCamera, SettlesBehindAndAboveAStillTargetLookingAtIt) {
  VehicleTestWorld w;
  ChaseRig r = MakeRig(w, {3, 1, 5}, 30);
  ASSERT_EQ(r.cam->playerRigid.Get(), r.body);
  for (int i = 0; i < 200; ++i) r.cam->Follow(0.02f);
  const float yaw = 30 * Mathf::Deg2Rad;
  const Vector3 expected{3 - std::sin(yaw) * 10, 1 + 5, 5 - std::cos(yaw) * 10};
  const Vector3 p = r.cam->transform().position();
  EXPECT_NEAR(p.x, expected.x, 1e-3f);
  EXPECT_NEAR(p.y, expected.y, 1e-3f);
  EXPECT_NEAR(p.z, expected.z, 1e-3f);
  const Vector3 look = (r.target->transform().position() - p).normalized();
  EXPECT_NEAR(Vector3::Dot(r.cam->transform().forward(), look), 1, 1e-4f);
  w.Frames(1);
  EXPECT_FLOAT_EQ(r.cam->entity().GetComponent<Camera>()->fieldOfView, 60);
}

TEST(VehicleCamera, WidensTheViewByZoomMultiplierPerUnitOfSpeed) {
  const struct {
    Vector3 velocity;
    float fov;
  } cases[] = {{{0, 0, 20}, 66}, {{12, 0, 16}, 66}, {{0, 0, -5}, 61.5f}, {{0, 0, 0}, 60}};
  for (const auto& c : cases) {
    VehicleTestWorld w;
    ChaseRig r = MakeRig(w, {}, 0);
    r.body->SetVelocity(c.velocity);
    r.cam->Update();
    EXPECT_NEAR(r.cam->entity().GetComponent<Camera>()->fieldOfView, c.fov, 1e-3f);
  }
}

TEST(VehicleCamera, MovesToTheFrontOnlyWhenRollingBackFasterThanFiveThirds) {
  const struct {
    float backwards;  // units/s along the target's -z
    bool inFront;
  } cases[] = {{2, true}, {1, false}, {1.6f, false}, {1.7f, true}, {0, false}};
  for (const auto& c : cases) {
    VehicleTestWorld w;
    ChaseRig r = MakeRig(w, {}, 0);
    r.body->SetVelocity({0, 0, -c.backwards});
    for (int i = 0; i < 300; ++i) r.cam->Follow(0.02f);
    const float z = r.cam->transform().position().z;
    if (c.inFront)
      EXPECT_NEAR(z, 10, 0.05f) << c.backwards;
    else
      EXPECT_NEAR(z, -10, 0.05f) << c.backwards;
  }
}

TEST(VehicleCamera, FollowsASpinPastHalfATurnAlongTheShorterArc) {
  VehicleTestWorld w;
  ChaseRig r = MakeRig(w, {}, 170);
  for (int i = 0; i < 200; ++i) r.cam->Follow(0.02f);
  EXPECT_NEAR(Yaw(&r.cam->entity()), 170, 0.1f);
  r.target->transform().SetRotation(Quaternion::Euler(0, 190, 0));
  // Each step closes rotationDamping * dt of the gap: the camera passes 180, never goes back
  // round through 0.
  for (int i = 0; i < 20; ++i) {
    r.cam->Follow(0.02f);
    const float yaw = Yaw(&r.cam->entity());
    EXPECT_GT(yaw, 169.9f) << i;
    EXPECT_LT(yaw, 190.1f) << i;
  }
  EXPECT_GT(Yaw(&r.cam->entity()), 180);
}

TEST(VehicleCamera, WithoutATargetDoesNothing) {
  VehicleTestWorld w;
  Entity* camera = w.world().CreateEntity("Chase");
  camera->transform().SetPosition({1, 2, 3});
  Camera* lens = camera->AddComponent<Camera>();
  lens->fieldOfView = 45;
  auto* cam = camera->AddComponent<VehicleCameraControl>();
  w.Frames(5);
  cam->Follow(0.02f);
  EXPECT_EQ(camera->transform().position(), Vector3(1, 2, 3));
  EXPECT_FLOAT_EQ(lens->fieldOfView, 45);
}

TEST(VehicleCamera, StaysInFrontOfAWallBetweenItAndTheVehicle) {
  VehicleTestWorld w;
  ChaseRig r = MakeRig(w, {0, 0, 0}, 0);
  r.cam->height = 1;
  Entity* wall = w.world().CreateEntity("Wall");
  wall->SetLayer(9);
  wall->transform().SetPosition({0, 2, -5});  // faces z = -4.5 and -5.5
  wall->transform().SetLocalScale({20, 6, 1});
  wall->AddComponent<BoxCollider>();
  // A prop (another layer) does not pull the camera in.
  Entity* crate = w.world().CreateEntity("Crate");
  crate->transform().SetPosition({0, 1, -2});
  crate->AddComponent<BoxCollider>();
  w.Frames(1);
  for (int i = 0; i < 50; ++i) r.cam->Follow(0.02f);
  const float z = r.cam->transform().position().z;
  EXPECT_GT(z, -4.5f);
  EXPECT_LT(z, -3.5f);
  wall->SetActive(false);
  w.Frames(1);
  for (int i = 0; i < 5; ++i) r.cam->Follow(0.02f);
  EXPECT_NEAR(r.cam->transform().position().z, -10, 1e-3f);
}

}  // namespace
}  // namespace gb::vehicle_test
