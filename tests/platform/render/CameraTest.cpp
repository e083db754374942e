// Camera math and the main camera, headless.
#include <gtest/gtest.h>

#include "HeadlessFixture.h"
#include "platform/render/Camera.h"

namespace gb::test {
namespace {

class CameraTest : public HeadlessFixture {
 protected:
  Camera* Add(const char* tag, Vector3 at = Vector3::zero, Quaternion rot = Quaternion::identity) {
    Entity* e = world->CreateEntity("Camera");
    e->SetTag(tag);
    e->transform().SetPositionAndRotation(at, rot);
    return e->AddComponent<Camera>();
  }
};

TEST_F(CameraTest, MainIsTheActiveTaggedCameraWithTheHighestDepthThenTheLastEnabled) {
  EXPECT_EQ(Camera::main(*world), nullptr);
  Camera* untagged = Add("Untagged");
  EXPECT_EQ(Camera::main(*world), nullptr);
  (void)untagged;
  Camera* player = Add("MainCamera");
  EXPECT_EQ(Camera::main(*world), player);
  Camera* vehicle = Add("MainCamera");
  EXPECT_EQ(Camera::main(*world), vehicle);  // enabled last
  vehicle->entity().SetActive(false);
  EXPECT_EQ(Camera::main(*world), player);
  vehicle->entity().SetActive(true);  // re-enabled: last again
  EXPECT_EQ(Camera::main(*world), vehicle);
  player->depth = 5;
  EXPECT_EQ(Camera::main(*world), player);
  player->SetEnabled(false);
  EXPECT_EQ(Camera::main(*world), vehicle);
}

TEST_F(CameraTest, ViewportRaysAndScreenPointsAgreeWithThePose) {
  renderer->SetHeadlessScreenSize(1600, 900);
  Camera* cam = Add("MainCamera", {1, 2, 3}, Quaternion::Euler(0, 90, 0));  // looking along +x
  EXPECT_NEAR(cam->aspect(), 16.0f / 9, 1e-5f);
  const Ray centre = cam->ViewportPointToRay({0.5f, 0.5f, 0});
  EXPECT_NEAR(Vector3::Distance(centre.direction, Vector3::right), 0, 1e-5f);
  EXPECT_NEAR(Vector3::Distance(centre.origin, Vector3(1 + cam->nearClipPlane, 2, 3)), 0, 1e-4f);
  // The top edge of the viewport is half the vertical field of view above the centre.
  const Ray top = cam->ViewportPointToRay({0.5f, 1, 0});
  EXPECT_NEAR(Vector3::Angle(top.direction, Vector3::right), 30, 1e-3f);
  EXPECT_GT(top.direction.y, 0);

  // World -> screen -> ray comes back through the same point.
  const Vector3 p(11, 4, 1);
  const Vector3 s = cam->WorldToScreenPoint(p);
  EXPECT_NEAR(s.z, 10, 1e-4f);  // metres in front
  const Ray back = cam->ScreenPointToRay(s);
  const Vector3 onRay =
      back.origin + back.direction * Vector3::Dot(p - back.origin, back.direction);
  EXPECT_NEAR(Vector3::Distance(onRay, p), 0, 1e-3f);
  EXPECT_NEAR(Vector3::Distance(cam->ScreenToWorldPoint(s), p), 0, 1e-3f);
  // Right of the view is right on the screen, above is up (bottom-left origin).
  EXPECT_GT(cam->WorldToScreenPoint({11, 2, 0}).x, 800);  // -z is to the camera's right
  EXPECT_GT(s.y, 450);
}

TEST_F(CameraTest, AViewportRectShrinksTheAspectAndOffsetsScreenPoints) {
  Camera* cam = Add("MainCamera");
  cam->rectPosition = {0.5f, 0};
  cam->rectSize = {0.5f, 1};
  EXPECT_NEAR(cam->aspect(), 640.0f / 720, 1e-5f);
  const Vector3 centre = cam->ViewportToScreenPoint({0.5f, 0.5f, 1});
  EXPECT_NEAR(centre.x, 960, 1e-3f);
  EXPECT_NEAR(centre.y, 360, 1e-3f);
}

}  // namespace
}  // namespace gb::test
