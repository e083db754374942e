// Many entities coming and going: order of children and top-level entities, sibling indices,
// routines of the dying, and stale routine ids.
#include "EngineFixture.h"

namespace gb::test {
namespace {

std::vector<std::string> Names(const std::vector<Entity*>& list) {
  std::vector<std::string> out;
  for (Entity* e : list) out.push_back(e->name());
  return out;
}

void ExpectIndicesMatch(const std::vector<Entity*>& list) {
  for (size_t i = 0; i < list.size(); ++i)
    EXPECT_EQ(list[i]->siblingIndex(), static_cast<int>(i)) << list[i]->name();
}

// Logs its id on every update; on the frame set in `act` it switches the listed components.
class Orderer : public Component {
  GB_COMPONENT(Orderer, Component)
 public:
  int id = 0;
  std::vector<int>* log = nullptr;
  std::vector<std::pair<Component*, bool>> act;  // each component and its new enabled flag
  void Update() override {
    log->push_back(id);
    for (auto& [c, on] : act) c->SetEnabled(on);
    act.clear();
  }
};

TEST_F(EngineTest, UpdatesKeepEnableOrderAcrossFreesAndSwitchesDuringTheWalk) {
  std::vector<int> log;
  std::vector<Orderer*> o;
  auto make = [&](int id) {
    Orderer* c = world.CreateEntity("o" + std::to_string(id))->AddComponent<Orderer>();
    c->id = id;
    c->log = &log;
    return c;
  };
  for (int i = 0; i < 10; ++i) o.push_back(make(i));
  auto frame = [&] {
    log.clear();
    world.Tick(1.0f / 60);
    return log;
  };
  EXPECT_EQ(frame(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Destroyed ones stop at once; their gaps go while the others keep their order.
  world.Destroy(&o[2]->entity());
  world.Destroy(&o[3]->entity());
  world.Destroy(&o[7]->entity(), 0.01f);
  EXPECT_EQ(frame(), (std::vector<int>{0, 1, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(frame(), (std::vector<int>{0, 1, 4, 5, 6, 8, 9}));
  // Switched off during the walk: one already updated (1) and one still ahead (8).
  o[5]->act = {{o[1], false}, {o[8], false}};
  EXPECT_EQ(frame(), (std::vector<int>{0, 1, 4, 5, 6, 9}));
  // A newcomer starts before this frame's updates; the switched-on ones join after it.
  make(10);
  o[0]->act = {{o[8], true}, {o[1], true}};
  EXPECT_EQ(frame(), (std::vector<int>{0, 4, 5, 6, 9, 10, 8, 1}));
  world.Destroy(&o[4]->entity());
  EXPECT_EQ(frame(), (std::vector<int>{0, 5, 6, 9, 10, 8, 1}));
  EXPECT_EQ(frame(), (std::vector<int>{0, 5, 6, 9, 10, 8, 1}));
}

TEST_F(EngineTest, RecycledMemoryNeverRevivesAStaleHandle) {
  Entity* first = world.CreateEntity("first");
  Recorder* rec = first->AddComponent<Recorder>();
  const Handle<Entity> oldEntity = first;
  const Handle<Component> oldComponent = rec;
  const void* entityMemory = first;
  const void* componentMemory = rec;
  world.Destroy(first);
  world.Tick(1.0f / 60);
  Entity* second = world.CreateEntity("second");
  Recorder* rec2 = second->AddComponent<Recorder>();
  // The pool hands the freed blocks to the next entity and component of their sizes (under
  // AddressSanitizer the pool is off, so that a use after free is caught)...
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(static_cast<const void*>(second), entityMemory);
  EXPECT_EQ(static_cast<const void*>(rec2), componentMemory);
#else
  (void)entityMemory;
  (void)componentMemory;
#endif
  // ...and handles of the dead still read null: they hold a slot and its generation.
  EXPECT_EQ(oldEntity.Get(), nullptr);
  EXPECT_EQ(oldComponent.Get(), nullptr);
  EXPECT_EQ(Handle<Entity>(second).Get(), second);
  EXPECT_EQ(second->name(), "second");
  EXPECT_EQ(second->tag(), "Untagged");
  EXPECT_EQ(rec2->label, "r");
}

TEST_F(EngineTest, DestroyingSomeChildrenAndRootsKeepsTheOthersInOrder) {
  Entity* parent = world.CreateEntity("p");
  std::vector<Entity*> kids, tops;
  for (int i = 0; i < 8; ++i) kids.push_back(world.CreateEntity("c" + std::to_string(i), parent));
  for (int i = 0; i < 6; ++i) tops.push_back(world.CreateEntity("t" + std::to_string(i)));
  // Children of a destroyed child go with it; a child and its own parent destroyed together.
  world.CreateEntity("grandchild", kids[3]);
  for (int i : {0, 3, 4, 7}) world.Destroy(kids[i]);
  world.Destroy(tops[1]);
  world.Destroy(tops[4]);
  EXPECT_EQ(parent->childCount(), 8) << "destroyed entities stay listed until the frame ends";
  world.Tick(0.02f);
  EXPECT_EQ(Names(parent->children()), (std::vector<std::string>{"c1", "c2", "c5", "c6"}));
  EXPECT_EQ(Names(world.roots()), (std::vector<std::string>{"p", "t0", "t2", "t3", "t5"}));
  ExpectIndicesMatch(parent->children());
  ExpectIndicesMatch(world.roots());
  EXPECT_EQ(parent->GetChild(2)->name(), "c5");
  EXPECT_EQ(parent->GetChild(4), nullptr);
  EXPECT_EQ(parent->GetChild(-1), nullptr);
  EXPECT_EQ(world.entityCount(), 1u + 4u + 4u);

  // New ones go last, in both lists, and moving and re-parenting keep the indices right.
  Entity* late = world.CreateEntity("late", parent);
  parent->GetChild(0)->SetSiblingIndex(3);
  EXPECT_EQ(Names(parent->children()), (std::vector<std::string>{"c2", "c5", "c6", "c1", "late"}));
  late->SetSiblingIndex(0);
  EXPECT_EQ(Names(parent->children()), (std::vector<std::string>{"late", "c2", "c5", "c6", "c1"}));
  parent->GetChild(2)->SetParent(nullptr);
  EXPECT_EQ(Names(world.roots()), (std::vector<std::string>{"p", "t0", "t2", "t3", "t5", "c5"}));
  world.roots()[1]->SetParent(parent);
  EXPECT_EQ(Names(world.roots()), (std::vector<std::string>{"p", "t2", "t3", "t5", "c5"}));
  EXPECT_EQ(Names(parent->children()), (std::vector<std::string>{"late", "c2", "c6", "c1", "t0"}));
  ExpectIndicesMatch(parent->children());
  ExpectIndicesMatch(world.roots());
}

class ChurnProbe : public Component {
  GB_COMPONENT(ChurnProbe, Component)
 public:
  std::vector<std::string>* log = nullptr;
  std::string label;
  int resumes = 0;
  Routine Forever() {
    for (;;) {
      co_await NextFrame();
      ++resumes;
      log->push_back(label);
    }
  }
  // Destroys its own entity before its first wait, then waits: it must never resume.
  Routine DestroyFirst() {
    world().Destroy(&entity());
    co_await NextFrame();
    ++resumes;
  }
  // Stops every routine of its component, itself included, from inside.
  Routine StopAllFromInside() {
    co_await NextFrame();
    ++resumes;
    StopAllRoutines();
    co_await NextFrame();
    ++resumes;
  }
  void OnDestroy() override {
    if (log) log->push_back(label + ".OnDestroy");
  }
};

TEST_F(EngineTest, RoutinesEndWithTheirOwnerAndTheRestResumeInStartOrder) {
  std::vector<std::string>& log = Calls();  // outlives the world
  std::vector<ChurnProbe*> probes;
  for (int i = 0; i < 6; ++i) {
    auto* p = world.CreateEntity("e" + std::to_string(i))->AddComponent<ChurnProbe>();
    p->log = &log;
    p->label = std::to_string(i);
    probes.push_back(p);
  }
  // Started in an order unlike creation order.
  for (int i : {4, 1, 5, 0, 3, 2}) probes[i]->StartRoutine(probes[i]->Forever());
  world.Tick(0.02f);
  EXPECT_EQ(log, (std::vector<std::string>{"4", "1", "5", "0", "3", "2"}));
  log.clear();
  world.Destroy(&probes[5]->entity());
  world.Destroy(probes[0]);
  world.Tick(0.02f);
  EXPECT_EQ(log, (std::vector<std::string>{"4", "1", "3", "2", "0.OnDestroy", "5.OnDestroy"}));
  log.clear();
  // A fresh routine of another component after slots were freed resumes after the old ones.
  probes[2]->StartRoutine(probes[2]->Forever());
  world.Tick(0.02f);
  EXPECT_EQ(log, (std::vector<std::string>{"4", "1", "3", "2", "2"}));
}

TEST_F(EngineTest, RoutinesThatEndTheirOwnerOrThemselvesFromInsideStop) {
  auto* a = world.CreateEntity("a")->AddComponent<ChurnProbe>();
  a->StartRoutine(a->DestroyFirst());
  auto* b = world.CreateEntity("b")->AddComponent<ChurnProbe>();
  b->StartRoutine(b->StopAllFromInside());
  std::vector<std::string>& log = Calls();  // outlives the world
  b->log = &log;
  b->label = "b";
  b->StartRoutine(b->Forever());
  for (int i = 0; i < 4; ++i) world.Tick(0.02f);
  EXPECT_EQ(world.Find("a"), nullptr);
  EXPECT_EQ(b->resumes, 1) << "stopping every routine from inside one ends that one too";
  EXPECT_TRUE(log.empty()) << "the other routine of the component was stopped before resuming";
}

TEST_F(EngineTest, AStaleRoutineIdStopsNothing) {
  auto* p = world.CreateEntity("p")->AddComponent<ChurnProbe>();
  std::vector<std::string>& log = Calls();  // outlives the world
  p->log = &log;
  p->label = "p";
  const RoutineId old = p->StartRoutine(p->Forever());
  p->StopRoutine(old);
  const RoutineId fresh = p->StartRoutine(p->Forever());  // likely the same pool slot
  EXPECT_NE(old, fresh);
  p->StopRoutine(old);
  world.Tick(0.02f);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(p->StartRoutine(Routine{}), 0u);
}

}  // namespace
}  // namespace gb::test
