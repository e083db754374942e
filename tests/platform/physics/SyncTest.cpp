// Queries see what code did to transforms just before them: moves, parents moved, scale,
// re-activation, layers, kinematic bodies moved by their transform, many moves and queries in one
// frame, between steps.
#include <string>

#include "PhysicsFixture.h"

namespace gb::test {
namespace {

class SyncTest : public PhysicsTest {
 protected:
  struct Hit {
    std::string name;  // empty: nothing hit
    float distance = 0;
  };
  // A ray from the origin along +z (or `direction`), triggers included.
  Hit Cast(Vector3 origin = Vector3::zero, Vector3 direction = Vector3::forward,
           uint32_t mask = kAllLayers) {
    auto hit = physics->Raycast(origin, direction, 1000, mask, QueryTriggers::Collide);
    if (!hit) return {};
    return {hit->entity->name(), hit->distance};
  }
  void ExpectHit(const Hit& h, const char* name, float distance, const std::string& what) {
    EXPECT_EQ(h.name, name) << what;
    if (h.name == name) {
      EXPECT_NEAR(h.distance, distance, 2e-3f) << what;
    }
  }
};

// Each kind of collider, moved several times in one frame with a query after each move: every
// query sees the latest pose, both before and after a step has run.
TEST_F(SyncTest, MovesBetweenQueriesInOneFrameAreSeenByEachQuery) {
  struct Case {
    const char* what;
    float mass;
    bool kinematic;
    bool trigger;
  };
  const Case cases[] = {
      {"dynamic body", 1, false, false},
      {"kinematic body", 1, true, false},
      {"static collider", 0, false, false},
      {"trigger", 0, false, true},
  };
  for (const Case& c : cases) {
    Entity* e = Box("Target", {0, 0, 10}, Vector3::one, c.mass, false);
    if (c.kinematic) Body(e)->SetIsKinematic(true);
    if (c.trigger) e->GetComponent<Collider>()->SetIsTrigger(true);
    for (int frame = 0; frame < 2; ++frame) {
      const std::string what = std::string(c.what) + ", frame " + std::to_string(frame);
      ExpectHit(Cast(), "Target", 9.5f, what + ", where it was made");
      for (float z : {20.0f, 6.0f, 13.0f}) {
        e->transform().SetPosition({0, 0, z});
        ExpectHit(Cast(), "Target", z - 0.5f, what + ", moved to " + std::to_string(z));
        ExpectHit(Cast(), "Target", z - 0.5f, what + ", asked again");
      }
      e->transform().SetPosition({0, 3, 13});
      EXPECT_EQ(Cast().name, "") << what << ", moved off the ray";
      e->transform().SetPositionAndRotation({0, 0, 10}, Quaternion::identity);
      Step();
      if (c.mass > 0 && !c.kinematic) Body(e)->SetVelocity(Vector3::zero);
    }
    world.Destroy(e);
    Step();
  }
}

// Rotating a long box about its centre turns which face the ray meets.
TEST_F(SyncTest, RotationsAreSeenByTheNextQuery) {
  Entity* e = Box("Plank", {0, 0, 10}, {4, 1, 1}, 1, false);
  Step();
  ExpectHit(Cast({1.5f, 0, 0}), "Plank", 9.5f, "lying across the ray");
  e->transform().SetRotation(Quaternion::Euler(0, 90, 0));
  EXPECT_EQ(Cast({1.5f, 0, 0}).name, "") << "turned along z, the plank is 0.5 wide";
  ExpectHit(Cast(), "Plank", 8, "turned, its end faces the ray");
}

// A collider under a moved parent: a child collider of a body (part of the body's compound), a
// trigger riding on a body, and a static collider under a plain entity.
TEST_F(SyncTest, MovingAParentMovesTheCollidersBelowIt) {
  struct Case {
    const char* what;
    bool parentBody;
    bool trigger;
  };
  const Case cases[] = {
      {"child of a body", true, false},
      {"trigger riding on a body", true, true},
      {"child of a plain entity", false, false},
  };
  for (const Case& c : cases) {
    Entity* parent = world.CreateEntity("Parent");
    parent->transform().SetPosition({0, 5, 0});
    if (c.parentBody) parent->AddComponent<Rigidbody>()->SetUseGravity(false);
    Entity* child = world.CreateEntity("Child", parent);
    child->transform().SetLocalPosition({0, -5, 10});
    auto* box = child->AddComponent<BoxCollider>();
    box->SetSize(Vector3::one);
    box->SetIsTrigger(c.trigger);
    ExpectHit(Cast(), "Child", 9.5f, std::string(c.what) + ", made");
    parent->transform().SetPosition({0, 5, 4});
    ExpectHit(Cast(), "Child", 13.5f, std::string(c.what) + ", parent moved");
    Step();
    if (c.parentBody) Body(parent)->SetVelocity(Vector3::zero);
    parent->transform().SetPosition({0, 5, -2});
    ExpectHit(Cast(), "Child", 7.5f, std::string(c.what) + ", after a step, parent moved");
    parent->transform().SetPosition({0, 5, 1});
    ExpectHit(Cast(), "Child", 10.5f, std::string(c.what) + ", parent moved again");
    // The grandparent moves the whole tree.
    Entity* top = world.CreateEntity("Top");
    parent->SetParent(top);
    ExpectHit(Cast(), "Child", 10.5f, std::string(c.what) + ", re-parented in place");
    top->transform().SetPosition({0, 0, 3});
    ExpectHit(Cast(), "Child", 13.5f, std::string(c.what) + ", grandparent moved");
    child->transform().SetLocalPosition({0, -5, 6});
    ExpectHit(Cast(), "Child", 9.5f, std::string(c.what) + ", moved on its parent");
    world.Destroy(top);
    Step();
  }
}

// Scaling the collider's entity or its parent changes the shape at once.
TEST_F(SyncTest, ScalingIsSeenByTheNextQuery) {
  for (bool body : {false, true}) {
    const std::string what = body ? "body" : "static";
    Entity* parent = world.CreateEntity("Parent");
    Entity* e = Box("Target", {0, 0, 10}, Vector3::one, body ? 1.0f : 0.0f, false);
    e->SetParent(parent);
    ExpectHit(Cast(), "Target", 9.5f, what + ", unscaled");
    e->transform().SetLocalScale({1, 1, 4});
    ExpectHit(Cast(), "Target", 8, what + ", scaled along z");
    parent->transform().SetLocalScale({1, 1, 0.5f});
    // The parent halves z: the centre comes to 5, the box is 2 long.
    ExpectHit(Cast(), "Target", 4, what + ", parent scaled");
    Step();
    if (body) Body(e)->SetVelocity(Vector3::zero);
    parent->transform().SetLocalScale(Vector3::one);
    ExpectHit(Cast(), "Target", 8, what + ", parent scale back, after a step");
    world.Destroy(parent);
    Step();
  }
}

// Off and on again in the same frame, moved while off: the query after re-activation sees it
// where it is now.
TEST_F(SyncTest, ReactivatedEntitiesAreWhereCodeLeftThem) {
  for (bool body : {false, true}) {
    const std::string what = body ? "body" : "static";
    Entity* parent = world.CreateEntity("Parent");
    Entity* e = Box("Target", {0, 0, 10}, Vector3::one, body ? 1.0f : 0.0f, false);
    e->SetParent(parent);
    ExpectHit(Cast(), "Target", 9.5f, what + ", made");
    e->SetActive(false);
    EXPECT_EQ(Cast().name, "") << what << ", deactivated";
    e->transform().SetPosition({0, 0, 20});
    EXPECT_EQ(Cast().name, "") << what << ", moved while off";
    e->SetActive(true);
    ExpectHit(Cast(), "Target", 19.5f, what + ", re-activated");
    parent->SetActive(false);
    parent->transform().SetPosition({0, 0, -5});
    parent->SetActive(true);
    ExpectHit(Cast(), "Target", 14.5f, what + ", parent off, moved, on");
    Step();
    e->SetActive(false);
    Step();
    e->transform().SetPosition({0, 0, 7});
    e->SetActive(true);
    ExpectHit(Cast(), "Target", 6.5f, what + ", off for a step, moved, on");
    world.Destroy(parent);
    Step();
  }
}

// A layer change is seen by the next query's mask, and by the step's layer matrix.
TEST_F(SyncTest, LayerChangesAreSeenByQueriesAndSteps) {
  Ground();
  physics->IgnoreLayerCollision(0, 5);
  Entity* e = Box("Crate", {0, 0.5f, 10}, Vector3::one, 1);
  Step();
  ExpectHit(Cast({0, 0.5f, 0}, Vector3::forward, LayerBit(0)), "Crate", 9.5f, "on layer 0");
  e->SetLayer(5);
  EXPECT_EQ(Cast({0, 0.5f, 0}, Vector3::forward, LayerBit(0)).name, "") << "now on layer 5";
  ExpectHit(Cast({0, 0.5f, 0}, Vector3::forward, LayerBit(5)), "Crate", 9.5f, "layer 5 mask");
  Step(25);
  EXPECT_LT(e->transform().position().y, 0) << "layer 5 ignores the ground: it falls through";
}

// Code moves a body and then removes it (or its collider, or destroys it) before any query: the
// next query neither crashes nor sees it.
TEST_F(SyncTest, MovedThenRemovedBeforeTheQuery) {
  Entity* a = Box("A", {0, 0, 10}, Vector3::one, 1, false);
  Entity* b = Box("B", {0, 0, 12}, Vector3::one, 0);
  Entity* c = Box("C", {0, 0, 14}, Vector3::one, 1, false);
  Entity* d = Box("D", {0, 0, 16}, Vector3::one, 1, false);
  Step();
  a->transform().SetPosition({0, 0, 9});
  world.Destroy(a);
  b->transform().SetPosition({0, 0, 8});
  b->GetComponent<Collider>()->SetEnabled(false);
  c->transform().SetPosition({0, 0, 7});
  world.Destroy(c->GetComponent<Rigidbody>());
  world.Destroy(c->GetComponent<Collider>());
  d->transform().SetPosition({0, 0, 11});
  ExpectHit(Cast(), "D", 10.5f, "only D is left");
  Step();
  ExpectHit(Cast(), "D", 10.5f, "after the step");
  b->GetComponent<Collider>()->SetEnabled(true);
  ExpectHit(Cast(), "B", 7.5f, "B back where code left it");
}

// Moves made by code just before a step, with no query in between, are what that step
// simulates: a floor put (or grown, or carried by its parent) under a ball falling at 5 m/s stops
// it there, and a trigger put over a ball hears it enter in that step.
TEST_F(SyncTest, MovesJustBeforeAStepAreSimulatedByIt) {
  enum class Move { Put, Parent, Grown, Kinematic };
  const struct {
    const char* what;
    Move move;
  } cases[] = {
      {"a static floor put there", Move::Put},
      {"a static floor whose parent is moved", Move::Parent},
      {"a static floor grown from a sliver", Move::Grown},
      {"a kinematic floor put there", Move::Kinematic},
  };
  for (const auto& c : cases) {
    Entity* holder = world.CreateEntity("Holder");
    Entity* floor = Box("Floor", {0, -20, 0}, {4, 1, 4}, c.move == Move::Kinematic ? 1.0f : 0.0f);
    if (c.move == Move::Kinematic) Body(floor)->SetIsKinematic(true);
    floor->SetParent(holder);
    if (c.move == Move::Grown) {
      floor->transform().SetPosition({0, -0.5f, 0});
      floor->transform().SetLocalScale({0.001f, 1, 0.001f});
    }
    Entity* ball = Ball("Ball", {0, 1.5f, 0}, 0.5f, 1, false);
    Body(ball)->SetVelocity({0, -5, 0});
    Step(2);
    ASSERT_NEAR(ball->transform().position().y, 1.3f, 0.01f) << c.what << ": falling freely";
    switch (c.move) {
      case Move::Put:
      case Move::Kinematic:
        floor->transform().SetPosition({0, -0.5f, 0});
        break;
      case Move::Parent:
        holder->transform().SetPosition({0, 19.5f, 0});
        break;
      case Move::Grown:
        floor->transform().SetLocalScale(Vector3::one);
        break;
    }
    Step(20);
    EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f) << c.what << ": resting on it";
    EXPECT_GT(Body(ball)->velocity().y, -0.5f) << c.what;
    world.Destroy(holder);
    world.Destroy(ball);
    Step();
  }
  Ball("Ball", {0, 0, 0}, 0.5f, 1, false);
  Entity* zone = Box("Zone", {0, 0, 30}, {2, 2, 2}, 0);
  zone->GetComponent<Collider>()->SetIsTrigger(true);
  auto* log = zone->AddComponent<EventLog>();
  Step(2);
  zone->transform().SetPosition(Vector3::zero);
  Step();
  EXPECT_EQ(log->lines, (std::vector<std::string>{"TriggerEnter:Ball", "TriggerStay:Ball"}))
      << "a trigger put over a ball";
}

}  // namespace
}  // namespace gb::test
