// The gravity gun in one offline world: reach, hold distance, carrying, turning, freezing,
// dropping, the weapon switch, a prop that vanishes while carried, and the HUD's gravity-gun
// buttons. The character here is a bare rig (a camera looking along +z at prop height) unless a
// test needs the real "MyPlayer" template.
#include "platform/engine/Json.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/GameTypes.h"
#include "game/match/GuiManager.h"
#include "game/player/FreeLookCam.h"
#include "game/player/PlayerMyController.h"
#include "game/sandbox/GraviGun.h"
#include "game/sandbox/Prop.h"
#include "platform/engine/World.h"
#include "platform/physics/Physics.h"

namespace gb::game {
namespace {

constexpr float kGunStep = 0.02f;  // s: one physics step per frame

class GravityGunWorld {
 public:
  GravityGunWorld() : assets_(GRAVBOX_DATA_DIR) {
    RegisterAllTypes(assets_.types());
    world_ = std::make_unique<World>(WorldOptions{.name = "gravgun"}, assets_);
    physics_ = InstallPhysics(*world_);
    Entity* floor = world_->CreateEntity("Floor");
    floor->SetLayer(9);
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->transform().SetLocalScale({400, 1, 400});
    floor->AddComponent<BoxCollider>();
  }

  World& world() { return *world_; }
  VirtualInput& input() { return world_->input(); }

  // A character with a camera 0.5 m up looking along +z and the gun beside it.
  GraviGun& Gun() {
    Entity* character = world_->CreateEntity("Character");
    camera_ = world_->CreateEntity("Camera", character);
    camera_->transform().SetPosition({0, 0.5f, 0});
    Entity* gunEntity = world_->CreateEntity("GravityGun", character);
    gunEntity->transform().SetPosition({0.3f, 0.3f, 0.3f});
    gun_ = gunEntity->AddComponent<GraviGun>();
    gun_->camera = camera_;
    gun_->max_distance = 10;
    Frame();
    return *gun_;
  }
  Entity& Camera() { return *camera_; }

  // The HUD manager with four gravity-gun buttons, hidden as the HUD starts them.
  GuiManager& Hud() {
    Entity* hud = world_->CreateEntity("PlayerCanvas");
    auto* gui = hud->AddComponent<GuiManager>();
    for (const char* name : {"Rotate", "Freeze", "Plus", "Minus"}) {
      Entity* b = world_->CreateEntity(name, hud);
      b->SetActive(false);
      gui->gravity_buttons.push_back(b);
      buttons_.push_back(b);
    }
    return *gui;
  }
  int ButtonsShown() const {
    int n = 0;
    for (Entity* b : buttons_) n += b->activeSelf() ? 1 : 0;
    return n;
  }

  // A box resting on the floor with its near face `face` metres in front of the camera.
  Entity* BoxAhead(float face, float x = 0) {
    Entity* box = world_->Instantiate("Box", {x, 0.5f, face + 0.5f}, Quaternion::identity);
    Frames(5);
    return box;
  }

  void Frame(float dt = kGunStep) { world_->Tick(dt); }
  void Frames(int n, float dt = kGunStep) {
    for (int i = 0; i < n; ++i) world_->Tick(dt);
  }
  void Tap(const char* button) {
    input().SetButton(button, true);
    Frame();
    input().SetButton(button, false);
    Frame();
  }

