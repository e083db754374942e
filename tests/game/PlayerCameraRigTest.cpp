// The third-person camera rig: following the target in the physics step or after the frame,
// the yaw from "Mouse X", the pitch from the controller, the crouching pivot, and the rig of the
// "MyPlayer" template that the owner takes out of the character.
#include <gtest/gtest.h>

#include <cmath>

#include "PlayerTestWorld.h"
#include "game/player/CameraClipGuard.h"
#include "game/player/CameraOrbitMy.h"
#include "game/player/FreeLookCam.h"
#include "platform/render/Camera.h"

namespace gb::player_test {
namespace {

using game::FreeLookCam;
using game::UpdateType;

// A bare rig (rig -> pivot -> camera) at the origin.
FreeLookCam* MakeRig(World& world) {
  Entity* rig = world.CreateEntity("Rig");
  Entity* pivot = world.CreateEntity("Pivot", rig);
  pivot->transform().SetLocalPosition({0, FreeLookCam::kPivotStandingHeight, 0});
  Entity* cam = world.CreateEntity("Cam", pivot);
  cam->AddComponent<Camera>();
  // Added last: the component looks up its camera and pivot as it is created, so both children
  // must already exist.
  return rig->AddComponent<FreeLookCam>();
}

TEST(CameraRig, FindsItsCameraAndPivotWhenCreated) {
  PlayerTestWorld w;
  FreeLookCam* rig = MakeRig(w.world());
  // No frame has run yet, so the links must have been set by AddComponent itself.
  ASSERT_TRUE(rig->cam);
  EXPECT_EQ(rig->cam->name(), "Cam");
  EXPECT_EQ(rig->pivot->name(), "Pivot");
}

TEST(CameraRig, CoversTwoPercentOfTheGapPerStepWithMoveSpeedOne) {
  PlayerTestWorld w;
  // There is no floor here, so gravity would make the target fall away from its place.
  w.physics().SetGravity(Vector3::zero);
  Entity* target = w.world().CreateEntity("Target");
  target->transform().SetPosition({10, 0, 0});
  // A dynamic body makes the default update type follow in the physics step, which runs once per
  // default frame.
  target->AddComponent<Rigidbody>();
  FreeLookCam* rig = MakeRig(w.world());
  rig->target = target;
  rig->turnSmoothing = 0;
  for (int n = 1; n <= 10; ++n) {
    w.Frame();
    // Each step covers moveSpeed * 0.02 s = 2 % of what is left, so 0.98^n of the 10 m remains: x
    // is 0.2 after one step and 0.396 after two.
    EXPECT_NEAR(rig->transform().position().x, 10 * (1 - std::pow(0.98f, n)), 1e-4f) << n;
  }
}

TEST(CameraRig, FollowsInThePhysicsStepOrAfterTheFrameAsTheUpdateTypeSays) {
  enum class Body { None, Dynamic, Kinematic };
  struct Case {
    UpdateType type;
    Body body;
    bool inSteps;  // else after the frame
  };
  // Auto follows in the physics steps for a dynamic body and after the frame for a kinematic one
  // or none. The two explicit types hold whatever the body is.
  const Case cases[] = {
      {UpdateType::Auto, Body::Dynamic, true},
      {UpdateType::Auto, Body::Kinematic, false},
      {UpdateType::Auto, Body::None, false},
      {UpdateType::FixedUpdate, Body::None, true},
      {UpdateType::FixedUpdate, Body::Kinematic, true},
      {UpdateType::LateUpdate, Body::Dynamic, false},
  };
  for (const Case& k : cases) {
    // Packs the case into one number for the failure message: the last digit is the body, 0 none,
    // 1 dynamic, 2 kinematic, and the digits before it are the update type.
    SCOPED_TRACE(static_cast<int>(k.type) * 10 + static_cast<int>(k.body));
    PlayerTestWorld w;
    w.physics().SetGravity(Vector3::zero);
    Entity* target = w.world().CreateEntity("Target");
    target->transform().SetPosition({10, 0, 0});
    if (k.body != Body::None)
      target->AddComponent<Rigidbody>()->SetIsKinematic(k.body == Body::Kinematic);
    FreeLookCam* rig = MakeRig(w.world());
    rig->target = target;
    rig->updateType = k.type;
    rig->moveSpeed = 5;
    w.Frame(0.04f);  // two physics steps of 0.02 s, then one late update of 0.04 s
    // Two steps each cover 5 * 0.02 = 10 % of the gap and end at 1.9; one late update covers 5 *
    // 0.04 = 20 % at once and ends at 2.0. The frame is longer than a step so that the two ways
    // give different results.
    const float expected = k.inSteps ? 10 * (1 - 0.9f * 0.9f) : 10 * 0.2f;
    EXPECT_NEAR(rig->transform().position().x, expected, 1e-4f);
  }
}

TEST(CameraRig, YawFollowsTheRawAxisWithoutSmoothing) {
  PlayerTestWorld w;
  FreeLookCam* rig = MakeRig(w.world());
  // Nothing is tagged as a player here, and the rig has to turn without a target too.
  rig->autoTargetPlayer = false;
  rig->turnSmoothing = 0;
  float yaw = 0;
  for (float x : {4.0f, -2.0f, 0.0f, 10.0f, -30.0f}) {
    w.input().SetAxis("Mouse X", x);
    w.Frame();
    // The axis is a movement per frame, so the frame time plays no part. At a turnSpeed of 1.5 the
    // angles run 6, 3, 3, 18, -27.
    yaw += x * rig->turnSpeed;
    EXPECT_FLOAT_EQ(rig->lookAngle, yaw);
    // Comparing rotations by the angle between them avoids a false mismatch between equal headings
    // such as -27 and 333 degrees.
    EXPECT_NEAR(
        Quaternion::Angle(rig->transform().rotation(), Quaternion::AngleAxis(yaw, Vector3::up)), 0,
        0.01f);
    EXPECT_FLOAT_EQ(rig->smoothX, x);
  }

  // With smoothing the first frame turns less than the raw axis asks, then catches up.
  PlayerTestWorld s;
  // This rig keeps its default turnSmoothing. Unsmoothed, the first frame would turn it 4 *
  // turnSpeed; less than half of that is allowed.
  FreeLookCam* smooth = MakeRig(s.world());
  smooth->autoTargetPlayer = false;
  s.input().SetAxis("Mouse X", 4);
  s.Frame();
  EXPECT_GT(smooth->lookAngle, 0);
  EXPECT_LT(smooth->lookAngle, 4 * smooth->turnSpeed * 0.5f);
}

TEST(CameraRig, TheGravityGunsRotationFreezesTheView) {
  PlayerTestWorld w;
  FreeLookCam* rig = MakeRig(w.world());
  rig->autoTargetPlayer = false;
  rig->turnSmoothing = 0;
  // The probe supplies the rotation flag that the rig reads through its link; it sits on the rig's
  // entity just to have an owner.
  auto* gun = rig->entity().AddComponent<LinkedFieldsProbe>();
  rig->gravi_gun = gun;
  gun->rotation = true;
  w.input().SetAxis("Mouse X", 10);
  w.Frames(3);
  EXPECT_EQ(rig->lookAngle, 0);
  gun->rotation = false;
  w.Frame();
  // One frame's worth, 10 * 1.5: the mouse movement made during the freeze is dropped, not saved
  // up and applied afterwards.
  EXPECT_FLOAT_EQ(rig->lookAngle, 15);
}

TEST(CameraRig, WithoutATargetItTakesTheFirstPlayer) {
  PlayerTestWorld w;
  // Created first and left untagged, so a rig that simply took the first entity would fail.
  Entity* other = w.world().CreateEntity("Bystander");
  Entity* player = w.world().CreateEntity("Someone");
  player->SetTag("Player");
  FreeLookCam* rig = MakeRig(w.world());
  w.Frame();
  EXPECT_EQ(rig->target.Get(), player);
  // An inactive target is kept: only a missing one is replaced.
  rig->SetTarget(other);
  other->SetActive(false);
  w.Frame();
  EXPECT_EQ(rig->target.Get(), other);
  w.world().Destroy(other);
  // Leaves room for the destruction to take effect and for the rig to search again.
  w.Frames(2);
  EXPECT_EQ(rig->target.Get(), player);
}

class CharacterRig : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Floor();
    // Away from the origin and turned, so that a rig left at its default position or yaw shows up
    // in the checks.
    character = w.Character({2, 0, 3}, Quaternion::Euler(0, 135, 0));
    // Searched for in the whole world because the rig is no longer below the character. Inactive
    // entities count too, so a rig that was not switched on fails in the test about that and not
    // here.
    rig = w.world().FindIncludingInactive("Free Look Camera Rig");
    ASSERT_NE(rig, nullptr);
    cam = rig->GetComponent<FreeLookCam>();
  }
  float PivotHeight() const { return cam->pivot->transform().localPosition().y; }

