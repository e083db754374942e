// Private to platform/physics: the Bullet world behind Physics and the records that tie each
// component to its Bullet objects. Nothing outside this folder includes it.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/Mesh.h"
#include "platform/physics/Physics.h"

namespace gb::physics_detail {

inline btVector3 ToBt(Vector3 v) {
  return btVector3(v.x, v.y, v.z);
}
inline Vector3 FromBt(const btVector3& v) {
  return Vector3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBt(Quaternion q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
inline Quaternion FromBt(const btQuaternion& q) {
  return Quaternion(q.x(), q.y(), q.z(), q.w());
}
inline btTransform ToBt(Vector3 p, Quaternion q) {
  return btTransform(ToBt(q), ToBt(p));
}

// Contacts closer than this count as touching (m); Bullet keeps points a little apart too.
inline constexpr float kTouchSlop = 0.005f;
// Bodies slower than these for 2 s fall asleep (m/s, rad/s).
inline constexpr float kSleepLinear = 0.1f;
inline constexpr float kSleepAngular = 0.1f;

struct BodyRecord;
struct ColliderRecord;
struct WheelRecord;
struct JointRecord;
class Engine;

// The body and colliders on one entity, whose transform the engine watches: when code moves the
// entity (or a parent, or changes its layer) its watch is filed in the engine's list of moved
// entities, so a query syncs only those instead of looking at every body and collider.
struct EntityWatch {
  Entity* entity = nullptr;
  BodyRecord* body = nullptr;
  std::vector<ColliderRecord*> colliders;
  bool queued = false;  // in the engine's moved list
};

// Files the watch of a moved transform.
class MoveWatcher final : public TransformWatcher {
 public:
  explicit MoveWatcher(Engine& engine) : engine_(engine) {}
  void TransformChanged(Transform& t) override;

 private:
  Engine& engine_;
};

// What a Bullet collision object's user pointer points at.
enum class ObjectKind : uint8_t { Body, Static, Trigger };
struct ObjectTag {
  ObjectKind kind = ObjectKind::Static;
  BodyRecord* body = nullptr;          // Body: itself; Trigger: the body it rides on, if any
  ColliderRecord* collider = nullptr;  // Static and Trigger: the collider
  int layer = 0;
  PhysicsCombine frictionCombine = PhysicsCombine::Average;
  PhysicsCombine bounceCombine = PhysicsCombine::Maximum;
};

// Which physics callbacks the components of an entity override (TypeInfo's flags), read again
// only when its component list changed. Components are only appended or erased, so the count
// and the identity of the last one tell: any surviving new component is last, and identities
// (slot and generation) are never reused.
struct ListenerCache {
  static constexpr uint8_t kCollision = 1, kTrigger = 2;
  size_t count = SIZE_MAX;
  uint32_t lastSlot = 0, lastGeneration = 0;
  uint8_t bits = 0;
  uint8_t Of(const Entity& e) {
    const auto& list = e.components();
    const Component* last = list.empty() ? nullptr : list.back().get();
    const uint32_t slot = last ? last->slot() : 0, generation = last ? last->generation() : 0;
    if (list.size() == count && slot == lastSlot && generation == lastGeneration) return bits;
    count = list.size();
    lastSlot = slot;
    lastGeneration = generation;
    bits = 0;
    for (const auto& c : list) {
      const TypeInfo& t = c->GetType();
      if (t.hasCollisionCallbacks) bits |= kCollision;
      if (t.hasTriggerCallbacks) bits |= kTrigger;
    }
    return bits;
  }
};

struct ColliderRecord {
  Collider* component = nullptr;
  Entity* entity = nullptr;
  uint32_t id = 0;  // registration order, never reused
  bool trigger = false;
  // ListenersOf, read once per step for the pairs of that step (Engine::pairStep).
  uint8_t pairListeners = 0;
  uint32_t pairListenersStep = 0;
  BodyRecord* body = nullptr;  // body it is part of (solid) or rides on (trigger)
  bool needsResolve = true;    // which body it belongs to is to be worked out
  bool shapeDirty = true;
  // Its own, or (mesh hulls and triangle trees) one shared with every world of the process that
  // built the same mesh at the same scale; never changed once built.
  std::shared_ptr<btCollisionShape> shape;
  const btCollisionShape* sharedShape = nullptr;  // the shared part of `shape`, if any
  bool concave = false;
  bool warnedConcave = false;
  float volume = 0;       // m³, for the body's mass distribution
  btVector3 unitInertia;  // m² (inertia per kg) about its centre, in its own axes
  Vector3 massOffset;     // m, from the collider's centre to its centroid (meshes), scaled
  std::unique_ptr<btCollisionObject> object;  // static or trigger object; null inside a body
  ObjectTag tag;
  bool inWorld = false;
  int childIndex = -1;    // in the body's compound
  Vector3 localPosition;  // m, centre in the body entity's frame (world units), when solid
  Quaternion localRotation;
  uint32_t seenVersion = 0;
  Vector3 seenScale;
  int seenLayer = 0;
  ListenerCache listeners;  // of its own entity
  EntityWatch* watch = nullptr;
};

class WheelRaycaster;

struct BodyRecord {
  Rigidbody* component = nullptr;
  Entity* entity = nullptr;
  uint32_t id = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  btEmptyShape emptyShape;
  bool usesCompound = false;
  std::vector<ColliderRecord*> solids;    // solid colliders by id
  std::vector<ColliderRecord*> children;  // those with a shape, in compound child order
  std::vector<ColliderRecord*> triggers;  // trigger colliders riding on it
  std::vector<WheelRecord*> wheels;       // by wheel id
  std::unique_ptr<WheelRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  ObjectTag tag;
  bool kinematic = false;
  bool dirty = true;  // shape and mass to rebuild
  bool vehicleDirty = false;
  bool inWorld = false;
  Vector3 com;  // m, centre of mass in the entity frame (entity axes, world units)
  Vector3 autoCom;
  Vector3 inertiaPerKg{0.1f, 0.1f, 0.1f};  // m²
  uint32_t frameVersion = 1;               // bumped when com moves (joints re-anchor)
  uint32_t seenVersion = 0;
  int seenLayer = 0;
  // What AddForce and AddTorque gathered for the next step, world axes.
  struct Pending {
    Vector3 force, acceleration, impulse, velocityChange;  // N, m/s², N·s, m/s
    Vector3 torque, angularAcceleration, angularImpulse, angularVelocityChange;
    bool any = false;
  } pending;
  Vector3 stepVelocity;  // m/s after our integration, before the solver: for collisions
  bool wasActive = false;
  bool boundsStale = false;  // in the engine's staleBounds
  bool hasMovePosition = false, hasMoveRotation = false, movedByTarget = false;
  Vector3 movePosition;
  Quaternion moveRotation;
  ListenerCache listeners;  // of the body's entity
  EntityWatch* watch = nullptr;
  // Interpolation: entity poses after the last two steps.
  Vector3 prevPosition, currPosition;
  Quaternion prevRotation, currRotation;
};

struct WheelRecord {
  WheelCollider* component = nullptr;
  Entity* entity = nullptr;
  uint32_t id = 0;
  BodyRecord* body = nullptr;
  bool needsResolve = true;
  int index = -1;      // in the body's vehicle
  float rotation = 0;  // rad, kept across vehicle rebuilds
  float rotationBefore = 0;
  float rpm = 0;
  bool grounded = false;
  bool posed = false;
  Vector3 posePosition;
  Quaternion poseRotation;
};

struct JointRecord {
  FixedJoint* component = nullptr;
  uint32_t id = 0;
  BodyRecord* a = nullptr;  // the joint's own body
  BodyRecord* b = nullptr;  // the connected body; null: the world
  Rigidbody* seenTarget = nullptr;
  uint32_t seenSerial = 0;
  bool captured = false;
  Vector3 anchorInA;    // m, in a's entity frame
  Vector3 positionInB;  // m, in b's entity frame (world without b)
  Quaternion rotationInB;
  uint32_t aFrame = 0, bFrame = 0;
  std::unique_ptr<btFixedConstraint> constraint;
};

// Wheel rays: nearest solid collider, skipping the car itself and what its layer ignores.
class WheelRaycaster : public btVehicleRaycaster {
 public:
  WheelRaycaster(Engine& engine, BodyRecord& chassis) : engine_(engine), chassis_(chassis) {}
  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) override;

 private:
  Engine& engine_;
  BodyRecord& chassis_;
};

// Broadphase pair filter: the layer matrix and which kinds of objects meet.
class PairFilter : public btOverlapFilterCallback {
 public:
  explicit PairFilter(const uint32_t* layerMasks) : layerMasks_(layerMasks) {}
  bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;

 private:
  const uint32_t* layerMasks_;
};

inline const ObjectTag* TagOf(const btCollisionObject* o) {
  return o ? static_cast<const ObjectTag*>(o->getUserPointer()) : nullptr;
}

// The Bullet side of a Physics.
class Engine {
 public:
  explicit Engine(Physics& physics);
  ~Engine();

  Physics& physics;
  World& world;

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};

  Vector3 gravity{0, -9.81f, 0};
  uint32_t layerMasks[32];
  PairFilter filter{layerMasks};
  bool queriesHitTriggers = false;

  std::vector<std::unique_ptr<BodyRecord>> bodies;
  std::vector<std::unique_ptr<ColliderRecord>> colliders;
  std::vector<std::unique_ptr<WheelRecord>> wheels;
  std::vector<std::unique_ptr<JointRecord>> joints;
  std::unordered_map<const Entity*, BodyRecord*> bodyByEntity;
  std::unordered_map<const Entity*, std::unique_ptr<EntityWatch>> watches;
  std::vector<EntityWatch*> moved;  // entities code moved since the last sync, each once
  // Bodies whose Bullet pose changed since their broadphase bounds were computed (moved by the
  // last step or teleported by code), each once: refreshed when a query needs them.
  std::vector<BodyRecord*> staleBounds;
  MoveWatcher moveWatcher{*this};
  uint32_t nextId = 1;
  bool structureDirty = false;
  std::vector<std::shared_ptr<btCollisionShape>> retiredShapes;  // freed after a rebuild pass

  const MeshLibrary* meshLibrary = nullptr;
  std::unique_ptr<MeshLibrary> ownMeshLibrary;

  // ---- registration (the world tells Physics of enabled and disabled components) ----
  void ComponentEnabled(Component& c);
  void ComponentDisabled(Component& c);
  void AddBody(Rigidbody& c);
  void RemoveBody(Rigidbody& c);
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void AddWheel(WheelCollider& c);
  void RemoveWheel(WheelCollider& c);
  void AddJoint(FixedJoint& c);
  void RemoveJoint(FixedJoint& c);
  void Detach(Rigidbody& c) {
    c.record_ = nullptr;
    c.physics_ = nullptr;
  }
  void Detach(Collider& c) {
    c.record_ = nullptr;
    c.physics_ = nullptr;
  }
  void Detach(WheelCollider& c) {
    c.record_ = nullptr;
    c.physics_ = nullptr;
  }
  void Detach(FixedJoint& c) {
    c.record_ = nullptr;
    c.physics_ = nullptr;
  }

  // ---- changes ----
  void ColliderShapeChanged(ColliderRecord& c);
  void ColliderKindChanged(ColliderRecord& c);  // trigger flag
  void BodyShapeChanged(BodyRecord& b) {
    b.dirty = true;
    structureDirty = true;
  }
  void ApplyMassAndFlags(BodyRecord& b);
  void RefreshFilter();  // after the layer matrix changed

  // ---- the step ----
  // Transforms moved by code (the entities filed as moved), then pending rebuilds.
  void Flush();
  // Flush, then the bounds of the bodies moved since they were last computed: before any query
  // of Bullet's broadphase (rays, sweeps, overlaps, the wheels' rays).
  void PrepareQuery() {
    Flush();
    RefreshBounds();
  }
  void RefreshBounds() {
    if (!staleBounds.empty()) RefreshStaleBounds();
  }
  void Step(float dt);

  // ---- helpers ----
  const Mesh* FindMesh(const ColliderShapeDesc& desc);
  ColliderRecord* ColliderOf(const ObjectTag& tag, int childIndex) const;
  bool LayerHit(uint32_t mask, const ColliderRecord& c) const {
    return (mask & LayerBit(c.entity->layer())) != 0;
  }
  Vector3 VelocityOf(const ColliderRecord& c) const;
  BodyRecord* FindBodyFor(Entity* e) const;

  // ---- events ----
  struct PairEntry {
    uint64_t key;
    ColliderRecord* a;  // the lower id
    ColliderRecord* b;
    btPersistentManifold* manifold;
    bool swapped;  // manifold body0 is b's
  };
  enum class EventType : uint8_t {
    TriggerEnter,
    TriggerStay,
    TriggerExit,
    CollisionEnter,
    CollisionStay,
    CollisionExit
  };
  struct PendingEvent {
    EventType type;
    Handle<Collider> a, b;
    int contactCount = 0;
    ContactPoint contacts[Collision::kMaxContacts];  // seen from a
    Vector3 impulseOnA;
    Vector3 relativeVelocityForA;  // b's velocity minus a's
  };
  std::vector<PairEntry> prevTriggers, currTriggers, prevContacts, currContacts;
  // Sorting keys and indices by their bytes, then gathering the entries, is quicker than a
  // comparison sort of whole entries (a thousand pairs a step with 800 props).
  struct PairOrder {
    uint64_t key;
    uint32_t index;  // in the list before sorting: its manifold order
  };
  std::vector<PairOrder> pairOrder, pairOrderScratch;
  std::vector<PairEntry> sortedPairs;
  uint32_t pairStep = 0;  // counts GatherPairs, never 0
  std::vector<PendingEvent> events;
  void PurgePairs(const ColliderRecord& c);

 private:
  void ResolveCollider(ColliderRecord& c);
  void DetachCollider(ColliderRecord& c);
  void ResolveWheel(WheelRecord& w);
  void EnsureShape(ColliderRecord& c);
  void RebuildBody(BodyRecord& b);
  void RebuildObject(ColliderRecord& c);
  void PlaceObject(ColliderRecord& c);
  void RebuildVehicle(BodyRecord& b);
  void DestroyVehicle(BodyRecord& b);
  void UpdateJoint(JointRecord& j);
  void DestroyConstraint(JointRecord& j);
  void CaptureJoint(JointRecord& j);
  void TeleportBody(BodyRecord& b);
  void MarkBoundsStale(BodyRecord& b) {
    if (b.boundsStale) return;
    b.boundsStale = true;
    staleBounds.push_back(&b);
  }
  void ForgetBounds(BodyRecord& b);  // a body leaving physics
  void RefreshStaleBounds();
  void SettleBounds();  // before Bullet's step: it refreshes the awake bodies itself
  // A pose Bullet gave the body, written to its transform without filing the entity as moved
  // when nothing else on it needs a look.
  void WriteBack(BodyRecord& b, Vector3 position, Quaternion rotation);
  void RemoveBodyFromWorld(BodyRecord& b);
  EntityWatch& Watch(Entity& e);
  void Unwatch(EntityWatch& w);  // once neither a body nor a collider is left on it
  void DetectMoved();            // the records on the entities filed as moved
  void DetectBody(BodyRecord& b);
  void DetectCollider(ColliderRecord& c);
  void SettleMoved();  // re-arms the watches whose records are in step again
  static bool InStep(const EntityWatch& w);
  void PreStep(float dt);
  void SyncWheels(BodyRecord& b, float dt);
  void PostStep(float dt);
  void ReadWheels(BodyRecord& b, float dt);
  void GatherPairs();
  void SortPairs(std::vector<PairEntry>& list);  // by key, one entry per key (the first)
  uint8_t PairListeners(ColliderRecord& c);
  void Diff(std::vector<PairEntry>& prev, std::vector<PairEntry>& curr, bool triggers);
  void FillContacts(const PairEntry& e, PendingEvent& ev) const;
  // ListenerCache bits of everything a collider's events reach: its entity and its body's.
  uint8_t ListenersOf(ColliderRecord& c);
  bool Hears(Collider& c, uint8_t bit);
  void Dispatch();
  void Deliver(const PendingEvent& ev, Collider& self, Collider& other, bool selfIsA);
  void SendTo(Entity& receiver, const PendingEvent& ev, Collider& other,
              const Collision* collision);
  template <class T>
  static void EraseRecord(std::vector<std::unique_ptr<T>>& list, const T* r) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].get() == r) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
};

// Bullet shape for a collider description at a world scale; fills the record's volume,
// inertia and offset. Null when the mesh is missing or empty.
std::shared_ptr<btCollisionShape> CreateShape(Engine& engine, ColliderRecord& c,
                                              const ColliderShapeDesc& desc, Vector3 scale);

// Collision shapes built from meshes, shared by every world of the process: a map's hulls and
// triangle trees are built once however many worlds (bots, a host and its own client) load it.
// Keyed by what the shape is made of (the mesh's points and triangles, the scale, hull or tree),
// so two libraries' copies of one mesh share and an edited mesh does not. Shapes are never
// changed once built; an entry lives as long as a collider of some world holds its shape.
// Thread-safe: worlds stepped on different threads may build and drop shapes at once.
class SharedShapes {
 public:
  // The convex hull of the mesh's points at `scale`.
  static std::shared_ptr<btCollisionShape> Hull(const Mesh& mesh, Vector3 scale);
  // The mesh's triangle tree, unscaled (colliders wrap it in a scaled shape of their own).
  static std::shared_ptr<btBvhTriangleMeshShape> Tree(const Mesh& mesh);
  // Entries some world still uses.
  static size_t LiveCount();
};

}  // namespace gb::physics_detail
