// Rockets and grenades in one offline world over the real templates: the damage and throw
// rules, the flight, what sets a rocket off (and what does not), what the explosion reaches,
// and the removals that follow.
#include "platform/engine/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/GameTypes.h"
#include "game/player/PlayerManager.h"
#include "game/sandbox/Rocket.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/World.h"
#include "platform/physics/Physics.h"
#include "platform/render/ParticleSystem.h"

namespace gb::game {
namespace {

constexpr float kRocketFrame = 1.0f / 60;  // s

class RocketWorld : public ::testing::Test {
 protected:
  RocketWorld() : assets_(GRAVBOX_DATA_DIR) {
    RegisterAllTypes(assets_.types());
    world_ = std::make_unique<World>(WorldOptions{.name = "rockets"}, assets_);
    physics_ = InstallPhysics(*world_);
  }

  World& world() { return *world_; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world_->Tick(kRocketFrame);
  }
  // Runs frames until the condition holds or `seconds` pass; true when it held.
  template <class F>
  bool FramesUntil(float seconds, F condition) {
    for (int i = 0; i < static_cast<int>(seconds / kRocketFrame) + 1; ++i) {
      if (condition()) return true;
      world_->Tick(kRocketFrame);
    }
    return condition();
  }

  // Level geometry with its top at y = 0.
  Entity* Floor() {
    Entity* floor = world_->CreateEntity("Floor");
    floor->SetLayer(9);
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->transform().SetLocalScale({400, 1, 400});
    floor->AddComponent<BoxCollider>();
    return floor;
  }

  // A stand-in character: a 70 kg capsule body tagged "Player" with its feet at `feet`, with the
  // health component; kinematic for a copy simulated elsewhere.
  Entity* Character(const std::string& name, Vector3 feet, bool kinematic = false) {
    Entity* c = world_->CreateEntity(name);
    c->SetTag("Player");
    c->transform().SetPosition(feet);
    auto* body = c->AddComponent<Rigidbody>();
    body->SetMass(70);
    body->SetUseGravity(false);
    body->SetIsKinematic(kinematic);
    auto* capsule = c->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.3f);
    capsule->SetHeight(1.8f);
    capsule->SetCenter({0, 0.9f, 0});
    c->AddComponent<PlayerManager>();
    return c;
  }

  Rocket* Launch(const char* templateName, Vector3 at, Quaternion rotation,
                 const std::string& shooter = "Ann") {
    Entity* e = Rocket::Launch(*world_, templateName, at, rotation, shooter);
    return e ? e->GetComponent<Rocket>() : nullptr;
  }

  int LogCount(const std::string& needle) {
    int n = 0;
    for (const LogLine& line : world_->log().Capture())
      if (line.text.find(needle) != std::string::npos) ++n;
    return n;
  }

