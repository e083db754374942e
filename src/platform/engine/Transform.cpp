/*
 * Keeps a transform's local position, rotation and scale as the stored state and derives the world
 * values from them on demand. Setters write local values, converting from world space through the
 * parent where needed, then call Invalidate, which marks this cache and those of its descendants
 * dirty. World getters go through UpdateCache, which brings the ancestors up to date first.
 * Watchers are found by a small slot number that a transform stores in place of a pointer.
 */
#include "platform/engine/Transform.h"

#include <mutex>
#include <vector>

#include "platform/core/Assert.h"
#include "platform/engine/Entity.h"

namespace gb {

namespace {
// Watchers by slot (slot 0 is "none"); freed slots are taken again.
struct TransformWatcherSlots {
  std::mutex mutex;
  std::vector<TransformWatcher*> bySlot{nullptr};
  std::vector<uint16_t> free;
};
TransformWatcherSlots& WatcherSlots() {
  static TransformWatcherSlots slots;
  return slots;
}
}  // namespace

TransformWatcher::TransformWatcher() {
  TransformWatcherSlots& s = WatcherSlots();
  std::lock_guard lock(s.mutex);
  if (!s.free.empty()) {
    slot_ = s.free.back();
    s.free.pop_back();
    s.bySlot[slot_] = this;
    return;
  }
  // Slots are 16-bit, so the next index must fit before the cast; the first watcher gets 1 because
  // entry 0 is already taken.
  GB_ASSERT(s.bySlot.size() <= UINT16_MAX, "too many transform watchers at once");
  slot_ = static_cast<uint16_t>(s.bySlot.size());
  s.bySlot.push_back(this);
}

TransformWatcher::~TransformWatcher() {
  TransformWatcherSlots& s = WatcherSlots();
  std::lock_guard lock(s.mutex);
  // While the slot is free, a transform still storing its number finds null here instead of a dead
  // watcher.
  s.bySlot[slot_] = nullptr;
  s.free.push_back(slot_);
}

TransformWatcher* Transform::watcher() const {
  return watcher_ ? WatcherSlots().bySlot[watcher_] : nullptr;
}

void Transform::Notify() {
  // Cleared before the call, so a flag set again inside TransformChanged is not overwritten.
  watcherArmed_ = false;
  if (TransformWatcher* w = WatcherSlots().bySlot[watcher_]) w->TransformChanged(*this);
}

Transform* Transform::parent() const {
  Entity* p = entity_.parent();
  return p ? &p->transform() : nullptr;
}

void Transform::Invalidate() {
  // Counted before the dirty check, so a second write in a row still raises the version though it
  // skips the walk below.
  ++version_;
  NotifyWatcher();
  // A clean descendant cache implies a clean one here (computing it cleans its ancestors), so
  // when this cache is already dirty every descendant is dirty and changed-marked too.
  if (dirty_) return;
  dirty_ = true;
  for (Entity* c : entity_.children()) c->transform().Invalidate();
}

void Transform::UpdateCache() const {
  if (!dirty_) return;
  if (const Transform* p = parent()) {
    const Vector3 pp = p->position();
    const Quaternion pr = p->rotation();
    const Vector3 ps = p->lossyScale();
    // Scale, then rotate, then move: under an unrotated parent at x = 10 with scale 2, local x = 1
    // lands at 12.
    worldPosition_ = pp + pr * Vector3::Scale(ps, localPosition_);
    worldRotation_ = pr * localRotation_;
    worldScale_ = Vector3::Scale(ps, localScale_);
  } else {
    worldPosition_ = localPosition_;
    worldRotation_ = localRotation_;
    worldScale_ = localScale_;
  }
  dirty_ = false;
}

void Transform::SetLocalPosition(Vector3 p) {
  localPosition_ = p;
  Invalidate();
}
void Transform::SetLocalRotation(Quaternion q) {
  localRotation_ = q.normalized();
  Invalidate();
}
void Transform::SetLocalScale(Vector3 s) {
  localScale_ = s;
  Invalidate();
}
void Transform::SetLocalPositionAndRotation(Vector3 p, Quaternion q) {
  localPosition_ = p;
  localRotation_ = q.normalized();
  Invalidate();
}

Vector3 Transform::position() const {
  UpdateCache();
  return worldPosition_;
}
Quaternion Transform::rotation() const {
  UpdateCache();
  return worldRotation_;
}
Vector3 Transform::lossyScale() const {
  UpdateCache();
  return worldScale_;
}

// A zero scale has no inverse, so that axis yields 0 instead of infinity or NaN: (6, 5, 3) by (2,
// 0, 1) gives (3, 0, 3).
static Vector3 SafeDivide(Vector3 v, Vector3 s) {
  auto d = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
  return {d(v.x, s.x), d(v.y, s.y), d(v.z, s.z)};
}

void Transform::SetPosition(Vector3 p) {
  if (const Transform* par = parent())
    localPosition_ = par->InverseTransformPoint(p);
  else
    localPosition_ = p;
  Invalidate();
}
void Transform::SetRotation(Quaternion q) {
  if (const Transform* par = parent())
    localRotation_ = (Quaternion::Inverse(par->rotation()) * q).normalized();
  else
    localRotation_ = q.normalized();
  Invalidate();
}
void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
  if (const Transform* par = parent()) {
    localPosition_ = par->InverseTransformPoint(p);
    localRotation_ = (Quaternion::Inverse(par->rotation()) * q).normalized();
  } else {
    localPosition_ = p;
    localRotation_ = q.normalized();
  }
  Invalidate();
}

