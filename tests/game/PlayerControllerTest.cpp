// The movement controller on an offline character: speeds per mode, braking, jumping, the
// crouch capsule, the look angle, aiming through the sniper panel, the animation parameters and
// what the character's other parts (health, gravity gun, weapons) switch off.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PlayerTestWorld.h"
#include "platform/store/SettingsStore.h"

namespace gb::player_test {
namespace {

using game::PlayerMyController;

Vector3 Horizontal(Vector3 v) {
  return {v.x, 0, v.z};
}

struct SpeedCase {
  const char* mode;
  std::vector<const char*> toggles;  // buttons tapped before moving
  float speed;                       // m/s
};

class ControllerSpeed : public ::testing::TestWithParam<SpeedCase> {};

// Any non-zero deflection gives the full speed of the mode, in any direction.
TEST_P(ControllerSpeed, EveryDeflectionGivesTheModesFullSpeed) {
  const SpeedCase& mode = GetParam();
  const Vector2 deflections[] = {{0, 1}, {0, 0.3f}, {0.01f, 0}, {0.7f, 0.7f}, {-0.05f, 0}, {0, -1}};
  for (Vector2 stick : deflections) {
    SCOPED_TRACE(std::string(mode.mode) + " stick " + std::to_string(stick.x) + ", " +
                 std::to_string(stick.y));
    PlayerTestWorld w;
    w.Floor();
    w.Character();
    for (const char* button : mode.toggles) w.Tap(button);
    w.input().SetAxis("Horizontal", stick.x);
    w.input().SetAxis("Vertical", stick.y);
    w.Frames(5);
    PlayerMyController& c = w.Controller();
    EXPECT_FLOAT_EQ(c.VELOCITY_MULTIPLER(), mode.speed);
    EXPECT_NEAR(c.moveDirection_current.magnitude(), mode.speed, 1e-4f);
    EXPECT_EQ(c.moveDirection_current.y, 0);
    // The body follows on the frictionless floor.
    EXPECT_NEAR(Horizontal(w.Body().velocity()).magnitude(), mode.speed, 0.02f);
  }
}

// The capsule's frictionless Minimum rule: on ordinary and rough ground, under the controller's
// doubled gravity, the body runs at the table's speed step after step.
TEST_P(ControllerSpeed, GroundFrictionDoesNotSlowTheBody) {
  const SpeedCase& mode = GetParam();
  for (float friction : {0.6f, 1.0f}) {
    SCOPED_TRACE(std::string(mode.mode) + " on friction " + std::to_string(friction));
    PlayerTestWorld w;
    w.Floor(friction);
    Entity* character = w.Character();
    for (const char* button : mode.toggles) w.Tap(button);
    w.input().SetAxis("Vertical", 1);
    w.Frames(5);
    for (int i = 0; i < 25; ++i) {
      const Vector3 before = character->transform().position();
      w.Frame();
      const Vector3 moved = Horizontal(character->transform().position() - before);
      ASSERT_NEAR(moved.magnitude() / PlayerTestWorld::kStep, mode.speed, 0.01f) << "step " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ControllerSpeed,
    ::testing::Values(SpeedCase{"running", {}, 4.4f}, SpeedCase{"walking", {"Run"}, 2.5f},
                      SpeedCase{"aiming", {"Aim"}, 1.3f}, SpeedCase{"crouching", {"Sit"}, 1.1f},
                      SpeedCase{"crouching and aiming", {"Sit", "Aim"}, 0.9f},
                      SpeedCase{"walking, crouching, aiming", {"Run", "Sit", "Aim"}, 0.9f}),
    [](const auto& info) {
      std::string name = info.param.mode;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(Controller, NoInputBrakesAtMostTenPerStepInXAndZ) {
  struct Case {
    Vector3 start, afterOne, afterTwo;  // m/s, horizontal
  };
  const Case cases[] = {
      {{30, 0, -25}, {20, 0, -15}, {10, 0, -5}},
      {{3, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{-7, 0, 12}, {0, 0, 2}, {0, 0, 0}},
  };
  for (const Case& k : cases) {
    PlayerTestWorld w;
    w.Floor();
    w.Character();
    ASSERT_TRUE(w.Controller().isGrounded);
    EXPECT_EQ(w.Controller().VELOCITY_MULTIPLER(), 0);
    w.Body().SetVelocity(k.start);
    w.Frame();
    const Vector3 one = Horizontal(w.Body().velocity());
    EXPECT_NEAR(one.x, k.afterOne.x, 1e-3f);
    EXPECT_NEAR(one.z, k.afterOne.z, 1e-3f);
    w.Frame();
    const Vector3 two = Horizontal(w.Body().velocity());
    EXPECT_NEAR(two.x, k.afterTwo.x, 1e-3f);
    EXPECT_NEAR(two.z, k.afterTwo.z, 1e-3f);
  }
}

TEST(Controller, JumpStartsAtRootOfTwiceGravityAndDoesNotSteerInTheAir) {
  struct Case {
    float gravity;       // m/s², y
    float jumpVelocity;  // m/s
  };
  for (const Case& k : {Case{-9.81f, 4.4294f}, Case{-20, 6.3246f}}) {
    SCOPED_TRACE(k.gravity);
    PlayerTestWorld w;
    w.physics().SetGravity({0, k.gravity, 0});
    w.Floor();
    w.Character();
    w.input().SetButton("Jump", true);
    w.Frame();
    w.input().SetButton("Jump", false);
    // Set before the step, then the step's gravity acts twice (the body's and the controller's).
    const float dv = 2 * k.gravity * PlayerTestWorld::kStep;
    EXPECT_NEAR(w.Body().velocity().y, k.jumpVelocity + dv, 0.01f);

    // Airborne: the stick changes nothing horizontally, and gravity counts double.
    w.input().SetAxis("Vertical", 1);
    w.input().SetAxis("Horizontal", 1);
    w.Frame();
    ASSERT_FALSE(w.Controller().isGrounded);
    const float vy = w.Body().velocity().y;
    w.Frame();
    EXPECT_NEAR(w.Body().velocity().y - vy, dv, 1e-3f);
    EXPECT_GT(w.Controller().moveDirection_current.magnitude(), 4) << "the target is there";
    EXPECT_NEAR(Horizontal(w.Body().velocity()).magnitude(), 0, 1e-4f) << "but is not applied";
  }
}

TEST(Controller, AJumpRisesAboutHalfAMetreUnderNormalGravity) {
  PlayerTestWorld w;
  w.Floor();
  Entity* c = w.Character();
  const float ground = c->transform().position().y;
  w.input().SetButton("Jump", true);
  w.Frame();
  w.input().SetButton("Jump", false);
  float top = ground;
  for (int i = 0; i < 60; ++i) {
    w.Frame();
    top = std::max(top, c->transform().position().y);
  }
  // v²/(2·2g) = 0.5 m, a little less with the discrete steps.
  EXPECT_NEAR(top - ground, 0.47f, 0.04f);
  EXPECT_NEAR(c->transform().position().y, ground, 0.01f) << "back on the floor";
  EXPECT_TRUE(w.Controller().isGrounded);
}

TEST(Controller, AJumpPressedInAFrameWithoutAPhysicsStepIsTakenByTheNextStep) {
  PlayerTestWorld w;
  w.Floor();
  Entity* c = w.Character();
  // Frames of 0.01 s alternate between no physics step and one.
  w.Frame(0.01f);
  w.Frame(0.01f);
  const float before = w.Body().velocity().y;
  w.input().SetButton("Jump", true);
  w.Frame(0.01f);  // no step in this frame
  w.input().SetButton("Jump", false);
  EXPECT_EQ(w.Body().velocity().y, before);
  w.Frame(0.01f);
  EXPECT_GT(w.Body().velocity().y, 3.5f) << "jumped one step later";
  // Once only: after landing it stays on the floor.
  w.Frames(150, 0.01f);
  EXPECT_NEAR(c->transform().position().y, 0, 0.05f);
  EXPECT_NEAR(w.Body().velocity().y, 0, 0.05f);
}

TEST(Controller, SitSwitchesTheCapsuleAtOnceAndBack) {
  PlayerTestWorld w;
  w.Floor();
  Entity* c = w.Character();
  auto* capsule = c->GetComponent<CapsuleCollider>();
  EXPECT_FLOAT_EQ(capsule->height(), 1.8f);
  EXPECT_EQ(capsule->center(), Vector3(0, 0.92f, 0));
  w.input().SetButton("Sit", true);
  w.Frame();
  EXPECT_TRUE(w.Controller().crouching);
  EXPECT_FLOAT_EQ(capsule->height(), 1.1f);
  EXPECT_EQ(capsule->center(), Vector3(0, 0.58f, 0));
  w.Frame();  // held, not pressed again: stays down
  EXPECT_FLOAT_EQ(capsule->height(), 1.1f);
  w.input().SetButton("Sit", false);
  w.Frame();
  w.Tap("Sit");
  EXPECT_FALSE(w.Controller().crouching);
  EXPECT_FLOAT_EQ(capsule->height(), 1.8f);
  EXPECT_EQ(capsule->center(), Vector3(0, 0.92f, 0));
  // Standing up from a crouch does not sink the character into the floor.
  w.Frames(20);
  EXPECT_NEAR(c->transform().position().y, 0, 0.05f);
}

TEST(Controller, LookAngleStaysWithinTheThresholdAndFreezesWhileTheGunRotates) {
  PlayerTestWorld w;
  w.Floor();
  w.Character();
  PlayerMyController& c = w.Controller();
  auto* gun = c.entity().AddComponent<LinkedFieldsProbe>();
  c.gravi_gun = gun;
  struct Step {
    float mouseY;
    bool rotating;
    float angle;  // degrees after the frame
  };
  const Step steps[] = {
      {-3, false, 15},                                       // mouse down looks down: + 3 x 5
      {-20, false, 50},                                      // clamped at the threshold
      {-1, false, 50},  {4, false, 30},   {30, false, -50},  // and at the other end
      {10, true, -50},  // the gravity gun turns a prop: the look stays
      {-8, true, -50},  {-8, false, -10},
  };
  for (const Step& s : steps) {
    gun->rotation = s.rotating;
    w.input().SetAxis("Mouse Y", s.mouseY);
    w.Frame();
    EXPECT_FLOAT_EQ(c.V_LookAngle, s.angle) << "mouse " << s.mouseY;
  }
}

TEST(Controller, TheSniperPanelMakesTheCharacterAimWithoutTheAimFlag) {
  PlayerTestWorld w;
  w.Floor();
  w.Character();
  PlayerMyController& c = w.Controller();
  EXPECT_FALSE(c.IS_AIMING()) << "no HUD at all";

  Entity* hud = w.world().CreateEntity("PlayerCanvas");
  hud->SetTag("PlayerCanvas");
  Entity* scope = w.world().CreateEntity("Scope", hud);
  Entity* panel = w.world().CreateEntity("SniperPanel", scope);
  panel->SetActive(false);
  EXPECT_FALSE(c.IS_AIMING()) << "panel hidden";
  panel->SetActive(true);
  EXPECT_TRUE(c.IS_AIMING());
  EXPECT_FALSE(c.aiming);
  w.input().SetAxis("Vertical", 1);
  w.Frame();
  EXPECT_FLOAT_EQ(c.VELOCITY_MULTIPLER(), 1.3f);
  EXPECT_TRUE(c.animator->GetBool("aiming"));
  scope->SetActive(false);
  EXPECT_FALSE(c.IS_AIMING()) << "the panel must be active in the scene, not just itself";
  scope->SetActive(true);
  w.world().Destroy(hud);
  w.Frame();
  EXPECT_FALSE(c.IS_AIMING()) << "HUD gone";
  Entity* other = w.world().CreateEntity("PlayerCanvas");
  other->SetTag("PlayerCanvas");
  w.world().CreateEntity("SniperPanel", other);
  EXPECT_TRUE(c.IS_AIMING()) << "a new HUD is found again";
}

TEST(Controller, AimingFacesTheCameraAndStrafes) {
  PlayerTestWorld w;
  w.Floor();
  Entity* c = w.Character();
  w.Tap("Aim");
  w.input().SetAxis("Horizontal", 1);
  w.Frames(20);  // the aiming weight takes 0.2 s
  PlayerMyController& ctl = w.Controller();
  EXPECT_FLOAT_EQ(ctl.aimingWeightControl, 1);
  const Vector3 view = ctl.camera_orbit->transform().forward();
  EXPECT_NEAR(Vector3::Angle(c->transform().forward(), Horizontal(view)), 0, 0.1f);
  // Right of the facing, at the aiming speed.
  EXPECT_NEAR(Vector3::Distance(ctl.moveDirection_current, c->transform().right() * 1.3f), 0,
              1e-3f);
}

TEST(Controller, RunningTurnsTheFacingTowardsTheInputAtTheTurnRate) {
  PlayerTestWorld w;
  w.Floor();
  Entity* c = w.Character();
  PlayerMyController& ctl = w.Controller();
  // Input to the right: the goal is right + forward, 45 degrees away.
  w.input().SetAxis("Horizontal", 1);
  w.Frame();
  EXPECT_NEAR(c->transform().eulerAngles().y, 400 * PlayerTestWorld::kStep, 0.05f);
  w.input().SetKey(KeyCode::C, true);  // crouching alone keeps the turn rate
  w.Frame();
  EXPECT_FLOAT_EQ(ctl.ROTATION_SPEED_MULTIPLER(), 400);
  w.input().SetKey(KeyCode::C, false);
  w.input().SetKey(KeyCode::LeftAlt, true);  // "SlowTurn" held: the slower rate
  w.Frame();
  EXPECT_FLOAT_EQ(ctl.ROTATION_SPEED_MULTIPLER(), 300);
  w.input().SetKey(KeyCode::LeftAlt, false);
  // The character runs along its own facing, not the stick.
  EXPECT_NEAR(Vector3::Angle(ctl.moveDirection_current, c->transform().forward()), 0, 0.1f);
}

TEST(Controller, WritesTheAnimationParametersEveryFrame) {
  PlayerTestWorld w;
  w.Floor();
  w.Character();
  PlayerMyController& ctl = w.Controller();
  Animator& anim = *ctl.animator;
  EXPECT_EQ(anim.GetFloat("bSpeed"), 0);
  w.input().SetAxis("Vertical", 1);
  w.Frame();
  const float v1 = anim.GetFloat("v"), speed1 = anim.GetFloat("bSpeed");
  EXPECT_GT(v1, 0);
  EXPECT_LT(v1, 0.5f) << "damped, not set";
  EXPECT_GT(speed1, 0);
  EXPECT_LT(speed1, v1) << "bSpeed is damped more slowly";
  w.Frames(100);
  EXPECT_NEAR(anim.GetFloat("v"), 1, 1e-3f);
  EXPECT_NEAR(anim.GetFloat("bSpeed"), 1, 1e-3f);
  w.Tap("Run");
  w.Frames(100);
  EXPECT_NEAR(anim.GetFloat("bSpeed"), 0.5f, 1e-3f) << "walking";
  w.Tap("Sit");
  EXPECT_TRUE(anim.GetBool("crouching"));
  EXPECT_FALSE(anim.GetBool("aiming"));
  EXPECT_EQ(anim.GetFloat("MType_Move"), 0) << "no weapon manager: motion types 0";

  // A weapon manager's motion types come through by their names.
  auto* weapons = ctl.entity().AddComponent<LinkedFieldsProbe>();
  weapons->MOTION_TYPE_MOVEMENT_BASE = 1;
  weapons->MOTION_TYPE_MOVEMENT_DIRECTIONAL = 2;
  weapons->MOTION_TYPE_ATTACK = 3;
  weapons->MOTION_TYPE_RELOAD = 4;
  ctl.weapon_manager = weapons;
  w.Frame();
  EXPECT_EQ(anim.GetFloat("MType_Move"), 1);
  EXPECT_EQ(anim.GetFloat("MType_Attack"), 3);
  EXPECT_EQ(anim.GetFloat("MType_Reload"), 4);
  w.Tap("Aim");
  EXPECT_EQ(anim.GetFloat("MType_Move"), 2) << "the directional type while aiming";
  EXPECT_TRUE(anim.GetBool("aiming"));
}

TEST(Controller, ADeadCharacterStopsMovingButKeepsReadingInput) {
  PlayerTestWorld w;
  w.Floor();
  w.Character();
  PlayerMyController& ctl = w.Controller();
  auto* health = ctl.entity().AddComponent<LinkedFieldsProbe>();
  ctl.player_manager = health;
  w.input().SetAxis("Vertical", 1);
  w.Frames(5);
  ASSERT_GT(Horizontal(w.Body().velocity()).magnitude(), 4);
  health->death = true;
  w.Body().SetVelocity({0, 0, 0});
  const Vector3 target = ctl.moveDirection_current;
  w.Frames(5);
  EXPECT_EQ(ctl.moveDirection_current, target) << "no movement step";
  EXPECT_NEAR(Horizontal(w.Body().velocity()).magnitude(), 0, 1e-4f) << "no steering";
  w.Tap("Sit");
  EXPECT_TRUE(ctl.crouching) << "toggles go on";
  EXPECT_EQ(ctl.v, 1);
}

TEST(Controller, ALinkedPartWithoutTheNamedFieldIsLoggedOnceAndReadsAsTheDefault) {
  PlayerTestWorld w;
  w.Floor();
  w.Character();
  PlayerMyController& ctl = w.Controller();
  // A template that names the wrong component: the body has no "death" and no motion types.
  ctl.player_manager = &w.Body();
  ctl.weapon_manager = &w.Body();
  w.world().log().Captured().Clear();
  w.input().SetAxis("Vertical", 1);
  w.Frames(30);
  EXPECT_GT(Horizontal(w.Body().velocity()).magnitude(), 4) << "read as alive";
  int death = 0, motion = 0;
  for (const LogLine& l : w.world().log().Capture()) {
    if (l.text.find("\"death\"") != std::string::npos) ++death;
    if (l.text.find("MOTION_TYPE_") != std::string::npos) ++motion;
  }
  EXPECT_EQ(death, 1) << "once, not every frame";
  EXPECT_EQ(motion, 3) << "once for each motion type read (not aiming: no directional one)";
}

TEST(LinkedFieldsRead, AFieldOfAnotherTypeGivesTheFallbackAndOneLine) {
  PlayerTestWorld w;
  auto* probe = w.world().CreateEntity("part")->AddComponent<LinkedFieldsProbe>();
  probe->death = true;
  game::LinkedFields links;
  Logger& log = w.world().log();
  log.Captured().Clear();
  EXPECT_EQ(links.ReadFloat(probe, "death", 7, log), 7) << "a bool is not a number";
  EXPECT_EQ(links.ReadFloat(probe, "death", 7, log), 7);
  EXPECT_TRUE(links.ReadBool(probe, "death", false, log)) << "read as what it is";
  EXPECT_FALSE(links.ReadBool(nullptr, "death", false, log)) << "no part: silent";
  EXPECT_EQ(links.warnings(), 1u);
  EXPECT_EQ(log.Capture().size(), 1u);
}

TEST(Controller, AStreamCarriesTheCrouchFlagAndAppliesItToTheCapsule) {
  PlayerTestWorld w;
  w.Floor();
  w.Character();
  PlayerMyController& ctl = w.Controller();
  ctl.crouching = true;
  NetValue::Array block;
  NetStream out = NetStream::ForWriting(block, 0, 1);
  ctl.OnStreamWrite(out);
  ASSERT_EQ(block.size(), 1u);
  EXPECT_EQ(block[0], NetValue(true));

  // Read into a second character, as a remote copy would.
  Entity* copy = w.world().Instantiate("MyPlayer", {3, 0, 0}, Quaternion::identity);
  auto* other = copy->GetComponent<PlayerMyController>();
  NetStream in = NetStream::ForReading(block, 0, 1);
  other->OnStreamRead(in);
  EXPECT_TRUE(other->IS_CROUCHING_Network);
  EXPECT_FLOAT_EQ(copy->GetComponent<CapsuleCollider>()->height(), 1.1f);
  // A short block leaves everything as it was.
  NetValue::Array empty;
  NetStream none = NetStream::ForReading(empty, 0, 1);
  other->OnStreamRead(none);
  EXPECT_TRUE(other->IS_CROUCHING_Network);
}

}  // namespace
}  // namespace gb::player_test

namespace gb::player_test {
namespace {

// Run and aim switch on each press by default; with the player's "hold" settings they act only
// while their button is held. A change applies on the next frame, mid-match.
TEST(Controller, RunAndAimCanBeHeldInsteadOfSwitched) {
  PlayerTestWorld w;
  std::unique_ptr<SettingsStore> store = SettingsStore::OpenInMemory();
  w.world().SetStore(store.get());
  w.Floor();
  w.Character();
  PlayerMyController& ctl = w.Controller();
  w.Frame();
  const struct {
    int holdToRun, holdToAim;
    bool runWhileHeld, runAfter;  // `run` while "Run" is held, and after it is let go
    bool aimWhileHeld, aimAfter;  // `aiming` likewise for "Aim"
  } cases[] = {
      {0, 0, false, false, true, true},  // switches: each press inverts (run starts true)
      {1, 1, true, false, true, false},  // held: on while the button is down only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holdToRun);
    store->SetInt(game::kHoldToRunKey, c.holdToRun);
    store->SetInt(game::kHoldToAimKey, c.holdToAim);
    ctl.run = true;
    ctl.aiming = false;
    w.Frame();
    w.input().SetButton("Run", true);
    w.input().SetButton("Aim", true);
    w.Frames(3);
    EXPECT_EQ(ctl.run, c.runWhileHeld);
    EXPECT_EQ(ctl.aiming, c.aimWhileHeld);
    w.input().SetButton("Run", false);
    w.input().SetButton("Aim", false);
    w.Frames(2);
    EXPECT_EQ(ctl.run, c.runAfter);
    EXPECT_EQ(ctl.aiming, c.aimAfter);
  }
  w.world().SetStore(nullptr);
}

}  // namespace
}  // namespace gb::player_test
