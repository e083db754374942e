// The health component on one offline character (it counts as its own owner): the hit-point
// read-out, damage and healing, the single death, the respawn panel and the interstitial at
// death, the remove action, the lying pose and the camera's death view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "PlayerTestWorld.h"
#include "game/audio/SoundRecipes.h"
#include "game/customisation/Reklama.h"
#include "game/match/GameManager.h"
#include "game/match/GuiManager.h"
#include "game/match/MatchInstances.h"
#include "game/player/CharacterAnimator.h"
#include "game/player/FreeLookCam.h"
#include "game/player/PlayerManager.h"
#include "game/sandbox/Prop.h"
#include "platform/ads/Ads.h"
#include "platform/audio/Audio.h"
#include "platform/audio/AudioOutput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace gb::player_test {
namespace {

using game::PlayerManager;

TEST(HpText, TruncatesTowardsZero) {
  const struct {
    float hp;
    const char* shown;
  } cases[] = {
      {100, "100"},    {100 - 30.5f, "69"},   {99.7f, "99"},           {0.4f, "0"},
      {0, "0"},        {-0.5f, "0"},          {-20.5f, "-20"},         {-1, "-1"},
      {-99.9f, "-99"}, {1e12f, "2000000000"}, {-1e12f, "-2000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(PlayerManager::HpText(c.hp), c.shown) << c.hp;
}

// The character on a floor with a HUD stand-in (the read-out, the respawn panel and its button,
// the controls group) and a match manager with its advert controller.
class Health : public ::testing::Test {
 protected:
  void SetUp() override {
    w.Floor();
    Entity* hud = w.world().CreateEntity("PlayerCanvas");
    gui = hud->AddComponent<game::GuiManager>();
    hp = w.world().CreateEntity("Hp", hud)->AddComponent<Text>();
    panel = w.world().CreateEntity("RespawnPanel", hud);
    panel->SetActive(false);
    button = w.world().CreateEntity("Respawn", panel)->AddComponent<Button>();
    controls = w.world().CreateEntity("Controls", hud);
    gui->hp_text = hp;
    gui->respawn_panel = panel;
    gui->respawn_button = button;
    gui->mobile_panel = controls;

    Entity* manager = w.world().CreateEntity("GameManager");
    reklama = manager->AddComponent<game::Reklama>();
    gm = manager->AddComponent<game::GameManager>();
    gm->SetEnabled(false);  // no spawning offline: the test places the character itself
    gm->reklama = reklama;
    MatchOn();

    character = w.Character();
    pm = character->GetComponent<PlayerManager>();
    ASSERT_NE(pm, nullptr);
  }
  void MatchOn() {
    // The manager's slot without its spawning: a disabled component never woke up the slot.
    game::MatchInstances::Of(w.world()).gameManager = gm;
  }
  // An interstitial service with an advert loaded.
  InterstitialService& Ads() {
    ads = std::make_unique<InterstitialService>(AdSettings{}, w.world().log());
    w.world().SetService<InterstitialService>(ads.get());
    ads->Init(std::string(48, 'a'), AdTypes::Interstitial, true);
    ads->Tick(3);
    EXPECT_TRUE(ads->IsLoaded());
    return *ads;
  }
  int Lines(const std::string& needle) {
    int n = 0;
    for (const LogLine& l : w.world().log().Capture())
      if (l.text.find(needle) != std::string::npos) ++n;
    return n;
  }

  PlayerTestWorld w;
  game::GuiManager* gui = nullptr;
  Text* hp = nullptr;
  Entity* panel = nullptr;
  Button* button = nullptr;
  Entity* controls = nullptr;
  game::GameManager* gm = nullptr;
  game::Reklama* reklama = nullptr;
  std::unique_ptr<InterstitialService> ads;
  Entity* character = nullptr;
  PlayerManager* pm = nullptr;
};

TEST_F(Health, StartShowsTheHitPointsAndDetachesTheCamera) {
  EXPECT_EQ(hp->text(), "100");
  Entity* rig = pm->camera.Get();
  ASSERT_NE(rig, nullptr);
  EXPECT_FALSE(rig->IsChildOf(character));
  EXPECT_TRUE(rig->activeInHierarchy());
  EXPECT_EQ(pm->game_manager.Get(), gm);
  EXPECT_EQ(pm->rig.Get(), character->GetComponent<Rigidbody>());
  EXPECT_FALSE(character->GetComponent<Rigidbody>()->isKinematic()) << "the owner's body";
}

TEST_F(Health, DamageLowersTheReadOutAndAHitOfAllTheHitPointsKillsOnce) {
  pm->TakeDamage(30.5f, "Ann");
  EXPECT_EQ(hp->text(), "69");
  EXPECT_FALSE(pm->death);
  EXPECT_FALSE(panel->activeSelf());
  pm->TakeDamage(69.5f, "Ann");
  EXPECT_EQ(hp->text(), "0");
  EXPECT_TRUE(pm->death) << "0 is dead";
  EXPECT_TRUE(character->GetComponent<Animator>()->GetBool("death"));
  EXPECT_TRUE(panel->activeSelf()) << "the respawn panel opens at once";
  EXPECT_FALSE(controls->activeSelf());
  EXPECT_FALSE(button->interactable());
  EXPECT_EQ(Lines("KillMessage: \"Ann\" killed"), 1);

  pm->TakeDamage(20.5f, "Ben");
  EXPECT_EQ(hp->text(), "-20") << "further damage still shows";
  EXPECT_EQ(Lines("KillMessage"), 1) << "never a second kill";
}

TEST_F(Health, TwoLethalHitsInOneFrameAreOneKillAndOneDeath) {
  pm->TakeDamage(100, "Ann");
  pm->TakeDamage(100, "Ben");
  w.Frame();
  EXPECT_EQ(Lines("KillMessage"), 1);
  EXPECT_EQ(Lines("KillMessage: \"Ann\""), 1) << "the first hit to reach 0 is the kill";
  EXPECT_EQ(hp->text(), "-100");
}

TEST_F(Health, HitsThatAreNotDamageAreIgnored) {
  pm->TakeDamage(10, "Ann");
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), -50.0f}) {
    SCOPED_TRACE(bad);
    pm->TakeDamage(bad, "Mallory");
    EXPECT_EQ(pm->current_hp, 90) << "no heal, no poison";
    EXPECT_FALSE(pm->death);
  }
  EXPECT_EQ(hp->text(), "90");
  EXPECT_EQ(Lines("TakeDamage: ignored"), 1) << "said once, not once per call";
  pm->TakeDamage(0, "Ann");
  EXPECT_EQ(pm->current_hp, 90);
}