  PlayerTestWorld w;
  Entity* character = nullptr;
  Entity* rig = nullptr;
  FreeLookCam* cam = nullptr;
};

TEST_F(CharacterRig, TheOwnerTakesTheRigOutOfTheCharacterAndSwitchesItOn) {
  EXPECT_EQ(rig->parent(), nullptr);
  EXPECT_TRUE(rig->activeInHierarchy());
  Camera* main = Camera::main(w.world());
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->entity().IsChildOf(rig));
  EXPECT_EQ(cam->target.Get(), character);
  EXPECT_EQ(&cam->z->entity(), character);
  // The view starts at yaw 0 whatever way the character was placed; the standing character
  // keeps its own facing until the player moves.
  EXPECT_EQ(cam->lookAngle, 0);
  EXPECT_NEAR(Quaternion::Angle(rig->transform().rotation(), Quaternion::identity), 0, 0.01f);
  EXPECT_NEAR(character->transform().eulerAngles().y, 135, 0.01f);
  EXPECT_NEAR(Vector3::Distance(rig->transform().position(), character->transform().position()), 0,
              0.05f);

  w.world().Destroy(character);
  w.Frame();
  EXPECT_EQ(w.world().FindIncludingInactive("Free Look Camera Rig"), nullptr)
      << "the rig goes with its character";
  EXPECT_EQ(Camera::main(w.world()), nullptr);
}

