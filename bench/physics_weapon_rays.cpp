// A shooter's cost per shot: the shotgun's three pellets and the flamethrower's three short rays,
// fired by the real weapon manager (spread, ray casts through our physics layer, the hit rules)
// across a yard of 800 props, next to raw Bullet casting the same rays into a Bullet world built
// from the same shapes. The two sides run interleaved in batches, so both see the same machine.
//
//   bench_weapon_rays [--shots N]
//
// The raw side uses the same exact (GJK) ray test our layer asks Bullet for, so the ratio is
// what the layer and the game's shot logic add on top of Bullet's own work. The world is not
// stepped while shooting (the attack-finish routines simply wait), so both sides keep the same
// resting props.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/GameTypes.h"
#include "game/util/MyUtils.h"
#include "game/weapons/Weapon.h"
#include "game/weapons/WeaponManager.h"
#include "platform/core/Ray.h"
#include "platform/engine/World.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"

namespace {

using gb::Vector3;
using Clock = std::chrono::steady_clock;

constexpr int kProps = 800;
constexpr int kBatch = 100;  // shots per timed batch

enum class Kind { Box, Sphere, Capsule };
struct PropShape {
  Kind kind;
  Vector3 position;
  float size;  // m: box edge, sphere diameter, capsule half-height
};

// 800 props in a 40 x 40 m yard around the shooter, a few stacked, the shooter's line of sight
// crossing the nearest rows within a few metres (so the flame reaches some) and the far ones.
std::vector<PropShape> Layout() {
  std::vector<PropShape> props;
  for (int i = 0; i < kProps; ++i) {
    const int column = i % 400, layer = i / 400;
    const float x = static_cast<float>(column % 20) * 2 - 19;
    const float z = static_cast<float>(column / 20) * 2 - 19 + 3.5f;
    props.push_back({static_cast<Kind>(i % 3),
                     {x, 0.5f + 1.1f * static_cast<float>(layer), z},
                     0.6f + 0.05f * static_cast<float>(i % 5)});
  }
  return props;
}

const Vector3 kEye{0.3f, 1.6f, -22};                          // m
const gb::Quaternion kLook = gb::Quaternion::Euler(4, 0, 0);  // a little down
constexpr float kFov = 60, kAspect = 16.0f / 9;               // the game's view

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// ---- ours: the weapon manager in a world ------------------------------------------------------

struct Ours {
  gb::Assets assets{"."};
  gb::World world{gb::WorldOptions{.name = "bench", .seed = 5}, assets};
  gb::game::WeaponManager* manager = nullptr;
  gb::game::Weapon* shotgun = nullptr;
  gb::game::Weapon* flame = nullptr;
  float aspect = kAspect, nearClip = 0;

  Ours() {
    gb::game::RegisterAllTypes(assets.types());
    gb::InstallPhysics(world);
    // Headless, as in `play --headless` and `sim`: the renderer keeps the list of cameras.
    gb::Renderer::Install(world, nullptr);
    gb::Entity* ground = world.CreateEntity("Ground");
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<gb::BoxCollider>()->SetSize({200, 1, 200});
    for (const PropShape& p : Layout()) {
      gb::Entity* e = world.CreateEntity("Prop");
      e->SetTag("Prop");
      e->transform().SetPosition(p.position);
      e->AddComponent<gb::Rigidbody>()->SetMass(10);
      switch (p.kind) {
        case Kind::Box:
          e->AddComponent<gb::BoxCollider>()->SetSize({p.size, p.size, p.size});
          break;
        case Kind::Sphere:
          e->AddComponent<gb::SphereCollider>()->SetRadius(p.size / 2);
          break;
        case Kind::Capsule: {
          auto* c = e->AddComponent<gb::CapsuleCollider>();
          c->SetRadius(p.size / 3);
          c->SetHeight(p.size * 2);
          break;
        }
      }
    }
    gb::Entity* eye = world.CreateEntity("Main Camera");
    eye->SetTag("MainCamera");
    eye->transform().SetPosition(kEye);
    eye->transform().SetRotation(kLook);
    auto* cam = eye->AddComponent<gb::Camera>();
    cam->fieldOfView = kFov;

    gb::Entity* shooter = world.CreateEntity("Shooter");
    shooter->transform().SetPosition({0, 0, -20});
    const auto weapon = [&](const char* name, gb::game::WeaponType type, float spread) {
      gb::Entity* e = world.CreateEntity(name, shooter);
      auto* w = e->AddComponent<gb::game::Weapon>();
      w->type = type;
      w->random = spread;
      w->damage = 10;
      w->CLIP_SIZE = w->AMMO_IN_CLIP = 1 << 30;
      return w;
    };
    gb::game::Weapon* gravity = weapon("GravityGun", gb::game::WeaponType::Rifle, 0);
    shotgun = weapon("Shotgun", gb::game::WeaponType::Shootgun, 0.04f);
    flame = weapon("FlameThrower", gb::game::WeaponType::FlameThrower, 0.03f);
    manager = shooter->AddComponent<gb::game::WeaponManager>();
    manager->weapons = {gravity, shotgun, flame};
    world.Tick(0.02f);  // wake everything, one physics step
    aspect = cam->aspect();
    nearClip = cam->nearClipPlane;
  }

