/*
 * Links a collider to the physics engine and answers closest-point queries. Register and
 * Unregister set and clear physics_, while record_ tells whether there is an engine record to
 * notify. Setters store their value first and then report it, as a kind change for the trigger
 * flag and as a shape change for the rest; without a record the value is only stored. ClosestPoint
 * works from Describe and the transform, and turns to engine data only for meshes.
 */
#include "platform/physics/Collider.h"

#include <nlohmann/json.hpp>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/physics/PhysicsEngine.h"

namespace gb {

using namespace physics_detail;

Collider::~Collider() {
  // Unregister clears physics_, so a collider already taken out isn't removed a second time.
  if (physics_) physics_->engine_->RemoveCollider(*this);
}

void Collider::Register(Physics* physics) {
  // Set before AddCollider, because ShapeChanged follows physics_ without a check as soon as
  // record_ exists.
  physics_ = physics;
  physics->engine_->AddCollider(*this);
}

void Collider::Unregister() {
  if (physics_) physics_->engine_->RemoveCollider(*this);
  physics_ = nullptr;
}

void Collider::ShapeChanged() {
  if (record_) physics_->engine_->ColliderShapeChanged(*record_);
}

void Collider::SetIsTrigger(bool trigger) {
  if (trigger == isTrigger_) return;
  isTrigger_ = trigger;
  if (record_) physics_->engine_->ColliderKindChanged(*record_);
}

void Collider::SetCenter(Vector3 local) {
  center_ = local;
  ShapeChanged();
}

void Collider::SetFriction(float f) {
  // Friction has no upper limit, unlike bounciness, which is held to 0..1.
  friction_ = Mathf::Max(f, 0.0f);
  ShapeChanged();
}

void Collider::SetBounciness(float b) {
  bounciness_ = Mathf::Clamp01(b);
  ShapeChanged();
}

void Collider::SetFrictionCombine(PhysicsCombine rule) {
  frictionCombine_ = rule;
  ShapeChanged();
}

void Collider::SetBounceCombine(PhysicsCombine rule) {
  bounceCombine_ = rule;
  ShapeChanged();
}

namespace {
// Must stay in the order of PhysicsCombine's values: the index is cast to the enum and back.
const char* const kCombineNames[] = {"Average", "Minimum", "Multiply", "Maximum"};

PhysicsCombine ParseCombine(const std::string& name) {
  for (int i = 0; i < 4; ++i)
    if (name == kCombineNames[i]) return static_cast<PhysicsCombine>(i);
  throw std::invalid_argument("unknown combine rule '" + name +
                              "' (Average, Minimum, Multiply or Maximum)");
}
}  // namespace

std::string Collider::FrictionCombineName() const {
  return kCombineNames[static_cast<int>(frictionCombine_)];
}
void Collider::SetFrictionCombineName(std::string name) {
  // An unknown name throws while parsing, before the current rule is touched.
  SetFrictionCombine(ParseCombine(name));
}
std::string Collider::BounceCombineName() const {
  return kCombineNames[static_cast<int>(bounceCombine_)];
}
void Collider::SetBounceCombineName(std::string name) {
  SetBounceCombine(ParseCombine(name));
}

Rigidbody* Collider::attachedRigidbody() const {
  return record_ && record_->body ? record_->body->component : nullptr;
}

Vector3 Collider::ClosestPoint(Vector3 p) const {
  const ColliderShapeDesc d = Describe();
  const Transform& t = transform();
  const Vector3 ls = t.lossyScale();
  const Vector3 s(std::fabs(ls.x), std::fabs(ls.y), std::fabs(ls.z));
  const Vector3 c = t.TransformPoint(center_);
  const Quaternion r = t.rotation();
  // `l` is the point in the collider's rotated frame, still in world units. Scale isn't undone
  // here, so each case scales its own dimensions.
  const Vector3 l = Quaternion::Inverse(r) * (p - c);
  auto clampBox = [&](Vector3 lo, Vector3 hi) {
    const Vector3 q(Mathf::Clamp(l.x, lo.x, hi.x), Mathf::Clamp(l.y, lo.y, hi.y),
                    Mathf::Clamp(l.z, lo.z, hi.z));
    // An unchanged point was inside, and returning `p` itself avoids rounding from the trip back
    // to world space.
    return q == l ? p : c + r * q;
  };
  switch (d.kind) {
    case ColliderShapeDesc::Kind::Box: {
      const Vector3 h = Vector3::Scale(d.size, s) * 0.5f;
      const Vector3 half(std::fabs(h.x), std::fabs(h.y), std::fabs(h.z));
      return clampBox(-half, half);
    }
    case ColliderShapeDesc::Kind::Sphere: {
      // The largest axis scale keeps it a sphere: radius 0.5 under scale (1, 2, 3) becomes 1.5.
      const float radius = std::fabs(d.radius) * std::max({s.x, s.y, s.z});
      return l.magnitude() <= radius ? p : c + r * (l.normalized() * radius);
    }
    case ColliderShapeDesc::Kind::Capsule: {
      const int axis = std::clamp(d.direction, 0, 2);
      const float radius = std::fabs(d.radius) * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
      // Half the length of the segment between the cap centres. Height 2 and radius 0.5 at scale 1
      // give 0.5; a height below two radii gives 0, a plain sphere.
      const float half = std::max(0.0f, std::fabs(d.height) * s[axis] * 0.5f - radius);
      Vector3 base;
      base[axis] = Mathf::Clamp(l[axis], -half, half);
      const Vector3 out = l - base;
      return out.magnitude() <= radius ? p : c + r * (base + out.normalized() * radius);
    }
    case ColliderShapeDesc::Kind::Mesh: {
      // Only an up-to-date convex shape can be asked for the exact distance. Other meshes fall
      // through to the box around their scaled vertices.
      if (d.convex && record_ && record_->shape && !record_->shapeDirty) {
        btGjkEpaSolver2::sResults res;
        const btScalar dist = btGjkEpaSolver2::SignedDistance(
            ToBt(p), 0, static_cast<const btConvexShape*>(record_->shape.get()), ToBt(c, r), res);
        return dist <= 0 ? p : FromBt(res.witnesses[0]);
      }
      const Mesh* mesh = d.mesh;
      if (!mesh && physics_) mesh = physics_->engine_->FindMesh(d);
      if (!mesh || mesh->positions.empty()) return c;
      // Uses the signed scale so that a mirrored mesh gets a mirrored box; min and max put the
      // corners in order again.
      Vector3 lo = Vector3::Scale(mesh->positions[0], ls), hi = lo;
      for (const Vector3& v : mesh->positions) {
        lo = Vector3::Min(lo, Vector3::Scale(v, ls));
        hi = Vector3::Max(hi, Vector3::Scale(v, ls));
      }
      return clampBox(lo, hi);
    }
  }
  return p;
}

void Collider::Reflect(TypeBuilder<Collider>& t) {
  t.Property("isTrigger", &Collider::isTrigger, &Collider::SetIsTrigger)
      .Property("center", &Collider::center, &Collider::SetCenter)
      .Property("friction", &Collider::friction, &Collider::SetFriction)
      .Property("bounciness", &Collider::bounciness, &Collider::SetBounciness)
      .Property("frictionCombine", &Collider::FrictionCombineName,
                &Collider::SetFrictionCombineName)
      .Property("bounceCombine", &Collider::BounceCombineName, &Collider::SetBounceCombineName);
}

}  // namespace gb