TEST_F(CharacterRig, TheCameraTrailsARunningCharacterAndTheCharacterFollowsTheView) {
  // Without smoothing the whole turn, 30 * 1.5 = 45 degrees, happens in the single frame below.
  cam->turnSmoothing = 0;
  w.input().SetAxis("Mouse X", 30);  // 45 degrees to the right
  w.Frame();
  // The axis keeps its value between frames, so left at 30 it would turn the view by another 45
  // degrees in each one.
  w.input().SetAxis("Mouse X", 0);
  w.input().SetAxis("Vertical", 1);
  w.Frames(50);
  const Vector3 view = rig->transform().forward();
  EXPECT_NEAR(Vector3::Angle(character->transform().forward(), view), 0, 0.5f)
      << "running forward turns the character to the view";
  // Per step the character gains speed * dt while the rig closes gap * moveSpeed * dt. The two
  // balance when the gap is speed / moveSpeed.
  const Vector3 lag = character->transform().position() - rig->transform().position();
  // Steady state: the rig trails by speed / moveSpeed.
  EXPECT_NEAR(lag.magnitude(), 4.4f / cam->moveSpeed, 0.05f);
}

TEST_F(CharacterRig, PitchIsTheControllersLookAngle) {
  w.input().SetAxis("Mouse Y", -4);
  w.Frame();
  w.input().SetAxis("Mouse Y", 0);
  // The look angle holds with the mouse at rest, and this extra frame lets the pivot take it over
  // whichever component updates first.
  w.Frame();
  const float look = cam->z->V_LookAngle;
  EXPECT_FLOAT_EQ(look, 20);
  EXPECT_NEAR(Quaternion::Angle(cam->pivot->transform().localRotation(),
                                Quaternion::AngleAxis(20, Vector3::right)),
              0, 0.01f);
}

