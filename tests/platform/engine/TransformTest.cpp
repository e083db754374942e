/*
 * Checks the transform hierarchy with small poses that can be worked out by hand: how local and
 * world poses combine, what re-parenting preserves, which axes a rotation uses and when a watcher
 * is notified. World poses depend on the parents, so several tests read a pose, change something
 * above it and read again, which would expose a stale cached value. Watchers work one notice at a
 * time: a change uses up the arming, and RearmWatcher is needed before the next is heard.
 */
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace gb::test {
namespace {

// Compares each component within 1e-4, since rotations leave small rounding errors. A failure does
// not stop the test, so what has to tell the checks apart.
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
  // Scale comes first, then rotation, then translation: (0, 0, 1) doubles to (0, 0, 2), turns to
  // (2, 0, 0) and moves by 10 to (12, 0, 0).
  ExpectNear(b->transform().position(), {12, 0, 0}, "forward of a turned right, scaled 2");
  ExpectNear(b->transform().forward(), {1, 0, 0}, "child inherits the turn");
  // The same steps undone in reverse: 12 - 10 = 2 along x, turned back to z, then halved to 1.
  ExpectNear(a->transform().InverseTransformPoint(b->transform().position()), {0, 0, 1},
             "inverse point");
  ExpectNear(a->transform().TransformDirection({0, 0, 1}), {1, 0, 0}, "direction ignores scale");
  ExpectNear(a->transform().TransformVector({0, 0, 1}), {2, 0, 0}, "vector keeps scale");
  a->transform().SetPosition({0, 0, 0});
  // The child's position was read before the parent moved, so a cached pose that was not refreshed
  // would still give 12.
  ExpectNear(b->transform().position(), {2, 0, 0}, "moving the parent moves the child");
}

TEST_F(EngineTest, ReparentingKeepsOrChangesTheWorldPose) {
  Entity* p = world.CreateEntity("p");
  p->transform().SetPosition({5, 0, 0});
  Entity* keep = world.CreateEntity("keep");
  keep->transform().SetPosition({1, 1, 1});
  // With true the world pose is kept and the local one recomputed: 1 - 5 = -4 along x.
  keep->SetParent(p, true);
  ExpectNear(keep->transform().position(), {1, 1, 1}, "world pose stays");
  ExpectNear(keep->transform().localPosition(), {-4, 1, 1}, "local pose adapts");
  Entity* local = world.CreateEntity("local");
  local->transform().SetPosition({1, 1, 1});
  // With false the local pose is kept, so the entity jumps in the world: 5 + 1 = 6 along x.
  local->SetParent(p, false);
  ExpectNear(local->transform().position(), {6, 1, 1}, "local pose stays");
  EXPECT_EQ(p->children().size(), 2u);
  // Leaving the second argument out keeps the world pose. The entity also joins the end of the
  // root list.
  keep->SetParent(nullptr);
  EXPECT_EQ(p->children().size(), 1u);
  ExpectNear(keep->transform().position(), {1, 1, 1}, "back to the top level");
  EXPECT_EQ(world.roots().back(), keep);
  // local is already a child of p, so p would become its own ancestor. The call returns without
  // effect and p stays a root.
  p->SetParent(local);  // a cycle is refused
  EXPECT_EQ(p->parent(), nullptr);
}

TEST_F(EngineTest, RotateAboutLocalAndWorldAxes) {
  Entity* e = world.CreateEntity("e");
  e->transform().SetRotation(Quaternion::Euler(0, 0, 90));  // rolled: local x points up
  // The roll about z leaves forward at (0, 0, 1), so only the yaw moves it. The same yaw in local
  // space gives (0, 1, 0), as g shows below.
  e->transform().Rotate(Vector3{0, 90, 0}, Space::World);
  ExpectNear(e->transform().forward(), {1, 0, 0}, "world yaw turns forward right");
  Entity* f = world.CreateEntity("f");
  f->transform().SetRotation(Quaternion::Euler(0, 0, 90));
  f->transform().Rotate(Vector3{90, 0, 0}, Space::Self);  // pitch about local x (world up)
  ExpectNear(f->transform().forward(), {1, 0, 0}, "local x of a rolled entity is world up");
  Entity* g = world.CreateEntity("g");
  g->transform().SetRotation(Quaternion::Euler(0, 0, 90));
  g->transform().Rotate(Vector3{0, 90, 0}, Space::Self);  // about local y (world -x)
  ExpectNear(g->transform().forward(), {0, 1, 0}, "local yaw of a rolled entity lifts forward");
  // Only a difference is required of the version, not a particular step.
  const uint32_t v = f->transform().version();
  f->transform().SetLocalPosition({1, 0, 0});
  EXPECT_NE(f->transform().version(), v);
}

// A watcher hears of each kind of change once, then nothing until it re-arms the transform; a
// change to a parent reaches a watched child, and a layer change counts too.
TEST_F(EngineTest, AWatcherIsToldOncePerArmingOfEachChange) {
  struct Recorder final : TransformWatcher {
    std::vector<std::string> heard;
    // Logs the name of the transform it was handed, which shows that a change to the parent is
    // reported as the child's.
    void TransformChanged(Transform& t) override { heard.push_back(t.entity().name()); }
  } recorder;
  Entity* parent = world.CreateEntity("parent");
  Entity* child = world.CreateEntity("child", parent);
  // Setting a watcher also arms it: the first case is heard without a call to RearmWatcher.
  child->transform().SetWatcher(&recorder);
  EXPECT_EQ(child->transform().watcher(), &recorder);
  using Change = void (*)(Entity & parent, Entity & child);
  // Each change runs three times. The pose rows write the same values again and must still be
  // reported, while a repeated layer is no change, so the layer row alternates between 4 and 5.
  const struct {
    const char* what;
    Change change;
  } cases[] = {
      {"moved",
       [](Entity&, Entity& c) {
         c.transform().SetPosition({1, 2, 3});
       }},
      {"turned",
       [](Entity&, Entity& c) { c.transform().SetRotation(Quaternion::Euler(0, 30, 0)); }},
      {"scaled",
       [](Entity&, Entity& c) {
         c.transform().SetLocalScale({2, 2, 2});
       }},
      {"parent moved",
       [](Entity& p, Entity&) {
         p.transform().SetPosition({5, 0, 0});
       }},
      {"parent scaled",
       [](Entity& p, Entity&) {
         p.transform().SetLocalScale({3, 1, 1});
       }},
      {"re-parented", [](Entity& p, Entity& c) { c.SetParent(c.parent() ? nullptr : &p); }},
      {"layer", [](Entity&, Entity& c) { c.SetLayer(c.layer() == 4 ? 5 : 4); }},
  };
  for (const auto& c : cases) {
    recorder.heard.clear();
    child->transform().position();  // what a watcher does: read the pose, cleaning the caches
    c.change(*parent, *child);
    c.change(*parent, *child);
    EXPECT_EQ(recorder.heard, std::vector<std::string>{"child"}) << c.what << ": told once";
    child->transform().RearmWatcher();
    child->transform().position();
    c.change(*parent, *child);
    EXPECT_EQ(recorder.heard.size(), 2u) << c.what << ": told again after re-arming";
    child->transform().RearmWatcher();
    // Three runs of the re-parenting row leave the child without a parent, so it is put back. That
    // is itself a change and uses up the arming, hence the second RearmWatcher.
    if (!child->parent()) child->SetParent(parent);
    child->transform().RearmWatcher();
  }
  recorder.heard.clear();
  // The watcher is still armed here, so silence means the layer call reported nothing.
  child->SetLayer(child->layer());
  EXPECT_TRUE(recorder.heard.empty()) << "the same layer again is no change";
  // recorder is a local variable, so the transform must let go of it before the test returns.
  child->transform().SetWatcher(nullptr);
  child->transform().SetPosition({9, 9, 9});
  EXPECT_TRUE(recorder.heard.empty()) << "no longer watched";
  EXPECT_EQ(child->transform().watcher(), nullptr);
}

}  // namespace
}  // namespace gb::test
