// The aeroplane over its real template in an offline world: the throttle and the engine held
// off, thrust along the nose, lift by forward speed, the drag rules, automatic levelling, the
// engine and air-brake toggles with their label, the aircraft controls made on every getting in
// and gone on getting out, the masses, effects and sounds of flying and parking.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/GameTypes.h"
#include "game/util/FindObject.h"
#include "game/vehicles/AeroplaneAudio.h"
#include "game/vehicles/AeroplaneController.h"
#include "game/vehicles/GetInAndOutPlane.h"
#include "game/vehicles/HeliRotorController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Assets.h"
#include "platform/engine/World.h"
#include "platform/physics/Physics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace gb::game {
namespace {

constexpr float kPlaneStep = 0.02f;  // s: one frame, one physics step

class AeroplaneFlight : public ::testing::Test {
 protected:
  AeroplaneFlight() : assets_(GRAVBOX_DATA_DIR) {
    RegisterAllTypes(assets_.types());
    world_ = std::make_unique<World>(WorldOptions{.name = "plane"}, assets_);
    InstallPhysics(*world_);
    plane_ = world_->Instantiate("Plane", {0, 50, 0}, Quaternion::identity);
    Frames(2);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world_->Tick(kPlaneStep);
  }
  AeroplaneController& Model() { return *plane_->GetComponent<AeroplaneController>(); }
  GetInAndOutPlane& Seat() { return *plane_->GetComponent<GetInAndOutPlane>(); }
  Rigidbody& Body() { return *plane_->GetComponent<Rigidbody>(); }
  // Flown by the local player, without the seat's network steps.
  void Fly(bool gravity = false) {
    Seat().canDrive = true;
    Seat().PlaneGotIn();
    Body().SetUseGravity(gravity);
  }
  // Physics steps of the flight model with these inputs (what the input component calls with
  // the pilot's; it stands aside meanwhile).
  void Step(float roll, float pitch, float yaw, float throttle, int steps = 1) {
    const bool flying = Seat().canDrive;
    Seat().canDrive = false;
    for (int i = 0; i < steps; ++i) {
      Model().Move(roll, pitch, yaw, throttle, false);
      world_->Tick(kPlaneStep);
    }
    Seat().canDrive = flying;
  }
  Entity* Controls() { return world_->FindIncludingInactive("MobileAircraftControls(Clone)"); }

