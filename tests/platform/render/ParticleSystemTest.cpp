// ParticleSystem simulation, headless: emission, life, motion, spaces, stopping, auto-destroy and
// the quality level's budget.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HeadlessFixture.h"
#include "platform/render/ParticleSystem.h"

namespace gb::test {
namespace {

class ParticleSystemTest : public HeadlessFixture {
 protected:
  // Gives a system whose particles stand still and live 10 s, longer than these tests run, so
  // counts change through emission alone. Tests about motion or death override the speed or
  // lifetime. Equal ends of a range leave no randomness.
  ParticleSystem* Add(Vector3 at = Vector3::zero) {
    Entity* e = world->CreateEntity("Effect");
    e->transform().SetPosition(at);
    auto* ps = e->AddComponent<ParticleSystem>();
    ps->startLifetime = {10, 10};
    ps->startSpeed = {0, 0};
    return ps;
  }
};

// Nothing dies within the 1.1 s of frames, so the counts add up: 10 at t = 0, 5 more at 0.5 s, and
// 10 more when the second cycle begins, 25 in all.
TEST_F(ParticleSystemTest, BurstsFireOncePerCycleAndRateEmitsContinuously) {
  ParticleSystem* burst = Add();
  burst->duration = 1;
  burst->looping = true;
  burst->bursts = {{0, 10}, {0.5f, 5}};
  ParticleSystem* stream = Add();
  stream->duration = 10;
  stream->emissionRate = 50;  // per second
  Frames(1, 0.1f);
  EXPECT_EQ(burst->particleCount(), 10);
  Frames(5, 0.1f);  // t = 0.6: the 0.5 s burst too
  EXPECT_EQ(burst->particleCount(), 15);
  Frames(5, 0.1f);  // t = 1.1: the second cycle's first burst
  EXPECT_EQ(burst->particleCount(), 25);
  EXPECT_NEAR(stream->particleCount(), 55, 1);  // 1.1 s at 50 per second

  // One long frame still fires every burst of the cycles it covers, once each.
  ParticleSystem* longFrame = Add();
  longFrame->duration = 1;
  longFrame->looping = true;
  longFrame->bursts = {{0.25f, 1}};
  // With a cycle of 1 s, the 2.5 s step passes 0.25, 1.25 and 2.25, hence three particles. Calling
  // Simulate directly advances this system without ticking the world.
  longFrame->Simulate(2.5f);
  EXPECT_EQ(longFrame->particleCount(), 3);
}

TEST_F(ParticleSystemTest, ParticlesMoveUnderGravityAndDragAndFadeAndGrowOverTheirLife) {
  ParticleSystem* ps = Add({0, 10, 0});
  ps->shape = ParticleShape::Point;
  ps->startSpeed = {0, 0};
  ps->startLifetime = {2, 2};
  ps->startSize = {1, 1};
  ps->endSize = 3;
  ps->startColor = Color(1, 0, 0, 1);
  ps->endColor = Color(0, 0, 1, 0);
  ps->gravityModifier = 1;
  // Stop keeps the system from emitting by itself; Emit still works on a stopped system, so
  // exactly one particle is followed.
  ps->Stop();
  ps->Emit(1);
  for (int i = 0; i < 50; ++i) ps->Simulate(0.02f);  // 1 s of free fall
  ASSERT_EQ(ps->particleCount(), 1);
  const auto& p = ps->particles()[0];
  // Exact free fall gives 10 - 4.905 = 5.095. Steps of 0.02 s can miss that by about 0.1, which
  // the tolerance of 0.15 allows.
  EXPECT_NEAR(ps->WorldPositionOf(p).y, 10 - 0.5f * 9.81f, 0.15f);
  // At 1 s of a 2 s life the particle is halfway, so its size is 1 + (3 - 1) * 0.5 = 2, and the
  // colour channels are halfway too.
  EXPECT_NEAR(ps->SizeOf(p), 2.0f, 1e-3f);
  const Color c = ps->ColorOf(p);
  EXPECT_NEAR(c.a, 0.5f, 1e-3f);
  // ColorOf multiplies red and blue by the particle's own shade, so it is divided out here. Alpha
  // is not shaded and is compared directly.
  EXPECT_NEAR(c.r / p.shade, 0.5f, 1e-3f);
  EXPECT_NEAR(c.b / p.shade, 0.5f, 1e-3f);
  // Drag slows: v <- v / (1 + drag dt) each step.
  ps->gravityModifier = 0;
  ps->drag = 1;
  const float v0 = ps->particles()[0].velocity.y;
  ps->Simulate(0.1f);
  // Dividing by 1 + drag * dt, here 1.1, can never reverse the velocity however long the step,
  // which subtracting drag * dt * v could.
  EXPECT_NEAR(ps->particles()[0].velocity.y, v0 / 1.1f, 1e-3f);
  // Its age is then 1 + 0.1 + 1.2 = 2.3 s.
  for (int i = 0; i < 60; ++i) ps->Simulate(0.02f);  // past its 2 s life
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticleSystemTest, LocalSpaceParticlesFollowTheEntityAndWorldSpaceOnesStayBehind) {
  ParticleSystem* local = Add({0, 0, 0});
  local->simulationSpace = ParticleSpace::Local;
  ParticleSystem* worldly = Add({0, 0, 0});
  worldly->simulationSpace = ParticleSpace::World;
  // The order matters: each particle is emitted at the origin and the entity moves afterwards,
  // with no simulation step between, so any difference in x comes from the simulation space alone.
  for (auto* ps : {local, worldly}) {
    ps->shape = ParticleShape::Point;
    ps->Stop();
    ps->Emit(1);
    ps->transform().SetPosition({5, 0, 0});
  }
  EXPECT_NEAR(local->WorldPositionOf(local->particles()[0]).x, 5, 1e-4f);
  EXPECT_NEAR(worldly->WorldPositionOf(worldly->particles()[0]).x, 0, 1e-4f);
}

TEST_F(ParticleSystemTest, ConeEmissionStaysInsideItsAngleAroundForward) {
  ParticleSystem* ps = Add();
  ps->transform().SetEulerAngles({0, 90, 0});  // forward is +x
  ps->shapeAngle = 20;
  // With no radius and a fixed speed of 1, the velocity's direction is all that varies, and it is
  // never zero, so the angle is defined. The extra 0.01 degrees below is for rounding.
  ps->shapeRadius = 0;
  ps->startSpeed = {1, 1};
  ps->Stop();
  ps->Emit(200);
  for (const auto& p : ps->particles())
    EXPECT_LE(Vector3::Angle(p.velocity, Vector3::right), 20.01f);
}

TEST_F(ParticleSystemTest, StopEndsEmissionAndAutoDestroyRemovesTheEntityWhenTheLastOneDies) {
  ParticleSystem* ps = Add();
  ps->looping = true;
  ps->emissionRate = 100;
  ps->startLifetime = {0.2f, 0.2f};
  ps->autoDestroy = true;
  // A handle is needed because the entity destroys itself: Get() then returns null, while ps would
  // be left dangling.
  Handle<Entity> entity = &ps->entity();
  Frames(5);
  EXPECT_GT(ps->particleCount(), 0);
  ps->Stop();
  const int left = ps->particleCount();
  Frames(1);
  EXPECT_LE(ps->particleCount(), left);  // nothing new
  Frames(20);                            // 0.4 s: all dead
  EXPECT_EQ(entity.Get(), nullptr);

  // A one-shot burst that is not looping ends on its own after its duration.
  ParticleSystem* shot = Add();
  shot->duration = 0.1f;
  shot->bursts = {{0, 4}};
  shot->startLifetime = {0.3f, 0.3f};
  shot->autoDestroy = true;
  Handle<Entity> shotEntity = &shot->entity();
  // Auto-destroy has to wait for both conditions: at 0.2 s the 0.1 s duration is over, but the
  // burst's particles live until about 0.3 s.
  Frames(10);
  EXPECT_NE(shotEntity.Get(), nullptr);  // 0.2 s: particles still alive
  Frames(10);
  EXPECT_EQ(shotEntity.Get(), nullptr);
}

// The budget is shared by all systems. The first takes all but 10 of it, so the second asks for 50
// and gets 10.
TEST_F(ParticleSystemTest, TheQualityBudgetCapsParticlesOverAllSystemsAndDeathsGiveItBack) {
  renderer->quality().SetQualityLevel(0);
  const int budget = renderer->quality().current().particleBudget;
  ParticleSystem* a = Add();
  ParticleSystem* b = Add();
  // Raising each system's own limit to the whole budget makes sure the shared budget is what stops
  // the second Emit.
  a->maxParticles = b->maxParticles = budget;
  a->Stop();
  b->Stop();
  a->Emit(budget - 10);
  b->Emit(50);
  EXPECT_EQ(a->particleCount() + b->particleCount(), budget);
  EXPECT_EQ(renderer->particlesAlive(), budget);
  a->Clear();
  EXPECT_EQ(renderer->particlesAlive(), b->particleCount());
  world->Destroy(&b->entity());
  // The count is read after a tick, by which time the destroyed system has given its particles
  // back. Both systems are stopped, so the tick adds none.
  Frames(1);
  EXPECT_EQ(renderer->particlesAlive(), 0);
}

// Add is not used here, so fields the JSON leaves out keep the component's defaults. A burst is
// written as a pair of time and count: [0, 60] gives 60 particles on the first frame.
TEST_F(ParticleSystemTest, LoadsFromDataWithBurstsAndEnums) {
  const Json j = Json::parse(R"({"name": "Boom", "components": [{"type": "ParticleSystem",
      "duration": 1.5, "bursts": [[0, 60]], "startSpeed": [4, 9], "simulationSpace": "Local",
      "shape": "Sphere", "blend": "Alpha", "autoDestroy": true, "endColor": "#40302000"}]})");
  Entity* e = world->InstantiateJson(j, "boom.json");
  auto* ps = e->GetComponent<ParticleSystem>();
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->bursts.size(), 1u);
  EXPECT_EQ(ps->simulationSpace, ParticleSpace::Local);
  EXPECT_EQ(ps->shape, ParticleShape::Sphere);
  EXPECT_TRUE(ps->isPlaying());  // playOnAwake
  Frames(1);
  EXPECT_EQ(ps->particleCount(), 60);
}

}  // namespace
}  // namespace gb::test
