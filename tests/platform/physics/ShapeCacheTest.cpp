// Mesh shapes are built once per process and shared by every world that loads the same mesh.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "PhysicsFixture.h"
#include "platform/engine/Mesh.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"

namespace gb::test {
namespace {

constexpr float kShapeCacheDt = 0.02f;  // s, one physics step a frame

// A world of its own (with its own mesh library), holding a small "map": a floor of the "box"
// mesh and two convex rocks of the "sphere" mesh, one at twice the size.
struct ShapeCacheWorld {
  ShapeCacheWorld() : assets(GRAVBOX_TEST_DIR "/platform/physics"), world(Options(), assets) {
    RegisterPhysicsTypes(assets.types());
    physics = InstallPhysics(world);
    Entity* f = world.CreateEntity("Floor");
    f->transform().SetPosition({0, -0.5f, 0});
    f->transform().SetLocalScale({20, 1, 20});
    floor = f->AddComponent<MeshCollider>();
    floor->SetMesh("box");
    rock = Rock("Rock", {-3, 2, 0}, 1);
    bigRock = Rock("BigRock", {3, 3, 0}, 2);
  }
  static WorldOptions Options() {
    WorldOptions o;
    o.name = "shape-cache-test";
    return o;
  }
  MeshCollider* Rock(const char* name, Vector3 at, float scale) {
    Entity* e = world.CreateEntity(name);
    e->transform().SetPosition(at);
    e->transform().SetLocalScale(Vector3::one * scale);
    e->AddComponent<Rigidbody>();
    auto* m = e->AddComponent<MeshCollider>();
    m->SetMesh("sphere");
    m->SetConvex(true);
    return m;
  }
  float Height(const MeshCollider* m) const { return m->entity().transform().position().y; }

  Assets assets;
  World world;
  Physics* physics = nullptr;
  MeshCollider* floor = nullptr;
  MeshCollider* rock = nullptr;
  MeshCollider* bigRock = nullptr;
};

TEST(ShapeCacheTest, WorldsLoadingOneMapShareItsShapesAndAScaleGetsItsOwn) {
  const size_t before = Physics::SharedShapeCount();
  auto a = std::make_unique<ShapeCacheWorld>();
  auto b = std::make_unique<ShapeCacheWorld>();
  // Each world has its own library, so its own copy of the meshes: the shapes are shared anyway.
  const void* hullA = a->physics->SharedShapeOf(*a->rock);
  ASSERT_NE(hullA, nullptr);
  EXPECT_EQ(b->physics->SharedShapeOf(*b->rock), hullA);
  EXPECT_EQ(b->physics->SharedShapeOf(*b->bigRock), a->physics->SharedShapeOf(*a->bigRock));
  EXPECT_NE(a->physics->SharedShapeOf(*a->bigRock), hullA) << "twice the size is another hull";
  const void* tree = a->physics->SharedShapeOf(*a->floor);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(b->physics->SharedShapeOf(*b->floor), tree);
  EXPECT_EQ(Physics::SharedShapeCount(), before + 3) << "one tree and two hulls for two worlds";

  // Shapes that are not meshes are each collider's own.
  Entity* box = a->world.CreateEntity("Crate");
  auto* boxCollider = box->AddComponent<BoxCollider>();
  EXPECT_EQ(a->physics->SharedShapeOf(*boxCollider), nullptr);

  // Queries and contacts as with shapes of one's own: the floor's top at 0, the rocks (radius
  // 0.5 and 1) at rest on it, in both worlds stepped in turn.
  for (int i = 0; i < 150; ++i) {
    a->world.Tick(kShapeCacheDt);
    b->world.Tick(kShapeCacheDt);
  }
  for (ShapeCacheWorld* w : {a.get(), b.get()}) {
    auto hit = w->physics->Raycast({6, 5, 6}, Vector3::down, 10);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->point.y, 0, 1e-3f);
    EXPECT_NEAR(w->Height(w->rock), 0.5f, 0.04f);
    EXPECT_NEAR(w->Height(w->bigRock), 1.0f, 0.06f);
    auto onRock = w->physics->Raycast({3, 5, 0}, Vector3::down, 10);
    ASSERT_TRUE(onRock.has_value());
    EXPECT_NEAR(onRock->point.y, 2.0f, 0.08f) << "the big rock's top";
  }

  // One world gone, the other keeps its shapes and plays on.
  a.reset();
  EXPECT_EQ(Physics::SharedShapeCount(), before + 3);
  Entity* late = b->world.CreateEntity("Late");
  late->transform().SetPosition({0, 4, 6});
  late->AddComponent<Rigidbody>();
  auto* lateHull = late->AddComponent<MeshCollider>();
  lateHull->SetMesh("sphere");
  lateHull->SetConvex(true);
  EXPECT_EQ(b->physics->SharedShapeOf(*lateHull), b->physics->SharedShapeOf(*b->rock));
  for (int i = 0; i < 150; ++i) b->world.Tick(kShapeCacheDt);
  EXPECT_NEAR(b->Height(b->rock), 0.5f, 0.04f);
  EXPECT_NEAR(late->transform().position().y, 0.5f, 0.04f);

  // Nobody uses them any more: they are freed.
  b.reset();
  EXPECT_EQ(Physics::SharedShapeCount(), before);
}

TEST(ShapeCacheTest, AnEditedMeshOrOtherMeshIsNotTakenForTheCachedOne) {
  auto w = std::make_unique<ShapeCacheWorld>();
  Mesh edited;
  edited.name = "sphere";
  edited.positions = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -3, 0}};
  Entity* e = w->world.CreateEntity("Odd");
  e->transform().SetPosition({0, 10, 0});
  auto* odd = e->AddComponent<MeshCollider>();
  odd->SetSharedMesh(&edited);
  odd->SetConvex(true);
  const void* oddHull = w->physics->SharedShapeOf(*odd);
  ASSERT_NE(oddHull, nullptr);
  EXPECT_NE(oddHull, w->physics->SharedShapeOf(*w->rock)) << "same name, other points";
  auto hit = w->physics->Raycast({0, 20, 0}, Vector3::down, 30);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->point.y, 11, 0.05f) << "its own top, not a sphere's";
}

TEST(ShapeCacheTest, WorldsOnTwoThreadsBuildEachShapeOnce) {
  const size_t before = Physics::SharedShapeCount();
  std::unique_ptr<ShapeCacheWorld> a, b;
  const void *hullA = nullptr, *hullB = nullptr, *treeA = nullptr, *treeB = nullptr;
  std::thread ta([&] {
    a = std::make_unique<ShapeCacheWorld>();
    hullA = a->physics->SharedShapeOf(*a->bigRock);
    treeA = a->physics->SharedShapeOf(*a->floor);
    for (int i = 0; i < 50; ++i) a->world.Tick(kShapeCacheDt);
  });
  std::thread tb([&] {
    b = std::make_unique<ShapeCacheWorld>();
    hullB = b->physics->SharedShapeOf(*b->bigRock);
    treeB = b->physics->SharedShapeOf(*b->floor);
    for (int i = 0; i < 50; ++i) b->world.Tick(kShapeCacheDt);
  });
  ta.join();
  tb.join();
  EXPECT_EQ(hullA, hullB);
  EXPECT_EQ(treeA, treeB);
  EXPECT_EQ(Physics::SharedShapeCount(), before + 3);
  std::thread da([&] { a.reset(); });
  std::thread db([&] { b.reset(); });
  da.join();
  db.join();
  EXPECT_EQ(Physics::SharedShapeCount(), before);
}

}  // namespace
}  // namespace gb::test
