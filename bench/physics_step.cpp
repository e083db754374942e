// Physics step cost: 800 props (boxes, spheres, capsules) dropped on a ground among 12 walking
// capsule characters, 500 steps at 50 Hz, through our World next to raw Bullet stepping the same
// bodies. The two run interleaved, step by step, so both see the same machine conditions.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/engine/World.h"
#include "platform/physics/Physics.h"

namespace {

using gb::Vector3;
using Clock = std::chrono::steady_clock;

constexpr int kProps = 800;
constexpr int kCharacters = 12;
constexpr int kSteps = 500;
constexpr float kDt = 0.02f;  // s

enum class Kind { Box, Sphere, Capsule };

struct Prop {
  Kind kind;
  Vector3 position;
  float size;  // m: box edge, sphere diameter, capsule height / 2
};

// Columns of props over a 30 x 30 m patch, stacked in the air so they fall and pile up.
std::vector<Prop> Layout() {
  std::vector<Prop> props;
  for (int i = 0; i < kProps; ++i) {
    // Prop 345 is in column 45, layer 3: x = 5 * 3 - 13.5 = 1.5 plus a shift of 0.3, z = -1.5,
    // height 1.5 + 4.8 = 6.3. The 800 props make 8 layers, each 0.1 m further along x than the one
    // below.
    const int column = i % 100, layer = i / 100;
    const float x = static_cast<float>(column % 10) * 3 - 13.5f;
    const float z = static_cast<float>(column / 10) * 3 - 13.5f;
    props.push_back({static_cast<Kind>(i % 3),
                     {x + 0.1f * layer, 1.5f + 1.6f * layer, z},
                     0.6f + 0.05f * static_cast<float>(i % 5)});
  }
  return props;
}

Vector3 CharacterStart(int i) {
  // Spaces the characters 30 degrees apart on a circle of 8 m radius. The point is at foot height,
  // y = 0.
  const float a = static_cast<float>(i) / kCharacters * 2 * gb::Mathf::PI;
  return {std::cos(a) * 8, 0, std::sin(a) * 8};
}

// Each character walks a circle at 2.5 m/s.
Vector3 CharacterVelocity(int i, int step) {
  // The heading turns 0.02 rad per step, 1 rad/s at 50 Hz, which at 2.5 m/s makes a circle of 2.5
  // m radius. The index shifts each character's heading by one radian.
  const float a = static_cast<float>(step) * 0.02f + static_cast<float>(i);
  return {std::cos(a) * 2.5f, 0, std::sin(a) * 2.5f};
}

// Takes a copy, so sorting leaves the caller's samples in step order. The vector must not be
// empty; for 500 samples this is element 250.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double Percentile90(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() * 9 / 10];
}

// ---- ours ---------------------------------------------------------------------------------------

struct Ours {
  // Declared before the world, which is constructed with it.
  gb::Assets assets{"."};
  gb::World world{gb::WorldOptions{}, assets};
  std::vector<gb::Rigidbody*> characters;

  Ours() {
    gb::InstallPhysics(world);
    gb::Entity* ground = world.CreateEntity("Ground");
    // The box is 1 m thick, so its centre at -0.5 puts the top surface at y = 0. The raw side
    // states the same box in half extents.
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<gb::BoxCollider>()->SetSize({200, 1, 200});
    for (const Prop& p : Layout()) {
      gb::Entity* e = world.CreateEntity("Prop");
      e->transform().SetPosition(p.position);
      e->AddComponent<gb::Rigidbody>()->SetMass(5);
      switch (p.kind) {
        case Kind::Box:
          e->AddComponent<gb::BoxCollider>()->SetSize(Vector3::one * p.size);
          break;
        case Kind::Sphere:
          e->AddComponent<gb::SphereCollider>()->SetRadius(p.size / 2);
          break;
        case Kind::Capsule: {
          auto* c = e->AddComponent<gb::CapsuleCollider>();
          // A size of 0.6 gives radius 0.2 and full height 1.2, caps included. The raw capsule has
          // to be changed along with this one.
          c->SetRadius(p.size / 3);
          c->SetHeight(p.size * 2);
        }
      }
    }
    for (int i = 0; i < kCharacters; ++i) {
      gb::Entity* e = world.CreateEntity("Character");
      e->transform().SetPosition(CharacterStart(i));
      auto* rb = e->AddComponent<gb::Rigidbody>();
      rb->SetMass(70);
      rb->SetConstraints(gb::RigidbodyConstraints::FreezeRotation);
      auto* c = e->AddComponent<gb::CapsuleCollider>();
      c->SetRadius(0.3f);
      c->SetHeight(1.8f);
      // Half the height of 1.8, so that the entity's position is at the feet.
      c->SetCenter({0, 0.9f, 0});
      characters.push_back(rb);
    }
  }

