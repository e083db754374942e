/*
 * Checks how colliders attach to bodies and take their shape, size, layer and surface from
 * components, entity scale and templates. The tests build a small scene with the fixture's
 * helpers, advance it by fixed steps, then compare transforms and body state with worked-out
 * numbers, often using a downward ray to find where a collider's surface really is. Some rays are
 * cast straight after a change and others after a step, so both immediate queries and simulated
 * results are covered. Loops that reuse the fixture's world destroy their entities and step once
 * before the next case.
 */
#include <algorithm>

#include <nlohmann/json.hpp>

#include "PhysicsFixture.h"

namespace gb::test {
namespace {

TEST_F(PhysicsTest, ChildCollidersJoinTheNearestAncestorBody) {
  Ground();
  Entity* cart = world.CreateEntity("Cart");
  cart->transform().SetPosition({0, 3, 0});
  Rigidbody* rb = cart->AddComponent<Rigidbody>();
  for (float x : {-1.0f, 1.0f}) {
    Entity* part = world.CreateEntity(x < 0 ? "Left" : "Right", cart);
    part->transform().SetLocalPosition({x, 0, 0});
    part->AddComponent<BoxCollider>();
  }
  Step();
  ExpectNear(rb->centerOfMass(), Vector3::zero, 1e-4f, "between the two parts");

  // The ray at x 1 can only meet the right part, which spans x 0.5 to 1.5. The hit names the child
  // as the entity but the ancestor's body as the rigidbody.
  auto hit = physics->Raycast({1, 10, 0}, Vector3::down, 20);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->entity->name(), "Right");
  EXPECT_EQ(hit->rigidbody, rb) << "the child collider belongs to the cart's body";

  // Two seconds at 0.02 s a step, ample for a 2.5 m drop. The parts are a metre high, so the
  // cart's origin rests at 0.5.
  Step(100);
  EXPECT_NEAR(cart->transform().position().y, 0.5f, 0.03f) << "falls as one and rests";
  EXPECT_LT(Quaternion::Angle(cart->transform().rotation(), Quaternion::identity), 1.0f);

  // A heavier (larger) part pulls the centroid: volumes 1, 1 and 8 at x = -1, 1 and 3.
  Entity* heavy = world.CreateEntity("Heavy", cart);
  // Raised by 0.5 so that the two-metre cube's underside is level with the smaller boxes, at local
  // y -0.5.
  heavy->transform().SetLocalPosition({3, 0.5f, 0});
  heavy->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
  Step();
  // (1 * -1 + 1 * 1 + 8 * 3) / 10 = 2.4.
  EXPECT_NEAR(rb->centerOfMass().x, 2.4f, 1e-3f);
  EXPECT_EQ(physics->bodyCount(), 1u);
}

TEST_F(PhysicsTest, EntityScaleSizesColliders) {
  struct Case {
    const char* what;
    Vector3 scale;
    float expectedTop;  // m, where a ray from above meets the collider
  };
  // The expected top is half the absolute y scale, since the box is centred on the origin: 0.5 / 2
  // = 0.25 when squashed, and |-2| / 2 = 1 when mirrored.
  const Case cases[] = {{"unit", {1, 1, 1}, 0.5f},
                        {"doubled", {2, 2, 2}, 1.0f},
                        {"squashed", {3, 0.5f, 3}, 0.25f},
                        {"mirrored", {1, -2, 1}, 1.0f}};
  for (const Case& c : cases) {
    Entity* box = Box("Box", Vector3::zero, Vector3::one, 0);
    box->transform().SetLocalScale(c.scale);
    // No step runs between the scaling and this ray, so the query itself must see the new size.
    auto hit = physics->Raycast({0.1f, 10, 0.1f}, Vector3::down, 20);
    ASSERT_TRUE(hit.has_value()) << c.what;
    EXPECT_NEAR(hit->point.y, c.expectedTop, 1e-3f) << c.what;
    world.Destroy(box);
    Step();
  }
}

TEST_F(PhysicsTest, CapsuleResizeKeepsVelocityAndPose) {
  Entity* e = world.CreateEntity("Walker");
  auto* rb = e->AddComponent<Rigidbody>();
  rb->SetUseGravity(false);
  rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
  auto* capsule = e->AddComponent<CapsuleCollider>();
  capsule->SetRadius(0.3f);
  capsule->SetHeight(1.8f);
  capsule->SetCenter({0, 0.92f, 0});
  rb->SetVelocity({3, 0, 0});
  Step(5);
  const Vector3 before = e->transform().position();

  // The capsule's centre drops by 0.34 m, yet the entity's origin must advance only by its
  // velocity, 3 * 0.02 = 0.06 m. The top falls from 0.92 + 0.9 = 1.82 to 0.58 + 0.55 = 1.13.
  capsule->SetHeight(1.1f);  // crouch
  capsule->SetCenter({0, 0.58f, 0});
  Step();
  ExpectNear(rb->velocity(), {3, 0, 0}, 1e-4f, "velocity survives the new shape");
  ExpectNear(e->transform().position(), before + Vector3(3 * kDt, 0, 0), 1e-4f, "no jump");
  auto hit = physics->Raycast(e->transform().position() + Vector3(0, 5, 0), Vector3::down, 10);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.y, 0.58f + 0.55f, 1e-3f) << "the crouching shape is the one hit";
}

