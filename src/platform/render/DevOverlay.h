// The developer overlay (F1), drawn with Dear ImGui: frame time, draw calls, entity count, the
// renderer's overlayInfo lines (network figures), quality and instancing switches, and an
// inspector of every reflected field of an entity: the one under the cursor (Ctrl+click) or one
// picked from the hierarchy list. Fields can be edited as JSON (Enter applies).
#pragma once

#include <string>

#include "platform/engine/Handle.h"

namespace gb {

class Renderer;
class World;
class Entity;

class DevOverlay {
 public:
  explicit DevOverlay(Renderer& renderer) : renderer_(renderer) {}
  void Draw(World& world);
  Entity* selected() const { return selected_.Get(); }
  void Select(Entity* e) { selected_ = e; }

 private:
  void DrawHierarchy(Entity* e);
  void DrawInspector(World& world, Entity& e);

  Renderer& renderer_;
  Handle<Entity> selected_;
  float smoothedMs_ = 0;
  char edit_[512] = {};
  std::string editKey_;
};

}  // namespace gb