Vector3 Transform::TransformPoint(Vector3 p) const {
  return position() + rotation() * Vector3::Scale(lossyScale(), p);
}
Vector3 Transform::InverseTransformPoint(Vector3 p) const {
  return SafeDivide(Quaternion::Inverse(rotation()) * (p - position()), lossyScale());
}
Vector3 Transform::InverseTransformDirection(Vector3 d) const {
  return Quaternion::Inverse(rotation()) * d;
}
Vector3 Transform::TransformVector(Vector3 v) const {
  return rotation() * Vector3::Scale(lossyScale(), v);
}
Vector3 Transform::InverseTransformVector(Vector3 v) const {
  return SafeDivide(Quaternion::Inverse(rotation()) * v, lossyScale());
}

void Transform::Translate(Vector3 delta, Space relativeTo) {
  SetPosition(position() + (relativeTo == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(Vector3 eulerDegrees, Space relativeTo) {
  const Quaternion r = Quaternion::Euler(eulerDegrees);
  // Self multiplies on the right, turning about the transform's own axes; otherwise the turn goes
  // on the left of the world rotation.
  if (relativeTo == Space::Self)
    SetLocalRotation(localRotation_ * r);
  else
    SetRotation(r * rotation());
}

void Transform::Rotate(Vector3 axis, float degrees, Space relativeTo) {
  if (relativeTo == Space::Self)
    SetLocalRotation(localRotation_ * Quaternion::AngleAxis(degrees, axis));
  else
    SetRotation(Quaternion::AngleAxis(degrees, axis) * rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float degrees) {
  const Quaternion q = Quaternion::AngleAxis(degrees, axis);
  // Both arguments are computed from the old pose before either is written. A half turn about y
  // round the origin takes (1, 0, 0) to (-1, 0, 0).
  SetPositionAndRotation(point + q * (position() - point), q * rotation());
}

void Transform::LookAt(Vector3 worldTarget, Vector3 worldUp) {
  const Vector3 d = worldTarget - position();
  // Targets closer than 1e-6 units give no usable direction, so the rotation stays.
  if (d.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(d, worldUp));
}

Matrix4x4 Transform::localToWorldMatrix() const {
  // Agrees with TransformPoint, but not with multiplying the local matrices up the chain when a
  // rotated child has an unevenly scaled parent: lossyScale cannot hold the shear.
  return Matrix4x4::TRS(position(), rotation(), lossyScale());
}

}  // namespace gb