  Assets assets_;
  std::unique_ptr<World> world_;
  Physics* physics_ = nullptr;
};

TEST(RocketRules, DamageFallsOffWithDistanceAfterThreeUnits) {
  struct Case {
    float damage, distance, expected;
  };
  const Case cases[] = {
      {300, 0, 300},                    // at the centre: no division by zero
      {300, 1.5f, 300}, {300, 3, 300},  // within 3 units the whole of it
      {300, 4, 75},     {300, 6, 50},   // then damage / distance
      {300, 8, 37.5f},                  // at the radius
      {200, 5, 40},                     // the grenade's own damage
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(Rocket::DamageAt(c.damage, c.distance), c.expected)
        << c.damage << " at " << c.distance;
}

TEST(RocketRules, ThrowIsAwayTimesOneAndAHalfPlusUpTimesAThousand) {
  struct Case {
    Vector3 centre, target, expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, {2, 0, 0}, {1500, 1000, 0}},
      {{1, 1, 1}, {1, 1, -6}, {0, 1000, -1500}},
      {{0, 0, 0}, {3, 4, 0}, {900, 2200, 0}},  // (0.6, 0.8) away
      {{5, 2, 5}, {5, 2, 5}, {0, 1000, 0}},    // at the very centre: straight up, no NaN
  };
  for (const Case& c : cases) {
    const Vector3 v = Rocket::PushImpulse(c.centre, c.target);
    EXPECT_NEAR(v.x, c.expected.x, 1e-2f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-2f);
    EXPECT_NEAR(v.z, c.expected.z, 1e-2f);
  }
}

TEST_F(RocketWorld, TemplatesCarryTheRocketWithTheirOwnValues) {
  struct Case {
    const char* name;
    float speed, damage, radius, life_time;
  };
  const Case cases[] = {{"Rocket", 30, 300, 8, 10}, {"GrenadeLauncherAmmo", 20, 200, 6, 4}};
  for (const Case& c : cases) {
    Rocket* r = Launch(c.name, {0, 50, 0}, Quaternion::identity, "Ben");
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->from_player_id, "Ben");
    EXPECT_FLOAT_EQ(r->speed, c.speed);
    EXPECT_FLOAT_EQ(r->damage, c.damage);
    EXPECT_FLOAT_EQ(r->radius, c.radius);
    EXPECT_FLOAT_EQ(r->life_time, c.life_time);
    EXPECT_TRUE(r->rigidbody) << "found on creation";
    EXPECT_TRUE(r->audio_source) << "found on creation";
    EXPECT_TRUE(r->rocket && r->explosion_particle && r->smoke_trail);
    EXPECT_FALSE(r->rigidbody->isKinematic());
  }
  EXPECT_EQ(Rocket::Launch(world(), "NoSuchTemplate", {}, Quaternion::identity, "Ann"), nullptr);
  EXPECT_EQ(Rocket::Launch(world(), "Box", {}, Quaternion::identity, "Ann"), nullptr)
      << "a template without a Rocket is refused";
}

TEST_F(RocketWorld, FliesAlongItsNoseAtItsSpeedFromTheFirstStep) {
  Rocket* r = Launch("Rocket", {0, 50, 0}, Quaternion::identity);
  Entity& e = r->entity();
  Frames(60);  // 1 s: 50 physics steps
  EXPECT_NEAR(e.transform().position().z, 30, 0.05f);
  EXPECT_NEAR(e.transform().position().y, 50, 0.05f) << "no gravity on the rocket";
  EXPECT_NEAR(r->timer, 1.0f, 1e-3f);
  // The spin grows by 0.0001 rad/s about the right axis every frame: the nose sinks.
  EXPECT_NEAR(r->rigidbody->angularVelocity().x, 60 * Rocket::kNoseSink, 2e-5f);
  Frames(5 * 60);
  EXPECT_LT(e.transform().forward().y, -0.01f) << "the path curves down";
  EXPECT_GT(e.transform().forward().z, 0.99f);

  // A rocket launched to the left flies to the left.
  Rocket* left = Launch("GrenadeLauncherAmmo", {0, 80, 0}, Quaternion::Euler(0, -90, 0));
  Frames(30);
  EXPECT_NEAR(left->entity().transform().position().x, -20 * 0.5f, 0.4f);
}

TEST_F(RocketWorld, ExplodesWhenItsLifeTimeRunsOutAndOnlyOnce) {
  Rocket* r = Launch("GrenadeLauncherAmmo", {0, 500, 0}, Quaternion::Euler(-90, 0, 0));
  Handle<Entity> e = &r->entity();
  ASSERT_TRUE(FramesUntil(4.0f, [&] { return r->timer >= 3.95f; }));
  EXPECT_FALSE(r->explode) << "not before its life_time";
  ASSERT_TRUE(FramesUntil(0.2f, [&] { return r->explode; }));
  EXPECT_GE(r->timer, 4.0f);
  EXPECT_LT(r->timer, 4.0f + kRocketFrame + 1e-4f) << "in the first frame that reaches it";
  const Vector3 where = e->transform().position();
  r->Explode();  // a contact or a second call afterwards changes nothing
  Frames(30);
  EXPECT_EQ(LogCount("explodes at"), 1);
  EXPECT_TRUE(r->rigidbody->isKinematic());
  EXPECT_NEAR(Vector3::Distance(e->transform().position(), where), 0, 1e-4f)
      << "the kinematic body no longer flies";
}

