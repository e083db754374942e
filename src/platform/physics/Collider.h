// Collider: the shape physics sees on an entity. A collider belongs to the rigid body of its
// nearest ancestor-or-self that has one (bodies are compounds of their colliders); without one
// it is static level geometry. Entity scale applies to its size.
//
//   auto* box = e->AddComponent<BoxCollider>();
//   box->SetSize({2, 1, 2});          // m
//   box->SetIsTrigger(true);          // OnTriggerEnter/Stay/Exit instead of collisions
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/physics/PhysicsTypes.h"

namespace gb {

class Physics;
struct Mesh;
namespace physics_detail {
struct ColliderRecord;
class Engine;
}  // namespace physics_detail

// A collider's geometry in its entity's local frame, before scale.
struct ColliderShapeDesc {
  enum class Kind { Box, Sphere, Capsule, Mesh };
  Kind kind = Kind::Box;
  Vector3 size = Vector3::one;  // m, box edge lengths
  float radius = 0.5f;          // m, sphere and capsule
  float height = 2;             // m, capsule, end to end
  int direction = 1;            // capsule axis: 0 x, 1 y, 2 z
  const Mesh* mesh = nullptr;   // set directly, else looked up by meshName
  std::string meshName;
  bool convex = false;
};

class Collider : public Component {
  GB_COMPONENT(Collider, Component)
 public:
  ~Collider() override;

  bool isTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool trigger);
  Vector3 center() const { return center_; }  // local, scale applies
  void SetCenter(Vector3 local);
  // Surface friction (0..1+) and bounciness (0..1), combined with the other surface's by the
  // rules below (by default the average friction and the larger bounciness). A body uses the
  // average friction, the largest bounciness and the strongest rules of its colliders.
  float friction() const { return friction_; }
  void SetFriction(float f);
  float bounciness() const { return bounciness_; }
  void SetBounciness(float b);
  // A character's frictionless capsule picks Minimum so no ground slows it down.
  PhysicsCombine frictionCombine() const { return frictionCombine_; }
  void SetFrictionCombine(PhysicsCombine rule);
  PhysicsCombine bounceCombine() const { return bounceCombine_; }
  void SetBounceCombine(PhysicsCombine rule);

  // The body this collider is part of, or null for static geometry (or while not simulated).
  Rigidbody* attachedRigidbody() const;
  // The point of the collider nearest to worldPoint (worldPoint itself when inside). Exact for
  // boxes, spheres, capsules and convex meshes; other meshes use their bounds.
  Vector3 ClosestPoint(Vector3 worldPoint) const;

  virtual ColliderShapeDesc Describe() const = 0;

  static void Reflect(TypeBuilder<Collider>& t);

 protected:
  void ShapeChanged();  // size fields call this so physics rebuilds the shape

 private:
  friend class physics_detail::Engine;
  // Physics calls these as the world tells it the component was enabled or disabled.
  void Register(Physics* physics);
  void Unregister();

  Physics* physics_ = nullptr;
  physics_detail::ColliderRecord* record_ = nullptr;
  bool isTrigger_ = false;
  Vector3 center_;
  float friction_ = 0.6f;
  float bounciness_ = 0;
  PhysicsCombine frictionCombine_ = PhysicsCombine::Average;
  PhysicsCombine bounceCombine_ = PhysicsCombine::Maximum;

  std::string FrictionCombineName() const;
  void SetFrictionCombineName(std::string name);
  std::string BounceCombineName() const;
  void SetBounceCombineName(std::string name);
};

}  // namespace gb
