// Ray casts, sphere casts and sphere overlaps, and the rays of the vehicles' wheels.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsEngine.h"

namespace gb {

using namespace physics_detail;

namespace {

// Answers ray, sphere-sweep and sphere-overlap queries against the Bullet world and casts the
// wheels' suspension rays. Each query cuts its length to a finite one, builds a callback around a
// QueryFilter and hands it to Bullet. The filter works in two stages: Accept discards whole
// objects before their shapes are tested, then Resolve turns a reported hit into a collider record
// and checks its layer. The callbacks gather hits as fractions of the path or as contact
// distances, and the public methods convert them to metres, order them and build the results. The
// wheel ray shares the filter and the closest-ray callback but fills Bullet's own result struct.
constexpr float kLongestRay = 100000;  // m; "infinite" rays stop here

// Which objects and colliders a query reports.
struct QueryFilter {
  const Engine& engine;
  // Checked in Resolve against the collider that was hit, not in Accept, because one body can hold
  // several colliders.
  uint32_t mask;
  bool triggers;
  // Set for wheel rays so a car's own colliders never count as ground; null skips nobody.
  const BodyRecord* skipBody = nullptr;

  bool Accept(const btBroadphaseProxy* proxy) const {
    const ObjectTag* t = TagOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (!t) return false;
    if (skipBody && t->body == skipBody) return false;
    return triggers || t->kind != ObjectKind::Trigger;
  }
  // A compound reports its child index as part -1; triangle meshes report triangles instead.
  ColliderRecord* Resolve(const btCollisionObject* o, int part, int index) const {
    const ObjectTag* t = TagOf(o);
    if (!t) return nullptr;
    // Only part -1 carries a child index. Child 2 of a compound arrives as (-1, 2) and gives
    // children[2]; triangle 57 of a mesh arrives as (0, 57) and is passed on as -1, so ColliderOf
    // does not mistake the triangle number for a child.
    ColliderRecord* c = engine.ColliderOf(*t, part == -1 ? index : -1);
    if (!c || !engine.LayerHit(mask, *c)) return nullptr;
    return c;
  }
  ColliderRecord* Resolve(const btCollisionObject* o,
                          const btCollisionWorld::LocalShapeInfo* info) const {
    // Plain shapes come without shape info; index -1 then makes ColliderOf fall back to the body's
    // first child or to the tag's own collider.
    return info ? Resolve(o, info->m_shapePart, info->m_triangleIndex) : Resolve(o, 0, -1);
  }
};

// Bullet's default ray-versus-convex test (sub-simplex) drifts by centimetres on shapes hundreds of
// metres wide and misses them outright from just above; level geometry is that big, so rays use
// the exact GJK cast.
constexpr unsigned kRayFlags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;

// Keeps the nearest accepted hit. The returned fraction becomes Bullet's new limit, so later
// shapes are tested only up to the hit found so far.
struct ClosestRay : btCollisionWorld::RayResultCallback {
  explicit ClosestRay(const QueryFilter& f) : filter(f) { m_flags = kRayFlags; }
  QueryFilter filter;
  ColliderRecord* hit = nullptr;
  btVector3 normal;
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accept(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    ColliderRecord* c = filter.Resolve(r.m_collisionObject, r.m_localShapeInfo);
    // A hit on a masked-out layer must leave the limit alone, or a collider the caller ignores
    // would hide the ones behind it.
    if (!c || r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    // castRay returns this object to the vehicle, so it has to change together with the hit.
    m_collisionObject = r.m_collisionObject;
    hit = c;
    // Only the rotation is applied: a normal is a direction, and the object's position must not
    // shift it.
    normal = normalInWorld
                 ? r.m_hitNormalLocal
                 : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

struct AllRays : btCollisionWorld::RayResultCallback {
  struct Hit {
    float fraction;
    ColliderRecord* collider;
    btVector3 normal;
  };
  explicit AllRays(const QueryFilter& f) : filter(f) { m_flags = kRayFlags; }
  QueryFilter filter;
  std::vector<Hit> hits;
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accept(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    if (ColliderRecord* c = filter.Resolve(r.m_collisionObject, r.m_localShapeInfo)) {
      m_collisionObject = r.m_collisionObject;
      hits.push_back({r.m_hitFraction, c,
                      normalInWorld ? r.m_hitNormalLocal
                                    : r.m_collisionObject->getWorldTransform().getBasis() *
                                          r.m_hitNormalLocal});
    }
    return m_closestHitFraction;  // keep going: every hit counts
  }
};

// The sweep's counterpart of ClosestRay; it also records the contact point, which for a ball does
// not lie on the path of its centre.
struct ClosestSweep : btCollisionWorld::ConvexResultCallback {
  explicit ClosestSweep(const QueryFilter& f) : filter(f) {}
  QueryFilter filter;
  ColliderRecord* hit = nullptr;
  btVector3 point, normal;
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accept(proxy); }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    // Colliders the ball already overlaps at the start are not hits.
    if (r.m_hitFraction <= 1e-6f || r.m_hitFraction > m_closestHitFraction)
      return m_closestHitFraction;
    ColliderRecord* c = filter.Resolve(r.m_hitCollisionObject, r.m_localShapeInfo);
    if (!c) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    hit = c;
    // Despite the field's name Bullet gives this point in world space, so unlike the normal it
    // needs no transform.
    point = r.m_hitPointLocal;
    normal = normalInWorld
                 ? r.m_hitNormalLocal
                 : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

struct Overlaps : btCollisionWorld::ContactResultCallback {
  Overlaps(const QueryFilter& f, const btCollisionObject* probe, float radius)
      : filter(f), probe(probe), radius(radius) {}
  QueryFilter filter;
  const btCollisionObject* probe;
  // Added to the signed contact distance, which is negative in penetration: a ball of radius 2
  // sunk 0.5 into a wall gives 2 - 0.5 = 1.5. Contacts deeper than the radius are clamped to 0.
  float radius;
  struct Found {
    float distance;
    ColliderRecord* collider;
  };
  // Holds one entry per contact point, so a collider can appear several times until OverlapSphere
  // merges them.
  std::vector<Found> found;
  bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.Accept(proxy); }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0,
                           int index0, const btCollisionObjectWrapper* w1, int part1,
                           int index1) override {
    // Bullet also reports pairs that are merely close; exact touching, distance 0, still counts as
    // overlap.
    if (cp.getDistance() > 0) return 0;
    // Bullet may order the pair either way, so the side, part and index of the other object are
    // chosen by finding the probe.
    const bool probeFirst = w0->getCollisionObject() == probe;
    const btCollisionObjectWrapper* other = probeFirst ? w1 : w0;
    ColliderRecord* c = filter.Resolve(other->getCollisionObject(), probeFirst ? part1 : part0,
                                       probeFirst ? index1 : index0);
    // The sphere's centre lies radius + distance from the collider's surface.
    if (c) found.push_back({std::max(0.0f, radius + cp.getDistance()), c});
    return 0;
  }
};

// Expects a world-space point and normal. The entity is the collider's own, which may differ from
// the rigidbody's; a collider without a body gives a null rigidbody.
RaycastHit MakeHit(const ColliderRecord& c, const btVector3& point, const btVector3& normal,
                   float distance) {
  RaycastHit hit;
  hit.point = FromBt(point);
  hit.normal = FromBt(normal).normalized();
  hit.distance = distance;
  hit.collider = c.component;
  hit.rigidbody = c.body ? c.body->component : nullptr;
  hit.entity = c.entity;
  return hit;
}

bool HitsTriggers(const Engine& e, QueryTriggers t) {
  return t == QueryTriggers::Collide || (t == QueryTriggers::UseGlobal && e.queriesHitTriggers);
}

}  // namespace

std::optional<RaycastHit> Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance,
                                           uint32_t layerMask, QueryTriggers triggers) {
  engine_->PrepareQuery();
  const Vector3 dir = direction.normalized();
  // An infinite distance would give a non-finite end point, so it is cut before the end is
  // computed.
  const float length = Mathf::Min(maxDistance, kLongestRay);
  // The negated comparison rejects a NaN length as well as zero and negative ones.
  if (dir == Vector3::zero || !(length > 0)) return std::nullopt;
  const btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
  ClosestRay cb(QueryFilter{*engine_, layerMask, HitsTriggers(*engine_, triggers)});
  engine_->dynamics.rayTest(from, to, cb);
  if (!cb.hit) return std::nullopt;
  // The fraction runs along the shortened ray: 0.3 of a 50 m ray is a hit at 15 m.
  const float f = cb.m_closestHitFraction;
  return MakeHit(*cb.hit, from.lerp(to, f), cb.normal, f * length);
}

std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance,
                                            uint32_t layerMask, QueryTriggers triggers) {
  engine_->PrepareQuery();
  std::vector<RaycastHit> out;
  const Vector3 dir = direction.normalized();
  const float length = Mathf::Min(maxDistance, kLongestRay);
  if (dir == Vector3::zero || !(length > 0)) return out;
  const btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
  AllRays cb(QueryFilter{*engine_, layerMask, HitsTriggers(*engine_, triggers)});
  engine_->dynamics.rayTest(from, to, cb);
  // Equal fractions are ordered by collider id, so the result does not depend on the order in
  // which Bullet visits objects.
  std::sort(cb.hits.begin(), cb.hits.end(), [](const AllRays::Hit& a, const AllRays::Hit& b) {
    return a.fraction != b.fraction ? a.fraction < b.fraction : a.collider->id < b.collider->id;
  });
  for (const auto& h : cb.hits) {
    // A collider reported twice (a mesh hit front and back) counts at its nearest hit.
    bool seen = false;
    // The hits are sorted, so the first one kept for a collider is its nearest.
    for (const RaycastHit& o : out) seen = seen || o.collider == h.collider->component;
    if (!seen)
      out.push_back(MakeHit(*h.collider, from.lerp(to, h.fraction), h.normal, h.fraction * length));
  }
  return out;
}

