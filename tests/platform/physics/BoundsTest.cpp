// Queries after a step see bodies where the step left them, whatever code does in between: put
// to sleep, woken, teleported, turned off and on, re-parented, scaled, moved by a kinematic
// target. The bodies here end their step far from where the step expected them (a fast ball
// bouncing off a wall comes back instead of going on), so a query that looked at the bounds
// Bullet computed as the step began would miss them.
#include <functional>
#include <string>

#include "PhysicsFixture.h"

namespace gb::test {
namespace {

class BoundsTest : public PhysicsTest {
 protected:
  static constexpr float kSpeed = 50;  // m/s: a metre a step

  // A ball of radius 0.5 at (0, 0, 10) touching a wall at x 0.5, without gravity, both fully
  // bouncy; `parent` (if any) holds the ball as its child.
  Entity* BallAtWall(Entity* parent = nullptr) {
    Entity* wall = Box("Wall", {1, 0, 10}, {1, 4, 4}, 0);
    wall->GetComponent<Collider>()->SetBounciness(1);
    Entity* ball = Ball("Ball", {0, 0, 10}, 0.5f, 1, false);
    if (parent) ball->SetParent(parent);
    ball->GetComponent<Collider>()->SetBounciness(1);
    Step();
    return ball;
  }
  // Sends the ball into the wall: in one step it comes back about a metre, to x near -1.
  void Bounce(Entity* ball) {
    Body(ball)->SetVelocity({kSpeed, 0, 0});
    Step();
  }

