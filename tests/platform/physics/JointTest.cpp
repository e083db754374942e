#include "PhysicsFixture.h"

namespace gb::test {
namespace {

TEST_F(PhysicsTest, FixedJointCarriesABoxBehindAMovingBody) {
  Entity* tow = Box("Tow", {0, 1, 0});
  Body(tow)->SetIsKinematic(true);
  Entity* load = Box("Load", {0, 1, -2});
  auto* joint = tow->AddComponent<FixedJoint>();
  joint->SetConnectedBody(Body(load));
  Step();  // connected here, in the poses of this moment
  for (int i = 1; i <= 100; ++i) {
    tow->transform().SetPosition({0.04f * i, 1, 0});  // 2 m/s along x
    Step();
  }
  ExpectNear(load->transform().position(), tow->transform().position() + Vector3(0, 0, -2), 0.05f,
             "held in the pose it was connected in");
  EXPECT_NEAR(Body(load)->velocity().x, 2, 0.1f);
  ExpectNear(joint->connectedAnchor(), {0, 0, 2}, 1e-3f, "filled in at connection");

  joint->SetConnectedBody(nullptr);  // the tow is now fixed to the world; the load drops
  Step(25);
  EXPECT_LT(load->transform().position().y, 0.5f);

  joint->SetConnectedBody(Body(load));  // picked up again where it is now
  const Vector3 offset = load->transform().position() - tow->transform().position();
  Step(25);
  ExpectNear(load->transform().position() - tow->transform().position(), offset, 0.05f);
}

TEST_F(PhysicsTest, FixedJointWithoutConnectedBodyHoldsItsBodyInTheWorld) {
  Entity* lamp = Box("Lamp", {0, 5, 0});
  lamp->AddComponent<FixedJoint>();
  Step(50);
  EXPECT_NEAR(lamp->transform().position().y, 5, 0.02f);

  lamp->GetComponent<FixedJoint>()->SetEnabled(false);
  Step(25);
  EXPECT_LT(lamp->transform().position().y, 4) << "a disabled joint holds nothing";
}

}  // namespace
}  // namespace gb::test