  void Select(int slot) { manager->ChangeWeapon(slot); }
  void Shoot(gb::game::Weapon* w) {
    w->NEXT_ATTACK_EVENT = 0;
    manager->TryAttack();
  }
};

// ---- raw Bullet: the same shapes, the same rays -----------------------------------------------

struct Raw {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  gb::Random random{77};
  int hits = 0;
  float aspect = kAspect, nearClip = 0;  // the camera's, so both sides cast the same rays

  void Add(btCollisionShape* shape, Vector3 at, float mass) {
    shapes.emplace_back(shape);
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(at.x, at.y, at.z));
    motions.push_back(std::make_unique<btDefaultMotionState>(t));
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    bodies.push_back(std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(mass, motions.back().get(), shape, inertia)));
    world.addRigidBody(bodies.back().get());
  }
  Raw() {
    Add(new btBoxShape(btVector3(100, 0.5f, 100)), {0, -0.5f, 0}, 0);
    for (const PropShape& p : Layout()) {
      switch (p.kind) {
        case Kind::Box:
          Add(new btBoxShape(btVector3(p.size / 2, p.size / 2, p.size / 2)), p.position, 10);
          break;
        case Kind::Sphere:
          Add(new btSphereShape(p.size / 2), p.position, 10);
          break;
        case Kind::Capsule:
          Add(new btCapsuleShape(p.size / 3, p.size * 2 - 2 * p.size / 3), p.position, 10);
          break;
      }
    }
    world.stepSimulation(0.02f, 0);
  }
  ~Raw() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
  // Three spread rays of the given reach from the same eye, as the shot draws them.
  void Shoot(float spread, float reach) {
    for (int i = 0; i < 3; ++i) {
      const float a = gb::game::MyUtils::RandomValue(random, spread);
      const float b = gb::game::MyUtils::RandomValue(random, spread);
      const gb::Ray ray =
          gb::CameraViewportRay(kEye, kLook, kFov, aspect, {0.5f + a, 0.5f + b}, nearClip);
      const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
      const Vector3 end = ray.GetPoint(reach);
      btCollisionWorld::ClosestRayResultCallback cb(from, btVector3(end.x, end.y, end.z));
      cb.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
      world.rayTest(cb.m_rayFromWorld, cb.m_rayToWorld, cb);
      if (cb.hasHit()) ++hits;
    }
  }
};

double MicrosPerShot(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count() / kBatch;
}

}  // namespace

int main(int argc, char** argv) {
  int shots = 20000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--shots") == 0) shots = std::max(kBatch, std::atoi(argv[i + 1]));
  const int batches = shots / kBatch;

  Ours ours;
  Raw raw;
  raw.aspect = ours.aspect;
  raw.nearClip = ours.nearClip;
  struct Side {
    std::vector<double> ours, raw;
  } pellets, flames;

  for (int b = 0; b < batches; ++b) {
    // Shotgun pellets, reach 1000.
    ours.Select(1);
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) ours.Shoot(ours.shotgun);
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) raw.Shoot(0.04f, gb::game::WeaponManager::kRayReach);
    auto t2 = Clock::now();
    pellets.ours.push_back(MicrosPerShot(t0, t1));
    pellets.raw.push_back(MicrosPerShot(t1, t2));

    // Flame rays, reach 7.
    ours.Select(2);
    t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) ours.Shoot(ours.flame);
    t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) raw.Shoot(0.03f, gb::game::WeaponManager::kFlameReach);
    t2 = Clock::now();
    flames.ours.push_back(MicrosPerShot(t0, t1));
    flames.raw.push_back(MicrosPerShot(t1, t2));
  }

  const double po = Median(pellets.ours), pr = Median(pellets.raw);
  const double fo = Median(flames.ours), fr = Median(flames.raw);
  std::printf("scene: %d props, %d shots of each weapon, 3 rays a shot (medians of %d batches)\n",
              kProps, batches * kBatch, batches);
  std::printf("shotgun pellets:  ours %.2f us/shot, raw Bullet %.2f us/shot (%.2fx)\n", po, pr,
              po / pr);
  std::printf("flame rays:       ours %.2f us/shot, raw Bullet %.2f us/shot (%.2fx)\n", fo, fr,
              fo / fr);
  std::printf("rays cast: ours %d, raw hits %d\n", ours.manager->raysCast(), raw.hits);
  std::printf("ratio: %.2f\n", (po + fo) / (pr + fr));
  return 0;
}
