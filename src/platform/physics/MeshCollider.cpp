/*
 * Holds a mesh name, a direct mesh pointer and the convex flag, and describes them to physics;
 * each setter calls ShapeChanged so the shape is rebuilt.
 */
#include "platform/physics/MeshCollider.h"

#include <nlohmann/json.hpp>

namespace gb {

void MeshCollider::SetMesh(std::string name) {
  meshName_ = std::move(name);
  ShapeChanged();
}

void MeshCollider::SetSharedMesh(const Mesh* mesh) {
  sharedMesh_ = mesh;
  ShapeChanged();
}

void MeshCollider::SetConvex(bool convex) {
  convex_ = convex;
  ShapeChanged();
}

// Both sources are passed on; a null mesh pointer leaves the name to decide.
ColliderShapeDesc MeshCollider::Describe() const {
  ColliderShapeDesc d;
  d.kind = ColliderShapeDesc::Kind::Mesh;
  d.mesh = sharedMesh_;
  d.meshName = meshName_;
  d.convex = convex_;
  return d;
}

void MeshCollider::Reflect(TypeBuilder<MeshCollider>& t) {
  t.Property("mesh", &MeshCollider::mesh, &MeshCollider::SetMesh)
      .Property("convex", &MeshCollider::convex, &MeshCollider::SetConvex);
}

}  // namespace gb
