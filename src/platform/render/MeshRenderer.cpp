/*
 * Holds the mesh and material names of a renderer and answers where it stands and whether it was
 * drawn. Setters only mark the resolved names stale. While registered, bounds() has the Renderer
 * refresh the cached state it shares with this class; otherwise it works from the pose alone.
 */
#include "platform/render/MeshRenderer.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Entity.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/World.h"
#include "platform/render/Renderer.h"

namespace gb {

void MeshRendererBase::Reflect(TypeBuilder<MeshRendererBase>& t) {
  t.Property("mesh", &MeshRendererBase::GetMeshName, &MeshRendererBase::SetMesh);
  t.Property("material", &MeshRendererBase::GetMaterialRef, &MeshRendererBase::SetMaterial);
  t.Field("castShadows", &MeshRendererBase::castShadows);
  t.Field("receiveShadows", &MeshRendererBase::receiveShadows);
  t.Field("color", &MeshRendererBase::color);
  t.Op("SetMaterial", &MeshRendererBase::SetMaterial);
}

void MeshRendererBase::SetMesh(std::string name) {
  mesh_ = std::move(name);
  resolved_ = false;
}

void MeshRendererBase::SetMaterial(MaterialRef material) {
  material_ = std::move(material);
  resolved_ = false;
}

Bounds MeshRendererBase::bounds() const {
  if (registeredWith_) {
    // Resolve comes first so the box is computed for the current mesh. Both calls write cached
    // fields, hence the casts in a const method.
    registeredWith_->ResolveRenderer(const_cast<MeshRendererBase&>(*this));
    registeredWith_->UpdatePose(const_cast<MeshRendererBase&>(*this));
    return worldBounds_;
  }
  // Not drawn anywhere (headless without a renderer): the unit box through the pose.
  const Matrix4x4 m = transform().localToWorldMatrix();
  const Vector3 c = m.MultiplyPoint3x4(Vector3::zero);
  Vector3 e;
  // Absolute values give the half extent under rotation: width 2, turned 45 degrees in plane,
  // gives 0.5 * (1.41 + 0.71) = 1.06.
  for (int i = 0; i < 3; ++i)
    e[i] = 0.5f * (Mathf::Abs(m.at(i, 0)) + Mathf::Abs(m.at(i, 1)) + Mathf::Abs(m.at(i, 2)));
  return {c - e, c + e};
}

bool MeshRendererBase::isVisible() const {
  // Zero marks a renderer not drawn yet.
  return registeredWith_ && visibleFrame_ != 0 && visibleFrame_ == registeredWith_->frameNumber();
}

}  // namespace gb