TEST_F(CharacterRig, CrouchingLowersThePivotSmoothlyAndStandingRaisesIt) {
  EXPECT_NEAR(PivotHeight(), 1.75f, 1e-4f);
  w.input().SetButton("Sit", true);
  w.Frame();  // the frame's physics step ran before "Sit" was read
  // Released before the next frame, so the crouch has to last as a toggle and not depend on the
  // button being held.
  w.input().SetButton("Sit", false);
  EXPECT_NEAR(PivotHeight(), 1.75f, 1e-4f);
  w.Frame();
  // 10 per second of the remaining gap, in a step of 0.02 s: 20 %.
  EXPECT_NEAR(PivotHeight(), 1.75f - 0.65f * 0.2f, 1e-3f);
  float last = PivotHeight();
  for (int i = 0; i < 30; ++i) {
    w.Frame();
    // The pivot has to sink in every frame without overshooting. After these 30 steps and the one
    // before, 0.65 * 0.8^31, less than 1 mm, is left of the gap.
    EXPECT_LT(PivotHeight(), last);
    last = PivotHeight();
  }
  EXPECT_NEAR(PivotHeight(), 1.1f, 0.01f);
  w.Tap("Sit");
  w.Frames(40);
  EXPECT_NEAR(PivotHeight(), 1.75f, 0.01f);
}

TEST_F(CharacterRig, AWallBehindPullsTheCameraInAndItEasesBackOutOnceClear) {
  Camera* view = Camera::main(w.world());
  ASSERT_NE(view, nullptr);
  Entity* camera = &view->entity();
  auto* guard = camera->GetComponent<game::CameraClipGuard>();
  ASSERT_NE(guard, nullptr);
  const Vector3 rest = camera->transform().localPosition();
  const float restDistance = rest.magnitude();
  // With nothing in the way the guard must leave the camera at its full distance; that is also the
  // value it has to return to at the end.
  EXPECT_NEAR(guard->currentDistance, restDistance, 1e-4f);

  // A wall 1.5 m behind the pivot, across the line to the camera.
  Entity* pivot = camera->parent();
  const Vector3 back = -rig->transform().forward();
  Entity* wall = w.world().CreateEntity("Wall");
  wall->SetLayer(9);
  wall->transform().SetPositionAndRotation(pivot->transform().position() + back * 1.7f,
                                           rig->transform().rotation());
  // The slab is 0.2 m thick around a centre 1.7 m back, so its near face is 1.6 m behind the
  // pivot, the limit checked below. It is 6 m wide and high so that the line to the camera cannot
  // pass beside it.
  wall->transform().SetLocalScale({6, 6, 0.2f});
  wall->AddComponent<BoxCollider>();
  w.Frame();
  // A single frame has to be enough: pulling in happens at once, unlike the way back out.
  EXPECT_LT(guard->currentDistance, 1.7f);
  EXPECT_GT(guard->currentDistance, guard->closestDistance);
  const Vector3 toCamera = camera->transform().position() - pivot->transform().position();
  EXPECT_LT(Vector3::Dot(toCamera, back), 1.6f) << "in front of the wall";
  // The direction is compared with the rest offset turned into world space: the guard may shorten
  // the line to the camera but not bend it.
  EXPECT_NEAR(Vector3::Angle(toCamera, pivot->transform().TransformDirection(rest)), 0, 0.5f)
      << "along the same line";

  // Characters do not count as walls: the same slab tagged "Player" lets the camera go out.
  wall->SetTag("Player");
  w.Frame();
  const float after = guard->currentDistance;
  EXPECT_GT(after, 1.5f) << "starts going back out";
  // The limit is what returnSpeed covers in 0.05 s, more than one frame's time, so a jump straight
  // back to the full distance would fail.
  EXPECT_LT(after - 1.5f, guard->returnSpeed * 0.05f) << "gently";
  w.Frames(60);
  EXPECT_NEAR(guard->currentDistance, restDistance, 1e-4f);
  EXPECT_NEAR(Vector3::Distance(camera->transform().localPosition(), rest), 0, 1e-4f);
}

TEST_F(CharacterRig, LookingUpKeepsTheCameraAboveTheGround) {
  w.input().SetAxis("Mouse Y", 20);  // as far up as the look goes
  w.Frame();
  w.input().SetAxis("Mouse Y", 0);
  w.Frames(3);
  EXPECT_FLOAT_EQ(cam->z->V_LookAngle, -50);
  // The camera hangs behind the pivot, so tilting the view up swings it down towards the floor,
  // which has to stop it as a wall would.
  EXPECT_GT(Camera::main(w.world())->transform().position().y, 0.1f);
}

}  // namespace
}  // namespace gb::player_test
