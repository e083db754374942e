// Shared fixture: a world with physics, builders for the usual bodies, and an event recorder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/World.h"
#include "platform/physics/Physics.h"

namespace gb::test {

// Logs every physics callback its entity receives as "Event:otherEntity" (also into `sink`,
// which outlives the component when a test destroys its entity).
class EventLog : public Component {
  GB_COMPONENT(EventLog, Component)
 public:
  std::vector<std::string> lines;
  std::vector<Collision> collisions;  // OnCollisionEnter/Exit arguments, in order
  std::vector<std::string>* sink = nullptr;
  void Log(std::string line) {
    if (sink) sink->push_back(line);
    lines.push_back(std::move(line));
  }
  void OnTriggerEnter(Collider& o) override { Log("TriggerEnter:" + o.entity().name()); }
  void OnTriggerStay(Collider& o) override { Log("TriggerStay:" + o.entity().name()); }
  void OnTriggerExit(Collider& o) override { Log("TriggerExit:" + o.entity().name()); }
  void OnCollisionEnter(const Collision& c) override {
    Log("CollisionEnter:" + c.collider->entity().name());
    collisions.push_back(c);
  }
  void OnCollisionExit(const Collision& c) override {
    Log("CollisionExit:" + c.collider->entity().name());
    collisions.push_back(c);
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const auto& l : lines) n += l == line;
    return n;
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  static constexpr float kDt = 0.02f;  // s, the world's fixed step

  PhysicsTest() : assets(GRAVBOX_TEST_DIR "/platform/physics"), world(Options(), assets) {
    RegisterPhysicsTypes(assets.types());
    physics = InstallPhysics(world);
  }
  static WorldOptions Options() {
    WorldOptions o;
    o.name = "physics-test";
    return o;
  }

  // One frame of exactly one physics step.
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) world.Tick(kDt);
  }

  Entity* Ground(float topY = 0, int layer = 0) {
    Entity* e = world.CreateEntity("Ground");
    e->SetLayer(layer);
    e->transform().SetPosition({0, topY - 0.5f, 0});
    e->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
    return e;
  }
  // A body with a box collider; mass 0 makes a static box.
  Entity* Box(const std::string& name, Vector3 position, Vector3 size = Vector3::one,
              float mass = 1, bool gravity = true) {
    Entity* e = world.CreateEntity(name);
    e->transform().SetPosition(position);
    if (mass > 0) {
      auto* rb = e->AddComponent<Rigidbody>();
      rb->SetMass(mass);
      rb->SetUseGravity(gravity);
    }
    e->AddComponent<BoxCollider>()->SetSize(size);
    return e;
  }
  Entity* Ball(const std::string& name, Vector3 position, float radius = 0.5f, float mass = 1,
               bool gravity = true) {
    Entity* e = world.CreateEntity(name);
    e->transform().SetPosition(position);
    if (mass > 0) {
      auto* rb = e->AddComponent<Rigidbody>();
      rb->SetMass(mass);
      rb->SetUseGravity(gravity);
    }
    e->AddComponent<SphereCollider>()->SetRadius(radius);
    return e;
  }
  static Rigidbody* Body(Entity* e) { return e->GetComponent<Rigidbody>(); }

  Assets assets;
  World world;
  Physics* physics = nullptr;
};

inline void ExpectNear(Vector3 a, Vector3 b, float tolerance, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

}  // namespace gb::test