TEST_F(Health, TheKillerNameIsBounded) {
  pm->TakeDamage(1000, std::string(5000, 'x'));
  bool found = false;
  for (const LogLine& l : w.world().log().Capture())
    if (l.text.rfind("KillMessage", 0) == 0) {
      found = true;
      EXPECT_NE(l.text.find(std::string(PlayerManager::kMaxAttackerBytes, 'x')), std::string::npos);
      EXPECT_EQ(l.text.find(std::string(PlayerManager::kMaxAttackerBytes + 1, 'x')),
                std::string::npos);
    }
  EXPECT_TRUE(found);
}

TEST_F(Health, AddHpKeepsTheHitPointsWithinTheRange) {
  const struct {
    float before, add, after;
    bool dead;
  } cases[] = {
      {80, 50, 100, false}, {30, 50, 80, false}, {100, 50, 100, false},
      {50, -80, 0, false},  {-10, 50, 40, true}, {-300, 50, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    pm->current_hp = 100;
    pm->death = false;
    if (c.dead)
      pm->TakeDamage(100 - c.before, "Ann");
    else
      pm->current_hp = c.before;
    pm->AddHp(c.add);
    EXPECT_EQ(pm->current_hp, c.after);
    EXPECT_EQ(hp->text(), PlayerManager::HpText(c.after));
    EXPECT_EQ(pm->death, c.dead) << "healing never brings the dead back";
  }
}

TEST_F(Health, TheRespawnButtonWaitsTwoSeconds) {
  pm->TakeDamage(100, "Ann");
  w.Frames(static_cast<int>(1.9f / PlayerTestWorld::kStep));
  EXPECT_FALSE(button->interactable());
  w.Frames(static_cast<int>(0.2f / PlayerTestWorld::kStep));
  EXPECT_TRUE(button->interactable());
}

TEST_F(Health, AnInterstitialAtDeathAtMostOncePerInterval) {
  InterstitialService& service = Ads();
  reklama->time_between_add = 60;
  pm->TakeDamage(100, "Ann");
  EXPECT_TRUE(service.IsShowing());
  EXPECT_EQ(service.ShownCount(), 1);
  EXPECT_FALSE(reklama->timer_finish);

  // 5 s later, another death with an advert loaded again: none.
  service.Close();
  service.Tick(3);
  ASSERT_TRUE(service.IsLoaded());
  w.Frames(static_cast<int>(5 / PlayerTestWorld::kStep));
  reklama->ShowInterstitialTimer();
  EXPECT_EQ(service.ShownCount(), 1) << "within the interval";
  reklama->ShowInterstitial();
  EXPECT_EQ(service.ShownCount(), 2) << "leaving the match does not ask the interval";
  service.Close();
  service.Tick(3);

  w.Frames(static_cast<int>(56 / PlayerTestWorld::kStep));
  EXPECT_TRUE(reklama->timer_finish) << "60 s on";
  reklama->ShowInterstitialTimer();
  EXPECT_EQ(service.ShownCount(), 3);
}

TEST_F(Health, ADeathWithNoAdvertLoadedLeavesTheNextDeathFree) {
  ads = std::make_unique<InterstitialService>(AdSettings{}, w.world().log());
  w.world().SetService<InterstitialService>(ads.get());
  pm->TakeDamage(100, "Ann");
  EXPECT_TRUE(reklama->timer_finish) << "nothing shown, no interval";
  ads->Init(std::string(48, 'a'), AdTypes::Interstitial, true);
  ads->Tick(3);
  reklama->ShowInterstitialTimer();
  EXPECT_EQ(ads->ShownCount(), 1);
}

TEST_F(Health, TheDeadStopOnTheSpotAndLieDown) {
  w.input().SetAxis("Vertical", 1);
  w.Frames(40);
  ASSERT_GT(Vector2(w.Body().velocity().x, w.Body().velocity().z).magnitude(), 4);
  pm->TakeDamage(100, "Ann");
  w.Frames(5);
  const Vector3 at = character->transform().position();
  w.Frames(50);
  EXPECT_LT(Vector3::Distance(character->transform().position(), at), 0.05f)
      << "braked, not gliding on its frictionless capsule";
  auto* poser = character->GetComponent<game::CharacterAnimator>();
  EXPECT_FLOAT_EQ(poser->deathWeight, 1) << "fallen within a second";
  const Vector3 up = character->FindChild("Model/Hips")->transform().up();
  EXPECT_LT(std::fabs(up.y), 0.1f) << "the hips lie flat";
  const Vector3 head = character->FindChild("Model/Hips/Spine/Head")->transform().position();
  EXPECT_LT(head.y - at.y, 0.45f) << "the head is on the ground";
}

TEST_F(Health, TheFallTakesAboutHalfASecond) {
  auto* poser = character->GetComponent<game::CharacterAnimator>();
  pm->TakeDamage(100, "Ann");
  w.Frames(static_cast<int>(0.25f / PlayerTestWorld::kStep));
  EXPECT_GT(poser->deathWeight, 0.3f);
  EXPECT_LT(poser->deathWeight, 0.7f);
  const Vector3 up = character->FindChild("Model/Hips")->transform().up();
  EXPECT_GT(up.y, 0.5f) << "still falling";
  w.Frames(static_cast<int>(0.3f / PlayerTestWorld::kStep));
  EXPECT_FLOAT_EQ(poser->deathWeight, 1);
}

TEST_F(Health, AHitMakesTheCharacterFlinch) {
  auto* poser = character->GetComponent<game::CharacterAnimator>();
  EXPECT_EQ(poser->hurtWeight, 0);
  pm->TakeDamage(5, "Ann");
  w.Frame();
  EXPECT_GT(poser->hurtWeight, 0.8f);
  w.Frames(20);
  EXPECT_EQ(poser->hurtWeight, 0) << "a quarter second";
}

TEST_F(Health, TheCameraCirclesTheBodyLookingDown) {
  auto* cam = pm->camera->GetComponent<game::FreeLookCam>();
  ASSERT_NE(cam, nullptr);
  Entity* view = pm->look_camera.Get();
  const auto distance = [&] {
    return Vector3::Distance(view->transform().position(), character->transform().position());
  };
  w.Frames(20);
  const float living = distance();
  const float yaw0 = cam->lookAngle;
  pm->TakeDamage(100, "Ann");
  w.Frames(static_cast<int>(2 / PlayerTestWorld::kStep));
  EXPECT_FLOAT_EQ(cam->deathBlend, 1);
  EXPECT_GT(distance(), living + 1.5f) << "pulled back";
  const Vector3 f = view->transform().forward();
  EXPECT_LT(f.y, -0.45f) << "looking down";
  // All the way round, the body (the lying torso) is in the picture (60 degrees high), below
  // its middle where the respawn panel sits.
  const Vector3 torso = character->FindChild("Model/Hips/Spine/Torso")->transform().position();
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(cam->lookAngle);
    const Vector3 toBody =
        view->transform().InverseTransformDirection(torso - view->transform().position());
    const float below = std::atan2(-toBody.y, toBody.z) * Mathf::Rad2Deg;
    const float aside = std::atan2(toBody.x, toBody.z) * Mathf::Rad2Deg;
    EXPECT_GT(below, 10) << "under the panel in the middle";
    EXPECT_LT(below, 24) << "above the bottom edge (30 degrees)";
    EXPECT_LT(std::fabs(aside), 20);
    EXPECT_GT(distance(), living + 1.5f);
    w.Frames(50);  // a second: 12 degrees round
  }
  const float yaw1 = cam->lookAngle;
  EXPECT_GT(yaw1 - yaw0, 15) << "it circles";
  w.Frames(50);
  EXPECT_NEAR(cam->lookAngle - yaw1, cam->deathOrbitSpeed * 1.0f, 1) << "slowly, steadily";
}

