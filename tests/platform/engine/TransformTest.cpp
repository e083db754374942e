/*
 * Checks how local and world poses relate through a chain of parents, how re-parenting treats
 * them, and how rotation depends on the chosen space. Each test writes poses through the transform
 * and reads back derived values, comparing within a small tolerance because they pass through
 * quaternion arithmetic.
 */
#include "EngineFixture.h"

namespace gb::test {
namespace {

// Compares each axis on its own with an absolute tolerance, so a failure names the axis that is
// off along with the given description.
void ExpectNear(Vector3 a, Vector3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST_F(EngineTest, WorldPoseComposesThroughParents) {
  Entity* a = world.CreateEntity("a");
  Entity* b = world.CreateEntity("b", a);
  a->transform().SetPosition({10, 0, 0});
  a->transform().SetRotation(Quaternion::Euler(0, 90, 0));
  a->transform().SetLocalScale({2, 2, 2});
  b->transform().SetLocalPosition({0, 0, 1});
  // The local (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and then moved by (10, 0, 0),
  // giving (12, 0, 0). Another order of these steps would give a different point.
  ExpectNear(b->transform().position(), {12, 0, 0}, "forward of a turned right, scaled 2");
  ExpectNear(b->transform().forward(), {1, 0, 0}, "child inherits the turn");
  ExpectNear(a->transform().InverseTransformPoint(b->transform().position()), {0, 0, 1},
             "inverse point");
  ExpectNear(a->transform().TransformDirection({0, 0, 1}), {1, 0, 0}, "direction ignores scale");
  ExpectNear(a->transform().TransformVector({0, 0, 1}), {2, 0, 0}, "vector keeps scale");
  // Only the parent is written. The child's position was already read once, so a stale stored
  // value would show up here.
  a->transform().SetPosition({0, 0, 0});
  ExpectNear(b->transform().position(), {2, 0, 0}, "moving the parent moves the child");
}

TEST_F(EngineTest, ReparentingKeepsOrChangesTheWorldPose) {
  Entity* p = world.CreateEntity("p");
  p->transform().SetPosition({5, 0, 0});
  Entity* keep = world.CreateEntity("keep");
  keep->transform().SetPosition({1, 1, 1});
  // Keeping the world pose means recomputing the local one: 1 - 5 = -4 on x.
  keep->SetParent(p, true);
  ExpectNear(keep->transform().position(), {1, 1, 1}, "world pose stays");
  ExpectNear(keep->transform().localPosition(), {-4, 1, 1}, "local pose adapts");
  Entity* local = world.CreateEntity("local");
  local->transform().SetPosition({1, 1, 1});
  // Keeping the local pose lets the world position shift with the new parent: 5 + 1 = 6 on x.
  local->SetParent(p, false);
  ExpectNear(local->transform().position(), {6, 1, 1}, "local pose stays");
  EXPECT_EQ(p->children().size(), 2u);
  keep->SetParent(nullptr);
  EXPECT_EQ(p->children().size(), 1u);
  ExpectNear(keep->transform().position(), {1, 1, 1}, "back to the top level");
  // An entity that loses its parent goes to the end of the top-level list.
  EXPECT_EQ(world.roots().back(), keep);
  // "local" is already a child of "p". The call is ignored without an error and "p" stays at the
  // top level.
  p->SetParent(local);  // a cycle is refused
  EXPECT_EQ(p->parent(), nullptr);
}

TEST_F(EngineTest, RotateAboutLocalAndWorldAxes) {
  Entity* e = world.CreateEntity("e");
  e->transform().SetRotation(Quaternion::Euler(0, 0, 90));  // rolled: local x points up
  // Roll leaves forward on +z, so a quarter turn about the world's up axis takes it to +x whatever
  // the roll.
  e->transform().Rotate(Vector3{0, 90, 0}, Space::World);
  ExpectNear(e->transform().forward(), {1, 0, 0}, "world yaw turns forward right");
  Entity* f = world.CreateEntity("f");
  f->transform().SetRotation(Quaternion::Euler(0, 0, 90));
  f->transform().Rotate(Vector3{90, 0, 0}, Space::Self);  // pitch about local x (world up)
  ExpectNear(f->transform().forward(), {1, 0, 0}, "local x of a rolled entity is world up");
  Entity* g = world.CreateEntity("g");
  g->transform().SetRotation(Quaternion::Euler(0, 0, 90));
  // A quarter turn about world -x takes +z to +y. Treating the axis as a world axis would give +x
  // instead.
  g->transform().Rotate(Vector3{0, 90, 0}, Space::Self);  // about local y (world -x)
  ExpectNear(g->transform().forward(), {0, 1, 0}, "local yaw of a rolled entity lifts forward");
  // The test only requires the version to differ after a write, not to rise by a certain amount.
  const uint32_t v = f->transform().version();
  f->transform().SetLocalPosition({1, 0, 0});
  EXPECT_NE(f->transform().version(), v);
}

}  // namespace
}  // namespace gb::test
