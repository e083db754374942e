// The helicopter over its real template in an offline world: the engine force and its limits,
// lift fading with height, climbing to the height where lift meets gravity, the nose tilting and
// pulling forward, turning, the ground rule, the rotors and the HUD keys' flags.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/GameTypes.h"
#include "game/vehicles/ControlPanel.h"
#include "game/vehicles/HeliRotorController.h"
#include "game/vehicles/HelicopterController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Assets.h"
#include "platform/engine/World.h"
#include "platform/physics/Physics.h"

namespace gb::game {
namespace {

constexpr float kHeliStep = 0.02f;  // s: one frame, one physics step

class HeliFlight : public ::testing::Test {
 protected:
  HeliFlight() : assets_(GRAVBOX_DATA_DIR) {
    RegisterAllTypes(assets_.types());
    world_ = std::make_unique<World>(WorldOptions{.name = "heli"}, assets_);
    InstallPhysics(*world_);
    ControlPanel::ReleaseAll();
  }
  ~HeliFlight() override { ControlPanel::ReleaseAll(); }

  void Floor() {
    Entity* floor = world_->CreateEntity("Floor");
    floor->SetLayer(9);
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->transform().SetLocalScale({400, 1, 400});
    floor->AddComponent<BoxCollider>();
  }
  // The helicopter as a pilot finds it after getting in: flying, its rotation unconstrained.
  HelicopterController* Heli(Vector3 at = {}) {
    Entity* e = world_->Instantiate("Heli", at, Quaternion::identity);
    EXPECT_NE(e, nullptr);
    Frames(3);
    auto* h = e->GetComponent<HelicopterController>();
    h->canDrive = true;
    h->MainRotorController.Get()->canDrive = true;
    h->SubRotorController.Get()->canDrive = true;
    Body(h).SetConstraints(RigidbodyConstraints::None);
    return h;
  }
  static Rigidbody& Body(HelicopterController* h) { return *h->HelicopterModel.Get(); }
  static Transform& Pose(HelicopterController* h) { return h->entity().transform(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world_->Tick(kHeliStep);
  }

  Assets assets_;
  std::unique_ptr<World> world_;
};

TEST_F(HeliFlight, EngineForceRisesAndFallsWithinItsLimitsAndSetsTheSoundPitch) {
  Floor();
  HelicopterController* h = Heli();
  HelicopterController::Keys up;
  up.up = true;
  for (int i = 0; i < 480; ++i) h->Step(up, kHeliStep);
  EXPECT_NEAR(h->EngineForce(), 48, 0.01);  // 0.1 a step
  EXPECT_NEAR(h->HelicopterSound.Get()->pitch, 1.2f, 1e-4);

  HelicopterController::Keys down;
  down.down = true;
  for (int i = 0; i < 100; ++i) h->Step(down, kHeliStep);
  EXPECT_NEAR(h->EngineForce(), 48 - 12, 0.01);  // 0.12 a step
  EXPECT_NEAR(h->HelicopterSound.Get()->pitch, 36.0f / 40, 1e-3);
  for (int i = 0; i < 400; ++i) h->Step(down, kHeliStep);
  EXPECT_EQ(h->EngineForce(), 0);  // never below 0
  EXPECT_EQ(h->HelicopterSound.Get()->pitch, 0);

  // Up and down together: +0.1 - 0.12 a step, still not below 0.
  HelicopterController::Keys both;
  both.up = both.down = true;
  h->SetEngineForce(1);
  for (int i = 0; i < 10; ++i) h->Step(both, kHeliStep);
  EXPECT_NEAR(h->EngineForce(), 1 - 10 * 0.02f, 1e-4);
}

TEST(HeliLift, FadesLinearlyToNothingAtTheEffectiveHeight) {
  struct Case {
    float height, lift;
  } cases[] = {{-5, 1000}, {0, 1000}, {25, 750}, {50, 500}, {99, 10}, {100, 0}, {180, 0}};
  for (const Case& c : cases)
    EXPECT_NEAR(HelicopterController::LiftAt(10, 100, c.height, 100), c.lift, 1e-3)
        << "height " << c.height;
}

TEST_F(HeliFlight, ClimbsToTheHeightWhereLiftMeetsGravityAndHoversThere) {
  Floor();
  HelicopterController* h = Heli();
  EXPECT_TRUE(h->IsOnGround);
  // Up held for 150 steps: an engine force of 15.
  ControlPanel::up = true;
  Frames(150);
  ControlPanel::up = false;
  EXPECT_NEAR(h->EngineForce(), 15, 0.01);
  Frames(25 * 50);
  // 15 × (1 - h / 100) = 9.81: it settles about 34.6 above the ground, in the air.
  const float hover = 100 * (1 - 9.81f / 15);
  EXPECT_NEAR(Pose(h).position().y, hover, 1.5);
  EXPECT_FALSE(h->IsOnGround);
  const float y0 = Pose(h).position().y;
  Frames(100);
  EXPECT_NEAR(Pose(h).position().y, y0, 0.3);  // hovering, not drifting
  EXPECT_NEAR(Body(h).velocity().y, 0, 0.2);
}

TEST_F(HeliFlight, ForwardTiltsTheNoseAndPushesItAlongTheNoseThenWindsBack) {
  HelicopterController* h = Heli({0, 40, 0});  // in the air, no floor below
  h->IsOnGround = false;
  h->SetEngineForce(9.81f / 0.6f);  // hovers at 40
  ControlPanel::forward = true;
  Frames(25);
  EXPECT_NEAR(h->hMove.y, 0.5f, 1e-3);  // dt a step
  Frames(100);
  EXPECT_NEAR(h->hMove.y, 1.0f, 1e-6);  // clamped
  // The pitch approaches 20 degrees, the nose down.
  EXPECT_GT(h->hTilt.y, 15);
  EXPECT_LE(h->hTilt.y, 20.0f + 1e-3);
  EXPECT_NEAR(Pose(h).localEulerAngles().x, h->hTilt.y, 0.05);
  EXPECT_GT(Pose(h).position().z, 5);  // moved along its nose (+z)
  ControlPanel::forward = false;
  Frames(10);
  EXPECT_NEAR(h->hMove.y, 1 - 10 * kHeliStep, 1e-4);

  // Back held: the input goes negative, the nose up, no thrust backwards.
  ControlPanel::back = true;
  Frames(150);
  EXPECT_NEAR(h->hMove.y, -1, 1e-6);
  EXPECT_LT(h->hTilt.y, -15);
}

TEST_F(HeliFlight, TurnKeysTwistItAboutItsVerticalAxisAndCancelTogether) {
  HelicopterController* h = Heli({0, 40, 0});
  h->IsOnGround = false;
  h->SetEngineForce(9.81f / 0.6f);
  ControlPanel::right = true;
  Frames(50);
  EXPECT_GT(Body(h).angularVelocity().y, 0.1f);
  const float yaw = Pose(h).eulerAngles().y;
  EXPECT_GT(yaw, 1);
  EXPECT_LT(yaw, 90);

  HelicopterController* g = Heli({30, 40, 0});
  g->IsOnGround = false;
  g->SetEngineForce(9.81f / 0.6f);
  ControlPanel::left = true;  // both held on both helicopters
  Body(g).SetAngularVelocity({});
  Frames(50);
  EXPECT_NEAR(Body(g).angularVelocity().y, 0, 1e-3);
}

TEST_F(HeliFlight, OnTheGroundADirectionalKeyEndsTheStepBeforeLift) {
  Floor();
  HelicopterController* h = Heli();
  ASSERT_TRUE(h->IsOnGround);
  h->SetEngineForce(30);  // plenty to lift off
  for (bool* key :
       {&ControlPanel::forward, &ControlPanel::back, &ControlPanel::left, &ControlPanel::right}) {
    *key = true;
    Frames(50);
    EXPECT_LT(Pose(h).position().y, 0.1f);  // never lifted off
    EXPECT_EQ(h->hMove.y, 0);
    EXPECT_EQ(h->hTilt.y, 0);
    EXPECT_TRUE(h->IsOnGround);
    *key = false;
  }
  // The engine keys still work on the ground.
  ControlPanel::up = true;
  ControlPanel::forward = true;
  Frames(10);
  EXPECT_NEAR(h->EngineForce(), 31, 0.01);
  ControlPanel::up = ControlPanel::forward = false;
  Frames(100);
  EXPECT_GT(Pose(h).position().y, 2);  // released: it lifts off
}

TEST_F(HeliFlight, RotorsSpinWithTheEngineForceOnlyWhileFlown) {
  Floor();
  HelicopterController* h = Heli();
  HeliRotorController* main = h->MainRotorController.Get();
  HeliRotorController* tail = h->SubRotorController.Get();
  h->SetEngineForce(5);
  Frames(1);
  EXPECT_NEAR(main->RotarSpeed(), 400, 1e-3);
  EXPECT_NEAR(tail->RotarSpeed(), 200, 1e-3);
  const float before = main->rotateDegree;
  Frames(1);
  EXPECT_NEAR(std::fmod(main->rotateDegree - before + 360, 360), 400 * kHeliStep, 1e-2);
  EXPECT_NEAR(main->entity().transform().localEulerAngles().y, main->rotateDegree, 0.05);
  h->SetEngineForce(100);
  Frames(1);
  EXPECT_EQ(main->RotarSpeed(), 3000);  // clamped
  EXPECT_EQ(tail->RotarSpeed(), 3000);
  main->canDrive = false;
  const float stopped = main->rotateDegree;
  Frames(5);
  EXPECT_EQ(main->rotateDegree, stopped);
}

TEST_F(HeliFlight, TurnTorqueWeakensWithTheForwardInput) {
  // One step of right turn from rest: the torque (1.3 - |forward input|) x mass, about the
  // body's own vertical axis. Full forward input leaves 0.3 x mass.
  struct Case {
    float move;
    bool forward, back;
    float factor;
  } cases[] = {{0, false, false, 1.3f}, {1, true, false, 0.3f}, {-1, false, true, 0.3f}};
  float still = 0;
  for (const Case& c : cases) {
    ControlPanel::ReleaseAll();
    HelicopterController* h = Heli({60.0f * c.move, 40, 0});
    h->IsOnGround = false;
    Body(h).SetUseGravity(false);
    h->hMove.y = c.move;
    ControlPanel::right = true;
    ControlPanel::forward = c.forward;
    ControlPanel::back = c.back;
    Frames(1);
    EXPECT_EQ(h->hMove.y, c.move);  // the held key keeps it at its limit
    const float spin = Body(h).angularVelocity().y;
    const float expected = c.factor * Body(h).mass() / Body(h).inertiaTensor().y * kHeliStep;
    EXPECT_NEAR(spin, expected, 0.1f * expected) << "forward input " << c.move;
    if (c.move == 0)
      still = spin;
    else
      EXPECT_NEAR(spin / still, 0.3f / 1.3f, 0.01f) << "forward input " << c.move;
  }
}

TEST_F(HeliFlight, ForwardAndBackTogetherInTheAirLetBackWin) {
  HelicopterController* h = Heli({0, 40, 0});
  h->IsOnGround = false;
  Body(h).SetUseGravity(false);
  ControlPanel::forward = ControlPanel::back = true;
  struct Case {
    int steps;
    float move;
  } cases[] = {{1, -0.02f}, {25, -0.5f}, {50, -1}, {100, -1}};
  int done = 0;
  for (const Case& c : cases) {
    Frames(c.steps - done);
    done = c.steps;
    EXPECT_NEAR(h->hMove.y, c.move, 1e-4) << "after " << c.steps << " steps";
  }
}

TEST_F(HeliFlight, BackInputPitchesTheNoseUpToMinusTwentyWithoutThrustingBackwards) {
  // No engine force and no gravity: only the thrust can move it.
  struct Case {
    bool* key;
    float tilt;
    bool moves;
  } cases[] = {{&ControlPanel::back, -20, false}, {&ControlPanel::forward, 20, true}};
  for (const Case& c : cases) {
    ControlPanel::ReleaseAll();
    HelicopterController* h = Heli({c.moves ? 50.0f : -50.0f, 40, 0});
    h->IsOnGround = false;
    Body(h).SetUseGravity(false);
    *c.key = true;
    Frames(600);  // 12 s: the tilt has long settled
    EXPECT_NEAR(h->hTilt.y, c.tilt, 0.01f);
    EXPECT_NEAR(std::fabs(h->hMove.y), 1, 1e-6);
    const Vector3 v = Body(h).velocity();
    if (c.moves) {
      EXPECT_GT(v.z, 1);  // along the nose
    } else {
      EXPECT_NEAR(v.magnitude(), 0, 1e-3);  // no thrust backwards
      EXPECT_NEAR(Pose(h).position().z, 0, 1e-2);
    }
  }
}

TEST_F(HeliFlight, ReleasedForwardInputSmallerThanAStepOvershootsAndAlternates) {
  HelicopterController* h = Heli({0, 40, 0});
  h->IsOnGround = false;
  Body(h).SetUseGravity(false);
  h->hMove.y = 0.01f;
  const float expected[] = {-0.01f, 0.01f, -0.01f, 0.01f};
  for (float e : expected) {
    Frames(1);
    EXPECT_NEAR(h->hMove.y, e, 1e-6);
  }
  h->hMove.y = 0.5f;  // a larger one falls by dt a step
  Frames(10);
  EXPECT_NEAR(h->hMove.y, 0.5f - 10 * kHeliStep, 1e-5);
}

TEST(HeliControlPanel, TwelveOperationsSetAndClearTheSixFlags) {
  ControlPanel::ReleaseAll();
  ControlPanel panel;
  struct Case {
    void (ControlPanel::*set)();
    void (ControlPanel::*clear)();
    bool* flag;
  } cases[] = {
      {&ControlPanel::UpTrue, &ControlPanel::UpFalse, &ControlPanel::up},
      {&ControlPanel::DownTrue, &ControlPanel::DownFalse, &ControlPanel::down},
      {&ControlPanel::ForwardTrue, &ControlPanel::ForwardFalse, &ControlPanel::forward},
      {&ControlPanel::BackTrue, &ControlPanel::BackFalse, &ControlPanel::back},
      {&ControlPanel::RightTrue, &ControlPanel::RightFalse, &ControlPanel::right},
      {&ControlPanel::LeftTrue, &ControlPanel::LeftFalse, &ControlPanel::left},
  };
  for (const Case& c : cases) {
    (panel.*c.set)();
    int set = 0;
    for (const Case& o : cases) set += *o.flag;
    EXPECT_TRUE(*c.flag);
    EXPECT_EQ(set, 1);  // only its own flag
    (panel.*c.clear)();
    EXPECT_FALSE(*c.flag);
  }
}

}  // namespace
}  // namespace gb::game