  // A ray along +z past the ball's centre as its transform has it, from z 0: it must hit the
  // ball (or what else is asked for) at the centre's z less the radius.
  void ExpectFoundWhereItIs(Entity* ball, float radius, const std::string& what,
                            QueryTriggers triggers = QueryTriggers::Ignore,
                            const char* name = "Ball") {
    const Vector3 p = ball->transform().position();
    auto hit = physics->Raycast({p.x, p.y, 0}, Vector3::forward, 100, kAllLayers, triggers);
    ASSERT_TRUE(hit.has_value()) << what << ": nothing at x " << p.x;
    EXPECT_EQ(hit->entity->name(), name) << what;
    EXPECT_NEAR(hit->distance, p.z - radius, 2e-3f) << what;
    auto all = physics->OverlapSphere(p, 0.1f, kAllLayers, triggers);
    bool found = false;
    for (Collider* c : all) found = found || c->entity().name() == name;
    EXPECT_TRUE(found) << what << ": the overlap at its centre finds it";
  }
};

// The bounce itself: without it none of the cases below would tell a stale bound from a fresh
// one, as Bullet's bounds of the step cover both the start and the pose it expected.
TEST_F(BoundsTest, TheBallComesBackFromTheWall) {
  Entity* ball = BallAtWall();
  Bounce(ball);
  const Vector3 p = ball->transform().position();
  EXPECT_LT(p.x, -0.8f) << "back by about a metre";
  EXPECT_LT(Body(ball)->velocity().x, -0.9f * kSpeed) << "and going away";
  ExpectFoundWhereItIs(ball, 0.5f, "right after the step");
  ExpectFoundWhereItIs(ball, 0.5f, "asked again");
  auto old = physics->Raycast({0.3f, 0, 0}, Vector3::forward, 100);
  EXPECT_FALSE(old.has_value() && old->entity->name() == "Ball") << "not where it was";
}

// What code does between the bounce and the query (and steps it runs in between).
TEST_F(BoundsTest, QueriesAfterABounceFindTheBallWhateverCodeDidSince) {
  struct Case {
    const char* what;
    std::function<void(Entity& ball)> then;
    float radius = 0.5f;
  };
  const Case cases[] = {
      {"nothing", [](Entity&) {}},
      {"put to sleep, then a step",
       [this](Entity& b) {
         Body(&b)->Sleep();
         Step();
         EXPECT_TRUE(Body(&b)->IsSleeping());
       }},
      {"put to sleep, two steps",
       [this](Entity& b) {
         Body(&b)->Sleep();
         Step(2);
       }},
      {"put to sleep, woken, a step",
       [this](Entity& b) {
         Body(&b)->Sleep();
         Body(&b)->WakeUp();
         Step();
       }},
      {"put to sleep, a step, woken by a push, a step",
       [this](Entity& b) {
         Body(&b)->Sleep();
         Step();
         Body(&b)->AddForce({0, 0, -kSpeed}, ForceMode::VelocityChange);
         Step();
       }},
      {"teleported",
       [](Entity& b) {
         b.transform().SetPosition({-5, 0, 20});
       }},
      {"put to sleep, teleported, a step with no query before",
       [this](Entity& b) {
         Body(&b)->Sleep();
         b.transform().SetPosition({-5, 0, 20});
         Step();
         ExpectNear(b.transform().position(), {-5, 0, 20}, 0.05f, "kept where code put it");
       }},
      {"teleported, then a step with no query before",
       [this](Entity& b) {
         b.transform().SetPositionAndRotation({-5, 0, 20}, Quaternion::Euler(0, 40, 0));
         Step();
         EXPECT_LT(b.transform().position().x, -5.5f) << "moved on from where code put it";
       }},
      {"turned off and on",
       [](Entity& b) {
         b.SetActive(false);
         b.SetActive(true);
       }},
      {"turned off, a step, on",
       [this](Entity& b) {
         b.SetActive(false);
         Step();
         b.SetActive(true);
       }},
      {"its Rigidbody turned off (a static ball now)",
       [](Entity& b) { Body(&b)->SetEnabled(false); }},
      {"its Rigidbody turned off and on, a step",
       [this](Entity& b) {
         Body(&b)->SetEnabled(false);
         Body(&b)->SetEnabled(true);
         Step();
       }},
      {"made kinematic", [](Entity& b) { Body(&b)->SetIsKinematic(true); }},
      {"put under a moved parent",
       [this](Entity& b) {
         Entity* parent = world.CreateEntity("Parent");
         parent->transform().SetPosition({-3, 0, 5});
         b.SetParent(parent, false);
       }},
      {"scaled twice as big", [](Entity& b) { b.transform().SetLocalScale(Vector3::one * 2); },
       1.0f},
      {"scaled, a step",
       [this](Entity& b) {
         b.transform().SetLocalScale(Vector3::one * 2);
         Step();
       },
       1.0f},
  };
  for (const Case& c : cases) {
    Entity* ball = BallAtWall();
    Bounce(ball);
    c.then(*ball);
    ExpectFoundWhereItIs(ball, c.radius, c.what);
    world.Destroy(ball);
    world.Destroy(world.Find("Wall"));
    if (Entity* parent = world.Find("Parent")) world.Destroy(parent);
    Step();
  }
}

// A body that goes between a step and the query leaves nothing behind to refresh.
TEST_F(BoundsTest, BodiesThatGoAfterTheStepAreNotLookedAt) {
  for (bool destroy : {true, false}) {
    const std::string what = destroy ? "destroyed" : "its Rigidbody destroyed";
    Entity* ball = BallAtWall();
    Entity* other = Ball("Other", {-3, 0, 30}, 0.5f, 1, false);
    Bounce(ball);
    if (destroy)
      world.Destroy(ball);
    else
      world.Destroy(Body(ball));
    ExpectFoundWhereItIs(other, 0.5f, what + ", the other body", QueryTriggers::Ignore, "Other");
    if (!destroy) {
      // Now a static ball where the step left it.
      ExpectFoundWhereItIs(ball, 0.5f, what + ", the ball itself");
      world.Destroy(ball);
    }
    world.Destroy(other);
    world.Destroy(world.Find("Wall"));
    Step();
  }
}

// A ball that is a child of a moved, turned parent: the step writes its world pose through the
// parent, and queries find it there.
TEST_F(BoundsTest, ABallUnderAParentIsFoundWhereTheStepLeftIt) {
  Entity* parent = world.CreateEntity("Parent");
  parent->transform().SetPositionAndRotation({2, 0, -3}, Quaternion::Euler(0, 90, 0));
  Entity* ball = BallAtWall(parent);
  ExpectNear(ball->transform().position(), {0, 0, 10}, 1e-4f, "placed in the world");
  Bounce(ball);
  EXPECT_LT(ball->transform().position().x, -0.8f);
  ExpectFoundWhereItIs(ball, 0.5f, "child of a turned parent");
  // Its local pose is the world pose seen from the parent.
  const Vector3 local = ball->transform().localPosition();
  ExpectNear(parent->transform().TransformPoint(local), ball->transform().position(), 1e-4f,
             "local and world agree");
}

// Colliders riding on the ball move with it: a trigger on the ball's own entity, a trigger on a
// child entity and a solid child collider (part of the ball's compound).
TEST_F(BoundsTest, CollidersRidingOnTheBallAreFoundWhereItIs) {
  struct Case {
    const char* what;
    bool onChild;
    bool trigger;
    const char* found;  // what the ray with triggers meets first
  };
  const Case cases[] = {
      {"trigger on the ball's entity", false, true, "Ball"},
      {"trigger on a child", true, true, "Halo"},
      {"solid child", true, false, "Halo"},
  };
  for (const Case& c : cases) {
    Entity* ball = BallAtWall();
    Entity* holder = ball;
    if (c.onChild) {
      holder = world.CreateEntity("Halo", ball);
      holder->transform().SetLocalPosition(Vector3::zero);
    }
    // A ring larger than the ball: a ray along z meets it half a metre before the ball.
    auto* halo = holder->AddComponent<SphereCollider>();
    halo->SetRadius(1);
    halo->SetIsTrigger(c.trigger);
    Step();
    Bounce(ball);
    ExpectFoundWhereItIs(ball, 1.0f, std::string(c.what) + ", triggers asked for",
                         QueryTriggers::Collide, c.found);
    if (c.trigger) ExpectFoundWhereItIs(ball, 0.5f, std::string(c.what) + ", triggers skipped");
    world.Destroy(ball);
    world.Destroy(world.Find("Wall"));
    Step();
  }
}

// A kinematic body moved by its target: after the step it is at the target, and queries find it
// there (and not where it was).
TEST_F(BoundsTest, KinematicTargetsAreFoundAfterTheStep) {
  Entity* box = Box("Lift", {0, 0, 10}, Vector3::one, 1, false);
  Body(box)->SetIsKinematic(true);
  Step();
  Body(box)->MovePosition({-4, 0, 12});
  auto before = physics->Raycast({-4, 0, 0}, Vector3::forward, 100);
  EXPECT_FALSE(before.has_value()) << "the move waits for the step";
  Step();
  ExpectNear(box->transform().position(), {-4, 0, 12}, 1e-4f, "at its target");
  auto hit = physics->Raycast({-4, 0, 0}, Vector3::forward, 100);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->entity->name(), "Lift");
  EXPECT_NEAR(hit->distance, 11.5f, 1e-3f);
  EXPECT_FALSE(physics->Raycast({0, 0, 0}, Vector3::forward, 100).has_value()) << "left";
}

}  // namespace
}  // namespace gb::test