 private:
  Assets assets_;
  std::unique_ptr<World> world_;
  Physics* physics_ = nullptr;
  Entity* camera_ = nullptr;
  GraviGun* gun_ = nullptr;
  std::vector<Entity*> buttons_;
};

Prop& PropOf(Entity* e) {
  return *e->GetComponent<Prop>();
}
Rigidbody& BodyOf(Entity* e) {
  return *e->GetComponent<Rigidbody>();
}

// ---- reach ------------------------------------------------------------------------------------

TEST(GravityGun, GrabsOnlyWithinReachAndHoldsAtTheHitDistance) {
  struct Case {
    float face;  // m from the camera to the prop's near face
    bool grabbed;
  };
  for (const Case c :
       {Case{8, true}, Case{12, false}, Case{9.9f, true}, Case{10.3f, false}, Case{2, true}}) {
    SCOPED_TRACE(c.face);
    GravityGunWorld w;
    GraviGun& gun = w.Gun();
    Entity* box = w.BoxAhead(c.face);
    w.Tap("Fire");
    EXPECT_EQ(gun.take, c.grabbed);
    EXPECT_EQ(PropOf(box).local_take, c.grabbed);
    EXPECT_FALSE(gun.take_process);
    if (c.grabbed) {
      EXPECT_NEAR(gun.distance, c.face, 1e-3f);
      EXPECT_EQ(gun.current_rigidbody.Get(), &BodyOf(box));
    }
  }
}

TEST(GravityGun, AimingAtNothingOrAnUntaggedBodyDoesNothing) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  w.Tap("Fire");  // nothing ahead
  EXPECT_FALSE(gun.take);
  Entity* crate = w.BoxAhead(4);
  crate->SetTag("Untagged");
  w.Tap("Fire");
  EXPECT_FALSE(gun.take);
  EXPECT_FALSE(PropOf(crate).local_take);
}

TEST(GravityGun, LooksThroughTheCarriersOwnBody) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  // The character's own capsule between the camera and the prop, as with the view behind it.
  Entity* self = w.Camera().parent();
  Entity* capsule = w.world().CreateEntity("Capsule", self);
  capsule->transform().SetPosition({0, 0.5f, 1.5f});
  capsule->AddComponent<CapsuleCollider>();
  Entity* box = w.BoxAhead(6);
  w.Tap("Fire");
  EXPECT_TRUE(gun.take);
  EXPECT_TRUE(PropOf(box).local_take);
}

// ---- hold distance ----------------------------------------------------------------------------

TEST(GravityGun, PlusAndMinusMoveTheHoldDistanceByATenthPerFrameWithinLimits) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  w.BoxAhead(8);
  w.Tap("Fire");
  ASSERT_TRUE(gun.take);
  const float start = gun.distance;  // 8, less the frame after the press
  struct Step {
    const char* button;
    int frames;
    float dt;
    float expected;
  };
  // Per frame, not per second: a slower frame moves it just as far.
  for (const Step s :
       {Step{"Plus", 10, kGunStep, start + 1.0f}, Step{"Plus", 5, 0.05f, start + 1.5f},
        Step{"Plus", 30, kGunStep, 10.0f}, Step{"Minus", 20, kGunStep, 8.0f},
        Step{"Minus", 200, kGunStep, 0.0f}, Step{"Plus", 3, kGunStep, 0.3f}}) {
    SCOPED_TRACE(s.button);
    w.input().SetButton(s.button, true);
    w.Frames(s.frames, s.dt);
    w.input().SetButton(s.button, false);
    w.Frame();  // the release is seen here: no step
    EXPECT_NEAR(gun.distance, s.expected, 1e-3f);
  }
  // Both held: "Plus" wins.
  w.input().SetButton("Plus", true);
  w.input().SetButton("Minus", true);
  w.Frames(4);
  EXPECT_NEAR(gun.distance, 0.7f, 1e-3f);
}

// ---- carrying and dropping --------------------------------------------------------------------

TEST(GravityGun, CarriesThePropWhereTheCameraLooks) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  Entity* box = w.BoxAhead(5);
  w.Tap("Fire");
  ASSERT_TRUE(gun.take);
  // Lift the view 2 m: the hold point follows and the prop hangs from it.
  w.Camera().transform().SetPosition({0, 2.5f, 0});
  w.Frames(150);
  const Vector3 p = box->transform().position();
  EXPECT_GT(p.y, 2.0f) << "carried up with the view";
  EXPECT_NEAR(p.z, 5.5f, 0.3f);
  EXPECT_FALSE(BodyOf(box).isKinematic());
}

