// MeshCollider: a mesh of the MeshLibrary by name (or given directly). Non-convex meshes are
// exact triangle soups for static level geometry (and kinematic bodies); `convex` wraps the mesh
// in its convex hull, which dynamic props need.
#pragma once

#include "platform/physics/Collider.h"

namespace gb {

class MeshCollider : public Collider {
  GB_COMPONENT(MeshCollider, Collider)
 public:
  std::string mesh() const { return meshName_; }
  void SetMesh(std::string name);
  // A mesh from elsewhere; it must outlive this collider. Null goes back to the name.
  void SetSharedMesh(const Mesh* mesh);
  bool convex() const { return convex_; }
  void SetConvex(bool convex);
  ColliderShapeDesc Describe() const override;
  static void Reflect(TypeBuilder<MeshCollider>& t);

 private:
  std::string meshName_;
  const Mesh* sharedMesh_ = nullptr;
  bool convex_ = false;
};

}  // namespace gb