TEST_F(PhysicsTest, LayerMatrixLetsLayersPassThrough) {
  Ground(0, 9);
  EXPECT_FALSE(physics->GetIgnoreLayerCollision(8, 9));
  physics->IgnoreLayerCollision(8, 9);
  EXPECT_TRUE(physics->GetIgnoreLayerCollision(9, 8)) << "symmetric";

  Entity* ghost = Box("Ghost", {-2, 0.5f, 0});
  // Set before the first step, so the ghost never rests on the ground in its initial layer.
  ghost->SetLayer(8);
  Entity* solid = Box("Solid", {2, 0.5f, 0});
  Step(50);
  EXPECT_LT(ghost->transform().position().y, -1) << "layer 8 ignores the ground";
  EXPECT_NEAR(solid->transform().position().y, 0.5f, 0.02f);

  solid->SetLayer(8);  // a change at run time reaches the pairs already made
  Step(50);
  EXPECT_LT(solid->transform().position().y, -1);
}

TEST_F(PhysicsTest, MeshCollidersAreExactStaticGeometryOrConvexProps) {
  // A unit box scaled to 20 x 1 x 20 and lowered by half its height puts the top face at y 0.
  Entity* floor = world.CreateEntity("Floor");
  floor->transform().SetPosition({0, -0.5f, 0});
  floor->transform().SetLocalScale({20, 1, 20});
  floor->AddComponent<MeshCollider>()->SetMesh("box");
  auto hit = physics->Raycast({2, 5, 2}, Vector3::down, 10);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.y, 0, 1e-3f);
  ExpectNear(hit->normal, Vector3::up, 1e-3f, "normal faces the ray");

  Entity* rock = world.CreateEntity("Rock");
  rock->transform().SetPosition({0, 2, 0});
  rock->AddComponent<Rigidbody>();
  auto* hull = rock->AddComponent<MeshCollider>();
  hull->SetMesh("sphere");
  hull->SetConvex(true);
  Step(100);
  EXPECT_NEAR(rock->transform().position().y, 0.5f, 0.04f) << "the hull rests on the mesh";

  Entity* missing = world.CreateEntity("Missing");
  missing->AddComponent<MeshCollider>()->SetMesh("no-such-mesh");
  Step();  // logged, nothing else
  // The floor ends at z 10, so a ray at z 30 passes it and must return nothing.
  EXPECT_EQ(physics->Raycast({0, 5, 30}, Vector3::down, 10), std::nullopt);
}

TEST_F(PhysicsTest, SurfacesMeetWithTheLargerBounciness) {
  struct Case {
    float ball, floor;
    bool bounces;
  };
  // The mixed pairs tell the larger value from a product: 0.9 and 0 would multiply to 0 and give
  // no bounce.
  const Case cases[] = {{0, 0, false}, {0.9f, 0, true}, {0, 0.9f, true}};
  for (const Case& c : cases) {
    Entity* floor = Ground();
    floor->GetComponent<Collider>()->SetBounciness(c.floor);
    Entity* ball = Ball("Ball", {0, 2, 0});
    ball->GetComponent<Collider>()->SetBounciness(c.ball);
    float lowest = 10, highestAfter = 0;
    for (int i = 0; i < 75; ++i) {
      Step();
      const float y = ball->transform().position().y;
      if (y < lowest) lowest = y;
      // Heights count only once the ball has come down near the floor; otherwise the start at y 2
      // would pass for a bounce. With 0.9 it rises again to about 0.5 + 0.81 * 1.5 = 1.7, well
      // over the limit of 1.
      if (lowest < 0.6f) highestAfter = std::max(highestAfter, y);
    }
    EXPECT_EQ(highestAfter > 1.0f, c.bounces) << c.ball << " on " << c.floor;
    world.Destroy(ball);
    world.Destroy(floor);
    Step();
  }
}