  double Step(int step) {
    for (int i = 0; i < kCharacters; ++i) {
      const Vector3 v = CharacterVelocity(i, step);
      // Drives only the horizontal motion and keeps the vertical velocity, so that gravity and
      // contacts still act. This is done before the clock starts, as in the raw version.
      characters[i]->SetVelocity({v.x, characters[i]->velocity().y, v.z});
    }
    const auto t0 = Clock::now();
    world.Tick(kDt);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
};

// ---- raw Bullet ---------------------------------------------------------------------------------

struct Raw {
  // The world below keeps pointers to these four parts, so they must be declared before it, to be
  // built earlier and destroyed later.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<btRigidBody*> characters;

  btRigidBody* Add(std::unique_ptr<btCollisionShape> shape, float mass, Vector3 at) {
    btVector3 inertia(0, 0, 0);
    // A mass of 0 makes a static body in Bullet, used for the ground; its inertia stays zero.
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.get(), inertia);
    info.m_startWorldTransform.setOrigin(btVector3(at.x, at.y, at.z));
    auto body = std::make_unique<btRigidBody>(info);
    body->setSleepingThresholds(0.1f, 0.1f);
    body->setDamping(0, 0.05f);
    world.addRigidBody(body.get());
    // Bullet does not own shapes or bodies, so they are kept here. Moving the pointers leaves the
    // objects where they are, and the addresses given to Bullet stay valid.
    shapes.push_back(std::move(shape));
    bodies.push_back(std::move(body));
    return bodies.back().get();
  }

  Raw() {
    world.setGravity(btVector3(0, -9.81f, 0));
    // Bullet then refreshes bounding boxes only for active bodies, not for sleeping or static
    // ones.
    world.setForceUpdateAllAabbs(false);
    auto ground = std::make_unique<btBoxShape>(btVector3(100, 0.5f, 100));
    Add(std::move(ground), 0, {0, -0.5f, 0});
    for (const Prop& p : Layout()) {
      std::unique_ptr<btCollisionShape> s;
      switch (p.kind) {
        case Kind::Box:
          s = std::make_unique<btBoxShape>(btVector3(1, 1, 1) * (p.size / 2));
          break;
        case Kind::Sphere:
          s = std::make_unique<btSphereShape>(p.size / 2);
          break;
        case Kind::Capsule: {
          const float r = p.size / 3;
          // Bullet's capsule height leaves out the two caps: for size 0.6, 1.2 - 2 * 0.2 = 0.8.
          s = std::make_unique<btCapsuleShape>(r, p.size * 2 - 2 * r);
        }
      }
      Add(std::move(s), 5, p.position);
    }
    for (int i = 0; i < kCharacters; ++i) {
      // 1.2 between the cap centres plus two radii of 0.3 gives 1.8 in all. The body's origin is
      // the capsule's centre, so it starts 0.9 m above the feet.
      btRigidBody* b = Add(std::make_unique<btCapsuleShape>(0.3f, 1.2f), 70,
                           CharacterStart(i) + Vector3(0, 0.9f, 0));
      // Stops all rotation, the counterpart of FreezeRotation, so the characters stay upright.
      b->setAngularFactor(btVector3(0, 0, 0));
      characters.push_back(b);
    }
  }

  ~Raw() {
    // The bodies are declared after the world and so are destroyed before it; without this the
    // world's destructor would reach freed bodies.
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }

  double Step(int step) {
    for (int i = 0; i < kCharacters; ++i) {
      const Vector3 v = CharacterVelocity(i, step);
      btRigidBody* b = characters[i];
      b->setLinearVelocity(btVector3(v.x, b->getLinearVelocity().y(), v.z));
      // Setting a velocity does not wake a sleeping body in Bullet, so a character that had gone
      // to sleep would stand still.
      b->activate(true);
    }
    const auto t0 = Clock::now();
    // With 0 substeps Bullet advances once by exactly kDt and carries no remainder of time into
    // the next call.
    world.stepSimulation(kDt, 0, kDt);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
};

}  // namespace

int main() {
  gb::Log::SetStderrLevel(gb::LogLevel::Warn);
  Ours ours;
  Raw raw;
  std::vector<double> oursMs, rawMs;
  for (int step = 0; step < kSteps; ++step) {
    rawMs.push_back(raw.Step(step));
    oursMs.push_back(ours.Step(step));
  }
  const double o = Median(oursMs), r = Median(rawMs);
  std::printf("physics_step: %d props + %d characters, %d steps at 50 Hz\n", kProps, kCharacters,
              kSteps);
  std::printf("  ours (World::Tick)  median %7.3f ms   p90 %7.3f ms\n", o, Percentile90(oursMs));
  std::printf("  raw Bullet          median %7.3f ms   p90 %7.3f ms\n", r, Percentile90(rawMs));
  // Medians of 1.08 ms and 1.00 ms print as 1.080 and +8.0 %. The aim is only printed; the exit
  // code is 0 whatever the ratio.
  std::printf("  ratio               %.3f  (overhead %+.1f %%, aim at most +10 %%)\n", o / r,
              (o / r - 1) * 100);
  return 0;
}