// A prop in front of the look camera, at a distance along its forward direction.
Entity* PropAt(PlayerTestWorld& w, const Entity* eye, float distance, bool withProp) {
  Entity* e = w.world().CreateEntity("Crate");
  e->SetTag("Prop");
  const Transform& t = eye->transform();
  e->transform().SetPosition(t.position() + t.forward() * distance);
  e->transform().SetRotation(t.rotation());
  auto* body = e->AddComponent<Rigidbody>();
  body->SetIsKinematic(true);
  e->AddComponent<BoxCollider>();
  if (withProp) e->AddComponent<game::Prop>();
  return e;
}

TEST_F(Health, RemoveReachesTenUnitsAndSparesHeldProps) {
  w.Frames(20);
  Entity* eye = pm->look_camera.Get();
  const struct {
    float distance;  // to the near face of the unit box
    bool take, localTake, hasProp;
    bool removed;
  } cases[] = {
      {9, false, false, true, true},   {10.5f, false, false, true, false},
      {5, true, false, true, false},   {5, false, true, true, false},
      {5, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    Entity* crate = PropAt(w, eye, c.distance + 0.5f, c.hasProp);
    if (auto* prop = crate->GetComponent<game::Prop>()) {
      prop->take = c.take;
      prop->local_take = c.localTake;
    }
    w.Frame();
    const Handle<Entity> kept = crate;  // a removed crate is freed at the end of its frame
    w.Tap("Remove");
    Entity* left = kept.Get();
    EXPECT_EQ(!left || left->destroyed(), c.removed);
    if (left && !left->destroyed()) w.world().Destroy(left);
    w.Frame();
  }
}

TEST(HealthSound, TheDeathSoundPlaysOnceOnItsOwnSource) {
  static const std::shared_ptr<const ClipLibrary> clips =
      ClipLibrary::Load(GRAVBOX_DATA_DIR, game::SoundRecipes());
  PlayerTestWorld w;
  AudioSystem* audio = InstallAudio(w.world(), clips, AudioOutputChoice::Null);
  w.Floor();
  Entity* character = w.Character();
  auto* pm = character->GetComponent<PlayerManager>();
  pm->TakeDamage(60, "Ann");
  w.Frame();
  pm->TakeDamage(60, "Ann");
  w.Frame();
  pm->TakeDamage(60, "Ben");
  pm->Death();
  w.Frames(3);
  int deaths = 0;
  for (const PlayRecord& r : audio->nullOutput()->played())
    if (r.clip == "death") {
      ++deaths;
      EXPECT_EQ(r.entity.Get(), character);
    }
  EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace gb::player_test