TEST(GravityGun, ADroppedPropKeepsTheSpeedOfTheSwing) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  GuiManager& gui = w.Hud();
  (void)gui;
  Entity* box = w.BoxAhead(4);
  w.Tap("Fire");
  ASSERT_TRUE(gun.take);
  EXPECT_EQ(w.ButtonsShown(), 4);
  w.Camera().transform().SetPosition({0, 1.5f, 0});
  w.Frames(60);
  // Swing the view to the right, 4 degrees a frame, and let go in the swing.
  for (int i = 0; i < 12; ++i) {
    w.Camera().transform().Rotate(Vector3::up, 4, Space::World);
    w.Frame();
  }
  w.input().SetButton("Fire", true);
  w.Frame();
  w.input().SetButton("Fire", false);
  EXPECT_FALSE(gun.take);
  EXPECT_FALSE(PropOf(box).local_take);
  EXPECT_FALSE(BodyOf(box).isKinematic());
  EXPECT_EQ(w.ButtonsShown(), 0);
  const Vector3 v = BodyOf(box).velocity();
  EXPECT_GT(v.x, 1.0f) << "moving the way the view swung";
  const float x0 = box->transform().position().x;
  w.Frames(10);
  EXPECT_GT(box->transform().position().x, x0 + 0.1f) << "thrown, not stopped at the release";
}

TEST(GravityGun, DropAndFreezeWithNothingCarriedDoNothing) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  w.Hud();
  Entity* box = w.BoxAhead(20);  // out of reach
  w.Tap("Freeze");
  gun.DropObject();
  gun.FreezeObject();
  EXPECT_FALSE(gun.take);
  EXPECT_FALSE(PropOf(box).is_kinematic);
  EXPECT_EQ(w.ButtonsShown(), 0);
}

// ---- freezing ---------------------------------------------------------------------------------

TEST(GravityGun, AFrozenPropHangsUntilGrabbedAndDroppedAgain) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  w.Hud();
  Entity* box = w.BoxAhead(4);
  w.Tap("Fire");
  w.Camera().transform().SetPosition({0, 3, 0});
  w.Frames(150);
  const float height = box->transform().position().y;
  ASSERT_GT(height, 2.5f);
  w.Tap("Freeze");
  EXPECT_FALSE(gun.take);
  EXPECT_FALSE(gun.rotation());
  EXPECT_EQ(w.ButtonsShown(), 0);
  EXPECT_TRUE(PropOf(box).is_kinematic);
  EXPECT_TRUE(BodyOf(box).isKinematic());
  w.Frames(100);
  EXPECT_NEAR(box->transform().position().y, height, 1e-3f) << "hangs in mid-air";
  // Grab it again (the ray at its height), drop it: it falls like any prop.
  w.Tap("Fire");
  ASSERT_TRUE(gun.take);
  EXPECT_FALSE(BodyOf(box).isKinematic());
  w.Tap("Fire");
  EXPECT_FALSE(PropOf(box).is_kinematic);
  w.Frames(150);
  EXPECT_NEAR(box->transform().position().y, 0.5f, 0.05f) << "back on the floor";
}

// ---- rotate mode ------------------------------------------------------------------------------

TEST(GravityGun, RotateModeTurnsThePropWithTheLookAxes) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  Entity* box = w.BoxAhead(4);
  w.Tap("Fire");
  w.Camera().transform().SetPosition({0, 2, 0});
  w.Frames(100);
  w.Tap("Rotate");
  ASSERT_TRUE(gun.rotation());
  Entity* point = gun.point.Get();
  ASSERT_NE(point, nullptr);
  const Quaternion pointBefore = point->transform().rotation();
  const Quaternion boxBefore = box->transform().rotation();
  // 10 frames of "Mouse X" 1: 5 degrees a frame about the camera's up, 50 in all.
  w.input().SetAxis("Mouse X", 1);
  w.Frames(10);
  w.input().SetAxis("Mouse X", 0);
  EXPECT_NEAR(Quaternion::Angle(pointBefore, point->transform().rotation()), 50, 0.5f);
  w.Frames(30);
  EXPECT_NEAR(Quaternion::Angle(boxBefore, box->transform().rotation()), 50, 3);
  // Dropping ends rotate mode.
  w.Tap("Fire");
  EXPECT_FALSE(gun.rotation());
}

