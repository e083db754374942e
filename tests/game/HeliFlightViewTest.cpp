// A helicopter flown on Desert, seen through its chase camera: it climbs off the ground with its
// rotors turning and the camera follows it (docs/screenshot-helicopter.png).
#include "game/FlightViewRig.h"
#include "game/vehicles/ControlPanel.h"
#include "game/vehicles/HeliRotorController.h"
#include "game/vehicles/HelicopterController.h"

namespace gb::game::match_test {
namespace {

TEST(HeliFlightView, AHelicopterInTheAirSeenThroughItsCamera) {
  FlightViewRig v;
  std::string error;
  ASSERT_TRUE(v.Start(&error)) << "OpenGL could not start (run under xvfb-run): " << error;
  Entity* heli = v.Spawn("Heli", {5, 0.05f, 0});
  ASSERT_NE(heli, nullptr);
  auto* h = heli->GetComponent<HelicopterController>();
  ASSERT_EQ(h->curPlayer.Get(), v.Character());  // the character stands in its volume
  h->GetInHeli();
  v.rig().Run(0.3f);
  ASSERT_TRUE(h->canDrive);
  EXPECT_EQ(v.Character(), nullptr);  // the character is gone while flying
  h->SetEngineForce(14);
  ControlPanel::forward = false;
  v.rig().Run(5.0f);
  ControlPanel::forward = true;  // nose down and away
  v.rig().Run(1.2f);
  ControlPanel::forward = false;
  EXPECT_GT(heli->transform().position().y, 10);
  EXPECT_GT(h->MainRotorController.Get()->RotarSpeed(), 1000);
  const Camera* eye = Camera::main(*v.pilot().world);
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->entity().name(), "Heli Camera");
  const Vector3 at = eye->WorldToScreenPoint(heli->transform().position() + Vector3{0, 1.5f, 0});
  EXPECT_GT(at.z, 0);
  EXPECT_GT(at.x, 200);
  EXPECT_LT(at.x, 1080);
  v.Look();
  v.rig().Run(0.1f);
  v.Save("screenshot-helicopter.png");
}

}  // namespace
}  // namespace gb::game::match_test