std::optional<RaycastHit> Physics::SphereCast(Vector3 origin, float radius, Vector3 direction,
                                              float maxDistance, uint32_t layerMask,
                                              QueryTriggers triggers) {
  engine_->PrepareQuery();
  const Vector3 dir = direction.normalized();
  const float length = Mathf::Min(maxDistance, kLongestRay);
  if (dir == Vector3::zero || !(length > 0) || !(radius > 0)) return std::nullopt;
  btSphereShape ball(radius);
  const btTransform from(btQuaternion::getIdentity(), ToBt(origin));
  const btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * length));
  ClosestSweep cb(QueryFilter{*engine_, layerMask, HitsTriggers(*engine_, triggers)});
  engine_->dynamics.convexSweepTest(&ball, from, to, cb);
  if (!cb.hit) return std::nullopt;
  // The distance is how far the ball's centre travels, not how far away the contact point is: a
  // ball of radius 0.5 starting 10 m from a wall and moving straight at it reports about 9.5.
  return MakeHit(*cb.hit, cb.point, cb.normal, cb.m_closestHitFraction * length);
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 centre, float radius, uint32_t layerMask,
                                              QueryTriggers triggers) {
  engine_->PrepareQuery();
  std::vector<Collider*> out;
  if (!(radius > 0)) return out;
  btSphereShape ball(radius);
  // A temporary object that is never added to the world; contactTest needs only its shape and
  // pose.
  btCollisionObject probe;
  probe.setCollisionShape(&ball);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(centre)));
  Overlaps cb(QueryFilter{*engine_, layerMask, HitsTriggers(*engine_, triggers)}, &probe, radius);
  engine_->dynamics.contactTest(&probe, cb);
  auto& f = cb.found;
  // Nearest report per collider, then nearest first, ties by registration order.
  std::sort(f.begin(), f.end(), [](const Overlaps::Found& a, const Overlaps::Found& b) {
    return a.collider->id != b.collider->id ? a.collider->id < b.collider->id
                                            : a.distance < b.distance;
  });
  f.erase(std::unique(f.begin(), f.end(),
                      [](const Overlaps::Found& a, const Overlaps::Found& b) {
                        return a.collider == b.collider;
                      }),
          f.end());
  std::sort(f.begin(), f.end(), [](const Overlaps::Found& a, const Overlaps::Found& b) {
    return a.distance != b.distance ? a.distance < b.distance : a.collider->id < b.collider->id;
  });
  out.reserve(f.size());
  for (const auto& x : f) out.push_back(x.collider->component);
  return out;
}

namespace physics_detail {

// Bullet's vehicle calls this for each wheel during updateVehicle, which PreStep runs after Step
// has flushed. A null return means no ground, and the result is then left untouched.
void* WheelRaycaster::castRay(const btVector3& from, const btVector3& to,
                              btVehicleRaycasterResult& result) {
  engine_.RefreshBounds();  // bodies the last step moved, before the first wheel's ray
  // The ray sees the layers that the chassis's own layer collides with, and never triggers, so a
  // wheel cannot stand on a trigger volume.
  const QueryFilter filter{engine_, engine_.layerMasks[chassis_.tag.layer], false, &chassis_};
  ClosestRay cb(filter);
  engine_.dynamics.rayTest(from, to, cb);
  if (!cb.hit) return nullptr;
  result.m_hitPointInWorld = from.lerp(to, cb.m_closestHitFraction);
  result.m_hitNormalInWorld = cb.normal.normalized();
  result.m_distFraction = cb.m_closestHitFraction;
  return const_cast<btCollisionObject*>(cb.m_collisionObject);
}

}  // namespace physics_detail
}  // namespace gb