TEST_F(RocketWorld, ContactHidesTheBodyPlaysTheEffectAndRemovesItThreeSecondsLater) {
  Floor();
  // Straight down from 3 m: the trigger's nose reaches the floor in about 0.08 s.
  Rocket* r = Launch("Rocket", {0, 3, 0}, Quaternion::Euler(90, 0, 0));
  Handle<Entity> e = &r->entity();
  Entity* body = r->rocket.Get();
  ParticleSystem* fire = r->explosion_particle.Get();
  ParticleSystem* trail = r->smoke_trail.Get();
  ASSERT_TRUE(body && fire && trail);
  Frames(2);
  EXPECT_TRUE(trail->isPlaying());
  EXPECT_FALSE(fire->isPlaying());
  ASSERT_TRUE(FramesUntil(0.5f, [&] { return r->explode; }));
  const float explodedAt = world().time().time;
  EXPECT_LT(r->timer, 0.2f);
  EXPECT_FALSE(body->activeSelf()) << "the visible rocket is hidden";
  EXPECT_TRUE(fire->isPlaying());
  std::vector<ParticleSystem*> parts;
  fire->entity().GetComponentsInChildren<ParticleSystem>(parts, true);
  EXPECT_EQ(parts.size(), 4u) << "fire ball, flash, smoke, sparks";
  for (ParticleSystem* p : parts) EXPECT_TRUE(p->isPlaying()) << p->entity().name();
  EXPECT_FALSE(trail->isPlaying()) << "the trail stops, its smoke stays";
  EXPECT_TRUE(r->audio_source->isPlaying()) << "the explosion sound";
  EXPECT_EQ(r->audio_source->clip.name, "explosion");
  EXPECT_EQ(LogCount(" hits "), 0) << "nobody in range: only the effect and the sound";

  // Gone 3 s after the explosion, not a frame earlier.
  FramesUntil(3.0f - kRocketFrame - 1e-3f,
              [&] { return world().time().time >= explodedAt + 3 - kRocketFrame; });
  EXPECT_TRUE(e) << "still there one frame before";
  Frames(2);
  EXPECT_FALSE(e) << "gone one frame after";
}

TEST_F(RocketWorld, TriggerVolumesAndTheShooterDoNotSetItOff) {
  // A pickup's or a seat's trigger volume on the path.
  Entity* zone = world().CreateEntity("Zone");
  zone->transform().SetPosition({0, 20, 6});
  zone->AddComponent<SphereCollider>()->SetIsTrigger(true);
  zone->GetComponent<SphereCollider>()->SetRadius(2);
  Rocket* r = Launch("Rocket", {0, 20, 0}, Quaternion::identity);
  Frames(30);
  EXPECT_FALSE(r->explode) << "went through the trigger volume";
  EXPECT_GT(r->entity().transform().position().z, 12);

  // A solid body on the path sets it off; the tag does not matter.
  Entity* crate = world().CreateEntity("Crate");
  crate->SetTag("Prop");
  crate->transform().SetPosition({0, 40, 8});
  crate->AddComponent<Rigidbody>()->SetUseGravity(false);
  crate->AddComponent<BoxCollider>();
  Rocket* r2 = Launch("Rocket", {0, 40, 0}, Quaternion::identity);
  ASSERT_TRUE(FramesUntil(0.5f, [&] { return r2->explode; }));
  // The nose (0.5 ahead of the centre) meets the face at z 7.5; contacts are seen a step or two
  // (0.6 m each) late.
  EXPECT_GE(r2->entity().transform().position().z, 7.0f);
  EXPECT_LE(r2->entity().transform().position().z, 8.2f);
}

