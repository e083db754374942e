// UiLayout: the rect computation shared by RectTransform queries, UiSystem's draw list and the
// pointer: canvases fill the screen, children sit by their anchors or their parent's layout
// group, a ScrollRect shifts its content and clips its subtree.
#pragma once

#include <vector>

#include "platform/core/Math.h"
#include "platform/ui/Rect.h"

namespace gb {

class Canvas;
class Entity;

struct UiPlacement {
  Rect rect;                       // pixels
  Rect clip;                       // pixels; the element is drawn and hit only inside
  float scale = 1;                 // pixels per canvas unit
  const Canvas* canvas = nullptr;  // the canvas it is drawn with; null: not under a canvas
};

class UiLayout {
 public:
  // Placement of one element, walking from its root canvas down (active or not).
  static UiPlacement ComputePlacement(const Entity& e, Vector2 screenSize);
  // Appends one rect per child of parent (children() order), parent being at parentRect.
  static void PlaceChildren(const Entity& parent, const Rect& parentRect, float scale,
                            std::vector<Rect>& out, bool scroll = true);
  // A child by its own anchors (no layout group), sized to its content where it fits it.
  static Rect PlaceOne(const Entity& child, const Rect& parentRect, float scale);
  // The size a layout group gives an element, canvas units: its sizeDelta, or its content size
  // along a fitting group's axis.
  static Vector2 LayoutSize(const Entity& e);
  // The enabled canvas at the top of e's hierarchy, or null.
  static const Canvas* RootCanvasOf(const Entity& e);
  // The entity's canvas while it is enabled, else null.
  static const Canvas* EnabledCanvas(const Entity& e);
};

}  // namespace gb