  Assets assets_;
  std::unique_ptr<World> world_;
  Entity* plane_ = nullptr;
};

TEST_F(AeroplaneFlight, ThrottleWindsTowardsItsInputOnlyOnceTheEngineRuns) {
  Fly();
  EXPECT_TRUE(Model().m_Immobilized);  // a new aeroplane holds its engine off
  Step(0, 0, 0, 1, 50);
  EXPECT_EQ(Model().Throttle, 0);
  Seat().EngineOnAndOff();  // first press: the engine runs
  EXPECT_FALSE(Model().m_Immobilized);
  EXPECT_TRUE(Seat().on);
  Step(0, 0, 0, 1, 50);                               // 1 s at full input
  EXPECT_NEAR(Model().Throttle, 0.3f, 1e-4);          // 0.3 per second
  EXPECT_NEAR(Model().EnginePower, 0.3f * 20, 1e-3);  // throttle × m_MaxEnginePower
  Step(0, 0, 0, 0.5f, 100);                           // half input: 0.15 per second
  EXPECT_NEAR(Model().Throttle, 0.6f, 1e-4);
  Step(0, 0, 0, 1, 200);
  EXPECT_EQ(Model().Throttle, 1);  // clamped
  Seat().EngineOnAndOff();         // second press: held off, winding down 0.15 per second
  EXPECT_TRUE(Model().m_Immobilized);
  EXPECT_FALSE(Seat().on);
  Step(0, 0, 0, 1, 100);
  EXPECT_NEAR(Model().Throttle, 0.7f, 1e-4);
}

TEST_F(AeroplaneFlight, ThrustPushesAlongTheNose) {
  plane_->transform().SetRotation(Quaternion::Euler(0, 90, 0));  // nose along +x
  Fly();
  Seat().EngineOnAndOff();
  Model().Throttle = 1;
  Step(0, 0, 0, 1, 25);
  const Vector3 v = Body().velocity();
  EXPECT_GT(v.x, 5);
  EXPECT_NEAR(v.z, 0, 0.05f * v.x);
  EXPECT_NEAR(Model().ForwardSpeed, v.x, 0.05f * v.x);
}

TEST_F(AeroplaneFlight, LiftGrowsWithForwardSpeedAndFadesAtTheZeroLiftSpeed) {
  struct Case {
    float speed, aero, lift;
  } cases[] = {{0, 1, 0},
               {50, 1, 2500 * 0.002f * (250.0f / 300)},
               {100, 1, 10000 * 0.002f * (200.0f / 300)},
               {100, 0.5f, 0.5f * 10000 * 0.002f * (200.0f / 300)},
               {150, 1, 22.5f},
               {300, 1, 0},
               {400, 1, 0}};
  for (const Case& c : cases)
    EXPECT_NEAR(Model().LiftAt(c.speed, c.aero), c.lift, 1e-3) << "speed " << c.speed;

  // In the air, level at 100 m/s with the engine off: the lift lifts it (gravity off here).
  Fly();
  Body().SetVelocity({0, 0, 100});
  Step(0, 0, 0, 0);
  EXPECT_NEAR(Model().ForwardSpeed, 100, 0.5f);
  EXPECT_NEAR(Model().m_AeroFactor, 1, 1e-3);
  EXPECT_GT(Body().velocity().y, 0.8f * 13.33f * kPlaneStep);  // lift / mass × dt, mass 1
}

TEST_F(AeroplaneFlight, DragIsTwoParkedTheConfiguredDragAtRestAndEighteenTimesWithAirBrakes) {
  const float original = Model().m_OriginalDrag;
  ASSERT_GT(original, 0);
  Body().SetUseGravity(false);
  struct Case {
    bool parked, brakes;
    float speed, drag;
  } cases[] = {
      {true, false, 0, 2},
      {true, true, 80, 2},
      {false, false, 0, original},
      {false, false, 100, original + 0.1f},
      {false, true, 0, original * 18},
      {false, true, 100, (original + 0.1f) * 18},
  };
  for (const Case& c : cases) {
    Model().parked = c.parked;
    c.brakes ? Model().Breaking() : Model().NotBreaking();
    Body().SetVelocity({0, 0, c.speed});
    Body().SetAngularVelocity({});
    plane_->transform().SetRotation(Quaternion::identity);
    Model().Move(0, 0, 0, 0, false);
    EXPECT_NEAR(Body().drag(), c.drag, 1e-3)
        << "parked " << c.parked << " brakes " << c.brakes << " speed " << c.speed;
    EXPECT_NEAR(Body().angularDrag(), Model().m_OriginalAngularDrag * c.speed, 1e-3);
  }
}

TEST_F(AeroplaneFlight, ReleasedStickLevelsTheBankAndPitch) {
  Fly();
  // Banked by 0.5 rad about the nose: the stick released rolls it back.
  plane_->transform().SetRotation(Quaternion::Euler(0, 0, 0.5f * Mathf::Rad2Deg));
  Model().Move(0, 0, 0, 0, false);
  EXPECT_NEAR(std::fabs(Model().RollAngle), 0.5f, 1e-3);
  EXPECT_NEAR(Model().RollInput, -Model().RollAngle * 0.2f, 1e-4);
  EXPECT_NEAR(std::fabs(Model().RollInput), 0.1f, 1e-3);
  const float s = std::sin(0.5f);
  EXPECT_NEAR(Model().PitchInput, -Model().PitchAngle * 0.2f - s * s * 0.5f, 1e-4);
  EXPECT_NEAR(Model().PitchInput, -0.115f, 1e-3);
  // A held stick is not levelled.
  Model().Move(0.4f, -0.3f, 0, 0, false);
  EXPECT_FLOAT_EQ(Model().RollInput, 0.4f);
  EXPECT_FLOAT_EQ(Model().PitchInput, -0.3f);
  Model().Move(3, -3, 2, 0, false);  // clamped
  EXPECT_FLOAT_EQ(Model().RollInput, 1);
  EXPECT_FLOAT_EQ(Model().PitchInput, -1);
  EXPECT_FLOAT_EQ(Model().YawInput, 1);

  // Flying at speed with the stick released, the bank comes back towards level.
  Body().SetVelocity({0, 0, 60});
  plane_->transform().SetRotation(Quaternion::Euler(0, 0, 30));
  Step(0, 0, 0, 0, 150);
  EXPECT_LT(std::fabs(Model().RollAngle), 0.5f * 30 * Mathf::Deg2Rad);
}

TEST_F(AeroplaneFlight, StationaryPlaneGetsNoTorqueAndNoLift) {
  Fly();
  Body().SetVelocity({});
  Body().SetAngularVelocity({});
  Step(1, 1, 1, 0, 10);
  EXPECT_NEAR(Body().angularVelocity().magnitude(), 0, 1e-4);
  EXPECT_NEAR(Body().velocity().magnitude(), 0, 1e-4);
}

TEST_F(AeroplaneFlight, AirBrakeButtonTogglesTheBrakesAndTheLabel) {
  Fly();
  Entity* controls = Controls();
  ASSERT_NE(controls, nullptr);
  auto* label = FindObject::Find(controls, "BreakingText")->GetComponent<Text>();
  auto* brake = FindObject::Find(controls, "Break")->GetComponent<Button>();
  EXPECT_EQ(label->text(), "");
  brake->Press();
  EXPECT_TRUE(Model().myBreaks);
  EXPECT_FALSE(Seat().breakingoff);
  EXPECT_EQ(label->text(), "Air Breaks Enabled");
  brake->Press();
  EXPECT_FALSE(Model().myBreaks);
  EXPECT_TRUE(Seat().breakingoff);
  EXPECT_EQ(label->text(), "");
  brake->Press();
  Seat().PlaneGotOut();  // getting out always releases them
  EXPECT_FALSE(Model().myBreaks);
  EXPECT_TRUE(Seat().breakingoff);
}

TEST_F(AeroplaneFlight, EachGettingInMakesFreshControlsWithOneListenerAndGettingOutDestroysThem) {
  for (int cycle = 0; cycle < 3; ++cycle) {
    Seat().canDrive = true;
    Seat().PlaneGotIn();
    Frames(1);
    ASSERT_EQ(world_->FindAllWithTag("PlaneControls").size(), 1u) << "cycle " << cycle;
    Seat().canDrive = false;
    Seat().PlaneGotOut();
    Frames(1);
    EXPECT_EQ(Controls(), nullptr) << "cycle " << cycle;
  }
  Fly();
  Frames(1);
  Entity* controls = Controls();
  ASSERT_NE(controls, nullptr);
  auto* onOff = FindObject::Find(controls, "On/Off")->GetComponent<Button>();
  EXPECT_EQ(onOff->onClick.listenerCount(), 1u);
  const bool before = Seat().on;
  onOff->Press();  // one toggle, not four
  EXPECT_NE(Seat().on, before);
  EXPECT_EQ(Model().m_Immobilized, !Seat().on);
}

TEST_F(AeroplaneFlight, FlownLightWithEffectsAndSoundParkedHeavyAndSilent) {
  EXPECT_TRUE(Model().parked);
  Fly(true);
  EXPECT_EQ(Body().mass(), 1);
  EXPECT_FALSE(Model().parked);
  EXPECT_TRUE(plane_->GetComponent<AeroplaneAudio>()->sound);
  EXPECT_TRUE(FindObject::Find(plane_, "Particles")->activeSelf());
  EXPECT_TRUE(FindObject::Find(plane_, "Trails")->activeSelf());
  EXPECT_EQ(plane_->GetComponent<AudioSource>()->volume, 1);

  // The engine left running stays running for the next pilot.
  Seat().EngineOnAndOff();
  Seat().canDrive = false;
  Seat().PlaneGotOut();
  EXPECT_EQ(Body().mass(), 2000);
  EXPECT_TRUE(Model().parked);
  EXPECT_FALSE(plane_->GetComponent<AeroplaneAudio>()->sound);
  EXPECT_FALSE(FindObject::Find(plane_, "Particles")->activeSelf());
  EXPECT_FALSE(FindObject::Find(plane_, "Trails")->activeSelf());
  EXPECT_EQ(plane_->GetComponent<AudioSource>()->volume, 0);
  EXPECT_TRUE(Seat().on);
  EXPECT_FALSE(Model().m_Immobilized);
}

TEST_F(AeroplaneFlight, TheNextPilotsFirstEnginePressTogglesFromTheStateLeftBehind) {
  // Presses by the first pilot, then a change of pilot, then one press by the next.
  struct Case {
    int presses;
    bool runningForNext, runningAfterItsPress;
  } cases[] = {{0, false, true}, {1, true, false}, {2, false, true}, {3, true, false}};
  for (const Case& c : cases) {
    Fly();
    for (int i = 0; i < c.presses; ++i) Seat().EngineOnAndOff();
    Seat().canDrive = false;
    Seat().PlaneGotOut();
    Frames(1);
    Fly();  // the next pilot
    EXPECT_EQ(Seat().on, c.runningForNext) << c.presses << " presses";
    EXPECT_EQ(Model().m_Immobilized, !c.runningForNext) << c.presses << " presses";
    Seat().EngineOnAndOff();
    EXPECT_EQ(Seat().on, c.runningAfterItsPress) << c.presses << " presses";
    EXPECT_EQ(Model().m_Immobilized, !c.runningAfterItsPress) << c.presses << " presses";
    // Back to a new aeroplane's state for the next case.
    if (Seat().on) Seat().EngineOnAndOff();
    Seat().canDrive = false;
    Seat().PlaneGotOut();
    Frames(1);
  }
}

TEST_F(AeroplaneFlight, SoundFollowsTheEngineAndIsSilentWhileSwitchedOff) {
  auto* audio = plane_->GetComponent<AeroplaneAudio>();
  ASSERT_NE(audio->engineSource(), nullptr);
  ASSERT_NE(audio->windSource(), nullptr);
  Body().SetUseGravity(false);
  Body().SetVelocity({0, 0, 50});
  Frames(2);
  EXPECT_EQ(audio->engineSource()->volume, 0);  // moving, but the switch is off
  EXPECT_EQ(audio->windSource()->volume, 0);
  Fly();
  Seat().EngineOnAndOff();
  Model().Throttle = 0.5f;
  Model().EnginePower = 10;
  Model().ForwardSpeed = 50;
  Body().SetVelocity({0, 0, 50});
  audio->Update();
  EXPECT_NEAR(audio->engineSource()->pitch, 0.4f + 0.5f * 1.6f + 50 * 0.002f, 1e-4);
  EXPECT_NEAR(audio->engineSource()->volume, 1, 1e-4);  // 10 / (20 × 0.5), clamped
  EXPECT_NEAR(audio->windSource()->pitch, 0.2f + 50 * 0.004f, 1e-3);
  EXPECT_NEAR(audio->windSource()->volume, 0.5f * 0.5f, 1e-3);
}

TEST_F(AeroplaneFlight, FullThrottleOnAFlatGroundTakesItOff) {
  Entity* floor = world_->CreateEntity("Floor");
  floor->SetLayer(9);
  floor->transform().SetPosition({0, -0.5f, 0});
  floor->transform().SetLocalScale({4000, 1, 4000});
  floor->AddComponent<BoxCollider>();
  plane_->transform().SetPosition({0, 0.05f, -1500});
  Frames(50);  // parked on its gear
  Fly(true);
  Seat().EngineOnAndOff();
  float speedOnGround = 0;
  for (int i = 0; i < 50 * 40 && Model().Altitude < 5; ++i) {
    Step(0, 0, 0, 1);
    speedOnGround = Model().ForwardSpeed;
  }
  EXPECT_GT(Model().Altitude, 5);  // off the ground, flying on its lift
  world_->log().Info("take-off at {} m/s, z {}", speedOnGround, plane_->transform().position().z);
  EXPECT_GT(speedOnGround, 60);
}

TEST_F(AeroplaneFlight, PropellerSpinsWithTheThrottleWhileFlown) {
  Fly();
  Seat().EngineOnAndOff();
  Model().Throttle = 0.5f;
  Frames(1);
  auto* prop = FindObject::Find(plane_, "Propeller")->GetComponent<HeliRotorController>();
  EXPECT_NEAR(prop->RotarSpeed(), 1200, 1);
}

}  // namespace
}  // namespace gb::game