TEST(GravityGun, RotateTogglesEvenWithNothingCarried) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  w.Tap("Rotate");
  EXPECT_TRUE(gun.rotation());
  w.Tap("Rotate");
  EXPECT_FALSE(gun.rotation());
}

// ---- what ends a carry ------------------------------------------------------------------------

TEST(GravityGun, SwitchingAwayDropsTheCarriedProp) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  w.Hud();
  Entity* box = w.BoxAhead(4);
  w.Tap("Fire");
  w.Tap("Rotate");
  ASSERT_TRUE(gun.take);
  gun.entity().SetActive(false);  // the weapon manager's switch
  EXPECT_FALSE(gun.take);
  EXPECT_FALSE(gun.rotation()) << "the next weapon gets the view back";
  EXPECT_FALSE(PropOf(box).local_take);
  EXPECT_EQ(w.ButtonsShown(), 0);
  ASSERT_NE(gun.point_joint.Get(), nullptr);
  EXPECT_EQ(gun.point_joint->connectedBody(), nullptr);
  w.Frames(100);
  EXPECT_NEAR(box->transform().position().y, 0.5f, 0.05f) << "free to fall";
  // Back to slot 0: it grabs again.
  gun.entity().SetActive(true);
  w.Tap("Fire");
  EXPECT_TRUE(gun.take);
}

TEST(GravityGun, APropDestroyedWhileCarriedIsLetGoNextFrame) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  w.Hud();
  Entity* box = w.BoxAhead(4);
  w.Tap("Fire");
  ASSERT_TRUE(gun.take);
  w.Tap("Rotate");
  w.world().Destroy(box);
  w.Frame();
  EXPECT_FALSE(gun.take);
  EXPECT_FALSE(gun.rotation());
  EXPECT_EQ(w.ButtonsShown(), 0);
  w.Frames(5);  // and nothing touches the freed prop afterwards
  EXPECT_FALSE(gun.take);
}

TEST(GravityGun, APropSomebodyElseCarriesCannotBeTaken) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  w.Hud();
  Entity* box = w.BoxAhead(4);
  PropOf(box).take = true;                         // another client's stream says it is held
  for (int attempt = 0; attempt < 3; ++attempt) {  // however often the player tries
    w.Tap("Fire");
    EXPECT_FALSE(gun.take);
    EXPECT_FALSE(gun.take_process);
    EXPECT_FALSE(PropOf(box).local_take);
    EXPECT_EQ(w.ButtonsShown(), 0);
  }
  PropOf(box).take = false;  // they dropped it
  w.Tap("Fire");
  EXPECT_TRUE(gun.take);
  EXPECT_EQ(w.ButtonsShown(), 4);
}

// ---- the beam, the hold point -----------------------------------------------------------------

TEST(GravityGun, TheBeamRunsFromTheGunToTheGrabPointWhileCarrying) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  Entity* beam = w.world().CreateEntity("Beam", &gun.entity());
  gun.beam = beam;
  Entity* box = w.BoxAhead(4);
  w.Frame();
  EXPECT_FALSE(beam->activeSelf());
  w.Tap("Fire");
  ASSERT_TRUE(gun.take);
  EXPECT_TRUE(beam->activeSelf());
  // Centred between the gun and the grab point on the box's face, 2 m of mesh per 2 units.
  const Vector3 from = gun.transform().position();
  const Vector3 to = box->transform().TransformPoint({0, 0, -0.5f});
  EXPECT_LT((beam->transform().position() - (from + to) * 0.5f).magnitude(), 0.05f);
  EXPECT_NEAR(beam->transform().localScale().y * 2, (to - from).magnitude(), 0.05f);
  w.Tap("Fire");
  EXPECT_FALSE(beam->activeSelf());
}

