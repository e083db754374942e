// LayoutGroup: places its entity's children in a row or a column (VerticalLayoutGroup,
// HorizontalLayoutGroup) instead of their own anchors. Laid out are the children that are
// active and have a RectTransform without ignoreLayout, in sibling order; the others keep their
// anchors. The layout is computed fresh whenever rects are read, so adding, removing, reordering
// or deactivating a child shows at once.
//
// A child's size along the group's axis is its sizeDelta (or, for a child that is itself a
// fitting group, its content size), plus an even share of the spare room when the group
// controls and force-expands that axis. Across the axis it fills the group's inner width (or
// height) when the group controls and force-expands it, else keeps its own size, aligned by
// childAlignment. With fitToContent the group's own size along its axis becomes its content's
// size (a list that grows as rows are added, for a ScrollRect's content).
#pragma once

#include <nlohmann/json.hpp>

#include <vector>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/ui/Rect.h"

namespace gb {

class LayoutGroup : public Component {
  GB_COMPONENT(LayoutGroup, Component)
 public:
  RectOffset padding;  // canvas units
  float spacing = 0;   // canvas units between neighbours
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool reverseArrangement = false;
  bool childControlWidth = true;
  bool childControlHeight = true;
  bool childForceExpandWidth = false;
  bool childForceExpandHeight = false;
  bool fitToContent = false;

  // Whether a child takes part in the layout.
  static bool IsLaidOut(const Entity& child);
  // The children's extent plus padding, canvas units.
  virtual Vector2 ContentSize() const = 0;
  // Appends one rect (pixels) per child of the entity, in children() order, given the group's
  // own rect (pixels) and scale (pixels per canvas unit). Children that are not laid out get
  // their anchored rect.
  virtual void Arrange(const Rect& rect, float scale, std::vector<Rect>& out) const = 0;
  // Axis along which fitToContent works: 0 x, 1 y.
  virtual int axis() const = 0;

  static void Reflect(TypeBuilder<LayoutGroup>& t) {
    t.Field("padding", &LayoutGroup::padding)
        .Field("spacing", &LayoutGroup::spacing)
        .Enum("childAlignment", &LayoutGroup::childAlignment, TextAnchorNames())
        .Field("reverseArrangement", &LayoutGroup::reverseArrangement)
        .Field("childControlWidth", &LayoutGroup::childControlWidth)
        .Field("childControlHeight", &LayoutGroup::childControlHeight)
        .Field("childForceExpandWidth", &LayoutGroup::childForceExpandWidth)
        .Field("childForceExpandHeight", &LayoutGroup::childForceExpandHeight)
        .Field("fitToContent", &LayoutGroup::fitToContent);
  }

 protected:
  // The shared stacking along axis (0: left to right, 1: top to bottom).
  Vector2 StackSize(int along) const;
  void Stack(int along, const Rect& rect, float scale, std::vector<Rect>& out) const;
};

}  // namespace gb
