// Friction and bounciness of two touching surfaces: each combine rule gives the deceleration of a
// sliding body (mu * g) and the rebound of a dropped ball that its numbers say.
#include <nlohmann/json.hpp>

#include <string>

#include "PhysicsFixture.h"

namespace gb::test {
namespace {

constexpr float kG = 9.81f;  // m/s², the default gravity

struct FrictionCase {
  const char* name;
  float boxFriction, groundFriction;
  PhysicsCombine boxRule, groundRule;
  float mu;  // the contact's friction the rules give
};

const FrictionCase kFrictionCases[] = {
    {"average by default", 0.2f, 0.6f, PhysicsCombine::Average, PhysicsCombine::Average, 0.4f},
    {"minimum", 0.2f, 0.6f, PhysicsCombine::Minimum, PhysicsCombine::Average, 0.2f},
    {"minimum picked by the ground", 0.2f, 0.6f, PhysicsCombine::Average, PhysicsCombine::Minimum,
     0.2f},
    {"multiply", 0.5f, 0.6f, PhysicsCombine::Multiply, PhysicsCombine::Average, 0.3f},
    {"multiply beats minimum", 0.5f, 0.6f, PhysicsCombine::Multiply, PhysicsCombine::Minimum, 0.3f},
    {"maximum", 0.2f, 0.6f, PhysicsCombine::Maximum, PhysicsCombine::Average, 0.6f},
    {"maximum beats multiply", 0.2f, 0.6f, PhysicsCombine::Maximum, PhysicsCombine::Multiply, 0.6f},
};

// A box pushed along the ground slows by mu * g until it stops.
TEST_F(PhysicsTest, SlidingBoxDeceleratesByTheCombinedFrictionTimesGravity) {
  for (const FrictionCase& k : kFrictionCases) {
    SCOPED_TRACE(k.name);
    Entity* ground = Ground();
    auto* groundCollider = ground->GetComponent<Collider>();
    groundCollider->SetFriction(k.groundFriction);
    groundCollider->SetFrictionCombine(k.groundRule);
    Entity* box = Box("Box", {0, 0.5f, 0}, Vector3::one, 2);
    Body(box)->SetConstraints(RigidbodyConstraints::FreezeRotation);
    auto* boxCollider = box->GetComponent<Collider>();
    boxCollider->SetFriction(k.boxFriction);
    boxCollider->SetFrictionCombine(k.boxRule);
    Step(5);  // settled on the ground
    Body(box)->SetVelocity({8, 0, 0});
    Step(1);
    const float v0 = Body(box)->velocity().x;
    constexpr int kSteps = 25;
    Step(kSteps);
    const float v1 = Body(box)->velocity().x;
    ASSERT_GT(v1, 0.5f) << "still sliding";
    EXPECT_NEAR((v0 - v1) / (kSteps * kDt), k.mu * kG, 0.03f * kG);
    world.Destroy(ground);
    world.Destroy(box);
    Step();
  }
}

TEST_F(PhysicsTest, CombineRulesLoadFromDataByName) {
  const Json good = Json::parse(R"({"name": "Slick", "components": [
      {"type": "BoxCollider", "frictionCombine": "Minimum", "bounceCombine": "Multiply"}]})");
  auto* c = world.InstantiateJson(good, "slick.json")->GetComponent<Collider>();
  EXPECT_EQ(c->frictionCombine(), PhysicsCombine::Minimum);
  EXPECT_EQ(c->bounceCombine(), PhysicsCombine::Multiply);
  const Json bad = Json::parse(R"({"name": "Odd", "components": [
      {"type": "BoxCollider", "frictionCombine": "Harmonic"}]})");
  try {
    world.InstantiateJson(bad, "odd.json");
    ADD_FAILURE() << "an unknown rule loaded";
  } catch (const DataError& e) {
    EXPECT_EQ(e.field, "frictionCombine");
    EXPECT_NE(std::string(e.what()).find("odd.json"), std::string::npos);
  }
}

// A ball dropped on the ground comes back up at the combined bounciness times its landing speed.
TEST_F(PhysicsTest, DroppedBallReboundsByTheCombinedBounciness) {
  struct Case {
    const char* name;
    PhysicsCombine ballRule, groundRule;
    float bounce;
  };
  const Case cases[] = {
      {"larger by default", PhysicsCombine::Maximum, PhysicsCombine::Maximum, 0.8f},
      {"average on both", PhysicsCombine::Average, PhysicsCombine::Average, 0.65f},
      {"minimum on both", PhysicsCombine::Minimum, PhysicsCombine::Minimum, 0.5f},
      {"multiply beats average", PhysicsCombine::Multiply, PhysicsCombine::Average, 0.4f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Entity* ground = Ground();
    auto* groundCollider = ground->GetComponent<Collider>();
    groundCollider->SetBounciness(0.5f);
    groundCollider->SetBounceCombine(k.groundRule);
    Entity* ball = Ball("Ball", {0, 0.8f, 0}, 0.25f);
    auto* ballCollider = ball->GetComponent<Collider>();
    ballCollider->SetBounciness(0.8f);
    ballCollider->SetBounceCombine(k.ballRule);
    float landing = 0, rebound = 0;
    for (int i = 0; i < 60 && rebound <= 0; ++i) {
      const float before = Body(ball)->velocity().y;
      Step();
      const float after = Body(ball)->velocity().y;
      if (before < 0 && after > 0) {
        landing = -before;
        rebound = after;
      }
    }
    ASSERT_GT(landing, 2) << "fell about 0.55 m";
    EXPECT_NEAR(rebound / landing, k.bounce, 0.05f);
    world.Destroy(ground);
    world.Destroy(ball);
    Step();
  }
}

// The character's capsule: frictionless with Minimum keeps the speed it is given on an ordinary
// ground under doubled gravity; with the default average it loses 0.3 * 2g * 0.02 s per step.
TEST_F(PhysicsTest, FrictionlessMinimumCapsuleKeepsItsVelocityOnOrdinaryGround) {
  for (PhysicsCombine rule : {PhysicsCombine::Minimum, PhysicsCombine::Average}) {
    Entity* ground = Ground();
    Entity* character = world.CreateEntity("Character");
    auto* rb = character->AddComponent<Rigidbody>();
    rb->SetMass(70);
    rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
    auto* capsule = character->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.3f);
    capsule->SetHeight(1.8f);
    capsule->SetCenter({0, 0.9f, 0});
    capsule->SetFriction(0);
    capsule->SetFrictionCombine(rule);
    Step(5);
    rb->SetVelocity({4.4f, 0, 0});
    constexpr int kSteps = 10;
    for (int i = 0; i < kSteps; ++i) {
      rb->AddForce({0, -kG * rb->mass(), 0});  // the controller's extra gravity
      Step();
    }
    const float expected =
        rule == PhysicsCombine::Minimum ? 4.4f : 4.4f - 0.3f * 2 * kG * kSteps * kDt;
    EXPECT_NEAR(rb->velocity().x, expected, 0.02f) << static_cast<int>(rule);
    world.Destroy(ground);
    world.Destroy(character);
    Step();
  }
}

}  // namespace
}  // namespace gb::test
