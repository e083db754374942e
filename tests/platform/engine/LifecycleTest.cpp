/*
 * Checks when components receive their lifecycle calls and how entities are activated, destroyed
 * and found. Tests create entities in a world, change their state and step it with Tick, then
 * compare the shared call log, the update counters or what handles and lookups return. State
 * changes such as disabling or destroying take effect at once, while Start, the updates and the
 * final removal wait for a Tick. Raw pointers to a destroyed object are therefore read only before
 * the next Tick, and handles are used after it.
 */
#include "EngineFixture.h"

namespace gb::test {
namespace {

using Strings = std::vector<std::string>;

// Samples the clock from inside each fixed step, since the values seen there differ from those
// left after the frame.
class Probe : public Component {
  GB_COMPONENT(Probe, Component)
 public:
  std::vector<float> fixedTimes, deltas;
  void FixedUpdate() override {
    fixedTimes.push_back(world().time().fixedTime);
    deltas.push_back(world().time().deltaTime);
  }
};

TEST_F(EngineTest, LifecycleOrderAcrossCreationActivationDisableAndDestroy) {
  struct Case {
    const char* what;
    std::function<void(World&)> act;
    Strings expected;
  };
  const std::vector<Case> cases = {
      {"created active: Awake, OnEnable, then Start on the first frame",
       [](World& w) {
         w.CreateEntity("a")->AddComponent<Recorder>();
         // Markers go into the same log as the calls, so their position proves what ran before the
         // frame and what ran during it.
         Calls().push_back("tick");
         w.Tick(0.02f);
       },
       {"r.Awake", "r.OnEnable", "tick", "r.Start"}},
      {"created under an inactive parent: Awake only, OnEnable and Start on activation",
       [](World& w) {
         Entity* p = w.CreateEntity("p");
         // The parent is switched off before the child exists, so the child is never active until
         // the activation below.
         p->SetActive(false);
         w.CreateEntity("c", p)->AddComponent<Recorder>();
         w.Tick(0.02f);
         Calls().push_back("activate");
         p->SetActive(true);
         w.Tick(0.02f);
       },
       {"r.Awake", "activate", "r.OnEnable", "r.Start"}},
      {"disabled component: OnDisable; enabled again: OnEnable without a second Start",
       [](World& w) {
         auto* r = w.CreateEntity("a")->AddComponent<Recorder>();
         w.Tick(0.02f);
         // Both switches happen between two frames, yet each is reported. They are not merged into
         // "no change".
         r->SetEnabled(false);
         r->SetEnabled(true);
         w.Tick(0.02f);
       },
       {"r.Awake", "r.OnEnable", "r.Start", "r.OnDisable", "r.OnEnable"}},
      {"destroy: OnDisable at once, OnDestroy at the end of the frame",
       [](World& w) {
         Entity* e = w.CreateEntity("a");
         e->AddComponent<Recorder>();
         w.Tick(0.02f);
         w.Destroy(e);
         Calls().push_back("after Destroy");
         w.Tick(0.02f);
       },
       {"r.Awake", "r.OnEnable", "r.Start", "r.OnDisable", "after Destroy", "r.OnDestroy"}},
      {"destroyed before its first frame: never started",
       [](World& w) {
         Entity* e = w.CreateEntity("a");
         e->AddComponent<Recorder>();
         // OnDisable and OnDestroy still arrive although Start never ran, so cleanup code can't
         // assume that Start has happened.
         w.Destroy(e);
         w.Tick(0.02f);
       },
       {"r.Awake", "r.OnEnable", "r.OnDisable", "r.OnDestroy"}},
      {"disabled before its first frame: Start waits for enabling",
       [](World& w) {
         auto* r = w.CreateEntity("a")->AddComponent<Recorder>();
         r->SetEnabled(false);
         w.Tick(0.02f);
         Calls().push_back("enable");
         r->SetEnabled(true);
         w.Tick(0.02f);
       },
       {"r.Awake", "r.OnEnable", "r.OnDisable", "enable", "r.OnEnable", "r.Start"}},
  };
  for (const Case& c : cases) {
    // No component types are registered with these assets. That is enough here because the cases
    // add components by C++ type and load no data.
    Assets a(GRAVBOX_TEST_DIR "/platform/engine/data");
    World w(Options(), a);
    // Drops whatever the previous case left in the shared log.
    Calls().clear();
    c.act(w);
    EXPECT_EQ(Calls(), c.expected) << c.what;
  }
}

TEST_F(EngineTest, OnlyActiveEnabledStartedComponentsUpdate) {
  auto* on = world.CreateEntity("on")->AddComponent<Recorder>();
  auto* off = world.CreateEntity("off")->AddComponent<Recorder>();
  off->SetEnabled(false);
  Entity* hidden = world.CreateEntity("hidden");
  auto* inHidden = world.CreateEntity("child", hidden)->AddComponent<Recorder>();
  // Hidden only after the child's component was added, so that component was enabled once but is
  // inactive before its first frame.
  hidden->SetActive(false);
  world.Tick(0.05f);  // two fixed steps of 0.02 s fit in 0.05 s
  EXPECT_EQ(on->updates, 1);
  EXPECT_EQ(on->lateUpdates, 1);
  EXPECT_EQ(on->fixedUpdates, 2);
  EXPECT_EQ(off->updates, 0);
  EXPECT_EQ(inHidden->updates, 0);
  EXPECT_FALSE(inHidden->isActiveAndEnabled());
  // 0.05 s minus two steps leaves 0.01 s; adding 0.03 s gives 0.04 s, which is exactly two more
  // steps.
  world.Tick(0.03f);  // the leftover 0.01 s plus 0.03 s hold two more steps
  EXPECT_EQ(on->fixedUpdates, 4);
}

TEST_F(EngineTest, FixedTimeIsTheStartOfTheLatestStep) {
  auto* p = world.CreateEntity("p")->AddComponent<Probe>();
  world.Tick(0.05f);
  ASSERT_EQ(p->fixedTimes.size(), 2u);
  EXPECT_FLOAT_EQ(p->fixedTimes[0], 0.0f);
  EXPECT_FLOAT_EQ(p->fixedTimes[1], 0.02f);
  EXPECT_FLOAT_EQ(p->deltas[0], 0.02f);  // deltaTime reads the step inside FixedUpdate
  // Once the frame is over the clock reads the frame's length again, not the fixed step.
  EXPECT_FLOAT_EQ(world.time().deltaTime, 0.05f);
}

TEST_F(EngineTest, HandlesReadNullAfterDestroyAndSlotsAreReused) {
  Entity* e = world.CreateEntity("a");
  auto* r = e->AddComponent<Recorder>();
  Handle<Entity> he = e;
  Handle<Recorder> hr = r;
  EXPECT_EQ(he.Get(), e);
  EXPECT_EQ(hr.Get(), r);
  world.Destroy(e);
  EXPECT_EQ(he.Get(), nullptr) << "null as soon as it is destroyed";
  EXPECT_EQ(hr.Get(), nullptr);
  // The raw pointer is still readable here because removal waits for the end of the frame. After
  // the Tick below only the handle is consulted.
  EXPECT_TRUE(e->destroyed());
  EXPECT_FALSE(e->activeInHierarchy());
  world.Tick(0.02f);
  Entity* reuse = world.CreateEntity("b");  // may take the freed slot
  EXPECT_EQ(he.Get(), nullptr) << "a reused slot has a new generation";
  EXPECT_NE(Handle<Entity>(reuse).Get(), nullptr);
  EXPECT_EQ(world.Find("a"), nullptr);
}

TEST_F(EngineTest, DestroyingAComponentKeepsItsEntity) {
  Entity* e = world.CreateEntity("a");
  auto* r = e->AddComponent<Recorder>();
  world.Destroy(r);
  // The lookup skips a destroyed component immediately, while the component list is checked only
  // after the frame that removes it.
  EXPECT_EQ(e->GetComponent<Recorder>(), nullptr);
  world.Tick(0.02f);
  EXPECT_TRUE(e->components().empty());
  EXPECT_EQ(world.Find("a"), e);
}

TEST_F(EngineTest, DelayedDestroyHappensAfterItsTime) {
  Entity* e = world.CreateEntity("a");
  Handle<Entity> h = e;
  world.Destroy(e, 0.1f);
  // Four frames reach 0.08 s, short of the 0.1 s delay. The fifth lands on about 0.1 s, where
  // rounding could go either way, so the result is checked after the sixth, at 0.12 s.
  for (int i = 0; i < 4; ++i) world.Tick(0.02f);
  EXPECT_NE(h.Get(), nullptr);
  world.Tick(0.02f);
  world.Tick(0.02f);
  EXPECT_EQ(h.Get(), nullptr);
}

TEST_F(EngineTest, ActiveInHierarchyFollowsAncestors) {
  Entity* a = world.CreateEntity("a");
  Entity* b = world.CreateEntity("b", a);
  Entity* c = world.CreateEntity("c", b);
  b->SetActive(false);
  EXPECT_TRUE(a->activeInHierarchy());
  EXPECT_FALSE(c->activeInHierarchy());
  EXPECT_TRUE(c->activeSelf());
  // Only the parent changes. The entity's own flag was true throughout, so leaving the inactive
  // branch is enough to make it active.
  c->SetParent(a);
  EXPECT_TRUE(c->activeInHierarchy()) << "re-parented out of the inactive branch";
  EXPECT_EQ(world.Find("c"), c);
  EXPECT_EQ(world.Find("b"), nullptr) << "Find sees active entities only";
  EXPECT_EQ(world.FindIncludingInactive("b"), b);
  // A slash separates parent and child names, and the inactive last entity is still found.
  EXPECT_EQ(world.FindIncludingInactive("a/b"), b);
}

}  // namespace
}  // namespace gb::test
