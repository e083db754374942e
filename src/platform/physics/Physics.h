// Physics: rigid bodies, colliders, wheels, joints and queries for one World (Bullet inside).
//
//   Physics* physics = InstallPhysics(world);            // the world owns it; also its service
//   Entity* box = world.CreateEntity("Crate");
//   box->AddComponent<Rigidbody>()->SetMass(5);           // kg
//   box->AddComponent<BoxCollider>();                     // 1 m cube
//   world.Tick(1.0f / 60);                                // FixedUpdate, then one 0.02 s step
//   if (auto hit = physics->Raycast(eye, Vector3::forward, 100)) hit->entity ...
//
// The world tells the module of every Rigidbody, Collider, WheelCollider and FixedJoint that is
// enabled or disabled (World::Subscribe), those enabled before it was installed included. Each
// physics step (OnPhysicsStep, once per fixed step after FixedUpdate): transforms moved by code
// are written into the bodies (a teleport), forces and drag are applied, Bullet steps, the
// bodies' poses are written back to the transforms, then trigger and collision callbacks run.
//
// Units: metres, kilograms, seconds, radians for angular velocities, degrees for angles. The
// defaults, the event rules and the query orders are in docs/physics.md.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/Ray.h"
#include "platform/engine/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/FixedJoint.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/WheelCollider.h"

namespace gb {

class MeshLibrary;
namespace physics_detail {
class Engine;
}

class Physics : public WorldSystem {
 public:
  // Joins the world's systems and becomes its Physics service; picks up physics components
  // that are already active.
  explicit Physics(World& world);
  ~Physics() override;
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  World& world() const { return world_; }

  Vector3 gravity() const;  // m/s², (0, -9.81, 0) by default
  void SetGravity(Vector3 metresPerSecondSquared);

  // The layer matrix: pairs of entity layers (0..31) that pass through each other. Queries are
  // filtered by their own layer masks instead.
  void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  bool GetIgnoreLayerCollision(int layerA, int layerB) const;

  // What QueryTriggers::UseGlobal means: false (skip triggers) unless set.
  bool queriesHitTriggers() const;
  void SetQueriesHitTriggers(bool hit);

  // Meshes for MeshCollider names: the given library (which must outlive the physics), else a
  // library of the world's data folder made on first use.
  void SetMeshLibrary(const MeshLibrary* library);

  // ---- queries (they see transforms moved since the last step) ----
  std::optional<RaycastHit> Raycast(Vector3 origin, Vector3 direction,
                                    float maxDistance = Mathf::Infinity,
                                    uint32_t layerMask = kAllLayers,
                                    QueryTriggers triggers = QueryTriggers::UseGlobal);
  std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = Mathf::Infinity,
                                    uint32_t layerMask = kAllLayers,
                                    QueryTriggers triggers = QueryTriggers::UseGlobal) {
    return Raycast(ray.origin, ray.direction, maxDistance, layerMask, triggers);
  }
  // Every collider along the ray, nearest first (equal distances: older collider first).
  std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction,
                                     float maxDistance = Mathf::Infinity,
                                     uint32_t layerMask = kAllLayers,
                                     QueryTriggers triggers = QueryTriggers::UseGlobal);
  // A ball of radius swept along the ray; colliders it overlaps at the start are not reported.
  std::optional<RaycastHit> SphereCast(Vector3 origin, float radius, Vector3 direction,
                                       float maxDistance = Mathf::Infinity,
                                       uint32_t layerMask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Colliders touching the ball, nearest surface first (a collider containing the centre is at
  // 0), equal distances in the order the colliders were enabled.
  std::vector<Collider*> OverlapSphere(Vector3 centre, float radius,
                                       uint32_t layerMask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::UseGlobal);

  // ---- rendering ----
  // The pose to draw an entity whose Rigidbody interpolates: the last two physics steps blended
  // by alpha (0: the one before, 1: the latest). False (outputs untouched) for other entities.
  // At the end of every frame (before render) physics publishes it, with alpha =
  // InterpolationAlpha(), as the draw pose of each such entity's transform
  // (Transform::SetDrawPose), and clears the draw pose of every other body.
  bool InterpolatedPose(const Entity& entity, float alpha, Vector3& position,
                        Quaternion& rotation) const;
  // (time - fixedTime) / fixedDeltaTime - 1 of the world's clock, clamped to 0..1: how far the
  // frame has run past the latest step, which interpolation draws one step late.
  float InterpolationAlpha() const;

  // Writes transforms moved by code into Bullet now (queries and steps do it themselves).
  void SyncTransforms();

  void OnPhysicsStep(World& world, float dt) override;
  void OnFrameEnd(World& world) override;  // publishes the draw poses
  void OnComponentEnabled(Component& c) override;
  void OnComponentDisabled(Component& c) override;

  // Counts, for tests and tools.
  size_t bodyCount() const;
  size_t colliderCount() const;
  // The part of a mesh collider's shape shared with other worlds (its hull, or its triangle
  // tree), built now if need be; null for other colliders and unknown ones. Equal pointers: one
  // shape, built once.
  const void* SharedShapeOf(const Collider& collider) const;
  // Shared mesh shapes some world of the process still uses.
  static size_t SharedShapeCount();

 private:
  friend class physics_detail::Engine;
  friend class Rigidbody;
  friend class Collider;
  friend class WheelCollider;
  friend class FixedJoint;

  World& world_;
  std::unique_ptr<physics_detail::Engine> engine_;
};

// Creates the physics of a world, owned by it (destroyed after its entities).
Physics* InstallPhysics(World& world);

// Adds Rigidbody, the colliders, WheelCollider and FixedJoint to a type registry.
void RegisterPhysicsTypes(TypeRegistry& types);

}  // namespace gb
