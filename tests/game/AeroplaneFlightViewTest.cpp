// An aeroplane in flight over Desert, seen through its chase camera, trails behind the wing tips
// (docs/screenshot-aeroplane.png). Desert has no runway: the test lifts it to a cruising height
// and speed after getting in, then lets the flight model fly it at full throttle.
#include "game/FlightViewRig.h"
#include "game/vehicles/AeroplaneController.h"
#include "game/vehicles/GetInAndOutPlane.h"
#include "platform/physics/Rigidbody.h"

namespace gb::game::match_test {
namespace {

TEST(AeroplaneFlightView, AnAeroplaneInFlightSeenThroughItsCamera) {
  FlightViewRig v;
  std::string error;
  ASSERT_TRUE(v.Start(&error)) << "OpenGL could not start (run under xvfb-run): " << error;
  Entity* plane = v.Spawn("Plane", {8, 0.05f, 0});
  ASSERT_NE(plane, nullptr);
  auto* seat = plane->GetComponent<GetInAndOutPlane>();
  ASSERT_EQ(seat->curPlayer.Get(), v.Character());
  seat->GetInPlane();
  v.rig().Run(0.3f);
  ASSERT_TRUE(seat->canDrive);
  ASSERT_NE(v.pilot().world->FindWithTag("PlaneControls"), nullptr);
  seat->EngineOnAndOff();
  auto* model = plane->GetComponent<AeroplaneController>();
  model->Throttle = 1;
  auto* body = plane->GetComponent<Rigidbody>();
  plane->transform().SetPositionAndRotation({0, 60, -150}, Quaternion::Euler(0, 20, 0));
  body->SetVelocity(plane->transform().forward() * 95);
  v.rig().Run(2.4f);
  v.Look();
  v.rig().Run(0.1f);
  EXPECT_GT(model->ForwardSpeed, 80);
  EXPECT_GT(model->Altitude, 30);
  const Camera* eye = Camera::main(*v.pilot().world);
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->entity().name(), "Plane Camera");
  const Vector3 at = eye->WorldToScreenPoint(plane->transform().position() + Vector3{0, 1.6f, 0});
  EXPECT_GT(at.z, 0);
  EXPECT_GT(at.x, 200);
  EXPECT_LT(at.x, 1080);
  v.Save("screenshot-aeroplane.png");
}

}  // namespace
}  // namespace gb::game::match_test
