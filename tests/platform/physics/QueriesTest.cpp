/*
 * Checks the spatial queries: rays, ray lists, sphere overlaps, sphere casts and the ray through a
 * camera's viewport. The scenes use simple boxes and balls whose surface distances can be worked
 * out by hand, and most are queried without stepping the world, so a query has to see colliders
 * that were only just created. Layer masks and the trigger rule decide what may be hit, and lists
 * come back sorted by distance.
 */
#include <cmath>

#include "PhysicsFixture.h"

namespace gb::test {
namespace {

class QueriesTest : public PhysicsTest {
 protected:
  // Along +z from the origin: a trigger at 2, boxes at 5 (layer 3), 10 and 15 (a body).
  void BuildLane() {
    // The unit boxes have their near faces half a metre before their centres, so a ray from the
    // origin meets them at 1.5, 4.5, 9.5 and 14.5.
    Entity* trigger = Box("Trigger", {0, 0, 2}, Vector3::one, 0);
    trigger->GetComponent<Collider>()->SetIsTrigger(true);
    Box("Near", {0, 0, 5}, Vector3::one, 0)->SetLayer(3);
    Box("Mid", {0, 0, 10}, Vector3::one, 0);
    Box("Far", {0, 0, 15}, Vector3::one, 1, false);
  }
};

TEST_F(QueriesTest, RaycastFindsTheNearestHitAllowedByMaskAndTriggerRule) {
  BuildLane();
  struct Case {
    const char* what;
    float maxDistance;
    uint32_t mask;
    QueryTriggers triggers;
    const char* expected;  // null: no hit
    float distance;
  };
  // The reach of 4 ends just before the first solid face at 4.5. The infinite case also masks out
  // layer 3, so it passes Near and stops at Mid.
  const Case cases[] = {
      {"nearest solid, triggers skipped", 100, kAllLayers, QueryTriggers::UseGlobal, "Near", 4.5f},
      {"mask without layer 3", 100, ~LayerBit(3), QueryTriggers::UseGlobal, "Mid", 9.5f},
      {"triggers asked for", 100, kAllLayers, QueryTriggers::Collide, "Trigger", 1.5f},
      {"too short", 4, kAllLayers, QueryTriggers::UseGlobal, nullptr, 0},
      {"nothing on layer 7", 100, LayerBit(7), QueryTriggers::Collide, nullptr, 0},
      {"infinite reach", Mathf::Infinity, LayerBit(0), QueryTriggers::Ignore, "Mid", 9.5f},
  };
  for (const Case& c : cases) {
    // The direction has length 2 on purpose. Distances must still come back in metres, so Near has
    // to read 4.5 and not 2.25.
    auto hit = physics->Raycast({0, 0, 0}, {0, 0, 2}, c.maxDistance, c.mask, c.triggers);
    if (!c.expected) {
      EXPECT_FALSE(hit.has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(hit.has_value()) << c.what;
    EXPECT_EQ(hit->entity->name(), c.expected) << c.what;
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f) << c.what;
    ExpectNear(hit->point, {0, 0, c.distance}, 1e-3f, c.what);
    ExpectNear(hit->normal, Vector3::back, 1e-3f, c.what);
  }
  // Up to here UseGlobal skipped the trigger. With the global setting on, the same default query
  // must return it.
  physics->SetQueriesHitTriggers(true);
  EXPECT_EQ(physics->Raycast({0, 0, 0}, Vector3::forward)->entity->name(), "Trigger")
      << "UseGlobal follows queriesHitTriggers";
}

// Level geometry is big: a ground box hundreds of metres wide must still be hit where it is,
// also by a ray that starts just above it (ground probes, wheels).
TEST_F(QueriesTest, RaysHitLargeBoxesExactly) {
  for (float width : {10.0f, 300.0f, 600.0f, 2000.0f}) {
    // The box is 2 m high and centred at y = -1, so its top is at 0 for any width.
    Entity* ground = Box("Ground", {0, -1, 0}, {width, 2, width}, 0);
    Step();
    for (float above : {0.05f, 1.0f, 20.0f}) {
      // Starting at 0.3 of the width keeps the ray inside the half width of 0.5 but well away from
      // the centre, 600 m out on the widest box.
      auto hit = physics->Raycast({width * 0.3f, above, 1.5f}, Vector3::down, 100);
      ASSERT_TRUE(hit.has_value()) << "width " << width << ", from " << above << " above";
      EXPECT_NEAR(hit->point.y, 0, 0.002f) << "width " << width << ", from " << above << " above";
      EXPECT_NEAR(hit->distance, above, 0.002f) << "width " << width;
    }
    world.Destroy(ground);
    Step();
  }
}

TEST_F(QueriesTest, RaycastAllListsEveryHitNearestFirst) {
  BuildLane();
  // The ray comes from the far end, so nearest first is the reverse of the order of creation. The
  // trigger lies on the path too but is left out by default.
  const auto hits = physics->RaycastAll(Ray{{0, 0, 30}, Vector3::back}.origin, Vector3::back);
  std::vector<std::string> names;
  for (const auto& h : hits) names.push_back(h.entity->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Far", "Mid", "Near"}));
  ASSERT_EQ(hits.size(), 3u);
  // The body's face towards the ray is at z = 15.5, and 30 - 15.5 = 14.5.
  EXPECT_NEAR(hits[0].distance, 14.5f, 1e-3f);
  EXPECT_EQ(hits[0].rigidbody, Body(world.Find("Far")));
  EXPECT_EQ(hits[1].rigidbody, nullptr);
}

TEST_F(QueriesTest, OverlapSphereListsTouchingCollidersNearestSurfaceFirst) {
  // Surface distances from the origin: Inside 0 (contains it), Close 1, TieA and TieB 2, Edge 2.5.
  Box("Edge", {0, 0, 3}, Vector3::one, 0);
  // TieB is created before TieA, so sorting ties by name would give a different list.
  Ball("TieB", {0, 2.5f, 0}, 0.5f, 0);
  Ball("TieA", {0, -2.5f, 0}, 0.5f, 0);
  Ball("Close", {1.5f, 0, 0}, 0.5f, 1, false);
  Box("Inside", {0.2f, 0, 0}, Vector3::one, 0);
  Box("Far", {10, 0, 0}, Vector3::one, 0);
  Entity* zone = Box("Zone", {-2, 0, 0}, Vector3::one, 0);
  zone->GetComponent<Collider>()->SetIsTrigger(true);

  auto names = [](const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (Collider* c : cs) out.push_back(c->entity().name());
    return out;
  };
  EXPECT_EQ(names(physics->OverlapSphere(Vector3::zero, 3)),
            (std::vector<std::string>{"Inside", "Close", "TieB", "TieA", "Edge"}))
      << "ties keep the order the colliders were enabled in";
  const auto withTriggers =
      names(physics->OverlapSphere(Vector3::zero, 3, kAllLayers, QueryTriggers::Collide));
  // Only the presence of the trigger is checked here, not its place in the list.
  EXPECT_EQ(std::count(withTriggers.begin(), withTriggers.end(), "Zone"), 1);
  // This sphere lies wholly inside the box and touches none of its faces, yet the box counts as
  // overlapping.
  EXPECT_EQ(names(physics->OverlapSphere({10, 0, 0}, 0.2f)), std::vector<std::string>{"Far"});
  EXPECT_TRUE(physics->OverlapSphere({50, 0, 0}, 1).empty());
}

TEST_F(QueriesTest, SphereCastSweepsABallAndSkipsWhatItStartsIn) {
  Box("Wall", {0, 0, 5}, Vector3::one, 0);
  Box("Start", {0, 0, 0}, Vector3::one, 0);
  // The distance is how far the ball's centre travels: the wall's face at 4.5 less the radius 0.5
  // gives 4. The box around the starting point overlaps the ball from the outset and must not be
  // returned as a hit at 0.
  auto hit = physics->SphereCast({0, 0, 0}, 0.5f, Vector3::forward, 20);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->entity->name(), "Wall");
  EXPECT_NEAR(hit->distance, 4.0f, 0.02f) << "the ball's front reaches the face at 4.5";
  EXPECT_NEAR(hit->point.z, 4.5f, 0.02f);
  // At x = 3 the ball covers 2.5 to 3.5, and the wall ends at 0.5.
  EXPECT_FALSE(physics->SphereCast({3, 0, 0}, 0.5f, Vector3::forward, 20).has_value())
      << "passes beside it";
}

TEST_F(QueriesTest, CameraViewportRayGoesThroughTheViewportPoint) {
  // With a vertical field of view of 60 degrees, half the view's height at depth 1 is tan 30,
  // about 0.577. The aspect ratio of 2 doubles that to 1.155 for half the width.
  const float tan30 = std::tan(30 * Mathf::Deg2Rad);
  struct Case {
    const char* what;
    Quaternion rotation;
    Vector2 viewport;
    Vector3 direction;  // before normalising
  };
  // Viewport coordinates run from 0 at the bottom left to 1 at the top right, so 0.5, 0.5 is the
  // optical axis.
  const Case cases[] = {
      {"centre looks forward", Quaternion::identity, {0.5f, 0.5f}, {0, 0, 1}},
      {"right edge: half the width of the frustum",
       Quaternion::identity,
       {1, 0.5f},
       {tan30 * 2, 0, 1}},
      {"bottom edge: half the vertical field of view",
       Quaternion::identity,
       {0.5f, 0},
       {0, -tan30, 1}},
      {"bottom-left corner", Quaternion::identity, {0, 0}, {-tan30 * 2, -tan30, 1}},
      {"camera turned right", Quaternion::Euler(0, 90, 0), {0.5f, 0.5f}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    const Ray ray = CameraViewportRay({1, 2, 3}, c.rotation, 60, 2, c.viewport);
    ExpectNear(ray.direction, c.direction.normalized(), 1e-5f, c.what);
    ExpectNear(ray.origin, {1, 2, 3}, 1e-6f, c.what);
  }
  // With a near distance the origin moves along the ray to that depth. At the right edge x is 0.3
  // * 1.155, about 0.346.
  const Ray near = CameraViewportRay(Vector3::zero, Quaternion::identity, 60, 2, {1, 0.5f}, 0.3f);
  EXPECT_NEAR(near.origin.z, 0.3f, 1e-5f) << "starts on the near plane";
  EXPECT_NEAR(near.origin.x, 0.3f * tan30 * 2, 1e-5f);
}

}  // namespace
}  // namespace gb::test
