// Helpers the shop and the match share to dress weapon renderers in a camouflage material.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/Entity.h"
#include "platform/engine/Reflection.h"

namespace gb {
class MeshRendererBase;
class World;
}  // namespace gb

namespace gb::game {

struct CamoMaterials {
  static constexpr const char* kChoiceKeyPrefix = "CurCamo";  // + the weapon's entity name
  static constexpr const char* kDefault = "default";
  static constexpr int kPrice = 3000;  // coins per camouflage

  static std::string Lower(std::string_view text);
  // The material found by name (exact, else lower-cased) among the materials loadable by name;
  // an empty reference when there is none. Without a renderer the name is taken as it is.
  static MaterialRef Find(World& world, std::string_view name);
  // Whether a renderer wears the weapon's surface rather than an effect (a beam, a flame: drawn
  // transparent or additive), which a camouflage leaves alone.
  static bool IsSurface(World& world, const MeshRendererBase& renderer);
  // Gives every mesh and skinned mesh renderer on e (not its children) the material.
  static void DressEntity(World& world, Entity& e, const MaterialRef& material);
  // The same for root and every descendant, root first.
  static void DressSubtree(World& world, Entity& root, const MaterialRef& material);
};

}  // namespace gb::game
