// Mesh renderers: draw a mesh of the MeshLibrary (procedural or from data/meshes) with one
// material from the MaterialLibrary, tinted per renderer.
//
//   auto* r = entity->AddComponent<MeshRenderer>();
//   r->SetMesh("capsule");
//   r->SetMaterial("woodland");          // by name; an unknown name draws the default look
//   r->color = Color(1, 0.5f, 0.5f);    // tint multiplied over the material
//
// In data: {"type": "MeshRenderer", "mesh": "box", "material": "bricks", "castShadows": false}.
// SkinnedMeshRenderer has the same interface (our characters are rigid primitive parts); it is a
// separate type so code can tell the two apart as the camouflage rules do.
#pragma once

#include <string>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"

namespace gb {

struct Mesh;
struct Material;
class Renderer;

// World-space axis-aligned box.
struct Bounds {
  Vector3 min, max;
  Vector3 center() const { return (min + max) * 0.5f; }
  Vector3 size() const { return max - min; }
  bool Contains(Vector3 p) const {
    return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y &&
           p.z <= max.z;
  }
};

class MeshRendererBase : public Component {
  GB_COMPONENT(MeshRendererBase, Component)
 public:
  bool castShadows = true;
  bool receiveShadows = true;
  Color color = Color::white;  // tint, multiplies the material colour (alpha too)

  const std::string& mesh() const { return mesh_; }
  void SetMesh(std::string name);
  const MaterialRef& material() const { return material_; }
  // Null ref or unknown name: drawn with the library's default material.
  void SetMaterial(MaterialRef material);
  std::string GetMeshName() const { return mesh_; }
  MaterialRef GetMaterialRef() const { return material_; }

  // World bounds of the mesh as the entity stands now (a unit box when the mesh is unknown).
  Bounds bounds() const;
  // True when some camera drew it last frame.
  bool isVisible() const;

  virtual bool skinned() const = 0;

  static void Reflect(TypeBuilder<MeshRendererBase>& t);

 private:
  friend class Renderer;
  std::string mesh_ = "box";
  MaterialRef material_;
  // Cached by the renderer: resolved names and the pose they were computed for.
  const Mesh* meshPtr_ = nullptr;
  const Material* materialPtr_ = nullptr;
  bool resolved_ = false;
  uint32_t poseVersion_ = 0;
  float rows_[12] = {};  // local-to-world, three rows of an affine matrix
  Bounds worldBounds_;
  int registryIndex_ = -1;
  Renderer* registeredWith_ = nullptr;
  uint64_t visibleFrame_ = 0;  // the renderer's frame number when last drawn
};

class MeshRenderer : public MeshRendererBase {
  GB_COMPONENT(MeshRenderer, MeshRendererBase)
 public:
  bool skinned() const override { return false; }
};

class SkinnedMeshRenderer : public MeshRendererBase {
  GB_COMPONENT(SkinnedMeshRenderer, MeshRendererBase)
 public:
  bool skinned() const override { return true; }
};

}  // namespace gb