TEST(GravityGun, TheHoldPointIsAnEntityOfItsOwnThatGoesWithTheGun) {
  GravityGunWorld w;
  GraviGun& gun = w.Gun();
  Entity* point = gun.point.Get();
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->name(), "GraviGunPoint");
  EXPECT_EQ(point->parent(), nullptr);
  const Rigidbody* body = point->GetComponent<Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->useGravity());
  EXPECT_EQ(body->interpolation(), RigidbodyInterpolation::Interpolate);
  const Handle<Entity> handle = point;
  w.world().Destroy(gun.entity().parent());
  w.Frame();
  EXPECT_EQ(handle.Get(), nullptr);
}

// ---- on the character template ----------------------------------------------------------------

TEST(GravityGun, OnTheCharacterRotateModeFreezesTheView) {
  GravityGunWorld w;
  Entity* character = w.world().Instantiate("MyPlayer", {0, 0, 0}, Quaternion::identity);
  w.Frames(20);
  auto* gun = character->GetComponentInChildren<GraviGun>();
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->max_distance, 10);
  auto* controller = character->GetComponent<PlayerMyController>();
  EXPECT_EQ(static_cast<Component*>(gun), controller->gravi_gun.Get());
  Entity* rig = w.world().Find("Free Look Camera Rig");
  ASSERT_NE(rig, nullptr);
  auto* look = rig->GetComponent<FreeLookCam>();
  EXPECT_EQ(static_cast<Component*>(gun), look->gravi_gun.Get());

  // Rotate mode on: the look axes leave the view and the pitch alone.
  w.Tap("Rotate");
  ASSERT_TRUE(gun->rotation());
  const float yaw = look->lookAngle, pitch = controller->V_LookAngle;
  w.input().SetAxis("Mouse X", 1);
  w.input().SetAxis("Mouse Y", 1);
  w.Frames(20);
  EXPECT_EQ(look->lookAngle, yaw);
  EXPECT_EQ(controller->V_LookAngle, pitch);
  // Off again: the view turns.
  w.Tap("Rotate");
  w.Frames(20);
  EXPECT_NE(look->lookAngle, yaw);
  EXPECT_NE(controller->V_LookAngle, pitch);
}

TEST(GravityGun, OnTheCharacterAPropAtEightIsGrabbedAndOneAtTwelveIsNot) {
  for (const float face : {8.0f, 12.0f}) {
    SCOPED_TRACE(face);
    GravityGunWorld w;
    Entity* character = w.world().Instantiate("MyPlayer", {0, 0, 0}, Quaternion::identity);
    w.Frames(60);
    auto* gun = character->GetComponentInChildren<GraviGun>();
    const Transform& cam = gun->camera->transform();
    // A floating box straight through the screen centre, its near face `face` from the camera.
    Entity* box = w.world().Instantiate("Box", cam.position() + cam.forward() * (face + 0.5f),
                                        cam.rotation());
    BodyOf(box).SetUseGravity(false);
    w.Frame();
    AudioSource* hum = gun->hold_sound.Get();
    ASSERT_NE(hum, nullptr);
    EXPECT_FALSE(hum->isPlaying());
    w.Tap("Fire");
    EXPECT_EQ(gun->take, face < 10);
    // The hold hum plays exactly while something is carried.
    EXPECT_EQ(hum->isPlaying(), face < 10);
    if (!gun->take) continue;
    EXPECT_NEAR(gun->distance, face, 0.05f);
    EXPECT_EQ(hum->clip.name, "gravgun_hold_loop");
    EXPECT_TRUE(hum->loop);
    w.Tap("Fire");
    EXPECT_FALSE(hum->isPlaying());
  }
}

}  // namespace
}  // namespace gb::game
