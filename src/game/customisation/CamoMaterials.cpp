/*
 * Turns a camouflage name into a material reference and puts it on weapon renderers. Both dressing
 * methods ask IsSurface before touching a renderer, so beams and other effects keep their own
 * material.
 */
#include "game/customisation/CamoMaterials.h"

#include <cctype>
#include <vector>

#include "platform/engine/World.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Renderer.h"

namespace gb::game {

std::string CamoMaterials::Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
  // can hold.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

MaterialRef CamoMaterials::Find(World& world, std::string_view name) {
  if (name.empty()) return {};
  Renderer* renderer = world.tryRenderer();
  if (!renderer) return MaterialRef(std::string(name));
  const Material* m = renderer->materials().Get(name);
  // Refers to the material by its own stored name rather than by the text asked for.
  return m ? MaterialRef(m->name) : MaterialRef();
}

bool CamoMaterials::IsSurface(World& world, const MeshRendererBase& renderer) {
  Renderer* r = world.tryRenderer();
  const Material* m = r ? r->materials().Get(renderer.material().name) : nullptr;
  // With no renderer, or a material that is not found, nothing marks it as an effect, so it counts
  // as a surface.
  return !m || (m->blend == MaterialBlend::Opaque && !m->unlit);
}

void CamoMaterials::DressEntity(World& world, Entity& e, const MaterialRef& material) {
  std::vector<MeshRendererBase*> renderers;
  e.GetComponents<MeshRendererBase>(renderers);
  for (MeshRendererBase* r : renderers)
    if (IsSurface(world, *r)) r->SetMaterial(material);
}

void CamoMaterials::DressSubtree(World& world, Entity& root, const MaterialRef& material) {
  DressEntity(world, root, material);
  for (Entity* child : root.children()) DressSubtree(world, *child, material);
}

}  // namespace gb::game
