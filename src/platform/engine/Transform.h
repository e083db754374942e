// Position, rotation and scale of an entity, local to its parent, with world-space views.
//
// World values are cached and recomputed lazily after any change up the hierarchy. version()
// changes whenever this transform's world pose may have changed, which is how physics notices
// that code teleported a body.
#pragma once

#include <cstdint>

#include "platform/core/Math.h"

namespace gb {

class Entity;
class Transform;

enum class Space { World, Self };

// Told when a watched transform's world pose may have changed (its version moved, also through a
// parent) or its entity's layer changed. It is told once, then not again until it re-arms the
// transform, so a body moved a hundred times in a frame is one entry in its watcher's list.
// Transforms name their watcher by a small slot (it fits in their padding, keeping them as small
// as before); a watcher takes a slot while it exists.
class TransformWatcher {
 public:
  virtual void TransformChanged(Transform& t) = 0;
  TransformWatcher(const TransformWatcher&) = delete;
  TransformWatcher& operator=(const TransformWatcher&) = delete;

 protected:
  TransformWatcher();
  ~TransformWatcher();

 private:
  friend class Transform;
  uint16_t slot_ = 0;
};

class Transform {
 public:
  explicit Transform(Entity& owner) : entity_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  Entity& entity() const { return entity_; }
  Transform* parent() const;

  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalPosition(Vector3 p);
  void SetLocalRotation(Quaternion q);
  void SetLocalScale(Vector3 s);
  void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }
  void SetLocalPositionAndRotation(Vector3 p, Quaternion q);

  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 lossyScale() const;  // parent scales multiplied per axis (no skew)
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetPosition(Vector3 p);
  void SetRotation(Quaternion q);
  void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
  void SetPositionAndRotation(Vector3 p, Quaternion q);

  Vector3 forward() const { return rotation() * Vector3::forward; }
  Vector3 right() const { return rotation() * Vector3::right; }
  Vector3 up() const { return rotation() * Vector3::up; }
  void SetForward(Vector3 f) { SetRotation(Quaternion::LookRotation(f, Vector3::up)); }

  // Local point/direction/vector to world and back. Directions ignore scale, vectors do not.
  Vector3 TransformPoint(Vector3 p) const;
  Vector3 InverseTransformPoint(Vector3 p) const;
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const;
  Vector3 TransformVector(Vector3 v) const;
  Vector3 InverseTransformVector(Vector3 v) const;

  void Translate(Vector3 delta, Space relativeTo = Space::Self);
  // Rotates by Euler angles (degrees) about local axes (Space::Self) or world axes.
  void Rotate(Vector3 eulerDegrees, Space relativeTo = Space::Self);
  void Rotate(Vector3 axis, float degrees, Space relativeTo = Space::Self);
  void RotateAround(Vector3 point, Vector3 axis, float degrees);
  void LookAt(Vector3 worldTarget, Vector3 worldUp = Vector3::up);

  Matrix4x4 localToWorldMatrix() const;
  uint32_t version() const { return version_; }

  // One watcher per transform (null: none); setting it arms it.
  TransformWatcher* watcher() const;
  void SetWatcher(TransformWatcher* w) {
    watcher_ = w ? w->slot_ : 0;
    watcherArmed_ = true;
  }
  // After the watcher has dealt with the change it was told of: tell it of the next one.
  void RearmWatcher() { watcherArmed_ = true; }

  // A world pose to draw this entity at instead of its own, with its children moved along:
  // physics sets it every frame for bodies that interpolate between their steps. Renderers read
  // it; it changes neither the pose nor version().
  bool hasDrawPose() const { return hasDrawPose_; }
  Vector3 drawPosition() const { return drawPosition_; }
  Quaternion drawRotation() const { return drawRotation_; }
  void SetDrawPose(Vector3 position, Quaternion rotation) {
    drawPosition_ = position;
    drawRotation_ = rotation;
    hasDrawPose_ = true;
  }
  void ClearDrawPose() { hasDrawPose_ = false; }

 private:
  friend class Entity;
  void Invalidate();  // this and all descendants' world caches
  void NotifyWatcher() {
    if (watcher_ && watcherArmed_) Notify();
  }
  void Notify();
  void UpdateCache() const;

  Entity& entity_;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::one;
  mutable Vector3 worldPosition_;
  mutable Quaternion worldRotation_;
  mutable Vector3 worldScale_ = Vector3::one;
  mutable bool dirty_ = true;
  bool watcherArmed_ = true;
  uint16_t watcher_ = 0;  // slot; 0: none
  uint32_t version_ = 1;
  bool hasDrawPose_ = false;
  Vector3 drawPosition_;
  Quaternion drawRotation_;
};

}  // namespace gb
