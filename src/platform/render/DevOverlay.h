// The developer overlay (F1), drawn with Dear ImGui: frame time, draw calls, entity count, the
// renderer's overlayInfo lines (network figures), quality and instancing switches, and an
// inspector of every reflected field of an entity: the one under the cursor (Ctrl+click) or one
// picked from the hierarchy list. Fields can be edited as JSON (Enter applies).
#pragma once

#include <string>
#include <vector>

#include "platform/core/Math.h"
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
  // Whether a press at this point (pixels from the top-left) lands on the overlay as it was last
  // drawn: on one of its windows, or anywhere while one of its pop-ups is open (the press closes
  // it). Decided per press, at the press's own position.
  bool Covers(Vector2 topLeftPixels) const;
  // One of its text boxes held the keyboard in the last frame drawn.
  bool textActive() const { return textActive_; }

 private:
  struct Area {
    Vector2 min, max;  // pixels from the top-left
  };
  void DrawHierarchy(Entity* e);
  void DrawInspector(World& world, Entity& e);
  void RecordWindowArea();

  Renderer& renderer_;
  Handle<Entity> selected_;
  float smoothedMs_ = 0;
  // Smoothed milliseconds per phase: game, physics, cull+build, GL submit, UI, present, idle.
  float phaseMs_[7] = {};
  std::vector<Area> areas_;
  bool popupOpen_ = false;
  bool textActive_ = false;
  char edit_[512] = {};
  std::string editKey_;
};

}  // namespace gb
