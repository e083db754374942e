// Builds entity trees from template and scene JSON for a world. One loader per build: it holds
// the file being read, the created entities, the components whose fields are set once the whole
// tree exists (references may point anywhere in it) and the nesting depths.
//
//   EntityLoader loader(world, assets);
//   Entity* root = loader.Build(json, file, "", parent);  // unborn: no lifecycle yet
//   loader.ApplyFields(root, nullptr);                     // then the world wakes created()
//
// Every fault is a DataError naming the file, the JSON path and the field; the caller discards
// what was created so a bad file never loads half.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Reflection.h"

namespace gb {

class Assets;
class Component;
class Entity;
class World;

class EntityLoader {
 public:
  EntityLoader(World& world, Assets& assets) : world_(world), assets_(assets) {}
  EntityLoader(const EntityLoader&) = delete;
  EntityLoader& operator=(const EntityLoader&) = delete;

  // Builds one entity object (and its children) under parent, unborn; its created entities are
  // appended to created() in pre-order.
  Entity* Build(const Json& json, const std::string& file, const std::string& jsonPath,
                Entity* parent);
  // Builds a template by name, as {"template": name} would.
  Entity* BuildTemplate(std::string_view name, Entity* parent);
  // Sets the fields of every component built so far. References of a template's components
  // resolve against that template's root; the others against `root`, or the scene's top-level
  // entities when sceneRoots is given.
  void ApplyFields(Entity* root, const std::vector<Entity*>* sceneRoots);

  const std::vector<Entity*>& created() const { return created_; }

 private:
  struct PendingFields {
    Component* component;
    const Json* json;
    const std::string* file;  // the template's or scene's file name, alive for the build
    std::string jsonPath;
    Entity* refRoot;  // template root, or null inside a scene or an inline tree
  };
  Entity* BuildTemplateAt(std::string_view name, const std::string& file,
                          const std::string& jsonPath, Entity* parent);
  void ApplyComponentFields(const PendingFields& p, const LoadContext& ctx);

  World& world_;
  Assets& assets_;
  std::vector<Entity*> created_;
  std::vector<PendingFields> pending_;
  std::deque<std::string> files_;  // template file names the pending fields point into
  int depth_ = 0;                  // entity levels being built
  int templateDepth_ = 0;          // templates being expanded inside one another
};

}  // namespace gb