TEST_F(PhysicsTest, DisabledRigidbodyLeavesItsCollidersStatic) {
  Entity* crate = Box("Crate", {0, 10, 0}, Vector3::one, 1, false);
  Body(crate)->SetVelocity({0, -5, 0});
  Step(2);
  Body(crate)->SetEnabled(false);
  // About y 9.8, after two steps of 0.1 m. Gravity is off, so any later movement comes from the
  // body's own velocity.
  const Vector3 parked = crate->transform().position();
  Step(10);
  ExpectNear(crate->transform().position(), parked, 1e-6f, "static now");
  auto hit = physics->Raycast({0, 20, 0}, Vector3::down, 30);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->rigidbody, nullptr);

  Body(crate)->SetEnabled(true);
  EXPECT_EQ(Body(crate)->velocity().y, -5) << "kept while it was off";
  Step(2);
  // The restored -5 m/s covers 0.2 m in two steps, so the 0.15 m margin fails if the velocity was
  // lost.
  EXPECT_LT(crate->transform().position().y, parked.y - 0.15f);
  EXPECT_EQ(physics->Raycast({0, 20, 0}, Vector3::down, 30)->rigidbody, Body(crate));
}

TEST_F(PhysicsTest, PhysicsInstalledLaterAdoptsActiveComponents) {
  Assets otherAssets(GRAVBOX_TEST_DIR "/platform/physics");
  // A separate world is needed because the fixture's own already has physics. Here the body and
  // collider become active first, and installation must pick them up without their being enabled
  // again.
  World other(Options(), otherAssets);
  Entity* ball = other.CreateEntity("Ball");
  ball->transform().SetPosition({0, 10, 0});
  ball->AddComponent<Rigidbody>();
  ball->AddComponent<SphereCollider>();
  other.Tick(kDt);
  EXPECT_EQ(ball->transform().position().y, 10) << "no physics yet";
  Physics* late = InstallPhysics(other);
  EXPECT_EQ(late->bodyCount(), 1u);
  EXPECT_EQ(late->colliderCount(), 1u);
  for (int i = 0; i < 10; ++i) other.Tick(kDt);
  // Ten ticks make 0.2 s of free fall, about 0.2 m, twice the drop asked for.
  EXPECT_LT(ball->transform().position().y, 9.9f);
}

TEST_F(PhysicsTest, TemplatesConfigureBodiesAndColliders) {
  const Json good = Json::parse(R"({"name": "Crate", "position": [0, 4, 0], "components": [
      {"type": "Rigidbody", "mass": 3, "useGravity": false,
       "constraints": ["FreezeRotationX", "FreezeRotationZ"]},
      {"type": "BoxCollider", "size": [2, 1, 1], "isTrigger": false}]})");
  Entity* crate = world.InstantiateJson(good, "crate.json");
  Rigidbody* rb = Body(crate);
  ASSERT_NE(rb, nullptr);
  EXPECT_FLOAT_EQ(rb->mass(), 3);
  EXPECT_EQ(rb->constraints(),
            RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ);
  Step(10);
  EXPECT_NEAR(crate->transform().position().y, 4, 1e-5f) << "gravity off";
  // At x 0.9 the ray meets a box 2 m wide, which reaches x 1, but would miss a unit box ending at
  // 0.5.
  auto hit = physics->Raycast({0.9f, 10, 0}, Vector3::down, 20);
  ASSERT_TRUE(hit.has_value()) << "2 m wide";

  // An unknown constraint name must stop the instantiation with an error, not be silently dropped.
  const Json bad = Json::parse(R"({"components": [
      {"type": "Rigidbody", "constraints": "Wobble"}]})");
  EXPECT_THROW(world.InstantiateJson(bad, "bad.json"), DataError);
}

}  // namespace
}  // namespace gb::test
