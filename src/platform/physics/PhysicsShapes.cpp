// Bullet shapes from collider descriptions, with the volume and inertia the body needs.
#include <algorithm>
#include <cmath>

#include "platform/physics/PhysicsEngine.h"

namespace gb::physics_detail {

namespace {

// Builds the Bullet shape for a collider and records the volume, inertia per kg and mass offset
// that go with it. CreateShape works out boxes, spheres and capsules from the absolute scale, with
// small lower limits on their sizes. Meshes go through FindMesh and then SharedShapes, and their
// mass figures come from the bounding box of the scaled points.
Vector3 Abs(Vector3 v) {
  return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

// Inertia per kg of a solid box of edge lengths e.
btVector3 BoxInertia(Vector3 e) {
  // Each axis uses the two edges across it: edges 1, 2, 3 give (4 + 9) / 12, about 1.08, about x.
  return btVector3((e.y * e.y + e.z * e.z) / 12, (e.x * e.x + e.z * e.z) / 12,
                   (e.x * e.x + e.y * e.y) / 12);
}

}  // namespace

const Mesh* Engine::FindMesh(const ColliderShapeDesc& desc) {
  if (desc.mesh) return desc.mesh;
  if (desc.meshName.empty()) return nullptr;
  // The library is chosen on the first lookup by name and kept; a service registered later is not
  // picked up.
  if (!meshLibrary) {
    if (auto* service = world.GetService<MeshLibrary>()) {
      meshLibrary = service;
    } else {
      ownMeshLibrary = std::make_unique<MeshLibrary>(world.assets().dataDir());
      meshLibrary = ownMeshLibrary.get();
    }
  }
  return meshLibrary->Get(desc.meshName);
}

std::shared_ptr<btCollisionShape> CreateShape(Engine& engine, ColliderRecord& c,
                                              const ColliderShapeDesc& desc, Vector3 scale) {
  const Vector3 s = Abs(scale);
  c.massOffset = Vector3::zero;
  c.concave = false;
  switch (desc.kind) {
    case ColliderShapeDesc::Kind::Box: {
      // The lower limit keeps a flat or zero-scaled box from having zero volume.
      const Vector3 e = Vector3::Max(Abs(Vector3::Scale(desc.size, s)), {1e-4f, 1e-4f, 1e-4f});
      auto box = std::make_unique<btBoxShape>(ToBt(e * 0.5f));
      // Bullet keeps the margin inside the box; thin boxes need a thinner one.
      box->setMargin(std::min(0.04f, 0.2f * std::min({e.x, e.y, e.z}) * 0.5f));
      c.volume = e.x * e.y * e.z;
      c.unitInertia = BoxInertia(e);
      return box;
    }
    case ColliderShapeDesc::Kind::Sphere: {
      // A ball cannot be stretched, so the largest scale wins: radius 0.5 at scale (1, 2, 3)
      // becomes 1.5.
      const float r = std::max(std::fabs(desc.radius) * std::max({s.x, s.y, s.z}), 1e-4f);
      c.volume = 4.0f / 3.0f * Mathf::PI * r * r * r;
      const float i = 0.4f * r * r;
      c.unitInertia = btVector3(i, i, i);
      return std::make_unique<btSphereShape>(r);
    }
    case ColliderShapeDesc::Kind::Capsule: {
      const int axis = std::clamp(desc.direction, 0, 2);
      const float along = s[axis];
      const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
      const float r = std::max(std::fabs(desc.radius) * across, 1e-4f);
      // The height includes both caps: height 2 with radius 0.5 leaves a cylinder of 1. A height
      // below the diameter gives a cylinder of 0, a plain ball.
      const float h = std::max(std::fabs(desc.height) * along, 2 * r);
      const float cylinder = h - 2 * r;
      c.volume = Mathf::PI * r * r * cylinder + 4.0f / 3.0f * Mathf::PI * r * r * r;
      std::unique_ptr<btCapsuleShape> shape;
      if (axis == 0)
        shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
      else if (axis == 2)
        shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
      else
        shape = std::make_unique<btCapsuleShape>(r, cylinder);
      // Cylinder plus two half balls, about the centre.
      const float mc = Mathf::PI * r * r * cylinder / c.volume;
      const float mb = 1 - mc;
      const float iAxis = mc * r * r / 2 + mb * 0.4f * r * r;
      // The last terms shift the half balls out to the cylinder's ends; with a cylinder of 0 this
      // falls back to the ball's 0.4 r².
      const float iAcross = mc * (r * r / 4 + cylinder * cylinder / 12) +
                            mb * (0.4f * r * r + cylinder * cylinder / 4 + 3 * cylinder * r / 8);
      btVector3 inertia(iAcross, iAcross, iAcross);
      inertia[axis] = iAxis;
      c.unitInertia = inertia;
      return shape;
    }
    case ColliderShapeDesc::Kind::Mesh: {
      const Mesh* mesh = engine.FindMesh(desc);
      // A hull needs only points, while a triangle mesh needs at least one full triangle.
      if (!mesh || mesh->positions.empty() || (!desc.convex && mesh->indices.size() < 3)) {
        engine.world.log().Warn("MeshCollider on '{}': no mesh named '{}'", EntityPath(c.entity),
                                desc.meshName);
        c.volume = 0;
        return nullptr;
      }
      // Uses the signed scale, unlike the other shapes, so that a mirrored mesh has its box on the
      // correct side.
      Vector3 lo = Vector3::Scale(mesh->positions[0], scale), hi = lo;
      for (const Vector3& p : mesh->positions) {
        lo = Vector3::Min(lo, Vector3::Scale(p, scale));
        hi = Vector3::Max(hi, Vector3::Scale(p, scale));
      }
      const Vector3 e = Vector3::Max(hi - lo, {1e-4f, 1e-4f, 1e-4f});
      c.volume = e.x * e.y * e.z;
      c.unitInertia = BoxInertia(e);
      c.massOffset = (lo + hi) * 0.5f;
      if (desc.convex) {
        // The scale is baked into the hull's points, so only colliders of equal scale share one.
        std::shared_ptr<btCollisionShape> hull = SharedShapes::Hull(*mesh, scale);
        c.sharedShape = hull.get();
        return hull;
      }
      // The tree is built unscaled and can serve every scale, which the wrapper below applies.
      std::shared_ptr<btBvhTriangleMeshShape> tree = SharedShapes::Tree(*mesh);
      c.sharedShape = tree.get();
      c.concave = true;
      // The scaled wrapper is the collider's own; it keeps the shared tree alive.
      auto* scaled = new btScaledBvhTriangleMeshShape(tree.get(), ToBt(scale));
      // The deleter's body destroys the wrapper before its captured tree reference goes, so the
      // wrapper never outlives the tree it points to.
      return std::shared_ptr<btCollisionShape>(
          scaled, [keep = std::move(tree)](btCollisionShape* shape) { delete shape; });
    }
  }
  return nullptr;
}

}  // namespace gb::physics_detail