TEST_F(RocketWorld, HurtsAndThrowsEachCharacterInRangeOnceByItsDistance) {
  // Explosion centre at the origin; characters' feet on the x axis.
  Entity* near = Character("Near", {2, 0, 0});
  Entity* mid = Character("Mid", {-6, 0, 0});
  Entity* edge = Character("Edge", {0, 0, 8.2f});  // its capsule reaches 7.9: in the sphere
  Entity* out = Character("Out", {0, 0, -8.5f});   // nearest surface 8.2 away: not reached
  // A second collider on a child of the near character: still one hit.
  Entity* arm = world().CreateEntity("Arm", near);
  arm->SetTag("Player");
  arm->transform().SetLocalPosition({0.5f, 1.4f, 0});
  arm->AddComponent<BoxCollider>()->SetSize({0.2f, 0.6f, 0.2f});
  Entity* crate = world().CreateEntity("Crate");
  crate->SetTag("Prop");
  crate->transform().SetPosition({0, 0.5f, 3});
  crate->AddComponent<Rigidbody>()->SetUseGravity(false);
  crate->AddComponent<BoxCollider>();

  Rocket* r = Launch("Rocket", {0, 0, 0}, Quaternion::Euler(-90, 0, 0));
  const std::vector<Rocket::Hit> hits = r->CollectHits();
  ASSERT_EQ(hits.size(), 3u);
  auto hitOf = [&](Entity* e) -> const Rocket::Hit* {
    for (const Rocket::Hit& h : hits)
      if (h.character == e) return &h;
    return nullptr;
  };
  ASSERT_TRUE(hitOf(near) && hitOf(mid) && hitOf(edge));
  EXPECT_EQ(hitOf(out), nullptr);
  EXPECT_FLOAT_EQ(hitOf(near)->amount, 300);
  EXPECT_FLOAT_EQ(hitOf(mid)->amount, 50);
  EXPECT_NEAR(hitOf(edge)->amount, 300 / 8.2f, 1e-3f);
  EXPECT_EQ(hitOf(near)->health, near->GetComponent<PlayerManager>());
  EXPECT_EQ(hitOf(near)->body, near->GetComponent<Rigidbody>());

  r->Explode();
  EXPECT_EQ(LogCount("hits Near"), 1) << "one hit however many colliders";
  EXPECT_EQ(LogCount("hits Out"), 0);
  EXPECT_EQ(LogCount("Crate"), 0);
  Frames(2);
  // Thrown away from the centre: 1000 * (1.5 away + up) N·s on 70 kg.
  const Vector3 vNear = near->GetComponent<Rigidbody>()->velocity();
  EXPECT_NEAR(vNear.x, 1500.0f / 70, 0.05f);
  EXPECT_NEAR(vNear.y, 1000.0f / 70, 0.05f);
  EXPECT_NEAR(mid->GetComponent<Rigidbody>()->velocity().x, -1500.0f / 70, 0.05f);
  EXPECT_EQ(out->GetComponent<Rigidbody>()->velocity(), Vector3::zero);
  // Props are neither pushed nor anything else.
  EXPECT_EQ(crate->GetComponent<Rigidbody>()->velocity(), Vector3::zero);
  EXPECT_EQ(crate->transform().position(), Vector3(0, 0.5f, 3));
}

TEST_F(RocketWorld, ACopySimulatedElsewhereIsNotMovedHere) {
  Entity* copy = Character("Copy", {2, 0, 0}, /*kinematic=*/true);
  Rocket* r = Launch("Rocket", {0, 0, 0}, Quaternion::Euler(-90, 0, 0));
  r->Explode();
  EXPECT_EQ(LogCount("hits Copy"), 1) << "its health component is still told";
  Frames(30);
  EXPECT_EQ(copy->transform().position(), Vector3(2, 0, 0));
  EXPECT_EQ(copy->GetComponent<Rigidbody>()->velocity(), Vector3::zero);
}

}  // namespace
}  // namespace gb::game
