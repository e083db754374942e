/*
 * Checks when coroutines started on a component resume and what ends them. A routine suspends on
 * Wait or NextFrame, and Tick resumes it and records the frame number. Destroying the entity,
 * deactivating it or stopping the routine by id ends it.
 */
#include "EngineFixture.h"

namespace gb::test {
namespace {

class Waiter : public Component {
  GB_COMPONENT(Waiter, Component)
 public:
  std::vector<int> resumedFrames;
  bool finished = false;
  // The argument is taken by value, so it is copied into the coroutine and stays valid across the
  // suspension.
  Routine WaitThenMark(float seconds) {
    co_await Wait(seconds);
    resumedFrames.push_back(world().time().frameCount);
    finished = true;
  }
  // Has no exit of its own, so a frame count that stops growing shows that the routine was ended
  // from outside.
  Routine Forever() {
    for (;;) {
      co_await NextFrame();
      resumedFrames.push_back(world().time().frameCount);
    }
  }
};

TEST_F(EngineTest, RoutineWaitTiming) {
  struct Case {
    float wait, frame;
    int framesAfterStart;
  };
  // A 0 s wait resumes next frame; a 0.5 s wait with 0.2 s frames resumes on the third frame.
  for (Case c : {Case{0, 0.2f, 1}, Case{0.5f, 0.2f, 3}, Case{0.2f, 0.2f, 1}, Case{1, 0.1f, 10}}) {
    Assets a(GRAVBOX_TEST_DIR "/platform/engine/data");
    World w(Options(), a);
    auto* waiter = w.CreateEntity("w")->AddComponent<Waiter>();
    w.Tick(c.frame);
    const int startFrame = w.time().frameCount;
    waiter->StartRoutine(waiter->WaitThenMark(c.wait));
    // The cap of 20 frames turns a routine that never resumes into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 20 && !waiter->finished; ++i) w.Tick(c.frame);
    ASSERT_EQ(waiter->resumedFrames.size(), 1u) << "wait " << c.wait;
    EXPECT_EQ(waiter->resumedFrames[0] - startFrame, c.framesAfterStart) << "wait " << c.wait;
  }
}

TEST_F(EngineTest, RoutineEndsWithItsEntityOrDeactivation) {
  auto* a = world.CreateEntity("a")->AddComponent<Waiter>();
  auto* b = world.CreateEntity("b")->AddComponent<Waiter>();
  a->StartRoutine(a->Forever());
  b->StartRoutine(b->Forever());
  world.Tick(0.02f);
  world.Tick(0.02f);
  EXPECT_EQ(a->resumedFrames.size(), 2u);
  world.Destroy(&a->entity());
  // Ended by deactivation, unlike the other, whose entity is destroyed. Activating it again below
  // must not revive the routine, so its count stays at 2.
  b->entity().SetActive(false);
  world.Tick(0.02f);
  b->entity().SetActive(true);
  world.Tick(0.02f);
  EXPECT_EQ(b->resumedFrames.size(), 2u) << "deactivation ends the routine for good";
}

TEST_F(EngineTest, StopRoutineByIdLeavesOthers) {
  auto* w = world.CreateEntity("a")->AddComponent<Waiter>();
  const RoutineId id = w->StartRoutine(w->Forever());
  w->StartRoutine(w->WaitThenMark(0.04f));
  w->StopRoutine(id);
  for (int i = 0; i < 3; ++i) world.Tick(0.02f);
  EXPECT_TRUE(w->finished);
  // The single entry comes from the timed routine. The stopped one would have added an entry per
  // frame.
  EXPECT_EQ(w->resumedFrames.size(), 1u);
}

}  // namespace
}  // namespace gb::test
