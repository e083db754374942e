// Plain values the physics module hands to game code: force modes, query hits, collisions.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/Math.h"
#include "platform/core/Ray.h"
#include "platform/engine/Handle.h"

namespace gb {

class Entity;
class Collider;
class Rigidbody;

// How AddForce and its relatives treat their vector. All of them take effect in the next
// physics step, on top of any velocity code sets before it.
enum class ForceMode {
  Force,          // N (N·m for torques), spread over the step, divided by the mass (inertia)
  Acceleration,   // m/s² (rad/s²), spread over the step, ignores the mass
  Impulse,        // N·s (N·m·s), whole in the step, divided by the mass (inertia)
  VelocityChange  // m/s (rad/s), whole in the step, ignores the mass
};

// How the friction (or the bounciness) of two touching surfaces gives the contact's value. Each
// collider picks one; when the two differ, the later one in this list wins, so a surface that
// asks for Minimum gets it against the default Average, and Maximum wins against all.
enum class PhysicsCombine : uint8_t {
  Average,   // (a + b) / 2
  Minimum,   // the smaller
  Multiply,  // a * b
  Maximum    // the larger
};
inline float CombineSurfaces(PhysicsCombine rule, float a, float b) {
  switch (rule) {
    case PhysicsCombine::Average:
      return (a + b) * 0.5f;
    case PhysicsCombine::Minimum:
      return a < b ? a : b;
    case PhysicsCombine::Multiply:
      return a * b;
    case PhysicsCombine::Maximum:
      return a > b ? a : b;
  }
  return (a + b) * 0.5f;
}
inline PhysicsCombine StrongerCombine(PhysicsCombine a, PhysicsCombine b) {
  return a > b ? a : b;
}

// Whether a query reports trigger colliders.
enum class QueryTriggers {
  UseGlobal,  // Physics::queriesHitTriggers() decides (false unless set)
  Ignore,
  Collide
};

// Layer masks have one bit per entity layer (bit 0 = layer 0).
inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
inline constexpr uint32_t LayerBit(int layer) {
  return 1u << (layer & 31);
}

struct RaycastHit {
  Vector3 point;                   // m, world
  Vector3 normal;                  // unit, world, facing the ray
  float distance = 0;              // m from the ray's origin
  Collider* collider = nullptr;    // the collider hit
  Rigidbody* rigidbody = nullptr;  // the body that collider belongs to, or null (static)
  Entity* entity = nullptr;        // the collider's entity
};

struct ContactPoint {
  Vector3 point;         // m, world, between the two surfaces
  Vector3 normal;        // unit, world, from the other collider towards this one
  float separation = 0;  // m, negative while the two overlap
};

// What OnCollisionEnter/Exit receive, seen from the receiving side.
struct Collision {
  static constexpr int kMaxContacts = 4;
  Collider* collider = nullptr;      // the other collider
  Rigidbody* rigidbody = nullptr;    // the other collider's body, or null (static)
  Handle<Entity> entity;             // the other body's entity, else the other collider's
  Collider* thisCollider = nullptr;  // the receiving side's own collider
  std::array<ContactPoint, kMaxContacts> contacts{};
  int contactCount = 0;      // 0 in OnCollisionExit
  Vector3 relativeVelocity;  // m/s, the other body's velocity minus this one's
  Vector3 impulse;           // N·s the contact applied to this side in that step
  const ContactPoint& GetContact(int i) const { return contacts[i]; }
};

}  // namespace gb
